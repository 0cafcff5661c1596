/*
 * Setters clamp and store state, then ask for a redraw, and the drawRect methods paint from that
 * state alone. Value-changed events come only from the tracking methods, so setting a value from
 * code notifies no target. Switch and PageControl act when the touch ends, while Slider follows
 * the finger through begin, continue and end, sharing the grab offset and a change flag between
 * them. Geometry helpers serve both drawing and touch handling, so what is hit matches what is
 * seen. ActivityIndicatorView differs in being driven by a display link, which must be removed
 * when animation stops or the view dies.
 */
#include "host/ui/controls.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

#include "host/foundation/run_loop.h"
#include "host/ui/graphics.h"

namespace ui {
namespace {

// Answers 0 when there is no main run loop, so an indicator started without one stays at phase 0.
double clock_now() {
    fnd::RunLoop* loop = fnd::RunLoop::main();
    return loop ? loop->clock().now() : 0;
}

const Color kBlue = Color::rgba255(0, 122, 245);

// The radius is half the shorter side, so a 79 x 27 rectangle gets round ends of radius 13.5 and a
// square becomes a circle.
void fill_capsule(GraphicsContext& gc, const Rect& r, const Color& c) {
    gc.set_fill_color(c);
    gc.begin_path();
    gc.add_rounded_rect(r, std::min(r.size.width, r.size.height) / 2);
    gc.fill_path();
}

void stroke_capsule(GraphicsContext& gc, const Rect& r, const Color& c) {
    gc.set_stroke_color(c);
    gc.set_line_width(1);
    gc.begin_path();
    // A stroke straddles its path, so the half-point inset keeps the whole 1-point line within r.
    gc.add_rounded_rect(inset_rect(r, {0.5f, 0.5f, 0.5f, 0.5f}), std::min(r.size.width, r.size.height) / 2);
    gc.stroke_path();
}

void knob(GraphicsContext& gc, const Rect& r) {
    fill_capsule(gc, r, Color::white());
    stroke_capsule(gc, r, Color::white(0.6f));
}

}  // namespace

// ---- Switch

const fnd::Class& Switch::class_info() {
    static const fnd::Class cls = fnd::Class::make<Switch, Control>("UISwitch");
    return cls;
}

// Only the origin of the given frame is used; its size is dropped in favour of kSize.
Switch::Switch(const Rect& frame) : Subclass(Rect(frame.origin, kSize)) {}

void Switch::setOn(bool on, bool) {
    if (on_ == on) return;
    on_ = on;
    setNeedsDisplay();
}

void Switch::endTrackingWithTouch(Touch*, const Event*) {
    if (!isTouchInside()) return;
    // The state flips before the event goes out, so a target that reads isOn() sees the new value.
    setOn(!on_);
    sendActionsForControlEvents(ControlEventValueChanged);
}

void Switch::drawRect(GraphicsContext& gc, const Rect&) {
    Rect b = bounds();
    b.origin = {};
    fill_capsule(gc, b, on_ ? on_tint_.value_or(kBlue) : Color::white(0.93f));
    if (!on_) stroke_capsule(gc, b, Color::white(0.7f));
    // The knob leaves a 1-point rim: at 79 x 27 it is 25 across, with its left edge at 1 when off
    // and at 79 - 25 - 1 = 53 when on.
    float d = b.size.height - 2;
    knob(gc, Rect(on_ ? b.size.width - d - 1 : 1, 1, d, d));
}

std::string Switch::dumpDetails() const {
    std::string states = Control::dumpDetails();
    return std::string(on_ ? "on" : "off") + (states.empty() ? "" : " " + states);
}

// ---- Slider

const fnd::Class& Slider::class_info() {
    static const fnd::Class cls = fnd::Class::make<Slider, Control>("UISlider");
    return cls;
}

Slider::Slider(const Rect& frame) : Subclass(frame) {}

void Slider::setValue(float v, bool) {
    // std::clamp needs its lower bound no greater than its upper, which the inner max guarantees.
    v = std::clamp(v, min_, std::max(min_, max_));
    if (v == value_) return;
    value_ = v;
    setNeedsDisplay();
}

// The limit set last wins and pushes the other along, then the value is clamped again. With a
// range of 0..1, a minimum of 2 gives a range of 2..2 and a value of 2.
void Slider::setMinimumValue(float v) {
    min_ = v;
    if (max_ < min_) max_ = min_;
    setValue(value_);
}

void Slider::setMaximumValue(float v) {
    max_ = v;
    if (min_ > max_) min_ = max_;
    setValue(value_);
}

// The state is matched as a whole mask, not bit by bit. Highlighted and selected together make 5,
// so an image set for highlighted (1) alone is not found and the normal one (0) is used. Null
// tells the caller to draw the built-in look.
std::shared_ptr<const Image> Slider::pick(const Images& images, unsigned state) {
    auto it = images.find(state);
    if (it == images.end()) it = images.find(ControlStateNormal);
    return it == images.end() ? nullptr : it->second;
}

namespace {
void put_image(std::map<unsigned, std::shared_ptr<const Image>>& images, std::shared_ptr<const Image> i, unsigned s) {
    // A null image removes the entry instead of storing null, so pick() falls back to the normal
    // image for that state.
    if (i) images[s] = std::move(i);
    else images.erase(s);
}
}  // namespace

void Slider::setThumbImage(std::shared_ptr<const Image> i, unsigned s) { put_image(thumbs_, std::move(i), s), setNeedsDisplay(); }
void Slider::setMinimumTrackImage(std::shared_ptr<const Image> i, unsigned s) {
    put_image(min_tracks_, std::move(i), s), setNeedsDisplay();
}
void Slider::setMaximumTrackImage(std::shared_ptr<const Image> i, unsigned s) {
    put_image(max_tracks_, std::move(i), s), setNeedsDisplay();
}
std::shared_ptr<const Image> Slider::currentThumbImage() const { return pick(thumbs_, state()); }
std::shared_ptr<const Image> Slider::currentMinimumTrackImage() const { return pick(min_tracks_, state()); }
std::shared_ptr<const Image> Slider::currentMaximumTrackImage() const { return pick(max_tracks_, state()); }

Size Slider::thumb_size() const {
    auto t = currentThumbImage();
    return t ? t->size() : Size{kThumbSize, kThumbSize};
}

Rect Slider::trackRectForBounds(const Rect& b) const {
    auto img = currentMinimumTrackImage();
    // The minimum track image alone sets the thickness, for both parts of the track.
    float h = img ? img->size().height : kTrackHeight;
    return Rect(b.min_x(), b.min_y() + (b.size.height - h) / 2, b.size.width, h);
}

// The thumb's left edge travels the track width less the thumb width, so the thumb never overhangs
// the track for a value in range. On a track 123 wide with a 23-point thumb, halfway through the
// range puts the edge at 50 and the centre at 61.5. An empty range parks it at the left.
Rect Slider::thumbRectForBounds(const Rect& b, const Rect& track, float value) const {
    Size t = thumb_size();
    float range = max_ - min_;
    float k = range > 0 ? (value - min_) / range : 0;
    return Rect(track.min_x() + (track.size.width - t.width) * k, b.min_y() + (b.size.height - t.height) / 2, t.width,
                t.height);
}

Rect Slider::maximumValueImageRectForBounds(const Rect& b) const { return Rect(b.max_x(), b.min_y(), 0, 0); }

// The inverse of thumbRectForBounds: it turns the finger's position into a value. With a track 123
// wide starting at 0, a 23-point thumb and no grab offset, x = 61.5 gives (61.5 - 11.5) / 100 =
// 0.5 of the range.
bool Slider::follow(Touch& touch) {
    Rect track = trackRectForBounds(bounds());
    float span = track.size.width - thumb_size().width;
    // A track no wider than the thumb leaves no room to move and would make the division below
    // meaningless.
    if (span <= 0) return false;
    float x = touch.locationInView(this).x - grab_offset_ - track.min_x() - thumb_size().width / 2;
    float old = value_;
    setValue(min_ + std::clamp(x / span, 0.f, 1.f) * (max_ - min_));
    return value_ != old;
}

bool Slider::beginTrackingWithTouch(Touch& touch, const Event*) {
    Rect thumb = thumbRectForBounds(bounds(), trackRectForBounds(bounds()), value_);
    Point p = touch.locationInView(this);
    // Negative insets grow the thumb by 10 points on each side, so the default 23-point thumb is
    // grabbed within 43 x 43. A touch elsewhere on the track is declined and does not move the
    // thumb.
    if (!inset_rect(thumb, {-10, -10, -10, -10}).contains(p)) return false;
    // Remembering where on the thumb the finger landed stops the thumb from jumping to centre
    // itself under the finger at the first move.
    grab_offset_ = p.x - thumb.mid_x();
    changed_while_tracking_ = false;
    return true;
}

bool Slider::continueTrackingWithTouch(Touch& touch, const Event*) {
    if (follow(touch)) {
        if (continuous_) sendActionsForControlEvents(ControlEventValueChanged);
        else changed_while_tracking_ = true;
    }
    return true;
}

void Slider::endTrackingWithTouch(Touch* touch, const Event*) {
    // The lift can be at a new position, so it is followed once more; the touch may be null, and
    // then only earlier changes count.
    bool changed = touch && follow(*touch);
    if (changed && continuous_) sendActionsForControlEvents(ControlEventValueChanged);
    // A non-continuous slider sends one event for the whole drag, even if the finger brought the
    // value back to where it began.
    if (!continuous_ && (changed || changed_while_tracking_)) sendActionsForControlEvents(ControlEventValueChanged);
    changed_while_tracking_ = false;
}

void Slider::drawRect(GraphicsContext& gc, const Rect&) {
    Rect b(Point{}, bounds().size);
    Rect track = trackRectForBounds(b);
    Rect thumb = thumbRectForBounds(b, track, value_);
    // The two track parts meet under the thumb's centre, and the thumb is drawn last to cover the
    // join.
    float split = thumb.mid_x();
    Rect left(track.min_x(), track.min_y(), split - track.min_x(), track.size.height);
    Rect right(split, track.min_y(), track.max_x() - split, track.size.height);
    if (auto img = currentMinimumTrackImage()) gc.draw_image(*img, left);
    else fill_capsule(gc, left, kBlue);
    if (auto img = currentMaximumTrackImage()) gc.draw_image(*img, right);
    else fill_capsule(gc, right, Color::white(0.85f));
    if (auto img = currentThumbImage()) gc.draw_image(*img, thumb);
    else knob(gc, thumb);
}

std::string Slider::dumpDetails() const {
    char buf[64];
    snprintf(buf, sizeof buf, "value=%g", value_);
    std::string states = Control::dumpDetails();
    return buf + (states.empty() ? "" : " " + states);
}

// ---- ActivityIndicatorView

const fnd::Class& ActivityIndicatorView::class_info() {
    static const fnd::Class cls = fnd::Class::make<ActivityIndicatorView, View>("UIActivityIndicatorView");
    return cls;
}

namespace {
float indicator_side(ActivityIndicatorStyle s) { return s == ActivityIndicatorStyle::white_large ? 37 : 20; }
}  // namespace

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorStyle style)
    : ActivityIndicatorView(Rect(0, 0, indicator_side(style), indicator_side(style))) {
    // Set after the delegated constructor, which leaves the style at white.
    style_ = style;
}

