// The sectioned list screen on the shell's theme (theme 0 of the delegate's
// table, the build's artwork as the main bundle): the answers of the building
// operations at and past the edges, the section headers, the rows' arrow
// across cell reuse, and a table that changes only on refreshView.
#include "iVistelUI/Common/BaseTableViewController.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "host/ui/image.h"
#include "host/ui/label.h"
#include "iVistelUI-HD/ThemeLib.h"
#include "iVistelUI/support/screen_harness.h"

namespace {

// Each test gets a fresh screen under the theme and works on it in two halves: calls that build
// the section and row data, which need no view, and checks on the table once it is loaded. Show
// makes the screen the window's root and settles the driver, so cells exist before Cell asks for
// one. Data built before Show is taken by the first load. Data changed after it reaches the table
// through refreshView, and a settle then lays the cells out.
class BaseTableTest : public screen_test::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        UseTheme(QN_RESOURCES_DIR);
        screen = std::make_shared<BaseTableViewController>();
    }
    // The screen as the window's root, laid out.
    void Show() {
        ui::setRootViewController(window(), screen);
        driver->settle();
    }
    // Hands back the table's own cell object, not a copy, so its address can be compared before
    // and after a reload to recognise a reused cell.
    ui::TableViewCell* Cell(int section, int row) { return screen->tableView().cellForRowAtIndexPath({section, row}); }

    std::shared_ptr<BaseTableViewController> screen;
};

TEST_F(BaseTableTest, BuildingAnswersIndexesAndRefusesOutOfRange) {
    // -1 is the refusal of every call here that answers an index; with no section made, even index
    // 0 is out of range.
    EXPECT_EQ(screen->addItemOnSec(0, "a", false), -1) << "no section yet";
    EXPECT_EQ(screen->addSection("first"), 0);
    EXPECT_EQ(screen->addSection(std::nullopt), 1);
    // Inserting at 0 pushes the two earlier sections to 1 and 2.
    EXPECT_EQ(screen->inserSection("zero", 0), 0);
    // With three sections the insert positions are 0 to 3: 4 would leave a gap and is refused,
    // while 3 below appends.
    EXPECT_EQ(screen->inserSection("past", 4), -1);
    EXPECT_EQ(screen->inserSection("neg", -1), -1);
    EXPECT_EQ(screen->inserSection("end", 3), 3);
    ASSERT_EQ(screen->sectionCount(), 4);
    EXPECT_EQ(*screen->getSectionInfoAtIndex(1)->strTitle, "first");
    // A missing title stays missing and is not turned into an empty one; the header height depends
    // on that difference.
    EXPECT_FALSE(screen->getSectionInfoAtIndex(2)->strTitle.has_value());

    EXPECT_EQ(screen->addItemOnSec(1, "r0", false), 0);
    EXPECT_EQ(screen->addItemOnSec(1, "r1", true), 1);
    // Moves r0 and r1 to rows 1 and 2, so the arrow given to r1 is looked for at row 2 below.
    EXPECT_EQ(screen->insertItemOnSec(1, 0, "r-1", false), 0);
    EXPECT_EQ(screen->insertItemOnSec(1, 4, "far", false), -1);
    EXPECT_EQ(screen->insertItemOnSec(9, 0, "nowhere", false), -1);
    EXPECT_EQ(screen->getCellInfoAtSection(1, 0)->strText, "r-1");
    EXPECT_TRUE(screen->getCellInfoAtSection(1, 2)->bHasArrow);
    // Reading stops one short of inserting: with three rows, 3 is a valid insert position but
    // holds no row, so the answer is null.
    EXPECT_EQ(screen->getCellInfoAtSection(1, 3), nullptr);
    EXPECT_EQ(screen->getCellInfoAtSection(1, -1), nullptr);
    EXPECT_EQ(screen->getSectionInfoAtIndex(-1), nullptr);
    EXPECT_EQ(screen->getSectionInfoAtIndex(4), nullptr);

    EXPECT_FALSE(screen->deleteItemOnSec(1, 3));
    EXPECT_TRUE(screen->deleteItemOnSec(1, 0));
    EXPECT_EQ(screen->getCellInfoAtSection(1, 0)->strText, "r0");
    EXPECT_FALSE(screen->clearItemsOnSec(7));
    // Clearing takes the rows but leaves the section in its place; its title is still found after
    // section 0 is deleted.
    EXPECT_TRUE(screen->clearItemsOnSec(1));
    EXPECT_EQ(screen->getCellInfoAtSection(1, 0), nullptr);

    EXPECT_FALSE(screen->deleteSection(-1));
    EXPECT_FALSE(screen->deleteSection(4));
    EXPECT_TRUE(screen->deleteSection(0));
    EXPECT_EQ(*screen->getSectionInfoAtIndex(0)->strTitle, "first");
    screen->clearAllSections();
    EXPECT_EQ(screen->sectionCount(), 0);
}

TEST_F(BaseTableTest, HeadersTakeTheThemeHeightUnlessTheTitleIsEmpty) {
    screen->addSection("");
    screen->addSection(std::nullopt);
    screen->addSection("设置");
    for (int s = 0; s < 3; ++s) screen->addItemOnSec(s, "row", false);
    Show();
    ui::TableView& table = screen->tableView();
    // Only the empty title collapses the header. The section without a title keeps the full 32, so
    // nullopt and "" must not be swapped for each other.
    EXPECT_EQ(table.rectForHeaderInSection(0).size.height, 0);
    EXPECT_EQ(table.rectForHeaderInSection(1).size.height, 32);
    EXPECT_EQ(table.rectForHeaderInSection(2).size.height, 32);

    std::shared_ptr<ui::View> header = screen->tableViewViewForHeaderInSection(table, 2);
    const float w = screen->view().frame().size.width;
    EXPECT_EQ(header->frame(), ui::Rect(0, 0, w, 32));
    ASSERT_EQ(header->subviews().size(), 1u);
    auto* label = dynamic_cast<ui::Label*>(header->subviews()[0].get());
    ASSERT_NE(label, nullptr);
    // The label starts 10 from the left and runs to the right edge, hence w - 10; 4 above and 4
    // below leave 24 of the 32.
    EXPECT_EQ(label->frame(), ui::Rect(10, 4, w - 10, 24));
    EXPECT_EQ(label->text().utf8(), "设置");
    EXPECT_TRUE(label->font().bold);
    EXPECT_EQ(label->font().size, 18);
    EXPECT_EQ(label->textColor(), ui::Color::white());
}

