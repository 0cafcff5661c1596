// The page view and its dots on the driver and its clock: circular pages and
// their copies, page tracking through turns and drags (one report per page
// reached, cancels between pages), the turn timer (stopping on one page,
// waiting while a drag holds the tracking mode), and the dots' geometry.
#include "iVistelUI/Common/QNZVPageView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/ui/label.h"
#include "host/ui/renderer.h"
#include "iVistelUI/Common/QNZVPageIndicator.h"
#include "iVistelUI/support/screen_harness.h"

namespace {

constexpr float kWidth = 320, kHeight = 150, kTop = 100;

// What the page delegate hears, in order: "will", "page N", "cancel".
class PageLog : public QNZVPageViewDelegate {
public:
    void pageIndexWillChanged(QNZVPageView&) override { heard.push_back("will"); }
    void pageViewPageIndexDidChanged(QNZVPageView&, int page) override {
        heard.push_back("page " + std::to_string(page));
        if (indicator) indicator->setPageIndex(page);
    }
    void pageIndexChangedCanceled(QNZVPageView&) override { ++cancels; }
    // The page reports, cancels left out.
    std::vector<std::string> pages() const {
        std::vector<std::string> out;
        for (const std::string& h : heard)
            if (h != "will") out.push_back(h);
        return out;
    }

    std::vector<std::string> heard;
    int cancels = 0;
    std::shared_ptr<QNZVPageIndicator> indicator;
};

class PageViewTest : public screen_test::ScreenTest {
protected:
    // A poster page: a coloured view with its title.
    static std::shared_ptr<ui::View> Page(const char* title, ui::Color color) {
        auto page = std::make_shared<ui::View>(ui::Rect(0, 0, kWidth, kHeight));
        page->setBackgroundColor(color);
        auto label = std::make_shared<ui::Label>(ui::Rect(0, 0, kWidth, kHeight));
        label->setText(fnd::UString(title));
        label->setTextAlignment(ui::TextAlignment::center);
        label->setFont(ui::Font::bold_system(28));
        label->setTextColor(ui::Color::white());
        label->setBackgroundColor(ui::Color::clear());
        page->addSubview(label);
        return page;
    }
    // n real pages; circular ones get the copies of the last and the first.
    std::shared_ptr<QNZVPageView> Pager(int n, bool circled) {
        static const char* const titles[] = {"海报一", "海报二", "海报三"};
        static const ui::Color colors[] = {ui::Color::rgba255(200, 60, 50), ui::Color::rgba255(40, 140, 70),
                                           ui::Color::rgba255(40, 90, 190)};
        std::vector<std::shared_ptr<ui::View>> pages;
        if (circled) pages.push_back(Page(titles[n - 1], colors[n - 1]));
        for (int i = 0; i < n; ++i) pages.push_back(Page(titles[i], colors[i]));
        if (circled) pages.push_back(Page(titles[0], colors[0]));
        auto view = QNZVPageView::initWithFrame(ui::Rect(0, kTop, kWidth, kHeight));
        view->setPageCircled(circled);
        view->setViewPages(pages);
        view->setPageDelegate(log);
        window().addSubview(view);
        driver->settle();
        return view;
    }
    std::shared_ptr<QNZVPageIndicator> Dots(int n) {
        auto dots = std::make_shared<QNZVPageIndicator>();
        dots->setFrame(ui::Rect(kWidth / 2 - 18, kTop + kHeight - 16, 36, 8));  // dots of 8 with gaps of 6
        dots->setGap(6);
        dots->setPageNumber(n);
        dots->setPageIndex(0);
        window().addSubview(dots);
        log->indicator = dots;
        return dots;
    }

