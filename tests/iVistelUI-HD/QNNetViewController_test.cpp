// The refresh-when-stale screen base on a replaced date source: when a
// refresh starts by state and age, the clock set back, a refresh that
// starts nothing, and the return to the foreground with the player playing
// or the view unloaded.
#include "iVistelUI-HD/QNNetViewController.h"

#include <gtest/gtest.h>

#include "host/foundation/app_life.h"
#include "host/foundation/date_format.h"
#include "host/foundation/notification_center.h"
#include "iVistelUI/support/screen_harness.h"

namespace {

constexpr double kNow = 1800000000.25;

// A screen whose fetch starts a request when answer is true, as the home page's does.
class StaleScreen : public fnd::Subclass<StaleScreen, QNNetViewController> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<StaleScreen, QNNetViewController>("StaleScreen");
        return cls;
    }
    StaleScreen() { setRefreshInterval(1800); }
    bool refresh() override {
        ++refreshes;
        if (answer) setState(QNNetStateRefreshing);
        return answer;
    }
    double stamp() const { return _timestamp; }
    void setStamp(double t) { _timestamp = t; }

    int refreshes = 0;
    bool answer = true;
};

class NetScreen : public screen_test::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        fnd::set_date_source([this] { return fnd::Date{now}; });
    }
    std::shared_ptr<StaleScreen> Screen(int state, double age) {
        auto screen = std::make_shared<StaleScreen>();
        screen->setState(state);
        screen->setStamp(now - age);
        return screen;
    }
    static void ComeToTheForeground() {
        fnd::NotificationCenter::default_center().post(fnd::application_will_enter_foreground);
    }

    double now = kNow;
};

TEST_F(NetScreen, ARefreshStartsByStateAndAge) {
    struct Case {
        int state;
        double age;  // now minus the stamp
        bool answer;
        bool refreshed, started;
    } cases[] = {
        {QNNetStateNothing, 5, true, true, true},        // nothing loaded: whatever the stamp
        {QNNetStateNothing, 5, false, true, false},
        {QNNetStateLoaded, 1799, true, false, false},
        {QNNetStateLoaded, 1799.9, true, false, false},
        {QNNetStateLoaded, 1800, true, true, true},
        {QNNetStateLoaded, -1, true, true, true},         // the clock was set back
        {QNNetStateLoaded, 1800, false, true, false},     // the fetch started nothing
        {QNNetStateRefreshing, 1e9, true, false, false},  // one is running
        {QNNetStateRefreshing, -1, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " age " << c.age << " answer " << c.answer);
        auto screen = Screen(c.state, c.age);
        screen->answer = c.answer;
        EXPECT_EQ(screen->refreshIfNeed(), c.started);
        EXPECT_EQ(screen->refreshes, c.refreshed ? 1 : 0);
        EXPECT_EQ(screen->stamp(), c.started ? now : now - c.age);
    }
}

TEST_F(NetScreen, AFetchThatStartsNothingIsTriedAgainAndTheBaseMarksLoaded) {
    auto screen = Screen(QNNetStateLoaded, 4000);
    screen->answer = false;
    EXPECT_FALSE(screen->refreshIfNeed());
    screen->answer = true;
    now += 1;
    EXPECT_TRUE(screen->refreshIfNeed());
    EXPECT_EQ(screen->refreshes, 2);
    EXPECT_EQ(screen->stamp(), now);
    screen->setState(QNNetStateLoaded);  // the reply came in
    now += 1799;
    EXPECT_FALSE(screen->refreshIfNeed());

    auto base = std::make_shared<QNNetViewController>();
    EXPECT_FALSE(base->refreshIfNeed());
    EXPECT_EQ(base->state(), QNNetStateLoaded);
    EXPECT_FALSE(base->refreshIfNeed());  // loaded, and an interval of 0 has passed: tried, nothing started
    EXPECT_EQ(base->state(), QNNetStateLoaded);
}

TEST_F(NetScreen, TheForegroundRefreshesALoadedViewUnlessThePlayerPlays) {
    auto shown = Screen(QNNetStateLoaded, 1800);
    shown->view();
    auto unloaded = Screen(QNNetStateLoaded, 1800);
    unloaded->view();
    unloaded->didReceiveMemoryWarning();  // in no window: the view goes
    ASSERT_FALSE(unloaded->isViewLoaded());
    auto neverLoaded = Screen(QNNetStateNothing, 0);

    SetPlayerPlaying(true);
    ComeToTheForeground();
    EXPECT_EQ(shown->refreshes, 0);

    SetPlayerPlaying(false);
    ComeToTheForeground();
    EXPECT_EQ(shown->refreshes, 1);
    EXPECT_EQ(unloaded->refreshes, 0);
    EXPECT_EQ(neverLoaded->refreshes, 0);

    shown->setState(QNNetStateLoaded);
    ComeToTheForeground();  // fresh now
    EXPECT_EQ(shown->refreshes, 1);
}

}  // namespace