ActivityIndicatorView::ActivityIndicatorView(const Rect& frame) : Subclass(frame), style_(ActivityIndicatorStyle::white) {
    setUserInteractionEnabled(false);
    // Matches the defaults of hides_ on and animating_ off; startAnimating shows the view again.
    setHidden(true);  // stopped
}

ActivityIndicatorView::~ActivityIndicatorView() {
    // A link id of 0 means none is registered.
    if (link_) DisplayLink::remove(link_);
}

void ActivityIndicatorView::setActivityIndicatorViewStyle(ActivityIndicatorStyle s) {
    style_ = s;
    float side = indicator_side(s);
    setBounds(Rect(0, 0, side, side));
    setNeedsDisplay();
}

void ActivityIndicatorView::setHidesWhenStopped(bool h) {
    hides_ = h;
    // While animating the view stays visible, and stopAnimating applies the new setting later.
    if (!animating_) setHidden(h);
}

void ActivityIndicatorView::startAnimating() {
    if (animating_) return;
    animating_ = true;
    started_ = clock_now();
    setHidden(false);
    // The callback holds the view weakly, so a running animation does not keep it alive.
    // weak_from_this needs a shared_ptr owner; without one the callback finds no view and asks for
    // no redraw.
    std::weak_ptr<Object> weak = weak_from_this();
    link_ = DisplayLink::add([weak](double) {
        auto self = std::static_pointer_cast<ActivityIndicatorView>(weak.lock());
        // The link may fire more often than the picture changes, so a redraw is asked for only
        // when the phase differs from the one last drawn, about 12 times a second.
        if (self && self->phase() != self->drawn_phase_) self->setNeedsDisplay();
    });
    setNeedsDisplay();
}

