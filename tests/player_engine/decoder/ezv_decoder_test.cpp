// The decoder table's version comparison and its calls without a back-end.
#include "decoder/ezv_decoder.h"

#include <gtest/gtest.h>

namespace {

// Each case reads as left, right and the sign of the result. "7.10" ranks above "7.9" because 10
// is greater than 9, though a text comparison would say the opposite. Absent components count as
// zero, so "8.0.0" equals "8" while "5.1.1" still beats "5.1", and a null version ranks below a
// given one.
TEST(EzvVersionCompare, ComponentsAreNumbers) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    for (Case c : {Case{"8.0", "8", 0}, Case{"7.10", "7.9", 1}, Case{"10.0", "8.0", 1}, Case{"4.0", "4.1", -1},
                   Case{"5.1.1", "5.1", 1}, Case{"8.0.0", "8", 0}, Case{nullptr, "1", -1}, Case{"1", nullptr, 1}}) {
        EXPECT_EQ(ezv_version_compare(c.a, c.b), c.expected) << (c.a ? c.a : "null") << " " << (c.b ? c.b : "null");
    }
    const char* same = "3.2";
    EXPECT_EQ(ezv_version_compare(same, same), 0);
}

// Without a back-end every entry point fails plainly instead of crashing.
TEST(EzvDecoder, WithoutABackEndCallsFail) {
    // Registering null empties the table, so the calls below meet no back-end whatever was
    // registered earlier.
    ezv_decoder_register(nullptr, nullptr);
    ezv_source_ops sources = {};
    EXPECT_EQ(ezv_decoder_init(&sources), 0);
    EXPECT_EQ(ezv_decoder_use_hardware(), 0);  // version 8.0: the FFmpeg back-end
    EXPECT_EQ(ezv_decoder_create(1, "/a.mp4", nullptr), nullptr);
    int error = 0;
    EXPECT_EQ(ezv_decoder_open(nullptr, 0, 0, &error), 0);
    EXPECT_EQ(error, EZV_ERR_OPEN_INPUT);
    EXPECT_EQ(ezv_decoder_read_packet(nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(ezv_decoder_control(nullptr, EZV_CTL_INTERRUPT, 0), -2);
    // The 42 is a marker: a failing query must leave the caller's variable untouched.
    int status = 42;
    EXPECT_EQ(ezv_decoder_query(nullptr, EZV_QUERY_STATUS, &status), -2);
    EXPECT_EQ(status, 42);
    EXPECT_GT(ezv_time_us(), 0);
}

}  // namespace
