/*
 * Turns the platform's application events into calls on the app's layers, the protocol centre and
 * the report manager. Launch builds the layers in order of dependence, and the later events reach
 * them through null checks, since an event can come before a layer exists or after a launch that
 * stopped half way. A clock link waits in detailUrlInfo until it can be shown: openURL stores it,
 * and the link is taken up at once, after the launched notification or when the player has ended.
 * doProcessClockNotification then empties the field and opens the page. The background task is
 * held in bgTaskIdentifier, which both its expiry and the return to the foreground reset.
 */
#include "iVistelUI-HD/AppDelegate.h"

#include <signal.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "QN/QNCommonKits.h"
#include "QN/QNFramework.h"
#include "QN/QNFrameworkConfig.h"
#include "QN/QNTextUtil.h"
#include "QN/QNUI/QNUI.h"
#include "QN/qnzv_log.h"
#include "host/device_info.h"
#include "host/foundation/dispatch.h"
#include "host/foundation/file_url.h"
#include "host/foundation/notification_center.h"
#include "host/foundation/plist.h"
#include "host/foundation/resources.h"
#include "host/foundation/run_loop.h"
#include "host/player_env.h"
#include "host/ui/device.h"
#include "host/usage_analytics.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenter.h"
#include "iVistelLogic/Report/AdMonitorClients.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelUI-HD/LogicLayer.h"
#include "iVistelUI-HD/PlayerLayer.h"
#include "iVistelUI-HD/RemoteNotification.h"
#include "iVistelUI-HD/ThemeLib.h"
#include "iVistelUI-HD/UILayer.h"
#include "iVistelUI-HD/VistelUserPreference.h"
#include "iVistelUI/App/PendingPageViewController.h"
#include "iVistelUI/App/iPhoneAppViewController.h"
#include "iVistelUI/Common/ETRAlertView.h"
#include "iVistelUI/Common/MovieData.h"

namespace {

using fnd::Value;

// The numbers of "onAppStateChanged:".
enum AppStateNumber { kStateActive = 0, kStateResigning = 1, kStateForeground = 2, kStateBackground = 3 };

constexpr const char* kDetailPageClass = "MovieDetailViewController";

// An entry of the main bundle's Info.plist as text; "" when absent.
std::string InfoText(const char* key) {
    // Each call asks for the file again and nothing is kept here, so a missing file and a missing
    // key both end as an empty text, not as an error.
    std::optional<Value> info = fnd::plist::read_file(fnd::ResourceBundle::main().directory() + "/Info.plist");
    return info ? (*info)[key].text() : std::string();
}

void LogEvent(const char* name) { QNZV_LOG(PAGE_APP, "注意：AppDelegate: %@", Value(name)); }

// Empty pieces are kept, so positions stay fixed: "2/15//Name" gives "2", "15", "" and "Name". The
// result has at least one part, since an empty text gives one empty part.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

// The pointer is borrowed from the assist layer, so use it at once and do not store it. It is null
// until launch has made that layer.
RemoteNotification* PushHandler(const AppDelegate& app) {
    return app.objAssistLayer ? app.objAssistLayer->objRemoteNTF().get() : nullptr;
}

iPhoneAppViewController* Tabs(const AppDelegate& app) {
    return app.objUILayer ? app.objUILayer->ctrlApp().get() : nullptr;
}

}  // namespace

