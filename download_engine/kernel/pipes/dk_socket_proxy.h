// Socket proxy: every kernel socket is created, connected, read, written and
// closed here, on the kernel thread. Requests become device operations of the
// socket reactor; host names resolve through the address overrides, the
// service's host table and then the DNS thread; limited sends and receives
// wait in the speed limiter. Every completion reaches the caller's callback
// with the number of operations still pending on the socket (reactor
// operations + name lookups in flight + operations queued in the limiter).
#pragma once

#include <cstdint>

#include "kernel/pipes/dk_speed_limiter.h"
#include "platform/zs_device_op.h"

enum dk_socket_proxy_result {
    DK_PROXY_NO_CONTEXT = 12289,   // no operation context could be had
    DK_PROXY_BAD_ARGUMENT = 12290, // missing callback, buffer, length, address or host (or a name of 2 characters or fewer)
};

#define DK_PROXY_CONNECT_TIMEOUT_MS 8000
#define DK_PROXY_GATEWAY_TIMEOUT_MS 16000
#define DK_PROXY_RECV_TIMEOUT_MS 20000          // exact receive
#define DK_PROXY_RECV_PARTIAL_TIMEOUT_MS 10000  // partial receive
#define DK_PROXY_DNS_TIMEOUT_MS 30000
#define DK_PROXY_BIND_ATTEMPTS 3

typedef void (*dk_proxy_connect_callback)(int result, uint32_t pending, void* user);
typedef void (*dk_proxy_accept_callback)(int result, uint32_t pending, int32_t accepted, void* user);

// Where an HTTP-encapsulated socket's traffic goes (installed by that module).
struct DK_SOCKET_ENCAP_OPS {
    int (*attach)(int32_t sock);       // registers a fresh record for a new socket
    int (*is_attached)(int32_t sock);  // 1 when the socket is encapsulated
    int (*send)(int32_t sock, const char* data, uint32_t length, dk_proxy_io_callback callback, void* user);
    int (*recv)(int32_t sock, char* buffer, uint32_t length, dk_proxy_io_callback callback, void* user, int partial);
    int (*detach)(int32_t sock);       // frees the socket's record
    int (*detach_all)();               // frees every record
};
void dk_socket_proxy_set_encap_ops(const DK_SOCKET_ENCAP_OPS* ops);  // null: none

int dk_socket_proxy_init();    // pools, maps, host tables, then the speed limiter
int dk_socket_proxy_uninit();  // the limiter first; sockets still resolving are closed

// Sockets: non-blocking IPv4, SOCK_STREAM or SOCK_DGRAM; -1 stored on failure.
int dk_socket_proxy_create(int32_t* out_sock, int type);
int dk_socket_proxy_create_sock(int32_t* sock_field, int type);
int dk_socket_proxy_create_http(int32_t* sock_field, int type);  // ZS_ERR_NOT_SUPPORTED without encapsulation
// Up to 3 attempts; after each failure the port as stored (network order) is
// raised by 1 in addr itself, so 1080 is followed by 1336 and 1592.
int dk_socket_proxy_bind(int32_t sock, zs_sockaddr* addr);
int dk_socket_proxy_listen(int32_t sock, int backlog);
// With operations pending they are all cancelled (each completes with -2) and
// the descriptor is closed once the last of them has completed.
int dk_socket_proxy_close(int32_t sock);

// Connecting; port arguments are in host order.
int dk_socket_proxy_connect(int32_t sock, const zs_sockaddr* addr, uint32_t timeout_ms,
                            dk_proxy_connect_callback callback, void* user);
int dk_socket_proxy_connect_addr(int32_t sock, const zs_sockaddr* addr, dk_proxy_connect_callback callback, void* user);
int dk_socket_proxy_connect_host(int32_t sock, const char* host, uint16_t port, dk_proxy_connect_callback callback,
                                 void* user);
int dk_socket_proxy_connect_gateway(int32_t sock, const char* host, uint16_t port,
                                    dk_proxy_connect_callback callback, void* user);

// TCP transfers through the limiter (or the encapsulation).
int dk_socket_proxy_send(int32_t sock, const char* buffer, uint32_t length, dk_proxy_io_callback callback, void* user);
// The same for a zs_malloc'd buffer that the callback frees: should the kernel
// stop before the callback, the buffer goes with the dropped operation.
int dk_socket_proxy_send_owned(int32_t sock, char* buffer, uint32_t length, dk_proxy_io_callback callback,
                               void* user);
int dk_socket_proxy_recv(int32_t sock, char* buffer, uint32_t length, dk_proxy_io_callback callback, void* user);
int dk_socket_proxy_recv_partial(int32_t sock, char* buffer, uint32_t length, dk_proxy_io_callback callback,
                                 void* user);
// Straight to the reactor.
int dk_socket_proxy_send_direct(int32_t sock, const char* buffer, uint32_t length, dk_proxy_io_callback callback,
                                void* user);
int dk_socket_proxy_recv_direct(int32_t sock, char* buffer, uint32_t length, dk_proxy_io_callback callback,
                                void* user);
int dk_socket_proxy_recv_partial_direct(int32_t sock, char* buffer, uint32_t length, dk_proxy_io_callback callback,
                                        void* user);
// Queue in the limiter and pump (also used by the encapsulation for its own traffic).
int dk_socket_proxy_queue_send(int32_t sock, const char* buffer, uint32_t length, dk_proxy_io_callback callback,
                               void* user);
int dk_socket_proxy_queue_recv(int32_t sock, char* buffer, uint32_t length, dk_proxy_io_callback callback, void* user,
                               int partial);

// UDP through the limiter.
int dk_socket_proxy_sendto(int32_t sock, const char* buffer, uint32_t length, const zs_sockaddr* addr,
                           dk_proxy_io_callback callback, void* user);
int dk_socket_proxy_sendto_host(int32_t sock, const char* buffer, uint32_t length, const char* host, uint16_t port,
                                dk_proxy_io_callback callback, void* user);
int dk_socket_proxy_recvfrom(int32_t sock, char* buffer, uint32_t length, dk_proxy_recvfrom_callback callback,
                             void* user);

int dk_socket_proxy_accept(int32_t sock, dk_proxy_accept_callback callback, void* user);

// Issue an operation the limiter released (its fields are read during the call).
int dk_socket_proxy_do_send(const DK_SPEED_OP* op);
int dk_socket_proxy_do_recv(const DK_SPEED_OP* op);
int dk_socket_proxy_do_sendto(const DK_SPEED_OP* op);
int dk_socket_proxy_do_recvfrom(const DK_SPEED_OP* op);

// Pending operations of the socket (ZS_ERR_NOT_SUPPORTED for a device type other than TCP or UDP).
int dk_socket_proxy_peek_op_count(int32_t sock, uint16_t device_type, uint32_t* out_count);
// Cancels the socket's queued, reactor and name-lookup operations; each completes with -2.
int dk_socket_proxy_cancel(int32_t sock, uint16_t device_type);
// Closes a socket whose close waited for its operations once none is left (the limiter calls it).
int dk_socket_proxy_settle(int32_t sock, uint16_t device_type);
// Sockets whose close still waits for their operations to come back.
uint32_t dk_socket_proxy_closing_count();
