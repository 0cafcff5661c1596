// Headless stand-ins for the video view and the audio device, installed as
// the engine's ordinary render callbacks. The video sink counts and keeps
// what it is shown; the audio sink models a device queue that plays in real
// time (its timestamp is the time of the buffer playing) and can write what
// it plays to a WAV file.
#pragma once

#include <stdint.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace ezv_sinks {

class VideoSink {
public:
    // Installs the sink as the instance's video render callback.
    int install(int id);
    // On (the default) every picture drawn goes into the checksum and the
    // last one is kept; off the sink only counts pictures and records their
    // times, like a null output.
    void set_inspect(bool on);
    int frames() const;          // pictures drawn
    int redraws() const;         // empty frames (the owner redraws its last picture)
    std::vector<int64_t> times() const;  // of every picture drawn, microseconds
    std::vector<uint8_t> last_frame() const;
    uint32_t checksum() const;   // FNV-1a over every picture drawn, in order, taken in 64-bit words
    // Waits until at least n pictures were drawn; false on timeout.
    bool wait_frames(int n, int timeout_ms) const;

    static void render(void* user, int id, void* record);

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable cond_;
    bool inspect_ = true;
    int frames_ = 0, redraws_ = 0;
    std::vector<int64_t> times_;
    std::vector<uint8_t> last_;
    uint32_t checksum_ = 2166136261u;
};

class AudioSink {
public:
    AudioSink() = default;
    ~AudioSink();
    AudioSink(const AudioSink&) = delete;
    AudioSink& operator=(const AudioSink&) = delete;

    // 16-bit interleaved samples at rate and channels; until set, the sink
    // asks the engine for the instance's audio format when the device opens.
    void set_format(int rate, int channels);
    // Writes what the device plays to path (a canonical 16-bit PCM WAV file).
    void set_wav_path(const std::string& path);
    // The next n opens fail.
    void fail_opens(int n);
    // Installs the sink's audio render callbacks on the instance.
    int install(int id);

    int opens() const;
    int closes() const;
    int flushes() const;
    int renders() const;
    int64_t queued_peak() const;          // most buffers queued at once
    std::vector<int64_t> times() const;   // of every buffer handed to the device
    int64_t bytes() const;                // bytes handed to the device
    bool is_open() const;

    static void render(void* user, int id, void* record, int index);

private:
    struct Piece {
        int64_t time;
        int64_t duration_us;
    };
    void advance_locked(int64_t now);
    void close_wav_locked();

    mutable std::mutex mutex_;
    int rate_ = 0, channels_ = 0;
    std::string wav_path_;
    FILE* wav_ = nullptr;
    int64_t wav_bytes_ = 0;
    int fail_opens_ = 0;
    bool open_ = false, playing_ = false;
    std::deque<Piece> queue_;
    int64_t head_start_ = 0, paused_elapsed_ = 0;
    int opens_ = 0, closes_ = 0, flushes_ = 0, renders_ = 0;
    int64_t queued_peak_ = 0, bytes_ = 0;
    std::vector<int64_t> times_;
};

}  // namespace ezv_sinks