// The table is built once, at the first call. The lambdas adapt the untyped arguments to the typed
// methods; a method that already takes a Value is registered directly.
const fnd::Class& AppDelegate::class_info() {
    static const fnd::Class cls = fnd::Class::make<AppDelegate>("AppDelegate", [](auto& ops) {
        ops.def("application:didFinishLaunchingWithOptions:", [](AppDelegate& self) {
            return Value(self.didFinishLaunchingWithOptions(ui::launchOptions()));
        });
        ops.def("applicationWillResignActive:", [](AppDelegate& self) { self.applicationWillResignActive(); });
        ops.def("applicationDidEnterBackground:", [](AppDelegate& self) { self.applicationDidEnterBackground(); });
        ops.def("applicationWillEnterForeground:", [](AppDelegate& self) { self.applicationWillEnterForeground(); });
        ops.def("applicationDidBecomeActive:", [](AppDelegate& self) { self.applicationDidBecomeActive(); });
        ops.def("applicationWillTerminate:", [](AppDelegate& self) { self.applicationWillTerminate(); });
        // [URL text, source application, annotation]
        ops.def("application:openURL:sourceApplication:annotation:", [](AppDelegate& self, const Value& args) {
            return Value(self.openURL(args.at(0).text(), args.at(1).text()));
        });
        ops.def("application:handleOpenURL:", [](AppDelegate& self, const Value& url) {
            return Value(self.handleOpenURL(url.text()));
        });
        ops.def("application:didReceiveRemoteNotification:", &AppDelegate::didReceiveRemoteNotification);
        ops.def("application:didRegisterForRemoteNotificationsWithDeviceToken:", [](AppDelegate& self, const Value& token) {
            self.didRegisterForRemoteNotificationsWithDeviceToken(token.text());
        });
        ops.def("application:didFailToRegisterForRemoteNotificationsWithError:", [](AppDelegate& self, const Value& code) {
            self.didFailToRegisterForRemoteNotificationsWithError(code.int_value());
        });
        // The spelling has to stay equal to the selector given to add_observer at launch, or the
        // launched notification finds no method.
        ops.def("iZVApplicationAlreayLanched:", &AppDelegate::iZVApplicationAlreayLanched);
        // This selector has no colon and so brings no argument. The lambda lets the method's
        // default argument apply, which a plain method pointer could not do.
        ops.def("playerAlreadyEnded", [](AppDelegate& self) { self.playerAlreadyEnded(); });
        ops.def("onPlayVideoEnd:", &AppDelegate::onPlayVideoEnd);
    });
    return cls;
}

AppDelegate* AppDelegate::shared() { return dynamic_cast<AppDelegate*>(ui::applicationDelegate().get()); }

// Undoes the two registrations that name this object: the observer, if launch got as far as adding
// it, and the delayed calls queued with this object as their owner. The raw pointer is used
// because shared_from_this no longer works in a destructor.
AppDelegate::~AppDelegate() {
    if (observing_) fnd::NotificationCenter::default_center().remove_observer(this);
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->cancel_calls(this);
}

std::string AppDelegate::clockPrefix() { return "content://" + InfoText("CFBundleIdentifier") + "/movies/"; }

// Start-up ---------------------------------------------------------------------------

bool AppDelegate::didFinishLaunchingWithOptions(const Value& launchOptions) {
    // Added before any layer is made, so a launched notification posted while the UI comes up
    // finds its observer. shared_from_this needs the delegate to be owned by a shared_ptr already.
    fnd::NotificationCenter::default_center().add_observer(shared_from_this(), "iZVApplicationAlreayLanched:",
                                                           kLaunchedNotification);
    observing_ = true;
    // The log is opened this early so that the launch lines below have a file to go to.
    initQNZVLog();
    host::usage_analytics_set_log_enabled(true);
    host::usage_analytics_set_app_version(InfoText("CFBundleShortVersionString"));
    host::usage_analytics_start(InfoText(kAnalyticsKeyInfo), 0, "");
    host::usage_analytics_update_online_config();
    objThemeLib = std::make_shared<ThemeLib>();
    objThemeLib->LoadThemeLib(0);
    const host::DeviceInfo device = host::device_info();
    QNZV_LOG(PAGE_APP, "%@(%@) %@: %@", Value(device.model), Value(device.device_name), Value(InfoText("CFBundleName")),
             Value(fnd::ResourceBundle::main().directory()));
    stopOtherPlayerAudio();
    // Set before the layers are made and the UI begins, so that code run by them can already read
    // it.
    bIsLaunchWithURL = !launchOptions[ui::kLaunchOptionsURLKey].is_nil();
    QNZV_LOG(PAGE_APP, "app launch info:%@", launchOptions);
    configQNFramework();

    objUILayer = UILayer::create();
    objLogicLayer = std::make_shared<LogicLayer>();
    objAssistLayer = AssistLayer::create();
    // On failure launch stops here with the UI and assist layers made but no player layer, and the
    // UI not begun. That is why the other methods test objPlayerLayer before using it.
    if (!objLogicLayer->createLogicModules(moduleTable)) return false;
    objPlayerLayer = PlayerLayer::initWithUILayer(objUILayer);
    objUILayer->appUIBegin();
    // Status 2 is the cellular network, the same value that makes processClockNotification ask the
    // user first.
    if (objAssistLayer->getNetworkStatus() == 2) objUILayer->onGot3GNetworkProc();
    bgTaskIdentifier = fnd::invalid_background_task;
    ReportManager::sharedInstance()->reportLaunch();
    // The push that started the app is only stored here; iZVApplicationAlreayLanched hands it on.
    // After an ordinary launch the stored value is nil, which that method skips.
    if (RemoteNotification* push = PushHandler(*this))
        push->setDictUserInfo(launchOptions[ui::kLaunchOptionsRemoteNotificationKey]);
    return true;
}

