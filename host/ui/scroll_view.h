// ScrollView: a view whose bounds origin is the content offset over a
// content of contentSize, padded by contentInset. Its own pan recogniser
// drags it: the content follows the finger once the pan begins (10 points),
// at half the finger's motion beyond an edge when it bounces. A release
// decelerates by the deceleration rate per millisecond (0.998 normal, 0.99
// fast) until under 5 points a second; a release beyond an edge, a
// deceleration that runs past one, or any release with paging eases to the
// edge or page in 0.3 s, the edges taken from the insets of each tick. A
// touch on a moving scroll view stops it. From the start of a drag to rest
// the main run loop is in tracking mode, so default-mode timers wait.
//
// Scroll indicators, free layers over the content (not subviews), show
// while it is dragged or moves on and when flashed (0.5 s): a bar 3 points
// thick, 2 from the right or bottom edge within the indicator insets, as
// long against the track as the view against the content (at least 9
// points, shorter by what is pulled past an edge).
//
// With delaysContentTouches (the default) a touch on the content begins
// there only after 0.15 s, or at once when it lifts sooner (a quick tap); a
// drag that starts before takes it and the content hears nothing of it, one
// that starts after cancels it (canCancelContentTouches).
//
// The delegate hears, in this order: willBeginDragging, didScroll on every
// change of the offset, didEndDragging (willDecelerate: whether it moves
// on), willBeginDecelerating, didEndDecelerating; an animated offset or
// rectangle ends with didEndScrollingAnimation. A status-bar tap scrolls the
// window's scroll view with scrollsToTop to its top, when its delegate agrees.
// Observers of "contentOffset" get the old and new offsets.
#pragma once

#include <memory>

#include "host/ui/application.h"
#include "host/ui/gesture.h"
#include "host/ui/view.h"

namespace ui {

class ScrollView;

// The delegate protocol; everything optional.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView& scroll_view) { (void)scroll_view; }
    virtual void scrollViewWillBeginDragging(ScrollView& scroll_view) { (void)scroll_view; }
    virtual void scrollViewDidEndDragging(ScrollView& scroll_view, bool will_decelerate) {
        (void)scroll_view, (void)will_decelerate;
    }
    virtual void scrollViewWillBeginDecelerating(ScrollView& scroll_view) { (void)scroll_view; }
    virtual void scrollViewDidEndDecelerating(ScrollView& scroll_view) { (void)scroll_view; }
    virtual void scrollViewDidEndScrollingAnimation(ScrollView& scroll_view) { (void)scroll_view; }
    virtual bool scrollViewShouldScrollToTop(ScrollView& scroll_view) { (void)scroll_view; return true; }
    virtual void scrollViewDidScrollToTop(ScrollView& scroll_view) { (void)scroll_view; }
};

class ScrollView : public fnd::Subclass<ScrollView, View> {
public:
    static const fnd::Class& class_info();  // "UIScrollView"
    static constexpr float kDecelerationRateNormal = 0.998f;
    static constexpr float kDecelerationRateFast = 0.99f;
    static constexpr float kRestSpeed = 5;         // points a second
    static constexpr double kSnapDuration = 0.3;   // easing to an edge or page, animated offsets
    static constexpr float kPagingFlickSpeed = 300; // a release this fast turns the page
    static constexpr double kContentTouchDelay = 0.15; // content touches wait this long when delayed

    ScrollView() : ScrollView(Rect()) {}
    explicit ScrollView(const Rect& frame);
    ~ScrollView() override;

    Size contentSize() const { return content_size_; }
    void setContentSize(Size s) { content_size_ = s; }
    Point contentOffset() const { return bounds().origin; }
    // Animated: eases there in 0.3 s and ends with didEndScrollingAnimation.
    void setContentOffset(Point offset, bool animated);
    EdgeInsets contentInset() const { return inset_; }
    // At rest (no finger down, nothing moving it) an offset the new insets
    // no longer allow moves to the nearest one they do; inside a view
    // animation that move animates.
    void setContentInset(EdgeInsets in);
    EdgeInsets scrollIndicatorInsets() const { return indicator_inset_; }
    void setScrollIndicatorInsets(EdgeInsets in) { indicator_inset_ = in; }
    // Scrolls the least that shows the rectangle (in content space).
    void scrollRectToVisible(const Rect& rect, bool animated);

