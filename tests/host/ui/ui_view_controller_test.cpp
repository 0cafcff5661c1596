// Controllers and containers: who hears which appearance call when, with
// which flag; memory warnings; the navigation bar; layouts; rotation.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "host/foundation/notification_center.h"
#include "host/ui/application.h"
#include "host/ui/device.h"
#include "host/ui/driver.h"
#include "host/ui/navigation.h"
#include "host/ui/tab_bar.h"
#include "host/ui/view_dump.h"

namespace ui {
namespace {

// Lines "who what flag @seconds since the journal began".
struct Journal {
    // Not owned. It must be set before add or restart is called, since both read the driver's
    // clock.
    Driver* driver = nullptr;
    double start = 0;
    std::vector<std::string> lines;
    // Adds the time since the last restart to two decimals, so "A didAppear 1" comes out as "A
    // didAppear 1 @0.35".
    void add(const std::string& what) {
        char at[32];
        std::snprintf(at, sizeof at, " @%.2f", driver->now() - start);
        lines.push_back(what + at);
    }
    void restart() { lines.clear(), start = driver->now(); }
};

// A view controller that writes its appearance and rotation calls to a shared journal under its
// name. Loads and unloads are counted instead, so they do not disturb the order of journal lines.
class Recorder : public fnd::Subclass<Recorder, ViewController> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Recorder, ViewController>("Recorder");
        return cls;
    }
    // The title is taken from name_, because the parameter has already been moved from when the
    // body runs. The journal is held by plain pointer and must outlive the controller.
    Recorder(std::string name, Journal* journal) : name_(std::move(name)), journal_(journal) { setTitle(fnd::UString(name_)); }

    void viewWillAppear(bool a) override { note("willAppear", a); }
    void viewDidAppear(bool a) override { note("didAppear", a); }
    void viewWillDisappear(bool a) override { note("willDisappear", a); }
    void viewDidDisappear(bool a) override { note("didDisappear", a); }
    void viewDidLoad() override { ++loads; }
    void viewDidUnload() override { ++unloads; }
    // Given the orientation being turned to, while didRotate gets the one left behind; both are
    // logged as the enum's number.
    void willRotateToInterfaceOrientation(InterfaceOrientation o, double) override { journal_->add(name_ + " willRotate " + std::to_string(int(o))); }
    void didRotateFromInterfaceOrientation(InterfaceOrientation o) override { journal_->add(name_ + " didRotate " + std::to_string(int(o))); }
    unsigned supportedInterfaceOrientations() const override { return supported; }

    int loads = 0, unloads = 0;
    // Read at every query, so a test can change what the controller accepts between two rotations.
    unsigned supported = InterfaceOrientationMaskAllButUpsideDown;

private:
    void note(const char* what, bool animated) { journal_->add(name_ + " " + what + " " + (animated ? "1" : "0")); }
    std::string name_;
    Journal* journal_;
};

// Writes the navigation delegate's calls into the same journal as the controllers, so that their
// relative order can be checked. It dereferences the title, so every controller shown must have
// one; each Recorder sets its own.
class NavLog : public NavigationControllerDelegate {
public:
    explicit NavLog(Journal* j) : journal_(j) {}
    void navigationControllerWillShowViewController(NavigationController&, ViewController& vc, bool a) override {
        journal_->add("nav willShow " + vc.title()->utf8() + (a ? " 1" : " 0"));
    }
    void navigationControllerDidShowViewController(NavigationController&, ViewController& vc, bool a) override {
        journal_->add("nav didShow " + vc.title()->utf8() + (a ? " 1" : " 0"));
    }

private:
    Journal* journal_;
};

// A tab controller with a navigation controller (root A) and B as the window's root.
struct Containers {
    // Driver and journal come before the controllers, so they are destroyed after them; the
    // recorders and the navigation log hold plain pointers to the journal.
    Driver driver;
    Journal journal;
    std::shared_ptr<Recorder> a, b, c, d, p;
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<TabBarController> tabs;
    std::shared_ptr<NavLog> nav_log;

    // The journal gets its driver before anything else: installing the root already makes A report
    // its appearance, and that needs the clock. C, D and P are made but placed nowhere.
    Containers() {
        journal.driver = &driver;
        auto make = [&](const char* name) { return std::make_shared<Recorder>(name, &journal); };
        a = make("A"), b = make("B"), c = make("C"), d = make("D"), p = make("P");
        nav = NavigationController::withRoot(a);
        nav_log = std::make_shared<NavLog>(&journal);
        nav->setDelegate(nav_log);
        tabs = std::make_shared<TabBarController>();
        // The navigation controller is tab 0, selected at the start, and B is tab 1.
        tabs->setViewControllers({nav, b});
        setRootViewController(driver.window(), tabs);
        // Finishes the start-up, so each test begins with A on screen.
        driver.settle();
    }
};

