/*
 * Builds the bar from a text field and a cancel button, and passes what happens in them to a
 * weakly held delegate. Construction makes the two parts; attach_parts hooks them up later, once a
 * shared_ptr owns the bar. Typed text and setText both report through text_changed.
 */
#include "host/ui/search_bar.h"

#include "host/ui/graphics.h"

namespace ui {

const fnd::Class& SearchBar::class_info() {
    // These names must match the strings attach_parts gives to addTarget.
    static const fnd::Class cls = fnd::Class::make<SearchBar, View>("UISearchBar", [](auto& ops) {
        ops.def("searchFieldChanged:", [](SearchBar& b) { b.text_changed(); });
        ops.def("cancelButtonTapped:", [](SearchBar& b) { b.cancel_tapped(); });
    });
    return cls;
}

SearchBar::SearchBar(const Rect& frame)
    : Subclass(frame), field_(std::make_shared<TextField>()), cancel_(std::make_shared<Button>(Rect(), ButtonType::rounded_rect)) {
    field_->setBorderStyle(TextBorderStyle::rounded_rect);
    field_->setFont(Font::system(14));
    field_->setReturnKeyType(ReturnKeyType::search);
    field_->setClearButtonMode(TextFieldViewMode::while_editing);
    cancel_->setTitle("\u53d6\u6d88", ControlStateNormal);
    cancel_->setHidden(true);
}

void SearchBar::attach_parts() {
    // In the constructor no shared_ptr owns the bar yet, so this returns with the flag unset and a
    // later call tries again. The flag goes up before the subviews are added, so a nested call
    // does nothing.
    if (parts_attached_ || weak_from_this().expired()) return;
    parts_attached_ = true;
    auto self = std::static_pointer_cast<SearchBar>(shared_from_this());
    addSubview(field_);
    addSubview(cancel_);
    field_->setDelegate(std::static_pointer_cast<TextFieldDelegate>(self));
    field_->addTarget(self, "searchFieldChanged:", ControlEventEditingChanged);
    cancel_->addTarget(self, "cancelButtonTapped:", ControlEventTouchUpInside);
    setNeedsLayout();
}

void SearchBar::setText(const fnd::UString& t) {
    field_->setText(t);
    text_changed();
}

void SearchBar::setShowsCancelButton(bool s, bool) {
    shows_cancel_ = s;
    setNeedsLayout();
}

void SearchBar::text_changed() {
    // Keeps the bar alive if the delegate drops its last owner. It also means setText needs a bar
    // already owned by a shared_ptr.
    auto keep = shared_from_this();
    if (auto d = delegate_.lock()) d->searchBarTextDidChange(*this, field_->text());
}

void SearchBar::cancel_tapped() {
    auto keep = shared_from_this();
    if (auto d = delegate_.lock()) d->searchBarCancelButtonClicked(*this);
}

bool SearchBar::textFieldShouldBeginEditing(TextField&) {
    auto d = delegate_.lock();
    return !d || d->searchBarShouldBeginEditing(*this);
}

void SearchBar::textFieldDidBeginEditing(TextField&) {
    if (auto d = delegate_.lock()) d->searchBarTextDidBeginEditing(*this);
}

bool SearchBar::textFieldShouldEndEditing(TextField&) {
    auto d = delegate_.lock();
    return !d || d->searchBarShouldEndEditing(*this);
}

void SearchBar::textFieldDidEndEditing(TextField&) {
    if (auto d = delegate_.lock()) d->searchBarTextDidEndEditing(*this);
}

bool SearchBar::textFieldShouldReturn(TextField&) {
    if (auto d = delegate_.lock()) d->searchBarSearchButtonClicked(*this);
    return true;
}

void SearchBar::layoutSubviews() {
    attach_parts();
    Size s = bounds().size;
    // At 320 by 44 the field spans x 8 to 312. With the cancel button at x 255, right becomes 250
    // and the field is 242 wide.
    float right = s.width - 8;
    cancel_->setHidden(!shows_cancel_);
    if (shows_cancel_) {
        cancel_->setFrame(Rect(s.width - 5 - 60, (s.height - 30) / 2, 60, 30));
        right = cancel_->frame().min_x() - 5;
    }
    field_->setFrame(Rect(8, (s.height - 31) / 2, right - 8, 31));
}

void SearchBar::drawRect(GraphicsContext& gc, const Rect&) {
    Size s = bounds().size;
    Color tint = tint_.value_or(Color::rgba255(176, 188, 205));
    gc.set_fill_color(tint);
    gc.fill_rect(Rect(0, 0, s.width, s.height));
    gc.set_fill_color(Color::white(0, 0.25f));
    gc.fill_rect(Rect(0, s.height - 1, s.width, 1));
}

}  // namespace ui
