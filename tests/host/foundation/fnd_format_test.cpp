/*
 * Runs a table of printf-like patterns through fnd::format with Value arguments and compares the
 * text, covering integer widths, padding, positional arguments and malformed conversions.
 */
#include "host/foundation/format.h"

#include <gtest/gtest.h>

namespace {

using fnd::format;
using fnd::Value;

TEST(Format, ConversionsReadValuesAsThe32BitPlatform) {
    // 0x100000005 is 4294967301, and its low 32 bits are 5. So %d and %ld print 5, long being 32
    // bits here, while %lld and %qd print the whole number.
    const Value wide = Value(uint64_t(0x100000005ull));
    const struct {
        const char* pattern;
        std::vector<Value> args;
        // For the composed rows, "e" plus its combining accent takes two UTF-16 units: a precision
        // of 1 would split the pair, so nothing is printed, while 2 keeps both and drops the "x".
        const char* expected;
    } cases[] = {
        {"%d items", {3}, "3 items"},
        {"%d|%ld|%lld|%qd", {wide, wide, wide, wide}, "5|5|4294967301|4294967301"},
        {"%u|%llu|%x|%llX", {-1, -1, 255, wide}, "4294967295|18446744073709551615|ff|100000005"},
        {"%05d|%-4d|%+d", {42, 7, 9}, "00042|7   |+9"},
        {"%.2f|%6.1f|%g|%e", {3.14159, 2.25, 0.5, 1500.0}, "3.14|   2.2|0.5|1.500000e+03"},
        {"%d of a float", {3.9}, "3 of a float"},
        {"%@ and %@", {"text", Value()}, "text and (null)"},
        {"%@", {Value::array({1, "a b"})}, "(\n    1,\n    \"a b\"\n)"},
        {"%s!", {"\xE4\xB8\xAD"}, "\xE4\xB8\xAD!"},
        // Widths and precisions of texts count UTF-16 units; composed characters stay whole.
        {"[%4@]", {"\xE4\xB8\xAD\xE6\x96\x87"}, "[  \xE4\xB8\xAD\xE6\x96\x87]"},
        {"[%-3s]", {"ab"}, "[ab ]"},
        {"[%.1@]", {"e\xCC\x81x"}, "[]"},
        {"[%.2@]", {"e\xCC\x81x"}, "[e\xCC\x81]"},
        {"%2$@-%1$@", {"a", "b"}, "b-a"},
        {"%*d|%-*d|", {4, 1, 3, 2}, "   1|2  |"},
        {"%c%C", {65, 0x4E2D}, "A\xE4\xB8\xAD"},
        {"100%% %d", {1}, "100% 1"},
        {"%d %d %@", {1}, "1 0 (null)"},  // missing arguments read as nil
        {"%y stays", {1}, "%y stays"},
        {"cut %", {}, "cut %"},
        {"cut %-5", {}, "cut %-5"},
    };
    for (const auto& c : cases) EXPECT_EQ(format(c.pattern, c.args), c.expected) << c.pattern;
}

}  // namespace
