// Peer transport: gives a peer pipe one byte-stream connection to a peer,
// whatever it takes (plain TCP, TCP wrapped in HTTP, reliable UDP direct, after
// hole punching or through a broker). It owns the engine's two peer sockets:
// the TCP listener through which peers connect to us and the one UDP socket
// that carries every transport datagram. It picks the method from the peer's
// capability bits and the local address, reads the first command of every
// incoming connection and routes it, and dispatches received datagrams by type.
//
// Plugging in the UDP side. A DK_PTL_CONN is a small record whose
// implementation is reached through a DK_PTL_CONN_OPS table. TCP's table lives
// here; the reliable-UDP layer supplies its own table for kind-2 connections
// and attaches its connection record with dk_ptl_conn_attach. The UDP side
// (reliable UDP, brokers, punching, super nodes) registers one DK_PTL_UDP_LAYER
// for the outgoing methods 5, 7, 9 and 11, for connect-backs (132) and for its
// start and stop, and one handler per datagram type with
// dk_ptl_set_datagram_handler. Implementations report to the connection's user
// with dk_ptl_conn_event; a connection that a peer opened over UDP (or that we
// opened on a broker request) is handed to dk_ptl_incoming_adopt, which reads
// its first command like one the listener accepted.
//
// Everything runs on the kernel thread; socket completions come through the
// asynchronous frame. No locks.
#pragma once

#include <cstdint>

enum dk_ptl_result {
    DK_PTL_ERR_CLOSE_DEFERRED = 11267,   // a close waits for the pending operations to drain (event 5 follows)
    DK_PTL_ERR_CONNECT_FAILED = 11279,   // a connect failed other than by a TCP connect error
    DK_PTL_ERR_TCP_CONNECT = 17608,      // a TCP connect failed
    DK_PTL_ERR_OLD_DATAGRAM = 17708,     // datagram with a version below 50
    DK_PTL_ERR_UNKNOWN_DATAGRAM = 17808, // datagram of an unknown type
};

enum dk_ptl_conn_kind {
    DK_PTL_KIND_NONE = 0,  // not connected yet (broker pending)
    DK_PTL_KIND_TCP = 1,
    DK_PTL_KIND_RUDP = 2,  // reliable UDP
};

// How a connection came about; odd: we connect, even: the peer did.
enum dk_ptl_method {
    DK_PTL_METHOD_NONE = 0,            // the peer cannot be reached
    DK_PTL_METHOD_TCP_FORCED = 1,      // TCP, the peer asks for it (capability bit 2)
    DK_PTL_METHOD_IN_TCP = 2,          // TCP accepted by the listener
    DK_PTL_METHOD_TCP = 3,             // TCP to the peer's address and TCP port
    DK_PTL_METHOD_IN_RUDP_PUBLIC = 4,  // reliable UDP a peer opened while our address is public
    DK_PTL_METHOD_RUDP = 5,            // reliable UDP straight to the peer's UDP port
    DK_PTL_METHOD_IN_RUDP_PRIVATE = 6, // reliable UDP a peer opened while our address is private
    DK_PTL_METHOD_PUNCH = 7,           // reliable UDP after hole punching through super nodes
    DK_PTL_METHOD_IN_UDP_BROKER = 8,   // reliable UDP we open on a peer's UDP-broker request
    DK_PTL_METHOD_UDP_BROKER = 9,      // the peer is asked to open reliable UDP to us
    DK_PTL_METHOD_IN_TCP_BROKER = 10,  // TCP we open on a peer's TCP-broker request
    DK_PTL_METHOD_TCP_BROKER = 11,     // the peer is asked to open TCP to our listener
};

// Event slots of a user's table.
enum dk_ptl_event {
    DK_PTL_EV_CONNECTED = 0,  // connect finished: 0, DK_PTL_ERR_TCP_CONNECT or DK_PTL_ERR_CONNECT_FAILED
    DK_PTL_EV_SENT = 1,       // send finished; bytes sent
    DK_PTL_EV_RECV0 = 2,      // receive of kind 0 finished; bytes received
    DK_PTL_EV_RECV1 = 3,      // receive of kind 1 finished
    DK_PTL_EV_RECV2 = 4,      // receive of kind 2 finished
    DK_PTL_EV_GONE = 5,       // the implementation was freed after a deferred close
    DK_PTL_EVENT_COUNT = 6,
};

