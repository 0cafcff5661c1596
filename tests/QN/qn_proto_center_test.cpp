/*
 * Tests how requests and responses travel by operation name between modules, the centre and its
 * observers. A request runs the centre's operation and returns its value. A response runs the
 * centre's operation first and then hands the resulting value to the observers registered under
 * the same name; posted responses wait for a turn of the main loop, direct ones run on the calling
 * thread. The fixture installs a ZVProtoCenter in the QNFramework singleton and a loop on a
 * virtual clock, and Screens record what reaches them. Live ChannelReqParams are counted, so
 * teardown notices a record that was not freed.
 */
#include "QN/QNProtoCenter.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/foundation/dispatch.h"
#include "host/foundation/run_loop.h"
#include "QN/QNFramework.h"

namespace {

using fnd::Value;

// A channel module's answer record, as the channel facade frees it.
struct ChannelReqParams {
    // Raised by the constructor and lowered by the destructor. A copy would lower the count
    // without having raised it, so records have to travel by unique_ptr. A plain int will do
    // because these tests create and free the records on the test's own thread.
    static inline int alive = 0;
    int channel = 0;
    int result = 0;
    ChannelReqParams(int c, int r) : channel(c), result(r) { ++alive; }
    ~ChannelReqParams() { --alive; }
};

// Names the posting thread by index and numbers its posts from 0, so the receiver can check the
// order of each thread separately; no order is expected between threads.
struct Sequenced {
    int thread = 0;
    int seq = 0;
};

// The app's centre as far as these tests need it: the facade operations of
// the neighbouring modules, each recording what it was given.
class ZVProtoCenter : public fnd::Subclass<ZVProtoCenter, QNProtoCenter> {
public:
    static const fnd::Class& class_info();
    std::vector<std::string> calls;
    std::function<void()> on_refresh;  // run inside "rspRefreshChannel:"
    std::vector<Value> bytes_seen;
    // The posting threads do not touch this counter: rspSequenced: runs in turns of the main loop,
    // so it needs no atomic.
    int64_t sequenced = 0;

    Value reqChannelMovieList(const Value& param) {
        calls.push_back("req " + param.description());
        // Derived from the first element, so [3, 1] gives 4 and [9] gives 10. A matching result
        // shows that the argument went in and the centre's value came back.
        return Value(param.at(0).int_value() + 1);
    }
    void reqDetailInfos(const Value& param) { calls.push_back("detail " + param.description()); }
    // Frees the record and gives [channel index, result].
    Value rspRefreshChannel(const Value& argument) {
        // Runs before the centre has a value and before observers are called, so a registration
        // made in the hook can still count for this response.
        if (on_refresh) on_refresh();
        // Ownership moves out of the argument into this local, so the record is freed when the
        // method returns. The array below holds plain numbers copied from it, which is why
        // observers can keep the value after the record is gone.
        std::unique_ptr<ChannelReqParams> record = qn_takeRspRecord<ChannelReqParams>(argument);
        calls.push_back(record ? "refresh " + std::to_string(record->channel) : "refresh none");
        if (!record) return Value();
        return Value::array({Value(record->channel), Value(record->result)});
    }
    Value rspBytes(const Value& argument) {
        // Kept as well as returned, so a test can compare what the centre received with what the
        // observers were given.
        bytes_seen.push_back(argument);
        return argument;
    }
    Value rspSequenced(const Value& argument) {
        std::unique_ptr<Sequenced> record = qn_takeRspRecord<Sequenced>(argument);
        ++sequenced;
        return Value::array({Value(record->thread), Value(record->seq)});
    }
    void rspEndPosterLoading() { calls.push_back("end poster"); }
    Value passThrough(const Value& argument) { return argument; }
};

const fnd::Class& ZVProtoCenter::class_info() {
    static const fnd::Class cls = fnd::Class::make<ZVProtoCenter, QNProtoCenter>("ZVProtoCenter", [](auto& ops) {
        ops.def("reqChannelMovieList:", &ZVProtoCenter::reqChannelMovieList);
        ops.def("reqDetailInfos:", &ZVProtoCenter::reqDetailInfos);
        ops.def("rspRefreshChannel:", &ZVProtoCenter::rspRefreshChannel);
        ops.def("rspBytes:", &ZVProtoCenter::rspBytes);
        ops.def("rspSequenced:", &ZVProtoCenter::rspSequenced);
        // The method takes no argument although the name ends in a colon. A record sent to it is
        // therefore left untaken in the response.
        ops.def("rspEndPosterLoading:", &ZVProtoCenter::rspEndPosterLoading);
        // This name and the two below share one method that returns its argument, so observers get
        // exactly what the caller passed.
        ops.def("onAppStateChanged:", &ZVProtoCenter::passThrough);
        ops.def("qn_willShowAlertView:", &ZVProtoCenter::passThrough);
        ops.def("qn_willDismissClickedAlertView:", &ZVProtoCenter::passThrough);
    });
    return cls;
}

// A screen: records what each response gives it; what it answers and what it
// does meanwhile are up to the test.
class Screen : public fnd::Subclass<Screen> {
public:
    static const fnd::Class& class_info();
    explicit Screen(std::string name = "screen") : name(std::move(name)) {}
    std::string name;
    std::vector<Value> got;
    std::function<void()> during;  // run inside each call
    Value answer;                   // returned when not nil
    // Thread of the latest call. It is written without a lock, so a test that delivers from
    // another thread has to synchronise with that thread before reading it.
    std::thread::id thread;

