// The app's own modal alert, for systems below 7.0: a message box 278
// points wide with image buttons, centred over a backdrop in a window of its
// own at the alert level, so the app under it gets no touch while it is up.
//
// QNETRAlertView is one shared view filled anew for every alert: a show
// while one is up replaces its text, buttons, backdrop, delegate, click
// action and user info in place (the first alert's delegate and action are
// never called). Button numbering: the other buttons 0, 1, ... in order, the
// cancel button -1. A press tells the delegate (the view's tag taken from the
// user info's "QNETRAlertViewTag" first), then the click action, then the
// alert fades out over 0.15 s and its window and container are let go. A
// show from an active app hides the window and shows it again 0.2 s later
// (from the second alert on, only once the app has been announced active);
// an alert up in the background is shown again 2 s after the app becomes
// active. The view follows the status bar's orientation. Main thread only.
//
// ETRAlertBodyView is the message box: the text over the stretched
// "msg_wnd_white_bg" panel and a 278 x 44 row of buttons; one button fills
// the row, two split it, and three or more share it in equal slots.
// ETRAlertHeaderView is a title strip the shared alert does not use.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "host/foundation/ustring.h"
#include "host/foundation/value.h"
#include "host/ui/control.h"
#include "host/ui/device.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/view.h"
#include "iVistelUI/Common/ETRAlertView.h"

// What the overlay alert asks of its message box.
class ETRAlertViewBodyView {
public:
    virtual ~ETRAlertViewBodyView() = default;
    virtual const std::optional<fnd::UString>& text() const = 0;
    virtual void setText(std::optional<fnd::UString> text) = 0;
    virtual const std::shared_ptr<ui::Button>& cancelButton() const = 0;
    virtual void setCancelButton(std::shared_ptr<ui::Button> button) = 0;
    virtual const std::vector<std::shared_ptr<ui::Button>>& otherButtons() const = 0;
    virtual void setOtherButtons(std::vector<std::shared_ptr<ui::Button>> buttons) = 0;
};

// What a title strip offers.
class ETRAlertViewHeaderView {
public:
    virtual ~ETRAlertViewHeaderView() = default;
    virtual const std::optional<fnd::UString>& text() const = 0;
    virtual void setText(std::optional<fnd::UString> text) = 0;
    virtual ui::Label& textLabel() const = 0;
};

class ETRAlertBodyView : public fnd::Subclass<ETRAlertBodyView, ui::View>, public ETRAlertViewBodyView {
public:
    static const fnd::Class& class_info();  // "ETRAlertBodyView"
    static constexpr float kButtonRowWidth = 278, kButtonHeight = 44;
    // Made with its parts (use this, not the constructor).
    static std::shared_ptr<ETRAlertBodyView> initWithFrame(const ui::Rect& frame);
    explicit ETRAlertBodyView(const ui::Rect& frame) : Subclass(frame) {}

    // Each setter does nothing for the same text, button or buttons.
    const std::optional<fnd::UString>& text() const override { return text_; }
    void setText(std::optional<fnd::UString> text) override;
    const std::shared_ptr<ui::Button>& cancelButton() const override { return cancelButton_; }
    void setCancelButton(std::shared_ptr<ui::Button> button) override;
    const std::vector<std::shared_ptr<ui::Button>>& otherButtons() const override { return otherButtons_; }
    void setOtherButtons(std::vector<std::shared_ptr<ui::Button>> buttons) override;
    // The other buttons, then the cancel button.
    std::vector<std::shared_ptr<ui::Button>> allButtons() const;

    // On 7.0 or later a translucent toolbar under everything; else null.
    const std::shared_ptr<ui::View>& backgroundView() const { return backgroundView_; }
    ui::ImageView& backgroundImageView() const { return *backgroundImageView_; }
    ui::Label& textLabel() const { return *textLabel_; }
    // Made with the first button; null before.
    const std::shared_ptr<ui::View>& buttonsContainerView() const { return buttonsContainerView_; }

    // The label over at least 80 points of text (at most 400 measured), the
    // button row under it; the box's height follows (10 points under the row).
    void layoutSubviews() override;

private:
    void setUp();
    ui::View& buttonsContainer();

    std::shared_ptr<ui::View> backgroundView_;
    std::shared_ptr<ui::ImageView> backgroundImageView_;
    std::optional<fnd::UString> text_;
    std::shared_ptr<ui::Label> textLabel_;
    std::shared_ptr<ui::Button> cancelButton_;
    std::vector<std::shared_ptr<ui::Button>> otherButtons_;
    std::shared_ptr<ui::View> buttonsContainerView_;
};

class ETRAlertHeaderView : public fnd::Subclass<ETRAlertHeaderView, ui::View>, public ETRAlertViewHeaderView {
public:
    static const fnd::Class& class_info();  // "ETRAlertHeaderView"
    static std::shared_ptr<ETRAlertHeaderView> initWithFrame(const ui::Rect& frame);
    explicit ETRAlertHeaderView(const ui::Rect& frame) : Subclass(frame) {}

    const std::optional<fnd::UString>& text() const override { return text_; }
    void setText(std::optional<fnd::UString> text) override;
    ui::Label& textLabel() const override { return *textLabel_; }
    ui::ImageView& backgroundImageView() const { return *backgroundImageView_; }
    void layoutSubviews() override;

private:
    void setUp();

