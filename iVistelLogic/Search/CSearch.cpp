#include "iVistelLogic/Search/CSearch.h"

#include <unistd.h>

#include <algorithm>
#include <map>

#include "QN/QNFramework.h"
#include "QN/qnzv_log.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/Kits/QNJsonRules.h"
#include "iVistelLogic/Kits/QNUrlBuilder.h"
#include "platform/zs_url.h"

namespace {

enum SearchTag { TAG_HOT_KEYWORDS = 0, TAG_SEARCH = 1, TAG_POSTER = 2, TAG_ASSOCIATION = 3 };

constexpr const char* kHotPage = "search_hot";
constexpr const char* kResultPage = "search_result";
constexpr const char* kAssociatePage = "search_associate";

// The built-in addresses' bases ("http://host[:port]"), settings of the engine's store.
std::string SearchBase() { return QNLogicSetting("ui.service.search"); }
std::string SuggestBase() { return QNLogicSetting("ui.service.suggest"); }

// The whole text percent-encoded: every byte grows to at most three.
std::string EncodeKeyword(const std::string& text, bool escape) {
    if (text.empty()) return std::string();
    std::vector<char> out(text.size() * 3 + 1, '\0');
    int written = escape ? qn_url_escape(text.c_str(), out.data(), static_cast<uint32_t>(out.size()))
                         : zs_url_encode(text.c_str(), out.data(), static_cast<uint32_t>(out.size()));
    return written < 0 ? std::string() : std::string(out.data());
}

std::string Decimal(int value) {
    std::string out;
    FormatInt(out, value);
    return out;
}

// A member read by one of the rules; false when the reply is unreadable.
bool ReadDecimal(const Json::Value& object, const char* key, std::string& out) {
    int value = 0;
    if (!QNJsonMemberInt(object, key, value)) return false;
    out = Decimal(value);
    return true;
}
bool ReadScore(const Json::Value& object, float& out) {
    Json::Value member;
    if (!QNJsonMember(object, "score", member)) return false;
    if (member.isNull()) return out = 0, true;
    if (!member.isNumeric()) return false;
    out = static_cast<float>(member.asDouble());
    return true;
}
bool ReadJoined(const Json::Value& object, const char* key, std::string& out) {
    Json::Value member;
    if (!QNJsonMember(object, key, member) || !(member.isNull() || member.isArray())) return false;
    GetJsonArrayText(out, member);
    return true;
}

// The fields a recommendation fills too.
bool ReadCommonItem(const Json::Value& element, SearchResultItem& item) {
    std::string poster;
    if (!QNJsonMemberText(element, "title", item.title) || !QNJsonMemberInt(element, "id", item.id) ||
        !QNJsonMemberInt(element, "type", item.type) || !QNJsonMemberText(element, "singleIntro", item.brief) ||
        !QNJsonMemberText(element, "versionInfo", item.versionInfo) || !ReadScore(element, item.score) ||
        !QNJsonMemberText(element, "poster", poster))
        return false;
    if (!poster.empty()) {
        BuildMovieResourceUrl(item.smallPosterUrl, item.type, poster, QN_RESOURCE_SMALL_PICTURE);
        BuildMovieResourceUrl(item.largePosterUrl, item.type, poster, QN_RESOURCE_LARGE_PICTURE);
    }
    return true;
}

bool ReadResultItem(const Json::Value& element, SearchResultItem& item) {
    std::string unused;
    int year = 0;
    if (!ReadCommonItem(element, item) || !QNJsonMemberText(element, "directorName", unused) ||
        !ReadJoined(element, "directors", item.directors) || !QNJsonMemberText(element, "actorName", unused) ||
        !ReadJoined(element, "actors", item.actors) || !QNJsonMemberInt(element, "year", year) ||
        !QNJsonMemberInt(element, "pageAction", item.pageAction) || !ReadJoined(element, "genres", item.genres) ||
        !QNJsonMemberText(element, "area", item.area))
        return false;
    FormatInt(item.year, year);
    GetSubDetailUrl(item.detailUrl, item.id, false);
    return true;
}

template <class Read>
bool ReadItems(const Json::Value& array, std::vector<SearchResultItem>& out, Read read) {
    for (const Json::Value& element : array) {
        SearchResultItem item;
        if (!element.isObject() || !read(element, item)) return false;
        out.push_back(std::move(item));
    }
    return true;
}

// The request's owner record, now the caller's.
template <class T>
std::unique_ptr<T> TakeOwner(ReqActionParamsType* request) {
    std::unique_ptr<T> owner(static_cast<T*>(request->owner));
    request->owner = nullptr;
    return owner;
}

// The reply's "data" when it is there and not null.
bool ReplyData(const Json::Value& root, Json::Value& data) {
    return QNJsonMember(root, "data", data) && !data.isNull();
}

}  // namespace

