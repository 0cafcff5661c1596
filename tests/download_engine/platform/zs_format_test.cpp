#include "platform/zs_format.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

struct formatted {
    int length;
    std::string text;
};

// Formats into a 64-byte buffer, without the compiler's format check so that
// rows can hold the deliberate oddities (unknown conversions, widths).
formatted run(const char* format, ...) {
    char buffer[64];
    va_list args;
    va_start(args, format);
    int length = zs_vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return {length, buffer};
}

struct row {
    std::string expected;
    formatted actual;
};

void expect_rows(const row* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(rows[i].expected, rows[i].actual.text);
        EXPECT_EQ(static_cast<int>(rows[i].expected.size()), rows[i].actual.length) << rows[i].expected;
    }
}

TEST(Format, Conversions) {
    const row rows[] = {
        {"255 FF FF", run("%u %x %X", 255u, 255u, 255u)},
        {"-5", run("%lld", -5LL)},
        {"-2147483648", run("%d", INT_MIN)},
        {"4294967295", run("%u", UINT_MAX)},
        {"-9223372036854775808", run("%lld", LLONG_MIN)},
        {"18446744073709551615", run("%llu", ULLONG_MAX)},
        {"-7 7", run("%ld %lu", -7L, 7UL)},
        // %ld and %lu print the 32-bit value of their argument.
        {"-1 4294967295", run("%ld %lu", 0xFFFFFFFFL, 0x1FFFFFFFFUL)},
        {"a=x,b=", run("a=%s,b=%s", "x", static_cast<const char*>(nullptr))},
        {"1 two 3", run("%d %s %d", 1, "two", 3)},
    };
    expect_rows(rows, sizeof rows / sizeof rows[0]);
}

// Text that is no conversion writes one "%" and is read again after it.
TEST(Format, NonConversionsPrintAPercentSign) {
    const row rows[] = {
        {"7%%", run("%d%%", 7)},
        {"%7", run("%%d", 7)},
        {"%5d 1", run("%5d %d", 1)},
        {"%q", run("%q")},
        {"%lx 3", run("%lx %d", 3)},
        {"%llx 3", run("%llx %d", 3)},
        {"end%", run("end%")},
        {"%-1", run("%%ld", -1L)},
    };
    expect_rows(rows, sizeof rows / sizeof rows[0]);
}

TEST(Format, OutputIsCutToTheBuffer) {
    char b[8];
    std::memset(b, 'x', sizeof b);
    EXPECT_EQ(7, zs_snprintf(b, sizeof b, "abc%sdef", "xyz"));
    EXPECT_STREQ("abcxyzd", b);
    // A number that does not fit keeps its lowest digits.
    EXPECT_EQ(7, zs_snprintf(b, sizeof b, "ab%u", 123456789u));
    EXPECT_STREQ("ab56789", b);
    EXPECT_EQ(7, zs_snprintf(b, sizeof b, "abcd%d", -123));
    EXPECT_STREQ("abcd-23", b);
    EXPECT_EQ(6, zs_snprintf(b, sizeof b, "abcdef%d", -1));  // no room for a digit after the sign
    EXPECT_STREQ("abcdef", b);
    EXPECT_EQ(0, zs_snprintf(b, 1, "abc"));
    EXPECT_STREQ("", b);
    b[0] = 'x';
    EXPECT_EQ(0, zs_snprintf(b, 0, "abc"));
    EXPECT_EQ('x', b[0]);
}

TEST(Format, WritesToADescriptor) {
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    EXPECT_EQ(9, zs_fdprintf(fds[1], "line %d\r\n", 42));
    std::string long_text(600, 'a');
    EXPECT_EQ(511, zs_fdprintf(fds[1], "%s", long_text.c_str()));
    close(fds[1]);
    char got[1024];
    ssize_t n = read(fds[0], got, sizeof got);
    close(fds[0]);
    ASSERT_EQ(520, n);
    EXPECT_EQ("line 42\r\n", std::string(got, 9));
}

}  // namespace
