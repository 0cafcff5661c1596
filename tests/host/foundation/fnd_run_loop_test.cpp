/*
 * Tests the run loop: posted tasks, delayed calls, timers, modes, and posts from other threads.
 * Most tests use a virtual clock that moves only when told to, so the times in the log are exact
 * and nothing sleeps. There, advance carries the clock through the due entries while run_once
 * takes a single turn at the current time. The later tests use real threads to check that blocking
 * posts are answered, that a loop being destroyed releases its waiters, and that a sleeping loop
 * is woken.
 */
#include "host/foundation/run_loop.h"

#include <chrono>
#include <cmath>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using fnd::Modes;
using fnd::RunLoop;
using fnd::TimerId;
using fnd::Value;

// A loop on a virtual clock and a log of what ran, with the time it ran at.
class VirtualLoop : public ::testing::Test {
protected:
    // The clock is declared before the loop that takes it, since members are initialised in
    // declaration order.
    std::shared_ptr<fnd::VirtualClock> clock = std::make_shared<fnd::VirtualClock>(100);
    RunLoop loop{clock};
    std::vector<std::string> log;

    fnd::Task note(std::string what) {
        // The suffix is tenths of a second since the clock's start at 100: at 101 it is 101 * 10 -
        // 1000 = 10. Rounding hides small floating-point errors.
        return [this, what] { log.push_back(what + "@" + std::to_string(std::lround(clock->now() * 10 - 1000))); };
    }
    void advance(double seconds) { fnd::advance(loop, *clock, seconds); }
    using Log = std::vector<std::string>;
};

TEST_F(VirtualLoop, PostsRunInOrderInALaterTurn) {
    loop.post(note("a"));
    loop.post([this] {
        log.push_back("b");
        loop.post(note("d"));  // posted during a turn: runs in the next one
    });
    loop.post(note("c"));
    EXPECT_TRUE(log.empty());
    // run_once returns how many entries ran; d is queued during this turn and must wait, or a task
    // that keeps posting itself would never let the turn end.
    EXPECT_EQ(loop.run_once(), 3u);
    EXPECT_EQ(log, (Log{"a@0", "b", "c@0"}));
    EXPECT_EQ(loop.run_once(), 1u);
    EXPECT_EQ(log.back(), "d@0");
    EXPECT_EQ(loop.run_once(), 0u);
    // With nothing queued there is no due time at all.
    EXPECT_FALSE(loop.next_due());
}

TEST_F(VirtualLoop, DueEntriesRunInTimeThenSchedulingOrder) {
    loop.call_after(2, note("late"));
    loop.call_after(1, note("first"));
    loop.call_after(1, note("second"));
    loop.post(note("posted"));
    loop.call_after(-5, note("now"));  // a past delay is due at once
    advance(0.5);
    EXPECT_EQ(log, (Log{"posted@0", "now@0"}));
    advance(2);
    // Each callback sees its own due time, not the end of the step: the clock goes from 100.5 to
    // 102.5, yet first logs 10 and late logs 20.
    EXPECT_EQ(log, (Log{"posted@0", "now@0", "first@10", "second@10", "late@20"}));
    EXPECT_EQ(clock->now(), 102.5);
}

TEST_F(VirtualLoop, DelayedCallsAreCancelledByTarget) {
    // Only the addresses of these two are used, as targets to cancel by.
    int a = 0, b = 0;
    loop.call_after(1, note("a1"), &a);
    loop.call_after(2, note("b"), &b);
    loop.call_after(3, note("a2"), &a);
    TimerId one = loop.call_after(1.5, note("by id"));
    loop.cancel_calls(&a);
    EXPECT_TRUE(loop.invalidate(one));
    // The second attempt reports that the entry is already gone.
    EXPECT_FALSE(loop.invalidate(one));
    advance(5);
    EXPECT_EQ(log, (Log{"b@20"}));
}

class Target : public fnd::Subclass<Target> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Target>("Target", [](auto& ops) {
            ops.def("refresh:", [](Target& t, const Value& v) { t.seen->push_back(v.int_value()); });
        });
        return cls;
    }
    // Shared, so that the test can still read the results after the target itself is destroyed.
    std::shared_ptr<std::vector<int>> seen = std::make_shared<std::vector<int>>();
};

