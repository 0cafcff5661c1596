/*
 * Implements the decoder's function table with plain functions over global state, so tests can
 * steer and observe an engine that calls it. A test stores a script, and create copies it into a
 * new handle that open, seek, read_packet and the getters then work from. Calls leave their traces
 * in atomic counters, which the test reads from its own thread. The handle's byte source is
 * released in close, not in destroy, so close has to come first when a source was opened.
 */
#include "PlayerComponent/ezv_player/support/fake_decoder.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace fake {
namespace {

// Guards g_script and g_url, which are not atomic; the numbers that tests set or read while the
// engine runs are atomics and need no lock.
std::mutex g_mutex;
Script g_script;
std::string g_url;
Counters g_counters;
Gate g_open_gate, g_seek_gate;
std::atomic<int> g_buffered_percent{100};
std::atomic<int> g_container{-1};
std::atomic<int64_t> g_time_of_offset{-1}, g_input_size{0};
std::atomic<int> g_open_read{0};
ezv_source_ops g_sources;

// One per successful create. The script is a copy, so a later set_script does not change a decoder
// that already exists.
struct Handle {
    Script script;
    std::string url;
    void* source = nullptr;
    // Index of the next packet and also the value stored in it; seek sets it back to 0.
    int read = 0;
};

Script script_now() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_script;
}

int init(const ezv_source_ops* sources) {
    g_sources = *sources;
    return 1;
}

void* create(int container, const char* url, void*) {
    g_container = container;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_url = url;
    }
    // Taken after the block above has released g_mutex, because script_now locks it again and the
    // mutex is not recursive.
    Script script = script_now();
    // The container and the URL are already recorded here, so a test can check them for a failed
    // create too; creates counts successes only.
    if (script.create_fails) return nullptr;
    g_counters.creates++;
    return new Handle{script, url};
}

void destroy(void* h) {
    g_counters.destroys++;
    delete static_cast<Handle*>(h);
}

int get_kind(void*) { return EZV_DECODER_KIND_FFMPEG; }
void close(void* raw) {
    Handle* h = static_cast<Handle*>(raw);
    g_counters.closes++;
    if (h->source != nullptr) g_sources.close(h->source);
    // Cleared so that a second close still counts but does not close the source again.
    h->source = nullptr;
}
int get_output_format(void*) { return 3; }
void set_output_format(void*, int) {}

int open(void* h, int, int, int* error) {
    // Waits before the source or the script is touched, so a test holding the gate sees an open
    // that has had no effect yet.
    g_open_gate.pass();
    Handle* handle = static_cast<Handle*>(h);
    if (handle->script.open_source) {
        handle->source = g_sources.open(handle->url.c_str());
        if (handle->source == nullptr) {
            *error = EZV_ERR_OPEN_INPUT;
            return 0;
        }
        if (handle->script.read_at_open > 0) {
            std::vector<uint8_t> bytes(static_cast<size_t>(handle->script.read_at_open));
            int n = g_sources.read(bytes.data(), handle->script.read_at_open, handle->source);
            g_open_read = n;
            // Only a negative answer fails the open; a short read passes. The source is closed and
            // cleared here so that a later close does not release it twice.
            if (n < 0) {
                g_sources.close(handle->source);
                handle->source = nullptr;
                *error = EZV_ERR_OPEN_INPUT;
                return 0;
            }
        }
    }
    // A scripted error comes after the source steps, so an open that fails here keeps its source
    // until close. On success *error is left as it was.
    int e = handle->script.open_error;
    if (e != 0) *error = e;
    return e == 0;
}

void nothing(void*) {}
int width(void* h) { return static_cast<Handle*>(h)->script.width; }
int zero(void*) { return 0; }
int64_t duration(void* h) { return static_cast<Handle*>(h)->script.duration; }

void stream_indexes(void* h, int* video, int* audio, int* subtitle) {
    *video = static_cast<Handle*>(h)->script.video;
    *audio = static_cast<Handle*>(h)->script.audio;
    *subtitle = -1;
}

// Reading starts over from the target: the packets come again.
int64_t seek(void* h, int64_t seconds) {
    g_seek_gate.pass();
    static_cast<Handle*>(h)->read = 0;
    // Stored before seeks goes up, so a test that waits for the count finds the matching target.
    // While the gate holds the call, neither has changed.
    g_counters.last_seek = seconds;
    g_counters.seeks++;
    // Seconds in, microseconds out: a seek to 5 answers 5000000.
    return seconds * 1000000;
}

int64_t time_of_offset(void*, uint32_t) { return g_time_of_offset; }
int buffered_percent(void*) { return g_buffered_percent; }

