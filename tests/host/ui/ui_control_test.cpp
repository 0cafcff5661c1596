// Controls: event sequences from touches, targets in order, per-state
// looks with their fallbacks, and the small controls' behaviour.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/ui/controls.h"
#include "host/ui/driver.h"
#include "host/ui/gesture.h"
#include "host/ui/graphics.h"
#include "host/ui/renderer.h"

namespace ui {
namespace {

using Log = std::vector<std::string>;

// A target that writes down every event it is sent, by selector.
class Target : public fnd::Subclass<Target> {
public:
    // Registers one handler for each selector in the list. Each lambda keeps only the pointer sel,
    // which stays valid because string literals live as long as the program.
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Target>("Target", [](auto& ops) {
            for (const char* sel : {"down:", "dragIn:", "dragOut:", "enter:", "exit:", "upIn:", "upOut:", "cancel:",
                                    "changed:", "first:", "second:"})
                ops.def(sel, [sel](Target& t, const fnd::Value& v) {
                    t.log.push_back(sel);
                    t.senders.push_back(v.object().get());
                });
        });
        return cls;
    }
    Log log;
    // Raw pointers, kept only to compare identities with the control; they do not keep the sender
    // alive.
    std::vector<fnd::Object*> senders;
};

// Gives each touch event its own selector, so the target's log reads as the exact sequence of
// events. Value changes are not wired here.
void wire(Control& c, const fnd::Ref& t) {
    c.addTarget(t, "down:", ControlEventTouchDown);
    c.addTarget(t, "dragIn:", ControlEventTouchDragInside);
    c.addTarget(t, "dragOut:", ControlEventTouchDragOutside);
    c.addTarget(t, "enter:", ControlEventTouchDragEnter);
    c.addTarget(t, "exit:", ControlEventTouchDragExit);
    c.addTarget(t, "upIn:", ControlEventTouchUpInside);
    c.addTarget(t, "upOut:", ControlEventTouchUpOutside);
    c.addTarget(t, "cancel:", ControlEventTouchCancel);
}

TEST(ControlEvents, SequencesFromTouches) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        // With the bottom edge at y = 140 and the margin at 70, a finger at 205 is 65 points away
        // and counts as inside, while 260 is 120 away and counts as outside.
        void (*fingers)(Driver&);
        Log events;
    };
    // The control spans (100, 100) to (200, 140); inside means within 70 points of it.
    const Case cases[] = {
        {"tap", [](Driver& d) { d.tap({150, 120}); }, {"down:", "upIn:"}},
        {"drag out and lift outside",
         [](Driver& d) { d.drag({{150, 120}, {150, 260}}, 1.0 / 60); },
         {"down:", "dragOut:", "exit:", "upOut:"}},
        {"drag within the margin",
         [](Driver& d) { d.drag({{150, 120}, {150, 205}}, 1.0 / 60); },
         {"down:", "dragIn:", "upIn:"}},
        {"out and back in",
         [](Driver& d) {
             // The set returned by touchDown stands for the same finger through the moves and the
             // lift. It goes 160 points below the control and then back within its bounds, which
             // gives both the exit and the enter.
             TouchSet t = d.touchDown({{150, 120}});
             d.touchMove(t, {{150, 300}});
             d.touchMove(t, {{150, 130}});
             d.touchUp(t);
         },
         {"down:", "dragOut:", "exit:", "dragIn:", "enter:", "upIn:"}},
        {"cancelled", [](Driver& d) {
             TouchSet t = d.touchDown({{150, 120}});
             d.touchCancel(t);
         },
         {"down:", "cancel:"}},
    };
    // Each case gets its own window, control and target, so nothing left from one sequence can
    // show up in the next log.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Driver driver;
        auto control = std::make_shared<Control>(Rect(100, 100, 100, 40));
        auto target = std::make_shared<Target>();
        wire(*control, target);
        driver.window().addSubview(control);
        c.fingers(driver);
        // The order within one move matters too: the drag event comes before the exit or enter
        // event that goes with it.
        EXPECT_EQ(target->log, c.events);
        // Holds for each way a touch can end here, including a lift outside and a cancel.
        EXPECT_FALSE(control->isHighlighted());
        for (fnd::Object* s : target->senders) EXPECT_EQ(s, control.get());
    }
}

