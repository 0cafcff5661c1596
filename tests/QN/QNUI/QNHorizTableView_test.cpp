// The kit's sideways lists: the table's attached and offered cells by
// offset, lists kept in step when nothing is reused, reloads, taps and its
// checks; the pager's cells, wrap-around, page reports, page reloads and
// auto-advance on the driver's clock; the indicator's dots read from its
// drawing; snapshots of a pager with its dots at rest and mid-advance.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "QN/QNUI/QNHorizTableView.h"
#include "host/ui/graphics.h"
#include "host/ui/label.h"
#include "host/ui/renderer.h"
#include "qnui_fixture.h"

namespace qnui_test {
namespace {

using ui::Point;
using ui::Rect;

std::vector<int> ints(const fnd::Value::Array& array) {
    std::vector<int> out;
    for (const fnd::Value& v : array) out.push_back(int(v.int_value()));
    return out;
}

// Cells of a fixed width; every request and every update told goes into the log.
class Cells : public QNHorizTableViewDataSource {
public:
    int numberOfCellsInTableView(QNHorizTableView&) override { return count; }
    float cellWidthInTableView(QNHorizTableView&) override { return width; }
    std::shared_ptr<ui::View> tableViewCellForIndex(QNHorizTableView&, int index,
                                                    const std::shared_ptr<ui::View>& reused) override {
        std::string offered = "none";
        for (const auto& [i, v] : made)
            if (v == reused) offered = std::to_string(i);
        log.push_back(std::to_string(index) + "<" + offered);
        if (reused && reuse) return reused;
        if (give_nothing) return nullptr;
        auto view = std::make_shared<ui::View>();
        made.emplace_back(index, view);
        return view;
    }
    void tableViewUpdateForIndex(QNHorizTableView&, int index, ui::View* reused) override {
        updates.push_back(index);
        EXPECT_EQ(nullptr, reused);
    }
    int count = 10;
    float width = 100;
    bool reuse = true;
    bool give_nothing = false;
    std::vector<std::pair<int, std::shared_ptr<ui::View>>> made;  // index first asked for, view
    std::vector<std::string> log;
    std::vector<int> updates;
};

class Selections : public QNHorizTableViewDelegate {
public:
    void tableViewDidSelectCellAtIndex(QNHorizTableView&, int index) override { selected.push_back(index); }
    void tableViewDidEndDragging(QNHorizTableView&, bool decelerate) override {
        ends.push_back(decelerate ? "drag 1" : "drag 0");
    }
    void tableViewDidEndDecelerating(QNHorizTableView&) override { ends.push_back("decelerate"); }
    std::vector<int> selected;
    std::vector<std::string> ends;
};

class HorizTableTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        table = std::make_shared<QNHorizTableView>(Rect(0, 100, 300, 120));
        driver.window().addSubview(table);
        table->setDataSource(cells);
        table->setTableDelegate(selections);
    }
    std::shared_ptr<Cells> cells = std::make_shared<Cells>();
    std::shared_ptr<Selections> selections = std::make_shared<Selections>();
    std::shared_ptr<QNHorizTableView> table;
};

