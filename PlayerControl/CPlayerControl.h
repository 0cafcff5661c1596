// CPlayerControl: the player's controller. It owns the media player and
// hands every engine event to its owner on the main thread by operation
// name, with a PostedResult {engine id, value, third word}.
#pragma once

#include <cstdint>
#include <utility>

#include "PlayerControl/PlayerGlue.h"  // PostedResult
#include "subtitle/ezv_subtitle.h"

class CMediaPlayer;

// What the controller needs of its owner (the player adapter): posting a
// result by name to the main thread without waiting (0 when posted), and the
// owner's timers.
class PlayerControlOwner {
public:
    using TimerFunc = PlayerTimerFunc;
    virtual ~PlayerControlOwner() = default;
    virtual int post(const char* name, const PostedResult& result) = 0;
    virtual void set_timer(unsigned int timerId, unsigned int milliseconds, bool repeats, TimerFunc callback,
                           void* userData) = 0;
    virtual void kill_timer(unsigned int timerId) = 0;
};

// The owner as the controller sees a host object (the player adapter): each
// call goes through the glue, post_to_owner, SetTimer and KillTimer.
class PlayerGlueOwner : public PlayerControlOwner {
public:
    explicit PlayerGlueOwner(fnd::Ref object) : m_object(std::move(object)) {}
    int post(const char* name, const PostedResult& result) override;
    void set_timer(unsigned int timerId, unsigned int milliseconds, bool repeats, TimerFunc callback,
                   void* userData) override;
    void kill_timer(unsigned int timerId) override;
    const fnd::Ref& object() const { return m_object; }

private:
    fnd::Ref m_object;
};

class CPlayerControl {
public:
    explicit CPlayerControl(PlayerControlOwner* owner);
    virtual ~CPlayerControl();
    CPlayerControl(const CPlayerControl&) = delete;
    CPlayerControl& operator=(const CPlayerControl&) = delete;

    // Creates and initialises the media player; 0, or its failure.
    int Init();
    void UnInit();
    CMediaPlayer* GetMediaPlayer() { return m_pMediaPlayer; }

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

    CMediaPlayer* m_pMediaPlayer = nullptr;
};
