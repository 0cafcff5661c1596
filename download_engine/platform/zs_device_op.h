// Device operations: the work items of the kernel frame. A module describes
// one asynchronous step as a zs_device_op (which device, which operation,
// which parameters); the frame wraps it in a zs_op_msg, copies the
// parameters, and hands the message through an operation channel to the
// worker that runs it (socket reactor, file workers, DNS thread). The table
// of step functions, the channel and the process-wide byte counters live here.
#pragma once

#include <cstdint>

#include "platform/zs_list.h"
#include "platform/zs_queue.h"
#include "platform/zs_sem.h"
#include "platform/zs_thread.h"

// Device types (high byte of an operation code lists the types it allows).
#define ZS_DEVICE_NONE 0x000  // timer or host-name resolution
#define ZS_DEVICE_FILE 0x200
#define ZS_DEVICE_TCP 0x400
#define ZS_DEVICE_UDP 0x800

// Operation codes.
#define ZS_OP_NONE 0x0000          // a timer, or a call for the next pass
#define ZS_OP_RESOLVE 0x0001       // zs_dns_para
#define ZS_OP_PROXY_CONNECT 0x0401 // zs_dns_para (the host name is not used)
#define ZS_OP_ACCEPT 0x0402        // zs_accept_para
#define ZS_OP_RECV 0x0403          // zs_sock_io_para
#define ZS_OP_SEND 0x0404          // zs_sock_io_para
#define ZS_OP_RECVFROM 0x0805      // zs_udp_io_para
#define ZS_OP_SENDTO 0x0806        // zs_udp_io_para
#define ZS_OP_CONNECT 0x0C07       // zs_sockaddr
#define ZS_OP_OPEN_FILE 0x0208     // zs_file_open_para
#define ZS_OP_READ_FILE 0x0209     // zs_file_rw_para
#define ZS_OP_WRITE_FILE 0x020A    // zs_file_rw_para
#define ZS_OP_CLOSE_FILE 0x020B    // no parameters
#define ZS_OP_INDEX_MAX 11

#define ZS_POSTING_MARK 2          // set by every posting site
#define ZS_INVALID_DEVICE 0xFFFFFFFFu

// Message states (low 7 bits of zs_op_msg.state); bit 7 marks a requested cancel.
enum zs_msg_state {
    ZS_MSG_IDLE = 0,       // on the wheel or just handled
    ZS_MSG_POSTED = 1,     // handed to a worker channel
    ZS_MSG_RUNNING = 2,    // taken by the DNS thread or the size-open file worker
    ZS_MSG_CANCELLED = 3,
    ZS_MSG_TIMED_OUT = 4,  // timed out at a worker, or waiting for the next pass
};
#define ZS_MSG_CANCEL_BIT 0x80

// IPv4 address as the engine passes it around.
struct zs_sockaddr {
    uint16_t family;  // 2 = IPv4
    uint16_t port;    // network order
    uint32_t ip;      // network order
};

struct zs_device_op {
    uint32_t device_id;         // socket, file descriptor or the caller's own id; open writes the fd here
    uint16_t posting_mark;      // 2 at every posting site, not read here
    uint16_t device_type;       // ZS_DEVICE_*
    uint16_t operation_type;    // ZS_OP_*
    uint16_t pending_op_count;  // operations still registered on the socket when this one completed
    void* para;                 // operation parameters (in a message: the frame's own copy)
    void* user_data;            // the posting module's pointer, untouched
};

struct zs_dns_para {
    char* host;           // host name (the copy is NUL-terminated)
    uint32_t host_len;    // its length
    uint32_t* addrs;      // caller's array of IPv4 addresses, network order (out)
    uint32_t addr_count;  // in: room in addrs; out: addresses written
};

struct zs_accept_para {
    int32_t sock;      // accepted socket (out), -1 when none
    zs_sockaddr peer;  // the peer's address (out)
};

struct zs_sock_io_para {
    char* buffer;       // data to send or room to receive
    uint32_t length;    // bytes wanted
    uint32_t done;      // bytes moved so far (in and out)
    uint32_t one_shot;  // non-zero: a receive finishes after the first read that returns data
    uint32_t owned;     // non-zero: a zs_malloc'd buffer that goes with a message dropped unanswered
};

struct zs_udp_io_para {
    char* buffer;      // datagram or room for one
    uint32_t length;   // its size
    uint32_t done;     // bytes transferred (out; 0 on entry)
    zs_sockaddr peer;  // source on receive, destination on send
};

