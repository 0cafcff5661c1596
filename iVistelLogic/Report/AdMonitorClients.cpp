/*
 * Sends ad URLs as GET requests without cookies through the HTTP client the caller hands in, and
 * drops the replies.
 */
#include "iVistelLogic/Report/AdMonitorClients.h"

void AdClientGet(fnd::HttpClient& client, const std::string& url) {
    // An empty URL sends nothing, so configure with one only stores it.
    if (url.empty()) return;
    fnd::HttpRequest request;
    request.url = url;
    request.use_cookies = false;
    client.start(std::move(request), [](const fnd::HttpResponse&) {});
}

void AdMonitorClient::reportAction(fnd::HttpClient& client, const std::string& url) { AdClientGet(client, url); }

void AdTrackingClient::configure(fnd::HttpClient& client, const std::string& configUrl) {
    m_configUrl = configUrl;
    AdClientGet(client, configUrl);
}

void AdTrackingClient::reportViewed(fnd::HttpClient& client, const std::string& url) { AdClientGet(client, url); }
