// Animations on the virtual clock: completions at begin + delay + duration,
// replaced and removed animations, did-stop selectors, transactions, the
// presentation values drawing shows, and transitions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/ui/animation.h"
#include "host/ui/driver.h"
#include "host/ui/renderer.h"
#include "host/ui/view.h"

namespace ui {
namespace {

// At 1/64, a step of 0.125 - kTick is exactly 7/64, so one more kTick lands on 0.125 with no
// rounding. The "not yet" and "now" checks around a deadline depend on that.
constexpr double kTick = 1.0 / 64;  // binary-exact steps keep the clock arithmetic exact

// The view is 100 by 100 at the window's origin, so its model centre starts at (50, 50). The
// expected positions in the tests below are worked out from there.
struct Fixture {
    Driver driver;
    std::shared_ptr<View> view = View::make(Rect(0, 0, 100, 100));
    Fixture() { driver.window().addSubview(view); }
    // Reads what drawing would show at the driver's current time. While an animation runs this
    // differs from view->center(), which already holds the final value.
    Point shown_center() { return view->layer().presentation(driver.now()).position; }
};

TEST(ViewAnimation, CompletesExactlyAtTheDurationNotATickEarly) {
    Fixture f;
    std::vector<bool> done;
    View::animateWithDuration(0.25, 0, AnimationOptionCurveLinear, [&] { f.view->setCenter({150, 50}); },
                              [&](bool finished) { done.push_back(finished); });
    EXPECT_EQ(f.view->center(), (Point{150, 50}));  // the model at once
    EXPECT_EQ(f.shown_center(), (Point{50, 50}));
    const Animation* a = f.view->layer().animationForKey("position");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::get<Point>(a->fromValue), (Point{50, 50}));
    EXPECT_EQ(std::get<Point>(a->toValue), (Point{150, 50}));
    EXPECT_EQ(a->duration, 0.25);
    f.driver.advance(0.125);
    // Half of the 0.25 seconds on a linear curve: x = 50 + 100 * 0.5 = 100.
    EXPECT_EQ(f.shown_center(), (Point{100, 50}));
    f.driver.advance(0.125 - kTick);
    EXPECT_TRUE(done.empty());
    f.driver.advance(kTick);
    EXPECT_EQ(done, std::vector<bool>{true});
    // A finished animation is taken off the layer, so the value shown from here on is the model's.
    EXPECT_EQ(f.view->layer().animationForKey("position"), nullptr);
    EXPECT_EQ(f.shown_center(), (Point{150, 50}));
}

TEST(ViewAnimation, DelayHoldsTheStartAndCurvesEase) {
    Fixture f;
    std::vector<double> done_at;
    View::animateWithDuration(0.25, 0.5, AnimationOptionCurveEaseIn, [&] { f.view->setAlpha(0); },
                              [&](bool) { done_at.push_back(f.driver.now()); });
    // The virtual clock has not moved since the call above, so this is also the time the delay
    // counts from.
    double start = f.driver.now();
    // Still inside the 0.5 second delay: the model's alpha is already 0, but the layer must go on
    // showing the old value.
    f.driver.advance(0.25);
    EXPECT_FLOAT_EQ(f.view->layer().presentation(f.driver.now()).opacity, 1);
    // The clock stands at 0.625, which is 0.125 past the delay and so t = 0.5. Squared, that gives
    // 0.25, and the opacity is 1 - 0.25 = 0.75.
    f.driver.advance(0.375);  // half of the duration: ease-in is a quarter of the way
    EXPECT_FLOAT_EQ(f.view->layer().presentation(f.driver.now()).opacity, 0.75f);
    // Deliberately overshoots the end. The completion must still read 0.75 from now(), so advance
    // has to stop the clock at each due time on the way and not jump straight to its target.
    f.driver.advance(1);
    ASSERT_EQ(done_at.size(), 1u);
    EXPECT_DOUBLE_EQ(done_at[0] - start, 0.75);
}

TEST(ViewAnimation, AReplacedAnimationFinishesFalseAndFromCurrentStateStartsWhereItShows) {
    Fixture f;
    std::vector<std::string> log;
    View::animateWithDuration(0.25, 0, AnimationOptionCurveLinear, [&] { f.view->setCenter({150, 50}); },
                              [&](bool finished) { log.push_back(std::string("first ") + (finished ? "yes" : "no")); });
    f.driver.advance(0.125);
    View::animateWithDuration(0.25, 0, AnimationOptionCurveLinear | AnimationOptionBeginFromCurrentState,
                              [&] { f.view->setCenter({100, 150}); },
                              [&](bool finished) { log.push_back(std::string("second ") + (finished ? "yes" : "no")); });
    // The first completion has run by the time the second call returns, without the clock moving:
    // replacing an animation reports false at once.
    EXPECT_EQ(log, std::vector<std::string>{"first no"});
    // The model was already at (150, 50), but half-way through the first animation the view showed
    // (100, 50), and that is where the second one starts.
    EXPECT_EQ(std::get<Point>(f.view->layer().animationForKey("position")->fromValue), (Point{100, 50}));
    // Without it the new animation starts from the model.
    View::animateWithDuration(0.25, 0, 0, [&] { f.view->setCenter({0, 0}); });
    // No time has passed since the second animation began, so the view still shows (100, 50). The
    // start is (100, 150) because that is the model value the second block set.
    EXPECT_EQ(std::get<Point>(f.view->layer().animationForKey("position")->fromValue), (Point{100, 150}));
    EXPECT_EQ(log, (std::vector<std::string>{"first no", "second no"}));
    // The third animation has no completion, so removing it adds nothing to the log. Advancing
    // past all the old end times then checks that neither earlier completion runs a second time.
    f.view->layer().removeAllAnimations();
    f.driver.advance(1);
    EXPECT_EQ(log.size(), 2u);
}

// A delegate with a did-stop selector.
class Stopper : public fnd::Subclass<Stopper> {
public:
    // The class record is built on the first call and kept in a function-local static. The
    // selector string registered here has to match the one given to setAnimationDidStopSelector
    // exactly.
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Stopper>("Stopper", [](auto& ops) {
            // The three selector arguments arrive packed in one value: index 0 is the name given
            // to beginAnimations, index 1 the finished flag. The context is not read.
            ops.def("animationDidStop:finished:context:", [](Stopper& s, const fnd::Value& v) {
                s.calls.push_back(v.at(0).text() + (v.at(1).bool_value() ? " yes" : " no"));
            });
        });
        return cls;
    }
    std::vector<std::string> calls;
};

