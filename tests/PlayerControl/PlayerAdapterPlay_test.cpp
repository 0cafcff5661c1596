// A local file played through the adapter on a real main loop and engine:
// the screen's answers to the load, its playerState deciding between play
// and pause, the end of the last episode in the small window, and the close.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "PlayerControl/CPlayerControl.h"
#include "PlayerControl/PlayerAdapter.h"
#include "PlayerControl/VideoRenderTarget.h"
#include "engine/ezv_player.h"
#include "host/foundation/run_loop.h"
#include "player_control_harness.h"

namespace {

using V = fnd::Value;
// ALSOFT_DRIVERS=null selects OpenAL Soft's null output, so no sound card is needed. The
// initialiser runs before main, ahead of any device the tests open, and the 1 overwrites a value
// already in the environment.
const int g_null_device = setenv("ALSOFT_DRIVERS", "null", 1);

// Plays the screen's part: notifications are kept in order of arrival, and the adapter's questions
// are answered from plain fields that a test sets beforehand.
class Screen : public fnd::Subclass<Screen> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Screen>("Screen", [](auto& ops) {
            // The name is captured by value because the handlers outlive the loop variable.
            for (const char* name : {"rspLoadResult:", "rspPlayType:", "rspCloseResult:", "rspEOFResult:",
                                     "setVodDetailInfo:", "finishPlayAllEpisodesInSmallWidMode"})
                ops.def(name, [name](Screen& s, const V& v) { s.got.push_back({name, v}); });
            ops.def("playerState", [](Screen& s) -> V { return V(s.play); });
            ops.def("isInSmallWidMode", [](Screen& s) -> V { return V(s.small); });
            ops.def("isOpenMovieFailedAlertViewShow", [](Screen&) -> V { return V(false); });
        });
        return cls;
    }
    int count(const std::string& name) const {
        int n = 0;
        for (const auto& g : got) n += g.first == name;
        return n;
    }
    V first(const std::string& name) const {
        for (const auto& g : got)
            if (g.first == name) return g.second;
        return V("<none>");
    }
    std::vector<std::pair<std::string, V>> got;
    bool play = true, small = false;
};

class AdapterPlay : public ::testing::Test {
protected:
    void SetUp() override {
        (void)g_null_device;
        harness::use_temp_player_env();
        ASSERT_FALSE(harness::media("tone.mkv").empty());
        fnd::RunLoop::set_main(&loop_);
        adapter_ = std::make_shared<PlayerAdapter>();
        screen_ = std::make_shared<Screen>();
        connectToPlayerAdapter(screen_, adapter_);
        ASSERT_EQ(call("InitPlayer:"), V(-1));
        call("setVideoRenderHandle:", V(std::make_shared<VideoRenderHandle>(view_)));
    }
    // The adapter goes first, then the loop runs until a pass handles nothing, so work left by the
    // teardown still finds a main loop. The main pointer is cleared before loop_ itself is
    // destroyed.
    void TearDown() override {
        adapter_.reset();
        while (loop_.run_once() > 0) {
        }
        fnd::RunLoop::set_main(nullptr);
    }
    V call(const char* name, const V& param = V()) { return playerAdapterCallFunc(screen_.get(), name, param, adapter_); }
    // Runs the main loop until done() holds or the time is up, and tells which. done() is tried
    // before the clock, so a condition met just at the deadline still counts.
    bool pump(const std::function<bool()>& done, double seconds = 30) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // The empty 5 ms timer keeps the loop waking, so the condition and the deadline are looked
        // at again even when nothing else happens.
        const fnd::TimerId tick = loop_.schedule_timer(0.005, true, [](fnd::TimerId) {});
        // What was seen counts: a state the engine leaves again at once (playing,
        // then buffering on a loaded machine) was still reached.
        bool reached = false;
        loop_.run_until([&] { return (reached = done()) || std::chrono::steady_clock::now() > end; });
        loop_.invalidate(tick);
        return reached;
    }
    // Gives -1 both when no engine instance is current and when the query fails, so a wait for a
    // real state simply goes on.
    int engineState() {
        int state = -1;
        const int id = adapter_->playerControl()->GetCurrentEzvObject();
        return id != -1 && ezv_player_get_state(id, &state) == 0 ? state : -1;
    }
    void load() { call("reqPlayerLoad:", V::array({V(2), V(harness::media("tone.mkv")), V("tone.mkv")})); }
    // Waits for one close result more than there were before the request, so a result from an
    // earlier round cannot end the wait.
    void closeAndWait() {
        const int before = screen_->count("rspCloseResult:");
        call("setPlayerClose:", V("forceClose"));
        ASSERT_TRUE(pump([&] { return screen_->count("rspCloseResult:") > before; }));
        EXPECT_EQ(adapter_->playerControl()->GetCurrentEzvObject(), -1);
    }

    // Declared first and so destroyed last, after the view, the adapter and the screen.
    fnd::RunLoop loop_;
    std::shared_ptr<HeadlessVideoView> view_ = std::make_shared<HeadlessVideoView>();
    std::shared_ptr<PlayerAdapter> adapter_;
    std::shared_ptr<Screen> screen_;
};

