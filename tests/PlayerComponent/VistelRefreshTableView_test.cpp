// The pull-to-page table: zone states by offset and inset on each scroll
// step (a null header arms at once, short content arms the footer after F),
// loading started by letting go (a flick that never armed still loads), the
// inset held open and given back at rest, one report for a second start,
// touches frozen only when asked, the zone views' places, and an owner that
// answers nothing.
#include "PlayerComponent/VistelRefreshTableView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/ui/driver.h"

namespace {

using ui::EdgeInsets;
using ui::Point;
using ui::Rect;

constexpr float kWidth = 200, kHeight = 300;

class Rows : public ui::TableViewDataSource {
public:
    explicit Rows(int n) : n(n) {}
    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return n; }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table, ui::IndexPath) override {
        auto cell = table.dequeueReusableCellWithIdentifier("row");
        return cell ? cell : std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style, "row");
    }
    int n;
};

// The owner writes every report: "header 1", "footer 2", ...
class Owner : public VistelRefreshTableViewDelegate {
public:
    void tableViewRefreshStateDidChangedOnHeader(QNRefreshTableView&, int s) override { log.push_back("header " + std::to_string(s)); }
    void tableViewRefreshStateDidChangedOnFooter(QNRefreshTableView&, int s) override { log.push_back("footer " + std::to_string(s)); }
    std::vector<std::string> log;
};

struct Fixture {
    ui::Driver driver;
    std::shared_ptr<Rows> rows;
    std::shared_ptr<Owner> owner = std::make_shared<Owner>();
    std::shared_ptr<VistelRefreshTableView> table = VistelRefreshTableView::make(Rect(0, 20, kWidth, kHeight));

    // A table of n rows (44 high), zones of heights H and F (0: no view), both enabled.
    Fixture(int n, float H, float F) : rows(std::make_shared<Rows>(n)) {
        table->setDataSource(rows);
        table->setDelegate(owner);
        if (H > 0) table->setRefreshHeader(ui::View::make(Rect(0, 0, 10, H)));
        if (F > 0) table->setRefreshFooter(ui::View::make(Rect(0, 0, 10, F)));
        table->setRefreshHeaderEnabled(true);
        table->setRefreshFooterEnabled(true);
        driver.window().addSubview(table);
        table->reloadData();
        driver.settle();
    }
};

TEST(VistelRefreshTableView, EachScrollStepSetsTheZoneStates) {
    struct Case {
        const char* name;
        int rows;
        float H, F, inset_top, y;
        int header, footer;
        std::vector<std::string> reports;
    };
    // 20 rows: 880 high, the footer arms at 880 - 300 + F.
    const Case cases[] = {
        {"pulled past the header", 20, 60, 50, 0, -60, 1, 0, {"header 1"}},
        {"not quite far", 20, 60, 50, 0, -59, 0, 0, {}},
        {"the inset counts", 20, 60, 50, 30, -90, 1, 0, {"header 1"}},
        {"the inset counts, not quite", 20, 60, 50, 30, -89, 0, 0, {}},
        {"a null header arms at once", 20, 0, 50, 0, -1, 1, 0, {"header 1"}},
        {"pushed past the end", 20, 60, 50, 0, 630, 0, 1, {"footer 1"}},
        {"short content arms after F", 3, 60, 50, 0, 50, 0, 1, {"footer 1"}},
        {"short content, not quite", 3, 60, 50, 0, 49, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.rows, c.H, c.F);
        f.table->setContentInset(EdgeInsets{c.inset_top, 0, 0, 0});
        f.owner->log.clear();
        f.table->setContentOffset(Point{0, c.y}, false);
        EXPECT_EQ(f.table->headerState(), c.header);
        EXPECT_EQ(f.table->footerState(), c.footer);
        EXPECT_EQ(f.owner->log, c.reports);
    }
}

TEST(VistelRefreshTableView, BackFromArmedIsIdleAndADisabledZoneNeverMoves) {
    Fixture f(20, 60, 50);
    f.table->setContentOffset(Point{0, -70}, false);
    f.table->setContentOffset(Point{0, -10}, false);
    EXPECT_EQ(f.owner->log, (std::vector<std::string>{"header 1", "header 0"}));
    f.table->setRefreshHeaderEnabled(false);
    f.table->setContentOffset(Point{0, -70}, false);
    f.table->scrollViewDidEndDragging(*f.table, false);
    EXPECT_EQ(f.table->headerState(), VistelRefreshIdle);
    EXPECT_EQ(f.owner->log.size(), 2u);
}

