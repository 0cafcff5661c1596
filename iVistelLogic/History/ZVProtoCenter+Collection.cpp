// ZVProtoCenter(Collection): the favourites of the history module (module 7)
// for the favourites screen and the detail page, and the movie-update
// (subscription) list, which has the same shape and lives in the same
// module. The facade rules of ZVProtoCenter+History.cpp hold.
#include <list>
#include <string>

#include "QN/qnzv_log.h"
#include "iVistelLogic/History/CHistory.h"
#include "iVistelLogic/History/ZVProtoCenterHistoryKits.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenter.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenterKits.h"
#include "manager/dxe_interface.h"

#define HISTORY_PAD_HOST_KEY "ui.service.pad"  // scheme, host and port of the movie location service
// Counts the play kind at index 0 as well, so the valid indexes are 0 to 16.
#define HISTORY_ADD_PARAMS 17

using fnd::Value;

namespace {

// Asked anew for each operation and may be null, so every caller tests it first.
CHistory* History() { return ZVModule<CHistory>(MODULE_HISTORY); }

// For movie 12 the part after the host is "/mid_location?mid=12&ver=3".
std::string LocationUrl(int movieId) {
    char base[256] = {};
    // After a failed read the buffer is cut to an empty text, so nothing the call may have left in
    // it gets into the address.
    if (dxe_settings_get_str(HISTORY_PAD_HOST_KEY, base) != 0) base[0] = '\0';
    return std::string(base) + "/mid_location?mid=" + std::to_string(movieId) + "&ver=3";
}

// The row ids, newest first; empty also without the module.
Value IdList(int (CHistory::*list)(std::list<int64_t>*)) {
    // The member pointer selects the list, favourites or movie updates; the rest is the same for
    // both.
    CHistory* history = History();
    Value::Array ids;
    std::list<int64_t> rows;
    // A failed query also ends in an empty array, never nil, so the two cases look alike to the
    // screen.
    if (history && (history->*list)(&rows) == 0)
        for (int64_t id : rows) ids.push_back(Value(static_cast<unsigned long>(id)));
    return Value::array(std::move(ids));
}

// Nil means no module or a parameter that is no number. A row that cannot be read still gives an
// array of full length, filled with zeros and empty texts.
Value EntryArray(int (CHistory::*info)(int64_t, _HISTORY_FAVORITE_INFO*), const Value& param) {
    CHistory* history = History();
    if (!history || !param.is_number()) return Value();
    _HISTORY_FAVORITE_INFO entry;
    // The entry is reset because the failed call may have filled part of it.
    if ((history->*info)(param.int64_value(), &entry) != 0) entry = _HISTORY_FAVORITE_INFO();
    // The screens read these 11 values by position, so the order is part of the contract. The
    // episode total comes before the count here, the reverse of the add parameters. The movie type
    // goes out as a float, like the score.
    return Value::array({Value(entry.movie_id), Value(entry.episode_index), ZVText(entry.title),
                         ZVText(entry.progress), Value(entry.finished), Value(entry.episode_total),
                         Value(entry.episode_count), ZVText(entry.play_url), Value(entry.display_type),
                         Value(static_cast<float>(entry.score)), Value(static_cast<float>(entry.movie_type))});
}

// The 17 add parameters after the play kind; false when mistyped.
bool ReadAddItem(const Value& param, _HISTORY_FAVORITE_ITEM* item) {
    // Index 0 is checked by Add. Indexes 11 to 14 are left out on purpose: they are texts, and a
    // wrong class there counts as empty instead of refusing the whole item.
    for (size_t i : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 16})
        if (!param.at(i).is_number()) return false;
    item->movieId = static_cast<int>(param.at(1).uint_value());
    item->episodeIndex = static_cast<int>(param.at(2).uint_value());
    // Count is at 3 and total at 4, while EntryArray answers with the total first; an entry cannot
    // be passed back in as it came.
    item->episodeCount = static_cast<int>(param.at(3).uint_value());
    item->episodeTotal = static_cast<int>(param.at(4).uint_value());
    item->partIndex = static_cast<int>(param.at(5).uint_value());
    item->playSecond = static_cast<int>(param.at(6).uint_value());
    item->finished = param.at(7).uint_value() != 0;
    item->displayLevel = static_cast<int>(param.at(8).uint_value());
    item->skipHeader = static_cast<int>(param.at(9).uint_value());
    item->displayType = static_cast<int>(param.at(10).uint_value());
    item->title = param.at(11).text();  // nil or another class: empty
    item->playUrl = param.at(12).text();
    item->shortIntro = param.at(13).text();
    item->posterPath = param.at(14).text();
    item->score = param.at(15).double_value();
    item->movieType = param.at(16).int_value();
    return true;
}

