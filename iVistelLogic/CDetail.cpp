/*
 * Loads a movie's details and episode list for numbered sessions and posts each outcome by name
 * through qn_protoCallRsp_C. A session hands a DetailReqParams record to CDataProxy; the
 * completion comes back through CDetail, which finds the session by the id in that record. The
 * session then parses the saved file into info or episodes and posts the same record as the
 * answer. The pending count ties lifetime to traffic: a session removed with requests in flight
 * waits in m_released until the last one ends. The parsers fill copies, so a reply that fails to
 * parse never overwrites a session's data in part.
 */
#include "iVistelLogic/CDetail.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "QN/QNFramework.h"
#include "QN/QNServiceHosts.h"
#include "QN/qnzv_log.h"
#include "iVistelLogic/CQNLogicKits.h"
#include "iVistelLogic/QNJsonRules.h"
#include "iVistelLogic/QNUrlBuilder.h"
#include "iVistelLogic/qn_platform_port.h"

namespace {

// These names are passed as plain text, so a misspelt one still compiles and must be checked
// against the receiver by hand.
const char kInfosAnswer[] = "rspDetailInfos:";
const char kCommentsAnswer[] = "rspDetailComments:";
const char kEpisodesAnswer[] = "rspDetailEpisodes:";
const char kPosterAnswer[] = "rspDetailPoster:";
const char kSimilarAnswer[] = "rspDetailSimilar:";
const char kSimilarPosterAnswer[] = "rspDetailSimilarsPoster:";
const char kCommentPosterAnswer[] = "rspDetailCommentsPoster:";

// The reading rules over a member of an object; false when either the
// member cannot be asked for or its value does not convert.
bool Member(const Json::Value& object, const char* key, Json::Value& out) { return QNJsonMember(object, key, out); }
bool Int(const Json::Value& object, const char* key, int32_t& out) {
    Json::Value v;
    return Member(object, key, v) && QNJsonInt(v, out);
}
bool Text(const Json::Value& object, const char* key, std::string& out) {
    Json::Value v;
    return Member(object, key, v) && QNJsonText(v, out);
}
// Stores 1 or 0, and leaves out alone when the value has no truth reading.
bool Truth(const Json::Value& object, const char* key, int32_t& out) {
    Json::Value v;
    bool truth = false;
    if (!Member(object, key, v) || !QNJsonTruth(v, truth)) return false;
    out = truth ? 1 : 0;
    return true;
}
// A text's decimal prefix, else the integer rule.
bool IntOrText(const Json::Value& object, const char* key, int32_t& out) {
    Json::Value v;
    if (!Member(object, key, v)) return false;
    if (v.isString()) {
        // atoi reports no error: "12 min" gives 12 and "abc" gives 0, so a text member cannot fail
        // the parse.
        out = std::atoi(v.asCString());
        return true;
    }
    return QNJsonInt(v, out);
}
// A text's decimal prefix as a double, else the number itself.
bool DecimalOrText(const Json::Value& object, const char* key, double& out) {
    Json::Value v;
    if (!Member(object, key, v)) return false;
    if (v.isString()) {
        // As with the integers, a text cannot fail here: "8.5/10" gives 8.5 and an empty text
        // gives 0.
        out = std::atof(v.asCString());
        return true;
    }
    // Null needs its own case because the numeric test below would refuse it and fail the whole
    // reply.
    if (v.isNull()) {
        out = 0;
        return true;
    }
    if (!v.isNumeric() && !v.isBool()) return false;
    out = v.asDouble();
    return true;
}
// The array's texts joined, appended to list as one element.
bool TextList(const Json::Value& object, const char* key, std::vector<std::string>& list) {
    Json::Value v;
    if (!Member(object, key, v)) return false;
    std::string joined;
    GetJsonArrayText(joined, v);
    // The list grows by one element per call, even when the array has no texts.
    list.push_back(std::move(joined));
    return true;
}
// jsoncpp allows isMember on an object or null only, so the isObject test has to come first.
bool Has(const Json::Value& object, const char* key) { return object.isObject() && object.isMember(key); }
// An array member; a missing or null one has no elements, an object counts as one.
bool Elements(const Json::Value& object, const char* key, Json::Value& out) {
    return Member(object, key, out) && (out.isNull() || out.isArray());
}

// Both parsers set downloadable to 0 for these two content types, whatever the reply says.
bool NoDownloadKind(int32_t type) { return type == 101 || type == 102; }

// Adds a non-zero level to both maps; a level already there keeps its URL.
void AddUrl(DetailEpisodePart& part, int32_t level, const std::string& url) {
    if (level == 0) return;
    part.downloadUrls.emplace(level, url);
    part.playUrls.emplace(level, url);
}

// The first bad element ends the reading with false. By then out may hold some episodes, so the
// caller must pass a list it can throw away, as DetailParseEpisodeList does.
bool ParseEpisodes(const DetailInfo& info, const Json::Value& root, std::vector<DetailEpisode>& out) {
    Json::Value list;
    if (!Elements(root, "episodes", list)) return false;
    for (const Json::Value& element : list) {
        DetailEpisode e;
        std::string title, date;
        Json::Value parts;
        // "chaptertype" is read only when present, so a reply without it leaves the record's
        // initial value in place.
        if (!Int(element, "index", e.index) || !Text(element, "title", title) || !Text(element, "label", e.label) ||
            (Has(element, "chaptertype") && !Int(element, "chaptertype", e.chapterType)) ||
            !DecimalOrText(element, "trailertime", e.trailerTime) || !Int(element, "vid", e.vid) ||
            !Elements(element, "parts", parts))
            return false;
        // Display type 2 titles an episode by its "date" and adds "attract". The "title" member
        // must still convert, although its text is then not used.
        if (info.displayType == 2) {
            if (!Text(element, "date", e.title) || !Text(element, "attract", e.attract)) return false;
        } else {
            e.title = title;
        }
        for (const Json::Value& p : parts) {
            DetailEpisodePart part;
            Json::Value urls;
            // The id may come as a number or a text: 31 and "31" both give 31.
            if (!Int(p, "index", part.index) || !IntOrText(p, "id", part.id) || !Elements(p, "urls", urls)) return false;
            for (const Json::Value& u : urls) {
                int32_t level = 0;
                std::string url;
                if (!Int(u, "profile", level) || !Text(u, "url", url)) return false;
                AddUrl(part, level, url);
            }
            e.parts.push_back(std::move(part));
        }
        out.push_back(std::move(e));
    }
    return true;
}

// Overwrites the index and title of e but adds to its parts, so the record passed in may already
// carry the parts of earlier elements.
bool ParseFlv(const DetailInfo& info, const Json::Value& element, DetailEpisode& e) {
    std::string title;
    Json::Value urls;
    if (!Int(element, "episode_index", e.index) || !Text(element, "episode_title", title) ||
        !Elements(element, "urls", urls))
        return false;
    // Only the first space splits: "E1 Guest night" gives the title "E1" and the attract text
    // "Guest night". Without a space, or with another display type, the whole text is the title.
    size_t space = title.find(' ');
    if (info.displayType == 2 && space != std::string::npos) {
        e.title = title.substr(0, space);
        e.attract = title.substr(space + 1);
    } else {
        e.title = title;
    }
    DetailEpisodePart part;
    for (const Json::Value& u : urls) {
        int32_t level = 0;
        std::string url;
        if (!IntOrText(u, "display_level", level) || !Text(u, "url_play", url)) return false;
        AddUrl(part, level, url);
    }
    e.parts.push_back(std::move(part));
    return true;
}

bool ParseFlvs(const DetailInfo& info, const Json::Value& root, std::vector<DetailEpisode>& out) {
    Json::Value flvs;
    if (!Member(root, "flvs", flvs)) return false;
    // One record serves all elements, so three of them give one episode with three parts.
    DetailEpisode e;
    if (flvs.isArray()) {
        for (const Json::Value& element : flvs)
            if (!ParseFlv(info, element, e)) return false;
    } else if (flvs.isObject()) {
        if (!ParseFlv(info, flvs, e)) return false;
    } else if (!flvs.isNull()) {
        return false;
    }
    out.push_back(std::move(e));
    return true;
}

// A file that cannot be opened and an empty file both give an empty text.
std::string ReadFileText(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::string();
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    return text;
}

// The saved reply read and parsed; false when the transfer failed, the file
// is missing or no JSON.
bool ReadReply(ReqActionParamsType* request, int result, std::string& text, Json::Value& root) {
    // The file is read before the result is tested, so the caller can log the body of a failed
    // transfer too.
    text = ReadFileText(request->saveDir + request->fileName);
    return result == 0 && QNJsonParse(text, root);
}

// Without a cache directory the path is empty, which send refuses, so the request is answered as
// failed and nothing is written to a relative folder.
std::string MovieXmlDir(const std::string& name) {
    const char* cache = CQNLogicKits::getCacheDir();
    return cache ? std::string(cache) + "movie/" + name + "/xml" : std::string();
}

}  // namespace

