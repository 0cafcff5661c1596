// What the kit keeps per scroll view: defaults, the direction of recorded
// offsets, and the data surviving the scroll view's subviews being cleared.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "QN/QNUI/UIScrollView+QNUI.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "host/ui/scroll_view.h"

namespace {

using ui::Rect;

// Reads and writes the record kept for a scroll view through free functions that take the raw view
// pointer. The record is itself a hidden, zero-sized subview, made on demand: reading the origin
// rect leaves the view without one, while the later reads leave exactly one. The functions share
// that record, so an offset written by one shows up in the direction read by another. Replacing
// the record changes what they read.
TEST(ScrollViewData, ANewScrollViewReadsTheDefaultsAndGainsOneHiddenSubview) {
    auto scroll = std::make_shared<ui::ScrollView>(Rect(0, 0, 320, 400));
    EXPECT_EQ(Rect(), orginRect(scroll.get()));  // read without making the data
    EXPECT_TRUE(scroll->subviews().empty());
    EXPECT_EQ(0u, direction(scroll.get()));
    EXPECT_EQ(0, lastOffsetY(scroll.get()));
    EXPECT_EQ(0, maxHeight(scroll.get()));
    EXPECT_FALSE(hasScrollOffsetY(scroll.get()));
    EXPECT_TRUE(hasObserverFinished(scroll.get()));
    ASSERT_EQ(1u, scroll->subviews().size());
    EXPECT_TRUE(scroll->subviews()[0]->isHidden());
    EXPECT_EQ(Rect(), scroll->subviews()[0]->frame());
    EXPECT_EQ(userInfo(scroll.get()).get(), scroll->subviews()[0].get());
}

TEST(ScrollViewData, RecordedOffsetsGiveTheDirectionOfTheirChange) {
    struct Step {
        float y;
        unsigned direction;
    };
    // A new view's 0 is already recorded: nothing changes; a repeat keeps the direction.
    const std::vector<std::vector<Step>> runs = {
        {{10, 1}, {30, 1}, {30, 1}, {20, 0}},
        {{0, 0}, {-5, 0}, {-5, 0}, {3, 1}},
    };
    for (const auto& run : runs) {
        auto scroll = std::make_shared<ui::ScrollView>(Rect(0, 0, 320, 400));
        // Gives each run a known direction, since a first offset equal to the recorded 0 leaves
        // the direction as it was.
        setDirection(scroll.get(), 0);
        for (const Step& step : run) {
            setLastOffsetY(scroll.get(), step.y);
            EXPECT_EQ(step.y, lastOffsetY(scroll.get()));
            // From 0, going to 10 and 30 gives 1, the repeated 30 keeps 1, and 20 gives 0. Below
            // zero the sign does not matter: from -5 to 3 is a rise, so 1.
            EXPECT_EQ(step.direction, direction(scroll.get())) << "after " << step.y;
        }
    }
}

TEST(ScrollViewData, TheDataOutlivesClearingTheSubviewsAndMayBeReplaced) {
    auto scroll = std::make_shared<ui::ScrollView>(Rect(0, 0, 320, 400));
    setMaxHeight(scroll.get(), 480);
    setOrginRect(scroll.get(), Rect(0, 64, 320, 44));
    setHasScrollOffsetY(scroll.get(), true);
    // Held weakly, so the test does not itself keep the record alive through clearSubviews.
    std::weak_ptr<QNScrollViewData> data = userInfo(scroll.get());
    clearSubviews(scroll.get());
    ASSERT_FALSE(data.expired());
    EXPECT_EQ(480, maxHeight(scroll.get()));
    EXPECT_EQ(Rect(0, 64, 320, 44), orginRect(scroll.get()));
    EXPECT_TRUE(hasScrollOffsetY(scroll.get()));

    auto other = std::make_shared<QNScrollViewData>(Rect());
    other->maxHeight = 7;
    setUserInfo(scroll.get(), other);
    EXPECT_EQ(7, maxHeight(scroll.get()));
    EXPECT_TRUE(data.expired());
    scroll.reset();  // the attachment goes with the view
    // One reference is left, the test's own.
    EXPECT_EQ(1, other.use_count());
}

TEST(ScrollViewData, ScrollingToTheTopIsImmediateEvenWhenAnimated) {
    auto scroll = std::make_shared<ui::ScrollView>(Rect(0, 0, 320, 400));
    scroll->setContentSize(ui::Size{320, 2000});
    scroll->setContentOffset(ui::Point{0, 600}, false);
    qn_scrollToTopAnimated(scroll.get(), true);
    EXPECT_EQ((ui::Point{0, 0}), scroll->contentOffset());
}

}  // namespace
