// The pan seek popup in its layout and the bundle's images: texts, fonts and
// frames for a total under and over an hour, the lit dots, the arrow by the
// way the position moved, a maximum of 0 and fewer dots than asked for.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "PlayerComponent/PanPopupViewController.h"
#include "host/foundation/resources.h"
#include "host/ui/driver.h"
#include "host/ui/renderer.h"
#include "host/ui/text.h"
#include "support/checked_snapshot.h"

namespace {

using ui::Rect;

// The layout's own font sizes and frames.
constexpr float kNibPositionFont = 28, kNibTotalFont = 20;
// Frames here read x, y, width, height. A total under an hour is expected to leave both labels on
// these values, so the three 2700 cases share them.
const Rect kNibPositionFrame(6, 29, 98, 34), kNibTotalFrame(104, 37, 70, 24);

// Puts one popup into a driver's window. The resource bundle is set before the popup is made,
// because its layout and images come from there. The part count defaults to the class's own; a
// test passes another to get fewer dots or none.
struct PopupFixture {
    ui::Driver driver;
    std::shared_ptr<PanPopupViewController> popup;
    explicit PopupFixture(uint64_t maximum, int parts = PanPopupViewController::kPartCount) {
        fnd::ResourceBundle::set_main(QN_RESOURCES_DIR);
        popup = std::make_shared<PanPopupViewController>();
        popup->setMaximumValue(maximum);
        popup->setPartCount(parts);
        driver.window().addSubview(popup->viewRef());
    }
    // Counts the dots that aren't hidden, so it gives how many are lit but not which ones.
    int lit() const {
        int n = 0;
        for (const auto& dot : popup->whiteImgArray()) n += dot->isHidden() ? 0 : 1;
        return n;
    }
};

TEST(PanPopup, TextsFontsFramesAndDotsByDuration) {
    struct Case {
        uint64_t maximum, value;
        const char *position, *total;
        float positionFont;
        Rect positionFrame;
        float totalFont;
        Rect totalFrame;
        int lit;
    };
    // The lit count is the value's share of the maximum times 11 dots, rounded: 1350 of 2700 gives
    // 5.5, so 6, and 3600 of 5400 gives 7.33, so 7. With an hour-long total the position's font
    // depends on its own text: 34 for "10:00/", but 24 once it has an hours part, as in
    // "01:00:00/".
    const Case cases[] = {
        {2700, 83, "01:23/", "45:00", kNibPositionFont, kNibPositionFrame, kNibTotalFont, kNibTotalFrame, 0},
        {2700, 1350, "22:30/", "45:00", kNibPositionFont, kNibPositionFrame, kNibTotalFont, kNibTotalFrame, 6},
        {2700, 2700, "45:00/", "45:00", kNibPositionFont, kNibPositionFrame, kNibTotalFont, kNibTotalFrame, 11},
        {5400, 600, "10:00/", "01:30:00", 34, Rect(6, 31, 98, 30), 18, Rect(100, 40, 78, 20), 1},
        {5400, 3600, "01:00:00/", "01:30:00", 24, Rect(1, 31, 102, 25), 18, Rect(100, 40, 78, 20), 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.maximum) + " " + std::to_string(c.value));
        // A new popup for each case, so fonts and frames set for one total can't carry over into
        // the next.
        PopupFixture f(c.maximum);
        f.popup->setValue(c.value);
        const ui::Label& position = *f.popup->nextDurationLabel();
        const ui::Label& total = *f.popup->totalDurationLabel();
        EXPECT_EQ(c.position, position.text().utf8());
        EXPECT_EQ(c.positionFont, position.font().size);
        EXPECT_EQ(c.positionFrame, position.frame());
        EXPECT_EQ(c.total, total.text().utf8());
        EXPECT_EQ(c.totalFont, total.font().size);
        EXPECT_EQ(c.totalFrame, total.frame());
        EXPECT_EQ(c.lit, f.lit());
        // The layout's own frames hold their text's line (the longer texts' frames are the given ones).
        if (c.positionFont == kNibPositionFont)
            for (const ui::Label* l : {&position, &total})
                EXPECT_LE(ui::sizeWithFont(l->text(), l->font()).height, l->frame().size.height) << l->text().utf8();
    }
}

TEST(PanPopup, DotsRowUnderTheTexts) {
    PopupFixture f(2700);
    // An assertion that stops the test, since the loop indexes 11 entries without checking.
    ASSERT_EQ(11u, f.popup->whiteImgArray().size());
    for (size_t i = 0; i < 11; ++i) {
        const auto& dot = f.popup->whiteImgArray()[i];
        // Dots are 8 wide and start 11 apart, leaving a gap of 3; the last starts at 146 and ends
        // at 154.
        EXPECT_EQ(Rect(36 + 11 * float(i), 98, 8, 8), dot->frame());
        EXPECT_TRUE(dot->isHidden());
        ASSERT_TRUE(dot->image());
        EXPECT_EQ((ui::Size{8, 8}), dot->image()->size());
    }
    // An unlit dot lies under each lit one: 11 of each besides the layout's three views.
    EXPECT_EQ(3u + 22u, f.popup->view().subviews().size());
}

