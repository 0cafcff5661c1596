/*
 * Each operation joins the server setting, an endpoint, the common keys and its own extra keys
 * into one address and queues it on the data proxy with a file name and a tag. initModule
 * registers the object as the proxy's callback target for the module id that those requests carry.
 * When a download ends, ReqDownloadDoneProc rebuilds the saved file's path and picks a reader by
 * the tag. The query reader merges its records into existing favourites, while the other three
 * readers parse the status and change nothing.
 */
#include "iVistelLogic/MovieNotification/CMovieNotification.h"

#include <json/json.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "iVistelLogic/History/CHistory.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/Kits/QNJsonRules.h"
#include "iVistelLogic/Kits/QNUrlBuilder.h"
#include "iVistelLogic/Kits/qn_platform_port.h"

namespace {

// A file that cannot be opened gives the same empty text as an empty file, so callers see no
// separate read error.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    if (in) text << in.rdbuf();
    return text.str();
}

// code and info, read and not used further.
bool ReadStatus(const Json::Value& root) {
    int32_t code = 0;
    std::string info;
    return root.isObject() && QNJsonMemberInt(root, "code", code) && QNJsonMemberText(root, "info", info);
}

// The leading decimal number of a text; 0 when there is none or it lies
// outside 32 bits.
int32_t DecimalOf(const std::string& text) {
    // strtoll reports overflow through errno but never clears it, so a value left by an earlier
    // call would turn a good number into 0.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    // "12abc" gives 12 and "abc" gives 0; "3000000000" fits a long long but not 32 bits, so it
    // gives 0 as well.
    if (errno != 0 || value < INT32_MIN || value > INT32_MAX) return 0;
    return static_cast<int32_t>(value);
}

bool ReadRecord(const Json::Value& record, MovieUpdateRecord& out) {
    if (!record.isObject()) return false;
    std::string type;
    int32_t update = 0;
    // Members are written straight into out as the chain runs, so a false return can leave it half
    // filled and the caller must drop it.
    if (!QNJsonMemberInt(record, "movieid", out.movieId) || !QNJsonMemberText(record, "movietype", type) ||
        !QNJsonMemberInt(record, "episodeid", out.episodeIndex) || !QNJsonMemberInt(record, "subid", out.partIndex) ||
        !QNJsonMemberInt(record, "isupdate", update) || !QNJsonMemberText(record, "movietitle", out.title))
        return false;
    out.movieType = DecimalOf(type);
    out.finished = update != 0;
    return true;
}

}  // namespace

bool MovieNotificationReadStatus(const std::string& text) {
    Json::Value root;
    return QNJsonParse(text, root) && ReadStatus(root);
}

bool MovieNotificationReadQuery(const std::string& text, std::vector<MovieUpdateRecord>& out) {
    out.clear();
    Json::Value root;
    Json::Value records;
    // The order matters: ReadStatus also proves that root is an object before "record" is looked
    // up in it.
    if (!QNJsonParse(text, root) || !ReadStatus(root) || !QNJsonMemberArray(root, "record", records) ||
        !records.isArray())
        return false;
    for (const Json::Value& record : records) {
        MovieUpdateRecord item;
        if (!ReadRecord(record, item)) {
            // The result is all or nothing: if the second of three records is bad, the first is
            // dropped too and the third is not read.
            out.clear();
            return false;
        }
        out.push_back(std::move(item));
    }
    return true;
}

// The proxy was given this object's pointer at registration, so it is withdrawn here even when
// uninitModule was not called.
CMovieNotification::~CMovieNotification() { CDataProxy::GetInstance()->UnregisterCallBackTarget(MODULE_MOVIENOTIFICATION); }

int CMovieNotification::initModule() {
    return CDataProxy::GetInstance()->RegisterCallBackTarget(MODULE_MOVIENOTIFICATION, this);
}

int CMovieNotification::uninitModule() {
    CDataProxy::GetInstance()->UnregisterCallBackTarget(MODULE_MOVIENOTIFICATION);
    return 0;
}

// The text has no leading "&" because each endpoint ends in "?"; whatever is appended after it
// must bring its own "&".
std::string CMovieNotification::AppendBaseParams() {
    std::string version = qn_get_app_version();
    if (version.empty()) version = "未知版本";
    return "sessionid=" + QNLogicSetting(MOVIE_NOTIFICATION_SESSION_KEY, MOVIE_NOTIFICATION_SESSION_DEFAULT) +
           "&logintype=Client&product=iphonevistel&bussinessid=4356&devicetype=phone&productversion=" +
           version + "&userid=" +
           std::to_string(static_cast<unsigned>(GetClientSessionNumber())) +
           "&deviceversion=" + CQNLogicKits::getOSVersion();
}

// The file name is fixed per operation, so two requests of the same kind name the same saved file.
void CMovieNotification::request(const std::string& endpoint, const std::string& extra, const char* file, int tag) {
    const std::string server = QNLogicSetting(MOVIE_NOTIFICATION_SERVER_KEY);
    if (server.empty()) return;
    // The directory and file name are read back in ReqDownloadDoneProc to find the reply; the
    // module id has to match the one registered in initModule.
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
    // After a failed download no reader runs, so the favourites stay untouched.
    if (result != 0 || !request) return;
    std::string path = request->saveDir;
    // request() sets the directory without a final slash, so "MovieNotification" and "query.xml"
    // would otherwise run together into one name.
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

void CMovieNotification::parseSubscribe(const std::string& path) { (void)MovieNotificationReadStatus(ReadWhole(path)); }

// Delete and clear replies are read for the same two status members as a subscribe reply, so all
// three share one reader.
void CMovieNotification::parseDelete(const std::string& path) { parseSubscribe(path); }

void CMovieNotification::parseClear(const std::string& path) { parseSubscribe(path); }

void CMovieNotification::parseQuery(const std::string& path) {
    std::vector<MovieUpdateRecord> records;
    if (!MovieNotificationReadQuery(ReadWhole(path), records)) return;
    for (const MovieUpdateRecord& record : records) {
        // Without the history module no later record could be applied either, so the whole loop
        // ends rather than skipping one record.
        CHistory* history = QNWX::CQNModuleManager::GetInstance().GetModuleOf<CHistory>(MODULE_HISTORY);
        if (!history) return;
        HistoryRecordKey key{record.movieId, 0};
        _HISTORY_FAVORITE_RECORD row;
        if (history->GetFavoriteByMovieId(&key, &row) != 0) continue;  // no favourite: nothing changes
        // AddFavorite receives a complete item, so a field not set here would arrive as 0 or
        // empty. For example, a favourite at episode 3 of 20 and a record with episode 5 give an
        // item at episode 5 that still has the total of 20.
        _HISTORY_FAVORITE_ITEM item;
        item.movieId = row.movie_id;
        item.movieType = record.movieType;
        item.episodeIndex = record.episodeIndex;
        item.partIndex = record.partIndex;
        item.finished = record.finished;
        item.title = record.title;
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
        // The call goes through the interface, whose AddFavorite takes this item type and not the
        // row read above. The item is local to this pass of the loop, so the pointer is valid only
        // during the call.
        static_cast<IMovieInfoHost*>(history)->AddFavorite(&item);
    }
}
