// The task's resource queries against a fake hub on 127.0.0.1 with a
// recording stand-in for the data and connect managers: which hubs are asked
// and when, what the answers change in the task, the shub retry timer (with a
// shortened interval) up to its count, the URL encodings, and a hub that never
// answers while the task goes on.
#include "p2p/dk_res_query_policy.h"

#include <gtest/gtest.h>

#include "kernel/data/dk_data_manager.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fake_hub.h"
#include "kernel/pipes/dk_socket_proxy.h"
#include "kernel/task/dk_task.h"
#include "p2p/dk_hub_client.h"
#include "p2p/dk_hub_query.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_memory.h"
#include "platform/zs_platform.h"
#include "platform/zs_settings.h"
#include "support/kernel_loop.h"

namespace {

using test_support::on_kernel;
using test_support::wait_on_kernel;

using fake_hub::Action;
using fake_hub::Bytes;
using fake_hub::Request;
using fake_hub::Writer;

const Bytes kCid(20, 0xC1);
const Bytes kGcid(20, 0x6C);

// ---- the data and connect managers as the queries see them (kernel thread) ----

struct Side {
    uint8_t cid[20];
    uint8_t gcid[20];
    bool has_cid = false, has_gcid = false;
    uint64_t size = 0;
    std::string url = "http://example.test/a.flv";
    uint32_t hash_count = 0;
    bool want_peers = true;
    int ticks = 0;
    int confirms = 0;
    uint32_t failed = 0;
    std::vector<int> only_origin;
};
Side g_side;

const DK_QUERY_ENV kEnv = {
    [] {
        uint32_t now = 0;
        zs_time_ms(&now);
        return now;
    },
    [](DK_DATA_MANAGER*) -> uint32_t { return DK_DM_STATE_RUNNING; },
    [](DK_DATA_MANAGER*, uint8_t out[20]) {
        std::memcpy(out, g_side.cid, 20);
        return g_side.has_cid ? 1 : 0;
    },
    [](DK_DATA_MANAGER*, uint8_t out[20]) {
        std::memcpy(out, g_side.gcid, 20);
        return g_side.has_gcid ? 1 : 0;
    },
    [](DK_DATA_MANAGER*, const uint8_t cid[20]) {
        std::memcpy(g_side.cid, cid, 20);
        g_side.has_cid = true;
        return 0;
    },
    [](DK_DATA_MANAGER*, const uint8_t gcid[20]) {
        std::memcpy(g_side.gcid, gcid, 20);
        g_side.has_gcid = true;
        return 0;
    },
    [](DK_DATA_MANAGER*) { return g_side.size; },
    [](DK_DATA_MANAGER*, const char** url, const char** ref) {
        *url = g_side.url.c_str();
        *ref = "";
        return 0;
    },
    [](DK_DATA_MANAGER*) {
        ++g_side.confirms;
        return 0;
    },
    [](DK_DATA_MANAGER*, const char*) { return 0; },
    [](DK_DATA_MANAGER*) { return 0; },
    [](DK_DATA_MANAGER*) { return g_side.hash_count != 0 ? 1 : 0; },
    [](DK_DATA_MANAGER*, uint32_t, const uint8_t*, uint32_t count, uint32_t, uint64_t) {
        g_side.hash_count = count;
        return 0;
    },
    [] { return 1; },
    [](DK_CONNECT_MANAGER*) { return 1; },
    [](DK_CONNECT_MANAGER*) { return 1; },
    [](DK_CONNECT_MANAGER*) { return g_side.want_peers ? 1 : 0; },
    [](DK_CONNECT_MANAGER*) {
        ++g_side.ticks;
        return 0;
    },
    [](DK_CONNECT_MANAGER*, const uint8_t*, uint64_t, uint32_t, uint32_t) { return 0; },
    [](DK_CONNECT_MANAGER*, const char*, uint32_t) { return 0; },
    [](DK_TASK*, uint32_t error) { g_side.failed = error; },
    [](DK_TASK*, int on) {
        g_side.only_origin.push_back(on);
        return 0;
    },
};

// ---- hub replies by the test's encoder ----

uint32_t sequence_of(const Bytes& plain) { return plain.size() >= 8 ? fake_hub::le32(plain.data() + 4) : 0; }

// The command of a decrypted request: 2001 (version 54 head) or 59 / 22 (version 65).
uint32_t command_of(const Bytes& plain) {
    if (plain.size() < 13) return 0;
    if (fake_hub::le32(plain.data()) == 54) return plain.size() >= 20 ? (plain[18] | plain[19] << 8) : 0;
    return plain[12];
}

std::string shub_found(uint32_t sequence, uint64_t size) {
    Writer w;
    w.u8(1).u64(size).str(kCid).u64(0).u32(0);
    w.u8(0).str(kGcid).u32(262144).u32(3).u8(0).str(Bytes(40, 0xAB)).u32(0);
    w.u32(0).u32(0x55).u32(0).u32(0).u32(0).u8(0).u32(0).u8(0).u8(0).u8(0).u8(0).u8(0).str(std::string("flv"))
        .u32(0).u8(0).u8(0);
    return fake_hub::http_reply(fake_hub::encrypt(fake_hub::v54(sequence, 2002, w.out)));
}
std::string shub_not_found(uint32_t sequence) {
    Writer w;
    w.u8(0).u32(0);
    return fake_hub::http_reply(fake_hub::encrypt(fake_hub::v54(sequence, 2002, w.out)));
}
std::string phub_empty(uint32_t sequence) {
    Writer w;
    w.u8(0).str(kCid).u64(777).str(kGcid).u8(0).u32(0).u32(0).u16(0);
    return fake_hub::http_reply(fake_hub::encrypt(fake_hub::v65(sequence, 60, w.out)));
}
std::string tracker_empty(uint32_t sequence) {
    Writer w;
    w.u8(0).u32(0).u32(0).u32(42).u16(0);
    return fake_hub::http_reply(fake_hub::encrypt(fake_hub::v65(sequence, 236, w.out)));
}

// Answers every hub type; the shub answer is chosen by the test.
fake_hub::Server::Handler answering(std::function<std::string(uint32_t sequence, int shub_index)> shub) {
    auto shub_count = std::make_shared<int>(0);
    return [shub, shub_count](const Request& r, int) {
        const Bytes plain = fake_hub::decrypt(r.body);
        const uint32_t seq = sequence_of(plain);
        switch (command_of(plain)) {
            case 2001: return Action::reply(shub(seq, (*shub_count)++));
            case 59: return Action::reply(phub_empty(seq));
            case 22: return Action::reply(tracker_empty(seq));
            default: return Action::close();
        }
    };
}

std::vector<uint32_t> commands(fake_hub::Server& hub) {
    std::vector<uint32_t> out;
    for (const Request& r : hub.requests()) out.push_back(command_of(fake_hub::decrypt(r.body)));
    return out;
}

class ResQueryPolicyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(0, zs_memory_init());
        ASSERT_EQ(0, zs_settings_init());
        zs_set_peerid("0123456789AB003V", 16);
        ASSERT_EQ(0, kernel_.start([] { ASSERT_EQ(0, dk_socket_proxy_init()); }, [] { dk_socket_proxy_uninit(); }));
    }
    static void TearDownTestSuite() { kernel_.stop(); }
    static inline test_support::KernelThread kernel_;
    void SetUp() override {
        g_side = Side{};
        std::memset(g_side.cid, 0, 20);
        std::memset(g_side.gcid, 0, 20);
        dk_query_set_env(&kEnv);
        task_ = DK_TASK{};
        task_.state = DK_TASK_RUNNING;
        task_.query_context = {&task_, -1};
        task_.data_manager = reinterpret_cast<DK_DATA_MANAGER*>(&g_side);
        task_.connect_manager = reinterpret_cast<DK_CONNECT_MANAGER*>(&g_side);
    }
    void TearDown() override {
        // The cancelled operations come back before the next case starts.
        on_kernel([this] {
            dk_res_query_policy_cancel_queries(&task_);
            dk_res_query_uninit();
        });
        EXPECT_TRUE(test_support::wait_sockets_idle());
        dk_query_set_env(nullptr);
    }
    void start_hubs(uint16_t port, int shub_interval_ms, int retries = 3, int timeout_s = 50) {
        for (const char* name : {"shub", "phub", "tracker"}) {
            zs_settings_set_str((std::string("res_query_setting.") + name + "_addr").c_str(), "127.0.0.1");
            zs_settings_set_int((std::string("res_query_setting.") + name + "_port").c_str(), port);
        }
        zs_settings_set_int(DK_HUB_KEY_RETRY_TIMES, retries);
        zs_settings_set_int(DK_HUB_KEY_RETRY_PAUSE, 100);
        zs_settings_set_int(DK_HUB_KEY_TIMEOUT, timeout_s);
        zs_settings_set_int(DK_QUERY_KEY_SHUB_INTERVAL, shub_interval_ms);
        zs_settings_set_int(DK_QUERY_KEY_PEER_INTERVAL, 3600000);
        zs_settings_set_int(DK_QUERY_KEY_SHUB_RETRY_MAX, 2);
        on_kernel([] { ASSERT_EQ(0, dk_res_query_init()); });
    }
    DK_TASK task_;
};

