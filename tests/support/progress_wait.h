// Waits for the end of work that shows its progress (bytes moved, pictures
// drawn, events raised): the wait fails when that progress stood still for
// the idle limit, or after a generous total, never merely because a loaded
// machine made the work slow. A stall still fails, within the idle limit.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace test_support {

using ProgressClock = std::chrono::steady_clock;

struct ProgressLimits {
    std::chrono::milliseconds idle = std::chrono::seconds(30);   // longest time without progress
    std::chrono::milliseconds total = std::chrono::minutes(10);  // longest time in all
};

// done(): the awaited event happened. progress(): a value that changes while
// the work moves. wait_until(deadline): blocks until something may have
// changed, or until the deadline. True once done() holds.
template <class Done, class Progress, class WaitUntil>
bool wait_on_progress(Done done, Progress progress, WaitUntil wait_until, ProgressLimits limits = {}) {
    const ProgressClock::time_point start = ProgressClock::now();
    const ProgressClock::time_point give_up = start + limits.total;
    auto seen = progress();
    ProgressClock::time_point moved = start;
    while (!done()) {
        ProgressClock::time_point now = ProgressClock::now();
        auto value = progress();
        if (value != seen) {
            seen = value;
            moved = now;
        }
        ProgressClock::time_point until = std::min(moved + limits.idle, give_up);
        if (now >= until) return false;
        wait_until(until);
    }
    return true;
}

// The same over a condition variable notified at every change; lock holds
// its mutex, under which done() and progress() are read.
template <class Done, class Progress>
bool cond_wait_on_progress(std::condition_variable& changed, std::unique_lock<std::mutex>& lock, Done done,
                           Progress progress, ProgressLimits limits = {}) {
    return wait_on_progress(done, progress,
                            [&](ProgressClock::time_point until) { changed.wait_until(lock, until); }, limits);
}

}  // namespace test_support
