// Gesture recognisers driven by touch sequences: states and actions, the
// thresholds, require-to-fail, the delegate, and touches taken from views.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/ui/control.h"
#include "host/ui/driver.h"
#include "host/ui/gesture.h"
#include "host/ui/view.h"

namespace ui {
namespace {

// The target of recognisers: writes down "selector state" per action.
class Handler : public fnd::Subclass<Handler> {
public:
    static const fnd::Class& class_info() {
        // The selectors here must match the strings given to Fixture::add. Each has its own
        // prefix, so one log can tell the single tap from the double.
        static const fnd::Class cls = fnd::Class::make<Handler>("Handler", [](auto& ops) {
            ops.def("handleSingleTap:", [](Handler& h, const fnd::Value& v) { h.note("single", v); });
            ops.def("handleDoubleTap:", [](Handler& h, const fnd::Value& v) { h.note("double", v); });
            ops.def("handle:", [](Handler& h, const fnd::Value& v) { h.note("g", v); });
        });
        return cls;
    }
    void note(const char* what, const fnd::Value& v) {
        // The action's argument is the recogniser itself. Its state is read during the call, which
        // matters because a finished recogniser is back at possible by the time the tests look.
        auto g = v.object_as<GestureRecognizer>();
        log.push_back(std::string(what) + " " + gesture_state_name(g->state()));
    }
    std::vector<std::string> log;
};

// A view that writes down its touches.
class TouchLog : public fnd::Subclass<TouchLog, View> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<TouchLog, View>("TouchLog");
        return cls;
    }
    using Subclass::Subclass;
    // None of these overrides calls View, so the touches stop here and the log holds just what
    // this view was sent.
    void touchesBegan(const TouchSet&, const Event*) override { log.push_back("began"); }
    void touchesMoved(const TouchSet&, const Event*) override { log.push_back("moved"); }
    void touchesEnded(const TouchSet&, const Event*) override { log.push_back("ended"); }
    void touchesCancelled(const TouchSet&, const Event*) override { log.push_back("cancelled"); }
    std::vector<std::string> log;
};

// The driver is declared first, so it is built before the view and handler and destroyed after
// them. The view is 320 by 480 at the origin, so its coordinates are the window's.
struct Fixture {
    Driver driver;
    std::shared_ptr<TouchLog> view = std::make_shared<TouchLog>(Rect(0, 0, 320, 480));
    std::shared_ptr<Handler> handler = std::make_shared<Handler>();
    Fixture() { driver.window().addSubview(view); }
    // Makes a recogniser that reports to the shared handler and hangs it on the view. The view
    // keeps it alive, so a test that needs no settings may drop the returned pointer.
    template <class G>
    std::shared_ptr<G> add(const std::string& action = "handle:") {
        auto g = std::make_shared<G>(handler, action);
        view->addGestureRecognizer(g);
        return g;
    }
};

using Log = std::vector<std::string>;

