// Animations over the layer model. Changing a value changes the model at
// once; an animation only makes drawing show the way there on the clock
// (see Layer::presentation). A completion runs when the clock reaches
// begin + delay + duration, or at once with finished false when the
// animation is replaced under its key or removed.
//
// Transaction: an explicit layer transaction. Inside one, a change of a
// free layer's position, bounds, opacity, transform or background colour
// animates from the old value to the new over the transaction's duration
// (0.25 s unless set), unless actions are disabled; view layers animate
// only inside view animations (View::animateWithDuration and
// View::beginAnimations). The completion block runs once every animation
// the transaction made has stopped (at the next turn when it made none).
#pragma once

#include <functional>
#include <memory>

#include "host/ui/layer.h"

namespace ui {

class Transaction {
public:
    static void begin();
    static void commit();  // closes the innermost transaction
    static double animationDuration();
    static void setAnimationDuration(double seconds);
    static bool disableActions();
    static void setDisableActions(bool disable);
    static void setCompletionBlock(std::function<void()> completion);
    // The implicit animation a free layer's change makes now; none outside a transaction or with actions disabled.
    static bool implicitAnimation(Animation* out);
};

// Counts the animations of one transaction or view-animation block and
// calls done once all of them have stopped and the block is closed.
class AnimationGroup {
public:
    explicit AnimationGroup(std::function<void(bool finished)> done) : done_(std::move(done)) {}
    // Wraps an animation's did-stop so that the group hears of it.
    static void join(const std::shared_ptr<AnimationGroup>& group, Animation& animation);
    // The block is closed: done runs when the last animation stops (at the next turn when none was made).
    static void close(const std::shared_ptr<AnimationGroup>& group);
    void setDone(std::function<void(bool finished)> done) { done_ = std::move(done); }

private:
    void stopped(bool finished);
    void maybe_done();
    std::function<void(bool)> done_;
    int pending_ = 0;
    bool all_finished_ = true;
    bool closed_ = false;
    bool called_ = false;
};

// Whether an animation of the layer or of a layer below it is in flight at now.
bool animationsInFlight(const Layer& layer, double now);

// Values between two of the same kind at a fraction (an empty end is the model's).
AnimatedValue interpolate(const AnimatedValue& from, const AnimatedValue& to, float fraction);

}  // namespace ui
