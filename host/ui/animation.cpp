/*
 * Turns value changes made inside view-animation blocks and transactions into animations on
 * layers, and reports once a whole block has stopped. Each kind of block has its own stack, whose
 * top frame holds the settings in force. Every animation made joins the frame's group, which
 * counts it until it stops; committing pops the frame and closes the group, and the callback runs
 * when both have happened. The stacks and the enabled flag are global and have no lock, so they
 * belong to one thread.
 */
#include "host/ui/animation.h"

#include <vector>

#include "host/foundation/run_loop.h"
#include "host/ui/renderer.h"
#include "host/ui/screen.h"
#include "host/ui/view.h"

namespace ui {
namespace {

double clock_now() {
    fnd::RunLoop* loop = fnd::RunLoop::main();
    return loop ? loop->clock().now() : 0;
}

float mix(float a, float b, float t) { return a + (b - a) * t; }

// Runs call at the next turn of the main loop (at once when there is none).
void soon(std::function<void()> call) {
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->post(std::move(call));
    else call();
}

}  // namespace

bool animationsInFlight(const Layer& layer, double now) {
    for (const std::string& key : layer.animationKeys())
        if (const Animation* a = layer.animationForKey(key); a && a->inFlight(now)) return true;
    for (const auto& sub : layer.sublayers())
        if (animationsInFlight(*sub, now)) return true;
    return false;
}

AnimatedValue interpolate(const AnimatedValue& from, const AnimatedValue& to, float t) {
    // Ends of different kinds cannot be blended: the value stays at from and jumps at t = 1. Past
    // this line both hold the same kind, so std::get on to cannot throw.
    if (from.index() != to.index()) return t < 1 ? from : to;
    if (auto* a = std::get_if<float>(&from)) return mix(*a, std::get<float>(to), t);
    if (auto* a = std::get_if<Point>(&from)) {
        const Point& b = std::get<Point>(to);
        return Point{mix(a->x, b.x, t), mix(a->y, b.y, t)};
    }
    if (auto* a = std::get_if<Rect>(&from)) {
        const Rect& b = std::get<Rect>(to);
        return Rect(mix(a->origin.x, b.origin.x, t), mix(a->origin.y, b.origin.y, t),
                    mix(a->size.width, b.size.width, t), mix(a->size.height, b.size.height, t));
    }
    // Mixed entry by entry, not as an angle: over a half turn a and d go from 1 to -1 and are 0
    // midway, so the content shrinks to nothing and opens again.
    if (auto* a = std::get_if<AffineTransform>(&from)) {
        const AffineTransform& b = std::get<AffineTransform>(to);
        return AffineTransform{mix(a->a, b.a, t), mix(a->b, b.b, t), mix(a->c, b.c, t),
                               mix(a->d, b.d, t), mix(a->tx, b.tx, t), mix(a->ty, b.ty, t)};
    }
    if (auto* a = std::get_if<Color>(&from)) {
        const Color& b = std::get<Color>(to);
        if (a->pattern || b.pattern) return t < 1 ? *a : b;
        return Color::rgba(mix(a->red, b.red, t), mix(a->green, b.green, t), mix(a->blue, b.blue, t),
                           mix(a->alpha, b.alpha, t));
    }
    return to;
}

// ---- groups

void AnimationGroup::join(const std::shared_ptr<AnimationGroup>& group, Animation& animation) {
    // Has to run before the animation is moved into its layer, since it replaces didStop. The old
    // handler still runs first, and the captured pointer keeps the group alive as long as the new
    // handler exists.
    ++group->pending_;
    auto inner = std::move(animation.didStop);
    animation.didStop = [group, inner = std::move(inner)](bool finished) {
        if (inner) inner(finished);
        group->stopped(finished);
    };
}

void AnimationGroup::close(const std::shared_ptr<AnimationGroup>& group) {
    group->closed_ = true;
    // With nothing pending no stop will arrive to trigger the callback, so it is posted; with a
    // main loop it then runs after the commit has returned.
    if (group->pending_ == 0) soon([group] { group->maybe_done(); });
}

void AnimationGroup::stopped(bool finished) {
    if (!finished) all_finished_ = false;
    --pending_;
    maybe_done();
}

void AnimationGroup::maybe_done() {
    // An animation replaced inside its own block can bring the count to 0 before the block closes,
    // hence closed_. called_ keeps a second arrival at 0 from calling again.
    if (pending_ > 0 || !closed_ || called_) return;
    called_ = true;
    if (auto done = std::move(done_)) done(all_finished_);
}

// ---- transactions

namespace {

// Each begin starts from these defaults; a nested transaction takes nothing from the one around
// it.
struct TransactionFrame {
    double duration = 0.25;
    bool disable_actions = false;
    // Read when the last animation stops, so it may be set after the first change.
    std::shared_ptr<std::function<void()>> completion = std::make_shared<std::function<void()>>();
    std::shared_ptr<AnimationGroup> group;
};

std::vector<TransactionFrame>& transactions() {
    static auto* stack = new std::vector<TransactionFrame>();
    return *stack;
}

}  // namespace

void Transaction::begin() { transactions().emplace_back(); }

void Transaction::commit() {
    auto& stack = transactions();
    if (stack.empty()) return;
    // Off the stack before any callback: without a main loop the completion can run right here,
    // and a transaction it opens must not mix with this one.
    TransactionFrame frame = std::move(stack.back());
    stack.pop_back();
    if (frame.group) AnimationGroup::close(frame.group);
    else if (*frame.completion) soon(*frame.completion);
}

double Transaction::animationDuration() { return transactions().empty() ? 0.25 : transactions().back().duration; }

void Transaction::setAnimationDuration(double s) {
    if (!transactions().empty()) transactions().back().duration = s;
}

bool Transaction::disableActions() { return !transactions().empty() && transactions().back().disable_actions; }

void Transaction::setDisableActions(bool d) {
    if (!transactions().empty()) transactions().back().disable_actions = d;
}

void Transaction::setCompletionBlock(std::function<void()> completion) {
    if (!transactions().empty()) *transactions().back().completion = std::move(completion);
}

bool Transaction::implicitAnimation(Animation* out) {
    auto& stack = transactions();
    if (stack.empty() || stack.back().disable_actions) return false;
    TransactionFrame& f = stack.back();
    out->duration = f.duration;
    if (!f.group) {
        f.group = std::make_shared<AnimationGroup>([slot = f.completion](bool) {
            if (*slot) (*slot)();
        });
    }
    // From here the transaction waits for this animation, so the caller has to add it to a layer
    // or the completion stays pending.
    AnimationGroup::join(f.group, *out);
    return true;
}

// ---- view animations

namespace {

// Settings of one open block. Duration, delay and curve are copied into an animation when a value
// changes, while the completion, delegate and selector are read at commit.
struct ViewAnimationFrame {
    std::string id;
    double duration = 0.2;
    double delay = 0;
    TimingCurve curve = TimingCurve::ease_in_out;
    bool from_current = false;
    bool allow_interaction = false;
    fnd::WeakRef delegate;
    std::string did_stop;
    std::function<void(bool)> completion;
    std::shared_ptr<AnimationGroup> group;
};

std::vector<ViewAnimationFrame>& view_frames() {
    static auto* stack = new std::vector<ViewAnimationFrame>();
    return *stack;
}

bool& animations_enabled() {
    static bool enabled = true;
    return enabled;
}

// The pointer holds only until the next begin or commit, which may move or drop the frame.
ViewAnimationFrame* top_frame() { return view_frames().empty() ? nullptr : &view_frames().back(); }

TimingCurve curve_of(unsigned options) {
    // The curve is in bits 16 to 19: 0x20000 gives 2, ease_out; 0 and values above 3 give
    // ease_in_out.
    switch ((options >> 16) & 0xF) {
    case 1: return TimingCurve::ease_in;
    case 2: return TimingCurve::ease_out;
    case 3: return TimingCurve::linear;
    default: return TimingCurve::ease_in_out;
    }
}

void close_frame(ViewAnimationFrame frame) {
    std::string id = frame.id, selector = frame.did_stop;
    fnd::WeakRef delegate = frame.delegate;
    auto completion = std::move(frame.completion);
    // A block that changed nothing still gets a group, so that its completion is called.
    std::shared_ptr<AnimationGroup> group = frame.group ? frame.group : std::make_shared<AnimationGroup>(nullptr);
    // Set before close, which can lead to the call. The completion runs first, then the delegate
    // if it is still alive, with the id and the finished flag in one array.
    group->setDone([=](bool finished) {
        if (completion) completion(finished);
        if (auto d = delegate.lock(); d && !selector.empty())
            d->perform(selector, fnd::Value::array({fnd::Value(id), fnd::Value(finished)}));
    });
    AnimationGroup::close(group);
}

std::shared_ptr<AnimationGroup>& frame_group(ViewAnimationFrame& f) {
    if (!f.group) f.group = std::make_shared<AnimationGroup>(nullptr);
    return f.group;
}

void add_transition(View& view, TransitionType type, TransitionSubtype subtype, double duration,
                    const std::shared_ptr<AnimationGroup>& group) {
    Animation a;
    a.keyPath = "transition";
    a.transition = type;
    a.subtype = subtype;
    a.duration = duration;
    a.curve = TimingCurve::ease_in_out;
    if (group) AnimationGroup::join(group, a);
    view.layer().addAnimation(std::move(a), "transition");
}

TransitionType transition_of(unsigned options) {
    // Any nonzero value in bits 20 to 23 becomes a fade; 0 means no transition.
    return ((options >> 20) & 0xF) == 0 ? TransitionType::none : TransitionType::fade;
}

}  // namespace

void View::animate_change(const char* key, AnimatedValue from, AnimatedValue to) {
    ViewAnimationFrame* f = top_frame();
    if (!f || !animations_enabled() || from == to) return;
    Animation a;
    a.keyPath = key;
    if (f->from_current) {
        // Starts from what is drawn now: a view shown at 50 on its way from 0 to 100 and sent back
        // to 0 leaves from 50, where the model's value would make it jump to 100 first.
        Layer::Presentation p = layer_->presentation(clock_now());
        std::string k = key;
        if (k == "position") from = p.position;
        else if (k == "bounds") from = p.bounds;
        else if (k == "opacity") from = p.opacity;
        else if (k == "transform") from = p.transform;
        else if (k == "backgroundColor") from = p.background.value_or(Color::clear());
    }
    a.fromValue = std::move(from);
    a.toValue = std::move(to);
    a.duration = f->duration;
    a.delay = f->delay;
    a.curve = f->curve;
    a.allowsUserInteraction = f->allow_interaction;
    AnimationGroup::join(frame_group(*f), a);
    layer_->addAnimation(std::move(a), key);
}

void View::animateWithDuration(double duration, double delay, unsigned options,
                               const std::function<void()>& animations, std::function<void(bool)> completion) {
    beginAnimations();
    // All use of this reference comes before animations runs: a nested block pushes a frame and
    // may move the vector's storage.
    ViewAnimationFrame& f = view_frames().back();
    f.duration = duration;
    f.delay = delay;
    f.curve = curve_of(options);
    f.from_current = options & AnimationOptionBeginFromCurrentState;
    f.allow_interaction = options & AnimationOptionAllowUserInteraction;
    f.completion = std::move(completion);
    if (animations) animations();
    commitAnimations();
}

void View::beginAnimations(std::string animation_id) {
    ViewAnimationFrame f;
    f.id = std::move(animation_id);
    view_frames().push_back(std::move(f));
}

void View::setAnimationDuration(double s) {
    if (auto* f = top_frame()) f->duration = s;
}
void View::setAnimationDelay(double s) {
    if (auto* f = top_frame()) f->delay = s;
}
void View::setAnimationCurve(TimingCurve c) {
    if (auto* f = top_frame()) f->curve = c;
}
void View::setAnimationBeginsFromCurrentState(bool b) {
    if (auto* f = top_frame()) f->from_current = b;
}
void View::setAnimationDelegate(const fnd::Ref& d) {
    if (auto* f = top_frame()) f->delegate = d;
}
void View::setAnimationDidStopSelector(std::string s) {
    if (auto* f = top_frame()) f->did_stop = std::move(s);
}

void View::setAnimationTransition(TransitionType type, View* view, TransitionSubtype subtype) {
    ViewAnimationFrame* f = top_frame();
    if (!f || !view || type == TransitionType::none) return;
    // Takes only the duration from the block; its delay and curve do not apply to a transition.
    add_transition(*view, type, subtype, f->duration, frame_group(*f));
}

void View::commitAnimations() {
    auto& stack = view_frames();
    if (stack.empty()) return;
    ViewAnimationFrame f = std::move(stack.back());
    stack.pop_back();
    close_frame(std::move(f));
}

bool View::areAnimationsEnabled() { return animations_enabled(); }
// While off, animate_change makes no animation, so a value goes straight to its new state.
void View::setAnimationsEnabled(bool e) { animations_enabled() = e; }

void View::transitionWithView(View& view, double duration, unsigned options, const std::function<void()>& animations,
                              std::function<void(bool)> completion) {
    auto group = std::make_shared<AnimationGroup>(std::move(completion));
    TransitionType type = transition_of(options);
    if (type != TransitionType::none) add_transition(view, type, TransitionSubtype::from_left, duration, group);
    // The content changes at once; the transition shows the way.
    bool was = animations_enabled();
    animations_enabled() = false;
    if (animations) animations();
    // Puts back the earlier value and not true, so a call made while animations are off leaves
    // them off.
    animations_enabled() = was;
    AnimationGroup::close(group);
}

void View::transitionFromView(View& from, std::shared_ptr<View> to, double duration, unsigned options,
                              std::function<void(bool)> completion) {
    auto parent = from.superview();
    if (!parent) {
        // A view without a parent has nothing to swap: to is not inserted, and the completion
        // hears true.
        if (completion) soon([completion] { completion(true); });
        return;
    }
    // The parent may hold the last reference to from, which is still in use while it is taken out.
    auto keep = from.shared_from_this();
    transitionWithView(*parent, duration, options, [&] {
        // The index is found before the removal, so to takes the same place: in a, from, c it is
        // 1, giving a, to, c.
        const auto& subs = parent->subviews();
        size_t index = 0;
        while (index < subs.size() && subs[index].get() != &from) ++index;
        from.removeFromSuperview();
        if (to) parent->insertSubviewAtIndex(std::move(to), index);
    }, std::move(completion));
}

}  // namespace ui