TEST(TapRecognizer, SingleWaitsForTheDoubleTapToFail) {
    struct Case {
        const char* name;
        void (*fingers)(Driver&);
        Log actions;
        double at;  // seconds after the start the last action came
    };
    // A driver tap lasts 1/60 s and the double tap gives up 0.35 s after the lift, so a lone
    // single comes at 1/60 + 0.35. In the slow pair the first single is out before the second tap
    // starts, as 0.35 is less than the 0.5 s pause; the second comes at 0.5 + 2/60 + 0.35, about
    // 0.883 s.
    const Case cases[] = {
        {"one tap: single once the double has given up",
         [](Driver& d) { d.tap({100, 100}); }, {"single ended"}, 1.0 / 60 + 0.35},
        {"two quick taps: double only",
         [](Driver& d) { d.doubleTap({100, 100}); }, {"double ended"}, 0.1 + 2.0 / 60},
        {"two slow taps: two singles",
         [](Driver& d) {
             d.tap({100, 100});
             d.advance(0.5);
             d.tap({100, 100});
         },
         {"single ended", "single ended"}, 0.5 + 2.0 / 60 + 0.35},
        {"a tap that slides 11 points: nothing",
         [](Driver& d) { d.drag({{100, 100}, {111, 100}}, 1.0 / 60); }, {}, 0},
        {"two fingers: nothing",
         [](Driver& d) { d.tap({100, 100}, 2); }, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        auto single = f.add<TapGestureRecognizer>("handleSingleTap:");
        auto twice = f.add<TapGestureRecognizer>("handleDoubleTap:");
        twice->setNumberOfTapsRequired(2);
        // This holds the single tap's action back until the double has failed. Without it the
        // first of two quick taps would already report a single.
        single->requireGestureRecognizerToFail(twice);
        double start = f.driver.now();
        double last = -1;
        // These blocks run besides the handler's selector and note the clock, so the wait can be
        // checked as well as the order.
        single->addAction([&](GestureRecognizer&) { last = f.driver.now() - start; });
        twice->addAction([&](GestureRecognizer&) { last = f.driver.now() - start; });
        c.fingers(f.driver);
        // Longer than the 0.35 s wait, so a single still held back is reported before the log is
        // compared.
        f.driver.advance(1.0);
        EXPECT_EQ(f.handler->log, c.actions);
        // Where no action is expected, last stays at -1 and there is no time to compare.
        if (!c.actions.empty()) EXPECT_NEAR(last, c.at, 1e-6);
        EXPECT_EQ(single->state(), GestureState::possible);
        EXPECT_EQ(twice->state(), GestureState::possible);
    }
}

TEST(SwipeRecognizer, ThresholdsOfDistanceTimeAndCrossMotion) {
    struct Case {
        const char* name;
        // A bit mask, so directions can be joined; the last case allows left or down and moves 100
        // points down.
        unsigned direction;
        int touches;
        Point to;       // from (100, 200)
        double seconds;
        // Fingers really put down, against the number the recogniser asks for in touches. Three
        // where four are wanted gives nothing.
        int fingers;
        bool recognised;
    };
    // Both limits are tested on their edges. 50 points is enough and 49 is not; with 80 points
    // along, 40 across is exactly half and fails, while 38 passes.
    const Case cases[] = {
        {"50 points right in 0.1 s", SwipeDirectionRight, 1, {150, 200}, 0.1, 1, true},
        {"49 points", SwipeDirectionRight, 1, {149, 200}, 0.1, 1, false},
        {"the wrong way", SwipeDirectionRight, 1, {30, 200}, 0.1, 1, false},
        {"cross motion of half", SwipeDirectionRight, 1, {180, 240}, 0.1, 1, false},
        {"cross motion under half", SwipeDirectionRight, 1, {180, 238}, 0.1, 1, true},
        {"too slow", SwipeDirectionRight, 1, {150, 200}, 0.6, 1, false},
        {"up with four fingers", SwipeDirectionUp, 4, {100, 100}, 0.2, 4, true},
        {"up with three of four", SwipeDirectionUp, 4, {100, 100}, 0.2, 3, false},
        {"either of two directions", SwipeDirectionLeft | SwipeDirectionDown, 1, {100, 300}, 0.1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        auto swipe = f.add<SwipeGestureRecognizer>();
        swipe->setDirection(c.direction);
        swipe->setNumberOfTouchesRequired(c.touches);
        f.driver.swipe({100, 200}, c.to, c.seconds, c.fingers);
        // A swipe reports once, as ended, with no began before it.
        EXPECT_EQ(f.handler->log, c.recognised ? Log{"g ended"} : Log{});
        EXPECT_EQ(swipe->state(), GestureState::possible);
    }
}

TEST(PanRecognizer, BeginsAfterTenPointsWithTranslationFromTheFirstTouch) {
    Fixture f;
    auto pan = f.add<PanGestureRecognizer>();
    std::vector<Point> translations;
    pan->addAction([&](GestureRecognizer&) { translations.push_back(pan->translationInView(f.view.get())); });
    TouchSet t = f.driver.touchDown({{100, 100}});
    // Nine points is one short, so the pan waits and the view still gets the move.
    f.driver.touchMove(t, {{109, 100}});
    EXPECT_EQ(pan->state(), GestureState::possible);
    EXPECT_EQ(f.view->log, (Log{"began", "moved"}));
    // Time has to pass between the moves, because the velocity below is worked out from the times
    // of the samples.
    f.driver.advance(0.05);
    f.driver.touchMove(t, {{110, 100}});
    EXPECT_EQ(pan->state(), GestureState::began);
    // The recognised pan took the touch from the view.
    EXPECT_EQ(f.view->log, (Log{"began", "moved", "cancelled"}));
    f.driver.advance(0.05);
    f.driver.touchMove(t, {{130, 90}});
    // Counted from the first touch at {100, 100}, not from {110, 100} where the pan began.
    EXPECT_EQ(translations.back(), (Point{30, -10}));
    // 20 points in the last 0.1 s ... the window starts at the sample at 0.
    Point v = pan->velocityInView(f.view.get());
    // From {100, 100} at 0 s to {130, 90} at 0.1 s: 30 / 0.1 is 300 across and -10 / 0.1 is -100
    // down.
    EXPECT_NEAR(v.x, 300, 1e-3);
    EXPECT_NEAR(v.y, -100, 1e-3);
    // Zeroing the translation makes the present point {130, 90} the new origin, so the move to
    // {135, 90} reads {5, 0} rather than {35, -10}.
    pan->setTranslation({0, 0}, f.view.get());
    f.driver.advance(0.05);
    f.driver.touchMove(t, {{135, 90}});
    EXPECT_EQ(translations.back(), (Point{5, 0}));
    f.driver.touchUp(t);
    EXPECT_EQ(f.handler->log, (Log{"g began", "g changed", "g changed", "g ended"}));
    // Once cancelled the view hears no more of this finger, neither the later moves nor the lift.
    EXPECT_EQ(f.view->log.back(), "cancelled");
}

TEST(PanRecognizer, MoreFingersThanTheMaximumNeverBegin) {
    Fixture f;
    auto pan = f.add<PanGestureRecognizer>();
    pan->setMaximumNumberOfTouches(1);
    // Two fingers travel 100 points, ten times what a pan needs, and still nothing is reported
    // because the maximum is one.
    f.driver.swipe({100, 100}, {200, 100}, 0.2, 2);
    EXPECT_TRUE(f.handler->log.empty());
    // The same path with one finger shows that the failed try does not stop the next sequence.
    f.driver.drag({{100, 100}, {200, 100}}, 0.2);
    EXPECT_EQ(f.handler->log.front(), "g began");
    EXPECT_EQ(f.handler->log.back(), "g ended");
}

TEST(PinchRecognizer, AHandlerThatResetsTheScaleSeesTheChangeSinceTheLastReport) {
    Fixture f;
    auto pinch = f.add<PinchGestureRecognizer>();
    std::vector<float> scales;
    pinch->addAction([&](GestureRecognizer&) {
        // Stored before the reset, so the first entry is the true 1.1 and not 100.
        scales.push_back(pinch->scale());
        if (pinch->state() == GestureState::began) pinch->setScale(100);
    });
    TouchSet t = f.driver.touchDown({{100, 200}, {200, 200}});
    // The fingers go from 100 to 110 points apart, a scale of 1.1.
    f.driver.touchMove(t, {{95, 200}, {205, 200}});  // 110: begins
    ASSERT_EQ(pinch->state(), GestureState::began);
    EXPECT_NEAR(scales[0], 1.1f, 1e-5);
    f.driver.touchMove(t, {{85, 200}, {215, 200}});  // 130 of 110 as 100
    // The reset made the 110-point spread count as 100, so 130 points gives 130 / 110 * 100, about
    // 118.2.
    EXPECT_NEAR(scales[1], 130.f / 110 * 100, 1e-3);
    f.driver.touchUp(t);
    EXPECT_EQ(f.handler->log, (Log{"g began", "g changed", "g ended"}));
}

TEST(PinchRecognizer, SpreadingFingersGrowsTheScaleWithAPositiveVelocity) {
    Fixture f;
    auto pinch = f.add<PinchGestureRecognizer>();
    float velocity = 0, scale = 0;
    pinch->addAction([&](GestureRecognizer& g) {
        // Values are taken only while the pinch is changing, so what remains after the lift is
        // from the last move. The comma puts both assignments under the one condition.
        if (g.state() == GestureState::changed) velocity = pinch->velocity(), scale = pinch->scale();
    });
    f.driver.pinch({160, 240}, 100, 200, 0.3);
    // From 100 to 200 points apart is twice the scale. Gaining 1 in 0.3 s is about 3.3 a second,
    // which the loose bounds below leave room for.
    EXPECT_NEAR(scale, 2.f, 1e-4);
    EXPECT_GT(velocity, 2.f);  // about 3.3 per second
    EXPECT_LT(velocity, 4.f);
}

TEST(LongPressRecognizer, BeginsAtHalfASecondUnlessTheFingerMovesOrLifts) {
    struct Case {
        const char* name;
        void (*fingers)(Driver&);
        Log actions;
    };
    const Case cases[] = {
        {"held 0.6 s", [](Driver& d) { d.longPress({100, 100}, 0.6); }, {"g began", "g ended"}},
        {"held 0.4 s", [](Driver& d) { d.longPress({100, 100}, 0.4); }, {}},
        {"moved 11 points first",
         [](Driver& d) {
             TouchSet t = d.touchDown({{100, 100}});
             // Moving this far before the half second is up fails the press, so the long hold that
             // follows reports nothing.
             d.touchMove(t, {{111, 100}});
             d.advance(0.6);
             d.touchUp(t);
         },
         {}},
        {"moved after it began",
         [](Driver& d) {
             TouchSet t = d.touchDown({{100, 100}});
             // Exactly half a second is enough to begin. From then on movement is reported as a
             // change, so even 100 points does not end the press.
             d.advance(0.5);
             d.touchMove(t, {{200, 100}});
             d.touchUp(t);
         },
         {"g began", "g changed", "g ended"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.add<LongPressGestureRecognizer>();
        c.fingers(f.driver);
        EXPECT_EQ(f.handler->log, c.actions);
    }
}

// A delegate refusing touches that begin in the top half of the screen.
struct TopRefuser : GestureRecognizerDelegate {
    bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, Touch& t) override {
        // 240 is half the screen's height of 480, measured in the window. A touch at y 100 is
        // refused and one at 300 is taken.
        return t.locationInView(nullptr).y >= 240;
    }
    // Plain fields, so a test can change the delegate's answers between gestures.
    bool simultaneous = false;
    bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) override {
        return simultaneous;
    }
    bool begin = true;
    bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return begin; }
};

TEST(RecognizerDelegate, ARefusedTouchIsLeftToTheView) {
    Fixture f;
    auto tap = f.add<TapGestureRecognizer>();
    auto delegate = std::make_shared<TopRefuser>();
    tap->setDelegate(delegate);
    f.driver.tap({100, 100});
    EXPECT_TRUE(f.handler->log.empty());
    // The recogniser did not get the refused touch, so nothing is cancelled and the view sees it
    // through to the end.
    EXPECT_EQ(f.view->log, (Log{"began", "ended"}));
    f.view->log.clear();
    f.driver.advance(1);
    f.driver.tap({100, 300});
    EXPECT_EQ(f.handler->log, (Log{"g ended"}));
    // A tap taken only at its end leaves the view its began, then cancels it.
    EXPECT_EQ(f.view->log, (Log{"began", "cancelled"}));
}

TEST(RecognizerDelegate, ShouldBeginAndSimultaneousRecognition) {
    Fixture f;
    auto pan = f.add<PanGestureRecognizer>();
    auto swipe = f.add<SwipeGestureRecognizer>();
    auto delegate = std::make_shared<TopRefuser>();
    // Only the pan has the delegate; the swipe runs with none. The swipes below start at y 300, so
    // the delegate lets their touches in.
    pan->setDelegate(delegate);
    // One recognition at a time: the pan begins first and the swipe fails.
    f.driver.swipe({100, 300}, {200, 300}, 0.1);
    EXPECT_EQ(f.handler->log.front(), "g began");
    // Both recognisers write the same prefix, so the number of ends tells how many succeeded.
    EXPECT_EQ(std::count(f.handler->log.begin(), f.handler->log.end(), "g ended"), 1);
    f.handler->log.clear();
    delegate->simultaneous = true;
    f.driver.swipe({100, 300}, {200, 300}, 0.1);
    // The yes from the pan's delegate is enough for both, and each now reports its own end.
    EXPECT_EQ(std::count(f.handler->log.begin(), f.handler->log.end(), "g ended"), 2);
    f.handler->log.clear();
    delegate->begin = false;  // the pan fails; the swipe may go on
    f.driver.swipe({100, 300}, {200, 300}, 0.1);
    // No began in the log means the pan did not start; the one line is the swipe's.
    EXPECT_EQ(f.handler->log, (Log{"g ended"}));
}

TEST(RecognizerTouches, CancelsTouchesInViewOffLeavesTheViewItsTouches) {
    Fixture f;
    auto pan = f.add<PanGestureRecognizer>();
    pan->setCancelsTouchesInView(false);
    f.driver.drag({{100, 100}, {200, 100}}, 0.1);
    // The pan is recognised just the same, but the view keeps its touch and gets the ordinary end
    // in place of a cancel.
    EXPECT_EQ(f.view->log.back(), "ended");
    EXPECT_EQ(std::count(f.view->log.begin(), f.view->log.end(), "cancelled"), 0);
    EXPECT_EQ(f.handler->log.back(), "g ended");
}

TEST(RecognizerTouches, RecognisersOfAncestorsSeeTouchesOfSubviewsAndDisablingCancels) {
    Fixture f;
    auto child = std::make_shared<TouchLog>(Rect(50, 50, 100, 100));
    f.view->addSubview(child);
    auto pan = f.add<PanGestureRecognizer>();
    // {60, 60} falls in the child, which covers 50 to 150, while the pan hangs on the view behind
    // it.
    TouchSet t = f.driver.touchDown({{60, 60}});
    f.driver.touchMove(t, {{90, 60}});
    EXPECT_EQ(pan->state(), GestureState::began);
    EXPECT_EQ(child->log, (Log{"began", "cancelled"}));
    // The finger is at {90, 60} and the child's origin at {50, 50}, which leaves {40, 10}.
    EXPECT_EQ(pan->locationInView(child.get()), (Point{40, 10}));
    // Disabling in the middle of a gesture reports the cancel at once, with the finger still down.
    pan->setEnabled(false);
    EXPECT_EQ(f.handler->log, (Log{"g began", "g cancelled"}));
    f.driver.touchUp(t);
    EXPECT_EQ(pan->state(), GestureState::possible);
}

// Counts the presses of a button.
class Presses : public fnd::Subclass<Presses> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls =
            fnd::Class::make<Presses>("Presses", [](auto& ops) { ops.def("pressed:", [](Presses& p) { ++p.count; }); });
        return cls;
    }
    int count = 0;
};

