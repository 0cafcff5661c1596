// ZVProtoCenter(Search): the search screens' hot keywords, suggestions,
// search results, result posters and found movies (module 8), with the
// watched state of a movie from the history module (module 7).
#include "QN/QNResultMessages.h"
#include "QN/UIDevice+QN.h"
#include "iVistelLogic/History/CHistory.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenter.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenterKits.h"
#include "iVistelLogic/Search/CSearch.h"

namespace {

constexpr int kDeviceModelNewIpad = 13;  // third- and fourth-generation iPad: large posters

CSearch* Search() { return ZVModule<CSearch>(MODULE_SEARCH); }
CHistory* History() { return ZVModule<CHistory>(MODULE_HISTORY); }

// A movie counts as watched when the history module finds a record for it under episode index 0
// and that record's remove_bookmark is 0. The record is looked at only after the lookup has
// answered 0, so a movie without a record is simply unwatched.
bool IsWatched(CHistory& history, int movieId) {
    HistoryRecordKey key;
    key.movie_id = movieId;
    key.episode_index = 0;
    _HISTORY_VOD_RECORD record;
    return history.GetVodRecordByMovieId(&key, &record) == 0 && record.remove_bookmark == 0;
}

fnd::Value LogicMessage(int code) {
    std::string message;
    GetLogicErrorMessage(message, code);
    return fnd::Value(message);
}

// The ids keep the order of the list. An empty list gives an empty array, which
// rspSearchMovieResult keeps apart from the nil it sends when there are no results to speak of.
fnd::Value MovieIds(const std::vector<SearchResultItem>& items) {
    fnd::Value::Array ids;
    for (const SearchResultItem& item : items) ids.push_back(fnd::Value(item.id));
    return fnd::Value::array(std::move(ids));
}

// The 20 slots a found movie shows.
fnd::Value::Array ItemArray(const SearchResultItem& item, bool watched) {
    // The receiver reads these slots by position, so their order is fixed: for example slot 0 is
    // the poster path, slot 5 the watched flag, slot 17 the type and slot 19 the genres.
    // getMovieByMovieType appends the movie id as slot 20, so a slot added here would move that
    // id.
    return {ZVText(item.posterPath),     ZVText(item.title),     ZVText(item.brief),
            fnd::Value(item.score),      ZVText(item.text9),     fnd::Value(watched),
            fnd::Value(item.number20 != 0), ZVText(item.detailUrl), fnd::Value(item.number22),
            fnd::Value(item.pageAction), ZVText(item.text12),    ZVText(item.year),
            ZVText(item.directors),      ZVText(item.actors),    ZVText(item.text16),
            fnd::Value(item.number25),   ZVText(item.versionInfo), fnd::Value(item.type),
            ZVText(item.area),           ZVText(item.genres)};
}

}  // namespace

// The "rsp" names must match, colon included, the names under which the search module posts its
// records; each of those handlers takes over the posted record. The "req" and "get" names are what
// the screens call.
void ZVProtoCenter::addSearchOps(Ops& ops) {
    ops.def("reqSearchHotKeywords:", &ZVProtoCenter::reqSearchHotKeywords);
    ops.def("reqSearchByKeyword:", &ZVProtoCenter::reqSearchByKeyword);
    ops.def("reqKeywordAssociationList:", &ZVProtoCenter::reqKeywordAssociationList);
    ops.def("reqSearchResourceThumbnail:", &ZVProtoCenter::reqSearchResourceThumbnail);
    ops.def("isWatchedMovie:", &ZVProtoCenter::isWatchedMovie);
    ops.def("getSearchResourceItemInfo:", &ZVProtoCenter::getSearchResourceItemInfo);
    ops.def("getSearchResourceCountsPerMovieType:", &ZVProtoCenter::getSearchResourceCountsPerMovieType);
    ops.def("getMovieByMovieType:", &ZVProtoCenter::getMovieByMovieType);
    ops.def("rspSearchHotKeywords:", &ZVProtoCenter::rspSearchHotKeywords);
    ops.def("rspSearchMovieResult:", &ZVProtoCenter::rspSearchMovieResult);
    ops.def("rspSearchResultPoster:", &ZVProtoCenter::rspSearchResultPoster);
    ops.def("rspSearchAssociationResult:", &ZVProtoCenter::rspSearchAssociationResult);
}