CSearch::CSearch() = default;
CSearch::~CSearch() = default;

int CSearch::initModule() {
    CDataProxy::GetInstance()->RegisterCallBackTarget(MODULE_SEARCH, this);
    return 0;
}

int CSearch::uninitModule() {
    if (m_searchResult) m_searchResult->items.clear();
    if (m_association) m_association->items.clear();
    CDataProxy::GetInstance()->UnregisterCallBackTarget(MODULE_SEARCH);
    return 0;
}

int CSearch::AddSearchTab(const _MOVIE_DATA_MAIN_FRAME_TAB& tab) {
    SearchTab entry;
    entry.type = tab.type;
    entry.number = tab.selected;
    entry.title = qn_buffer_text(tab.title);
    entry.url = qn_buffer_text(tab.url);
    entry.description = qn_buffer_text(tab.description);
    m_tabs.push_back(std::move(entry));
    return 0;
}

const SearchTab* CSearch::findTab(const char* description) const {
    for (const SearchTab& tab : m_tabs)
        if (tab.description == description) return &tab;
    return nullptr;
}

int CSearch::reqSearchHotKeywords() {
    if (!CQNLogicKits::getCacheDir()) return -1;
    std::string url;
    if (const SearchTab* tab = findTab(kHotPage)) {
        qnzv_log_info(PAGE_SEARCH, "s_Page is %s, is %s", tab->url.c_str(), tab->description.c_str());
        std::string base = SearchBase();
        if (!base.empty()) url = base + "/index.json";
    }
    ReqFileParams params{.moduleId = MODULE_SEARCH, .tag = TAG_HOT_KEYWORDS, .isFile = true};
    if (!url.empty()) AppendCommonQuery(params.url, url);
    CDataProxy::GetInstance()->AddFileRequest(params);
    qnzv_log_info(PAGE_SEARCH, "search hot keys url: %s xml url:%s\n", m_tabs.empty() ? "" : m_tabs.back().url.c_str(),
                  params.url.c_str());
    return 0;
}

int CSearch::reqSearchByKeyword(const std::string& keyword) {
    const SearchTab* tab = findTab(kResultPage);
    std::string url = tab && !tab->url.empty() ? tab->url : SearchBase() + "/search4phone.php?keyword=";
    const char* cache = CQNLogicKits::getCacheDir();
    if (!cache) return -1;
    std::string dir = cache;
    if (dir.empty() || dir.back() != '/') dir += "/";
    url += EncodeKeyword(keyword, false);

    auto owner = std::make_unique<ResponeSearchUseKey>();
    owner->keyword = keyword;
    ReqFileParams params{
        .saveDir = dir,
        .fileName = "search_page_result." + std::to_string(getpid()) + "." + std::to_string(++m_searchSerial) + ".json",
        .moduleId = MODULE_SEARCH,
        .owner = owner.get(),
        .tag = TAG_SEARCH,
        .saveToFile = true};
    AppendCommonQuery(params.url, url);
    qnzv_log_info(PAGE_SEARCH, "search url: %s\n", params.url.c_str());
    // A stale file of the name would pass for this search's reply.
    ::unlink((dir + params.fileName).c_str());
    if (CDataProxy::GetInstance()->AddFileRequest(params) != 0) owner.release();
    return 0;
}

int CSearch::reqSearchAssociation(const std::string& partial) {
    std::string escaped = EncodeKeyword(partial, true);
    const SearchTab* tab = findTab(kAssociatePage);
    std::string url = tab && !tab->url.empty() ? tab->url : SuggestBase() + "/ac4phone.php?k=";
    url += escaped;
    url += "&limit=50";
    auto owner = std::make_unique<ResponeAssociationUseKey>();
    owner->keyword = escaped;
    ReqFileParams params{.moduleId = MODULE_SEARCH, .owner = owner.get(), .tag = TAG_ASSOCIATION};
    AppendCommonQuery(params.url, url);
    if (CDataProxy::GetInstance()->AddFileRequest(params) != 0) owner.release();
    return 0;
}