// The cast keeps a minus sign out of the folder name: a hash of -1 becomes 4294967295.
std::string DetailCacheName(const std::string& url) {
    return std::to_string(static_cast<uint32_t>(GetStringHash(url)));
}

// Content type 103 gives "music", 102 gives "video" and every other value, 101 included, gives
// "movie".
std::string BuildSubDetailApiUrl(int32_t movieId, int32_t contentType) {
    const char* word = contentType == 103 ? "music" : contentType == 102 ? "video" : "movie";
    return "http://" + QNGetServiceHosts().api_host + "/api.php?movieid=" + std::to_string(movieId) +
           "&type=" + word + "&mod=subdetail";
}

bool DetailParseInfo(DetailInfo& target, const Json::Value& root, bool retina, std::string& iphoneStatus) {
    // Reading goes into a copy that replaces target at the end, so the chains below can stop at
    // the first bad member and leave target as it was. Only iphoneStatus is written directly.
    DetailInfo info = target;
    double score = 0;
    std::string poster, hPoster;
    if (!IntOrText(root, "id", info.movieId) || !Int(root, "type", info.contentType) ||
        !Int(root, "isFinished", info.finished) || !Text(root, "versionInfo", info.versionInfo) ||
        !Int(root, "episodeCount", info.episodeCount))
        return false;
    Json::Value trailer;
    if (!Member(root, "isTrailer", trailer)) return false;
    // A text counts as true unless it is exactly "false", so "0" gives 1; values of other kinds
    // follow the truth rule.
    if (trailer.isString()) {
        info.trailer = trailer.asString() == "false" ? 0 : 1;
    } else if (!Truth(root, "isTrailer", info.trailer)) {
        return false;
    }
    if (!IntOrText(root, "totalEpisodeCount", info.totalEpisodes) || !Text(root, "title", info.title) ||
        !Truth(root, "copyright", info.copyright) || !TextList(root, "tags", info.tags) ||
        !Text(root, "directorName", info.directorName) || !TextList(root, "directors", info.directors) ||
        !Text(root, "actorName", info.actorName) || !TextList(root, "actors", info.actors) ||
        !Text(root, "year", info.year) || !Text(root, "intro", info.intro) ||
        !Text(root, "singIntro", info.singIntro) || !Text(root, "area", info.area) ||
        !DecimalOrText(root, "score", score) || !Int(root, "displayType2", info.displayType) ||
        !Truth(root, "downloadable", info.downloadable) || !Text(root, "poster", poster) ||
        !Text(root, "h_poster", hPoster) || !Text(root, "iphone_status", iphoneStatus))
        return false;
    info.score = static_cast<float>(score);
    if (NoDownloadKind(info.contentType)) info.downloadable = 0;
    // info began as a copy of target and may still hold the previous URL, so it is emptied before
    // the new one is built.
    info.posterUrl.clear();
    BuildMovieResourceUrl(info.posterUrl, info.contentType, poster,
                          retina ? QN_RESOURCE_LARGE_PICTURE : QN_RESOURCE_SMALL_PICTURE);
    info.hPosterUrl.clear();
    // Content types from 100 up keep hPosterUrl empty.
    if (info.contentType < 100)
        BuildMovieResourceUrl(info.hPosterUrl, info.contentType, hPoster, QN_RESOURCE_SMALL_MOVIE_PICTURE);
    target = std::move(info);
    return true;
}

