// Grid views: rows and column geometry, the row cells' reuse, finding a
// column view by position or index, taps and presses through the touches,
// the blank space below QNGridView2's rows; and a snapshot of a grid.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QN/QNUI/QNGridView.h"
#include "host/ui/label.h"
#include "pull_fixture.h"

namespace qnui_test {
namespace {

// Cells are labels "r.c", reused when given; the delegate writes what it hears.
class Cells : public QNGridViewDataSource, public QNGridViewDelegate {
public:
    // Ten cells in three columns make four rows, the last holding one cell. With 100-point cells
    // in the 320-point grids built here, 20 points of width are left over.
    int columns = 3, cells = 10;
    ui::Size size{100, 80};
    // The row gap joins the cell height to give a row's height, 10 + 80 = 90. The column gap shows
    // in the layout only on the first grid with its user gap switched on; otherwise the leftover
    // width is shared out.
    float rowGap = 10, colGap = 7;
    // Unset means the delegate answers no left margin, which is a different case from answering
    // one.
    std::optional<float> left;
    // Counts only the labels created here, so a test can tell reuse from creation by seeing
    // whether it grows.
    int made = 0;
    std::vector<std::string> log;

    std::shared_ptr<ui::View> gridViewCellForRowColumnsReused(ui::TableView&, int row, int column,
                                                               std::shared_ptr<ui::View> reused) override {
        // The cast gives null both when nothing is offered and when the offered view is not a
        // label, so either case leads to a new label.
        auto label = std::dynamic_pointer_cast<ui::Label>(reused);
        if (!label) {
            ++made;
            label = std::make_shared<ui::Label>(ui::Rect());
            label->setBackgroundColor(ui::Color::rgba255(44, 161, 241));
            label->setTextColor(ui::Color::white());
            label->setTextAlignment(ui::TextAlignment::center);
        }
        // Set on every request, since a reused label still carries the text of the cell it showed
        // before.
        label->setText(fnd::UString(std::to_string(row) + "." + std::to_string(column)));
        return label;
    }
    int numberColumnsOfRowInGridView(ui::TableView&) override { return columns; }
    int numberCellsInGridView(ui::TableView&) override { return cells; }
    ui::Size cellSizeInGridView(ui::TableView&) override { return size; }
    float gapBetweenRowsInGridView(ui::TableView&) override { return rowGap; }
    float gapBetweenColsInGridView(ui::TableView&) override { return colGap; }
    std::optional<float> alignLeftInGridView(ui::TableView&) override { return left; }

    void gridViewDidSelectCellAtRowColumn(ui::TableView&, int r, int c) override { add("select", r, c); }
    void gridViewDidSelectCellAtRowColumnCell(ui::TableView&, int r, int c, ui::View& v) override {
        // The label's text goes in front of the indexes, so "select cell 2.1 2,1" shows that the
        // view handed over belongs to the indexes reported with it. The cast holds only for views
        // that are labels.
        add("select cell " + static_cast<ui::Label&>(v).text().utf8(), r, c);
    }
    void gridViewWillSelectCellAtRowColumn(ui::TableView&, int r, int c) override { add("press", r, c); }
    void gridViewCancelSelectCell(ui::TableView&) override { log.push_back("cancel"); }
    // The two drag callbacks write different words, so the log tells which of them a grid used.
    void gridViewDidEndDraggingWillDecelerate(ui::TableView&, bool) override { log.push_back("grid end drag"); }
    void scrollViewDidEndDragging(ui::ScrollView&, bool) override { log.push_back("end drag"); }

private:
    void add(const std::string& what, int r, int c) { log.push_back(what + " " + std::to_string(r) + "," + std::to_string(c)); }
};

class GridTest : public PullTest {
protected:
    template <class G>
    std::shared_ptr<G> grid(float height = 460) {
        // The data source and delegate are in place before the reload that asks them for rows.
        // Posted work is then run, so the grid a test receives has finished loading.
        auto g = G::make(ui::Rect(0, 20, 320, height));
        g->setGridDataSource(cells);
        g->setGridDelegate(cells);
        driver.window().addSubview(g);
        g->reloadData();
        driver.runPosted();
        return g;
    }
    // The column views of a row on screen, left to right as the content holds them.
    static std::vector<ui::Rect> frames(ui::TableView& g, int row) {
        std::vector<ui::Rect> out;
        // A row that is not on screen has no cell and gives an empty list, the same as a row
        // without views.
        if (auto* cell = g.cellForRowAtIndexPath(ui::IndexPath{0, row}))
            for (const auto& v : cell->contentView().subviews()) out.push_back(v->frame());
        return out;
    }
    // A finger down on the grid's point (in its content), held past the
    // content-touch delay, moved by (dx, dy), lifted.
    void touch(ui::TableView& g, ui::Point p, float dx = 0, float dy = 0) {
        // The driver takes window points. The conversion is done once, before the finger goes
        // down, so the move and its end are measured from a fixed start.
        ui::Point w = g.convertPointToView(p, nullptr);
        ui::TouchSet t = driver.touchDown({w});
        driver.advance(0.2);
        if (dx != 0 || dy != 0) {
            driver.touchMove(t, {ui::Point{w.x + dx, w.y + dy}});
            driver.advance(1.0 / 60);
        }
        driver.touchUp(t);
        driver.runPosted();
    }

