// Loading: the play request into the movie record, the source of each play
// type, the online movie's information from the detail module, and the
// three ways a movie is opened with the load time-out after them.
#include "PlayerControl/CPlayerControl.h"

#include <memory>

#include "PlayerControl/CPlayerControlKits.h"
#include "PlayerControl/MediaPlayer.h"
#include "PlayerControl/PlayerSupport.h"
#include "manager/dxe_interface.h"

using player_control::kNone;
using player_control::PointerText;

// Loading ---------------------------------------------------------------------------

void CPlayerControl::ResetLoadState() {
    // The record must exist: Load has just made it, and PlayMovieIndex has checked for it.
    _PlayerMovieInfo& info = *m_pMovieInfo;
    m_episodeFlag = -1;
    m_afterCloseAction = AFTER_CLOSE_NOTHING;
    m_playPhase = PHASE_LOADING;
    info.copyright = 1;
    info.resumeSecond = 0;
    info.displayLevel = DISPLAY_LEVEL_STANDARD;
    info.recordDisplayLevel = 0;
    info.preferredDisplayLevel = 0;
    m_preLoadTaskId = 0;
    if (m_pHistoryHost != nullptr) {
        // This is the level last chosen in SetMovieDisplayLevel. If the read fails the preference
        // stays 0, which SelectBestDisplayLevel takes as no preference.
        PlayerConfigRecord config;
        config.key = 1;
        if (m_pHistoryHost->GetPlayerConfig(&config) == 0)
            info.preferredDisplayLevel = static_cast<uint32_t>(config.value);
    }
}

// What each part of a play request brings into the movie record. An online
// request also brings the ad span, taken from the first one.
void CPlayerControl::TakeVodRequest(const PlayerLoadRequest& request, _PlayerMovieInfo& info) {
    info.movieId = request.vod.movieId;
    info.episodeIndex = request.vod.episodeIndex;
    info.episodeListUrl = player_request_text(request.vod.episodeListUrl);
    info.movieTitle = player_request_text(request.vod.title);
    info.shortIntro = player_request_text(request.vod.description);
    info.posterPath = player_request_text(request.vod.posterPath);
    info.detailSessionId = static_cast<uint32_t>(request.vod.detailSessionId);
    // 0 means no span has been taken yet. The stored value is never 0 afterwards, so later
    // requests cannot change it: 0 gives 1, 2 gives 3, 30 gives 31, and anything above 30 gives 1.
    if (s_adsSpan == 0) {
        const uint32_t v = request.vod.adSpan;
        s_adsSpan = v <= 30 ? v + 1 : 1;
    }
}

void CPlayerControl::TakeVodLocalRequest(const PlayerLoadRequest& request, _PlayerMovieInfo& info) {
    info.localId = request.vodLocal.localId;
    info.movieTitle = player_request_text(request.vodLocal.title);
}

void CPlayerControl::TakeLocalFileRequest(const PlayerLoadRequest& request, _PlayerMovieInfo& info) {
    info.filePath = player_request_text(request.localFile.path);
    info.fileName = player_request_text(request.localFile.name);
    info.movieTitle = info.fileName;
}

void CPlayerControl::TakeLinkRequest(const PlayerLoadRequest& request, _PlayerMovieInfo& info) {
    info.sourceUrl = player_request_text(request.link.url);
    info.movieTitle = player_request_text(request.link.title);
}

void CPlayerControl::TakeTaskRequest(const PlayerLoadRequest& request, _PlayerMovieInfo& info) {
    // The task id shares localId with downloaded movies. GetLocalTaskInfo asks by it, and
    // PlayMovieUseTaskId opens by it.
    info.localId = static_cast<uint32_t>(request.task.taskId);
    info.movieTitle = player_request_text(request.task.title);
}

void CPlayerControl::TakeFarcelRequest(const PlayerLoadRequest& request, _PlayerMovieInfo& info) {
    info.sourceUrl = player_request_text(request.farcel.url);
    info.sourceUrl2 = player_request_text(request.farcel.url2);
    info.movieTitle = player_request_text(request.farcel.title);
    info.cookie = player_request_text(request.farcel.cookie);
}

using C = CPlayerControl;

