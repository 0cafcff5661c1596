// TextView: a scroll view showing a text in one font and colour, wrapped at
// its width with an 8-point margin; its content grows with the text. When
// editable a tap makes it the first responder: the keyboard shows and typed
// text is appended (the delegate may refuse each change), return types a
// line break. sizeThatFits keeps the width and fits the height to the text.
#pragma once

#include <memory>

#include "host/ui/label.h"
#include "host/ui/scroll_view.h"
#include "host/ui/text_field.h"

namespace ui {

class TextView;

// The delegate protocol, a scroll view delegate too; everything optional.
class TextViewDelegate : public ScrollViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(TextView& view) { (void)view; return true; }
    virtual bool textViewShouldEndEditing(TextView& view) { (void)view; return true; }
    virtual void textViewDidBeginEditing(TextView& view) { (void)view; }
    virtual void textViewDidEndEditing(TextView& view) { (void)view; }
    virtual bool textViewShouldChangeTextInRange(TextView& view, fnd::Range range, const fnd::UString& text) {
        (void)view, (void)range, (void)text;
        return true;
    }
    virtual void textViewDidChange(TextView& view) { (void)view; }
};

class TextView : public fnd::Subclass<TextView, ScrollView>, public TextInput {
public:
    static const fnd::Class& class_info();  // "UITextView"
    static constexpr float kMargin = 8;

    TextView() : TextView(Rect()) {}
    explicit TextView(const Rect& frame);

    const fnd::UString& text() const { return text_; }
    void setText(fnd::UString text);
    const Font& font() const { return font_; }
    void setFont(const Font& f);
    const Color& textColor() const { return color_; }
    void setTextColor(const Color& c);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a);
    bool isEditable() const { return editable_; }
    void setEditable(bool e) { editable_ = e; }
    void setDelegate(std::weak_ptr<TextViewDelegate> d);

    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    std::optional<std::string> findableText() const override { return text_.utf8(); }
    std::string dumpDetails() const override;

    bool canBecomeFirstResponder() const override { return editable_; }
    bool becomeFirstResponder() override;
    bool canResignFirstResponder() const override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;

    void insertText(const fnd::UString& text) override;
    void deleteBackward() override;
    void returnKey() override { insertText("\n"); }
    KeyboardType keyboardType() const override { return KeyboardType::standard; }
    ReturnKeyType returnKeyType() const override { return ReturnKeyType::standard; }

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    std::shared_ptr<TextViewDelegate> text_delegate() const { return text_delegate_.lock(); }
    void replace(fnd::Range range, const fnd::UString& with);
    void attach_label();
    float text_height(float width) const;

    fnd::UString text_;
    Font font_ = Font::system(12);
    Color color_ = Color::black();
    TextAlignment alignment_ = TextAlignment::left;
    bool editable_ = true;
    std::shared_ptr<Label> label_;
    bool label_attached_ = false;
    std::weak_ptr<TextViewDelegate> text_delegate_;
};

}  // namespace ui
