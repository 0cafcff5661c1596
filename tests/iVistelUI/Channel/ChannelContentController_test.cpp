// The channel grid on the toolkit's driver: set-up, the exact list request,
// paging by the pull-up footer, replies of other combinations and channels,
// the cache file of page 1, cells and posters, and a tap that opens the
// movie's detail page.
#include "iVistelUI/Channel/ChannelContentController.h"

#include <unistd.h>

#include <cstring>
#include <functional>

#include "QN/QNFramework.h"
#include "QN/QNTextUtil.h"
#include "QN/QNReachability.h"
#include "QN/QNUI/QNUI.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "host/device_info.h"
#include "host/foundation/archive.h"
#include "host/foundation/app_life.h"
#include "host/foundation/data_root.h"
#include "host/foundation/notification_center.h"
#include "host/foundation/reachability.h"
#include "host/ui/label.h"
#include "host/ui/screen.h"
#include "host/usage_analytics.h"
#include "iVistelUI-HD/LogicLayer.h"
#include "iVistelUI-HD/recording_player_facade.h"
#include "iVistelUI/Channel/channel_fixture.h"
#include "support/recording_url_opener.h"

namespace {

using fnd::Value;

// Stands in for the movie detail page under its class name.
class FakeDetailPage : public fnd::Subclass<FakeDetailPage, ui::ViewController> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls =
            fnd::Class::make<FakeDetailPage, ui::ViewController>("MovieDetailViewController", [](auto& ops) {
                ops.def("initWithMovieData:", [](FakeDetailPage& self, const Value& movie) {
                    self.movie = movie.object_as<MovieData>();
                    made().push_back(std::static_pointer_cast<FakeDetailPage>(self.shared_from_this()));
                });
            });
        return cls;
    }
    static std::vector<std::shared_ptr<FakeDetailPage>>& made() {
        static std::vector<std::shared_ptr<FakeDetailPage>> pages;
        return pages;
    }
    std::shared_ptr<MovieData> movie;
};

// A movie record of a list reply: id, action, name, version info, score, poster URL.
Value Record(int id, int action = 0, const std::string& versionInfo = "", float score = 7.5f) {
    return Value::array({Value(id), Value(action), Value(""), Value("m" + std::to_string(id)), Value("简介"),
                         Value("2013"), Value("导演"), Value("演员"), Value(""), Value(""), Value(""), Value(score),
                         Value(0), Value(versionInfo), Value(0), Value(1), Value("http://127.0.0.1:9/p.jpg"),
                         Value("")});
}

// A filter record: title, name, then options [shown, -, flag, reported].
Value Filter(const std::string& name, std::initializer_list<int> flags) {
    Value::Array record{Value(name), Value(name + "_en")};
    int i = 0;
    for (int flag : flags) {
        std::string text = name + std::to_string(i++);
        record.push_back(Value::array({Value(text), Value(""), Value(flag), Value(text + "_r")}));
    }
    return Value::array(std::move(record));
}

Value Orders(std::initializer_list<int> flags) {
    Value::Array orders;
    int i = 0;
    for (int flag : flags) {
        std::string text = "o" + std::to_string(i++);
        orders.push_back(Value::array({Value(text), Value(flag), Value(text + "_r")}));
    }
    return Value::array(std::move(orders));
}

class ChannelGridTest : public channel_test::ChannelTest {
protected:
    std::vector<std::pair<std::string, Value>> CentreTable() const override {
        return {{"reqRefreshChannel:", Value()},
                {"getChannelDisplayInfo:", Value::array({Value(0)})},
                {"getChannelFilters:", Value::array({Filter("地区", {0, 1}), Filter("类型", {0, 0, 0})})},
                {"getChannelOrders:", Orders({0, 0})},
                {"reqChannelMovieList:", Value()},
                {"getSelectedFilterDescrition:", Value("c3_o0_f1_-1.json")},
                {"reqChannelPoster:", Value()},
                {"getIsAboardIp:", Value(false)},
                {"movieHasBookmark:", Value(false)}};
    }
    std::vector<std::string> CentreResponses() const override {
        return {"rspRefreshChannel:", "rspChannelMovieList:", "rspChannelPoster:"};
    }

