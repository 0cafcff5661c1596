/*
 * Shows the last alert of a stack as a box built afresh from its description, and takes it down on
 * a tap or a call to dismiss. show and checkoutInStackAlertView display in the same three steps:
 * old box off, new box prepared, backdrop and box put into the host. A tapped button's tag becomes
 * the index handed to dismiss, which pops the top or erases a lower entry. Blocks run inside
 * dismiss and may call show or dismiss again, so the stack is changed before a block runs.
 */
#include "iVistelUI/Common/QNAlertQueue.h"

#include <algorithm>

#include "QN/QNUI/UIImage+QNUI.h"
#include "host/ui/label.h"
#include "host/ui/screen.h"

namespace {

// The message's light grey: 219 of 255 in each channel.
const ui::Color kMessageColour = ui::Color::rgba255(219, 219, 219);

ui::Size half(ui::Size s) { return {s.width / 2, s.height / 2}; }

}  // namespace

const fnd::Class& QNAlertQueue::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNAlertQueue>("QNAlertQueue", [](auto& ops) {
        ops.def("onButtonTapped:", [](QNAlertQueue& queue, const fnd::Value& sender) {
            if (auto button = sender.object_as<ui::View>()) queue.onButtonTapped(*button);
        });
    });
    return cls;
}

// The box and the backdrop sit in the host's view, which can outlive the queue, so they are
// detached here.
QNAlertQueue::~QNAlertQueue() { takeOffScreen(); }

void QNAlertQueue::show(const std::shared_ptr<QNAlertView2>& alert) {
    if (!alert) return;
    if (isDismissing_ && !alertViewQueue_.empty()) {
        // With A below B and the flag set, a new C gives A, C, B: the box on screen still belongs
        // to the last entry and needs no rebuild.
        alertViewQueue_.insert(alertViewQueue_.end() - 1, alert);
        return;
    }
    alertViewQueue_.push_back(alert);
    // The old box goes first, because prepareAlertToDisplay overwrites alertView_ and with it the
    // pointer needed to detach that box.
    takeOffScreen();
    prepareAlertToDisplay(*alert);
    showAlertViewWithAnimation();
}

void QNAlertQueue::dismiss(const std::shared_ptr<QNAlertView2>& which, int buttonIndex) {
    // Held here: the caller may hand in the stack's own entry.
    const std::shared_ptr<QNAlertView2> alert = which;
    // An alert already taken off (or never pushed) is not dismissed again:
    // its block has run.
    if (!alert || std::find(alertViewQueue_.begin(), alertViewQueue_.end(), alert) == alertViewQueue_.end()) return;
    isDismissing_ = true;
    if (alert == alertViewQueue_.back()) {
        dismissAlertViewWithAnimation(alert, buttonIndex);
    } else {
        // Below the top: the screen stays as it is, and later pushes still go
        // below the top until the top itself is taken off.
        std::erase(alertViewQueue_, alert);
        if (QNAlertView2::DismissBlock block = alert->blockAfterDismiss()) block(buttonIndex);
    }
    // A block that dismisses the last alert left has already led to didEmptyStack in its nested
    // call, so an override must bear a second one; a block that shows a new alert keeps the stack
    // filled and puts the call off.
    if (alertViewQueue_.empty()) didEmptyStack();
}

void QNAlertQueue::onButtonTapped(const ui::View& button) {
    if (alertViewQueue_.empty()) return;
    std::shared_ptr<QNAlertView2> top = alertViewQueue_.back();
    dismiss(top, button.tag());
}

const char* QNAlertQueue::buttonImageNameByStyle(int style, unsigned state) {
    const bool hover = state != ui::ControlStateNormal;
    if (style == QNAlertView2::kStyleGreen) return hover ? "msg_wnd_green_hover" : "msg_wnd_green_nomarl";
    return hover ? "msg_wnd_gray_hover" : "msg_wnd_gray_nomarl";
}

std::shared_ptr<ui::Image> QNAlertQueue::alertImageNamed(const char* name) const { return qn_imageNamed(name); }

void QNAlertQueue::cleanupAllViews() {
    takeOffScreen();
    alertView_.reset();
    alertViewQueue_.clear();
}

