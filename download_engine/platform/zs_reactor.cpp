// The reactor thread's loop and the kernel thread's side of the socket map.
#include "platform/zs_reactor.h"

#include <cstring>

#include "platform/zs_format.h"
#include "platform/zs_memory.h"
#include "platform/zs_pipe.h"
#include "platform/zs_poller.h"
#include "platform/zs_rbtree.h"
#include "platform/zs_result.h"
#include "platform/zs_socket.h"
#include "platform/zs_thread.h"
#include "platform/zs_urgent_log.h"

namespace {

constexpr uint32_t kStack = 64 * 1024;
constexpr uint32_t kDeviceSlabItems = 64;

zs_op_channel g_channel;
zs_poller* g_poller = nullptr;
zs_slab* g_device_slab = nullptr;
zs_rbtree g_devices;
int32_t g_state = ZS_THREAD_STOPPED;
zs_thread_id g_thread;
bool g_thread_joined = false;  // zs_reactor_stop_thread ran (kernel thread)
bool g_running = false;
int g_request_marker = 0;  // user data of the request descriptor's entry

int compare_devices(void* a, void* b) {
    int32_t x = static_cast<zs_reactor_device*>(a)->fd;
    int32_t y = static_cast<zs_reactor_device*>(b)->fd;
    return x < y ? -1 : (x > y ? 1 : 0);
}

zs_reactor_device* find_device(int fd) {
    zs_reactor_device key;
    key.fd = fd;
    void* found = nullptr;
    zs_rbtree_find(&g_devices, &key, &found);
    return static_cast<zs_reactor_device*>(found);
}

void free_device(zs_reactor_device* device) {
    zs_rbtree_erase(&g_devices, device);
    zs_list_clear(&device->msgs);
    zs_slab_free(g_device_slab, device);
}

void erase_msg(zs_reactor_device* device, zs_op_msg* msg) {
    for (zs_list_node* node = device->msgs.head.next; node != &device->msgs.head; node = node->next) {
        if (node->data == msg) {
            zs_list_erase(&device->msgs, node);
            return;
        }
    }
}

// Reactor thread ---------------------------------------------------------

enum side { SIDE_READ, SIDE_WRITE, SIDE_NONE };

side side_of(const zs_op_msg* msg) {
    switch (msg->op.operation_type) {
    case ZS_OP_ACCEPT:
    case ZS_OP_RECV:
    case ZS_OP_RECVFROM:
        return SIDE_READ;
    case ZS_OP_PROXY_CONNECT:
    case ZS_OP_SEND:
    case ZS_OP_SENDTO:
    case ZS_OP_CONNECT:
        return SIDE_WRITE;
    default:
        return SIDE_NONE;
    }
}

zs_op_msg** head_of(zs_reactor_device* device, side s) { return s == SIDE_READ ? &device->read_head : &device->write_head; }
zs_op_msg** tail_of(zs_reactor_device* device, side s) { return s == SIDE_READ ? &device->read_tail : &device->write_tail; }

void append(zs_reactor_device* device, side s, zs_op_msg* msg) {
    msg->chain_next = nullptr;
    zs_op_msg** tail = tail_of(device, s);
    if (*tail == nullptr) *head_of(device, s) = msg; else (*tail)->chain_next = msg;
    *tail = msg;
}

zs_op_msg* pop_head(zs_reactor_device* device, side s) {
    zs_op_msg* msg = *head_of(device, s);
    if (msg == nullptr) return nullptr;
    *head_of(device, s) = msg->chain_next;
    if (*head_of(device, s) == nullptr) *tail_of(device, s) = nullptr;
    msg->chain_next = nullptr;
    return msg;
}

// Unlinks msg from one queue: true when it was there.
bool unlink_op(zs_reactor_device* device, side s, zs_op_msg* msg) {
    zs_op_msg* previous = nullptr;
    for (zs_op_msg* it = *head_of(device, s); it != nullptr; previous = it, it = it->chain_next) {
        if (it != msg) continue;
        if (previous == nullptr) *head_of(device, s) = it->chain_next; else previous->chain_next = it->chain_next;
        if (*tail_of(device, s) == it) *tail_of(device, s) = previous;
        it->chain_next = nullptr;
        return true;
    }
    return false;
}

// The socket's poller entry follows its two queues.
int arm(zs_reactor_device* device) {
    int interest = (device->read_head ? ZS_POLL_WANT_READ : 0) | (device->write_head ? ZS_POLL_WANT_WRITE : 0);
    if (interest == 0) {
        if (device->armed) zs_poll_remove(g_poller, -1, device->fd);
        device->armed = 0;
        return 0;
    }
    int result = device->armed ? zs_poll_modify(g_poller, -1, device->fd, interest, device)
                               : zs_poll_add(g_poller, device->fd, interest, device);
    if (result == 0) device->armed = 1;
    return result;
}

int complete(zs_op_msg* msg, int result) { return zs_op_channel_complete(&g_channel, result, msg); }

bool given_up(const zs_op_msg* msg) {
    int state = zs_msg_state(msg);
    return state == ZS_MSG_CANCELLED || state == ZS_MSG_TIMED_OUT;
}

// Error or end of file on the socket: both waiting heads finish.
int on_broken(zs_reactor_device* device) {
    if (device->read_head == nullptr && device->write_head == nullptr) return ZS_ERR_REACTOR_NO_PENDING;
    zs_op_msg* reader = pop_head(device, SIDE_READ);
    zs_op_msg* writer = pop_head(device, SIDE_WRITE);
    int socket_error = zs_get_socket_error(device->fd);
    int read_result = 0;
    if (reader != nullptr) {
        read_result = socket_error;
        if (read_result == 0) {
            int done = 0;
            read_result = zs_execute_op(reader, &done);
            if (read_result == ZS_ERR_WOULD_BLOCK || (read_result == 0 && !done)) read_result = ZS_ERR_PEER_CLOSED;
        }
    }
    int write_result = read_result;
    if (write_result == 0 && writer != nullptr) write_result = socket_error != 0 ? socket_error : ZS_ERR_PEER_CLOSED;
    int result = arm(device);
    if (result != 0) return result;
    // The reader keeps its own result: data it received before the end stays a success.
    if (reader != nullptr && (result = complete(reader, read_result)) != 0) return result;
    if (writer != nullptr && (result = complete(writer, write_result)) != 0) return result;
    return 0;
}

int on_ready(zs_reactor_device* device, side s) {
    zs_op_msg* msg = *head_of(device, s);
    if (msg == nullptr) return ZS_ERR_REACTOR_NO_PENDING;
    int done = 0;
    int outcome = zs_execute_op(msg, &done);
    if (!done && !given_up(msg)) return 0;
    pop_head(device, s);
    int result = arm(device);
    if (result != 0) return result;
    return complete(msg, outcome);
}

int handle_events(int count) {
    int32_t index = -1;
    for (int seen = 0; seen < count; ++seen) {
        int result = zs_poll_next_ready(g_poller, &index);
        if (result == ZS_ERR_POLLER_NO_READY) return 0;
        if (result != 0) return result;
        void* user = zs_poll_user_data(g_poller, index);
        if (user == &g_request_marker) continue;  // requests are taken below
        zs_reactor_device* device = static_cast<zs_reactor_device*>(user);
        if (zs_poll_has_error(g_poller, index)) {
            result = on_broken(device);
        } else {
            bool writable = zs_poll_is_writable(g_poller, index) != 0;
            result = zs_poll_is_readable(g_poller, index) ? on_ready(device, SIDE_READ) : 0;
            // The read step may have removed the entry; its flags are gone then.
            if (result == 0 && writable && device->armed && device->write_head != nullptr) {
                result = on_ready(device, SIDE_WRITE);
            }
        }
        if (result != 0) return result;
    }
    return 0;
}

int handle_request(zs_op_msg* msg) {
    zs_reactor_device* device = static_cast<zs_reactor_device*>(msg->link);
    side s = side_of(msg);
    if (s == SIDE_NONE) return ZS_ERR_REACTOR_NOT_SOCKET;
    int state = zs_msg_state(msg);
    if (state == ZS_MSG_CANCELLED || state == ZS_MSG_TIMED_OUT) {
        if (unlink_op(device, s, msg)) {
            int result = arm(device);
            if (result == 0) result = complete(msg, -1);  // answers the registration entry
            if (result != 0) return result;
        }
        return complete(msg, -1);  // answers this entry
    }
    if (state != ZS_MSG_POSTED && state != ZS_MSG_RUNNING) return ZS_ERR_REACTOR_IDLE_MSG;
    int outcome = ZS_ERR_WOULD_BLOCK;
    if (*head_of(device, s) == nullptr) {
        int done = 1;
        outcome = zs_execute_op(msg, &done);
        if (done) return complete(msg, outcome);
    }
    if (given_up(msg)) return complete(msg, outcome);
    append(device, s, msg);
    return arm(device);
}

int take_requests() {
    zs_notice_pipe_drain(g_channel.requests.read_fd);  // then every request queued is taken
    for (;;) {
        if (g_poller->next_free >= g_poller->capacity) {
            // No room for another socket: the requests left wait, and keep the wait awake.
            if (zs_queue_size(&g_channel.requests.queue) > 0) zs_notice_pipe_signal(g_channel.requests.write_fd);
            return 0;
        }
        zs_op_msg* msg = nullptr;
        int result = zs_op_channel_pop_request(&g_channel, &msg);
        if (result != 0) return result;
        if (msg == nullptr) break;
        result = handle_request(msg);
        if (result == ZS_ERR_REACTOR_IDLE_MSG) {
            do {
                zs_op_channel_pop_request(&g_channel, &msg);
            } while (msg != nullptr);
        }
        if (result != 0) return result;
    }
    return 0;
}

int run_thread() {
    zs_ignore_sigpipe();
    for (;;) {
        int count = zs_poll_wait(g_poller, -1);
        if (count > 0) {
            int result = handle_events(count);
            if (result != 0) return result;
        }
        int result = take_requests();
        if (result != 0) return result;
        if (zs_thread_state_get(&g_state) != ZS_THREAD_RUNNING) return 0;
    }
}

void* thread_main(void*) {
    zs_thread_state_set(&g_state, ZS_THREAD_RUNNING);
    int result = run_thread();
    if (result != 0) set_critical_error(result);
    else zs_thread_state_set(&g_state, ZS_THREAD_STOPPING);
    zs_set_thread_stopped(&g_state);
    return nullptr;
}

}  // namespace

