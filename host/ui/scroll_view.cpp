/*
 * Turns the states of the pan recogniser and the ticks of a display link into changes of the
 * bounds origin, which serves as the content offset. While a finger drags, pan_changed sets the
 * offset; when it lets go, release picks a motion and start_motion leaves it to tick, until
 * came_to_rest or stop_motion takes the link away. The steps share motion_ and the flags
 * tracking_, dragging_ and decelerating_. Offset changes made here go through set_offset, which
 * calls out to observers and the delegate; these may move or stop the view, so motion_ is looked
 * at again after such calls.
 */
#include "host/ui/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "host/foundation/run_loop.h"

namespace ui {

// The scroll view's own pan: it also tells the view when a finger comes down and lifts.
class ScrollView::Pan : public fnd::Subclass<ScrollView::Pan, PanGestureRecognizer> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Pan, PanGestureRecognizer>("UIScrollViewPanGestureRecognizer");
        return cls;
    }
    ScrollView* scroll() const { return static_cast<ScrollView*>(view()); }

protected:
    void touchesBegan(const TouchSet& touches, const Event& event) override {
        // Equal counts mean that the recogniser's touches all came with this event, so a second
        // finger landing later does not count as a new touch down. The call comes before the base
        // class so that a running motion has stopped when the pan takes the touch.
        if (ScrollView* s = scroll(); s && numberOfTouches() == touches.size()) s->touch_down();
        PanGestureRecognizer::touchesBegan(touches, event);
    }
    // A finger moving along a way the view does not scroll, inside a scroll
    // view that does, is that one's drag: the pan fails and leaves the touch
    // to it (a row of posters sideways in a list that scrolls down).
    void touchesMoved(const TouchSet& touches, const Event& event) override {
        // Checked just while the pan is undecided: a drag that has begun is kept, whichever way
        // the finger turns later.
        if (ScrollView* s = scroll(); s && state() == GestureState::possible) {
            Point t = translationInView(s);
            if (std::hypot(t.x, t.y) >= kHysteresis) {
                // The larger component decides: a move of (12, 3) is sideways and asks scrolls_x.
                // A tie counts as sideways too.
                bool along_y = std::fabs(t.y) > std::fabs(t.x);
                if (!(along_y ? s->scrolls_y() : s->scrolls_x()) && outer_scrolls(*s, along_y)) {
                    setState(GestureState::failed);
                    return;
                }
            }
        }
        PanGestureRecognizer::touchesMoved(touches, event);
    }
    // Looks through the whole chain of superviews, not just the nearest scroll view. Those with
    // scrolling disabled are passed over, since their pan could not take the drag.
    static bool outer_scrolls(const ScrollView& s, bool along_y) {
        for (View* v = s.superview().get(); v; v = v->superview().get())
            if (auto* outer = dynamic_cast<ScrollView*>(v); outer && outer->isScrollEnabled())
                if (along_y ? outer->scrolls_y() : outer->scrolls_x()) return true;
        return false;
    }
    // Once the gesture is over and every finger is up.
    void reset() override {
        PanGestureRecognizer::reset();
        // Clears tracking_ even when the touch never became a drag, where pan_changed hears
        // nothing.
        if (ScrollView* s = scroll()) s->touch_up();
    }
};

namespace {

fnd::RunLoop* main_loop() { return fnd::RunLoop::main(); }

double loop_now() {
    fnd::RunLoop* loop = main_loop();
    return loop ? loop->clock().now() : 0;
}

// Cubic ease-out, fast at first: half the time gives 1 - 0.5³ = 0.875 of the way. The clamp keeps
// a late tick from running past the target.
float ease_out(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return float(1 - (1 - t) * (1 - t) * (1 - t));
}

// Depth first, the view itself included. A hidden view ends the search for its whole subtree, so a
// scroll view on a hidden page does not count as a candidate.
void find_scroll_views(View& v, std::vector<ScrollView*>& out) {
    if (v.isHidden()) return;
    if (auto* s = dynamic_cast<ScrollView*>(&v); s && s->scrollsToTop()) out.push_back(s);
    for (const auto& sub : v.subviews()) find_scroll_views(*sub, out);
}

}  // namespace