std::string CSearch::requestPoster(int itemId, int size) {
    const char* cache = CQNLogicKits::getCacheDir();
    if (!cache) {
        qnzv_log_info(PAGE_SEARCH, "The temporary path is not exist\n");
        return std::string();
    }
    const SearchResultItem* item = getSearchItemById(itemId);
    if (!item) {
        qnzv_log_info(PAGE_SEARCH, "The big poster movie info is not exist\n");
        return std::string();
    }
    std::string url = size == 1 && !item->largePosterUrl.empty() ? item->largePosterUrl : item->smallPosterUrl;
    if (url.empty()) return std::string();
    std::string dir = cache;
    if (dir.empty() || dir.back() != '/') dir += "/";
    dir += "movie/" + Decimal(itemId) + "/pic/";
    auto owner = std::make_unique<RequestSearchPosterType>();
    owner->itemId = itemId;
    owner->posterPath = dir + "poster.jpg";
    ReqFileParams params{.url = url,
                         .saveDir = dir,
                         .fileName = "poster.jpg",
                         .moduleId = MODULE_SEARCH,
                         .owner = owner.get(),
                         .tag = TAG_POSTER,
                         .isFile = false,
                         .saveToFile = true};
    if (CDataProxy::GetInstance()->AddFileRequest(params) != 0) owner.release();
    return std::string();
}

SearchResultItem* CSearch::getSearchItemById(int itemId) {
    if (!m_searchResult) return nullptr;
    for (std::vector<SearchResultItem>* list : {&m_searchResult->items, &m_searchResult->recommends})
        for (SearchResultItem& item : *list)
            if (item.id == itemId) return &item;
    return nullptr;
}

namespace {
const std::vector<SearchResultItem> kNoItems;
const std::vector<HotKeywordGroup> kNoGroups;
}  // namespace

const std::vector<SearchResultItem>& CSearch::getSearchItems() const {
    return m_searchResult ? m_searchResult->items : kNoItems;
}

const std::vector<SearchResultItem>& CSearch::getRecommendItems() const {
    return m_searchResult ? m_searchResult->recommends : kNoItems;
}

std::vector<AssociationItem> CSearch::getAssociationKeys() {
    m_lock.Lock();
    std::vector<AssociationItem> copy;
    if (m_association) copy = m_association->items;
    m_lock.Unlock();
    return copy;
}

const std::vector<HotKeywordGroup>& CSearch::getHotKeywords() const {
    return m_hotKeywords ? m_hotKeywords->groups : kNoGroups;
}

std::vector<std::pair<int, int>> CSearch::getCountsPerMovieType() const {
    std::map<int, int> counts;  // by type: a reply's type may be any 32-bit number
    for (const SearchResultItem& item : getSearchItems())
        if (item.type >= 0) counts[item.type] += 1;
    return {counts.begin(), counts.end()};
}

std::vector<SearchResultItem> CSearch::getItemsOfMovieType(int type) const {
    std::vector<SearchResultItem> out;
    for (const SearchResultItem& item : getSearchItems())
        if (item.type == type) out.push_back(item);
    return out;
}

void CSearch::ReqDownloadDoneProc(unsigned requestId, int tag, ReqActionParamsType* request, int result) {
    qnzv_log_info(PAGE_SEARCH, "this:%p requestId:%d retval:%d tag:%d", static_cast<void*>(this),
                  static_cast<int>(requestId), result, tag);
    if (!request) return;
    switch (request->tag) {
    case TAG_HOT_KEYWORDS: onHotKeywords(request, result); break;
    case TAG_SEARCH: onSearch(request, result); break;
    case TAG_POSTER: onPoster(request, result); break;
    case TAG_ASSOCIATION: onAssociation(request, result); break;
    default: break;
    }
}

void CSearch::onHotKeywords(ReqActionParamsType* request, int result) {
    auto answer = std::make_unique<HotKeywordsResult>();
    if (result != 0) {
        answer->result = result;
        answer->errorCode = SEARCH_ERROR_REQUEST;
    } else if (request->replyData && parseSearchHotKey(std::string(request->replyData, request->replyLen))) {
        answer->groups = &m_hotKeywords->groups;
    } else {
        answer->result = -1;
    }
    qnzv_log_info(PAGE_SEARCH, "%p %p %p", static_cast<void*>(this), static_cast<void*>(answer.get()),
                  static_cast<const void*>(answer->groups));
    qn_protoCallRsp_C("rspSearchHotKeywords:", answer);
}

