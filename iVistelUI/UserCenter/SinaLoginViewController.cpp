#include "iVistelUI/UserCenter/SinaLoginViewController.h"

#include "host/ui/navigation.h"
#include "host/ui/screen.h"
#include "iVistelUI/MyShare/UI/SinaWeiboManager.h"

using Self = SinaLoginViewController;

const fnd::Class& SinaLoginViewController::class_info() {
    static const fnd::Class cls = fnd::Class::make<Self, ui::ViewController>("SinaLoginViewController", [](auto& ops) {
        ops.def("init", [](Self&) {});
        ops.def("engineDidLogIn:", [](Self& self, const fnd::Value& engine) { self.engineDidLogIn(engine); });
        ops.def("engine:didFailToLogInWithError:",
                [](Self& self, const fnd::Value& args) { self.engineDidFailToLogIn(args); });
    });
    return cls;
}

// A plain page under the service's sign-in page.
void SinaLoginViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Screen::main().applicationFrame());
    root->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    root->setBackgroundColor(ui::Color::white());
    setView(root);
}

void SinaLoginViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    if (ui::NavigationController* nav = navigationController()) nav->setNavigationBarHidden(true, false);
    auto self = std::static_pointer_cast<Self>(shared_from_this());
    SinaWeiboManager& manager = SinaWeiboManager::sharedManager();
    manager.setDelegate(self);
    manager.setRootViewController(self);
}

// The service's page can only come over this one once it is on screen.
void SinaLoginViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    if (signInStarted_ || closed_) return;
    signInStarted_ = true;
    SinaWeiboManager::sharedManager().logIn();
}

void SinaLoginViewController::engineDidLogIn(const fnd::Value&) {
    if (closed_) return;
    std::shared_ptr<fnd::Object> delegate = delegate_.lock();
    if (delegate && delegate->responds_to("engineDidLogIn:")) delegate->perform("engineDidLogIn:", fnd::Value());
    close();
}

// The manager has shown its notice already when there was an error.
void SinaLoginViewController::engineDidFailToLogIn(const fnd::Value&) {
    if (!closed_) close();
}

void SinaLoginViewController::close() {
    closed_ = true;
    SinaWeiboManager& manager = SinaWeiboManager::sharedManager();
    if (manager.delegate().lock().get() == this) manager.setDelegate({});
    // Through the presenter: the service's page may still be leaving this one.
    if (ui::ViewController* presenter = presentingViewController()) presenter->dismissViewControllerAnimated(true);
}
