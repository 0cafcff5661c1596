// VistelUserPreference: the four on/off switches of the app's settings
// bundle, kept in the standard user defaults, carried into the running app:
// "enable_finger" (player gestures), "enable_jump" (skip a movie's opening)
// and "enable_search_subtitle" (online subtitle search) go to the settings
// module through the protocol centre and to the player layer;
// "enable_log" goes to the UI layer, which switches logging.
//
// setupByPreferences reads each switch through getAndSetupPreference,
// which registers the settings bundle's default of a key without a value
// (for the process only); settingNotification reads them as plain BOOLs.
// The one instance (the UI layer's) pushes all four again on every change
// of the user defaults, on the thread that changed them.
#pragma once

#include <string>
#include <string_view>

#include "host/foundation/object.h"
#include "host/foundation/value.h"

class VistelUserPreference : public fnd::Subclass<VistelUserPreference> {
public:
    static const fnd::Class& class_info();  // "VistelUserPreference"
    static constexpr const char* kSettingsBundle = "Settings.bundle";  // in the main bundle

    // Observes the user defaults' changes.
    VistelUserPreference();
    ~VistelUserPreference() override;

    // The stored object for the key, the settings bundle's default
    // registered first when there is none; nil when neither has it.
    static fnd::Value getAndSetupPreference(std::string_view key);
    static void setupByPreferences();
    static void settingNotification();
    static void setSwitchPreference(bool value, std::string_view key);
    static bool getSwitchPreferenceForKey(std::string_view key);

    void qnzvDefaultsChanged(const fnd::Value& notification);
};
