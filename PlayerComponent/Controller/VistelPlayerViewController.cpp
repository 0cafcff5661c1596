/*
 * Runs the player screen: user commands and application events become adapter requests, and the
 * adapter's answers become button, advert, alert and report state. viewDidLoad prepares the view,
 * and viewDidLoadAfter sends "reqPlayerLoad:", on a first launch only after the guide is tapped.
 * rspLoadResult then opens the controls, and from there _isLoadFileSuccess gates doPlay, doPause
 * and isPlaying. A close runs from doClose through rspCloseResult to playerVideoEnd, which tells
 * the delegate later from the run loop. Requests leave through call(), and answers come back under
 * the names in class_info.
 */
#include "PlayerComponent/Controller/VistelPlayerViewController.h"

#include <cstdio>

#include "PlayerComponent/Controller/NSBundle+Extension.h"
#include "PlayerComponent/Controller/PlayerReportCallbacks.h"
#include "PlayerComponent/VistelAdsPromptView.h"
#include "PlayerComponent/VistelAdWebPage.h"
#include "PlayerComponent/VistelAlertView.h"
#include "PlayerComponent/VistelAlertView2.h"
#include "PlayerComponent/VistelBarViews.h"
#include "PlayerComponent/VistelCloseViewController.h"
#include "PlayerComponent/VistelCoreTextLabel.h"
#include "PlayerComponent/VistelEpisodeCell.h"
#include "PlayerComponent/VistelPauseAdsViewController.h"
#include "PlayerControl/PlayerAdapter.h"
#include "PlayerControl/UserPropertyList.h"
#include "QN/QNCommonKits.h"
#include "QN/QNReachability.h"
#include "QN/QNUI/QNAlertView.h"
#include "QN/qnzv_log.h"
#include "Render/VistelVideoView.h"
#include "host/foundation/app_life.h"
#include "host/foundation/date_format.h"
#include "host/foundation/defaults.h"
#include "host/foundation/notification_center.h"
#include "host/player_env.h"
#include "host/ui/application.h"
#include "host/ui/device.h"
#include "host/ui/screen.h"
#include "host/usage_analytics.h"

using fnd::Value;

namespace {

constexpr const char* kPageName = "PagePlayer";
constexpr double kReferenceDateOffset = 978307200;  // 1970 to 2001, in seconds

// Local types play without the network.
bool IsLocalPlayType(unsigned t) { return t == 1 || t == 2 || t == 4 || t == 10; }
// The region-restricted types.
bool IsRegionPlayType(unsigned t) { return t == 0 || t == 6 || t == 9 || t == 11; }
double SecondsSinceReferenceDate() { return fnd::date_now().seconds - kReferenceDateOffset; }
std::string IntText(int v) { return std::to_string(v); }

}  // namespace

