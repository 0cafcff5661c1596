/*
 * Checks CRC-16/X-25, Base32 decoding and Base64 in both directions against known values and, for
 * Base64 encoding, against OpenSSL. The decoding tests care as much about what is refused and
 * where writing stops as about the decoded bytes. For that they place known guard bytes behind the
 * permitted output and look at them after the call.
 */
#include "platform/zs_encoding.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> bytes_of(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Runs the whole calculation from the start value 0xFFFF. With no data the result is 0, so final
// does more than return the running value.
int x25(const std::vector<uint8_t>& data) {
    return zs_crc16_final(zs_crc16_update(0xFFFF, data.data(), (uint32_t)data.size()));
}

// Decodes into a buffer larger than out_size, so that a write past the
// bound shows up as a changed guard byte.
struct decoded {
    int result;
    uint32_t length;
    std::vector<uint8_t> bytes;
    bool guard_intact;
};

// The length starts at 12345 so that a refused decode has to set it to 0 itself. The bytes are
// copied out only on success, because length describes valid output only then.
decoded base64(const char* text, uint32_t out_size = 800) {
    std::vector<uint8_t> buffer(out_size + 16, 0xEE);
    decoded d{};
    d.length = 12345;
    d.result = zs_base64_decode(text, buffer.data(), out_size, &d.length);
    d.guard_intact = true;
    for (size_t i = out_size; i < buffer.size(); ++i) d.guard_intact &= buffer[i] == 0xEE;
    if (d.result == 0) d.bytes.assign(buffer.begin(), buffer.begin() + d.length);
    return d;
}

}  // namespace

// Reference values from an independent bitwise CRC-16/X-25.
TEST(ZsEncoding, Crc16X25) {
    std::vector<uint8_t> all_bytes(256);
    for (int i = 0; i < 256; ++i) all_bytes[i] = (uint8_t)i;
    EXPECT_EQ(x25(bytes_of("123456789")), 0x906E);
    EXPECT_EQ(x25(bytes_of("A")), 0xA3F5);
    EXPECT_EQ(x25(all_bytes), 0x303C);
    EXPECT_EQ(x25({}), 0x0000);

    // The running value is passed from one update to the next, and final is applied once at the
    // end. 100 + 156 bytes must give the same CRC as all 256 at once.
    int crc = 0xFFFF;
    crc = zs_crc16_update(crc, all_bytes.data(), 100);
    crc = zs_crc16_update(crc, all_bytes.data() + 100, 156);
    EXPECT_EQ(zs_crc16_final(crc), 0x303C);
}

// Each character carries 5 bits, and upper and lower case are equal. "MY" is 12 and 24, or 01100
// 11000: the first 8 bits are 0x66, "f", and the last two are dropped. The 10 characters of
// "MZXW6YTBOI" hold 50 bits, giving 6 bytes.
TEST(ZsEncoding, Base32Decode) {
    struct {
        const char* text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"MZXW6YTBOI", bytes_of("foobar")},
        {"mzxw6ytboi", bytes_of("foobar")},
        {"AD7RAIEZ", {0x00, 0xFF, 0x10, 0x20, 0x99}},  // 8 characters give 5 bytes
        {"MY", bytes_of("f")},                         // 2 characters give 1 byte, 2 bits dropped
        {"", {}},
    };
    for (const auto& c : cases) {
        const uint32_t length = (uint32_t)strlen(c.text);
        // Four spare bytes follow the expected output, but the decoder is told only the exact
        // size, so the first spare byte must keep its 0xEE.
        std::vector<uint8_t> out(c.bytes.size() + 4, 0xEE);
        ASSERT_EQ(zs_base32_decode(c.text, length, out.data(), (uint32_t)c.bytes.size()), 0) << c.text;
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + c.bytes.size()), c.bytes) << c.text;
        EXPECT_EQ(out[c.bytes.size()], 0xEE) << c.text;
    }
}

TEST(ZsEncoding, Base32DecodeRefusals) {
    uint8_t out[16];
    EXPECT_EQ(zs_base32_decode("MZXW6YTBOI======", 16, out, sizeof out), -1);  // padding is not accepted
    EXPECT_EQ(zs_base32_decode("MZXW1YTB", 8, out, sizeof out), -1);
    EXPECT_EQ(zs_base32_decode("MZXW6YTB", 8, out, 4), -1);  // needs 5 bytes
    EXPECT_EQ(zs_base32_decode(nullptr, 8, out, sizeof out), -1);
    EXPECT_EQ(zs_base32_decode("MZXW6YTB", 8, nullptr, sizeof out), -1);
}