// Both rounds use the same adapter, so the second also shows that a load works after a close.
TEST_F(AdapterPlay, LoadResultZeroPlaysOrStaysPausedByThePlayerState) {
    for (bool play : {false, true}) {
        screen_->play = play;
        // Old messages must go, or the second round's wait for exactly one load result would be
        // met by the first round's.
        screen_->got.clear();
        load();
        ASSERT_TRUE(pump([&] { return screen_->count("rspLoadResult:") == 1; })) << play;
        EXPECT_EQ(screen_->first("rspLoadResult:"), V(0L));
        EXPECT_EQ(screen_->first("rspPlayType:"), V(0L));
        EXPECT_TRUE(adapter_->cTimer().hasTimer(CPlayerControl::kPlayRecordTimerId));
        EXPECT_FALSE(adapter_->cTimer().hasTimer(CPlayerControl::kLoadTimeoutTimerId));
        const int want = play ? EZV_STATE_PLAYING : EZV_STATE_PAUSED;
        ASSERT_TRUE(pump([&] { return engineState() == want; }, 10)) << play << " state " << engineState();
        if (play) {
            ASSERT_TRUE(pump([&] { return view_->frames() > 3; }, 10));
            ASSERT_TRUE(pump([&] { return call("getPlayerCurrentTime:").int64_value() >= 1; }, 10));
        } else {
            const int frames = view_->frames();
            // The condition is never true, so this runs the loop for the full half second.
            pump([] { return false; }, 0.5);  // nothing to wait for: it must stay as it is
            EXPECT_EQ(engineState(), EZV_STATE_PAUSED);
            // One late frame is tolerated; a clip still playing would deliver many in that time.
            EXPECT_LE(view_->frames(), frames + 1);
        }
        closeAndWait();
        EXPECT_FALSE(adapter_->cTimer().hasTimer(CPlayerControl::kPlayRecordTimerId));
    }
}

TEST_F(AdapterPlay, TheLastEpisodesEndInTheSmallWindowPauses) {
    // play keeps its default of true, so the clip runs to its end by itself, which the wait below
    // needs.
    screen_->small = true;
    load();
    ASSERT_TRUE(pump([&] { return screen_->count("rspLoadResult:") == 1; }));
    ASSERT_TRUE(pump([&] { return screen_->count("finishPlayAllEpisodesInSmallWidMode") == 1; }, 30));
    EXPECT_EQ(screen_->count("rspCloseResult:"), 0) << "paused, not closed";
    EXPECT_NE(adapter_->playerControl()->GetCurrentEzvObject(), -1);
    EXPECT_FALSE(adapter_->cTimer().hasTimer(CPlayerControl::kPlayRecordTimerId));
    closeAndWait();
}

}  // namespace
