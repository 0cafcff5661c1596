// CHistory: logic module 7, the user's records on the device in one SQLite
// database, "history_play.db" in the cache directory: play positions of
// online VOD movies, downloaded episodes and local files, the favourites,
// the movie-update list (subscriptions) and the search history. It
// is also the IMovieInfoHost through which the player control reads and
// writes play positions and favourites. Beside the database it keeps the
// player configuration and ad record files (HistoryConfigRecords.h) and
// talks to the cloud play-history service (HistoryCloud.h).
//
// Every write of a row is one transaction: the rows of the record's key are
// deleted, the search history is trimmed to its 100 newest entries and the
// new row inserted, so a newer write always has a larger id and every list
// is ordered by id, newest first. A failed step rolls the whole write back.
// Paths are stored relative to the home directory and read back absolute.
//
// Results: 0 success, -1 not found or failed, DXE_ERR_INVALID_ARG for a
// missing or out-of-range argument. Any thread may call: one recursive lock
// guards the connection and the members (removals of deleted downloads come
// from a background queue).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "QN/QNModuleManager.h"
#include "iVistelLogic/DataProxy/CDataProxy.h"
#include "iVistelLogic/History/HistoryRecords.h"
#include "iVistelLogic/PlayerHost/IMovieInfoHost.h"

#define HISTORY_DB_FILE "history_play.db"
#define HISTORY_DB_ASIDE_SUFFIX ".damaged"        // a file that is not a database is moved here
#define HISTORY_UPGRADED_KEY "ui.history.is_update_to_2.1"
#define HISTORY_PLAY_LIST_MAX 30
#define HISTORY_FAVORITE_LIST_MAX 100
#define HISTORY_SEARCH_LIST_MAX 30
#define HISTORY_SEARCH_KEEP 100                   // entries left before a write's insert
#define HISTORY_PROGRESS_TEXT_SIZE 256
// The cloud play-history service's base for play reports (scheme, host and
// port 8080, no trailing "/"); empty: positions stay on the device.
#define HISTORY_REPORT_BASE_KEY "ui.service.cloud_history"

// The legacy tree-record files of the cache directory, moved in once.
#define HISTORY_LEGACY_VOD_FILE "history_vod_play.dat"
#define HISTORY_LEGACY_LOCAL_FILE "history_local_play.dat"
#define HISTORY_LEGACY_WIFI_FILE "history_wifi_play.dat"

// One value bound to a statement parameter, in order.
using HistorySqlValue = std::variant<int64_t, double, std::string>;
using HistorySqlArgs = std::vector<HistorySqlValue>;

// A statement text with its parameters.
struct HistoryStatement {
    std::string sql;
    HistorySqlArgs args;
};

// One table: its name and the column list of its create statement.
struct HistoryTable {
    const char* name;
    const char* columns;
};

extern const HistoryTable kVodHistoryTable;
extern const HistoryTable kLocalHistoryTable;
extern const HistoryTable kWifiHistoryTable;
extern const HistoryTable kFavoriteHistoryTable;
extern const HistoryTable kSearchHistoryTable;
extern const HistoryTable kMovieUpdateHistoryTable;  // created by the first subscription

class HistoryReqParams;

class CHistory : public IDataProxyCallBackTarget, public QNWX::IQNModule, public IMovieInfoHost {
public:
    // Told of a VOD write for another movie than the last one announced.
    using Announcer = std::function<void(int movieId, int episodeIndex)>;

    CHistory();
    ~CHistory() override;  // closes a database that uninitModule did not

    // Opens the database (-1 when it cannot be opened), moves the legacy
    // files in until that succeeded once, rewrites absolute Documents paths,
    // adds the columns older databases lack.
    int initModule() override;
    int uninitModule() override;  // 0, or -1 when the database cannot be closed

    // The cloud play history (HistoryCloud.h): each takes the complete URL
    // its caller built and answers later through the protocol centre; 0 when
    // started, -1 when the data proxy refused it (answered -1 at once).
    int ReqHistoryInfos(const std::string& url);
    int ReqDeleteServerHistory(const std::string& url);
    int ReqClearServerHistory(const std::string& url);
    // Answered from the cache when the poster's own file is there.
    int ReqHistoryPoster(int index, int contentId, const std::string& url, const std::string& viewType);
    // Sends the play report (url up to its "&type=" value) and answers the
    // cached record at once.
    void ReportPlayRecord(const _HISTORY_VOD_RECORD& record, const std::string& url);
    // A completion of a request made under module 7: a cloud request's
    // answer is posted; any other owner record is freed.
    void ReqDownloadDoneProc(unsigned requestId, int tag, ReqActionParamsType* request, int result) override;

    // The default posts "rspAddHistoryRecord:" with a heap HistoryRecordKey
    // {movie id, episode index} for the protocol centre to take.
    void SetAnnouncer(Announcer announcer);

