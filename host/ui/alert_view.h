// AlertView: a modal alert with a title, a message and buttons (the
// cancel button first, then the others in the order given or added). It
// shows in the alert window above every other window, 284 points wide and
// centred, with its parts laid out at show: a background image view (the
// exact class "UIImageView"), the title and message labels and the buttons
// (two side by side, else one under the other; without buttons the room of
// one row stays at the foot). The newest alert is on top
// and the ones under it are hidden until it goes.
//
// Callback order: show tells will-present at once and did-present after
// the 0.2 s appearance; a button tap tells clicked and will-dismiss at once
// and did-dismiss after the 0.2 s fade; a dismissal in code tells
// will-dismiss and did-dismiss (after the fade when animated) but not
// clicked.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/foundation/ustring.h"
#include "host/ui/control.h"
#include "host/ui/view.h"

namespace ui {

class AlertView;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView& alert, int index) { (void)alert, (void)index; }
    virtual void alertViewCancel(AlertView& alert) { (void)alert; }
    virtual void willPresentAlertView(AlertView& alert) { (void)alert; }
    virtual void didPresentAlertView(AlertView& alert) { (void)alert; }
    virtual void alertViewWillDismissWithButtonIndex(AlertView& alert, int index) { (void)alert, (void)index; }
    virtual void alertViewDidDismissWithButtonIndex(AlertView& alert, int index) { (void)alert, (void)index; }
    virtual bool alertViewShouldEnableFirstOtherButton(AlertView& alert) { (void)alert; return true; }
};

class AlertView : public fnd::Subclass<AlertView, View> {
public:
    static const fnd::Class& class_info();  // "UIAlertView"
    static constexpr float kWidth = 284;
    static constexpr double kFadeDuration = 0.2;

    AlertView() : AlertView(std::nullopt, std::nullopt, {}, std::nullopt, {}) {}
    AlertView(std::optional<fnd::UString> title, std::optional<fnd::UString> message,
              std::weak_ptr<AlertViewDelegate> delegate, std::optional<fnd::UString> cancel_title,
              std::vector<fnd::UString> other_titles);

    const std::optional<fnd::UString>& title() const { return title_; }
    // A change shows in the label of an alert on screen at once (its lines stay as laid out).
    void setTitle(std::optional<fnd::UString> t);
    const std::optional<fnd::UString>& message() const { return message_; }
    void setMessage(std::optional<fnd::UString> m);
    virtual void setDelegate(std::weak_ptr<AlertViewDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }

    // The new button's index.
    int addButtonWithTitle(fnd::UString title);
    int numberOfButtons() const { return int(titles_.size()); }
    // None for an index out of range.
    std::optional<fnd::UString> buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return cancel_index_; }
    void setCancelButtonIndex(int index) { cancel_index_ = index; }
    // The first button that is not the cancel button; -1 when none.
    int firstOtherButtonIndex() const;
    bool isVisible() const { return visible_; }

    virtual void show();
    virtual void dismissWithClickedButtonIndex(int index, bool animated);
    // A tap on a button, as the user makes it.
    void buttonTapped(int index);

    // The parts, once shown.
    ImageView* backgroundView() const { return background_.get(); }
    Label* titleLabel() const { return title_label_.get(); }
    Label* messageLabel() const { return message_label_.get(); }
    const std::vector<std::shared_ptr<Button>>& buttons() const { return buttons_; }

    std::string dumpDetails() const override;

private:
    friend void resetAlertWindow();
    void build();
    void gone(int index);

    std::optional<fnd::UString> title_, message_;
    std::weak_ptr<AlertViewDelegate> delegate_;
    std::vector<fnd::UString> titles_;
    int cancel_index_ = -1;
    bool visible_ = false;
    bool dismissing_ = false;
    std::shared_ptr<ImageView> background_;
    std::shared_ptr<Label> title_label_, message_label_;
    std::vector<std::shared_ptr<Button>> buttons_;
};

// The window alerts show in (at the alert level), while one shows (or fades); null otherwise.
Window* shownAlertWindow();
// The windows over a main window, lowest first: each window of the
// application shown at the alert level or above (by level, on one level in
// the order first made key), then the alert window while an alert shows.
// They are dumped and drawn after the main window; the last takes the touches.
std::vector<Window*> windowsOver(const Window& main);
// Where a touch on the screen goes: the top window over main, else main.
Window& touchedWindow(Window& main);
// The alerts showing, oldest first.
std::vector<std::shared_ptr<AlertView>> shownAlerts();
// Drops every alert without telling anyone (tests start afresh).
void resetAlertWindow();

}  // namespace ui
