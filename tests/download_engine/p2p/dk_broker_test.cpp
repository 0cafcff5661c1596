// Brokers and hole punching between two engines on 127.0.0.1: this process is
// the requester, a forked child with its own engine is the target (it serves
// every incoming connection with the fake seeder), and a fake net server and
// brokering super node join them. Both register; a TCP broker (connect-back),
// a UDP broker and a hole punch each bring a connection that carries a
// handshake and its answer; a punch to an offline target fails; orders from a
// sender that is not our super node, and orders beyond the rate, are dropped.
#include "p2p/dk_broker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>
#include <string>

#include "engine_peer.h"
#include "fake_broker.h"
#include "p2p/dk_rudp.h"
#include "rudp_socket.h"

namespace {

using fake_sn::W;
using rudp_socket::wait_on_kernel;
using rudp_socket::on_kernel;

const char kParentId[] = "PARENTPEER00003V";
const char kChildId[] = "CHILDPEER000003V";
constexpr int kOrderRate = 2;

engine_peer::Child g_child;
fake_broker::Broker* g_sn = nullptr;
fake_broker::NetServer* g_net = nullptr;

class TwoEngines : public ::testing::Environment {
public:
    void SetUp() override {
        g_child.fork_now();  // still one thread here
        g_sn = new fake_broker::Broker;
        g_net = new fake_broker::NetServer(g_sn);
        g_sn->start();
        g_net->start();
        engine_peer::Config cfg{g_net->port(), 0, 64 * 1024, 3, {}};
        std::memcpy(cfg.peer_id, kChildId, 16);
        ASSERT_TRUE(g_child.start(cfg));

        ASSERT_EQ(0, zs_memory_init());
        ASSERT_EQ(0, zs_settings_init());
        ASSERT_EQ(0, zs_range_init());
        zs_set_peerid(kParentId, 16);
        zs_settings_set_int("ptl_setting.tcp_port", 0);  // a port the system picks
        zs_settings_set_int("ptl_setting.udp_port", 0);  // a port the system picks
        zs_settings_set_str(DK_SN_KEY_NET_SERVER_ADDR, "127.0.0.1");
        zs_settings_set_int(DK_SN_KEY_NET_SERVER_PORT, g_net->port());
        zs_settings_set_int(DK_SN_KEY_P2P_MODE, 0);
        zs_settings_set_int(DK_SN_KEY_PING_INTERVAL, 500);
        zs_settings_set_int(DK_BROKER_KEY_ORDER_RATE, kOrderRate);
        ASSERT_EQ(0, zs_async_frame_start(nullptr, nullptr, nullptr, nullptr));
        on_kernel([] {
            ASSERT_EQ(0, dk_socket_proxy_init());
            ASSERT_EQ(0, dk_broker_udp_side_install());
            ASSERT_EQ(0, dk_ptl_init());
            if (!(zs_get_network_type() & ZS_NETWORK_WIFI)) {
                EXPECT_EQ(0, dk_sn_register());
            }
        });
        ASSERT_TRUE(wait_on_kernel([] { return dk_sn_state()->registered == 1; }));
    }
    void TearDown() override {
        on_kernel([] { dk_ptl_uninit(); });
        EXPECT_TRUE(wait_on_kernel([] { return dk_ptl_sockets_open() == 0; }));
        on_kernel([] { dk_socket_proxy_uninit(); });
        zs_async_frame_stop();
        g_child.finish();
        delete g_net;
        delete g_sn;
    }
};

const ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new TwoEngines);

uint16_t udp_port() {
    uint16_t p = 0;
    on_kernel([&] { p = dk_ptl_get_udp_port(); });
    return p;
}

uint32_t dropped() {
    uint32_t n = 0;
    on_kernel([&] { n = dk_broker_orders_dropped(); });
    return n;
}

// A transport user that sends one handshake and reads the answer's head and body.
struct User {
    static constexpr int kNone = -999;
    int connected = kNone;
    int sent = kNone;
    int received = kNone;
    uint8_t head[9] = {};
    std::string body;
    bool answered = false;
    bool gone = false;
};

