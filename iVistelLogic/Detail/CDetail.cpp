/*
 * Fetches what a movie's detail page shows, namely its information, episode list, comments,
 * similar movies and pictures, and keeps the parsed results in DetailSession objects found by id.
 * A session's request raises its pending count and hands CDataProxy a DetailReqParams record that
 * carries the session id. The completion enters through CDetail, which uses that id to find the
 * session; the session then reads the saved file, stores the parsed result and posts an answer by
 * name. Completions reach the module once initModule has registered it. A session removed while
 * fetches are pending is kept aside until the last one ends.
 */
#include "iVistelLogic/Detail/CDetail.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "QN/QNFramework.h"
#include "QN/QNServiceHosts.h"
#include "QN/qnzv_log.h"
#include "download_engine/platform/zs_file.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/Kits/QNJsonRules.h"
#include "iVistelLogic/Kits/QNUrlBuilder.h"
#include "iVistelLogic/Kits/qn_platform_port.h"

namespace {

// Names handed to qn_protoCallRsp_C together with the finished record. They tell the answers
// apart, as the DETAIL_TAG_ values tell the completions apart. The two sets do not match one to
// one: the h_poster prefetch has a tag but no name, while the relatives and the episode posters
// have a name but start no download.
const char kInfosAnswer[] = "rspDetailInfos:";
const char kCommentsAnswer[] = "rspDetailComments:";
const char kEpisodesAnswer[] = "rspDetailEpisodes:";
const char kPosterAnswer[] = "rspDetailPoster:";
const char kSimilarAnswer[] = "rspDetailSimilar:";
const char kSimilarPosterAnswer[] = "rspDetailSimilarsPoster:";
const char kCommentPosterAnswer[] = "rspDetailCommentsPoster:";
const char kEpisodePosterAnswer[] = "rspDetailEpisodePoster:";
const char kRelativesAnswer[] = "rspDetailRelatives:";
const char kRelativePosterAnswer[] = "rspDetailRelativePoster:";
const char kPlayerAnswer[] = "rspDetailGetMovieInfo:";

// The reading rules over a member of an object; false when either the
// member cannot be asked for or its value does not convert.
bool Truth(const Json::Value& object, const char* key, int32_t& out) {
    Json::Value v;
    bool truth = false;
    if (!QNJsonMember(object, key, v) || !QNJsonTruth(v, truth)) return false;
    // Written after both steps have succeeded, so a false return leaves the caller's value as it
    // was.
    out = truth ? 1 : 0;
    return true;
}
// A text's decimal prefix, else the integer rule.
bool IntOrText(const Json::Value& object, const char* key, int32_t& out) {
    Json::Value v;
    if (!QNJsonMember(object, key, v)) return false;
    if (v.isString()) {
        // atoi stops at the first character that does not belong to the number: "12b" gives 12 and
        // "b" gives 0. A text without a number is therefore a successful 0, not a failure.
        out = std::atoi(v.asCString());
        return true;
    }
    return QNJsonInt(v, out);
}
// A text's decimal prefix as a double, else the number itself.
bool DecimalOrText(const Json::Value& object, const char* key, double& out) {
    Json::Value v;
    if (!QNJsonMember(object, key, v)) return false;
    if (v.isString()) {
        out = std::atof(v.asCString());
        return true;
    }
    // Null is a successful 0. Arrays and objects reach the type test below and fail there, before
    // asDouble could be asked to convert them.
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
    if (!QNJsonMember(object, key, v)) return false;
    std::string joined;
    GetJsonArrayText(joined, v);
    // One element is added even when the joined text is empty, so the list grows by one with each
    // successful call.
    list.push_back(std::move(joined));
    return true;
}
// The isObject test has to come first: isMember may be asked of an object or null, and jsoncpp
// raises an error for other kinds of value.
bool Has(const Json::Value& object, const char* key) { return object.isObject() && object.isMember(key); }

// Content types for which both the detail reader and the episode list reader force downloadable to
// 0, whatever the reply says.
bool NoDownloadKind(int32_t type) { return type == 101 || type == 102; }

// Adds a non-zero level to both maps; a level already there keeps its URL.
void AddUrl(DetailEpisodePart& part, int32_t level, const std::string& url) {
    if (level == 0) return;
    // emplace leaves an existing key alone: levels 2, 3 and 2 again give two entries, and level 2
    // holds the first of its URLs.
    part.downloadUrls.emplace(level, url);
    part.playUrls.emplace(level, url);
}

// Reads the list form in which an episode holds parts and a part holds URLs by profile. Episodes
// are appended as they are read, so after a failure out still has those before the bad one;
// DetailParseEpisodeList passes a scratch vector and drops it in that case.
bool ParseEpisodes(const DetailInfo& info, const Json::Value& root, std::vector<DetailEpisode>& out) {
    Json::Value list;
    if (!QNJsonMemberArray(root, "episodes", list)) return false;
    for (const Json::Value& element : list) {
        DetailEpisode e;
        std::string title, date;
        Json::Value parts;
        // title is read for each display type, even where it is not used below, so an unreadable
        // title fails the whole list. chaptertype is asked for when present; without it
        // e.chapterType keeps its default, which GetVodPlayInfo later tests for its download flag.
        if (!QNJsonMemberInt(element, "index", e.index) || !QNJsonMemberText(element, "title", title) ||
            !QNJsonMemberText(element, "label", e.label) ||
            (Has(element, "chaptertype") && !QNJsonMemberInt(element, "chaptertype", e.chapterType)) ||
            !DecimalOrText(element, "trailertime", e.trailerTime) || !QNJsonMemberInt(element, "vid", e.vid) ||
            !QNJsonMemberArray(element, "parts", parts))
            return false;
        // Display type 2 shows the date as the title and has an attract text; other types show
        // title and leave attract alone. info.displayType must therefore be read before the
        // episodes are.
        if (info.displayType == 2) {
            if (!QNJsonMemberText(element, "date", e.title) || !QNJsonMemberText(element, "attract", e.attract))
                return false;
        } else {
            e.title = title;
        }
        for (const Json::Value& p : parts) {
            DetailEpisodePart part;
            Json::Value urls;
            if (!QNJsonMemberInt(p, "index", part.index) || !IntOrText(p, "id", part.id) ||
                !QNJsonMemberArray(p, "urls", urls))
                return false;
            for (const Json::Value& u : urls) {
                int32_t level = 0;
                std::string url;
                if (!QNJsonMemberInt(u, "profile", level) || !QNJsonMemberText(u, "url", url)) return false;
                AddUrl(part, level, url);
            }
            e.parts.push_back(std::move(part));
        }
        out.push_back(std::move(e));
    }
    return true;
}

// Overwrites the index and title of e but adds to its parts, so repeated calls on one record
// gather parts. This form gives no part index or id; both keep their defaults.
bool ParseFlv(const DetailInfo& info, const Json::Value& element, DetailEpisode& e) {
    std::string title;
    Json::Value urls;
    if (!QNJsonMemberInt(element, "episode_index", e.index) || !QNJsonMemberText(element, "episode_title", title) ||
        !QNJsonMemberArray(element, "urls", urls))
        return false;
    // For display type 2 the first space parts the text: "0501 Opening night" becomes title "0501"
    // and attract "Opening night". Without a space the whole text is the title.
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
        if (!IntOrText(u, "display_level", level) || !QNJsonMemberText(u, "url_play", url)) return false;
        AddUrl(part, level, url);
    }
    e.parts.push_back(std::move(part));
    return true;
}