enum dk_ptl_cmd_type {
    DK_PTL_CMD_QUERY_PEER_SN = 0,
    DK_PTL_CMD_GET_MY_SN = 1,
    DK_PTL_CMD_SN_PING = 2,
    DK_PTL_CMD_PUNCH_REQUEST = 3,
    DK_PTL_CMD_PUNCH_ORDER = 4,
    DK_PTL_CMD_PUNCH = 5,
    DK_PTL_CMD_SYN = 6,
    DK_PTL_CMD_FIN = 7,
    DK_PTL_CMD_KEEPALIVE = 8,
    DK_PTL_CMD_SN_DROP = 11,
    DK_PTL_CMD_ACK = 17,
    DK_PTL_CMD_DATA = 18,
    DK_PTL_CMD_TCP_BROKER_REQUEST = 130,
    DK_PTL_CMD_TCP_BROKER_ORDER = 131,
    DK_PTL_CMD_CONNECT_BACK = 132,       // over TCP, with the peer-command head
    DK_PTL_CMD_CONNECT_BACK_RESP = 133,  // over TCP, with the peer-command head
    DK_PTL_CMD_UDP_BROKER_REQUEST = 134,
    DK_PTL_CMD_UDP_BROKER_ORDER = 135,
    DK_PTL_CMD_PUNCH_REPLY = 252,
    DK_PTL_CMD_SN_PING_RESP = 253,
    DK_PTL_CMD_MY_SN_RESP = 254,
    DK_PTL_CMD_PEER_SN_RESP = 255,
};

#define DK_PTL_VERSION 59                 // version of every transport command we send
#define DK_PTL_MIN_DATAGRAM_VERSION 50    // datagrams below are dropped
#define DK_PTL_CMD_HEADER_LEN 5           // int32 version, int8 type
#define DK_PTL_DATAGRAM_SIZE 1600         // one receive buffer
#define DK_PTL_INCOMING_BUFFER 256        // room for the first command of an incoming connection
#define DK_PTL_INCOMING_MIN_VERSION 42
#define DK_PTL_INCOMING_MAX_VERSION 255
#define DK_PTL_LISTEN_BACKLOG 10
#define DK_PTL_RUDP_HEADROOM 33           // bytes the reliable-UDP layer writes before a command

// Head of every transport datagram (little-endian on the wire).
struct DK_PTL_CMD_HEADER {
    int32_t version;  // 59 in everything we send
    int8_t type;      // dk_ptl_cmd_type
};

struct DK_PTL_CONN;
struct DK_PTL_INCOMING;

// One user callback: (connection, result 0 or an error code, bytes for slots 1 to 4).
typedef void (*dk_ptl_event_fn)(DK_PTL_CONN* conn, int result, uint32_t bytes);

struct DK_PTL_EVENTS {
    dk_ptl_event_fn on[DK_PTL_EVENT_COUNT];  // by dk_ptl_event; every slot set
};

// What one kind of connection does. Every entry gets the connection itself.
struct DK_PTL_CONN_OPS {
    // Sends a whole command; the buffer (zs_malloc'ed) passes to the callee on
    // every return, and event 1 follows a 0.
    int (*send)(DK_PTL_CONN* conn, uint8_t* buffer, uint32_t length);
    // Receives exactly length bytes into buffer; event 2 + kind follows a 0.
    int (*recv)(DK_PTL_CONN* conn, int32_t kind, uint8_t* buffer, uint32_t length);
    // 0: closed now, implementation freed and conn->impl cleared; DK_PTL_ERR_CLOSE_DEFERRED: the
    // implementation goes once its operations drain, then event 5.
    int (*close)(DK_PTL_CONN* conn);
};

// One transport connection, owned by its user (a pipe or an incoming record).
struct DK_PTL_CONN {
    int32_t kind;                  // dk_ptl_conn_kind
    void* impl;                    // the TCP socket record (kind 1) or the reliable-UDP connection (kind 2)
    const DK_PTL_CONN_OPS* ops;    // the implementation's operations, null while kind 0
    void* user;                    // who gets the events
    const DK_PTL_EVENTS* events;   // the user's table
    int32_t method;                // dk_ptl_method
};

// The UDP side: reliable UDP, brokers, punching and super nodes. Null entries
// make the matching method fail with DK_PTL_ERR_CONNECT_FAILED.
struct DK_PTL_UDP_LAYER {
    int (*start)();  // after the UDP socket is up, before the listener; an error ends dk_ptl_init
    int (*stop)();   // at dk_ptl_uninit, before the UDP socket closes
    // Methods 5, 7, 9 and 11: leaves conn attached (5, 7) or at kind 0 until a
    // broker delivers; the outcome comes as event 0.
    int (*connect)(DK_PTL_CONN* conn, int32_t method, const char* peer_id, uint32_t ip, uint16_t tcp_port,
                   uint16_t udp_port);
    int (*withdraw)(DK_PTL_CONN* conn);  // close of a kind-0 connection: drop its broker request
    // A connect-back (132) that arrived on an incoming TCP connection: the
    // whole command. The handler may take the connection (dk_ptl_incoming_take_conn).
    int (*connect_back)(DK_PTL_INCOMING* incoming, const uint8_t* command, uint32_t length);
};

// A datagram handler: the whole datagram (head included) from ip:port (network
// and host order). Setting *keep to 1 keeps the buffer, which then goes back
// with dk_ptl_udp_buffer_release.
typedef int (*dk_ptl_datagram_handler)(uint8_t* datagram, uint32_t length, uint32_t ip, uint16_t port, int* keep);