const fnd::Class& ScrollView::class_info() {
    static const fnd::Class cls = fnd::Class::make<ScrollView, View>("UIScrollView");
    return cls;
}

ScrollView::ScrollView(const Rect& frame) : Subclass(frame), pan_(std::make_shared<Pan>()) {
    setClipsToBounds(true);
    // The action reaches the scroll view through the recogniser's view instead of capturing this.
    pan_->addAction([](GestureRecognizer& g) {
        if (auto* s = static_cast<Pan&>(g).scroll()) s->pan_changed();
    });
    addGestureRecognizer(pan_);
}

// A view destroyed in the middle of a drag or motion must give back the tracking mode it took, or
// the run loop would stay in it and hold up default-mode timers.
ScrollView::~ScrollView() {
    if (link_) DisplayLink::remove(link_);
    if (owns_tracking_ && main_loop()) main_loop()->set_tracking(false);
}

// Content that fits exactly does not scroll. The insets count as content: 470 points in a view of
// 480 scroll once the insets add more than 10.
bool ScrollView::scrolls_x() const {
    return always_horizontal_ || content_size_.width + inset_.left + inset_.right > bounds().size.width;
}

bool ScrollView::scrolls_y() const {
    return always_vertical_ || content_size_.height + inset_.top + inset_.bottom > bounds().size.height;
}

Point ScrollView::minimumContentOffset() const { return Point{-inset_.left, -inset_.top}; }

// The max with the minimum keeps the range from turning inside out when the content is shorter
// than the view: 300 points in 480 without insets would give -180, and become 0.
Point ScrollView::maximumContentOffset() const {
    Point lo = minimumContentOffset();
    Size b = bounds().size;
    return Point{std::max(lo.x, content_size_.width + inset_.right - b.width),
                 std::max(lo.y, content_size_.height + inset_.bottom - b.height)};
}

// std::clamp needs lo <= hi, which maximumContentOffset guarantees.
Point ScrollView::clamped(Point p) const {
    Point lo = minimumContentOffset(), hi = maximumContentOffset();
    return Point{std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)};
}

