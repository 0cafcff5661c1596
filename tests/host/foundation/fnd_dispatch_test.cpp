/*
 * Tests the worker pool's ordering, shutdown and idle state, and the handing of work from global
 * queues to the main run loop. The pool tests use promises as gates, holding the only worker busy
 * while more tasks are queued. The MainQueue fixture installs its own loop as the main one, and
 * the work sent there runs only while the test drives that loop.
 */
#include "host/foundation/dispatch.h"

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using fnd::Priority;

TEST(WorkerPool, TakesTheMostUrgentTaskFirst) {
    // One worker makes the running order the same as the order of choice; with more, tasks could
    // overtake each other.
    fnd::WorkerPool pool(1);
    std::promise<void> started, gate;
    std::shared_future<void> open = gate.get_future().share();
    pool.post(Priority::normal, [&] {
        started.set_value();
        open.wait();
    });
    started.get_future().wait();  // the one worker is busy: what follows queues up

    std::mutex mu;
    std::vector<std::string> order;
    std::promise<void> all;
    auto task = [&](std::string name) {
        // name is copied because the closure runs after this call has returned; the other captures
        // refer to locals of the test.
        return [&, name] {
            std::lock_guard<std::mutex> lock(mu);
            order.push_back(name);
            if (order.size() == 6) all.set_value();
        };
    };
    pool.post(Priority::background, task("background"));
    pool.post(Priority::low, task("low"));
    pool.post(Priority::normal, task("normal"));
    pool.post(Priority::high, task("high 1"));
    pool.post(Priority::low, task("low 2"));
    pool.post(Priority::high, task("high 2"));
    gate.set_value();
    all.get_future().wait();
    // The last task sets the promise while it still holds the mutex, so the lock is needed even
    // after the wait.
    std::lock_guard<std::mutex> lock(mu);
    // Within one priority the order of arrival holds: "high 1" comes before "high 2", and "low"
    // before "low 2".
    EXPECT_EQ(order, (std::vector<std::string>{"high 1", "high 2", "normal", "low", "low 2", "background"}));
}

TEST(WorkerPool, RunsWhatIsQueuedBeforeItStops) {
    std::atomic<int> ran{0};
    {
        fnd::WorkerPool pool(4);
        // i % 4 cycles through the values 0 to 3, giving 125 tasks to each. The pool's destructor
        // at the end of the block must run them all before it returns.
        for (int i = 0; i < 500; ++i) pool.post(Priority(i % 4), [&] { ran.fetch_add(1); });
    }
    EXPECT_EQ(ran.load(), 500);
}

// Idle means nothing queued and nothing running: a task being run counts.
TEST(WorkerPool, IsIdleOnlyWithNothingQueuedOrRunning) {
    fnd::WorkerPool pool(1);
    EXPECT_TRUE(pool.idle());
    std::promise<void> started, gate;
    std::shared_future<void> open = gate.get_future().share();
    pool.post(Priority::normal, [&] {
        started.set_value();
        open.wait();
    });
    // Once the task has started, the queue is empty, so a false idle() can only come from the task
    // still running.
    started.get_future().wait();
    EXPECT_FALSE(pool.idle());
    std::promise<void> second;
    pool.post(Priority::low, [&] { second.set_value(); });
    gate.set_value();
    second.get_future().wait();
    // The last task has run; the pool turns idle once it has let it go.
    while (!pool.idle()) std::this_thread::yield();
    EXPECT_TRUE(pool.idle());
}

// The main loop is this test's, on a virtual clock.
class MainQueue : public ::testing::Test {
protected:
    void SetUp() override { fnd::RunLoop::set_main(&loop); }
    // The main loop is held as a plain pointer, so it has to be cleared before the loop member is
    // destroyed.
    void TearDown() override { fnd::RunLoop::set_main(nullptr); }
    fnd::RunLoop loop{std::make_shared<fnd::VirtualClock>()};
};

TEST_F(MainQueue, GlobalQueueWorkHandsItsResultToTheMainThread) {
    std::thread::id main_thread = std::this_thread::get_id();
    int results = 0;  // main thread only
    bool sync_on_main = false, async_on_main = false;
    ASSERT_TRUE(fnd::dispatch_global(Priority::high, [&] {
        fnd::dispatch_main_sync([&] { sync_on_main = std::this_thread::get_id() == main_thread; ++results; });
        fnd::dispatch_main_async([&] { async_on_main = std::this_thread::get_id() == main_thread; ++results; });
    }));
    // Runs the posted blocks on this thread. The worker's sync dispatch waits for its block, so
    // without this call it would not get any further.
    loop.run_until([&] { return results == 2; });
    EXPECT_TRUE(sync_on_main);
    EXPECT_TRUE(async_on_main);
    // On the main thread a sync dispatch runs at once.
    EXPECT_TRUE(fnd::dispatch_main_sync([&] { ++results; }));
    EXPECT_EQ(results, 3);
}

TEST(MainQueueMissing, DispatchWithoutAMainLoopIsRefused) {
    // Relies on the fixture above having uninstalled its loop; with one installed the refusals
    // below would test nothing.
    ASSERT_EQ(fnd::RunLoop::main(), nullptr);
    EXPECT_FALSE(fnd::dispatch_main_async([] {}));
    EXPECT_FALSE(fnd::dispatch_main_sync([] {}));
}

}  // namespace
