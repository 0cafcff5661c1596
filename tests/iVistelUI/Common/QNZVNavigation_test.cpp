// The themed navigation controller and bar on the shell's theme (theme 0 of
// the delegate's table, the build's artwork): the width rules as a table and
// on Chinese titles, the factories' refusals, and on the driver the guard
// during a push, back titles, re-titled own items, the will-pop order, the
// title hot-spot between two items and the orientations; a snapshot of three
// pushes.
#include "iVistelUI/Common/QNZVNavigationController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/foundation/notification_center.h"
#include "host/ui/control.h"
#include "host/ui/image.h"
#include "iVistelUI-HD/ThemeLib.h"
#include "iVistelUI/App/iPhoneAppViewController.h"
#include "iVistelUI/Common/IZVNavigationController.h"
#include "iVistelUI/Common/QNWebViewController.h"
#include "iVistelUI/support/screen_harness.h"

namespace {

using fnd::UString;
using ui::Rect;

// A null item and an item whose custom view is not a button both give null. The pointer is
// borrowed from the item's custom view, so it must not be used once that view is gone.
ui::Button* ButtonOf(const std::shared_ptr<ui::BarButtonItem>& item) {
    return item ? dynamic_cast<ui::Button*>(item->customView().get()) : nullptr;
}

// A screen that records the will-pop it is told, into a shared log.
class PoppedScreen : public fnd::Subclass<PoppedScreen, ui::ViewController> {
public:
    // The handler is registered by selector name and overrides no virtual method, so the will-pop
    // can reach this screen only through a lookup by name.
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<PoppedScreen, ui::ViewController>("PoppedScreen", [](auto& ops) {
            ops.def("controller:willPopFromNavigationController:",
                    [](PoppedScreen& self, const fnd::Value&) { self.log->push_back("screen"); });
        });
        return cls;
    }
    // Borrowed from the test, and used by the handler without a null check, so it must be set
    // before the screen is popped.
    std::vector<std::string>* log = nullptr;
};

class WillPopDelegate : public QNNavigationControllerDelegate {
public:
    void controllerWillPopFromNavigationController(ui::ViewController&, QNNavigationController&) override {
        log->push_back("delegate");
    }
    std::vector<std::string>* log = nullptr;
};

// A stand-in home page under the home page's class name that counts what its
// rolling posters are told.
class FakeHomePage : public fnd::Subclass<FakeHomePage, ui::ViewController> {
public:
    static const fnd::Class& class_info() {
        // The class goes by the home page's registered name, not its own, so code that creates the
        // home page by name gets this one.
        static const fnd::Class cls =
            fnd::Class::make<FakeHomePage, ui::ViewController>(IZVNavigationController::kHomePageClass, [](auto& ops) {
                // The flag shows only the last call, while the counter rises on every begin, even
                // when the posters already roll. Tests need it to tell a fresh begin from a flag
                // left on.
                ops.def("beginBigPosterRolling", [](FakeHomePage& self) { self.rolling = true, ++self.begun; });
                ops.def("stopBigPosterRolling", [](FakeHomePage& self) { self.rolling = false; });
            });
        return cls;
    }
    bool rolling = false;
    int begun = 0;
};

class QNZVNavigationTest : public screen_test::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        UseTheme(QN_RESOURCES_DIR);
    }
    // No title and an empty title are different inputs here, so the title is optional.
    static std::shared_ptr<ui::ViewController> Screen(std::optional<UString> title) {
        auto vc = std::make_shared<ui::ViewController>();
        vc->setTitle(std::move(title));
        return vc;
    }
    // The theme's controller with the root, on screen.
    std::shared_ptr<QNZVNavigationController> Shown(std::shared_ptr<ui::ViewController> root) {
        auto nav = QNZVNavigationBar::createControllerForMe();
        EXPECT_NE(nav, nullptr);
        // A gtest ASSERT cannot be used in a function that returns a value, so a failed factory is
        // reported above and handed on as null for the caller to assert.
        if (!nav) return nullptr;
        nav->setViewControllers({std::move(root)});
        ui::setRootViewController(window(), nav);
        // The first appearance must be over before a test pushes, or its steps would mix with
        // those of the push.
        driver->settle();
        return nav;
    }
};

