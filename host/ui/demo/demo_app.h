// The toolkit's own small demo: a list of channels in a navigation
// controller; a row pushes its detail page, which shows an alert and a
// form sheet. DemoAppDelegate ("DemoAppDelegate", registered by
// registerDemo) puts it in a window of its own at launch; kDemoWalk is the
// screen script that walks it headless.
#pragma once

#include <memory>

#include "host/ui/view.h"
#include "host/ui/view_controller.h"

namespace ui::demo {

inline constexpr int kRows = 20;
inline constexpr const char* kWindowTitle = "host-ui demo";

// The demo's root controller.
std::shared_ptr<ViewController> makeDemoRoot();

// Registers the delegate class by name for applicationMain.
void registerDemo();
// The window the delegate made at launch; null before.
std::shared_ptr<Window> launchedWindow();

// The list, mid-push, the detail page, an alert, a form sheet.
inline constexpr const char* kDemoWalk = R"(# the demo, walked
settle
frame 01-list
dump 01-list
tap-row 0
advance 0.17
frame 02-mid-push
settle
frame 03-detail
dump 03-detail
expect-text Detail of Channel 1
tap-text Alert
settle
frame 04-alert
dump 04-alert
tap-text Play
settle
expect-text Played Channel 1
tap-text Form
settle
frame 05-form-sheet
dump 05-form-sheet
tap-text Done
settle
tap-text Channels
settle
frame 06-back
expect-text Channel 9
)";

}  // namespace ui::demo
