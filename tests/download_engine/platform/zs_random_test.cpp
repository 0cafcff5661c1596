#include "platform/zs_random.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

TEST(RandomTest, SeededGeneratorRepeats) {
    zs_srand(42);
    int a[5];
    for (int& v : a) v = zs_rand();
    zs_srand(42);
    for (int v : a) EXPECT_EQ(v, zs_rand());
}

TEST(RandomTest, EntropyFillsWholeBuffers) {
    uint8_t buffer[4096];
    memset(buffer, 0, sizeof(buffer));
    ASSERT_EQ(0, zs_random_bytes(buffer, sizeof(buffer)));
    std::set<uint8_t> seen(buffer, buffer + sizeof(buffer));
    EXPECT_GT(seen.size(), 200u);  // 4,096 random bytes miss almost no value
    std::set<uint32_t> words;
    for (int i = 0; i < 64; ++i) words.insert(zs_random_u32());
    EXPECT_GT(words.size(), 60u);
    EXPECT_EQ(0, zs_random_bytes(nullptr, 0));
}

}  // namespace
