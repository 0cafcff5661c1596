// The recognisers of taps, swipes, pans, pinches and long presses.
#include <algorithm>
#include <cmath>

#include "host/foundation/run_loop.h"
#include "host/ui/gesture.h"
#include "host/ui/view.h"

namespace ui {
namespace {

float distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Compares by address: a finger is the same one only if it is the same Touch object, wherever it
// now lies.
bool contains(const TouchSet& set, const Touch* t) {
    return std::any_of(set.begin(), set.end(), [&](const TouchRef& r) { return r.get() == t; });
}

}  // namespace

// Made once, on the first call; later calls return the same object.
const fnd::Class& TapGestureRecognizer::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<TapGestureRecognizer, GestureRecognizer>("UITapGestureRecognizer");
    return cls;
}

// The interval timer left by the tap before has to go first, or it would fail the recogniser in
// the middle of this tap. Too many fingers fail it here at once, while too few can only be told
// when the last one lifts.
void TapGestureRecognizer::touchesBegan(const TouchSet& began, const Event&) {
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->cancel_calls(this);  // the next tap came in time
    for (const TouchRef& t : began) starts_.emplace_back(t.get(), t->windowLocation());
    // The peak is kept because fingers may land and lift one by one. Two fingers landing apart
    // give 1, then 2, and the 2 still stands when only one is left to lift.
    most_down_ = std::max(most_down_, touches().size());
    if (most_down_ > size_t(touches_required_)) setState(GestureState::failed);
}

// Each finger is measured from its own start, not from the centroid, so two fingers spreading
// apart fail too. Exactly 10 points still passes.
void TapGestureRecognizer::touchesMoved(const TouchSet& moved, const Event&) {
    for (const TouchRef& t : moved)
        for (const auto& [touch, start] : starts_)
            if (touch == t.get() && distance(start, t->windowLocation()) > kSlop) setState(GestureState::failed);
}

void TapGestureRecognizer::touchesEnded(const TouchSet& ended, const Event&) {
    // The tap is over when its last finger lifts.
    for (const TouchRef& t : touches())
        if (!contains(ended, t.get())) return;
    if (most_down_ != size_t(touches_required_)) {
        setState(GestureState::failed);
        return;
    }
    // The count of taps survives to the next tap, but the peak and the starting points belong to
    // one tap and begin afresh.
    ++taps_;
    most_down_ = 0;
    starts_.clear();
    if (taps_ >= taps_required_) {
        setState(GestureRecognized);
        return;
    }
    // Between taps the state stays possible. With two taps required, the first one ends here and
    // the second must begin before the timer fires.
    after(kTapInterval, [this] { setState(GestureState::failed); });
}

void TapGestureRecognizer::reset() {
    GestureRecognizer::reset();
    taps_ = 0;
    most_down_ = 0;
    starts_.clear();
}

const fnd::Class& SwipeGestureRecognizer::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<SwipeGestureRecognizer, GestureRecognizer>("UISwipeGestureRecognizer");
    return cls;
}

void SwipeGestureRecognizer::touchesBegan(const TouchSet&, const Event&) {
    if (touches().size() > size_t(touches_required_)) {
        setState(GestureState::failed);
        return;
    }
    // The time runs from the first finger, the distance from the last one: the timer is set once,
    // while start_ is taken again as each finger lands. The timer fails a swipe whose fingers stop
    // moving and so send nothing more.
    if (!started_) {
        started_ = true;
        start_time_ = now();
        after(kDuration, [this] { setState(GestureState::failed); });
    }
    start_ = centroid();  // from the moment all fingers are down
}

void SwipeGestureRecognizer::touchesMoved(const TouchSet&, const Event&) {
    if (touches().size() != size_t(touches_required_)) return;
    // Catches a late move that is handled before the timer has had its turn.
    if (now() - start_time_ > kDuration) {
        setState(GestureState::failed);
        return;
    }
    Point c = centroid();
    float dx = c.x - start_.x, dy = c.y - start_.y;
    struct Axis {
        unsigned direction;
        float along, cross;
    };
    // For each direction, how far the fingers went along it (negative when going the other way)
    // and how far across it. y grows downwards, so up is -dy.
    const Axis axes[] = {{SwipeDirectionRight, dx, std::fabs(dy)},
                         {SwipeDirectionLeft, -dx, std::fabs(dy)},
                         {SwipeDirectionUp, -dy, std::fabs(dx)},
                         {SwipeDirectionDown, dy, std::fabs(dx)}};
    bool still_possible = false;
    for (const Axis& a : axes) {
        if (!(direction_ & a.direction)) continue;
        // Under 10 points in total the direction can't be judged yet, so nothing is ruled out.
        // After that, a cross motion of half the way along or more rules this direction out, as
        // does going backwards. For a right swipe, dx 52 and dy 20 pass (20 < 26); dx 52 and dy 30
        // don't.
        if (a.cross >= a.along / 2 && std::hypot(dx, dy) >= TapGestureRecognizer::kSlop) continue;
        still_possible = true;
        if (a.along >= kDistance && a.cross < a.along / 2) {
            setState(GestureRecognized);
            return;
        }
    }
    // Fails only when every direction asked for is ruled out; with right and down both set, a
    // downward motion lives on after right has dropped out.
    if (!still_possible) setState(GestureState::failed);
}