TEST(ViewControllerAppearance, WhoHearsWhatAndWhen) {
    struct Case {
        const char* name;
        std::function<void(Containers&)> before;  // unanimated, not journaled
        std::function<void(Containers&)> action;
        std::vector<std::string> heard;
    };
    // Builds a completion that logs when it runs. It holds the Containers by reference, so it must
    // run before they go, which the settle in the loop below takes care of.
    auto completion = [](Containers& k) { return [&k] { k.journal.add("completion"); }; };
    // An animated push or pop ends after 0.35 s and an animated presentation or dismissal after
    // 0.30 s; unanimated changes finish at 0.00. The "did" calls wait for that end, the
    // controllers are told before the navigation delegate, and a completion comes last.
    const Case cases[] = {
        {"push", nullptr, [](Containers& k) { k.nav->pushViewController(k.c, true); },
         {"A willDisappear 1 @0.00", "C willAppear 1 @0.00", "nav willShow C 1 @0.00",
          "A didDisappear 1 @0.35", "C didAppear 1 @0.35", "nav didShow C 1 @0.35"}},
        {"pop", [](Containers& k) { k.nav->pushViewController(k.c, false); },
         [](Containers& k) { k.nav->popViewControllerAnimated(true); },
         {"C willDisappear 1 @0.00", "A willAppear 1 @0.00", "nav willShow A 1 @0.00",
          "C didDisappear 1 @0.35", "A didAppear 1 @0.35", "nav didShow A 1 @0.35"}},
        {"pop to root, not animated: the middle one hears nothing",
         [](Containers& k) { k.nav->pushViewController(k.c, false), k.nav->pushViewController(k.d, false); },
         [](Containers& k) { k.nav->popToRootViewControllerAnimated(false); },
         {"D willDisappear 0 @0.00", "A willAppear 0 @0.00", "nav willShow A 0 @0.00",
          "D didDisappear 0 @0.00", "A didAppear 0 @0.00", "nav didShow A 0 @0.00"}},
        {"tab switch", nullptr, [](Containers& k) { k.tabs->setSelectedIndex(1); },
         {"A willDisappear 0 @0.00", "B willAppear 0 @0.00", "A didDisappear 0 @0.00", "B didAppear 0 @0.00"}},
        {"full-screen presentation", nullptr,
         [&](Containers& k) { k.a->presentViewController(k.p, true, completion(k)); },
         {"A willDisappear 1 @0.00", "P willAppear 1 @0.00", "A didDisappear 1 @0.30", "P didAppear 1 @0.30",
          "completion @0.30"}},
        {"full-screen dismissal", [](Containers& k) { k.a->presentViewController(k.p, false); },
         [&](Containers& k) { k.p->dismissViewControllerAnimated(true, completion(k)); },
         {"P willDisappear 1 @0.00", "A willAppear 1 @0.00", "P didDisappear 1 @0.30", "A didAppear 1 @0.30",
          "completion @0.30"}},
        {"form sheet: the presenter hears nothing",
         [](Containers& k) { k.p->setModalPresentationStyle(ModalPresentationStyle::form_sheet); },
         [&](Containers& k) { k.a->presentViewController(k.p, true, completion(k)); },
         {"P willAppear 1 @0.00", "P didAppear 1 @0.30", "completion @0.30"}},
        {"form-sheet dismissal",
         [](Containers& k) {
             // The style has to be in place before presenting, since it decides how the view is
             // shown.
             k.p->setModalPresentationStyle(ModalPresentationStyle::form_sheet);
             k.a->presentViewController(k.p, false);
         },
         [](Containers& k) { k.a->dismissViewControllerAnimated(true); },
         {"P willDisappear 1 @0.00", "P didDisappear 1 @0.30"}},
        {"a push off screen: nobody hears", [](Containers& k) { k.tabs->setSelectedIndex(1); },
         [](Containers& k) { k.nav->pushViewController(k.c, true); }, {}},
    };
    for (const Case& c : cases) {
        // New containers for each case, so no stack or presentation is left over from the one
        // before.
        Containers k;
        if (c.before) c.before(k);
        // Lets the preparation finish before the journal restarts; its calls would otherwise be
        // counted and times would not start at 0.
        k.driver.settle();
        k.journal.restart();
        c.action(k);
        EXPECT_TRUE(k.driver.settle());
        EXPECT_EQ(c.heard, k.journal.lines) << c.name;
    }
}

TEST(ViewControllerAppearance, RootAppearsOnceAndChangesStackDuringASlideFinishItFirst) {
    Containers k;
    k.journal.restart();
    k.nav->pushViewController(k.c, true);
    // Leaves the slide with 0.25 of its 0.35 s still to run.
    k.driver.advance(0.1);
    k.nav->pushViewController(k.d, false);  // the slide to C ends now
    EXPECT_EQ((std::vector<std::string>{"A willDisappear 1 @0.00", "C willAppear 1 @0.00", "nav willShow C 1 @0.00",
                                        "A didDisappear 1 @0.10", "C didAppear 1 @0.10", "nav didShow C 1 @0.10",
                                        "C willDisappear 0 @0.10", "D willAppear 0 @0.10", "nav willShow D 0 @0.10",
                                        "C didDisappear 0 @0.10", "D didAppear 0 @0.10", "nav didShow D 0 @0.10"}),
              k.journal.lines);
    EXPECT_TRUE(k.driver.settle());
    // Six lines for each push and nothing later: the slide that was cut short does not report its
    // end a second time.
    EXPECT_EQ(12u, k.journal.lines.size());
    // Only the top controller's view is in the window.
    EXPECT_NE(nullptr, k.d->view().window());
    // A and C are still on the stack, but their views have been taken out of the window.
    EXPECT_EQ(nullptr, k.c->view().window());
    EXPECT_EQ(nullptr, k.a->view().window());
    EXPECT_EQ(k.nav.get(), k.d->navigationController());
    // Found through the navigation controller, which is D's direct container.
    EXPECT_EQ(k.tabs.get(), k.d->tabBarController());
}

