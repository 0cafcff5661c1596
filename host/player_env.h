// What the player engine asks of the handheld's system: its directories, the
// system version, the processor count, the screen's long side and the audio
// session. On Linux they are settings whose defaults take the device facts
// (device_info.h: the system version, the screen when it has a scale) and
// plain values; tests and tools put their own in place. The audio session has no Linux counterpart, so its
// set-up only counts and records its steps.
#pragma once

namespace host {

struct PlayerEnv {
    char home_dir[1024];       // with a trailing "/"
    char app_container_dir[1024];
    char config_dir[1024];     // Documents + "/.config/"
    char os_version[64];       // system version text; the device facts' by default
    int cpu_count;             // processors; the host's by default
    int screen_long_side;      // pixels; the device's screen, else 960 by default
    int screen_short_side;     // pixels; the device's screen, else 640 by default
    int decode_tuning;         // 1: skip decoding work on large pictures as the device needs (default); 0 for the decode benchmark
};

// The current environment: the one set by set_player_env, else the defaults
// (directories under $HOME, or /tmp without one).
PlayerEnv player_env();
// Puts an environment in place of the defaults; null goes back to them.
void set_player_env(const PlayerEnv* env);

// The audio-session steps, in the order a set-up performs them.
enum AudioSessionStep {
    kAudioSessionInit = 1,
    kAudioSessionActivate,
    kAudioSessionReadCategory,
    kAudioSessionSoloAmbient,
    kAudioSessionDuckOthers,
    kAudioSessionMediaPlayback,
};
// The app's own audio-session calls, each recorded in order: init,
// activate, deactivate, the media-playback category, mixing with other
// apps' audio switched off.
enum AudioSessionCall {
    kAudioSessionCallInit = 1,
    kAudioSessionCallActivate,
    kAudioSessionCallDeactivate,
    kAudioSessionCallMediaPlayback,
    kAudioSessionCallMixingOff,
};
void audio_session_record(AudioSessionCall call);
// A deactivation, recorded; false while set_audio_session_deactivation_fails(true) holds.
bool audio_session_deactivate();
void set_audio_session_deactivation_fails(bool fails);
// The calls recorded so far (up to max of the first 64), and forgetting them.
int audio_session_calls(int* calls, int max);
void audio_session_clear_calls();

// Records one set-up: init, activate, read the category, solo ambient,
// duck others, media playback, duck others again.
void audio_session_setup();
// How many set-ups ran, and the steps of the last one (up to 8 steps).
int audio_session_setup_count();
int audio_session_last_steps(int* steps, int max);

}  // namespace host
