// The home page on the toolkit's driver: when it loads (first appearance,
// 30 minutes, pulls, the network coming up), what a failed reply shows, the
// page-view reports, and the snapshots of the page, a pull and the
// no-network picture.
#include "iVistelUI/Rcmmd/iPhoneRcmmdViewController.h"

#include "host/foundation/defaults.h"
#include "iVistelUI/Rcmmd/rcmmd_fixture.h"

namespace {

using fnd::Value;
using namespace rcmmd_test;

class HomePageTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        Script(Value::array({Block("精选"), Block("电影", 5, 1)}),
               {List({Item(11, "熊猫"), Item(12, "老友")}), List({Item(21, "横屏")})});
    }
};

// The first appearance loads at once; back after 29 minutes nothing, after
// 30 a load; coming back while a load runs loads nothing.
TEST_F(HomePageTest, LoadsWhenFirstShownAndWhenThirtyMinutesOld) {
    Show();
    EXPECT_EQ(Requests(), 1u);
    EXPECT_EQ(page->state(), QNNetStateRefreshing);
    EXPECT_NE(Dump().find("QNActivityIndicatorView"), std::string::npos);
    Respond("rspRefreshRcmmd:", Value(0));
    EXPECT_EQ(page->state(), QNNetStateLoaded);
    ASSERT_NE(page->tableViewController(), nullptr);
    EXPECT_EQ(table().view().superview().get(), page->containerView());

    AwayFor(29 * 60);
    EXPECT_EQ(Requests(), 1u);
    AwayFor(60);
    EXPECT_EQ(Requests(), 2u);
    AwayFor(31 * 60);
    EXPECT_EQ(Requests(), 2u) << "a load is running";
}

// A good reply without blocks shows nothing and leaves the page free to load again.
TEST_F(HomePageTest, AReplyWithoutBlocksLoadsAgainNextTime) {
    Script(Value::array({}), {});
    Load();
    EXPECT_EQ(page->tableViewController(), nullptr);
    EXPECT_EQ(page->state(), QNNetStateNothing);
    AwayFor(1);
    EXPECT_EQ(Requests(), 2u);
}

// Two pulls within 0.05 s send one request; a pull while loading closes the header at once.
TEST_F(HomePageTest, PullsSendOneRequestAndAPullWhileLoadingCloses) {
    Load();
    ASSERT_TRUE(page->refreshByDragging());
    driver->advance(0.03);
    ASSERT_TRUE(page->refreshByDragging());
    driver->advance(0.049);
    EXPECT_EQ(Requests(), 1u);
    driver->advance(0.002);
    EXPECT_EQ(Requests(), 2u);
    EXPECT_EQ(Dump().find("QNActivityIndicatorView"), std::string::npos) << "a pull shows the header's animation";

    // The table's header triggered while the load runs: closed again at once.
    RefreshTableHeaderView& header = *table().updateHeaderView();
    table().refreshTableHeaderDidTriggerRefresh(header);
    EXPECT_FALSE(table().isRefreshing());
    EXPECT_EQ(Requests(), 2u);
    Respond("rspRefreshRcmmd:", Value(0));
    EXPECT_FALSE(page->forceUpdated());
}

// Cellular coming up before anything was shown loads nothing; Wi-Fi loads 0.5 s later.
TEST_F(HomePageTest, WifiComingUpLoadsHalfASecondLaterCellularNot) {
    ASSERT_TRUE(Offline());
    Show();
    EXPECT_EQ(Requests(), 0u);
    EXPECT_FALSE(page->networkImageView()->isHidden());
    // The assist layer tells of each change.
    wifi->set({{"lo", "127.0.0.1", true, true}, {"rmnet0", "10.0.0.2", true, false}});
    driver->advance(1);
    ASSERT_EQ(delegate->objAssistLayer->getNetworkStatus(), 2);
    EXPECT_EQ(Requests(), 0u);
    wifi->set({{"lo", "127.0.0.1", true, true}, {"wlan0", "192.168.1.20", true, false}});
    driver->runPosted();
    EXPECT_TRUE(page->networkImageView()->isHidden());
    driver->advance(0.49);
    EXPECT_EQ(Requests(), 0u);
    driver->advance(0.02);
    EXPECT_EQ(Requests(), 1u);
}

