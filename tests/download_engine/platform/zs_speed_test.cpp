// Speed window driven by an explicit tick.
#include "platform/zs_speed.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr uint32_t kT0 = 1000000;

TEST(ZsSpeed, OneSlotAndTheWindowEnd) {
    zs_speed_calculator calc;
    zs_speed_calculator_init_at(&calc, kT0);
    zs_speed_calculator_add_bytes_at(&calc, 100000, kT0 + 10);
    uint32_t speed = 0;
    zs_speed_calculator_get_speed_at(&calc, kT0 + 400, &speed);
    EXPECT_EQ(speed, 200000u);  // 100,000 bytes over one 500 ms slot
    zs_speed_calculator_get_speed_at(&calc, kT0 + 6000, &speed);
    EXPECT_EQ(speed, 0u);  // the slot has left the window
}

TEST(ZsSpeed, WindowHoldsTheLastTenSlots) {
    zs_speed_calculator calc;
    zs_speed_calculator_init_at(&calc, kT0);
    uint32_t speed = 0;
    // 1,000 bytes in each of the first 5 slots: 5,000 over 2.5 s.
    for (uint32_t slot = 0; slot < 5; ++slot) zs_speed_calculator_add_bytes_at(&calc, 1000, kT0 + slot * 500);
    zs_speed_calculator_get_speed_at(&calc, kT0 + 4 * 500, &speed);
    EXPECT_EQ(speed, 2000u);
    // 25 slots of slot-number bytes; the window is slots 15..24.
    zs_speed_calculator_init_at(&calc, kT0);
    for (uint32_t slot = 0; slot < 25; ++slot) zs_speed_calculator_add_bytes_at(&calc, slot, kT0 + slot * 500);
    zs_speed_calculator_get_speed_at(&calc, kT0 + 24 * 500, &speed);
    uint64_t sum = 0;
    for (uint32_t slot = 15; slot < 25; ++slot) sum += slot;
    EXPECT_EQ(speed, sum * 1000 / 5000);
    // A gap of three idle slots clears them, not the older ones.
    zs_speed_calculator_add_bytes_at(&calc, 7000, kT0 + 28 * 500);
    zs_speed_calculator_get_speed_at(&calc, kT0 + 28 * 500, &speed);
    sum = 7000;
    for (uint32_t slot = 19; slot < 25; ++slot) sum += slot;
    EXPECT_EQ(speed, sum * 1000 / 5000);
}

TEST(ZsSpeed, SlotNumbersWrapWithoutLosingTheWindow) {
    // The slot after the last one is 0, and slot mod 10 stays continuous.
    uint32_t last = (ZS_SPEED_SLOT_MODULO - 1) * ZS_SPEED_SLOT_MS;
    zs_speed_calculator calc;
    zs_speed_calculator_init_at(&calc, last);
    zs_speed_calculator_add_bytes_at(&calc, 500, last);
    zs_speed_calculator_add_bytes_at(&calc, 500, last + 500);
    uint32_t speed = 0;
    zs_speed_calculator_get_speed_at(&calc, last + 500, &speed);
    EXPECT_EQ(speed, 1000u);  // 1,000 bytes over two slots
}

TEST(ZsSpeed, ClockStepsBackStartOver) {
    zs_speed_calculator calc;
    zs_speed_calculator_init_at(&calc, kT0);
    zs_speed_calculator_add_bytes_at(&calc, 50000, kT0 + 2000);
    // The tick wraps at 2^32 (or the clock was set back): old counts are dropped.
    uint32_t speed = 12345;
    zs_speed_calculator_get_speed_at(&calc, kT0 - 3000, &speed);
    EXPECT_EQ(speed, 0u);
    zs_speed_calculator_add_bytes_at(&calc, 1000, 0xFFFFFF00u);
    zs_speed_calculator_add_bytes_at(&calc, 1000, 0x00000100u);
    zs_speed_calculator_get_speed_at(&calc, 0x00000100u, &speed);
    EXPECT_EQ(speed, 2000u);  // only the slot after the wrap
}

TEST(ZsSpeed, RealClockForm) {
    zs_speed_calculator calc;
    ASSERT_EQ(zs_speed_calculator_init(&calc, 10, 500), 0);
    zs_speed_calculator_add_bytes(&calc, 100000);
    uint32_t speed = 0;
    zs_speed_calculator_get_speed(&calc, &speed);
    // At most 200,000: one slot, or more when slot boundaries passed meanwhile.
    EXPECT_GT(speed, 0u);
    EXPECT_LE(speed, 200000u);
    EXPECT_EQ(zs_speed_calculator_uninit(&calc), 0);
}

}  // namespace