bool ParseFlvs(const DetailInfo& info, const Json::Value& root, std::vector<DetailEpisode>& out) {
    Json::Value flvs;
    if (!QNJsonMember(root, "flvs", flvs)) return false;
    // The one record is declared outside the loop, so the elements of an array become parts of a
    // single episode, in array order, with the index and title of the last element. A success adds
    // exactly one episode to out.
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

// Reads in binary mode so that the bytes arrive unchanged. A file that cannot be opened and an
// empty file both give "", which callers cannot tell apart; after a read error the text holds what
// came before it.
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
    // The text is read before the result is looked at, because some callers log it even for a
    // failed transfer. A true return needs result 0 exactly, so a "not modified" reply counts as
    // unreadable here, unlike for pictures.
    text = ReadFileText(request->saveDir + request->fileName);
    return result == 0 && QNJsonParse(text, root);
}

// <cache directory>movie/<name><suffix>; "" without a cache directory.
std::string MovieDir(const std::string& name, const char* suffix) {
    // getCacheDir may give null, which must not reach the std::string constructor. The "" returned
    // instead makes DetailSession::send refuse the request, so a missing cache directory ends as a
    // failed answer.
    const char* cache = CQNLogicKits::getCacheDir();
    return cache ? std::string(cache) + "movie/" + name + suffix : std::string();
}
std::string MovieXmlDir(const std::string& name) { return MovieDir(name, "/xml"); }
// For a positive id the directory is the one reqDetailPoster uses, for instance movie/42/pic for
// movie 42. The cast keeps a minus sign out of the path: id -1 becomes 18446744073709551615.
std::string PictureDir(int64_t id) { return MovieDir(std::to_string(static_cast<uint64_t>(id)), "/pic"); }

// Finds the text at any position, not just at the start. A URL whose scheme is https does not
// contain it and gives false.
bool HasHttp(const std::string& url) { return url.find("http://") != std::string::npos; }

// Whole seconds; 0 for a negative or unrepresentable time.
uint64_t WholeSeconds(double seconds) {
    // The upper bound lies just below 2^64 (about 1.845e19), since converting a larger double to
    // uint64_t is undefined. NaN fails the comparisons and gives 0 as well. A time of 90.7 becomes
    // 90.
    return seconds > 0 && seconds < 1.8e19 ? static_cast<uint64_t>(seconds) : 0;
}

// The first episode whose index field is index; null without.
const DetailEpisode* FindEpisode(const std::vector<DetailEpisode>& episodes, int32_t index) {
    // Compares the index field, which need not equal the position in the vector. The returned
    // pointer refers into that vector and is good until the list is cleared, replaced or resized.
    for (const DetailEpisode& e : episodes)
        if (e.index == index) return &e;
    return nullptr;
}

void AppendPlayUrls(std::vector<DetailPlayUrls>& out, const DetailEpisode& e) {
    // Each part adds one map, even an empty one, so the nth map added belongs to the nth part.
    // Maps already in out are kept.
    for (const DetailEpisodePart& part : e.parts) out.push_back(part.playUrls);
}

// "id": an integer as it is, anything else read as text through its decimal prefix.
bool SimilarId(const Json::Value& element, int32_t& out) {
    Json::Value v;
    if (!QNJsonMember(element, "id", v)) return false;
    // isInt is true for whole numbers that fit 32 bits; others take the text path below.
    if (v.isInt()) {
        out = v.asInt();
        return true;
    }
    std::string text;
    if (!QNJsonText(v, text)) return false;
    out = std::atoi(text.c_str());
    return true;
}

// Appends element by element, so a failure leaves the earlier ones in out; DetailParseSimilars
// therefore reads into a scratch list. Posters here use the small picture size whatever the
// screen, while the detail poster depends on retina.
bool AppendSimilars(std::vector<DetailSimilar>& out, const Json::Value& data, const char* key) {
    Json::Value list;
    if (!QNJsonMemberArray(data, key, list)) return false;
    for (const Json::Value& element : list) {
        DetailSimilar m;
        double score = 0;
        std::string poster;
        if (!SimilarId(element, m.movieId) || !QNJsonMemberInt(element, "type", m.contentType) ||
            !QNJsonMemberText(element, "title", m.title) || !DecimalOrText(element, "score", score) ||
            !QNJsonMemberText(element, "v_poster", poster))
            return false;
        m.score = static_cast<float>(score);
        BuildMovieResourceUrl(m.posterUrl, m.contentType, poster, QN_RESOURCE_SMALL_PICTURE);
        out.push_back(std::move(m));
    }
    return true;
}

}  // namespace