TEST_F(ResQueryPolicyTest, ByContentWithGcidAsksAllThreeHubsAndTakesTheAnswers) {
    fake_hub::Server hub(answering([](uint32_t seq, int) { return shub_found(seq, 5000); }));
    start_hubs(hub.port(), 3600000);
    g_side.has_cid = g_side.has_gcid = true;
    std::memcpy(g_side.cid, kCid.data(), 20);
    std::memcpy(g_side.gcid, kGcid.data(), 20);
    task_.kind = DK_TASK_NEW_BY_CID;
    // Wanting no more peers, the shub answer does not send the peer queries again.
    g_side.want_peers = false;
    on_kernel([this] {
        ASSERT_EQ(0, dk_res_query_policy_start_queries(&task_));
        EXPECT_EQ(1u, task_.shub_state);
        EXPECT_EQ(1u, task_.phub_state);
        EXPECT_EQ(1u, task_.tracker_state);
        EXPECT_EQ(4u, task_.partner_state);
        EXPECT_EQ(1u, task_.query_sequence);
    });
    ASSERT_TRUE(wait_on_kernel([this] {
        return task_.shub_state == 2 && task_.phub_state == 2 && task_.tracker_state == 2;
    }));
    std::vector<uint32_t> asked = commands(hub);
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ((std::vector<uint32_t>{22, 59, 2001}), asked);
    on_kernel([this] {
        EXPECT_EQ(1u, task_.shub_knew_file);
        EXPECT_EQ(5000u, task_.size_from_shub);
        EXPECT_EQ(3u, task_.shub_level);
        EXPECT_EQ(0x55u, task_.figures.shub_control);
        EXPECT_EQ(2u, g_side.hash_count);
        EXPECT_EQ(42u, task_.tracker_value);
        EXPECT_EQ(DK_TASK_FLAG_SHUB_USED | DK_TASK_FLAG_PHUB | DK_TASK_FLAG_TRACKER, task_.flags);
        EXPECT_EQ(1u, task_.hub_stats.shub.answers);
        EXPECT_EQ(1u, task_.hub_stats.phub.answers);
        EXPECT_EQ(1u, task_.hub_stats.tracker.answers);
        EXPECT_NE(0u, task_.shub_timer);
        EXPECT_NE(0u, task_.peer_timer);
        EXPECT_EQ(0u, g_side.failed);
        EXPECT_GE(g_side.ticks, 3);
    });
}

