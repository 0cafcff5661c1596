// Hit-testing, touch delivery up the responder chain, exclusive touch, the
// application's windows and actions, and display ticks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/ui/application.h"
#include "host/ui/driver.h"
#include "host/ui/kinds.h"
#include "host/ui/view.h"

namespace ui {
namespace {

// A view that writes down the touch calls it gets, with its tag.
class Recorder : public fnd::Subclass<Recorder, View> {
public:
    // The class record is a function-local static, so it is built once, on first use. The name
    // given here is the text DriverDrivesAWindowMadeAfterIt looks for in the driver's dump.
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Recorder, View>("Recorder");
        return cls;
    }
    Recorder() = default;
    // With handles true the view keeps its touches; with false it logs them and lets them climb.
    // The log is borrowed, so it must outlive every touch the view gets.
    Recorder(const Rect& f, std::vector<std::string>* log, bool handles) : Subclass(f), log_(log), handles_(handles) {}
    // Calling the View version is what sends touches on to the next responder, so it is skipped
    // when this view keeps them. The other three touch methods follow the same rule.
    void touchesBegan(const TouchSet& t, const Event* e) override {
        if (note("began")) View::touchesBegan(t, e);
    }
    void touchesMoved(const TouchSet& t, const Event* e) override {
        if (note("moved")) View::touchesMoved(t, e);
    }
    void touchesEnded(const TouchSet& t, const Event* e) override {
        if (note("ended")) View::touchesEnded(t, e);
    }
    void touchesCancelled(const TouchSet& t, const Event* e) override {
        if (note("cancelled")) View::touchesCancelled(t, e);
    }

private:
    // Answers whether to pass the touches on.
    bool note(const char* what) {
        // The line is written before the touches are passed on, so a view comes ahead of its
        // ancestors in a shared log. The view must have been given a log, since the default
        // constructor leaves the pointer null.
        log_->push_back(std::to_string(tag()) + " " + what);
        return !handles_;
    }
    std::vector<std::string>* log_ = nullptr;
    bool handles_ = true;
};

struct HitCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything and work only
    // on the child they are handed.
    void (*setup)(View& child);
    Point point;  // in the window
    // 1 is the parent, 2 the child, and 0 the window, which is given no tag.
    int expected_tag;
};

TEST(HitTest, FindsTheDeepestViewThatTakesTouches) {
    // The parent covers 10 to 190 in the window and the child 30 to 130, so {60, 60} lies in both
    // and an answer of 1 means the child was passed over. In the clipping case the child reaches
    // from 160 to 260 across, so {220, 30} is inside it but beyond the parent's edge at 190, and
    // the hit falls to the window.
    const HitCase cases[] = {
        {"plain", [](View&) {}, {60, 60}, 2},
        {"hidden", [](View& c) { c.setHidden(true); }, {60, 60}, 1},
        {"alpha 0.01 is not shown", [](View& c) { c.setAlpha(0.01f); }, {60, 60}, 1},
        {"alpha 0.02 is", [](View& c) { c.setAlpha(0.02f); }, {60, 60}, 2},
        {"interaction off", [](View& c) { c.setUserInteractionEnabled(false); }, {60, 60}, 1},
        {"outside the parent, clipping off", [](View& c) { c.setFrame(Rect(150, 10, 100, 40)); }, {220, 30}, 0},
        {"animating", [](View& c) { c.layer().addAnimation(Animation{"position", {}, {}, 1.0}, "position"); },
         {60, 60}, 1},
        {"animating, interaction allowed",
         [](View& c) {
             Animation a{"position", {}, {}, 1.0};
             // The flag alone makes the difference: the same animation without it, in the case
             // before, turns the hit over to the parent.
             a.allowsUserInteraction = true;
             c.layer().addAnimation(a, "position");
         },
         {60, 60}, 2},
    };
    for (const HitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own driver and views, so a hidden or animating child does not carry
        // over into the next.
        Driver driver;
        auto parent = View::make(Rect(10, 10, 180, 180));
        parent->setTag(1);
        auto child = View::make(Rect(20, 20, 100, 100));
        child->setTag(2);
        parent->addSubview(child);
        driver.window().addSubview(parent);
        c.setup(*child);
        View* hit = driver.window().hitTest(c.point, nullptr);
        // Fatal because the next line dereferences the hit; a null ends the whole test, not just
        // this case.
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit->tag(), c.expected_tag);
    }
}

