// Wake-up records: pending posts, copies, and call-and-wait round trips
// between threads (suite names ZsSemThreads* run under the thread checker too).
#include "platform/zs_sem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/zs_result.h"
#include "platform/zs_thread.h"

namespace {

class ZsSemThreads : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(zs_sem_module_init(), 0);
        ASSERT_EQ(zs_sem_create(&sem_), 0);
    }
    void TearDown() override {
        zs_sem_destroy(&sem_);
        zs_sem_module_uninit();
    }

    // Starts a waiter, checks that it is still blocked after a pause, then
    // posts once and joins it. Returns false when it did not block.
    bool waiter_blocks_until_posted() {
        std::atomic<bool> returned{false};
        std::thread waiter([&] {
            zs_sem_wait(&sem_);
            returned = true;
        });
        zs_sleep(100);
        bool blocked = !returned;
        zs_sem_post(&sem_);
        waiter.join();
        return blocked && returned;
    }

    zs_sem sem_{};
};

TEST_F(ZsSemThreads, PostBeforeTheWaitIsKept) {
    ASSERT_EQ(zs_sem_post(&sem_), 0);
    EXPECT_EQ(zs_sem_wait(&sem_), 0);  // returns at once
}

TEST_F(ZsSemThreads, TwoPostsReleaseOneWait) {
    zs_sem_post(&sem_);
    zs_sem_post(&sem_);
    zs_sem_wait(&sem_);
    EXPECT_TRUE(waiter_blocks_until_posted());
}

TEST_F(ZsSemThreads, WaitBlocksWithoutAPost) { EXPECT_TRUE(waiter_blocks_until_posted()); }

// A message carries a copy of the record; the post on the copy wakes the
// waiter on the original.
TEST_F(ZsSemThreads, CallAndWaitThroughACopy) {
    constexpr int kCalls = 2000;
    std::atomic<int> request{0};
    int result_slot = 0;
    zs_sem copy = sem_;
    std::thread worker([&] {
        for (int call = 1; call <= kCalls; ++call) {
            while (request.load() != call) std::this_thread::yield();
            result_slot = call * 2;
            zs_sem_post(&copy);
        }
    });
    for (int call = 1; call <= kCalls; ++call) {
        request = call;
        zs_sem_wait(&sem_);
        ASSERT_EQ(result_slot, call * 2);
    }
    worker.join();
}

// A caller woken early by a bare post of the worker, then answered, makes a
// new record for each call and destroys it once it has read the answer: the
// answer's post must be over by then, or a later call's record, made in the
// same memory, is the one the post locks and unlocks.
TEST(ZsSemThreadsAnswer, ACallerWokenEarlyMayDestroyItsRecordOnceItReadTheAnswer) {
    constexpr int kCalls = 5000;
    std::atomic<int> request{0};
    zs_sem current{};
    std::atomic<int32_t> answer{0};
    std::thread worker([&] {
        for (int call = 1; call <= kCalls; ++call) {
            while (request.load() != call) std::this_thread::yield();
            zs_sem copy = current;
            zs_sem_post(&copy);  // a wake-up before the answer
            zs_sem_post_value(&copy, &answer, call);
        }
    });
    for (int call = 1; call <= kCalls; ++call) {
        ASSERT_EQ(zs_sem_create(&current), 0);
        answer = 0;
        request = call;
        int32_t got = 0;
        while (got == 0) ASSERT_EQ(zs_sem_wait_value(&current, &answer, &got), 0);
        ASSERT_EQ(got, call);
        zs_sem_destroy(&current);
    }
    worker.join();
}

TEST(ZsSem, RecordsGetDistinctIds) {
    zs_sem a{};
    zs_sem b{};
    EXPECT_EQ(zs_sem_create(nullptr), ZS_ERR_BAD_ARGUMENT);
    ASSERT_EQ(zs_sem_create(&a), 0);
    ASSERT_EQ(zs_sem_create(&b), 0);
    EXPECT_EQ(b.id, a.id + 1);
    zs_sem_destroy(&a);
    zs_sem_destroy(&b);
    EXPECT_EQ(b.handle, nullptr);
    EXPECT_EQ(zs_sem_destroy(&b), 0);  // a second destroy is harmless
}

}  // namespace
