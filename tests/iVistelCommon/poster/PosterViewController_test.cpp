// The launch poster on the driver, with the application and poster modules
// over the sample service: the end of the start-up poster (main frame first,
// its clock first, asked twice, deferred by an open ad page), the launch ad
// at start-up (the daily allowance, a passed or missing delete time), taps
// on the ad by action, the poster again on a return to the foreground, and
// the reports.
#include "iVistelCommon/poster/PosterViewController.h"

#include <gtest/gtest.h>

#include "iVistelUI-HD/app_shell_harness.h"
#include "host/foundation/app_life.h"
#include "iVistelUI/App/PendingPageViewController.h"
#include "iVistelUI/Common/NSDate+Extension.h"
#include "iVistelUI/Common/QNWebViewController.h"

namespace {

using fnd::Value;
using shell_test::ShellTest;
namespace fs = std::filesystem;

class PosterTest : public ShellTest {
protected:
    PosterViewController* Poster() const { return layer->ctrlPoster().get(); }
    bool OnTabs() const { return layer->currentViewCtrl() == layer->ctrlApp().get(); }
    // Starts with the ad picture on the device and the ad list of the test served.
    void StartWithAd(int action, const std::string& url) {
        picture = PlaceAdPicture();
        ServeAd(action, url, MillisFromNow(3600));
        Hold(shell_test::kMainFrame);
        StartShell();
        WaitDone(shell_test::kAdList);
    }
    // Taps the poster's picture.
    void TapPoster() {
        driver->tap(ui::Point{160, 240});
        driver->runPosted();
    }
    // Waits until the ad report of that name has reached the service (they go one at a time).
    bool WaitAdReport(const std::string& name) {
        const std::string target = "/ad/imp.txt?k=" + name;
        auto heard = [&] {
            for (const test_support::SampleRequest& r : service.requests())
                if (r.target == target || r.target.rfind(target + "&", 0) == 0) return true;  // the app's keys follow
            return false;
        };
        for (int i = 0; i < 10000 && !heard(); ++i) {
            driver->runPosted();
            usleep(1000);
        }
        return heard();
    }
    std::string picture;
};

TEST_F(PosterTest, MainFrameFirstEndsThePosterAndShowsTheTabs) {
    Hold(shell_test::kMainFrame);
    StartShell();
    ASSERT_NE(Poster(), nullptr);
    EXPECT_EQ(layer->currentViewCtrl(), Poster());
    EXPECT_EQ(ui::rootViewController(*layer->window()), Poster());
    EXPECT_FALSE(layer->ctrlApp()->rcmmdCtrl());  // no pages before the end
    EXPECT_FALSE(Snapshot("shell_startup_poster").empty());
    driver->advance(6);
    service.set_reply(shell_test::kMainFrame, {});
    WaitDone(shell_test::kMainFrame);
    AdvanceUntilTabs();
    EXPECT_TRUE(OnTabs());
    EXPECT_EQ(layer->ctrlPoster(), nullptr);
    EXPECT_EQ(ui::rootViewController(*layer->window()), layer->ctrlApp().get());
    auto* pending = dynamic_cast<PendingPageViewController*>(layer->ctrlApp()->rcmmdCtrl().get());
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(pending->awaitedClass(), kRcmmdPageClass);
    // The window fades to the tabs for half a second.
    const ui::Animation* fade = layer->window()->layer().animationForKey(UILayer::kFadeKey);
    ASSERT_NE(fade, nullptr);
    EXPECT_DOUBLE_EQ(fade->duration, 0.5);
}

TEST_F(PosterTest, ClockFirstFallsBackToTheBuiltInMainFrame) {
    Hold(shell_test::kMainFrame);
    StartShell();
    double wait = qn_protoCallGet("getPosterInfo:", Value()).at(5).int_value();
    ASSERT_EQ(Poster()->nPosterMaxShowingTime(), wait);
    driver->advance(5);  // the application module starts the clock once it has its domains
    double started = driver->now();
    driver->advance(wait - 0.01);
    EXPECT_FALSE(OnTabs());
    driver->advance(0.02);
    driver->runPosted();
    EXPECT_TRUE(OnTabs()) << "started at " << started;
    EXPECT_EQ(layer->ctrlPoster(), nullptr);
}

TEST_F(PosterTest, EndedTwiceBuildsThePagesAndSwitchesOnce) {
    Hold(shell_test::kMainFrame);
    StartShell();
    std::shared_ptr<PosterViewController> poster = layer->ctrlPoster();
    poster->endShowingPoster(false);
    std::shared_ptr<ui::ViewController> first = layer->ctrlApp()->rcmmdCtrl();
    ASSERT_TRUE(first);
    EXPECT_TRUE(OnTabs());
    layer->switchToViewCtrl(poster, false, 0, 0, true);  // the poster back on screen
    poster->endShowingPoster(false);
    EXPECT_EQ(layer->ctrlApp()->rcmmdCtrl(), first);
    EXPECT_EQ(layer->currentViewCtrl(), poster.get());
}

TEST_F(PosterTest, OpenAdPageDefersTheEndUntilItCloses) {
    StartWithAd(1, Base() + "/ad/page");
    ASSERT_TRUE(Poster()->hasGotRealAds());
    ASSERT_TRUE(Poster()->adsDictionary().count(picture));
    TapPoster();
    ASSERT_TRUE(Poster()->launchAdShowing());
    std::shared_ptr<QNWebViewController> page = Poster()->launchAdCtrl();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->url(), Base() + "/ad/page");
    EXPECT_EQ(page->topBarStyle(), 2);
    EXPECT_EQ(Poster()->presentedViewController(), page.get());
    driver->settle();
    EXPECT_FALSE(Snapshot("shell_ad_page").empty());
    // The clock runs out: the built-in main frame comes, the poster stays.
    driver->advance(30);
    driver->runPosted();
    EXPECT_FALSE(OnTabs());
    ASSERT_NE(Poster(), nullptr);
    EXPECT_TRUE(Poster()->endShowingPosterFlag());
    EXPECT_TRUE(driver->tapTag(QNWebViewController::kBackButtonTag));
    driver->settle();
    EXPECT_TRUE(OnTabs());
    EXPECT_EQ(layer->ctrlPoster(), nullptr);
}

