// The two ad-monitoring clients the report manager hands ad URLs to. These
// stand-ins GET every URL they are told, through the HTTP client given, and
// ignore the replies; the tracking client only records the app's life-cycle
// notices.
#pragma once

#include <string>
#include <vector>

#include "host/foundation/http_client.h"

class AdMonitorClient {
public:
    void reportAction(fnd::HttpClient& client, const std::string& url);
};

class AdTrackingClient {
public:
    enum Notice { EnteredBackground, EnteredForeground, WillTerminate };

    void configure(fnd::HttpClient& client, const std::string& configUrl);
    void reportViewed(fnd::HttpClient& client, const std::string& url);
    const std::string& configUrl() const { return m_configUrl; }
    void notice(Notice what) { m_notices.push_back(what); }
    const std::vector<Notice>& notices() const { return m_notices; }

private:
    std::string m_configUrl;
    std::vector<Notice> m_notices;
};

// Starts a GET whose reply nobody reads.
void AdClientGet(fnd::HttpClient& client, const std::string& url);
