/*
 * Draws horizontal sliders from images and turns touches into values for a weakly held delegate.
 * position() maps the value to the thumb's left edge over a travel of the width less one thumb,
 * and the touch methods do the reverse, putting the thumb's centre under the finger. The progress
 * slider adds a buffered band and a time bubble above the thumb, which its owner must position and
 * fade. Set the range before the values, since the setters clamp to the range of that moment.
 */
#include "PlayerComponent/Slider/VistelSlider.h"

#include <cassert>
#include <cmath>
#include <cstdio>

#include "host/ui/device.h"
#include "host/ui/graphics.h"
#include "host/ui/text.h"

namespace {

bool is_phone() { return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::phone; }

// The band inset of an image h points high in a bounds of that height; a
// smaller height is a caller's fault.
float band_inset(float height, float image_height) {
    // Rounds towards zero: a 23-point image in 30 points gives 3, not 3.5. For the same reason an
    // image less than 2 points too high still passes the assertion.
    float nDiv = std::trunc((height - image_height) * 0.5f);
    assert(nDiv >= 0 && "nDiv >= 0");
    return nDiv;
}

float first_x(const ui::TouchSet& touches, ui::View* view) {
    // The set must not be empty; the callers test that first.
    return touches.front()->locationInView(view).x;
}

}  // namespace

// ---- VistelSlider

const fnd::Class& VistelSlider::class_info() {
    static const fnd::Class cls = fnd::Class::make<VistelSlider, ui::Control>("VistelSlider");
    return cls;
}

VistelSlider::VistelSlider(const ui::Rect& frame)
    : Subclass(frame), topLeftMargin_(is_phone() ? 7 : 6), isIphoneDevice_(is_phone()) {
    setBackgroundColor(ui::Color::clear());
    setUserInteractionEnabled(true);
    setMultipleTouchEnabled(false);
}

int64_t VistelSlider::clamped(int64_t v) const {
    if (v > maximumValue_) return maximumValue_;
    return v < minimumValue_ ? minimumValue_ : v;
}

void VistelSlider::setValue(int64_t v) {
    // The delegate is not told of values set here, only of those that touches make.
    if (v == value_) return;
    value_ = clamped(v);
    setNeedsDisplay();
}

void VistelSlider::setImageThumbNormal(std::shared_ptr<const ui::Image> image) {
    imageThumbNormal_ = std::move(image);
    ui::Size s = imageThumbNormal_ ? imageThumbNormal_->size() : ui::Size{};
    // The normal image alone sets the thumb size for every state, with fractions cut off; a null
    // image makes it 0.
    widthThumb_ = unsigned(s.width);
    heightThumb_ = unsigned(s.height);
}

float VistelSlider::position() const {
    if (minimumValue_ >= maximumValue_) return 0;
    float k = float(value_ - minimumValue_) / float(maximumValue_ - minimumValue_);
    // With range 0..200, value 50, width 220 and a 20-point thumb, this is 0.25 * 200 = 50. The
    // test above keeps an empty range from dividing by zero.
    return std::trunc(k * (bounds().size.width - float(widthThumb_)));
}

ui::Rect VistelSlider::thumbRect() {
    thumbRect_ = ui::Rect();
    float pos = position();
    if (!imageThumbNormal_ && !imageThumbHighlighted_ && !imageThumbDisable_) return thumbRect_;
    ui::Rect b = bounds();
    float nDiv = band_inset(b.size.height, float(heightThumb_));
    // The inset is taken off both ends, so its rounding goes into the height: a 23-point thumb in
    // 30 points is drawn 30 - 2 * 3 = 24 high.
    thumbRect_ = ui::Rect(b.min_x() + pos, b.min_y() + nDiv, float(widthThumb_), b.size.height - 2 * nDiv);
    return thumbRect_;
}

void VistelSlider::drawBand(ui::GraphicsContext& gc, const ui::Image& image, unsigned cap, float x, float w) const {
    ui::Rect b = bounds();
    float d = band_inset(b.size.height, image.size().height);
    // The cap is the left part of the image that keeps its width while the rest is stretched to
    // fit.
    auto stretched = image.stretchableImageWithLeftCapWidth(int(cap), 0);
    gc.draw_image(*stretched, ui::Rect(x, b.min_y() + d, w, b.size.height - 2 * d));
}