TEST_F(QNZVNavigationTest, WidthRulesOnTheThemeNumbers) {
    // Theme 0: back left cap 32, widest 150; button height 31, left cap 16, widest 150.
    struct Case {
        const char* what;
        bool back;
        float title;
        // The left inset is that of the button's title; the width is that of the whole button.
        float width, left_inset;
        bool shrinks;
    };
    // A back button is the title plus 0.8 of the cap, plus the other 0.2 while that sum is under
    // half the widest: 40 + 25.6 = 65.6 is under 75, so 72. Its inset is 6.4 + 3 * width / 150, so
    // 72 gives 7.84, and 29 once the width is cut to 150. A text button of 36 gets 36 + 33.3 =
    // 69.3. A text button without a title stays at 0, where the formula would divide by zero.
    const Case cases[] = {
        {"back 40", true, 40, 72, 7.84f, false},
        {"back over the maximum", true, 200, 150, 29, true},
        {"back without a title", true, 0, 32, 6.4f + 3 * 32 / 150.f, false},
        {"text 36", false, 36, 36 + 150 / 36.f * 16 * 0.5f, 0, false},
        {"text over the maximum", false, 200, 150, 16, true},
        {"text without a title", false, 0, 0, 0, false},
    };
    const tagSUIConfig m = delegate->objThemeLib->UIC();
    for (const Case& c : cases) {
        // Each row gets a new button, so insets and shrink flags of an earlier row cannot pass for
        // results. The width of 50 is replaced in every row, while the height of 31 must survive.
        ui::Button button(Rect(0, 0, 50, 31));
        if (c.back) qn_fitBackButtonWidth(button, c.title, m.fNaviBackBtnLeftCap, m.fNaviBackBtnMaxWidth);
        else qn_fitBarButtonWidth(button, c.title, m.fNaviBtnDefHeight, m.fNaviBtnLeftCap, m.fNaviBtnMaxWidth);
        // The expected widths hold fractions such as 150 / 36, which floats cannot keep exactly,
        // hence the tolerance.
        EXPECT_NEAR(button.frame().size.width, c.width, 1e-3) << c.what;
        EXPECT_NEAR(button.titleEdgeInsets().left, c.left_inset, 1e-3) << c.what;
        EXPECT_EQ(button.titleLabel().numberOfLines(), 1) << c.what;
        EXPECT_EQ(button.titleLabel().adjustsFontSizeToFitWidth(), c.shrinks) << c.what;
        EXPECT_EQ(button.frame().size.height, 31) << c.what;
    }
}

