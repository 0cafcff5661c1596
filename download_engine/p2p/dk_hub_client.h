// Hub clients: one per hub, each with at most one TCP connection and a queue
// of requests served strictly in order. A client sends a request, reads its
// reply, hands a binary reply to the hub reply dispatch and a CDN reply to the
// CDN reception, and retries a failed request after a pause, a bounded number
// of times, before telling its caller once. All of it runs on the kernel
// thread; sockets go through the socket proxy, pauses through kernel timers.
#pragma once

#include <cstdint>

#include "p2p/dk_hub_cmd.h"
#include "platform/zs_list.h"

#define DK_HUB_HOST_SLOTS 8           // entries of the hub host table
#define DK_HUB_HOST_SIZE 64           // host name buffer, terminator included
#define DK_HUB_CLIENT_COUNT 7         // clients for hub types 0, 1, 2, 3, 9, 11, 12
#define DK_HUB_RECV_INITIAL 1024      // first receive buffer; a reply head must end inside it
#define DK_HUB_RETRY_COUNT 3          // retries after the first attempt
#define DK_HUB_RETRY_PAUSE_MS 5000    // pause before a failed request is tried again
#define DK_HUB_TIMEOUT_S 50           // an attempt running longer than this is cancelled

// Settings of the request queue (hosts and ports have their own keys per slot).
#define DK_HUB_KEY_RETRY_TIMES "res_query_setting.cmd_retry_times"
#define DK_HUB_KEY_RETRY_PAUSE "res_query_setting.cmd_retry_interval_ms"
#define DK_HUB_KEY_TIMEOUT "res_query_setting.cmd_timeout_s"

struct DK_HUB_HOST {
    char host[DK_HUB_HOST_SIZE];  // host name or dotted address, NUL-terminated
    int32_t port;                 // TCP port
};

struct DK_HUB_HOST_TABLE {
    DK_HUB_HOST hosts[DK_HUB_HOST_SLOTS];  // indexed by slot (dk_hub_type_to_slot)
    int32_t retry_count;                   // retries of a failed request after its first attempt
    uint32_t retry_pause_ms;               // pause before each retry
    uint32_t timeout_s;                    // longest attempt before it is cancelled
};

// Any caller callback; the query modules cast it back to their own signature.
typedef void (*dk_hub_any_callback)();

// One queued request.
struct DK_HUB_REQUEST {
    uint8_t* buffer;               // the whole message (HTTP head and command), owned here
    int32_t length;                // bytes of the message
    dk_hub_any_callback callback;  // the caller's completion callback
    void* user;                    // its user pointer; null once the caller cancelled
    int32_t command;               // 2001, 59, 22, or 5001 for the CDN requests
    int32_t retries;               // failed attempts so far
    uint32_t sequence;             // sequence written into the command; the reply must carry it
};

// What a client is doing.
enum DK_HUB_CLIENT_STATE {
    DK_HUB_CLIENT_IDLE = 0,        // socket closed, nothing current
    DK_HUB_CLIENT_CONNECTING,      // connect of the current request under way
    DK_HUB_CLIENT_SENDING,         // send of the current request under way
    DK_HUB_CLIENT_RECEIVING,       // reading the current request's reply
    DK_HUB_CLIENT_WAITING,         // socket closed, requests queued, retry timer running
    DK_HUB_CLIENT_CLOSING,         // stopped with an operation out: socket closed, the request and
                                   // receive buffer that operation uses wait for its completion
};

struct DK_HUB_CLIENT {
    int32_t hub_type;         // DK_HUB_TYPE_*
    int32_t socket;           // -1 when closed
    int32_t state;            // DK_HUB_CLIENT_STATE
    uint8_t* recv_buffer;     // reply bytes; one spare byte past recv_capacity for a terminator
    uint32_t recv_capacity;   // usable bytes of recv_buffer
    uint32_t recv_count;      // bytes received for the current reply
    zs_list queue;            // DK_HUB_REQUEST waiting, in order
    DK_HUB_REQUEST* current;  // the request in flight, or null
    uint32_t retry_timer;     // message id of the retry timer, 0 none
    uint32_t start_time;      // interval-clock seconds (zs_steady_time) when the current connect or send started
    int32_t timed_out;        // the pending operation was cancelled by the time-out check
};