TEST(ViewAnimation, BeginCommitSendsTheDidStopSelectorToTheDelegate) {
    Fixture f;
    auto stopper = std::make_shared<Stopper>();
    View::beginAnimations("slide");
    View::setAnimationDuration(0.5);
    View::setAnimationDelegate(stopper);
    View::setAnimationDidStopSelector("animationDidStop:finished:context:");
    // Only the origin differs from the starting frame, so the centre moves from (50, 50) to (50,
    // 250) and the size stays. That is why the keys below hold "position" but nothing for the
    // bounds.
    f.view->setFrame(Rect(0, 200, 100, 100));
    f.view->setBackgroundColor(Color::white());
    View::commitAnimations();
    // Keys come back in the order in which the properties were changed.
    EXPECT_EQ(f.view->layer().animationKeys(), (std::vector<std::string>{"position", "backgroundColor"}));
    f.driver.advance(0.5 - kTick);
    EXPECT_TRUE(stopper->calls.empty());
    f.driver.advance(kTick);
    // Two animations ran in the block, yet the delegate hears once, after both have ended.
    EXPECT_EQ(stopper->calls, std::vector<std::string>{"slide yes"});

    // No change at all: the selector comes at the next turn.
    View::beginAnimations("nothing");
    View::setAnimationDelegate(stopper);
    View::setAnimationDidStopSelector("animationDidStop:finished:context:");
    View::commitAnimations();
    // There is no animation whose end could trigger the selector, so it is delivered as posted
    // work and the test does not have to advance the clock.
    f.driver.runPosted();
    EXPECT_EQ(stopper->calls.back(), "nothing yes");
}

TEST(ViewAnimation, OutsideABlockAndWithAnimationsOffNothingIsRecorded) {
    Fixture f;
    f.view->setCenter({10, 10});
    EXPECT_TRUE(f.view->layer().animationKeys().empty());
    // The switch is static and so shared by all views. It has to be turned on again below, or
    // later tests in the same process would record no animations.
    View::setAnimationsEnabled(false);
    bool done = false;
    View::animateWithDuration(0.3, [&] { f.view->setCenter({20, 20}); }, [&](bool) { done = true; });
    View::setAnimationsEnabled(true);
    EXPECT_TRUE(f.view->layer().animationKeys().empty());
    // With animations off the block's change is applied directly, but the caller still gets its
    // completion through the posted work.
    f.driver.runPosted();
    EXPECT_TRUE(done);
}