std::string DetailCacheName(const std::string& url) {
    // The cast to unsigned keeps the name free of a minus sign: a hash of -1 gives "4294967295".
    // Two URLs with the same hash share a cache directory. Callers pass the URL as given, before
    // the OS version query is added, so the directory does not change with that query.
    return std::to_string(static_cast<uint32_t>(GetStringHash(url)));
}

std::string BuildRelateApiUrl(int32_t movieId, int32_t contentType) {
    // Types 101 and 102 both ask for "video" here, while BuildSubDetailApiUrl does so for 102
    // alone. Types other than 101 to 103 are asked for as "movie".
    const char* word = contentType == 103 ? "music" : contentType == 101 || contentType == 102 ? "video" : "movie";
    return "http://" + QNGetServiceHosts().api_host + "/api.php?movieid=" + std::to_string(movieId) +
           "&type=" + word + "&mod=relate";
}

bool DetailParseSimilars(std::vector<DetailSimilar>& list, const Json::Value& root) {
    Json::Value data;
    // The three groups are read into a scratch list first, so list is changed either by the full
    // set or not at all. The order is items, then actor_items, then director_items; a movie found
    // in two groups appears twice.
    std::vector<DetailSimilar> read;
    if (!QNJsonMember(root, "data", data) || !AppendSimilars(read, data, "items") ||
        !AppendSimilars(read, data, "actor_items") || !AppendSimilars(read, data, "director_items"))
        return false;
    list.insert(list.end(), read.begin(), read.end());
    return true;
}

bool DetailParseComments(std::vector<DetailComment>& list, const Json::Value& root) {
    Json::Value data, weibo;
    // data.empty() is true for null, an empty array and an empty object, so a reply without
    // content is a failure. An empty weibo array inside a filled data object is a success with no
    // comments.
    if (!QNJsonMember(root, "data", data) || data.empty() || !QNJsonMemberArray(data, "weibo", weibo)) return false;
    std::vector<DetailComment> read;
    for (const Json::Value& element : weibo) {
        DetailComment c;
        Json::Value user;
        if (!QNJsonMemberText(element, "content", c.content) || !QNJsonMemberText(element, "pub_time", c.pubTime) ||
            !QNJsonMember(element, "userinfo", user) || !QNJsonMemberText(user, "nickname", c.nickname) ||
            !QNJsonMemberText(user, "avatar", c.avatarUrl) || !QNJsonMemberInt(user, "userid", c.userId))
            return false;
        read.push_back(std::move(c));
    }
    // Appends and does not replace. ReqDownloadDoneProc passes an empty vector and then moves it
    // over the session's comments.
    list.insert(list.end(), read.begin(), read.end());
    return true;
}

std::string BuildSubDetailApiUrl(int32_t movieId, int32_t contentType) {
    // Movie 42 of type 102 gives the query movieid=42&type=video&mod=subdetail. Type 101 falls to
    // "movie" here.
    const char* word = contentType == 103 ? "music" : contentType == 102 ? "video" : "movie";
    return "http://" + QNGetServiceHosts().api_host + "/api.php?movieid=" + std::to_string(movieId) +
           "&type=" + word + "&mod=subdetail";
}

bool DetailParseInfo(DetailInfo& target, const Json::Value& root, bool retina, std::string& iphoneStatus) {
    // Works on a copy, so a failure halfway leaves target unchanged. Starting from target and not
    // from an empty record also keeps fields this reply does not carry, such as commentListUrl.
    // iphoneStatus is an output of its own; it is filled by the last read of the chain below.
    DetailInfo info = target;
    double score = 0;
    std::string poster, hPoster;
    if (!IntOrText(root, "id", info.movieId) || !QNJsonMemberInt(root, "type", info.contentType) ||
        !QNJsonMemberInt(root, "isFinished", info.finished) ||
        !QNJsonMemberText(root, "versionInfo", info.versionInfo) ||
        !QNJsonMemberInt(root, "episodeCount", info.episodeCount))
        return false;
    Json::Value trailer;
    if (!QNJsonMember(root, "isTrailer", trailer)) return false;
    // A text is false for "false" alone; other texts, "0" and "" included, count as true. Values
    // that are not text go through the Truth rule.
    if (trailer.isString()) {
        info.trailer = trailer.asString() == "false" ? 0 : 1;
    } else if (!Truth(root, "isTrailer", info.trailer)) {
        return false;
    }
    if (!IntOrText(root, "totalEpisodeCount", info.totalEpisodes) || !QNJsonMemberText(root, "title", info.title) ||
        !Truth(root, "copyright", info.copyright) || !TextList(root, "tags", info.tags) ||
        !QNJsonMemberText(root, "directorName", info.directorName) || !TextList(root, "directors", info.directors) ||
        !QNJsonMemberText(root, "actorName", info.actorName) || !TextList(root, "actors", info.actors) ||
        !QNJsonMemberText(root, "year", info.year) || !QNJsonMemberText(root, "intro", info.intro) ||
        !QNJsonMemberText(root, "singIntro", info.singIntro) || !QNJsonMemberText(root, "area", info.area) ||
        !DecimalOrText(root, "score", score) || !QNJsonMemberInt(root, "displayType2", info.displayType) ||
        !Truth(root, "downloadable", info.downloadable) || !QNJsonMemberText(root, "poster", poster) ||
        !QNJsonMemberText(root, "h_poster", hPoster) || !QNJsonMemberText(root, "iphone_status", iphoneStatus))
        return false;
    info.score = static_cast<float>(score);
    if (NoDownloadKind(info.contentType)) info.downloadable = 0;
    // info began as a copy of target and may hold the URL of an earlier reply, so it is emptied
    // before the new one is built.
    info.posterUrl.clear();
    BuildMovieResourceUrl(info.posterUrl, info.contentType, poster,
                          retina ? QN_RESOURCE_LARGE_PICTURE : QN_RESOURCE_SMALL_PICTURE);
    info.hPosterUrl.clear();
    // Types from 100 up keep an empty hPosterUrl, and reqHPoster returns at once for it.
    if (info.contentType < 100)
        BuildMovieResourceUrl(info.hPosterUrl, info.contentType, hPoster, QN_RESOURCE_SMALL_MOVIE_PICTURE);
    target = std::move(info);
    return true;
}

