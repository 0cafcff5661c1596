// Application: the process's one application object, the last responder.
// It knows the windows shown (the key window among them), hands events to
// the window of their touches, sends actions up the responder chain, keeps
// the status bar's look and can ignore interaction for a while.
//
// DisplayLink: display ticks, 60 per second of the main run loop's clock,
// while anything listens; each tick calls the listeners with the tick's
// time and then lays out and draws every window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/foundation/object.h"
#include "host/ui/responder.h"

namespace ui {

class Window;

enum class StatusBarStyle { standard, black_translucent, black_opaque };

class Application : public fnd::Subclass<Application, Responder> {
public:
    static const fnd::Class& class_info();  // "UIApplication"

    static Application& shared();

    // Windows shown, in the order they were first made key; gone ones dropped.
    std::vector<std::shared_ptr<Window>> windows() const;
    // The window made key last; when it has gone, the one made key before it.
    Window* keyWindow() const;
    void makeKeyWindow(Window& window);
    // Drops the windows and the key window (tests start afresh).
    void resetWindows();

    // Gives the event to the window of its touches, unless interaction is ignored.
    void sendEvent(const Event& event);
    void beginIgnoringInteractionEvents() { ++ignoring_; }
    void endIgnoringInteractionEvents() { if (ignoring_ > 0) --ignoring_; }
    bool isIgnoringInteractionEvents() const { return ignoring_ > 0; }

    // Sends the action to target, or with no target to the first responder
    // or the first one up its chain that has the operation; false when none took it.
    bool sendAction(const std::string& action, const fnd::Ref& target, const fnd::Ref& sender);

    // The status bar: hidden on every window at once; its style; its frame
    // in screen space (empty when hidden): the 20-point band along the
    // screen's edge that is the top of the status bar's orientation.
    bool isStatusBarHidden() const { return status_bar_hidden_; }
    void setStatusBarHidden(bool hidden, bool animated = false);
    StatusBarStyle statusBarStyle() const { return status_bar_style_; }
    void setStatusBarStyle(StatusBarStyle s) { status_bar_style_ = s; }
    Rect statusBarFrame() const;

    // Lays out and draws every window shown.
    void displayPass();

    // Notifications. Nothing here delivers a push or a device token: the
    // registrations, the icon badge and the cancelled local notifications
    // are only recorded. Setting the badge to 0 from another value clears
    // the delivered list, as the platform does.
    int applicationIconBadgeNumber() const { return badge_; }
    void setApplicationIconBadgeNumber(int number);
    void registerForRemoteNotifications(int types);  // badge 1, sound 2, alert 4
    int registeredNotificationTypes() const { return registered_types_; }
    int remoteRegistrations() const { return remote_registrations_; }
    void cancelAllLocalNotifications() { ++local_cancellations_; }
    int localNotificationCancellations() const { return local_cancellations_; }
    // Payloads shown in the notification list (a test puts them there).
    std::vector<fnd::Value>& deliveredNotifications() { return delivered_; }
    // Back to no badge, registration or delivered notification.
    void resetNotifications();

private:
    std::vector<std::weak_ptr<Window>> windows_;
    std::vector<std::weak_ptr<Window>> key_order_;  // most recently made key last
    int ignoring_ = 0;
    int badge_ = 0;
    int registered_types_ = 0;
    int remote_registrations_ = 0;
    int local_cancellations_ = 0;
    std::vector<fnd::Value> delivered_;
    bool status_bar_hidden_ = false;
    StatusBarStyle status_bar_style_ = StatusBarStyle::standard;
};

class DisplayLink {
public:
    using Id = uint64_t;
    static constexpr double kFrameInterval = 1.0 / 60;
    // Ticks start with the first listener and stop with the last.
    static Id add(std::function<void(double now)> listener);
    static void remove(Id id);
    static size_t listenerCount();
};

}  // namespace ui
