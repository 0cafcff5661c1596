// The slice switch on the toolkit's driver: swipes and taps of a finger on
// it and setOn: from code, counted by a target of its value-changed event;
// with the build's pictures and with none.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/foundation/resources.h"
#include "host/ui/image.h"
#include "host/ui/view_controller.h"
#include "iVistelUI/UserCenter/SettingSwitchView.h"
#include "iVistelUI/support/screen_harness.h"

namespace {

class Counter : public fnd::Subclass<Counter> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls =
            fnd::Class::make<Counter>("SliceSwitchCounter", [](auto& ops) { ops.def("changed:", [](Counter& c) { ++c.events; }); });
        return cls;
    }
    int events = 0;
};

enum class Step { swipeRight, swipeLeft, tap, setOn, setOff };

class SliceSwitchTest : public screen_test::ScreenTest {
protected:
    void Open(const char* resources) {
        UseTheme(resources);
        control = SettingSwitchView::initWithFrame(ui::Rect(100, 200, 120, 60));
        control->addTarget(counter, "changed:", ui::ControlEventValueChanged);
        auto page = std::make_shared<ui::ViewController>();
        page->view().addSubview(control);
        ui::setRootViewController(window(), page);
        driver->settle();
    }
    void TearDown() override {
        ui::setRootViewController(window(), nullptr);
        ScreenTest::TearDown();
    }
    void Do(Step step) {
        const ui::Point centre{160, 230};
        switch (step) {
            case Step::swipeRight: driver->swipe(ui::Point{130, 230}, ui::Point{200, 230}); break;
            case Step::swipeLeft: driver->swipe(ui::Point{200, 230}, ui::Point{130, 230}); break;
            case Step::tap: driver->tap(centre); driver->advance(0.5); break;
            case Step::setOn: control->setOn(true); break;
            case Step::setOff: control->setOn(false); break;
        }
        driver->settle();
    }

    std::shared_ptr<Counter> counter = std::make_shared<Counter>();
    std::shared_ptr<SettingSwitchView> control;
};

// Each sequence from a new control (on): the state it ends in and the events it sent.
TEST_F(SliceSwitchTest, EventsFollowTheChangesOfState) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool on;
        int events;
    };
    const Case cases[] = {
        {"swipe right when on", {Step::swipeRight}, true, 0},
        {"swipe left", {Step::swipeLeft}, false, 1},
        {"swipe left twice", {Step::swipeLeft, Step::swipeLeft}, false, 1},
        {"swipe left then right", {Step::swipeLeft, Step::swipeRight}, true, 2},
        {"two taps", {Step::tap, Step::tap}, true, 2},
        {"setOn: the same", {Step::setOn}, true, 0},
        {"setOn: the other", {Step::setOff}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        counter->events = 0;
        Open(QN_RESOURCES_DIR);
        ASSERT_TRUE(control->on());
        for (Step step : c.steps) Do(step);
        EXPECT_EQ(c.on, control->on());
        EXPECT_EQ(c.events, counter->events);
    }
}

// The track shows its picture at half size, centred; the knob sits at the
// right end when on and at the left when off.
TEST_F(SliceSwitchTest, TheKnobMovesBetweenTheEnds) {
    Open(QN_RESOURCES_DIR);
    const ui::Size track = ui::Image::imageNamed("usercenter_setting_slice_bg.png")->size();
    const ui::Rect bg = control->bgLayer()->frame();
    EXPECT_FLOAT_EQ(track.width / 2, bg.size.width);
    EXPECT_FLOAT_EQ(60 - track.width / 4, bg.origin.x);
    EXPECT_FLOAT_EQ(bg.size.width - 35, control->rollerLayer()->frame().origin.x);
    Do(Step::swipeLeft);
    EXPECT_FLOAT_EQ(-2, control->rollerLayer()->frame().origin.x);
    EXPECT_EQ(ui::Image::imageNamed("usercenter_setting_slice_bg_white.png"), control->bgLayer()->contents());
    EXPECT_FALSE(Snapshot("slice-switch").empty());
}

// Without its pictures the layers have no size; the control still turns and tells.
TEST_F(SliceSwitchTest, MissingPicturesStillSwitch) {
    const std::string empty = root + "/no_pictures";
    std::filesystem::create_directories(empty);
    Open(empty.c_str());
    EXPECT_EQ(0, control->bgLayer()->frame().size.width);
    EXPECT_EQ(0, control->rollerLayer()->frame().size.height);
    Do(Step::tap);
    Do(Step::setOn);
    EXPECT_TRUE(control->on());
    EXPECT_EQ(2, counter->events);
}

}  // namespace
