// The kit's sectioned table controller, driven on the toolkit's tree: the
// list operations in and out of range (a table of steps), the header
// heights and header view, the rows with the kit arrow and its reuse, and
// the snapshot of a settings table with arrows.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QN/QNUI/QNTableViewController.h"
#include "host/ui/label.h"
#include "host/ui/navigation.h"
#include "qnui_fixture.h"

namespace qnui_test {
namespace {

using ui::Rect;

fnd::UString U(const char* s) { return fnd::UString(s); }

// Base of the table tests. It fixes the header height, colours and arrow image that the kit reads
// from the configuration, and writes the section list as one line of text, so that each operation
// can be checked against the whole list.
class SectionsTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        auto config = QNFramework::getConfig();
        saved_block_ = config->QNVC();
        // The copy keeps the other values of the block. Only the header height is replaced before
        // it is written back.
        _tagSQNValueConfig block = saved_block_;
        block.fQNTableHeaderDefHeight = 32;
        config->setQNVC(block);
        config->imgTableAccessArrow = "table_accessory_arrow";
        config->clrQNTableBK = QNColor{64 / 255.f, 72 / 255.f, 84 / 255.f, 1};
        config->clrQNTableSep = QNColor{192 / 255.f, 192 / 255.f, 192 / 255.f, 1};
        config->clrQNTableSecText = QNColor{1, 1, 1, 1};
        config->clrQNTableText = QNColor{128 / 255.f, 128 / 255.f, 128 / 255.f, 1};
        // Made last, so that anything the controller reads from the configuration while it is
        // built is already in place.
        tvc = std::make_shared<QNTableViewController>();
    }
    void TearDown() override {
        auto config = QNFramework::getConfig();
        config->setQNVC(saved_block_);
        config->imgTableAccessArrow.clear();
        // The image name and colours are emptied here, not restored from a saved copy. Only the
        // value block is put back as it was.
        config->clrQNTableBK = config->clrQNTableSep = config->clrQNTableSecText = config->clrQNTableText = std::nullopt;
        KitTest::TearDown();
    }
    // Titles and rows as text: "A[x,y>] [] C[]", ">" marking an arrow.
    std::string shape() const {
        std::string s;
        for (const auto& sec : tvc->sections()) {
            if (!s.empty()) s += " ";
            // A missing title prints "-" and an empty one prints nothing, because the controller
            // treats the two differently when it comes to headers.
            s += sec->strTitle ? sec->strTitle->utf8() : "-";
            s += "[";
            // Rows are joined by commas in list order, so a row inserted at the wrong place shows
            // up as clearly as a lost one.
            for (size_t i = 0; i < sec->arSectionCells.size(); ++i)
                s += (i ? "," : "") + sec->arSectionCells[i]->strText->utf8() + (sec->arSectionCells[i]->bHasArrow ? ">" : "");
            s += "]";
        }
        return s;
    }
    std::shared_ptr<QNTableViewController> tvc;

private:
    _tagSQNValueConfig saved_block_;
};

