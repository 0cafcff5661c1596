// Socket reactor: one thread runs every non-blocking socket operation of the
// kernel. Per socket it keeps a queue of read-side (accept, receive, receive
// from) and of write-side operations (connects, send, send to), runs a
// queue's head when the poller reports the socket ready, and hands finished
// operations back through its operation channel. The kernel thread owns the
// map of socket records; the reactor thread owns their queues and the poller.
#pragma once

#include <cstdint>

#include "platform/zs_device_op.h"
#include "platform/zs_list.h"

#define ZS_REACTOR_POLLER_ENTRIES 256

struct zs_reactor_device {
    int32_t fd;               // the socket
    uint32_t pending;         // channel entries of its messages not yet taken back (kernel thread)
    zs_op_msg* read_head;     // waiting read-side operations, chained by chain_next (reactor thread)
    zs_op_msg* read_tail;
    zs_op_msg* write_head;    // waiting write-side operations
    zs_op_msg* write_tail;
    int32_t armed;            // the socket has a poller entry (reactor thread)
    zs_list msgs;             // every registered message of the socket (kernel thread)
};

// Called for a message in flight before zs_reactor_cancel_device unregisters it.
typedef void (*zs_reactor_take_off)(zs_op_msg* msg, void* argument);

int zs_reactor_init(int* out_completion_fd);
int zs_reactor_uninit();  // closes every socket still registered
// Ends the reactor thread and keeps its records: from then on no socket
// operation runs, so buffers of operations still out may be freed and their
// sockets closed; zs_reactor_uninit does the rest.
int zs_reactor_stop_thread();
int register_socket(zs_op_msg* msg);                   // ZS_ERR_BAD_MSG_STATE unless idle
int unregister_socket(zs_op_msg* msg, int new_state);  // 3 or 4; ZS_ERR_BAD_MSG_STATE unless active
int get_complete_socket_msg(zs_op_msg** out_msg);      // null when none
// A receive on a socket the reactor holds nothing of (no operation of either
// side out, so no other thread touches the descriptor) takes its first step
// on the calling kernel thread: true when it finished there, its outcome in
// msg->result and nothing handed to the reactor thread; false when the socket
// has nothing more yet or is the reactor's (what was received stays in the
// operation and register_socket goes on from there).
bool zs_reactor_receive_here(zs_op_msg* msg);
int zs_reactor_cancel_device(int fd, zs_reactor_take_off take_off, void* argument);
int zs_reactor_get_pending_count(int fd, uint32_t* out_count);
// The reactor still has a record of fd: its thread may touch the descriptor
// until every entry is taken back, so an owner that stops early leaves the
// close to zs_reactor_uninit.
bool zs_reactor_holds_socket(int fd);