// The play types (11 loads as 0). Type 8 and those above 11 have no row:
// nothing starts.
const CPlayerControl::PlayTypeRow CPlayerControl::kPlayTypes[] = {
    // play type, what the request brings, URLs made from the record's, source read, how it opens
    {PLAY_TYPE_VOD,            TakeVodRequest,       nullptr,                  nullptr,                  &C::LoadOnlineMovie},
    {PLAY_TYPE_VOD_LOCAL,      TakeVodLocalRequest,  nullptr,                  &C::GetVodLocalMovieInfo, &C::PlayMovie},
    {PLAY_TYPE_LOCAL_FILE,     TakeLocalFileRequest, make_local_file_url_map,  nullptr,                  &C::PlayMovie},
    {PLAY_TYPE_SHARE_FILE,     TakeLinkRequest,      make_share_file_url_map,  nullptr,                  &C::PlayMovie},
    {PLAY_TYPE_TASK_LOCAL,     TakeTaskRequest,      nullptr,                  &C::GetLocalTaskInfo,     &C::PlayMovie},
    {PLAY_TYPE_CAROUSEL_CHART, TakeLinkRequest,      make_carousel_url_map,    nullptr,                  &C::PlayMovie},
    {PLAY_TYPE_FARCEL,         TakeFarcelRequest,    make_farcel_url_map,      nullptr,                  &C::PlayBestLevelAttachCookie},
    {PLAY_TYPE_FARCEL_HELP,    TakeLinkRequest,      make_farcel_help_url_map, nullptr,                  &C::PlayMovie},
    {PLAY_TYPE_WEB,            TakeLinkRequest,      make_web_url_map,         nullptr,                  &C::PlayMovie},
    {PLAY_TYPE_WEB_LOCAL,      TakeTaskRequest,      nullptr,                  &C::GetLocalTaskInfo,     &C::PlayMovieUseTaskId},
};

// The result points into the constant table, so nobody frees it. Null means that the type has no
// row.
const CPlayerControl::PlayTypeRow* CPlayerControl::FindPlayType(int32_t playType) {
    for (const PlayTypeRow& row : kPlayTypes)
        if (row.playType == playType) return &row;
    return nullptr;
}

// Returns -1 only for a null request. 0 does not mean that the movie opened: a failed load is
// reported by the rspLoadResult: message.
int CPlayerControl::Load(const PlayerLoadRequest* request) {
    if (request == nullptr) return -1;
    m_pMovieInfo.reset();  // the old record goes before the new one is made
    m_pMovieInfo = std::make_unique<_PlayerMovieInfo>();
    _PlayerMovieInfo& info = *m_pMovieInfo;
    ResetLoadState();
    const int32_t type = request->playType;
    info.requestedPlayType = type;
    // Both online types run as PLAY_TYPE_VOD from here on, so the table and the later tests need
    // only one value; the type as requested is kept beside it.
    info.playType = type == PLAY_TYPE_VOD2 ? PLAY_TYPE_VOD : type;
    // The limit is set once for each control, at its first load that is not a share file.
    if (info.playType != PLAY_TYPE_SHARE_FILE && !m_speedLimitSet) {
        m_speedLimitSet = true;
        dxe_set_session_download_limit_speed(kPlayerSpeedLimit);
    }
    PLAYER_LOG("this:%s movie type:%d.", fnd::Value(PointerText(this)), fnd::Value(type));
    const PlayTypeRow* row = FindPlayType(info.playType);
    // By now the old record is already gone and the new one holds only its reset values.
    if (row == nullptr) {
        PLAYER_LOG("Unknow Player type:%d", fnd::Value(type));
        return 0;
    }
    // The steps feed each other and keep this order: the request fills the record, the URLs are
    // made or read from what it holds, and the opening step uses those URLs. A null column skips
    // its step.
    row->take(*request, info);
    if (row->makeUrls != nullptr) ReplaceOneUrlSource(row->makeUrls);
    if (row->readSource != nullptr) (this->*row->readSource)();
    (this->*row->open)();
    return 0;
}