TEST(ViewAnimation, AnAnimatingViewTakesTouchesOnlyWhenTheOptionsAllow) {
    Fixture f;
    View::animateWithDuration(0.25, [&] { f.view->setAlpha(0.5f); });
    // Without the option, a running animation makes the hit test pass over the view, although the
    // point lies in the middle of it.
    EXPECT_NE(f.driver.window().hitTest({50, 50}, nullptr), f.view.get());
    // Animates the same property again, so this animation takes the place of the first. The view
    // becomes touchable because the one without the option is gone.
    View::animateWithDuration(0.25, 0, AnimationOptionAllowUserInteraction, [&] { f.view->setAlpha(0.6f); });
    EXPECT_EQ(f.driver.window().hitTest({50, 50}, nullptr), f.view.get());
    f.driver.settle();
    EXPECT_TRUE(f.view->layer().animationKeys().empty());
}

TEST(TransactionTest, FreeLayersAnimateImplicitlyUnlessActionsAreDisabled) {
    Fixture f;
    // A layer made directly, with no view behind it. Such a layer animates by itself inside a
    // transaction, while the view's own layer below does not.
    auto free = Layer::layer();
    free->setBounds(Rect(0, 0, 10, 10));
    f.view->layer().addSublayer(free);
    EXPECT_TRUE(free->animationKeys().empty());  // no transaction open

    int completions = 0;
    Transaction::begin();
    Transaction::setAnimationDuration(0.5);
    Transaction::setCompletionBlock([&] { ++completions; });
    free->setOpacity(0.5f);
    free->setPosition({40, 40});
    f.view->setAlpha(0.5f);  // a view's layer: not without a view animation
    Transaction::commit();
    // The transaction's duration reaches each animation it creates, and both must end before the
    // completion block runs, which it does once.
    EXPECT_EQ(free->animationKeys(), (std::vector<std::string>{"opacity", "position"}));
    EXPECT_EQ(free->animationForKey("opacity")->duration, 0.5);
    EXPECT_TRUE(f.view->layer().animationKeys().empty());
    f.driver.advance(0.5 - kTick);
    EXPECT_EQ(completions, 0);
    f.driver.advance(kTick);
    EXPECT_EQ(completions, 1);

    Transaction::begin();
    Transaction::setDisableActions(true);
    Transaction::setCompletionBlock([&] { ++completions; });
    free->setOpacity(1);
    Transaction::commit();
    // With actions disabled the opacity is set without an animation. The completion block is still
    // owed and comes with the posted work, taking the count from 1 to 2.
    EXPECT_TRUE(free->animationKeys().empty());
    f.driver.runPosted();
    EXPECT_EQ(completions, 2);
}

TEST(LayerAnimation, RemovalFinishesFalseAndKeysReplace) {
    Fixture f;
    std::vector<bool> stops;
    Animation a;
    a.keyPath = "opacity";
    a.fromValue = 0.f;
    a.toValue = 1.f;
    a.duration = 1;
    a.didStop = [&](bool finished) { stops.push_back(finished); };
    // The key "fade" is only the name under which the animation is stored; the property it drives
    // comes from keyPath. Removal below goes by the key.
    f.view->layer().addAnimation(a, "fade");
    f.driver.advance(0.5);
    EXPECT_FLOAT_EQ(f.view->layer().presentation(f.driver.now()).opacity, 0.5f);
    f.view->layer().removeAnimationForKey("fade");
    // Removal calls didStop with false before it returns. The later advance passes the original
    // end at 1 second and must not call it again.
    EXPECT_EQ(stops, std::vector<bool>{false});
    f.driver.advance(1);
    EXPECT_EQ(stops, std::vector<bool>{false});
}

TEST(LayerAnimation, APositionPathFollowsItsQuadraticCurve) {
    Fixture f;
    Animation a;
    a.keyPath = "position";
    a.path = QuadraticPath{{50, 50}, {100, 0}, {150, 100}};
    a.duration = 1;
    // Adding an animation directly leaves the model's position at (50, 50), so the view returns
    // there when the path ends instead of staying at (150, 100).
    f.view->layer().addAnimation(a, "curve");
    EXPECT_EQ(f.shown_center(), (Point{50, 50}));
    f.driver.advance(0.5);
    // Half-way on the curve: a quarter of each end and half of the control point,
    // above the straight line's (100, 75).
    EXPECT_EQ(f.shown_center(), (Point{100, 37.5f}));
    // At t = 0.75 the weights are 0.0625, 0.375 and 0.5625: x = 3.125 + 37.5 + 84.375 = 125 and y
    // = 3.125 + 0 + 56.25 = 59.375.
    f.driver.advance(0.25);
    EXPECT_EQ(f.shown_center(), (Point{125, 59.375f}));
    f.driver.advance(0.25);
    EXPECT_EQ(f.shown_center(), (Point{50, 50}));  // over: the model again
}

