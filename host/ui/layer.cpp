/*
 * Keeps a tree of layers with their geometry, contents and running animations. A parent shares
 * ownership of its sublayers, while superlayer_ is a plain pointer back. Setters such as
 * setPosition store the new model value at once and may add an animation from the old one;
 * presentation computes what shows at a given time and leaves the model alone. animations_,
 * animation_order_ and serials_ hold the same keys and must change together.
 */
#include "host/ui/layer.h"

#include "host/ui/animation.h"
#include "host/ui/renderer.h"
#include "host/ui/screen.h"

#include <algorithm>
#include <cstring>

#include "host/foundation/run_loop.h"

namespace ui {

const fnd::Class& Layer::class_info() {
    static const fnd::Class cls = fnd::Class::make<Layer>("CALayer");
    return cls;
}

Layer::~Layer() {
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->cancel_calls(this);
    // A sublayer that is also owned elsewhere outlives this layer, so its pointer back must be
    // cleared.
    for (auto& l : sublayers_) l->superlayer_ = nullptr;
}

Rect Layer::frame() const {
    // The rectangle is laid out around the anchor point, which position_ then places in the
    // superlayer. With anchor (0.5, 0.5), size 100 x 40 and position (70, 50), local starts at
    // (-50, -20) and the frame at (20, 30). The bounds origin plays no part.
    Rect local(-anchor_.x * bounds_.size.width, -anchor_.y * bounds_.size.height, bounds_.size.width,
               bounds_.size.height);
    Rect r = transform_.apply(local);
    r.origin.x += position_.x;
    r.origin.y += position_.y;
    return r;
}

void Layer::setFrame(const Rect& f) {
    if (transform_.is_identity()) {
        bounds_.size = f.size;
        position_ = Point{f.origin.x + anchor_.x * f.size.width, f.origin.y + anchor_.y * f.size.height};
        return;
    }
    // Under a transform the bounds keep their size; the layer only moves until its centre meets
    // that of the new frame.
    Rect now = frame();
    position_.x += f.mid_x() - now.mid_x();
    position_.y += f.mid_y() - now.mid_y();
}

void Layer::setContentsPixels(int width, int height, int stride, const uint8_t* pixels) {
    // Unusable input clears the contents. A stride shorter than a row of 4-byte pixels would make
    // the copy below run past the row.
    if (width <= 0 || height <= 0 || !pixels || stride < width * 4) {
        contents_.reset();
        return;
    }
    auto b = Bitmap::make(width, height);
    // Copied row by row because the two strides may differ; padding at the end of a source row is
    // left out.
    for (int y = 0; y < height; ++y)
        std::memcpy(b->pixels.data() + size_t(y) * b->stride, pixels + size_t(y) * size_t(stride), size_t(width) * 4);
    contents_ = Image::with_bitmap(b, contents_scale_);
}

void Layer::detach(Layer* child) {
    auto it = std::find_if(sublayers_.begin(), sublayers_.end(), [&](auto& l) { return l.get() == child; });
    if (it != sublayers_.end()) sublayers_.erase(it);
}

void Layer::insertSublayer(std::shared_ptr<Layer> layer, size_t index) {
    if (!layer || layer.get() == this) return;
    std::shared_ptr<Layer> keep = layer;
    if (layer->superlayer_) layer->superlayer_->detach(layer.get());
    // The index counts places after the layer has left its old parent, which may be this one.
    // Moving A to 2 in A, B, C leaves B, C and gives B, C, A. Larger indexes mean the end.
    index = std::min(index, sublayers_.size());
    sublayers_.insert(sublayers_.begin() + long(index), layer);
    layer->superlayer_ = this;
}

void Layer::addSublayer(std::shared_ptr<Layer> layer) { insertSublayer(std::move(layer), sublayers_.size() + 1); }

void Layer::insertSublayerBelow(std::shared_ptr<Layer> layer, const Layer* sibling) {
    if (!layer) return;
    std::shared_ptr<Layer> keep = layer;
    // Taken out before the search, so that the sibling's index fits the shortened list: A put
    // below C in A, B, C goes to index 1 of B, C. An unknown sibling means the end.
    if (layer->superlayer_) layer->superlayer_->detach(layer.get());
    auto it = std::find_if(sublayers_.begin(), sublayers_.end(), [&](auto& l) { return l.get() == sibling; });
    insertSublayer(layer, size_t(it - sublayers_.begin()));
}

void Layer::insertSublayerAbove(std::shared_ptr<Layer> layer, const Layer* sibling) {
    if (!layer) return;
    std::shared_ptr<Layer> keep = layer;
    if (layer->superlayer_) layer->superlayer_->detach(layer.get());
    auto it = std::find_if(sublayers_.begin(), sublayers_.end(), [&](auto& l) { return l.get() == sibling; });
    insertSublayer(layer, it == sublayers_.end() ? sublayers_.size() : size_t(it - sublayers_.begin()) + 1);
}

void Layer::removeFromSuperlayer() {
    if (!superlayer_) return;
    Layer* parent = superlayer_;
    superlayer_ = nullptr;
    parent->detach(this);  // may drop the last owner of this layer: touch nothing after
}

// The bounds origin is subtracted first, so changing it shifts the content inside the layer.
// from_super undoes these steps in reverse order.
Point Layer::to_super(Point p) const {
    Point v{p.x - bounds_.origin.x - anchor_.x * bounds_.size.width,
            p.y - bounds_.origin.y - anchor_.y * bounds_.size.height};
    Point t = transform_.apply(v);
    return Point{t.x + position_.x, t.y + position_.y};
}

Point Layer::from_super(Point p) const {
    Point v = transform_.inverted().apply(Point{p.x - position_.x, p.y - position_.y});
    return Point{v.x + bounds_.origin.x + anchor_.x * bounds_.size.width,
                 v.y + bounds_.origin.y + anchor_.y * bounds_.size.height};
}

Point Layer::convertPointToLayer(Point p, const Layer* other) const {
    // Climbs to the root layer, whose coordinates are the common ground, then lets other come down
    // from there. The root's own position and transform are not applied. Without other, the result
    // stays in root coordinates.
    for (const Layer* l = this; l->superlayer_; l = l->superlayer_) p = l->to_super(p);
    return other ? other->convertPointFromLayer(p, nullptr) : p;
}

Point Layer::convertPointFromLayer(Point p, const Layer* other) const {
    if (other) p = other->convertPointToLayer(p, nullptr);
    // The chain is gathered from this layer upwards but walked backwards, since the point starts
    // in root coordinates and must pass each parent before its child.
    std::vector<const Layer*> chain;
    for (const Layer* l = this; l->superlayer_; l = l->superlayer_) chain.push_back(l);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->from_super(p);
    return p;
}

float Animation::progress(double now) const {
    double start = beginTime + delay;
    // Time up to the end of the delay gives 0, even when the duration is 0; such an animation then
    // jumps straight to 1.
    if (now <= start) return 0;
    if (duration <= 0 || now >= start + duration) return 1;
    float t = float((now - start) / duration);
    switch (curve) {
    case TimingCurve::ease_in: return t * t;
    case TimingCurve::ease_out: return t * (2 - t);
    // Two parabolas that meet at the middle: 0.25 gives 0.125 and 0.75 gives 0.875.
    case TimingCurve::ease_in_out: return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    default: return t;
    }
}

namespace {
double clock_now() {
    fnd::RunLoop* loop = fnd::RunLoop::main();
    return loop ? loop->clock().now() : 0;
}
uint64_t next_serial() {
    static uint64_t serial = 0;
    return ++serial;
}
// The handler is moved out before it is called, so it runs at most once. Callers pass an animation
// already taken out of the layer's maps, so a handler may add or remove animations itself.
void stop(Animation& a, bool finished) {
    if (auto call = std::move(a.didStop)) {
        a.didStop = nullptr;
        call(finished);
    }
}
}  // namespace

void Layer::addAnimation(Animation animation, const std::string& key) {
    fnd::RunLoop* loop = fnd::RunLoop::main();
    animation.beginTime = clock_now();
    // A transition needs a picture of the layer as it was, so the content is rendered now unless
    // the caller gave one. A layer without area gets none, and transitionInFlight then passes it
    // over.
    if (animation.transition != TransitionType::none && !animation.transitionFrom) {
        Size size = bounds_.size;
        float scale = Screen::main().scale();
        if (size.width > 0 && size.height > 0) {
            auto bitmap = Renderer::renderLayerContent(*this, scale);
            animation.transitionFrom = Image::with_bitmap(bitmap, scale);
        }
    }
    // Tells this animation from an earlier one under the same key, whose delayed call is still
    // pending. When that call fires, finished sees a different serial and leaves the new animation
    // running.
    uint64_t serial = next_serial();
    auto old = animations_.find(key);
    Animation replaced;
    bool had = old != animations_.end();
    // A replaced key keeps its place in the order, so it is listed once.
    if (had) replaced = std::move(old->second);
    else animation_order_.push_back(key);
    animations_.insert_or_assign(key, std::move(animation));
    serials_[key] = serial;
    if (loop) {
        const Animation& a = animations_[key];
        // The call must not keep the layer alive, hence the weak pointer; passing this as the
        // owner lets the destructor cancel it.
        std::weak_ptr<Object> weak = weak_from_this();
        loop->call_after(a.delay + a.duration, [weak, key, serial] {
            if (auto self = std::static_pointer_cast<Layer>(weak.lock())) self->finished(key, serial);
        }, this, fnd::Modes::common);
    }
    // Told last, when the new animation is fully in place and the handler can look at the layer.
    if (had) stop(replaced, false);
}

void Layer::finished(const std::string& key, uint64_t serial) {
    auto it = animations_.find(key);
    if (it == animations_.end() || serials_[key] != serial) return;
    Animation a = std::move(it->second);
    animations_.erase(it);
    serials_.erase(key);
    animation_order_.erase(std::find(animation_order_.begin(), animation_order_.end(), key));
    stop(a, true);
}

void Layer::removeAnimationForKey(const std::string& key) {
    auto it = animations_.find(key);
    if (it == animations_.end()) return;
    Animation a = std::move(it->second);
    animations_.erase(it);
    serials_.erase(key);
    animation_order_.erase(std::find(animation_order_.begin(), animation_order_.end(), key));
    stop(a, false);
}

void Layer::removeAllAnimations() {
    std::map<std::string, Animation> gone;
    // Emptied before any handler runs, so animations added by a handler survive.
    gone.swap(animations_);
    serials_.clear();
    animation_order_.clear();
    for (auto& [key, a] : gone) stop(a, false);
}

const Animation* Layer::animationForKey(const std::string& key) const {
    // The pointer leads into the map and must not be kept once this key is replaced or removed.
    auto it = animations_.find(key);
    return it == animations_.end() ? nullptr : &it->second;
}

std::vector<std::string> Layer::animationKeys() const { return animation_order_; }

Layer::Presentation Layer::presentation(double now) const {
    Presentation p{position_, bounds_, opacity_, transform_, background_};
    // Applied in the order the keys were added, each starting from the result of those before, so
    // a later one on the same property builds on or overrides an earlier one.
    for (const std::string& key : animation_order_) {
        const Animation& a = animations_.at(key);
        if (!a.inFlight(now) || a.transition != TransitionType::none) continue;
        float t = a.progress(now);
        auto value = [&](const AnimatedValue& model) {
            // Index 0 means the end was not set, and the current value stands in: with only a
            // fromValue of 0 and a model opacity of 1, the layer goes from 0 to 1.
            AnimatedValue from = a.fromValue.index() ? a.fromValue : model;
            AnimatedValue to = a.toValue.index() ? a.toValue : model;
            return interpolate(from, to, t);
        };
        if (a.keyPath == "position" && a.path) {
            p.position = a.path->at(t);
        } else if (a.keyPath == "position") {
            // A value of another type than the property's is ignored.
            if (auto v = value(p.position); auto* q = std::get_if<Point>(&v)) p.position = *q;
        } else if (a.keyPath == "bounds") {
            if (auto v = value(p.bounds); auto* q = std::get_if<Rect>(&v)) p.bounds = *q;
        } else if (a.keyPath == "opacity") {
            if (auto v = value(p.opacity); auto* q = std::get_if<float>(&v)) p.opacity = *q;
        } else if (a.keyPath == "transform") {
            if (auto v = value(p.transform); auto* q = std::get_if<AffineTransform>(&v)) p.transform = *q;
        } else if (a.keyPath == "backgroundColor") {
            AnimatedValue model = p.background ? AnimatedValue(*p.background) : AnimatedValue(Color::clear());
            if (auto v = value(model); auto* q = std::get_if<Color>(&v)) p.background = *q;
        }
    }
    return p;
}

const Animation* Layer::transitionInFlight(double now) const {
    for (const std::string& key : animation_order_) {
        const Animation& a = animations_.at(key);
        if (a.transition != TransitionType::none && a.inFlight(now) && a.transitionFrom) return &a;
    }
    return nullptr;
}

void Layer::implicit(const char* key, AnimatedValue from, AnimatedValue to) {
    // Layers with a delegate get no implicit animation, nor does a change to an equal value.
    if (delegate_ || from == to) return;
    Animation a;
    if (!Transaction::implicitAnimation(&a)) return;
    a.keyPath = key;
    a.fromValue = std::move(from);
    a.toValue = std::move(to);
    // The property name is also the key, so a second change replaces the animation still running
    // for the first.
    addAnimation(std::move(a), key);
}

void Layer::setBounds(const Rect& r) {
    Rect old = bounds_;
    bounds_ = r;
    implicit("bounds", old, r);
}

void Layer::setPosition(Point p) {
    Point old = position_;
    position_ = p;
    implicit("position", old, p);
}

void Layer::setAffineTransform(const AffineTransform& t) {
    AffineTransform old = transform_;
    transform_ = t;
    implicit("transform", old, t);
}

void Layer::setOpacity(float o) {
    float old = opacity_;
    opacity_ = o;
    implicit("opacity", old, o);
}

void Layer::setBackgroundColor(std::optional<Color> c) {
    // No background counts as clear, so a colour can fade in from nothing or out to it.
    Color old = background_.value_or(Color::clear());
    background_ = std::move(c);
    implicit("backgroundColor", old, background_.value_or(Color::clear()));
}

bool Layer::animationBlocksTouches(double now) const {
    // One running animation that does not allow interaction is enough to block touches.
    for (const auto& [key, a] : animations_)
        if (a.inFlight(now) && !a.allowsUserInteraction) return true;
    return false;
}

}  // namespace ui
