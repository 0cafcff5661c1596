/*
 * Turns touches on a control into control events and sends the actions registered for them, and
 * builds the button on top of that. The touch handlers update the tracking and highlight state
 * first and send events last, so an action sees the control's new state. Events go through the
 * target list to Application::sendAction. A button keeps its titles, colours and images in tables
 * keyed by state; refresh copies the entries for the current state into its three part views, and
 * layoutSubviews places them.
 */
#include "host/ui/control.h"

#include <algorithm>
#include <cmath>

#include "host/ui/application.h"
#include "host/ui/text.h"

namespace ui {

// Names appear in table order joined by bars, such as "touchDown|touchUpInside"; bits without a
// name are left out, and 0 gives an empty string.
std::string control_events_text(unsigned events) {
    static const std::pair<unsigned, const char*> names[] = {
        {ControlEventTouchDown, "touchDown"},
        {ControlEventTouchDownRepeat, "touchDownRepeat"},
        {ControlEventTouchDragInside, "touchDragInside"},
        {ControlEventTouchDragOutside, "touchDragOutside"},
        {ControlEventTouchDragEnter, "touchDragEnter"},
        {ControlEventTouchDragExit, "touchDragExit"},
        {ControlEventTouchUpInside, "touchUpInside"},
        {ControlEventTouchUpOutside, "touchUpOutside"},
        {ControlEventTouchCancel, "touchCancel"},
        {ControlEventValueChanged, "valueChanged"},
        {ControlEventEditingDidBegin, "editingDidBegin"},
        {ControlEventEditingChanged, "editingChanged"},
        {ControlEventEditingDidEnd, "editingDidEnd"},
        {ControlEventEditingDidEndOnExit, "editingDidEndOnExit"},
    };
    std::string out;
    for (const auto& [bit, name] : names)
        if (events & bit) out += (out.empty() ? "" : "|") + std::string(name);
    return out;
}

const fnd::Class& Control::class_info() {
    static const fnd::Class cls = fnd::Class::make<Control, View>("UIControl");
    return cls;
}

// Like the two setters below, this returns early when nothing changes, so stateChanged runs only
// on a real change.
void Control::setEnabled(bool e) {
    if (enabled_ == e) return;
    enabled_ = e;
    stateChanged();
}

void Control::setSelected(bool s) {
    if (selected_ == s) return;
    selected_ = s;
    stateChanged();
}

void Control::setHighlighted(bool h) {
    if (highlighted_ == h) return;
    highlighted_ = h;
    stateChanged();
}

// The bits combine: a selected control under a finger is highlighted and selected at once, a state
// of its own in the button's tables.
unsigned Control::state() const {
    unsigned s = ControlStateNormal;
    if (highlighted_) s |= ControlStateHighlighted;
    if (!enabled_) s |= ControlStateDisabled;
    if (selected_) s |= ControlStateSelected;
    return s;
}

void Control::addTarget(const fnd::Ref& target, std::string action, unsigned events) {
    for (Target& t : targets_) {
        // A target that has gone also locks to null, so has_target is compared too; otherwise a
        // registration without a target could merge into a dead one. A repeated pair only gains
        // the new event bits.
        if (t.has_target == bool(target) && t.target.lock() == target && t.action == action) {
            t.events |= events;
            return;
        }
    }
    targets_.push_back(Target{target, bool(target), std::move(action), events});
}

// A null target or an empty action matches every entry. Removing one event from an entry
// registered for two leaves it in place for the other.
void Control::removeTarget(const fnd::Object* target, const std::string& action, unsigned events) {
    for (Target& t : targets_) {
        bool match = (!target || t.target.lock().get() == target) && (action.empty() || t.action == action);
        if (match) t.events &= ~events;
    }
    // Entries whose target has gone are swept out here as well, whether they matched or not.
    std::erase_if(targets_, [](const Target& t) { return t.events == 0 || (t.has_target && t.target.expired()); });
}

std::vector<std::string> Control::actionsForTarget(const fnd::Object* target, unsigned event) const {
    std::vector<std::string> out;
    for (const Target& t : targets_)
        if (t.target.lock().get() == target && (t.events & event)) out.push_back(t.action);
    return out;
}

unsigned Control::allControlEvents() const {
    unsigned all = 0;
    for (const Target& t : targets_) all |= t.events;
    return all;
}

// Each entry is sent at most once per call, even when several of its events are in the mask.
void Control::sendActionsForControlEvents(unsigned events) {
    // An action may release the last outside reference to this control.
    auto self = shared_from_this();
    // The loop walks a copy because an action may add or remove targets; such changes count from
    // the next send.
    for (const Target& t : std::vector<Target>(targets_)) {
        if (!(t.events & events)) continue;
        fnd::Ref target = t.target.lock();
        // Passing the null on would make sendAction look for a taker along the responder chain, so
        // an action meant for one object could reach another.
        if (t.has_target && !target) continue;
        Application::shared().sendAction(t.action, target, self);
    }
}

// The margin widens the bounds on all four sides, so a finger that slips slightly past the edge
// still counts as inside.
bool Control::inside(Point p) const {
    Rect b = bounds();
    const float m = kTouchInsideMargin;
    return Rect(b.origin.x - m, b.origin.y - m, b.size.width + 2 * m, b.size.height + 2 * m).contains(p);
}

// Default tracking hooks. Returning false from the first two ends only the tracking calls;
// highlighting and control events carry on until the touch ends.
bool Control::beginTrackingWithTouch(Touch&, const Event*) { return true; }
bool Control::continueTrackingWithTouch(Touch&, const Event*) { return true; }
void Control::endTrackingWithTouch(Touch*, const Event*) {}
void Control::cancelTrackingWithEvent(const Event*) {}

// A disabled control is not searched at all, so its subviews cannot be hit either.
View* Control::hitTest(Point p, const Event* event) { return enabled_ ? View::hitTest(p, event) : nullptr; }

// Only the first touch of the set is followed.
void Control::touchesBegan(const TouchSet& touches, const Event* event) {
    Touch& t = *touches.front();
    // Holds the control until the handler returns, since the hooks and actions called below may
    // drop it.
    auto keep = shared_from_this();
    touch_inside_ = true;
    tracking_ = beginTrackingWithTouch(t, event);
    setHighlighted(true);
    // A second or later tap sends touchDownRepeat in place of touchDown, not in addition to it.
    sendActionsForControlEvents(t.tapCount() > 1 ? ControlEventTouchDownRepeat : ControlEventTouchDown);
}

void Control::touchesMoved(const TouchSet& touches, const Event* event) {
    Touch& t = *touches.front();
    auto keep = shared_from_this();
    // The old value is needed below to tell a crossing of the edge from a plain move.
    bool was_inside = touch_inside_;
    touch_inside_ = inside(t.locationInView(this));
    setHighlighted(touch_inside_);
    if (tracking_) tracking_ = continueTrackingWithTouch(t, event);
    unsigned events = touch_inside_ ? ControlEventTouchDragInside : ControlEventTouchDragOutside;
    // A finger sliding off sends dragOutside and dragExit in one mask, so an entry registered for
    // both fires once.
    if (was_inside != touch_inside_) events |= touch_inside_ ? ControlEventTouchDragEnter : ControlEventTouchDragExit;
    sendActionsForControlEvents(events);
}

void Control::touchesEnded(const TouchSet& touches, const Event* event) {
    Touch& t = *touches.front();
    auto keep = shared_from_this();
    // The place where the finger lifts decides between up inside and up outside, whatever the last
    // move reported.
    touch_inside_ = inside(t.locationInView(this));
    if (tracking_) endTrackingWithTouch(&t, event);
    tracking_ = false;
    // The highlight goes before the action is sent, so an action that reads state() finds the
    // control released.
    setHighlighted(false);
    sendActionsForControlEvents(touch_inside_ ? ControlEventTouchUpInside : ControlEventTouchUpOutside);
    touch_inside_ = false;
}

// Neither up event is sent for a cancelled touch, so actions bound to touchUpInside do not run.
void Control::touchesCancelled(const TouchSet&, const Event* event) {
    auto keep = shared_from_this();
    if (tracking_) cancelTrackingWithEvent(event);
    tracking_ = false;
    touch_inside_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEventTouchCancel);
}

