// Dispatch: tasks handed to the main loop from any thread, and the global
// queues, a pool of worker threads that takes the most urgent task first
// (high, then default, then low, then background; first in, first out
// within one priority).
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "host/foundation/run_loop.h"

namespace fnd {

enum class Priority { high, normal, low, background };

class WorkerPool {
public:
    explicit WorkerPool(unsigned threads);
    ~WorkerPool();  // runs what is queued, then joins the threads
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    bool post(Priority priority, Task task);  // false once the pool is stopping
    // Nothing queued and no task running: what the tasks posted elsewhere (to
    // the main loop) is already there.
    bool idle();

    // The process's global queues: one pool, made on first use, never destroyed.
    static WorkerPool& global();
    // The global queues are idle, or were never made.
    static bool globalIdle();

private:
    void work();

    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Task> queues_[4];  // by Priority
    bool stopping_ = false;
    unsigned running_ = 0;  // tasks taken and not yet finished
    std::vector<std::thread> threads_;
};

// To the installed main loop (RunLoop::main()); false when there is none.
bool dispatch_main_async(Task task);
// Waits until the task has run on the main loop; at once on the main thread.
bool dispatch_main_sync(const Task& task);
bool dispatch_global(Priority priority, Task task);

}  // namespace fnd
