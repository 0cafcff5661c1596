/*
 * Registers each listed notification name with an empty handler when class_info() is first called;
 * later calls return the same class object.
 */
#include "PlayerComponent/Controller/VistelVideoViewController.h"

const fnd::Class& VistelVideoViewController::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<VistelVideoViewController, ui::ViewController>("VistelVideoViewController", [](auto& ops) {
            for (const char* name : kVideoViewNotificationHandlers)
                ops.def(name, [](VistelVideoViewController&, const fnd::Value&) {});
        });
    return cls;
}
