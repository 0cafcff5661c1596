/*
 * Fits an image inside the view through one inner image view. The fit is worked out in setImage
 * from the view's size at that moment, so the view needs its size first.
 */
#include "iVistelUI-HD/QNImageView.h"

#include "QN/QNUI/UIView+QNUI.h"

const fnd::Class& QNImageView::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNImageView, ui::View>("QNImageView");
    return cls;
}

std::shared_ptr<const ui::Image> QNImageView::image() const { return inner_ ? inner_->image() : nullptr; }

void QNImageView::setImage(std::shared_ptr<const ui::Image> image) {
    if (!inner_) {
        inner_ = std::make_shared<ui::ImageView>(ui::Rect());
        inner_->setBackgroundColor(ui::Color::clear());
        addSubview(inner_);
    }
    float w = width(this), h = height(this);
    ui::Size size = image ? image->size() : ui::Size();
    ui::Rect frame;
    if (size.width > 0 && size.height > 0 && w > 0 && h > 0) {
        // A 200 by 100 image in a 100 by 100 view (ratio 2 against 1) gets 100 by 50 at y 25; a
        // 100 by 200 one gets 50 by 100 at x 25.
        if (size.width / size.height >= w / h) {
            float fitted = w * size.height / size.width;
            frame = ui::Rect(0, (h - fitted) / 2, w, fitted);
        } else {
            float fitted = h * size.width / size.height;
            frame = ui::Rect((w - fitted) / 2, 0, fitted, h);
        }
    }
    inner_->setFrame(frame);
    inner_->setImage(std::move(image));
}