TEST_F(HorizTableTest, VisibleIndexesAreTheCellsTheViewportTouches) {
    struct Case {
        float x, cell;
        int count;
        float view;
        std::vector<int> indexes;
    };
    const Case cases[] = {
        {0, 100, 10, 300, {0, 1, 2}},
        {50, 100, 10, 300, {0, 1, 2, 3}},
        {100, 100, 10, 300, {1, 2, 3}},
        {950, 100, 10, 320, {9}},           // 10 to 12 lie beyond the count
        {-50, 100, 10, 300, {0, 1, 2}},     // bounced past the start: no cell left of 0
        {0, 0, 10, 300, {}},                // no width, no cells
        {0, 100, 0, 300, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.indexes, QNHorizTableView::visibleIndexesForOffset(c.x, c.cell, c.count, c.view)) << c.x;
}

TEST_F(HorizTableTest, ScrollingAttachesNewCellsAndOffersTheViewsOfCellsThatLeft) {
    table->reloadData();
    EXPECT_EQ((ui::Size{1000, 120}), table->contentSize());
    struct Step {
        float x;
        std::vector<int> attached;
        std::vector<std::string> asked;
    };
    const Step steps[] = {
        {0, {0, 1, 2}, {"0<none", "1<none", "2<none"}},
        {50, {0, 1, 2, 3}, {"3<none"}},
        {100, {0, 1, 2, 3}, {}},   // 0 stays attached off screen
        {150, {4, 1, 2, 3}, {"4<0"}},  // and its view is offered for 4, which takes it
    };
    std::shared_ptr<ui::View> first = table->visibleCellForIndex(0);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.x);
        if (s.x > 0) table->setContentOffset(Point{s.x, 0}, false);
        EXPECT_EQ(s.attached, ints(table->indexsForVisibleCells()));
        EXPECT_EQ(s.asked, cells->log);
        EXPECT_EQ(table->visibleCells().size(), table->indexsForVisibleCells().size());
        // Each attached cell is told of once it is in.
        std::vector<int> told;
        for (const std::string& a : s.asked) told.push_back(std::stoi(a));
        EXPECT_EQ(told, cells->updates);
        cells->log.clear();
        cells->updates.clear();
    }
    // The reused view now shows 4, lowest in the table, at its place.
    EXPECT_EQ(first, table->visibleCellForIndex(4));
    EXPECT_EQ(nullptr, table->visibleCellForIndex(0));
    EXPECT_EQ(Rect(400, 0, 100, 120), first->frame());
    EXPECT_EQ(table->subviews().front(), first);
}

TEST_F(HorizTableTest, ADataSourceThatNeverReusesKeepsBothListsInStep) {
    cells->reuse = false;
    table->reloadData();
    for (float x = 0; x <= 700; x += 50) {
        table->setContentOffset(Point{x, 0}, false);
        const auto& views = table->visibleCells();
        const std::vector<int> indexes = ints(table->indexsForVisibleCells());
        ASSERT_EQ(views.size(), indexes.size()) << x;
        for (size_t k = 0; k < views.size(); ++k) {
            EXPECT_EQ(views[k], table->visibleCellForIndex(indexes[k])) << x;
            EXPECT_EQ(float(indexes[k]) * 100, views[k]->frame().origin.x) << x;
            EXPECT_EQ(table.get(), views[k]->superview().get());
        }
        for (int i : QNHorizTableView::visibleIndexesForOffset(x, 100, 10, 300))
            EXPECT_NE(nullptr, table->visibleCellForIndex(i)) << x << " " << i;
    }
    // Every offered view left the table; what is attached is all it holds.
    EXPECT_EQ(table->visibleCells().size(), table->subviews().size());
    for (const auto& [index, view] : cells->made) {
        bool attached = std::find(table->visibleCells().begin(), table->visibleCells().end(), view) != table->visibleCells().end();
        EXPECT_EQ(attached, view->superview() != nullptr) << index;
    }
}

TEST_F(HorizTableTest, ReloadsKeepTheOffsetAndOneCellReloadsInPlaceOrAttachesFarOff) {
    table->reloadData();
    table->setContentOffset(Point{150, 0}, false);
    std::vector<std::shared_ptr<ui::View>> before = table->visibleCells();
    cells->count = 20;
    cells->log.clear();
    table->reloadData();
    EXPECT_EQ(150, table->contentOffset().x);  // not reset
    EXPECT_EQ((ui::Size{2000, 120}), table->contentSize());
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), ints(table->indexsForVisibleCells()));
    EXPECT_EQ((std::vector<std::string>{"1<none", "2<none", "3<none", "4<none"}), cells->log);
    for (const auto& v : before) EXPECT_EQ(nullptr, v->superview());

    // An attached cell: asked with its own view offered; a new view takes its place.
    cells->reuse = false;
    std::shared_ptr<ui::View> old = table->visibleCellForIndex(2);
    cells->log.clear();
    table->reloadCellAtIndex(2);
    EXPECT_EQ((std::vector<std::string>{"2<2"}), cells->log);
    std::shared_ptr<ui::View> now = table->visibleCellForIndex(2);
    ASSERT_NE(old, now);
    EXPECT_EQ(Rect(200, 0, 100, 120), now->frame());
    EXPECT_EQ(nullptr, old->superview());
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), ints(table->indexsForVisibleCells()));
    // Far off screen: asked with nothing offered and attached there.
    cells->log.clear();
    table->reloadCellAtIndex(15);
    EXPECT_EQ((std::vector<std::string>{"15<none"}), cells->log);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 15}), ints(table->indexsForVisibleCells()));
    EXPECT_EQ(Rect(1500, 0, 100, 120), table->visibleCellForIndex(15)->frame());
    // Views the data source gives back are kept as they are.
    cells->reuse = true;
    std::shared_ptr<ui::View> same = table->visibleCellForIndex(3);
    table->reloadCellAtIndex(3);
    EXPECT_EQ(same, table->visibleCellForIndex(3));
}

