// Connection manager tick driven by scripted fake pipes and a test clock:
// the slow-pipe filter, extra chances, pausing, content-delivery pipes and
// the global pause.
#include "kernel/sources/dk_connect_tick.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "download_engine/kernel/fake_pipe.h"
#include "kernel/data/dk_data_manager.h"
#include "kernel/pipes/dk_ftp_pipe.h"
#include "kernel/vod/dk_vod_data_manager.h"
#include "platform/zs_range.h"
#include "platform/zs_settings.h"

namespace {

uint32_t g_now = 1000000;
uint32_t g_net = DK_NET_WIFI;
uint32_t g_plays = 0;
uint32_t fake_now() { return g_now; }
uint32_t fake_net() { return g_net; }
int fake_private() { return 1; }
uint32_t fake_plays() { return g_plays; }

// Link-time double of the play cache's count: this executable links no play
// cache of its own, so the tick's default reads this.
uint32_t g_cache_plays = 0;

}  // namespace

uint32_t dk_vod_active_count() { return g_cache_plays; }

namespace {

class ConnectTick : public ::testing::Test {
protected:
    void SetUp() override {
        zs_settings_init();
        zs_range_create_pools();
        g_now = 1000000;
        g_net = DK_NET_WIFI;
        g_plays = 0;
        static const DK_CM_ENV env = {fake_now, fake_net, fake_private};
        dk_connect_manager_set_env(&env);
        static const DK_CM_TICK_ENV tick_env = {fake_plays};
        dk_connect_tick_set_env(&tick_env);
        dk_connect_manager_module_init();
        dk_connect_manager_init(&cm, nullptr, nullptr);
    }
    void TearDown() override {
        dk_connect_manager_uninit(&cm);
        dk_connect_manager_module_uninit();
        dk_connect_manager_set_env(nullptr);
        dk_connect_tick_set_env(nullptr);
        zs_settings_uninit();
    }

    DK_RESOURCE* add_server(const std::string& url) {
        EXPECT_EQ(0, dk_connect_manager_add_server_resource(&cm, -1, url.c_str(), (uint32_t)url.size(), "", 0, 0));
        return static_cast<DK_RESOURCE*>(cm.lists[DK_CM_NEW_SERVERS].head.prev->data);
    }
    // Servers whose pipes download at the given speeds, long enough to be judged.
    std::vector<FakePipe*> downloading_servers(const std::vector<uint32_t>& speeds) {
        std::vector<DK_RESOURCE*> res;
        for (size_t i = 0; i < speeds.size(); ++i) res.push_back(add_server("http://s" + std::to_string(i) + ".test/f"));
        EXPECT_EQ(0, dk_connect_tick(&cm));
        std::vector<FakePipe*> pipes;
        for (size_t i = 0; i < speeds.size(); ++i) {
            FakePipe* p = fakes.of(res[i]).at(0);
            p->deliver(speeds[i]);
            p->head.state_time = g_now;
            pipes.push_back(p);
        }
        g_now += 30000;
        return pipes;
    }

