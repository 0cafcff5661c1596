// QNImageView: shows its image whole, at its aspect ratio, centred: an
// inner image view (clear, made on the first set) takes the full width and
// the proportional height when the image is at least as wide for its height
// as the view, else the full height and the proportional width. A nil image
// or one with a zero side leaves the inner view with an empty frame.
#pragma once

#include <memory>

#include "host/ui/image_view.h"

class QNImageView : public fnd::Subclass<QNImageView, ui::View> {
public:
    static const fnd::Class& class_info();  // "QNImageView"
    using Subclass::Subclass;

    std::shared_ptr<const ui::Image> image() const;
    void setImage(std::shared_ptr<const ui::Image> image);
    const ui::ImageView* innerView() const { return inner_.get(); }

private:
    std::shared_ptr<ui::ImageView> inner_;
};
