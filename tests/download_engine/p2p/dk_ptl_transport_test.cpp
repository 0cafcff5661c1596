// Peer transport: the method chooser's table, the TCP listener's first-command
// routing over real loopback connections, and the UDP socket's dispatch and
// buffer accounting with datagrams sent from the test to 127.0.0.1.
#include "p2p/dk_ptl_transport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_peer.h"
#include "kernel/pipes/dk_socket_proxy.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_local_addr.h"
#include "platform/zs_memory.h"
#include "platform/zs_range.h"
#include "platform/zs_settings.h"
#include "support/kernel_loop.h"

using test_support::on_kernel;
using test_support::wait_on_kernel;

namespace {

sockaddr_in loopback(uint16_t port) {
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// What the installed handlers saw.
std::vector<std::string> g_commands;    // first commands handed to the incoming handler
// These vectors have no lock: the tests read and clear them only inside on_kernel or
// wait_on_kernel, and a new test has to do the same.
std::vector<std::string> g_datagrams;   // datagrams of type 200
std::vector<uint8_t*> g_kept;           // datagram buffers the handler kept

int record_incoming(DK_PTL_INCOMING*, const uint8_t* command, uint32_t length) {
    g_commands.emplace_back(reinterpret_cast<const char*>(command), length);
    return 0;  // leaves the connection to be closed
}

// Setting keep to 1 leaves the buffer with the test until dk_ptl_udp_buffer_release gets it back.
// g_datagrams holds a copy of the bytes and g_kept the buffer itself, at the same index.
int record_datagram(uint8_t* data, uint32_t length, uint32_t ip, uint16_t, int* keep) {
    EXPECT_EQ(ip, htonl(INADDR_LOOPBACK));
    g_datagrams.emplace_back(reinterpret_cast<char*>(data), length);
    g_kept.push_back(data);
    *keep = 1;
    return 0;
}

constexpr int kBuffers = 3;

// gtest runs SetUp before the first test and TearDown after the last, so the tests here share one
// kernel thread, one TCP listener and one UDP socket, and each test has to clear what earlier ones
// recorded.
class KernelEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_EQ(zs_memory_init(), 0);
        ASSERT_EQ(zs_settings_init(), 0);
        ASSERT_EQ(zs_range_init(), 0);
        zs_settings_set_int("ptl_setting.tcp_port", 0);  // a port the system picks
        zs_settings_set_int("ptl_setting.udp_port", 0);  // a port the system picks
        zs_settings_set_int("ptl_setting.max_udp_buffer_num", kBuffers);
        zs_settings_set_int("ptl_setting.min_udp_buffer_num", 2);
        ASSERT_EQ(zs_async_frame_start(nullptr, nullptr, nullptr, nullptr), 0);
        // The handlers are installed before dk_ptl_init, so the first connection or datagram
        // already finds them.
        on_kernel([] {
            EXPECT_EQ(dk_socket_proxy_init(), 0);
            dk_ptl_set_incoming_handler(record_incoming);
            dk_ptl_set_datagram_handler(200, record_datagram);
            EXPECT_EQ(dk_ptl_init(), 0);
        });
    }
    void TearDown() override {
        // Each step is its own on_kernel call: the kernel thread has to be free between them to
        // take the cancelled operations back. Only when no socket is left does the proxy go, and
        // then the thread.
        on_kernel([] { dk_ptl_uninit(); });
        // The sockets close once their cancelled operations came back.
        EXPECT_TRUE(wait_on_kernel([] { return dk_ptl_sockets_open() == 0; }));
        on_kernel([] {
            dk_socket_proxy_uninit();
        });
        zs_async_frame_stop();
    }
};

const ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new KernelEnvironment);

uint16_t tcp_port() {
    uint16_t port = 0;
    on_kernel([&] { port = dk_ptl_get_tcp_port(); });
    return port;
}

