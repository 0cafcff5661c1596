// What a person sees: the finders' and the script's visibility rule (a view
// hidden, transparent, clipped away, covered by an opaque view above it,
// outside the window or under the status bar is not seen) and the frame
// check (a control, cell or label partly off the window, cut by a clipping
// superview, under the status bar or a tab bar, a label's text unreadable on
// what is drawn behind it or too big for its frame). Each case of the tables
// must fail; the views off screen by design and the screens' own colour
// pairs stay out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "host/ui/driver.h"
#include "host/ui/frame_check.h"
#include "host/ui/label.h"
#include "host/ui/renderer.h"
#include "host/ui/screen_script.h"
#include "host/ui/scroll_view.h"
#include "host/ui/tab_bar.h"
#include "host/ui/text_field.h"
#include "host/ui/visibility.h"

namespace ui {
namespace {

constexpr char kText[] = "看得见的字";

// A white page under the status bar with a holder, and in it a label showing kText.
struct Page {
    Driver driver;
    std::shared_ptr<View> holder = std::make_shared<View>(Rect(0, 60, 320, 300));
    std::shared_ptr<Label> label = std::make_shared<Label>(Rect(20, 40, 200, 30));
    Page() {
        driver.window().setBackgroundColor(Color::white());
        label->setText(fnd::UString(kText));
        holder->addSubview(label);
        driver.window().addSubview(holder);
        driver.runPosted();
    }
    Sight sight() { return Seer(screenWindows(driver.window())).sight(*label); }
    std::vector<FrameFinding> check() {
        auto picture = renderScreen(driver.window(), 2);
        return checkFrame(driver.window(), picture.get(), 2);
    }
};

// Each test chooses the mode; none leaks into the next.
class SeenCheck : public ::testing::Test {
protected:
    void SetUp() override {
        setSeenCheckMode(SeenCheckMode::fail);
        setFrameCheckMode(SeenCheckMode::fail);
    }
    void TearDown() override {
        setSeenCheckMode(std::nullopt);
        setFrameCheckMode(std::nullopt);
    }
};

struct UnseenCase {
    const char* name;
    std::function<void(Page&)> make;
    Unseen unseen;
    const char* why;  // a part of the reason told
};

const UnseenCase kUnseen[] = {
    {"hidden", [](Page& p) { p.label->setHidden(true); }, Unseen::hidden, "hidden"},
    {"in a transparent superview", [](Page& p) { p.holder->setAlpha(0); }, Unseen::transparent, "UIView of alpha 0"},
    {"clipped away by its superview",
     [](Page& p) {
         p.holder->setClipsToBounds(true);
         p.label->setFrame(Rect(20, 310, 200, 30));
     },
     Unseen::clipped, "clipped away by UIWindow/UIView at {{0, 60}, {320, 300}}"},
    {"covered by an opaque sibling",
     [](Page& p) {
         auto cover = std::make_shared<View>(Rect(0, 30, 320, 60));
         cover->setBackgroundColor(Color::rgba255(200, 30, 30));
         p.holder->addSubview(cover);
     },
     Unseen::covered, "covered by UIWindow/UIView/UIView at {{0, 90}, {320, 60}}"},
    {"covered by two opaque views together",
     [](Page& p) {
         for (float x : {0.f, 120.f}) {
             auto cover = std::make_shared<View>(Rect(x, 30, 120, 60));
             cover->setBackgroundColor(Color::black());
             p.holder->addSubview(cover);
         }
     },
     Unseen::covered, "covered by"},
    {"outside the window", [](Page& p) { p.label->setFrame(Rect(330, 40, 200, 30)); }, Unseen::outside_window,
     "outside the window"},
    {"under the status bar", [](Page& p) { p.label->setFrame(Rect(20, -58, 200, 16)); }, Unseen::covered,
     "under the status bar"},
};

TEST_F(SeenCheck, ViewsNobodySeesAreNotFound) {
    for (const UnseenCase& c : kUnseen) {
        SCOPED_TRACE(c.name);
        Page p;
        c.make(p);
        Sight s = p.sight();
        EXPECT_EQ(s.unseen, c.unseen) << s.why;
        EXPECT_NE(s.why.find(c.why), std::string::npos) << s.why;
        EXPECT_EQ(p.driver.findText(kText), nullptr);
        EXPECT_FALSE(p.driver.tapText(kText));
        // The script's line fails naming the view and why nobody sees it; expect-gone holds.
        ScriptResult r = runScreenScript(p.driver, std::string("expect-text ") + kText + "\n", snapshotDirectory(), 1);
        EXPECT_FALSE(r.ok);
        if (c.unseen != Unseen::hidden && c.unseen != Unseen::transparent)
            EXPECT_NE(r.error.find("only views nobody sees: UIWindow/UIView/UILabel \"看得见的字\""), std::string::npos)
                << r.error;
        EXPECT_NE(r.error.find(c.why), std::string::npos) << r.error;
        r = runScreenScript(p.driver, std::string("expect-gone ") + kText + "\n", snapshotDirectory(), 1);
        EXPECT_TRUE(r.ok) << r.error;
    }
}

// Seen: on the page; half covered; over a translucent cover; above an opaque
// view drawn before it. The script's expect-gone fails on them.
TEST_F(SeenCheck, ViewsPartlyShownAreFound) {
    const std::function<void(Page&)> seen[] = {
        [](Page&) {},
        [](Page& p) {
            auto cover = std::make_shared<View>(Rect(0, 30, 120, 60));
            cover->setBackgroundColor(Color::black());
            p.holder->addSubview(cover);
        },
        [](Page& p) {
            auto veil = std::make_shared<View>(Rect(0, 0, 320, 300));
            veil->setBackgroundColor(Color::black().with_alpha(0.4f));
            p.holder->addSubview(veil);
        },
        [](Page& p) {
            auto under = std::make_shared<View>(Rect(0, 0, 320, 300));
            under->setBackgroundColor(Color::black());
            p.holder->insertSubviewAtIndex(under, 0);
        },
    };
    for (size_t i = 0; i < std::size(seen); ++i) {
        SCOPED_TRACE(i);
        Page p;
        seen[i](p);
        EXPECT_TRUE(p.sight().seen()) << p.sight().why;
        EXPECT_EQ(p.driver.findText(kText), p.label.get());
        ScriptResult r = runScreenScript(p.driver, std::string("expect-text ") + kText + "\n", snapshotDirectory(), 1);
        EXPECT_TRUE(r.ok) << r.error;
        r = runScreenScript(p.driver, std::string("expect-gone ") + kText + "\n", snapshotDirectory(), 1);
        EXPECT_EQ(r.error, "expected no view a person sees showing \"看得见的字\"; saw UIWindow/UIView/UILabel \"看得见的字\"");
    }
}

// While the check reports, a line that holds only on a view nobody sees
// holds as before, and the view is told in the log.
TEST_F(SeenCheck, ReportingModeHoldsAndTells) {
    setSeenCheckMode(SeenCheckMode::report);
    const std::string log = snapshotDirectory() + "/seen-check-report.log";
    std::filesystem::remove(log);
    ::setenv("UI_SEEN_LOG", log.c_str(), 1);
    Page p;
    auto cover = std::make_shared<View>(Rect(0, 0, 320, 300));
    cover->setBackgroundColor(Color::black());
    p.holder->addSubview(cover);
    ScriptResult r = runScreenScript(p.driver, std::string("step covered\nexpect-text ") + kText + "\n", snapshotDirectory(), 1);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(p.driver.tapText(kText));
    ::unsetenv("UI_SEEN_LOG");
    std::ifstream in(log);
    std::stringstream told;
    told << in.rdbuf();
    EXPECT_NE(told.str().find("step \"covered\" line 2: a view showing \"看得见的字\" held on only views nobody sees: "
                              "UIWindow/UIView/UILabel \"看得见的字\" at {{20, 100}, {200, 30}}, covered by UIWindow/UIView/UIView"),
              std::string::npos)
        << told.str();
    EXPECT_NE(told.str().find("the text \"看得见的字\": only in views nobody sees"), std::string::npos) << told.str();
}

struct FrameCase {
    const char* name;
    std::function<void(Page&)> make;
    const char* reason;
};

const FrameCase kFrameFaults[] = {
    {"half off the window", [](Page& p) { p.label->setFrame(Rect(250, 40, 140, 30)); }, "lies partly outside the window"},
    {"cut by a superview that clips",
     [](Page& p) {
         p.holder->setClipsToBounds(true);
         p.label->setFrame(Rect(20, 285, 200, 30));
     },
     "cut by UIWindow/UIView at {{0, 60}, {320, 300}}"},
    {"under the status bar", [](Page& p) { p.label->setFrame(Rect(20, -50, 200, 30)); }, "lies under the status bar"},
    {"under the tab bar",
     [](Page& p) {
         p.label->setFrame(Rect(20, 285, 200, 30));
         p.driver.window().addSubview(std::make_shared<TabBar>(Rect(0, 350, 320, 49)));
     },
     "lies under the tab bar at {{0, 350}, {320, 49}}"},
    {"black text on a dark bar",
     [](Page& p) {
         p.holder->setBackgroundColor(Color::rgba255(38, 38, 38));
         p.label->setBackgroundColor(std::nullopt);
     },
     "text drawn in rgb(0, 0, 0) on rgb(38, 38, 38)"},
    {"grey text on a grey label",
     [](Page& p) {
         p.label->setBackgroundColor(Color::gray());
         p.label->setTextColor(Color::white(0.6f));
     },
     "below 2:1"},
    {"text too long for its frame", [](Page& p) { p.label->setFrame(Rect(20, 40, 60, 30)); },
     "needs 85.0 pt, its frame is 60.0 pt wide"},
    {"text too tall for its frame", [](Page& p) { p.label->setFrame(Rect(20, 40, 200, 10)); }, "pt high in a frame 10.0 pt high"},
    {"lines beyond its frame",
     [](Page& p) {
         p.label->setNumberOfLines(0);
         p.label->setText(fnd::UString("一行放不下的文字要折成好几行才能写完"));
         p.label->setFrame(Rect(20, 40, 100, 30));
     },
     "pt high, its frame is 30.0 pt high"},
    {"a button's title cut by the button",
     [](Page& p) {
         auto button = Button::buttonWithType(ButtonType::rounded_rect);
         button->setFrame(Rect(20, 100, 40, 30));
         button->setTitle(fnd::UString("很长的按钮标题"), ControlStateNormal);
         p.holder->addSubview(button);
     },
     "its frame is"},
};

TEST_F(SeenCheck, FrameCheckFindsWhatAPersonCannotUseOrRead) {
    for (const FrameCase& c : kFrameFaults) {
        SCOPED_TRACE(c.name);
        Page p;
        c.make(p);
        std::vector<FrameFinding> found = p.check();
        ASSERT_FALSE(found.empty());
        EXPECT_NE(describe(found).find(c.reason), std::string::npos) << describe(found);
        // The script's frame fails its line with the view's path and frame.
        ScriptResult r = runScreenScript(p.driver, "step a page\nframe seen-check\n", snapshotDirectory(), 1);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.step, "a page");
        EXPECT_NE(r.error.find("the frame check found in seen-check: UIWindow/UIView/"), std::string::npos) << r.error;
    }
}

// Kept: a label at rest; a truncation the layout asks for; a row scrolled
// half out of its scroll view; white on the accent blue; a button's title
// kept from sight in a clear colour; the keyboard panel sliding in over the
// bottom edge.
TEST_F(SeenCheck, FrameCheckKeepsWhatIsMeantSo) {
    const std::function<void(Page&)> kept[] = {
        [](Page&) {},
        [](Page& p) {
            p.label->setFrame(Rect(20, 40, 60, 30));
            p.label->setLineBreakMode(LineBreak::truncate_tail);
        },
        [](Page& p) {
            auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 320, 100));
            scroll->setContentSize(Size{320, 400});
            p.label->removeFromSuperview();
            p.label->setFrame(Rect(20, 85, 200, 30));
            scroll->addSubview(p.label);
            p.holder->addSubview(scroll);
        },
        [](Page& p) {
            p.label->setBackgroundColor(Color::rgba255(0, 122, 255));
            p.label->setTextColor(Color::white());
        },
        [](Page& p) {
            auto button = Button::buttonWithType(ButtonType::rounded_rect);
            button->setFrame(Rect(20, 100, 60, 30));
            button->setTitle(fnd::UString("7"), ControlStateNormal);
            button->setTitleColor(Color::clear(), ControlStateNormal);
            p.holder->addSubview(button);
        },
        [](Page& p) {
            auto field = std::make_shared<TextField>(Rect(20, 100, 200, 30));
            p.holder->addSubview(field);
            field->becomeFirstResponder();
            p.driver.advance(0.1);  // the panel half way in
        },
    };
    for (size_t i = 0; i < std::size(kept); ++i) {
        SCOPED_TRACE(i);
        Page p;
        kept[i](p);
        std::vector<FrameFinding> found = p.check();
        EXPECT_TRUE(found.empty()) << describe(found);
        Responder::forceResignFirstResponder();
    }
}

TEST(SeenCheckContrast, RatiosOfRelativeLuminance) {
    EXPECT_NEAR(contrastRatio(relativeLuminance(0, 0, 0), relativeLuminance(1, 1, 1)), 21, 1e-9);
    EXPECT_NEAR(contrastRatio(relativeLuminance(1, 1, 1), relativeLuminance(1, 1, 1)), 1, 1e-9);
    // Mid grey on white: about 4:1.
    EXPECT_NEAR(contrastRatio(relativeLuminance(0.5f, 0.5f, 0.5f), relativeLuminance(1, 1, 1)), 3.98, 0.01);
}

}  // namespace
}  // namespace ui
