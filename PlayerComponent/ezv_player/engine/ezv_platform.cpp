// The engine's platform layer over the C library, POSIX threads and the host's
// player environment.
#include "engine/ezv_platform.h"

#include <pthread.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "host/player_env.h"

// Forwards memory, string and file calls to the C library and adds the locks, queues and threads
// the engine builds on. A queue joins a ring of pointers to a waiter: the producer stores an item
// in the ring, then wakes the consumer if it sleeps on the waiter. A thread record is made by
// create, parked and released through flags which the thread reads at its pause point, and freed
// by join. The host's paths, version and screen sides are copied once into a cache that the
// getters share.
void* ezv_malloc(size_t size) { return malloc(size); }
void* ezv_calloc(size_t count, size_t size) { return calloc(count, size); }
void ezv_free(void* block) { free(block); }
void* ezv_memset(void* block, int value, size_t length) { return memset(block, value & 0xFF, length); }
void* ezv_memcpy(void* destination, const void* source, size_t length) { return memcpy(destination, source, length); }
int ezv_memcmp(const void* a, const void* b, size_t length) { return memcmp(a, b, length); }
size_t ezv_strlen(const char* text) { return strlen(text); }
char* ezv_strcpy(char* destination, const char* source) { return strcpy(destination, source); }
char* ezv_strncpy(char* destination, const char* source, size_t n) { return strncpy(destination, source, n); }
char* ezv_strcat(char* destination, const char* source) { return strcat(destination, source); }
int ezv_strcmp(const char* a, const char* b) { return strcmp(a, b); }
const char* ezv_strstr(const char* text, const char* part) { return strstr(text, part); }
char* ezv_strdup(const char* text) { return strdup(text); }
unsigned long ezv_strtoul(const char* text, char** end, int base) { return strtoul(text, end, base); }
long ezv_strtol(const char* text, char** end, int base) { return strtol(text, end, base); }
const char* ezv_strchr(const char* text, int c) { return strchr(text, c); }
const char* ezv_strrchr(const char* text, int c) { return strrchr(text, c); }
// Like vsprintf it knows no buffer size, so the caller must provide room for the whole text and
// its terminator.
int ezv_sprintf(char* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vsprintf(buffer, format, args);
    va_end(args);
    return n;
}

FILE* ezv_fopen(const char* path, const char* mode) { return fopen(path, mode); }
int ezv_fclose(FILE* file) { return fclose(file); }
size_t ezv_fread(void* buffer, size_t size, size_t count, FILE* file) { return fread(buffer, size, count, file); }
int ezv_fseek(FILE* file, long offset, int whence) { return fseek(file, offset, whence); }
long ezv_ftell(FILE* file) { return ftell(file); }
size_t ezv_fwrite(const void* buffer, size_t size, size_t count, FILE* file) {
    return fwrite(buffer, size, count, file);
}
int ezv_feof(FILE* file) { return feof(file); }
int ezv_remove(const char* path) { return remove(path); }
// The result is dropped: an existing directory and a failed call look the same to the caller, who
// learns of a missing directory only when a later file call fails. One level is made per call.
void ezv_mkdir(const char* path, int mode) { (void)mkdir(path, static_cast<mode_t>(mode)); }
DIR* ezv_opendir(const char* path) { return opendir(path); }
int ezv_closedir(DIR* dir) { return closedir(dir); }

// Adds no line end of its own, so the format has to carry it.
void ezv_log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
}

// Zero and negative times return at once.
void ezv_usleep(int64_t microseconds) {
    if (microseconds <= 0) return;
    // Splits the time into whole seconds and nanoseconds, as nanosleep refuses a nanosecond part
    // of a full second or more: 2500000 us becomes 2 s and 500000000 ns.
    timespec delay = {static_cast<time_t>(microseconds / 1000000), static_cast<long>(microseconds % 1000000) * 1000};
    // A signal ends nanosleep early and leaves the remaining time in delay, so the loop sleeps
    // only the rest rather than starting over.
    while (nanosleep(&delay, &delay) != 0) {
    }
}

// Asks the host on each call; unlike the paths and screen sides below, this figure is not cached.
int ezv_cpu_count(void) { return host::player_env().cpu_count; }

