// Gesture recognisers. A recogniser sits on a view and sees, before the
// view does, every touch that begins on that view or below it (unless its
// delegate refuses the touch). It moves through its states in one place,
// setState: possible, then began, changed and ended (continuous gestures)
// or straight to ended (discrete ones, "recognised"), or to cancelled or
// failed. Began, changed, ended and cancelled send the actions (target and
// selector, the recogniser as the argument) in the order added. Once it
// is over and its touches are up it is reset to possible.
//
// When one recognises (begins, or ends from possible) it cancels the
// view's touches (cancelsTouchesInView) and makes every other recogniser
// on the same touches that is still possible fail, unless a delegate of
// either allows both at once; one that must wait for another to fail
// (requireGestureRecognizerToFail) holds its recognition until that one
// fails, and fails when that one recognises. The delegate is asked, for
// each touch, whether to receive it, and before recognising whether to begin.
//
// Thresholds: tap 10-point slop, taps at most 0.35 s apart; swipe 50 points
// along its direction within 0.5 s, cross motion under half of it; pan
// begins after 10 points, its translation counted from the first touch,
// its velocity over the last 0.1 s; pinch begins once the distance between
// the fingers changes by 10 points; long press 0.5 s within 10 points.
#pragma once

#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/foundation/object.h"
#include "host/ui/geometry.h"
#include "host/ui/responder.h"

namespace ui {

class View;

enum class GestureState { possible, began, changed, ended, cancelled, failed };
constexpr GestureState GestureRecognized = GestureState::ended;
const char* gesture_state_name(GestureState state);

// The delegate protocol; every operation is optional and answers yes by default.
class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer& recognizer, Touch& touch) {
        (void)recognizer, (void)touch;
        return true;
    }
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
        (void)recognizer;
        return true;
    }
    // Answers no by default: one recognition at a time.
    virtual bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer& recognizer,
                                                               GestureRecognizer& other) {
        (void)recognizer, (void)other;
        return false;
    }
};

class GestureRecognizer : public fnd::Subclass<GestureRecognizer> {
public:
    static const fnd::Class& class_info();  // "UIGestureRecognizer"

    GestureRecognizer() = default;
    GestureRecognizer(const fnd::Ref& target, std::string action) { addTarget(target, std::move(action)); }
    ~GestureRecognizer() override;

    // Actions: the target's operation by selector, held weakly; or a call.
    void addTarget(const fnd::Ref& target, std::string action);
    void removeTarget(const fnd::Object* target, const std::string& action = "");
    void addAction(std::function<void(GestureRecognizer&)> call);

    GestureState state() const { return state_; }
    View* view() const { return view_; }
    bool isEnabled() const { return enabled_; }
    // Off while a gesture is under way cancels it.
    void setEnabled(bool e);
    bool cancelsTouchesInView() const { return cancels_touches_; }
    void setCancelsTouchesInView(bool c) { cancels_touches_ = c; }
    void setDelegate(std::weak_ptr<GestureRecognizerDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
    void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);

    // The centroid of the touches down (the last one when they are up), in view's space (null: the window's).
    Point locationInView(const View* view) const;
    size_t numberOfTouches() const { return touches_.size(); }
    Point locationOfTouch(size_t index, const View* view) const;

    // What the window calls: whether a new touch may come to this
    // recogniser (it is enabled, not holding a recognition, not over, and
    // its delegate takes it), then the touches of each step.
    bool acceptsTouch(Touch& touch);
    void receive(TouchPhase phase, const TouchSet& touches, const Event& event);
    void attachView(View* view) { view_ = view; }

    std::string description() const override;

protected:
    virtual void touchesBegan(const TouchSet& touches, const Event& event) { (void)touches, (void)event; }
    virtual void touchesMoved(const TouchSet& touches, const Event& event) { (void)touches, (void)event; }
    virtual void touchesEnded(const TouchSet& touches, const Event& event) { (void)touches, (void)event; }
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);
    // Back to the start; subclasses clear their own fields and call this.
    virtual void reset();
    // The one place the state changes.
    void setState(GestureState s);
    // The touches down on this recogniser now.
    const TouchSet& touches() const { return touches_; }
    Point centroid() const;  // in the window's space
    double now() const;
    // Runs call after delay seconds on the main loop unless the recogniser is reset first.
    void after(double delay, std::function<void()> call);
    // A vector in the window's space as seen in view's space, and back.
    static Point vectorInView(Point v, const View* view);
    static Point vectorFromView(Point v, const View* view);

private:
    struct Target {
        fnd::WeakRef target;
        std::string action;
        std::function<void(GestureRecognizer&)> call;
    };
    bool active() const { return state_ == GestureState::began || state_ == GestureState::changed; }
    bool may_recognise_with(GestureRecognizer& other);
    void transition(GestureState s);
    void send_actions();
    void cancel_view_touches();
    void required_changed(GestureRecognizer& required);
    // Resets once the gesture is over and its touches are up.
    void settle_after_input();

    GestureState state_ = GestureState::possible;
    std::optional<GestureState> held_;  // recognised, waiting for a required recogniser to fail
    View* view_ = nullptr;
    bool enabled_ = true;
    bool cancels_touches_ = true;
    std::weak_ptr<GestureRecognizerDelegate> delegate_;
    std::vector<Target> targets_;
    std::vector<std::weak_ptr<GestureRecognizer>> required_;   // must fail first
    std::vector<std::weak_ptr<GestureRecognizer>> dependents_; // wait for this to fail
    TouchSet touches_;
    Point last_location_;
};

