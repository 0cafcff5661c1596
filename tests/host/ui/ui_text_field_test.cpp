// Text input: typing through the keyboard into a text field with its
// delegate, return and resigning, the keyboard panel and its frames, and
// the field's parts by mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/foundation/notification_center.h"
#include "host/ui/driver.h"
#include "host/ui/kinds.h"
#include "host/ui/renderer.h"
#include "host/ui/screen_script.h"
#include "host/ui/text_field.h"
#include "host/ui/view_dump.h"

namespace ui {
namespace {

using Log = std::vector<std::string>;

// Refuses digits, writes down what it is asked.
struct Delegate : TextFieldDelegate {
    // Each callback appends here before it answers, so refused requests show up too and tests can
    // check the exact order of calls.
    Log log;
    bool may_end = true;
    // The comma expression writes the entry first and then yields its right-hand side, true, as
    // the answer.
    bool textFieldShouldBeginEditing(TextField&) override { return log.push_back("should begin"), true; }
    void textFieldDidBeginEditing(TextField&) override { log.push_back("did begin"); }
    bool textFieldShouldEndEditing(TextField&) override { return log.push_back("should end"), may_end; }
    void textFieldDidEndEditing(TextField&) override { log.push_back("did end"); }
    // The entry holds where the change starts and the new text. A deletion arrives as an empty
    // string, so it is logged as "change 1 " with a trailing space.
    bool textFieldShouldChangeCharactersInRange(TextField&, fnd::Range r, const fnd::UString& s) override {
        log.push_back("change " + std::to_string(r.location) + " " + s.utf8());
        // An empty string contains no digit, so deletions pass. Searching the UTF-8 bytes is
        // enough, because the bytes of a non-ASCII character are 0x80 or above and cannot match a
        // digit.
        return s.utf8().find_first_of("0123456789") == std::string::npos;
    }
    bool textFieldShouldReturn(TextField&) override { return log.push_back("return"), true; }
};

// Target for control events. The names defined in class_info are the ones addTarget is given, so a
// name changed here must be changed at those calls too.
class Events : public fnd::Subclass<Events> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Events>("Events", [](auto& ops) {
            ops.def("began:", [](Events& e) { e.log.push_back("began"); });
            ops.def("changed:", [](Events& e) { e.log.push_back("changed"); });
            ops.def("ended:", [](Events& e) { e.log.push_back("ended"); });
            ops.def("exit:", [](Events& e) { e.log.push_back("exit"); });
        });
        return cls;
    }
    Log log;
};

// A text field in a window, wired to a delegate and an event target that both keep logs. The
// driver is declared first, so it is destroyed after the field, delegate and target.
struct Fixture {
    Driver driver;
    std::shared_ptr<TextField> field = std::make_shared<TextField>(Rect(10, 40, 300, 31));
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
    std::shared_ptr<Events> events = std::make_shared<Events>();
    // "exit:" is left unconnected on purpose: the return key behaves differently once something
    // listens for end-on-exit, and the first test checks both cases.
    Fixture() {
        driver.window().addSubview(field);
        field->setDelegate(delegate);
        field->addTarget(events, "began:", ControlEventEditingDidBegin);
        field->addTarget(events, "changed:", ControlEventEditingChanged);
        field->addTarget(events, "ended:", ControlEventEditingDidEnd);
    }
};

