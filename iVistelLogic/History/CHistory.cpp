// The module's life cycle, the database file and its column upgrades, the
// shared write path, the row readers and the path rules.
#include "iVistelLogic/History/CHistory.h"

#include <cstdio>
#include <string>
#include <cstdlib>
#include <memory>

#include "QN/QNFramework.h"
#include "iVistelLogic/History/HistorySql.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/Kits/qn_platform_port.h"
#include "manager/dxe_interface.h"
#include "platform/zs_file.h"
#include "platform/zs_thread.h"

// The readers use "select *" and fetch columns by number, so the order here is part of the format.
// A new column belongs at the end, with a matching entry in AddMissingColumns and in the row
// reader.
const HistoryTable kVodHistoryTable = {
    "vod_history_table",
    "(id integer primary key autoincrement, movie_id integer, episode_index integer, part_index integer, "
    "play_second integer, play_state integer, display_lever integer, skip_header integer, title text, play_url "
    "text, time integer,  remove_bookmark integer, short_intro text, poster_path text, movie_type integer)"};
const HistoryTable kLocalHistoryTable = {
    "local_history_table",
    "(id integer primary key autoincrement, movie_id integer, episode_index integer, part_index integer, "
    "play_second integer, play_state integer, path_and_name text, time integer, remove_bookmark integer)"};
const HistoryTable kWifiHistoryTable = {
    "wifi_history_table",
    "(id integer primary key autoincrement, relative_path text, play_second integer, play_state integer, time "
    "integer, remove_bookmark integer, subtitle_option integer, subtitle_path text)"};
// Columns 0 to 13 match the VOD table's, which lets ReadMovieColumns serve both. From 14 on they
// differ: movie_type is column 14 there and column 18 here.
const HistoryTable kFavoriteHistoryTable = {
    "favorite_history_table",
    "(id integer primary key autoincrement, movie_id integer, episode_index integer, part_index integer, "
    "play_second integer, play_state integer, display_lever integer, skip_header integer, title text, play_url "
    "text, time integer,  remove_bookmark integer, short_intro text, poster_path text, episode_total integer, "
    "episode_count integer, display_type integer, score text, movie_type integer)"};
const HistoryTable kSearchHistoryTable = {"search_history_table",
                                          "(id integer primary key autoincrement, film_name text, time integer)"};
// Shares the favourite table's column list, so its rows have the positions that ReadFavoriteRow
// expects.
const HistoryTable kMovieUpdateHistoryTable = {"movie_update_history_table", kFavoriteHistoryTable.columns};

namespace {

// The search history keeps its newest entries by id; equal times would take
// a whole second's entries with them.
const std::string kTrimSearchHistory =
    "DELETE FROM search_history_table WHERE id NOT IN "
    "(SELECT id FROM search_history_table ORDER BY id DESC LIMIT " + std::to_string(HISTORY_SEARCH_KEEP) + ")";

void Note(const char* text) { std::printf("%s\n", text); }

std::string ColumnText(sqlite3_stmt* statement, int column) {
    // The text is fetched before its length is asked for, because sqlite3_column_text may convert
    // the value and the byte count has to be that of the converted text.
    const unsigned char* text = sqlite3_column_text(statement, column);
    if (text == nullptr) return std::string();
    // Its whole length: a text may hold a NUL, as it was bound.
    return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(statement, column)));
}

int ColumnInt(sqlite3_stmt* statement, int column) { return sqlite3_column_int(statement, column); }

// Steps through the statement's rows: false when there is none; with a
// record, each row fills it in turn, so the last wins.
template <typename Record, typename Fill>
bool ReadEveryRow(sqlite3_stmt* s, Record* out, Fill fill) {
    if (sqlite3_step(s) != SQLITE_ROW) return false;
    // A null record turns the read into a test of whether a row exists.
    if (!out) return true;
    do {
        fill(s, out);
    } while (sqlite3_step(s) == SQLITE_ROW);
    return true;
}

