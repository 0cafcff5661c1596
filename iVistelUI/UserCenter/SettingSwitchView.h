// SettingSwitchView: an on/off control drawn from three pictures, a track
// ("usercenter_setting_slice_bg.png" on, "..._bg_white.png" off) and a knob
// ("usercenter_setting_slice.png") at the track's right end when on, at its
// left end when off. A swipe right turns it on, a swipe left off, a tap
// toggles it; every change of state sends the value-changed event once, a
// change from code through setOn: too. Pictures show at half their size; one
// that does not load gives a layer of size zero and the control still works.
// Nothing of the app places it; a screen that wants it makes it with a frame.
// Main thread.
#pragma once

#include <memory>

#include "host/ui/control.h"
#include "host/ui/image.h"
#include "host/ui/layer.h"

class SettingSwitchView : public fnd::Subclass<SettingSwitchView, ui::Control> {
public:
    static const fnd::Class& class_info();  // "SettingSwitchView", with the three gesture actions
    static constexpr float kKnobInset = 35;  // the knob's x from the track's right end when on
    static constexpr float kKnobTop = -2;

    // Made on, with its recognisers and layers.
    static std::shared_ptr<SettingSwitchView> initWithFrame(const ui::Rect& frame);
    explicit SettingSwitchView(const ui::Rect& frame);

    bool on() const { return on_; }
    void setOn(bool on);
    // Draws the control for a state; neither the state nor an event changes.
    void changeBgWithState(bool on);

    void handleRightRecognizer();
    void handleLeftRecognizer();
    void handleTapRecognizer();

    const std::shared_ptr<ui::Layer>& bgLayer() const { return bgLayer_; }
    const std::shared_ptr<ui::Layer>& rollerLayer() const { return rollerLayer_; }

private:
    void turn(bool on);

    std::shared_ptr<ui::Layer> bgLayer_, rollerLayer_;
    std::shared_ptr<ui::Image> bgImage_, bgWhiteImage_, rollerImage_;
    bool on_ = true;
};
