// The pre-roll ad records the player control exchanges with the ads module
// (module 19) through IMovieInfoHost::ReqBeforeBatchAds: the player fills a
// request with its guest id and the movie id; the answer carries up to ten
// ads, filled from entry 0, with their count and their summed length.
#pragma once

#include <cstdint>
#include <string>

#define ADS_BEFORE_BATCH_MAX 10

// One ad played before a movie; names in comments are those of the ad list.
struct AdsInfo {
    int32_t adId = 0;            // ad_id
    int32_t adLen = 0;           // ad_len, seconds
    int32_t sdkProvider = 0;     // who monitors it: 0 the service, 1 and 2 the monitoring clients
    uint32_t adUrlNumber = 0;    // the link kind, an attribute of ad_url
    int32_t sdkCompany = 0;
    std::string playUrl;         // ad_play_url: the ad's media
    std::string adUrl;           // ad_url: where a tap leads
    std::string clickReportUrl;  // ad_click_tj_url
    std::string clickOutReportUrl;     // ad_click_out_tj_url
    std::string otherReportUrl;        // ad_other_tj_url
    std::string startPvUrl;            // startPv
    std::string startPv3Url;           // startpv3
    std::string startLinkUrl;          // startLink
    std::string thirdClickMonitorUrl;  // thirdClickMonitorUrl
};

// Both the request and the answer.
struct ReqBeforeBatchAdsParams {
    int32_t result = 0;        // 0 the list was read, else the failure's code
    int32_t guestId = 0;       // the asking player control's serial number
    int32_t count = 0;         // ads in entries, 0 to 10
    int32_t currentIndex = 0;  // the player's: ads started
    int32_t movieId = 0;       // set by the player in a request
    int32_t reserved1 = 0;
    int32_t totalLength = 0;   // the summed adLen of entries 0 to count - 1
    int32_t remainLength = 0;  // the player's
    int32_t reserved2 = 0;
    AdsInfo entries[ADS_BEFORE_BATCH_MAX];
    int32_t reserved3 = 0;
};