struct ezv_mutex {
    pthread_mutex_t mutex;
};

ezv_mutex* ezv_mutex_create(void) {
    ezv_mutex* m = static_cast<ezv_mutex*>(ezv_malloc(sizeof(ezv_mutex)));
    // Default attributes make the mutex non-recursive: a thread that locks it again while holding
    // it does not get through.
    if (m != nullptr) pthread_mutex_init(&m->mutex, nullptr);
    return m;
}

// Null is accepted, which lets a half-built owner be torn down. The mutex must be unlocked and no
// thread may still be waiting for it.
void ezv_mutex_destroy(ezv_mutex* mutex) {
    if (mutex == nullptr) return;
    pthread_mutex_destroy(&mutex->mutex);
    ezv_free(mutex);
}

void ezv_mutex_lock(ezv_mutex* mutex) { pthread_mutex_lock(&mutex->mutex); }
void ezv_mutex_unlock(ezv_mutex* mutex) { pthread_mutex_unlock(&mutex->mutex); }

// The producer writes only tail, the consumer only head; an item's place is
// written before the tail moves on (release) and read after the consumer has
// seen it (acquire).
struct ezv_ptr_ring {
    // Null until ezv_ptr_ring_alloc; push, pop and peek treat a ring without it as one that takes
    // and gives nothing.
    void** items;
    std::atomic<int> head;
    std::atomic<int> tail;
    // Places in items, one more than can be filled. With every place usable, head == tail would
    // mean both empty and full.
    int capacity;
};

ezv_ptr_ring* ezv_ptr_ring_create(void) {
    ezv_ptr_ring* ring = static_cast<ezv_ptr_ring*>(ezv_calloc(1, sizeof(ezv_ptr_ring)));
    if (ring == nullptr) return nullptr;
    // Constructs the ring in the zeroed block, since the atomics need their lifetime begun before
    // use. 51 places hold 50 items.
    new (ring) ezv_ptr_ring{nullptr, {0}, {0}, 51};
    return ring;
}

// Must come before ezv_ptr_ring_alloc: the array is sized from capacity there and is not resized,
// while the indices wrap at capacity. 100 gives 101 places; zero or less gives 51.
void ezv_ptr_ring_set_size(ezv_ptr_ring* ring, int n) { ring->capacity = n > 0 ? n + 1 : 51; }

// Keeps an array that is already there, so a second call changes nothing and answers 0.
int ezv_ptr_ring_alloc(ezv_ptr_ring* ring) {
    if (ring->items == nullptr) ring->items = static_cast<void**>(ezv_calloc(ring->capacity, sizeof(void*)));
    return ring->items != nullptr ? 0 : -1;
}

// The other side may move during the call, so the answer is a snapshot. The producer can see the
// ring fuller than it is and the consumer emptier, which at worst delays a push or a pop.
int ezv_ptr_ring_count(ezv_ptr_ring* ring) {
    int head = ring->head.load(std::memory_order_acquire);
    int tail = ring->tail.load(std::memory_order_acquire);
    int n = tail - head;
    // A negative difference means that tail has wrapped and head has not: with capacity 51, head
    // 49 and tail 2, -47 + 51 gives 4 items, in places 49, 50, 0 and 1.
    return n < 0 ? n + ring->capacity : n;
}

int ezv_ptr_ring_is_full(ezv_ptr_ring* ring) { return ezv_ptr_ring_count(ring) >= ring->capacity - 1; }
int ezv_ptr_ring_is_empty(ezv_ptr_ring* ring) { return ezv_ptr_ring_count(ring) <= 0; }
int ezv_ptr_ring_has_items(ezv_ptr_ring* ring) { return ring->items != nullptr; }

// Producer side only. A dropped item is not reported here; ezv_queue_push tests for room first so
// that it can tell its caller.
void ezv_ptr_ring_push(ezv_ptr_ring* ring, void* item) {
    if (ring->items == nullptr || ezv_ptr_ring_is_full(ring)) return;
    // Relaxed is enough, as this thread is the only one that moves tail during use.
    int tail = ring->tail.load(std::memory_order_relaxed);
    ring->items[tail] = item;
    ring->tail.store((tail + 1) % ring->capacity, std::memory_order_release);
}

