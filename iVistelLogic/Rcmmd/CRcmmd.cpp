#include "iVistelLogic/Rcmmd/CRcmmd.h"

#include <json/value.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "QN/QNFramework.h"
#include "QN/qnzv_log.h"
#include "host/foundation/data_root.h"
#include "host/foundation/date_format.h"
#include "iVistelLogic/Ads/CAds.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/Kits/QNJsonRules.h"
#include "iVistelLogic/Kits/QNUrlBuilder.h"

#define RCMMD_LOG(...) qnzv_log_debug(PAGE_HOME, __VA_ARGS__)

namespace {

const char kRefreshAnswer[] = "rspRefreshRcmmd:";
const char kPosterAnswer[] = "rspRcmmdPoster:";
const char kBigPosterAnswer[] = "rspRcmmdBigPoster:";
const char kGotAdsAnswer[] = "rspRcmmdGotAds:";
const char kHttpPrefix[] = "http://";

std::string CacheDir() {
    const char* cache = CQNLogicKits::getCacheDir();
    return cache ? std::string(cache) : std::string();
}

void AnswerRefresh(int32_t result) {
    auto value = std::make_unique<int>(result);
    qn_protoCallRsp_C(kRefreshAnswer, value);
}

uint64_t Widen(int32_t id) { return static_cast<uint64_t>(static_cast<int64_t>(id)); }

std::string MoviePicDir(uint64_t movieId) {
    std::string dir;
    if (CacheDir().empty()) return dir;  // never a folder relative to the working directory
    GetMoviePicDir(dir, movieId);
    return dir;
}

// A number given as text or as a number, taken with atoi.
bool TextInt(const Json::Value& value, const char* key, int32_t& out) {
    std::string text;
    if (!QNJsonMemberText(value, key, text)) return false;
    out = std::atoi(text.c_str());
    return true;
}

// A movie id: an integer of the int32 range, or a text of one in decimal.
bool MovieId(const Json::Value& value, int32_t& out) {
    if (!value.isString()) return QNJsonInt(value, out);
    std::string text = value.asString();
    errno = 0;
    char* end = nullptr;
    long long number = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || errno != 0 || *end != '\0' || number < INT32_MIN || number > INT32_MAX) return false;
    out = static_cast<int32_t>(number);
    return true;
}

// A score: a text through atof, a number as a double, null 0.
bool Score(const Json::Value& value, float& out) {
    if (value.isString())
        out = static_cast<float>(std::atof(value.asCString()));
    else if (value.isNumeric() || value.isNull())
        out = value.isNull() ? 0.0f : static_cast<float>(value.asDouble());
    else
        return false;
    return true;
}

// "display": a text counts when atoi of it is not 0, a boolean or number as it is.
bool Displayed(const Json::Value& value) {
    if (value.isString()) return std::atoi(value.asCString()) != 0;
    if (value.isBool()) return value.asBool();
    if (value.isNumeric()) return value.asDouble() != 0;
    return false;
}

void PosterUrls(int32_t type, const std::string& poster, std::string& small, std::string& large) {
    if (poster.rfind(kHttpPrefix, 0) == 0) {
        small = large = poster;
        return;
    }
    BuildMovieResourceUrl(small, type, poster, QN_RESOURCE_SMALL_PICTURE);
    BuildMovieResourceUrl(large, type, poster, QN_RESOURCE_LARGE_PICTURE);
}

