// UIView(x): the player component's view helpers. The frame and subview
// helpers (left, top, width, setHeight, boundsCenter, viewAtIndex,
// clearSubviews, layoutSubviewsInCenter, addTapGestureRecognizer, ...) are
// the kit's, one implementation for both (QN/QNUI/UIView+QNUI.h); here are
// the player's layer animations and its image-view factory. On a null view
// nothing happens. Main thread only.
//
// An animation's delegate (held weakly) hears "animationDidStop:finished:"
// with [the layer key, finished] when it answers it.
#pragma once

#include <memory>
#include <string>

#include "QN/QNUI/UIView+QNUI.h"
#include "host/foundation/object.h"
#include "host/ui/geometry.h"
#include "host/ui/image.h"

namespace ui {
class ImageView;
class View;
}  // namespace ui

inline constexpr const char* kVistelFlipAnimationKey = "startFlipAnimation";
inline constexpr const char* kVistelCurveAnimationKey = "startCurveAnimation";
inline constexpr double kVistelFadeDuration = 0.3;

// A fade transition under the key (replacing what the layer holds there):
// the view's next change of content cross-fades. And its removal.
void vistel_applyFadeAnimationWithKey(ui::View* view, const std::string& key, double duration = kVistelFadeDuration);
void vistel_removeFadeAnimationWithKey(ui::View* view, const std::string& key);

// A half turn about the vertical axis from the current transform, under
// "startFlipAnimation". Layers are flat here: the turn ends at the mirror
// image (scale -1, 1). The view's transform itself stays.
void startFlipAnimation(ui::View* view, const fnd::Ref& delegate, double duration);

// A flight of the centre along a quadratic curve to the target, its control
// point (integer part of cx + (x - cx) / 2, 0) on the superview's top edge,
// under "startCurveAnimation". The view's centre itself stays.
void startCurveAnimation(ui::View* view, ui::Point target, const fnd::Ref& delegate, double duration);

// A new image view showing the image, with the frame.
std::shared_ptr<ui::ImageView> genImageView(std::shared_ptr<const ui::Image> image, const ui::Rect& frame);
