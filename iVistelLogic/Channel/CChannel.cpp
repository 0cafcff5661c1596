/*
 * Keeps the channel tabs and fills them from two kinds of reply: a description with orders and
 * filters, and pages of movies. A refresh has to succeed first, because it sets the list URL and
 * the choices from which a movie list request is built. Requests go to CDataProxy with a
 * ChannelReqParams record that names the tab by index. ReqDownloadDoneProc looks the tab up again,
 * applies the saved file and posts the same record as the answer. Poster requests are also tracked
 * per tab, so that the oldest can be cancelled when there are too many.
 */
#include "iVistelLogic/Channel/CChannel.h"

#include <json/value.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "QN/QNFramework.h"
#include "QN/qnzv_log.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/Kits/QNJsonRules.h"
#include "iVistelLogic/Kits/QNUrlBuilder.h"
#include "iVistelLogic/Kits/qn_platform_port.h"
#include "platform/zs_file.h"

#define CHANNEL_LOG(...) qnzv_log_debug(PAGE_CHANNEL, __VA_ARGS__)

namespace {

const char kRefreshAnswer[] = "rspRefreshChannel:";
const char kListAnswer[] = "rspChannelMovieList:";
const char kPosterAnswer[] = "rspChannelPoster:";
const char kActMark[] = "/act,";

// The check takes a C string and would see only the part before a NUL, so a name with a NUL inside
// is refused first.
bool SafeName(const std::string& name) {
    return name.find('\0') == std::string::npos && zs_is_safe_name_component(name.c_str()) == 1;
}

// The channels whose "update" order is the preselected one.
bool PrefersUpdate(const std::string& key) { return key == "video" || key == "yule" || key == "ph"; }
// The channels shown as display type 1 whatever the reply says.
bool ForcesDisplayTypeOne(const std::string& key) { return key == "video" || key == "yule" || key == "MTV"; }

// Without a cache directory the result is empty, and the request methods answer failure on it.
std::string CacheChannelDir() {
    const char* cache = CQNLogicKits::getCacheDir();
    return cache ? std::string(cache) + "channel" : std::string();
}

void Answer(const char* name, std::unique_ptr<ChannelReqParams>& owner, int32_t result) {
    owner->result = result;
    qn_protoCallRsp_C(name, owner);  // a record not posted is freed with owner
}

// False means that the file cannot be opened. An empty file gives true and an empty text, which is
// left to the JSON parser.
bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

// A movie id: an integer in the int32 range, or a text of one in decimal; anything else 0.
int32_t MovieId(const Json::Value& value) {
    if (value.isInt()) return value.asInt();
    if (!value.isString()) return 0;
    std::string text = value.asString();
    if (text.empty()) return 0;
    // strtoll sets errno on overflow but does not clear it, so an old error would otherwise spoil
    // a good number.
    errno = 0;
    char* end = nullptr;
    long long number = std::strtoll(text.c_str(), &end, 10);
    // "42" gives 42, while "42x" stops before the end and "3000000000" is above the int32 range,
    // so both give 0. A 0 does not reject the movie.
    if (errno != 0 || *end != '\0' || number < INT32_MIN || number > INT32_MAX) return 0;
    return static_cast<int32_t>(number);
}

// A score: a number narrowed to float, null 0; false for anything else.
bool Score(const Json::Value& value, float& out) {
    if (!value.isNull() && !value.isNumeric()) return false;
    out = value.isNull() ? 0.0f : static_cast<float>(value.asDouble());
    return true;
}

// False for one movie makes ChannelApplyMovieList refuse the whole page.
bool ReadMovie(const Json::Value& item, bool retina, ChannelMovie& movie) {
    Json::Value id, score;
    std::string poster;
    if (!QNJsonMember(item, "id", id) || !QNJsonMember(item, "score", score) || !Score(score, movie.score))
        return false;
    movie.id = MovieId(id);
    if (!QNJsonMemberInt(item, "type", movie.type) || !QNJsonMemberInt(item, "page_action", movie.page_action) ||
        !QNJsonMemberText(item, "title", movie.title) || !QNJsonMemberText(item, "bitrate", movie.bitrate) ||
        !QNJsonMemberText(item, "attract", movie.attract) || !QNJsonMemberText(item, "label", movie.label) ||
        !QNJsonMemberText(item, "poster", poster))
        return false;
    // movie.type has to be read by now, because it takes part in building the poster's URL.
    BuildMovieResourceUrl(movie.poster, movie.type, poster, retina ? QN_RESOURCE_LARGE_PICTURE : QN_RESOURCE_SMALL_PICTURE);
    return true;
}

// The option selected for each filter, in filter order, when in range.
template <class Visit>
void ForSelected(const ChannelTab& tab, const std::vector<uint32_t>& selections, uint32_t orderIndex, Visit visit) {
    size_t count = std::min(selections.size(), tab.filters.size());
    for (size_t i = 0; i < count; ++i) {
        const ChannelFilter& filter = tab.filters[i];
        if (selections[i] < filter.options.size()) visit(filter.name, filter.options[selections[i]].value);
    }
    if (orderIndex < tab.orders.size()) visit(tab.orderKey, tab.orders[orderIndex].value);
}

}  // namespace

