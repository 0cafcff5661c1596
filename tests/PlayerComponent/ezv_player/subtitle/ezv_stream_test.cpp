// The subtitle stream layer: names to descriptors, aligned seeks, the end of
// a stream, linear streams and the three line-end modes.
#include "subtitle/ezv_stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sub_test_dir.h"

namespace {

unsigned char pattern(int64_t offset) { return static_cast<unsigned char>(offset * 7 + offset / 256); }

std::string pattern_bytes(int size) {
    std::string bytes(size, 0);
    for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>(pattern(i));
    return bytes;
}

struct StreamCloser {
    void operator()(ezv_stream* s) const { ezv_stream_close(s); }
};
using Stream = std::unique_ptr<ezv_stream, StreamCloser>;

TEST(EzvStream, SeekReadsTheAlignedBlock) {
    SubTestDir dir;
    Stream s(ezv_stream_open(dir.write("data", pattern_bytes(10000)).c_str(), nullptr, nullptr));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->type, EZV_STREAM_FILE);
    EXPECT_EQ(s->end_pos, 10000);
    EXPECT_EQ(s->flags & EZV_STREAM_SEEKABLE, EZV_STREAM_SEEKABLE);

    ASSERT_EQ(ezv_stream_seek(s.get(), 5000), 1);
    EXPECT_EQ(s->buf_pos, 904u);
    EXPECT_EQ(s->buf_len, 2048u);
    EXPECT_EQ(s->pos, 4096 + 2048);
    EXPECT_EQ(ezv_stream_tell(s.get()), 5000);
    EXPECT_EQ(s->buffer[s->buf_pos], pattern(5000));

    // Backwards, and to a block boundary.
    ASSERT_EQ(ezv_stream_seek(s.get(), 2048), 1);
    EXPECT_EQ(s->buf_pos, 0u);
    EXPECT_EQ(s->buffer[0], pattern(2048));
    ASSERT_EQ(ezv_stream_seek(s.get(), 9999), 1);
    EXPECT_EQ(s->buffer[s->buf_pos], pattern(9999));
    EXPECT_EQ(ezv_stream_seek(s.get(), 12000), 0);
}

TEST(EzvStream, TheEndSetsTheFlagAndAResetReadsAgain) {
    SubTestDir dir;
    Stream s(ezv_stream_open(dir.write("data", pattern_bytes(5000)).c_str(), nullptr, nullptr));
    ASSERT_TRUE(s);
    std::vector<int> fills;
    int got;
    while ((got = ezv_stream_fill_buffer(s.get())) > 0) fills.push_back(got);
    EXPECT_EQ(fills, (std::vector<int>{2048, 2048, 904}));
    EXPECT_EQ(s->eof, 1);
    EXPECT_EQ(ezv_stream_fill_buffer(s.get()), 0);
    EXPECT_EQ(s->buf_len, 904u);  // the last block stays in the buffer

    // Reading lines to the end gives every byte once, then nothing.
    ASSERT_EQ(ezv_stream_seek(s.get(), 0), 1);
    char line[10000];
    int64_t bytes = 0;
    while (ezv_stream_read_line(s.get(), line, sizeof(line), EZV_LINE_LF)) bytes = ezv_stream_tell(s.get());
    EXPECT_EQ(bytes, 5000);
    EXPECT_EQ(s->eof, 1);
    EXPECT_EQ(ezv_stream_read_line(s.get(), line, sizeof(line), EZV_LINE_LF), nullptr);

    ezv_stream_reset(s.get());
    EXPECT_EQ(s->eof, 0);
    EXPECT_EQ(s->pos, 0);
    ASSERT_EQ(ezv_stream_seek(s.get(), 0), 1);
    EXPECT_EQ(s->buf_len, 2048u);
    EXPECT_EQ(s->buffer[0], pattern(0));
    EXPECT_EQ(s->buffer[100], pattern(100));
}

