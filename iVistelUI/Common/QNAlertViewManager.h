// QNAlertViewManager: the shared manager of the app's simple notices. For
// now it puts each notice up as an alert titled "注意" with the message and
// the one button "确定", newest on top. Main thread only.
#pragma once

#include <memory>

#include "host/foundation/object.h"
#include "host/foundation/ustring.h"
#include "host/ui/alert_view.h"

class QNAlertViewManager : public fnd::Subclass<QNAlertViewManager> {
public:
    static const fnd::Class& class_info();  // "QNAlertViewManager"
    static QNAlertViewManager& sharedAlertViewManager();

    // The alert put up.
    std::shared_ptr<ui::AlertView> showAlertView(const fnd::UString& message);
};
