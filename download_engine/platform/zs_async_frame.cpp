// The kernel thread: start-up, the pass loop (new messages, time-outs,
// completions, a 10 ms wait), delivery and teardown.
#include "platform/zs_async_frame.h"

#include <cstring>

#include "platform/zs_dns.h"
#include "platform/zs_file_worker.h"
#include "platform/zs_memory.h"
#include "platform/zs_pipe.h"
#include "platform/zs_poller.h"
#include "platform/zs_queue.h"
#include "platform/zs_reactor.h"
#include "platform/zs_result.h"
#include "platform/zs_sem.h"
#include "platform/zs_thread.h"
#include "platform/zs_timer.h"

namespace {

constexpr uint32_t kStack = 256 * 1024;
constexpr uint32_t kQueueCapacity = 16;
// The start and the stop look at the thread's state every millisecond, the
// stop for at most ten seconds.
constexpr uint32_t kStartPollMs = 1;
constexpr int kStopPolls = 10000;
constexpr int kSocketBatch = 100;
constexpr int kFileBatch = 10;
constexpr int kDnsBatch = 100;
constexpr int kWaitingBatch = 10;
constexpr int kCallBatch = 10;
constexpr int kNoticeFds = 5;

struct posted_call {
    zs_posted_function function;
    void* argument;
    int32_t next_free;  // index of the next free record, -1 at the end
};

// Any thread: state word, start result, and the posted-call side.
int32_t g_state = ZS_THREAD_STOPPED;
int32_t g_start_result = 0;
zs_thread_id g_thread;
thread_local bool t_kernel_thread = false;
zs_frame_handler g_init = nullptr;
void* g_init_argument = nullptr;
zs_frame_handler g_uninit = nullptr;
void* g_uninit_argument = nullptr;

pthread_mutex_t g_call_mutex = PTHREAD_MUTEX_INITIALIZER;  // pool, accepting flag and pushes
pthread_cond_t g_call_cond = PTHREAD_COND_INITIALIZER;     // a record was freed
posted_call g_calls[ZS_FRAME_CALL_RECORDS];
int32_t g_free_call = -1;
bool g_accepting = false;  // the posted-call queue exists and the loop will run it
zs_queue g_call_queue;
zs_sem g_call_room;

// Kernel thread only.
zs_notice_queue g_msg_queue;  // posted messages; its pipe also notes posted calls
zs_slab* g_msg_slab = nullptr;
zs_timer_wheel g_wheel;
zs_poller* g_poller = nullptr;
zs_list g_expired;
zs_list g_waiting;
// Receives that finished on this thread, to be delivered from the loop, in
// order, chained by chain_next (free while the reactor has no part in them).
struct received_here_list {
    zs_op_msg* head;
    zs_op_msg* tail;
    uint32_t count;
};
received_here_list g_received_here;

void push_received_here(zs_op_msg* msg) {
    msg->chain_next = nullptr;
    if (g_received_here.tail == nullptr) g_received_here.head = msg; else g_received_here.tail->chain_next = msg;
    g_received_here.tail = msg;
    ++g_received_here.count;
}

zs_op_msg* pop_received_here() {
    zs_op_msg* msg = g_received_here.head;
    g_received_here.head = msg->chain_next;
    if (g_received_here.head == nullptr) g_received_here.tail = nullptr;
    msg->chain_next = nullptr;
    --g_received_here.count;
    return msg;
}
zs_list g_cancelled_ids;
uint32_t g_msg_counter = 0;
zs_op_msg* g_live = nullptr;  // every message taken from the slab and not yet freed
int g_fds[kNoticeFds] = {-1, -1, -1, -1, -1};

enum started_part { PART_SLABS = 1, PART_QUEUES = 2, PART_REACTOR = 4, PART_FILES = 8, PART_DNS = 16, PART_WHEEL = 32,
                    PART_POLLER = 64 };
int g_started = 0;

// Messages ---------------------------------------------------------------

int alloc_msg(zs_op_msg** out) {
    void* block = nullptr;
    int result = zs_slab_alloc(g_msg_slab, &block);
    if (result != 0) return result;
    if (block == nullptr) return ZS_ERR_NO_MEMORY;
    zs_op_msg* msg = static_cast<zs_op_msg*>(block);
    std::memset(msg, 0, sizeof(*msg));
    msg->wheel_slot = ZS_TIMER_SLOT_NONE;
    msg->live_next = g_live;
    if (g_live != nullptr) g_live->live_prev = msg;
    g_live = msg;
    *out = msg;
    return 0;
}

void free_msg(zs_op_msg* msg) {
    if (msg->control == ZS_MSG_NORMAL) zs_free_op_para(&msg->op);
    if (msg->live_prev != nullptr) msg->live_prev->live_next = msg->live_next; else g_live = msg->live_next;
    if (msg->live_next != nullptr) msg->live_next->live_prev = msg->live_prev;
    zs_slab_free(g_msg_slab, msg);
}

zs_op_msg* find_live(uint32_t msg_id) {
    for (zs_op_msg* msg = g_live; msg != nullptr; msg = msg->live_next) {
        if (msg->control == ZS_MSG_NORMAL && msg->msg_id == msg_id) return msg;
    }
    return nullptr;
}

bool list_remove(zs_list* list, void* data) {
    for (zs_list_node* node = list->head.next; node != &list->head; node = node->next) {
        if (node->data == data) {
            zs_list_erase(list, node);
            return true;
        }
    }
    return false;
}

bool list_has(zs_list* list, void* data) {
    for (zs_list_node* node = list->head.next; node != &list->head; node = node->next) {
        if (node->data == data) return true;
    }
    return false;
}

void* id_key(uint32_t id) { return reinterpret_cast<void*>(static_cast<uintptr_t>(id)); }

bool in_flight(const zs_op_msg* msg) {
    int state = zs_msg_state(msg);
    return state == ZS_MSG_POSTED || state == ZS_MSG_RUNNING;
}

void take_off_wheel(zs_op_msg* msg) {
    zs_op_msg* found = nullptr;
    zs_timer_wheel_remove(&g_wheel, msg, zs_msg_id_compare, msg->wheel_slot, &found);
}

void take_off_wheel_cb(zs_op_msg* msg, void*) { take_off_wheel(msg); }

uint32_t elapsed_of(const zs_op_msg* msg) {
    uint32_t now = zs_timer_wheel_last_tick(&g_wheel);
    return zs_time_after(now, msg->start_tick) ? now - msg->start_tick : 0;
}

int handle_new_msgs();
int handle_msg(zs_op_msg* msg);

// Calls the callback, then puts a repeating message back or frees it.
int notify(zs_op_msg* msg, int result, uint32_t elapsed) {
    int critical = get_critical_error();
    if (result == ZS_RESULT_TIMEOUT && critical != 0) result = critical;
    if (msg->callback == nullptr) {
        set_critical_error(ZS_ERR_NO_CALLBACK_CRITICAL);
    } else {
        msg->callback(&msg->op, result, msg->repeat, elapsed, msg->msg_id);
    }
    int status = 0;
    if (msg->repeat != 0) {
        status = handle_msg(msg);
    } else {
        free_msg(msg);
    }
    if (status != 0) return status;
    return handle_new_msgs();
}

// Workers ----------------------------------------------------------------

int start_op(zs_op_msg* msg) {
    switch (msg->op.device_type) {
    case ZS_DEVICE_FILE:
        return zs_file_post(msg);
    case ZS_DEVICE_TCP:
        // Data already waiting on an idle socket is taken here: no hand-off
        // to the reactor thread and back, no wake-up of either thread.
        if (zs_reactor_receive_here(msg)) {
            zs_msg_set_state(msg, ZS_MSG_POSTED);
            push_received_here(msg);
            return 0;
        }
        return register_socket(msg);
    case ZS_DEVICE_UDP:
        return register_socket(msg);
    default:
        if (msg->op.operation_type == ZS_OP_RESOLVE) return zs_dns_post(msg);
        return 0;  // a timer lives on the wheel only
    }
}

bool received_here(const zs_op_msg* msg) {
    for (const zs_op_msg* it = g_received_here.head; it != nullptr; it = it->chain_next) {
        if (it == msg) return true;
    }
    return false;
}

int cancel_op(zs_op_msg* msg, int reason) {
    // A receive that finished here is delivered with the cancel or time-out.
    if (received_here(msg)) {
        zs_msg_set_state(msg, reason);
        return 0;
    }
    switch (msg->op.device_type) {
    case ZS_DEVICE_FILE:
        return zs_file_cancel(msg, reason);
    case ZS_DEVICE_TCP:
    case ZS_DEVICE_UDP:
        return unregister_socket(msg, reason);
    default:
        if (msg->op.operation_type == ZS_OP_RESOLVE) return zs_dns_cancel(msg, reason);
        return 0;
    }
}

// Handling posted messages ------------------------------------------------

int handle_cancel_id(uint32_t id) {
    zs_op_msg key;
    key.msg_id = id;
    zs_op_msg* found = nullptr;
    zs_timer_wheel_remove(&g_wheel, &key, zs_msg_id_compare, ZS_TIMER_SLOT_ANY, &found);
    if (found != nullptr) {
        if (in_flight(found)) return cancel_op(found, ZS_MSG_CANCELLED);
        if (found->queued == 0) {
            found->repeat = 0;
            zs_msg_set_state(found, ZS_MSG_CANCELLED);
            return zs_list_push(&g_waiting, found);
        }
        return 0;
    }
    for (zs_list_node* node = g_expired.head.next; node != &g_expired.head; node = node->next) {
        zs_op_msg* msg = static_cast<zs_op_msg*>(node->data);
        if (msg->msg_id != id) continue;
        msg->repeat = 1;
        zs_msg_set_cancel_bit(msg);
        return 0;
    }
    for (zs_list_node* node = g_waiting.head.next; node != &g_waiting.head; node = node->next) {
        zs_op_msg* msg = static_cast<zs_op_msg*>(node->data);
        if (msg->msg_id != id) continue;
        zs_msg_set_state(msg, ZS_MSG_CANCELLED);
        return 0;
    }
    // Remembered only while a message with that id still lives (one timed out
    // at its worker); an id already delivered would only pile up.
    if (find_live(id) != nullptr && !list_has(&g_cancelled_ids, id_key(id))) {
        return zs_list_push(&g_cancelled_ids, id_key(id));
    }
    return 0;
}

int handle_msg(zs_op_msg* msg) {
    if (msg->control == ZS_MSG_CANCEL_DEVICE) {
        int result = zs_reactor_cancel_device(static_cast<int>(msg->op.device_id), take_off_wheel_cb, nullptr);
        for (zs_op_msg* done = g_received_here.head; done != nullptr; done = done->chain_next) {
            if (done->op.device_id == msg->op.device_id) zs_msg_set_state(done, ZS_MSG_CANCELLED);
        }
        free_msg(msg);
        return result;
    }
    if (msg->control == ZS_MSG_CANCEL_ID) {
        uint32_t id = msg->msg_id;
        free_msg(msg);
        return handle_cancel_id(id);
    }
    if (msg->repeat <= 0 && msg->repeat != -1) {
        free_msg(msg);
        return 0;
    }
    zs_msg_set_state(msg, ZS_MSG_IDLE);
    msg->queued = 0;
    msg->result = 0;
    if (msg->timeout_ms == 0) {
        msg->repeat = 0;
        zs_msg_set_state(msg, ZS_MSG_TIMED_OUT);
        return zs_list_push(&g_waiting, msg);
    }
    msg->start_tick = zs_timer_wheel_last_tick(&g_wheel);
    int32_t slot = ZS_TIMER_SLOT_NONE;
    int result = zs_timer_wheel_add(&g_wheel, msg->timeout_ms, msg, &slot);
    if (result != 0) return result;
    msg->wheel_slot = static_cast<int16_t>(slot);
    return start_op(msg);
}

int handle_new_msgs() {
    zs_timer_wheel_update(&g_wheel);
    for (;;) {
        void* data = nullptr;
        int result = zs_queue_pop(&g_msg_queue.queue, &data);
        if (result != 0) return result;
        if (data == nullptr) return 0;
        result = handle_msg(static_cast<zs_op_msg*>(data));
        if (result != 0) return result;
    }
}

int handle_timeouts() {
    zs_timer_wheel_update(&g_wheel);
    int result = zs_timer_wheel_pop_expired(&g_wheel, &g_expired);
    if (result != 0) return result;
    while (zs_list_size(&g_expired) > 0) {
        void* data = nullptr;
        zs_list_pop(&g_expired, &data);
        zs_op_msg* msg = static_cast<zs_op_msg*>(data);
        if (in_flight(msg)) {
            result = cancel_op(msg, ZS_MSG_TIMED_OUT);
        } else {
            if (msg->repeat > 0) --msg->repeat;
            int answer = zs_msg_cancel_bit(msg) ? ZS_RESULT_CANCEL : ZS_RESULT_TIMEOUT;
            result = notify(msg, answer, msg->timeout_ms);
        }
        if (result != 0) return result;
    }
    return 0;
}

// A message back from a worker, delivered once its last entry is back.
int op_finished(zs_op_msg* msg) {
    if (msg->queued != 0) return 0;
    take_off_wheel(msg);
    int result;
    switch (zs_msg_state(msg)) {
    case ZS_MSG_CANCELLED:
        msg->repeat = 0;
        result = ZS_RESULT_CANCEL;
        break;
    case ZS_MSG_POSTED:
    case ZS_MSG_RUNNING:
        if (msg->repeat != -1) --msg->repeat;
        result = msg->result;
        break;
    case ZS_MSG_TIMED_OUT:
        if (msg->repeat != -1) --msg->repeat;
        result = list_remove(&g_cancelled_ids, id_key(msg->msg_id)) ? ZS_RESULT_CANCEL : ZS_RESULT_TIMEOUT;
        break;
    default:
        msg->repeat = 0;
        result = 0;
        break;
    }
    zs_msg_set_state(msg, ZS_MSG_IDLE);
    return notify(msg, result, elapsed_of(msg));
}

int local_finished(zs_op_msg* msg) {
    int state = zs_msg_state(msg);
    if (state != ZS_MSG_TIMED_OUT && state != ZS_MSG_CANCELLED) return ZS_ERR_NOT_SUPPORTED;
    zs_msg_set_state(msg, ZS_MSG_IDLE);
    if (state == ZS_MSG_TIMED_OUT) return notify(msg, ZS_RESULT_TIMEOUT, 0);
    return notify(msg, ZS_RESULT_CANCEL, elapsed_of(msg));
}

int pop_call(posted_call** out) {
    *out = nullptr;
    void* data = nullptr;
    int result = zs_queue_pop_keep(&g_call_queue, &data);
    if (result != 0 || data == nullptr) return result;
    zs_queue_adjust(&g_call_queue);
    zs_sem_post(&g_call_room);
    *out = static_cast<posted_call*>(data);
    return 0;
}

void free_call(posted_call* call) {
    pthread_mutex_lock(&g_call_mutex);
    call->next_free = g_free_call;
    g_free_call = static_cast<int32_t>(call - g_calls);
    pthread_cond_signal(&g_call_cond);
    pthread_mutex_unlock(&g_call_mutex);
}

// Receives of one socket that finished here and are not yet delivered.
uint32_t received_here_of(uint32_t device_id) {
    uint32_t count = 0;
    for (zs_op_msg* msg = g_received_here.head; msg != nullptr; msg = msg->chain_next) {
        if (msg->op.device_id == device_id) ++count;
    }
    return count;
}

int handle_completions() {
    for (;;) {
        bool any = false;
        int result = 0;
        // Only those that finished before this pass: a callback's next receive
        // waits for the next pass, after the posted calls of this one.
        for (uint32_t i = g_received_here.count; i > 0 && result == 0; --i) {
            zs_op_msg* msg = pop_received_here();
            uint32_t reactor = 0;
            zs_reactor_get_pending_count(static_cast<int>(msg->op.device_id), &reactor);
            msg->op.pending_op_count = static_cast<uint16_t>(reactor + received_here_of(msg->op.device_id));
            any = true;
            result = op_finished(msg);
        }
        for (int i = 0; i < kSocketBatch && result == 0; ++i) {
            zs_op_msg* msg = nullptr;
            result = get_complete_socket_msg(&msg);
            if (result != 0 || msg == nullptr) break;
            any = true;
            result = op_finished(msg);
        }
        for (int i = 0; i < kFileBatch && result == 0; ++i) {
            zs_op_msg* msg = nullptr;
            result = zs_file_get_result(&msg);
            if (result != 0 || msg == nullptr) break;
            any = true;
            result = op_finished(msg);
        }
        for (int i = 0; i < kDnsBatch && result == 0; ++i) {
            zs_op_msg* msg = nullptr;
            result = zs_dns_get_result(&msg);
            if (result != 0 || msg == nullptr) break;
            any = true;
            result = op_finished(msg);
        }
        for (int i = 0; i < kWaitingBatch && result == 0 && zs_list_size(&g_waiting) > 0; ++i) {
            void* data = nullptr;
            zs_list_pop(&g_waiting, &data);
            any = true;
            result = local_finished(static_cast<zs_op_msg*>(data));
        }
        for (int i = 0; i < kCallBatch && result == 0; ++i) {
            posted_call* call = nullptr;
            result = pop_call(&call);
            if (result != 0 || call == nullptr) break;
            any = true;
            call->function(call->argument);
            free_call(call);
            result = handle_new_msgs();
        }
        if (result == 0) result = handle_timeouts();
        if (result != 0) return result;
        if (!any) return 0;
    }
}

// Start-up and teardown ------------------------------------------------------

void teardown() {
    if (g_started & PART_POLLER) zs_poll_destroy(g_poller);
    g_poller = nullptr;
    if (g_started & PART_WHEEL) zs_timer_wheel_uninit(&g_wheel);
    if (g_started & PART_DNS) zs_dns_stop();
    if (g_started & PART_FILES) zs_file_workers_stop();
    if (g_started & PART_REACTOR) zs_reactor_uninit();
    if (g_started & PART_QUEUES) {
        pthread_mutex_lock(&g_call_mutex);
        g_accepting = false;
        pthread_cond_broadcast(&g_call_cond);
        pthread_mutex_unlock(&g_call_mutex);
        posted_call* call = nullptr;
        do {
            pop_call(&call);
            if (call != nullptr) free_call(call);
        } while (call != nullptr);
        zs_sem_destroy(&g_call_room);
        zs_queue_uninit(&g_call_queue);
        zs_notice_queue_uninit(&g_msg_queue);
    }
    // Messages still pending are dropped without a callback; what their
    // operation owns (a send's buffer) goes with them.
    while (g_live != nullptr) {
        if (g_live->control == ZS_MSG_NORMAL) zs_release_dropped_op(&g_live->op);
        free_msg(g_live);
    }
    zs_list_clear(&g_expired);
    zs_list_clear(&g_waiting);
    g_received_here = received_here_list{};
    zs_list_clear(&g_cancelled_ids);
    if (g_started & PART_SLABS) {
        zs_destroy_slab(g_msg_slab);
        g_msg_slab = nullptr;
        zs_op_para_uninit();
    }
    g_started = 0;
}

int start_up() {
    zs_ignore_sigpipe();
    zs_list_init(&g_expired);
    zs_list_init(&g_waiting);
    g_received_here = received_here_list{};
    zs_list_init(&g_cancelled_ids);
    int result = zs_create_slab(sizeof(zs_op_msg), ZS_FRAME_MSG_SLAB_ITEMS, 0, &g_msg_slab);
    if (result == 0) result = zs_op_para_init();
    if (result != 0) {
        if (g_msg_slab != nullptr) zs_destroy_slab(g_msg_slab);
        g_msg_slab = nullptr;
        return result;
    }
    g_started |= PART_SLABS;
    pthread_mutex_lock(&g_call_mutex);
    for (int i = 0; i < ZS_FRAME_CALL_RECORDS; ++i) g_calls[i].next_free = i + 1 < ZS_FRAME_CALL_RECORDS ? i + 1 : -1;
    g_free_call = 0;
    pthread_mutex_unlock(&g_call_mutex);

    result = zs_notice_queue_init(&g_msg_queue, kQueueCapacity);
    if (result != 0) return result;
    result = zs_queue_init(&g_call_queue, kQueueCapacity);
    if (result == 0) result = zs_queue_reserve(&g_call_queue, kQueueCapacity);
    if (result == 0) result = zs_sem_create(&g_call_room);
    if (result != 0) {
        zs_queue_uninit(&g_call_queue);
        zs_notice_queue_uninit(&g_msg_queue);
        return result;
    }
    g_started |= PART_QUEUES;
    pthread_mutex_lock(&g_call_mutex);
    g_accepting = true;
    pthread_mutex_unlock(&g_call_mutex);
    g_fds[0] = g_msg_queue.read_fd;

    if ((result = zs_reactor_init(&g_fds[1])) != 0) return result;
    g_started |= PART_REACTOR;
    if ((result = zs_file_workers_start(&g_fds[2], &g_fds[3])) != 0) return result;
    g_started |= PART_FILES;
    if ((result = zs_dns_start(&g_fds[4])) != 0) return result;
    g_started |= PART_DNS;
    if ((result = zs_timer_wheel_init(&g_wheel)) != 0) return result;
    g_started |= PART_WHEEL;
    if ((result = zs_poll_create(ZS_POLLER_DEFAULT_CAPACITY, &g_poller)) != 0) return result;
    g_started |= PART_POLLER;
    for (int& fd : g_fds) {
        if ((result = zs_poll_add(g_poller, fd, ZS_POLL_WANT_READ, &fd)) != 0) return result;
    }
    if (g_init != nullptr && (result = g_init(g_init_argument)) != 0) return result;
    zs_timer_wheel_update(&g_wheel);
    return 0;
}

int run_loop() {
    while (zs_thread_state_get(&g_state) == ZS_THREAD_RUNNING) {
        int result = handle_new_msgs();
        if (result == 0) result = handle_timeouts();
        if (result == 0) result = handle_completions();
        if (result != 0) return result;
        // Messages and calls posted by this pass's callbacks are handled at once.
        // Only the pipes that woke the wait are drained (a pass reads no idle
        // pipe). Every queue is looked at to its end after the drain, so a
        // notice written since is never lost; one written after the wait
        // stays in its pipe and wakes the next wait at once.
        const bool own_posts = zs_queue_size(&g_msg_queue.queue) > 0 || zs_queue_size(&g_call_queue) > 0;
        if (zs_poll_wait(g_poller, own_posts ? 0 : 10) <= 0) continue;
        for (int32_t index = -1; zs_poll_next_ready(g_poller, &index) == 0;) {
            zs_notice_pipe_drain(*static_cast<int*>(zs_poll_user_data(g_poller, index)));
        }
    }
    return 0;
}

void* frame_main(void*) {
    t_kernel_thread = true;
    int result = start_up();
    if (result != 0) {
        g_start_result = result;
        set_critical_error(result);
        teardown();
        zs_set_thread_stopped(&g_state);
        return nullptr;
    }
    g_start_result = 0;
    zs_thread_state_set(&g_state, ZS_THREAD_RUNNING);
    result = run_loop();
    if (result != 0) set_critical_error(result);
    zs_thread_state_set(&g_state, ZS_THREAD_STOPPING);
    // No socket operation runs while the modules stop: they free the buffers
    // of operations still out and close their sockets without a race.
    zs_reactor_stop_thread();
    if (g_uninit != nullptr) g_uninit(g_uninit_argument);
    teardown();
    zs_set_thread_stopped(&g_state);
    return nullptr;
}

// The kernel thread looks at its own queue before it waits, so its own posts
// need no notice byte; another thread's post wakes it.
int push_msg(zs_op_msg* msg) {
    if (t_kernel_thread) return zs_queue_push(&g_msg_queue.queue, msg);
    return zs_notice_queue_push_batched(&g_msg_queue, msg, nullptr);
}

int queue_control(uint8_t control, uint32_t msg_id, uint32_t device_id, uint16_t device_type) {
    zs_op_msg* msg = nullptr;
    int result = alloc_msg(&msg);
    if (result != 0) return result;
    msg->control = control;
    msg->msg_id = msg_id;
    msg->op.device_id = device_id;
    msg->op.device_type = device_type;
    result = push_msg(msg);
    if (result != 0) free_msg(msg);
    return result;
}

}  // namespace

