// The player's view helpers: a row centred without gaps, the frame setters
// and subview lookups the kit shares, one fade a key, the half turn ending
// at the mirror image, the curved flight on its quadratic path, and the
// image-view factory.
#include "PlayerComponent/UIView+x.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/ui/driver.h"
#include "host/ui/image_view.h"
#include "host/ui/view.h"

namespace {

using ui::Point;
using ui::Rect;

// An animation delegate writing what it hears.
class Stops : public fnd::Subclass<Stops> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Stops>("Stops", [](auto& ops) {
            ops.def("animationDidStop:finished:", [](Stops& s, const fnd::Value& v) {
                s.heard.push_back(v.at(0).text() + (v.at(1).bool_value() ? " finished" : " stopped"));
            });
        });
        return cls;
    }
    std::vector<std::string> heard;
};

struct Fixture {
    ui::Driver driver;
    std::shared_ptr<ui::View> view = ui::View::make(Rect(0, 100, 100, 40));
    std::shared_ptr<Stops> stops = std::make_shared<Stops>();
    Fixture() { driver.window().addSubview(view); }
};

TEST(PlayerViewHelpers, ARowIsCentredWithoutGaps) {
    Fixture f;
    for (float w : {10.f, 20.f, 30.f}) f.view->addSubview(ui::View::make(Rect(0, 0, w, 8)));
    layoutSubviewsInCenter(f.view.get());
    std::vector<Point> centres;
    for (const auto& sub : f.view->subviews()) centres.push_back(sub->center());
    EXPECT_EQ(centres, (std::vector<Point>{{25, 20}, {40, 20}, {65, 20}}));
    // Wider than the view: the row starts left of it.
    auto narrow = ui::View::make(Rect(0, 0, 40, 40));
    narrow->addSubview(ui::View::make(Rect(0, 0, 60, 8)));
    layoutSubviewsInCenter(narrow.get());
    EXPECT_FLOAT_EQ(narrow->subviews()[0]->frame().min_x(), -10);
}

TEST(PlayerViewHelpers, FrameSettersAndSubviewLookups) {
    Fixture f;
    auto v = ui::View::make(Rect(5, 6, 30, 20));
    setRight(v.get(), 100);
    setBottom(v.get(), 50);
    EXPECT_EQ(v->frame(), Rect(70, 30, 30, 20));
    v->setBounds(Rect(7, 9, 30, 20));
    EXPECT_EQ(boundsCenter(v.get()), (Point{15, 10}));
    clearSubviews(f.view.get());  // none: nothing happens
    auto a = ui::View::make(Rect()), b = ui::View::make(Rect());
    f.view->addSubview(a);
    f.view->addSubview(b);
    struct Case {
        int index;
        ui::View* expected;
    };
    for (const Case& c : {Case{-1, nullptr}, Case{2, nullptr}, Case{1, b.get()}})
        EXPECT_EQ(viewAtIndex(f.view.get(), c.index).get(), c.expected) << c.index;
    clearSubviews(f.view.get());
    EXPECT_TRUE(f.view->subviews().empty());
}

TEST(PlayerViewHelpers, AFadeKeyHoldsOneAnimation) {
    Fixture f;
    vistel_applyFadeAnimationWithKey(f.view.get(), "VistelFade");
    vistel_applyFadeAnimationWithKey(f.view.get(), "VistelFade");
    EXPECT_EQ(f.view->layer().animationKeys(), std::vector<std::string>{"VistelFade"});
    const ui::Animation* fade = f.view->layer().animationForKey("VistelFade");
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->transition, ui::TransitionType::fade);
    EXPECT_DOUBLE_EQ(fade->duration, kVistelFadeDuration);
    vistel_removeFadeAnimationWithKey(f.view.get(), "VistelFade");
    EXPECT_TRUE(f.view->layer().animationKeys().empty());
    vistel_applyFadeAnimationWithKey(nullptr, "VistelFade");  // a null view: nothing
}

TEST(PlayerViewHelpers, TheHalfTurnEndsAtTheMirrorAndTellsItsDelegate) {
    Fixture f;
    startFlipAnimation(f.view.get(), f.stops, 0.5);
    f.driver.advance(0.25);
    // Half-way the view is seen edge-on; its own transform never changes.
    EXPECT_FLOAT_EQ(f.view->layer().presentation(f.driver.now()).transform.a, 0);
    EXPECT_EQ(f.view->transform(), ui::AffineTransform());
    EXPECT_TRUE(f.stops->heard.empty());
    f.driver.advance(0.25);
    EXPECT_EQ(f.stops->heard, std::vector<std::string>{"startFlipAnimation finished"});
}

TEST(PlayerViewHelpers, TheCurveArcsThroughItsControlPointOnTheTopEdge) {
    Fixture f;
    f.view->setCenter(Point{50, 120});
    startCurveAnimation(f.view.get(), Point{151, 200}, f.stops, 1);
    const ui::Animation* flight = f.view->layer().animationForKey("startCurveAnimation");
    ASSERT_NE(flight, nullptr);
    ASSERT_TRUE(flight->path);
    EXPECT_EQ(flight->path->control, (Point{100, 0}));  // 50 + 101 / 2 = 100.5, its integer part
    f.driver.advance(0.5);
    // Mid-time: a quarter of each end and half of the control point.
    EXPECT_EQ(f.view->layer().presentation(f.driver.now()).position, (Point{100.25f, 80}));
    EXPECT_EQ(f.view->center(), (Point{50, 120}));
    f.view->layer().removeAnimationForKey("startCurveAnimation");
    EXPECT_EQ(f.stops->heard, std::vector<std::string>{"startCurveAnimation stopped"});
}

TEST(PlayerViewHelpers, GenImageViewShowsTheImageInTheFrame) {
    auto image = ui::Image::with_bitmap(ui::Bitmap::make(4, 4), 2);
    std::shared_ptr<ui::ImageView> view = genImageView(image, Rect(3, 4, 20, 10));
    EXPECT_EQ(view->image(), image);
    EXPECT_EQ(view->frame(), Rect(3, 4, 20, 10));
}

}  // namespace
