// VistelVideoViewController: a bare controller of the player component that
// turns only to portrait. Its appearance steps are the base class's, and
// the video view notifications it lists (the eleven names of
// kVideoViewNotificationHandlers) are answered with nothing. No screen
// uses it.
#pragma once

#include <array>

#include "host/ui/device.h"
#include "host/ui/view_controller.h"

class VistelVideoViewController : public fnd::Subclass<VistelVideoViewController, ui::ViewController> {
public:
    static const fnd::Class& class_info();  // "VistelVideoViewController", the handlers below

    static constexpr std::array<const char*, 11> kVideoViewNotificationHandlers = {
        "_videoView_applicationSuspendedNotification:",
        "_videoView_playbackErrorNotification:",
        "_exitPlayerForPlaybackError",
        "_videoView_playbackStateChangedNotification:",
        "_videoVideo_batteryStateDidChangeNotification:",
        "_videoView_resumeEventsOnlyNotification:",
        "_videoView_scaleModeChangedNotification:",
        "_videoView_effectiveScaleModeChangedNotification:",
        "_videoView_validityChangedNotification:",
        "_videoView_sizeChangedNotification:",
        "_videoView_timedImageMetadataAvailableNotification:",
    };

    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) const {
        return o == ui::InterfaceOrientation::portrait;
    }
    unsigned supportedInterfaceOrientations() const override { return ui::InterfaceOrientationMaskPortrait; }
};
