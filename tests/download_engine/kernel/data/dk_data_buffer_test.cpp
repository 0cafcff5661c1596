// Receive buffer pool: sizes, the allocation limit and the cache.
#include "kernel/data/dk_data_buffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(DataBuffer, SizesAreWholeUnitsWithinBounds) {
    ASSERT_EQ(0, zs_range_create_pools());
    ASSERT_EQ(0, dk_data_buffer_init());
    const uint32_t u = zs_get_data_unit_size();
    uint8_t* b = nullptr;
    uint32_t len = 1;
    ASSERT_EQ(0, dk_data_buffer_alloc(&len, &b));
    EXPECT_EQ(u, len);
    EXPECT_EQ(0, dk_data_buffer_free(len, &b));
    EXPECT_EQ(nullptr, b);
    len = 5 * u + 1;
    EXPECT_EQ(DK_ERR_BUFFER_SIZE, dk_data_buffer_alloc(&len, &b));
    len = 0;
    EXPECT_EQ(DK_ERR_BUFFER_SIZE, dk_data_buffer_alloc(&len, &b));
    dk_data_buffer_uninit();
}

TEST(DataBuffer, TheLimitHoldsEvenWithCachedBuffersOfOtherSizes) {
    ASSERT_EQ(0, zs_range_create_pools());
    ASSERT_EQ(0, dk_data_buffer_init());
    const uint32_t u = zs_get_data_unit_size();
    std::vector<uint8_t*> out;
    uint8_t* b = nullptr;
    uint32_t len = u;
    ASSERT_EQ(0, dk_data_buffer_alloc(&len, &b));
    dk_data_buffer_free(len, &b);  // one cached single-unit buffer
    for (;;) {
        len = 4 * u;
        int rc = dk_data_buffer_alloc(&len, &b);
        if (rc != 0) {
            EXPECT_EQ(DK_ERR_BUFFER_LIMIT, rc);
            break;
        }
        out.push_back(b);
    }
    EXPECT_GE(dk_data_buffer_total(), 2097152u);
    EXPECT_LT(dk_data_buffer_total(), 2097152u + 4 * u);
    len = u;
    EXPECT_EQ(0, dk_data_buffer_alloc(&len, &b)) << "the cached buffer of one unit is still served";
    dk_data_buffer_free(len, &b);
    // Returned above the cache limit, buffers go back to the system.
    for (auto* p : out) dk_data_buffer_free(4 * u, &p);
    EXPECT_LE(dk_data_buffer_total(), 1048576u + 4 * u);
    dk_data_buffer_uninit();
    EXPECT_EQ(0u, dk_data_buffer_total());
}

int g_returns = 0;

// Every buffer given back calls the return hook, cached or freed, so that a
// pipe refused at the limit may try again at once.
TEST(DataBuffer, EveryBufferGivenBackCallsTheReturnHook) {
    ASSERT_EQ(0, zs_range_create_pools());
    ASSERT_EQ(0, dk_data_buffer_init());
    g_returns = 0;
    dk_data_buffer_set_return_hook([] { ++g_returns; });
    const uint32_t u = zs_get_data_unit_size();
    std::vector<uint8_t*> out;
    uint8_t* b = nullptr;
    uint32_t len = 4 * u;
    for (; dk_data_buffer_alloc(&len, &b) == 0; len = 4 * u) out.push_back(b);
    EXPECT_EQ(DK_ERR_BUFFER_LIMIT, dk_data_buffer_alloc(&len, &b));
    EXPECT_EQ(0, g_returns);
    const int given = static_cast<int>(out.size());
    for (auto* p : out) dk_data_buffer_free(4 * u, &p);  // some cached, the rest freed
    EXPECT_EQ(given, g_returns);
    uint8_t* none = nullptr;
    dk_data_buffer_free(4 * u, &none);
    EXPECT_EQ(given, g_returns) << "nothing given back";
    dk_data_buffer_set_return_hook(nullptr);
    dk_data_buffer_uninit();
}

}  // namespace
