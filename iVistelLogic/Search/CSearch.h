// CSearch: logic module 8, the catalogue's search. It fetches the day's hot
// keywords, the results of a search by keyword, keyword suggestions and the
// poster of one result, keeps the last readable reply of each kind and
// answers every request through the response bridge with a heap record that
// the protocol centre's search group converts and frees:
//
//   "rspSearchHotKeywords:"       HotKeywordsResult {groups or null, result, error}
//   "rspSearchMovieResult:"       ResponeSearchUseKey {result, keyword, error 7 on failure, its results}
//   "rspSearchResultPoster:"      RequestSearchPosterType {id, poster path, result}
//   "rspSearchAssociationResult:" ResponeAssociationUseKey (successful replies only)
//
// The module centre hands it the main frame's search tabs (type 4); a tab's
// description names the page it serves ("search_hot", "search_result",
// "search_associate"), the first such tab winning. Without a tab the search
// and the suggestions use the built-in addresses on the settings
// "ui.service.search" and "ui.service.suggest"; hot keywords are asked only
// when a "search_hot" tab exists. An unreadable reply keeps the previous
// record. Each search saves its reply to a file of its own that is removed
// once read, so overlapping searches never read each other's reply; a reply
// of 304 (no file written) answers with the results already held.
// Main thread only; the lock guards the suggestion copy.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "QN/QNModuleManager.h"
#include "QN/RecursiveMutex.h"
#include "iVistelLogic/App/MainFrameTab.h"
#include "iVistelLogic/DataProxy/CDataProxy.h"

struct SearchTab {
    int type = 0;
    int number = 0;  // the tab's second number; not used here
    std::string title, url, description;
};

struct HotKeywordItem {
    std::string id, type, text1, text2, title, text3;  // decimal id and type; the texts stay empty
};
struct HotKeywordGroup {
    std::string name;
    std::vector<HotKeywordItem> items;
};
struct HotKeywordRecord {
    std::vector<HotKeywordGroup> groups;
};

struct SearchResultItem {
    int id = 0;
    int type = 0;
    std::string text3, text4;
    std::string title;
    std::string brief;           // singleIntro
    std::string smallPosterUrl;
    std::string largePosterUrl;
    std::string text9;
    std::string versionInfo;
    std::string detailUrl;       // the sub-detail JSON URL
    std::string text12;
    std::string directors, actors;  // joined with single blanks
    std::string year;
    std::string text16;
    std::string area;
    std::string genres;
    float score = 0;
    uint32_t number20 = 0;
    std::string text21;
    uint32_t number22 = 0;
    int pageAction = 0;
    std::string text24;
    uint32_t number25 = 0;
    std::string posterPath;      // the downloaded poster, set by a poster reply
};

struct SearchResult {
    std::string text1, totalItems, text3, itemsPerPage, totalPages, pageIndex;
    int highestType = 0;  // the largest result type, 0 without results
    std::vector<SearchResultItem> items;
    std::string text9, text10, text11, text12, text13;
    std::vector<SearchResultItem> recommends;
};

struct AssociationItem {
    std::string id, title, type;  // id and type as decimal texts
};
struct AssociationResult {
    std::string text1;
    std::vector<AssociationItem> items;
};

// The hot-keyword answer: groups point into the module's record (null on failure).
struct HotKeywordsResult {
    const std::vector<HotKeywordGroup>* groups = nullptr;
    int result = 0;      // 0, -1 unreadable reply, else the HTTP layer's result
    int errorCode = 0;   // 13 when the request failed
};

// Owner records of the requests, freed by whoever ends up holding them.
class ResponeSearchUseKey : public Destructable {
public:
    int result = 0;
    std::string keyword;
    int errorCode = 0;
    // On success the results this answer is about: a later search replaces
    // the module's results before an earlier answer is read.
    std::shared_ptr<SearchResult> results;
};
class ResponeAssociationUseKey : public Destructable {
public:
    int result = 0;
    std::string keyword;  // the escaped partial keyword
    int errorCode = 0;
};
class RequestSearchPosterType : public Destructable {
public:
    int itemId = 0;
    std::string posterPath;  // directory and file name
    int result = 0;
};

// The logic error of a failed search ("搜索失败").
constexpr int SEARCH_ERROR_FAILED = 7;
// The error of a failed hot-keyword request.
constexpr int SEARCH_ERROR_REQUEST = 13;

class CSearch : public QNWX::IQNModule, public IDataProxyCallBackTarget {
public:
    CSearch();
    ~CSearch() override;

    int initModule() override;    // registers with the data proxy under 8; 0
    int uninitModule() override;  // empties the result and suggestion lists, unregisters; 0

    int AddSearchTab(const _MOVIE_DATA_MAIN_FRAME_TAB& tab);  // 0

    // 0 when handed over; -1 without a cache directory (no answer then).
    int reqSearchHotKeywords();
    int reqSearchByKeyword(const std::string& keyword);
    int reqSearchAssociation(const std::string& partial);  // 0
    // Starts the download of an item's poster (size 1: the large one, else
    // the small one); always "", the path comes with the answer.
    std::string requestPoster(int itemId, int size);

    // The first item of the id among the results, then the recommendations.
    SearchResultItem* getSearchItemById(int itemId);
    const std::vector<SearchResultItem>& getSearchItems() const;
    const std::vector<SearchResultItem>& getRecommendItems() const;
    std::vector<AssociationItem> getAssociationKeys();  // a copy, under the lock
    const std::vector<HotKeywordGroup>& getHotKeywords() const;
    // (type, count) of the results by increasing type, for counts above 0;
    // items of a negative type are not counted.
    std::vector<std::pair<int, int>> getCountsPerMovieType() const;
    std::vector<SearchResultItem> getItemsOfMovieType(int type) const;

    void ReqDownloadDoneProc(unsigned requestId, int tag, ReqActionParamsType* request, int result) override;

    // The readers of the replies: 1 when the record was replaced, else 0.
    int parseSearchHotKey(const std::string& text);
    int parseSearchAssociation(const std::string& text);
    int parseSearchResult(const std::string& path);

private:
    const SearchTab* findTab(const char* description) const;
    void onHotKeywords(ReqActionParamsType* request, int result);
    void onSearch(ReqActionParamsType* request, int result);
    void onPoster(ReqActionParamsType* request, int result);
    void onAssociation(ReqActionParamsType* request, int result);

    std::unique_ptr<HotKeywordRecord> m_hotKeywords;
    std::shared_ptr<SearchResult> m_searchResult;
    std::unique_ptr<AssociationResult> m_association;
    CRecursiveMutex m_lock;
    std::vector<SearchTab> m_tabs;
    unsigned m_searchSerial = 0;  // names each search's reply file
};