TEST(EzvStream, NamesChooseTheirDescriptor) {
    SubTestDir dir;
    std::string file = dir.write("cue.srt", "cue");
    dir.write("mf.srt", "mf");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    struct Case {
        std::string name;
        int opens;
        int type;
        int format;  // file format after the open, from 123
    };
    const Case cases[] = {
        {"cue.srt", 1, EZV_STREAM_FILE, 0},  // no "://": a file, whatever it begins with
        {"mf.srt", 1, EZV_STREAM_FILE, 0},
        {"file://" + file, 1, EZV_STREAM_FILE, 0},
        {"FiLe://" + file, 1, EZV_STREAM_FILE, 0},
        {file, 1, EZV_STREAM_FILE, 0},
        {"null://", 1, EZV_STREAM_DUMMY, 0},
        {"bd://1", 1, EZV_STREAM_DUMMY, 0},
        {"mf://a*.png", 1, EZV_STREAM_MULTIPLE, EZV_STREAM_FORMAT_MULTIPLE},
        {"cue://" + file + ":1", 0, 0, 0},  // CUE sheets are not read
        {"http://127.0.0.1/a.srt", 0, 0, 0},
        {"file://", 0, 0, 0},
        {dir.path() + "/missing.srt", 0, 0, 0},
        {"", 0, 0, 0},
    };
    for (const Case& c : cases) {
        int format = 123;
        Stream s(ezv_stream_open(c.name.c_str(), nullptr, &format));
        EXPECT_EQ(s != nullptr, c.opens == 1) << c.name;
        if (!s) continue;
        EXPECT_EQ(s->type, c.type) << c.name;
        EXPECT_EQ(format, c.format) << c.name;
        EXPECT_STREQ(s->name, c.name.c_str());
    }
    int keep = EZV_STREAM_FORMAT_KEEP;
    Stream kept(ezv_stream_open(file.c_str(), nullptr, &keep));
    EXPECT_TRUE(kept);
    EXPECT_EQ(keep, EZV_STREAM_FORMAT_KEEP);
    // The caller's options replace the name's path.
    char* options[] = {const_cast<char*>("filename"), const_cast<char*>("mf.srt"), nullptr};
    Stream by_option(ezv_stream_open("elsewhere.srt", options, nullptr));
    ASSERT_TRUE(by_option);
    EXPECT_EQ(by_option->end_pos, 2);
    ASSERT_EQ(chdir(cwd), 0);
}

TEST(EzvStream, OptionsFromANameAndUnescaping) {
    char out[64];
    struct Unescape {
        const char* in;
        const char* out;
    };
    for (Unescape u : {Unescape{"/a%20b", "/a b"}, Unescape{"%41%4a%4A", "AJJ"}, Unescape{"%zz%4", "%zz%4"},
                       Unescape{"100%", "100%"}, Unescape{"%2", "%2"}, Unescape{"%%41", "%A"}}) {
        ezv_stream_unescape(out, u.in);
        EXPECT_STREQ(out, u.out) << u.in;
    }

    ezv_stream_options url = {};
    url.fields = EZV_OPT_PROTOCOL | EZV_OPT_USERNAME | EZV_OPT_PASSWORD | EZV_OPT_HOSTNAME | EZV_OPT_PORT |
                 EZV_OPT_FILENAME;
    ASSERT_EQ(ezv_stream_options_from_name(&url, "ftp://me:secret@127.0.0.1:2121/dir/a%20b.srt"), 1);
    EXPECT_STREQ(url.protocol, "ftp");
    EXPECT_STREQ(url.username, "me");
    EXPECT_STREQ(url.password, "secret");
    EXPECT_STREQ(url.hostname, "127.0.0.1");
    EXPECT_EQ(url.port, 2121);
    EXPECT_STREQ(url.filename, "/dir/a b.srt");
    ezv_stream_options_free(&url);

    ezv_stream_options file = {};
    file.fields = EZV_OPT_STRING | EZV_OPT_FILENAME;
    ASSERT_EQ(ezv_stream_options_from_name(&file, "file:///tmp/a%20b"), 1);
    EXPECT_STREQ(file.string, "/tmp/a%20b");  // the text after "://" as it stands
    EXPECT_EQ(file.filename, nullptr);
    ezv_stream_options_free(&file);
    ASSERT_EQ(ezv_stream_options_from_name(&file, "plain.srt"), 1);
    EXPECT_STREQ(file.filename, "plain.srt");
    ezv_stream_options_free(&file);

    ezv_stream_options nothing = {};
    nothing.fields = EZV_OPT_STRING;
    EXPECT_EQ(ezv_stream_options_from_name(&nothing, "plain.srt"), 0);
}

