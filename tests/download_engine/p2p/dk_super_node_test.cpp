// Super-node registration and peer-SN queries on a running kernel frame
// against a fake net server and super node on 127.0.0.1: registration, pings
// and the hand-over after unanswered pings or a drop, queries answered by the
// net server and from the cache, refusals, old answers, and answers from a
// sender that is not the net server.
#include "p2p/dk_super_node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_super_node.h"
#include "kernel/pipes/dk_socket_proxy.h"
#include "platform/zs_inet.h"
#include "platform/zs_memory.h"
#include "platform/zs_settings.h"
#include "platform/zs_thread.h"
#include "rudp_socket.h"

namespace {

using fake_sn::W;
using rudp_socket::wait_on_kernel;
using rudp_socket::on_kernel;
using rudp_socket::Socket;

int dispatch(uint8_t* d, uint32_t n, uint32_t ip, uint16_t port, int* keep) {
    switch (d[4]) {
    case 11: return dk_sn_on_sn_drop(d, n, ip, port, keep);
    case 253: return dk_sn_on_ping_resp(d, n, ip, port, keep);
    case 254: return dk_sn_on_my_sn(d, n, ip, port, keep);
    case 255: return dk_sn_on_peer_sn(d, n, ip, port, keep);
    default: return 17808;
    }
}

int send_to_host(uint8_t* b, uint32_t n, const char* host, uint16_t port) {
    return Socket::io_send(b, n, zs_inet_addr(host), port);
}
const DK_SN_IO kIo = {Socket::io_send, send_to_host};

struct Answer {
    int result;
    uint32_t ip;
    uint16_t port;
};
std::vector<Answer> g_answers;
void on_answer(int result, uint32_t ip, uint16_t port, void*) { g_answers.push_back({result, ip, port}); }

class SuperNodeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(0, zs_memory_init());
        ASSERT_EQ(0, zs_settings_init());
        ASSERT_EQ(0, kernel_.start([] { ASSERT_EQ(0, dk_socket_proxy_init()); }, [] { dk_socket_proxy_uninit(); }));
    }
    static void TearDownTestSuite() { kernel_.stop(); }
    static inline test_support::KernelThread kernel_;
    void start(const char* host, int req_timeout_ms = 10000) {
        zs_settings_set_str(DK_SN_KEY_NET_SERVER_ADDR, host);
        zs_settings_set_int(DK_SN_KEY_NET_SERVER_PORT, net_.port());
        zs_settings_set_int(DK_SN_KEY_PING_INTERVAL, 100);
        zs_settings_set_int(DK_SN_KEY_REQ_TIMEOUT, req_timeout_ms);
        zs_settings_set_int(DK_SN_KEY_P2P_MODE, 0);
        on_kernel([&] {
            g_answers.clear();
            socket_.dispatch = dispatch;
            ASSERT_EQ(0, socket_.open());
            dk_sn_set_io(&kIo);
            ASSERT_EQ(0, dk_sn_init());
        });
    }
    void TearDown() override {
        on_kernel([&] {
            dk_sn_uninit();
            dk_sn_set_io(nullptr);
            socket_.close();
        });
        EXPECT_TRUE(wait_on_kernel([&] { return socket_.drained(); }));
    }
    const std::string kPeer = "0123456789AB003V";
    fake_sn::SuperNode sn_;
    fake_sn::NetServer net_{&sn_};
    Socket socket_;
};

TEST_F(SuperNodeTest, RegistersPingsAndAsksForAnotherAfterUnansweredPings) {
    start("127.0.0.1");
    on_kernel([] { EXPECT_EQ(0, dk_sn_register()); });
    ASSERT_TRUE(wait_on_kernel([] { return dk_sn_state()->registered == 1; }));
    on_kernel([&] {
        EXPECT_EQ(sn_.id(), std::string(dk_sn_state()->peer_id));
        EXPECT_EQ(sn_.port(), dk_sn_state()->port);
    });
    ASSERT_TRUE(wait_on_kernel([&] { return sn_.count(2) >= 3; }));
    on_kernel([] { EXPECT_LE(dk_sn_state()->unanswered_pings, 2u); });  // answered pings keep it low
    sn_.answer_pings = false;
    // Five pings without answer: a get-my-SN naming the old super node.
    ASSERT_TRUE(wait_on_kernel([&] {
        for (const fake_sn::Received& r : net_.received())
            if (r.type == 1 && r.data.size() == 49) return true;
        return false;
    }));
    std::vector<uint8_t> again;
    for (const fake_sn::Received& r : net_.received())
        if (r.type == 1 && r.data.size() == 49) again = r.data;
    EXPECT_EQ(1u, fake_sn::le32(&again[25]));
    EXPECT_EQ(16u, fake_sn::le32(&again[29]));
    EXPECT_EQ(sn_.id(), std::string(again.begin() + 33, again.end()));
    // The net server answers it and registration starts over.
    ASSERT_TRUE(wait_on_kernel([] { return dk_sn_state()->registered == 1; }));
}

