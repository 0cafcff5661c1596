// A test suite's own player home: a fresh folder under /tmp that the player's
// environment points at, with the system version the suite plays as.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <string>

#include "host/player_env.h"

namespace engine_events {

// Makes /tmp/<prefix>_XXXXXX/ and points the player's home at it; the folder
// with its trailing '/', or "" when it could not be made.
inline std::string make_player_home(const char* prefix, const char* os_version) {
    std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return "";
    std::string home = pattern + "/";
    host::PlayerEnv env = host::player_env();
    snprintf(env.home_dir, sizeof(env.home_dir), "%s", home.c_str());
    snprintf(env.os_version, sizeof(env.os_version), "%s", os_version);
    host::set_player_env(&env);
    return home;
}

// Puts the default environment back and removes the folder; false when it
// could not be removed.
inline bool remove_player_home(const std::string& home) {
    host::set_player_env(nullptr);
    return system(("rm -rf '" + home + "'").c_str()) == 0;
}

}  // namespace engine_events