// Messages reach the screen by name: adapter answers, delayed performs, buttons, facade commands
// and layout outlets. A name defined neither here, nor by the two helpers at the end, nor by the
// base class is not answered, so renaming an operation means changing its sender too. Outlets may
// stay null, which is why the methods test them before use.
const fnd::Class& VistelPlayerViewController::class_info() {
    using S = VistelPlayerViewController;
    static const fnd::Class cls = fnd::Class::make<S, ui::ViewController>("VistelPlayerViewController", [](auto& ops) {
        // The adapter's answers.
        ops.def("rspLoadResult:", &S::rspLoadResult);
        ops.def("rspPlayResult:", &S::rspPlayResult);
        ops.def("rspPauseResult:", &S::rspPauseResult);
        ops.def("rspCloseResult:", &S::rspCloseResult);
        ops.def("rspEOFResult:", &S::rspEOFResult);
        ops.def("rspPlayerBufferringState:", &S::rspPlayerBufferringState);
        ops.def("rspPlayType:", &S::rspPlayType);
        ops.def("updateMovieTitle:subTitle:", &S::updateMovieTitle);
        ops.def("setPlayerSubtitleInfo:", &S::setPlayerSubtitleInfo);
        ops.def("finishPlayAllEpisodesInSmallWidMode", [](S& s) { s.finishPlayAllEpisodesInSmallWidMode(); });
        ops.def("rspInitResult:", [](S&, const Value& v) {
            qnzv_log_info(PAGE_PLAYER, "rspInitResult: %s", v.description().c_str());
        });
        // Messages that this screen has no use for; they are defined so that they are accepted and
        // dropped.
        for (const char* ignored : {"rspSeekResult:", "rspStopResult:", "RspEpisodePoster:", "RspRelativePoster:",
                                    "setVodFavoriteState:", "setVodDetailInfo:",
                                    "setVodDetailsAndRelatives:relatives:params:", "setLocalVodDetails:aIndex:"})
            ops.def(ignored, [](S&, const Value&) {});
        ops.def("handleSideOptionViewForLocalPlaying", [](S&) {});
        // The adapter's questions.
        ops.def("playerState", [](S& s) { return Value(s.isPlaying()); });
        ops.def("isInSmallWidMode", [](S& s) { return Value(s.isInSmallMode_); });
        ops.def("isOpenMovieFailedAlertViewShow", [](S& s) { return Value(s._isOpenMovieFailedAlertViewShow); });
        // The overlays' delegate.
        ops.def("viewControllerDidClose:", [](S& s, const Value& v) {
            if (fnd::Ref o = v.object()) s.viewControllerDidClose(*o);
        });
        ops.def("viewControllerDidGotoAppStore:", [](S& s, const Value& v) {
            if (auto c = v.object_as<ui::ViewController>()) s.viewControllerDidGotoAppStore(*c);
        });
        ops.def("onGuideBtnClick:", [](S& s) { s.onGuideBtnClick(); });
        // The delayed performs, the pickers' and the sliders' delegate calls.
        ops.def(kAutoHide, [](S& s) { s._playerControlAutoHidden(); });
        ops.def(kRemovePopup, [](S& s) { s.removePopupView(); });
        ops.def(kHubAutoHide, [](S& s) { s._playerHubAutoHidden(); });
        ops.def("showAlertViewWhenLoading", [](S& s) { s.showAlertViewWhenLoading(); });
        ops.def(kLoadingIndicatorLater, [](S& s) { s.showAlertViewWhenStillLoading(); });
        ops.def("tableView:selectRow:", [](S&, const Value&) {});
        ops.def("tableViewControllerDidDismissPopover:", [](S&, const Value&) {});
        for (const char* told : {"vistelSliderValueChanged:value:", "vistelSliderTouchesBegan:", "vistelSliderTouchesMoved:",
                                 "vistelSliderTouchesEnded:", "vistelSliderTouchesCancelled:"})
            ops.def(told, [](S&, const Value&) {});
        // The bars' buttons.
        ops.def("play:", [](S& s) { s.play(); });
        ops.def("pause:", [](S& s) { s.pause(); });
        ops.def("close:", [](S& s) { s.close(); });
        ops.def("doSkipHeader:", [](S& s) { s.doSkipHeader(); });
        ops.def("advanceToNextItem:", [](S& s) { s.advanceToNextItem(); });
        ops.def("advanceToPreviousItem:", [](S& s) { s.advanceToPreviousItem(); });
        ops.def("onLockChanged:", [](S& s) { s.onLockChanged(); });
        ops.def("switchMovieType:", [](S& s, const Value& v) {
            fnd::Ref sender = v.object();
            s.switchMovieType(dynamic_cast<ui::View*>(sender.get()));
        });
        ops.def("switchMovieMode:", [](S& s) { s.switchMovieMode(); });
        ops.def("switchMovieSubtitle:", [](S& s) { s.switchMovieSubtitle(); });
        ops.def("increaseVolume:", [](S& s) { s.increaseVolume(); });
        ops.def("decreaseVolume:", [](S& s) { s.decreaseVolume(); });
        ops.def("mute:", [](S& s) { s.mute(); });
        ops.def("sliderVolumeChanged:", [](S& s, const Value& v) {
            if (auto slider = v.object_as<ui::Slider>()) s.sliderVolumeChanged(*slider);
        });
        ops.def("onVolumeButtonClick:", [](S& s) { s.onVolumeButtonClick(); });
        // The facade's commands.
        ops.def("isInSmallFullMode", [](S& s) { return Value(s.isInSmallFullMode()); });
        ops.def("doPlayWhen3G:", [](S& s, const Value& v) { s.doPlayWhen3G(v.bool_value()); });
        // The small window as its host page pauses and resumes it.
        ops.def("s_downloadButtonClicked:", [](S& s, const Value& sender) { s.s_downloadButtonClicked(sender); });
        ops.def("s_pausePlayer", [](S& s) { s.s_pausePlayer(); });
        ops.def("s_resumePlayer", [](S& s) { s.s_resumePlayer(); });
        ops.def("updateSDownloadState:", [](S& s) { s.s_resumePlayer(); });
        // The outlets.
        ops.def("setView:", [](S& s, const Value& v) { s.setView(v.object_as<ui::View>()); });
        ops.def("setVistelBackgroundView:", [](S& s, const Value& v) { s.vistelBackgroundView = v.object_as<VistelVideoBackgroundView>(); });
        ops.def("setVistelSwipableView:", [](S& s, const Value& v) { s.vistelSwipableView = v.object_as<ui::View>(); });
        ops.def("setVistelVideoView:", [](S& s, const Value& v) { s.vistelVideoView = v.object_as<VistelVideoView>(); });
        ops.def("setVistelHeaderView:", [](S& s, const Value& v) { s.vistelHeaderView = v.object_as<VistelHeaderView>(); });
        ops.def("setVistelHeaderView_s:", [](S& s, const Value& v) { s.vistelHeaderView_s = v.object_as<VistelHeaderView>(); });
        ops.def("setVistelControlView:", [](S& s, const Value& v) { s.vistelControlView = v.object_as<VistelControlView>(); });
        ops.def("setVistelControlView_s:", [](S& s, const Value& v) { s.vistelControlView_s = v.object_as<VistelControlView>(); });
        ops.def("setVistelAdsPromptView:", [](S& s, const Value& v) { s.vistelAdsPromptView = v.object_as<VistelAdsPromptView>(); });
        ops.def("setVistelMovieTitle:", [](S& s, const Value& v) { s.vistelMovieTitle = v.object_as<VistelCoreTextLabel>(); });
        ops.def("setVistelMovieTitle_s:", [](S& s, const Value& v) { s.vistelMovieTitle_s = v.object_as<VistelCoreTextLabel>(); });
        ops.def("setPlayButton:", [](S& s, const Value& v) { s.playButton = v.object_as<ui::Button>(); });
        ops.def("setPauseButton:", [](S& s, const Value& v) { s.pauseButton = v.object_as<ui::Button>(); });
        ops.def("setPlayButton_s:", [](S& s, const Value& v) { s.playButton_s = v.object_as<ui::Button>(); });
        ops.def("setPauseButton_s:", [](S& s, const Value& v) { s.pauseButton_s = v.object_as<ui::Button>(); });
        ops.def("setDownloadButton_s:", [](S& s, const Value& v) { s.downloadButton_s = v.object_as<ui::Button>(); });
        ops.def("setTimeLabel:", [](S& s, const Value& v) { s.timeLabel = v.object_as<ui::Label>(); });
        ops.def("setTimeLabel_s:", [](S& s, const Value& v) { s.timeLabel_s = v.object_as<ui::Label>(); });
        ops.def("setPauseImageView:", [](S& s, const Value& v) { s.pauseImageView = v.object_as<ui::ImageView>(); });
        ops.def("setControlPanel:", [](S& s, const Value& v) { s.controlPanel = v.object_as<ui::View>(); });
        ops.def("setCloseButton:", [](S& s, const Value& v) { s.closeButton = v.object_as<ui::Button>(); });
        ops.def("setLockButton:", [](S& s, const Value& v) { s.lockButton = v.object_as<ui::Button>(); });
        ops.def("setSkipHeaderButton:", [](S& s, const Value& v) { s.skipHeaderButton = v.object_as<ui::Button>(); });
        ops.def("setPreviousEpisodeButton:", [](S& s, const Value& v) { s.previousEpisodeButton = v.object_as<ui::Button>(); });
        ops.def("setNextEpisodeButton:", [](S& s, const Value& v) { s.nextEpisodeButton = v.object_as<ui::Button>(); });
        ops.def("setMovieLevelButton:", [](S& s, const Value& v) { s.movieLevelButton = v.object_as<ui::Button>(); });
        ops.def("setMovieModeButton:", [](S& s, const Value& v) { s.movieModeButton = v.object_as<ui::Button>(); });
        ops.def("setSubtitleButton:", [](S& s, const Value& v) { s.subtitleButton = v.object_as<ui::Button>(); });
        ops.def("setMuteVolumeButton:", [](S& s, const Value& v) { s.muteVolumeButton = v.object_as<ui::Button>(); });
        ops.def("setMuteVolumeButtonH:", [](S& s, const Value& v) { s.muteVolumeButtonH = v.object_as<ui::Button>(); });
        ops.def("setVistelProgressSlider:", [](S& s, const Value& v) { s.vistelProgressSlider = v.object_as<VistelProgressSlider>(); });
        ops.def("setVistelProgressSlider_s:", [](S& s, const Value& v) { s.vistelProgressSlider_s = v.object_as<VistelProgressSlider>(); });
        ops.def("setVistelVolumeSliderH:", [](S& s, const Value& v) { s.vistelVolumeSliderH = v.object_as<VistelVolumeSlider>(); });
        ops.def("setVistelVolumeView:", [](S& s, const Value& v) { s.vistelVolumeView = v.object_as<ui::View>(); });
        ops.def("setSpeedLabel:", [](S& s, const Value& v) { s.speedLabel = v.object_as<ui::Label>(); });
        ops.def("setPercentVolumeLabel:", [](S& s, const Value& v) { s.percentVolumeLabel = v.object_as<ui::Label>(); });
        ops.def("setMuteImageView:", [](S& s, const Value& v) { s.muteImageView = v.object_as<ui::ImageView>(); });
        ops.def("setStateToolbar:", [](S& s, const Value& v) { s.stateToolbar = v.object_as<ui::View>(); });
        ops.def("setEpisodeButton:", [](S& s, const Value& v) { s.episodeButton = v.object_as<ui::Button>(); });
        ops.def("setDownloadButton:", [](S& s, const Value& v) { s.downloadButton = v.object_as<ui::Button>(); });
        ops.def("setVolumeButton:", [](S& s, const Value& v) { s.volumeButton = v.object_as<ui::Button>(); });
        ops.def("setEpisodeArrow:", [](S& s, const Value& v) { s.episodeArrow = v.object_as<ui::ImageView>(); });
        ops.def("setDownloadArrow:", [](S& s, const Value& v) { s.downloadArrow = v.object_as<ui::ImageView>(); });
        ops.def("setEpisodeView:", [](S& s, const Value& v) { s.episodeView = v.object_as<ui::View>(); });
        ops.def("setDownloadView:", [](S& s, const Value& v) { s.downloadView = v.object_as<ui::View>(); });
        ops.def("setProfileButtonContainer:", [](S& s, const Value& v) { s.profileButtonContainer = v.object_as<ui::View>(); });
        ops.def("setSoundButtonContainer:", [](S& s, const Value& v) { s.soundButtonContainer = v.object_as<ui::View>(); });
        ops.def("setVolumeSlider:", [](S& s, const Value& v) { s.volumeSlider = v.object_as<ui::View>(); });
        ops.def("setVistelVolumeSlider:", [](S& s, const Value& v) { s.vistelVolumeSlider = v.object_as<VistelVolumeSlider>(); });
        ops.def("setVistelHubPromptView:", [](S& s, const Value& v) { s.vistelHubPromptView = v.object_as<ui::View>(); });
        // The side panels' part and the small window's.
        definePanelOperations(ops);
        addWindowOperations(ops);
    });
    return cls;
}

