// The cloud side of the history module: the list, delete, clear and poster
// requests and their completions, the play report with its cached record,
// and the merged list the history screen hands back.
#include "iVistelLogic/History/HistoryCloud.h"

#include <json/value.h>

#include <cstdio>
#include <memory>
#include <string>

#include "QN/QNFramework.h"
#include "iVistelLogic/History/CHistory.h"
#include "iVistelLogic/History/HistorySql.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/Kits/QNJsonRules.h"
#include "iVistelLogic/Kits/qn_platform_port.h"
#include "platform/zs_file.h"

namespace {

struct ContentTypeName {
    int type;
    const char* name;
};

// HistoryMovieTypeName takes the first match, so a type must appear once, while a name may repeat:
// 2 and 102 both give "teleplay". The codes from 101 up are the ones ReportPlayRecord reports
// under a video or album id instead of a movie id.
const ContentTypeName kContentTypeNames[] = {
    {1, "movie"}, {2, "teleplay"}, {3, "tv"},   {4, "anime"},          {5, "lesson"},
    {6, "documentary"}, {7, "vmovie"}, {101, "entertainment"}, {102, "teleplay"}, {103, "mtv"},
};

// A missing key reads as a null value and ends as 0, just like text, a bool or a number QNJsonInt
// refuses, so a caller can't tell absent from 0. Negative numbers wrap: -1 comes back as
// 4294967295.
uint32_t Number(const Json::Value& record, const char* key) {
    const Json::Value& value = record[key];
    int32_t number = 0;
    if (!value.isNumeric() || value.isBool() || !QNJsonInt(value, number)) return 0;
    return static_cast<uint32_t>(number);
}

// The type check keeps asString from turning a number or bool into text; anything but a string
// gives "".
std::string Text(const Json::Value& record, const char* key) {
    const Json::Value& value = record[key];
    return value.isString() ? value.asString() : std::string();
}

// An entry that is not an object yields a default record rather than being dropped, so the list
// keeps the length of the server's array. The early return also matters because looking up a key
// in a non-object is an error in jsoncpp. The view type is read first since it decides which keys
// hold the length and the poster.
_HISTORY_SERVER_RECORD ReadRecord(const Json::Value& record) {
    _HISTORY_SERVER_RECORD out;
    if (!record.isObject()) return out;
    out.view_type = Text(record, "viewtype");
    const bool isShort = out.view_type == "short";
    const bool isMusic = out.view_type == "music";
    out.movie_id = Number(record, "movieid");
    out.sub_id = Number(record, "subid");
    out.episode_id = Number(record, "episodeid");
    out.video_id = Number(record, "videoid");
    out.charge = Number(record, "charge");
    out.album_id = Number(record, "albumid");
    out.movie_timing = Number(record, "movietiming");
    out.movie_length = Number(record, isShort ? "videolength" : "movielength");
    out.copyright = Number(record, "playtime");
    out.play_time = static_cast<int32_t>(out.copyright);  // the 32-bit value sign-extended
    out.movie_title = Text(record, "movietitle");
    out.movie_type = Text(record, "movietype");
    out.chapter_name = Text(record, "chaptername");
    out.screenshot = Text(record, "screenshot");
    out.device_type = Text(record, "devicetype");
    out.vod_address = Text(record, "vodaddress");
    out.resolution = Text(record, "resolution");
    out.poster_name = Text(record, isShort || isMusic ? "imgshot" : "bigposter");
    return out;
}

// Posts the answer; a record nobody took is freed here.
void Answer(const char* selector, std::unique_ptr<HistoryReqParams> answer) {
    qn_protoCallRsp_C(selector, answer);
}

// Has to name a selector for every tag that ReqDownloadDoneProc lets through its range check,
// because the result is handed to Answer without a null test.
const char* SelectorOf(int tag) {
    switch (tag) {
        case HISTORY_TAG_LIST: return "rspHistoryInfos:";
        case HISTORY_TAG_DELETE: return "rspDeleteServerHistory:";
        case HISTORY_TAG_CLEAR: return "rspClearServerHistory:";
        case HISTORY_TAG_POSTER: return "rspHistoryPoster:";
        default: return nullptr;
    }
}

}  // namespace

