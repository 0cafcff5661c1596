// Refresh grid and refresh table: the states a pull reports, the triggers,
// the insets and how they close, frozen touches, where the two views go,
// and the table delegate operations passed on to the forward target.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QN/QNUI/QNRefreshGridView.h"
#include "pull_fixture.h"

namespace qnui_test {
namespace {

// Grid cells and a delegate that conforms to the refresh protocol.
class Owner : public QNGridViewDataSource, public QNGridViewDelegate, public QNRefreshGridViewDelegate {
public:
    // Cells fill rows of 3, so 30 cells make 10 rows and content 900 high, while 6 make 2 rows and
    // 180, less than the grid's own 460.
    int cells = 30;  // 10 rows of 90
    std::vector<std::string> log;
    std::vector<std::string> taps;

    // A reused view is handed back as it is. The tests look at taps, states and frames, not at
    // what a cell shows.
    std::shared_ptr<ui::View> gridViewCellForRowColumnsReused(ui::TableView&, int, int, std::shared_ptr<ui::View> reused) override {
        return reused ? reused : std::make_shared<ui::View>(ui::Rect());
    }
    int numberColumnsOfRowInGridView(ui::TableView&) override { return 3; }
    int numberCellsInGridView(ui::TableView&) override { return cells; }
    ui::Size cellSizeInGridView(ui::TableView&) override { return ui::Size{100, 80}; }
    // Counted after the last row too: a row takes 80 + 10 = 90, and the footer's reach below is
    // computed from 10 x 90 = 900.
    float gapBetweenRowsInGridView(ui::TableView&) override { return 10; }
    float gapBetweenColsInGridView(ui::TableView&) override { return 0; }
    void gridViewDidSelectCellAtRowColumn(ui::TableView&, int r, int c) override {
        taps.push_back(std::to_string(r) + "," + std::to_string(c));
    }
    // Header and footer reports share one log in order of arrival, so comparing the whole log also
    // catches a state reported twice or out of turn.
    void gridViewRefreshStateDidChangedOnHeader(QNRefreshGridView&, int s) override { log.push_back("header " + std::to_string(s)); }
    void gridViewRefreshStateDidChangedOnFooter(QNRefreshGridView&, int s) override { log.push_back("footer " + std::to_string(s)); }
};

// A list and a forward target that answers some of the table's questions.
class ListTarget : public ui::TableViewDataSource, public QNRefreshTableViewDelegate {
public:
    int rows = 30;
    std::vector<std::string> log;

    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return rows; }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& t, ui::IndexPath) override {
        auto cell = t.dequeueReusableCellWithIdentifier("row");
        return cell ? cell : std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style, "row");
    }
    std::optional<float> tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) override { return 50.f; }
    void tableViewDidSelectRowAtIndexPath(ui::TableView& t, ui::IndexPath p) override {
        // The prefix shows which table the target is handed: the refresh table itself, so a target
        // can call its refresh operations from an ordinary table question.
        log.push_back(std::string(t.is_kind_of(QNRefreshTableView::class_info()) ? "refresh table" : "?") +
                      " selects " + ui::to_string(p));
    }
    void tableViewRefreshStateDidChangedOnHeader(QNRefreshTableView& t, int s) override {
        // The top inset at the moment of the report goes into the log, which makes the order of
        // the two visible: 0 means reported before the inset opened, 60 after.
        log.push_back("header " + std::to_string(s) + " inset " + std::to_string(int(t.contentInset().top)));
    }
    void tableViewRefreshStateDidChangedOnFooter(QNRefreshTableView&, int s) override { log.push_back("footer " + std::to_string(s)); }
    void tableViewDidEndDraggingWillDecelerate(QNRefreshTableView&, bool) override { log.push_back("end drag"); }
};

class RefreshGridTest : public PullTest {
protected:
    // The header and footer heights are the distances a pull has to cover, so the tests' numbers
    // follow from these defaults of 60 and 50. The views are set before reloadData because the
    // grid places them at a reload.
    std::shared_ptr<QNRefreshGridView> makeGrid(float header = 60, float footer = 50) {
        auto g = QNRefreshGridView::make(ui::Rect(0, 20, 320, 460));
        g->setGridDataSource(owner);
        g->setGridDelegate(owner);
        g->setRefreshHeader(std::make_shared<ui::View>(ui::Rect(0, 0, 100, header)));
        g->setRefreshFooter(std::make_shared<ui::View>(ui::Rect(0, 0, 100, footer)));
        g->setRefreshHeaderEnabled(true);
        g->setRefreshFooterEnabled(true);
        driver.window().addSubview(g);
        g->reloadData();
        driver.runPosted();
        return g;
    }
    // The same set-up as the grid's, with one object as data source and as forward target. The row
    // heights come from that target, so 30 rows are 1500 high.
    std::shared_ptr<QNRefreshTableView> makeTable(float header = 60, float footer = 50) {
        auto t = QNRefreshTableView::make(ui::Rect(0, 20, 320, 460));
        t->setDataSource(target);
        t->setDelegate(target);
        t->setRefreshHeader(std::make_shared<ui::View>(ui::Rect(0, 0, 100, header)));
        t->setRefreshFooter(std::make_shared<ui::View>(ui::Rect(0, 0, 100, footer)));
        t->setRefreshHeaderEnabled(true);
        t->setRefreshFooterEnabled(true);
        driver.window().addSubview(t);
        t->reloadData();
        driver.runPosted();
        return t;
    }
    // The running animation of the scroll position, or null if there is none. The tests use it to
    // tell an animated close from one that jumps. The layer owns the result, so read it before the
    // view moves again.
    static const ui::Animation* insetMove(ui::ScrollView& v) { return v.layer().animationForKey("bounds"); }

