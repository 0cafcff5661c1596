// Play records: online VOD movies, downloaded episodes and local files, the
// play-history list, the bookmark reset and the player control's lookups
// and writes.
#include <cstring>

#include "iVistelLogic/History/CHistory.h"
#include "iVistelLogic/History/HistorySql.h"
#include "manager/dxe_interface.h"
#include "platform/zs_format.h"

namespace {

// The movie last announced to the screens; one value for the process.
int g_lastAnnouncedMovieId = 0;

// The file table's matches: the exact path or a tail after a "/"; a folder
// is the path itself and everything below "path/". Plain comparisons, so
// "_" and "%" are ordinary characters and case counts.
const char* const kWifiPathMatch = "relative_path = ?1 or substr(relative_path, -length(?2)) = ?2";
// For the folder "a/b", ?1 is "a/b" and ?2 is "a/b/", so "a/b" and "a/b/c.mp4" match while
// "a/bc.mp4" does not. The slash in ?2 is what keeps sibling names out.
const char* const kWifiFolderMatch = "relative_path = ?1 or substr(relative_path, 1, length(?2)) = ?2";

HistorySqlArgs MovieArgs(int movieId) { return {static_cast<int64_t>(movieId)}; }
// The order must stay movie, then episode: the values are bound by position to "movie_id = ? and
// episode_index = ?".
HistorySqlArgs MovieEpisodeArgs(const HistoryRecordKey& key) {
    return {static_cast<int64_t>(key.movie_id), static_cast<int64_t>(key.episode_index)};
}

// Yields 1 or 2 and never 0, which AddVodRecord refuses as a state.
int PlayStateOf(bool finished) { return finished ? HISTORY_PLAY_FINISHED : HISTORY_PLAY_WATCHING; }

}  // namespace

// The strict entry: it also demands a play state and an episode of 0 to HISTORY_MAX_EPISODE, so
// the "any" value -1 is refused here although lookups accept it. InsertVodRecord checks the movie
// id alone.
int CHistory::AddVodRecord(const _HISTORY_VOD_RECORD* record) {
    if (!record || record->movie_id == 0 || !HistoryEpisodeInRange(record->episode_index) || record->play_state == 0)
        return DXE_ERR_INVALID_ARG;
    return InsertVodRecord(record);
}

// Keeps one row per movie, not per episode: storing episode 5 replaces the row that held episode
// 3.
int CHistory::InsertVodRecord(const _HISTORY_VOD_RECORD* record) {
    if (!record || record->movie_id == 0) return DXE_ERR_INVALID_ARG;
    // Held from the announcement check to the end of the write, so two threads cannot both see the
    // same old movie id. The mutex is recursive, so this thread may take it again further down.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Announces a change of movie, not of episode: the movies 7, 7, 8, 7 give three announcements.
    // The start value 0 can't equal a valid id, since 0 was refused above, so the first record is
    // announced too.
    if (record->movie_id != g_lastAnnouncedMovieId) {
        g_lastAnnouncedMovieId = record->movie_id;
        m_announcer(record->movie_id, record->episode_index);
    }
    // The statement names no columns, so the values must stand in the table's column order, with
    // null in the id's place. The time is taken from the clock and record->time is ignored; the
    // poster path is stored relative to the home directory.
    const HistoryStatement insert = {
        "insert into vod_history_table values(null, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {static_cast<int64_t>(record->movie_id), static_cast<int64_t>(record->episode_index),
         static_cast<int64_t>(record->part_index), static_cast<int64_t>(record->play_second),
         static_cast<int64_t>(record->play_state), static_cast<int64_t>(record->display_lever),
         static_cast<int64_t>(record->skip_header), record->title, record->play_url, HistoryNow(),
         static_cast<int64_t>(record->remove_bookmark), record->short_intro, HistoryHomeRelative(record->poster_path),
         static_cast<int64_t>(record->movie_type)}};
    // The delete goes by movie alone, which is what clears out a row of another episode.
    return WriteRecord(kVodHistoryTable, HistoryDelete(kVodHistoryTable, "movie_id = ?", MovieArgs(record->movie_id)),
                       insert);
}

// The episode takes no part in the query, but the key must still carry one in range or -1 to pass
// the check.
int CHistory::GetVodRecordByMovieId(const HistoryRecordKey* key, _HISTORY_VOD_RECORD* out) {
    if (!HistoryLookupKeyValid(key)) return DXE_ERR_INVALID_ARG;
    return QueryRecord(HistorySelectAll(kVodHistoryTable, "movie_id = ?", MovieArgs(key->movie_id)), out,
                       &CHistory::ReadVodRow);
}

