/*
 * Runs one playback at a time from a screen's request to its end, standing between the screen and
 * a player facade that is known only by operation name. A request stores its parameters, target
 * and presenter, builds and configures the facade, shows it, and sets the playing flag after a
 * short delay. Commands then flow to the facade, and its messages come back through the operation
 * table to be handled here or passed on to the screen. The end message undoes the playing state,
 * closes the window and informs the screen. Alerts use a separate paused flag, so that only a
 * pause made for an alert is resumed when the alert goes.
 */
#include "iVistelUI-HD/PlayerLayer.h"

#include <algorithm>
#include <string>
#include <vector>

#include "PlayerComponent/Controller/PlayerReportCallbacks.h"
#include "PlayerControl/VistelPlayerPlugin.h"
#include "QN/QNCommonKits.h"
#include "QN/QNFramework.h"
#include "QN/QNTextUtil.h"
#include "QN/QNUI/QNAlertView.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "QN/QNUI/UIViewController+QNUI.h"
#include "QN/qnzv_log.h"
#include "host/foundation/notification_center.h"
#include "host/foundation/run_loop.h"
#include "host/ui/application.h"
#include "host/ui/device.h"
#include "host/ui/screen.h"
#include "host/ui/view_controller.h"
#include "iVistelLogic/PlayerHost/PlayerLayerState.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelUI-HD/UILayer.h"
#include "iVistelUI/App/iPhoneAppViewController.h"
#include "iVistelUI/Common/ETRAlertView.h"
#include "iVistelUI/Common/QNAlertViewManager.h"
#include "iVistelUI/Common/SystemVersion.h"

using fnd::Value;

namespace {

// One list serves both registering and unregistering, so an event added here is also removed in
// the destructor; each name also needs an entry in the operation table.
const char* const kEvents[] = {"onAppStateChanged:", "qn_willShowAlertView:", "qn_willDismissClickedAlertView:"};

// The report callbacks handed to the player: the report manager's answers.
bool ReportClick(const Value& ids, const Value& movieId, const Value& clickId) {
    constexpr int kPlayerClick = 9;
    return ReportManager::sharedInstance()->reportClick(kPlayerClick, ids, movieId, clickId);
}
bool ReportAction(const Value& action, const Value& userData) {
    return ReportManager::sharedInstance()->reportAction(action, userData);
}
bool ReportMoviePlay(int32_t videoType, const Value& movieId, const Value& subId, int32_t displayLevel,
                     const Value& playTime, const Value& firstCache, const Value& interruptions) {
    return ReportManager::sharedInstance()->reportMoviePlay(videoType, movieId, subId, displayLevel, playTime,
                                                            firstCache, interruptions.int_value());
}

// The result may be null, so callers test it before scheduling or cancelling anything.
fnd::RunLoop* MainLoop() { return fnd::RunLoop::main(); }

std::string FileSizeText(uint64_t bytes) { return qn_stringWithFileSize(bytes); }

}  // namespace

