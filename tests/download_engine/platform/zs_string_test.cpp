#include "platform/zs_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(String, StrncpyStopsAfterTheTerminatorOrAtN) {
    char out[8];
    std::memset(out, 'x', sizeof out);
    zs_strncpy(out, "hello", 3);
    EXPECT_EQ(0, std::memcmp(out, "helx", 4));  // no terminator
    std::memset(out, 'x', sizeof out);
    zs_strncpy(out, "hi", 8);
    EXPECT_EQ(0, std::memcmp(out, "hi\0x", 4));  // nothing written after the terminator
}

TEST(String, LengthsAndComparisons) {
    EXPECT_EQ(0, zs_strlen(nullptr));
    EXPECT_EQ(3, zs_strlen("abc"));
    EXPECT_EQ(0, zs_stricmp("Content-Type", "content-TYPE"));
    EXPECT_LT(zs_stricmp("abc", "ABD"), 0);
    EXPECT_GT(zs_stricmp("abcd", "ABC"), 0);
    EXPECT_EQ(0, zs_strnicmp("HTTP/1.1", "http/1.0", 7));
    EXPECT_NE(0, zs_strnicmp("HTTP/1.1", "http/1.0", 8));
    EXPECT_EQ(0, zs_strnicmp("ab", "AB", 10));
    EXPECT_LT(zs_strncmp("abc", "abd", 3), 0);
    EXPECT_EQ(0, zs_strncmp("abc", "abd", 2));
    EXPECT_GT(zs_strcmp("b", "a"), 0);
}

TEST(String, MemcmpComparesSignedBytes) {
    const unsigned char high[] = {0x80};
    const unsigned char low[] = {0x01};
    EXPECT_EQ(-129, zs_memcmp(high, low, 1));
    EXPECT_EQ(129, zs_memcmp(low, high, 1));
    EXPECT_EQ(0, zs_memcmp("abc", "abd", 2));
    EXPECT_EQ(-1, zs_memcmp("abc", "abd", 3));
}

TEST(String, MemoryHelpers) {
    alignas(8) unsigned char buffer[40];
    EXPECT_EQ(0, zs_memset(buffer, 0x5A, sizeof buffer));
    for (unsigned char b : buffer) EXPECT_EQ(0x5A, b);
    EXPECT_EQ(0, zs_memset(buffer + 3, 0, 20));  // unaligned run
    EXPECT_EQ(0x5A, buffer[2]);
    EXPECT_EQ(0, buffer[3]);
    EXPECT_EQ(0, buffer[22]);
    EXPECT_EQ(0x5A, buffer[23]);

    EXPECT_EQ(0, zs_memcpy(nullptr, nullptr, 0));
    EXPECT_EQ(1624, zs_memcpy(nullptr, buffer, 1));
    EXPECT_EQ(1624, zs_memcpy(buffer, nullptr, 1));

    char text[16] = "abcdefgh";
    EXPECT_EQ(0, zs_memmove(text + 2, text, 6));
    EXPECT_STREQ("ababcdef", text);
    EXPECT_EQ(0, zs_memmove(text, text + 2, 6));
    EXPECT_STREQ("abcdefef", text);
}

TEST(String, SearchFromAnOffset) {
    const char* text = "a=b&c=d";
    EXPECT_EQ(text + 5, zs_strchr(text, '=', 2));
    EXPECT_EQ(text + 1, zs_strchr(text, '=', 0));
    EXPECT_EQ(nullptr, zs_strchr(text, '=', 6));
    EXPECT_EQ(nullptr, zs_strchr(text, '=', 100));  // past the end: nothing read there
    EXPECT_EQ(text + 4, zs_strstr(text, "c=", 1));
    EXPECT_EQ(nullptr, zs_strstr(text, "a=", 1));
    EXPECT_EQ(text + 5, zs_strrchr(text, '='));

    char joined[8] = "ab";
    zs_strncat(joined, "cdefgh", 3);
    EXPECT_STREQ("abcde", joined);
}

TEST(String, TrimLinearWhiteSpace) {
    char text[] = " \t\r\nvalue \r\n";
    zs_trim_prefix_lws(text);
    EXPECT_STREQ("value \r\n", text);
    zs_trim_postfix_lws(text);
    EXPECT_STREQ("value", text);
    char blank[] = " \t ";
    zs_trim_postfix_lws(blank);
    EXPECT_STREQ("", blank);
}

struct replace_case {
    const char* text;
    const char* pattern;
    const char* replacement;
    uint32_t capacity;
    int result;
    const char* expected;
};

TEST(String, ReplaceEveryOccurrence) {
    const replace_case cases[] = {
        {"a b c", " ", "%20", 64, 0, "a%20b%20c"},
        {"aaa", "a", "aa", 64, 0, "aaaaaa"},  // the search goes on after each replacement
        {"xaax", "aa", "b", 64, 0, "xbx"},
        {"aaaa", "aa", "a", 64, 0, "aa"},
        {"none", "q", "long", 64, 0, "none"},
        {"a b", " ", "%20", 6, 0, "a%20b"},       // exactly fits
        {"a b", " ", "%20", 5, 1026, "a b"},      // one byte short: unchanged
        {"abc", "", "x", 64, 1624, "abc"},
    };
    for (const auto& c : cases) {
        char text[64];
        std::strcpy(text, c.text);
        EXPECT_EQ(c.result, zs_replace_str(text, c.pattern, c.replacement, c.capacity)) << c.text;
        EXPECT_STREQ(c.expected, text);
    }
}

TEST(String, ReplaceRefusesToGrowLongText) {
    std::string text(1024, 'a');
    std::string buffer = text + std::string(2048, '\0');
    EXPECT_EQ(-1, zs_replace_str(buffer.data(), "a", "bb", static_cast<uint32_t>(buffer.size())));
    EXPECT_EQ(text, buffer.c_str());
    EXPECT_EQ(0, zs_replace_str(buffer.data(), "aa", "b", static_cast<uint32_t>(buffer.size())));
    EXPECT_EQ(std::string(512, 'b'), buffer.c_str());
    std::string shorter(1023, 'a');
    shorter.resize(4096);
    EXPECT_EQ(0, zs_replace_str(shorter.data(), "a", "bb", 4096));
    EXPECT_EQ(std::string(2046, 'b'), shorter.c_str());
}

struct utf8_case {
    const char* text;
    uint32_t limit;
    int expected;
};

TEST(String, Utf8PrefixNeverCutsACharacter) {
    const utf8_case cases[] = {
        {"a\xE2\x82\xAC", 3, 1},   // the euro sign needs three bytes
        {"a\xE2\x82\xAC", 4, 4},
        {"a\xE2\x82\xAC", 10, 4},  // not beyond the text
        {"\xC3\xA9\xC3\xA9", 3, 2},
        {"\x80\x80z", 2, 2},       // lone continuation bytes count as one
        {"abc", 0, 0},
        {"", 5, 0},
        {nullptr, 5, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, zs_utf8_prefix_len(c.text, c.limit)) << c.limit;
}

}  // namespace
