#include "QN/QNUI/QNActivityIndicatorView.h"

#include <algorithm>
#include <cmath>

#include "QN/QNFramework.h"
#include "QN/QNFrameworkConfig.h"
#include "QN/QNUI/UILabel+QNUI.h"
#include "host/ui/controls.h"
#include "host/ui/graphics.h"
#include "host/ui/screen.h"
#include "host/ui/text.h"

namespace {

ui::Font indicator_font() { return ui::Font::system(QNFramework::getConfig()->QNVC().fQNActivityIndicatorViewFontSize); }

constexpr const char* kDisappear = "disappear:";

}  // namespace

// QNActivityIndicatorView

const fnd::Class& QNActivityIndicatorView::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNActivityIndicatorView, ui::View>("QNActivityIndicatorView");
    return cls;
}

QNActivityIndicatorView::QNActivityIndicatorView(const ui::Rect& frame)
    : Subclass(frame), _textLabel(std::make_shared<ui::Label>()) {
    _textLabel->setBackgroundColor(std::nullopt);
    _textLabel->setTextColor(ui::Color::white());
    _textLabel->setFont(indicator_font());
    _textLabel->setTextAlignment(ui::TextAlignment::center);
    setBackgroundColor(std::nullopt);
}

QNActivityIndicatorView::~QNActivityIndicatorView() { cancelTimer(); }

void QNActivityIndicatorView::cancelTimer() { qn_cancelIndicatorTimer(_timer); }

void QNActivityIndicatorView::setLoadingView(std::shared_ptr<ui::View> v) {
    if (loadingView_) loadingView_->removeFromSuperview();
    _textLabel->removeFromSuperview();
    const float W = bounds().size.width, H = bounds().size.height;
    float y = H / 2;
    if (text_ && !text_->utf8().empty()) {
        ui::Size size = ui::sizeWithFont(*text_, indicator_font());
        _textLabel->setText(*text_);
        ui::Size screen = ui::Screen::main().bounds().size;
        bool too_wide = size.width > std::min(screen.width, screen.height) - 60;
        _textLabel->setFrame(too_wide ? ui::Rect(5, H - size.height - 12, W - 20, size.height)
                                      : ui::Rect(0, H - size.height - 12, W, size.height));
        y -= size.height / 2;
    } else {
        _textLabel->setText(fnd::UString());
    }
    addSubview(_textLabel);
    if (v) {
        v->setCenter(ui::Point{W / 2, y});
        addSubview(v);
    }
    loadingView_ = std::move(v);
}

void QNActivityIndicatorView::setFrozen(bool f) {
    frozen_ = f;
    if (auto host = superview()) host->setUserInteractionEnabled(!f);
}

void QNActivityIndicatorView::start() {
    if (!loadingView_) setLoadingView(qn_indicatorSpinner(style_));
    std::weak_ptr<QNActivityIndicatorView> weak = std::static_pointer_cast<QNActivityIndicatorView>(shared_from_this());
    qn_startIndicator(*this, loadingView_.get(), transitionEnabled_, _timer, timeout_, [weak] {
        if (auto self = weak.lock()) self->dismissIfTimeout();
    });
}

void QNActivityIndicatorView::stop() {
    delegate_.reset();
    qn_stopIndicator(*this, frozen_, transitionEnabled_, _timer);
}

void QNActivityIndicatorView::dismissIfTimeout() {
    _timer = 0;  // a one-shot timer is spent once it fired
    std::shared_ptr<QNActivityIndicatorDelegate> delegate = delegate_.lock();
    auto keep = shared_from_this();
    stop();
    if (delegate) delegate->activityIndicatorLoadingTimeout(*this, timeout_);
}

void QNActivityIndicatorView::drawRect(ui::GraphicsContext& context, const ui::Rect&) {
    const ui::Rect b = bounds();
    const float r = backgroundRadius_, w = b.size.width, h = b.size.height;
    context.save_state();
    context.set_alpha(backgroundAlpha_);
    context.set_fill_color(style_ == 1 ? ui::Color::black() : ui::Color::white());
    // Four lines joined by four quarter arcs, clockwise from (0, r).
    context.begin_path();
    context.move_to(ui::Point{0, r});
    context.add_arc(ui::Point{r, r}, r, float(M_PI), float(3 * M_PI / 2), false);
    context.add_line_to(ui::Point{w - r, 0});
    context.add_arc(ui::Point{w - r, r}, r, float(3 * M_PI / 2), 0, false);
    context.add_line_to(ui::Point{w, h - r});
    context.add_arc(ui::Point{w - r, h - r}, r, 0, float(M_PI / 2), false);
    context.add_line_to(ui::Point{r, h});
    context.add_arc(ui::Point{r, h - r}, r, float(M_PI / 2), float(M_PI), false);
    context.close_path();
    context.fill_path();
    context.restore_state();
}

// QNToast

const fnd::Class& QNToast::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNToast, ui::ImageView>("QNToast", [](auto& ops) {
        ops.def("disappear:", [](QNToast& toast) { toast.disappear(); });
    });
    return cls;
}

QNToast::~QNToast() = default;

