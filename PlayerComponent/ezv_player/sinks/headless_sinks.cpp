/*
 * Plays the part of a screen and a sound card for the engine, so playback can run and be measured
 * with no real device. Callbacks arrive with the sink as their user pointer, update its counters
 * and queue under its mutex, and the getters read the same state under that mutex. Video frames
 * are counted, optionally hashed and copied, and wake waiters. Audio requests all pass through one
 * switch, which first moves a simulated device clock forward, so answers depend on real elapsed
 * time. A WAV file started by a device open stays open across closes and is completed only by the
 * sink's destructor.
 */
#include "sinks/headless_sinks.h"

#include <chrono>
#include <cstring>

#include "engine/ezv_player.h"

namespace ezv_sinks {
namespace {

// Steady time never jumps with the wall clock, so differences between two readings are real
// durations; the absolute value has no meaning.
int64_t now_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Least significant byte first, whatever the host's byte order: 0x1234 in 2 bytes is written as 34
// 12.
void put_le(FILE* f, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) fputc(static_cast<int>((value >> (8 * i)) & 0xff), f);
}

// The engine's callback signature carries no request index, so each instantiation bakes its own
// into the call to render.
template <int Index>
void audio_trampoline(void* user, int id, void* record) {
    AudioSink::render(user, id, record, Index);
}

}  // namespace

// ---- Video ----

int VideoSink::install(int id) { return ezv_player_set_render_callback(id, EZV_RDR_VIDEO, &VideoSink::render, this); }

void VideoSink::render(void* user, int, void* record) {
    VideoSink* self = static_cast<VideoSink*>(user);
    const ezv_video_frame* frame = static_cast<const ezv_video_frame*>(record);
    std::lock_guard<std::mutex> lock(self->mutex_);
    if (frame == nullptr || frame->data == nullptr || frame->length <= 0) {
        // An empty frame neither raises the picture count nor wakes wait_frames.
        self->redraws_++;
        return;
    }
    self->frames_++;
    self->times_.push_back(frame->time);
    // With inspection off, last_ and checksum_ keep whatever they held before.
    if (!self->inspect_) {
        self->cond_.notify_all();
        return;
    }
    self->last_.assign(frame->data, frame->data + frame->length);
    // FNV-1a over the picture's 64-bit words, then its tail bytes: a 1080p picture a frame stays cheap.
    int words = frame->length / 8;
    for (int i = 0; i < words; ++i) {
        uint64_t word;
        // Copying through memcpy avoids a misaligned 64-bit read, as the data pointer need not be
        // 8-byte aligned.
        memcpy(&word, frame->data + 8 * i, 8);
        // The two halves of the word are folded into 32 bits and hashed in one step, so the result
        // differs from a byte-by-byte FNV-1a. The hash is not reset between pictures, which makes
        // it depend on their order.
        self->checksum_ = (self->checksum_ ^ static_cast<uint32_t>(word ^ (word >> 32))) * 16777619u;
    }
    // A 20-byte picture gives 2 words, so this loop takes bytes 16 to 19.
    for (int i = 8 * words; i < frame->length; ++i) self->checksum_ = (self->checksum_ ^ frame->data[i]) * 16777619u;
    self->cond_.notify_all();
}

void VideoSink::set_inspect(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    inspect_ = on;
}

int VideoSink::frames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
}
int VideoSink::redraws() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return redraws_;
}
std::vector<int64_t> VideoSink::times() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return times_;
}
std::vector<uint8_t> VideoSink::last_frame() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_;
}
uint32_t VideoSink::checksum() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return checksum_;
}
bool VideoSink::wait_frames(int n, int timeout_ms) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // The count runs from the sink's construction, not from this call, so it returns at once if n
    // was already reached. The wait releases the mutex, which lets render get in.
    return cond_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return frames_ >= n; });
}

// ---- Audio ----

AudioSink::~AudioSink() {
    std::lock_guard<std::mutex> lock(mutex_);
    close_wav_locked();
}

void AudioSink::set_format(int rate, int channels) {
    std::lock_guard<std::mutex> lock(mutex_);
    rate_ = rate;
    channels_ = channels;
}

void AudioSink::set_wav_path(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Looked at only by an open that finds no WAV file in use; a later change has no effect once
    // one is.
    wav_path_ = path;
}

void AudioSink::fail_opens(int n) {
    std::lock_guard<std::mutex> lock(mutex_);
    fail_opens_ = n;
}

