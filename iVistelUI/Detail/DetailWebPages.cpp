/*
 * Builds page addresses as strings from movie and episode ids, asking QNGetServiceHosts for the
 * host names at each call and keeping no state.
 */
#include "iVistelUI/Detail/DetailWebPages.h"

#include "QN/QNServiceHosts.h"
#include "iVistelUI/Common/MovieData.h"

namespace {

std::string page_url(const std::string& path) {
    return "http://" + QNGetServiceHosts().mobile_web_host + path + ".shtml?d=iphone";
}

std::string movie_path(int movieId) {
    // The integer division makes a folder of a thousand ids: 12345 gives "/a/12/12345" and 987
    // gives "/a/0/987".
    return "/a/" + std::to_string(movieId / 1000) + "/" + std::to_string(movieId);
}

// "/<n / 1000>/<n>"
std::string grouped(int n) { return "/" + std::to_string(n / 1000) + "/" + std::to_string(n); }

}  // namespace

std::string detailMobilePageUrl(int movieId) { return page_url(movie_path(movieId)); }

std::string detailEpisodeMobilePageUrl(int movieId, int subid) {
    // The episode's id goes after the movie's path but before page_url adds the suffix and query.
    return page_url(movie_path(movieId) + "/" + std::to_string(subid));
}

std::string detailShareUrl(int movieType, int movieId, std::optional<int> subid) {
    const QNServiceHosts hosts = QNGetServiceHosts();
    switch (movieType) {
        case MOVIE_TYPE_ENTERTAINMENT:
            if (!subid) return detailMobilePageUrl(movieId);
            return "http://" + hosts.entertainment_web_host + "/vod" + grouped(*subid) + ".shtml";
        case MOVIE_TYPE_NEWS:
            if (!subid) return detailMobilePageUrl(movieId);
            return "http://" + hosts.news_web_host + "/news/vod" + grouped(*subid) + ".shtml";
        case MOVIE_TYPE_MUSIC:
            // Music ignores both ids.
            return "http://" + hosts.home_web_host + "/";
        default:
            // Here a missing episode becomes 0 instead of falling back to the mobile page: movie
            // 12345 without one ends in "/v/12/12345/0.shtml".
            return "http://" + hosts.vod_web_host + "/v" + grouped(movieId) + "/" + std::to_string(subid.value_or(0)) +
                   ".shtml";
    }
}

std::string detailAppDownloadPageUrl() {
    return "http://" + QNGetServiceHosts().maker_mobile_host + "/m_download.html?p=vistel";
}