    Value hear(const Value& value) {
        got.push_back(value);
        thread = std::this_thread::get_id();
        // Comes after the value and the thread are stored, because a hook may read got.back() and
        // even pop it, as the sequence test does. The answer is read afterwards, so a hook could
        // still change it.
        if (during) during();
        return answer;
    }
};

// Answers nothing, so the dispatcher takes no value from it.
class QuietScreen : public fnd::Subclass<QuietScreen, Screen> {
public:
    static const fnd::Class& class_info();
    void hear_quietly(const Value& value) { got.push_back(value); }
};

const fnd::Class& Screen::class_info() {
    static const fnd::Class cls = fnd::Class::make<Screen>("Screen", [](auto& ops) {
        // One lambda serves all seven names, so got does not tell which operation was called; a
        // test has to know that from the names it registered and the order of its calls.
        for (const char* name : {"rspRefreshChannel:", "rspBytes:", "rspSequenced:", "rspEndPosterLoading:",
                                 "onAppStateChanged:", "qn_willShowAlertView:", "qn_willDismissClickedAlertView:"})
            ops.def(name, [](Screen& s, const Value& v) -> Value {
                Value answer = s.hear(v);
                return answer;
            });
    });
    return cls;
}

const fnd::Class& QuietScreen::class_info() {
    static const fnd::Class cls = fnd::Class::make<QuietScreen, Screen>("QuietScreen", [](auto& ops) {
        // Binds this one name to a method returning void, so the dispatcher gets no value here
        // whatever the inherited answer field holds.
        ops.def("rspRefreshChannel:", &QuietScreen::hear_quietly);
    });
    return cls;
}

// Implements none of the centre's names.
class Bystander : public fnd::Subclass<Bystander> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Bystander>("Bystander");
        return cls;
    }
};

// The UI kit's alert: reports its showing and its dismissal to the centre directly.
class QNAlertView : public fnd::Subclass<QNAlertView> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<QNAlertView>("QNAlertView");
        return cls;
    }
    bool bIsVisible = false;
    void show() {
        bIsVisible = true;
        // The alert must be owned by a shared_ptr, since shared_from_this() throws
        // std::bad_weak_ptr for an object that is not. The flag is already up when observers hear
        // of the showing.
        qn_protoCallRspDirectly("qn_willShowAlertView:", Value(shared_from_this()));
    }
    void dismissWithClickedButtonIndex(int index) {
        qn_protoCallRspDirectly("qn_willDismissClickedAlertView:", Value::array({Value(shared_from_this()), Value(index)}));
        // Lowered after the direct call has returned, so observers told of the dismissal still see
        // the alert as visible.
        bIsVisible = false;
    }
};

