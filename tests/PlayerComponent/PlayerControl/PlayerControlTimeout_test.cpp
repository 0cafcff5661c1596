// The load time-out on a virtual clock: a web source whose server holds the
// reply never opens, so 35 s after the load the controller calls its owner's
// "loadMovieTimeoutProc:" and kills the timer; and a load while the last
// instance still closes (its control thread is held in that open) is
// answered at once, with no time-out started.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "PlayerControl/CPlayerControl.h"
#include "host/foundation/run_loop.h"
#include "manager/dxe_interface.h"
#include "manager/em_engine.h"
#include "player_control_harness.h"
#include "source/ezv_net_reader.h"
#include "support/kernel_loop.h"
#include "support/logic_home.h"
#include "support/test_servers.h"
#include "held_server.h"

namespace {

// The adapter's timers on the main loop (a virtual clock here).
class TimerOwner : public harness::RecordingOwner {
public:
    explicit TimerOwner(fnd::RunLoop& loop) : m_loop(loop) {}
    void set_timer(unsigned int id, unsigned int milliseconds, bool repeats, TimerFunc callback,
                   void* user) override {
        RecordingOwner::set_timer(id, milliseconds, repeats, callback, user);
        drop(id);
        m_timers[id] = m_loop.schedule_timer(milliseconds / 1000.0, repeats,
                                             [callback, user, id](fnd::TimerId) { callback(id, user); });
    }
    void kill_timer(unsigned int id) override {
        RecordingOwner::kill_timer(id);
        drop(id);
    }

private:
    void drop(unsigned int id) {
        auto it = m_timers.find(id);
        if (it == m_timers.end()) return;
        m_loop.invalidate(it->second);
        m_timers.erase(it);
    }
    fnd::RunLoop& m_loop;
    std::map<unsigned int, fnd::TimerId> m_timers;
};

class PlayerControlTimeout : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("ALSOFT_DRIVERS", "null", 1);
        harness::use_temp_player_env();
    }
    void SetUp() override {
        ASSERT_TRUE(home.MakeDir("player-timeout"));
        root = home.root;
        ASSERT_TRUE(home.StartEngine({"ptl_setting.tcp_port=0", "ptl_setting.udp_port=0", "system.tick_interval_ms=20",
                                      "system.download_path=" + root}));
        const std::string engine = root + "/engine";
        ASSERT_EQ(dxe_set_iap_id(static_cast<uint32_t>(-1)), 0);
        const std::string cache = root + "/vod_cache/";
        std::filesystem::create_directories(cache);
        ASSERT_EQ(dxe_set_vod_cache_path(cache.c_str(), static_cast<uint32_t>(cache.size())), 0);
        ASSERT_TRUE(test_support::wait_until([] { return dxe_get_network_status() == DXE_NET_CONNECTED; }));
        ezv_net_init(engine.c_str());
        ASSERT_TRUE(server.start());
        home.UseMainLoop(loop);
        control = std::make_unique<CPlayerControl>();
        ASSERT_EQ(control->Init(&owner), 0);
    }
    void TearDown() override {
        Release();
        if (control) {
            if (!control->IsMediaPlayerClosed() && control->GetCurrentEzvObject() != -1) {
                const int closes = owner.count("rspCloseResult:");
                control->Close(false);
                owner.wait("rspCloseResult:", closes + 1);
            }
            control->UnInit();
        }
        home.StopHome();
    }
    void Release() { server.release(); }
    bool WaitHeld() { return server.wait_held(); }
    PlayerLoadRequest Web(const std::string& path) {
        PlayerLoadRequest request;
        std::memset(&request, 0, sizeof request);
        request.playType = PLAY_TYPE_WEB;
        std::snprintf(request.link.url, sizeof request.link.url, "%s", server.url(path).c_str());
        return request;
    }
    int LoadTimers() const {
        int n = 0;
        for (const auto& t : owner.timer_calls()) n += t.id == CPlayerControl::kLoadTimeoutTimerId;
        return n;
    }

    logic_test::LogicHome home;
    std::string root;
    std::shared_ptr<fnd::VirtualClock> clock = std::make_shared<fnd::VirtualClock>();
    fnd::RunLoop loop{clock};
    TimerOwner owner{loop};
    // Every request waits until the test lets it go, then finds nothing.
    control_test::HeldServer server;
    std::unique_ptr<CPlayerControl> control;
};