TEST_F(SuperNodeTest, DropFromOurSuperNodeAsksForAnother) {
    start("127.0.0.1");
    sn_.answer_pings = true;
    on_kernel([] { dk_sn_register(); });
    ASSERT_TRUE(wait_on_kernel([&] { return dk_sn_state()->registered == 1 && sn_.last_pinger != 0; }));
    const size_t before = net_.count(1);
    sn_.to_pinger(W::head(11).id(sn_.id()).out);
    ASSERT_TRUE(wait_on_kernel([&] { return net_.count(1) > before; }));
}

TEST_F(SuperNodeTest, QueryAnsweredThenServedFromTheCacheWithoutADatagram) {
    start("127.0.0.1");
    on_kernel([&] { EXPECT_EQ(0, dk_sn_query_peer_sn(kPeer.c_str(), on_answer, nullptr)); });
    ASSERT_TRUE(wait_on_kernel([] { return g_answers.size() == 1; }));
    on_kernel([&] {
        EXPECT_EQ(0, g_answers[0].result);
        EXPECT_EQ(zs_inet_addr("127.0.0.1"), g_answers[0].ip);
        EXPECT_EQ(sn_.port(), g_answers[0].port);
        EXPECT_EQ(1u, dk_sn_cache_count());
        EXPECT_EQ(0, dk_sn_query_peer_sn(kPeer.c_str(), on_answer, nullptr));
        EXPECT_EQ(1u, g_answers.size());  // never inside the call
    });
    ASSERT_TRUE(wait_on_kernel([] { return g_answers.size() == 2; }));
    EXPECT_EQ(0, g_answers[1].result);
    EXPECT_EQ(1u, net_.count(0));
}

TEST_F(SuperNodeTest, RefusalsOldAnswersAndStrangers) {
    start("127.0.0.1", 300);
    fake_sn::Stranger stranger;
    // An answer from a sender that is not the net server completes nothing.
    on_kernel([&] {
        zs_settings_set_int(DK_SN_KEY_REQ_TIMEOUT, 300);
        EXPECT_EQ(0, dk_sn_query_peer_sn("FFFFFFFFFFFF003V", on_answer, nullptr));
    });
    stranger.send_to(socket_.port(), W::head(255).u8(1).u32(0).id(sn_.id()).ip("127.0.0.1").u16(9).id("FFFFFFFFFFFF003V")
                                         .u32(0)
                                         .out);
    stranger.send_to(socket_.port(), W::head(254).u8(1).u16(0).u32(1).id(sn_.id()).ip("127.0.0.1").u16(9).out);
    ASSERT_TRUE(wait_on_kernel([] { return g_answers.size() == 1; }));
    on_kernel([&] {
        EXPECT_EQ(0, g_answers[0].result);
        EXPECT_EQ(sn_.port(), g_answers[0].port);  // the net server's answer, not the stranger's port 9
        EXPECT_EQ(0, dk_sn_state()->registered);
    });
    // A refusal gives 18008; an answer of version 50 completes no query, which
    // then runs out after five sends.
    net_.query_result = 0;
    on_kernel([&] { dk_sn_query_peer_sn("AAAAAAAAAAAA003V", on_answer, nullptr); });
    ASSERT_TRUE(wait_on_kernel([] { return g_answers.size() == 2; }));
    EXPECT_EQ(DK_SN_ERR_REFUSED, g_answers[1].result);
    net_.answer_version = 50;
    on_kernel([&] { dk_sn_query_peer_sn("BBBBBBBBBBBB003V", on_answer, nullptr); });
    ASSERT_TRUE(wait_on_kernel([] { return g_answers.size() == 3; }));
    EXPECT_EQ(-1, g_answers[2].result);
    EXPECT_EQ(1u + 1u + 5u, net_.count(0));
}

TEST_F(SuperNodeTest, NothingIsAskedWithoutANetServer) {
    start("");
    on_kernel([&] {
        EXPECT_EQ(DK_SN_ERR_NOT_CONFIGURED, dk_sn_register());
        EXPECT_EQ(DK_SN_ERR_NOT_CONFIGURED, dk_sn_query_peer_sn(kPeer.c_str(), on_answer, nullptr));
    });
    zs_settings_set_int(DK_SN_KEY_P2P_MODE, 2);
    on_kernel([&] {
        dk_sn_uninit();
        zs_settings_set_str(DK_SN_KEY_NET_SERVER_ADDR, "127.0.0.1");
        dk_sn_init();
        EXPECT_EQ(DK_SN_ERR_NOT_CONFIGURED, dk_sn_register());  // peer-to-peer is off
    });
    EXPECT_EQ(0u, net_.received().size());
}

TEST_F(SuperNodeTest, PurgeRunsOnlyFromTwoHundredEntries) {
    start("127.0.0.1");
    on_kernel([] {
        char id[17];
        uint32_t now = 0;
        zs_time_ms(&now);
        const uint32_t old = now - 600000;  // ten minutes ago
        for (int i = 0; i < 199; ++i) {
            snprintf(id, sizeof(id), "%012d003V", i);
            dk_sn_cache_put(id, 1, 1, old);
        }
        dk_sn_purge_cache();
        EXPECT_EQ(199u, dk_sn_cache_count());
        dk_sn_cache_put("ZZZZZZZZZZZZ003V", 1, 1, old);
        dk_sn_purge_cache();
        EXPECT_EQ(0u, dk_sn_cache_count());
    });
}

}  // namespace