// Construction ----------------------------------------------------------------------

VistelPlayerViewController::VistelPlayerViewController(bool small)
    : Subclass(ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::phone ? kPhoneLayout
                                                                                                  : kPadLayout) {
    registerVistelPlayerLayouts();
    _isIphoneDevice = ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::phone;
    // The two flags start as opposites but are tested together in rspPlayResult: small without
    // full is the window inside its page.
    isInSmallMode_ = small;
    isInFullMode_ = !small;
}

// Construction takes two steps because _init calls shared_from_this(), which has no owner to
// return until make_shared has finished. A screen built without this function lacks its adapter,
// observers and network watch.
std::shared_ptr<VistelPlayerViewController> VistelPlayerViewController::make(bool small) {
    auto screen = std::make_shared<VistelPlayerViewController>(small);
    screen->_init();
    return screen;
}

void VistelPlayerViewController::_init() {
    qnzv_log_info(PAGE_PLAYER, "module:%p start", static_cast<void*>(this));
    _playerAdapter = std::make_shared<PlayerAdapter>();
    const Value ret = call("InitPlayer:");
    qnzv_log_info(PAGE_PLAYER, "%s:%d ret:%s", __FILE__, __LINE__, ret.description().c_str());
    _currentVolume = static_cast<float>(call("getPlayerVolume:").double_value());
    setWantsFullScreenLayout(true);
    registerNotifictaion();
    connectToPlayerAdapter(shared_from_this(), _playerAdapter);
    _networkReachAbility = QNReachability::reachabilityForInternetConnection();
    _networkReachAbility->startNotifier();
    _mTimerFlags = 0;
}

// Undoes _init and what playback left behind: the device may sleep again, and the observers,
// delayed calls and timers are removed before the members go. The adapter gets "UnInitPlayer:"
// while it is still connected, so the disconnect has to follow it.
VistelPlayerViewController::~VistelPlayerViewController() {
    qnzv_log_info(PAGE_PLAYER, "%s:%d dealloc,address:%p", __FILE__, __LINE__, static_cast<void*>(this));
    fnd::Application::shared().set_idle_timer_disabled(false);
    if (_networkReachAbility) _networkReachAbility->stopNotifier();
    fnd::NotificationCenter::default_center().post("returnFromLocalMusicPlayer");
    unregisterNotification();
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->cancel_calls(this);
    killRenderTimer();
    killStopOtherPlayerAudioTimer();
    killTimer(_mTimeObserver);
    if (_playerAdapter) {
        call("UnInitPlayer:");
        disconnectFromPlayerAdapter(_playerAdapter);
    }
    if (_closeViewController) _closeViewController->setDelegate({});
    // The queue goes with the last screen only: another may still show its alerts.
    _alertViewManagerShare.release();
    VistelAlertViewManager::deleteAlertViewManager();
}

// Sends the adapter a command by name and passes this screen along. adapterStandIn_, when set,
// receives it instead of _playerAdapter. Questions such as "getPlayerVolume:" are answered in the
// returned Value; the outcome of a load, play, pause or close arrives through the matching rsp
// operation.
Value VistelPlayerViewController::call(const char* name, const Value& param) {
    return playerAdapterCallFunc(this, name, param, adapterStandIn_ ? adapterStandIn_ : fnd::Ref(_playerAdapter));
}

// The weak delegate is locked for the length of the call; one that is gone or does not answer the
// name gives nil.
Value VistelPlayerViewController::tellDelegate(const char* name, const Value& arg) {
    fnd::Ref d = delegate_.lock();
    if (!d || !d->responds_to(name)) return Value();
    return d->perform(name, arg).value;
}

// Each handler holds a weak reference and locks it on arrival, so the notification centre does not
// keep the screen alive and a notice that finds it gone does nothing. The handlers are registered
// under this address, by which unregisterNotification removes them.
void VistelPlayerViewController::registerNotifictaion() {
    auto& centre = fnd::NotificationCenter::default_center();
    std::weak_ptr<VistelPlayerViewController> weak = std::static_pointer_cast<VistelPlayerViewController>(shared_from_this());
    auto on = [&](const char* name, std::function<void(VistelPlayerViewController&, const fnd::Notification&)> fn) {
        centre.add_observer(name, nullptr, [weak, fn](const fnd::Notification& n) {
            if (auto self = weak.lock()) fn(*self, n);
        }, this);
    };
    on(fnd::application_will_resign_active, [](auto& s, auto&) { s.applicationWillResignActiveNotification(); });
    on(fnd::application_did_become_active, [](auto& s, auto&) { s.applicationDidBecomeActiveNotification(); });
    on(fnd::application_did_enter_background, [](auto& s, auto&) { s.applicationDidEnterBackground(true); });
    on(fnd::application_will_enter_foreground, [](auto& s, auto&) { s.applicationWillEnterForeground(); });
    on(fnd::application_will_terminate, [](auto& s, auto&) {
        s.initSystemVolume();
        s.unitSystemVolume();
    });
    on(kAbroadNotification, [](auto& s, const fnd::Notification& n) { s.checkAbroadIPNotification(n); });
    on(kSystemVolumeNotification, [](auto& s, const fnd::Notification& n) { s.volumeChanged(n); });
    on(QNReachability::kChangedNotification, [](auto& s, auto&) { s.handleNetworkChange(); });
    on(ui::kScreenDidConnect, [](auto& s, auto&) { s.screenDidConnect(); });
    on(ui::kScreenDidDisconnect, [](auto& s, auto&) { s.screenDidDisconnect(); });
}

void VistelPlayerViewController::unregisterNotification() { fnd::NotificationCenter::default_center().remove_observer(this); }

// Parameters and questions --------------------------------------------------------------

void VistelPlayerViewController::setVideoParams(const Value& params) {
    // Position 0 is the movie type, 1 the movie id and 2 the episode id, as reportVV reads them.
    // The whole array is kept because it is sent with "reqPlayerLoad:", possibly more than once.
    videoParams_ = params;
    setMovieType(params.at(0).uint_value());
}


// Playing is read from the buttons: showPauseButton hides the play button and showPlayButton shows
// it. The load flag has to be tested first, because prepareScreen hides the play button before
// anything is loaded. Without a play button in the current layout the answer is false. A caller
// that is about to pause must ask beforehand, since doPause changes the answer.
bool VistelPlayerViewController::isPlaying() {
    if (!_isLoadFileSuccess) return false;
    const std::shared_ptr<ui::Button>& play = isFullLayout() ? playButton : playButton_s;
    return play && play->isHidden();
}

bool VistelPlayerViewController::isLocalType() const { return IsLocalPlayType(movieType_); }

