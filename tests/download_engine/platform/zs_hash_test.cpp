#include "platform/zs_hash.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string bytes_0_to_255_three_times() {
    std::string s;
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
    return s;
}

// Expected values from data/hash_vectors.py.
TEST(HashTest, ReferenceVectors) {
    struct Case {
        std::string data;
        uint32_t elf;
        uint64_t str64;
    } cases[] = {
        {"\x80", 0x0FFFFF70u, 0x7074700001ull},
        {"123456789", 0x0678AEE9u, 0x0678BEE9906E0009ull},
        {"range.data_unit_size", 0x008A8A75u, 0x008A8B7539110014ull},
        {bytes_0_to_255_three_times(), 0x065BE4EFu, 0x01593C4F16370300ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data.size());
        uint32_t elf = 0;
        ASSERT_EQ(0, zs_elf_hash(c.data.data(), static_cast<uint32_t>(c.data.size()), &elf));
        EXPECT_EQ(c.elf, elf);
        EXPECT_EQ(c.str64, zs_hash_str64(c.data.data(), static_cast<uint32_t>(c.data.size())));
    }
    EXPECT_EQ(0x70u, zs_hash_str64("\x80", 1) >> 32);
}

TEST(HashTest, EmptyInputAndSums) {
    uint32_t elf = 5;
    EXPECT_EQ(-1, zs_elf_hash(nullptr, 3, &elf));
    EXPECT_EQ(-1, zs_elf_hash("a", 0, &elf));
    EXPECT_EQ(0u, zs_hash_str64(nullptr, 3));
    EXPECT_EQ(0u, zs_hash_str64("a", 0));

    int sum = 0;
    ASSERT_EQ(0, zs_sum_chars("ab\x80z", 3, &sum));
    EXPECT_EQ('a' + 'b' - 128, sum);
    ASSERT_EQ(0, zs_sum_chars("ab", 0, &sum));
    EXPECT_EQ(0, sum);
    EXPECT_EQ(-1, zs_sum_chars("ab", 3, &sum));
    EXPECT_EQ(-1, zs_sum_chars(nullptr, 1, &sum));
}

}  // namespace