void AppDelegate::configQNFramework() {
    objProtoCenter = std::make_shared<ZVProtoCenter>();
    QNFramework& framework = QNFramework::getObj();
    framework.setProtoCenter(objProtoCenter);
    qn_ui_install();  // the kit's classes of the services made next
    for (int type : {QNPropertyProcMsgBox, QNPropertyMessageBox, QNPropertyCTimer, QNPropertyReporter,
                     QNPropertyModalViewControl})
        framework.initPropertyOfType(type);
    QNFrameworkConfig& config = *QNFramework::getConfig();
    config.imgLoadingAnimateLogo = "loading_ani_logo";
    config.imgLoadingAnimateGray = "loading_ani_gray";
    config.imgLoadingAnimateWhite = "loading_ani_white";
    config.imgCheckButtonChecked = "check_down";
    config.imgCheckButtonUnchecked = "check_normal";
    config.imgAlertBK = "msg_wnd_white_bg";
    config.imgNaviBackBtnNormal = "navi_back_normal";
    config.imgNaviBackBtnDown = "navi_back_pressdown";
    // The block is a copy, so the new insets take effect only through setQNVC. Starting from the
    // current block keeps its other fields as they were.
    _tagSQNValueConfig block = config.QNVC();
    block.sAlertInsets = {73, 30, 30, 30};
    config.setQNVC(block);
}

void AppDelegate::initQNZVLog() {
    // The preference is read at each start of the log, so a changed switch is also picked up when
    // applicationWillEnterForeground restarts it. It is set before the start so that it holds from
    // the first line.
    qnzv_log_enable(VistelUserPreference::getSwitchPreferenceForKey("enable_log"));
    qnzv_log_start(qnzv_log_default_path().c_str());
}

void AppDelegate::uninitLog() { qnzv_log_close(); }

// Audio session ------------------------------------------------------------------------

void AppDelegate::stopOtherPlayerAudio() {
    // The order is kept: the session is set up and activated before the playback category and the
    // ban on mixing. On iOS a playback session that does not mix interrupts the sound of other
    // apps.
    host::audio_session_record(host::kAudioSessionCallInit);
    host::audio_session_record(host::kAudioSessionCallActivate);
    host::audio_session_record(host::kAudioSessionCallMediaPlayback);
    host::audio_session_record(host::kAudioSessionCallMixingOff);
}

void AppDelegate::initSystemVolume() {
    host::audio_session_record(host::kAudioSessionCallInit);
    host::audio_session_record(host::kAudioSessionCallActivate);
}

void AppDelegate::unitSystemVolume() {
    if (!host::audio_session_deactivate())
        qnzv_log_info(PAGE_APP, "\n********************AudioSessionSetUnActive failed!!!****************************\n");
}

// Life cycle ---------------------------------------------------------------------------

bool AppDelegate::playerIsPlaying() const { return objPlayerLayer && objPlayerLayer->isPlaying(); }

void AppDelegate::postAppState(int state) { qn_protoCallRspDirectly("onAppStateChanged:", Value(state)); }

void AppDelegate::applicationWillResignActive() {
    LogEvent("applicationWillResignActive");
    // A running film keeps its audio session while the app is inactive. applicationDidBecomeActive
    // makes the same test, so the session is neither closed nor set up again under a player at
    // work.
    if (!playerIsPlaying()) unitSystemVolume();
    postAppState(kStateResigning);
}

void AppDelegate::applicationDidEnterBackground() {
    LogEvent("applicationDidEnterBackground");
    // With SIGPIPE ignored, a write to a socket that the other side has closed returns an error
    // instead of ending the process. The setting stays in force after the app comes back, and
    // repeating it changes nothing.
    signal(SIGPIPE, SIG_IGN);
    postAppState(kStateBackground);
    beginBackgroundTask();
    std::shared_ptr<ReportManager> reports = ReportManager::sharedInstance();
    reports->reportAction(Value("user_did_enter_background"), Value());
    if (reports->isMobileTrackingAvailable()) reports->trackingClient().notice(AdTrackingClient::EnteredBackground);
}

