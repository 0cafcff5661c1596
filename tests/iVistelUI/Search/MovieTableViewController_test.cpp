// The movie result table's rows by movie type, and what a tap on a row does
// by the item's action, each with its click report.
#include "iVistelUI/Search/MovieTableViewController.h"

#include <map>

#include "QN/QNTextUtil.h"
#include "host/foundation/notification_center.h"
#include "iVistelUI/Search/search_fixture.h"
#include "iVistelUI/UserCenter/WebPageViewController.h"

namespace {

using fnd::Value;
using search_test::FakeDetailPage;
using search_test::Ids;
using search_test::ItemInfo;
using search_test::SearchTest;
using namespace movie_cell;

class MovieRowsTest : public SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        centre->setAnswer("getSearchResourceItemInfo:", [this](const Value& param) {
            auto it = items.find(param.at(1).int_value());
            return it == items.end() ? Value() : it->second;
        });
    }
    // The items found, by id, on the page's result table.
    void Show(std::map<int, Value> found) {
        items = std::move(found);
        Value::Array ids;
        for (const auto& [id, info] : items) ids.push_back(Value(id));
        field().becomeFirstResponder();
        field().setText("k");
        field().sendActionsForControlEvents(ui::ControlEventEditingChanged);
        ASSERT_TRUE(driver->pressReturn());
        Found("k", Value::array(std::move(ids)), Ids({}));
        driver->settle();
    }
    ui::TableViewCell& Row(int row) {
        ui::TableView& table = results().tableView();
        table.scrollToRowAtIndexPath({0, row}, ui::TableViewScrollPosition::top, false);
        driver->settle();
        return *table.cellForRowAtIndexPath({0, row});
    }
    static ui::Label& LabelOf(ui::TableViewCell& cell, int tag) { return *dynamic_cast<ui::Label*>(cell.viewWithTag(tag)); }
    // The information lines shown, in tag order.
    static std::vector<std::string> Lines(ui::TableViewCell& cell) {
        std::vector<std::string> lines;
        for (int tag = kFirstInfo; tag <= kLastInfo; ++tag)
            if (!cell.viewWithTag(tag)->isHidden()) lines.push_back(LabelOf(cell, tag).text().utf8());
        return lines;
    }
    std::map<int, Value> items;
};

