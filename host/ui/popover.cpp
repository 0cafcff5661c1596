/*
 * Puts a content controller's view over a window as two subviews: a touch catcher the size of the
 * window and, in front of it, the popover holding the content. Presenting builds both afresh; one
 * take-down path removes them, whether a dismissal, an outside touch, a new presentation or
 * destruction calls for it. While visible_ is true both views exist, so methods that use the
 * popover test it first. An outside touch runs from the catcher back to the controller, which asks
 * its delegate before taking down.
 */
#include "host/ui/popover.h"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

// Under the popover: takes touches outside it, except on passthrough views.
class DismissalView : public fnd::Subclass<DismissalView, View> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<DismissalView, View>("UIDismissalView");
        return cls;
    }
    DismissalView(const Rect& frame, PopoverController* owner) : Subclass(frame), owner_(owner) {}
    // Answering false over a passthrough view makes the catcher miss the touch, so it can land on
    // what lies beneath.
    bool pointInside(Point p, const Event* event) const override {
        if (!View::pointInside(p, event)) return false;
        return !(owner_ && owner_->isPassthrough(convertPointToView(p, nullptr)));
    }
    void touchesBegan(const TouchSet&, const Event*) override {}
    void touchesEnded(const TouchSet&, const Event*) override {
        // A dismissal drops the controller's reference to this view and takes it off the window,
        // so it is held until the handler returns.
        auto keep = shared_from_this();
        if (owner_) owner_->touchedOutside();
    }
    PopoverController* owner_;
};

class PopoverView : public fnd::Subclass<PopoverView, View> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<PopoverView, View>("UIPopoverView");
        return cls;
    }
    using Subclass::Subclass;
};

}  // namespace

const fnd::Class& PopoverController::class_info() {
    static const fnd::Class cls = fnd::Class::make<PopoverController>("UIPopoverController");
    return cls;
}

PopoverController::~PopoverController() {
    // The catcher's back pointer is raw, and the view may outlive the controller if something else
    // holds it.
    if (catcher_) static_cast<DismissalView&>(*catcher_).owner_ = nullptr;
    take_down();
}

void PopoverController::setContentViewController(std::shared_ptr<ViewController> content, bool) {
    if (content == content_) return;
    if (visible_ && content_ && content_->isViewLoaded()) content_->view().removeFromSuperview();
    content_ = std::move(content);
    if (visible_ && content_) {
        content_->view().setFrame(Rect(Point{}, content_size_));
        popover_->addSubview(content_->viewRef());
    }
}

void PopoverController::setPopoverContentSize(Size size, bool) {
    content_size_ = size;
    if (!visible_) return;
    Rect f = popover_->frame();
    popover_->setFrame(Rect(f.origin, size));
    if (content_) content_->view().setFrame(Rect(Point{}, size));
}

