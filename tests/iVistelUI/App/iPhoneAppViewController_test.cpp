// The tab container, launched through the poster to the tabs: the badges,
// pressing the selected tab over a pushed screen and at its root, the stacks
// kept when a tab is left, the first page without a click report, and a
// list that gives up the bar's 54 points at its end.
#include "iVistelUI/App/iPhoneAppViewController.h"

#include <gtest/gtest.h>

#include "host/ui/label.h"
#include "iVistelUI-HD/app_shell_harness.h"
#include "iVistelUI/App/PendingPageViewController.h"
#include "iVistelUI/Common/IZVNavigationController.h"

namespace {

using fnd::Value;
using shell_test::ShellTest;

class TabsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        StartToTabs();
        tabs = layer->ctrlApp();
    }
    IZVNavigationController& Nav(int tab) { return *tabs->pages().at(tab - 1); }
    void Push(int tab) { Nav(tab).pushViewController(std::make_shared<ui::ViewController>(), false); driver->settle(); }
    size_t Depth(int tab) { return Nav(tab).viewControllers().size(); }
    bool WaitStats(const std::string& text) {
        for (int i = 0; i < 10000 && StatsWith(text) == 0; ++i) {
            driver->runPosted();
            usleep(1000);
        }
        return StatsWith(text) > 0;
    }
    std::shared_ptr<iPhoneAppViewController> tabs;
};

TEST_F(TabsTest, BadgesHideAtZeroAndCapAtNinetyNine) {
    const struct {
        int number;
        const char* title;  // nullptr: hidden
    } cases[] = {{0, nullptr}, {-1, nullptr}, {1, "1"}, {99, "99"}, {100, "99+"}, {1000, "99+"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        tabs->setLocalBadgeNumber(c.number);
        tabs->setShareBadgeNumber(c.number);
        for (ui::Button* badge : {tabs->localBadge(), tabs->shareBadge()}) {
            EXPECT_EQ(badge->isHidden(), c.title == nullptr);
            if (c.title) {
                EXPECT_EQ(badge->titleForState(ui::ControlStateNormal)->utf8(), c.title);
            }
        }
        EXPECT_EQ(tabs->localBadgeNumber(), c.number);
    }
    // The recommendation page's placeholder with both badges at "99+".
    EXPECT_FALSE(Snapshot("shell_tabs_badges").empty());
}

TEST_F(TabsTest, FirstPageIsTheRecommendationPageWithoutAClick) {
    EXPECT_EQ(tabs->selectedPageCtrl(), tabs->rcmmdCtrl().get());
    EXPECT_TRUE(tabs->rcmmdBtn()->isSelected());
    EXPECT_EQ(Nav(1).view().superview().get(), tabs->container());
    auto* label = dynamic_cast<ui::Label*>(
        tabs->rcmmdCtrl()->view().viewWithTag(PendingPageViewController::kLabelTag));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text().utf8(), std::string(kRcmmdPageClass) + " — not built yet");
    EXPECT_TRUE(driver->tapTag(2));
    EXPECT_EQ(tabs->selectedPageCtrl(), tabs->channelCtrl().get());
    EXPECT_TRUE(tabs->channelBtn()->isSelected());
    EXPECT_FALSE(tabs->rcmmdBtn()->isSelected());
    EXPECT_NE(tabs->bottomFrame()->layer().animationForKey(UILayer::kFadeKey), nullptr);
    ASSERT_TRUE(WaitStats("channel_button"));
    EXPECT_EQ(StatsWith("recommend_button"), 0u);
}

TEST_F(TabsTest, SelectedTabPressedAgainPopsADeepStackOnly) {
    Push(1);
    ASSERT_EQ(Depth(1), 2u);
    shell_test::NotificationLog log({"IZVViewWillDisappearFromAppNotification", "izvddfan", "izvvwaian"});
    EXPECT_TRUE(driver->tapTag(1));
    driver->settle();
    EXPECT_EQ(log.heard, (std::vector<std::string>{"IZVViewWillDisappearFromAppNotification", "izvddfan"}));
    EXPECT_EQ(Depth(1), 1u);
    // At the root: nothing posted, the page stays; the click is still reported.
    log.heard.clear();
    EXPECT_TRUE(driver->tapTag(1));
    driver->settle();
    EXPECT_TRUE(log.heard.empty());
    EXPECT_EQ(tabs->selectedPageCtrl(), tabs->rcmmdCtrl().get());
    EXPECT_TRUE(WaitStats("recommend_button"));
}