std::string ChannelPosterDir(int32_t movieId) {
    std::string dir;
    if (!CQNLogicKits::getCacheDir()) return dir;  // never a folder relative to the working directory
    // Widening a negative id keeps its sign: -1 is passed as 18446744073709551615.
    GetMoviePicDir(dir, static_cast<uint64_t>(static_cast<int64_t>(movieId)));
    return dir;
}

// Sets the one character after "/act," to 1: in "list/act,0/" the mark is at 4, so position 9
// changes and the result is "list/act,1/". When the text ends with the mark, the 1 is appended.
// Without the mark the result is empty.
std::string ChannelListBase(const std::string& url) {
    size_t mark = url.find(kActMark);
    if (url.empty() || mark == std::string::npos) return std::string();
    std::string base = url;
    // sizeof counts the closing NUL of the array, hence the minus one.
    size_t at = mark + sizeof kActMark - 1;
    if (at < base.size())
        base[at] = '1';
    else
        base += '1';
    return base;
}

// Everything is read into local values and moved into the tab at the end, so a bad member anywhere
// leaves the tab as it was.
bool ChannelApplyDescription(ChannelTab& tab, const std::string& json) {
    Json::Value root, data, orders, orderValues, filters;
    if (!QNJsonParse(json, root) || !QNJsonMember(root, "data", data) || !data.isObject()) return false;
    int32_t displayType = 0;
    std::string orderKey;
    if (!QNJsonMemberInt(data, "displayType", displayType) || !QNJsonMember(data, "orders", orders) ||
        !QNJsonMemberText(orders, "name", orderKey) || !QNJsonMemberArray(orders, "values", orderValues) ||
        !QNJsonMemberArray(data, "filters", filters))
        return false;
    std::vector<ChannelOrderField> readOrders;
    for (const Json::Value& element : orderValues) {
        ChannelOrderField order;
        if (!QNJsonMemberText(element, "value", order.value) || !QNJsonMemberText(element, "label", order.label))
            return false;
        // For the key "video" the order "update" is marked, for a key such as "MTV" it is "hits".
        // If the reply has no such order, none is marked.
        order.preselected = order.value == (PrefersUpdate(tab.key) ? "update" : "hits") ? 1 : 0;
        readOrders.push_back(std::move(order));
    }
    std::vector<ChannelFilter> readFilters;
    for (const Json::Value& element : filters) {
        ChannelFilter filter;
        Json::Value options;
        if (!QNJsonMemberText(element, "name", filter.name) || !QNJsonMemberText(element, "label", filter.label) ||
            !QNJsonMemberArray(element, "values", options))
            return false;
        for (const Json::Value& option : options) {
            ChannelFilterField field;
            Json::Value defaults;
            bool isDefault = false;
            // All three members of an option must convert; one that does not refuses the whole
            // description, not just its option.
            if (!QNJsonMemberText(option, "value", field.value) || !QNJsonMemberText(option, "label", field.label) ||
                !QNJsonMember(option, "defaults", defaults) || !QNJsonTruth(defaults, isDefault))
                return false;
            field.defaults = isDefault ? 1 : 0;
            filter.options.push_back(std::move(field));
        }
        readFilters.push_back(std::move(filter));
    }
    tab.displayType = ForcesDisplayTypeOne(tab.key) ? 1 : displayType;
    tab.orderKey = std::move(orderKey);
    tab.orders = std::move(readOrders);
    tab.filters = std::move(readFilters);
    // The base comes from the tab's own URL, not from the reply, but it is set only here, so list
    // requests depend on a successful refresh.
    tab.listBaseUrl = ChannelListBase(tab.url);
    return true;
}

