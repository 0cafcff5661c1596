// Peer data pipe (type 201): downloads data units of one file from one peer
// over one transport connection. It handshakes, waits to be unchoked, requests
// the units of the ranges the dispatcher gives it (at most 12 in flight),
// receives each unit straight into a buffer of the data manager and hands it
// over whole; the data side verifies every block and charges a bad one to the
// resource that delivered it. It never uploads: a peer's interest gets an empty
// range list. A peer that connects to us gets a pipe too, made from its
// handshake and offered to the task's connection manager.
// The module registers its pipe operations (type 201) and the peer layer for
// the connection manager at dk_p2p_init. Kernel thread only; no locks.
#pragma once

#include <cstdint>

#include "kernel/pipes/dk_data_pipe.h"
#include "kernel/sources/dk_server_resource.h"
#include "p2p/dk_p2p_cmd.h"
#include "p2p/dk_ptl_transport.h"
#include "platform/zs_list.h"
#include "platform/zs_speed.h"

enum dk_p2p_pipe_result {
    DK_P2P_ERR_DATA_REFUSED = 11270,  // data response with a non-zero result
    DK_P2P_ERR_REJECTED = 11272,      // the peer sent reject (112)
};

// Phases of a peer pipe; each implies the head's state (in brackets).
enum dk_p2p_state {
    DK_P2P_PIPE_FAILED = -1,  // [FAILED]
    DK_P2P_PIPE_IDLE = 0,     // created, not connected [NEW]
    DK_P2P_PIPE_CONNECTING,   // the transport connects [CONNECTING]
    DK_P2P_PIPE_HANDSHAKE,    // our handshake is out, its answer awaited [WAITING]
    DK_P2P_PIPE_CHOKED,       // handshake done; the peer serves no data now [WAITING]
    DK_P2P_PIPE_DOWNLOADING,  // unchoked: units are requested and received [DOWNLOADING]
    DK_P2P_PIPE_CLOSED,       // closed: freed once the connection and timers are gone [FAILED]
    DK_P2P_PIPE_STATE_COUNT,
};

#define DK_P2P_MAX_REQUESTS 12            // unit requests in flight
#define DK_P2P_MAX_COMMAND 65536          // longest command or data chunk accepted
#define DK_P2P_MIN_PEER_VERSION 51        // versions below are refused
#define DK_P2P_KEEPALIVE_MS 120000
#define DK_P2P_BUFFER_RETRY_MS 1000
#define DK_P2P_HEADER_BUFFER 256
#define DK_P2P_SEND_LISTS 8
#define DK_P2P_FROM_INCOMING 4            // source kind of a peer that connected to us
#define DK_P2P_ENCAP_TEST_LIMIT 10        // peer-closed handshakes before HTTP wrapping

struct DK_PEER_RESOURCE {
    DK_RESOURCE head;                     // type 101
    uint8_t gcid[DK_P2P_GCID_LEN];        // content id of the file
    uint64_t file_size;                   // bytes
    uint32_t ip;                          // the peer's IPv4 address, network order
    uint32_t tcp_port;
    uint32_t udp_port;
    char peer_id[DK_P2P_PEERID_LEN + 1];  // 16 characters and a terminator
    uint8_t capability;                   // capability bits (bit 4: content-delivery peer)
    uint8_t level;
    uint8_t from;                         // 4 connected to us, 7 added by the caller, else the hub's kind
};

struct DK_P2P_PIPE_IO {
    uint8_t* header;             // command headers and whole commands (256 bytes, grown on demand)
    uint32_t header_capacity;
    uint32_t header_filled;
    uint32_t accept_data;        // 1: arriving data counts towards the current unit
    uint8_t* unit_buffer;        // the data manager's buffer for the unit being received
    uint32_t unit_buffer_length;
    uint32_t unit_filled;        // bytes of the unit received
    uint32_t unit_length;        // byte length of the unit
    uint32_t chunk_length;       // data bytes of the data command being read
    uint32_t chunk_pending;      // 1 while a receive writes into the unit buffer (or the discard room)
    uint8_t* discard;            // room for data that arrives with no unit to take it
    zs_list send_queue[DK_P2P_SEND_LISTS];  // queued send items by priority, 0 first
    void* sending;               // the send item the transport has now, or null
    zs_speed_calculator speed;
    uint32_t buffer_timer;       // retry of a buffer request, 0 when none
    uint32_t keepalive_timer;    // 0 when none
};

