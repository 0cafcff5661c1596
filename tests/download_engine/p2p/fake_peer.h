// A seeder peer on 127.0.0.1 for the peer-pipe tests. It speaks the peer
// protocol with its own little encoder (independent of the engine's builders):
// answers the handshake, offers the whole file in one range list, unchokes and
// serves every 8 KiB request with a version-62 data command. It records what it
// saw (requests, the most ever waiting at once, cancels) and can misbehave.
// StreamSeeder is the same seeder without a socket, for any byte stream (a
// reliable-UDP connection of an engine that serves as the far peer).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fake_peer {

enum class Misbehave {
    none,
    choke,       // after `after_units` units: choke, and never unchoke again
    wrong_data,  // unit `bad_unit` is sent with its bytes flipped
    too_large,   // after `after_units` units: a command announcing 70,000 bytes
    stall,       // after `after_units` units: reads on, answers nothing
};

struct Options {
    Misbehave mode = Misbehave::none;
    uint32_t after_units = 0;
    uint32_t bad_unit = 0;
    bool every_unit_bad = false;  // wrong_data: every unit is flipped, not only bad_unit
    std::function<bool()> hold_until;  // when set: requests wait unanswered until it is true
    int32_t version = 62;  // version of every command sent
};

// Little-endian writer of one command: head (version, body length, type) + body.
class Command {
public:
    Command(int32_t version, int8_t type) : version_(version), type_(type) {}
    Command& u8(uint8_t v) { body_.push_back(static_cast<char>(v)); return *this; }
    Command& u32(uint32_t v) { for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(v >> (8 * i))); return *this; }
    Command& u64(uint64_t v) { for (int i = 0; i < 8; ++i) u8(static_cast<uint8_t>(v >> (8 * i))); return *this; }
    Command& bytes(const void* p, size_t n) { body_.append(static_cast<const char*>(p), n); return *this; }
    Command& str(const std::string& s) { u32(static_cast<uint32_t>(s.size())); return bytes(s.data(), s.size()); }
    std::string wire() const {
        Command head(0, 0);
        head.u32(static_cast<uint32_t>(version_)).u32(static_cast<uint32_t>(body_.size() + 1)).u8(static_cast<uint8_t>(type_));
        return head.body_ + body_;
    }

private:
    int32_t version_;
    int8_t type_;
    std::string body_;
};

inline uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
inline uint64_t le64(const uint8_t* p) { return le32(p) | uint64_t(le32(p + 4)) << 32; }

class FakePeer {
public:
    FakePeer(std::string file, Options options) : file_(std::move(file)), opt_(options) {
        listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        listen(listen_fd_, 4);
        thread_ = std::thread([this] { run(); });
    }
    ~FakePeer() {
        stop_ = true;
        thread_.join();
        close(listen_fd_);
    }

    uint16_t port() const { return port_; }
    uint32_t requests() const { return requests_; }        // requests received in all
    uint32_t max_waiting() const { return max_waiting_; }  // most requests unanswered at once
    uint32_t cancels() const { return cancels_; }
    uint32_t units_sent() const { return units_sent_; }
    bool closed_by_client() const { return closed_by_client_; }  // the engine closed the connection
    bool got_handshake() const { return handshake_; }

private:
    struct Request {
        uint64_t position;
        uint64_t length;
    };

    void send_all(int fd, const std::string& s) {
        size_t off = 0;
        while (off < s.size()) {
            ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return;
            off += static_cast<size_t>(n);
        }
    }

    void send_handshake_resp(int fd) {
        Command c(opt_.version, 101);
        c.u8(0).str("FAKEPEER0000003V").u32(0).u64(0).u64(0).u8(0);
        for (int i = 0; i < 4; ++i) c.u32(0);
        c.u32(105).u32(4).u8(0).u32(0);
        send_all(fd, c.wire());
    }

    void send_range_list(int fd) {
        Command c(opt_.version, 103);
        c.u8(0).u32(1).u8(0x88).u64(0).u64(file_.size());
        send_all(fd, c.wire());
    }

    void send_data(int fd, const Request& r) {
        std::string data = file_.substr(r.position, r.length);
        if (opt_.mode == Misbehave::wrong_data && (opt_.every_unit_bad || r.position / 8192 == opt_.bad_unit))
            for (char& ch : data) ch = static_cast<char>(~ch);
        Command c(opt_.version, 107);
        c.u8(0).u64(r.position).u32(static_cast<uint32_t>(data.size())).bytes(data.data(), data.size());
        std::string trailer(25, '\0');
        c.bytes(trailer.data(), trailer.size());
        send_all(fd, c.wire());
        ++units_sent_;
    }

    // Handles one whole command from the engine.
    void handle(int fd, int8_t type, const uint8_t* body, size_t length) {
        switch (static_cast<uint8_t>(type)) {
        case 100:
            handshake_ = true;
            send_handshake_resp(fd);
            break;
        case 102:
            send_range_list(fd);
            send_all(fd, Command(opt_.version, 114).wire());
            break;
        case 106:
            if (length >= 17) {
                ++requests_;
                waiting_.push_back({le64(body + 1), le64(body + 9)});
                if (waiting_.size() > max_waiting_) max_waiting_ = static_cast<uint32_t>(waiting_.size());
            }
            break;
        case 109:
            ++cancels_;
            waiting_.clear();
            send_all(fd, Command(opt_.version, 109).wire());
            break;
        default: break;
        }
    }