TEST_F(ResQueryPolicyTest, ShubRetryTimerAsksAgainUpToItsCount) {
    fake_hub::Server hub(answering([](uint32_t seq, int) { return shub_not_found(seq); }));
    start_hubs(hub.port(), 300);
    g_side.has_cid = true;
    std::memcpy(g_side.cid, kCid.data(), 20);
    task_.kind = DK_TASK_NEW_BY_CID;
    on_kernel([this] { ASSERT_EQ(0, dk_res_query_policy_start_queries(&task_)); });
    // The first answer starts the timer; it asks twice more, then stops.
    ASSERT_TRUE(wait_on_kernel([this] { return task_.shub_retries == 2 && task_.shub_state == 3; }));
    ASSERT_TRUE(wait_on_kernel([this] { return task_.shub_timer == 0; }));
    EXPECT_EQ((std::vector<uint32_t>{2001, 2001, 2001}), commands(hub));
    // Each query carried the next sequence of the task.
    on_kernel([this] {
        EXPECT_EQ(3u, task_.query_sequence);
        EXPECT_EQ(3u, task_.hub_stats.shub.answers);
        EXPECT_EQ(3, g_side.confirms);  // a cid task has no URL to try again with
        EXPECT_EQ(0u, g_side.failed);
        EXPECT_EQ(3u, g_side.only_origin.size());  // every firing, the last one cancels
    });
}