void VistelSlider::drawThumb(ui::GraphicsContext& gc) {
    if (!imageThumbNormal_ && !imageThumbHighlighted_ && !imageThumbDisable_) return;
    ui::Rect r = thumbRect();
    const ui::Image* image;
    if (isUserInteractionEnabled() && isEnabled()) {
        image = (thumbState_ & kThumbHighlighted ? imageThumbHighlighted_ : imageThumbNormal_).get();
    } else {
        // The normal image stands in for a missing disabled one and is stored, so later draws find
        // it set.
        if (!imageThumbDisable_) imageThumbDisable_ = imageThumbNormal_;
        image = imageThumbDisable_.get();
    }
    // A highlighted thumb without its own image draws nothing.
    if (image) gc.draw_image(*image, r);
}

void VistelSlider::drawRect(ui::GraphicsContext& gc, const ui::Rect&) {
    ui::Rect b = bounds();
    if (imageBg_) drawBand(gc, *imageBg_, topLeftMargin_, b.min_x(), b.size.width);
    float pos = position();
    // The track ends under the middle of the thumb, which is drawn over it; at position 0 it is
    // left out.
    if (imageTrackBg_ && pos != 0) drawBand(gc, *imageTrackBg_, trackLeftCap(), b.min_x(), pos + float(halfThumb()));
    drawThumb(gc);
}

bool VistelSlider::tracks() const {
    // A slider no wider than its thumb has no travel: its touches are ignored like an empty range's.
    return minimumValue_ < maximumValue_ && bounds().size.width > float(widthThumb_);
}

void VistelSlider::tell(void (VistelSliderDelegate::*op)(VistelSlider&), const char* selector) {
    auto d = delegate_.lock();
    auto* object = dynamic_cast<fnd::Object*>(d.get());
    // Delegate operations are optional: one that is not an fnd::Object, or does not answer to the
    // selector, is skipped. The selector must name the same operation as op.
    if (object && object->responds_to(selector)) ((*d).*op)(*this);
}

void VistelSlider::tellValue() {
    auto d = delegate_.lock();
    auto* object = dynamic_cast<fnd::Object*>(d.get());
    // The value is cut to its low 32 bits, so -1 reaches the delegate as 4294967295.
    if (object && object->responds_to("vistelSliderValueChanged:value:"))
        d->vistelSliderValueChanged(*this, uint32_t(uint64_t(value_)));
}

void VistelSlider::touchesBegan(const ui::TouchSet& touches, const ui::Event*) {
    // tracks() also keeps the divisor below above zero.
    if (!tracks() || touches.empty()) return;
    thumbState_ |= kThumbHighlighted;
    ui::Rect b = bounds();
    float x = first_x(touches, this);
    // With width 220, a 20-point thumb and range 0..200, a touch at x = 60 gives (60 - 10) / 200 *
    // 200 = 50. A touch left of the thumb's half width goes negative and is brought to the minimum
    // below.
    auto o = int64_t(std::trunc((x - b.min_x() - float(halfThumb())) / (b.size.width - float(widthThumb_)) *
                                float(maximumValue_ - minimumValue_)));
    int64_t v = minimumValue_ + o;
    if (v > maximumValue_) v = maximumValue_;
    else if (o < 0) v = minimumValue_;
    bool changed = v != value_;
    // Stored before the delegate hears of the touch, so value() is already new in
    // vistelSliderTouchesBegan. The value change is told after that, whatever continuous_ says.
    if (changed) value_ = v;
    tell(&VistelSliderDelegate::vistelSliderTouchesBegan, "vistelSliderTouchesBegan:");
    if (changed) tellValue();
    setNeedsDisplay();
}

