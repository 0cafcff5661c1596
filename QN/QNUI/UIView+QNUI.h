// UIView(QNUI), UIWebView(QNUI) and UIView(x): what the kit adds to views,
// as free functions taking the view first. A null view answers 0, null or
// nothing, and a setter on it does nothing. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/foundation/object.h"
#include "host/foundation/ustring.h"
#include "host/ui/geometry.h"

namespace ui {
class GestureRecognizer;
class ScrollView;
class TapGestureRecognizer;
class View;
class WebView;
}  // namespace ui
class QNActivityIndicatorDelegate;
class QNActivityIndicatorView;

// Layer shadows: the bar shadow (black, offset (0, the layout block's
// fBarShadowHeight), opacity 0.4), none, and the default one (black,
// offset (1, 1), opacity 0.2).
void qn_applyBarShadow(ui::View* view);
void qn_removeBarShadow(ui::View* view);
void qn_applyDefaultShadow(ui::View* view);
// A fade transition of the layer under the key (replacing what is there),
// 0.3 s unless given, with the default timing; and its removal.
void qn_applyFadeAnimationWithKey(ui::View* view, const std::string& key, double duration = 0.3);
void qn_removeFadeAnimationWithKey(ui::View* view, const std::string& key);
// The first direct subview of the web view that is a scroll view, or null.
std::shared_ptr<ui::ScrollView> qn_getScrollView(ui::WebView* webView);

// The first top-level object of the named layout loaded for the owner; null
// when there is no such layout or it has no object.
fnd::Ref viewWithNib(std::string_view name, const fnd::Ref& owner);

// Frame geometry.
float left(const ui::View* view);
float top(const ui::View* view);
float width(const ui::View* view);
float height(const ui::View* view);
float right(const ui::View* view);   // left + width
float bottom(const ui::View* view);  // top + height
ui::Size size(const ui::View* view);
void setLeft(ui::View* view, float x);      // the size kept
void setTop(ui::View* view, float y);
void setRight(ui::View* view, float x);     // left = x - width
void setBottom(ui::View* view, float y);    // top = y - height
void setWidth(ui::View* view, float w);     // the origin kept
void setHeight(ui::View* view, float h);
void setSize(ui::View* view, ui::Size s);
void setPosition(ui::View* view, ui::Point origin);
void offset(ui::View* view, float dx, float dy);
ui::Point boundsCenter(const ui::View* view);  // half the bounds size

// Subviews: by index (null outside), the index of one (-1 when absent),
// all removed, laid side by side in a row centred in the view.
std::shared_ptr<ui::View> viewAtIndex(const ui::View* view, int index);
int indexOfView(const ui::View* view, const ui::View* subview);
void clearSubviews(ui::View* view);
void layoutSubviewsInCenter(ui::View* view);

// A tap recogniser sending the action to the target, added and returned.
std::shared_ptr<ui::TapGestureRecognizer> addTapGestureRecognizer(ui::View* view, const fnd::Ref& target,
                                                                   std::string action);

// The loading overlay: a kit activity indicator under the tag 1234321,
// 100 high (100 wide, wider for a long text), centred on the view (moved
// down by dy, and by the content offset of a scroll view), frozen, with
// the white loading animation at 42 x 42, background alpha 0.65 (0.75 for
// the forms with an offset), the time-out (0: none) and the target as its
// delegate. A view that holds one already gets that one back unchanged.
inline constexpr int kQNLoadingViewTag = 1234321;
using QNLoadingTarget = std::shared_ptr<QNActivityIndicatorDelegate>;
std::shared_ptr<QNActivityIndicatorView> qn_showLoadingView(ui::View* view);
std::shared_ptr<QNActivityIndicatorView> qn_showLoadingViewWithOffset(ui::View* view, float dy);
std::shared_ptr<QNActivityIndicatorView> qn_showLoadingViewWithTarget(ui::View* view, const QNLoadingTarget& target,
                                                                      double timeout);
std::shared_ptr<QNActivityIndicatorView> qn_showLoadingViewWithText(ui::View* view, const std::optional<fnd::UString>& text);
std::shared_ptr<QNActivityIndicatorView> qn_showLoadingViewWithTarget(ui::View* view, const QNLoadingTarget& target,
                                                                      double timeout,
                                                                      const std::optional<fnd::UString>& text);
std::shared_ptr<QNActivityIndicatorView> qn_showLoadingViewWithTargetWithOffset(ui::View* view,
                                                                                const QNLoadingTarget& target,
                                                                                double timeout,
                                                                                const std::optional<fnd::UString>& text,
                                                                                float dy);
// Stops the overlay with the tag (touches come back; it fades and goes).
void qn_hideLoadingView(ui::View* view);
