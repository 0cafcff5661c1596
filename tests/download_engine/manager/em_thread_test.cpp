// The manager thread: waiting and posted calls, the 10 ms timers, start-up
// failure, and the two ways a waiting call can fail to be answered.
#include "manager/em_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "manager/dxe_interface.h"
#include "manager_test_support.h"
#include "platform/zs_memory.h"
#include "platform/zs_platform.h"
#include "platform/zs_thread.h"
#include "support/kernel_loop.h"
#include "support/test_servers.h"

namespace {

using manager_test::on_manager;
using test_support::wait_until;

// The head must stay the first member: callers pass a pointer to it and answer_value casts that
// same pointer back to the whole call.
struct call {
    em_wait_head head;
    int value;
};

// The waiting caller receives what is given to em_answer, not this function's return value: 21
// sent in comes back as 42, while the return stays 0.
int answer_value(void* data) {
    call* c = static_cast<call*>(data);
    em_answer(&c->head, c->value * 2);
    return 0;
}

class ManagerThread : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test_support::make_temp_dir("em_thread");
        ASSERT_EQ(zs_platform_init((dir_ + "/log.conf").c_str()), 0);
        // The critical error outlives a thread, so a value left by an earlier test is cleared
        // here.
        em_set_critical_error(0);
    }
    void TearDown() override {
        // Stopping comes first, while the platform is still up. It also runs when the test has
        // already stopped the thread or its start failed.
        em_stop_thread();
        zs_platform_uninit();
        test_support::remove_tree(dir_);
    }
    std::string dir_;
};

// Written on the manager thread and polled from the test's thread, hence the atomics. last_elapsed
// starts at a value no timer here reports, so an elapsed time of 0 can be told from never having
// fired.
struct timer_log {
    std::atomic<int> fired{0};
    std::atomic<int> cancelled{0};
    std::atomic<uint32_t> last_elapsed{0xFFFFFFFFu};
};

int record_timer(zs_device_op* op, int result, int, uint32_t elapsed, uint32_t) {
    timer_log* log = static_cast<timer_log*>(op->user_data);
    if (result == EM_RESULT_TIMER) {
        // Stored before the count goes up, so a test that has seen the count also sees the elapsed
        // time that belongs to it.
        log->last_elapsed = elapsed;
        ++log->fired;
    } else if (result == EM_RESULT_CANCEL) {
        ++log->cancelled;
    }
    return 0;
}

