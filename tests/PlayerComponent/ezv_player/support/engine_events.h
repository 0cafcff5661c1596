// The engine's command callbacks recorded for a test: each callback index as
// it is raised, with waits for the n-th time an index was seen.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace engine_events {

class Events {
public:
    void add(int index) {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back(index);
        cond_.notify_all();
    }
    bool wait(int index, int timeout_s) { return wait_count(index, 1, timeout_s); }
    // Waits until index was seen n times in all.
    bool wait_count(int index, int n, int timeout_s) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cond_.wait_for(lock, std::chrono::seconds(timeout_s), [&] { return count_locked(index) >= n; });
    }
    int count(int index) {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_locked(index);
    }
    std::vector<int> seen() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

private:
    int count_locked(int index) const {
        int n = 0;
        for (int i : seen_) n += i == index;
        return n;
    }

    std::mutex mutex_;
    std::condition_variable cond_;
    std::vector<int> seen_;
};

// The user word of one installed command callback.
struct Handler {
    Events* events;
    int index;
};

// The command callback: records its handler's index (the last touch of the
// handler, so a test may end once it has seen the index).
inline void on_command(void* user, int, int) {
    Handler* h = static_cast<Handler*>(user);
    h->events->add(h->index);
}

}  // namespace engine_events
