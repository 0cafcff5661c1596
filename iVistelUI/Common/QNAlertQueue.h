// QNAlertQueue: a stack of simple alerts (QNAlertView2) of which only the
// top one is on screen, as a box of image buttons over a clear backdrop
// that takes every touch, in the view its owner names at each display.
// QNAlertViewManager is the app's queue (over the screen in front, pausing
// a playing video); a queue of the player's own derives from it the same
// way with a view of its choosing, its own pictures and no pause.
//
// Push: the alert becomes the top and replaces the box on screen; while a
// dismissal below the top is pending (see dismiss) it goes just below the
// top instead and shows once the alerts above it are gone. Dismiss: an
// alert on the stack is taken off and its block runs once with the index;
// the top's box goes and the new top is rebuilt and shown; an alert below
// the top leaves the screen as it is. An alert no longer on the stack is
// not dismissed again. A tap on a box button dismisses the top with the
// button's index. Main thread.
#pragma once

#include <memory>
#include <vector>

#include "host/foundation/object.h"
#include "host/ui/control.h"
#include "host/ui/image.h"
#include "host/ui/image_view.h"
#include "host/ui/view.h"
#include "iVistelUI/Common/QNAlertView2.h"

class QNAlertQueue : public fnd::Subclass<QNAlertQueue> {
public:
    static const fnd::Class& class_info();  // "QNAlertQueue", "onButtonTapped:"

    // The box of the top alert: "msg_wnd_bg2" at half its size, centred on
    // the landscape screen; the message label and the buttons' row in it.
    static constexpr float kLabelInset = 34, kLabelTop = 30, kLabelHeight = 60;
    static constexpr float kMessageFontSize = 20, kButtonFontSize = 18;
    static constexpr float kButtonTop = 107;  // from the box's top
    static constexpr int kMessageLines = 2;

    ~QNAlertQueue() override;

    void show(const std::shared_ptr<QNAlertView2>& alert);
    void dismiss(const std::shared_ptr<QNAlertView2>& alert) { dismiss(alert, 0); }
    void dismiss(const std::shared_ptr<QNAlertView2>& alert, int buttonIndex);
    void onButtonTapped(const ui::View& button);
    // Style 2 green, any other grey; hover for any state but normal.
    static const char* buttonImageNameByStyle(int style, unsigned state);
    std::shared_ptr<ui::Image> buttonImageByStyle(int style, unsigned state) const {
        return alertImageNamed(buttonImageNameByStyle(style, state));
    }
    // Box and backdrop off screen, the box let go, the stack emptied; no block runs.
    void cleanupAllViews();

    // The stack, top last.
    const std::vector<std::shared_ptr<QNAlertView2>>& alertViewQueue() const { return alertViewQueue_; }
    const std::shared_ptr<ui::ImageView>& alertView() const { return alertView_; }
    const std::shared_ptr<ui::View>& blackBG() const { return blackBG_; }
    bool isDismissing() const { return isDismissing_; }

protected:
    // The view the top alert's box goes into, asked at every display; null shows nothing.
    virtual ui::View* hostViewForDisplay() = 0;
    // After a dismissal has left the stack empty.
    virtual void didEmptyStack() {}
    // The box's and the buttons' pictures: the main bundle's by default.
    virtual std::shared_ptr<ui::Image> alertImageNamed(const char* name) const;

private:
    void prepareAlertToDisplay(const QNAlertView2& alert);
    void showAlertViewWithAnimation();
    void dismissAlertViewWithAnimation(const std::shared_ptr<QNAlertView2>& alert, int buttonIndex);
    void checkoutInStackAlertView();
    void takeOffScreen();

    std::vector<std::shared_ptr<QNAlertView2>> alertViewQueue_;
    std::shared_ptr<ui::ImageView> alertView_;
    std::shared_ptr<ui::View> blackBG_;
    bool isDismissing_ = false;
};
