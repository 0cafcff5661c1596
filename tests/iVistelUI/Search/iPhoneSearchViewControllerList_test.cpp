// The search page: what typing asks of the search module, the keyword
// table's modes, the history in the user defaults, and the type tabs.
#include "iVistelUI/Search/iPhoneSearchViewControllerList.h"

#include <set>

#include "QN/QNUI/UIImage+QNUI.h"
#include "iVistelUI/Search/search_fixture.h"

namespace {

using fnd::Value;
using search_test::SearchTest;
using Page = iPhoneSearchViewControllerList;

std::vector<std::string> Texts(const std::vector<Value>& values) {
    std::vector<std::string> out;
    for (const Value& v : values) out.push_back(v.text());
    return out;
}

// One suggestion request per change, with the trimmed text; nothing for
// blank text or while an input method composes.
TEST_F(SearchTest, TypingAsksForSuggestionsOfTheTrimmedText) {
    struct Case {
        const char* typed;
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {"abc", {"a", "ab", "abc"}},
        {" abc ", {"a", "ab", "abc", "abc"}},
        {"\u3000\u4e2d\t", {"\u4e2d", "\u4e2d"}},  // full-width space and tab are white space
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        field().setText("");
        centre->clearCalls();
        Type(c.typed);
        EXPECT_EQ(Texts(centre->callsOf("reqKeywordAssociationList:")), c.asked);
        EXPECT_FALSE(page->deleteSearchWord()->isHidden());
    }

    field().setText("");
    centre->clearCalls();
    page->deleteSearchWord()->setHidden(true);
    ASSERT_TRUE(driver->compose("ni"));
    ASSERT_TRUE(driver->compose("nih"));
    EXPECT_TRUE(centre->callsOf("reqKeywordAssociationList:").empty());
    EXPECT_TRUE(page->deleteSearchWord()->isHidden());  // not updated while composing
    EXPECT_TRUE(results().tableView().isHidden());
    EXPECT_TRUE(page->tabbar()->isHidden());
    ASSERT_TRUE(driver->type("\u4f60"));  // the chosen word ends the composition
    EXPECT_EQ(Texts(centre->callsOf("reqKeywordAssociationList:")), (std::vector<std::string>{"\u4f60"}));
}

// 19 units are asked for; 20 or more are cut to 18 in the field with no
// request, never through a surrogate pair.
TEST_F(SearchTest, LongTextIsCutAt18WithoutSplittingACharacter) {
    struct Case {
        std::string text;
        std::string field;  // after the change
        bool asked;
    };
    const Case cases[] = {
        {std::string(19, 'a'), std::string(19, 'a'), true},
        {std::string(20, 'b'), std::string(18, 'b'), false},
        {std::string(17, 'c') + "\U0001F600" + "cc", std::string(17, 'c'), false},  // the emoji spans units 17 and 18
        {std::string(16, 'd') + "\U0001F600" + "dd", std::string(16, 'd') + "\U0001F600", false},
    };
    Type("x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        centre->clearCalls();
        field().setText(fnd::UString(c.text));
        field().sendActionsForControlEvents(ui::ControlEventEditingChanged);
        EXPECT_EQ(field().text().utf8(), c.field);
        EXPECT_EQ(centre->callsOf("reqKeywordAssociationList:").size(), c.asked ? 1u : 0u);
        if (!c.asked) EXPECT_EQ(page->searchTextString().utf8(), c.field);
    }
}

// A suggestion reply for another text than the one typed last is dropped;
// a short reply keeps the list.
TEST_F(SearchTest, SuggestionRepliesOfAnotherTextAreDropped) {
    Type("ab");
    Respond("rspSearchAssociationResult:", Value::array({Value("a"), Value::array({Value("a1")})}));
    EXPECT_TRUE(page->hotSearchResultsArray().empty());
    Respond("rspSearchAssociationResult:", Value::array({Value("ab"), Value::array({Value("ab1"), Value("ab2")})}));
    EXPECT_EQ(KeywordRows(), (std::vector<std::string>{"ab1", "ab2"}));
    // The module answers with the text percent-encoded as it asked for it.
    Respond("rspSearchAssociationResult:", Value::array({Value("%61%62"), Value::array({Value("ab3")})}));
    EXPECT_EQ(KeywordRows(), (std::vector<std::string>{"ab3"}));
    Respond("rspSearchAssociationResult:", Value::array({Value("ab"), Value()}));  // a failed reply: no suggestions
    EXPECT_TRUE(KeywordRows().empty());
    Respond("rspSearchAssociationResult:", Value::array({}));
    EXPECT_TRUE(KeywordRows().empty());
    EXPECT_EQ(page->keywordMode(), Page::KeywordMode::suggestions);
}

// A chosen keyword longer than 25 units is searched with its first 25 and
// shown whole; it becomes the newest history entry.
TEST_F(SearchTest, AChosenKeywordIsSearchedWithItsFirst25Units) {
    const std::string longer(30, 'k');
    Type("k");
    Respond("rspSearchAssociationResult:", Value::array({Value("k"), Value::array({Value(longer)})}));
    ASSERT_TRUE(driver->tapRow(keywords(), {0, 0}));
    EXPECT_EQ(Texts(centre->callsOf("reqSearchByKeyword:")), (std::vector<std::string>{std::string(25, 'k')}));
    EXPECT_EQ(field().text().utf8(), longer);
    EXPECT_EQ(StoredHistory(), (std::vector<std::string>{longer}));
    EXPECT_TRUE(page->assistView()->isHidden());
    EXPECT_FALSE(field().isFirstResponder());
}

// The mode, its title and the table's frame follow the text, the editing
// flag and the history.
TEST_F(SearchTest, TheKeywordTableShowsHotHistoryOrSuggestions) {
    Respond("rspSearchHotKeywords:",
            Value::array({Value::array({Value::array({Value("g1"), Value::array({Value("h1"), Value("h2")})}),
                                        Value::array({Value("g2"), Value::array({Value("h3")})})}),
                          Value(0), Value("")}));
    EXPECT_EQ(page->loadingState(), 2u);
    const ui::Rect area = page->assistView()->frame();
    struct Case {
        const char* name;
        std::vector<std::string> history;
        bool focus;
        const char* text;
        Page::KeywordMode mode;
        const char* title;
        ui::Rect frame;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"unfocused", {"x"}, false, "", Page::KeywordMode::hot, "热门搜索",
         ui::Rect(0, 22, area.size.width, area.size.height - 22), {"h1", "h2", "h3"}},
        {"focused, no history", {}, true, "", Page::KeywordMode::hot, "热门搜索",
         ui::Rect(0, 22, area.size.width, area.size.height - 22), {"h1", "h2", "h3"}},
        {"focused with history", {"old", "new"}, true, "", Page::KeywordMode::history, "搜索历史",
         ui::Rect(0, 22, area.size.width, area.size.height - 60), {"new", "old"}},
        {"typed", {"old"}, true, "s", Page::KeywordMode::suggestions, nullptr,
         ui::Rect(0, 0, area.size.width, area.size.height), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Value::Array stored;
        for (const std::string& h : c.history) stored.push_back(Value(h));
        fnd::UserDefaults::standard().set_object(Page::kHistoryKey, Value::array(stored));
        nav->popViewControllerAnimated(false);
        driver->settle();
        nav->pushViewController(page, false);  // appearing reloads the history and drops the flag
        driver->settle();
        field().setText("");
        if (c.focus) driver->tap(centerInWindow(field()));
        if (*c.text) ASSERT_TRUE(driver->type(c.text));
        page->setViewTitle();
        keywords().reloadData();
        EXPECT_EQ(page->keywordMode(), c.mode);
        EXPECT_EQ(keywords().frame(), c.frame);
        if (c.title) EXPECT_EQ(page->viewTitle()->text().utf8(), c.title);
        EXPECT_EQ(KeywordRows(), c.rows);
        EXPECT_EQ(page->clearBackgroundView()->isHidden(), c.mode != Page::KeywordMode::history);
        field().resignFirstResponder();
    }
}

// The return key stores the field's text as typed, newest last, each once,
// at most ten; the search takes the trimmed text.
TEST_F(SearchTest, ReturnSearchesAndKeepsTheHistory) {
    for (const char* keyword : {"a", "b", "a"}) {
        field().setText("");
        Type(keyword);
        ASSERT_TRUE(driver->pressReturn());
    }
    EXPECT_EQ(StoredHistory(), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(Texts(centre->callsOf("reqSearchByKeyword:")), (std::vector<std::string>{"a", "b", "a"}));

    field().setText("");
    Type("  spaced ");
    ASSERT_TRUE(driver->pressReturn());
    EXPECT_EQ(centre->callsOf("reqSearchByKeyword:").back().text(), "spaced");
    EXPECT_EQ(StoredHistory().back(), "  spaced ");

    // Blank text searches nothing and only gives up the keyboard.
    size_t searches = centre->callsOf("reqSearchByKeyword:").size();
    field().setText("");
    Type("   ");
    ASSERT_TRUE(driver->pressReturn());
    EXPECT_EQ(centre->callsOf("reqSearchByKeyword:").size(), searches);
    EXPECT_FALSE(field().isFirstResponder());

    for (int i = 0; i < 10; ++i) page->addHistoryItemToArray(fnd::UString("k" + std::to_string(i)));
    EXPECT_EQ(page->historyArray().size(), 10u);
    EXPECT_EQ(page->historyArray().front().utf8(), "k0");  // "b", "a" and "  spaced " went first

    // A history entry with spaces is searched with them.
    page->addHistoryItemToArray(fnd::UString(" s "));
    page->saveHistoryWord();
    Found("spaced", search_test::Ids({1}), search_test::Ids({}));
    page->onRtnBtnClick();  // from the results back to keyword entry, the field focused: the history shows
    driver->settle();
    ASSERT_EQ(page->keywordMode(), Page::KeywordMode::history);
    ASSERT_TRUE(driver->tapRow(keywords(), {0, 0}));
    EXPECT_EQ(centre->callsOf("reqSearchByKeyword:").back().text(), " s ");
}

// A left swipe puts a history row in delete mode; its button removes that
// entry; a touch elsewhere cancels. Clearing all asks first.
TEST_F(SearchTest, HistoryRowsAreDeletedOneByOneOrAllAfterConfirming) {
    fnd::UserDefaults::standard().set_object(Page::kHistoryKey,
                                             Value::array({Value("one"), Value("two"), Value("three")}));
    page->loadHistoryWord();
    driver->tap(centerInWindow(field()));
    driver->settle();
    ASSERT_EQ(KeywordRows(), (std::vector<std::string>{"three", "two", "one"}));

    ui::TableViewCell* cell = keywords().cellForRowAtIndexPath({0, 1});
    ASSERT_NE(cell, nullptr);
    ui::View* remove = cell->viewWithTag(Page::kRowDeleteButtonTag);
    ui::View* label = cell->viewWithTag(Page::kKeywordLabelTag);
    const float x = label->frame().origin.x;
    ui::Point middle = centerInWindow(*cell);
    driver->swipe({middle.x + 80, middle.y}, {middle.x - 40, middle.y});
    driver->settle();
    ASSERT_FALSE(remove->isHidden());
    EXPECT_EQ(label->frame().origin.x, x - Page::kRowSlide);
    driver->tap({160, 250});  // elsewhere: cancelled
    driver->settle();
    EXPECT_TRUE(remove->isHidden());
    EXPECT_EQ(label->frame().origin.x, x);

    driver->swipe({middle.x + 80, middle.y}, {middle.x - 40, middle.y});
    driver->settle();
    ASSERT_FALSE(remove->isHidden());
    driver->tap(centerInWindow(*remove));
    driver->settle();
    EXPECT_EQ(StoredHistory(), (std::vector<std::string>{"one", "three"}));
    EXPECT_EQ(KeywordRows(), (std::vector<std::string>{"three", "one"}));

    for (const char* button : {"取消", "确定"}) {
        page->clickAllDelete();
        driver->settle();
        ASSERT_NE(driver->dump().find("您确定需要清空搜索历史吗？"), std::string::npos);
        ASSERT_TRUE(driver->tapText(button));
        driver->settle();
    }
    EXPECT_TRUE(StoredHistory().empty());
    EXPECT_EQ(page->keywordMode(), Page::KeywordMode::hot);
}

// The type tabs: all results first, then one tab a counted type, sized by
// how many there are and centred in 320 points.
TEST_F(SearchTest, TypeTabsAreSizedAndTitledByTheCountedTypes) {
    struct Case {
        Value counts;
        int total;
        std::vector<std::string> titles;
        float segment, barWidth, barX;
    };
    auto Count = [](int type, int n) { return Value::array({Value(type), Value(n)}); };
    const Case cases[] = {
        {Value::array({Count(1, 2), Count(2, 1), Count(3, 4)}), 7, {"全部(7)", "电影(2)", "电视剧(1)", "综艺(4)"}, 75,
         270, 25},
        {Value::array({Count(3, 1), Count(42, 2)}), 3, {"全部(3)", "综艺(1)", "其他(2)"}, 90, 270, 25},
        {Value::array({Count(5, 1)}), 1, {"全部(1)", "纪录片(1)"}, 90, 180, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.titles[0]);
        centre->setAnswer("getSearchResourceCountsPerMovieType:", c.counts);
        page->setupSegmentControl(c.total);
        driver->settle();
        QNSegmentedControl& bar = *page->tabbar();
        EXPECT_FALSE(bar.isHidden());
        EXPECT_TRUE(page->assistView()->isHidden());
        EXPECT_EQ(bar.frame().origin.x, c.barX);
        EXPECT_EQ(bar.frame().size.width, c.barWidth);
        ASSERT_EQ(bar.numberOfSegments(), int(c.titles.size()));
        for (size_t i = 0; i < c.titles.size(); ++i) {
            std::shared_ptr<ui::Button> segment = bar.segmentAtIndex(int(i));
            EXPECT_EQ(segment->titleForState(ui::ControlStateNormal)->utf8(), c.titles[i]);
            EXPECT_EQ(segment->frame().size.width, c.segment);
            EXPECT_EQ(segment->tag(), i == 0 ? 0 : c.counts.at(i - 1).at(0).int_value());
        }
        EXPECT_EQ(bar.selectedSegmentIndex(), 0);
        EXPECT_TRUE(bar.segmentAtIndex(0)->isSelected());
        // The position image stays the pressed background; the plain and the selected ones are replaced.
        for (unsigned state : {ui::ControlStateNormal, ui::ControlStateHighlighted, ui::ControlStateSelected})
            EXPECT_NE(bar.segmentAtIndex(1)->backgroundImageForState(state), nullptr);
    }
}

// Back leaves the page from keyword entry; from the results it returns to
// keyword entry with an empty, focused field.
TEST_F(SearchTest, BackReturnsToKeywordEntryThenLeaves) {
    Type("q");
    ASSERT_TRUE(driver->pressReturn());
    search_test::SearchTest::Found("q", search_test::Ids({1}), search_test::Ids({}));
    driver->settle();
    ASSERT_FALSE(results().tableView().isHidden());
    page->onRtnBtnClick();
    driver->settle();
    EXPECT_TRUE(results().tableView().isHidden());
    EXPECT_FALSE(page->assistView()->isHidden());
    EXPECT_TRUE(page->tabbar()->isHidden());
    EXPECT_EQ(field().text().utf8(), "");
    EXPECT_TRUE(field().isFirstResponder());
    EXPECT_EQ(nav->topViewController(), page.get());
    page->onRtnBtnClick();
    driver->settle();
    EXPECT_NE(nav->topViewController(), page.get());
}

// The page's reports: its view, a search by return (the text escaped), a
// chosen row, and the failures of the keyword replies.
TEST_F(SearchTest, ThePageReportsViewsSearchesAndFailures) {
    StartReports();
    nav->popViewControllerAnimated(false);
    page = iPhoneSearchViewControllerList::create();
    nav->pushViewController(page, false);
    driver->settle();
    Reports("iphone_pv", 1);

    Respond("rspSearchHotKeywords:", Value::array({Value(), Value(-1), Value("")}));
    Type("a b%");
    Respond("rspSearchAssociationResult:", Value::array({Value("a b%")}));
    ASSERT_TRUE(driver->pressReturn());
    std::vector<Report> actions = Reports("iphone_action", 2);
    std::multiset<std::string> names;
    for (Report& r : actions) names.insert(r["u7"]);
    EXPECT_EQ(names, (std::multiset<std::string>{"search_association_failed", "search_hot_failed"}));

    std::vector<Report> views = Reports("iphone_pv", 2);
    std::multiset<std::string> pages;
    for (Report& r : views) pages.insert(r["u7"] + ":" + r["u9"]);
    // The page's text went escaped once by the page, once more by the report.
    EXPECT_EQ(pages, (std::multiset<std::string>{"6:", "7:a%20b%25"}));
}

}  // namespace
