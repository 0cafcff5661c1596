// Reliable UDP on a running kernel frame: two endpoints in this process share
// one loopback socket, usually with a lossy relay between them. Bulk data
// through loss, reordering and duplicates; segmenting of a large send;
// handshake give-up; back-off against a vanished peer and its idle time-out;
// FIN; fast retransmission; malformed packets; the ELF hash.
#include "p2p/dk_rudp.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kernel/pipes/dk_socket_proxy.h"
#include "p2p/dk_p2p_cmd.h"
#include "p2p/dk_ptl_transport.h"
#include "platform/zs_memory.h"
#include "platform/zs_settings.h"
#include "rudp_socket.h"
#include "udp_relay.h"

namespace {

using rudp_socket::wait_on_kernel;
using rudp_socket::loopback_ip;
using rudp_socket::on_kernel;
using rudp_socket::Socket;

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(uint8_t* p, uint16_t v) { p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8); }

uint8_t pattern(uint64_t i) { return static_cast<uint8_t>((i * 2654435761u) >> 13); }

// One side of a connection: its transport record and what its events said.
struct Endpoint {
    DK_PTL_CONN* conn = nullptr;
    DK_RUDP_CONN* rudp = nullptr;
    int connected = INT_MIN;      // result of event 0
    std::vector<int> recv_errors;  // results of failed receive events
    int recv_error_slot = -1;
    // Streaming: what to send and what arrived.
    uint64_t to_send = 0, sent = 0, received = 0, expect = 0;
    uint32_t chunk = 65536;
    bool corrupt = false;
    uint8_t* rx = nullptr;
    bool sender = false, receiver = false;

    void send_next() {
        if (sent >= to_send) return;
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(chunk, to_send - sent));
        void* b = nullptr;
        zs_malloc(n + DK_RUDP_HEADER_LEN, &b);
        uint8_t* p = static_cast<uint8_t*>(b);
        for (uint32_t i = 0; i < n; ++i) p[DK_RUDP_HEADER_LEN + i] = pattern(sent + i);
        ASSERT_EQ(0, dk_ptl_send(conn, p, n + DK_RUDP_HEADER_LEN));
        sent += n;
    }
    void recv_next() {
        if (received >= expect) return;
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(chunk, expect - received));
        ASSERT_EQ(0, dk_ptl_recv(conn, 1, rx, n));
    }
};

Endpoint* endpoint_of(DK_PTL_CONN* c) { return static_cast<Endpoint*>(c->user); }

void ev_connected(DK_PTL_CONN* c, int result, uint32_t) {
    Endpoint* e = endpoint_of(c);
    e->connected = result;
    if (result != 0) return;
    if (e->sender) e->send_next();
    if (e->receiver) e->recv_next();
}
void ev_sent(DK_PTL_CONN* c, int, uint32_t) { endpoint_of(c)->send_next(); }
void ev_recv(DK_PTL_CONN* c, int result, uint32_t bytes, int slot) {
    Endpoint* e = endpoint_of(c);
    if (result != 0) {
        e->recv_errors.push_back(result);
        e->recv_error_slot = slot;
        return;
    }
    for (uint32_t i = 0; i < bytes; ++i)
        if (e->rx[i] != pattern(e->received + i)) e->corrupt = true;
    e->received += bytes;
    e->recv_next();
}
void ev_recv0(DK_PTL_CONN* c, int r, uint32_t b) { ev_recv(c, r, b, 2); }
void ev_recv1(DK_PTL_CONN* c, int r, uint32_t b) { ev_recv(c, r, b, 3); }
void ev_recv2(DK_PTL_CONN* c, int r, uint32_t b) { ev_recv(c, r, b, 4); }
void ev_gone(DK_PTL_CONN*, int, uint32_t) {}
const DK_PTL_EVENTS kEvents = {{ev_connected, ev_sent, ev_recv0, ev_recv1, ev_recv2, ev_gone}};

Endpoint* g_accepting = nullptr;  // gets the next connection a SYN opens

void on_unmatched_syn(const DK_RUDP_SYN* syn, uint32_t ip, uint16_t port) {
    Endpoint* e = g_accepting;
    if (!e || e->conn) return;
    ASSERT_EQ(0, dk_ptl_conn_create(&e->conn, e, &kEvents));
    ASSERT_EQ(0, dk_rudp_create(&e->rudp, syn->receiver_id, syn->sender_id, syn->sender_hash, e->conn));
    ASSERT_EQ(0, dk_ptl_conn_attach(e->conn, DK_PTL_KIND_RUDP, e->rudp, &dk_rudp_conn_ops));
    ASSERT_EQ(0, dk_rudp_accept(e->rudp, syn, ip, port));
}

class RudpTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(0, zs_memory_init());
        ASSERT_EQ(0, zs_settings_init());
        ASSERT_EQ(0, kernel_.start([] { ASSERT_EQ(0, dk_socket_proxy_init()); }, [] { dk_socket_proxy_uninit(); }));
    }
    static void TearDownTestSuite() { kernel_.stop(); }
    static inline test_support::KernelThread kernel_;
    void SetUp() override { start(); }
    void TearDown() override { stop(); }

    void start(int idle_ms = 180000) {
        zs_settings_set_int(DK_RUDP_KEY_SYN_INTERVAL, 150);
        zs_settings_set_int(DK_RUDP_KEY_IDLE_TIMEOUT, idle_ms);
        socket_ = std::make_unique<Socket>();
        on_kernel([&] {
            ASSERT_EQ(0, dk_rudp_init());
            dk_rudp_set_io(rudp_socket::io_table(on_unmatched_syn));
            ASSERT_EQ(0, socket_->open());
        });
        g_accepting = &b_;
    }
    void stop() {
        on_kernel([&] {
            for (Endpoint* e : {&a_, &b_}) {
                if (e->conn) {
                    if (e->conn->impl) dk_ptl_close(e->conn);
                    dk_ptl_conn_free(&e->conn);
                }
                zs_free(e->rx);
                *e = Endpoint();
            }
            dk_rudp_uninit();
            socket_->close();
        });
        EXPECT_TRUE(wait_on_kernel([&] { return socket_->drained(); }));
        on_kernel([&] { socket_.reset(); });
        dk_rudp_set_io(nullptr);
        g_accepting = nullptr;
    }
    // A connects to port (the relay's A side, or our own socket).
    void connect_a(uint16_t port) {
        on_kernel([&] {
            ASSERT_EQ(0, dk_ptl_conn_create(&a_.conn, &a_, &kEvents));
            ASSERT_EQ(0, dk_rudp_create(&a_.rudp, dk_rudp_next_conn_id(), 0, dk_rudp_get_own_hash(), a_.conn));
            ASSERT_EQ(0, dk_ptl_conn_attach(a_.conn, DK_PTL_KIND_RUDP, a_.rudp, &dk_rudp_conn_ops));
            ASSERT_EQ(0, dk_rudp_connect(a_.rudp, loopback_ip(), port));
        });
    }
    void stream(uint64_t bytes) {
        a_.sender = true;
        a_.to_send = bytes;
        b_.receiver = true;
        b_.expect = bytes;
        void* rx = nullptr;
        zs_malloc(b_.chunk, &rx);
        b_.rx = static_cast<uint8_t*>(rx);
    }
    bool both_connected() {
        return wait_on_kernel([&] { return a_.connected == 0 && b_.connected == 0; });
    }

    std::unique_ptr<Socket> socket_;
    Endpoint a_, b_;
};

TEST_F(RudpTest, FiveMegabytesArriveIntactThroughLossReorderAndDuplicates) {
    udp_relay::Relay relay(socket_->port());
    relay.loss = 10;
    relay.duplicate = 5;
    relay.reorder = 5;
    const uint64_t total = 5u << 20;
    stream(total);
    connect_a(relay.port_a());
    ASSERT_TRUE(both_connected());
    ASSERT_TRUE(wait_on_kernel([&] { return b_.received >= total || b_.corrupt; }, 280));
    uint64_t retransmissions = 0, delivered = 0;
    on_kernel([&] {
        retransmissions = a_.rudp->retransmissions;
        delivered = b_.rudp->bytes_delivered;
    });
    EXPECT_FALSE(b_.corrupt);
    EXPECT_EQ(total, b_.received);
    EXPECT_EQ(total, delivered);
    EXPECT_GT(relay.dropped.load(), 0u);
    EXPECT_GT(relay.duplicated.load(), 0u);
    EXPECT_GT(relay.reordered.load(), 0u);
    EXPECT_GT(retransmissions, 0u);
    EXPECT_TRUE(b_.recv_errors.empty());
}

