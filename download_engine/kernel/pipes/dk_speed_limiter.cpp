// Two queues of limited socket operations and their byte budgets.
#include "kernel/pipes/dk_speed_limiter.h"

#include <cstring>
#include <initializer_list>

#include "kernel/pipes/dk_socket_proxy.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_list.h"
#include "platform/zs_memory.h"
#include "platform/zs_result.h"
#include "platform/zs_settings.h"
#include "platform/zs_speed.h"
#include "platform/zs_thread.h"

namespace {

// Holds all that one direction owns, so pump, renew and free_queue serve receives and sends alike.
// An item must go back to the pool of the same Direction it was taken from.
struct Direction {
    DK_SPEED_DIRECTION state;
    zs_speed_calculator calc;  // bytes per second over the last 5 s
    zs_list queue;             // DK_SPEED_OP in arrival order
    zs_slab* pool;             // queue items
};

Direction g_recv;
Direction g_send;
uint32_t g_steps = 0;         // timer steps since init
uint32_t g_timer_id = 0;      // 0 while no timer runs
bool g_ready = false;
DK_SPEED_LIMIT_HOOKS g_hooks = {};

uint32_t system_clock() {
    uint32_t now = 0;
    zs_time_ms(&now);
    return now;
}
uint32_t device_recv_total() { return zs_get_tcp_recv_bytes() + zs_get_udp_recv_bytes(); }
uint32_t device_send_total() { return zs_get_tcp_send_bytes() + zs_get_udp_send_bytes(); }

int issue_to_proxy(const DK_SPEED_OP* op) {
    if (op->is_send) return op->device_type == ZS_DEVICE_UDP ? dk_socket_proxy_do_sendto(op) : dk_socket_proxy_do_send(op);
    return op->device_type == ZS_DEVICE_UDP ? dk_socket_proxy_do_recvfrom(op) : dk_socket_proxy_do_recv(op);
}

// Returns a function pointer rather than a time, hence the double call clock_fn()() at its users.
uint32_t (*clock_fn())() { return g_hooks.clock_ms ? g_hooks.clock_ms : system_clock; }

// Runs on a copy whose item has already left the queue, so the pending count handed to the
// callback no longer includes this operation.
void report_cancelled(DK_SPEED_OP* op) {
    uint32_t pending = 0;
    int (*peek)(int32_t, uint16_t, uint32_t*) = g_hooks.pending_count ? g_hooks.pending_count : dk_socket_proxy_peek_op_count;
    peek(op->sock, op->device_type, &pending);
    if (!op->is_send && op->device_type == ZS_DEVICE_UDP) {
        if (op->recvfrom_callback) op->recvfrom_callback(-2, pending, op->buffer, op->length, nullptr, op->user);
    } else if (op->io_callback) {
        op->io_callback(-2, pending, op->buffer, op->length, op->user);
    }
    // Comes after the callback because a close that waited for this socket's operations may finish
    // here, once the last one has been answered.
    dk_socket_proxy_settle(op->sock, op->device_type);
}

// Budget of the coming second: the limit and a tenth while the measured
// speed stays below the limit, nothing once it reaches it. The unsigned sum
// wraps for "no limit" to 429,496,728, which in effect holds nothing back.
void renew(Direction* dir, uint32_t total, uint32_t now) {
    // The unsigned difference stays right when the total wraps: from 4,294,967,000 to 704 is 1,000
    // bytes.
    zs_speed_calculator_add_bytes_at(&dir->calc, total - dir->state.last_total, now);
    dir->state.last_total = total;
    uint32_t speed = 0;
    zs_speed_calculator_get_speed_at(&dir->calc, now, &speed);
    uint32_t limit = dir->state.limit;
    // Assigned, not added, so unspent budget is not carried over. With a limit of 102,400, a
    // measured 90,000 gives 112,640 bytes and a measured 102,400 gives 0. A limit of 0 also gives
    // 0, and operations then leave only through the wait count.
    dir->state.budget = speed < limit ? limit + limit / 10 : 0;
}

// Looks only at the queue head: while it is held, everything behind it stays too, cancelled
// operations included. That keeps the arrival order.
int pump(Direction* dir) {
    if (!g_ready) return ZS_ERR_BAD_ARGUMENT;
    while (zs_list_size(&dir->queue) > 0) {
        DK_SPEED_OP* op = static_cast<DK_SPEED_OP*>(dir->queue.head.next->data);
        // Without a limit an operation goes at once and the budget is left
        // alone: its renewal wraps to some 410 MiB a second, which held fast
        // downloads back.
        if (!op->cancelled && dir->state.limit != DK_SPEED_NO_LIMIT) {
            // With a budget of 5,000, a 3,000-byte operation goes and leaves 2,000; a second one
            // of 3,000 is held. The test also keeps the unsigned subtraction from wrapping. An
            // operation released by the wait count takes nothing from the budget.
            if (op->length < dir->state.budget) {
                dir->state.budget -= op->length;
            } else if (dir->state.waits < DK_SPEED_MAX_WAITS) {
                // Counts pumps, not time. With the timer alone, ten held pumps take about 2 s and
                // the eleventh lets the head go; pumps caused by new arrivals shorten that.
                dir->state.waits++;
                return 0;
            }
            dir->state.waits = 0;
        }
        // Off the queue before anything is called, so that a callback that
        // queues again sees a consistent queue.
        void* popped = nullptr;
        zs_list_pop(&dir->queue, &popped);
        // The copy must be made before the item is freed, as a callback that queues again may be
        // given the same slab item.
        DK_SPEED_OP copy = *op;
        zs_slab_free(dir->pool, op);
        if (copy.cancelled) {
            report_cancelled(&copy);
        } else {
            (g_hooks.issue ? g_hooks.issue : issue_to_proxy)(&copy);
        }
        // After a teardown the queue has been emptied and the pools destroyed, so the loop must
        // not touch dir again.
        if (!g_ready) return 0;  // a callback tore the limiter down
    }
    return 0;
}

// The item comes back zeroed, so the queueing functions set only what differs: cancelled, is_send,
// owned, has_addr and the callbacks are otherwise 0 or null.
int take_item(Direction* dir, DK_SPEED_OP** out) {
    void* item = nullptr;
    int result = zs_slab_alloc(dir->pool, &item);
    if (result != 0) return result;
    if (item == nullptr) return ZS_ERR_NO_MEMORY;
    std::memset(item, 0, sizeof(DK_SPEED_OP));
    *out = static_cast<DK_SPEED_OP*>(item);
    return 0;
}

// When the push fails only the item is returned to its pool. The data buffer is not freed, even
// for an owned send, and stays with the caller.
int append(Direction* dir, DK_SPEED_OP* op) {
    int result = zs_list_push(&dir->queue, op);
    if (result != 0) zs_slab_free(dir->pool, op);
    return result;
}

// Operations still held are dropped unanswered; a send that owns its buffer
// frees it with them.
void free_queue(Direction* dir) {
    void* item = nullptr;
    while (zs_list_size(&dir->queue) > 0) {
        zs_list_pop(&dir->queue, &item);
        DK_SPEED_OP* op = static_cast<DK_SPEED_OP*>(item);
        if (op->owned && op->buffer) zs_free(op->buffer);
        zs_slab_free(dir->pool, item);
    }
}

void destroy_pools() {
    if (g_recv.pool) zs_destroy_slab(g_recv.pool);
    if (g_send.pool) zs_destroy_slab(g_send.pool);
    g_recv.pool = nullptr;
    g_send.pool = nullptr;
}

// A setting of 100 becomes 102,400 bytes per second.
uint32_t limit_from_kb(int kb) { return kb == -1 ? DK_SPEED_NO_LIMIT : static_cast<uint32_t>(kb) * 1024u; }

int queue_send_op(int32_t sock, uint16_t device_type, const char* buffer, uint32_t length,
                  const zs_sockaddr* addr, dk_proxy_io_callback callback, void* user, int owned) {
    if (!g_ready) return ZS_ERR_BAD_ARGUMENT;
    DK_SPEED_OP* op = nullptr;
    int result = take_item(&g_send, &op);
    if (result != 0) return result;
    op->sock = sock;
    op->device_type = device_type;
    op->is_send = 1;
    op->owned = owned ? 1 : 0;
    op->buffer = const_cast<char*>(buffer);
    op->length = length;
    if (addr != nullptr) {
        op->has_addr = 1;
        // The address is copied and need not outlive the call. The data buffer is kept by pointer
        // and must stay valid until the callback.
        op->addr = *addr;
    }
    op->io_callback = callback;
    op->user = user;
    return append(&g_send, op);
}

}  // namespace