bool PopoverController::presentPopoverFromRect(const Rect& rect, View& view, unsigned arrows, bool animated) {
    Window* window = view.window();
    // A refused call leaves a popover already on show as it was, since the take-down comes after
    // this test.
    if (!window || !content_) return false;
    if (visible_) take_down();
    Rect wb = window->bounds();
    Rect at = view.convertRectToView(rect, nullptr);
    Size s = content_size_;
    // The inner max keeps the upper bound from falling below kEdge, which std::clamp requires. In
    // a window 768 wide a 320 wide popover gets x from 5 to 443; one too wide for the window sits
    // at 5.
    auto clamp_x = [&](float x) { return std::clamp(x, kEdge, std::max(kEdge, wb.size.width - kEdge - s.width)); };
    auto clamp_y = [&](float y) { return std::clamp(y, kEdge, std::max(kEdge, wb.size.height - kEdge - s.height)); };
    struct Side {
        unsigned arrow;
        bool fits;
        Rect frame;
    };
    // Room is tested only along the arrow's axis; the other axis is clamped. With a rectangle
    // ending at y 140 and a 480 high popover, the first side spans 153 to 633 and fits a window
    // 1024 high, whose limit is 1019.
    const Side sides[] = {
        {PopoverArrowDirectionUp, at.max_y() + kArrowSize + s.height <= wb.size.height - kEdge,
         Rect(clamp_x(at.mid_x() - s.width / 2), at.max_y() + kArrowSize, s.width, s.height)},
        {PopoverArrowDirectionDown, at.origin.y - kArrowSize - s.height >= kEdge,
         Rect(clamp_x(at.mid_x() - s.width / 2), at.origin.y - kArrowSize - s.height, s.width, s.height)},
        {PopoverArrowDirectionLeft, at.max_x() + kArrowSize + s.width <= wb.size.width - kEdge,
         Rect(at.max_x() + kArrowSize, clamp_y(at.mid_y() - s.height / 2), s.width, s.height)},
        {PopoverArrowDirectionRight, at.origin.x - kArrowSize - s.width >= kEdge,
         Rect(at.origin.x - kArrowSize - s.width, clamp_y(at.mid_y() - s.height / 2), s.width, s.height)},
    };
    const Side* chosen = nullptr;
    for (const Side& side : sides)
        if ((arrows & side.arrow) && side.fits) {
            chosen = &side;
            break;
        }
    Rect frame = chosen ? chosen->frame : Rect(clamp_x(wb.mid_x() - s.width / 2), clamp_y(wb.mid_y() - s.height / 2), s.width, s.height);
    arrow_ = chosen ? chosen->arrow : PopoverArrowDirectionUnknown;
    catcher_ = std::make_shared<DismissalView>(wb, this);
    popover_ = std::make_shared<PopoverView>(frame);
    popover_->setBackgroundColor(Color::white(0.15f));
    popover_->setClipsToBounds(true);
    content_->view().setFrame(Rect(Point{}, s));
    popover_->addSubview(content_->viewRef());
    // The catcher goes in first so that the popover lies above it and gets its own touches.
    window->addSubview(catcher_);
    window->addSubview(popover_);
    visible_ = true;
    content_->beginAppearanceTransition(true, animated);
    if (!animated) {
        content_->endAppearanceTransition();
        return true;
    }
    popover_->setAlpha(0);
    // Held weakly, as the content may be replaced and freed before the fade ends.
    std::weak_ptr<ViewController> content = content_;
    View::animateWithDuration(0.2, [&] { popover_->setAlpha(1); }, [content](bool) {
        if (auto c = content.lock()) c->endAppearanceTransition();
    });
    return true;
}

void PopoverController::dismissPopoverAnimated(bool) { take_down(); }

void PopoverController::take_down() {
    if (!visible_) return;
    // Cleared before the appearance calls, so a dismissal made from inside them returns at once
    // instead of running twice.
    visible_ = false;
    arrow_ = PopoverArrowDirectionUnknown;
    if (content_) content_->beginAppearanceTransition(false, false);
    if (catcher_) catcher_->removeFromSuperview();
    if (popover_) popover_->removeFromSuperview();
    if (content_ && content_->isViewLoaded()) content_->view().removeFromSuperview();
    catcher_ = popover_ = nullptr;
    if (content_) content_->endAppearanceTransition();
}

Rect PopoverController::popoverFrame() const { return visible_ ? popover_->frame() : Rect(); }

void PopoverController::touchedOutside() {
    if (!visible_) return;
    // The delegate may drop the last reference to this controller in either call, so it is held to
    // the end.
    auto keep = shared_from_this();
    auto d = delegate();
    if (d && !d->popoverControllerShouldDismissPopover(*this)) return;
    take_down();
    if (d) d->popoverControllerDidDismissPopover(*this);
}

bool PopoverController::isPassthrough(Point in_window) const {
    for (const auto& w : passthrough_)
        if (auto v = w.lock(); v && v->window() && v->pointInside(v->convertPointFromView(in_window, nullptr), nullptr)) return true;
    return false;
}

}  // namespace ui