TEST(ViewControllerPresentation, WindowStructure) {
    Containers k;
    Window& w = k.driver.window();
    // Full screen: the presented view covers the window; the presenter's leaves it at the end.
    k.a->presentViewController(k.p, true);
    // A asked to present, yet the presenter is the tab controller, the outermost container around
    // A.
    EXPECT_EQ(k.tabs.get(), k.p->presentingViewController());
    EXPECT_EQ(k.p.get(), k.tabs->presentedViewController());
    // The presenter's view stays in the window while the new one slides over it, and is gone once
    // the motion is done.
    EXPECT_EQ(&w, k.tabs->view().window());
    EXPECT_FALSE(k.a->presentViewController(k.c, false));  // the tab controller presents already
    k.driver.settle();
    EXPECT_EQ(nullptr, k.tabs->view().window());
    EXPECT_EQ(w.bounds(), k.p->view().frame());
    EXPECT_EQ(k.p.get(), topFullScreenController(w));
    // Without animation the dismissal is complete when the call returns, so the checks follow with
    // no settling.
    k.p->dismissViewControllerAnimated(false);
    EXPECT_EQ(k.tabs->viewRef(), w.subviews().front());
    EXPECT_EQ(nullptr, k.p->view().superview());
    EXPECT_EQ(nullptr, k.tabs->presentedViewController());

    // Form sheet: dimming view, then the container: decoration first, then the presented view.
    k.p->setModalPresentationStyle(ModalPresentationStyle::form_sheet);
    EXPECT_TRUE(k.a->presentViewController(k.p, false));
    ASSERT_EQ(3u, w.subviews().size());
    EXPECT_EQ(k.tabs->viewRef(), w.subviews()[0]);
    EXPECT_EQ("UIDimmingView", w.subviews()[1]->object_class().name());
    View& sheet = *w.subviews()[2];
    // Centred in the window: 20 free at each side and 40 above and below.
    EXPECT_EQ(Rect(20, 40, 280, 400), sheet.frame());
    ASSERT_EQ(2u, sheet.subviews().size());
    EXPECT_EQ("UIFormSheetDecorationView", sheet.subviews()[0]->object_class().name());
    EXPECT_EQ(k.p->viewRef(), sheet.subviews()[1]);
    // Counted from the sheet's own origin, so it fills the sheet whose frame is given above.
    EXPECT_EQ(Rect(0, 0, 280, 400), k.p->view().frame());
    // A form sheet does not count as full screen, so the tab controller is still the top one.
    EXPECT_EQ(k.tabs.get(), topFullScreenController(w));
    k.p->dismissViewControllerAnimated(true);
    // Half of the 0.30 s dismissal. The views are removed at its end, not at its start.
    k.driver.advance(0.15);
    EXPECT_EQ(3u, w.subviews().size());  // it moves away first
    k.driver.settle();
    EXPECT_EQ(1u, w.subviews().size());

    // Nothing presents from a view in no window.
    auto loose = std::make_shared<Recorder>("L", &k.journal);
    EXPECT_FALSE(loose->presentViewController(k.c, false));
    // Nothing is presented here, and the dismissal reports that by returning false.
    EXPECT_FALSE(loose->dismissViewControllerAnimated(false));
}

TEST(ViewControllerPresentation, DismissedMidMotionAndStacked) {
    Containers k;
    Window& w = k.driver.window();
    k.a->presentViewController(k.p, true);
    k.driver.advance(0.1);
    // Starts the journal in the middle of the presentation, so the "will" calls from its start are
    // left out and times count from the dismissal.
    k.journal.restart();
    EXPECT_TRUE(k.p->dismissViewControllerAnimated(true));  // the presentation ends first
    EXPECT_TRUE(k.driver.settle());
    // The running presentation is completed on the spot, with its "did" calls at 0.00, before the
    // dismissal announces itself. Each "will" thus gets its "did" before the next one begins.
    EXPECT_EQ((std::vector<std::string>{"A didDisappear 1 @0.00", "P didAppear 1 @0.00", "P willDisappear 1 @0.00",
                                        "A willAppear 1 @0.00", "P didDisappear 1 @0.30", "A didAppear 1 @0.30"}),
              k.journal.lines);
    EXPECT_EQ(&w, k.tabs->view().window());
    EXPECT_EQ(nullptr, k.p->view().window());

    // A presented controller presents in turn; dismissing from the bottom takes both down.
    k.a->presentViewController(k.p, false);
    EXPECT_TRUE(k.p->presentViewController(k.d, false));
    // P stands in no container, so it is the presenter itself, unlike A above.
    EXPECT_EQ(k.p.get(), k.d->presentingViewController());
    EXPECT_EQ(k.d.get(), topFullScreenController(w));
    // Asked of the lowest presenter, one call removes both P and D and clears both links.
    EXPECT_TRUE(k.tabs->dismissViewControllerAnimated(false));
    EXPECT_EQ(nullptr, k.tabs->presentedViewController());
    EXPECT_EQ(nullptr, k.p->presentedViewController());
    EXPECT_EQ((std::vector<std::shared_ptr<View>>{k.tabs->viewRef()}), w.subviews());
    // With both gone, A counts as appearing again, though it was the tab controller that was asked
    // to dismiss.
    EXPECT_TRUE(k.a->isAppearing());
    EXPECT_FALSE(k.d->isAppearing());
}