void AppDelegate::applicationWillEnterForeground() {
    // The size the app comes back with, before this event's own lines.
    const int logSize = qnzv_log_file_size(qnzv_log_default_path().c_str());
    LogEvent("applicationWillEnterForeground");
    // The event comes only from the background.
    if (std::atof(host::device_info().system_version) < 7.0)
        if (RemoteNotification* push = PushHandler(*this)) push->removeAllRemoteNotifications();
    // The post is queued and this method goes on at once. Its receivers may run beside the lines
    // below, or even after applicationDidBecomeActive has posted state 0, so they must not count
    // on the order.
    fnd::dispatch_global(fnd::Priority::high, [] { qn_protoCallRspDirectly("onAppStateChanged:", Value(kStateForeground)); });
    endBackgroundTask();
    // The log is restarted only when strictly larger than the limit. This class tests the size
    // only here, so the file may pass the limit while the app stays in front.
    if (logSize > QNZV_LOG_MAX_FILE_SIZE) {
        uninitLog();
        initQNZVLog();
    }
}

void AppDelegate::applicationDidBecomeActive() {
    LogEvent("applicationDidBecomeActive");
    // Only without a running film is the session taken back, which undoes the release made in
    // applicationWillResignActive.
    if (!playerIsPlaying()) {
        initSystemVolume();
        stopOtherPlayerAudio();
    }
    postAppState(kStateActive);
    std::shared_ptr<ReportManager> reports = ReportManager::sharedInstance();
    reports->reportAction(Value("user_did_become_active"), Value());
    if (reports->isMobileTrackingAvailable()) reports->trackingClient().notice(AdTrackingClient::EnteredForeground);
}

void AppDelegate::applicationWillTerminate() {
    host::audio_session_record(host::kAudioSessionCallInit);
    unitSystemVolume();
    uninitLog();
    LogEvent("applicationWillTerminate");
    std::shared_ptr<ReportManager> reports = ReportManager::sharedInstance();
    if (reports->isMobileTrackingAvailable()) reports->trackingClient().notice(AdTrackingClient::WillTerminate);
}

void AppDelegate::beginBackgroundTask() {
    // The expiry handler is held outside this object, so it takes a weak pointer and does not keep
    // the delegate alive. It must end the task, because iOS kills an app that lets an expired task
    // stay open.
    std::weak_ptr<AppDelegate> weak = std::static_pointer_cast<AppDelegate>(shared_from_this());
    bgTaskIdentifier = fnd::Application::shared().begin_background_task([weak] {
        if (auto self = weak.lock()) self->endBackgroundTask();
    });
}

void AppDelegate::endBackgroundTask() {
    // The test and the reset below make a second call harmless: if the task has expired in the
    // background, the return to the foreground finds the invalid identifier and ends nothing.
    if (bgTaskIdentifier != fnd::invalid_background_task) fnd::Application::shared().end_background_task(bgTaskIdentifier);
    bgTaskIdentifier = fnd::invalid_background_task;
}

// URLs ---------------------------------------------------------------------------------

void AppDelegate::playFile(const std::string& url) {
    std::string path, why;
    // Two failures share this branch. A failed decode brings its own reason in why; a path that
    // decodes but is too long leaves why empty, so the text is made here. A path of 1023 bytes
    // passes, while 1024 leaves no room for the closing zero byte.
    if (!fnd::file_url_to_path(url, &path, &why) || path.size() >= kPathBufferSize) {
        if (why.empty()) why = "a path of " + std::to_string(path.size()) + " bytes is too long to play";
        qnzv_log_info(PAGE_APP, "%s: %s", url.c_str(), why.c_str());
        QNCommonKits::MessageBox(fnd::UString(kFileFailedMessage));
        return;
    }
    // The title shown is the last part of the path: "/docs/a b.mkv" gives "a b.mkv", and a path
    // without a separator is used whole.
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // An open sheet, message box or progress box is taken down first, so that none is left over
    // the player.
    if (objUILayer) objUILayer->dismissModalFormSheetAnimated(false);
    QNCommonKits::killCurrentMessageBox();
    QNCommonKits::hideProcMsgBox();
    if (objPlayerLayer)
        objPlayerLayer->playVideo(Value::array({Value(PLAY_TYPE_LOCAL_FILE), Value(path), Value(name)}),
                                  shared_from_this(), objUILayer ? objUILayer->currentViewCtrl() : nullptr, false);
}