const fnd::Class& PlayerLayer::class_info() {
    static const fnd::Class cls = fnd::Class::make<PlayerLayer>("PlayerLayer", [](auto& ops) {
        // The facade's delegate messages.
        ops.def("playerVideoEnd:", &PlayerLayer::playerVideoEnd);
        // Empty on purpose: the name is answered in the table, but the layer has nothing to do for
        // it.
        ops.def("playerThreadEnd", [](PlayerLayer&) {});
        ops.def("playerTwitterButtonClick:", [](PlayerLayer&, const Value&) {});
        ops.def("playerDownloadButtonClick:", &PlayerLayer::playerDownloadButtonClick);
        ops.def("playerSkipHeaderButtonClick", [](PlayerLayer& self) { self.playerSkipHeaderButtonClick(); });
        ops.def("updateCurrentPlayingInfo:", [](PlayerLayer& self, const Value& info) {
            self.toTarget("onPlayerUpdateCurrentPlayInfo:", info);
        });
        // These messages go to the screen under the same name. Each lambda owns its copy of the
        // name, since it runs long after the loop variable is gone.
        for (const char* op : {"changeOrientation:", "s_downloadButtonClicked:", "playVodGetRelativeInfoFromDetail:"})
            ops.def(op, [name = std::string(op)](PlayerLayer& self, const Value& arg) { self.toTarget(name, arg); });
        ops.def("isSmallWindownPlayerOnTheTop", [](PlayerLayer& self) { return self.isSmallWindownPlayerOnTheTop(); });
        ops.def("closePlayerAndDetailView:", &PlayerLayer::closePlayerAndDetailView);
        ops.def("s_pausePlayer", [](PlayerLayer& self) { self.s_pausePlayer(); });
        ops.def("s_resumePlayer", [](PlayerLayer& self) { self.s_resumePlayer(); });
        // The protocol centre's events.
        ops.def("onAppStateChanged:", &PlayerLayer::onAppStateChanged);
        ops.def("qn_willShowAlertView:", &PlayerLayer::qn_willShowAlertView);
        ops.def("qn_willDismissClickedAlertView:", &PlayerLayer::qn_willDismissClickedAlertView);
        // Its own delayed steps.
        ops.def("prepareVideoPlayProc:", &PlayerLayer::prepareVideoPlayProc);
        // The delayed steps are scheduled by text, so a name here must match the one given to
        // perform_after.
        ops.def("checkPauseSuccess", [](PlayerLayer& self) { self.checkPauseSuccess(); });
        ops.def("resumePlayer", [](PlayerLayer& self) { self.resumePlayer(); });
    });
    return cls;
}

std::shared_ptr<PlayerLayer> PlayerLayer::initWithUILayer(std::shared_ptr<UILayer> uiLayer) {
    auto layer = std::make_shared<PlayerLayer>();
    layer->init(std::move(uiLayer));
    return layer;
}

void PlayerLayer::init(std::shared_ptr<UILayer> uiLayer) {
    objUILayer_ = std::move(uiLayer);
    bIsPlaying_ = false;
    animateQuit_ = true;
    bIsPausedSuccess_ = false;
    PlayerReportCallbacks callbacks;
    callbacks.click_report = ReportClick;
    callbacks.action_report = ReportAction;
    callbacks.movie_play_report = ReportMoviePlay;
    set_player_report_callbacks(&callbacks);
    for (const char* event : kEvents) qn_protoRegHandlerOf(*this, event);
    // Marks that the observers exist; the destructor does its clean-up only when this is set, so a
    // layer that was merely constructed touches neither the protocol centre nor the run loop.
    registered_ = true;
}

PlayerLayer::~PlayerLayer() {
    if (!registered_) return;
    for (const char* event : kEvents) qn_protoUnregHandlerOf(*this, event);
    if (fnd::RunLoop* loop = MainLoop()) loop->cancel_calls(this);
    // The playing state is also published outside the object, so it has to be cleared here or it
    // would still say playing after the layer is gone.
    if (bIsPlaying_) setPlayerLayerPlaying(false);
}

Value PlayerLayer::toFacade(std::string_view op, const Value& arg) const {
    // Without a facade the operation is skipped and the answer is a nil value, so the forwarding
    // methods need no check of their own.
    return vistelPlayer_ ? vistelPlayer_->perform(op, arg).value : Value();
}

void PlayerLayer::toTarget(std::string_view op, const Value& arg) {
    // Works on a local copy, so the check and the call use the same target even if the callee
    // makes the layer clear callBackTarget_. A target that lacks the operation is passed over
    // silently.
    if (fnd::Ref target = callBackTarget_; target && target->responds_to(op)) target->perform(op, arg);
}

// Changes both copies of the flag together; setting bIsPlaying_ alone would leave the published
// state behind.
void PlayerLayer::setPlaying(bool playing) {
    bIsPlaying_ = playing;
    setPlayerLayerPlaying(playing);
}

// Starting playback -----------------------------------------------------------------

