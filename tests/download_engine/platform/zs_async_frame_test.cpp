// The kernel frame: one delivery per completion, time-out (-1) or cancel
// (-2); timers with repeat counts; posted calls; start and stop.
#include "platform/zs_async_frame.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "frame_harness.h"
#include "platform/zs_memory.h"
#include "platform/zs_result.h"
#include "platform/zs_thread.h"

namespace {

using AsyncFrame = FrameTest;

// The repeat count is the total number of firings, and each delivery carries what remains: 2, 1,
// 0. The sleep of 200 after an interval of 20 leaves time for a fourth firing to show up and break
// the count.
TEST_F(AsyncFrame, TimerWithRepeatThreeFiresThreeTimesThenNoMore) {
    Recorder rec;
    on_kernel([&] { ASSERT_EQ(0, zs_start_timer(Recorder::callback, 3, 20, 77, &rec, nullptr)); });
    ASSERT_TRUE(rec.wait_for(3));
    zs_sleep(200);
    auto got = rec.deliveries();
    ASSERT_EQ(3u, got.size());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(-1, got[i].result);
        EXPECT_EQ(2 - i, got[i].repeat);
        EXPECT_EQ(20u, got[i].elapsed);  // a firing reports its interval
        EXPECT_EQ(77u, got[i].device_id);
    }
}

// The timers are started in the order 300, 100, 200, and each device id is the place expected in
// the firing order. Reading back 1, 2, 3 therefore shows sorting by timeout and not by start.
TEST_F(AsyncFrame, TimersFireInOrderOfTheirTimeouts) {
    Recorder rec;
    on_kernel([&] {
        ASSERT_EQ(0, zs_start_timer(Recorder::callback, 1, 300, 3, &rec, nullptr));
        ASSERT_EQ(0, zs_start_timer(Recorder::callback, 1, 100, 1, &rec, nullptr));
        ASSERT_EQ(0, zs_start_timer(Recorder::callback, 1, 200, 2, &rec, nullptr));
    });
    ASSERT_TRUE(rec.wait_for(3));
    auto got = rec.deliveries();
    EXPECT_EQ(1u, got[0].device_id);
    EXPECT_EQ(2u, got[1].device_id);
    EXPECT_EQ(3u, got[2].device_id);
}

TEST_F(AsyncFrame, SelfCancelGivesOneFurtherMinusTwo) {
    Recorder rec;
    // Cancels the timer from inside its own delivery. The test for -1 keeps the handler from
    // cancelling again when the -2 arrives.
    rec.on_delivery = [](const Delivery& d) {
        if (d.result == -1) zs_cancel_timer(d.msg_id);
    };
    on_kernel([&] { ASSERT_EQ(0, zs_start_timer(Recorder::callback, -1, 10, 5, &rec, nullptr)); });
    ASSERT_TRUE(rec.wait_for(2));
    zs_sleep(200);
    auto got = rec.deliveries();
    // Exactly two deliveries after the wait means the cancel also stopped the repeats, not just
    // that it was reported.
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(-1, got[0].result);
    EXPECT_EQ(-2, got[1].result);
}

TEST_F(AsyncFrame, CancelOnLastFiringAddsNothing) {
    Recorder rec;
    // With a repeat count of 1 the running delivery is already the last one, so the cancel has
    // nothing left to end and no -2 follows, unlike in the test above.
    rec.on_delivery = [](const Delivery& d) { zs_cancel_timer(d.msg_id); };
    on_kernel([&] { ASSERT_EQ(0, zs_start_timer(Recorder::callback, 1, 10, 5, &rec, nullptr)); });
    ASSERT_TRUE(rec.wait_for(1));
    zs_sleep(200);
    EXPECT_EQ(1u, rec.deliveries().size());
}

TEST_F(AsyncFrame, CancelBeforeFiringDeliversMinusTwoOnce) {
    Recorder rec;
    on_kernel([&] {
        uint32_t id = 0;
        // The timeout of 5000 lies far beyond the waits of this test, so the one delivery expected
        // can only come from the cancel.
        ASSERT_EQ(0, zs_start_timer(Recorder::callback, -1, 5000, 9, &rec, &id));
        // id starts at 0, so a non-zero value shows that the start call wrote one.
        ASSERT_NE(0u, id);
        ASSERT_EQ(0, zs_cancel_timer(id));
        ASSERT_EQ(0, zs_cancel_timer(id));  // a second cancel changes nothing
    });
    ASSERT_TRUE(rec.wait_for(1));
    zs_sleep(100);
    auto got = rec.deliveries();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(-2, got[0].result);
}

TEST_F(AsyncFrame, TimeoutZeroIsDeliveredOnceOnTheNextPass) {
    Recorder rec;
    on_kernel([&] {
        zs_device_op op = {};
        op.device_id = 1;
        op.user_data = &rec;
        // Three posts with timeout 0 are all accepted but differ in repeat count: 1 and -1 give
        // one delivery each, with repeat 0, and 0 gives none. That makes two deliveries in total.
        ASSERT_EQ(0, zs_post_device_op(&op, Recorder::callback, 1, 0, nullptr));
        op.device_id = 2;
        ASSERT_EQ(0, zs_post_device_op(&op, Recorder::callback, -1, 0, nullptr));
        op.device_id = 3;
        ASSERT_EQ(0, zs_post_device_op(&op, Recorder::callback, 0, 0, nullptr));  // freed unseen
    });
    ASSERT_TRUE(rec.wait_for(2));
    // Waiting on after the second delivery would reveal a repeat of the -1 post or a delivery for
    // the 0 post.
    zs_sleep(100);
    auto got = rec.deliveries();
    ASSERT_EQ(2u, got.size());
    for (const Delivery& d : got) {
        EXPECT_EQ(-1, d.result);
        EXPECT_EQ(0, d.repeat);
        EXPECT_EQ(0u, d.elapsed);
    }
}