std::string Control::dumpDetails() const {
    std::string out;
    if (highlighted_) out += " highlighted";
    if (!enabled_) out += " disabled";
    if (selected_) out += " selected";
    // Each word was added with a leading space; the first one is cut off.
    return out.empty() ? out : out.substr(1);
}

// ---- Button

const fnd::Class& Button::class_info() {
    static const fnd::Class cls = fnd::Class::make<Button, Control>("UIButton");
    return cls;
}

std::shared_ptr<Image> dimmed_image(const Image& image) {
    // Works on a copy, so the image passed in keeps its pixels.
    auto b = std::make_shared<Bitmap>(image.bitmap());
    for (int y = 0; y < b->height; ++y) {
        uint8_t* row = b->pixels.data() + size_t(y) * b->stride;
        for (int x = 0; x < b->width; ++x) {
            uint8_t* px = row + 4 * x;  // B, G, R, A: darken the colour, keep the alpha
            // A value of 200 becomes 120. Colours only get smaller, so none can exceed the alpha
            // if it did not before.
            for (int c = 0; c < 3; ++c) px[c] = uint8_t(px[c] * 0.6f);
        }
    }
    return Image::with_bitmap(b, image.scale());
}

namespace {
const Color kRoundedTitle = Color::rgba255(50, 79, 133);
const Color kRoundedHighlight = Color::rgba255(24, 103, 228);
}  // namespace

