// Favourites, the movie-update list and the search history.
#include <cstdio>

#include "iVistelLogic/History/CHistory.h"
#include "iVistelLogic/History/HistorySql.h"
#include "manager/dxe_interface.h"

namespace {

// Keeps favourites and movie updates, two tables with the same columns, and the search history.
// Adding an entry hands WriteRecord a delete for the same movie or film name together with the
// insert, so a repeat replaces the row. Screens first fetch a list of ids and then ask for each
// entry by its id, while the player looks rows up by movie and episode. Player items pass through
// FavoriteFromItem, which turns the finished flag into one of two play states and leaves record
// fields without a counterpart in the item at their defaults.
_HISTORY_FAVORITE_RECORD FavoriteFromItem(const _HISTORY_FAVORITE_ITEM& item) {
    _HISTORY_FAVORITE_RECORD record;
    record.movie_id = item.movieId;
    record.movie_type = item.movieType;
    record.episode_index = item.episodeIndex;
    record.episode_total = item.episodeTotal;
    record.episode_count = item.episodeCount;
    record.display_type = item.displayType;
    record.part_index = item.partIndex;
    record.play_second = item.playSecond;
    record.play_state = item.finished ? HISTORY_PLAY_FINISHED : HISTORY_PLAY_WATCHING;
    record.display_lever = item.displayLevel;
    record.skip_header = item.skipHeader;
    record.title = item.title;
    record.play_url = item.playUrl;
    record.short_intro = item.shortIntro;
    record.poster_path = item.posterPath;
    record.score = item.score;
    return record;
}

// The null test has to stay first, since the others read the record. A movie id or play state of 0
// counts as not filled in.
bool FavoriteValid(const _HISTORY_FAVORITE_RECORD* record) {
    return record && record->movie_id != 0 && HistoryEpisodeInRange(record->episode_index) && record->play_state != 0;
}

// Every column but the id, in table order, for the insert and the rewrite;
// the time is the write's.
HistorySqlArgs FavoriteColumns(const _HISTORY_FAVORITE_RECORD& r) {
    // These 18 values bind by position, so their order must match both the insert's columns and
    // the set list of UpdateFavoriteRecord. A new column has to be added in all of these places at
    // once.
    return {static_cast<int64_t>(r.movie_id),     static_cast<int64_t>(r.episode_index),
            static_cast<int64_t>(r.part_index),   static_cast<int64_t>(r.play_second),
            static_cast<int64_t>(r.play_state),   static_cast<int64_t>(r.display_lever),
            static_cast<int64_t>(r.skip_header),  r.title,
            r.play_url,                           HistoryNow(),
            static_cast<int64_t>(r.remove_bookmark), r.short_intro,
            HistoryHomeRelative(r.poster_path),   static_cast<int64_t>(r.episode_total),
            static_cast<int64_t>(r.episode_count), static_cast<int64_t>(r.display_type),
            r.score,                              static_cast<int64_t>(r.movie_type)};
}

HistorySqlArgs MovieArgs(int movieId) { return {static_cast<int64_t>(movieId)}; }

}  // namespace

int CHistory::AddPlayCollectionItem(const _HISTORY_FAVORITE_ITEM* item) {
    if (!item) return DXE_ERR_INVALID_ARG;
    const _HISTORY_FAVORITE_RECORD record = FavoriteFromItem(*item);
    return AddFavoriteRecord(&record);
}

// Makes the full check of movie, episode and play state. InsertFavoriteRecord itself refuses only
// null and movie id 0, so a caller that goes there directly must vouch for the other fields.
int CHistory::AddFavoriteRecord(const _HISTORY_FAVORITE_RECORD* record) {
    if (!FavoriteValid(record)) return DXE_ERR_INVALID_ARG;
    return InsertFavoriteRecord(record);
}