void QNAlertQueue::prepareAlertToDisplay(const QNAlertView2& alert) {
    const ui::Size screen = ui::Screen::main().bounds().size;
    // The longer side counts as the width: a screen of 768 x 1024 gives W 1024, H 768 and a centre
    // of 512, 384.
    const float W = std::max(screen.width, screen.height), H = std::min(screen.width, screen.height);
    if (!blackBG_) {
        blackBG_ = std::make_shared<ui::View>(ui::Rect(0, 0, W, H));
        blackBG_->setBackgroundColor(ui::Color::clear());
        blackBG_->setUserInteractionEnabled(true);
    }
    std::shared_ptr<ui::Image> background = alertImageNamed("msg_wnd_bg2");
    alertView_ = std::make_shared<ui::ImageView>(background);
    alertView_->setUserInteractionEnabled(true);
    const ui::Size box = half(background ? background->size() : ui::Size{});
    alertView_->setFrame(ui::Rect(0, 0, box.width, box.height));
    alertView_->setCenter(ui::Point{W / 2, H / 2});

    auto label = std::make_shared<ui::Label>(ui::Rect(kLabelInset, kLabelTop, box.width - 2 * kLabelInset, kLabelHeight));
    label->setTextAlignment(ui::TextAlignment::center);
    label->setBackgroundColor(ui::Color::clear());
    label->setTextColor(kMessageColour);
    label->setFont(ui::Font::bold_system(kMessageFontSize));
    label->setLineBreakMode(ui::LineBreak::word_wrap);
    label->setNumberOfLines(kMessageLines);
    label->setText(alert.message());
    alertView_->addSubview(label);

    const auto& captions = alert.buttons();
    const size_t n = captions.size();
    for (size_t i = 0; i < n; ++i) {
        const int style = alert.buttonsStyle()[i];
        std::shared_ptr<ui::Button> button = ui::Button::buttonWithType(ui::ButtonType::custom);
        button->setTitle(captions[i], ui::ControlStateNormal);
        button->titleLabel().setFont(ui::Font::bold_system(kButtonFontSize));
        button->setTitleColor(ui::Color::white(), ui::ControlStateNormal);
        std::shared_ptr<ui::Image> normal = buttonImageByStyle(style, ui::ControlStateNormal);
        button->setBackgroundImage(normal, ui::ControlStateNormal);
        button->setBackgroundImage(buttonImageByStyle(style, ui::ControlStateHighlighted), ui::ControlStateHighlighted);
        const ui::Size size = half(normal ? normal->size() : ui::Size{});
        // The box is split into n equal slots with a button in the middle of each: a box 400 wide
        // with two buttons 120 wide has a margin of (200 - 120) / 2 = 40 and centres at 100 and
        // 300. Without buttons the loop is not entered, so n is not zero here.
        const float margin = (box.width / float(n) - size.width) / 2;
        button->setFrame(ui::Rect(0, 0, size.width, size.height));
        button->setCenter(ui::Point{size.width / 2 + margin + float(i) * (size.width + 2 * margin),
                                    size.height / 2 + kButtonTop});
        button->setTag(int(i));
        button->addTarget(shared_from_this(), "onButtonTapped:", ui::ControlEventTouchUpInside);
        alertView_->addSubview(button);
    }
}

void QNAlertQueue::showAlertViewWithAnimation() {
    ui::View* host = hostViewForDisplay();
    // With no host the alert stays on the stack unseen, and the host is asked for again at the
    // next display.
    if (!host || !alertView_) return;
    host->addSubview(blackBG_);
    host->addSubview(alertView_);
    host->bringSubviewToFront(alertView_.get());
}

void QNAlertQueue::dismissAlertViewWithAnimation(const std::shared_ptr<QNAlertView2>& alert, int buttonIndex) {
    takeOffScreen();
    // The pop and the cleared flag come before the block, so that an alert shown from the block
    // goes on top and not below another entry.
    alertViewQueue_.pop_back();
    isDismissing_ = false;
    if (QNAlertView2::DismissBlock block = alert->blockAfterDismiss()) block(buttonIndex);
    checkoutInStackAlertView();
}

void QNAlertQueue::checkoutInStackAlertView() {
    if (alertViewQueue_.empty()) return;
    // The block may have put up a box already; it is removed before the top is built again.
    takeOffScreen();
    prepareAlertToDisplay(*alertViewQueue_.back());
    showAlertViewWithAnimation();
}

void QNAlertQueue::takeOffScreen() {
    if (alertView_) alertView_->removeFromSuperview();
    if (blackBG_) blackBG_->removeFromSuperview();
}