// A single tap on a button is the button's: the tap recogniser of the bar
// around it takes only the taps elsewhere on the bar; a pan still sees the
// button's touches.
TEST(RecognizerTouches, ASingleTapOnAControlIsTheControls) {
    Fixture f;
    // The button covers 10 to 70 across and 10 to 40 down, so {40, 25} is on it and {200, 200} is
    // on the bare view.
    auto button = std::make_shared<Button>(Rect(10, 10, 60, 30), ButtonType::custom);
    f.view->addSubview(button);
    auto presses = std::make_shared<Presses>();
    button->addTarget(presses, "pressed:", ControlEventTouchUpInside);
    f.add<TapGestureRecognizer>("handleSingleTap:");
    f.driver.tap({40, 25});
    // Leaves time for a delayed tap action to arrive, so the empty log below means that none came.
    f.driver.advance(1);
    EXPECT_EQ(1, presses->count);
    EXPECT_EQ(Log{}, f.handler->log);
    f.driver.tap({200, 200});
    f.driver.advance(1);
    EXPECT_EQ(Log{"single ended"}, f.handler->log);
    // Still one, so the tap beside the button did not press it.
    EXPECT_EQ(1, presses->count);

    f.handler->log.clear();
    auto pan = f.add<PanGestureRecognizer>();
    TouchSet t = f.driver.touchDown({{40, 25}});
    // 50 points is well past the pan's ten, and it begins although the finger came down on the
    // button.
    f.driver.touchMove(t, {{90, 25}});
    EXPECT_EQ(GestureState::began, pan->state());
    f.driver.touchUp(t);
}

}  // namespace
}  // namespace ui
