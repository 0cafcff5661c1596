#include "host/foundation/run_loop.h"

#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

namespace fnd {

namespace {

std::atomic<RunLoop*> main_loop{nullptr};
// Held while the main loop is replaced or cleared and while a post to it is
// made, so that no post reaches a main loop being destroyed.
std::mutex main_loop_mu;

constexpr double shortest_interval = 0.0001;

// Tells a sync poster that its task ran or was dropped, exactly once.
class SyncSignal {
public:
    struct State {
        std::mutex mu;
        std::condition_variable cv;
        bool done = false;
        bool ran = false;
    };
    explicit SyncSignal(std::shared_ptr<State> state) : state_(std::move(state)) {}
    SyncSignal(const SyncSignal&) = delete;
    SyncSignal& operator=(const SyncSignal&) = delete;
    ~SyncSignal() { finish(false); }
    void finish(bool ran) {
        if (!state_) return;
        {
            std::lock_guard<std::mutex> lock(state_->mu);
            state_->done = true;
            state_->ran = ran;
        }
        state_->cv.notify_all();
        state_.reset();
    }

private:
    std::shared_ptr<State> state_;
};

// Posts a call of the borrowed task through post and waits until it has run or was dropped.
template <typename Post>
bool post_and_wait(const Task& task, Post post) {
    auto state = std::make_shared<SyncSignal::State>();
    auto signal = std::make_shared<SyncSignal>(state);
    if (!post([signal, &task] {
            task();
            signal->finish(true);
        }))
        return false;
    signal.reset();
    std::unique_lock<std::mutex> lock(state->mu);
    state->cv.wait(lock, [&] { return state->done; });
    return state->ran;
}

}  // namespace

double SteadyClock::now() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void VirtualClock::set(double t) {
    double old = now_.load();
    while (t > old && !now_.compare_exchange_weak(old, t)) {
    }
}

RunLoop::RunLoop(std::shared_ptr<Clock> clock)
    : clock_(std::move(clock)), owner_(std::this_thread::get_id()) {}

RunLoop::~RunLoop() {
    std::deque<Task> posted;
    std::map<TimerId, Timed> timed;
    {
        std::lock_guard<std::mutex> lock(mu_);
        closed_ = true;
        posted.swap(posted_);
        timed.swap(timed_);
    }
    std::lock_guard<std::mutex> lock(main_loop_mu);
    RunLoop* self = this;
    main_loop.compare_exchange_strong(self, nullptr);
}

RunLoop* RunLoop::main() { return main_loop.load(); }

void RunLoop::set_main(RunLoop* loop) {
    std::lock_guard<std::mutex> lock(main_loop_mu);
    main_loop.store(loop);
}

bool RunLoop::post_main(Task task) {
    std::lock_guard<std::mutex> lock(main_loop_mu);
    RunLoop* loop = main_loop.load();
    return loop && loop->post(std::move(task));
}

bool RunLoop::post_main_sync(const Task& task) {
    bool on_main = false;
    {
        std::lock_guard<std::mutex> lock(main_loop_mu);
        RunLoop* loop = main_loop.load();
        if (!loop) return false;
        on_main = loop->on_loop_thread();  // then the loop cannot go while the task runs
    }
    if (on_main) {
        task();
        return true;
    }
    return post_and_wait(task, &RunLoop::post_main);
}

void RunLoop::changed_locked() {
    ++generation_;
    cv_.notify_all();
    if (waiter_) waiter_->wake();
}

void RunLoop::set_waiter(std::shared_ptr<Waiter> waiter) {
    std::lock_guard<std::mutex> lock(mu_);
    waiter_ = std::move(waiter);
}

bool RunLoop::post(Task task) {
    std::lock_guard<std::mutex> lock(mu_);
    if (closed_) return false;
    posted_.push_back(std::move(task));
    changed_locked();
    return true;
}

bool RunLoop::post_sync(const Task& task) {
    if (on_loop_thread()) {
        task();
        return true;
    }
    return post_and_wait(task, [this](Task call) { return post(std::move(call)); });
}

TimerId RunLoop::add_timed(Timed entry, double delay) {
    std::lock_guard<std::mutex> lock(mu_);
    if (closed_) return 0;
    entry.due = clock_->now() + std::max(delay, 0.0);
    TimerId id = next_id_++;
    timed_.emplace(id, std::move(entry));
    changed_locked();
    return id;
}

TimerId RunLoop::call_after(double delay, Task task, const void* target, Modes modes) {
    Timed t;
    t.is_call = true;
    t.modes = modes;
    t.target = target;
    t.fire = std::make_shared<std::function<void(TimerId)>>(
        [task = std::move(task)](TimerId) { task(); });
    return add_timed(std::move(t), delay);
}

TimerId RunLoop::perform_after(const Ref& target, std::string selector, Value argument, double delay,
                               Modes modes) {
    if (!target) return 0;
    Timed t;
    t.is_call = true;
    t.modes = modes;
    t.target = target.get();
    t.selector = selector;
    t.argument = argument;
    t.fire = std::make_shared<std::function<void(TimerId)>>(
        [target, selector = std::move(selector), argument = std::move(argument)](TimerId) {
            target->perform(selector, argument);
        });
    return add_timed(std::move(t), delay);
}

void RunLoop::cancel_calls(const void* target) {
    std::vector<Timed> dropped;  // released outside the lock: they may hold the last reference
    std::lock_guard<std::mutex> lock(mu_);
    for (auto it = timed_.begin(); it != timed_.end();) {
        if (it->second.is_call && it->second.target == target) {
            dropped.push_back(std::move(it->second));
            it = timed_.erase(it);
        } else {
            ++it;
        }
    }
    if (!dropped.empty()) changed_locked();
}

void RunLoop::cancel_perform(const void* target, std::string_view selector, const Value& argument) {
    std::vector<Timed> dropped;
    std::lock_guard<std::mutex> lock(mu_);
    for (auto it = timed_.begin(); it != timed_.end();) {
        const Timed& t = it->second;
        if (t.is_call && t.target == target && t.selector == selector && t.argument == argument) {
            dropped.push_back(std::move(it->second));
            it = timed_.erase(it);
        } else {
            ++it;
        }
    }
    if (!dropped.empty()) changed_locked();
}

TimerId RunLoop::schedule_timer(double interval, bool repeats, std::function<void(TimerId)> fire,
                                Modes modes) {
    if (interval <= 0) interval = shortest_interval;
    Timed t;
    t.interval = repeats ? interval : 0;
    t.modes = modes;
    t.fire = std::make_shared<std::function<void(TimerId)>>(std::move(fire));
    return add_timed(std::move(t), interval);
}

bool RunLoop::invalidate(TimerId id) {
    std::optional<Timed> dropped;
    std::lock_guard<std::mutex> lock(mu_);
    auto it = timed_.find(id);
    if (it == timed_.end()) return false;
    dropped = std::move(it->second);
    timed_.erase(it);
    changed_locked();
    return true;
}

bool RunLoop::is_valid(TimerId id) const {
    std::lock_guard<std::mutex> lock(mu_);
    return timed_.count(id) > 0;
}

void RunLoop::set_tracking(bool tracking) {
    std::lock_guard<std::mutex> lock(mu_);
    tracking_ = tracking;
    changed_locked();
}

bool RunLoop::tracking() const {
    std::lock_guard<std::mutex> lock(mu_);
    return tracking_;
}

bool RunLoop::active_locked(const Timed& t) const {
    return !t.firing && (t.modes == Modes::common || !tracking_);
}

std::optional<double> RunLoop::next_due_locked() const {
    if (!posted_.empty()) return clock_->now();
    std::optional<double> due;
    for (const auto& [id, t] : timed_)
        if (active_locked(t) && (!due || t.due < *due)) due = t.due;
    return due;
}

std::optional<double> RunLoop::next_due() const {
    std::lock_guard<std::mutex> lock(mu_);
    return next_due_locked();
}

size_t RunLoop::run_once() {
    std::deque<Task> tasks;
    {
        std::lock_guard<std::mutex> lock(mu_);
        tasks.swap(posted_);
    }
    size_t ran = 0;
    while (!tasks.empty()) {
        Task task = std::move(tasks.front());
        tasks.pop_front();
        task();
        ++ran;
    }

    // The entries due at the start of this step; one made or moved meanwhile waits a turn.
    std::vector<std::pair<double, TimerId>> due;
    double now = clock_->now();
    {
        std::lock_guard<std::mutex> lock(mu_);
        for (const auto& [id, t] : timed_)
            if (t.due <= now && active_locked(t)) due.emplace_back(t.due, id);
    }
    std::sort(due.begin(), due.end());
    for (const auto& [when, id] : due) {
        std::shared_ptr<std::function<void(TimerId)>> fire;
        bool one_shot = false;
        {
            std::lock_guard<std::mutex> lock(mu_);
            auto it = timed_.find(id);
            if (it == timed_.end() || it->second.due != when || !active_locked(it->second)) continue;
            Timed& t = it->second;
            fire = t.fire;
            if (t.interval > 0) {
                // The first fire time of the timer's series that lies ahead.
                double missed = std::floor((now - t.due) / t.interval) + 1;
                t.due += missed * t.interval;
            } else {
                t.firing = true;
                one_shot = true;
            }
        }
        (*fire)(id);
        ++ran;
        if (one_shot) {
            std::optional<Timed> done;  // released outside the lock: it may hold the last reference
            std::lock_guard<std::mutex> lock(mu_);
            auto it = timed_.find(id);
            if (it != timed_.end()) {
                done = std::move(it->second);
                timed_.erase(it);
                changed_locked();
            }
        }
    }
    return ran;
}

bool RunLoop::wait_for_work() {
    std::unique_lock<std::mutex> lock(mu_);
    if (stopping_) return false;
    std::optional<double> due = next_due_locked();
    double now = clock_->now();
    if (due && *due <= now) return true;
    uint64_t seen = generation_;
    auto changed = [&] { return generation_ != seen; };
    if (std::shared_ptr<Waiter> waiter = waiter_) {
        std::optional<double> timeout;
        if (due && !clock_->is_virtual()) timeout = *due - now;
        lock.unlock();
        waiter->wait(timeout);
        lock.lock();
        return !stopping_;
    }
    if (due && !clock_->is_virtual()) {
        cv_.wait_for(lock, std::chrono::duration<double>(*due - now), changed);
    } else {
        cv_.wait(lock, changed);
    }
    return !stopping_;
}

void RunLoop::run() {
    run_until([] { return false; });
}

void RunLoop::run_until(const std::function<bool()>& done) {
    for (;;) {
        run_once();
        if (done() || !wait_for_work()) break;
    }
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = false;
}

void RunLoop::stop() {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
    changed_locked();
}

void advance(RunLoop& loop, VirtualClock& clock, double seconds) {
    double target = clock.now() + std::max(seconds, 0.0);
    for (;;) {
        while (loop.run_once() > 0) {
        }
        std::optional<double> due = loop.next_due();
        if (!due || *due > target) break;
        clock.set(*due);
    }
    clock.set(target);
    while (loop.run_once() > 0) {
    }
}

}  // namespace fnd
