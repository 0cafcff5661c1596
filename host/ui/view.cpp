/*
 * Keeps a tree of views in step with a tree of layers: a view's geometry, opacity and picture live
 * in its layer, and changes of the view tree are repeated among the layers. Geometry setters take
 * a snapshot, change the layer and let geometry_changed() do the rest. Inserts and moves go
 * through insert_at(), which also runs the hooks. A parent owns its subviews; the link back is
 * weak. Requests for layout or drawing set a flag and have the window post one pass, which lays
 * out and then draws.
 */
#include "host/ui/view.h"

#include <algorithm>
#include <cmath>

#include "host/foundation/run_loop.h"
#include "host/ui/graphics.h"
#include "host/ui/screen.h"

namespace ui {

ContentsGravity gravity_for(ContentMode mode) {
    switch (mode) {
    case ContentMode::scale_aspect_fit: return ContentsGravity::resize_aspect;
    case ContentMode::scale_aspect_fill: return ContentsGravity::resize_aspect_fill;
    case ContentMode::center: return ContentsGravity::center;
    case ContentMode::top: return ContentsGravity::top;
    case ContentMode::bottom: return ContentsGravity::bottom;
    case ContentMode::left: return ContentsGravity::left;
    case ContentMode::right: return ContentsGravity::right;
    case ContentMode::top_left: return ContentsGravity::top_left;
    case ContentMode::top_right: return ContentsGravity::top_right;
    case ContentMode::bottom_left: return ContentsGravity::bottom_left;
    case ContentMode::bottom_right: return ContentsGravity::bottom_right;
    // ContentMode::redraw ends up here too; geometry_changed() does the redrawing for it.
    default: return ContentsGravity::resize;
    }
}

const fnd::Class& View::class_info() {
    static const fnd::Class cls = fnd::Class::make<View, Responder>("UIView");
    return cls;
}

View::View() : View(Layer::layer()) {}

// Null gives a fresh layer. The layer's link back is a plain pointer, which the destructor clears
// because the layer may be held elsewhere and live on.
View::View(std::shared_ptr<Layer> layer) : layer_(layer ? std::move(layer) : Layer::layer()) { layer_->delegate_ = this; }

View::View(const Rect& frame) : View() { layer_->setFrame(frame); }

View::~View() {
    layer_->delegate_ = nullptr;
    for (auto& v : subviews_) v->superview_.reset();
}

View::GeometryBefore View::geometry() const { return {frame(), bounds(), center(), transform()}; }

// Compares with the snapshot, as one setter can alter several values: a new frame may change
// bounds and centre too. Subviews are resized before observers are told, so an observer finds them
// in place. A change of the bounds origin alone resizes no subviews and asks for no layout.
void View::geometry_changed(const GeometryBefore& before) {
    GeometryBefore now = geometry();
    if (now.bounds.size != before.bounds.size) {
        resize_subviews(before.bounds.size);
        setNeedsLayout();
        if (content_mode_ == ContentMode::redraw) setNeedsDisplay();
    }
    if (now.center != before.center) animate_change("position", before.center, now.center);
    if (now.bounds != before.bounds) animate_change("bounds", before.bounds, now.bounds);
    if (now.transform != before.transform) animate_change("transform", before.transform, now.transform);
    if (now.frame != before.frame) notifyObservers("frame", before.frame, now.frame);
    if (now.bounds != before.bounds) notifyObservers("bounds", before.bounds, now.bounds);
    if (now.center != before.center) notifyObservers("center", before.center, now.center);
    if (now.transform != before.transform) notifyObservers("transform", before.transform, now.transform);
}

void View::setFrame(const Rect& f) {
    GeometryBefore before = geometry();
    layer_->setFrame(f);
    geometry_changed(before);
}

void View::setBounds(const Rect& b) {
    GeometryBefore before = geometry();
    layer_->setBounds(b);
    geometry_changed(before);
}

void View::setCenter(Point c) {
    GeometryBefore before = geometry();
    layer_->setPosition(c);
    geometry_changed(before);
}

void View::setTransform(const AffineTransform& t) {
    GeometryBefore before = geometry();
    layer_->setAffineTransform(t);
    geometry_changed(before);
}

void View::setAlpha(float a) {
    float old = alpha();
    layer_->setOpacity(std::clamp(a, 0.f, 1.f));
    // Compared after clamping: going from 1 to 1.5 is no change and tells nobody.
    if (old != alpha()) {
        animate_change("opacity", old, alpha());
        notifyObservers("alpha", old, alpha());
    }
}

void View::setBackgroundColor(std::optional<Color> c) {
    Color old = backgroundColor().value_or(Color::clear());
    layer_->setBackgroundColor(std::move(c));
    animate_change("backgroundColor", old, backgroundColor().value_or(Color::clear()));
}

void View::setHidden(bool h) {
    bool old = isHidden();
    layer_->setHidden(h);
    if (old != h) notifyObservers("hidden", old, h);
}

void View::setContentMode(ContentMode m) {
    content_mode_ = m;
    layer_->setContentsGravity(gravity_for(m));
}

namespace {

// Shares delta among the flexible parts of (margin a, size, margin b) in
// proportion to their current lengths (evenly when all are 0).
void share(float& a, float& size, float& b, bool fa, bool fs, bool fb, float delta) {
    float* parts[3] = {&a, &size, &b};
    bool flex[3] = {fa, fs, fb};
    // The total is taken before a part changes. Margin 10 and size 30, both flexible, with delta
    // 20: total 40, so they grow by 5 and 15 to 15 and 45. A negative part counts as 0.
    float total = 0;
    int count = 0;
    for (int i = 0; i < 3; ++i)
        if (flex[i]) total += std::max(*parts[i], 0.f), ++count;
    if (count == 0) {
        b += delta;  // fixed: the far margin takes the change
        return;
    }
    for (int i = 0; i < 3; ++i) {
        if (!flex[i]) continue;
        *parts[i] += total > 0 ? delta * std::max(*parts[i], 0.f) / total : delta / float(count);
    }
}

}  // namespace

void View::resize_subviews(Size old_size) {
    if (!autoresizes_) return;
    Size now = bounds().size;
    float dw = now.width - old_size.width, dh = now.height - old_size.height;
    // A copy, since setFrame() tells observers, who may change the list.
    for (const auto& keep : std::vector<std::shared_ptr<View>>(subviews_)) {
        unsigned m = keep->autoresizing_;
        if (m == AutoresizingNone) continue;
        Rect f = keep->frame();
        float left = f.origin.x, width = f.size.width, right = old_size.width - f.max_x();
        float top = f.origin.y, height = f.size.height, bottom = old_size.height - f.max_y();
        // With only the width flexible, a view at 10 and 80 wide in a parent going from 100 to 150
        // keeps margins of 10 and becomes 130 wide.
        share(left, width, right, m & FlexibleLeftMargin, m & FlexibleWidth, m & FlexibleRightMargin, dw);
        share(top, height, bottom, m & FlexibleTopMargin, m & FlexibleHeight, m & FlexibleBottomMargin, dh);
        keep->setFrame(Rect(left, top, width, height));
    }
}

// Climbs the superview links to the first window, this view included; null when the tree hangs in
// none.
Window* View::window() const {
    for (const View* v = this; v; v = v->superview_.lock().get())
        if (v->is_kind_of(Window::class_info())) return const_cast<Window*>(static_cast<const Window*>(v));
    return nullptr;
}

// Runs before the tree changes, so window() still gives the old window inside the hooks;
// window_did_change() runs after. Both go parent first, over a copy because a hook may add or
// remove views.
void View::window_will_change(Window* to) {
    willMoveToWindow(to);
    for (const auto& v : std::vector<std::shared_ptr<View>>(subviews_)) v->window_will_change(to);
}

void View::window_did_change() {
    didMoveToWindow();
    for (const auto& v : std::vector<std::shared_ptr<View>>(subviews_)) v->window_did_change();
}

// Puts the view at index, from another parent, from none or from another place here. For a new
// parent the order matters: the will hooks run while the old tree stands, then list, layer and
// link change, then the did hooks run. This view must have a shared owner, as the link back is
// made from it.
void View::insert_at(std::shared_ptr<View> view, size_t index) {
    // Taking in itself or one of its ancestors would make a cycle.
    if (!view || view.get() == this || isDescendantOfView(view.get())) return;
    std::shared_ptr<View> keep = view;
    Window* old_window = view->window();
    Window* new_window = window();
    if (view->superview_.lock().get() == this) {
        // A move among the siblings: no hooks, only the order.
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        size_t from = size_t(it - subviews_.begin());
        subviews_.erase(it);
        // Taking the view out shifts the later places down: in [A, B, C], A to index 2 becomes
        // index 1 and gives [B, A, C].
        if (index > from) --index;
    } else {
        view->willMoveToSuperview(this);
        if (old_window != new_window) view->window_will_change(new_window);
        view->detach_from_superview();
    }
    // Read after the removal: a view from elsewhere has no superview now, one moved among its
    // siblings still has this one.
    bool moved_in = view->superview_.lock().get() != this;
    index = std::min(index, subviews_.size());
    // The layer goes below the layer of the view that follows, else on top.
    if (index < subviews_.size())
        layer_->insertSublayerBelow(view->layer_, subviews_[index]->layer_.get());
    else
        layer_->addSublayer(view->layer_);
    subviews_.insert(subviews_.begin() + long(index), view);
    view->superview_ = std::static_pointer_cast<View>(shared_from_this());
    if (moved_in) {
        view->didMoveToSuperview();
        if (old_window != new_window) view->window_did_change();
        didAddSubview(view.get());
        // Requests made outside a window scheduled nothing, so joining one asks for a pass.
        view->setNeedsLayout();
    }
}

void View::detach_from_superview() {
    std::shared_ptr<View> parent = superview_.lock();
    if (!parent) return;
    // Told while the view is still in the list.
    parent->willRemoveSubview(this);
    auto self = std::static_pointer_cast<View>(shared_from_this());
    auto& list = parent->subviews_;
    list.erase(std::find(list.begin(), list.end(), self));
    layer_->removeFromSuperlayer();
    superview_.reset();
}

void View::addSubview(std::shared_ptr<View> view) { insert_at(std::move(view), subviews_.size() + 1); }

void View::insertSubviewAtIndex(std::shared_ptr<View> view, size_t index) { insert_at(std::move(view), index); }

void View::insertSubviewBelowSubview(std::shared_ptr<View> view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& v) { return v.get() == sibling; });
    insert_at(std::move(view), it == subviews_.end() ? subviews_.size() : size_t(it - subviews_.begin()));
}

