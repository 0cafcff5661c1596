#include "iVistelLogic/Setting/CSetting.h"

#include <cstdlib>

#include "manager/dxe_interface.h"

namespace {

// The switches loaded at start, in order, with their fresh-install values.
struct StartupSetting {
    const char* key;
    int fallback;
};
constexpr StartupSetting kStartupSettings[] = {
    {"ui.player.enable_gesture", 1},    {"ui.player.enable_subtitle", 1}, {"ui.player.skip.ad", 1},
    {"ui.player.skip.movie.header", 1}, {"ui.wifi.quit.no_prompt", 0},
};

class ScopedLock {
public:
    explicit ScopedLock(CRecursiveMutex& lock) : m_lock(lock) { m_lock.Lock(); }
    ~ScopedLock() { m_lock.Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    CRecursiveMutex& m_lock;
};

}  // namespace

int CSetting::initModule() {
    for (const StartupSetting& setting : kStartupSettings) {
        // The store keeps the default it is given for a missing key; when the
        // engine is down the call fails and the default stays.
        int value = setting.fallback;
        if (dxe_settings_get_bool(setting.key, &value) != 0) value = setting.fallback;
        ScopedLock guard(m_lock);
        m_settings[setting.key] = std::to_string(value);
    }
    return 0;
}

bool CSetting::GetBool(const std::string& key, bool& out) {
    std::string text;
    {
        ScopedLock guard(m_lock);
        auto found = m_settings.find(key);
        if (found != m_settings.end()) text = found->second;
    }
    if (text.empty()) return false;
    out = std::strtol(text.c_str(), nullptr, 10) != 0;
    return true;
}

int CSetting::SetBool(const std::string& key, int value) {
    if (key.empty()) return 0;
    {
        ScopedLock guard(m_lock);
        m_settings[key] = std::to_string(value);
    }
    dxe_settings_set_int(key.c_str(), value);
    return 1;
}

int CSetting::ClearAppBuffers() { return dxe_clear_vod_cache(); }
