/*
 * Carries a device token to the token server and a received push to a movie page. Both token
 * paths, the platform's registration answer and the app becoming active, pass
 * getShouldRegisterDeviceToken before sending; a completed report writes the defaults that this
 * test reads in later runs. A push waits in dictUserInfo_ until processRemoteNotification uses and
 * clears it, either from the run loop or, when a movie was playing, from playerAlreadyEnded. The
 * payload must therefore be set before didReceiveRemoteNotification is called.
 */
#include "iVistelUI-HD/RemoteNotification.h"

#include <cmath>

#include "QN/QNCommonKits.h"
#include "host/foundation/app_life.h"
#include "host/foundation/date_format.h"
#include "host/foundation/defaults.h"
#include "host/foundation/notification_center.h"
#include "host/foundation/run_loop.h"
#include "host/ui/application.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/PlayerLayer.h"
#include "iVistelUI-HD/UILayer.h"
#include "iVistelUI/App/PendingPageViewController.h"
#include "iVistelUI/App/iPhoneAppViewController.h"
#include "iVistelUI/Common/MovieData.h"

namespace {

constexpr int kNotificationTypes = 7;  // badge, sound, alert
constexpr const char* kDetailPageClass = "MovieDetailViewController";

fnd::HttpClient* g_client = nullptr;

fnd::HttpClient& Client() { return g_client ? *g_client : fnd::HttpClient::shared(); }
fnd::UserDefaults& Defaults() { return fnd::UserDefaults::standard(); }

// The token server's base, "http://host:port"; "" when the setting is empty.
std::string ServerBase() {
    std::string host = QNLogicSetting(RemoteNotification::kServerSetting);
    if (host.empty()) return "";
    if (host.find(':') == std::string::npos) host += ":" + std::to_string(RemoteNotification::kDefaultPort);
    return "http://" + host;
}

}  // namespace

const fnd::Class& RemoteNotification::class_info() {
    static const fnd::Class cls = fnd::Class::make<RemoteNotification>("RemoteNotification", [](auto& ops) {
        // The observer is registered by name, so this string has to equal the one given to
        // add_observer in init.
        ops.def("applicationDidBecomeActive:", &RemoteNotification::applicationDidBecomeActive);
        ops.def("playerAlreadyEnded", &RemoteNotification::playerAlreadyEnded);
    });
    return cls;
}

// The pointer is borrowed: the client has to outlive the reports sent through it and this
// handler's destructor, which cancels through the current client.
void RemoteNotification::useHttpClient(fnd::HttpClient* client) { g_client = client; }

// Making and init are two steps because init calls shared_from_this, which works only once a
// shared_ptr owns the object.
std::shared_ptr<RemoteNotification> RemoteNotification::create() {
    auto handler = std::make_shared<RemoteNotification>();
    handler->init();
    return handler;
}

void RemoteNotification::init() {
    ui::Application& app = ui::Application::shared();
    app.cancelAllLocalNotifications();
    app.registerForRemoteNotifications(kNotificationTypes);
    fnd::NotificationCenter::default_center().add_observer(shared_from_this(), "applicationDidBecomeActive:",
                                                           fnd::application_did_become_active);
    bRegistering_ = false;
    forceRecieveRemoteNotification_ = false;
}

RemoteNotification::~RemoteNotification() {
    fnd::NotificationCenter::default_center().remove_observer(this);
    // A running report and a queued push call are both dropped here, the latter by the same key
    // (this) it was queued with.
    if (theConncetion_) Client().cancel(theConncetion_);
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->cancel_calls(this);
}

void RemoteNotification::removeAllRemoteNotifications() {
    ui::Application& app = ui::Application::shared();
    // A badge already at 0 goes to 1 first, so that the write of 0 is a change; taking the badge
    // to 0 is what clears the app's delivered pushes on iOS.
    if (app.applicationIconBadgeNumber() == 0) app.setApplicationIconBadgeNumber(1);
    app.setApplicationIconBadgeNumber(0);
}

