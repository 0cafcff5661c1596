/*
 * Runs a tab's screen stack and uses the show callbacks to keep the tab bar and the home page's
 * posters in step with it. A push raises pushing_, the will-show callback turns that into
 * _animating when the slide is animated, and the did-show callback clears it; while it is set,
 * both pop methods refuse. The controller serves as its own delegate to receive those callbacks,
 * which initWithRootViewController arranges before it installs the root. Tab switches arrive
 * separately, through the notification centre.
 */
#include "iVistelUI/Common/IZVNavigationController.h"

#include "host/foundation/notification_center.h"
#include "host/ui/kinds.h"
#include "iVistelUI/Common/AppShellHost.h"
#include "iVistelUI/Common/QNWebViewController.h"

namespace {

// Null gives false, so callers can pass the top of an empty stack. The class is matched by name,
// which spares an include of the page's header.
bool is_home_page(const ui::ViewController* vc) { return vc && ui::isKindOfClassNamed(*vc, IZVNavigationController::kHomePageClass); }

// Does nothing for null or for a controller that does not respond to the selector.
void tell(ui::ViewController* vc, const char* selector) {
    if (vc && vc->responds_to(selector)) vc->perform(selector);
}

// The app's tab bar through the root tab container, by name.
void set_tabbar_hidden(bool hidden) {
    // With no host, no root container or no responder to the selector, the request is dropped
    // silently.
    AppShellHost* host = appShellHost();
    std::shared_ptr<ui::ViewController> app = host ? host->ctrlApp() : nullptr;
    if (app && app->responds_to("setTabbarHidden:")) app->perform("setTabbarHidden:", fnd::Value(hidden));
}

}  // namespace

const fnd::Class& IZVNavigationController::class_info() {
    static const fnd::Class cls = fnd::Class::make<IZVNavigationController, QNNavigationController>(
        "IZVNavigationController", [](auto& ops) {
            // The selector text must stay equal to the one given to add_observer in
            // initWithRootViewController, since the notification is delivered by that name.
            ops.def("viewWillAppearFromAppCtrl:", [](IZVNavigationController& self, const fnd::Value& note) {
                self.viewWillAppearFromAppCtrl(note.object());
            });
            ops.def("shouldAutorotateToInterfaceOrientation:", [](IZVNavigationController& self, const fnd::Value& o) {
                return self.shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation(o.int64_value()));
            });
        });
    return cls;
}

IZVNavigationController::~IZVNavigationController() {
    // Only initWithRootViewController registers the observer, so a default-built controller has
    // nothing to remove.
    if (observing_) fnd::NotificationCenter::default_center().remove_observer(this);
}

std::shared_ptr<IZVNavigationController> IZVNavigationController::initWithRootViewController(
    std::shared_ptr<ui::ViewController> root) {
    auto nav = std::make_shared<IZVNavigationController>();
    // The delegate and observer calls take a shared_ptr to the controller, so this setup follows
    // make_shared instead of sitting in the constructor.
    nav->setDelegate(nav);
    nav->setNavigationBarHidden(true);
    fnd::NotificationCenter::default_center().add_observer(nav, "viewWillAppearFromAppCtrl:", kTabPageShown);
    nav->observing_ = true;
    if (root) nav->setViewControllers({std::move(root)});
    return nav;
}

void IZVNavigationController::setDelegate(const std::shared_ptr<ui::NavigationControllerDelegate>& d) {
    // The cast to the delegate base makes both sides the same pointer type, as a base subobject
    // can lie at another address than the whole object.
    if (d.get() == static_cast<ui::NavigationControllerDelegate*>(this)) becomeOwnDelegate();
}

void IZVNavigationController::setBackgroundToClearForView(ui::View* view) {
    if (!view) return;
    for (const auto& sub : view->subviews()) setBackgroundToClearForView(sub.get());
    view->setBackgroundColor(ui::Color::clear());
}

void IZVNavigationController::viewWillAppearFromAppCtrl(const fnd::Ref& notification) {
    auto note = std::dynamic_pointer_cast<fnd::Notification>(notification);
    ui::ViewController* top = topViewController();
    if (!note || !is_home_page(top)) return;
    // The notification's object is compared by address: the controller it names starts its
    // posters, and any other one with the home page on top stops them.
    tell(top, note->object().get() == this ? "beginBigPosterRolling" : "stopBigPosterRolling");
}

// The guard covers the slide of a push: set as the push's show begins
// animated, cleared when it has been shown. A push onto a stack that is not
// on screen shows nothing now and so leaves the pops free.
void IZVNavigationController::pushViewController(std::shared_ptr<ui::ViewController> controller, bool animated) {
    // Lets the will-show callback tell a push from a pop when the base call runs it before
    // returning. A show that begins later finds the flag down and does not block pops.
    pushing_ = true;
    ui::NavigationController::pushViewController(std::move(controller), animated);
    pushing_ = false;
}

std::shared_ptr<ui::ViewController> IZVNavigationController::popViewControllerAnimated(bool animated) {
    // A refused pop leaves the stack untouched and returns null, so the caller has to expect that
    // result during a slide.
    if (_animating) return nullptr;
    return ui::NavigationController::popViewControllerAnimated(animated);
}

std::vector<std::shared_ptr<ui::ViewController>> IZVNavigationController::popToRootViewControllerAnimated(bool animated) {
    if (_animating) return {};
    return ui::NavigationController::popToRootViewControllerAnimated(animated);
}

void IZVNavigationController::navigationControllerWillShowViewController(ui::NavigationController&,
                                                                         ui::ViewController& vc, bool animated) {
    if (pushing_ && animated) _animating = true;
    if (auto* page = dynamic_cast<QNWebViewController*>(&vc)) {
        // A web page that does not ask for hiding leaves the bar in whatever state it already has.
        if (page->hideAppTabbarWhenAppear()) set_tabbar_hidden(true);
    } else {
        set_tabbar_hidden(false);
        if (is_home_page(&vc)) tell(&vc, "beginBigPosterRolling");
    }
    // Looks at the screen just below the top: with [home, detail] the size is 2 and index 0 is
    // told to stop. The size test must come first, because the unsigned size() - 2 would wrap
    // around for a shorter stack.
    std::vector<std::shared_ptr<ui::ViewController>> stack = viewControllers();
    if (stack.size() > 1 && is_home_page(stack[stack.size() - 2].get()))
        tell(stack[stack.size() - 2].get(), "stopBigPosterRolling");
}

void IZVNavigationController::navigationControllerDidShowViewController(ui::NavigationController&, ui::ViewController&,
                                                                        bool) {
    _animating = false;
}