bool DetailParseEpisodeList(DetailInfo& target, std::vector<DetailEpisode>& episodes, const Json::Value& root) {
    // As in DetailParseInfo, the work is done on a copy and a scratch list; target and episodes
    // are replaced together at the end or not at all. Fields the list does not carry keep the
    // values of the detail reply.
    DetailInfo info = target;
    if (!root.isObject() || !QNJsonMemberText(root, "title", info.title) ||
        !QNJsonMemberInt(root, "displayType2", info.displayType))
        return false;
    Json::Value canDownload;
    // The list comes in two forms with different member names: can_be_downloaded, movie_type,
    // movie_id and flvs, or downloadable, type, id and episodes. Each name is chosen on its own by
    // the presence of the first one, so a mixed reply is read too.
    if (!QNJsonMember(root, Has(root, "can_be_downloaded") ? "can_be_downloaded" : "downloadable", canDownload))
        return false;
    // A text must be exactly "true" to allow downloads, so "1" gives 0. Values that are not text
    // follow the integer rule and are stored as they come.
    if (canDownload.isString())
        info.downloadable = canDownload.asString() == "true" ? 1 : 0;
    else if (!QNJsonInt(canDownload, info.downloadable))
        return false;
    if (!QNJsonMemberInt(root, Has(root, "movie_type") ? "movie_type" : "type", info.contentType) ||
        !IntOrText(root, Has(root, "movie_id") ? "movie_id" : "id", info.movieId))
        return false;
    info.episodeListCopyright = info.copyright;
    if (NoDownloadKind(info.contentType)) info.downloadable = 0;
    std::vector<DetailEpisode> read;
    if (!(Has(root, "flvs") ? ParseFlvs(info, root, read) : ParseEpisodes(info, root, read))) return false;
    // Replaces the total from the detail reply by the number of episodes read. The flvs form
    // yields a single episode, so the total becomes 1.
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

// Ends one request: it lowers the count that the request raised, puts the result in the record and
// posts it. Call it once for each ++pending whose request is not ended by answerPlayer or the
// h_poster path. Read what is still needed from owner beforehand, since the posted record is given
// away.
void DetailSession::answer(const char* name, std::unique_ptr<DetailReqParams>& owner, int32_t result) {
    --pending;
    owner->result = result;
    qn_protoCallRsp_C(name, owner);  // a record not posted is freed with owner
}

// Returns true when the proxy took the request. On false the caller still owns the record and has
// to end the request itself, normally through answer.
bool DetailSession::send(std::unique_ptr<DetailReqParams>& owner, int tag, const std::string& url,
                         const std::string& dir, const char* fileName) {
    ReqFileParams params{.url = url,
                         .saveDir = dir,
                         .fileName = fileName,
                         .moduleId = MODULE_DETAIL,
                         .owner = owner.get(),
                         .tag = tag,
                         .isFile = false,
                         .isXml = false,
                         .saveToFile = true};
    // An empty dir means that there is no cache directory to save the reply in. AddFileRequest
    // gives 0 for a refusal, and the record must then stay with owner so that it is freed.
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
    ++pending;
    auto owner = std::make_unique<DetailReqParams>();
    owner->sessionId = id;
    // Copied into the record, so the completion follows the setting at the time of the request
    // even if the session's flag changes meanwhile.
    owner->episodesAfterDetail = episodesAfterDetail;
    std::string url;
    AppendOsVersionQuery(url, detailUrl);
    char self[32];
    std::snprintf(self, sizeof self, "%p", static_cast<void*>(this));
    QNZV_LOG(PAGE_DETAIL, "self:%s url:%s", fnd::Value(self), fnd::Value(url));
    // The directory comes from detailUrl, not from the extended url. The comments and the related
    // list are saved in the same directory, so their file names have to stay different from
    // detail.json.
    if (!send(owner, DETAIL_TAG_INFO, url, MovieXmlDir(DetailCacheName(detailUrl)), "detail.json"))
        rspDetailInfos(owner, DETAIL_RESULT_FAILED);
}

void DetailSession::reqDetailEpisodes(const std::string& listUrl, uint8_t forPlayer, int32_t guestId,
                                      int32_t episodeIndex) {
    // Emptied at the start, so a failed fetch leaves no episodes of an earlier list. Pointers into
    // the list held by callers are no longer good from here on.
    episodes.clear();
    ++pending;
    auto owner = std::make_unique<DetailReqParams>();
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
    // Takes the record back from the request; clearing request->owner leaves a single owner. The
    // record is freed on return unless an answer has posted it. CDetail has already checked its
    // type, so the static_cast holds.
    std::unique_ptr<DetailReqParams> owner(static_cast<DetailReqParams*>(request->owner));
    request->owner = nullptr;
    // For pictures a "not modified" reply is a success, since the record's path names the file
    // kept from before. Other results pass through unchanged to the answer.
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
        // The outcome is 0 or DETAIL_RESULT_FAILED and depends on the parse: a good transfer with
        // an unreadable list is a failure. The transfer's own result appears in the log alone.
        int32_t code = onEpisodesReply(readable, root);
        if (owner->forPlayer) {
            if (code != 0)
                QNZV_LOG(PAGE_DETAIL, "TAG_REQUEST_DETAIL_EPISODES player fetch data, ret:%d.", fnd::Value(result));
            answerPlayer(owner, code);
        } else {
            QNZV_LOG(PAGE_DETAIL, "TAG_REQUEST_DETAIL_EPISODES Detail fetch data, ret:%d.",
                     fnd::Value(code == 0 ? 0 : result));
            answer(kEpisodesAnswer, owner, code);
        }
        // Comes after the answer, so the prefetch does not hold the episodes back. A released
        // session starts nothing new, which would put off its deletion. hPosterUrl comes from the
        // detail reply, so a session that has read none has no picture to fetch.
        if (info.contentType < 100 && released == 0) reqHPoster();
        return;
    }
    case DETAIL_TAG_COMMENTS: {
        std::vector<DetailComment> read;
        bool readable = ReadReply(request, result, text, root);
        if (readable) QNZV_LOG(PAGE_DETAIL, "response data:%s", fnd::Value(text));
        // A failure returns before the move below, so comments stays as reqDetailComments left it,
        // which is empty.
        if (!readable || !DetailParseComments(read, root)) return answer(kCommentsAnswer, owner, DETAIL_RESULT_FAILED);
        comments = std::move(read);
        return answer(kCommentsAnswer, owner, 0);
    }
    case DETAIL_TAG_SIMILAR: {
        std::vector<DetailSimilar> read;
        bool readable = ReadReply(request, result, text, root);
        if (readable) QNZV_LOG(PAGE_DETAIL, "response data:%s", fnd::Value(text));
        // The transfer's result is answered as it is, and similars keeps the empty state set by
        // reqSimilarData.
        if (!readable || !DetailParseSimilars(read, root)) {
            owner->count = 0;
            return answer(kSimilarAnswer, owner, result);  // a good transfer of no list: success with none
        }
        similars = std::move(read);
        owner->count = static_cast<int32_t>(similars.size());
        return answer(kSimilarAnswer, owner, 0);
    }
    case DETAIL_TAG_POSTER: return answer(kPosterAnswer, owner, picture);
    case DETAIL_TAG_SIMILAR_POSTER: return answer(kSimilarPosterAnswer, owner, picture);
    case DETAIL_TAG_COMMENT_POSTER: return answer(kCommentPosterAnswer, owner, picture);
    case DETAIL_TAG_RELATIVE_POSTER: return answer(kRelativePosterAnswer, owner, picture);
    case DETAIL_TAG_H_POSTER: --pending; return;  // a prefetch: no answer
    default: return;  // no request of this module carries the tag
    }
}