TEST(VistelRefreshTableView, LettingGoBeyondTheHeaderLoadsAndHoldsItOpen) {
    Fixture f(20, 60, 50);
    // Beyond the edge the content follows half the finger: 160 points pull it 80.
    f.driver.dragScrollView(*f.table, Point{0, -160});
    f.driver.settle();
    EXPECT_EQ(f.owner->log, (std::vector<std::string>{"header 1", "header 2"}));
    EXPECT_TRUE(f.table->refreshOnHeader());
    EXPECT_EQ(f.table->contentInset(), (EdgeInsets{60, 0, 0, 0}));
    EXPECT_FLOAT_EQ(f.table->contentOffset().y, -60);  // eased to the open zone's edge
    // The owner ends it: the inset goes, and the offset at rest follows in an animation.
    f.table->setRefreshOnHeader(false);
    EXPECT_EQ(f.table->contentInset(), (EdgeInsets{}));
    EXPECT_FLOAT_EQ(f.table->contentOffset().y, 0);
    EXPECT_NE(f.table->layer().animationForKey("bounds"), nullptr);
    EXPECT_EQ(f.owner->log.back(), "header 0");
}

TEST(VistelRefreshTableView, AFlickThatNeverArmedStillLoadsOnce) {
    Fixture f(3, 60, 50);
    f.table->setRefreshFooterEnabled(false);
    f.table->setContentOffset(Point{0, 60}, false);
    f.table->setRefreshFooterEnabled(true);
    f.table->scrollViewDidEndDragging(*f.table, true);
    EXPECT_EQ(f.owner->log, std::vector<std::string>{"footer 2"});
    EXPECT_EQ(f.table->contentInset(), (EdgeInsets{0, 0, 50, 0}));
    const ui::Animation* first = f.table->layer().animationForKey("bounds");
    f.table->setRefreshOnFooter(true);  // again: nothing
    EXPECT_EQ(f.owner->log, std::vector<std::string>{"footer 2"});
    EXPECT_EQ(f.table->layer().animationForKey("bounds"), first);
}

TEST(VistelRefreshTableView, TouchesFreezeOnlyWhenAsked) {
    for (bool frozen : {false, true}) {
        SCOPED_TRACE(frozen ? "frozen" : "not frozen");
        Fixture f(20, 60, 50);
        f.table->setFrozenWhenRefreshing(frozen);
        f.table->setRefreshOnFooter(true);
        EXPECT_EQ(f.table->isUserInteractionEnabled(), !frozen);
        f.table->setRefreshOnFooter(false);
        EXPECT_TRUE(f.table->isUserInteractionEnabled());
    }
}

TEST(VistelRefreshTableView, ZoneViewsSitAboveAndBelowTheContent) {
    for (int n : {20, 3}) {
        SCOPED_TRACE(n);
        Fixture f(n, 60, 50);
        EXPECT_EQ(f.table->refreshHeader()->frame(), Rect(0, -60, kWidth, 60));
        EXPECT_EQ(f.table->refreshFooter()->frame(), Rect(0, n == 20 ? 880 : kHeight, kWidth, 50));
        EXPECT_EQ(f.table->refreshHeader()->superview().get(), f.table.get());
    }
}

TEST(VistelRefreshTableView, AnOwnerThatAnswersNothingGetsPlainRows) {
    ui::Driver driver;
    auto rows = std::make_shared<Rows>(5);
    auto table = VistelRefreshTableView::make(Rect(0, 20, kWidth, kHeight));
    table->setDataSource(rows);
    driver.window().addSubview(table);
    table->reloadData();
    driver.settle();
    EXPECT_EQ(table->rectForRowAtIndexPath(ui::IndexPath{0, 3}), Rect(0, 132, kWidth, 44));
    EXPECT_EQ(table->rectForHeaderInSection(0).size.height, 0);
    EXPECT_EQ(table->visibleCells().size(), 5u);
}

}  // namespace