    // The fixture holds both objects for the whole test, so their logs outlast the views that
    // report to them.
    std::shared_ptr<Owner> owner = std::make_shared<Owner>();
    std::shared_ptr<ListTarget> target = std::make_shared<ListTarget>();
};

TEST_F(RefreshGridTest, TheGridReportsEachStateOfAPullAndRefreshesBeyondTheHeader) {
    auto g = makeGrid();
    // Grid states as reported: 2 pulled, 1 beyond the header, 0 idle, 3 refreshing. Going back
    // from -61 to -30 returns to 2, and ending at 0 gives idle with no refresh.
    pullThrough(driver, *g, {-30, -61, -30, 0});
    EXPECT_EQ(owner->log, (std::vector<std::string>{"header 2", "header 1", "header 2", "header 0"}));
    // Lets the first pull come to rest before the log is cleared, so nothing of it can land among
    // the second pull's reports.
    ASSERT_TRUE(driver.settle());
    owner->log.clear();
    Finger finger(driver, *g, true);
    finger.to(-30);
    finger.to(-61);
    finger.lift();
    EXPECT_EQ(owner->log, (std::vector<std::string>{"header 2", "header 1", "header 3"}));
    EXPECT_TRUE(g->refreshOnHeader());
    // The inset is there as soon as the finger lifts, while the offset needs the settling to come
    // to rest at -60, with the header just in view.
    EXPECT_EQ(g->contentInset(), (ui::EdgeInsets{60, 0, 0, 0}));
    ASSERT_TRUE(driver.settle());
    EXPECT_EQ(g->contentOffset().y, -60);
    EXPECT_EQ(g->headerState(), QNRefreshGridRefreshing);
    // While it refreshes a pull changes nothing at the top; the switch reports once.
    pullTo(driver, *g, -100);
    ASSERT_TRUE(driver.settle());
    // Switching on what is already on adds no report: the log keeps its 3 entries. The second
    // switch off below is held to the same rule, at 4.
    g->setRefreshOnHeader(true);
    EXPECT_EQ(owner->log.size(), 3u);
    g->setRefreshOnHeader(false);
    EXPECT_EQ(owner->log.back(), "header 0");
    EXPECT_EQ(g->contentInset(), ui::EdgeInsets{});
    // Inset and offset already have their final values while the 0.3 s animation runs, so they can
    // be checked without settling.
    const ui::Animation* close = insetMove(*g);
    ASSERT_NE(close, nullptr);
    EXPECT_DOUBLE_EQ(close->duration, 0.3);
    EXPECT_EQ(g->contentOffset().y, 0);
    g->setRefreshOnHeader(false);
    EXPECT_EQ(owner->log.size(), 4u);
}

TEST_F(RefreshGridTest, ExactlyTheHeadersHeight) {
    // The grid tracks -H as pulled (2) but lets go there into a refresh; the table tracks it as beyond (1).
    auto g = makeGrid();
    // The height itself is the edge case. At -60 the grid still says 2, not 1, yet letting go
    // there gives 3, so tracking and release compare differently.
    pullTo(driver, *g, -60);
    EXPECT_EQ(owner->log, (std::vector<std::string>{"header 2", "header 3"}));
    // The table gets the same frame in the same window, so the grid is taken out first.
    g->removeFromSuperview();

    auto t = makeTable();
    Finger finger(driver, *t, true);
    finger.to(-60);
    EXPECT_EQ(t->headerState(), QNRefreshTableBeyond);
    // One point short of the height the table is idle (0) again: unlike the grid it reports no
    // pulled state in between.
    finger.to(-59);
    EXPECT_EQ(t->headerState(), QNRefreshTableIdle);
    finger.to(-60);
    // The drag's end is passed to the target last, after the table has acted on it, so a target
    // that hears of it can already find the refresh under way.
    finger.lift();
    // The table reports its refresh after the inset has begun to open.
    EXPECT_EQ(target->log, (std::vector<std::string>{"header 1 inset 0", "header 0 inset 0", "header 1 inset 0",
                                                     "header 2 inset 60", "end drag"}));
    EXPECT_EQ(t->headerState(), QNRefreshTableRefreshing);
}

