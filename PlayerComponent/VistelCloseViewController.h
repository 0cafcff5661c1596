// The end-of-film page: a framed panel over the player with a button back
// to the list ("返回列表") and a button to the app store.
//
// VistelCloseViewController: each button takes the view off its superview,
// tells the delegate (close: viewControllerDidClose:, after which the
// delegate is let go, so it hears of one close only; the store:
// viewControllerDidGotoAppStore:) and reports the click through the app's
// click report ("eof_dialog_close_button", "eof_dialog_goto_appstore_button"),
// every time. Layouts "VistelCloseViewController_iPhone" on a phone,
// "VistelCloseViewController" otherwise (outlets closeButton and
// backgroundView, actions "close:" and "gotoAppStore:"), the root view a
// VistelCloseView; landscape only.
//
// The close timer counts the button's title down, "返回列表(9)" to
// "返回列表(0)", one tick at a time, and closes the page at the eleventh;
// the player starts none. Main thread only.
#pragma once

#include <memory>

#include "PlayerComponent/VistelViewControllerDelegate.h"
#include "host/foundation/run_loop.h"
#include "host/ui/control.h"
#include "host/ui/layout.h"
#include "host/ui/view_controller.h"

class VistelCloseView : public fnd::Subclass<VistelCloseView, ui::View> {
public:
    static const fnd::Class& class_info();  // "VistelCloseView"
    using Subclass::Subclass;
    explicit VistelCloseView(const ui::LayoutCoder& coder) : Subclass(ui::Rect()) { (void)coder; }
};

class VistelCloseViewController : public fnd::Subclass<VistelCloseViewController, ui::ViewController> {
public:
    // "VistelCloseViewController": "close:", "gotoAppStore:", the outlets' setters.
    static const fnd::Class& class_info();
    static constexpr float kCornerRadius = 5;
    static constexpr unsigned kCloseTicks = 11;

    // The device's layout, whatever a caller names.
    VistelCloseViewController();
    static std::shared_ptr<VistelCloseViewController> init() { return std::make_shared<VistelCloseViewController>(); }
    ~VistelCloseViewController() override;

    void close();
    void gotoAppStore();
    // Nil also stops the close timer.
    void setDelegate(VistelViewControllerDelegateRef d);
    const VistelViewControllerDelegateRef& delegate() const { return delegate_; }

    // Ticks timerProc every interval seconds (a running timer is replaced).
    void startCloseTimer(double interval);
    bool isCloseTimerRunning() const { return closeTimer_ != 0; }
    void timerProc();
    unsigned repeatCount() const { return repeatCount_; }

    void viewDidLoad() override;
    unsigned supportedInterfaceOrientations() const override { return ui::InterfaceOrientationMaskLandscape; }

    ui::Button* closeButton() const { return closeButton_.get(); }
    ui::View* backgroundView() const { return backgroundView_.get(); }

private:
    // What both buttons do after telling the delegate: off screen, the click reported.
    void leave(const char* clickId);
    void stopCloseTimer();

    fnd::TimerId closeTimer_ = 0;
    unsigned repeatCount_ = 0;
    VistelViewControllerDelegateRef delegate_;
    std::shared_ptr<ui::Button> closeButton_;
    std::shared_ptr<ui::View> backgroundView_;
};