// The first fourteen columns, which the VOD and favourite tables share.
template <typename Record>
void ReadMovieColumns(sqlite3_stmt* s, Record* out) {
    out->id = sqlite3_column_int64(s, 0);
    out->movie_id = ColumnInt(s, 1);
    out->episode_index = ColumnInt(s, 2);
    out->part_index = ColumnInt(s, 3);
    out->play_second = ColumnInt(s, 4);
    out->play_state = ColumnInt(s, 5);
    out->display_lever = ColumnInt(s, 6);
    out->skip_header = ColumnInt(s, 7);
    out->title = ColumnText(s, 8);
    out->play_url = ColumnText(s, 9);
    out->time = ColumnInt(s, 10);
    out->remove_bookmark = ColumnInt(s, 11);
    out->short_intro = ColumnText(s, 12);
    // The path is stored relative to the home directory and made absolute on reading. An empty one
    // stays empty, so a row without a poster does not end up pointing at the home directory.
    out->poster_path = HistoryHomeAbsolute(ColumnText(s, 13), true);
}

int BindAll(sqlite3_stmt* statement, const HistorySqlArgs& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        // SQLite numbers its parameters from 1, so args[0] goes to the first "?".
        const int at = static_cast<int>(i) + 1;
        const HistorySqlValue& value = args[i];
        int rc;
        if (const int64_t* number = std::get_if<int64_t>(&value))
            rc = sqlite3_bind_int64(statement, at, *number);
        else if (const double* real = std::get_if<double>(&value))
            rc = sqlite3_bind_double(statement, at, *real);
        else {
            const std::string& text = std::get<std::string>(value);
            // SQLITE_TRANSIENT makes SQLite copy the text, so the statement does not depend on the
            // argument list staying alive. The explicit size keeps text after a NUL.
            rc = sqlite3_bind_text(statement, at, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}

// The prepared, bound statement; finalized when it goes.
struct Prepared {
    sqlite3_stmt* statement = nullptr;
    int rc = SQLITE_OK;
    Prepared(sqlite3* db, const HistoryStatement& source) {
        // A closed database gives SQLITE_MISUSE without calling SQLite, so callers check rc alone
        // and need no test of their own for a null connection.
        rc = db ? sqlite3_prepare_v2(db, source.sql.c_str(), -1, &statement, nullptr) : SQLITE_MISUSE;
        if (rc == SQLITE_OK) rc = BindAll(statement, source.args);
    }
    // Runs after a failed prepare or bind too; sqlite3_finalize does nothing with a null
    // statement.
    ~Prepared() { sqlite3_finalize(statement); }
    // A copy would finalize the same statement a second time.
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;
};

void DefaultAnnouncer(int movieId, int episodeIndex) {
    auto record = std::make_unique<HistoryRecordKey>(HistoryRecordKey{movieId, episodeIndex});
    qn_protoCallRsp_C("rspAddHistoryRecord:", record);
}

}  // namespace

std::string HistoryHomeRelative(const std::string& path) { return qn_path_relative_to_home(path); }

std::string HistoryHomeAbsolute(const std::string& stored, bool keepEmpty) {
    // With keepEmpty false an empty text falls through and yields the home directory itself; with
    // it true the empty text is returned as it is.
    if (keepEmpty && stored.empty()) return stored;
    // A path outside the home directory was stored as it stands.
    if (!stored.empty() && stored.front() == '/') return stored;
    return qn_get_home_dir() + stored;
}

int64_t HistoryNow() {
    uint32_t seconds = 0;
    zs_time(&seconds);
    return seconds;
}

// The table name is joined into the SQL because SQLite cannot bind identifiers. Values belong in
// args, one for each "?" in the where text and in the same order.
HistoryStatement HistorySelectAll(const HistoryTable& table, const std::string& where, HistorySqlArgs args) {
    return {std::string("select * from ") + table.name + " where " + where, std::move(args)};
}

HistoryStatement HistoryDelete(const HistoryTable& table, const std::string& where, HistorySqlArgs args) {
    return {std::string("delete from ") + table.name + " where " + where, std::move(args)};
}

HistoryStatement HistoryNewestIds(const HistoryTable& table, int limit) {
    // Ordering by the autoincrement id gives the latest inserted rows first, whatever their time
    // column says. SQLite treats a negative limit as no limit.
    return {std::string("select id from ") + table.name + " order by id desc limit ? offset 0",
            {static_cast<int64_t>(limit)}};
}

bool HistoryEpisodeInRange(int episodeIndex) {
    // The cast lets one comparison reject negative numbers as well: -1 becomes 4294967295, far
    // above the limit.
    return static_cast<unsigned>(episodeIndex) <= HISTORY_MAX_EPISODE;
}

bool HistoryLookupKeyValid(const HistoryRecordKey* key) {
    // A lookup may also use episode -1, which the range check alone would refuse. Movie id 0 and a
    // null key are turned down.
    return key && key->movie_id != 0 && (HistoryEpisodeInRange(key->episode_index) || key->episode_index == -1);
}

void HistorySetFinished(int playState, bool* finished) {
    // A state other than these two leaves *finished as the caller set it, so it needs a starting
    // value. The pointer must not be null.
    if (playState == HISTORY_PLAY_FINISHED) *finished = true;
    else if (playState == HISTORY_PLAY_WATCHING) *finished = false;
}

CHistory::CHistory() : m_announcer(DefaultAnnouncer) {}

// The module system closes the database through uninitModule; a module
// dropped without it still gives its connection back.
CHistory::~CHistory() {
    if (m_db) sqlite3_close(m_db);
}

void CHistory::SetAnnouncer(Announcer announcer) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // An empty function brings back the default, so m_announcer can be called without a test.
    m_announcer = announcer ? std::move(announcer) : Announcer(DefaultAnnouncer);
}