class ProtoCenter : public ::testing::Test {
protected:
    void SetUp() override {
        fnd::RunLoop::set_main(&loop);
        QNFramework::getObj().setProtoCenter(centre);
        // Starts from zero in each test, so that a leak in one test is not counted against the
        // next.
        ChannelReqParams::alive = 0;
    }
    void TearDown() override {
        QNFramework::getObj().setProtoCenter(nullptr);
        // The loop is a fixture member handed over by address, so the main loop pointer has to be
        // withdrawn before the fixture is destroyed.
        fnd::RunLoop::set_main(nullptr);
        EXPECT_EQ(ChannelReqParams::alive, 0);  // every record was freed
    }
    // Posts the refresh answer of a channel through the bridge, as the module does.
    int post_refresh(int channel, int result = 0) {
        auto record = std::make_unique<ChannelReqParams>(channel, result);
        // The bridge empties the pointer when it accepts the post and returns 1. After a refusal
        // the record is still owned here and is freed as the function returns.
        return qn_protoCallRsp_C("rspRefreshChannel:", record);
    }
    void run_posted() {
        // Handling one response may post another, so turns are repeated until one has nothing to
        // run.
        while (loop.run_once() > 0) {
        }
    }
    // Must stay declared before loop: members are initialised in declaration order, and the loop
    // is built from this pointer.
    std::shared_ptr<fnd::VirtualClock> clock = std::make_shared<fnd::VirtualClock>();
    fnd::RunLoop loop{clock};
    std::shared_ptr<ZVProtoCenter> centre = std::make_shared<ZVProtoCenter>();
};

TEST_F(ProtoCenter, CallsReachTheCentresOperationByName) {
    Value param = Value::array({Value(3), Value(1)});
    EXPECT_EQ(qn_protoCallReq("reqChannelMovieList:", param), Value(4));
    EXPECT_EQ(qn_protoCallGet("reqChannelMovieList:", Value::array({Value(9)})), Value(10));
    EXPECT_TRUE(qn_protoCallReq("reqDetailInfos:", Value(5)).is_nil());  // returns nothing
    EXPECT_TRUE(qn_protoCallReq("reqUnknown:", param).is_nil());
    EXPECT_TRUE(qn_protoCallReq("", param).is_nil());
    // Two list requests and one detail request; the unknown and the empty name reached no
    // operation.
    ASSERT_EQ(centre->calls.size(), 3u);
    EXPECT_EQ(centre->calls[2], "detail 5");
}

TEST_F(ProtoCenter, WithoutACentreNothingHappens) {
    QNFramework::getObj().setProtoCenter(nullptr);
    auto screen = std::make_shared<Screen>();
    EXPECT_TRUE(qn_protoCallReq("reqChannelMovieList:", Value::array({Value(1)})).is_nil());
    EXPECT_FALSE(qn_protoCallRsp("rspBytes:", Value(1)));
    EXPECT_TRUE(qn_protoCallRspDirectly("rspBytes:", Value(1)).is_nil());
    // Registering is refused too while no centre is set, not just calling.
    EXPECT_FALSE(qn_protoRegHandlerOf(*screen, "rspBytes:"));
    auto record = std::make_unique<ChannelReqParams>(1, 0);
    EXPECT_EQ(qn_protoCallRsp_C("rspRefreshChannel:", record), 0);
    EXPECT_NE(record, nullptr);  // still the caller's
    record.reset();
    // Nothing to run proves that the refused responses were not queued for later either.
    EXPECT_EQ(loop.run_once(), 0u);
    EXPECT_TRUE(centre->calls.empty());
}

