// The member service's side for the member client's tests (the engine's and
// the account module's): a loopback HTTP server, one connection at a time,
// that hands each request's method, path and body to a handler and sends its
// text back as the reply's body; and the member wire's little-endian writer
// with the reply's framing.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>

namespace test_support {

struct MemberWire {
    std::string bytes;
    void u8(uint8_t v) { bytes.push_back(static_cast<char>(v)); }
    void u16(uint16_t v) { for (int i = 0; i < 2; ++i) u8(static_cast<uint8_t>(v >> (8 * i))); }
    void u32(uint32_t v) { for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(v >> (8 * i))); }
    void u64(uint64_t v) { for (int i = 0; i < 8; ++i) u8(static_cast<uint8_t>(v >> (8 * i))); }
    void txt(const std::string& t) { u32(static_cast<uint32_t>(t.size())), bytes += t; }
    // A reply to command: the header, then body.
    static std::string reply(uint16_t command, const std::string& body) {
        MemberWire w;
        w.u32(100), w.u32(1), w.u32(static_cast<uint32_t>(body.size() + 8)), w.u32(0), w.u16(0), w.u16(command);
        return w.bytes + body;
    }
};

class MemberServer {
public:
    using Handler = std::function<std::string(const std::string& method, const std::string& path, const std::string& body)>;
    // Listens on a free loopback port; false when it cannot.
    bool start(Handler handler) {
        handler_ = std::move(handler);
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 16) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return false;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            for (int c; (c = accept(fd_, nullptr, nullptr)) >= 0; close(c)) serve(c);
        });
        return true;
    }
    ~MemberServer() {
        if (fd_ >= 0) shutdown(fd_, SHUT_RDWR), close(fd_);
        if (thread_.joinable()) thread_.join();
    }
    int port() const { return port_; }

private:
    void serve(int c) {
        std::string in;
        char buf[4096];
        size_t head_end;
        while ((head_end = in.find("\r\n\r\n")) == std::string::npos) {
            ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0) return;
            in.append(buf, static_cast<size_t>(n));
        }
        size_t length = 0;
        size_t cl = in.find("Content-Length: ");
        if (cl != std::string::npos && cl < head_end) length = std::stoul(in.substr(cl + 16));
        while (in.size() < head_end + 4 + length) {
            ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0) return;
            in.append(buf, static_cast<size_t>(n));
        }
        size_t sp = in.find(' ');
        std::string method = in.substr(0, sp);
        std::string path = in.substr(sp + 1, in.find(' ', sp + 1) - sp - 1);
        std::string body = handler_(method, path, in.substr(head_end + 4, length));
        std::string out = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                          "\r\nConnection: close\r\n\r\n" + body;
        send(c, out.data(), out.size(), MSG_NOSIGNAL);
    }

    Handler handler_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace test_support