int zs_reactor_init(int* out_completion_fd) {
    if (g_running) return ZS_ERR_ALREADY_RUNNING;
    int result = zs_op_channel_init(&g_channel);
    if (result != 0) return result;
    result = zs_create_slab(sizeof(zs_reactor_device), kDeviceSlabItems, 0, &g_device_slab);
    if (result == 0) {
        zs_rbtree_init(&g_devices, compare_devices);
        result = zs_poll_create(ZS_REACTOR_POLLER_ENTRIES, &g_poller);
    }
    if (result == 0) result = zs_poll_add(g_poller, g_channel.requests.read_fd, ZS_POLL_WANT_READ, &g_request_marker);
    if (result == 0) {
        zs_thread_state_set(&g_state, ZS_THREAD_CREATED);
        result = zs_create_thread(thread_main, kStack, nullptr, &g_thread);
        if (result == 0) zs_name_thread(g_thread, "reactor");
        if (result != 0) zs_thread_state_set(&g_state, ZS_THREAD_STOPPED);
    }
    if (result != 0) {
        if (g_poller != nullptr) zs_poll_destroy(g_poller);
        g_poller = nullptr;
        if (g_device_slab != nullptr) zs_destroy_slab(g_device_slab);
        g_device_slab = nullptr;
        zs_op_channel_uninit(&g_channel);
        return result;
    }
    while (zs_thread_state_get(&g_state) == ZS_THREAD_CREATED) zs_sleep(1);
    g_thread_joined = false;
    g_running = true;
    if (out_completion_fd != nullptr) *out_completion_fd = g_channel.completions.read_fd;
    return 0;
}