TEST(PanPopup, TheArrowFollowsTheLastMoveAndARepeatChangesNothing) {
    PopupFixture f(2700);
    ui::ImageView& arrow = *f.popup->directionImageView();
    f.popup->setValue(0);  // the value it starts with: nothing happens
    EXPECT_FALSE(arrow.image());
    EXPECT_TRUE(f.popup->isForword());
    f.popup->setValue(100);
    const auto right = arrow.image();
    ASSERT_TRUE(right);
    f.popup->setValue(90);
    const auto left = arrow.image();
    ASSERT_TRUE(left);
    EXPECT_NE(right, left);
    EXPECT_FALSE(f.popup->isForword());
    EXPECT_EQ("01:30/", f.popup->nextDurationLabel()->text().utf8());
    // A marker text: had the repeated 90 rebuilt the label, "x" would have become "01:30/" again.
    f.popup->nextDurationLabel()->setText(fnd::UString("x"));
    f.popup->setValue(90);
    EXPECT_EQ(left, arrow.image());
    EXPECT_FALSE(f.popup->isForword());
    EXPECT_EQ("x", f.popup->nextDurationLabel()->text().utf8());
    // 95 is above the last value, 90, but below the earlier 100, so the arrow must compare with
    // the last value and not with the highest one reached.
    f.popup->setValue(95);
    EXPECT_EQ(right, arrow.image());
    EXPECT_TRUE(f.popup->isForword());
}

TEST(PanPopup, AMaximumOf0KeepsTheDotsUntilPosition0HidesThem) {
    PopupFixture f(0);
    EXPECT_EQ("00:00", f.popup->totalDurationLabel()->text().utf8());
    // With a maximum of 0 there is no share to work out, so the dots are lit directly; the 4 must
    // then survive the move to 500, whose text is still written as 8 minutes 20.
    f.popup->changePartImageBy(4);
    f.popup->setValue(500);
    EXPECT_EQ(4, f.lit());
    EXPECT_EQ("08:20/", f.popup->nextDurationLabel()->text().utf8());
    // This works only after the move to 500: a popup still at its starting 0 would take it as a
    // repeat and do nothing.
    f.popup->setValue(0);
    EXPECT_EQ(0, f.lit());
}

TEST(PanPopup, NoDotPastTheOnesMade) {
    PopupFixture f(2700, 5);
    ASSERT_EQ(5u, f.popup->whiteImgArray().size());
    f.popup->changePartImageBy(3);
    f.popup->changePartImageBy(8);  // more than there are: nothing changes
    EXPECT_EQ(3, f.lit());
    f.popup->changePartImageBy(5);
    EXPECT_EQ(5, f.lit());
    f.popup->setValue(2700);  // 5 of 5
    EXPECT_EQ(5, f.lit());
    f.popup->setValue(270);  // round(0.5) = 1
    EXPECT_EQ(1, f.lit());

    // With no dots at all, both ways of lighting them must leave the empty array alone.
    PopupFixture none(2700, 0);
    EXPECT_TRUE(none.popup->whiteImgArray().empty());
    none.popup->setValue(2700);
    none.popup->changePartImageBy(1);
    EXPECT_EQ(0, none.lit());
}

// Hours show only from 3600 seconds and grow past two digits at 100 hours. Only the low 32 bits
// count, so 2^32 + 83 reads as 83 seconds, "01:23".
TEST(PanPopup, TimeTextOfTheLow32Bits) {
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "00:00"},        {59, "00:59"},      {3599, "59:59"},
        {3600, "01:00:00"},  {36000, "10:00:00"}, {(uint64_t(1) << 32) + 83, "01:23"},
        {360000, "100:00:00"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(text, PanPopupViewController::changeDurationFormat(seconds).utf8()) << seconds;
}

TEST(PanPopup, AdjustsWidthToFitTextKeepsOriginAndHeight) {
    // The label starts 300 wide, much more than the text needs, so the call has to change the
    // width for the last check to pass.
    ui::Label label(Rect(7, 9, 300, 21));
    label.setFont(ui::Font::system(24));
    label.setText(fnd::UString("01:23/"));
    PanPopupViewController::adjustsWidthToFitText(label);
    const float w = ui::sizeWithFont(label.text(), label.font()).width;
    // Rules out a measured width of 0, with which the frame check could pass without any text
    // being measured.
    EXPECT_GT(w, 0);
    EXPECT_EQ(Rect(7, 9, w, 21), label.frame());
}

// For people: "01:23/" over "45:00" with its row of dots, over a mid-grey video area.
TEST(PanPopup, Snapshot) {
    PopupFixture f(2700);
    f.driver.window().setBackgroundColor(ui::Color::rgba255(120, 128, 140));
    f.popup->view().setFrame(Rect(61, 180, 198, 120));
    f.popup->setValue(83);
    // Settled before the picture and the dump are taken, so that both show the same state.
    f.driver.settle();
    auto picture = ui::Renderer::renderWindow(f.driver.window(), 2);
    ASSERT_TRUE(picture);
    std::ofstream(ui::snapshotDirectory() + "/pan_popup.txt") << f.driver.dump();
    // The scale of 2 matches the one the picture was rendered with; change them together.
    EXPECT_FALSE(vod_test::CheckedSnapshot(f.driver.window(), *picture, 2, "pan_popup").empty());
}

}  // namespace
