// The kit's navigation controllers and bar, driven on the toolkit's tree:
// back-button and bar-button widths, the hot-spot, the guard during a
// transition, back titles, the modal variant by system version, and the
// snapshot of three back buttons of growing titles.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QN/QNUI/QNNavigationController.h"
#include "QN/QNUI/UIScrollView+QNUI.h"
#include "host/device_info.h"
#include "host/ui/control.h"
#include "host/ui/device.h"
#include "host/ui/image_view.h"
#include "host/ui/renderer.h"
#include "host/ui/scroll_view.h"
#include "host/ui/view_controller.h"
#include "qnui_fixture.h"

namespace qnui_test {
namespace {

using ui::Rect;

fnd::UString U(const char* s) { return fnd::UString(s); }

// The tests count on fixed back images and a fixed font, which make title widths simple to work
// out by hand. The configuration and the system version are shared state, so both are set back
// after each test.
class NaviTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        auto config = QNFramework::getConfig();
        saved_ = {config->imgNaviBackBtnNormal, config->imgNaviBackBtnDown};
        saved_font_ = config->fontNaviButton;
        config->imgNaviBackBtnNormal = "navi_back_normal";
        config->imgNaviBackBtnDown = "navi_back_pressdown";
        config->fontNaviButton = QNFont{"Helvetica", 20};  // an ideograph measures 20
    }
    void TearDown() override {
        auto config = QNFramework::getConfig();
        config->imgNaviBackBtnNormal = saved_[0];
        config->imgNaviBackBtnDown = saved_[1];
        config->fontNaviButton = saved_font_;
        // The test of the modal variant changes the system version, and a version left behind
        // would change the layout in later tests.
        host::set_system_version(host::kDefaultSystemVersion);
        KitTest::TearDown();
    }
    // No title and an empty title are different inputs here, which is why the parameter is
    // optional. Both are tried on the root further down.
    static std::shared_ptr<ui::ViewController> screen(std::optional<fnd::UString> title) {
        auto vc = std::make_shared<ui::ViewController>();
        vc->setTitle(std::move(title));
        return vc;
    }
    // Gives null for a missing item as well as for an item whose view is not a button, so one
    // check covers both.
    static ui::Button* button(const std::shared_ptr<ui::BarButtonItem>& item) {
        return item ? dynamic_cast<ui::Button*>(item->customView().get()) : nullptr;
    }
    // The kit's layout controller with the root, on screen.
    std::shared_ptr<QNNavigationController> shown(std::shared_ptr<ui::ViewController> root) {
        // The controller made this way has the hot-spot, while
        // createControllerWithRootViewController gives one without it.
        auto nav = QNNavigationBar::createControllerForMe();
        nav->setViewControllers({std::move(root)});
        ui::setRootViewController(driver.window(), nav);
        driver.settle();
        return nav;
    }

private:
    std::vector<std::string> saved_;
    std::optional<QNFont> saved_font_;
};

