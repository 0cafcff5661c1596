/*
 * Turns first-responder status into editing, and key input into text changes. When a field gains
 * or loses the first responder, it flips its editing flag, asks for layout and redraw, and has the
 * shared keyboard compare its state with the current responder. The keyboard then slides its panel
 * and posts will and did notifications. Typed, composed and deleted text passes through one
 * replace step, which asks the delegate, stores the text and tells listeners. Layout and drawing
 * both derive from the same view-mode tests and rectangle methods, so text keeps clear of the side
 * views and the clear button.
 */
#include "host/ui/text_field.h"

#include <cairo.h>
#include <cstdio>
#include <utility>
#include <vector>

#include "host/foundation/notification_center.h"
#include "host/foundation/run_loop.h"
#include "host/ui/application.h"
#include "host/ui/graphics.h"
#include "host/ui/kinds.h"
#include "host/ui/screen.h"
#include "host/ui/text.h"

namespace ui {

// ---- keyboard

namespace {

// The panel: two shades of grey with rows of keys, each key with its caption
// in dark grey: three rows of letters, then 123, the space bar and return.
class KeyboardPanel : public fnd::Subclass<KeyboardPanel, View> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<KeyboardPanel, View>("UIKeyboard");
        return cls;
    }
    using Subclass::Subclass;
    // Key positions are computed from the panel's width at each draw. The panel paints keys but
    // handles no touches here.
    void drawRect(GraphicsContext& gc, const Rect&) override {
        Size s = bounds().size;
        gc.set_fill_color(Color::rgba255(170, 175, 185));
        gc.fill_rect(Rect(0, 0, s.width, s.height));
        static const std::vector<std::vector<const char*>> rows = {
            {"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P"},
            {"A", "S", "D", "F", "G", "H", "J", "K", "L"},
            {"Z", "X", "C", "V", "B", "N", "M"},
            {"123", "\u7a7a\u683c", "\u6362\u884c"}};
        const Font letter = Font::system(20), word = Font::system(15);
        float key_h = 42, gap = 12;
        for (size_t row = 0; row < rows.size(); ++row) {
            const bool last = row == rows.size() - 1;
            // Letter keys are sized so that ten of them with 6-point gaps and 6-point margins fill
            // the width. At 320 points each is (320 - 6) / 10 - 6 = 25.4 wide, the top row totals
            // 308 and starts at x = 6.
            float w = last ? 70 : (s.width - 6) / 10 - 6;
            auto width_of = [&](size_t k) { return last && k == 1 ? 150.f : w; };
            // Starts at -6 because the loop adds a gap after each key, and the last key needs
            // none.
            float total = -6;
            for (size_t k = 0; k < rows[row].size(); ++k) total += width_of(k) + 6;
            // Shorter rows are centred by their own total. The fourth row starts at 10 + 3 * 54 =
            // 172 and ends at 214, just inside the 216-point panel.
            float x = (s.width - total) / 2, y = 10 + row * (key_h + gap);
            const Font& font = last ? word : letter;
            const float text_top = y + (key_h - line_height(font)) / 2;
            for (size_t k = 0; k < rows[row].size(); ++k) {
                float kw = width_of(k);
                gc.set_fill_color(Color::white(0.98f));
                gc.begin_path();
                gc.add_rounded_rect(Rect(x, y, kw, key_h), 5);
                gc.fill_path();
                gc.set_fill_color(Color::white(0.15f));
                gc.draw_text(fnd::UString(rows[row][k]), Rect(x, text_top, kw, line_height(font)), font,
                             LineBreak::clip, TextAlignment::center);
                x += kw + 6;
            }
        }
    }
};

// Both rectangles have the same size. On a screen 480 points high the shown panel starts at y =
// 264 and the hidden one at 480, directly below the visible area, so moving between them is a
// plain vertical slide.
Rect screen_keyboard_rect(bool shown) {
    Rect screen = Screen::main().bounds();
    float y = screen.size.height - (shown ? Keyboard::kHeight : 0);
    return Rect(0, y, screen.size.width, Keyboard::kHeight);
}

}  // namespace