TEST_F(RudpTest, LargeSendGoesOutAsFullSegmentsAndARest) {
    struct Data {
        uint32_t seq, payload, pn;
    };
    std::vector<Data> data;
    socket_->tap = [&](const uint8_t* d, uint32_t len, uint32_t, uint16_t) {
        if (len >= DK_RUDP_HEADER_LEN && d[4] == DK_PTL_CMD_DATA) data.push_back({le32(d + 13), le32(d + 25), le32(d + 29)});
        return true;
    };
    stream(2967);
    a_.chunk = b_.chunk = 2967;  // one send of 3000 bytes with the headroom
    connect_a(socket_->port());
    ASSERT_TRUE(both_connected());
    ASSERT_TRUE(wait_on_kernel([&] { return b_.received == 2967; }));
    EXPECT_FALSE(b_.corrupt);
    on_kernel([&] {
        ASSERT_EQ(3u, data.size());
        EXPECT_EQ(1407u, data[0].payload);
        EXPECT_EQ(1407u, data[1].payload);
        EXPECT_EQ(153u, data[2].payload);
        EXPECT_EQ(data[0].seq + 1407, data[1].seq);
        EXPECT_EQ(data[1].seq + 1407, data[2].seq);
        EXPECT_EQ(a_.rudp->initial_seq + 1, data[0].seq);
        EXPECT_EQ(1u, data[0].pn);
        EXPECT_EQ(3u, data[2].pn);
    });
}

TEST_F(RudpTest, HandshakeGivesUpAfterTenResends) {
    udp_relay::Relay relay(socket_->port());
    relay.blackhole = true;
    int syns = 0;
    socket_->tap = [&](const uint8_t* d, uint32_t, uint32_t, uint16_t) {
        if (d[4] == DK_PTL_CMD_SYN) ++syns;
        return true;
    };
    connect_a(relay.port_a());
    ASSERT_TRUE(wait_on_kernel([&] { return a_.connected != INT_MIN; }));
    on_kernel([&] {
        EXPECT_EQ(DK_PTL_ERR_CONNECT_FAILED, a_.connected);
        EXPECT_EQ(DK_RUDP_CLOSED, a_.rudp->state);
        EXPECT_EQ(11, syns);  // the first and ten resends
    });
}

TEST_F(RudpTest, BackoffGrowsAgainstAVanishedPeerUntilTheIdleTimeout) {
    stop();
    start(6000);  // a shortened idle time-out
    udp_relay::Relay relay(socket_->port());
    stream(40000);
    a_.chunk = b_.chunk = 8000;
    b_.expect = 8000;  // B takes one chunk, then the peer vanishes
    connect_a(relay.port_a());
    ASSERT_TRUE(both_connected());
    ASSERT_TRUE(wait_on_kernel([&] { return b_.received == 8000; }));
    relay.blackhole = true;
    uint64_t before = 0;
    on_kernel([&] { before = a_.rudp->retransmissions; });
    // Time-outs past the tenth double the back-off.
    ASSERT_TRUE(wait_on_kernel([&] { return a_.rudp->rtt.backoff >= 8; }));
    on_kernel([&] {
        EXPECT_GE(a_.rudp->rtt.timeouts, 12u);
        EXPECT_GE(a_.rudp->retransmissions - before, 12u);
        EXPECT_GE(a_.rudp->rtt.rto, static_cast<uint32_t>(DK_RUDP_RTO_MIN_MS));
        EXPECT_LE(a_.rudp->rtt.rto, static_cast<uint32_t>(DK_RUDP_RTO_MAX_MS));
        EXPECT_EQ(DK_RUDP_ESTABLISHED, a_.rudp->state);
    });
    ASSERT_TRUE(wait_on_kernel([&] { return !a_.recv_errors.empty(); }));
    on_kernel([&] {
        EXPECT_EQ(DK_RUDP_ERR_IDLE, a_.recv_errors.front());
        EXPECT_EQ(DK_PTL_EV_RECV0, a_.recv_error_slot);
    });
}

TEST_F(RudpTest, PeerFinFailsThePendingReceiveOfItsKind) {
    connect_a(socket_->port());
    ASSERT_TRUE(both_connected());
    on_kernel([&] {
        void* rx = nullptr;
        zs_malloc(100, &rx);
        a_.rx = static_cast<uint8_t*>(rx);
        ASSERT_EQ(0, dk_ptl_recv(a_.conn, 2, a_.rx, 100));
        dk_ptl_close(b_.conn);
    });
    ASSERT_TRUE(wait_on_kernel([&] { return !a_.recv_errors.empty(); }));
    EXPECT_EQ(DK_RUDP_ERR_PEER_FIN, a_.recv_errors.front());
    EXPECT_EQ(DK_PTL_EV_RECV2, a_.recv_error_slot);
}

