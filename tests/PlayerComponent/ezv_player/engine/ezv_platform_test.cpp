// The engine's platform layer: the bounded queue, the ring between two
// threads, the pause point and the handheld's environment.
#include "engine/ezv_platform.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include "host/player_env.h"

namespace {

// Test items are plain numbers dressed as pointers and are never dereferenced here. Numbering
// starts at 1 because 0 would become nullptr, which a pop returns for an empty queue.
void* as_item(intptr_t n) { return reinterpret_cast<void*>(n); }

// Each case fills a fresh queue to its limit and drains it again. A requested size of 0 gives room
// for 50 items, while 1 really means one.
TEST(EzvQueue, HoldsExactlyItsSizeAndKeepsOrder) {
    struct Case {
        int size;
        int holds;
    };
    for (Case c : {Case{100, 100}, Case{0, 50}, Case{1, 1}}) {
        ezv_queue* q = ezv_queue_create(c.size);
        ASSERT_NE(q, nullptr);
        for (int i = 1; i <= c.holds; ++i) ASSERT_EQ(ezv_queue_push(q, as_item(i)), 0) << c.size;
        // A refused push must leave no trace: the count stays at the limit, the peek still shows
        // item 1, and the pops below return 1 up to the limit without meeting 999.
        EXPECT_EQ(ezv_queue_push(q, as_item(999)), -1) << c.size;
        EXPECT_EQ(ezv_queue_count(q), c.holds);
        EXPECT_EQ(ezv_queue_is_full(q), 1);
        EXPECT_EQ(ezv_queue_peek(q), as_item(1));
        for (int i = 1; i <= c.holds; ++i) ASSERT_EQ(ezv_queue_pop(q), as_item(i));
        EXPECT_EQ(ezv_queue_pop(q), nullptr);
        EXPECT_EQ(ezv_queue_is_empty(q), 1);
        ezv_queue_destroy(q);
    }
}

// A null queue refuses a push as a full one does, yet reports itself empty and not full. A caller
// that retries until its push succeeds would therefore spin forever on it.
TEST(EzvQueue, MissingQueueAnswersEmpty) {
    EXPECT_EQ(ezv_queue_push(nullptr, as_item(1)), -1);
    EXPECT_EQ(ezv_queue_pop(nullptr), nullptr);
    EXPECT_EQ(ezv_queue_count(nullptr), 0);
    EXPECT_EQ(ezv_queue_is_full(nullptr), 0);
    EXPECT_EQ(ezv_queue_is_empty(nullptr), 1);
    ezv_queue_destroy(nullptr);
}

// Twenty items go through a queue that holds three, so its storage has to be reused several times.
// Round 4, for instance, pushes 9 and 10 and must get them back in that order.
TEST(EzvQueue, WrapsAroundMoreThanOnce) {
    ezv_queue* q = ezv_queue_create(3);
    for (int round = 0; round < 10; ++round) {
        ASSERT_EQ(ezv_queue_push(q, as_item(2 * round + 1)), 0);
        ASSERT_EQ(ezv_queue_push(q, as_item(2 * round + 2)), 0);
        EXPECT_EQ(ezv_queue_count(q), 2);
        EXPECT_EQ(ezv_queue_pop(q), as_item(2 * round + 1));
        EXPECT_EQ(ezv_queue_pop(q), as_item(2 * round + 2));
    }
    ezv_queue_destroy(q);
}

// One producer and one consumer: every item arrives once and in order.
TEST(EzvQueue, OneProducerOneConsumerLoseNothing) {
    constexpr intptr_t kItems = 200000;
    // With room for only 7 of the 200000 items, the two threads keep running into the full and the
    // empty queue, where an ordering mistake between them would show.
    ezv_queue* q = ezv_queue_create(7);
    std::thread producer([q] {
        for (intptr_t i = 1; i <= kItems; ++i)
            while (ezv_queue_push(q, as_item(i)) != 0) std::this_thread::yield();
    });
    intptr_t expected = 1;
    while (expected <= kItems) {
        void* item = ezv_queue_pop(q);
        if (item == nullptr) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(item, as_item(expected));
        ++expected;
    }
    producer.join();
    EXPECT_EQ(ezv_queue_count(q), 0);
    ezv_queue_destroy(q);
}

// A consumer that sleeps on the queue whenever it is empty is woken by every
// push: no wait runs out its 30 s (a lost wake-up would), and every item arrives.
TEST(EzvQueue, ASleepingConsumerIsWokenByEveryPush) {
    constexpr intptr_t kItems = 20000;
    // In microseconds, so 30 s. The check below allows 20 s, which leaves a wide gap between a
    // slow wake-up and a wait that ran out.
    constexpr int64_t kLongWaitUs = 30000000;
    ezv_queue* q = ezv_queue_create(7);
    std::thread producer([q] {
        for (intptr_t i = 1; i <= kItems; ++i) {
            while (ezv_queue_push(q, as_item(i)) != 0) std::this_thread::yield();
            if (i % 64 == 0) usleep(50);  // let the consumer fall asleep now and then
        }
    });
    intptr_t expected = 1;
    while (expected <= kItems) {
        void* item = ezv_queue_pop(q);
        if (item == nullptr) {
            auto start = std::chrono::steady_clock::now();
            // A push can land between the empty pop and this call, and the wait has to notice it
            // as well. Its return hands over no item, so the loop goes back to the pop.
            ezv_queue_wait(q, kLongWaitUs);
            ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << "item " << expected;
            continue;
        }
        ASSERT_EQ(item, as_item(expected));
        ++expected;
    }
    producer.join();
    ezv_queue_destroy(q);
}

// A wake-up outside the queue ends the current wait, or the next one when
// nobody waits yet; a wait without one runs its time.
TEST(EzvQueue, AWakeEndsTheConsumersWait) {
    ezv_queue* q = ezv_queue_create(3);
    ezv_queue_wake(q);
    auto start = std::chrono::steady_clock::now();
    ezv_queue_wait(q, 30000000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

    std::atomic<bool> waiting{false};
    std::thread waker([&] {
        while (!waiting) std::this_thread::yield();
        // Gives the main thread a millisecond to get into its wait. If it is slower than that, the
        // wake is kept for the wait about to start, so the result doesn't depend on the timing.
        usleep(1000);
        ezv_queue_wake(q);
    });
    start = std::chrono::steady_clock::now();
    waiting = true;
    ezv_queue_wait(q, 30000000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    waker.join();

    start = std::chrono::steady_clock::now();
    // Both earlier wakes must have been used up by the waits they ended. One left over would cut
    // this 20000 us wait short of the 20 ms checked below.
    ezv_queue_wait(q, 20000);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    ezv_queue_destroy(q);
}

TEST(EzvPtrRing, FullRingDropsPushesAndClearFreesItems) {
    ezv_ptr_ring* ring = ezv_ptr_ring_create();
    // Setting the size reserves no storage; that takes the separate alloc call, and pushes made
    // before it are lost without an error.
    ezv_ptr_ring_set_size(ring, 2);
    ezv_ptr_ring_push(ring, as_item(1));  // no item array yet: dropped
    EXPECT_EQ(ezv_ptr_ring_count(ring), 0);
    ASSERT_EQ(ezv_ptr_ring_alloc(ring), 0);
    ezv_ptr_ring_push(ring, as_item(1));
    ezv_ptr_ring_push(ring, as_item(2));
    // The ring holds two, so this third item is dropped. The push reports nothing, and only the
    // count shows it.
    ezv_ptr_ring_push(ring, as_item(3));
    EXPECT_EQ(ezv_ptr_ring_count(ring), 2);
    EXPECT_EQ(ezv_ptr_ring_is_full(ring), 1);
    ezv_ptr_ring_clear(ring);
    EXPECT_EQ(ezv_ptr_ring_is_empty(ring), 1);
    EXPECT_EQ(ezv_ptr_ring_has_items(ring), 0);
    ezv_ptr_ring_destroy(ring);
}

// Shared by a test and its looping thread, hence the atomics. It lives on the test's stack, so the
// thread has to be joined before the test returns.
struct Looper {
    std::atomic<bool> stop{false};
    std::atomic<long> passes{0};
};

// The count rises only after the pause point lets the thread through, so it stands still while the
// thread is parked. A parked thread doesn't look at stop either: resume it before joining. The
// argument is returned so that a join can check the result.
void* loop_main(void* raw) {
    Looper* looper = static_cast<Looper*>(raw);
    while (!looper->stop) {
        ezv_thread_pause_point(ezv_thread_self());
        looper->passes++;
    }
    return raw;
}

// Counts from the present value: at 250 passes, asking for 100 more waits for 350. There is no
// time limit, so a thread that stays parked shows up as a hang.
void wait_passes(Looper& looper, long more) {
    long target = looper.passes + more;
    while (looper.passes < target) std::this_thread::yield();
}

TEST(EzvThread, PausedThreadParksUntilResumed) {
    Looper looper;
    ezv_thread* t = ezv_thread_create(loop_main, &looper);
    ASSERT_NE(t, nullptr);
    ezv_thread_pause(t);
    ezv_thread_pause(t);  // a second request changes nothing
    while (!ezv_thread_is_parked(t)) std::this_thread::yield();
    long parked_at = looper.passes;
    EXPECT_TRUE(ezv_thread_is_parked(t));
    EXPECT_EQ(looper.passes, parked_at);
    // One resume has to undo both pauses above, because requests don't add up.
    ezv_thread_resume(t);
    wait_passes(looper, 100);
    looper.stop = true;
    void* result = nullptr;
    ezv_thread_join(t, &result);
    EXPECT_EQ(result, &looper);
}

TEST(EzvThread, ResumeBeforeThePausePointLeavesItRunning) {
    Looper looper;
    looper.stop = true;  // the thread ends after its first pass
    // Resuming a null thread must be harmless.
    ezv_thread_resume(nullptr);
    ezv_thread* t = ezv_thread_create(loop_main, &looper);
    ezv_thread_pause(t);
    ezv_thread_resume(t);
    ezv_thread_join(t, nullptr);  // would hang if the request had survived the resume
}

// Pause and resume from another thread, many times: the last resume always wins.
TEST(EzvThread, HammeredPauseResumeNeverParksForGood) {
    Looper looper;
    ezv_thread* t = ezv_thread_create(loop_main, &looper);
    std::thread hammer([t] {
        for (int i = 0; i < 20000; ++i) {
            ezv_thread_pause(t);
            // On every seventh round the yield gives the looping thread a chance to reach the
            // pause point while the request stands; in the other rounds the resume follows at
            // once.
            if (i % 7 == 0) std::this_thread::yield();
            ezv_thread_resume(t);
        }
    });
    // Joining first makes sure the final resume has been issued before passes are counted.
    hammer.join();
    wait_passes(looper, 1000);
    looper.stop = true;
    ezv_thread_join(t, nullptr);
}

TEST(EzvThread, StackIsAtLeast64KiB) {
    // Static because the entry function must capture nothing to convert to a plain function
    // pointer, so it cannot reach a local of the test.
    static char big_frame_result = 0;
    auto entry = [](void*) -> void* {
        // The array takes 61440 of the 65536 bytes, leaving 4 KiB for the thread's other frames.
        // Reading its last byte through volatile keeps the array from being optimised away.
        volatile char frame[60 * 1024];
        memset(const_cast<char*>(frame), 1, sizeof(frame));
        big_frame_result = frame[sizeof(frame) - 1];
        return nullptr;
    };
    ezv_thread* t = ezv_thread_create(entry, nullptr);
    ASSERT_NE(t, nullptr);
    ezv_thread_join(t, nullptr);
    EXPECT_EQ(big_frame_result, 1);
}

// The environment is read once, on first use; its defaults stand here.
TEST(EzvEnvironment, DefaultsOfTheHandheld) {
    EXPECT_STREQ(ezv_get_os_version(), "8.0");
    EXPECT_FLOAT_EQ(ezv_get_os_version_number(), 8.0f);
    EXPECT_EQ(ezv_get_screen_long_side(), 960);
    EXPECT_EQ(ezv_cpu_count(), static_cast<int>(sysconf(_SC_NPROCESSORS_CONF)));
    std::string config = ezv_get_config_dir();
    // The suffix is 19 characters long; what comes before it is left open.
    EXPECT_EQ(config.substr(config.size() - 19), "/Documents/.config/");
    std::string home = ezv_get_home_dir();
    EXPECT_EQ(home.back(), '/');
    EXPECT_EQ(ezv_get_home_dir(), ezv_get_home_dir());  // the same buffer every time
}

TEST(EzvEnvironment, SettingsTakeThePlaceOfTheDefaults) {
    // Starts from a copy of the current settings, so the fields not changed here keep their
    // values.
    host::PlayerEnv env = host::player_env();
    snprintf(env.os_version, sizeof(env.os_version), "5.1.1");
    env.cpu_count = 2;
    host::set_player_env(&env);
    EXPECT_STREQ(host::player_env().os_version, "5.1.1");
    EXPECT_EQ(ezv_cpu_count(), 2);
    // Null brings the defaults back. Without it the changed version and processor count would
    // carry over into tests that run later in the same process.
    host::set_player_env(nullptr);
    EXPECT_STREQ(host::player_env().os_version, "8.0");
}

TEST(EzvEnvironment, AudioSessionRecordsItsSteps) {
    // Compared with the count so far, since the session may already have been set up earlier in
    // the process.
    int before = host::audio_session_setup_count();
    ezv_setup_audio_session();
    EXPECT_EQ(host::audio_session_setup_count(), before + 1);
    // One slot more than the seven steps expected. Only the first, fourth, sixth and seventh steps
    // are checked by value.
    int steps[8];
    int n = host::audio_session_last_steps(steps, 8);
    ASSERT_EQ(n, 7);
    EXPECT_EQ(steps[0], host::kAudioSessionInit);
    EXPECT_EQ(steps[3], host::kAudioSessionSoloAmbient);
    EXPECT_EQ(steps[5], host::kAudioSessionMediaPlayback);
    EXPECT_EQ(steps[6], host::kAudioSessionDuckOthers);
}

}  // namespace