// The first peer command of an incoming connection: the record and the whole
// command. The handler takes the connection with dk_ptl_incoming_take_conn or
// leaves it to be closed.
typedef int (*dk_ptl_incoming_handler)(DK_PTL_INCOMING* incoming, const uint8_t* command, uint32_t length);

// Layer.
int dk_ptl_init();     // binds the sockets and starts the UDP side; an error: no peer transport
int dk_ptl_uninit();
// Once the kernel thread has ended: marks both sockets closed without closing
// them and frees the incoming records whose close was still draining.
int dk_ptl_forget_sockets();
// 1 while the listener or the UDP socket is still open (after dk_ptl_uninit:
// until their cancelled operations came back).
int dk_ptl_sockets_open();
uint16_t dk_ptl_get_tcp_port();  // the bound ports (host order), 0 while none
uint16_t dk_ptl_get_udp_port();
int dk_ptl_set_udp_layer(const DK_PTL_UDP_LAYER* layer);  // kept by pointer; null removes it
int dk_ptl_set_incoming_handler(dk_ptl_incoming_handler handler);
int dk_ptl_set_datagram_handler(uint8_t type, dk_ptl_datagram_handler handler);  // null removes it

// Connections.
int dk_ptl_conn_create(DK_PTL_CONN** out, void* user, const DK_PTL_EVENTS* events);  // kind 0
int dk_ptl_conn_free(DK_PTL_CONN** slot);  // the record only; close it first
// Once the kernel thread has ended (never while it runs): drops the socket
// record of a connection whose close was deferred, whose cancelled operations
// will never come back now; the socket layer closes the descriptor itself.
int dk_ptl_conn_discard(DK_PTL_CONN* conn);
int dk_ptl_get_connect_type(uint8_t capability);  // dk_ptl_method for an outgoing connection
// Chooses the method and starts it; -1 for method 0; the outcome comes as event 0.
int dk_ptl_connect(DK_PTL_CONN* conn, uint8_t capability, const char* peer_id, uint32_t ip, uint16_t tcp_port,
                   uint16_t udp_port);
// Starts one given method (a pipe falls back from TCP to method 5 this way).
int dk_ptl_connect_method(DK_PTL_CONN* conn, int32_t method, const char* peer_id, uint32_t ip, uint16_t tcp_port,
                          uint16_t udp_port);
// TCP to ip (network order) and port (host order) on a kind-0 connection; event 0 follows.
int dk_ptl_connect_tcp(DK_PTL_CONN* conn, uint32_t ip, uint16_t port);
int dk_ptl_recv(DK_PTL_CONN* conn, int32_t kind, uint8_t* buffer, uint32_t length);  // -1 on kind 0
int dk_ptl_send(DK_PTL_CONN* conn, uint8_t* buffer, uint32_t length);  // buffer passes to the transport
int dk_ptl_close(DK_PTL_CONN* conn);  // 0 or DK_PTL_ERR_CLOSE_DEFERRED (event 5 follows); the record stays the user's
// Allocates a command buffer, with 33 bytes of headroom on kind-2 connections:
// *in_out_length is the command's length on entry and the buffer's on return.
int dk_ptl_cmd_alloc(uint8_t** out_buffer, uint32_t* in_out_length, const DK_PTL_CONN* conn);

// For implementations: install the implementation (kind 1 or 2) on a
// connection, and report an event to its user.
int dk_ptl_conn_attach(DK_PTL_CONN* conn, int32_t kind, void* impl, const DK_PTL_CONN_OPS* ops);
void dk_ptl_conn_event(DK_PTL_CONN* conn, int32_t event, int result, uint32_t bytes);

// Incoming connections.
// Takes over a connected connection (kind 1 or 2) that a peer opened, reads
// its first command and routes it like one the listener accepted; seq is the
// broker sequence number (method 8), else 0.
int dk_ptl_incoming_adopt(DK_PTL_CONN* conn, int32_t method, uint32_t seq);
DK_PTL_CONN* dk_ptl_incoming_take_conn(DK_PTL_INCOMING* incoming);  // the caller owns it afterwards
uint32_t dk_ptl_incoming_peer_ip(const DK_PTL_INCOMING* incoming);   // network order, 0 when unknown
uint32_t dk_ptl_incoming_seq(const DK_PTL_INCOMING* incoming);
uint32_t dk_ptl_incoming_count();  // open records, closing ones included

// Datagrams.
// Sends from the UDP socket; the buffer (zs_malloc'ed) is freed when the send
// finishes or fails to start. ip network order, port host order.
int dk_ptl_udp_send(uint8_t* buffer, uint32_t length, uint32_t ip, uint16_t port);
int dk_ptl_udp_send_to_host(uint8_t* buffer, uint32_t length, const char* host, uint16_t port);
int dk_ptl_udp_buffer_release(uint8_t* buffer);  // a kept datagram buffer; restarts a stalled receive
int dk_ptl_udp_buffers_low();  // 1 while fewer than ptl_setting.min_udp_buffer_num buffers are free
