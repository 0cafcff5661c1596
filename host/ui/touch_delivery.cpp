// Hit-testing and the way of a touch: recognisers first, then the view and
// its responder chain.
#include <algorithm>

#include "host/foundation/run_loop.h"
#include "host/ui/application.h"
#include "host/ui/control.h"
#include "host/ui/gesture.h"
#include "host/ui/screen.h"
#include "host/ui/scroll_view.h"
#include "host/ui/view.h"

namespace ui {
namespace {

// Time of the main run loop, also given to the events made here; 0 when there is no loop.
double clock_now() {
    fnd::RunLoop* loop = fnd::RunLoop::main();
    return loop ? loop->clock().now() : 0;
}

constexpr float kMinimumHitAlpha = 0.01f;

// Whether a scroll view around the view holds back the touches of its content.
bool delayed_by_scroll_view(const View& hit) {
    // Starts above the hit view: a scroll view that is itself hit does not delay its own touch.
    for (View* v = hit.superview().get(); v; v = v->superview().get())
        if (auto* s = dynamic_cast<ScrollView*>(v); s && s->delaysContentTouches() && s->isScrollEnabled()) return true;
    return false;
}

// True once a recogniser that cancels touches has begun, changed or ended. In any other state it
// leaves the touch to the view, and one already destroyed is skipped.
bool taken_by_recognizer(const Touch& t) {
    for (const auto& w : t.gestureRecognizers()) {
        auto g = w.lock();
        if (g && g->cancelsTouchesInView() &&
            (g->state() == GestureState::began || g->state() == GestureState::changed || g->state() == GestureState::ended))
            return true;
    }
    return false;
}

// A single tap of one finger on a control is the control's own action: a
// recogniser of the same tap on a view around the control does not take it
// (a bar's title tap leaves the bar's buttons working).
bool overriddenByControl(const GestureRecognizer& g) {
    auto* tap = dynamic_cast<const TapGestureRecognizer*>(&g);
    return tap && tap->numberOfTapsRequired() == 1 && tap->numberOfTouchesRequired() == 1;
}

// Touches of the set grouped by a key, in the order of their first appearance.
template <class Key, class KeyOf>
std::vector<std::pair<Key, TouchSet>> group(const TouchSet& touches, KeyOf key_of) {
    // A touch with several keys lands in several groups: t1 with keys {a, b} and t2 with {b} give
    // a: {t1} and b: {t1, t2}.
    std::vector<std::pair<Key, TouchSet>> out;
    for (const TouchRef& t : touches) {
        for (Key k : key_of(*t)) {
            auto it = std::find_if(out.begin(), out.end(), [&](const auto& g) { return g.first == k; });
            if (it == out.end()) out.emplace_back(k, TouchSet{t});
            else it->second.push_back(t);
        }
    }
    return out;
}

}  // namespace

bool View::pointInside(Point p, const Event*) const { return bounds().contains(p); }

// Finds the deepest view under p, given in this view's own coordinates. Subviews are tried last to
// first because later ones lie on top. A view that is refused takes its whole subtree with it, so
// with the default pointInside() a subview reaching outside its parent's bounds is not hit there.
View* View::hitTest(Point p, const Event* event) {
    if (isHidden() || alpha() <= kMinimumHitAlpha || !interaction_) return nullptr;
    if (layer_->animationBlocksTouches(clock_now())) return nullptr;
    if (!pointInside(p, event)) return nullptr;
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        View& sub = **it;
        if (View* hit = sub.hitTest(sub.layer_->from_super(p), event)) return hit;
    }
    return this;
}

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer) {
    if (!recognizer) return;
    // A recogniser serves one view at a time, so it leaves its old view first; the shared pointer
    // held here keeps it alive meanwhile.
    if (View* old = recognizer->view(); old && old != this) old->removeGestureRecognizer(recognizer.get());
    if (std::find(recognizers_.begin(), recognizers_.end(), recognizer) != recognizers_.end()) return;
    recognizer->attachView(this);
    recognizers_.push_back(std::move(recognizer));
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer) {
    auto it = std::find_if(recognizers_.begin(), recognizers_.end(),
                           [&](const auto& g) { return g.get() == recognizer; });
    if (it == recognizers_.end()) return;
    (*it)->attachView(nullptr);
    recognizers_.erase(it);
}

// A view with a controller passes events to the controller, another view to its superview; null at
// the top.
Responder* View::nextResponder() const {
    if (auto c = controller_.lock()) return c.get();
    return superview_.lock().get();
}

Responder* Window::nextResponder() const { return &Application::shared(); }

void Window::makeKeyAndVisible() {
    setHidden(false);
    Application::shared().makeKeyWindow(*this);
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow() == this; }

void Window::displayPass() {
    // Layout comes first, as it settles the sizes the pictures are drawn at.
    layout_pass();
    float scale = Screen::main().scale();
    std::vector<View*> stack{this};
    while (!stack.empty()) {
        View* v = stack.back();
        stack.pop_back();
        if (v->isHidden()) continue;
        v->displayIfNeeded(scale);
        for (const auto& s : v->subviews()) stack.push_back(s.get());
    }
}

