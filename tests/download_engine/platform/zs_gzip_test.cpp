/*
 * Checks gzip compression in memory and decompression from file to file, both against exact byte
 * counts and against the system's gzip program. The compress() helper makes the members that the
 * file tests write out, damage or unpack, so those tests depend on zs_gzip_compress working. Text
 * that shrinks and random bytes that don't are used to reach both outcomes of compression. The
 * file tests run in a temporary directory of their own and need a gzip command that the shell can
 * find.
 */
#include "platform/zs_gzip.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/zs_result.h"

namespace {

// The generator's sequence is fixed by the C++ standard, so a given seed yields the same bytes on
// each run and the exact sizes below can be relied on.
std::vector<uint8_t> random_bytes(size_t length, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> data(length);
    for (auto& byte : data) byte = (uint8_t)random();
    return data;
}

// Text that compresses well but is not one repeated run.
std::vector<uint8_t> text_bytes(size_t length) {
    std::string text;
    for (int line = 0; text.size() < length; ++line) text += "line " + std::to_string(line) + " of the sample\n";
    // The loop stops at or past the wanted length, so the text is cut to it; a length of 0 gives
    // an empty result.
    text.resize(length);
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> compress(const std::vector<uint8_t>& data) {
    // 18 bytes cover the 10-byte header and 8-byte trailer; the other 64 leave room for block
    // heads when the data doesn't shrink.
    std::vector<uint8_t> out(data.size() + 18 + 64);
    uint32_t length = 0;
    // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
    EXPECT_EQ(zs_gzip_compress(data.data(), (uint32_t)data.size(), out.data(), (uint32_t)out.size(), &length), 0);
    out.resize(length);
    return out;
}

class ZsGzipFiles : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override {
        char pattern[] = "/tmp/zs_gzip_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0); }

    std::string path(const char* name) const { return dir + "/" + name; }

    static void write_file(const std::string& file, const std::vector<uint8_t>& data) {
        // Binary mode, and the stream closes on return, so the file is complete for the next call.
        std::ofstream out(file, std::ios::binary);
        out.write((const char*)data.data(), (std::streamsize)data.size());
    }
    static std::vector<uint8_t> read_file(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        const std::string text = content.str();
        return std::vector<uint8_t>(text.begin(), text.end());
    }
    static bool exists(const std::string& file) { return access(file.c_str(), F_OK) == 0; }
};

}  // namespace

TEST(ZsGzip, EmptyInputIsTwentyByteMember) {
    uint8_t out[32] = {};
    uint32_t length = 0;
    // The smallest member is 10 header bytes, 2 for an empty block and 8 of trailer, so 18 and 19
    // are both too small.
    EXPECT_EQ(zs_gzip_compress(out, 0, out, 18, &length), -1);
    EXPECT_EQ(zs_gzip_compress(out, 0, out, 19, &length), -1);
    ASSERT_EQ(zs_gzip_compress(out, 0, out, 20, &length), 0);
    ASSERT_EQ(length, 20u);
    const std::vector<uint8_t> expected = {0x1F, 0x8B, 0x08, 0x00, 0, 0, 0, 0, 0x00, 0x03,  // header
                                           0x03, 0x00,                                      // empty final block
                                           0, 0, 0, 0, 0, 0, 0, 0};                         // CRC 0, length 0
    EXPECT_EQ(std::vector<uint8_t>(out, out + 20), expected);
}

TEST(ZsGzip, CompressRefusesTooLittleRoom) {
    std::vector<uint8_t> text = text_bytes(100), noise = random_bytes(100, 1), out(200);
    uint32_t length = 0;
    // The room asked for is the input length plus 18, even though this text would compress into
    // less: 117 is refused and 118 accepted.
    EXPECT_EQ(zs_gzip_compress(text.data(), 100, out.data(), 117, &length), -1);
    ASSERT_EQ(zs_gzip_compress(text.data(), 100, out.data(), 118, &length), 0);
    EXPECT_LT(length, 118u);
    // Stored deflate blocks carry a 5-byte head, so noise needs more than length + 18.
    EXPECT_EQ(zs_gzip_compress(noise.data(), 100, out.data(), 118, &length), -1);
    EXPECT_EQ(zs_gzip_compress(noise.data(), 100, out.data(), 200, &length), 0);
    // 10 header bytes, a 5-byte block head, the 100 bytes themselves and 8 of trailer make 123.
    EXPECT_EQ(length, 123u);
}

TEST(ZsGzip, BufferUsesOnlyASmallerForm) {
    std::vector<uint8_t> noise = random_bytes(10, 2), text = text_bytes(5000), out(6000);
    uint32_t size = (uint32_t)out.size();
    // Ten random bytes would grow to 33 as a gzip member, so there is no smaller form; failure
    // also sets the size to 0.
    EXPECT_EQ(zs_gzip_buffer(noise.data(), 10, out.data(), &size), -1);
    EXPECT_EQ(size, 0u);

    // The size is the capacity going in and the length coming out, so it has to be set again
    // before each call that follows a result.
    size = (uint32_t)out.size();
    ASSERT_EQ(zs_gzip_buffer(text.data(), 5000, out.data(), &size), 0);
    EXPECT_LT(size, 5000u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + size), compress(text));

