/*
 * Finds touches by view or recognizer, passes unhandled touches along the responder chain and
 * keeps the process's one first responder. The default touch methods call the same method on
 * nextResponder(), so touches climb until a responder overrides it or the chain ends. The first
 * responder is a single shared weak reference, changed by becomeFirstResponder,
 * resignFirstResponder and forceResignFirstResponder. It owns nothing, so a destroyed responder
 * reads as none.
 */
#include "host/ui/responder.h"

#include <algorithm>

#include "host/ui/view.h"

namespace ui {

const fnd::Class& Touch::class_info() {
    static const fnd::Class cls = fnd::Class::make<Touch>("UITouch");
    return cls;
}

View* Touch::view() const { return view_.lock().get(); }
Window* Touch::window() const { return window_.lock().get(); }
void Touch::setWindow(const std::shared_ptr<Window>& w) { window_ = w; }
void Touch::setView(const std::shared_ptr<View>& v) { view_ = v; }

Point Touch::locationInView(const View* view) const {
    // Null as convertPointFromView's source stands for window space, in which location_ is kept.
    return view ? view->convertPointFromView(location_, nullptr) : location_;
}

Point Touch::previousLocationInView(const View* view) const {
    return view ? view->convertPointFromView(previous_, nullptr) : previous_;
}

const fnd::Class& Event::class_info() {
    static const fnd::Class cls = fnd::Class::make<Event>("UIEvent");
    return cls;
}

TouchSet Event::touchesForView(const View* view) const {
    TouchSet out;
    for (const TouchRef& t : all_)
        if (t->view() == view) out.push_back(t);
    return out;
}

TouchSet Event::touchesForGestureRecognizer(const GestureRecognizer* recognizer) const {
    TouchSet out;
    for (const TouchRef& t : all_)
        for (const auto& g : t->gestureRecognizers())
            if (g.lock().get() == recognizer) out.push_back(t);
    return out;
}

const fnd::Class& Responder::class_info() {
    static const fnd::Class cls = fnd::Class::make<Responder>("UIResponder");
    return cls;
}

void Responder::touchesBegan(const TouchSet& touches, const Event* event) {
    // A responder without a successor ends the climb, and the touches are dropped there.
    if (Responder* next = nextResponder()) next->touchesBegan(touches, event);
}

void Responder::touchesMoved(const TouchSet& touches, const Event* event) {
    if (Responder* next = nextResponder()) next->touchesMoved(touches, event);
}

void Responder::touchesEnded(const TouchSet& touches, const Event* event) {
    if (Responder* next = nextResponder()) next->touchesEnded(touches, event);
}

void Responder::touchesCancelled(const TouchSet& touches, const Event* event) {
    if (Responder* next = nextResponder()) next->touchesCancelled(touches, event);
}

namespace {
std::weak_ptr<fnd::Object>& first_responder() {
    static std::weak_ptr<fnd::Object> first;
    return first;
}
}  // namespace

Responder* Responder::firstResponder() {
    return static_cast<Responder*>(first_responder().lock().get());
}

void Responder::forceResignFirstResponder() {
    auto current = first_responder().lock();
    if (!current) return;
    // current keeps the object alive through the hook, and the place is emptied before it, so the
    // hook already finds no first responder.
    first_responder().reset();
    static_cast<Responder*>(current.get())->didResignFirstResponder();
}

bool Responder::isFirstResponder() const { return firstResponder() == this; }

bool Responder::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    // The old responder empties the place itself when it agrees; when it refuses, it stays first
    // and nothing changes here.
    if (Responder* current = firstResponder())
        if (!current->resignFirstResponder()) return false;
    first_responder() = weak_from_this();
    didBecomeFirstResponder();
    return true;
}

bool Responder::resignFirstResponder() {
    // Not being first already counts as resigned, so no hook runs.
    if (!isFirstResponder()) return true;
    if (!canResignFirstResponder()) return false;
    first_responder().reset();
    didResignFirstResponder();
    return true;
}

}  // namespace ui
