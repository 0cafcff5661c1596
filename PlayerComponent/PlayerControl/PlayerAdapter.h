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
#include "PlayerControl/ZVCTimer.h"
#include "host/foundation/object.h"

class CPlayerControl;
class IMovieInfoHost;
class IReportHost;
class PlayerControlOwner;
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
    ZVCTimer& cTimer() { return *m_cTimer; }
    CPlayerControl* playerControl() const { return m_pPlayerControl; }
    fnd::Ref delegate() const { return m_delegate.lock(); }
    void setDelegate(const fnd::Ref& delegate) { m_delegate = delegate; }

    // "setTimer:": a PlayerTimerRecord; "killTimer:": a PlayerKillRecord.
    // A record of another size is ignored.
    void setTimer(const fnd::Value& data);
    void killTimer(const fnd::Value& data);

private:
    friend struct PlayerAdapterResponses;  // the posted results, PlayerAdapterResponses.cpp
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

    CPlayerControl* m_pPlayerControl = nullptr;
    std::unique_ptr<PlayerControlOwner> m_owner;
    Hosts m_hosts;
    std::shared_ptr<VideoRenderTarget> m_view;  // kept while the media player may draw into it
    uint32_t m_scanLocalVodNum = 0;
    bool m_bGetDetailInfo = false;
    fnd::WeakRef m_delegate;
    std::shared_ptr<ZVCTimer> m_cTimer;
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