    std::optional<fnd::UString> text_;
    std::shared_ptr<ui::ImageView> backgroundImageView_;
    std::shared_ptr<ui::Label> textLabel_;
};

class QNETRAlertView : public fnd::Subclass<QNETRAlertView, ui::View> {
public:
    static const fnd::Class& class_info();  // "QNETRAlertView", "alertButtonPressed:"
    static constexpr double kPopInDuration = 0.15, kFadeOutDuration = 0.15;
    static constexpr double kShowDelay = 0.2, kBackFromBackgroundDelay = 2.0;
    static constexpr float kPopInScale = 1.3f;

    // The shared instance, made once with the main screen's bounds.
    static QNETRAlertView& sharedView();
    // The three forms of the facade; the short one over the radial shade (mask type 3).
    static void showWithTitle(std::optional<fnd::UString> title, std::optional<fnd::UString> message,
                              std::optional<fnd::UString> cancelButtonTitle);
    static void showWithTitle(std::optional<fnd::UString> title, std::optional<fnd::UString> message,
                              std::weak_ptr<ETRAlertViewDelegate> delegate, int maskType, const fnd::Value& userInfo,
                              std::optional<fnd::UString> cancelButtonTitle,
                              const std::vector<fnd::UString>& otherButtonTitles);
    static void showWithTitle(std::optional<fnd::UString> title, std::optional<fnd::UString> message,
                              ETRAlertView::ClickAction clickAction, int maskType, const fnd::Value& userInfo,
                              std::optional<fnd::UString> cancelButtonTitle,
                              const std::vector<fnd::UString>& otherButtonTitles);
    // Makes the window and box once, then hides the window.
    static void initAlertView();
    static void dismiss();
    // The status bar's height as this system counts it: 0 on 7.0 or later.
    static float getStatusBarHeight();
    // The window's bounds less the status bar at its edge for that orientation.
    static ui::Rect rectInWindowBounds(const ui::Rect& bounds, ui::InterfaceOrientation statusBarOrientation,
                                       float statusBarHeight);

    explicit QNETRAlertView(const ui::Rect& frame) : Subclass(frame) {}
    ~QNETRAlertView() override;

    // What every form comes down to. The title is not shown.
    void showWithTitle(std::optional<fnd::UString> title, std::optional<fnd::UString> message,
                       std::weak_ptr<ETRAlertViewDelegate> delegate, ETRAlertView::ClickAction clickAction,
                       int maskType, const fnd::Value& userInfo, std::optional<fnd::UString> cancelButtonTitle,
                       const std::vector<fnd::UString>& otherButtonTitles);
    // Fades the alert out; neither argument is used, nothing is called back.
    void dismissAnimated(bool animated, std::function<void()> completion);
    void alertButtonPressed(ui::Button& button);

    void centerAlertContainer();
    void centerAlertContainer(const ui::Rect& rect);
    void rotateAccordingToStatusBarOrientationAndSupportedOrientations();
    ui::InterfaceOrientation desiredOrientation() const;
    unsigned supportedInterfaceOrientations() const { return supportedInterfaceOrientations_; }
    // Stores the mask; in a window the view turns at once.
    void setSupportedInterfaceOrientations(unsigned mask);

    bool hasAppBecome() const { return hasAppBecome_; }
    int maskType() const { return maskType_; }
    const fnd::Value& userInfo() const { return userInfo_; }
    const ETRAlertView::ClickAction& clickAction() const { return clickAction_; }
    // The box, made on first use with the frame (0, 50, 278, 232).
    ETRAlertBodyView& bodyView();
    // The cancel button, made on first use and kept for every alert.
    const std::shared_ptr<ui::Button>& cancelButton();
    // A new button styled as the cancel button.
    std::shared_ptr<ui::Button> otherButton() const;
    const std::vector<std::shared_ptr<ui::Button>>& allButtons() const { return allButtons_; }
    // While an alert is up (or fading); null otherwise.
    const std::shared_ptr<ui::Window>& overlayWindowIfMade() const { return overlayWindow_; }
    const std::shared_ptr<ui::View>& alertContainerViewIfMade() const { return alertContainerView_; }
    ui::View& clickBlockerView() const { return *clickBlockerView_; }

    void layoutSubviews() override;
    // The backdrop of the mask type over the bounds.
    void drawRect(ui::GraphicsContext& context, const ui::Rect& rect) override;

private:
    void setUp();
    ui::Window& overlayWindow();
    ui::View& alertContainerView();
    // After seconds: hides the window, centres the box in the bounds and shows the window again.
    void delay(double seconds);
    void setIfNotEqualTransform(const ui::AffineTransform& transform, const ui::Rect& frame);
    void appEnterBackgroundChanged();
    void appBecomeActiveChanged();
    void statusBarFrameOrOrientationChanged();

    bool hasAppBecome_ = false;
    unsigned supportedInterfaceOrientations_ = 0;
    std::shared_ptr<ETRAlertBodyView> bodyView_;
    std::shared_ptr<ui::Button> cancelButton_;
    fnd::Value userInfo_;
    std::weak_ptr<ETRAlertViewDelegate> delegate_;
    std::shared_ptr<ui::Window> overlayWindow_;
    int maskType_ = 0;
    std::shared_ptr<ui::View> alertContainerView_;
    std::shared_ptr<ui::View> clickBlockerView_;
    std::vector<std::shared_ptr<ui::Button>> allButtons_;
    ETRAlertView::ClickAction clickAction_;
};