void ActivityIndicatorView::stopAnimating() {
    if (!animating_) return;
    animating_ = false;
    DisplayLink::remove(link_);
    link_ = 0;
    if (hides_) setHidden(true);
    setNeedsDisplay();
}

int ActivityIndicatorView::phase() const {
    if (!animating_) return 0;
    // Twelve steps make a turn: 1.5 seconds gives 18, which wraps to 6. The tiny addition keeps
    // rounding error from holding a time that falls exactly on a step in the step before.
    return int(std::floor((clock_now() - started_) * 12 + 1e-9)) % 12;
}

Size ActivityIndicatorView::sizeThatFits(Size) const {
    float side = indicator_side(style_);
    return Size{side, side};
}

void ActivityIndicatorView::drawRect(GraphicsContext& gc, const Rect&) {
    drawn_phase_ = phase();
    Size s = bounds().size;
    float r = std::min(s.width, s.height) / 2;
    Color base = color_.value_or(style_ == ActivityIndicatorStyle::gray ? Color::gray() : Color::white());
    cairo_t* cr = gc.cairo();
    // The line cap is set directly on the cairo context, so the save and restore keep it from
    // leaking into later drawing.
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < 12; ++i) {
        // Adding 12 keeps the remainder from going negative. In phase 2, spoke 11 is 3 steps
        // behind and gets 1 - 3/14, about 0.79 of the base alpha; the faintest, 11 behind, keeps
        // about 0.21.
        int behind = (drawn_phase_ - i + 12) % 12;  // 0: the brightest
        float angle = float(i) * float(M_PI) / 6;
        // Spoke 0 points straight up, and the rest follow clockwise at 30 degrees apart, as y
        // grows downwards.
        float dx = std::sin(angle), dy = -std::cos(angle);
        gc.set_stroke_color(base.with_alpha(base.alpha * (1.f - behind / 14.f)));
        gc.set_line_width(r * 0.18f);
        gc.begin_path();
        gc.move_to(Point{s.width / 2 + dx * r * 0.45f, s.height / 2 + dy * r * 0.45f});
        gc.add_line_to(Point{s.width / 2 + dx * r * 0.9f, s.height / 2 + dy * r * 0.9f});
        gc.stroke_path();
    }
    cairo_restore(cr);
}

