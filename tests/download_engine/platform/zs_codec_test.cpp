/*
 * Checks the integer and byte-string readers and writers that move a cursor, made of a pointer and
 * a count of bytes left, through a buffer. A successful call advances the pointer and lowers the
 * count by the field's width, so calls chain with no offsets kept by the test. One fixed byte
 * sequence anchors both directions: the writers must produce it and the readers must take it
 * apart. The remaining tests cover minimum values, streams that end too early, an exact fit and an
 * empty byte string.
 */
#include "platform/zs_codec.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// struct.pack('<bhiq', -2, 0x1234, -19088744, 0x0102030405060708) + b'xyz'
const uint8_t kGolden[] = {0xFE, 0x34, 0x12, 0x98, 0xBA, 0xDC, 0xFE, 0x08, 0x07,
                           0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x78, 0x79, 0x7A};

// The widths 1 + 2 + 4 + 8 + 3 add up to the 18 bytes of kGolden, so the count must end at 0 and
// the pointer one past the buffer. -19088744 is 0xFEDCBA98, stored as 98 BA DC FE.
TEST(Codec, WritesLittleEndianFields) {
    uint8_t buffer[sizeof kGolden] = {};
    zs_codec_cursor cursor{buffer, sizeof buffer};
    ASSERT_EQ(0, zs_set_int8(&cursor.pointer, &cursor.count, -2));
    ASSERT_EQ(0, zs_set_int16(&cursor.pointer, &cursor.count, 0x1234));
    ASSERT_EQ(0, zs_set_int32(&cursor.pointer, &cursor.count, -19088744));
    ASSERT_EQ(0, zs_set_int64(&cursor.pointer, &cursor.count, 0x0102030405060708));
    ASSERT_EQ(0, zs_set_bytes(&cursor.pointer, &cursor.count, "xyz", 3));
    EXPECT_EQ(0, cursor.count);
    EXPECT_EQ(buffer + sizeof buffer, cursor.pointer);
    EXPECT_EQ(0, std::memcmp(kGolden, buffer, sizeof kGolden));
}

TEST(Codec, ReadsWhatWasWritten) {
    uint8_t buffer[sizeof kGolden];
    std::memcpy(buffer, kGolden, sizeof buffer);
    uint8_t* p = buffer;
    int32_t left = sizeof buffer;
    int8_t v8;
    int16_t v16;
    int32_t v32;
    int64_t v64;
    char text[3];
    ASSERT_EQ(0, zs_get_int8(&p, &left, &v8));
    ASSERT_EQ(0, zs_get_int16(&p, &left, &v16));
    ASSERT_EQ(0, zs_get_int32(&p, &left, &v32));
    ASSERT_EQ(0, zs_get_int64(&p, &left, &v64));
    ASSERT_EQ(0, zs_get_bytes(&p, &left, text, 3));
    EXPECT_EQ(-2, v8);
    EXPECT_EQ(0x1234, v16);
    EXPECT_EQ(-19088744, v32);
    EXPECT_EQ(0x0102030405060708, v64);
    EXPECT_EQ(0, std::memcmp(text, "xyz", 3));
    EXPECT_EQ(0, left);
}

TEST(Codec, ExtremeValuesRoundTrip) {
    // 15 bytes is exactly 1 + 2 + 4 + 8, so a writer that took more than its width would make a
    // later call fail.
    uint8_t buffer[15];
    uint8_t* p = buffer;
    int32_t left = sizeof buffer;
    ASSERT_EQ(0, zs_set_int8(&p, &left, INT8_MIN));
    ASSERT_EQ(0, zs_set_int16(&p, &left, INT16_MIN));
    ASSERT_EQ(0, zs_set_int32(&p, &left, INT32_MIN));
    ASSERT_EQ(0, zs_set_int64(&p, &left, INT64_MIN));
    // The writers moved both values, so both have to be reset before reading from the start.
    p = buffer;
    left = sizeof buffer;
    int8_t v8;
    int16_t v16;
    int32_t v32;
    int64_t v64;
    ASSERT_EQ(0, zs_get_int8(&p, &left, &v8));
    ASSERT_EQ(0, zs_get_int16(&p, &left, &v16));
    ASSERT_EQ(0, zs_get_int32(&p, &left, &v32));
    ASSERT_EQ(0, zs_get_int64(&p, &left, &v64));
    EXPECT_EQ(INT8_MIN, v8);
    EXPECT_EQ(INT16_MIN, v16);
    EXPECT_EQ(INT32_MIN, v32);
    EXPECT_EQ(INT64_MIN, v64);
}

