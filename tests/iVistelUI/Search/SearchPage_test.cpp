// Snapshots of the search page's states for people to look at, each with
// its tree dump: the history, the hot keywords, results of three movies of
// two types, and the recommended grid of an empty result.
#include "iVistelUI/Search/iPhoneSearchViewControllerList.h"

#include "iVistelUI/Search/search_fixture.h"

namespace {

using fnd::Value;
using search_test::Ids;
using search_test::ItemInfo;
using search_test::SearchTest;

// Puts the page into one state after another and has Shoot check the texts in its tree dump and
// write a snapshot. The answers set up here stand in for the search module, so the ids a test
// passes to Found decide the titles, types and tabs that appear.
class SearchPageSnapshots : public SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        centre->setAnswer("getSearchResourceItemInfo:", [](const Value& param) {
            // The parameter is the keyword followed by the id. The id picks the name by its
            // remainder, so 1 gives 熊猫总动员 and 5 gives 小熊猫; id 3 alone is of type 2.
            const int id = param.at(1).int_value();
            const char* names[] = {"功夫熊猫", "熊猫总动员", "熊猫家族", "大熊猫", "熊猫传奇", "小熊猫"};
            Value::Array info = ItemInfo(names[id % 6], id == 3 ? 2 : 1, 0, "", 7.5f + float(id % 3) * 0.5f).items();
            info[16] = Value(id == 3 ? "更新至12集" : "高清");
            return Value::array(info);
        });
        // Two of type 1 and one of type 2, which agrees with ids 1, 2 and 3 in ResultStates and
        // gives the tabs 电影(2) and 电视剧(1).
        centre->setAnswer("getSearchResourceCountsPerMovieType:",
                          Value::array({Value::array({Value(1), Value(2)}), Value::array({Value(2), Value(1)})}));
        Respond("rspSearchHotKeywords:",
                Value::array({Value::array({Value::array({Value("今日"), Value::array({Value("功夫熊猫"), Value("老友记"),
                                                                                    Value("甄嬛传")})})}),
                              Value(0), Value("")}));
    }
    void Shoot(const std::string& name, const std::vector<std::string>& texts) {
        driver->settle();
        std::string dump = driver->dump();
        // EXPECT rather than ASSERT, so a missing text still leaves a snapshot to look at.
        for (const std::string& text : texts) EXPECT_NE(dump.find(text), std::string::npos) << name << ": " << text;
        EXPECT_FALSE(Snapshot(name).empty()) << name;
    }
};

TEST_F(SearchPageSnapshots, KeywordStates) {
    Shoot("search_hot", {"热门搜索", "功夫熊猫", "老友记", "甄嬛传"});
    fnd::UserDefaults::standard().set_object(iPhoneSearchViewControllerList::kHistoryKey,
                                             Value::array({Value("甄嬛传"), Value("老友记"), Value("熊猫")}));
    // The page is already showing when the defaults change, so the history has to be read again by
    // hand.
    page->loadHistoryWord();
    field().becomeFirstResponder();
    field().resignFirstResponder();  // the history stays once editing began; the keyboard goes
    page->setViewTitle();
    page->keywordTable()->reloadData();
    Shoot("search_history", {"搜索历史", "熊猫", "老友记", "甄嬛传", "清空搜索历史"});
}

TEST_F(SearchPageSnapshots, ResultStates) {
    field().becomeFirstResponder();
    field().setText("熊猫");
    field().sendActionsForControlEvents(ui::ControlEventEditingChanged);
    ASSERT_TRUE(driver->pressReturn());
    Found("熊猫", Ids({1, 2, 3}), Ids({4}));
    Shoot("search_results", {"全部(3)", "电影(2)", "电视剧(1)", "熊猫总动员", "导演：张三"});

    field().becomeFirstResponder();
    field().setText("没有");
    field().sendActionsForControlEvents(ui::ControlEventEditingChanged);
    ASSERT_TRUE(driver->pressReturn());
    // An empty result list with five recommended ids brings up the grid; the names looked for
    // belong to ids 1, 3 and 5.
    Found("没有", Ids({}), Ids({1, 2, 3, 4, 5}));
    Shoot("search_no_result", {"熊猫总动员", "大熊猫", "小熊猫"});
}

}  // namespace