TEST_F(RefreshGridTest, TheFootersReachIsTheContentsEndAndItsInsetClosesAtOnceOnTheGridIn03OnTheTable) {
    struct Case {
        const char* name;
        bool table;
        int count;       // cells or rows
        // The offset at which the footer is fully pulled: content height less the view's 460, but
        // not below 0, plus the footer's 50. That is 490 for the long grid, 50 for 6 cells (180
        // high) and 1090 for the table.
        float reach;     // E
        bool animated;   // the close
    };
    const Case cases[] = {
        {"grid, long", false, 30, 900 - 460 + 50, false},
        {"grid, shorter than the grid", false, 6, 50, false},
        {"table, long", true, 30, 1500 - 460 + 50, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner->cells = c.count;
        target->rows = c.count;
        // Grid and table share ui::TableView, but the refresh switch and state belong to each
        // class, so these two functions let one body drive both.
        std::shared_ptr<ui::TableView> v;
        std::function<void(bool)> refresh;
        std::function<int()> state;
        if (c.table) {
            auto t = makeTable();
            v = t, refresh = [t](bool on) { t->setRefreshOnFooter(on); }, state = [t] { return t->footerState(); };
        } else {
            auto g = makeGrid();
            v = g, refresh = [g](bool on) { g->setRefreshOnFooter(on); }, state = [g] { return g->footerState(); };
        }
        // Starts the pull from the content's end: 440 for the long grid, 1040 for the table, 0 for
        // the short grid.
        v->setContentOffset(v->maximumContentOffset(), false);
        Finger finger(driver, *v, false);
        // Half a point before the reach is still idle and the reach itself counts, so the
        // comparison includes equality.
        finger.to(c.reach - 0.5f);
        EXPECT_EQ(state(), 0);
        finger.to(c.reach);
        EXPECT_EQ(state(), 1);
        finger.lift();
        // The two enums number refreshing differently, 3 on the grid and 2 on the table, hence the
        // choice by class and the casts to int.
        EXPECT_EQ(state(), c.table ? int(QNRefreshTableRefreshing) : int(QNRefreshGridRefreshing));
        EXPECT_EQ(v->contentInset(), (ui::EdgeInsets{0, 0, 50, 0}));
        ASSERT_TRUE(driver.settle());
        // The open inset lets the content rest 50 further: 490 for the long grid, back to 440 on
        // closing. With 6 cells 180 + 50 still fits into 460, so the offset stays 0.
        const float held = v->contentOffset().y;
        EXPECT_EQ(held, v->maximumContentOffset().y);
        refresh(false);
        EXPECT_EQ(state(), 0);
        EXPECT_EQ(v->contentInset(), ui::EdgeInsets{});
        if (held > 0) EXPECT_EQ(v->contentOffset().y, held - 50);  // short content never moved
        const ui::Animation* close = insetMove(*v);
        // The grid's footer differs here from its own header, whose close is animated.
        EXPECT_EQ(close != nullptr, c.animated);
        if (close) EXPECT_DOUBLE_EQ(close->duration, 0.3);
        // The window would otherwise keep this view under the next case's.
        v->removeFromSuperview();
    }
}

TEST_F(RefreshGridTest, FrozenWhileRefreshingTheGridTakesNoTouches) {
    auto g = makeGrid();
    g->setFrozenWhenRefreshing(true);
    g->setRefreshOnHeader(true);
    ASSERT_TRUE(driver.settle());
    // The point is in the grid's content, in the middle column of row 0. It is converted again for
    // the second tap because the open inset has shifted the content on screen in between.
    driver.tap(g->convertPointToView(ui::Point{160, 40}, nullptr));
    EXPECT_TRUE(owner->taps.empty());
    EXPECT_FALSE(g->isUserInteractionEnabled());
    // Ending the refresh has to give the touches back: the same tap now selects row 0, column 1.
    g->setRefreshOnHeader(false);
    ASSERT_TRUE(driver.settle());
    driver.tap(g->convertPointToView(ui::Point{160, 40}, nullptr));
    EXPECT_EQ(owner->taps, (std::vector<std::string>{"0,1"}));
}

TEST_F(RefreshGridTest, TheViewsGoAboveAndBelowUnderTheirTags) {
    owner->cells = 6;  // 180 high, shorter than the grid
    auto g = QNRefreshGridView::make(ui::Rect(0, 20, 320, 460));
    g->setGridDataSource(owner);
    auto header = std::make_shared<ui::View>(ui::Rect(12, 0, 100, 60));
    g->setRefreshHeader(header);
    EXPECT_FALSE(header->superview());  // the grid places its views at a reload
    g->reloadData();
    EXPECT_EQ(header->superview(), g);
    EXPECT_EQ(header->tag(), kQNRefreshHeaderTag);
    // Placing keeps the view's x and height, sets its width to the grid's 320 and puts it at minus
    // its height, so 12 stays and 100 does not.
    EXPECT_EQ(header->frame(), ui::Rect(12, -60, 320, 60));
    auto footer = std::make_shared<ui::View>(ui::Rect(0, 0, 100, 50));
    g->setRefreshFooter(footer);
    // The footer follows the new height without another reload. The 180 of content is less than
    // 400, so the grid's height decides.
    g->setFrame(ui::Rect(0, 20, 320, 400));
    EXPECT_EQ(footer->tag(), kQNRefreshFooterTag);
    EXPECT_EQ(footer->frame(), ui::Rect(0, 400, 320, 50));  // below the grid's height
    // A new header takes the old one's place.
    auto other = std::make_shared<ui::View>(ui::Rect(0, 0, 100, 40));
    g->setRefreshHeader(other);
    g->reloadData();
    EXPECT_FALSE(header->superview());
    EXPECT_EQ(other->frame(), ui::Rect(0, -40, 320, 40));
    // Enabled without a view: 0 high, so any end of a drag at the top refreshes.
    g->setRefreshHeader(nullptr);
    g->setRefreshHeaderEnabled(true);
    g->reloadData();
    EXPECT_FALSE(other->superview());
    driver.window().addSubview(g);
    // Let go at 0, where the 60 high header of the first test fell back to idle. With a height of
    // 0 that offset already reaches the header's.
    pullThrough(driver, *g, {-10, 0});
    EXPECT_TRUE(g->refreshOnHeader());

    // The table places at once and keeps its content at least its own height.
    target->rows = 3;
    auto t = makeTable();
    // 3 rows of 50 make 150, raised to the table's 460, which also puts the footer at the table's
    // lower edge instead of right under the last row.
    EXPECT_EQ(t->contentSize().height, 460);
    EXPECT_EQ(t->refreshFooter()->frame(), ui::Rect(0, 460, 320, 50));
    auto replaced = std::make_shared<ui::View>(ui::Rect(0, 0, 10, 30));
    t->setRefreshHeader(replaced);
    EXPECT_EQ(replaced->superview(), t);
    EXPECT_EQ(replaced->frame(), ui::Rect(0, -30, 320, 30));
    target->rows = 2;
    // A reload works out the content height anew, 100 for 2 rows, and the minimum has to be
    // applied again.
    t->reloadData();
    EXPECT_EQ(t->contentSize().height, 460);
}

TEST_F(RefreshGridTest, TheTablePassesItsDelegateOperationsOnWithTheirDefaults) {
    auto t = makeTable();
    ASSERT_TRUE(driver.tapRow(*t, ui::IndexPath{0, 2}));
    EXPECT_EQ(target->log.back(), "refresh table selects [0, 2]");
    EXPECT_EQ(t->rectForRowAtIndexPath(ui::IndexPath{0, 1}).size.height, 50);
    // The table is its own delegate, and setDelegate names the target it forwards to. Replacing
    // tableDelegate itself would cut the refresh handling off from the scrolling.
    EXPECT_EQ(t->tableDelegate().get(), t.get());
    // Without a target: the defaults.
    t->setDelegate({});
    ui::TableView& table = *t;
    EXPECT_EQ(t->tableViewHeightForRowAtIndexPath(table, {0, 0}), std::optional<float>(44));
    EXPECT_EQ(t->tableViewHeightForHeaderInSection(table, 0), std::optional<float>(0));
    EXPECT_EQ(t->tableViewEditingStyleForRowAtIndexPath(table, {0, 0}), ui::TableViewCellEditingStyle::none);
    // Handing back the same index path lets the selection go ahead; an empty answer would refuse
    // it.
    EXPECT_EQ(t->tableViewWillSelectRowAtIndexPath(table, {0, 4}), (std::optional<ui::IndexPath>(ui::IndexPath{0, 4})));
    EXPECT_EQ(t->tableViewWillDeselectRowAtIndexPath(table, {0, 4}), (std::optional<ui::IndexPath>(ui::IndexPath{0, 4})));
    EXPECT_EQ(t->tableViewViewForHeaderInSection(table, 0), nullptr);
    EXPECT_EQ(t->tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(table, {0, 0}), std::nullopt);
    // The heights are asked for again at a reload, so row 1 goes from the target's 50 to the
    // default 44.
    t->reloadData();
    EXPECT_EQ(t->rectForRowAtIndexPath(ui::IndexPath{0, 1}).size.height, 44);
}

}  // namespace
}  // namespace qnui_test
