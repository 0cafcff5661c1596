// The kit's navigation stack and bar.
//
// QNNavigationController refuses stack changes while an animated transition
// runs (from its own will-show to did-show), gives every pushed controller a
// kit back button titled with the previous screen's title ("返回" when it has
// none), keeps a transparent hot-spot over the bar's title area (controllers
// from the layout "QNNavigationBar" only) that scrolls the top screen to the
// top, and passes the show events on to its own delegate.
// QNNavigationController2, for modal presentation: from system version 7 on
// its content stays below the 20-point status bar.
// QNNavigationBar: drawn from the configured stretchable background; its
// class operations are the kit's factories of controllers and bar buttons.
// Sizes, images, colour and font come from the framework's configuration,
// read each time. Main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/foundation/ustring.h"
#include "host/ui/control.h"
#include "host/ui/layout.h"
#include "host/ui/navigation.h"

class QNNavigationController;

// Every operation optional. The title tap and the will-pop also go to the
// top controller when it answers "onNaviTitleViewTapped:" /
// "controller:willPopFromNavigationController:" (argument: [controller, nav]).
class QNNavigationControllerDelegate : public ui::NavigationControllerDelegate {
public:
    virtual void onNaviTitleViewTapped(QNNavigationController& nav) { (void)nav; }
    virtual void controllerWillPopFromNavigationController(ui::ViewController& controller, QNNavigationController& nav) {
        (void)controller, (void)nav;
    }
};

class QNNavigationController : public fnd::Subclass<QNNavigationController, ui::NavigationController>,
                               public ui::NavigationControllerDelegate {
public:
    static const fnd::Class& class_info();  // "QNNavigationController"

    // With a plain bar of the given class (the root-controller path): no hot-spot.
    explicit QNNavigationController(const fnd::Class& bar_class) : Subclass(bar_class) {}
    QNNavigationController();
    // From a layout: the hot-spot is made, and the controller is its own platform delegate once owned.
    QNNavigationController(const ui::LayoutCoder& coder, const fnd::Class& bar_class);

    // The internal delegate; the platform delegate becomes this controller (none for null).
    void setDelegate(const std::shared_ptr<QNNavigationControllerDelegate>& d);
    std::shared_ptr<QNNavigationControllerDelegate> delegate() const { return internal_.lock(); }
    std::shared_ptr<QNNavigationControllerDelegate> internalDelegate() const { return internal_.lock(); }
    void setInternalDelegate(const std::shared_ptr<QNNavigationControllerDelegate>& d) { internal_ = d; }
    // Makes this controller its own platform delegate (what the layout path does).
    void becomeOwnDelegate();

    void navigationControllerWillShowViewController(ui::NavigationController& nav, ui::ViewController& vc, bool animated) override;
    void navigationControllerDidShowViewController(ui::NavigationController& nav, ui::ViewController& vc, bool animated) override;

    void pushViewController(std::shared_ptr<ui::ViewController> controller, bool animated) override;
    std::shared_ptr<ui::ViewController> popViewControllerAnimated(bool animated) override;
    std::vector<std::shared_ptr<ui::ViewController>> popToRootViewControllerAnimated(bool animated) override;

    void updateFakeTitleView(ui::ViewController* top);
    void onNaviTitleViewTapped();
    void backBtnPressed() { popViewControllerAnimated(true); }
    bool isAnimating() const { return bIsAnimating; }
    ui::Button* fakeTitleView() const { return fakeTitleView_.get(); }

    bool shouldAutorotate() const override;
    unsigned supportedInterfaceOrientations() const override;
    // The turns are the top page's too: it hears them as the container does.
    void willRotateToInterfaceOrientation(ui::InterfaceOrientation o, double duration) override;
    void willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation o, double duration) override;
    void didRotateFromInterfaceOrientation(ui::InterfaceOrientation from) override;

    // "返回" when the bar's back item has no title or an empty one.
    fnd::UString backTitle();

protected:
    // The back button a push gives a screen without a left item, and the
    // re-titling of a screen's own left item; the kit's bar buttons here.
    virtual std::shared_ptr<ui::BarButtonItem> createBackButton(const fnd::UString& title);
    virtual void setBackButtonTitle(const fnd::UString& title, ui::BarButtonItem* item);

