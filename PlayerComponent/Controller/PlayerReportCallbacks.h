// The app's three report callbacks, one process-wide table that the player
// screen reports through: clicks, actions and the report of one movie play.
// The app's player layer installs them when it is made, before any player
// exists; the player relies on all three being set. Written on the main
// thread, read there afterwards.
#pragma once

#include <cstdint>

#include "host/foundation/value.h"

struct PlayerReportCallbacks {
    // ids (may be nil), movie id, click id.
    bool (*click_report)(const fnd::Value& ids, const fnd::Value& movieId, const fnd::Value& clickId) = nullptr;
    // action, user data.
    bool (*action_report)(const fnd::Value& action, const fnd::Value& userData) = nullptr;
    // video type, movie id, episode id, display level, play time,
    // first-cache seconds, interruption count.
    bool (*movie_play_report)(int32_t videoType, const fnd::Value& movieId, const fnd::Value& subId,
                              int32_t displayLevel, const fnd::Value& playTime, const fnd::Value& firstCache,
                              const fnd::Value& interruptions) = nullptr;
};

// Copies the three entries into the table (null leaves it as it is).
void set_player_report_callbacks(const PlayerReportCallbacks* cb);
// The table; every entry null until the app installs it.
const PlayerReportCallbacks& player_report_callbacks();