// Adds one page to the tab. Movies already there stay, so clearing them for a new list is left to
// cleanChannelTab and onListReply.
bool ChannelApplyMovieList(ChannelTab& tab, const std::string& json, bool retina) {
    Json::Value root, data, items;
    int32_t totalItems = 0, totalPages = 0;
    if (!QNJsonParse(json, root) || !QNJsonMember(root, "data", data) ||
        !QNJsonMemberInt(data, "totalItems", totalItems) || !QNJsonMemberInt(data, "totalPages", totalPages) ||
        !QNJsonMemberArray(data, "items", items))
        return false;
    // Collected apart, so a bad item on the page adds no movies and leaves the totals alone.
    std::vector<ChannelMovie> movies;
    for (const Json::Value& item : items) {
        ChannelMovie movie;
        if (!ReadMovie(item, retina, movie)) return false;
        CHANNEL_LOG("title:%s id:%d", movie.title.c_str(), movie.id);
        movies.push_back(std::move(movie));
    }
    tab.totalItems = totalItems;
    tab.totalPages = totalPages;
    std::move(movies.begin(), movies.end(), std::back_inserter(tab.movies));
    return true;
}

// Module ----------------------------------------------------------------------------

CChannel::~CChannel() {
    // Unregistered before the tabs are deleted, so that no reply comes in while they go.
    CDataProxy::GetInstance()->UnregisterCallBackTarget(MODULE_CHANNEL);
    ClearChannelTabs();
}

int CChannel::initModule() {
    CDataProxy::GetInstance()->RegisterCallBackTarget(MODULE_CHANNEL, this);
    return 0;
}

int CChannel::uninitModule() {
    CDataProxy::GetInstance()->UnregisterCallBackTarget(MODULE_CHANNEL);
    return 0;
}

// The list owns its tabs, so pointers taken from FindChannelTab or GetChannelTabs are dead after
// this call.
void CChannel::ClearChannelTabs() {
    for (ChannelTab* tab : m_tabs) delete tab;
    m_tabs.clear();
}

void CChannel::AddChannelTab(const _MOVIE_DATA_MAIN_FRAME_TAB& source) {
    auto* tab = new ChannelTab;
    // Taking the list's size numbers the tabs from 0 in the order they are added, starting again
    // after ClearChannelTabs.
    tab->index = static_cast<int32_t>(m_tabs.size());
    tab->url = qn_buffer_text(source.url);
    tab->title = qn_buffer_text(source.title);
    tab->key = qn_buffer_text(source.description);
    tab->iconUrl = qn_buffer_text(source.iconUrl);
    tab->iconUrlSelected = qn_buffer_text(source.iconUrlSelected);
    m_tabs.push_back(tab);
}

// An unknown index gives the last tab, so the result is null only when there are no tabs. Code
// that must not hit another tab uses findExactTab.
ChannelTab* CChannel::FindChannelTab(int32_t index) {
    if (ChannelTab* tab = findExactTab(index)) return tab;
    return m_tabs.empty() ? nullptr : m_tabs.back();
}

ChannelTab* CChannel::findExactTab(int32_t index) {
    for (ChannelTab* tab : m_tabs)
        if (tab->index == index) return tab;
    return nullptr;
}

// The vector is a copy, but the tabs in it still belong to the module.
std::vector<ChannelTab*> CChannel::GetChannelTabs() const { return {m_tabs.begin(), m_tabs.end()}; }

void CChannel::reqRefreshChannel(ChannelTab* tab) {
    // The old choices and the list URL go before the request starts, so a failed refresh leaves
    // the tab without them.
    tab->orders.clear();
    tab->filters.clear();
    tab->listBaseUrl.clear();
    auto owner = std::make_unique<ChannelReqParams>();
    owner->channelIndex = tab->index;
    std::string dir = CacheChannelDir();
    // The key becomes part of a file name, so it is checked before use; "video" is saved as
    // "channel_video.json".
    if (dir.empty() || !SafeName(tab->key)) return Answer(kRefreshAnswer, owner, CHANNEL_RESULT_FAILED);
    ReqFileParams params{.saveDir = dir,
                         .fileName = "channel_" + tab->key + ".json",
                         .moduleId = MODULE_CHANNEL,
                         .owner = owner.get(),
                         .tag = CHANNEL_TAG_REFRESH,
                         .isFile = true,
                         .saveToFile = true};
    AppendOsVersionPath(params.url, tab->url);
    // The finished name is checked as well as the key. If the request is refused, owner still has
    // the record and the failure is answered with it.
    if (!SafeName(params.fileName) || CDataProxy::GetInstance()->AddFileRequest(params) == 0)
        return Answer(kRefreshAnswer, owner, CHANNEL_RESULT_FAILED);
    owner.release();  // the request's now; its reply answers
}