// Tap: numberOfTapsRequired taps of numberOfTouchesRequired fingers, each
// finger within 10 points of where it came down, each tap beginning at
// most 0.35 s after the one before ended.
class TapGestureRecognizer : public fnd::Subclass<TapGestureRecognizer, GestureRecognizer> {
public:
    static const fnd::Class& class_info();  // "UITapGestureRecognizer"
    using Subclass::Subclass;

    int numberOfTapsRequired() const { return taps_required_; }
    void setNumberOfTapsRequired(int n) { taps_required_ = n < 1 ? 1 : n; }
    int numberOfTouchesRequired() const { return touches_required_; }
    void setNumberOfTouchesRequired(int n) { touches_required_ = n < 1 ? 1 : n; }

    static constexpr float kSlop = 10;
    static constexpr double kTapInterval = 0.35;

protected:
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void reset() override;

private:
    int taps_required_ = 1;
    int touches_required_ = 1;
    int taps_ = 0;         // taps completed
    size_t most_down_ = 0; // fingers down at once in this tap
    std::vector<std::pair<const Touch*, Point>> starts_;
};

enum SwipeDirection : unsigned {
    SwipeDirectionRight = 1 << 0,
    SwipeDirectionLeft = 1 << 1,
    SwipeDirectionUp = 1 << 2,
    SwipeDirectionDown = 1 << 3,
};

// Swipe: numberOfTouchesRequired fingers moving 50 points along one of its
// directions within 0.5 s with the cross motion under half of that.
class SwipeGestureRecognizer : public fnd::Subclass<SwipeGestureRecognizer, GestureRecognizer> {
public:
    static const fnd::Class& class_info();  // "UISwipeGestureRecognizer"
    using Subclass::Subclass;

    unsigned direction() const { return direction_; }
    void setDirection(unsigned d) { direction_ = d; }
    int numberOfTouchesRequired() const { return touches_required_; }
    void setNumberOfTouchesRequired(int n) { touches_required_ = n < 1 ? 1 : n; }

    static constexpr float kDistance = 50;
    static constexpr double kDuration = 0.5;

protected:
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void reset() override;

private:
    unsigned direction_ = SwipeDirectionRight;
    int touches_required_ = 1;
    bool started_ = false;
    Point start_;
    double start_time_ = 0;
};

// Pan: begins once the centroid of minimum..maximum fingers is 10 points
// from where it came down; the translation counts from there (settable),
// the velocity is that of the last 0.1 s, in points per second.
class PanGestureRecognizer : public fnd::Subclass<PanGestureRecognizer, GestureRecognizer> {
public:
    static const fnd::Class& class_info();  // "UIPanGestureRecognizer"
    using Subclass::Subclass;

    unsigned minimumNumberOfTouches() const { return min_touches_; }
    void setMinimumNumberOfTouches(unsigned n) { min_touches_ = n < 1 ? 1 : n; }
    unsigned maximumNumberOfTouches() const { return max_touches_; }
    void setMaximumNumberOfTouches(unsigned n) { max_touches_ = n; }

    Point translationInView(const View* view) const;
    void setTranslation(Point translation, const View* view);
    Point velocityInView(const View* view) const;

    static constexpr float kHysteresis = 10;
    static constexpr double kVelocityWindow = 0.1;

protected:
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void reset() override;

private:
    void sample();
    void rebase(Point old_centroid);

    unsigned min_touches_ = 1;
    unsigned max_touches_ = std::numeric_limits<unsigned>::max();
    Point start_;  // where the translation counts from, in the window's space
    Point last_;
    std::deque<std::pair<double, Point>> samples_;
};

// Pinch: two fingers; begins once their distance has changed by 10 points.
// The scale is the distance over the distance at the start (settable), the
// velocity the change of scale per second over the last 0.1 s.
class PinchGestureRecognizer : public fnd::Subclass<PinchGestureRecognizer, GestureRecognizer> {
public:
    static const fnd::Class& class_info();  // "UIPinchGestureRecognizer"
    using Subclass::Subclass;

    float scale() const;
    void setScale(float s);
    float velocity() const;

    static constexpr float kHysteresis = 10;

protected:
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void reset() override;

private:
    float distance() const;

    float start_distance_ = 0; // when the second finger came down
    float base_ = 0;           // the distance at which the scale is 1
    float last_distance_ = 0;
    std::deque<std::pair<double, float>> samples_;
};

// Long press: numberOfTouchesRequired fingers held minimumPressDuration
// within allowableMovement points; then every move changes it.
class LongPressGestureRecognizer : public fnd::Subclass<LongPressGestureRecognizer, GestureRecognizer> {
public:
    static const fnd::Class& class_info();  // "UILongPressGestureRecognizer"
    using Subclass::Subclass;

    double minimumPressDuration() const { return duration_; }
    void setMinimumPressDuration(double d) { duration_ = d; }
    float allowableMovement() const { return movement_; }
    void setAllowableMovement(float m) { movement_ = m; }
    int numberOfTouchesRequired() const { return touches_required_; }
    void setNumberOfTouchesRequired(int n) { touches_required_ = n < 1 ? 1 : n; }

protected:
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void reset() override;

private:
    double duration_ = 0.5;
    float movement_ = 10;
    int touches_required_ = 1;
    bool waiting_ = false;
    Point start_;
};

}  // namespace ui
