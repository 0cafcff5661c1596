#include "iVistelLogic/MovieNotification/CMovieNotification.h"

#include <json/json.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "iVistelLogic/History/CHistory.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/Kits/QNUrlBuilder.h"
#include "iVistelLogic/Kits/qn_platform_port.h"

namespace {

// The reply's JSON object; false when the file cannot be read or is no JSON.
bool ReadReply(const std::string& path, Json::Value* root) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    std::string errors;
    return Json::parseFromStream(builder, in, root, &errors) && root->isObject();
}

int IntOf(const Json::Value& object, const char* key) {
    const Json::Value& v = object.isObject() ? object[key] : Json::Value::nullSingleton();
    if (v.isInt()) return v.asInt();
    if (v.isUInt()) return static_cast<int>(v.asUInt());
    if (v.isDouble()) return static_cast<int>(v.asDouble());
    if (v.isBool()) return v.asBool() ? 1 : 0;
    return 0;
}

std::string TextOf(const Json::Value& object, const char* key) {
    const Json::Value& v = object.isObject() ? object[key] : Json::Value::nullSingleton();
    return v.isString() ? v.asString() : std::string();
}

// code and info, read and not used further.
void ReadStatus(const Json::Value& root) {
    (void)IntOf(root, "code");
    (void)TextOf(root, "info");
}

}  // namespace

CMovieNotification::~CMovieNotification() { CDataProxy::GetInstance()->UnregisterCallBackTarget(MODULE_MOVIENOTIFICATION); }

int CMovieNotification::initModule() {
    return CDataProxy::GetInstance()->RegisterCallBackTarget(MODULE_MOVIENOTIFICATION, this);
}

int CMovieNotification::uninitModule() {
    CDataProxy::GetInstance()->UnregisterCallBackTarget(MODULE_MOVIENOTIFICATION);
    return 0;
}

std::string CMovieNotification::AppendBaseParams() {
    std::string version = qn_get_app_version();
    if (version.empty()) version = "未知版本";
    return "sessionid=" + QNLogicSetting(MOVIE_NOTIFICATION_SESSION_KEY, MOVIE_NOTIFICATION_SESSION_DEFAULT) +
           "&logintype=Client&product=iphonevistel&bussinessid=4356&devicetype=phone&productversion=" +
           version + "&userid=" +
           std::to_string(static_cast<unsigned>(GetClientSessionNumber())) +
           "&deviceversion=" + CQNLogicKits::getOSVersion();
}

void CMovieNotification::request(const std::string& endpoint, const std::string& extra, const char* file, int tag) {
    const std::string server = QNLogicSetting(MOVIE_NOTIFICATION_SERVER_KEY);
    if (server.empty()) return;
    ReqFileParams params{.url = server + endpoint + AppendBaseParams() + extra,
                         .saveDir = std::string(CQNLogicKits::getCacheDir()) + MOVIE_NOTIFICATION_DIR,
                         .fileName = file,
                         .moduleId = MODULE_MOVIENOTIFICATION,
                         .tag = tag};
    params.isFile = false;  // a plain file: the proxy does not parse it
    params.isXml = false;
    params.saveToFile = true;
    CDataProxy::GetInstance()->AddFileRequest(params);
}

void CMovieNotification::query() { request("/query?", "&size=20", "query.xml", MOVIE_NOTIFICATION_TAG_QUERY); }

void CMovieNotification::deleteItem(int movieId, int subId) {
    request("/delete?", "&movieid=" + std::to_string(movieId) + "&subid=" + std::to_string(subId), "delete.xml",
            MOVIE_NOTIFICATION_TAG_DELETE);
}

void CMovieNotification::clearItems() { request("/clear?", "", "clears.xml", MOVIE_NOTIFICATION_TAG_CLEAR); }

void CMovieNotification::subscribe(int movieId) {
    request("/subscribe?",
            "&subscribetime=" + std::to_string(static_cast<unsigned long>(std::time(nullptr))) +
                "&movieid=" + std::to_string(movieId),
            "subscribe.xml", MOVIE_NOTIFICATION_TAG_SUBSCRIBE);
}

void CMovieNotification::ReqDownloadDoneProc(unsigned, int tag, ReqActionParamsType* request, int result) {
    if (result != 0 || !request) return;
    std::string path = request->saveDir;
    if (!path.empty() && path.back() != '/') path += '/';
    path += request->fileName;
    switch (tag) {
        case MOVIE_NOTIFICATION_TAG_QUERY: parseQuery(path); break;
        case MOVIE_NOTIFICATION_TAG_DELETE: parseDelete(path); break;
        case MOVIE_NOTIFICATION_TAG_CLEAR: parseClear(path); break;
        case MOVIE_NOTIFICATION_TAG_SUBSCRIBE: parseSubscribe(path); break;
        default: break;
    }
}

void CMovieNotification::parseSubscribe(const std::string& path) {
    Json::Value root;
    if (ReadReply(path, &root)) ReadStatus(root);
}

void CMovieNotification::parseDelete(const std::string& path) { parseSubscribe(path); }

void CMovieNotification::parseClear(const std::string& path) { parseSubscribe(path); }

void CMovieNotification::parseQuery(const std::string& path) {
    Json::Value root;
    if (!ReadReply(path, &root)) return;
    ReadStatus(root);
    const Json::Value& records = root["record"];
    if (!records.isArray()) return;
    for (const Json::Value& record : records) {
        CHistory* history = QNWX::CQNModuleManager::GetInstance().GetModuleOf<CHistory>(MODULE_HISTORY);
        if (!history) return;
        HistoryRecordKey key{IntOf(record, "movieid"), 0};
        _HISTORY_FAVORITE_RECORD row;
        if (history->GetFavoriteByMovieId(&key, &row) != 0) continue;  // no favourite: nothing changes
        _HISTORY_FAVORITE_ITEM item;
        item.movieId = row.movie_id;
        item.movieType = std::atoi(TextOf(record, "movietype").c_str());
        item.episodeIndex = IntOf(record, "episodeid");
        item.partIndex = IntOf(record, "subid");
        item.finished = IntOf(record, "isupdate") != 0;
        item.title = TextOf(record, "movietitle");
        // What the reply does not carry stays as the favourite holds it.
        item.episodeTotal = row.episode_total;
        item.episodeCount = row.episode_count;
        item.displayType = row.display_type;
        item.playSecond = row.play_second;
        item.displayLevel = row.display_lever;
        item.skipHeader = row.skip_header;
        item.playUrl = row.play_url;
        item.shortIntro = row.short_intro;
        item.posterPath = row.poster_path;
        item.score = row.score;
        static_cast<IMovieInfoHost*>(history)->AddFavorite(&item);
    }
}