    void SetUp() override {
        ChannelTest::SetUp();
        ui::registerClassByName(FakeDetailPage::class_info());
        FakeDetailPage::made().clear();
        grid = ChannelContentController::create(3, "movie");
    }
    void TearDown() override {
        ui::unregisterClassByName("MovieDetailViewController");
        FakeDetailPage::made().clear();
        ui::setRootViewController(window(), nullptr);
        grid.reset();
        ChannelTest::TearDown();
    }

    // The grid shown in the window; it asks to set the channel up.
    void Show() {
        ui::setRootViewController(window(), grid);
        driver->settle();
    }
    void Respond(const std::string& name, const Value& value) {
        ASSERT_TRUE(centre->respond(name, value));
        driver->runPosted();
        driver->settle();
    }
    void SetUpChannel(int result = 0) { Respond("rspRefreshChannel:", Value::array({Value(3), Value(result)})); }
    // A list reply for channel 3: page, total pages, cache name, then the movies.
    void List(int page, int total, const std::string& cache, const std::vector<Value>& movies, int channel = 3,
              int result = 0) {
        Value::Array reply{Value(channel), Value(page), Value(result), Value(0), Value(total), Value(0), Value(cache)};
        for (const Value& m : movies) reply.push_back(m);
        Respond("rspChannelMovieList:", Value::array(std::move(reply)));
    }
    static std::vector<Value> Movies(int first, int count) {
        std::vector<Value> out;
        for (int i = 0; i < count; ++i) out.push_back(Record(first + i));
        return out;
    }
    std::vector<int> Shown() const {
        std::vector<int> ids;
        for (const auto& m : grid->channelContextData()) ids.push_back(m->movieId);
        return ids;
    }
    void PullUp() {
        grid->gridViewRefreshStateDidChangedOnFooter(*grid->channelContentGridView(), QNRefreshGridBeyond);
        grid->gridViewRefreshStateDidChangedOnFooter(*grid->channelContentGridView(), QNRefreshGridRefreshing);
        driver->settle();
    }
    std::string Dump() { return driver->dump(); }
    // The filter panel's bars, top to bottom.
    std::vector<QNSegmentedControl*> Bars() {
        std::vector<QNSegmentedControl*> bars;
        std::function<void(ui::View&)> walk = [&](ui::View& v) {
            if (auto* s = dynamic_cast<QNSegmentedControl*>(&v); s && v.tag() == channel_grid::kFilterBarSegments)
                bars.push_back(s);
            for (const auto& sub : v.subviews()) walk(*sub);
        };
        if (grid->channelFilterBackground()) walk(*grid->channelFilterBackground());
        return bars;
    }
    ui::Point CentreOf(ui::View& v) { return v.convertPointToView(ui::Point{v.bounds().mid_x(), v.bounds().mid_y()}, nullptr); }
    void TapFilterButton() {
        ASSERT_NE(grid->filterButton(), nullptr);
        driver->tap(CentreOf(*grid->filterButton()));
        driver->settle();
    }
    // Chooses an option of the bar as a tap on its segment would.
    void Choose(QNSegmentedControl& bar, int option) {
        bar.setSelectedSegmentIndex(option);
        driver->runPosted();
    }
    bool MaskTakesTouches() { return grid->channelMaskView() && grid->channelMaskView()->isUserInteractionEnabled(); }

    std::shared_ptr<ChannelContentController> grid;
};

// The set-up's filters and orders decide the first list request: the last
// flagged option of each filter (none: -1), the last flagged order (none: 0).
TEST_F(ChannelGridTest, SetUpGivesTheExactListRequest) {
    struct Case {
        Value filters, orders, request;
    } cases[] = {
        {Value::array({Filter("地区", {0, 1}), Filter("类型", {0, 0, 0})}), Orders({0, 0}),
         Value::array({Value(3), Value(1), Value(0), Value(1), Value(-1)})},
        {Value::array({Filter("地区", {1, 0, 1})}), Orders({1, 0, 1}),
         Value::array({Value(3), Value(1), Value(2), Value(2)})},
        {Value::array({}), Orders({0, 1, 0}), Value::array({Value(3), Value(1), Value(1)})},
    };
    Show();
    ASSERT_EQ(centre->callsOf("reqRefreshChannel:"), std::vector<Value>{Value(3)});
    for (const Case& c : cases) {
        centre->setAnswer("getChannelFilters:", c.filters);
        centre->setAnswer("getChannelOrders:", c.orders);
        SetUpChannel();
        EXPECT_EQ(centre->callsOf("reqChannelMovieList:").back(), c.request);
    }
    EXPECT_EQ(grid->channelFilters().size(), 0u);
    EXPECT_EQ(grid->orderSegmented().options.size(), 3u);
    EXPECT_EQ(grid->orderSegmented().options[1], (std::pair<std::string, std::string>("o1", "o1_r")));
}

