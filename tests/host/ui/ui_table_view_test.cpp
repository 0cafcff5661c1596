// Table views: cells for visible rows only and their reuse, reloads, the
// geometry of sections, headers and footers, index paths, and the
// selection sequence from taps and drags.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "host/ui/driver.h"
#include "host/ui/kinds.h"
#include "host/ui/renderer.h"
#include "host/ui/table_view.h"

namespace ui {
namespace {

// Plays data source and delegate at once. Its answers come from public fields that a test sets
// before attaching or between reloads, and the cell requests and delegate calls are recorded for
// exact comparison.
class Source : public TableViewDataSource, public TableViewDelegate {
public:
    // One entry per section, its value the number of rows: {200} is one long section, {2, 0, 3} is
    // three sections with an empty one in the middle.
    std::vector<int> rows{200};
    std::vector<std::optional<std::string>> headers;
    std::optional<float> tall_row_height;  // for row 0 of every section
    // Counts only the cells built because the pool had none, while asked below records each
    // request. The difference between the two is the number of reused cells.
    int made = 0;
    std::vector<IndexPath> asked;
    std::vector<std::string> calls;

    int numberOfSectionsInTableView(TableView&) override { return int(rows.size()); }
    // The index is used without a bounds check, so the table must ask only for sections below the
    // count returned above.
    int tableViewNumberOfRowsInSection(TableView&, int s) override { return rows[size_t(s)]; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& t, IndexPath p) override {
        asked.push_back(p);
        auto cell = t.dequeueReusableCellWithIdentifier("row");
        if (!cell) {
            ++made;
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::default_style, "row");
        }
        cell->textLabel().setText(fnd::UString("Row " + std::to_string(p.section) + "." + std::to_string(p.row)));
        return cell;
    }
    std::optional<std::string> tableViewTitleForHeaderInSection(TableView&, int s) override {
        // The list of titles may be shorter than the list of sections: those past its end get no
        // title, so by default there are no section headers at all.
        return size_t(s) < headers.size() ? headers[size_t(s)] : std::nullopt;
    }
    std::optional<float> tableViewHeightForRowAtIndexPath(TableView&, IndexPath p) override {
        // An empty result leaves the height to the table, which then uses 44 points in these
        // tests.
        if (p.row == 0 && tall_row_height) return tall_row_height;
        return std::nullopt;
    }
    std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView&, IndexPath p) override {
        calls.push_back("willSelect " + to_string(p));
        // Handing back the same path lets the selection go ahead on the row that was touched.
        return p;
    }
    void tableViewDidSelectRowAtIndexPath(TableView&, IndexPath p) override { calls.push_back("didSelect " + to_string(p)); }
    std::optional<IndexPath> tableViewWillDeselectRowAtIndexPath(TableView&, IndexPath p) override {
        calls.push_back("willDeselect " + to_string(p));
        return p;
    }
    void tableViewDidDeselectRowAtIndexPath(TableView&, IndexPath p) override {
        calls.push_back("didDeselect " + to_string(p));
    }
    bool commits = false;
    bool tableViewCommitsEditing(TableView&) override { return commits; }
    // This and insert_row are compared with the row number alone, so they apply in each section
    // and do not follow a row that moves. The -1 matches no row.
    int locked_row = -1;  // a row that cannot be edited
    int insert_row = -1;  // a row whose editing style inserts
    bool tableViewCanEditRowAtIndexPath(TableView&, IndexPath p) override { return p.row != locked_row; }
    TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(TableView&, IndexPath p) override {
        return p.row == insert_row ? TableViewCellEditingStyle::insert : TableViewCellEditingStyle::delete_style;
    }
    void tableViewCommitEditingStyle(TableView& t, TableViewCellEditingStyle style, IndexPath p) override {
        if (style == TableViewCellEditingStyle::insert) {
            calls.push_back("insert " + to_string(p));
            // The count changes before the table is told. The table compares its own result with
            // the data source, and in the other order the two would disagree and everything would
            // be reloaded instead of one row inserted.
            ++rows[size_t(p.section)];
            t.insertRowsAtIndexPaths({p}, TableViewRowAnimation::fade);
            return;
        }
        calls.push_back("commit " + to_string(p));
        // As with the insert, the source must already be one row shorter when the table checks the
        // deletion against it.
        --rows[size_t(p.section)];
        t.deleteRowsAtIndexPaths({p}, TableViewRowAnimation::fade);
    }
    std::optional<std::string> tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(TableView&, IndexPath p) override {
        // Only row 1 has a title of its own; the others fall back to the table's default, so the
        // tests can reach both buttons by their text.
        if (p.row == 1) return std::string("\u5220\u9664");
        return std::nullopt;
    }
    void tableViewWillBeginEditingRowAtIndexPath(TableView&, IndexPath p) override { calls.push_back("willBeginEditing " + to_string(p)); }
    void tableViewDidEndEditingRowAtIndexPath(TableView&, IndexPath p) override { calls.push_back("didEndEditing " + to_string(p)); }
};

