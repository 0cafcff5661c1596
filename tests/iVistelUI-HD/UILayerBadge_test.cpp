// The UI layer's download badge and idle timer on the driver's clock, over
// the local module with downloads from the sample service held open: the
// polling states (off, 10 s, 5 s), no count read while a movie plays, the
// idle timer held off for 120 s after a poll that sees running tasks, and
// the badge and the idle timer following their own counts.
#include <gtest/gtest.h>

#include "host/foundation/app_life.h"
#include "iVistelUI-HD/app_shell_harness.h"

namespace {

using fnd::Value;

class UILayerBadgeTest : public shell_test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        UseSystemModulesOn("8.0");
        fnd::Application::shared().set_idle_timer_disabled(false);
    }
    void TearDown() override {
        fnd::Application::shared().set_idle_timer_disabled(false);
        ShellTest::TearDown();
    }
    void StartBadgeShell() {
        StartToTabs();
        DrainCountReads();  // the first poll's read looks the local module up on a worker
        ASSERT_TRUE(qn_loadLogicModule(MODULE_LOCAL));
        DrainCountReads();
    }
    iPhoneAppViewController& Tabs() const { return *layer->ctrlApp(); }
    static bool IdleTimerOff() { return fnd::Application::shared().idle_timer_disabled(); }
    static int Count(const char* selector) { return qn_protoCallGet(selector, Value()).int_value(); }
    // A download of one episode of the movie from the service, its reply held open.
    void AddDownload(int movieId) {
        const std::string path = "/media/" + std::to_string(movieId) + ".mp4";
        Hold(path);
        ASSERT_EQ(qn_protoCallGet("reqDownloadMovieEpisode:",
                                  Value::array({Value(movieId), Value(1), Value("片"), Value(""), Value(""),
                                                Value::array({Value(service.url(path))}), Value(false), Value(1)})),
                  Value(true));
    }
    // One poll, waited for.
    void Poll() {
        layer->updateMovieBadgeNumberRepeatly();
        DrainCountReads();
    }
};

TEST_F(UILayerBadgeTest, PollingStatesOnTheClock) {
    StartBadgeShell();
    // Nothing downloads at launch: badge 0, nothing scheduled.
    EXPECT_EQ(Tabs().localBadgeNumber(), 0);
    EXPECT_EQ(layer->badgeTimerInterval(), 0);

    // A local-task event starts 10 s polling; a second one replaces nothing.
    layer->rspUpdateLocalTaskNumber(Value(1u));
    EXPECT_EQ(layer->badgeTimerInterval(), 10);
    driver->advance(9);
    layer->rspUpdateLocalTaskNumber(Value(1u));
    fnd::Application::shared().set_idle_timer_disabled(true);
    driver->advance(0.9);
    DrainCountReads();
    EXPECT_EQ(layer->badgeTimerInterval(), 10);
    EXPECT_TRUE(IdleTimerOff());
    // At 10 s the poll finds nothing: polling stops and the device may sleep.
    driver->advance(0.2);
    DrainCountReads();
    EXPECT_EQ(layer->badgeTimerInterval(), 0);
    EXPECT_FALSE(IdleTimerOff());

    AddDownload(501);
    ASSERT_TRUE(Until([] { return Count("getWaitingRuningTaskNumber") == 1; }));
    // A poll that finds downloads keeps the 10 s timer...
    layer->rspUpdateLocalTaskNumber(Value());
    Poll();
    EXPECT_EQ(Tabs().localBadgeNumber(), 1);
    EXPECT_EQ(layer->badgeTimerInterval(), 10);
    EXPECT_TRUE(IdleTimerOff()) << "a running task keeps the device awake";
    // ...and starts the 5 s one when none runs.
    layer->stopUpdateMovieBadgeNumber();
    Poll();
    EXPECT_EQ(layer->badgeTimerInterval(), 5);
    Tabs().setLocalBadgeNumber(0);
    driver->advance(5.1);
    DrainCountReads();
    EXPECT_EQ(Tabs().localBadgeNumber(), 1);
    EXPECT_EQ(layer->badgeTimerInterval(), 5);

    // While a movie plays a poll reads nothing and leaves the badge alone.
    player->playing = true;
    Tabs().setLocalBadgeNumber(0);
    driver->advance(5.1);
    DrainCountReads();
    EXPECT_EQ(Tabs().localBadgeNumber(), 0);
    EXPECT_EQ(layer->badgeTimerInterval(), 5);
    player->playing = false;

    // The background stops polling; an activation starts 10 s polling on the next turn.
    layer->onAppStateChanged(Value(3));
    EXPECT_EQ(layer->badgeTimerInterval(), 0);
    layer->delayUpdateMovieBadgeNumber();
    layer->delayUpdateMovieBadgeNumber();
    EXPECT_EQ(layer->badgeTimerInterval(), 0);
    driver->runPosted();
    EXPECT_EQ(layer->badgeTimerInterval(), 10);
}

TEST_F(UILayerBadgeTest, TheIdleTimerComesBack120SecondsAfterTheLastActivePoll) {
    StartBadgeShell();
    AddDownload(502);
    ASSERT_TRUE(Until([] { return Count("getWaitingRuningTaskNumber") == 1; }));
    // Only the test's polls: the local module's task events would start polling again.
    qn_protoUnregHandlerOf(*layer, "rspUpdateLocalTaskNumber:");
    layer->stopUpdateMovieBadgeNumber();
    layer->observeIdleTimer();
    DrainCountReads();
    EXPECT_TRUE(IdleTimerOff());
    driver->advance(60);
    layer->observeIdleTimer();  // a later active poll holds it 120 s from then
    DrainCountReads();
    driver->advance(119.9);
    EXPECT_TRUE(IdleTimerOff());
    driver->advance(0.2);
    EXPECT_FALSE(IdleTimerOff());
    EXPECT_EQ(layer->badgeTimerInterval(), 0);

    // Not while a movie plays.
    layer->observeIdleTimer();
    DrainCountReads();
    player->playing = true;
    driver->advance(121);
    EXPECT_TRUE(IdleTimerOff());
    player->playing = false;
}

TEST_F(UILayerBadgeTest, TheBadgeCountsDownloadingTasksAndTheIdleTimerRunningOnes) {
    StartBadgeShell();
    for (int movie : {503, 504, 505}) AddDownload(movie);

    ASSERT_TRUE(Until([] { return Count("getDownloadingTaskNumber") == 3; }));
    Poll();
    EXPECT_EQ(Tabs().localBadgeNumber(), 3);
    driver->settle();
    EXPECT_FALSE(Snapshot("shell_local_badge_3").empty());

    // Paused by the user, the tasks still count for the badge but keep nobody awake.
    for (int movie : {503, 504, 505})
        qn_protoCallGet("changeLocalMovieStatus:", Value::array({Value(5), Value(movie), Value(1), Value(1)}));
    ASSERT_TRUE(Until([] { return Count("getWaitingRuningTaskNumber") == 0; }));
    ASSERT_EQ(Count("getDownloadingTaskNumber"), 3);
    layer->stopUpdateMovieBadgeNumber();
    driver->advance(121);  // the earlier polls' holds have run out
    ASSERT_FALSE(IdleTimerOff());
    Tabs().setLocalBadgeNumber(0);
    Poll();
    EXPECT_EQ(Tabs().localBadgeNumber(), 3);
    EXPECT_FALSE(IdleTimerOff());
}

}  // namespace
