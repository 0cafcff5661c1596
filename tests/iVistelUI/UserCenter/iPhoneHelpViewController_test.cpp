// The help menu on the toolkit's driver with the build's bundle (artwork and
// help pages): its two topics, the common questions as a local page in the
// web page screen, the local-network share help pushed.
#include "iVistelUI/UserCenter/iPhoneHelpViewController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/ui/navigation.h"
#include "iVistelUI/UserCenter/ShareHelpController.h"
#include "iVistelUI/UserCenter/WebPageViewController.h"
#include "iVistelUI/UserCenter/app_stack.h"

namespace {

class HelpMenuTest : public screen_test::AppStackTest {
protected:
    void SetUp() override {
        AppStackTest::SetUp();
        UseTheme(QN_RESOURCES_DIR);
        ASSERT_NO_FATAL_FAILURE(MakeStack());
        menu = std::make_shared<iPhoneHelpViewController>(ui::TableViewStyle::grouped);
        nav->pushViewController(menu, false);
        driver->settle();
    }
    void TearDown() override {
        menu.reset();
        AppStackTest::TearDown();
    }
    void Choose(int row) {
        ASSERT_TRUE(driver->tapRow(menu->tableView(), {0, row}));
        driver->settle();
    }

    std::shared_ptr<iPhoneHelpViewController> menu;
};

// One section without a title, two rows with arrows, the title and an
// 8-point header.
TEST_F(HelpMenuTest, OffersTwoTopics) {
    EXPECT_EQ("使用帮助", menu->title()->utf8());
    ASSERT_EQ(1, menu->sectionCount());
    const auto section = menu->getSectionInfoAtIndex(0);
    EXPECT_EQ("", section->strTitle.value_or("none"));
    ASSERT_EQ(2u, section->arSectionCells.size());
    EXPECT_EQ("常见问题说明", section->arSectionCells[0]->strText);
    EXPECT_EQ("诺维共享说明", section->arSectionCells[1]->strText);
    EXPECT_TRUE(section->arSectionCells[0]->bHasArrow && section->arSectionCells[1]->bHasArrow);
    ASSERT_TRUE(menu->tableView().tableHeaderView());
    EXPECT_EQ(8, menu->tableView().tableHeaderView()->frame().size.height);
}

// The common questions open the bundle's page in the web page screen, its
// start and root the same file; the other topic pushes the share help.
TEST_F(HelpMenuTest, TopicsOpenTheirPages) {
    Choose(0);
    auto* page = dynamic_cast<WebPageViewController*>(nav->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ("常见问题说明", page->title()->utf8());
    EXPECT_FALSE(page->showLoading());
    EXPECT_EQ(iPhoneHelpViewController::helpPageURL("help.htm"), page->url());
    EXPECT_EQ(page->url(), page->rootURL());
    EXPECT_EQ(0u, page->url().find("file://"));
    driver->loop().run_until([&] { return !page->infoWebView()->isLoading(); });
    driver->settle();
    EXPECT_EQ("常见问题说明", page->infoWebView()->pageTitle());
    EXPECT_NE(std::string::npos, page->infoWebView()->pageText().find("意见反馈"));
    EXPECT_TRUE(menu->tableView().indexPathForSelectedRow() == std::nullopt);
    nav->popViewControllerAnimated(false);
    driver->settle();

    Choose(1);
    EXPECT_TRUE(dynamic_cast<ShareHelpController*>(nav->topViewController()));
}

}  // namespace