TEST(ControlEvents, HighlightFollowsTheFingerAndDisabledSendsNothing) {
    Driver driver;
    auto control = std::make_shared<Control>(Rect(100, 100, 100, 40));
    auto target = std::make_shared<Target>();
    wire(*control, target);
    driver.window().addSubview(control);
    TouchSet t = driver.touchDown({{150, 120}});
    EXPECT_TRUE(control->isHighlighted());
    EXPECT_EQ(control->state(), ControlStateHighlighted);
    // At y = 300 the finger is past the margin, so the highlight goes off while the touch is still
    // down.
    driver.touchMove(t, {{150, 300}});
    EXPECT_FALSE(control->isHighlighted());
    driver.touchUp(t);

    // The first touch has filled the log through the wired events; without clearing it the check
    // for silence below would fail.
    target->log.clear();
    control->setEnabled(false);
    EXPECT_EQ(control->state(), ControlStateDisabled);
    driver.tap({150, 120});
    EXPECT_TRUE(target->log.empty());
}

TEST(ControlEvents, TargetsInTheOrderAddedAndARecogniserTakingTheTouchCancels) {
    Driver driver;
    auto control = std::make_shared<Control>(Rect(100, 100, 100, 40));
    auto target = std::make_shared<Target>();
    control->addTarget(target, "second:", ControlEventTouchUpInside);
    // One registration can cover several events. The tap therefore logs "first:" on touch down,
    // then "second:" and "first:" on touch up, in the order these two were added.
    control->addTarget(target, "first:", ControlEventTouchUpInside | ControlEventTouchDown);
    control->addTarget(target, "cancel:", ControlEventTouchCancel);
    driver.window().addSubview(control);
    driver.tap({150, 120});
    EXPECT_EQ(target->log, (Log{"first:", "second:", "first:"}));
    EXPECT_EQ(control->actionsForTarget(target.get(), ControlEventTouchUpInside), (Log{"second:", "first:"}));
    // Takes away only the touch-up part. "first:" still answers touch down, as the last log in
    // this test shows.
    control->removeTarget(target.get(), "first:", ControlEventTouchUpInside);
    EXPECT_EQ(control->actionsForTarget(target.get(), ControlEventTouchUpInside), (Log{"second:"}));

    target->log.clear();
    auto pan = std::make_shared<PanGestureRecognizer>();
    // The recogniser sits on the window, so it also follows touches that land on the control
    // inside it.
    driver.window().addGestureRecognizer(pan);
    driver.drag({{150, 120}, {190, 120}}, 0.1);
    // Once the pan takes the 40 point drag, the control gets a cancel in place of a touch up.
    // "second:" is still registered for touch up inside, and its absence from the log proves that
    // none was sent.
    EXPECT_EQ(target->log, (Log{"first:", "cancel:"}));
}

// Scale 1 makes each point one pixel, so a 10 by 10 image can be checked at pixel (5, 5), well
// away from its edges.
std::shared_ptr<Image> solid(Size s, const Color& c) {
    ImageContext ctx(s, false, 1);
    ctx.context().set_fill_color(c);
    ctx.context().fill_rect(Rect(Point{}, s));
    return ctx.image();
}

TEST(ButtonTest, PerStateLooksFallBackToNormal) {
    Driver driver;
    auto b = std::make_shared<Button>(Rect(0, 0, 100, 40));
    driver.window().addSubview(b);
    auto normal_image = solid({10, 10}, Color::white());
    b->setTitle("Play", ControlStateNormal);
    b->setTitleColor(Color::black(), ControlStateNormal);
    b->setImage(normal_image, ControlStateNormal);
    b->setTitle("Pause", ControlStateSelected);

    b->setHighlighted(true);
    EXPECT_EQ(b->currentTitle()->utf8(), "Play");
    EXPECT_EQ(b->currentTitleColor(), Color::black());
    EXPECT_EQ(b->currentImage(), normal_image);
    // Highlighted without its own image: the normal one dimmed.
    ASSERT_NE(b->imageView().image(), nullptr);
    // currentImage() reports the image that was set, while the image view holds a separate dimmed
    // copy, so the two must not be the same object.
    EXPECT_NE(b->imageView().image(), normal_image);
    // White at 60 per cent: 255 * 0.6 = 153, which is 0x99, with the alpha left at full.
    EXPECT_EQ(b->imageView().image()->bitmap().pixel(5, 5), 0xFF999999u);
    // Changing the setting while the button is highlighted takes effect at once: the undimmed
    // image is back without a state change.
    b->setAdjustsImageWhenHighlighted(false);
    EXPECT_EQ(b->imageView().image(), normal_image);
    b->setHighlighted(false);

    b->setSelected(true);
    EXPECT_EQ(b->currentTitle()->utf8(), "Pause");
    EXPECT_EQ(b->titleLabel().text().utf8(), "Pause");
    // The per-state getter returns just what was set for that state and does not fall back, unlike
    // the current... getters used above.
    EXPECT_FALSE(b->titleColorForState(ControlStateSelected).has_value());
    // Setting nullopt clears the entry for the selected state, so the lookup falls back to the
    // normal title although the button is still selected.
    b->setTitle(std::nullopt, ControlStateSelected);
    EXPECT_EQ(b->currentTitle()->utf8(), "Play");
}

