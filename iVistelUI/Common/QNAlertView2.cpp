/*
 * Holds the words, buttons and closing block of one alert, and passes the alert itself to the
 * shared manager to be shown or dismissed. The two button lists are kept equally long, which the
 * queue relies on when it reads a style for each caption.
 */
#include "iVistelUI/Common/QNAlertView2.h"

#include "iVistelUI/Common/QNAlertViewManager.h"

const fnd::Class& QNAlertView2::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNAlertView2>("QNAlertView2");
    return cls;
}

std::shared_ptr<QNAlertView2> QNAlertView2::alertViewWithTitle(std::optional<fnd::UString> title,
                                                               std::optional<fnd::UString> message,
                                                               std::vector<fnd::UString> buttons,
                                                               DismissBlock afterDismiss) {
    auto alert = std::make_shared<QNAlertView2>();
    alert->initWithTitle(std::move(title), std::move(message), std::move(buttons), std::move(afterDismiss));
    return alert;
}

void QNAlertView2::initWithTitle(std::optional<fnd::UString> title, std::optional<fnd::UString> message,
                                 std::vector<fnd::UString> buttons, DismissBlock afterDismiss) {
    title_ = std::move(title);
    message_ = std::move(message);
    setButtons(std::move(buttons));
    blockAfterDismiss_ = std::move(afterDismiss);
}

void QNAlertView2::setButtons(std::vector<fnd::UString> buttons) {
    buttons_ = std::move(buttons);
    // Styles chosen earlier are lost here, so setButtonStyle has to come after setButtons.
    buttonsStyle_.assign(buttons_.size(), kStyleGreen);
}

void QNAlertView2::setButtonStyle(int style, int index) {
    // One comparison rejects both ends: -1 turns into a huge unsigned value, and with two buttons
    // only 0 and 1 pass.
    if (unsigned(index) < buttonsStyle_.size()) buttonsStyle_[size_t(index)] = style;
}

void QNAlertView2::show() {
    // shared_from_this needs an alert owned by a shared_ptr, as alertViewWithTitle makes it.
    QNAlertViewManager::sharedAlertViewManager().show(std::static_pointer_cast<QNAlertView2>(shared_from_this()));
}

void QNAlertView2::dismiss(int buttonIndex) {
    QNAlertViewManager::sharedAlertViewManager().dismiss(std::static_pointer_cast<QNAlertView2>(shared_from_this()),
                                                         buttonIndex);
}