void DetailSession::onDetailReply(bool readable, const Json::Value& root, std::unique_ptr<DetailReqParams>& owner) {
    std::string status;
    // The parser writes to info on success alone, so a bad reply leaves the session's earlier data
    // in place.
    if (!readable || !root.isObject() || !DetailParseInfo(info, root, qn_is_retina(), status))
        return rspDetailInfos(owner, DETAIL_RESULT_FAILED);
    // Tested after the parse, so info already holds the new data although the answer is a failure.
    // The episode list is not fetched in this case.
    if (status == "0") return rspDetailInfos(owner, DETAIL_RESULT_FAILED);  // not offered on this device
    // Worked out before rspDetailInfos, which gives the record away; owner may be empty
    // afterwards. A session released meanwhile does not start the second fetch.
    bool follow = owner->episodesAfterDetail != 0 && released == 0;
    rspDetailInfos(owner, 0);
    // The movie id and type come from the reply just read. The 0 sends the result to the detail
    // page and not to the player; the two -1 stand for no guest and no episode.
    if (follow) reqDetailEpisodes(BuildSubDetailApiUrl(info.movieId, info.contentType), 0, -1, -1);
}

void DetailSession::answerPlayer(std::unique_ptr<DetailReqParams>& owner, int32_t result) {
    // The local answer hides the method of that name. The player gets a record of another type, so
    // this method lowers pending and posts by itself.
    auto answer = std::make_unique<DetailVodMovieInfo>();
    answer->result = result;
    answer->guestId = owner->guestId;
    answer->sessionId = owner->sessionId;
    // A failed answer carries the result and the two ids, with the other fields at their defaults.
    // guestId and sessionId have to be set in both cases, because RspGetMovieInfoToGuest uses them
    // to find the session and check the guest.
    if (result == 0) {
        answer->episodeIndex = owner->episodeIndex;
        answer->episodeCount = static_cast<int32_t>(episodes.size());
        answer->totalEpisodes = info.totalEpisodes;
        answer->displayType = info.displayType;
        answer->copyright = info.copyright;
        answer->downloadable = info.downloadable;
        answer->contentType = info.contentType;
        answer->movieTitle = info.title;
        // When no episode has the wanted index, the answer is still a success with the movie's
        // fields, but without play URLs or an episode title. The receiver has to allow for an
        // empty playUrls.
        if (const DetailEpisode* e = FindEpisode(episodes, owner->episodeIndex)) {
            answer->trailerTime = WholeSeconds(e->trailerTime);
            answer->episodeTitle = e->title;
            AppendPlayUrls(answer->playUrls, *e);
            // The flag of the entry at position index + 1.
            int64_t next = static_cast<int64_t>(e->index) + 1;
            if (next >= 0 && next < static_cast<int64_t>(episodes.size())) answer->nextEpisode = episodes[next].nextEpisode;
        }
        QNZV_LOG(PAGE_DETAIL,
                 "TAG_REQUEST_DETAIL_EPISODES player fetch data, ret:%d copyright:%d download:%d session id:%d "
                 "counts:%d ep index:%d type:%d controller id:%d.",
                 fnd::Value(answer->result), fnd::Value(answer->copyright), fnd::Value(answer->downloadable),
                 fnd::Value(answer->sessionId), fnd::Value(answer->episodeCount), fnd::Value(answer->episodeIndex),
                 fnd::Value(answer->contentType), fnd::Value(answer->guestId));
    }
    --pending;
    owner.reset();
    qn_protoCallRsp_C(kPlayerAnswer, answer);  // a record not posted is freed with answer
}