bool DetailParseEpisodeList(DetailInfo& target, std::vector<DetailEpisode>& episodes, const Json::Value& root) {
    // The display type has to be in info before the episodes are read, because the episode readers
    // choose each title by it.
    DetailInfo info = target;
    if (!root.isObject() || !Text(root, "title", info.title) || !Int(root, "displayType2", info.displayType))
        return false;
    Json::Value canDownload;
    // Three members of this reply go by two names each, and the longer name wins when both are
    // present.
    if (!Member(root, Has(root, "can_be_downloaded") ? "can_be_downloaded" : "downloadable", canDownload))
        return false;
    if (canDownload.isString())
        info.downloadable = canDownload.asString() == "true" ? 1 : 0;
    else if (!QNJsonInt(canDownload, info.downloadable))
        return false;
    if (!Int(root, Has(root, "movie_type") ? "movie_type" : "type", info.contentType) ||
        !IntOrText(root, Has(root, "movie_id") ? "movie_id" : "id", info.movieId))
        return false;
    info.episodeListCopyright = info.copyright;
    if (NoDownloadKind(info.contentType)) info.downloadable = 0;
    std::vector<DetailEpisode> read;
    // The presence of "flvs" alone picks the reader; an "episodes" array beside it is then
    // ignored.
    if (!(Has(root, "flvs") ? ParseFlvs(info, root, read) : ParseEpisodes(info, root, read))) return false;
    // The number of episodes read replaces the total taken from the detail reply.
    info.totalEpisodes = static_cast<int32_t>(read.size());
    target = std::move(info);
    episodes = std::move(read);
    return true;
}

