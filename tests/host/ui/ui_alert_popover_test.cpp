// Alerts (layout at show, the callback order, dismissal in code, stacking),
// popovers (in code against a touch outside) and the application's events:
// status bar, memory warnings, external screens and main.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host/foundation/app_life.h"
#include "host/foundation/notification_center.h"
#include "host/ui/alert_view.h"
#include "host/ui/application.h"
#include "host/ui/device.h"
#include "host/ui/driver.h"
#include "host/ui/kinds.h"
#include "host/ui/navigation.h"
#include "host/ui/popover.h"
#include "host/ui/screen.h"
#include "host/ui/screen_script.h"
#include "host/ui/view_controller.h"
#include "host/ui/view_dump.h"

namespace ui {
namespace {

// A log shared by a test and its delegate. Times come from the driver's clock and are relative to
// start, so a test resets start and clears lines to measure the next step from zero. The driver
// pointer must be set before the first add.
struct Heard {
    Driver* driver = nullptr;
    double start = 0;
    std::vector<std::string> lines;
    void add(const std::string& s) {
        char at[32];
        std::snprintf(at, sizeof at, " @%.2f", driver->now() - start);
        lines.push_back(s + at);
    }
};

// Turns each delegate call into one line of tag, event, button index and time, such as "1 clicked
// 1 @0.02". Callbacks that carry no index pass -1, and the number is then left out.
class AlertLog : public AlertViewDelegate {
public:
    explicit AlertLog(Heard* h) : heard_(h) {}
    void alertViewClickedButtonAtIndex(AlertView& a, int i) override { add(a, "clicked", i); }
    void willPresentAlertView(AlertView& a) override { add(a, "willPresent", -1); }
    void didPresentAlertView(AlertView& a) override { add(a, "didPresent", -1); }
    void alertViewWillDismissWithButtonIndex(AlertView& a, int i) override { add(a, "willDismiss", i); }
    void alertViewDidDismissWithButtonIndex(AlertView& a, int i) override { add(a, "didDismiss", i); }
    bool alertViewShouldEnableFirstOtherButton(AlertView&) override { return enable_first; }
    // The answer given when an alert asks whether its first other button may be used. Set it
    // before show, as the first test does.
    bool enable_first = true;

private:
    void add(AlertView& a, const char* what, int i) {
        heard_->add(std::to_string(a.tag()) + " " + what + (i >= 0 ? " " + std::to_string(i) : ""));
    }
    // Borrowed, so the Heard has to outlive any alert that may still call this delegate.
    Heard* heard_;
};

// The driver is declared first because the constructor reads its clock to set the zero point, and
// heard comes before log, which keeps a pointer to it.
struct AlertFixture : ::testing::Test {
    Driver driver;
    Heard heard;
    std::shared_ptr<AlertLog> log = std::make_shared<AlertLog>(&heard);
    AlertFixture() { heard.driver = &driver, heard.start = driver.now(); }
    // The tag goes into the title and, through the log, in front of each line, which tells several
    // alerts apart. Cancel has index 0 and the others count from 1.
    std::shared_ptr<AlertView> make(int tag, std::vector<fnd::UString> others) {
        auto a = std::make_shared<AlertView>(fnd::UString("Title " + std::to_string(tag)), fnd::UString("A message long enough to take two lines in the alert"),
                                             log, fnd::UString("Cancel"), std::move(others));
        a->setTag(tag);
        return a;
    }
};

TEST_F(AlertFixture, ButtonsAndPartsLaidOutAtShow) {
    auto a = make(1, {"OK"});
    EXPECT_EQ(2, a->numberOfButtons());
    EXPECT_EQ(0, a->cancelButtonIndex());
    EXPECT_EQ(1, a->firstOtherButtonIndex());
    // Returns the index of the new button: after Cancel 0 and OK 1 it is 2. An index past the last
    // one has no title.
    EXPECT_EQ(2, a->addButtonWithTitle("More"));
    EXPECT_EQ("More", a->buttonTitleAtIndex(2)->utf8());
    EXPECT_FALSE(a->buttonTitleAtIndex(3).has_value());
    EXPECT_FALSE(a->isVisible());
    EXPECT_TRUE(a->subviews().empty());  // nothing is laid out before show
    // Must come before show, since the button's state is checked right after it.
    log->enable_first = false;
    a->show();
    EXPECT_TRUE(a->isVisible());
    Window* w = shownAlertWindow();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(w, a->window());
    // 284 of the 320 points leave 36, which is 18 on each side.
    EXPECT_EQ(284, a->frame().size.width);
    EXPECT_EQ(18, a->frame().origin.x);
    EXPECT_NEAR(w->bounds().mid_y(), a->frame().mid_y(), 1);
    ASSERT_NE(nullptr, a->backgroundView());
    EXPECT_TRUE(isMemberOfClassNamed(*a->subviews().front(), "UIImageView"));
    EXPECT_EQ(a->bounds(), a->backgroundView()->frame());
    // The extra point allows for rounding where the title meets the message.
    EXPECT_LT(a->titleLabel()->frame().max_y(), a->messageLabel()->frame().origin.y + 1);
    EXPECT_GT(a->messageLabel()->frame().size.height, 30);  // two lines
    // Three buttons: one under the other, the cancel button last; the first other one disabled.
    ASSERT_EQ(3u, a->buttons().size());
    // A button's tag holds its index, while its place in buttons() follows the layout: place 0 is
    // OK with tag 1, and place 2 is Cancel with tag 0.
    EXPECT_EQ(1, a->buttons()[0]->tag());
    EXPECT_FALSE(a->buttons()[0]->isEnabled());
    EXPECT_EQ(0, a->buttons()[2]->tag());
    EXPECT_LT(a->buttons()[0]->frame().max_y(), a->buttons()[1]->frame().origin.y);
    EXPECT_EQ(a->buttons()[0]->frame().origin.x, a->buttons()[2]->frame().origin.x);
    EXPECT_LE(a->buttons()[2]->frame().max_y(), a->bounds().max_y());
    // Without animation the alert is gone at once, so the next one starts with an empty stack.
    a->dismissWithClickedButtonIndex(0, false);

    // Two buttons sit side by side, cancel on the left.
    auto b = make(2, {"OK"});
    b->show();
    ASSERT_EQ(2u, b->buttons().size());
    // With two buttons Cancel comes first, unlike in the column above. Find a button by its tag,
    // not by its place.
    EXPECT_EQ(0, b->buttons()[0]->tag());
    EXPECT_EQ(b->buttons()[0]->frame().origin.y, b->buttons()[1]->frame().origin.y);
    EXPECT_LT(b->buttons()[0]->frame().max_x(), b->buttons()[1]->frame().origin.x);
    EXPECT_NE(std::string::npos, driver.dump().find("UIAlertView"));
    b->dismissWithClickedButtonIndex(0, false);
    EXPECT_EQ(nullptr, shownAlertWindow());
}

TEST_F(AlertFixture, CallbackOrderForATapAndADismissalInCode) {
    auto a = make(1, {"OK"});
    a->show();
    EXPECT_TRUE(driver.settle());
    // willPresent comes from within show, and didPresent when the fade of 0.20 s has ended.
    EXPECT_EQ((std::vector<std::string>{"1 willPresent @0.00", "1 didPresent @0.20"}), heard.lines);
    heard.lines.clear();
    // A new zero point, so the times below count from the tap. The button acts on the finger's
    // release, one frame later (0.02), and the fade brings didDismiss to 0.22.
    heard.start = driver.now();
    EXPECT_TRUE(driver.tapText("OK"));  // down, and up a frame later
    EXPECT_TRUE(a->isVisible());        // until the fade ends
    EXPECT_TRUE(driver.settle());
    EXPECT_FALSE(a->isVisible());
    EXPECT_EQ((std::vector<std::string>{"1 clicked 1 @0.02", "1 willDismiss 1 @0.02", "1 didDismiss 1 @0.22"}), heard.lines);

    heard.lines.clear();
    heard.start = driver.now();
    auto b = make(2, {});
    b->show();
    // Dismissed before the fade-in ends: didPresent never comes, and a dismissal in code sends no
    // clicked.
    b->dismissWithClickedButtonIndex(0, true);
    EXPECT_TRUE(b->isVisible());
    driver.settle();
    EXPECT_EQ((std::vector<std::string>{"2 willPresent @0.00", "2 willDismiss 0 @0.00", "2 didDismiss 0 @0.20"}), heard.lines);
    heard.lines.clear();
    heard.start = driver.now();
    // The same alert object can be shown again after it has been dismissed.
    b->show();
    b->dismissWithClickedButtonIndex(0, false);
    // Not animated: did-dismiss at once.
    EXPECT_EQ((std::vector<std::string>{"2 willPresent @0.00", "2 willDismiss 0 @0.00", "2 didDismiss 0 @0.00"}), heard.lines);
    EXPECT_FALSE(b->isVisible());
    // Touches go to the window again.
    EXPECT_EQ(nullptr, shownAlertWindow());
}

// Alerts form a stack in which the newest is visible. An older one stays shown but hidden, its
// buttons cannot be tapped, and it returns when the one above it goes.
TEST_F(AlertFixture, NewestOnTopOlderComeBack) {
    auto first = make(1, {"Yes"});
    auto second = make(2, {"Sure"});
    first->show();
    second->show();
    driver.settle();
    EXPECT_TRUE(first->isHidden());
    // tapText reports false when no button with that text can be reached.
    EXPECT_FALSE(driver.tapText("Yes"));  // under the newer one
    EXPECT_TRUE(driver.tapText("Sure"));
    driver.settle();
    EXPECT_FALSE(first->isHidden());
    EXPECT_EQ((std::vector<std::shared_ptr<AlertView>>{first}), shownAlerts());
    EXPECT_TRUE(driver.tapText("Yes"));
    driver.settle();
    EXPECT_TRUE(shownAlerts().empty());
    // Counts rather than compares whole lines, so the time does not matter, yet a second
    // didDismiss for the same alert would fail.
    EXPECT_EQ(1, std::count_if(heard.lines.begin(), heard.lines.end(), [](const std::string& l) { return l.starts_with("1 didDismiss 1"); }));
    EXPECT_EQ(1, std::count_if(heard.lines.begin(), heard.lines.end(), [](const std::string& l) { return l.starts_with("2 didDismiss 1"); }));
}

// Counts the touches that begin on it.
class TouchCount : public fnd::Subclass<TouchCount, View> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<TouchCount, View>("TouchCount");
        return cls;
    }
    using Subclass::Subclass;
    // Only the start of a touch is counted, so a tap, which is down and up, adds one.
    void touchesBegan(const TouchSet&, const Event*) override { ++began; }
    int began = 0;
};

