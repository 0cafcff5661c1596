// CPoster: logic module 1, the launch screen's data. It keeps the loading
// pictures' settings of the application configuration, downloads the loading
// background and the loading GIF into the configuration directory, fetches
// the launch-poster ad (the XML ad list of position 1889 on the ad-list host,
// setting "ui.service.ad_list": host and port; empty: never asked),
// keeps the reply as "ads/launch_ads.xml" in the cache for the next launch
// and downloads the ad's picture into the cache's "ads/" folder.
//
// A picture is saved only under a name the service gives as the last path
// component of its URL, and only when that name is one safe component ending
// in ".png", ".jpg", ".jpeg" or ".gif"; any other URL is not fetched and its
// local path stays empty (the configuration directory also holds the
// engine's store and the configuration itself).
//
// Both the list request and the cache read replace the one launch ad and end
// in "rspGotLaunchPosterAds:" without a payload: the protocol centre reads
// the module's current ad. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "QN/QNModuleManager.h"
#include "iVistelLogic/DataProxy/CDataProxy.h"

struct _APP_CONFIG_DATA;

// Request tags of module 1.
enum PosterRequestTag : int {
    POSTER_TAG_LOADING_BG = 2,
    POSTER_TAG_LAUNCH_ADS = 4,
    POSTER_TAG_LAUNCH_AD_PICTURE = 5,
    POSTER_TAG_LOADING_GIF = 6,
};

#define POSTER_AD_HOST_KEY "ui.service.ad_list"
#define POSTER_LAUNCH_AD_POSITION 1889
#define POSTER_ADS_FILE_NAME "launch_ads.xml"
#define POSTER_RESULT_UNREAD -1      // a launch ad no reply has filled yet
#define POSTER_RESULT_NO_CACHE_DIR -1  // requestLaunchPosterAds without a cache directory

// One launch-poster ad; a later "ad_info" of a reply overwrites an earlier one field by field.
struct _LaunchPosterAdsType {
    int32_t sdkProvider = 0;           // monitor kind; no element of the reply fills it
    std::string thirdClickMonitorUrl;  // no element of the reply fills it
    std::string clickReportUrl;        // ad_click_tj_url
    std::string otherReportUrl;        // ad_other_tj_url
    std::string otherClickReportUrl;   // ad_other_tj_click_url
    std::string endPvUrl;              // endPv
    std::string endLinkUrl;            // endLink
    int32_t holdSeconds = 0;           // holdSeconds
    int32_t showAdsIntervalValid = 0;  // 1 when isValidShowAdsInternalWhenActiveApp is 1
    int32_t showAdsInterval = 0;       // showAdsInternalWhenActiveApp
    std::string materialDelTime;       // materialDelTime
    std::string adUrl;                 // text of ad_url
    std::string pictureUrl;            // url_big_poster
    uint64_t adId = 0;                 // attribute ad_id of ad_url
    int32_t action = 0;                // attribute action of ad_url
    std::string title;                 // title
    int32_t result = POSTER_RESULT_UNREAD;  // 0 once a reply was read, else the request's or parse's result
};

// The loading pictures' settings and local files.
struct PosterInfo {
    int32_t loadingMaxTimeout = 0;
    int32_t gifVisible = 0;
    int32_t gifLeft = 0;
    int32_t gifTop = 0;
    std::string loadingBgUrl;
    std::string loadingBgRetinaUrl;  // the 640 by 1136 (or retina) background
    std::string loadingGifUrl;
    std::string loadingPicturePath;  // by the screen: the 4-inch file, else the other
    std::string loadingGifPath;
};

class CPoster : public QNWX::IQNModule, public IDataProxyCallBackTarget {
public:
    ~CPoster() override;

    int initModule() override;
    int uninitModule() override;

    // Copies the loading settings and derives the two local paths (left as
    // they were without a configuration directory).
    void SetAppInfo(const _APP_CONFIG_DATA& config);
    PosterInfo GetPosterInfo() const { return m_info; }

    // The background by the screen's density (tag 2) and, when visible, the GIF (tag 6).
    void requestLoadingPics();
    // A new empty launch ad, then the ad list (tag 4): the request id, 0 when
    // not started, POSTER_RESULT_NO_CACHE_DIR (the ad kept) without a cache directory.
    int requestLaunchPosterAds();
    // A new launch ad read from the cached reply: it, or null when the file is
    // missing or unreadable; either way "rspGotLaunchPosterAds:" is posted.
    _LaunchPosterAdsType* GetLocalLaunchPosterAds();
    _LaunchPosterAdsType* GetLaunchAd() const { return m_launchAd.get(); }
    // The ad's picture (tag 5); first deletes the cached ad's picture when it is another.
    void RequestLaunchAdPicture();
    // <cache>ads/<last component of url>; "" without a cache directory or a picture name.
    std::string GetLaunchAdPicturePath(const std::string& url) const;
    // Deletes the cached ad's picture and its ".modify.dat" companion.
    void DeleteLaunchAdPicture();

    void ReqDownloadDoneProc(unsigned requestId, int tag, ReqActionParamsType* request, int result) override;
    int XmlNodeProc(int tag, Destructable* owner, void* parentA, void* parentB, int depth, const char* name,
                    void** outA, void** outB) override;
    int XmlNodeEndProc(int tag, Destructable* owner, void* nodeA, void* nodeB, int depth, const char* name) override;
    int XmlAttrProc(int tag, Destructable* owner, void* nodeA, void* nodeB, int depth, const char* name,
                    const char* value) override;
    int XmlValueProc(int tag, Destructable* owner, void* nodeA, void* nodeB, int depth, const char* text) override;
    int XmlDoneProc(int tag, Destructable* owner, int result) override;

private:
    void LaunchPosterAdsXmlDoneProc(int result);
    void PostLaunchAd();

    std::unique_ptr<_LaunchPosterAdsType> m_launchAd;
    std::string m_launchAdPictureUrl;  // the picture of the ad last read from the cache
    PosterInfo m_info;
};

// The file name under which a picture URL is saved: its last path component
// when that is one safe component ending in .png, .jpg, .jpeg or .gif; else "".
std::string PosterPictureName(const std::string& url);