TEST_F(HorizTableTest, ATapSelectsTheCellUnderItAndNothingBeyondTheLast) {
    struct Case {
        int count;
        float offset, tap_x;  // tap_x in the table's frame
        std::vector<int> selected;
    };
    const Case cases[] = {
        {10, 0, 250, {2}},
        {10, 150, 100, {2}},   // content x 250
        {10, 0, 5, {0}},
        {2, 0, 250, {}},       // blank content beyond the second cell
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tap_x);
        cells->count = c.count;
        table->setContentOffset(Point{0, 0}, false);
        table->reloadData();
        table->setContentOffset(Point{c.offset, 0}, false);
        selections->selected.clear();
        driver.tap(Point{c.tap_x, 160});
        EXPECT_EQ(c.selected, selections->selected);
    }
}

TEST_F(HorizTableTest, DragEndsAndDecelerationsReachTheDelegate) {
    table->reloadData();
    driver.dragScrollView(*table, Point{200, 0});
    driver.dragScrollView(*table, Point{300, 0}, Point{800, 0});
    ASSERT_TRUE(driver.settle());
    EXPECT_EQ((std::vector<std::string>{"drag 0", "drag 1", "decelerate"}), selections->ends);
    // The cells cover the viewport where the table came to rest.
    for (int i : QNHorizTableView::visibleIndexesForOffset(table->contentOffset().x, 100, 10, 300))
        EXPECT_NE(nullptr, table->visibleCellForIndex(i)) << i;
}

using HorizTableDeathTest = HorizTableTest;

TEST_F(HorizTableDeathTest, NoDataSourceOrNoCellIsAProgrammingError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    cells->give_nothing = true;
    cells->reuse = false;
    // A release build leaves the index without a view.
    EXPECT_DEBUG_DEATH(table->reloadData(), "gives a view for every cell");
#ifdef NDEBUG
    EXPECT_TRUE(table->visibleCells().empty());
#endif
    auto alone = std::make_shared<QNHorizTableView>(Rect(0, 0, 300, 100));
    EXPECT_DEBUG_DEATH(alone->reloadData(), "only with a data source");
}

// Pager

// Pages of one colour each with their number; the requests and reports go into the log.
class Pages : public QNPageViewDelegate {
public:
    std::shared_ptr<ui::View> pageViewPageForIndex(QNPageView&, int page, const std::shared_ptr<ui::View>& reused) override {
        asked.push_back(std::to_string(page) + (reused ? " reused" : " new"));
        std::shared_ptr<ui::View> view = reused ? reused : std::make_shared<ui::View>();
        view->setTag(100 + page);
        static const ui::Color colours[] = {ui::Color::rgba255(44, 161, 241), ui::Color::rgba255(241, 140, 44),
                                            ui::Color::rgba255(90, 190, 110), ui::Color::rgba255(170, 90, 200)};
        view->setBackgroundColor(colours[page % 4]);
        if (labels) {
            for (const auto& sub : std::vector<std::shared_ptr<ui::View>>(view->subviews())) sub->removeFromSuperview();
            auto label = std::make_shared<ui::Label>(Rect(0, 50, 320, 40));
            label->setText(fnd::UString("第 " + std::to_string(page + 1) + " 页"));
            label->setFont(ui::Font::bold_system(28));
            label->setTextColor(ui::Color::white());
            label->setBackgroundColor(std::nullopt);
            label->setTextAlignment(ui::TextAlignment::center);
            view->addSubview(label);
        }
        return view;
    }
    void pageViewPageDidChanged(QNPageView&, int page) override {
        changed.push_back(page);
        if (indicator) indicator->setPageIndex(page);
    }
    void PageViewIndexScrollChanged(QNPageView&, int index) override {
        scrolled.push_back(index);
        if (indicator && circular_pages > 0) indicator->setPageIndex((index - 1 + circular_pages) % circular_pages);
    }
    std::vector<std::string> asked;
    std::vector<int> changed, scrolled;
    bool labels = false;
    std::shared_ptr<QNPageIndicator> indicator;
    int circular_pages = 0;
};