TEST_F(ProtoCenter, APostedResponseArrivesInALaterTurnAsTheCentresValue) {
    auto screen = std::make_shared<Screen>();
    ASSERT_TRUE(qn_protoRegHandlerOf(*screen, "rspRefreshChannel:"));
    ASSERT_EQ(post_refresh(4, -2), 1);
    EXPECT_TRUE(screen->got.empty());  // not during the post, also on the main thread
    // The queued response now owns the one live record, until its turn comes.
    EXPECT_EQ(ChannelReqParams::alive, 1);
    run_posted();
    ASSERT_EQ(screen->got.size(), 1u);
    EXPECT_EQ(screen->got[0], Value::array({Value(4), Value(-2)}));  // never the posted record
    EXPECT_EQ(ChannelReqParams::alive, 0);
    qn_protoUnregHandlerOf(*screen, "rspRefreshChannel:");
}

TEST_F(ProtoCenter, ANameTheCentreLacksIsNeverPostedAndTheRecordStaysWithTheCaller) {
    auto screen = std::make_shared<Screen>();
    // Registration does not ask whether the centre has such an operation, but posting does. The
    // observer is listed under this name and still hears nothing.
    ASSERT_TRUE(qn_protoRegHandlerOf(*screen, "rspNobodyHas:"));
    auto record = std::make_unique<ChannelReqParams>(1, 0);
    EXPECT_EQ(qn_protoCallRsp_C("rspNobodyHas:", record), 0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->channel, 1);
    record.reset();
    EXPECT_EQ(qn_protoCallRsp_C(nullptr, nullptr, 0), 0);
    EXPECT_EQ(qn_protoCallRsp_C("rspBytes\xe4\xb8\xad:", nullptr, 0), 0);  // not ASCII
    EXPECT_FALSE(qn_protoCallRsp("rspNobodyHas:", Value(1)));
    EXPECT_FALSE(qn_protoCallRsp("", Value(1)));
    EXPECT_TRUE(qn_protoCallRspDirectly("rspNobodyHas:", Value(1)).is_nil());
    run_posted();
    EXPECT_TRUE(screen->got.empty());
    qn_protoUnregHandlerOf(*screen, "rspNobodyHas:");
}

TEST_F(ProtoCenter, ABridgePayloadIsCopiedAndAnEmptyOneArrivesAsNil) {
    auto screen = std::make_shared<Screen>();
    qn_protoRegHandlerOf(*screen, "rspBytes:");
    char text[] = "203.0.113.7";
    // The size counts the 11 characters and the NUL, so 12 bytes are posted. They have to be
    // copied during the call, because the response runs in a later turn and the buffer is
    // overwritten before that.
    ASSERT_EQ(qn_protoCallRsp_C("rspBytes:", text, int(sizeof text)), 1);
    std::memset(text, 'x', sizeof text - 1);  // reused at once
    // A null pointer with a length and a valid pointer with length 0 both count as an empty
    // payload and are still delivered, as nil.
    ASSERT_EQ(qn_protoCallRsp_C("rspBytes:", nullptr, 8), 1);
    ASSERT_EQ(qn_protoCallRsp_C("rspBytes:", text, 0), 1);
    ASSERT_EQ(qn_protoCallRsp_C("rspBytes:", Value(-1)), 1);
    ASSERT_TRUE(qn_protoCallRsp("rspBytes:"));
    run_posted();
    ASSERT_EQ(centre->bytes_seen.size(), 5u);
    EXPECT_EQ(centre->bytes_seen[0], Value::bytes("203.0.113.7", 12));  // with its NUL
    EXPECT_TRUE(centre->bytes_seen[1].is_nil());
    EXPECT_TRUE(centre->bytes_seen[2].is_nil());
    EXPECT_EQ(centre->bytes_seen[3], Value(-1));
    EXPECT_TRUE(centre->bytes_seen[4].is_nil());
    // The centre's operation hands its argument on, so the observer must hold the same five values
    // in the same order.
    EXPECT_EQ(screen->got, centre->bytes_seen);
    qn_protoUnregHandlerOf(*screen, "rspBytes:");
}

