/*
 * Shows a search in progress by fading three images out one after another. The layout hands the
 * images in through the setters in class_info(), which must have run before startAnimation(),
 * since an image not yet set is skipped.
 */
#include "iVistelUI/Share/ShareSearchAniUIView.h"

using fnd::Value;

const fnd::Class& ShareSearchAniUIView::class_info() {
    using V = ShareSearchAniUIView;
    static const fnd::Class cls = fnd::Class::make<V, ui::View>("ShareSearchAniUIView", [](auto& ops) {
        ops.def("set_firstImageView:", [](V& v, const Value& o) { v._firstImageView = o.object_as<ui::ImageView>(); });
        ops.def("set_secondImageView:", [](V& v, const Value& o) { v._secondImageView = o.object_as<ui::ImageView>(); });
        ops.def("set_thirdImageView:", [](V& v, const Value& o) { v._thirdImageView = o.object_as<ui::ImageView>(); });
    });
    return cls;
}

ShareSearchAniUIView::ShareSearchAniUIView(const ui::Rect& frame) : Subclass(frame) {}

// Sizes the view to half the image and keeps its origin: 230 by 140 gives 115 by 70.
void ShareSearchAniUIView::fit(ui::ImageView* view, const ui::Image* image) {
    if (!view || !image) return;
    ui::Rect frame = view->frame();
    frame.size = ui::Size{image->size().width / 2, image->size().height / 2};
    view->setFrame(frame);
}

void ShareSearchAniUIView::startAnimation() {
    // Start offsets in seconds, about two thirds apart, so the images fade in turn.
    const double delays[] = {0, 0.67, 1.33};
    const std::shared_ptr<ui::ImageView> views[] = {_firstImageView, _secondImageView, _thirdImageView};
    for (int i = 0; i < 3; ++i) {
        const std::shared_ptr<ui::ImageView>& view = views[i];
        if (!view) continue;
        // The closures share ownership of the image view; completion restores full opacity.
        ui::View::animateWithDuration(
            kPulse, delays[i], kRepeat, [view] { view->setAlpha(0); }, [view](bool) { view->setAlpha(1); });
    }
}