bool AppDelegate::openURL(const std::string& url, const std::string& sourceApplication) {
    QNZV_LOG(PAGE_APP, "Open url:%@ source app:%@", Value(url), Value(sourceApplication));
    const std::string prefix = clockPrefix();
    if (fnd::is_file_url(url)) {
        // A file that arrives during playback is dropped and the running film goes on. The return
        // also passes by the notification at the end, yet still answers true.
        if (playerIsPlaying()) return true;
        playFile(url);
    } else if (!url.empty() && url.find(prefix) != std::string::npos) {
        iPhoneAppViewController* tabs = Tabs(*this);
        if (tabs && tabs->rcmmdBtn()) tabs->onTabbarBtnClick(tabs->rcmmdBtn());
        // Stored before the choice below, because the link may have to wait: for
        // playerAlreadyEnded when a film is running, or for iZVApplicationAlreayLanched when the
        // tab view is not loaded yet.
        detailUrlInfo = url;
        if (playerIsPlaying()) {
            qnzv_log_info(PAGE_APP, "we are force quit player");
            // The target is set before the quit, so that it is in place when the player reports
            // its end. playerAlreadyEnded then takes it off and opens the stored link.
            objPlayerLayer->setForceQuitTarget(shared_from_this());
            objPlayerLayer->quitPlayerAnimated(false);
        } else {
            qnzv_log_info(PAGE_APP, "push a clock notification");
            if (tabs && tabs->isViewLoaded()) processClockNotification(detailUrlInfo);
        }
    }
    // Reached by a URL of neither kind too, and by a file that could not be played, so observers
    // must check the URL themselves.
    fnd::NotificationCenter::default_center().post(kOpenURLNotification, nullptr, Value(url));
    return true;
}

bool AppDelegate::handleOpenURL(const std::string& url) {
    fnd::NotificationCenter::default_center().post(kHandleOpenURLNotification, nullptr, Value(url));
    return true;
}

// The argument is not read: the link is taken from detailUrlInfo, so a caller must store it there
// first.
void AppDelegate::processClockNotification(const std::string&) {
    // The user is asked only when the network is known to be cellular. Without an assist layer the
    // page opens straight away.
    if (!objAssistLayer || objAssistLayer->getNetworkStatus() != 2) {
        doProcessClockNotification(detailUrlInfo);
        return;
    }
    std::weak_ptr<AppDelegate> weak = std::static_pointer_cast<AppDelegate>(shared_from_this());
    ETRAlertView::showWithTitle(
        std::nullopt, fnd::UString(kClockCellularMessage),
        [weak](int index) {
            // The index follows the order of the button titles: 0 is "不继续" and 1 is "继续". Only 1
            // opens the page; another index drops the link. detailUrlInfo is read at the press, so
            // a newer link stored while the alert is up is the one opened.
            auto self = weak.lock();
            if (!self) return;
            if (index == 1)
                self->doProcessClockNotification(self->detailUrlInfo);
            else
                self->detailUrlInfo.clear();
        },
        0, Value(), std::nullopt, {fnd::UString("不继续"), fnd::UString("继续")});
}