// The information lines, score, title and poster follow the type; a cell
// reused for a movie after a news video has the laid-out poster again.
TEST_F(MovieRowsTest, RowsShowWhatTheirTypeShows) {
    struct Case {
        int type;
        float score;
        std::vector<std::string> lines;
        std::string scoreText;  // "" hidden
        int titleLines;
        ui::Rect poster;
    };
    const ui::Rect laidOut(kPosterX, kPosterY, kPosterWidth, kPosterHeight);
    const Case cases[] = {
        {5, 7.5f, {"类型: 喜剧", "地区: 中国", "年份: 2012"}, "7.5", 1, laidOut},
        {3, 0, {"主持：张三", "类型: 喜剧", "地区: 中国", "年份: 2012"}, "", 1, laidOut},
        {1, 6, {"导演：张三", "主演：李四", "类型: 喜剧", "地区: 中国", "年份: 2012"}, "6.0", 1, laidOut},
        {102, 9, {}, "", 2, ui::Rect(kPosterX, kPosterY + 30, 92, 69)},
        {1, 7.5f, {"导演：张三", "主演：李四", "类型: 喜剧", "地区: 中国", "年份: 2012"}, "7.5", 1, laidOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Show({{7, ItemInfo("片名", c.type, 0, "", c.score)}});
        ui::TableViewCell& cell = Row(0);
        EXPECT_EQ(Lines(cell), c.lines);
        ui::Label& score = LabelOf(cell, kScore);
        EXPECT_EQ(score.isHidden(), c.scoreText.empty());
        if (!c.scoreText.empty()) EXPECT_EQ(score.text().utf8(), c.scoreText);
        ui::Label& title = LabelOf(cell, kTitle);
        EXPECT_EQ(title.numberOfLines(), c.titleLines);
        EXPECT_EQ(title.frame().size.height, c.titleLines == 2 ? 40 : 20);
        EXPECT_EQ(cell.viewWithTag(kPoster)->frame(), c.poster);
        EXPECT_TRUE(cell.viewWithTag(kUnused)->isHidden());
    }
}

// A trailer shows its mark; the duration, when there is one, is the version text.
TEST_F(MovieRowsTest, TrailerMarkAndDurationOrVersionTag) {
    Value::Array trailer = ItemInfo("预告", 1).items();
    trailer[16] = Value("预告片");
    Value::Array tagged = ItemInfo("高清版", 1).items();
    tagged[16] = Value("HD");
    Show({{1, Value::array(trailer)}, {2, Value::array(tagged)}});
    results().movieListData()[0]->duration = fnd::UString("01:30");
    results().tableView().reloadData();
    ui::TableViewCell& first = Row(0);
    EXPECT_FALSE(first.viewWithTag(kTrailerMark)->isHidden());
    EXPECT_EQ(LabelOf(first, kVersion).text().utf8(), "01:30");
    EXPECT_TRUE(first.viewWithTag(kPosterBand)->isHidden());  // no poster read
    ui::TableViewCell& second = Row(1);
    EXPECT_TRUE(second.viewWithTag(kTrailerMark)->isHidden());
    EXPECT_EQ(LabelOf(second, kVersion).text().utf8(), "HD");
}

// A tap reports the click with the page's type and the item's id, then
// opens the item: its address outside the app (2, 3: the scheme it has),
// playback at once (4), the web page (1) or the detail page (others).
TEST_F(MovieRowsTest, TapsOpenByActionAfterTheClickReport) {
    StartReports();
    RecordUrlOpening();
    Show({{31, ItemInfo("外链", 1, 2, "https://127.0.0.1/a")},
          {32, ItemInfo("外链二", 1, 3, "127.0.0.1/b")},
          {33, ItemInfo("即播", 2, 4, "")},
          {34, ItemInfo("网页", 1, 1, "http://127.0.0.1/page")},
          {35, ItemInfo("影片", 3, 0, "")}});
    results().setTitle(fnd::UString("搜索"));
    for (int row : {0, 1, 2, 4, 3}) {  // the web page last: it covers the table
        ASSERT_TRUE(driver->tapRow(results().tableView(), {0, row}));
        driver->settle();
        FinishOpenings();
    }
    EXPECT_EQ(Opened(), (std::vector<std::string>{"https://127.0.0.1/a", "http://127.0.0.1/b"}));

    ASSERT_NE(facade(), nullptr);
    const Value& params = player->callBackVideoParams();
    ASSERT_GE(params.count(), 9u);  // the player layer adds its own after the nine
    EXPECT_EQ(Value::array(Value::Array(params.items().begin(), params.items().begin() + 9)), Value::array({Value(0), Value(33), Value(0), Value(qn_constructEpisodeUrl(33, 2)), Value("即播"),
                                    Value("简介"), Value(""), Value(0), Value(2)}));

    ui::ViewController* shown = ui::rootViewController(window());
    while (shown && shown->presentedViewController()) shown = shown->presentedViewController();
    auto* sheet = dynamic_cast<ui::NavigationController*>(shown);
    ASSERT_NE(sheet, nullptr);
    auto* web = dynamic_cast<WebPageViewController*>(sheet->topViewController());
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web->title()->utf8(), "网页");
    EXPECT_EQ(web->url(), "http://127.0.0.1/page");
    EXPECT_EQ(web->rootURL(), "http://127.0.0.1/page");

    ASSERT_EQ(FakeDetailPage::made().size(), 1u);
    const std::shared_ptr<MovieData>& copy = FakeDetailPage::made()[0]->movie;
    EXPECT_EQ(copy->movieId, 35);
    EXPECT_EQ(copy->movieType, 3);
    EXPECT_EQ(fnd::utf8_of(copy->name), "影片");
    EXPECT_NE(copy.get(), results().movieListData()[4].get());
    EXPECT_EQ(FakeDetailPage::made()[0]->parent.lock().get(), &results());

    // Reports travel side by side: compared by movie id, not by arrival.
    std::map<std::string, SearchTest::Report> clicks;
    for (SearchTest::Report& r : Reports("iphone_click", 5)) clicks[r["u9"]] = r;
    const std::pair<int, const char*> tapped[] = {{31, "外链"}, {32, "外链二"}, {33, "即播"}, {34, "网页"}, {35, "影片"}};
    ASSERT_EQ(clicks.size(), 5u);
    for (const auto& [id, name] : tapped) {
        SCOPED_TRACE(id);
        SearchTest::Report& r = clicks[std::to_string(id)];
        EXPECT_EQ(r["u7"], "6");
        EXPECT_EQ(r["u11"], std::to_string(id));
        EXPECT_EQ(r["u10"], std::string("id1:搜索,id2:") + name);
    }
}

// A new play record marks its movie seen; cleaning the history unmarks all.
TEST_F(MovieRowsTest, SeenMarksFollowThePlayHistory) {
    Show({{41, ItemInfo("甲", 1)}, {42, ItemInfo("乙", 1)}});
    Row(0);
    Row(1);
    Respond("rspAddHistoryRecord:", Value::array({Value(42), Value(0)}));
    EXPECT_FALSE(results().movieListData()[0]->seen);
    EXPECT_TRUE(results().movieListData()[1]->seen);
    results().movieListData()[0]->seen = true;
    fnd::NotificationCenter::default_center().post(MovieTableViewController::kCleanHistoryNotification);
    for (const auto& movie : results().movieListData()) EXPECT_FALSE(movie->seen);
}

}  // namespace
