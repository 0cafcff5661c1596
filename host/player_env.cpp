// The player environment on Linux: settings with defaults, and an audio
// session that records what it was asked.
#include "host/player_env.h"

#include <unistd.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "host/device_info.h"

namespace host {
namespace {

// Guards the globals below. The mutex is not recursive, so a function that holds it must not call
// another function here that locks it.
std::mutex g_mutex;
// Kept apart from g_override, so going back to the defaults needs only this flag cleared.
bool g_overridden = false;
PlayerEnv g_override;
int g_setups = 0;
int g_steps[8];
int g_step_count = 0;
int g_calls[64];
int g_call_count = 0;
bool g_deactivation_fails = false;

// Builds the defaults afresh on each player_env() call without an override, so a changed HOME
// shows in the next call. With HOME at /tmp, home_dir is "/tmp/", app_container_dir "/tmp" and
// config_dir "/tmp/Documents/.config/". snprintf cuts a path that is too long and still ends it
// with a null.
PlayerEnv default_env() {
    PlayerEnv env = {};
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') home = "/tmp";
    std::snprintf(env.home_dir, sizeof(env.home_dir), "%s/", home);
    std::snprintf(env.app_container_dir, sizeof(env.app_container_dir), "%s", home);
    std::snprintf(env.config_dir, sizeof(env.config_dir), "%s/Documents/.config/", home);
    // The device facts: its system version, and its screen in pixels when it has one.
    const DeviceInfo device = device_info();
    std::snprintf(env.os_version, sizeof(env.os_version), "%s", device.system_version);
    // sysconf answers -1 on failure; the count then falls back to 1.
    long cpus = sysconf(_SC_NPROCESSORS_CONF);
    env.cpu_count = cpus > 0 ? static_cast<int>(cpus) : 1;
    const int width = device.frame_width * device.screen_scale;
    const int height = device.frame_height * device.screen_scale;
    // Both sides test the same condition, so they fall back together and never mix a device value
    // with a default. A 320 by 480 frame at scale 2 gives 960 and 640 whichever way it is turned.
    env.screen_long_side = width > 0 && height > 0 ? std::max(width, height) : 960;
    env.screen_short_side = width > 0 && height > 0 ? std::min(width, height) : 640;
    env.decode_tuning = 1;
    return env;
}

}  // namespace

PlayerEnv player_env() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_overridden ? g_override : default_env();
}

// Copies *env under the lock, so the caller's object need not outlive the call.
void set_player_env(const PlayerEnv* env) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_overridden = env != nullptr;
    if (env != nullptr) g_override = *env;
}

void audio_session_setup() {
    // Seven entries, which must fit the eight slots of g_steps: the loop below has no bounds
    // check.
    static const int kSteps[] = {kAudioSessionInit,     kAudioSessionActivate,   kAudioSessionReadCategory,
                                 kAudioSessionSoloAmbient, kAudioSessionDuckOthers, kAudioSessionMediaPlayback,
                                 kAudioSessionDuckOthers};
    std::lock_guard<std::mutex> lock(g_mutex);
    ++g_setups;
    // Starts over, so g_steps holds the last set-up only while g_setups keeps growing.
    g_step_count = 0;
    for (int step : kSteps) g_steps[g_step_count++] = step;
}

void audio_session_record(AudioSessionCall call) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Once 64 calls are held, later ones are dropped until audio_session_clear_calls() runs.
    if (g_call_count < 64) g_calls[g_call_count++] = call;
}

bool audio_session_deactivate() {
    // Recorded before the lock below is taken, since audio_session_record() locks the same mutex
    // and would deadlock inside it. The call is recorded even when the answer is false.
    audio_session_record(kAudioSessionCallDeactivate);
    std::lock_guard<std::mutex> lock(g_mutex);
    return !g_deactivation_fails;
}

void set_audio_session_deactivation_fails(bool fails) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_deactivation_fails = fails;
}

// Copies the oldest calls first and returns how many it wrote: 3 recorded with a max of 10 gives
// 3.
int audio_session_calls(int* calls, int max) {
    std::lock_guard<std::mutex> lock(g_mutex);
    int n = g_call_count < max ? g_call_count : max;
    for (int i = 0; i < n; ++i) calls[i] = g_calls[i];
    return n;
}

void audio_session_clear_calls() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Resetting the count is enough, as readers stop at it. Set-ups, steps and the deactivation
    // flag stay as they are.
    g_call_count = 0;
}

int audio_session_setup_count() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_setups;
}

int audio_session_last_steps(int* steps, int max) {
    std::lock_guard<std::mutex> lock(g_mutex);
    int n = g_step_count < max ? g_step_count : max;
    for (int i = 0; i < n; ++i) steps[i] = g_steps[i];
    return n;
}

}  // namespace host