TEST(ViewControllerPresentation, TransitionsMoveTheViewTheirWay) {
    struct Case {
        ModalTransitionStyle style;
        Point center_mid;  // the presented view's presentation centre half-way
        float alpha_mid;
    };
    // The covering view comes from below, from a centre of 720 up to 240, so it is near 480
    // half-way. The dissolving one stays at 240 and changes its opacity.
    const Case cases[] = {
        {ModalTransitionStyle::cover_vertical, {160, 480}, 1},
        {ModalTransitionStyle::cross_dissolve, {160, 240}, 0.5f},
    };
    for (const Case& c : cases) {
        Containers k;
        k.p->setModalTransitionStyle(c.style);
        k.a->presentViewController(k.p, true);
        k.driver.advance(0.15);
        // The values shown on screen at this moment, as opposed to the layer's final ones, which
        // are set as soon as the animation starts.
        Layer::Presentation shown = k.p->view().layer().presentation(k.driver.now());
        // The wide tolerances leave room for an animation curve that is not exactly half-way at
        // half time.
        EXPECT_NEAR(c.center_mid.y, shown.position.y, 60) << int(c.style);
        EXPECT_NEAR(c.alpha_mid, shown.opacity, 0.3) << int(c.style);
        EXPECT_EQ(Point(160, 240), k.p->view().center());  // the model is there at once
        k.driver.settle();
    }
    // A flip runs as a transition of the window.
    Containers k;
    k.p->setModalTransitionStyle(ModalTransitionStyle::flip_horizontal);
    k.a->presentViewController(k.p, true);
    // The animation sits on the window's layer rather than on the presented view's, so that is
    // where to look for it.
    EXPECT_FALSE(k.driver.window().layer().animationKeys().empty());
    k.driver.settle();
    EXPECT_EQ(k.p.get(), topFullScreenController(k.driver.window()));
}

TEST(ViewControllerMemory, WarningUnloadsOnlyViewsOutOfAWindow) {
    Containers k;
    // Takes A's view out of the window while A stays on the stack, which is the state a memory
    // warning acts on.
    k.nav->pushViewController(k.c, false);
    k.driver.settle();
    ASSERT_EQ(nullptr, k.a->view().window());
    // Asks isViewLoaded first, because view() would load the view and so change what is being
    // tested.
    ASSERT_EQ(nullptr, k.b->isViewLoaded() ? k.b->view().window() : nullptr);
    sendMemoryWarning();
    EXPECT_FALSE(k.a->isViewLoaded());
    EXPECT_EQ(1, k.a->unloads);
    EXPECT_TRUE(k.c->isViewLoaded());
    EXPECT_TRUE(k.nav->isViewLoaded());
    EXPECT_TRUE(k.tabs->isViewLoaded());
    EXPECT_EQ(0, k.c->unloads);
    // The next access loads it again: popping back shows a fresh view.
    k.nav->popViewControllerAnimated(false);
    EXPECT_TRUE(k.a->isViewLoaded());
    // Once at the start and once more after the warning unloaded the view.
    EXPECT_EQ(2, k.a->loads);
    EXPECT_NE(nullptr, k.a->view().window());
    // The freshly loaded view has to be given its place again; nothing of the old frame is left.
    EXPECT_EQ(k.nav->contentFrame(), k.a->view().frame());

    // A presenter out of the window under a full-screen presentation loses its view and gets it back.
    k.a->presentViewController(k.p, false);
    // The full-screen P has pushed the tab controller's view out of the window, so that view can
    // be unloaded as well.
    sendMemoryWarning();
    EXPECT_FALSE(k.tabs->isViewLoaded());
    k.p->dismissViewControllerAnimated(false);
    EXPECT_EQ(&k.driver.window(), k.tabs->view().window());
    // The window's root view must be the newly loaded one, not the view dropped by the warning.
    EXPECT_EQ(k.tabs->viewRef(), k.driver.window().rootView());
    EXPECT_NE(nullptr, k.a->view().window());
}

