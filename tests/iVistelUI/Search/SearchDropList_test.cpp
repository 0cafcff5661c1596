// The suggestion drop list: its rows are the last list given, and a chosen
// row is reported.
#include "iVistelUI/Search/SearchDropList.h"

#include "iVistelUI/Search/search_fixture.h"

namespace {

using search_test::SearchTest;

// Gives the list three sets of items and reads the table back, then taps the single row left. The
// tap is judged by its click report and by the navigation stack, which must still have the list on
// top.
TEST_F(SearchTest, TheDropListKeepsTheLastListAndReportsAChosenRow) {
    StartReports();
    auto list = std::make_shared<SearchDropList>();
    nav->pushViewController(list, false);
    driver->settle();
    ui::TableView& table = list->tableView();
    list->setListItems({});
    EXPECT_EQ(table.numberOfSections(), 1);
    EXPECT_EQ(table.numberOfRowsInSection(0), 0);
    list->setListItems({"功夫熊猫", "熊猫"});
    // No settle comes between these two calls. One row afterwards shows that a list takes the
    // place of the one before it; adding up would give 2 + 1 = 3.
    list->setListItems({"老友记"});
    ASSERT_EQ(table.numberOfSections(), 1);
    ASSERT_EQ(table.numberOfRowsInSection(0), 1);
    EXPECT_EQ(table.rectForRowAtIndexPath({0, 0}).size.height, SearchDropList::kRowHeight);
    driver->settle();
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 0})->textLabel().text().utf8(), "老友记");

    ASSERT_TRUE(driver->tapRow(table, {0, 0}));
    Report click = Reports("iphone_click", 1)[0];
    EXPECT_EQ(click["u7"], "6");
    EXPECT_EQ(click["u10"], "id1:老友记");
    EXPECT_EQ(click["u11"], "iPhoneSearch_AssociationButton");
    EXPECT_EQ(click.count("u9"), 0u);
    EXPECT_EQ(nav->topViewController(), list.get());  // nothing else happens
}

}  // namespace
