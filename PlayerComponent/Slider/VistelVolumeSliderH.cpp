/*
 * Dresses a toolkit slider in bundled images and corrects the geometry the toolkit works out, so
 * values and touches stay the toolkit's own. The constructor sets the images once, while each
 * layout pass sets the heights again after the base class has run.
 */
#include "PlayerComponent/Slider/VistelVolumeSliderH.h"

#include "PlayerComponent/VistelEpisodeCell.h"
#include "host/ui/image_view.h"

namespace {

// Only the part beyond the 6-point caps stretches, so the ends keep their shape at any width. An
// image that can't be loaded gives null.
std::shared_ptr<ui::Image> track(const char* name) {
    auto image = vistel_bundleImage(name);
    return image ? image->stretchableImageWithLeftCapWidth(6, 6) : nullptr;
}

}  // namespace

const fnd::Class& VistelVolumeSliderH::class_info() {
    static const fnd::Class cls = fnd::Class::make<VistelVolumeSliderH, ui::Slider>("VistelVolumeSliderH");
    return cls;
}

VistelVolumeSliderH::VistelVolumeSliderH(const ui::Rect& frame) : Subclass(frame) {
    setBackgroundColor(ui::Color::clear());
    setMinimumTrackImage(track("volumeH_play_left"), ui::ControlStateNormal);
    setMaximumTrackImage(track("volumeH_play_right"), ui::ControlStateNormal);
    setThumbImage(vistel_bundleImage("volumeH_btn_normal"), ui::ControlStateNormal);
    setThumbImage(vistel_bundleImage("volumeH_btn_hover"), ui::ControlStateHighlighted);
}

ui::Rect VistelVolumeSliderH::thumbRectForBounds(const ui::Rect& bounds, const ui::Rect& track, float value) const {
    // Only y is replaced; x stays the toolkit's, as it ties the thumb's place to the value.
    ui::Rect r = Slider::thumbRectForBounds(bounds, track, value);
    r.origin.y = kThumbY;
    return r;
}

ui::Rect VistelVolumeSliderH::maximumValueImageRectForBounds(const ui::Rect&) const { return ui::Rect(2, 0, 40, 8); }

void VistelVolumeSliderH::resizeImageView(ui::View& view, bool subView) {
    if (!dynamic_cast<ui::ImageView*>(&view)) return;
    ui::Rect r = view.frame();
    r.size.height = subView ? kInnerImageHeight : kDirectHeight;
    view.setFrame(r);
}

void VistelVolumeSliderH::layoutSubviews() {
    Slider::layoutSubviews();
    for (const auto& sub : subviews()) {
        resizeImageView(*sub, false);
        for (const auto& inner : sub->subviews()) {
            // The order decides the result: an inner image view goes to 9 and then to 8, while an
            // inner view of another kind keeps 9.
            ui::Rect r = inner->frame();
            r.size.height = kInnerHeight;
            inner->setFrame(r);
            resizeImageView(*inner, true);
        }
    }
}

const fnd::Class& VistelVolumeView::class_info() {
    static const fnd::Class cls = fnd::Class::make<VistelVolumeView, ui::View>("VistelVolumeView");
    return cls;
}
