/*
 * Gives a view a clear background and a backdrop chosen by system version: a toolbar's layer or an
 * image. The four classes differ in the image they name, if any, and in its frame, and each keeps
 * the backdrop it gets. Loaded from a layout, they are set up at awakeFromNib: their coder
 * constructors start with an empty frame, and the backdrop is sized from the bounds at set-up.
 */
#include "iVistelUI/Common/QNBlurView.h"

#include "host/ui/image_view.h"
#include "host/ui/navigation.h"
#include "iVistelUI/Common/SystemVersion.h"

namespace {

constexpr double kToolbarMaterialVersion = 7.0;

}  // namespace

std::shared_ptr<ui::View> qn_installBlurBackdrop(ui::View& view, const char* imageName, const ui::Rect& imageFrame) {
    std::shared_ptr<ui::View> backdrop;
    // Exactly 7.0 takes the toolbar. Below that, a null name leaves the backdrop null and the view
    // merely turns clear.
    if (!qn_systemVersionBelow(kToolbarMaterialVersion)) {
        backdrop = std::make_shared<ui::Toolbar>(view.bounds());
        view.layer().insertSublayer(backdrop->layerRef(), 0);
    } else if (imageName) {
        backdrop = std::make_shared<ui::ImageView>(imageFrame);
        static_cast<ui::ImageView&>(*backdrop).setImage(ui::Image::imageNamed(imageName));
        view.addSubview(backdrop);
    }
    view.setBackgroundColor(ui::Color::clear());
    return backdrop;
}

void qn_useLightToolbarMaterial(ui::View* backdrop) {
    // dynamic_cast of a null pointer gives null, so a missing backdrop is passed over too.
    if (dynamic_cast<ui::Toolbar*>(backdrop)) backdrop->setBackgroundColor(ui::Color::white(0.97f, 0.92f));
}

// QNTitleCommonView, QNBottomBlurView

const fnd::Class& QNTitleCommonView::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNTitleCommonView, ui::Control>("QNTitleCommonView", [](auto& ops) {
        ops.def("awakeFromNib", [](QNTitleCommonView& v) { v._init(); });
    });
    return cls;
}

void QNTitleCommonView::_init() {
    _backgroundView = qn_installBlurBackdrop(*this, nullptr, ui::Rect());
    setUserInteractionEnabled(false);
}

const fnd::Class& QNBottomBlurView::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNBottomBlurView, ui::View>("QNBottomBlurView", [](auto& ops) {
        ops.def("awakeFromNib", [](QNBottomBlurView& v) { v._init(); });
    });
    return cls;
}

void QNBottomBlurView::_init() {
    const ui::Rect b = bounds();
    // The height grows by as much as the top moves up, so the image's foot stays at the bar's: a
    // bar of 320 x 49 gives y -13 and height 62, ending at 49.
    _backgroundView = qn_installBlurBackdrop(
        *this, "app_bottom_background.png",
        ui::Rect(b.origin.x, -kImageOverhang, b.size.width, b.size.height + kImageOverhang));
}

// QNBlurView, QNShareBlurView

const fnd::Class& QNBlurView::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNBlurView, ui::View>("QNBlurView", [](auto& ops) {
        // After initWithFrame this changes nothing, as setUp returns at once when its flag is set.
        ops.def("awakeFromNib", [](QNBlurView& v) { v.setUp(); });
    });
    return cls;
}

const fnd::Class& QNShareBlurView::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNShareBlurView, ui::View>("QNShareBlurView", [](auto& ops) {
        ops.def("awakeFromNib", [](QNShareBlurView& v) { v.setUp(); });
    });
    return cls;
}
