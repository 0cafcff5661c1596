// Results posted to a host object by name from engine threads, and the
// player's timers on the adapter's registry, on a real main loop (posting)
// and on a virtual clock (timers).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "PlayerControl/CPlayerControl.h"
#include "PlayerControl/PlayerAdapter.h"
#include "PlayerControl/PlayerGlue.h"
#include "host/foundation/dispatch.h"
#include "host/foundation/run_loop.h"

namespace {

// Records what reaches it: the posted PostedResult records, on which thread.
class Receiver : public fnd::Subclass<Receiver> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Receiver>("Receiver", [](auto& ops) {
            ops.def("rspResult:", &Receiver::rspResult);
            ops.def("rspNothing:", &Receiver::rspNothing);
        });
        return cls;
    }
    void rspResult(const fnd::Value& data) {
        PostedResult r;
        if (!player_read_record(data, &r)) {
            ++bad;
            return;
        }
        if (std::this_thread::get_id() != mainThread) ++offMain;
        got.push_back(r);
        ++count;
    }
    void rspNothing(const fnd::Value& data) {
        nilSeen = data.is_nil();
        ++count;
    }

    std::thread::id mainThread = std::this_thread::get_id();
    std::vector<PostedResult> got;
    std::atomic<int> count{0};
    int bad = 0, offMain = 0;
    bool nilSeen = false;
};

class MainLoop : public ::testing::Test {
protected:
    void SetUp() override { fnd::RunLoop::set_main(&loop_); }
    void TearDown() override { fnd::RunLoop::set_main(nullptr); }
    fnd::RunLoop loop_;
};

TEST_F(MainLoop, RecordsFromEightThreadsArriveOnceInOrderAndIntact) {
    auto rx = std::make_shared<Receiver>();
    constexpr int kThreads = 8, kEach = 10000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([rx, t] {
            PostedResult r{};  // one buffer, reused at once
            for (int i = 0; i < kEach; ++i) {
                r.engineId = t;
                r.value = i;
                r.third = static_cast<intptr_t>(i) * 1000003 + t;
                ASSERT_EQ(post_to_owner(rx, "rspResult:", &r, sizeof(r), false), 0);
                r.value = -1;
                r.third = 0;
            }
        });
    loop_.run_until([&] { return rx->count.load() == kThreads * kEach; });
    for (auto& th : threads) th.join();
    loop_.run_once();
    ASSERT_EQ(rx->got.size(), size_t(kThreads * kEach));
    EXPECT_EQ(rx->bad, 0);
    EXPECT_EQ(rx->offMain, 0);
    std::vector<int> next(kThreads, 0);
    for (const PostedResult& r : rx->got) {
        ASSERT_GE(r.engineId, 0);
        ASSERT_LT(r.engineId, kThreads);
        ASSERT_EQ(r.value, next[r.engineId]) << "thread " << r.engineId;
        ASSERT_EQ(r.third, static_cast<intptr_t>(r.value) * 1000003 + r.engineId);
        ++next[r.engineId];
    }
}

TEST_F(MainLoop, MissingOwnerNameOrOperationRunsNothing) {
    auto rx = std::make_shared<Receiver>();
    PostedResult r{1, 2, 3};
    EXPECT_EQ(post_to_owner(nullptr, "rspResult:", &r, sizeof(r), false), -1);
    EXPECT_EQ(post_to_owner(rx, nullptr, &r, sizeof(r), false), -1);
    EXPECT_EQ(post_to_owner(rx, "rspMissing:", &r, sizeof(r), true), -1);
    EXPECT_EQ(call_owner(rx, "rspMissing:", &r, sizeof(r)), -1);
    EXPECT_EQ(call_owner(nullptr, "rspResult:", &r, sizeof(r)), -1);
    loop_.run_once();
    EXPECT_EQ(rx->count.load(), 0);
    // No bytes give a nil data value.
    EXPECT_EQ(call_owner(rx, "rspNothing:", nullptr, 5), 0);
    EXPECT_TRUE(rx->nilSeen);
}

TEST_F(MainLoop, AWaitingPostReturnsAfterItsHandlerRan) {
    auto rx = std::make_shared<Receiver>();
    std::atomic<bool> returned{false};
    std::atomic<int> seenAtReturn{-1};
    std::thread poster([&] {
        PostedResult r{7, 8, 9};
        EXPECT_EQ(post_to_owner(rx, "rspResult:", &r, sizeof(r), true), 0);
        seenAtReturn = rx->count.load();
        returned = true;
        fnd::dispatch_main_async([] {});  // wakes the loop to look again
    });
    loop_.run_until([&] { return returned.load(); });
    poster.join();
    EXPECT_EQ(seenAtReturn.load(), 1);
    // On the main thread a waiting post runs at once.
    PostedResult r{1, 1, 1};
    EXPECT_EQ(post_to_owner(rx, "rspResult:", &r, sizeof(r), true), 0);
    EXPECT_EQ(rx->count.load(), 2);
}

void Count(unsigned int, void* data) { ++*static_cast<int*>(data); }

TEST_F(MainLoop, AThreadTheMainLoopJoinsSetsATimerWithoutAHang) {
    auto adapter = std::make_shared<PlayerAdapter>();
    int fired = 0;
    std::thread engine([&] { SetTimer(adapter, 6100002, 1, false, Count, &fired); });
    engine.join();  // the main thread waits here and runs nothing
    EXPECT_FALSE(adapter->cTimer().hasTimer(6100002));
    loop_.run_once();  // the posted record
    EXPECT_TRUE(adapter->cTimer().hasTimer(6100002));
    loop_.run_until([&] { return fired == 1; });
    EXPECT_FALSE(adapter->cTimer().hasTimer(6100002));
    // A kill posted after a set from the same thread lands after it.
    std::thread again([&] {
        SetTimer(adapter, 5, 1, true, Count, &fired);
        KillTimer(adapter, 5);
    });
    again.join();
    loop_.run_once();
    EXPECT_FALSE(adapter->cTimer().hasTimer(5));
}