// Hand-made ACKs from B's side, with the relay swallowing the real ones.
TEST_F(RudpTest, ThirdAckLeavingTheSamePacketOldestRetransmitsItOnce) {
    udp_relay::Relay relay(socket_->port());
    stream(60000);  // opens the congestion window
    a_.chunk = b_.chunk = 60000;
    connect_a(relay.port_a());
    ASSERT_TRUE(both_connected());
    ASSERT_TRUE(wait_on_kernel([&] { return b_.received == 60000; }));
    ASSERT_TRUE(wait_on_kernel([&] { return a_.rudp->queued_count == 0; }));
    relay.blackhole = true;
    uint32_t base = 0;
    auto ack = [&](uint32_t bits, std::vector<uint8_t> bitmap) {
        std::vector<uint8_t> d(DK_RUDP_ACK_LEN + bitmap.size());
        put32(&d[0], 59);
        d[4] = DK_PTL_CMD_ACK;
        put16(&d[5], b_.rudp->own_id);
        put16(&d[7], b_.rudp->peer_id);
        put32(&d[9], dk_rudp_get_own_hash());
        put32(&d[13], a_.rudp->peer_window);
        put32(&d[17], b_.rudp->next_seq);
        put32(&d[21], a_.rudp->oldest_unacked);
        put32(&d[25], b_.rudp->highest_seq_seen);
        put32(&d[29], base);
        put32(&d[33], bits);
        std::copy(bitmap.begin(), bitmap.end(), d.begin() + DK_RUDP_ACK_LEN);
        int keep = 0;
        return dk_rudp_handle_datagram(d.data(), static_cast<uint32_t>(d.size()), loopback_ip(), relay.port_a(), &keep);
    };
    on_kernel([&] {
        // Three packets go out in one send; no tick runs inside this block.
        a_.to_send += 3 * 1407;
        a_.chunk = 3 * 1407;
        a_.send_next();
        ASSERT_EQ(3u, a_.rudp->queued_count);
        ASSERT_TRUE(a_.rudp->queue_head == nullptr);
        base = a_.rudp->unacked_head->packet_number;
        const uint64_t before = a_.rudp->retransmissions, fast = a_.rudp->fast_retransmits;
        // Packet 3 arrived out of order (bit 2); 1 and 2 are missing.
        EXPECT_EQ(0, ack(3, {0x20}));
        EXPECT_EQ(2u, a_.rudp->queued_count);
        EXPECT_EQ(0, ack(0, {}));
        EXPECT_EQ(fast, a_.rudp->fast_retransmits);
        EXPECT_EQ(0, ack(0, {}));
        EXPECT_EQ(fast + 1, a_.rudp->fast_retransmits);
        EXPECT_EQ(1u, a_.rudp->unacked_head->retransmits);
        EXPECT_EQ(0u, a_.rudp->unacked_head->next->retransmits);
        EXPECT_EQ(0, ack(0, {}));
        EXPECT_EQ(fast + 1, a_.rudp->fast_retransmits);
        EXPECT_EQ(before + 1, a_.rudp->retransmissions);
        // A bitmap whose length disagrees with its bit count is dropped.
        EXPECT_EQ(DK_P2P_ERR_MALFORMED, ack(9, {0xFF}));
    });
}

TEST_F(RudpTest, DataWhosePayloadLengthDisagreesIsDroppedUnanswered) {
    connect_a(socket_->port());
    ASSERT_TRUE(both_connected());
    int acks = 0;
    socket_->tap = [&](const uint8_t* d, uint32_t, uint32_t, uint16_t) {
        if (d[4] == DK_PTL_CMD_ACK) ++acks;
        return true;
    };
    on_kernel([&] {
        std::vector<uint8_t> d(DK_RUDP_HEADER_LEN + 100);
        put32(&d[0], 59);
        d[4] = DK_PTL_CMD_DATA;
        put16(&d[5], a_.rudp->own_id);
        put16(&d[7], a_.rudp->peer_id);
        put32(&d[9], dk_rudp_get_own_hash());
        put32(&d[13], b_.rudp->next_expected);
        put32(&d[17], a_.rudp->next_expected);
        put32(&d[21], 327680);
        put32(&d[25], 101);
        put32(&d[29], 1);
        int keep = 0;
        EXPECT_EQ(DK_P2P_ERR_MALFORMED, dk_rudp_handle_datagram(d.data(), static_cast<uint32_t>(d.size()), loopback_ip(),
                                                 socket_->port(), &keep));
        EXPECT_EQ(0, keep);
        EXPECT_EQ(0, acks);
        EXPECT_EQ(0u, b_.rudp->ooo_count);
    });
}

TEST(RudpHash, ElfHashOfSignedCharactersAtMostSixteen) {
    // Expected values from an independent Python implementation.
    struct Case {
        const char* text;
        uint32_t hash;
    } cases[] = {
        {"0123456789AB003V", 0x0b2e9d66},
        {"A1B2C3D4E5F6003V", 0x0ffa0e56},
        {"\xe9\xff\x80" "abc", 0x01789873},
        {"0123456789AB003VXYZ", 0x0b2e9d66},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.hash, dk_rudp_string_hash(c.text)) << c.text;
}

}  // namespace