void SwipeGestureRecognizer::touchesEnded(const TouchSet&, const Event&) { setState(GestureState::failed); }

void SwipeGestureRecognizer::reset() {
    GestureRecognizer::reset();
    started_ = false;
}

const fnd::Class& PanGestureRecognizer::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<PanGestureRecognizer, GestureRecognizer>("UIPanGestureRecognizer");
    return cls;
}

// Moves start_ by as much as the centroid jumped. A finger gone from x 0 to 30 has a translation
// of 30; a second one landing at 130 takes the centroid to 80, start_ becomes 50 and the
// translation stays 30. The samples are dropped, or the jump would count as speed.
void PanGestureRecognizer::rebase(Point old_centroid) {
    // A finger added or lifted moves the centroid; the translation does not jump.
    Point c = centroid();
    start_.x += c.x - old_centroid.x;
    start_.y += c.y - old_centroid.y;
    last_ = c;
    samples_.clear();
    sample();
}

// Old samples go, except the newest one at or before the start of the window, which velocityInView
// measures from. With samples at 0, 0.05, 0.12 and 0.16 the window starts at 0.06, so 0 goes and
// 0.05 stays.
void PanGestureRecognizer::sample() {
    double t = now();
    samples_.emplace_back(t, centroid());
    while (samples_.size() > 2 && samples_[1].first <= t - kVelocityWindow) samples_.pop_front();
}

void PanGestureRecognizer::touchesBegan(const TouchSet& began, const Event&) {
    size_t n = touches().size();
    // touches() already holds the new fingers, so equal counts mean none was down before.
    if (n == began.size()) {  // the first fingers
        start_ = last_ = centroid();
        samples_.clear();
        sample();
    } else {
        // The centroid as it was without the new fingers, which rebase compares with the present
        // one.
        Point sum;
        size_t kept = 0;
        for (const TouchRef& t : touches())
            if (!contains(began, t.get())) sum.x += t->windowLocation().x, sum.y += t->windowLocation().y, ++kept;
        rebase(kept ? Point{sum.x / kept, sum.y / kept} : centroid());
    }
    // An extra finger fails the pan only before it begins; a pan under way carries on with it.
    if (n > max_touches_ && state() == GestureState::possible) setState(GestureState::failed);
}

void PanGestureRecognizer::touchesMoved(const TouchSet&, const Event&) {
    // The position and the sample come before setState, whose actions may ask for the translation
    // and the velocity.
    last_ = centroid();
    sample();
    size_t n = touches().size();
    if (state() == GestureState::possible) {
        if (n >= min_touches_ && n <= max_touches_ && distance(start_, last_) >= kHysteresis)
            setState(GestureState::began);
    } else {
        setState(GestureState::changed);
    }
}

void PanGestureRecognizer::touchesEnded(const TouchSet& ended, const Event&) {
    // The lifted fingers are still in touches() during this call, so they are subtracted.
    size_t left = touches().size() - ended.size();
    if (state() == GestureState::possible) {
        if (left == 0) setState(GestureState::failed);
        return;
    }
    if (left < min_touches_) {
        setState(GestureState::ended);
        return;
    }
    // rebase can't serve here, as centroid() still counts the lifted fingers; the same shift is
    // worked out from those that stay. left is at least 1, since the minimum is never under 1.
    Point old = centroid();
    Point sum;
    for (const TouchRef& t : touches())
        if (!contains(ended, t.get())) sum.x += t->windowLocation().x, sum.y += t->windowLocation().y;
    Point c{sum.x / left, sum.y / left};
    start_.x += c.x - old.x;
    start_.y += c.y - old.y;
    last_ = c;
    samples_.clear();
    // A single sample gives a velocity of zero until the next move.
    samples_.emplace_back(now(), c);
}

Point PanGestureRecognizer::translationInView(const View* view) const {
    Point c = touches().empty() ? last_ : centroid();
    return vectorInView(Point{c.x - start_.x, c.y - start_.y}, view);
}

// Moves the origin, not the fingers. With the centroid at x 130, setting zero puts start_ at 130,
// and a move to 137 then reads as 7.
void PanGestureRecognizer::setTranslation(Point translation, const View* view) {
    Point v = vectorFromView(translation, view);
    Point c = touches().empty() ? last_ : centroid();
    start_ = Point{c.x - v.x, c.y - v.y};
}

