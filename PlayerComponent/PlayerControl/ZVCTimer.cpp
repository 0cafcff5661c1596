/*
 * Maps the player's timer ids to run-loop timers. The loop's callback leads back through
 * timerProc, which looks the id up again before calling the player's function.
 */
#include "PlayerControl/ZVCTimer.h"

const fnd::Class& ZVCTimer::class_info() {
    static const fnd::Class cls = fnd::Class::make<ZVCTimer>("ZVCTimer");
    return cls;
}

ZVCTimer::~ZVCTimer() {
    for (const auto& [id, entry] : m_dictTimers) entry.loop->invalidate(entry.timer);
}

void ZVCTimer::setTimer(unsigned long timerId, double interval, bool repeats, PlayerTimerFunc callback,
                        void* userData) {
    // Runs before the checks, so a null callback still stops the old timer.
    killTimer(timerId);
    fnd::RunLoop* loop = fnd::RunLoop::main();
    if (!loop || !callback) return;
    // The loop holds the registry weakly: a registry that is gone calls nothing.
    std::weak_ptr<ZVCTimer> self = std::static_pointer_cast<ZVCTimer>(weak_from_this().lock());
    fnd::TimerId timer = loop->schedule_timer(interval, repeats, [self, timerId](fnd::TimerId fired) {
        // The locked pointer keeps the registry alive until timerProc returns, even if the
        // callback drops its last owner.
        if (std::shared_ptr<ZVCTimer> registry = self.lock()) registry->timerProc(timerId, fired);
    });
    if (timer) m_dictTimers[timerId] = Entry{loop, timer, repeats, callback, userData};
}

void ZVCTimer::killTimer(unsigned long timerId) {
    auto it = m_dictTimers.find(timerId);
    if (it == m_dictTimers.end()) return;
    Entry entry = it->second;
    m_dictTimers.erase(it);
    entry.loop->invalidate(entry.timer);
}

void ZVCTimer::timerProc(unsigned long timerId, fnd::TimerId timer) {
    auto it = m_dictTimers.find(timerId);
    // Ignores a fire from a timer that this id no longer names.
    if (it == m_dictTimers.end() || it->second.timer != timer) return;
    // A copy, because the callback may kill or replace the map entry.
    Entry entry = it->second;
    entry.callback(static_cast<unsigned int>(timerId), entry.userData);
    if (entry.repeats) return;
    it = m_dictTimers.find(timerId);
    // If the callback set the id again, the timers differ and the new entry stays.
    if (it != m_dictTimers.end() && it->second.timer == timer) m_dictTimers.erase(it);
}