// An online movie: its information from the detail session the screen
// already holds, or asked of the detail module by its list URL; without
// either the load fails.
void CPlayerControl::LoadOnlineMovie() {
    _PlayerMovieInfo& info = *m_pMovieInfo;
    // With a session at hand the information is read within this call, so the ads can be asked for
    // straight away.
    if (info.detailSessionId != 0) {
        GetVodMovieInfo();
        PLAYER_LOG("get movie info, detail url:%s", fnd::Value(qnzv_log_url(info.episodeListUrl)));
        ReqBeforeBatchAds();
    } else if (info.episodeListUrl.empty()) {
        PLAYER_LOG("detail url:%s", fnd::Value(info.episodeListUrl));
        // The failure goes through the normal answer handler, so the screen hears of it by the
        // same message as a failure from the detail module.
        DetailVodMovieInfo failed;
        failed.result = -1;
        RspVodMovieInfoFromDetail(&failed);
    } else {
        PLAYER_LOG("request movie info, detail url:%s", fnd::Value(qnzv_log_url(info.episodeListUrl)));
        // The load pauses here; RspVodMovieInfoFromDetail goes on with the ads once the answer
        // comes.
        ReqVodMovieInfo();
    }
}

void CPlayerControl::ReplaceOneUrlSource(int (*make)(const PlayerUrlSource&, PlayerPartUrls*)) {
    _PlayerMovieInfo& info = *m_pMovieInfo;
    PlayerUrlSource source;
    // Only a local file is found by its path; the other types with a URL maker use the link from
    // the request.
    source.url = info.playType == PLAY_TYPE_LOCAL_FILE ? info.filePath : info.sourceUrl;
    source.url2 = info.sourceUrl2;
    PlayerPartUrls parts;
    // If the maker fails, partUrls stays as it was, which is empty in a fresh record.
    // PreparePlayMovie then returns an empty URL.
    if (make(source, &parts) == 0) info.partUrls = std::move(parts);
}

void CPlayerControl::GetVodLocalMovieInfo() {
    if (m_pLocalHost == nullptr || m_pMovieInfo == nullptr) return;
    _PlayerMovieInfo& info = *m_pMovieInfo;
    LocalVodMovieInfo local;
    // localId is the key of the query, so PlayMovieIndex sets it before calling. When the query
    // fails the whole record stays as it was.
    local.taskId = info.localId;
    if (m_pLocalHost->GetLocalVodMovieInfo(&local) != 0) return;
    info.movieId = local.movieId;
    info.episodeIndex = local.episodeIndex;
    // These two ids are the steps PlayMovieIndex takes beyond the first and last part; 0 means
    // there is no neighbour.
    info.prevLocalId = local.previousFinishedTaskId;
    info.nextLocalId = local.nextFinishedTaskId;
    info.movieTitle = local.title;
    // The local answer is not used again, so its maps are moved rather than copied.
    info.partUrls = std::move(local.playUrls);
    PLAYER_LOG("local movie title:%s", fnd::Value(info.movieTitle));
}

void CPlayerControl::GetLocalTaskInfo() {
    if (m_pLocalHost == nullptr) return;
    _PlayerMovieInfo& info = *m_pMovieInfo;
    LocalTaskMovieInfo task;
    task.taskId = info.localId;
    if (m_pLocalHost->GetLocalTaskMovieInfo(&task) != 0) return;
    info.filePath = task.path;
    info.fileName = task.name;
    info.partUrls = std::move(task.playUrls);
    info.subtitleOption = kNone;
}

// Online movies ---------------------------------------------------------------------

void CPlayerControl::GetVodMovieInfo() {
    _PlayerMovieInfo& info = *m_pMovieInfo;
    PLAYER_LOG("this:%s start.", fnd::Value(PointerText(this)));
    if (m_pDetailHost == nullptr) return;
    DetailVodPlayInfo play;
    // The same structure carries the question and the answer: session and episode go in, and the
    // call fills in the rest.
    play.sessionId = static_cast<int32_t>(info.detailSessionId);
    play.episodeIndex = static_cast<int32_t>(info.episodeIndex);
    play.copyright = 1;
    // On failure the record keeps its old URLs and titles, and the caller is not told.
    if (m_pDetailHost->GetVodPlayInfo(&play) != 0) return;
    PLAYER_LOG("this:%s get movie info.", fnd::Value(PointerText(this)));
    info.detailSessionId = static_cast<uint32_t>(play.sessionId);
    if (play.movieId != 0) info.movieId = static_cast<uint32_t>(play.movieId);  // 0: the episode is not listed
    // The module's episode index replaces the one asked for, so later steps forward or back count
    // from what it actually returned.
    info.episodeIndex = static_cast<uint32_t>(play.episodeIndex);
    info.episodeCount = static_cast<uint32_t>(play.episodeCount);
    info.listedEpisodeCount = static_cast<uint32_t>(play.totalEpisodes);
    info.displayType = static_cast<uint32_t>(play.displayType);
    info.partUrls = std::move(play.playUrls);
    info.trailerTime = static_cast<uint32_t>(play.trailerTime);
    info.movieTitle = play.movieTitle;
    info.episodeTitle = play.episodeTitle;
    info.copyright = play.copyright;
    info.downloadable = play.downloadable;
    info.nextEpisodeHold = play.number;
    info.movieType = static_cast<uint32_t>(play.contentType);
    info.subId = static_cast<uint32_t>(play.firstPartId);
    if (m_pHistoryHost != nullptr) ApplyVodPlayRecord(true);
}