    // The merged play-history list last handed over by the history screen;
    // GetVodPlayRecord looks at its cloud half first.
    void SetCombineResult(const std::vector<_HISTORY_SERVER_RECORD>& cloud,
                          const std::vector<_HISTORY_VOD_RECORD>& local);

    // The write path shared by every table (see above); 0 or -1.
    int WriteRecord(const HistoryTable& table, const HistoryStatement& remove, const HistoryStatement& insert);
    // The ids of a select of ids, appended in result order; -1 without a list.
    int QueryIdList(const HistoryStatement& select, std::list<int64_t>* ids);
    int DeleteRows(const HistoryStatement& remove);  // the SQLite result
    int ClearTable(const char* table);               // 0 or -1
    int UpdateTable(const HistoryStatement& update); // 0 or -1

    // VOD play records.
    int AddVodRecord(const _HISTORY_VOD_RECORD* record);     // play_state 0, movie 0, episode out of range: refused
    int InsertVodRecord(const _HISTORY_VOD_RECORD* record);
    int GetVodRecordByMovieId(const HistoryRecordKey* key, _HISTORY_VOD_RECORD* out);
    int GetVodRecord(const HistoryRecordKey* key, _HISTORY_VOD_RECORD* out);
    int DeleteVodRecord(int movieId);
    int DeleteAllVodRecords();
    int GetPlayHistoryList(std::list<int64_t>* ids);  // newest 30
    int GetPlayHistoryInfo(int64_t id, _HISTORY_PLAY_INFO* out);
    // remove_bookmark 1 in the VOD, favourite, local and file tables; the
    // sum of the four results.
    int ClearMovieBookmark();
    static void FormatProgressText(char* out, int playState, int playSecond);  // 256 bytes

    // Downloaded-episode play records.
    int AddLocalRecord(const _HISTORY_LOCAL_RECORD* record);
    int InsertLocalRecord(const _HISTORY_LOCAL_RECORD* record);
    int GetLocalRecord(const HistoryRecordKey* key, _HISTORY_LOCAL_RECORD* out);
    int DeleteLocalRecord(const HistoryRecordKey* key);

    // File play records. A lookup matches the relative path exactly or as a
    // tail after a "/"; a delete with flag 1 removes the path and everything
    // below it as a folder, else the exact path.
    int AddWifiRecord(const _HISTORY_WIFI_RECORD* record);  // the write's result
    int InsertWifiRecord(const _HISTORY_WIFI_RECORD* record);
    int InsertWifiRecordRelative(const _HISTORY_WIFI_RECORD* record);  // the path stored as given
    int GetWifiRecord(const char* path, _HISTORY_WIFI_RECORD* out);
    int DeleteWifiRecord(const char* path, int flag);

    // Favourites.
    int AddPlayCollectionItem(const _HISTORY_FAVORITE_ITEM* item);
    int AddFavoriteRecord(const _HISTORY_FAVORITE_RECORD* record);
    int InsertFavoriteRecord(const _HISTORY_FAVORITE_RECORD* record);
    // Rewrites the movie's row in place (its id and place stay); 0 also when
    // the movie is no favourite.
    int UpdateFavorite(const _HISTORY_FAVORITE_RECORD* record);
    int UpdateFavoriteRecord(const _HISTORY_FAVORITE_RECORD* record);
    int DeleteFavorite(int movieId);
    int DeleteAllFavorites();
    int GetFavoriteByMovieId(const HistoryRecordKey* key, _HISTORY_FAVORITE_RECORD* out);
    int GetFavoriteRecord(const HistoryRecordKey* key, _HISTORY_FAVORITE_RECORD* out);
    int GetFavoriteList(std::list<int64_t>* ids);  // newest 100
    int GetFavoriteInfo(int64_t id, _HISTORY_FAVORITE_INFO* out);

    // The movie-update list: a subscription writes its row (the favourite's
    // columns) through the write path; 1624 for a refused item.
    int AddMovieUpdateItem(const _HISTORY_FAVORITE_ITEM* item);
    int GetMovieUpdateList(std::list<int64_t>* ids);  // newest 100
    int GetMovieUpdateInfo(int64_t id, _HISTORY_FAVORITE_INFO* out);
    int GetMovieUpdateByMovieId(const HistoryRecordKey* key, _HISTORY_FAVORITE_RECORD* out);
    int DeleteMovieUpdate(int movieId);
    int DeleteAllMovieUpdates();

    // Search history.
    int AddSearchHistory(const _HISTORY_SEARCH_RECORD* record);  // the write's result
    int InsertSearchRecord(const _HISTORY_SEARCH_RECORD* record);
    int DeleteSearchHistory(const char* filmName);
    int DeleteAllSearchHistory();
    int GetSearchHistoryList(std::list<int64_t>* ids);  // newest 30
    // The name in the second text; the first and third are emptied.
    int GetSearchHistory(int64_t id, std::string* first, std::string* name, std::string* third);

