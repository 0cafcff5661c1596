// The player engine's own platform layer: named wrappers of the C library and
// POSIX calls, a ring of pointers and the bounded single-producer
// single-consumer queue built on it, a thread wrapper with a pause point, the
// shared-word helpers and the questions put to the handheld's system.
#pragma once

#include <dirent.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

// Memory and strings: each forwards to its C library call.
void* ezv_malloc(size_t size);
void* ezv_calloc(size_t count, size_t size);
void ezv_free(void* block);
void* ezv_memset(void* block, int value, size_t length);  // value masked to 8 bits
void* ezv_memcpy(void* destination, const void* source, size_t length);
int ezv_memcmp(const void* a, const void* b, size_t length);
size_t ezv_strlen(const char* text);
char* ezv_strcpy(char* destination, const char* source);
char* ezv_strncpy(char* destination, const char* source, size_t n);
char* ezv_strcat(char* destination, const char* source);
int ezv_strcmp(const char* a, const char* b);
const char* ezv_strstr(const char* text, const char* part);
char* ezv_strdup(const char* text);
unsigned long ezv_strtoul(const char* text, char** end, int base);
long ezv_strtol(const char* text, char** end, int base);
const char* ezv_strchr(const char* text, int c);
const char* ezv_strrchr(const char* text, int c);
int ezv_sprintf(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Files.
FILE* ezv_fopen(const char* path, const char* mode);
int ezv_fclose(FILE* file);
size_t ezv_fread(void* buffer, size_t size, size_t count, FILE* file);
int ezv_fseek(FILE* file, long offset, int whence);
long ezv_ftell(FILE* file);
size_t ezv_fwrite(const void* buffer, size_t size, size_t count, FILE* file);
int ezv_feof(FILE* file);
int ezv_remove(const char* path);
void ezv_mkdir(const char* path, int mode);
DIR* ezv_opendir(const char* path);
int ezv_closedir(DIR* dir);

// System and locks.
void ezv_log(const char* format, ...) __attribute__((format(printf, 1, 2)));  // one line to stderr
void ezv_usleep(int64_t microseconds);
int ezv_cpu_count(void);  // processors of the handheld
typedef struct ezv_mutex ezv_mutex;
ezv_mutex* ezv_mutex_create(void);  // NULL when memory is missing
void ezv_mutex_destroy(ezv_mutex* mutex);
void ezv_mutex_lock(ezv_mutex* mutex);
void ezv_mutex_unlock(ezv_mutex* mutex);

// Words shared between engine threads without a lock.
static inline int ezv_load(const int* word) { return __atomic_load_n(word, __ATOMIC_ACQUIRE); }
static inline void ezv_store(int* word, int value) { __atomic_store_n(word, value, __ATOMIC_RELEASE); }
static inline int64_t ezv_load64(const int64_t* word) { return __atomic_load_n(word, __ATOMIC_ACQUIRE); }
static inline void ezv_store64(int64_t* word, int64_t value) { __atomic_store_n(word, value, __ATOMIC_RELEASE); }
static inline void* ezv_load_ptr(void* const* word) { return __atomic_load_n(word, __ATOMIC_ACQUIRE); }
static inline void ezv_store_ptr(void** word, void* value) { __atomic_store_n(word, value, __ATOMIC_RELEASE); }

// Ring of pointers: capacity places of which one always stays empty. Safe for
// one producer and one consumer thread; each side moves only its own index.
typedef struct ezv_ptr_ring ezv_ptr_ring;
ezv_ptr_ring* ezv_ptr_ring_create(void);              // capacity 51, no item array yet
void ezv_ptr_ring_set_size(ezv_ptr_ring* ring, int n);  // capacity n + 1, 51 for 0
int ezv_ptr_ring_alloc(ezv_ptr_ring* ring);           // item array when missing; 0 ok, -1 no memory
void ezv_ptr_ring_push(ezv_ptr_ring* ring, void* item);  // a push onto a full ring is dropped
void* ezv_ptr_ring_pop(ezv_ptr_ring* ring);           // NULL when empty
void* ezv_ptr_ring_peek(ezv_ptr_ring* ring);
int ezv_ptr_ring_count(ezv_ptr_ring* ring);
int ezv_ptr_ring_is_full(ezv_ptr_ring* ring);
int ezv_ptr_ring_is_empty(ezv_ptr_ring* ring);
int ezv_ptr_ring_has_items(ezv_ptr_ring* ring);       // 1 when the item array exists
void ezv_ptr_ring_clear(ezv_ptr_ring* ring);          // pops until empty, frees the item array
void ezv_ptr_ring_destroy(ezv_ptr_ring* ring);

// Bounded queue of pointers holding at most n items (50 for 0); one producer,
// one consumer. Items are the caller's: destroy drops them without freeing.
// The consumer may sleep on the queue until an item arrives; a push wakes it
// (a lock is taken only while it sleeps).
typedef struct ezv_queue_waiter ezv_queue_waiter;
typedef struct ezv_queue {
    ezv_ptr_ring* ring;
    ezv_queue_waiter* waiter;
} ezv_queue;
ezv_queue* ezv_queue_create(int n);        // NULL when memory is missing
void ezv_queue_destroy(ezv_queue* q);      // NULL ignored
int ezv_queue_push(ezv_queue* q, void* item);  // 0; -1 missing or full (the caller keeps the item)
void* ezv_queue_pop(ezv_queue* q);         // oldest item, NULL when empty or missing
void* ezv_queue_peek(ezv_queue* q);
int ezv_queue_count(ezv_queue* q);         // 0 for a missing queue
int ezv_queue_is_full(ezv_queue* q);       // 0 for a missing queue
int ezv_queue_is_empty(ezv_queue* q);      // 1 for a missing queue
// The consumer sleeps up to us microseconds: it returns at once when an item
// is queued, as soon as one is pushed, or at ezv_queue_wake.
void ezv_queue_wait(ezv_queue* q, int64_t us);
// Ends the consumer's current wait, or its next one, early (for a request
// that travels outside the queue).
void ezv_queue_wake(ezv_queue* q);

// Threads: joinable, with a one-shot pause request that the thread honours
// at its pause point. Stacks are never below 64 KiB.
typedef struct ezv_thread ezv_thread;
typedef void* (*ezv_thread_entry)(void* arg);
ezv_thread* ezv_thread_create(ezv_thread_entry entry, void* arg);  // NULL when it cannot start
ezv_thread* ezv_thread_set_priority(ezv_thread* t, int level);    // does nothing
void ezv_thread_pause(ezv_thread* t);
void ezv_thread_resume(ezv_thread* t);
void ezv_thread_pause_point(ezv_thread* t);  // parks while a pause is requested
ezv_thread* ezv_thread_self(void);           // the wrapper of the calling thread, NULL for others
int ezv_thread_is_parked(ezv_thread* t);     // 1 while t waits at its pause point
void ezv_thread_join(ezv_thread* t, void** result);  // waits, then frees the record

// The handheld's system. Paths end in "/" where noted; texts are cached on
// first use and stay the same buffer afterwards.
const char* ezv_get_home_dir(void);
const char* ezv_get_app_container_dir(void);
const char* ezv_get_config_dir(void);
const char* ezv_get_os_version(void);
float ezv_get_os_version_number(void);
int ezv_get_screen_long_side(void);
int ezv_get_screen_short_side(void);
void ezv_setup_audio_session(void);
