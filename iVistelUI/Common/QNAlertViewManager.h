// QNAlertViewManager: the app's alert queue (see QNAlertQueue), drawn into
// the view of the screen in front: the root app controller's, or the
// player's while a video plays, in which case it asks the player to pause
// for the alerts. It resumes the player only when its stack is empty and it
// holds a pause it made (a pause that failed is never resumed). The shell
// reaches it through showAlertView; the player and app come from the
// registered AppShellHost. One shared instance. Main thread.
#pragma once

#include <memory>

#include "host/foundation/ustring.h"
#include "iVistelUI/Common/QNAlertQueue.h"

class QNAlertViewManager : public fnd::Subclass<QNAlertViewManager, QNAlertQueue> {
public:
    static const fnd::Class& class_info();  // "QNAlertViewManager"
    // Made on first use; both under one lock.
    static QNAlertViewManager& sharedAlertViewManager();
    // Lets the shared instance go (its box off screen); the next use makes a new one.
    static void deleteAlertViewManager();

    // An alert titled "注意" with the message and the single button "确定", pushed.
    std::shared_ptr<QNAlertView2> showAlertView(const fnd::UString& message);

    // Whether the player is held paused by this manager.
    bool bIsPausedSuccess() const { return bIsPausedSuccess_; }

protected:
    ui::View* hostViewForDisplay() override;
    void didEmptyStack() override;

private:
    bool bIsPausedSuccess_ = false;
};