// A screen made small may also turn to portrait; one made full size is held to landscape.
unsigned VistelPlayerViewController::supportedInterfaceOrientations() const {
    return isInSmallMode_ ? ui::InterfaceOrientationMaskAllButUpsideDown : ui::InterfaceOrientationMaskLandscape;
}

bool VistelPlayerViewController::isSmallWindownPlayerOnTheTop() {
    return tellDelegate("isSmallWindownPlayerOnTheTop").bool_value();
}

bool VistelPlayerViewController::isRenderTimerRunning() const {
    fnd::RunLoop* loop = fnd::RunLoop::main();
    return _mTimerRender != 0 && loop && loop->is_valid(_mTimerRender);
}

// Runs fn once after the delay, unless the screen is gone by then, as the timer holds only a weak
// reference. Without a main loop it answers 0, the id that killTimer takes as no timer.
fnd::TimerId VistelPlayerViewController::startOneShot(double delay, void (VistelPlayerViewController::*fn)()) {
    fnd::RunLoop* loop = fnd::RunLoop::main();
    if (!loop) return 0;
    std::weak_ptr<VistelPlayerViewController> weak = std::static_pointer_cast<VistelPlayerViewController>(shared_from_this());
    return loop->schedule_timer(delay, false, [weak, fn](fnd::TimerId) {
        if (auto self = weak.lock()) ((*self).*fn)();
    });
}

// Takes the id by reference and zeroes it, so a second call for the same timer does nothing.
void VistelPlayerViewController::killTimer(fnd::TimerId& timer) {
    if (timer != 0)
        if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->invalidate(timer);
    timer = 0;
}

// Loading ---------------------------------------------------------------------------

void VistelPlayerViewController::viewDidLoad() {
    qnzv_log_info(PAGE_PLAYER, "module:%p start", static_cast<void*>(this));
    dateForInterval_.reset();
    interruptCount_ = 0;
    firstCache_ = 0;
    viewDidLoadBefore();
    initSamllControllerView();
    stopSpeedObserverTimer();
    startSpeedObserverTimer();
    if (controlPanel) panelRect_ = controlPanel->frame();
    // The key is stored as soon as the guide appears, not when it is tapped, so the guide does not
    // come back on the next launch. On this first run viewDidLoadAfter, and with it the load
    // request, waits for onGuideBtnClick.
    if (fnd::UserDefaults::standard().bool_for_key(kGuideShownKey)) {
        viewDidLoadAfter(false);
    } else {
        showGuidePostersOnFirstLaunch();
        fnd::UserDefaults::standard().set_bool(kGuideShownKey, true);
        fnd::UserDefaults::standard().synchronize();
    }
}

void VistelPlayerViewController::viewDidLoadBefore() {
    // The adapter gets its drawing target here, ahead of the load that viewDidLoadAfter requests,
    // so the target is known when loading begins.
    if (vistelVideoView) call("setVideoRenderHandle:", Value(std::make_shared<VideoRenderHandle>(vistelVideoView)));
    if (vistelAdsPromptView) {
        vistelAdsPromptView->setHidden(true);
        vistelAdsPromptView->setDelegate(std::static_pointer_cast<VistelPlayerViewController>(shared_from_this()));
    }
    addGestureRecoginzer();
    setupSliders();
    makeSidePanels();
    // Status 0 means no network and 2 a 3G connection. Without a reachability object 1 is assumed,
    // which leaves both flags false and lets the load go ahead without a network warning.
    const int status = _networkReachAbility ? _networkReachAbility->currentReachabilityStatus() : 1;
    _is3G = status == 2;
    _isNetworkDisconnect = status == 0;
}

// What the guide and the load share: the status bar shown, the screen kept
// on, the pause button, the controls.
void VistelPlayerViewController::prepareScreen() {
    ui::Application::shared().setStatusBarHidden(false, false);
    fnd::Application::shared().set_idle_timer_disabled(true);
    showPauseButton();
}

void VistelPlayerViewController::viewDidLoadAfter(bool afterGuide) {
    // viewDidUnload has run since the last pass: the flag is used up here and this pass requests
    // no load.
    if (_viewUnloaded) {
        _viewUnloaded = false;
        return;
    }
    // The bars come up with the load (after the guide they are up already):
    // in a small window that is also its header with the back button.
    if (!afterGuide) setControlHidden(false);
    if (pauseImageView) pauseImageView->setHidden(true);
    setVideoViewHidden(true);
    setMovieType(movieType_);
    prepareScreen();
    ui::Application::shared().setStatusBarStyle(_isIphoneDevice ? ui::StatusBarStyle::black_translucent
                                                                 : ui::StatusBarStyle::black_opaque);
    setButtonsHide();
    disableControlView();
    // The buttons are hidden and the controls disabled before the request, because rspLoadResult
    // turns them on again; in the other order an answer given during the call would be undone.
    call("reqPlayerLoad:", videoParams_);
    call("playerDetectHmdi:");
    // With a connection the late loading notice is queued. Without one, only types other than 1,
    // 2, 4 and 10 are handled as a network error, since those four play from local files.
    if (!_isNetworkDisconnect) performLater(kLoadingIndicatorLater, kLoadingIndicatorDelay, false);
    if (_isNetworkDisconnect && !isLocalType()) handleNetWorkError(true);
    updateDownloadButton();
}

void VistelPlayerViewController::showGuidePostersOnFirstLaunch() {
    prepareScreen();
    setControlHidden(false);
    const ui::Rect screen = ui::Screen::main().bounds();
    ui::Rect frame;
    if (isFullLayout()) {
        // The guide covers the landscape screen whichever way bounds is reported: 320 by 568 gives
        // a frame of 568 by 320. In the small layout it takes 320 by 180 instead.
        const float w = std::max(screen.size.width, screen.size.height), h = std::min(screen.size.width, screen.size.height);
        frame = ui::Rect(screen.origin.x, screen.origin.y, w, h);
    } else {
        frame = ui::Rect(0, 0, 320, 180);
    }
    // The test is strictly greater: a longer side of 568 picks the iphone5 picture, one of 480 the
    // iphone4 picture.
    const bool wide = std::max(screen.size.width, screen.size.height) > 480;
    finish_btn = std::make_shared<ui::Button>(frame);
    finish_btn->setBackgroundImage(vistel_bundleImage(wide ? "player_guide_1_iphone5" : "player_guide_1_iphone4"),
                                   ui::ControlStateNormal);
    view().addSubview(finish_btn);
    finish_btn->setCenter(ui::Point{frame.size.width / 2, frame.size.height / 2});
    finish_btn->addTarget(shared_from_this(), "onGuideBtnClick:", ui::ControlEventTouchUpInside);
}

void VistelPlayerViewController::onGuideBtnClick() {
    if (!finish_btn) return;
    std::weak_ptr<VistelPlayerViewController> weak = std::static_pointer_cast<VistelPlayerViewController>(shared_from_this());
    // The button is captured by itself, so it is faded and removed even if the screen ends during
    // the 0.3 s, while the screen is held weakly. finish_btn is cleared before viewDidLoadAfter,
    // because rspCloseResult and applicationDidEnterBackground take a set finish_btn to mean that
    // the guide is still up.
    std::shared_ptr<ui::Button> button = finish_btn;
    ui::View::animateWithDuration(0.3, [button] { button->setAlpha(0); }, [weak, button](bool) {
        button->removeFromSuperview();
        auto self = weak.lock();
        if (!self) return;
        self->finish_btn.reset();
        self->viewDidLoadAfter(true);
    });
}