// A failed set-up asks no list and offers 重试, which asks the set-up again.
TEST_F(ChannelGridTest, FailedSetUpOffersRetry) {
    Show();
    SetUpChannel(-1);
    EXPECT_TRUE(centre->callsOf("reqChannelMovieList:").empty());
    EXPECT_NE(Dump().find("获取频道页过滤条件失败"), std::string::npos);
    EXPECT_EQ(grid->filterButton(), nullptr);
    EXPECT_EQ(grid->orderSegmentedBar(), nullptr);
    ASSERT_TRUE(driver->tapText("重试"));
    driver->settle();
    EXPECT_EQ(centre->callsOf("reqRefreshChannel:").size(), 2u);
}

// Page 1 fills the grid and its cache file; a pull-up asks page 2, which is
// appended; on the last page the footer says so and asks nothing. A failed
// page is asked again by the next pull-up.
TEST_F(ChannelGridTest, PagesFollowThePullUpToTheLast) {
    Show();
    SetUpChannel();
    List(1, 3, "c3_o0_f1_-1.json", Movies(100, 18));
    EXPECT_EQ(grid->channelContextData().size(), 18u);
    const std::string cache = fnd::DataRoot::current().tmp() + "/c3_o0_f1_-1.json";
    std::string bytes, error;
    ASSERT_TRUE(fnd::read_file(cache, bytes, &error)) << error;
    std::optional<Value> stored = fnd::KeyedUnarchiver::unarchive(bytes, &error);
    ASSERT_TRUE(stored) << error;
    EXPECT_EQ(stored->count(), 18u);

    PullUp();
    EXPECT_EQ(centre->callsOf("reqChannelMovieList:").back(), Value::array({Value(3), Value(2), Value(0), Value(1), Value(-1)}));
    List(2, 3, "", {}, 3, -1);  // failed: the same page again
    PullUp();
    EXPECT_EQ(centre->callsOf("reqChannelMovieList:").back().at(1), Value(2));
    List(2, 3, "c3_o0_f1_-1.json", Movies(200, 18));
    PullUp();
    List(3, 3, "c3_o0_f1_-1.json", Movies(300, 4));
    EXPECT_EQ(grid->channelContextData().size(), 40u);
    EXPECT_EQ(grid->channelContextData().back()->movieId, 303);

    const size_t asked = centre->callsOf("reqChannelMovieList:").size();
    PullUp();
    EXPECT_EQ(centre->callsOf("reqChannelMovieList:").size(), asked);
    auto* status = dynamic_cast<ui::Label*>(grid->channelContentGridView()->refreshFooter()->viewWithTag(100));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text().utf8(), ChannelContentController::kLastPageText);
}