TEST(NavigationBarTest, BackTitleCustomViewsAndHiding) {
    Containers k;
    NavigationBar& bar = k.nav->navigationBar();
    EXPECT_EQ(nullptr, bar.backButton());  // the root has none
    // Directly below the 20 point status bar. The content starts at 64 and gives up another 49 at
    // the bottom to the tab bar, leaving 367.
    EXPECT_EQ(Rect(0, 20, 320, 44), bar.frame());
    EXPECT_EQ(Rect(0, 64, 320, 480 - 64 - 49), k.a->view().frame());

    // The setup is applied to the root before C is pushed; the title is what C's back button must
    // then show.
    struct Case {
        const char* name;
        std::function<void(Recorder& root)> set;
        const char* title;
    };
    const Case cases[] = {
        {"the previous title", [](Recorder&) {}, "A"},
        {"the previous back item's title", [](Recorder& r) {
             r.navigationItem().setBackBarButtonItem(std::make_shared<BarButtonItem>(fnd::UString("List"), BarButtonItemStyle::plain, nullptr, ""));
         }, "List"},
        {"no previous title", [](Recorder& r) { r.setTitle(fnd::UString("")); }, "Back"},
    };
    for (const Case& c : cases) {
        // Containers of their own, so the bar examined before and after this loop is not touched.
        Containers m;
        c.set(*m.a);
        m.nav->pushViewController(m.c, false);
        ASSERT_NE(nullptr, m.nav->navigationBar().backButton()) << c.name;
        EXPECT_EQ(c.title, m.nav->navigationBar().backButton()->currentTitle()->utf8()) << c.name;
    }

    // A tap on the back button pops.
    k.nav->pushViewController(k.c, false);
    k.driver.settle();
    // C is on screen, so the text "A" is found on its back button.
    EXPECT_TRUE(k.driver.tapText("A"));
    k.driver.settle();
    EXPECT_EQ(k.a.get(), k.nav->topViewController());

    // Custom views are kept as they are: left in place of the back button, right at the edge.
    auto left = View::make(Rect(0, 0, 40, 30));
    auto right = View::make(Rect(0, 0, 60, 30));
    auto title = View::make(Rect(0, 0, 100, 30));
    k.c->navigationItem().setLeftBarButtonItem(std::make_shared<BarButtonItem>(left));
    k.c->navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(right));
    k.c->navigationItem().setTitleView(title);
    // C's items were set while it was off the stack; the bar takes them up when C is pushed.
    k.nav->pushViewController(k.c, false);
    k.driver.settle();
    EXPECT_EQ(nullptr, bar.backButton());
    // superview() returns an owning pointer, so get() is needed to compare it with the bar's
    // address.
    EXPECT_EQ(&bar, left->superview().get());
    // The views keep their sizes and are centred vertically: (44 - 30) / 2 = 7. The right one ends
    // at 315, 5 from the edge like the left one, and the title starts at (320 - 100) / 2 = 110.
    EXPECT_EQ(Rect(5, 7, 40, 30), left->frame());
    EXPECT_EQ(Rect(255, 7, 60, 30), right->frame());
    EXPECT_EQ(Rect(110, 7, 100, 30), title->frame());
    // Hiding the bar moves the content up to the status bar.
    k.nav->setNavigationBarHidden(true, true);
    // The content's frame is final as soon as hiding begins, even with animation; the bar is
    // checked after settling.
    EXPECT_EQ(Rect(0, 20, 320, 480 - 20 - 49), k.c->view().frame());
    k.driver.settle();
    EXPECT_LT(bar.frame().max_y(), 21);
    k.c->setWantsFullScreenLayout(true);  // under the status bar too
    // The layout is requested by hand after the change of the flag, so that the new content frame
    // is worked out.
    k.nav->view().setNeedsLayout();
    k.driver.settle();
    // Starts at the window's top edge and ends above the tab bar, 431 high.
    EXPECT_EQ(Rect(0, 0, 320, 480 - 49), k.c->view().frame());
    k.nav->setNavigationBarHidden(false);
    EXPECT_EQ(Rect(0, 64, 320, 480 - 64 - 49), k.c->view().frame());
    // Without the status bar the bar sits at the top.
    k.driver.window().setStatusBarHidden(true);
    // The window and the navigation view are both marked, and settling then lays them out.
    k.driver.window().setNeedsLayout();
    k.nav->view().setNeedsLayout();
    k.driver.settle();
    EXPECT_EQ(Rect(0, 0, 320, 44), bar.frame());
    // Without the 20 points of status bar the content runs from 44 to 431, 387 high.
    EXPECT_EQ(Rect(0, 44, 320, 480 - 44 - 49), k.c->view().frame());
}

// Collects who sent "edit:". The pointers do not keep the senders alive and serve for comparison.
class ItemTarget : public fnd::Subclass<ItemTarget> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<ItemTarget>("ItemTarget", [](auto& ops) {
            ops.def("edit:", [](ItemTarget& t, const fnd::Value& v) { t.senders.push_back(v.object().get()); });
        });
        return cls;
    }
    std::vector<fnd::Object*> senders;
};