TEST_F(QNZVNavigationTest, ChineseTitlesEndToEndAndTheFactoriesRefuseEmptyTitles) {
    // Ideographs measure one em of the system font of 18, whatever font the button shows.
    auto back = QNZVNavigationBar::createBackButtonForMe(UString("返回"), nullptr, "x:");  // 36 + 25.6 < 75: + 6.4
    ASSERT_NE(ButtonOf(back), nullptr);
    // Two ideographs of 18 make 36; 36 + 25.6 = 61.6 is under 75, so the remaining 6.4 is added
    // and gives 68.
    EXPECT_NEAR(ButtonOf(back)->frame().size.width, 68, 1e-3);
    EXPECT_EQ(ButtonOf(back)->frame().size.height, 31);
    EXPECT_EQ(ButtonOf(back)->titleColorForState(ui::ControlStateNormal), ui::Color::rgba255(225, 225, 225, 0.95f));
    EXPECT_NE(ButtonOf(back)->backgroundImageForState(ui::ControlStateNormal), nullptr);
    EXPECT_NE(ButtonOf(back)->backgroundImageForState(ui::ControlStateHighlighted), nullptr);
    // The item is changed in place through a plain pointer. Nine ideographs give 187.6, which is
    // cut to the widest, 150.
    QNZVNavigationBar::setBackButtonTitle(UString("返回返回返回返回返"), back.get());  // 162 + 25.6
    EXPECT_EQ(ButtonOf(back)->frame().size.width, 150);
    // The new title must reach the selected state too, not just the normal one.
    EXPECT_EQ(ButtonOf(back)->titleForState(ui::ControlStateSelected), UString("返回返回返回返回返"));

    auto edit = QNZVNavigationBar::createBarButtonForMe(UString("编辑"), "", "", "", nullptr, "x:");
    ASSERT_NE(ButtonOf(edit), nullptr);
    // The same sum as the "text 36" row of the width table: 36 + 33.3 = 69.3.
    EXPECT_NEAR(ButtonOf(edit)->frame().size.width, 36 + 150 / 36.f * 8, 1e-3);
    EXPECT_NE(ButtonOf(edit)->backgroundImageForState(ui::ControlStateNormal), nullptr);
    // With an icon: 31 - 16 + 36 + 20, the icon inset past the title.
    QNZVNavigationBar::setBarButtonTitle(UString("编辑"), "navi_btn_normal", "", edit.get());
    // An icon switches to another width rule: the sum is 71, where the same title without an icon
    // gave 69.3.
    EXPECT_NEAR(ButtonOf(edit)->frame().size.width, 71, 1e-3);
    EXPECT_EQ(ButtonOf(edit)->imageEdgeInsets().right, 48);

    // Both a missing and an empty title must give a null item, not an item holding an empty
    // button.
    for (std::optional<UString> title : {std::optional<UString>(), std::optional<UString>(UString(""))}) {
        EXPECT_EQ(QNZVNavigationBar::createBackButtonForMe(title, nullptr, "x:"), nullptr);
        EXPECT_EQ(QNZVNavigationBar::createBarButtonForMe(title, "navi_btn_normal", "navi_btn_pressdown", "", nullptr,
                                                          "x:"),
                  nullptr);
    }
}

TEST_F(QNZVNavigationTest, TheLayoutMakesTheControllerOnTheThemedBar) {
    auto nav = Shown(Screen(UString("首页")));
    ASSERT_NE(nav, nullptr);
    // The controller hands out its bar by the base type, so the cast is what proves that the
    // themed class was put in.
    auto* bar = dynamic_cast<QNZVNavigationBar*>(&nav->navigationBar());
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(bar->imgBK(), nullptr);
    // The size asked for is ignored: the bar answers with its own width and a height of 44.
    EXPECT_EQ(bar->sizeThatFits(ui::Size{10, 10}), (ui::Size{bar->frame().size.width, 44}));
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_TRUE(nav->shouldAutorotate());
    // The mask names upright portrait alone, while the older per-orientation query below also
    // accepts upside down. The two answers are separate and need not agree.
    EXPECT_EQ(nav->supportedInterfaceOrientations(), unsigned(ui::InterfaceOrientationMaskPortrait));
    using O = ui::InterfaceOrientation;
    EXPECT_TRUE(nav->shouldAutorotateToInterfaceOrientation(O::portrait_upside_down));
    EXPECT_FALSE(nav->shouldAutorotateToInterfaceOrientation(O::landscape_right));
    // Playback turns the answers round: landscape is allowed and portrait refused. The controller
    // already exists here, so the answer must be worked out at each call.
    SetPlayerPlaying(true);
    EXPECT_TRUE(nav->shouldAutorotateToInterfaceOrientation(O::landscape_right));
    EXPECT_FALSE(nav->shouldAutorotateToInterfaceOrientation(O::portrait));
    SetPlayerPlaying(false);
}

