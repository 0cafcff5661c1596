// CRcmmd: logic module 2, the recommendation home page. It fetches the
// recommendation document (JSON, saved as "rcmmd/index.xml" in the cache)
// from the URL of the main frame's first tab of type 0, reads its tabs (each
// with a display window judged against the reply's Date, or the local clock
// when the reply has none), the first document tab's carousel and every
// tab's movies, downloads movie posters and carousel big posters into the
// cache, and places the recommendation-page ads of the pre-roll ads module
// (module 19, loaded when this module is made) into the tabs. Unloading it
// makes the ads module forget it.
//
// Answers: "rspRefreshRcmmd:" with a heap int (0 read, -1 failed),
// "rspRcmmdPoster:" and "rspRcmmdBigPoster:" with the RcmmdPosterReq of the
// request, "rspRcmmdGotAds:" without a payload. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QN/QNModuleManager.h"
#include "iVistelLogic/Ads/IAdsTarget.h"
#include "iVistelLogic/App/MainFrameTab.h"
#include "iVistelLogic/DataProxy/CDataProxy.h"

// Request tags of module 2.
enum RcmmdRequestTag : int { RCMMD_TAG_DOCUMENT = 0, RCMMD_TAG_POSTER = 1, RCMMD_TAG_BIG_POSTER = 2 };

#define RCMMD_RESULT_OK 0
#define RCMMD_RESULT_FAILED -1
#define RCMMD_DOCUMENT_FILE_NAME "index.xml"
#define RCMMD_SMALL_POSTER_MAX_WIDTH 100  // a poster up to this width is "poster.jpg", a wider one "h_poster.jpg"

// One recommended movie, or an ad placed in its stead.
struct RcmmdMovie {
    uint64_t id = 0;         // the document's 32-bit id widened with its sign; an ad's id
    int32_t type = 0;        // content type
    std::string title;
    std::string brief;       // breifIntroduction
    std::string detailUrl;   // an ad's URL
    int32_t action = 0;
    std::string carouselPoster;     // carousel entries: the small picture URL
    std::string carouselBigPoster;  // carousel entries: the large picture URL
    std::string poster;             // list entries: the small picture URL
    std::string bigPoster;          // list entries: the large picture URL
    int32_t payType = 0;
    float score = 0;
    std::string label;
    std::string bitrate;
    std::string duration;
    bool isAd = false;
    std::string adClickReportUrl;
    std::string adOtherReportUrl;
    std::string adOtherClickReportUrl;
};

struct RcmmdTab {
    std::string title;
    std::string url;
    std::string pinyin;
    int32_t action = 0;
    bool hasAds = false;  // an ad was placed in this tab
    int32_t templateType = 0;
    std::vector<RcmmdMovie> carouselMovies;  // only the tab of the document's first tab
    std::vector<RcmmdMovie> movies;
    std::vector<RcmmdMovie> replacedMovies;  // the movies ads took the places of
};

// Owner of a poster or big-poster request and payload of its answer.
class RcmmdPosterReq : public Destructable {
public:
    int32_t tabIndex = 0;
    uint64_t movieId = 0;
    int32_t itemIndex = 0;  // posters; 0 for big posters
    std::string path;       // the local file the picture is saved to
    int32_t result = RCMMD_RESULT_FAILED;
};

class CRcmmd : public QNWX::IQNModule, public IDataProxyCallBackTarget, public IAdsTarget {
public:
    // Loads module 19.
    CRcmmd();
    ~CRcmmd() override;

    int initModule() override;
    int uninitModule() override;
    // Result 0: each ad of the list, in order, takes the place of the movie
    // at its position (the last one when the position is beyond the list) in
    // its tab's carousel or movies; an ad for a tab beyond the tabs or for an
    // empty list is left out. Whatever the result, posts "rspRcmmdGotAds:"
    // and returns what the bridge gave.
    int OnGotAds(int32_t result, std::vector<RcmmdAds*>* ads) override;
    void ReqDownloadDoneProc(unsigned requestId, int tag, ReqActionParamsType* request, int result) override;

    // Fed by the module centre: the page title and the document URL.
    void SetRcmmdTab(const _MOVIE_DATA_MAIN_FRAME_TAB& tab);

    // Empties the tabs and asks for the document (nothing without a URL; -1
    // at once without a cache directory).
    void reqRcmmdInfos();
    // URLs are fetched as they are (no common query).
    void ReqRcmmdPoster(int32_t tabIndex, uint64_t movieId, int32_t width, const std::string& url,
                        int32_t itemIndex);
    void ReqRcmmdBigPoster(int32_t tabIndex, uint64_t movieId, const std::string& url);

    // Local files; "" without a cache directory. Ids are widened with their sign.
    void GetMoviePosterPath(int32_t movieId, int32_t width, std::string& out) const;
    void GetBigPosterPath(int32_t movieId, std::string& out) const;

    const std::vector<RcmmdTab>& GetRcmmdTabs() const { return m_tabs; }
    std::string GetRcmmdTitle() const { return m_title; }
    void ClearRcmmdTabs() { m_tabs.clear(); }
    // The ads module's recommendation ads; null while module 19 is not loaded.
    const std::vector<RcmmdAds*>* GetAdsList() const;
    // A copy of the first ad of that tab and position; found false (and an
    // empty record) when there is none.
    RcmmdAds GetRcmmdAds(int32_t tabIndex, int32_t position, bool& found) const;

private:
    void DetachFromAds();  // the ads module forgets this module as its target (and its list)

    std::vector<RcmmdTab> m_tabs;
    std::string m_title;
    std::string m_url;
};

// Reads a recommendation document: true with its tabs when it is JSON with
// data.tabs and every value converts; false (tabs untouched) otherwise.
// serverTime (seconds since 1970) judges the tabs' display windows.
bool RcmmdParseDocument(const std::string& json, int64_t serverTime, std::vector<RcmmdTab>& tabs);
// The cache file name of a poster of that width.
const char* RcmmdPosterFileName(int32_t width);