// The parts are created before the body runs because setTitleColor already calls refresh, which
// writes to all three. They are not yet subviews: attach_parts adds them at layout.
Button::Button(const Rect& frame, ButtonType type)
    : Subclass(frame),
      type_(type),
      background_view_(std::make_shared<ImageView>()),
      image_view_(std::make_shared<ImageView>()),
      title_label_(std::make_shared<Label>()) {
    title_label_->setFont(Font::bold_system(15));
    title_label_->setBackgroundColor(std::nullopt);
    title_label_->setTextAlignment(TextAlignment::center);
    title_label_->setDefaultLineBreakMode(LineBreak::truncate_middle);
    if (type_ == ButtonType::rounded_rect) {
        layer().setCornerRadius(8);
        layer().setBorderWidth(1);
        layer().setBorderColor(Color::rgba255(150, 150, 150));
        setTitleColor(kRoundedTitle, ControlStateNormal);
        setTitleColor(Color::white(), ControlStateHighlighted);
    }
    refresh();
}

void Button::attach_parts() {
    // No shared pointer owns the button while it is being constructed, so weak_from_this is
    // expired and attaching has to wait for a later layout.
    if (parts_attached_ || weak_from_this().expired()) return;
    // Set before the calls below, so a nested call cannot add the parts twice.
    parts_attached_ = true;
    // The order of adding is the stacking order: background at the back, title in front.
    addSubview(background_view_);
    addSubview(image_view_);
    addSubview(title_label_);
}

// Tries the exact state, then normal, with nothing in between: a highlighted and selected button
// with entries for selected and normal uses the normal one. The pointer refers into the table, so
// it holds only while that entry stays.
template <class T>
const T* Button::lookup(const PerState<T>& table, unsigned state) {
    auto it = table.find(state);
    if (it == table.end()) it = table.find(ControlStateNormal);
    return it == table.end() ? nullptr : &it->second;
}

namespace {
template <class M, class V>
void put(M& table, unsigned state, V value) {
    // An empty value removes the entry, which puts that state back on the normal one.
    if (value) table[state] = *value;
    else table.erase(state);
}
}  // namespace

// In these setters the comma makes put finish before refresh reads the table.
void Button::setTitle(std::optional<fnd::UString> title, unsigned state) { put(titles_, state, title), refresh(); }
void Button::setTitleColor(std::optional<Color> c, unsigned state) { put(title_colors_, state, c), refresh(); }
void Button::setTitleShadowColor(std::optional<Color> c, unsigned state) { put(shadow_colors_, state, c), refresh(); }