// Each character carries 6 bits. "QUI/" is 16, 20, 8 and 63, which regroup into 0x41 0x42 0x3F.
TEST(ZsEncoding, Base64DecodeStandardForms) {
    struct {
        const char* text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"QUJD", bytes_of("ABC")},
        {"QQ==", {0x41}},
        {"QQ", {0x41}},  // padding may be left out
        {"QUI=", bytes_of("AB")},
        {"QUI", bytes_of("AB")},
        {"QUI/", {0x41, 0x42, 0x3F}},  // a final "/" is data like any other character
        {"+/+/", {0xFB, 0xFF, 0xBF}},
        {"", {}},
    };
    for (const auto& c : cases) {
        decoded d = base64(c.text);
        ASSERT_EQ(d.result, 0) << c.text;
        EXPECT_EQ(d.length, c.bytes.size()) << c.text;
        EXPECT_EQ(d.bytes, c.bytes) << c.text;
    }
}

TEST(ZsEncoding, Base64DecodeRefusals) {
    // A lone last character has just 6 bits and cannot form a byte, which rules out "Q", "QUJDR"
    // and "QUJD/". Padding may be absent but not partial, excessive or followed by data.
    // Whitespace and the URL-safe characters "-" and "_" are refused as well.
    for (const char* text : {"Q", "QUJDR", "QQ=", "QQ===", "Q===", "QU=D", "QUJD====", "QU JD", "QUJ\n", "QUJD/",
                             "QU-_"}) {
        decoded d = base64(text);
        EXPECT_EQ(d.result, -1) << text;
        EXPECT_EQ(d.length, 0u) << text;
    }
    uint8_t out[4];
    EXPECT_EQ(zs_base64_decode(nullptr, out, sizeof out, nullptr), -1);
    EXPECT_EQ(zs_base64_decode("QUJD", nullptr, sizeof out, nullptr), -1);
}

TEST(ZsEncoding, Base64DecodeStaysInsideOutSize) {
    // Eight characters decode to 6 bytes, so a size of 6 is just enough; the sizes below it must
    // fail without touching the guard.
    decoded tight = base64("QUJDREVG", 6);
    EXPECT_EQ(tight.result, 0);
    EXPECT_EQ(tight.bytes, bytes_of("ABCDEF"));
    EXPECT_TRUE(tight.guard_intact);

    for (uint32_t size : {0u, 2u, 5u}) {
        decoded short_room = base64("QUJDREVG", size);
        EXPECT_EQ(short_room.result, -1) << size;
        EXPECT_TRUE(short_room.guard_intact) << size;
    }

    // 1020 characters give 1020 / 4 * 3 = 765 bytes. 1024 would give 768, which still fits the
    // default 800, so that refusal comes from a limit on the text length and not from the buffer.
    std::string longest(1020, 'Q'), too_long(1024, 'Q');
    EXPECT_EQ(base64(longest.c_str()).length, 765u);
    EXPECT_EQ(base64(too_long.c_str()).result, -1);
}

TEST(ZsEncoding, Base64Encode) {
    struct {
        std::vector<uint8_t> bytes;
        const char* text;
    } cases[] = {
        {{}, ""},
        {bytes_of("A"), "QQ=="},
        {bytes_of("AB"), "QUI="},
        {bytes_of("ABC"), "QUJD"},
        {{0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF, 0xFB, 0xEF}, "+vv8/f7/++8="},
    };
    for (const auto& c : cases) {
        char out[64];
        // The filler makes a missing terminator visible: without one the string comparison would
        // run on into the x characters.
        memset(out, 'x', sizeof out);
        const uint8_t dummy = 0;
        // data() of an empty vector may be null, so a dummy address keeps the empty case apart
        // from the null argument refused below.
        ASSERT_EQ(zs_base64_encode(c.bytes.empty() ? &dummy : c.bytes.data(), (uint32_t)c.bytes.size(), out), 0);
        EXPECT_STREQ(out, c.text);
    }
    char out[8];
    EXPECT_EQ(zs_base64_encode(nullptr, 3, out), -1);
    EXPECT_EQ(zs_base64_encode((const uint8_t*)"abc", 3, nullptr), -1);
}

// Random data: encoding agrees with OpenSSL and decoding gives the data back.
TEST(ZsEncoding, Base64RandomRoundTrip) {
    std::mt19937 random(7);
    for (uint32_t length = 1; length <= 300; length += 1 + random() % 7) {
        std::vector<uint8_t> data(length);
        for (auto& byte : data) byte = (uint8_t)random();
        // Four characters for each started group of 3 bytes, plus the terminator; 4 bytes need 4 *
        // 2 + 1 = 9.
        std::vector<char> ours(4 * ((length + 2) / 3) + 1, 'x');
        std::vector<uint8_t> theirs(ours.size() + 1);
        ASSERT_EQ(zs_base64_encode(data.data(), length, ours.data()), 0);
        EVP_EncodeBlock(theirs.data(), data.data(), (int)length);
        EXPECT_STREQ(ours.data(), (const char*)theirs.data());

        // The permitted size is exactly the original length, so the guard begins right behind the
        // last decoded byte.
        decoded d = base64(ours.data(), length);
        ASSERT_EQ(d.result, 0);
        EXPECT_EQ(d.bytes, data);
        EXPECT_TRUE(d.guard_intact);
    }
}