// Here -1 passes the key check but is compared with the column like any other number. To find a
// movie's row whatever its episode, use GetVodRecordByMovieId.
int CHistory::GetVodRecord(const HistoryRecordKey* key, _HISTORY_VOD_RECORD* out) {
    if (!HistoryLookupKeyValid(key)) return DXE_ERR_INVALID_ARG;
    return QueryRecord(HistorySelectAll(kVodHistoryTable, "movie_id = ? and episode_index = ?", MovieEpisodeArgs(*key)),
                       out, &CHistory::ReadVodRow);
}

// Removes the movie's record whichever episode it holds.
int CHistory::DeleteVodRecord(int movieId) {
    return DeleteRows(HistoryDelete(kVodHistoryTable, "movie_id = ?", MovieArgs(movieId)));
}

int CHistory::DeleteAllVodRecords() { return ClearTable(kVodHistoryTable.name); }

// Gives row ids, not movie ids, newest first and at most HISTORY_PLAY_LIST_MAX of them.
// GetPlayHistoryInfo turns each into a list entry.
int CHistory::GetPlayHistoryList(std::list<int64_t>* ids) {
    return QueryIdList(HistoryNewestIds(kVodHistoryTable, HISTORY_PLAY_LIST_MAX), ids);
}

// A failed or empty query is reported as a plain -1, whatever code QueryRecord gave, and leaves
// out untouched.
int CHistory::GetPlayHistoryInfo(int64_t id, _HISTORY_PLAY_INFO* out) {
    if (!out) return DXE_ERR_INVALID_ARG;
    _HISTORY_VOD_RECORD row;
    if (QueryRecord(HistorySelectAll(kVodHistoryTable, "id = ?", {id}), &row, &CHistory::ReadVodRow) != 0) return -1;
    // The buffer must have exactly this constant as its size or more: FormatProgressText receives
    // a bare pointer and takes the same constant as its limit.
    char progress[HISTORY_PROGRESS_TEXT_SIZE];
    FormatProgressText(progress, row.play_state, row.play_second);
    out->unused.clear();
    out->title = row.title;
    out->progress = progress;
    out->movie_id = row.movie_id;
    out->movie_type = row.movie_type;
    out->episode_index = row.episode_index;
    out->finished = row.play_state == HISTORY_PLAY_FINISHED;
    out->play_url = row.play_url;
    out->time = row.time;
    return 0;
}

// Rows and positions stay; only the flag is set. GetLocalPlayRecord and ReadFilePlayRecord then
// answer -1, until a new write replaces the row with one whose flag is 0.
int CHistory::ClearMovieBookmark() {
    int sum = 0;
    // One table's result does not stop the loop, and the return value is the sum of the four
    // results rather than a single status.
    for (const HistoryTable* table : {&kVodHistoryTable, &kFavoriteHistoryTable, &kLocalHistoryTable, &kWifiHistoryTable})
        sum += UpdateTable({std::string("update ") + table->name + " set remove_bookmark = 1", {}});
    return sum;
}

// The finished state is tested first and hides the position. Otherwise the text gets coarser as
// the position shrinks: hours and minutes, minutes alone, or the fixed "less than a minute" text
// below 60 seconds.
void CHistory::FormatProgressText(char* out, int playState, int playSecond) {
    const int hours = playSecond / 3600;
    // Whole minutes left after the hours: 3725 seconds give 1 hour and 125 / 60 = 2 minutes, and
    // the last 5 seconds are dropped. Exactly 3600 shows 1 hour 0 minutes.
    const int minutes = playSecond % 3600 / 60;
    if (playState == HISTORY_PLAY_FINISHED)
        zs_snprintf(out, HISTORY_PROGRESS_TEXT_SIZE, "%s", "已播完");
    else if (playSecond >= 3600)
        zs_snprintf(out, HISTORY_PROGRESS_TEXT_SIZE, "%s%d%s%d%s", "观看至", hours, "小时", minutes, "分钟");
    else if (playSecond >= 60)
        zs_snprintf(out, HISTORY_PROGRESS_TEXT_SIZE, "%s%d%s", "观看至", minutes, "分钟");
    else
        zs_snprintf(out, HISTORY_PROGRESS_TEXT_SIZE, "%s", "观看少于1分钟");
}

