// CPlayerControl: the player's controller. It turns a play request of one of
// twelve play types into a source (a map display level -> URL per part),
// opens it in its media player, switches level, part and episode, and hands
// every result to its owner on the main thread by operation name with a
// PostedResult {engine id, value, third word}.
//
// It reaches the logic modules through five handles it does not own: the
// detail, ads, local-files and history modules (IMovieInfoHost) and the
// report module (IReportHost). Online movies (types 0 and 11) go through the
// detail module and wait for the ads module's answer; without an ads host
// they open at once. A switch is always: set the after-close action, close
// the engine, and on the close result the owner calls ContinueAfterClose.
// Before an online movie it may play ads in the same engine (the owner
// closes an ad at its end and calls PlayNextAdOrMovie on the close result),
// reporting their start, click and end; it reads and writes play records
// and the favourite, chooses the found subtitle to load, preloads the next
// part or episode and follows the application's states.
//
// While it plays the download engine is limited to 500 (kB/s) for the
// session only (never stored, so a crash leaves no cap); UnInit ends it.
// Everything runs on the main thread but the engine handler slots, which
// only post.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "PlayerControl/PlayerGlue.h"  // PostedResult
#include "PlayerControl/PlayerMovieInfo.h"
#include "iVistelLogic/PlayerHost/IMovieInfoHost.h"
#include "iVistelLogic/PlayerHost/PlayerAdsRecords.h"
#include "subtitle/ezv_subtitle.h"

class CMediaPlayer;
class IReportHost;
class VideoRenderTarget;

// What the controller needs of its owner (the player adapter): a result
// posted by name to the main thread without waiting, or performed at once on
// the calling thread (0 when it reached the owner), and the owner's timers.
class PlayerControlOwner {
public:
    using TimerFunc = PlayerTimerFunc;
    virtual ~PlayerControlOwner() = default;
    virtual int post(const char* name, const PostedResult& result) = 0;
    virtual int post_empty(const char* name) = 0;  // a name without data
    virtual int call(const char* name, const PostedResult& result) = 0;
    virtual void set_timer(unsigned int timerId, unsigned int milliseconds, bool repeats, TimerFunc callback,
                           void* userData) = 0;
    virtual void kill_timer(unsigned int timerId) = 0;
};

// The owner as the controller sees a host object (the player adapter): each
// call goes through the glue, post_to_owner, call_owner, SetTimer and
// KillTimer, while the object lives; once it is gone nothing arrives (-1).
// The object is held weakly: it owns the controller that holds its owner.
class PlayerGlueOwner : public PlayerControlOwner {
public:
    explicit PlayerGlueOwner(fnd::WeakRef object) : m_object(std::move(object)) {}
    int post(const char* name, const PostedResult& result) override;
    int post_empty(const char* name) override;
    int call(const char* name, const PostedResult& result) override;
    void set_timer(unsigned int timerId, unsigned int milliseconds, bool repeats, TimerFunc callback,
                   void* userData) override;
    void kill_timer(unsigned int timerId) override;

private:
    fnd::WeakRef m_object;
};

class CPlayerControl : public IMovieInfoGuest {
public:
    enum {
        kSubtitleTimerId = 6100000,
        kPlayRecordTimerId = 6100001,
        kLoadTimeoutTimerId = 6100002,
        kLoadTimeoutMs = 35000,
        kPlayerSpeedLimit = 500,
    };
    // What a close result leads to.
    enum AfterClose { AFTER_CLOSE_OTHER_SOURCE = 0, AFTER_CLOSE_NEW_LEVEL = 1, AFTER_CLOSE_NOTHING = 2 };
    // m_playPhase.
    enum PlayPhase { PHASE_MOVIE = 0, PHASE_AD = 1, PHASE_LOADING = 2 };

    explicit CPlayerControl(PlayerControlOwner* owner = nullptr);
    virtual ~CPlayerControl();
    CPlayerControl(const CPlayerControl&) = delete;
    CPlayerControl& operator=(const CPlayerControl&) = delete;

    // IMovieInfoGuest; the hosts call these on the main thread.
    int CheckGuestId(int guestId) override { return guestId == m_guestId ? 1 : 0; }
    void RspVodMovieInfoFromDetail(DetailVodMovieInfo* answer) override;
    void RspEpisodePoster(DetailReqParams* answer) override;
    void RspRelativePoster(DetailReqParams* answer) override;
    void RspBeforeBatchAds(ReqBeforeBatchAdsParams* answer) override;