void RemoteNotification::didRegisterForRemoteNotificationsWithDeviceToken(const std::string& tokenDescription) {
    // Stored even when no report is due, so that applicationDidBecomeActive can send it later.
    setDeviceTokenToSetting(tokenDescription);
    if (!getShouldRegisterDeviceToken()) return;
    bRegistering_ = true;
    regesterPushNotificationSuccess(tokenDescription);
}

void RemoteNotification::didFailToRegisterForRemoteNotificationsWithError(int code) {
    regesterPushNotificationFailed(code);
}

void RemoteNotification::applicationDidBecomeActive(const fnd::Value&) {
    std::string token = getDeviceTokenFromSetting();
    if (token.empty() || !getShouldRegisterDeviceToken()) return;
    // Raised before sending and lowered by neither success nor failure, so later activations in
    // this process send nothing.
    bRegistering_ = true;
    regesterPushNotificationSuccess(token);
}

bool RemoteNotification::getShouldRegisterDeviceToken() const {
    if (bRegistering_) return false;
    if (!getPushServerRegistered()) return true;
    std::string stored = getAppVersionFrameSetting();
    if (stored.empty() || stored != getCurrentAppVersion()) return true;
    fnd::Value last = getLastRegistered();
    if (last.type() != fnd::Value::Type::date) return true;
    // The distance counts in both directions: a report 3600 seconds ago gives no new one, 90000
    // seconds ago gives one, and so does a stored date 172800 seconds ahead after the clock was
    // set back.
    double since = last.date().seconds - fnd::date_now().seconds;
    return std::fabs(since) > kReportInterval;
}

// "<0a1b 2c3d>" gives "0a1b2c3d"; brackets and spaces don't count towards the limit of 64
// characters, and a shorter token passes without padding.
std::string RemoteNotification::tokenText(const std::string& tokenDescription) {
    std::string text;
    for (char c : tokenDescription) {
        if (c == ' ' || c == '<' || c == '>') continue;
        text += c;
        if (text.size() == 64) break;
    }
    return text;
}

std::string RemoteNotification::versionText(const std::string& bundleVersion) {
    size_t dot = bundleVersion.find('.');
    if (dot == std::string::npos) return bundleVersion;
    std::string first = bundleVersion.substr(0, dot);
    std::string rest = bundleVersion.substr(dot + 1);
    std::string second = rest.substr(0, rest.find('.'));
    // "2.5.1" gives "205" and "2.15.3" gives "215": the second part is padded to two digits and
    // the parts after it are dropped. A version without a dot, such as "3", has already been
    // returned unchanged.
    return second.size() < 2 ? first + "0" + second : first + second;
}

std::string RemoteNotification::reportUrl(const std::string& tokenDescription, const std::string& bundleVersion) {
    std::string base = ServerBase();
    if (base.empty()) return "";
    return base + "/report_token?appname=iPhone&version=" + versionText(bundleVersion) +
           "&devicetoken=" + ReportManager::URLEncodedString(tokenText(tokenDescription));
}

int RemoteNotification::regesterPushNotificationSuccess(const std::string& tokenDescription) {
    fnd::HttpRequest request;
    request.url = reportUrl(tokenDescription, getCurrentAppVersion());
    request.time_out = kReportTimeOut;
    request.use_cookies = false;
    // Held weakly, so that a report under way doesn't keep the handler alive.
    std::weak_ptr<RemoteNotification> weak = std::static_pointer_cast<RemoteNotification>(shared_from_this());
    theConncetion_ = Client().start(std::move(request), [weak](const fnd::HttpResponse& response) {
        auto self = weak.lock();
        if (!self) return;
        self->theConncetion_ = 0;
        // Only a reply the server took counts; anything else waits for the next process.
        if (response.ok() && response.status >= 200 && response.status < 300) self->connectionDidFinishLoading();
    });
    return 0;
}

void RemoteNotification::connectionDidFinishLoading() {
    // Together these three values keep the next process from reporting again for a day; a failed
    // report leaves them as they were.
    setLastRegistered(fnd::date_now());
    setAppVersionToSetting(getCurrentAppVersion());
    setPushServerRegistered(true);
}

