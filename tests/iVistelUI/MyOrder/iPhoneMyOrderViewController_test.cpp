// The subscriptions list on the toolkit's driver over the real history
// module: its movie-update records in "history_play.db", the phone on Wi-Fi
// and a stand-in detail page.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/foundation/notification_center.h"
#include "host/usage_analytics.h"
#include "host/ui/layer.h"
#include "iVistelUI/MyOrder/iPhoneMyOrderViewController.h"
#include "iVistelUI/MyFavorite/record_list_fixture.h"

namespace {

using fnd::Value;
using Page = iPhoneMyOrderViewController;
using record_list::DetailStandIn;

class Observer : public fnd::Subclass<Observer> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Observer>("MyOrderCleanObserver", [](auto& ops) {
            ops.def("cleaned:", [](Observer& self) { ++self.count; });
        });
        return cls;
    }
    int count = 0;
};

class MyOrderTest : public record_list::RecordListTest {
protected:
    void SetUp() override {
        RecordListTest::SetUp();
        fnd::NotificationCenter::default_center().add_observer(cleaned, "cleaned:", Page::kCleanHistoryNotification);
    }
    void TearDown() override {
        fnd::NotificationCenter::default_center().remove_observer(cleaned.get());
        RecordListTest::TearDown();
    }
    static void Subscribe(const record_list::Record& r) { Add("addMovieUpdateItem:", r); }
    std::shared_ptr<Page> OpenOrders() { return order = Open<Page>(); }
    void Tap(int section, int row) {
        ASSERT_TRUE(driver->tapRow(*order->_ctrlTableView, {section, row}));
        driver->settle();
    }
    ui::TableViewCell* Cell(int row) { return order->_ctrlTableView->cellForRowAtIndexPath({0, row}); }
    std::string Rows() const { return Count("movie_update_history_table"); }

    std::shared_ptr<Observer> cleaned = std::make_shared<Observer>();
    std::shared_ptr<Page> order;
};

// The movie updates, newest first, each row with its title and its poster
// as a layer clipped to round corners; nobody is asked for their status and
// the favourites stay out.
TEST_F(MyOrderTest, ListsTheMovieUpdatesWithoutAskingTheDetailService) {
    Subscribe({.movieId = 71, .name = "先订"});
    Subscribe({.movieId = 72, .name = "后订"});
    Add("addPlayCollectionItem:", {.movieId = 73, .name = "收藏"});
    OpenOrders();
    ASSERT_EQ(2u, order->items().size());
    EXPECT_EQ(72, order->items()[0]->movieId);
    EXPECT_EQ(71, order->items()[1]->movieId);
    EXPECT_EQ("共2条播放记录", order->titleLabel->text().utf8());
    EXPECT_EQ(0, listCentre->detailRequests);
    EXPECT_FALSE(order->items()[0]->introLabel);
    EXPECT_EQ("后订", dynamic_cast<ui::Label*>(Cell(0)->viewWithTag(Page::kTagTitle))->text().utf8());
    ui::View* poster = Cell(0)->viewWithTag(Page::kTagPoster);
    ASSERT_EQ(1u, poster->layer().sublayers().size());
    const ui::Layer& layer = *poster->layer().sublayers()[0];
    EXPECT_EQ(Page::kPosterCornerRadius, layer.cornerRadius());
    EXPECT_TRUE(layer.masksToBounds());
    EXPECT_TRUE(layer.contents());
    // Drawn again, the row keeps one poster layer.
    order->_ctrlTableView->reloadData();
    driver->settle();
    EXPECT_EQ(1u, Cell(0)->viewWithTag(Page::kTagPoster)->layer().sublayers().size());
}