TEST(NavigationBarTest, ItemsSendTheirActionsAndToolbarsLayOut) {
    Containers k;
    auto target = std::make_shared<ItemTarget>();
    auto edit = std::make_shared<BarButtonItem>(fnd::UString("Edit"), BarButtonItemStyle::bordered, target, "edit:");
    k.a->navigationItem().setRightBarButtonItem(edit);
    k.driver.settle();
    EXPECT_TRUE(k.driver.tapText("Edit"));
    // The sender is the bar button item itself, not the button view that was tapped.
    EXPECT_EQ((std::vector<fnd::Object*>{edit.get()}), target->senders);
    edit->setEnabled(false);
    // The result of the tap does not matter here; what counts is that no second action arrives.
    k.driver.tapText("Edit");
    EXPECT_EQ(1u, target->senders.size());

    auto one = std::make_shared<BarButtonItem>(fnd::UString("One"), BarButtonItemStyle::plain, target, "edit:");
    // Takes up the free space between its neighbours, which pushes "Two" to the right end.
    auto flex = std::make_shared<BarButtonItem>(BarButtonSystemItem::flexible_space, nullptr, "");
    auto two = std::make_shared<BarButtonItem>(fnd::UString("Two"), BarButtonItemStyle::plain, target, "edit:");
    k.a->setToolbarItems({one, flex, two});
    k.nav->setToolbarHidden(false);
    k.driver.settle();
    Toolbar& bar = k.nav->toolbar();
    // Stacked on the tab bar: 480 - 49 - 44 = 387, which is also where the content now ends.
    EXPECT_EQ(Rect(0, 480 - 49 - 44, 320, 44), bar.frame());
    // The first item starts 10 from the left edge and the last ends 10 from the right; the
    // flexible space fills what lies between.
    EXPECT_EQ(10, one->barView()->frame().origin.x);
    EXPECT_EQ(310, two->barView()->frame().max_x());
    EXPECT_EQ(bar.frame().origin.y, k.a->view().frame().max_y());
}

TEST(TabBarTest, ButtonsBadgesAndSelection) {
    Containers k;
    // Logs each question before answering it, so a refused selection leaves "should" without
    // "did". A controller without a title is logged as "nav".
    struct Choice : TabBarControllerDelegate {
        bool allow = true;
        std::vector<std::string> heard;
        bool tabBarControllerShouldSelectViewController(TabBarController&, ViewController& vc) override {
            heard.push_back("should " + vc.title().value_or(fnd::UString("nav")).utf8());
            return allow;
        }
        void tabBarControllerDidSelectViewController(TabBarController&, ViewController& vc) override {
            heard.push_back("did " + vc.title().value_or(fnd::UString("nav")).utf8());
        }
    };
    auto choice = std::make_shared<Choice>();
    k.tabs->setDelegate(choice);
    TabBar& bar = k.tabs->tabBar();
    EXPECT_EQ(Rect(0, 431, 320, 49), bar.frame());
    auto buttons = findViewsByClass(bar, "UITabBarButton");
    ASSERT_EQ(2u, buttons.size());
    // Each button has half of the 320 points, with 2 free at either side: 2 to 158 and 162 to 318.
    EXPECT_EQ(Rect(2, 1, 156, 48), buttons[0]->frame());
    EXPECT_EQ(Rect(162, 1, 156, 48), buttons[1]->frame());
    // Set after the bar has built its buttons; the badge has to appear on the existing one.
    k.b->tabBarItem().setBadgeValue("3");
    EXPECT_EQ(1u, findViewsByClass(*buttons[1], "_UIBadgeView").size());
    EXPECT_FALSE(findViewsByText(*buttons[1], "3").empty());

    choice->allow = false;
    // In the right half of the bar, so on B's button.
    k.driver.tap(Point{240, 455});
    EXPECT_EQ(0u, k.tabs->selectedIndex());
    // A refused tap must leave the marked item alone as well as the index, or the bar would show a
    // tab that is not open.
    EXPECT_EQ(&k.nav->tabBarItem(), bar.selectedItem());
    choice->allow = true;
    k.driver.tap(Point{240, 455});
    EXPECT_EQ(1u, k.tabs->selectedIndex());
    EXPECT_EQ(&k.b->tabBarItem(), bar.selectedItem());
    EXPECT_EQ((std::vector<std::string>{"should B", "should B", "did B"}), choice->heard);
    EXPECT_EQ(Rect(0, 0, 320, 431), k.b->view().frame());
    // Selection in code asks no one; an unknown controller changes nothing.
    k.tabs->setSelectedViewController(k.nav.get());
    EXPECT_EQ(0u, k.tabs->selectedIndex());
    // C is not among the tab controller's controllers, so the selection stays where it was.
    k.tabs->setSelectedViewController(k.c.get());
    EXPECT_EQ(0u, k.tabs->selectedIndex());
    EXPECT_EQ(3u, choice->heard.size());
    // No value removes the badge view, rather than leaving an empty one.
    k.b->tabBarItem().setBadgeValue(std::nullopt);
    EXPECT_TRUE(findViewsByClass(*buttons[1], "_UIBadgeView").empty());
}

