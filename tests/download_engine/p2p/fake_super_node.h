// A fake net server and a fake super node on 127.0.0.1, each one UDP socket on
// a thread of its own. The net server answers get-my-SN (1) with this super
// node and peer-SN queries (0) with the super node of its table; the super
// node answers pings (2) while told to, and can send any datagram to the last
// peer that pinged it (drops, orders). Every received command is recorded.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fake_sn {

using Bytes = std::vector<uint8_t>;

// Each appender returns *this, so a datagram is written as one chain in wire order, with integers
// low byte first on any host: u32(59) gives 3B 00 00 00.
struct W {
    Bytes out;
    W& u8(uint8_t v) { out.push_back(v); return *this; }
    W& u16(uint16_t v) { u8(v & 0xFF); return u8(v >> 8); }
    W& u32(uint32_t v) { u16(v & 0xFFFF); return u16(v >> 16); }
    W& raw(const std::string& s) { out.insert(out.end(), s.begin(), s.end()); return *this; }
    // inet_pton leaves the address in network order, so its bytes go out as 127, 0, 0, 1, not
    // reversed like the integers.
    W& ip(const char* dotted) {
        in_addr a{};
        inet_pton(AF_INET, dotted, &a);
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&a.s_addr);
        return u8(b[0]).u8(b[1]).u8(b[2]).u8(b[3]);
    }
    // The length prefix is fixed at 16 and raw() writes the whole string, so s must have exactly
    // 16 characters.
    W& id(const std::string& s) { return u32(16).raw(s); }
    static W head(uint8_t type, uint32_t version = 59) { return W().u32(version).u8(type); }
};

inline uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

struct Received {
    uint8_t type;
    Bytes data;
    uint16_t from_port;
};

// One UDP socket on 127.0.0.1 with a handler thread.
class Endpoint {
public:
    Endpoint() {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = loopback(0);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t len = sizeof(a);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    // The thread calls the virtual on(), so each derived destructor stops it while its own members
    // still exist. Here stop() then finds nothing left to join, and the socket is closed only
    // after the thread has ended.
    virtual ~Endpoint() { stop(); close(fd_); }
    // Derived constructors call this in their body, once their members are set, since the thread
    // may call on() at once.
    void start() { thread_ = std::thread([this] { run(); }); }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    uint16_t port() const { return port_; }
    void send_to(uint16_t port, const Bytes& d) {
        sockaddr_in a = loopback(port);
        sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    }
    std::vector<Received> received() {
        std::lock_guard<std::mutex> lock(mu_);
        return log_;
    }
    size_t count(uint8_t type) {
        std::lock_guard<std::mutex> lock(mu_);
        size_t n = 0;
        for (const Received& r : log_) n += r.type == type;
        return n;
    }

protected:
    // Runs on the handler thread without mu_ held, so a handler may call count() or received().
    virtual void on(const Received& r) = 0;
    static sockaddr_in loopback(uint16_t port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }

private:
    void run() {
        uint8_t buf[2048];
        while (!stop_) {
            pollfd p = {fd_, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            sockaddr_in from{};
            socklen_t len = sizeof(from);
            ssize_t n = recvfrom(fd_, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &len);
            // The type is byte 4, after the 32-bit version, so shorter datagrams and a failed
            // recvfrom (-1) are neither logged nor handled.
            if (n < 5) continue;
            Received r{buf[4], Bytes(buf, buf + n), ntohs(from.sin_port)};
            {
                // Logged before it is answered: a test that has the reply also finds the query in
                // received().
                std::lock_guard<std::mutex> lock(mu_);
                log_.push_back(r);
            }
            on(r);
        }
    }
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mu_;
    std::vector<Received> log_;
};

class SuperNode : public Endpoint {
public:
    explicit SuperNode(std::string id = "SUPERNODE000003V") : id_(std::move(id)) { start(); }
    ~SuperNode() override { stop(); }
    std::atomic<bool> answer_pings{true};
    std::atomic<uint16_t> last_pinger{0};
    const std::string& id() const { return id_; }
    // Wait for a ping first: until then last_pinger is 0.
    void to_pinger(const Bytes& d) { send_to(last_pinger, d); }

protected:
    void on(const Received& r) override {
        if (r.type != 2) return;
        last_pinger = r.from_port;
        if (answer_pings) send_to(r.from_port, W::head(253).id(id_).out);
    }

private:
    std::string id_;
};

class NetServer : public Endpoint {
public:
    // sn is not owned and must outlive this object, as the handler thread reads its id and port
    // for each answer.
    explicit NetServer(const SuperNode* sn) : sn_(sn) { start(); }
    ~NetServer() override { stop(); }
    std::atomic<uint32_t> answer_version{59};
    std::atomic<uint8_t> query_result{1};

protected:
    void on(const Received& r) override {
        if (r.type == 1) {
            send_to(r.from_port, W::head(254).u8(1).u16(0).u32(1).id(sn_->id()).ip("127.0.0.1").u16(sn_->port()).out);
        } else if (r.type == 0 && r.data.size() >= 25) {
            // 5 header bytes and a 4-byte length come before the 16-byte id, hence bytes 9 to 24
            // and the 25-byte minimum.
            const std::string queried(r.data.begin() + 9, r.data.begin() + 25);
            // The answer grows with its version: 36 bytes up to 50, 56 at 51 with the queried id
            // echoed, 60 from 52 on.
            W w = W::head(255, answer_version).u8(query_result).u32(0).id(sn_->id()).ip("127.0.0.1").u16(sn_->port());
            if (answer_version >= 51) w.id(queried);
            if (answer_version >= 52) w.u32(0);
            send_to(r.from_port, w.out);
        }
    }

private:
    const SuperNode* sn_;
};

// A socket that sends what the test gives it and records nothing.
class Stranger : public Endpoint {
public:
    // Nothing is answered, but run() still logs what arrives, so received() and count() work here
    // too.
    Stranger() { start(); }
    ~Stranger() override { stop(); }

protected:
    void on(const Received&) override {}
};

}  // namespace fake_sn
