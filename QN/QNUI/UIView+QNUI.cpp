/*
 * Adds shadows, fades, frame geometry, subview handling and a loading overlay to views as free
 * functions. The frame setters share change_frame, which reads the frame, alters one part and
 * writes it back, and the geometry getters read the same frame. The qn_showLoadingView forms
 * differ only in the arguments they hand to show_loading, which builds and starts the overlay or
 * returns the one already there. The overlay is found again by its tag and type among the direct
 * subviews, which is also how qn_hideLoadingView reaches it, so no pointer to it is kept here.
 */
#include "QN/QNUI/UIView+QNUI.h"

#include <algorithm>

#include "QN/QNCommonKits.h"
#include "QN/QNFramework.h"
#include "QN/QNFrameworkConfig.h"
#include "QN/QNUI/QNActivityIndicatorView.h"
#include "host/ui/gesture.h"
#include "host/ui/image_view.h"
#include "host/ui/screen.h"
#include "host/ui/text.h"
#include "host/ui/layout.h"
#include "host/ui/scroll_view.h"
#include "host/ui/view.h"
#include "host/ui/web_view.h"

namespace {

void set_shadow(ui::View* view, ui::Size offset, float opacity) {
    if (!view) return;
    view->layer().setShadowColor(ui::Color::black());
    view->layer().setShadowOffset(offset);
    view->layer().setShadowOpacity(opacity);
}

// Changes the frame of a view (none: nothing).
template <class Change>
void change_frame(ui::View* view, Change change) {
    // The frame is written once, after the change, so a setter touching two values, such as
    // setPosition, never leaves the view halfway between.
    if (!view) return;
    ui::Rect frame = view->frame();
    change(frame);
    view->setFrame(frame);
}

}  // namespace

void qn_applyBarShadow(ui::View* view) {
    set_shadow(view, ui::Size{0, QNFramework::getConfig()->QNVC().fBarShadowHeight}, 0.4f);
}

void qn_removeBarShadow(ui::View* view) {
    if (!view) return;
    // The black shadow colour stays on the layer; with opacity 0 it does not draw, and the next
    // apply sets it again.
    view->layer().setShadowOffset(ui::Size{0, 0});
    view->layer().setShadowOpacity(0);
}

void qn_applyDefaultShadow(ui::View* view) { set_shadow(view, ui::Size{1, 1}, 0.2f); }

void qn_applyFadeAnimationWithKey(ui::View* view, const std::string& key, double duration) {
    if (!view) return;
    // Removed first so that a fade still running under this key gives way to the new one and
    // starts afresh.
    view->layer().removeAnimationForKey(key);
    ui::Animation fade;
    fade.transition = ui::TransitionType::fade;
    fade.duration = duration;
    fade.curve = ui::TimingCurve::ease_in_out;
    view->layer().addAnimation(std::move(fade), key);
}

void qn_removeFadeAnimationWithKey(ui::View* view, const std::string& key) {
    if (view) view->layer().removeAnimationForKey(key);
}

std::shared_ptr<ui::ScrollView> qn_getScrollView(ui::WebView* webView) {
    if (!webView) return nullptr;
    webView->scrollView();  // the host's web view puts its scroll view in on first use
    for (const auto& sub : webView->subviews())
        if (auto scroll = std::dynamic_pointer_cast<ui::ScrollView>(sub)) return scroll;
    return nullptr;
}

fnd::Ref viewWithNib(std::string_view name, const fnd::Ref& owner) {
    std::optional<std::vector<fnd::Ref>> objects = ui::loadLayout(name, owner);
    // A missing layout and a layout without objects both end as null, so the caller has one case
    // to test.
    return objects && !objects->empty() ? objects->front() : nullptr;
}

float left(const ui::View* view) { return view ? view->frame().origin.x : 0; }
float top(const ui::View* view) { return view ? view->frame().origin.y : 0; }
float width(const ui::View* view) { return view ? view->frame().size.width : 0; }
float height(const ui::View* view) { return view ? view->frame().size.height : 0; }
float right(const ui::View* view) { return left(view) + width(view); }
float bottom(const ui::View* view) { return top(view) + height(view); }
ui::Size size(const ui::View* view) { return view ? view->frame().size : ui::Size{}; }