// Connects to the listener, sends bytes, and reports whether the engine closed
// the connection (and what it sent before closing).
bool closed_after(const std::string& bytes, std::string* answer = nullptr) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(tcp_port());
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return false;
    }
    send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    bool closed = false;
    // Waits up to about 60 s: 600 rounds of at most 100 ms. An answer that comes in uses up a
    // round, and the loop goes on until the close.
    for (int i = 0; i < 600 && !closed; ++i) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[512];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        // Zero is an orderly close, a negative value an error such as the reset TCP sends when a
        // socket is closed with bytes still unread. Both count as closed by the engine.
        if (n <= 0) closed = true;
        else if (answer) answer->append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return closed;
}

// Nine raw bytes: version (4), body length (4) and type (1). The length is sent as given, whether
// or not such a body follows; -5 goes out as 0xFFFFFFFB.
std::string head(int32_t version, int32_t body_length, uint8_t type) {
    fake_peer::Command c(0, 0);
    c.u32(static_cast<uint32_t>(version)).u32(static_cast<uint32_t>(body_length)).u8(type);
    return c.wire().substr(9);  // only the body of the wrapper: the raw head
}

TEST(PtlListener, FirstCommandIsReadWholeAndTheConnectionClosedUnlessTaken) {
    on_kernel([] { g_commands.clear(); });
    fake_peer::Command hs(62, 100);
    hs.u32(0x80000001).u8(1).str(std::string(20, 'g'));
    const std::string wire = hs.wire();
    EXPECT_TRUE(closed_after(wire));
    on_kernel([&] {
        ASSERT_EQ(g_commands.size(), 1u);
        EXPECT_EQ(g_commands[0], wire);
    });
    EXPECT_TRUE(wait_on_kernel([] { return dk_ptl_incoming_count() == 0; }));
}

TEST(PtlListener, BadFirstHeadsCloseWithoutRouting) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The length counts the bytes after itself, the type byte included. 0 therefore does not even
    // cover the type, and 249 makes a command of 8 + 249 = 257 bytes, one more than the largest
    // that is routed.
    const Case cases[] = {
        {"version 41", head(41, 1, 100)},
        {"version 256", head(256, 1, 100)},
        {"longer than the record's buffer", head(62, 249, 100) + std::string(248, 'x')},
        {"negative length", head(62, -5, 100)},
        {"shorter than its head", head(62, 0, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        on_kernel([] { g_commands.clear(); });
        EXPECT_TRUE(closed_after(c.bytes));
        on_kernel([] { EXPECT_TRUE(g_commands.empty()); });
    }
    // The largest first command that fits is still routed.
    on_kernel([] { g_commands.clear(); });
    // 8 bytes of version and length, 1 of type and 247 of filling: 256 bytes in all, with 248 in
    // the length field.
    EXPECT_TRUE(closed_after(head(62, 248, 100) + std::string(247, 'x')));
    on_kernel([] { EXPECT_EQ(g_commands.size(), 1u); });
    EXPECT_TRUE(wait_on_kernel([] { return dk_ptl_incoming_count() == 0; }));
}

TEST(PtlUdp, DatagramsAreDispatchedByTypeAndReceivingPausesWithoutBuffers) {
    uint16_t port = 0;
    on_kernel([&] {
        port = dk_ptl_get_udp_port();
        g_datagrams.clear();
        g_kept.clear();
    });
    ASSERT_NE(port, 0);
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = loopback(port);
    // A datagram has no length field: version (4), type (1), then the tail. The checks below skip
    // those five bytes with substr(5).
    auto send_dgram = [&](int32_t version, uint8_t type, const std::string& tail) {
        fake_peer::Command c(0, 0);
        c.u32(static_cast<uint32_t>(version)).u8(type).bytes(tail.data(), tail.size());
        std::string d = c.wire().substr(9);
        sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    };
    send_dgram(49, 200, "old");       // dropped: version below 50
    send_dgram(59, 201, "unknown");   // dropped: no handler
    // Sends n0 to n3 for three buffers. The two datagrams dropped before must have given their
    // buffers back, or the handler could not reach three.
    for (int i = 0; i < kBuffers + 1; ++i) send_dgram(59, 200, "n" + std::to_string(i));
    // Every buffer is kept by the handler: the last datagram waits in the socket.
    ASSERT_TRUE(wait_on_kernel([] { return g_datagrams.size() == kBuffers; }));
    // Three were reached already; the pause gives a wrongly received fourth time to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    on_kernel([] {
        EXPECT_EQ(g_datagrams.size(), static_cast<size_t>(kBuffers));
        EXPECT_EQ(g_datagrams[0].substr(5), "n0");
        EXPECT_EQ(dk_ptl_udp_buffers_low(), 1);
        dk_ptl_udp_buffer_release(g_kept[0]);  // one buffer back: receiving resumes
    });
    ASSERT_TRUE(wait_on_kernel([] { return g_datagrams.size() == kBuffers + 1; }));
    on_kernel([] {
        EXPECT_EQ(g_datagrams.back().substr(5), "n" + std::to_string(kBuffers));
        // g_kept[0] went back above, so the loop starts at 1 and releases each of the other three
        // once. The last entry may be the same buffer as g_kept[0], lent out again.
        for (size_t i = 1; i < g_kept.size(); ++i) dk_ptl_udp_buffer_release(g_kept[i]);
        EXPECT_EQ(dk_ptl_udp_buffers_low(), 0);
    });
    close(fd);
}

