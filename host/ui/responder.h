// Responder, Touch and Event: what touches are made of and where they go.
//
// A touch is one finger from its first contact to its lift: the view it
// first hit, its window, its phase, its tap count and where it is now and
// was at the event before, in the window's space. An event carries the
// touches that changed in one step and all that are down.
//
// Responders form a chain: a view answers its controller (when one is set)
// and then its superview; a window answers the application. A touch method
// a responder does not override passes the touches to the next responder.
// One responder at a time is first: it takes typed text.
#pragma once

#include <memory>
#include <vector>

#include "host/foundation/object.h"
#include "host/ui/geometry.h"

namespace ui {

class View;
class Window;
class GestureRecognizer;

enum class TouchPhase { began, moved, stationary, ended, cancelled };

class Touch : public fnd::Subclass<Touch> {
public:
    static const fnd::Class& class_info();  // "UITouch"

    TouchPhase phase() const { return phase_; }
    int tapCount() const { return tap_count_; }
    double timestamp() const { return timestamp_; }
    // The view the touch began on; null once it is gone.
    View* view() const;
    Window* window() const;
    // Where the finger is, and was at the event before, in view's bounds space (null: the window's).
    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;
    const std::vector<std::weak_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }

    // What a touch source (the driver, the window) fills in.
    void setPhase(TouchPhase p) { phase_ = p; }
    void setTapCount(int n) { tap_count_ = n; }
    void setTimestamp(double t) { timestamp_ = t; }
    void moveTo(Point in_window) { previous_ = location_, location_ = in_window; }
    void setInitialLocation(Point in_window) { previous_ = location_ = in_window; }
    void setWindow(const std::shared_ptr<Window>& w);
    void setView(const std::shared_ptr<View>& v);
    Point windowLocation() const { return location_; }

private:
    friend class Window;
    friend class GestureRecognizer;
    TouchPhase phase_ = TouchPhase::began;
    int tap_count_ = 1;
    double timestamp_ = 0;
    Point location_, previous_;
    std::weak_ptr<View> view_;
    std::weak_ptr<Window> window_;
    std::vector<std::weak_ptr<GestureRecognizer>> recognizers_;
    bool delivered_to_view_ = false;  // the view saw it begin and was not cancelled
    bool for_view_ = true;            // false: a second touch on a view without multiple touch
    bool held_ = false;               // its beginning waits out a scroll view's content-touch delay
};

using TouchRef = std::shared_ptr<Touch>;
using TouchSet = std::vector<TouchRef>;

class Event : public fnd::Subclass<Event> {
public:
    static const fnd::Class& class_info();  // "UIEvent"

    Event() = default;
    Event(TouchSet changed, TouchSet all, double timestamp)
        : changed_(std::move(changed)), all_(std::move(all)), timestamp_(timestamp) {}

    double timestamp() const { return timestamp_; }
    // Every touch down (or lifting) at this event.
    const TouchSet& allTouches() const { return all_; }
    // Those that changed at this event.
    const TouchSet& changedTouches() const { return changed_; }
    TouchSet touchesForView(const View* view) const;
    TouchSet touchesForGestureRecognizer(const GestureRecognizer* recognizer) const;

private:
    TouchSet changed_, all_;
    double timestamp_ = 0;
};

class Responder : public fnd::Subclass<Responder> {
public:
    static const fnd::Class& class_info();  // "UIResponder"

    virtual Responder* nextResponder() const { return nullptr; }

    virtual void touchesBegan(const TouchSet& touches, const Event* event);
    virtual void touchesMoved(const TouchSet& touches, const Event* event);
    virtual void touchesEnded(const TouchSet& touches, const Event* event);
    virtual void touchesCancelled(const TouchSet& touches, const Event* event);

    // First responder: a responder that can become it takes the place from
    // the one there, which is asked to resign first (and may refuse).
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    // The first responder now; null when none.
    static Responder* firstResponder();
    // Takes the place from the first responder without asking it.
    static void forceResignFirstResponder();

protected:
    // Around a change of the first responder to or from this one.
    virtual void didBecomeFirstResponder() {}
    virtual void didResignFirstResponder() {}
};

}  // namespace ui
