// The mobile web pages of a movie and of one of its episodes on the
// service's mobile web host (a setting), which the detail page opens in the
// system browser when the movie may not be played in the app:
// "/a/<id / 1000>/<id>.shtml?d=iphone" and
// "/a/<id / 1000>/<id>/<subid>.shtml?d=iphone". Any thread.
#pragma once

#include <string>

std::string detailMobilePageUrl(int movieId);
std::string detailEpisodeMobilePageUrl(int movieId, int subid);