// Favourites and subscriptions each count as their usage-analytics page
// from their appearance to their disappearance.
TEST_F(MyOrderTest, EachListIsItsAnalyticsPageWhileItShows) {
    struct Case {
        const char* name;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"PageFavorite", [this] { Open<iPhoneMyFavoriteViewController>(); }},
        {"PageHistory", [this] { Open<Page>(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::usage_analytics_reset();
        c.open();
        EXPECT_EQ(std::vector<std::string>{std::string("begin ") + c.name}, host::usage_analytics_record().page_views);
        nav->pushViewController(std::make_shared<ui::ViewController>(), false);
        driver->settle();
        EXPECT_EQ((std::vector<std::string>{std::string("begin ") + c.name, std::string("end ") + c.name}),
                  host::usage_analytics_record().page_views);
        ui::setRootViewController(window(), nullptr);
        driver->settle();
    }
    host::usage_analytics_reset();
}

// An upright poster's layer keeps the poster's shape, standing in the middle
// of the wide place with its own rounded corners; the default poster, of the
// place's shape, fills it.
TEST_F(MyOrderTest, AnUprightPosterKeepsItsShapeInTheWidePlace) {
    Subscribe({.movieId = 71, .name = "竖版海报"});
    Subscribe({.movieId = 72, .name = "没有海报"});
    record_list::PlaceUprightPoster(71);
    OpenOrders();
    ASSERT_EQ(2u, order->items().size());
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        ui::View* poster = Cell(row)->viewWithTag(Page::kTagPoster);
        ASSERT_EQ(1u, poster->layer().sublayers().size());
        const ui::Rect shown = poster->layer().sublayers()[0]->frame();
        const ui::Rect place = poster->bounds();
        const bool upright = order->items()[size_t(row)]->movieId == 71;
        EXPECT_NEAR(shown.size.width / shown.size.height, upright ? 192.f / 256.f : 196.f / 120.f, 0.01f);
        if (upright) EXPECT_FLOAT_EQ(shown.size.height, place.size.height);
        else EXPECT_FLOAT_EQ(shown.size.width, place.size.width);
        EXPECT_NEAR(shown.mid_x(), place.mid_x(), 0.01f);
        EXPECT_NEAR(shown.mid_y(), place.mid_y(), 0.01f);
    }
}

// Reappearing (back from the detail page) reads nothing; the end of an
// online playback anywhere ("mvsn") reads the list again.
TEST_F(MyOrderTest, TheEndOfAPlaybackRefreshesTheList) {
    Subscribe({.movieId = 81, .name = "一"});
    OpenOrders();
    Subscribe({.movieId = 82, .name = "二"});
    nav->pushViewController(std::make_shared<ui::ViewController>(), false);
    driver->settle();
    nav->popViewControllerAnimated(false);
    driver->settle();
    EXPECT_EQ(1u, order->items().size());
    fnd::NotificationCenter::default_center().post(PlayerLayer::kMovieSeenNotification, nullptr, Value(82));
    driver->settle();
    ASSERT_EQ(2u, order->items().size());
    EXPECT_EQ("共2条播放记录", order->titleLabel->text().utf8());
}

// Taps: abroad a typed record still opens the detail page (the player
// layer refuses direct plays there on its own); at home a record without a
// type plays from its play record, or alerts without one; the spacer does
// nothing.
TEST_F(MyOrderTest, TapsOpenTheDetailPageOrPlayWithoutARegionTest) {
    Subscribe({.movieId = 91, .name = "无记录", .movieType = -1});
    Subscribe({.movieId = 92, .name = "有记录", .movieType = -1});
    Subscribe({.movieId = 93, .name = "剧集", .movieType = 2});
    Played(92);
    listCentre->abroad = true;
    OpenOrders();
    Tap(0, 0);
    ASSERT_EQ(1u, DetailStandIn::opened().size());
    EXPECT_EQ(93, DetailStandIn::opened()[0]->movieId);
    QNCommonKits::dismissModalViewController(nullptr);
    driver->settle();
    listCentre->abroad = false;

    Tap(0, 1);
    ASSERT_TRUE(facade());
    EXPECT_EQ(11, facade()->params.at(0).int_value());
    EXPECT_EQ(92, facade()->params.at(1).int_value());
    EXPECT_EQ(8u, facade()->params.count());
    facade()->end(Value());
    driver->settle();

    Tap(0, 2);
    EXPECT_TRUE(Shows("该播放记录版本过旧,无法播放,建议将其删除!"));
    ASSERT_TRUE(driver->tapText("确定"));
    driver->settle();
    Tap(1, 0);
    EXPECT_EQ(1u, DetailStandIn::opened().size());
    EXPECT_EQ(0, listCentre->detailRequests);
}

// Edit mode shows the check boxes as the slide starts; a batch delete and a
// swipe delete reach the database.
TEST_F(MyOrderTest, DeletionsReachTheDatabase) {
    for (int i = 1; i <= 3; ++i) Subscribe({.movieId = 100 + i, .name = "订阅"});
    OpenOrders();
    order->rightBtnPressed();
    EXPECT_FALSE(Cell(0)->viewWithTag(Page::kTagCheck)->isHidden());
    driver->settle();
    Tap(0, 0);
    order->onDelBtnClick();
    driver->settle();
    EXPECT_EQ("2\n", Rows());
    ASSERT_EQ(2u, order->items().size());

    ui::TableViewCell* row = Cell(0);
    ui::View* del = row->viewWithTag(Page::kTagDelete);
    const ui::Rect b = row->bounds();
    const ui::Point middle = row->convertPointToView(ui::Point{b.size.width / 2, b.size.height / 2}, nullptr);
    driver->swipe({middle.x + 80, middle.y}, {middle.x - 40, middle.y});
    driver->settle();
    ASSERT_FALSE(del->isHidden());
    driver->tap(del->convertPointToView(ui::Point{10, 10}, nullptr));
    driver->settle();
    EXPECT_EQ("1\n", Rows());
    ASSERT_EQ(1u, order->items().size());
    EXPECT_EQ(101, order->items()[0]->movieId);
}

// Clear all asks first: cancelled, nothing goes and nobody is told;
// confirmed, the table is empty, the browse lists are told once and the
// empty tip takes the edit button's place.
TEST_F(MyOrderTest, ClearAllTellsTheBrowseListsOnce) {
    for (int i = 1; i <= 3; ++i) Subscribe({.movieId = 110 + i, .name = "订阅"});
    OpenOrders();
    order->cleanAllRecords();
    driver->settle();
    EXPECT_TRUE(Shows("当前操作将删除所有观影记录，您确定要继续么？"));
    ASSERT_TRUE(driver->tapText("取消"));
    driver->settle();
    EXPECT_EQ("3\n", Rows());
    EXPECT_EQ(0, cleaned->count);
    order->cleanAllRecords();
    driver->settle();
    ASSERT_TRUE(driver->tapText("确定"));
    driver->settle();
    EXPECT_EQ("0\n", Rows());
    EXPECT_EQ(1, cleaned->count);
    EXPECT_TRUE(order->items().empty());
    EXPECT_TRUE(order->_rightBtn->isHidden());
    ASSERT_TRUE(order->noContentTip());
    EXPECT_NE(nullptr, order->noContentTip()->superview());
    EXPECT_FALSE(Snapshot("myorder-empty").empty());
}

}  // namespace