// Movies with view type "long" sit directly under the cloud directory, the other two kinds in a
// folder of their own, so equal ids don't collide: id 42 ends in "42/pic/" for "long" and in
// "short/42/pic/" for "short". Without a known type and a positive id the path has no id in it and
// is shared by different contents.
std::string HistoryPosterPath(const std::string& cacheDir, int contentId, const std::string& viewType) {
    const bool known = viewType == "long" || viewType == "short" || viewType == "music";
    std::string path = cacheDir + HISTORY_CLOUD_DIR;
    if (viewType == "short" || viewType == "music") path += viewType + "/";
    if (known && contentId > 0) path += std::to_string(contentId);
    return path + "/pic/" + HISTORY_POSTER_FILE;
}

// Must accept exactly the cases in which HistoryPosterPath puts the id into the path. If it
// accepted more, a picture at a shared path could be served for the wrong content.
bool HistoryPosterIsOwn(int contentId, const std::string& viewType) {
    return contentId > 0 && (viewType == "long" || viewType == "short" || viewType == "music");
}

// Returns -1, with the records untouched, when the file can't be parsed. Valid JSON without a
// "records" array counts as success with an empty list.
int HistoryReadCloudList(const std::string& path, std::vector<_HISTORY_SERVER_RECORD>* records) {
    Json::Value root;
    if (!QNJsonParseFile(path, root)) return -1;
    records->clear();
    if (!root.isObject()) return 0;
    const Json::Value& list = root["records"];
    if (!list.isArray()) return 0;
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) records->push_back(ReadRecord(list[i]));
    return 0;
}

const char* HistoryMovieTypeName(int contentType) {
    for (const ContentTypeName& entry : kContentTypeNames)
        if (entry.type == contentType) return entry.name;
    return "";
}

// The record stays with the unique_ptr until the proxy has accepted the request. Without the
// release it would be freed on return while the request still points to it; ReqDownloadDoneProc
// takes it back later. A refusal is both returned and posted, so callers must not post an answer
// of their own.
int CHistory::StartCloudRequest(ReqFileParams& params, std::unique_ptr<HistoryReqParams> owner) {
    params.moduleId = MODULE_HISTORY;
    params.owner = owner.get();
    if (CDataProxy::GetInstance()->AddFileRequest(params) != 0) {
        owner.release();  // the request's until its completion
        return 0;
    }
    // Refused (empty URL, the URL already in flight): answered at once.
    owner->result = -1;
    Answer(SelectorOf(params.tag), std::move(owner));
    return -1;
}

// The list has to be saved to a file, because the completion parses it from saveDir plus fileName.
int CHistory::ReqHistoryInfos(const std::string& url) {
    const char* cache = CQNLogicKits::getCacheDir();
    ReqFileParams params{.url = url,
                         .saveDir = std::string(cache ? cache : "") + HISTORY_CLOUD_DIR,
                         .fileName = HISTORY_CLOUD_LIST_FILE,
                         .tag = HISTORY_TAG_LIST,
                         .saveToFile = true};
    return StartCloudRequest(params, std::make_unique<HistoryReqParams>());
}

// Nothing is saved here: the completion looks at the result code alone.
int CHistory::ReqDeleteServerHistory(const std::string& url) {
    ReqFileParams params{.url = url, .tag = HISTORY_TAG_DELETE};
    return StartCloudRequest(params, std::make_unique<HistoryReqParams>());
}

int CHistory::ReqClearServerHistory(const std::string& url) {
    ReqFileParams params{.url = url, .tag = HISTORY_TAG_CLEAR};
    return StartCloudRequest(params, std::make_unique<HistoryReqParams>());
}

int CHistory::ReqHistoryPoster(int index, int contentId, const std::string& url, const std::string& viewType) {
    const char* cache = CQNLogicKits::getCacheDir();
    auto owner = std::make_unique<HistoryReqParams>();
    owner->id = contentId;
    owner->index = index;
    owner->view_type = viewType;
    owner->local_path = HistoryPosterPath(cache ? cache : "", contentId, viewType);
    uint64_t size = 0;
    // An empty file doesn't count as cached and is fetched again. The URL plays no part in the
    // check, so a new address for the same content still gets the stored picture.
    if (HistoryPosterIsOwn(contentId, viewType) && qn_get_file_size(owner->local_path, &size) && size > 0) {
        owner->result = 0;
        Answer("rspHistoryPoster:", std::move(owner));  // delivered after this call returns
        return 0;
    }
    // The directory is the final path minus the file name and keeps its trailing "/", as the
    // completion appends the part name directly. Downloading under another name in the same folder
    // keeps a half-written picture from passing the cache check above.
    ReqFileParams params{
        .url = url,
        .saveDir = owner->local_path.substr(0, owner->local_path.size() - std::string(HISTORY_POSTER_FILE).size()),
        .fileName = HISTORY_POSTER_PART_FILE,
        .tag = HISTORY_TAG_POSTER,
        .saveToFile = true};
    return StartCloudRequest(params, std::move(owner));
}