#define ZS_FILE_OPEN_CREATE 0x01  // zs_file_open_para.flags: create when missing

struct zs_file_open_para {
    char* path;             // the copy is NUL-terminated
    uint32_t path_len;      // its length
    uint32_t flags;         // ZS_FILE_OPEN_CREATE; always opened for reading and writing
    uint64_t target_size;   // size to grow the file to, 0 for none
    uint64_t current_size;  // size found or reached (out)
};

struct zs_file_rw_para {
    char* buffer;     // data to write or room to read into
    uint32_t length;  // bytes wanted
    uint64_t offset;  // file offset of byte 0
    uint32_t done;    // bytes moved so far (in and out)
    // A gathered write (part_count > 0): the bytes are these buffers (length
    // in all) instead of buffer, end to end from offset, or each at its own
    // file offset when part_offsets is set; the arrays stay with the poster.
    const struct iovec* parts;
    uint32_t part_count;  // at most ZS_FILE_MAX_PARTS
    const uint64_t* part_offsets;
};

struct zs_op_msg;
// Delivery: the operation, its result (-1 time-out or timer, -2 cancel),
// the remaining repeats, elapsed milliseconds and the message id.
typedef int (*zs_op_callback)(zs_device_op* op, int result, int repeat, uint32_t elapsed_ms, uint32_t msg_id);

// Control messages of the frame (zs_op_msg.control).
#define ZS_MSG_NORMAL 0
#define ZS_MSG_CANCEL_ID 1      // cancel the message whose id is msg_id
#define ZS_MSG_CANCEL_DEVICE 2  // cancel every operation of op.device_id

// One posted operation; owned by the frame from posting to its last callback.
struct zs_op_msg {
    zs_op_callback callback;  // the posting module's callback
    zs_device_op op;          // copy of the caller's record; para is the frame's copy
    uint32_t msg_id;          // message id (never 0)
    uint32_t timeout_ms;      // 0 next pass, 0xFFFFFFFF none, else the time-out or timer interval
    int16_t repeat;           // remaining deliveries, -1 unlimited
    int16_t wheel_slot;       // timer-wheel slot holding the message, -1 the list without time-out
    uint8_t queued;           // worker-channel entries still referring to the message
    uint8_t state;            // zs_msg_state | ZS_MSG_CANCEL_BIT; read and written atomically
    uint8_t control;          // ZS_MSG_NORMAL or a control kind
    int32_t result;           // result stored by the worker
    void* link;               // worker's link: request node (DNS, size-open), or the reactor's socket record
    zs_op_msg* chain_next;    // next operation in the reactor's queue of the same socket and side
    uint32_t start_tick;      // wheel time when last handled with a time-out
    zs_op_msg* live_prev;     // frame's list of every live message
    zs_op_msg* live_next;
};

// The state word is shared between the kernel thread and a worker.
static inline int zs_msg_state(const zs_op_msg* msg) {
    return __atomic_load_n(&msg->state, __ATOMIC_ACQUIRE) & 0x7F;
}
static inline int zs_msg_cancel_bit(const zs_op_msg* msg) {
    return __atomic_load_n(&msg->state, __ATOMIC_ACQUIRE) & ZS_MSG_CANCEL_BIT;
}
// Sets the low 7 bits, keeping the cancel bit.
static inline void zs_msg_set_state(zs_op_msg* msg, int state) {
    uint8_t old = __atomic_load_n(&msg->state, __ATOMIC_ACQUIRE);
    __atomic_store_n(&msg->state, static_cast<uint8_t>((old & ZS_MSG_CANCEL_BIT) | (state & 0x7F)),
                     __ATOMIC_RELEASE);
}
static inline void zs_msg_set_cancel_bit(zs_op_msg* msg) {
    __atomic_fetch_or(&msg->state, static_cast<uint8_t>(ZS_MSG_CANCEL_BIT), __ATOMIC_ACQ_REL);
}

