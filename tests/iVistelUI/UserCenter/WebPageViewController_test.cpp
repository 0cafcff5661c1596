// The web page screen over the sample service on loopback, pushed on the
// app's navigation stack (its "返回" the container's button): the in-page
// back button after a link and the container's again at the start page, a
// redirected start that never meets the root, the room added under every
// finished page, and the load started again on the way back to the
// foreground.
#include "iVistelUI/UserCenter/WebPageViewController.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "host/foundation/app_life.h"
#include "host/foundation/notification_center.h"
#include "host/ui/control.h"
#include "host/ui/navigation.h"
#include "iVistelUI/UserCenter/app_stack.h"
#include "iVistelUI/support/tab_stack.h"
#include "support/sample_service.h"

namespace {

constexpr const char* kStart = "/webpage/start.html";
constexpr const char* kOther = "/webpage/other.html";

class WebPageScreenTest : public screen_test::AppStackTest {
protected:
    void SetUp() override {
        AppStackTest::SetUp();
        UseTheme(QN_RESOURCES_DIR);
        ASSERT_TRUE(service.start()) << service.error();
        ASSERT_NO_FATAL_FAILURE(MakeStack());
    }
    void TearDown() override {
        page.reset();
        service.stop();
        AppStackTest::TearDown();
    }

    // The screen on the stack for the address (start and root), its first load under way.
    void Push(const std::string& address) {
        page = std::make_shared<WebPageViewController>();
        page->setTitle(fnd::UString("网页"));
        page->setUrl(address);
        page->setRootURL(address);
        nav->pushViewController(page, false);
        driver->settle();
    }
    void WaitLoaded() {
        driver->loop().run_until([&] { return !page->infoWebView()->isLoading(); });
        driver->settle();
    }
    ui::BarButtonItem* Left() { return page->navigationItem().leftBarButtonItem().get(); }
    bool InPageBack() { return Left() && Left()->customView() && Left()->customView()->tag() == WebPageViewController::kInPageBackTag; }
    // The room under the page's text.
    float Room() {
        return page->getScrollView()->contentSize().height - page->infoWebView()->pageView().frame().size.height;
    }
    // A tap on the left button (a button as its custom view).
    void TapLeft() {
        auto* button = dynamic_cast<ui::Button*>(Left()->customView().get());
        ASSERT_TRUE(button);
        button->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    }
    std::string Shown() { return page->infoWebView()->request().url; }

