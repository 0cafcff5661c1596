// The player screen over the real adapter and engine with local clips, on
// the screens' harness (its clock is the test's): the first-launch guide
// holding the load, a clip that loads, draws, pauses and plays, the user's
// close and its end message; the application's life cycle on the clock;
// the answers of the adapter as tables (buffering counts, the failed load,
// the settings, the play report). Snapshots for people.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include "PlayerComponent/Controller/PlayerReportCallbacks.h"
#include "PlayerComponent/Controller/VistelPlayerController.h"
#include "PlayerComponent/Controller/VistelPlayerViewController.h"
#include "PlayerComponent/VistelBarViews.h"
#include "PlayerComponent/VistelCloseViewController.h"
#include "PlayerControl/CPlayerControl.h"
#include "PlayerControl/PlayerAdapter.h"
#include "PlayerControl/UserPropertyList.h"
#include "QN/QNReachability.h"
#include "QN/QNUI/QNAlertView.h"
#include "PlayerComponent/VistelAlertView.h"
#include "PlayerComponent/VistelAlertView2.h"
#include "Render/VistelVideoView.h"
#include "host/device_info.h"
#include "host/foundation/defaults.h"
#include "host/foundation/notification_center.h"
#include "host/ui/control.h"
#include "host/ui/device.h"
#include "host/ui/view_controller.h"
#include "host/usage_analytics.h"
#include "player_screen_home.h"

namespace {

using fnd::Value;
using player_screen_test::Clip;

struct Report {
    int type = -1;
    std::string movie, episode, played, firstCache, interruptions;
    int level = 0;
};
std::vector<Report>& Reports() {
    static std::vector<Report> list;
    return list;
}
bool RecordPlay(int32_t type, const Value& movie, const Value& episode, int32_t level, const Value& played,
                const Value& firstCache, const Value& interruptions) {
    Reports().push_back({type, movie.text(), episode.text(), played.text(), firstCache.text(), interruptions.text(), level});
    return true;
}

class Screen : public player_screen_test::PlayerScreen {
protected:
    void SetUp() override {
        PlayerScreen::SetUp();
        PlayerReportCallbacks callbacks;
        callbacks.movie_play_report = RecordPlay;
        set_player_report_callbacks(&callbacks);
        Reports().clear();
    }
};

TEST_F(Screen, TheFirstRunsGuideHoldsTheLoadUntilTapped) {
    fnd::UserDefaults::standard().set_bool(VistelPlayerViewController::kGuideShownKey, false);
    Make();
    Show();
    ASSERT_NE(screen->guideButton(), nullptr);
    driver->advance(1);
    EXPECT_EQ(Engine(), -1) << "no load while the guide is up";
    EXPECT_TRUE(fnd::UserDefaults::standard().bool_for_key(VistelPlayerViewController::kGuideShownKey));
    // The guide tells what starts the movie: at its foot a blue strip with
    // white words over the dark veil (bare circles left a new user before a
    // black player).
    {
        ui::Button& guide = *screen->guideButton();
        window().layoutPass();
        auto picture = ui::Renderer::renderLayer(guide.layer(), guide.bounds().size, 1);
        int blue = 0, white = 0;
        for (int y = int(picture->height * 0.8); y < int(picture->height * 0.92); ++y)
            for (int x = 0; x < picture->width; ++x) {
                const uint32_t p = picture->pixel(x, y);
                const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
                blue += b > 200 && r < 90;
                white += r > 230 && g > 230 && b > 230;
            }
        EXPECT_GT(blue, picture->width * 4) << "the strip";
        EXPECT_GT(white, 200) << "its words";
    }
    Snapshot("player_guide");
    driver->tap(screen->guideButton()->center());
    driver->settle();
    EXPECT_EQ(screen->guideButton(), nullptr);
    LoadAndPlay();
    CloseScreen();

    // The next run loads at once; a view loaded again sends no second load.
    Make();
    Show();
    EXPECT_EQ(screen->guideButton(), nullptr);
    LoadAndPlay();
    const int engine = Engine();
    screen->view().removeFromSuperview();
    screen->didReceiveMemoryWarning();
    ASSERT_FALSE(screen->isViewLoaded());
    Show();
    driver->advance(1);
    EXPECT_EQ(Engine(), engine);
}

TEST_F(Screen, AClipPlaysPausesAndTheUsersCloseEndsIt) {
    Make();
    Show();
    LoadAndPlay();
    EXPECT_TRUE(screen->vistelBackgroundView->contentView()->isHidden());
    EXPECT_FALSE(screen->vistelVideoView->isHidden());
    Snapshot("player_playing");

    screen->doPause();
    EXPECT_FALSE(screen->isPlaying());
    EXPECT_FALSE(screen->pauseImageView->isHidden());
    EXPECT_FALSE(fnd::Application::shared().idle_timer_disabled());
    const uint64_t shown = screen->vistelVideoView->glLayer()->shownFrames();
    screen->doPlay();
    EXPECT_TRUE(screen->isPlaying());
    EXPECT_TRUE(screen->pauseImageView->isHidden());
    EXPECT_TRUE(fnd::Application::shared().idle_timer_disabled());
    ASSERT_TRUE(Wait([&] { return screen->vistelVideoView->glLayer()->shownFrames() > shown + 2; }));

    screen->doClose();
    ASSERT_TRUE(Wait([&] { return Engine() == -1; }));
    driver->runPosted();
    EXPECT_EQ(screen->closeViewController(), nullptr) << "no close page after the user's close";
    EXPECT_EQ(host->count("playerVideoEnd:"), 0) << "the end waits 0.1 s";
    driver->advance(0.1);
    ASSERT_EQ(host->count("playerVideoEnd:"), 1);
    EXPECT_EQ(host->last("playerVideoEnd:"), Value::array({Value(false), Value(false)}));
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].type, 2);
}