// The instance is allocated once and never deleted, so it outlives static destruction at exit.
Keyboard& Keyboard::shared() {
    static Keyboard* k = new Keyboard();
    return *k;
}

Rect Keyboard::frame() const { return screen_keyboard_rect(visible_); }

// TextInput is not a Responder, so this is a cast across the object's bases. It gives null both
// when there is no first responder and when the current one takes no text.
TextInput* Keyboard::activeInput() { return dynamic_cast<TextInput*>(Responder::firstResponder()); }

Rect Keyboard::keyboardFrame(const fnd::Value& info, const std::string& key) {
    const fnd::Value& v = info[key];
    if (v.type() != fnd::Value::Type::string) return Rect();
    float x, y, w, h;
    // All four numbers must be read, as from "{{0, 264}, {320, 216}}"; a partial match gives an
    // empty rectangle rather than half-filled values.
    if (std::sscanf(v.text().c_str(), "{{%f, %f}, {%f, %f}}", &x, &y, &w, &h) != 4) return Rect();
    return Rect(x, y, w, h);
}

// Posts the first notification before returning and schedules the second for when the slide ends.
// Without a main run loop the second is not posted.
void Keyboard::announce(const char* will, const char* did, Rect begin, Rect end) {
    auto info = fnd::Value::dictionary({{"UIKeyboardFrameBeginUserInfoKey", fnd::Value(to_string(begin))},
                                        {"UIKeyboardFrameEndUserInfoKey", fnd::Value(to_string(end))},
                                        {"UIKeyboardAnimationDurationUserInfoKey", fnd::Value(kDuration)},
                                        {"UIKeyboardAnimationCurveUserInfoKey", fnd::Value(0)}});
    fnd::NotificationCenter::default_center().post(will, nullptr, info);
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) {
        // The delayed call captures its own copies of the name and the info, since it runs after
        // this function has returned. It is registered under this object so that update can cancel
        // it.
        std::string name = did;
        loop->call_after(kDuration, [name, info] { fnd::NotificationCenter::default_center().post(name, nullptr, info); },
                         this, fnd::Modes::common);
    }
}

void Keyboard::update() {
    bool want = activeInput() != nullptr;
    // Moving from one text input to another leaves the wanted state unchanged, so nothing slides
    // and no notification goes out.
    if (want == visible_) return;
    // Set before the animation and the notifications, so that observers asking for isVisible or
    // frame get the new state.
    visible_ = want;
    Rect begin = screen_keyboard_rect(!want), end = screen_keyboard_rect(want);
    // Drops a did notification still waiting from the previous change. If the keyboard hides 0.1 s
    // after it began to show, the did-show call is cancelled and cannot arrive after will-hide.
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->cancel_calls(this);
    Window* window = Application::shared().keyWindow();
    auto panel = panel_.lock();
    if (want && window) {
        // The panel is held weakly between calls, so one still sliding out is reused here and a
        // new one is made when the old has gone.
        if (!panel) panel = std::make_shared<KeyboardPanel>(begin);
        panel_ = panel;
        // Placed at the starting frame outside the animation, so the slide has a defined
        // beginning. The rectangles are in screen coordinates and are converted for the window.
        panel->setFrame(window->convertRectFromView(begin, nullptr));
        window->addSubview(panel);
        View::animateWithDuration(kDuration, [&] { panel->setFrame(window->convertRectFromView(end, nullptr)); });
    } else if (panel) {
        // The completion holds the panel weakly, so a pending animation does not keep it alive.
        std::weak_ptr<View> weak = panel;
        View::animateWithDuration(kDuration, [&] { panel->setFrame(Rect(panel->frame().origin.x, end.origin.y,
                                                                         end.size.width, end.size.height)); },
                                  [weak](bool) {
                                      auto p = weak.lock();
                                      // The keyboard may have been shown again during the slide,
                                      // reusing this same panel; removing it then would take away
                                      // a visible keyboard.
                                      if (p && !Keyboard::shared().isVisible()) p->removeFromSuperview();
                                  });
    }
    announce(want ? "UIKeyboardWillShowNotification" : "UIKeyboardWillHideNotification",
             want ? "UIKeyboardDidShowNotification" : "UIKeyboardDidHideNotification", begin, end);
}

