// The framework's progress box and message boxes, both shown as QNAlertView.
//
// QNProcMsgBox: the one progress box, its text under a large white spinning
// indicator; it gives up after timeoutTime seconds (61 unless set) with the
// message box "请求超时！". A second show changes the text and counts the
// time-out again.
//
// QNMessageBox: message boxes with title, message, buttons (the first is the
// cancel button), tag, delegate, offset and time-out. A request for a box
// identical to the newest one while it shows is dropped; otherwise boxes
// stack, and only the newest is remembered (also after it was dismissed)
// until the next replaces it or it is killed.
//
// The framework singleton holds one of each; screens reach them through
// QNCommonKits. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "host/foundation/run_loop.h"
#include "host/foundation/ustring.h"
#include "host/ui/geometry.h"

namespace ui {
class AlertViewDelegate;
class View;
}  // namespace ui
class QNAlertView;

class QNProcMsgBox : public fnd::Subclass<QNProcMsgBox> {
public:
    static const fnd::Class& class_info();  // "QNProcMsgBox"
    ~QNProcMsgBox() override;

    void showProcMsgBox(const fnd::UString& text);
    void hideProcMsgBox();
    bool isProcMsgBoxShowing() const { return alertView != nullptr; }
    void letProcMsgBoxResign();
    double timeoutTime() const { return _timeoutTime; }
    void setTimeoutTime(double seconds) { _timeoutTime = seconds; }
    // The time-out: the box goes and "请求超时！" shows.
    void procMsgBoxTimerProc();

    const std::shared_ptr<QNAlertView>& box() const { return alertView; }

private:
    void cancelTimer();

    fnd::TimerId timerProcMsg = 0;
    fnd::RunLoop* timerLoop = nullptr;
    std::shared_ptr<QNAlertView> alertView;
    double _timeoutTime = 61.0;
};

class QNMessageBox : public fnd::Subclass<QNMessageBox> {
public:
    static const fnd::Class& class_info();  // "QNMessageBox"

    // A time-out above 0 dismisses the box through its cancel button then.
    void MessageBox(std::optional<fnd::UString> message, std::optional<fnd::UString> title, int tag,
                    const std::shared_ptr<ui::AlertViewDelegate>& delegate, const std::vector<fnd::UString>& buttons,
                    ui::Point offset, double timeOut);
    // A box without message, the view laid in under the title, the buttons below it.
    void MessageBox(std::optional<fnd::UString> title, const std::shared_ptr<ui::View>& customView, int tag,
                    const std::shared_ptr<ui::AlertViewDelegate>& delegate, const std::vector<fnd::UString>& buttons);
    const std::shared_ptr<QNAlertView>& getCurrentMessageBox() const { return alertView; }
    // Takes the newest box down without telling its delegate, and forgets it.
    void killCurrentMessageBox();
    void letCurrentMessageBoxResign();

protected:
    // A new alert of the box's kind, its delegate wired (the kit's: QNAlertView).
    virtual std::shared_ptr<QNAlertView> makeAlert(std::optional<fnd::UString> title,
                                                   std::optional<fnd::UString> message,
                                                   const std::shared_ptr<ui::AlertViewDelegate>& delegate,
                                                   std::optional<fnd::UString> cancelButtonTitle,
                                                   std::vector<fnd::UString> otherButtonTitles);

private:
    // The box shown, or null when an identical one shows.
    std::shared_ptr<QNAlertView> show(std::optional<fnd::UString> message, std::optional<fnd::UString> title, int tag,
                                      const std::shared_ptr<ui::AlertViewDelegate>& delegate,
                                      const std::vector<fnd::UString>& buttons, ui::Point offset, double timeOut);

    std::shared_ptr<QNAlertView> alertView;
};
