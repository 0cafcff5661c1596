// Wake-up record for one caller that waits on another thread: the waiter
// calls zs_sem_wait, the worker zs_sem_post. At most one post is pending:
// a post before the wait is kept, a second post before the wait is dropped.
// Copies of a record share the same wait state.
#pragma once

#include <atomic>
#include <cstdint>

struct zs_sem_state;

struct zs_sem {
    uint32_t id;           // process-wide serial number of the record
    zs_sem_state* handle;  // shared wait state (mutex, condition, pending post)
};

int zs_sem_module_init();
int zs_sem_module_uninit();
int zs_sem_create(zs_sem* out_sem);  // ZS_ERR_BAD_ARGUMENT for null; ZS_ERR_NO_MEMORY or the system error
int zs_sem_wait(zs_sem* sem);        // until a post is pending, then takes it
int zs_sem_post(zs_sem* sem);        // no effect while a post is pending
int zs_sem_destroy(zs_sem* sem);

// An answer and its post in one: the value goes into the slot under the
// record's lock. A waiter that also posts wake-ups of its own can tell the
// answer from them only by the slot, and may destroy the record once it has
// read the answer through zs_sem_wait_value: the poster is done with it then.
int zs_sem_post_value(zs_sem* sem, std::atomic<int32_t>* slot, int32_t value);
// Until a post is pending, then takes it and reads the slot under the lock.
int zs_sem_wait_value(zs_sem* sem, const std::atomic<int32_t>* slot, int32_t* out_value);