void Button::setImage(std::shared_ptr<const Image> image, unsigned state) {
    if (image) images_[state] = std::move(image);
    else images_.erase(state);
    refresh();
}

void Button::setBackgroundImage(std::shared_ptr<const Image> image, unsigned state) {
    if (image) backgrounds_[state] = std::move(image);
    else backgrounds_.erase(state);
    refresh();
}

// The ForState getters report only what was set for exactly that state, without the fallback to
// normal that the current getters use.
std::optional<fnd::UString> Button::titleForState(unsigned s) const {
    auto it = titles_.find(s);
    return it == titles_.end() ? std::nullopt : std::optional<fnd::UString>(it->second);
}

std::optional<Color> Button::titleColorForState(unsigned s) const {
    auto it = title_colors_.find(s);
    return it == title_colors_.end() ? std::nullopt : std::optional<Color>(it->second);
}

std::shared_ptr<const Image> Button::imageForState(unsigned s) const {
    auto it = images_.find(s);
    return it == images_.end() ? nullptr : it->second;
}

std::shared_ptr<const Image> Button::backgroundImageForState(unsigned s) const {
    auto it = backgrounds_.find(s);
    return it == backgrounds_.end() ? nullptr : it->second;
}

std::optional<fnd::UString> Button::currentTitle() const {
    const fnd::UString* t = lookup(titles_, state());
    return t ? std::optional<fnd::UString>(*t) : std::nullopt;
}

Color Button::currentTitleColor() const {
    const Color* c = lookup(title_colors_, state());
    // White is used when neither the state nor normal has a colour.
    return c ? *c : Color::white();
}

std::optional<Color> Button::currentTitleShadowColor() const {
    const Color* c = lookup(shadow_colors_, state());
    return c ? std::optional<Color>(*c) : std::nullopt;
}

std::shared_ptr<const Image> Button::currentImage() const {
    auto* i = lookup(images_, state());
    return i ? *i : nullptr;
}

std::shared_ptr<const Image> Button::currentBackgroundImage() const {
    auto* i = lookup(backgrounds_, state());
    return i ? *i : nullptr;
}

// Has to run after any change to the tables or the state, because the part views hold copies of
// the current values.
void Button::refresh() {
    title_label_->setText(currentTitle());
    title_label_->setTextColor(currentTitleColor());
    title_label_->setShadowColor(currentTitleShadowColor());
    std::shared_ptr<const Image> image = currentImage();
    // Dimming stands in for a missing highlighted image: it applies only when the current image
    // came from the normal entry by fallback. An image set for this exact state is shown as it is.
    bool dim = adjusts_image_ && isHighlighted() && image && !imageForState(state());
    if (dim) {
        if (dimmed_from_ != image.get()) dimmed_ = dimmed_image(*image), dimmed_from_ = image.get();
        image = dimmed_;
    }
    image_view_->setImage(image);
    background_view_->setImage(currentBackgroundImage());
    // The background of this type follows the highlight and is set again on each refresh,
    // replacing any colour given in between.
    if (type_ == ButtonType::rounded_rect)
        setBackgroundColor(isHighlighted() ? kRoundedHighlight : Color::white());
    setNeedsLayout();
}

Size Button::title_size() const {
    auto t = currentTitle();
    return t ? sizeWithFont(*t, title_label_->font()) : Size{};
}

Size Button::image_size() const {
    auto i = currentImage();
    return i ? i->size() : Size{};
}

Rect Button::contentRectForBounds(const Rect& b) const { return inset_rect(b, content_insets_); }