// The close page's store button: the store message goes to the facade 0.1 s
// later although the close that follows cancels the screen's own delayed
// calls; the close's end comes after it and ends the playback.
TEST_F(Screen, TheStoreMessageOutlivesTheClose) {
    Make();
    Show();
    LoadAndPlay();
    screen->showCloseView();
    ASSERT_NE(screen->closeViewController(), nullptr);
    screen->closeViewController()->gotoAppStore();
    ASSERT_TRUE(Wait([&] { return Engine() == -1; }));
    driver->runPosted();
    EXPECT_EQ(host->count("playerVideoEnd:"), 0) << "both wait 0.1 s";
    driver->advance(VistelPlayerViewController::kEndDelay);
    ASSERT_EQ(host->count("playerVideoEnd:"), 2);
    std::vector<Value> ends;
    for (const auto& [name, arg] : host->got)
        if (name == "playerVideoEnd:") ends.push_back(arg);
    EXPECT_EQ(ends, (std::vector<Value>{Value::array({Value(true), Value(false)}), Value::array({Value(false), Value(false)})}))
        << "the store first, then the close's end";
}

// The app's way in: the player layer makes the real facade from the class
// registry and presents its screen over the portrait tabs after turning the
// status bar; the screen shows in landscape, plays, and at the user's close
// the layer takes it down and calls the asking screen back.
// The app's portrait window, with its status bar turned back at the end.
class Presented : public Screen {
protected:
    bool Landscape() const override { return false; }
    void TearDown() override {
        Screen::TearDown();
        ui::resetInterfaceOrientation();
    }
};

TEST_F(Presented, ThePlayerLayerPresentsTheScreenInLandscapeAndTakesItDown) {
    registerVistelPlayerController();
    auto tabs = std::make_shared<ui::ViewController>();
    ui::setRootViewController(window(), tabs);
    ASSERT_EQ(window().bounds().size, (ui::Size{320, 480}));
    ASSERT_TRUE(player->playVideo(Value::array({Value(2), Value(Clip()), Value("screen_clip.mkv")}), host, tabs.get(),
                                  false));
    auto facade = std::dynamic_pointer_cast<VistelPlayerController>(player->vistelPlayer());
    ASSERT_NE(facade, nullptr) << "the registry's facade is the real one";
    screen = facade->viewController();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(tabs->presentedViewController(), screen.get());
    EXPECT_EQ(screen->view().bounds().size, (ui::Size{480, 320}));
    EXPECT_EQ(screen->view().frame(), window().bounds()) << "turned about the window's centre";
    EXPECT_EQ(screen->vistelControlView->frame(), (ui::Rect{0, 246, 480, 74}));
    LoadAndPlay();
    driver->advance(PlayerLayer::kPlayingDelay);
    EXPECT_TRUE(player->isPlaying());

    screen->doClose();
    ASSERT_TRUE(Wait([&] { return Engine() == -1; }));
    driver->runPosted();
    driver->advance(VistelPlayerViewController::kEndDelay);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(tabs->presentedViewController(), nullptr);
    EXPECT_EQ(facade->viewController(), nullptr);
    ASSERT_EQ(host->count("onPlayVideoEnd:"), 1);
    EXPECT_EQ(host->last("onPlayVideoEnd:").at(0), Value(2));
}