// A label a layout makes through its from-layout constructor.
class LayoutLabel : public fnd::Subclass<LayoutLabel, Label> {
public:
    static const fnd::Class& class_info() {
        // Registered by name, so that it can be called by name once the layout has been loaded;
        // the flag records that it happened.
        static const fnd::Class cls = fnd::Class::make<LayoutLabel, Label>("LayoutLabel", [](auto& ops) {
            ops.def("awakeFromNib", [](LayoutLabel& l) { l.awoken = true; });
        });
        return cls;
    }
    // Stores the name of the layout that made it, so a test can tell that this constructor was
    // used.
    explicit LayoutLabel(const LayoutCoder& coder) : Subclass(Rect(10, 10, 200, 20)), from(coder.layout) {}
    std::string from;
    bool awoken = false;
};

// Receives its label through "setTitleLabel:", the setter that matches the outlet "titleLabel".
// Renaming one without the other would break the connection.
class DetailController : public fnd::Subclass<DetailController, ViewController> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<DetailController, ViewController>("DetailController", [](auto& ops) {
            ops.def("setTitleLabel:", [](DetailController& c, const fnd::Value& v) { c.title_label = v.object_as<LayoutLabel>(); });
        });
        return cls;
    }
    using Subclass::Subclass;
    // Records whether the outlet was already set, because code in viewDidLoad relies on its
    // outlets.
    void viewDidLoad() override { label_at_load = title_label != nullptr; }
    std::shared_ptr<LayoutLabel> title_label;
    bool label_at_load = false;
};

TEST(ViewControllerLayout, ViewFromTheLayoutWithOutletsSet) {
    // The body runs when the controller's view is first asked for, not at registration, so the
    // checks inside it are made during the view() call below.
    registerLayout("DetailController", [](LayoutLoader& l) {
        auto root = View::make(Rect(0, 0, 320, 480));
        auto label = l.make<LayoutLabel>();
        root->addSubview(label);
        // "view" hands the controller its root view. "titleLabel" goes through the setter, and a
        // name with no setter is answered with false.
        EXPECT_TRUE(l.connect("view", root));
        EXPECT_TRUE(l.connect("titleLabel", label));
        EXPECT_FALSE(l.connect("missing", label));
    });
    auto c = std::make_shared<DetailController>("DetailController");
    // The first access loads the layout and connects the outlets; constructing the controller just
    // gave it the name.
    View& v = c->view();
    ASSERT_NE(nullptr, c->title_label);
    EXPECT_TRUE(c->label_at_load);
    EXPECT_TRUE(c->title_label->awoken);
    EXPECT_EQ("DetailController", c->title_label->from);
    EXPECT_EQ(&v, c->title_label->superview().get());
    // The controller follows its view in the responder chain.
    EXPECT_EQ(c.get(), v.nextResponder());
    // No layout of that name: a plain view.
    auto plain = std::make_shared<DetailController>("NoSuchLayout");
    EXPECT_TRUE(plain->view().subviews().empty());
    EXPECT_EQ(nullptr, plain->title_label);
    // The registration is shared beyond this test, so it is taken back at the end.
    unregisterLayout("DetailController");
    EXPECT_FALSE(hasLayout("DetailController"));
}

TEST(ViewControllerRotation, AsksTheTopControllerAndTurnsTheBounds) {
    Driver driver;
    Journal journal;
    journal.driver = &driver;
    auto root = std::make_shared<Recorder>("R", &journal);
    setRootViewController(driver.window(), root);
    journal.restart();
    driver.rotate(DeviceOrientation::landscape_left);
    // Device and interface landscape are named for opposite sides: a device turned left shows an
    // interface turned right.
    EXPECT_EQ(InterfaceOrientation::landscape_right, statusBarOrientation());
    // willRotate hears the new orientation, 3, and didRotate the old one, 1.
    EXPECT_EQ((std::vector<std::string>{"R willRotate 3 @0.00", "R didRotate 1 @0.00"}), journal.lines);
    // The bounds swap their sides while the frame, in the window's upright coordinates, stays 320
    // by 480.
    EXPECT_EQ(Size(480, 320), root->view().bounds().size);
    EXPECT_EQ(Rect(0, 0, 320, 480), root->view().frame());
    // A presented controller that keeps to portrait is asked now, and refuses.
    auto portrait = std::make_shared<Recorder>("P", &journal);
    portrait->supported = InterfaceOrientationMaskPortrait;
    root->presentViewController(portrait, false);
    EXPECT_EQ(Size(480, 320), portrait->view().bounds().size);  // it comes in as the window is
    journal.restart();
    // P accepts portrait alone, so both turns are refused: nobody is told and the interface stays
    // as it was, even though P does not list that orientation.
    driver.rotate(DeviceOrientation::portrait_upside_down);
    driver.rotate(DeviceOrientation::landscape_right);
    EXPECT_TRUE(journal.lines.empty());
    EXPECT_EQ(InterfaceOrientation::landscape_right, statusBarOrientation());
    portrait->supported = InterfaceOrientationMaskAll;
    driver.rotate(DeviceOrientation::portrait);
    // Only P, the top controller, hears of the turn; R lies under it and gets no call.
    EXPECT_EQ((std::vector<std::string>{"P willRotate 1 @0.00", "P didRotate 3 @0.00"}), journal.lines);
    EXPECT_EQ(Size(320, 480), portrait->view().bounds().size);
}