TEST_F(ProtoCenter, WithoutObserversTheCentreStillRunsAndTheDirectFormAnswersItsValue) {
    ASSERT_EQ(post_refresh(2), 1);
    run_posted();
    EXPECT_EQ(centre->calls, (std::vector<std::string>{"refresh 2"}));
    EXPECT_EQ(ChannelReqParams::alive, 0);

    auto record = std::make_unique<ChannelReqParams>(6, 1);
    Value direct = qn_protoCallRspDirectly("rspRefreshChannel:",
                                           Value(std::make_shared<QNRspRecord<ChannelReqParams>>(std::move(record))));
    EXPECT_EQ(direct, Value::array({Value(6), Value(1)}));
    // The operation returns nothing, so the direct form has no value to answer, yet the operation
    // did run, as the next check shows.
    EXPECT_TRUE(qn_protoCallRspDirectly("rspEndPosterLoading:").is_nil());
    EXPECT_EQ(centre->calls.back(), "end poster");
}

TEST_F(ProtoCenter, ARecordNobodyTakesIsFreedWithTheResponse) {
    auto record = std::make_unique<ChannelReqParams>(1, 0);
    ASSERT_EQ(qn_protoCallRsp_C("rspEndPosterLoading:", record), 1);  // an operation that reads no record
    // Acceptance alone moves the record out of the caller's pointer, whether or not the operation
    // will read it.
    EXPECT_EQ(record, nullptr);
    run_posted();
    // Since qn_takeRspRecord was not called, the record still belonged to the response and went
    // with it.
    EXPECT_EQ(ChannelReqParams::alive, 0);
}

TEST_F(ProtoCenter, AnObjectIsListedOnceAndOneUnregistrationRemovesIt) {
    auto screen = std::make_shared<Screen>();
    auto other = std::make_shared<Screen>("other");
    EXPECT_TRUE(qn_protoRegHandlerOf(*screen, "rspBytes:"));
    // A repeated registration also reports success but adds no entry: the delivery below reaches
    // the screen once, not twice.
    EXPECT_TRUE(qn_protoRegHandlerOf(*screen, "rspBytes:"));
    EXPECT_FALSE(qn_protoRegHandlerOf(*screen, ""));
    qn_protoUnregHandlerOf(*other, "rspBytes:");  // not registered: nothing changes
    qn_protoUnregHandlerOf(*other, "rspNeverUsed:");
    qn_protoCallRspDirectly("rspBytes:", Value(1));
    EXPECT_EQ(screen->got.size(), 1u);

    qn_protoUnregHandlerOf(*screen, "rspBytes:");
    qn_protoCallRspDirectly("rspBytes:", Value(2));
    EXPECT_EQ(screen->got.size(), 1u);

    Screen unowned;  // no shared_ptr: it cannot be held weakly
    EXPECT_FALSE(qn_protoRegHandlerOf(unowned, "rspBytes:"));
}

TEST_F(ProtoCenter, TheLastObserverThatAnswersWinsAndOthersAreSkipped) {
    auto first = std::make_shared<Screen>("first");
    auto quiet = std::make_shared<QuietScreen>();
    auto bystander = std::make_shared<Bystander>();
    auto second = std::make_shared<Screen>("second");
    first->answer = Value("first");
    second->answer = Value("second");
    // Registration order is the order of calls. With quiet last, taking simply the result of the
    // final call would give nil instead of "second".
    for (fnd::Object* o : std::vector<fnd::Object*>{first.get(), bystander.get(), second.get(), quiet.get()})
        qn_protoRegHandlerOf(*o, "rspRefreshChannel:");

    auto record = std::make_unique<ChannelReqParams>(3, 0);
    Value result = qn_protoCallRspDirectly("rspRefreshChannel:",
                                           Value(std::make_shared<QNRspRecord<ChannelReqParams>>(std::move(record))));
    EXPECT_EQ(result, Value("second"));  // the quiet one registered later returns nothing
    // Each observer gets the centre's value [3, 0]. The answer of one observer is not passed on to
    // the next.
    Value expected = Value::array({Value(3), Value(0)});
    EXPECT_EQ(first->got, std::vector<Value>{expected});
    EXPECT_EQ(second->got, std::vector<Value>{expected});
    EXPECT_EQ(quiet->got, std::vector<Value>{expected});

    // No observer answers: nil, although the centre's operation gave a value.
    first->answer = second->answer = Value();
    EXPECT_TRUE(qn_protoCallRspDirectly("rspRefreshChannel:").is_nil());
    for (fnd::Object* o : std::vector<fnd::Object*>{first.get(), bystander.get(), second.get(), quiet.get()})
        qn_protoUnregHandlerOf(*o, "rspRefreshChannel:");
}

