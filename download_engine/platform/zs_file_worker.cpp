// Worker loops. The general workers take and complete under one worker
// mutex and run the operations themselves unlocked, so operations of the
// same file may run at once and complete in any order.
#include "platform/zs_file_worker.h"

#include <cstdint>
#include <cstdio>

#include "platform/zs_memory.h"
#include "platform/zs_pipe.h"
#include "platform/zs_poller.h"
#include "platform/zs_result.h"
#include "platform/zs_thread.h"

namespace {

constexpr uint32_t kStack = 32 * 1024;  // raised to the thread floor by zs_create_thread

// A poller is not shared between threads: each worker has its own, all
// watching the group's request descriptor.
struct worker_group {
    // Requests go in through this channel and finished messages come back through it, so nothing
    // may close it while a worker of the group still runs.
    zs_op_channel channel;
    bool started;
};

worker_group g_general = {};
worker_group g_size_open = {};
// Guards draining, taking and completing among the general workers. The size-open worker never
// locks it, because it is the only one that takes from its channel.
zs_mutex g_worker_mutex;
int32_t g_states[ZS_FILE_WORKERS] = {ZS_THREAD_STOPPED, ZS_THREAD_STOPPED, ZS_THREAD_STOPPED, ZS_THREAD_STOPPED};
zs_thread_id g_threads[ZS_FILE_WORKERS];
zs_poller* g_pollers[ZS_FILE_WORKERS] = {};
// True from a successful thread creation until the join. The state alone cannot tell this, since a
// worker that ended on its own already reads as stopped but still has to be joined.
bool g_joinable[ZS_FILE_WORKERS] = {};
// Each thread gets a pointer to its entry here, not to a local of start_worker, so the number
// stays readable however late the thread first runs.
intptr_t g_indexes[ZS_FILE_WORKERS] = {0, 1, 2, 3};

bool general(int worker) { return worker != ZS_FILE_SIZE_WORKER; }
worker_group& group_of(int worker) { return general(worker) ? g_general : g_size_open; }

// A cancel moves the message to another state, so this turns false and the worker stops repeating
// a stepwise operation.
bool still_wanted(const zs_op_msg* msg) {
    int state = zs_msg_state(msg);
    return state == ZS_MSG_POSTED || state == ZS_MSG_RUNNING;
}

// Returns 0 after a stop request, or the error of a failed take or completion. A general worker
// enters each round of the inner loop with the mutex held, so every way out of that loop has to
// release it.
int run_worker(int worker) {
    worker_group& group = group_of(worker);
    int32_t* state = &g_states[worker];
    zs_ignore_sigpipe();
    for (;;) {
        if (zs_poll_wait(g_pollers[worker], -1) < 0) continue;
        if (general(worker)) zs_mutex_lock(&g_worker_mutex);
        // One notice covers every request queued since the last look: drain
        // it, then take requests until none is left.
        zs_notice_pipe_drain(group.channel.requests.read_fd);
        for (;;) {
            // Checked before each take, so a stop request leaves the remaining requests in the
            // queue. The break keeps the mutex locked; the unlock below the loop releases it.
            if (zs_thread_state_get(state) != ZS_THREAD_RUNNING) break;
            zs_op_msg* msg = nullptr;
            int result = zs_file_take_request(worker, &msg);
            if (result != 0) {
                if (general(worker)) zs_mutex_unlock(&g_worker_mutex);
                return result;
            }
            if (msg == nullptr) break;
            // A notice wakes one general worker; more requests waiting wake the next.
            if (general(worker) && zs_queue_size(&group.channel.requests.queue) > 0)
                zs_notice_pipe_signal(group.channel.requests.write_fd);
            // The operation may block for long, so the mutex is released first and the other
            // general workers can take requests meanwhile.
            if (general(worker)) zs_mutex_unlock(&g_worker_mutex);
            int done = 1;
            int outcome = zs_execute_op(msg, &done);
            // An operation that leaves done at 0 has more steps to go, as when a file grows piece
            // by piece. Between steps a cancel or a stop request can end it early; the message is
            // still completed, with the outcome of its last step.
            while (!done && still_wanted(msg) && zs_thread_state_get(state) == ZS_THREAD_RUNNING) {
                outcome = zs_execute_op(msg, &done);
            }
            if (general(worker)) zs_mutex_lock(&g_worker_mutex);
            result = zs_op_channel_complete(&group.channel, outcome, msg);
            if (result != 0) {
                if (general(worker)) zs_mutex_unlock(&g_worker_mutex);
                return result;
            }
        }
        if (general(worker)) zs_mutex_unlock(&g_worker_mutex);
        if (zs_thread_state_get(state) != ZS_THREAD_RUNNING) return 0;
    }
}

// Setting the running state releases start_worker from its wait. A loop that ends with an error
// raises the critical error before the state becomes stopped.
void* worker_main(void* argument) {
    int worker = static_cast<int>(*static_cast<intptr_t*>(argument));
    zs_thread_state_set(&g_states[worker], ZS_THREAD_RUNNING);
    int result = run_worker(worker);
    if (result != 0) set_critical_error(result);
    else zs_thread_state_set(&g_states[worker], ZS_THREAD_STOPPING);
    zs_set_thread_stopped(&g_states[worker]);
    return nullptr;
}

// Returns only after the new thread has left the created state. On failure the poller is destroyed
// and the state goes back to stopped, so stop_workers has nothing to do for this worker.
int start_worker(int worker) {
    worker_group& group = group_of(worker);
    int result = zs_poll_create(ZS_POLLER_DEFAULT_CAPACITY, &g_pollers[worker]);
    // The general workers wait for one request pipe: a notice wakes one of them.
    const int interest = general(worker) ? ZS_POLL_WANT_READ | ZS_POLL_WANT_ONE_WAITER : ZS_POLL_WANT_READ;
    if (result == 0) result = zs_poll_add(g_pollers[worker], group.channel.requests.read_fd, interest, nullptr);
    if (result == 0) {
        // Must come before the thread is created: set afterwards, it could overwrite the running
        // state the thread has just stored, and the wait at the end would not finish.
        zs_thread_state_set(&g_states[worker], ZS_THREAD_CREATED);
        result = zs_create_thread(worker_main, kStack, &g_indexes[worker], &g_threads[worker]);
        if (result == 0) {
            char name[16];
            std::snprintf(name, sizeof name, "file_worker_%d", worker);
            zs_name_thread(g_threads[worker], name);
        }
    }
    if (result != 0) {
        if (g_pollers[worker] != nullptr) zs_poll_destroy(g_pollers[worker]);
        g_pollers[worker] = nullptr;
        zs_thread_state_set(&g_states[worker], ZS_THREAD_STOPPED);
        return result;
    }
    g_joinable[worker] = true;
    while (zs_thread_state_get(&g_states[worker]) == ZS_THREAD_CREATED) zs_sleep(1);
    return 0;
}

int open_group(worker_group& group) {
    int result = zs_op_channel_init(&group.channel);
    if (result != 0) return result;
    group.started = true;
    return 0;
}

// Does nothing for a group that is not open, so a second close is harmless.
void close_group(worker_group& group) {
    if (!group.started) return;
    zs_op_channel_uninit(&group.channel);
    group.started = false;
}

// Stops the workers first..last of one group (each was started or is stopped).
void stop_workers(worker_group& group, int first, int last) {
    // All workers are told to stop before the first one is waited for, so they wind down side by
    // side and not one after another.
    for (int worker = first; worker <= last; ++worker) {
        if (zs_thread_state_get(&g_states[worker]) != ZS_THREAD_STOPPED) {
            zs_thread_state_set(&g_states[worker], ZS_THREAD_STOP_REQUESTED);
        }
    }
    // Every started worker is joined, also one that already ended on its own.
    for (int worker = first; worker <= last; ++worker) {
        if (!g_joinable[worker]) continue;
        zs_op_channel_stop_worker(&group.channel, &g_states[worker], g_threads[worker]);
        g_joinable[worker] = false;
        // Only after the worker has been stopped, because its loop waits on this poller.
        zs_poll_destroy(g_pollers[worker]);
        g_pollers[worker] = nullptr;
    }
}

bool g_running = false;

}  // namespace