TEST(ButtonTest, LaysImageThenTitleByInsetsAndAlignment) {
    Driver driver;
    auto b = std::make_shared<Button>(Rect(0, 0, 200, 40));
    driver.window().addSubview(b);
    b->setImage(solid({20, 20}, Color::white()), ControlStateNormal);
    b->setTitle("\u4e2d\u6587", ControlStateNormal);  // two ideographs of 15 points: 30 wide
    b->layoutIfNeeded();
    // Image and title are centred as one block: 20 + 30 = 50 wide, so it starts at (200 - 50) / 2
    // = 75 and the title follows at 95. Vertically the image is at (40 - 20) / 2 = 10.
    EXPECT_EQ(b->imageView().frame(), Rect(75, 10, 20, 20));
    EXPECT_FLOAT_EQ(b->titleLabel().frame().origin.x, 95);
    EXPECT_FLOAT_EQ(b->titleLabel().frame().size.width, 30);

    b->setContentHorizontalAlignment(ContentHorizontalAlignment::left);
    b->setContentEdgeInsets({0, 10, 0, 0});
    // Equal and opposite left and right insets move the title by 5 points without narrowing its
    // room. It lands at 10 for the edge inset, plus 20 for the image, plus 5, which is 35.
    b->setTitleEdgeInsets({0, 5, 0, -5});
    b->layoutIfNeeded();
    EXPECT_EQ(b->imageView().frame(), Rect(10, 10, 20, 20));
    EXPECT_FLOAT_EQ(b->titleLabel().frame().origin.x, 35);
    EXPECT_TRUE(driver.tapText("\u4e2d\u6587"));
}

TEST(SmallControls, SwitchSliderPageControl) {
    Driver driver;
    auto target = std::make_shared<Target>();

    // The size asked for is ignored: a switch takes its fixed size and keeps only the origin from
    // the caller's frame.
    auto sw = std::make_shared<Switch>(Rect(10, 10, 10, 10));
    EXPECT_EQ(sw->bounds().size, Switch::kSize);
    sw->addTarget(target, "changed:", ControlEventValueChanged);
    driver.window().addSubview(sw);
    driver.tap({40, 20});
    EXPECT_TRUE(sw->isOn());
    EXPECT_EQ(target->log, (Log{"changed:"}));

    target->log.clear();
    // The thumb is 23 points wide, so its centre runs from 10 + 11.5 = 21.5 to 221.5. Drags have
    // to start on that centre, since a touch elsewhere on the track does nothing.
    auto slider = std::make_shared<Slider>(Rect(10, 100, 223, 23));  // the thumb travels 200 points
    slider->setMinimumValue(0);
    slider->setMaximumValue(10);
    slider->addTarget(target, "changed:", ControlEventValueChanged);
    driver.window().addSubview(slider);
    driver.tap({200, 111});  // not on the thumb: no change
    EXPECT_EQ(slider->value(), 0);
    // 100 of the 200 points of travel is half the range, so the value becomes 5.
    driver.drag({{21.5f, 111}, {121.5f, 111}}, 0.1);
    EXPECT_FLOAT_EQ(slider->value(), 5);
    EXPECT_EQ(target->log.size(), 6u);  // one per move
    // When not continuous, the slider sends a single event for the whole drag instead of one for
    // each move.
    slider->setContinuous(false);
    target->log.clear();
    // Goes far beyond the end of the travel at 221.5; the value stops at the maximum.
    driver.drag({{121.5f, 111}, {400, 111}}, 0.1);
    EXPECT_FLOAT_EQ(slider->value(), 10);
    EXPECT_EQ(target->log, (Log{"changed:"}));
    slider->setValue(-3);
    EXPECT_EQ(slider->value(), 0);

    target->log.clear();
    auto pages = std::make_shared<PageControl>(Rect(0, 200, 320, 36));
    pages->setNumberOfPages(3);
    pages->addTarget(target, "changed:", ControlEventValueChanged);
    driver.window().addSubview(pages);
    // A tap on the right half of the control goes one page forward, and one on the left half goes
    // one page back.
    driver.tap({250, 218});
    EXPECT_EQ(pages->currentPage(), 1);
    driver.advance(1);
    driver.tap({250, 218});
    driver.advance(1);
    driver.tap({250, 218});  // already the last
    EXPECT_EQ(pages->currentPage(), 2);
    driver.advance(1);
    driver.tap({20, 218});
    EXPECT_EQ(pages->currentPage(), 1);
    // Four taps but three events: the tap on the last page changed nothing and so sent nothing.
    EXPECT_EQ(target->log.size(), 3u);
}

