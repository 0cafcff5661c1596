// The manager thread's loop: posted calls from any thread, timer messages
// from the thread itself, both waking it through the notice pipe of the
// operation queue; timers on the platform's timing wheel.
#include "manager/em_thread.h"

#include <cstdio>
#include <cstring>

#include "manager/dxe_types.h"
#include "platform/zs_list.h"
#include "platform/zs_memory.h"
#include "platform/zs_pipe.h"
#include "platform/zs_poller.h"
#include "platform/zs_queue.h"
#include "platform/zs_thread.h"
#include "platform/zs_timer.h"
#include "platform/zs_urgent_log.h"

namespace {

// One posted call. A record leaves the free list in post_function, travels by pointer through
// g_call_queue, and comes back in free_call after its handler ran, or in end_calls when the thread
// ends first. There are EM_CALL_RECORDS of them and no more, so a poster that finds none free
// waits on g_call_cond.
struct call_record {
    em_handler handler;
    void* message;
    int waiting;        // 1: message is an em_wait_head answered by em_answer
    int32_t next_free;  // index of the next free record, -1 ends the list
};

// Thread.
volatile int32_t g_state = ZS_THREAD_STOPPED;
zs_thread_id g_thread;
// Set once em_start_thread has seen the thread up; em_stop_thread clears it before joining, so a
// second stop does not join the same thread again.
bool g_joinable = false;  // a thread was created and not joined yet
em_thread_handler g_init = nullptr;
void* g_init_argument = nullptr;
em_thread_handler g_exit = nullptr;
void* g_exit_argument = nullptr;
int g_init_result = 0;
uint32_t g_critical = 0;

// Calls: records, their free list and the call queue, all under g_call_mutex.
zs_mutex g_call_mutex = PTHREAD_MUTEX_INITIALIZER;
zs_cond g_call_cond = PTHREAD_COND_INITIALIZER;
call_record g_calls[EM_CALL_RECORDS];
int32_t g_free_call = -1;
zs_queue g_call_queue;
// Changed and tested under g_call_mutex. While it is true the call queue and the ops pipe both
// exist, so post_function may push and signal without a further check.
bool g_accepting = false;

// A stop's wake-up notice and the loop's leaving for its tear-down (which
// closes the ops pipe) are one at a time, so no notice goes to a closed pipe.
zs_mutex g_stop_lock = PTHREAD_MUTEX_INITIALIZER;

// Waiting callers: one at a time, one wake-up record.
zs_mutex g_interface_lock = PTHREAD_MUTEX_INITIALIZER;
em_wait_head* g_waiter = nullptr;
zs_sem g_wait_sem = {};

// Manager thread only.
zs_notice_queue g_ops;  // timer and cancel messages; its pipe also notes posted calls
zs_slab* g_msg_pool = nullptr;
zs_timer_wheel g_wheel;
// A message is here only between leaving the wheel and firing, which is why cancel has to search
// this list as well as the wheel.
zs_list g_ready;  // taken from the wheel
zs_list g_done;   // to notify next: immediate and cancelled messages
zs_poller* g_poller = nullptr;
uint32_t g_last_id = 0;

// One bit for each part set_up has finished, kept in g_parts, so that tear_down after a failure
// halfway takes down what exists and nothing else.
enum set_up_part { PART_POOL = 1, PART_CALLS = 2, PART_OPS = 4, PART_WHEEL = 8, PART_POLLER = 16 };
int g_parts = 0;

// Ids run upwards and wrap from 0xFFFFFFFF to 1, skipping 0. The counter has no lock, so it relies
// on timers being started on the manager thread alone.
uint32_t next_msg_id() {
    g_last_id = g_last_id == 0xFFFFFFFFu ? 1 : g_last_id + 1;
    return g_last_id;
}

int alloc_msg(zs_op_msg** out) {
    void* block = nullptr;
    int result = zs_slab_alloc(g_msg_pool, &block);
    if (result != 0) return result;
    if (block == nullptr) return ZS_ERR_NO_MEMORY;
    // Slab blocks are reused, so old contents are wiped: post_op and dispatch rely on control,
    // repeat and the state word starting from zero.
    std::memset(block, 0, sizeof(zs_op_msg));
    *out = static_cast<zs_op_msg*>(block);
    (*out)->wheel_slot = ZS_TIMER_SLOT_NONE;
    return 0;
}

void free_msg(zs_op_msg* msg) { zs_slab_free(g_msg_pool, msg); }

// Ticks since the message was last armed, by the wheel's own clock. Armed at tick 1000 and
// cancelled at 1250 it gives 250; when the wheel has not moved past the start it gives 0 instead
// of a huge unsigned difference.
uint32_t elapsed_of(const zs_op_msg* msg) {
    uint32_t now = zs_timer_wheel_last_tick(&g_wheel);
    return zs_time_after(now, msg->start_tick) ? now - msg->start_tick : 0;
}

int dispatch(zs_op_msg* msg);
int handle_new_ops();

// Calls the callback, then re-arms a repeating message or frees it.
int fire(zs_op_msg* msg, int result, uint32_t elapsed) {
    // The callback gets a pointer into the message itself, so the message is freed or re-armed
    // only afterwards. With a repeat of 0 that pointer is dead once the callback has returned.
    msg->callback(&msg->op, result, msg->repeat, elapsed, msg->msg_id);
    int status = 0;
    if (msg->repeat != 0) {
        status = dispatch(msg);
    } else {
        free_msg(msg);
    }
    if (status != 0) return status;
    // Starts and cancels the callback has just posted take effect before the next message fires.
    // This cannot recurse into callbacks, because dispatch only files messages and never fires
    // one.
    return handle_new_ops();
}

zs_op_msg* find_in(zs_list* list, uint32_t id) {
    for (zs_list_node* node = list->head.next; node != &list->head; node = node->next) {
        zs_op_msg* msg = static_cast<zs_op_msg*>(node->data);
        if (msg->msg_id == id) return msg;
    }
    return nullptr;
}

// A message can be in one of three places, searched in turn: the wheel, g_ready, then g_done. The
// callback is not called from here; the message is marked and its EM_RESULT_CANCEL is delivered
// when its list is next worked off. An id found nowhere changes nothing.
int cancel(uint32_t id) {
    zs_op_msg key;
    key.msg_id = id;
    zs_op_msg* found = nullptr;
    zs_timer_wheel_remove(&g_wheel, &key, zs_msg_id_compare, ZS_TIMER_SLOT_ANY, &found);
    if (found != nullptr) {
        found->repeat = 0;
        zs_msg_set_state(found, ZS_MSG_CANCELLED);
        return zs_list_push(&g_done, found);
    }
    if ((found = find_in(&g_ready, id)) != nullptr) {
        // This message is about to be popped by handle_timeouts, which lowers a positive repeat by
        // one. Setting 1 makes it 0 there, so fire reports the cancel once and frees the message,
        // even if it was repeating without end at -1.
        found->repeat = 1;
        zs_msg_set_cancel_bit(found);
        return 0;
    }
    if ((found = find_in(&g_done, id)) != nullptr) zs_msg_set_state(found, ZS_MSG_CANCELLED);
    return 0;
}

// Files one message from the ops queue, or one that fire re-arms. It takes over ownership: a
// cancel request is freed before the lookup, and a timer goes to the wheel or to g_done.
int dispatch(zs_op_msg* msg) {
    if (msg->control == ZS_MSG_CANCEL_ID) {
        uint32_t id = msg->msg_id;
        free_msg(msg);
        return cancel(id);
    }
    // Positive counts and -1 are live. A count of 0 or, say, -2 is dropped without its callback
    // being called.
    if (msg->repeat <= 0 && msg->repeat != -1) {
        free_msg(msg);
        return 0;
    }
    zs_msg_set_state(msg, ZS_MSG_IDLE);
    msg->queued = 0;
    // An interval of 0 skips the wheel and goes to g_done as already timed out. Its repeat is
    // cleared first, so fire frees it after one callback, whatever count was asked for.
    if (msg->timeout_ms == 0) {
        msg->repeat = 0;
        zs_msg_set_state(msg, ZS_MSG_TIMED_OUT);
        return zs_list_push(&g_done, msg);
    }
    // The start is noted at each arming, so the elapsed time of a cancelled repeating timer counts
    // from its last firing and not from its creation.
    msg->start_tick = zs_timer_wheel_last_tick(&g_wheel);
    int32_t slot = ZS_TIMER_SLOT_NONE;
    int result = zs_timer_wheel_add(&g_wheel, msg->timeout_ms, msg, &slot);
    if (result != 0) return result;
    msg->wheel_slot = static_cast<int16_t>(slot);
    return 0;
}

// Moves the wheel's clock forward before filing anything, so that new intervals are counted from
// the present tick and not from that of the previous round.
int handle_new_ops() {
    zs_timer_wheel_update(&g_wheel);
    for (;;) {
        void* data = nullptr;
        int result = zs_notice_queue_pop(&g_ops, &data);
        if (result != 0) return result;
        if (data == nullptr) return 0;
        if ((result = dispatch(static_cast<zs_op_msg*>(data))) != 0) return result;
    }
}

int handle_timeouts() {
    zs_timer_wheel_update(&g_wheel);
    int result = zs_timer_wheel_pop_expired(&g_wheel, &g_ready);
    while (result == 0 && zs_list_size(&g_ready) > 0) {
        void* data = nullptr;
        zs_list_pop(&g_ready, &data);
        zs_op_msg* msg = static_cast<zs_op_msg*>(data);
        // A count of 3 becomes 2, 1 and 0 over three firings; the callback is given the lowered
        // value, and at 0 fire frees the message. A repeat of -1 is left alone and is re-armed
        // each time.
        if (msg->repeat > 0) --msg->repeat;
        result = fire(msg, zs_msg_cancel_bit(msg) ? EM_RESULT_CANCEL : EM_RESULT_TIMER, msg->timeout_ms);
    }
    return result;
}

int notify_done(zs_op_msg* msg) {
    switch (zs_msg_state(msg)) {
    case ZS_MSG_TIMED_OUT:
        return fire(msg, EM_RESULT_TIMER, 0);
    case ZS_MSG_CANCELLED:
        return fire(msg, EM_RESULT_CANCEL, elapsed_of(msg));
    default:
        // Only timed-out and cancelled messages are put on g_done, so another state means the
        // bookkeeping is broken. The code travels up through handle_completions and ends the loop.
        return ZS_ERR_NOT_SUPPORTED;
    }
}

// Takes one queued call, or none.
call_record* pop_call() {
    zs_mutex_lock(&g_call_mutex);
    void* data = nullptr;
    zs_queue_pop_keep(&g_call_queue, &data);
    zs_mutex_unlock(&g_call_mutex);
    // post_function signals the pipe once for each call, so one notice is taken with each call
    // popped. Notices left behind would wake the poller for work already done.
    if (data != nullptr) zs_notice_pipe_consume(g_ops.read_fd);
    return static_cast<call_record*>(data);
}

void free_call(call_record* call) {
    zs_mutex_lock(&g_call_mutex);
    call->next_free = g_free_call;
    g_free_call = static_cast<int32_t>(call - g_calls);
    zs_cond_signal(&g_call_cond);
    zs_mutex_unlock(&g_call_mutex);
}

// The record returns to the free list after the handler. Nothing here touches call->message once
// the handler has run: a posted block may have been freed by it, and a waiting caller that was
// answered may already have left with its record.
int run_call(call_record* call) {
    if (call->handler == nullptr) {
        std::printf("\n #### em_handle_new_thread_msg:bad handle ####\n");
    } else {
        call->handler(call->message);
    }
    free_call(call);
    return handle_new_ops();
}

// Works in rounds of at most 10 finished messages, then at most 10 calls, then the expired timers,
// so a flood of one kind cannot starve the others. With 25 queued calls the rounds take 10, 10 and
// 5, and a fourth that handles nothing ends the loop.
int handle_completions() {
    for (;;) {
        int handled = 0;
        int result = 0;
        for (int i = 0; i < 10 && result == 0 && zs_list_size(&g_done) > 0; ++i, ++handled) {
            void* data = nullptr;
            zs_list_pop(&g_done, &data);
            result = notify_done(static_cast<zs_op_msg*>(data));
        }
        for (int i = 0; i < 10 && result == 0; ++i, ++handled) {
            call_record* call = pop_call();
            if (call == nullptr) break;
            result = run_call(call);
        }
        if (result == 0) result = handle_timeouts();
        if (result != 0) return result;
        if (handled == 0) return 0;
    }
}

// Refuses new calls and answers the queued ones: a waiting caller gets
// DXE_ERR_THREAD_ENDED, a posted record is freed.
void end_calls() {
    zs_mutex_lock(&g_call_mutex);
    // Cleared under the same mutex that post_function holds while it pushes, so no call can slip
    // in behind the emptying below and be left without an answer.
    g_accepting = false;
    if (g_parts & PART_CALLS) {
        void* data = nullptr;
        while (zs_queue_pop_keep(&g_call_queue, &data) == 0 && data != nullptr) {
            call_record* call = static_cast<call_record*>(data);
            if (call->waiting) {
                em_answer(static_cast<em_wait_head*>(call->message), DXE_ERR_THREAD_ENDED);
            } else {
                zs_free(call->message);
            }
            call->next_free = g_free_call;
            g_free_call = static_cast<int32_t>(call - g_calls);
            data = nullptr;
        }
    }
    // Wakes all posters waiting for a free record, not just one: each has to see g_accepting false
    // and return DXE_ERR_THREAD_ENDED.
    pthread_cond_broadcast(&g_call_cond);
    zs_mutex_unlock(&g_call_mutex);
}

void free_list(zs_list* list) {
    void* data = nullptr;
    while (zs_list_size(list) > 0 && zs_list_pop(list, &data) == 0) free_msg(static_cast<zs_op_msg*>(data));
    zs_list_clear(list);
}

// Takes the parts down so that users go before what they use: calls are refused before the pipe
// closes, the poller goes before the pipe it watches, and the slab goes last because the wheel,
// the ops queue and both lists give their messages back to it.
void tear_down() {
    end_calls();
    if (g_parts & PART_POLLER) zs_poller_destroy(g_poller);
    g_poller = nullptr;
    if (g_parts & PART_WHEEL) {
        zs_op_msg any;
        std::memset(&any, 0, sizeof any);
        zs_op_msg* found = nullptr;
        // Every message still on the wheel goes back to the pool.
        for (;;) {
            found = nullptr;
            // The comparison answers 0, a match, for whatever it is given, so each pass removes
            // some message until the wheel is empty.
            zs_timer_wheel_remove(&g_wheel, &any, [](const zs_op_msg*, const zs_op_msg*) { return 0; },
                                  ZS_TIMER_SLOT_ANY, &found);
            if (found == nullptr) break;
            free_msg(found);
        }
        zs_timer_wheel_uninit(&g_wheel);
    }
    if (g_parts & PART_OPS) {
        void* data = nullptr;
        while (zs_notice_queue_pop(&g_ops, &data) == 0 && data != nullptr) {
            free_msg(static_cast<zs_op_msg*>(data));
            data = nullptr;
        }
        zs_notice_queue_uninit(&g_ops);
    }
    free_list(&g_ready);
    free_list(&g_done);
    if (g_parts & PART_CALLS) {
        zs_queue_uninit(&g_call_queue);
        // A caller answered by end_calls may still be leaving its wait.
        zs_mutex_lock(&g_interface_lock);
        // The interface lock is held by a waiting caller for its whole wait. Having it here means
        // that caller has left the semaphore; end_calls had to run earlier, or a caller whose call
        // was still queued would never let go of the lock.
        zs_sem_destroy(&g_wait_sem);
        std::memset(&g_wait_sem, 0, sizeof g_wait_sem);
        zs_mutex_unlock(&g_interface_lock);
    }
    if (g_parts & PART_POOL) zs_destroy_slab(g_msg_pool);
    g_msg_pool = nullptr;
    g_parts = 0;
}

int set_up() {
    zs_ignore_sigpipe();
    zs_list_init(&g_ready);
    zs_list_init(&g_done);
    int result = zs_create_slab(sizeof(zs_op_msg), EM_MSG_POOL, 0, &g_msg_pool);
    if (result != 0) return result;
    g_parts |= PART_POOL;
    zs_mutex_lock(&g_call_mutex);
    // Links the records 0, 1, 2 and so on up to the last, whose next index is -1. Done under the
    // mutex, as is every later change to the list.
    for (int i = 0; i < EM_CALL_RECORDS; ++i) g_calls[i].next_free = i + 1 < EM_CALL_RECORDS ? i + 1 : -1;
    g_free_call = 0;
    result = zs_queue_init(&g_call_queue, EM_CALL_RECORDS);
    if (result == 0) result = zs_queue_reserve(&g_call_queue, EM_CALL_RECORDS);
    if (result == 0) g_parts |= PART_CALLS;
    zs_mutex_unlock(&g_call_mutex);
    if (result != 0) return result;
    zs_mutex_lock(&g_interface_lock);
    result = zs_sem_create(&g_wait_sem);
    zs_mutex_unlock(&g_interface_lock);
    if (result != 0) return result;
    if ((result = zs_notice_queue_init(&g_ops, EM_CALL_RECORDS)) != 0) return result;
    g_parts |= PART_OPS;
    if ((result = zs_timer_wheel_init(&g_wheel)) != 0) return result;
    g_parts |= PART_WHEEL;
    if ((result = zs_poller_create(&g_poller)) != 0) return result;
    g_parts |= PART_POLLER;
    if ((result = zs_poller_add_fd(g_poller, g_ops.read_fd)) != 0) return result;
    zs_mutex_lock(&g_call_mutex);
    // Last step on purpose: from here other threads may push calls and signal the pipe. Calls
    // posted while the init handler still runs stay queued until the loop starts.
    g_accepting = true;
    zs_mutex_unlock(&g_call_mutex);
    return 0;
}

int run_loop() {
    while (zs_thread_state_get(&g_state) == ZS_THREAD_RUNNING) {
        // Messages posted since the last round are filed before expiry is looked at, so a cancel
        // already in the queue reaches its timer before that timer can fire.
        int result = handle_new_ops();
        if (result == 0) result = handle_timeouts();
        if (result == 0) result = handle_completions();
        if (result != 0) return result;
        int32_t fds[1];
        // The 10 limits how long a timer or a stop request goes unseen when no notice arrives.
        zs_poller_wait(g_poller, 1, fds, nullptr, 10);
        zs_notice_pipe_consume(g_ops.read_fd);
    }
    return 0;
}

void fail(int result) {
    g_init_result = result;
    // The error is stored before tear_down wakes the callers, so one that returns with
    // DXE_ERR_THREAD_ENDED can already read the cause.
    em_set_critical_error(static_cast<uint32_t>(result));
    tear_down();
    zs_thread_state_set(&g_state, ZS_THREAD_STOPPED);
}

void* thread_main(void*) {
    int result = set_up();
    if (result == 0 && g_init != nullptr) result = g_init(g_init_argument);
    if (result != 0) {
        // The exit handler is not called on this path, nor when the loop breaks later, so an init
        // handler that fails has to undo its own work.
        fail(result);
        return nullptr;
    }
    zs_timer_wheel_update(&g_wheel);
    zs_thread_state_set(&g_state, ZS_THREAD_RUNNING);
    result = run_loop();
    if (result != 0) {
        // The loop broke: callers learn it from the critical error.
        zs_mutex_lock(&g_stop_lock);
        zs_thread_state_set(&g_state, ZS_THREAD_STOPPING);
        zs_mutex_unlock(&g_stop_lock);
        fail(result);
        return nullptr;
    }
    zs_mutex_lock(&g_stop_lock);
    zs_thread_state_set(&g_state, ZS_THREAD_STOPPING);
    zs_mutex_unlock(&g_stop_lock);
    // Calls queued behind the stop are answered before the modules go.
    end_calls();
    if (g_exit != nullptr) g_exit(g_exit_argument);
    // This calls end_calls a second time, which then finds the queue already empty. STOPPED is set
    // only after it, because em_start_thread may build everything anew as soon as it sees that
    // state.
    tear_down();
    zs_thread_state_set(&g_state, ZS_THREAD_STOPPED);
    return nullptr;
}

// Shared by em_post and em_post_and_wait. It blocks while all records are in use and gives up when
// the thread stops accepting. On a refusal the message has not been taken over and still belongs
// to the caller.
int post_function(em_handler handler, void* message, int waiting) {
    if (handler == nullptr) return ZS_ERR_NO_CALLBACK;
    zs_mutex_lock(&g_call_mutex);
    while (g_accepting && g_free_call < 0) zs_cond_wait(&g_call_cond, &g_call_mutex);
    if (!g_accepting) {
        zs_mutex_unlock(&g_call_mutex);
        return DXE_ERR_THREAD_ENDED;
    }
    call_record* call = &g_calls[g_free_call];
    g_free_call = call->next_free;
    call->handler = handler;
    call->message = message;
    call->waiting = waiting;
    // As many queue nodes as call records are reserved: the push cannot fail.
    int result = zs_queue_push_no_alloc(&g_call_queue, call);
    // Signalled while g_call_mutex is still held: end_calls needs that mutex before tear_down can
    // go on to close the pipe.
    if (result == 0) result = zs_notice_pipe_signal(g_ops.write_fd);
    zs_mutex_unlock(&g_call_mutex);
    return result;
}

// Takes over the message and frees it if the push fails. The id is handed out before the push, so
// out_id is written even when an error is returned.
int post_op(zs_op_msg* msg, uint32_t* out_id) {
    msg->msg_id = next_msg_id();
    if (out_id != nullptr) *out_id = msg->msg_id;
    int result = zs_notice_queue_push(&g_ops, msg);
    if (result != 0) free_msg(msg);
    return result;
}

}  // namespace