void ZVProtoCenter::reqSearchHotKeywords(const fnd::Value&) {
    // The module's result is dropped, so a request it could not hand over looks the same to the
    // screen as one whose answer is still to come.
    if (CSearch* search = Search()) search->reqSearchHotKeywords();
}

void ZVProtoCenter::reqSearchByKeyword(const fnd::Value& keyword) {
    if (CSearch* search = Search()) search->reqSearchByKeyword(keyword.text());
}

void ZVProtoCenter::reqKeywordAssociationList(const fnd::Value& partial) {
    if (CSearch* search = Search()) search->reqSearchAssociation(partial.text());
}

fnd::Value ZVProtoCenter::reqSearchResourceThumbnail(const fnd::Value& param) {
    CSearch* search = Search();
    if (!search) return fnd::Value();
    // Size 1 asks for the item's large poster, 0 for the small one. The text returned here is no
    // path yet; the path arrives with "rspSearchResultPoster:".
    int size = UIDeviceQN::deviceModel() == kDeviceModelNewIpad ? 1 : 0;
    return ZVText(search->requestPoster(param.at(1).int_value(), size));
}

fnd::Value ZVProtoCenter::isWatchedMovie(const fnd::Value& movieId) {
    CHistory* history = History();
    if (!history) return fnd::Value();
    return fnd::Value(IsWatched(*history, movieId.int_value()));
}

fnd::Value ZVProtoCenter::getSearchResourceItemInfo(const fnd::Value& param) {
    // The movie id is element 1, so two elements are needed; element 0 is not read, which is why
    // getMovieByMovieType can fill it with an empty text.
    if (param.count() < 2) return fnd::Value();
    CSearch* search = Search();
    CHistory* history = History();
    if (!search || !history) return fnd::Value();
    int movieId = param.at(1).int_value();
    // The pointer leads into the module's current results, which the next search reply replaces.
    // It is used up before this method returns and must not be kept.
    const SearchResultItem* item = search->getSearchItemById(movieId);
    if (!item) return fnd::Value();
    return fnd::Value::array(ItemArray(*item, IsWatched(*history, movieId)));
}

fnd::Value ZVProtoCenter::getSearchResourceCountsPerMovieType(const fnd::Value&) {
    CSearch* search = Search();
    if (!search) return fnd::Value();
    std::vector<std::pair<int, int>> counts = search->getCountsPerMovieType();
    // Without any counted type the answer is nil, not an empty array.
    if (counts.empty()) return fnd::Value();
    fnd::Value::Array out;
    // Counts of three items of type 1 and two of type 4 become [[1, 3], [4, 2]], in the module's
    // order of increasing type.
    for (const auto& [type, count] : counts) out.push_back(fnd::Value::array({fnd::Value(type), fnd::Value(count)}));
    return fnd::Value::array(std::move(out));
}

fnd::Value ZVProtoCenter::getMovieByMovieType(const fnd::Value& type) {
    CSearch* search = Search();
    if (!search) return fnd::Value();
    fnd::Value::Array out;
    // Each item is looked up again by its id, so that an entry has the same slots as a single
    // item's answer, the watched flag from the history module included.
    for (const SearchResultItem& item : search->getItemsOfMovieType(type.int_value())) {
        fnd::Value info = getSearchResourceItemInfo(fnd::Value::array({fnd::Value(std::string()), fnd::Value(item.id)}));
        // The lookup gives nil for every item while the history module is not loaded; all are then
        // skipped and the whole answer is nil.
        if (info.is_nil()) continue;
        fnd::Value::Array entry = info.items();
        entry.push_back(fnd::Value(item.id));
        out.push_back(fnd::Value::array(std::move(entry)));
    }
    return out.empty() ? fnd::Value() : fnd::Value::array(std::move(out));
}