bool PlayerLayer::playVideo(const Value& params, const fnd::Ref& callBackTarget, ui::ViewController* presenter,
                            bool animated) {
    qnzv_log_info(PAGE_PLAYER, "playVideo");
    // Stored before any check, because playType() reads the stored parameters and the refusal
    // alert needs the presenter and the animation choice.
    callBackTarget_ = callBackTarget;
    callBackVideoParams_ = params;
    ctrlPresenter_ = presenter ? std::static_pointer_cast<ui::ViewController>(presenter->shared_from_this()) : nullptr;
    animateQuit_ = animated;

    const int type = playType();
    // The mask is tested first, so the region is asked for only when the type can be refused.
    // 0xa41 has bits 0, 6, 9 and 11 set; type 5 is online by the other mask, 0xa61, but passes
    // here.
    if (playTypeIn(kAbroadRefusedPlayTypes, type) && qn_protoCallGet("getIsAboardIp:", Value()).bool_value()) {
        showRefusedAbroad();
        return false;
    }
    // Looked up before the ads request and the fade, so a build without the class returns with
    // nothing on screen changed.
    const fnd::Class* facadeClass = ui::classNamed(kFacadeClass);
    if (!facadeClass) {
        qnzv_log_info(PAGE_PLAYER, "no player screen in this build");
        return false;
    }
    Value::Array items = params.items();
    // The ads parameter goes at the end, which leaves the indices of the request's own elements as
    // they were.
    if (type == PLAY_TYPE_VOD) items.push_back(qn_protoCallGet("getPlayAdsParams:", Value()).at(0));
    if (animated && objUILayer_) qn_applyFadeAnimationWithKey(objUILayer_->window().get(), UILayer::kFadeKey);
    isSmallWindow_ = false;
    // The marker may stand at any position in the array; it is recognised by its text alone.
    for (const Value& item : items)
        if (item.text() == kSmallPlayerMarker) isSmallWindow_ = true;
    const Value videoParams = Value::array(items);
    qnzv_log_info(PAGE_PLAYER, "before,the videoParams is %s", videoParams.description().c_str());

    fnd::Ref facade = facadeClass->create();
    if (!facade) return false;
    facade->perform("initWithParams:", videoParams);
    // toFacade works through this member, so it must be set before the delegate, settings and
    // plugin calls below. It stays set after the playback ends, until the next request replaces
    // it.
    vistelPlayer_ = facade;
    toFacade("setDelegate:", Value(shared_from_this()));
    // The facade takes the marker out of the array it shares with the caller.
    items.erase(std::remove_if(items.begin(), items.end(), [](const Value& v) { return v.text() == kSmallPlayerMarker; }),
                items.end());
    // What is kept for the end callback has the ads parameter but not the marker, so later reads
    // by index, such as the movie id at 1, count without it.
    callBackVideoParams_ = Value::array(std::move(items));

    // Settings and module handles reach the facade before its screen is asked for and shown.
    initPlayerSettings();
    loadModules();

    std::shared_ptr<ui::ViewController> player = ctrlPlayer();
    if (player && ctrlPresenter_) {
        if (isSmallWindow_) {
            // From system 7.0 the content area runs under the status bar, so the small window
            // starts 20 points lower there. 320 by 180 is a 16:9 picture.
            player->view().setFrame(ui::Rect(0, qn_systemVersionBelow(7.0) ? 0 : 20, 320, 180));
            ctrlPresenter_->view().addSubview(player->viewRef());
            ctrlPresenter_->view().bringSubviewToFront(&player->view());
        } else {
            // The full-screen player is presented in landscape and without animation; any visible
            // transition comes from the window fade started above.
            ui::setStatusBarOrientation(ui::InterfaceOrientation::landscape_right);
            ctrlPresenter_->presentViewController(player, false);
        }
    }
    qnzv_log_info(PAGE_PLAYER, "after,the videoParams is %s view is load:%d", videoParams.description().c_str(),
                  player && player->isViewLoaded() ? 1 : 0);

    // Counting up before use makes the first serial 1, which leaves 0 free to mean that no start
    // is pending. If playback 1 ends within the delay and playback 2 begins, the late call
    // carrying 1 does not match 2 and is ignored.
    const unsigned serial = ++playSerial_;
    startingSerial_ = serial;
    if (fnd::RunLoop* loop = MainLoop())
        loop->perform_after(shared_from_this(), "prepareVideoPlayProc:", Value(serial), kPlayingDelay);
    return true;
}

bool PlayerLayer::playVideo(const Value& params, const fnd::Ref& callBackTarget) {
    ui::ViewController* tabs = objUILayer_ ? objUILayer_->ctrlApp().get() : nullptr;
    return playVideo(params, callBackTarget, tabs, false);
}

