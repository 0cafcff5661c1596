// ETRAlertView: the app-wide alert facade, a modal message with buttons.
// Both forms show through one shared system alert (QNSystemAlertView), so
// at most one is up at a time: a new one closes the one showing without
// animation, and that one's click action is never called.
//
// Button numbering, the index the click action gets: a cancel title (when
// not empty) is the first button, 0, and the other titles follow in array
// order; without a cancel title the others count from 0. Mask type and user
// information play no part in the system alert. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "host/foundation/ustring.h"
#include "host/foundation/value.h"
#include "host/ui/alert_view.h"

class ETRAlertView {
public:
    using ClickAction = std::function<void(int buttonIndex)>;

    // One button, no action.
    static void showWithTitle(std::optional<fnd::UString> title, std::optional<fnd::UString> message,
                              std::optional<fnd::UString> cancelButtonTitle);
    static void showWithTitle(std::optional<fnd::UString> title, std::optional<fnd::UString> message,
                              ClickAction clickAction, int maskType, const fnd::Value& userInfo,
                              std::optional<fnd::UString> cancelButtonTitle,
                              std::vector<fnd::UString> otherButtonTitles);
};

class QNSystemAlertView : public fnd::Subclass<QNSystemAlertView>, public ui::AlertViewDelegate {
public:
    static const fnd::Class& class_info();  // "QNSystemAlertView"
    static QNSystemAlertView& sharedView();

    void showWithTitle(std::optional<fnd::UString> title, std::optional<fnd::UString> message,
                       ETRAlertView::ClickAction clickAction, std::optional<fnd::UString> cancelButtonTitle,
                       const std::vector<fnd::UString>& otherButtonTitles);
    // The alert showing or shown last; null when none.
    const std::shared_ptr<ui::AlertView>& av() const { return av_; }

    void alertViewClickedButtonAtIndex(ui::AlertView& alert, int index) override;
    void alertViewWillDismissWithButtonIndex(ui::AlertView& alert, int index) override;

private:
    std::shared_ptr<ui::AlertView> av_;
    ETRAlertView::ClickAction clickAction_;
};
