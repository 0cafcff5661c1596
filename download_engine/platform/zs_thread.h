// Threads, locks, condition waits, sleeping and the engine's clocks, and the
// thread-state protocol every engine worker follows.
#pragma once

#include <pthread.h>

#include <cstdint>

typedef pthread_t zs_thread_id;
typedef pthread_mutex_t zs_mutex;
typedef pthread_cond_t zs_cond;

// Thread-state word of a worker thread.
enum zs_thread_state {
    ZS_THREAD_CREATED = 0,
    ZS_THREAD_RUNNING = 1,
    ZS_THREAD_STOP_REQUESTED = 2,
    ZS_THREAD_STOPPING = 3,
    ZS_THREAD_STOPPED = 4,
};

typedef void* (*zs_thread_entry)(void* argument);

// Stack size 0 means 65,536; never below max(requested, PTHREAD_STACK_MIN, 64 KiB).
int zs_create_thread(zs_thread_entry entry, uint32_t stack_size, void* argument, zs_thread_id* out_id);
// Names the thread for profilers and debuggers (the system keeps 15
// characters); a failure changes nothing else.
void zs_name_thread(zs_thread_id id, const char* name);
int zs_join_thread(zs_thread_id id);
zs_thread_id zs_get_self_thread_id();
int zs_detach_self();
int zs_ignore_sigpipe();

int zs_mutex_init(zs_mutex* mutex);
int zs_mutex_destroy(zs_mutex* mutex);
int zs_mutex_lock(zs_mutex* mutex);
int zs_mutex_unlock(zs_mutex* mutex);
int zs_cond_init(zs_cond* cond);
int zs_cond_destroy(zs_cond* cond);
int zs_cond_signal(zs_cond* cond);
int zs_cond_wait(zs_cond* cond, zs_mutex* mutex);

// The state word is shared without a lock: read and write it through these
// (atomic, so the hand-over is also visible to race checkers).
static inline int32_t zs_thread_state_get(volatile int32_t* state) {
    return __atomic_load_n(state, __ATOMIC_ACQUIRE);
}
static inline void zs_thread_state_set(volatile int32_t* state, int32_t value) {
    __atomic_store_n(state, value, __ATOMIC_RELEASE);
}

int zs_set_thread_stopped(volatile int32_t* state);
// Polls every 1 ms, for at most 10 s, until the word is 4; while it is 2
// and notice_fd is non-zero a notice byte is written to wake the thread.
int zs_wait_thread_stopped(volatile int32_t* state, int notice_fd);

int zs_sleep(uint32_t ms);
// Dates: seconds since 1970 of the wall clock, for every time that is
// stored, reported, sent or shown. The wall clock can be set back or ahead
// at any moment, so nothing measures an interval with it.
int zs_time(uint32_t* out_seconds);
// The date in milliseconds since 1970, truncated to 32 bits: the stamp of a
// record written to a file where the format keeps a 32-bit millisecond time.
int zs_date_ms(uint32_t* out_ms);
// Interval clocks: the engine's millisecond tick (truncated to 32 bits) and
// whole seconds, both of a clock that never steps, for time-outs, ages and
// rates. A change of the wall clock neither fires nor stalls anything
// measured with them; compare the tick with wrap-safe differences. Neither
// value means anything outside the running process.
int zs_time_ms(uint32_t* out_ms);
int zs_steady_time(uint32_t* out_seconds);
// The wall clock zs_time reads: the system's, or a stand-in that a test sets
// (null puts the system's back). The stand-in answers like zs_time.
typedef int (*zs_wall_clock_fn)(uint32_t* out_seconds);
void zs_set_wall_clock(zs_wall_clock_fn clock);
// Wrap-safe tick arithmetic: milliseconds from earlier to later, and whether
// a lies after b (less than half the 32-bit range ahead of it).
static inline uint32_t zs_time_diff_ms(uint32_t later, uint32_t earlier) { return later - earlier; }
static inline bool zs_time_after(uint32_t a, uint32_t b) { return (int32_t)(a - b) > 0; }
int zs_get_local_time(int32_t* out_fields);  // {sec, min, hour, mday, month 1-12, year, 0, 0}
int zs_get_local_time_fields(void* unused, int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                             int32_t* minute, int32_t* second, int32_t* millisecond);
int zs_set_platform_flag(int value);