void CHistory::ReqDownloadDoneProc(unsigned, int tag, ReqActionParamsType* request, int result) {
    if (!request || !request->owner) return;
    // The cast tells this module's records from others. The owner is cleared on both paths, so
    // whoever disposes of the request can't free the record a second time.
    HistoryReqParams* mine = dynamic_cast<HistoryReqParams*>(request->owner);
    if (!mine || tag < HISTORY_TAG_LIST || tag > HISTORY_TAG_POSTER) {
        request->owner->Destroy();
        request->owner = nullptr;
        return;
    }
    std::unique_ptr<HistoryReqParams> answer(mine);
    request->owner = nullptr;
    switch (tag) {
        case HISTORY_TAG_LIST: {
            const std::string path = request->saveDir + request->fileName;
            // The file is read only after a successful download; otherwise a list left by an
            // earlier request could be passed off as the new answer.
            answer->result = result == 0 && HistoryReadCloudList(path, &answer->records) == 0 ? 0 : -1;
            if (answer->result != 0) answer->records.clear();
            break;
        }
        case HISTORY_TAG_DELETE:
        case HISTORY_TAG_CLEAR:
            answer->result = result == 0 ? 0 : -1;
            break;
        case HISTORY_TAG_POSTER: {
            const std::string part = request->saveDir + request->fileName;
            // 304 is treated like 0. Other codes reach the receiver unchanged, whereas the list,
            // delete and clear answers fold them into -1.
            answer->result = result == 0 || result == 304 ? 0 : result;
            // The rename gives the finished picture its final name, which is what later cache
            // checks look for; if it fails the answer is -4 and the part file is removed.
            if (answer->result == 0 && std::rename(part.c_str(), answer->local_path.c_str()) != 0) answer->result = -4;
            if (answer->result != 0) std::remove(part.c_str());
            break;
        }
    }
    Answer(SelectorOf(tag), std::move(answer));
}

// The record is answered whatever becomes of the report, so the receiver learns the new position
// but not whether it was sent. Everything appended to the URL is a key or a decimal number, so no
// escaping is needed.
void CHistory::ReportPlayRecord(const _HISTORY_VOD_RECORD& record, const std::string& url) {
    _HISTORY_SERVER_RECORD cached;
    cached.episode_id = static_cast<uint32_t>(record.episode_index);
    cached.movie_timing = static_cast<uint32_t>(record.play_second);
    cached.movie_length = static_cast<uint32_t>(record.length);
    cached.movie_title = record.title;
    cached.device_type = record.device_type;
    cached.view_type = "long";
    cached.movie_type = HistoryMovieTypeName(record.movie_type);
    // The clock is read once so that the cached record and the report carry the same play time.
    const int64_t now = HistoryNow();
    cached.play_time = now;
    const std::string id = std::to_string(static_cast<uint32_t>(record.movie_id));
    const std::string tail = "&movietiming=" + std::to_string(cached.movie_timing) + "&playtime=" + std::to_string(now);
    std::string full = url;
    // The type picks the id key and the view type together: 4 sends movieid and subid as "long",
    // 102 sends videoid as "short", 103 sends albumid as "music". The cached record fills the
    // matching id field.
    if (record.movie_type < 101) {
        cached.movie_id = static_cast<uint32_t>(record.movie_id);
        cached.sub_id = static_cast<uint32_t>(record.sub_id);
        full += "&movieid=" + id + "&subid=" + std::to_string(cached.sub_id) + tail;
    } else if (record.movie_type <= 102) {
        cached.video_id = static_cast<uint32_t>(record.movie_id);
        cached.view_type = "short";
        full += "&videoid=" + id + tail;
    } else if (record.movie_type == 103) {
        cached.album_id = static_cast<uint32_t>(record.movie_id);
        cached.view_type = "music";
        full += "&albumid=" + id + tail;
    }

    ReqCommitParams params{.url = full, .tag = 0};
    auto owner = std::make_unique<HistoryReqParams>();
    params.owner = owner.get();
    if (CDataProxy::GetInstance()->AddCommitRequest(params) != 0) owner.release();  // the proxy frees it

    // A second record is needed because the first may already belong to the proxy.
    auto answer = std::make_unique<HistoryReqParams>();
    answer->result = 0;
    answer->records.push_back(std::move(cached));
    Answer("rspUpdateCachedRecords:", std::move(answer));
}