// Returns only when the thread has finished its set-up and init handler, or failed in them. The
// handlers are stored before the thread is created because thread_main reads them without a lock.
int em_start_thread(em_thread_handler init, void* init_argument, em_thread_handler exit, void* exit_argument) {
    int32_t state = zs_thread_state_get(&g_state);
    if (state != ZS_THREAD_CREATED && state != ZS_THREAD_STOPPED) return ZS_ERR_ALREADY_RUNNING;
    g_init = init;
    g_init_argument = init_argument;
    g_exit = exit;
    g_exit_argument = exit_argument;
    g_init_result = 0;
    zs_thread_state_set(&g_state, ZS_THREAD_CREATED);
    int result = zs_create_thread(thread_main, EM_THREAD_STACK, nullptr, &g_thread);
    if (result == 0) zs_name_thread(g_thread, "manager");
    if (result != 0) {
        zs_thread_state_set(&g_state, ZS_THREAD_STOPPED);
        return result;
    }
    while (zs_thread_state_get(&g_state) == ZS_THREAD_CREATED) zs_sleep(1);
    if (zs_thread_state_get(&g_state) != ZS_THREAD_STOPPED) {
        g_joinable = true;
        return 0;
    }
    // The thread stopped before it was seen running: it is joined at once, so em_stop_thread has
    // nothing left to join, and the code that fail stored is returned.
    zs_join_thread(g_thread);
    return g_init_result;
}