// Session ------------------------------------------------------------------------

DetailSession::DetailSession(CDetail* owner, const std::string& url, int32_t sessionId)
    : id(sessionId), detailUrl(url), m_owner(owner) {}

DetailSession::~DetailSession() { QNZV_LOG(PAGE_DETAIL, "detail session %d has destroy !\n", fnd::Value(id)); }

bool DetailSession::ParseEpisodeList(std::vector<DetailEpisode>& list, const Json::Value& root) {
    return DetailParseEpisodeList(info, list, root);
}

// Closes one request. The caller must have raised pending once for this record; an extra call
// would let the session be deleted while another request still needs it, and a missed one would
// keep it in m_released.
void DetailSession::answer(const char* name, std::unique_ptr<DetailReqParams>& owner, int32_t result) {
    --pending;
    owner->result = result;
    qn_protoCallRsp_C(name, owner);  // a record not posted is freed with owner
}

// On false the record is still in owner, so the caller can answer with it. On true it belongs to
// the request and owner is empty.
bool DetailSession::send(std::unique_ptr<DetailReqParams>& owner, int tag, const std::string& url,
                         const std::string& dir, const char* fileName) {
    ReqFileParams params;
    params.url = url;
    params.saveDir = dir;
    params.fileName = fileName;
    params.moduleId = MODULE_DETAIL;
    // The request gets a bare pointer while owner still holds the record, so a refusal leaks
    // nothing.
    params.owner = owner.get();
    params.tag = tag;
    params.isFile = false;
    params.isXml = false;
    params.saveToFile = true;
    if (dir.empty() || CDataProxy::GetInstance()->AddFileRequest(params) == 0) return false;
    owner.release();  // the request's now; its completion answers
    return true;
}

void DetailSession::rspDetailInfos(std::unique_ptr<DetailReqParams>& owner, int32_t result) {
    QNZV_LOG(PAGE_APP, "request session id:%d", fnd::Value(id));
    answer(kInfosAnswer, owner, result);
}

