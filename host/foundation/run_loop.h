// RunLoop: the main thread's loop. It runs, turn by turn, the tasks posted
// to it (first in, first out, from any thread) and then the timed entries
// that are due: delayed calls (cancellable by their target) and repeating or
// one-shot timers.
//
// A loop is in the default mode or, while a scroll view is dragged, in the
// tracking mode; entries scheduled for the default mode only (timers and
// delayed calls, as a rule) wait while it tracks. A repeating timer that
// missed fire times fires once and keeps its schedule (the next fire time is
// the first of its original series that lies ahead).
//
// Time comes from an injectable Clock. Under a VirtualClock nothing happens
// by itself: advance() moves the time to each due entry in turn and runs it,
// so a test sees exactly what is due and in which order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "host/foundation/object.h"

namespace fnd {

class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;  // seconds on a steady scale
    // A virtual clock moves only when told; a loop never sleeps on it.
    virtual bool is_virtual() const { return false; }
};

class SteadyClock final : public Clock {
public:
    double now() const override;
};

class VirtualClock final : public Clock {
public:
    explicit VirtualClock(double start = 0) : now_(start) {}
    double now() const override { return now_.load(); }
    bool is_virtual() const override { return true; }
    void set(double t);  // never moves back
private:
    std::atomic<double> now_;
};

using Task = std::function<void()>;
using TimerId = uint64_t;  // 0 names no entry

// A wait a loop sleeps in instead of its own (a window system's event
// wait, which also handles the events it gets).
class Waiter {
public:
    virtual ~Waiter() = default;
    // Loop thread: sleeps until woken, or until timeout seconds have passed (none: no limit).
    virtual void wait(std::optional<double> timeout) = 0;
    // Any thread, under the loop's lock: ends a wait in progress, or the next one at once.
    virtual void wake() = 0;
};

// Which modes of the loop a timed entry runs in.
enum class Modes { default_only, common };

class RunLoop {
public:
    // The loop belongs to the thread that makes it.
    explicit RunLoop(std::shared_ptr<Clock> clock = std::make_shared<SteadyClock>());
    ~RunLoop();  // drops what is left; a sync post waiting on it returns false
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // The process's main loop, installed by the application (or a test); null before.
    static RunLoop* main();
    static void set_main(RunLoop* loop);
    // Any thread. Posts to the main loop installed at this moment; false with
    // none. Safe while that loop is replaced or destroyed on its own thread.
    static bool post_main(Task task);
    // Any thread. As post_sync on the main loop installed at this moment; false with none.
    static bool post_main_sync(const Task& task);

    const Clock& clock() const { return *clock_; }
    bool on_loop_thread() const { return std::this_thread::get_id() == owner_; }

    // Any thread. Runs in a later turn; false once the loop is gone.
    bool post(Task task);
    // Any thread. Runs the task on the loop and returns when it has run; on
    // the loop's own thread it runs at once. False when it was dropped.
    bool post_sync(const Task& task);

    // A call after delay seconds; target (any address, may be null) lets
    // cancel_calls find it.
    TimerId call_after(double delay, Task task, const void* target = nullptr,
                       Modes modes = Modes::default_only);
    // The named operation of target with argument, after delay seconds. The
    // target is held until the call has run or is cancelled.
    TimerId perform_after(const Ref& target, std::string selector, Value argument, double delay,
                          Modes modes = Modes::default_only);
    // Cancels the delayed calls of a target; all of them, or those of one
    // operation with an equal argument.
    void cancel_calls(const void* target);
    void cancel_perform(const void* target, std::string_view selector, const Value& argument);

    // A timer firing every interval seconds (once when repeats is false); an
    // interval of 0 or less becomes 0.1 ms. fire gets the timer's id. A
    // one-shot entry stays valid until its call has returned.
    TimerId schedule_timer(double interval, bool repeats, std::function<void(TimerId)> fire,
                           Modes modes = Modes::default_only);
    // Stops a timer or a delayed call; false when it is not pending.
    bool invalidate(TimerId id);
    bool is_valid(TimerId id) const;

    // The tracking mode, on while a scroll view is dragged.
    void set_tracking(bool tracking);
    bool tracking() const;

    // Loop thread. One turn: the tasks posted before it began, then the
    // entries due now, in order of due time and then of scheduling. Answers
    // how many ran; never waits.
    size_t run_once();
    // The time at which the next thing runs in the current mode: now when a
    // task is posted, else the earliest due entry; none when nothing is pending.
    std::optional<double> next_due() const;
    // Loop thread. Turns until stop(), sleeping when nothing is due.
    void run();
    // Loop thread. Turns until done() holds after a turn, or stop(). done is
    // looked at after each turn: what makes it true runs on the loop.
    void run_until(const std::function<bool()>& done);
    // Any thread: ends run() or run_until() after the current turn.
    void stop();
    // Loop thread: run() and run_until() sleep in the waiter's wait (null: the loop's own).
    void set_waiter(std::shared_ptr<Waiter> waiter);

private:
    struct Timed {
        double due = 0;
        double interval = 0;  // > 0: a repeating timer
        bool is_call = false; // a delayed call rather than a timer
        bool firing = false;  // a one-shot entry whose call is running; gone when it returns
        Modes modes = Modes::default_only;
        std::shared_ptr<std::function<void(TimerId)>> fire;
        const void* target = nullptr;
        std::string selector;
        Value argument;
    };
    TimerId add_timed(Timed entry, double delay);
    bool active_locked(const Timed& t) const;
    std::optional<double> next_due_locked() const;
    void changed_locked();
    // Sleeps until something is posted or due, or the loop is stopped; false when stopped.
    bool wait_for_work();

    std::shared_ptr<Clock> clock_;
    std::thread::id owner_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Task> posted_;
    std::map<TimerId, Timed> timed_;  // by id, which is the order of scheduling
    TimerId next_id_ = 1;
    uint64_t generation_ = 0;  // bumped by every change a sleeping loop must see
    bool stopping_ = false;
    bool tracking_ = false;
    bool closed_ = false;
    std::shared_ptr<Waiter> waiter_;
};

// Runs, in time order, everything due within the next seconds of a loop on a
// virtual clock, with the clock standing at each entry's due time while it
// runs, and leaves the clock seconds further on.
void advance(RunLoop& loop, VirtualClock& clock, double seconds);

}  // namespace fnd