int zs_async_frame_start(zs_frame_handler init, void* init_argument, zs_frame_handler uninit, void* uninit_argument) {
    if (zs_thread_state_get(&g_state) != ZS_THREAD_STOPPED) return ZS_ERR_ALREADY_RUNNING;
    g_init = init;
    g_init_argument = init_argument;
    g_uninit = uninit;
    g_uninit_argument = uninit_argument;
    g_start_result = 0;
    zs_thread_state_set(&g_state, ZS_THREAD_CREATED);
    int result = zs_create_thread(frame_main, kStack, nullptr, &g_thread);
    if (result == 0) zs_name_thread(g_thread, "kernel");
    if (result != 0) {
        zs_thread_state_set(&g_state, ZS_THREAD_STOPPED);
        return result;
    }
    while (zs_thread_state_get(&g_state) == ZS_THREAD_CREATED) zs_sleep(kStartPollMs);
    if (zs_thread_state_get(&g_state) == ZS_THREAD_STOPPED) {
        zs_join_thread(g_thread);
        return g_start_result;
    }
    return 0;
}

int zs_async_frame_stop() {
    int32_t running = ZS_THREAD_RUNNING;
    if (!__atomic_compare_exchange_n(&g_state, &running, static_cast<int32_t>(ZS_THREAD_STOP_REQUESTED), false,
                                     __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE) &&
        running != ZS_THREAD_STOPPING) {
        return 0;
    }
    for (int poll = 0; poll < kStopPolls && zs_thread_state_get(&g_state) != ZS_THREAD_STOPPED; ++poll) {
        zs_sleep(kStartPollMs);
    }
    return zs_join_thread(g_thread);
}

