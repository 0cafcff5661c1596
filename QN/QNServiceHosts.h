// The hosts of the service that the kit and the logic modules build their
// addresses with. They are settings: the application sets them at its start
// from its configuration, a test sets its own. Each is a host name with an
// optional ":port", without scheme or trailing "/".
#pragma once

#include <string>

struct QNServiceHosts {
    std::string api_host;            // the catalogue API ("/api.php?")
    std::string data_host;           // detail and sub-detail data
    std::string picture_host;        // video and music pictures
    std::string movie_picture_host;  // movie pictures
    std::string store_host = {};     // the app store's review pages ("itms-apps://")
    std::string mobile_web_host = {};  // the mobile web pages of movies and episodes
    // The web pages a shared movie links to.
    std::string vod_web_host = {};            // movies and series ("/v/...")
    std::string entertainment_web_host = {};  // entertainment clips ("/vod/...")
    std::string news_web_host = {};           // news videos ("/news/vod/...")
    std::string home_web_host = {};           // the service's home page (music)
    std::string maker_mobile_host = {};       // the maker's mobile site: the app's download page
};

// A copy of the hosts in force; any thread.
QNServiceHosts QNGetServiceHosts();
void QNSetServiceHosts(const QNServiceHosts& hosts);
