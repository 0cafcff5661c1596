// Connection manager driven by scripted fake pipes and an injectable clock:
// pipe budgets, the retry and discard rules, promotion, retry order.
#include "kernel/sources/dk_connect_manager.h"

#include <gtest/gtest.h>

#include <string>

#include "download_engine/kernel/fake_pipe.h"
#include "platform/zs_settings.h"

namespace {

// Clock in milliseconds that moves only when a test adds to it. Retry intervals are in seconds, so
// an interval of 2 ends after adding 2000.
uint32_t g_now = 1000000;
uint32_t g_net = DK_NET_WIFI;
uint32_t fake_now() { return g_now; }
uint32_t fake_net() { return g_net; }
int fake_private() { return 1; }

// The tests play the manager's tick by hand. create_all opens pipes for queued sources, a test
// then scripts each fake pipe to deliver, fail or reconnect, and reap_all makes the manager act on
// that by moving pipes and sources between lists. Until the reaping pass runs, a scripted failure
// has not moved its source.
class ConnectManager : public ::testing::Test {
protected:
    void SetUp() override {
        zs_settings_init();
        g_now = 1000000;
        g_net = DK_NET_WIFI;
        static const DK_CM_ENV env = {fake_now, fake_net, fake_private};
        dk_connect_manager_set_env(&env);
        dk_connect_manager_module_init();
        dk_connect_manager_init(&cm, nullptr, nullptr);
    }
    void TearDown() override {
        dk_connect_manager_uninit(&cm);
        dk_connect_manager_module_uninit();
        dk_connect_manager_set_env(nullptr);
        zs_settings_uninit();
    }

    // New servers are appended, so the last entry is the one just added. After a refused offer
    // this would return an older server, or read the empty list's head, which is why the result is
    // expected to be 0.
    DK_RESOURCE* add_server(const std::string& url) {
        EXPECT_EQ(0, dk_connect_manager_add_server_resource(&cm, -1, url.c_str(), (uint32_t)url.size(), "", 0, 0));
        zs_list* l = &cm.lists[DK_CM_NEW_SERVERS];
        return static_cast<DK_RESOURCE*>(l->head.prev->data);
    }
    // Peers are placed by level and not simply appended, so the new one has to be searched for.
    // The id must be exactly 16 characters to match, and null comes back when the peer was not
    // queued.
    DK_RESOURCE* add_peer(const char* id, uint32_t ip, uint8_t level = 1) {
        EXPECT_EQ(0, dk_connect_manager_add_peer_resource(&cm, -1, id, nullptr, 100, 0, ip, 80, 0, level, 1));
        for (zs_list_node* n = cm.lists[DK_CM_NEW_PEERS].head.next; n != &cm.lists[DK_CM_NEW_PEERS].head;
             n = n->next) {
            auto* p = reinterpret_cast<FakePeer*>(n->data);
            if (std::string(p->peer_id, 16) == id) return &p->head;
        }
        return nullptr;
    }
    // Where a resource lives now, as a list index, or -1.
    int where(const DK_RESOURCE* r) {
        for (int i = DK_CM_NEW_SERVERS; i <= DK_CM_DISCARD_PEERS; ++i)
            for (zs_list_node* n = cm.lists[i].head.next; n != &cm.lists[i].head; n = n->next)
                if (n->data == r) return i;
        return -1;
    }
    // The creation half and the reaping half of a tick, servers first.
    void create_all() {
        dk_cm_create_server_pipes(&cm, dk_cm_server_pipe_budget(&cm), nullptr);
        dk_cm_create_peer_pipes(&cm, dk_cm_peer_pipe_budget(&cm), nullptr);
    }
    // A failed ASSERT leaves only this helper; the calling test runs on.
    void reap_all() {
        ASSERT_EQ(0, dk_cm_reap_and_promote_servers(&cm));
        ASSERT_EQ(0, dk_cm_reap_and_promote_peers(&cm));
    }
    // Counts the pipes in all four lists, connected and connecting, to compare with cm.pipe_count.
    // Content-delivery pipes are in neither figure.
    uint32_t pipe_entries() {
        return cm.lists[DK_CM_SERVER_PIPES].size + cm.lists[DK_CM_CONNECTING_SERVER_PIPES].size +
               cm.lists[DK_CM_PEER_PIPES].size + cm.lists[DK_CM_CONNECTING_PEER_PIPES].size;
    }

