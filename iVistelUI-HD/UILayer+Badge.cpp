// The download badge and the idle timer of the UI layer. The counts are read
// on a global queue (the local module's count operations run there) and the
// badge, the timer and the idle timer change synchronously on the main loop,
// so the background block waits for them.
#include "QN/QNFramework.h"
#include "QN/qnzv_log.h"
#include "host/foundation/app_life.h"
#include "host/foundation/dispatch.h"
#include "iVistelUI-HD/UILayer.h"
#include "iVistelUI/App/iPhoneAppViewController.h"

namespace {

// The integer answer of a count operation; 0 without one.
int TaskCount(const char* selector) { return qn_protoCallGet(selector, fnd::Value()).int_value(); }

void SetIdleTimerDisabled(bool disabled) { fnd::Application::shared().set_idle_timer_disabled(disabled); }

}  // namespace

// Reads the count on the global queue, then runs onMain with it on the main
// loop while the reading block waits.
void UILayer::readCountThen(const char* selector, std::function<void(UILayer&, int)> onMain) {
    std::weak_ptr<UILayer> weak = std::static_pointer_cast<UILayer>(shared_from_this());
    std::shared_ptr<std::atomic<int>> inFlight = countReadsInFlight_;
    ++*inFlight;
    bool posted = fnd::dispatch_global(fnd::Priority::normal, [weak, inFlight, selector, onMain] {
        const int n = TaskCount(selector);
        fnd::dispatch_main_sync([&] {
            if (auto self = weak.lock()) onMain(*self, n);
        });
        --*inFlight;
    });
    if (!posted) --*inFlight;
}

void UILayer::updateMovieBadgeNumberRepeatly() {
    observeIdleTimer();
    if (playerIsPlaying() || bIsLocalMusicPlaying_) return;
    qnzv_log_info(PAGE_APP, "this:%p updateMovieBadgeNumberRepeatly start", static_cast<void*>(this));
    readCountThen("getDownloadingTaskNumber", [](UILayer& self, int n) {
        self.ctrlApp_->setLocalBadgeNumber(n);
        if (n < 1 && self.badgeTimer_) {
            SetIdleTimerDisabled(false);
            self.stopUpdateMovieBadgeNumber();
        } else if (n >= 1 && !self.badgeTimer_) {
            self.scheduleBadgeTimer(kBadgePollWhileDownloading);
        }
    });
}

void UILayer::scheduleBadgeTimer(double interval) {
    fnd::RunLoop* loop = fnd::RunLoop::main();
    if (!loop) return;
    std::weak_ptr<UILayer> weak = std::static_pointer_cast<UILayer>(shared_from_this());
    badgeTimer_ = loop->schedule_timer(interval, true, [weak](fnd::TimerId) {
        if (auto self = weak.lock()) self->updateMovieBadgeNumberRepeatly();
    });
    badgeTimerInterval_ = interval;
}

void UILayer::rspUpdateLocalTaskNumber(const fnd::Value&) {
    if (!badgeTimer_) scheduleBadgeTimer(kBadgePollAfterChange);
}

void UILayer::delayUpdateMovieBadgeNumber() {
    fnd::RunLoop* loop = fnd::RunLoop::main();
    if (!loop) return;
    loop->cancel_perform(this, "rspUpdateLocalTaskNumber:", fnd::Value());
    loop->perform_after(shared_from_this(), "rspUpdateLocalTaskNumber:", fnd::Value(), 0);
}

void UILayer::stopUpdateMovieBadgeNumber() {
    if (badgeTimer_)
        if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->invalidate(badgeTimer_);
    badgeTimer_ = 0;
    badgeTimerInterval_ = 0;
}

void UILayer::observeIdleTimer() {
    readCountThen("getWaitingRuningTaskNumber", [](UILayer& self, int n) {
        qnzv_log_info(PAGE_APP, "observeIdleTimer start, active task numbers:%d", n);
        if (n <= 0) return;
        fnd::RunLoop* loop = fnd::RunLoop::main();
        loop->cancel_perform(&self, "stopIdleTimer", fnd::Value());
        self.startIdleTimer();
        loop->perform_after(self.shared_from_this(), "stopIdleTimer", fnd::Value(), kIdleTimerHold);
    });
}

void UILayer::startIdleTimer() { SetIdleTimerDisabled(true); }

void UILayer::stopIdleTimer() {
    if (playerIsPlaying() || bIsLocalMusicPlaying_) return;
    SetIdleTimerDisabled(false);
}
