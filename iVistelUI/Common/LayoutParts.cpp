/*
 * Builds labels and buttons with the look the screens share, and returns each one unattached for
 * the caller to add to a view.
 */
#include "iVistelUI/Common/LayoutParts.h"

#include "host/foundation/ustring.h"

namespace layout_parts {

std::shared_ptr<ui::Label> makeLabel(const ui::Rect& frame, float size, const ui::Color& colour,
                                     ui::TextAlignment alignment) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(ui::Font::system(size));
    label->setTextColor(colour);
    // Lets whatever lies behind the label show through.
    label->setBackgroundColor(ui::Color::clear());
    label->setTextAlignment(alignment);
    return label;
}

std::shared_ptr<ui::Button> makeTextButton(const ui::Rect& frame, const char* title, const fnd::Ref& owner,
                                           const char* action) {
    auto button = std::make_shared<ui::Button>(frame, ui::ButtonType::custom);
    button->setTitle(fnd::UString(title), ui::ControlStateNormal);
    button->titleLabel().setFont(ui::Font::system(15));
    // A null action skips the wiring, and the caller can still add a target to the returned
    // button.
    if (action) button->addTarget(owner, action, ui::ControlEventTouchUpInside);
    return button;
}

}  // namespace layout_parts