    FakePipes fakes;
    DK_CONNECT_MANAGER cm;
};

// Writing 40 to the settings store does not lift the maximum of 6, even after rereading. Of ten
// servers six get a pipe and four stay queued, and the budget is then 0.
TEST_F(ConnectManager, SixPipesAndSixConnectingWhateverTheSettingsSay) {
    zs_settings_set_int("connect_manager.max_pipe_num", 40);
    dk_connect_manager_read_settings();
    for (int i = 0; i < 10; ++i) add_server("http://s" + std::to_string(i) + ".test/f.zip");
    create_all();
    EXPECT_EQ(6u, cm.lists[DK_CM_CONNECTING_SERVER_PIPES].size);
    EXPECT_EQ(6u, cm.pipe_count);
    EXPECT_EQ(0u, dk_cm_server_pipe_budget(&cm));
    // Connected pipes free connecting slots but the pipe total still caps.
    for (auto& p : fakes.pipes) p->deliver(100);
    reap_all();
    EXPECT_EQ(6u, cm.lists[DK_CM_SERVER_PIPES].size);
    EXPECT_EQ(0u, dk_cm_server_pipe_budget(&cm));
    EXPECT_EQ(cm.pipe_count, pipe_entries());
}

// The limit follows the network type current at the call: 100 becomes 64 on Wi-Fi and cellular and
// 10 on 0x10004, while 8 is below its cap and stays. The capped value, not the requested one, is
// written back to the settings store.
TEST_F(ConnectManager, MaxPipeNumIsCappedByNetworkAndConnectingMaximaStay) {
    struct Case { uint32_t net; uint32_t asked; int32_t expected; };
    for (Case c : {Case{DK_NET_WIFI, 100, 64}, Case{DK_NET_CELLULAR, 100, 64}, Case{0x10004, 100, 10},
                   Case{0, 8, 8}}) {
        g_net = c.net;
        dk_connect_manager_set_max_pipe_num(c.asked);
        const DK_CM_SETTINGS* s = dk_cm_settings();
        EXPECT_EQ(c.expected, s->max_pipe_num) << c.net;
        EXPECT_EQ(c.expected, s->max_server_pipe_num);
        EXPECT_EQ(c.expected, s->max_peer_pipe_num);
        EXPECT_EQ(6, s->max_connecting_num);
        int stored = 0;
        zs_settings_get_int("connect_manager.max_pipe_num", &stored);
        EXPECT_EQ(c.expected, stored);
    }
    // The last case left a maximum of 8 pipes, so the total would allow two more than the
    // connecting maximum of 6. The smaller of the two decides.
    for (int i = 0; i < 10; ++i) add_server("http://s" + std::to_string(i) + ".test/f.zip");
    create_all();
    EXPECT_EQ(6u, cm.lists[DK_CM_CONNECTING_SERVER_PIPES].size);  // at most 6 connect at a time
}

TEST_F(ConnectManager, NetworkTypeSelectsTheAdjustedSettings) {
    g_net = 0;
    dk_connect_manager_read_settings();
    // Fetched once and read again after the second read below, so the pointer must refer to the
    // live settings, which are updated in place.
    const DK_CM_SETTINGS* s = dk_cm_settings();
    EXPECT_EQ(200000, s->pipe_speed_test_time);
    EXPECT_EQ(0, s->enable_p2p_udt);
    EXPECT_EQ(2048, s->filt_speed);
    EXPECT_EQ(9999999, s->status_idle_ticks);
    EXPECT_EQ(2, s->pipes_num_low_limit);
    g_net = DK_NET_WIFI;
    dk_connect_manager_read_settings();
    EXPECT_EQ(8000, s->pipe_speed_test_time);
    EXPECT_EQ(1, s->enable_p2p_udt);
    EXPECT_EQ(40960, s->filt_speed);
}

// The retry and discard rules as one table: how many failures in a row a
// source survives before it is discarded.
TEST_F(ConnectManager, RetryAndDiscardRules) {
    // Every case runs the same loop of create, fail and reap; only the kind of source and the
    // error code differ.
    struct Case {
        const char* name;
        bool peer;
        bool origin;
        uint32_t error;
        int discarded_at;  // failure number that discards it; 0: never within 25
    };
    // The numbers count the fatal failure itself: an ordinary server error lets a source survive
    // three failures and discards it on the fourth. For the origin the 502 answer makes no
    // difference, both rows giving 11.
    const Case cases[] = {
        {"ordinary server error", false, false, 17, 4},
        {"server answering 502", false, false, DK_ERR_SERVER_BUSY, 10},
        {"origin resource", false, true, 17, 11},
        {"origin answering 502", false, true, DK_ERR_SERVER_BUSY, 11},
        {"ordinary peer error", true, false, 11279, 4},
        {"busy peer", true, false, DK_ERR_PEER_BUSY, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh manager per case, so that no source, known key or pipe from the previous row
        // takes part.
        dk_connect_manager_uninit(&cm);
        dk_connect_manager_init(&cm, nullptr, nullptr);
        DK_RESOURCE* r = nullptr;
        if (c.peer) {
            r = add_peer("AAAAAAAAAAAA003V", 0x0100007F);
        } else if (c.origin) {
            ASSERT_EQ(0, dk_connect_manager_set_origin_resource(&cm, -1, "http://o.test/f.zip", 19, "", 0, &r));
        } else {
            r = add_server("http://s.test/f.zip");
        }
        ASSERT_NE(nullptr, r);
        int failures = 0;
        for (; failures < 25; ++failures) {
            // Two minutes pass before each attempt. Without that, create_all would skip a source
            // still waiting in the retry list and the check for exactly one pipe would fail.
            g_now += 1000u * 120;  // past any retry interval
            create_all();
            auto pipes = fakes.of(r);
            ASSERT_EQ(1u, pipes.size()) << "failure " << failures;
            pipes[0]->fail(c.error);
            reap_all();
            if (where(r) == (c.peer ? DK_CM_DISCARD_PEERS : DK_CM_DISCARD_SERVERS)) break;
            EXPECT_EQ(c.peer ? DK_CM_RETRY_PEERS : DK_CM_RETRY_SERVERS, where(r));
        }
        // The break leaves the index of the last failure, counted from 0, so a source discarded on
        // the fourth gives 3 + 1 = 4. A source that is never discarded runs the loop out and gives
        // 25 + 0.
        EXPECT_EQ(c.discarded_at ? c.discarded_at : 25, failures + (c.discarded_at ? 1 : 0));
        EXPECT_EQ(0u, r->pipe_count);
        EXPECT_EQ(0u, cm.pipe_count);
    }
}

// The failure is reaped at 1000000 with an interval of 2 seconds. At 1001999 the peer still has no
// pipe, and at 1002000 it gets one, so the interval counts as over when exactly reached. Being
// busy also lifts the retry limit, so such a peer is never used up by retries.
TEST_F(ConnectManager, BusyPeerWaitsItsRetryInterval) {
    DK_RESOURCE* r = add_peer("BBBBBBBBBBBB003V", 0x0200007F);
    create_all();
    fakes.of(r)[0]->fail(DK_ERR_PEER_BUSY);
    reap_all();
    EXPECT_EQ(DK_CM_RETRY_PEERS, where(r));
    EXPECT_EQ(2u, r->retry_interval);
    EXPECT_EQ(DK_RESOURCE_NO_RETRY_LIMIT, r->retry_limit);
    g_now += 1999;
    create_all();
    EXPECT_TRUE(fakes.of(r).empty());
    g_now += 1;
    create_all();
    EXPECT_EQ(1u, fakes.of(r).size());
    EXPECT_EQ(DK_CM_USED_PEERS, where(r));
}

// Delivering data makes the pipe ready, and the reaping pass then moves it to the connected list,
// lowers the connecting count and marks the source good. The valid count belongs to the source,
// not to the pipe, so a second promotion leaves it at 1.
TEST_F(ConnectManager, PromotionMarksTheSourceGoodAndCountsItOnce) {
    DK_RESOURCE* r = add_server("http://s.test/f.zip");
    create_all();
    FakePipe* p = fakes.of(r)[0];
    EXPECT_EQ(1u, r->connecting_count);
    p->deliver(5000);
    reap_all();
    EXPECT_EQ(1u, cm.lists[DK_CM_SERVER_PIPES].size);
    EXPECT_EQ(0u, r->connecting_count);
    EXPECT_EQ(1u, r->state);
    EXPECT_EQ(1u, cm.stats[DK_STAT_RES_SERVER_VALID]);
    // A reconnect goes back to the connecting list; connecting again is not a new success.
    p->reconnect();
    reap_all();
    EXPECT_EQ(1u, cm.lists[DK_CM_CONNECTING_SERVER_PIPES].size);
    p->deliver(5000);
    reap_all();
    EXPECT_EQ(1u, cm.stats[DK_STAT_RES_SERVER_VALID]);
}

// A lower score is retried sooner. The first entry gets 2000, and a later one gets the last
// entry's score plus 1, less one point for each 2048 of top speed.
TEST_F(ConnectManager, FasterSourcesAreRetriedFirst) {
    DK_RESOURCE* slow = add_server("http://slow.test/f.zip");
    DK_RESOURCE* fast = add_server("http://fast.test/f.zip");
    DK_RESOURCE* also_slow = add_server("http://slow2.test/f.zip");
    create_all();
    // Has to be set before the reaping pass, which is where the score is worked out from it.
    fakes.of(fast)[0]->head.max_speed = 2048 * 5000;  // 5000 points better
    for (DK_RESOURCE* r : {slow, fast, also_slow}) fakes.of(r)[0]->fail(17);
    reap_all();
    zs_list* retry = &cm.lists[DK_CM_RETRY_SERVERS];
    ASSERT_EQ(3u, retry->size);
    EXPECT_EQ(2000u, slow->retry_score);
    EXPECT_EQ(0u, fast->retry_score);  // 2001 - 5000, floored
    EXPECT_EQ(2001u, also_slow->retry_score);  // one above the last entry
    EXPECT_EQ(fast, retry->head.next->data);
    EXPECT_EQ(slow, retry->head.next->next->data);
    EXPECT_EQ(also_slow, retry->head.prev->data);
}

// Neither failure earns a retry: the source goes straight to the discard list and the pipe counts
// return to 0.
TEST_F(ConnectManager, FailedCreationOrOpenDiscardsTheSource) {
    DK_RESOURCE* a = add_server("http://a.test/f.zip");
    fakes.open_error = 17608;
    create_all();
    EXPECT_EQ(DK_CM_DISCARD_SERVERS, where(a));
    EXPECT_EQ(0u, a->pipe_count);
    EXPECT_EQ(0u, cm.pipe_count);
    EXPECT_TRUE(fakes.pipes.back()->closed);  // an unopened pipe is closed at once
    // Cleared so that the second half can fail only at creation, not at opening.
    fakes.open_error = 0;
    fakes.create_error = 1025;
    DK_RESOURCE* b = add_server("http://b.test/f.zip");
    create_all();
    EXPECT_EQ(DK_CM_DISCARD_SERVERS, where(b));
}

// Neither pipe has failed here. Giving up the source is enough for one reaping pass to close both,
// and the source may move to the discard list only when its pipe count has reached 0.
TEST_F(ConnectManager, GivenUpSourceLeavesOnceItsLastPipeIsReaped) {
    dk_connect_manager_set_max_pipe_num(10);
    DK_RESOURCE* r = add_server("http://s.test/f.zip");
    create_all();
    // Called directly because create_all has already given this source its pipe and moved it out
    // of the new list.
    ASSERT_EQ(0, dk_cm_create_server_pipe(&cm, r));  // a second pipe on the same source
    EXPECT_EQ(2u, r->pipe_count);
    dk_resource_set_state(r, DK_RESOURCE_GIVEN_UP);
    reap_all();
    EXPECT_EQ(DK_CM_DISCARD_SERVERS, where(r));
    EXPECT_EQ(0u, r->pipe_count);
    EXPECT_EQ(0u, fakes.live());
}

TEST_F(ConnectManager, OnlyOriginSkipsOtherServersAndAllPeers) {
    DK_RESOURCE* other = add_server("http://other.test/f.zip");
    DK_RESOURCE* origin = nullptr;
    ASSERT_EQ(0, dk_connect_manager_set_origin_resource(&cm, -1, "http://o.test/f.zip", 19, "", 0, &origin));
    DK_RESOURCE* peer = add_peer("CCCCCCCCCCCC003V", 0x0300007F);
    // The skipped sources stay queued as new and are not discarded.
    cm.only_origin = 1;
    create_all();
    EXPECT_EQ(DK_CM_NEW_SERVERS, where(other));
    EXPECT_EQ(DK_CM_USED_SERVERS, where(origin));
    EXPECT_EQ(DK_CM_NEW_PEERS, where(peer));
}

TEST_F(ConnectManager, PeersWaitWhileManyNewSourcesQueue) {
    // Budget 6 - 1 new peer = 5 remaining, fewer than the 7 new servers: idle peers wait.
    for (int i = 0; i < 7; ++i) add_server("http://s" + std::to_string(i) + ".test/f.zip");
    add_peer("DDDDDDDDDDDD003V", 0x0400007F);
    DK_RESOURCE* idle = add_peer("EEEEEEEEEEEE003V", 0x0500007F);
    // Moved by hand, as no pass in this test would make the peer idle. The list named as the
    // source must be the one that holds it.
    ASSERT_EQ(0, dk_cm_move_resource(&cm, idle, &cm.lists[DK_CM_NEW_PEERS], &cm.lists[DK_CM_IDLE_PEERS]));
    uint32_t created = 0;
    // Only the peer half runs, so the seven servers are still queued when the idle peers are
    // considered. The new peer gets its pipe regardless, which is the one counted.
    dk_cm_create_peer_pipes(&cm, dk_cm_peer_pipe_budget(&cm), &created);
    EXPECT_EQ(1u, created);
    EXPECT_EQ(DK_CM_IDLE_PEERS, where(idle));
}

TEST_F(ConnectManager, UninitClosesEveryPipeAndFreesEverySource) {
    add_server("http://a.test/f.zip");
    add_peer("FFFFFFFFFFFF003V", 0x0600007F);
    g_net = DK_NET_CELLULAR;  // a content-delivery server gets its pipe at once here
    ASSERT_EQ(0, dk_connect_manager_add_cdn_server_resource(&cm, -1, "http://cdn.test/f.zip", 21, "", 0));
    create_all();
    EXPECT_EQ(3u, fakes.live());
    // Three pipes but two resources: the content-delivery server is not part of the count.
    EXPECT_EQ(2u, dk_cm_coordinator()->resource_count);
    dk_connect_manager_uninit(&cm);
    EXPECT_EQ(0u, fakes.live());
    EXPECT_EQ(0u, dk_cm_coordinator()->resource_count);
    EXPECT_EQ(1, fakes.peers_destroyed);
    // TearDown will uninitialise the manager again, so it has to be initialised once more here.
    dk_connect_manager_init(&cm, nullptr, nullptr);
}

}  // namespace