int zs_reactor_stop_thread() {
    if (!g_running || g_thread_joined) return 0;
    g_thread_joined = true;
    return zs_op_channel_stop_worker(&g_channel, &g_state, g_thread);
}

int zs_reactor_uninit() {
    if (!g_running) return 0;
    zs_reactor_stop_thread();
    while (g_devices.size > 0) {
        zs_reactor_device* device = static_cast<zs_reactor_device*>(zs_iterator_data(g_devices.sentinel.left));
        zs_close_socket(device->fd);
        free_device(device);
    }
    zs_rbtree_clear(&g_devices);
    zs_poll_destroy(g_poller);
    g_poller = nullptr;
    zs_destroy_slab(g_device_slab);
    g_device_slab = nullptr;
    zs_op_channel_uninit(&g_channel);
    g_running = false;
    return 0;
}

int register_socket(zs_op_msg* msg) {
    if (zs_op_is_idle(msg) != 0) return ZS_ERR_BAD_MSG_STATE;
    int fd = static_cast<int>(msg->op.device_id);
    zs_reactor_device* device = find_device(fd);
    if (device == nullptr) {
        void* block = nullptr;
        int result = zs_slab_alloc(g_device_slab, &block);
        if (result != 0) return result;
        if (block == nullptr) return ZS_ERR_NO_MEMORY;
        device = static_cast<zs_reactor_device*>(block);
        std::memset(device, 0, sizeof(*device));
        device->fd = fd;
        zs_list_init(&device->msgs);
        result = zs_rbtree_insert(&g_devices, device);
        if (result != 0) {
            zs_slab_free(g_device_slab, device);
            return result;
        }
    }
    ++device->pending;
    msg->link = device;
    msg->chain_next = nullptr;
    int result = zs_list_push(&device->msgs, msg);
    if (result == 0) result = zs_op_channel_post(&g_channel, msg, nullptr);
    if (result != 0) {
        --device->pending;
        erase_msg(device, msg);
        if (device->pending == 0 && zs_list_size(&device->msgs) == 0) free_device(device);
    }
    return result;
}