void CHistory::SetCombineResult(const std::vector<_HISTORY_SERVER_RECORD>& cloud,
                                const std::vector<_HISTORY_VOD_RECORD>& local) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Both lists are copied under one lock, so a reader holding m_lock does not see the cloud half
    // of one result beside the local half of another.
    m_cloudRecords = cloud;
    m_localRecords = local;
}

int CHistory::initModule() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Registered before anything can fail, so both failing returns below have to unregister again.
    CDataProxy::GetInstance()->RegisterCallBackTarget(MODULE_HISTORY, this);
    const char* cache = CQNLogicKits::getCacheDir();
    if (!cache) {
        CDataProxy::GetInstance()->UnregisterCallBackTarget(MODULE_HISTORY);
        Note("can not open the database");
        return -1;
    }
    m_dbPath = std::string(cache) + HISTORY_DB_FILE;
    SetRecordFilePaths();
    // The upgrade steps below need the open connection; without one their statements would end in
    // SQLITE_MISUSE.
    if (OpenDatabase() != 0) {
        CDataProxy::GetInstance()->UnregisterCallBackTarget(MODULE_HISTORY);  // the refused module is deleted
        return -1;
    }

    int upgraded = 0;
    dxe_settings_get_bool(HISTORY_UPGRADED_KEY, &upgraded);
    // Legacy files are taken over only while the setting reads 0, whereas the path and column
    // steps run at each start.
    if (!upgraded) UpgradeLegacyFiles();
    MigrateFilePaths();
    AddMissingColumns();
    return 0;
}

int CHistory::uninitModule() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    CDataProxy::GetInstance()->UnregisterCallBackTarget(MODULE_HISTORY);
    // sqlite3_close refuses while a statement is still unfinalized. m_db is then kept, so that a
    // later call or the destructor can try again.
    if (m_db && sqlite3_close(m_db) != SQLITE_OK) {
        Note("can not close the database");
        return -1;
    }
    m_db = nullptr;
    return 0;
}