TEST_F(PosterTest, DailyAllowanceLetsOneShowMoreThanTheCount) {
    // The service allows 3 shows a day (app information item 0).
    const struct {
        int shownToday;
        bool shows;
    } cases[] = {{0, true}, {3, true}, {4, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shownToday);
        TearDown();
        SetUp();
        fnd::UserDefaults::standard().set_object(
            PosterViewController::kAdsShowCountsKey,
            Value::dictionary({{"01-01", Value(9)}, {qn_stringFromCurrentDate(), Value(c.shownToday)}}));
        StartWithAd(2, Base() + "/x");
        ASSERT_EQ(Poster()->adsShowCounts(), 3);
        EXPECT_EQ(Poster()->adsCurrentShowCounts(), c.shownToday + (c.shows ? 1 : 0));
        if (c.shows) {
            EXPECT_TRUE(WaitAdReport("imp"));
        }
        Poster()->endShowingPoster(false);
        layer->setCtrlPoster(nullptr);  // the poster goes, saving the counts
        Value saved = fnd::UserDefaults::standard().dictionary_for_key(PosterViewController::kAdsShowCountsKey);
        EXPECT_EQ(saved["01-01"], Value(9));  // earlier days stay
        EXPECT_EQ(saved[qn_stringFromCurrentDate()], Value(c.shownToday + (c.shows ? 1 : 0)));
    }
}

TEST_F(PosterTest, PassedOrMissingDeleteTimeDeletesThePicture) {
    for (bool missing : {false, true}) {
        SCOPED_TRACE(missing ? "missing" : "passed");
        TearDown();
        SetUp();
        picture = PlaceAdPicture();
        test_support::SampleReply gone;
        gone.status = 404;
        service.set_reply("/ads/launch_2.jpg", gone);  // no new copy comes
        ServeAd(2, Base() + "/x", missing ? "" : MillisFromNow(-1));
        Hold(shell_test::kMainFrame);
        StartShell();
        WaitDone(shell_test::kAdList);
        EXPECT_TRUE(Poster()->hasGotRealAds());
        EXPECT_FALSE(Poster()->adsDictionary().count(picture));
        EXPECT_FALSE(fs::exists(picture));
        EXPECT_EQ(Poster()->adsCurrentShowCounts(), 0);  // not shown at start-up
    }
}

