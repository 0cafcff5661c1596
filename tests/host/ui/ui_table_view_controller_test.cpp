// Table view controllers: the table they make and answer for, the reload
// at the first appearance, the selection cleared on coming back, and a
// fresh, wired table after a memory warning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/ui/driver.h"
#include "host/ui/navigation.h"
#include "host/ui/screen.h"
#include "host/ui/table_view_controller.h"

namespace ui {
namespace {

// A list of rows that writes the callbacks it hears into a log.
class ListController : public fnd::Subclass<ListController, TableViewController> {
public:
    // The function-local static builds the class record once and names TableViewController as its
    // base, which is what the is_kind_of check in the first test relies on.
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<ListController, TableViewController>("ListController");
        return cls;
    }
    using Subclass::Subclass;

    // Tests change this between appearances: the table goes on answering with the old count until
    // it reloads, so the count it gives tells whether it asked again.
    int rows = 30;
    std::vector<std::string> log;
    // Counted rather than logged, because the number of scroll steps is not fixed and would spoil
    // the exact comparisons of the log.
    int scrolls = 0;

    int tableViewNumberOfRowsInSection(TableView&, int) override { return rows; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& t, IndexPath p) override {
        // The pool may be empty, so a null result leads to a new cell under the same identifier.
        // The text is set in both cases, since a reused cell still carries another row's text.
        auto cell = t.dequeueReusableCellWithIdentifier("row");
        if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::default_style, "row");
        cell->textLabel().setText(fnd::UString("Row " + std::to_string(p.row)));
        return cell;
    }
    // 50 differs from the 44 points a row has when no height is given, so a content size in
    // fifties proves that the table asks this controller as its delegate.
    std::optional<float> tableViewHeightForRowAtIndexPath(TableView&, IndexPath) override { return 50.f; }
    void tableViewDidSelectRowAtIndexPath(TableView&, IndexPath p) override { log.push_back("didSelect " + to_string(p)); }
    void tableViewDidDeselectRowAtIndexPath(TableView&, IndexPath p) override { log.push_back("didDeselect " + to_string(p)); }
    void scrollViewDidScroll(ScrollView&) override { ++scrolls; }
    void scrollViewDidEndDragging(ScrollView&, bool) override { log.push_back("didEndDragging"); }
    void viewDidLoad() override { log.push_back("viewDidLoad"); }
};

TEST(TableViewControllerTest, ItsViewIsATableOfItsStyleThatItAnswersFor) {
    Driver driver;
    auto list = std::make_shared<ListController>(TableViewStyle::grouped);
    EXPECT_TRUE(list->is_kind_of(TableViewController::class_info()));
    EXPECT_TRUE(list->responds_to("tableView"));
    TableView& table = list->tableView();
    EXPECT_EQ(list->viewRef().get(), &table);
    EXPECT_EQ(table.style(), TableViewStyle::grouped);
    EXPECT_EQ(table.frame(), Screen::main().applicationFrame());
    EXPECT_EQ(table.autoresizingMask(), unsigned(FlexibleWidth | FlexibleHeight));
    // One viewDidLoad so far, with no window involved: asking for tableView() was enough to load
    // the view, and viewRef() did not load it again.
    EXPECT_EQ(list->log, (std::vector<std::string>{"viewDidLoad"}));

    setRootViewController(driver.window(), list);
    driver.settle();
    EXPECT_EQ(table.numberOfRowsInSection(0), 30);
    EXPECT_EQ(table.contentSize().height, 30 * 50 + 2 * TableView::kGroupedGap);
    ASSERT_NE(table.cellForRowAtIndexPath({0, 3}), nullptr);
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 3})->textLabel().text().utf8(), "Row 3");

    // Scroll and selection callbacks reach the controller.
    driver.dragScrollView(table, Point{0, 200});
    driver.settle();
    // A lower bound only: the drag and the slowing down after it report many offsets, and how many
    // is no part of the contract.
    EXPECT_GT(list->scrolls, 5);
    ASSERT_TRUE(driver.tapRow(table, {0, 6}));
    driver.settle();
    EXPECT_EQ(list->log, (std::vector<std::string>{"viewDidLoad", "didEndDragging", "didSelect [0, 6]"}));

    // A plain controller has an empty plain table.
    auto empty = std::make_shared<TableViewController>();
    EXPECT_EQ(empty->tableView().style(), TableViewStyle::plain);
    EXPECT_EQ(empty->tableView().numberOfSections(), 1);
    EXPECT_EQ(empty->tableView().numberOfRowsInSection(0), 0);
}