TEST_F(ProtoCenter, ChangesDuringADeliveryTakeEffectFromTheNextOne) {
    auto a = std::make_shared<Screen>("a");
    auto b = std::make_shared<Screen>("b");
    auto late = std::make_shared<Screen>("late");
    std::weak_ptr<Screen> b_watch = b;
    qn_protoRegHandlerOf(*a, "rspBytes:");
    qn_protoRegHandlerOf(*b, "rspBytes:");
    // a unregisters itself and b, drops the last reference to b and registers late.
    a->during = [&] {
        qn_protoUnregHandlerOf(*a, "rspBytes:");
        qn_protoUnregHandlerOf(*b, "rspBytes:");
        // Drops the test's own reference while the delivery is under way, so b can be called
        // afterwards only if the dispatcher took strong references to its observers before the
        // first call.
        b.reset();
        qn_protoRegHandlerOf(*late, "rspBytes:");
    };
    bool b_alive_when_called = false;
    // Asks through the weak pointer, which does not itself keep b alive and so cannot falsify the
    // result.
    b->during = [&] { b_alive_when_called = !b_watch.expired(); };

    qn_protoCallRspDirectly("rspBytes:", Value(1));
    EXPECT_EQ(a->got.size(), 1u);
    EXPECT_TRUE(b_alive_when_called);  // still called, and alive until the delivery ended
    EXPECT_TRUE(b_watch.expired());
    EXPECT_TRUE(late->got.empty());

    a->during = nullptr;
    qn_protoCallRspDirectly("rspBytes:", Value(2));
    EXPECT_EQ(a->got.size(), 1u);
    EXPECT_EQ(late->got, std::vector<Value>{Value(2)});
    qn_protoUnregHandlerOf(*late, "rspBytes:");
}

TEST_F(ProtoCenter, TheCentresOwnRegistrationIsInEffectForThatResponse) {
    auto screen = std::make_shared<Screen>();
    // The observers are looked up after the centre's operation has returned, so a registration
    // made inside it counts at once. One made by an observer during delivery has to wait for the
    // next response.
    centre->on_refresh = [&] { qn_protoRegHandlerOf(*screen, "rspRefreshChannel:"); };
    ASSERT_EQ(post_refresh(8), 1);
    run_posted();
    EXPECT_EQ(screen->got, std::vector<Value>{Value::array({Value(8), Value(0)})});
    qn_protoUnregHandlerOf(*screen, "rspRefreshChannel:");
}

TEST_F(ProtoCenter, AnObserverGoneWithoutUnregisteringIsSkipped) {
    auto kept = std::make_shared<Screen>();
    {
        auto gone = std::make_shared<Screen>("gone");
        qn_protoRegHandlerOf(*gone, "rspBytes:");
    }
    qn_protoRegHandlerOf(*kept, "rspBytes:");
    kept->answer = Value("kept");
    // The entry of the destroyed screen stands before kept in the list; it must neither stop the
    // delivery nor supply the answer.
    EXPECT_EQ(qn_protoCallRspDirectly("rspBytes:", Value(1)), Value("kept"));
    qn_protoUnregHandlerOf(*kept, "rspBytes:");
}