    std::shared_ptr<PageLog> log = std::make_shared<PageLog>();
};

TEST_F(PageViewTest, ThreeCircularPagesTurnForwardAndBackAcrossTheCopies) {
    auto view = Pager(3, true);
    ASSERT_EQ(view->subviews().size(), 5u);
    EXPECT_EQ(view->pageNumber(), 3);
    EXPECT_EQ(view->contentOffset().x, kWidth);
    EXPECT_EQ(view->contentSize().width, 5 * kWidth);
    EXPECT_EQ(view->pageIndex(), 0);
    EXPECT_EQ(view->pageAtIndex(0), view->subviews()[1]);
    EXPECT_EQ(view->pageAtIndex(2), view->subviews()[3]);
    EXPECT_FALSE(view->pageAtIndex(3));
    EXPECT_FALSE(view->pageAtIndex(-1));
    EXPECT_EQ(view->headPageIfCircled(), view->subviews().front());
    EXPECT_EQ(view->tailPageIfCircled(), view->subviews().back());
    EXPECT_EQ(view->subviews()[4]->frame().origin.x, 4 * kWidth);
    EXPECT_TRUE(log->heard.empty());

    // Without animation: tracking reports the page, then it is stored.
    view->setPageIndex(2);
    EXPECT_EQ(view->contentOffset().x, 3 * kWidth);
    EXPECT_EQ(log->pages(), std::vector<std::string>{"page 2"});

    // From the last page to the copy of the first, then to the first itself: one report.
    view->forwardToNextPage();
    driver->settle();
    EXPECT_EQ(view->contentOffset().x, kWidth);
    EXPECT_EQ(view->pageIndex(), 0);
    EXPECT_EQ(log->pages(), (std::vector<std::string>{"page 2", "page 0"}));
    EXPECT_GT(log->cancels, 0);  // the steps of the animated turn

    view->backToPreviousPage();
    driver->settle();
    EXPECT_EQ(view->contentOffset().x, 3 * kWidth);
    EXPECT_EQ(log->pages(), (std::vector<std::string>{"page 2", "page 0", "page 2"}));
}

TEST_F(PageViewTest, DraggingBackFromTheFirstPageReportsTheLastOnce) {
    auto view = Pager(3, true);
    driver->dragScrollView(*view, ui::Point{0, 0});
    driver->settle();
    EXPECT_EQ(view->contentOffset().x, 3 * kWidth);
    EXPECT_EQ(view->pageIndex(), 2);
    EXPECT_EQ(log->heard.front(), "will");
    EXPECT_EQ(log->pages(), std::vector<std::string>{"page 2"});
    EXPECT_GT(log->cancels, 0);
}

TEST_F(PageViewTest, OffsetsBetweenPagesReportCancelledAndKeepThePage) {
    auto view = Pager(3, true);
    const float offsets[] = {1.5f * kWidth, kWidth + 1, 4 * kWidth - 0.5f};
    for (float x : offsets) {
        view->setContentOffset(ui::Point{x, 0}, false);
        EXPECT_EQ(view->pageIndex(), 0) << x;
    }
    EXPECT_EQ(log->cancels, 3);
    EXPECT_TRUE(log->pages().empty());

    // A view of no width tracks no page.
    view->setFrame(ui::Rect(0, kTop, 0, kHeight));
    view->setContentOffset(ui::Point{kWidth, 0}, false);
    EXPECT_EQ(log->cancels, 3);
    EXPECT_EQ(view->pageIndex(), 0);
}

TEST_F(PageViewTest, OnePageWithoutCirclingStopsTheTimerAtItsFirstTick) {
    auto view = Pager(1, false);
    EXPECT_EQ(view->pageNumber(), 1);
    EXPECT_FALSE(view->headPageIfCircled());
    view->setAutoNextPageDuration(5);
    driver->advance(5.1);
    EXPECT_EQ(view->contentOffset().x, 0);
    // Had the timer kept running, a second page would now be turned to.
    auto second = Page("海报二", ui::Color::black());
    second->setFrame(ui::Rect(kWidth, 0, kWidth, kHeight));
    view->addSubview(second);
    view->setContentSize(ui::Size{2 * kWidth, kHeight});
    driver->advance(11);
    driver->settle();
    EXPECT_EQ(view->contentOffset().x, 0);
    EXPECT_TRUE(log->heard.empty());
}

TEST_F(PageViewTest, TheTimerWaitsWhileADragHoldsTheTrackingMode) {
    auto view = Pager(3, true);
    view->setAutoNextPageDuration(5);
    driver->advance(4);
    const ui::Point center{kWidth / 2, kTop + kHeight / 2};
    ui::TouchSet finger = driver->touchDown({center});
    driver->touchMove(finger, {ui::Point{center.x - 20, center.y}});
    driver->touchMove(finger, {ui::Point{center.x - 40, center.y}});
    driver->advance(0.1);
    ASSERT_TRUE(driver->loop().tracking());
    driver->advance(7);  // past the timer's time while the finger holds
    EXPECT_TRUE(log->pages().empty());
    EXPECT_GT(view->contentOffset().x, kWidth);  // where the finger holds it, between pages
    EXPECT_LT(view->contentOffset().x, kWidth + 40);
    // At rest the missed turn comes, once.
    driver->touchUp(finger);
    driver->settle();
    EXPECT_EQ(view->contentOffset().x, 2 * kWidth);
    EXPECT_EQ(log->pages(), std::vector<std::string>{"page 1"});
    view->setAutoNextPageDuration(0);
    driver->advance(20);
    driver->settle();
    EXPECT_EQ(log->pages(), std::vector<std::string>{"page 1"});
}

TEST_F(PageViewTest, SixDotsFillTheWidthWithTheirGaps) {
    auto dots = std::make_shared<QNZVPageIndicator>(ui::Rect(0, 300, 110, 10));
    dots->setNormalColor(ui::Color::rgba255(255, 0, 0));
    dots->setSelectedColor(ui::Color::rgba255(0, 255, 0));
    dots->setGap(10);
    dots->setPageNumber(6);
    dots->setPageIndex(2);
    window().addSubview(dots);
    std::shared_ptr<ui::Bitmap> picture = ui::Renderer::renderWindow(window(), 1);
    ASSERT_TRUE(picture);
    const uint32_t background = picture->pixel(115, 305);  // right of the last dot
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const int x = 20 * i;
        EXPECT_EQ(picture->pixel(x + 5, 305), i == 2 ? 0xFF00FF00u : 0xFFFF0000u);  // centre
        EXPECT_EQ(picture->pixel(x + 5, 300) & 0xFF000000u, 0xFF000000u);          // top of the circle
        EXPECT_EQ(picture->pixel(x + 5, 309) & 0xFF000000u, 0xFF000000u);
        EXPECT_EQ(picture->pixel(x, 300), background);  // the square's corner is outside the circle
        if (i < 5) EXPECT_EQ(picture->pixel(x + 15, 305), background);  // the gap
    }
    EXPECT_NE(background & 0x00FFFFFFu, 0x00FF0000u);

    // No colours set on a view made with a frame: nothing drawn; no pages: nothing either.
    auto bare = std::make_shared<QNZVPageIndicator>(ui::Rect(0, 320, 110, 10));
    bare->setPageNumber(6);
    bare->setPageIndex(0);
    window().addSubview(bare);
    picture = ui::Renderer::renderWindow(window(), 1);
    EXPECT_EQ(picture->pixel(5, 325), picture->pixel(15, 325));
    EXPECT_EQ(picture->pixel(25, 325), picture->pixel(15, 325));
}

TEST_F(PageViewTest, SnapshotsAtRestAndHalfwayThroughATurn) {
    auto view = Pager(3, true);
    auto dots = Dots(3);
    view->setAutoNextPageDuration(5);
    ASSERT_FALSE(Snapshot("pager_rest").empty());
    driver->advance(5);
    driver->advance(ui::ScrollView::kSnapDuration / 2);
    EXPECT_GT(view->contentOffset().x, kWidth);
    EXPECT_LT(view->contentOffset().x, 2 * kWidth);
    ASSERT_FALSE(Snapshot("pager_turning").empty());
    driver->settle();
    EXPECT_EQ(dots->pageIndex(), 1);
    view->setAutoNextPageDuration(0);
}

}  // namespace
