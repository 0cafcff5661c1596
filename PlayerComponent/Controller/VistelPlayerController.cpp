/*
 * Turns the app's named messages into calls on the player screen, and the screen's messages into
 * calls on the app's delegate. class_info fills both directions from tables: a kForwarded name
 * goes through toScreen, a kPassedOn name through passOn, and a name the receiver does not answer
 * yields nil. initWithParams makes the screen and has to come first; until then, and after _clear,
 * the commands find no screen and do nothing. The facade owns the screen, while _delegate and
 * _controller are weak.
 */
#include "PlayerComponent/Controller/VistelPlayerController.h"

#include <algorithm>

#include "PlayerComponent/Controller/VistelPlayerViewController.h"
#include "QN/qnzv_log.h"
#include "host/foundation/app_life.h"
#include "host/foundation/run_loop.h"
#include "host/ui/application.h"
#include "host/ui/device.h"
#include "iVistelUI/Common/SystemVersion.h"
#include "manager/dxe_interface.h"

using fnd::Value;

namespace {

// The messages of the screen the facade only passes on to its delegate.
const char* const kPassedOn[] = {"playerThreadEnd", "playerTwitterButtonClick:", "playerDownloadButtonClick:",
                                 "playerSkipHeaderButtonClick", "updateCurrentPlayingInfo:", "changeOrientation:",
                                 "s_downloadButtonClicked:", "playVodGetRelativeInfoFromDetail:",
                                 "closePlayerAndDetailView:"};

// The app's commands that go straight to the screen under the screen's name.
struct Forward {
    const char* facade;
    const char* screen;
};
// The left name is what the app sends, the right one what the screen answers:
// "playVodEpisodeAtIndex:" arrives as "playVodEpisodeBySideOptionsView:". Renaming a screen
// operation without changing its row here turns the command into a silent nil, because toScreen
// asks responds_to first.
const Forward kForwarded[] = {
    {"resumePlayerWhen3GNetwork:", "doPlayWhen3G:"},
    {"startDownloadMovie:", "startDownloadMovie:"},
    {"downloadButtonClicked:", "s_downloadButtonClicked:"},
    {"isInSmallFullMode", "isInSmallFullMode"},
    {"playerShouldAutorotate", "playerShouldAutorotate"},
    {"willRotateToInterfaceOrientation:", "playerWillRotateToInterfaceOrientation:"},
    {"adjustPlayerViewAfterRotation", "adjustPlayerViewAfterRotation"},
    {"playVodEpisodeAtIndex:", "playVodEpisodeBySideOptionsView:"},
    {"playVodRelativeWihtMovieData:", "playVodRelativeBySideOptionsView:"},
    {"s_pausePlayer", "s_pausePlayer"},
    {"s_resumePlayer", "s_resumePlayer"},
    {"updateSDownloadState:", "updateSDownloadState:"},
};

// Reads a setting as text; a non-zero answer from the settings store gives "", which beginAppStore
// takes as no link.
std::string SettingText(const char* key) {
    char value[256] = {0};
    if (dxe_settings_get_str(key, value) != 0) return "";
    return value;
}

}  // namespace

const fnd::Class& VistelPlayerController::class_info() {
    using F = VistelPlayerController;
    static const fnd::Class cls = fnd::Class::make<F>("VistelPlayerController", [](auto& ops) {
        ops.def("initWithParams:", [](F& f, const Value& params) {
            f.initWithParams(params);
            return Value(f.shared_from_this());
        });
        ops.def("playWithParams:", [](F& f, const Value& params) {
            f.playWithParams(params);
            return Value(false);
        });
        ops.def("play", [](F& f) { f.play(); });
        ops.def("pause", [](F& f) { return f.pause(); });
        ops.def("close", [](F& f) { f.close(); });
        ops.def("stop", [](F&) {});
        ops.def("loadPlugin:", &F::loadPlugin);
        ops.def("configureSettings:enable:", [](F& f, const Value& args) {
            f.configureSettings(args.at(0).uint_value(), args.at(1).bool_value());
        });
        ops.def("viewController", [](F& f) { return Value(std::static_pointer_cast<fnd::Object>(f.viewController())); });
        ops.def("delegate", [](F& f) { return Value(f.delegate()); });
        ops.def("setDelegate:", [](F& f, const Value& d) { f.setDelegate(d.object()); });
        ops.def("controller", [](F& f) { return Value(std::static_pointer_cast<fnd::Object>(f.controller())); });
        for (const Forward& fw : kForwarded)
            ops.def(fw.facade, [name = fw.screen](F& f, const Value& arg) { return f.toScreen(name, arg); });
        // The screen's delegate messages.
        ops.def("playerVideoEnd:", &F::playerVideoEnd);
        for (const char* name : kPassedOn)
            ops.def(name, [name](F& f, const Value& arg) { f.passOn(name, arg); });
        ops.def("isSmallWindownPlayerOnTheTop", [](F& f) { return f.passOn("isSmallWindownPlayerOnTheTop").bool_value(); });
        ops.def("showAppStatusBar:", [](F&) { ui::Application::shared().setStatusBarHidden(false, false); });
    });
    return cls;
}