    // The one-time move of the legacy files; 0 when every file is moved or
    // absent (the setting then reads 1), -1 when one must be tried again.
    int UpgradeLegacyFiles();
    // Absolute paths inside the Documents directory become "Documents/...".
    void MigrateFilePaths();

    // IMovieInfoHost.
    // A signed-in member's position goes out as a play report (no row);
    // anyone else's, or any when the account module or the report base is
    // missing, is written as a VOD row: AddVodRecord's result.
    int AddVodPlayRecord(_PlayerVodRecord* record) override;
    // base + "/report?" and the report's fixed keys, up to "&type=" and the kind.
    static std::string BuildReportUrl(const std::string& base, uint64_t userId, const std::string& sessionId,
                                      int movieType);
    int GetVodPlayRecord(_PlayerVodRecord* record) override;
    int GetFavorite(_HISTORY_FAVORITE_ITEM* item) override;
    int AddFavorite(_HISTORY_FAVORITE_ITEM* item) override;
    int RemoveFavorite(int* movieId) override;
    int GetLocalPlayRecord(_PlayerLocalRecord* record) override;
    int AddLocalPlayRecord(_PlayerLocalRecord* record) override;
    int GetFilePlayRecord(_PlayerFileRecord* record) override;
    int AddFilePlayRecord(_PlayerFileRecord* record) override;
    int GetTaskPlayRecord(_PlayerFileRecord* record) override;
    int AddTaskPlayRecord(_PlayerFileRecord* record) override;
    int GetWebLocalPlayRecord(_PlayerWebLocalRecord* record) override;
    int AddWebLocalPlayRecord(_PlayerWebLocalRecord* record) override;
    // The player configuration and ad record files (HistoryConfigRecords.h).
    int GetPlayerConfig(_PLayerConfigRecord* record) override;  // -1 without a stored record
    int SetPlayerConfig(_PLayerConfigRecord* record) override;  // the write's result
    int AddAdRecord(_AdRecord* record) override;                // 0; the newest 11 stay

    // Posts the (empty) ad-dispatch report to the setting's host under no
    // module; the data proxy's request id, 0 when not sent.
    unsigned SendAdDispatchReport();

    // The address without the user name and password of its authority.
    static std::string StripUrlUserInfo(const std::string& url);

private:
    template <class Record>
    using RowReader = bool (CHistory::*)(sqlite3_stmt*, Record*);

    int OpenDatabase();
    int StartCloudRequest(ReqFileParams& params, std::unique_ptr<HistoryReqParams> owner);
    void SetRecordFilePaths();
    static std::string AdDispatchUrl();
    int MoveDamagedDatabaseAside();
    void AddMissingColumns();
    int Exec(const HistoryStatement& statement);
    template <class Record>
    int QueryRecord(const HistoryStatement& select, Record* out, RowReader<Record> reader);

    bool ReadVodRow(sqlite3_stmt* statement, _HISTORY_VOD_RECORD* out);
    bool ReadFavoriteRow(sqlite3_stmt* statement, _HISTORY_FAVORITE_RECORD* out);
    bool ReadLocalRow(sqlite3_stmt* statement, _HISTORY_LOCAL_RECORD* out);
    bool ReadWifiRow(sqlite3_stmt* statement, _HISTORY_WIFI_RECORD* out);
    bool ReadSearchRow(sqlite3_stmt* statement, _HISTORY_SEARCH_RECORD* out);

    int FindWifiRecord(const std::string& path, _HISTORY_WIFI_RECORD* out);
    int WriteWifiRecord(const _HISTORY_WIFI_RECORD* record, const std::string& storedPath);
    int ReadFilePlayRecord(const std::string& path, int* playSecond, int* subtitleOption,
                           std::string* subtitlePath, bool* finished);
    int WriteFilePlayRecord(const std::string& path, int playSecond, int subtitleOption,
                            const std::string& subtitlePath, bool finished);
    int GetFavoriteRow(const HistoryTable& table, const HistoryRecordKey* key, bool byEpisode,
                       _HISTORY_FAVORITE_RECORD* out);
    int GetFavoriteEntry(const HistoryTable& table, int64_t id, _HISTORY_FAVORITE_INFO* out);
    int LegacyStep(const char* file, const std::function<int(const std::vector<std::string>&)>& move);

    std::recursive_mutex m_lock;
    std::vector<_HISTORY_SERVER_RECORD> m_cloudRecords;
    std::vector<_HISTORY_VOD_RECORD> m_localRecords;
    sqlite3* m_db = nullptr;
    std::string m_dbPath;
    std::string m_configRecordPath;
    std::string m_adRecordPath;
    Announcer m_announcer;
};