// Adds the episode range check to InsertLocalRecord, so -1 cannot be stored through this entry.
int CHistory::AddLocalRecord(const _HISTORY_LOCAL_RECORD* record) {
    if (!record || record->movie_id == 0 || !HistoryEpisodeInRange(record->episode_index)) return DXE_ERR_INVALID_ARG;
    return InsertLocalRecord(record);
}

// Unlike a VOD movie, a downloaded one keeps a row for each episode: episodes 3 and 4 stand side
// by side, and storing 3 again replaces only its own row.
int CHistory::InsertLocalRecord(const _HISTORY_LOCAL_RECORD* record) {
    if (!record || record->movie_id == 0) return DXE_ERR_INVALID_ARG;
    const HistoryRecordKey key = {record->movie_id, record->episode_index};
    // Values are matched to columns by position. The path is stored as given, without the
    // home-relative step the file table uses.
    const HistoryStatement insert = {
        "insert into local_history_table values(null, ?, ?, ?, ?, ?, ?, ?, ?)",
        {static_cast<int64_t>(record->movie_id), static_cast<int64_t>(record->episode_index),
         static_cast<int64_t>(record->part_index), static_cast<int64_t>(record->play_second),
         static_cast<int64_t>(record->play_state), record->path_and_name, HistoryNow(),
         static_cast<int64_t>(record->remove_bookmark)}};
    // The delete must use both key columns; by movie alone it would drop the positions of the
    // other episodes.
    return WriteRecord(kLocalHistoryTable,
                       HistoryDelete(kLocalHistoryTable, "movie_id = ? and episode_index = ?", MovieEpisodeArgs(key)),
                       insert);
}

// An episode of -1 is accepted by the check but matches only a stored -1, as in GetVodRecord.
int CHistory::GetLocalRecord(const HistoryRecordKey* key, _HISTORY_LOCAL_RECORD* out) {
    if (!HistoryLookupKeyValid(key)) return DXE_ERR_INVALID_ARG;
    return QueryRecord(
        HistorySelectAll(kLocalHistoryTable, "movie_id = ? and episode_index = ?", MovieEpisodeArgs(*key)), out,
        &CHistory::ReadLocalRow);
}

// Only null is refused; the movie and episode are not range-checked as they are in the lookup.
int CHistory::DeleteLocalRecord(const HistoryRecordKey* key) {
    if (!key) return DXE_ERR_INVALID_ARG;
    return DeleteRows(HistoryDelete(kLocalHistoryTable, "movie_id = ? and episode_index = ?", MovieEpisodeArgs(*key)));
}

int CHistory::AddWifiRecord(const _HISTORY_WIFI_RECORD* record) {
    if (!record) return DXE_ERR_INVALID_ARG;
    return InsertWifiRecord(record);
}

// Takes an absolute path and brings it to the stored form. A path that is already in that form
// belongs in InsertWifiRecordRelative.
int CHistory::InsertWifiRecord(const _HISTORY_WIFI_RECORD* record) {
    if (!record) return DXE_ERR_INVALID_ARG;
    return WriteWifiRecord(record, HistoryHomeRelative(record->relative_path));
}

// The path becomes the key unchanged, so the caller must supply it relative to the home directory.
int CHistory::InsertWifiRecordRelative(const _HISTORY_WIFI_RECORD* record) {
    if (!record) return DXE_ERR_INVALID_ARG;
    return WriteWifiRecord(record, record->relative_path);
}

// A path that names nothing (empty, or the home directory itself) is no key.
int CHistory::WriteWifiRecord(const _HISTORY_WIFI_RECORD* record, const std::string& storedPath) {
    if (storedPath.empty()) return DXE_ERR_INVALID_ARG;
    // Two paths are kept in this row, and the subtitle's is made relative here for both callers,
    // even when the file's own path came in relative already.
    const HistoryStatement insert = {
        "insert into wifi_history_table values(null, ?, ?, ?, ?, ?, ?, ?)",
        {storedPath, static_cast<int64_t>(record->play_second), static_cast<int64_t>(record->play_state),
         HistoryNow(), static_cast<int64_t>(record->remove_bookmark), static_cast<int64_t>(record->subtitle_option),
         HistoryHomeRelative(record->subtitle_path)}};
    // The replaced row is found by the exact path, not by the tail match of the lookup: storing
    // "a.mp4" must not remove "dir/a.mp4".
    return WriteRecord(kWifiHistoryTable, HistoryDelete(kWifiHistoryTable, "relative_path = ?", {storedPath}),
                       insert);
}

