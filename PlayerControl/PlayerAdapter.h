// PlayerAdapter: the bridge between the player screen and the player
// control, a host object bound to the main thread. Results of the player
// control reach it by operation name (PlayerGlue.h); its timer registry runs
// the player's timers.
#pragma once

#include <memory>

#include "PlayerControl/ZVCTimer.h"
#include "host/foundation/object.h"

class PlayerAdapter : public fnd::Subclass<PlayerAdapter> {
public:
    static const fnd::Class& class_info();
    PlayerAdapter();

    // The adapter's timer registry, made with it and destroyed with it.
    ZVCTimer& cTimer() { return *m_cTimer; }

    // "setTimer:": a PlayerTimerRecord; "killTimer:": a PlayerKillRecord.
    // A record of another size is ignored.
    void setTimer(const fnd::Value& data);
    void killTimer(const fnd::Value& data);

private:
    std::shared_ptr<ZVCTimer> m_cTimer;
};