// [groups [[title, [keyword titles]]] or nil, code, message].
fnd::Value ZVProtoCenter::rspSearchHotKeywords(const fnd::Value& payload) {
    // The unique_ptr owns the posted record from here on, so it is freed on each way out of the
    // method.
    std::unique_ptr<HotKeywordsResult> record = ZVTakePayload<HotKeywordsResult>(payload);
    if (!record) return fnd::Value();
    if (record->result != 0) return fnd::Value::array({fnd::Value(), fnd::Value(record->result), fnd::Value("获取今日热搜信息失败！")});
    fnd::Value::Array groups;
    CSearch* search = Search();
    // The groups are read from the module as it stands now, not through the record's pointer. If
    // the module is gone by then, the answer is an empty array of groups with code 0.
    if (search) {
        for (const HotKeywordGroup& group : search->getHotKeywords()) {
            fnd::Value::Array titles;
            for (const HotKeywordItem& item : group.items) titles.push_back(ZVText(item.title));
            groups.push_back(fnd::Value::array({ZVText(group.name), fnd::Value::array(std::move(titles))}));
        }
    }
    return fnd::Value::array({fnd::Value::array(std::move(groups)), fnd::Value(0), fnd::Value("获取今日热搜信息失败!")});
}

// [keyword, result ids, recommended ids, code, message]; nil ids on failure.
fnd::Value ZVProtoCenter::rspSearchMovieResult(const fnd::Value& payload) {
    std::unique_ptr<ResponeSearchUseKey> record = ZVTakePayload<ResponeSearchUseKey>(payload);
    if (!record) return fnd::Value();
    fnd::Value results, recommends;
    // The ids come from the results the record itself holds, so they belong to the keyword sent
    // along with them. A success without results leaves both ids nil while the code stays 0.
    if (record->result == 0 && record->results) {
        results = MovieIds(record->results->items);
        recommends = MovieIds(record->results->recommends);
    }
    return fnd::Value::array({record->result == 0 ? ZVText(record->keyword) : fnd::Value(std::string()), results,
                              recommends, fnd::Value(record->result), LogicMessage(record->errorCode)});
}

// [empty text, movie id, local poster path, code].
fnd::Value ZVProtoCenter::rspSearchResultPoster(const fnd::Value& payload) {
    std::unique_ptr<RequestSearchPosterType> record = ZVTakePayload<RequestSearchPosterType>(payload);
    if (!record) return fnd::Value();
    std::string path;
    // The path is read from the item, not from the record. If a newer search has dropped the item
    // in the meantime, the path is empty while the id and code are still those of the request.
    if (CSearch* search = Search())
        if (const SearchResultItem* item = search->getSearchItemById(record->itemId)) path = item->posterPath;
    return fnd::Value::array({fnd::Value(std::string()), fnd::Value(record->itemId), ZVText(path), fnd::Value(record->result)});
}

// [keyword, suggestion titles or nil, code, message].
fnd::Value ZVProtoCenter::rspSearchAssociationResult(const fnd::Value& payload) {
    std::unique_ptr<ResponeAssociationUseKey> record = ZVTakePayload<ResponeAssociationUseKey>(payload);
    if (!record) return fnd::Value();
    fnd::Value titles;
    CSearch* search = Search();
    if (record->result == 0 && search) {
        fnd::Value::Array list;
        // The loop runs over a copy, so a reply that replaces the suggestions meanwhile does not
        // disturb it. Suggestions without a title are left out, so the list can be shorter than
        // the module's.
        for (const AssociationItem& item : search->getAssociationKeys())
            if (!item.title.empty()) list.push_back(ZVText(item.title));
        titles = fnd::Value::array(std::move(list));
    }
    return fnd::Value::array({ZVText(record->keyword), titles, fnd::Value(record->result), LogicMessage(record->errorCode)});
}