// Only the playback that asked sets the flag, and only while it has not
// ended: an end within the delay leaves the layer idle.
void PlayerLayer::prepareVideoPlayProc(const Value& serial) {
    if (startingSerial_ == 0 || serial.uint_value() != startingSerial_) return;
    // Cleared so that this start is used up: a repeated call with the same serial does nothing.
    startingSerial_ = 0;
    setPlaying(true);
}

void PlayerLayer::showRefusedAbroad() {
    // The alert's handler holds only a weak pointer, so an open alert does not keep the layer
    // alive, and a press after the layer has gone does nothing.
    std::weak_ptr<PlayerLayer> weak = std::static_pointer_cast<PlayerLayer>(shared_from_this());
    ETRAlertView::showWithTitle(std::nullopt, fnd::UString("本视频仅限中国大陆范围播放"),
                                [weak](int) {
                                    auto self = weak.lock();
                                    if (!self) return;
                                    // The style differs by system version: opaque black below 7.0,
                                    // the standard one from 7.0 on.
                                    ui::Application::shared().setStatusBarStyle(
                                        qn_systemVersionBelow(7.0) ? ui::StatusBarStyle::black_opaque
                                                                   : ui::StatusBarStyle::standard);
                                    if (self->ctrlPresenter_)
                                        self->ctrlPresenter_->dismissModalViewControllerAnimated(self->animateQuit_);
                                },
                                0, Value(), std::nullopt, {fnd::UString("确定")});
}

// Reads the stored choices afresh for each playback and sends them through the same virtual method
// that later changes use.
void PlayerLayer::initPlayerSettings() {
    onPlayerSettingsChanged(PlayerSettingGesture, qn_protoCallGet("getPlayerGesture:", Value()).bool_value());
    onPlayerSettingsChanged(PlayerSettingSubtitle, qn_protoCallGet("getPlayerSubtitle:", Value()).bool_value());
    onPlayerSettingsChanged(PlayerSettingSkipHeader, qn_protoCallGet("getSkipMovieHeader:", Value()).bool_value());
    // Skipping ads needs both a VIP answer of exactly 1 and the user's own choice; for anyone else
    // the choice is not even read and the setting goes out as false.
    const bool vip = qn_protoCallGet("isVip:", Value()).int_value() == 1;
    onPlayerSettingsChanged(PlayerSettingSkipAds, vip && qn_protoCallGet("getPlayerAD:", Value()).bool_value());
}

void PlayerLayer::loadModules() {
    auto plugin = std::make_shared<VistelPlayerPlugin>();
    // The plugin is filled before it is handed over, so the facade receives it with its handles
    // already looked up.
    plugin->fillFrom(QNFramework::getObj().protoCenter());
    toFacade("loadPlugin:", Value(plugin));
    qnzv_log_info(PAGE_PLAYER, "plugin:%p detail:%p local:%p ads:%p history:%p", static_cast<void*>(plugin.get()),
                  static_cast<void*>(plugin->detailHandle), static_cast<void*>(plugin->localHandle),
                  static_cast<void*>(plugin->adsHandle), static_cast<void*>(plugin->historyHandle));
}

// Questions and commands ------------------------------------------------------------

bool PlayerLayer::isPlayingOnlineVideo() const {
    // Bits 0, 5, 6, 9 and 11 of the mask count as online. For type 5, 0xa61 shifted right by 5 is
    // 0x53, whose lowest bit is 1, so the answer is true while playing; a negative type or one of
    // 12 and above gives false.
    return isPlaying() && playTypeIn(kOnlinePlayTypes, playType());
}

std::shared_ptr<ui::ViewController> PlayerLayer::ctrlPlayer() const {
    // Callers test the result for null before they use the screen.
    return toFacade("viewController").object_as<ui::ViewController>();
}

bool PlayerLayer::pausePlayer() {
    if (!isPlaying()) return false;
    // A pause already made for an alert counts as success and is not sent twice. This method does
    // not set the flag itself: only checkPauseSuccess does, so a direct caller must resume the
    // player on its own.
    if (bIsPausedSuccess_) return true;
    return toFacade("pause").bool_value();
}