TEST(ViewControllerRotation, StatusBarOrientationSetAloneTurnsNoWindow) {
    Driver driver;
    Journal journal;
    journal.driver = &driver;
    auto root = std::make_shared<Recorder>("R", &journal);
    setRootViewController(driver.window(), root);
    journal.restart();
    setStatusBarOrientation(InterfaceOrientation::landscape_right);
    EXPECT_EQ(InterfaceOrientation::landscape_right, statusBarOrientation());
    EXPECT_TRUE(journal.lines.empty());
    // The status bar has moved, but the view's bounds are still upright.
    EXPECT_EQ(Size(320, 480), root->view().bounds().size);
    // The device turned to match changes nothing; back to portrait turns from landscape.
    driver.rotate(DeviceOrientation::landscape_left);
    EXPECT_TRUE(journal.lines.empty());
    driver.rotate(DeviceOrientation::portrait);
    // The turn starts from the orientation set by hand, which is why didRotate names 3 although no
    // window had turned to it.
    EXPECT_EQ((std::vector<std::string>{"R willRotate 1 @0.00", "R didRotate 3 @0.00"}), journal.lines);
    EXPECT_EQ(InterfaceOrientation::portrait, statusBarOrientation());
}

// A player sets the status bar to landscape before it is presented full
// screen and turns only its own views; once it is gone the status bar
// follows the upright controller under it again, and the band is drawn at
// its top, not down the window's side.
TEST(ViewControllerRotation, AfterAFullScreenPresentationTheStatusBarFitsTheControllerUnder) {
    Driver driver;
    Journal journal;
    journal.driver = &driver;
    auto root = std::make_shared<Recorder>("R", &journal);
    setRootViewController(driver.window(), root);
    auto player = std::make_shared<Recorder>("P", &journal);
    player->supported = InterfaceOrientationMaskLandscape;
    // Set by hand before presenting, so the window itself does not turn.
    setStatusBarOrientation(InterfaceOrientation::landscape_right);
    root->presentViewController(player, false);
    driver.settle();
    // A root that takes every orientation keeps the turned status bar.
    root->dismissViewControllerAnimated(false);
    driver.settle();
    // The root's default mask includes this orientation, so there is no reason to turn back after
    // the dismissal.
    EXPECT_EQ(InterfaceOrientation::landscape_right, statusBarOrientation());
    // From here the root accepts portrait alone. The status bar is still in landscape, so the
    // second dismissal has something to correct.
    root->supported = InterfaceOrientationMaskPortrait;
    root->presentViewController(player, false);
    driver.settle();
    // Animated this time, unlike the first, so the correction is checked after a dismissal that
    // takes time.
    root->dismissViewControllerAnimated(true);
    driver.settle();
    EXPECT_EQ(InterfaceOrientation::portrait, statusBarOrientation());
    // A strip 20 high across the top, as in portrait; in landscape it would lie along a side of
    // the window.
    EXPECT_EQ(Rect(0, 0, 320, 20), statusBarBand(driver.window().bounds().size));
    EXPECT_EQ(Size(320, 480), root->view().bounds().size);
}

TEST(ViewControllerRotation, EveryTurnOfTheStatusBarPostsOrientationThenFrame) {
    Driver driver;
    Journal journal;
    journal.driver = &driver;
    auto root = std::make_shared<Recorder>("R", &journal);
    setRootViewController(driver.window(), root);
    std::vector<std::string> heard;
    // Its address serves as the key under which both observers are added and later removed
    // together; the value is not used.
    int owner = 0;
    auto& centre = fnd::NotificationCenter::default_center();
    for (const char* name : {kStatusBarOrientationDidChange, kStatusBarFrameDidChange})
        centre.add_observer(name, nullptr, [&](const fnd::Notification& n) {
            heard.push_back(n.name());
            EXPECT_EQ(n.object().get(), &Application::shared());
        }, &owner);
    const std::vector<std::string> both = {"UIApplicationDidChangeStatusBarOrientationNotification",
                                           "UIApplicationDidChangeStatusBarFrameNotification"};
    setStatusBarOrientation(InterfaceOrientation::landscape_right);
    // Both posts, orientation first, have arrived by the time the call returns.
    EXPECT_EQ(heard, both);
    heard.clear();
    setStatusBarOrientation(InterfaceOrientation::landscape_right);  // no turn, no news
    driver.rotate(DeviceOrientation::landscape_left);                 // the same orientation
    EXPECT_TRUE(heard.empty());
    driver.rotate(DeviceOrientation::portrait);
    // A real rotation posts the same pair in the same order as setting the status bar directly.
    EXPECT_EQ(heard, both);
    heard.clear();
    // A rotation the top controller refuses leaves the status bar as it is.
    root->supported = InterfaceOrientationMaskPortrait;
    driver.rotate(DeviceOrientation::landscape_right);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(InterfaceOrientation::portrait, statusBarOrientation());
    // The observers write to a local vector, so they have to go before it does.
    centre.remove_observer(&owner);
    // Turns the device back to portrait after the refused landscape, with no observer left to hear
    // it.
    driver.rotate(DeviceOrientation::portrait);
}

}  // namespace
}  // namespace ui