void dk_speed_limit_set_hooks(const DK_SPEED_LIMIT_HOOKS* hooks) {
    // The table is copied, so the caller's struct may be a local. Neither init nor uninit resets
    // it.
    g_hooks = hooks ? *hooks : DK_SPEED_LIMIT_HOOKS{};
}

int dk_speed_limit_init() {
    if (g_ready) return ZS_ERR_ALREADY_RUNNING;
    // Clearing first leaves both pool pointers null, which lets destroy_pools run after a failure
    // at any later step.
    std::memset(&g_recv, 0, sizeof(g_recv));
    std::memset(&g_send, 0, sizeof(g_send));
    zs_list_init(&g_recv.queue);
    zs_list_init(&g_send.queue);
    int result = zs_create_slab(sizeof(DK_SPEED_OP), DK_SPEED_POOL_ITEMS, 0, &g_recv.pool);
    if (result == 0) result = zs_create_slab(sizeof(DK_SPEED_OP), DK_SPEED_POOL_ITEMS, 0, &g_send.pool);
    if (result != 0) {
        destroy_pools();
        return result;
    }
    g_steps = 0;
    g_timer_id = 0;
    if (!g_hooks.manual_timer) {
        result = zs_start_timer(dk_speed_limit_on_timer, -1, DK_SPEED_TIMER_MS, 0, nullptr, &g_timer_id);
        if (result != 0) {
            destroy_pools();
            return result;
        }
    }
    int download_kb = -1;
    int upload_kb = -1;
    zs_settings_get_int("system.download_limit_speed", &download_kb);
    zs_settings_get_int("system.upload_limit_speed", &upload_kb);
    g_ready = true;
    dk_speed_limit_set_limits(limit_from_kb(download_kb), limit_from_kb(upload_kb));
    uint32_t now = clock_fn()();
    zs_speed_calculator_init_at(&g_recv.calc, now);
    zs_speed_calculator_init_at(&g_send.calc, now);
    // Starting from the current totals keeps traffic from before init out of the first measured
    // speed.
    g_recv.state.last_total = (g_hooks.recv_total ? g_hooks.recv_total : device_recv_total)();
    g_send.state.last_total = (g_hooks.send_total ? g_hooks.send_total : device_send_total)();
    return 0;
}