// ---- text field

const fnd::Class& TextField::class_info() {
    static const fnd::Class cls = fnd::Class::make<TextField, Control>("UITextField", [](auto& ops) {
        // Binds the action name that didMoveToSuperview registers on the clear button to the
        // private handler.
        ops.def("clearButtonTapped:", [](TextField& t) { t.clear_tapped(); });
    });
    // A static initialised by a lambda, so the protocols are declared once however often
    // class_info is called.
    static const bool declared = [] {
        declareProtocols(cls, {"UITextInputTraits", "UIKeyInput", "UITextInput"});
        return true;
    }();
    (void)declared;
    return cls;
}

namespace {

// A grey disc with a white cross, as the clear button shows.
std::shared_ptr<Image> clear_image() {
    // Drawn on first use and then shared by the fields.
    static std::shared_ptr<Image> image = [] {
        ImageContext ctx(Size{19, 19}, false, 2);
        GraphicsContext& gc = ctx.context();
        gc.set_fill_color(Color::white(0.7f));
        gc.begin_path();
        // A corner radius of half the side, 9.5 of 19, turns the square into a disc.
        gc.add_rounded_rect(Rect(0, 0, 19, 19), 9.5f);
        gc.fill_path();
        gc.set_stroke_color(Color::white());
        gc.set_line_width(2);
        gc.begin_path();
        gc.move_to({6, 6});
        gc.add_line_to({13, 13});
        gc.move_to({13, 6});
        gc.add_line_to({6, 13});
        gc.stroke_path();
        return ctx.image();
    }();
    return image;
}

}  // namespace

// The clear button is created here but attached later: registering the field as its target takes a
// shared pointer to the field, which does not exist during construction.
TextField::TextField(const Rect& frame) : Subclass(frame), clear_button_(std::make_shared<Button>(Rect(0, 0, 19, 19))) {
    clear_button_->setImage(clear_image(), ControlStateNormal);
    clear_button_->setHidden(true);
    setContentVerticalAlignment(ContentVerticalAlignment::top);
}

void TextField::didMoveToSuperview() {
    // The field can change superview many times; the flag keeps the button from being added and
    // its target registered again.
    if (parts_attached_) return;
    parts_attached_ = true;
    addSubview(clear_button_);
    auto self = std::static_pointer_cast<TextField>(shared_from_this());
    clear_button_->addTarget(self, "clearButtonTapped:", ControlEventTouchUpInside);
}

// Replaces the text without asking the delegate or sending editing events, so callers acting for
// the user send those themselves. The mark is dropped because its range refers to the old text.
// Layout is needed as well as drawing, since the clear button depends on whether there is text.
void TextField::setText(const fnd::UString& t) {
    text_ = t;
    marked_.reset();
    setNeedsDisplay();
    setNeedsLayout();
}

// The old view leaves the hierarchy before its pointer is overwritten. Passing null just removes
// it.
void TextField::setLeftView(std::shared_ptr<View> v) {
    if (left_) left_->removeFromSuperview();
    left_ = std::move(v);
    if (left_) addSubview(left_);
    setNeedsLayout();
}

void TextField::setRightView(std::shared_ptr<View> v) {
    if (right_) right_->removeFromSuperview();
    right_ = std::move(v);
    if (right_) addSubview(right_);
    setNeedsLayout();
}

bool TextField::shows(TextFieldViewMode mode) const {
    switch (mode) {
    case TextFieldViewMode::always: return true;
    case TextFieldViewMode::while_editing: return editing_;
    case TextFieldViewMode::unless_editing: return !editing_;
    default: return false;
    }
}

Rect TextField::leftViewRectForBounds(const Rect& b) const {
    if (!left_) return Rect();
    Size s = left_->bounds().size;
    return Rect(b.min_x(), b.min_y() + (b.size.height - s.height) / 2, s.width, s.height);
}

