#include "PlayerComponent/VistelAdsPromptView.h"

#include "host/foundation/format.h"

const fnd::Class& VistelAdsPromptView::class_info() {
    static const fnd::Class cls = fnd::Class::make<VistelAdsPromptView, ui::View>("VistelAdsPromptView");
    return cls;
}

std::shared_ptr<VistelAdsPromptView> VistelAdsPromptView::initWithFrame(const ui::Rect& frame) {
    auto view = std::make_shared<VistelAdsPromptView>(frame);
    view->_init();
    return view;
}

std::shared_ptr<VistelAdsPromptView> VistelAdsPromptView::initWithCoder(const ui::LayoutCoder&) {
    return initWithFrame(ui::Rect());
}

VistelAdsPromptView::~VistelAdsPromptView() {
    delegate_.reset();
    stopTimer();
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->cancel_calls(this);
}

void VistelAdsPromptView::_init() {
    bPause_ = false;
    leftTimeLabel_ = std::make_shared<ui::Label>(bounds());
    leftTimeLabel_->setTextAlignment(ui::TextAlignment::center);
    leftTimeLabel_->setBackgroundColor(ui::Color::clear());
    leftTimeLabel_->setTextColor(ui::Color::white());
    addSubview(leftTimeLabel_);
    bringSubviewToFront(leftTimeLabel_.get());
    setBackgroundColor(ui::Color::clear());
}

void VistelAdsPromptView::updateSize() {
    leftTimeLabel_->setFrame(ui::Rect(0, 0, frame().size.width, frame().size.height));
}

void VistelAdsPromptView::updateTimeLabel(int remainingAdsCount, int curAdsTime, int totalTime) {
    remainingAdsCount_ = remainingAdsCount;
    curAdsTime_ = curAdsTime;
    count_ = totalTime;
    if (timer_ != 0) return;
    fnd::RunLoop* loop = fnd::RunLoop::main();
    if (!loop) return;
    std::weak_ptr<VistelAdsPromptView> weak = std::static_pointer_cast<VistelAdsPromptView>(shared_from_this());
    timer_ = loop->schedule_timer(kTickInterval, true, [weak](fnd::TimerId) {
        if (auto self = weak.lock()) self->_timeProc();
    });
    _timeProc();
}

void VistelAdsPromptView::setTitleLabelFont(const ui::Font& font) { leftTimeLabel_->setFont(font); }

void VistelAdsPromptView::clear(int n) { leftTimeLabel_->setText(fnd::UString(fnd::format("%d", {n}))); }

void VistelAdsPromptView::_timeProc() {
    if (bPause_) return;
    if (count_ < 0) {
        stopTimer();
        if (fnd::RunLoop* loop = fnd::RunLoop::main()) {
            std::weak_ptr<VistelAdsPromptView> weak = std::static_pointer_cast<VistelAdsPromptView>(shared_from_this());
            loop->call_after(kCloseDelay, [weak] {
                if (auto self = weak.lock()) self->tellClosed();
            }, this);
        }
    } else {
        clear(count_);
    }
    if (curAdsTime_ < 1) {
        stopTimer();
    } else {
        --count_;
        --curAdsTime_;
    }
}

void VistelAdsPromptView::tellClosed() { vistel_tellDidClose(delegate_, *this); }

void VistelAdsPromptView::stopTimer() {
    if (timer_ == 0) return;
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->invalidate(timer_);
    timer_ = 0;
}
