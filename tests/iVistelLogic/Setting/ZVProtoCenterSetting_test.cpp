// The protocol centre's setting group: the switches of the settings module
// (module 15) as the settings screens and the preference loader see them,
// and the history module's resume positions (module 7).
#include <gtest/gtest.h>

#include <string>

#include "iVistelLogic/catalogue_harness.h"

namespace {

using catalogue_test::CatalogueHome;
using fnd::Value;

struct Switch {
    const char* get;
    const char* set;
    bool fresh;  // what a fresh install answers
};
// The settings module's own defaults decide the five switches it loads (the
// ad switch on), the centre's the other two.
const Switch kSwitches[] = {
    {"getPlayerGesture:", "setPlayerGesture:", true},
    {"getPlayerSubtitle:", "setPlayerSubtitle:", true},
    {"getPlayerAD:", "setPlayerAD:", true},
    {"getSkipMovieHeader:", "setSkipMovieHeader:", true},
    {"getWifiQuitNoPrompt:", "setWifiQuitNoPrompt:", false},
    {"getUserAutoLogin:", "setUserAutoLogin:", false},
    {"enableAppLog:", "disableAppLog:", false},
};

class SettingFacade : public CatalogueHome {};

TEST_F(SettingFacade, FreshInstallThenEachSetIsReadBackAndKeptOverAReload) {
    ASSERT_TRUE(Load(MODULE_SETTING));
    for (const Switch& s : kSwitches) {
        SCOPED_TRACE(s.get);
        EXPECT_EQ(qn_protoCallGet(s.get, Value()), Value(s.fresh));
        qn_protoCallGet(s.set, Value(!s.fresh));
        EXPECT_EQ(qn_protoCallGet(s.get, Value()), Value(!s.fresh));
    }
    qn_unloadLogicModule(MODULE_SETTING);
    ASSERT_TRUE(Load(MODULE_SETTING));
    // The five switches come back from the engine's store; the other two are
    // known to a new module only once set in its run.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(qn_protoCallGet(kSwitches[i].get, Value()), Value(!kSwitches[i].fresh));
    // "disableAppLog:" writes what it is given: YES switches logging on.
    qn_protoCallGet("disableAppLog:", Value(true));
    EXPECT_EQ(qn_protoCallGet("enableAppLog:", Value()), Value(true));
    qn_protoCallGet("disableAppLog:", Value(false));
    EXPECT_EQ(qn_protoCallGet("enableAppLog:", Value()), Value(false));
}

TEST_F(SettingFacade, WithoutTheSettingsModuleGetsAreNilAndSetsChangeNothing) {
    for (const Switch& s : kSwitches) {
        SCOPED_TRACE(s.get);
        EXPECT_TRUE(qn_protoCallGet(s.get, Value()).is_nil());
        qn_protoCallGet(s.set, Value(!s.fresh));
    }
    qn_protoCallGet("clearAppBuffers:", Value());
    ASSERT_TRUE(Load(MODULE_SETTING));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(qn_protoCallGet(kSwitches[i].get, Value()), Value(kSwitches[i].fresh));
    EXPECT_TRUE(qn_protoCallGet("logoutSinaTwitter:", Value()).is_nil());
    EXPECT_TRUE(qn_protoCallGet("logoutTencentTwitter:", Value()).is_nil());
    EXPECT_EQ(qn_protoCallGet("getPlayerGesture:", Value()), Value(true));
}

TEST_F(SettingFacade, ClearingTheBookmarksLeavesNoMovieWatched) {
    qn_protoCallGet("clearMovieBookmark:", Value());  // no module: nothing happens
    ASSERT_TRUE(Load(MODULE_HISTORY));
    _HISTORY_VOD_RECORD record;
    record.movie_id = 11;
    record.play_state = HISTORY_PLAY_WATCHING;
    ASSERT_EQ(History()->AddVodRecord(&record), 0);
    EXPECT_EQ(qn_protoCallGet("isWatchedMovie:", Value(11)), Value(true));
    qn_protoCallGet("clearMovieBookmark:", Value());
    EXPECT_EQ(qn_protoCallGet("isWatchedMovie:", Value(11)), Value(false));
}

}  // namespace
