/*
 * Runs tasks on worker threads that share four queues, one mutex and one condition variable.
 * post() appends to a queue and wakes a worker, which takes the front task of the first queue that
 * is not empty and runs it with the lock released. The free functions pass tasks on to the main
 * loop or to the process's pool.
 */
#include "host/foundation/dispatch.h"

#include <algorithm>
#include <atomic>

namespace fnd {

WorkerPool::WorkerPool(unsigned threads) {
    // A pool asked for 0 threads gets 1; without any, posted tasks would stay queued for good.
    threads = std::max(threads, 1u);
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        // Set under the lock so that a worker cannot test the flag, miss the wake-up and then
        // sleep through the join.
        stopping_ = true;
    }
    cv_.notify_all();
    for (std::thread& t : threads_) t.join();
}

bool WorkerPool::post(Priority priority, Task task) {
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (stopping_) return false;
        // The enum's value is the queue's index, so the order of Priority is the order of urgency
        // and its size must match queues_.
        queues_[int(priority)].push_back(std::move(task));
    }
    cv_.notify_one();
    return true;
}

void WorkerPool::work() {
    for (;;) {
        Task task;
        {
            std::unique_lock<std::mutex> lock(mu_);
            auto pending = [&] {
                return std::find_if(std::begin(queues_), std::end(queues_),
                                    [](const std::deque<Task>& q) { return !q.empty(); });
            };
            cv_.wait(lock, [&] { return stopping_ || pending() != std::end(queues_); });
            auto queue = pending();
            // Reached only when stopping_ is set and the queues are empty, so work queued before
            // the stop is still run.
            if (queue == std::end(queues_)) return;  // stopping with nothing left
            task = std::move(queue->front());
            queue->pop_front();
            // Counted under the same lock as the removal, so idle() cannot see the task as neither
            // queued nor running.
            ++running_;
        }
        task();
        task = nullptr;  // what it held goes before it counts as finished
        std::lock_guard<std::mutex> lock(mu_);
        --running_;
    }
}

bool WorkerPool::idle() {
    std::lock_guard<std::mutex> lock(mu_);
    return running_ == 0 && std::all_of(std::begin(queues_), std::end(queues_),
                                        [](const std::deque<Task>& q) { return q.empty(); });
}

namespace {

std::atomic<WorkerPool*> g_global{nullptr};

}  // namespace

WorkerPool& WorkerPool::global() {
    static WorkerPool* pool = [] {
        // hardware_concurrency() may answer 0 when unknown, which becomes 2 threads; 16 becomes 8.
        auto* made = new WorkerPool(std::clamp(std::thread::hardware_concurrency(), 2u, 8u));
        // Lets globalIdle() ask about the pool without creating it.
        g_global.store(made);
        return made;
    }();
    return *pool;
}

bool WorkerPool::globalIdle() {
    WorkerPool* pool = g_global.load();
    return !pool || pool->idle();
}

bool dispatch_main_async(Task task) { return RunLoop::post_main(std::move(task)); }

bool dispatch_main_sync(const Task& task) { return RunLoop::post_main_sync(task); }

bool dispatch_global(Priority priority, Task task) {
    return WorkerPool::global().post(priority, std::move(task));
}

}  // namespace fnd
