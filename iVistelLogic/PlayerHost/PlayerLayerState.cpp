/*
 * Keeps one process-wide atomic flag, shared by its getter and setter.
 */
#include "iVistelLogic/PlayerHost/PlayerLayerState.h"

#include <atomic>

namespace {
std::atomic<bool> g_playing{false};
}

bool isPlayerLayerPlaying() { return g_playing.load(); }
void setPlayerLayerPlaying(bool playing) { g_playing.store(playing); }
