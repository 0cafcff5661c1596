// Wake-up records on a mutex and a condition variable. The pending post
// lives in the shared state, so the copy of a record that travels with a
// message and the waiter's own record see the same post.
#include "platform/zs_sem.h"

#include <pthread.h>

#include <atomic>

#include "platform/zs_memory.h"
#include "platform/zs_result.h"

struct zs_sem_state {
    pthread_mutex_t mutex;  // guards pending
    pthread_cond_t cond;    // signalled by a post
    int32_t pending;        // posts not yet taken by a wait: 0 or 1
};

namespace {

std::atomic<uint32_t> g_sem_counter{0};

}  // namespace

// The id counter is atomic, so there is nothing to set up or tear down.
int zs_sem_module_init() { return 0; }
int zs_sem_module_uninit() { return 0; }

int zs_sem_create(zs_sem* out_sem) {
    if (out_sem == nullptr) return ZS_ERR_BAD_ARGUMENT;
    void* block = nullptr;
    int result = zs_malloc(sizeof(zs_sem_state), &block);
    if (result != 0) return result;
    if (block == nullptr) return ZS_ERR_NO_MEMORY;
    zs_sem_state* state = static_cast<zs_sem_state*>(block);
    result = pthread_mutex_init(&state->mutex, nullptr);
    if (result != 0) {
        zs_free(block);
        return result;
    }
    result = pthread_cond_init(&state->cond, nullptr);
    if (result != 0) {
        pthread_mutex_destroy(&state->mutex);
        zs_free(block);
        return result;
    }
    state->pending = 0;
    out_sem->id = g_sem_counter.fetch_add(1);
    out_sem->handle = state;
    return 0;
}

namespace {

void post_locked(zs_sem_state* state) {
    if (state->pending == 0) {
        state->pending = 1;
        pthread_cond_signal(&state->cond);
    }
}

void wait_locked(zs_sem_state* state) {
    while (state->pending == 0) pthread_cond_wait(&state->cond, &state->mutex);
    state->pending = 0;
}

}  // namespace

int zs_sem_wait(zs_sem* sem) {
    if (sem == nullptr || sem->handle == nullptr) return ZS_ERR_BAD_ARGUMENT;
    zs_sem_state* state = sem->handle;
    pthread_mutex_lock(&state->mutex);
    wait_locked(state);
    pthread_mutex_unlock(&state->mutex);
    return 0;
}

int zs_sem_post(zs_sem* sem) {
    if (sem == nullptr || sem->handle == nullptr) return ZS_ERR_BAD_ARGUMENT;
    zs_sem_state* state = sem->handle;
    pthread_mutex_lock(&state->mutex);
    post_locked(state);
    pthread_mutex_unlock(&state->mutex);
    return 0;
}

int zs_sem_post_value(zs_sem* sem, std::atomic<int32_t>* slot, int32_t value) {
    if (sem == nullptr || sem->handle == nullptr || slot == nullptr) return ZS_ERR_BAD_ARGUMENT;
    zs_sem_state* state = sem->handle;
    pthread_mutex_lock(&state->mutex);
    slot->store(value);
    post_locked(state);
    pthread_mutex_unlock(&state->mutex);
    return 0;
}

int zs_sem_wait_value(zs_sem* sem, const std::atomic<int32_t>* slot, int32_t* out_value) {
    if (sem == nullptr || sem->handle == nullptr || slot == nullptr || out_value == nullptr)
        return ZS_ERR_BAD_ARGUMENT;
    zs_sem_state* state = sem->handle;
    pthread_mutex_lock(&state->mutex);
    wait_locked(state);
    *out_value = slot->load();
    pthread_mutex_unlock(&state->mutex);
    return 0;
}

int zs_sem_destroy(zs_sem* sem) {
    if (sem == nullptr || sem->handle == nullptr) return 0;
    zs_sem_state* state = sem->handle;
    pthread_cond_destroy(&state->cond);
    pthread_mutex_destroy(&state->mutex);
    zs_free(state);
    sem->handle = nullptr;
    return 0;
}
