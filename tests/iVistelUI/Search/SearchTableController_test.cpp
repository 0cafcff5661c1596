// The keyword results: rows of the reply's ids filled from the module, the
// type tabs, the no-result grid of recommended titles, posters and seen
// marks, failures and late replies.
#include "iVistelUI/Search/SearchTableController.h"

#include "host/foundation/notification_center.h"
#include "host/ui/alert_view.h"
#include "iVistelUI/Search/search_fixture.h"

namespace {

using fnd::Value;
using search_test::Ids;
using search_test::ItemInfo;
using search_test::SearchTest;

class ResultsTest : public SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        // Item information by id: "m<id>", of type 1 for odd ids, 2 for even.
        centre->setAnswer("getSearchResourceItemInfo:", [](const Value& param) {
            int id = param.at(1).int_value();
            return ItemInfo("m" + std::to_string(id), id % 2 ? 1 : 2);
        });
        Search("熊猫");
    }
    void Search(const std::string& keyword) {
        if (!field().isFirstResponder()) field().becomeFirstResponder();
        field().setText(fnd::UString(keyword));
        field().sendActionsForControlEvents(ui::ControlEventEditingChanged);  // as typed
        ASSERT_TRUE(driver->pressReturn());
    }
    ui::View* Overlay() { return page->view().viewWithTag(1234321); }
    std::vector<std::string> RowNames() {
        std::vector<std::string> names;
        for (const auto& movie : results().movieListData()) names.push_back(fnd::utf8_of(movie->name));
        return names;
    }
};

// Three results and two recommended titles: three rows, each filled the
// first time it is drawn, the 54-point end row, and the tabs 全部(3) ...;
// a type's tab shows that type, 全部 the same entries again.
TEST_F(ResultsTest, ResultsFillTheTableAndTheTypeTabsSwitchIt) {
    ASSERT_NE(Overlay(), nullptr);
    centre->setAnswer("getSearchResourceCountsPerMovieType:",
                      Value::array({Value::array({Value(1), Value(2)}), Value::array({Value(2), Value(1)})}));
    Found("熊猫", Ids({11, 12, 13}), Ids({21, 22}));
    driver->settle();
    ui::TableView& table = results().tableView();
    EXPECT_FALSE(table.isHidden());
    EXPECT_EQ(Overlay(), nullptr);
    ASSERT_EQ(table.numberOfSections(), 2);
    EXPECT_EQ(table.numberOfRowsInSection(0), 3);
    EXPECT_EQ(table.numberOfRowsInSection(1), 1);
    EXPECT_EQ(table.rectForRowAtIndexPath({1, 0}).size.height, 54);
    EXPECT_EQ(table.rectForRowAtIndexPath({0, 0}).size.height, 148);
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"m11", "m12", "m13"}));  // drawn, so filled
    std::vector<Value> asked = centre->callsOf("getSearchResourceItemInfo:");
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0], Value::array({Value("熊猫"), Value(11)}));
    EXPECT_EQ(page->tabbar()->segmentAtIndex(0)->titleForState(ui::ControlStateNormal)->utf8(), "全部(3)");
    EXPECT_EQ(page->tabbar()->segmentAtIndex(2)->titleForState(ui::ControlStateNormal)->utf8(), "电视剧(1)");
    const std::vector<std::shared_ptr<MovieData>> all = results().movieListData();

    Value typeTwo = ItemInfo("m12", 2);
    Value::Array withId = typeTwo.items();
    withId.push_back(Value(12));
    centre->setAnswer("getMovieByMovieType:", Value::array({Value::array(withId)}));
    driver->tap(search_test::SearchTest::centerInWindow(*page->tabbar()->segmentAtIndex(2)));
    driver->settle();
    EXPECT_EQ(centre->callsOf("getMovieByMovieType:").back(), Value(2));
    ASSERT_EQ(results().movieListData().size(), 1u);
    EXPECT_EQ(results().movieListData()[0]->movieId, 12);
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"m12"}));

    driver->tap(search_test::SearchTest::centerInWindow(*page->tabbar()->segmentAtIndex(0)));
    driver->settle();
    EXPECT_EQ(results().movieListData(), all);  // the very entries, still filled
    EXPECT_EQ(centre->callsOf("getSearchResourceItemInfo:").size(), 4u);  // the type entry was filled once more
}