bool ReadMovie(const Json::Value& item, bool carousel, RcmmdMovie& movie) {
    Json::Value id, score;
    int32_t shortId = 0;
    std::string poster;
    if (!item.isObject() || !QNJsonMember(item, "id", id) || !MovieId(id, shortId) ||
        !QNJsonMember(item, "score", score) || !Score(score, movie.score) ||
        !QNJsonMemberInt(item, "type", movie.type) || !QNJsonMemberInt(item, "payType", movie.payType) ||
        !QNJsonMemberInt(item, "action", movie.action) || !QNJsonMemberText(item, "title", movie.title) ||
        !QNJsonMemberText(item, "poster", poster) || !QNJsonMemberText(item, "breifIntroduction", movie.brief) ||
        !QNJsonMemberText(item, "label", movie.label) || !QNJsonMemberText(item, "detailUrl", movie.detailUrl) ||
        !QNJsonMemberText(item, "duration", movie.duration) || !QNJsonMemberText(item, "bitrate", movie.bitrate))
        return false;
    movie.id = Widen(shortId);
    if (carousel)
        PosterUrls(movie.type, poster, movie.carouselPoster, movie.carouselBigPoster);
    else
        PosterUrls(movie.type, poster, movie.poster, movie.bigPoster);
    return true;
}

bool ParseRcmmdMovies(const Json::Value& array, bool carousel, std::vector<RcmmdMovie>& out) {
    for (const Json::Value& item : array) {
        RcmmdMovie movie;
        if (!ReadMovie(item, carousel, movie)) return false;
        out.push_back(std::move(movie));
    }
    return true;
}

// A tab element: false when a value does not convert; shown false when its window hides it.
bool ReadTab(const Json::Value& element, int64_t serverTime, bool& shown, RcmmdTab& tab) {
    if (!element.isObject()) return false;
    Json::Value display;
    if (!QNJsonMember(element, "display", display)) return false;
    shown = true;
    if (element.isMember("display")) {
        int32_t begin = 0, end = 0;
        if (!QNJsonMemberInt(element, "begin_time", begin) || !QNJsonMemberInt(element, "end_time", end)) return false;
        shown = Displayed(display) && begin < serverTime && serverTime < end;
        if (!shown) return true;
    }
    Json::Value movies;
    return QNJsonMemberText(element, "title", tab.title) && QNJsonMemberText(element, "pinyin", tab.pinyin) &&
           QNJsonMemberText(element, "url", tab.url) && TextInt(element, "action", tab.action) &&
           TextInt(element, "templateType", tab.templateType) && QNJsonMemberArray(element, "movies", movies) &&
           ParseRcmmdMovies(movies, false, tab.movies);
}

RcmmdMovie AdMovie(const RcmmdAds& ad) {
    RcmmdMovie movie;
    movie.id = ad.adId;
    movie.title = ad.title;
    movie.brief = ad.shortIntro;
    movie.detailUrl = ad.adUrl;
    movie.action = ad.action;
    (ad.isCarousel ? movie.carouselPoster : movie.poster) = ad.posterUrl;
    movie.isAd = true;
    movie.adClickReportUrl = ad.clickReportUrl;
    movie.adOtherReportUrl = ad.otherReportUrl;
    movie.adOtherClickReportUrl = ad.otherClickReportUrl;
    return movie;
}

// A picture into dir/fileName with owner; a refused request frees the owner unanswered.
void RequestPicture(std::unique_ptr<RcmmdPosterReq> owner, const std::string& url, const std::string& dir,
                    const std::string& fileName, int tag) {
    if (dir.empty()) return;
    owner->path = dir + "/" + fileName;
    ReqFileParams params{.url = url,
                         .saveDir = dir,
                         .fileName = fileName,
                         .moduleId = MODULE_RCMMD,
                         .owner = owner.get(),
                         .tag = tag,
                         .isFile = false,
                         .saveToFile = true};
    if (CDataProxy::GetInstance()->AddFileRequest(params) != 0) owner.release();  // the request's now
}

}  // namespace

const char* RcmmdPosterFileName(int32_t width) {
    return width <= RCMMD_SMALL_POSTER_MAX_WIDTH ? "poster.jpg" : "h_poster.jpg";
}