TEST_F(VirtualLoop, DelayedPerformHoldsItsTargetAndCancelsByArgument) {
    auto target = std::make_shared<Target>();
    std::weak_ptr<Target> weak = target;
    loop.perform_after(target, "refresh:", Value(1), 1);
    loop.perform_after(target, "refresh:", Value(2), 1);
    loop.perform_after(target, "refresh:", Value(3), 1);
    // Arguments are compared by value across number types, so the double 2.0 cancels the call made
    // with the integer 2.
    loop.cancel_perform(target.get(), "refresh:", Value(2.0));  // an equal argument
    // The name has to match as well: the argument 3 is right but the operation is not, so that
    // call still runs.
    loop.cancel_perform(target.get(), "other:", Value(3));
    auto seen = target->seen;
    target.reset();  // the loop keeps it until the calls have run
    ASSERT_FALSE(weak.expired());
    advance(1);
    EXPECT_EQ(*seen, (std::vector<int>{1, 3}));
    EXPECT_TRUE(weak.expired());
}

TEST_F(VirtualLoop, RepeatingTimerKeepsItsSeriesAndStopsFromItsOwnCallback) {
    int fired = 0;
    TimerId timer = loop.schedule_timer(1, true, [&](TimerId id) {
        note("tick")();
        // The timer invalidates itself at the fourth tick, so the long advance below must not
        // produce a fifth.
        if (++fired == 4) loop.invalidate(id);
    });
    advance(3.5);
    EXPECT_EQ(log, (Log{"tick@10", "tick@20", "tick@30"}));
    EXPECT_TRUE(loop.is_valid(timer));
    advance(10);
    EXPECT_EQ(fired, 4);
    EXPECT_FALSE(loop.is_valid(timer));

    bool valid_in_call = false;
    TimerId once = loop.schedule_timer(1, false, [&](TimerId id) {
        note("once")();
        valid_in_call = loop.is_valid(id);
    });
    advance(5);
    // The two advances left the clock 13.5 seconds past its start, and one more second gives 14.5,
    // logged as 145.
    EXPECT_EQ(log.back(), "once@145");
    EXPECT_TRUE(valid_in_call);  // a one-shot timer is valid until its call returns
    EXPECT_FALSE(loop.is_valid(once));
}

TEST_F(VirtualLoop, TrackingPausesDefaultModeEntries) {
    loop.schedule_timer(1, true, [&](TimerId) { note("default")(); });
    // Common entries go on firing while tracking is on; the other timer and the call below use the
    // default mode and wait.
    loop.schedule_timer(1, true, [&](TimerId) { note("common")(); }, Modes::common);
    loop.call_after(2, note("call"));
    advance(1.5);
    EXPECT_EQ(log, (Log{"default@10", "common@10"}));

    log.clear();
    loop.set_tracking(true);  // dragging from 1.5 to 4.2
    // From 1.5 to 4.2 the common timer fires at 2, 3 and 4. The default timer misses the same
    // three times, and the call due at 2 is held back.
    advance(2.7);
    loop.post(note("posted"));  // posted tasks run in every mode
    EXPECT_EQ(loop.run_once(), 1u);
    EXPECT_EQ(log, (Log{"common@20", "common@30", "common@40", "posted@42"}));

    log.clear();
    loop.set_tracking(false);
    // The missed default-mode fires come as one, then the series goes on at 5.
    EXPECT_EQ(loop.run_once(), 2u);
    EXPECT_EQ(log, (Log{"default@42", "call@42"}));
    // The clock reaches 5.2. The late fire at 4.2 did not shift the series, so the default timer
    // is due at 5 and not at 5.2.
    advance(1);
    EXPECT_EQ(log, (Log{"default@42", "call@42", "default@50", "common@50"}));
}

TEST_F(VirtualLoop, ZeroIntervalTimerStillAdvances) {
    int fired = 0;
    loop.schedule_timer(0, true, [&](TimerId) { ++fired; });
    // Ten fires in this span fit a smallest step of 0.0001 seconds; without such a step, advance
    // would never get past the first due time. The extra half step keeps rounding from losing the
    // tenth fire.
    advance(0.00105);
    EXPECT_EQ(fired, 10);
}