    // The first call creates and initialises the media player (its result);
    // a later one keeps it and the device flags and answers 0. Both store
    // the owner.
    int Init(PlayerControlOwner* owner, int ignored = 0);
    int Init() { return Init(m_owner); }
    // Ends the media player, makes the hosts forget this guest, ends the
    // session's speed limit; the owner is forgotten.
    void UnInit();
    CMediaPlayer* GetMediaPlayer() { return m_pMediaPlayer.get(); }

    void SetDetailHost(IMovieInfoHost* host) { m_pDetailHost = host; }
    void SetAdsHost(IMovieInfoHost* host) { m_pAdsHost = host; }
    void SetLocalHost(IMovieInfoHost* host) { m_pLocalHost = host; }
    void SetHistoryHost(IMovieInfoHost* host) { m_pHistoryHost = host; }
    void SetReportHost(IReportHost* host) { m_pReportHost = host; }

    void SetVideoRenderObject(VideoRenderTarget* view);
    // -1 without a request, else 0: the source opens, or is asked for.
    int Load(const PlayerLoadRequest* request);
    int Play();
    int Pause();
    int Close(bool skipAdEndReport);
    int ExitPlayer(int mode);
    void SetSeek(int64_t seconds);
    void SetSeekByPeekTime(int64_t seconds);  // at most one seek per 500 ms
    void GetCurrentTime(int64_t* seconds);
    void GetTotalTime(int64_t* seconds);
    // Where the engine stood when it was about to close; read now when it
    // had no duration then.
    void GetPlayPosition(int64_t* position, int64_t* total);
    void SetPlayerVolume(float volume);
    float GetPlayerVolume();
    // 0 and the engine closes for the new level; -1 for the current level or
    // one the part lacks.
    int SetMovieDisplayLevel(int level);
    void GetBufferedSize(int64_t* out);
    void GetBufferedPersent(int* out);
    void GetDownloadRate(int* out);
    int GetMovieIsDownloaded();
    void SetPlayerMovieMode(int mode);
    int GetPlayerMovieMode();
    void GetMovieSize(int* width, int* height);
    // 1 the task behind the source downloads on as a normal download, else
    // its playback use ends; -1 without a media player.
    int StartVodTask(int start);
    // direction 1 next, else previous; index -1: the one next to the current.
    int PlayMovieIndex(int direction, uint32_t index);
    // Called by the owner on a close result while a switch is pending.
    void ContinueAfterClose();
    // After a load result of 0: the resume point, or the end of the opening.
    void AdjustPositionAfterLoad();
    void BackUpMovieInfo();

    int GetMovieEspisodeInfo(std::string* title, std::string* text);
    void GetMovieTitles(std::string* movieTitle, std::string* episodeTitle);
    int HasPreviousEpisode();
    int HasNextEpisode();
    void GetMovieDisplayLevelInfo(int flags[4]);
    uint32_t GetCurrentDisplayLevel();
    void GetDownloadParams(DownloadParams* out);
    int GetCurrentMovieCanBeDownload();
    int GetVODMovieDownloadedPercent();
    int GetHasCopyRight();
    int GetPauseAdsMovieId();
    int GetTrailerTime();
    void SetSkipMovieHeader(bool skip) { m_skipMovieHeader = skip; }
    void SetSkipAdvertisement(bool skip) { m_skipAds = skip; }
    void ReqEpisodePoster(int index);
    void ReqRelativePoster(int index);
    int GetCurrentEzvObject();
    int CheckEzvHandleAfterClosed();
    int IsCurrentEngine(int engineId);
    int IsMediaPlayerClosed();
    int IsClosingEngine(int engineId) { return engineId == m_closingEzvId ? 1 : 0; }
    void RefreshVodLocalMovieInfo();
    void ResetMediaPlayerHandle();
    int SetAudioFormat();
    int SetVideoRect();
    int GetPlayPhase() const { return m_playPhase; }
    bool IsSwitchPending() const { return m_afterCloseAction != AFTER_CLOSE_NOTHING; }
    int GetBackupPlayType() const { return m_backupMovieInfo.playType; }
    _PlayerMovieInfo* GetMovieInfo() { return m_pMovieInfo.get(); }
    const ReqBeforeBatchAdsParams* GetAdsParams() const { return m_pAdsParams.get(); }
    void ClearVideoView();
    int PlayerDetectHmdi();
    int OpenHMDI();
    int CloseHMDI();
    void SetDisableVideoRender(int disable);
    int GetDisableVideoRender();
    int DownloadPlayingMovie() { return 0; }
    // The playing episode's flag from the detail list, read once per load
    // result (ResetEpisodeFlag): nonzero, the episode may not be downloaded.
    bool CheckCurrentEpisodeFlag() { return CheckEpisodeFlag(false); }
    void ResetEpisodeFlag() { m_episodeFlag = -1; }