TEST_F(TabsTest, LeavingKeepsTheLocalAndUserCentreStacksOnly) {
    tabs->setBEnableSwitchAnimation(true);
    for (int tab = 1; tab <= 4; ++tab) {
        ASSERT_TRUE(driver->tapTag(tab));
        driver->settle();
        Push(tab);
    }
    ASSERT_TRUE(driver->tapTag(1));  // leaves the user centre, back to the start
    driver->settle();
    EXPECT_EQ(Depth(1), 1u);  // popped when it was left for the channel tab
    EXPECT_EQ(Depth(2), 1u);
    EXPECT_EQ(Depth(3), 2u);
    EXPECT_EQ(Depth(4), 2u);
    ASSERT_TRUE(driver->tapTag(2));
    driver->settle();
    EXPECT_EQ(Depth(1), 1u);
    EXPECT_EQ(Nav(1).view().superview(), nullptr);
}

TEST_F(TabsTest, ListGivesUpTheBarAtItsEndOnceAndTakesItBack) {
    // A list whose foot lies under the tab bar (as in a container taken whole).
    const float barTop = tabs->tabbar()->frame().min_y();
    const ui::Rect full(0, barTop - 300, 320, 400);
    auto list = std::make_shared<ui::ScrollView>(full);
    list->setContentSize(ui::Size(320, 1000));
    tabs->container()->addSubview(list);
    list->addObserver(tabs, "contentOffset", tabs->contentOffsetObserver());
    EXPECT_FLOAT_EQ(tabs->pullingOffset(list.get()), 1000 - 400 - 54);
    EXPECT_FLOAT_EQ(tabs->pullingOffset(nullptr), -54);
    driver->dragScrollView(*list, ui::Point{0, 580});
    driver->settle();
    EXPECT_FLOAT_EQ(list->frame().size.height, 346);
    driver->dragScrollView(*list, ui::Point{0, 600});
    driver->settle();
    EXPECT_FLOAT_EQ(list->frame().size.height, 346);  // once only
    driver->dragScrollView(*list, ui::Point{0, 300});
    driver->settle();
    EXPECT_EQ(list->frame(), full);
    list->removeObserver(tabs.get(), "contentOffset");
}

// A page list in the container ends above the tab bar already: dragged to its
// end it keeps its whole frame (no band of nothing over the bar, no row cut).
TEST_F(TabsTest, AListAboveTheTabBarKeepsItsFrameAtItsEnd) {
    const ui::Rect full(0, 0, 320, tabs->container()->bounds().size.height);
    auto list = std::make_shared<ui::ScrollView>(full);
    list->setContentSize(ui::Size(320, 1000));
    tabs->container()->addSubview(list);
    list->addObserver(tabs, "contentOffset", tabs->contentOffsetObserver());
    driver->dragScrollView(*list, ui::Point{0, 1000 - full.size.height});
    driver->settle();
    EXPECT_EQ(list->frame(), full);
    EXPECT_FLOAT_EQ(list->convertRectToView(list->bounds(), nullptr).max_y(), tabs->tabbar()->frame().min_y());
    list->removeObserver(tabs.get(), "contentOffset");
}

// The version button sits beside the four tabs, where a tap reaches it, and
// the tabs share the rest of the bar.
TEST_F(TabsTest, TheVersionButtonCanBeTapped) {
    ui::View* version = tabs->tabbar()->viewWithTag(5);
    ASSERT_NE(nullptr, version);
    ui::Window& shown = *layer->window();
    shown.layoutPass();
    const ui::Point mid = version->convertPointToView(ui::Point{version->bounds().mid_x(), version->bounds().mid_y()}, nullptr);
    EXPECT_EQ(version, shown.hitTest(shown.convertPointFromView(mid, nullptr), nullptr));
    for (ui::Button* tab : {tabs->rcmmdBtn(), tabs->channelBtn(), tabs->localBtn(), tabs->userCenterBtn()}) {
        const ui::Rect r = tab->convertRectToView(tab->bounds(), nullptr);
        EXPECT_FALSE(r.contains(mid));
        EXPECT_GT(r.size.width, 60);
    }
}

TEST_F(TabsTest, TabBarHidingLeavesThePageContainerFullSize) {
    tabs->setTabBarHidden(true, true);
    EXPECT_TRUE(tabs->tabbar()->isHidden());
    tabs->setTabBarHidden(false, true);
    EXPECT_FALSE(tabs->tabbar()->isHidden());
    EXPECT_EQ(tabs->container()->frame(), tabs->view().bounds());
    tabs->setTabbarHidden(true);
    EXPECT_TRUE(tabs->tabbarHidden());
    EXPECT_TRUE(tabs->bottomFrame()->isHidden());
}

}  // namespace
