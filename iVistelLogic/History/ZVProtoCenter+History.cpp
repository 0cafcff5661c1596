// ZVProtoCenter(History): the history module (module 7) for the screens, the
// shell and the player layer: the module handle, the device play history and
// its bookmarks, what the player played, VOD play parameters, the search
// history, the cloud play-history requests and their answers, and the merged
// list the history screen hands back.
//
// A parameter array shorter than the operation reads, or an element of
// another class, answers nil (an empty list for list getters) or does nothing.
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "QN/QNServiceHosts.h"
#include "QN/QNTextUtil.h"
#include "QN/qnzv_log.h"
#include "iVistelLogic/History/CHistory.h"
#include "iVistelLogic/History/HistoryCloud.h"
#include "iVistelLogic/History/HistoryModels.h"
#include "iVistelLogic/History/ZVProtoCenterHistoryKits.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenter.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenterKits.h"
#include "manager/dxe_interface.h"

#define HISTORY_DETAIL_MOVIE_MAX 499999     // detail documents exist up to this movie id
#define HISTORY_EPISODE_URL_MOVIE_MAX 500000u
#define HISTORY_PHONE_CATALOGUE_KEY "ui.service.phone_catalogue"  // the former phone catalogue's URL prefix

using fnd::Value;

namespace {

CHistory* History() { return ZVModule<CHistory>(MODULE_HISTORY); }

std::string DetailUrl(int movieId) {
    return "http://" + QNGetServiceHosts().data_host + "/ipad/detail/" + std::to_string(movieId / 1000) + "/" +
           std::to_string(movieId) + ".xml";
}

Value CloudRecordArray(const _HISTORY_SERVER_RECORD& r) {
    return Value::array({Value(r.movie_id), Value(r.sub_id), Value(r.episode_id), Value(r.part_index),
                         Value(r.video_id), Value(r.charge), Value(r.album_id), Value(r.movie_timing),
                         Value(r.movie_length), Value(r.copyright),
                         Value(static_cast<unsigned long long>(r.play_time)), ZVText(r.movie_title),
                         ZVText(r.movie_type), ZVText(r.view_type), ZVText(r.chapter_name), ZVText(r.screenshot),
                         ZVText(r.device_type), ZVText(r.vod_address), ZVText(r.resolution), ZVText(r.poster_name)});
}

// [result] and, on 0, the record arrays in order.
Value CloudList(const fnd::Value& payload, bool logList) {
    std::unique_ptr<HistoryReqParams> req = ZVTakePayload<HistoryReqParams>(payload);
    if (!req) return Value();
    Value::Array out = {Value(req->result)};
    if (req->result == 0) {
        if (logList)
            QNZV_LOG(PAGE_HISTORY, req->records.empty() ? "req->pRecords is nil" : "req->pRecords is not nil");
        Value::Array rows;
        for (const _HISTORY_SERVER_RECORD& record : req->records) rows.push_back(CloudRecordArray(record));
        out.push_back(Value::array(std::move(rows)));
    }
    return Value::array(std::move(out));
}

Value Result(const fnd::Value& payload) {
    std::unique_ptr<HistoryReqParams> req = ZVTakePayload<HistoryReqParams>(payload);
    return req ? Value(req->result) : Value();
}

// One text at position 0: the complete URL of a cloud request.
bool UrlParam(const Value& param, std::string* url) { return ZVTextAt(param, 0, url); }

}  // namespace