    // The ad span N and the count C of movie starts and ads seen to their end.
    static uint32_t AdsSpan();
    static uint32_t AdsLoadCounter();

    // The ads before the movie. After an ad's close result: the next ad of
    // the list when it passes the ad test, else the movie.
    void PlayNextAdOrMovie();
    int GetAdsTotalTime();
    int GetCurAdsTime();
    int GetRemainingAdsCount();
    // Each call while the second or a later ad plays first takes off the
    // length of the ad before it.
    int GetRemainingAdsTotalTime();
    void GetAdRelatedUrl(uint32_t* kind, std::string* url);
    int ReportWhenClickAds();  // 1 sent, 0 not

    // Play records, written from the backup copy (BackUpMovieInfo); nothing
    // while an ad plays. Seconds; the low 32 bits are stored.
    void BackUpPlayerStatus(int64_t position, bool finished, int64_t total);
    // The 60 s tick of the owner's timer 6100001; user data is the controller.
    static void PlayRecordTimerProc(unsigned int timerId, void* user);
    // Favourites of online movies: state 0 not asked, 1 not one, 2 one.
    void QueryFavorite(uint32_t movieId);
    void UpdateFavorite(int64_t position, bool finished);
    int DeleteFavorite(uint32_t movieId);  // -1 unless the state is 2
    int GetFavoriteState() const { return m_favoriteState; }
    void SetFavoriteState(int state) { m_favoriteState = state; }

    // Selects the found subtitle (0 off) and keeps the choice in the record.
    void SelectPlayerMovieSubtitle(int index);
    // Which entry of a found list to load, 1-based (0 none), by the record's
    // last choice or, with none recorded, the list's own wish. Main thread.
    int ChooseSubtitle(const FoundSubtitleList* list);

    // Fetches the next part or episode ahead: 0 started or not needed, -1
    // nothing to fetch (or a paused task resumed), and preloading then stops.
    int PreLoadMovie();
    int StopPreLoad();
    void SetPreLoadEnabled(bool enabled) { m_preLoadEnabled = enabled; }

    void WillResignActive();
    void DidBecomeActive();
    void DidEnterBackground();
    void WillEnterForeground();

    // Engine events, called on the engine's threads; each posts and returns.
    virtual void PlayerPerformOpenCmdHandler(int engineId, int result);
    virtual void PlayerPerformPlayCmdHandler(int engineId, int result);
    virtual void PlayerPerformPauseCmdHandler(int engineId, int result);
    virtual void PlayerPerformSeekCmdHandler(int engineId, int result);
    virtual void PlayerPerformStopCmdHandler(int engineId, int result);
    virtual void PlayerPerformCloseCmdHandler(int engineId, int result);
    virtual void PlayerPerformEffectCmdHandler(int engineId, int result);
    virtual void PlayerNotifyPlayFileEofHandler(int engineId, int result);
    virtual void PlayerNotifyPlayingFileErrorHandler(int engineId, int result);
    virtual void PlayerNotifyBufferringStateHandler(int engineId, int state);
    // Posts "setPlayerSubtitleInfo:" with a heap copy of the list in the
    // third word (the engine may free its list first); the receiver deletes
    // it, or this when nothing was posted.
    virtual void PlayerPerformSubtitleHandler(int engineId, FoundSubtitleList* list);

    PlayerControlOwner* m_owner;
    int m_guestId;

private:
    int post(const char* name, int engineId, int value, intptr_t third = 0);
    int engine_id();