VistelPlayerController::~VistelPlayerController() {
    // Drops the status-bar call that playerVideoEnd may have queued under this address.
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->cancel_calls(this);
    _clear();
}

// The parameters are read by position, so the marker has to go before the screen sees them: [0,
// 12, 7, "useSamllPlayer"] becomes [0, 12, 7] and the answer is true. Repeated markers are removed
// together; without one, params is left untouched.
bool VistelPlayerController::takeSmallPlayerMarker(Value& params) {
    Value::Array items = params.items();
    const auto marked = [](const Value& v) { return v.text() == kSmallPlayerMarker; };
    const bool small = std::any_of(items.begin(), items.end(), marked);
    if (!small) return false;
    items.erase(std::remove_if(items.begin(), items.end(), marked), items.end());
    params = Value::array(std::move(items));
    return true;
}

void VistelPlayerController::initWithParams(const Value& params) {
    Value kept = params;
    const bool small = takeSmallPlayerMarker(kept);
    _vistelPlayerViewController = VistelPlayerViewController::make(small);
    if (!small) {
        _vistelPlayerViewController->setModalPresentationStyle(ui::ModalPresentationStyle::full_screen);
        _vistelPlayerViewController->setModalTransitionStyle(ui::ModalTransitionStyle::cross_dissolve);
    }
    applyParams(std::move(kept));
}

// The marker is stripped but the answer is not used: a screen that exists keeps the small or full
// form it was made with.
void VistelPlayerController::playWithParams(const Value& params) {
    if (!_vistelPlayerViewController) return;
    Value kept = params;
    takeSmallPlayerMarker(kept);
    applyParams(std::move(kept));
}

// Both callers make sure that the screen exists. shared_from_this() needs the facade to be held by
// a shared_ptr.
void VistelPlayerController::applyParams(Value params) {
    _vistelPlayerViewController->setDelegate(shared_from_this());
    _vistelPlayerViewController->setVideoParams(params);
    _controller = _vistelPlayerViewController;
}

void VistelPlayerController::_clear() {
    _vistelPlayerViewController.reset();
    _controller.reset();
}

Value VistelPlayerController::toScreen(const char* name, const Value& arg) {
    if (!_vistelPlayerViewController || !_vistelPlayerViewController->responds_to(name)) return Value();
    return _vistelPlayerViewController->perform(name, arg).value;
}

Value VistelPlayerController::passOn(const char* name, const Value& arg) {
    // The locked reference keeps the delegate alive for the length of the call.
    fnd::Ref d = _delegate.lock();
    if (!d || !d->responds_to(name)) return Value();
    return d->perform(name, arg).value;
}

void VistelPlayerController::play() {
    if (_vistelPlayerViewController) _vistelPlayerViewController->doPlay();
}

bool VistelPlayerController::pause() {
    if (!_vistelPlayerViewController || !_vistelPlayerViewController->isPlaying()) return false;
    _vistelPlayerViewController->doPause();
    return true;
}

void VistelPlayerController::close() {
    if (_vistelPlayerViewController) _vistelPlayerViewController->doClose();
}

void VistelPlayerController::configureSettings(unsigned setting, bool enable) {
    if (_vistelPlayerViewController) _vistelPlayerViewController->doConfigureSettings(setting, enable);
}

void VistelPlayerController::loadPlugin(const Value& plugin) {
    if (_vistelPlayerViewController) _vistelPlayerViewController->doLoadPlugin(plugin);
}

void VistelPlayerController::playerVideoEnd(const Value& info) {
    if (info.at(0).bool_value()) {
        beginAppStore("", SettingText(qn_systemVersionBelow(7.0) ? kReviewLinkKey : kStoreLinkKey));
        return;
    }
    // Holds the facade through the rest of the method, as the delegate told below may drop the
    // last outside reference. The screen is cleared first, so a delegate that asks for
    // viewController() or starts a new playback finds the old one gone. The screen can be released
    // here because it sends this message from the run loop, not from inside its own methods.
    auto keep = shared_from_this();
    _clear();
    passOn("playerVideoEnd:", info.at(1));
    if (fnd::RunLoop* loop = fnd::RunLoop::main())
        loop->call_after(kStatusBarDelay, [] { ui::Application::shared().setStatusBarHidden(false, false); }, this);
}

bool VistelPlayerController::beginAppStore(const std::string& first, const std::string& second) {
    if (second.empty()) return false;
    fnd::Application& app = fnd::Application::shared();
    if (!first.empty() && app.open_url(first)) return false;
    if (!app.open_url(second)) qnzv_log_info(PAGE_PLAYER, "cannot open the store page %s", second.c_str());
    return false;
}

void registerVistelPlayerController() { ui::registerClassByName(VistelPlayerController::class_info()); }