// A reply for page 2 or later of a filter or sort order no longer selected
// (its module's description names the other combination) is dropped: it
// neither joins the new list nor changes its page count.
TEST_F(ChannelGridTest, LatePagesOfAnEarlierCombinationAreDropped) {
    struct Step {
        const char* what;
        int page, total;
        const char* cache;
        int first, count;
        size_t shown;   // movies shown afterwards
        int pages;      // the page count afterwards
    };
    // Each reply in turn, and what the grid shows after it.
    auto Replay = [&](const auto& steps) {
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            List(step.page, step.total, step.cache, Movies(step.first, step.count));
            EXPECT_EQ(step.shown, Shown().size());
            EXPECT_EQ(step.pages, grid->totalPageCount());
        }
    };
    Show();
    SetUpChannel();
    List(1, 3, "c3_o0_f1_-1.json", Movies(100, 18));
    PullUp();  // page 2 of the first filter asked
    TapFilterButton();
    centre->setAnswer("getSelectedFilterDescrition:", Value("c3_o0_f0_-1.json"));
    Choose(*Bars().at(0), 0);
    grid->hideFilterButtonPlanel();
    const Step afterFilter[] = {
        {"the new filter's page 1", 1, 5, "c3_o0_f0_-1.json", 200, 4, 4, 5},
        {"the old filter's late page 2", 2, 3, "c3_o0_f1_-1.json", 150, 18, 4, 5},
        {"the old filter's late page 3", 3, 3, "c3_o0_f1_-1.json", 160, 2, 4, 5},
    };
    Replay(afterFilter);
    EXPECT_EQ(200, Shown().front());
    PullUp();
    EXPECT_EQ(Value(2), centre->callsOf("reqChannelMovieList:").back().at(1));
    centre->setAnswer("getSelectedFilterDescrition:", Value("c3_o1_f0_-1.json"));
    Choose(*grid->orderSegmentedBar(), 1);
    const Step afterOrder[] = {
        {"the new order's page 1", 1, 2, "c3_o1_f0_-1.json", 300, 3, 3, 2},
        {"the old order's late page 2", 2, 5, "c3_o0_f0_-1.json", 210, 18, 3, 2},
    };
    Replay(afterOrder);
    EXPECT_EQ((std::vector<int>{300, 301, 302}), Shown());
}

// A page-1 reply of the combination shown replaces the movies; one of
// another combination only writes its cache; replies of another channel
// change nothing. No movies in all: the no-result label.
TEST_F(ChannelGridTest, PageOneRepliesOfOtherCombinationsAndChannelsAreDropped) {
    Show();
    SetUpChannel();
    List(1, 2, "c3_o0_f1_-1.json", Movies(100, 3));
    List(1, 2, "c3_o0_f1_-1.json", Movies(110, 2));  // a refresh
    EXPECT_EQ(Shown(), (std::vector<int>{110, 111}));
    List(1, 2, "c3_o1_f0_-1.json", Movies(120, 2));  // an older filter's late reply
    EXPECT_EQ(Shown(), (std::vector<int>{110, 111}));
    std::string bytes;
    EXPECT_TRUE(fnd::read_file(fnd::DataRoot::current().tmp() + "/c3_o1_f0_-1.json", bytes));
    List(1, 2, "c3_o0_f1_-1.json", Movies(130, 2), 4);
    EXPECT_EQ(Shown(), (std::vector<int>{110, 111}));
    List(1, 2, "../escape.json", Movies(140, 1), 4);
    EXPECT_FALSE(fnd::read_file(fnd::DataRoot::current().root() + "/escape.json", bytes));

    List(1, 0, "c3_o0_f1_-1.json", {});
    EXPECT_TRUE(Shown().empty());
    ASSERT_NE(grid->noResultLabel(), nullptr);
    EXPECT_EQ(static_cast<ui::Label*>(grid->noResultLabel())->text().utf8(), ChannelContentController::kNoResultText);
}