// The answer of an add: nil without the module or for a short or mistyped
// array, 0 for another play kind (nothing stored), else the module's result.
Value Add(const Value& param, int (CHistory::*add)(const _HISTORY_FAVORITE_ITEM*)) {
    CHistory* history = History();
    int kind = 0;
    if (!history || param.count() < HISTORY_ADD_PARAMS || !ZVIntAt(param, 0, &kind)) return Value();
    // Decided before the other parameters are looked at, so a long enough array of another kind
    // answers 0 even when the rest is mistyped.
    if (kind != 0) return Value(0);
    _HISTORY_FAVORITE_ITEM item;
    if (!ReadAddItem(param, &item)) return Value();
    // The item lives on this stack frame and is passed by address for the length of the call.
    const int result = (history->*add)(&item);
    QNZV_LOG(PAGE_COLLECTION, "update vod history record: %d\n", {Value(result)});
    return Value(result);
}

// Takes movie and episode and answers nil for bad input, -1 for nothing to resume, or the stored
// episode. Both lookups passed in go by movie id, so the answer may differ from the episode asked
// for.
Value ResumeEpisode(int (CHistory::*lookup)(const HistoryRecordKey*, _HISTORY_FAVORITE_RECORD*), const Value& param) {
    CHistory* history = History();
    HistoryRecordKey key;
    if (!history || !ZVIntAt(param, 0, &key.movie_id) || !ZVIntAt(param, 1, &key.episode_index)) return Value();
    _HISTORY_FAVORITE_RECORD row;
    // A row whose bookmark was cleared counts as no row: the movie is still in the list but has no
    // episode to resume.
    if ((history->*lookup)(&key, &row) != 0 || row.remove_bookmark != 0) return Value(-1);
    return Value(row.episode_index);
}

// GetFavorite takes the item's movie and episode as its key and fills in the rest, so both must be
// set before the call. Without such a row the answer is nil.
Value PlayParams(const Value& param) {
    CHistory* history = History();
    _HISTORY_FAVORITE_ITEM item;
    if (!history || !ZVIntAt(param, 0, &item.movieId) || !param.at(1).is_number()) return Value();
    item.episodeIndex = static_cast<int>(param.at(1).uint_value());
    if (history->GetFavorite(&item) != 0) return Value();
    // Four values read by position: location address, title, intro and poster path. The address
    // depends on the movie only, not on the episode.
    return Value::array({ZVText(LocationUrl(item.movieId)), ZVText(item.title), ZVText(item.shortIntro),
                         ZVText(item.posterPath)});
}

Value Handle() {
    // Loading has to come before the pointer is fetched. The other operations here do not load the
    // module; without it they answer nil or an empty list, or do nothing.
    QNWX::CQNModuleManager::GetInstance().LoadModule(MODULE_HISTORY);
    CHistory* history = History();
    QNZV_LOG(PAGE_COLLECTION, "collection handle: %p", {Value(reinterpret_cast<unsigned long long>(history))});
    // The handle stands for the IMovieInfoHost interface, so whoever turns it back into a pointer
    // must use that type and not CHistory.
    return ZVHandleValue<IMovieInfoHost>(history);
}

}  // namespace