// Opens the file; one that is not a database is moved aside for a new one.
int CHistory::OpenDatabase() {
    zs_ensure_dir(CQNLogicKits::getCacheDir());
    if (sqlite3_open_v2(m_dbPath.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // A failed open can still hand back a handle, which has to be closed as well; closing a
        // null one does nothing.
        sqlite3_close(m_db);
        m_db = nullptr;
        Note("can not open the database");
        return -1;
    }
    // Opening does not read the file's content, so a file that is no database shows up only with
    // the first statement. Results other than SQLITE_NOTADB leave the file where it is.
    if (Exec({"select count(*) from sqlite_master", {}}) == SQLITE_NOTADB) return MoveDamagedDatabaseAside();
    return 0;
}

int CHistory::MoveDamagedDatabaseAside() {
    // The connection is closed before the file is renamed, so that it does not go on using the
    // moved file under its new name.
    sqlite3_close(m_db);
    m_db = nullptr;
    const std::string aside = m_dbPath + HISTORY_DB_ASIDE_SUFFIX;
    // The damaged file is kept rather than deleted. If it cannot be moved, m_db stays null and
    // later statements fail with SQLITE_MISUSE.
    if (std::rename(m_dbPath.c_str(), aside.c_str()) != 0) {
        Note("can not move the damaged database aside");
        return -1;
    }
    std::printf("the database was no database; kept as %s\n", aside.c_str());
    // With the old name free, this open creates an empty database, so the two methods do not keep
    // calling each other.
    return OpenDatabase();
}

void CHistory::AddMissingColumns() {
    struct Column {
        const HistoryTable* table;
        const char* name;
        const char* type;
    };
    // In the order of the column lists, so upgraded tables read by position.
    static const Column kColumns[] = {
        {&kVodHistoryTable, "remove_bookmark", ""},
        {&kVodHistoryTable, "short_intro", ""},
        {&kVodHistoryTable, "poster_path", ""},
        {&kVodHistoryTable, "movie_type", " interger default -1"},
        {&kLocalHistoryTable, "remove_bookmark", ""},
        {&kWifiHistoryTable, "remove_bookmark", ""},
        {&kWifiHistoryTable, "subtitle_option", ""},
        {&kWifiHistoryTable, "subtitle_path", ""},
    };
    // SQLite refuses to add a column the table already has, and the result is ignored, so the
    // whole list can be run at each start. Existing VOD rows get -1 as movie_type through the
    // default.
    for (const Column& column : kColumns)  // fails when the column or the table is missing
        Exec({std::string("alter table ") + column.table->name + " add column " + column.name + column.type, {}});
}

// Runs a statement to its end and throws its rows away. The mutex is recursive, so WriteRecord can
// hold it over several calls made here.
int CHistory::Exec(const HistoryStatement& statement) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    Prepared prepared(m_db, statement);
    if (prepared.rc != SQLITE_OK) return prepared.rc;
    int rc;
    while ((rc = sqlite3_step(prepared.statement)) == SQLITE_ROW) {
    }
    // SQLITE_DONE is turned into SQLITE_OK, so callers compare against one success value. A
    // statement that matched no rows also counts as a success.
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Replaces a row: the caller's delete and insert run in one transaction, so a failed insert brings
// the deleted row back. Returns 0 or -1 and keeps the lock throughout, so other users of this
// object cannot slip a statement in between.
int CHistory::WriteRecord(const HistoryTable& table, const HistoryStatement& remove,
                          const HistoryStatement& insert) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_db) return -1;
    const HistoryStatement create = {std::string("create table if not exists ") + table.name + table.columns, {}};
    int rc = Exec(create);
    // Damage may come to light only now. Moving the file aside reopens m_db on an empty database,
    // and the create is then tried once more.
    if (rc == SQLITE_NOTADB && MoveDamagedDatabaseAside() == 0) rc = Exec(create);
    if (rc != SQLITE_OK) {
        Note("can not create the table");
        return -1;
    }
    // IMMEDIATE takes the write lock at the start, so another connection that is writing makes the
    // begin fail before a row has been touched.
    if (Exec({"BEGIN IMMEDIATE", {}}) != SQLITE_OK) {
        Note("can not begin the write");
        return -1;
    }
    if (Exec(remove) != SQLITE_OK) {
        Exec({"ROLLBACK", {}});
        Note("can not delete the row");
        return -1;
    }
    Note("deleteReduplicateSql ok");
    // Runs on each write, whichever table is written. A failure does not stop the write, and a
    // later ROLLBACK undoes the trimming with the rest.
    if (Exec({kTrimSearchHistory, {}}) == SQLITE_OK) Note("delete more than 100 records ok");  // no table yet: nothing to trim
    if (Exec(insert) != SQLITE_OK) {
        Exec({"ROLLBACK", {}});
        Note("can not insert the row");
        return -1;
    }
    if (Exec({"COMMIT", {}}) != SQLITE_OK) {
        // A refused COMMIT can leave the transaction open, and the next BEGIN on this connection
        // would then fail; the rollback ends it.
        Exec({"ROLLBACK", {}});
        Note("can not commit the write");
        return -1;
    }
    Note("insert ok");
    return 0;
}