// Each field one byte short of its width: 1424, nothing consumed, nothing written.
TEST(Codec, ShortStreamConsumesNothing) {
    // The buffer is larger than the largest count given below (7), so a setter that ignored the
    // count would alter the 0xAA pattern rather than write outside the array.
    uint8_t buffer[8];
    std::memset(buffer, 0xAA, sizeof buffer);
    int8_t v8;
    int16_t v16;
    int32_t v32;
    int64_t v64;
    uint8_t bytes[5];
    struct {
        int32_t left;
        // One signature fits getters and setters alike: getters cast the void pointer back to
        // their own output type, setters ignore it.
        int (*call)(uint8_t**, int32_t*, void*);
    } cases[] = {
        {0, [](uint8_t** p, int32_t* n, void* v) { return zs_get_int8(p, n, static_cast<int8_t*>(v)); }},
        {1, [](uint8_t** p, int32_t* n, void* v) { return zs_get_int16(p, n, static_cast<int16_t*>(v)); }},
        {3, [](uint8_t** p, int32_t* n, void* v) { return zs_get_int32(p, n, static_cast<int32_t*>(v)); }},
        {7, [](uint8_t** p, int32_t* n, void* v) { return zs_get_int64(p, n, static_cast<int64_t*>(v)); }},
        {4, [](uint8_t** p, int32_t* n, void* v) { return zs_get_bytes(p, n, v, 5); }},
        {0, [](uint8_t** p, int32_t* n, void*) { return zs_set_int8(p, n, 1); }},
        {1, [](uint8_t** p, int32_t* n, void*) { return zs_set_int16(p, n, 1); }},
        {3, [](uint8_t** p, int32_t* n, void*) { return zs_set_int32(p, n, 1); }},
        {7, [](uint8_t** p, int32_t* n, void*) { return zs_set_int64(p, n, 1); }},
        {4, [](uint8_t** p, int32_t* n, void*) { return zs_set_bytes(p, n, "12345", 5); }},
    };
    // Runs parallel to cases by index, so a case added or moved there needs the same change here.
    // The five setters take nullptr.
    void* outs[] = {&v8, &v16, &v32, &v64, bytes, nullptr, nullptr, nullptr, nullptr, nullptr};
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        uint8_t* p = buffer;
        int32_t left = cases[i].left;
        EXPECT_EQ(1424, cases[i].call(&p, &left, outs[i])) << "case " << i;
        EXPECT_EQ(buffer, p) << "case " << i;
        EXPECT_EQ(cases[i].left, left) << "case " << i;
    }
    for (uint8_t b : buffer) EXPECT_EQ(0xAA, b);
}

TEST(Codec, ExactFitLeavesZero) {
    uint8_t buffer[4] = {1, 0, 0, 0};
    uint8_t* p = buffer;
    int32_t left = 4;
    int32_t value;
    ASSERT_EQ(0, zs_get_int32(&p, &left, &value));
    EXPECT_EQ(1, value);
    EXPECT_EQ(0, left);
}

// Length 0 has its own error, 1624, although 4 bytes are free, and the cursor must stay where it
// was.
TEST(Codec, SetBytesOfLengthZeroIsRefused) {
    uint8_t buffer[4];
    uint8_t* p = buffer;
    int32_t left = 4;
    EXPECT_EQ(1624, zs_set_bytes(&p, &left, "a", 0));
    EXPECT_EQ(buffer, p);
    EXPECT_EQ(4, left);
}

}  // namespace
