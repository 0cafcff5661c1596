#include "kernel/dk_kernel_call.h"

#include <cstring>

#include "platform/zs_async_frame.h"
#include "platform/zs_thread.h"

namespace {

// The kernel call lock: made on the kernel thread at start-up, used by callers.
zs_mutex g_call_mutex;
zs_sem g_call_sem;

void run_waiting_call(void* argument) {
    DK_CALL_MESSAGE* message = static_cast<DK_CALL_MESSAGE*>(argument);
    dk_call_answer(message, message->run(message->args));
}

}  // namespace

int dk_call_lock_init() {
    int result = zs_mutex_init(&g_call_mutex);
    if (result != 0) return result;
    result = zs_sem_create(&g_call_sem);
    if (result != 0) zs_mutex_destroy(&g_call_mutex);
    return result;
}

int dk_call_lock_uninit() {
    zs_sem_destroy(&g_call_sem);
    return zs_mutex_destroy(&g_call_mutex);
}

int dk_call_wait(int (*run)(void* args), void* args) {
    zs_mutex_lock(&g_call_mutex);
    DK_CALL_MESSAGE message = {};
    message.sem = g_call_sem;
    message.run = run;
    message.args = args;
    int result = zs_post_function(run_waiting_call, &message);
    if (result == 0) result = zs_sem_wait(&message.sem);
    if (result == 0) result = message.result;
    std::memset(&message.sem, 0, sizeof message.sem);
    zs_mutex_unlock(&g_call_mutex);
    return result;
}

void dk_call_answer(DK_CALL_MESSAGE* message, int result) {
    // The caller may be woken already (bytes shown) and end its wait as soon
    // as it sees the answer, with the message and its record: both are
    // written under the record's lock.
    zs_sem sem = message->sem;
    zs_sem_post_value(&sem, &message->result, result);
}

void dk_call_wake(DK_CALL_MESSAGE* message) { zs_sem_post(&message->sem); }