// Shared end of the poster requests. The caller must have raised pending already, since each way
// out leads to an answer, either here or on completion, that lowers it.
void DetailSession::reqPicture(const char* name, int tag, std::unique_ptr<DetailReqParams>& owner,
                               const std::string& url, const std::string& dir, bool cached) {
    // Set before the cache test, so the answer names the file whether it was found, fetched or
    // refused. With cached set, an existing file is answered with 0 and no download; its age is
    // not looked at.
    owner->filePath = dir + "/poster.jpg";
    if (cached && zs_file_exists(owner->filePath.c_str())) return answer(name, owner, 0);
    if (!send(owner, tag, url, dir, "poster.jpg")) answer(name, owner, DETAIL_RESULT_FAILED);
}

// sessionId has to be this session's own id: completions are routed by the id in the record, and
// with another one this session's pending count would not fall. The URL uses info, so the movie id
// and type must have been read before.
void DetailSession::reqSimilarData(int32_t sessionId, int32_t) {
    similars.clear();
    ++pending;
    auto owner = std::make_unique<DetailReqParams>();
    owner->sessionId = sessionId;
    std::string url;
    AppendOsVersionQuery(url, BuildRelateApiUrl(info.movieId, info.contentType));
    if (!HasHttp(url)) return answer(kSimilarAnswer, owner, DETAIL_RESULT_FAILED);
    QNZV_LOG(PAGE_DETAIL, "comment url: %s", fnd::Value(url));
    if (!send(owner, DETAIL_TAG_SIMILAR, url, MovieXmlDir(DetailCacheName(detailUrl)), "related_movie_list.json"))
        answer(kSimilarAnswer, owner, DETAIL_RESULT_FAILED);
}

// The comment URL is made once per session and reused as it is.
void DetailSession::reqDetailComments() {
    comments.clear();
    ++pending;
    auto owner = std::make_unique<DetailReqParams>();
    owner->sessionId = id;
    // Movie 42 of type 103 asks for channel "yinyue", a type below 101 for "movie" and the others
    // for "video". Without a host setting the URL stays empty, the request fails at the HasHttp
    // test, and the next call tries to build it again. The movie id must be known by the first
    // successful call, as the URL is not rebuilt.
    if (info.commentListUrl.empty()) {
        std::string base = QNLogicSetting(DETAIL_COMMENT_HOST_KEY);
        const char* channel = info.contentType == 103 ? "yinyue" : info.contentType < 101 ? "movie" : "video";
        if (!base.empty())
            info.commentListUrl = base + "/weibo_list_ios.json?id=" + std::to_string(info.movieId) +
                                  "&perpage=100&channel=" + channel;
    }
    const std::string& url = info.commentListUrl;
    if (!HasHttp(url)) return answer(kCommentsAnswer, owner, DETAIL_RESULT_FAILED);
    QNZV_LOG(PAGE_DETAIL, "comment url: %s", fnd::Value(url));
    if (!send(owner, DETAIL_TAG_COMMENTS, url, MovieXmlDir(DetailCacheName(detailUrl)), "comments.json"))
        answer(kCommentsAnswer, owner, DETAIL_RESULT_FAILED);
}

void DetailSession::reqDetailPoster() {
    ++pending;
    auto owner = std::make_unique<DetailReqParams>();
    owner->sessionId = id;
    const std::string& url = info.posterUrl;
    // Without a positive movie id the directory is named by the hash of the poster URL, so movies
    // with no id do not share one file.
    std::string name = info.movieId > 0 ? std::to_string(info.movieId) : DetailCacheName(url);
    reqPicture(kPosterAnswer, DETAIL_TAG_POSTER, owner, url, MovieDir(name, "/pic"), true);
}

void DetailSession::reqHPoster() {
    const std::string& url = info.hPosterUrl;
    if (url.empty()) return;
    std::string name = info.movieId > 0 ? std::to_string(info.movieId) : DetailCacheName(url);
    std::string dir = MovieDir(name, "/pic");
    // pending is raised after the early returns, so a missing URL or a file already there needs no
    // undoing.
    if (zs_file_exists((dir + "/h_poster.jpg").c_str())) return;
    ++pending;
    auto owner = std::make_unique<DetailReqParams>();
    owner->sessionId = id;
    // No answer is posted for this picture, so a refusal has to take back the count by hand; the
    // unsent record is freed with owner.
    if (!send(owner, DETAIL_TAG_H_POSTER, url, dir, "h_poster.jpg")) --pending;
}

void DetailSession::reqSimilarPoster(int32_t sessionId, int32_t movieId, const std::string& url) {
    ++pending;
    auto owner = std::make_unique<DetailReqParams>();
    owner->sessionId = sessionId;
    // The receiver needs the movie id to match the picture to its list entry, since several
    // posters may be under way in one session. As in reqSimilarData, sessionId must be this
    // session's id.
    owner->movieId = movieId;
    reqPicture(kSimilarPosterAnswer, DETAIL_TAG_SIMILAR_POSTER, owner, url, PictureDir(movieId), true);
}

// An author's avatar is fetched afresh every time.
void DetailSession::reqCommentPoster(int32_t sessionId, int64_t userId, const std::string& url) {
    ++pending;
    auto owner = std::make_unique<DetailReqParams>();
    owner->sessionId = sessionId;
    owner->userId = userId;
    reqPicture(kCommentPosterAnswer, DETAIL_TAG_COMMENT_POSTER, owner, url, PictureDir(userId), false);
}