// Null has to be caught before the call, because building a std::string from a null pointer is
// undefined.
int CHistory::GetWifiRecord(const char* path, _HISTORY_WIFI_RECORD* out) {
    if (!path) return DXE_ERR_INVALID_ARG;
    return FindWifiRecord(path, out);
}

// The path whole: a file name may hold a NUL, as it was written.
int CHistory::FindWifiRecord(const std::string& path, _HISTORY_WIFI_RECORD* out) {
    if (!out) return DXE_ERR_INVALID_ARG;
    const std::string relative = HistoryHomeRelative(path);
    if (relative.empty()) return DXE_ERR_INVALID_ARG;
    // The slash in front of the second value limits tail matches to whole path parts: "b.mp4"
    // finds "x/b.mp4" but not "ab.mp4".
    return QueryRecord(HistorySelectAll(kWifiHistoryTable, kWifiPathMatch, {relative, "/" + relative}), out,
                       &CHistory::ReadWifiRow);
}

// A flag of 1 deletes a folder's rows, any other value the one row with exactly this path.
int CHistory::DeleteWifiRecord(const char* path, int flag) {
    if (!path) return DXE_ERR_INVALID_ARG;
    std::string relative = HistoryHomeRelative(path);
    if (flag != 1) return DeleteRows(HistoryDelete(kWifiHistoryTable, "relative_path = ?", {relative}));
    while (!relative.empty() && relative.back() == '/') relative.pop_back();
    if (relative.empty()) return DXE_ERR_INVALID_ARG;  // never the whole home directory
    // With the trailing slashes gone, "a/b" and "a/b/" delete the same rows, and the one slash
    // added here marks where the folder name ends.
    return DeleteRows(HistoryDelete(kWifiHistoryTable, kWifiFolderMatch, {relative, relative + "/"}));
}

// The cloud records win over the database, which is asked only when none of them has this id. The
// lock keeps the list from changing during the walk and is held through the lookup too.
int CHistory::GetVodPlayRecord(_PlayerVodRecord* record) {
    if (!record) return DXE_ERR_INVALID_ARG;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (const _HISTORY_SERVER_RECORD& cloud : m_cloudRecords) {
        // The id to compare depends on the kind of record: video_id for "short", album_id for
        // "music", movie_id for anything else.
        const uint32_t id = cloud.view_type == "short"   ? cloud.video_id
                            : cloud.view_type == "music" ? cloud.album_id
                                                         : cloud.movie_id;
        if (id != static_cast<uint32_t>(record->movieId)) continue;
        // Only the position and the finished mark come from a cloud record; the other fields keep
        // what the caller put there.
        record->playSecond = static_cast<int>(cloud.movie_timing);
        // Finished means the position equals the length, which fits AddVodPlayRecord: it reports
        // the length as the position of a finished movie.
        record->finished = cloud.movie_timing == cloud.movie_length;
        return 0;
    }
    const HistoryRecordKey key = {record->movieId, record->episodeIndex};
    _HISTORY_VOD_RECORD row;
    // With episode -1 the movie's row is taken whatever episode it holds, and the episode found is
    // written back below for the player.
    const int result = key.episode_index == -1 ? GetVodRecordByMovieId(&key, &row) : GetVodRecord(&key, &row);
    if (result != 0) return result;
    record->displayLevel = row.display_lever;
    record->partIndex = row.part_index;
    record->playSecond = row.play_second;
    record->skipHeader = row.skip_header;
    record->movieType = row.movie_type;
    record->episodeIndex = row.episode_index;
    // A stored state other than 1 or 2 leaves the caller's finished value as it was.
    HistorySetFinished(row.play_state, &record->finished);
    return 0;
}

int CHistory::GetLocalPlayRecord(_PlayerLocalRecord* record) {
    if (!record) return DXE_ERR_INVALID_ARG;
    const HistoryRecordKey key = {record->movieId, record->episodeIndex};
    _HISTORY_LOCAL_RECORD row;
    const int result = GetLocalRecord(&key, &row);
    if (result != 0) return result;
    record->partIndex = row.part_index;
    record->playSecond = row.play_second;
    HistorySetFinished(row.play_state, &record->finished);
    // A cleared bookmark answers -1 like a failure, but by now the fields are filled, so callers
    // must go by the result and not by the values.
    return row.remove_bookmark == 1 ? -1 : 0;
}