void RemoteNotification::didReceiveRemoteNotification() {
    if (!forceRecieveRemoteNotification_ && fnd::Application::shared().state() == fnd::AppState::active) return;
    PlayerLayer* player = appPlayerLayer();
    if (player && player->isPlaying()) {
        // The target is set before the quit begins; the payload stays in dictUserInfo_ for
        // playerAlreadyEnded to open.
        player->setForceQuitTarget(shared_from_this());
        player->quitPlayerAnimated(false);
        return;
    }
    std::weak_ptr<RemoteNotification> weak = std::static_pointer_cast<RemoteNotification>(shared_from_this());
    if (fnd::RunLoop* loop = fnd::RunLoop::main())
        loop->call_after(0, [weak] {
            // The payload is read when the call runs, not when it is queued, so a newer one set in
            // between is the one opened.
            if (auto self = weak.lock()) self->processRemoteNotification(self->dictUserInfo_);
        }, this);
}

int RemoteNotification::processRemoteNotification(const fnd::Value& payload) {
    UILayer* layer = appUILayer();
    std::shared_ptr<iPhoneAppViewController> tabs = layer ? layer->ctrlApp() : nullptr;
    if (tabs && tabs->rcmmdBtn()) tabs->onTabbarBtnClick(tabs->rcmmdBtn());
    // The ids are copied out here because payload may refer to dictUserInfo_ itself, which is
    // cleared further down.
    int messageId = payload["messageid"].int_value();
    int movieId = payload["movieId"].int_value();
    int movieType = payload["movieType"].int_value();
    if (tabs && tabs->presentedViewController()) tabs->dismissViewControllerAnimated(false);
    MovieData movie;
    movie.movieId = movieId;
    movie.movieType = movieType;
    std::shared_ptr<MovieData> copy = MovieData::movieDataCopy(&movie);
    std::shared_ptr<ui::ViewController> detail = makePageOfClass(kDetailPageClass);
    if (detail->responds_to("initWithMovieData:")) detail->perform("initWithMovieData:", fnd::Value(copy));
    if (tabs && detail->responds_to("setParent:")) detail->perform("setParent:", fnd::Value(fnd::Ref(tabs)));
    // Without the tabs nothing is presented, yet the payload is still cleared and the push
    // reported.
    if (tabs) QNCommonKits::presentModalViewController1(detail, "", false, tabs, true);
    dictUserInfo_ = fnd::Value();
    ReportManager::sharedInstance()->reportRemoteNotification(fnd::Value::array({messageId, movieId}));
    return 0;
}

void RemoteNotification::playerAlreadyEnded(const fnd::Value&) {
    // The target is dropped whether or not a push waits; the nil test below keeps an ordinary end
    // of a movie from opening a page.
    if (PlayerLayer* player = appPlayerLayer()) player->setForceQuitTarget(nullptr);
    if (!dictUserInfo_.is_nil()) processRemoteNotification(dictUserInfo_);
}

std::string RemoteNotification::getCurrentAppVersion() { return QNCommonKits::getAppVersion(); }

std::string RemoteNotification::getDeviceTokenFromSetting() const { return Defaults().string_for_key(kDeviceTokenKey); }
void RemoteNotification::setDeviceTokenToSetting(const std::string& token) {
    Defaults().set_string(kDeviceTokenKey, token);
    Defaults().synchronize();
}
fnd::Value RemoteNotification::getLastRegistered() const { return Defaults().object_for_key(kLastRegisteredKey); }
void RemoteNotification::setLastRegistered(fnd::Date date) {
    Defaults().set_object(kLastRegisteredKey, fnd::Value(date));
    Defaults().synchronize();
}
bool RemoteNotification::getPushServerRegistered() const { return Defaults().bool_for_key(kRegisteredKey); }
void RemoteNotification::setPushServerRegistered(bool registered) {
    Defaults().set_bool(kRegisteredKey, registered);
    Defaults().synchronize();
}
std::string RemoteNotification::getAppVersionFrameSetting() const { return Defaults().string_for_key(kAppVersionKey); }
void RemoteNotification::setAppVersionToSetting(const std::string& version) {
    Defaults().set_string(kAppVersionKey, version);
    Defaults().synchronize();
}
