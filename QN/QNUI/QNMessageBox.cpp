#include "QN/QNUI/QNMessageBox.h"

#include "QN/QNCommonKits.h"
#include "QN/QNUI/QNAlertView.h"
#include "host/ui/controls.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"

namespace {

// The progress box's indicator: its centre this far above the box's bottom edge.
constexpr float kIndicatorRise = 50;

bool same_text(const std::optional<fnd::UString>& a, const std::optional<fnd::UString>& b) {
    return a.has_value() == b.has_value() && (!a || *a == *b);
}

bool same_buttons(const QNAlertView& box, const std::vector<fnd::UString>& buttons) {
    if (box.numberOfButtons() != int(buttons.size())) return false;
    for (size_t i = 0; i < buttons.size(); ++i)
        if (box.buttonTitleAtIndex(int(i)) != buttons[i]) return false;
    return true;
}

}  // namespace

const fnd::Class& QNProcMsgBox::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNProcMsgBox>("QNProcMsgBox", [](auto& ops) {
        ops.def("procMsgBoxTimerProc:", [](QNProcMsgBox& box) { box.procMsgBoxTimerProc(); });
    });
    return cls;
}

QNProcMsgBox::~QNProcMsgBox() { cancelTimer(); }

void QNProcMsgBox::cancelTimer() {
    if (timerProcMsg && timerLoop == fnd::RunLoop::main()) timerLoop->invalidate(timerProcMsg);
    timerProcMsg = 0;
    timerLoop = nullptr;
}

void QNProcMsgBox::showProcMsgBox(const fnd::UString& text) {
    cancelTimer();
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) {
        std::weak_ptr<QNProcMsgBox> weak = std::static_pointer_cast<QNProcMsgBox>(shared_from_this());
        timerLoop = loop;
        timerProcMsg = loop->schedule_timer(_timeoutTime, false, [weak](fnd::TimerId) {
            if (auto box = weak.lock()) box->procMsgBoxTimerProc();
        });
    }
    fnd::UString title("\n" + text.utf8());
    if (alertView) {
        alertView->setTitle(title);
        return;
    }
    alertView = QNAlertView::make(title, std::nullopt, nullptr, std::nullopt, {});
    alertView->show();
    auto indicator = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorStyle::white_large);
    ui::Size box = alertView->frame().size;
    indicator->setCenter(ui::Point{box.width / 2, box.height - kIndicatorRise});
    alertView->addSubview(indicator);
    indicator->startAnimating();
}

void QNProcMsgBox::hideProcMsgBox() {
    cancelTimer();
    if (std::shared_ptr<QNAlertView> box = std::move(alertView)) box->dismissWithClickedButtonIndex(0, true);
    alertView = nullptr;
}

void QNProcMsgBox::letProcMsgBoxResign() {
    if (alertView) alertView->endEditing(true);
}

void QNProcMsgBox::procMsgBoxTimerProc() {
    timerProcMsg = 0;  // a one-shot timer is spent once it fired
    timerLoop = nullptr;
    hideProcMsgBox();
    QNCommonKits::MessageBox(fnd::UString("请求超时！"));
}

const fnd::Class& QNMessageBox::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNMessageBox>("QNMessageBox");
    return cls;
}

std::shared_ptr<QNAlertView> QNMessageBox::show(std::optional<fnd::UString> message, std::optional<fnd::UString> title,
                                                int tag, const std::shared_ptr<ui::AlertViewDelegate>& delegate,
                                                const std::vector<fnd::UString>& buttons, ui::Point offset,
                                                double timeOut) {
    if (alertView && alertView->bIsVisible() && alertView->delegate() == delegate && alertView->tag() == tag &&
        same_text(alertView->message(), message) && same_text(alertView->title(), title) &&
        same_buttons(*alertView, buttons))
        return nullptr;
    std::optional<fnd::UString> cancel;
    std::vector<fnd::UString> others;
    if (!buttons.empty()) {
        cancel = buttons.front();
        others.assign(buttons.begin() + 1, buttons.end());
    }
    std::shared_ptr<QNAlertView> box =
        makeAlert(std::move(title), std::move(message), delegate, std::move(cancel), std::move(others));
    box->setTag(tag);
    if (offset.x != 0 || offset.y != 0)
        box->setTransform(box->transform().concat(ui::AffineTransform::translation(offset.x, offset.y)));
    box->showWithDismissTimeout(timeOut);
    alertView = box;
    return box;
}

std::shared_ptr<QNAlertView> QNMessageBox::makeAlert(std::optional<fnd::UString> title,
                                                     std::optional<fnd::UString> message,
                                                     const std::shared_ptr<ui::AlertViewDelegate>& delegate,
                                                     std::optional<fnd::UString> cancelButtonTitle,
                                                     std::vector<fnd::UString> otherButtonTitles) {
    return QNAlertView::make(std::move(title), std::move(message), delegate, std::move(cancelButtonTitle),
                             std::move(otherButtonTitles));
}

void QNMessageBox::MessageBox(std::optional<fnd::UString> message, std::optional<fnd::UString> title, int tag,
                              const std::shared_ptr<ui::AlertViewDelegate>& delegate,
                              const std::vector<fnd::UString>& buttons, ui::Point offset, double timeOut) {
    show(std::move(message), std::move(title), tag, delegate, buttons, offset, timeOut);
}

void QNMessageBox::MessageBox(std::optional<fnd::UString> title, const std::shared_ptr<ui::View>& customView, int tag,
                              const std::shared_ptr<ui::AlertViewDelegate>& delegate,
                              const std::vector<fnd::UString>& buttons) {
    std::shared_ptr<QNAlertView> box = show(std::nullopt, std::move(title), tag, delegate, buttons, ui::Point{}, 0);
    if (!box || !customView) return;
    float grow = customView->frame().size.height + 4;
    ui::Rect frame = box->frame();
    frame.size.height += grow;
    box->setFrame(frame);
    float mark = 0;
    for (const auto& sub : box->subviews()) {
        if (sub->is_kind_of(ui::Label::class_info())) {
            mark = sub->frame().max_y() + 2;
        } else if (!sub->is_kind_of(ui::ImageView::class_info())) {
            ui::Rect f = sub->frame();
            f.origin.y += grow;
            sub->setFrame(f);
        }
    }
    ui::Size s = customView->frame().size;
    customView->setFrame(ui::Rect((box->frame().size.width - s.width) / 2, mark, s.width, s.height));
    box->addSubview(customView);
}

void QNMessageBox::killCurrentMessageBox() {
    std::shared_ptr<QNAlertView> box = std::move(alertView);
    alertView = nullptr;
    if (!box) return;
    box->setDelegate({});
    box->dismissWithClickedButtonIndex(0, false);
}

void QNMessageBox::letCurrentMessageBoxResign() {
    if (alertView) alertView->endEditing(true);
}