TEST_F(SectionsTest, ListOperationsAnswerPositionsAndLeaveTheListAloneOutOfRange) {
    tvc->clearAllSections();  // empty: nothing happens
    // The answer column holds a position for adding and inserting, with -1 for a refusal, and 0 or
    // 1 for deleting and clearing.
    struct Step {
        const char* what;
        std::function<int()> act;  // its answer, a bool as 0 or 1
        int answer;
        const char* shape;
    };
    auto& c = *tvc;
    // Each step starts from the list the one before left, so a step cannot be moved or dropped
    // alone. Inserting at the end is allowed: a row at 2 joins two rows and answers 2. One further
    // is refused, as with a section at 4 among three. Deleting is stricter, since the index must
    // name an existing entry: row 3 of three rows (0 to 2) fails.
    const Step steps[] = {
        {"add A", [&] { return c.addSection(U("A")); }, 0, "A[]"},
        {"add empty", [&] { return c.addSection(U("")); }, 1, "A[] []"},
        {"add C", [&] { return c.addSection(U("C")); }, 2, "A[] [] C[]"},
        {"row on 5", [&] { return c.addItemOnSec(5, U("x"), true); }, -1, "A[] [] C[]"},
        {"section at 4", [&] { return c.inserSection(U("B"), 4); }, -1, "A[] [] C[]"},
        {"section at -1", [&] { return c.inserSection(U("B"), -1); }, -1, "A[] [] C[]"},
        {"section at 1", [&] { return c.inserSection(U("B"), 1); }, 1, "A[] B[] [] C[]"},
        {"row at 1 of none", [&] { return c.insertItemOnSec(0, 1, U("x"), false); }, -1, "A[] B[] [] C[]"},
        {"row at 0", [&] { return c.insertItemOnSec(0, 0, U("x"), false); }, 0, "A[x] B[] [] C[]"},
        {"row added", [&] { return c.addItemOnSec(0, U("y"), true); }, 1, "A[x,y>] B[] [] C[]"},
        {"row at the end", [&] { return c.insertItemOnSec(0, 2, U("z"), false); }, 2, "A[x,y>,z] B[] [] C[]"},
        {"delete row 3 of 3", [&] { return int(c.deleteItemOnSec(0, 3)); }, 0, "A[x,y>,z] B[] [] C[]"},
        {"delete row 0", [&] { return int(c.deleteItemOnSec(0, 0)); }, 1, "A[y>,z] B[] [] C[]"},
        {"delete on 9", [&] { return int(c.deleteItemOnSec(9, 0)); }, 0, "A[y>,z] B[] [] C[]"},
        {"clear rows of 9", [&] { return int(c.clearItemsOnSec(9)); }, 0, "A[y>,z] B[] [] C[]"},
        {"delete section 1", [&] { return int(c.deleteSection(1)); }, 1, "A[y>,z] [] C[]"},
        {"delete section 3", [&] { return int(c.deleteSection(3)); }, 0, "A[y>,z] [] C[]"},
        {"rows on C", [&] { return c.addItemOnSec(2, U("w"), false); }, 0, "A[y>,z] [] C[w]"},
        {"clear rows of C", [&] { return int(c.clearItemsOnSec(2)); }, 1, "A[y>,z] [] C[]"},
    };
    for (const Step& s : steps) {
        // The operation runs inside this check, so the shape has to be read in a separate
        // statement after it.
        EXPECT_EQ(s.answer, s.act()) << s.what;
        EXPECT_EQ(s.shape, shape()) << s.what;
    }
    // By now there are three sections, the first with the rows y and z. Section 3 and row 2 are
    // therefore the first indices past the end.
    EXPECT_EQ(nullptr, tvc->getSectionInfoAtIndex(3));
    EXPECT_EQ(nullptr, tvc->getSectionInfoAtIndex(-1));
    EXPECT_EQ(nullptr, tvc->getCellInfoAtSection(0, 2));
    ASSERT_NE(nullptr, tvc->getCellInfoAtSection(0, 1));
    EXPECT_EQ(U("z"), tvc->getCellInfoAtSection(0, 1)->strText);

    // The table's answers: an empty title has no header, a missing one the configured height.
    tvc->addSection(std::nullopt);
    ui::TableView& table = tvc->tableView();
    EXPECT_EQ(4, tvc->numberOfSectionsInTableView(table));
    EXPECT_EQ(2, tvc->tableViewNumberOfRowsInSection(table, 0));
    // In list order the titles are "A", empty, "C" and missing. Only the empty one gives up its
    // header, which makes the heights 32, 0, 32, 32.
    const float heights[] = {32, 0, 32, 32};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(heights[i], tvc->tableViewHeightForHeaderInSection(table, i).value()) << i;
    // The row height does not come from the values set in SetUp, so a change there leaves it at
    // 44.
    EXPECT_EQ(44, tvc->tableViewHeightForRowAtIndexPath(table, ui::IndexPath{0, 0}).value());
    EXPECT_EQ("A", tvc->tableViewTitleForHeaderInSection(table, 0).value_or("?"));
    tvc->clearAllSections();
    EXPECT_TRUE(tvc->sections().empty());
}

