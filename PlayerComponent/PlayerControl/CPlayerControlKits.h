// What the controller's source files share: its log line and two small
// helpers. Only CPlayerControl's own files include it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "QN/qnzv_log.h"

#define PLAYER_LOG(format, ...) QNZV_LOG(PAGE_PLAYER, format, __VA_ARGS__)

namespace player_control {

// No index, no subtitle choice.
inline constexpr uint32_t kNone = static_cast<uint32_t>(-1);

inline std::string PointerText(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

}  // namespace player_control
