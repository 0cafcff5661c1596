// Text views: fitting their text, growing content, typing through the
// keyboard with the delegate's say, and editable off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/ui/driver.h"
#include "host/ui/kinds.h"
#include "host/ui/text_view.h"

namespace ui {
namespace {

class Log : public TextViewDelegate {
public:
    bool textViewShouldChangeTextInRange(TextView&, fnd::Range, const fnd::UString& text) override {
        calls.push_back("should " + text.utf8());
        // Refuses a change whose text is exactly "x". A deletion brings an empty string and
        // passes.
        return text.utf8() != "x";
    }
    void textViewDidBeginEditing(TextView&) override { calls.push_back("begin"); }
    // Logs the view's own text, which shows that the change is already in place when the delegate
    // is told.
    void textViewDidChange(TextView& v) override { calls.push_back("changed " + v.text().utf8()); }
    std::vector<std::string> calls;
};

// Ten ideographs: each advances exactly one em.
const char* const kTen = "\u4e00\u4e8c\u4e09\u56db\u4e94\u516d\u4e03\u516b\u4e5d\u5341";

TEST(TextViewTest, SizeFitsItsTextAtTheGivenWidth) {
    TextView v(Rect(0, 0, 100, 100));
    EXPECT_TRUE(isKindOfClassNamed(v, "UIScrollView"));
    v.setFont(Font::system(16));
    v.setText(kTen);
    // Ten ideographs at 16 are 160 wide; adding a margin on both sides makes room for exactly one
    // line. The width of 176 below means a margin of 8.
    Size one = v.sizeThatFits(Size{160 + 2 * TextView::kMargin, 0});
    Size two = v.sizeThatFits(Size{100, 0});  // five to a line
    EXPECT_EQ(one.width, 176);
    // The width handed in comes back, not the 80 that five ideographs take of the 84 between the
    // margins.
    EXPECT_EQ(two.width, 100);
    EXPECT_GT(one.height, 16 + 2 * TextView::kMargin - 1);
    // The height of one line without the margins, used as the measure for two lines.
    float line = one.height - 2 * TextView::kMargin;
    EXPECT_NEAR(two.height - 2 * TextView::kMargin, 2 * line, 2);
}

TEST(TextViewTest, TypingAppendsWithTheDelegatesSayAndTheContentGrows) {
    Driver d;
    auto v = std::make_shared<TextView>(Rect(0, 20, 100, 60));
    auto log = std::make_shared<Log>();
    v->setDelegate(log);
    v->setFont(Font::system(16));
    d.window().addSubview(v);
    // Runs the work that is waiting in the queue before the first key and tap.
    d.runPosted();
    EXPECT_FALSE(d.type("a"));  // not editing yet
    d.tap(Point{50, 50});
    EXPECT_TRUE(v->isFirstResponder());
    EXPECT_TRUE(d.type("ax"));
    EXPECT_TRUE(d.deleteBackward());
    // The "x" is asked about but has no "changed" entry. The deletion goes through the same
    // question with an empty text.
    EXPECT_EQ(log->calls, (std::vector<std::string>{"begin", "should a", "changed a", "should x", "should ",
                                                    "changed "}));
    EXPECT_EQ(v->text().utf8(), "");
    // Twenty ideographs at five a line make four lines, taller than the 60 point frame.
    d.type(std::string(kTen) + kTen);
    d.runPosted();
    EXPECT_GT(v->contentSize().height, 60);  // four lines do not fit
    // The offset is at its maximum, so the view has scrolled to the bottom.
    EXPECT_EQ(v->contentOffset().y, v->maximumContentOffset().y);  // the end stays in sight

    auto fixed = std::make_shared<TextView>(Rect(0, 200, 100, 60));
    fixed->setEditable(false);
    d.window().addSubview(fixed);
    // The middle of the second view, which covers y 200 to 260.
    d.tap(Point{50, 230});
    EXPECT_FALSE(fixed->isFirstResponder());
}

}  // namespace
}  // namespace ui