TEST_F(NaviTest, BarButtonWidthsFollowTheirTitles) {
    struct Case {
        const char* title;
        float width, left_inset;
    };
    // L 32, M 150: two ideographs (40) give 65.6, under M / 2, so 72 and 6.4 + 3 * 72 / 150;
    // seven (140) give 165.6, cut to 150 with inset L - 3.
    for (const Case& c : {Case{"返回", 72, 7.84f}, Case{"返回返回返回返", 150, 29}, Case{"我的频道", 105.6f, 6.4f + 3 * 105.6f / 150}}) {
        // The middle case has four ideographs (80), which with the same 25.6 give 105.6. That lies
        // between M / 2 and M, so the width stays as it is and the inset is 6.4 + 2.112 = 8.512.
        auto item = QNNavigationBar::createBackButtonForMe(U(c.title), nullptr, "backBtnPressed:");
        ASSERT_NE(nullptr, button(item)) << c.title;
        EXPECT_NEAR(c.width, button(item)->frame().size.width, 1e-4) << c.title;
        EXPECT_NEAR(c.left_inset, button(item)->titleEdgeInsets().left, 1e-4) << c.title;
        EXPECT_EQ(36, button(item)->frame().size.height);
        EXPECT_NE(nullptr, button(item)->backgroundImageForState(ui::ControlStateNormal));
        EXPECT_NE(nullptr, button(item)->backgroundImageForState(ui::ControlStateHighlighted));
    }
    // A title that is missing or empty gives no item at all, not an item with an empty button.
    EXPECT_EQ(nullptr, QNNavigationBar::createBackButtonForMe(std::nullopt, nullptr, "x:"));
    EXPECT_EQ(nullptr, QNNavigationBar::createBackButtonForMe(U(""), nullptr, "x:"));
    EXPECT_EQ(nullptr, QNNavigationBar::createBarButtonForMe(U(""), "", "", "", nullptr, "x:"));

    // Text bar buttons, L 10 and M 100: q = M / t * L / 2; without a title q is 0.
    _tagSQNValueConfig block = QNFramework::getConfig()->QNVC();
    block.fNaviBtnLeftCap = 10, block.fNaviBtnMaxWidth = 100;
    QNFramework::getConfig()->setQNVC(block);
    auto edit = QNNavigationBar::createBarButtonForMe(U("编辑"), "", "", "", nullptr, "x:");
    ASSERT_NE(nullptr, button(edit));
    // With t = 40, q is 100 / 40 * 5 = 12.5, so the button is 52.5 wide.
    EXPECT_NEAR(40 + 12.5f, button(edit)->frame().size.width, 1e-4);
    QNNavigationBar::setBarButtonTitle(U("全部删除中"), "", "", edit.get());  // 100 + 5 > M
    EXPECT_EQ(100, button(edit)->frame().size.width);
    EXPECT_EQ(10, button(edit)->titleEdgeInsets().left);
    // The new title has to reach the selected state too, or a selected button would go on showing
    // the old text.
    EXPECT_EQ(U("全部删除中"), button(edit)->titleForState(ui::ControlStateSelected));
    button(edit)->setTitle(std::nullopt, ui::ControlStateNormal);
    // A missing title measures 0, and taking q as 0 as well avoids dividing by that width, so the
    // button shrinks to nothing.
    QNNavigationBar::adjustBarItemWidth(edit.get());
    EXPECT_EQ(0, button(edit)->frame().size.width);
}

TEST_F(NaviTest, TheHotSpotLiesBetweenTheBarButtonsAndScrollsTheTopScreenUp) {
    auto root = std::make_shared<ui::ViewController>();
    auto table = std::make_shared<ui::ScrollView>(Rect(0, 0, 320, 416));
    table->setContentSize(ui::Size{320, 2000});
    // The scroll view is the screen's own view, and it is what the hot-spot has to find and
    // scroll.
    root->setView(table);
    auto nav = shown(root);
    auto left = std::make_shared<ui::View>(Rect(5, 4, 60, 36));
    auto right = std::make_shared<ui::View>(Rect(270, 4, 45, 36));
    root->navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(left));
    root->navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(right));
    driver.settle();
    // The frames are set again after the layout pass, so the numbers below do not depend on where
    // the bar placed the items.
    left->setFrame(Rect(5, 4, 60, 36));
    right->setFrame(Rect(270, 4, 45, 36));
    nav->updateFakeTitleView(root.get());
    ASSERT_NE(nullptr, nav->fakeTitleView());
    // The left view ends at 65 and the right one starts at 270. The spot runs from 75 to 250,
    // which leaves 10 points after the left view and 20 before the right.
    EXPECT_EQ(Rect(75, 0, 175, 39), nav->fakeTitleView()->frame());
    EXPECT_EQ(&nav->navigationBar(), nav->fakeTitleView()->superview().get());
    // The first subview lies behind all the others, so the bar buttons get their touches before
    // the hot-spot does.
    EXPECT_EQ(nav->fakeTitleView(), nav->navigationBar().subviews().front().get());

    table->setContentOffset(ui::Point{0, 700}, false);
    // The hot-spot answers to the touch going down and does not wait for the finger to lift.
    nav->fakeTitleView()->sendActionsForControlEvents(ui::ControlEventTouchDown);
    EXPECT_EQ((ui::Point{0, 0}), table->contentOffset());
    // A controller made with a root has no hot-spot.
    EXPECT_EQ(nullptr, QNNavigationBar::createControllerWithRootViewController(screen(U("A")))->fakeTitleView());
}

