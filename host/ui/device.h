// Device and the application's events from outside: the device's
// orientation (from callers or the driver), the interface orientation the
// windows show, memory warnings, external screens coming and going, and the
// application's delegate and main.
//
// A device orientation change posts "UIDeviceOrientationDidChangeNotification"
// and then rotates every window shown whose top full-screen controller
// accepts the orientation (see rotateWindow); a turn of the status bar posts
// "UIApplicationDidChangeStatusBarOrientationNotification" and then
// "UIApplicationDidChangeStatusBarFrameNotification". A memory warning posts
// "UIApplicationDidReceiveMemoryWarningNotification", tells the
// application's delegate ("applicationDidReceiveMemoryWarning:") and then
// every controller with a view. Attaching or detaching an external screen
// posts "UIScreenDidConnectNotification" or "UIScreenDidDisconnectNotification"
// with the screen as the object.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/foundation/object.h"
#include "host/ui/geometry.h"

namespace ui {

class Screen;
class Window;

enum class DeviceOrientation { unknown = 0, portrait = 1, portrait_upside_down = 2, landscape_left = 3, landscape_right = 4,
                               face_up = 5, face_down = 6 };
// The interface turns against the device: a device turned left shows the interface landscape right.
enum class InterfaceOrientation { portrait = 1, portrait_upside_down = 2, landscape_left = 4, landscape_right = 3 };

enum InterfaceOrientationMask : unsigned {
    InterfaceOrientationMaskPortrait = 1 << 1,
    InterfaceOrientationMaskPortraitUpsideDown = 1 << 2,
    InterfaceOrientationMaskLandscapeRight = 1 << 3,
    InterfaceOrientationMaskLandscapeLeft = 1 << 4,
    InterfaceOrientationMaskLandscape = InterfaceOrientationMaskLandscapeLeft | InterfaceOrientationMaskLandscapeRight,
    InterfaceOrientationMaskAll = 0x1E,
    InterfaceOrientationMaskAllButUpsideDown = 0x1A,
};
inline unsigned orientationMask(InterfaceOrientation o) { return 1u << unsigned(o); }
inline bool isLandscape(InterfaceOrientation o) {
    return o == InterfaceOrientation::landscape_left || o == InterfaceOrientation::landscape_right;
}

inline constexpr const char* kDeviceOrientationDidChange = "UIDeviceOrientationDidChangeNotification";
// Posted, in this order and with the application as the object, whenever the
// status bar turns (a rotation or setStatusBarOrientation).
inline constexpr const char* kStatusBarOrientationDidChange = "UIApplicationDidChangeStatusBarOrientationNotification";
inline constexpr const char* kStatusBarFrameDidChange = "UIApplicationDidChangeStatusBarFrameNotification";
inline constexpr const char* kMemoryWarning = "UIApplicationDidReceiveMemoryWarningNotification";
inline constexpr const char* kScreenDidConnect = "UIScreenDidConnectNotification";
inline constexpr const char* kScreenDidDisconnect = "UIScreenDidDisconnectNotification";

enum class UserInterfaceIdiom { phone = 0, pad = 1 };

class Device : public fnd::Subclass<Device> {
public:
    static const fnd::Class& class_info();  // "UIDevice"
    static Device& currentDevice();

    // From the device facts: a pad for a model named "iPad...", else a phone.
    UserInterfaceIdiom userInterfaceIdiom() const;

    DeviceOrientation orientation() const { return orientation_; }
    // Sets the orientation; a change posts its notification and rotates the windows.
    void setOrientation(DeviceOrientation o);
    // Back to portrait without telling anyone (tests start afresh).
    void reset();

private:
    DeviceOrientation orientation_ = DeviceOrientation::portrait;
};

// The orientation the windows show (the status bar's), portrait at first.
InterfaceOrientation statusBarOrientation();
// Turns the status bar (and so the orientation later rotations start from)
// without rotating any window: a screen that lays itself out for that
// orientation, such as a full-screen player, says so before it shows.
void setStatusBarOrientation(InterfaceOrientation o);
void resetInterfaceOrientation();
// Where the status bar's band lies in an upright window of that size: along
// the interface's top edge, so in landscape down the window's right side
// (landscape right) or left side (landscape left). What the renderer draws
// there covers what lies under it.
Rect statusBarBand(Size window);

// Asks the window's top full-screen controller; when it accepts, turns its
// full-screen views to the orientation (the bounds swap for landscape,
// rotated about the window's centre) and tells the controller before and
// after. False when it refused or nothing changed.
bool rotateWindow(Window& window, InterfaceOrientation o);

// After a full-screen presentation ends: a status bar turned for the one that
// went (a player set it to landscape before it showed) turns back to the
// first orientation the window's top full-screen controller supports, as the
// views there were never turned. Nothing when that controller takes it.
void fitStatusBarToTopController(const Window& window);

void sendMemoryWarning();

std::shared_ptr<Screen> connectExternalScreen(Size size, float scale);
// Disconnecting a screen moves the windows on it back to the main screen.
void disconnectExternalScreens();
// The screen a window shows on (the main one unless set); setting it gives the window the screen's bounds.
void setWindowScreen(Window& window, std::shared_ptr<Screen> screen);
Screen& windowScreen(const Window& window);

// Classes by name, for the delegate class named to applicationMain.
void registerClassByName(const fnd::Class& cls);
const fnd::Class* classNamed(std::string_view name);
// Takes the class of that name out again (tests start afresh).
void unregisterClassByName(std::string_view name);

// The application's delegate, held strongly; null before applicationMain.
const fnd::Ref& applicationDelegate();
void setApplicationDelegate(fnd::Ref delegate);

// The launch options' keys: the URL the app was opened with (a file path
// or a URL, as text) and a push payload.
inline constexpr const char* kLaunchOptionsURLKey = "UIApplicationLaunchOptionsURLKey";
inline constexpr const char* kLaunchOptionsRemoteNotificationKey = "UIApplicationLaunchOptionsRemoteNotificationKey";

// The launch options applicationMain was given (nil when none), for the
// delegate's "application:didFinishLaunchingWithOptions:".
const fnd::Value& launchOptions();

// Makes the delegate of the class of that name and tells it
// "application:didFinishLaunchingWithOptions:" (argument: the application;
// the options through launchOptions). From then on every life-cycle event
// the foundation's application accepts reaches the delegate, before its
// notification, as the operation the delegate answers of
// "applicationWillResignActive:", "applicationDidEnterBackground:",
// "applicationWillEnterForeground:", "applicationDidBecomeActive:" and
// "applicationWillTerminate:" (argument: the application). The launch ends
// with finish launching and becoming active; then the main run loop (a new
// one on the steady clock when none is installed) runs until it is stopped.
// A launch URL is then also handed to the delegate's
// "application:openURL:sourceApplication:annotation:" (argument [URL, "",
// nil]) when the launch answered YES. 1 when no class has that name, else 0.
int applicationMain(int argc, char** argv, std::string_view delegate_class_name,
                    fnd::Value launch_options = fnd::Value());
// The same launch without the run loop, for a caller that drives the main
// loop itself (a screen script); false when no class has that name. Once
// its loop is done, endApplication stops telling the delegate the events.
bool launchApplication(std::string_view delegate_class_name, fnd::Value launch_options = fnd::Value());
void endApplication();
// A URL handed to the running app (another program opened it with it):
// the delegate's "application:openURL:sourceApplication:annotation:" with
// [URL, source application, nil]; false when the delegate answers none.
bool openURL(const std::string& url, const std::string& source_application = "");

}  // namespace ui