void ZVProtoCenter::addHistoryOps(Ops& ops) {
    ops.def("getHistoryHandle:", &ZVProtoCenter::getHistoryHandle);

    ops.def("getPlayHistoryList:", &ZVProtoCenter::getPlayHistoryList);
    ops.def("getPlayHistoryInfo:", &ZVProtoCenter::getPlayHistoryInfo);
    ops.def("removePlayHistoryItem:", &ZVProtoCenter::removePlayHistoryItem);
    ops.def("removeAllPlayHistoryItems:", &ZVProtoCenter::removeAllPlayHistoryItems);
    ops.def("getPlayEpisodeIndex:", &ZVProtoCenter::getPlayEpisodeIndex);
    ops.def("movieHasBookmark:", &ZVProtoCenter::movieHasBookmark);
    ops.def("setMovieInfoToHistory:", &ZVProtoCenter::setMovieInfoToHistory);
    ops.def("getMovieInfoFromHistory:", &ZVProtoCenter::getMovieInfoFromHistory);
    ops.def("getVODPlayParamsFromHistory:", &ZVProtoCenter::getVODPlayParamsFromHistory);
    ops.def("rspAddHistoryRecord:", &ZVProtoCenter::rspAddHistoryRecord);

    ops.def("getSearchHistory:", &ZVProtoCenter::getSearchHistory);
    ops.def("addSearchHistory:", &ZVProtoCenter::addSearchHistory);
    ops.def("deleteSearchHisotryById:", &ZVProtoCenter::deleteSearchHisotryById);
    ops.def("deleteSearchHistory", &ZVProtoCenter::deleteSearchHistory);

    ops.def("reqHistoryInfos:", &ZVProtoCenter::reqHistoryInfos);
    ops.def("reqDeleteServerHistory:", &ZVProtoCenter::reqDeleteServerHistory);
    ops.def("reqClearServerHistory:", &ZVProtoCenter::reqClearServerHistory);
    ops.def("reqHistoryPoster:", &ZVProtoCenter::reqHistoryPoster);
    ops.def("sendHistoryRecordToServer:", &ZVProtoCenter::sendHistoryRecordToServer);
    ops.def("historySetCombineResult:", &ZVProtoCenter::historySetCombineResult);
    ops.def("rspHistoryInfos:", &ZVProtoCenter::rspHistoryInfos);
    ops.def("rspUpdateCachedRecords:", &ZVProtoCenter::rspUpdateCachedRecords);
    ops.def("rspDeleteServerHistory:", &ZVProtoCenter::rspDeleteServerHistory);
    ops.def("rspClearServerHistory:", &ZVProtoCenter::rspClearServerHistory);
    ops.def("rspSendHistoryRecordToServer:", &ZVProtoCenter::rspSendHistoryRecordToServer);
    ops.def("rspHistoryPoster:", &ZVProtoCenter::rspHistoryPoster);
}

fnd::Value ZVProtoCenter::getHistoryHandle(const fnd::Value&) {
    QNWX::CQNModuleManager::GetInstance().LoadModule(MODULE_HISTORY);
    CHistory* history = History();
    QNZV_LOG(PAGE_HISTORY, "history handle: %p", {Value(reinterpret_cast<unsigned long long>(history))});
    return ZVHandleValue<IMovieInfoHost>(history);
}

fnd::Value ZVProtoCenter::getPlayHistoryList(const fnd::Value&) {
    Value::Array ids;
    std::list<int64_t> rows;
    if (CHistory* history = History(); history && history->GetPlayHistoryList(&rows) == 0)
        for (int64_t id : rows) ids.push_back(Value(static_cast<unsigned long>(id)));
    return Value::array(std::move(ids));
}

fnd::Value ZVProtoCenter::getPlayHistoryInfo(const fnd::Value& param) {
    CHistory* history = History();
    if (!history || !param.is_number()) return Value();
    _HISTORY_PLAY_INFO info;
    if (history->GetPlayHistoryInfo(param.int64_value(), &info) != 0) info = _HISTORY_PLAY_INFO();
    std::string url = info.play_url;
    if (url.empty() && info.movie_id <= HISTORY_DETAIL_MOVIE_MAX) url = DetailUrl(info.movie_id);
    return Value::array({Value(info.movie_id), Value(info.episode_index), ZVText(info.title), ZVText(info.progress),
                         Value(info.finished), Value(info.movie_type), ZVText(url), Value(info.time)});
}

void ZVProtoCenter::removePlayHistoryItem(const fnd::Value& param) {
    if (CHistory* history = History(); history && param.is_number()) history->DeleteVodRecord(param.int_value());
}

void ZVProtoCenter::removeAllPlayHistoryItems(const fnd::Value&) {
    if (CHistory* history = History()) {
        history->DeleteAllVodRecords();
        dxe_clear_vod_cache();
    }
}

fnd::Value ZVProtoCenter::getPlayEpisodeIndex(const fnd::Value& param) {
    CHistory* history = History();
    HistoryRecordKey key;
    if (!history || !ZVIntAt(param, 0, &key.movie_id) || !ZVIntAt(param, 1, &key.episode_index)) return Value();
    _HISTORY_VOD_RECORD row;
    if (history->GetVodRecordByMovieId(&key, &row) != 0) return Value::array({Value(-1)});
    return Value::array({Value(row.episode_index), Value(row.play_state == HISTORY_PLAY_FINISHED ? 1 : 0)});
}

fnd::Value ZVProtoCenter::movieHasBookmark(const fnd::Value& param) {
    CHistory* history = History();
    HistoryRecordKey key;
    if (!history || !ZVIntAt(param, 0, &key.movie_id) || !ZVIntAt(param, 1, &key.episode_index)) return Value();
    _HISTORY_VOD_RECORD row;
    if (history->GetVodRecordByMovieId(&key, &row) != 0) return Value(false);
    QNZV_LOG(PAGE_HISTORY, "record bookmark removed: %d", {Value(row.remove_bookmark)});
    return Value(row.remove_bookmark == 0);
}

