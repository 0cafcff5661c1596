// The detail header's update line as one table over (display type, movie
// type, finished, total, version, episodes); the line put on the label and
// drawn with its highlights (12 at 4-5, 40 at 10-11); lines that leave the
// label alone or hide it; the score's text and its 0.1 floor.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "iVistelUI/Detail/detail_fixture.h"
#include "iVistelUI/Detail/DetailUpdateLine.h"
#include "iVistelUI/Detail/QNiPhoneCoreTextLabel.h"

namespace common_views_test {
namespace {

using UpdateLineTest = CommonViewsTest;
using Text = std::optional<std::string>;

// A missing value stays missing, while "" becomes a present but empty text, so the rows can tell
// the two apart.
fnd::OptionalText opt(const Text& t) { return t ? fnd::OptionalText(fnd::UString(t->c_str())) : std::nullopt; }

TEST(DetailUpdateLine, EveryDisplayTypeChoosesItsLine) {
    // The outer optional says whether the line sets the number at all and the inner one what it
    // sets: {} means the label's number must be left alone, none means it must be set to missing.
    struct Case {
        int display, type;
        bool finished;
        int total;
        Text version;
        int episodes;
        std::string text;  // "hidden", "unchanged" or the text
        int tag;
        std::optional<Text> setVersion, setTotal;  // not set when absent
    };
    // Needed as a typed value: a bare std::nullopt in the last two columns would empty the outer
    // optional and read as "not set".
    const Text none;
    // An empty version counts as given but blank. Under display type 3, type 5 with total 40 it
    // yields "40集全" and still sets both numbers, while display type 1 with 40 of 40 episodes
    // yields the same text and sets neither.
    const std::vector<Case> cases = {
        {3, 1, false, 40, "12", 12, "hidden", 0, {}, {}},
        {3, 5, true, 40, "12", 12, "40集全", 3, {}, {}},
        {3, 5, false, 0, "12", 12, "更新至第12集", 1, Text("12"), {}},
        {3, 5, false, 0, none, 7, "更新至第7集", 1, none, {}},
        {3, 5, false, 40, "12", 12, "更新至第12集  共40集", 2, Text("12"), Text("40")},
        {3, 5, false, 40, "", 12, "40集全", 3, Text(""), Text("40")},
        {2, 4, false, 0, "20140101", 30, "更新至第20140101期", 4, Text("20140101"), {}},
        // A missing issue number reads as empty, never as "(null)".
        {2, 4, true, 0, none, 30, "更新至第期", 4, none, {}},
        {1, 2, true, 0, "30", 30, "30集全", 3, {}, {}},
        {1, 2, true, 36, "30", 30, "36集全", 3, {}, {}},
        {1, 2, false, 0, "12", 12, "更新至第12集", 1, Text("12"), {}},
        {1, 2, false, 0, "", 9, "更新至第9集", 1, Text(""), {}},
        {1, 2, false, 40, "12", 12, "更新至第12集  共40集", 2, Text("12"), Text("40")},
        {1, 2, false, 40, none, 12, "更新至第12集  共40集", 3, {}, {}},
        {1, 2, false, 40, "", 40, "40集全", 3, {}, {}},
        {1, 2, false, 40, none, 41, "40集全", 3, {}, {}},
        {0, 1, false, 40, "12", 12, "unchanged", 0, {}, {}},
        {7, 1, false, 40, "12", 12, "unchanged", 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("display " + std::to_string(c.display) + " type " + std::to_string(c.type) + " finished " +
                     std::to_string(c.finished) + " T " + std::to_string(c.total) + " V " +
                     c.version.value_or("nil") + " E " + std::to_string(c.episodes));
        DetailUpdateLine line = detailUpdateLine(c.display, c.type, c.finished, c.total, opt(c.version), c.episodes);
        // Compared in both directions, so a row with a real text also proves that neither flag is
        // raised.
        EXPECT_EQ(c.text == "hidden", line.hidden);
        EXPECT_EQ(c.text == "unchanged", line.unchanged);
        // No text, tag or numbers are checked for these rows; the 0 in their tag column is only a
        // filler.
        if (c.text == "hidden" || c.text == "unchanged") continue;
        EXPECT_EQ(fnd::UString(c.text.c_str()), line.text);
        EXPECT_EQ(c.tag, line.tag);
        EXPECT_EQ(c.setVersion.has_value(), line.setsVersion);
        // Looked at only when the row expects a set; for none the line must carry a missing
        // version, not an empty one.
        if (c.setVersion) EXPECT_EQ(opt(*c.setVersion), line.version);
        EXPECT_EQ(c.setTotal.has_value(), line.setsTotal);
        if (c.setTotal) EXPECT_EQ(opt(*c.setTotal), line.total);
    }
}

// One label goes through four lines in turn, so each step starts from the tag, text and numbers
// the step before left. The order matters.
TEST_F(UpdateLineTest, TheLineOnTheLabelDrawsItsNumbersHighlighted) {
    QNiPhoneCoreTextLabel label{ui::LayoutCoder{}};
    label.setFrame(Rect(0, 0, 200, 24));
    // Hidden beforehand, so the check after the call shows that applying a line with text brings
    // the label back.
    label.setHidden(true);
    applyDetailUpdateLine(label, detailUpdateLine(1, 2, false, 40, fnd::UString("12"), 12));
    EXPECT_FALSE(label.isHidden());
    EXPECT_EQ(fnd::UString("更新至第12集  共40集"), label.text());
    EXPECT_EQ(QNiPhoneCoreTextLabel::kUpdatedToOfTotal, label.tag());
    label.displayIfNeeded(1);
    ASSERT_TRUE(label.drawnLine());
    EXPECT_EQ(fnd::UString("更新至第12集  共40集"), label.drawnLine()->text);
    // One letter for each character, o for orange and g for grey: four grey, "12", then 集, two
    // spaces and 共 in grey, "40", and a last grey 集.
    EXPECT_EQ("ggggooggggoog", colours_of(*label.drawnLine()));

    // A finished series keeps the numbers set before but draws all grey.
    applyDetailUpdateLine(label, detailUpdateLine(1, 2, true, 40, fnd::UString("12"), 40));
    // drawnLine() holds what was last drawn, so the new text must be drawn before its colours are
    // read.
    label.displayIfNeeded(1);
    EXPECT_EQ("gggg", colours_of(*label.drawnLine()));
    EXPECT_EQ(fnd::UString("12"), label.version_info());

    // Display type 0 leaves it as it is; a non-variety list row hides it.
    applyDetailUpdateLine(label, detailUpdateLine(0, 2, false, 40, fnd::UString("1"), 1));
    // Still the text of the finished series, although this call passed version 1 and episode 1.
    EXPECT_EQ(fnd::UString("40集全"), label.ssdrawText());
    EXPECT_FALSE(label.isHidden());
    applyDetailUpdateLine(label, detailUpdateLine(3, 1, true, 1, std::nullopt, 1));
    EXPECT_TRUE(label.isHidden());
}

// The floor is tested on the score itself, not on its rounded text: 0.11 and 0.1 both read "0.1",
// yet only 0.11 is shown.
TEST_F(UpdateLineTest, TheScoreShowsAboveAPointOneInTheScoreMode) {
    struct Case {
        float score;
        const char* text;
        bool hidden;
    };
    for (const Case& c : {Case{8.46f, "8.5", false}, Case{0.1f, "0.1", true}, Case{0.f, "0.0", true},
                          Case{0.11f, "0.1", false}, Case{10.f, "10.0", false}}) {
        SCOPED_TRACE(c.score);
        QNiPhoneCoreTextLabel label(Rect(0, 0, 60, 30));
        // Starts in another mode, so the tag check at the end proves that applying the score
        // switches it.
        label.setTag(QNiPhoneCoreTextLabel::kPlain);
        applyDetailScore(label, detailScore(c.score));
        EXPECT_EQ(c.hidden, label.isHidden());
        // The text is written even when the score is hidden, and to both places: the one that gets
        // drawn and the label's own.
        EXPECT_EQ(fnd::UString(c.text), label.ssdrawText());
        EXPECT_EQ(fnd::UString(c.text), label.text());
        EXPECT_EQ(QNiPhoneCoreTextLabel::kScore, label.tag());
    }
}

}  // namespace
}  // namespace common_views_test