    std::shared_ptr<Cells> cells = std::make_shared<Cells>();
};

TEST_F(GridTest, RowsAndColumnsSitWhereTheGapsPutThem) {
    struct Case {
        const char* name;
        bool second;  // QNGridView2
        bool userGap;
        std::optional<float> left;
        int cells;
        int rows;
        std::vector<float> xs;  // of row 0
        float y;
    };
    // Even spread: 320 - 3 * 100 leaves 20 points for four gaps of 5, so the columns start at 5,
    // 110 and 215. With the set gap each column starts 100 + 7 = 107 after the last, from the
    // margin of 7 or from 0. The second grid ignores both the gap and the margin.
    const Case cases[] = {
        {"even spread", false, false, std::nullopt, 10, 4, {5, 110, 215}, 0},
        {"set gap and margin", false, true, 7.f, 10, 4, {7, 114, 221}, 0},
        {"set gap, no margin answered", false, true, std::nullopt, 10, 4, {0, 107, 214}, 0},
        {"second grid: always even, below the row gap", true, true, 7.f, 10, 4, {5, 110, 215}, 10},
        {"no cells", false, false, std::nullopt, 0, 0, {}, 0},
        {"one short row", true, false, std::nullopt, 2, 1, {5, 110}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cells->cells = c.cells;
        cells->left = c.left;
        std::shared_ptr<ui::TableView> g;
        if (c.second) {
            g = grid<QNGridView2>();
        } else {
            // Built by hand because the helper reloads at once, and the gap flag has to be set
            // before the layout is made.
            auto one = QNGridView::make(ui::Rect(0, 20, 320, 460));
            one->setUserSetColumnGap(c.userGap);
            one->setGridDataSource(cells);
            driver.window().addSubview(one);
            one->reloadData();
            g = one;
        }
        EXPECT_EQ(g->numberOfRowsInSection(0), c.rows);
        if (c.rows == 0) continue;
        EXPECT_EQ(g->rectForRowAtIndexPath(ui::IndexPath{0, 0}).size.height, 90);  // row gap + cell height
        std::vector<float> xs;
        for (const ui::Rect& f : frames(*g, 0)) {
            xs.push_back(f.min_x());
            EXPECT_EQ(f.min_y(), c.y);
            EXPECT_EQ(f.size, cells->size);
        }
        EXPECT_EQ(xs, c.xs);
        g->removeFromSuperview();
    }
    // 10 cells in 3 columns: the last row holds one view, at column 0.
    cells->cells = 10;
    auto g = grid<QNGridView>();
    EXPECT_EQ(frames(*g, 3).size(), 1u);
    ASSERT_NE(g->cellForRow(3, 0), nullptr);
    EXPECT_EQ(static_cast<ui::Label*>(g->cellForRow(3, 0))->text().utf8(), "3.0");
    EXPECT_EQ(g->cellForRow(3, 1), nullptr);
}

TEST_F(GridTest, AReusedRowKeepsOnlyTheViewsOfItsCellsInBothGrids) {
    for (bool second : {false, true}) {
        SCOPED_TRACE(second ? "QNGridView2" : "QNGridView");
        cells = std::make_shared<Cells>();
        // Rows are 90 high and the grid 200, so about three rows show at a time, and the jump to
        // the end leaves none of the first ones on screen. Row 20 then takes over a row that held
        // three views and must drop two.
        cells->cells = 3 * 20 + 1;  // 21 rows, the last with one cell
        std::shared_ptr<ui::TableView> g = second ? std::shared_ptr<ui::TableView>(grid<QNGridView2>(200))
                                                  : std::shared_ptr<ui::TableView>(grid<QNGridView>(200));
        int first_made = cells->made;
        g->setContentOffset(g->maximumContentOffset(), false);
        driver.runPosted();
        EXPECT_EQ(cells->made, first_made);  // every view came from a reused row
        ASSERT_EQ(frames(*g, 20).size(), 1u);
        auto* last = g->cellForRowAtIndexPath(ui::IndexPath{0, 20});
        EXPECT_EQ(static_cast<ui::Label&>(*last->contentView().subviews()[0]).text().utf8(), "20.0");
        EXPECT_EQ(last->reuseIdentifier(), "grid_cell");
        EXPECT_EQ(last->selectionStyle(), ui::TableViewCellSelectionStyle::none);
        EXPECT_EQ(last->backgroundColor(), ui::Color::clear());
        g->removeFromSuperview();
    }
}

TEST_F(GridTest, AColumnViewIsFoundByPositionOnTheFirstAndByIndexOnTheSecond) {
    auto one = grid<QNGridView>();
    ui::View* view = one->cellForRow(1, 2);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->frame().min_x(), 215);
    // Moved by less than a point it is still column 2's; by a point it is no column's.
    view->setFrame(ui::Rect(215.9f, 0, 100, 80));
    EXPECT_EQ(one->cellForRow(1, 2), view);
    // 216 is exactly one point away from column 2's place at 215, the first distance that no
    // longer matches.
    view->setFrame(ui::Rect(216, 0, 100, 80));
    EXPECT_EQ(one->cellForRow(1, 2), nullptr);
    // Put back so that the reload below can find the old view by its position.
    view->setFrame(ui::Rect(215, 0, 100, 80));
    // A refresh that answers a new view puts it in the old one's place.
    auto fresh = std::make_shared<ui::View>(ui::Rect());
    // Geometry and counts still come from Cells; only the view differs. It ignores the view
    // offered for reuse, which forces the replacement.
    struct Swap : Cells {
        std::shared_ptr<ui::View> with;
        std::shared_ptr<ui::View> gridViewCellForRowColumnsReused(ui::TableView&, int, int, std::shared_ptr<ui::View>) override {
            return with;
        }
    };
    auto swap = std::make_shared<Swap>();
    swap->with = fresh;
    // No full reload follows, so the rows on screen stay and only the one reloaded cell asks the
    // new source.
    one->setGridDataSource(swap);
    one->reloadCellForRow(1, 2);
    EXPECT_EQ(one->cellForRow(1, 2), fresh.get());
    EXPECT_EQ(fresh->frame(), ui::Rect(215, 0, 100, 80));

    auto two = grid<QNGridView2>();
    ASSERT_NE(two->cellForRow(1, 2), nullptr);
    two->cellForRow(1, 2)->setFrame(ui::Rect(0, 0, 1, 1));  // wherever it is, index 2 is column 2
    EXPECT_EQ(static_cast<ui::Label*>(two->cellForRow(1, 2))->text().utf8(), "1.2");
    two->setGridDataSource(swap);
    two->reloadCellForRow(1, 1);
    EXPECT_EQ(two->cellForRow(1, 1), fresh.get());
    // Column 1 starts at 110 and the views sit below the row gap of 10; the new view gets this
    // frame from the grid, having come with another one.
    EXPECT_EQ(fresh->frame(), ui::Rect(110, 10, 100, 80));
    EXPECT_EQ(two->cellForRow(1, 3), nullptr);
}

TEST_F(GridTest, TheFirstGridTakesALiftWithin20PointsAsATapOfTheViewUnderIt) {
    auto g = grid<QNGridView>();
    g->setScrollEnabled(false);  // the finger's moves stay the grid's own
    struct Case {
        const char* name;
        ui::Point at;  // in the grid
        float dx, dy;
        std::vector<std::string> heard;
    };
    // Row 2 spans 180 to 270 and its views end at 260; column 1 spans 110 to 210. Both 20-point
    // moves end still inside view 2.1, at x 180 and at y 220, so it is the distance alone that
    // rules them out.
    const Case cases[] = {
        {"second column of row 2", {160, 2 * 90 + 40}, 0, 0, {"select 2,1", "select cell 2.1 2,1"}},
        {"moved 19 points", {160, 2 * 90 + 40}, 19, -19, {"select 2,1", "select cell 2.1 2,1"}},
        {"moved 20 points across", {160, 2 * 90 + 40}, 20, 0, {}},
        {"moved 20 points down", {160, 2 * 90 + 20}, 0, 20, {}},
        {"a gap between columns", {107, 40}, 0, 0, {}},
        {"the row gap", {160, 85}, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cells->log.clear();
        touch(*g, c.at, c.dx, c.dy);
        EXPECT_EQ(cells->log, c.heard);
    }
    // There is nothing to compare here: the touch only has to pass without a delegate.
    g->setGridDelegate({});
    touch(*g, ui::Point{160, 40});  // nobody to tell
}

TEST_F(GridTest, TheSecondGridPressesTapsAndCancels) {
    auto g = grid<QNGridView2>();
    g->setScrollEnabled(false);
    // The finger goes down at x 160, in column 1, and lifts at 220, in column 2, which starts at
    // 215. The press and the selection therefore name different columns, and the 60 points moved
    // do not matter.
    touch(*g, ui::Point{160, 90 + 50}, 60, 0);  // every lift over a view is a tap, where it lifts
    EXPECT_EQ(cells->log, (std::vector<std::string>{"press 1,1", "select 1,2"}));
    cells->log.clear();
    touch(*g, ui::Point{160, 5});  // the row gap lies above the views
    EXPECT_EQ(cells->log, (std::vector<std::string>{"cancel"}));

    // A press that turns into a scroll: pressed, then cancelled, never selected.
    g->setScrollEnabled(true);
    cells->log.clear();
    ui::Point w = g->convertPointToView(ui::Point{60, 90 + 50}, nullptr);
    ui::TouchSet t = driver.touchDown({w});
    driver.advance(0.2);  // past the content-touch delay: the press arrives
    EXPECT_EQ(cells->log, (std::vector<std::string>{"press 1,0"}));
    for (int i = 1; i <= 4; ++i) {
        // Four steps of 8 points make 32 upwards, enough for the scroll view to take the touch
        // over and cancel the press.
        driver.touchMove(t, {ui::Point{w.x, w.y - 8.f * float(i)}});
        driver.advance(1.0 / 60);
    }
    driver.touchUp(t);
    EXPECT_EQ(cells->log, (std::vector<std::string>{"press 1,0", "cancel", "end drag"}));
}

TEST_F(GridTest, TheSecondGridAddsItsBlankSpaceAfterTheFirstDragOfEachReload) {
    auto g = grid<QNGridView2>();
    g->setExtentedContentSizeHeight(54);
    // Four rows of 90 give 360; the first drag brings it to 414, and a second one must not make it
    // 468.
    const float rows = 4 * 90;
    EXPECT_EQ(g->contentSize().height, rows);
    driver.dragScrollView(*g, ui::Point{0, 30});
    EXPECT_EQ(g->contentSize().height, rows + 54);
    ASSERT_TRUE(driver.settle());
    driver.dragScrollView(*g, ui::Point{0, 0});
    EXPECT_EQ(g->contentSize().height, rows + 54);  // once
    g->reloadData();
    EXPECT_EQ(g->contentSize().height, rows);
    EXPECT_FALSE(g->hasExtendedContentSize());
    driver.dragScrollView(*g, ui::Point{0, 20});
    EXPECT_EQ(g->contentSize().height, rows + 54);
    // One entry for each of the three drags, all through the scroll view's callback; the grid's
    // own drag callback is not heard.
    EXPECT_EQ(cells->log, (std::vector<std::string>{"end drag", "end drag", "end drag"}));
}

TEST_F(GridTest, SnapshotOfAThreeColumnGridOfTenCells) {
    driver.window().setBackgroundColor(ui::Color::white());
    auto g = grid<QNGridView>();
    // Unlike the white window, so the grid's bounds and the 100 points below its four rows can be
    // seen in the picture.
    g->setBackgroundColor(ui::Color::rgba255(236, 241, 247));
    driver.settle();
    EXPECT_EQ(g->numberOfRowsInSection(0), 4);
    EXPECT_FALSE(snapshot("qnui_grid_3x10").empty());
}

}  // namespace
}  // namespace qnui_test