TEST(EzvStream, WriteModeAndUnsupportedModes) {
    SubTestDir dir;
    std::string path = dir.write("out", "old contents that go");
    Stream w(ezv_stream_open_full(path.c_str(), EZV_STREAM_WRITE, nullptr, nullptr));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->mode, EZV_STREAM_WRITE);
    EXPECT_EQ(w->flags, EZV_STREAM_WRITE | EZV_STREAM_SEEKABLE);
    EXPECT_EQ(w->write(w.get(), "hello world", 11), 11);
    ASSERT_EQ(ezv_stream_seek(w.get(), 6), 1);  // straight to the byte, no block alignment
    EXPECT_EQ(w->write(w.get(), "there", 5), 5);
    int64_t size = 0;
    EXPECT_EQ(w->control(w.get(), EZV_STREAM_CTRL_GET_SIZE, &size), 1);
    EXPECT_EQ(size, 11);
    EXPECT_EQ(w->control(w.get(), 3, nullptr), -1);
    w.reset();
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "hello there");
    EXPECT_EQ(ezv_stream_open_full(path.c_str(), 2, nullptr, nullptr), nullptr);
}

// A pipe has no size: the stream is linear, moves forward by reading and
// does not move backwards.
TEST(EzvStream, APipeIsALinearStream) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string bytes = pattern_bytes(6000);
    ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fds[1]);
    std::string name = "/dev/fd/" + std::to_string(fds[0]);
    Stream s(ezv_stream_open(name.c_str(), nullptr, nullptr));
    close(fds[0]);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->type, EZV_STREAM_LINEAR);
    EXPECT_EQ(s->flags & EZV_STREAM_SEEKABLE, 0);
    ASSERT_EQ(ezv_stream_seek(s.get(), 5000), 1);
    EXPECT_EQ(s->buf_pos, 904u);
    EXPECT_EQ(s->buffer[s->buf_pos], pattern(5000));
    EXPECT_EQ(ezv_stream_seek(s.get(), 10), 1);  // answered, but the stream stays
    EXPECT_EQ(s->pos, 6000);
    EXPECT_EQ(ezv_stream_fill_buffer(s.get()), 0);
    EXPECT_EQ(s->eof, 1);
}

// Offsets at which successive lines end.
std::vector<int64_t> line_ends(const std::string& bytes, int mode, int size = 1000) {
    SubTestDir dir;
    Stream s(ezv_stream_open(dir.write("lines", bytes).c_str(), nullptr, nullptr));
    std::vector<int64_t> ends;
    std::vector<char> line(size);
    while (s && ezv_stream_read_line(s.get(), line.data(), size, mode)) ends.push_back(ezv_stream_tell(s.get()));
    return ends;
}