template <class Record>
int CHistory::QueryRecord(const HistoryStatement& select, Record* out, RowReader<Record> reader) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    Prepared prepared(m_db, select);
    // A missing table and a missing row both come back as -1, so callers cannot tell them apart.
    if (prepared.rc != SQLITE_OK) return -1;
    return (this->*reader)(prepared.statement, out) ? 0 : -1;
}

int CHistory::QueryIdList(const HistoryStatement& select, std::list<int64_t>* ids) {
    // Ids are appended without clearing the list, so a caller that wants only the new ones passes
    // an empty list.
    if (!ids) return -1;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    Prepared prepared(m_db, select);
    if (prepared.rc != SQLITE_OK) return 0;  // no table yet: an empty list
    while (sqlite3_step(prepared.statement) == SQLITE_ROW) ids->push_back(sqlite3_column_int64(prepared.statement, 0));
    return 0;
}

// Passes SQLite's own code on, unlike ClearTable and UpdateTable, which turn a failure into -1.
// Deleting nothing is still SQLITE_OK.
int CHistory::DeleteRows(const HistoryStatement& remove) {
    int rc = Exec(remove);
    if (rc != SQLITE_OK) Note("can not delete the row");
    return rc;
}

int CHistory::ClearTable(const char* table) {
    // Removes the rows and keeps the table. As the ids are autoincrement, numbering goes on from
    // the highest used so far and does not start again at 1.
    if (Exec({std::string("delete from ") + table, {}}) != SQLITE_OK) {
        Note("can not drop the table");
        return -1;
    }
    return 0;
}

int CHistory::UpdateTable(const HistoryStatement& update) {
    // An update whose condition matches no row also returns 0, so success does not prove that a
    // row was changed.
    if (Exec(update) != SQLITE_OK) {
        Note("can not update the table");
        return -1;
    }
    return 0;
}

bool CHistory::ReadVodRow(sqlite3_stmt* s, _HISTORY_VOD_RECORD* out) {
    return ReadEveryRow(s, out, [](sqlite3_stmt* s, _HISTORY_VOD_RECORD* out) {
        ReadMovieColumns(s, out);
        out->movie_type = ColumnInt(s, 14);
    });
}