TEST_F(PlayerControlTimeout, AnOpenThatNeverAnswersTimesOutAt35Seconds) {
    const PlayerLoadRequest request = Web("/held/clip.mkv");
    ASSERT_EQ(control->Load(&request), 0);
    ASSERT_TRUE(WaitHeld());
    const int engine = control->GetCurrentEzvObject();
    ASSERT_EQ(LoadTimers(), 1);
    const auto timer = owner.timer_calls().back();
    EXPECT_EQ(timer.milliseconds, 35000u);
    EXPECT_FALSE(timer.repeats);

    fnd::advance(loop, *clock, 34.9);
    EXPECT_EQ(owner.count("loadMovieTimeoutProc:"), 0);
    fnd::advance(loop, *clock, 0.2);
    ASSERT_EQ(owner.count("loadMovieTimeoutProc:"), 1);
    const PostedResult timedOut = owner.wait("loadMovieTimeoutProc:", 1, 0);
    EXPECT_EQ(timedOut.engineId, engine);
    EXPECT_EQ(timedOut.value, 1);
    const std::vector<unsigned> killed = owner.timers_killed();
    EXPECT_NE(std::find(killed.begin(), killed.end(), unsigned{CPlayerControl::kLoadTimeoutTimerId}), killed.end());
    fnd::advance(loop, *clock, 60);
    EXPECT_EQ(owner.count("loadMovieTimeoutProc:"), 1);  // once
    EXPECT_EQ(owner.count("rspLoadResult:"), 0);
}

TEST_F(PlayerControlTimeout, ALoadWhileTheLastCloseRunsFailsAtOnce) {
    const PlayerLoadRequest request = Web("/held/clip.mkv");
    ASSERT_EQ(control->Load(&request), 0);
    ASSERT_TRUE(WaitHeld());
    // The instance's control thread is held in its open: the close waits behind it.
    const int closes = owner.count("rspCloseResult:");
    ASSERT_EQ(control->Close(false), 0);
    const PlayerLoadRequest next = Web("/held/next.mkv");
    ASSERT_EQ(control->Load(&next), 0);
    ASSERT_EQ(owner.count("rspLoadResult:"), 1);  // answered before Load returned
    EXPECT_NE(owner.wait("rspLoadResult:", 1, 0).value, 0);
    EXPECT_EQ(LoadTimers(), 1);  // only the first load's
    EXPECT_EQ(control->GetPlayPhase(), CPlayerControl::PHASE_MOVIE);
    Release();
    EXPECT_NE(owner.wait("rspCloseResult:", closes + 1).engineId, -2);
}

// UnInit while the open is held by a server that does not answer (and with
// the answer arriving while UnInit runs): UnInit closes the instance and
// returns only once its close result is out, so nothing of the engine's
// reaches the freed media player or the controller afterwards.
TEST_F(PlayerControlTimeout, UnInitWhileTheOpenIsHeldReturnsAfterTheCloseResult) {
    for (const bool answerDuringUnInit : {false, true}) {
        SCOPED_TRACE(answerDuringUnInit ? "answer during UnInit" : "never answered");
        const PlayerLoadRequest request = Web("/held/clip.mkv");
        ASSERT_EQ(control->Load(&request), 0);
        ASSERT_TRUE(WaitHeld());
        const int engine = control->GetCurrentEzvObject();
        const int closes = owner.count("rspCloseResult:");
        std::thread answer;
        if (answerDuringUnInit) answer = std::thread([this] { Release(); });
        control->UnInit();
        if (answer.joinable()) answer.join();
        ASSERT_EQ(owner.count("rspCloseResult:"), closes + 1);  // already posted
        EXPECT_EQ(owner.wait("rspCloseResult:", closes + 1, 0).engineId, engine);
        fnd::advance(loop, *clock, 60);  // the time-out was killed with the controller's work
        EXPECT_EQ(owner.count("loadMovieTimeoutProc:"), 0);
        ASSERT_EQ(control->Init(&owner), 0);
    }
}

}  // namespace
