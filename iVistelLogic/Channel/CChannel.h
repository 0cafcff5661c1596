// CChannel: logic module 3, the channels of the main frame. It holds one
// ChannelTab per channel tab the module centre hands it, fetches a channel's
// description (display type, sort orders, filters) on refresh, its movie
// lists page by page and the movies' posters, at most 12 posters in flight
// per tab (a 13th cancels the oldest first).
//
// Every request travels with a ChannelReqParams, which is also the payload of
// its answer: "rspRefreshChannel:", "rspChannelMovieList:" or
// "rspChannelPoster:"; the protocol centre takes and frees it.
//
// Names that become part of a file name (the key, the filter and order
// values, a poster's file name) must each be one safe path component; a
// request that would need another is answered -1 at once and saves nothing.
// A reply whose channel index no tab holds is answered -1 and touches no tab.
// Main thread only.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "QN/QNModuleManager.h"
#include "iVistelLogic/App/MainFrameTab.h"
#include "iVistelLogic/DataProxy/CDataProxy.h"

// Request tags of module 3.
enum ChannelRequestTag : int { CHANNEL_TAG_REFRESH = 0, CHANNEL_TAG_LIST = 1, CHANNEL_TAG_POSTER = 2 };

#define CHANNEL_RESULT_FAILED -1  // a refresh or list that failed, a request that could not start
#define CHANNEL_MAX_POSTER_REQUESTS 12u
#define CHANNEL_PAGE_SIZE 18

struct ChannelOrderField {
    std::string value;        // used in list URLs
    std::string label;        // shown
    int32_t preselected = 0;  // "update" for the keys "video", "yule", "ph"; "hits" for the others
};

struct ChannelFilterField {
    std::string text1;        // left empty
    std::string value;        // used in list URLs and file names
    std::string label;        // shown
    int32_t defaults = 0;     // 1 when the option's "defaults" is true
    int32_t reserved = 0;
};

struct ChannelFilter {
    std::string text1;        // left empty
    std::string label;        // shown
    std::string text2;        // left empty
    std::string name;         // used in list URLs and file names
    std::vector<ChannelFilterField> options;
};

// One movie of a list; fields the list reply does not fill stay empty or 0.
struct ChannelMovie {
    int32_t id = 0;
    int32_t type = 0;          // content type
    int32_t reserved3 = 0;
    int32_t page_action = 0;
    std::string title;
    std::string bitrate;       // version info
    int32_t payType = 0;
    std::string text8;
    std::string attract;       // brief
    std::string poster;        // full poster URL
    std::string retinaPoster;  // shown instead of poster on high-density screens when set
    std::string detailUrl;
    std::string text13;
    std::string director;
    std::string actors;
    std::string date;
    std::string longBrief;
    std::string text18;
    float score = 0;
    std::string text20;
    std::string label;         // version tag
    int32_t reserved22 = 0;
    int32_t reserved23 = 0;
    std::string actionUrl;
    int32_t autoplay = 0;
};

struct ChannelTab {
    int32_t index = 0;         // its position in the list when added
    std::string url;           // the refresh URL's base
    std::string title;
    std::string key;           // the main frame's description; names the channel's files
    std::string iconUrl;
    std::string iconUrlSelected;
    std::string listBaseUrl;   // from the refresh; empty before
    int32_t totalItems = 0;
    int32_t isNew = 1;         // 0 once cleaned
    int32_t totalPages = 0;
    int32_t displayType = 0;
    std::string classifyInfo;  // filled by nothing
    std::string orderKey;
    std::vector<ChannelOrderField> orders;
    std::vector<ChannelFilter> filters;
    std::vector<ChannelMovie> movies;
    std::list<unsigned> posterRequests;  // poster downloads in flight, oldest first
};

struct ChannelOrders {
    std::string orderKey;
    std::vector<ChannelOrderField> orders;
};

// Owner of every request of the module and payload of its answers.
class ChannelReqParams : public Destructable {
public:
    int32_t result = CHANNEL_RESULT_FAILED;  // 0, or for a poster the HTTP layer's code
    int32_t channelIndex = 0;
    int32_t movieId = -1;      // posters only
    int32_t page = -1;         // the list page, or a poster's page index
    int32_t indexInPage = -1;  // posters only
    std::string text;          // a list's cache file name, a poster's local path
};

