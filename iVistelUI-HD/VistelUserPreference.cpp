/*
 * Carries the stored switches into the running app through one push routine that takes the way of
 * reading as a parameter. Its two callers differ in that reader: the first-time setup passes on
 * the stored object after filling in a missing default, the change handler a plain bool. Nothing
 * is cached here, so each push reads the store afresh.
 */
#include "iVistelUI-HD/VistelUserPreference.h"

#include <functional>

#include "QN/QNFramework.h"
#include "host/foundation/defaults.h"
#include "host/foundation/notification_center.h"
#include "host/foundation/resources.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/PlayerLayer.h"
#include "iVistelUI-HD/UILayer.h"

namespace {

// The player switches: key, the protocol centre's setter, the player layer's kind.
struct PlayerSwitch {
    const char* key;
    const char* setter;
    int kind;
};
constexpr PlayerSwitch kPlayerSwitches[] = {
    {"enable_finger", "setPlayerGesture:", PlayerSettingGesture},
    {"enable_jump", "setSkipMovieHeader:", PlayerSettingSkipHeader},
    {"enable_search_subtitle", "setPlayerSubtitle:", PlayerSettingSubtitle},
};
// Kept out of the table because it has no protocol setter or player kind.
constexpr const char* kLogSwitch = "enable_log";

// Pushes the four switches in order, each value read by read.
void PushSwitches(const std::function<fnd::Value(std::string_view)>& read) {
    for (const PlayerSwitch& s : kPlayerSwitches) {
        fnd::Value value = read(s.key);
        // The setter gets the value as read, nil included; the player layer gets its bool. Without
        // a player layer the setter is still called.
        qn_protoCallReq(s.setter, value);
        if (PlayerLayer* player = appPlayerLayer()) player->onPlayerSettingsChanged(s.kind, value.bool_value());
    }
    bool log = read(kLogSwitch).bool_value();
    if (UILayer* layer = appUILayer()) layer->settingChangedNotification(kLogSwitch, log);
}

}  // namespace

const fnd::Class& VistelUserPreference::class_info() {
    static const fnd::Class cls = fnd::Class::make<VistelUserPreference>("VistelUserPreference", [](auto& ops) {
        ops.def("qnzvDefaultsChanged:", &VistelUserPreference::qnzvDefaultsChanged);
    });
    return cls;
}

VistelUserPreference::VistelUserPreference() {
    // The callback holds a bare this, so the last argument names the observer for the destructor
    // to remove.
    fnd::NotificationCenter::default_center().add_observer(
        fnd::user_defaults_changed, nullptr, [this](const fnd::Notification&) { qnzvDefaultsChanged(fnd::Value()); },
        this);
}

VistelUserPreference::~VistelUserPreference() { fnd::NotificationCenter::default_center().remove_observer(this); }

fnd::Value VistelUserPreference::getAndSetupPreference(std::string_view key) {
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    // Tests for an object, not for true: a switch stored as false keeps its value even when the
    // bundle's default is true.
    if (defaults.object_for_key(key).is_nil()) {
        fnd::SettingsBundle bundle(fnd::ResourceBundle::main().directory() + "/" + kSettingsBundle);
        fnd::Value value = bundle.default_for(key);
        if (!value.is_nil()) {
            defaults.register_defaults({{std::string(key), value}});
            defaults.synchronize();
        }
    }
    return defaults.object_for_key(key);
}

void VistelUserPreference::setupByPreferences() { PushSwitches(&getAndSetupPreference); }

void VistelUserPreference::settingNotification() {
    PushSwitches([](std::string_view key) { return fnd::Value(getSwitchPreferenceForKey(key)); });
}

void VistelUserPreference::setSwitchPreference(bool value, std::string_view key) {
    fnd::UserDefaults::standard().set_bool(key, value);
}

bool VistelUserPreference::getSwitchPreferenceForKey(std::string_view key) {
    return fnd::UserDefaults::standard().bool_for_key(key);
}

// The argument must stay unread: the constructor's callback passes an empty value, so all switches
// are pushed whichever key changed.
void VistelUserPreference::qnzvDefaultsChanged(const fnd::Value&) { settingNotification(); }