void CSearch::onSearch(ReqActionParamsType* request, int result) {
    std::unique_ptr<ResponeSearchUseKey> owner = TakeOwner<ResponeSearchUseKey>(request);
    if (!owner) return;
    const std::string path = request->saveDir + request->fileName;
    if (result != 0 && result != 304) {
        owner->result = result;
        owner->errorCode = SEARCH_ERROR_FAILED;
    } else if (::access(path.c_str(), F_OK) != 0) {
        // Not modified: no file was written and the results held stand.
        if (!m_searchResult) owner->result = -1, owner->errorCode = SEARCH_ERROR_FAILED;
    } else if (!parseSearchResult(path)) {
        owner->result = -1;
        owner->errorCode = SEARCH_ERROR_FAILED;
    }
    if (owner->result == 0) owner->results = m_searchResult;
    ::unlink(path.c_str());
    qn_protoCallRsp_C("rspSearchMovieResult:", owner);
}

void CSearch::onPoster(ReqActionParamsType* request, int result) {
    std::unique_ptr<RequestSearchPosterType> owner = TakeOwner<RequestSearchPosterType>(request);
    if (!owner) return;
    if (result == 0 || result == 304)
        if (SearchResultItem* item = getSearchItemById(owner->itemId)) item->posterPath = owner->posterPath;
    owner->result = result;
    qn_protoCallRsp_C("rspSearchResultPoster:", owner);
}

void CSearch::onAssociation(ReqActionParamsType* request, int result) {
    std::unique_ptr<ResponeAssociationUseKey> owner = TakeOwner<ResponeAssociationUseKey>(request);
    if (!owner || result != 0 || !request->replyData) return;
    if (!parseSearchAssociation(std::string(request->replyData, request->replyLen))) return;
    qn_protoCallRsp_C("rspSearchAssociationResult:", owner);
}

int CSearch::parseSearchHotKey(const std::string& text) {
    qnzv_log_debug(PAGE_SEARCH, "response data:%s", text.c_str());
    Json::Value root, data;
    if (!QNJsonParse(text, root) || !ReplyData(root, data) || !data.isArray()) return 0;
    auto record = std::make_unique<HotKeywordRecord>();
    HotKeywordGroup group;
    for (const Json::Value& element : data) {
        HotKeywordItem item;
        if (!element.isObject() || !QNJsonMemberText(element, "title", item.title) ||
            !ReadDecimal(element, "id", item.id) || !ReadDecimal(element, "type", item.type))
            return 0;
        group.items.push_back(std::move(item));
    }
    record->groups.push_back(std::move(group));
    m_hotKeywords = std::move(record);
    return 1;
}

int CSearch::parseSearchAssociation(const std::string& text) {
    qnzv_log_debug(PAGE_SEARCH, "response data:%s", text.c_str());
    Json::Value root, data, items;
    if (!QNJsonParse(text, root) || !ReplyData(root, data) || !QNJsonMemberArray(data, "items", items)) return 0;
    auto record = std::make_unique<AssociationResult>();
    for (const Json::Value& element : items) {
        AssociationItem item;
        if (!element.isObject() || !ReadDecimal(element, "id", item.id) ||
            !QNJsonMemberText(element, "title", item.title) || !ReadDecimal(element, "type", item.type))
            return 0;
        record->items.push_back(std::move(item));
    }
    m_lock.Lock();
    m_association = std::move(record);
    m_lock.Unlock();
    return 1;
}

int CSearch::parseSearchResult(const std::string& path) {
    Json::Value root, data, items, recommends;
    if (!QNJsonParseFile(path, root) || !ReplyData(root, data)) return 0;
    auto record = std::make_shared<SearchResult>();
    if (!ReadDecimal(data, "itemsPerPage", record->itemsPerPage) ||
        !ReadDecimal(data, "totalItems", record->totalItems) || !ReadDecimal(data, "pageIndex", record->pageIndex) ||
        !ReadDecimal(data, "totalPages", record->totalPages) || !QNJsonMemberArray(data, "items", items) ||
        !QNJsonMemberArray(data, "recommends", recommends) || !ReadItems(items, record->items, ReadResultItem) ||
        !ReadItems(recommends, record->recommends, ReadCommonItem))
        return 0;
    for (const SearchResultItem& item : record->items) record->highestType = std::max(record->highestType, item.type);
    m_searchResult = std::move(record);
    return 1;
}
