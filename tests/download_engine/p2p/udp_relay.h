// A UDP relay on 127.0.0.1 that sits between two reliable-UDP endpoints which
// share one engine socket: what arrives at side A's port goes out of side B's
// port to the engine socket, and the other way round, so each endpoint sees
// the other at a relay port. On the way it drops, duplicates and reorders
// datagrams at seeded (repeatable) rates, or swallows everything.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace udp_relay {

class Relay {
public:
    // engine_port: the engine socket's port (host order) on 127.0.0.1.
    explicit Relay(uint16_t engine_port, uint32_t seed = 1234) : rng_(seed) {
        engine_ = loopback(engine_port);
        for (int i = 0; i < 2; ++i) {
            fd_[i] = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in a = loopback(0);
            bind(fd_[i], reinterpret_cast<sockaddr*>(&a), sizeof(a));
            socklen_t len = sizeof(a);
            getsockname(fd_[i], reinterpret_cast<sockaddr*>(&a), &len);
            port_[i] = ntohs(a.sin_port);
        }
        thread_ = std::thread([this] { run(); });
    }
    ~Relay() {
        stop_ = true;
        thread_.join();
        close(fd_[0]);
        close(fd_[1]);
    }
    uint16_t port_a() const { return port_[0]; }  // where endpoint A sends to reach B
    uint16_t port_b() const { return port_[1]; }  // where endpoint B sends to reach A

    // Percentages of datagrams dropped, sent twice, held back behind the next one.
    std::atomic<int> loss{0}, duplicate{0}, reorder{0};
    std::atomic<bool> blackhole{false};  // drop everything
    std::atomic<uint64_t> forwarded{0}, dropped{0}, duplicated{0}, reordered{0};

private:
    static sockaddr_in loopback(uint16_t port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    void out(int side, const std::vector<uint8_t>& d) {
        sendto(fd_[side], d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&engine_), sizeof(engine_));
        forwarded++;
    }
    void run() {
        std::uniform_int_distribution<int> pct(0, 99);
        std::vector<uint8_t> held[2];
        bool holding[2] = {false, false};
        std::vector<uint8_t> buf(65536);
        while (!stop_) {
            pollfd p[2] = {{fd_[0], POLLIN, 0}, {fd_[1], POLLIN, 0}};
            int n = poll(p, 2, 10);
            if (n <= 0) {
                // Nothing came for a while: let held datagrams go.
                for (int s = 0; s < 2; ++s)
                    if (holding[s]) out(s, held[s]), holding[s] = false;
                continue;
            }
            for (int i = 0; i < 2; ++i) {
                if (!(p[i].revents & POLLIN)) continue;
                ssize_t got = recv(fd_[i], buf.data(), buf.size(), 0);
                if (got <= 0) continue;
                const int side = 1 - i;  // leaves through the other port
                std::vector<uint8_t> d(buf.begin(), buf.begin() + got);
                if (blackhole || pct(rng_) < loss) {
                    dropped++;
                    continue;
                }
                if (!holding[side] && pct(rng_) < reorder) {
                    held[side] = d;
                    holding[side] = true;
                    reordered++;
                    continue;
                }
                out(side, d);
                if (pct(rng_) < duplicate) out(side, d), duplicated++;
                if (holding[side]) out(side, held[side]), holding[side] = false;
            }
        }
    }

    std::mt19937 rng_;
    sockaddr_in engine_{};
    int fd_[2] = {-1, -1};
    uint16_t port_[2] = {0, 0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace udp_relay