TEST(PtlConnect, MethodFollowsCapabilityAndLocalAddress) {
    struct Case {
        uint8_t capability;
        const char* local;
        int method;
    };
    // The rows show the order of the choice. Bit 0x04 gives TCP_FORCED whatever else is set (0x55
    // has it too), then 0x10 gives TCP (0x51). Only without both do 0x01, 0x40 and the local
    // address count: on a public address 0x41, 0x01 and 0x40 give UDP_BROKER, TCP_BROKER and RUDP;
    // on a private one they give PUNCH, NONE and TCP. With no bit set it is TCP on either.
    const Case cases[] = {
        {0x04, "10.0.0.5", DK_PTL_METHOD_TCP_FORCED},  {0x55, "203.0.113.9", DK_PTL_METHOD_TCP_FORCED},
        {0x10, "10.0.0.5", DK_PTL_METHOD_TCP},         {0x51, "203.0.113.9", DK_PTL_METHOD_TCP},
        {0x41, "203.0.113.9", DK_PTL_METHOD_UDP_BROKER}, {0x01, "203.0.113.9", DK_PTL_METHOD_TCP_BROKER},
        {0x40, "203.0.113.9", DK_PTL_METHOD_RUDP},     {0x00, "203.0.113.9", DK_PTL_METHOD_TCP},
        {0x41, "192.168.1.2", DK_PTL_METHOD_PUNCH},    {0x01, "192.168.1.2", DK_PTL_METHOD_NONE},
        {0x40, "172.16.0.1", DK_PTL_METHOD_TCP},       {0x00, "10.0.0.5", DK_PTL_METHOD_TCP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.capability) + " " + c.local);
        // The address stays set after this test, so a later test that depends on it sets its own.
        zs_set_local_ip(inet_addr(c.local));
        EXPECT_EQ(dk_ptl_get_connect_type(c.capability), c.method);
    }
}

// An outgoing TCP connection end to end: connect, send, receive of a chosen
// kind, and a close with a receive pending that defers until it drains.
struct Recorder {
    std::vector<std::pair<int, int>> events;  // (slot, result)
    std::vector<uint32_t> bytes;
};

// The callbacks get no slot number, so each slot has its own instance. conn->user is the second
// argument of dk_ptl_conn_create and must point to a live Recorder when an event comes.
template <int Slot>
void record(DK_PTL_CONN* conn, int result, uint32_t bytes) {
    auto* r = static_cast<Recorder*>(conn->user);
    r->events.emplace_back(Slot, result);
    r->bytes.push_back(bytes);
}

const DK_PTL_EVENTS kRecord = {{record<0>, record<1>, record<2>, record<3>, record<4>, record<5>}};