TEST_F(ManagerThread, WaitingAndPostedCallsRunOnTheManagerThread) {
    ASSERT_EQ(em_start_thread(nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(em_start_thread(nullptr, nullptr, nullptr, nullptr), ZS_ERR_ALREADY_RUNNING);
    call c = {{}, 21};
    EXPECT_EQ(em_post_and_wait(answer_value, &c.head), 42);
    // The same question asked on both sides: 1 from inside the manager thread, 0 from the test's
    // own.
    EXPECT_EQ(on_manager([] { return em_on_manager_thread(); }), 1);
    EXPECT_EQ(em_on_manager_thread(), 0);

    // Static because the handler is passed as a plain function pointer, and a lambda that captures
    // cannot become one.
    static std::atomic<int> posted{0};
    void* block = nullptr;
    ASSERT_EQ(zs_malloc(sizeof(int), &block), 0);
    // The handler frees the block, since em_post may return before it runs. The comma expression
    // in the argument stores 6 in the block and then yields its pointer, all before the post is
    // made.
    ASSERT_EQ(em_post(
                  [](void* data) {
                      posted = *static_cast<int*>(data) + em_on_manager_thread();
                      zs_free(data);
                      return 0;
                  },
                  (*static_cast<int*>(block) = 6, block)),
              0);
    // 7 is the 6 from the block plus the 1 that em_on_manager_thread answers there.
    ASSERT_TRUE(wait_until([] { return posted.load() == 7; }));
    EXPECT_EQ(em_post(nullptr, nullptr), ZS_ERR_NO_CALLBACK);
}

TEST_F(ManagerThread, ManyCallersAreServedOneAtATime) {
    ASSERT_EQ(em_start_thread(nullptr, nullptr, nullptr, nullptr), 0);
    std::vector<std::thread> callers;
    std::atomic<int> wrong{0};
    // 24 callers are more than the 16 call records, so some have to wait for a free one.
    for (int t = 0; t < 24; ++t) {
        callers.emplace_back([t, &wrong] {
            for (int i = 0; i < 200; ++i) {
                // Each call carries a number of its own: thread 3 sends 3005 in its sixth round
                // and must get 6010, so an answer handed to the wrong caller is counted.
                call c = {{}, t * 1000 + i};
                if (em_post_and_wait(answer_value, &c.head) != c.value * 2) ++wrong;
            }
        });
    }
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(ManagerThread, AWaitingCallFromTheManagerThreadIsRefused) {
    ASSERT_EQ(em_start_thread(nullptr, nullptr, nullptr, nullptr), 0);
    // A waiting call made here would wait for the very thread it blocks, so it is refused at once;
    // on_manager brings the error code back to the test.
    int inner = on_manager([] {
        call c = {{}, 1};
        return em_post_and_wait(answer_value, &c.head);
    });
    EXPECT_EQ(inner, DXE_ERR_ON_MANAGER_THREAD);
    // The refusal must leave the thread in service: 4 still comes back as 8.
    call c = {{}, 4};
    EXPECT_EQ(em_post_and_wait(answer_value, &c.head), 8);
}

TEST_F(ManagerThread, CallersQueuedBehindTheStopAreWokenWithAnError) {
    ASSERT_EQ(em_start_thread(nullptr, nullptr, nullptr, nullptr), 0);
    // A posted call holds the thread while a waiting call queues behind it
    // and the stop is requested.
    static std::atomic<int> release{0};
    static std::atomic<int> holding{0};
    void* block = nullptr;
    ASSERT_EQ(zs_malloc(1, &block), 0);
    ASSERT_EQ(em_post(
                  [](void* data) {
                      holding = 1;
                      while (!release) zs_sleep(1);
                      zs_free(data);
                      return 0;
                  },
                  block),
              0);
    // Only once the handler is known to be running can the next two calls arrive while the thread
    // is busy.
    ASSERT_TRUE(wait_until([] { return holding.load() == 1; }));
    std::atomic<int> answer{0};
    std::thread waiter([&] {
        call c = {{}, 5};
        answer = em_post_and_wait(answer_value, &c.head);
    });
    // On a thread of its own, because this one has yet to set release, and a stop that waits for
    // the held call would otherwise block for good.
    std::thread stopper([] { em_stop_thread(); });
    ASSERT_TRUE(wait_until([] { return em_thread_state() == ZS_THREAD_STOP_REQUESTED; }));
    // The waiting call is queued by now or refused outright; either way it ends.
    release = 1;
    stopper.join();
    waiter.join();
    // Either order of the two threads is valid: 10 is 5 doubled, when the call was still served,
    // and the error means that the stop came first.
    EXPECT_TRUE(answer == DXE_ERR_THREAD_ENDED || answer == 10) << answer;
    call late = {{}, 1};
    EXPECT_EQ(em_post_and_wait(answer_value, &late.head), DXE_ERR_THREAD_ENDED);
}

TEST_F(ManagerThread, ASeventeenthPosterWaitsForAFreeRecord) {
    ASSERT_EQ(em_start_thread(nullptr, nullptr, nullptr, nullptr), 0);
    static std::atomic<int> release{0};
    static std::atomic<int> ran{0};
    // Each run keeps its record until release is set, which is how the test uses up all the
    // records.
    auto hold = [](void* data) {
        while (!release) zs_sleep(1);
        ++ran;
        zs_free(data);
        return 0;
    };
    // These posts return although none of the handlers has finished: a post waits for a free
    // record, not for its handler to run.
    for (int i = 0; i < EM_CALL_RECORDS; ++i) {
        void* block = nullptr;
        ASSERT_EQ(zs_malloc(1, &block), 0);
        ASSERT_EQ(em_post(hold, block), 0);
    }
    std::atomic<int> posted{0};
    // This post blocks while the records are taken, so it cannot be made on the thread that has to
    // set release.
    std::thread seventeenth([&] {
        void* block = nullptr;
        zs_malloc(1, &block);
        em_post(hold, block);
        posted = 1;
    });
    // The first call holds the thread and its record, the other 15 wait in
    // the queue: the seventeenth cannot have got through yet.
    EXPECT_EQ(posted.load(), 0);
    release = 1;
    seventeenth.join();
    // All 17 handlers run, so the post that had to wait was delayed and not dropped.
    ASSERT_TRUE(wait_until([] { return ran.load() == EM_CALL_RECORDS + 1; }));
}

TEST_F(ManagerThread, TimersFireUntilCancelledAndAreToldOfTheCancel) {
    ASSERT_EQ(em_start_thread(nullptr, nullptr, nullptr, nullptr), 0);
    // The timers keep pointers to these two locals. The test ends only after the repeating one has
    // told of its cancel and the other has fired its single time.
    timer_log repeating;
    timer_log once;
    uint32_t id = 0;
    // Timers are started and cancelled on the manager thread. A count of -1 repeats until the
    // cancel and a count of 1 fires once; the id can be left out with a null pointer.
    ASSERT_EQ(on_manager([&] { return em_start_timer(record_timer, -1, 20, 7, &repeating, &id); }), 0);
    EXPECT_NE(id, 0u);
    ASSERT_EQ(on_manager([&] { return em_start_timer(record_timer, 1, 0, 0, &once, nullptr); }), 0);
    ASSERT_TRUE(wait_until([&] { return repeating.fired.load() >= 3 && once.fired.load() == 1; }));
    EXPECT_EQ(once.last_elapsed.load(), 0u);
    EXPECT_EQ(repeating.last_elapsed.load(), 20u);
    EXPECT_EQ(on_manager([&] { return em_cancel_timer(id); }), 0);
    // The cancel is told through the same callback, so the test waits for it before it takes the
    // final count.
    ASSERT_TRUE(wait_until([&] { return repeating.cancelled.load() == 1; }));
    int fired = repeating.fired.load();
    // An id that is not pending changes nothing.
    EXPECT_EQ(on_manager([&] { return em_cancel_timer(id); }), 0);
    EXPECT_EQ(on_manager([&] { return em_cancel_timer(0x12345); }), 0);
    // One more trip through the manager thread gives it a turn before the counts are compared.
    EXPECT_EQ(on_manager([] { return 0; }), 0);
    EXPECT_EQ(repeating.fired.load(), fired);
    EXPECT_EQ(repeating.cancelled.load(), 1);
    // A timer that has used up its count ends without being told of a cancel.
    EXPECT_EQ(once.cancelled.load(), 0);
}

TEST_F(ManagerThread, AFailingInitHandlerLeavesTheCriticalErrorAndAllowsANewStart) {
    // A nonzero result of the init handler comes back from em_start_thread unchanged and is kept
    // as the critical error, with the thread already stopped.
    int result = em_start_thread([](void*) { return 4242; }, nullptr, nullptr, nullptr);
    EXPECT_EQ(result, 4242);
    EXPECT_EQ(em_thread_state(), ZS_THREAD_STOPPED);
    EXPECT_EQ(em_get_critical_error(), 4242u);
    call c = {{}, 1};
    EXPECT_EQ(em_post_and_wait(answer_value, &c.head), DXE_ERR_THREAD_ENDED);
    em_set_critical_error(0);
    // A plain int is enough, because it is read only after em_stop_thread has returned.
    static int exited = 0;
    ASSERT_EQ(em_start_thread(nullptr, nullptr, [](void*) { return ++exited; }, nullptr), 0);
    // The same call record is used again after its refusal above, and now gets 2 for its 1.
    EXPECT_EQ(em_post_and_wait(answer_value, &c.head), 2);
    // The exit handler returns 1 here, yet the stop answers 0: its result is not passed on.
    EXPECT_EQ(em_stop_thread(), 0);
    EXPECT_EQ(exited, 1);
}

}  // namespace
