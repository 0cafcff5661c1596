// UILayer: the app's one window and its two top-level controllers, the
// launch poster and the tab container. It puts the poster up at launch and
// swaps it for the tab container with one of four transitions, presents
// form sheets over whatever shows (pausing a playing movie under them),
// shows a launch poster again on a return to the foreground, and listens to
// the protocol centre's app-wide events. Reached as the application
// delegate's objUILayer; lives for the process. Main thread, but for the
// foreground event, which it carries over to the main thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "host/foundation/object.h"
#include "host/foundation/run_loop.h"
#include "host/ui/view.h"
#include "host/ui/view_controller.h"

class PosterViewController;
class VistelUserPreference;
class iPhoneAppViewController;

// The transitions of switchToViewCtrl (any other type swaps without one).
enum UISwitchAnimation {
    UISwitchAnimationCurl = 0,
    UISwitchAnimationFlip = 1,
    UISwitchAnimationPush = 2,
    UISwitchAnimationFade = 3,
};

class UILayer : public fnd::Subclass<UILayer> {
public:
    static const fnd::Class& class_info();  // "UILayer"
    static constexpr const char* kFadeKey = "QNFade";
    static constexpr const char* kPullKey = "UI_PULL";

    // Creates the window (handed to the framework) and the two controllers;
    // init registers the events with the protocol centre.
    UILayer();
    static std::shared_ptr<UILayer> create();
    ~UILayer() override;

    void appUIBegin();
    void switchToViewCtrl(std::shared_ptr<ui::ViewController> controller, bool animated, int animateType,
                          float duration, bool isForward);
    // Virtual so that a test's layer can keep what it is asked.
    virtual void presentModalFormSheetWith(std::shared_ptr<ui::ViewController> controller, bool animated);
    virtual void dismissModalFormSheetAnimated(bool animated);
    virtual void gotoLocalUIAnimated(bool animated);

    // The launch poster.
    bool showLoadingPosterAfterFetchedAds();
    void dismissLoadingPosterAfterActiveApplication();
    void removeLoadingPoster();
    void addLoadingPosterWhenForgroundApplication();
    void doDismissLoadingPosterAfterActiveApplication();
    void rspEndPosterLoading(const fnd::Value& value);

    void settingChangedNotification(const std::string& key, bool value);
    void onAppStateChanged(const fnd::Value& state);

    // Network, region and update notices. The cellular question pauses the
    // downloads and asks whether to go on; the region page (sent by the
    // service for a device abroad) replaces the catalogue 0.7 s after it
    // came and again whenever a playback ends; a failed region check is
    // repeated every 2 s while there is a network; a forced update comes
    // back at each return while the installed version is older.
    static constexpr double kAbroadPageDelay = 0.7;
    static constexpr double kAbroadRecheckDelay = 2;
    void onGot3GNetworkProc();
    fnd::Value onNetworkChanged(const fnd::Value& status);
    void rspGotAbroadURL(const fnd::Value& value);
    fnd::Value rspGotUpdateVersion(const fnd::Value& value);
    void rspCheckAbroadIP(const fnd::Value& value);
    void showVersionForceUpdateIfNeed();
    void showAbroadUI();
    const std::string& strAbroadURL() const { return strAbroadURL_; }
    const std::string& strAppUpdateURL() const { return strAppUpdateURL_; }
    const std::string& latestVersion() const { return latestVersion_; }
    // Download badge and idle timer: the local tab's badge follows the
    // number of downloading tasks, polled off the main thread every 10 s
    // after a local-task event or an activation, every 5 s once a poll finds
    // downloads, not at all while nothing downloads, a movie or the local
    // audio plays, or the app is in the background. The device stays awake
    // for 120 s after each poll that sees waiting or running tasks.
    static constexpr double kBadgePollAfterChange = 10;
    static constexpr double kBadgePollWhileDownloading = 5;
    static constexpr double kIdleTimerHold = 120;
    void rspUpdateLocalTaskNumber(const fnd::Value& value);
    void updateMovieBadgeNumberRepeatly();
    void delayUpdateMovieBadgeNumber();
    void stopUpdateMovieBadgeNumber();
    void observeIdleTimer();
    void startIdleTimer();
    void stopIdleTimer();
    // The polling timer's period; 0 when none runs.
    double badgeTimerInterval() const { return badgeTimer_ ? badgeTimerInterval_ : 0; }
    // Count reads still under way on the global queue (any thread).
    int countReadsInFlight() const { return countReadsInFlight_->load(); }

    const std::shared_ptr<ui::Window>& window() const { return window_; }
    void setWindow(std::shared_ptr<ui::Window> window) { window_ = std::move(window); }
    const std::shared_ptr<PosterViewController>& ctrlPoster() const { return ctrlPoster_; }
    void setCtrlPoster(std::shared_ptr<PosterViewController> poster) { ctrlPoster_ = std::move(poster); }
    const std::shared_ptr<iPhoneAppViewController>& ctrlApp() const { return ctrlApp_; }
    void setCtrlApp(std::shared_ptr<iPhoneAppViewController> app) { ctrlApp_ = std::move(app); }
    ui::ViewController* currentViewCtrl() const { return currentViewCtrl_.lock().get(); }
    bool bIsInAbroad() const { return bIsInAbroad_; }
    bool bIsLocalMusicPlaying() const { return bIsLocalMusicPlaying_; }
    void setBIsLocalMusicPlaying(bool playing) { bIsLocalMusicPlaying_ = playing; }
    const std::shared_ptr<VistelUserPreference>& vistelUserPreference() const { return vistelUserPreference_; }

private:
    void init();
    void putOnScreen(const std::shared_ptr<ui::ViewController>& controller);
    void takeCurrentViewOut();
    ui::ViewController* formSheetPresenter();
    bool playerIsPlaying() const;
    void dropPoster();
    void scheduleBadgeTimer(double interval);
    void answer3GQuestion(int index);
    void showForcedUpdate();

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<PosterViewController> ctrlPoster_;
    std::shared_ptr<iPhoneAppViewController> ctrlApp_;
    std::weak_ptr<ui::ViewController> currentViewCtrl_;
    std::shared_ptr<VistelUserPreference> vistelUserPreference_;
    bool bIsPausedSuccess_ = false;
    bool bIsInAbroad_ = false;
    bool bIsPlayingOnlineVideo_ = false;
    std::string strAbroadURL_;
    std::string strAppUpdateURL_;
    std::string latestVersion_;
    std::string uptVersionMessage_;
    bool bIsLocalMusicPlaying_ = false;
    bool registered_ = false;
    void readCountThen(const char* selector, std::function<void(UILayer&, int)> onMain);
    fnd::TimerId badgeTimer_ = 0;
    std::shared_ptr<std::atomic<int>> countReadsInFlight_ = std::make_shared<std::atomic<int>>(0);
    double badgeTimerInterval_ = 0;
};