TEST(EzvStream, LineEndModes) {
    using std::string;
    struct Case {
        const char* what;
        string bytes;
        int mode;
        std::vector<int64_t> ends;
    };
    const string pad(2046, 'a');
    const Case cases[] = {
        {"line feeds", string("a\nb\r\n\nc"), EZV_LINE_LF, {2, 5, 6, 7}},
        {"no line feed", string("a\rb\0c", 5), EZV_LINE_LF, {5}},
        {"16-bit low first", string("A\0\r\0\n\0B\0\n\0C\0", 12), EZV_LINE_UTF16_LE, {6, 10, 12}},
        {"16-bit low first, CR alone", string("A\0\r\0B\0", 6), EZV_LINE_UTF16_LE, {4, 6}},
        {"16-bit high first", string("\0A\0\r\0\n\0B", 8), EZV_LINE_UTF16_BE, {4, 6, 8}},
        // The pair is looked for at every byte, so text of the other order
        // splits inside a unit.
        {"low first read high first", string("A\0\nB\0", 5), EZV_LINE_UTF16_BE, {3, 5}},
        {"high first read low first", string("\0A\0\n\0B", 6), EZV_LINE_UTF16_LE, {5, 6}},
        {"a pair across a fill", pad + "x" + string("\r\0", 2) + "yz", EZV_LINE_UTF16_LE, {2049, 2051}},
        {"merged pairs across a fill", pad + string("\r\0\n\0", 4) + "yz", EZV_LINE_UTF16_LE, {2050, 2052}},
    };
    for (const Case& c : cases) EXPECT_EQ(line_ends(c.bytes, c.mode), c.ends) << c.what;
}

std::vector<std::string> pieces(const std::string& bytes, int mode, int size = 100) {
    SubTestDir dir;
    Stream s(ezv_stream_open(dir.write("pieces", bytes).c_str(), nullptr, nullptr));
    std::vector<std::string> out;
    std::vector<char> piece(size);
    while (s && ezv_stream_read_until(s.get(), piece.data(), size, '>', mode)) out.push_back(piece.data());
    return out;
}

std::string utf16(const std::u16string& text, int mode) {
    std::string bytes;
    for (char16_t u : text) {
        char low = static_cast<char>(u & 0xFF), high = static_cast<char>(u >> 8);
        bytes += mode == EZV_LINE_UTF16_LE ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}

TEST(EzvStream, PiecesUpToADelimiter) {
    using V = std::vector<std::string>;
    EXPECT_EQ(pieces("<a x=\"1\">text</a>tail", EZV_LINE_LF), (V{"<a x=\"1\">", "text</a>", "tail"}));
    EXPECT_EQ(pieces("abcdef>gh>", EZV_LINE_LF, 4), (V{"abc", "gh>"}));
    for (int mode : {EZV_LINE_UTF16_LE, EZV_LINE_UTF16_BE}) {
        std::u16string text = u"x<\u00e9>\U0001F600>\u4e2d";
        EXPECT_EQ(pieces(utf16(text, mode), mode), (V{"x<\xc3\xa9>", "\xf0\x9f\x98\x80>", "\xe4\xb8\xad"})) << mode;
        std::u16string lone = u"a";
        lone += static_cast<char16_t>(0xD800);
        lone += u"b>";
        EXPECT_EQ(pieces(utf16(lone, mode) + "z", mode), (V{"a\xef\xbf\xbd" "b>"})) << mode;
        // A character that does not fit is not split.
        EXPECT_EQ(pieces(utf16(u"ab\u4e2d>", mode), mode, 4), (V{"ab"})) << mode;
    }
}

TEST(EzvStream, ALongLineIsCutAndTheNextStartsAfterItsEnd) {
    SubTestDir dir;
    Stream s(ezv_stream_open(dir.write("long", std::string(5000, 'x') + "\nnext\n").c_str(), nullptr, nullptr));
    ASSERT_TRUE(s);
    char line[1000];
    ASSERT_NE(ezv_stream_read_line(s.get(), line, sizeof(line), EZV_LINE_LF), nullptr);
    EXPECT_EQ(std::string(line), std::string(999, 'x'));
    ASSERT_NE(ezv_stream_read_line(s.get(), line, sizeof(line), EZV_LINE_LF), nullptr);
    EXPECT_STREQ(line, "next\n");
    EXPECT_EQ(ezv_stream_read_line(s.get(), line, sizeof(line), EZV_LINE_LF), nullptr);
}

}  // namespace
