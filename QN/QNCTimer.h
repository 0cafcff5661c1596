// QNCTimer: numbered timers on the main run loop, each calling a plain
// function with its number and a user pointer, once or repeatedly. A number
// names one timer: setting it again replaces the running one. Main thread
// only; the table is owned by a shared_ptr and goes before the loop does.
#pragma once

#include <cstdint>
#include <map>

#include "host/foundation/object.h"
#include "host/foundation/run_loop.h"

using QNCTimerFunc = void (*)(unsigned int nTimerID, void* pUserData);

class QNCTimer : public fnd::Subclass<QNCTimer> {
public:
    static const fnd::Class& class_info();
    ~QNCTimer() override;

    // Stops a timer of that number, then schedules the callback every interval
    // seconds (once when repeats is false) on the main loop. Nothing is
    // scheduled without a main loop or a callback.
    void setTimer(uint32_t nTimerID, double interval, bool repeats, QNCTimerFunc pCFunc, void* pUserData);
    // Stops the timer of that number; nothing when there is none.
    void killTimer(uint32_t nTimerID);
    // Drops every timer without touching its loop: for a table whose loop is gone.
    void forgetTimers() { dictTimers.clear(); }

    bool hasTimer(uint32_t nTimerID) const { return dictTimers.count(nTimerID) != 0; }
    size_t count() const { return dictTimers.size(); }

private:
    struct Entry {
        fnd::RunLoop* loop = nullptr;  // where it runs
        fnd::TimerId timer = 0;
        bool repeats = false;
        QNCTimerFunc func = nullptr;
        void* userData = nullptr;
    };
    // The fire of a timer: calls its callback, then frees the number of a
    // one-shot timer unless the callback has set the number anew.
    void timerProc(uint32_t nTimerID, fnd::TimerId timer);

    std::map<uint32_t, Entry> dictTimers;
};