void View::insertSubviewAboveSubview(std::shared_ptr<View> view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& v) { return v.get() == sibling; });
    insert_at(std::move(view), it == subviews_.end() ? subviews_.size() : size_t(it - subviews_.begin()) + 1);
}

// Returns right after the move, as insert_at() changes the list being walked. An unknown view
// changes nothing.
void View::bringSubviewToFront(const View* view) {
    for (auto& v : subviews_)
        if (v.get() == view) return insert_at(v, subviews_.size() + 1);
}

void View::sendSubviewToBack(const View* view) {
    for (auto& v : subviews_)
        if (v.get() == view) return insert_at(v, 0);
}

void View::exchangeSubviewAtIndex(size_t a, size_t b) {
    if (a >= subviews_.size() || b >= subviews_.size() || a == b) return;
    std::swap(subviews_[a], subviews_[b]);
    // Rebuild the order of the view layers, free layers staying where they are.
    auto& subs = layer_->sublayers_;
    // After the swap above, subviews_[b] is the former a. With a free layer L, [L, A, B] becomes
    // [L, B, A]; no hooks run.
    size_t ia = 0, ib = 0;
    for (size_t i = 0; i < subs.size(); ++i) {
        if (subs[i] == subviews_[b]->layer_) ia = i;
        if (subs[i] == subviews_[a]->layer_) ib = i;
    }
    std::swap(subs[ia], subs[ib]);
}

