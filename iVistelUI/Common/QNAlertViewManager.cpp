/*
 * Keeps the one shared queue behind a lock and picks, at each display, the view its box goes into.
 * Picking the view may pause the player on the way; didEmptyStack gives that pause back.
 */
#include "iVistelUI/Common/QNAlertViewManager.h"

#include <mutex>

#include "iVistelUI/Common/AppShellHost.h"

namespace {

std::mutex& managerLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<QNAlertViewManager>& sharedManager() {
    // The holder is allocated once and never destroyed, so process exit alone does not run the
    // manager's destructor.
    static auto* manager = new std::shared_ptr<QNAlertViewManager>();
    return *manager;
}

}  // namespace

const fnd::Class& QNAlertViewManager::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNAlertViewManager, QNAlertQueue>("QNAlertViewManager");
    return cls;
}

QNAlertViewManager& QNAlertViewManager::sharedAlertViewManager() {
    std::lock_guard<std::mutex> hold(managerLock());
    std::shared_ptr<QNAlertViewManager>& manager = sharedManager();
    if (!manager) manager = std::make_shared<QNAlertViewManager>();
    // The lock covers only the look-up: the reference returned must not be kept across
    // deleteAlertViewManager.
    return *manager;
}

void QNAlertViewManager::deleteAlertViewManager() {
    std::shared_ptr<QNAlertViewManager> gone;
    {
        std::lock_guard<std::mutex> hold(managerLock());
        // Moved out under the lock but let go after its release, so the destructor's view work
        // runs without holding it; the holder is left null.
        gone = std::move(sharedManager());
    }
}

std::shared_ptr<QNAlertView2> QNAlertViewManager::showAlertView(const fnd::UString& message) {
    auto alert = QNAlertView2::alertViewWithTitle(fnd::UString("注意"), message, {fnd::UString("确定")}, nullptr);
    show(alert);
    return alert;
}

ui::View* QNAlertViewManager::hostViewForDisplay() {
    AppShellHost* shell = appShellHost();
    if (!shell) return nullptr;
    if (shell->isPlaying()) {
        // One pause for the whole stack: asked for once, held until the stack empties.
        if (!bIsPausedSuccess_) bIsPausedSuccess_ = shell->pausePlayer();
        if (std::shared_ptr<ui::ViewController> player = shell->ctrlPlayer()) return &player->view();
    }
    std::shared_ptr<ui::ViewController> app = shell->ctrlApp();
    return app ? &app->view() : nullptr;
}

void QNAlertViewManager::didEmptyStack() {
    if (!bIsPausedSuccess_) return;
    // Cleared before the player is resumed, so a second call for the same emptying returns above.
    bIsPausedSuccess_ = false;
    if (AppShellHost* shell = appShellHost()) shell->resumePlayer();
}
