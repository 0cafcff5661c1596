/*
 * Keeps the process-wide state of the running app: the interface orientation, the classes known by
 * name, the screens windows were moved to, the delegate and the launch options. A device turn is
 * posted first and then offered to windows through rotateWindow, which asks the top controller
 * before it moves the status bar and the views. A launch finds the delegate's class by name, so
 * the class must be registered beforehand. It then stores the delegate and options, listens for
 * life-cycle events and tells the delegate. applicationMain adds the run loop around that.
 */
#include "host/ui/device.h"

#include <cmath>
#include <map>

#include "host/device_info.h"
#include "host/foundation/app_life.h"
#include "host/foundation/notification_center.h"
#include "host/foundation/run_loop.h"
#include "host/ui/application.h"
#include "host/ui/screen.h"
#include "host/ui/view_controller.h"

namespace ui {
namespace {

InterfaceOrientation& interface_orientation() {
    static InterfaceOrientation o = InterfaceOrientation::portrait;
    return o;
}

// The one place the status bar turns: a change posts its two notifications.
void turnStatusBar(InterfaceOrientation o) {
    // Setting the current orientation again stays silent.
    if (interface_orientation() == o) return;
    // Stored before the posts, so an observer that asks statusBarOrientation gets the new value.
    interface_orientation() = o;
    fnd::Ref app = Application::shared().shared_from_this();
    fnd::NotificationCenter::default_center().post(kStatusBarOrientationDidChange, app);
    fnd::NotificationCenter::default_center().post(kStatusBarFrameDidChange, app);
}

// Left and right swap here. Face up, face down and unknown give no interface orientation, so the
// windows stay as they are.
std::optional<InterfaceOrientation> interface_for(DeviceOrientation o) {
    switch (o) {
    case DeviceOrientation::portrait: return InterfaceOrientation::portrait;
    case DeviceOrientation::portrait_upside_down: return InterfaceOrientation::portrait_upside_down;
    case DeviceOrientation::landscape_left: return InterfaceOrientation::landscape_right;
    case DeviceOrientation::landscape_right: return InterfaceOrientation::landscape_left;
    default: return std::nullopt;
    }
}

// Quarter turns, exact (a rotation by an angle leaves rounding in the frame).
AffineTransform turn_for(InterfaceOrientation o) {
    // For landscape right a point (x, y) measured from the centre goes to (-y, x). The view's top
    // edge has negative y and so lands on the window's right side, where statusBarBand puts the
    // band.
    switch (o) {
    case InterfaceOrientation::portrait: return AffineTransform();
    case InterfaceOrientation::portrait_upside_down: return AffineTransform{-1, 0, 0, -1, 0, 0};
    case InterfaceOrientation::landscape_left: return AffineTransform{0, -1, 1, 0, 0, 0};
    case InterfaceOrientation::landscape_right: return AffineTransform{0, 1, -1, 0, 0, 0};
    }
    return AffineTransform();
}

// The transparent comparison lets find take a string_view without building a string. The table
// stores bare pointers, so a registered class must outlive its entry.
std::map<std::string, const fnd::Class*, std::less<>>& classes() {
    static auto* table = new std::map<std::string, const fnd::Class*, std::less<>>();
    return *table;
}

// The window is held weakly, so an entry does not keep it alive, while the screen is held strongly
// for as long as the entry stands.
struct WindowScreen {
    std::weak_ptr<Window> window;
    std::shared_ptr<Screen> screen;
};

// Every call first drops the entries of windows that are gone. That can shift the elements, so
// don't call this while iterating over the list it returned.
std::vector<WindowScreen>& window_screens() {
    static auto* list = new std::vector<WindowScreen>();
    std::erase_if(*list, [](const WindowScreen& e) { return e.window.expired(); });
    return *list;
}

fnd::Ref& delegate_slot() {
    static auto* slot = new fnd::Ref();
    return *slot;
}

}  // namespace

const fnd::Class& Device::class_info() {
    static const fnd::Class cls = fnd::Class::make<Device>("UIDevice");
    return cls;
}

// Held by a shared_ptr because setOrientation passes shared_from_this to its notification.
Device& Device::currentDevice() {
    static auto* device = new std::shared_ptr<Device>(std::make_shared<Device>());
    return **device;
}

void Device::setOrientation(DeviceOrientation o) {
    if (o == orientation_) return;
    orientation_ = o;
    // Observers run before any window turns: they see the new device orientation but still the old
    // status bar orientation.
    fnd::NotificationCenter::default_center().post(kDeviceOrientationDidChange, shared_from_this());
    auto io = interface_for(o);
    if (!io) return;
    for (const auto& w : Application::shared().windows()) rotateWindow(*w, *io);
}

UserInterfaceIdiom Device::userInterfaceIdiom() const {
    return host::is_pad(host::device_info()) ? UserInterfaceIdiom::pad : UserInterfaceIdiom::phone;
}

void Device::reset() { orientation_ = DeviceOrientation::portrait; }

InterfaceOrientation statusBarOrientation() { return interface_orientation(); }

void setStatusBarOrientation(InterfaceOrientation o) { turnStatusBar(o); }

void resetInterfaceOrientation() { interface_orientation() = InterfaceOrientation::portrait; }

// With a band 20 high in a 320 by 480 window, landscape right gives x 300, y 0, width 20 and
// height 480.
Rect statusBarBand(Size window) {
    const float h = Window::kStatusBarHeight;
    switch (statusBarOrientation()) {
    case InterfaceOrientation::portrait_upside_down: return Rect(0, window.height - h, window.width, h);
    case InterfaceOrientation::landscape_left: return Rect(0, 0, h, window.height);
    case InterfaceOrientation::landscape_right: return Rect(window.width - h, 0, h, window.height);
    case InterfaceOrientation::portrait: break;
    }
    return Rect(0, 0, window.width, h);
}

bool rotateWindow(Window& window, InterfaceOrientation o) {
    ViewController* top = topFullScreenController(window);
    InterfaceOrientation from = interface_orientation();
    if (!top || o == from) return false;
    // The mask bit is 1 shifted by the enumerator's value: landscape left is 4, so its bit is 16.
    // A refusal here leaves the status bar and views untouched.
    if (!top->shouldAutorotate() || !(top->supportedInterfaceOrientations() & orientationMask(o))) return false;
    constexpr double kRotationDuration = 0.3;
    // Told while statusBarOrientation still answers the old orientation.
    top->willRotateToInterfaceOrientation(o, kRotationDuration);
    turnStatusBar(o);
    Rect wb = window.bounds();
    // The window itself stays upright and only the views' size swaps: 320 by 480 becomes 480 by
    // 320 for landscape. Going back to portrait takes the window's size unchanged.
    Size size = isLandscape(o) ? Size{wb.size.height, wb.size.width} : wb.size;
    // The root's view and those presented full screen over it.
    for (ViewController* c = rootViewController(window); c; c = c->presentedViewController()) {
        // Form sheets are not full screen and keep their place. A controller without a loaded view
        // is passed over before view() is asked for.
        if (c->modalPresentationStyle() == ModalPresentationStyle::form_sheet || !c->isViewLoaded()) continue;
        View& v = c->view();
        // The centre first: a controller that places its view again when
        // its bounds change (below the status bar) keeps that place.
        v.setTransform(turn_for(o));
        v.setCenter(Point{wb.mid_x(), wb.mid_y()});
        v.setBounds(Rect(Point{}, size));
    }
    // The views already have their final geometry when these two calls run, one straight after the
    // other. The duration is only passed on to the controller.
    top->willAnimateRotationToInterfaceOrientation(o, kRotationDuration);
    top->didRotateFromInterfaceOrientation(from);
    return true;
}

void fitStatusBarToTopController(const Window& window) {
    ViewController* top = topFullScreenController(window);
    if (!top) return;
    const unsigned supported = top->supportedInterfaceOrientations();
    // If the bar was left in landscape right (bit 8) and the controller supports only portrait
    // (bit 2), nothing overlaps and the loop below turns it to portrait.
    if (supported & orientationMask(interface_orientation())) return;
    // The order is the preference when several orientations are supported. If none matches, the
    // bar stays as it is.
    for (InterfaceOrientation o : {InterfaceOrientation::portrait, InterfaceOrientation::landscape_right,
                                   InterfaceOrientation::landscape_left, InterfaceOrientation::portrait_upside_down})
        if (supported & orientationMask(o)) return turnStatusBar(o);
}

void sendMemoryWarning() {
    fnd::NotificationCenter::default_center().post(kMemoryWarning);
    if (const fnd::Ref& d = delegate_slot())
        d->perform("applicationDidReceiveMemoryWarning:", fnd::Value(Application::shared().shared_from_this()));
    for (const auto& c : ViewController::loadedControllers()) c->didReceiveMemoryWarning();
}

std::shared_ptr<Screen> connectExternalScreen(Size size, float scale) {
    auto screen = Screen::attachExternal(size, scale);
    fnd::NotificationCenter::default_center().post(kScreenDidConnect, screen);
    return screen;
}

// The order matters: windows move to the main screen first, then the screens are detached, then
// observers hear of it. The screen list is copied beforehand so that the posts can still name the
// screens that went.
void disconnectExternalScreens() {
    auto all = Screen::screens();
    // Iterates over a copy, because setWindowScreen erases entries from the real list.
    for (const WindowScreen& e : std::vector<WindowScreen>(window_screens()))
        if (auto w = e.window.lock()) setWindowScreen(*w, nullptr);
    Screen::detachExternals();
    // Starts at 1 because the first screen is the main one, which does not go away.
    for (size_t i = 1; i < all.size(); ++i) fnd::NotificationCenter::default_center().post(kScreenDidDisconnect, all[i]);
}

// Null means the main screen, which is recorded by having no entry at all. The old entry is erased
// first, so a window has at most one.
void setWindowScreen(Window& window, std::shared_ptr<Screen> screen) {
    auto& list = window_screens();
    std::erase_if(list, [&](const WindowScreen& e) { return e.window.lock().get() == &window; });
    if (screen && screen.get() != &Screen::main())
        list.push_back(WindowScreen{std::static_pointer_cast<Window>(window.shared_from_this()), screen});
    window.setFrame((screen ? *screen : Screen::main()).bounds());
    // Uses the bounds that result from the new frame, so it has to follow setFrame.
    if (window.rootView()) window.rootView()->setFrame(window.bounds());
}

Screen& windowScreen(const Window& window) {
    for (const WindowScreen& e : window_screens())
        if (e.window.lock().get() == &window) return *e.screen;
    return Screen::main();
}

// Registering a second class under the same name replaces the first.
void registerClassByName(const fnd::Class& cls) { classes()[cls.name()] = &cls; }

void unregisterClassByName(std::string_view name) {
    if (auto it = classes().find(name); it != classes().end()) classes().erase(it);
}

const fnd::Class* classNamed(std::string_view name) {
    auto it = classes().find(name);
    return it == classes().end() ? nullptr : it->second;
}

const fnd::Ref& applicationDelegate() { return delegate_slot(); }

void setApplicationDelegate(fnd::Ref delegate) { delegate_slot() = std::move(delegate); }

namespace {

fnd::Value& launch_options_slot() {
    static fnd::Value options;
    return options;
}

// Null means that the listener has nothing to tell the delegate for this event.
const char* delegate_operation(fnd::AppEvent event) {
    switch (event) {
    case fnd::AppEvent::resign_active: return "applicationWillResignActive:";
    case fnd::AppEvent::enter_background: return "applicationDidEnterBackground:";
    case fnd::AppEvent::enter_foreground: return "applicationWillEnterForeground:";
    case fnd::AppEvent::become_active: return "applicationDidBecomeActive:";
    case fnd::AppEvent::terminate: return "applicationWillTerminate:";
    case fnd::AppEvent::finish_launching: break;  // told by applicationMain itself
    }
    return nullptr;
}

}  // namespace

const fnd::Value& launchOptions() { return launch_options_slot(); }

bool launchApplication(std::string_view delegate_class_name, fnd::Value launch_options) {
    const fnd::Class* cls = classNamed(delegate_class_name);
    fnd::Ref delegate = cls ? cls->create() : nullptr;
    // Nothing has been stored yet, so a failed launch leaves an earlier delegate and its options
    // in place.
    if (!delegate) return false;
    setApplicationDelegate(delegate);
    // Stored before the delegate is told, because it reads the options through launchOptions
    // during that call.
    launch_options_slot() = std::move(launch_options);
    fnd::Application& life = fnd::Application::shared();
    const fnd::Value application(Application::shared().shared_from_this());
    // The listener holds its own reference to the delegate until endApplication. A later
    // setApplicationDelegate changes who receives URLs but not who receives these events.
    life.set_event_listener([delegate, application](fnd::AppEvent event) {
        const char* operation = delegate_operation(event);
        if (operation && delegate->responds_to(operation)) delegate->perform(operation, application);
    });
    fnd::Reply launched = delegate->perform("application:didFinishLaunchingWithOptions:", application);
    const fnd::Value& url = launchOptions()[kLaunchOptionsURLKey];
    // The URL goes out only when the delegate answered true, and it arrives before the app becomes
    // active.
    if (!url.is_nil() && launched.value.bool_value()) openURL(url.text());
    life.handle(fnd::AppEvent::finish_launching);
    life.handle(fnd::AppEvent::become_active);
    return true;
}

bool openURL(const std::string& url, const std::string& source_application) {
    const fnd::Ref& delegate = applicationDelegate();
    constexpr const char* kOpenURL = "application:openURL:sourceApplication:annotation:";
    if (!delegate || !delegate->responds_to(kOpenURL)) return false;
    delegate->perform(kOpenURL, fnd::Value::array({fnd::Value(url), fnd::Value(source_application), fnd::Value()}));
    return true;
}

// Drops the listener and the delegate reference in it. The delegate slot and the launch options
// keep their values.
void endApplication() { fnd::Application::shared().set_event_listener(nullptr); }

int applicationMain(int argc, char** argv, std::string_view delegate_class_name, fnd::Value launch_options) {
    (void)argc, (void)argv;
    // Stays empty when a main loop is already installed; that loop is used and left installed
    // afterwards.
    std::unique_ptr<fnd::RunLoop> own;
    if (!fnd::RunLoop::main()) {
        own = std::make_unique<fnd::RunLoop>();
        fnd::RunLoop::set_main(own.get());
    }
    bool launched = launchApplication(delegate_class_name, std::move(launch_options));
    if (launched) fnd::RunLoop::main()->run();
    endApplication();
    // The main pointer is cleared before own is destroyed on return, so it is not left pointing at
    // a dead loop.
    if (own) fnd::RunLoop::set_main(nullptr);
    return launched ? 0 : 1;
}

}  // namespace ui
