// ZVProtoCenter(Setting): the app's on/off switches kept by the settings
// module (module 15), the play cache, and the history module's resume
// positions (module 7). A get answers nil and a set does nothing while its
// module is not loaded.
#include "iVistelLogic/History/CHistory.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenter.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenterKits.h"
#include "iVistelLogic/Setting/CSetting.h"

namespace {

CSetting* Setting() { return ZVModule<CSetting>(MODULE_SETTING); }

// A switch's value, or fallback when the module holds none; nil without the module.
fnd::Value GetSwitch(const char* key, bool fallback) {
    CSetting* setting = Setting();
    if (!setting) return fnd::Value();
    // GetBool leaves its out argument alone when it holds no value for the key, so starting from
    // the fallback is enough and its result needs no check.
    bool value = fallback;
    setting->GetBool(key, value);
    return fnd::Value(value);
}

void SetSwitch(const char* key, const fnd::Value& value) {
    // Whatever is passed in is reduced to 1 or 0 before it is stored. SetBool then changes the
    // value in memory, where the next get finds it, and writes it on to the engine's store.
    if (CSetting* setting = Setting()) setting->SetBool(key, value.bool_value() ? 1 : 0);
}

}  // namespace

// Each switch has a get and a set, and both must use the same settings key in their methods below;
// a key changed in just one of the two would make the get miss what the set stored.
void ZVProtoCenter::addSettingOps(Ops& ops) {
    ops.def("getPlayerGesture:", &ZVProtoCenter::getPlayerGesture);
    ops.def("setPlayerGesture:", &ZVProtoCenter::setPlayerGesture);
    ops.def("getPlayerSubtitle:", &ZVProtoCenter::getPlayerSubtitle);
    ops.def("setPlayerSubtitle:", &ZVProtoCenter::setPlayerSubtitle);
    ops.def("getPlayerAD:", &ZVProtoCenter::getPlayerAD);
    ops.def("setPlayerAD:", &ZVProtoCenter::setPlayerAD);
    ops.def("getSkipMovieHeader:", &ZVProtoCenter::getSkipMovieHeader);
    ops.def("setSkipMovieHeader:", &ZVProtoCenter::setSkipMovieHeader);
    ops.def("getWifiQuitNoPrompt:", &ZVProtoCenter::getWifiQuitNoPrompt);
    ops.def("setWifiQuitNoPrompt:", &ZVProtoCenter::setWifiQuitNoPrompt);
    ops.def("getUserAutoLogin:", &ZVProtoCenter::getUserAutoLogin);
    ops.def("setUserAutoLogin:", &ZVProtoCenter::setUserAutoLogin);
    // Logging is read by "enableAppLog:" and written, with whatever value it is given, by "disableAppLog:".
    ops.def("enableAppLog:", &ZVProtoCenter::enableAppLog);
    ops.def("disableAppLog:", &ZVProtoCenter::disableAppLog);
    ops.def("clearAppBuffers:", &ZVProtoCenter::clearAppBuffers);
    ops.def("clearMovieBookmark:", &ZVProtoCenter::clearMovieBookmark);
    ops.def("logoutSinaTwitter:", &ZVProtoCenter::logoutSinaTwitter);
    ops.def("logoutTencentTwitter:", &ZVProtoCenter::logoutTencentTwitter);
}

// The key is one of those CSetting::initModule loads, so the fallback is used only while that has
// not run. The same holds for the subtitle, advert, movie header and Wi-Fi switches.
fnd::Value ZVProtoCenter::getPlayerGesture(const fnd::Value&) { return GetSwitch("ui.player.enable_gesture", true); }

void ZVProtoCenter::setPlayerGesture(const fnd::Value& value) { SetSwitch("ui.player.enable_gesture", value); }

fnd::Value ZVProtoCenter::getPlayerSubtitle(const fnd::Value&) { return GetSwitch("ui.player.enable_subtitle", true); }

void ZVProtoCenter::setPlayerSubtitle(const fnd::Value& value) { SetSwitch("ui.player.enable_subtitle", value); }

// On a fresh install the loaded value is 1, so this answers true once the settings are loaded; the
// false given here is used only before that.
fnd::Value ZVProtoCenter::getPlayerAD(const fnd::Value&) { return GetSwitch("ui.player.skip.ad", false); }

void ZVProtoCenter::setPlayerAD(const fnd::Value& value) { SetSwitch("ui.player.skip.ad", value); }

fnd::Value ZVProtoCenter::getSkipMovieHeader(const fnd::Value&) {
    return GetSwitch("ui.player.skip.movie.header", true);
}

void ZVProtoCenter::setSkipMovieHeader(const fnd::Value& value) { SetSwitch("ui.player.skip.movie.header", value); }

fnd::Value ZVProtoCenter::getWifiQuitNoPrompt(const fnd::Value&) { return GetSwitch("ui.wifi.quit.no_prompt", false); }

void ZVProtoCenter::setWifiQuitNoPrompt(const fnd::Value& value) { SetSwitch("ui.wifi.quit.no_prompt", value); }

// This key is not among those loaded at start, so the answer is false until setUserAutoLogin has
// stored a value in this run. enableAppLog behaves the same way with its own key.
fnd::Value ZVProtoCenter::getUserAutoLogin(const fnd::Value&) { return GetSwitch("cloud_20111219_save", false); }

void ZVProtoCenter::setUserAutoLogin(const fnd::Value& value) { SetSwitch("cloud_20111219_save", value); }

fnd::Value ZVProtoCenter::enableAppLog(const fnd::Value&) { return GetSwitch("enable_log", false); }

void ZVProtoCenter::disableAppLog(const fnd::Value& value) { SetSwitch("enable_log", value); }

void ZVProtoCenter::clearAppBuffers(const fnd::Value&) {
    // The engine's result is dropped: a cache that could not be emptied is not reported to the
    // caller.
    if (CSetting* setting = Setting()) setting->ClearAppBuffers();
}

void ZVProtoCenter::clearMovieBookmark(const fnd::Value&) {
    // The resume positions belong to the history module, so this works whether or not the settings
    // module is loaded.
    if (CHistory* history = ZVModule<CHistory>(MODULE_HISTORY)) history->ClearMovieBookmark();
}

// The microblog accounts are signed out by their own services.
void ZVProtoCenter::logoutSinaTwitter(const fnd::Value&) {}

void ZVProtoCenter::logoutTencentTwitter(const fnd::Value&) {}
