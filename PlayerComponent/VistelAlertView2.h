// The player's stacked alert panels.
//
// VistelAlertView2: one simple alert (a message and a row of image
// buttons, green or grey), described, not drawn; its block runs once, with
// the closing button's index, when it is taken off the stack.
//
// VistelAlertViewManager: the player's shared alert queue (the rules are
// the app's queue's, QNAlertQueue): a newly shown alert covers the one on
// screen and the one beneath comes back when it goes. The box and its
// buttons are drawn from the player's resource bundle over a clear layer
// that takes every touch, in the container: the first view ever offered,
// kept for as long as it lives (later offers are ignored). The player is
// not paused for its alerts. The shared instance is made and let go under
// one lock; its alerts are main-thread only. Each player screen holds a
// Share of it from its making to its teardown, and the instance is let go
// only once no share is out: one screen's close leaves another's alerts up.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "host/foundation/ustring.h"
#include "host/ui/view.h"
#include "iVistelUI/Common/QNAlertQueue.h"
#include "iVistelUI/Common/QNAlertView2.h"

class VistelAlertView2 : public fnd::Subclass<VistelAlertView2, QNAlertView2> {
public:
    static const fnd::Class& class_info();  // "VistelAlertView2"
    static std::shared_ptr<VistelAlertView2> alertViewWithTitle(std::optional<fnd::UString> title,
                                                                std::optional<fnd::UString> message,
                                                                std::vector<fnd::UString> buttons,
                                                                DismissBlock afterDismiss);

    // Through the shared player queue.
    void show(ui::View* container);
    void dismiss(int buttonIndex);
};

class VistelAlertViewManager : public fnd::Subclass<VistelAlertViewManager, QNAlertQueue> {
public:
    static const fnd::Class& class_info();  // "VistelAlertViewManager"
    // Made on first use; both under one lock.
    static VistelAlertViewManager& sharedAlertViewManager();
    // Lets the shared instance go (its box off screen) unless a Share of it is
    // out, in which case it stays; the next use after it went makes a new one.
    static void deleteAlertViewManager();

    // A hold on the shared instance (made when needed): while it is held the
    // instance is not let go. release() gives it back; so does the destructor.
    class Share {
    public:
        Share();
        ~Share() { release(); }
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;
        void release();
        VistelAlertViewManager* get() const { return held_.get(); }

    private:
        std::shared_ptr<VistelAlertViewManager> held_;
    };
    // How many shares are out.
    static int shareCount();

    // Shows the alert in the kept container, offering this one when none is kept.
    void show(ui::View* container, const std::shared_ptr<QNAlertView2>& alert);
    using QNAlertQueue::dismiss;
    // An alert titled "注意" with the message and the single button "确定", shown.
    std::shared_ptr<VistelAlertView2> showAlertView(ui::View* container, const fnd::UString& message);

    // The kept container; null before the first display or once it has gone.
    std::shared_ptr<ui::View> inView() const { return inView_.lock(); }

protected:
    ui::View* hostViewForDisplay() override;
    std::shared_ptr<ui::Image> alertImageNamed(const char* name) const override;

private:
    std::weak_ptr<ui::View> inView_;
    ui::View* offered_ = nullptr;  // during show only
};