fnd::Value ZVProtoCenter::getMovieInfoFromHistory(const fnd::Value&) { return History() ? Value(0) : Value(); }

fnd::Value ZVProtoCenter::getVODPlayParamsFromHistory(const fnd::Value& param) {
    CHistory* history = History();
    HistoryRecordKey key;
    if (!history || !ZVIntAt(param, 0, &key.movie_id) || !ZVIntAt(param, 1, &key.episode_index)) return Value();
    _HISTORY_VOD_RECORD row;
    if (history->GetVodRecord(&key, &row) != 0) return Value();
    std::string url = row.play_url;
    const std::string former = QNLogicSetting(HISTORY_PHONE_CATALOGUE_KEY);
    if (url.empty() || (!former.empty() && url.find(former) != std::string::npos) ||
        url.find(".cxml") != std::string::npos) {
        if (static_cast<uint32_t>(key.movie_id) > HISTORY_EPISODE_URL_MOVIE_MAX) return Value();
        url = qn_constructEpisodeUrl(key.movie_id, 1);
    }
    return Value::array({ZVText(url), ZVText(row.title), ZVText(row.short_intro), ZVText(row.poster_path)});
}

fnd::Value ZVProtoCenter::rspAddHistoryRecord(const fnd::Value& payload) {
    std::unique_ptr<HistoryRecordKey> record = ZVTakePayload<HistoryRecordKey>(payload);
    if (!record) return Value();
    return Value::array({Value(record->movie_id), Value(record->episode_index)});
}

fnd::Value ZVProtoCenter::getSearchHistory(const fnd::Value&) {
    CHistory* history = History();
    if (!history) return Value();
    Value::Array names;
    std::list<int64_t> ids;
    if (history->GetSearchHistoryList(&ids) == 0)
        for (int64_t id : ids) {
            std::string first, name, third;
            if (history->GetSearchHistory(id, &first, &name, &third) == 0 && !name.empty())
                names.push_back(ZVText(name));
        }
    return Value::array(std::move(names));
}

void ZVProtoCenter::addSearchHistory(const fnd::Value& param) {
    CHistory* history = History();
    if (!history || param.text().empty()) return;
    _HISTORY_SEARCH_RECORD record;
    record.film_name = param.text();
    history->AddSearchHistory(&record);
}

void ZVProtoCenter::deleteSearchHisotryById(const fnd::Value& param) {
    if (CHistory* history = History(); history && !param.text().empty())
        history->DeleteSearchHistory(param.text().c_str());
}

void ZVProtoCenter::deleteSearchHistory() {
    if (CHistory* history = History()) history->DeleteAllSearchHistory();
}

void ZVProtoCenter::reqHistoryInfos(const fnd::Value& param) {
    std::string url;
    if (CHistory* history = History(); history && UrlParam(param, &url)) history->ReqHistoryInfos(url);
}

void ZVProtoCenter::reqDeleteServerHistory(const fnd::Value& param) {
    std::string url;
    if (CHistory* history = History(); history && UrlParam(param, &url)) history->ReqDeleteServerHistory(url);
}

void ZVProtoCenter::reqClearServerHistory(const fnd::Value& param) {
    std::string url;
    if (CHistory* history = History(); history && UrlParam(param, &url)) history->ReqClearServerHistory(url);
}

void ZVProtoCenter::reqHistoryPoster(const fnd::Value& param) {
    CHistory* history = History();
    int index = 0, movieId = 0, videoId = 0, albumId = 0;
    std::string name, viewType;
    if (!history || !ZVIntAt(param, 0, &index) || !ZVIntAt(param, 1, &movieId) || !ZVTextAt(param, 2, &name) ||
        !ZVTextAt(param, 3, &viewType) || !ZVIntAt(param, 4, &videoId) || !ZVIntAt(param, 5, &albumId))
        return;
    const QNServiceHosts hosts = QNGetServiceHosts();
    if (viewType == "short")
        history->ReqHistoryPoster(index, videoId, "http://" + hosts.picture_host + "/video/125x94/" + name, viewType);
    else if (viewType == "music")
        history->ReqHistoryPoster(index, albumId, "http://" + hosts.picture_host + "/music/125x94/" + name, viewType);
    else
        history->ReqHistoryPoster(index, movieId, "http://" + hosts.movie_picture_host + "/115x70/" + name, viewType);
}

void ZVProtoCenter::sendHistoryRecordToServer(const fnd::Value&) {}

