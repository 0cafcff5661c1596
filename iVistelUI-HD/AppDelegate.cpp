#include "iVistelUI-HD/AppDelegate.h"

#include "host/ui/device.h"
#include "iVistelUI-HD/PlayerLayer.h"
#include "iVistelUI-HD/UILayer.h"

const fnd::Class& AppDelegate::class_info() {
    static const fnd::Class cls = fnd::Class::make<AppDelegate>("AppDelegate");
    return cls;
}

AppDelegate* AppDelegate::shared() { return dynamic_cast<AppDelegate*>(ui::applicationDelegate().get()); }

UILayer* appUILayer() {
    AppDelegate* app = AppDelegate::shared();
    return app ? app->objUILayer.get() : nullptr;
}

PlayerLayer* appPlayerLayer() {
    AppDelegate* app = AppDelegate::shared();
    return app ? app->objPlayerLayer.get() : nullptr;
}