TEST_F(AsyncFrame, PostingChecks) {
    on_kernel([&] {
        zs_device_op op = {};
        op.device_type = ZS_DEVICE_FILE;
        op.operation_type = ZS_OP_RECV;
        EXPECT_EQ(ZS_ERR_OP_NOT_ALLOWED, zs_post_device_op(&op, Recorder::callback, 1, 100, nullptr));
        op.operation_type = 0x020C;  // beyond the table
        EXPECT_EQ(ZS_ERR_OP_NOT_ALLOWED, zs_post_device_op(&op, Recorder::callback, 1, 100, nullptr));
        // The operation type is still the refused one from above, so this also pins the order of
        // the checks: a missing callback is reported ahead of a bad operation.
        EXPECT_EQ(ZS_ERR_NO_CALLBACK, zs_post_device_op(&op, nullptr, 1, 100, nullptr));
        EXPECT_EQ(ZS_ERR_NOT_SUPPORTED, zs_cancel_device_ops(3, ZS_DEVICE_FILE));
        uint32_t count = 9;
        EXPECT_EQ(ZS_ERR_NOT_SUPPORTED, zs_get_socket_pending_op_count(3, ZS_DEVICE_FILE, &count));
    });
    EXPECT_EQ(ZS_ERR_NO_CALLBACK, zs_post_function(nullptr, nullptr));
}

TEST_F(AsyncFrame, PostedCallsFromManyThreadsAllRunOnTheKernelThread) {
    std::atomic<int> ran{0};
    std::atomic<int> off_thread{0};
    zs_thread_id kernel = {};
    // Taken before the threads start and copied into a, so the posted calls compare against a
    // value that no longer changes.
    on_kernel([&] { kernel = zs_get_self_thread_id(); });
    // Posted calls receive only a void pointer, so this bundles what they need. The object lives
    // on the test's stack and must outlast each posted call, which the empty on_kernel call at the
    // end ensures.
    struct arg {
        std::atomic<int>* ran;
        std::atomic<int>* off;
        zs_thread_id kernel;
    } a{&ran, &off_thread, kernel};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                // A failed ASSERT here leaves only this thread's lambda. The test goes on, and the
                // total then falls short of 8 * 200 = 1600.
                ASSERT_EQ(0, zs_post_function(
                                 [](void* p) {
                                     arg* me = static_cast<arg*>(p);
                                     if (!pthread_equal(zs_get_self_thread_id(), me->kernel)) ++*me->off;
                                     ++*me->ran;
                                 },
                                 &a));
            }
        });
    }
    // Joining first puts all posts in the queue ahead of the empty call below; otherwise that call
    // could run before some of them and the counters would be read too early.
    for (auto& t : threads) t.join();
    on_kernel([] {});  // calls run in order: everything before this has run
    EXPECT_EQ(1600, ran.load());
    EXPECT_EQ(0, off_thread.load());
}

// A plain TEST without the fixture, because this case starts and stops the frame itself.
TEST(AsyncFrameLife, StartTwiceAndRestart) {
    ASSERT_EQ(0, zs_async_frame_start(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(1, zs_async_frame_is_running());
    EXPECT_EQ(ZS_ERR_ALREADY_RUNNING, zs_async_frame_start(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(0, zs_async_frame_stop());
    EXPECT_EQ(0, zs_async_frame_is_running());
    // Once stopped, the frame refuses posted calls with an error code.
    EXPECT_EQ(ZS_ERR_NOT_SUPPORTED, zs_post_function([](void*) {}, nullptr));

    // Static, so that the lambdas can reach the counters without a capture; a capturing lambda
    // would not convert to a function pointer.
    static int inits = 0, uninits = 0;
    // The comma operator counts the call and then returns 0. Any other value from the start-up
    // handler would become the result of the start, as with 4242 below.
    ASSERT_EQ(0, zs_async_frame_start([](void*) { return ++inits, 0; }, nullptr, [](void*) { return ++uninits, 0; },
                                      nullptr));
    EXPECT_EQ(0, zs_async_frame_stop());
    EXPECT_EQ(1, inits);
    EXPECT_EQ(1, uninits);
    // A failing start-up handler is the start's result; the frame can start again.
    EXPECT_EQ(4242, zs_async_frame_start([](void*) { return 4242; }, nullptr, nullptr, nullptr));
    // A failed start leaves the frame not running, so no stop is needed before the next start.
    EXPECT_EQ(0, zs_async_frame_is_running());
    set_critical_error(0);
    ASSERT_EQ(0, zs_async_frame_start(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(0, zs_async_frame_stop());
}

}  // namespace