TEST(TextFieldTest, TypingWithADelegateVetoThenReturnResigns) {
    Fixture f;
    EXPECT_FALSE(f.driver.type("x"));  // nothing is first responder yet
    // The point lies inside the field, which covers x 10 to 310 and y 40 to 71.
    f.driver.tap({100, 55});
    EXPECT_TRUE(f.field->isFirstResponder());
    EXPECT_TRUE(f.field->isEditing());
    // The delegate is asked once per character. The "1" is refused and leaves the insertion point
    // at 1, so the ideograph is offered at location 1 as well. The call still returns true with
    // one character refused.
    EXPECT_TRUE(f.driver.type("a1\u4e2d"));
    EXPECT_EQ(f.field->text().utf8(), "a\u4e2d");
    EXPECT_TRUE(f.driver.deleteBackward());
    EXPECT_EQ(f.field->text().utf8(), "a");
    EXPECT_EQ(f.delegate->log, (Log{"should begin", "did begin", "change 0 a", "change 1 1", "change 1 \u4e2d",
                                     "change 1 "}));
    // Return without a listener for end-on-exit keeps editing.
    f.driver.pressReturn();
    EXPECT_TRUE(f.field->isFirstResponder());
    f.field->addTarget(f.events, "exit:", ControlEventEditingDidEndOnExit);
    f.driver.pressReturn();
    // Three changes: "a", the ideograph and the deletion. The refused digit raises no event. On
    // the second return, "exit" is sent before "ended".
    EXPECT_EQ(f.events->log, (Log{"began", "changed", "changed", "changed", "exit", "ended"}));
    EXPECT_FALSE(f.field->isFirstResponder());
    EXPECT_FALSE(f.field->isEditing());
    EXPECT_EQ(f.delegate->log.back(), "did end");
}

TEST(TextFieldTest, EndEditingAsksAndForceOverrules) {
    Fixture f;
    EXPECT_TRUE(f.field->becomeFirstResponder());
    // Changed after editing has begun, so it affects just the request to end.
    f.delegate->may_end = false;
    EXPECT_FALSE(f.driver.window().endEditing(false));
    EXPECT_TRUE(f.field->isFirstResponder());
    // may_end is still false here: the forced call resigns regardless, and the delegate is still
    // told that editing ended.
    EXPECT_TRUE(f.driver.window().endEditing(true));
    EXPECT_FALSE(f.field->isFirstResponder());
    EXPECT_EQ(f.delegate->log.back(), "did end");
    // A disabled field cannot take the keys.
    f.field->setEnabled(false);
    EXPECT_FALSE(f.field->becomeFirstResponder());
    EXPECT_TRUE(conformsToProtocol(*f.field, "UITextInputTraits"));
}

TEST(KeyboardTest, ShowsWithItsFramesAndStaysUpWhenAnotherFieldTakesOver) {
    Fixture f;
    // Both vectors grow by one entry per notification, so ends[i] is the end frame that came with
    // notes[i].
    Log notes;
    std::vector<Rect> ends;
    auto& center = fnd::NotificationCenter::default_center();
    std::vector<fnd::ObserverId> ids;
    for (const char* name : {"UIKeyboardWillShowNotification", "UIKeyboardDidShowNotification",
                             "UIKeyboardWillHideNotification", "UIKeyboardDidHideNotification"})
        ids.push_back(center.add_observer(name, nullptr, [&](const fnd::Notification& n) {
            notes.push_back(n.name());
            ends.push_back(Keyboard::keyboardFrame(n.user_info(), "UIKeyboardFrameEndUserInfoKey"));
            // 0.25 is exact in binary, so comparing doubles for equality is sound.
            EXPECT_EQ(n.user_info()["UIKeyboardAnimationDurationUserInfoKey"].double_value(), 0.25);
        }));
    f.field->becomeFirstResponder();
    EXPECT_EQ(notes, (Log{"UIKeyboardWillShowNotification"}));
    // The keyboard sits at the bottom of a 320 by 480 window: 480 - 216 = 264.
    EXPECT_EQ(ends[0], Rect(0, 264, 320, 216));
    // Stops 1/64 s short of the 0.25 s slide. Both steps are exact binary fractions, so together
    // they reach 0.25 with no rounding error.
    f.driver.advance(0.25 - 1.0 / 64);
    EXPECT_EQ(notes.size(), 1u);
    f.driver.advance(1.0 / 64);
    EXPECT_EQ(notes.back(), "UIKeyboardDidShowNotification");
    EXPECT_TRUE(Keyboard::shared().isVisible());
    auto panels = findViewsByClass(f.driver.window(), "UIKeyboard");
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0]->frame(), Rect(0, 264, 320, 216));

    auto second = std::make_shared<TextField>(Rect(10, 100, 300, 31));
    f.driver.window().addSubview(second);
    // The second field takes over without the first being resigned beforehand; this is the
    // handover that must not hide the keyboard.
    second->becomeFirstResponder();
    f.driver.settle();
    EXPECT_EQ(notes.size(), 2u);  // no hide between the two
    second->resignFirstResponder();
    f.driver.settle();
    EXPECT_EQ(notes, (Log{"UIKeyboardWillShowNotification", "UIKeyboardDidShowNotification",
                          "UIKeyboardWillHideNotification", "UIKeyboardDidHideNotification"}));
    // The hide ends with the panel's top at 480, just below the window's bottom edge.
    EXPECT_EQ(ends.back(), Rect(0, 480, 320, 216));
    EXPECT_TRUE(findViewsByClass(f.driver.window(), "UIKeyboard").empty());
    // The observers capture locals of this test by reference, while the default center lives on,
    // so they must be removed before the test returns.
    for (auto id : ids) center.remove(id);
}