bool CHistory::ReadFavoriteRow(sqlite3_stmt* s, _HISTORY_FAVORITE_RECORD* out) {
    return ReadEveryRow(s, out, [](sqlite3_stmt* s, _HISTORY_FAVORITE_RECORD* out) {
        ReadMovieColumns(s, out);
        out->episode_total = ColumnInt(s, 14);
        out->episode_count = ColumnInt(s, 15);
        out->display_type = ColumnInt(s, 16);
        // The score column is text; strtod reads the number at its start and gives 0 for an empty
        // one.
        out->score = std::strtod(ColumnText(s, 17).c_str(), nullptr);
        out->movie_type = ColumnInt(s, 18);
    });
}

bool CHistory::ReadLocalRow(sqlite3_stmt* s, _HISTORY_LOCAL_RECORD* out) {
    return ReadEveryRow(s, out, [](sqlite3_stmt* s, _HISTORY_LOCAL_RECORD* out) {
        out->id = sqlite3_column_int64(s, 0);
        out->movie_id = ColumnInt(s, 1);
        out->episode_index = ColumnInt(s, 2);
        out->part_index = ColumnInt(s, 3);
        out->play_second = ColumnInt(s, 4);
        out->play_state = ColumnInt(s, 5);
        out->path_and_name = ColumnText(s, 6);
        out->time = ColumnInt(s, 7);
        out->remove_bookmark = ColumnInt(s, 8);
    });
}

bool CHistory::ReadWifiRow(sqlite3_stmt* s, _HISTORY_WIFI_RECORD* out) {
    return ReadEveryRow(s, out, [](sqlite3_stmt* s, _HISTORY_WIFI_RECORD* out) {
        out->id = sqlite3_column_int64(s, 0);
        // The two paths of a row treat an empty text differently: this one becomes the home
        // directory, while an empty subtitle path below stays empty to mean there is none.
        out->relative_path = HistoryHomeAbsolute(ColumnText(s, 1), false);
        out->play_second = ColumnInt(s, 2);
        out->play_state = ColumnInt(s, 3);
        out->time = ColumnInt(s, 4);
        out->remove_bookmark = ColumnInt(s, 5);
        out->subtitle_option = ColumnInt(s, 6);
        out->subtitle_path = HistoryHomeAbsolute(ColumnText(s, 7), true);
    });
}

bool CHistory::ReadSearchRow(sqlite3_stmt* s, _HISTORY_SEARCH_RECORD* out) {
    return ReadEveryRow(s, out, [](sqlite3_stmt* s, _HISTORY_SEARCH_RECORD* out) {
        out->id = sqlite3_column_int64(s, 0);
        out->film_name = ColumnText(s, 1);
        out->time = ColumnInt(s, 2);
    });
}

std::string CHistory::StripUrlUserInfo(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    const size_t start = scheme + 3;
    const size_t end = url.find_first_of("/?#", start);
    // The search runs backwards from the end of the host part, so an "@" in the path or query is
    // not found, and with several in the user part the last one counts.
    const size_t at = url.rfind('@', end == std::string::npos ? std::string::npos : end - 1);
    if (at == std::string::npos || at < start || (end != std::string::npos && at > end)) return url;
    return url.substr(0, start) + url.substr(at + 1);
}

// The template's body is in this file only, so each record type used elsewhere has to be
// instantiated here. A new record type needs its own line, or its callers will not link.
template int CHistory::QueryRecord(const HistoryStatement&, _HISTORY_VOD_RECORD*, RowReader<_HISTORY_VOD_RECORD>);
template int CHistory::QueryRecord(const HistoryStatement&, _HISTORY_FAVORITE_RECORD*,
                                   RowReader<_HISTORY_FAVORITE_RECORD>);
template int CHistory::QueryRecord(const HistoryStatement&, _HISTORY_LOCAL_RECORD*, RowReader<_HISTORY_LOCAL_RECORD>);
template int CHistory::QueryRecord(const HistoryStatement&, _HISTORY_WIFI_RECORD*, RowReader<_HISTORY_WIFI_RECORD>);
template int CHistory::QueryRecord(const HistoryStatement&, _HISTORY_SEARCH_RECORD*, RowReader<_HISTORY_SEARCH_RECORD>);