    size = 20;  // smaller than the compressed form
    EXPECT_EQ(zs_gzip_buffer(text.data(), 5000, out.data(), &size), -1);
    EXPECT_EQ(size, 0u);

    size = 100;
    EXPECT_EQ(zs_gzip_buffer(nullptr, 5000, out.data(), &size), ZS_ERR_BAD_ARGUMENT);
    EXPECT_EQ(zs_gzip_buffer(text.data(), 0, out.data(), &size), ZS_ERR_BAD_ARGUMENT);
    EXPECT_EQ(zs_gzip_buffer(text.data(), 5000, nullptr, &size), ZS_ERR_BAD_ARGUMENT);
    size = 0;
    EXPECT_EQ(zs_gzip_buffer(text.data(), 5000, out.data(), &size), ZS_ERR_BAD_ARGUMENT);
}

TEST(ZsGzip, HeaderLength) {
    // Builds the fixed ten bytes with the flags at index 3, followed by the optional fields under
    // test.
    auto header = [](uint8_t flags, std::vector<uint8_t> rest) {
        std::vector<uint8_t> bytes = {0x1F, 0x8B, 0x08, flags, 0, 0, 0, 0, 0, 3};
        bytes.insert(bytes.end(), rest.begin(), rest.end());
        return bytes;
    };
    // The extra field starts with a two-byte length, low byte first, so {3, 0} and three bytes
    // give 10 + 2 + 3 = 15. Names and comments run through their zero byte: "name" takes 5 and the
    // 0xAA after it isn't counted. In the last case 3 + 2 + 2 + 2 bytes of fields give 19.
    struct {
        std::vector<uint8_t> bytes;
        int length;
    } cases[] = {
        {header(0x00, {}), 10},
        {std::vector<uint8_t>(9, 0), -1},
        {header(0x04, {3, 0, 'a', 'b', 'c'}), 15},                  // extra field
        {header(0x04, {3, 0, 'a', 'b'}), -1},                       // extra field cut short
        {header(0x04, {3}), -1},                                    // extra length cut short
        {header(0x08, {'n', 'a', 'm', 'e', 0, 0xAA}), 15},          // name
        {header(0x08, {'n', 'a', 'm', 'e'}), -1},                   // name runs to the end
        {header(0x18, {'n', 0, 'c', 'o', 'm', 0}), 16},             // name and comment
        {header(0x18, {'n', 0, 'c', 'o', 'm'}), -1},                // comment runs to the end
        {header(0x02, {0x12, 0x34}), 12},                           // header CRC
        {header(0x02, {0x12}), -1},                                 // header CRC cut short
        {header(0x1E, {1, 0, 'x', 'n', 0, 'c', 0, 0x12, 0x34}), 19},  // all of them
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(zs_gzip_header_len(cases[i].bytes.data(), (uint32_t)cases[i].bytes.size()), cases[i].length)
            << "case " << i;
}

// Our members through the system's gzip, and its members through us.
TEST_F(ZsGzipFiles, SystemGzipReadsOurMembersAndWeReadIts) {
    // Covers nothing, a single byte, both sides of 4096, and a large input that doesn't compress.
    for (size_t length : {0, 1, 4095, 4096, 100000}) {
        const std::vector<uint8_t> data = length == 100000 ? random_bytes(length, 3) : text_bytes(length);
        write_file(path("ours.gz"), compress(data));
        ASSERT_EQ(std::system(("gzip -dc '" + path("ours.gz") + "' > '" + path("by_system") + "'").c_str()), 0);
        EXPECT_EQ(read_file(path("by_system")), data) << length;

        write_file(path("plain"), data);
        // gzip stores the input's file name in the header, so reading its output also means
        // skipping a name field.
        ASSERT_EQ(std::system(("gzip -c '" + path("plain") + "' > '" + path("theirs.gz") + "'").c_str()), 0);
        ASSERT_EQ(zs_gunzip_file_to(path("theirs.gz").c_str(), path("by_us").c_str(), ZS_GUNZIP_DEFAULT_LIMIT), 0);
        EXPECT_EQ(read_file(path("by_us")), data) << length;
    }
}

TEST_F(ZsGzipFiles, ReadsEveryHeaderFieldAndSeveralMembers) {
    // The macro has to be a string literal, since it is joined with "/gzip/" at compile time.
    const std::string data_dir = VOD_TEST_DATA_DIR "/gzip/";
    ASSERT_EQ(zs_gunzip_file_to((data_dir + "every_header_field.gz").c_str(), path("one").c_str(), 1 << 20), 0);
    std::string expected;
    for (int i = 0; i < 100; ++i) expected += "hello gzip\n";
    EXPECT_EQ(read_file(path("one")), std::vector<uint8_t>(expected.begin(), expected.end()));

    ASSERT_EQ(zs_gunzip_file_to((data_dir + "two_members.gz").c_str(), path("two").c_str(), 1 << 20), 0);
    // Members that follow each other in one file unpack into one continuous output.
    const std::string both = "first part\nsecond part\n";
    EXPECT_EQ(read_file(path("two")), std::vector<uint8_t>(both.begin(), both.end()));
}

TEST_F(ZsGzipFiles, TargetIsReplacedNotOverlaid) {
    // The old content is longer than the new, so a target that wasn't cut first would keep 4900
    // trailing bytes.
    write_file(path("target"), std::vector<uint8_t>(5000, 'z'));
    write_file(path("small.gz"), compress(text_bytes(100)));
    ASSERT_EQ(zs_gunzip_file_to(path("small.gz").c_str(), path("target").c_str(), 1 << 20), 0);
    EXPECT_EQ(read_file(path("target")), text_bytes(100));
}

TEST_F(ZsGzipFiles, DamagedMembersFail) {
    const std::vector<uint8_t> good = compress(text_bytes(20000));
    std::vector<uint8_t> bad_crc = good, bad_length = good, cut = good, bad_magic = good, garbage_after = good;
    // The trailer is the last eight bytes, CRC first and then length, so these two lines flip one
    // bit in each; the deflate data stays valid and only the final checks can notice.
    bad_crc[good.size() - 8] ^= 1;
    bad_length[good.size() - 1] ^= 1;
    // Removes the trailer and the end of the deflate data with it.
    cut.resize(good.size() - 30);
    bad_magic[1] = 0x8C;
    // Even a single zero byte after a complete member makes the file invalid.
    garbage_after.push_back(0);
    for (const auto& [name, bytes] : {std::pair{"crc", bad_crc}, std::pair{"length", bad_length}, std::pair{"cut", cut},
                                       std::pair{"magic", bad_magic}, std::pair{"garbage", garbage_after}}) {
        write_file(path("damaged.gz"), bytes);
        EXPECT_EQ(zs_gunzip_file_to(path("damaged.gz").c_str(), path("out").c_str(), 1 << 20), -1) << name;
    }
    EXPECT_EQ(zs_gunzip_file_to(path("missing.gz").c_str(), path("out").c_str(), 1 << 20), -1);
}

// A few kilobytes that inflate to 16 MB stop at the limit, writing no more.
TEST_F(ZsGzipFiles, BombStopsAtTheLimit) {
    const std::vector<uint8_t> zeros(16 << 20, 0);
    const std::vector<uint8_t> bomb = compress(zeros);
    ASSERT_LT(bomb.size(), 64u * 1024);
    write_file(path("bomb.gz"), bomb);

    EXPECT_EQ(zs_gunzip_file_to(path("bomb.gz").c_str(), path("out").c_str(), 1 << 20), -1);
    struct stat info;
    ASSERT_EQ(stat(path("out").c_str(), &info), 0);
    // The output file may remain after a failure, but it holds no more than the limit.
    EXPECT_LE(info.st_size, 1 << 20);

    // The limit is inclusive: one byte under the real size fails and the exact size passes.
    EXPECT_EQ(zs_gunzip_file_to(path("bomb.gz").c_str(), path("out").c_str(), (16 << 20) - 1), -1);
    EXPECT_EQ(zs_gunzip_file_to(path("bomb.gz").c_str(), path("out").c_str(), 16 << 20), 0);
}

TEST_F(ZsGzipFiles, InPlace) {
    const std::vector<uint8_t> data = text_bytes(30000);
    write_file(path("file"), compress(data));
    ASSERT_EQ(zs_gunzip_file(path("file").c_str(), 1 << 20), 0);
    EXPECT_EQ(read_file(path("file")), data);
    // The temporary name next to the file must be gone after success as well as after failure.
    EXPECT_FALSE(exists(path("file.tmp")));

    // Not gzip data, or more than the limit: the file stays as it was.
    for (const auto& bytes : {text_bytes(3000), compress(data)}) {
        write_file(path("file"), bytes);
        // The first input isn't gzip at all; the second is a valid member that unpacks to 30000
        // bytes, well over 1000.
        EXPECT_EQ(zs_gunzip_file(path("file").c_str(), 1000), -1);
        EXPECT_EQ(read_file(path("file")), bytes);
        EXPECT_FALSE(exists(path("file.tmp")));
    }
    // 1020 characters, the four of ".tmp" and the terminator come to 1025 bytes.
    EXPECT_EQ(zs_gunzip_file(std::string(1020, 'a').c_str(), 1 << 20), -1);  // no room for ".tmp"
}