// The general channel and the mutex must exist before the first worker starts, since its loop uses
// both at once. A failed start undoes everything and leaves g_running false, so it can be tried
// again. Either output pointer may be null.
int zs_file_workers_start(int* out_general_fd, int* out_size_open_fd) {
    if (g_running) return ZS_ERR_ALREADY_RUNNING;
    int result = open_group(g_general);
    if (result != 0) return result;
    result = zs_mutex_init(&g_worker_mutex);
    if (result != 0) {
        close_group(g_general);
        return result;
    }
    int started = 0;
    for (; started < ZS_FILE_SIZE_WORKER && result == 0; ++started) result = start_worker(started);
    if (result == 0) result = open_group(g_size_open);
    if (result == 0) result = start_worker(ZS_FILE_SIZE_WORKER);
    // If the size-open worker was the one that failed, start_worker has already cleaned up after
    // it; only its channel is left to close here.
    if (result != 0) {
        // Only workers that were really started are stopped; the others stayed at 4.
        stop_workers(g_general, 0, ZS_FILE_SIZE_WORKER - 1);
        if (g_size_open.started) close_group(g_size_open);
        zs_mutex_destroy(&g_worker_mutex);
        close_group(g_general);
        return result;
    }
    g_running = true;
    if (out_general_fd != nullptr) *out_general_fd = g_general.channel.completions.read_fd;
    if (out_size_open_fd != nullptr) *out_size_open_fd = g_size_open.channel.completions.read_fd;
    return 0;
}