// Each key of the panel carries its caption: dark strokes inside every key
// (the letters' rows, 123, the space bar and return), none in the gaps.
TEST(KeyboardTest, EveryKeyCarriesItsCaption) {
    Fixture f;
    f.field->becomeFirstResponder();
    // Lets the slide finish; otherwise the picture would show the panel at some point on its way
    // up, and the key positions below would not match.
    f.driver.settle();
    ASSERT_TRUE(Keyboard::shared().isVisible());
    // Drawn at scale 2, so one point is two pixels each way. That is why dark_pixels doubles its
    // coordinates.
    auto bitmap = Renderer::renderWindow(f.driver.window(), 2);
    EXPECT_FALSE(writeSnapshot(*bitmap, "keyboard_captions").empty());
    // Takes a rectangle in points and counts pixels whose second-lowest byte is below 0x60. The
    // shift binds tighter than the mask, so it happens first. The right and bottom edges are
    // excluded: y 278 with height 34 covers pixel rows 556 to 623.
    auto dark_pixels = [&](const Rect& r) {
        int dark = 0;
        for (int y = int(r.origin.y * 2); y < int((r.origin.y + r.size.height) * 2); ++y)
            for (int x = int(r.origin.x * 2); x < int((r.origin.x + r.size.width) * 2); ++x)
                if ((bitmap->pixel(x, y) >> 8 & 0xFF) < 0x60) ++dark;
        return dark;
    };
    // The panel's rows: keys 42 high, 12 apart from y 10; the letter keys
    // 25.4 wide and 6 apart, centred; the last row 70, 150 and 70 wide.
    const float top = 264 + 10, key_w = (320 - 6) / 10.f - 6;
    // Number of keys in each of the three letter rows, from the top.
    const int keys[] = {10, 9, 7};
    for (int row = 0; row < 3; ++row) {
        // Centres the row. With keys 25.4 wide, ten keys take 10 * 31.4 - 6 = 308 and start at 6,
        // nine take 276.6 and start at 21.7, seven take 213.8 and start at 53.1.
        const float left = (320 - (keys[row] * (key_w + 6) - 6)) / 2;
        for (int k = 0; k < keys[row]; ++k) {
            const float x = left + k * (key_w + 6), y = top + row * 54;
            SCOPED_TRACE("row " + std::to_string(row) + " key " + std::to_string(k));
            // The inset of 2 at the sides and 4 above and below keeps the key's edges out of the
            // count.
            EXPECT_GT(dark_pixels(Rect(x + 2, y + 4, key_w - 4, 34)), 20);
            // Looks at the middle 4 points of the 6 point gap to the left, staying 1 point clear
            // of both keys. The first key of a row has no such gap.
            if (k > 0) EXPECT_EQ(dark_pixels(Rect(x - 5, y, 4, 42)), 0);
        }
    }
    // The last row starts three row steps down, 3 * 54 = 162. The keys and their two 6 point gaps
    // take 302 of the 320, which leaves 9 on each side.
    for (const Rect& key : {Rect(9, top + 162, 70, 42), Rect(85, top + 162, 150, 42), Rect(241, top + 162, 70, 42)})
        EXPECT_GT(dark_pixels(Rect(key.origin.x + 4, key.origin.y + 4, key.size.width - 8, 34)), 40);
}