int CHistory::InsertFavoriteRecord(const _HISTORY_FAVORITE_RECORD* record) {
    if (!record || record->movie_id == 0) return DXE_ERR_INVALID_ARG;
    // The leading null stands for the id column, which FavoriteColumns leaves out.
    const HistoryStatement insert = {
        "insert into favorite_history_table values(null, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        FavoriteColumns(*record)};
    // The delete matches the movie alone, not the episode: storing episode 4 of a movie also
    // removes its row for episode 3.
    return WriteRecord(kFavoriteHistoryTable,
                       HistoryDelete(kFavoriteHistoryTable, "movie_id = ?", MovieArgs(record->movie_id)), insert);
}

int CHistory::AddMovieUpdateItem(const _HISTORY_FAVORITE_ITEM* item) {
    if (!item) return DXE_ERR_INVALID_ARG;
    const _HISTORY_FAVORITE_RECORD record = FavoriteFromItem(*item);
    // The check is made here because this table has no separate insert method that callers reach
    // through a checking one.
    if (!FavoriteValid(&record)) return DXE_ERR_INVALID_ARG;
    const HistoryStatement insert = {
        "insert into movie_update_history_table values(null, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        FavoriteColumns(record)};
    return WriteRecord(kMovieUpdateHistoryTable,
                       HistoryDelete(kMovieUpdateHistoryTable, "movie_id = ?", MovieArgs(record.movie_id)), insert);
}

int CHistory::UpdateFavorite(const _HISTORY_FAVORITE_RECORD* record) {
    if (!FavoriteValid(record)) return DXE_ERR_INVALID_ARG;
    return UpdateFavoriteRecord(record);
}

// Rewrites an existing row and never inserts: in SQL an update that matches nothing is no error,
// so success does not prove that the movie was a favourite. The time column is renewed as well.
int CHistory::UpdateFavoriteRecord(const _HISTORY_FAVORITE_RECORD* record) {
    if (!record || record->movie_id == 0) return DXE_ERR_INVALID_ARG;
    HistorySqlArgs args = FavoriteColumns(*record);
    // The movie id is bound twice, first as a column value and here as the 19th argument, for the
    // where clause. Both are the same number, so a row keeps its movie.
    args.push_back(static_cast<int64_t>(record->movie_id));
    const HistoryStatement update = {
        "update favorite_history_table set movie_id = ?, episode_index = ?, part_index = ?, play_second = ?, "
        "play_state = ?, display_lever = ?, skip_header = ?, title = ?, play_url = ?, time = ?, remove_bookmark = ?, "
        "short_intro = ?, poster_path = ?, episode_total = ?, episode_count = ?, display_type = ?, score = ?, "
        "movie_type = ? where movie_id = ?",
        std::move(args)};
    const int rc = Exec(update);
    if (rc != SQLITE_OK) std::printf("can not delete the row\n");
    return rc;
}

int CHistory::DeleteFavorite(int movieId) {
    return DeleteRows(HistoryDelete(kFavoriteHistoryTable, "movie_id = ?", MovieArgs(movieId)));
}

int CHistory::DeleteAllFavorites() { return ClearTable(kFavoriteHistoryTable.name); }

// Reads the key without a null test, so callers check it first. With byEpisode the stored episode
// must match too: if the movie's row holds episode 3, asking for episode 5 finds nothing, while a
// lookup by movie alone returns the row.
int CHistory::GetFavoriteRow(const HistoryTable& table, const HistoryRecordKey* key, bool byEpisode,
                             _HISTORY_FAVORITE_RECORD* out) {
    if (byEpisode)
        return QueryRecord(HistorySelectAll(table, "movie_id = ? and episode_index = ?",
                                            {static_cast<int64_t>(key->movie_id),
                                             static_cast<int64_t>(key->episode_index)}),
                           out, &CHistory::ReadFavoriteRow);
    return QueryRecord(HistorySelectAll(table, "movie_id = ?", MovieArgs(key->movie_id)), out,
                       &CHistory::ReadFavoriteRow);
}

// The key's episode index is ignored, so it may hold any value, such as the -1 that GetFavorite
// passes on.
int CHistory::GetFavoriteByMovieId(const HistoryRecordKey* key, _HISTORY_FAVORITE_RECORD* out) {
    if (!key || key->movie_id == 0) return DXE_ERR_INVALID_ARG;
    return GetFavoriteRow(kFavoriteHistoryTable, key, false, out);
}

int CHistory::GetFavoriteRecord(const HistoryRecordKey* key, _HISTORY_FAVORITE_RECORD* out) {
    if (!HistoryLookupKeyValid(key)) return DXE_ERR_INVALID_ARG;
    return GetFavoriteRow(kFavoriteHistoryTable, key, true, out);
}

int CHistory::GetFavoriteList(std::list<int64_t>* ids) {
    return QueryIdList(HistoryNewestIds(kFavoriteHistoryTable, HISTORY_FAVORITE_LIST_MAX), ids);
}

// Serves both tables, as their rows have the same columns. The row is read into a local record
// first, so a failed lookup returns -1 and leaves the caller's entry as it was.
int CHistory::GetFavoriteEntry(const HistoryTable& table, int64_t id, _HISTORY_FAVORITE_INFO* out) {
    if (!out) return DXE_ERR_INVALID_ARG;
    _HISTORY_FAVORITE_RECORD row;
    if (QueryRecord(HistorySelectAll(table, "id = ?", {id}), &row, &CHistory::ReadFavoriteRow) != 0) return -1;
    char progress[HISTORY_PROGRESS_TEXT_SIZE];
    FormatProgressText(progress, row.play_state, row.play_second);
    out->unused.clear();
    out->title = row.title;
    out->progress = progress;
    out->play_url = row.play_url;
    out->movie_id = row.movie_id;
    out->movie_type = row.movie_type;
    out->episode_index = row.episode_index;
    // Any state other than the finished one is shown as not finished.
    out->finished = row.play_state == HISTORY_PLAY_FINISHED;
    out->episode_total = row.episode_total;
    out->episode_count = row.episode_count;
    out->display_type = row.display_type;
    out->score = row.score;
    return 0;
}

int CHistory::GetFavoriteInfo(int64_t id, _HISTORY_FAVORITE_INFO* out) {
    return GetFavoriteEntry(kFavoriteHistoryTable, id, out);
}

int CHistory::GetMovieUpdateList(std::list<int64_t>* ids) {
    return QueryIdList(HistoryNewestIds(kMovieUpdateHistoryTable, HISTORY_FAVORITE_LIST_MAX), ids);
}

int CHistory::GetMovieUpdateInfo(int64_t id, _HISTORY_FAVORITE_INFO* out) {
    return GetFavoriteEntry(kMovieUpdateHistoryTable, id, out);
}

int CHistory::GetMovieUpdateByMovieId(const HistoryRecordKey* key, _HISTORY_FAVORITE_RECORD* out) {
    if (!key || key->movie_id == 0) return DXE_ERR_INVALID_ARG;
    return GetFavoriteRow(kMovieUpdateHistoryTable, key, false, out);
}

int CHistory::DeleteMovieUpdate(int movieId) {
    return DeleteRows(HistoryDelete(kMovieUpdateHistoryTable, "movie_id = ?", MovieArgs(movieId)));
}

int CHistory::DeleteAllMovieUpdates() { return ClearTable(kMovieUpdateHistoryTable.name); }

int CHistory::AddSearchHistory(const _HISTORY_SEARCH_RECORD* record) {
    if (!record) return DXE_ERR_INVALID_ARG;
    return InsertSearchRecord(record);
}

int CHistory::InsertSearchRecord(const _HISTORY_SEARCH_RECORD* record) {
    if (!record) return DXE_ERR_INVALID_ARG;
    // Searching for the same name again leaves one row with a fresh time instead of a second row.
    return WriteRecord(kSearchHistoryTable, HistoryDelete(kSearchHistoryTable, "film_name = ?", {record->film_name}),
                       {"insert into search_history_table values(null, ?, ?)", {record->film_name, HistoryNow()}});
}

int CHistory::DeleteSearchHistory(const char* filmName) {
    if (!filmName) return DXE_ERR_INVALID_ARG;
    return DeleteRows(HistoryDelete(kSearchHistoryTable, "film_name = ?", {std::string(filmName)}));
}

int CHistory::DeleteAllSearchHistory() { return ClearTable(kSearchHistoryTable.name); }

int CHistory::GetSearchHistoryList(std::list<int64_t>* ids) {
    return QueryIdList(HistoryNewestIds(kSearchHistoryTable, HISTORY_SEARCH_LIST_MAX), ids);
}

// Only the name comes from the table. The other two texts are emptied on success, yet all three
// pointers are required; on failure none of the texts is changed.
int CHistory::GetSearchHistory(int64_t id, std::string* first, std::string* name, std::string* third) {
    if (!first || !name || !third) return DXE_ERR_INVALID_ARG;
    _HISTORY_SEARCH_RECORD row;
    if (QueryRecord(HistorySelectAll(kSearchHistoryTable, "id = ?", {id}), &row, &CHistory::ReadSearchRow) != 0)
        return -1;
    first->clear();
    *name = row.film_name;
    third->clear();
    return 0;
}

// Uses the item as both question and answer. An episode index of -1 asks for whichever episode is
// stored: with a row for episode 3, the item comes back with episodeIndex 3. The title, URL and
// other descriptive fields are not filled in, and a failed lookup returns before the item is
// touched.
int CHistory::GetFavorite(_HISTORY_FAVORITE_ITEM* item) {
    if (!item) return DXE_ERR_INVALID_ARG;
    const HistoryRecordKey key = {item->movieId, item->episodeIndex};
    _HISTORY_FAVORITE_RECORD row;
    const int result = key.episode_index == -1 ? GetFavoriteByMovieId(&key, &row) : GetFavoriteRecord(&key, &row);
    if (result != 0) return result;
    item->episodeIndex = row.episode_index;
    item->displayLevel = row.display_lever;
    item->partIndex = row.part_index;
    item->playSecond = row.play_second;
    item->skipHeader = row.skip_header;
    HistorySetFinished(row.play_state, &item->finished);
    return 0;
}

// Ends in the SQL update, not in an insert, so a movie without a favourite row does not gain one
// here. AddPlayCollectionItem is the call that creates the row.
int CHistory::AddFavorite(_HISTORY_FAVORITE_ITEM* item) {
    if (!item) return DXE_ERR_INVALID_ARG;
    const _HISTORY_FAVORITE_RECORD record = FavoriteFromItem(*item);
    return UpdateFavorite(&record);
}

int CHistory::RemoveFavorite(int* movieId) {
    if (!movieId) return DXE_ERR_INVALID_ARG;
    return DeleteFavorite(*movieId);
}
