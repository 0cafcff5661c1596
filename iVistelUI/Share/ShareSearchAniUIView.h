// ShareSearchAniUIView: a pulse of three image views that fade out one
// after the other and come back, over and over. Setting an image only sizes
// its view to half the image (a 2x picture at its points).
#pragma once

#include <memory>

#include "host/foundation/object.h"
#include "host/ui/image.h"
#include "host/ui/image_view.h"
#include "host/ui/view.h"

class ShareSearchAniUIView : public fnd::Subclass<ShareSearchAniUIView, ui::View> {
public:
    static const fnd::Class& class_info();  // "ShareSearchAniUIView", its outlets
    static constexpr double kPulse = 2.0;
    static constexpr unsigned kRepeat = 8;

    explicit ShareSearchAniUIView(const ui::Rect& frame);

    void setFirstImage(const std::shared_ptr<ui::Image>& image) { fit(_firstImageView.get(), image.get()); }
    void setSecondImage(const std::shared_ptr<ui::Image>& image) { fit(_secondImageView.get(), image.get()); }
    void setThirdImage(const std::shared_ptr<ui::Image>& image) { fit(_thirdImageView.get(), image.get()); }
    void startAnimation();

    std::shared_ptr<ui::ImageView> _firstImageView;
    std::shared_ptr<ui::ImageView> _secondImageView;
    std::shared_ptr<ui::ImageView> _thirdImageView;

private:
    static void fit(ui::ImageView* view, const ui::Image* image);
};