    FakePipes fakes;
    DK_CONNECT_MANAGER cm;
};

TEST_F(ConnectTick, FilterClosesTheSlowestUntilAPipeBringsItsShare) {
    auto pipes = downloading_servers({100 * 1024, 50 * 1024, 20 * 1024, 5 * 1024, 0});
    ASSERT_EQ(0, dk_connect_tick(&cm));
    EXPECT_FALSE(pipes[0]->closed);
    EXPECT_FALSE(pipes[1]->closed);
    EXPECT_FALSE(pipes[2]->closed);
    EXPECT_TRUE(pipes[3]->closed);
    EXPECT_TRUE(pipes[4]->closed);
    EXPECT_EQ(175u * 1024, cm.test_total_speed);
    EXPECT_EQ(170u * 1024, cm.server_speed);  // the closed pipes' speeds are taken off
}

TEST_F(ConnectTick, FilterKeepsTheLowLimitOfPipes) {
    auto pipes = downloading_servers({100 * 1024, 0});
    ASSERT_EQ(0, dk_connect_tick(&cm));
    EXPECT_FALSE(pipes[0]->closed);
    EXPECT_FALSE(pipes[1]->closed);
}

TEST_F(ConnectTick, OnceFastPipeSurvivesThreeTestsAndIsClosedAtTheFourth) {
    auto pipes = downloading_servers({50 * 1024, 49 * 1024, 1024});
    pipes[2]->head.max_speed = 20 * 1024;
    for (int test = 1; test <= 3; ++test) {
        ASSERT_EQ(0, dk_connect_tick(&cm));
        EXPECT_FALSE(pipes[2]->closed) << test;
        EXPECT_EQ((uint32_t)test, pipes[2]->head.slow_strikes);
    }
    ASSERT_EQ(0, dk_connect_tick(&cm));
    EXPECT_TRUE(pipes[2]->closed);
}

TEST_F(ConnectTick, PipeFasterThanFiltSpeedIsNeverFiltered) {
    auto pipes = downloading_servers({2000 * 1024, 1000 * 1024, 41 * 1024});
    for (int test = 0; test < 6; ++test) ASSERT_EQ(0, dk_connect_tick(&cm));
    EXPECT_FALSE(pipes[2]->closed);
}

TEST_F(ConnectTick, WaitingPipeRankingEstimateDecaysBySteps) {
    FakePipe* p = downloading_servers({30 * 1024}).at(0);
    p->head.max_speed = 25 * 1024;  // start 20 KB/s: rounded down to the 10 KB/s span
    p->stall();
    p->head.state_time = g_now;
    g_now += 25000;  // one 20 s step
    EXPECT_EQ(10u * 1024, dk_connect_tick_waiting_estimate(&p->head, g_now));
    g_now += 20000;
    EXPECT_EQ(0u, dk_connect_tick_waiting_estimate(&p->head, g_now));
    p->head.state_time = g_now + 5000;  // a state time ahead of the clock counts as now
    EXPECT_EQ(20u * 1024, dk_connect_tick_waiting_estimate(&p->head, g_now));
}

TEST_F(ConnectTick, PausedManagerCreatesNothingAndResumeCreatesAtOnce) {
    add_server("http://a.test/f");
    add_server("http://b.test/f");
    ASSERT_EQ(0, dk_connect_tick_pause(&cm));
    ASSERT_EQ(0, dk_connect_tick(&cm));
    EXPECT_EQ(0u, fakes.live());
    ASSERT_EQ(0, dk_connect_tick_resume(&cm));
    EXPECT_EQ(2u, fakes.live());
    // Pausing again closes them and parks their resources as idle.
    ASSERT_EQ(0, dk_connect_tick_pause(&cm));
    EXPECT_EQ(0u, fakes.live());
    EXPECT_EQ(0u, cm.pipe_count);
    EXPECT_EQ(2u, cm.lists[DK_CM_IDLE_SERVERS].size);
}

TEST_F(ConnectTick, CdnHttpServerEndsWithFourPipesAfterFourTicks) {
    const std::string url = "http://cdn.test/f";
    ASSERT_EQ(0, dk_connect_manager_add_cdn_server_resource(&cm, -1, url.c_str(), (uint32_t)url.size(), "", 0));
    ASSERT_EQ(0, dk_connect_tick_set_cdn_mode(&cm, -1, 1));
    for (int i = 0; i < 4; ++i) ASSERT_EQ(0, dk_connect_tick(&cm));
    auto* r = static_cast<DK_RESOURCE*>(cm.cdn_resources.head.next->data);
    EXPECT_EQ(4u, fakes.of(r).size());
    EXPECT_EQ(4u, cm.cdn_pipes.size);
    EXPECT_EQ(0u, cm.pipe_count);  // content-delivery pipes are not counted
}

TEST_F(ConnectTick, DownloadingCdnPipeOffCellularAndWifiIsExclusive) {
    auto servers = downloading_servers({10 * 1024});
    const std::string url = "http://cdn.test/f";
    ASSERT_EQ(0, dk_connect_manager_add_cdn_server_resource(&cm, -1, url.c_str(), (uint32_t)url.size(), "", 0));
    ASSERT_EQ(0, dk_connect_tick_set_cdn_mode(&cm, -1, 1));
    for (auto& p : fakes.pipes)
        if (!p->closed && p.get() != servers[0]) p->deliver(4096);
    g_net = 0x10000;  // an operator gateway network
    ASSERT_EQ(0, dk_connect_tick(&cm));
    EXPECT_EQ(1u, cm.cdn_exclusive);
    EXPECT_TRUE(servers[0]->closed);
    EXPECT_EQ(0u, cm.lists[DK_CM_SERVER_PIPES].size);
    // The server rests, to get a pipe again once the content-delivery pipes are gone.
    EXPECT_EQ(0u, cm.lists[DK_CM_USED_SERVERS].size);
    EXPECT_EQ(1u, cm.lists[DK_CM_IDLE_SERVERS].size);
}

TEST_F(ConnectTick, CdnServerGivenUpOrFailingTooOftenGetsNoMorePipes) {
    const std::string url = "http://cdn.test/f";
    ASSERT_EQ(0, dk_connect_manager_add_cdn_server_resource(&cm, -1, url.c_str(), (uint32_t)url.size(), "", 0));
    ASSERT_EQ(0, dk_connect_tick_set_cdn_mode(&cm, -1, 1));
    for (int i = 0; i < 4; ++i) ASSERT_EQ(0, dk_connect_tick(&cm));
    auto* r = static_cast<DK_RESOURCE*>(cm.cdn_resources.head.next->data);
    ASSERT_EQ(4u, cm.cdn_pipes.size);
    EXPECT_EQ(0, dk_connect_tick_is_idle(&cm, -1));
    // One pipe's final answer gives the server up: its other pipes go at once.
    dk_resource_set_state(r, DK_RESOURCE_GIVEN_UP);
    fakes.of(r).at(0)->fail(404);
    ASSERT_EQ(0, dk_connect_tick(&cm));
    ASSERT_EQ(0, dk_connect_tick(&cm));
    EXPECT_EQ(0u, cm.cdn_pipes.size);
    EXPECT_EQ(0u, fakes.live());
    EXPECT_EQ(1, dk_connect_tick_is_idle(&cm, -1));

    // A server that only ever fails is tried as often as the origin may be.
    const std::string other = "http://cdn2.test/f";
    ASSERT_EQ(0, dk_connect_manager_add_cdn_server_resource(&cm, -1, other.c_str(), (uint32_t)other.size(), "", 0));
    int rounds = 0;
    for (; rounds < 100 && dk_connect_tick_is_idle(&cm, -1) == 0; ++rounds) {
        for (auto& p : fakes.pipes)
            if (!p->closed) p->fail(503);
        ASSERT_EQ(0, dk_connect_tick(&cm));
    }
    EXPECT_LT(rounds, 100) << "the failing server kept getting pipes";
}

TEST_F(ConnectTick, StalledCdnPipeFailsAndCounts) {
    const std::string url = "http://cdn.test/f";
    ASSERT_EQ(0, dk_connect_manager_add_cdn_server_resource(&cm, -1, url.c_str(), (uint32_t)url.size(), "", 0));
    EXPECT_EQ(0u, cm.cdn_pipes.size);  // on Wi-Fi with the mode off it waits
    ASSERT_EQ(0, dk_connect_tick_set_cdn_mode(&cm, -1, 1));
    ASSERT_EQ(1u, cm.cdn_pipes.size);
    FakePipe* p = reinterpret_cast<FakePipe*>(cm.cdn_pipes.head.next->data);
    p->deliver(0);
    p->head.last_data_time = g_now;
    g_now += 8001;
    ASSERT_EQ(0, dk_connect_tick_cdn_pass(&cm));
    EXPECT_TRUE(p->closed);
    EXPECT_EQ(1u, cm.stats[DK_STAT_CDN_CONNECT_FAILED_TIMES]);
}

TEST_F(ConnectTick, PauseAllDuringAPlayOnWifiDoesNothing) {
    auto pipes = downloading_servers({10 * 1024});
    ASSERT_EQ(0, dk_connect_tick(&cm));
    g_plays = 1;
    ASSERT_EQ(0, dk_connect_tick_pause_all());
    EXPECT_EQ(0, dk_connect_tick_is_all_paused());
    EXPECT_FALSE(pipes[0]->closed);
}

TEST_F(ConnectTick, WithoutAHookThePlaysAreTheKernelPlayCaches) {
    auto pipes = downloading_servers({10 * 1024});
    dk_connect_tick_set_env(nullptr);
    g_cache_plays = 1;
    ASSERT_EQ(0, dk_connect_tick_pause_all());
    EXPECT_EQ(0, dk_connect_tick_is_all_paused());
    EXPECT_FALSE(pipes[0]->closed);
    g_cache_plays = 0;
}

TEST_F(ConnectTick, PauseAllKeepsOnlyHttpPipesToPrivateHosts) {
    add_server("http://192.168.1.9/f");
    DK_RESOURCE* outside = add_server("http://public.test/f");
    ASSERT_EQ(0, dk_connect_tick(&cm));
    ASSERT_EQ(2u, fakes.live());
    g_net = 0x10000;
    g_plays = 1;
    ASSERT_EQ(0, dk_connect_tick_pause_all());
    EXPECT_EQ(1, dk_connect_tick_is_all_paused());
    EXPECT_EQ(1u, fakes.live());
    ASSERT_EQ(0, dk_connect_tick(&cm));  // every tick returns at once
    EXPECT_EQ(1u, fakes.live());
    ASSERT_EQ(0, dk_connect_tick_resume_all());
    EXPECT_EQ(0, dk_connect_tick_is_all_paused());
    EXPECT_EQ(1u, fakes.of(outside).size());
}

TEST_F(ConnectTick, IdleAfterTheIdleTicksWithoutSpeedOrWaitingSource) {
    zs_settings_set_int("connect_manager.status_idle_ticks", 3);
    dk_connect_manager_read_settings();
    const_cast<DK_CM_SETTINGS*>(dk_cm_settings())->status_idle_ticks = 3;
    add_server("http://silent.test/f");
    ASSERT_EQ(0, dk_connect_tick(&cm));  // the server gets its pipe, which brings nothing
    ASSERT_EQ(1u, fakes.live());
    for (int i = 0; i < 3; ++i) ASSERT_EQ(0, dk_connect_tick(&cm));
    EXPECT_EQ(0, dk_connect_tick_is_idle(&cm, -1));
    ASSERT_EQ(0, dk_connect_tick(&cm));
    EXPECT_EQ(1, dk_connect_tick_is_idle(&cm, -1));
    EXPECT_EQ(1, dk_connect_tick_is_idle(&cm, 3));  // unknown file index
    dk_connect_tick_clear_idle(&cm);
    EXPECT_EQ(0, dk_connect_tick_is_idle(&cm, -1));
}

TEST_F(ConnectTick, IdleAtOnceWhenOnlyGivenUpOrDiscardedSourcesAreLeft) {
    ASSERT_EQ(0, dk_connect_tick(&cm));
    EXPECT_EQ(1, dk_connect_tick_is_idle(&cm, -1));  // no source at all
    dk_connect_tick_clear_idle(&cm);

    DK_RESOURCE* origin = add_server("http://origin.test/f");
    ASSERT_EQ(0, dk_connect_tick(&cm));
    EXPECT_EQ(0, dk_connect_tick_is_idle(&cm, -1));  // its pipe is out
    dk_resource_set_state(origin, DK_RESOURCE_GIVEN_UP);
    fakes.of(origin).at(0)->head.state = DK_PIPE_STATE_FAILED;
    ASSERT_EQ(0, dk_connect_tick(&cm));
    EXPECT_EQ(1u, cm.lists[DK_CM_DISCARD_SERVERS].size);
    EXPECT_EQ(1, dk_connect_tick_is_idle(&cm, -1));
}

TEST_F(ConnectTick, KeepOnlyResourceDiscardsTheOthers) {
    DK_RESOURCE* origin = add_server("http://origin.test/f");
    add_server("http://other.test/f");
    ASSERT_EQ(0, dk_connect_tick(&cm));
    ASSERT_EQ(0, dk_connect_tick_keep_only_resource(&cm, origin));
    EXPECT_EQ(1u, fakes.live());
    EXPECT_EQ(1u, fakes.of(origin).size());
    EXPECT_EQ(1u, cm.lists[DK_CM_DISCARD_SERVERS].size);
    EXPECT_EQ(1, dk_connect_tick_is_only_origin(&cm));
    EXPECT_EQ(0, dk_connect_tick_keep_only_resource(&cm, nullptr));
}

// Caller-added sources whose pipes are downloading make the content-delivery
// pipes exclusive; the origin, the one source that can tell the task its
// size, still gets its pipe (and another after a failure) until the size is
// known. Then it rests like every other server.
TEST_F(ConnectTick, OriginGetsItsPipeBesideExclusiveCallerSourcesUntilTheSizeIsKnown) {
    auto dm = std::make_unique<DK_DATA_MANAGER>();
    cm.data_manager = dm.get();
    g_net = 0x10000;  // an operator gateway network: downloading content-delivery pipes are exclusive
    DK_RESOURCE* origin = nullptr;
    const std::string url = "ftp://origin.test/pub/f";
    ASSERT_EQ(0, dk_connect_manager_set_origin_resource(&cm, -1, url.c_str(), (uint32_t)url.size(), "", 0, &origin));
    for (int i = 1; i <= 4; ++i) {
        const std::string mirror = "ftp://m" + std::to_string(i) + ".test/f";
        ASSERT_EQ(0, dk_connect_manager_add_caller_server_resource(&cm, -1, mirror.c_str(), (uint32_t)mirror.size(),
                                                                   "", 0, nullptr, 0));
    }
    ASSERT_EQ(4u, cm.cdn_pipes.size);
    for (auto& p : fakes.pipes) p->deliver(0);  // logged in before the first tick
    ASSERT_EQ(0, dk_connect_tick(&cm));
    EXPECT_EQ(1u, cm.cdn_exclusive);
    ASSERT_EQ(1u, fakes.of(origin).size()) << "the origin got no pipe beside the caller's sources";
    FakePipe* first = fakes.of(origin).at(0);
    ASSERT_EQ(0, dk_connect_tick(&cm));
    EXPECT_FALSE(first->closed);
    EXPECT_EQ(1u, cm.lists[DK_CM_USED_SERVERS].size);

    first->fail(DK_FTP_ERR_LOGIN);  // a failure is followed by another pipe at once
    ASSERT_EQ(0, dk_connect_tick(&cm));
    EXPECT_TRUE(first->closed);
    ASSERT_EQ(1u, fakes.of(origin).size());
    EXPECT_EQ(1u, origin->retry_count);

    dm->file.file_size = 1000;  // known now: the origin rests until the content-delivery pipes are gone
    ASSERT_EQ(0, dk_connect_tick(&cm));
    EXPECT_EQ(0u, fakes.of(origin).size());
    EXPECT_EQ(1u, cm.lists[DK_CM_IDLE_SERVERS].size);
    EXPECT_EQ(4u, cm.cdn_pipes.size);

    // A given-up origin gets nothing, size or not.
    dm->file.file_size = 0;
    dk_resource_set_state(origin, DK_RESOURCE_GIVEN_UP);
    ASSERT_EQ(0, dk_connect_tick(&cm));
    EXPECT_EQ(0u, fakes.of(origin).size());
    cm.data_manager = nullptr;
}

// A caller's FTP source that told its size before the task knew one is not
// given up and the attempt is not counted as a failure; it waits for the size
// and then gets a pipe again.
TEST_F(ConnectTick, CallerSourceThatAnsweredBeforeTheSizeIsTriedAgainOnceItIsKnown) {
    auto dm = std::make_unique<DK_DATA_MANAGER>();
    cm.data_manager = dm.get();
    DK_RESOURCE* origin = nullptr;  // the source that may still tell the size
    const std::string url = "ftp://origin.test/pub/f";
    ASSERT_EQ(0, dk_connect_manager_set_origin_resource(&cm, -1, url.c_str(), (uint32_t)url.size(), "", 0, &origin));
    const std::string mirror = "ftp://m1.test/f";
    ASSERT_EQ(0, dk_connect_manager_add_caller_server_resource(&cm, -1, mirror.c_str(), (uint32_t)mirror.size(), "",
                                                               0, nullptr, 0));
    ASSERT_EQ(0, dk_connect_tick_set_cdn_mode(&cm, -1, 1));
    auto* r = static_cast<DK_RESOURCE*>(cm.cdn_resources.head.next->data);
    ASSERT_EQ(1u, fakes.of(r).size());
    for (int attempt = 0; attempt < 3; ++attempt) {
        for (FakePipe* p : fakes.of(r)) p->fail(DK_FTP_ERR_SIZE_UNKNOWN);
        ASSERT_EQ(0, dk_connect_tick(&cm));
        EXPECT_EQ(0u, fakes.of(r).size()) << attempt;
    }
    EXPECT_EQ(0u, r->retry_count);
    EXPECT_NE((uint32_t)DK_RESOURCE_GIVEN_UP, r->state);
    EXPECT_EQ(0, dk_connect_tick_is_idle(&cm, -1));  // it may still bring the data
    ASSERT_FALSE(fakes.of(origin).empty());
    dk_resource_set_state(origin, DK_RESOURCE_GIVEN_UP);  // the origin answered for good (a 404)
    for (FakePipe* p : fakes.of(origin)) p->fail(404);
    ASSERT_EQ(0, dk_connect_tick(&cm));
    EXPECT_EQ(1, dk_connect_tick_is_idle(&cm, -1)) << "nothing can tell the size any more";
    dm->file.file_size = 1000;
    ASSERT_EQ(0, dk_connect_tick(&cm));
    EXPECT_EQ(1u, fakes.of(r).size());
    cm.data_manager = nullptr;
}

}  // namespace