// Cells: badges by version info and score; posters asked at rest, a reply
// for a moved index ignored; a tap opens the detail page with the movie's
// copy, a tap past the end nothing.
TEST_F(ChannelGridTest, CellsPostersAndTapOpensTheDetailPage) {
    Show();
    SetUpChannel();
    QNRefreshGridView& view = *grid->channelContentGridView();
    ASSERT_NE(view.viewWithTag(kQNLoadingViewTag), nullptr);
    List(1, 1, "c3_o0_f1_-1.json", {Record(1, 0, "预告片"), Record(2, 0, "", 0), Record(3)});
    driver->advance(1);  // the overlay fades out
    EXPECT_EQ(view.viewWithTag(kQNLoadingViewTag), nullptr);
    ui::View* first = view.cellForRow(0, 0);
    ui::View* second = view.cellForRow(0, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(first->viewWithTag(channel_grid::kCellTrailer)->isHidden());
    EXPECT_TRUE(first->viewWithTag(channel_grid::kCellSuperHD)->isHidden());
    EXPECT_EQ(static_cast<ui::Label*>(first->viewWithTag(channel_grid::kCellScore))->text().utf8(), "7.5");
    EXPECT_EQ(static_cast<ui::Label*>(second->viewWithTag(channel_grid::kCellScore))->text().utf8(), "");
    EXPECT_TRUE(second->viewWithTag(channel_grid::kCellTrailer)->isHidden());
    std::vector<Value> posters = centre->callsOf("reqChannelPoster:");
    ASSERT_EQ(posters.size(), 3u);  // once a movie, however often drawn
    EXPECT_EQ(posters[1], Value::array({Value(3), Value(2), Value("http://127.0.0.1:9/p.jpg"), Value("poster.jpg"),
                                        Value(int(view.tag())), Value(1)}));
    Respond("rspChannelPoster:", Value::array({Value(3), Value(0), Value(9), Value("/tmp/x.jpg"), Value(0), Value(1)}));
    EXPECT_FALSE(grid->channelContextData()[1]->thumbnailPath.has_value() &&
                 !grid->channelContextData()[1]->thumbnailPath->utf8().empty());
    Respond("rspChannelPoster:", Value::array({Value(3), Value(-1), Value(2), Value(""), Value(0), Value(1)}));
    EXPECT_FALSE(grid->channelContextData()[1]->reqThumbnail);

    ui::Rect r = second->convertRectToView(second->bounds(), nullptr);
    driver->tap({r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2});
    driver->settle();
    ASSERT_EQ(FakeDetailPage::made().size(), 1u);
    EXPECT_EQ(FakeDetailPage::made()[0]->movie->movieId, 2);
    EXPECT_EQ(fnd::utf8_of(FakeDetailPage::made()[0]->movie->name), "m2");
    grid->gridViewDidSelectCellAtRowColumn(view, 1, 0);  // past the end
    EXPECT_EQ(FakeDetailPage::made().size(), 1u);
}

// The set-up adds the sort-order bar and the filter button; the button opens
// the panel with one bar per filter of two or more options (a filter of one
// still takes its row), each on its default; a second press, a tap beside the
// bars and the grid leaving the screen close it.
TEST_F(ChannelGridTest, FilterPanelOpensWithItsBarsAndCloses) {
    centre->setAnswer("getChannelFilters:",
                      Value::array({Filter("地区", {0, 1}), Filter("年代", {1}), Filter("类型", {0, 0, 0})}));
    centre->setAnswer("getChannelOrders:", Orders({0, 1, 0}));
    Show();
    SetUpChannel();
    ASSERT_NE(grid->orderSegmentedBar(), nullptr);
    EXPECT_EQ(grid->orderSegmentedBar()->numberOfSegments(), 3);
    EXPECT_EQ(grid->orderSegmentedBar()->selectedSegmentIndex(), 1);
    EXPECT_EQ(grid->orderSegmentedBar()->segmentAtIndex(2)->titleForState(ui::ControlStateNormal)->utf8(), "o2");

    TapFilterButton();
    ASSERT_NE(grid->channelFilterBackground(), nullptr);
    EXPECT_TRUE(grid->filterButton()->isSelected());
    EXPECT_EQ(grid->channelMaskView()->bounds().size.height, 3 * 44.f);
    std::vector<QNSegmentedControl*> bars = Bars();
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0]->numberOfSegments(), 2);
    EXPECT_EQ(bars[0]->selectedSegmentIndex(), 1);
    EXPECT_EQ(bars[1]->numberOfSegments(), 3);
    EXPECT_EQ(bars[1]->selectedSegmentIndex(), -1);
    EXPECT_FALSE(MaskTakesTouches());

    TapFilterButton();
    EXPECT_EQ(grid->channelFilterBackground(), nullptr);
    EXPECT_FALSE(grid->filterButton()->isSelected());
    TapFilterButton();
    const ui::Rect below = grid->channelMaskView()->convertRectToView(grid->channelMaskView()->bounds(), nullptr);
    driver->tap(ui::Point{below.mid_x(), below.max_y() + 40});
    driver->settle();
    EXPECT_EQ(grid->channelFilterBackground(), nullptr);
    TapFilterButton();
    grid->viewWillRemove();
    EXPECT_EQ(grid->channelFilterBackground(), nullptr);
    EXPECT_FALSE(grid->filterButton()->isSelected());
}