// The episode lists carry no picture, and the picture service is not known:
// every request is answered -1.
void DetailSession::reqEpisodePoster(int32_t position) {
    ++pending;
    auto owner = std::make_unique<DetailReqParams>();
    owner->sessionId = id;
    owner->episodeIndex = position;
    // position counts from 0 in the list, while the file is named by the episode's index field:
    // position 0 with index 1 gives episode/1.jpg. A position outside the list leaves filePath
    // unset.
    if (position >= 0 && static_cast<size_t>(position) < episodes.size()) {
        const DetailEpisode& e = episodes[position];
        const std::string& url = qn_is_retina() && !e.largePicture.empty() ? e.largePicture : e.smallPicture;
        owner->filePath = MovieDir(DetailCacheName(detailUrl), "/episode") + "/" + std::to_string(e.index) + ".jpg";
        QNZV_LOG(PAGE_DETAIL, "episode picture url:%s", fnd::Value(url));
    }
    answer(kEpisodePosterAnswer, owner, DETAIL_RESULT_FAILED);
}

// The related list's format is not known: answered -1 whatever its URL.
void DetailSession::reqRelatives() {
    relatives.clear();
    ++pending;
    auto owner = std::make_unique<DetailReqParams>();
    owner->sessionId = id;
    answer(kRelativesAnswer, owner, DETAIL_RESULT_FAILED);
}

std::vector<DetailRelative>& DetailSession::BuildRelativeList() {
    // Rebuilt from similars at each call. Elements taken from an earlier result are gone, and
    // before the related list has arrived the result is empty.
    relatives.clear();
    for (const DetailSimilar& m : similars) {
        DetailRelative r;
        r.movieId = m.movieId;
        r.contentType = m.contentType;
        r.title = m.title;
        r.posterUrl = m.posterUrl;
        r.score = m.score;
        relatives.push_back(std::move(r));
    }
    return relatives;
}

// The movie's poster file is shared with its detail and similar posters.
void DetailSession::reqRelativePoster(int32_t movieId) {
    ++pending;
    auto owner = std::make_unique<DetailReqParams>();
    owner->sessionId = id;
    owner->movieId = movieId;
    // Looks in relatives, not in similars, so BuildRelativeList must have run since similars last
    // changed. For a repeated movie id the first entry counts.
    const DetailRelative* found = nullptr;
    for (const DetailRelative& r : relatives)
        if (r.movieId == movieId) {
            found = &r;
            break;
        }
    if (!found) return answer(kRelativePosterAnswer, owner, DETAIL_RESULT_FAILED);
    const std::string& url = qn_is_retina() && !found->largePosterUrl.empty() ? found->largePosterUrl : found->posterUrl;
    if (!HasHttp(url)) return answer(kRelativePosterAnswer, owner, DETAIL_RESULT_FAILED);
    reqPicture(kRelativePosterAnswer, DETAIL_TAG_RELATIVE_POSTER, owner, url, PictureDir(movieId), true);
}

int32_t DetailSession::onEpisodesReply(bool readable, const Json::Value& root) {
    std::vector<DetailEpisode> read;
    // Parses into a scratch list and moves it over on success. ParseEpisodeList updates info in
    // the same step, so info and episodes come from the same reply.
    if (!readable || !ParseEpisodeList(read, root)) return DETAIL_RESULT_FAILED;
    episodes = std::move(read);
    return 0;
}

// Module ---------------------------------------------------------------------------

CDetail::~CDetail() {
    // Unregistering comes before the deletes, so that the proxy does not call into a module whose
    // sessions are gone. Released sessions are deleted here even with fetches still pending.
    CDataProxy::GetInstance()->UnregisterCallBackTarget(MODULE_DETAIL);
    for (DetailSession* session : m_sessions) delete session;
    for (DetailSession* session : m_released) delete session;
}

int CDetail::initModule() {
    // Must run before the first request, because the registration below is what routes completions
    // of MODULE_DETAIL here. Sessions already in the lists are not touched.
    m_guest = nullptr;
    m_sessionCounter = 0;
    CDataProxy::GetInstance()->RegisterCallBackTarget(MODULE_DETAIL, this);
    return 0;
}

int CDetail::uninitModule() {
    // Stops the routing but keeps the sessions, which live until they are removed or the module is
    // destroyed.
    CDataProxy::GetInstance()->UnregisterCallBackTarget(MODULE_DETAIL);
    return 0;
}

int CDetail::NewDetailSessionId(int* pSessionId) {
    // A null pointer draws no id; the return value is 0 either way.
    if (pSessionId) *pSessionId = GetGeneratedSessionId();
    return 0;
}

DetailSession* CDetail::FindSession(int32_t id) const {
    // Searches the live sessions alone. A removed session is not found here even while its fetches
    // run, so its data and its guest answers can no longer be reached.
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
    // The session leaves m_sessions first, then either goes at once or waits in m_released. With
    // two fetches under way it stays through the first completion, and destroyIfDone deletes it
    // after the second. An unknown id changes nothing and also returns 0.
    session->released = 1;
    if (session->pending <= 0)
        delete session;
    else
        m_released.push_back(session);
    return 0;
}

void CDetail::destroyIfDone(DetailSession* session) {
    // Live sessions stay even with nothing pending. The pointer is taken out of m_released before
    // the delete, so the list does not keep a dangling entry.
    if (!session->released || session->pending > 0) return;
    m_released.remove(session);
    delete session;
}

void CDetail::ReqDownloadDoneProc(unsigned, int tag, ReqActionParamsType* request, int result) {
    // The cast gives null both for a missing owner and for a record of another type; such a
    // completion is left as it came.
    auto* owner = dynamic_cast<DetailReqParams*>(request->owner);
    if (!owner) return;
    DetailSession* session = FindSession(owner->sessionId);
    if (!session) {
        // A session removed during the fetch still has to receive its completion, or its pending
        // count would not reach 0 and it would stay in m_released.
        for (DetailSession* s : m_released)
            if (s->id == owner->sessionId) session = s;
    }
    if (!session) {  // a completion of no known session is dropped
        request->owner = nullptr;
        owner->Destroy();
        return;
    }
    session->ReqDownloadDoneProc(tag, request, result);  // takes the owner record
    // Has to be the last use of session, which may be deleted here.
    destroyIfDone(session);
}

