// VistelAdsPromptView: the countdown over the pre-roll ads, a white
// centred number: the seconds of advertising left in all. Each call of
// updateTimeLabel starts a one-second timer (unless one runs), fired at
// once: every tick shows the total and counts the total and the current
// ad's seconds down by one, until the current ad's seconds are used up,
// when the timer stops (the next ad's call starts it again). A total that
// runs below 0 stops the timer and tells the delegate viewControllerDidClose:
// with the view 0.3 s later. While paused the ticks change nothing.
// Main thread only; the timer runs on the main run loop.
#pragma once

#include <memory>

#include "PlayerComponent/VistelViewControllerDelegate.h"
#include "host/foundation/run_loop.h"
#include "host/ui/label.h"
#include "host/ui/layout.h"
#include "host/ui/view.h"

class VistelAdsPromptView : public fnd::Subclass<VistelAdsPromptView, ui::View> {
public:
    static const fnd::Class& class_info();  // "VistelAdsPromptView"
    static constexpr double kTickInterval = 1.0;
    static constexpr double kCloseDelay = 0.3;

    static std::shared_ptr<VistelAdsPromptView> initWithFrame(const ui::Rect& frame);
    static std::shared_ptr<VistelAdsPromptView> initWithCoder(const ui::LayoutCoder& coder);
    explicit VistelAdsPromptView(const ui::Rect& frame) : Subclass(frame) {}
    ~VistelAdsPromptView() override;

    // The label fills the view's frame size.
    void updateSize();
    // Ads left, seconds of the ad playing, seconds of all the ads left.
    void updateTimeLabel(int remainingAdsCount, int curAdsTime, int totalTime);
    void setTitleLabelFont(const ui::Font& font);
    // The label shows n.
    void clear(int n);
    bool bPause() const { return bPause_; }
    void setBPause(bool pause) { bPause_ = pause; }
    void setDelegate(VistelViewControllerDelegateRef d) { delegate_ = std::move(d); }
    const VistelViewControllerDelegateRef& delegate() const { return delegate_; }

    ui::Label& leftTimeLabel() const { return *leftTimeLabel_; }
    bool isCounting() const { return timer_ != 0; }
    int count() const { return count_; }
    int curAdsTime() const { return curAdsTime_; }
    int remainingAdsCount() const { return remainingAdsCount_; }

private:
    void _init();
    void _timeProc();
    void stopTimer();
    void tellClosed();

    std::shared_ptr<ui::Label> leftTimeLabel_;
    fnd::TimerId timer_ = 0;
    int count_ = 0;
    int curAdsTime_ = 0;
    int remainingAdsCount_ = 0;
    bool bPause_ = false;
    VistelViewControllerDelegateRef delegate_;
};