std::string ActivityIndicatorView::dumpDetails() const { return animating_ ? "animating" : "stopped"; }

// ---- ProgressView

const fnd::Class& ProgressView::class_info() {
    static const fnd::Class cls = fnd::Class::make<ProgressView, View>("UIProgressView");
    return cls;
}

namespace {
float progress_height(ProgressViewStyle s) { return s == ProgressViewStyle::bar ? 11 : 9; }
}  // namespace

ProgressView::ProgressView(ProgressViewStyle style) : ProgressView(Rect(0, 0, 150, progress_height(style))) {
    style_ = style;
}

ProgressView::ProgressView(const Rect& frame) : Subclass(frame), style_(ProgressViewStyle::standard) {}

void ProgressView::setProgress(float p, bool) {
    progress_ = std::clamp(p, 0.f, 1.f);
    setNeedsDisplay();
}

Size ProgressView::sizeThatFits(Size) const { return Size{bounds().size.width, progress_height(style_)}; }

void ProgressView::drawRect(GraphicsContext& gc, const Rect&) {
    Rect b(Point{}, bounds().size);
    if (track_image_) gc.draw_image(*track_image_, b);
    else fill_capsule(gc, b, track_tint_.value_or(Color::white(0.85f)));
    Rect done(0, 0, b.size.width * progress_, b.size.height);
    // At zero progress only the track shows, and no empty rectangle is handed to the drawing
    // calls.
    if (done.size.width <= 0) return;
    if (progress_image_) gc.draw_image(*progress_image_, done);
    else fill_capsule(gc, done, progress_tint_.value_or(kBlue));
}