void CPlayerControl::ReqVodMovieInfo() {
    _PlayerMovieInfo& info = *m_pMovieInfo;
    if (m_pDetailHost == nullptr) {  // nobody would ever answer
        DetailVodMovieInfo failed;
        failed.result = -1;
        RspVodMovieInfoFromDetail(&failed);
        return;
    }
    // Marks a session created here, as opposed to one that came with the play request.
    m_detailSessionOwned = true;
    int sessionId = 0;
    m_pDetailHost->NewDetailSessionId(&sessionId);
    // Stored before the request goes out, so that an answer given even during the call below finds
    // the matching id.
    info.detailSessionId = static_cast<uint32_t>(sessionId);
    DetailVodMovieInfo request;
    request.guestId = m_guestId;
    request.episodeListUrl = info.episodeListUrl;
    request.sessionId = sessionId;
    request.movieId = static_cast<int32_t>(info.movieId);
    request.episodeIndex = static_cast<int32_t>(info.episodeIndex);
    request.copyright = 1;
    m_pDetailHost->ReqVodMovieInfo(&request, this);
}

void CPlayerControl::RspVodMovieInfoFromDetail(DetailVodMovieInfo* answer) {
    if (answer == nullptr || m_pMovieInfo == nullptr) return;
    _PlayerMovieInfo& info = *m_pMovieInfo;
    // The result is tested before the session, because the failed answers built in LoadOnlineMovie
    // and ReqVodMovieInfo carry no session id.
    if (answer->result != 0) {
        post("rspLoadResult:", engine_id(), answer->result);
        return;
    }
    // Drops an answer that no longer fits the record. If episode 3 was asked for and the user has
    // since moved to episode 4, the late answer must not overwrite the newer URLs.
    if (static_cast<uint32_t>(answer->sessionId) != info.detailSessionId ||
        static_cast<uint32_t>(answer->episodeIndex) != info.episodeIndex)
        return;
    // Copied rather than moved, since the answer belongs to the caller.
    info.partUrls = answer->playUrls;
    info.movieTitle = answer->movieTitle;
    info.episodeTitle = answer->episodeTitle;
    info.episodeCount = static_cast<uint32_t>(answer->episodeCount);
    info.listedEpisodeCount = static_cast<uint32_t>(answer->totalEpisodes);
    info.displayType = static_cast<uint32_t>(answer->displayType);
    info.trailerTime = static_cast<uint32_t>(answer->trailerTime);
    info.downloadable = answer->downloadable;
    info.nextEpisodeHold = answer->nextEpisode;
    info.movieType = static_cast<uint32_t>(answer->contentType);
    if (m_pHistoryHost != nullptr) ApplyVodPlayRecord(false);
    // Comes last because the movie may open within this call, and choosing its level needs the
    // part URLs set above.
    ReqBeforeBatchAds();
}

// Opening the movie -------------------------------------------------------------------

std::string CPlayerControl::PreparePlayMovie(const _PlayerMovieInfo& info) {
    // An empty string means the part is out of range or does not have displayLevel. The opening
    // methods pass it to the engine as it is, and the engine's result decides what is reported.
    if (info.partIndex >= info.partUrls.size()) return std::string();
    const std::map<int, std::string>& urls = info.partUrls[info.partIndex];
    // find is used so that a missing level is noticed; the map is constant and must not gain an
    // empty entry.
    auto it = urls.find(static_cast<int>(info.displayLevel));
    return it != urls.end() ? it->second : std::string();
}

void CPlayerControl::PlayMovie() {
    // Runs before the URL is looked up, so whatever it sets in the record already counts for this
    // opening.
    LoadPlayRecord();
    const std::string url = PreparePlayMovie(*m_pMovieInfo);
    // Having no engine is treated as a failed load, so the screen still gets a result.
    AfterMovieLoad(m_pMediaPlayer != nullptr ? m_pMediaPlayer->Load(url.c_str()) : -1);
}