TEST(HitTest, FrontmostSiblingAndTransformedViewsWin) {
    Driver driver;
    auto back = View::make(Rect(0, 0, 100, 100));
    back->setTag(1);
    auto front = View::make(Rect(50, 0, 100, 100));
    front->setTag(2);
    driver.window().addSubview(back);
    driver.window().addSubview(front);
    // The two views overlap from 50 to 100, where the one added later wins. At 25 there is only
    // the back view.
    EXPECT_EQ(driver.window().hitTest({75, 50}, nullptr)->tag(), 2);
    EXPECT_EQ(driver.window().hitTest({25, 50}, nullptr)->tag(), 1);
    // Scaled to half about its centre the front view covers 75..125 only.
    front->setTransform(AffineTransform::scaling(0.5f, 0.5f));
    // 60 was inside the front view before the scaling, so this hit shows that the transform counts
    // and not just the untransformed rectangle.
    EXPECT_EQ(driver.window().hitTest({60, 50}, nullptr)->tag(), 1);
    EXPECT_EQ(driver.window().hitTest({80, 50}, nullptr)->tag(), 2);
}

TEST(TouchDelivery, UnhandledTouchesClimbTheChainToTheFirstViewThatHandles) {
    std::vector<std::string> log;
    Driver driver;
    auto outer = std::make_shared<Recorder>(Rect(0, 0, 200, 200), &log, true);
    outer->setTag(1);
    auto inner = std::make_shared<Recorder>(Rect(10, 10, 50, 50), &log, false);
    inner->setTag(2);
    outer->addSubview(inner);
    driver.window().addSubview(outer);
    // The set stands for the finger until it is lifted, so the same one goes to the move and the
    // lift. {20, 20} lies in both views and goes to the inner one, whose origin at {10, 10} gives
    // the local point {10, 10}.
    TouchSet t = driver.touchDown({{20, 20}});
    EXPECT_EQ(t[0]->view(), inner.get());
    EXPECT_EQ(t[0]->locationInView(inner.get()), (Point{10, 10}));
    driver.touchMove(t, {{25, 30}});
    // With a null view the point comes back in window coordinates.
    EXPECT_EQ(t[0]->previousLocationInView(nullptr), (Point{20, 20}));
    driver.touchUp(t);
    EXPECT_EQ(log, (std::vector<std::string>{"2 began", "1 began", "2 moved", "1 moved", "2 ended", "1 ended"}));
}

TEST(TouchDelivery, ResponderChainGoesThroughControllerWindowAndApplication) {
    Driver driver;
    auto view = View::make(Rect(0, 0, 10, 10));
    driver.window().addSubview(view);
    auto controller = std::make_shared<Responder>();
    EXPECT_EQ(view->nextResponder(), &driver.window());
    // The controller takes the place the window had as the view's next responder.
    view->setControllerResponder(controller);
    EXPECT_EQ(view->nextResponder(), controller.get());
    EXPECT_EQ(driver.window().nextResponder(), &Application::shared());
    EXPECT_TRUE(isKindOfClassNamed(*view, "UIResponder"));
    EXPECT_TRUE(isKindOfClassNamed(Application::shared(), "UIResponder"));
}

TEST(TouchDelivery, ExclusiveTouchAndSingleTouchViewsTakeOneFingerAtATime) {
    std::vector<std::string> log;
    Driver driver;
    auto a = std::make_shared<Recorder>(Rect(0, 0, 100, 100), &log, true);
    a->setTag(1);
    auto b = std::make_shared<Recorder>(Rect(100, 0, 100, 100), &log, true);
    b->setTag(2);
    driver.window().addSubview(a);
    driver.window().addSubview(b);
    a->setExclusiveTouch(true);
    TouchSet first = driver.touchDown({{50, 50}});
    TouchSet second = driver.touchDown({{150, 50}});  // b while a tracks: nowhere
    // A refused touch has no view, so its later lift adds nothing to the log.
    EXPECT_EQ(second[0]->view(), nullptr);
    TouchSet third = driver.touchDown({{60, 50}});  // a has no multiple touch
    driver.touchUp(first);
    driver.touchUp(second);
    driver.touchUp(third);
    EXPECT_EQ(log, (std::vector<std::string>{"1 began", "1 ended"}));
    log.clear();
    // The other way round: b is not exclusive itself, yet the exclusive view may not start while b
    // holds a finger.
    TouchSet on_b = driver.touchDown({{150, 50}});
    TouchSet on_a = driver.touchDown({{50, 50}});  // an exclusive view while another is down: nowhere
    EXPECT_EQ(on_a[0]->view(), nullptr);
    driver.touchUp(on_b);
    driver.touchUp(on_a);
    EXPECT_EQ(log, (std::vector<std::string>{"2 began", "2 ended"}));
}

