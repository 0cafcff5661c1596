/*
 * Puts masks around an uncovered rectangle and takes them away on request or on a tap. The layout
 * registered at the bottom supplies the view and masks, which come in through the operations in
 * class_info. viewDidLoad then ties a tap recognizer to each mask, and its action string leads
 * back through class_info to onMaskSubViewTouched. Showing and hiding both work on the list from
 * masks(), so an outlet that is null is passed over. While shown, the masks are children of the
 * window, not of the controller's view, so hide removes them one by one.
 */
#include "QN/QNUI/QNOverlayViewController.h"

#include <algorithm>

#include "QN/QNFramework.h"
#include "host/ui/layout.h"
#include "host/ui/screen.h"

namespace {

constexpr const char* kLayoutName = "QNOverlayViewController";
// Has to match the operation name spelled out in class_info, since the recognizers find the
// handler by this string.
constexpr const char* kMaskTouched = "onMaskSubViewTouched:";

}  // namespace

const fnd::Class& QNOverlayViewController::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<QNOverlayViewController, ui::ViewController>("QNOverlayViewController", [](auto& ops) {
            ops.def("onMaskSubViewTouched:", [](QNOverlayViewController& o) { o.onMaskSubViewTouched(); });
            ops.def("setView:", [](QNOverlayViewController& o, const fnd::Value& v) { o.setView(v.object_as<ui::View>()); });
            // The masks have getters but no setters in the class, so these operations write the
            // private fields directly.
            ops.def("setTopView:", [](QNOverlayViewController& o, const fnd::Value& v) { o.topView_ = v.object_as<ui::View>(); });
            ops.def("setLeftView:", [](QNOverlayViewController& o, const fnd::Value& v) { o.leftView_ = v.object_as<ui::View>(); });
            ops.def("setRightView:", [](QNOverlayViewController& o, const fnd::Value& v) { o.rightView_ = v.object_as<ui::View>(); });
            ops.def("setBottomView:", [](QNOverlayViewController& o, const fnd::Value& v) { o.bottomView_ = v.object_as<ui::View>(); });
        });
    return cls;
}

QNOverlayViewController::QNOverlayViewController(std::string layout_name)
    : Subclass(std::move(layout_name)), _retainView(std::make_shared<ui::View>(ui::Rect())) {}

std::shared_ptr<QNOverlayViewController> QNOverlayViewController::createObjForMe() {
    return std::make_shared<QNOverlayViewController>(kLayoutName);
}

void QNOverlayViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    _retainView->addSubview(viewRef());
    // shared_from_this needs a shared_ptr to own the controller already, as createObjForMe
    // arranges; this could not be done in the constructor.
    auto self = shared_from_this();
    auto attach = [&](const std::shared_ptr<ui::View>& mask) {
        // Created even for a null mask, so all four tap fields are set after loading, whichever
        // outlets were connected.
        auto tap = std::make_shared<ui::TapGestureRecognizer>(self, kMaskTouched);
        if (mask) mask->addGestureRecognizer(tap);
        return tap;
    };
    topTap_ = attach(topView_);
    leftTap_ = attach(leftView_);
    rightTap_ = attach(rightView_);
    bottomTap_ = attach(bottomView_);
}

void QNOverlayViewController::viewDidUnload() {
    ui::ViewController::viewDidUnload();
    topView_ = leftView_ = rightView_ = bottomView_ = nullptr;
    topTap_ = leftTap_ = rightTap_ = bottomTap_ = nullptr;
}

std::vector<std::shared_ptr<ui::View>> QNOverlayViewController::masks() const {
    std::vector<std::shared_ptr<ui::View>> all;
    for (const auto& mask : {leftView_, topView_, rightView_, bottomView_})
        if (mask) all.push_back(mask);
    return all;
}

void QNOverlayViewController::shiftRectToOrigin(ui::Point origin, ui::Rect& rect) {
    rect.origin.x += origin.x;
    rect.origin.y += origin.y;
}

void QNOverlayViewController::showInWindowRect(const ui::Rect& R, const ui::Rect& C, bool animated) {
    // The view is asked for before anything reads the masks, which are null until it is loaded;
    // places below takes their raw pointers.
    view().setFrame(R);
    const float w = R.size.width, h = R.size.height;
    const float cx = C.origin.x, cy = C.origin.y, cw = C.size.width, ch = C.size.height;
    struct Place {
        ui::View* mask;
        ui::Rect frame;
    };
    // With R = (0, 20, 320, 460) and C = (10, 100, 300, 40), the frames in R's space are top (0,
    // 0, 320, 100), left (0, 100, 10, 40), right (310, 100, 10, 40) and bottom (0, 140, 320, 460).
    // The shift by R's origin then adds 20 to each y, because the masks live in window
    // coordinates.
    const Place places[] = {
        {topView_.get(), ui::Rect(0, 0, w, std::max(0.f, cy))},
        {leftView_.get(), ui::Rect(0, cy, std::max(0.f, cx), ch)},
        {rightView_.get(), ui::Rect(cx + cw, cy, w - (cx + cw), ch)},
        {bottomView_.get(), ui::Rect(0, cy + ch, w, h)},  // the full height: it reaches past R's foot
    };
    for (Place p : places) {
        if (!p.mask) continue;
        shiftRectToOrigin(R.origin, p.frame);
        p.mask->setFrame(p.frame);
    }
    const std::vector<std::shared_ptr<ui::View>> all = masks();
    // Transparent before joining the window, so the masks don't flash at their old alpha before
    // the fade.
    for (const auto& mask : all) mask->setAlpha(0);
    if (auto window = std::dynamic_pointer_cast<ui::Window>(QNFramework::getObj().window()))
        for (const auto& mask : all) window->addSubview(mask);
    const float target = alpha_;
    auto fade_in = [all, target] {
        for (const auto& mask : all) mask->setAlpha(target);
    };
    if (animated) ui::View::animateWithDuration(kFadeDuration, fade_in);
    else fade_in();
}

void QNOverlayViewController::hide(bool animated) {
    // The lambdas below own these copies and don't capture this, so the fade can finish even if
    // viewDidUnload clears the fields or the controller goes away.
    const std::vector<std::shared_ptr<ui::View>> held = masks();
    if (!animated) {
        for (const auto& mask : held) mask->removeFromSuperview();
        return;
    }
    const float restored = alpha_;
    ui::View::animateWithDuration(
        kFadeDuration,
        [held] {
            for (const auto& mask : held) mask->setAlpha(0);
        },
        [held, restored](bool) {
            for (const auto& mask : held) {
                // Removed first and made opaque again second; the other order could show the mask
                // once more at full alpha.
                mask->removeFromSuperview();
                mask->setAlpha(restored);
            }
        });
}

void QNOverlayViewController::onMaskSubViewTouched() {
    // Without a responder the masks stay up, and it is left to the delegate to call hide.
    if (responder_) {
        responder_->resignFirstResponder();
        hide(false);
    }
    if (auto d = delegate()) d->onOverlayViewTapped(*this);
}

void qn_registerOverlayLayout() {
    ui::registerLayout(kLayoutName, [](ui::LayoutLoader& loader) {
        // Read when the layout is built, not when it is registered. The masks start with empty
        // rectangles and get their frames in showInWindowRect.
        ui::Rect screen = ui::Screen::main().bounds();
        loader.connect("view", std::make_shared<ui::View>(screen));
        for (const char* outlet : {"topView", "leftView", "rightView", "bottomView"}) {
            auto mask = std::make_shared<ui::View>(ui::Rect());
            mask->setBackgroundColor(ui::Color::black());
            loader.connect(outlet, mask);
        }
    });
}