// The player's side ------------------------------------------------------------------

int CDetail::ReqVodMovieInfo(DetailVodMovieInfo* pRequest, IMovieInfoGuest* pGuest) {
    // Stored as a plain pointer and not owned: the guest must outlive its answers or be replaced
    // first. One guest is held at a time, so a later request, also one for a picture, redirects
    // the answers still to come. It is set even when pRequest is null.
    m_guest = pGuest;
    if (!pRequest) return 0;
    // The player brings its own session id and a direct list URL, so this session has no detail
    // URL. It must be added before the request, as the completion looks it up by id.
    DetailSession* session = CreateSession(std::string(), pRequest->sessionId);
    AddSession(session);
    session->reqDetailEpisodes(pRequest->episodeListUrl, 1, pRequest->guestId, pRequest->episodeIndex);
    return 0;
}

void CDetail::RspGetMovieInfoToGuest(DetailVodMovieInfo* pInfo) {
    if (!pInfo || !m_guest) return;
    DetailSession* session = FindSession(pInfo->sessionId);
    // Drops an answer whose session was removed in the meantime, or whose guest id the present
    // guest does not accept, as when another player has taken over.
    if (!session || m_guest->CheckGuestId(pInfo->guestId) != 1) return;
    session->reqSimilarData(pInfo->sessionId, 0);  // the related list, ready when the player asks
    m_guest->RspVodMovieInfoFromDetail(pInfo);
}

int CDetail::GetVodPlayInfo(DetailVodPlayInfo* pInfo) {
    if (!pInfo) return -1;
    const DetailSession* session = FindSession(pInfo->sessionId);
    if (!session) return -1;
    const DetailInfo& d = session->info;
    if (const DetailEpisode* e = FindEpisode(session->episodes, pInfo->episodeIndex)) {
        // Adds to playUrls without clearing it, so a record that is used again keeps its old
        // entries in front.
        AppendPlayUrls(pInfo->playUrls, *e);
        if (!e->parts.empty()) pInfo->firstPartId = e->parts.front().id;
        pInfo->trailerTime = WholeSeconds(e->trailerTime);
        pInfo->movieId = d.movieId;
        pInfo->movieTitle = d.title;
        pInfo->episodeTitle = e->title;
        pInfo->copyright = d.copyright;
        // Needs both the episode's chapterType and the movie's flag to be 1: chapterType 2 gives 0
        // even for a downloadable movie. answerPlayer passes on the movie's flag alone.
        pInfo->downloadable = e->chapterType == 1 && d.downloadable == 1 ? 1 : 0;
        pInfo->totalEpisodes = d.totalEpisodes;
        pInfo->displayType = d.displayType;
        pInfo->contentType = d.contentType;
    }
    // Set even when no episode matched, and the call still returns 0. A caller tells a missing
    // episode by the fields above having stayed as they were.
    pInfo->episodeCount = static_cast<int32_t>(session->episodes.size());
    return 0;
}

int CDetail::GetEpisodeInfo(int nSessionId, unsigned nPosition, std::string& title, std::string& attract) {
    const DetailSession* session = FindSession(nSessionId);
    // The return value is 1 for success and 0 for failure, the reverse of GetVodPlayInfo.
    // nPosition counts from 0; on failure title and attract keep their values.
    if (!session || nPosition >= session->episodes.size()) return 0;
    title = session->episodes[nPosition].title;
    attract = session->episodes[nPosition].attract;
    return 1;
}

DetailInfo* CDetail::GetDetailInfo(int nSessionId) {
    DetailSession* session = FindSession(nSessionId);
    // Points into the session, which keeps ownership. The pointer is good until the session is
    // deleted, and the contents change when a detail or episode reply is read.
    return session ? &session->info : nullptr;
}

std::vector<DetailEpisode>* CDetail::GetEpisodeList(int nSessionId) {
    DetailSession* session = FindSession(nSessionId);
    // The session's own vector, not a copy. A new episode request empties it, so callers should
    // not keep pointers to its elements across requests.
    return session ? &session->episodes : nullptr;
}

void CDetail::ReqEpisodePoster(int nSessionId, int nPosition, IMovieInfoGuest* pGuest) {
    // Set even when the session is unknown, in which case nothing is requested and no answer
    // follows.
    m_guest = pGuest;
    if (DetailSession* session = FindSession(nSessionId)) session->reqEpisodePoster(nPosition);
}

std::vector<DetailRelative>* CDetail::GetRelativeList(int nSessionId) {
    DetailSession* session = FindSession(nSessionId);
    // Each call rebuilds the list, and this is also what lets ReqRelativePoster find a movie; call
    // it before asking for a poster.
    return session ? &session->BuildRelativeList() : nullptr;
}

void CDetail::ReqRelativePoster(int nSessionId, int nMovieId, IMovieInfoGuest* pGuest) {
    m_guest = pGuest;
    if (DetailSession* session = FindSession(nSessionId)) session->reqRelativePoster(nMovieId);
}

void CDetail::RspEpisodePosterToGuest(DetailReqParams* pParams) {
    // An answer for a removed session is dropped. No guest id is checked here, so the picture goes
    // to the guest set last.
    if (pParams && m_guest && FindSession(pParams->sessionId)) m_guest->RspEpisodePoster(pParams);
}

void CDetail::RspRelativePosterToGuest(DetailReqParams* pParams) {
    if (pParams && m_guest && FindSession(pParams->sessionId)) m_guest->RspRelativePoster(pParams);
}