    void ResetLoadState();
    // One row a play type (CPlayerControl+Load.cpp): what the request brings
    // into the movie record, the source (its URLs made from the record's
    // URL, or read from a module; an online movie's come later), and how it
    // opens.
    struct PlayTypeRow {
        int32_t playType;
        void (*take)(const PlayerLoadRequest& request, _PlayerMovieInfo& info);
        int (*makeUrls)(const PlayerUrlSource& source, PlayerPartUrls* parts);  // or null
        void (CPlayerControl::*readSource)();                                   // or null
        void (CPlayerControl::*open)();
    };
    static const PlayTypeRow kPlayTypes[];
    static const PlayTypeRow* FindPlayType(int32_t playType);
    static void TakeVodRequest(const PlayerLoadRequest& request, _PlayerMovieInfo& info);
    static void TakeVodLocalRequest(const PlayerLoadRequest& request, _PlayerMovieInfo& info);
    static void TakeLocalFileRequest(const PlayerLoadRequest& request, _PlayerMovieInfo& info);
    static void TakeLinkRequest(const PlayerLoadRequest& request, _PlayerMovieInfo& info);  // types 3, 5, 7, 9
    static void TakeTaskRequest(const PlayerLoadRequest& request, _PlayerMovieInfo& info);  // types 4, 10
    static void TakeFarcelRequest(const PlayerLoadRequest& request, _PlayerMovieInfo& info);
    void LoadOnlineMovie();
    // The sources of the play types.
    void GetVodMovieInfo();
    void ReqVodMovieInfo();
    void ApplyVodPlayRecord(bool stepNeedsSwitchState);
    void GetVodLocalMovieInfo();
    void GetLocalTaskInfo();  // types 4 and 10
    void ReplaceOneUrlSource(int (*make)(const PlayerUrlSource&, PlayerPartUrls*));
    void ReqBeforeBatchAds();
    bool AdTestPasses(const std::string& adMediaUrl) const;
    void TakeAd(int index);
    void PlayBeforeBatchAds();
    void OpenMovieWithoutAds();

    uint32_t SelectBestDisplayLevel(const _PlayerMovieInfo& info) const;
    uint32_t HighestPlayableLevel(const std::map<int, std::string>& urls, uint32_t fallback) const;
    static std::string PreparePlayMovie(const _PlayerMovieInfo& info);
    void LoadPlayRecord();
    void PlayMovie();
    void PlayMovieAttachCookie();
    void PlayBestLevelAttachCookie();
    void PlayMovieUseTaskId();
    // The common end of the three: the play type posted, then the time-out;
    // a load the media player refused is answered at once instead.
    void AfterMovieLoad(int loadResult);
    void NotifyMoviePlayType();
    void StartLoadTimeout();
    static void LoadTimeoutTimerProc(unsigned int timerId, void* user);
    void NotifyLoadTimeout();
    void ReleaseDetailSession();
    void ClearHostGuests();
    int ReportAdStart();
    int ReportAdEnd(const _PlayerMovieInfo& copy);
    // The ad report of the record's ad, when a report host exists: 1 sent.
    int SendAdReport(const std::string& reportUrl, const std::string& monitorUrl, uint32_t provider);
    bool CheckEpisodeFlag(bool useBackup);
    // Runs fn on the main loop while this controller lives (at once without
    // a main loop).
    void RunOnMain(std::function<void(CPlayerControl&)> fn);

    std::unique_ptr<_PlayerMovieInfo> m_pMovieInfo;
    _PlayerMovieInfo m_backupMovieInfo;
    IMovieInfoHost* m_pDetailHost = nullptr;
    IMovieInfoHost* m_pAdsHost = nullptr;
    IMovieInfoHost* m_pLocalHost = nullptr;
    IMovieInfoHost* m_pHistoryHost = nullptr;
    IReportHost* m_pReportHost = nullptr;
    std::unique_ptr<CMediaPlayer> m_pMediaPlayer;
    int32_t m_closingEzvId = 0;
    int32_t m_afterCloseAction = AFTER_CLOSE_NOTHING;
    std::atomic<int32_t> m_playPhase{PHASE_LOADING};  // read by the engine's open handler
    bool m_detailSessionOwned = false;
    bool m_deviceLevel3 = false;
    bool m_deviceLevel4 = false;
    bool m_preLoadEnabled = true;
    bool m_skipMovieHeader = false;
    bool m_skipAds = true;
    std::atomic<bool> m_adStartReported{false};
    bool m_speedLimitSet = false;
    bool m_loadTimerSet = false;
    uint32_t m_preLoadTaskId = 0;
    int32_t m_episodeFlag = -1;
    int32_t m_favoriteState = 0;
    std::unique_ptr<ReqBeforeBatchAdsParams> m_pAdsParams;
    int64_t m_lastPeekSeekMs = -1;
    // Main-loop tasks reach the controller only while this holds it.
    std::shared_ptr<CPlayerControl*> m_alive = std::make_shared<CPlayerControl*>(this);

    // The ad span N (0 until the first online load sets it) and the count C
    // of movie starts and ads seen to their end. Main thread only.
    static inline uint32_t s_adsSpan = 0;
    static inline uint32_t s_adsLoadCounter = 0;
};
