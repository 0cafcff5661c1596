#include "QN/QNUI/QNAlertView.h"

#include "QN/QNCommonKits.h"
#include "QN/QNFramework.h"
#include "QN/QNFrameworkConfig.h"
#include "QN/QNUI/QNUIValues.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "host/ui/image_view.h"

namespace {

// How much narrower than its image view the stretched background is drawn.
constexpr float kBackgroundInset = 4;

}  // namespace

const fnd::Class& QNAlertView::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNAlertView, ui::AlertView>("QNAlertView");
    return cls;
}

std::shared_ptr<QNAlertView> QNAlertView::make(std::optional<fnd::UString> title, std::optional<fnd::UString> message,
                                               const std::shared_ptr<ui::AlertViewDelegate>& delegate,
                                               std::optional<fnd::UString> cancelButtonTitle,
                                               std::vector<fnd::UString> otherButtonTitles) {
    auto alert = std::make_shared<QNAlertView>(std::move(title), std::move(message),
                                               std::weak_ptr<ui::AlertViewDelegate>(), std::move(cancelButtonTitle),
                                               std::move(otherButtonTitles));
    alert->setDelegate(delegate);
    return alert;
}

QNAlertView::~QNAlertView() { dropTimer(); }

void QNAlertView::setDelegate(std::weak_ptr<ui::AlertViewDelegate> delegate) {
    bool any = !delegate.expired();
    _internalDelegate = std::move(delegate);
    std::weak_ptr<ui::AlertViewDelegate> self;
    if (fnd::Ref me = weak_from_this().lock(); any && me) self = std::static_pointer_cast<QNAlertView>(me);
    ui::AlertView::setDelegate(self);
}

void QNAlertView::setBKImage(std::shared_ptr<const ui::Image> image, ui::EdgeInsets capInsets) {
    _imgBK = std::move(image);
    _bkImgInsets = capInsets;
    setNeedsLayout();
}

void QNAlertView::willShow() {
    auto self = std::static_pointer_cast<QNAlertView>(shared_from_this());
    qn_protoCallRspDirectly("qn_willShowAlertView:", fnd::Value(self));
}

void QNAlertView::didDismissInCode(int index) {
    auto self = std::static_pointer_cast<QNAlertView>(shared_from_this());
    qn_protoCallRspDirectly("qn_willDismissClickedAlertView:", fnd::Value::array({fnd::Value(self), fnd::Value(index)}));
}

std::optional<bool> QNAlertView::shouldDismiss(int index) {
    auto asked = std::dynamic_pointer_cast<QNAlertViewDelegate>(delegate());
    return asked ? asked->alertViewShouldDismissWithButtonIndex(*this, index) : std::nullopt;
}

std::shared_ptr<const ui::Image> QNAlertView::defaultBackground(ui::EdgeInsets& insets) {
    std::shared_ptr<QNFrameworkConfig> config = QNFramework::getConfig();
    insets = config ? qn_uiValue(config->QNVC().sAlertInsets) : ui::EdgeInsets{};
    return config && !config->imgAlertBK.empty() ? qn_imageNamed(config->imgAlertBK) : nullptr;
}

void QNAlertView::show() {
    willShow();
    _bIsVisible = true;
    ui::AlertView::show();
    setNeedsLayout();
}

void QNAlertView::showWithDismissTimeout(double seconds) {
    if (seconds <= 0) return show();
    dropTimer();
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) {
        // The timer keeps the alert, as a run-loop timer keeps its target.
        auto self = std::static_pointer_cast<QNAlertView>(shared_from_this());
        timerLoop = loop;
        timerDismiss = loop->schedule_timer(seconds, false, [self](fnd::TimerId) { self->timerProc(); });
    }
    _bIsTimingDismiss = true;
    show();
}

void QNAlertView::timerProc() {
    auto keep = shared_from_this();
    if (_bIsVisible) dismissWithClickedButtonIndex(cancelButtonIndex(), true);
    dropTimer();
    _bIsTimingDismiss = false;
}

void QNAlertView::dropTimer() {
    if (timerDismiss && timerLoop == fnd::RunLoop::main()) timerLoop->invalidate(timerDismiss);
    timerDismiss = 0;
    timerLoop = nullptr;
}

void QNAlertView::dismissWithClickedButtonIndex(int index, bool animated) {
    auto keep = shared_from_this();
    if (std::optional<bool> answer = shouldDismiss(index); answer && !*answer) return;
    ui::AlertView::dismissWithClickedButtonIndex(index, animated);
    didDismissInCode(index);
    _bIsVisible = false;
    _bDismissByButton = true;
    dropTimer();
}

void QNAlertView::layoutSubviews() {
    if (!_imgBK) _imgBK = defaultBackground(_bkImgInsets);
    if (!_imgBK) return;
    for (const auto& sub : subviews()) {
        if (!sub->is_member_of(ui::ImageView::class_info())) continue;
        auto view = std::static_pointer_cast<ui::ImageView>(sub);
        ui::Size size = view->frame().size;
        // The background replaces the base alert's look, its colour too.
        view->setImage(qn_stretchToImageWithCapInsets(_imgBK.get(), _bkImgInsets,
                                                      ui::Size{size.width - kBackgroundInset, size.height}));
        view->setBackgroundColor(std::nullopt);
    }
}

void QNAlertView::alertViewClickedButtonAtIndex(ui::AlertView&, int index) {
    willForward("alertView:clickedButtonAtIndex:");
    _bDismissByButton = true;
    if (auto d = delegate()) d->alertViewClickedButtonAtIndex(*this, index);
}

void QNAlertView::alertViewCancel(ui::AlertView&) {
    willForward("alertViewCancel:");
    if (auto d = delegate()) d->alertViewCancel(*this);
}

void QNAlertView::willPresentAlertView(ui::AlertView&) {
    willForward("willPresentAlertView:");
    _bDismissByButton = false;
    if (auto d = delegate()) d->willPresentAlertView(*this);
}

void QNAlertView::didPresentAlertView(ui::AlertView&) {
    willForward("didPresentAlertView:");
    if (auto d = delegate()) d->didPresentAlertView(*this);
}

void QNAlertView::alertViewWillDismissWithButtonIndex(ui::AlertView&, int index) {
    willForward("alertView:willDismissWithButtonIndex:");
    if (!_bDismissByButton) return;
    if (auto d = delegate()) d->alertViewWillDismissWithButtonIndex(*this, index);
}

void QNAlertView::alertViewDidDismissWithButtonIndex(ui::AlertView&, int index) {
    willForward("alertView:didDismissWithButtonIndex:");
    if (!_bDismissByButton) return;
    auto keep = shared_from_this();
    if (auto d = delegate()) d->alertViewDidDismissWithButtonIndex(*this, index);
    // The message box's current box shown again from the callback forgets its delegate.
    if (QNCommonKits::getCurrentMessageBox().get() == this && !_bDismissByButton) setInternalDelegate({});
    _bDismissByButton = false;
    _bIsVisible = false;
    _bIsTimingDismiss = false;
}

bool QNAlertView::alertViewShouldEnableFirstOtherButton(ui::AlertView&) {
    willForward("alertViewShouldEnableFirstOtherButton:");
    auto d = delegate();
    return d ? d->alertViewShouldEnableFirstOtherButton(*this) : true;
}
