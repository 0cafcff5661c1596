// The player decode benchmark's driver, with decode tuning off.
//   player_decode decode CLIP  decodes every picture of CLIP through the
//                              FFmpeg back-end into the engine's frame-buffer
//                              pool as fast as it goes (audio packets are
//                              dropped undecoded);
//   player_decode play CLIP    plays CLIP in real time through the engine to
//                              the headless video and audio sinks (the video
//                              sink counts pictures and keeps their times).
// Each prints what it did on one line; the script times the process.
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "decode_every_picture.h"
#include "decoder/ff_dec.h"
#include "engine/ezv_instance.h"
#include "host/player_env.h"
#include "sinks/headless_sinks.h"

namespace {

int decode(const char* path) {
    ezv_player_instance* inst = static_cast<ezv_player_instance*>(ezv_calloc(1, sizeof(ezv_player_instance)));
    inst->mutex = ezv_mutex_create();
    void* handle = ezv_decoder_create(1, path, inst);
    int error = 0;
    if (handle == nullptr || !ezv_decoder_open(handle, 0, 0, &error)) {
        fprintf(stderr, "player_decode: cannot open %s (%d)\n", path, error);
        return 1;
    }
    inst->decoder = handle;
    int format = ezv_decoder_get_output_format(handle);
    ezv_store(&ezv_output_format, format);
    ezv_decoder_set_output_format(handle, format);
    long pictures = 0;
    const long lost = decode_every_picture(handle, ezv_request_frame_buffer, inst, [&](ezv_video_frame* frame) {
        if (frame == nullptr) return false;
        ++pictures;
        ezv_queue_push(inst->frame_pool, frame);  // shown at once: back to the pool
        return true;
    });
    printf("decode: %ld pictures (%ld packets gave none)\n", pictures, lost);
    ezv_decoder_close(handle);
    ezv_decoder_destroy(handle);
    void* item;
    while ((item = ezv_queue_pop(inst->frame_pool)) != nullptr) {
        ezv_free(static_cast<ezv_video_frame*>(item)->data);
        ezv_free(item);
    }
    ezv_queue_destroy(inst->frame_pool);
    ezv_mutex_destroy(inst->mutex);
    ezv_free(inst);
    return 0;
}

struct Waiter {
    std::mutex mutex;
    std::condition_variable cond;
    int ended = 0, closed = 0, open_result = -1;
};

void on_open(void* user, int, int result) {
    Waiter* w = static_cast<Waiter*>(user);
    std::lock_guard<std::mutex> lock(w->mutex);
    w->open_result = result;
    w->cond.notify_all();
}
void on_end(void* user, int, int) {
    Waiter* w = static_cast<Waiter*>(user);
    std::lock_guard<std::mutex> lock(w->mutex);
    w->ended = 1;
    w->cond.notify_all();
}
void on_close(void* user, int, int) {
    Waiter* w = static_cast<Waiter*>(user);
    std::lock_guard<std::mutex> lock(w->mutex);
    w->closed = 1;
    w->cond.notify_all();
}

int play(const char* path) {
    if (ezv_player_global_init("/tmp") != EZV_OK) return 1;
    int id = 0;
    if (ezv_player_create(&id) != EZV_OK) return 1;
    Waiter waiter;
    ezv_sinks::VideoSink video;
    video.set_inspect(false);  // counts and times only: the output work of ffmpeg's null muxer
    ezv_sinks::AudioSink audio;
    ezv_player_set_command_callback(id, EZV_CMD_OPEN, on_open, &waiter);
    ezv_player_set_command_callback(id, EZV_CB_PLAY_EOF, on_end, &waiter);
    ezv_player_set_command_callback(id, EZV_CMD_CLOSE, on_close, &waiter);
    if (video.install(id) != EZV_OK || audio.install(id) != EZV_OK) return 1;
    auto started = std::chrono::steady_clock::now();
    if (ezv_player_open(id, path) != EZV_OK) return 1;
    {
        std::unique_lock<std::mutex> lock(waiter.mutex);
        waiter.cond.wait(lock, [&] { return waiter.open_result != -1; });
        if (waiter.open_result != 0) {
            fprintf(stderr, "player_decode: cannot open %s (%d)\n", path, waiter.open_result);
            return 1;
        }
    }
    ezv_player_play(id);
    {
        std::unique_lock<std::mutex> lock(waiter.mutex);
        waiter.cond.wait(lock, [&] { return waiter.ended != 0; });
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ezv_player_close(id);
    {
        std::unique_lock<std::mutex> lock(waiter.mutex);
        waiter.cond.wait(lock, [&] { return waiter.closed != 0; });
    }
    std::vector<int64_t> times = video.times();
    printf("play: %d pictures shown (%.2f s to %.2f s), %lld audio bytes, %.2f s to the end\n", video.frames(),
           times.empty() ? 0.0 : times.front() / 1e6, times.empty() ? 0.0 : times.back() / 1e6,
           static_cast<long long>(audio.bytes()), seconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (strcmp(argv[1], "decode") != 0 && strcmp(argv[1], "play") != 0)) {
        fprintf(stderr, "usage: player_decode decode|play CLIP\n");
        return 2;
    }
    host::PlayerEnv env = host::player_env();
    env.decode_tuning = 0;
    host::set_player_env(&env);
    ezv_decoder_register(ff_dec_table(), nullptr);
    if (strcmp(argv[1], "decode") == 0) {
        ezv_source_ops sources;
        ezv_source_fill_ops(&sources);
        if (!ezv_decoder_init(&sources)) return 1;
        return decode(argv[2]);
    }
    return play(argv[2]);
}
