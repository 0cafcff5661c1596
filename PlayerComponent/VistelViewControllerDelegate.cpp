#include "PlayerComponent/VistelViewControllerDelegate.h"

namespace {

bool answers(const std::shared_ptr<VistelViewControllerDelegate>& d, const char* selector) {
    auto* object = dynamic_cast<fnd::Object*>(d.get());
    return object && object->responds_to(selector);
}

}  // namespace

bool vistel_tellDidClose(const VistelViewControllerDelegateRef& delegate, fnd::Object& sender) {
    std::shared_ptr<VistelViewControllerDelegate> d = delegate.lock();
    if (!answers(d, "viewControllerDidClose:")) return false;
    d->viewControllerDidClose(sender);
    return true;
}

bool vistel_tellDidGotoAppStore(const VistelViewControllerDelegateRef& delegate, ui::ViewController& sender) {
    std::shared_ptr<VistelViewControllerDelegate> d = delegate.lock();
    if (!answers(d, "viewControllerDidGotoAppStore:")) return false;
    d->viewControllerDidGotoAppStore(sender);
    return true;
}