int dk_speed_limit_uninit() {
    if (!g_ready) return 0;
    // Cleared before anything is freed, so a queueing or pumping call from here on is refused. The
    // queues are emptied before the pools go, since their items return to those pools.
    g_ready = false;
    free_queue(&g_recv);
    free_queue(&g_send);
    if (g_timer_id != 0) zs_cancel_timer(g_timer_id);
    g_timer_id = 0;
    zs_speed_calculator_uninit(&g_recv.calc);
    zs_speed_calculator_uninit(&g_send.calc);
    destroy_pools();
    return 0;
}

// Takes effect at the next pump, without waiting for a renewal; nothing is pumped here.
int dk_speed_limit_set_limits(uint32_t download, uint32_t upload) {
    g_recv.state.limit = download;
    g_recv.state.budget = download;
    g_send.state.limit = upload;
    g_send.state.budget = upload;
    return 0;
}

int dk_speed_limit_get_direction(int is_send, DK_SPEED_DIRECTION* out) {
    if (out == nullptr) return ZS_ERR_BAD_ARGUMENT;
    *out = is_send ? g_send.state : g_recv.state;
    return 0;
}

// is_send stays 0 from the zeroed item, which routes the operation to the receive calls. A UDP
// receive answers through recvfrom_callback, a TCP one through io_callback.
int dk_speed_limit_queue_recv(int32_t sock, uint16_t device_type, char* buffer, uint32_t length,
                              dk_proxy_io_callback io_callback, dk_proxy_recvfrom_callback recvfrom_callback,
                              void* user, int partial) {
    if (!g_ready) return ZS_ERR_BAD_ARGUMENT;
    DK_SPEED_OP* op = nullptr;
    int result = take_item(&g_recv, &op);
    if (result != 0) return result;
    op->sock = sock;
    op->device_type = device_type;
    op->partial = partial ? 1 : 0;
    op->buffer = buffer;
    op->length = length;
    op->io_callback = io_callback;
    op->recvfrom_callback = recvfrom_callback;
    op->user = user;
    return append(&g_recv, op);
}

