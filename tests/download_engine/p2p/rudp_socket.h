// A stand-in for the transport's UDP socket, for tests of the UDP side on a
// running kernel frame: one socket on 127.0.0.1 through the socket proxy, a
// pool of datagram buffers with the low-buffer flag, a receive loop that hands
// every datagram to a dispatcher (the reliable-UDP handlers by default), and
// a tap that sees (and may swallow) every datagram sent.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "kernel/pipes/dk_socket_proxy.h"
#include "p2p/dk_rudp.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_inet.h"
#include "platform/zs_memory.h"
#include "platform/zs_socket.h"
#include "support/kernel_loop.h"

namespace rudp_socket {

using test_support::on_kernel;
using test_support::wait_on_kernel;

inline uint32_t loopback_ip() { return zs_inet_addr("127.0.0.1"); }

typedef int (*Dispatch)(uint8_t* datagram, uint32_t length, uint32_t ip, uint16_t port, int* keep);

class Socket {
public:
    static constexpr int kBuffers = 192;
    static constexpr int kLowBuffers = 10;

    // Kernel thread. Binds 127.0.0.1 on an ephemeral port and starts receiving.
    int open() {
        self() = this;
        int r = dk_socket_proxy_create(&sock_, SOCK_DGRAM);
        if (r != 0) return r;
        zs_sockaddr a = {2, 0, loopback_ip()};
        if ((r = dk_socket_proxy_bind(sock_, &a)) != 0) return r;
        if ((r = zs_getsockname(sock_, &a)) != 0) return r;
        port_ = static_cast<uint16_t>(zs_htons(a.port));
        for (int i = 0; i < kBuffers; ++i) {
            void* b = nullptr;
            zs_malloc(kDatagramSize, &b);
            free_.push_back(static_cast<uint8_t*>(b));
        }
        post_recv();
        return 0;
    }
    // Kernel thread: cancels the receive; wait for drained() before destroying.
    void close() {
        closing_ = true;
        dk_socket_proxy_close(sock_);
    }
    bool drained() const { return !receiving_; }
    ~Socket() {
        for (uint8_t* b : free_) zs_free(b);
        if (self() == this) self() = nullptr;
    }
    uint16_t port() const { return port_; }
    int free_buffers() const { return static_cast<int>(free_.size()); }

    std::function<bool(const uint8_t* d, uint32_t len, uint32_t ip, uint16_t port)> tap;  // false: swallow
    Dispatch dispatch = dk_rudp_handle_datagram;
    std::vector<Dispatch> extra;  // tried in order when dispatch returns 17808 for the type

    static Socket*& self() {
        static Socket* s = nullptr;
        return s;
    }
    // The reliable-UDP layer's view of this socket.
    static int io_send(uint8_t* buffer, uint32_t length, uint32_t ip, uint16_t port) {
        Socket* s = self();
        if (!s || s->closing_ || (s->tap && !s->tap(buffer, length, ip, port))) {
            zs_free(buffer);
            return 0;
        }
        zs_sockaddr a = {2, static_cast<uint16_t>(zs_htons(port)), ip};
        int r = dk_socket_proxy_sendto(s->sock_, reinterpret_cast<char*>(buffer), length, &a,
                                       [](int, uint32_t, char*, uint32_t, void* user) { zs_free(user); }, buffer);
        if (r != 0) zs_free(buffer);
        return r;
    }
    static int io_release(uint8_t* buffer) {
        Socket* s = self();
        if (!s) {
            zs_free(buffer);
            return 0;
        }
        s->free_.push_back(buffer);
        if (s->stalled_ && !s->closing_) s->post_recv();
        return 0;
    }
    static int io_low() {
        Socket* s = self();
        return s && static_cast<int>(s->free_.size()) < kLowBuffers ? 1 : 0;
    }

private:
    static constexpr uint32_t kDatagramSize = 1600;

    void post_recv() {
        if (free_.empty()) {
            stalled_ = true;
            return;
        }
        stalled_ = false;
        uint8_t* b = free_.back();
        free_.pop_back();
        receiving_ = true;
        int r = dk_socket_proxy_recvfrom(sock_, reinterpret_cast<char*>(b), kDatagramSize, on_recv, this);
        if (r != 0) {
            receiving_ = false;
            free_.push_back(b);
        }
    }
    static void on_recv(int result, uint32_t, char* buffer, uint32_t bytes, const zs_sockaddr* sender, void* user) {
        Socket* s = static_cast<Socket*>(user);
        s->receiving_ = false;
        uint8_t* b = reinterpret_cast<uint8_t*>(buffer);
        int keep = 0;
        if (result == 0 && bytes > 4 && sender) {
            const uint32_t ip = sender->ip;
            const uint16_t port = static_cast<uint16_t>(zs_htons(sender->port));
            int r = s->dispatch(b, bytes, ip, port, &keep);
            for (size_t i = 0; r == 17808 && !keep && i < s->extra.size(); ++i) r = s->extra[i](b, bytes, ip, port, &keep);
        }
        if (!keep) s->free_.push_back(b);
        if (result == ZS_RESULT_CANCEL || s->closing_) return;
        s->post_recv();
    }

    int32_t sock_ = -1;
    uint16_t port_ = 0;
    std::vector<uint8_t*> free_;
    bool stalled_ = false;
    bool receiving_ = false;
    bool closing_ = false;
};

inline const DK_RUDP_IO* io_table(void (*unmatched)(const DK_RUDP_SYN*, uint32_t, uint16_t)) {
    static DK_RUDP_IO io;
    io = DK_RUDP_IO{Socket::io_send, Socket::io_release, Socket::io_low, unmatched};
    return &io;
}

}  // namespace rudp_socket
