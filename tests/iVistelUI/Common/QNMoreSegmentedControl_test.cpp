// The scrolling segmented bar with a More segment: the fit and the More
// place, widths from titles, divisions, arrows, lookups, the badge; on the
// driver the selection's events and the More popover (a second tap, a touch
// outside, a pick, a rebuild); snapshots of the bar with its popover and
// of a bar sized to its titles.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common_views_fixture.h"
#include "host/ui/popover.h"
#include "iVistelUI/Common/QNMoreSegmentedControl.h"
#include "iVistelUI/Common/QNSegmentPickers.h"

namespace common_views_test {
namespace {

const std::vector<const char*> kTitles = {"推荐", "电影", "电视剧", "动漫", "综艺", "纪录片", "体育", "音乐"};

class MoreSegmentedTest : public CommonViewsTest {
protected:
    // A bar in the host view, its events recorded.
    std::shared_ptr<QNMoreSegmentedControl> bar(const Rect& frame, float segmentWidth) {
        auto c = std::make_shared<QNMoreSegmentedControl>(frame);
        host->addSubview(c);
        c->setSegmentWidth(segmentWidth);
        events->listenTo(*c);
        return c;
    }
    // n segments titled from kTitles (in creation order, the More place
    // skipped), a selected background, laid out.
    void fill(QNMoreSegmentedControl& c, int n) {
        c.setNumberOfSegments(n);
        // The count comes from the bar and not from n, since a More segment adds a place. With n =
        // 8 on a bar where five fit there are nine places, More stands at 4, and the fifth title,
        // 综艺, goes to position 5. More is given no title here and keeps its own.
        const int count = int(c.segments().size());
        int title = 0;
        for (int p = 0; p < count; ++p) {
            const bool more = c.segmentAtIndex(p)->bMoreButton();
            c.setImage(nullptr, selected_, more ? std::nullopt : std::optional<fnd::UString>(U(kTitles[size_t(title % 8)])), p);
            if (!more) ++title;
        }
        c.requestLayout();
    }
    // The centre of the segment at a position, in the window.
    Point centreOf(QNMoreSegmentedControl& c, int p) {
        auto s = c.segmentAtIndex(p);
        return s->convertPointToView(Point{s->bounds().size.width / 2, s->bounds().size.height / 2}, nullptr);
    }
    // The selection at each event.
    std::shared_ptr<Events> events = std::make_shared<Events>([](const fnd::Value& sender) {
        auto control = sender.object_as<QNMoreSegmentedControl>();
        return control ? std::to_string(control->selectedSegmentIndex()) : std::string("?");
    });
    std::shared_ptr<ui::Image> selected_ = solid(Size{64, 48}, ui::Color::rgba255(44, 161, 241), 2, 4);
};

TEST_F(MoreSegmentedTest, TheFitWidensTheSegmentsAndPutsMoreInTheLastVisiblePlace) {
    struct Case {
        const char* name;
        float bar_width, segment_width;
        int asked;
        bool more_disabled;
        float widened;
        int visible, more_at, list;
    };
    // 320 / 60 lets five segments fit, and they are widened to 320 / 5 = 64 even when fewer are
    // asked for. Eight asked make nine places with More at 4; with More disabled all eight count
    // as visible, still 64 wide. A width of 0, or one above the bar's, gives a single visible
    // place of 320, and More takes it.
    const Case cases[] = {
        {"8 of 5 fitting", 320, 60, 8, false, 64, 5, 4, 9},
        {"3 of 5 fitting", 320, 60, 3, false, 64, 5, -1, 3},
        {"More disabled", 320, 60, 8, true, 64, 8, -1, 8},
        {"segment width 0", 320, 0, 3, false, 320, 1, 0, 4},
        {"wider than the bar", 320, 400, 2, false, 320, 1, 0, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = bar(Rect(0, 0, k.bar_width, 48), k.segment_width);
        c->setBDisableMoreButton(k.more_disabled);
        c->setNumberOfSegments(k.asked);
        EXPECT_EQ(k.widened, c->segmentWidth());
        EXPECT_EQ(k.visible, c->visibleButtonCounts());
        EXPECT_EQ(size_t(k.list), c->segments().size());
        for (int p = 0; p < k.list; ++p) EXPECT_EQ(p == k.more_at, c->segmentAtIndex(p)->bMoreButton()) << p;
        // More is not counted here: eight asked stay eight although the list holds nine. Positions
        // outside the list give null.
        EXPECT_EQ(k.asked, c->numberOfSegments());
        EXPECT_EQ(nullptr, c->segmentAtIndex(-1));
        EXPECT_EQ(nullptr, c->segmentAtIndex(k.list));
        c->removeFromSuperview();
    }
}

TEST_F(MoreSegmentedTest, TitledSegmentsAreExactlyTheirTitlesWideButNeverBelowTheSegmentWidth) {
    auto c = bar(Rect(0, 0, 320, 40), 40);
    c->setSegmentSizeIsEqual(false);
    c->setTitlePadding(3);
    c->setSegmentMargin(6);
    c->setDivisionImage(solid(Size{4, 40}, ui::Color::gray()));
    c->setBDisableMoreButton(true);
    c->setNumberOfSegments(4);
    // Ideographs advance one em: 15 points at the bar's font size.
    const std::optional<fnd::UString> titles[] = {U("热"), U("最热播放"), U("动作片大全集合"), std::nullopt};
    for (int i = 0; i < 4; ++i) c->setImage(nullptr, nullptr, titles[i], i);
    c->requestLayout();
    // One em of 15 for each character plus 3 of padding on both sides: 4 * 15 + 6 = 66 and 7 * 15
    // + 6 = 111. The single character would need 21 and the last segment has no title to measure,
    // so both stay at 40.
    const float widths[] = {40, 66, 111, 40};
    float x = 0;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // With the margins of 6 the segments start at 0, 46, 118 and 235, and the row ends at 275.
        // The first division, 2 points wide, lies at 40 + 3 - 1 = 42.
        EXPECT_EQ(Rect(x, 0, widths[i], 40), c->segmentAtIndex(i)->frame());
        x += widths[i];
        if (i < 3) {
            // Each division (shown at half its size) centred in the margin after its segment.
            EXPECT_EQ(Rect(x + 3 - 1, 10, 2, 20), c->divisions()[size_t(i)]->frame());
            x += 6;
        }
    }
    EXPECT_EQ(3u, c->divisions().size());
    EXPECT_EQ(Size(x, 40), c->scrollView().contentSize());
}

TEST_F(MoreSegmentedTest, EndArrowsShowWhileSegmentsLieBeyondTheVisibleOnes) {
    auto c = bar(Rect(0, 0, 320, 40), 60);
    c->setBDisableMoreButton(true);
    c->setShowMoreArrow(true);
    c->setMaxVisibleSegmnetNumber(3);
    c->setArrowGap(10);
    c->setLeftArrow(solid(Size{14, 26}, ui::Color::gray()));
    c->setRightArrow(solid(Size{14, 26}, ui::Color::gray()));
    fill(*c, 6);
    // Three segments of 64 and the two gaps; the row scrolls under the rest.
    EXPECT_EQ(212, c->frame().size.width);
    EXPECT_EQ(Rect(10, 0, 192, 40), c->scrollView().frame());
    // The arrow images show at half size, 7 by 13, and are centred in height: (40 - 13) / 2 =
    // 13.5. The right one ends at the bar's edge, 212 - 7 = 205.
    EXPECT_EQ(Rect(0, 13.5f, 7, 13), c->leftArrowView()->frame());
    EXPECT_EQ(Rect(205, 13.5f, 7, 13), c->rightArrowView()->frame());
    struct Case {
        float offset;
        bool left_hidden, right_hidden;
    };
    // Six segments are 384 wide and 192 of that shows, so 192 is the farthest offset. The last
    // case goes back to 0, so that an arrow once shown is seen to hide again.
    const Case cases[] = {{0, true, false}, {100, false, false}, {192, false, true}, {0, true, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.offset);
        c->scrollView().setContentOffset(Point{k.offset, 0}, false);
        EXPECT_EQ(k.left_hidden, c->leftArrowView()->isHidden());
        EXPECT_EQ(k.right_hidden, c->rightArrowView()->isHidden());
    }
    // All of them fitting: no arrows at all.
    c->setMaxVisibleSegmnetNumber(6);
    c->requestLayout();
    EXPECT_EQ(nullptr, c->leftArrowView()->superview());
    EXPECT_EQ(nullptr, c->rightArrowView()->superview());
}

TEST_F(MoreSegmentedTest, TheMoreSegmentIsFoundByItsTitleAndAMissingTitleIsNot) {
    auto c = bar(Rect(0, 0, 320, 48), 60);
    fill(*c, 8);
    auto more = c->segmentAtIndex(4);
    EXPECT_EQ(U("更多"), more->titleForState(ui::ControlStateNormal));
    // The fill passed the blue selected image and no title for this place as well, yet More keeps
    // its own caption and both of its images.
    EXPECT_EQ(ui::Image::imageNamed("app_bottom_more"), more->backgroundImageForState(ui::ControlStateNormal));
    EXPECT_EQ(ui::Image::imageNamed("app_bottom_more_clicked"), more->backgroundImageForState(ui::ControlStateSelected));
    EXPECT_EQ(4, c->indexOfSegmentForTitle(U("更多")));
    EXPECT_EQ(0, c->indexOfSegmentForTitle(U("推荐")));
    // The segment created as number 4 now stands after More.
    EXPECT_EQ(5, c->indexOfSegmentForTitle(U("综艺")));
    EXPECT_EQ(-1, c->indexOfSegmentForTitle(U("新闻")));
    // A More segment with a background image keeps its zero-size title; a plain segment shows its title over its bounds.
    driver.settle();
    EXPECT_EQ(Rect(), more->titleLabel().frame());
    EXPECT_EQ(c->segmentAtIndex(0)->bounds(), c->segmentAtIndex(0)->titleLabel().frame());
}

TEST_F(MoreSegmentedTest, TheIndexBadgeHangsBelowTheSelectedSegmentWithItsNumber) {
    auto c = bar(Rect(0, 0, 320, 40), 60);
    c->setBDisableMoreButton(true);
    c->setAnimatedSlided(true);
    c->setEnabledIndexButton(true);
    c->setSegmentControlUnderline(solid(Size{8, 4}, ui::Color::black()));
    fill(*c, 5);
    ui::Button* badge = c->indexButton();
    ASSERT_NE(nullptr, badge);
    EXPECT_TRUE(badge->isHidden());
    // The badge reads the selected index plus one: 0 while nothing is selected (index -1), when it
    // is also hidden, and 3 for index 2.
    EXPECT_EQ(U("0"), badge->titleForState(ui::ControlStateNormal));
    c->setSelectedSegmentIndex(2);
    EXPECT_FALSE(badge->isHidden());
    EXPECT_EQ(U("3"), badge->titleForState(ui::ControlStateNormal));
    // Segment 2 spans 128 to 192, so its middle is 160; the badge's centre lies 12 points below
    // the bar's lower edge at 40.
    EXPECT_EQ(Point(160, 52), badge->center());
    // The underline lies behind the badge, across the scroll view.
    const auto& order = c->scrollView().subviews();
    EXPECT_EQ(c->underlineImageView(), order.at(0).get());
    EXPECT_EQ(badge, order.at(1).get());
    EXPECT_EQ(320, c->underlineImageView()->frame().size.width);
}

TEST_F(MoreSegmentedTest, SelectingAgainSendsTouchUpInsideOnlyAndTapsSelect) {
    auto c = bar(Rect(0, 400, 320, 48), 60);
    fill(*c, 8);
    c->setSelectedSegmentIndex(1);
    // The same index again sends no second change, just the touch event, so a listener can tell a
    // repeated choice from a new one.
    c->setSelectedSegmentIndex(1);
    EXPECT_EQ((Log{"changed 1", "again 1"}), events->log);
    EXPECT_TRUE(c->segmentAtIndex(1)->isSelected());
    events->log.clear();
    driver.tap(centreOf(*c, 3));
    driver.settle();
    EXPECT_EQ((Log{"changed 3"}), events->log);
    EXPECT_TRUE(c->segmentAtIndex(3)->isSelected());
    EXPECT_FALSE(c->segmentAtIndex(1)->isSelected());
}

TEST_F(MoreSegmentedTest, MoreTappedTwiceClosesThePopoverWithoutNoticeAndKeepsTheSelection) {
    auto c = bar(Rect(0, 400, 320, 48), 60);
    fill(*c, 8);
    c->setSelectedSegmentIndex(1);
    events->log.clear();
    driver.tap(centreOf(*c, 4));
    driver.settle();
    ASSERT_NE(nullptr, c->popover());
    EXPECT_TRUE(c->popover()->isPopoverVisible());
    EXPECT_TRUE(c->bMoreButton());
    driver.tap(centreOf(*c, 4));
    driver.settle();
    EXPECT_FALSE(c->popover()->isPopoverVisible());
    // Opening More counts as a selection, hence changed 4. Closing it with a second tap on More
    // brings nothing back: no changed 1 follows and 4 stays selected, unlike a touch outside the
    // popover, which restores the earlier index.
    EXPECT_EQ((Log{"changed 4", "again 4"}), events->log);
    EXPECT_EQ(4, c->selectedSegmentIndex());
}

TEST_F(MoreSegmentedTest, ATouchOutsideRestoresTheSelectionButNotAfterAnOverflowPick) {
    auto c = bar(Rect(0, 400, 320, 48), 60);
    fill(*c, 8);
    c->setSelectedSegmentIndex(1);
    driver.tap(centreOf(*c, 4));
    driver.settle();
    events->log.clear();
    driver.tap(Point{160, 100});
    driver.settle();
    EXPECT_FALSE(c->popover()->isPopoverVisible());
    // The log was cleared after More had opened, so this is what the closing touch sends: the
    // choice from before More comes back and is announced as a change.
    EXPECT_EQ((Log{"changed 1"}), events->log);
    EXPECT_TRUE(c->segmentAtIndex(1)->isSelected());

    // A pick in the popover: its row 2 is position 2 + 5.
    driver.tap(centreOf(*c, 4));
    driver.settle();
    QNMoreSegmentedControl* inner = c->moreViewController()->segmentedControl();
    ASSERT_NE(nullptr, inner);
    events->log.clear();
    driver.tap(centreOf(*inner, 2));
    driver.settle();
    // The inner bar counts its rows from 0; the outer bar's places 0 to 4, More included, come
    // before them, so row 2 is 2 + 5 = 7, reported once. More then wears the selected look for a
    // segment that lies in the overflow.
    EXPECT_EQ((Log{"changed 7"}), events->log);
    EXPECT_FALSE(c->popover()->isPopoverVisible());
    EXPECT_TRUE(c->bSelectedButtonInMoreView());
    EXPECT_TRUE(c->segmentAtIndex(4)->isSelected());
    EXPECT_FALSE(c->segmentAtIndex(1)->isSelected());

    // More again, then outside: the overflow selection stays.
    driver.tap(centreOf(*c, 4));
    driver.settle();
    events->log.clear();
    driver.tap(Point{160, 100});
    driver.settle();
    // The choice made before this opening lies in the overflow, so a touch outside announces
    // nothing and More keeps its selected look.
    EXPECT_TRUE(events->log.empty());
    EXPECT_TRUE(c->segmentAtIndex(4)->isSelected());

    // A visible segment after the overflow one clears More's selected look.
    c->setSelectedSegmentIndex(0);
    EXPECT_FALSE(c->segmentAtIndex(4)->isSelected());
    EXPECT_TRUE(c->segmentAtIndex(0)->isSelected());
}

TEST_F(MoreSegmentedTest, AfterARebuildMoreListsTheNewOverflow) {
    auto c = bar(Rect(0, 400, 320, 48), 60);
    fill(*c, 8);
    driver.tap(centreOf(*c, 4));
    driver.settle();
    ASSERT_NE(nullptr, c->moreViewController());
    // Nine places less the five visible ones leave positions 5 to 8, four entries. The popover's
    // width grows by 97 for an entry: 4 * 97 = 388 here and 3 * 97 = 291 after the rebuild.
    EXPECT_EQ(4u, c->moreViewController()->subtitlesArray().size());
    EXPECT_EQ(Size(388, 84), c->popover()->popoverContentSize());

    // Rebuilt while the popover shows: it goes, and the next one lists three.
    c->setSegmentWidth(60);
    // The fit had turned the 60 into 64, so the asked width is set anew before the segments are
    // built again. Seven asked make eight places and leave 5, 6 and 7 for More.
    fill(*c, 7);
    EXPECT_EQ(nullptr, c->popover());
    c->setSelectedSegmentIndex(0);
    driver.tap(centreOf(*c, 4));
    driver.settle();
    ASSERT_NE(nullptr, c->moreViewController());
    const auto& listed = c->moreViewController()->subtitlesArray();
    ASSERT_EQ(3u, listed.size());
    // The list holds the bar's own segment objects, so a pointer left from before the rebuild
    // would fail this comparison.
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(c->segmentAtIndex(int(5 + k)), listed[k]);
    EXPECT_EQ(Size(291, 84), c->popover()->popoverContentSize());
    EXPECT_TRUE(c->popover()->isPopoverVisible());

    // Called while the popover shows, so clear() has to take that down along with the segments and
    // the selection.
    c->clear();
    EXPECT_EQ(nullptr, c->popover());
    EXPECT_EQ(-1, c->selectedSegmentIndex());
    EXPECT_TRUE(c->scrollView().subviews().empty());
}

TEST_F(MoreSegmentedTest, Snapshots) {
    driver.window().setStatusBarHidden(true);
    host->setFrame(Rect(0, 0, 320, 480));
    host->setBackgroundColor(ui::Color::rgba255(236, 240, 244));
    auto c = bar(Rect(0, 432, 320, 48), 60);
    c->setBackgroundColor(ui::Color::rgba255(36, 42, 52));
    c->setTitleColor(ui::Color::white(0.8f));
    c->setSelectedTitleColor(ui::Color::white());
    fill(*c, 8);
    c->setSelectedSegmentIndex(1);
    driver.tap(centreOf(*c, 4));
    driver.settle();
    EXPECT_FALSE(snapshotWithDump("more_segmented_popover").empty());
    // The second tap on More closes the popover before its bar is taken away, so that it does not
    // hang over the second picture.
    driver.tap(centreOf(*c, 4));
    driver.settle();
    c->removeFromSuperview();

    // Sized to the titles, divisions between, scrolled so that both arrows show.
    auto t = bar(Rect(10, 100, 300, 40), 40);
    t->setBackgroundColor(ui::Color::white());
    t->setSegmentSizeIsEqual(false);
    t->setTitlePadding(8);
    t->setSegmentMargin(6);
    t->setDivisionImage(solid(Size{2, 40}, ui::Color::light_gray()));
    t->setBDisableMoreButton(true);
    t->setShowMoreArrow(true);
    t->setMaxVisibleSegmnetNumber(4);
    t->setArrowGap(10);
    t->setLeftArrow(ui::Image::imageNamed("channel_classify_bar_left_arrow"));
    t->setRightArrow(ui::Image::imageNamed("channel_classify_bar_right_arrow"));
    t->setTitleColor(ui::Color::dark_gray());
    t->setNumberOfSegments(8);
    for (int i = 0; i < 8; ++i) t->setImage(nullptr, nullptr, U(kTitles[size_t(i)]), i);
    t->requestLayout();
    t->setSelectedSegmentIndex(2);
    // At 40 the row has left its start but not reached its end, the state in which both arrows
    // show. The expectations at the end confirm this before the picture is taken.
    t->scrollView().setContentOffset(Point{40, 0}, false);
    // An episode row with the index badge and the underline hanging below it.
    auto e = bar(Rect(10, 200, 300, 36), 60);
    e->setBackgroundColor(ui::Color::white());
    e->setBDisableMoreButton(true);
    e->setAnimatedSlided(true);
    e->setEnabledIndexButton(true);
    e->setSegmentControlUnderline(solid(Size{600, 2}, ui::Color::rgba255(44, 161, 241)));
    // The badge hangs below the bar's lower edge, so clipping to the bounds would cut it off.
    e->setClipsToBounds(false);
    e->setTitleColor(ui::Color::dark_gray());
    e->setNumberOfSegments(5);
    for (int i = 0; i < 5; ++i) e->setImage(nullptr, nullptr, U(("第" + std::to_string(i + 1) + "集").c_str()), i);
    e->requestLayout();
    e->setSelectedSegmentIndex(3);
    driver.settle();
    EXPECT_FALSE(t->leftArrowView()->isHidden());
    EXPECT_FALSE(t->rightArrowView()->isHidden());
    EXPECT_FALSE(snapshotWithDump("more_segmented_arrows").empty());
}

}  // namespace
}  // namespace common_views_test