TEST_F(NaviTest, StackChangesWaitForTheTransitionAndBackButtonsCarryThePreviousTitle) {
    auto root = screen(U("首页"));
    auto nav = shown(root);
    EXPECT_EQ(nullptr, root->navigationItem().leftBarButtonItem());  // the root never gets one

    auto second = screen(U("详情"));
    // Animated on purpose: the guard holds only while a transition runs, and the three calls that
    // follow must meet it.
    nav->pushViewController(second, true);
    ASSERT_TRUE(nav->isAnimating());
    nav->pushViewController(screen(U("dropped")), true);
    EXPECT_EQ(nullptr, nav->popViewControllerAnimated(true));
    EXPECT_TRUE(nav->popToRootViewControllerAnimated(true).empty());
    // The calls were dropped and not queued. Had the extra push run later, the back title taken
    // further down would be "dropped" instead of "详情".
    EXPECT_EQ(2u, nav->viewControllers().size());
    driver.settle();
    EXPECT_FALSE(nav->isAnimating());
    ASSERT_NE(nullptr, button(second->navigationItem().leftBarButtonItem()));
    EXPECT_EQ(U("首页"), button(second->navigationItem().leftBarButtonItem())->titleForState(ui::ControlStateNormal));
    // The push changed what the bar holds, and the hot-spot must still lie behind it.
    EXPECT_EQ(nav->fakeTitleView(), nav->navigationBar().subviews().front().get());

    // A screen's own left item keeps its place and takes the back title.
    auto own = screen(std::nullopt);
    auto mine = QNNavigationBar::createBackButtonForMe(U("关闭"), nullptr, "x:");
    own->navigationItem().setLeftBarButtonItem(mine);
    // Pushed without animation, so the guard is not up for the calls that follow.
    nav->pushViewController(own, false);
    EXPECT_EQ(mine, own->navigationItem().leftBarButtonItem());
    EXPECT_EQ(U("详情"), button(mine)->titleForState(ui::ControlStateHighlighted));
    // The width is worked out again for the new title: two ideographs give 65.6, which is under M
    // / 2 and becomes 72.
    EXPECT_EQ(72, button(mine)->frame().size.width);

    // Back through the kit button: popped with animation, the left item cleared.
    ASSERT_TRUE(button(second->navigationItem().leftBarButtonItem()));
    nav->popViewControllerAnimated(false);
    EXPECT_EQ(nullptr, own->navigationItem().leftBarButtonItem());
    // The button made by the kit carries its own target, so pressing it pops the screen without
    // any help from the test.
    button(second->navigationItem().leftBarButtonItem())->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_TRUE(nav->isAnimating());
    driver.settle();
    EXPECT_EQ(1u, nav->viewControllers().size());
    EXPECT_EQ(nullptr, second->navigationItem().leftBarButtonItem());

    // A root without a title, or with an empty one, gives "返回".
    for (std::optional<fnd::UString> title : {std::optional<fnd::UString>(), std::optional<fnd::UString>(U(""))}) {
        // The back title is read from the previous screen at the time of the push, so changing it
        // here is enough for each round.
        root->setTitle(title);
        auto next = screen(U("下一页"));
        nav->pushViewController(next, false);
        EXPECT_EQ(U("返回"), button(next->navigationItem().leftBarButtonItem())->titleForState(ui::ControlStateNormal));
        nav->pushViewController(screen(U("再下一页")), false);
        // The call returns the screens it took off, here two, and the root makes three.
        EXPECT_EQ(3u, nav->popToRootViewControllerAnimated(false).size() + 1);
        EXPECT_EQ(root.get(), nav->topViewController());
        // A single pop clears the left item of the screen that leaves, but this path does not, so
        // the item is still there.
        EXPECT_TRUE(next->navigationItem().leftBarButtonItem());  // pop to root clears nothing
    }
}

TEST_F(NaviTest, PushingAScreenOfAnotherStackPopsItThereFirst) {
    auto a = QNNavigationBar::createControllerWithRootViewController(screen(U("A")));
    auto moving = screen(U("M"));
    a->pushViewController(moving, false);
    auto nav = shown(screen(U("B")));
    // A controller can belong to one stack only. The push first takes the screen off the other
    // stack, and its back button then names the new previous screen, "B" and no longer "A".
    nav->pushViewController(moving, false);
    EXPECT_EQ(1u, a->viewControllers().size());
    EXPECT_EQ(moving.get(), nav->topViewController());
    EXPECT_EQ(U("B"), button(moving->navigationItem().leftBarButtonItem())->titleForState(ui::ControlStateNormal));
}