void QNToast::setText(const fnd::UString& text) {
    if (!textLabel_) {
        textLabel_ = std::make_shared<ui::Label>();
        textLabel_->setTextColor(ui::Color::white());
        textLabel_->setBackgroundColor(std::nullopt);
        textLabel_->setFont(ui::Font::system(13));
        textLabel_->setNumberOfLines(0);
        textLabel_->setTextAlignment(ui::TextAlignment::center);
        addSubview(textLabel_);
    }
    textLabel_->setText(text);
}

void QNToast::layoutText() {
    if (preferredSize_.width == 0 && preferredSize_.height == 0) preferredSize_ = frame().size;
    qn_layoutToastText(*this, textLabel_.get(), textInsets_, preferredSize_);
}

void QNToast::showAbove(ui::View* view, ui::Point location) {
    qn_showToastAbove(*this, view, location, duration_, [this] { layoutText(); });
}

void QNToast::disappear() { qn_disappearToast(*this); }

// The indicator steps

std::shared_ptr<ui::View> qn_indicatorSpinner(int style) {
    return std::make_shared<ui::ActivityIndicatorView>(style == 1 ? ui::ActivityIndicatorStyle::white
                                                                  : ui::ActivityIndicatorStyle::gray);
}

void qn_cancelIndicatorTimer(fnd::TimerId& timer) {
    if (timer)
        if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->invalidate(timer);
    timer = 0;
}

void qn_startIndicator(ui::View& indicator, ui::View* loadingView, bool transition, fnd::TimerId& timer,
                       double timeout, std::function<void()> fire) {
    if (auto* spinner = dynamic_cast<ui::ActivityIndicatorView*>(loadingView)) spinner->startAnimating();
    if (transition) {
        indicator.setAlpha(0);
        ui::View::animateWithDuration(QNActivityIndicatorView::kFadeDuration, [&indicator] { indicator.setAlpha(1); });
    }
    qn_cancelIndicatorTimer(timer);
    if (timeout > 0)
        if (fnd::RunLoop* loop = fnd::RunLoop::main())
            timer = loop->schedule_timer(timeout, false, [fire = std::move(fire)](fnd::TimerId) { fire(); });
}

void qn_stopIndicator(ui::View& indicator, bool frozen, bool transition, fnd::TimerId& timer) {
    if (frozen)
        if (auto host = indicator.superview()) host->setUserInteractionEnabled(true);
    if (transition) {
        // The fade lives on the indicator's own layer: a strong hold from
        // its end would keep an indicator that left the screen mid-fade
        // (its page closed) alive for ever.
        std::weak_ptr<fnd::Object> weak = indicator.shared_from_this();
        ui::View::animateWithDuration(QNActivityIndicatorView::kFadeDuration, [&indicator] { indicator.setAlpha(0); },
                                      [weak, &indicator](bool) {
                                          auto keep = weak.lock();
                                          if (!keep) return;
                                          indicator.removeFromSuperview();
                                          indicator.setAlpha(1);
                                      });
    } else {
        indicator.removeFromSuperview();
    }
    qn_cancelIndicatorTimer(timer);
}

// The toast steps

void qn_layoutToastText(ui::ImageView& toast, ui::Label* label, ui::EdgeInsets insets, ui::Size size) {
    const float W = size.width, H = size.height;
    const float TW = W - insets.left - insets.right;
    if (W > 0 && H > 0)
        toast.layer().setContentsCenter(ui::Rect(insets.left / W, insets.top / H, TW / W, (H - insets.top - insets.bottom) / H));
    float label_height = 0;
    if (label) {
        qn_adjustsSizeToFitText(label, TW);
        label_height = label->frame().size.height;
    }
    ui::Rect f = toast.frame();
    f.size = ui::Size{W, std::max(H, insets.top + label_height + insets.bottom)};
    toast.setFrame(f);
    if (label) label->setFrame(ui::Rect(insets.left, insets.top, TW, f.size.height - insets.top - insets.bottom));
}

namespace {

void cancel_disappear(ui::ImageView& toast) {
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->cancel_perform(&toast, kDisappear, fnd::Value());
}

}  // namespace

void qn_showToastAbove(ui::ImageView& toast, ui::View* view, ui::Point location, double duration,
                       const std::function<void()>& layoutText) {
    if (!view) return;
    cancel_disappear(toast);
    layoutText();
    ui::Rect f = toast.frame();
    f.origin = location;
    toast.setFrame(f);
    toast.setAlpha(0);
    auto self = std::static_pointer_cast<ui::ImageView>(toast.shared_from_this());
    view->addSubview(self);
    ui::View::animateWithDuration(QNToast::kFadeDuration, [self] { self->setAlpha(1); }, [self, duration](bool finished) {
        if (!finished) return;  // shown again or taken down meanwhile
        if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->perform_after(self, kDisappear, fnd::Value(), duration);
    });
}

void qn_disappearToast(ui::ImageView& toast) {
    cancel_disappear(toast);
    auto self = std::static_pointer_cast<ui::ImageView>(toast.shared_from_this());
    ui::View::animateWithDuration(QNToast::kFadeDuration, [self] { self->setAlpha(0); }, [self](bool finished) {
        if (!finished) return;  // shown again meanwhile
        self->removeFromSuperview();
        self->setAlpha(1);
    });
}
