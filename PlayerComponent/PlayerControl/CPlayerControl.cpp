// The controller's life, closing, the media player forwards, the movie
// queries, and the owner with the engine events. The jobs have files of their
// own: CPlayerControl+Load, +Ads, +LevelsAndEpisodes, +Records and
// +SubtitlesAndPreload.
#include "PlayerControl/CPlayerControl.h"

#include <atomic>
#include <functional>
#include <memory>

#include "PlayerControl/CPlayerControlKits.h"
#include "PlayerControl/MediaPlayer.h"
#include "PlayerControl/PlayerSupport.h"
#include "host/foundation/run_loop.h"
#include "manager/dxe_interface.h"
#include "platform/zs_thread.h"

namespace {

// Atomic, so controllers created on different threads still get different ids. The counter is
// raised before it is read, which makes the first id 1.
std::atomic<int> s_guestCounter{0};

}  // namespace

CPlayerControl::CPlayerControl(PlayerControlOwner* owner) : m_owner(owner), m_guestId(++s_guestCounter) {}

// Emptying the shared token comes first: work that RunOnMain has queued but not yet run then finds
// null and does nothing, instead of reaching a destroyed controller.
CPlayerControl::~CPlayerControl() {
    *m_alive = nullptr;
    if (m_owner != nullptr && m_loadTimerSet) m_owner->kill_timer(kLoadTimeoutTimerId);
    // In this order: the media player's end may still reach the records.
    m_pMediaPlayer.reset();
    m_pMovieInfo.reset();
    m_pAdsParams.reset();
}

// Calling this again while a media player exists only changes the owner and returns 0; the
// settings below are left alone. After UnInit it builds a new player and sets them again.
int CPlayerControl::Init(PlayerControlOwner* owner, int) {
    m_owner = owner;
    if (m_pMediaPlayer != nullptr) return 0;
    m_pMediaPlayer = std::make_unique<CMediaPlayer>(this);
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
    // The owner and the hosts are still set while the player ends, because results that arrive
    // during its UnInit are passed on through post, which needs m_owner.
    if (m_pMediaPlayer != nullptr) {
        m_pMediaPlayer->UnInit();
        m_pMediaPlayer.reset();
    }
    *m_alive = nullptr;
    // A new token rather than the old one refilled: queued work shares the old one, and would run
    // against a controller that has been opened again if that pointer came back.
    m_alive = std::make_shared<CPlayerControl*>(this);
    // The timer can be killed only through the owner, so this has to come before m_owner is
    // cleared. Dropping the flag keeps the destructor from doing it a second time.
    if (m_owner != nullptr && m_loadTimerSet) m_owner->kill_timer(kLoadTimeoutTimerId);
    m_loadTimerSet = false;
    // The guests are cleared once: a second UnInit (the screen's end after
    // its close) may come when the hosts' modules are gone.
    ClearHostGuests();
    // With both pointers null, a later ClearHostGuests does nothing, which is what makes a second
    // UnInit harmless to the hosts.
    m_pAdsHost = nullptr;
    m_pDetailHost = nullptr;
    m_owner = nullptr;
    // The limit is touched only if this controller has set one, and the flag is dropped so that a
    // second UnInit leaves it alone.
    if (m_speedLimitSet) {
        dxe_set_session_download_limit_speed(-1);
        m_speedLimitSet = false;
    }
}

// Called from Close, UnInit and ExitPlayer, so it can run several times for one movie while the
// hosts are set.
void CPlayerControl::ClearHostGuests() {
    if (m_pAdsHost != nullptr) m_pAdsHost->ClearMovieInfoGuest();
    if (m_pDetailHost != nullptr) m_pDetailHost->ClearMovieInfoGuest();
}

// -1 means that no media player exists; callers test for it before they hand the id to the engine
// functions.
int CPlayerControl::engine_id() { return m_pMediaPlayer != nullptr ? m_pMediaPlayer->GetCurrentEzvHandle() : -1; }
// Closing ------------------------------------------------------------------------------

int CPlayerControl::Close(bool skipAdEndReport) {
    // Lets the next ad report its start again; PlayerPerformOpenCmdHandler sets the flag once per
    // ad.
    m_adStartReported = false;
    if (m_playPhase == PHASE_AD && !skipAdEndReport && m_pMovieInfo != nullptr) {
        // The report works on its own copy, which stays unchanged if the movie information is
        // replaced while the report is made.
        const _PlayerMovieInfo copy = *m_pMovieInfo;
        ReportAdEnd(copy);
    }
    // Task id 0 stands for "no preload", as in StopPreLoad.
    if (m_preLoadTaskId != 0) preload_stop_task(m_preLoadTaskId);
    const int result = m_pMediaPlayer != nullptr ? m_pMediaPlayer->Close() : -1;
    ClearHostGuests();
    return result;
}