// No results: the no-result view with the recommended titles in a grid of
// three columns; a poster reply reloads that cell, 304 counting as success;
// the next search takes the view away before the overlay shows.
TEST_F(ResultsTest, NoResultsShowTheRecommendedGrid) {
    Found("熊猫", Ids({}), Ids({1, 2, 3, 4, 5, 6, 7}));
    driver->settle();
    ASSERT_NE(results().placeView(), nullptr);
    std::shared_ptr<ui::View> place = std::static_pointer_cast<ui::View>(results().placeView()->shared_from_this());
    EXPECT_FALSE(place->isHidden());
    EXPECT_TRUE(results().tableView().isHidden());
    EXPECT_EQ(place->frame().origin.y, 73);
    EXPECT_EQ(place->frame().size.height, page->view().frame().size.height - 73);
    QNGridView2& grid = *results().similarView();
    ASSERT_EQ(grid.numberOfRowsInSection(0), 3);
    std::vector<int> perRow;
    for (int row = 0; row < 3; ++row) {
        int n = 0;
        for (int column = 0; column < 3; ++column) n += grid.cellForRow(row, column) != nullptr;
        perRow.push_back(n);
    }
    EXPECT_EQ(perRow, (std::vector<int>{3, 3, 1}));
    auto* name = dynamic_cast<ui::Label*>(grid.cellForRow(2, 0)->viewWithTag(search_result::kCellName));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text().utf8(), "m7");

    const std::string poster = std::string(QN_RESOURCES_DIR) + "/default_poster_177_236.png";
    centre->clearCalls();
    Respond("rspSearchResultPoster:", Value::array({Value(""), Value(7), Value(poster), Value(304)}));
    driver->settle();
    ASSERT_NE(results().hotMovieDataList()[6]->thumbnailImage, nullptr);
    EXPECT_EQ(centre->callsOf("getSearchResourceItemInfo:").size(), 1u);  // only the cell at row 2, column 0 again
    auto* image = dynamic_cast<ui::ImageView*>(grid.cellForRow(2, 0)->viewWithTag(search_result::kCellPoster));
    EXPECT_EQ(image->image(), results().hotMovieDataList()[6]->thumbnailImage);
    EXPECT_FALSE(grid.cellForRow(2, 0)->viewWithTag(search_result::kCellMark)->isHidden());

    page->hotKeySelected(fnd::UString("老友"));  // a history row chosen: no text change before the search
    page->refresh();
    EXPECT_EQ(results().placeView(), nullptr);
    EXPECT_EQ(place->superview(), nullptr);
    EXPECT_NE(Overlay(), nullptr);
}

// A failed search alerts and changes nothing; a reply for an earlier
// keyword is dropped.
TEST_F(ResultsTest, FailuresAlertAndLateRepliesAreDropped) {
    Found("熊猫", Ids({11}), Ids({}));
    driver->settle();
    Search("老友");
    Found("熊猫", Ids({13, 15}), Ids({}));  // the first keyword's answer again, late
    driver->settle();
    EXPECT_NE(Overlay(), nullptr);
    EXPECT_EQ(results().movieListData().size(), 1u);

    Respond("rspSearchMovieResult:", Value::array({Value(""), Value(), Value(), Value(-1), Value("搜索失败")}));
    driver->settle();
    EXPECT_EQ(Overlay(), nullptr);
    EXPECT_NE(driver->dump().find(SearchTableController::kFailureMessage), std::string::npos);
    EXPECT_EQ(results().movieListData().size(), 1u);
    EXPECT_TRUE(driver->tapText("确定"));
    driver->settle();

    // A poster that failed is asked for again when its row is drawn next.
    results().movieListData()[0]->reqThumbnail = true;
    Respond("rspSearchResultPoster:", Value::array({Value(""), Value(11), Value(""), Value(-1)}));
    EXPECT_FALSE(results().movieListData()[0]->reqThumbnail);
}

// The player's end of an online playback marks the first entry of that id
// seen when the history keeps its bookmark.
TEST_F(ResultsTest, APlaybackEndMarksTheEntrySeen) {
    Found("熊猫", Ids({11, 11, 12}), Ids({}));
    driver->settle();
    fnd::NotificationCenter::default_center().post(SearchTableController::kMovieSeenNotification, nullptr, Value(11));
    EXPECT_FALSE(results().movieListData()[0]->seen);  // no bookmark
    centre->setAnswer("movieHasBookmark:", Value(true));
    fnd::NotificationCenter::default_center().post(SearchTableController::kMovieSeenNotification, nullptr, Value(11));
    EXPECT_TRUE(results().movieListData()[0]->seen);
    EXPECT_FALSE(results().movieListData()[1]->seen);
    EXPECT_EQ(centre->callsOf("movieHasBookmark:").back(),
              Value::array({Value(static_cast<unsigned long long>(11)), Value(0)}));
}

}  // namespace