TEST_F(ProtoCenter, EveryThreadsResponsesArriveOnceOnTheMainLoopInOrder) {
    constexpr int threads = 8, per_thread = 10000;
    std::thread::id main_thread = std::this_thread::get_id();
    // Number expected next from each thread. It ends at 10000 for every thread, since the last
    // number posted is 9999.
    std::vector<int> next(threads, 0);
    int out_of_order = 0, off_main = 0;
    int64_t delivered = 0;
    auto screen = std::make_shared<Screen>();
    screen->during = [&] {
        const Value& v = screen->got.back();
        int t = v.at(0).int_value(), seq = v.at(1).int_value();
        if (seq != next[t]) ++out_of_order;
        // Follows the number received, not the one expected, so one gap counts once: 0, 2, 3 gives
        // a single error at 2, and 3 is in order again.
        next[t] = seq + 1;
        if (std::this_thread::get_id() != main_thread) ++off_main;
        ++delivered;
        // Keeps got at one element through 80000 deliveries. The reference v is dead after this,
        // so thread and number were copied out before.
        screen->got.pop_back();
    };
    qn_protoRegHandlerOf(*screen, "rspSequenced:");

    // Several posting threads may raise this, unlike the counters above, which belong to the main
    // loop's thread.
    std::atomic<int> refused{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t)
        posters.emplace_back([t, &refused] {
            for (int seq = 0; seq < per_thread; ++seq) {
                auto record = std::make_unique<Sequenced>(Sequenced{t, seq});
                if (qn_protoCallRsp_C("rspSequenced:", record) != 1) ++refused;
            }
        });
    // Runs while the posters are still at work, so posting and delivery overlap.
    loop.run_until([&] { return delivered == int64_t(threads) * per_thread; });
    for (auto& p : posters) p.join();
    // With the posters joined nothing new can arrive. Draining the loop now lets a response
    // delivered twice show up as a surplus in delivered.
    run_posted();

    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(delivered, int64_t(threads) * per_thread);
    EXPECT_EQ(centre->sequenced, delivered);
    EXPECT_EQ(out_of_order, 0);
    EXPECT_EQ(off_main, 0);
    EXPECT_EQ(next, std::vector<int>(threads, per_thread));
    qn_protoUnregHandlerOf(*screen, "rspSequenced:");
}

TEST_F(ProtoCenter, TheKitsAlertAndTheAppStateReachObserversDirectly) {
    auto player_layer = std::make_shared<Screen>("player layer");
    qn_protoRegHandlerOf(*player_layer, "qn_willShowAlertView:");
    qn_protoRegHandlerOf(*player_layer, "qn_willDismissClickedAlertView:");
    qn_protoRegHandlerOf(*player_layer, "onAppStateChanged:");

    auto alert = std::make_shared<QNAlertView>();
    alert->show();
    alert->dismissWithClickedButtonIndex(1);
    // Both reports have arrived although the loop has not run a turn: the direct form does not
    // queue.
    ASSERT_EQ(player_layer->got.size(), 2u);
    EXPECT_EQ(player_layer->got[0].object(), alert);
    EXPECT_EQ(player_layer->got[1], Value::array({Value(alert), Value(1)}));

    // The return to the foreground is reported from a high-priority global queue.
    // The main loop hears of it through a block the queue posts after the call;
    // the test then waits for the queue's block to return, so nothing it does
    // outlives the loop.
    std::atomic<bool> heard{false}, returned{false};
    ASSERT_TRUE(fnd::dispatch_global(fnd::Priority::high, [&] {
        qn_protoCallRspDirectly("onAppStateChanged:", Value(2));
        fnd::dispatch_main_async([&] { heard = true; });
        returned = true;
    }));
    loop.run_until([&] { return heard.load(); });
    while (!returned.load()) std::this_thread::yield();
    // The queue's thread wrote got and thread; waiting on the two atomics orders those writes
    // before the reads here.
    ASSERT_EQ(player_layer->got.size(), 3u);
    EXPECT_EQ(player_layer->got[2], Value(2));
    EXPECT_NE(player_layer->thread, std::this_thread::get_id());
    for (const char* name : {"qn_willShowAlertView:", "qn_willDismissClickedAlertView:", "onAppStateChanged:"})
        qn_protoUnregHandlerOf(*player_layer, name);
}

}  // namespace