// A filter change shows the cached page 1 of the new combination at once and
// asks it again; the bars are masked until the next list reply or 2 s. Of two
// quick changes only the last one's reply fills the grid. The grid keeps its
// place on a filter change and goes to the top on an order change. Without a
// cache and a network: the no-result label and no request.
TEST_F(ChannelGridTest, FilterAndOrderChangesShowTheCacheAndAskAgain) {
    Show();
    SetUpChannel();
    List(1, 2, "c3_o0_f1_-1.json", Movies(100, 12));
    TapFilterButton();
    QNSegmentedControl& area = *Bars().at(0);
    QNRefreshGridView& view = *grid->channelContentGridView();
    view.setContentOffset(ui::Point{0, 120}, false);

    centre->setAnswer("getSelectedFilterDescrition:", Value("c3_o0_f0_-1.json"));
    Choose(area, 0);
    EXPECT_TRUE(Shown().empty());  // nothing cached: the loading overlay
    EXPECT_EQ(centre->callsOf("reqChannelMovieList:").back(), Value::array({Value(3), Value(1), Value(0), Value(0), Value(-1)}));
    EXPECT_TRUE(MaskTakesTouches());
    EXPECT_EQ(view.contentOffset().y, 120);
    driver->advance(ChannelContentController::kFilterMaskDelay);
    EXPECT_FALSE(MaskTakesTouches());

    centre->setAnswer("getSelectedFilterDescrition:", Value("c3_o0_f1_-1.json"));
    Choose(area, 1);  // shown before: from its cache at once
    EXPECT_EQ(Shown().size(), 12u);
    EXPECT_EQ(Shown().front(), 100);
    EXPECT_EQ(centre->callsOf("reqChannelMovieList:").back().at(3), Value(1));
    List(1, 2, "c3_o0_f0_-1.json", Movies(200, 2));  // the first change's late reply
    EXPECT_EQ(Shown().front(), 100);
    EXPECT_FALSE(MaskTakesTouches());
    List(1, 2, "c3_o0_f1_-1.json", Movies(300, 3));
    EXPECT_EQ(Shown(), (std::vector<int>{300, 301, 302}));

    grid->hideFilterButtonPlanel();
    view.setContentOffset(ui::Point{0, 120}, false);
    centre->setAnswer("getSelectedFilterDescrition:", Value("c3_o1_f1_-1.json"));
    Choose(*grid->orderSegmentedBar(), 1);
    EXPECT_EQ(view.contentOffset().y, 0);
    EXPECT_EQ(centre->callsOf("reqChannelMovieList:").back(), Value::array({Value(3), Value(1), Value(1), Value(1), Value(-1)}));

    wifi->set({{"lo", "127.0.0.1", true, true}});
    QNReachability::useInterfaceSource(wifi);
    delegate->objAssistLayer = AssistLayer::create();
    const size_t asked = centre->callsOf("reqChannelMovieList:").size();
    TapFilterButton();
    centre->setAnswer("getSelectedFilterDescrition:", Value("c3_o1_f0_-1.json"));
    Choose(*Bars().at(0), 0);
    EXPECT_TRUE(Shown().empty());
    ASSERT_NE(grid->noResultLabel(), nullptr);
    EXPECT_EQ(centre->callsOf("reqChannelMovieList:").size(), asked);
}

// The grid's page view is named after its channel; back in the foreground a
// grid whose set-up failed sets up again, and without a network an empty one
// shows the no-network view and asks nothing.
TEST_F(ChannelGridTest, PageViewAndForeground) {
    host::usage_analytics_reset();
    Show();
    SetUpChannel(-1);
    ui::setRootViewController(window(), nullptr);
    driver->settle();
    EXPECT_EQ(host::usage_analytics_record().page_views,
              (std::vector<std::string>{"begin PageChannel_movie", "end PageChannel_movie"}));
    ui::setRootViewController(window(), grid);
    driver->settle();
    const size_t asked = centre->callsOf("reqRefreshChannel:").size();
    SetUpChannel(-1);

    fnd::NotificationCenter::default_center().post(fnd::application_will_enter_foreground, nullptr);
    driver->settle();
    EXPECT_EQ(centre->callsOf("reqRefreshChannel:").size(), asked + 1);
    SetUpChannel(-1);

    wifi->set({{"lo", "127.0.0.1", true, true}});
    QNReachability::useInterfaceSource(wifi);
    delegate->objAssistLayer = AssistLayer::create();
    fnd::NotificationCenter::default_center().post(fnd::application_will_enter_foreground, nullptr);
    driver->settle();
    EXPECT_EQ(centre->callsOf("reqRefreshChannel:").size(), asked + 1);
    EXPECT_NE(grid->noNetworkView(), nullptr);
}

