/*
 * Stores the report table by value, so the installer's own struct may go away after the call.
 */
#include "PlayerComponent/Controller/PlayerReportCallbacks.h"

namespace {
PlayerReportCallbacks g_callbacks;
}

void set_player_report_callbacks(const PlayerReportCallbacks* cb) {
    if (cb) g_callbacks = *cb;
}

const PlayerReportCallbacks& player_report_callbacks() { return g_callbacks; }