TEST_F(SectionsTest, HeadersAndRowsTakeTheKitLookAndAReusedCellKeepsItsArrow) {
    tvc->addSection(U("播放"));
    tvc->addItemOnSec(0, U("跳过片头"), true);
    ui::setRootViewController(driver.window(), tvc);
    // The table has no cell to hand out until it has been laid out in a window, and
    // cellForRowAtIndexPath is asked for one below.
    driver.settle();
    ui::TableView& table = tvc->tableView();
    EXPECT_EQ(ui::Color::rgba255(64, 72, 84), table.backgroundColor().value_or(ui::Color::clear()));

    // The header is requested from the controller directly, so the test checks the view it builds
    // without searching the table for it.
    auto header = tvc->tableViewViewForHeaderInSection(table, 0);
    ASSERT_EQ(1u, header->subviews().size());
    auto label = std::dynamic_pointer_cast<ui::Label>(header->subviews()[0]);
    ASSERT_NE(nullptr, label);
    EXPECT_EQ(Rect(0, 0, 320, 32), header->frame());
    // The label starts 10 points in and runs to the right edge (10 + 310 = 320). With 4 points
    // above and below it, 24 of the header's 32 remain.
    EXPECT_EQ(Rect(10, 4, 310, 24), label->frame());
    EXPECT_EQ(ui::Font::bold_system(18), label->font());
    EXPECT_EQ(U("播放"), label->text());
    EXPECT_EQ(ui::Color::white(), label->textColor());

    ui::TableViewCell* cell = table.cellForRowAtIndexPath(ui::IndexPath{0, 0});
    ASSERT_NE(nullptr, cell);
    EXPECT_EQ(U("跳过片头"), cell->textLabel().text());
    EXPECT_EQ(ui::Color::rgba255(128, 128, 128), cell->textLabel().textColor());
    EXPECT_EQ(ui::TableViewCellSelectionStyle::gray, cell->selectionStyle());
    EXPECT_EQ(ui::TableViewCellAccessoryType::disclosure_indicator, cell->accessoryType());
    // Held so that the reload can be checked for the very same arrow view, not merely for an equal
    // one.
    std::shared_ptr<ui::View> arrow = cell->accessoryView();
    ASSERT_NE(nullptr, arrow);
    EXPECT_EQ(QNTableViewController::kArrowTag, arrow->tag());
    EXPECT_EQ((ui::Size{10, 15}), arrow->frame().size);  // half of 20 x 30

    // The reload hands the same cell back: its arrow stays; without an arrow it goes.
    tvc->refreshView();
    // This must hold before the arrow check means anything: on a new cell, the arrow would say
    // nothing about reuse.
    ASSERT_EQ(cell, table.cellForRowAtIndexPath(ui::IndexPath{0, 0}));
    EXPECT_EQ(arrow, cell->accessoryView());
    // The row is changed in place through the shared cell info. The cell on screen follows at the
    // next refreshView, which is why both calls are needed.
    tvc->getCellInfoAtSection(0, 0)->bHasArrow = false;
    tvc->refreshView();
    ASSERT_EQ(cell, table.cellForRowAtIndexPath(ui::IndexPath{0, 0}));
    EXPECT_EQ(nullptr, cell->accessoryView());
    EXPECT_EQ(ui::TableViewCellAccessoryType::none, cell->accessoryType());
    // Section 0 has a single row, so row 1 is out of range and yields no cell.
    EXPECT_EQ(nullptr, tvc->tableViewCellForRowAtIndexPath(table, ui::IndexPath{0, 1}));
    EXPECT_EQ(ui::InterfaceOrientationMaskPortrait, tvc->supportedInterfaceOrientations());
}

// The table mixes the cases that look different: a row without an arrow, an empty title that
// leaves its section without a header, and sections with one row and with two.
TEST_F(SectionsTest, ASettingsTableWithArrowsSnapshot) {
    tvc->addSection(U("播放设置"));
    tvc->addItemOnSec(0, U("跳过片头片尾"), false);
    tvc->addItemOnSec(0, U("在线字幕"), true);
    tvc->addSection(U(""));
    tvc->addItemOnSec(1, U("清除缓存"), true);
    tvc->addSection(U("关于"));
    tvc->addItemOnSec(2, U("意见反馈"), true);
    tvc->addItemOnSec(2, U("版本信息"), true);
    tvc->setTitle(U("设置"));
    // The navigation stack is there to show the controller's title in a bar above the table.
    ui::setRootViewController(driver.window(), ui::NavigationController::withRoot(tvc));
    driver.settle();
    EXPECT_FALSE(snapshot("qnui_settings_table").empty());
}

}  // namespace
}  // namespace qnui_test
