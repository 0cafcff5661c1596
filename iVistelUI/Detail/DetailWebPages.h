// The web pages of a movie that the detail page opens or links to, each on
// its host of the service's sites (settings).
//
// Mobile pages, opened in the system browser when the movie may not be
// played in the app: "/a/<id / 1000>/<id>.shtml?d=iphone" and
// "/a/<id / 1000>/<id>/<subid>.shtml?d=iphone".
//
// Share links, by movie type: an entertainment clip (101)
// "/vod/<subid / 1000>/<subid>.shtml" and a news video (102)
// "/news/vod/<subid / 1000>/<subid>.shtml" of the episode, music (103) the
// service's home page "/", any other movie "/v/<id / 1000>/<id>/<subid>.shtml".
// A clip or news video without a known episode links the movie's mobile page.
//
// The app's download page on the maker's mobile site. Any thread.
#pragma once

#include <optional>
#include <string>

std::string detailMobilePageUrl(int movieId);
std::string detailEpisodeMobilePageUrl(int movieId, int subid);
// subid: the episode's, none when no episode is known.
std::string detailShareUrl(int movieType, int movieId, std::optional<int> subid);
std::string detailAppDownloadPageUrl();
