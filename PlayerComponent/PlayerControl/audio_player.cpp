#include "PlayerComponent/PlayerControl/audio_player.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>

extern "C" {
#include <libavformat/avformat.h>
}

#include "PlayerControl/MediaPlayer.h"
#include "PlayerControl/audio_service.h"
#include "engine/ezv_player.h"
#include "host/foundation/notification_center.h"
#include "host/foundation/run_loop.h"
#include "host/player_env.h"

namespace host {

namespace {

// Turns of the main loop a start tries for the engine's instance while the
// previous one finishes ending (each refused try waits about 1 ms in the engine).
constexpr int kStartTries = 2000;
// How long a player going away waits for its instance's close result.
constexpr int kCloseWaitSeconds = 10;

// The file's sound: its duration in seconds, or none when nothing in it decodes.
bool Probe(const std::string& path, double* duration) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) != 0) return false;
    bool ok = avformat_find_stream_info(format, nullptr) >= 0;
    const AVCodec* decoder = nullptr;
    const int stream = ok ? av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0) : -1;
    ok = stream >= 0 && decoder != nullptr;
    if (ok) {
        const AVStream* s = format->streams[stream];
        if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
            *duration = double(format->duration) / AV_TIME_BASE;
        else if (s->duration != AV_NOPTS_VALUE && s->duration > 0)
            *duration = double(s->duration) * av_q2d(s->time_base);
        else
            *duration = 0;
    }
    avformat_close_input(&format);
    return ok;
}

}  // namespace

// One engine instance of a player, from its create to its close result. The
// engine's threads reach it through the callbacks' user pointer; it keeps
// itself alive until the close result, whatever becomes of its player.
struct AudioPlayer::Engine {
    std::weak_ptr<AudioPlayer> owner;  // main thread
    int id = -1;
    std::atomic<int> startAt{0};       // seconds the play begins at
    std::atomic<bool> opened{false};
    std::atomic<bool> closeAsked{false};
    std::atomic<bool> ended{false};    // the file played to its end
    std::atomic<bool> failed{false};   // the open or the playing failed
    std::mutex audioLock;              // the output and the gain (engine threads and main)
    audio_service_record* audio = nullptr;
    int gain = 100;
    std::shared_ptr<Engine> self;      // until the close result
    std::mutex closedLock;
    std::condition_variable closedChanged;
    bool closed = false;               // the close result has been handled

    void install(bool on);
    void close() {
        if (!closeAsked.exchange(true)) ezv_player_close(id);
    }
    void applyGain() {
        if (audio != nullptr && audio->impl != nullptr) audio->impl->set_volume(gain);
    }

    static Engine* of(void* user) { return static_cast<Engine*>(user); }
    static void onOpen(void* user, int id, int result) {
        Engine* e = of(user);
        if (result != EZV_OK) {
            e->failed = true;
            e->close();
            return;
        }
        if (e->closeAsked) return;
        ezv_player_play(id);
        if (const int at = e->startAt.load(); at > 0) ezv_player_seek(id, at);
        e->opened = true;
    }
    static void onEnd(void* user, int, int) {
        Engine* e = of(user);
        e->ended = true;
        e->close();
    }
    static void onError(void* user, int, int) {
        Engine* e = of(user);
        e->failed = true;
        e->close();
    }
    static void onClose(void* user, int, int) {
        Engine* e = of(user);
        e->install(false);
        std::shared_ptr<Engine> keep = std::move(e->self);
        if (fnd::RunLoop* loop = fnd::RunLoop::main())
            loop->post([keep] {
                if (auto player = keep->owner.lock()) player->engineStopped(*keep);
            });
        std::lock_guard<std::mutex> lock(e->closedLock);
        e->closed = true;
        e->closedChanged.notify_all();
    }
    // Waits (kCloseWaitSeconds at most) for the close result.
    void waitClosed() {
        std::unique_lock<std::mutex> lock(closedLock);
        closedChanged.wait_for(lock, std::chrono::seconds(kCloseWaitSeconds), [this] { return closed; });
    }
    template <int Index>
    static void onAudio(void* user, int id, void* record) {
        Engine* e = of(user);
        std::lock_guard<std::mutex> lock(e->audioLock);
        audio_output_handle(&e->audio, Index, id, static_cast<ezv_audio_buffer*>(record));
        if (Index == EZV_RDR_AUDIO_OPEN) e->applyGain();
    }
};

void AudioPlayer::Engine::install(bool on) {
    void* user = on ? this : nullptr;
    ezv_player_set_command_callback(id, EZV_CMD_OPEN, on ? onOpen : nullptr, user);
    ezv_player_set_command_callback(id, EZV_CMD_CLOSE, on ? onClose : nullptr, user);
    ezv_player_set_command_callback(id, EZV_CB_PLAY_EOF, on ? onEnd : nullptr, user);
    ezv_player_set_command_callback(id, EZV_CB_PLAYING_ERROR, on ? onError : nullptr, user);
    struct Render {
        int index;
        ezv_render_fn fn;
    };
    // No video callback: pictures, if the file has any, are not drawn.
    const Render renders[] = {
        {EZV_RDR_AUDIO_OPEN, onAudio<EZV_RDR_AUDIO_OPEN>},
        {EZV_RDR_AUDIO_CLOSE, onAudio<EZV_RDR_AUDIO_CLOSE>},
        {EZV_RDR_AUDIO_RENDER, onAudio<EZV_RDR_AUDIO_RENDER>},
        {EZV_RDR_AUDIO_FLUSH, onAudio<EZV_RDR_AUDIO_FLUSH>},
        {EZV_RDR_AUDIO_REPLAY, onAudio<EZV_RDR_AUDIO_REPLAY>},
        {EZV_RDR_AUDIO_PAUSE, onAudio<EZV_RDR_AUDIO_PAUSE>},
        {EZV_RDR_AUDIO_GET_TIMESTAMP, onAudio<EZV_RDR_AUDIO_GET_TIMESTAMP>},
        {EZV_RDR_AUDIO_GET_FRAME_COUNT, onAudio<EZV_RDR_AUDIO_GET_FRAME_COUNT>},
        {EZV_RDR_AUDIO_GET_PLAY_STATE, onAudio<EZV_RDR_AUDIO_GET_PLAY_STATE>},
    };
    for (const Render& r : renders) ezv_player_set_render_callback(id, r.index, on ? r.fn : nullptr, user);
}

