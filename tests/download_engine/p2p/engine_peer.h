// A second engine in a child process, as the far peer of two-engine tests on
// 127.0.0.1. The transport is a single instance per process, so the child is
// forked while the test process still has one thread, before anything starts.
// It waits for its settings from the parent (net server port, own peer id,
// whether its address counts as public, the file it seeds), then runs its own
// kernel frame with the transport and its UDP side, registers with the super
// node when one is given, and serves every incoming connection (TCP, reliable
// UDP, connect-backs, punched or brokered) with the fake seeder's protocol
// (fake_peer::StreamSeeder, its own encoder). It answers with its bound ports
// and exits when the parent closes the pipe.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <random>
#include <string>

#include "fake_peer.h"
#include "kernel/pipes/dk_socket_proxy.h"
#include "p2p/dk_broker.h"
#include "p2p/dk_ptl_transport.h"
#include "p2p/dk_super_node.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_memory.h"
#include "platform/zs_network.h"
#include "platform/zs_platform.h"
#include "platform/zs_range.h"
#include "platform/zs_settings.h"
#include "support/kernel_loop.h"

namespace engine_peer {

struct Config {
    uint16_t net_server_port;  // 0: no super node
    int32_t address_kind;      // for dk_broker_set_address_kind
    uint32_t file_size;
    uint32_t file_seed;
    char peer_id[17];
};

struct Ports {
    uint16_t tcp;
    uint16_t udp;
    int32_t ok;  // 1 when started (and registered, with a net server)
};

inline std::string make_file(uint32_t size, uint32_t seed) {
    std::string s(size, '\0');
    std::mt19937 rng(seed);
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

// --- the child's side --------------------------------------------------------------

// One served connection: reads whole commands, feeds the seeder, sends its
// answers one at a time.
struct Session {
    DK_PTL_CONN* conn = nullptr;
    fake_peer::StreamSeeder* seeder = nullptr;
    uint8_t head[9] = {};
    std::string body;
    std::deque<std::string> out;
    bool sending = false;
    bool closed = false;
};

inline const std::string*& served_file() {
    static const std::string* f = nullptr;
    return f;
}

void session_close(Session* s);

inline void session_pump(Session* s) {
    if (s->sending || s->out.empty() || s->closed) return;
    const std::string command = s->out.front();
    s->out.pop_front();
    uint8_t* b = nullptr;
    uint32_t n = static_cast<uint32_t>(command.size());
    if (dk_ptl_cmd_alloc(&b, &n, s->conn) != 0) return session_close(s);
    std::memcpy(b + (n - command.size()), command.data(), command.size());
    s->sending = true;
    if (dk_ptl_send(s->conn, b, n) != 0) session_close(s);
}

inline void session_read_head(Session* s) {
    if (!s->closed && dk_ptl_recv(s->conn, 0, s->head, 9) != 0) session_close(s);
}

inline void session_free(Session* s) {
    DK_PTL_CONN* conn = s->conn;
    delete s->seeder;
    delete s;
    dk_ptl_conn_free(&conn);
}

inline void session_close(Session* s) {
    if (s->closed) return;
    s->closed = true;
    if (dk_ptl_close(s->conn) == 0) session_free(s);  // else event 5 follows
}

inline Session* session_of(DK_PTL_CONN* c) { return static_cast<Session*>(c->user); }

inline void on_session_sent(DK_PTL_CONN* c, int result, uint32_t) {
    Session* s = session_of(c);
    s->sending = false;
    if (result != 0) return session_close(s);
    session_pump(s);
}
inline void on_session_head(DK_PTL_CONN* c, int result, uint32_t) {
    Session* s = session_of(c);
    if (result != 0 || s->closed) return session_close(s);
    const uint32_t total = fake_peer::le32(s->head + 4) + 8;
    if (total < 9 || total > (1u << 20)) return session_close(s);
    s->body.assign(total - 9, '\0');
    if (total == 9) {
        if (!s->seeder->feed(s->head, 9)) return session_close(s);
        session_pump(s);
        return session_read_head(s);
    }
    if (dk_ptl_recv(c, 1, reinterpret_cast<uint8_t*>(&s->body[0]), total - 9) != 0) session_close(s);
}
inline void on_session_body(DK_PTL_CONN* c, int result, uint32_t) {
    Session* s = session_of(c);
    if (result != 0 || s->closed) return session_close(s);
    std::string whole(reinterpret_cast<const char*>(s->head), 9);
    whole += s->body;
    if (!s->seeder->feed(reinterpret_cast<const uint8_t*>(whole.data()), whole.size())) return session_close(s);
    session_pump(s);
    session_read_head(s);
}
inline void on_session_ignore(DK_PTL_CONN*, int, uint32_t) {}
inline void on_session_gone(DK_PTL_CONN* c, int, uint32_t) { session_free(session_of(c)); }

inline const DK_PTL_EVENTS* session_events() {
    static const DK_PTL_EVENTS e = {
        {on_session_ignore, on_session_sent, on_session_head, on_session_body, on_session_ignore, on_session_gone}};
    return &e;
}

inline int serve_incoming(DK_PTL_INCOMING* incoming, const uint8_t* command, uint32_t length) {
    DK_PTL_CONN* conn = dk_ptl_incoming_take_conn(incoming);
    if (!conn) return -1;
    Session* s = new Session;
    s->conn = conn;
    s->seeder = new fake_peer::StreamSeeder(served_file(), [s](const std::string& c) { s->out.push_back(c); });
    conn->user = s;
    conn->events = session_events();
    if (!s->seeder->feed(command, length)) {
        session_close(s);
        return 0;
    }
    session_pump(s);
    session_read_head(s);
    return 0;
}

inline uint16_t free_port(int type) {
    int fd = socket(AF_INET, type, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

[[noreturn]] inline void child_main(int in_fd, int out_fd) {
    Config cfg{};
    Ports ports{0, 0, 0};
    if (read(in_fd, &cfg, sizeof cfg) != static_cast<ssize_t>(sizeof cfg)) _exit(1);
    static const std::string file = make_file(cfg.file_size, cfg.file_seed);
    served_file() = &file;
    zs_memory_init();
    zs_settings_init();
    zs_range_init();
    zs_set_peerid(cfg.peer_id, 16);
    zs_settings_set_int("ptl_setting.tcp_port", 0);  // a port the system picks
    zs_settings_set_int("ptl_setting.udp_port", 0);  // a port the system picks
    if (cfg.net_server_port) {
        zs_settings_set_str(DK_SN_KEY_NET_SERVER_ADDR, "127.0.0.1");
        zs_settings_set_int(DK_SN_KEY_NET_SERVER_PORT, cfg.net_server_port);
        zs_settings_set_int(DK_SN_KEY_P2P_MODE, 0);
        zs_settings_set_int(DK_SN_KEY_PING_INTERVAL, 500);
    }
    bool ok = zs_async_frame_start(nullptr, nullptr, nullptr, nullptr) == 0;
    if (ok)
        test_support::on_kernel([&] {
            ok = dk_socket_proxy_init() == 0 && dk_broker_udp_side_install() == 0;
            dk_ptl_set_incoming_handler(serve_incoming);
            ok = ok && dk_ptl_init() == 0;
            dk_broker_set_address_kind(cfg.address_kind);
            if (ok && cfg.net_server_port && !(zs_get_network_type() & ZS_NETWORK_WIFI)) dk_sn_register();
            ports.tcp = dk_ptl_get_tcp_port();
            ports.udp = dk_ptl_get_udp_port();
        });
    if (ok && cfg.net_server_port) ok = test_support::wait_on_kernel([] { return dk_sn_state()->registered == 1; });
    ports.ok = ok ? 1 : 0;
    if (write(out_fd, &ports, sizeof ports) != static_cast<ssize_t>(sizeof ports)) _exit(1);
    char c;
    while (read(in_fd, &c, 1) > 0) {
    }
    _exit(0);  // the parent is done with us; no teardown needed
}

// --- the parent's side ---------------------------------------------------------------

class Child {
public:
    // Forks; call while the process has one thread.
    void fork_now() {
        int down[2], up[2];
        if (pipe(down) != 0 || pipe(up) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(down[1]);
            close(up[0]);
            child_main(down[0], up[1]);
        }
        close(down[0]);
        close(up[1]);
        to_ = down[1];
        from_ = up[0];
    }
    // Sends the settings and waits until the child's engine runs.
    bool start(const Config& cfg) {
        if (pid_ <= 0 || write(to_, &cfg, sizeof cfg) != static_cast<ssize_t>(sizeof cfg)) return false;
        return read(from_, &ports_, sizeof ports_) == static_cast<ssize_t>(sizeof ports_) && ports_.ok == 1;
    }
    void finish() {
        if (pid_ <= 0) return;
        close(to_);
        close(from_);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    const Ports& ports() const { return ports_; }

private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    Ports ports_{0, 0, 0};
};

}  // namespace engine_peer