class PagerTest : public HostedKitTest {
protected:
    std::shared_ptr<QNPageView> pager(int pages, bool circled) {
        auto p = std::make_shared<QNPageView>(Rect(0, 40, 320, 160));
        host->addSubview(p);
        p->setPageNumber(pages);
        p->setPageCircled(circled);
        p->setPageDelegate(delegate);
        p->reloadData();
        return p;
    }
    float x(const QNPageView& p) const { return p.contentOffset().x; }
    std::shared_ptr<Pages> delegate = std::make_shared<Pages>();
};

TEST_F(PagerTest, ACircularPagerShowsCopiesAtBothEndsAndStartsOnTheFirstRealPage) {
    auto p = pager(3, true);
    EXPECT_EQ(5, p->numberOfCellsInTableView(*p));
    EXPECT_EQ((ui::Size{1600, 160}), p->contentSize());
    EXPECT_EQ(320, x(*p));
    EXPECT_EQ((std::vector<int>{1}), ints(p->indexsForVisibleCells()));
    EXPECT_EQ((std::vector<std::string>{"0 new"}), delegate->asked);
    // Cell to page: the last page first, then the pages, then page 0 again.
    const int page_of_cell[] = {2, 0, 1, 2, 0};
    for (int cell = 0; cell < 5; ++cell) {
        p->reloadCellAtIndex(cell);
        EXPECT_EQ(100 + page_of_cell[cell], p->visibleCellForIndex(cell)->tag()) << cell;
    }
    // Not circular, or no pages: one cell a page.
    auto plain = pager(3, false);
    EXPECT_EQ(3, plain->numberOfCellsInTableView(*plain));
    EXPECT_EQ(0, x(*plain));
    auto empty = pager(0, true);
    EXPECT_EQ(0, empty->numberOfCellsInTableView(*empty));
    // Without a page delegate the pager makes empty views.
    auto bare = std::make_shared<QNPageView>(Rect(0, 0, 320, 100));
    host->addSubview(bare);
    bare->setPageNumber(2);
    bare->reloadData();
    ASSERT_EQ(1u, bare->visibleCells().size());
    EXPECT_TRUE(bare->visibleCells()[0]->subviews().empty());
}

TEST_F(PagerTest, DragsWrapAroundAndReportThePageWhereTheyEnd) {
    auto p = pager(3, true);
    struct Step {
        float drag_to;
        float rest;
        int page;
    };
    const Step steps[] = {
        {0, 960, 2},     // onto the copy of the last page: the real last page
        {1280, 320, 0},  // onto the copy of the first: the real first page
        {640, 640, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.drag_to);
        delegate->changed.clear();
        driver.dragScrollView(*p, Point{s.drag_to, 0});
        ASSERT_TRUE(driver.settle());
        EXPECT_EQ(s.rest, x(*p));
        EXPECT_EQ(std::vector<int>{s.page}, delegate->changed);
        EXPECT_EQ(s.page, p->pageIndex());
        ASSERT_NE(nullptr, p->visibleCellForIndex(int(s.rest / 320)));
        EXPECT_EQ(100 + s.page, p->visibleCellForIndex(int(s.rest / 320))->tag());
    }
    // While it scrolls the index is the cell position, taken in the first half of each cell.
    delegate->scrolled.clear();
    p->setContentOffset(Point{700, 0}, false);
    p->setContentOffset(Point{800, 0}, false);
    p->setContentOffset(Point{960, 0}, false);
    EXPECT_EQ((std::vector<int>{2, 3}), delegate->scrolled);
    EXPECT_EQ(3, p->pageIndex());
    EXPECT_EQ(p->visibleCellForIndex(3), p->page());
}

