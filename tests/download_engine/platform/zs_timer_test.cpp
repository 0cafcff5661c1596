// Timer wheel driven by a test clock: every message fires exactly once, at
// the first expiry pass after the 10 ms boundary it is due at, never before.
#include "platform/zs_timer.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "platform/zs_result.h"

namespace {

class TimerWheel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, zs_timer_wheel_init(&wheel));
        wheel.last_update = now;
        zs_list_init(&out);
    }
    void TearDown() override {
        zs_list_clear(&out);
        zs_timer_wheel_uninit(&wheel);
    }
    // Moves the clock and runs one expiry pass; gives the ids released.
    std::vector<uint32_t> advance(uint32_t ms) {
        now += ms;
        zs_timer_wheel_update_to(&wheel, now);
        zs_timer_wheel_pop_expired(&wheel, &out);
        std::vector<uint32_t> ids;
        void* data = nullptr;
        while (zs_list_pop(&out, &data) == 0 && data != nullptr) ids.push_back(static_cast<zs_op_msg*>(data)->msg_id);
        return ids;
    }
    zs_timer_wheel wheel;
    zs_list out;
    uint32_t now = 1000003;  // 3 ms into a tick
};

TEST_F(TimerWheel, ThousandRandomTimersFireOnceInOrderAtTheirTick) {
    std::mt19937 random(7);
    std::vector<zs_op_msg> msgs(1000);
    std::map<uint32_t, uint32_t> due;  // id -> tick boundary it is due at
    std::map<uint32_t, uint32_t> added_at;
    std::map<uint32_t, uint32_t> fired;
    size_t added = 0;
    uint32_t last_pass = now;
    bool last_was_late = false;
    while (fired.size() < msgs.size()) {
        // A few timers join at each step, with time-outs up to 5 s (several turns).
        for (int k = 0; k < 3 && added < msgs.size(); ++k, ++added) {
            zs_op_msg& msg = msgs[added];
            msg.msg_id = static_cast<uint32_t>(added + 1);
            uint32_t timeout = random() % 5000;
            int32_t slot = -3;
            ASSERT_EQ(0, zs_timer_wheel_add(&wheel, timeout, &msg, &slot));
            ASSERT_GE(slot, 0);
            ASSERT_LT(slot, ZS_TIMER_SLOTS);
            due[msg.msg_id] = (now + timeout) / 10 * 10;
            added_at[msg.msg_id] = now;
        }
        // Passes come at irregular times, sometimes late by more than a turn.
        uint32_t step = random() % 8 == 0 ? 1 + random() % 2500 : 1 + random() % 25;
        uint32_t pass_time = now + step;
        // Released by the first pass at or after the boundary it is due at
        // (or the first pass after it was added), so passes keep due order.
        for (uint32_t id : advance(step)) {
            ASSERT_EQ(0u, fired.count(id)) << "fired twice: " << id;
            fired[id] = pass_time;
            EXPECT_GE(pass_time, due[id]) << "early: " << id;
            // After a pass late by a turn or more, what is due exactly at its
            // last boundary waits for the next pass.
            bool held_by_late_pass = last_was_late && due[id] == last_pass / 10 * 10;
            EXPECT_TRUE(last_pass < due[id] || added_at[id] == last_pass || held_by_late_pass) << "late: " << id;
        }
        last_pass = pass_time;
        last_was_late = step >= 1000;
        ASSERT_LT(now, 1000003u + 5000000u) << "timers never fired";
    }
}

TEST_F(TimerWheel, SpecificDueTimes) {
    zs_op_msg a = {}, b = {}, c = {};
    a.msg_id = 1;
    b.msg_id = 2;
    c.msg_id = 3;
    // 50 ms added 3 ms into a tick: due at the fifth boundary, 47 ms later.
    ASSERT_EQ(0, zs_timer_wheel_add(&wheel, 50, &a, nullptr));
    ASSERT_EQ(0, zs_timer_wheel_add(&wheel, 50, &b, nullptr));
    ASSERT_EQ(0, zs_timer_wheel_add(&wheel, 1500, &c, nullptr));
    EXPECT_TRUE(advance(46).empty());
    EXPECT_EQ((std::vector<uint32_t>{1, 2}), advance(1));  // same tick: one bucket, order of adding
    // 1,500 ms: the slot comes round after 50 ticks, the message only after 150.
    EXPECT_TRUE(advance(500).empty());
    EXPECT_TRUE(advance(500).empty());
    EXPECT_TRUE(advance(449).empty());
    EXPECT_EQ((std::vector<uint32_t>{3}), advance(1));  // 1,500 ms after it was added
}