// The detail page's way in: the player layer embeds the small window at the
// top of the asking page (the page as presenter over the tabs).
class SmallWindow : public Presented {
protected:
    void Open() {
        registerVistelPlayerController();
        tabs = std::make_shared<ui::ViewController>();
        ui::setRootViewController(window(), tabs);
        page = std::make_shared<ui::ViewController>();
        tabs->presentViewController(page, false);
        driver->settle();
        ASSERT_TRUE(player->playVideo(Value::array({Value(2), Value(Clip()), Value("screen_clip.mkv"),
                                                    Value(PlayerLayer::kSmallPlayerMarker)}),
                                      host, page.get(), false));
        auto facade = std::dynamic_pointer_cast<VistelPlayerController>(player->vistelPlayer());
        ASSERT_NE(facade, nullptr);
        screen = facade->viewController();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->view().superview().get(), &page->view());
        EXPECT_EQ(screen->view().frame(), (ui::Rect{0, 20, 320, 180}));
        LoadAndPlay();
    }
    void TearDown() override {
        Presented::TearDown();
        page.reset();
        tabs.reset();
    }
    std::shared_ptr<ui::ViewController> tabs, page;
};

// Its own back button in the small header closes the player and, with it, the page.
TEST_F(SmallWindow, ItsBackButtonClosesThePlayerAndItsPage) {
    Open();
    // The bars come up with the load, at the bottom of the small window.
    driver->settle();
    EXPECT_FALSE(screen->vistelHeaderView_s->isHidden());
    EXPECT_FALSE(screen->vistelControlView_s->isHidden());
    EXPECT_EQ(screen->vistelControlView_s->frame(), (ui::Rect{0, 150, 320, 30}));
    driver->advance(VistelPlayerViewController::kAutoHideDelay);
    driver->settle();
    ASSERT_FALSE(screen->vistelHeaderView_s->isHidden()) << "the small header stays up with the bars away";
    ui::Button* back = nullptr;
    for (const auto& v : screen->vistelHeaderView_s->subviews())
        if (auto* b = dynamic_cast<ui::Button*>(v.get()); b && !b->isHidden() && b != screen->downloadButton_s.get())
            back = b;
    ASSERT_NE(back, nullptr) << "the small header has a back button";
    const ui::Rect r = back->convertRectToView(back->bounds(), nullptr);
    driver->tap({r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2});
    ASSERT_TRUE(Wait([&] { return Engine() == -1; }));
    driver->runPosted();
    driver->advance(VistelPlayerViewController::kEndDelay);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(tabs->presentedViewController(), nullptr) << "the page went with its player";
    ASSERT_EQ(host->count("onPlayVideoEnd:"), 1);
    EXPECT_EQ(host->last("onPlayVideoEnd:").at(0), Value(2));
}

// The small header's download button pauses the movie and hands the tap to the
// page; the page's download state brings it back. The page's own download
// entry, through the layer, keeps a film playing (a number holding NO).
TEST_F(SmallWindow, ItsDownloadButtonPausesItForThePageUntilTheDownloadStateReturns) {
    Open();
    ASSERT_NE(screen->downloadButton_s, nullptr);
    EXPECT_EQ(screen->downloadButton_s->superview().get(), screen->vistelHeaderView_s.get()) << "always at hand";
    screen->downloadButton_s->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_FALSE(screen->isPlaying());
    EXPECT_TRUE(screen->isPlayingState());
    ASSERT_EQ(host->count("s_downloadButtonClicked:"), 1) << "the page hears the tap";
    EXPECT_TRUE(host->last("s_downloadButtonClicked:").is_nil());
    player->updateSDownloadState(Value::array({Value(true)}));
    EXPECT_TRUE(screen->isPlaying()) << "the download state resumes what was playing";

    player->downloadButtonClicked(Value(false));
    EXPECT_TRUE(screen->isPlaying()) << "NO keeps it playing";
    EXPECT_EQ(host->count("s_downloadButtonClicked:"), 2);

    // Paused by the page, it stays paused when it was paused before.
    player->s_pausePlayer();
    EXPECT_FALSE(screen->isPlaying());
    player->s_pausePlayer();
    player->s_resumePlayer();
    EXPECT_FALSE(screen->isPlaying()) << "paused twice: the second saw it paused";
    screen->doPlay();
    player->s_pausePlayer();
    player->s_resumePlayer();
    EXPECT_TRUE(screen->isPlaying());
}

