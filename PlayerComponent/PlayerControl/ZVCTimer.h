// ZVCTimer: the player's timer registry on the main run loop. Each timer
// calls a plain function with its id and user data, once or repeatedly; an
// id names one timer, and setting it again replaces the live one. A one-shot
// timer is removed once it has fired. Main thread only; destroying the
// registry stops every timer it holds.
#pragma once

#include <cstdint>
#include <map>

#include "PlayerControl/PlayerGlue.h"
#include "host/foundation/object.h"
#include "host/foundation/run_loop.h"

class ZVCTimer : public fnd::Subclass<ZVCTimer> {
public:
    static const fnd::Class& class_info();
    ~ZVCTimer() override;

    // Kills a timer of the same id, then schedules one every interval seconds
    // (once unless repeats). Nothing without a main loop or a callback.
    void setTimer(unsigned long timerId, double interval, bool repeats, PlayerTimerFunc callback, void* userData);
    // Nothing when no timer has the id.
    void killTimer(unsigned long timerId);

    bool hasTimer(unsigned long timerId) const { return m_dictTimers.count(timerId) != 0; }
    size_t count() const { return m_dictTimers.size(); }

private:
    struct Entry {
        fnd::RunLoop* loop = nullptr;
        fnd::TimerId timer = 0;
        bool repeats = false;
        PlayerTimerFunc callback = nullptr;
        void* userData = nullptr;
    };
    // A fire: calls the callback with (id, user data), then kills the id of a
    // one-shot timer unless the callback set it anew.
    void timerProc(unsigned long timerId, fnd::TimerId timer);

    std::map<unsigned long, Entry> m_dictTimers;
};
