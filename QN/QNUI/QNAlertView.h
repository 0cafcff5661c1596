// QNAlertView: the kit's alert. An alert view that draws the configured
// background image, can dismiss itself after a time-out, and tells the
// protocol centre of every show ("qn_willShowAlertView:" with the alert) and
// of every dismissal by button or in code ("qn_willDismissClickedAlertView:"
// with [alert, button index]), both at once on the calling thread.
//
// It is its own base alert's delegate: the delegate it is given is kept
// aside (not owned) and hears the base alert's callbacks under the rules in
// the source. A delegate of the kit's own kind may also keep the alert up
// by answering false when asked whether to dismiss. Alerts are made with
// make, which wires the delegate given. Main thread only.
//
// Other alerts of the app share this behaviour and change only the hooks
// below: what is told on show and on a dismissal in code, who is asked
// before a dismissal, where the background comes from and what a forwarded
// callback leaves in the log.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/foundation/run_loop.h"
#include "host/ui/alert_view.h"
#include "host/ui/image.h"

class QNAlertView;

class QNAlertViewDelegate : public ui::AlertViewDelegate {
public:
    // Asked before any dismissal, the time-out's too; false keeps the alert
    // up. No answer (the default) lets it go.
    virtual std::optional<bool> alertViewShouldDismissWithButtonIndex(QNAlertView& alert, int index) {
        (void)alert, (void)index;
        return std::nullopt;
    }
};

class QNAlertView : public fnd::Subclass<QNAlertView, ui::AlertView>, public ui::AlertViewDelegate {
public:
    static const fnd::Class& class_info();  // "QNAlertView"
    using Subclass::Subclass;  // use make

    // The first button (when given) is the cancel button, the others follow in order.
    static std::shared_ptr<QNAlertView> make(std::optional<fnd::UString> title, std::optional<fnd::UString> message,
                                             const std::shared_ptr<ui::AlertViewDelegate>& delegate,
                                             std::optional<fnd::UString> cancelButtonTitle,
                                             std::vector<fnd::UString> otherButtonTitles);
    ~QNAlertView() override;

    // The caller's delegate; the base alert's delegate is this alert while one is set.
    void setDelegate(std::weak_ptr<ui::AlertViewDelegate> delegate) override;
    std::shared_ptr<ui::AlertViewDelegate> delegate() const { return _internalDelegate.lock(); }
    std::shared_ptr<ui::AlertViewDelegate> internalDelegate() const { return delegate(); }
    void setInternalDelegate(std::weak_ptr<ui::AlertViewDelegate> delegate) { _internalDelegate = std::move(delegate); }

    // The background and the insets it stretches with, used from the next layout.
    void setBKImage(std::shared_ptr<const ui::Image> image, ui::EdgeInsets capInsets);

    void show() override;
    // Shows, and after seconds (more than 0) dismisses through the cancel button while still shown.
    void showWithDismissTimeout(double seconds);
    void dismissWithClickedButtonIndex(int index, bool animated) override;
    void timerProc();

    bool bIsVisible() const { return _bIsVisible; }
    void setBIsVisible(bool visible) { _bIsVisible = visible; }
    bool bIsTimingDismiss() const { return _bIsTimingDismiss; }
    void setBIsTimingDismiss(bool timing) { _bIsTimingDismiss = timing; }
    const fnd::Value& userData() const { return _userData; }
    void setUserData(fnd::Value data) { _userData = std::move(data); }

    // Stretches the background into every direct subview of exactly the
    // image view class; the base layout is not used.
    void layoutSubviews() override;

    // The base alert's callbacks.
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, int index) override;
    void alertViewCancel(ui::AlertView& alert) override;
    void willPresentAlertView(ui::AlertView& alert) override;
    void didPresentAlertView(ui::AlertView& alert) override;
    void alertViewWillDismissWithButtonIndex(ui::AlertView& alert, int index) override;
    void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int index) override;
    bool alertViewShouldEnableFirstOtherButton(ui::AlertView& alert) override;

protected:
    // Told as the alert shows, and after a dismissal by button or in code.
    virtual void willShow();
    virtual void didDismissInCode(int index);
    // Asked before any dismissal; no answer lets it go.
    virtual std::optional<bool> shouldDismiss(int index);
    // The background used when none was set (null: none), with its insets.
    virtual std::shared_ptr<const ui::Image> defaultBackground(ui::EdgeInsets& insets);
    // Told before each base-alert callback is handled, by its operation name.
    virtual void willForward(const char* operation) { (void)operation; }

private:
    void dropTimer();

    std::shared_ptr<const ui::Image> _imgBK;
    ui::EdgeInsets _bkImgInsets;
    bool _bDismissByButton = false;
    fnd::TimerId timerDismiss = 0;
    fnd::RunLoop* timerLoop = nullptr;  // where timerDismiss runs
    bool _bIsVisible = false;
    bool _bIsTimingDismiss = false;
    fnd::Value _userData;
    std::weak_ptr<ui::AlertViewDelegate> _internalDelegate;
};