void VistelPlayerViewController::setVideoViewHidden(bool hidden) {
    qnzv_log_info(PAGE_PLAYER, "%s:%d setVideoViewHidden start hide:%d", __FILE__, __LINE__, hidden ? 1 : 0);
    if (vistelVideoView) vistelVideoView->setHidden(hidden);
}

void VistelPlayerViewController::viewDidUnload() {
    vistelVideoView.reset();
    vistelHeaderView.reset();
    vistelControlView.reset();
    _viewUnloaded = true;
}

void VistelPlayerViewController::viewWillAppear(bool) {
    turnToStatusBarOrientation();
    host::usage_analytics_begin_page(kPageName);
}

// The full-screen player shows in landscape: presented over a portrait
// screen after the status bar was turned to landscape, its view turns with
// the status bar about its centre and takes the landscape bounds.
void VistelPlayerViewController::turnToStatusBarOrientation() {
    const ui::InterfaceOrientation o = ui::statusBarOrientation();
    if (isInSmallMode_ || !ui::isLandscape(o) || !isViewLoaded()) return;
    ui::View& v = view();
    const ui::Size size = v.bounds().size;
    // Already wide, for instance turned on an earlier appearance. Without this test a second
    // appearance would swap the sides back to portrait.
    if (size.width >= size.height) return;
    const ui::Point centre = v.center();
    v.setTransform(o == ui::InterfaceOrientation::landscape_right ? ui::AffineTransform{0, 1, -1, 0, 0, 0}
                                                                   : ui::AffineTransform{0, -1, 1, 0, 0, 0});
    // Bounds are measured in the view's own turned coordinates, so 320 by 568 becomes 568 by 320;
    // the centre is put back afterwards so that the view turns in place.
    v.setBounds(ui::Rect(ui::Point{}, ui::Size{size.height, size.width}));
    v.setCenter(centre);
}

void VistelPlayerViewController::viewWillDisappear(bool) { host::usage_analytics_end_page(kPageName); }

// Buttons ---------------------------------------------------------------------------

void VistelPlayerViewController::showPlayButton() {
    // The buttons of both layouts change together, so isPlaying gives the same answer after a
    // switch between the small and the full layout.
    for (auto* b : {&playButton, &playButton_s}) if (*b) (*b)->setHidden(false);
    for (auto* b : {&pauseButton, &pauseButton_s}) if (*b) (*b)->setHidden(true);
}

void VistelPlayerViewController::showPauseButton() {
    for (auto* b : {&playButton, &playButton_s}) if (*b) (*b)->setHidden(true);
    for (auto* b : {&pauseButton, &pauseButton_s}) if (*b) (*b)->setHidden(false);
}

// The play flow -------------------------------------------------------------------------

void VistelPlayerViewController::doPlay() {
    // Ignored until a load has succeeded, and again after a failed load, the end of the film or a
    // close, which clear the flag.
    if (!_isLoadFileSuccess) return;
    // The seek goes out before the play request, so playback starts at 0 and not where it stood.
    // The flag is cleared so that this happens for one play only.
    if (_seekToZeroBeforePlay) {
        _seekToZeroBeforePlay = false;
        call("setPlayerSeek:", Value(int64_t{0}));
    }
    call("setPlayerPlay:", Value(true));
    // rspPlayResult looks at this flag: a success answer that arrives after doPause has set it
    // again is ignored.
    _pausedSincePlay = false;
    if (pauseImageView) pauseImageView->setHidden(true);
    showPauseButton();
    _rate = 1.0f;
    call("startVodTask:", Value(true));
    fnd::Application::shared().set_idle_timer_disabled(true);
    removeAdsPauseViewController();
}

void VistelPlayerViewController::doPause() {
    if (!_isLoadFileSuccess) return;
    call("setPlayerPlay:", Value(false));
    _pausedSincePlay = true;
    if (pauseImageView) pauseImageView->setHidden(false);
    showPlayButton();
    _rate = 0;
    // Types 0, 3 and 6 keep their vod task while paused; for the others it stops here and doPlay
    // starts it again.
    if (movieType_ != 0 && movieType_ != 3 && movieType_ != 6) call("startVodTask:", Value(false));
    fnd::Application::shared().set_idle_timer_disabled(false);
}

void VistelPlayerViewController::doClose() {
    clearPlayerViewController();
    // With the flag cleared, rspCloseResult goes straight to the end of playback and does not
    // offer the close page.
    _autoClosedFlag = false;
    if (_switchedHMDI) call("setPlayerHMDI:", Value(false));
    // Without a network, an online type is closed with "forceClose"; local types and connected
    // screens send nil. The rest of the close happens in rspCloseResult, when the adapter answers.
    call("setPlayerClose:", _isNetworkDisconnect && !isLocalType() ? Value("forceClose") : Value());
}

void VistelPlayerViewController::doLoadPlugin(const Value& plugin) { call("loadPlugin:", plugin); }

void VistelPlayerViewController::doConfigureSettings(unsigned setting, bool enable) {
    // Settings 0 to 3 are gestures, subtitles, skipping the header and skipping adverts; other
    // numbers are ignored. Only the subtitle choice is written to the settings file here.
    switch (setting) {
    case 0:
        // A locked screen keeps gestures off even when the setting asks for them.
        _enableGesture = enable && !_isLock;
        break;
    case 1:
        _enableSubtitle = enable;
        UserPropertyList::setIntValue(enable ? 1 : 0, kSubtitleSettingKey, kSettingFile);
        break;
    case 2:
        _enableSkipHeader = enable;
        call("skipMovieHeader:", Value(enable));
        break;
    case 3:
        _enableSkipAds = enable;
        call("skipAdvertisement:", Value(enable));
        break;
    default:
        break;
    }
}

// A close runs this twice, from doClose and from rspCloseResult, so each step has to bear
// repeating. Afterwards the screen no longer hears of background, network or volume changes, and
// the calls queued under its address are gone. A delegate message that must survive this is queued
// under the delegate's address, see tellDelegateLater.
void VistelPlayerViewController::clearPlayerViewController() {
    unregisterNotification();
    killRenderTimer();
    if (vistelAdsPromptView) vistelAdsPromptView->setDelegate({});
    clearMessageBox();
    killTimer(_mTimeObserver);
    stopObservers();
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->cancel_calls(this);
    ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::standard);
}

void VistelPlayerViewController::clearMessageBox() {
    if (_messageBox) _messageBox->clearMessageBox();
    _messageBox.reset();
}

void VistelPlayerViewController::showMessage(const char* message, int tag) {
    if (!_messageBox) _messageBox = std::make_shared<VistelMessageBox>();
    // This shared_ptr form points to the AlertViewDelegate base but shares ownership of the whole
    // screen. The tag is what alertViewClickedButtonAtIndex tells the alerts apart by.
    std::shared_ptr<ui::AlertViewDelegate> self(shared_from_this(), static_cast<ui::AlertViewDelegate*>(this));
    _messageBox->MessageBox(fnd::UString(message), fnd::UString("提示"), tag, self, {fnd::UString("确定")}, 0.0);
}