TEST_F(NaviTest, TheModalVariantKeepsItsContentBelowTheStatusBarFromSystemSeven) {
    struct Case {
        const char* version;
        bool below;
    };
    for (const Case& c : {Case{"8.0", true}, Case{"6.1", false}}) {
        // Set before the controller is made, so the controller sees this version from the start.
        host::set_system_version(c.version);
        auto nav = QNNavigationBar::createControllerWithRootViewController(screen(U("A")));
        ui::setRootViewController(driver.window(), nav);
        driver.settle();
        // Counted before the bar is hidden, because hiding it is what adds the background view
        // from system 7 on.
        size_t before = nav->view().subviews().size();
        nav->setNavigationBarHidden(true);
        driver.settle();
        if (!c.below) {
            EXPECT_EQ(before, nav->view().subviews().size()) << c.version;
            continue;
        }
        ASSERT_EQ(before + 1, nav->view().subviews().size()) << c.version;
        auto background = std::dynamic_pointer_cast<ui::ImageView>(nav->view().subviews().front());
        ASSERT_NE(nullptr, background);
        ASSERT_NE(nullptr, background->image());
        EXPECT_EQ((ui::Size{640, 960}), background->image()->size());
        // The view itself starts at 20, so -20 inside it is the top of the screen: the background
        // covers 0 to 480 there, including the strip behind the status bar.
        EXPECT_EQ(Rect(0, -20, 320, 480), background->frame());
        EXPECT_EQ(Rect(0, 20, 320, 460), nav->view().frame());
        // The background reaches 20 points above the view, and clipping would cut that strip off.
        EXPECT_FALSE(nav->view().clipsToBounds());
        nav->view().setBounds(Rect(0, 0, 320, 480));  // portrait: the frame goes back below the bar
        EXPECT_EQ(Rect(0, 20, 320, 460), nav->view().frame());
    }
}

// A screen that writes down the turns it hears.
class TurnedScreen : public fnd::Subclass<TurnedScreen, ui::ViewController> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<TurnedScreen, ui::ViewController>("TurnedScreen");
        return cls;
    }
    void willRotateToInterfaceOrientation(ui::InterfaceOrientation o, double) override {
        // The two turn methods are given different things: this one the orientation to come, the
        // other the one just left.
        heard.push_back("will " + std::to_string(int(o)));
    }
    void didRotateFromInterfaceOrientation(ui::InterfaceOrientation from) override {
        heard.push_back("did " + std::to_string(int(from)));
    }
    std::vector<std::string> heard;
};

TEST_F(NaviTest, TheTopScreenHearsTheTurnsAndTheModalVariantKeepsItsPlaceBelowTheBar) {
    auto page = std::make_shared<TurnedScreen>();
    auto nav = QNNavigationBar::createControllerWithRootViewController(page);
    ui::setRootViewController(driver.window(), nav);
    driver.window().makeKeyAndVisible();
    nav->setNavigationBarHidden(true);
    driver.settle();
    ASSERT_EQ(Rect(0, 20, 320, 460), nav->view().frame());
    driver.rotate(ui::DeviceOrientation::landscape_left);
    driver.rotate(ui::DeviceOrientation::portrait);
    // Portrait is 1 and this landscape is 3. The turn away gives "will 3" and "did 1", the turn
    // back "will 1" and "did 3". The screen hears them only because the navigation controller
    // passes them on.
    EXPECT_EQ((std::vector<std::string>{"will 3", "did 1", "will 1", "did 3"}), page->heard);
    EXPECT_EQ(Rect(0, 20, 320, 460), nav->view().frame()) << "upright again, below the status bar";
    // The device and the interface orientation are shared by all tests, so they are reset once the
    // turned controller is out of the window.
    ui::setRootViewController(driver.window(), nullptr);
    ui::Device::currentDevice().reset();
    ui::resetInterfaceOrientation();
}

TEST_F(NaviTest, ThreeBackButtonsSnapshot) {
    auto strip = std::make_shared<ui::View>(Rect(0, 0, 320, 480));
    strip->setBackgroundColor(ui::Color::white());
    float y = 30;  // under the status bar
    // One title for each rule of the width: 72 for the short one, 105.6 as measured, and 150 for
    // the one that is cut.
    for (const char* title : {"返回", "我的频道", "返回返回返回返"}) {
        // The bars stand on their own, without a navigation controller, so the picture shows only
        // what the bar and its button draw.
        auto bar = std::make_shared<QNNavigationBar>();
        bar->setFrame(Rect(0, y, 320, 44));
        ASSERT_NE(nullptr, bar->imgBK());
        auto item = std::make_shared<ui::NavigationItem>(U("标题"));
        item->setLeftBarButtonItem(QNNavigationBar::createBackButtonForMe(U(title), nullptr, "x:"));
        bar->pushNavigationItem(item);
        strip->addSubview(bar);
        // Each bar is 44 high and 10 points are left between them, so the bars start at 30, 84 and
        // 138.
        y += 54;
    }
    driver.window().setRootView(strip);
    driver.settle();
    EXPECT_FALSE(snapshot("qnui_back_buttons").empty());
}

}  // namespace
}  // namespace qnui_test