int em_stop_thread() {
    if (zs_thread_state_get(&g_state) == ZS_THREAD_RUNNING) {
        zs_thread_state_set(&g_state, ZS_THREAD_STOP_REQUESTED);
        // The notice wakes the loop at once (it also looks every 10 ms).
        zs_mutex_lock(&g_stop_lock);
        // The state is looked at again under g_stop_lock because the loop may have seen the
        // request by itself and moved to STOPPING. After that the pipe may be closed and must not
        // be signalled.
        if (zs_thread_state_get(&g_state) == ZS_THREAD_STOP_REQUESTED) zs_notice_pipe_signal(g_ops.write_fd);
        zs_mutex_unlock(&g_stop_lock);
        zs_wait_thread_stopped(&g_state, 0);
    }
    // Also a thread that ended by itself after a failure is joined here.
    if (!g_joinable) return -1;
    g_joinable = false;
    return zs_join_thread(g_thread);
}

int em_thread_state() { return zs_thread_state_get(&g_state); }

int em_on_manager_thread() {
    int32_t state = zs_thread_state_get(&g_state);
    // g_thread keeps its value after the thread has ended, so without this test a later thread
    // given the same id would be taken for the manager.
    if (state == ZS_THREAD_STOPPED) return 0;
    return pthread_equal(zs_get_self_thread_id(), g_thread) ? 1 : 0;
}

