// The refresh table controller: header and footer as they are switched on
// and off, the one refreshing flag both ends share, the footer placed by
// reloadTableView, the one-time content extension, the dates it gives; and
// the snapshots of a pulled, a loading and a short list.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QN/QNUI/RefreshTableViewController.h"
#include "host/foundation/date_format.h"
#include "pull_fixture.h"

namespace qnui_test {
namespace {

// A list screen of rows 50 high that counts its loads.
class ListScreen : public fnd::Subclass<ListScreen, RefreshTableViewController> {
public:
    // The runtime class record for this type, built on the first call and shared from then on.
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<ListScreen, RefreshTableViewController>("ListScreen");
        return cls;
    }
    using Subclass::Subclass;

    int rows = 30;
    // One entry per trigger in the order they came, so a test can tell which end loaded and that
    // the other one did not.
    std::vector<std::string> loads;

    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return rows; }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& t, ui::IndexPath p) override {
        auto cell = t.dequeueReusableCellWithIdentifier("row");
        if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style, "row");
        cell->textLabel().setText(fnd::UString("影片 " + std::to_string(p.row + 1)));
        return cell;
    }
    std::optional<float> tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) override { return 50.f; }
    // The base runs first and must not be dropped: this override replaces the controller's own
    // handling of the trigger, which the refreshing flag depends on. The log entry is only an
    // addition.
    void refreshTableHeaderDidTriggerRefresh(RefreshTableHeaderView& h) override {
        RefreshTableViewController::refreshTableHeaderDidTriggerRefresh(h);
        loads.push_back("header");
    }
    void refreshTableFooterDidTriggerRefresh(RefreshTableFooterView& f) override {
        RefreshTableViewController::refreshTableFooterDidTriggerRefresh(f);
        loads.push_back("footer");
    }
};

class RefreshControllerTest : public PullTest {
protected:
    // The order matters. The screen takes its creation time from the date source, so zone and
    // clock must be in place before it is made.
    void SetUp() override {
        PullTest::SetUp();
        fnd::set_device_date_settings(fnd::DateSettings{"en_US", "Asia/Shanghai"});
        // Reads the field at every call, so a test moves time on just by changing clock_date.
        fnd::set_date_source([this] { return clock_date; });
        screen = std::make_shared<ListScreen>();
        ui::setRootViewController(driver.window(), screen);
        driver.settle();
    }
    // The date source holds a pointer to this fixture. It has to be taken away before the fixture
    // is gone, or a later date request would read a dead object.
    void TearDown() override {
        fnd::set_date_source(nullptr);
        fnd::set_device_date_settings(std::nullopt);
        PullTest::TearDown();
    }
    ui::TableView& table() { return screen->tableView(); }
    float y() { return table().contentOffset().y; }

    fnd::Date clock_date{1417590420};  // 3 December 2014, 15:07 in Shanghai
    std::shared_ptr<ListScreen> screen;
};

TEST_F(RefreshControllerTest, EndsComeAndGoWithTheirFlagsAndTheHeaderShowsTheCreationTime) {
    // If the header asked the clock now, it would show 04:07. The expected 03:07 proves that it
    // shows the stored creation time.
    clock_date.seconds += 3600;  // later than the screen's creation
    screen->setRefreshHeaderEnabled(true);
    auto header = screen->updateHeaderView();
    ASSERT_TRUE(header);
    EXPECT_EQ(header->superview().get(), &table());
    const float H = table().bounds().size.height;  // the window's root: the whole screen
    EXPECT_EQ(H, 480);
    EXPECT_EQ(header->frame(), ui::Rect(0, -H, 320, H));
    EXPECT_EQ(header->delegate(), screen);
    EXPECT_EQ(header->lastUpdatedLabel()->text().utf8(), "上次刷新: 2014-12-03 下午 03:07");
    // Switching on what is already on changes nothing: the same header stays, and the count below
    // finds only one in the table.
    screen->setRefreshHeaderEnabled(true);
    EXPECT_EQ(screen->updateHeaderView(), header);
    int headers = 0;
    for (const auto& v : table().subviews()) headers += v->is_kind_of(RefreshTableHeaderView::class_info());
    EXPECT_EQ(headers, 1);
    // Switching off takes the view out of the table and clears its delegate. The local pointer
    // keeps the old header alive so that both can be checked.
    screen->setRefreshHeaderEnabled(false);
    EXPECT_FALSE(screen->updateHeaderView());
    EXPECT_FALSE(header->superview());
    EXPECT_FALSE(header->delegate());
    screen->setRefreshHeaderEnabled(true);
    // A new header is made each time. The old one is still held here, so the new one cannot happen
    // to get its address.
    EXPECT_NE(screen->updateHeaderView(), header);

    screen->setRefreshFooterEnabled(true);
    ASSERT_TRUE(screen->updateFooterView());
    // Placed one screen height down, not at the end of the rows, because reloadTableView has not
    // run yet.
    EXPECT_EQ(screen->updateFooterView()->frame(), ui::Rect(0, H, 320, H));
    EXPECT_EQ(screen->updateFooterView()->delegate(), screen);
    EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::portrait));
    EXPECT_FALSE(screen->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::landscape_left));
    EXPECT_EQ(screen->supportedInterfaceOrientations(), unsigned(ui::InterfaceOrientationMaskPortrait));
}