// Consumer side only: the item stays in the ring, and another consumer could pop it in the
// meantime.
void* ezv_ptr_ring_peek(ezv_ptr_ring* ring) {
    if (ring->items == nullptr || ezv_ptr_ring_is_empty(ring)) return nullptr;
    return ring->items[ring->head.load(std::memory_order_relaxed)];
}

void* ezv_ptr_ring_pop(ezv_ptr_ring* ring) {
    if (ring->items == nullptr || ezv_ptr_ring_is_empty(ring)) return nullptr;
    int head = ring->head.load(std::memory_order_relaxed);
    void* item = ring->items[head];
    // Moved on only after the item has been read, because from then on the producer may overwrite
    // the place.
    ring->head.store((head + 1) % ring->capacity, std::memory_order_release);
    return item;
}

// Neither side may be using the ring: the array is freed and both indices are reset. The items
// themselves are not freed. A later ezv_ptr_ring_alloc makes the ring usable again.
void ezv_ptr_ring_clear(ezv_ptr_ring* ring) {
    while (ezv_ptr_ring_pop(ring) != nullptr) {
    }
    ezv_free(ring->items);
    ring->items = nullptr;
    ring->head.store(0);
    ring->tail.store(0);
}

void ezv_ptr_ring_destroy(ezv_ptr_ring* ring) {
    if (ring == nullptr) return;
    ezv_ptr_ring_clear(ring);
    // The ring was built by placement new in a C block, so it is destructed by hand before the
    // block is freed.
    ring->~ezv_ptr_ring();
    ezv_free(ring);
}

// The consumer's sleep. It announces itself in sleeping before it looks at
// the ring a last time; a push stores its item before it looks at sleeping
// (both fenced), so either the consumer sees the item or the producer sees
// the sleeper and wakes it under the lock.
struct ezv_queue_waiter {
    std::mutex mutex;
    std::condition_variable cond;
    // Read by the producer without the mutex; it lets a push skip the lock while nobody sleeps.
    std::atomic<int> sleeping{0};
    // Remembers a wake that comes while nobody waits, so that the next wait returns early.
    bool woken = false;  // guarded by mutex
};

// The zeroed record lets ezv_queue_destroy undo a partial build: members not yet made are null
// there and are passed over.
ezv_queue* ezv_queue_create(int n) {
    ezv_queue* q = static_cast<ezv_queue*>(ezv_calloc(1, sizeof(ezv_queue)));
    if (q == nullptr) return nullptr;
    q->ring = ezv_ptr_ring_create();
    void* waiter = ezv_malloc(sizeof(ezv_queue_waiter));
    if (waiter != nullptr) q->waiter = new (waiter) ezv_queue_waiter();
    if (q->ring != nullptr && q->waiter != nullptr) {
        ezv_ptr_ring_set_size(q->ring, n);
        if (ezv_ptr_ring_alloc(q->ring) == 0) return q;
    }
    ezv_queue_destroy(q);
    return nullptr;
}

// Producer and consumer must both have stopped. Owners of the items have to pop and free them
// first, since only the pointers go here.
void ezv_queue_destroy(ezv_queue* q) {
    if (q == nullptr) return;
    ezv_ptr_ring_destroy(q->ring);
    if (q->waiter != nullptr) {
        q->waiter->~ezv_queue_waiter();
        ezv_free(q->waiter);
    }
    ezv_free(q);
}

namespace {

void wake_sleeper(ezv_queue_waiter* w, bool request) {
    // Pairs with the fence in ezv_queue_wait. Without it the load of sleeping could overtake the
    // store of tail, and an item could arrive unnoticed beside a consumer going to sleep.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!request && w->sleeping.load(std::memory_order_relaxed) == 0) return;
    // A consumer that has announced itself holds the mutex until it really waits, so taking the
    // mutex keeps the notify from falling between its last look at the ring and its sleep.
    std::lock_guard<std::mutex> lock(w->mutex);
    if (request) w->woken = true;
    w->cond.notify_one();
}

}  // namespace