// A failed reply by network and by whether the table was shown: the alert
// or the picture, and what its buttons do.
TEST_F(HomePageTest, FailuresShowAnAlertOrThePicture) {
    struct Case {
        const char* name;
        bool online, tableShown;
        const char* alert;  // nullptr: no alert, the picture
        const char* button;
    } cases[] = {
        {"Busy", true, false, iPhoneRcmmdViewController::kBusy, "重试"},
        {"OfflineWithTable", false, true, iPhoneRcmmdViewController::kNoNetwork, "确定"},
        {"OfflineNothingShown", false, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewPage();
        Show();
        if (c.tableShown) {
            Respond("rspRefreshRcmmd:", Value(0));
            ASSERT_TRUE(page->refreshByDragging());
            driver->advance(0.1);
        }
        if (!c.online) ASSERT_TRUE(Offline());
        const size_t asked = Requests();
        Respond("rspRefreshRcmmd:", Value(-1));
        driver->settle();
        EXPECT_EQ(page->state(), QNNetStateNothing);
        if (!c.alert) {
            EXPECT_FALSE(page->networkImageView()->isHidden());
            EXPECT_EQ(Dump().find("UIAlertView"), std::string::npos);
            continue;
        }
        EXPECT_NE(Dump().find(c.alert), std::string::npos);
        EXPECT_TRUE(page->networkImageView()->isHidden());
        ASSERT_TRUE(driver->tapText(c.button));
        driver->settle();
        if (c.online) {
            EXPECT_EQ(Requests(), asked + 1) << "重试 loads again";
        } else {
            EXPECT_EQ(uiLayer->localUIRequests, 1) << "确定 opens the local tab";
        }
    }
}

// A return from a page the table opened sends no page view; the next return does.
TEST_F(HomePageTest, BackFromADetailPageSkipsOnePageView) {
    ASSERT_NO_FATAL_FAILURE(StartReports());
    Load();
    EXPECT_EQ(PageViews(1), 1u);
    table().setHasShowDetailPage(true);
    AwayFor(1);
    EXPECT_FALSE(table().hasShowDetailPage());
    AwayFor(1);
    EXPECT_EQ(PageViews(2), 2u);
}

TEST_F(HomePageTest, Snapshots) {
    Script(Value::array({Block("晚会", 5, 1), Block("精选")}),
           {List({Item(21, "晚会直播"), Item(22, "纪录片"), Item(23, "新闻")}),
            List({Item(11, "功夫熊猫"), Item(12, "老友记"), Item(13, "大闹天宫"), Item(14, "西游记")})},
           List({Poster(1, "轮播一"), Poster(2, "轮播二"), Poster(3, "轮播三")}));
    centre->setAnswer("getMoviePosterPath:", [](const Value& p) {
        if (p.at(2).bool_value()) return Value(SamplePoster("rcmmd_sample_poster_" + std::to_string(p.at(0).int_value())));
        return Value(SamplePoster(p.at(0).int_value() < 20 ? "rcmmd_sample_portrait" : "rcmmd_sample_landscape"));
    });
    Load();
    driver->advance(rcmmd::kRollInterval + 1.5);  // the second poster has come and faded in
    ASSERT_EQ(table().posterListData().size(), 3u);
    EXPECT_EQ(table().posterRollContainer()->pageIndex(), 1);
    EXPECT_FALSE(Snapshot("home_page").empty());

    // Pulled past the trigger, held still so that the release has no speed.
    ui::TouchSet finger = FingerOnTitle();
    MoveFinger(finger, -30);
    MoveFinger(finger, -80);
    driver->advance(0.15);
    ASSERT_EQ(table().tableView().contentOffset().y, -80);
    EXPECT_NE(Dump().find("释放刷新"), std::string::npos);
    EXPECT_FALSE(Snapshot("home_pull").empty());
    driver->touchUp(finger);
    EXPECT_TRUE(table().isRefreshing());
    EXPECT_TRUE(page->forceUpdated());
    driver->settle();  // the delayed load waits while the table moves
    EXPECT_EQ(Requests(), 2u);
}

// The list reaches the page's foot (the tab container already ends above the
// tab bar), each row's poster list is as tall as the row leaves it, and a
// finger drawn up over a poster moves the page, not the row sideways.
TEST_F(HomePageTest, TheListReachesThePagesFootAndADragOnAPosterScrollsIt) {
    Script(Value::array({Block("精选"), Block("电影"), Block("电视剧")}),
           {List({Item(11, "功夫熊猫"), Item(12, "老友记")}), List({Item(13, "大闹天宫"), Item(14, "西游记")}),
            List({Item(15, "城南旧事"), Item(16, "小城之春")})});
    Load();
    auto windowRect = [](ui::View& v) { return v.convertRectToView(v.bounds(), nullptr); };
    ui::TableView& list = table().tableView();
    EXPECT_FLOAT_EQ(windowRect(list).max_y(), windowRect(page->view()).max_y());
    ASSERT_FALSE(table().cellViewControllerArray().empty());
    for (const auto& row : table().cellViewControllerArray()) {
        if (!row->horizTableView() || !row->horizTableView()->window()) continue;
        SCOPED_TRACE(row->name()->text().utf8());
        ui::View& cell = *row->horizTableView()->superview();
        EXPECT_FLOAT_EQ(row->horizTableView()->frame().max_y(), cell.bounds().size.height) << "the posters end with their row";
    }
    QNHorizTableView& posters = *table().cellViewControllerArray()[0]->horizTableView();
    const ui::Rect at = windowRect(posters);
    const ui::Point start{at.min_x() + 50, at.mid_y()};
    driver->drag({start, ui::Point{start.x, start.y - 120}}, 0.5);
    driver->settle();
    EXPECT_GT(list.contentOffset().y, 0) << "the page scrolled";
    EXPECT_FLOAT_EQ(posters.contentOffset().x, 0) << "the row kept its place";
}

TEST_F(HomePageTest, SnapshotOffline) {
    ASSERT_TRUE(Offline());
    Show();
    EXPECT_FALSE(page->networkImageView()->isHidden());
    EXPECT_FALSE(Snapshot("home_offline").empty());
}

}  // namespace
