/*
 * Checks a bitmap that numbers its bits from the top bit of byte 0, covering sizing, access,
 * filling from bytes and release. The fixture hands each test a freshly initialised, empty bitmap.
 * Outside the bit count a write returns -1, whereas a read returns 0, the same as for a clear bit.
 */
#include "platform/zs_bitarray.h"

#include <gtest/gtest.h>

namespace {

struct ZsBitarray : ::testing::Test {
    zs_bitmap bitmap;
    void SetUp() override { zs_bitmap_init(&bitmap); }
    // Also runs after a test that has already released the bitmap, so a second uninit must be
    // harmless.
    void TearDown() override { zs_bitmap_uninit(&bitmap); }
};

}  // namespace

TEST_F(ZsBitarray, MostSignificantBitFirstAndBoundsHeld) {
    ASSERT_EQ(zs_bitmap_resize(&bitmap, 9), 0);
    EXPECT_EQ(bitmap.capacity, 2u);
    EXPECT_EQ(zs_bitmap_bit_count(&bitmap), 9u);

    // Bit 8 opens byte 1 with mask 0x80; bits 0 and 7 together make byte 0 0x80 | 0x01 = 0x81.
    EXPECT_EQ(zs_bitmap_set(&bitmap, 8, 1), 0);
    EXPECT_EQ(bitmap.bytes[0], 0x00);
    EXPECT_EQ(bitmap.bytes[1], 0x80);
    EXPECT_EQ(zs_bitmap_set(&bitmap, 0, 1), 0);
    EXPECT_EQ(zs_bitmap_set(&bitmap, 7, 1), 0);
    EXPECT_EQ(bitmap.bytes[0], 0x81);
    EXPECT_EQ(zs_bitmap_test(&bitmap, 7), 1);
    EXPECT_EQ(zs_bitmap_test(&bitmap, 6), 0);

    // Bit 9 would still fit into byte 1, so the limit is the bit count and not the capacity.
    EXPECT_EQ(zs_bitmap_set(&bitmap, 9, 1), -1);
    EXPECT_EQ(zs_bitmap_test(&bitmap, 9), 0);
    EXPECT_EQ(bitmap.bytes[1], 0x80);  // the unused bits of the last byte stay untouched

    EXPECT_EQ(zs_bitmap_set(&bitmap, 0, 0), 0);
    EXPECT_EQ(bitmap.bytes[0], 0x01);
}

TEST_F(ZsBitarray, EmptyArrayRefusesEveryBit) {
    EXPECT_EQ(zs_bitmap_set(&bitmap, 0, 1), -1);
    EXPECT_EQ(zs_bitmap_test(&bitmap, 0), 0);
    ASSERT_EQ(zs_bitmap_resize(&bitmap, 0), 0);
    EXPECT_EQ(zs_bitmap_set(&bitmap, 0, 1), -1);
}

TEST_F(ZsBitarray, ResizeClearsAndKeepsLargerCapacity) {
    ASSERT_EQ(zs_bitmap_resize(&bitmap, 64), 0);
    for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(zs_bitmap_set(&bitmap, i, 1), 0);
    // 10 bits need 2 bytes, yet all 8 are kept and cleared.
    ASSERT_EQ(zs_bitmap_resize(&bitmap, 10), 0);
    EXPECT_EQ(bitmap.capacity, 8u);
    EXPECT_EQ(zs_bitmap_bit_count(&bitmap), 10u);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(bitmap.bytes[i], 0) << i;

    ASSERT_EQ(zs_bitmap_resize(&bitmap, 100), 0);
    // (100 + 7) / 8 = 13 bytes.
    EXPECT_EQ(bitmap.capacity, 13u);
    EXPECT_EQ(zs_bitmap_test(&bitmap, 99), 0);
    EXPECT_EQ(zs_bitmap_set(&bitmap, 99, 1), 0);
    EXPECT_EQ(zs_bitmap_test(&bitmap, 99), 1);
}

TEST_F(ZsBitarray, FromBytesCopiesAsTheyStand) {
    const uint8_t bytes[3] = {0xA5, 0x0F, 0xFF};
    // The byte count must match exactly: 17 bits need 3 bytes, 16 need 2.
    EXPECT_EQ(zs_bitmap_from_bytes(&bitmap, bytes, 2, 17), -1);
    EXPECT_EQ(zs_bitmap_from_bytes(&bitmap, bytes, 3, 16), -1);
    ASSERT_EQ(zs_bitmap_from_bytes(&bitmap, bytes, 3, 17), 0);
    EXPECT_EQ(zs_bitmap_bit_count(&bitmap), 17u);
    EXPECT_EQ(bitmap.bytes[2], 0xFF);  // bits past the count come along
    EXPECT_EQ(zs_bitmap_test(&bitmap, 0), 1);
    EXPECT_EQ(zs_bitmap_test(&bitmap, 1), 0);
    // Bit 12 is mask 0x08 of byte 1, set in 0x0F.
    EXPECT_EQ(zs_bitmap_test(&bitmap, 12), 1);
    EXPECT_EQ(zs_bitmap_test(&bitmap, 16), 1);
    EXPECT_EQ(zs_bitmap_test(&bitmap, 17), 0);
}

TEST_F(ZsBitarray, UninitClearsEveryField) {
    ASSERT_EQ(zs_bitmap_resize(&bitmap, 40), 0);
    zs_bitmap_uninit(&bitmap);
    EXPECT_EQ(bitmap.bytes, nullptr);
    EXPECT_EQ(bitmap.bit_count, 0u);
    EXPECT_EQ(bitmap.capacity, 0u);
}
