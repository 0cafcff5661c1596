// Threads, the thread-state protocol and the clocks (suite names
// ZsThreadThreads* run under the thread checker too).
#include "platform/zs_thread.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <tuple>

#include "platform/zs_pipe.h"

namespace {

void* report_stack_size(void* argument) {
    pthread_attr_t attr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &size);
        pthread_attr_destroy(&attr);
    }
    *static_cast<size_t*>(argument) = size;
    return nullptr;
}

TEST(ZsThreadThreads, StackSizeHasAFloorOf64KiB) {
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "the thread checker enlarges every thread stack";
#endif
    struct Case {
        uint32_t requested;
        size_t expected;
    };
    for (Case c : {Case{0, 65536}, Case{1024, 65536}, Case{32768, 65536}, Case{262144, 262144}}) {
        SCOPED_TRACE(c.requested);
        size_t size = 0;
        zs_thread_id id;
        ASSERT_EQ(zs_create_thread(report_stack_size, c.requested, &size, &id), 0);
        ASSERT_EQ(zs_join_thread(id), 0);
        EXPECT_EQ(size, c.expected);
    }
}

// A worker in the engine's shape: waits on its notice pipe and stops when
// the state word leaves "running".
struct Worker {
    volatile int32_t state = 0;
    int notice_write = -1;
    int notice_read = -1;
    int wakeups = 0;
};

void* worker_main(void* argument) {
    Worker* w = static_cast<Worker*>(argument);
    zs_ignore_sigpipe();
    zs_thread_state_set(&w->state, ZS_THREAD_RUNNING);
    while (zs_thread_state_get(&w->state) == ZS_THREAD_RUNNING) {
        struct pollfd p = {w->notice_read, POLLIN, 0};
        poll(&p, 1, -1);  // only a notice wakes it
        zs_notice_pipe_consume(w->notice_read);
        ++w->wakeups;
    }
    zs_thread_state_set(&w->state, ZS_THREAD_STOPPING);
    zs_set_thread_stopped(&w->state);
    return nullptr;
}

TEST(ZsThreadThreads, StartAndStopUnderTheStateProtocol) {
    for (int round = 0; round < 3; ++round) {
        Worker w;
        ASSERT_EQ(zs_create_pipe(&w.notice_write, &w.notice_read), 0);
        zs_thread_state_set(&w.state, ZS_THREAD_CREATED);
        zs_thread_id id;
        ASSERT_EQ(zs_create_thread(worker_main, 0, &w, &id), 0);
        while (zs_thread_state_get(&w.state) == ZS_THREAD_CREATED) zs_sleep(20);
        EXPECT_EQ(zs_thread_state_get(&w.state), ZS_THREAD_RUNNING);

        zs_thread_state_set(&w.state, ZS_THREAD_STOP_REQUESTED);
        EXPECT_EQ(zs_wait_thread_stopped(&w.state, w.notice_write), 0);
        EXPECT_EQ(zs_thread_state_get(&w.state), ZS_THREAD_STOPPED);
        ASSERT_EQ(zs_join_thread(id), 0);
        EXPECT_GE(w.wakeups, 1);
        zs_close_pipe(w.notice_write, w.notice_read);
    }
}

// A profile tells the engine's threads apart by name: the name shows for the
// running thread, cut to the 15 characters the system keeps.
TEST(ZsThreadThreads, NamedThreadShowsItsNameCutTo15Characters) {
    int release[2];
    ASSERT_EQ(pipe(release), 0);
    auto wait_for_release = [](void* argument) -> void* {
        char byte = 0;
        while (read(*static_cast<int*>(argument), &byte, 1) < 0 && errno == EINTR) {
        }
        return nullptr;
    };
    zs_thread_id id;
    ASSERT_EQ(zs_create_thread(wait_for_release, 0, &release[0], &id), 0);
    const struct {
        const char* given;
        const char* shown;
    } cases[] = {{"kernel", "kernel"}, {"file_worker_3", "file_worker_3"}, {"a_name_of_twenty_chars", "a_name_of_twent"}};
    for (const auto& c : cases) {
        zs_name_thread(id, c.given);
        char shown[32] = {};
        ASSERT_EQ(pthread_getname_np(id, shown, sizeof shown), 0);
        EXPECT_STREQ(shown, c.shown) << c.given;
    }
    ASSERT_EQ(write(release[1], "x", 1), 1);
    zs_join_thread(id);
    close(release[0]);
    close(release[1]);
}

TEST(ZsThreadThreads, WaitReturnsAtOnceForAStoppedThread) {
    volatile int32_t state = ZS_THREAD_STOPPED;
    EXPECT_EQ(zs_wait_thread_stopped(&state, 0), 0);
}