bool zs_reactor_receive_here(zs_op_msg* msg) {
    if (!g_running || msg->op.operation_type != ZS_OP_RECV || zs_op_is_idle(msg) != 0) return false;
    if (find_device(static_cast<int>(msg->op.device_id)) != nullptr) return false;
    int done = 1;
    int outcome = zs_execute_op(msg, &done);
    if (!done) return false;
    msg->result = outcome;
    return true;
}

int unregister_socket(zs_op_msg* msg, int new_state) {
    if (zs_op_is_active(msg) != 0) return ZS_ERR_BAD_MSG_STATE;
    zs_reactor_device* device = find_device(static_cast<int>(msg->op.device_id));
    if (device == nullptr) {
        zs_write_urgent_log(
            "unregister_socket:REACTOR_LOGIC_ERROR_1,device_id=%u,device_type=0x%X,operation_type=0x%X,"
            "pending_op_count=%u",
            msg->op.device_id, msg->op.device_type, msg->op.operation_type, msg->op.pending_op_count);
        print_strace();
        return 0;
    }
    ++device->pending;
    int result = zs_op_channel_repost(&g_channel, msg, new_state);
    if (result != 0) --device->pending;
    return result;
}

int get_complete_socket_msg(zs_op_msg** out_msg) {
    *out_msg = nullptr;
    for (;;) {
        zs_op_msg* msg = nullptr;
        int result = zs_op_channel_get_completion(&g_channel, &msg);
        if (result != 0 || msg == nullptr) return result;
        zs_reactor_device* device = static_cast<zs_reactor_device*>(msg->link);
        if (device == nullptr) {
            zs_printf("\n #### get_complete_socket_msg(0x%X):%d %s ####\n", msg->msg_id, msg->result,
                      zs_result_text(msg->result));
            continue;
        }
        --device->pending;
        if (msg->queued == 0) erase_msg(device, msg);
        msg->op.pending_op_count = static_cast<uint16_t>(zs_list_size(&device->msgs));
        // No entry outstanding means the reactor holds nothing of this socket.
        if (device->pending == 0) free_device(device);
        *out_msg = msg;
        return 0;
    }
}

int zs_reactor_cancel_device(int fd, zs_reactor_take_off take_off, void* argument) {
    zs_reactor_device* device = find_device(fd);
    if (device == nullptr) return 0;
    // Unregistering does not change the list, but copy it: a record may go.
    uint32_t count = zs_list_size(&device->msgs);
    if (count == 0) return 0;
    void* block = nullptr;
    int result = zs_malloc(count * sizeof(zs_op_msg*), &block);
    if (result != 0) return result;
    zs_op_msg** msgs = static_cast<zs_op_msg**>(block);
    uint32_t i = 0;
    for (zs_list_node* node = device->msgs.head.next; node != &device->msgs.head && i < count; node = node->next) {
        msgs[i++] = static_cast<zs_op_msg*>(node->data);
    }
    for (uint32_t k = 0; k < i && result == 0; ++k) {
        zs_op_msg* msg = msgs[k];
        int state = zs_msg_state(msg);
        if (state == ZS_MSG_POSTED || state == ZS_MSG_RUNNING) {
            if (take_off != nullptr) take_off(msg, argument);
            result = unregister_socket(msg, ZS_MSG_CANCELLED);
        } else {
            zs_msg_set_state(msg, ZS_MSG_CANCELLED);
        }
    }
    zs_free(block);
    return result;
}

int zs_reactor_get_pending_count(int fd, uint32_t* out_count) {
    if (out_count == nullptr) return ZS_ERR_BAD_ARGUMENT;
    zs_reactor_device* device = find_device(fd);
    *out_count = device != nullptr ? zs_list_size(&device->msgs) : 0;
    return 0;
}

bool zs_reactor_holds_socket(int fd) { return g_running && find_device(fd) != nullptr; }
