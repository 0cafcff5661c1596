// Text sizes are kept as expected values: the one face, unhinted metrics and
// unrounded positions make them the same on every machine.
#include <gtest/gtest.h>

#include <string>

#include "host/ui/label.h"
#include "host/ui/text.h"

namespace ui {
namespace {

// Absorbs float rounding; the expected values are written to about four decimals.
constexpr float kTol = 1e-3f;
const char kFox[] = "The quick brown fox jumps over the lazy dog";

TEST(UiText, MeasuredLinesAsExpected) {
    struct Case {
        const char* text;
        Font font;
        float width, height;
    };
    // Widths add up by character: the first text is 6 ideographs at 13, or 78, plus 10.4561 for
    // the dots; the third has 4, or 52, plus the same dots, giving 62.4561. The empty text has no
    // height either, rather than one line's.
    const Case cases[] = {
        {"下拉可以刷新...", Font::bold_system(13), 88.4561f, 15.2402f},
        {"松开即可刷新...", Font::bold_system(13), 88.4561f, 15.2402f},
        {"正在刷新...", Font::bold_system(13), 62.4561f, 15.2402f},
        {"上次刷新: 2014-12-03 下午 03:07", Font::system(12), 174.8203f, 14.0684f},
        {"biao min", Font::system(16), 63.2969f, 18.7578f},
        {"Loading more episodes", Font::system(14), 146.4121f, 16.4131f},
        {"", Font::system(14), 0, 0},
    };
    for (const Case& c : cases) {
        Size s = sizeWithFont(c.text, c.font);
        EXPECT_NEAR(c.width, s.width, kTol) << c.text;
        EXPECT_NEAR(c.height, s.height, kTol) << c.text;
    }
    // The regular face has the same line height at 13 as the bold one in the table.
    EXPECT_NEAR(15.2402f, line_height(Font::system(13)), kTol);
}

TEST(UiText, IdeographsAdvanceExactlyOneEm) {
    const char* ideographs[] = {"一", "正在", "下拉可以刷新", "一二三四五六七八九十"};
    // Number of characters in each string above; the two arrays must stay in step.
    const int counts[] = {1, 2, 6, 10};
    for (float size : {10.f, 12.f, 13.f, 16.5f, 17.f})
        for (int i = 0; i < 4; ++i) {
            // Compared without tolerance: these sizes and their products, such as 10 * 16.5 = 165,
            // are exact in a float. The next line checks that bold is no wider.
            EXPECT_EQ(counts[i] * size, sizeWithFont(ideographs[i], Font::system(size)).width) << ideographs[i] << size;
            EXPECT_EQ(counts[i] * size, sizeWithFont(ideographs[i], Font::bold_system(size)).width) << ideographs[i];
        }
}

TEST(UiText, WrappingAndTruncation) {
    struct Case {
        const char* what;
        const char* text;
        Size constraint;
        LineBreak mode;
        // 0 sets no limit, so the constraint's height alone decides how many lines fit.
        int max_lines;
        float width, height;
    };
    // One line at size 14. A height of 40 holds two lines (32.8) but not three (49.2), and 20
    // holds one.
    const float line14 = 16.4131f;
    // Wrapping and clipping report the width of the widest line, while the truncating modes report
    // the full 100. In the last row three ideographs take 39 of 40, and ten of them need four
    // lines.
    const Case cases[] = {
        {"word wrap, four lines", kFox, {100, 1000}, LineBreak::word_wrap, 0, 94.5479f, 65.6523f},
        {"character wrap", kFox, {100, 1000}, LineBreak::char_wrap, 0, 96.0107f, 65.6523f},
        {"two lines fit the height", kFox, {100, 40}, LineBreak::word_wrap, 0, 63.8818f, 2 * line14},
        {"max lines", kFox, {100, 1000}, LineBreak::word_wrap, 2, 63.8818f, 2 * line14},
        {"tail on one line", kFox, {100, 20}, LineBreak::truncate_tail, 0, 100, line14},
        {"middle on one line", kFox, {100, 20}, LineBreak::truncate_middle, 0, 100, line14},
        {"head on one line", kFox, {100, 20}, LineBreak::truncate_head, 0, 100, line14},
        {"tail on the second line", kFox, {100, 40}, LineBreak::truncate_tail, 0, 100, 2 * line14},
        {"clip keeps whole words", kFox, {100, 20}, LineBreak::clip, 0, 60.1357f, line14},
        {"ideographs wrap three a line", "一二三四五六七八九十", {40, 1000}, LineBreak::word_wrap, 0, 39, 60.9609f},
    };
    for (const Case& c : cases) {
        // Compares contents, not pointers. The fox sentence is measured at 14, the ideographs at
        // 13.
        Font f = std::string(c.text) == kFox ? Font::system(14) : Font::system(13);
        Size s = sizeWithFont(c.text, f, c.constraint, c.mode, c.max_lines);
        EXPECT_NEAR(c.width, s.width, kTol) << c.what;
        EXPECT_NEAR(c.height, s.height, kTol) << c.what;
    }
}

TEST(UiText, AttributedFittingLengthInUtf16Units) {
    AttributedString a;
    a.text = "一二三四五六";
    a.font = Font::system(10);
    // At size 10 two ideographs take 20 of the 25 and a third would need 30. The height of 12 has
    // room for one line.
    FrameFit one = suggest_frame_size(a, Size{25, 12});
    EXPECT_EQ(2u, one.fit_length);
    EXPECT_NEAR(20, one.size.width, kTol);
    // Twice the height gives a second line, and so two more ideographs.
    FrameFit two = suggest_frame_size(a, Size{25, 24});
    EXPECT_EQ(4u, two.fit_length);
    EXPECT_EQ(6u, suggest_frame_size(a, Size{1000, 12}).fit_length);
    EXPECT_EQ(0u, suggest_frame_size(a, Size{25, 5}).fit_length);  // not even one line

    // A smaller second run fits more on the line: "一二" at 10, "三四五六" at 5.
    a.set_font(fnd::Range{2, 4}, Font::system(5));
    // 10 + 10 + 5 = 25 fits in 27; one more small ideograph would need 30.
    EXPECT_EQ(3u, suggest_frame_size(a, Size{27, 12}).fit_length);
    // 10 + 10 + 4 * 5 = 40 fills the width exactly, and an exact fit counts as fitting.
    EXPECT_EQ(6u, suggest_frame_size(a, Size{40, 12}).fit_length);

    // Mixed text: "Ab 一" fits the first line; a surrogate pair counts two units.
    AttributedString m;
    m.text = "Ab 一二 cd";
    m.font = Font::system(10);
    // Two letters, the space and one ideograph make 4 units. The next ideograph would need a
    // second line, which the height does not allow.
    EXPECT_EQ(4u, suggest_frame_size(m, Size{30, 12}).fit_length);
    AttributedString s;
    s.text = "\xF0\x9F\x98\x80一二三";  // U+1F600 then three ideographs
    s.font = Font::system(10);
    // The emoji counts 2 and the ideographs 1 each, though the UTF-8 source holds 4 + 9 bytes.
    EXPECT_EQ(5u, suggest_frame_size(s, Size{1000, 12}).fit_length);
}

TEST(UiLabel, FitsTheWidthInHalfPointStepsDownToTheMinimum) {
    Label label(Rect(0, 0, 70, 20));
    label.setText(fnd::UString("下拉可以刷新"));  // 6 em wide
    label.setFont(Font::system(17));
    EXPECT_EQ(17, label.fittedFont().size);  // not asked to fit
    // From here on the fitted size follows each change of frame, minimum, font or line count, with
    // no layout call in between.
    label.setAdjustsFontSizeToFitWidth(true);
    label.setMinimumFontSize(8);
    EXPECT_EQ(11.5f, label.fittedFont().size);  // 69 of 70; 12 would be 72
    label.setFrame(Rect(0, 0, 72, 20));
    EXPECT_EQ(12, label.fittedFont().size);  // exactly fits
    // At 14 the text is 84 wide in a frame of 72: the minimum wins, even though the text no longer
    // fits.
    label.setMinimumFontSize(14);
    EXPECT_EQ(14, label.fittedFont().size);  // never below the minimum
    label.setFrame(Rect(0, 0, 500, 20));
    EXPECT_EQ(17, label.fittedFont().size);  // never above its font
    label.setNumberOfLines(2);
    label.setFrame(Rect(0, 0, 10, 20));
    EXPECT_EQ(17, label.fittedFont().size);  // only one-line labels fit
}

TEST(UiLabel, CentresVerticallyAndSizesToFit) {
    Label label(Rect(0, 0, 200, 20));
    label.setFont(Font::bold_system(13));
    label.setText(fnd::UString("下拉可以刷新..."));
    Rect r = label.textRectForBounds(label.bounds());
    // The free height is split evenly: (20 - 15.2402) / 2 = 2.3799 above the text.
    EXPECT_NEAR((20 - 15.2402f) / 2, r.origin.y, kTol);
    EXPECT_NEAR(15.2402f, r.size.height, kTol);
    // Shrinks the frame from 200 wide to the text's own width.
    label.sizeToFit();
    EXPECT_NEAR(88.4561f, label.frame().size.width, kTol);
    // No text at all, as opposed to an empty string; the label then fits to a zero size.
    label.setText(std::nullopt);
    label.sizeToFit();
    EXPECT_EQ(Size(), label.frame().size);
}

}  // namespace
}  // namespace ui
