/*
 * Checks that the thread holding a CRecursiveMutex can lock it again, and that another thread gets
 * in only after as many unlocks as locks.
 */
#include "QN/RecursiveMutex.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(RecursiveMutex, TakenTwiceAndReleasedTwiceItIsFreeForOthers) {
    CRecursiveMutex mutex;
    int shared = 0;
    ASSERT_EQ(mutex.Lock(), 0);
    ASSERT_EQ(mutex.Lock(), 0);  // the holder takes it again without waiting
    shared = 1;
    EXPECT_EQ(mutex.Unlock(), 0);
    EXPECT_EQ(mutex.Unlock(), 0);

    int seen = 0;
    std::thread other([&] {
        mutex.Lock();
        seen = shared;
        shared = 2;
        mutex.Unlock();
    });
    // Returns only if both unlocks took effect; a lock still held would leave the other thread
    // waiting.
    other.join();
    EXPECT_EQ(seen, 1);
    ASSERT_EQ(mutex.Lock(), 0);
    EXPECT_EQ(shared, 2);
    mutex.Unlock();
}

TEST(RecursiveMutex, AnotherThreadWaitsUntilTheLastUnlock) {
    CRecursiveMutex mutex;
    std::vector<int> order;  // under the mutex
    // Both locks are taken before the thread exists, so its 2 cannot come first.
    mutex.Lock();
    mutex.Lock();
    std::thread other([&] {
        mutex.Lock();
        order.push_back(2);
        mutex.Unlock();
    });
    order.push_back(1);
    mutex.Unlock();
    order.push_back(1);  // still held once: the other thread cannot be in
    mutex.Unlock();
    other.join();
    EXPECT_EQ(order, (std::vector<int>{1, 1, 2}));
}

}  // namespace
