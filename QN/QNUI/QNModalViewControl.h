// The framework's modal presenter (its service of type 3): presents a
// controller modally inside a kit navigation controller and takes it down.
// Every presentation is numbered by one counter for the whole program (the
// first is 1), registered under its number with its parent, its
// custom-dismiss flag and its animate-at-end flag, and (unless made without a
// bar class) gets a back button "返回" carrying the number as its tag.
// A back press, or a dismiss request for the presented controller, dismisses
// from the parent; a custom-dismiss presentation's first request only arms
// the dismissal and the next request carries it out. "QNNavigationControllerShow"
// and "QNNavigationControllerDismiss" go to the default notification centre
// before each presentation and dismissal. Main thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "host/foundation/object.h"

namespace ui {
class NavigationController;
class View;
class ViewController;
}  // namespace ui

inline constexpr const char* kQNNavigationControllerShow = "QNNavigationControllerShow";
inline constexpr const char* kQNNavigationControllerDismiss = "QNNavigationControllerDismiss";

class QNModalViewControl : public fnd::Subclass<QNModalViewControl> {
public:
    static const fnd::Class& class_info();  // "QNModalViewControl"

    // The controller inside a QNNavigationController2, its back button from
    // the bar class of that name (none, and no left item, for a null or
    // unknown name). dismissCallBack (when not empty) goes to the controller
    // on the back button's touch-up-inside too. A null parent means the
    // framework window's root controller; with neither, nothing is shown or
    // registered and the answer is null.
    std::shared_ptr<ui::NavigationController> presentModalViewController(
        const std::shared_ptr<ui::ViewController>& controller, const std::optional<std::string>& className,
        const std::string& dismissCallBack, bool customDismiss, std::shared_ptr<ui::ViewController> parent,
        bool animateAtBegin, bool animateAtEnd);
    // The same in the kit's navigation controller of the layout "QNNavigationBar".
    std::shared_ptr<ui::NavigationController> presentModalViewController(
        const std::shared_ptr<ui::ViewController>& controller, const std::string& dismissCallBack, bool customDismiss,
        std::shared_ptr<ui::ViewController> parent, bool animateAtBegin, bool animateAtEnd);
    std::shared_ptr<ui::NavigationController> presentModalViewController(
        const std::shared_ptr<ui::ViewController>& controller, const std::string& dismissCallBack, bool customDismiss,
        std::shared_ptr<ui::ViewController> parent, bool animated) {
        return presentModalViewController(controller, dismissCallBack, customDismiss, std::move(parent), animated, animated);
    }
    std::shared_ptr<ui::NavigationController> presentModalViewControllerNoAnimated(
        const std::shared_ptr<ui::ViewController>& controller, const std::string& dismissCallBack, bool customDismiss,
        std::shared_ptr<ui::ViewController> parent, bool animateAtDismiss) {
        return presentModalViewController(controller, dismissCallBack, customDismiss, std::move(parent), false,
                                          animateAtDismiss);
    }

    // The back button's action: the dismissal step for the sender's tag.
    void onModalNaviBackBtnPressed(const ui::View* sender);
    void dismissModalViewController(ui::ViewController* controller);
    void dismissModalViewControllerNoAnimated(ui::ViewController* controller);
    // Every registered presentation at once; only the last key animates.
    void dismissAllModalViewControllerAnimated(bool animated);
    ui::ViewController* getParentViewControllerOfCKModal(ui::ViewController* controller);

    // The presentations registered now.
    size_t registeredCount() const { return _dictNaviModal ? _dictNaviModal->size() : 0; }
    bool isDismissalArmed() const { return _ctrlParentLast != nullptr; }

private:
    struct Entry {
        std::shared_ptr<ui::ViewController> parent;
        bool customDismiss = false;
        bool animateAtEnd = true;
    };
    std::shared_ptr<ui::NavigationController> present(const std::shared_ptr<ui::ViewController>& controller,
                                                      const std::function<std::shared_ptr<ui::NavigationController>()>& make,
                                                      std::string_view className, const std::string& dismissCallBack,
                                                      bool customDismiss, std::shared_ptr<ui::ViewController> parent,
                                                      bool animateAtBegin, bool animateAtEnd);
    void dismissWithKey(int tag);

    // Key: the number as decimal text.
    std::optional<std::map<std::string, Entry>> _dictNaviModal;
    std::shared_ptr<ui::ViewController> _ctrlParentLast;
    bool _bAnimatedLast = true;
};
