#include "platform/zs_id.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/zs_result.h"

namespace {

TEST(HexTest, DigitsAndPairs) {
    char out[8] = "zzzzzzz";
    EXPECT_EQ(0, zs_byte2hex(0xA5, out, 3));
    EXPECT_STREQ("A5", out);
    EXPECT_EQ(-1, zs_byte2hex(0xA5, out, 2));

    const uint8_t data[] = {0x00, 0x1F, 0xE0};
    memset(out, 'z', sizeof(out));
    zs_str2hex(data, 3, out, 5);  // two whole pairs fit, no terminator
    EXPECT_EQ(std::string("001Fzzzz"), std::string(out, 8));
    zs_str2hex(data, 3, out, 6);
    EXPECT_EQ(std::string("001FE0zz"), std::string(out, 8));

    const char* digits = "0123456789abcdefABCDEF";
    const int values[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 10, 11, 12, 13, 14, 15};
    for (int i = 0; digits[i] != '\0'; ++i) EXPECT_EQ(values[i], zs_hex_char_value(digits[i])) << digits[i];
    for (char c : {'g', 'G', ' ', '/', ':', '@', '`'}) EXPECT_EQ(0, zs_hex_char_value(c)) << c;
}

TEST(CidTest, TextAndValidity) {
    uint8_t cid[ZS_CID_SIZE];
    EXPECT_EQ(1, zs_hex2cid(std::string(40, '0').c_str(), cid));
    EXPECT_EQ(0, zs_is_cid_valid(cid));
    EXPECT_EQ(-1, zs_hex2cid(std::string(39, '0').c_str(), cid));
    EXPECT_EQ(-1, zs_hex2cid((std::string(20, '0') + "g" + std::string(19, '0')).c_str(), cid));
    EXPECT_EQ(-1, zs_hex2cid(nullptr, cid));

    const std::string text = "0123456789abcdefABCDEF0123456789abcdef01";
    ASSERT_EQ(0, zs_hex2cid((text + "trailing").c_str(), cid));
    EXPECT_EQ(0x01, cid[0]);
    EXPECT_EQ(0xEF, cid[7]);
    EXPECT_EQ(0x01, cid[19]);
    EXPECT_EQ(1, zs_is_cid_valid(cid));
    char back[ZS_CID_HEX_SIZE + 1];
    ASSERT_EQ(0, zs_cid2hex(cid, back));
    EXPECT_STREQ("0123456789ABCDEFABCDEF0123456789ABCDEF01", back);

    uint8_t other[ZS_CID_SIZE];
    memcpy(other, cid, sizeof(other));
    EXPECT_EQ(1, zs_is_cid_equal(cid, other));
    other[19] ^= 1;
    EXPECT_EQ(0, zs_is_cid_equal(cid, other));
    EXPECT_EQ(0, zs_is_cid_equal(cid, nullptr));
    EXPECT_EQ(0, zs_is_cid_valid(nullptr));
}

class FileCidTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zs_cid_test_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    // A file of size bytes: random bytes for small files; for large ones a
    // sparse file with random bytes around every sample boundary.
    std::string make_file(const std::string& name, uint64_t size) {
        std::string p = dir_ + "/" + name;
        int fd = open(p.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(0, ftruncate(fd, static_cast<off_t>(size)));
        std::mt19937 rng(static_cast<uint32_t>(size));
        auto fill = [&](uint64_t offset, uint64_t length) {
            if (offset >= size) return;
            if (offset + length > size) length = size - offset;
            std::vector<char> bytes(length);
            for (char& b : bytes) b = static_cast<char>(rng());
            EXPECT_EQ(static_cast<ssize_t>(length), pwrite(fd, bytes.data(), length, static_cast<off_t>(offset)));
        };
        if (size <= 1 << 20) {
            fill(0, size);
        } else {
            for (uint64_t at : {uint64_t(0), size / 3 - 100, size / 3 + 20400, size - 20500, size - 50})
                fill(at, 200);
        }
        close(fd);
        return p;
    }
    static std::string oracle(const std::string& p) {
        std::string command = std::string("python3 '") + VOD_TEST_DATA_DIR + "/file_cid.py' '" + p + "'";
        FILE* pipe = popen(command.c_str(), "r");
        char line[64] = {};
        if (pipe == nullptr) return "";
        if (fgets(line, sizeof(line), pipe) == nullptr) line[0] = '\0';
        pclose(pipe);
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text;
    }
    static std::string cid_text(const uint8_t cid[ZS_CID_SIZE]) {
        char text[ZS_CID_HEX_SIZE + 1];
        zs_cid2hex(cid, text);
        return text;
    }

    std::string dir_;
};

TEST_F(FileCidTest, MatchesTheReferenceAcrossTheSampleThreshold) {
    for (uint64_t size : {uint64_t(1), uint64_t(61439), uint64_t(61440), uint64_t(61441), uint64_t(100) << 20}) {
        SCOPED_TRACE(size);
        std::string p = make_file("f" + std::to_string(size), size);
        uint8_t cid[ZS_CID_SIZE];
        ASSERT_EQ(0, zs_get_file_cid(p.c_str(), cid));
        std::string expect = oracle(p);
        ASSERT_EQ(40u, expect.size()) << "python3 oracle failed";
        EXPECT_EQ(expect, cid_text(cid));
        unlink(p.c_str());
    }
}

TEST_F(FileCidTest, ExactThresholdSamplesAreTheWholeFile) {
    // At 61,440 bytes the samples at 0, 20,480 and 40,960 are contiguous.
    std::string p = make_file("t", 61440);
    uint8_t cid[ZS_CID_SIZE];
    ASSERT_EQ(0, zs_get_file_cid(p.c_str(), cid));
    FILE* pipe = popen(("sha1sum '" + p + "'").c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    char line[128] = {};
    ASSERT_NE(nullptr, fgets(line, sizeof(line), pipe));
    pclose(pipe);
    std::string whole(line, 40);
    for (char& c : whole) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(whole, cid_text(cid));
}

TEST_F(FileCidTest, Failures) {
    uint8_t cid[ZS_CID_SIZE];
    EXPECT_EQ(-1, zs_get_file_cid(nullptr, cid));
    EXPECT_EQ(-1, zs_get_file_cid("", cid));
    EXPECT_EQ(-1, zs_get_file_cid("/tmp/x", nullptr));
    EXPECT_EQ(ENOENT, zs_get_file_cid((dir_ + "/missing").c_str(), cid));
    EXPECT_EQ(ZS_CID_EMPTY_FILE, zs_get_file_cid(make_file("empty", 0).c_str(), cid));
    EXPECT_EQ(ZS_CID_SHORT_READ, zs_get_file_cid(dir_.c_str(), cid));  // opens, but cannot be read
}

}  // namespace