void CChannel::cleanChannelTab(ChannelTab* tab) {
    tab->movies.clear();
    tab->isNew = 0;
    tab->totalPages = 0;
}

void CChannel::RequestMovieList(int32_t channelIndex, int32_t page, uint32_t orderIndex,
                                const std::vector<uint32_t>& selections) {
    // Through the fallback of FindChannelTab an unknown index loads the list of the last tab; with
    // no tabs nothing is requested or answered.
    if (ChannelTab* tab = FindChannelTab(channelIndex)) reqChannelMovieList(tab, page, orderIndex, selections);
}

// Builds the cache file name of one list page. For the key "video", the filter "area" set to "us",
// the order "sort" set to "hits" and page 2 it is "video-area_us-sort_hits-2.json". The result is
// empty when a part or the whole name is refused, and the caller then answers failure.
std::string CChannel::getSelectedFilterDescription(const ChannelTab* tab, const std::vector<uint32_t>& selections,
                                                   int32_t page, uint32_t orderIndex) const {
    CHANNEL_LOG("the filter count is: %ld", static_cast<long>(selections.size()));
    bool safe = SafeName(tab->key);
    std::string name = tab->key + "-";
    ForSelected(*tab, selections, orderIndex, [&](const std::string& key, const std::string& value) {
        // The parts are checked one by one, since they come from the tab's texts; once one is
        // refused, safe stays false.
        safe = safe && SafeName(key) && SafeName(value);
        name += key + "_" + value + "-";
    });
    name += std::to_string(page) + ".json";
    return safe && SafeName(name) ? name : std::string();
}

// Uses the same choices as the file name but writes them as path parts:
// "area,us/sort,hits/page,2/" follows the base, and the page size is added last.
std::string CChannel::GetMovieListUrl(const ChannelTab* tab, const std::vector<uint32_t>& selections, int32_t page,
                                      uint32_t orderIndex) const {
    std::string url = tab->listBaseUrl;
    ForSelected(*tab, selections, orderIndex,
                [&](const std::string& key, const std::string& value) { url += key + "," + value + "/"; });
    url += "page," + std::to_string(page) + "/";
    std::string withOs;
    AppendOsVersionPath(withOs, url);
    return withOs + "pernum," + std::to_string(CHANNEL_PAGE_SIZE) + "/";
}

void CChannel::reqChannelMovieList(ChannelTab* tab, int32_t page, uint32_t orderIndex,
                                   std::vector<uint32_t> selections) {
    // The movies of the previous list are dropped at once, for later pages as well as for page 1.
    cleanChannelTab(tab);
    auto owner = std::make_unique<ChannelReqParams>();
    owner->channelIndex = tab->index;
    owner->page = page;
    owner->text = getSelectedFilterDescription(tab, selections, page, orderIndex);
    std::string dir = CacheChannelDir();
    // Without a usable name or folder nothing is sent, so the failure has to be answered here.
    if (owner->text.empty() || dir.empty()) return Answer(kListAnswer, owner, CHANNEL_RESULT_FAILED);
    ReqFileParams params{.url = GetMovieListUrl(tab, selections, page, orderIndex),
                         .saveDir = dir,
                         .fileName = owner->text,
                         .moduleId = MODULE_CHANNEL,
                         .owner = owner.get(),
                         .tag = CHANNEL_TAG_LIST,
                         .isFile = true,
                         .saveToFile = true};
    // Refused: the same list is in flight and its reply answers for this call too.
    if (CDataProxy::GetInstance()->AddFileRequest(params) != 0) owner.release();
}

