// The player's drawn sliders: VistelSlider (a 64-bit value between a minimum
// and a maximum, a stretched background band, a played band up to the thumb,
// a thumb with normal, highlighted and disabled images, touches tracked by
// hand and told to a VistelSliderDelegate), VistelProgressSlider (adds the
// buffered band, 5-point inner margins and the time bubble) and
// VistelVolumeSlider (the same core, its filled band always with a 6-point
// cap). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/ui/control.h"
#include "host/ui/image.h"

class VistelSlider;

// Each operation is sent only when the delegate's class answers its name.
class VistelSliderDelegate {
public:
    virtual ~VistelSliderDelegate() = default;
    // ("vistelSliderValueChanged:value:") A value set by touch: its low 32 bits, unsigned.
    virtual void vistelSliderValueChanged(VistelSlider& slider, uint32_t value) { (void)slider, (void)value; }
    virtual void vistelSliderTouchesBegan(VistelSlider& slider) { (void)slider; }      // "vistelSliderTouchesBegan:"
    virtual void vistelSliderTouchesMoved(VistelSlider& slider) { (void)slider; }      // "vistelSliderTouchesMoved:"
    virtual void vistelSliderTouchesEnded(VistelSlider& slider) { (void)slider; }      // "vistelSliderTouchesEnded:"
    virtual void vistelSliderTouchesCancelled(VistelSlider& slider) { (void)slider; }  // "vistelSliderTouchesCancelled:"
};
using VistelSliderDelegateRef = std::weak_ptr<VistelSliderDelegate>;

class VistelSlider : public fnd::Subclass<VistelSlider, ui::Control> {
public:
    static const fnd::Class& class_info();  // "VistelSlider"
    static constexpr unsigned kThumbHighlighted = 1;

    VistelSlider() : VistelSlider(ui::Rect()) {}
    explicit VistelSlider(const ui::Rect& frame);

    int64_t minimumValue() const { return minimumValue_; }
    void setMinimumValue(int64_t v) { minimumValue_ = v; }  // stores only
    int64_t maximumValue() const { return maximumValue_; }
    void setMaximumValue(int64_t v) { maximumValue_ = v; }
    int64_t value() const { return value_; }
    // Clamped to the range and redrawn; the current value changes nothing.
    void setValue(int64_t v);
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool c) { continuous_ = c; }
    unsigned thumbState() const { return thumbState_; }
    unsigned widthThumb() const { return widthThumb_; }
    unsigned heightThumb() const { return heightThumb_; }
    unsigned topLeftMargin() const { return topLeftMargin_; }
    bool isIphoneDevice() const { return isIphoneDevice_; }

    // The normal thumb sets the thumb size (its size in points, whole; 0 without).
    void setImageThumbNormal(std::shared_ptr<const ui::Image> image);
    void setImageThumbHighlighted(std::shared_ptr<const ui::Image> image) { imageThumbHighlighted_ = std::move(image); }
    void setImageThumbDisable(std::shared_ptr<const ui::Image> image) { imageThumbDisable_ = std::move(image); }
    void setImageBg(std::shared_ptr<const ui::Image> image) { imageBg_ = std::move(image); }
    void setImageTrackBg(std::shared_ptr<const ui::Image> image) { imageTrackBg_ = std::move(image); }
    const std::shared_ptr<const ui::Image>& imageThumbDisable() const { return imageThumbDisable_; }

    const VistelSliderDelegateRef& delegate() const { return delegate_; }
    void setDelegate(VistelSliderDelegateRef d) { delegate_ = std::move(d); }

    // Computes, keeps and answers the thumb's rectangle (zero without thumb images).
    ui::Rect thumbRect();
    ui::Rect lastThumbRect() const { return thumbRect_; }

    void touchesBegan(const ui::TouchSet& touches, const ui::Event* event) override;
    void touchesMoved(const ui::TouchSet& touches, const ui::Event* event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event* event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event* event) override;
    void drawRect(ui::GraphicsContext& context, const ui::Rect& rect) override;
    std::string dumpDetails() const override;