void VistelPlayerViewController::rspLoadResult(const Value& result) {
    qnzv_log_info(PAGE_PLAYER, "module:%p start", static_cast<void*>(this));
    // On a phone with an external screen attached TV-out goes on (0.2 s later) with every load.
    if (_isIphoneDevice && call("playerDetectHmdi:").bool_value()) {
        _switchedHMDI = false;
        switchHMDI();
    }
    // A failed load ends here with an alert. Whichever button dismisses it,
    // alertViewClickedButtonAtIndex asks the delegate to close; meanwhile the false load flag
    // keeps doPlay and doPause idle.
    if (result.int_value() != 0) {
        _isLoadFileSuccess = false;
        _isOpenMovieFailedAlertViewShow = true;
        showMessage("加载影片失败!", kOpenFailedTag);
        return;
    }
    _isLoadFileSuccess = true;
    ++loadCount_;
    _isPlayingAds = false;
    _isFirstLoading = true;
    stopBufferCountsObserverTimer();
    stopDownloadObserverTimer();
    startDownloadObserverTimer();
    if (vistelAdsPromptView) vistelAdsPromptView->setHidden(true);
    if (vistelBackgroundView) vistelBackgroundView->setBackgroundImageWithLargeImage(nullptr, nullptr, false);
    setVistelVideoViewSize();
    setVideoViewHidden(false);
    if (vistelVideoView) vistelVideoView->setNeedsLayout();
    enableControlView();
    enableAllControls(true);
    setPreviousNextAdvanceButton(false);
    setPreviousNextAdvanceButton(true);
    updateMovieLevelButton();
    updateMovieModeButton();
    updateDownloadButton();
    // A non-zero _payType is an advert: it gets the restricted controls and does not start the
    // play statistics. The film's own load starts them: dateForInterval_ is the moment from which
    // firstCache_ is measured, and interruptions counted during adverts are wiped.
    if (_payType != 0) {
        enableControlsWhenAds(false);
    } else {
        dateForInterval_ = fnd::date_now();
        interruptCount_ = 0;
        enableControlsWhenAds(true);
    }
    removePlayerTimeObserver();
    initScrubberTimer();
    // Local types queue the hiding of the controls with the load; other types get it when
    // buffering ends, in rspPlayerBufferringState. With _switchedHMDI set, neither place queues
    // it.
    if (!_switchedHMDI && isLocalType()) performLater(kAutoHide, kAutoHideDelay, false);
}

void VistelPlayerViewController::rspPlayResult(const Value& result) {
    qnzv_log_info(PAGE_PLAYER, "module:%p start", static_cast<void*>(this));
    if (result.int_value() == 0 && _pausedSincePlay) return;  // the pause came after: it holds
    if (result.int_value() == 0) {
        _rate = 1.0f;
        hideActivityView();
        if (_payType != 0) {
            if (vistelAdsPromptView) {
                vistelAdsPromptView->setHidden(false);
                adjustAdPromptViewSize();
                // The prompt's figures are fetched at the first play answer of an advert only:
                // _isPlayingAds, set just below, keeps a resume after a pause from writing them
                // again. rspLoadResult clears it for the next load.
                if (!_isPlayingAds)
                    vistelAdsPromptView->updateTimeLabel(call("getRemainingAdsCount:").int_value(),
                                                         call("getCurAdsTime:").int_value(),
                                                         call("getRemainingAdsTotalTime:").int_value());
            }
            _isPlayingAds = true;
            setButtonHiddenOfEpisode(true, true);
        } else {
            _isPlayingAds = false;
            if (vistelAdsPromptView) vistelAdsPromptView->setHidden(true);
        }
        if (pauseImageView) pauseImageView->setHidden(true);
        showPauseButton();
        updateStateButton();
        // While either flag is set the app is on its way back, and
        // applicationDidBecomeActiveNotification decides when the picture returns. Otherwise a
        // play answer that finds rendering disabled enables it.
        if (!_appEnterBackgroundIsPlay && !_appResignActiveIsPlay && call("getDisableVideoRender").bool_value())
            enableRenderVideo();
    }
    removeAdsPauseViewController();
    // A small window that the host does not show on top keeps still.
    if (isInSmallMode_ && !isInFullMode_ && !isSmallWindownPlayerOnTheTop()) {
        // Read before doPause, after which isPlaying would answer false.
        isPlayingState_ = isPlaying();
        if (isPlayingState_) doPause();
    }
}

void VistelPlayerViewController::rspPauseResult(const Value& result) {
    if (result.int_value() != 0) return;
    if (pauseImageView) pauseImageView->setHidden(false);
    showPlayButton();
}

void VistelPlayerViewController::rspPlayerBufferringState(const Value& state) {
    qnzv_log_info(PAGE_PLAYER, "module:%p start", static_cast<void*>(this));
    qnzv_log_info(PAGE_PLAYER, "%s:%d rspBufferringState start, state:%s", __FILE__, __LINE__,
                  state.description().c_str());
    // Online types keep the controls up while buffering; their hiding is queued afresh when it
    // ends.
    if (!isLocalType()) cancelPerform(kAutoHide);
    if (state.int_value() == 1) {
        _isBuffering = true;
        if (vistelAdsPromptView) vistelAdsPromptView->setBPause(true);
        const double now = SecondsSinceReferenceDate();
        if (!_isNetworkDisconnect) {
            showActivityView("00%");
            startBufferObserverTimer();
            // A stall counts when it begins within kInterruptionWindow seconds of the previous
            // one. After rspEOFResult has zeroed the time, the difference is the whole time since
            // 2001. Without a network the time is noted but nothing is counted.
            if (now - _previousTimeWhenBuffering < kInterruptionWindow) ++interruptCount_;
        }
        _previousTimeWhenBuffering = now;
        return;
    }
    _isBuffering = false;
    stopBufferObserverTimer();
    if (vistelAdsPromptView) vistelAdsPromptView->setBPause(false);
    if (!_switchedHMDI) performLater(kAutoHide, kAutoHideDelay, false);
    // A change of movie level is over once its buffering ends: the slider takes touches again, and
    // rspEOFResult goes back to clearing the picture.
    if (_switchedMovieLevel) {
        if (vistelProgressSlider) vistelProgressSlider->setUserInteractionEnabled(true);
        _switchedMovieLevel = false;
    }
    if (movieLevelButton) movieLevelButton->setEnabled(_payType == 0);
    hideActivityView();
    if (hmdiButton) hmdiButton->setEnabled(true);
    // Taken when a stall ends while the count stands at 1, and cut to whole seconds: a film loaded
    // at 100.0 whose stall ends at 103.7 gives 3. dateForInterval_ is empty until a film has
    // loaded, so an advert before it gives no value.
    if (interruptCount_ == 1 && dateForInterval_)
        firstCache_ = static_cast<int>(fnd::date_now().seconds - dateForInterval_->seconds);
}

void VistelPlayerViewController::rspEOFResult(const Value&) {
    qnzv_log_info(PAGE_PLAYER, "module:%p start", static_cast<void*>(this));
    if (_payType != 0) showAlertViewWhenLoading();
    if (subtitleButton) subtitleButton->setHidden(true);
    if (vistelAdsPromptView) vistelAdsPromptView->setHidden(true);
    _isLoadFileSuccess = false;
    _previousTimeWhenBuffering = 0;
    // The last picture stays when the end belongs to a change of movie level, or when the film was
    // still playing as the app went to the background.
    if (!_switchedMovieLevel && !_appEnterBackgroundIsPlay) call("clearVideoView:");
    reportVV();
    // The next load goes out only when videoParams_ already names the chosen film: with
    // _relativeMovieId 42 the parameters must hold 42 at position 1, and 0 means that nothing was
    // chosen. The id is cleared even without a network, so one choice is tried once.
    if (_relativeMovieId != 0 && _relativeMovieId == videoParams_.at(1).int_value()) {
        if (!_isNetworkDisconnect) call("reqPlayerLoad:", videoParams_);
        _relativeMovieId = 0;
    }
}