int em_post_and_wait(em_handler handler, em_wait_head* record) {
    // A wait on the manager thread could never end, since the handler it waits for runs on that
    // very thread.
    if (em_on_manager_thread()) return DXE_ERR_ON_MANAGER_THREAD;
    zs_mutex_lock(&g_interface_lock);
    if (g_waiter != nullptr) {
        zs_mutex_unlock(&g_interface_lock);
        return DXE_ERR_LOADING;
    }
    // The lock is held from here until the answer has been read, so one semaphore serves one
    // caller at a time, and other callers queue at the lock. The record may live on the caller's
    // stack, because this function does not return before the wait is over.
    record->sem = g_wait_sem;
    record->result = 0;
    g_waiter = record;
    int result = post_function(handler, record, 1);
    if (result == 0) result = zs_sem_wait(&record->sem);
    if (result == 0) result = record->result;
    std::memset(&record->sem, 0, sizeof record->sem);
    g_waiter = nullptr;
    zs_mutex_unlock(&g_interface_lock);
    return result;
}

void em_answer(em_wait_head* record, int result) {
    // The result has to be stored before the post: the woken caller reads it at once, and its
    // record may be gone straight after.
    record->result = result;
    zs_sem_post(&record->sem);
}

int em_post(em_handler handler, void* record) { return post_function(handler, record, 0); }