int read_packet(void* raw, ezv_queue* video, ezv_queue*, ezv_queue*) {
    Handle* h = static_cast<Handle*>(raw);
    // With packets at 3, the calls deliver 0, 1 and 2, and each further call answers -1 and is
    // counted. After a seek the three come again.
    if (h->read >= h->script.packets) {
        g_counters.reads_after_end++;
        return -1;
    }
    int* packet = static_cast<int*>(std::malloc(sizeof(int)));
    *packet = h->read;
    // A refused packet is still owned here, so it is freed. The index stays put and 0 is returned,
    // so the next call offers the same packet again instead of ending the input.
    if (ezv_queue_push(video, packet) != 0) {
        std::free(packet);
        return 0;
    }
    g_counters.live_packets++;
    h->read++;
    return 0;
}

void free_packet(void* packet) {
    g_counters.live_packets--;
    std::free(packet);
}

int control(void*, int code, int) { return code <= 1 ? 0 : -2; }

int query(void* h, int code, void* out) {
    if (code == EZV_QUERY_STATUS) {
        // Without a handle the call still answers 0 but leaves *out unwritten.
        if (h != nullptr) *static_cast<int*>(out) = 1;
        return 0;
    }
    if (code != EZV_QUERY_FRAME_INFO || h == nullptr) return -2;
    int w = static_cast<Handle*>(h)->script.width;
    *static_cast<ezv_video_frame_info*>(out) = {w, 360, w, w / 2, w / 2};
    return 0;
}

int ignores_audio(void*) { return 0; }
int codec_id(void*) { return 0; }
int64_t input_size(void*) { return g_input_size; }

ezv_decoder_ops make_ops() {
    // Zeroed first, so an entry that is not assigned below stays null.
    ezv_decoder_ops ops = {};
    ops.init = init;
    ops.create = create;
    ops.destroy = destroy;
    ops.get_kind = get_kind;
    ops.close = close;
    ops.get_output_format = get_output_format;
    ops.set_output_format = set_output_format;
    ops.open = open;
    ops.suspend = nothing;
    ops.resume = nothing;
    ops.get_video_width = width;
    ops.get_video_height = zero;
    ops.get_audio_sample_rate = zero;
    ops.get_audio_channels = zero;
    ops.get_duration = duration;
    ops.get_stream_indexes = stream_indexes;
    ops.seek = seek;
    ops.time_of_offset = time_of_offset;
    ops.get_buffered_percent = buffered_percent;
    ops.read_packet = read_packet;
    ops.free_packet = free_packet;
    ops.control = control;
    ops.query = query;
    ops.ignores_audio = ignores_audio;
    ops.audio_codec_id = codec_id;
    ops.input_size = input_size;
    return ops;
}

}  // namespace

void Gate::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    // Arrivals are counted from the latest close, so wait_reached does not see threads that passed
    // earlier.
    reached_ = 0;
}

void Gate::open() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = false;
    cond_.notify_all();
}

void Gate::pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++reached_;
    // Wakes the test in wait_reached, which shares this condition variable with the threads held
    // here. An arrival counts even when the gate is open.
    cond_.notify_all();
    cond_.wait(lock, [this] { return !closed_; });
}

bool Gate::wait_reached(int n) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Gives up after 20 seconds and answers false, so a thread that never arrives fails the test
    // instead of hanging it.
    return cond_.wait_for(lock, std::chrono::seconds(20), [&] { return reached_ >= n; });
}

void install() {
    // Static, so the address handed to the registration stays valid after this returns.
    static ezv_decoder_ops ops = make_ops();
    ezv_decoder_register(&ops, &ops);
}

void set_script(const Script& script) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Handles made earlier keep their own copy. live_packets is not reset below, since packets of
    // an earlier script may still be waiting to be freed; the gates keep their state too.
    g_script = script;
    g_buffered_percent = 100;
    g_time_of_offset = -1;
    g_input_size = 0;
    g_open_read = 0;
    g_counters.creates = 0;
    g_counters.destroys = 0;
    g_counters.closes = 0;
    g_counters.reads_after_end = 0;
    g_counters.seeks = 0;
    g_counters.last_seek = -1;
}

Counters& counters() { return g_counters; }
int last_container() { return g_container; }
void set_buffered_percent(int percent) { g_buffered_percent = percent; }
void set_time_of_offset(int64_t ms) { g_time_of_offset = ms; }
void set_input_size(int64_t bytes) { g_input_size = bytes; }
int last_open_read() { return g_open_read; }
Gate& open_gate() { return g_open_gate; }
Gate& seek_gate() { return g_seek_gate; }

std::string last_url() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_url;
}

}  // namespace fake