// The table goes into the window on construction but gets its source only in attach(), so a test
// can first set rows, titles and frame, and the first load sees them.
struct Fixture {
    Driver driver;
    std::shared_ptr<Source> source = std::make_shared<Source>();
    std::shared_ptr<TableView> table;
    explicit Fixture(TableViewStyle style = TableViewStyle::plain) {
        // The table begins 20 points down, which is why the taps below add 20 to a row's place:
        // row 2 covers 88 to 132 in the table and 108 to 152 in the window.
        table = std::make_shared<TableView>(Rect(0, 20, 320, 460), style);
        driver.window().addSubview(table);
    }
    void attach() {
        table->setDataSource(source);
        table->setDelegate(source);
        // Posted work runs first and the layout is then forced, so that the cells exist when a
        // test looks them up right after attaching.
        driver.runPosted();
        table->layoutIfNeeded();
    }
};

TEST(TableViewTest, ScrollingALongTableReusesCellsAndMakesOnlyWhatShowsAtOnce) {
    Fixture f;
    f.attach();
    EXPECT_EQ(f.table->contentSize().height, 200 * 44);
    size_t most_shown = f.table->visibleCells().size();
    EXPECT_EQ(most_shown, 11u);  // 460 / 44, rows 0 to 10
    std::set<IndexPath> seen(f.source->asked.begin(), f.source->asked.end());
    while (f.table->contentOffset().y < f.table->maximumContentOffset().y) {
        // Each step goes 300 points further, less than the 460 shown, so neighbouring stops
        // overlap and no row is passed over. The count of 200 distinct rows below depends on that.
        f.driver.dragScrollView(*f.table, Point{0, f.table->contentOffset().y + 300}, Point{0, 0});
        ASSERT_TRUE(f.driver.settle());
        auto cells = f.table->visibleCells();
        // A stop between row edges can show one row more than the start: at offset 300 rows 6 to
        // 17 are in sight, twelve instead of eleven. The bound on made cells therefore uses the
        // largest count met.
        most_shown = std::max(most_shown, cells.size());
        // Every cell shown sits on its row and shows it.
        for (IndexPath p : f.table->indexPathsForVisibleRows()) {
            TableViewCell* c = f.table->cellForRowAtIndexPath(p);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->frame(), f.table->rectForRowAtIndexPath(p));
            EXPECT_EQ(c->textLabel().text().utf8(), "Row 0." + std::to_string(p.row));
            // The lookup must work in both directions: path to cell above, cell back to path here.
            // A reused cell left under its old path would fail one of them.
            EXPECT_EQ(f.table->indexPathForCell(c), p);
            EXPECT_EQ(c->superview().get(), f.table.get());
        }
    }
    // asked still holds the requests from the start and may name a row more than once; the set
    // drops the repeats.
    seen.insert(f.source->asked.begin(), f.source->asked.end());
    EXPECT_EQ(seen.size(), 200u);  // every row was shown on the way down
    // One spare cell beyond the most shown is allowed, for a row that comes into sight before the
    // leaving one is back in the pool.
    EXPECT_LE(size_t(f.source->made), most_shown + 1);
    EXPECT_EQ(f.table->indexPathsForVisibleRows().back(), (IndexPath{0, 199}));
}

