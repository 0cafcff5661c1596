// Scroll views on the virtual clock: drags and releases against resting
// offsets and the delegate's order, paging, bouncing back while the insets
// change, content touches, tracking mode, animated offsets and scroll to top.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "host/ui/driver.h"
#include "host/ui/scroll_view.h"

namespace ui {
namespace {

class Log : public ScrollViewDelegate {
public:
    void scrollViewDidScroll(ScrollView&) override { ++scrolls; }
    void scrollViewWillBeginDragging(ScrollView&) override { calls.push_back("willBeginDragging"); }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override {
        calls.push_back(decelerate ? "didEndDragging 1" : "didEndDragging 0");
    }
    void scrollViewWillBeginDecelerating(ScrollView&) override { calls.push_back("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(ScrollView&) override { calls.push_back("didEndDecelerating"); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { calls.push_back("didEndScrollingAnimation"); }
    bool scrollViewShouldScrollToTop(ScrollView&) override { return allow_top; }
    void scrollViewDidScrollToTop(ScrollView&) override { calls.push_back("didScrollToTop"); }
    std::vector<std::string> calls;
    int scrolls = 0;
    bool allow_top = true;
};

class TouchLog : public fnd::Subclass<TouchLog, View> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<TouchLog, View>("ScrollTouchLog");
        return cls;
    }
    using Subclass::Subclass;
    void touchesBegan(const TouchSet&, const Event*) override { note("began"); }
    void touchesMoved(const TouchSet&, const Event*) override { note("moved"); }
    void touchesEnded(const TouchSet&, const Event*) override { note("ended"); }
    void touchesCancelled(const TouchSet&, const Event*) override { note("cancelled"); }
    void note(const char* what) {
        if (log.empty() || log.back() != what) log.push_back(what);
    }
    std::vector<std::string> log;
};

struct Fixture {
    Driver driver;
    std::shared_ptr<ScrollView> scroll = std::make_shared<ScrollView>(Rect(0, 20, 320, 460));
    std::shared_ptr<Log> log = std::make_shared<Log>();
    explicit Fixture(Size content = Size{320, 2000}) {
        scroll->setContentSize(content);
        scroll->setDelegate(log);
        driver.window().addSubview(scroll);
    }
    float y() const { return scroll->contentOffset().y; }
};

// The distance a release at v travels until under 5 points a second, at a rate per millisecond.
float glide_distance(float v, float rate) {
    float sign = v < 0 ? -1.f : 1.f;
    return sign * (std::fabs(v) - ScrollView::kRestSpeed) / (-std::log(rate) * 1000);
}

TEST(ScrollViewTest, ReleaseVelocitiesRestWhereTheyShouldInTheDelegatesOrder) {
    struct Case {
        const char* name;
        float velocity;  // of the content, points a second
        float rate;
        float rest;      // NAN: the glide distance from the release
        std::vector<std::string> calls;
    };
    const std::vector<std::string> moving = {"willBeginDragging", "didEndDragging 1", "willBeginDecelerating",
                                             "didEndDecelerating"};
    const Case cases[] = {
        {"held still", 0, ScrollView::kDecelerationRateNormal, 300, {"willBeginDragging", "didEndDragging 0"}},
        {"flick down", 1000, ScrollView::kDecelerationRateNormal, NAN, moving},
        {"flick up", -400, ScrollView::kDecelerationRateNormal, NAN, moving},
        {"fast rate", 1000, ScrollView::kDecelerationRateFast, NAN, moving},
        {"past the top", -3000, ScrollView::kDecelerationRateNormal, 0, moving},
        {"past the bottom", 20000, ScrollView::kDecelerationRateNormal, 2000 - 460, moving},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.scroll->setDecelerationRate(c.rate);
        f.driver.dragScrollView(*f.scroll, Point{0, 300}, Point{0, c.velocity});
        float released = f.y();
        EXPECT_NEAR(released, 300, 1.5);
        EXPECT_FALSE(f.scroll->isDragging());
        bool moves = c.calls.size() > 2;
        EXPECT_EQ(f.scroll->isDecelerating(), moves);
        EXPECT_EQ(f.driver.loop().tracking(), moves);
        ASSERT_TRUE(f.driver.settle());
        float rest = std::isnan(c.rest) ? released + glide_distance(c.velocity, c.rate) : c.rest;
        EXPECT_NEAR(f.y(), rest, 4);
        EXPECT_EQ(f.log->calls, c.calls);
        EXPECT_GT(f.log->scrolls, 5);
        EXPECT_FALSE(f.scroll->isDecelerating());
        EXPECT_FALSE(f.scroll->isTracking());
        EXPECT_FALSE(f.driver.loop().tracking());
        EXPECT_EQ(f.scroll->contentOffset().x, 0);  // the content is no wider than the view
    }
}

TEST(ScrollViewTest, DragBeyondAnEdgeFollowsAtHalfAndWithoutBounceStops) {
    Fixture f;
    f.driver.dragScrollView(*f.scroll, Point{0, -100});
    EXPECT_NEAR(f.y(), -50, 1);
    ASSERT_TRUE(f.driver.settle());
    EXPECT_EQ(f.y(), 0);

    Fixture g;
    g.scroll->setBounces(false);
    g.driver.dragScrollView(*g.scroll, Point{0, -100});
    EXPECT_EQ(g.y(), 0);
    EXPECT_EQ(g.log->calls, (std::vector<std::string>{"willBeginDragging", "didEndDragging 0"}));
}

TEST(ScrollViewTest, NewInsetsMoveAnOffsetAtRestIntoTheirRangeAndNotOneInMotion) {
    Fixture f;
    f.scroll->setContentInset(EdgeInsets{60, 0, 0, 0});
    f.scroll->setContentOffset(Point{0, -60}, false);
    // Inside a view animation the move animates; the model changes at once.
    View::animateWithDuration(0.3, [&] { f.scroll->setContentInset(EdgeInsets{}); });
    EXPECT_EQ(f.y(), 0);
    const Animation* move = f.scroll->layer().animationForKey("bounds");
    ASSERT_NE(move, nullptr);
    EXPECT_DOUBLE_EQ(move->duration, 0.3);
    EXPECT_EQ(std::get<Rect>(move->fromValue).origin.y, -60);
    // An offset the new insets allow stays where it is.
    f.scroll->setContentOffset(Point{0, 300}, false);
    f.scroll->setContentInset(EdgeInsets{65, 0, 0, 0});
    EXPECT_EQ(f.y(), 300);
    // The far end too: a bottom inset taken away brings the offset back to the end.
    f.scroll->setContentInset(EdgeInsets{0, 0, 60, 0});
    f.scroll->setContentOffset(f.scroll->maximumContentOffset(), false);
    EXPECT_EQ(f.y(), 2000 + 60 - 460);
    f.scroll->setContentInset(EdgeInsets{});
    EXPECT_EQ(f.y(), 2000 - 460);

    // A finger down or a motion under way keeps the offset: the edges of each tick apply instead.
    Fixture g;
    g.driver.dragScrollView(*g.scroll, Point{0, -140});
    ASSERT_TRUE(g.scroll->isScrolling());
    g.scroll->setContentInset(EdgeInsets{60, 0, 0, 0});
    EXPECT_NEAR(g.y(), -70, 1);
    ASSERT_TRUE(g.driver.settle());
    EXPECT_EQ(g.y(), -60);
}

TEST(ScrollViewTest, BounceBackTakesTheInsetsOfEachTick) {
    Fixture f;
    f.driver.dragScrollView(*f.scroll, Point{0, -120});
    EXPECT_NEAR(f.y(), -60, 1);
    f.driver.advance(0.1);
    EXPECT_LT(f.y(), -10);  // still on the way back
    f.scroll->setContentInset(EdgeInsets{40, 0, 0, 0});
    ASSERT_TRUE(f.driver.settle());
    EXPECT_EQ(f.y(), -40);
    EXPECT_EQ(f.log->calls.back(), "didEndDecelerating");
}

TEST(ScrollViewTest, PagingTurnsOnAFastReleaseOrPastHalfAPage) {
    struct Case {
        const char* name;
        float to, velocity, rest;
    };
    const Case cases[] = {
        {"slow, under half", 100, 0, 0},
        {"slow, past half", 200, 0, 320},
        {"fast, forward", 60, 1000, 320},
        {"fast, backward from the second page", 380, -1000, 320},
        {"fast at the last page stays", 640 - 1, 3000, 640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(Size{960, 460});
        f.scroll->setFrame(Rect(0, 20, 320, 460));
        f.scroll->setPagingEnabled(true);
        f.driver.dragScrollView(*f.scroll, Point{c.to, 0}, Point{c.velocity, 0});
        ASSERT_TRUE(f.driver.settle());
        EXPECT_EQ(f.scroll->contentOffset().x, c.rest);
        EXPECT_EQ(f.scroll->contentOffset().y, 0);
    }
}

TEST(ScrollViewTest, ContentTouchesWaitOutTheDelayAndADragCancelsOrTakesThem) {
    Fixture f;
    auto cell = std::make_shared<TouchLog>(Rect(0, 0, 320, 2000));
    f.scroll->addSubview(cell);
    // A quick tap begins and ends in the content when it lifts.
    f.driver.tap(Point{160, 200});
    EXPECT_EQ(cell->log, (std::vector<std::string>{"began", "ended"}));
    EXPECT_EQ(f.y(), 0);

    // A press begins there after the delay; a drag then cancels it.
    cell->log.clear();
    TouchSet t = f.driver.touchDown({Point{160, 200}});
    f.driver.advance(ScrollView::kContentTouchDelay - 0.02);
    EXPECT_TRUE(cell->log.empty());
    f.driver.advance(0.03);
    EXPECT_EQ(cell->log, (std::vector<std::string>{"began"}));
    f.driver.touchMove(t, {Point{160, 170}});
    f.driver.touchMove(t, {Point{160, 150}});
    f.driver.touchUp(t);
    EXPECT_EQ(cell->log.back(), "cancelled");
    EXPECT_EQ(std::find(cell->log.begin(), cell->log.end(), "ended"), cell->log.end());

    // A drag that starts at once takes the touch: the content hears nothing.
    f.scroll->setContentOffset(Point{0, 0}, false);
    cell->log.clear();
    f.driver.dragScrollView(*f.scroll, Point{0, 200});
    f.driver.advance(0.2);
    EXPECT_TRUE(cell->log.empty());
    EXPECT_NEAR(f.y(), 200, 1);

    // Without the delay a touch begins at once.
    ASSERT_TRUE(f.driver.settle());
    f.scroll->setDelaysContentTouches(false);
    t = f.driver.touchDown({Point{160, 200}});
    EXPECT_EQ(cell->log, (std::vector<std::string>{"began"}));
    f.driver.touchUp(t);
}

TEST(ScrollViewTest, IndicatorsShowWhileItMovesAndMeasureTheVisibleShare) {
    Fixture f;  // 460 of 2000 points shown
    f.scroll->setScrollIndicatorInsets(EdgeInsets{10, 0, 10, 0});
    f.scroll->setContentOffset(Point{0, 100}, false);
    EXPECT_TRUE(f.scroll->verticalIndicator().isHidden());  // an offset set in code shows nothing
    f.driver.dragScrollView(*f.scroll, Point{0, 770}, Point{0, 300});
    EXPECT_TRUE(f.scroll->isDecelerating());
    Layer& bar = f.scroll->verticalIndicator();
    EXPECT_FALSE(bar.isHidden());
    EXPECT_TRUE(f.scroll->horizontalIndicator().isHidden());  // nothing to scroll across
    ASSERT_TRUE(f.driver.settle());
    EXPECT_TRUE(bar.isHidden());
    // Halfway down (770 of 1540), the bar's middle sits in the track's middle; its length is 460/2000 of the track.
    float track = 460 - 20 - 2 * ScrollView::kIndicatorMargin;
    f.scroll->setContentOffset(Point{0, 770}, false);
    f.scroll->flashScrollIndicators();
    EXPECT_FALSE(bar.isHidden());
    Rect r = bar.frame();
    EXPECT_NEAR(r.size.height, track * 460 / 2000, 0.01);
    EXPECT_NEAR(r.mid_y() - 770, 10 + ScrollView::kIndicatorMargin + track / 2, 0.01);
    EXPECT_EQ(r.max_x(), 320 - ScrollView::kIndicatorMargin);
    EXPECT_EQ(f.scroll->layer().sublayers().back().get(), &bar);  // over the content
    f.driver.advance(0.6);
    EXPECT_TRUE(bar.isHidden());

    // Pulled past the top it shortens by the overshoot, down to its least length.
    TouchSet t = f.driver.touchDown({Point{160, 200}});
    f.scroll->setContentOffset(Point{0, 0}, false);
    f.driver.touchMove(t, {Point{160, 220}});
    f.driver.touchMove(t, {Point{160, 440}});  // 220 points of finger after the pan began: 110 over
    EXPECT_NEAR(-f.y(), 110, 1);
    EXPECT_NEAR(bar.frame().size.height, std::max(ScrollView::kIndicatorMinLength, track * 460 / 2000 + f.y()), 0.01);
    EXPECT_FALSE(bar.isHidden());
    f.driver.touchUp(t);
    ASSERT_TRUE(f.driver.settle());
    EXPECT_TRUE(bar.isHidden());

    // The white style recolours a bar already made, and the next one made.
    EXPECT_EQ(Color::white(0, 0.5f), bar.backgroundColor());
    f.scroll->setIndicatorStyle(ScrollView::IndicatorStyle::white);
    EXPECT_EQ(Color::white(1, 0.5f), bar.backgroundColor());
    f.scroll->setContentSize(Size{640, 2000});
    f.scroll->flashScrollIndicators();
    EXPECT_FALSE(f.scroll->horizontalIndicator().isHidden());
    EXPECT_EQ(Color::white(1, 0.5f), f.scroll->horizontalIndicator().backgroundColor());
}

TEST(ScrollViewTest, DefaultModeTimerWaitsFromDragToRest) {
    Fixture f;
    int fired = 0;
    f.driver.loop().schedule_timer(0.05, true, [&](fnd::TimerId) { ++fired; });
    f.driver.advance(0.11);
    EXPECT_EQ(fired, 2);
    f.driver.dragScrollView(*f.scroll, Point{0, 200}, Point{0, 800});
    int during = fired;
    EXPECT_TRUE(f.scroll->isDecelerating());
    f.driver.advance(0.3);
    EXPECT_EQ(fired, during);  // paused while it decelerates
    ASSERT_TRUE(f.driver.settle());
    f.driver.advance(0.11);
    EXPECT_GT(fired, during);
}

// A delegate that moves the content back once it passes a mark (as a wrap-around pager does).
class JumpBack : public ScrollViewDelegate {
public:
    void scrollViewDidScroll(ScrollView& s) override {
        if (jumped || s.contentOffset().y < 300) return;
        jumped = true;
        s.setContentOffset(Point{0, s.contentOffset().y - 200}, false);
    }
    bool jumped = false;
};

TEST(ScrollViewTest, ADragGoesOnFromAnOffsetSetUnderTheFinger) {
    Fixture f;
    auto jump = std::make_shared<JumpBack>();
    f.scroll->setDelegate(jump);
    f.driver.dragScrollView(*f.scroll, Point{0, 400});
    EXPECT_TRUE(jump->jumped);
    EXPECT_NEAR(f.y(), 200, 1);
}

TEST(ScrollViewTest, TouchStopsADeceleration) {
    Fixture f;
    f.driver.dragScrollView(*f.scroll, Point{0, 200}, Point{0, 1500});
    f.driver.advance(0.2);
    float at = f.y();
    TouchSet t = f.driver.touchDown({Point{160, 200}});
    EXPECT_FALSE(f.scroll->isDecelerating());
    f.driver.advance(0.2);
    EXPECT_EQ(f.y(), at);
    f.driver.touchUp(t);
    EXPECT_FALSE(f.driver.loop().tracking());
    EXPECT_EQ(f.log->calls.back(), "didEndDecelerating");
}

TEST(ScrollViewTest, AnimatedOffsetsRectanglesAndTheStatusBarTap) {
    Fixture f;
    f.scroll->setContentOffset(Point{0, 500}, true);
    EXPECT_EQ(f.y(), 0);
    f.driver.advance(0.15);
    EXPECT_GT(f.y(), 0);
    EXPECT_LT(f.y(), 500);
    f.driver.advance(0.2);
    EXPECT_EQ(f.y(), 500);
    EXPECT_EQ(f.log->calls, (std::vector<std::string>{"didEndScrollingAnimation"}));

    f.scroll->scrollRectToVisible(Rect(0, 1200, 10, 100), false);
    EXPECT_EQ(f.y(), 1300 - 460);
    f.scroll->scrollRectToVisible(Rect(0, 900, 10, 100), false);  // already shown
    EXPECT_EQ(f.y(), 1300 - 460);
    f.scroll->scrollRectToVisible(Rect(0, 100, 10, 100), false);
    EXPECT_EQ(f.y(), 100);

    f.log->calls.clear();
    f.log->allow_top = false;
    EXPECT_FALSE(f.driver.tapStatusBar());
    f.log->allow_top = true;
    f.scroll->setContentInset(EdgeInsets{30, 0, 0, 0});
    EXPECT_TRUE(f.driver.tapStatusBar());
    ASSERT_TRUE(f.driver.settle());
    EXPECT_EQ(f.y(), -30);
    EXPECT_EQ(f.log->calls, (std::vector<std::string>{"didEndScrollingAnimation", "didScrollToTop"}));

    // Two candidates: the tap is for neither.
    auto other = std::make_shared<ScrollView>(Rect(0, 0, 10, 10));
    f.driver.window().addSubview(other);
    EXPECT_FALSE(f.driver.tapStatusBar());
}

TEST(ScrollViewTest, OffsetObserversAndScrollDisabled) {
    Fixture f;
    std::vector<float> seen;
    auto who = std::make_shared<fnd::Object>();
    f.scroll->addObserver(who, "contentOffset", [&](View&, const std::string&, const Observed&, const Observed& n) {
        seen.push_back(std::get<Point>(n).y);
    });
    f.scroll->setContentOffset(Point{0, 40}, false);
    f.scroll->setContentOffset(Point{0, 40}, false);  // no change, no call
    EXPECT_EQ(seen, (std::vector<float>{40}));
    EXPECT_EQ(f.scroll->bounds().origin.y, 40);

    f.scroll->setScrollEnabled(false);
    f.driver.dragScrollView(*f.scroll, Point{0, 300});
    EXPECT_EQ(f.y(), 40);
    EXPECT_TRUE(f.log->calls.empty());
}

}  // namespace
}  // namespace ui
