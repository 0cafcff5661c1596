// The two-part line of the title button and label: nothing for empty
// texts, the title alone without a subtitle, the held colours until the
// finger lifts or is cancelled, fitting in half points both ways, the
// subtitle sizes, the label's alignment and ranges; a snapshot of the
// detail page's four profile buttons, one held.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common_views_fixture.h"
#include "host/ui/renderer.h"
#include "host/ui/text.h"
#include "iVistelUI/Common/QNCoreTextButton.h"

namespace common_views_test {
namespace {

using CoreTextTest = CommonViewsTest;

// The view drawn now (its own look), as drawing shows it.
std::shared_ptr<ui::Bitmap> draw(ui::View& view) {
    // Marking the view dirty forces a fresh drawing instead of contents kept from an earlier one.
    // Drawing also updates drawnLine(), text() and the fitted font, so the tests call this before
    // reading them.
    view.setNeedsDisplay();
    return ui::Renderer::renderLayerContent(view.layer(), 1);
}

// Compares the whole pixel value with 0, so even a plain background counts as drawn. A view
// checked with this must have no background colour.
bool all_clear(const ui::Bitmap& b) {
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            if (b.pixel(x, y) != 0) return false;
    return true;
}

// Whether the whole line fits the bounds with the title at s (the subtitle at s - 8).
bool fits_at(const ui::AttributedString& line, size_t title_length, float s, ui::Size bounds) {
    // Works on a copy without its runs, so the sizes chosen by the button do not affect the
    // measurement. The joining space counts with the subtitle: in "超清画质 1.2G" the title covers 4
    // characters and the other 5 are measured at s - 8.
    ui::AttributedString copy = line;
    copy.runs.clear();
    copy.set_font(fnd::Range{0, title_length}, line.font.with_size(s));
    // Without a subtitle the title covers the whole line, and there is no second range to set.
    if (title_length < line.text.length())
        copy.set_font(fnd::Range{title_length, line.text.length() - title_length}, line.font.with_size(s - 8));
    // fit_length tells how much of the text the bounds can hold; anything shorter than the full
    // length means the line would be cut.
    return ui::suggest_frame_size(copy, bounds).fit_length == line.text.length();
}

TEST_F(CoreTextTest, EmptyTextsDrawNothingAndAnEmptySubtitleDrawsTheTitleAlone) {
    auto button = std::make_shared<QNCoreTextButton>(Rect(0, 0, 75, 44));
    button->setTitle(U("高清"), U("320M"));
    draw(*button);
    EXPECT_EQ(U("高清 320M"), button->text());
    button->setTitle(U(""), U(""));
    auto nothing = draw(*button);
    ASSERT_TRUE(nothing);
    EXPECT_TRUE(all_clear(*nothing));
    // An empty drawing clears drawnLine() but leaves text() at the last line that was drawn, so
    // the two can disagree.
    EXPECT_FALSE(button->drawnLine());
    EXPECT_EQ(U("高清 320M"), button->text());

    button->setTitle(U("流畅"), U(""));
    draw(*button);
    ASSERT_TRUE(button->drawnLine());
    // No joining space is left behind when the subtitle is empty, so the line has exactly two
    // characters and both carry the title colour.
    EXPECT_EQ(U("流畅"), button->drawnLine()->text);
    EXPECT_EQ(U("流畅"), button->text());
    EXPECT_EQ(ui::TextAlignment::center, button->drawnLine()->alignment);
    EXPECT_EQ(ui::LineBreak::truncate_middle, button->drawnLine()->line_break);
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(button->textColor(), look_at(*button->drawnLine(), i).colour);
}

TEST_F(CoreTextTest, AHeldFingerDrawsTheLighterColoursUntilLiftedOrCancelled) {
    auto button = std::make_shared<QNCoreTextButton>(Rect(20, 100, 75, 44));
    host->addSubview(button);
    auto events = std::make_shared<Events>();
    events->listenTo(*button);
    button->setTitle(U("超清"), U("1.2G"));
    driver.settle();
    // The resting colours. A held button keeps the same red, green and blue and only drops the
    // alpha to 0.6.
    const ui::Color title = ui::Color::rgba255(44, 161, 241), sub = ui::Color::rgba255(120, 184, 227);
    struct Case {
        const char* name;
        bool cancel;
        Log heard;
    };
    // Both endings must restore the colours, but only a lifted finger may reach the listener; a
    // cancelled touch logs nothing.
    const Case cases[] = {{"lifted", false, {"again"}}, {"cancelled", true, {}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The same button and listener serve both cases, so the log is emptied to keep the first
        // case's entry out of the second.
        events->log.clear();
        ui::TouchSet finger = driver.touchDown({Point{57, 142}});
        driver.settle();
        EXPECT_TRUE(button->isSelected());
        draw(*button);
        EXPECT_EQ(ui::Color::rgba255(44, 161, 241, 0.6f), look_at(*button->drawnLine(), 0).colour);
        // In "超清 1.2G" the title fills indexes 0 and 1 and the space index 2, so 3 is the first
        // character of the subtitle.
        EXPECT_EQ(ui::Color::rgba255(120, 184, 227, 0.6f), look_at(*button->drawnLine(), 3).colour);
        if (k.cancel) driver.touchCancel(finger);
        else driver.touchUp(finger);
        driver.settle();
        EXPECT_FALSE(button->isSelected());
        draw(*button);
        EXPECT_EQ(title, look_at(*button->drawnLine(), 0).colour);
        EXPECT_EQ(sub, look_at(*button->drawnLine(), 3).colour);
        EXPECT_EQ(k.heard, events->log);
    }
}

TEST_F(CoreTextTest, FittingShrinksOrGrowsInHalfPointsAndTheSubtitleIsSmaller) {
    struct Case {
        const char* name;
        const char *title, *subtitle;
        Size bounds;
        bool fit;
        float start, minimum;
        std::optional<float> expected;  // none: the last size that fits, found here
    };
    const Case cases[] = {
        {"no fitting: the subtitle 6 smaller", "高清", "320M", {75, 44}, false, 16, 10, 16},
        {"too long: shrinks to the first size that fits", "超清画质", "1.2G", {60, 20}, true, 16, 10, std::nullopt},
        {"never fits: stops at the smallest size", "超清画质超清画质超清画质", "1.2G", {20, 14}, true, 16, 10, 10},
        {"short: grows to the last size that fits", "标清", "", {75, 44}, true, 12, 10, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto button = std::make_shared<QNCoreTextButton>(Rect(Point{}, k.bounds));
        button->setFont(ui::Font::system(k.start));
        button->setMinimumFontSize(int32_t(k.minimum));
        button->setAdjustsFontSizeToFitWidth(k.fit);
        button->setTitle(U(k.title), U(k.subtitle));
        draw(*button);
        ASSERT_TRUE(button->drawnLine());
        const ui::AttributedString& line = *button->drawnLine();
        const size_t T = U(k.title).length();
        const float s = look_at(line, 0).font.size;
        // The fitted size is written back to the button's font: in the case that never fits, the
        // font set to 16 reads 10 after drawing.
        EXPECT_EQ(s, button->font().size);
        if (k.expected) {
            EXPECT_EQ(*k.expected, s);
        } else {
            // Whole half points from the start, fitting there and not half a point larger.
            EXPECT_EQ(0, std::fmod((s - k.start) * 2, 1.f));
            EXPECT_TRUE(fits_at(line, T, s, k.bounds));
            // Together with the check above this pins the largest half-point step that fits,
            // whether the search came down from 16 or up from 12.
            EXPECT_FALSE(fits_at(line, T, s + 0.5f, k.bounds));
            // The direction is taken from the case name, so a growing case must have a name that
            // starts with "short"; any other name is expected to shrink.
            if (std::string(k.name).rfind("short", 0) == 0) {
                EXPECT_GT(s, k.start);
            } else {
                EXPECT_LT(s, k.start);
            }
        }
        // With an empty subtitle the line ends after the title, and index T + 1 would lie past its
        // end.
        if (*k.subtitle) {
            // T is the joining space, so T + 1 is the subtitle itself. Unfitted it is 6 smaller,
            // 16 giving 10; fitted it is 8 smaller, so a title stopped at 10 has a subtitle of 2.
            EXPECT_EQ(s - (k.fit ? 8 : 6), look_at(line, T + 1).font.size);
        }
    }
}

TEST_F(CoreTextTest, TheLabelAlignsAsAskedAndShrinksItsSubtitleByTheDelta) {
    auto label = std::make_shared<QNSingleLineTwoLabel>(Rect(0, 0, 200, 30));
    // Needed for the check at the end, where the label must leave every pixel at zero; a
    // background would be drawn even without texts.
    label->setBackgroundColor(std::nullopt);
    label->setFont(ui::Font::system(15));
    // Unlike the button's fixed steps the label's difference is set by the caller: 15 less 4 gives
    // the 11 expected below.
    label->setSubFontSizeDelta(4);
    // The order is the meaning of the mode numbers: entry 0 is what mode 0 must give, up to
    // natural for mode 4.
    const ui::TextAlignment alignments[] = {ui::TextAlignment::left, ui::TextAlignment::right, ui::TextAlignment::center,
                                            ui::TextAlignment::justified, ui::TextAlignment::natural};
    label->setTitle(U("排序"), U("最新"));
    for (uint8_t mode = 0; mode < 5; ++mode) {
        label->setTextAlignmentMode(mode);
        draw(*label);
        ASSERT_TRUE(label->drawnLine());
        EXPECT_EQ(alignments[mode], label->drawnLine()->alignment) << int(mode);
    }
    // Refers to the line of the last pass, mode 4, and is read before the label is drawn again.
    const ui::AttributedString& line = *label->drawnLine();
    EXPECT_EQ(U("排序 最新"), label->text());
    EXPECT_EQ(ui::LineBreak::truncate_tail, line.line_break);
    EXPECT_EQ(15, look_at(line, 1).font.size);
    EXPECT_EQ(ui::Color::white(0.8f), look_at(line, 1).colour);
    // The space belongs to the subtitle here.
    for (size_t i : {2u, 3u}) {
        EXPECT_EQ(11, look_at(line, i).font.size);
        EXPECT_EQ(ui::Color::white(0.6f), look_at(line, i).colour);
    }
    label->setTitle(std::nullopt, std::nullopt);
    EXPECT_TRUE(all_clear(*draw(*label)));
    // Like the button, the label keeps its last text when there is nothing to draw.
    EXPECT_EQ(U("排序 最新"), label->text());
}

TEST_F(CoreTextTest, Snapshot) {
    host->setBackgroundColor(ui::Color::rgba255(246, 248, 250));
    const char* parts[][2] = {{"流畅", "180M"}, {"标清", "320M"}, {"高清", "650M"}, {"超清", "1.2G"}};
    std::vector<std::shared_ptr<QNCoreTextButton>> buttons;
    for (int i = 0; i < 4; ++i) {
        // Steps of 77 with a width of 73 leave gaps of 4. The last button starts at 239 and ends
        // at 312, level with the right edge of the label below.
        auto b = std::make_shared<QNCoreTextButton>(Rect(8 + 77 * float(i), 120, 73, 44));
        b->setBackgroundColor(ui::Color::white());
        b->layer().setCornerRadius(4);
        b->setTitle(U(parts[i][0]), U(parts[i][1]));
        host->addSubview(b);
        buttons.push_back(b);
    }
    auto label = std::make_shared<QNSingleLineTwoLabel>(Rect(8, 180, 304, 24));
    label->setBackgroundColor(ui::Color::rgba255(60, 66, 76));
    label->setFont(ui::Font::system(15));
    label->setTextAlignmentMode(2);
    label->setTitle(U("全部类型"), U("共 128 部"));
    host->addSubview(label);
    driver.settle();
    // The middle of the third button, converted out of its own coordinates so that the touch still
    // hits it if the layout changes.
    const Point held = buttons[2]->convertPointToView(Point{36, 22}, nullptr);
    ui::TouchSet finger = driver.touchDown({held});
    driver.settle();
    EXPECT_TRUE(buttons[2]->isSelected());
    // Taken while the finger is still down, since lifting it would bring the resting colours back.
    EXPECT_FALSE(snapshotWithDump("core_text_buttons").empty());
    driver.touchUp(finger);
    driver.settle();
}

}  // namespace
}  // namespace common_views_test