std::string ProgressView::dumpDetails() const {
    char buf[48];
    snprintf(buf, sizeof buf, "progress=%g", progress_);
    return buf;
}

// ---- PageControl

const fnd::Class& PageControl::class_info() {
    static const fnd::Class cls = fnd::Class::make<PageControl, Control>("UIPageControl");
    return cls;
}

PageControl::PageControl(const Rect& frame) : Subclass(frame) {}

void PageControl::setNumberOfPages(int n) {
    pages_ = std::max(n, 0);
    // Clamps the current page to the new count: on page 4 of 5, dropping to 3 pages moves it to
    // page 2. No event is sent.
    setCurrentPage(current_);
    setNeedsDisplay();
}

void PageControl::setCurrentPage(int p) {
    // Pages count from 0; the inner max keeps the upper bound at 0 when there are no pages.
    current_ = std::clamp(p, 0, std::max(pages_ - 1, 0));
    setNeedsDisplay();
}

Size PageControl::sizeForNumberOfPages(int pages) const {
    // There is one gap fewer than there are dots: 3 pages take 2 * 16 + 7 = 39 points.
    return Size{pages > 0 ? (pages - 1) * kPitch + kDot : 0, 36};
}

void PageControl::endTrackingWithTouch(Touch* touch, const Event*) {
    if (!touch || !isTouchInside() || pages_ < 2) return;
    float width = sizeForNumberOfPages(pages_).width;
    // The centre of the first dot, for a row centred in the bounds. With 3 pages in a width of 100
    // it is 30.5 + 3.5 = 34, so page 1 is centred at 50: a lift at 49 goes to page 0, and one at
    // 50 or beyond goes to page 2.
    float first = (bounds().size.width - width) / 2 + kDot / 2;
    float x = touch->locationInView(this).x;
    int old = current_;
    setCurrentPage(x < first + current_ * kPitch ? current_ - 1 : current_ + 1);
    // A step past either end is clamped back to the same page, and then no event is sent.
    if (current_ != old) sendActionsForControlEvents(ControlEventValueChanged);
}

void PageControl::drawRect(GraphicsContext& gc, const Rect&) {
    if (pages_ == 0 || (hides_single_ && pages_ == 1)) return;
    Size s = bounds().size;
    float x = (s.width - sizeForNumberOfPages(pages_).width) / 2;
    float y = (s.height - kDot) / 2;
    for (int i = 0; i < pages_; ++i) {
        Color c = i == current_ ? current_tint_.value_or(Color::white()) : dot_tint_.value_or(Color::white(1, 0.5f));
        fill_capsule(gc, Rect(x + i * kPitch, y, kDot, kDot), c);
    }
}

std::string PageControl::dumpDetails() const {
    // The page printed is the zero-based index, so the first of three reads "page 0 of 3".
    return "page " + std::to_string(current_) + " of " + std::to_string(pages_);
}

}  // namespace ui