void VistelSlider::touchesMoved(const ui::TouchSet& touches, const ui::Event*) {
    if (!tracks() || touches.empty()) return;
    // Told before the value moves, so value() still gives the old one here.
    tell(&VistelSliderDelegate::vistelSliderTouchesMoved, "vistelSliderTouchesMoved:");
    if (!(thumbState_ & kThumbHighlighted)) return;
    ui::Rect b = bounds();
    float x = first_x(touches, this);
    int64_t v;
    // Within half a thumb of either end the value is exactly the minimum or maximum, free of float
    // rounding.
    if (x <= b.min_x() + float(halfThumb())) v = minimumValue_;
    else if (x >= b.min_x() + b.size.width - float(halfThumb())) v = maximumValue_;
    else
        v = minimumValue_ + int64_t(std::trunc((x - float(widthThumb_) * 0.5f - b.min_x()) *
                                               float(maximumValue_ - minimumValue_) /
                                               (b.size.width - float(widthThumb_))));
    if (v == value_) return;
    value_ = v;
    // When not continuous, the value and the drawing still follow the finger, but the delegate has
    // to read the result itself, for example when the touch ends.
    if (continuous_) tellValue();
    setNeedsDisplay();
}

void VistelSlider::touchesEnded(const ui::TouchSet&, const ui::Event*) {
    // Sent without the tracks() test, so a touch that began on an idle slider still reports its
    // end. The highlight is still set during this call.
    tell(&VistelSliderDelegate::vistelSliderTouchesEnded, "vistelSliderTouchesEnded:");
    thumbState_ &= ~kThumbHighlighted;
    setNeedsDisplay();
}

void VistelSlider::touchesCancelled(const ui::TouchSet&, const ui::Event*) {
    // The highlight stays until a later touch ends.
    tell(&VistelSliderDelegate::vistelSliderTouchesCancelled, "vistelSliderTouchesCancelled:");
}

std::string VistelSlider::dumpDetails() const {
    char buf[96];
    snprintf(buf, sizeof buf, "value=%lld range=%lld..%lld thumbState=%u", (long long)value_,
             (long long)minimumValue_, (long long)maximumValue_, thumbState_);
    return buf;
}

// ---- VistelVolumeSlider

const fnd::Class& VistelVolumeSlider::class_info() {
    static const fnd::Class cls = fnd::Class::make<VistelVolumeSlider, VistelSlider>("VistelVolumeSlider");
    return cls;
}

// ---- VistelPopoverView

const fnd::Class& VistelPopoverView::class_info() {
    static const fnd::Class cls = fnd::Class::make<VistelPopoverView, ui::View>("VistelPopoverView");
    return cls;
}

VistelPopoverView::VistelPopoverView(const ui::Rect& frame) : Subclass(frame), font_(ui::Font::bold_system(14)) {}

void VistelPopoverView::setText(std::string text) {
    text_ = std::move(text);
    setNeedsDisplay();
}

void VistelPopoverView::drawRect(ui::GraphicsContext& gc, const ui::Rect&) {
    ui::Rect b = bounds();
    // The body takes the top 80 percent and the pointer the rest: 50 points high gives a 40-point
    // body and a 10-point tip.
    float body = 0.8f * b.size.height;
    gc.set_fill_color(ui::Color::white(0, 0.8f));
    gc.begin_path();
    gc.add_rounded_rect(ui::Rect(b.min_x(), b.min_y(), b.size.width, body), 4);
    gc.move_to({b.mid_x(), b.max_y()});
    gc.add_line_to({b.mid_x() - 10, b.min_y() + body});
    gc.add_line_to({b.mid_x() + 10, b.min_y() + body});
    gc.close_path();
    gc.fill_path();
    if (text_.empty()) return;
    gc.set_fill_color(ui::Color::white(1, 0.8f));
    float h = ui::sizeWithFont(fnd::UString(text_), font_).height;
    // Centres the text in the body, not the whole view: 17-point text in a 40-point body starts at
    // 11.5.
    gc.draw_text(fnd::UString(text_), ui::Rect(b.min_x(), (body - h) / 2, b.size.width, h), font_, ui::LineBreak::word_wrap,
                 ui::TextAlignment::center);
}

// ---- VistelProgressSlider

