// UIViewController(QNUI): presentation shortcuts and view-state questions,
// as free functions taking the presenting controller first. Main thread only.
#pragma once

#include <memory>

namespace ui {
class View;
class ViewController;
}  // namespace ui

// Presents the controller full screen.
bool qn_presentFullScreenModalViewController(ui::ViewController* self, std::shared_ptr<ui::ViewController> controller,
                                             bool animated);
// Presents the controller as a form sheet the size its view had before,
// centred on the container's bounds centre (the presenter's own view unless
// given) at whole points, without the sheet's decoration and without
// dimming behind it (the window's second subview turns clear).
bool qn_presentModalViewControllerWithFormSheet(ui::ViewController* self,
                                                std::shared_ptr<ui::ViewController> controller, bool animated);
bool qn_presentModalViewControllerWithFormSheet(ui::ViewController* self,
                                                std::shared_ptr<ui::ViewController> controller,
                                                ui::View* containerView, bool animated);
// The view is loaded and lies in a window.
bool qn_isCurrentVisible(ui::ViewController* self);
// Makes the controller load its view.
void qn_preloadView(ui::ViewController* self);
// The presenting controller (every host controller knows it).
ui::ViewController* qn_parentViewController(ui::ViewController* self);
