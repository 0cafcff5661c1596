// The two ad-monitoring clients the report manager hands ad URLs to. These
// stand-ins GET every URL they are told, through the HTTP client given, and
// ignore the replies.
#pragma once

#include <string>

#include "host/foundation/http_client.h"

class AdMonitorClient {
public:
    void reportAction(fnd::HttpClient& client, const std::string& url);
};

class AdTrackingClient {
public:
    void configure(fnd::HttpClient& client, const std::string& configUrl);
    void reportViewed(fnd::HttpClient& client, const std::string& url);
    const std::string& configUrl() const { return m_configUrl; }

private:
    std::string m_configUrl;
};

// Starts a GET whose reply nobody reads.
void AdClientGet(fnd::HttpClient& client, const std::string& url);