    test_support::SampleService service;
    std::shared_ptr<WebPageViewController> page;
};

// A link away puts the in-page back button in the container's place; back
// at the start page the container's button returns and pops the screen.
// Every finished load, the start page's second too, adds the room.
TEST_F(WebPageScreenTest, TheBackButtonFollowsThePageShown) {
    Push(service.url(kStart));
    WaitLoaded();
    ASSERT_TRUE(page->bMeetRoot());
    EXPECT_TRUE(page->bIsLastRequestFinished());
    const std::shared_ptr<ui::BarButtonItem> container = page->navigationItem().leftBarButtonItem();
    ASSERT_TRUE(container);
    EXPECT_FALSE(InPageBack());
    EXPECT_EQ(WebPageViewController::kExtraContentHeight, Room());
    EXPECT_EQ("网页", page->titleLabel->text().utf8());

    ASSERT_TRUE(driver->tapLink(*page->infoWebView(), "另一页"));
    WaitLoaded();
    EXPECT_EQ(service.url(kOther), Shown());
    ASSERT_TRUE(InPageBack());
    EXPECT_EQ(container, page->btnOrgBack());
    EXPECT_EQ(WebPageViewController::kExtraContentHeight, Room());
    EXPECT_FALSE(Snapshot("webpage").empty());

    ASSERT_NO_FATAL_FAILURE(TapLeft());
    WaitLoaded();
    EXPECT_EQ(service.url(kStart), Shown());
    EXPECT_EQ(container.get(), Left());
    EXPECT_EQ(WebPageViewController::kExtraContentHeight, Room());
    EXPECT_EQ(2u, service.request_count(kStart));
    ASSERT_NO_FATAL_FAILURE(TapLeft());
    driver->settle();
    EXPECT_EQ(1u, nav->viewControllers().size());
}

// On a tab's stack (its bar hidden) the page shows its own bar with the
// title: its "返回" turns into the in-page one after a link, goes back to
// the start page, and then pops the screen.
TEST_F(WebPageScreenTest, OnATabsStackThePageBarCarriesTheBackButtons) {
    nav.reset();
    std::shared_ptr<IZVNavigationController> tab = screen_test::MakeTabStack(window(), std::make_shared<ui::ViewController>());
    page = std::make_shared<WebPageViewController>();
    page->setTitle(fnd::UString("版权信息"));
    page->setUrl(service.url(kStart));
    page->setRootURL(service.url(kStart));
    tab->pushViewController(page, true);
    driver->settle();
    WaitLoaded();
    ASSERT_TRUE(page->titleBar);
    EXPECT_FALSE(page->titleBar->isHidden());
    EXPECT_EQ(page->titleBar->frame().max_y(), page->infoWebView()->frame().min_y());
    ui::View* inPage = page->titleBar->viewWithTag(WebPageViewController::kInPageBackTag);
    ASSERT_TRUE(inPage);
    EXPECT_TRUE(inPage->isHidden());

    ASSERT_TRUE(driver->tapLink(*page->infoWebView(), "另一页"));
    WaitLoaded();
    EXPECT_EQ(service.url(kOther), Shown());
    EXPECT_FALSE(inPage->isHidden());
    EXPECT_FALSE(Snapshot("webpage-tab-link").empty());
    ASSERT_TRUE(driver->tapText("返回"));  // the in-page one: back in the page's history
    WaitLoaded();
    EXPECT_EQ(service.url(kStart), Shown());
    EXPECT_TRUE(inPage->isHidden());
    EXPECT_EQ(2u, tab->viewControllers().size());
    screen_test::ExpectTitleAndWayBack(*driver, *tab, window(), "版权信息");
}

// A start address that ends elsewhere never equals the root: links leave
// the container's button in place.
TEST_F(WebPageScreenTest, ARedirectedStartNeverMeetsTheRoot) {
    test_support::SampleReply moved;
    moved.status = 302;
    moved.location = std::string("$SERVICE_BASE") + kStart;
    service.set_reply("/webpage/moved", moved);
    Push(service.url("/webpage/moved"));
    WaitLoaded();
    EXPECT_EQ(service.url(kStart), Shown());
    EXPECT_FALSE(page->bMeetRoot());
    const ui::BarButtonItem* container = Left();
    ASSERT_TRUE(driver->tapLink(*page->infoWebView(), "另一页"));
    WaitLoaded();
    EXPECT_EQ(service.url(kOther), Shown());
    EXPECT_EQ(container, Left());
    EXPECT_FALSE(InPageBack());
}

// Back in the foreground during an unfinished load the screen loads the
// address last given to it (the start page), not the page a link reached;
// after a finished load it loads nothing.
TEST_F(WebPageScreenTest, AnUnfinishedLoadStartsAgainInTheForeground) {
    Push(service.url(kStart));
    WaitLoaded();
    fnd::NotificationCenter::default_center().post(fnd::application_will_enter_foreground);
    driver->settle();
    EXPECT_FALSE(page->infoWebView()->isLoading());
    EXPECT_EQ(1u, service.request_count(kStart));

    test_support::SampleReply held;
    held.hold = true;
    service.set_reply(kOther, held);
    ASSERT_TRUE(driver->tapLink(*page->infoWebView(), "另一页"));
    while (service.request_count(kOther) == 0) usleep(1000);  // the request on its way to the service
    EXPECT_FALSE(page->bIsLastRequestFinished());
    fnd::NotificationCenter::default_center().post(fnd::application_will_enter_foreground);
    service.clear_replies();
    WaitLoaded();
    EXPECT_EQ(service.url(kStart), Shown());
    EXPECT_EQ(2u, service.request_count(kStart));
    EXPECT_EQ(service.url(kStart), page->lastURL());
}

// Without an address the screen loads nothing, in the foreground neither.
TEST_F(WebPageScreenTest, NoAddressLoadsNothing) {
    Push("");
    fnd::NotificationCenter::default_center().post(fnd::application_will_enter_foreground);
    driver->settle();
    EXPECT_FALSE(page->infoWebView()->isLoading());
    EXPECT_EQ("", Shown());
    EXPECT_TRUE(service.requests().empty());
}

}  // namespace