// Reports one origin mirror: (user, URL, its length, referrer, its length, 0, source kind).
typedef int (*dk_hub_server_res_callback)(void* user, const char* url, int32_t url_length, const char* referrer,
                                          int32_t referrer_length, int32_t is_origin, int32_t source_kind);
// Reports one peer: (user, 16-character peer id with terminator, gcid or null,
// file size low and high 32 bits (-1, -1 with a null gcid), capability, IPv4
// address in network order, TCP port, UDP port, level, source kind).
typedef int (*dk_hub_peer_res_callback)(void* user, const char* peer_id, const uint8_t* gcid, uint32_t size_low,
                                        uint32_t size_high, uint8_t capability, uint32_t ip, uint16_t tcp_port,
                                        uint16_t udp_port, uint8_t level, uint8_t source_kind);

// Start-up: reads the host table from the settings (each host and port key
// with its built-in default, every host empty until a deployment sets it,
// then the retry settings), resets the seven clients (one still closing
// keeps its request and buffer until its operation comes back, then serves
// its queue) and installs the reply handlers. A settings error is returned.
int dk_res_query_init();
// Cancels every open socket's operations, frees the queues, cancels the retry
// timers. A request whose connect, send or receive is still out, and the
// receive buffer, go when that operation completes (at once when the kernel
// thread is stopping: its operations no longer run).
int dk_res_query_uninit();
// Forgets every client's socket without closing it (the socket layer closed
// them all) and frees what a closing client still held: the kernel thread
// has ended, and its operations with it.
int dk_res_query_forget_sockets();
void dk_res_query_set_res_callbacks(dk_hub_server_res_callback server, dk_hub_peer_res_callback peer);
dk_hub_server_res_callback dk_res_query_server_res_callback();
dk_hub_peer_res_callback dk_res_query_peer_res_callback();

// Reads the host table from the settings; a settings error is returned.
int dk_hub_read_settings();
DK_HUB_HOST_TABLE* dk_hub_get_host_table();
// Host entry of a hub type, or null for an unknown type.
const DK_HUB_HOST* dk_hub_get_host(int32_t hub_type);
// 1 when the hub type has a host set; an empty host means not configured.
int dk_hub_host_configured(int32_t hub_type);
// Client of a hub type, or null for a type without client.
DK_HUB_CLIENT* dk_hub_get_client(int32_t hub_type);

// Queues a request (retries 0); the buffer is owned by the client from here
// on and freed on any failure of this call. Starts it at once when the client
// is idle. -1 for a null client or buffer, DK_HUB_ERR_NOT_CONFIGURED when the
// hub has no host (no socket, no lookup), else the allocator's code.
int dk_hub_client_post(DK_HUB_CLIENT* client, int32_t command, uint8_t* buffer, int32_t length,
                       dk_hub_any_callback callback, void* user, uint32_t sequence);
// Drops every request of user for the hub type: the current one runs on
// without callback, queued ones are freed. 0 when something was found, -1
// when nothing belonged to the user; 0 for a hub type without client.
int dk_res_query_cancel(void* user, int32_t hub_type);
// Called once a second: cancels attempts that ran longer than the time-out.
void dk_res_query_timeout_check();
void dk_hub_client_check_timeout(DK_HUB_CLIENT* client);

// For the CDN reception: receive more into the rest of the buffer, end the
// current request and start the next, or fail the attempt with a code.
int dk_hub_client_recv_more(DK_HUB_CLIENT* client);
void dk_hub_client_complete(DK_HUB_CLIENT* client);
int dk_hub_client_fail(DK_HUB_CLIENT* client, int32_t code);
