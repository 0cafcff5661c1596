/*
 * Runs the state machine that turns touches into recognised gestures and settles which of several
 * recognisers on the same touch wins. receive hands touches to the touches... hooks, which ask for
 * a new state through setState. That checks the delegate, the active rivals and the required
 * recognisers, then either fails the request, holds it or passes it to transition. transition does
 * the work: it fails rivals, cancels the views' touches, sends the actions and tells the
 * dependents. settle_after_input must follow such changes, as it alone brings a finished
 * recogniser back to possible.
 */
#include "host/ui/gesture.h"

#include <algorithm>
#include <cmath>

#include "host/foundation/run_loop.h"
#include "host/ui/view.h"

namespace ui {

const char* gesture_state_name(GestureState state) {
    static const char* const names[] = {"possible", "began", "changed", "ended", "cancelled", "failed"};
    return names[static_cast<int>(state)];
}

const fnd::Class& GestureRecognizer::class_info() {
    static const fnd::Class cls = fnd::Class::make<GestureRecognizer>("UIGestureRecognizer");
    return cls;
}

GestureRecognizer::~GestureRecognizer() {
    // Delayed calls are registered under this pointer as their key, so they are withdrawn before
    // the address goes stale.
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->cancel_calls(this);
}

void GestureRecognizer::addTarget(const fnd::Ref& target, std::string action) {
    targets_.push_back(Target{target, std::move(action), nullptr});
}

// A null target or an empty action matches any, so passing both removes every target and action
// pair. Entries made by addAction stay.
void GestureRecognizer::removeTarget(const fnd::Object* target, const std::string& action) {
    std::erase_if(targets_, [&](const Target& t) {
        return !t.call && (!target || t.target.lock().get() == target) && (action.empty() || t.action == action);
    });
}

void GestureRecognizer::addAction(std::function<void(GestureRecognizer&)> call) {
    targets_.push_back(Target{fnd::WeakRef(), "", std::move(call)});
}

void GestureRecognizer::setEnabled(bool e) {
    if (enabled_ == e) return;
    enabled_ = e;
    if (e) return;
    if (active()) setState(GestureState::cancelled);
    else if (state_ == GestureState::possible) setState(GestureState::failed);
    // Dropping the touches lets the settle below return the state to possible at once, instead of
    // waiting for fingers to lift.
    touches_.clear();
    settle_after_input();
}

// The link is kept on both sides: setState reads required_, and transition notifies dependents_. A
// recogniser requiring itself would find itself possible and wait for ever, hence the check.
void GestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other) {
    if (!other || other.get() == this) return;
    required_.push_back(other);
    other->dependents_.push_back(std::static_pointer_cast<GestureRecognizer>(shared_from_this()));
}

// The mean of the tracked touches in window coordinates: (10, 10) and (30, 20) give (20, 15). With
// no touches left it is the last place recorded by receive, so an action sent after the fingers
// lift still has a location.
Point GestureRecognizer::centroid() const {
    if (touches_.empty()) return last_location_;
    Point sum;
    for (const TouchRef& t : touches_) sum.x += t->windowLocation().x, sum.y += t->windowLocation().y;
    return Point{sum.x / touches_.size(), sum.y / touches_.size()};
}

Point GestureRecognizer::locationInView(const View* view) const {
    Point c = centroid();
    return view ? view->convertPointFromView(c, nullptr) : c;
}

Point GestureRecognizer::locationOfTouch(size_t index, const View* view) const {
    if (index >= touches_.size()) return Point{};
    return touches_[index]->locationInView(view);
}

double GestureRecognizer::now() const {
    fnd::RunLoop* loop = fnd::RunLoop::main();
    return loop ? loop->clock().now() : 0;
}

void GestureRecognizer::after(double delay, std::function<void()> call) {
    fnd::RunLoop* loop = fnd::RunLoop::main();
    if (!loop) return;
    std::weak_ptr<Object> weak = weak_from_this();
    loop->call_after(delay, [weak, call = std::move(call)] {
        auto self = std::static_pointer_cast<GestureRecognizer>(weak.lock());
        if (!self) return;
        call();
        // A delayed call can end or fail the gesture with no touch event to follow, so it has to
        // settle here itself.
        self->settle_after_input();
    }, this, fnd::Modes::common);
}

