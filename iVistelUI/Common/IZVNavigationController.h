// IZVNavigationController: the navigation controller of each tab page, a
// kit navigation controller whose own bar is hidden (the pages draw their
// own) and which is always its own delegate (another delegate is ignored).
// Before a screen shows it keeps the app's tab bar shown, hidden for an
// in-app web page that asks so, and starts the home page's rolling posters
// when that page comes on top, stopping them when a screen is pushed over
// it; on a tab switch ("izvvwaian") the posters roll only while this tab is
// the one shown. Pops are refused while a push slides. Main thread.
#pragma once

#include <memory>

#include "QN/QNUI/QNNavigationController.h"
#include "host/ui/device.h"

class IZVNavigationController : public fnd::Subclass<IZVNavigationController, QNNavigationController> {
public:
    static const fnd::Class& class_info();  // "IZVNavigationController"
    static constexpr const char* kHomePageClass = "iPhoneRcmmdViewController";
    static constexpr const char* kTabPageShown = "izvvwaian";

    IZVNavigationController() = default;
    ~IZVNavigationController() override;
    // A new one with the root and its bar hidden, its own delegate, following tab switches.
    static std::shared_ptr<IZVNavigationController> initWithRootViewController(std::shared_ptr<ui::ViewController> root);

    // Only this controller itself is taken.
    void setDelegate(const std::shared_ptr<ui::NavigationControllerDelegate>& d);
    // The view and every view below it, subviews first, on a clear background.
    static void setBackgroundToClearForView(ui::View* view);
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) const {
        return orientation == ui::InterfaceOrientation::portrait ||
               orientation == ui::InterfaceOrientation::portrait_upside_down;
    }
    void viewWillAppearFromAppCtrl(const fnd::Ref& notification);
    bool isAnimating() const { return _animating; }

    void pushViewController(std::shared_ptr<ui::ViewController> controller, bool animated) override;
    std::shared_ptr<ui::ViewController> popViewControllerAnimated(bool animated) override;
    std::vector<std::shared_ptr<ui::ViewController>> popToRootViewControllerAnimated(bool animated) override;
    void navigationControllerWillShowViewController(ui::NavigationController& nav, ui::ViewController& vc,
                                                    bool animated) override;
    void navigationControllerDidShowViewController(ui::NavigationController& nav, ui::ViewController& vc,
                                                   bool animated) override;

private:
    bool _animating = false;
    bool pushing_ = false;  // inside pushViewController
    bool observing_ = false;
};