// Either output pointer may be null when only one rectangle is wanted. Example: in a 100x40
// content rect without insets, a 20x20 image and a 50x18 title, both centred, total 70 wide; the
// image goes to x 15, y 10 and the title to x 35, y 11.
void Button::place(const Rect& content, Rect* image_rect, Rect* title_rect) const {
    // Image and title sit side by side; each is placed in the content rect
    // narrowed by its own insets, so an inset moves its part (and shortens it
    // only when the text no longer fits).
    const Rect image_area = inset_rect(content, image_insets_), title_area = inset_rect(content, title_insets_);
    Size is = image_size(), ts = title_size();
    // The image keeps its width and the title gives way: beside a 20-wide image in 100 points, a
    // title of 120 is cut to 80.
    ts.width = std::min(ts.width, std::max(title_area.size.width - is.width, 0.f));
    float total = is.width + ts.width;
    auto x_in = [&](const Rect& area) {
        switch (contentHorizontalAlignment()) {
        case ContentHorizontalAlignment::left:
        case ContentHorizontalAlignment::fill: return area.min_x();
        case ContentHorizontalAlignment::right: return area.max_x() - total;
        default: return area.min_x() + (area.size.width - total) / 2;
        }
    };
    // With fill the title takes all the room the image leaves. total is not updated, which does no
    // harm because fill starts at the left edge without using it.
    if (contentHorizontalAlignment() == ContentHorizontalAlignment::fill)
        ts.width = std::max(title_area.size.width - is.width, 0.f);
    auto y_in = [&](const Rect& area, float h) {
        switch (contentVerticalAlignment()) {
        case ContentVerticalAlignment::top: return area.min_y();
        case ContentVerticalAlignment::bottom: return area.max_y() - h;
        default: return area.min_y() + (area.size.height - h) / 2;
        }
    };
    // Both heights now equal their areas, so the default case of y_in yields the top edge.
    if (contentVerticalAlignment() == ContentVerticalAlignment::fill) {
        is.height = image_area.size.height;
        ts.height = title_area.size.height;
    }
    if (image_rect) *image_rect = Rect(x_in(image_area), y_in(image_area, is.height), is.width, is.height);
    // The title's x comes from its own area plus the image width. In the example above, a left
    // title inset of 10 moves the title from 35 to 40, half the inset, because it stays centred in
    // the narrowed area.
    if (title_rect) *title_rect = Rect(x_in(title_area) + is.width, y_in(title_area, ts.height), ts.width, ts.height);
}

Rect Button::titleRectForContentRect(const Rect& content) const {
    Rect r;
    place(content, nullptr, &r);
    return r;
}

Rect Button::imageRectForContentRect(const Rect& content) const {
    Rect r;
    place(content, &r, nullptr);
    return r;
}

void Button::layoutSubviews() {
    // The parts have to be subviews before they are given frames.
    attach_parts();
    Rect content = contentRectForBounds(bounds());
    Rect image = imageRectForContentRect(content), title = titleRectForContentRect(content);
    background_view_->setFrame(backgroundRectForBounds(bounds()));
    image_view_->setFrame(image);
    // A part with nothing to show is hidden rather than removed, so the stacking order stays
    // fixed.
    image_view_->setHidden(!currentImage());
    title_label_->setFrame(title);
    title_label_->setHidden(!currentTitle());
}

// The proposed size is ignored. A 20x20 image and a 50x18 title with side insets of 10 need 90x20;
// a 100x30 background image raises that to 100x30.
Size Button::sizeThatFits(Size) const {
    Size is = image_size(), ts = title_size();
    Size bg = currentBackgroundImage() ? currentBackgroundImage()->size() : Size{};
    float w = is.width + ts.width + content_insets_.left + content_insets_.right;
    float h = std::max(is.height, ts.height) + content_insets_.top + content_insets_.bottom;
    return Size{std::max(w, bg.width), std::max(h, bg.height)};
}

// The title comes first and the state words follow, as in title="OK" highlighted.
std::string Button::dumpDetails() const {
    std::string out;
    if (auto t = currentTitle()) out = "title=\"" + t->utf8() + "\"";
    std::string states = Control::dumpDetails();
    if (!states.empty()) out += (out.empty() ? "" : " ") + states;
    return out;
}

std::optional<std::string> Button::findableText() const {
    auto t = currentTitle();
    return t ? std::optional<std::string>(t->utf8()) : std::nullopt;
}

}  // namespace ui
