// The local-network share help on the toolkit's driver with the build's
// bundle: six local pages side by side, their dots, and a title that
// follows the page only once a swipe has come to rest.
#include "iVistelUI/UserCenter/ShareHelpController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/ui/navigation.h"
#include "iVistelUI/UserCenter/app_stack.h"

namespace {

class ShareHelpTest : public screen_test::AppStackTest {
protected:
    void SetUp() override {
        AppStackTest::SetUp();
        UseTheme(QN_RESOURCES_DIR);
        ASSERT_NO_FATAL_FAILURE(MakeStack());
        help = std::make_shared<ShareHelpController>();
        nav->pushViewController(help, false);
        driver->settle();
        for (const auto& page : help->pages())
            driver->loop().run_until([&] { return !page->isLoading(); });
        driver->settle();
    }
    void TearDown() override {
        help.reset();
        AppStackTest::TearDown();
    }
    std::string Title() { return help->title()->utf8(); }
    float Width() { return help->scrollView()->bounds().size.width; }

    std::shared_ptr<ShareHelpController> help;
};

// Six pages of the view's size side by side, each the bundle's page of its
// topic (its own title); the first title and dot before any swipe; the dots
// centred at the foot.
TEST_F(ShareHelpTest, ShowsSixPagesFromTheFirst) {
    EXPECT_EQ("安装无线共享助手", Title());
    EXPECT_EQ(0, help->pageIndicator()->pageIndex());
    EXPECT_EQ(ShareHelpController::kPages, help->pageIndicator()->pageNumber());
    EXPECT_TRUE(help->scrollView()->isPagingEnabled());
    const ui::Size size = help->view().bounds().size;
    EXPECT_EQ((ui::Size{size.width * 6, size.height}), help->scrollView()->contentSize());
    ASSERT_EQ(6u, help->pages().size());
    for (int k = 0; k < 6; ++k) {
        const ui::WebView& page = *help->pages()[size_t(k)];
        EXPECT_EQ(ui::Rect(size.width * float(k), 0, size.width, size.height), page.frame()) << k;
        EXPECT_EQ(help->titles()[size_t(k)], page.pageTitle()) << k;
        EXPECT_EQ(ShareHelpController::pageURL(k), page.request().url);
    }
    const ui::Rect dots = help->pageIndicator()->frame();
    EXPECT_EQ(ui::Rect((size.width - 110) / 2, size.height - 15, 110, 10), dots);
    EXPECT_FALSE(Snapshot("share-help").empty());
}

// A finger moving the pages changes no title; lifted between two pages,
// the scroll settles on a page and only then title and dot follow it.
// Coming back from another screen keeps the page.
TEST_F(ShareHelpTest, TheTitleFollowsThePageAtRest) {
    const ui::Rect frame = help->scrollView()->convertRectToView(help->scrollView()->bounds(), nullptr);
    const float y = frame.origin.y + frame.size.height / 2, x = frame.origin.x + frame.size.width - 20;
    ui::TouchSet finger = driver->touchDown({{x, y}});
    for (float moved = 20; moved <= 200; moved += 20) {
        driver->advance(0.02);
        driver->touchMove(finger, {{x - moved, y}});
    }
    driver->advance(0.3);  // the finger rests before it lifts
    EXPECT_GT(help->scrollView()->contentOffset().x, 0);
    EXPECT_EQ("安装无线共享助手", Title());
    driver->touchUp(finger);
    driver->settle();
    EXPECT_EQ(Width(), help->scrollView()->contentOffset().x);
    EXPECT_EQ("如何同步视频", Title());
    EXPECT_EQ(1, help->pageIndicator()->pageIndex());

    driver->dragScrollView(*help->scrollView(), ui::Point{Width() * 4.3f, 0});
    driver->settle();
    EXPECT_EQ(Width() * 4, help->scrollView()->contentOffset().x);
    EXPECT_EQ("如何用USB传输文件", Title());
    EXPECT_EQ(4, help->pageIndicator()->pageIndex());

    nav->pushViewController(std::make_shared<ui::ViewController>(), false);
    driver->settle();
    nav->popViewControllerAnimated(false);
    driver->settle();
    EXPECT_EQ(6u, help->pages().size());
    EXPECT_EQ(Width() * 4, help->scrollView()->contentOffset().x);
    EXPECT_EQ("如何用USB传输文件", Title());
}

}  // namespace