// A session is removed only if this controller owns it, and at most once per ownership. The flag
// is dropped even when the host or the movie information is gone, and then no removal is
// requested.
void CPlayerControl::ReleaseDetailSession() {
    if (!m_detailSessionOwned) return;
    if (m_pDetailHost != nullptr && m_pMovieInfo != nullptr)
        m_pDetailHost->RemoveDetailSession(static_cast<int>(m_pMovieInfo->detailSessionId));
    m_detailSessionOwned = false;
}

int CPlayerControl::ExitPlayer(int mode) {
    if (m_pMediaPlayer == nullptr) return -1;
    // The handle is noted before anything is closed, while the media player can still tell it.
    m_closingEzvId = engine_id();
    ReleaseDetailSession();
    // Mode 1 does not close here and returns -1; any other mode closes at once and reports the end
    // of a running ad.
    if (mode != 1) return Close(false);
    // With no engine open in mode 1, the hosts let go of their guest here. Otherwise the guest
    // stays registered until Close or UnInit.
    if (m_closingEzvId == -1) ClearHostGuests();
    return -1;
}

// The media player creates the task in both cases; 1 lets it run and any other value destroys it
// again. The 0 returned says that a media player was there, not that the task succeeded.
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
// Without a media player, commands such as this one answer -1, while most of the queries below
// answer 0.
int CPlayerControl::Play() { return m_pMediaPlayer != nullptr ? m_pMediaPlayer->Play() : -1; }
int CPlayerControl::Pause() { return m_pMediaPlayer != nullptr ? m_pMediaPlayer->Pause() : -1; }
void CPlayerControl::SetSeek(int64_t seconds) {
    if (m_pMediaPlayer != nullptr) m_pMediaPlayer->SetSeek(static_cast<int>(seconds));
}

// Limits how often a stream of seek requests reaches the player. Requests that come too early are
// dropped, not kept for later.
void CPlayerControl::SetSeekByPeekTime(int64_t seconds) {
    uint32_t now = 0;
    zs_time_ms(&now);
    // A negative mark means that no such seek has been made yet. The unsigned subtraction survives
    // the wrap of the millisecond clock: from 4294967196 to 300 it gives 400, so that request is
    // dropped.
    if (m_lastPeekSeekMs >= 0 && static_cast<uint32_t>(now - static_cast<uint32_t>(m_lastPeekSeekMs)) <= 500) return;
    SetSeek(seconds);
    // Only a seek that was passed on moves the mark. A steady stream of requests therefore still
    // gets one through each time more than 500 ms have gone by.
    m_lastPeekSeekMs = now;
}

void CPlayerControl::GetCurrentTime(int64_t* seconds) {
    *seconds = 0;
    // The output is zeroed beforehand, so a caller without a media player reads 0 and not an old
    // value. The other getters with output pointers follow the same pattern.
    if (m_pMediaPlayer != nullptr) m_pMediaPlayer->GetCurrentPos(seconds);
}

void CPlayerControl::GetTotalTime(int64_t* seconds) {
    *seconds = 0;
    if (m_pMediaPlayer != nullptr) m_pMediaPlayer->GetTotalTime(seconds);
}

// Gives the position and length that the player noted at its close if there are any, and the live
// ones otherwise, so it can be used before and after closing.
void CPlayerControl::GetPlayPosition(int64_t* position, int64_t* total) {
    *position = *total = 0;
    if (m_pMediaPlayer == nullptr) return;
    *position = m_pMediaPlayer->PositionAtClose();
    *total = m_pMediaPlayer->DurationAtClose();
    // A total of 0 means that no closing values are at hand. Both numbers are then read live, so
    // position and total come from the same source and can be compared, as DidEnterBackground
    // does.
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
// A missing media player counts as closed, hence 1 here where other queries fall back to 0.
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
    // A full copy, which later changes to m_pMovieInfo do not reach; the play record and the
    // favourite are written from it. Without movie information the earlier backup stays as it is.
    if (m_pMovieInfo != nullptr) m_backupMovieInfo = *m_pMovieInfo;
}

