// VistelViewControllerDelegate: the player screen's side of its ad and
// end-of-film overlays. Both operations are optional: each is sent only
// when the delegate's class lists it ("viewControllerDidClose:",
// "viewControllerDidGotoAppStore:"). The overlays hold their delegate
// weakly. Main thread only.
#pragma once

#include <memory>

#include "host/foundation/object.h"
#include "host/ui/view_controller.h"

class VistelViewControllerDelegate {
public:
    virtual ~VistelViewControllerDelegate() = default;
    // The overlay (a controller, or the countdown view) has closed.
    virtual void viewControllerDidClose(fnd::Object& sender) { (void)sender; }
    // The end-of-film page's store button was tapped.
    virtual void viewControllerDidGotoAppStore(ui::ViewController& sender) { (void)sender; }
};
using VistelViewControllerDelegateRef = std::weak_ptr<VistelViewControllerDelegate>;

// Each sends its operation when the delegate's class answers it; false when not sent.
bool vistel_tellDidClose(const VistelViewControllerDelegateRef& delegate, fnd::Object& sender);
bool vistel_tellDidGotoAppStore(const VistelViewControllerDelegateRef& delegate, ui::ViewController& sender);