bool RcmmdParseDocument(const std::string& json, int64_t serverTime, std::vector<RcmmdTab>& tabs) {
    Json::Value root, data, tabList, carousel;
    if (!QNJsonParse(json, root) || !QNJsonMember(root, "data", data) || data.isNull() ||
        !QNJsonMember(data, "tabs", tabList) || !tabList.isArray() ||
        !QNJsonMemberArray(data, "carouselMovies", carousel))
        return false;
    std::vector<RcmmdTab> read;
    for (Json::ArrayIndex i = 0; i < tabList.size(); ++i) {
        RcmmdTab tab;
        bool shown = false;
        if (!ReadTab(tabList[i], serverTime, shown, tab)) return false;
        if (!shown) continue;
        if (i == 0 && !ParseRcmmdMovies(carousel, true, tab.carouselMovies)) return false;
        read.push_back(std::move(tab));
    }
    tabs = std::move(read);
    return true;
}

// Module ----------------------------------------------------------------------------

CRcmmd::CRcmmd() { QNWX::CQNModuleManager::GetInstance().LoadModule(MODULE_ADS); }

CRcmmd::~CRcmmd() {
    CDataProxy::GetInstance()->UnregisterCallBackTarget(MODULE_RCMMD);
    DetachFromAds();
}

// The ads module outlives this one (it has the higher id): it must not tell a
// module that is gone.
void CRcmmd::DetachFromAds() {
    if (CAds* ads = QNWX::CQNModuleManager::GetInstance().GetModuleOf<CAds>(MODULE_ADS)) ads->ReqRcmmdAds(nullptr);
}

int CRcmmd::initModule() {
    CDataProxy::GetInstance()->RegisterCallBackTarget(MODULE_RCMMD, this);
    return 0;
}

int CRcmmd::uninitModule() {
    CDataProxy::GetInstance()->UnregisterCallBackTarget(MODULE_RCMMD);
    DetachFromAds();
    ClearRcmmdTabs();
    return 0;
}

int CRcmmd::OnGotAds(int32_t result, std::vector<RcmmdAds*>* ads) {
    if (result == 0 && ads) {
        for (const RcmmdAds* ad : *ads) {
            if (!ad || static_cast<uint32_t>(ad->tabIndex) >= m_tabs.size()) continue;
            RcmmdTab& tab = m_tabs[static_cast<uint32_t>(ad->tabIndex)];
            tab.hasAds = true;
            std::vector<RcmmdMovie>& list = ad->isCarousel ? tab.carouselMovies : tab.movies;
            if (list.empty()) continue;
            uint32_t pos = static_cast<uint32_t>(ad->pos);
            size_t place = pos < list.size() ? pos : list.size() - 1;
            tab.replacedMovies.push_back(std::move(list[place]));
            list[place] = AdMovie(*ad);
        }
    }
    return qn_protoCallRsp_C(kGotAdsAnswer, fnd::Value());
}

const std::vector<RcmmdAds*>* CRcmmd::GetAdsList() const {
    CAds* ads = QNWX::CQNModuleManager::GetInstance().GetModuleOf<CAds>(MODULE_ADS);
    return ads ? &ads->GetRcmmdAdsList() : nullptr;
}

RcmmdAds CRcmmd::GetRcmmdAds(int32_t tabIndex, int32_t position, bool& found) const {
    found = false;
    if (const std::vector<RcmmdAds*>* ads = GetAdsList())
        for (const RcmmdAds* ad : *ads)
            if (ad && ad->tabIndex == tabIndex && ad->pos == position) {
                found = true;
                return *ad;
            }
    return RcmmdAds();
}

void CRcmmd::SetRcmmdTab(const _MOVIE_DATA_MAIN_FRAME_TAB& tab) {
    m_title = qn_buffer_text(tab.title);
    m_url = qn_buffer_text(tab.url);
}