void CChannel::reqChannelPoster(ChannelTab* tab, int32_t movieId, int32_t pageIndex, const std::string& url,
                                const std::string& fileName, int32_t indexInPage) {
    std::string dir = ChannelPosterDir(movieId);
    auto owner = std::make_unique<ChannelReqParams>();
    owner->channelIndex = tab->index;
    owner->movieId = movieId;
    owner->page = pageIndex;
    owner->indexInPage = indexInPage;
    // A poster that cannot start cancels nothing.
    if (!SafeName(fileName) || dir.empty()) return Answer(kPosterAnswer, owner, CHANNEL_RESULT_FAILED);
    // The cancelled request comes back through ReqDownloadDoneProc during this call, which removes
    // its id from the front of the list and so makes room for the new one.
    if (tab->posterRequests.size() >= CHANNEL_MAX_POSTER_REQUESTS)
        CDataProxy::GetInstance()->CancelRequest(tab->posterRequests.front());  // answers it, -1, before returning
    // The record carries the full path of the picture, so the receiver of the answer need not
    // build it again.
    owner->text = dir + "/" + fileName;
    ReqFileParams params{.url = url,
                         .saveDir = dir,
                         .fileName = fileName,
                         .moduleId = MODULE_CHANNEL,
                         .owner = owner.get(),
                         .tag = CHANNEL_TAG_POSTER,
                         .isFile = false,
                         .saveToFile = true};
    unsigned id = CDataProxy::GetInstance()->AddFileRequest(params);
    // An id of 0 means refused, so it must not enter posterRequests, where it could later be taken
    // for a request to cancel.
    if (id == 0) return Answer(kPosterAnswer, owner, CHANNEL_RESULT_FAILED);
    owner.release();
    tab->posterRequests.push_back(id);
}

void CChannel::ReqDownloadDoneProc(unsigned requestId, int tag, ReqActionParamsType* request, int result) {
    // A record of another type gives null here, and the request then keeps it.
    std::unique_ptr<ChannelReqParams> owner(dynamic_cast<ChannelReqParams*>(request->owner));
    if (!owner) return;
    request->owner = nullptr;
    const char* answer = tag == CHANNEL_TAG_REFRESH ? kRefreshAnswer
                         : tag == CHANNEL_TAG_LIST  ? kListAnswer
                         : tag == CHANNEL_TAG_POSTER ? kPosterAnswer
                                                     : nullptr;
    // For a tag without an answer name the record is simply freed on return.
    if (!answer) return;
    // The exact search matters: the fallback to the last tab would put this reply into a channel
    // that did not ask for it.
    ChannelTab* tab = findExactTab(owner->channelIndex);
    if (!tab) return Answer(answer, owner, CHANNEL_RESULT_FAILED);  // the tab list was rebuilt meanwhile
    switch (tag) {
    case CHANNEL_TAG_REFRESH: onRefreshReply(*tab, request, result, *owner); break;
    case CHANNEL_TAG_LIST: onListReply(*tab, request, result, *owner); break;
    default: {
        // Finished and cancelled posters both leave the list here, so it holds only those still
        // running.
        auto it = std::find(tab->posterRequests.begin(), tab->posterRequests.end(), requestId);
        if (it != tab->posterRequests.end()) tab->posterRequests.erase(it);
        owner->result = result;
        break;
    }
    }
    // Posted after the tab has been updated, so a receiver that reads the tab sees the new state.
    qn_protoCallRsp_C(answer, owner);
}

// A transfer, file or JSON failure all give the same result, and the tab keeps the empty orders
// and filters set when the refresh was asked for.
void CChannel::onRefreshReply(ChannelTab& tab, ReqActionParamsType* request, int result, ChannelReqParams& owner) {
    std::string json;
    bool read = result == 0 && ReadFile(request->saveDir + request->fileName, json) &&
                ChannelApplyDescription(tab, json);
    owner.result = read ? 0 : CHANNEL_RESULT_FAILED;
}

void CChannel::onListReply(ChannelTab& tab, ReqActionParamsType* request, int result, ChannelReqParams& owner) {
    // Movies may have arrived from another reply since the request cleared the list, so page 1
    // starts it anew. This happens even when the transfer failed; later pages are appended.
    if (owner.page == 1) tab.movies.clear();
    std::string json;
    bool read = result == 0 && ReadFile(request->saveDir + request->fileName, json) &&
                ChannelApplyMovieList(tab, json, qn_is_retina());
    owner.result = read ? 0 : CHANNEL_RESULT_FAILED;
}