TEST_F(ResQueryPolicyTest, UnknownUrlIsAskedAgainWithItsNormalisedForm) {
    fake_hub::Server hub(answering([](uint32_t seq, int) { return shub_not_found(seq); }));
    start_hubs(hub.port(), 3600000);
    g_side.url = "http://example.test/a%41.flv";
    task_.kind = DK_TASK_NEW_BY_URL;
    on_kernel([this] { ASSERT_EQ(0, dk_res_query_policy_start_queries(&task_)); });
    ASSERT_TRUE(wait_on_kernel([this] { return task_.shub_state == 3; }));
    EXPECT_EQ(2u, hub.requests().size());
    on_kernel([this] {
        EXPECT_EQ(5u, task_.url_encoding_step);  // plain text: no conversion left
        EXPECT_EQ(1, g_side.confirms);
        EXPECT_EQ(0u, task_.phub_state);  // no gcid: no peer queries
    });
}

TEST_F(ResQueryPolicyTest, HubThatNeverAnswersLetsTheTaskGoOn) {
    fake_hub::Server hub([](const Request&, int) { return Action::silent(); });
    start_hubs(hub.port(), 3600000, 0, 1);
    g_side.has_cid = true;
    std::memcpy(g_side.cid, kCid.data(), 20);
    task_.kind = DK_TASK_NEW_BY_CID;
    on_kernel([this] { ASSERT_EQ(0, dk_res_query_policy_start_queries(&task_)); });
    // The once-a-second check of the kernel cancels the attempt after its time-out.
    ASSERT_TRUE(wait_on_kernel([this] {
        dk_res_query_policy_ops.timeout_check();
        return task_.shub_state == 3;
    }));
    on_kernel([this] {
        EXPECT_EQ(1u, task_.hub_stats.shub.failures);
        EXPECT_EQ(0u, g_side.failed);
        EXPECT_EQ(DK_TASK_RUNNING, task_.state);
        EXPECT_NE(0u, task_.shub_timer);  // it will be asked again later
    });
}

TEST_F(ResQueryPolicyTest, CancelDropsRunningQueriesAndTimers) {
    fake_hub::Server hub([](const Request&, int) { return Action::silent(); });
    start_hubs(hub.port(), 3600000);
    g_side.has_cid = g_side.has_gcid = true;
    task_.kind = DK_TASK_CONTINUE_BY_CID;
    on_kernel([this] {
        ASSERT_EQ(0, dk_res_query_policy_start_queries(&task_));
        ASSERT_EQ(0, dk_res_query_policy_cancel_queries(&task_));
        EXPECT_EQ(4u, task_.shub_state);
        EXPECT_EQ(4u, task_.phub_state);
        EXPECT_EQ(4u, task_.tracker_state);
        EXPECT_EQ(0u, task_.shub_timer);
    });
}