TEST_F(QNZVNavigationTest, PushesGiveThemedBackButtonsAndAPopDuringASlideIsRefused) {
    // The empty root title makes the second screen's back button fall back to the default "返回".
    auto root = Screen(UString(""));
    auto nav = Shown(root);
    ASSERT_NE(nav, nullptr);
    // The root has nothing to go back to, so it must get no left item.
    EXPECT_EQ(root->navigationItem().leftBarButtonItem(), nullptr);

    auto second = Screen(UString("详情"));
    nav->pushViewController(second, true);
    // Nothing is settled between the push and this pop, so the slide is still running. A refused
    // pop returns null and leaves the stack at two screens.
    EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr);
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    // The slide has to end before the next push.
    driver->settle();
    ui::Button* back = ButtonOf(second->navigationItem().leftBarButtonItem());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->titleForState(ui::ControlStateNormal), UString("返回"));
    EXPECT_NEAR(back->frame().size.width, 68, 1e-3);  // themed: measured in the system font of 18

    auto third = Screen(UString("第三页"));
    nav->pushViewController(third, false);
    // The back title is that of the screen underneath, here the second, not that of the screen
    // pushed.
    EXPECT_EQ(ButtonOf(third->navigationItem().leftBarButtonItem())->titleForState(ui::ControlStateNormal),
              UString("详情"));

    // An own left item is re-titled with the back title and fitted again.
    auto own = Screen(UString("自己"));
    auto mine = QNZVNavigationBar::createBackButtonForMe(UString("关闭关闭关闭"), nullptr, "x:");
    own->navigationItem().setLeftBarButtonItem(mine);
    nav->pushViewController(own, false);
    // The very same item must remain: only its title and width change, so whatever the screen
    // attached to it is kept.
    EXPECT_EQ(own->navigationItem().leftBarButtonItem(), mine);
    EXPECT_EQ(ButtonOf(mine)->titleForState(ui::ControlStateNormal), UString("第三页"));
    // Three ideographs give 54 + 25.6 = 79.6, already over 75, so the 6.4 is left out.
    EXPECT_NEAR(ButtonOf(mine)->frame().size.width, 54 + 25.6f, 1e-3);  // past half the widest: no extra cap
}

TEST_F(QNZVNavigationTest, WillPopReachesTheScreenThenTheDelegate) {
    // Declared before the controller, the listener and the screen, so it is destroyed after them
    // and their borrowed pointers stay valid throughout.
    std::vector<std::string> log;
    auto nav = Shown(Screen(UString("首页")));
    ASSERT_NE(nav, nullptr);
    auto listener = std::make_shared<WillPopDelegate>();
    listener->log = &log;
    nav->setDelegate(listener);
    auto top = std::make_shared<PoppedScreen>();
    top->log = &log;
    nav->pushViewController(top, false);
    EXPECT_EQ(nav->popViewControllerAnimated(false), top);
    // One vector shared by both receivers is what shows the order; two separate logs could only
    // show that each was called.
    EXPECT_EQ(log, (std::vector<std::string>{"screen", "delegate"}));
    // The popped screen is left without the back item, so it does not carry a title that belonged
    // to its old place in the stack.
    EXPECT_EQ(top->navigationItem().leftBarButtonItem(), nullptr);
}

TEST_F(QNZVNavigationTest, TheTitleHotSpotLiesBetweenBothItems) {
    auto root = Screen(UString("首页"));
    auto nav = Shown(root);
    ASSERT_NE(nav, nullptr);
    auto screen = Screen(UString("列表"));
    // The right item is set before the push, so that the bar lays out both items in one go.
    screen->navigationItem().setRightBarButtonItem(
        QNZVNavigationBar::createBarButtonForMe(UString("编辑"), "", "", "", nullptr, "x:"));
    nav->pushViewController(screen, false);
    // The frames read below are the bar's layout results, so the layout has to be finished first.
    driver->settle();
    ui::View* left = screen->navigationItem().leftBarButtonItem()->customView().get();
    ui::View* right = screen->navigationItem().rightBarButtonItem()->customView().get();
    nav->updateFakeTitleView(screen.get());
    // The spot starts 10 past the left item and ends 20 short of the right one. With a left item
    // ending at 73 and a right one starting at 245, x is 83 and the width 142.
    const float x = left->frame().origin.x + left->frame().size.width + 10;
    EXPECT_EQ(nav->fakeTitleView()->frame(), Rect(x, 0, right->frame().origin.x - x - 20, 39));
    // The first subview lies at the back, so the spot must not cover the items or take their
    // touches.
    EXPECT_EQ(nav->navigationBar().subviews().front().get(), nav->fakeTitleView());
}

