// Pull-to-refresh header and footer: their look, the states a real drag
// moves them through (tips, arrow turns, insets, triggers), the loading
// delegate's veto, loads started in code, and the last-update line.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "QN/QNUI/RefreshTableHeaderView.h"
#include "host/foundation/date_format.h"
#include "host/foundation/defaults.h"
#include "host/ui/table_view.h"
#include "pull_fixture.h"

namespace qnui_test {
namespace {

constexpr float kPi = 3.14159265f;

// A list that drives a header and a footer itself, and their delegate.
class Owner : public ui::TableViewDataSource,
              public ui::TableViewDelegate,
              public RefreshTableHeaderDelegate,
              public RefreshTableFooterDelegate {
public:
    int rows = 30;  // 50 points each
    // One answer for both ends: header and footer each ask it through their own delegate method,
    // so setting it vetoes both at once.
    bool loading = false;
    // Empty stands for a delegate that has no date to give, which is a different case from an old
    // date.
    std::optional<fnd::Date> last;
    // One entry per trigger, such as "header 2": who called, then the numeric state at that
    // moment. A lift logs 2 and a load started in code logs 1, so the number shows whether the
    // state had already moved on when the delegate was told.
    std::vector<std::string> log;
    std::shared_ptr<RefreshTableHeaderView> header;
    std::shared_ptr<RefreshTableFooterView> footer;

    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return rows; }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& t, ui::IndexPath) override {
        auto cell = t.dequeueReusableCellWithIdentifier("row");
        return cell ? cell : std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style, "row");
    }
    std::optional<float> tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) override { return 50.f; }
    // The header and footer learn about scrolling only from these forwarded calls. Either pointer
    // may be null, because a test can attach just one end, and the list can also scroll before any
    // end exists.
    void scrollViewDidScroll(ui::ScrollView& v) override {
        if (header) header->refreshScrollViewDidScroll(v);
        if (footer) footer->refreshScrollViewDidScroll(v);
    }
    // The lift goes to both ends as well, since this is where a trigger is decided. Without it a
    // drag would change the tips but never start a load.
    void scrollViewDidEndDragging(ui::ScrollView& v, bool) override {
        if (header) header->refreshScrollViewDidEndDragging(v);
        if (footer) footer->refreshScrollViewDidEndDragging(v);
    }

    void refreshTableHeaderDidTriggerRefresh(RefreshTableHeaderView& h) override { note("header", h); }
    std::optional<bool> refreshTableHeaderDataSourceIsLoading(RefreshTableHeaderView&) override { return loading; }
    std::optional<fnd::Date> refreshTableHeaderDataSourceLastUpdated(RefreshTableHeaderView&) override { return last; }
    void refreshTableFooterDidTriggerRefresh(RefreshTableFooterView& f) override { note("footer", f); }
    std::optional<bool> refreshTableFooterDataSourceIsLoading(RefreshTableFooterView&) override { return loading; }

private:
    // A trigger with the state the view is in as it hears it.
    void note(const char* who, RefreshTableEndView& v) { log.push_back(std::string(who) + " " + std::to_string(v.state())); }
};

class RefreshViewTest : public PullTest {
protected:
    // The base set-up runs before reset, which puts the table into the driver's window.
    void SetUp() override {
        PullTest::SetUp();
        reset();
    }
    // A new list with a new owner.
    void reset() {
        // Tests that loop over cases call this again, so the previous list has to leave the window
        // or it would stay there beside the new one. On the first call there is no table yet.
        if (table) table->removeFromSuperview();
        owner = std::make_shared<Owner>();
        // The height of 460 enters all the footer's numbers below: with 30 rows of 50 the list
        // ends at offset 1500 - 460 = 1040.
        table = std::make_shared<ui::TableView>(ui::Rect(0, 20, 320, 460));
        driver.window().addSubview(table);
    }
    // Wires the chosen ends to the list. Call it once after reset, with the owner's row count
    // already set, because the reload here fixes the content height that the footer is placed by.
    void attach(bool with_header, bool with_footer) {
        if (with_header) {
            // As tall as the table and ending at y 0, directly above the first row, so it comes
            // into sight only when the list is pulled below its top.
            owner->header = RefreshTableHeaderView::make(ui::Rect(0, -460, 320, 460));
            owner->header->setDelegate(owner);
            table->addSubview(owner->header);
        }
        if (with_footer) {
            owner->footer = RefreshTableFooterView::make(ui::Rect(0, 0, 320, 460));
            owner->footer->setDelegate(owner);
            table->addSubview(owner->footer);
        }
        table->setDataSource(owner);
        table->setDelegate(owner);
        table->reloadData();
        // The footer's place is known only after the reload: 30 rows of 50 put it at y 1500, and 2
        // rows put it at y 100. Until then it sits at y 0, over the rows.
        if (owner->footer) owner->footer->setFrame(ui::Rect(0, table->contentSize().height, 320, 460));
        driver.runPosted();
    }
    std::string tip(const RefreshTableEndView& v) const { return v.statusLabel()->text().utf8(); }
    // Negative while the list is pulled down past its top, so a pull of 70 points reads as -70.
    float y() const { return table->contentOffset().y; }