void CPlayerControl::PlayMovieAttachCookie() {
    // Unlike the other two ways of opening, this one does not call LoadPlayRecord, so resumeSecond
    // stays as the load or a change of level left it.
    const std::string url = PreparePlayMovie(*m_pMovieInfo);
    PLAYER_LOG("url:%s", fnd::Value(qnzv_log_url(url)));  // never the cookie
    AfterMovieLoad(m_pMediaPlayer != nullptr
                       ? m_pMediaPlayer->LoadAttachCookie(url.c_str(), m_pMovieInfo->cookie.c_str())
                       : -1);
}

// A cloud file opens at its best level, with its cookie.
void CPlayerControl::PlayBestLevelAttachCookie() {
    m_pMovieInfo->displayLevel = SelectBestDisplayLevel(*m_pMovieInfo);
    PlayMovieAttachCookie();
}

void CPlayerControl::PlayMovieUseTaskId() {
    LoadPlayRecord();
    // The engine is given the task id instead of a URL, so displayLevel plays no part in this
    // opening.
    AfterMovieLoad(m_pMediaPlayer != nullptr ? m_pMediaPlayer->LoadUseTaskId(static_cast<int>(m_pMovieInfo->localId))
                                             : -1);
}

// The common end of the three ways to open a movie. The play type is announced first, even for a
// failed load, and the time-out runs only when the engine accepted the load.
void CPlayerControl::AfterMovieLoad(int loadResult) {
    NotifyMoviePlayType();
    if (loadResult != 0)
        post("rspLoadResult:", engine_id(), loadResult);
    else
        StartLoadTimeout();
}

void CPlayerControl::NotifyMoviePlayType() {
    // The record's level has served its purpose by now. Left in place, it would take part in
    // SelectBestDisplayLevel again for the next episode.
    m_pMovieInfo->recordDisplayLevel = 0;
    m_playPhase = PHASE_MOVIE;
    if (m_owner != nullptr) m_owner->post_empty("rspUpdateTitle:");
    post("rspPlayType:", engine_id(), PHASE_MOVIE);
}

void CPlayerControl::StartLoadTimeout() {
    if (m_owner == nullptr) return;
    // The timer holds a bare pointer to this control, so it has to be stopped before the control
    // is destroyed; m_loadTimerSet remembers that it is running.
    m_owner->set_timer(kLoadTimeoutTimerId, kLoadTimeoutMs, false, LoadTimeoutTimerProc, this);
    m_loadTimerSet = true;
}

void CPlayerControl::LoadTimeoutTimerProc(unsigned int, void* user) {
    // The timer takes a plain function, so the control comes back through the user pointer given
    // in StartLoadTimeout.
    if (user != nullptr) static_cast<CPlayerControl*>(user)->NotifyLoadTimeout();
}

void CPlayerControl::NotifyLoadTimeout() {
    if (m_owner == nullptr) return;
    // The screen is told that the load took too long; the engine's load is not stopped here.
    m_owner->call("loadMovieTimeoutProc:", PostedResult{engine_id(), 1, 0});
    m_owner->kill_timer(kLoadTimeoutTimerId);
    m_loadTimerSet = false;
}

void CPlayerControl::AdjustPositionAfterLoad() {
    // Seeks once the movie is loaded. The resume second belongs to the movie, so it is left
    // untouched while an ad is playing.
    if (m_pMovieInfo == nullptr || m_playPhase == PHASE_AD || m_pMediaPlayer == nullptr) return;
    const _PlayerMovieInfo& info = *m_pMovieInfo;
    PLAYER_LOG("resume second:%d", fnd::Value(static_cast<long long>(info.resumeSecond)));
    if (info.resumeSecond != 0) {
        int64_t total = 0;
        m_pMediaPlayer->GetTotalTime(&total);
        // A resume second at or past the end is ignored: 1200 in a movie of 1000 seconds starts
        // from the beginning. The header is not skipped in that case either, as the other branch
        // is for a resume second of 0.
        if (static_cast<int64_t>(info.resumeSecond) < total) m_pMediaPlayer->SetSeek(static_cast<int>(info.resumeSecond));
    } else if (m_skipMovieHeader && info.trailerTime != 0) {
        m_pMediaPlayer->SetSeek(static_cast<int>(info.trailerTime));
    }
}
