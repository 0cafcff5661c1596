#include "iVistelUI/Detail/DetailWebPages.h"

#include "QN/QNServiceHosts.h"

namespace {

std::string page_url(const std::string& path) {
    return "http://" + QNGetServiceHosts().mobile_web_host + path + ".shtml?d=iphone";
}

std::string movie_path(int movieId) {
    return "/a/" + std::to_string(movieId / 1000) + "/" + std::to_string(movieId);
}

}  // namespace

std::string detailMobilePageUrl(int movieId) { return page_url(movie_path(movieId)); }

std::string detailEpisodeMobilePageUrl(int movieId, int subid) {
    return page_url(movie_path(movieId) + "/" + std::to_string(subid));
}