// A refused request is answered at once, so each request ends in one answer.
void DetailSession::reqDetailInfos() {
    // Counted before sending because a refusal also ends in answer, which subtracts one: the count
    // goes 0, 1, 0.
    ++pending;
    auto owner = std::make_unique<DetailReqParams>();
    owner->sessionId = id;
    owner->episodesAfterDetail = episodesAfterDetail;
    std::string url;
    AppendOsVersionQuery(url, detailUrl);
    char self[32];
    std::snprintf(self, sizeof self, "%p", static_cast<void*>(this));
    QNZV_LOG(PAGE_DETAIL, "self:%s url:%s", fnd::Value(self), fnd::Value(url));
    // The folder is named after detailUrl as given, not after the URL with the query added above.
    if (!send(owner, DETAIL_TAG_INFO, url, MovieXmlDir(DetailCacheName(detailUrl)), "detail.json"))
        rspDetailInfos(owner, DETAIL_RESULT_FAILED);
}

void DetailSession::reqDetailEpisodes(const std::string& listUrl, uint8_t forPlayer, int32_t guestId,
                                      int32_t episodeIndex) {
    // The old list goes at once, so after a failed request the session has no episodes instead of
    // the previous ones.
    episodes.clear();
    ++pending;
    auto owner = std::make_unique<DetailReqParams>();
    // The player flag, guest and episode index are not used here; they travel in the record to
    // whoever receives the answer.
    owner->forPlayer = forPlayer;
    owner->guestId = guestId;
    owner->sessionId = id;
    owner->episodeIndex = episodeIndex;
    std::string url;
    AppendOsVersionQuery(url, listUrl);
    if (!send(owner, DETAIL_TAG_EPISODES, url, MovieXmlDir(DetailCacheName(listUrl)), "episode_list.json"))
        answer(kEpisodesAnswer, owner, DETAIL_RESULT_FAILED);
}

void DetailSession::ReqDownloadDoneProc(int tag, ReqActionParamsType* request, int result) {
    // The record moves from the request into owner, and clearing the request's pointer leaves it
    // with a single owner. Each case below either posts it or lets it be freed on return.
    std::unique_ptr<DetailReqParams> owner(static_cast<DetailReqParams*>(request->owner));
    request->owner = nullptr;
    // For pictures an unchanged file is as good as a new one, so both are reported as 0; other
    // codes pass through.
    int32_t picture = result == 0 || result == DETAIL_HTTP_NOT_MODIFIED ? 0 : result;
    std::string text;
    Json::Value root;
    switch (tag) {
    case DETAIL_TAG_INFO: {
        bool readable = ReadReply(request, result, text, root);
        QNZV_LOG(PAGE_DETAIL, "response buffer:%s", fnd::Value(text));
        return onDetailReply(readable, root, owner);
    }
    case DETAIL_TAG_EPISODES: {
        bool readable = ReadReply(request, result, text, root);
        QNZV_LOG(PAGE_DETAIL, "TAG_REQUEST_DETAIL_EPISODES response buffer:%s ret:%d movie id:%d", fnd::Value(text),
                 fnd::Value(result), fnd::Value(owner->movieId));
        // The list is stored before the answer is posted, so the receiver finds it filled.
        int32_t code = onEpisodesReply(readable, root);
        QNZV_LOG(PAGE_DETAIL, "TAG_REQUEST_DETAIL_EPISODES Detail fetch data, ret:%d.",
                 fnd::Value(code == 0 ? 0 : result));
        // The player's answer carries its own record (built with the player's interface).
        return answer(kEpisodesAnswer, owner, code);
    }
    // Comments and similar movies have no reader in this build: unreadable.
    case DETAIL_TAG_COMMENTS: return answer(kCommentsAnswer, owner, DETAIL_RESULT_FAILED);
    case DETAIL_TAG_SIMILAR: return answer(kSimilarAnswer, owner, DETAIL_RESULT_FAILED);
    case DETAIL_TAG_POSTER: return answer(kPosterAnswer, owner, picture);
    case DETAIL_TAG_SIMILAR_POSTER: return answer(kSimilarPosterAnswer, owner, picture);
    case DETAIL_TAG_COMMENT_POSTER: return answer(kCommentPosterAnswer, owner, picture);
    case DETAIL_TAG_H_POSTER: --pending; return;  // a prefetch: no answer
    default: return;  // no request of this module carries the tag
    }
}

