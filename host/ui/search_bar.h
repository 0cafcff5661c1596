// SearchBar: a 44-point bar with its text field as a direct subview (the
// callers find it among the bar's subviews), a placeholder, a tint, the
// search return key and an optional cancel button. It is its field's
// delegate and tells its own delegate of editing, text changes, the search
// key and the cancel button.
#pragma once

#include <memory>
#include <optional>

#include "host/ui/text_field.h"

namespace ui {

class SearchBar;
// The delegate protocol; everything optional.
class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    virtual bool searchBarShouldBeginEditing(SearchBar&) { return true; }
    virtual void searchBarTextDidBeginEditing(SearchBar&) {}
    virtual bool searchBarShouldEndEditing(SearchBar&) { return true; }
    virtual void searchBarTextDidEndEditing(SearchBar&) {}
    virtual void searchBarTextDidChange(SearchBar&, const fnd::UString&) {}
    virtual void searchBarSearchButtonClicked(SearchBar&) {}
    virtual void searchBarCancelButtonClicked(SearchBar&) {}
};

class SearchBar : public fnd::Subclass<SearchBar, View>, public TextFieldDelegate {
public:
    static const fnd::Class& class_info();  // "UISearchBar"
    static constexpr float kHeight = 44;

    SearchBar() : SearchBar(Rect(0, 0, 320, kHeight)) {}
    explicit SearchBar(const Rect& frame);

    const fnd::UString& text() const { return field_->text(); }
    void setText(const fnd::UString& t);
    void setPlaceholder(fnd::UString p) { field_->setPlaceholder(std::move(p)); }
    const fnd::UString& placeholder() const { return field_->placeholder(); }
    std::optional<Color> tintColor() const { return tint_; }
    void setTintColor(std::optional<Color> c) { tint_ = std::move(c), setNeedsDisplay(); }
    bool showsCancelButton() const { return shows_cancel_; }
    void setShowsCancelButton(bool s, bool animated = false);
    void setDelegate(std::weak_ptr<SearchBarDelegate> d) { delegate_ = std::move(d); }
    TextField& searchField() const { return attached(*field_); }
    Button& cancelButton() const { return attached(*cancel_); }

    bool textFieldShouldBeginEditing(TextField&) override;
    void textFieldDidBeginEditing(TextField&) override;
    bool textFieldShouldEndEditing(TextField&) override;
    void textFieldDidEndEditing(TextField&) override;
    bool textFieldShouldReturn(TextField&) override;

    bool becomeFirstResponder() override { return searchField().becomeFirstResponder(); }
    bool resignFirstResponder() override { return field_->resignFirstResponder(); }
    void layoutSubviews() override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;

protected:
    void didMoveToSuperview() override { attach_parts(); }

private:
    template <class V>
    V& attached(V& part) const {
        const_cast<SearchBar*>(this)->attach_parts();
        return part;
    }
    void attach_parts();
    void text_changed();
    void cancel_tapped();

    std::shared_ptr<TextField> field_;
    std::shared_ptr<Button> cancel_;
    std::optional<Color> tint_;
    bool shows_cancel_ = false;
    bool parts_attached_ = false;
    std::weak_ptr<SearchBarDelegate> delegate_;
};

}  // namespace ui