TEST_F(VirtualLoop, SyncPostsFromEightThreadsRunOnTheLoopInEachThreadsOrder) {
    constexpr int threads = 8, per_thread = 200;
    int ran = 0;  // touched on the loop thread only
    std::vector<std::vector<int>> order(threads);
    std::vector<std::thread> posters;
    std::atomic<int> answered{0};
    for (int t = 0; t < threads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < per_thread; ++i) {
                // The task may refer to this local because post_sync does not return until the
                // task has run or been given up.
                bool on_loop = false;
                bool ok = loop.post_sync([&] {
                    on_loop = loop.on_loop_thread();
                    order[t].push_back(i);
                    ++ran;
                });
                if (ok && on_loop) answered.fetch_add(1);
            }
        });
    }
    // The test thread acts as the loop thread here, so the condition can read ran without a lock.
    loop.run_until([&] { return ran == threads * per_thread; });
    // The last task can finish before its poster has counted the answer, so the joins must come
    // before answered is read.
    for (auto& p : posters) p.join();
    EXPECT_EQ(answered.load(), threads * per_thread);
    for (int t = 0; t < threads; ++t) {
        ASSERT_EQ(order[t].size(), size_t(per_thread));
        for (int i = 0; i < per_thread; ++i) ASSERT_EQ(order[t][i], i);
    }
    // On the loop's own thread a sync post runs at once.
    bool inline_ran = false;
    // Waiting for a later turn would deadlock here, because the waiting thread is the one that
    // would have to run it.
    EXPECT_TRUE(loop.post_sync([&] { inline_ran = true; }));
    EXPECT_TRUE(inline_ran);
}

TEST(RunLoopLifetime, SyncPostToALoopThatGoesAwayReturnsFalse) {
    // Held by pointer so that it can be destroyed while the other thread is still waiting in
    // post_sync. No turn is ever run, so the task stays queued.
    auto loop = std::make_unique<RunLoop>(std::make_shared<fnd::VirtualClock>());
    std::promise<bool> answer;
    std::thread poster([&] { answer.set_value(loop->post_sync([] { FAIL() << "ran"; })); });
    while (!loop->next_due()) std::this_thread::yield();  // until the task is queued
    // Destruction must wake the waiting thread with false and drop the task unrun; otherwise the
    // get below would block for ever.
    loop.reset();
    EXPECT_FALSE(answer.get_future().get());
    poster.join();
}

// A loop on the real clock, run by its own thread.
class ThreadedLoop : public ::testing::Test {
protected:
    void SetUp() override {
        std::promise<RunLoop*> made;
        thread = std::thread([&] {
            // The loop lives on its thread's own stack, so the pointer handed out is valid until
            // run returns after a stop.
            RunLoop own;
            made.set_value(&own);
            own.run();
        });
        loop = made.get_future().get();
    }
    void TearDown() override {
        // The stop has to come first: run does not return without it, and the join would wait for
        // ever.
        loop->stop();
        thread.join();
    }
    static bool arrives(std::future<void>& f) {
        // The long limit turns a lost wake-up into a failed test instead of a hang.
        return f.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    }
    std::thread thread;
    RunLoop* loop = nullptr;
};

TEST_F(ThreadedLoop, NoWakeUpIsLost) {
    // Each post lands on a loop that has just gone back to sleep, or is about to.
    for (int i = 0; i < 2000; ++i) {
        // The task shares ownership of the promise, so it stays valid if the test gives up early
        // or moves on while set_value is still finishing.
        auto ran = std::make_shared<std::promise<void>>();
        std::future<void> f = ran->get_future();
        ASSERT_TRUE(loop->post([ran] { ran->set_value(); }));
        ASSERT_TRUE(arrives(f)) << "post " << i << " never ran";
    }
    // A loop asleep until a far timer wakes for an earlier one made elsewhere.
    loop->call_after(3600, [] {});
    for (int i = 0; i < 200; ++i) {
        auto ran = std::make_shared<std::promise<void>>();
        std::future<void> f = ran->get_future();
        // The loop is asleep for up to an hour at this point, so it has to shorten its wait when
        // the nearer entry arrives from another thread.
        loop->call_after(0.0001, [ran] { ran->set_value(); });
        ASSERT_TRUE(arrives(f)) << "call " << i << " never ran";
    }
    // A stop reaches a sleeping loop; the teardown joins it.
}

TEST_F(ThreadedLoop, SyncPostFromManyThreadsAgainstARunningLoop) {
    std::atomic<int> ran{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < 8; ++t)
        posters.emplace_back([&] {
            for (int i = 0; i < 300; ++i) loop->post_sync([&] { ran.fetch_add(1); });
        });
    for (auto& p : posters) p.join();
    // Each post returns after its task has run, so once the posters are joined all 2400 increments
    // are in.
    EXPECT_EQ(ran.load(), 8 * 300);
}

}  // namespace