void DetailSession::onDetailReply(bool readable, const Json::Value& root, std::unique_ptr<DetailReqParams>& owner) {
    std::string status;
    if (!readable || !root.isObject() || !DetailParseInfo(info, root, qn_is_retina(), status))
        return rspDetailInfos(owner, DETAIL_RESULT_FAILED);
    // info has already been replaced at this point, although the answer reports failure.
    if (status == "0") return rspDetailInfos(owner, DETAIL_RESULT_FAILED);  // not offered on this device
    // Worked out before the answer, because posting gives the record away and owner may be empty
    // afterwards. A released session asks for no episodes, since its user has gone.
    bool follow = owner->episodesAfterDetail != 0 && released == 0;
    rspDetailInfos(owner, 0);
    // This raises pending again before CDetail looks at the count, and -1 stands in for both the
    // guest and the episode index.
    if (follow) reqDetailEpisodes(BuildSubDetailApiUrl(info.movieId, info.contentType), 0, -1, -1);
}

int32_t DetailSession::onEpisodesReply(bool readable, const Json::Value& root) {
    std::vector<DetailEpisode> read;
    // On failure episodes keeps what it has, since the reply was read into a separate list.
    if (!readable || !ParseEpisodeList(read, root)) return DETAIL_RESULT_FAILED;
    episodes = std::move(read);
    return 0;
}

// Module ---------------------------------------------------------------------------

CDetail::~CDetail() {
    // Unregistering comes first, so that no completion is delivered to a session being deleted.
    CDataProxy::GetInstance()->UnregisterCallBackTarget(MODULE_DETAIL);
    for (DetailSession* session : m_sessions) delete session;
    for (DetailSession* session : m_released) delete session;
}

int CDetail::initModule() {
    m_guest = nullptr;
    m_sessionCounter = 0;
    CDataProxy::GetInstance()->RegisterCallBackTarget(MODULE_DETAIL, this);
    return 0;
}

int CDetail::uninitModule() {
    CDataProxy::GetInstance()->UnregisterCallBackTarget(MODULE_DETAIL);
    return 0;
}

int CDetail::NewDetailSessionId(int* pSessionId) {
    // With a null pointer no id is drawn from the generator.
    if (pSessionId) *pSessionId = GetGeneratedSessionId();
    return 0;
}

// Parked sessions are not searched, so an id is unknown to callers as soon as it has been removed,
// even while its requests still run.
DetailSession* CDetail::FindSession(int32_t id) const {
    for (DetailSession* session : m_sessions)
        if (session->id == id) return session;
    return nullptr;
}

int CDetail::RemoveDetailSession(int nSessionId) {
    auto it = std::find_if(m_sessions.begin(), m_sessions.end(),
                           [&](const DetailSession* s) { return s->id == nSessionId; });
    if (it == m_sessions.end()) return 0;
    DetailSession* session = *it;
    m_sessions.erase(it);
    session->released = 1;
    // A session with two requests in flight moves to m_released, and the completion of the second
    // deletes it in destroyIfDone. An idle one is deleted here, so pointers to it end with this
    // call.
    if (session->pending <= 0)
        delete session;
    else
        m_released.push_back(session);
    return 0;
}

// The session may be gone on return, so the caller must not touch it afterwards.
void CDetail::destroyIfDone(DetailSession* session) {
    if (!session->released || session->pending > 0) return;
    m_released.remove(session);
    delete session;
}

void CDetail::ReqDownloadDoneProc(unsigned, int tag, ReqActionParamsType* request, int result) {
    // A request without a record, or with one of another type, is left as it is.
    auto* owner = dynamic_cast<DetailReqParams*>(request->owner);
    if (!owner) return;
    DetailSession* session = FindSession(owner->sessionId);
    if (!session) {
        // A removed session must still get its completions, or pending would never reach 0 and it
        // would stay in m_released.
        for (DetailSession* s : m_released)
            if (s->id == owner->sessionId) session = s;
    }
    if (!session) {  // a completion of no known session is dropped
        request->owner = nullptr;
        owner->Destroy();
        return;
    }
    session->ReqDownloadDoneProc(tag, request, result);  // takes the owner record
    destroyIfDone(session);
}
