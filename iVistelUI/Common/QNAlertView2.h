// QNAlertView2: the description of one simple alert of the alert queue (a
// message and a row of image buttons), not a view. The shared
// QNAlertViewManager shows it; its block runs once, with the closing
// button's index, when it is taken off the stack. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "host/foundation/object.h"
#include "host/foundation/ustring.h"

class QNAlertView2 : public fnd::Subclass<QNAlertView2> {
public:
    using DismissBlock = std::function<void(int buttonIndex)>;
    // Button styles: the green button (every button's default); any other value is grey.
    static constexpr int kStyleGreen = 2;

    static const fnd::Class& class_info();  // "QNAlertView2"
    static std::shared_ptr<QNAlertView2> alertViewWithTitle(std::optional<fnd::UString> title,
                                                            std::optional<fnd::UString> message,
                                                            std::vector<fnd::UString> buttons,
                                                            DismissBlock afterDismiss);
    void initWithTitle(std::optional<fnd::UString> title, std::optional<fnd::UString> message,
                       std::vector<fnd::UString> buttons, DismissBlock afterDismiss);

    // The captions, left to right; every style back to green.
    void setButtons(std::vector<fnd::UString> buttons);
    // Replaces one style; an index outside the list changes nothing.
    void setButtonStyle(int style, int index);

    // Through the shared manager.
    void show();
    void dismiss(int buttonIndex);

    // Kept but not shown.
    const std::optional<fnd::UString>& title() const { return title_; }
    void setTitle(std::optional<fnd::UString> title) { title_ = std::move(title); }
    const std::optional<fnd::UString>& message() const { return message_; }
    void setMessage(std::optional<fnd::UString> message) { message_ = std::move(message); }
    const std::vector<fnd::UString>& buttons() const { return buttons_; }
    const std::vector<int>& buttonsStyle() const { return buttonsStyle_; }
    const DismissBlock& blockAfterDismiss() const { return blockAfterDismiss_; }
    void setBlockAfterDismiss(DismissBlock block) { blockAfterDismiss_ = std::move(block); }

private:
    std::optional<fnd::UString> title_;
    std::optional<fnd::UString> message_;
    std::vector<fnd::UString> buttons_;
    std::vector<int> buttonsStyle_;
    DismissBlock blockAfterDismiss_;
};