// A window shown at the alert level lies over the driven one: it takes every
// touch, follows it in the dump and draws over it (the system alerts' window
// over it in turn); hidden, or below that level, it does none of that. Once
// it has gone, the key window is the one made key before it.
TEST_F(AlertFixture, AWindowAtTheAlertLevelLiesOverTheMainOne) {
    // Fills the main window, so any touch that gets through to it is counted.
    auto under = std::make_shared<TouchCount>(driver.window().bounds());
    under->setBackgroundColor(Color::white());
    driver.window().addSubview(under);
    auto over = std::make_shared<Window>();
    over->setBackgroundColor(Color::clear());
    // Covers 100 to 140 across and 200 to 240 down, which puts the tap and the pixel test at (120,
    // 220) in its middle.
    auto box = std::make_shared<TouchCount>(Rect(100, 200, 40, 40));
    box->setTag(77);
    box->setBackgroundColor(Color::rgba(1, 0, 0));
    over->addSubview(box);
    // Drawn at scale 1, so points and pixels are the same; the value is opaque red with alpha in
    // the top byte.
    auto red_at_box = [&] {
        std::shared_ptr<Bitmap> screen = renderScreen(driver.window(), 1);
        return screen->pixel(120, 220) == 0xFFFF0000u;
    };
    // Level and visibility both matter: only a visible window at the alert level lies over the
    // main one.
    struct Case {
        float level;
        bool hidden;
        bool lies_over;
    } cases[] = {
        {WindowLevelNormal, false, false},
        {WindowLevelStatusBar, false, false},
        {WindowLevelAlert, true, false},
        {WindowLevelAlert, false, true},
    };
    // Makes this window key after the driver's own, an order the last check of the test depends
    // on.
    over->makeKeyAndVisible();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << (c.hidden ? " hidden" : ""));
        over->setWindowLevel(c.level);
        over->setHidden(c.hidden);
        // The counters run on through all the cases, so each case compares with the values before
        // its taps.
        int under_before = under->began, box_before = box->began;
        driver.tap(Point{120, 220});
        driver.tap(Point{10, 400});  // beside the box: on the clear window over, else on the main one
        // When the window lies over, the box gets the first tap and the clear window swallows the
        // second. Otherwise both reach the view below, hence 2.
        EXPECT_EQ(box->began - box_before, c.lies_over ? 1 : 0);
        EXPECT_EQ(under->began - under_before, c.lies_over ? 0 : 2);
        EXPECT_EQ(windowsOver(driver.window()), c.lies_over ? std::vector<Window*>{over.get()} : std::vector<Window*>{});
        EXPECT_EQ(driver.dump().find("tag=77") != std::string::npos, c.lies_over);
        EXPECT_EQ(red_at_box(), c.lies_over);
    }
    // A system alert's window lies over it in turn and takes the touches.
    auto alert = make(1, {"OK"});
    // The last case left the window visible at the alert level, and the steps from here on rely on
    // that.
    alert->show();
    driver.settle();
    EXPECT_EQ(windowsOver(driver.window()), (std::vector<Window*>{over.get(), shownAlertWindow()}));
    EXPECT_EQ(&touchedWindow(driver.window()), shownAlertWindow());
    // The dump lists windows from the bottom up, so the later text is the one on top.
    EXPECT_LT(driver.dump().find("tag=77"), driver.dump().find("UIAlertView"));
    EXPECT_TRUE(driver.tapText("OK"));
    driver.settle();
    // With the alert gone, touches return to the window just beneath it, not straight to the main
    // one.
    EXPECT_EQ(&touchedWindow(driver.window()), over.get());

    EXPECT_EQ(Application::shared().keyWindow(), over.get());
    // Dropping the pointer is all that makes the window go; it is not hidden first and gives up no
    // key status by a call.
    over.reset();
    EXPECT_EQ(Application::shared().keyWindow(), &driver.window());
}