// The player's alert queue is shared by the screens: one screen's teardown
// leaves another's alert up and answering; the last screen's lets it go.
TEST_F(Screen, ClosingOneScreenLeavesAnothersAlertWorking) {
    VistelAlertViewManager::deleteAlertViewManager();
    auto other = VistelPlayerViewController::make(false);
    other->setDelegate(host);
    Make();
    Show();
    EXPECT_EQ(VistelAlertViewManager::shareCount(), 2);
    std::vector<int> tapped;
    auto alert = VistelAlertView2::alertViewWithTitle(fnd::UString("注意"), fnd::UString("网络不可用"),
                                                      {fnd::UString("确定")}, [&](int i) { tapped.push_back(i); });
    alert->show(&screen->view());
    VistelAlertViewManager& queue = VistelAlertViewManager::sharedAlertViewManager();
    ASSERT_NE(queue.alertView(), nullptr);

    other.reset();
    driver->runPosted();
    EXPECT_EQ(VistelAlertViewManager::shareCount(), 1);
    ASSERT_NE(queue.alertView(), nullptr) << "the queue outlives the other screen";
    EXPECT_EQ(queue.alertView()->superview().get(), &screen->view());
    EXPECT_EQ(&VistelAlertViewManager::sharedAlertViewManager(), &queue);
    ASSERT_TRUE(driver->tapText("确定"));
    EXPECT_EQ(tapped, std::vector<int>{0});
    EXPECT_EQ(queue.alertView()->superview(), nullptr);

    // Up again; the last screen's close takes it off and lets the queue go.
    alert->show(&screen->view());
    auto box = queue.alertView();
    ASSERT_EQ(box->superview().get(), &screen->view());
    CloseScreen();
    EXPECT_EQ(VistelAlertViewManager::shareCount(), 0);
    EXPECT_EQ(box->superview(), nullptr);
    EXPECT_TRUE(VistelAlertViewManager::sharedAlertViewManager().alertViewQueue().empty());
    VistelAlertViewManager::deleteAlertViewManager();
}

TEST_F(Screen, TheLifeCycleOnTheClock) {
    Make();
    Show();
    LoadAndPlay();
    auto& centre = fnd::NotificationCenter::default_center();
    centre.post(fnd::application_will_resign_active);
    EXPECT_FALSE(screen->isPlaying()) << "resigning pauses";
    centre.post(fnd::application_did_become_active);
    EXPECT_TRUE(screen->isPlaying()) << "becoming active resumes";

    // Back from the background with the movie paused by the user (a playing
    // one draws again as soon as it plays): drawing returns 0.6 s after
    // becoming active.
    ASSERT_TRUE(Wait([&] { return screen->playerAdapter()->perform("getDisableVideoRender").value.bool_value() == false; }));
    screen->doPause();
    screen->rspPlayResult(fnd::Value(0));
    EXPECT_FALSE(screen->isPlaying()) << "a late answer to the play before the pause leaves it paused";
    centre.post(fnd::application_will_resign_active);
    centre.post(fnd::application_did_enter_background);
    EXPECT_EQ(screen->timerFlags() & VistelPlayerViewController::kTimerRender, 0) << "no render timer ran before";
    centre.post(fnd::application_will_enter_foreground);
    centre.post(fnd::application_did_become_active);
    EXPECT_TRUE(screen->isRenderTimerRunning());
    EXPECT_TRUE(screen->playerAdapter()->perform("getDisableVideoRender").value.bool_value());
    driver->advance(0.5);
    EXPECT_TRUE(screen->playerAdapter()->perform("getDisableVideoRender").value.bool_value()) << "not before 0.6 s";
    driver->advance(0.2);
    EXPECT_FALSE(screen->playerAdapter()->perform("getDisableVideoRender").value.bool_value());
    EXPECT_FALSE(screen->isRenderTimerRunning());
    EXPECT_FALSE(screen->isPlaying());
    screen->doPlay();

    // Outside the region a local type only keeps the flag.
    fnd::UserDefaults::standard().set_bool(VistelPlayerViewController::kAbroadKey, true);
    centre.post(fnd::application_did_become_active);
    EXPECT_TRUE(screen->isAbroadIP());
    EXPECT_TRUE(screen->isPlaying());
    EXPECT_EQ(screen->messageBox(), nullptr);
    fnd::UserDefaults::standard().set_bool(VistelPlayerViewController::kAbroadKey, false);
}