Point PanGestureRecognizer::velocityInView(const View* view) const {
    if (samples_.size() < 2) return Point{};
    const auto& [t1, p1] = samples_.back();
    double t = t1 - kVelocityWindow;
    // Ends up as the last sample at or before the window's start, or the oldest one if all are
    // newer. From x 10 at 0.05 s to x 32 at 0.16 s is 22 points in 0.11 s, 200 points per second.
    auto first = samples_.front();
    for (const auto& s : samples_)
        if (s.first <= t) first = s;
    double dt = t1 - first.first;
    // Samples taken at the same moment would divide by zero.
    if (dt <= 0) return Point{};
    Point v{float((p1.x - first.second.x) / dt), float((p1.y - first.second.y) / dt)};
    return vectorInView(v, view);
}

// start_ and last_ are left alone; the next first finger sets both.
void PanGestureRecognizer::reset() {
    GestureRecognizer::reset();
    samples_.clear();
}

const fnd::Class& PinchGestureRecognizer::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<PinchGestureRecognizer, GestureRecognizer>("UIPinchGestureRecognizer");
    return cls;
}

float PinchGestureRecognizer::distance() const {
    const TouchSet& t = touches();
    if (t.size() < 2) return last_distance_;
    // Qualified because the member of the same name hides the free function.
    return ui::distance(t[0]->windowLocation(), t[1]->windowLocation());
}

void PinchGestureRecognizer::touchesBegan(const TouchSet&, const Event&) {
    if (touches().size() == 2 && state() == GestureState::possible) {
        // Two references: start_distance_ decides when the pinch begins, base_ what counts as
        // scale 1. setScale moves only base_.
        start_distance_ = base_ = last_distance_ = distance();
        samples_.clear();
        samples_.emplace_back(now(), 1.f);
    }
}

void PinchGestureRecognizer::touchesMoved(const TouchSet&, const Event&) {
    if (touches().size() < 2 || start_distance_ <= 0) return;
    last_distance_ = distance();
    double t = now();
    samples_.emplace_back(t, scale());
    while (samples_.size() > 2 && samples_[1].first <= t - PanGestureRecognizer::kVelocityWindow)
        samples_.pop_front();
    if (state() == GestureState::possible) {
        if (std::fabs(last_distance_ - start_distance_) >= kHysteresis) setState(GestureState::began);
    } else {
        setState(GestureState::changed);
    }
}

void PinchGestureRecognizer::touchesEnded(const TouchSet& ended, const Event&) {
    size_t left = touches().size() - ended.size();
    if (state() == GestureState::possible) {
        if (left == 0) setState(GestureState::failed);
        return;
    }
    if (left < 2) setState(GestureState::ended);
}

float PinchGestureRecognizer::scale() const { return base_ > 0 ? last_distance_ / base_ : 1; }

// Picks the base that makes the present distance read as s: at 150 points a scale of 2 sets base_
// to 75, and 225 points then read as 3. Samples taken against the old base are dropped, as they
// would show a false velocity.
void PinchGestureRecognizer::setScale(float s) {
    if (s > 0 && last_distance_ > 0) base_ = last_distance_ / s;
    samples_.clear();
    samples_.emplace_back(now(), scale());
}

float PinchGestureRecognizer::velocity() const {
    if (samples_.size() < 2) return 0;
    const auto& [t1, s1] = samples_.back();
    auto first = samples_.front();
    for (const auto& s : samples_)
        if (s.first <= t1 - PanGestureRecognizer::kVelocityWindow) first = s;
    double dt = t1 - first.first;
    return dt > 0 ? float((s1 - first.second) / dt) : 0;
}

void PinchGestureRecognizer::reset() {
    GestureRecognizer::reset();
    start_distance_ = base_ = last_distance_ = 0;
    samples_.clear();
}

const fnd::Class& LongPressGestureRecognizer::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<LongPressGestureRecognizer, GestureRecognizer>("UILongPressGestureRecognizer");
    return cls;
}

void LongPressGestureRecognizer::touchesBegan(const TouchSet&, const Event&) {
    size_t n = touches().size();
    if (n > size_t(touches_required_)) {
        if (state() == GestureState::possible) setState(GestureState::failed);
        return;
    }
    // Waits for the remaining fingers; once the timer is set, it isn't set a second time.
    if (n != size_t(touches_required_) || waiting_) return;
    waiting_ = true;
    start_ = centroid();
    // The state is checked again because a press that failed by moving, or by a finger too many,
    // may not be reset yet when the call comes.
    after(duration_, [this] {
        waiting_ = false;
        if (state() == GestureState::possible) setState(GestureState::began);
    });
}

void LongPressGestureRecognizer::touchesMoved(const TouchSet&, const Event&) {
    if (state() == GestureState::possible) {
        if (distance(start_, centroid()) > movement_) setState(GestureState::failed);
    } else {
        setState(GestureState::changed);
    }
}

// The first finger to lift settles it, even if others stay down: too early before the press has
// begun, the end of it after.
void LongPressGestureRecognizer::touchesEnded(const TouchSet&, const Event&) {
    setState(state() == GestureState::possible ? GestureState::failed : GestureState::ended);
}

void LongPressGestureRecognizer::reset() {
    GestureRecognizer::reset();
    waiting_ = false;
}

}  // namespace ui