class CChannel : public QNWX::IQNModule, public IDataProxyCallBackTarget {
public:
    ~CChannel() override;

    int initModule() override;
    int uninitModule() override;
    void ReqDownloadDoneProc(unsigned requestId, int tag, ReqActionParamsType* request, int result) override;

    // Fed by the module centre.
    void ClearChannelTabs();
    void AddChannelTab(const _MOVIE_DATA_MAIN_FRAME_TAB& tab);

    // The tab with that index, else the last tab; null without tabs.
    ChannelTab* FindChannelTab(int32_t index);
    std::vector<ChannelTab*> GetChannelTabs() const;

    std::string GetTabTitle(const ChannelTab* tab) const { return tab->title; }
    std::string GetTabIconUrl(const ChannelTab* tab) const { return tab->iconUrl; }
    std::string GetTabIconUrlSelected(const ChannelTab* tab) const { return tab->iconUrlSelected; }
    std::string GetTabKey(const ChannelTab* tab) const { return tab->key; }
    ChannelOrders GetChannelOrders(const ChannelTab* tab) const { return {tab->orderKey, tab->orders}; }
    std::vector<ChannelFilter> GetChannelFilters(const ChannelTab* tab) const { return tab->filters; }
    int32_t GetDisplayType(const ChannelTab* tab) const { return tab->displayType; }
    int32_t GetTotalItems(const ChannelTab* tab) const { return tab->totalItems; }
    int32_t GetIsNew(const ChannelTab* tab) const { return tab->isNew; }
    int32_t GetTotalPages(const ChannelTab* tab) const { return tab->totalPages; }
    const std::string* GetClassifyInfo(const ChannelTab* tab) const { return &tab->classifyInfo; }
    std::vector<ChannelMovie> GetChannelMovies(const ChannelTab* tab) const { return tab->movies; }

    // The description into "channel/channel_<key>.json" of the cache.
    void reqRefreshChannel(ChannelTab* tab);
    // Empties the movies; isNew and totalPages become 0.
    void cleanChannelTab(ChannelTab* tab);
    // Selections: one option index per filter, in filter order; indexes out
    // of range add nothing.
    void RequestMovieList(int32_t channelIndex, int32_t page, uint32_t orderIndex,
                          const std::vector<uint32_t>& selections);
    void reqChannelMovieList(ChannelTab* tab, int32_t page, uint32_t orderIndex, std::vector<uint32_t> selections);
    // The cache file name of that list; "" when a part is no safe file name.
    std::string getSelectedFilterDescription(const ChannelTab* tab, const std::vector<uint32_t>& selections,
                                             int32_t page, uint32_t orderIndex) const;
    // The movie list's URL for the same arguments.
    std::string GetMovieListUrl(const ChannelTab* tab, const std::vector<uint32_t>& selections, int32_t page,
                                uint32_t orderIndex) const;
    void reqChannelPoster(ChannelTab* tab, int32_t movieId, int32_t pageIndex, const std::string& url,
                          const std::string& fileName, int32_t indexInPage);

private:
    ChannelTab* findExactTab(int32_t index);
    void onRefreshReply(ChannelTab& tab, ReqActionParamsType* request, int result, ChannelReqParams& owner);
    void onListReply(ChannelTab& tab, ReqActionParamsType* request, int result, ChannelReqParams& owner);

    std::list<ChannelTab*> m_tabs;  // owned
};

// The refresh reply's rules, applied to tab; false (tab untouched beyond
// what was read) when the text is no JSON description with "data".
bool ChannelApplyDescription(ChannelTab& tab, const std::string& json);
// A list reply's movies and totals; false when the text is unreadable.
bool ChannelApplyMovieList(ChannelTab& tab, const std::string& json, bool retina);
// The picture folder of a movie: <cache>movie/<id>/pic, the id as the
// unsigned 64-bit value of its sign extension; "" without a cache directory.
std::string ChannelPosterDir(int32_t movieId);
// The list base of a tab url: the character after the first "/act," set to "1".
std::string ChannelListBase(const std::string& url);
