#include "PlayerControl/CPlayerControl.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "PlayerControl/MediaPlayer.h"
#include "PlayerControl/PlayerSupport.h"
#include "PlayerControl/UserPropertyList.h"
#include "host/foundation/run_loop.h"
#include "host/player_env.h"
#include "iVistelLogic/IReportHost.h"
#include "QN/qnzv_log.h"
#include "iVistelLogic/CDetail.h"
#include "iVistelLogic/Local/CLocal.h"
#include "manager/dxe_interface.h"
#include "platform/zs_thread.h"

namespace {

std::atomic<int> s_guestCounter{0};
// The ad span N (0 until the first online load sets it) and the count C of
// movie starts and ads seen to their end. Main thread only.
uint32_t s_adsSpan = 0;
uint32_t s_adsLoadCounter = 0;

constexpr uint32_t kNone = static_cast<uint32_t>(-1);

std::string PointerText(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

#define PLAYER_LOG(format, ...) QNZV_LOG(PAGE_PLAYER, format, __VA_ARGS__)

// A URL without its user info and query, as it may be logged.
std::string LoggableUrl(const std::string& url) {
    std::string text = url.substr(0, url.find_first_of("?#"));
    const size_t scheme = text.find("://");
    if (scheme == std::string::npos) return text;
    const size_t host = scheme + 3;
    const size_t path = text.find('/', host);
    const size_t at = text.rfind('@', path == std::string::npos ? text.size() : path);
    if (at != std::string::npos && at >= host) text.erase(host, at + 1 - host);
    return text;
}

// The URL without its last '.' and the character before it.
std::string CutBeforeExtension(const std::string& url) {
    const size_t dot = url.rfind('.');
    if (dot == std::string::npos || dot == 0) return url;
    std::string cut = url;
    cut.erase(dot - 1, 2);
    return cut;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

CPlayerControl::CPlayerControl(PlayerControlOwner* owner) : m_owner(owner), m_guestId(++s_guestCounter) {}

CPlayerControl::~CPlayerControl() {
    *m_alive = nullptr;
    if (m_owner != nullptr && m_loadTimerSet) m_owner->kill_timer(kLoadTimeoutTimerId);
    delete m_pMediaPlayer;
    delete m_pMovieInfo;
    delete m_pAdsParams;
}

uint32_t CPlayerControl::AdsSpan() { return s_adsSpan; }
uint32_t CPlayerControl::AdsLoadCounter() { return s_adsLoadCounter; }

int CPlayerControl::Init(PlayerControlOwner* owner, int) {
    m_owner = owner;
    if (m_pMediaPlayer != nullptr) return 0;
    m_pMediaPlayer = new CMediaPlayer(this);
    m_deviceLevel3 = device_allows_level3() != 0;
    m_deviceLevel4 = device_allows_level4() != 0;
    m_skipMovieHeader = false;
    m_skipAds = true;
    m_preLoadEnabled = true;
    m_detailSessionOwned = false;
    m_closingEzvId = 0;
    m_adStartReported = false;
    return m_pMediaPlayer->Init();
}

// The media player's destruction waits for the engine's last call into it;
// work it already queued for the main loop then finds this controller gone
// (a later Init starts with a fresh token).
void CPlayerControl::UnInit() {
    if (m_pMediaPlayer != nullptr) {
        m_pMediaPlayer->UnInit();
        delete m_pMediaPlayer;
        m_pMediaPlayer = nullptr;
    }
    *m_alive = nullptr;
    m_alive = std::make_shared<CPlayerControl*>(this);
    if (m_owner != nullptr && m_loadTimerSet) m_owner->kill_timer(kLoadTimeoutTimerId);
    m_loadTimerSet = false;
    ClearHostGuests();
    m_owner = nullptr;
    if (m_speedLimitSet) {
        dxe_set_session_download_limit_speed(-1);
        m_speedLimitSet = false;
    }
}

void CPlayerControl::ClearHostGuests() {
    if (m_pAdsHost != nullptr) m_pAdsHost->ClearMovieInfoGuest();
    if (m_pDetailHost != nullptr) m_pDetailHost->ClearMovieInfoGuest();
}

int CPlayerControl::engine_id() { return m_pMediaPlayer != nullptr ? m_pMediaPlayer->GetCurrentEzvHandle() : -1; }

// Loading ---------------------------------------------------------------------------

void CPlayerControl::ResetLoadState() {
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
        PlayerConfigRecord config;
        config.key = 1;
        if (m_pHistoryHost->GetPlayerConfig(&config) == 0)
            info.preferredDisplayLevel = static_cast<uint32_t>(config.value);
    }
}

int CPlayerControl::Load(const PlayerLoadRequest* request) {
    if (request == nullptr) return -1;
    delete m_pMovieInfo;
    m_pMovieInfo = new _PlayerMovieInfo();
    _PlayerMovieInfo& info = *m_pMovieInfo;
    ResetLoadState();
    const int32_t type = request->playType;
    info.requestedPlayType = type;
    info.playType = type == PLAY_TYPE_VOD2 ? PLAY_TYPE_VOD : type;
    if (info.playType != PLAY_TYPE_SHARE_FILE && !m_speedLimitSet) {
        m_speedLimitSet = true;
        dxe_set_session_download_limit_speed(kPlayerSpeedLimit);
    }
    PLAYER_LOG("this:%s movie type:%d.", fnd::Value(PointerText(this)), fnd::Value(type));
    switch (info.playType) {
    case PLAY_TYPE_VOD:
        info.movieId = request->vod.movieId;
        info.episodeIndex = request->vod.episodeIndex;
        info.episodeListUrl = player_request_text(request->vod.episodeListUrl);
        info.movieTitle = player_request_text(request->vod.title);
        info.shortIntro = player_request_text(request->vod.description);
        info.posterPath = player_request_text(request->vod.posterPath);
        info.detailSessionId = static_cast<uint32_t>(request->vod.detailSessionId);
        break;
    case PLAY_TYPE_VOD_LOCAL:
        info.localId = request->vodLocal.localId;
        info.movieTitle = player_request_text(request->vodLocal.title);
        break;
    case PLAY_TYPE_LOCAL_FILE:
        info.filePath = player_request_text(request->localFile.path);
        info.fileName = player_request_text(request->localFile.name);
        info.movieTitle = info.fileName;
        break;
    case PLAY_TYPE_SHARE_FILE:
    case PLAY_TYPE_CAROUSEL_CHART:
    case PLAY_TYPE_FARCEL_HELP:
    case PLAY_TYPE_WEB:
        info.sourceUrl = player_request_text(request->link.url);
        info.movieTitle = player_request_text(request->link.title);
        break;
    case PLAY_TYPE_TASK_LOCAL:
    case PLAY_TYPE_WEB_LOCAL:
        info.localId = static_cast<uint32_t>(request->task.taskId);
        info.movieTitle = player_request_text(request->task.title);
        break;
    case PLAY_TYPE_FARCEL:
        info.sourceUrl = player_request_text(request->farcel.url);
        info.sourceUrl2 = player_request_text(request->farcel.url2);
        info.movieTitle = player_request_text(request->farcel.title);
        info.cookie = player_request_text(request->farcel.cookie);
        break;
    default: break;
    }

    switch (info.playType) {
    case PLAY_TYPE_VOD: {
        if (s_adsSpan == 0) {
            const uint32_t v = request->vod.adSpan;
            s_adsSpan = v <= 30 ? v + 1 : 1;
        }
        if (info.detailSessionId != 0) {
            GetVodMovieInfo();
            PLAYER_LOG("get movie info, detail url:%s", fnd::Value(LoggableUrl(info.episodeListUrl)));
            ReqBeforeBatchAds();
        } else if (info.episodeListUrl.empty()) {
            PLAYER_LOG("detail url:%s", fnd::Value(info.episodeListUrl));
            DetailVodMovieInfo failed;
            failed.result = -1;
            RspVodMovieInfoFromDetail(&failed);
        } else {
            PLAYER_LOG("request movie info, detail url:%s", fnd::Value(LoggableUrl(info.episodeListUrl)));
            ReqVodMovieInfo();
        }
        break;
    }
    case PLAY_TYPE_VOD_LOCAL:
        GetVodLocalMovieInfo();
        PlayMovie();
        break;
    case PLAY_TYPE_LOCAL_FILE:
        ReplaceOneUrlSource(make_local_file_url_map);
        PlayMovie();
        break;
    case PLAY_TYPE_SHARE_FILE:
        ReplaceOneUrlSource(make_share_file_url_map);
        PlayMovie();
        break;
    case PLAY_TYPE_CAROUSEL_CHART:
        ReplaceOneUrlSource(make_carousel_url_map);
        PlayMovie();
        break;
    case PLAY_TYPE_FARCEL_HELP:
        ReplaceOneUrlSource(make_farcel_help_url_map);
        PlayMovie();
        break;
    case PLAY_TYPE_WEB:
        ReplaceOneUrlSource(make_web_url_map);
        PlayMovie();
        break;
    case PLAY_TYPE_TASK_LOCAL:
        GetLocalTaskInfo();
        PlayMovie();
        break;
    case PLAY_TYPE_WEB_LOCAL:
        GetLocalTaskInfo();
        PlayMovieUseTaskId();
        break;
    case PLAY_TYPE_FARCEL:
        ReplaceOneUrlSource(make_farcel_url_map);
        info.displayLevel = SelectBestDisplayLevel(info);
        PlayMovieAttachCookie();
        break;
    default:  // 8 and anything above 11: nothing starts
        PLAYER_LOG("Unknow Player type:%d", fnd::Value(type));
        break;
    }
    return 0;
}

void CPlayerControl::ReplaceOneUrlSource(int (*make)(const PlayerUrlSource&, PlayerPartUrls*)) {
    _PlayerMovieInfo& info = *m_pMovieInfo;
    PlayerUrlSource source;
    source.url = info.playType == PLAY_TYPE_LOCAL_FILE ? info.filePath : info.sourceUrl;
    source.url2 = info.sourceUrl2;
    PlayerPartUrls parts;
    if (make(source, &parts) == 0) info.partUrls = std::move(parts);
}

void CPlayerControl::GetVodLocalMovieInfo() {
    if (m_pLocalHost == nullptr || m_pMovieInfo == nullptr) return;
    _PlayerMovieInfo& info = *m_pMovieInfo;
    LocalVodMovieInfo local;
    local.taskId = info.localId;
    if (m_pLocalHost->GetLocalVodMovieInfo(&local) != 0) return;
    info.movieId = local.movieId;
    info.episodeIndex = local.episodeIndex;
    info.prevLocalId = local.previousFinishedTaskId;
    info.nextLocalId = local.nextFinishedTaskId;
    info.movieTitle = local.title;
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
    play.sessionId = static_cast<int32_t>(info.detailSessionId);
    play.episodeIndex = static_cast<int32_t>(info.episodeIndex);
    play.copyright = 1;
    if (m_pDetailHost->GetVodPlayInfo(&play) != 0) return;
    PLAYER_LOG("this:%s get movie info.", fnd::Value(PointerText(this)));
    info.detailSessionId = static_cast<uint32_t>(play.sessionId);
    if (play.movieId != 0) info.movieId = static_cast<uint32_t>(play.movieId);  // 0: the episode is not listed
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

void CPlayerControl::ApplyVodPlayRecord(bool stepNeedsSwitchState) {
    _PlayerMovieInfo& info = *m_pMovieInfo;
    VodPlayRecord record;
    record.movieId = static_cast<int>(info.movieId);
    record.episodeIndex = static_cast<int>(info.episodeIndex);
    if (m_pHistoryHost->GetVodPlayRecord(&record) != 0) return;
    if (record.finished) {
        const bool hasNext = info.episodeIndex + 1 < info.episodeCount;
        if (hasNext && info.nextEpisodeHold == 0 &&
            (!stepNeedsSwitchState || m_afterCloseAction != AFTER_CLOSE_OTHER_SOURCE)) {
            info.episodeIndex += 1;
            GetVodMovieInfo();
        }
        return;
    }
    info.partIndex = static_cast<uint32_t>(record.partIndex);
    info.skipHeader = static_cast<uint32_t>(record.skipHeader);
    info.recordDisplayLevel = static_cast<uint32_t>(record.displayLevel);
    info.resumeSecond = static_cast<uint32_t>(record.playSecond);
}

void CPlayerControl::ReqVodMovieInfo() {
    _PlayerMovieInfo& info = *m_pMovieInfo;
    if (m_pDetailHost == nullptr) {  // nobody would ever answer
        DetailVodMovieInfo failed;
        failed.result = -1;
        RspVodMovieInfoFromDetail(&failed);
        return;
    }
    m_detailSessionOwned = true;
    int sessionId = 0;
    m_pDetailHost->NewDetailSessionId(&sessionId);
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
    if (answer->result != 0) {
        post("rspLoadResult:", engine_id(), answer->result);
        return;
    }
    if (static_cast<uint32_t>(answer->sessionId) != info.detailSessionId ||
        static_cast<uint32_t>(answer->episodeIndex) != info.episodeIndex)
        return;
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
    ReqBeforeBatchAds();
}

// The ads before the movie ---------------------------------------------------------------

void CPlayerControl::ReqBeforeBatchAds() {
    if (m_pAdsHost == nullptr) {  // as after a failed request
        OpenMovieWithoutAds();
        return;
    }
    auto request = std::make_unique<ReqBeforeBatchAdsParams>();
    request->guestId = m_guestId;
    request->movieId = static_cast<int32_t>(m_pMovieInfo->movieId);
    m_pAdsHost->ReqBeforeBatchAds(request.get(), this);
}

bool CPlayerControl::AdTestPasses(const std::string& adMediaUrl) const {
    const _PlayerMovieInfo& info = *m_pMovieInfo;
    const uint32_t span = s_adsSpan != 0 ? s_adsSpan : 1;
    return info.playType == PLAY_TYPE_VOD && info.partIndex == 0 && !adMediaUrl.empty() &&
           StartsWith(adMediaUrl, "http://") && s_adsLoadCounter % span == 0 && !m_skipAds;
}

void CPlayerControl::TakeAd(int index) {
    _PlayerMovieInfo& info = *m_pMovieInfo;
    const AdsInfo& ad = m_pAdsParams->entries[index];
    info.adId = static_cast<uint32_t>(ad.adId);
    info.adLength = static_cast<uint32_t>(ad.adLen);
    info.adSdkProvider = static_cast<uint32_t>(ad.sdkProvider);
    info.adLinkKind = ad.adUrlNumber;
    info.adMediaUrl = ad.playUrl;
    info.adLinkUrl = ad.adUrl;
    info.adEndReportUrl = ad.clickReportUrl;
    info.adClickReportUrl = ad.clickOutReportUrl;
    info.adEndMonitorUrl = ad.otherReportUrl;
    info.adStartReportUrl = ad.startPvUrl;
    info.adStartMonitorUrl = ad.startLinkUrl;
    info.adClickMonitorUrl = ad.thirdClickMonitorUrl;
}

void CPlayerControl::RspBeforeBatchAds(ReqBeforeBatchAdsParams* answer) {
    if (answer == nullptr || m_pMovieInfo == nullptr) return;
    const int32_t count = answer->count < 0 ? 0 : answer->count > ADS_BEFORE_BATCH_MAX ? ADS_BEFORE_BATCH_MAX : answer->count;
    if (answer->result == 0 && count > 0) {
        auto list = std::make_unique<ReqBeforeBatchAdsParams>();
        list->guestId = answer->guestId;
        list->count = count;
        list->movieId = answer->movieId;
        list->totalLength = answer->totalLength;
        list->remainLength = answer->totalLength;
        for (int32_t i = 0; i < count; ++i) {
            AdsInfo& to = list->entries[i];
            const AdsInfo& from = answer->entries[i];
            to = from;
            to.sdkCompany = 0;
            to.startPv3Url.clear();
        }
        delete m_pAdsParams;
        m_pAdsParams = list.release();
        if (AdTestPasses(m_pAdsParams->entries[0].playUrl)) {
            TakeAd(0);
            m_pAdsParams->currentIndex = 1;
            PlayBeforeBatchAds();
            PLAYER_LOG("this:%s play ads.", fnd::Value(PointerText(this)));
            return;
        }
    }
    OpenMovieWithoutAds();
}

void CPlayerControl::OpenMovieWithoutAds() {
    m_pMovieInfo->displayLevel = SelectBestDisplayLevel(*m_pMovieInfo);
    PlayMovie();
    ++s_adsLoadCounter;
    PLAYER_LOG("this:%s play movie.", fnd::Value(PointerText(this)));
}

void CPlayerControl::PlayBeforeBatchAds() {
    _PlayerMovieInfo& info = *m_pMovieInfo;
    uint32_t taskId = 0;
    if (ad_create_task(info.adMediaUrl.c_str(), &taskId) != 0) taskId = 0;
    if (m_pHistoryHost != nullptr) {
        AdPlayRecord record;
        record.adId = info.adId;
        record.kind = 3;
        record.taskId = taskId;
        m_pHistoryHost->AddAdRecord(&record);
    }
    const int result = m_pMediaPlayer != nullptr ? m_pMediaPlayer->Load(info.adMediaUrl.c_str()) : -1;
    m_playPhase = PHASE_AD;
    if (result != 0)
        post("rspLoadResult:", engine_id(), result);
    else
        StartLoadTimeout();
    post("rspPlayType:", engine_id(), PHASE_AD);
}

// Levels and sources ---------------------------------------------------------------------

uint32_t CPlayerControl::HighestPlayableLevel(const std::map<int, std::string>& urls, uint32_t fallback) const {
    for (auto it = urls.rbegin(); it != urls.rend(); ++it) {
        const uint32_t level = static_cast<uint32_t>(it->first);
        if ((level >= DISPLAY_LEVEL_SUPER && m_deviceLevel4) || (level == DISPLAY_LEVEL_HIGH && m_deviceLevel3) ||
            level <= DISPLAY_LEVEL_STANDARD)
            return level;
    }
    return fallback;
}

uint32_t CPlayerControl::SelectBestDisplayLevel(const _PlayerMovieInfo& info) const {
    const int32_t type = info.playType;
    if (info.partUrls.empty()) return DISPLAY_LEVEL_STANDARD;
    if (type != PLAY_TYPE_VOD && type != PLAY_TYPE_FARCEL) {
        if (type == PLAY_TYPE_UNSUPPORTED || type > PLAY_TYPE_WEB_LOCAL)
            PLAYER_LOG("unknown play type:%d", fnd::Value(type));
        return DISPLAY_LEVEL_STANDARD;
    }
    const bool inRange = info.partIndex < info.partUrls.size();
    if (type == PLAY_TYPE_FARCEL)
        return inRange ? HighestPlayableLevel(info.partUrls[info.partIndex], DISPLAY_LEVEL_STANDARD)
                       : DISPLAY_LEVEL_STANDARD;

    uint32_t found = 0;
    std::string taskUrl;
    if (m_pLocalHost != nullptr && inRange) {
        const int state = m_pLocalHost->GetVodTaskState(static_cast<int>(info.movieId),
                                                        static_cast<int>(info.episodeIndex), taskUrl);
        if (state >= 2 && state <= 5 && !taskUrl.empty()) {
            const std::map<int, std::string>& urls = info.partUrls[info.partIndex];
            for (const auto& entry : urls)
                if (found == 0 && entry.second == taskUrl) found = static_cast<uint32_t>(entry.first);
            const std::string cutTask = CutBeforeExtension(taskUrl);
            for (const auto& entry : urls)
                if (found == 0 && CutBeforeExtension(entry.second) == cutTask) found = static_cast<uint32_t>(entry.first);
        }
    }
    uint32_t level = info.recordDisplayLevel != 0 ? info.recordDisplayLevel : found != 0 ? found : DISPLAY_LEVEL_STANDARD;
    if (info.preferredDisplayLevel != 0 && found == 0) level = info.preferredDisplayLevel;
    if (level > DISPLAY_LEVEL_HIGH && !m_deviceLevel4) level = DISPLAY_LEVEL_HIGH;
    if (level > DISPLAY_LEVEL_STANDARD && !m_deviceLevel3) level = DISPLAY_LEVEL_STANDARD;
    if (!inRange) return level;
    const std::map<int, std::string>& urls = info.partUrls[info.partIndex];
    if (urls.count(static_cast<int>(level)) != 0) return level;
    return HighestPlayableLevel(urls, level);
}

std::string CPlayerControl::PreparePlayMovie(const _PlayerMovieInfo& info) {
    if (info.partIndex >= info.partUrls.size()) return std::string();
    const std::map<int, std::string>& urls = info.partUrls[info.partIndex];
    auto it = urls.find(static_cast<int>(info.displayLevel));
    return it != urls.end() ? it->second : std::string();
}

void CPlayerControl::LoadPlayRecord() {
    if (m_afterCloseAction != AFTER_CLOSE_NOTHING) return;
    _PlayerMovieInfo& info = *m_pMovieInfo;
    switch (info.playType) {
    case PLAY_TYPE_VOD_LOCAL: {
        if (m_pHistoryHost == nullptr) {
            info.partIndex = 0;
            info.resumeSecond = 0;
            return;
        }
        LocalPlayRecord record;
        record.movieId = static_cast<int>(info.movieId);
        record.episodeIndex = static_cast<int>(info.episodeIndex);
        if (m_pHistoryHost->GetLocalPlayRecord(&record) == 0 && !record.finished) {
            info.partIndex = static_cast<uint32_t>(record.partIndex);
            info.resumeSecond = static_cast<uint32_t>(record.playSecond);
        }
        return;
    }
    case PLAY_TYPE_LOCAL_FILE:
    case PLAY_TYPE_TASK_LOCAL:
    case PLAY_TYPE_WEB_LOCAL: {
        info.subtitleOption = kNone;
        info.subtitlePath.clear();
        info.resumeSecond = 0;
        if (m_pHistoryHost == nullptr) return;
        int found = -1;
        int playSecond = 0, subtitleOption = 0;
        std::string subtitlePath;
        bool finished = false;
        if (info.playType == PLAY_TYPE_WEB_LOCAL) {
            WebLocalPlayRecord record;
            record.taskId = info.localId;
            record.filePath = info.filePath;
            found = m_pHistoryHost->GetWebLocalPlayRecord(&record);
            playSecond = record.playSecond, subtitleOption = record.subtitleOption;
            subtitlePath = record.subtitlePath, finished = record.finished;
        } else {
            FilePlayRecord record;
            record.filePath = info.filePath;
            found = info.playType == PLAY_TYPE_LOCAL_FILE ? m_pHistoryHost->GetFilePlayRecord(&record)
                                                          : m_pHistoryHost->GetTaskPlayRecord(&record);
            playSecond = record.playSecond, subtitleOption = record.subtitleOption;
            subtitlePath = record.subtitlePath, finished = record.finished;
        }
        if (found == 0 && !finished) {
            info.resumeSecond = static_cast<uint32_t>(playSecond);
            info.subtitleOption = static_cast<uint32_t>(subtitleOption);
            info.subtitlePath = subtitlePath;
        }
        return;
    }
    default: return;  // an online movie read its record with its information
    }
}

void CPlayerControl::PlayMovie() {
    LoadPlayRecord();
    const std::string url = PreparePlayMovie(*m_pMovieInfo);
    AfterMovieLoad(m_pMediaPlayer != nullptr ? m_pMediaPlayer->Load(url.c_str()) : -1);
}

void CPlayerControl::PlayMovieAttachCookie() {
    const std::string url = PreparePlayMovie(*m_pMovieInfo);
    PLAYER_LOG("url:%s", fnd::Value(LoggableUrl(url)));  // never the cookie
    AfterMovieLoad(m_pMediaPlayer != nullptr
                       ? m_pMediaPlayer->LoadAttachCookie(url.c_str(), m_pMovieInfo->cookie.c_str())
                       : -1);
}

void CPlayerControl::PlayMovieUseTaskId() {
    LoadPlayRecord();
    AfterMovieLoad(m_pMediaPlayer != nullptr ? m_pMediaPlayer->LoadUseTaskId(static_cast<int>(m_pMovieInfo->localId))
                                             : -1);
}

void CPlayerControl::AfterMovieLoad(int loadResult) {
    NotifyMoviePlayType();
    if (loadResult != 0)
        post("rspLoadResult:", engine_id(), loadResult);
    else
        StartLoadTimeout();
}

void CPlayerControl::NotifyMoviePlayType() {
    m_pMovieInfo->recordDisplayLevel = 0;
    m_playPhase = PHASE_MOVIE;
    if (m_owner != nullptr) m_owner->post_empty("rspUpdateTitle:");
    post("rspPlayType:", engine_id(), PHASE_MOVIE);
}

void CPlayerControl::StartLoadTimeout() {
    if (m_owner == nullptr) return;
    m_owner->set_timer(kLoadTimeoutTimerId, kLoadTimeoutMs, false, LoadTimeoutTimerProc, this);
    m_loadTimerSet = true;
}

void CPlayerControl::LoadTimeoutTimerProc(unsigned int, void* user) {
    if (user != nullptr) static_cast<CPlayerControl*>(user)->NotifyLoadTimeout();
}

void CPlayerControl::NotifyLoadTimeout() {
    if (m_owner == nullptr) return;
    m_owner->call("loadMovieTimeoutProc:", PostedResult{engine_id(), 1, 0});
    m_owner->kill_timer(kLoadTimeoutTimerId);
    m_loadTimerSet = false;
}

void CPlayerControl::AdjustPositionAfterLoad() {
    if (m_pMovieInfo == nullptr || m_playPhase == PHASE_AD || m_pMediaPlayer == nullptr) return;
    const _PlayerMovieInfo& info = *m_pMovieInfo;
    PLAYER_LOG("resume second:%d", fnd::Value(static_cast<long long>(info.resumeSecond)));
    if (info.resumeSecond != 0) {
        int64_t total = 0;
        m_pMediaPlayer->GetTotalTime(&total);
        if (static_cast<int64_t>(info.resumeSecond) < total) m_pMediaPlayer->SetSeek(static_cast<int>(info.resumeSecond));
    } else if (m_skipMovieHeader && info.trailerTime != 0) {
        m_pMediaPlayer->SetSeek(static_cast<int>(info.trailerTime));
    }
}

int CPlayerControl::SetMovieDisplayLevel(int level) {
    if (m_pMovieInfo == nullptr || static_cast<uint32_t>(level) == m_pMovieInfo->displayLevel) return -1;
    _PlayerMovieInfo& info = *m_pMovieInfo;
    if (info.partIndex >= info.partUrls.size()) return -1;
    for (const auto& entry : info.partUrls[info.partIndex]) {
        PLAYER_LOG("level:%d", fnd::Value(entry.first));
        if (entry.first != level) continue;
        m_afterCloseAction = AFTER_CLOSE_NEW_LEVEL;
        info.preferredDisplayLevel = static_cast<uint32_t>(level);
        int state = 0;
        if (m_pMediaPlayer != nullptr && m_pMediaPlayer->GetCurPlayState(&state) == 0 && state > 3) {
            int64_t position = 0;
            m_pMediaPlayer->GetCurrentPos(&position);
            info.resumeSecond = static_cast<uint32_t>(position);
            PLAYER_LOG("resume second:%d", fnd::Value(static_cast<long long>(position)));
        }
        if (m_pHistoryHost != nullptr) {
            PlayerConfigRecord config;
            config.key = 1;
            config.value = level;
            m_pHistoryHost->SetPlayerConfig(&config);
        }
        info.displayLevel = static_cast<uint32_t>(level);
        Close(false);
        return 0;
    }
    return -1;
}

void CPlayerControl::GetMovieDisplayLevelInfo(int flags[4]) {
    if (m_pMovieInfo == nullptr || m_pMovieInfo->partIndex >= m_pMovieInfo->partUrls.size()) return;
    for (const auto& entry : m_pMovieInfo->partUrls[m_pMovieInfo->partIndex]) {
        const int level = entry.first;
        if (level < 1 || level > 4) continue;
        flags[level - 1] = 1;
        if ((level >= 4 && !m_deviceLevel4) || (level == 3 && !m_deviceLevel3)) flags[level - 1] = 0;
    }
}

uint32_t CPlayerControl::GetCurrentDisplayLevel() { return m_pMovieInfo != nullptr ? m_pMovieInfo->displayLevel : 0; }

// Parts and episodes ------------------------------------------------------------------

int CPlayerControl::PlayMovieIndex(int direction, uint32_t index) {
    if (m_pMovieInfo == nullptr) return -1;
    _PlayerMovieInfo& info = *m_pMovieInfo;
    const int32_t type = info.playType;
    const bool relative = index == kNone;
    if (!relative && ((type == PLAY_TYPE_VOD && index == info.episodeIndex) ||
                      (type == PLAY_TYPE_VOD_LOCAL && index == info.localId))) {
        if (m_playPhase == PHASE_MOVIE) SetSeek(0);
        return 0;
    }
    ResetLoadState();
    m_afterCloseAction = AFTER_CLOSE_OTHER_SOURCE;
    const size_t parts = info.partUrls.size();
    const bool next = direction == 1;
    if (type == PLAY_TYPE_VOD_LOCAL) {
        auto moveTo = [&](uint32_t localId) {
            if (localId == kNone || localId == 0) return;  // not known, or none
            info.partIndex = 0;
            info.localId = localId;
            info.downloadable = 0;
            GetVodLocalMovieInfo();
        };
        if (!relative)
            moveTo(index);
        else if (next && info.partIndex + 1 < parts)
            ++info.partIndex;
        else if (next)
            moveTo(info.nextLocalId);
        else if (info.partIndex > 0)
            --info.partIndex;
        else
            moveTo(info.prevLocalId);
    } else if (type == PLAY_TYPE_VOD) {
        auto moveTo = [&](uint32_t episode) {
            info.partIndex = 0;
            info.episodeIndex = episode;
            info.downloadable = 0;
            GetVodMovieInfo();
        };
        if (!relative)
            moveTo(index);
        else if (next && info.partIndex + 1 < parts)
            ++info.partIndex;
        else if (next && info.episodeIndex + 1 < info.episodeCount)
            moveTo(info.episodeIndex + 1);
        else if (!next && info.partIndex > 0)
            --info.partIndex;
        else if (!next && info.episodeIndex > 0)
            moveTo(info.episodeIndex - 1);
    }
    if (m_pMediaPlayer != nullptr) {
        Close(false);
        if (m_owner != nullptr) m_owner->post_empty("rspUpdateTitle:");
    }
    return 0;
}

void CPlayerControl::ContinueAfterClose() {
    if (m_pMovieInfo == nullptr) {
        m_afterCloseAction = AFTER_CLOSE_NOTHING;
        return;
    }
    _PlayerMovieInfo& info = *m_pMovieInfo;
    // A cloud file needs its cookie and a web-local task its id on every open.
    auto open = [&] {
        if (info.playType == PLAY_TYPE_FARCEL)
            PlayMovieAttachCookie();
        else if (info.playType == PLAY_TYPE_WEB_LOCAL)
            PlayMovieUseTaskId();
        else
            PlayMovie();
    };
    if (m_afterCloseAction == AFTER_CLOSE_NEW_LEVEL) {
        open();
    } else if (m_afterCloseAction == AFTER_CLOSE_OTHER_SOURCE) {
        info.resumeSecond = 0;
        info.displayLevel = SelectBestDisplayLevel(info);
        if (AdTestPasses(info.adMediaUrl)) {
            PlayBeforeBatchAds();
        } else {
            open();
            ++s_adsLoadCounter;
        }
    }
    m_afterCloseAction = AFTER_CLOSE_NOTHING;
}

int CPlayerControl::HasPreviousEpisode() {
    if (m_pMovieInfo == nullptr) return 0;
    const _PlayerMovieInfo& info = *m_pMovieInfo;
    if (info.playType == PLAY_TYPE_VOD) return info.partIndex > 0 || info.episodeIndex > 0 ? 1 : 0;
    if (info.playType == PLAY_TYPE_VOD_LOCAL) return info.partIndex > 0 || info.prevLocalId != 0 ? 1 : 0;
    return 0;
}

int CPlayerControl::HasNextEpisode() {
    if (m_pMovieInfo == nullptr) return 0;
    const _PlayerMovieInfo& info = *m_pMovieInfo;
    const bool nextPart = info.partIndex + 1 < info.partUrls.size();
    if (info.playType == PLAY_TYPE_VOD) return nextPart || info.episodeIndex + 1 < info.episodeCount ? 1 : 0;
    if (info.playType == PLAY_TYPE_VOD_LOCAL) return nextPart || info.nextLocalId != 0 ? 1 : 0;
    return 0;
}

void CPlayerControl::RefreshVodLocalMovieInfo() {
    if (m_pMovieInfo != nullptr && m_pMovieInfo->playType == PLAY_TYPE_VOD_LOCAL) GetVodLocalMovieInfo();
}

// Closing ------------------------------------------------------------------------------

int CPlayerControl::Close(bool skipAdEndReport) {
    m_adStartReported = false;
    if (m_playPhase == PHASE_AD && !skipAdEndReport && m_pMovieInfo != nullptr) {
        const _PlayerMovieInfo copy = *m_pMovieInfo;
        ReportAdEnd(copy);
    }
    if (m_preLoadTaskId != 0) preload_stop_task(m_preLoadTaskId);
    const int result = m_pMediaPlayer != nullptr ? m_pMediaPlayer->Close() : -1;
    ClearHostGuests();
    return result;
}

void CPlayerControl::ReleaseDetailSession() {
    if (!m_detailSessionOwned) return;
    if (m_pDetailHost != nullptr && m_pMovieInfo != nullptr)
        m_pDetailHost->RemoveDetailSession(static_cast<int>(m_pMovieInfo->detailSessionId));
    m_detailSessionOwned = false;
}

int CPlayerControl::ExitPlayer(int mode) {
    if (m_pMediaPlayer == nullptr) return -1;
    m_closingEzvId = engine_id();
    ReleaseDetailSession();
    if (mode != 1) return Close(false);
    if (m_closingEzvId == -1) ClearHostGuests();
    return -1;
}

int CPlayerControl::StartVodTask(int start) {
    if (m_pMediaPlayer == nullptr) return -1;
    const int taskId = m_pMediaPlayer->StartVodTask();
    if (start == 1)
        dxe_resume_task(static_cast<uint32_t>(taskId));
    else
        dxe_destroy_vod_task(static_cast<uint32_t>(taskId));
    return 0;
}

// Media player forwards ----------------------------------------------------------------

void CPlayerControl::SetVideoRenderObject(VideoRenderTarget* view) {
    if (m_pMediaPlayer != nullptr) m_pMediaPlayer->SetVideoRenderObject(view);
}
int CPlayerControl::Play() { return m_pMediaPlayer != nullptr ? m_pMediaPlayer->Play() : -1; }
int CPlayerControl::Pause() { return m_pMediaPlayer != nullptr ? m_pMediaPlayer->Pause() : -1; }
void CPlayerControl::SetSeek(int64_t seconds) {
    if (m_pMediaPlayer != nullptr) m_pMediaPlayer->SetSeek(static_cast<int>(seconds));
}

void CPlayerControl::SetSeekByPeekTime(int64_t seconds) {
    uint32_t now = 0;
    zs_time_ms(&now);
    if (m_lastPeekSeekMs >= 0 && static_cast<uint32_t>(now - static_cast<uint32_t>(m_lastPeekSeekMs)) <= 500) return;
    SetSeek(seconds);
    m_lastPeekSeekMs = now;
}

void CPlayerControl::GetCurrentTime(int64_t* seconds) {
    *seconds = 0;
    if (m_pMediaPlayer != nullptr) m_pMediaPlayer->GetCurrentPos(seconds);
}

void CPlayerControl::GetTotalTime(int64_t* seconds) {
    *seconds = 0;
    if (m_pMediaPlayer != nullptr) m_pMediaPlayer->GetTotalTime(seconds);
}

void CPlayerControl::GetPlayPosition(int64_t* position, int64_t* total) {
    *position = *total = 0;
    if (m_pMediaPlayer == nullptr) return;
    *position = m_pMediaPlayer->PositionAtClose();
    *total = m_pMediaPlayer->DurationAtClose();
    if (*total == 0) {
        GetCurrentTime(position);
        GetTotalTime(total);
    }
}

void CPlayerControl::SetPlayerVolume(float volume) {
    if (m_pMediaPlayer != nullptr) m_pMediaPlayer->SetVolume(volume);
}
float CPlayerControl::GetPlayerVolume() { return m_pMediaPlayer != nullptr ? m_pMediaPlayer->GetVolume() : 0; }
void CPlayerControl::GetBufferedSize(int64_t* out) {
    *out = 0;
    if (m_pMediaPlayer != nullptr) m_pMediaPlayer->GetBufferedSize(out);
}
void CPlayerControl::GetBufferedPersent(int* out) {
    *out = 0;
    if (m_pMediaPlayer != nullptr) m_pMediaPlayer->GetBufferedPercent(out);
}
void CPlayerControl::GetDownloadRate(int* out) {
    *out = 0;
    if (m_pMediaPlayer != nullptr) m_pMediaPlayer->GetDownloadRate(out);
}
int CPlayerControl::GetMovieIsDownloaded() { return m_pMediaPlayer != nullptr ? m_pMediaPlayer->GetMovieIsDownloaded() : 0; }
void CPlayerControl::SetPlayerMovieMode(int mode) {
    if (m_pMediaPlayer != nullptr) m_pMediaPlayer->SetPlayerMovieMode(mode);
}
int CPlayerControl::GetPlayerMovieMode() {
    int mode = 0;
    if (m_pMediaPlayer != nullptr) m_pMediaPlayer->GetPlayerMovieMode(&mode);
    return mode;
}
void CPlayerControl::GetMovieSize(int* width, int* height) {
    *width = *height = 0;
    if (m_pMediaPlayer == nullptr) return;
    m_pMediaPlayer->GetVideoWidth(width);
    m_pMediaPlayer->GetVideoHeight(height);
}
int CPlayerControl::GetCurrentEzvObject() { return m_pMediaPlayer != nullptr ? m_pMediaPlayer->GetCurrentEzvHandle() : -1; }
int CPlayerControl::CheckEzvHandleAfterClosed() {
    return m_pMediaPlayer != nullptr ? m_pMediaPlayer->CheckEzvHandleAfterClosed() : -1;
}
int CPlayerControl::IsCurrentEngine(int engineId) {
    return m_pMediaPlayer != nullptr ? m_pMediaPlayer->IsCurrentEzvHandle(engineId) : 0;
}
int CPlayerControl::IsMediaPlayerClosed() { return m_pMediaPlayer != nullptr ? m_pMediaPlayer->IsClosing() : 1; }
void CPlayerControl::ResetMediaPlayerHandle() {
    if (m_pMediaPlayer != nullptr) m_pMediaPlayer->ResetEzvHandle();
}
int CPlayerControl::SetAudioFormat() { return m_pMediaPlayer != nullptr ? m_pMediaPlayer->SetAudioFormat(0, 0, 0) : 0; }
int CPlayerControl::SetVideoRect() { return m_pMediaPlayer != nullptr ? m_pMediaPlayer->SetVideoRect() : 0; }
void CPlayerControl::ClearVideoView() {
    if (m_pMediaPlayer != nullptr) m_pMediaPlayer->ClearVideoView();
}
int CPlayerControl::PlayerDetectHmdi() { return m_pMediaPlayer != nullptr ? m_pMediaPlayer->DetectTVout() : 0; }
int CPlayerControl::OpenHMDI() { return m_pMediaPlayer != nullptr ? m_pMediaPlayer->OpenHMDI() : -1; }
int CPlayerControl::CloseHMDI() { return m_pMediaPlayer != nullptr ? m_pMediaPlayer->CloseHMDI() : -1; }
void CPlayerControl::SetDisableVideoRender(int disable) {
    if (m_pMediaPlayer != nullptr) m_pMediaPlayer->SetDisableVideoRender(disable);
}
int CPlayerControl::GetDisableVideoRender() {
    return m_pMediaPlayer != nullptr ? m_pMediaPlayer->GetDisableVideoRender() : 0;
}

// Movie queries ------------------------------------------------------------------------

void CPlayerControl::BackUpMovieInfo() {
    if (m_pMovieInfo != nullptr) m_backupMovieInfo = *m_pMovieInfo;
}

int CPlayerControl::GetMovieEspisodeInfo(std::string* title, std::string* text) {
    if (m_pDetailHost == nullptr || m_pMovieInfo == nullptr) return 0;
    const _PlayerMovieInfo& info = *m_pMovieInfo;
    m_pDetailHost->GetEpisodeInfo(static_cast<int>(info.detailSessionId), info.episodeIndex, *title, *text);
    if (!info.movieTitle.empty())
        *title = info.episodeTitle.empty() ? info.movieTitle : info.movieTitle + " " + info.episodeTitle;
    if (!info.shortIntro.empty()) *text = info.shortIntro;
    return 1;
}

void CPlayerControl::GetMovieTitles(std::string* movieTitle, std::string* episodeTitle) {
    if (m_pMovieInfo == nullptr) return;
    *movieTitle = m_pMovieInfo->movieTitle;
    *episodeTitle = m_pMovieInfo->episodeTitle;
}

void CPlayerControl::GetDownloadParams(DownloadParams* out) {
    if (m_pMovieInfo == nullptr) return;
    const _PlayerMovieInfo& info = *m_pMovieInfo;
    out->detailSessionId = info.detailSessionId;
    out->movieId = info.movieId;
    out->episodeIndex = info.episodeIndex;
    out->displayLevel = info.displayLevel;
    out->movieType = info.movieType;
    out->series = info.listedEpisodeCount > 1 ? 1 : 0;
    out->posterPath = info.posterPath;
}

int CPlayerControl::GetCurrentMovieCanBeDownload() {
    if (m_pMovieInfo == nullptr || m_pMovieInfo->playType != PLAY_TYPE_VOD || m_pMovieInfo->downloadable != 1) return 1;
    if (m_pLocalHost == nullptr) return 1;
    std::string url;
    return m_pLocalHost->GetVodTaskState(static_cast<int>(m_pMovieInfo->movieId),
                                         static_cast<int>(m_pMovieInfo->episodeIndex), url);
}

int CPlayerControl::GetVODMovieDownloadedPercent() {
    if (m_pMovieInfo == nullptr || m_pMovieInfo->playType != PLAY_TYPE_VOD || m_pMovieInfo->downloadable != 1 ||
        m_pLocalHost == nullptr)
        return 0;
    return m_pLocalHost->GetVodDownloadPercent(static_cast<int>(m_pMovieInfo->movieId),
                                               static_cast<int>(m_pMovieInfo->episodeIndex));
}

int CPlayerControl::GetHasCopyRight() { return m_pMovieInfo != nullptr && m_pMovieInfo->copyright == 1 ? 1 : 0; }
int CPlayerControl::GetPauseAdsMovieId() {
    return m_pMovieInfo != nullptr ? static_cast<int>(m_pMovieInfo->movieId) : -1;
}
int CPlayerControl::GetTrailerTime() { return m_pMovieInfo != nullptr ? static_cast<int>(m_pMovieInfo->trailerTime) : 0; }

void CPlayerControl::ReqEpisodePoster(int index) {
    if (m_pDetailHost != nullptr && m_pMovieInfo != nullptr)
        m_pDetailHost->ReqEpisodePoster(static_cast<int>(m_pMovieInfo->detailSessionId), index, this);
}

void CPlayerControl::ReqRelativePoster(int index) {
    if (m_pDetailHost != nullptr && m_pMovieInfo != nullptr)
        m_pDetailHost->ReqRelativePoster(static_cast<int>(m_pMovieInfo->detailSessionId), index, this);
}

void CPlayerControl::RspEpisodePoster(DetailReqParams* answer) {
    if (answer != nullptr && m_owner != nullptr)
        m_owner->call("RspEpisodePoster:", PostedResult{engine_id(), 0, reinterpret_cast<intptr_t>(answer)});
}

void CPlayerControl::RspRelativePoster(DetailReqParams* answer) {
    if (answer != nullptr && m_owner != nullptr)
        m_owner->call("RspRelativePoster:", PostedResult{engine_id(), 0, reinterpret_cast<intptr_t>(answer)});
}

// The owner and the engine events ---------------------------------------------------------

int PlayerGlueOwner::post(const char* name, const PostedResult& result) {
    return post_to_owner(m_object, name, &result, sizeof(result), false);
}

int PlayerGlueOwner::post_empty(const char* name) { return post_to_owner(m_object, name, nullptr, 0, false); }

int PlayerGlueOwner::call(const char* name, const PostedResult& result) {
    return call_owner(m_object, name, &result, sizeof(result));
}

void PlayerGlueOwner::set_timer(unsigned int timerId, unsigned int milliseconds, bool repeats, TimerFunc callback,
                                void* userData) {
    SetTimer(m_object, timerId, milliseconds, repeats, callback, userData);
}

void PlayerGlueOwner::kill_timer(unsigned int timerId) { KillTimer(m_object, timerId); }

int CPlayerControl::post(const char* name, int engineId, int value, intptr_t third) {
    return m_owner != nullptr ? m_owner->post(name, PostedResult{engineId, value, third}) : -1;
}

void CPlayerControl::RunOnMain(std::function<void(CPlayerControl&)> fn) {
    fnd::RunLoop* loop = fnd::RunLoop::main();
    if (loop == nullptr) {
        fn(*this);
        return;
    }
    std::shared_ptr<CPlayerControl*> alive = m_alive;
    loop->post([alive, fn] {
        if (*alive != nullptr) fn(**alive);
    });
}

// An ad's first open result: its start report goes out on the main loop (the
// report module lives there), then the result, at once and so in order. An
// ad that failed to open was never seen and reports no start.
void CPlayerControl::PlayerPerformOpenCmdHandler(int id, int result) {
    if (m_playPhase == PHASE_AD && result == 0 && !m_adStartReported.exchange(true)) {
        RunOnMain([id, result](CPlayerControl& control) {
            control.ReportAdStart();
            if (control.m_owner != nullptr) control.m_owner->call("rspLoadResult:", PostedResult{id, result, 0});
        });
        return;
    }
    post("rspLoadResult:", id, result);
}
void CPlayerControl::PlayerPerformPlayCmdHandler(int id, int result) { post("rspPlayResult:", id, result); }
void CPlayerControl::PlayerPerformPauseCmdHandler(int id, int result) { post("rspPauseResult:", id, result); }
void CPlayerControl::PlayerPerformSeekCmdHandler(int id, int result) { post("rspSeekResult:", id, result); }
void CPlayerControl::PlayerPerformStopCmdHandler(int id, int result) { post("rspStopResult:", id, result); }
void CPlayerControl::PlayerPerformCloseCmdHandler(int id, int result) { post("rspCloseResult:", id, result); }
void CPlayerControl::PlayerPerformEffectCmdHandler(int, int) {}
void CPlayerControl::PlayerNotifyPlayFileEofHandler(int id, int result) { post("rspEOFResult:", id, result); }
void CPlayerControl::PlayerNotifyPlayingFileErrorHandler(int, int) {}
void CPlayerControl::PlayerNotifyBufferringStateHandler(int id, int state) {
    post("rspPlayerBufferringState:", id, state);
}

// The entry to load is chosen on the main loop: it reads the movie record,
// which a load on the main thread replaces.
void CPlayerControl::PlayerPerformSubtitleHandler(int id, FoundSubtitleList* list) {
    if (list == nullptr || m_owner == nullptr) return;
    auto copy = std::make_shared<std::unique_ptr<FoundSubtitleList>>(new FoundSubtitleList(*list));
    RunOnMain([id, copy](CPlayerControl& control) {
        const int index = control.ChooseSubtitle(copy->get());
        const PostedResult result{id, index, reinterpret_cast<intptr_t>(copy->get())};
        if (control.m_owner != nullptr && control.m_owner->call("setPlayerSubtitleInfo:", result) == 0)
            copy->release();  // the receiver's now
    });
}

int CPlayerControl::ChooseSubtitle(const FoundSubtitleList* list) {
    const int localKey = user_property_get_int("SubTitleLoadThroughLocalKey", "iVistelSetting.xml");
    if (list == nullptr || list->count <= 0 || m_pMovieInfo == nullptr) return 0;
    const _PlayerMovieInfo& info = *m_pMovieInfo;
    if (info.subtitleOption == kNone) return localKey != 0 ? (list->flags & 1) : 0;
    std::string path = info.subtitlePath;
    if (path.empty()) return 0;
    if (path.find("Documents/") == std::string::npos) {
        // The text after the container directory and its '/'.
        const std::string container = host::player_env().app_container_dir;
        const size_t at = container.empty() ? std::string::npos : path.find(container);
        const size_t from = at == std::string::npos ? 0 : at + container.size() + (container.back() == '/' ? 0 : 1);
        path = at == std::string::npos || from > path.size() ? std::string() : path.substr(from);
    }
    const int count = list->count < EZV_SUB_FOUND_MAX ? list->count : EZV_SUB_FOUND_MAX;
    auto entry = [&](int i) { return std::string(list->entries[i], strnlen(list->entries[i], EZV_SUB_TEXT_SIZE)); };
    if (!path.empty()) {
        for (int i = 1; i <= count; ++i) {
            if (entry(i - 1) == path) return i;
            PLAYER_LOG("subtitle %d differs", fnd::Value(i));
        }
    }
    if (static_cast<uint32_t>(list->embedded_count) <= info.subtitleOption) return 0;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 >= path.size()) return 0;
    const std::string base = path.substr(slash + 1);
    for (int j = 0; j < count; ++j)
        if (entry(j) == base) return j + 1;
    return 0;
}

// The ads' reports and queries -----------------------------------------------------------

int CPlayerControl::SendAdReport(const std::string& reportUrl, const std::string& monitorUrl, uint32_t provider) {
    if (m_pReportHost == nullptr || m_pMovieInfo == nullptr) return 0;
    int64_t position = 0, total = 0;
    GetPlayPosition(&position, &total);
    _AdReportInfo report;
    report.clicked = 1;
    report.playLength = static_cast<int>(position != 0 ? position : total);
    report.monitorKind = static_cast<int>(provider);
    report.reportUrl = reportUrl;
    report.monitorUrl = monitorUrl;
    m_pReportHost->Report(report);
    return 1;
}

int CPlayerControl::ReportAdStart() {
    if (m_pMovieInfo == nullptr) return 0;
    return SendAdReport(m_pMovieInfo->adStartReportUrl, m_pMovieInfo->adStartMonitorUrl, m_pMovieInfo->adSdkProvider);
}

int CPlayerControl::ReportWhenClickAds() {
    if (m_pMovieInfo == nullptr) return 0;
    return SendAdReport(m_pMovieInfo->adClickReportUrl, m_pMovieInfo->adClickMonitorUrl, m_pMovieInfo->adSdkProvider);
}

// Only an ad seen to its end (or of no known position) reports its end and
// counts.
int CPlayerControl::ReportAdEnd(const _PlayerMovieInfo& copy) {
    if (m_pReportHost == nullptr) return -1;
    int64_t position = 0, total = 0;
    GetPlayPosition(&position, &total);
    if (position != 0 && position != total && position != total - 1) return 0;
    _AdReportInfo report;
    report.clicked = 1;
    report.playLength = static_cast<int>(position != 0 ? position : total);
    report.monitorKind = static_cast<int>(copy.adSdkProvider);
    report.reportUrl = copy.adEndReportUrl;
    report.monitorUrl = copy.adEndMonitorUrl;
    m_pReportHost->Report(report);
    ++s_adsLoadCounter;
    return 0;
}

void CPlayerControl::PlayNextAdOrMovie() {
    if (m_pMovieInfo == nullptr) return;
    ReqBeforeBatchAdsParams* list = m_pAdsParams;
    if (list != nullptr && list->count > 1 && list->currentIndex > 0 && list->currentIndex < list->count &&
        AdTestPasses(list->entries[list->currentIndex].playUrl)) {
        TakeAd(list->currentIndex);
        list->currentIndex += 1;
        PlayBeforeBatchAds();
        return;
    }
    m_pMovieInfo->displayLevel = SelectBestDisplayLevel(*m_pMovieInfo);
    PlayMovie();
}

int CPlayerControl::GetAdsTotalTime() { return m_pAdsParams != nullptr ? m_pAdsParams->totalLength : 0; }
int CPlayerControl::GetCurAdsTime() { return m_pMovieInfo != nullptr ? static_cast<int>(m_pMovieInfo->adLength) : 0; }
int CPlayerControl::GetRemainingAdsCount() {
    return m_pAdsParams != nullptr ? m_pAdsParams->count - m_pAdsParams->currentIndex + 1 : 0;
}

int CPlayerControl::GetRemainingAdsTotalTime() {
    ReqBeforeBatchAdsParams* list = m_pAdsParams;
    if (list == nullptr) return 0;
    if (list->count > 1 && list->currentIndex >= 2 && list->currentIndex - 2 < ADS_BEFORE_BATCH_MAX &&
        list->remainLength > 0) {
        list->remainLength -= list->entries[list->currentIndex - 2].adLen;
        if (list->remainLength < 0) list->remainLength = 0;
    }
    return list->remainLength;
}

void CPlayerControl::GetAdRelatedUrl(uint32_t* kind, std::string* url) {
    if (m_pMovieInfo == nullptr) return;
    *kind = m_pMovieInfo->adLinkKind;
    *url = m_pMovieInfo->adLinkUrl;
}

// Play records and favourites ------------------------------------------------------------

bool CPlayerControl::CheckEpisodeFlag(bool useBackup) {
    const _PlayerMovieInfo* info = useBackup ? &m_backupMovieInfo : m_pMovieInfo;
    if (m_episodeFlag == -1) {
        m_episodeFlag = 0;  // a failed lookup counts as an ordinary episode
        std::vector<DetailEpisode>* episodes =
            m_pDetailHost != nullptr && info != nullptr
                ? m_pDetailHost->GetEpisodeList(static_cast<int>(info->detailSessionId))
                : nullptr;
        if (episodes != nullptr)
            for (const DetailEpisode& e : *episodes)
                if (static_cast<uint32_t>(e.index) == info->episodeIndex) m_episodeFlag = e.nextEpisode;
    }
    return m_episodeFlag != 0;
}

void CPlayerControl::BackUpPlayerStatus(int64_t position, bool finished, int64_t total) {
    if (m_playPhase == PHASE_AD || m_pMovieInfo == nullptr || m_pHistoryHost == nullptr) return;
    const _PlayerMovieInfo& copy = m_backupMovieInfo;
    const int second = static_cast<int>(static_cast<uint32_t>(position));
    const int length = static_cast<int>(static_cast<uint32_t>(total));
    switch (copy.playType) {
    case PLAY_TYPE_VOD: {
        if (CheckEpisodeFlag(true)) return;
        VodPlayRecord record;
        record.movieId = static_cast<int>(copy.movieId);
        record.episodeIndex = static_cast<int>(copy.episodeIndex);
        record.subId = static_cast<int>(copy.subId);
        record.partIndex = static_cast<int>(copy.partIndex);
        record.playSecond = second;
        record.lengthSeconds = length;
        record.finished = finished;
        record.displayLevel = static_cast<int>(copy.displayLevel);
        record.skipHeader = static_cast<int>(copy.skipHeader);
        record.movieType = static_cast<int>(copy.movieType);
        record.title = copy.movieTitle + " " + copy.episodeTitle;
        record.playUrl = copy.episodeListUrl;
        record.shortIntro = copy.shortIntro;
        record.posterPath = copy.posterPath;
        m_pHistoryHost->AddVodPlayRecord(&record);
        return;
    }
    case PLAY_TYPE_VOD_LOCAL: {
        LocalPlayRecord record;
        record.movieId = static_cast<int>(copy.movieId);
        record.episodeIndex = static_cast<int>(copy.episodeIndex);
        record.partIndex = static_cast<int>(copy.partIndex);
        record.playSecond = second;
        record.finished = finished;
        m_pHistoryHost->AddLocalPlayRecord(&record);
        return;
    }
    case PLAY_TYPE_LOCAL_FILE:
    case PLAY_TYPE_TASK_LOCAL: {
        const std::string container = host::player_env().app_container_dir;
        // A file of the app's own container is read, never written back.
        if (copy.playType == PLAY_TYPE_LOCAL_FILE && !container.empty() &&
            copy.filePath.find(container) != std::string::npos)
            return;
        FilePlayRecord record;
        record.filePath = copy.filePath;
        record.playSecond = second;
        record.subtitleOption = static_cast<int>(copy.subtitleOption);
        record.subtitlePath = copy.subtitlePath;
        record.finished = finished;
        if (copy.playType == PLAY_TYPE_LOCAL_FILE)
            m_pHistoryHost->AddFilePlayRecord(&record);
        else
            m_pHistoryHost->AddTaskPlayRecord(&record);
        return;
    }
    case PLAY_TYPE_WEB_LOCAL: {
        WebLocalPlayRecord record;
        record.taskId = copy.localId;
        record.filePath = copy.filePath;
        record.playSecond = second;
        record.subtitleOption = static_cast<int>(copy.subtitleOption);
        record.subtitlePath = copy.subtitlePath;
        record.finished = finished;
        m_pHistoryHost->AddWebLocalPlayRecord(&record);
        return;
    }
    default: PLAYER_LOG("unknown backup play type:%d", fnd::Value(copy.playType)); return;
    }
}

void CPlayerControl::PlayRecordTimerProc(unsigned int, void* user) {
    CPlayerControl* control = static_cast<CPlayerControl*>(user);
    if (control == nullptr) return;
    control->BackUpMovieInfo();
    int64_t position = 0, total = 0;
    control->GetCurrentTime(&position);
    control->GetTotalTime(&total);
    if (position != 0) control->BackUpPlayerStatus(position, false, total);
}

void CPlayerControl::QueryFavorite(uint32_t movieId) {
    m_favoriteState = 0;
    if (m_playPhase == PHASE_AD || m_pMovieInfo == nullptr || m_pMovieInfo->playType != PLAY_TYPE_VOD ||
        m_pHistoryHost == nullptr)
        return;
    FavoriteRecord record;
    record.movieId = static_cast<int>(movieId);
    record.episodeIndex = -1;  // a favourite of the movie, whichever episode it was kept at
    m_favoriteState = m_pHistoryHost->GetFavorite(&record) == 0 ? 2 : 1;
}

void CPlayerControl::UpdateFavorite(int64_t position, bool finished) {
    if (m_playPhase == PHASE_AD || m_pMovieInfo == nullptr || m_favoriteState != 2 ||
        m_backupMovieInfo.playType != PLAY_TYPE_VOD || m_pHistoryHost == nullptr)
        return;
    const _PlayerMovieInfo& copy = m_backupMovieInfo;
    FavoriteRecord record;
    record.movieId = static_cast<int>(copy.movieId);
    record.movieType = static_cast<int>(copy.movieType);
    record.episodeIndex = static_cast<int>(copy.episodeIndex);
    record.episodeTotal = static_cast<int>(copy.listedEpisodeCount);
    record.episodeCount = static_cast<int>(copy.episodeCount);
    record.displayType = static_cast<int>(copy.displayType);
    record.partIndex = static_cast<int>(copy.partIndex);
    record.playSecond = static_cast<int>(static_cast<uint32_t>(position));
    record.finished = finished;
    record.displayLevel = static_cast<int>(copy.displayLevel);
    record.skipHeader = static_cast<int>(copy.skipHeader);
    record.title = copy.movieTitle;
    record.playUrl = copy.episodeListUrl;
    record.shortIntro = copy.shortIntro;
    record.posterPath = copy.posterPath;
    m_pHistoryHost->AddFavorite(&record);
}

int CPlayerControl::DeleteFavorite(uint32_t movieId) {
    if (m_favoriteState != 2 || m_pHistoryHost == nullptr) return -1;
    int id = static_cast<int>(movieId);
    return m_pHistoryHost->RemoveFavorite(&id);
}

// Subtitles, preload and the application's states -------------------------------------------

void CPlayerControl::SelectPlayerMovieSubtitle(int index) {
    if (m_pMediaPlayer == nullptr) return;
    m_pMediaPlayer->SelectSubtitle(index);
    int chosen = -1;
    std::string name;
    m_pMediaPlayer->GetSubtitleSelection(&chosen, &name);
    if (m_pMovieInfo == nullptr) return;
    m_pMovieInfo->subtitleOption = static_cast<uint32_t>(chosen);
    m_pMovieInfo->subtitlePath = chosen < 0 ? std::string() : name;
}

int CPlayerControl::PreLoadMovie() {
    if (!m_preLoadEnabled || m_pMovieInfo == nullptr || m_pMovieInfo->playType != PLAY_TYPE_VOD) return -1;
    const _PlayerMovieInfo& info = *m_pMovieInfo;
    PlayerPartUrls parts = info.partUrls;
    const uint32_t episode = info.episodeIndex;
    uint32_t fetched = episode;  // the episode whose parts are fetched
    uint32_t part = info.partIndex;
    std::string url;
    auto state = [&](uint32_t e) {
        url.clear();
        return m_pLocalHost != nullptr
                   ? m_pLocalHost->GetVodTaskState(static_cast<int>(info.movieId), static_cast<int>(e), url)
                   : 1;
    };
    if (m_playPhase != PHASE_AD) {
        if (info.partIndex + 1 < parts.size()) {
            if (state(episode) == 3) return 0;
            part = info.partIndex + 1;
        } else if (episode + 1 < info.episodeCount) {
            if (state(episode + 1) == 3) return 0;
            if (m_pDetailHost != nullptr) {
                DetailVodPlayInfo next;
                next.sessionId = static_cast<int32_t>(info.detailSessionId);
                next.episodeIndex = static_cast<int32_t>(episode + 1);
                next.copyright = 1;
                if (m_pDetailHost->GetVodPlayInfo(&next) == 0) parts = std::move(next.playUrls);
            }
            fetched = episode + 1;
            part = 0;
        }
    }
    if (part >= parts.size()) return -1;
    PLAYER_LOG("preload parts:%d", fnd::Value(static_cast<long long>(parts.size())));
    // The download of the episode fetched decides: one that runs or is done
    // needs nothing, a paused one is resumed. (The current episode's own
    // download says nothing about the next one's, and stays as the user left it.)
    const int current = state(fetched);
    if (current == 2 || current == 3) return 0;
    if (current == 5) {
        preload_resume_task(url.c_str(), &m_preLoadTaskId);
        return -1;
    }
    auto it = parts[part].find(static_cast<int>(info.displayLevel));
    if (it == parts[part].end() || it->second.empty()) return -1;
    preload_start_task(it->second.c_str(), &m_preLoadTaskId);
    PLAYER_LOG("preload url:%s task:%d", fnd::Value(LoggableUrl(it->second)),
               fnd::Value(static_cast<long long>(m_preLoadTaskId)));
    return 0;
}

int CPlayerControl::StopPreLoad() {
    if (m_preLoadTaskId != 0) preload_stop_task(m_preLoadTaskId);
    return 1;
}

namespace {
bool OldSystem() {
    const char* version = player_get_os_version();
    return version != nullptr && std::atoi(version) <= 3;
}
}  // namespace

void CPlayerControl::WillResignActive() {
    if (OldSystem() && m_pMediaPlayer != nullptr && engine_id() != -1) ezv_player_set_reader_active(engine_id(), 0);
}

void CPlayerControl::DidBecomeActive() {
    if (OldSystem() && m_pMediaPlayer != nullptr && engine_id() != -1) ezv_player_set_reader_active(engine_id(), 1);
}

void CPlayerControl::DidEnterBackground() {
    int status = 0;
    ezv_player_get_decoder_status(&status);
    if (status != 0 && m_pLocalHost != nullptr) m_pLocalHost->PauseAllTasks();
    if (m_playPhase != PHASE_AD) {
        BackUpMovieInfo();
        int64_t position = 0, total = 0;
        GetPlayPosition(&position, &total);
        BackUpPlayerStatus(position, position == total && total != 0, total);
    }
    ezv_player_set_app_active(0);
    const int id = engine_id();
    if (id != -1) ezv_player_suspend(id);
    if (m_pMediaPlayer != nullptr) m_pMediaPlayer->SetInBackground(1);
    if (m_owner != nullptr) m_owner->kill_timer(kSubtitleTimerId);
}

void CPlayerControl::WillEnterForeground() {
    const int id = engine_id();
    if (id != -1) ezv_player_resume(id);
    if (m_pMediaPlayer != nullptr) m_pMediaPlayer->SetInBackground(0);
    ezv_player_set_app_active(1);
    ezv_player_reopen_audio_all(1);
}
