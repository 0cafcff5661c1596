#include "iVistelUI/Common/ETRAlertView.h"

void ETRAlertView::showWithTitle(std::optional<fnd::UString> title, std::optional<fnd::UString> message,
                                 std::optional<fnd::UString> cancelButtonTitle) {
    QNSystemAlertView::sharedView().showWithTitle(std::move(title), std::move(message), nullptr,
                                                  std::move(cancelButtonTitle), {});
}

void ETRAlertView::showWithTitle(std::optional<fnd::UString> title, std::optional<fnd::UString> message,
                                 ClickAction clickAction, int, const fnd::Value&,
                                 std::optional<fnd::UString> cancelButtonTitle,
                                 std::vector<fnd::UString> otherButtonTitles) {
    QNSystemAlertView::sharedView().showWithTitle(std::move(title), std::move(message), std::move(clickAction),
                                                  std::move(cancelButtonTitle), otherButtonTitles);
}

const fnd::Class& QNSystemAlertView::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNSystemAlertView>("QNSystemAlertView");
    return cls;
}

QNSystemAlertView& QNSystemAlertView::sharedView() {
    static auto* view = new std::shared_ptr<QNSystemAlertView>(std::make_shared<QNSystemAlertView>());
    return **view;
}

void QNSystemAlertView::showWithTitle(std::optional<fnd::UString> title, std::optional<fnd::UString> message,
                                      ETRAlertView::ClickAction clickAction,
                                      std::optional<fnd::UString> cancelButtonTitle,
                                      const std::vector<fnd::UString>& otherButtonTitles) {
    if (std::shared_ptr<ui::AlertView> old = std::move(av_)) old->dismissWithClickedButtonIndex(-1, false);
    auto self = std::static_pointer_cast<QNSystemAlertView>(shared_from_this());
    av_ = std::make_shared<ui::AlertView>(std::move(title), std::move(message), self, std::nullopt,
                                          std::vector<fnd::UString>{});
    clickAction_ = std::move(clickAction);
    // The cancel title is an ordinary first button: the alert's cancel index stays unset.
    if (cancelButtonTitle && !cancelButtonTitle->empty()) av_->addButtonWithTitle(*cancelButtonTitle);
    for (const fnd::UString& t : otherButtonTitles) av_->addButtonWithTitle(t);
    av_->show();
}

void QNSystemAlertView::alertViewClickedButtonAtIndex(ui::AlertView& alert, int index) {
    if (&alert != av_.get() || !clickAction_) return;
    ETRAlertView::ClickAction action = std::move(clickAction_);
    clickAction_ = nullptr;
    action(index);
}

void QNSystemAlertView::alertViewWillDismissWithButtonIndex(ui::AlertView& alert, int) {
    if (&alert != av_.get()) return;
    clickAction_ = nullptr;
    av_.reset();
}