TEST(TableViewTest, ReloadAsksOnlyForTheRowsShownAndReusesTheirCells) {
    Fixture f;
    f.attach();
    // Offset 2200 is the top edge of row 50, and 2660, the bottom of what shows, lies inside row
    // 60. Rows 50 to 60 make the eleven requests expected below.
    f.table->setContentOffset(Point{0, 44 * 50}, false);
    int made = f.source->made;
    f.source->asked.clear();
    f.table->reloadData();
    ASSERT_EQ(f.source->asked.size(), 11u);
    EXPECT_EQ(f.source->asked.front(), (IndexPath{0, 50}));
    EXPECT_EQ(f.source->made, made);

    // Three rows are 132 points high while the table is still scrolled to 2200, so the reload has
    // to cope with an offset far beyond the new content.
    f.source->rows = {3};  // fewer rows: the table shrinks, shown cells go
    f.table->reloadData();
    EXPECT_EQ(f.table->contentSize().height, 3 * 44);
    f.table->setContentOffset(Point{0, 0}, false);
    EXPECT_EQ(f.table->visibleCells().size(), 3u);
}

TEST(TableViewTest, SectionsHeadersAndHeightsMakeTheGeometry) {
    Fixture f;
    f.source->rows = {2, 0, 3};
    f.source->headers = {"First", std::nullopt, "Third"};
    f.source->tall_row_height = 100;
    auto header = std::make_shared<View>(Rect(0, 0, 50, 30));
    f.table->setTableHeaderView(header);
    // At 200 points high the table is shorter than its 406 points of content, so it can scroll as
    // far as 206. The two scrolls at the end need that limit.
    f.table->setFrame(Rect(0, 20, 320, 200));
    f.attach();
    // 30 header; [22 title, 100, 44]; []; [22 title, 100, 44, 44].
    EXPECT_EQ(f.table->rectForHeaderInSection(0), Rect(0, 30, 320, 22));
    EXPECT_EQ(f.table->rectForRowAtIndexPath({0, 1}), Rect(0, 152, 320, 44));
    // An empty section without a title takes no height, but it still has a place: the end of the
    // section before it, 152 + 44 = 196.
    EXPECT_EQ(f.table->rectForSection(1), Rect(0, 196, 320, 0));
    EXPECT_EQ(f.table->rectForRowAtIndexPath({2, 0}), Rect(0, 218, 320, 100));
    EXPECT_EQ(f.table->contentSize().height, 30 + 22 + 144 + 22 + 188);
    // The header view came in 50 wide and was stretched to the table's width; only its height of
    // 30 was kept.
    EXPECT_EQ(header->frame(), Rect(0, 0, 320, 30));

    struct Case {
        Point p;
        std::optional<IndexPath> row;
    };
    // The points probe the edges: a row owns its top edge, so 52 is already row 0, and 195 is the
    // last whole point of row 1, which ends at 196. A point left of the table hits nothing, even
    // at the height of a row.
    const Case cases[] = {
        {{10, 10}, std::nullopt},  // table header
        {{10, 40}, std::nullopt},  // section title
        {{10, 52}, IndexPath{0, 0}},
        {{10, 195}, IndexPath{0, 1}},
        {{10, 320}, IndexPath{2, 1}},
        {{10, 500}, std::nullopt},  // below the last row
        {{-1, 60}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(f.table->indexPathForRowAtPoint(c.p), c.row) << to_string(c.p);

    f.table->scrollToRowAtIndexPath({2, 2}, TableViewScrollPosition::top, false);
    // Row 2 of the last section starts at 362, beyond the largest offset of 206, so it cannot
    // reach the top. The row scrolled to next starts at 152 and can.
    EXPECT_EQ(f.table->contentOffset().y, f.table->maximumContentOffset().y);  // clamped at the end
    f.table->scrollToRowAtIndexPath({0, 1}, TableViewScrollPosition::top, false);
    EXPECT_EQ(f.table->contentOffset().y, 152);
}

TEST(TableViewTest, TapsSelectInTheDelegatesOrderAndADragSelectsNothing) {
    Fixture f;
    f.attach();
    f.driver.tap(Point{160, 20 + 44 * 2 + 10});
    EXPECT_EQ(f.source->calls, (std::vector<std::string>{"willSelect [0, 2]", "didSelect [0, 2]"}));
    EXPECT_TRUE(f.table->cellForRowAtIndexPath({0, 2})->isSelected());
    EXPECT_FALSE(f.table->cellForRowAtIndexPath({0, 2})->isHighlighted());

    f.source->calls.clear();
    f.driver.tap(Point{160, 20 + 44 * 5 + 10});
    // The new row is asked about before the old one is let go, and its didSelect comes last, after
    // the old row has been deselected.
    EXPECT_EQ(f.source->calls, (std::vector<std::string>{"willSelect [0, 5]", "willDeselect [0, 2]",
                                                         "didDeselect [0, 2]", "didSelect [0, 5]"}));
    EXPECT_FALSE(f.table->cellForRowAtIndexPath({0, 2})->isSelected());
    EXPECT_EQ(f.table->indexPathForSelectedRow(), (IndexPath{0, 5}));

    f.source->calls.clear();
    // The touch is held down here instead of tapped, so that the highlight can be checked both
    // before and after the delay has passed.
    TouchSet t = f.driver.touchDown({Point{160, 20 + 44 * 7 + 10}});
    EXPECT_FALSE(f.table->cellForRowAtIndexPath({0, 7})->isHighlighted());  // the content-touch delay
    f.driver.advance(ScrollView::kContentTouchDelay);
    EXPECT_TRUE(f.table->cellForRowAtIndexPath({0, 7})->isHighlighted());
    f.driver.touchUp(t);
    f.driver.dragScrollView(*f.table, Point{0, 100});
    // The log is compared after the drag as well: it holds the four calls of the tap on row 7 and
    // nothing from the drag.
    EXPECT_EQ(f.source->calls, (std::vector<std::string>{"willSelect [0, 7]", "willDeselect [0, 5]",
                                                         "didDeselect [0, 5]", "didSelect [0, 7]"}));
    for (TableViewCell* c : f.table->visibleCells()) EXPECT_FALSE(c->isHighlighted());

    // The driver brings a far row into sight before it taps it.
    f.source->calls.clear();
    EXPECT_TRUE(f.driver.tapRow(*f.table, {0, 150}));
    EXPECT_EQ(f.source->calls.back(), "didSelect [0, 150]");
    // Row 200 is one past the last of the 200 rows, so there is nothing to tap and the driver
    // reports failure.
    EXPECT_FALSE(f.driver.tapRow(*f.table, {0, 200}));
}

TEST(TableViewTest, NewCellsAre320WideUntilLaidIntoTheirTableAndComeBackPrepared) {
    TableViewCell cell(TableViewCellStyle::subtitle, "x");
    EXPECT_EQ(cell.frame(), Rect(0, 0, 320, 44));
    ASSERT_NE(cell.detailTextLabel(), nullptr);
    EXPECT_EQ(TableViewCell().detailTextLabel(), nullptr);
    EXPECT_TRUE(isKindOfClassNamed(cell, "UIView"));

    Fixture f;
    f.table->setFrame(Rect(0, 20, 200, 460));
    f.attach();
    TableViewCell* first = f.table->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->frame().size.width, 200);
    // The highlight is put on by hand so that there is a state left over for the preparation for
    // reuse to clear.
    first->setHighlighted(true);
    // A shared pointer follows the cell object itself while the table gives it to another row;
    // looking it up by path would find whichever cell shows that row. The cast is needed because
    // shared_from_this() returns a base type.
    auto keep = std::static_pointer_cast<TableViewCell>(first->shared_from_this());
    // Offset 880 is the top of row 20, so rows 0 to 10 all leave at once and their cells are free
    // for the rows now in sight.
    f.table->setContentOffset(Point{0, 44 * 20}, false);
    // Row 0 went out of sight and its cell came back for another row, prepared for reuse.
    std::optional<IndexPath> now = f.table->indexPathForCell(keep.get());
    ASSERT_TRUE(now.has_value());
    // Which of the new rows receives this cell is left open, so the test reads the row from the
    // table and checks the text against it.
    EXPECT_GE(now->row, 20);
    EXPECT_FALSE(keep->isHighlighted());
    EXPECT_EQ(keep->textLabel().text().utf8(), "Row 0." + std::to_string(now->row));

    // A cell without a selection look keeps its own background through selection and reuse.
    keep->setSelectionStyle(TableViewCellSelectionStyle::none);
    keep->setBackgroundColor(Color::clear());
    keep->setSelected(true);
    keep->prepareForReuse();
    EXPECT_EQ(keep->backgroundColor(), Color::clear());
    // The counterpart: with the gray style the same selection does change the background, so the
    // unchanged colour above is due to the style and not to a selection without effect.
    keep->setSelectionStyle(TableViewCellSelectionStyle::gray);
    keep->setSelected(true);
    EXPECT_NE(keep->backgroundColor(), Color::clear());
}

TEST(TableViewTest, SwipeShowsTheConfirmationAndItsTapCommitsTheDelete) {
    Fixture f;
    f.source->rows = {20};
    f.attach();
    // The swipe runs leftwards at window height 84, which is 64 in the table and so within row 1,
    // from 44 to 88.
    f.driver.swipe(Point{300, 20 + 44 * 1 + 20}, Point{180, 20 + 44 * 1 + 20});
    EXPECT_TRUE(f.source->calls.empty());  // the source does not commit edits: no swipe to delete

    f.source->commits = true;
    f.driver.swipe(Point{300, 20 + 44 * 1 + 20}, Point{180, 20 + 44 * 1 + 20});
    EXPECT_EQ(f.table->deleteConfirmationRow(), (IndexPath{0, 1}));
    ASSERT_NE(f.table->deleteConfirmationButton(), nullptr);
    // The button hangs in the cell of its own row, not in the table, and so belongs to that row
    // wherever it goes.
    EXPECT_EQ(f.table->deleteConfirmationButton()->superview().get(), f.table->cellForRowAtIndexPath({0, 1}));
    EXPECT_EQ(f.table->indexPathForSelectedRow(), std::nullopt);  // the swipe took the touch from the row

    // A tap beside it only takes it away; the next swipe brings it back with the default title.
    f.driver.tap(Point{100, 20 + 44 * 6 + 20});
    EXPECT_EQ(f.table->deleteConfirmationRow(), std::nullopt);
    EXPECT_EQ(f.table->indexPathForSelectedRow(), std::nullopt);
    f.driver.swipe(Point{300, 20 + 44 * 3 + 20}, Point{180, 20 + 44 * 3 + 20});
    ASSERT_TRUE(f.driver.tapText("Delete"));
    // Each confirmation is framed by a begin and an end. The one dismissed on row 1 ends with no
    // commit, while on row 3 the editing ends before the commit is sent.
    EXPECT_EQ(f.source->calls, (std::vector<std::string>{"willBeginEditing [0, 1]", "didEndEditing [0, 1]",
                                                         "willBeginEditing [0, 3]", "didEndEditing [0, 3]",
                                                         "commit [0, 3]"}));
    EXPECT_EQ(f.table->contentSize().height, 19 * 44);
    // The source would now name this row "Row 0.3". The old text shows that the cell moved up with
    // its row and was not asked for again.
    EXPECT_EQ(f.table->cellForRowAtIndexPath({0, 3})->textLabel().text().utf8(), "Row 0.4");  // moved up
    EXPECT_EQ(f.table->cellForRowAtIndexPath({0, 2})->textLabel().text().utf8(), "Row 0.2");
}

TEST(TableViewTest, WholeTableEditingShowsControlsWhoseTapsDeleteOrInsert) {
    Fixture f;
    f.source->rows = {30};
    f.source->locked_row = 2;
    f.source->insert_row = 4;
    f.attach();
    f.table->setEditing(true, false);
    // The layout is forced so that the controls and the shifted content are in place before their
    // frames are read.
    f.table->layoutIfNeeded();
    TableViewCell* first = f.table->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(first->editingControl(), nullptr);
    EXPECT_TRUE(first->isEditing());
    // The content moves right to make room for the control. The locked row below has no control
    // and keeps its content at 0.
    EXPECT_EQ(first->contentView().frame().origin.x, TableViewCell::kEditingIndent);
    EXPECT_EQ(f.table->cellForRowAtIndexPath({0, 2})->editingControl(), nullptr);  // the source keeps it
    EXPECT_EQ(f.table->cellForRowAtIndexPath({0, 2})->contentView().frame().origin.x, 0);
    EXPECT_EQ(f.table->cellForRowAtIndexPath({0, 4})->editingStyle(), TableViewCellEditingStyle::insert);

    // A tap on a row selects nothing; a delete control shows the confirmation, whose tap commits.
    f.driver.tap(Point{200, 20 + 44 * 1 + 20});
    EXPECT_EQ(f.table->indexPathForSelectedRow(), std::nullopt);
    // The cell is looked up on each call because rows move between taps, and the point is
    // converted to window coordinates, where the driver taps. A failed ASSERT leaves only the
    // lambda; the test itself goes on.
    auto tap_control = [&](IndexPath p) {
        View* control = f.table->cellForRowAtIndexPath(p)->editingControl();
        ASSERT_NE(control, nullptr);
        f.driver.tap(control->convertPointToView(Point{11, 11}, nullptr));
    };
    tap_control({0, 1});
    EXPECT_EQ(f.table->deleteConfirmationRow(), (IndexPath{0, 1}));
    ASSERT_TRUE(f.driver.tapText("\u5220\u9664"));  // the source's title for row 1
    // With row 1 gone, the old row 4 is row 3. The source, which goes by number, would call row 3
    // a delete, so the insert shows that the style moved along with the row.
    tap_control({0, 3});  // row 4 moved up: it inserts
    // Unlike a swipe, a confirmation opened from a control in whole-table editing sends no begin
    // or end call, so only the two commits are logged.
    EXPECT_EQ(f.source->calls, (std::vector<std::string>{"commit [0, 1]", "insert [0, 3]"}));
    // One row deleted and one inserted bring the count back to the 30 it began with.
    EXPECT_EQ(f.table->numberOfRowsInSection(0), 30);

    // Rows scrolled into sight come editing; ending the edit takes the controls away.
    f.driver.dragScrollView(*f.table, Point{0, 600});
    ASSERT_TRUE(f.driver.settle());
    for (TableViewCell* c : f.table->visibleCells()) EXPECT_TRUE(c->isEditing());
    // An empty result counts as a snapshot that could not be written.
    EXPECT_NE(writeSnapshot(*Renderer::renderWindow(f.driver.window()), "table_editing"), "");
    f.table->setEditing(false, false);
    f.table->layoutIfNeeded();
    for (TableViewCell* c : f.table->visibleCells()) {
        EXPECT_FALSE(c->isEditing());
        EXPECT_EQ(c->editingControl(), nullptr);
        EXPECT_EQ(c->contentView().frame().origin.x, 0);
    }
}

TEST(TableViewTest, InsertsAndDeletesMoveTheRowsAndTheContentSize) {
    Fixture f;
    // Ten rows of 44 take 440 of the 460 points, so each row has a cell on screen. That is why a
    // request for one row alone can be expected after the update.
    f.source->rows = {5, 5};
    f.attach();
    f.source->asked.clear();
    // The source is set to the final counts first, and the edits must lead there: 5 + 1 = 6 and 5
    // - 2 = 3.
    f.source->rows = {6, 3};
    f.table->beginUpdates();
    f.table->insertRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::top);
    // The paths to delete count rows as they were before the update: 0 and 4 are the first and
    // last of five. Counted after the first removal, there would be no row 4.
    f.table->deleteRowsAtIndexPaths({{1, 0}, {1, 4}}, TableViewRowAnimation::fade);
    f.table->endUpdates();
    EXPECT_EQ(f.table->contentSize().height, 9 * 44);
    EXPECT_EQ(f.table->numberOfRowsInSection(0), 6);
    // Only the new row was asked for; the others moved with their cells.
    EXPECT_EQ(f.source->asked, (std::vector<IndexPath>{{0, 0}}));
    // The cell moved down one place and kept its text, so row 1 still reads "Row 0.0". In section
    // 1 the old row 1 moved up in the same way.
    EXPECT_EQ(f.table->cellForRowAtIndexPath({0, 1})->textLabel().text().utf8(), "Row 0.0");
    EXPECT_EQ(f.table->cellForRowAtIndexPath({1, 0})->textLabel().text().utf8(), "Row 1.1");

    // Updates the data source disagrees with reload everything rather than show wrong rows.
    f.source->asked.clear();
    // The source still reports 6 and 3 rows, while a deletion would leave 5 in the first section.
    // The nine requests are for all the rows, since 396 points fit on screen.
    f.table->deleteRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::fade);
    EXPECT_EQ(f.source->asked.size(), 9u);
    EXPECT_EQ(f.table->contentSize().height, 9 * 44);
}

