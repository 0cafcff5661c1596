// SettingUserPreference: how the settings screen mirrors a switch into the
// user defaults, where the app reads it again at start and on every return
// to the foreground. The store is written through at once.
#pragma once

#include <string_view>

class SettingUserPreference {
public:
    // Stores the boolean under the key in the standard user defaults and synchronises them.
    static void setSwitchPreference(bool value, std::string_view key);
};
