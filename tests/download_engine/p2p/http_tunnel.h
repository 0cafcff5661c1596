// A fake HTTP tunnel endpoint on 127.0.0.1 for the encapsulation tests. It
// accepts one client connection, takes the bodies of its POSTs to an upstream
// TCP connection (127.0.0.1:upstream_port), and answers each GET with up to
// `chunk` bytes that came back from upstream, as one response with a
// Content-Length (a GET waits until there is something to send). Its own
// little parser, independent of the engine's.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace http_tunnel {

// The port is left 0, so the kernel picks one and *port gets it in host order. Clients can connect
// from here on, even before accept() is called.
inline int listen_loopback(uint16_t* port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, 4);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
}

inline int connect_loopback(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// write() may take only part of the data, so it is repeated until all is out; false means an error
// part way, with some bytes possibly sent.
inline bool write_all(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = write(fd, s.data() + done, s.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

class Tunnel {
public:
    Tunnel(uint16_t upstream_port, size_t chunk) : upstream_port_(upstream_port), chunk_(chunk) {
        listen_fd_ = listen_loopback(&port_);
        thread_ = std::thread([this] { run(); });
    }
    // The loops in run() poll for at most 50 ms and then look at stop_. The listening socket is
    // closed only after the join, because the thread may still be polling it.
    ~Tunnel() {
        stop_ = true;
        thread_.join();
        close(listen_fd_);
    }
    uint16_t port() const { return port_; }
    std::vector<std::string> heads() {  // request heads in arrival order
        std::lock_guard<std::mutex> lock(mu_);
        return heads_;
    }

private:
    // Takes complete requests off the front of in; false when one is malformed.
    bool take_requests(std::string& in, int upstream, int* gets) {
        for (;;) {
            size_t end = in.find("\r\n\r\n");
            if (end == std::string::npos) return true;
            std::string head = in.substr(0, end + 4);
            size_t body = 0;
            if (head.rfind("POST ", 0) == 0) {
                size_t at = head.find("Content-Length: ");
                if (at == std::string::npos) return false;
                // 16 is the length of "Content-Length: "; the name is matched with exactly this
                // spelling.
                body = std::strtoul(head.c_str() + at + 16, nullptr, 10);
                // Nothing is erased until the whole body is there, so the head is parsed again
                // after the next read. With an 80-byte head and a body of 100, the buffer must
                // hold 180 bytes.
                if (in.size() < end + 4 + body) return true;
                if (!write_all(upstream, in.substr(end + 4, body))) return false;
            } else if (head.rfind("GET ", 0) == 0) {
                // Only counted here; run() sends one response per count once upstream data is
                // waiting. A POST gets no response.
                ++*gets;
            } else {
                return false;
            }
            {
                // A POST is listed only after its body has been written upstream.
                std::lock_guard<std::mutex> lock(mu_);
                heads_.push_back(head);
            }
            // One read can bring several requests, so the loop goes on with what follows; for a
            // GET, body is 0.
            in.erase(0, end + 4 + body);
        }
    }

    void run() {
        int client = -1;
        while (!stop_ && client < 0) {
            pollfd p = {listen_fd_, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) client = accept(listen_fd_, nullptr, nullptr);
        }
        if (client < 0) return;
        int upstream = connect_loopback(upstream_port_);
        std::string in, back;
        int gets = 0;
        char buf[65536];
        bool client_open = true, upstream_open = upstream >= 0;
        while (!stop_ && client_open) {
            // Answers go out before the poll, so data and GETs already here don't wait for new
            // traffic. With chunk_ 1000, 2500 bytes in back and four GETs, the responses carry
            // 1000, 1000 and 500 bytes and the fourth GET stays counted.
            while (gets > 0 && !back.empty()) {
                const size_t n = back.size() < chunk_ ? back.size() : chunk_;
                std::string response = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                       std::to_string(n) + "\r\n\r\n" + back.substr(0, n);
                if (!write_all(client, response)) client_open = false;
                back.erase(0, n);
                --gets;
            }
            // poll() ignores a negative descriptor and clears its revents. Without the -1, an
            // ended upstream would report readable each time and the loop would spin.
            pollfd p[2] = {{client, POLLIN, 0}, {upstream_open ? upstream : -1, POLLIN, 0}};
            if (poll(p, 2, 50) <= 0) continue;
            if (p[0].revents) {
                ssize_t n = read(client, buf, sizeof buf);
                if (n <= 0) break;
                in.append(buf, static_cast<size_t>(n));
                // Without an upstream, or after a malformed request, the connection is closed with
                // no error response.
                if (!upstream_open || !take_requests(in, upstream, &gets)) break;
            }
            if (p[1].revents) {
                ssize_t n = read(upstream, buf, sizeof buf);
                if (n <= 0)
                    upstream_open = false;
                else
                    back.append(buf, static_cast<size_t>(n));
            }
        }
        close(client);
        if (upstream >= 0) close(upstream);
    }

    uint16_t upstream_port_;
    size_t chunk_;
    uint16_t port_ = 0;
    int listen_fd_ = -1;
    std::atomic<bool> stop_{false};
    std::mutex mu_;
    std::vector<std::string> heads_;
    std::thread thread_;
};

// Upstream that sends back every byte it gets.
class Echo {
public:
    Echo() {
        listen_fd_ = listen_loopback(&port_);
        thread_ = std::thread([this] { run(); });
    }
    ~Echo() {
        stop_ = true;
        thread_.join();
        close(listen_fd_);
    }
    uint16_t port() const { return port_; }

private:
    void run() {
        int c = -1;
        while (!stop_ && c < 0) {
            pollfd p = {listen_fd_, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) c = accept(listen_fd_, nullptr, nullptr);
        }
        char buf[65536];
        while (!stop_ && c >= 0) {
            pollfd p = {c, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            ssize_t n = read(c, buf, sizeof buf);
            // The n <= 0 test must come first: a read error of -1 cast to size_t would ask for a
            // huge string.
            if (n <= 0 || !write_all(c, std::string(buf, static_cast<size_t>(n)))) break;
        }
        if (c >= 0) close(c);
    }
    uint16_t port_ = 0;
    int listen_fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace http_tunnel
