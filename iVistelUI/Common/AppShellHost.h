// AppShellHost: what the common views ask of the application shell, which
// sits beside them and is linked above them: the root app controller, the
// player's state and pause, and the form-sheet presenter. The shell
// registers its host at start-up; without one the views show nothing and
// present nothing. Main thread.
#pragma once

#include <memory>
#include <string>

#include "host/foundation/value.h"
#include "host/ui/view_controller.h"

class ThemeLib;

class AppShellHost {
public:
    virtual ~AppShellHost() = default;

    // The root app controller (the tab container); null before the UI stands.
    virtual std::shared_ptr<ui::ViewController> ctrlApp() = 0;
    // Whether a video plays (paused by an alert or not), and its screen.
    virtual bool isPlaying() = 0;
    virtual std::shared_ptr<ui::ViewController> ctrlPlayer() = 0;
    // True when the player is now held paused for the caller.
    virtual bool pausePlayer() = 0;
    virtual void resumePlayer() = 0;
    // A form sheet over whatever shows, and its dismissal.
    virtual void presentModalFormSheetWith(std::shared_ptr<ui::ViewController> controller, bool animated) = 0;
    virtual void dismissModalFormSheetAnimated(bool animated) = 0;
    // The application delegate's theme table; null before it is loaded.
    virtual std::shared_ptr<const ThemeLib> themeLib() { return nullptr; }

    // The in-app web page's commands: playback of a parameter array (element
    // 0 the play type) from the tab container, the callback target told by
    // name; false when nothing started.
    virtual bool playVideo(const fnd::Value& params, const fnd::Ref& callBackTarget) {
        (void)params, (void)callBackTarget;
        return false;
    }
    // The local library tab, the player and the form sheet closed first.
    virtual void gotoLocalUIAnimated(bool animated) { (void)animated; }
    // The full address of the clip played in place of a video outside the
    // service region; "" when there is none.
    virtual std::string regionNoticeClip() { return ""; }
};

// The registered host (not owned; it lives for the process); null when none.
AppShellHost* appShellHost();
void setAppShellHost(AppShellHost* host);

// A form sheet over whatever shows and its dismissal, through the registered
// host; nothing without one.
void shellPresentFormSheet(std::shared_ptr<ui::ViewController> controller, bool animated);
void shellDismissFormSheet(bool animated);
// The theme table through the registered host; null without one.
std::shared_ptr<const ThemeLib> shellThemeLib();