// The status bar's frame lies along the screen's edge that is the top of its orientation.
TEST(ApplicationEvents, TheStatusBarFrameFollowsItsOrientation) {
    Driver driver;
    // Frames stay in portrait coordinates of a 320 by 480 screen, with a bar 20 thick: upside down
    // it starts at 480 - 20 = 460, and in landscape right at 320 - 20 = 300.
    const struct {
        InterfaceOrientation o;
        Rect frame;
    } cases[] = {
        {InterfaceOrientation::portrait, Rect(0, 0, 320, 20)},
        {InterfaceOrientation::portrait_upside_down, Rect(0, 460, 320, 20)},
        {InterfaceOrientation::landscape_left, Rect(0, 0, 20, 480)},
        {InterfaceOrientation::landscape_right, Rect(300, 0, 20, 480)},
    };
    for (const auto& c : cases) {
        setStatusBarOrientation(c.o);
        EXPECT_EQ(Application::shared().statusBarFrame(), c.frame) << int(c.o);
    }
    // The orientation is shared by the whole process and would carry over into later tests.
    resetInterfaceOrientation();
}

// Logs each question and each dismissal, and answers the question with allow. A refused touch
// therefore leaves "should" with no "did" after it.
class PopoverLog : public PopoverControllerDelegate {
public:
    bool popoverControllerShouldDismissPopover(PopoverController&) override {
        heard.push_back("should");
        return allow;
    }
    void popoverControllerDidDismissPopover(PopoverController&) override { heard.push_back("did"); }
    std::vector<std::string> heard;
    bool allow = true;
};