int zs_async_frame_is_running() { return zs_thread_state_get(&g_state) == ZS_THREAD_RUNNING ? 1 : 0; }

int zs_post_function(zs_posted_function function, void* argument) {
    if (function == nullptr) return ZS_ERR_NO_CALLBACK;
    pthread_mutex_lock(&g_call_mutex);
    while (g_accepting && g_free_call < 0) pthread_cond_wait(&g_call_cond, &g_call_mutex);
    if (!g_accepting) {
        pthread_mutex_unlock(&g_call_mutex);
        return ZS_ERR_NOT_SUPPORTED;
    }
    posted_call* call = &g_calls[g_free_call];
    g_free_call = call->next_free;
    call->function = function;
    call->argument = argument;
    // Every record has a reserved node, so the push finds room but for a
    // moment when the kernel thread has just freed a record.
    int result;
    while ((result = zs_queue_push_no_alloc(&g_call_queue, call)) == ZS_ERR_QUEUE_FULL) {
        pthread_mutex_unlock(&g_call_mutex);
        zs_sem_wait(&g_call_room);
        pthread_mutex_lock(&g_call_mutex);
    }
    // The kernel thread takes its own posts before it waits (run_loop), so
    // they need no notice byte; another thread's post wakes it.
    if (result == 0 && !t_kernel_thread) zs_notice_pipe_signal(g_msg_queue.write_fd);
    pthread_mutex_unlock(&g_call_mutex);
    return result;
}