// The page is offered once for each app version, and only for type 0 in the full layout. With no
// version or a different one stored it may appear; showCloseView then stores the running version,
// and the next check fails.
bool VistelPlayerViewController::checkShowCloseView() {
    const Value stored = UserPropertyList::getStrValue(kCloseViewKey, kSettingFile);
    const std::string version = QNCommonKits::getAppVersion();
    return (stored.is_nil() || stored.text() != version) && movieType_ == 0 && isFullLayout();
}

void VistelPlayerViewController::showCloseView() {
    _closeViewController = VistelCloseViewController::init();
    _closeViewController->setDelegate(std::static_pointer_cast<VistelPlayerViewController>(shared_from_this()));
    _closeViewController->view().setFrame(view().bounds());
    view().addSubview(_closeViewController->viewRef());
    UserPropertyList::setStrValue(Value(QNCommonKits::getAppVersion()), kCloseViewKey, kSettingFile);
}

void VistelPlayerViewController::rspCloseResult(const Value&) {
    qnzv_log_info(PAGE_PLAYER, "module:%p start", static_cast<void*>(this));
    // Asked first, because "UnInitPlayer:" may follow below and the answer is still needed for the
    // delegate's message.
    const Value ads = call("getCurrentPlayAds:");
    _isLoadFileSuccess = false;
    clearPlayerViewController();
    // The close page puts the end off: playerVideoEnd then comes from viewControllerDidClose, and
    // the destructor sends the adapter its "UnInitPlayer:". Without the page both happen here.
    if (_autoClosedFlag && checkShowCloseView()) {
        showCloseView();
    } else {
        if (_closeViewController) {
            _closeViewController->setDelegate({});
            _closeViewController.reset();
        }
        call("UnInitPlayer:");
        // The positions matter: the facade reads 0 as the request for the store page and hands 1
        // on to the app's delegate.
        playerVideoEnd(Value::array({Value(false), Value(ads.bool_value())}));
    }
    // While the guide is still up no film has been requested, so there is nothing to report.
    if (!finish_btn) reportVV();
    _autoClosedFlag = false;
    _rate = 0;
    _restoreAfterScrubbingRate = 0;
}

void VistelPlayerViewController::finishPlayAllEpisodesInSmallWidMode() {
    isAllEpisodesPlayed_ = true;
    if (checkShowCloseView()) showCloseView();
    else if (isInSmallFullMode()) close();  // back to the small window: the phone turns upright
}

void VistelPlayerViewController::playerVideoEnd(const Value& info, bool outlivesClose) {
    qnzv_log_info(PAGE_PLAYER, "module:%p start", static_cast<void*>(this));
    killTimer(_mTimeObserver);
    stopBufferObserverTimer();
    stopBufferCountsObserverTimer();
    // The cancel has to come before tellDelegateLater, which queues the end message under this
    // same address unless outlivesClose is set; in the other order the message would be cancelled
    // at once. An earlier end message that is still waiting under this address goes too, so the
    // delegate hears only the later one.
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->cancel_calls(this);
    ui::Application::shared().setStatusBarHidden(false, false);
    tellDelegateLater("playerVideoEnd:", info, outlivesClose);
}

// The message waits kEndDelay and is sent from the run loop, so a delegate may release the screen
// on receipt, as the facade does, with no screen method left on the stack. The delegate is checked
// now and locked again at delivery; one that has gone by then gets nothing.
void VistelPlayerViewController::tellDelegateLater(const char* name, const Value& arg, bool outlivesClose) {
    fnd::Ref d = delegate_.lock();
    fnd::RunLoop* loop = fnd::RunLoop::main();
    if (!d || !d->responds_to(name) || !loop) return;
    fnd::WeakRef weak = d;
    // Kept under the delegate's name, the screen's own cancels (its close and
    // its end) leave it pending; under the screen's they take it.
    const void* owner = outlivesClose ? static_cast<const void*>(d.get()) : static_cast<const void*>(this);
    loop->call_after(kEndDelay, [weak, name, arg] {
        if (fnd::Ref target = weak.lock()) target->perform(name, arg);
    }, owner);
}

void VistelPlayerViewController::reportVV() {
    if (_payType != 0) return;
    const PlayerReportCallbacks& cb = player_report_callbacks();
    if (cb.movie_play_report) {
        int level = call("getCurrentDisplayLevel:").int_value();
        if (level <= 0) level = 1;
        // The side panel follows the episode playing (the play parameters keep
        // the one the player was opened with); before the adapter has filled
        // it, and where there is none (pads), the parameters are all there is.
        int movie = videoParams_.at(1).int_value(), episode = videoParams_.at(2).int_value();
        if (_sideOptionsViewController && _sideOptionsViewController->movieId() != 0) {
            movie = _sideOptionsViewController->movieId();
            episode = _sideOptionsViewController->episodeId();
        }
        char played[32];
        // The duration in seconds becomes hours, minutes and seconds: 3725 gives 01:02:05, from
        // 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5.
        std::snprintf(played, sizeof played, "%02d:%02d:%02d", int(_availableDuration / 3600),
                      int(_availableDuration / 60 % 60), int(_availableDuration % 60));
        cb.movie_play_report(videoParams_.at(0).int_value(), Value(IntText(movie)), Value(IntText(episode)), level,
                             Value(std::string(played)), Value(IntText(firstCache_)), Value(IntText(interruptCount_)));
    }
    // Cleared even when no callback is installed, so that the figures of one play do not run into
    // the next.
    dateForInterval_.reset();
    interruptCount_ = 0;
    firstCache_ = 0;
}

void VistelPlayerViewController::updateMovieTitle(const Value& titles) {
    std::string title = titles.at(0).text(), sub = titles.at(1).text();
    // A subtitle that comes without a title moves up into its place, and the subtitle line is left
    // empty.
    if (title.empty() && !sub.empty()) std::swap(title, sub);
    _moveTitle = title;
    if (vistelMovieTitle) vistelMovieTitle->setTitle(fnd::UString(title), fnd::UString(sub), 0);
    if (vistelMovieTitle_s) vistelMovieTitle_s->setTitle(fnd::UString(title), fnd::UString(sub), 1);
}

void VistelPlayerViewController::setPlayerSubtitleInfo(const Value& list) {
    // Nil keeps the previous list. Otherwise position 0 is the selected index and 1 the list
    // itself.
    if (list.is_nil()) return;
    _subtitleSelectIndex = list.at(0).uint_value();
    _arraySubtitleInfo = list.at(1);
}

// Overlays and alerts -----------------------------------------------------------------

void VistelPlayerViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, int) {
    const int tag = alert.tag();
    if (tag == kRegionTag) _isAbroadIP = false;
    if (tag == kOpenFailedTag) _isOpenMovieFailedAlertViewShow = false;
    // The button's index plays no part: both alerts end in a request to close the player and its
    // detail page. The message is queued under this address, so a close that begins within
    // kEndDelay cancels it.
    if (tag == kRegionTag || tag == kOpenFailedTag) tellDelegateLater("closePlayerAndDetailView:", Value());
}

void VistelPlayerViewController::viewControllerDidClose(fnd::Object& sender) {
    qnzv_log_info(PAGE_PLAYER, "%s:%d viewControllerDidClose start", __FILE__, __LINE__);
    // Two senders can end the advert page: the page itself, after which the countdown and the
    // playback go on, and the advert prompt, whose message only takes the page away. adPage is
    // worked out before the reset, as the comparison needs the pointer.
    const bool adPage = _adsViewController && &sender == _adsViewController.get();
    if (adPage || (_adsViewController && &sender == static_cast<fnd::Object*>(vistelAdsPromptView.get()))) {
        if (_adsViewController->isViewLoaded()) _adsViewController->view().removeFromSuperview();
        _adsViewController.reset();
        if (!adPage) return;  // the countdown closed over the page
        if (vistelAdsPromptView) vistelAdsPromptView->setBPause(false);
        doPlay();
        return;
    }
    if (_adsPauseViewController && &sender == _adsPauseViewController.get()) {
        _adsPauseViewController.reset();
        return;
    }
    if (_closeViewController && &sender == _closeViewController.get()) {
        _closeViewController->setDelegate({});
        // An enlarged small window goes back to its page (turned upright);
        // ending the playback there would leave the app turned sideways.
        if (isInSmallFullMode()) close();
        else playerVideoEnd(Value());
    }
}