TEST(PopoverTest, InCodeTellsNoOneATouchOutsideTellsTheDelegate) {
    Driver driver;
    auto root = std::make_shared<ViewController>();
    setRootViewController(driver.window(), root);
    auto anchor = View::make(Rect(100, 100, 40, 30));
    auto passthrough = View::make(Rect(0, 440, 320, 40));
    root->view().addSubview(anchor);
    root->view().addSubview(passthrough);
    auto content = std::make_shared<ViewController>();
    auto popover = std::make_shared<PopoverController>(content);
    auto log = std::make_shared<PopoverLog>();
    popover->setDelegate(log);
    popover->setPopoverContentSize(Size{200, 150});

    // The arrow directions allowed, the one that must be chosen, and the resulting frame.
    struct Case {
        unsigned arrows;
        unsigned arrow;
        Rect frame;
    };
    // The anchor spans 100 to 140 across and 100 to 130 down. Arrow up puts the popover below: x =
    // 120 - 100 = 20, y = 130 + 13 = 143. Arrow left puts it on the right: x = 140 + 13 = 153, y =
    // 115 - 75 = 40.
    const Case cases[] = {
        {PopoverArrowDirectionAny, PopoverArrowDirectionUp, Rect(20, 143, 200, 150)},
        {PopoverArrowDirectionLeft, PopoverArrowDirectionLeft, Rect(153, 40, 150, 150)},  // size changed below
    };
    ASSERT_TRUE(popover->presentPopoverFromRect(anchor->bounds(), *anchor, cases[0].arrows, false));
    EXPECT_EQ(cases[0].arrow, popover->popoverArrowDirection());
    EXPECT_EQ(cases[0].frame, popover->popoverFrame());
    EXPECT_NE(nullptr, content->view().window());
    // Even when animated, a dismissal in code takes effect for the caller at once: the popover is
    // no longer visible, the content has left the window and the delegate has heard nothing.
    popover->dismissPopoverAnimated(true);
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_TRUE(log->heard.empty());
    EXPECT_EQ(nullptr, content->view().window());

    // Changed while the popover is away, so the new size counts from the next presentation.
    popover->setPopoverContentSize(Size{150, 150});
    ASSERT_TRUE(popover->presentPopoverFromRect(anchor->bounds(), *anchor, cases[1].arrows, false));
    EXPECT_EQ(cases[1].arrow, popover->popoverArrowDirection());
    EXPECT_EQ(cases[1].frame, popover->popoverFrame());

    // A touch inside the popover keeps it; on a passthrough view it goes through; elsewhere it asks.
    popover->setPassthroughViews({passthrough});
    driver.tap(Point{200, 100});
    EXPECT_TRUE(popover->isPopoverVisible());
    driver.tap(Point{160, 460});
    EXPECT_TRUE(popover->isPopoverVisible());
    // The same point as the tap before. Without the passthrough view it now counts as outside, and
    // the delegate is asked.
    popover->setPassthroughViews({});
    log->allow = false;
    driver.tap(Point{160, 460});
    EXPECT_TRUE(popover->isPopoverVisible());
    log->allow = true;
    driver.tap(Point{20, 20});
    EXPECT_FALSE(popover->isPopoverVisible());
    // Two questions but one dismissal: the first was refused. The touches inside and on the
    // passthrough view asked nothing.
    EXPECT_EQ((std::vector<std::string>{"should", "should", "did"}), log->heard);
    // Only the root view is left, so the popover took its own views out of the window.
    EXPECT_EQ(1u, driver.window().subviews().size());
}