TEST_F(Screen, OverCellularWithoutConsentTheOnlineTypesStayPausedOnReturn) {
    auto cellular = std::make_shared<fnd::ScriptedInterfaces>();
    cellular->set({{"lo", "127.0.0.1", true, true}, {"ww0", "10.64.1.2", true, false}});
    QNReachability::useInterfaceSource(cellular);
    Make();
    Show();
    QNReachability::useInterfaceSource(nullptr);
    LoadAndPlay();
    struct Case {
        unsigned type;
        bool resumes;
    };
    const Case cases[] = {{2, true}, {0, false}, {6, false}, {3, true}};
    auto& centre = fnd::NotificationCenter::default_center();
    for (const Case& c : cases) {
        screen->setMovieType(c.type);
        centre.post(fnd::application_will_resign_active);
        ASSERT_FALSE(screen->isPlaying());
        centre.post(fnd::application_did_become_active);
        EXPECT_EQ(screen->isPlaying(), c.resumes) << "type " << c.type;
        screen->doPlay();
    }
}

// The answers on a screen whose view never loaded: no engine is involved.
class Answers : public Screen {
protected:
    void SetUp() override {
        Screen::SetUp();
        Make();
    }
};

TEST_F(Answers, BufferingCountsWithinAMinuteOfTheLast) {
    struct Case {
        double after;
        bool reset;
        int counted;
    };
    const Case cases[] = {{59, false, 1}, {60, false, 0}, {10, true, 0}};
    for (const Case& c : cases) {
        Make();
        screen->rspPlayerBufferringState(Value(1));
        screen->rspPlayerBufferringState(Value(0));
        if (c.reset) screen->rspEOFResult(Value(0L));
        driver->advance(c.after);
        const int before = screen->interruptCount();
        screen->rspPlayerBufferringState(Value(1));
        EXPECT_EQ(screen->interruptCount() - before, c.counted) << c.after << " s, reset " << c.reset;
    }
}

TEST_F(Answers, FirstCacheIsTakenOnlyAtTheFirstInterruption) {
    screen->rspLoadResult(Value(0L));
    // The first buffering after the load is no interruption.
    driver->advance(1);
    screen->rspPlayerBufferringState(Value(1));
    screen->rspPlayerBufferringState(Value(0));
    EXPECT_EQ(screen->interruptCount(), 0);
    EXPECT_EQ(screen->firstCache(), 0);
    driver->advance(2);
    screen->rspPlayerBufferringState(Value(1));
    screen->rspPlayerBufferringState(Value(0));
    EXPECT_EQ(screen->interruptCount(), 1);
    EXPECT_EQ(screen->firstCache(), 3);
    driver->advance(2);
    screen->rspPlayerBufferringState(Value(1));
    screen->rspPlayerBufferringState(Value(0));
    EXPECT_EQ(screen->interruptCount(), 2);
    EXPECT_EQ(screen->firstCache(), 3);
}

TEST_F(Answers, AFailedLoadShowsItsBoxAndTheButtonClosesThePlayerLater) {
    Show();
    screen->rspLoadResult(Value(1L));
    EXPECT_FALSE(screen->isLoadFileSuccess());
    EXPECT_TRUE(screen->isOpenMovieFailedAlertViewShow());
    ASSERT_NE(screen->messageBox(), nullptr);
    auto box = screen->messageBox()->getCurrentMessageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->tag(), VistelPlayerViewController::kOpenFailedTag);
    driver->settle();
    Snapshot("player_load_failed");
    ASSERT_TRUE(driver->tapText("确定"));
    EXPECT_FALSE(screen->isOpenMovieFailedAlertViewShow());
    EXPECT_EQ(host->count("closePlayerAndDetailView:"), 0);
    driver->advance(0.1);
    EXPECT_EQ(host->count("closePlayerAndDetailView:"), 1);
}

TEST_F(Answers, OutsideTheRegionAnOnlineMovieStopsWithItsMessage) {
    Show();
    screen->setVideoParams(Value::array({Value(0), Value(77), Value(0)}));
    fnd::UserDefaults::standard().set_bool(VistelPlayerViewController::kAbroadKey, true);
    fnd::NotificationCenter::default_center().post(fnd::application_did_become_active);
    fnd::UserDefaults::standard().set_bool(VistelPlayerViewController::kAbroadKey, false);
    EXPECT_TRUE(screen->isAbroadIP());
    ASSERT_NE(screen->messageBox(), nullptr);
    auto box = screen->messageBox()->getCurrentMessageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->tag(), VistelPlayerViewController::kRegionTag);
    driver->settle();
    ASSERT_FALSE(ui::findViewsByText(*box, "本视频仅限中国大陆范围播放!").empty());
    ASSERT_TRUE(driver->tapText("确定"));
    driver->advance(0.02);
    EXPECT_FALSE(screen->isAbroadIP());
    EXPECT_EQ(host->count("closePlayerAndDetailView:"), 0);
    driver->advance(0.1);
    EXPECT_EQ(host->count("closePlayerAndDetailView:"), 1);
}

