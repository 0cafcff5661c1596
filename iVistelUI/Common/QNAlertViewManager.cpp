#include "iVistelUI/Common/QNAlertViewManager.h"

const fnd::Class& QNAlertViewManager::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNAlertViewManager>("QNAlertViewManager");
    return cls;
}

QNAlertViewManager& QNAlertViewManager::sharedAlertViewManager() {
    static auto* manager = new std::shared_ptr<QNAlertViewManager>(std::make_shared<QNAlertViewManager>());
    return **manager;
}

std::shared_ptr<ui::AlertView> QNAlertViewManager::showAlertView(const fnd::UString& message) {
    auto alert = std::make_shared<ui::AlertView>(fnd::UString("注意"), message, std::weak_ptr<ui::AlertViewDelegate>(),
                                                 fnd::UString("确定"), std::vector<fnd::UString>{});
    alert->show();
    return alert;
}