TEST_F(QNZVNavigationTest, ThreePushesSnapshot) {
    // Three pushes after screens titled "", a short and a long title: the
    // back titles they get, each shown on a themed bar of its own.
    auto nav = Shown(Screen(UString("")));
    ASSERT_NE(nav, nullptr);
    std::vector<UString> titles;
    for (const char* next : {"我的频道", "返回返回返回返回返", "末页"}) {
        auto screen = Screen(UString(next));
        nav->pushViewController(screen, false);
        // The title is copied out at once, as the button belongs to the screen's item.
        titles.push_back(*ButtonOf(screen->navigationItem().leftBarButtonItem())->titleForState(ui::ControlStateNormal));
    }
    // Each screen shows the title of the one before it, so the list is shifted by one: it begins
    // with the default for the empty root title, and "末页" does not appear.
    EXPECT_EQ(titles, (std::vector<UString>{UString("返回"), UString("我的频道"), UString("返回返回返回返回返")}));
    auto strip = std::make_shared<ui::View>(Rect(0, 0, 320, 480));
    strip->setBackgroundColor(ui::Color::white());
    float y = 30;
    for (const UString& title : titles) {
        auto bar = std::make_shared<QNZVNavigationBar>();
        bar->setFrame(Rect(0, y, 320, 44));
        auto item = std::make_shared<ui::NavigationItem>(UString("标题"));
        item->setLeftBarButtonItem(QNZVNavigationBar::createBackButtonForMe(title, nullptr, "x:"));
        bar->pushNavigationItem(item);
        strip->addSubview(bar);
        // Bars of 44 with a gap of 10 lie at y 30, 84 and 138.
        y += 54;
    }
    window().setRootView(strip);
    driver->settle();
    EXPECT_FALSE(Snapshot("navi_back_titles").empty());
}

// The tab pages' controllers in the tab container on screen, the home page a
// fake one registered under its class name.
class TabNavigationTest : public QNZVNavigationTest {
protected:
    void SetUp() override {
        QNZVNavigationTest::SetUp();
        // The fake must be registered before appInit below, which builds the tab pages; the home
        // page is fetched and checked only after that.
        ui::registerClassByName(FakeHomePage::class_info());
        tabs = std::dynamic_pointer_cast<iPhoneAppViewController>(uiLayer->ctrlApp());
        ASSERT_NE(tabs, nullptr);
        tabs->appInit();
        ui::setRootViewController(window(), tabs);
        driver->settle();
        home = std::dynamic_pointer_cast<FakeHomePage>(tabs->rcmmdCtrl());
        ASSERT_NE(home, nullptr);
    }
    void TearDown() override {
        // The registry outlives the fixture, so without this a later test would get the fake home
        // page.
        ui::unregisterClassByName(IZVNavigationController::kHomePageClass);
        QNZVNavigationTest::TearDown();
    }
    // Tabs count from 1 while the list counts from 0: tab 3 is entry 2. A tab of 0 wraps to a huge
    // index, and at() throws.
    IZVNavigationController& Nav(int tab) { return *tabs->pages().at(size_t(tab - 1)); }

    std::shared_ptr<iPhoneAppViewController> tabs;
    std::shared_ptr<FakeHomePage> home;
};