// In each group the workers end first and what they use goes afterwards: the mutex and channel for
// the general ones, the channel for the size-open one. Without a running set this returns 0 and
// does nothing.
int zs_file_workers_stop() {
    if (!g_running) return 0;
    stop_workers(g_general, 0, ZS_FILE_SIZE_WORKER - 1);
    zs_mutex_destroy(&g_worker_mutex);
    close_group(g_general);
    stop_workers(g_size_open, ZS_FILE_SIZE_WORKER, ZS_FILE_SIZE_WORKER);
    close_group(g_size_open);
    g_running = false;
    return 0;
}

// The choice of channel must match the one in zs_file_cancel, which looks for a size-open request
// through the node stored in msg->link here.
int zs_file_post(zs_op_msg* msg) {
    if (zs_is_open_with_size(msg)) {
        return zs_op_channel_post(&g_size_open.channel, msg, reinterpret_cast<zs_queue_node**>(&msg->link));
    }
    return zs_op_channel_post(&g_general.channel, msg, nullptr);
}

// A general request is only marked with the new state and is not taken out of the queue here; a
// worker in the middle of a stepwise operation notices the mark between two steps.
int zs_file_cancel(zs_op_msg* msg, int new_state) {
    if (zs_is_open_with_size(msg)) {
        return zs_op_channel_cancel(&g_size_open.channel, msg, new_state, static_cast<zs_queue_node*>(msg->link));
    }
    if (zs_op_is_active(msg) != 0) return ZS_ERR_BAD_MSG_STATE;
    zs_msg_set_state(msg, new_state);
    return 0;
}

// An error from the size-open channel is returned at once, without a look at the general one. The
// test relies on *out_msg being null when the first channel has nothing.
int zs_file_get_result(zs_op_msg** out_msg) {
    int result = zs_op_channel_get_completion(&g_size_open.channel, out_msg);
    if (result != 0 || *out_msg != nullptr) return result;
    return zs_op_channel_get_completion(&g_general.channel, out_msg);
}

// For workers 0 to 2 the caller must hold the worker mutex, as run_worker does.
int zs_file_take_request(int worker, zs_op_msg** out_msg) {
    if (worker == ZS_FILE_SIZE_WORKER) return zs_op_channel_take_request(&g_size_open.channel, out_msg);
    return zs_op_channel_pop_request(&g_general.channel, out_msg);
}