TEST_F(TimerWheel, RemoveBeforeAndAfterTheTake) {
    zs_op_msg a = {}, b = {}, forever = {};
    a.msg_id = 10;
    b.msg_id = 11;
    forever.msg_id = 12;
    int32_t slot_a = 0, slot_b = 0, slot_forever = 0;
    ASSERT_EQ(0, zs_timer_wheel_add(&wheel, 100, &a, &slot_a));
    ASSERT_EQ(0, zs_timer_wheel_add(&wheel, 100, &b, &slot_b));
    ASSERT_EQ(0, zs_timer_wheel_add(&wheel, ZS_TIMER_NO_TIMEOUT, &forever, &slot_forever));
    EXPECT_EQ(ZS_TIMER_SLOT_NONE, slot_forever);

    zs_op_msg* found = nullptr;
    ASSERT_EQ(0, zs_timer_wheel_remove(&wheel, &a, zs_msg_id_compare, slot_a, &found));
    EXPECT_EQ(&a, found);
    EXPECT_EQ((std::vector<uint32_t>{11}), advance(200));  // a never fires
    // After the take, b is no longer on the wheel.
    ASSERT_EQ(0, zs_timer_wheel_remove(&wheel, &b, zs_msg_id_compare, ZS_TIMER_SLOT_ANY, &found));
    EXPECT_EQ(nullptr, found);

    EXPECT_TRUE(advance(100000).empty());  // the list without time-out never expires
    ASSERT_EQ(0, zs_timer_wheel_remove(&wheel, &forever, zs_msg_id_compare, ZS_TIMER_SLOT_ANY, &found));
    EXPECT_EQ(&forever, found);
    EXPECT_EQ(ZS_ERR_TIMER_BAD_SLOT, zs_timer_wheel_remove(&wheel, &a, zs_msg_id_compare, 100, &found));
    EXPECT_EQ(ZS_ERR_TIMER_BAD_SLOT, zs_timer_wheel_remove(&wheel, &a, zs_msg_id_compare, -3, &found));
}

TEST_F(TimerWheel, RemovingAnEarlierBucketKeepsLaterTurnsRight) {
    zs_op_msg near = {}, far = {};
    near.msg_id = 1;
    far.msg_id = 2;
    int32_t slot = 0;
    ASSERT_EQ(0, zs_timer_wheel_add(&wheel, 1000, &near, &slot));  // same slot, one turn later
    ASSERT_EQ(0, zs_timer_wheel_add(&wheel, 3000, &far, nullptr));
    zs_op_msg* found = nullptr;
    ASSERT_EQ(0, zs_timer_wheel_remove(&wheel, &near, zs_msg_id_compare, slot, &found));
    ASSERT_EQ(&near, found);
    EXPECT_TRUE(advance(2996).empty());
    EXPECT_EQ((std::vector<uint32_t>{2}), advance(1));
}

TEST(TimerWheelClock, BackwardsClockAddsNoTicks) {
    zs_timer_wheel wheel;
    ASSERT_EQ(0, zs_timer_wheel_init(&wheel));
    wheel.last_update = 5000;
    zs_timer_wheel_update_to(&wheel, 4000);
    EXPECT_EQ(0u, wheel.pending_ticks);
    EXPECT_EQ(4000u, zs_timer_wheel_last_tick(&wheel));
    zs_timer_wheel_update_to(&wheel, 4025);
    EXPECT_EQ(2u, wheel.pending_ticks);
    zs_timer_wheel_uninit(&wheel);
}

}  // namespace