private:
    std::shared_ptr<ui::Button> fakeTitleView_;
    bool bIsAnimating = false;
    std::weak_ptr<QNNavigationControllerDelegate> internal_;
};

class QNNavigationController2 : public fnd::Subclass<QNNavigationController2, QNNavigationController> {
public:
    static const fnd::Class& class_info();  // "QNNavigationController2"
    using Subclass::Subclass;
    ~QNNavigationController2() override;

    void viewDidLoad() override;

private:
    bool observing_ = false;
};

class QNNavigationBar : public fnd::Subclass<QNNavigationBar, ui::NavigationBar> {
public:
    static const fnd::Class& class_info();  // "QNNavigationBar"
    QNNavigationBar();

    void drawRect(ui::GraphicsContext& context, const ui::Rect& rect) override;
    ui::Size sizeThatFits(ui::Size size) const override;
    const std::shared_ptr<ui::Image>& imgBK() const { return imgBK_; }
    // The height the bar fits to and draws its background at.
    virtual float barHeight() const;

    // Factories.
    static std::shared_ptr<QNNavigationController2> createControllerWithRootViewController(
        std::shared_ptr<ui::ViewController> root);
    // The first object of the layout "QNNavigationBar".
    static std::shared_ptr<QNNavigationController> createControllerForMe();
    // Null for a missing or empty title. The action goes to target on touch-up-inside.
    static std::shared_ptr<ui::BarButtonItem> createBackButtonForMe(const std::optional<fnd::UString>& title,
                                                                    const fnd::Ref& target, const std::string& action);
    static void setBackButtonTitle(const fnd::UString& title, ui::BarButtonItem* item);
    static void adjustBackItemWidth(ui::BarButtonItem* item);
    static std::shared_ptr<ui::BarButtonItem> createBarButtonForMe(const std::optional<fnd::UString>& title,
                                                                   const std::string& iconNor, const std::string& iconDown,
                                                                   const std::string& iconDisabled, const fnd::Ref& target,
                                                                   const std::string& action);
    static void adjustBarItemWidth(ui::BarButtonItem* item);
    static std::shared_ptr<ui::BarButtonItem> createImgButtonForMe(const std::string& imgNor, const std::string& imgDown,
                                                                   const std::string& imgDisabled, ui::Size imgSize,
                                                                   ui::Size btnSize, const fnd::Ref& target,
                                                                   const std::string& action);
    static void setBarButtonTitle(const fnd::UString& title, const std::string& iconNor, const std::string& iconDown,
                                  ui::BarButtonItem* item);

protected:
    void setImgBK(std::shared_ptr<ui::Image> image) { imgBK_ = std::move(image), drawn_ = nullptr; }

private:
    std::shared_ptr<ui::Image> imgBK_;
    std::shared_ptr<ui::Image> drawn_;  // imgBK stretched to the size last drawn
};

// The width rules of the kit's bar buttons, on a title that measures
// titleWidth: a back button (left cap, widest width) and a text or icon
// button (height, left cap, widest width); a title 0 wide adds no cap share.
void qn_fitBackButtonWidth(ui::Button& button, float titleWidth, float leftCap, float maxWidth);
void qn_fitBarButtonWidth(ui::Button& button, float titleWidth, float buttonHeight, float leftCap, float maxWidth);

// A bar button's title for the normal, highlighted, disabled and selected
// states; with a normal icon, that icon for the normal, disabled and selected
// states and the highlighted icon (else the normal one) for highlighted.
void qn_setBarButtonTitle(ui::Button& button, const fnd::UString& title, const std::string& iconNor = "",
                          const std::string& iconDown = "");

// The back-button factories of the kit's bar classes, by class name; null for other names.
using QNBackButtonFactory = std::shared_ptr<ui::BarButtonItem> (*)(const std::optional<fnd::UString>&, const fnd::Ref&,
                                                                   const std::string&);
QNBackButtonFactory qn_backButtonFactoryOfClass(std::string_view name);

// The layout "QNNavigationBar": a QNNavigationController with a QNNavigationBar.
void qn_registerNavigationBarLayout();