int dk_speed_limit_queue_send(int32_t sock, uint16_t device_type, const char* buffer, uint32_t length,
                              const zs_sockaddr* addr, dk_proxy_io_callback callback, void* user) {
    return queue_send_op(sock, device_type, buffer, length, addr, callback, user, 0);
}

int dk_speed_limit_queue_owned_send(int32_t sock, char* buffer, uint32_t length, dk_proxy_io_callback callback,
                                    void* user) {
    return queue_send_op(sock, ZS_DEVICE_TCP, buffer, length, nullptr, callback, user, 1);
}

// Cancelled operations still count until a pump reports them, so their socket does not look idle
// too early. Before init the count is 0 with success.
int dk_speed_limit_count_ops(int32_t sock, uint16_t device_type, uint32_t* out_count) {
    if (out_count == nullptr) return ZS_ERR_BAD_ARGUMENT;
    *out_count = 0;
    if (!g_ready) return 0;
    for (zs_list* queue : {&g_recv.queue, &g_send.queue}) {
        for (zs_list_node* node = queue->head.next; node != &queue->head; node = node->next) {
            const DK_SPEED_OP* op = static_cast<const DK_SPEED_OP*>(node->data);
            if (op->sock == sock && op->device_type == device_type) ++*out_count;
        }
    }
    return 0;
}

// Only marks, so no callback can change a queue while it is being walked. A marked operation needs
// no budget, but still waits for those ahead of it.
int dk_speed_limit_cancel_ops(int32_t sock, uint16_t device_type) {
    if (!g_ready) return 0;
    for (zs_list* queue : {&g_recv.queue, &g_send.queue}) {
        for (zs_list_node* node = queue->head.next; node != &queue->head; node = node->next) {
            DK_SPEED_OP* op = static_cast<DK_SPEED_OP*>(node->data);
            if (op->sock == sock && op->device_type == device_type) op->cancelled = 1;
        }
    }
    return 0;
}

int dk_speed_limit_pump_recv() { return pump(&g_recv); }
int dk_speed_limit_pump_send() { return pump(&g_send); }

int dk_speed_limit_timer_step() {
    if (!g_ready) return ZS_ERR_BAD_ARGUMENT;
    // Steps 5, 10, 15 and so on renew; the first four run on the budget set at init. Renewing
    // before the pumps lets the same step spend the new budget.
    if (++g_steps % DK_SPEED_RENEW_STEPS == 0) {
        uint32_t now = clock_fn()();
        renew(&g_recv, (g_hooks.recv_total ? g_hooks.recv_total : device_recv_total)(), now);
        renew(&g_send, (g_hooks.send_total ? g_hooks.send_total : device_send_total)(), now);
    }
    dk_speed_limit_pump_recv();
    dk_speed_limit_pump_send();
    return 0;
}

int dk_speed_limit_on_timer(zs_device_op*, int result, int, uint32_t, uint32_t) {
    // The cancelled timer reports -2, which must not run another step.
    if (result == -2) return 0;
    return dk_speed_limit_timer_step();
}