TEST_F(TabNavigationTest, APopDuringAPushSlideIsRefusedAndOtherDelegatesIgnored) {
    IZVNavigationController& nav = Nav(1);
    EXPECT_TRUE(nav.isNavigationBarHidden());
    auto listener = std::make_shared<WillPopDelegate>();
    nav.setDelegate(listener);
    // The qualified call reads what the base class holds, which must still be the controller
    // itself after setDelegate. The cast gives the address of its delegate part, so that like
    // pointers are compared.
    EXPECT_EQ(nav.ui::NavigationController::delegate().get(), static_cast<ui::NavigationControllerDelegate*>(&nav));

    nav.pushViewController(Screen(UString("详情")), true);
    // A hard stop, as the refusals below mean nothing unless the slide is really running.
    ASSERT_TRUE(nav.isAnimating());
    EXPECT_EQ(nav.popViewControllerAnimated(true), nullptr);
    // A refused pop to the root reports an empty list of popped screens, where the single pop
    // reports null.
    EXPECT_TRUE(nav.popToRootViewControllerAnimated(true).empty());
    EXPECT_EQ(nav.viewControllers().size(), 2u);
    driver->settle();
    EXPECT_FALSE(nav.isAnimating());
    // The same stack accepts the pop once the slide has ended, so the guard was released.
    EXPECT_NE(nav.popViewControllerAnimated(false), nullptr);
    EXPECT_EQ(nav.viewControllers().size(), 1u);

    // A push onto a tab not shown slides nothing and leaves the pops free.
    IZVNavigationController& hidden = Nav(3);
    // An animated push is asked for, but there is no slide to end. If the guard were set here,
    // nothing would release it and the pop would be refused.
    hidden.pushViewController(Screen(UString("下载")), true);
    EXPECT_FALSE(hidden.isAnimating());
    EXPECT_NE(hidden.popViewControllerAnimated(true), nullptr);
}

TEST_F(TabNavigationTest, TheTabBarHidesForAFlaggedWebPageOnly) {
    IZVNavigationController& nav = Nav(1);
    auto page = QNWebViewController::initWithURL("about:blank");
    nav.pushViewController(page, false);
    driver->settle();
    EXPECT_FALSE(tabs->tabbarHidden()) << "an unflagged web page leaves the bar";

    auto flagged = QNWebViewController::initWithURL("about:blank");
    // Set before the push, so that it already holds when the page appears.
    flagged->setHideAppTabbarWhenAppear(true);
    nav.pushViewController(flagged, false);
    driver->settle();
    EXPECT_TRUE(tabs->tabbarHidden());
    // The container's own flag and the view on screen are checked separately, as one could change
    // without the other.
    EXPECT_TRUE(tabs->bottomFrame()->isHidden());

    nav.pushViewController(Screen(UString("其他")), false);
    driver->settle();
    // The flagged page is still in the stack below, so only the top screen may decide about the
    // bar.
    EXPECT_FALSE(tabs->tabbarHidden());
    EXPECT_FALSE(tabs->bottomFrame()->isHidden());
}

TEST_F(TabNavigationTest, PostersRollOnlyWhileTheHomePageIsOnTopOfTheShownTab) {
    EXPECT_TRUE(home->rolling) << "the first tab shows the home page";
    Nav(1).pushViewController(Screen(UString("详情")), false);
    driver->settle();
    EXPECT_FALSE(home->rolling) << "a screen pushed over it";
    Nav(1).popViewControllerAnimated(false);
    driver->settle();
    EXPECT_TRUE(home->rolling) << "back on top";

    // Kept because the flag alone could not show that returning to the tab called begin again.
    const int begun = home->begun;
    tabs->onTabbarBtnClick(tabs->channelBtn());
    driver->settle();
    EXPECT_FALSE(home->rolling);
    tabs->onTabbarBtnClick(tabs->rcmmdBtn());
    driver->settle();
    EXPECT_TRUE(home->rolling);
    EXPECT_GT(home->begun, begun);

    // A tab switch seen by a stack whose top is not the home page tells it nothing.
    Nav(1).pushViewController(Screen(UString("详情")), false);
    driver->settle();
    // The notice is posted by hand for this stack while a screen covers the home page. Rolling on
    // the notice alone would start posters that nobody sees.
    fnd::NotificationCenter::default_center().post(IZVNavigationController::kTabPageShown, Nav(1).shared_from_this());
    EXPECT_FALSE(home->rolling);
}

}  // namespace
