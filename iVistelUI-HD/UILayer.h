// UILayer: the app's one window and its two top-level controllers, the
// launch poster and the tab container. It puts the poster up at launch and
// swaps it for the tab container with one of four transitions, presents
// form sheets over whatever shows (pausing a playing movie under them),
// shows a launch poster again on a return to the foreground, and listens to
// the protocol centre's app-wide events. Reached as the application
// delegate's objUILayer; lives for the process. Main thread, but for the
// foreground event, which it carries over to the main thread.
#pragma once

#include <memory>
#include <string>

#include "host/foundation/object.h"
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

    // Network, region and update notices.
    void onNetworkChanged(const fnd::Value& status);
    void rspGotAbroadURL(const fnd::Value& value);
    void rspGotUpdateVersion(const fnd::Value& value);
    void rspCheckAbroadIP(const fnd::Value& value);
    void showVersionForceUpdateIfNeed();
    // Download badge and idle timer.
    void rspUpdateLocalTaskNumber(const fnd::Value& value);
    void updateMovieBadgeNumberRepeatly();
    void delayUpdateMovieBadgeNumber();
    void stopUpdateMovieBadgeNumber();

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

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<PosterViewController> ctrlPoster_;
    std::shared_ptr<iPhoneAppViewController> ctrlApp_;
    std::weak_ptr<ui::ViewController> currentViewCtrl_;
    std::shared_ptr<VistelUserPreference> vistelUserPreference_;
    bool bIsPausedSuccess_ = false;
    bool bIsInAbroad_ = false;
    bool bIsLocalMusicPlaying_ = false;
    bool registered_ = false;
};
