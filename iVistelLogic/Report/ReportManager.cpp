/*
 * Builds the app's statistics URLs from numbered keys and sends them, and passes ad URLs on to the
 * monitor client, the tracking client or its own queue. Statistics go out at once through
 * startReport and are not kept when they cannot be sent. Service ad URLs wait in reqQueue, one
 * request at a time, and leave it only after a good reply. The free functions at the end reach all
 * this through the shared manager.
 */
#include "iVistelLogic/Report/ReportManager.h"

#include <atomic>
#include <cstdlib>

#include "QN/QNFramework.h"
#include "QN/QNModuleManager.h"
#include "host/device_info.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/Kits/qn_platform_port.h"
#include "iVistelLogic/Report/AdMonitorClients.h"
#include "iVistelLogic/Report/UIDeviceExtension.h"
#include "manager/dxe_interface.h"

namespace {

constexpr int kPageTypeFirst = 1;
constexpr int kPageTypeLast = 18;
constexpr double kAdTimeOut = 60;

// Borrowed, not owned: the client must outlive its use here, and null means the shared one.
// g_interfaces is read only in the constructor, so useInterfaceSource has to come before the
// manager is made.
fnd::HttpClient* g_client = nullptr;
std::shared_ptr<fnd::InterfaceSource> g_interfaces;
// Process-wide: set by the first launch report, never cleared.
std::atomic<bool> g_launchReported{false};

bool IsHttpUrl(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

// The "%@" text of a value: a text as it is, nil as "(null)", numbers in decimal.
std::string ValueText(const fnd::Value& value) {
    return value.type() == fnd::Value::Type::string ? value.text() : value.description();
}

// Key(7, "3") gives "&u7=3". The value is escaped here, so callers pass it raw; escaping it before
// would do it twice.
std::string Key(int number, const std::string& value) {
    return "&u" + std::to_string(number) + "=" + ReportManager::URLEncodedString(value);
}

// "id1:a,id2:b" of the ids in order.
std::string IdList(const fnd::Value& ids) {
    // Ids 15 and 27 give "id1:15,id2:27". URLEncodedString leaves ":" and "," as they are, so the
    // list stays readable in the URL.
    std::string list;
    for (size_t i = 0; i < ids.count(); ++i) {
        if (i > 0) list += ",";
        list += "id" + std::to_string(i + 1) + ":" + ValueText(ids.at(i));
    }
    return list;
}

std::string SystemVersion() { return host::device_info().system_version; }

}  // namespace

const fnd::Class& ReportInfo::class_info() {
    static const fnd::Class cls = fnd::Class::make<ReportInfo>("ReportInfo");
    return cls;
}

const fnd::Class& ReportManager::class_info() {
    static const fnd::Class cls = fnd::Class::make<ReportManager>("ReportManager");
    return cls;
}

std::shared_ptr<ReportManager> ReportManager::sharedInstance() { return qn_globalClassObject<ReportManager>(); }

void ReportManager::useHttpClient(fnd::HttpClient* client) { g_client = client; }

void ReportManager::useInterfaceSource(std::shared_ptr<fnd::InterfaceSource> source) {
    g_interfaces = std::move(source);
}

namespace {
// Building a std::string from a null pointer is undefined, hence this step for the engine's texts.
std::string TextOrEmpty(const char* text) { return text ? text : ""; }
}  // namespace

fnd::HttpClient& ReportManager::client() const { return g_client ? *g_client : fnd::HttpClient::shared(); }

ReportManager::ReportManager()
    : _peerid(TextOrEmpty(dxe_get_peerid())),  // null before the engine has started
      _dxeVersion(TextOrEmpty(dxe_get_version())),
      _vistelVersion(QNLogicSetting("system.ui_version")),
      // Its status is read at each send; no change needs to be heard.
      _objReachability(std::make_unique<fnd::Reachability>(g_interfaces)),
      m_monitorClient(std::make_unique<AdMonitorClient>()),
      m_trackingClient(std::make_unique<AdTrackingClient>()) {
    reqQueue.reserve(5);
    std::string adHost = QNLogicSetting("ui.service.ad");
    // The tracking client gets its configuration only where reportAdUrl would also use it. The GET
    // goes out from the constructor, so a client set by useHttpClient later is too late for it.
    if (isMobileTrackingAvailable() && !adHost.empty())
        m_trackingClient->configure(client(), adHost + "/ad/iphone/xml/sdkconfig.xml");
    qn_loadLogicModule(MODULE_USER);  // answers the user id of the base query
}

// An ad reply that comes later finds no manager and is dropped.
ReportManager::~ReportManager() = default;

// Works byte by byte, so a character of several bytes gives several escapes: bytes C3 A9 become
// "%C3%A9", and a space "%20". The unsigned char keeps the two hex indexes within 0 to 15.
std::string ReportManager::URLEncodedString(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_' || c == '.' || c == '~' || c == ':' || c == ',';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Compares as a number, not as text, so "10.1" counts as above 6. Of "9.3.5" only 9.3 is read, and
// an empty version gives 0, which means not available.
bool ReportManager::isMobileTrackingAvailable() const { return std::atof(SystemVersion().c_str()) >= 6.0; }

std::string ReportManager::getBaseQuery() {
    // Asked afresh for each report, so a change of user shows in the next one. A nil id is sent as
    // "(null)", escaped to "%28null%29".
    fnd::Value userId = qn_protoCallGet("userId:", fnd::Value());
    return Key(1, _peerid) + Key(2, ValueText(userId)) + Key(3, qn_get_app_version()) +
           Key(4, UIDeviceExtension::deviceModelStr()) + Key(5, "0") + Key(6, SystemVersion());
}

// Takes the numbers first and first + 1, so first must lie above the report's own keys:
// reportLaunch passes 7, right after the base query's u1 to u6.
std::string ReportManager::getTailQuery(int first) const {
    return Key(first, _vistelVersion) + Key(first + 1, _dxeVersion);
}

std::string ReportManager::appendAppIOSInfo(const std::string& url) const {
    return url + "&u1=" + URLEncodedString(_peerid) + "&u2=" + URLEncodedString(qn_get_app_version()) + "&u3=0" +
           "&u4=" + URLEncodedString(SystemVersion());
}

// Without a host the result is empty, and startReport then sends nothing. The URL already holds a
// query, so keys can follow with "&".
std::string ReportManager::eventUrl(const char* name) const {
    std::string host = QNLogicSetting("ui.service.stat");
    if (host.empty()) return std::string();
    return host + "/?u=" + name;
}

bool ReportManager::startReport(ReportInfo& info) {
    // A report made while the network is unreachable is not queued for later.
    if (info.reportURL.empty() || _objReachability->status() == fnd::NetworkStatus::not_reachable) return false;
    fnd::HttpRequest request;
    request.url = info.reportURL;  // its values are escaped already
    request.use_cookies = false;
    client().start(std::move(request), [](const fnd::HttpResponse&) {});
    // Says that the request was started, not that the service received it; the reply is ignored.
    info.reported = true;
    return true;
}

bool ReportManager::report(const char* name, const std::string& keys) {
    auto info = std::make_shared<ReportInfo>();
    info->reportID = reportId++;
    std::string base = eventUrl(name);
    if (!base.empty()) info->reportURL = base + keys;
    startReport(*info);
    // True means the arguments were accepted and a report was made up; it does not tell whether
    // startReport sent it.
    return true;
}

bool ReportManager::reportLaunch() {
    // Sets the flag and reads its old value in one step, so a single caller gets through. It is
    // set before sending, so a launch report that fails is not repeated in this process.
    if (g_launchReported.exchange(true)) return false;
    return report("iphone_launch", getBaseQuery() + getTailQuery(7));
}

bool ReportManager::reportPV(int pageType, const fnd::Value& ids, const fnd::Value& param) {
    if (pageType < kPageTypeFirst || pageType > kPageTypeLast) return false;
    // These two page types carry an extra value in u9 and are refused without it; for the others
    // param is ignored.
    bool withParam = pageType == 7 || pageType == 8;
    if (withParam && param.is_nil()) return false;
    std::string keys = getBaseQuery() + Key(7, std::to_string(pageType));
    if (!ids.is_nil()) keys += Key(8, IdList(ids));
    if (withParam) keys += Key(9, ValueText(param));
    // The tail starts at 10 even when u8 or u9 is left out, so each number keeps its meaning: page
    // type 3 without ids sends u1 to u7, then u10 and u11.
    return report("iphone_pv", keys + getTailQuery(10));
}

bool ReportManager::reportClick(int pageType, const fnd::Value& ids, const fnd::Value& movieId,
                                const fnd::Value& clickId) {
    if (pageType < kPageTypeFirst || pageType > kPageTypeLast || clickId.is_nil()) return false;
    std::string keys = getBaseQuery() + Key(7, std::to_string(pageType));
    // The numbers differ from reportPV: the movie id is u9, the id list u10 and u8 is not used. A
    // missing value leaves a gap rather than moving the later keys.
    if (!movieId.is_nil()) keys += Key(9, ValueText(movieId));
    if (!ids.is_nil()) keys += Key(10, IdList(ids));
    keys += Key(11, ValueText(clickId));
    return report("iphone_click", keys + getTailQuery(12));
}

bool ReportManager::reportAction(const fnd::Value& action, const fnd::Value& userData) {
    if (action.is_nil()) return false;
    std::string keys = getBaseQuery() + Key(7, ValueText(action));
    if (!userData.is_nil()) keys += Key(8, ValueText(userData));
    return report("iphone_action", keys + getTailQuery(9));
}

bool ReportManager::reportMoviePlay(int videoType, const fnd::Value& movieId, const fnd::Value& subId,
                                    int displayLevel, const fnd::Value& playTime, const fnd::Value& firstCache,
                                    int interruptionNumber) {
    // firstCache is not required; when nil it goes out as the text "(null)".
    if (movieId.is_nil() || subId.is_nil() || playTime.is_nil()) return false;
    std::string keys = getBaseQuery() + Key(7, std::to_string(videoType)) + Key(8, ValueText(movieId)) +
                       Key(9, ValueText(subId)) + Key(10, std::to_string(displayLevel)) +
                       Key(11, ValueText(playTime)) + Key(12, ValueText(firstCache)) +
                       Key(13, std::to_string(interruptionNumber));
    return report("iphone_vod", keys + getTailQuery(14));
}

bool ReportManager::reportRemoteNotification(const fnd::Value& items) {
    if (items.type() != fnd::Value::Type::array || items.count() < 2) return false;
    // This event has its own numbering without the base query or the tail, so u2 and u3 are the
    // first two items here; further items are ignored.
    std::string keys = Key(1, _peerid) + Key(2, ValueText(items.at(0))) + Key(3, ValueText(items.at(1))) +
                       Key(4, _vistelVersion);
    return report("iphone_notification_message", keys);
}

void ReportManager::reportAdUrl(const std::string& url, int sdkProvider) {
    if (!IsHttpUrl(url)) return;
    switch (sdkProvider) {
    case REPORT_AD_TRACKING:
        // On a system below 6 the URL is dropped, not passed to another client.
        if (isMobileTrackingAvailable()) m_trackingClient->reportViewed(client(), url);
        break;
    case REPORT_AD_MONITOR: m_monitorClient->reportAction(client(), url); break;
    // Type 1 queues the URL unchanged. CReport has already added u1 to u4, and type 0 would append
    // them again.
    case REPORT_AD_SERVICE: reportAdManually(url, 1); break;
    default: break;
    }
}

void ReportManager::reportAdManually(const std::string& url, int urlType) {
    // An empty text fails the test and adds nothing, so such a call only moves the queue on;
    // connectionDidFinishLoading relies on that.
    if (IsHttpUrl(url)) reqQueue.push_back(urlType == 0 ? appendAppIOSInfo(url) : url);
    // A non-zero reqConnection means a request is under way, and the new URL just waits behind it.
    if (reqQueue.empty() || reqConnection != 0) return;
    fnd::HttpRequest request;
    request.url = reqQueue.front();
    request.cache_policy = fnd::CachePolicy::none;
    request.time_out = kAdTimeOut;
    request.use_cookies = false;
    // Held weakly, so a pending request does not keep the manager alive.
    std::weak_ptr<ReportManager> self = std::static_pointer_cast<ReportManager>(shared_from_this());
    reqConnection = client().start(std::move(request), [self](const fnd::HttpResponse& response) {
        std::shared_ptr<ReportManager> manager = self.lock();
        if (!manager) return;
        // A reply the service refused counts as a failure: the URL stays first.
        if (response.ok() && response.status >= 200 && response.status < 400)
            manager->connectionDidFinishLoading();
        else
            manager->connectionDidFail();
    });
}

void ReportManager::connectionDidFinishLoading() {
    // Must be cleared before the call below, which would otherwise return at once and leave the
    // queue standing. The sent URL is likewise removed first, or it would be sent again.
    reqConnection = 0;
    if (reqQueue.empty()) return;
    reqQueue.erase(reqQueue.begin());
    reportAdManually(std::string(), 0);
}

// Leaves the URL at the front without trying again, so a dead network causes no loop. If A failed
// and B is reported later, the queue is A, B and A goes out first.
void ReportManager::connectionDidFail() { reqConnection = 0; }

void qnzv_report_launch() { ReportManager::sharedInstance()->reportLaunch(); }

void qnzv_report_action(const std::string& action, const std::string& userData) {
    // Empty texts stand for absent ones here: no action sends nothing, and empty user data becomes
    // nil, so that u8 is left out instead of being sent blank.
    if (action.empty()) return;
    ReportManager::sharedInstance()->reportAction(fnd::Value(action),
                                                  userData.empty() ? fnd::Value() : fnd::Value(userData));
}

void qnzv_report_ad_url(const std::string& url, int sdkProvider) {
    ReportManager::sharedInstance()->reportAdUrl(url, sdkProvider);
}
