// UIViewController(Vistel): the player component's presentation shortcuts
// and view-state questions. They are the kit's (QN/QNUI/UIViewController+QNUI.h),
// one implementation for both, under the component's own names. Main thread only.
#pragma once

#include <memory>

#include "QN/QNUI/UIViewController+QNUI.h"

// Presents the controller full screen.
inline bool vistel_presentFullScreenModalViewController(ui::ViewController* self,
                                                        std::shared_ptr<ui::ViewController> controller, bool animated) {
    return qn_presentFullScreenModalViewController(self, std::move(controller), animated);
}
// A form sheet the size the presented view had, centred on the container
// (the presenter's own view unless given), without its decoration or dimming.
inline bool vistel_presentModalViewControllerWithFormSheet(ui::ViewController* self,
                                                           std::shared_ptr<ui::ViewController> controller,
                                                           bool animated) {
    return qn_presentModalViewControllerWithFormSheet(self, std::move(controller), animated);
}
inline bool vistel_presentModalViewControllerWithFormSheet(ui::ViewController* self,
                                                           std::shared_ptr<ui::ViewController> controller,
                                                           ui::View* containerView, bool animated) {
    return qn_presentModalViewControllerWithFormSheet(self, std::move(controller), containerView, animated);
}
// The view is loaded and lies in a window.
inline bool vistel_isCurrentVisible(ui::ViewController* self) { return qn_isCurrentVisible(self); }
// Makes the controller load its view.
inline void vistel_preloadView(ui::ViewController* self) { qn_preloadView(self); }
// The presenting controller, else the parent.
inline ui::ViewController* vistel_parentViewController(ui::ViewController* self) {
    return qn_parentViewController(self);
}