User* user_of(DK_PTL_CONN* c) { return static_cast<User*>(c->user); }
void ev_connected(DK_PTL_CONN* c, int r, uint32_t) { user_of(c)->connected = r; }
void ev_sent(DK_PTL_CONN* c, int r, uint32_t) { user_of(c)->sent = r; }
void ev_head(DK_PTL_CONN* c, int r, uint32_t) {
    User* u = user_of(c);
    u->received = r;
    if (r != 0) return;
    u->body.assign(fake_peer::le32(u->head + 4) - 1, '\0');
    if (u->body.empty() || dk_ptl_recv(c, 1, reinterpret_cast<uint8_t*>(&u->body[0]), u->body.size()) != 0)
        u->answered = true;
}
void ev_body(DK_PTL_CONN* c, int r, uint32_t) {
    user_of(c)->received = r;
    user_of(c)->answered = true;
}
void ev_ignore(DK_PTL_CONN*, int, uint32_t) {}
void ev_gone(DK_PTL_CONN* c, int, uint32_t) { user_of(c)->gone = true; }
const DK_PTL_EVENTS kUserEvents = {{ev_connected, ev_sent, ev_head, ev_body, ev_ignore, ev_gone}};

class BrokerTest : public ::testing::Test {
protected:
    void connect(int32_t method, const char* target) {
        on_kernel([&] {
            ASSERT_EQ(0, dk_ptl_conn_create(&conn_, &user_, &kUserEvents));
            ASSERT_EQ(0, dk_ptl_connect_method(conn_, method, target, 0, 0, 0));
        });
        ASSERT_TRUE(wait_on_kernel([&] { return user_.connected != User::kNone; }));
    }
    // The far engine's seeder answers a handshake (100) with its own (101).
    void exchange() {
        const std::string hello = fake_peer::Command(59, 100).u8(0).str(kParentId).wire();
        on_kernel([&] {
            uint8_t* b = nullptr;
            uint32_t n = static_cast<uint32_t>(hello.size());
            ASSERT_EQ(0, dk_ptl_cmd_alloc(&b, &n, conn_));
            std::memcpy(b + (n - hello.size()), hello.data(), hello.size());
            ASSERT_EQ(0, dk_ptl_send(conn_, b, n));
            ASSERT_EQ(0, dk_ptl_recv(conn_, 0, user_.head, 9));
        });
        ASSERT_TRUE(wait_on_kernel([&] { return user_.answered; }));
        on_kernel([&] {
            EXPECT_EQ(0, user_.sent);
            EXPECT_EQ(0, user_.received);
            EXPECT_EQ(101, user_.head[8]);
            ASSERT_GT(user_.body.size(), 21u);
            EXPECT_EQ(std::string("FAKEPEER0000003V"), user_.body.substr(5, 16));
        });
    }
    void TearDown() override {
        if (!conn_) return;
        int r = 0;
        on_kernel([&] { r = dk_ptl_close(conn_); });
        if (r == DK_PTL_ERR_CLOSE_DEFERRED) {
            EXPECT_TRUE(wait_on_kernel([&] { return user_.gone; }));
        }
        on_kernel([&] { dk_ptl_conn_free(&conn_); });
    }
    User user_;
    DK_PTL_CONN* conn_ = nullptr;
};

TEST_F(BrokerTest, BothEnginesRegisterWithTheSuperNode) {
    // Registration travels as datagrams: wait until the super node has both.
    EXPECT_TRUE(wait_on_kernel([] { return g_sn->port_of(kParentId) != 0 && g_sn->port_of(kChildId) != 0; }));
    EXPECT_NE(0, g_sn->port_of(kParentId));
    EXPECT_EQ(udp_port(), g_sn->port_of(kParentId));
    EXPECT_NE(0, g_sn->port_of(kChildId));
    on_kernel([] { EXPECT_EQ(g_sn->port(), dk_sn_state()->port); });
}

// Each way through the super node ends in a connection of the expected kind
// that carries commands both ways, and leaves no request behind. A punch also
// gets through when the target never got its order (no punch datagram comes):
// our SYN opens the target's incoming connection and its SYN-ACK completes ours.
TEST_F(BrokerTest, BrokersAndPunchingBringWorkingConnections) {
    struct Case {
        int32_t method;
        int address_kind;  // ours
        int32_t kind;      // the connection's
        uint8_t request;   // what reached the super node
        bool orders;       // the super node passes orders on
    };
    for (Case c : {Case{DK_PTL_METHOD_TCP_BROKER, 1, DK_PTL_KIND_TCP, 130, true},
                   Case{DK_PTL_METHOD_UDP_BROKER, 1, DK_PTL_KIND_RUDP, 134, true},
                   Case{DK_PTL_METHOD_PUNCH, 0, DK_PTL_KIND_RUDP, 3, true},
                   Case{DK_PTL_METHOD_PUNCH, 0, DK_PTL_KIND_RUDP, 3, false}}) {
        SCOPED_TRACE(c.method * 10 + c.orders);
        g_sn->punch_orders = c.orders;
        const size_t asked = g_sn->count(c.request);
        on_kernel([&] { dk_broker_set_address_kind(c.address_kind); });
        connect(c.method, kChildId);
        on_kernel([&] {
            EXPECT_EQ(0, user_.connected);
            EXPECT_EQ(c.kind, conn_->kind);
            EXPECT_EQ(0u, dk_broker_request_count());
            EXPECT_EQ(0u, dk_broker_punch_request_count());
        });
        EXPECT_EQ(asked + 1, g_sn->count(c.request));
        exchange();
        g_sn->punch_orders = true;
        TearDown();
        user_ = User{};
        conn_ = nullptr;
    }
}