void ZVProtoCenter::historySetCombineResult(const fnd::Value& param) {
    CHistory* history = History();
    if (!history) return;
    std::vector<_HISTORY_SERVER_RECORD> cloud;
    std::vector<_HISTORY_VOD_RECORD> local;
    for (const Value& item : param.items()) {
        if (auto entry = item.object_as<HistoryData>()) {
            _HISTORY_VOD_RECORD record;
            record.movie_id = entry->movieId;
            record.episode_index = entry->episodeIndex;
            local.push_back(std::move(record));
        } else if (auto server = item.object_as<ServerHistoryData>()) {
            _HISTORY_SERVER_RECORD record;
            record.movie_id = static_cast<uint32_t>(server->movieId);
            record.episode_id = static_cast<uint32_t>(server->episodeId);
            record.video_id = static_cast<uint32_t>(server->videoId);
            record.album_id = static_cast<uint32_t>(server->albumId);
            record.movie_timing = static_cast<uint32_t>(server->movieTiming);
            record.view_type = fnd::utf8_of(server->viewType);
            cloud.push_back(std::move(record));
        }
    }
    history->SetCombineResult(cloud, local);
}

fnd::Value ZVProtoCenter::rspHistoryInfos(const fnd::Value& payload) { return CloudList(payload, true); }

fnd::Value ZVProtoCenter::rspUpdateCachedRecords(const fnd::Value& payload) { return CloudList(payload, false); }

fnd::Value ZVProtoCenter::rspDeleteServerHistory(const fnd::Value& payload) { return Result(payload); }

fnd::Value ZVProtoCenter::rspClearServerHistory(const fnd::Value& payload) { return Result(payload); }

fnd::Value ZVProtoCenter::rspSendHistoryRecordToServer(const fnd::Value& payload) { return Result(payload); }

fnd::Value ZVProtoCenter::rspHistoryPoster(const fnd::Value& payload) {
    std::unique_ptr<HistoryReqParams> req = ZVTakePayload<HistoryReqParams>(payload);
    if (!req) return Value();
    return Value::array(
        {Value(req->result), Value(req->index), Value(req->id), ZVText(req->local_path), ZVText(req->view_type)});
}

// [0 play kind, 1 the player's play record object, 2 play URL, 3 short
// introduction, 4 poster path]; the module's result, 0 for another kind.
fnd::Value ZVProtoCenter::setMovieInfoToHistory(const fnd::Value& param) {
    CHistory* history = History();
    int kind = 0;
    if (!history || !ZVIntAt(param, 0, &kind)) return Value();
    const Value& play = param.at(1);
    if (kind == 0) {
        auto vod = play.object_as<HistoryPlayValue<HistoryVodPlay>>();
        if (!vod) return Value();
        _HISTORY_VOD_RECORD record;
        record.movie_id = vod->record.movieId;
        record.episode_index = vod->record.episodeIndex;
        record.part_index = vod->record.partIndex;
        record.play_second = vod->record.playSecond;
        record.play_state = vod->record.playState;
        record.display_lever = vod->record.displayLevel;
        record.skip_header = vod->record.skipHeader;
        record.title = vod->record.title;
        record.play_url = param.at(2).text();
        record.short_intro = param.at(3).text();
        record.poster_path = param.at(4).text();
        record.movie_type = -1;  // the player's record carries no type
        QNZV_LOG(PAGE_HISTORY, "title: %@", {ZVText(record.title)});
        const int result = history->AddVodRecord(&record);
        QNZV_LOG(PAGE_HISTORY, "update vod history record: %d\n", {Value(result)});
        return Value(result);
    }
    if (kind == 1) {
        auto local = play.object_as<HistoryPlayValue<HistoryLocalPlay>>();
        if (!local) return Value();
        _HISTORY_LOCAL_RECORD record;
        record.movie_id = local->record.movieId;
        record.episode_index = local->record.episodeIndex;
        record.part_index = local->record.partIndex;
        record.play_second = local->record.playSecond;
        record.play_state = local->record.playState;
        record.path_and_name = local->record.filePath;
        return Value(history->AddLocalRecord(&record));
    }
    if (kind == 2) {
        auto file = play.object_as<HistoryPlayValue<HistoryFilePlay>>();
        if (!file) return Value();
        _HISTORY_WIFI_RECORD record;
        record.relative_path = file->record.filePath;
        record.play_second = file->record.playSecond;
        record.play_state = file->record.playState;
        record.subtitle_option = file->record.subtitleOption;
        record.subtitle_path = file->record.subtitlePath;
        return Value(history->AddWifiRecord(&record));
    }
    return Value(0);
}
