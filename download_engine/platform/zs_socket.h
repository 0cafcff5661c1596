// Non-blocking socket wrappers. Every call returns 0, -2 when it would block
// or a connect is in progress, or the system error. Sockets never raise
// SIGPIPE (sends use MSG_NOSIGNAL). Addresses are zs_sockaddr (network order).
#pragma once

#include <cstdint>

#include "platform/zs_device_op.h"

// Makes a non-blocking, close-on-exec socket; never hands out descriptor 0
// (ZS_ERR_SOCKET_FD_ZERO when the system gives it twice); *out_fd is -1 on failure.
int zs_create_socket(int domain, int type, int protocol, int* out_fd);
int zs_close_socket(int fd);                  // retried on EINTR
int zs_bind(int fd, const zs_sockaddr* addr);  // stream sockets get SO_REUSEADDR first
int zs_listen(int fd, int backlog);
int zs_accept(int fd, int* out_fd, zs_sockaddr* out_peer);  // -2 when nothing waits
int zs_connect(int fd, const zs_sockaddr* addr);             // -2 while in progress
int zs_connect_wap_proxy(int fd);                            // to zs_get_wap_proxy's gateway
int zs_recv(int fd, void* buffer, uint32_t size, uint32_t* out_bytes);
int zs_recvfrom(int fd, void* buffer, uint32_t size, zs_sockaddr* out_peer, uint32_t* out_bytes);
int zs_send(int fd, const void* data, uint32_t length, uint32_t* out_bytes);
int zs_sendto(int fd, const void* data, uint32_t length, const zs_sockaddr* peer, uint32_t* out_bytes);
int zs_getpeername(int fd, zs_sockaddr* out_addr);
int zs_getsockname(int fd, zs_sockaddr* out_addr);
int zs_get_socket_error(int fd);  // SO_ERROR, or the error of reading it
