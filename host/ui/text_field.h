// Text input: the keyboard panel, the text field and the search bar.
//
// Keyboard: while a text input is first responder a 216-point panel shows
// at the bottom of the key window, sliding in and out over 0.25 s. Its
// notifications ("UIKeyboardWillShowNotification", "...DidShow...",
// "...WillHide...", "...DidHide...") carry the begin and end frames (as
// "{{x, y}, {w, h}}" texts, read back with keyboardFrame) and the duration.
// Typed text goes to the first responder's insertText.
//
// TextField: a control with a text, a placeholder, a font, colours, an
// alignment, a border style or background images, a clear button by mode,
// left and right views by mode, secure entry, and the keyboard and return
// types kept. A tap makes it first responder (if its delegate agrees);
// typing asks the delegate about each change; return asks the delegate and
// sends editing-did-end-on-exit, which resigns when a target listens for
// it. Editing events: did-begin, changed, did-end.
//
// Marked text: an input method's composition in progress. setMarkedText
// puts its text in place of the marked run (at the end of the text when
// there is none) and marks it; markedTextRange is the run while one is
// marked and not empty. Typing while text is marked replaces the run and
// ends the composition; unmarkText commits the run as it stands. Each of
// these changes sends editing-changed; setText drops the mark.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/foundation/ustring.h"
#include "host/ui/control.h"
#include "host/ui/text.h"

namespace ui {

enum class KeyboardType { standard, ascii_capable, numbers_and_punctuation, url, number_pad, phone_pad, name_phone_pad,
                          email_address, decimal_pad };
enum class ReturnKeyType { standard, go, google, join, next, route, search, send, yahoo, done, emergency_call };

// What the keyboard sends its first responder.
class TextInput {
public:
    virtual ~TextInput() = default;
    virtual void insertText(const fnd::UString& text) = 0;
    virtual void deleteBackward() = 0;
    virtual void returnKey() = 0;
    virtual KeyboardType keyboardType() const = 0;
    virtual ReturnKeyType returnKeyType() const = 0;
    // An input method's composition: the run shown marked, and its commit;
    // false from an input that composes nothing.
    virtual bool setMarkedText(const fnd::UString& text) { (void)text; return false; }
    virtual bool unmarkText() { return false; }
};

class Keyboard {
public:
    static constexpr float kHeight = 216;
    static constexpr double kDuration = 0.25;
    static Keyboard& shared();

    bool isVisible() const { return visible_; }
    // Where the panel is (shown) or would be (hidden), in the screen.
    Rect frame() const;
    // The text input taking the keys now; null when none.
    static TextInput* activeInput();
    // Shows or hides the panel to match the first responder (text fields call it).
    void update();
    // Forgets the panel and its state without a word (a test starts afresh).
    void reset() { visible_ = false, panel_.reset(); }
    // A frame a notification carries under key; empty when missing.
    static Rect keyboardFrame(const fnd::Value& user_info, const std::string& key);

private:
    void announce(const char* will, const char* did, Rect begin, Rect end);
    bool visible_ = false;
    std::weak_ptr<View> panel_;
};

enum class TextBorderStyle { none, line, bezel, rounded_rect };
enum class TextFieldViewMode { never, while_editing, unless_editing, always };

class TextField;
// The delegate protocol; everything optional, answering yes by default.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    virtual bool textFieldShouldChangeCharactersInRange(TextField&, fnd::Range, const fnd::UString&) { return true; }
    virtual bool textFieldShouldClear(TextField&) { return true; }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

class TextField : public fnd::Subclass<TextField, Control>, public TextInput {
public:
    static const fnd::Class& class_info();  // "UITextField"

    TextField() : TextField(Rect()) {}
    explicit TextField(const Rect& frame);