TEST(PtlConnect, TcpConnectionSendsReceivesAndClosesDeferred) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    listen(listener, 1);

    Recorder rec;
    DK_PTL_CONN* conn = nullptr;
    uint8_t in[4] = {};
    on_kernel([&] {
        ASSERT_EQ(dk_ptl_conn_create(&conn, &rec, &kRecord), 0);
        // Capability 0x04 forces TCP, so the local address left by another test does not matter.
        // The address is passed in network order, the port in host order.
        ASSERT_EQ(dk_ptl_connect(conn, 0x04, "FAKEPEER0000003V", htonl(INADDR_LOOPBACK), ntohs(a.sin_port), 0), 0);
    });
    int peer = accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(wait_on_kernel([&] { return rec.events.size() == 1; }));
    on_kernel([&] {
        EXPECT_EQ(rec.events[0], std::make_pair(0, 0));
        EXPECT_EQ(conn->kind, DK_PTL_KIND_TCP);
        EXPECT_EQ(conn->method, DK_PTL_METHOD_TCP_FORCED);
        uint8_t* buffer = nullptr;
        uint32_t length = 3;
        ASSERT_EQ(dk_ptl_cmd_alloc(&buffer, &length, conn), 0);
        EXPECT_EQ(length, 3u);  // no headroom over TCP
        std::memcpy(buffer, "abc", 3);
        ASSERT_EQ(dk_ptl_send(conn, buffer, 3), 0);
        ASSERT_EQ(dk_ptl_recv(conn, 1, in, 4), 0);
    });
    char got[3] = {};
    ASSERT_EQ(recv(peer, got, 3, MSG_WAITALL), 3);
    EXPECT_EQ(std::string(got, 3), "abc");
    // Sent only after "abc" was read, so the send is out before the receive can finish; the events
    // are expected in that order.
    send(peer, "wxyz", 4, MSG_NOSIGNAL);
    ASSERT_TRUE(wait_on_kernel([&] { return rec.events.size() == 3; }));
    on_kernel([&] {
        EXPECT_EQ(rec.events[1], std::make_pair(1, 0));
        EXPECT_EQ(rec.events[2], std::make_pair(3, 0));  // a kind-1 receive
        EXPECT_EQ(std::string(reinterpret_cast<char*>(in), 4), "wxyz");
        ASSERT_EQ(dk_ptl_recv(conn, 0, in, 4), 0);  // never answered
        EXPECT_EQ(dk_ptl_close(conn), DK_PTL_ERR_CLOSE_DEFERRED);
    });
    ASSERT_TRUE(wait_on_kernel([&] { return rec.events.size() == 4; }));
    on_kernel([&] {
        EXPECT_EQ(rec.events[3].first, DK_PTL_EV_GONE);  // the cancelled receive is not reported
        EXPECT_EQ(conn->impl, nullptr);
        dk_ptl_conn_free(&conn);
    });
    close(peer);
    close(listener);
}

TEST(PtlConnect, UnreachableAndUdpMethodsWithoutTheUdpSide) {
    on_kernel([] {
        DK_PTL_CONN* conn = nullptr;
        ASSERT_EQ(dk_ptl_conn_create(&conn, nullptr, &kRecord), 0);
        zs_set_local_ip(inet_addr("192.168.1.2"));
        // 0x01 on a private address yields no method, so connect fails at once. The next call
        // names RUDP itself and so bypasses the chooser.
        EXPECT_EQ(dk_ptl_connect(conn, 0x01, "FAKEPEER0000003V", htonl(INADDR_LOOPBACK), 1, 1), -1);
        EXPECT_EQ(dk_ptl_connect_method(conn, DK_PTL_METHOD_RUDP, "FAKEPEER0000003V", htonl(INADDR_LOOPBACK), 1, 1),
                  DK_PTL_ERR_CONNECT_FAILED);
        EXPECT_EQ(dk_ptl_recv(conn, 0, nullptr, 1), -1);  // kind 0
        // No operation is out, so the close is done at once and the connection can be freed here,
        // without waiting for a gone event. No event may come in this test, as there is no
        // Recorder behind user.
        EXPECT_EQ(dk_ptl_close(conn), 0);
        dk_ptl_conn_free(&conn);
    });
}

}  // namespace