void PlayerLayer::resumePlayer() {
    if (isPlaying()) toFacade("play");
}

void PlayerLayer::resumePlayerWhen3G(bool resume) {
    // A true value is passed on whenever something is playing; a false one only while the player
    // is held paused for an alert. The flag itself is left as it is.
    if (isPlaying() && (resume || bIsPausedSuccess_)) toFacade("resumePlayerWhen3GNetwork:", Value(resume));
}

void PlayerLayer::quitPlayerAnimated(bool animated) {
    if (!isPlaying()) return;
    // Set before the close, because closePlayerWindow reads it when the end message arrives and
    // then puts it back to true.
    animateQuit_ = animated;
    toFacade("close");
}

void PlayerLayer::onPlayerSettingsChanged(int kind, bool enabled) {
    // The two arguments travel as one array: turning on ad skipping sends [3, true]. There is no
    // playing check, since the first settings are sent before the playing flag is set.
    toFacade("configureSettings:enable:", Value::array({Value(kind), Value(enabled)}));
}

void PlayerLayer::removePlayer() {
    // Does not ask isPlaying(), so it also closes a small window that is still within the starting
    // delay.
    if (isSmallWindow_) toFacade("close");
}

// This method and the plain forwards below keep no state and do not check the playing flag; with
// no facade they do nothing.
void PlayerLayer::downloadButtonClicked(const Value& sender) { toFacade("downloadButtonClicked:", sender); }
bool PlayerLayer::isInSmallFullMode() { return toFacade("isInSmallFullMode").bool_value(); }
bool PlayerLayer::playerShouldAutorotate() { return toFacade("playerShouldAutorotate").bool_value(); }
void PlayerLayer::willRotateToInterfaceOrientation(int orientation) {
    toFacade("willRotateToInterfaceOrientation:", Value(orientation));
}
void PlayerLayer::adjustPlayerViewAfterRotation() { toFacade("adjustPlayerViewAfterRotation"); }
void PlayerLayer::playVodEpisodeByDetailWithIndex(int index) { toFacade("playVodEpisodeAtIndex:", Value(index)); }
void PlayerLayer::playVodRelativeByDetailWithMovieData(const Value& movieData) {
    toFacade("playVodRelativeWihtMovieData:", movieData);
}
void PlayerLayer::updateSDownloadState(const Value& state) { toFacade("updateSDownloadState:", state); }
void PlayerLayer::s_pausePlayer() { toFacade("s_pausePlayer"); }
void PlayerLayer::s_resumePlayer() { toFacade("s_resumePlayer"); }

// The facade's messages -------------------------------------------------------------

void PlayerLayer::closePlayerWindow(int type) {
    const bool abroad = objUILayer_ && objUILayer_->bIsInAbroad();
    // A VOD ending abroad closes without the fade, because playerVideoEnd brings up the abroad
    // screens right after.
    if (type == PLAY_TYPE_VOD && abroad) animateQuit_ = false;
    if (animateQuit_ && objUILayer_) qn_applyFadeAnimationWithKey(objUILayer_->window().get(), UILayer::kFadeKey);
    if (ctrlPresenter_) {
        // Dismissed without animation, since the window fade is the transition. Dropping the
        // presenter afterwards means a second call has nothing to dismiss.
        ctrlPresenter_->dismissViewControllerAnimated(false);
        ctrlPresenter_.reset();
        qnzv_log_info(PAGE_PLAYER, "self:%p dismiss view", static_cast<void*>(this));
    }
    // Back to the defaults for the next playback: animated closing, no download request, no pause
    // held.
    animateQuit_ = true;
    downloadParams_ = Value();
    bIsPausedSuccess_ = false;
}

