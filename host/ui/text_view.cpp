/*
 * Shows one text in a label inside a scroll view and edits it at its end. Typing and deleting go
 * through replace(), which asks the delegate, stores the text, lays out at once, scrolls to the
 * end and then reports the change; a direct setText() skips the delegate. text_ is the copy that
 * gets measured and the label mirrors it, so both are set together.
 */
#include "host/ui/text_view.h"

#include <cmath>

#include "host/foundation/run_loop.h"
#include "host/ui/text.h"

namespace ui {

const fnd::Class& TextView::class_info() {
    static const fnd::Class cls = fnd::Class::make<TextView, ScrollView>("UITextView");
    return cls;
}

TextView::TextView(const Rect& frame) : Subclass(frame), label_(std::make_shared<Label>(Rect())) {
    setBackgroundColor(Color::white());
    setAlwaysBounceVertical(true);
    label_->setNumberOfLines(0);
    label_->setBackgroundColor(Color::clear());
    label_->setFont(font_);
    label_->setTextColor(color_);
}

void TextView::attach_label() {
    // addSubview() needs a shared owner of this view, and there is none while the constructor
    // runs, so the label waits for the first layout.
    if (label_attached_ || weak_from_this().expired()) return;
    label_attached_ = true;
    addSubview(label_);
}

void TextView::setText(fnd::UString text) {
    text_ = std::move(text);
    label_->setText(text_);
    setNeedsLayout();
}

void TextView::setFont(const Font& f) {
    font_ = f;
    label_->setFont(f);
    setNeedsLayout();
}

void TextView::setTextColor(const Color& c) {
    color_ = c;
    label_->setTextColor(c);
}

void TextView::setTextAlignment(TextAlignment a) {
    alignment_ = a;
    label_->setTextAlignment(a);
}

void TextView::setDelegate(std::weak_ptr<TextViewDelegate> d) {
    text_delegate_ = d;
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(d.lock()));
}

float TextView::text_height(float width) const {
    // An empty text still gets the height of a line: a 12-point font gives 14.4.
    if (text_.empty()) return font_.size * 1.2f;
    // A trailing line break starts a line of its own.
    fnd::UString measured = text_;
    if (text_.at(text_.length() - 1) == u'\n') measured = fnd::UString(text_.utf8() + " ");
    // A view narrower than its margins would give a negative width: 0 - 16 is measured as 1.
    return std::ceil(sizeWithFont(measured, font_, Size{std::max(1.f, width), 1e6f}, LineBreak::word_wrap).height);
}

Size TextView::sizeThatFits(Size size) const {
    return Size{size.width, text_height(size.width - 2 * kMargin) + 2 * kMargin};
}

void TextView::layoutSubviews() {
    attach_label();
    float w = bounds().size.width;
    float h = text_height(w - 2 * kMargin);
    label_->setFrame(Rect(kMargin, kMargin, std::max(0.f, w - 2 * kMargin), h));
    setContentSize(Size{w, h + 2 * kMargin});
}

std::string TextView::dumpDetails() const {
    return "text \"" + text_.utf8() + "\" " + ScrollView::dumpDetails() + (isFirstResponder() ? " editing" : "");
}

bool TextView::becomeFirstResponder() {
    if (!editable_ || isFirstResponder()) return isFirstResponder();
    if (auto d = text_delegate(); d && !d->textViewShouldBeginEditing(*this)) return false;
    return ScrollView::becomeFirstResponder();
}

bool TextView::canResignFirstResponder() const {
    auto d = text_delegate();
    return !d || d->textViewShouldEndEditing(const_cast<TextView&>(*this));
}

void TextView::touchesEnded(const TouchSet&, const Event*) {
    if (editable_) becomeFirstResponder();
}

void TextView::didBecomeFirstResponder() {
    // The delegate may drop the last outside reference to the view.
    auto keep = shared_from_this();
    Keyboard::shared().update();
    if (auto d = text_delegate()) d->textViewDidBeginEditing(*this);
}

void TextView::didResignFirstResponder() {
    auto keep = shared_from_this();
    if (auto d = text_delegate()) d->textViewDidEndEditing(*this);
    // Posted, so the update runs after the current change of responder has finished.
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->post([] { Keyboard::shared().update(); });
}

void TextView::replace(fnd::Range range, const fnd::UString& with) {
    if (auto d = text_delegate(); d && !d->textViewShouldChangeTextInRange(*this, range, with)) return;
    // The range counts UTF-16 units and must lie within the text: {1, 2} with "X" turns "abcd"
    // into "aXd".
    fnd::UString next = fnd::UString::from_utf16(text_.utf16().substr(0, range.location) + with.utf16() +
                                                 text_.utf16().substr(range.location + range.length));
    setText(std::move(next));
    // contentSize() is set by layout, so the scroll below needs it done first.
    layoutIfNeeded();
    // The end of the text stays in sight.
    scrollRectToVisible(Rect(0, contentSize().height - 1, 1, 1), false);
    if (auto d = text_delegate()) d->textViewDidChange(*this);
}

void TextView::insertText(const fnd::UString& text) {
    replace(fnd::Range{text_.length(), 0}, text);
}

void TextView::deleteBackward() {
    if (text_.empty()) return;
    // Takes the composed range at the last unit, which can cover several units, not just that
    // unit.
    fnd::Range last = text_.composed_range_at(text_.length() - 1);
    replace(last, "");
}

}  // namespace ui
