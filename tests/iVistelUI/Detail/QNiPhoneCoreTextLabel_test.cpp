// The detail page's score and update line: the colouring of every mode as
// one table, ranges clipped to the text, an unset version highlighting
// nothing, the drawn line's place (2 points in, baseline 5 above the
// bottom, one line cut at the right edge), an empty text drawing nothing,
// and which setters ask for a redraw.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/ui/renderer.h"
#include "iVistelUI/Detail/detail_fixture.h"
#include "iVistelUI/Detail/QNiPhoneCoreTextLabel.h"

namespace common_views_test {
namespace {

using LabelTest = CommonViewsTest;

// The view's own drawing over a clear background.
std::shared_ptr<ui::Bitmap> draw(ui::View& view) {
    view.setBackgroundColor(ui::Color::rgba(0, 0, 0, 0));
    view.setNeedsDisplay();
    return ui::Renderer::renderLayerContent(view.layer(), 1);
}

std::string score_text(double score) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0.1f", score);
    return buf;
}

TEST_F(LabelTest, EveryModeColoursItsRanges) {
    struct Case {
        int tag;
        std::string text;
        std::optional<std::string> version, total;
        std::string colours;
    };
    const std::vector<Case> cases = {
        {0, score_text(8.46), "", "", "ooo"},
        {1, "更新至第12集", "12", "", "ggggoog"},
        {2, "更新至第12集  共40集", "12", "40", "ggggooggggoog"},
        {2, "更新至第3集  共120集", "3", "120", "ggggoggggooog"},
        {3, "40集全", "", "", "gggg"},
        {4, "更新至第20140101期", "20140101", "", "ggggoooooooog"},
        // Made in code and drawn before the numbers are set: nothing beyond the prefix.
        {2, "更新至第12集  共40集", std::nullopt, std::nullopt, "ggggggggggggg"},
        // Ranges that would pass the end stop at it.
        {2, "更新至第12", "12345", "40", "ggggoo"},
        {7, "更新至第12集", "12", "", "-------"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " tag " + std::to_string(c.tag));
        QNiPhoneCoreTextLabel label(Rect(0, 0, 200, 30));
        label.setTag(c.tag);
        label.setSsdrawText(U(c.text.c_str()));
        if (c.version) label.setVersion_info(U(c.version->c_str()));
        if (c.total) label.setTotalEposideCount(U(c.total->c_str()));
        ui::AttributedString line = label.line();
        EXPECT_EQ(U(c.text.c_str()), line.text);
        EXPECT_EQ(c.colours, colours_of(line));
    }
}

TEST_F(LabelTest, TheScoreEndsInTheThirteenPointSystemFont) {
    QNiPhoneCoreTextLabel label(Rect(0, 0, 60, 30));
    label.setFont(ui::Font::bold_system(20));
    label.setTag(QNiPhoneCoreTextLabel::kScore);
    label.setSsdrawText(U(score_text(8.46).c_str()));
    ui::AttributedString line = label.line();
    ASSERT_EQ(U("8.5"), line.text);
    EXPECT_EQ(ui::Font::bold_system(20), look_at(line, 0).font);
    EXPECT_EQ(ui::Font::system(13), look_at(line, 1).font);
    EXPECT_EQ(ui::Font::system(13), look_at(line, 2).font);
    EXPECT_EQ(ui::Font::bold_system(20), line.font);
}

TEST_F(LabelTest, LoadedFromALayoutTheNumbersAreEmptyMadeInCodeUnset) {
    QNiPhoneCoreTextLabel coded{ui::LayoutCoder{}};
    EXPECT_EQ(U(""), coded.version_info());
    EXPECT_EQ(U(""), coded.totalEposideCount());
    EXPECT_TRUE(coded.ssdrawText().empty());
    QNiPhoneCoreTextLabel framed(Rect(0, 0, 10, 10));
    EXPECT_FALSE(framed.version_info());
    EXPECT_FALSE(framed.totalEposideCount());
}

struct Ink {
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    bool any() const { return right >= 0; }
};
Ink ink_of(const ui::Bitmap& b) {
    Ink ink;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            if ((b.pixel(x, y) >> 24) > 0x80) {
                ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
            }
    return ink;
}

TEST_F(LabelTest, DrawsOneLineTwoPointsInWithItsBaselineFiveAboveTheBottom) {
    QNiPhoneCoreTextLabel label(Rect(0, 0, 120, 40));
    label.setFont(ui::Font::system(16));
    label.setTag(QNiPhoneCoreTextLabel::kScore);
    label.setSsdrawText(U("8.5"));
    auto bitmap = draw(label);
    ASSERT_TRUE(bitmap);
    Ink ink = ink_of(*bitmap);
    ASSERT_TRUE(ink.any());
    // Digits stand on the baseline at y 35.
    EXPECT_GE(ink.bottom, 33);
    EXPECT_LE(ink.bottom, 35);
    EXPECT_GE(ink.left, 2);
    EXPECT_LE(ink.left, 4);
    EXPECT_GT(ink.top, 35 - 16);
    ASSERT_TRUE(label.drawnLine());
    uint32_t p = 0;
    for (int x = ink.left; x <= ink.right && !p; ++x)
        for (int y = ink.top; y <= ink.bottom && !p; ++y)
            if ((bitmap->pixel(x, y) >> 24) == 0xff) p = bitmap->pixel(x, y);
    EXPECT_EQ(0xffec9600u, p) << std::hex << p;  // orange, opaque

    // A text wider than the view stays on its line and is cut at the edge.
    QNiPhoneCoreTextLabel narrow(Rect(0, 0, 60, 40));
    narrow.setFont(ui::Font::system(16));
    narrow.setTag(QNiPhoneCoreTextLabel::kPlain);
    narrow.setSsdrawText(U("更新至第12集  共40集 更新至第12集"));
    Ink cut = ink_of(*draw(narrow));
    ASSERT_TRUE(cut.any());
    EXPECT_EQ(59, cut.right);
    EXPECT_GT(cut.top, 35 - 20);
}

TEST_F(LabelTest, AnEmptyTextDrawsNothingInAnyMode) {
    for (int tag = 0; tag <= 5; ++tag) {
        QNiPhoneCoreTextLabel label(Rect(0, 0, 100, 30));
        label.setTag(tag);
        label.setVersion_info(U("12"));
        label.setTotalEposideCount(U("40"));
        label.setText(U("8.5"));  // the label's own text is never drawn
        label.setSsdrawText(U(""));
        auto bitmap = draw(label);
        EXPECT_FALSE(label.drawnLine()) << tag;
        if (bitmap) EXPECT_FALSE(ink_of(*bitmap).any()) << tag;
    }
}

TEST_F(LabelTest, OnlyTheTextAsksForARedraw) {
    QNiPhoneCoreTextLabel label(Rect(0, 0, 200, 30));
    label.setTag(QNiPhoneCoreTextLabel::kUpdatedTo);
    label.setSsdrawText(U("更新至第12集"));
    label.setVersion_info(U("12"));
    label.displayIfNeeded(1);
    ASSERT_FALSE(label.layer().needsDisplay());
    ASSERT_TRUE(label.drawnLine());
    EXPECT_EQ("ggggoog", colours_of(*label.drawnLine()));

    label.setTag(QNiPhoneCoreTextLabel::kUpdatedToOfTotal);
    label.setVersion_info(U("1"));
    label.setTotalEposideCount(U("40"));
    EXPECT_FALSE(label.layer().needsDisplay());
    EXPECT_EQ("ggggoog", colours_of(*label.drawnLine()));

    label.setSsdrawText(U("更新至第1集  共40集"));
    EXPECT_TRUE(label.layer().needsDisplay());
    label.displayIfNeeded(1);
    EXPECT_EQ("ggggoggggoog", colours_of(*label.drawnLine()));
}

}  // namespace
}  // namespace common_views_test