void setLeft(ui::View* view, float x) { change_frame(view, [&](ui::Rect& f) { f.origin.x = x; }); }
void setTop(ui::View* view, float y) { change_frame(view, [&](ui::Rect& f) { f.origin.y = y; }); }
// The view moves and keeps its width: with a width of 30, a right edge of 100 puts the left edge
// at 70.
void setRight(ui::View* view, float x) { change_frame(view, [&](ui::Rect& f) { f.origin.x = x - f.size.width; }); }
void setBottom(ui::View* view, float y) { change_frame(view, [&](ui::Rect& f) { f.origin.y = y - f.size.height; }); }
void setWidth(ui::View* view, float w) { change_frame(view, [&](ui::Rect& f) { f.size.width = w; }); }
void setHeight(ui::View* view, float h) { change_frame(view, [&](ui::Rect& f) { f.size.height = h; }); }
void setSize(ui::View* view, ui::Size s) { change_frame(view, [&](ui::Rect& f) { f.size = s; }); }
void setPosition(ui::View* view, ui::Point origin) { change_frame(view, [&](ui::Rect& f) { f.origin = origin; }); }

void offset(ui::View* view, float dx, float dy) {
    change_frame(view, [&](ui::Rect& f) { f.origin = ui::Point{f.origin.x + dx, f.origin.y + dy}; });
}

ui::Point boundsCenter(const ui::View* view) {
    // Taken from the bounds size and not the frame, so the point is in the view's own coordinates,
    // fit for placing a subview.
    if (!view) return ui::Point{};
    ui::Size s = view->bounds().size;
    return ui::Point{s.width / 2, s.height / 2};
}

std::shared_ptr<ui::View> viewAtIndex(const ui::View* view, int index) {
    if (!view || index < 0 || size_t(index) >= view->subviews().size()) return nullptr;
    return view->subviews()[size_t(index)];
}

int indexOfView(const ui::View* view, const ui::View* subview) {
    if (!view) return -1;
    const auto& subs = view->subviews();
    auto it = std::find_if(subs.begin(), subs.end(), [&](const auto& s) { return s.get() == subview; });
    return it == subs.end() ? -1 : int(it - subs.begin());
}

void clearSubviews(ui::View* view) {
    if (!view) return;
    // Walks a copy of the list, since each removal changes the view's own list; the copy also
    // keeps every subview alive until its removal is done.
    for (const auto& sub : std::vector<std::shared_ptr<ui::View>>(view->subviews())) sub->removeFromSuperview();
}

void layoutSubviewsInCenter(ui::View* view) {
    if (!view) return;
    float total = 0;
    // The widths are summed first because the start of the row depends on all of them.
    for (const auto& sub : view->subviews()) total += sub->frame().size.width;
    ui::Size own = view->frame().size;
    // A view 300 wide with subviews of 50 and 70 has a total of 120, so the row starts at 90 and
    // the second subview at 140. When the total exceeds the width the start is negative and the
    // row sticks out equally on both sides.
    float x = (own.width - total) / 2;
    for (const auto& sub : view->subviews()) {
        ui::Size s = sub->frame().size;
        // Each subview keeps its size and is centred vertically by its own height, so subviews of
        // different heights share a middle line.
        sub->setFrame(ui::Rect(x, own.height / 2 - s.height / 2, s.width, s.height));
        x += s.width;
    }
}

std::shared_ptr<ui::TapGestureRecognizer> addTapGestureRecognizer(ui::View* view, const fnd::Ref& target,
                                                                   std::string action) {
    if (!view) return nullptr;
    auto tap = std::make_shared<ui::TapGestureRecognizer>(target, std::move(action));
    view->addGestureRecognizer(tap);
    return tap;
}