TEST(ZsThreadThreads, MutexAndConditionHandOver) {
    zs_mutex mutex;
    zs_cond cond;
    ASSERT_EQ(zs_mutex_init(&mutex), 0);
    ASSERT_EQ(zs_cond_init(&cond), 0);
    int ready = 0;
    auto entry = [](void* argument) -> void* {
        auto* args = static_cast<std::tuple<zs_mutex*, zs_cond*, int*>*>(argument);
        zs_mutex_lock(std::get<0>(*args));
        *std::get<2>(*args) = 1;
        zs_cond_signal(std::get<1>(*args));
        zs_mutex_unlock(std::get<0>(*args));
        return nullptr;
    };
    std::tuple<zs_mutex*, zs_cond*, int*> args{&mutex, &cond, &ready};
    zs_thread_id id;
    ASSERT_EQ(zs_create_thread(entry, 0, &args, &id), 0);
    zs_mutex_lock(&mutex);
    while (ready == 0) zs_cond_wait(&cond, &mutex);
    zs_mutex_unlock(&mutex);
    zs_join_thread(id);
    EXPECT_EQ(ready, 1);
    zs_cond_destroy(&cond);
    zs_mutex_destroy(&mutex);
}

TEST(ZsThread, IgnoredSigpipeTurnsIntoEpipe) {
    ASSERT_EQ(zs_ignore_sigpipe(), 0);
    struct sigaction current;
    sigaction(SIGPIPE, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_IGN);
    int write_fd;
    int read_fd;
    ASSERT_EQ(zs_create_pipe(&write_fd, &read_fd), 0);
    close(read_fd);
    EXPECT_EQ(zs_notice_pipe_signal(write_fd), EPIPE);
    close(write_fd);
}

// zs_time is the date: seconds since 1970, as time() has them (the seconds
// clock behind time() may run up to a tick behind, so the two agree within a
// second or two). The interval clocks follow the monotonic clock, which a
// wall-clock step moves not at all.
TEST(ZsThread, ClocksAgreeWithTheSystem) {
    const time_t before = time(nullptr);
    uint32_t date = 0;
    ASSERT_EQ(zs_time(&date), 0);
    const time_t after = time(nullptr);
    EXPECT_GE(static_cast<int64_t>(date) + 2, static_cast<int64_t>(before));
    EXPECT_LE(static_cast<int64_t>(date), static_cast<int64_t>(after) + 2);
    EXPECT_GT(date, 978307200u);  // later than 2001-01-01: no clock since boot

    struct timespec mono;
    clock_gettime(CLOCK_MONOTONIC, &mono);
    uint32_t expected = static_cast<uint32_t>(static_cast<uint64_t>(mono.tv_sec) * 1000 + mono.tv_nsec / 1000000);
    uint32_t ms = 0;
    ASSERT_EQ(zs_time_ms(&ms), 0);
    EXPECT_LT(zs_time_diff_ms(ms, expected), 60000u);  // same clock, truncated to 32 bits

    uint32_t seconds = 0;
    ASSERT_EQ(zs_steady_time(&seconds), 0);
    EXPECT_LE(static_cast<uint32_t>(mono.tv_sec), seconds);
    EXPECT_LT(seconds - static_cast<uint32_t>(mono.tv_sec), 60u);

    EXPECT_EQ(zs_get_local_time(nullptr), 0);
    int32_t fields[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    ASSERT_EQ(zs_get_local_time(fields), 0);
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    EXPECT_EQ(fields[5], local.tm_year + 1900);
    EXPECT_GE(fields[4], 1);
    EXPECT_LE(fields[4], 12);
    EXPECT_GE(fields[3], 1);
    EXPECT_LE(fields[0], 60);
    EXPECT_EQ(fields[6], 0);
    EXPECT_EQ(fields[7], 0);

    int32_t year, month, day, hour, minute, second, milli;
    ASSERT_EQ(zs_get_local_time_fields(nullptr, &year, &month, &day, &hour, &minute, &second, &milli), 0);
    EXPECT_EQ(year, local.tm_year + 1900);
    EXPECT_GE(month, 1);
    EXPECT_LE(month, 12);
    EXPECT_GE(milli, 0);
    EXPECT_LT(milli, 1000);
    EXPECT_EQ(zs_set_platform_flag(7), 7);
}

// A stand-in wall clock a day behind: zs_time follows it, the interval
// clocks do not; null puts the system's clock back.
TEST(ZsThread, AWallClockStandInMovesTheDateOnly) {
    static uint32_t stand_in = 0;
    uint32_t real = 0;
    ASSERT_EQ(zs_time(&real), 0);
    stand_in = real - 86400;
    uint32_t steady_before = 0;
    ASSERT_EQ(zs_steady_time(&steady_before), 0);
    zs_set_wall_clock([](uint32_t* out) {
        *out = stand_in;
        return 0;
    });
    uint32_t date = 0;
    EXPECT_EQ(zs_time(&date), 0);
    EXPECT_EQ(date, stand_in);
    uint32_t steady = 0;
    ASSERT_EQ(zs_steady_time(&steady), 0);
    EXPECT_LT(steady - steady_before, 60u);  // no step back
    zs_set_wall_clock(nullptr);
    ASSERT_EQ(zs_time(&date), 0);
    EXPECT_LT(date - real, 60u);
}

TEST(ZsThread, TickDifferencesSurviveTheWrap) {
    EXPECT_EQ(zs_time_diff_ms(5, 0xFFFFFFFBu), 10u);
    EXPECT_EQ(zs_time_diff_ms(1000, 400), 600u);
    EXPECT_TRUE(zs_time_after(5, 0xFFFFFFFBu));
    EXPECT_FALSE(zs_time_after(0xFFFFFFFBu, 5));
    EXPECT_FALSE(zs_time_after(7, 7));
}

}  // namespace