// For people to look at: a long table while it decelerates and at rest, a grouped table with titles and accessories.
TEST(TableViewTest, Snapshots) {
    {
        Fixture f;
        f.attach();
        f.driver.dragScrollView(*f.table, Point{0, 300}, Point{0, 2500});
        f.driver.advance(0.2);
        // The picture is only worth taking while the table moves, so the test stops here if it has
        // already come to rest.
        ASSERT_TRUE(f.table->isDecelerating());
        EXPECT_NE(writeSnapshot(*Renderer::renderWindow(f.driver.window()), "table_decelerating"), "");
        ASSERT_TRUE(f.driver.settle());
        EXPECT_NE(writeSnapshot(*Renderer::renderWindow(f.driver.window()), "table_at_rest"), "");
    }
    class Grouped : public Source {
    public:
        std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& t, IndexPath p) override {
            // Both styles used here have a detail label, which is set below without a null check.
            // A cell of the default style has none and would break that line.
            auto cell = std::make_shared<TableViewCell>(
                p.section == 0 ? TableViewCellStyle::value1 : TableViewCellStyle::subtitle, "g");
            cell->textLabel().setText(fnd::UString("Item " + std::to_string(p.row)));
            cell->detailTextLabel()->setText(fnd::UString("\u8be6\u60c5"));
            const TableViewCellAccessoryType types[] = {TableViewCellAccessoryType::disclosure_indicator,
                                                        TableViewCellAccessoryType::checkmark,
                                                        TableViewCellAccessoryType::detail_disclosure_button};
            // The remainder picks the accessory, so the three rows of a section show the three
            // kinds once each.
            cell->setAccessoryType(types[p.row % 3]);
            (void)t;
            return cell;
        }
    };
    Driver driver;
    auto source = std::make_shared<Grouped>();
    source->rows = {3, 3};
    source->headers = {"Settings", "\u5173\u4e8e"};
    auto table = std::make_shared<TableView>(Rect(0, 20, 320, 460), TableViewStyle::grouped);
    table->setDataSource(source);
    table->setDelegate(source);
    driver.window().addSubview(table);
    driver.runPosted();
    EXPECT_EQ(table->rectForHeaderInSection(0).size.height, TableView::kGroupedTitleHeight);
    EXPECT_EQ(table->visibleCells().size(), 6u);
    // Each section is one rounded box 10 points in: its cells draw their parts of it.
    using Group = TableViewCell::GroupPosition;
    // The place in the box depends on the row's position in its own section: first, between, or
    // last. Row 2 of section 1 is the last of three and closes the box.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->groupPosition(), Group::top);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1})->groupPosition(), Group::middle);
    EXPECT_EQ(table->cellForRowAtIndexPath({1, 2})->groupPosition(), Group::bottom);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->contentView().frame().origin.x, TableViewCell::kGroupInset);
    // Drawn at scale 1, so that a point is one pixel and the rectangles can be used directly as
    // pixel positions.
    auto bitmap = Renderer::renderWindow(driver.window(), 1);
    // Converting to the window adds the table's offset of 20 points; the bitmap shows the whole
    // window, not the table.
    Rect first = table->convertRectToView(table->rectForRowAtIndexPath({0, 0}), nullptr);
    EXPECT_EQ(bitmap->pixel(5, int(first.mid_y())), 0xffc5ccd4u);                  // outside the box: the table's grey
    EXPECT_EQ(bitmap->pixel(int(first.mid_x()), int(first.mid_y())), 0xffffffffu);  // inside: white
    // Pixel 11 lies just inside the box, whose left edge is at 10, and one row below its top. A
    // square corner would be white here.
    EXPECT_EQ(bitmap->pixel(11, int(first.min_y()) + 1), 0xffc5ccd4u);            // the rounded corner
    EXPECT_NE(writeSnapshot(*Renderer::renderWindow(driver.window()), "table_grouped"), "");
}

TEST(TableViewTest, AnAccessoryViewTakenByAnotherCellStaysThereWhenItsFirstCellClearsIt) {
    auto first = std::make_shared<TableViewCell>(TableViewCellStyle::default_style, "row");
    auto second = std::make_shared<TableViewCell>(TableViewCellStyle::default_style, "row");
    auto button = std::make_shared<View>(Rect(0, 0, 30, 30));
    first->setAccessoryView(button);
    second->setAccessoryView(button);  // a reused row's view moves to the cell now showing it
    // The button hangs under the second cell by now, so clearing the first must leave it alone.
    // Removing it without looking at its superview would strip the row that shows it.
    first->setAccessoryView(nullptr);
    EXPECT_EQ(button->superview(), second);
    EXPECT_EQ(second->accessoryView(), button);
    // The cell that holds the button does remove it. The test's own pointer keeps the view alive,
    // so its superview can still be read.
    second->setAccessoryView(nullptr);
    EXPECT_EQ(button->superview(), nullptr);
}

}  // namespace
}  // namespace ui