void View::removeFromSuperview() {
    std::shared_ptr<View> parent = superview_.lock();
    if (!parent) return;
    // The parent's list may hold the last reference, and the hooks below still need the view.
    auto keep = std::static_pointer_cast<View>(shared_from_this());
    Window* old_window = window();
    willMoveToSuperview(nullptr);
    if (old_window) window_will_change(nullptr);
    detach_from_superview();
    didMoveToSuperview();
    if (old_window) window_did_change();
}

bool View::isDescendantOfView(const View* view) const {
    for (const View* v = this; v; v = v->superview_.lock().get())
        if (v == view) return true;
    return false;
}

fnd::Ref View::ownedObject(std::string_view key) const {
    for (const auto& [k, object] : owned_)
        if (k == key) return object;
    return nullptr;
}

// A key has at most one entry: a new object replaces the old one, and a null object removes it.
void View::setOwnedObject(std::string key, fnd::Ref object) {
    auto it = std::find_if(owned_.begin(), owned_.end(), [&](const auto& entry) { return entry.first == key; });
    if (it != owned_.end()) {
        if (object) it->second = std::move(object);
        else owned_.erase(it);
    } else if (object) {
        owned_.emplace_back(std::move(key), std::move(object));
    }
}

View* View::viewWithTag(int tag) {
    if (tag_ == tag) return this;
    for (auto& v : subviews_)
        if (View* found = v->viewWithTag(tag)) return found;
    return nullptr;
}