// Converting both the zero point and v and subtracting cancels the view's offset, leaving only its
// scaling and rotation.
Point GestureRecognizer::vectorInView(Point v, const View* view) {
    if (!view) return v;
    Point a = view->convertPointFromView(Point{}, nullptr), b = view->convertPointFromView(v, nullptr);
    return Point{b.x - a.x, b.y - a.y};
}

Point GestureRecognizer::vectorFromView(Point v, const View* view) {
    if (!view) return v;
    Point a = view->convertPointToView(Point{}, nullptr), b = view->convertPointToView(v, nullptr);
    return Point{b.x - a.x, b.y - a.y};
}

// A recogniser that is holding a result, or has finished but not yet settled, takes no new
// touches.
bool GestureRecognizer::acceptsTouch(Touch& touch) {
    if (!enabled_ || held_ || !view_) return false;
    if (state_ != GestureState::possible && !active()) return false;
    auto d = delegate();
    return !d || d->gestureRecognizerShouldReceiveTouch(*this, touch);
}

void GestureRecognizer::receive(TouchPhase phase, const TouchSet& touches, const Event& event) {
    // An action may drop the last outside reference, so this one keeps the object alive to the end
    // of the call.
    auto keep = shared_from_this();
    if (phase == TouchPhase::began)
        for (const TouchRef& t : touches) touches_.push_back(t);
    // A finished or holding recogniser gets no more hooks, but its touches are still tracked so
    // that it can tell when the last one lifts.
    bool over = state_ == GestureState::ended || state_ == GestureState::cancelled || state_ == GestureState::failed;
    if (!over && !held_) {
        switch (phase) {
        case TouchPhase::began: touchesBegan(touches, event); break;
        case TouchPhase::moved: touchesMoved(touches, event); break;
        case TouchPhase::ended: touchesEnded(touches, event); break;
        case TouchPhase::cancelled: touchesCancelled(touches, event); break;
        case TouchPhase::stationary: break;
        }
    }
    if (phase == TouchPhase::ended || phase == TouchPhase::cancelled) {
        // Lifted touches are removed only after the hook has run, so the hook and this centroid
        // still count them.
        last_location_ = centroid();
        std::erase_if(touches_, [&](const TouchRef& t) {
            return std::find(touches.begin(), touches.end(), t) != touches.end();
        });
    }
    settle_after_input();
}

void GestureRecognizer::touchesCancelled(const TouchSet&, const Event&) {
    setState(active() ? GestureState::cancelled : GestureState::failed);
}

void GestureRecognizer::reset() {
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->cancel_calls(this);
}

void GestureRecognizer::settle_after_input() {
    bool over = state_ == GestureState::ended || state_ == GestureState::cancelled || state_ == GestureState::failed;
    // While a finger is still down a finished recogniser stays finished, so it cannot start again
    // halfway through the same touch.
    if (!over || !touches_.empty()) return;
    reset();
    state_ = GestureState::possible;
    held_.reset();
}

bool GestureRecognizer::may_recognise_with(GestureRecognizer& other) {
    auto mine = delegate(), theirs = other.delegate();
    return (mine && mine->gestureRecognizerShouldRecognizeSimultaneously(*this, other)) ||
           (theirs && theirs->gestureRecognizerShouldRecognizeSimultaneously(other, *this));
}

// The recognisers that share a touch with this one.
namespace {
std::vector<std::shared_ptr<GestureRecognizer>> sharing(const TouchSet& touches, const GestureRecognizer* self) {
    std::vector<std::shared_ptr<GestureRecognizer>> out;
    for (const TouchRef& t : touches)
        for (const auto& w : t->gestureRecognizers()) {
            auto g = w.lock();
            if (g && g.get() != self && std::find(out.begin(), out.end(), g) == out.end()) out.push_back(g);
        }
    return out;
}
}  // namespace