TEST(ApplicationEvents, StatusBarMovesTheBars) {
    Driver driver;
    auto nav = NavigationController::withRoot(std::make_shared<ViewController>());
    setRootViewController(driver.window(), nav);
    driver.settle();
    EXPECT_EQ(20, nav->navigationBar().frame().origin.y);
    Application::shared().setStatusBarHidden(true, true);
    // The frame is empty as soon as the bar is hidden, while the navigation bar's new place is
    // read only after settling.
    EXPECT_EQ(Rect(), Application::shared().statusBarFrame());
    driver.settle();
    EXPECT_EQ(0, nav->navigationBar().frame().origin.y);
    // The navigation bar now starts at 0 and is 44 high, so the content begins at 44.
    EXPECT_EQ(44, nav->topViewController()->view().frame().origin.y);
    Application::shared().setStatusBarHidden(false);
    driver.settle();
    EXPECT_EQ(20, nav->navigationBar().frame().origin.y);
    Application::shared().setStatusBarStyle(StatusBarStyle::black_opaque);
    EXPECT_EQ(StatusBarStyle::black_opaque, Application::shared().statusBarStyle());
    // The style belongs to the shared application, so it is put back for later tests.
    Application::shared().setStatusBarStyle(StatusBarStyle::standard);
}

// A delegate that ends the application as soon as it has launched, which lets applicationMain
// return inside a test. It keeps the launch argument and counts memory warnings.
class LaunchDelegate : public fnd::Subclass<LaunchDelegate> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<LaunchDelegate>("LaunchDelegate", [](auto& ops) {
            ops.def("application:didFinishLaunchingWithOptions:", [](LaunchDelegate& d, const fnd::Value& app) {
                d.launched_with = app.object().get();
                // The stop is posted, not called, so it takes effect once the loop is running.
                // Without it applicationMain would go on waiting for events.
                fnd::RunLoop::main()->post([] { fnd::RunLoop::main()->stop(); });
            });
            ops.def("applicationDidReceiveMemoryWarning:", [](LaunchDelegate& d) { ++d.warnings; });
        });
        return cls;
    }
    // Not owned, and used only to compare addresses with the shared application.
    fnd::Object* launched_with = nullptr;
    int warnings = 0;
};

