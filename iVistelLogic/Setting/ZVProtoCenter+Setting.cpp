// ZVProtoCenter(Setting): the app's on/off switches kept by the settings
// module (module 15), the play cache, and the history module's resume
// positions (module 7). A get answers nil and a set does nothing while its
// module is not loaded.
#include "iVistelLogic/Setting/CSetting.h"
#include "iVistelLogic/History/CHistory.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenter.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenterKits.h"

namespace {

// One switch: its key and the value a get answers when the module holds none.
struct SettingSwitch {
    const char* getName;
    const char* setName;
    const char* key;
    bool fallback;
};

const SettingSwitch kSwitches[] = {
    {"getPlayerGesture:", "setPlayerGesture:", "ui.player.enable_gesture", true},
    {"getPlayerSubtitle:", "setPlayerSubtitle:", "ui.player.enable_subtitle", true},
    {"getPlayerAD:", "setPlayerAD:", "ui.player.skip.ad", false},
    {"getSkipMovieHeader:", "setSkipMovieHeader:", "ui.player.skip.movie.header", true},
    {"getWifiQuitNoPrompt:", "setWifiQuitNoPrompt:", "ui.wifi.quit.no_prompt", false},
    {"getUserAutoLogin:", "setUserAutoLogin:", "cloud_20111219_save", false},
    // Logging is read by "enableAppLog:" and written, with whatever value it is given, by "disableAppLog:".
    {"enableAppLog:", "disableAppLog:", "enable_log", false},
};

CSetting* Setting() { return ZVModule<CSetting>(MODULE_SETTING); }

}  // namespace

void ZVProtoCenter::addSettingOps(Ops& ops) {
    for (const SettingSwitch& entry : kSwitches) {
        ops.def(entry.getName, [&entry](ZVProtoCenter&, const fnd::Value&) -> fnd::Value {
            CSetting* setting = Setting();
            if (!setting) return fnd::Value();
            bool value = entry.fallback;
            setting->GetBool(entry.key, value);
            return fnd::Value(value);
        });
        ops.def(entry.setName, [&entry](ZVProtoCenter&, const fnd::Value& value) {
            if (CSetting* setting = Setting()) setting->SetBool(entry.key, value.bool_value() ? 1 : 0);
        });
    }
    ops.def("clearAppBuffers:", [](ZVProtoCenter&, const fnd::Value&) {
        if (CSetting* setting = Setting()) setting->ClearAppBuffers();
    });
    ops.def("clearMovieBookmark:", [](ZVProtoCenter&, const fnd::Value&) {
        if (CHistory* history = ZVModule<CHistory>(MODULE_HISTORY)) history->ClearMovieBookmark();
    });
    // The microblog accounts are signed out by their own services.
    ops.def("logoutSinaTwitter:", [](ZVProtoCenter&, const fnd::Value&) {});
    ops.def("logoutTencentTwitter:", [](ZVProtoCenter&, const fnd::Value&) {});
}
