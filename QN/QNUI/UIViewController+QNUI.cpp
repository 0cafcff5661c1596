/*
 * Presents controllers modally, full screen or as a form sheet of a chosen size, and answers
 * questions about a controller's view. The form sheet is first presented in the usual way and then
 * corrected: the superview it was put in is resized and centred with boundsCenter, and the
 * surrounding views are cleared. A null presenter or controller makes the presenting functions
 * return false.
 */
#include "QN/QNUI/UIViewController+QNUI.h"

#include <cmath>

#include "QN/QNUI/UIView+QNUI.h"
#include "host/ui/view.h"
#include "host/ui/view_controller.h"

bool qn_presentFullScreenModalViewController(ui::ViewController* self, std::shared_ptr<ui::ViewController> controller,
                                             bool animated) {
    if (!self || !controller) return false;
    controller->setModalPresentationStyle(ui::ModalPresentationStyle::full_screen);
    return self->presentModalViewController(std::move(controller), animated);
}

bool qn_presentModalViewControllerWithFormSheet(ui::ViewController* self,
                                                std::shared_ptr<ui::ViewController> controller, bool animated) {
    if (!self) return false;
    // The presenter's own view serves as the container, so the sheet is centred on it.
    return qn_presentModalViewControllerWithFormSheet(self, std::move(controller), &self->view(), animated);
}

bool qn_presentModalViewControllerWithFormSheet(ui::ViewController* self,
                                                std::shared_ptr<ui::ViewController> controller,
                                                ui::View* containerView, bool animated) {
    if (!self || !controller) return false;
    controller->setModalPresentationStyle(ui::ModalPresentationStyle::form_sheet);
    controller->setModalTransitionStyle(ui::ModalTransitionStyle::cover_vertical);
    ui::View& presented = controller->view();
    // Read before presenting, because the presentation may resize the view and this size is the
    // one to restore.
    ui::Size size = presented.bounds().size;
    if (!self->presentModalViewController(controller, animated)) return false;
    if (auto sheet = presented.superview()) {
        ui::Point centre = boundsCenter(containerView);
        // Truncation keeps the origin on whole points: a centre of 160 with a width of 301 gives
        // 9.5, which becomes 9. It rounds toward zero, so -9.5 becomes -9.
        sheet->setFrame(ui::Rect(std::trunc(centre.x - size.width / 2), std::trunc(centre.y - size.height / 2),
                                 size.width, size.height));
        presented.setFrame(ui::Rect(ui::Point{}, size));
        // The first subview of the sheet is taken for its decoration, unless it is the presented
        // view itself, which must stay.
        if (auto decoration = viewAtIndex(sheet.get(), 0); decoration && decoration.get() != &presented)
            decoration->removeFromSuperview();
    }
    // A window with a single subview has nothing behind the sheet to clear, so it is left alone.
    if (ui::Window* window = self->view().window(); window && window->subviews().size() > 1)
        window->subviews()[1]->setBackgroundColor(ui::Color::white(1, 0));
    return true;
}

bool qn_isCurrentVisible(ui::ViewController* self) {
    // Loading is tested first, so that asking about the window does not itself cause the view to
    // load.
    return self && self->isViewLoaded() && self->view().window() != nullptr;
}

void qn_preloadView(ui::ViewController* self) {
    if (self) self->viewRef();
}

ui::ViewController* qn_parentViewController(ui::ViewController* self) {
    return self ? self->presentingViewController() : nullptr;
}