TEST(TextFieldTest, ClearButtonLeftAndRightViewsByMode) {
    struct Case {
        TextFieldViewMode mode;
        bool editing;
        bool shown;
    };
    const Case cases[] = {
        {TextFieldViewMode::never, true, false},          {TextFieldViewMode::always, false, true},
        {TextFieldViewMode::while_editing, true, true},   {TextFieldViewMode::while_editing, false, false},
        {TextFieldViewMode::unless_editing, false, true}, {TextFieldViewMode::unless_editing, true, false},
    };
    for (const Case& c : cases) {
        // Gives every pair of mode and editing state its own number, so a failure names its case.
        SCOPED_TRACE(int(c.mode) * 2 + c.editing);
        // A new field for each case, so that editing begun in one cannot carry over to the next.
        Fixture f;
        f.field->setText("abc");
        f.field->setClearButtonMode(c.mode);
        f.field->setLeftView(View::make(Rect(0, 0, 30, 20)));
        f.field->setLeftViewMode(c.mode);
        if (c.editing) f.field->becomeFirstResponder();
        // Brings the layout up to date with the modes and the editing state before the parts are
        // inspected.
        f.field->layoutIfNeeded();
        EXPECT_EQ(!f.field->clearButton().isHidden(), c.shown);
        EXPECT_EQ(!f.field->leftView()->isHidden(), c.shown);
        Rect text = f.field->textRectForBounds(f.field->bounds());
        EXPECT_EQ(text.min_x(), c.shown ? 30 : 0);
        // With the button shown the text ends at 273, otherwise at the field's full width. Left
        // view and button share one mode here, so both edges move together.
        EXPECT_EQ(text.max_x(), c.shown ? 300 - 6 - 19 - 2 : 300);
    }
}

TEST(TextFieldTest, TheClearButtonEmptiesTheTextAndSecureEntryHidesIt) {
    Fixture f;
    f.field->setText("secret");
    f.field->setClearButtonMode(TextFieldViewMode::always);
    f.field->setSecureTextEntry(true);
    // The button's frame is read below and is meaningful once the field has been laid out.
    f.field->layoutIfNeeded();
    EXPECT_NE(f.field->dumpDetails().find("text=\"******\""), std::string::npos);
    Rect clear = f.field->clearButton().frame();
    // The button's frame is in the field's coordinates and the driver taps in the window's, so the
    // centre is converted first.
    f.driver.tap(f.field->convertPointToView({clear.mid_x(), clear.mid_y()}, nullptr));
    EXPECT_TRUE(f.field->text().empty());
    // One change for the clearing tap. Setting the text in code raised no event, and the tap on
    // the button did not begin editing.
    EXPECT_EQ(f.events->log, (Log{"changed"}));
    f.field->setKeyboardType(KeyboardType::email_address);
    f.field->setReturnKeyType(ReturnKeyType::search);
    EXPECT_EQ(f.field->keyboardType(), KeyboardType::email_address);
    EXPECT_EQ(f.field->returnKeyType(), ReturnKeyType::search);
}