void PlayerLayer::playerVideoEnd(const Value& info) {
    // Holds the layer alive until the method returns, since the callbacks below run code that may
    // drop the last outside reference.
    auto keep = shared_from_this();
    // The flag goes down first, so the screen and the observers called below already see the layer
    // as idle.
    setPlaying(false);
    // Withdraws a delayed start still waiting; otherwise it would mark an ended playback as
    // playing.
    startingSerial_ = 0;
    const int type = playType();
    closePlayerWindow(type);
    if (callBackTarget_ && callBackTarget_->responds_to("onPlayVideoEnd:")) {
        Value::Array items = callBackVideoParams_.items();
        // The end information is appended to the request's parameters, with false in place of nil,
        // so the screen finds one extra last element: [type, id] comes back as [type, id, false].
        items.push_back(info.is_nil() ? Value(false) : info);
        callBackVideoParams_ = Value::array(std::move(items));
        callBackTarget_->perform("onPlayVideoEnd:", callBackVideoParams_);
    }
    // Done after the screen's own end callback, and the abroad state is asked again here rather
    // than taken from the start of the playback.
    if (type == PLAY_TYPE_VOD && objUILayer_ && objUILayer_->bIsInAbroad()) objUILayer_->showAbroadUI();
    // The movie id goes as the user information (notifications carry platform objects only).
    if (type == PLAY_TYPE_VOD)
        fnd::NotificationCenter::default_center().post(kMovieSeenNotification, nullptr,
                                                       Value(callBackVideoParams_.at(1).int_value()));
    // The target is released only once its last message has been sent; the next request names its
    // own.
    callBackTarget_.reset();
    // Sent through the run loop with no delay, so the target is called from the loop and not from
    // inside this method. The target stays set, so later ends reach it too.
    if (forceQuitTarget_ && forceQuitTarget_->responds_to("playerAlreadyEnded"))
        if (fnd::RunLoop* loop = MainLoop()) loop->perform_after(forceQuitTarget_, "playerAlreadyEnded", Value(), 0);
}

// Pressing the button stores the preference as on; it does not toggle it.
void PlayerLayer::playerSkipHeaderButtonClick() { qn_protoCallGet("setSkipMovieHeader:", Value(true)); }

bool PlayerLayer::isSmallWindownPlayerOnTheTop() {
    // With no target, or one that cannot answer, the small window counts as not on top.
    fnd::Ref target = callBackTarget_;
    if (!target || !target->responds_to("isSmallWindownPlayerOnTheTop")) return false;
    return target->perform("isSmallWindownPlayerOnTheTop").value.bool_value();
}

void PlayerLayer::closePlayerAndDetailView(const Value&) {
    // A screen that can close both itself and the player is left to do so; otherwise only the
    // player is closed here.
    if (callBackTarget_ && callBackTarget_->responds_to("closePlayerAndDetailView:"))
        callBackTarget_->perform("closePlayerAndDetailView:", Value());
    else
        toFacade("close");
}

// The player's array: [0] detail session id, [1] movie id, [2] episode
// index, [3] definition, [4] poster path, [5] in a folder, [6] movie type.
void PlayerLayer::playerDownloadButtonClick(const Value& params) {
    constexpr size_t kDownloadParamCount = 7;
    // Shorter arrays are ignored, which makes the fixed indices 0 to 6 below valid.
    if (params.count() < kDownloadParamCount) return;
    const Value& sessionId = params.at(0);
    const Value& movieId = params.at(1);
    const Value& episode = params.at(2);
    const Value existing = qn_protoCallGet("getVODMovieDownloadInfo:", Value::array({movieId, episode}));
    // The first element of the answer says whether this episode already has a download; if so the
    // player is told false and no second request is made.
    if (existing.at(0).bool_value()) {
        qnzv_log_info(PAGE_PLAYER, "%s", "任务正在下载");
        toFacade("startDownloadMovie:", Value(false));
        return;
    }
    const Value download = qn_protoCallGet("getEpisodeDownloadParams:", Value::array({sessionId, episode, params.at(3)}));
    // The first two elements are passed on as they are and the URLs start at index 2, so fewer
    // than three elements means there is nothing to fetch. An answer of five elements holds three
    // URLs.
    if (download.count() < 3) {
        QNAlertViewManager::sharedAlertViewManager().showAlertView(fnd::UString("很抱歉,无法下载该影片!"));
        return;
    }
    const Value urls = Value::array(Value::Array(download.items().begin() + 2, download.items().end()));
    const uint64_t needed = qn_protoCallGet("getFileSizeFromUrls:", urls).at(0).uint64_value();
    const uint64_t free = qn_protoCallGet("getRemainSpaceSize:", Value()).uint64_value();
    // Both sizes are unsigned 64-bit byte counts. Space exactly equal to the need is enough: 500
    // free for 500 needed goes on.
    if (free < needed) {
        ETRAlertView::showWithTitle(std::nullopt,
                                    fnd::UString("下载需要" + FileSizeText(needed) + "空间，剩余空间只有" +
                                                 FileSizeText(free) + "不能进行下载！"),
                                    fnd::UString("确定"));
        return;
    }
    // The element order is fixed by position: movie id, episode, the two leading answer values,
    // poster path, the URLs as one nested array, in a folder, movie type. The array is kept until
    // the player window closes.
    downloadParams_ = Value::array({movieId, episode, download.at(0), download.at(1), params.at(4), urls, params.at(5),
                                    params.at(6)});
    // The player hears true only once the request has been accepted; a rejected one shows an alert
    // instead.
    if (qn_protoCallGet("reqDownloadMovieEpisode:", downloadParams_).bool_value())
        toFacade("startDownloadMovie:", Value(true));
    else
        QNAlertViewManager::sharedAlertViewManager().showAlertView(fnd::UString("下载任务添加失败！"));
}

