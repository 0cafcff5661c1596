/*
 * Pins down a string type that is built from UTF-8 but counts, indexes and cuts in UTF-16 units.
 * The tests go from plain unit arithmetic and checking of bad bytes to cuts that respect composed
 * characters, then to case rules and searching. All offsets and lengths are units, so a character
 * outside the basic plane counts as two.
 */
#include "host/foundation/ustring.h"

#include <gtest/gtest.h>

namespace {

using fnd::Range;
using fnd::UString;

// Texts spelled in UTF-8 bytes.
const char* const e_acute = "\xC3\xA9";         // é, one unit
const char* const e_combining = "e\xCC\x81";    // e + combining acute, two units
const char* const grin = "\xF0\x9F\x98\x80";    // a surrogate pair
const char* const flag = "\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3";  // two regional indicators, four units
const char* const zhong_wen = "\xE4\xB8\xAD\xE6\x96\x87";

// Joins the named byte strings at run time, since const char* variables cannot be pasted together
// like literals.
std::string cat(std::initializer_list<const char*> parts) {
    std::string s;
    for (const char* p : parts) s += p;
    return s;
}

TEST(UStringUnits, LengthIndexAndSubstringCountUtf16Units) {
    const std::pair<std::string, size_t> lengths[] = {
        {"", 0}, {"abc", 3}, {cat({"h", e_acute, "llo"}), 5}, {e_combining, 2}, {grin, 2},
        {zhong_wen, 2}, {flag, 4},
    };
    for (const auto& [text, units] : lengths) EXPECT_EQ(UString(text).length(), units) << text;

    UString s(cat({"a", grin, "b"}));
    EXPECT_EQ(s.at(0), u'a');
    EXPECT_EQ(s.at(1), 0xD83D);
    EXPECT_EQ(s.at(3), u'b');
    // Length is 1 + 2 + 1 = 4, so index 4 is one past the end and reads as 0.
    EXPECT_EQ(s.at(4), 0);
    EXPECT_EQ(s.substr(Range{1, 2}).utf8(), grin);
    // A length past the end is clamped, and a start past the end gives an empty string.
    EXPECT_EQ(s.substr(Range{3, 100}).utf8(), "b");
    EXPECT_EQ(s.substr(Range{9, 1}).utf8(), "");
    // Starts on the second half of the pair: that lone half and the b are two units.
    EXPECT_EQ(s.substr(2).length(), 2u);
    // A cut through the pair cannot be held as UTF-8: the lone half becomes U+FFFD.
    EXPECT_EQ(s.substr(Range{0, 2}).utf8(), "a\xEF\xBF\xBD");
}

TEST(UStringUnits, Utf8IsCheckedOrRepaired) {
    EXPECT_FALSE(UString::from_utf8("a\xFF"));
    EXPECT_FALSE(UString::from_utf8("\xC0\xAF"));        // overlong
    EXPECT_FALSE(UString::from_utf8("\xED\xA0\x80"));    // an encoded surrogate
    EXPECT_FALSE(UString::from_utf8("\xE4\xB8"));        // cut short
    auto ok = UString::from_utf8(zhong_wen);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->length(), 2u);
    // The literal is split because a hex escape would otherwise swallow the following b as another
    // digit.
    EXPECT_EQ(UString("a\xFF" "b").utf8(), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(UString("a\xFF" "b").length(), 3u);
    EXPECT_EQ(UString::from_utf16(u"x\xD800y").utf8(), "x\xEF\xBF\xBDy");
}

TEST(UStringComposed, CutsKeepComposedCharactersWhole) {
    UString s(cat({"a", e_combining, grin, flag, "z"}));  // units: a e ´ [2] [4] z
    // 1 + 2 + 2 + 4 + 1 units. The characters start at 0, 1, 3, 5 and 9.
    ASSERT_EQ(s.length(), 10u);
    const std::pair<size_t, Range> at[] = {
        {0, {0, 1}}, {1, {1, 2}}, {2, {1, 2}}, {4, {3, 2}}, {6, {5, 4}}, {8, {5, 4}}, {9, {9, 1}},
        {10, {10, 0}},
    };
    for (const auto& [index, range] : at) EXPECT_EQ(s.composed_range_at(index), range) << index;

    // Units 2 and 3 are the accent and the first half of the pair, so both ends widen, to 1 up to
    // 5. The empty range at 6 lies inside the flag and grows to all of it.
    EXPECT_EQ(s.composed_range(Range{2, 2}), (Range{1, 4}));
    EXPECT_EQ(s.composed_range(Range{6, 0}), (Range{5, 4}));
    EXPECT_EQ(s.composed_range(Range{0, 99}), (Range{0, 10}));

    // A prefix is cut back, never widened: with 8 units allowed the flag (5 to 9) does not fit, so
    // the text ends at 5.
    const std::pair<size_t, std::string> prefixes[] = {
        {0, ""}, {1, "a"}, {2, "a"}, {3, cat({"a", e_combining})}, {4, cat({"a", e_combining})},
        {8, cat({"a", e_combining, grin})}, {9, cat({"a", e_combining, grin, flag})},
        {50, s.utf8()},
    };
    for (const auto& [max, text] : prefixes) EXPECT_EQ(s.prefix_composed(max).utf8(), text) << max;
}

TEST(UStringCase, TrimmingAndCaseFoldingFollowUnicode) {
    // Tab, line feed, no-break space and the ideographic space are all white space.
    EXPECT_EQ(UString(cat({" \t\n\xC2\xA0", zhong_wen, " x\xE3\x80\x80\r\n"})).trimmed().utf8(),
              cat({zhong_wen, " x"}));
    EXPECT_EQ(UString(" \n ").trimmed().utf8(), "");
    EXPECT_EQ(UString("\xC3\x84" "BC").lowercased().utf8(), "\xC3\xA4" "bc");
    EXPECT_EQ(UString("stra\xC3\x9F" "e").uppercased().utf8(), "STRASSE");
    EXPECT_EQ(UString("Stra\xC3\x9F" "e").folded(), UString("STRASSE").folded());
    // Capital sigma, final sigma and small sigma fold alike.
    EXPECT_EQ(UString("\xCE\xA3\xCE\x91\xCE\xA3").compare_ignoring_case(UString("\xCF\x83\xCE\xB1\xCF\x82")), 0);
    EXPECT_LT(UString("alpha").compare_ignoring_case(UString("Beta")), 0);
    EXPECT_GT(UString("b").compare_ignoring_case(UString("A")), 0);
}

TEST(UStringSearch, FindAndAffixesInUnits) {
    UString s(cat({grin, "ab", zhong_wen, "ab"}));
    EXPECT_EQ(s.find(UString("ab")), 2u);
    // The search begins at unit 3, past the match at 2, and the result still counts from the start
    // of the string.
    EXPECT_EQ(s.find(UString("ab"), 3), 6u);
    EXPECT_EQ(s.find(UString("\xE6\x96\x87")), 5u);
    EXPECT_EQ(s.find(UString("zz")), UString::npos);
    // An empty needle is never found, nor is it a prefix.
    EXPECT_EQ(s.find(UString("")), UString::npos);
    EXPECT_TRUE(s.has_prefix(UString(grin)));
    EXPECT_TRUE(s.has_suffix(UString("ab")));
    EXPECT_FALSE(s.has_prefix(UString("")));
    EXPECT_LT(UString("a"), UString("b"));
}

}  // namespace