int ezv_queue_push(ezv_queue* q, void* item) {
    if (q == nullptr || q->ring == nullptr || !ezv_ptr_ring_has_items(q->ring) || ezv_ptr_ring_is_full(q->ring))
        return -1;
    // The room tested above cannot vanish before this line, as only the producer fills the ring
    // and the consumer can only make more.
    ezv_ptr_ring_push(q->ring, item);
    wake_sleeper(q->waiter, false);
    return 0;
}

// Consumer side only. It may return with the queue still empty, after a time-out or a wake, so the
// caller has to pop and test for null.
void ezv_queue_wait(ezv_queue* q, int64_t us) {
    if (us <= 0) return;
    if (q == nullptr || q->waiter == nullptr) {
        // Without a queue the time is still slept, so a loop around this call does not spin.
        ezv_usleep(us);
        return;
    }
    ezv_queue_waiter* w = q->waiter;
    // A steady clock keeps the length of the wait unaffected by changes to the system time.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(us);
    std::unique_lock<std::mutex> lock(w->mutex);
    w->sleeping.store(1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    w->cond.wait_until(lock, deadline, [&] { return w->woken || !ezv_ptr_ring_is_empty(q->ring); });
    w->sleeping.store(0, std::memory_order_relaxed);
    // One wait uses up the request, however it ended; several wakes before it count as one.
    w->woken = false;
}

void ezv_queue_wake(ezv_queue* q) {
    if (q != nullptr && q->waiter != nullptr) wake_sleeper(q->waiter, true);
}

void* ezv_queue_pop(ezv_queue* q) { return q == nullptr || q->ring == nullptr ? nullptr : ezv_ptr_ring_pop(q->ring); }
void* ezv_queue_peek(ezv_queue* q) { return q == nullptr || q->ring == nullptr ? nullptr : ezv_ptr_ring_peek(q->ring); }
int ezv_queue_count(ezv_queue* q) { return q == nullptr || q->ring == nullptr ? 0 : ezv_ptr_ring_count(q->ring); }
int ezv_queue_is_full(ezv_queue* q) { return q == nullptr || q->ring == nullptr ? 0 : ezv_ptr_ring_is_full(q->ring); }
// A missing queue counts as empty and, in the function above, as not full, yet a push to it fails:
// a false answer from is_full does not promise a successful push.
int ezv_queue_is_empty(ezv_queue* q) {
    return q == nullptr || q->ring == nullptr ? 1 : ezv_ptr_ring_is_empty(q->ring);
}

struct ezv_thread {
    pthread_t handle;
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    int pause_requested;  // guarded by mutex
    // Set by the thread itself on its way through the pause point, not by the one who asks for the
    // pause.
    int parked;           // guarded by mutex
    ezv_thread_entry entry;
    void* arg;
};

namespace {

constexpr size_t kStackSize = 256 * 1024;
// Set before the entry function runs, so code deep inside an engine thread can reach its own
// record for a pause point.
thread_local ezv_thread* t_self = nullptr;

void* ezv_thread_main(void* raw) {
    ezv_thread* t = static_cast<ezv_thread*>(raw);
    t_self = t;
    return t->entry(t->arg);
}

}  // namespace

// The record starts zeroed, hence with no pause requested. On success it lives until
// ezv_thread_join; on failure arg still belongs to the caller, because the entry never ran.
ezv_thread* ezv_thread_create(ezv_thread_entry entry, void* arg) {
    ezv_thread* t = static_cast<ezv_thread*>(ezv_calloc(1, sizeof(ezv_thread)));
    if (t == nullptr) return nullptr;
    t->entry = entry;
    t->arg = arg;
    pthread_mutex_init(&t->mutex, nullptr);
    pthread_cond_init(&t->cond, nullptr);
    pthread_attr_t attr;
    int result = pthread_attr_init(&attr);
    if (result == 0) {
        // The result is not looked at: if the size is refused, the attribute keeps its default and
        // the thread still starts.
        pthread_attr_setstacksize(&attr, kStackSize);
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE);
        result = pthread_create(&t->handle, &attr, ezv_thread_main, t);
        pthread_attr_destroy(&attr);
    }
    if (result != 0) {
        pthread_cond_destroy(&t->cond);
        pthread_mutex_destroy(&t->mutex);
        ezv_free(t);
        return nullptr;
    }
    return t;
}

