// POSIX threads, locks, sleeping and clocks behind the zs_ wrappers.
#include "platform/zs_thread.h"

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {

constexpr uint32_t kDefaultStack = 65536;
constexpr size_t kMinStack = 65536;
constexpr int kStopPolls = 10000;  // 10 s at most
constexpr uint32_t kStopPollMs = 1;

}  // namespace

int zs_create_thread(zs_thread_entry entry, uint32_t stack_size, void* argument, zs_thread_id* out_id) {
    if (entry == nullptr) return EINVAL;
    size_t stack = stack_size == 0 ? kDefaultStack : stack_size;
    stack = std::max({stack, static_cast<size_t>(PTHREAD_STACK_MIN), kMinStack});
    long page = sysconf(_SC_PAGESIZE);
    if (page > 0) stack = (stack + page - 1) / page * page;

    pthread_attr_t attr;
    int result = pthread_attr_init(&attr);
    if (result != 0) return result;
    result = pthread_attr_setstacksize(&attr, stack);
    if (result == 0) result = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE);
    zs_thread_id id;
    if (result == 0) result = pthread_create(&id, &attr, entry, argument);
    pthread_attr_destroy(&attr);
    if (result == 0 && out_id != nullptr) *out_id = id;
    return result;
}

void zs_name_thread(zs_thread_id id, const char* name) {
    char shown[16];
    std::snprintf(shown, sizeof shown, "%s", name);
    pthread_setname_np(id, shown);
}

int zs_join_thread(zs_thread_id id) { return pthread_join(id, nullptr); }

zs_thread_id zs_get_self_thread_id() { return pthread_self(); }

int zs_detach_self() { return pthread_detach(pthread_self()); }

int zs_ignore_sigpipe() {
    struct sigaction action = {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGPIPE, &action, nullptr) == 0 ? 0 : errno;
}

int zs_mutex_init(zs_mutex* mutex) { return pthread_mutex_init(mutex, nullptr); }
int zs_mutex_destroy(zs_mutex* mutex) { return pthread_mutex_destroy(mutex); }
int zs_mutex_lock(zs_mutex* mutex) { return pthread_mutex_lock(mutex); }
int zs_mutex_unlock(zs_mutex* mutex) { return pthread_mutex_unlock(mutex); }
int zs_cond_init(zs_cond* cond) { return pthread_cond_init(cond, nullptr); }
int zs_cond_destroy(zs_cond* cond) { return pthread_cond_destroy(cond); }
int zs_cond_signal(zs_cond* cond) { return pthread_cond_signal(cond); }
int zs_cond_wait(zs_cond* cond, zs_mutex* mutex) { return pthread_cond_wait(cond, mutex); }

int zs_set_thread_stopped(volatile int32_t* state) {
    zs_thread_state_set(state, ZS_THREAD_STOPPED);
    return 0;
}

int zs_wait_thread_stopped(volatile int32_t* state, int notice_fd) {
    static const char notice = '0';
    for (int poll = 0; poll < kStopPolls; ++poll) {
        int32_t now = zs_thread_state_get(state);
        if (now == ZS_THREAD_STOPPED) break;
        if (now == ZS_THREAD_STOP_REQUESTED && notice_fd != 0) {
            // Wakes the thread from its poller; a full pipe already wakes it.
            ssize_t written = write(notice_fd, &notice, 1);
            (void)written;
        }
        zs_sleep(kStopPollMs);
    }
    return 0;
}

int zs_sleep(uint32_t ms) {
    struct timespec rest = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
    return 0;
}

namespace {

int system_wall_clock(uint32_t* out_seconds) {
    struct timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return errno;
    if (out_seconds != nullptr) *out_seconds = static_cast<uint32_t>(now.tv_sec);
    return 0;
}

std::atomic<zs_wall_clock_fn> g_wall_clock{system_wall_clock};

int milliseconds_of(clockid_t clock, uint32_t* out_ms) {
    struct timespec now;
    if (clock_gettime(clock, &now) != 0) return errno;
    if (out_ms != nullptr) {
        *out_ms = static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                        static_cast<uint64_t>(now.tv_nsec) / 1000000u);
    }
    return 0;
}

}  // namespace

int zs_time(uint32_t* out_seconds) { return g_wall_clock.load(std::memory_order_acquire)(out_seconds); }

void zs_set_wall_clock(zs_wall_clock_fn clock) {
    g_wall_clock.store(clock != nullptr ? clock : system_wall_clock, std::memory_order_release);
}

int zs_date_ms(uint32_t* out_ms) { return milliseconds_of(CLOCK_REALTIME, out_ms); }

int zs_time_ms(uint32_t* out_ms) { return milliseconds_of(CLOCK_MONOTONIC, out_ms); }

int zs_steady_time(uint32_t* out_seconds) {
    struct timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return errno;
    if (out_seconds != nullptr) *out_seconds = static_cast<uint32_t>(now.tv_sec);
    return 0;
}

int zs_get_local_time(int32_t* out_fields) {
    if (out_fields == nullptr) return 0;
    time_t now = time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local) == nullptr) return errno;
    out_fields[0] = local.tm_sec;
    out_fields[1] = local.tm_min;
    out_fields[2] = local.tm_hour;
    out_fields[3] = local.tm_mday;
    out_fields[4] = local.tm_mon + 1;
    out_fields[5] = local.tm_year + 1900;
    out_fields[6] = 0;
    out_fields[7] = 0;
    return 0;
}

int zs_get_local_time_fields(void* unused, int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                             int32_t* minute, int32_t* second, int32_t* millisecond) {
    (void)unused;
    struct timeval now;
    if (gettimeofday(&now, nullptr) != 0) return errno;
    time_t seconds = now.tv_sec;
    struct tm local;
    if (localtime_r(&seconds, &local) == nullptr) return errno;
    if (year != nullptr) *year = local.tm_year + 1900;
    if (month != nullptr) *month = local.tm_mon + 1;
    if (day != nullptr) *day = local.tm_mday;
    if (hour != nullptr) *hour = local.tm_hour;
    if (minute != nullptr) *minute = local.tm_min;
    if (second != nullptr) *second = local.tm_sec;
    if (millisecond != nullptr) *millisecond = static_cast<int32_t>(now.tv_usec / 1000);
    return 0;
}

int zs_set_platform_flag(int value) { return value; }