// A tap by the movie's action: 2 and 3 hand the address (or the detail
// address) to the system, 4 plays the episode address, autoplay plays the
// detail address, others open the detail page; abroad every tap plays the
// notice clip.
TEST_F(ChannelGridTest, TapsFollowTheMoviesAction) {
    test_support::RecordingUrlOpener opener(root);
    auto movie = [](int id, int action, const std::string& actionUrl, const std::string& detailUrl, int autoplay) {
        Value::Array r = Record(id, action).items();
        r[2] = Value(actionUrl), r[9] = Value(detailUrl), r[14] = Value(autoplay);
        return Value::array(std::move(r));
    };
    Show();
    SetUpChannel();
    List(1, 1, "c3_o0_f1_-1.json",
         {movie(1, 2, "http://127.0.0.1:9/a", "", 0), movie(2, 3, "", "http://127.0.0.1:9/d", 0),
          movie(3, 4, "", "", 0), movie(4, 0, "", "http://127.0.0.1:9/v4", 1), movie(5, 0, "", "", 0)});
    QNRefreshGridView& view = *grid->channelContentGridView();
    // Each play's parameters, taken while its player lives (the next play replaces it).
    auto& made = shell_test::RecordingPlayerFacade::made();
    std::vector<Value> plays;
    auto tap = [&](int i) {
        const size_t before = made.size();
        grid->gridViewDidSelectCellAtRowColumn(view, i / 3, i % 3);
        driver->settle();
        opener.finishOpenings();
        for (size_t k = before; k < made.size(); ++k)
            if (auto facade = made[k].lock()) plays.push_back(facade->params);
    };
    for (int i = 0; i < 5; ++i) tap(i);
    EXPECT_EQ(opener.opened(), (std::vector<std::string>{"http://127.0.0.1:9/a", "http://127.0.0.1:9/d"}));
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays[0].at(0), Value(0));
    EXPECT_EQ(plays[0].at(1), Value(3));
    EXPECT_EQ(plays[0].at(3), Value(qn_constructEpisodeUrl(3, 1)));
    EXPECT_EQ(plays[1].at(3), Value("http://127.0.0.1:9/v4"));
    ASSERT_EQ(FakeDetailPage::made().size(), 1u);
    EXPECT_EQ(FakeDetailPage::made()[0]->movie->movieId, 5);

    centre->setAnswer("getIsAboardIp:", Value(true));
    tap(4);
    ASSERT_EQ(plays.size(), 3u);
    EXPECT_EQ(plays[2].at(0), Value(7));
    EXPECT_EQ(FakeDetailPage::made().size(), 1u);
}

// "mvsn" marks a movie with a bookmark seen, and its cell shows it; clearing
// the bookmarks unmarks every movie.
TEST_F(ChannelGridTest, MovieSeenNoticeMarksItsCell) {
    Show();
    SetUpChannel();
    List(1, 1, "c3_o0_f1_-1.json", Movies(40, 3));
    ui::View* cell = grid->channelContentGridView()->cellForRow(0, 1);
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->viewWithTag(channel_grid::kCellSeen)->isHidden());
    centre->setAnswer("movieHasBookmark:", Value(true));
    fnd::NotificationCenter::default_center().post("mvsn", nullptr, Value(41));
    driver->settle();
    EXPECT_TRUE(grid->channelContextData()[1]->seen);
    EXPECT_FALSE(grid->channelContextData()[0]->seen);
    cell = grid->channelContentGridView()->cellForRow(0, 1);
    EXPECT_FALSE(cell->viewWithTag(channel_grid::kCellSeen)->isHidden());
    fnd::NotificationCenter::default_center().post("SETTINGCLEARBOOKMARKNOTIFICATION", nullptr);
    EXPECT_FALSE(grid->channelContextData()[1]->seen);
}

}  // namespace
