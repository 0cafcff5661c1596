// A local file played through the adapter on a real main loop and engine:
// the screen's answers to the load, its playerState deciding between play
// and pause, the end of the last episode in the small window, and the close.
#include <gtest/gtest.h>

#include "adapter_screen.h"

namespace {

using V = fnd::Value;

class AdapterPlay : public adapter_test::LocalAdapter {
protected:
    void load() { call("reqPlayerLoad:", V::array({V(2), V(harness::media("tone.mkv")), V("tone.mkv")})); }
    void closeAndWait() {
        const int before = screen_->count("rspCloseResult:");
        call("setPlayerClose:", V("forceClose"));
        ASSERT_TRUE(pump([&] { return screen_->count("rspCloseResult:") > before; }));
        EXPECT_EQ(adapter_->playerControl()->GetCurrentEzvObject(), -1);
    }
};

TEST_F(AdapterPlay, LoadResultZeroPlaysOrStaysPausedByThePlayerState) {
    for (bool play : {false, true}) {
        screen_->play = play;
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
            pump([] { return false; }, 0.5);  // nothing to wait for: it must stay as it is
            EXPECT_EQ(engineState(), EZV_STATE_PAUSED);
            EXPECT_LE(view_->frames(), frames + 1);
        }
        closeAndWait();
        EXPECT_FALSE(adapter_->cTimer().hasTimer(CPlayerControl::kPlayRecordTimerId));
    }
}

TEST_F(AdapterPlay, TheLastEpisodesEndInTheSmallWindowPauses) {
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
