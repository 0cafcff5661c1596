#include "QN/QNCTimer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Each call as "number@time".
struct Log {
    const fnd::VirtualClock* clock = nullptr;
    std::vector<std::string> calls;
    std::function<void(unsigned)> during;
};

void record(unsigned int number, void* user) {
    auto* log = static_cast<Log*>(user);
    log->calls.push_back(std::to_string(number) + "@" + std::to_string(int(log->clock->now())));
    if (log->during) log->during(number);
}

class CallbackTimers : public ::testing::Test {
protected:
    void SetUp() override {
        fnd::RunLoop::set_main(&loop);
        log.clock = clock.get();
    }
    void TearDown() override {
        timers.reset();  // before the loop
        fnd::RunLoop::set_main(nullptr);
    }
    void advance(double seconds) { fnd::advance(loop, *clock, seconds); }

    std::shared_ptr<fnd::VirtualClock> clock = std::make_shared<fnd::VirtualClock>();
    fnd::RunLoop loop{clock};
    std::shared_ptr<QNCTimer> timers = std::make_shared<QNCTimer>();
    Log log;
};

TEST_F(CallbackTimers, AOneShotTimerCallsOnceAndFreesItsNumber) {
    timers->setTimer(7, 1.0, false, record, &log);
    advance(0.5);
    EXPECT_TRUE(log.calls.empty());
    advance(3);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"7@1"}));
    // The number is free: setting it again starts a new timer.
    timers->setTimer(7, 1.0, false, record, &log);
    advance(1);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"7@1", "7@4"}));
}

TEST_F(CallbackTimers, AOneShotTimerSetAgainFromItsOwnCallbackRuns) {
    int rounds = 0;
    log.during = [&](unsigned number) {
        if (++rounds < 3) timers->setTimer(number, 2.0, false, record, &log);
    };
    timers->setTimer(3, 2.0, false, record, &log);
    advance(10);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"3@2", "3@4", "3@6"}));
}

TEST_F(CallbackTimers, SettingARunningNumberReplacesItsTimer) {
    Log other{clock.get(), {}, nullptr};
    timers->setTimer(1, 1.0, true, record, &log);
    advance(2.5);
    timers->setTimer(1, 5.0, false, record, &other);
    advance(10);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"1@1", "1@2"}));  // never again
    EXPECT_EQ(other.calls, (std::vector<std::string>{"1@7"}));
}

TEST_F(CallbackTimers, ARepeatingTimerRunsUntilKilledAlsoFromItsOwnCallback) {
    Log second{clock.get(), {}, nullptr};
    timers->setTimer(2, 1.0, true, record, &log);
    timers->setTimer(9, 1.0, true, record, &second);
    log.during = [&](unsigned number) {
        if (log.calls.size() == 3) timers->killTimer(number);
    };
    advance(5.5);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"2@1", "2@2", "2@3"}));
    EXPECT_EQ(second.calls.size(), 5u);
    timers->killTimer(9);
    timers->killTimer(9);   // no timer: nothing
    timers->killTimer(42);
    advance(5);
    EXPECT_EQ(second.calls.size(), 5u);
    EXPECT_EQ(loop.next_due(), std::nullopt);
}

TEST_F(CallbackTimers, ATableThatGoesStopsItsTimers) {
    timers->setTimer(4, 1.0, true, record, &log);
    advance(1);
    timers.reset();
    EXPECT_EQ(loop.next_due(), std::nullopt);
    advance(5);
    EXPECT_EQ(log.calls.size(), 1u);
}

}  // namespace