int zs_post_device_op(const zs_device_op* op, zs_op_callback callback, int16_t repeat, uint32_t timeout_ms,
                      uint32_t* out_msg_id) {
    if (callback == nullptr) return ZS_ERR_NO_CALLBACK;
    if (op == nullptr) return ZS_ERR_BAD_ARGUMENT;
    if (op->device_type != 0 && op->operation_type != 0 && (op->device_type & op->operation_type) == 0) {
        return ZS_ERR_OP_NOT_ALLOWED;
    }
    zs_op_msg* msg = nullptr;
    int result = alloc_msg(&msg);
    if (result != 0) return result;
    msg->callback = callback;
    msg->repeat = repeat;
    msg->timeout_ms = timeout_ms;
    msg->op = *op;
    msg->op.pending_op_count = 0;
    msg->op.para = nullptr;
    result = zs_copy_op_para(&msg->op, op);
    if (result != 0) {
        msg->op.operation_type = ZS_OP_NONE;
        free_msg(msg);
        return result;
    }
    if (++g_msg_counter == 0) ++g_msg_counter;
    msg->msg_id = g_msg_counter;
    if (out_msg_id != nullptr) *out_msg_id = msg->msg_id;
    result = push_msg(msg);
    if (result != 0) free_msg(msg);
    return result;
}