TEST_F(PagerTest, SetPageIndexScrollsToTheCellAndStoresItOnlyBeforeTheFirstReload) {
    auto early = std::make_shared<QNPageView>(Rect(0, 0, 320, 100));
    host->addSubview(early);
    early->setPageNumber(4);
    early->setPageIndex(2);
    EXPECT_EQ(2, early->pageIndex());
    EXPECT_EQ(640, x(*early));
    auto p = pager(4, false);
    p->setPageIndex(3, true);
    EXPECT_EQ(0, p->pageIndex());  // the scroll handling sets it
    ASSERT_TRUE(driver.settle());
    EXPECT_EQ(960, x(*p));
    EXPECT_EQ(3, p->pageIndex());
}

TEST_F(PagerTest, ReloadingAPageReloadsEveryCellThatShowsIt) {
    struct Case {
        bool circled;
        int page;
        std::vector<int> attached;
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {true, 0, {1, 4}, {"0 reused", "0 new"}},
        {true, 2, {1, 3, 0}, {"2 new", "2 new"}},
        {true, 1, {1, 2}, {"1 new"}},
        {false, 2, {0, 2}, {"2 new"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        auto p = pager(3, c.circled);
        delegate->asked.clear();
        p->reloadPageAtIndex(c.page);
        EXPECT_EQ(c.attached, ints(p->indexsForVisibleCells()));
        EXPECT_EQ(c.asked, delegate->asked);
        p->removeFromSuperview();
    }
}

TEST_F(PagerTest, TheAutoAdvanceTurnsAPageAtRestOnlyAndWaitsForATouch) {
    struct Case {
        bool circled;
        float from, to;
    };
    const Case cases[] = {
        {true, 320, 640},
        {true, 960, 320},   // through the copy of page 0 to the real one
        {false, 0, 320},
        {false, 640, 0},    // the last page goes back to the first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        auto p = pager(3, c.circled);
        p->setContentOffset(Point{c.from, 0}, false);
        p->setAutoScrollInterval(5);
        EXPECT_TRUE(p->isAutoScrolling());
        driver.advance(4.9);
        EXPECT_EQ(c.from, x(*p));
        driver.advance(0.2);
        EXPECT_NE(c.from, x(*p));  // on its way
        ASSERT_TRUE(driver.settle(1));
        EXPECT_EQ(c.to, x(*p));
        p->setAutoScrollInterval(0);
        EXPECT_FALSE(p->isAutoScrolling());
        p->removeFromSuperview();
    }

    // A tick while the pager still moves between two pages does nothing.
    auto p = pager(3, true);
    p->setAutoScrollInterval(5);
    driver.advance(4.9);
    p->setContentOffset(Point{700, 0}, true);
    driver.advance(0.2);  // the tick falls due on the way
    ASSERT_TRUE(driver.settle(1));
    EXPECT_EQ(700, x(*p));
    driver.advance(5);    // at rest off a page boundary: still nothing
    ASSERT_TRUE(driver.settle(1));
    EXPECT_EQ(700, x(*p));

    // A finger on it stops the ticks until it lifts; then they start afresh.
    p->setContentOffset(Point{320, 0}, false);
    ui::TouchSet finger = driver.touchDown({Point{160, 140}});
    driver.advance(0.2);  // the content delay passes: the pager hears the touch
    EXPECT_FALSE(p->isAutoScrolling());
    driver.advance(20);
    EXPECT_EQ(320, x(*p));
    driver.touchUp(finger);
    EXPECT_TRUE(p->isAutoScrolling());
    driver.advance(4.9);
    EXPECT_EQ(320, x(*p));
    driver.advance(0.2);
    ASSERT_TRUE(driver.settle(1));
    EXPECT_EQ(640, x(*p));
}

// Indicator

// The runs of pixels along the view's middle row that differ from the background, as (x, width, colour).
struct PixelRun {
    int x, width;
    uint32_t colour;
    bool operator==(const PixelRun&) const = default;
};

std::vector<PixelRun> dots_of(const ui::Bitmap& bitmap, const Rect& frame, uint32_t background) {
    std::vector<PixelRun> runs;
    const int y = int(frame.mid_y());
    for (int px = int(frame.min_x()); px < int(frame.max_x()); ++px) {
        uint32_t c = bitmap.pixel(px, y);
        if (c == background) continue;
        if (!runs.empty() && runs.back().x + runs.back().width == px - int(frame.min_x())) {
            ++runs.back().width;
        } else {
            runs.push_back(PixelRun{px - int(frame.min_x()), 1, c});
        }
    }
    return runs;
}

TEST_F(PagerTest, IndicatorDotsShareTheWidthAndTheCurrentOneStandsOut) {
    host->setBackgroundColor(ui::Color::black());
    auto dots = std::make_shared<QNPageIndicator>(Rect(20, 100, 100, 30));
    host->addSubview(dots);
    dots->setPageNumber(4);
    dots->setGap(4);
    dots->setPageIndex(1);
    driver.settle();
    std::shared_ptr<ui::Bitmap> picture = ui::Renderer::renderWindow(driver.window(), 1);
    ASSERT_NE(nullptr, picture);
    const Rect frame = dots->convertRectToView(dots->bounds(), nullptr);
    const uint32_t black = 0xFF000000, white = 0xFFFFFFFF;
    const std::vector<PixelRun> runs = dots_of(*picture, frame, black);
    ASSERT_EQ(4u, runs.size());
    const int xs[] = {0, 26, 52, 78};
    auto middle = [&](int i) { return picture->pixel(int(frame.min_x()) + xs[i] + 11, int(frame.mid_y())); };
    const uint32_t gray = middle(0);
    EXPECT_NEAR(0x80, (gray >> 16) & 0xFF, 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(xs[i], runs[size_t(i)].x) << i;
        EXPECT_EQ(22, runs[size_t(i)].width) << i;
        // The middle of each dot: the colour of its kind.
        EXPECT_EQ(i == 1 ? white : gray, middle(i)) << i;
    }

    // Images in place of the colours, scaled into the squares.
    ui::ImageContext red(ui::Size{8, 8}, true, 1);
    red.context().set_fill_color(ui::Color::rgba(1, 0, 0));
    red.context().fill_rect(Rect(0, 0, 8, 8));
    dots->setSelectedImage(red.image());
    dots->setPageIndex(3);
    driver.settle();
    picture = ui::Renderer::renderWindow(driver.window(), 1);
    EXPECT_EQ(0xFFFF0000, middle(3));
    EXPECT_EQ(0xFFFF0000, picture->pixel(int(frame.min_x()) + 78 + 1, int(frame.min_y()) + 5));  // a square: its corner too
    EXPECT_EQ(gray, middle(1));

    // No pages: nothing drawn.
    dots->setPageNumber(0);
    dots->setPageIndex(0);
    driver.settle();
    picture = ui::Renderer::renderWindow(driver.window(), 1);
    EXPECT_TRUE(dots_of(*picture, frame, black).empty());
}

TEST_F(PagerTest, ACircularPagerWithItsDotsAtRestAndMidAdvanceSnapshot) {
    delegate->labels = true;
    delegate->circular_pages = 4;
    auto dots = std::make_shared<QNPageIndicator>(Rect(130, 176, 60, 12));
    dots->setPageNumber(4);
    dots->setGap(8);
    dots->setColor(ui::Color::white(1, 0.45f));
    delegate->indicator = dots;
    auto p = pager(4, true);
    p->setShowsHorizontalScrollIndicator(false);  // as the screens have it
    host->addSubview(dots);
    driver.settle();
    p->setAutoScrollInterval(5);
    EXPECT_EQ(0, dots->pageIndex());
    EXPECT_FALSE(snapshot("qnui_pager_rest").empty());
    driver.advance(5.06);  // about halfway along the easing
    EXPECT_GT(x(*p), 320);
    EXPECT_LT(x(*p), 640);
    EXPECT_FALSE(snapshot("qnui_pager_advancing").empty());
    ASSERT_TRUE(driver.settle(1));
    EXPECT_EQ(640, x(*p));
    EXPECT_EQ(1, dots->pageIndex());
}

}  // namespace
}  // namespace qnui_test
