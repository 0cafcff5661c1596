#include "iVistelUI/Common/IZVNavigationController.h"

const fnd::Class& IZVNavigationController::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<IZVNavigationController, QNNavigationController>("IZVNavigationController");
    return cls;
}

std::shared_ptr<IZVNavigationController> IZVNavigationController::initWithRootViewController(
    std::shared_ptr<ui::ViewController> root) {
    auto nav = std::make_shared<IZVNavigationController>();
    nav->setNavigationBarHidden(true);
    if (root) nav->setViewControllers({std::move(root)});
    return nav;
}
