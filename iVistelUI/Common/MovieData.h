// MovieData: the screens' movie model, and LaunchAdInfo, the launch ad of
// the poster screen (a MovieData with the ad's fields filled). Plain fields;
// the keyed archive and the other screens' fields come with the screens that
// use them.
#pragma once

#include <memory>
#include <string>

#include "host/foundation/object.h"

class MovieData : public fnd::Subclass<MovieData> {
public:
    static const fnd::Class& class_info();  // "MovieData"

    // A new model with the identity and display fields of movie (id, type,
    // sub id, name, brief, thumbnail path and URL, score); null for null.
    static std::shared_ptr<MovieData> movieDataCopy(const MovieData* movie);

    void setDetailUrl(std::string url) { detailUrl = std::move(url); }

    int movieId = 0;
    int movieType = 0;
    int tv_subid = 0;
    std::string name;
    std::string breif;
    std::string thumbnailPath;  // a picture on the device
    std::string thumbnailURL;
    float score = 0;
    std::string detailUrl;

    // Ad fields.
    int action = 0;             // 1 web page, 2 and 3 outside the app, 4 play
    std::string actionUrl;
    int sdkProvider = 0;        // monitor kind of the ad's report URLs
    std::string adsReportUrl;   // impression
    std::string adsOtherClickReportUrl;
    std::string adsOtherReportUrl;
    std::string adsEndPvUrl;
    std::string adsEndLinkUrl;
    std::string thirdClickMonitorUrl;
    int adsHoldSeconds = 0;
    bool bAdsShowAdsInterval = false;
    int adsShowInternal = 0;    // seconds between two foreground posters
    std::string adsMaterialDelTime;  // milliseconds since 1970, as text
};

class LaunchAdInfo : public fnd::Subclass<LaunchAdInfo, MovieData> {
public:
    static const fnd::Class& class_info();  // "LaunchAdInfo"
};