void AppDelegate::doProcessClockNotification(const std::string& link) {
    const std::string prefix = clockPrefix();
    // For the tail "2/1234/x/Name" the parts give type 2, id 1234 and title "Name"; "2/1234" opens
    // the same film with an empty title. A link without the prefix gives no parts at all.
    size_t at = link.find(prefix);
    std::vector<std::string> parts =
        at == std::string::npos ? std::vector<std::string>{} : Split(link.substr(at + prefix.size()), '/');
    // The callers pass detailUrlInfo itself by reference, so this line empties link as well. The
    // parts must be cut before it, and link must not be read after it. Clearing ahead of the
    // length test also keeps a link that is too short from being tried again.
    detailUrlInfo.clear();
    if (parts.size() < 2) return;
    int type = std::atoi(parts[0].c_str());
    int movieId = std::atoi(parts[1].c_str());
    std::string title = parts.size() > 3 ? parts[3] : std::string();
    QNZV_LOG(PAGE_HOME, "type:%d movieId : %d title:%@", Value(type), Value(movieId), Value(title));
    MovieData movie;
    movie.movieId = movieId;
    movie.movieType = type;
    movie.setDetailUrl(fnd::UString(qn_constructDetailUrl(movieId, type)));
    iPhoneAppViewController* tabs = Tabs(*this);
    // A view controller presents one page at a time, so a page already up has to go before the
    // detail page can be presented. It goes without animation because the next one follows at
    // once.
    if (tabs && tabs->presentedViewController()) tabs->dismissViewControllerAnimated(false);
    std::shared_ptr<ui::ViewController> detail = makePageOfClass(kDetailPageClass);
    // The page is made by class name and driven through selectors, so this code does not need its
    // type. It is given a copy because movie is a local that ends with this method.
    if (detail->responds_to("initWithMovieData:"))
        detail->perform("initWithMovieData:", Value(MovieData::movieDataCopy(&movie)));
    if (detail->responds_to("setParent:")) detail->perform("setParent:", Value(shared_from_this()));
    if (tabs)
        QNCommonKits::presentModalViewController1(
            detail, "", false, std::static_pointer_cast<ui::ViewController>(tabs->shared_from_this()), true);
    QNZV_LOG(PAGE_APP, "app:%@ clock end.", Value(shared_from_this()));
}

void AppDelegate::iZVApplicationAlreayLanched(const Value&) {
    qnzv_log_debug(PAGE_APP, "We deal with clock notification after lauch");
    if (!detailUrlInfo.empty()) {
        std::weak_ptr<AppDelegate> weak = std::static_pointer_cast<AppDelegate>(shared_from_this());
        // A delay of 0 moves the work to a later turn of the main loop, out of the notification's
        // delivery. The link is read again when the call runs, and the last argument names the
        // owner by which the destructor cancels it.
        if (fnd::RunLoop* loop = fnd::RunLoop::main())
            loop->call_after(0, [weak] {
                if (auto self = weak.lock()) self->processClockNotification(self->detailUrlInfo);
            }, this);
    }
    RemoteNotification* push = PushHandler(*this);
    if (push && !push->dictUserInfo().is_nil()) {
        // The flag is raised for this one delivery of the stored launch push and lowered right
        // after. A push received while the app runs goes through didReceiveRemoteNotification
        // below, without the flag.
        push->setForceRecieveRemoteNotification(true);
        push->didReceiveRemoteNotification();
        push->setForceRecieveRemoteNotification(false);
    }
}

void AppDelegate::playerAlreadyEnded(const Value&) {
    // The target is taken off first, so that a later end of playback is not reported here as a
    // forced quit.
    if (objPlayerLayer) objPlayerLayer->setForceQuitTarget(nullptr);
    if (!detailUrlInfo.empty()) processClockNotification(detailUrlInfo);
}

void AppDelegate::onPlayVideoEnd(const Value&) {
    // While the poster controller exists, the end of a video does not switch the screen.
    if (!objUILayer || objUILayer->ctrlPoster()) return;
    objUILayer->switchToViewCtrl(objUILayer->ctrlApp(), false, UISwitchAnimationFade, 0.5f, true);
    if (objUILayer->bIsInAbroad()) objUILayer->showAbroadUI();
}

// Pushes -------------------------------------------------------------------------------

void AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(const std::string& tokenDescription) {
    if (RemoteNotification* push = PushHandler(*this)) push->didRegisterForRemoteNotificationsWithDeviceToken(tokenDescription);
}

void AppDelegate::didFailToRegisterForRemoteNotificationsWithError(int code) {
    if (RemoteNotification* push = PushHandler(*this)) push->didFailToRegisterForRemoteNotificationsWithError(code);
}

void AppDelegate::didReceiveRemoteNotification(const Value& payload) {
    qnzv_log_debug(PAGE_APP, "start push notification");
    RemoteNotification* push = PushHandler(*this);
    if (!push) return;
    // The handler's own method takes no argument, so the payload has to be stored before the call.
    push->setDictUserInfo(payload);
    push->didReceiveRemoteNotification();
}

// The pointer is borrowed and may be null even with a delegate, as long as launch has not made the
// layer. Callers should ask again each time and not keep it.
UILayer* appUILayer() {
    AppDelegate* app = AppDelegate::shared();
    return app ? app->objUILayer.get() : nullptr;
}

PlayerLayer* appPlayerLayer() {
    AppDelegate* app = AppDelegate::shared();
    return app ? app->objPlayerLayer.get() : nullptr;
}