// Registration stops at the first index refused and returns that code; the ones made before it
// stay in place.
int AudioSink::install(int id) {
    struct Entry {
        int index;
        ezv_render_fn fn;
    };
    static const Entry kEntries[] = {
        {EZV_RDR_AUDIO_OPEN, audio_trampoline<EZV_RDR_AUDIO_OPEN>},
        {EZV_RDR_AUDIO_CLOSE, audio_trampoline<EZV_RDR_AUDIO_CLOSE>},
        {EZV_RDR_AUDIO_RENDER, audio_trampoline<EZV_RDR_AUDIO_RENDER>},
        {EZV_RDR_AUDIO_FLUSH, audio_trampoline<EZV_RDR_AUDIO_FLUSH>},
        {EZV_RDR_AUDIO_REPLAY, audio_trampoline<EZV_RDR_AUDIO_REPLAY>},
        {EZV_RDR_AUDIO_PAUSE, audio_trampoline<EZV_RDR_AUDIO_PAUSE>},
        {EZV_RDR_AUDIO_GET_TIMESTAMP, audio_trampoline<EZV_RDR_AUDIO_GET_TIMESTAMP>},
        {EZV_RDR_AUDIO_GET_FRAME_COUNT, audio_trampoline<EZV_RDR_AUDIO_GET_FRAME_COUNT>},
        {EZV_RDR_AUDIO_GET_PLAY_STATE, audio_trampoline<EZV_RDR_AUDIO_GET_PLAY_STATE>},
    };
    for (const Entry& e : kEntries) {
        int rc = ezv_player_set_render_callback(id, e.index, e.fn, this);
        if (rc != EZV_OK) return rc;
    }
    return EZV_OK;
}

// Buffers whose play time has passed leave the queue; a dry queue waits for the next buffer.
void AudioSink::advance_locked(int64_t now) {
    if (!playing_) return;
    // With a head started at 1000 and two buffers of 500, a call at 1700 drops the first, moves
    // the head's start to 1500 and keeps the second until 2000.
    while (!queue_.empty() && now >= head_start_ + queue_.front().duration_us) {
        // Adding the duration, rather than taking now, carries the leftover time into the next
        // buffer and avoids drift.
        head_start_ += queue_.front().duration_us;
        queue_.pop_front();
    }
    if (queue_.empty()) head_start_ = now;
}

// The caller holds the mutex. The sizes are unknown until the end, so they are patched into the
// 44-byte header here: 1000 bytes of samples give 1036 at offset 4 and 1000 at offset 40.
void AudioSink::close_wav_locked() {
    if (wav_ == nullptr) return;
    uint32_t data = static_cast<uint32_t>(wav_bytes_);
    fseek(wav_, 4, SEEK_SET);
    put_le(wav_, 36 + data, 4);
    fseek(wav_, 40, SEEK_SET);
    put_le(wav_, data, 4);
    fclose(wav_);
    wav_ = nullptr;
}