std::shared_ptr<AudioPlayer> AudioPlayer::open(const std::string& path) {
    double duration = 0;
    if (!Probe(path, &duration)) return nullptr;
    return std::shared_ptr<AudioPlayer>(new AudioPlayer(path, duration));
}

AudioPlayer::AudioPlayer(std::string path, double duration) : path_(std::move(path)), duration_(duration) {}

// The instance ends with its player: the engine's threads call into the
// process (the main loop, the sound output) until its close result.
AudioPlayer::~AudioPlayer() {
    if (!engine_) return;
    engine_->close();
    engine_->waitClosed();
}

bool AudioPlayer::play() {
    playing_ = true;
    if (engine_ || startPosted_) return true;  // sounding, or a close ends in a new start
    fnd::RunLoop* loop = fnd::RunLoop::main();
    if (!loop) return false;
    startPosted_ = true;
    std::weak_ptr<AudioPlayer> weak = weak_from_this();
    loop->post([weak] {
        if (auto self = weak.lock()) {
            self->startPosted_ = false;
            self->start();
        }
    });
    return true;
}

void AudioPlayer::start(int tries) {
    if (!playing_ || engine_) return;
    if (player_engine_init() != 0) {
        finish(false);
        return;
    }
    int id = -1;
    if (ezv_player_create(&id) != EZV_OK) {
        // The previous instance may still be ending: try again in a later turn.
        fnd::RunLoop* loop = fnd::RunLoop::main();
        if (tries + 1 >= kStartTries || !loop) {
            finish(false);
            return;
        }
        std::weak_ptr<AudioPlayer> weak = weak_from_this();
        loop->post([weak, tries] {
            if (auto self = weak.lock()) self->start(tries + 1);
        });
        return;
    }
    auto e = std::make_shared<Engine>();
    e->owner = weak_from_this();
    e->id = id;
    e->startAt = int(position_);
    e->gain = int(std::lround(volume_ * 100));
    e->self = e;
    engine_ = e;
    e->install(true);
    if (ezv_player_open(id, path_.c_str()) != EZV_OK) e->close();
}

// The instance has closed: asked (pause, stop, a seek), at the file's end,
// or failing.
void AudioPlayer::engineStopped(const Engine& e) {
    if (engine_.get() != &e) return;
    engine_.reset();
    if (e.failed) {
        finish(false);
    } else if (e.ended) {
        position_ = 0;
        if (loops_ == 0) {
            finish(true);
            return;
        }
        if (loops_ > 0) --loops_;
        start();
    } else {
        start();  // a play asked while it closed
    }
}

void AudioPlayer::finish(bool successfully) {
    playing_ = false;
    if (auto d = delegate_.lock()) d->audioPlayerDidFinishPlaying(*this, successfully);
}

void AudioPlayer::release() {
    if (!engine_ || engine_->closeAsked) return;
    position_ = currentTime();
    engine_->close();
}

void AudioPlayer::pause() {
    playing_ = false;
    release();
}

void AudioPlayer::stop() { pause(); }

bool AudioPlayer::isPlaying() const { return playing_; }

double AudioPlayer::currentTime() const {
    int64_t seconds = 0;
    if (engine_ && engine_->opened && !engine_->closeAsked && ezv_player_get_position(engine_->id, &seconds) == EZV_OK)
        return double(seconds);
    return position_;
}

void AudioPlayer::setCurrentTime(double seconds) {
    position_ = std::clamp(seconds, 0.0, std::max(duration_, 0.0));
    if (!engine_ || engine_->closeAsked) return;
    engine_->startAt = int(position_);
    if (engine_->opened) ezv_player_seek(engine_->id, int(position_));
}

float AudioPlayer::volume() const { return volume_; }

void AudioPlayer::setVolume(float volume) {
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    if (!engine_) return;
    std::lock_guard<std::mutex> lock(engine_->audioLock);
    engine_->gain = int(std::lround(volume_ * 100));
    engine_->applyGain();
}

float system_volume() { return audio_output_media_volume(); }

void set_system_volume(float volume) {
    audio_output_set_media_volume(volume);
    fnd::NotificationCenter::default_center().post(
        kSystemVolumeNotification, nullptr, fnd::Value::dictionary({{kSystemVolumeKey, fnd::Value(system_volume())}}));
}

bool audio_session_set_playback() {
    audio_session_record(kAudioSessionCallInit);
    audio_session_record(kAudioSessionCallMediaPlayback);
    // The category always takes on this host, so the session becomes active.
    audio_session_record(kAudioSessionCallActivate);
    return true;
}

}  // namespace host
