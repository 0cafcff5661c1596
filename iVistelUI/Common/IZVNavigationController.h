// IZVNavigationController: the navigation controller of each tab page, a
// kit navigation controller whose own bar is hidden (the pages draw their
// own). Main thread.
#pragma once

#include <memory>

#include "QN/QNUI/QNNavigationController.h"

class IZVNavigationController : public fnd::Subclass<IZVNavigationController, QNNavigationController> {
public:
    static const fnd::Class& class_info();  // "IZVNavigationController"

    IZVNavigationController() = default;
    // A new one with the root and its bar hidden.
    static std::shared_ptr<IZVNavigationController> initWithRootViewController(std::shared_ptr<ui::ViewController> root);
};
