#include "host/ui/layer.h"

#include <algorithm>
#include <cstring>

#include "host/foundation/run_loop.h"

namespace ui {

const fnd::Class& Layer::class_info() {
    static const fnd::Class cls = fnd::Class::make<Layer>("CALayer");
    return cls;
}

Layer::~Layer() {
    for (auto& l : sublayers_) l->superlayer_ = nullptr;
}

Rect Layer::frame() const {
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
    Rect now = frame();
    position_.x += f.mid_x() - now.mid_x();
    position_.y += f.mid_y() - now.mid_y();
}

void Layer::setContentsPixels(int width, int height, int stride, const uint8_t* pixels) {
    if (width <= 0 || height <= 0 || !pixels || stride < width * 4) {
        contents_.reset();
        return;
    }
    auto b = Bitmap::make(width, height);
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
    index = std::min(index, sublayers_.size());
    sublayers_.insert(sublayers_.begin() + long(index), layer);
    layer->superlayer_ = this;
}

void Layer::addSublayer(std::shared_ptr<Layer> layer) { insertSublayer(std::move(layer), sublayers_.size() + 1); }

void Layer::insertSublayerBelow(std::shared_ptr<Layer> layer, const Layer* sibling) {
    if (!layer) return;
    std::shared_ptr<Layer> keep = layer;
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
    for (const Layer* l = this; l->superlayer_; l = l->superlayer_) p = l->to_super(p);
    return other ? other->convertPointFromLayer(p, nullptr) : p;
}

Point Layer::convertPointFromLayer(Point p, const Layer* other) const {
    if (other) p = other->convertPointToLayer(p, nullptr);
    std::vector<const Layer*> chain;
    for (const Layer* l = this; l->superlayer_; l = l->superlayer_) chain.push_back(l);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->from_super(p);
    return p;
}

void Layer::addAnimation(Animation animation, const std::string& key) {
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) animation.beginTime = loop->clock().now();
    if (!animations_.count(key)) animation_order_.push_back(key);
    animations_.insert_or_assign(key, std::move(animation));
}

void Layer::removeAnimationForKey(const std::string& key) {
    if (!animations_.erase(key)) return;
    animation_order_.erase(std::find(animation_order_.begin(), animation_order_.end(), key));
}

void Layer::removeAllAnimations() {
    animations_.clear();
    animation_order_.clear();
}

const Animation* Layer::animationForKey(const std::string& key) const {
    auto it = animations_.find(key);
    return it == animations_.end() ? nullptr : &it->second;
}

std::vector<std::string> Layer::animationKeys() const { return animation_order_; }

bool Layer::animationBlocksTouches(double now) const {
    for (const auto& [key, a] : animations_)
        if (a.inFlight(now) && !a.allowsUserInteraction) return true;
    return false;
}

}  // namespace ui