TEST_F(RefreshControllerTest, OneFlagBlocksBothEndsUntilTheLoadIsFinished) {
    screen->setRefreshHeaderEnabled(true);
    screen->setRefreshFooterEnabled(true);
    // Puts the footer below the 30 rows, at y 1500. The pull on it further down depends on that.
    screen->reloadTableView();
    RefreshTableHeaderView& header = *screen->updateHeaderView();
    RefreshTableFooterView& footer = *screen->updateFooterView();
    table().setContentOffset(table().maximumContentOffset(), false);
    // The screen is 480 high here, so the pulling offset is 1500 - 480 + 65 = 1085 and the finger
    // goes to 1095.
    pullTo(driver, table(), footer.pullingOffset(table()) + 10);
    EXPECT_EQ(screen->loads, (std::vector<std::string>{"footer"}));
    EXPECT_TRUE(screen->isRefreshing());
    EXPECT_EQ(footer.state(), RefreshLoading);
    ASSERT_TRUE(driver.settle());

    // A pull on the header while the footer loads: no state, no trigger.
    table().setContentOffset(ui::Point{}, false);
    Finger finger(driver, table(), true);
    // Far beyond the header's 65 points, so only the shared flag can be what keeps it normal.
    finger.to(-90);
    EXPECT_EQ(header.state(), RefreshNormal);
    finger.lift();
    EXPECT_EQ(header.state(), RefreshNormal);
    EXPECT_EQ(screen->loads.size(), 1u);
    EXPECT_EQ(screen->refreshTableHeaderDataSourceIsLoading(header), std::optional<bool>(true));
    ASSERT_TRUE(driver.settle());

    // The load ends: both ends back to normal, the header with the new date, pulls work again.
    clock_date.seconds += 8 * 60;
    // The date is set before the load is reported finished, so that the header shows 15:15 once it
    // is back to normal.
    screen->setUpdateDate();
    screen->notifyRefreshFinished();
    EXPECT_FALSE(screen->isRefreshing());
    EXPECT_EQ(footer.state(), RefreshNormal);
    EXPECT_EQ(table().contentInset(), ui::EdgeInsets{});
    EXPECT_EQ(header.lastUpdatedLabel()->text().utf8(), "上次刷新: 2014-12-03 下午 03:15");
    ASSERT_TRUE(driver.settle());
    // The flag is down again, so the end that was blocked before can now trigger.
    pullTo(driver, table(), -80);
    EXPECT_EQ(screen->loads, (std::vector<std::string>{"footer", "header"}));
    EXPECT_EQ(header.state(), RefreshLoading);
}

TEST_F(RefreshControllerTest, TheFooterFollowsTheContentOnlyThroughReloadTableViewAndTheExtensionHappensOnce) {
    screen->setRefreshFooterEnabled(true);
    RefreshTableFooterView& footer = *screen->updateFooterView();
    screen->rows = 12;
    table().reloadData();
    EXPECT_EQ(table().contentSize().height, 600);
    EXPECT_EQ(footer.frame().min_y(), 480);  // a plain reload leaves it
    screen->reloadTableView();
    EXPECT_EQ(footer.frame(), ui::Rect(0, 600, 320, 480));

    screen->extendContentSize();  // no height: nothing
    EXPECT_EQ(table().contentSize().height, 600);
    // A call without a height does not use up the one extension, so the call after the height is
    // set still works.
    EXPECT_FALSE(screen->hasExtendedContentSize());
    screen->setExtentedContentSizeHeight(54);
    screen->extendContentSize();
    // The second call must add nothing: the height stays at 600 + 54 = 654 and does not become
    // 708.
    screen->extendContentSize();
    EXPECT_EQ(table().contentSize().height, 654);
    EXPECT_TRUE(screen->hasExtendedContentSize());
}

TEST_F(RefreshControllerTest, SnapshotsOfAPulledALoadingAndAShortList) {
    driver.window().setStatusBarHidden(true);  // the list is the whole screen: nothing over its top
    screen->setRefreshHeaderEnabled(true);
    RefreshTableHeaderView& header = *screen->updateHeaderView();
    Finger finger(driver, table(), true);
    // Beyond 65, so the header is in the pulling state, with its arrow turned over, while the
    // finger is still down.
    finger.to(-70);
    driver.advance(0.2);  // the arrow has turned
    EXPECT_EQ(header.statusLabel()->text().utf8(), "松开即可刷新...");
    EXPECT_EQ(header.arrowImage()->affineTransform(), ui::AffineTransform::rotation(3.14159265f));
    EXPECT_FALSE(snapshot("qnui_refresh_pulled").empty());
    finger.lift();
    ASSERT_TRUE(driver.settle());
    driver.advance(0.3);  // a few frames of the loading animation
    EXPECT_EQ(header.state(), RefreshLoading);
    EXPECT_EQ(table().contentInset().top, 60);
    EXPECT_EQ(y(), -60);
    EXPECT_FALSE(header.loadingAni()->isHidden());
    EXPECT_FALSE(snapshot("qnui_refresh_loading").empty());
    // Ends the load before the header is switched off, so the inset and the refreshing flag do not
    // reach into the footer's picture.
    screen->notifyRefreshFinished();
    ASSERT_TRUE(driver.settle());

    screen->setRefreshHeaderEnabled(false);
    screen->setRefreshFooterEnabled(true);
    // Five rows make 250 points on a screen of 480, so the footer is in sight without any pull.
    screen->rows = 5;
    screen->reloadTableView();
    RefreshTableFooterView& footer = *screen->updateFooterView();
    EXPECT_EQ(footer.frame().min_y(), 250);
    EXPECT_FALSE(snapshot("qnui_refresh_footer_short").empty());
}

}  // namespace
}  // namespace qnui_test