TEST(ApplicationTest, KeyWindowStatusBarIgnoringAndActionsUpTheChain) {
    Driver driver;
    Application& app = Application::shared();
    EXPECT_EQ(app.keyWindow(), &driver.window());
    auto other = std::make_shared<Window>();
    // Making this window key takes that standing from the driver's window, though both stay in the
    // application's list.
    other->makeKeyAndVisible();
    EXPECT_TRUE(other->isKeyWindow());
    EXPECT_FALSE(driver.window().isKeyWindow());
    EXPECT_EQ(app.windows().size(), 2u);

    app.setStatusBarHidden(true);
    EXPECT_TRUE(driver.window().statusBarHidden());
    EXPECT_TRUE(app.statusBarFrame().is_empty());
    app.setStatusBarHidden(false);
    EXPECT_EQ(app.statusBarFrame(), Rect(0, 0, 320, 20));

    std::vector<std::string> log;
    auto v = std::make_shared<Recorder>(Rect(0, 0, 100, 100), &log, true);
    driver.window().addSubview(v);
    // Begin and end come as a pair; the tap between them is dropped, not kept for later.
    app.beginIgnoringInteractionEvents();
    driver.tap({50, 50});
    EXPECT_TRUE(log.empty());
    app.endIgnoringInteractionEvents();
    driver.tap({50, 50});
    // One tap writes two lines, began and ended. The driver still touches its own window here,
    // although the other one is key.
    EXPECT_EQ(log.size(), 2u);

    // An action nobody on the chain answers is reported by false.
    EXPECT_FALSE(app.sendAction("noSuchAction:", nullptr, nullptr));
}

TEST(ApplicationTest, DriverDrivesAWindowMadeAfterIt) {
    Driver driver;
    // An app makes its window once the driver's clock and loop stand.
    auto own = std::make_shared<Window>();
    own->makeKeyAndVisible();
    std::vector<std::string> log;
    auto v = std::make_shared<Recorder>(Rect(0, 0, 100, 100), &log, true);
    v->setTag(7);
    own->addSubview(v);
    // Until this call the driver works on the window it made itself; afterwards taps, tag lookups
    // and the dump go to this one.
    driver.drive(own);
    EXPECT_EQ(&driver.window(), own.get());
    EXPECT_TRUE(driver.tapTag(7));
    EXPECT_EQ(log, (std::vector<std::string>{"7 began", "7 ended"}));
    EXPECT_NE(driver.dump().find("Recorder"), std::string::npos);
}

TEST(DisplayLinkTest, TicksSixtyTimesASecondOfClockTimeWhileListenedTo) {
    Driver driver;
    std::vector<double> ticks;
    DisplayLink::Id id = DisplayLink::add([&](double now) { ticks.push_back(now); });
    // The sixtieth tick is due at the very end of the second, so the small extra keeps rounding
    // from pushing it out of the span.
    driver.advance(1.0 + 1e-9);
    ASSERT_EQ(ticks.size(), 60u);
    // The driver's clock starts at 1000, which puts the first tick a sixtieth later and the last
    // at 1001.
    EXPECT_NEAR(ticks.front(), 1000 + 1.0 / 60, 1e-9);
    EXPECT_NEAR(ticks.back(), 1001, 1e-9);
    DisplayLink::remove(id);
    driver.advance(1.0);
    EXPECT_EQ(ticks.size(), 60u);
    // With the only listener gone the loop has nothing due, so the link leaves no timer running.
    EXPECT_FALSE(driver.loop().next_due().has_value());
}

// A view whose drawing counts how often it ran.
class Counting : public fnd::Subclass<Counting, View> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Counting, View>("Counting");
        return cls;
    }
    using Subclass::Subclass;
    void layoutSubviews() override { order->push_back("layout"); }
    void drawRect(GraphicsContext&, const Rect&) override { order->push_back("draw"); }
    // Must be set before the first pass runs, since both overrides write through it unchecked.
    std::vector<std::string>* order = nullptr;
};

TEST(DisplayPass, LayoutThenDisplayAtTheEndOfTheTurn) {
    Driver driver;
    std::vector<std::string> order;
    auto v = std::make_shared<Counting>(Rect(0, 0, 10, 10));
    v->order = &order;
    driver.window().addSubview(v);
    // A newly added view is laid out and drawn without being asked to.
    driver.runPosted();
    EXPECT_EQ(order, (std::vector<std::string>{"layout", "draw"}));
    order.clear();
    // Asked for in the reverse order on purpose of the check below: layout still comes before
    // drawing.
    v->setNeedsDisplay();
    v->setNeedsLayout();
    // The two calls only mark the view; the work waits for the posted pass.
    EXPECT_TRUE(order.empty());
    driver.runPosted();
    EXPECT_EQ(order, (std::vector<std::string>{"layout", "draw"}));
}

}  // namespace
}  // namespace ui