// Alerts and the app's state -----------------------------------------------------------

void PlayerLayer::qn_willShowAlertView(const Value& alert) {
    auto kit = alert.object_as<QNAlertView>();
    // An alert that dismisses itself on a timer does not interrupt playback. An object that is not
    // a QNAlertView has no such property to ask, so it does lead to a pause.
    if (bIsPausedSuccess_ || (kit && kit->bIsTimingDismiss())) return;
    if (fnd::RunLoop* loop = MainLoop()) loop->perform_after(shared_from_this(), "checkPauseSuccess", Value(), kAlertDelay);
}

// The flag records whether the pause took hold. With nothing playing it becomes false, so a later
// dismissal resumes nothing. If two alerts each scheduled this step, the second finds the flag set
// and keeps it.
void PlayerLayer::checkPauseSuccess() { bIsPausedSuccess_ = pausePlayer(); }

void PlayerLayer::qn_willDismissClickedAlertView(const Value&) {
    // While another message box is still showing, the pause stays in force and the flag stays set
    // for a later dismissal.
    if (!bIsPausedSuccess_ || QNCommonKits::isProcMsgBoxShowing()) return;
    // Cleared before the delayed resume, so an alert that appears meanwhile can schedule its own
    // pause. With dismissal at 0 s and a new alert at 0.05 s, the resume runs at 0.1 s and the
    // pause at 0.15 s, leaving the player paused.
    bIsPausedSuccess_ = false;
    if (fnd::RunLoop* loop = MainLoop()) loop->perform_after(shared_from_this(), "resumePlayer", Value(), kAlertDelay);
}

void PlayerLayer::checkPlayerFrame() {
    std::shared_ptr<ui::ViewController> player = ctrlPlayer();
    // The small window keeps its own frame.
    if (!player || isSmallWindow_) return;
    // Only the size is taken from the screen; the origin is set to zero.
    ui::Rect screen(ui::Point{}, ui::Screen::main().bounds().size);
    ui::View& view = player->view();
    // A view that already fills the screen is left untouched, which avoids a needless layout.
    if (view.frame() == screen) return;
    view.setFrame(screen);
    view.setBounds(screen);
}

void PlayerLayer::onAppStateChanged(const Value& state) {
    // Only state 0 is acted on. The frame check comes before the playing test, so a full-screen
    // view kept after its playback ended is corrected as well.
    if (state.int_value() != 0) return;
    checkPlayerFrame();
    std::shared_ptr<ui::ViewController> player = ctrlPlayer();
    if (!player) return;
    qn_preloadView(player.get());
    if (!isPlaying()) return;
    // A playing player that is no longer the visible screen is presented again, without animation,
    // provided its presenter is still known.
    if (!qn_isCurrentVisible(player.get()) && ctrlPresenter_) ctrlPresenter_->presentModalViewController(player, false);
    // Asking isViewLoaded first avoids creating the view merely to unhide it.
    if (player->isViewLoaded()) player->view().setHidden(false);
}
