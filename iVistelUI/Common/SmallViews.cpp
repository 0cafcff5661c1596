/*
 * Decides where touches land on the catcher and where the button draws its parts. The catcher
 * takes the inherited hit result and overrides it when the point lies in its ignore view. The
 * button's rect methods work from sizeTitle_ and sizeImage_, not from the actual text or image, so
 * a caller keeps those sizes in step with the content.
 */
#include "iVistelUI/Common/SmallViews.h"

// QNZVBgTouch

const fnd::Class& QNZVBgTouch::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNZVBgTouch, ui::View>("QNZVBgTouch");
    return cls;
}

std::shared_ptr<QNZVBgTouch> QNZVBgTouch::initWithParentView(ui::View& parent, const std::shared_ptr<ui::View>& ignoreView) {
    auto catcher = std::make_shared<QNZVBgTouch>(parent.frame());
    catcher->setBackgroundColor(ui::Color::clear());
    catcher->setUserInteractionEnabled(true);
    catcher->ignoreView_ = ignoreView;
    parent.addSubview(catcher);
    return catcher;
}

ui::View* QNZVBgTouch::hitTest(ui::Point p, const ui::Event* event) {
    ui::View* hit = ui::View::hitTest(p, event);
    // Held weakly: once the ignore view is gone the lock gives null and the inherited result
    // stands.
    std::shared_ptr<ui::View> ignore = ignoreView_.lock();
    // The point is converted first because pointInside expects the ignore view's own coordinates.
    if (ignore && ignore->pointInside(convertPointToView(p, ignore.get()), event)) return ignore.get();
    return hit;
}

// CustomButton

const fnd::Class& CustomButton::class_info() {
    static const fnd::Class cls = fnd::Class::make<CustomButton, ui::Button>("CustomButton");
    return cls;
}

void CustomButton::resetButtonImage(bool down) {
    setImage(down ? imageDownNormal : imageUpNormal, ui::ControlStateNormal);
    setImage(down ? imageDownHighlighted : imageUpHighlighted, ui::ControlStateHighlighted);
}

void CustomButton::centerImageAndTitle(float) {
    setTitleEdgeInsets(ui::EdgeInsets{});
    setImageEdgeInsets(ui::EdgeInsets{0, sizeTitle_.width, 0, 0});
}

ui::Rect CustomButton::contentRectForBounds(const ui::Rect& bounds) const {
    return ui::Rect(0, 0, sizeImage_.width + sizeTitle_.width, bounds.size.height);
}

ui::Rect CustomButton::titleRectForContentRect(const ui::Rect& content) const {
    return ui::Rect(0, (content.size.height - sizeTitle_.height) / 2, sizeTitle_.width, sizeTitle_.height);
}

ui::Rect CustomButton::imageRectForContentRect(const ui::Rect& content) const {
    // With a 60 x 20 title, a 10 x 10 image and a content height of 40, the title sits at (0, 10)
    // and the image at (65, 15).
    return ui::Rect(sizeTitle_.width + kGap, (content.size.height - sizeImage_.height) / 2, sizeImage_.width,
                    sizeImage_.height);
}
