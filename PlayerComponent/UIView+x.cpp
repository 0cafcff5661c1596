/*
 * Adds animations to a view's layer and leaves the view's own properties alone; the fades go
 * straight to the qn_ functions. Flip and curve each fill in an animation, give it a stop callback
 * and add it under a fixed key. The delegate receives that key, so one delegate can tell the two
 * apart.
 */
#include "PlayerComponent/UIView+x.h"

#include <cmath>

#include "host/ui/image_view.h"
#include "host/ui/layer.h"
#include "host/ui/view.h"

namespace {

constexpr const char* kDidStop = "animationDidStop:finished:";

// Tells the delegate, when it is still there and answers, that the animation under key stopped.
std::function<void(bool)> tell_delegate(const fnd::Ref& delegate, std::string key) {
    // Held weakly, so a running animation doesn't keep the delegate alive; the lock below holds it
    // for the length of the call.
    fnd::WeakRef weak = delegate;
    return [weak, key = std::move(key)](bool finished) {
        fnd::Ref d = weak.lock();
        if (d && d->responds_to(kDidStop)) d->perform(kDidStop, fnd::Value::array({fnd::Value(key), fnd::Value(finished)}));
    };
}

}  // namespace

void vistel_applyFadeAnimationWithKey(ui::View* view, const std::string& key, double duration) {
    qn_applyFadeAnimationWithKey(view, key, duration);
}

void vistel_removeFadeAnimationWithKey(ui::View* view, const std::string& key) {
    qn_removeFadeAnimationWithKey(view, key);
}

void startFlipAnimation(ui::View* view, const fnd::Ref& delegate, double duration) {
    if (!view) return;
    ui::Animation turn;
    turn.keyPath = "transform";
    turn.toValue = ui::AffineTransform::scaling(-1, 1);
    turn.duration = duration;
    turn.didStop = tell_delegate(delegate, kVistelFlipAnimationKey);
    view->layer().addAnimation(std::move(turn), kVistelFlipAnimationKey);
}

void startCurveAnimation(ui::View* view, ui::Point target, const fnd::Ref& delegate, double duration) {
    if (!view) return;
    const ui::Point c = view->center();
    ui::Animation flight;
    flight.keyPath = "position";
    // From (100, 300) to (31, 500), x is 100 - 34.5 = 65.5, cut to 65, so the control point is
    // (65, 0). The curve bends towards it without touching it: halfway, y is 300 / 4 + 500 / 4 =
    // 200.
    flight.path = ui::QuadraticPath{c, ui::Point{std::trunc(c.x + (target.x - c.x) / 2), 0}, target};
    flight.duration = duration;
    flight.didStop = tell_delegate(delegate, kVistelCurveAnimationKey);
    view->layer().addAnimation(std::move(flight), kVistelCurveAnimationKey);
}

std::shared_ptr<ui::ImageView> genImageView(std::shared_ptr<const ui::Image> image, const ui::Rect& frame) {
    auto view = std::make_shared<ui::ImageView>(std::move(image));
    view->setFrame(frame);
    return view;
}