TEST_F(PosterTest, TapsOpenOutsideAskThePlayerOrDoNothing) {
    const std::string opened = UseRecordingOpener();
    ASSERT_FALSE(opened.empty());
    std::string port = std::to_string(service.port());
    StartWithAd(2, " 127.0.0.1:" + port + "/x \n");
    TapPoster();
    fnd::Application::shared().wait_for_openers();
    EXPECT_EQ(test_support::read_file(opened), "http://127.0.0.1:" + port + "/x\n");
    EXPECT_TRUE(WaitAdReport("otherclick"));  // the click report
    EXPECT_FALSE(Poster()->launchAdShowing());

    // Action 4 asks the player layer to play it, the poster presenting.
    TearDown();
    SetUp();
    StartWithAd(4, Base() + "/movie.mp4");
    TapPoster();
    ASSERT_EQ(player->plays.size(), 1u);
    EXPECT_EQ(player->plays[0], Value::array({Value(5), Value(Base() + "/movie.mp4"), Value("开机广告")}));
    EXPECT_EQ(player->presenters[0], Poster());
    EXPECT_TRUE(Poster()->launchAdShowing());

    // A blank address does nothing.
    TearDown();
    SetUp();
    StartWithAd(1, "  ");
    TapPoster();
    EXPECT_FALSE(Poster()->launchAdShowing());
    EXPECT_FALSE(Poster()->launchAdCtrl());
}

TEST_F(PosterTest, StartUpAdIsShownAndReported) {
    StartWithAd(2, Base() + "/x");
    EXPECT_NE(Poster()->ivPoster()->image(), nullptr);
    EXPECT_EQ(Poster()->adsCurrentShowCounts(), 1);
    EXPECT_TRUE(WaitAdReport("imp"));    // the impression, to the service's queue
    EXPECT_TRUE(WaitAdReport("other"));  // its monitor URL (kind 0: the service too)
    driver->advance(6);  // the main frame is asked for once the module has its domains
    service.set_reply(shell_test::kMainFrame, {});
    WaitDone(shell_test::kMainFrame);
    AdvanceUntilTabs();
    EXPECT_TRUE(OnTabs());
    EXPECT_TRUE(WaitAdReport("endpv"));  // the end of the ad
    for (int i = 0; i < 10000 && StatsWith("u=iphone_pv") == 0; ++i) {  // the page view, on its way
        driver->runPosted();
        usleep(1000);
    }
    EXPECT_GE(StatsWith("u=iphone_pv"), 1u);
}

TEST_F(PosterTest, ForegroundPosterKeepsItsIntervalAndHold) {
    picture = PlaceAdPicture();
    ServeAd(2, Base() + "/x", MillisFromNow(3600), 4, 1, 60);
    StartToTabs();
    ASSERT_EQ(layer->ctrlPoster(), nullptr);
    size_t lists = service.request_count(shell_test::kAdList);
    layer->onAppStateChanged(Value(2));
    driver->runPosted();
    ASSERT_NE(Poster(), nullptr);
    WaitDone(shell_test::kAdList, lists + 1);
    driver->runPosted();
    EXPECT_EQ(layer->ctrlApp()->presentedViewController(), Poster());
    EXPECT_TRUE(Poster()->showLoadingPosterWhenActivieApp());
    EXPECT_EQ(Poster()->holdSeconds(), 4);
    driver->advance(3.9);
    EXPECT_NE(Poster(), nullptr);
    EXPECT_FALSE(Snapshot("shell_launch_ad_over_tabs").empty());
    driver->advance(0.2);
    driver->settle();
    EXPECT_EQ(layer->ctrlPoster(), nullptr);
    EXPECT_EQ(layer->ctrlApp()->presentedViewController(), nullptr);

    // Again within the ad's interval: fetched, not shown.
    layer->onAppStateChanged(Value(2));
    driver->runPosted();
    WaitDone(shell_test::kAdList, lists + 2);
    driver->runPosted();
    EXPECT_EQ(layer->ctrlApp()->presentedViewController(), nullptr);
}

}  // namespace
