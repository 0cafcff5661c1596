// Charset detection and conversion: samples in other encodings load with the
// items of their UTF-8 originals.
#include "subtitle/ezv_sub_charset.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "sub_test_dir.h"
#include "subtitle/ezv_sub_reader.h"

namespace {

std::string fixture(const std::string& name) { return std::string(VOD_TEST_DATA_DIR) + "/" + name; }

// Encodes a UTF-8 fixture with the independent writer.
std::string encode(const SubTestDir& dir, const std::string& sample, const std::string& encoding) {
    std::string out = dir.path() + "/" + sample + "." + encoding + ".srt";
    std::string cmd = "python3 '" + fixture("encode.py") + "' '" + fixture(sample) + "' " + encoding + " '" + out + "'";
    EXPECT_EQ(system(cmd.c_str()), 0) << cmd;
    return out;
}

void expect_same_items(const ezv_sub_file* a, const ezv_sub_file* b) {
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(a->count, b->count);
    for (int i = 0; i < a->count; ++i) {
        ASSERT_EQ(a->items[i].start, b->items[i].start) << i;
        ASSERT_EQ(a->items[i].end, b->items[i].end) << i;
        ASSERT_EQ(a->items[i].lines, b->items[i].lines) << i;
        for (int l = 0; l < a->items[i].lines; ++l) ASSERT_STREQ(a->items[i].text[l], b->items[i].text[l]) << i;
    }
}

struct Case {
    const char* sample;
    const char* encoding;
};

class CharsetLoad : public ::testing::TestWithParam<Case> {};

TEST_P(CharsetLoad, ConvertedCopyHasTheItemsOfTheOriginal) {
    SubTestDir dir;
    std::string encoded = encode(dir, GetParam().sample, GetParam().encoding);
    std::string root = dir.path() + "/home/tmp/";
    mkdir((dir.path() + "/home").c_str(), 0700);
    char out[1024];
    ASSERT_EQ(ezv_sub_convert_to_utf8_in(encoded.c_str(), root.c_str(), out), 1);
    EXPECT_NE(std::string(out), encoded) << "converted copy expected";
    EXPECT_EQ(std::string(out).rfind(root, 0), 0u) << out;
    struct stat st;
    ASSERT_EQ(stat(std::string(out).substr(0, std::string(out).rfind('/')).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ezv_sub_file* original = ezv_sub_read_file(fixture(GetParam().sample).c_str(), 0);
    ezv_sub_file* converted = ezv_sub_read_file(out, 0);
    expect_same_items(original, converted);
    ezv_sub_free_file(original);
    ezv_sub_free_file(converted);
}

INSTANTIATE_TEST_SUITE_P(Encodings, CharsetLoad,
                         ::testing::Values(Case{"charset_zh_hans.srt", "gbk"}, Case{"charset_zh_hant.srt", "big5"},
                                           Case{"charset_zh_hans.srt", "utf-16-le-bom"},
                                           Case{"charset_ja.srt", "utf-16-be-bom"}, Case{"charset_ja.srt", "shift_jis"},
                                           Case{"charset_ja.srt", "euc_jp"}, Case{"charset_ko.srt", "euc_kr"},
                                           Case{"charset_west.srt", "cp1252"}, Case{"charset_he.srt", "iso8859_8"}));

TEST(Charset, Utf8AndAsciiAreReadFromTheirOwnPlace) {
    SubTestDir dir;
    std::string ascii = dir.write("plain.srt", "1\n00:00:01,000 --> 00:00:02,000\nHello there\n");
    for (const std::string& path : {fixture("charset_ko.srt"), ascii}) {
        char out[1024];
        ASSERT_EQ(ezv_sub_convert_to_utf8_in(path.c_str(), (dir.path() + "/tmp/").c_str(), out), 1);
        EXPECT_EQ(std::string(out), path);
    }
}

TEST(Charset, DetectionStopsAboveFiveMebibytes) {
    SubTestDir dir;
    std::string line = "1\n00:00:01,000 --> 00:00:02,000\nHello\n\n";
    std::string body;
    while (body.size() + line.size() <= EZV_SUB_DETECT_LIMIT) body += line;
    body.append(EZV_SUB_DETECT_LIMIT - body.size(), '\n');
    std::string exact = dir.write("exact.srt", body);
    std::string over = dir.write("over.srt", body + "\n");
    char out[1024];
    EXPECT_EQ(ezv_sub_convert_to_utf8_in(exact.c_str(), dir.path().c_str(), out), 1);
    EXPECT_EQ(ezv_sub_convert_to_utf8_in(over.c_str(), dir.path().c_str(), out), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(ezv_sub_convert_to_utf8_in((dir.path() + "/missing.srt").c_str(), dir.path().c_str(), out), 0);
}

TEST(Charset, ACopyNeverFollowsOrReusesAPlantedName) {
    SubTestDir dir;
    std::string encoded = encode(dir, "charset_zh_hans.srt", "gbk");
    std::string root = dir.path() + "/tmp/";
    mkdir(root.c_str(), 0700);
    std::string planted = root + "charset_zh_hans.srt.gbk.srt";
    ASSERT_EQ(symlink("/nonexistent-target", planted.c_str()), 0);
    char first[1024], second[1024];
    ASSERT_EQ(ezv_sub_convert_to_utf8_in(encoded.c_str(), root.c_str(), first), 1);
    ASSERT_EQ(ezv_sub_convert_to_utf8_in(encoded.c_str(), root.c_str(), second), 1);
    EXPECT_NE(std::string(first), planted);
    EXPECT_STRNE(first, second);
}

TEST(Charset, NamesAndIconvSteps) {
    EXPECT_EQ(ezv_charset_index("UTF-8"), 1);
    EXPECT_EQ(ezv_charset_index("big5"), 2);
    EXPECT_EQ(ezv_charset_index("GB18030"), 3);
    EXPECT_EQ(ezv_charset_index("SHIFT_JIS"), 12);
    EXPECT_EQ(ezv_charset_index("KOI8-R"), 0);
    EXPECT_EQ(ezv_charset_index(nullptr), 0);

    // Larger than one step, an invalid byte skipped, a short output cut.
    std::string in(70000, 'a');
    in[40000] = '\xff';
    std::string out(in.size(), '\0');
    size_t len = out.size();
    EXPECT_EQ(ezv_sub_iconv_convert("UTF-8", "UTF-16LE", in.data(), in.size(), out.data(), &len), 0);
    EXPECT_EQ(len, out.size());
    len = 10;
    EXPECT_EQ(ezv_sub_iconv_convert("no-such-charset", "UTF-8", "x", 1, out.data(), &len), -1);
    EXPECT_EQ(len, 0u);
    std::string gbk = "\xc4\xe3\xba\xc3";  // two characters in GBK
    char buf[16];
    len = sizeof buf;
    ASSERT_EQ(ezv_sub_iconv_convert("GBK", "UTF-8", gbk.data(), gbk.size(), buf, &len), 0);
    EXPECT_EQ(std::string(buf, len), "\xe4\xbd\xa0\xe5\xa5\xbd");
    len = sizeof buf;
    EXPECT_EQ(ezv_sub_iconv_convert("GBK", "UTF-8", gbk.data(), 3, buf, &len), -1);  // cut sequence
}

}  // namespace
