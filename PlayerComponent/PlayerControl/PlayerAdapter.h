// PlayerAdapter: the one object through which the player screen drives
// playback, a host object bound to the main thread. It owns the player
// control (made by "InitPlayer:", deleted with the adapter) and the timer
// registry on which the player's timers run (PlayerGlue.h).
//
// The screen sends every command by operation name with one parameter
// Value through playerAdapterCallFunc; an operation the adapter lacks
// answers nil. Without a player control setters do nothing and getters
// answer fixed defaults; nothing is reported as an error. Results of the
// player control arrive posted by name and go to the delegate (the screen,
// held weakly) as its own operations; with no delegate they are dropped.
//
// Posted results of an engine instance that is no longer current are
// dropped, and so are command results while the media player closes. After
// a successful load the adapter sends the screen the movie's detail, episode
// (sorted and titled "第%s集"), related, local-episode and favourite lists.
//
// Timers: 6100001 the play-record tick (60 s, set on a successful load and
// in the foreground, killed in the background, at the end of a file and on
// the close result); the adapter's destruction kills 6100000 to 6100002.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "PlayerControl/PlayerMovieInfo.h"
#include "QN/QNCTimer.h"
#include "host/foundation/object.h"

class CPlayerControl;
struct DetailReqParams;
class IMovieInfoHost;
class IReportHost;
class PlayerControlOwner;
struct PostedResult;
class VideoRenderTarget;

// The video view's handle as "setVideoRenderHandle:" takes it.
class VideoRenderHandle : public fnd::Subclass<VideoRenderHandle> {
public:
    static const fnd::Class& class_info();
    VideoRenderHandle() = default;
    explicit VideoRenderHandle(std::shared_ptr<VideoRenderTarget> v) : view(std::move(v)) {}
    std::shared_ptr<VideoRenderTarget> view;
};

// The play request from the screen's array: [0] the play type, then the
// fields of that type; texts that do not fit their field stay empty. Type
// 0's episode -1 becomes the history host's last played episode (0 when it
// has none; -1 stays without a host). False, and a zero request, for a
// value that is not an array.
bool player_load_request_from_array(const fnd::Value& items, IMovieInfoHost* history, PlayerLoadRequest* out);

// The movie detail and episode data addresses on the data host of the
// service hosts in force (QNServiceHosts): "http://<data host>/" + prefix +
// data name + "/<id / 1000>/<id>.json".
std::string qn_construct_detail_url(int movieId, int movieType);
std::string qn_construct_episode_url(int movieId, int movieType);

// "第%s集" for a text of digits and "." (not empty); any other text as it is.
std::string player_episode_title(const std::string& title);

// Every message the adapter sends its delegate (the screen's operations);
// the questions it asks (playerState, isInSmallWidMode,
// isOpenMovieFailedAlertViewShow) are not among them.
std::span<const char* const> player_adapter_screen_messages();

class PlayerAdapter : public fnd::Subclass<PlayerAdapter> {
public:
    static constexpr int kPlayRecordTimerMs = 60000;
    static const fnd::Class& class_info();
    PlayerAdapter();
    ~PlayerAdapter() override;

    // The adapter's timer registry, made with it and destroyed with it.
    QNCTimer& cTimer() { return *m_cTimer; }
    CPlayerControl* playerControl() const { return m_pPlayerControl.get(); }
    fnd::Ref delegate() const { return m_delegate.lock(); }
    void setDelegate(const fnd::Ref& delegate) { m_delegate = delegate; }

    // "setTimer:": a PlayerTimerRecord; "killTimer:": a PlayerKillRecord.
    // A record of another size is ignored.
    void setTimer(const fnd::Value& data);
    void killTimer(const fnd::Value& data);