// Several copies of one TCP broker order: the target runs one connect-back at a
// time for them, and the requester still gets one working connection.
TEST_F(BrokerTest, RepeatedTcpOrderStillGivesOneWorkingConnection) {
    g_sn->order_copies = 3;
    connect(DK_PTL_METHOD_TCP_BROKER, kChildId);
    g_sn->order_copies = 1;
    on_kernel([&] { EXPECT_EQ(0, user_.connected); });
    exchange();
    on_kernel([] { EXPECT_EQ(0u, dk_broker_request_count()); });
}

TEST_F(BrokerTest, PunchToAnOfflineTargetFails) {
    on_kernel([] { dk_broker_set_address_kind(0); });
    connect(DK_PTL_METHOD_PUNCH, "NOBODYPEER00003V");
    on_kernel([&] {
        EXPECT_EQ(DK_PTL_ERR_CONNECT_FAILED, user_.connected);
        EXPECT_EQ(0u, dk_broker_punch_request_count());
    });
}

// Orders that would make us send or connect somewhere, from a socket that is
// not our super node: each is counted as dropped and nothing follows.
TEST_F(BrokerTest, OrdersFromAStrangerAreIgnored) {
    fake_sn::Stranger stranger;
    const uint32_t before = dropped();
    const uint16_t to = udp_port();
    stranger.send_to(to, W::head(4).id(kChildId).ip("127.0.0.1").u16(stranger.port()).u16(77).u32(0).u16(0).u16(0).out);
    stranger.send_to(to, W::head(131).u32(5).ip("127.0.0.1").u16(stranger.port()).out);
    stranger.send_to(to, W::head(135).u32(6).ip("127.0.0.1").u16(stranger.port()).id(kChildId).out);
    ASSERT_TRUE(wait_on_kernel([&] { return dk_broker_orders_dropped() == before + 3; }));
    on_kernel([] {
        EXPECT_EQ(0u, dk_broker_punch_answer_count());
        EXPECT_EQ(0u, dk_rudp_conn_count());
    });
    EXPECT_EQ(0u, stranger.count(5));
    EXPECT_EQ(0u, stranger.count(6));
}

// A burst of punch orders from our own super node: at most the rate per
// second is taken, the rest is dropped; every taken order punches its
// requester once per batch (ports 2 and 3 are zero), the dropped ones never.
TEST_F(BrokerTest, PunchOrdersBeyondTheRateAreDropped) {
    fake_sn::Stranger requester;
    constexpr uint32_t kOrders = 12;
    const uint32_t before = dropped();
    uint32_t answers_before = 0;
    on_kernel([&] { answers_before = dk_broker_punch_answer_count(); });
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < kOrders; ++i)
        g_sn->send_to(udp_port(), W::head(4).id("REQUESTER0000003").ip("127.0.0.1").u16(requester.port())
                                      .u16(static_cast<uint16_t>(1000 + i)).u32(0).u16(0).u16(0).out);
    uint32_t taken = 0, lost = 0;
    ASSERT_TRUE(wait_on_kernel([&] {
        taken = dk_broker_punch_answer_count() - answers_before;
        lost = dk_broker_orders_dropped() - before;
        return taken + lost == kOrders;
    }));
    // The orders came within `elapsed`; the engine counts per second of its
    // own clock, and a span of e seconds touches at most ceil(e) + 1 of them.
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(taken, 1u);
    EXPECT_LE(taken, static_cast<uint32_t>(kOrderRate * (std::ceil(elapsed) + 1))) << elapsed << " s";
    EXPECT_GT(lost, 0u);
    // The punches that came: from us, one distinct connection id per taken order.
    auto ids = [&] {
        std::set<uint16_t> s;
        for (const fake_sn::Received& r : requester.received())
            if (r.type == 5 && r.data.size() == 29) s.insert(fake_broker::le16(&r.data[27]));
        return s;
    };
    ASSERT_TRUE(wait_on_kernel([&] { return ids().size() >= taken; }));
    EXPECT_EQ(taken, ids().size());
    for (const fake_sn::Received& r : requester.received())
        if (r.type == 5) {
            EXPECT_EQ(std::string(kParentId), std::string(r.data.begin() + 9, r.data.begin() + 25));
        }
}

}  // namespace