// An unchanged offset returns before anyone is told, which also ends the recursion when a delegate
// sets the same offset again from scrollViewDidScroll. The bounds change first, so whoever is
// called afterwards reads the new offset.
void ScrollView::set_offset(Point p) {
    Point old = contentOffset();
    if (p == old) return;
    setBounds(Rect(p, bounds().size));
    update_indicators();
    notifyObservers("contentOffset", old, p);
    contentOffsetChanged();
    if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

void ScrollView::setContentInset(EdgeInsets in) {
    inset_ = in;
    // During a touch or a motion the offset is left alone; pan_changed and tick read the insets
    // afresh when they next move it.
    if (!tracking_ && motion_ == Motion::none) set_offset(clamped(contentOffset()));
}

void ScrollView::setContentOffset(Point offset, bool animated) {
    if (!animated) {
        // Just an animated offset is stopped here. A deceleration goes on from the new place,
        // because tick starts from contentOffset each time.
        if (motion_ == Motion::animate) stop_motion();
        // Moved under a finger (a delegate that wraps around, say): the drag goes on from here.
        if (dragging_) {
            Point old = contentOffset();
            // Shifts the start by the same jump. With a start of 100, a finger moved by -50 and
            // the offset at 150, setting 650 makes the start 600, and the next change again yields
            // 600 + 50 = 650.
            drag_start_ = Point{drag_start_.x + offset.x - old.x, drag_start_.y + offset.y - old.y};
        }
        set_offset(offset);
        return;
    }
    stop_motion();
    snap_from_ = contentOffset();
    // Stored as given, without clamping: an animated offset may lie beyond the edges, and tick
    // leaves it there.
    snap_to_ = offset;
    snap_to_edges_ = false;
    // Nothing to ease, so no motion starts and no scrollViewDidEndScrollingAnimation follows.
    if (snap_from_ == snap_to_) return;
    start_motion(Motion::animate);
}

// The far edges are brought in first and the near ones last, so a rectangle larger than the view
// shows its top left. In a view 100 wide at offset 0, a rectangle from 50 to 250 first gives 150,
// then 50.
void ScrollView::scrollRectToVisible(const Rect& rect, bool animated) {
    Point off = contentOffset();
    Size b = bounds().size;
    if (rect.max_x() > off.x + b.width) off.x = rect.max_x() - b.width;
    if (rect.min_x() < off.x) off.x = rect.min_x();
    if (rect.max_y() > off.y + b.height) off.y = rect.max_y() - b.height;
    if (rect.min_y() < off.y) off.y = rect.min_y();
    setContentOffset(clamped(off), animated);
}

void ScrollView::setScrollEnabled(bool e) {
    scroll_enabled_ = e;
    pan_->setEnabled(e);
}

void ScrollView::setCanCancelContentTouches(bool c) {
    cancels_touches_ = c;
    pan_->setCancelsTouchesInView(c);
}

// Comes before any drag. An animated offset held this way ends without
// scrollViewDidEndScrollingAnimation, and its to_top_ mark is dropped so that a later animation is
// not taken for a scroll to top.
void ScrollView::touch_down() {
    tracking_ = true;
    if (motion_ == Motion::none) return;
    // A finger on a moving scroll view holds it where it is.
    Motion was = motion_;
    stop_motion();
    // Set after a release for easing to an edge or page as well as for deceleration, so all of
    // these report the same end. The flag is cleared first, so the delegate sees the view as no
    // longer decelerating.
    if (decelerating_) {
        decelerating_ = false;
        if (auto d = delegate()) d->scrollViewDidEndDecelerating(*this);
    } else if (was == Motion::animate) {
        to_top_ = false;
    }
}

// Gives the tracking mode back when nothing more will move, as after a touch that stopped a motion
// and lifted without dragging. While a motion runs, that is left to came_to_rest.
void ScrollView::touch_up() {
    tracking_ = false;
    if (!dragging_ && motion_ == Motion::none && owns_tracking_) {
        owns_tracking_ = false;
        if (main_loop()) main_loop()->set_tracking(false);
    }
}

void ScrollView::pan_changed() {
    GestureState st = pan_->state();
    if (st == GestureState::began) {
        stop_motion();
        drag_start_ = contentOffset();
        // Restarts the translation at zero, so the distance covered before the pan began does not
        // make the content jump.
        pan_->setTranslation(Point{}, nullptr);
        dragging_ = true;
        tracking_ = true;
        update_indicators();
        // A drag that catches the view before it came to rest finds the mode already taken, so it
        // is not set twice.
        if (main_loop() && !owns_tracking_) owns_tracking_ = true, main_loop()->set_tracking(true);
        if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
        return;
    }
    if (st == GestureState::changed) {
        Point t = pan_->translationInView(nullptr);
        Point lo = minimumContentOffset(), hi = maximumContentOffset();
        // Subtracts because content follows the finger: moving down lowers the offset. With a
        // least offset of 0, a start of 10 and a move of 50 give -40, shown as -20 when bouncing
        // and as 0 otherwise.
        auto follow = [&](float start, float move, float l, float h) {
            float raw = start - move;
            if (raw < l) return bounces_ ? l + (raw - l) / 2 : l;
            if (raw > h) return bounces_ ? h + (raw - h) / 2 : h;
            return raw;
        };
        Point p = contentOffset();
        if (scrolls_x()) p.x = follow(drag_start_.x, t.x, lo.x, hi.x);
        if (scrolls_y()) p.y = follow(drag_start_.y, t.y, lo.y, hi.y);
        set_offset(p);
        return;
    }
    if (st == GestureState::ended || st == GestureState::cancelled) {
        // A cancelled pan counts as a release at no speed: it cannot decelerate, but still eases
        // back to an edge or page.
        Point v = st == GestureState::ended ? pan_->velocityInView(nullptr) : Point{};
        release(Point{scrolls_x() ? -v.x : 0, scrolls_y() ? -v.y : 0});
    }
}

// With pages of 320 and an offset of 330, a flick forward gives floor(1.03) + 1 = page 2, one
// backward ceil(1.03) - 1 = page 1, and a slow release rounds to page 1. The clamp lets a last,
// partial page stop at the content's end. An empty page would divide by zero and leaves the offset
// as it is.
float ScrollView::page_target(float offset, float velocity, float page, float lo, float hi) const {
    if (page <= 0) return offset;
    float index;
    if (velocity >= kPagingFlickSpeed) index = std::floor(offset / page) + 1;
    else if (velocity <= -kPagingFlickSpeed) index = std::ceil(offset / page) - 1;
    else index = std::round(offset / page);
    return std::clamp(index * page, lo, hi);
}

// Paging is asked first, then an offset beyond the edges, and last the speed, so a fast release
// past an edge eases back instead of decelerating.
void ScrollView::release(Point velocity) {
    dragging_ = false;
    velocity_ = velocity;
    Point p = contentOffset();
    Point lo = minimumContentOffset(), hi = maximumContentOffset();
    Motion next = Motion::none;
    if (paging_) {
        Size b = bounds().size;
        snap_from_ = p;
        snap_to_ = Point{scrolls_x() ? page_target(p.x, velocity.x, b.width, lo.x, hi.x) : p.x,
                         scrolls_y() ? page_target(p.y, velocity.y, b.height, lo.y, hi.y) : p.y};
        snap_to_edges_ = false;
        if (!(snap_to_ == p)) next = Motion::snap;
    } else if (!(clamped(p) == p)) {
        snap_from_ = p;
        // No target is stored: tick clamps snap_from_ anew, so insets that change meanwhile still
        // count.
        snap_to_edges_ = true;
        next = Motion::snap;
    } else if (std::hypot(velocity.x, velocity.y) >= kRestSpeed) {
        next = Motion::decelerate;
    }
    bool moves_on = next != Motion::none;
    if (auto d = delegate()) d->scrollViewDidEndDragging(*this, moves_on);
    if (!moves_on) {
        // With dragging_ now false this gives back the tracking mode, unless the delegate has just
        // started an animated offset; came_to_rest then does it.
        touch_up();
        update_indicators();
        return;
    }
    decelerating_ = true;
    if (auto d = delegate()) d->scrollViewWillBeginDecelerating(*this);
    // The delegate may have set an animated offset going in one of the two calls above; that
    // motion is not overwritten.
    if (decelerating_ && motion_ == Motion::none) start_motion(next);
}

// Needs a view owned by a shared_ptr, as shared_from_this requires. The link's callback holds a
// weak pointer, so a running motion does not keep the view alive.
void ScrollView::start_motion(Motion m) {
    motion_ = m;
    last_tick_ = snap_start_ = loop_now();
    if (link_) return;
    auto weak = std::weak_ptr<ScrollView>(std::static_pointer_cast<ScrollView>(shared_from_this()));
    link_ = DisplayLink::add([weak](double now) {
        if (auto s = weak.lock()) s->tick(now);
    });
}

// Tells nobody and leaves decelerating_ and to_top_ as they are; clearing and reporting them is
// the caller's part.
void ScrollView::stop_motion() {
    motion_ = Motion::none;
    if (link_) DisplayLink::remove(link_);
    link_ = 0;
}

void ScrollView::tick(double now) {
    double dt = now - last_tick_;
    last_tick_ = now;
    if (motion_ == Motion::decelerate) {
        if (dt <= 0) return;
        double ms = dt * 1000;
        // At the rate 0.998 a tick of 16 ms keeps 0.998^16 = 0.968 of the speed, and k is about
        // 0.0157 s: 1000 points a second move 15.7 points and fall to 968. Being an exact
        // integral, the path does not depend on how long the ticks are.
        double f = std::pow(double(rate_), ms);
        // The distance of a speed falling by the rate each millisecond, integrated over the tick.
        double k = (f - 1) / (std::log(double(rate_)) * 1000);
        Point p = contentOffset();
        p.x += float(velocity_.x * k);
        p.y += float(velocity_.y * k);
        velocity_.x = float(velocity_.x * f);
        velocity_.y = float(velocity_.y * f);
        Point c = clamped(p);
        // Without bouncing the blocked axis alone loses its speed; the other one slides on.
        if (!bounces_) {
            if (c.x != p.x) velocity_.x = 0;
            if (c.y != p.y) velocity_.y = 0;
            p = c;
        }
        set_offset(p);
        if (motion_ != Motion::decelerate) return;  // the delegate stopped it
        p = contentOffset();                        // or moved it
        if (!(clamped(p) == p)) {
            // Past an edge: ease back to it.
            snap_from_ = p;
            snap_to_edges_ = true;
            // Switched in place because the link is already running. The easing starts at this
            // tick's time.
            motion_ = Motion::snap;
            snap_start_ = now;
            return;
        }
        if (std::hypot(velocity_.x, velocity_.y) < kRestSpeed) came_to_rest(Motion::decelerate);
        return;
    }
    if (motion_ == Motion::snap || motion_ == Motion::animate) {
        double t = (now - snap_start_) / kSnapDuration;
        // Edges and pages come from the insets as they are now.
        Point to = motion_ == Motion::animate ? snap_to_ : clamped(snap_to_edges_ ? snap_from_ : snap_to_);
        float k = ease_out(t);
        Point p{snap_from_.x + (to.x - snap_from_.x) * k, snap_from_.y + (to.y - snap_from_.y) * k};
        Motion m = motion_;
        // The last step sets the target itself, free of rounding. Halfway, from -40 to 0, the
        // offset is -5.
        set_offset(t >= 1 ? to : p);
        // set_offset calls the delegate, which may have stopped this motion or started one of
        // another kind; then there is no rest to report.
        if (t >= 1 && motion_ == m) came_to_rest(m);
    }
}

void ScrollView::came_to_rest(Motion ended) {
    stop_motion();
    velocity_ = Point{};
    // Keeps the view alive to the end of the method should the delegate let go of it.
    auto keep = shared_from_this();
    if (ended == Motion::animate) {
        // Copied and cleared before the delegate is called, so an animation it starts there does
        // not inherit the mark.
        bool to_top = to_top_;
        to_top_ = false;
        if (auto d = delegate()) d->scrollViewDidEndScrollingAnimation(*this);
        if (to_top)
            if (auto d = delegate()) d->scrollViewDidScrollToTop(*this);
    } else if (decelerating_) {
        decelerating_ = false;
        if (auto d = delegate()) d->scrollViewDidEndDecelerating(*this);
    }
    // Looks again after the delegate calls: a new motion, or a finger back on the view, keeps the
    // run loop in tracking mode.
    if (!tracking_ && owns_tracking_ && motion_ == Motion::none) {
        owns_tracking_ = false;
        if (main_loop()) main_loop()->set_tracking(false);
    }
    update_indicators();
}

namespace {
Color indicator_colour(ScrollView::IndicatorStyle style) {
    return style == ScrollView::IndicatorStyle::white ? Color::white(1, 0.5f) : Color::white(0, 0.5f);
}
}  // namespace

void ScrollView::setIndicatorStyle(IndicatorStyle style) {
    indicator_style_ = style;
    for (auto& bar : indicators_)
        if (bar) bar->setBackgroundColor(indicator_colour(style));
}

// Axis 0 is horizontal, 1 vertical. A new bar starts hidden, and update_indicators gives it its
// frame before showing it.
Layer& ScrollView::indicator(int axis) {
    std::shared_ptr<Layer>& l = indicators_[axis];
    if (!l) {
        l = std::make_shared<Layer>();
        l->setBackgroundColor(indicator_colour(indicator_style_));
        l->setCornerRadius(kIndicatorThickness / 2);
        l->setHidden(true);
        layer().addSublayer(l);
    }
    return *l;
}

void ScrollView::flashScrollIndicators() {
    flashing_ = true;
    update_indicators();
    if (fnd::RunLoop* loop = main_loop()) {
        auto weak = std::weak_ptr<ScrollView>(std::static_pointer_cast<ScrollView>(shared_from_this()));
        // Common modes, so the flash also ends while a drag holds the run loop in tracking mode.
        loop->call_after(0.5, [weak] {
            if (auto s = weak.lock()) s->flashing_ = false, s->update_indicators();
        }, this, fnd::Modes::common);
    }
}

void ScrollView::update_indicators() {
    bool moving = dragging_ || decelerating_ || motion_ != Motion::none || flashing_;
    // A view at rest that has not shown a bar yet gets no layers made for it.
    if (!moving && !indicators_[0] && !indicators_[1]) return;
    Size b = bounds().size;
    Point off = contentOffset();
    Point lo = minimumContentOffset(), hi = maximumContentOffset();
    const EdgeInsets& ii = indicator_inset_;
    // The strict hi > lo also keeps the division by h - l below from dividing by zero.
    bool show[2] = {moving && shows_horizontal_ && hi.x > lo.x, moving && shows_vertical_ && hi.y > lo.y};
    for (int axis = 0; axis < 2; ++axis) {
        if (!show[axis]) {
            if (indicators_[axis]) indicators_[axis]->setHidden(true);
            continue;
        }
        bool v = axis == 1;
        float view_len = v ? b.height : b.width;
        float content_len = v ? content_size_.height + inset_.top + inset_.bottom : content_size_.width + inset_.left + inset_.right;
        // When both bars show, each gives up the other's thickness so that they do not meet in the
        // corner.
        float track = view_len - (v ? ii.top + ii.bottom : ii.left + ii.right) - 2 * kIndicatorMargin -
                      (show[1 - axis] ? kIndicatorThickness : 0);
        float o = v ? off.y : off.x, l = v ? lo.y : lo.x, h = v ? hi.y : hi.x;
        float over = o < l ? l - o : o > h ? o - h : 0;
        // For 960 points of content in a view of 480 without insets, the track is 476 and the bar
        // 476 * 480 / 960 = 238 long; pulled 40 points past an edge it shrinks to 198.
        float length = std::max(kIndicatorMinLength, track * view_len / std::max(content_len, view_len) - over);
        length = std::min(length, std::max(kIndicatorMinLength, track));
        float along = std::clamp((o - l) / (h - l), 0.f, 1.f) * (track - length);
        Layer& bar = indicator(axis);
        // The bars lie in the layer that scrolls, so the offset is added to hold them still on
        // screen; that is why set_offset updates them after each change.
        if (v)
            bar.setFrame(Rect(off.x + b.width - ii.right - kIndicatorMargin - kIndicatorThickness,
                              off.y + ii.top + kIndicatorMargin + along, kIndicatorThickness, length));
        else
            bar.setFrame(Rect(off.x + ii.left + kIndicatorMargin + along,
                              off.y + b.height - ii.bottom - kIndicatorMargin - kIndicatorThickness, length, kIndicatorThickness));
        bar.setHidden(false);
        // Above the content, which may have gained subviews since.
        if (layer().sublayers().back().get() != &bar) {
            auto keep = indicators_[axis];
            keep->removeFromSuperlayer();
            layer().addSublayer(keep);
        }
    }
}

// True means the request was taken, also when the view is already at the top; then nothing moves
// and scrollViewDidScrollToTop is not called.
bool ScrollView::scrollToTop() {
    if (!scrolls_to_top_) return false;
    if (auto d = delegate(); d && !d->scrollViewShouldScrollToTop(*this)) return false;
    Point top{contentOffset().x, -inset_.top};
    if (top == contentOffset()) return true;
    setContentOffset(top, true);
    // The offsets differ here, so an animation has been started for came_to_rest to report.
    to_top_ = true;
    return true;
}

std::string ScrollView::dumpDetails() const {
    std::string out = "offset " + to_string(contentOffset()) + " content " + to_string(content_size_);
    if (dragging_) out += " dragging";
    if (decelerating_) out += " decelerating";
    return out;
}

bool tapStatusBar(Window& window) {
    std::vector<ScrollView*> found;
    find_scroll_views(window, found);
    // Only a single candidate scrolls: with several the tap is ambiguous.
    if (found.size() != 1) return false;
    return found.front()->scrollToTop();
}

}  // namespace ui
