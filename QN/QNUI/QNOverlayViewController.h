// The kit's overlay: four masks laid over the framework's window above,
// left of, right of and below a rectangle that stays uncovered (a text
// field being edited, say), faded to the overlay's alpha. A tap on a mask
// ends the editing of the overlay's responder and takes the masks away
// when there is one, then tells the delegate. The view and the masks come
// from the layout "QNOverlayViewController". Main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/ui/gesture.h"
#include "host/ui/responder.h"
#include "host/ui/view_controller.h"

class QNOverlayViewController;

class QNOverlayViewControllerDelegate {
public:
    virtual ~QNOverlayViewControllerDelegate() = default;
    virtual void onOverlayViewTapped(QNOverlayViewController& overlay) = 0;
};

class QNOverlayViewController : public fnd::Subclass<QNOverlayViewController, ui::ViewController> {
public:
    static const fnd::Class& class_info();  // "QNOverlayViewController"
    static constexpr double kFadeDuration = 0.3;

    // With the layout of that name: alpha 0.5, tag 0 and a holder view.
    explicit QNOverlayViewController(std::string layout_name);
    // The overlay of the layout "QNOverlayViewController".
    static std::shared_ptr<QNOverlayViewController> createObjForMe();

    // R in window coordinates, C in R's own; the masks go into the
    // framework's window when it has one.
    void showInWindowRect(const ui::Rect& R, const ui::Rect& C, bool animated);
    void hide(bool animated);
    void onMaskSubViewTouched();
    static void shiftRectToOrigin(ui::Point origin, ui::Rect& rect);

    void viewDidLoad() override;
    void viewDidUnload() override;
    unsigned supportedInterfaceOrientations() const override { return ui::InterfaceOrientationMaskPortrait; }

    const std::shared_ptr<ui::Responder>& responder() const { return responder_; }
    void setResponder(std::shared_ptr<ui::Responder> r) { responder_ = std::move(r); }
    float alpha() const { return alpha_; }
    void setAlpha(float a) { alpha_ = a; }
    std::shared_ptr<QNOverlayViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<QNOverlayViewControllerDelegate> d) { delegate_ = std::move(d); }
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }

    // The masks, outlets of the layout; null until the view is loaded.
    const std::shared_ptr<ui::View>& topView() const { return topView_; }
    const std::shared_ptr<ui::View>& leftView() const { return leftView_; }
    const std::shared_ptr<ui::View>& rightView() const { return rightView_; }
    const std::shared_ptr<ui::View>& bottomView() const { return bottomView_; }
    const std::shared_ptr<ui::View>& retainView() const { return _retainView; }

private:
    // In the order the masks join the window.
    std::vector<std::shared_ptr<ui::View>> masks() const;

    std::shared_ptr<ui::View> topView_, leftView_, rightView_, bottomView_;
    std::shared_ptr<ui::TapGestureRecognizer> leftTap_, topTap_, rightTap_, bottomTap_;
    std::shared_ptr<ui::View> _retainView;
    std::shared_ptr<ui::Responder> responder_;
    float alpha_ = 0.5f;
    std::weak_ptr<QNOverlayViewControllerDelegate> delegate_;
    int tag_ = 0;
};

// The layout "QNOverlayViewController": the controller's view and four black masks.
void qn_registerOverlayLayout();