// The player control's owner as a host object: its load results, and the
// adapter's timer registry behind "setTimer:" and "killTimer:". It has no
// "setPlayerSubtitleInfo:".
class ControlHost : public fnd::Subclass<ControlHost> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<ControlHost>("ControlHost", [](auto& ops) {
            ops.def("rspLoadResult:", &ControlHost::rspLoadResult);
            ops.def("setTimer:", &ControlHost::setTimer);
            ops.def("killTimer:", &ControlHost::killTimer);
        });
        return cls;
    }
    void rspLoadResult(const fnd::Value& data) {
        if (player_read_record(data, &load)) ++loads;
    }
    void setTimer(const fnd::Value& data) { adapter->setTimer(data); }
    void killTimer(const fnd::Value& data) { adapter->killTimer(data); }

    std::shared_ptr<PlayerAdapter> adapter = std::make_shared<PlayerAdapter>();
    PostedResult load = {};
    int loads = 0;
};

TEST_F(MainLoop, ThePlayerControlPostsAndSetsTimersThroughTheGlue) {
    auto host = std::make_shared<ControlHost>();
    PlayerGlueOwner owner(host);
    CPlayerControl control(&owner);
    int fired = 0;
    std::thread engine([&] {
        control.PlayerPerformOpenCmdHandler(3, 0);
        auto list = std::make_unique<FoundSubtitleList>();
        list->count = 1;
        // Nobody takes the copy: it must not be left behind (leak check).
        control.PlayerPerformSubtitleHandler(3, list.get());
        owner.set_timer(6100000, 1, true, Count, &fired);
    });
    engine.join();
    loop_.run_until([&] { return host->loads == 1 && fired >= 2; });
    EXPECT_EQ(host->load.engineId, 3);
    EXPECT_EQ(host->load.value, 0);
    EXPECT_TRUE(host->adapter->cTimer().hasTimer(6100000));
    owner.kill_timer(6100000);  // on the main thread: at once
    EXPECT_FALSE(host->adapter->cTimer().hasTimer(6100000));
    EXPECT_EQ(owner.post("rspMissing:", PostedResult{1, 2, 3}), -1);
}

class VirtualTimers : public ::testing::Test {
protected:
    void SetUp() override { fnd::RunLoop::set_main(&loop_); }
    void TearDown() override { fnd::RunLoop::set_main(nullptr); }
    std::shared_ptr<fnd::VirtualClock> clock_ = std::make_shared<fnd::VirtualClock>();
    fnd::RunLoop loop_{clock_};
};

struct Fire {
    int count = 0;
    double at = -1;
    fnd::VirtualClock* clock = nullptr;
};
void Note(unsigned int, void* data) {
    Fire* f = static_cast<Fire*>(data);
    ++f->count;
    f->at = f->clock->now();
}

TEST_F(VirtualTimers, ALoadTimeOutFiresOnceAtThirtyFiveSeconds) {
    auto adapter = std::make_shared<PlayerAdapter>();
    Fire fire{0, -1, clock_.get()};
    SetTimer(adapter, 6100002, 35000, false, Note, &fire);
    ASSERT_TRUE(adapter->cTimer().hasTimer(6100002));  // on the main thread it acts at once
    fnd::advance(loop_, *clock_, 34.999);
    EXPECT_EQ(fire.count, 0);
    fnd::advance(loop_, *clock_, 100);
    EXPECT_EQ(fire.count, 1);
    EXPECT_DOUBLE_EQ(fire.at, 35.0);
    EXPECT_EQ(adapter->cTimer().count(), 0u);
    KillTimer(adapter, 6100002);  // nothing left to kill
    EXPECT_EQ(fire.count, 1);
}

TEST_F(VirtualTimers, SettingAnIdTwiceLeavesTheSecond) {
    auto adapter = std::make_shared<PlayerAdapter>();
    Fire first{0, -1, clock_.get()}, second{0, -1, clock_.get()};
    SetTimer(adapter, 6100001, 10000, false, Note, &first);
    SetTimer(adapter, 6100001, 60000, true, Note, &second);
    EXPECT_EQ(adapter->cTimer().count(), 1u);
    fnd::advance(loop_, *clock_, 125);
    EXPECT_EQ(first.count, 0);
    EXPECT_EQ(second.count, 2);
    EXPECT_DOUBLE_EQ(second.at, 120.0);
}

TEST_F(VirtualTimers, DestroyingTheRegistryStopsEveryTimer) {
    auto adapter = std::make_shared<PlayerAdapter>();
    Fire a{0, -1, clock_.get()}, b{0, -1, clock_.get()};
    SetTimer(adapter, 6100000, 200, true, Note, &a);
    SetTimer(adapter, 6100001, 60000, true, Note, &b);
    fnd::advance(loop_, *clock_, 1.0);
    EXPECT_EQ(a.count, 5);
    adapter.reset();
    fnd::advance(loop_, *clock_, 120);
    EXPECT_EQ(a.count, 5);
    EXPECT_EQ(b.count, 0);
    EXPECT_FALSE(loop_.next_due().has_value());
}

}  // namespace