// An input method composes in place of its marked run, typing ends the
// composition, a commit keeps the run; each step is one editing change, and
// a script's compose lines drive the same.
TEST(TextFieldTest, MarkedTextComposesReplacesAndCommits) {
    Fixture f;
    f.driver.tap({100, 55});
    ASSERT_TRUE(f.driver.type("ab"));
    // Drops the events from the tap and from typing "ab", so the count further down covers
    // composing alone.
    f.events->log.clear();
    EXPECT_TRUE(f.driver.compose("x"));
    // Replaces the whole marked run instead of adding to it: "abx" becomes "abxi", not "abxxi".
    EXPECT_TRUE(f.driver.compose("xi"));
    EXPECT_EQ(f.field->text().utf8(), "abxi");
    // A fatal check, because the next line dereferences the optional.
    ASSERT_TRUE(f.field->markedTextRange());
    EXPECT_EQ(*f.field->markedTextRange(), (fnd::Range{2, 2}));
    EXPECT_TRUE(f.driver.deleteBackward());  // the run shrinks, still marked
    EXPECT_EQ(f.field->text().utf8(), "abx");
    EXPECT_EQ(*f.field->markedTextRange(), (fnd::Range{2, 1}));
    EXPECT_TRUE(f.driver.type("\u897f"));  // the chosen word takes the run's place
    EXPECT_EQ(f.field->text().utf8(), "ab\u897f");
    EXPECT_FALSE(f.field->markedTextRange());
    EXPECT_FALSE(f.driver.compose(""));  // nothing marked to commit

    EXPECT_TRUE(f.driver.compose("\u4e2d"));
    // Composing an empty string commits: the text stays and just the mark goes.
    EXPECT_TRUE(f.driver.compose(""));
    EXPECT_EQ(f.field->text().utf8(), "ab\u897f\u4e2d");
    EXPECT_FALSE(f.field->markedTextRange());
    // Six changes: "x", "xi", the deletion, the typed word, the new ideograph and its commit. The
    // commit that found nothing marked adds none.
    EXPECT_EQ(f.events->log, (Log{"changed", "changed", "changed", "changed", "changed", "changed"}));

    // Everything after "compose " is one string, space included. "ni hao" is 6 units long and
    // follows the 4 already in the field, hence the range 4, 6.
    ScriptResult r = runScreenScript(f.driver, "compose ni hao\n", "", 1);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(*f.field->markedTextRange(), (fnd::Range{4, 6}));
    EXPECT_NE(dump(f.driver.window()).find("marked=4+6"), std::string::npos);
    // Setting the text in code drops the mark along with the old text.
    f.field->setText("");
    EXPECT_FALSE(f.field->markedTextRange());
    // A delegate veto keeps the text and the mark as they were.
    EXPECT_TRUE(f.driver.compose("k"));
    // The replacement contains a digit, so the fixture's delegate refuses it.
    EXPECT_FALSE(f.driver.compose("k1"));
    EXPECT_EQ(f.field->text().utf8(), "k");
    EXPECT_EQ(*f.field->markedTextRange(), (fnd::Range{0, 1}));
}

}  // namespace
}  // namespace ui

#include "host/ui/search_bar.h"

namespace ui {
namespace {

// Logs the calls in order, with the text where there is one. The search entry reads the text from
// the bar itself, which shows that the bar's text matches what was typed.
struct SearchDelegate : SearchBarDelegate {
    std::vector<std::string> log;
    void searchBarTextDidBeginEditing(SearchBar&) override { log.push_back("begin"); }
    void searchBarTextDidChange(SearchBar&, const fnd::UString& t) override { log.push_back("text " + t.utf8()); }
    void searchBarSearchButtonClicked(SearchBar& b) override { log.push_back("search " + b.text().utf8()); }
    void searchBarCancelButtonClicked(SearchBar&) override { log.push_back("cancel"); }
    void searchBarTextDidEndEditing(SearchBar&) override { log.push_back("end"); }
};

TEST(SearchBarTest, ItsFieldIsADirectSubviewAndItsDelegateHearsTheKeys) {
    Driver driver;
    auto bar = std::make_shared<SearchBar>(Rect(0, 20, 320, 44));
    auto delegate = std::make_shared<SearchDelegate>();
    bar->setDelegate(delegate);
    bar->setShowsCancelButton(true);
    driver.window().addSubview(bar);
    bool direct = false;
    // Compares addresses, so it is the bar's own field that must be among the direct subviews, not
    // a copy or a wrapper.
    for (const auto& v : bar->subviews()) direct |= v.get() == &bar->searchField();
    EXPECT_TRUE(direct);
    EXPECT_EQ(bar->searchField().returnKeyType(), ReturnKeyType::search);
    driver.tap({100, 42});
    ASSERT_TRUE(bar->searchField().isFirstResponder());
    driver.type("\u7535\u5f71");
    driver.pressReturn();
    EXPECT_TRUE(driver.tapText("\u53d6\u6d88"));
    // Two characters give two text calls, each with the text so far. No "end" appears: neither
    // searching nor cancelling ends the editing by itself.
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"begin", "text \u7535", "text \u7535\u5f71",
                                                       "search \u7535\u5f71", "cancel"}));
    // Resigning is asked of the bar, not of its field, and the field's editing still ends.
    bar->resignFirstResponder();
    EXPECT_EQ(delegate->log.back(), "end");
}

}  // namespace
}  // namespace ui