TEST(ApplicationEvents, MainMakesTheDelegateByNameAndWarningsReachIt) {
    // applicationMain finds the class by its name, so it must be registered first. An unknown name
    // gives exit code 1.
    registerClassByName(LaunchDelegate::class_info());
    EXPECT_EQ(1, applicationMain(0, nullptr, "NoSuchDelegate"));
    fnd::RunLoop* before = fnd::RunLoop::main();
    ASSERT_EQ(0, applicationMain(0, nullptr, "LaunchDelegate"));
    // The main run loop is the same before and after, so a loop that applicationMain sets up for
    // itself does not stay behind.
    EXPECT_EQ(before, fnd::RunLoop::main());
    auto delegate = std::dynamic_pointer_cast<LaunchDelegate>(applicationDelegate());
    ASSERT_NE(nullptr, delegate);
    EXPECT_EQ(&Application::shared(), delegate->launched_with);

    int posted = 0;
    // Only its address matters: it is the key by which the observer is removed. The callback
    // refers to a local counter, so it has to be removed before the test ends.
    int owner = 0;
    fnd::NotificationCenter::default_center().add_observer(kMemoryWarning, nullptr, [&](const fnd::Notification&) { ++posted; }, &owner);
    sendMemoryWarning();
    EXPECT_EQ(1, posted);
    EXPECT_EQ(1, delegate->warnings);
    fnd::NotificationCenter::default_center().remove_observer(&owner);
    // The delegate is kept for the whole process, so it is cleared here.
    setApplicationDelegate(nullptr);
}

// Writes each life-cycle operation it is told into the shared log.
class LifeCycleDelegate : public fnd::Subclass<LifeCycleDelegate> {
public:
    // Static because applicationMain makes the delegate from its name, and the test has no
    // instance to read a log from.
    static std::vector<std::string>& log() {
        static std::vector<std::string> entries;
        return entries;
    }
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<LifeCycleDelegate>("LifeCycleDelegate", [](auto& ops) {
            ops.def("application:didFinishLaunchingWithOptions:", [](LifeCycleDelegate&) {
                // Reads the address from the launch options, and the handler below reads it from
                // the call's arguments, so the log shows both ways it arrives.
                log().push_back("launch " + launchOptions()[kLaunchOptionsURLKey].text());
                return fnd::Value(true);
            });
            ops.def("application:openURL:sourceApplication:annotation:", [](LifeCycleDelegate&, const fnd::Value& args) {
                log().push_back("open " + args.at(0).text());
                return fnd::Value(true);
            });
            for (const char* name : {"applicationWillResignActive:", "applicationDidEnterBackground:",
                                     "applicationWillEnterForeground:", "applicationDidBecomeActive:",
                                     "applicationWillTerminate:"})
                ops.def(name, [name](LifeCycleDelegate&, const fnd::Value& app) {
                    // A wrong argument adds " ?" to the line, which makes the comparison of the
                    // whole log fail.
                    log().push_back(std::string(name) + (app.object().get() == &Application::shared() ? "" : " ?"));
                });
        });
        return cls;
    }
};

