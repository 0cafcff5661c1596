#include "platform/zs_number.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

struct unsigned_case {
    uint64_t value;
    uint32_t room;
    uint32_t base;
    const char* text;
};

TEST(Number, UnsignedToText) {
    const unsigned_case cases[] = {
        {255, 3, 16, "FF"},
        {255, 2, 16, "F"},  // too little room: the lowest digit
        {0, 1, 10, ""},
        {0, 2, 10, "0"},
        {123456, 4, 10, "456"},
        {5, 8, 2, "101"},
        {UINT64_MAX, 21, 10, "18446744073709551615"},
        {UINT64_MAX, 17, 16, "FFFFFFFFFFFFFFFF"},
        {0xABCDEF, 10, 16, "ABCDEF"},
    };
    for (const auto& c : cases) {
        char out[32];
        std::memset(out, 'x', sizeof out);
        ASSERT_EQ(0, zs_u64toa(c.value, out, c.room, c.base)) << c.text;
        EXPECT_STREQ(c.text, out) << c.value << " room " << c.room;
    }
}

TEST(Number, BadBaseIsRefused) {
    char out[8];
    for (uint32_t base : {0u, 1u, 17u}) EXPECT_EQ(1624, zs_u64toa(5, out, sizeof out, base)) << base;
    EXPECT_EQ(1624, zs_i64toa(5, nullptr, 8, 10));
}

TEST(Number, RoomZeroWritesNothing) {
    char out[2] = {'x', 'x'};
    ASSERT_EQ(0, zs_u64toa(7, out, 0, 10));
    EXPECT_EQ('x', out[0]);
}

struct signed_case {
    int64_t value;
    uint32_t room;
    const char* text;
};

TEST(Number, SignedToText) {
    const signed_case cases[] = {
        {-5, 2, ""},
        {-5, 3, "-5"},
        {-1234, 4, "-34"},
        {7, 2, "7"},
        {INT64_MIN, 21, "-9223372036854775808"},
        {INT64_MAX, 20, "9223372036854775807"},
    };
    for (const auto& c : cases) {
        char out[32];
        std::memset(out, 'x', sizeof out);
        ASSERT_EQ(0, zs_i64toa(c.value, out, c.room, 10));
        EXPECT_STREQ(c.text, out) << c.value << " room " << c.room;
    }
    char out[16];
    ASSERT_EQ(0, zs_i32toa(INT32_MIN, out, sizeof out, 10));
    EXPECT_STREQ("-2147483648", out);
    ASSERT_EQ(0, zs_u32toa(UINT32_MAX, out, sizeof out, 16));
    EXPECT_STREQ("FFFFFFFF", out);
}

TEST(Number, ThroughTheFormatter) {
    char out[11];
    ASSERT_EQ(0, zs_u64tostr(12345678901ull, out, 8));
    EXPECT_STREQ("5678901", out);
    ASSERT_EQ(0, zs_u32tostr(UINT32_MAX, out, sizeof out));
    EXPECT_STREQ("4294967295", out);
}

struct parse_case {
    const char* text;
    uint32_t count;
    int result;
    uint64_t value;
};

TEST(Number, DecimalDigitsToValue) {
    const parse_case cases[] = {
        {"12a", 2, 0, 12},
        {"12a", 3, 1624, 0},
        {"", 0, 0, 0},
        {"12", 3, 1624, 0},  // the terminator is no digit
        {"18446744073709551615", 20, 0, UINT64_MAX},
        {"18446744073709551616", 20, 1624, 0},  // beyond 64 bits
        {"-1", 2, 1624, 0},
    };
    for (const auto& c : cases) {
        uint64_t value = 0;
        EXPECT_EQ(c.result, zs_str2u64(c.text, c.count, &value)) << c.text << " " << c.count;
        if (c.result == 0) {
            EXPECT_EQ(c.value, value) << c.text;
        }
    }
    uint64_t value;
    EXPECT_EQ(1624, zs_str2u64(nullptr, 1, &value));
    EXPECT_EQ(1624, zs_str2u64("1", 1, nullptr));
}

TEST(Number, AtoiAndAbs) {
    EXPECT_EQ(-42, zs_atoi(" -42x"));
    EXPECT_EQ(0, zs_atoi(nullptr));
    EXPECT_EQ(5, zs_abs(-5));
    EXPECT_EQ(5, zs_abs(5));
    EXPECT_EQ(INT_MIN, zs_abs(INT_MIN));
}

}  // namespace