TEST_F(BaseTableTest, TheArrowIsKeptOnReuseAndDroppedForARowWithout) {
    screen->addSection("");
    screen->addItemOnSec(0, "with", true);
    screen->addItemOnSec(0, "also", true);
    screen->addItemOnSec(0, "plain", false);
    Show();
    // Holds the arrows as shared pointers, so an old arrow stays alive and a newly made one cannot
    // turn up at its address and pass for it.
    std::map<ui::TableViewCell*, std::shared_ptr<ui::View>> arrows;
    for (int row : {0, 1}) {
        ui::TableViewCell* cell = Cell(0, row);
        ASSERT_NE(cell, nullptr);
        std::shared_ptr<ui::View> arrow = cell->accessoryView();
        ASSERT_NE(arrow, nullptr) << row;
        EXPECT_EQ(arrow->tag(), BaseTableViewController::kArrowTag);
        EXPECT_EQ(arrow->frame().size, ui::Size(10, 15));
        EXPECT_EQ(cell->accessoryType(), ui::TableViewCellAccessoryType::disclosure_indicator);
        EXPECT_EQ(cell->textLabel().textColor(), ui::Color::rgba255(128, 128, 128));
        EXPECT_EQ(cell->selectionStyle(), ui::TableViewCellSelectionStyle::gray);
        arrows[cell] = arrow;
    }
    // An arrow row sets both the accessory view and the type, so a plain row must have neither.
    EXPECT_EQ(Cell(0, 2)->accessoryView(), nullptr);
    EXPECT_EQ(Cell(0, 2)->accessoryType(), ui::TableViewCellAccessoryType::none);

    // Reloaded with the two arrow rows, a reused cell that had an arrow keeps that view.
    screen->deleteItemOnSec(0, 2);
    // The deletion changed only the data; the reload and the settle bring the table into line with
    // it.
    screen->refreshView();
    driver->settle();
    int kept = 0;
    for (int row : {0, 1}) {
        ui::TableViewCell* cell = Cell(0, row);
        ASSERT_NE(cell, nullptr);
        // A reload may hand a cell to a different row, so the old arrow is looked up by cell and
        // not by row. A cell not seen before has nothing to compare.
        if (auto it = arrows.find(cell); it != arrows.end()) {
            EXPECT_EQ(cell->accessoryView(), it->second) << row;
            ++kept;
        }
        EXPECT_EQ(cell->accessoryView()->tag(), BaseTableViewController::kArrowTag);
    }
    EXPECT_GT(kept, 0) << "no cell was reused";

    // The rows replaced by rows without arrows, the reused cells lose theirs.
    screen->clearItemsOnSec(0);
    screen->addItemOnSec(0, "one", false);
    screen->addItemOnSec(0, "two", false);
    screen->refreshView();
    driver->settle();
    for (int row : {0, 1}) {
        ui::TableViewCell* cell = Cell(0, row);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->accessoryView(), nullptr) << row;
        EXPECT_EQ(cell->accessoryType(), ui::TableViewCellAccessoryType::none);
    }
    // Without a reused arrow cell the loop above would pass on fresh cells alone and prove nothing
    // about removal.
    EXPECT_TRUE(arrows.count(Cell(0, 0)) + arrows.count(Cell(0, 1)) > 0) << "no arrow cell was reused";
}

TEST_F(BaseTableTest, TheTableChangesOnlyOnRefreshView) {
    screen->refreshView();  // no view yet: nothing is loaded for it
    EXPECT_FALSE(screen->isViewLoaded());
    Show();
    ui::TableView& table = screen->tableView();
    // The background is an image pattern, so the check is for the pattern's presence and not for a
    // colour value.
    EXPECT_EQ(table.backgroundColor()->pattern != nullptr, true);
    EXPECT_EQ(table.separatorColor(), ui::Color::rgba255(192, 192, 192));
    screen->addSection("list");
    screen->addItemOnSec(0, "one", false);
    driver->settle();
    // The table still has the count from its load, when there was no section; even a settle does
    // not make it ask again.
    EXPECT_EQ(table.numberOfSections(), 0);
    EXPECT_TRUE(table.visibleCells().empty());
    screen->refreshView();
    driver->settle();
    ASSERT_EQ(table.visibleCells().size(), 1u);
    EXPECT_EQ(Cell(0, 0)->textLabel().text().utf8(), "one");
}

// One picture takes in a titled and an empty-titled section, and rows with and without an arrow.
TEST_F(BaseTableTest, Snapshot) {
    screen->addSection("常规");
    screen->addItemOnSec(0, "清除缓存", false);
    screen->addItemOnSec(0, "帮助", true);
    screen->addSection("");
    screen->addItemOnSec(1, "关于", true);
    Show();
    screen->refreshView();
    driver->settle();
    // Checks only that a result came back; no picture is compared in this test.
    EXPECT_FALSE(Snapshot("base_table").empty());
}

}  // namespace