protected:
    // Above the maximum: the maximum; else below the minimum: the minimum.
    int64_t clamped(int64_t v) const;
    // The value's place along the bounds less the thumb (0 for an empty range).
    float position() const;
    unsigned halfThumb() const { return widthThumb_ / 2; }
    // The stretched band image filling the bounds' height less twice its inset, from x, w wide.
    void drawBand(ui::GraphicsContext& context, const ui::Image& image, unsigned cap, float x, float w) const;
    void drawThumb(ui::GraphicsContext& context);
    // The left cap of the played band.
    virtual unsigned trackLeftCap() const { return topLeftMargin_; }
    void setTopLeftMargin(unsigned m) { topLeftMargin_ = m; }
    // Drawn width less the thumb; no touch tracks when it is not positive.
    bool tracks() const;
    void tell(void (VistelSliderDelegate::*op)(VistelSlider&), const char* selector);
    void tellValue();

    std::shared_ptr<const ui::Image> imageBg_, imageTrackBg_, imageThumbNormal_, imageThumbHighlighted_,
        imageThumbDisable_;

private:
    int64_t minimumValue_ = 0, maximumValue_ = 0, value_ = 0;
    bool continuous_ = true;
    unsigned thumbState_ = 0;
    unsigned widthThumb_ = 0, heightThumb_ = 0;
    ui::Rect thumbRect_;
    unsigned topLeftMargin_;
    bool isIphoneDevice_;
    VistelSliderDelegateRef delegate_;
};

// The volume slider: VistelSlider's rules, the filled band's cap 6 on every device.
class VistelVolumeSlider : public fnd::Subclass<VistelVolumeSlider, VistelSlider> {
public:
    static const fnd::Class& class_info();  // "VistelVolumeSlider"
    static constexpr unsigned kTrackLeftCap = 6;
    VistelVolumeSlider() : VistelVolumeSlider(ui::Rect()) {}
    explicit VistelVolumeSlider(const ui::Rect& frame) : Subclass(frame) {}

protected:
    unsigned trackLeftCap() const override { return kTrackLeftCap; }
};

// The time bubble: a black rounded body with a pointer below, the text in white.
class VistelPopoverView : public fnd::Subclass<VistelPopoverView, ui::View> {
public:
    static const fnd::Class& class_info();  // "VistelPopoverView"
    VistelPopoverView() : VistelPopoverView(ui::Rect()) {}
    explicit VistelPopoverView(const ui::Rect& frame);

    const std::string& text() const { return text_; }
    void setText(std::string text);
    const ui::Font& font() const { return font_; }
    void setFont(ui::Font f) { font_ = std::move(f); }
    void setImageBg(std::shared_ptr<const ui::Image> image) { imageBg_ = std::move(image); }  // kept, not drawn

    void drawRect(ui::GraphicsContext& context, const ui::Rect& rect) override;
    std::string dumpDetails() const override { return "text=" + text_; }

private:
    ui::Font font_;
    std::string text_;
    std::shared_ptr<const ui::Image> imageBg_;
};

// The seek bar: a buffered band under the played one, both 5 points in from
// each end, and the bubble above the thumb.
class VistelProgressSlider : public fnd::Subclass<VistelProgressSlider, VistelSlider> {
public:
    static const fnd::Class& class_info();  // "VistelProgressSlider"
    VistelProgressSlider() : VistelProgressSlider(ui::Rect()) {}
    // Use make, which puts the bubble in; a slider made otherwise takes it when it joins a superview.
    explicit VistelProgressSlider(const ui::Rect& frame);
    static std::shared_ptr<VistelProgressSlider> make(const ui::Rect& frame);

    int64_t bufferValue() const { return bufferValue_; }
    void setBufferValue(int64_t v);  // the rule of setValue
    void setImageBufferBg(std::shared_ptr<const ui::Image> image) { imageBufferBg_ = std::move(image); }
    VistelPopoverView* scrubTimeView() const { return scrubTimeView_.get(); }

    // The bubble's alpha to 1 or 0 over 0.5 s.
    void fadePopupTimeViewInAndOut(bool in);
    // The bubble above the thumb, showing the value as "hh:mm:ss".
    void positionAndUpdatePopupTimeView();

    void drawRect(ui::GraphicsContext& context, const ui::Rect& rect) override;
    void didMoveToSuperview() override { adoptBubble(); }

private:
    void adoptBubble();

    int64_t bufferValue_ = 0;
    std::shared_ptr<const ui::Image> imageBufferBg_;
    std::shared_ptr<VistelPopoverView> scrubTimeView_;
};

// "hh:mm:ss" of a count of seconds (whole seconds, single precision first).
std::string vistel_sliderTimeText(int64_t seconds);
