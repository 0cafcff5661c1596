// HTTP encapsulation of peer connections: on a socket created with
// dk_socket_proxy_create_http, every block the transport sends goes out as the
// body of "POST /p2p/index.html", and the bytes it receives come from the
// bodies of the responses, a GET of the same path being sent to ask for each
// response. The socket proxy routes the socket's sends and receives here; all
// traffic still passes the speed limiter. Kernel thread only.
#pragma once

#include <cstdint>

#include "kernel/pipes/dk_speed_limiter.h"

#define DK_HTTP_ENCAP_KIND 1
#define DK_HTTP_ENCAP_HEAD_BUFFER 128  // holds at most 127 unconsumed received bytes
#define DK_HTTP_ENCAP_REQUEST_HEAD 256

// Verdicts of the encapsulation calls, read by their callers only: no result codes.
enum dk_http_encap_verdict {
    DK_HTTP_ENCAP_BAD_RESPONSE = -1,  // a head without "Content-Length:" or longer than the head buffer
    DK_HTTP_ENCAP_BUSY = -3,          // a send or receive of the caller is already in progress
};

enum dk_http_encap_send_state {
    DK_HTTP_ENCAP_SEND_IDLE = 0,
    DK_HTTP_ENCAP_SEND_POST = 1,
    DK_HTTP_ENCAP_SEND_POLL = 2,
};

// One encapsulated socket.
struct DK_HTTP_ENCAP {
    int kind;                // DK_HTTP_ENCAP_KIND
    int32_t sock;            // the socket it belongs to
    int poll_sent;           // a GET poll went out for the response now awaited
    int poll_wanted;         // a GET poll is to follow the POST in progress
    int recv_mode;           // 0 reading into the head buffer, 1 body bytes straight into the caller's buffer
    char head[DK_HTTP_ENCAP_HEAD_BUFFER];  // received bytes not yet consumed
    uint32_t head_fill;      // bytes in head
    char* read_ptr;          // where the read in progress goes
    uint32_t read_size;
    // The caller's receive.
    int recv_active;
    char* recv_buffer;
    uint32_t recv_wanted;
    int recv_partial;        // 1: ends as soon as any byte was delivered
    uint32_t recv_delivered;
    dk_proxy_io_callback recv_callback;
    void* recv_user;
    // The response being read.
    uint32_t body_buffered;  // body bytes of the current response sitting in head
    uint32_t content_length;
    uint32_t body_left;      // body bytes of the current response not yet handed to the caller
    // The request being sent.
    int send_state;          // dk_http_encap_send_state
    int send_phase;          // 0 head, 1 body
    char req_head[DK_HTTP_ENCAP_REQUEST_HEAD];
    uint32_t req_head_len;
    uint32_t head_sent;
    const char* body;
    uint32_t body_len;
    uint32_t body_sent;
    dk_proxy_io_callback send_callback;
    void* send_user;
    // A POST that arrived while the GET poll was going out.
    int held;
    const char* held_data;
    uint32_t held_len;
    dk_proxy_io_callback held_callback;
    void* held_user;
    // Lifetime: operations of this record still on their way back.
    uint32_t in_flight;
    int detached;            // the socket was closed; freed when in_flight reaches 0
};

// Module start and stop: installs (and removes) the socket proxy's routing.
int dk_http_encap_init();
int dk_http_encap_uninit();
// Makes the kernel start and stop this module with the video-on-demand group.
int dk_http_encap_register();

// The socket-to-record map (the socket proxy's attach, is_attached and detach).
int dk_http_encap_map_add(int32_t sock);
DK_HTTP_ENCAP* dk_http_encap_find(int32_t sock);
int dk_http_encap_map_remove(int32_t sock);
int dk_http_encap_map_clear();  // frees every record without calling back

int dk_http_encap_send(int32_t sock, const char* data, uint32_t length, dk_proxy_io_callback callback, void* user);
int dk_http_encap_recv(int32_t sock, char* buffer, uint32_t length, dk_proxy_io_callback callback, void* user,
                       int partial);

// The POST head for a body of length bytes, or the GET poll head when post is
// 0, with the peer's dotted address and its port as stored (network order).
int dk_http_encap_build_head(char* out, uint32_t size, uint32_t peer_ip, uint16_t peer_port_stored, int post,
                             uint32_t length, uint32_t* out_length);
// Looks for a complete head in data: 0 with its length (blank line included)
// and Content-Length; 1 when the head is not complete yet; -1 when the head
// has no "Content-Length:".
int dk_http_encap_parse_head(const char* data, uint32_t length, uint32_t* out_head_len, uint32_t* out_content_length);
