/*
 * Passes a press on by operation name, so the cell depends on no particular screen class.
 */
#include "iVistelUI/UserCenter/SettingSwitchCell.h"

const fnd::Class& SettingSwitchCell::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<SettingSwitchCell, ui::TableViewCell>("SettingSwitchCell", [](auto& ops) {
            ops.def("switchButtonClicked:",
                    [](SettingSwitchCell& self, const fnd::Value& sender) { self.switchButtonClicked(sender.object()); });
        });
    return cls;
}

void SettingSwitchCell::switchButtonClicked(const fnd::Ref& sender) {
    // A new cell has no screen yet, so the pointer is tested before it is asked anything.
    if (myViewController && myViewController->responds_to("settingSwitchClicked:"))
        myViewController->perform("settingSwitchClicked:", fnd::Value(sender));
}