// Hosts are configuration: a hub without one is never asked (no socket, no
// lookup), its query ends at once and the task goes on without failing.
TEST_F(ResQueryPolicyTest, HubsWithoutHostAreNotAskedAndTheirQueriesEnd) {
    for (const char* name : {"shub", "phub", "tracker", "cdn_manager", "cdn_host1", "cdn_host2"})
        zs_settings_set_str((std::string("res_query_setting.") + name + "_addr").c_str(), "");
    on_kernel([] { ASSERT_EQ(0, dk_res_query_init()); });
    g_side.has_cid = g_side.has_gcid = true;
    std::memcpy(g_side.cid, kCid.data(), 20);
    std::memcpy(g_side.gcid, kGcid.data(), 20);
    task_.kind = DK_TASK_NEW_BY_CID;
    for (uint8_t play : {0, 1}) {
        SCOPED_TRACE(play ? "play task" : "download task");
        task_.play_task = play;
        task_.shub_state = task_.phub_state = task_.tracker_state = 0;
        task_.cdn_manager_state = task_.cdn_host1_state = task_.cdn_host2_state = 0;
        on_kernel([this, play] {
            ASSERT_EQ(0, dk_res_query_policy_start_queries(&task_));
            EXPECT_EQ(play ? 0u : 4u, task_.shub_state);  // play tasks never ask the shub
            EXPECT_EQ(4u, task_.phub_state);
            EXPECT_EQ(4u, task_.tracker_state);
            EXPECT_EQ(play ? 4u : 0u, task_.cdn_manager_state);
            EXPECT_EQ(play ? 4u : 0u, task_.cdn_host1_state);
            EXPECT_EQ(play ? 4u : 0u, task_.cdn_host2_state);
            for (int32_t type : {DK_HUB_TYPE_SHUB, DK_HUB_TYPE_PHUB, DK_HUB_TYPE_TRACKER, DK_HUB_TYPE_CDN_MANAGER,
                                 DK_HUB_TYPE_CDN_HOST_1, DK_HUB_TYPE_CDN_HOST_2}) {
                const DK_HUB_CLIENT* client = dk_hub_get_client(type);
                ASSERT_NE(nullptr, client);
                EXPECT_EQ(-1, client->socket) << type;
                EXPECT_EQ(nullptr, client->current) << type;
                EXPECT_EQ(0u, zs_list_size(&client->queue)) << type;
            }
            EXPECT_EQ(DK_HUB_ERR_NOT_CONFIGURED,
                      dk_res_query_tracker(&task_.query_context, dk_res_query_policy_on_tracker_reply, 0, g_side.gcid,
                                           0, 20, 0, 0, 0));
        });
        EXPECT_EQ(0u, g_side.failed);
    }
}

TEST_F(ResQueryPolicyTest, StartRefusals) {
    on_kernel([this] {
        task_.kind = DK_TASK_NEW_BY_CID;
        EXPECT_EQ(DK_ERR_CID_MISMATCH, dk_res_query_policy_start_queries(&task_));
        task_.kind = DK_TASK_NEW_BY_URL;
        g_side.url.clear();
        EXPECT_EQ(DK_ERR_NO_ORIGIN_URL, dk_res_query_policy_start_queries(&task_));
        EXPECT_EQ(0u, task_.shub_state);
        task_.lan_origin = 1;
        EXPECT_EQ(0, dk_res_query_policy_start_queries(&task_));
        EXPECT_EQ(4u, task_.shub_state);
        EXPECT_EQ(4u, task_.cdn_host2_state);
    });
}

}  // namespace
