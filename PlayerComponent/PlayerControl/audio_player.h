// The handheld's file audio player, as the screens use it: open a file
// (none when it holds no sound FFmpeg decodes, so MIDI files get none), play,
// pause, stop, loops (-1 without end), volume, duration and a settable
// current time, and the finish message on the main loop. Sound comes from one
// player-engine instance without video, heard through the player's OpenAL
// output. The engine runs one instance at a time, so a player holds one only
// while it sounds: play starts it in the next turn of the main loop (a play
// paused in the same turn never reaches the engine), pause and stop close it
// and keep the position, and the next play opens the file again there.
//
// Beside it, the system volume (the host's media volume, which every output
// hears), which posts kSystemVolumeNotification when it changes, and the
// playback audio session, recorded as host/player_env.h records sessions.
//
// Main thread, except where a comment says otherwise.
#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace host {

class AudioPlayer;

class AudioPlayerDelegate {
public:
    virtual ~AudioPlayerDelegate() = default;
    // ("audioPlayerDidFinishPlaying:successfully:") The file ended after its
    // last loop (successfully), or the engine could not play it; on the main loop.
    virtual void audioPlayerDidFinishPlaying(AudioPlayer& player, bool successfully) = 0;
};

class AudioPlayer : public std::enable_shared_from_this<AudioPlayer> {
public:
    // A player of the file at path, not playing; null when the file cannot
    // be read or holds no decodable sound.
    static std::shared_ptr<AudioPlayer> open(const std::string& path);
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // Playing from the current time, from the next turn of the main loop;
    // false without a main loop. When the engine's instance stays taken (the
    // video player holds it) the start gives up: playing ends and the
    // delegate hears an unsuccessful finish.
    bool play();
    void pause();
    // As pause; the current time stays where it was.
    void stop();
    bool isPlaying() const;

    const std::string& path() const { return path_; }
    // Seconds, as the file's container states them (0 when it does not).
    double duration() const { return duration_; }
    // Seconds played (whole seconds while the engine plays).
    double currentTime() const;
    // Clamped to the file; heard at once while playing.
    void setCurrentTime(double seconds);
    // Plays after the first pass: -1 without end, 0 none.
    int numberOfLoops() const { return loops_; }
    void setNumberOfLoops(int loops) { loops_ = loops; }
    // This player's gain, 0 to 1, under the system volume.
    float volume() const;
    void setVolume(float volume);
    void setDelegate(std::weak_ptr<AudioPlayerDelegate> delegate) { delegate_ = std::move(delegate); }

    // Whether an engine instance of this player is open, opening or closing.
    bool hasEngine() const { return engine_ != nullptr; }

    struct Engine;  // the engine instance's side, reached from the engine's threads

private:
    AudioPlayer(std::string path, double duration);
    void start(int tries = 0);
    void release();
    void engineStopped(const Engine& engine);
    void finish(bool successfully);

    const std::string path_;
    const double duration_;
    int loops_ = 0;
    bool playing_ = false;       // asked to play and not paused, stopped or finished
    bool startPosted_ = false;   // a start waits for the next turn of the main loop
    double position_ = 0;        // where the next start begins
    float volume_ = 1;
    std::weak_ptr<AudioPlayerDelegate> delegate_;
    std::shared_ptr<Engine> engine_;  // the open instance; null while silent
};

// The system volume, 0 to 1: the host's media volume.
float system_volume();
// Sets it (clamped) and posts kSystemVolumeNotification with the new value
// under kSystemVolumeKey (a float), on the calling thread.
void set_system_volume(float volume);
constexpr const char* kSystemVolumeNotification = "AVSystemController_SystemVolumeDidChangeNotification";
constexpr const char* kSystemVolumeKey = "AVSystemController_AudioVolumeNotificationParameter";

// The audio session for playback: init, the media-playback category and,
// since the category takes, activation, each recorded (see player_env.h).
// True when the session is active.
bool audio_session_set_playback();

}  // namespace host