void CRcmmd::reqRcmmdInfos() {
    ClearRcmmdTabs();
    if (m_url.empty()) return;
    std::string cache = CacheDir();
    if (cache.empty()) return AnswerRefresh(RCMMD_RESULT_FAILED);
    ReqFileParams params{.saveDir = cache + "rcmmd",
                         .fileName = RCMMD_DOCUMENT_FILE_NAME,
                         .moduleId = MODULE_RCMMD,
                         .tag = RCMMD_TAG_DOCUMENT,
                         .isFile = true,
                         .saveToFile = true};
    RCMMD_LOG("rcmmd xml path: %s\n", params.saveDir.c_str());
    AppendCommonQuery(params.url, m_url);
    RCMMD_LOG("rcmmd url: %s\n", params.url.c_str());
    CDataProxy::GetInstance()->AddFileRequest(params);
}

void CRcmmd::ReqRcmmdPoster(int32_t tabIndex, uint64_t movieId, int32_t width, const std::string& url,
                            int32_t itemIndex) {
    auto owner = std::make_unique<RcmmdPosterReq>();
    owner->tabIndex = tabIndex;
    owner->movieId = movieId;
    owner->itemIndex = itemIndex;
    RequestPicture(std::move(owner), url, MoviePicDir(movieId), RcmmdPosterFileName(width), RCMMD_TAG_POSTER);
}

void CRcmmd::ReqRcmmdBigPoster(int32_t tabIndex, uint64_t movieId, const std::string& url) {
    auto owner = std::make_unique<RcmmdPosterReq>();
    owner->tabIndex = tabIndex;
    owner->movieId = movieId;
    std::string cache = CacheDir();
    RequestPicture(std::move(owner), url, cache.empty() ? cache : cache + "big_poster",
                   std::to_string(movieId) + ".jpg", RCMMD_TAG_BIG_POSTER);
}

void CRcmmd::GetMoviePosterPath(int32_t movieId, int32_t width, std::string& out) const {
    std::string dir = MoviePicDir(Widen(movieId));
    out = dir.empty() ? dir : dir + "/" + RcmmdPosterFileName(width);
}

void CRcmmd::GetBigPosterPath(int32_t movieId, std::string& out) const {
    std::string cache = CacheDir();
    out = cache.empty() ? cache : cache + "big_poster/" + std::to_string(Widen(movieId)) + ".jpg";
}

void CRcmmd::ReqDownloadDoneProc(unsigned requestId, int tag, ReqActionParamsType* request, int result) {
    RCMMD_LOG("this:%p requestId:%u retval:%d tag:%d", static_cast<void*>(this), requestId, result, tag);
    if (tag == RCMMD_TAG_DOCUMENT) {
        // Without a Date header the reply is judged by the local clock.
        int64_t now = request->serverTime != 0 ? request->serverTime
                                                : static_cast<int64_t>(fnd::date_now().seconds);
        std::string path = request->saveDir + request->fileName;
        RCMMD_LOG("response data:%s", path.c_str());
        std::string json;
        bool read = false;
        if (result == 0) {
            std::vector<RcmmdTab> tabs;
            read = fnd::read_file(path, json) && RcmmdParseDocument(json, now, tabs);
            if (read) m_tabs = std::move(tabs);
        }
        AnswerRefresh(read ? RCMMD_RESULT_OK : RCMMD_RESULT_FAILED);
        if (!read) return;
        if (CAds* ads = QNWX::CQNModuleManager::GetInstance().GetModuleOf<CAds>(MODULE_ADS)) ads->ReqRcmmdAds(this);
        return;
    }
    if (tag != RCMMD_TAG_POSTER && tag != RCMMD_TAG_BIG_POSTER) return;
    std::unique_ptr<RcmmdPosterReq> owner(dynamic_cast<RcmmdPosterReq*>(request->owner));
    if (!owner) return;
    request->owner = nullptr;
    owner->result = result == 0 ? RCMMD_RESULT_OK : RCMMD_RESULT_FAILED;
    if (result == 0) RCMMD_LOG("rsp rcmmd poster: %d\n", owner->result);
    qn_protoCallRsp_C(tag == RCMMD_TAG_POSTER ? kPosterAnswer : kBigPosterAnswer, owner);
}