int em_start_timer(zs_op_callback callback, int16_t repeats, uint32_t interval_ms, uint32_t device_id,
                   void* user_data, uint32_t* out_id) {
    if (callback == nullptr) return ZS_ERR_NO_CALLBACK;
    zs_op_msg* msg = nullptr;
    int result = alloc_msg(&msg);
    if (result != 0) return result;
    msg->callback = callback;
    msg->repeat = repeats;
    msg->timeout_ms = interval_ms;
    msg->op.device_id = device_id;
    msg->op.posting_mark = ZS_POSTING_MARK;
    msg->op.user_data = user_data;
    return post_op(msg, out_id);
}

// The cancel is itself a message in the queue that carries the starts, with msg_id naming the
// timer to end. It draws no id of its own, and dispatch frees it. The timer's callback still runs
// once, with EM_RESULT_CANCEL, after this has returned.
int em_cancel_timer(uint32_t msg_id) {
    zs_op_msg* msg = nullptr;
    int result = alloc_msg(&msg);
    if (result != 0) return result;
    msg->control = ZS_MSG_CANCEL_ID;
    msg->msg_id = msg_id;
    result = zs_notice_queue_push(&g_ops, msg);
    if (result != 0) free_msg(msg);
    return result;
}

// A later code replaces an earlier one, and 0 clears the error without logging. The atomic store
// pairs with the load in em_get_critical_error, so any thread may read it without a lock.
int em_set_critical_error(uint32_t code) {
    __atomic_store_n(&g_critical, code, __ATOMIC_RELEASE);
    if (code != 0) {
        zs_write_urgent_log("em_set_critical_error:%d", static_cast<int>(code));
        print_strace();
    }
    return 0;
}

uint32_t em_get_critical_error() { return __atomic_load_n(&g_critical, __ATOMIC_ACQUIRE); }
