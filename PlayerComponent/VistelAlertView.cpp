#include "PlayerComponent/VistelAlertView.h"

#include "PlayerComponent/VistelEpisodeCell.h"
#include "QN/qnzv_log.h"

const fnd::Class& VistelAlertView::class_info() {
    static const fnd::Class cls = fnd::Class::make<VistelAlertView, QNAlertView>("VistelAlertView");
    return cls;
}

std::shared_ptr<VistelAlertView> VistelAlertView::make(std::optional<fnd::UString> title,
                                                       std::optional<fnd::UString> message,
                                                       const std::shared_ptr<ui::AlertViewDelegate>& delegate,
                                                       std::optional<fnd::UString> cancelButtonTitle,
                                                       std::vector<fnd::UString> otherButtonTitles) {
    auto alert = std::make_shared<VistelAlertView>(std::move(title), std::move(message),
                                                   std::weak_ptr<ui::AlertViewDelegate>(),
                                                   std::move(cancelButtonTitle), std::move(otherButtonTitles));
    alert->setDelegate(delegate);
    return alert;
}

std::optional<bool> VistelAlertView::shouldDismiss(int index) {
    auto asked = std::dynamic_pointer_cast<VistelAlertViewDelegate>(delegate());
    return asked ? asked->alertViewShouldDismissWithButtonIndex(*this, index) : std::nullopt;
}

std::shared_ptr<const ui::Image> VistelAlertView::defaultBackground(ui::EdgeInsets&) {
    return vistel_bundleImage("msg_wnd_bg");
}

void VistelAlertView::willForward(const char* operation) {
    QNZV_LOG(PAGE_PLAYER, "#QNAlertView# %@", fnd::Value(operation));
}

const fnd::Class& VistelMessageBox::class_info() {
    static const fnd::Class cls = fnd::Class::make<VistelMessageBox, QNMessageBox>("VistelMessageBox");
    return cls;
}

std::shared_ptr<VistelAlertView> VistelMessageBox::currentAlert() const {
    return std::static_pointer_cast<VistelAlertView>(getCurrentMessageBox());
}

void VistelMessageBox::clearMessageBox() {
    if (const std::shared_ptr<QNAlertView>& alert = getCurrentMessageBox()) alert->setDelegate({});
}

std::shared_ptr<QNAlertView> VistelMessageBox::makeAlert(std::optional<fnd::UString> title,
                                                         std::optional<fnd::UString> message,
                                                         const std::shared_ptr<ui::AlertViewDelegate>& delegate,
                                                         std::optional<fnd::UString> cancelButtonTitle,
                                                         std::vector<fnd::UString> otherButtonTitles) {
    return VistelAlertView::make(std::move(title), std::move(message), delegate, std::move(cancelButtonTitle),
                                 std::move(otherButtonTitles));
}

const fnd::Class& VistelToolbar::class_info() {
    static const fnd::Class cls = fnd::Class::make<VistelToolbar, ui::Toolbar>("VistelToolbar");
    return cls;
}
