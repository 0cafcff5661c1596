// BSD sockets behind the zs_ wrappers.
#include "platform/zs_socket.h"

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "platform/zs_result.h"

namespace {

sockaddr_in to_system(const zs_sockaddr* addr) {
    sockaddr_in out;
    std::memset(&out, 0, sizeof(out));
    out.sin_family = AF_INET;
    out.sin_port = addr->port;
    out.sin_addr.s_addr = addr->ip;
    return out;
}

void from_system(const sockaddr_in* in, zs_sockaddr* out) {
    out->family = AF_INET;
    out->port = in->sin_port;
    out->ip = in->sin_addr.s_addr;
}

int set_nonblocking(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return errno;
    if (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) return errno;
    return 0;
}

inline int would_block_or(int error) { return (error == EAGAIN || error == EWOULDBLOCK) ? ZS_ERR_WOULD_BLOCK : error; }

}  // namespace

int zs_create_socket(int domain, int type, int protocol, int* out_fd) {
    if (out_fd == nullptr) return ZS_ERR_BAD_ARGUMENT;
    *out_fd = -1;
    int fd = socket(domain, type, protocol);
    if (fd < 0) return errno;
    if (fd == 0) {
        // Descriptor 0 means "no socket" to the engine: take another one.
        int second = socket(domain, type, protocol);
        int error = errno;
        close(0);
        if (second < 0) return error;
        if (second == 0) return ZS_ERR_SOCKET_FD_ZERO;
        fd = second;
    }
    int result = set_nonblocking(fd);
    if (result != 0) {
        zs_close_socket(fd);
        return result;
    }
    *out_fd = fd;
    return 0;
}

int zs_close_socket(int fd) {
    while (close(fd) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

int zs_bind(int fd, const zs_sockaddr* addr) {
    if (addr == nullptr) return ZS_ERR_BAD_ARGUMENT;
    int type = 0;
    socklen_t length = sizeof(type);
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_STREAM) {
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    }
    sockaddr_in sin = to_system(addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof(sin)) != 0) return errno;
    return 0;
}

int zs_listen(int fd, int backlog) { return listen(fd, backlog) == 0 ? 0 : errno; }

int zs_accept(int fd, int* out_fd, zs_sockaddr* out_peer) {
    if (out_fd == nullptr) return ZS_ERR_BAD_ARGUMENT;
    *out_fd = -1;
    sockaddr_in sin;
    socklen_t length = sizeof(sin);
    int accepted;
    do {
        length = sizeof(sin);
        accepted = accept(fd, reinterpret_cast<sockaddr*>(&sin), &length);
    } while (accepted < 0 && errno == EINTR);
    if (accepted < 0) return would_block_or(errno);
    int result = set_nonblocking(accepted);
    if (result != 0) {
        zs_close_socket(accepted);
        return result;
    }
    *out_fd = accepted;
    if (out_peer != nullptr) from_system(&sin, out_peer);
    return 0;
}

int zs_connect(int fd, const zs_sockaddr* addr) {
    if (addr == nullptr) return ZS_ERR_BAD_ARGUMENT;
    sockaddr_in sin = to_system(addr);
    int rc;
    do {
        rc = connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof(sin));
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return 0;
    if (errno == EINPROGRESS || errno == EALREADY) return ZS_ERR_WOULD_BLOCK;
    return would_block_or(errno);
}

int zs_connect_wap_proxy(int fd) {
    zs_sockaddr gateway = {AF_INET, 0, 0};
    zs_get_wap_proxy(&gateway.ip, &gateway.port);
    return zs_connect(fd, &gateway);
}

int zs_recv(int fd, void* buffer, uint32_t size, uint32_t* out_bytes) {
    ssize_t got;
    do {
        got = recv(fd, buffer, size, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return would_block_or(errno);
    if (out_bytes != nullptr) *out_bytes = static_cast<uint32_t>(got);
    return 0;
}

int zs_recvfrom(int fd, void* buffer, uint32_t size, zs_sockaddr* out_peer, uint32_t* out_bytes) {
    sockaddr_in sin;
    socklen_t length;
    ssize_t got;
    do {
        length = sizeof(sin);
        got = recvfrom(fd, buffer, size, 0, reinterpret_cast<sockaddr*>(&sin), &length);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return would_block_or(errno);
    if (out_peer != nullptr) from_system(&sin, out_peer);
    if (out_bytes != nullptr) *out_bytes = static_cast<uint32_t>(got);
    return 0;
}

int zs_send(int fd, const void* data, uint32_t length, uint32_t* out_bytes) {
    ssize_t sent;
    do {
        sent = send(fd, data, length, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) return would_block_or(errno);
    if (out_bytes != nullptr) *out_bytes = static_cast<uint32_t>(sent);
    return 0;
}

int zs_sendto(int fd, const void* data, uint32_t length, const zs_sockaddr* peer, uint32_t* out_bytes) {
    if (peer == nullptr) return ZS_ERR_BAD_ARGUMENT;
    sockaddr_in sin = to_system(peer);
    ssize_t sent;
    do {
        sent = sendto(fd, data, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sin), sizeof(sin));
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) return would_block_or(errno);
    if (out_bytes != nullptr) *out_bytes = static_cast<uint32_t>(sent);
    return 0;
}

int zs_getpeername(int fd, zs_sockaddr* out_addr) {
    if (out_addr == nullptr) return ZS_ERR_BAD_ARGUMENT;
    sockaddr_in sin;
    socklen_t length = sizeof(sin);
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&sin), &length) != 0) return errno;
    from_system(&sin, out_addr);
    return 0;
}

int zs_getsockname(int fd, zs_sockaddr* out_addr) {
    if (out_addr == nullptr) return ZS_ERR_BAD_ARGUMENT;
    sockaddr_in sin;
    socklen_t length = sizeof(sin);
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &length) != 0) return errno;
    from_system(&sin, out_addr);
    return 0;
}

int zs_get_socket_error(int fd) {
    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    return error;
}