// Carries one event through three steps. New touches get their view and recognisers, which stay
// with them for later events. Then the recognisers receive the changed touches, phase by phase, so
// their state is settled when the views' turn comes. Last, the views get the touches left to them.
// delivered_to_view_ is set when a view is told of a touch's start, and without it no move, end or
// cancel reaches the view; held_ marks a start put off by a scroll view.
void Window::sendEvent(const Event& event) {
    auto self = std::static_pointer_cast<Window>(shared_from_this());
    // A held touch begins in its view now, unless a recogniser took it meanwhile.
    auto release_held = [](const TouchRef& t) {
        if (!t->held_) return;
        t->held_ = false;
        View* v = t->view();
        if (!v || taken_by_recognizer(*t)) return;
        auto keep = v->shared_from_this();
        // The finger may have moved or lifted since, but the view must see the start first, so the
        // phase reads began during the call and is then put back.
        TouchPhase was = t->phase();
        t->setPhase(TouchPhase::began);
        t->delivered_to_view_ = true;
        Event began({t}, {t}, clock_now());
        v->touchesBegan({t}, &began);
        t->setPhase(was);
    };
    const TouchSet& changed = event.changedTouches();
    // New touches: the view they hit and the recognisers that take them.
    for (const TouchRef& t : changed) {
        if (t->phase() != TouchPhase::began) continue;
        t->window_ = self;
        t->recognizers_.clear();
        // A touch that hits nothing or is blocked below keeps no view, so its later phases pass
        // the views by too.
        t->view_.reset();
        View* hit = hitTest(convertPointFromView(t->windowLocation(), nullptr), &event);
        if (!hit) continue;
        bool blocked = false;
        t->for_view_ = true;
        for (const TouchRef& other : event.allTouches()) {
            if (other == t || other->phase() == TouchPhase::ended || other->phase() == TouchPhase::cancelled) continue;
            View* ov = other->view();
            if (!ov) continue;
            // An exclusive view on either side shuts the new touch out, even from the recognisers.
            if (ov->isExclusiveTouch() || hit->isExclusiveTouch()) blocked = true;
            // Recognisers still see it: a pinch works on a single-touch view.
            if (ov == hit && !hit->isMultipleTouchEnabled()) t->for_view_ = false;
        }
        if (blocked) continue;
        t->view_ = std::static_pointer_cast<View>(hit->shared_from_this());
        const bool onControl = dynamic_cast<Control*>(hit) != nullptr;
        // Walks from the hit view up to the root, so the recognisers nearest the touch come first.
        for (View* v = hit; v; v = v->superview().get())
            for (const auto& g : v->gestureRecognizers())
                if (!(onControl && v != hit && overriddenByControl(*g)) && g->acceptsTouch(*t))
                    t->recognizers_.push_back(g);
    }
    // Recognisers first.
    using Recognizer = std::shared_ptr<GestureRecognizer>;
    TouchPhase phases[] = {TouchPhase::began, TouchPhase::moved, TouchPhase::ended, TouchPhase::cancelled};
    for (TouchPhase phase : phases) {
        TouchSet of_phase;
        for (const TouchRef& t : changed)
            if (t->phase() == phase) of_phase.push_back(t);
        if (of_phase.empty()) continue;
        // Locked into shared pointers, so a recogniser removed during a call lives until the round
        // ends.
        auto by_recognizer = group<Recognizer>(of_phase, [](const Touch& t) {
            std::vector<Recognizer> gs;
            for (const auto& w : t.gestureRecognizers())
                if (auto g = w.lock()) gs.push_back(std::move(g));
            return gs;
        });
        for (const auto& [g, touches] : by_recognizer) g->receive(phase, touches, event);
    }
    // Then the views, for the touches no recogniser took from them.
    for (TouchPhase phase : phases) {
        TouchSet of_phase;
        for (const TouchRef& t : changed) {
            if (t->phase() != phase || !t->view()) continue;
            if (phase == TouchPhase::began) {
                if (taken_by_recognizer(*t) || !t->for_view_) continue;
                if (delayed_by_scroll_view(*t->view())) {
                    t->held_ = true;
                    // The touch itself is the tag by which cancel_calls() below finds this call.
                    // Without a loop the touch stays held until it is lifted.
                    if (fnd::RunLoop* loop = fnd::RunLoop::main())
                        loop->call_after(ScrollView::kContentTouchDelay, [t, release_held] { release_held(t); }, t.get(),
                                         fnd::Modes::common);
                    continue;
                }
                t->delivered_to_view_ = true;
            } else if (t->held_) {
                // The view has not been told of the start yet, so a move would make no sense to
                // it.
                if (phase == TouchPhase::moved) continue;
                // Lifted before the delay ran out: a quick tap still reaches the view.
                if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->cancel_calls(t.get());
                // A lift sends began now and ended further below. A cancelled touch was never told
                // to the view, so it drops out at the next check.
                if (phase == TouchPhase::ended) release_held(t);
                t->held_ = false;
                if (!t->delivered_to_view_) continue;
            } else if (!t->delivered_to_view_) {
                continue;
            }
            if (phase == TouchPhase::ended || phase == TouchPhase::cancelled) t->delivered_to_view_ = false;
            of_phase.push_back(t);
        }
        auto by_view = group<View*>(of_phase, [](const Touch& t) { return std::vector<View*>{t.view()}; });
        for (const auto& [v, touches] : by_view) {
            // A handler may remove the view, and the group holds only a plain pointer.
            auto keep = v->shared_from_this();
            switch (phase) {
            case TouchPhase::began: v->touchesBegan(touches, &event); break;
            case TouchPhase::moved: v->touchesMoved(touches, &event); break;
            case TouchPhase::ended: v->touchesEnded(touches, &event); break;
            case TouchPhase::cancelled: v->touchesCancelled(touches, &event); break;
            case TouchPhase::stationary: break;
            }
        }
    }
}

}  // namespace ui