// A slider whose thumb and track a subclass moves: drawing and tracking follow them.
class ShiftedSlider : public fnd::Subclass<ShiftedSlider, Slider> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<ShiftedSlider, Slider>("ShiftedSlider");
        return cls;
    }
    using Subclass::Subclass;
    // The track starts 100 points in; the thumb sits 20 points lower than the base's.
    Rect trackRectForBounds(const Rect& b) const override {
        // Moves the left end in by 100 and takes the same 100 off the width, so the right end
        // stays where the base puts it.
        Rect r = Slider::trackRectForBounds(b);
        return Rect(r.min_x() + 100, r.min_y(), r.size.width - 100, r.size.height);
    }
    Rect thumbRectForBounds(const Rect& b, const Rect& track, float value) const override {
        // The shifted track is passed on to the base, which places the thumb along it. Only the
        // vertical offset has to be added here.
        Rect r = Slider::thumbRectForBounds(b, track, value);
        r.origin.y += 20;
        return r;
    }
};

TEST(SmallControls, SliderSubclassesMoveTheThumbAndTrackForDrawingAndTracking) {
    Driver driver;
    auto target = std::make_shared<Target>();
    auto slider = std::make_shared<ShiftedSlider>(Rect(0, 100, 323, 63));  // the thumb travels 200 points from 100
    slider->setMaximumValue(10);
    slider->addTarget(target, "changed:", ControlEventValueChanged);
    driver.window().addSubview(slider);
    EXPECT_EQ(slider->maximumValueImageRectForBounds(slider->bounds()).size, (Size{0, 0}));

    driver.drag({{11.5f, 131}, {200, 131}}, 0.1);  // where the base's thumb would be: nothing
    EXPECT_EQ(slider->value(), 0);
    EXPECT_TRUE(target->log.empty());
    // The thumb's centre at value 0 is 100 + 11.5 = 111.5. Moving it 100 of its 200 points gives 5
    // on a range of 10.
    driver.drag({{111.5f, 151}, {211.5f, 151}}, 0.1);  // on the moved thumb (local y 40 to 63)
    EXPECT_FLOAT_EQ(slider->value(), 5);
    EXPECT_FALSE(target->log.empty());

    // The knob is drawn where the subclass puts it, below the base's place.
    std::shared_ptr<Bitmap> with = Renderer::renderWindow(driver.window(), 1);
    slider->removeFromSuperview();
    std::shared_ptr<Bitmap> without = Renderer::renderWindow(driver.window(), 1);
    ASSERT_TRUE(with && without);
    // The thumb now spans y from 140 to 163 around x = 211.5, while the base's would end at 143. A
    // difference at y = 159 can therefore come only from the moved thumb.
    EXPECT_NE(with->pixel(211, 159), without->pixel(211, 159));
}

TEST(SmallControls, ActivityIndicatorSpinsWithTheClockAndHidesWhenStopped) {
    Driver driver;
    auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::white_large);
    EXPECT_EQ(spinner->bounds().size, (Size{37, 37}));
    driver.window().addSubview(spinner);
    EXPECT_TRUE(spinner->isHidden());
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    driver.advance(0.25);
    // This phase and the next fit twelve steps a second, rounded down: 0.25 * 12 = 3, and 0.35 *
    // 12 = 4.2, which gives 4.
    EXPECT_EQ(spinner->phase(), 3);
    // The ticks redraw it as the spokes move on.
    auto drawn = spinner->layer().backingImage();
    ASSERT_NE(drawn, nullptr);
    driver.advance(0.1);
    EXPECT_EQ(spinner->phase(), 4);
    EXPECT_NE(spinner->layer().backingImage(), drawn);
    // The redraw has already been done during the advance; it is not left pending for the next
    // render.
    EXPECT_FALSE(spinner->layer().needsDisplay());
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    // Stopping has to take the spinner off the display link. The count is shared by all listeners,
    // so 0 also means that nothing else is registered here.
    EXPECT_EQ(DisplayLink::listenerCount(), 0u);
    // Applies to a spinner that is already stopped, which appears again without being started.
    spinner->setHidesWhenStopped(false);
    EXPECT_FALSE(spinner->isHidden());

    auto progress = std::make_shared<ProgressView>(ProgressViewStyle::bar);
    EXPECT_EQ(progress->bounds().size.height, 11);
    // Progress is limited to 1, so 1.5 is stored as 1.
    progress->setProgress(1.5f);
    EXPECT_EQ(progress->progress(), 1);
}

}  // namespace
}  // namespace ui