Rect TextField::rightViewRectForBounds(const Rect& b) const {
    if (!right_) return Rect();
    Size s = right_->bounds().size;
    return Rect(b.max_x() - s.width, b.min_y() + (b.size.height - s.height) / 2, s.width, s.height);
}

// In a field 200 wide and 31 high, the button sits 6 points from the right edge, at x = 175, y =
// 6. A visible right view 30 points wide moves it to x = 145.
Rect TextField::clearButtonRectForBounds(const Rect& b) const {
    float right = b.max_x() - 6;
    if (right_ && shows(right_mode_)) right -= right_->bounds().size.width;
    return Rect(right - 19, b.min_y() + (b.size.height - 19) / 2, 19, 19);
}

// Starts from an inset set by the border and narrows it for each part now showing. With a rounded
// border, 200 points wide and the clear button at x = 175, text runs from 8 to 173, leaving 2
// points before the button.
Rect TextField::textRectForBounds(const Rect& b) const {
    float inset = border_ == TextBorderStyle::none ? 0 : (border_ == TextBorderStyle::rounded_rect ? 8 : 4);
    float left = b.min_x() + inset, right = b.max_x() - inset;
    // Takes the larger of the inset and the view's width, not their sum: a 24-point left view
    // moves the text to 24, not 32.
    if (left_ && shows(left_mode_)) left = std::max(left, b.min_x() + left_->bounds().size.width);
    if (right_ && shows(right_mode_)) right = std::min(right, b.max_x() - right_->bounds().size.width);
    if (!text_.empty() && shows(clear_mode_)) right = std::min(right, clearButtonRectForBounds(b).min_x() - 2);
    // Clamped at zero, so wide side views in a narrow field cannot give a negative width.
    return Rect(left, b.min_y(), std::max(right - left, 0.f), b.size.height);
}

void TextField::layoutSubviews() {
    Rect b = bounds();
    if (left_) {
        left_->setHidden(!shows(left_mode_));
        left_->setFrame(leftViewRectForBounds(b));
    }
    if (right_) {
        right_->setHidden(!shows(right_mode_));
        right_->setFrame(rightViewRectForBounds(b));
    }
    clear_button_->setFrame(clearButtonRectForBounds(b));
    // The same condition as in textRectForBounds; the two must agree, or text would run under the
    // button or leave an empty gap.
    clear_button_->setHidden(text_.empty() || !shows(clear_mode_));
}

bool TextField::replace(fnd::Range range, const fnd::UString& with) {
    // Keeps the field alive to the end, since the delegate, a target or an observer may release
    // the last other reference to it.
    auto self = shared_from_this();
    if (auto d = delegate_.lock(); d && !d->textFieldShouldChangeCharactersInRange(*this, range, with)) return false;
    // Joins what precedes the range, the new text and what follows. Replacing {1, 3} of "hello"
    // with "i" gives "h" + "i" + "o". Listeners are told after this, so they read the new text.
    text_ = fnd::UString(text_.substr(fnd::Range{0, range.location}).utf8() + with.utf8() +
                         text_.substr(range.end()).utf8());
    setNeedsDisplay();
    setNeedsLayout();
    sendActionsForControlEvents(ControlEventEditingChanged);
    fnd::NotificationCenter::default_center().post("UITextFieldTextDidChangeNotification", self);
    return true;
}

void TextField::insertText(const fnd::UString& text) {
    // Only a lone newline counts as the return key; a newline inside longer text is inserted with
    // it.
    if (text.utf8() == "\n") {
        returnKey();
        return;
    }
    // The mark is taken away before replacing, so listeners see the composition already ended.
    // With no mark, the text goes to the end, as there is no caret position.
    std::optional<fnd::Range> composed = std::exchange(marked_, std::nullopt);
    replace(composed.value_or(fnd::Range{text_.length(), 0}), text);
}

void TextField::deleteBackward() {
    if (text_.empty()) return;
    // Finds the whole composed character holding the last unit, so a surrogate pair is deleted
    // together and not cut in half.
    fnd::Range last = text_.composed_range_at(text_.length() - 1);
    if (marked_) {
        fnd::Range run = *marked_;
        if (last.location < run.location) last = {run.location, run.length};  // the run goes whole
        // Shortens the run by what is deleted. With the run {3, 2} and the last character {4, 1},
        // it becomes {3, 1}; deleting once more leaves length 0, and the mark is reset because it
        // must never be empty.
        marked_ = fnd::Range{run.location, last.location - run.location};
        if (marked_->length == 0) marked_.reset();
    }
    replace(last, "");
}