// Renders the whole window at scale 1, so points and pixels coincide. The result reads as
// 0xAARRGGBB.
uint32_t pixel_at(Driver& d, int x, int y) {
    auto bitmap = Renderer::renderWindow(d.window(), 1);
    return bitmap->pixel(x, y);
}

TEST(LayerAnimation, PresentationValuesAndTransitionsAreDrawn) {
    Fixture f;
    f.driver.window().setStatusBarHidden(true);
    f.driver.window().setBackgroundColor(Color::black());
    f.view->setBackgroundColor(Color::rgba(1, 0, 0));
    // The view covers x from 0 to 100 at the start and from 200 to 300 at the end, so the samples
    // at 50 and 250 tell the two places apart.
    View::animateWithDuration(0.25, 0, AnimationOptionCurveLinear, [&] { f.view->setCenter({250, 50}); });
    EXPECT_EQ(pixel_at(f.driver, 50, 50), 0xFFFF0000u);   // still at the start
    EXPECT_EQ(pixel_at(f.driver, 250, 50), 0xFF000000u);
    f.driver.settle();
    EXPECT_EQ(pixel_at(f.driver, 250, 50), 0xFFFF0000u);

    // Fade: half-way shows half of each.
    Animation fade;
    fade.transition = TransitionType::fade;
    fade.duration = 0.5;
    // The transition goes on before the colour changes, so red is the old content and blue the
    // new. The push below relies on the same order.
    f.view->layer().addAnimation(fade, "transition");
    f.view->setBackgroundColor(Color::rgba(0, 0, 1));
    f.driver.advance(0.25);
    uint32_t mid = pixel_at(f.driver, 250, 50);
    EXPECT_NEAR(int((mid >> 16) & 0xFF), 128, 2);
    EXPECT_NEAR(int(mid & 0xFF), 128, 2);
    f.driver.settle();

    // Push from the right: the new content comes in from the right edge.
    Animation push;
    push.transition = TransitionType::push;
    push.subtype = TransitionSubtype::from_right;
    push.duration = 0.5;
    f.view->layer().addAnimation(push, "transition");
    f.view->setBackgroundColor(Color::rgba(0, 1, 0));
    // Half-way, both contents have moved 50 points left: the old one's right edge is at 250 and
    // the new one's left edge follows there. Samples at 210 and 290 fall on either side.
    f.driver.advance(0.25);
    EXPECT_EQ(pixel_at(f.driver, 210, 50), 0xFF0000FFu);  // the old blue, half pushed out
    EXPECT_EQ(pixel_at(f.driver, 290, 50), 0xFF00FF00u);  // the new green
}

TEST(LayerAnimation, SnapshotStripOfAMoveAndFade) {
    Fixture f;
    f.view->setBackgroundColor(Color::rgba255(30, 144, 255));
    f.view->setFrame(Rect(20, 100, 80, 80));
    View::animateWithDuration(0.3, 0, AnimationOptionCurveEaseInOut, [&] {
        f.view->setCenter({250, 300});
        f.view->setAlpha(0.2f);
    });
    const char* names[] = {"animation_move_fade_0.00", "animation_move_fade_0.15", "animation_move_fade_0.30"};
    std::vector<Point> shown;
    // The first pass renders before any time has gone by, so the three pictures are at 0, 0.15 and
    // 0.30 seconds, as their names say.
    for (int i = 0; i < 3; ++i) {
        if (i) f.driver.advance(0.15);
        shown.push_back(f.shown_center());
        auto bitmap = Renderer::renderWindow(f.driver.window());
        EXPECT_FALSE(writeSnapshot(*bitmap, names[i]).empty());
    }
    EXPECT_EQ(shown[0], (Point{60, 140}));
    // Ease-in-out is symmetric, so half the time is half the way: 60 + 190 * 0.5 = 155. The
    // tolerance is there because 0.15 and 0.3 are not exact in binary.
    EXPECT_NEAR(shown[1].x, 155, 0.01);
    EXPECT_EQ(shown[2], (Point{250, 300}));
}

}  // namespace
}  // namespace ui
