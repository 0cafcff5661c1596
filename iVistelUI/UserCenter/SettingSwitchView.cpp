/*
 * Draws a two-state control with a track layer and a knob layer inside it. The gesture handlers
 * and setOn lead to turn, which redraws, stores the state and then sends the event. Gestures exist
 * only on a control made through initWithFrame.
 */
#include "iVistelUI/UserCenter/SettingSwitchView.h"

#include "QN/QNUI/UIImage+QNUI.h"
#include "host/ui/gesture.h"

namespace {

// A picture's size in points at half of it; zero without a picture.
ui::Size Half(const std::shared_ptr<ui::Image>& image) {
    if (!image) return ui::Size{0, 0};
    return ui::Size{image->size().width / 2, image->size().height / 2};
}

}  // namespace

const fnd::Class& SettingSwitchView::class_info() {
    static const fnd::Class cls = fnd::Class::make<SettingSwitchView, ui::Control>("SettingSwitchView", [](auto& ops) {
        // These names must match the ones initWithFrame gives to the recognisers.
        ops.def("handleRightRecognizer:", [](SettingSwitchView& self) { self.handleRightRecognizer(); });
        ops.def("handleLeftRecognizer:", [](SettingSwitchView& self) { self.handleLeftRecognizer(); });
        ops.def("handleTapRecognizer:", [](SettingSwitchView& self) { self.handleTapRecognizer(); });
    });
    return cls;
}

std::shared_ptr<SettingSwitchView> SettingSwitchView::initWithFrame(const ui::Rect& frame) {
    // The recognisers take a shared pointer to the control, which does not exist while the
    // constructor runs, so they are attached here afterwards.
    auto control = std::make_shared<SettingSwitchView>(frame);
    auto right = std::make_shared<ui::SwipeGestureRecognizer>(control, "handleRightRecognizer:");
    right->setDirection(ui::SwipeDirectionRight);
    control->addGestureRecognizer(right);
    auto left = std::make_shared<ui::SwipeGestureRecognizer>(control, "handleLeftRecognizer:");
    left->setDirection(ui::SwipeDirectionLeft);
    control->addGestureRecognizer(left);
    control->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(control, "handleTapRecognizer:"));
    return control;
}

SettingSwitchView::SettingSwitchView(const ui::Rect& frame) : Subclass(frame) {
    setBackgroundColor(ui::Color::clear());
    setClipsToBounds(false);
    bgImage_ = qn_imageNamed("usercenter_setting_slice_bg.png");
    bgWhiteImage_ = qn_imageNamed("usercenter_setting_slice_bg_white.png");
    rollerImage_ = qn_imageNamed("usercenter_setting_slice.png");
    // The "on" picture sets the track's size for both states; changeBgWithState swaps the contents
    // and leaves this frame alone.
    const ui::Size track = Half(bgImage_);
    bgLayer_ = std::make_shared<ui::Layer>();
    // Centres the track in the control: a frame 100 wide with a track 60 wide gives x = 20.
    bgLayer_->setFrame(ui::Rect(frame.size.width / 2 - track.width / 2, frame.size.height / 2 - track.height / 2,
                                track.width, track.height));
    bgLayer_->setContents(bgImage_);
    bgLayer_->setMasksToBounds(true);
    rollerLayer_ = std::make_shared<ui::Layer>();
    // Matches on_ starting as true: on a track 80 wide the knob sits at x = 45.
    rollerLayer_->setFrame(ui::Rect(ui::Point{track.width - kKnobInset, kKnobTop}, Half(rollerImage_)));
    rollerLayer_->setContents(rollerImage_);
    rollerLayer_->setMasksToBounds(true);
    layer().addSublayer(bgLayer_);
    bgLayer_->addSublayer(rollerLayer_);
}

void SettingSwitchView::changeBgWithState(bool on) {
    bgLayer_->removeFromSuperlayer();
    rollerLayer_->removeFromSuperlayer();
    bgLayer_->setContents(on ? bgImage_ : bgWhiteImage_);
    // The knob's x counts from the track's left edge, as it is the track's sublayer. When off, x
    // takes the same -2 as y.
    const float x = on ? bgLayer_->bounds().size.width - kKnobInset : kKnobTop;
    rollerLayer_->setFrame(ui::Rect(ui::Point{x, kKnobTop}, Half(rollerImage_)));
    layer().addSublayer(bgLayer_);
    bgLayer_->addSublayer(rollerLayer_);
}

void SettingSwitchView::turn(bool on) {
    changeBgWithState(on);
    // Stored before the event goes out, so a receiver that reads on() gets the new state.
    on_ = on;
    sendActionsForControlEvents(ui::ControlEventValueChanged);
}

void SettingSwitchView::setOn(bool on) {
    // Setting the present state again neither redraws nor sends an event, so a receiver may set
    // the same value back without a loop.
    if (on != on_) turn(on);
}

void SettingSwitchView::handleRightRecognizer() {
    if (!on_) turn(true);
}

void SettingSwitchView::handleLeftRecognizer() {
    if (on_) turn(false);
}

void SettingSwitchView::handleTapRecognizer() { setOn(!on_); }
