// The player's alerts and message box, and its see-through toolbar.
//
// VistelAlertView: the kit's alert (QNAlertView: background stretched into
// the alert's image views, self-dismissal after a time-out, the caller's
// delegate heard through the alert itself) without the protocol centre's
// notices. Its background is the player bundle's "msg_wnd_bg" unless one is
// set; before a dismissal it asks a VistelAlertViewDelegate; each base-alert
// callback it handles leaves a log line "#QNAlertView# <operation>".
//
// VistelMessageBox: the kit's message box making VistelAlertViews: at most
// one current alert, a repeat of it while it shows is dropped, a new one
// replaces it without taking it down.
//
// VistelToolbar: a toolbar that draws nothing, so the bar behind shows
// through. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "QN/QNUI/QNAlertView.h"
#include "QN/QNUI/QNMessageBox.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "host/ui/navigation.h"

class VistelAlertView;

class VistelAlertViewDelegate : public ui::AlertViewDelegate {
public:
    // Asked before any dismissal, the time-out's too; false keeps the alert up.
    virtual std::optional<bool> alertViewShouldDismissWithButtonIndex(VistelAlertView& alert, int index) {
        (void)alert, (void)index;
        return std::nullopt;
    }
};

class VistelAlertView : public fnd::Subclass<VistelAlertView, QNAlertView> {
public:
    static const fnd::Class& class_info();  // "VistelAlertView"
    using Subclass::Subclass;  // use make

    // The first button (when given) is the cancel button, the others follow in order.
    static std::shared_ptr<VistelAlertView> make(std::optional<fnd::UString> title,
                                                 std::optional<fnd::UString> message,
                                                 const std::shared_ptr<ui::AlertViewDelegate>& delegate,
                                                 std::optional<fnd::UString> cancelButtonTitle,
                                                 std::vector<fnd::UString> otherButtonTitles);

protected:
    void willShow() override {}
    void didDismissInCode(int index) override { (void)index; }
    std::optional<bool> shouldDismiss(int index) override;
    std::shared_ptr<const ui::Image> defaultBackground(ui::EdgeInsets& insets) override;
    void willForward(const char* operation) override;
};

class VistelMessageBox : public fnd::Subclass<VistelMessageBox, QNMessageBox> {
public:
    static const fnd::Class& class_info();  // "VistelMessageBox"

    using QNMessageBox::MessageBox;
    // The box with no offset.
    void MessageBox(std::optional<fnd::UString> message, std::optional<fnd::UString> title, int tag,
                    const std::shared_ptr<ui::AlertViewDelegate>& delegate, const std::vector<fnd::UString>& buttons,
                    double timeOut) {
        MessageBox(std::move(message), std::move(title), tag, delegate, buttons, ui::Point{}, timeOut);
    }
    std::shared_ptr<VistelAlertView> currentAlert() const;
    // The current alert forgets its delegate; it stays up and stays current.
    void clearMessageBox();

protected:
    std::shared_ptr<QNAlertView> makeAlert(std::optional<fnd::UString> title, std::optional<fnd::UString> message,
                                           const std::shared_ptr<ui::AlertViewDelegate>& delegate,
                                           std::optional<fnd::UString> cancelButtonTitle,
                                           std::vector<fnd::UString> otherButtonTitles) override;
};

class VistelToolbar : public fnd::Subclass<VistelToolbar, ui::Toolbar> {
public:
    static const fnd::Class& class_info();  // "VistelToolbar"

    VistelToolbar() : VistelToolbar(ui::Rect()) {}
    explicit VistelToolbar(const ui::Rect& frame) : Subclass(frame) { setBackgroundColor(ui::Color::clear()); }
    void drawRect(ui::GraphicsContext& context, const ui::Rect& rect) override { (void)context, (void)rect; }
};

// The image drawn in nine parts at newSize (the kit's stretch); null for a null image.
inline std::shared_ptr<ui::Image> vistel_stretchToImageWithCapInsets(const ui::Image* image, ui::EdgeInsets insets,
                                                                     ui::Size newSize) {
    return qn_stretchToImageWithCapInsets(image, insets, newSize);
}
