#include "PlayerComponent/VistelAlertView2.h"

#include <mutex>

#include "PlayerComponent/VistelEpisodeCell.h"

namespace {

std::mutex& managerLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<VistelAlertViewManager>& sharedManager() {
    static auto* manager = new std::shared_ptr<VistelAlertViewManager>();
    return *manager;
}

// Shares out, under managerLock.
int shares = 0;

std::shared_ptr<VistelAlertViewManager>& sharedManagerLocked() {
    std::shared_ptr<VistelAlertViewManager>& manager = sharedManager();
    if (!manager) manager = std::make_shared<VistelAlertViewManager>();
    return manager;
}

}  // namespace

const fnd::Class& VistelAlertView2::class_info() {
    static const fnd::Class cls = fnd::Class::make<VistelAlertView2, QNAlertView2>("VistelAlertView2");
    return cls;
}

std::shared_ptr<VistelAlertView2> VistelAlertView2::alertViewWithTitle(std::optional<fnd::UString> title,
                                                                       std::optional<fnd::UString> message,
                                                                       std::vector<fnd::UString> buttons,
                                                                       DismissBlock afterDismiss) {
    auto alert = std::make_shared<VistelAlertView2>();
    alert->initWithTitle(std::move(title), std::move(message), std::move(buttons), std::move(afterDismiss));
    return alert;
}

void VistelAlertView2::show(ui::View* container) {
    VistelAlertViewManager::sharedAlertViewManager().show(container,
                                                          std::static_pointer_cast<QNAlertView2>(shared_from_this()));
}

void VistelAlertView2::dismiss(int buttonIndex) {
    VistelAlertViewManager::sharedAlertViewManager().dismiss(std::static_pointer_cast<QNAlertView2>(shared_from_this()),
                                                             buttonIndex);
}

const fnd::Class& VistelAlertViewManager::class_info() {
    static const fnd::Class cls = fnd::Class::make<VistelAlertViewManager, QNAlertQueue>("VistelAlertViewManager");
    return cls;
}

VistelAlertViewManager& VistelAlertViewManager::sharedAlertViewManager() {
    std::lock_guard<std::mutex> hold(managerLock());
    return *sharedManagerLocked();
}

void VistelAlertViewManager::deleteAlertViewManager() {
    // Let go outside the lock: the queue takes its box off screen as it goes.
    std::shared_ptr<VistelAlertViewManager> gone;
    {
        std::lock_guard<std::mutex> hold(managerLock());
        if (shares == 0) gone = std::move(sharedManager());
    }
}

VistelAlertViewManager::Share::Share() {
    std::lock_guard<std::mutex> hold(managerLock());
    held_ = sharedManagerLocked();
    ++shares;
}

void VistelAlertViewManager::Share::release() {
    if (!held_) return;
    std::shared_ptr<VistelAlertViewManager> gone = std::move(held_);
    std::lock_guard<std::mutex> hold(managerLock());
    --shares;
}

int VistelAlertViewManager::shareCount() {
    std::lock_guard<std::mutex> hold(managerLock());
    return shares;
}

void VistelAlertViewManager::show(ui::View* container, const std::shared_ptr<QNAlertView2>& alert) {
    offered_ = container;
    QNAlertQueue::show(alert);
    offered_ = nullptr;
}

std::shared_ptr<VistelAlertView2> VistelAlertViewManager::showAlertView(ui::View* container,
                                                                        const fnd::UString& message) {
    auto alert = VistelAlertView2::alertViewWithTitle(fnd::UString("注意"), message, {fnd::UString("确定")}, nullptr);
    show(container, alert);
    return alert;
}

ui::View* VistelAlertViewManager::hostViewForDisplay() {
    std::shared_ptr<ui::View> kept = inView_.lock();
    if (!kept && offered_) {
        kept = std::static_pointer_cast<ui::View>(offered_->weak_from_this().lock());
        inView_ = kept;
    }
    return kept.get();
}

std::shared_ptr<ui::Image> VistelAlertViewManager::alertImageNamed(const char* name) const {
    return vistel_bundleImage(name);
}