// The texts are the names operations are called by, so a changed spelling breaks its callers
// without a compile error. Each operation takes a single value; several parameters travel as one
// array.
void ZVProtoCenter::addCollectionOps(Ops& ops) {
    ops.def("getCollectionHandle:", &ZVProtoCenter::getCollectionHandle);
    ops.def("getPlayCollectionList:", &ZVProtoCenter::getPlayCollectionList);
    ops.def("getPlayCollectionInfo:", &ZVProtoCenter::getPlayCollectionInfo);
    ops.def("addPlayCollectionItem:", &ZVProtoCenter::addPlayCollectionItem);
    ops.def("removePlayCollectionItem:", &ZVProtoCenter::removePlayCollectionItem);
    ops.def("removeAllPlayCollectionItems:", &ZVProtoCenter::removeAllPlayCollectionItems);
    ops.def("getCollectionPlayEpisodeIndex:", &ZVProtoCenter::getCollectionPlayEpisodeIndex);
    ops.def("getCollectionPlayParamsByMovieAndEpisodeId:", &ZVProtoCenter::getCollectionPlayParamsByMovieAndEpisodeId);

    // The movie-update list.
    ops.def("getMovieUpdateList:", &ZVProtoCenter::getMovieUpdateList);
    ops.def("getMovieUpdateInfo:", &ZVProtoCenter::getMovieUpdateInfo);
    ops.def("addMovieUpdateItem:", &ZVProtoCenter::addMovieUpdateItem);
    ops.def("removeMovieUpdateItem:", &ZVProtoCenter::removeMovieUpdateItem);
    ops.def("removeAllMovieUpdateItems:", &ZVProtoCenter::removeAllMovieUpdateItems);
    ops.def("getMovieUpdateEpisodeIndex:", &ZVProtoCenter::getMovieUpdateEpisodeIndex);
    ops.def("getMovieUpdateParamsByMovieAndEpisodeId:", &ZVProtoCenter::getMovieUpdateParamsByMovieAndEpisodeId);
}

fnd::Value ZVProtoCenter::getCollectionHandle(const fnd::Value&) { return Handle(); }

fnd::Value ZVProtoCenter::getPlayCollectionList(const fnd::Value&) { return IdList(&CHistory::GetFavoriteList); }

fnd::Value ZVProtoCenter::getPlayCollectionInfo(const fnd::Value& p) {
    return EntryArray(&CHistory::GetFavoriteInfo, p);
}

fnd::Value ZVProtoCenter::addPlayCollectionItem(const fnd::Value& p) {
    return Add(p, &CHistory::AddPlayCollectionItem);
}

void ZVProtoCenter::removePlayCollectionItem(const fnd::Value& p) {
    // The value itself is the movie id, not an array. Anything but a number is dropped silently,
    // as there is no answer to carry an error.
    if (CHistory* history = History(); history && p.is_number()) history->DeleteFavorite(p.int_value());
}

void ZVProtoCenter::removeAllPlayCollectionItems(const fnd::Value&) {
    if (CHistory* history = History()) history->DeleteAllFavorites();
}

fnd::Value ZVProtoCenter::getCollectionPlayEpisodeIndex(const fnd::Value& p) {
    return ResumeEpisode(&CHistory::GetFavoriteByMovieId, p);
}

fnd::Value ZVProtoCenter::getCollectionPlayParamsByMovieAndEpisodeId(const fnd::Value& p) { return PlayParams(p); }

fnd::Value ZVProtoCenter::getMovieUpdateList(const fnd::Value&) { return IdList(&CHistory::GetMovieUpdateList); }

fnd::Value ZVProtoCenter::getMovieUpdateInfo(const fnd::Value& p) {
    // Expects a row id from getMovieUpdateList; a favourites row id belongs to another table.
    return EntryArray(&CHistory::GetMovieUpdateInfo, p);
}

// Takes the same 17 values in the same order as addPlayCollectionItem; only the table written
// differs.
fnd::Value ZVProtoCenter::addMovieUpdateItem(const fnd::Value& p) { return Add(p, &CHistory::AddMovieUpdateItem); }

void ZVProtoCenter::removeMovieUpdateItem(const fnd::Value& p) {
    // Removes by movie id, not by the row id that the list hands out.
    if (CHistory* history = History(); history && p.is_number()) history->DeleteMovieUpdate(p.int_value());
}

void ZVProtoCenter::removeAllMovieUpdateItems(const fnd::Value&) {
    if (CHistory* history = History()) history->DeleteAllMovieUpdates();
}

fnd::Value ZVProtoCenter::getMovieUpdateEpisodeIndex(const fnd::Value& p) {
    return ResumeEpisode(&CHistory::GetMovieUpdateByMovieId, p);
}

fnd::Value ZVProtoCenter::getMovieUpdateParamsByMovieAndEpisodeId(const fnd::Value& p) { return PlayParams(p); }