TEST_F(Answers, TheFourSettings) {
    screen->doConfigureSettings(0, false);
    EXPECT_FALSE(screen->enableGesture());
    screen->doConfigureSettings(1, false);
    EXPECT_FALSE(screen->enableSubtitle());
    EXPECT_EQ(UserPropertyList::getIntValue(VistelPlayerViewController::kSubtitleSettingKey,
                                            VistelPlayerViewController::kSettingFile), 0);
    screen->doConfigureSettings(1, true);
    EXPECT_EQ(UserPropertyList::getIntValue(VistelPlayerViewController::kSubtitleSettingKey,
                                            VistelPlayerViewController::kSettingFile), 1);
    screen->doConfigureSettings(2, true);
    EXPECT_TRUE(screen->enableSkipHeader());
    screen->doConfigureSettings(3, true);
    EXPECT_TRUE(screen->enableSkipAds());
    screen->doConfigureSettings(4, false);
    EXPECT_TRUE(screen->enableGesture() == false && screen->enableSkipAds());
}

// The view never loads here: without a side panel the play parameters name
// the movie and the episode (the episode playing is the panel's, see the panels' tests).
TEST_F(Answers, ThePlayReportAndNoneDuringAnAd) {
    screen->setVideoParams(Value::array({Value(0), Value(77), Value(3)}));
    screen->rspLoadResult(Value(0L));
    for (int i = 0; i < 2; ++i) {
        driver->advance(1);
        screen->rspPlayerBufferringState(Value(1));
        screen->rspPlayerBufferringState(Value(0));
    }
    screen->rspPlayType(Value(1));
    screen->reportVV();
    EXPECT_TRUE(Reports().empty()) << "nothing during an ad";
    EXPECT_EQ(screen->interruptCount(), 1) << "an ad keeps the counters";
    screen->rspPlayType(Value(0));
    screen->reportVV();
    ASSERT_EQ(Reports().size(), 1u);
    const Report& r = Reports()[0];
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(r.movie, "77");
    EXPECT_EQ(r.episode, "3");
    EXPECT_EQ(r.level, 1);
    EXPECT_EQ(r.played, "00:00:00");
    EXPECT_EQ(r.firstCache, "2");
    EXPECT_EQ(r.interruptions, "1");
    EXPECT_EQ(screen->interruptCount(), 0);
}

TEST_F(Answers, TitlesAndTheCloseOfAMovieEndingByItself) {
    screen->updateMovieTitle(Value::array({Value(""), Value("第1集")}));
    EXPECT_EQ(screen->moveTitle(), "第1集");
    screen->updateMovieTitle(Value::array({Value(""), Value("")}));
    EXPECT_EQ(screen->moveTitle(), "");

    // An online movie ending by itself: the close page, once per version.
    screen->setVideoParams(Value::array({Value(0), Value(77), Value(0)}));
    Show();
    screen->rspCloseResult(Value(0L));
    ASSERT_NE(screen->closeViewController(), nullptr);
    driver->settle();
    Snapshot("player_close_page");
    EXPECT_EQ(host->count("playerVideoEnd:"), 0);
    screen->viewControllerDidClose(*screen->closeViewController());
    driver->advance(0.1);
    EXPECT_EQ(host->count("playerVideoEnd:"), 1);

    Make();
    screen->setVideoParams(Value::array({Value(0), Value(77), Value(0)}));
    screen->rspCloseResult(Value(0L));
    EXPECT_EQ(screen->closeViewController(), nullptr) << "shown once per version";
    driver->advance(0.1);
    EXPECT_EQ(host->count("playerVideoEnd:"), 2);
}

TEST_F(Answers, PageViewsGoToTheAnalytics) {
    host::usage_analytics_reset();
    screen->viewWillAppear(false);
    screen->viewWillDisappear(false);
    EXPECT_EQ(host::usage_analytics_record().page_views, (std::vector<std::string>{"begin PagePlayer", "end PagePlayer"}));
}

}  // namespace