    void serve(int fd) {
        std::string in;
        bool misbehaved = false;
        while (!stop_) {
            pollfd p = {fd, POLLIN, 0};
            // Let requests pile up: answer only when no more input comes for a moment.
            int ready = poll(&p, 1, 5);
            if (ready > 0) {
                char buf[65536];
                ssize_t n = recv(fd, buf, sizeof buf, 0);
                if (n <= 0) {
                    closed_by_client_ = true;
                    return;
                }
                in.append(buf, static_cast<size_t>(n));
                while (in.size() >= 9) {
                    const uint8_t* h = reinterpret_cast<const uint8_t*>(in.data());
                    size_t total = le32(h + 4) + 8;
                    if (total < 9 || total > 1 << 20) return;
                    if (in.size() < total) break;
                    handle(fd, static_cast<int8_t>(h[8]), h + 9, total - 9);
                    in.erase(0, total);
                }
                continue;
            }
            // Idle for a moment: answer everything that waits (or misbehave).
            while (!waiting_.empty() && !misbehaved && (!opt_.hold_until || opt_.hold_until())) {
                if (opt_.mode != Misbehave::none && opt_.mode != Misbehave::wrong_data &&
                    units_sent_ >= opt_.after_units) {
                    misbehaved = true;  // from now on it stalls, or waits after its misdeed
                    if (opt_.mode == Misbehave::choke) {
                        send_all(fd, Command(opt_.version, 113).wire());
                        waiting_.clear();
                    } else if (opt_.mode == Misbehave::too_large) {
                        Command c(opt_.version, 103);
                        std::string filler(70000, '\0');
                        c.bytes(filler.data(), filler.size());
                        send_all(fd, c.wire());
                    }
                    break;
                }
                Request r = waiting_.front();
                waiting_.pop_front();
                if (r.position < file_.size()) send_data(fd, r);
            }
        }
    }

    void run() {
        while (!stop_) {
            pollfd p = {listen_fd_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            int fd = accept(listen_fd_, nullptr, nullptr);
            if (fd < 0) continue;
            serve(fd);
            close(fd);
        }
    }

    std::string file_;
    Options opt_;
    int listen_fd_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::deque<Request> waiting_;
    std::atomic<uint32_t> requests_{0}, max_waiting_{0}, cancels_{0}, units_sent_{0};
    std::atomic<bool> closed_by_client_{false}, handshake_{false};
};

// The seeder's protocol over any byte stream: feed it what arrives, it writes
// whole commands through `out`. It answers every request at once.
class StreamSeeder {
public:
    StreamSeeder(const std::string* file, std::function<void(const std::string&)> out)
        : file_(file), out_(std::move(out)) {}

    // Bytes as they arrive; false when the stream broke the protocol.
    bool feed(const uint8_t* p, size_t n) {
        in_.append(reinterpret_cast<const char*>(p), n);
        while (in_.size() >= 9) {
            const uint8_t* h = reinterpret_cast<const uint8_t*>(in_.data());
            const size_t total = le32(h + 4) + 8;
            if (total < 9 || total > 1 << 20) return false;
            if (in_.size() < total) break;
            handle(h[8], h + 9, total - 9);
            in_.erase(0, total);
        }
        return true;
    }
    uint32_t requests() const { return requests_; }
    bool got_handshake() const { return handshake_; }

private:
    void handle(uint8_t type, const uint8_t* body, size_t length) {
        switch (type) {
        case 100: {
            handshake_ = true;
            Command c(62, 101);
            c.u8(0).str("FAKEPEER0000003V").u32(0).u64(0).u64(0).u8(0);
            for (int i = 0; i < 4; ++i) c.u32(0);
            c.u32(105).u32(4).u8(0).u32(0);
            out_(c.wire());
            break;
        }
        case 102: {
            Command c(62, 103);
            c.u8(0).u32(1).u8(0x88).u64(0).u64(file_->size());
            out_(c.wire());
            out_(Command(62, 114).wire());
            break;
        }
        case 106: {
            if (length < 17) break;
            ++requests_;
            const uint64_t position = le64(body + 1), want = le64(body + 9);
            if (position >= file_->size()) break;
            const std::string data = file_->substr(position, want);
            Command c(62, 107);
            c.u8(0).u64(position).u32(static_cast<uint32_t>(data.size())).bytes(data.data(), data.size());
            const std::string trailer(25, '\0');
            c.bytes(trailer.data(), trailer.size());
            out_(c.wire());
            break;
        }
        case 109: out_(Command(62, 109).wire()); break;
        default: break;
        }
    }

    const std::string* file_;
    std::function<void(const std::string&)> out_;
    std::string in_;
    uint32_t requests_ = 0;
    bool handshake_ = false;
};

}  // namespace fake_peer