void VistelPlayerViewController::viewControllerDidGotoAppStore(ui::ViewController& sender) {
    if (!_closeViewController || &sender != _closeViewController.get()) return;
    _closeViewController->setDelegate({});
    // The store message outlives the close that follows: the close's end
    // comes after it and really ends the playback.
    playerVideoEnd(Value::array({Value(true), Value(false)}), true);
    doClose();
}

// The application's life cycle ------------------------------------------------------------

void VistelPlayerViewController::initSystemVolume() {
    host::audio_session_record(host::kAudioSessionCallInit);
    host::audio_session_record(host::kAudioSessionCallActivate);
}

void VistelPlayerViewController::unitSystemVolume() {
    if (!host::audio_session_deactivate())
        qnzv_log_info(PAGE_PLAYER, "%s", "********************AudioSessionSetUnActive failed!!!****************************");
}

void VistelPlayerViewController::enableRenderVideo() {
    call("setDisableVideoRender:", Value(false));
    // The picture is on now, so a render timer that is still waiting has nothing left to do; when
    // the timer itself made this call, the kill resets its id.
    killRenderTimer();
}

void VistelPlayerViewController::killRenderTimer() { killTimer(_mTimerRender); }
void VistelPlayerViewController::killStopOtherPlayerAudioTimer() { killTimer(_mTimerStopOtherPlayerAudio); }

void VistelPlayerViewController::stopAllTimersBeforeBackground() {
    _mTimerFlags = 0;
    fnd::RunLoop* loop = fnd::RunLoop::main();
    auto running = [loop](fnd::TimerId id) { return id != 0 && loop && loop->is_valid(id); };
    if (running(_mTimerRender)) _mTimerFlags |= kTimerRender;
    killRenderTimer();
    if (running(_mTimerStopOtherPlayerAudio)) _mTimerFlags |= kTimerStopOtherAudio;
    killStopOtherPlayerAudioTimer();
    stopObserversBeforeBackground();
}

void VistelPlayerViewController::resumeTimersBeforeForground() {
    if (_mTimerFlags & kTimerRender) enableRenderVideo();
    resumeObserversBeforeForground();
    _mTimerFlags = 0;
}

void VistelPlayerViewController::applicationWillResignActiveNotification() {
    qnzv_log_info(PAGE_PLAYER, "module:%p start", static_cast<void*>(this));
    // Put back in applicationDidBecomeActiveNotification, where a width of 0 means that nothing
    // was saved.
    if (isViewLoaded()) _viewRectBeforeLockScreen = view().frame();
    if (_payType != 0 && _isPlayingAds && vistelAdsPromptView) vistelAdsPromptView->setBPause(true);
    call("setDisableVideoRender:", Value(true));
    // Read before doPause, which shows the play button and so makes isPlaying false. A true value
    // asks for a resume when the app becomes active.
    _appResignActiveIsPlay = isPlaying();
    if (_appResignActiveIsPlay) doPause();
    call("zvApplicationWillResignActive");
    // Phones do part of the background work already here. The argument false leaves out the timer
    // bookkeeping, the adapter's background notice and the stopping of the vod task and preload.
    if (_isIphoneDevice) applicationDidEnterBackground(false);
}

void VistelPlayerViewController::applicationDidEnterBackground(bool notified) {
    killRenderTimer();
    killStopOtherPlayerAudioTimer();
    if (notified) stopAllTimersBeforeBackground();
    unitSystemVolume();
    // When applicationWillResignActiveNotification has already paused the film this reads false,
    // and the resume is left to _appResignActiveIsPlay. It is true only for a film still playing
    // on arrival here.
    _appEnterBackgroundIsPlay = isPlaying();
    if (_appEnterBackgroundIsPlay) doPause();
    if (!notified) return;
    call("zvApplicationDidEnterBackground");
    _isWillForeground = false;
    // Type 6 keeps its vod task and preload in the background; while the guide is up, no load has
    // been requested yet.
    if (!finish_btn && movieType_ != 6) {
        call("startVodTask:", Value(false));
        call("stopPreLoad:");
    }
}

void VistelPlayerViewController::applicationDidBecomeActiveNotification() {
    qnzv_log_info(PAGE_PLAYER, "module:%p start", static_cast<void*>(this));
    if (isViewLoaded() && _viewRectBeforeLockScreen.size.width > 0) view().setFrame(_viewRectBeforeLockScreen);
    if (_payType != 0 && _isPlayingAds && vistelAdsPromptView) vistelAdsPromptView->setBPause(false);
    if (_isIphoneDevice) applicationWillEnterForeground();
    call("zvApplicationDidBecomeActive");
    // With _isWillForeground set, the picture comes back after kRenderDelay and
    // stopOtherPlayerAudio runs after kStopOtherAudioDelay; otherwise rendering is enabled at
    // once. Each old timer is killed before its id is overwritten, since without the id it could
    // no longer be cancelled.
    if (_isWillForeground) {
        killRenderTimer();
        _mTimerRender = startOneShot(kRenderDelay, &VistelPlayerViewController::enableRenderVideo);
        killStopOtherPlayerAudioTimer();
        _mTimerStopOtherPlayerAudio = startOneShot(kStopOtherAudioDelay, &VistelPlayerViewController::stopOtherPlayerAudio);
        call("zvApplicationWillEnterForeground");
        if (_appEnterBackgroundIsPlay) {
            _appEnterBackgroundIsPlay = false;
            doPlay();
        }
    } else {
        enableRenderVideo();
    }
    if (_appResignActiveIsPlay) {
        // Types 0 and 6 do not resume on 3G until the user has agreed: type 0 with _is3G true and
        // _isAgree3G false fails both halves and stays paused, while type 4 resumes in the same
        // state. The flag is dropped either way.
        if (!(_is3G && !_isAgree3G) || (movieType_ != 0 && movieType_ != 6)) doPlay();
        _appResignActiveIsPlay = false;
    }
    _isWillForeground = false;
    resumeTimersBeforeForground();
    // The region check comes after the resumes above so that its doPause overrules them. It reads
    // the stored flag, because checkAbroadIPNotification does not pause or show its alert while
    // the app is not active.
    _isAbroadIP = fnd::UserDefaults::standard().bool_for_key(kAbroadKey);
    if (_isAbroadIP && IsRegionPlayType(movieType_)) {
        doPause();
        showMessage("本视频仅限中国大陆范围播放!", kRegionTag);
    }
}

void VistelPlayerViewController::checkAbroadIPNotification(const fnd::Notification& note) {
    _isAbroadIP = note.user_info()[kAbroadKey].bool_value();
    // Only types 0, 6, 9 and 11 are restricted. An app that is not active gets no alert here; the
    // same check runs when it becomes active.
    if (!_isAbroadIP || !IsRegionPlayType(movieType_) || fnd::Application::shared().state() != fnd::AppState::active)
        return;
    doPause();
    showMessage("本视频仅限中国大陆范围播放!", kRegionTag);
}