int zs_start_timer(zs_op_callback callback, int16_t repeat, uint32_t interval_ms, uint32_t device_id, void* user_data,
                   uint32_t* out_msg_id) {
    zs_device_op op = {};
    op.device_id = device_id;
    op.posting_mark = ZS_POSTING_MARK;
    op.user_data = user_data;
    return zs_post_device_op(&op, callback, repeat, interval_ms, out_msg_id);
}

int zs_cancel_message(uint32_t msg_id) { return queue_control(ZS_MSG_CANCEL_ID, msg_id, 0, 0); }
int zs_cancel_timer(uint32_t msg_id) { return zs_cancel_message(msg_id); }

int zs_cancel_device_ops(uint32_t device_id, uint16_t device_type) {
    if (device_type != ZS_DEVICE_TCP && device_type != ZS_DEVICE_UDP) return ZS_ERR_NOT_SUPPORTED;
    return queue_control(ZS_MSG_CANCEL_DEVICE, 0, device_id, device_type);
}

int zs_get_socket_pending_op_count(uint32_t device_id, uint16_t device_type, uint32_t* out_count) {
    if (device_type != ZS_DEVICE_TCP && device_type != ZS_DEVICE_UDP) return ZS_ERR_NOT_SUPPORTED;
    int result = handle_new_msgs();
    if (result != 0) return result;
    result = zs_reactor_get_pending_count(static_cast<int>(device_id), out_count);
    if (result == 0 && device_type == ZS_DEVICE_TCP) *out_count += received_here_of(device_id);
    return result;
}