void View::setNeedsDisplay() {
    layer_->setNeedsDisplay();
    if (Window* w = window()) w->scheduleLayout();
}

void View::setNeedsLayout() {
    needs_layout_ = true;
    if (Window* w = window()) w->scheduleLayout();
}

void View::layoutIfNeeded() { layout_pass(); }

void View::layout_pass() {
    if (needs_layout_) {
        // Cleared before the call, so a request made during layout is kept for a next pass instead
        // of lost.
        needs_layout_ = false;
        layoutSubviews();
    }
    // Goes down even when this view needed no layout. Copied after layoutSubviews(), so views it
    // has just added are laid out in this pass.
    for (const auto& v : std::vector<std::shared_ptr<View>>(subviews_)) v->layout_pass();
}

void View::sizeToFit() {
    Size s = sizeThatFits(bounds().size);
    Rect f = frame();
    setFrame(Rect(f.origin, s));
}

// Reaching this version means the class draws nothing itself, and displayIfNeeded() then returns
// early.
void View::drawRect(GraphicsContext&, const Rect&) { draws_nothing_ = true; }

// False means the view has no drawing of its own, which shows only once drawRect() has run. A
// picture is kept until a redraw is asked for or the scale changes; a new size alone does not
// replace it.
bool View::displayIfNeeded(float scale) {
    if (draws_nothing_) return false;
    Layer& l = *layer_;
    Size size = bounds().size;
    // blank_scale_ is the scale at which the drawing came out empty, so an empty view is not drawn
    // again on each pass.
    if (!l.needs_display_ && (l.backing_ ? l.backing_->scale() == scale : l.blank_scale_ == scale)) return true;
    l.needs_display_ = false;
    l.blank_scale_ = 0;
    // With blank_scale_ at 0 and no picture the next pass tries again, so a view that gains a size
    // gets drawn.
    if (size.width <= 0 || size.height <= 0) {
        l.backing_.reset();
        return true;
    }
    ImageContext ctx(size, false, scale);
    drawRect(ctx.context(), Rect(Point{}, size));
    if (draws_nothing_) {
        l.backing_.reset();
        return false;
    }
    if (ctx.blank()) {
        // Nothing was drawn this time (a cell without separator or
        // accessory, a label without text): a clear picture of the view's
        // size would be kept and painted for nothing.
        l.backing_.reset();
        l.blank_scale_ = scale;
        return true;
    }
    l.backing_ = ctx.image();
    return true;
}