    bool isScrollEnabled() const { return scroll_enabled_; }
    void setScrollEnabled(bool e);
    bool bounces() const { return bounces_; }
    void setBounces(bool b) { bounces_ = b; }
    bool alwaysBounceVertical() const { return always_vertical_; }
    void setAlwaysBounceVertical(bool b) { always_vertical_ = b; }
    bool alwaysBounceHorizontal() const { return always_horizontal_; }
    void setAlwaysBounceHorizontal(bool b) { always_horizontal_ = b; }
    bool isPagingEnabled() const { return paging_; }
    void setPagingEnabled(bool p) { paging_ = p; }
    float decelerationRate() const { return rate_; }
    void setDecelerationRate(float r) { rate_ = r; }
    bool delaysContentTouches() const { return delays_touches_; }
    void setDelaysContentTouches(bool d) { delays_touches_ = d; }
    bool canCancelContentTouches() const { return cancels_touches_; }
    void setCanCancelContentTouches(bool c);
    bool scrollsToTop() const { return scrolls_to_top_; }
    void setScrollsToTop(bool s) { scrolls_to_top_ = s; }
    bool showsVerticalScrollIndicator() const { return shows_vertical_; }
    void setShowsVerticalScrollIndicator(bool s) { shows_vertical_ = s; }
    bool showsHorizontalScrollIndicator() const { return shows_horizontal_; }
    void setShowsHorizontalScrollIndicator(bool s) { shows_horizontal_ = s; }
    // The bars' colour: dark (the default, for light content) or white (for dark content).
    enum class IndicatorStyle { standard, white };
    IndicatorStyle indicatorStyle() const { return indicator_style_; }
    void setIndicatorStyle(IndicatorStyle style);

    // A finger is down on it (it may not have moved yet); it is dragged; it moves on after a release.
    bool isTracking() const { return tracking_; }
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }
    // Anything moving it: deceleration, easing or an animated offset.
    bool isScrolling() const { return motion_ != Motion::none; }
    PanGestureRecognizer& panGestureRecognizer() const { return *pan_; }

    void setDelegate(std::weak_ptr<ScrollViewDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }

    // The least and the most offset the insets allow now.
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;

    // A tap on the status bar: scrolls to the top (asking the delegate) when it scrolls to top.
    bool scrollToTop();
    // Shows the indicators for 0.5 s.
    void flashScrollIndicators();
    static constexpr float kIndicatorThickness = 3;
    static constexpr float kIndicatorMargin = 2;
    static constexpr float kIndicatorMinLength = 9;
    // The indicator layer of an axis (made on first use; hidden when not shown).
    Layer& verticalIndicator() { return indicator(1); }
    Layer& horizontalIndicator() { return indicator(0); }

    std::string dumpDetails() const override;

protected:
    // Called after every change of the offset, before the delegate hears of it (tables lay out their cells).
    virtual void contentOffsetChanged() {}

private:
    class Pan;
    enum class Motion { none, decelerate, snap, animate };
    bool scrolls_x() const;
    bool scrolls_y() const;
    void set_offset(Point p);  // the one place the offset changes
    Point clamped(Point p) const;
    void pan_changed();
    void touch_down();
    void touch_up();
    void release(Point velocity);
    void start_motion(Motion m);
    void stop_motion();
    void tick(double now);
    void came_to_rest(Motion ended);
    float page_target(float offset, float velocity, float page, float lo, float hi) const;
    Layer& indicator(int axis);
    void update_indicators();

    Size content_size_;
    EdgeInsets inset_, indicator_inset_;
    bool scroll_enabled_ = true, bounces_ = true, always_vertical_ = false, always_horizontal_ = false;
    bool paging_ = false, delays_touches_ = true, cancels_touches_ = true, scrolls_to_top_ = true;
    bool shows_vertical_ = true, shows_horizontal_ = true;
    float rate_ = kDecelerationRateNormal;
    bool tracking_ = false, dragging_ = false, decelerating_ = false;
    std::shared_ptr<PanGestureRecognizer> pan_;  // a Pan
    std::weak_ptr<ScrollViewDelegate> delegate_;
    Point drag_start_;   // the offset when the drag began
    Motion motion_ = Motion::none;
    DisplayLink::Id link_ = 0;
    double last_tick_ = 0;
    Point velocity_;     // of the content, points a second
    Point snap_from_;    // easing: from, fixed target (paging, animated offsets), start time
    Point snap_to_;
    bool snap_to_edges_ = false;  // the target is the nearest edge, taken afresh each tick
    double snap_start_ = 0;
    bool to_top_ = false;         // the animation under way scrolls to top
    bool owns_tracking_ = false;  // this view put the run loop in tracking mode
    std::shared_ptr<Layer> indicators_[2];  // horizontal, vertical
    IndicatorStyle indicator_style_ = IndicatorStyle::standard;
    bool flashing_ = false;
};

// The scroll view of the window that scrolls to top; asks it to. False when none did.
bool tapStatusBar(Window& window);

}  // namespace ui