    const fnd::UString& text() const { return text_; }
    void setText(const fnd::UString& t);
    const fnd::UString& placeholder() const { return placeholder_; }
    void setPlaceholder(fnd::UString p) { placeholder_ = std::move(p), setNeedsDisplay(); }
    const Font& font() const { return font_; }
    void setFont(const Font& f) { font_ = f, setNeedsDisplay(); }
    const Color& textColor() const { return text_color_; }
    void setTextColor(const Color& c) { text_color_ = c, setNeedsDisplay(); }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a, setNeedsDisplay(); }
    TextBorderStyle borderStyle() const { return border_; }
    void setBorderStyle(TextBorderStyle b) { border_ = b, setNeedsDisplay(); }
    void setBackground(std::shared_ptr<const Image> i) { background_ = std::move(i), setNeedsDisplay(); }
    void setDisabledBackground(std::shared_ptr<const Image> i) { disabled_background_ = std::move(i), setNeedsDisplay(); }
    TextFieldViewMode clearButtonMode() const { return clear_mode_; }
    void setClearButtonMode(TextFieldViewMode m) { clear_mode_ = m, setNeedsLayout(); }
    bool clearsOnBeginEditing() const { return clears_on_begin_; }
    void setClearsOnBeginEditing(bool c) { clears_on_begin_ = c; }
    void setLeftView(std::shared_ptr<View> v);
    void setLeftViewMode(TextFieldViewMode m) { left_mode_ = m, setNeedsLayout(); }
    View* leftView() const { return left_.get(); }
    void setRightView(std::shared_ptr<View> v);
    void setRightViewMode(TextFieldViewMode m) { right_mode_ = m, setNeedsLayout(); }
    View* rightView() const { return right_.get(); }
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool s) { secure_ = s, setNeedsDisplay(); }
    KeyboardType keyboardType() const override { return keyboard_type_; }
    void setKeyboardType(KeyboardType k) { keyboard_type_ = k; }
    ReturnKeyType returnKeyType() const override { return return_type_; }
    void setReturnKeyType(ReturnKeyType r) { return_type_ = r; }
    void setDelegate(std::weak_ptr<TextFieldDelegate> d) { delegate_ = std::move(d); }
    bool isEditing() const { return editing_; }
    // The clear button, shown by its mode when there is text.
    Button& clearButton() const { return *clear_button_; }

    Rect borderRectForBounds(const Rect& b) const { return b; }
    Rect textRectForBounds(const Rect& b) const;
    Rect placeholderRectForBounds(const Rect& b) const { return textRectForBounds(b); }
    Rect editingRectForBounds(const Rect& b) const { return textRectForBounds(b); }
    Rect clearButtonRectForBounds(const Rect& b) const;
    Rect leftViewRectForBounds(const Rect& b) const;
    Rect rightViewRectForBounds(const Rect& b) const;

    // The keyboard's keys.
    void insertText(const fnd::UString& text) override;
    void deleteBackward() override;
    void returnKey() override;
    bool setMarkedText(const fnd::UString& text) override;
    bool unmarkText() override;
    // The marked run; none while nothing is composed.
    std::optional<fnd::Range> markedTextRange() const { return marked_; }

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool canResignFirstResponder() const override;
    void endTrackingWithTouch(Touch* touch, const Event* event) override;
    void layoutSubviews() override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string dumpDetails() const override;
    std::optional<std::string> findableText() const override;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    void didMoveToSuperview() override;

private:
    bool shows(TextFieldViewMode mode) const;
    // Replaces a range of the text when the delegate agrees.
    bool replace(fnd::Range range, const fnd::UString& with);
    void clear_tapped();

    fnd::UString text_, placeholder_;
    Font font_ = Font::system(12);
    Color text_color_ = Color::black();
    TextAlignment alignment_ = TextAlignment::left;
    TextBorderStyle border_ = TextBorderStyle::none;
    std::shared_ptr<const Image> background_, disabled_background_;
    TextFieldViewMode clear_mode_ = TextFieldViewMode::never;
    TextFieldViewMode left_mode_ = TextFieldViewMode::never, right_mode_ = TextFieldViewMode::never;
    std::shared_ptr<View> left_, right_;
    std::shared_ptr<Button> clear_button_;
    bool clears_on_begin_ = false;
    bool secure_ = false;
    KeyboardType keyboard_type_ = KeyboardType::standard;
    ReturnKeyType return_type_ = ReturnKeyType::standard;
    std::weak_ptr<TextFieldDelegate> delegate_;
    bool editing_ = false;
    bool parts_attached_ = false;
    std::optional<fnd::Range> marked_;  // never empty
};

}  // namespace ui