TEST(ApplicationEvents, MainHandsTheLaunchURLOnAndTellsEveryAcceptedEventBeforeItsNotification) {
    registerClassByName(LifeCycleDelegate::class_info());
    std::vector<std::string>& log = LifeCycleDelegate::log();
    // Observers and delegate write into the same list, so it shows the order between an operation
    // and its notification, and not only that both came.
    auto& centre = fnd::NotificationCenter::default_center();
    int owner = 0;
    for (const char* name : {fnd::application_did_finish_launching, fnd::application_will_resign_active,
                             fnd::application_did_enter_background, fnd::application_will_enter_foreground,
                             fnd::application_did_become_active, fnd::application_will_terminate})
        centre.add_observer(name, nullptr, [&log, name](const fnd::Notification&) { log.push_back(name); }, &owner);
    // The test brings its own loop, so no other may be set.
    ASSERT_EQ(nullptr, fnd::RunLoop::main());
    fnd::RunLoop loop;
    fnd::RunLoop::set_main(&loop);
    // Queued now but run only when applicationMain turns the loop, which is after launch and the
    // first activation. The final stop lets applicationMain return.
    loop.post([&] {
        fnd::Application& app = fnd::Application::shared();
        app.handle(fnd::AppEvent::resign_active);
        app.handle(fnd::AppEvent::enter_background);
        // From the background the application has to enter the foreground before it can become
        // active; the same event is accepted two lines further down.
        EXPECT_FALSE(app.handle(fnd::AppEvent::become_active));  // refused: nobody hears it
        app.handle(fnd::AppEvent::enter_foreground);
        app.handle(fnd::AppEvent::become_active);
        app.handle(fnd::AppEvent::terminate);
        loop.stop();
    });
    ASSERT_EQ(0, applicationMain(0, nullptr, "LifeCycleDelegate",
                                 fnd::Value::dictionary({{kLaunchOptionsURLKey, fnd::Value("/tmp/clip.mkv")}})));
    // The loop is a local object, so the global pointer to it must be cleared before the test
    // ends.
    fnd::RunLoop::set_main(nullptr);
    // After launch each event gives a pair, the delegate's operation first and then the
    // notification. The refused event would show up as an extra pair between background and
    // foreground.
    EXPECT_EQ((std::vector<std::string>{"launch /tmp/clip.mkv", "open /tmp/clip.mkv", fnd::application_did_finish_launching,
                                        "applicationDidBecomeActive:", fnd::application_did_become_active,
                                        "applicationWillResignActive:", fnd::application_will_resign_active,
                                        "applicationDidEnterBackground:", fnd::application_did_enter_background,
                                        "applicationWillEnterForeground:", fnd::application_will_enter_foreground,
                                        "applicationDidBecomeActive:", fnd::application_did_become_active,
                                        "applicationWillTerminate:", fnd::application_will_terminate}),
              log);
    centre.remove_observer(&owner);
    setApplicationDelegate(nullptr);
    // Removes the name, so that later tests cannot make this delegate by it.
    unregisterClassByName("LifeCycleDelegate");
}

TEST(ApplicationEvents, ExternalScreensComeAndGoWithNotifications) {
    std::vector<std::string> heard;
    int owner = 0;
    auto& centre = fnd::NotificationCenter::default_center();
    for (const char* name : {kScreenDidConnect, kScreenDidDisconnect})
        centre.add_observer(name, nullptr, [&heard](const fnd::Notification& n) {
            // Width 0 would mean that the notification's object is not a screen. On disconnecting,
            // the screen still has to carry its bounds, since 1280 is expected both times.
            auto screen = std::dynamic_pointer_cast<Screen>(n.object());
            heard.push_back(n.name() + " " + std::to_string(int(screen ? screen->bounds().size.width : 0)));
        }, &owner);
    auto tv = connectExternalScreen(Size{1280, 720}, 1);
    EXPECT_EQ(2u, Screen::screens().size());
    // A window put on it takes its bounds; when it goes the window comes back to the main screen.
    auto window = std::make_shared<Window>();
    auto root = std::make_shared<ViewController>();
    setRootViewController(*window, root);
    // Moving the window resizes it, and its root view with it, to the new screen's bounds. The way
    // back is checked after the disconnect, where no call names the window.
    setWindowScreen(*window, tv);
    EXPECT_EQ(tv.get(), &windowScreen(*window));
    EXPECT_EQ(Rect(0, 0, 1280, 720), window->frame());
    EXPECT_EQ(Rect(0, 0, 1280, 720), root->view().frame());
    disconnectExternalScreens();
    EXPECT_EQ(&Screen::main(), &windowScreen(*window));
    EXPECT_EQ(Screen::main().bounds(), window->frame());
    EXPECT_EQ(1u, Screen::screens().size());
    EXPECT_EQ((std::vector<std::string>{"UIScreenDidConnectNotification 1280", "UIScreenDidDisconnectNotification 1280"}), heard);
    // The callbacks hold a reference to the local list, so they must go before it does.
    centre.remove_observer(&owner);
}

}  // namespace
}  // namespace ui