bool TextField::setMarkedText(const fnd::UString& text) {
    // With "ab" as text and no mark, composing "ni" fills the empty range {2, 0} and marks {2, 2}.
    // A following one-unit text replaces those two units and marks {2, 1}.
    fnd::Range run = marked_.value_or(fnd::Range{text_.length(), 0});
    std::optional<fnd::Range> before = std::exchange(marked_, std::nullopt);
    // Set before replace, because listeners called from there may read markedTextRange. An empty
    // text removes the run and leaves no mark.
    if (!text.empty()) marked_ = fnd::Range{run.location, text.length()};
    if (replace(run, text)) return true;
    // The delegate refused and the text is unchanged, so the earlier mark is valid again.
    marked_ = before;
    return false;
}

bool TextField::unmarkText() {
    if (!marked_) return false;
    // The text is already in place, so the delegate is not asked. Listeners still get a change
    // event, and at that point find no marked range.
    marked_.reset();
    sendActionsForControlEvents(ControlEventEditingChanged);
    return true;
}

void TextField::returnKey() {
    // A target reacting to the event may drop the field, which is still used afterwards.
    auto self = shared_from_this();
    auto d = delegate_.lock();
    if (d && !d->textFieldShouldReturn(*this)) return;
    sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
    // Tests the mask of registered events: with no target listening for did-end-on-exit, return
    // leaves the field editing.
    if (allControlEvents() & ControlEventEditingDidEndOnExit) resignFirstResponder();
}

void TextField::clear_tapped() {
    if (auto d = delegate_.lock(); d && !d->textFieldShouldClear(*this)) return;
    setText("");
    // Sent here because setText is silent.
    sendActionsForControlEvents(ControlEventEditingChanged);
}

bool TextField::becomeFirstResponder() {
    // Returns early so the delegate is not asked about a session that has already begun.
    if (isFirstResponder()) return true;
    if (auto d = delegate_.lock(); d && !d->textFieldShouldBeginEditing(*this)) return false;
    return Control::becomeFirstResponder();
}

bool TextField::canResignFirstResponder() const {
    auto d = delegate_.lock();
    // The delegate method takes a mutable field while this query is const, hence the cast.
    return !d || d->textFieldShouldEndEditing(const_cast<TextField&>(*this));
}

void TextField::didBecomeFirstResponder() {
    auto self = shared_from_this();
    // Set first, since the while-editing and unless-editing modes are judged by it. Clearing and
    // the keyboard update come next, so did-begin listeners find the text already emptied and the
    // keyboard state current.
    editing_ = true;
    if (clears_on_begin_) setText("");
    setNeedsLayout();
    setNeedsDisplay();
    Keyboard::shared().update();
    sendActionsForControlEvents(ControlEventEditingDidBegin);
    if (auto d = delegate_.lock()) d->textFieldDidBeginEditing(*this);
}

// Ends editing at once but posts the keyboard check to the run loop. By the time it runs, a field
// taking over is first responder, and update finds nothing to change. Without a loop the check
// runs immediately.
void TextField::didResignFirstResponder() {
    auto self = shared_from_this();
    editing_ = false;
    setNeedsLayout();
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEventEditingDidEnd);
    if (auto d = delegate_.lock()) d->textFieldDidEndEditing(*this);
    // Another field taking over keeps the keyboard up.
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->post([] { Keyboard::shared().update(); });
    else Keyboard::shared().update();
}

void TextField::endTrackingWithTouch(Touch*, const Event*) {
    // A touch dragged out of the field before lifting does not begin editing.
    if (isTouchInside()) becomeFirstResponder();
}