// Parameter records: copies come from small slabs once zs_op_para_init ran.
int zs_op_para_init();
int zs_op_para_uninit();
int zs_copy_op_para(zs_device_op* destination, const zs_device_op* source);  // ZS_ERR_OP_NOT_ALLOWED, ZS_ERR_NO_MEMORY
// A message dropped without its callback (the frame stopped): frees what its
// para owns (a send's owned buffer); its para itself still goes with zs_free_op_para.
int zs_release_dropped_op(zs_device_op* op);
int zs_free_op_para(zs_device_op* op);                                       // ZS_ERR_OP_NOT_ALLOWED
int zs_dns_para_free(void* para);
int zs_accept_para_free(void* para);
int zs_sock_io_para_free(void* para);
int zs_udp_io_para_free(void* para);
int zs_sockaddr_para_copy(const void* source, void** out_copy);
int zs_sockaddr_para_free(void* para);
int zs_file_open_para_free(void* para);
int zs_file_rw_para_free(void* para);
int zs_no_para_copy(const void* source, void** out_copy);  // stores null
int zs_no_para_free(void* para);                            // nothing to free
int zs_is_open_with_size(const zs_op_msg* msg);

// One step of the message's operation. *done goes in as 1 for a first
// attempt and 0 for a retry; comes out 1 when finished. Returns 0, -2 (would
// block / in progress) or an error.
int zs_execute_op(zs_op_msg* msg, int* done);
int zs_op_proxy_connect(zs_device_op* op, int* done);
int zs_op_accept(zs_device_op* op, int* done);
int zs_op_recv(zs_device_op* op, int* done);
int zs_op_send(zs_device_op* op, int* done);
int zs_op_recvfrom(zs_device_op* op, int* done);
int zs_op_sendto(zs_device_op* op, int* done);
int zs_op_connect(zs_device_op* op, int* done);
int zs_op_open_file(zs_device_op* op, int* done);
int zs_op_read_file(zs_device_op* op, int* done);
int zs_op_write_file(zs_device_op* op, int* done);
int zs_op_close_file(zs_device_op* op, int* done);

// Channel between the kernel thread (owner) and one worker group. Both queues
// hand over in batches (zs_notice_queue_push_batched): each side drains the
// notice pipe after a wake-up and then takes entries until none is left.
struct zs_op_channel {
    zs_notice_queue requests;     // zs_op_msg pointers, or the cancelled mark
    zs_notice_queue completions;  // finished messages (16 nodes reserved, never allocates)
    zs_sem room;                  // a worker waits here while completions is full
    zs_list cancelled;            // messages cancelled before a worker took them
    zs_mutex mutex;               // orders cancel against take_request
};
#define ZS_OP_CANCELLED_MARK (reinterpret_cast<void*>(static_cast<intptr_t>(-1)))

int zs_op_channel_init(zs_op_channel* channel);
int zs_op_channel_uninit(zs_op_channel* channel);
int zs_op_is_idle(const zs_op_msg* msg);    // 0 or ZS_ERR_BAD_MSG_STATE
int zs_op_is_active(const zs_op_msg* msg);  // 0 in state 1 or 2, else ZS_ERR_BAD_MSG_STATE
// Owner side.
int zs_op_channel_post(zs_op_channel* channel, zs_op_msg* msg, zs_queue_node** out_node);
int zs_op_channel_repost(zs_op_channel* channel, zs_op_msg* msg, int new_state);
int zs_op_channel_cancel(zs_op_channel* channel, zs_op_msg* msg, int new_state, zs_queue_node* node);
int zs_op_channel_get_completion(zs_op_channel* channel, zs_op_msg** out_msg);
// Worker side.
int zs_op_channel_take_request(zs_op_channel* channel, zs_op_msg** out_msg);
int zs_op_channel_pop_request(zs_op_channel* channel, zs_op_msg** out_msg);
int zs_op_channel_complete(zs_op_channel* channel, int result, zs_op_msg* msg);
// Stops a worker of the channel: sets its state word to 2 (unless it already
// ended), takes completions while it winds down so that it never blocks on a
// full completion queue, wakes it through the request pipe, joins it.
int zs_op_channel_stop_worker(zs_op_channel* channel, volatile int32_t* state, zs_thread_id thread);

// Process-wide byte totals (wrapping).
uint32_t zs_get_tcp_recv_bytes();
uint32_t zs_get_tcp_send_bytes();
uint32_t zs_get_udp_recv_bytes();
uint32_t zs_get_udp_send_bytes();

// Operator WAP gateway: 10.0.0.200 on network type 0x10004, else 10.0.0.172;
// port 80. Addresses in network order.
int zs_get_wap_proxy(uint32_t* out_ip, uint16_t* out_port);