int CPlayerControl::GetMovieEspisodeInfo(std::string* title, std::string* text) {
    if (m_pDetailHost == nullptr || m_pMovieInfo == nullptr) return 0;
    const _PlayerMovieInfo& info = *m_pMovieInfo;
    // The host's texts are fetched first and serve as the fallback: the movie information
    // overrides them below wherever its own fields are not empty.
    m_pDetailHost->GetEpisodeInfo(static_cast<int>(info.detailSessionId), info.episodeIndex, *title, *text);
    if (!info.movieTitle.empty())
        *title = info.episodeTitle.empty() ? info.movieTitle : info.movieTitle + " " + info.episodeTitle;
    if (!info.shortIntro.empty()) *text = info.shortIntro;
    return 1;
}

void CPlayerControl::GetMovieTitles(std::string* movieTitle, std::string* episodeTitle) {
    // Without movie information both strings keep what the caller put in them.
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
    // One listed episode gives 0 and twelve give 1; a count of 0 also gives 0.
    out->series = info.listedEpisodeCount > 1 ? 1 : 0;
    out->posterPath = info.posterPath;
}

// The answer is a task state and not a yes or no. 1 is returned when the movie is not an online
// one, is not marked downloadable or has no local host; PreLoadMovie uses the same 1 when it has
// no host to ask.
int CPlayerControl::GetCurrentMovieCanBeDownload() {
    if (m_pMovieInfo == nullptr || m_pMovieInfo->playType != PLAY_TYPE_VOD || m_pMovieInfo->downloadable != 1) return 1;
    if (m_pLocalHost == nullptr) return 1;
    std::string url;
    return m_pLocalHost->GetVodTaskState(static_cast<int>(m_pMovieInfo->movieId),
                                         static_cast<int>(m_pMovieInfo->episodeIndex), url);
}

int CPlayerControl::GetVODMovieDownloadedPercent() {
    // 0 stands both for a download that has not got anywhere and for a movie to which the question
    // does not apply.
    if (m_pMovieInfo == nullptr || m_pMovieInfo->playType != PLAY_TYPE_VOD || m_pMovieInfo->downloadable != 1 ||
        m_pLocalHost == nullptr)
        return 0;
    return m_pLocalHost->GetVodDownloadPercent(static_cast<int>(m_pMovieInfo->movieId),
                                               static_cast<int>(m_pMovieInfo->episodeIndex));
}

// Only the value 1 counts; any other nonzero value gives 0.
int CPlayerControl::GetHasCopyRight() { return m_pMovieInfo != nullptr && m_pMovieInfo->copyright == 1 ? 1 : 0; }
int CPlayerControl::GetPauseAdsMovieId() {
    return m_pMovieInfo != nullptr ? static_cast<int>(m_pMovieInfo->movieId) : -1;
}
int CPlayerControl::GetTrailerTime() { return m_pMovieInfo != nullptr ? static_cast<int>(m_pMovieInfo->trailerTime) : 0; }

// The controller passes itself along as the receiver, and RspEpisodePoster hands the answer on to
// the owner.
void CPlayerControl::ReqEpisodePoster(int index) {
    if (m_pDetailHost != nullptr && m_pMovieInfo != nullptr)
        m_pDetailHost->ReqEpisodePoster(static_cast<int>(m_pMovieInfo->detailSessionId), index, this);
}

void CPlayerControl::ReqRelativePoster(int index) {
    if (m_pDetailHost != nullptr && m_pMovieInfo != nullptr)
        m_pDetailHost->ReqRelativePoster(static_cast<int>(m_pMovieInfo->detailSessionId), index, this);
}

void CPlayerControl::RspEpisodePoster(DetailReqParams* answer) {
    // The answer travels as a plain address inside the integer member, with no copy made and no
    // ownership attached.
    if (answer != nullptr && m_owner != nullptr)
        m_owner->call("RspEpisodePoster:", PostedResult{engine_id(), 0, reinterpret_cast<intptr_t>(answer)});
}

void CPlayerControl::RspRelativePoster(DetailReqParams* answer) {
    if (answer != nullptr && m_owner != nullptr)
        m_owner->call("RspRelativePoster:", PostedResult{engine_id(), 0, reinterpret_cast<intptr_t>(answer)});
}

// The owner and the engine events ---------------------------------------------------------