    // The screen's operations, one row each in the class table under the
    // selector of the same name ("InitPlayer:", "getPlayerVolume:", ...;
    // "qn_constructDetailUrl:type:" and "qn_constructEpisodeUrl:type:" for
    // the two URL builders). Without a player control the setters do nothing
    // and the getters answer their fixed defaults.
    fnd::Value InitPlayer(const fnd::Value&);
    void UnInitPlayer(const fnd::Value&);
    void loadPlugin(const fnd::Value&);
    void setVideoRenderHandle(const fnd::Value&);
    void reqPlayerLoad(const fnd::Value&);
    void reqPlayerClose(const fnd::Value&);
    void setPlayerVolume(const fnd::Value&);
    fnd::Value getPlayerVolume(const fnd::Value&);
    void setPlayerSeek(const fnd::Value&);
    void setPlayerSeekByPeekTime(const fnd::Value&);
    fnd::Value getPlayerCurrentTime(const fnd::Value&);
    void setPlayerPlay(const fnd::Value&);
    fnd::Value getPlayerMovieTotalTime(const fnd::Value&);
    void setPlayerMovieMode(const fnd::Value&);
    fnd::Value getPlayerMovieMode(const fnd::Value&);
    void SelectPlayerMovieSubtitle(const fnd::Value&);
    void setPlayerMovieLevel(const fnd::Value&);
    void setPlayerVideoLogo(const fnd::Value&);
    void setPlayerHMDI(const fnd::Value&);
    fnd::Value playerDetectHmdi(const fnd::Value&);
    fnd::Value getPlayerMovieBufferedSize(const fnd::Value&);
    fnd::Value getPlayerBufferedPercent(const fnd::Value&);
    fnd::Value getPlayerDownloadRate(const fnd::Value&);
    fnd::Value getMovieIsDownloaded(const fnd::Value&);
    fnd::Value getVODMovieDownloadedPercent(const fnd::Value&);
    void startVodTask(const fnd::Value&);
    fnd::Value getMovieEspisodeInfo(const fnd::Value&);
    void setPlayerEspisode(const fnd::Value&);
    fnd::Value getCurrentAdjacentInfo(const fnd::Value&);
    void reqEpisodePoster(const fnd::Value&);
    void reqRelativePoster(const fnd::Value&);
    fnd::Value getMovieDisplayLevelInfo(const fnd::Value&);
    fnd::Value getCurrentDisplayLevel(const fnd::Value&);
    fnd::Value getMovieSize(const fnd::Value&);
    fnd::Value getDownloadParams(const fnd::Value&);
    fnd::Value getCurrentMovieCanBeDownload(const fnd::Value&);
    fnd::Value downloadPlayingMovie(const fnd::Value&);
    void skipAdvertisement(const fnd::Value&);
    void skipMovieHeader(const fnd::Value&);
    fnd::Value getCurrentPlayAds(const fnd::Value&);
    fnd::Value getAdsTotalTime(const fnd::Value&);
    fnd::Value getCurAdsTime(const fnd::Value&);
    fnd::Value getRemainingAdsTotalTime(const fnd::Value&);
    fnd::Value getRemainingAdsCount(const fnd::Value&);
    fnd::Value getAdRelatedUrl(const fnd::Value&);
    void playerCloseAds(const fnd::Value&);
    void reportWhenClickAds(const fnd::Value&);
    fnd::Value getPauseAdsParams(const fnd::Value&);
    fnd::Value getHasCopyRight(const fnd::Value&);
    fnd::Value getPlayerMovieTrailerTime(const fnd::Value&);
    void setPreLoadMovie(const fnd::Value&);
    void preLoadMovie(const fnd::Value&);
    void stopPreLoad(const fnd::Value&);
    void setDisableVideoRender(const fnd::Value&);
    fnd::Value getDisableVideoRender(const fnd::Value&);
    fnd::Value clearVideoView(const fnd::Value&);
    void addOrDeleteVodFavoriteToHistory(const fnd::Value&);
    void zvApplicationWillResignActive(const fnd::Value&);
    void zvApplicationDidBecomeActive(const fnd::Value&);
    void zvApplicationWillEnterForeground(const fnd::Value&);
    void zvApplicationDidEnterBackground(const fnd::Value&);
    fnd::Value qn_constructDetailUrl(const fnd::Value&);
    fnd::Value qn_constructEpisodeUrl(const fnd::Value&);

    // The player control's posted results (PlayerAdapterResponses.cpp), one
    // row each under the selector of the same name; a result of an engine
    // instance that is no longer current is dropped.
    void rspInitResult(const fnd::Value&);
    void rspLoadResult(const fnd::Value&);
    void rspEOFResult(const fnd::Value&);
    void rspCloseResult(const fnd::Value&);
    void rspPlayResult(const fnd::Value&);
    void rspPauseResult(const fnd::Value&);
    void rspSeekResult(const fnd::Value&);
    void rspStopResult(const fnd::Value&);
    void rspPlayerBufferringState(const fnd::Value&);
    void rspPlayType(const fnd::Value&);
    void rspUpdateTitle(const fnd::Value&);
    void RspEpisodePoster(const fnd::Value&);
    void RspRelativePoster(const fnd::Value&);
    void setPlayerSubtitleInfo(const fnd::Value&);
    void loadMovieTimeoutProc(const fnd::Value&);
    void handleDetailEpisodesAndRelativesInfo();
    void handleScanLocalVodNum();

private:
    struct Hosts {
        IMovieInfoHost* detail = nullptr;
        IMovieInfoHost* ads = nullptr;
        IMovieInfoHost* history = nullptr;
        IMovieInfoHost* local = nullptr;
        IReportHost* report = nullptr;
    };
    // Sends one message to the delegate; nil when none is connected or it
    // lacks the operation.
    fnd::Value tell(const char* name, const fnd::Value& argument = fnd::Value());
    void setPlayerClose(const fnd::Value& force);
    void setPlayRecordTimer();
    // The posted results' helpers: the result's engine is the one playing
    // (and not closing); the delegate has the operation.
    bool isCurrent(const PostedResult& r) const;
    bool isOpenAndCurrent(const PostedResult& r) const;
    bool delegateAsks(const char* name) const;
    void killPlayRecordTimer();
    void tellPostedValue(const char* name, const fnd::Value& data, bool evenClosing);
    const DetailReqParams* posterOfSession(const fnd::Value& data) const;
    void tellPoster(const char* name, const DetailReqParams& answer, int index);
    int relatedIndex(int session, int movieId) const;

    std::unique_ptr<CPlayerControl> m_pPlayerControl;
    std::unique_ptr<PlayerControlOwner> m_owner;
    Hosts m_hosts;
    std::shared_ptr<VideoRenderTarget> m_view;  // kept while the media player may draw into it
    uint32_t m_scanLocalVodNum = 0;
    bool m_bGetDetailInfo = false;
    fnd::WeakRef m_delegate;
    std::shared_ptr<QNCTimer> m_cTimer;
};

// Adds the posted result operations to the adapter's table.
void player_adapter_define_responses(fnd::Class::Builder<PlayerAdapter>& ops);

// The screen's side: connect sets the adapter's delegate, disconnect clears
// it (both true; false for a missing adapter). The call answers nil for a
// missing receiver, name or adapter, an operation the adapter lacks, or one
// that returns nothing (logged); else the operation's result.
bool connectToPlayerAdapter(const fnd::Ref& object, const fnd::Ref& adapter);
bool disconnectFromPlayerAdapter(const fnd::Ref& adapter);
fnd::Value playerAdapterCallFunc(const fnd::Object* receiver, const char* name, const fnd::Value& param,
                                 const fnd::Ref& adapter);