TEST(TableViewControllerTest, TheFirstAppearanceReloadsAndComingBackClearsTheSelection) {
    for (bool clears : {true, false}) {
        SCOPED_TRACE(clears ? "clears" : "keeps");
        Driver driver;
        auto list = std::make_shared<ListController>();
        list->setClearsSelectionOnViewWillAppear(clears);
        TableView& table = list->tableView();
        // Asking for the count here makes the table take in 30 rows before it appears. Without
        // this step the 12 below could come from a first load instead of a reload.
        EXPECT_EQ(table.numberOfRowsInSection(0), 30);
        list->rows = 12;  // changed after the table first asked
        auto nav = NavigationController::withRoot(list);
        setRootViewController(driver.window(), nav);
        driver.settle();
        EXPECT_EQ(table.numberOfRowsInSection(0), 12);
        EXPECT_EQ(table.contentSize().height, 12 * 50);

        ASSERT_TRUE(driver.tapRow(table, {0, 2}));
        nav->pushViewController(std::make_shared<ViewController>(), false);
        list->rows = 20;  // not reloaded by a later appearance
        nav->popViewControllerAnimated(false);
        driver.settle();
        EXPECT_EQ(table.numberOfRowsInSection(0), 12);
        // The push and pop bring the list back on screen, so the selection made by the tap
        // survives only when clearing is switched off.
        EXPECT_EQ(table.indexPathForSelectedRow().has_value(), !clears);
        std::vector<std::string> expected = {"viewDidLoad", "didSelect [0, 2]"};
        EXPECT_EQ(list->log, expected);  // a deselection in code tells no delegate
    }
}

TEST(TableViewControllerTest, AMemoryWarningGivesAFreshWiredTableAndAGivenTableIsWiredToo) {
    Driver driver;
    auto list = std::make_shared<ListController>();
    auto nav = NavigationController::withRoot(list);
    setRootViewController(driver.window(), nav);
    driver.settle();
    // Held weakly, since a shared pointer here would keep the old table alive and the expired()
    // check after the warning could not hold.
    std::weak_ptr<TableView> first = list->tableViewRef();
    nav->pushViewController(std::make_shared<ViewController>(), false);
    driver.settle();
    driver.memoryWarning();
    EXPECT_FALSE(list->isViewLoaded());
    EXPECT_TRUE(first.expired());

    list->rows = 7;
    nav->popViewControllerAnimated(false);
    driver.settle();
    TableView& second = list->tableView();
    EXPECT_NE(second.window(), nullptr);
    EXPECT_EQ(second.numberOfRowsInSection(0), 7);
    ASSERT_TRUE(driver.tapRow(second, {0, 1}));
    // Only the last entry is compared, because the log also holds the viewDidLoad calls and
    // whatever came before the tap.
    EXPECT_EQ(list->log.back(), "didSelect [0, 1]");

    auto given = std::make_shared<TableView>(Rect(0, 0, 320, 200));
    list->setTableView(given);
    EXPECT_EQ(list->viewRef(), given);
    // The count of 7 shows that the given table has the controller as its data source, and the row
    // height of 50 below shows that it is the delegate too.
    EXPECT_EQ(given->numberOfRowsInSection(0), 7);
    EXPECT_EQ(given->rectForRowAtIndexPath({0, 1}).size.height, 50);
}

}  // namespace
}  // namespace ui