void GestureRecognizer::setState(GestureState s) {
    if (s == state_) {
        if (s == GestureState::changed) send_actions();
        return;
    }
    // Only leaving possible for began or ended passes the checks below; later changes, cancelling
    // and failing go straight to transition.
    bool recognising = state_ == GestureState::possible && (s == GestureState::began || s == GestureState::ended);
    if (recognising) {
        auto d = delegate();
        if (d && !d->gestureRecognizerShouldBegin(*this)) s = GestureState::failed;
        for (const auto& other : sharing(touches_, this))
            if (s != GestureState::failed && other->active() && !may_recognise_with(*other)) s = GestureState::failed;
        if (s != GestureState::failed) {
            for (const auto& w : required_) {
                auto r = w.lock();
                if (r && (r->state_ == GestureState::possible)) {
                    // The wanted state is parked and state_ stays possible. For example, a wanted
                    // ended is kept here until required_changed delivers it or fails the
                    // recogniser.
                    held_ = s;
                    return;
                }
                if (r && r->state_ != GestureState::failed) s = GestureState::failed;
            }
        }
    }
    transition(s);
}

void GestureRecognizer::transition(GestureState s) {
    auto keep = shared_from_this();
    // Worked out before state_ is overwritten, since it depends on the old state.
    bool recognised = state_ == GestureState::possible && (s == GestureState::began || s == GestureState::ended);
    state_ = s;
    held_.reset();
    if (recognised) {
        // Rivals that are holding a result are passed over here; their required recognisers decide
        // for them.
        for (const auto& other : sharing(touches_, this))
            if (other->state_ == GestureState::possible && !other->held_ && !may_recognise_with(*other))
                other->transition(GestureState::failed), other->settle_after_input();
        if (cancels_touches_) cancel_view_touches();
    }
    if (s != GestureState::failed && s != GestureState::possible) send_actions();
    if (s == GestureState::failed || recognised) {
        // Dependents are told while state_ still shows the outcome, before settling can reset it.
        // The copy keeps the loop valid if a callback adds to the list.
        for (const auto& w : std::vector<std::weak_ptr<GestureRecognizer>>(dependents_))
            if (auto d = w.lock()) d->required_changed(*this);
    }
}

void GestureRecognizer::required_changed(GestureRecognizer& required) {
    auto keep = shared_from_this();
    if (!held_ && state_ != GestureState::possible) return;
    if (required.state_ != GestureState::failed) {
        // The required one recognised: this one cannot.
        if (state_ == GestureState::possible) transition(GestureState::failed);
        settle_after_input();
        return;
    }
    if (!held_) return;
    for (const auto& w : required_) {
        auto r = w.lock();
        if (r && r->state_ == GestureState::possible) return;  // still waiting on another
    }
    GestureState s = *held_;
    held_.reset();
    // Goes past setState because the delegate and the active rivals were already asked before the
    // state was held.
    transition(s);
    settle_after_input();
}

void GestureRecognizer::send_actions() {
    auto keep = shared_from_this();
    // Works on a copy, so an action may add or remove targets; one removed meanwhile is still
    // called this round. A target that no longer exists is skipped.
    for (const Target& t : std::vector<Target>(targets_)) {
        if (t.call) {
            t.call(*this);
        } else if (auto target = t.target.lock()) {
            target->perform(t.action, fnd::Value(keep));
        }
    }
}

void GestureRecognizer::cancel_view_touches() {
    for (const TouchRef& t : touches_) {
        t->held_ = false;  // a touch still held back never reaches its view
        if (!t->delivered_to_view_) continue;
        t->delivered_to_view_ = false;
        View* v = t->view();
        if (!v) continue;
        TouchPhase was = t->phase();
        // The touch object is shared with the recognisers, so it shows the cancelled phase only
        // while the view is told and then gets its real phase back.
        t->setPhase(TouchPhase::cancelled);
        Event event({t}, {t}, now());
        v->touchesCancelled({t}, &event);
        t->setPhase(was);
    }
}

std::string GestureRecognizer::description() const {
    return "<" + object_class().name() + ": state " + gesture_state_name(state_) + ">";
}

}  // namespace ui