int PlayerGlueOwner::post(const char* name, const PostedResult& result) {
    // The owner holds its object weakly. The lock gives a strong reference that keeps the object
    // alive for the length of the call; if the object is already gone, the result is -1 and
    // nothing is sent.
    fnd::Ref object = m_object.lock();
    return object ? post_to_owner(object, name, &result, sizeof(result), false) : -1;
}

int PlayerGlueOwner::post_empty(const char* name) {
    fnd::Ref object = m_object.lock();
    return object ? post_to_owner(object, name, nullptr, 0, false) : -1;
}

int PlayerGlueOwner::call(const char* name, const PostedResult& result) {
    fnd::Ref object = m_object.lock();
    return object ? call_owner(object, name, &result, sizeof(result)) : -1;
}

void PlayerGlueOwner::set_timer(unsigned int timerId, unsigned int milliseconds, bool repeats, TimerFunc callback,
                                void* userData) {
    // The reference lives for the whole if statement, so the object cannot disappear between the
    // lock and SetTimer. With the object gone, no timer is set.
    if (fnd::Ref object = m_object.lock()) SetTimer(object, timerId, milliseconds, repeats, callback, userData);
}

void PlayerGlueOwner::kill_timer(unsigned int timerId) {
    if (fnd::Ref object = m_object.lock()) KillTimer(object, timerId);
}

// The way out for the engine events below: engine id, value and an optional third member are
// packed in that order. -1 means that there was no owner to post to.
int CPlayerControl::post(const char* name, int engineId, int value, intptr_t third) {
    return m_owner != nullptr ? m_owner->post(name, PostedResult{engineId, value, third}) : -1;
}

void CPlayerControl::RunOnMain(std::function<void(CPlayerControl&)> fn) {
    fnd::RunLoop* loop = fnd::RunLoop::main();
    // Without a main loop the work runs at once, on the caller's thread, so fn must not count on
    // being deferred.
    if (loop == nullptr) {
        fn(*this);
        return;
    }
    // The token is captured, not this. The shared_ptr keeps the token itself valid after the
    // controller is gone, and its content tells the queued work whether there is still a
    // controller to run on.
    std::shared_ptr<CPlayerControl*> alive = m_alive;
    loop->post([alive, fn] {
        // The pointer is read when the work runs, not when it is queued, so a destructor or UnInit
        // that ran on the main loop in between cancels the work.
        if (*alive != nullptr) fn(**alive);
    });
}

// An ad's first open result: its start report goes out on the main loop (the
// report module lives there), then the result, at once and so in order. An
// ad that failed to open was never seen and reports no start.
void CPlayerControl::PlayerPerformOpenCmdHandler(int id, int result) {
    // The exchange comes last in the condition, so a failed open or an ordinary movie does not use
    // up the flag. It sets the flag and returns the old value in one step: the first successful
    // open of an ad goes into the branch, and a repeated one falls through to the plain post.
    if (m_playPhase == PHASE_AD && result == 0 && !m_adStartReported.exchange(true)) {
        RunOnMain([id, result](CPlayerControl& control) {
            control.ReportAdStart();
            if (control.m_owner != nullptr) control.m_owner->call("rspLoadResult:", PostedResult{id, result, 0});
        });
        return;
    }
    post("rspLoadResult:", id, result);
}
// These forwards send the engine id with each result, which lets the receiver tell a late event of
// an earlier engine from one of the current engine.
void CPlayerControl::PlayerPerformPlayCmdHandler(int id, int result) { post("rspPlayResult:", id, result); }
void CPlayerControl::PlayerPerformPauseCmdHandler(int id, int result) { post("rspPauseResult:", id, result); }
void CPlayerControl::PlayerPerformSeekCmdHandler(int id, int result) { post("rspSeekResult:", id, result); }
void CPlayerControl::PlayerPerformStopCmdHandler(int id, int result) { post("rspStopResult:", id, result); }
void CPlayerControl::PlayerPerformCloseCmdHandler(int id, int result) { post("rspCloseResult:", id, result); }
// Effect results are dropped here and do not reach the owner; the same goes for the playing file
// error below.
void CPlayerControl::PlayerPerformEffectCmdHandler(int, int) {}
void CPlayerControl::PlayerNotifyPlayFileEofHandler(int id, int result) { post("rspEOFResult:", id, result); }
void CPlayerControl::PlayerNotifyPlayingFileErrorHandler(int, int) {}
void CPlayerControl::PlayerNotifyBufferringStateHandler(int id, int state) {
    post("rspPlayerBufferringState:", id, state);
}