void TextField::drawRect(GraphicsContext& gc, const Rect&) {
    Rect b(Point{}, bounds().size);
    // A disabled field without its own disabled image falls back to the normal background. Either
    // image is drawn only when there is no border.
    std::shared_ptr<const Image> bg = !isEnabled() && disabled_background_ ? disabled_background_ : background_;
    if (border_ == TextBorderStyle::none && bg) {
        gc.draw_image(*bg, b);
    } else if (border_ == TextBorderStyle::rounded_rect) {
        gc.set_fill_color(Color::white());
        gc.begin_path();
        // A 1-point line is centred on its path, so the half-point inset keeps it wholly inside
        // the bounds instead of losing its outer half at the edge.
        gc.add_rounded_rect(inset_rect(b, {0.5f, 0.5f, 0.5f, 0.5f}), 7);
        gc.fill_path();
        gc.set_stroke_color(Color::white(0.6f));
        gc.set_line_width(1);
        gc.begin_path();
        gc.add_rounded_rect(inset_rect(b, {0.5f, 0.5f, 0.5f, 0.5f}), 7);
        gc.stroke_path();
    } else if (border_ == TextBorderStyle::line || border_ == TextBorderStyle::bezel) {
        gc.set_stroke_color(border_ == TextBorderStyle::line ? Color::black() : Color::white(0.5f));
        gc.set_line_width(1);
        gc.stroke_rect(inset_rect(b, {0.5f, 0.5f, 0.5f, 0.5f}));
    }
    Rect tr = textRectForBounds(b);
    float lh = line_height(font_);
    // A strip one line high, centred vertically: in a 31-point field with a 15-point line it
    // starts at y = 8.
    Rect line(tr.min_x(), tr.min_y() + (tr.size.height - lh) / 2, tr.size.width, lh);
    if (text_.empty()) {
        if (!placeholder_.empty()) {
            gc.set_fill_color(Color::white(0.7f));
            gc.draw_text(placeholder_, line, font_, LineBreak::truncate_tail, alignment_);
        }
        return;
    }
    fnd::UString shown = text_;
    if (secure_) {
        std::string dots;
        // One dot per UTF-16 unit, so a character outside the basic plane shows as two.
        for (size_t i = 0; i < text_.length(); ++i) dots += "\u25cf";
        shown = fnd::UString(dots);
    }
    gc.set_fill_color(text_color_);
    // Typing appends at the end, so while editing the head is cut and the newest characters stay
    // in view; otherwise the beginning is kept.
    gc.draw_text(shown, line, font_, editing_ ? LineBreak::truncate_head : LineBreak::truncate_tail, alignment_);
}

std::string TextField::dumpDetails() const {
    // Secure text is masked by asterisks here and in findableText, so its content stays out of
    // both, though its length shows.
    std::string out = "text=\"" + (secure_ ? std::string(text_.length(), '*') : text_.utf8()) + "\"";
    if (!placeholder_.empty()) out += " placeholder=\"" + placeholder_.utf8() + "\"";
    if (editing_) out += " editing";
    // Written as location+length, so a run of two units starting at 2 reads marked=2+2.
    if (marked_) out += " marked=" + std::to_string(marked_->location) + "+" + std::to_string(marked_->length);
    std::string states = Control::dumpDetails();
    return states.empty() ? out : out + " " + states;
}

std::optional<std::string> TextField::findableText() const {
    // Gives the text as the user sees it: the content first, the placeholder when there is none,
    // and nothing when both are empty.
    if (!text_.empty()) return secure_ ? std::string(text_.length(), '*') : text_.utf8();
    if (!placeholder_.empty()) return placeholder_.utf8();
    return std::nullopt;
}

// Ends editing anywhere below this view. Returns true when the first responder is absent, is not a
// view or lies outside this subtree, as there is nothing to end. A refusal to resign gives false
// unless force is set, which then removes the responder regardless.
bool View::endEditing(bool force) {
    Responder* r = Responder::firstResponder();
    auto* v = dynamic_cast<View*>(r);
    if (!v || !v->isDescendantOfView(this)) return true;
    if (r->resignFirstResponder()) return true;
    if (!force) return false;
    Responder::forceResignFirstResponder();
    return true;
}

}  // namespace ui