struct DK_P2P_PIPE {
    DK_DATA_PIPE head;           // type 201
    DK_P2P_PIPE_IO* io;          // owned
    DK_PTL_CONN* conn;           // owned transport connection
    uint32_t connection_id;      // random, top bit set, sent in the handshake
    int32_t peer_version;        // version of the last command head received
    int32_t state;               // dk_p2p_state; always use set_state() to change it
    uint32_t cancel_pending;     // 1 from sending cancel until the peer confirms (a choke may come between)
    uint32_t unchoked;           // 1 once the peer has unchoked us (it stays through a later choke)
    zs_list requests;            // units requested and not received, oldest first
    uint32_t handshake_last;     // the last command handed to the transport was the handshake
    uint8_t gcid[DK_P2P_GCID_LEN];  // kept from the resource for the connection's life
    uint64_t file_size;
};

// Where the pipe asks whether a task downloads a gcid, and finds the
// connection manager that adopts an incoming pipe (the task manager by default).
struct DK_CONNECT_MANAGER;
struct DK_P2P_TASK_LOOKUP {
    int (*has_task)(const uint8_t gcid[20]);
    DK_CONNECT_MANAGER* (*get_cm)(const uint8_t gcid[20], int32_t* out_file_index);
    int (*cm_is_paused)(DK_CONNECT_MANAGER* cm);
    int (*add_incoming)(DK_CONNECT_MANAGER* cm, int32_t file_index, DK_RESOURCE* peer, DK_DATA_PIPE* pipe);
};
void dk_p2p_set_task_lookup(const DK_P2P_TASK_LOOKUP* lookup);  // null restores the task manager's

// Module.
int dk_p2p_init();
int dk_p2p_uninit();
uint32_t dk_p2p_pipe_live_count();
// Once the kernel thread has ended (never while it runs): frees every closed
// pipe that still waited for its connection to drain, with its receive buffer.
// The frame drops the cancelled operations at its teardown, so those pipes
// would otherwise never go; the reactor no longer writes into their buffers.
int dk_p2p_release_draining_pipes();

// Pipes.
int dk_p2p_pipe_create(DK_DATA_MANAGER* owner, DK_RESOURCE* resource, DK_DATA_PIPE** out_pipe, DK_PTL_CONN* accepted);
int dk_p2p_pipe_open(DK_DATA_PIPE* pipe);
int dk_p2p_pipe_close(DK_DATA_PIPE* pipe);
int dk_p2p_pipe_change_ranges(DK_DATA_PIPE* pipe, const zs_range* range, int cancel);
int dk_p2p_pipe_is_unchoked(const DK_DATA_PIPE* pipe);
int dk_p2p_pipe_update_speed(DK_DATA_PIPE* pipe);
int dk_p2p_pipe_fail(DK_P2P_PIPE* pipe, int code);
uint32_t dk_p2p_pipe_requests_in_flight(const DK_DATA_PIPE* pipe);
// Name of a dk_p2p_state ("CHOKED"), "?" for a value that is none.
const char* dk_p2p_state_name(int32_t state);
// The transport's handler for the first command of an incoming connection.
int dk_p2p_on_incoming_handshake(DK_PTL_INCOMING* incoming, const uint8_t* command, uint32_t length);

// Peer resources.
int dk_peer_resource_create(DK_RESOURCE** out, const char* peer_id, const uint8_t* gcid, uint64_t file_size,
                            uint8_t capability, uint32_t ip, uint32_t tcp_port, uint32_t udp_port, uint8_t level,
                            uint8_t from);
int dk_peer_resource_destroy(DK_RESOURCE** slot);
int dk_peer_resource_equal(const DK_RESOURCE* a, const DK_RESOURCE* b);
int dk_peer_resource_update(DK_RESOURCE* to, const DK_RESOURCE* from);
int dk_peer_resource_hash(const char* peer_id, uint32_t length, uint32_t ip, uint32_t port, uint32_t* out);
int dk_peer_resource_is_cdn(const DK_RESOURCE* resource);
uint8_t dk_peer_resource_get_capability(const DK_RESOURCE* resource);
uint8_t dk_peer_resource_get_level(const DK_RESOURCE* resource);
uint8_t dk_peer_resource_get_from(const DK_RESOURCE* resource);  // 5 for a resource that is not a peer
