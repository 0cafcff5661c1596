// ReportManager: the app's one sender of usage statistics and ad-monitor
// URLs, a platform object with one shared instance made on first use on the
// main thread and kept for the process.
//
// Usage events (launch, page view, click, action, movie play, notification
// opened) each become one fire-and-forget GET of the statistics endpoint
// (setting "ui.service.stat", its root followed by "?u=<event>&u1=..."),
// sent through the HTTP client only while the network is reachable; every
// value is percent-encoded (UTF-8) on its own, so no value can split or add
// keys. An event whose arguments fail its check returns false, sends nothing.
//
// Ad URLs (http or https only) go by monitor kind: 0 to the service through
// an in-memory queue sent one URL at a time (a failed URL, or a reply that is
// not 2xx/3xx, stays first until another URL is queued), 1 to the
// ad-monitoring client, 2 to the ad-tracking client (system 6.0 and later),
// anything else nowhere. The tracking client is configured at creation from
// "/ad/iphone/xml/sdkconfig.xml" on the ad host (setting "ui.service.ad").
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/foundation/http_client.h"
#include "host/foundation/object.h"
#include "host/foundation/reachability.h"

class AdMonitorClient;
class AdTrackingClient;

// One usage event on its way to the HTTP client.
class ReportInfo : public fnd::Subclass<ReportInfo> {
public:
    static const fnd::Class& class_info();
    int reportID = 0;
    std::string reportURL;
    bool reported = false;
};

// Monitor kinds of an ad URL.
enum ReportAdMonitorKind { REPORT_AD_SERVICE = 0, REPORT_AD_MONITOR = 1, REPORT_AD_TRACKING = 2 };

class ReportManager : public fnd::Subclass<ReportManager> {
public:
    static const fnd::Class& class_info();
    static std::shared_ptr<ReportManager> sharedInstance();

    // Set before the shared instance is made (tests, the shell): the HTTP
    // client of every request (null: the process's shared one) and the
    // interface list the reachability is read from (null: the system's).
    static void useHttpClient(fnd::HttpClient* client);
    static void useInterfaceSource(std::shared_ptr<fnd::InterfaceSource> source);

    ReportManager();
    ~ReportManager();

    bool reportLaunch();  // the first call of the process only
    bool reportPV(int pageType, const fnd::Value& ids, const fnd::Value& param);
    bool reportClick(int pageType, const fnd::Value& ids, const fnd::Value& movieId, const fnd::Value& clickId);
    bool reportAction(const fnd::Value& action, const fnd::Value& userData);
    bool reportMoviePlay(int videoType, const fnd::Value& movieId, const fnd::Value& subId, int displayLevel,
                         const fnd::Value& playTime, const fnd::Value& firstCache, int interruptionNumber);
    bool reportRemoteNotification(const fnd::Value& items);

    void reportAdUrl(const std::string& url, int sdkProvider);
    // "" queues nothing and only sends the queue's head when nothing is in flight.
    void reportAdManually(const std::string& url, int urlType);

    static std::string URLEncodedString(const std::string& text);
    bool isMobileTrackingAvailable() const;
    AdTrackingClient& trackingClient() { return *m_trackingClient; }
    std::string getBaseQuery();
    std::string getTailQuery(int first) const;
    std::string appendAppIOSInfo(const std::string& url) const;
    // false when the network is not reachable or no statistics host is set.
    bool startReport(ReportInfo& info);

    size_t queuedAdCount() const { return reqQueue.size(); }
    bool adInFlight() const { return reqConnection != 0; }

private:
    std::string eventUrl(const char* name) const;  // "" without a statistics host
    bool report(const char* name, const std::string& keys);
    void connectionDidFinishLoading();
    void connectionDidFail();
    fnd::HttpClient& client() const;

    int reportId = 1;
    std::string _peerid;
    std::string _dxeVersion;
    std::string _vistelVersion;
    std::unique_ptr<fnd::Reachability> _objReachability;
    std::vector<std::string> reqQueue;
    fnd::RequestId reqConnection = 0;
    std::unique_ptr<AdMonitorClient> m_monitorClient;
    std::unique_ptr<AdTrackingClient> m_trackingClient;
};

// The bridges of the logic modules.
void qnzv_report_launch();
// Nothing for an empty action; an empty user data goes as none.
void qnzv_report_action(const std::string& action, const std::string& userData);
void qnzv_report_ad_url(const std::string& url, int sdkProvider);