void AudioSink::render(void* user, int id, void* record, int index) {
    AudioSink* self = static_cast<AudioSink*>(user);
    ezv_audio_buffer* buffer = static_cast<ezv_audio_buffer*>(record);
    int64_t now = now_us();
    if (index == EZV_RDR_AUDIO_OPEN && self->rate_ == 0) {
        // Outside the lock: the query takes the engine's own locks.
        int rate = 0, channels = 0;
        ezv_player_get_audio_frequency(id, &rate);
        ezv_player_get_audio_channels(id, &channels);
        self->set_format(rate, channels);
    }
    std::lock_guard<std::mutex> lock(self->mutex_);
    // Runs before every request, so finished buffers are gone before the queue is changed or
    // reported.
    self->advance_locked(now);
    switch (index) {
        case EZV_RDR_AUDIO_OPEN:
            self->opens_++;
            if (self->fail_opens_ > 0) {
                self->fail_opens_--;
                // Here 0 marks the failure, while in the render case 0 means accepted. A
                // successful open leaves the field untouched.
                if (buffer != nullptr) buffer->result = 0;
                return;
            }
            self->open_ = true;
            self->playing_ = false;
            self->queue_.clear();
            // A reopened device goes on appending to the same file. If fopen fails, playback
            // continues without one and the next open tries again.
            if (!self->wav_path_.empty() && self->wav_ == nullptr && self->rate_ > 0 && self->channels_ > 0) {
                self->wav_ = fopen(self->wav_path_.c_str(), "wb");
                if (self->wav_ != nullptr) {
                    // Two bytes per sample: 44100 Hz stereo gives 176400 bytes a second.
                    uint32_t bps = static_cast<uint32_t>(self->rate_ * self->channels_ * 2);
                    fwrite("RIFF", 1, 4, self->wav_);
                    put_le(self->wav_, 36, 4);
                    fwrite("WAVEfmt ", 1, 8, self->wav_);
                    put_le(self->wav_, 16, 4);
                    put_le(self->wav_, 1, 2);
                    put_le(self->wav_, static_cast<uint32_t>(self->channels_), 2);
                    put_le(self->wav_, static_cast<uint32_t>(self->rate_), 4);
                    put_le(self->wav_, bps, 4);
                    put_le(self->wav_, static_cast<uint32_t>(self->channels_ * 2), 2);
                    put_le(self->wav_, 16, 2);
                    fwrite("data", 1, 4, self->wav_);
                    put_le(self->wav_, 0, 4);
                }
            }
            return;
        case EZV_RDR_AUDIO_CLOSE:
            self->closes_++;
            self->open_ = self->playing_ = false;
            self->queue_.clear();
            return;
        case EZV_RDR_AUDIO_FLUSH:
            self->flushes_++;
            // The playing state is kept; the next buffer finds an empty queue and starts its own
            // clock.
            self->queue_.clear();
            return;
        case EZV_RDR_AUDIO_PAUSE:
            // Only a running device records its position, so a second pause cannot overwrite it.
            if (self->playing_) self->paused_elapsed_ = now - self->head_start_;
            self->playing_ = false;
            return;
        case EZV_RDR_AUDIO_REPLAY:
            if (!self->playing_ && self->open_) {
                self->playing_ = true;
                // Shifts the start back by the part already played: paused 300 in and resumed at
                // 5000, the head counts as started at 4700.
                self->head_start_ = now - self->paused_elapsed_;
            }
            return;
        case EZV_RDR_AUDIO_RENDER: {
            if (buffer == nullptr) return;
            if (!self->open_) {
                buffer->result = 1;
                return;
            }
            int64_t bps = static_cast<int64_t>(self->rate_) * self->channels_ * 2;
            // 17640 bytes at 176400 bytes a second last 100000 microseconds. Without a known
            // format the duration is 0, and the buffer leaves at the next advance while playing.
            int64_t duration = bps > 0 ? buffer->length * 1000000LL / bps : 0;
            // Must come before the push, which makes the queue non-empty; a position left from an
            // earlier pause does not apply to a new head.
            if (self->queue_.empty()) {
                self->head_start_ = now;
                self->paused_elapsed_ = 0;
            }
            self->queue_.push_back({buffer->time, duration});
            // A buffer handed to a paused or freshly opened device starts it, with no replay
            // request needed.
            if (!self->playing_) {
                self->playing_ = true;
                self->head_start_ = now - self->paused_elapsed_;
            }
            self->renders_++;
            self->bytes_ += buffer->length;
            self->times_.push_back(buffer->time);
            int64_t queued = static_cast<int64_t>(self->queue_.size());
            if (queued > self->queued_peak_) self->queued_peak_ = queued;
            // Samples are written when handed over, so buffers flushed later are still in the
            // file.
            if (self->wav_ != nullptr && buffer->data != nullptr && buffer->length > 0) {
                fwrite(buffer->data, 1, static_cast<size_t>(buffer->length), self->wav_);
                self->wav_bytes_ += buffer->length;
            }
            buffer->result = 0;
            return;
        }
        case EZV_RDR_AUDIO_GET_TIMESTAMP:
            // This is the start time of the head buffer, without the part played since; -1 means
            // nothing is queued.
            if (buffer != nullptr) buffer->time = self->queue_.empty() ? -1 : self->queue_.front().time;
            return;
        case EZV_RDR_AUDIO_GET_FRAME_COUNT:
            if (buffer != nullptr) buffer->queued = static_cast<int>(self->queue_.size());
            return;
        case EZV_RDR_AUDIO_GET_PLAY_STATE:
            // A dry queue still reports 1, since only pause, close or open stops the device.
            if (buffer != nullptr) buffer->play_state = self->playing_ && self->open_ ? 1 : 0;
            return;
    }
}

int AudioSink::opens() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return opens_;
}
int AudioSink::closes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closes_;
}
int AudioSink::flushes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return flushes_;
}
int AudioSink::renders() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return renders_;
}
int64_t AudioSink::queued_peak() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queued_peak_;
}
// Returns a copy, so the caller can walk it while callbacks go on appending.
std::vector<int64_t> AudioSink::times() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return times_;
}
int64_t AudioSink::bytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
}
bool AudioSink::is_open() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
}

}  // namespace ezv_sinks