namespace {

// Builds the overlay in a fixed order: size from the text, centre from the view, shift for
// scrolling, then the animation, time-out and delegate, and start last so that it begins with
// everything set.
std::shared_ptr<QNActivityIndicatorView> show_loading(ui::View* view, const QNLoadingTarget& target, double timeout,
                                                      const std::optional<fnd::UString>& text, float dy, float alpha) {
    if (!view) return nullptr;
    // An overlay already there is returned before any argument is used, so a second call changes
    // neither its text nor its time-out or delegate. Tag and type must both match; another kind of
    // view with the same tag is passed over.
    for (const auto& sub : view->subviews())
        if (sub->tag() == kQNLoadingViewTag)
            if (auto shown = std::dynamic_pointer_cast<QNActivityIndicatorView>(sub)) return shown;
    auto overlay = std::make_shared<QNActivityIndicatorView>();
    overlay->setTag(kQNLoadingViewTag);
    overlay->setBackgroundAlpha(alpha);
    overlay->setText(text);
    float w = 100;
    if (text && !text->utf8().empty()) {
        // Measured in the font size the configuration gives for the indicator's text; a different
        // size here would make the box too narrow or too wide for it.
        float tw = ui::sizeWithFont(*text, ui::Font::system(QNFramework::getConfig()->QNVC().fQNActivityIndicatorViewFontSize)).width;
        // The box is the text plus 20, and at 80 that equals the default 100, so the width grows
        // without a jump.
        if (tw >= 80) {
            ui::Size screen = ui::Screen::main().bounds().size;
            // The shorter side of the screen is used so that the box fits in either orientation.
            // On a 320 x 480 screen the limit is 280: a text of 150 gives 170, a text of 300 gives
            // 280.
            float limit = std::min(screen.width, screen.height) - 40;
            w = tw + 20 < limit ? tw + 20 : limit;
        }
    }
    overlay->setFrame(ui::Rect(0, 0, w, 100));
    // The centre is set after the frame because it places a box whose size is already known;
    // setting the frame later would send it back to the origin.
    overlay->setCenter(ui::Point{width(view) / 2, height(view) / 2 + dy});
    // Subviews of a scroll view lie in content coordinates, so the offset is added to hit the part
    // now visible. With a height of 400 scrolled down by 200, the centre lands at 400 instead of
    // 200. This is worked out once, when the overlay is made.
    if (auto scroll = dynamic_cast<ui::ScrollView*>(view)) {
        ui::Point o = scroll->contentOffset();
        offset(overlay.get(), o.x, o.y);
    }
    view->addSubview(overlay);
    std::shared_ptr<ui::ImageView> image = QNCommonKits::createWhiteLoadingAniImageView();
    // Only the sizing depends on having an image; a null one is still handed to the overlay.
    if (image) image->setFrame(ui::Rect(0, 0, 42, 42));
    overlay->setLoadingView(image);
    overlay->setFrozen(true);
    overlay->setTimeout(timeout);
    // Without a target the overlay's delegate is left as it was constructed.
    if (target) overlay->setDelegate(target);
    overlay->start();
    return overlay;
}

// The second value belongs to the two forms that take dy, and they use it even when dy is 0.
constexpr float kAlpha = 0.65f, kAlphaWithOffset = 0.75f;

}  // namespace

std::shared_ptr<QNActivityIndicatorView> qn_showLoadingView(ui::View* view) {
    return show_loading(view, nullptr, 0, std::nullopt, 0, kAlpha);
}
std::shared_ptr<QNActivityIndicatorView> qn_showLoadingViewWithOffset(ui::View* view, float dy) {
    return show_loading(view, nullptr, 0, std::nullopt, dy, kAlphaWithOffset);
}
std::shared_ptr<QNActivityIndicatorView> qn_showLoadingViewWithTarget(ui::View* view, const QNLoadingTarget& target,
                                                                      double timeout) {
    return show_loading(view, target, timeout, std::nullopt, 0, kAlpha);
}
std::shared_ptr<QNActivityIndicatorView> qn_showLoadingViewWithText(ui::View* view, const std::optional<fnd::UString>& text) {
    return show_loading(view, nullptr, 0, text, 0, kAlpha);
}
std::shared_ptr<QNActivityIndicatorView> qn_showLoadingViewWithTarget(ui::View* view, const QNLoadingTarget& target,
                                                                      double timeout,
                                                                      const std::optional<fnd::UString>& text) {
    return show_loading(view, target, timeout, text, 0, kAlpha);
}
std::shared_ptr<QNActivityIndicatorView> qn_showLoadingViewWithTargetWithOffset(ui::View* view,
                                                                                const QNLoadingTarget& target,
                                                                                double timeout,
                                                                                const std::optional<fnd::UString>& text,
                                                                                float dy) {
    return show_loading(view, target, timeout, text, dy, kAlphaWithOffset);
}

void qn_hideLoadingView(ui::View* view) {
    if (!view) return;
    // The return on the first match also ends the walk, so the loop does not go on over a subview
    // list that stop may have changed.
    for (const auto& sub : view->subviews())
        if (sub->tag() == kQNLoadingViewTag)
            if (auto shown = std::dynamic_pointer_cast<QNActivityIndicatorView>(sub)) return shown->stop();
}