// Returns t unchanged, null included, so a create call can be wrapped in it directly.
ezv_thread* ezv_thread_set_priority(ezv_thread* t, int) { return t; }

// Only leaves the request and returns; the thread runs on until it reaches its pause point.
// ezv_thread_is_parked tells when it has.
void ezv_thread_pause(ezv_thread* t) {
    if (t == nullptr) return;
    pthread_mutex_lock(&t->mutex);
    t->pause_requested = 1;
    pthread_mutex_unlock(&t->mutex);
}

// The request is cleared before the broadcast, under the mutex; a thread woken with the request
// still set would go back to waiting.
void ezv_thread_resume(ezv_thread* t) {
    if (t == nullptr) return;
    pthread_mutex_lock(&t->mutex);
    t->pause_requested = 0;
    pthread_cond_broadcast(&t->cond);
    pthread_mutex_unlock(&t->mutex);
}

// Waits while the request stands, so a resume that comes between the test and
// the wait cannot be missed.
void ezv_thread_pause_point(ezv_thread* t) {
    if (t == nullptr) return;
    pthread_mutex_lock(&t->mutex);
    t->parked = 1;
    while (t->pause_requested) pthread_cond_wait(&t->cond, &t->mutex);
    t->parked = 0;
    pthread_mutex_unlock(&t->mutex);
}

ezv_thread* ezv_thread_self(void) { return t_self; }

// Needs a non-null t. Both flags are tested because parked stays 1 for a moment after a resume,
// until the thread gets to run; with the request gone the answer is 0 at once.
int ezv_thread_is_parked(ezv_thread* t) {
    pthread_mutex_lock(&t->mutex);
    int parked = t->parked && t->pause_requested;
    pthread_mutex_unlock(&t->mutex);
    return parked;
}

// Blocks until the entry function returns. t is invalid afterwards, so each holder of the pointer
// must drop it. Null is ignored, which lets callers join places that may be vacant.
void ezv_thread_join(ezv_thread* t, void** result) {
    if (t == nullptr) return;
    void* value = nullptr;
    pthread_join(t->handle, &value);
    if (result != nullptr) *result = value;
    pthread_cond_destroy(&t->cond);
    pthread_mutex_destroy(&t->mutex);
    ezv_free(t);
}

namespace {

struct EnvCache {
    char home[1024];
    char container[1024];
    char config[1024];
    char version[1024];
    int long_side;
    int short_side;
};

// The first caller fills the cache and others arriving meanwhile wait for it. Later changes in the
// host's values are not seen.
const EnvCache& env_cache() {
    static EnvCache cache;
    static std::once_flag once;
    std::call_once(once, [] {
        host::PlayerEnv env = host::player_env();
        // A longer text is cut to 1023 characters and a terminator.
        snprintf(cache.home, sizeof(cache.home), "%s", env.home_dir);
        snprintf(cache.container, sizeof(cache.container), "%s", env.app_container_dir);
        snprintf(cache.config, sizeof(cache.config), "%s", env.config_dir);
        snprintf(cache.version, sizeof(cache.version), "%s", env.os_version);
        cache.long_side = env.screen_long_side;
        cache.short_side = env.screen_short_side;
    });
    return cache;
}

}  // namespace

const char* ezv_get_home_dir(void) { return env_cache().home; }
const char* ezv_get_app_container_dir(void) { return env_cache().container; }
const char* ezv_get_config_dir(void) { return env_cache().config; }
const char* ezv_get_os_version(void) { return env_cache().version; }
// Takes only the leading number: "6.1.3" gives 6.1, and a text that does not begin with a number
// gives 0.
float ezv_get_os_version_number(void) { return strtof(env_cache().version, nullptr); }
int ezv_get_screen_long_side(void) { return env_cache().long_side; }
int ezv_get_screen_short_side(void) { return env_cache().short_side; }
void ezv_setup_audio_session(void) { host::audio_session_setup(); }