// Makes AddLocalRecord's checks itself and then goes straight to the insert. The bookmark flag
// keeps its default 0, so the episode can be resumed again after a reset.
int CHistory::AddLocalPlayRecord(_PlayerLocalRecord* record) {
    if (!record || record->movieId == 0 || !HistoryEpisodeInRange(record->episodeIndex)) return DXE_ERR_INVALID_ARG;
    _HISTORY_LOCAL_RECORD row;
    row.movie_id = record->movieId;
    row.episode_index = record->episodeIndex;
    row.part_index = record->partIndex;
    row.play_second = record->playSecond;
    row.play_state = PlayStateOf(record->finished);
    return InsertLocalRecord(&row);
}

// The shared read behind the file, task and web-local calls. On a lookup error the outputs stay
// untouched; with a cleared bookmark they are filled and the result is still -1.
int CHistory::ReadFilePlayRecord(const std::string& path, int* playSecond, int* subtitleOption,
                                 std::string* subtitlePath, bool* finished) {
    _HISTORY_WIFI_RECORD row;
    const int result = FindWifiRecord(path, &row);
    if (result != 0) return result;
    *playSecond = row.play_second;
    *subtitleOption = row.subtitle_option;
    *subtitlePath = row.subtitle_path;
    HistorySetFinished(row.play_state, finished);
    return row.remove_bookmark == 1 ? -1 : 0;
}

// The path goes in as the caller has it, and InsertWifiRecord makes it relative. The row starts
// with the bookmark flag at 0, which undoes an earlier reset for this file.
int CHistory::WriteFilePlayRecord(const std::string& path, int playSecond, int subtitleOption,
                                  const std::string& subtitlePath, bool finished) {
    _HISTORY_WIFI_RECORD row;
    row.relative_path = path;
    row.play_second = playSecond;
    row.play_state = PlayStateOf(finished);
    row.subtitle_option = subtitleOption;
    row.subtitle_path = subtitlePath;
    return InsertWifiRecord(&row);
}

// Passes the path on as a std::string instead of using GetWifiRecord, whose char pointer would end
// the name at the first NUL.
int CHistory::GetFilePlayRecord(_PlayerFileRecord* record) {
    if (!record) return DXE_ERR_INVALID_ARG;
    return ReadFilePlayRecord(record->filePath, &record->playSecond, &record->subtitleOption, &record->subtitlePath,
                              &record->finished);
}

int CHistory::AddFilePlayRecord(_PlayerFileRecord* record) {
    if (!record) return DXE_ERR_INVALID_ARG;
    return WriteFilePlayRecord(record->filePath, record->playSecond, record->subtitleOption, record->subtitlePath,
                               record->finished);
}

// Tasks share the key of plain files, so a position stored through either call is found through
// the other when the path is the same.
int CHistory::GetTaskPlayRecord(_PlayerFileRecord* record) { return GetFilePlayRecord(record); }

int CHistory::AddTaskPlayRecord(_PlayerFileRecord* record) { return AddFilePlayRecord(record); }

namespace {

// The key of a web-local task's file: its source address without user info.
std::string WebLocalKey(uint32_t taskId) {
    // A null address is replaced by an empty text, so the key is never built from a null pointer.
    const char* url = dxe_get_task_url(taskId);
    return CHistory::StripUrlUserInfo(url ? url : "");
}

}  // namespace

// The position sits in the same table as local files, with the address in the path's place.
// Reading and writing both derive the key from the task id, so they meet in one row as long as the
// task's address stays the same.
int CHistory::GetWebLocalPlayRecord(_PlayerWebLocalRecord* record) {
    if (!record) return DXE_ERR_INVALID_ARG;
    return ReadFilePlayRecord(WebLocalKey(record->taskId), &record->playSecond, &record->subtitleOption,
                              &record->subtitlePath, &record->finished);
}

int CHistory::AddWebLocalPlayRecord(_PlayerWebLocalRecord* record) {
    if (!record) return DXE_ERR_INVALID_ARG;
    return WriteFilePlayRecord(WebLocalKey(record->taskId), record->playSecond, record->subtitleOption,
                               record->subtitlePath, record->finished);
}
