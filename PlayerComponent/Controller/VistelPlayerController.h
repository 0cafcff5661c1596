// VistelPlayerController: the player component's facade for the app. The
// app's player layer makes one for each playback with the play parameters
// ("initWithParams:"); the facade makes the player screen (the small
// window when the parameters hold "useSamllPlayer", which it takes out of
// them, else full screen with a cross-dissolve), is the screen's delegate,
// forwards the app's commands to it by name and passes the screen's
// delegate messages on to the app's delegate when that answers them.
//
// The end of playback ("playerVideoEnd:" [done, info]): [YES, ...] opens the
// app's store page and keeps the screen, which ends through its own close;
// anything else lets go of the screen, then tells the delegate info, and
// shows the status bar again 0.5 s later.
//
// The store page: the settings kStoreLinkKey (systems 7 and later) and
// kReviewLinkKey (before); an empty link opens nothing; the application's
// opener takes http(s) links only and runs no shell.
//
// Registered in the view toolkit's class registry under its name by
// registerVistelPlayerController(). Main thread.
#pragma once

#include <memory>
#include <string>

#include "host/foundation/object.h"
#include "host/foundation/value.h"

namespace ui {
class ViewController;
}
class VistelPlayerViewController;

class VistelPlayerController : public fnd::Subclass<VistelPlayerController> {
public:
    static const fnd::Class& class_info();  // "VistelPlayerController"
    static constexpr const char* kSmallPlayerMarker = "useSamllPlayer";
    static constexpr const char* kStoreLinkKey = "ui.player.app_store_url";
    static constexpr const char* kReviewLinkKey = "ui.player.app_review_url";
    static constexpr double kStatusBarDelay = 0.5;

    VistelPlayerController() = default;
    ~VistelPlayerController() override;

    // Makes the screen for the parameters (see above); answers the facade.
    void initWithParams(const fnd::Value& params);
    void playWithParams(const fnd::Value& params);

    void play();
    // False when the screen does not play; else it pauses.
    bool pause();
    void close();
    void configureSettings(unsigned setting, bool enable);
    void loadPlugin(const fnd::Value& plugin);

    // The screen's end of playback and the store page.
    void playerVideoEnd(const fnd::Value& info);
    // Opens first when given and openable, else second; nothing without second. Answers NO.
    bool beginAppStore(const std::string& first, const std::string& second);

    const std::shared_ptr<VistelPlayerViewController>& viewController() const { return _vistelPlayerViewController; }
    fnd::Ref delegate() const { return _delegate.lock(); }
    void setDelegate(const fnd::Ref& d) { _delegate = d; }
    std::shared_ptr<ui::ViewController> controller() const { return _controller.lock(); }

    // The parameters without the small-window marker; whether it was there.
    static bool takeSmallPlayerMarker(fnd::Value& params);

    // The app's command by the screen's name; nil without a screen.
    fnd::Value toScreen(const char* name, const fnd::Value& arg = fnd::Value());
    // Sends the delegate the message when it answers it.
    fnd::Value passOn(const char* name, const fnd::Value& arg = fnd::Value());

private:
    void applyParams(fnd::Value params);
    void _clear();

    std::shared_ptr<VistelPlayerViewController> _vistelPlayerViewController;
    fnd::WeakRef _delegate;
    std::weak_ptr<ui::ViewController> _controller;
};

// Puts the facade into the view toolkit's class registry: play requests play.
void registerVistelPlayerController();

