// CSetting: logic module 15, the app's on/off settings of the player and of
// Wi-Fi transfer. Values live in memory as decimal texts ("1", "0") and every
// change is written through to the download engine's settings store dxe.cfg,
// so the switches survive restarts. initModule loads the five switches below
// from that store; "cloud_20111219_save" and "enable_log" pass through the
// same calls but are known to GetBool only once SetBool set them in this run.
// Any thread may call; the map is guarded by a recursive lock.
#pragma once

#include <map>
#include <string>

#include "QN/QNModuleManager.h"
#include "QN/RecursiveMutex.h"

class CSetting : public QNWX::IQNModule {
public:
    CSetting() = default;
    ~CSetting() override = default;

    // Loads the five switches (the store's value, else the default); 0.
    int initModule() override;
    int uninitModule() override { return 0; }

    // true, with out set to whether the stored number is non-zero, when the
    // key has a non-empty value; false with out unchanged otherwise (an empty
    // or unknown key included). Never adds a key.
    bool GetBool(const std::string& key, bool& out);
    // 0 for an empty key (nothing stored); otherwise stores the value's decimal
    // text, writes the number to the engine's store under the key and answers 1.
    int SetBool(const std::string& key, int value);
    // Empties the engine's video-on-demand disk cache: the engine's result
    // (0, DXE_ERR_NOT_INIT while the engine is down, or its error code).
    int ClearAppBuffers();

private:
    std::map<std::string, std::string> m_settings;
    CRecursiveMutex m_lock;
};