const fnd::Class& VistelProgressSlider::class_info() {
    static const fnd::Class cls = fnd::Class::make<VistelProgressSlider, VistelSlider>("VistelProgressSlider");
    return cls;
}

VistelProgressSlider::VistelProgressSlider(const ui::Rect& frame) : Subclass(frame) {
    setTopLeftMargin(isIphoneDevice() ? 8 : 9);
    scrubTimeView_ = std::make_shared<VistelPopoverView>(ui::Rect());
    // Starts invisible until fadePopupTimeViewInAndOut shows it. The bubble joins the view tree in
    // adoptBubble, so create sliders with make().
    scrubTimeView_->setAlpha(0);
    scrubTimeView_->setBackgroundColor(ui::Color::clear());
}

std::shared_ptr<VistelProgressSlider> VistelProgressSlider::make(const ui::Rect& frame) {
    auto slider = std::make_shared<VistelProgressSlider>(frame);
    slider->adoptBubble();
    return slider;
}

void VistelProgressSlider::adoptBubble() {
    // The test makes a second call harmless to the view order.
    if (!scrubTimeView_->superview()) addSubview(scrubTimeView_);
}

void VistelProgressSlider::setBufferValue(int64_t v) {
    if (v == bufferValue_) return;
    bufferValue_ = clamped(v);
    setNeedsDisplay();
}

void VistelProgressSlider::fadePopupTimeViewInAndOut(bool in) {
    auto bubble = scrubTimeView_;
    // The block holds the bubble itself and not the slider, so it does not depend on the slider's
    // lifetime.
    ui::View::animateWithDuration(0.5, [bubble, in] { bubble->setAlpha(in ? 1 : 0); });
}

std::string vistel_sliderTimeText(int64_t seconds) {
    // Passing through float keeps whole seconds exact up to 16777216. 3725 becomes 01:02:05, and
    // hours are not capped: 360000 becomes 100:00:00.
    auto t = int64_t(std::trunc(float(seconds)));
    char buf[48];
    snprintf(buf, sizeof buf, "%02d:%02d:%02d", int(t / 3600), int((t % 3600) / 60), int((t % 3600) % 60));
    return buf;
}

void VistelProgressSlider::positionAndUpdatePopupTimeView() {
    ui::Rect r = thumbRect();
    r.origin.y -= r.size.height + 10;
    // Makes the bubble larger than the thumb and rests it on the thumb's top: a thumb at (50, 3)
    // sized 20 x 24 gives (30, -41) sized 60 x 44, whose bottom is at 3. setValue does not call
    // this, so call it again after a change.
    r = ui::Rect(r.min_x() - 20, r.min_y() - 10, r.size.width + 40, r.size.height + 20);
    scrubTimeView_->setFrame(r);
    scrubTimeView_->setText(vistel_sliderTimeText(value()));
}

void VistelProgressSlider::drawRect(ui::GraphicsContext& gc, const ui::Rect&) {
    ui::Rect b = bounds();
    if (imageBg_) drawBand(gc, *imageBg_, topLeftMargin(), b.min_x() + 5, b.size.width - 10);
    float pos = 0, bw = 0;
    // An empty range leaves both widths 0, so just the background and the thumb are drawn.
    if (minimumValue() < maximumValue()) {
        pos = position();
        // A full buffer fills the background exactly: with width 220 and half a thumb of 10, 210 +
        // 10 - 10 equals the background's 220 - 10. The general formula would stop at 200.
        bw = bufferValue_ == maximumValue()
                 ? b.size.width - float(halfThumb())
                 : std::trunc((b.size.width - float(widthThumb())) *
                              (float(bufferValue_ - minimumValue()) / float(maximumValue() - minimumValue())));
    }
    if (imageBufferBg_ && bw != 0)
        drawBand(gc, *imageBufferBg_, topLeftMargin(), b.min_x() + 5, bw + float(halfThumb()) - 10);
    // Drawn after the buffered band so that the played part covers it.
    if (imageTrackBg_ && pos != 0)
        drawBand(gc, *imageTrackBg_, topLeftMargin(), b.min_x() + 5, pos + float(halfThumb()) - 10);
    drawThumb(gc);
}
