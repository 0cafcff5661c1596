// ETRAlertView: the app-wide alert facade, a modal message with buttons.
// Each call looks at the device's system version at that moment: 7.0 or
// later shows the system alert (QNSystemAlertView), below it the app's own
// overlay alert (QNETRAlertView). Each is one shared instance, so at most
// one is up at a time: a new one takes the place of the one showing, and
// that one's click action is never called.
//
// The index the click action and the delegate get:
//
//   buttons given            system alert            overlay alert
//   other titles only        others 0, 1, ...        others 0, 1, ...
//   cancel and others        cancel 0, others 1, ... others 0, 1, ..., cancel -1
//   cancel only              cancel 0                cancel -1
//
// A caller wanting one numbering on both passes no cancel title and puts
// every title among the others. An empty cancel title adds no button to the
// system alert and an empty-captioned one to the overlay alert. Mask type
// and user information play no part in the system alert. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "host/foundation/ustring.h"
#include "host/foundation/value.h"
#include "host/ui/alert_view.h"

// What a caller adopts to learn which button closed its alert. Held without
// ownership: the delegate stays alive while its alert is up.
class ETRAlertViewDelegate {
public:
    virtual ~ETRAlertViewDelegate() = default;
    // After the alert has gone; alertView is the alert that showed.
    virtual void alertViewDidDismissWithButtonIndex(ui::View& alertView, int buttonIndex) = 0;
};

class ETRAlertView {
public:
    using ClickAction = std::function<void(int buttonIndex)>;
    // The two alerts the facade chooses between.
    enum class Kind { system, overlay };

    // Which one a call made now goes to: the system version's leading number,
    // 7.0 or more the system alert ("6.1.3" reads as 6.1, an unreadable text as 0).
    static Kind chosenKind();

    // One button, no action.
    static void showWithTitle(std::optional<fnd::UString> title, std::optional<fnd::UString> message,
                              std::optional<fnd::UString> cancelButtonTitle);
    // The delegate is told the closing button after the alert has gone.
    static void showWithTitle(std::optional<fnd::UString> title, std::optional<fnd::UString> message,
                              std::weak_ptr<ETRAlertViewDelegate> delegate, int maskType, const fnd::Value& userInfo,
                              std::optional<fnd::UString> cancelButtonTitle,
                              std::vector<fnd::UString> otherButtonTitles);
    // The click action is called once, with the tapped button's index.
    static void showWithTitle(std::optional<fnd::UString> title, std::optional<fnd::UString> message,
                              ClickAction clickAction, int maskType, const fnd::Value& userInfo,
                              std::optional<fnd::UString> cancelButtonTitle,
                              std::vector<fnd::UString> otherButtonTitles);
};

// The system alert behind the facade: one shared instance over host/ui's
// AlertView. With a caller's delegate the alert reports to that delegate
// alone (through a small forwarder): the shared instance hears nothing of
// the click and keeps the alert until its next show. Otherwise the shared
// instance is the alert's delegate, runs the click action and lets the alert
// go as it closes.
class QNSystemAlertView : public fnd::Subclass<QNSystemAlertView>, public ui::AlertViewDelegate {
public:
    static const fnd::Class& class_info();  // "QNSystemAlertView"
    static QNSystemAlertView& sharedView();

    // What every form comes down to; the short form passes mask type 0.
    void showWithTitle(std::optional<fnd::UString> title, std::optional<fnd::UString> message,
                       std::weak_ptr<ETRAlertViewDelegate> delegate, ETRAlertView::ClickAction clickAction,
                       int maskType, const fnd::Value& userInfo, std::optional<fnd::UString> cancelButtonTitle,
                       const std::vector<fnd::UString>& otherButtonTitles);
    // The alert showing or shown last; null when none.
    const std::shared_ptr<ui::AlertView>& av() const { return av_; }
    const ETRAlertView::ClickAction& clickAction() const { return clickAction_; }
    void setClickAction(ETRAlertView::ClickAction action) { clickAction_ = std::move(action); }

    void alertViewClickedButtonAtIndex(ui::AlertView& alert, int index) override;
    void alertViewWillDismissWithButtonIndex(ui::AlertView& alert, int index) override;
    void alertViewDidDismissWithButtonIndex(ui::AlertView&, int) override {}

private:
    class DismissForwarder;

    std::shared_ptr<ui::AlertView> av_;
    ETRAlertView::ClickAction clickAction_;
    // One for each caller's-delegate alert not yet gone.
    std::vector<std::shared_ptr<DismissForwarder>> forwarders_;
};
