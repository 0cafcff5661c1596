#include "QN/QNCTimer.h"

const fnd::Class& QNCTimer::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNCTimer>("QNCTimer");
    return cls;
}

QNCTimer::~QNCTimer() {
    for (const auto& [number, entry] : dictTimers) entry.loop->invalidate(entry.timer);
}

void QNCTimer::setTimer(uint32_t nTimerID, double interval, bool repeats, QNCTimerFunc pCFunc, void* pUserData) {
    killTimer(nTimerID);
    fnd::RunLoop* loop = fnd::RunLoop::main();
    // The loop holds the table weakly: a table that is gone calls nothing.
    std::weak_ptr<QNCTimer> self = std::static_pointer_cast<QNCTimer>(weak_from_this().lock());
    if (!loop || !pCFunc || self.expired()) return;
    fnd::TimerId timer = loop->schedule_timer(interval, repeats, [self, nTimerID](fnd::TimerId id) {
        if (std::shared_ptr<QNCTimer> table = self.lock()) table->timerProc(nTimerID, id);
    });
    if (timer) dictTimers[nTimerID] = Entry{loop, timer, repeats, pCFunc, pUserData};
}

void QNCTimer::killTimer(uint32_t nTimerID) {
    auto it = dictTimers.find(nTimerID);
    if (it == dictTimers.end()) return;
    Entry entry = it->second;
    dictTimers.erase(it);
    entry.loop->invalidate(entry.timer);
}

void QNCTimer::timerProc(uint32_t nTimerID, fnd::TimerId timer) {
    auto it = dictTimers.find(nTimerID);
    if (it == dictTimers.end() || it->second.timer != timer) return;
    Entry entry = it->second;
    entry.func(nTimerID, entry.userData);
    if (entry.repeats) return;
    it = dictTimers.find(nTimerID);
    if (it != dictTimers.end() && it->second.timer == timer) dictTimers.erase(it);
}