Point View::convertPointToView(Point p, const View* view) const {
    // Bounds space of this layer to the root's, then into the other's.
    Point in_root = layer_->convertPointToLayer(p, nullptr);
    return view ? view->layer_->convertPointFromLayer(in_root, nullptr) : in_root;
}

Point View::convertPointFromView(Point p, const View* view) const {
    Point in_root = view ? view->layer_->convertPointToLayer(p, nullptr) : p;
    return layer_->convertPointFromLayer(in_root, nullptr);
}

Rect View::convertRectToView(const Rect& r, const View* view) const {
    // The result is the upright box around the four converted corners, so 10 by 20 turned a
    // quarter gives 20 by 10.
    Point c[4] = {{r.min_x(), r.min_y()}, {r.max_x(), r.min_y()}, {r.min_x(), r.max_y()}, {r.max_x(), r.max_y()}};
    Rect out;
    for (int i = 0; i < 4; ++i) {
        Point q = convertPointToView(c[i], view);
        out = i == 0 ? Rect(q, Size()) : union_rect(out, Rect(q, Size()));
    }
    return out;
}

Rect View::convertRectFromView(const Rect& r, const View* view) const {
    Point c[4] = {{r.min_x(), r.min_y()}, {r.max_x(), r.min_y()}, {r.min_x(), r.max_y()}, {r.max_x(), r.max_y()}};
    Rect out;
    for (int i = 0; i < 4; ++i) {
        Point q = convertPointFromView(c[i], view);
        out = i == 0 ? Rect(q, Size()) : union_rect(out, Rect(q, Size()));
    }
    return out;
}

// The entry holds its observer weakly; the same observer and key added twice are called twice.
void View::addObserver(const fnd::Ref& observer, std::string key, ObserverCall call) {
    observers_.push_back(Observer{observer, std::move(key), std::move(call)});
}

// Entries of observers that are gone are dropped too when the key matches; an empty key matches
// all of them.
void View::removeObserver(const fnd::Object* observer, const std::string& key) {
    std::erase_if(observers_, [&](const Observer& o) {
        auto who = o.who.lock();
        return (!who || who.get() == observer) && (key.empty() || o.key == key);
    });
}

void View::notifyObservers(const std::string& key, const Observed& old_value, const Observed& new_value) {
    std::erase_if(observers_, [](const Observer& o) { return o.who.expired(); });
    // A copy: a call may add or remove observers.
    std::vector<Observer> now = observers_;
    for (const Observer& o : now) {
        // Locked for each call, since an earlier one may have released this observer. One removed
        // during the round is still called from the copy if it lives.
        auto who = o.who.lock();
        if (who && o.key == key) o.call(*this, key, old_value, new_value);
    }
}

const fnd::Class& Window::class_info() {
    static const fnd::Class cls = fnd::Class::make<Window, View>("UIWindow");
    return cls;
}

Window::Window() : Window(Screen::main().bounds()) {}

Window::Window(const Rect& frame) : Subclass(frame) {}

void Window::setRootView(std::shared_ptr<View> view) {
    if (root_ == view) return;
    if (root_) root_->removeFromSuperview();
    root_ = std::move(view);
    if (!root_) return;
    // Sized before it is added, so the hooks find it filling the window.
    root_->setFrame(bounds());
    addSubview(root_);
}

void Window::scheduleLayout() {
    fnd::RunLoop* loop = fnd::RunLoop::main();
    // One post serves the requests made until it runs, so many changes in one turn cost one pass.
    if (layout_posted_ || !loop) return;
    layout_posted_ = true;
    std::weak_ptr<Object> weak = weak_from_this();
    loop->post([weak] {
        if (auto self = std::static_pointer_cast<Window>(weak.lock())) {
            // Cleared first, so a request made during the pass posts another one.
            self->layout_posted_ = false;
            self->displayPass();
        }
    });
}

}  // namespace ui