    std::shared_ptr<Owner> owner = std::make_shared<Owner>();
    std::shared_ptr<ui::TableView> table;
};

// The header measures from its bottom edge and the footer from its top, so the labels mirror each
// other. In a height of 460 the header's date line ends at 450, 10 from the edge, and the footer's
// starts at 10. The arrow and the loading picture are not exact mirrors: the arrow keeps 11 points
// from the edge in the header and 5 in the footer.
TEST_F(RefreshViewTest, BothEndsBuildTheirLookFromTheirOwnEdge) {
    auto header = RefreshTableHeaderView::make(ui::Rect(0, -460, 320, 460));
    auto footer = RefreshTableFooterView::make(ui::Rect(0, 900, 320, 460));
    struct Case {
        const char* name;
        RefreshTableEndView* view;
        ui::Rect last, status, status_without_date, arrow, loading, background;
        std::string arrow_image;
    };
    const Case cases[] = {
        {"header", header.get(), ui::Rect(0, 430, 320, 20), ui::Rect(0, 412, 320, 20), ui::Rect(0, 417, 320, 20),
         ui::Rect(25, 404, 25, 45), ui::Rect(25, 417, 27, 27), ui::Rect(0, 375, 320, 85), "refresh_arrow_down"},
        {"footer", footer.get(), ui::Rect(0, 10, 320, 20), ui::Rect(0, 28, 320, 20), ui::Rect(0, 23, 320, 20),
         ui::Rect(25, 5, 25, 45), ui::Rect(25, 13, 27, 27), ui::Rect(0, 0, 320, 85), "refreshGrayArrow2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefreshTableEndView& v = *c.view;
        EXPECT_EQ(v.state(), RefreshNormal);
        EXPECT_EQ(v.lastUpdatedLabel()->frame(), c.last);
        EXPECT_EQ(v.statusLabel()->frame(), c.status);
        EXPECT_EQ(v.lastUpdatedLabel()->font(), ui::Font::system(12));
        EXPECT_EQ(v.statusLabel()->font(), ui::Font::bold_system(13));
        EXPECT_EQ(v.statusLabel()->textColor(), ui::Color::dark_gray());
        EXPECT_EQ(v.statusLabel()->shadowColor(), ui::Color::white(0.9f, 1));
        EXPECT_EQ(tip(v), "下拉可以刷新...");
        EXPECT_FALSE(v.lastUpdatedLabel()->hasText());  // no delegate, no date
        EXPECT_EQ(v.arrowImage()->frame(), c.arrow);
        EXPECT_EQ(v.arrowImage()->contentsGravity(), ui::ContentsGravity::resize_aspect);
        EXPECT_EQ(v.arrowImage()->contentsScale(), 2);
        ASSERT_TRUE(v.arrowImage()->contents());
        EXPECT_EQ(v.arrowImage()->contents()->size(), (ui::Size{25, 45}));
        // The layer shows the very image the view holds, not an equal copy.
        EXPECT_EQ(v.arrowImage()->contents(), v.imgArrow());
        EXPECT_EQ(v.loadingAni()->frame(), c.loading);
        // The loading picture animates even while hidden, so entering the loading state has only
        // to reveal it.
        EXPECT_TRUE(v.loadingAni()->isHidden());
        EXPECT_TRUE(v.loadingAni()->isAnimating());
        // The first subview is the backmost one, so the background lies behind the labels and the
        // arrow. The casts after this loop rely on the same order.
        EXPECT_EQ(v.subviews().front()->frame(), c.background);
        EXPECT_EQ(v.autoresizingMask(), unsigned(ui::FlexibleWidth));
        // Without the date line the status line moves 5 points towards the content to use the
        // room: from 412 to 417 in the header, from 28 to 23 in the footer. Switching the date on
        // again must restore the first frame exactly.
        v.setDateEnabled(false);
        EXPECT_EQ(v.statusLabel()->frame(), c.status_without_date);
        EXPECT_TRUE(v.lastUpdatedLabel()->isHidden());
        v.setDateEnabled(true);
        EXPECT_EQ(v.statusLabel()->frame(), c.status);
        v.setTextColor(ui::Color::white());
        EXPECT_EQ(v.lastUpdatedLabel()->textColor(), ui::Color::white());
        EXPECT_EQ(v.statusLabel()->textColor(), ui::Color::white());
    }
    EXPECT_EQ(header->backgroundColor(), ui::Color::clear());
    // Both ends have a background view in front position of the subview list, but only the
    // footer's carries an image.
    EXPECT_FALSE(static_cast<ui::ImageView&>(*header->subviews().front()).image());
    EXPECT_EQ(footer->backgroundColor(), ui::Color::rgba255(192, 192, 192));
    // The footer's background fades from white at the top to grey 192 at the bottom.
    auto fade = static_cast<ui::ImageView&>(*footer->subviews().front()).image();
    ASSERT_TRUE(fade);
    const ui::Bitmap& pixels = fade->bitmap();
    // Reads one colour channel, bits 16 to 23, from the middle column. One is enough for a grey,
    // whose channels are equal.
    auto grey_at = [&](int row) { return int((pixels.pixel(pixels.width / 2, row) >> 16) & 0xff); };
    EXPECT_GE(grey_at(0), 252);
    EXPECT_LE(std::abs(grey_at(pixels.height - 1) - 192), 3);
}

// Two thresholds meet at 65 points. The tip changes only when the pull goes beyond 65, while the
// lift already triggers at exactly 65, so a load can start without the pulling state ever being
// shown. After the trigger the list rests at 60, not at 65.
TEST_F(RefreshViewTest, TheHeaderFollowsADragThroughItsStates) {
    struct Case {
        const char* name;
        bool loading;
        std::vector<float> pulls;  // one drag through these offsets, then the lift
        std::vector<std::string> tips;  // the status line after each pull
        int state;                      // after the lift
        std::vector<std::string> triggers;
        float inset, rest;              // top inset and offset once settled
    };
    const std::string before = "下拉可以刷新...", can = "松开即可刷新...", refreshing = "正在刷新...";
    const Case cases[] = {
        {"exactly the trigger height, never shown pulling", false, {-65}, {before}, RefreshLoading, {"header 2"}, 60, -60},
        {"a tenth short", false, {-64.9f}, {before}, RefreshNormal, {}, 0, 0},
        {"beyond and back above", false, {-70, -30}, {can, before}, RefreshNormal, {}, 0, 0},
        {"beyond and let go", false, {-30, -80}, {before, can}, RefreshLoading, {"header 2"}, 60, -60},
        {"a load running", true, {-80}, {before}, RefreshNormal, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new list and owner for each case, so that no state, inset or log entry carries over
        // from the one before.
        reset();
        attach(true, false);
        // Set before the finger moves: the veto must hold during the drag too. In the last case a
        // pull to -80 leaves the first tip in place and the lift triggers nothing.
        owner->loading = c.loading;
        RefreshTableHeaderView& header = *owner->header;
        std::vector<std::string> tips;
        Finger finger(driver, *table, true);
        for (float p : c.pulls) {
            finger.to(p);
            EXPECT_FLOAT_EQ(y(), p);
            EXPECT_TRUE(table->isDragging());
            // Taken after each move, because the tips change during the drag and the lift replaces
            // them.
            tips.push_back(tip(header));
        }
        finger.lift();
        EXPECT_EQ(tips, c.tips);
        // State and log are checked before the list settles: the trigger comes with the lift
        // itself, not at the end of the animation.
        EXPECT_EQ(header.state(), c.state);
        EXPECT_EQ(owner->log, c.triggers);
        ASSERT_TRUE(driver.settle());
        EXPECT_EQ(table->contentInset().top, c.inset);
        EXPECT_FLOAT_EQ(y(), c.rest);
        // Once settled only two looks are possible: the refreshing tip with the loading picture
        // and no arrow, or the first tip with the arrow and no loading picture.
        EXPECT_EQ(tip(header), c.state == RefreshLoading ? refreshing : before);
        EXPECT_EQ(header.loadingAni()->isHidden(), c.state != RefreshLoading);
        EXPECT_EQ(header.arrowImage()->isHidden(), c.state == RefreshLoading);
    }
}

// The owner's flag stays false throughout, so it is the header's own loading state that makes the
// inset follow the drag.
TEST_F(RefreshViewTest, WhileLoadingTheInsetFollowsAPullUpToSixtyAndAThrowUpClosesIt) {
    attach(true, false);
    pullTo(driver, *table, -70);
    ASSERT_TRUE(driver.settle());
    ASSERT_EQ(owner->header->state(), RefreshLoading);
    ASSERT_EQ(y(), -60);
    Finger finger(driver, *table, true);
    // The top inset is the pulled distance held between 0 and 60: -150 gives 60, -30 gives 30, and
    // 100, with the list scrolled up past its top, gives 0.
    const struct {
        float offset, inset;
    } steps[] = {{-150, 60}, {-30, 30}, {100, 0}};
    for (const auto& s : steps) {
        finger.to(s.offset);
        EXPECT_FLOAT_EQ(y(), s.offset);
        EXPECT_EQ(table->contentInset(), (ui::EdgeInsets{s.inset, 0, 0, 0}));
    }
    finger.lift();
    EXPECT_EQ(owner->log, (std::vector<std::string>{"header 2"}));  // no second trigger while loading
}

TEST_F(RefreshViewTest, TheArrowTurnsOverAndBackInAFifthOfASecond) {
    attach(true, false);
    ui::Layer& arrow = *owner->header->arrowImage();
    Finger finger(driver, *table, true);
    finger.to(-70);
    ASSERT_EQ(owner->header->state(), RefreshPulling);
    // The layer takes its final transform at once. Only the presentation lags behind, which is why
    // the turn is checked through the animation and not through this value.
    EXPECT_EQ(arrow.affineTransform(), ui::AffineTransform::rotation(kPi));
    const ui::Animation* turn = arrow.animationForKey("transform");
    ASSERT_NE(turn, nullptr);
    EXPECT_DOUBLE_EQ(turn->duration, RefreshTableEndView::kArrowTurnDuration);
    EXPECT_EQ(std::get<ui::AffineTransform>(turn->toValue), ui::AffineTransform::rotation(kPi));
    // The end is exclusive: at exactly 0.18 seconds the turn is already over.
    EXPECT_FALSE(turn->inFlight(driver.now() + 0.18));
    // Longer than the 0.18 seconds of the first turn, so the way back starts from an arrow fully
    // turned over.
    driver.advance(0.2);
    finger.to(-30);
    EXPECT_EQ(owner->header->state(), RefreshNormal);
    EXPECT_TRUE(arrow.affineTransform().is_identity());
    // Looked up again because turning back adds its own animation under the same key. The earlier
    // pointer must not be used after that.
    turn = arrow.animationForKey("transform");
    ASSERT_NE(turn, nullptr);
    EXPECT_DOUBLE_EQ(turn->duration, 0.18);
    EXPECT_TRUE(std::get<ui::AffineTransform>(turn->toValue).is_identity());
    // Halfway the arrow shows between the two.
    ui::AffineTransform shown = arrow.presentation(driver.now() + 0.09).transform;
    EXPECT_FALSE(shown.is_identity());
    EXPECT_FALSE(shown == ui::AffineTransform::rotation(kPi));
    EXPECT_TRUE(arrow.presentation(driver.now() + 0.19).transform.is_identity());
    finger.lift();
}

TEST_F(RefreshViewTest, TipsShowWhenTheirStateComes) {
    attach(true, false);
    RefreshTableHeaderView& header = *owner->header;
    header.setStrTipBeforeRefresh("拉我");
    EXPECT_EQ(tip(header), "拉我");  // normal: at once
    // Brings the header into the loading state without a drag. The owner's flag is false, so
    // nothing vetoes it.
    header.customTriggerLoading(*table);
    header.setStrTipRefreshing("正在加载");
    EXPECT_EQ(tip(header), "正在刷新...");  // loading: only at the next entry
    // Setting the state it already has still applies the look again, which is how a changed tip
    // gets shown.
    header.setState(RefreshLoading);
    EXPECT_EQ(tip(header), "正在加载");
    header.setStrTipCanRefresh("放手");
    header.setState(RefreshPulling);
    EXPECT_EQ(tip(header), "放手");
    // The number is stored although no look belongs to it, so state() and the tip can disagree
    // after this call.
    header.setState(7);  // no such state: the look stays
    EXPECT_EQ(tip(header), "放手");
    EXPECT_EQ(header.state(), 7);
}

TEST_F(RefreshViewTest, ALoadStartedInCodeOpensTheWholeTriggerHeightAndTheDelegateHearsFirst) {
    attach(true, true);
    // The veto holds for loads started in code too: the delegate hears nothing and the state stays
    // normal.
    owner->loading = true;
    owner->header->customTriggerLoading(*table);
    EXPECT_TRUE(owner->log.empty());
    EXPECT_EQ(owner->header->state(), RefreshNormal);
    owner->loading = false;
    owner->header->customTriggerLoading(*table);
    // The logged 1 is the state before loading. A drag logs 2 because there the state changes
    // first.
    EXPECT_EQ(owner->log, (std::vector<std::string>{"header 1"}));
    EXPECT_EQ(owner->header->state(), RefreshLoading);
    EXPECT_EQ(table->contentInset().top, 65);  // a drag opens 60
    EXPECT_EQ(y(), 0);                         // the offset stays
    ASSERT_TRUE(driver.settle());
    // Ending the load clears the inset and the state together. The footer below can then start its
    // own load, as the owner's flag is still false.
    owner->header->refreshScrollViewDataSourceDidFinishedLoading(*table);
    EXPECT_EQ(table->contentInset(), ui::EdgeInsets{});
    EXPECT_EQ(owner->header->state(), RefreshNormal);

    // The footer scrolls to where its loading inset shows it: the pulling offset less 5.
    owner->footer->customTriggerLoading(*table);
    EXPECT_EQ(owner->log.back(), "footer 1");
    EXPECT_EQ(table->contentInset().bottom, 60);
    ASSERT_TRUE(driver.settle());
    const float pulling = owner->footer->pullingOffset(*table);
    // Content height less table height plus the trigger height: 1500 - 460 + 65 = 1105.
    EXPECT_EQ(pulling, 30 * 50 - 460 + 65);
    EXPECT_EQ(y(), pulling - 5);
    // With the bottom inset of 60 the list can scroll to 1500 - 460 + 60 = 1100, the same place as
    // 1105 - 5, so it rests there without springing back.
    EXPECT_EQ(y(), table->maximumContentOffset().y);
    // Converted into the table's coordinates, which scroll with the content. The visible part
    // therefore runs from y() to y() + 460, here from 1100 to 1560, and the picture, 13 points
    // into a footer at 1500, lies within it.
    ui::Rect shown = owner->footer->convertRectToView(owner->footer->loadingAni()->frame(), table.get());
    EXPECT_GE(shown.min_y(), y());
    EXPECT_LE(shown.max_y(), y() + 460);
    // The end of the load closes the inset in 0.3 s and takes the list back to its end.
    owner->footer->refreshScrollViewDataSourceDidFinishedLoading(*table);
    // The content offset is the origin of the layer's bounds, so a scroll in progress is found
    // under this key.
    const ui::Animation* back = table->layer().animationForKey("bounds");
    ASSERT_NE(back, nullptr);
    EXPECT_DOUBLE_EQ(back->duration, 0.3);
    EXPECT_EQ(y(), 30 * 50 - 460);
}

// The pulling offset is rows * 50 - 460 + 65 and is not held at zero. With 2 rows it is -295, so a
// list at rest is already past it and any drag that ends there loads.
TEST_F(RefreshViewTest, AFooterUnderShortContentPullsSoonerAndAtRestWhenShorterThanTheTrigger) {
    struct Case {
        const char* name;
        int rows;
        float pull;
        bool loads;
        float pulling;
    };
    const Case cases[] = {
        {"10 points short, pulled 55", 9, 55, true, 55},  // 450 high: 450 - 460 + 65
        {"10 points short, pulled 54.9", 9, 54.9f, false, 55},
        {"more than the trigger short, held at rest", 2, 0, true, -295},
        {"long content, pulled to the pulling offset", 30, 1105, true, 1105},
        {"long content, a point short", 30, 1104, false, 1105},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // After reset, which brings back 30 rows, and before attach, which reloads the list and
        // places the footer.
        owner->rows = c.rows;
        attach(false, true);
        EXPECT_EQ(owner->footer->pullingOffset(*table), c.pulling);
        EXPECT_EQ(owner->footer->frame().min_y(), c.rows * 50);
        table->setContentOffset(table->maximumContentOffset(), false);  // at the end, not dragged
        // Position alone changes nothing: with 2 rows the offset is already beyond -295, yet the
        // footer stays normal until a real drag.
        EXPECT_EQ(owner->footer->state(), RefreshNormal);
        // A zero pull would move nothing and so be no drag at all. The finger goes to -20 and back
        // instead, so that a lift is reported at offset 0.
        if (c.pull == 0) pullThrough(driver, *table, {-20, 0});  // a drag that ends where it began
        else pullTo(driver, *table, c.pull);
        EXPECT_EQ(owner->footer->state(), c.loads ? RefreshLoading : RefreshNormal);
        EXPECT_EQ(owner->log.size(), c.loads ? 1u : 0u);
        ASSERT_TRUE(driver.settle());
        EXPECT_EQ(table->contentInset().bottom, c.loads ? 60 : 0);
    }
}

TEST_F(RefreshViewTest, TheLastUpdateLineIsTheDateInTheDevicesZoneAndIsKept) {
    // Fixes zone and locale so the line does not depend on the machine. The locale is English and
    // the line still says 下午, so those words do not come from it.
    fnd::set_device_date_settings(fnd::DateSettings{"en_US", "Asia/Shanghai"});
    attach(true, false);
    // The defaults are shared by the whole process. Clearing the key makes sure that the line
    // found below was written by this test.
    fnd::UserDefaults::standard().remove(RefreshTableEndView::kLastRefreshKey);
    owner->last = fnd::Date{1417590420};  // 3 December 2014, 15:07 in Shanghai
    owner->header->refreshLastUpdatedDate();
    const std::string line = "上次刷新: 2014-12-03 下午 03:07";
    EXPECT_EQ(owner->header->lastUpdatedLabel()->text().utf8(), line);
    EXPECT_EQ(fnd::UserDefaults::standard().string_for_key(RefreshTableEndView::kLastRefreshKey), line);
    // Eight hours earlier moves the time across noon, from 15:07 to 07:07, which turns 下午 into 上午
    // on the same day.
    owner->last = fnd::Date{1417590420 - 8 * 3600};  // 07:07 in the morning
    owner->header->setStrTipUpdateHead("更新于");
    // Entering normal asks the delegate for its date again, and puts the new heading directly
    // before it with no space added.
    owner->header->setState(RefreshNormal);  // normal shows the line afresh
    EXPECT_EQ(owner->header->lastUpdatedLabel()->text().utf8(), "更新于2014-12-03 上午 07:07");
    // A delegate without a date empties the line and keeps what was stored.
    owner->last.reset();
    owner->header->refreshLastUpdatedDate();
    EXPECT_FALSE(owner->header->lastUpdatedLabel()->hasText());
    // Still the second line: entering normal had stored it, and the missing date did not erase it.
    EXPECT_EQ(fnd::UserDefaults::standard().string_for_key(RefreshTableEndView::kLastRefreshKey),
              "更新于2014-12-03 上午 07:07");
    // The setting is global, so it is undone for later tests. A failed EXPECT does not end the
    // test, so this is reached in that case as well.
    fnd::set_device_date_settings(std::nullopt);
}

}  // namespace
}  // namespace qnui_test
