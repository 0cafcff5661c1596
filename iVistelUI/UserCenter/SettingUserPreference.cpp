/*
 * Sets the value before synchronising, so that the write-out already includes it.
 */
#include "iVistelUI/UserCenter/SettingUserPreference.h"

#include "host/foundation/defaults.h"

void SettingUserPreference::setSwitchPreference(bool value, std::string_view key) {
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    defaults.set_bool(key, value);
    defaults.synchronize();
}
