// The render benchmark's driver, decode tuning off:
//   player_render CLIP
// decodes every picture of CLIP through the FFmpeg back-end on one thread
// and hands each to a second thread, which plays the engine's output thread:
// it draws the picture into a video view of 480 x 270 points at scale 2 (a
// 960 x 540 drawable), whose present reads it back and posts it to the main
// loop, where it becomes the layer's contents. Prints one line: pictures
// decoded, drawn and reaching the layer, wall and CPU seconds, and the
// latency from a picture's decode to its pixels in the layer (median, 95th
// percentile, maximum, in ms), and the GL renderer.
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "Render/VistelVideoView.h"
#include "decode_every_picture.h"
#include "decoder/ff_dec.h"
#include "engine/ezv_instance.h"
#include "host/foundation/dispatch.h"
#include "host/foundation/run_loop.h"
#include "host/player_env.h"
#include "host/ui/eagl.h"

namespace {

using Clock = std::chrono::steady_clock;

// Frame buffers of one size, reused once drawn.
struct Pool {
    std::mutex mutex;
    std::vector<ezv_video_frame*> free;
    std::vector<std::unique_ptr<ezv_video_frame>> frames;
    std::vector<std::unique_ptr<uint8_t[]>> buffers;
    int bytes = 0;
};
Pool g_pool;

void* take_frame(void*, void** out) {
    std::lock_guard<std::mutex> lock(g_pool.mutex);
    ezv_video_frame* f;
    if (!g_pool.free.empty()) {
        f = g_pool.free.back();
        g_pool.free.pop_back();
    } else {
        g_pool.buffers.push_back(std::make_unique<uint8_t[]>(static_cast<size_t>(g_pool.bytes)));
        g_pool.frames.push_back(std::make_unique<ezv_video_frame>());
        f = g_pool.frames.back().get();
        f->data = g_pool.buffers.back().get();
    }
    if (out != nullptr) *out = f;
    return f;
}

void give_back(ezv_video_frame* f) {
    std::lock_guard<std::mutex> lock(g_pool.mutex);
    g_pool.free.push_back(f);
}

// The decoded picture waiting for the output thread: one at a time, as the
// engine hands its output thread the next picture.
struct Handoff {
    std::mutex mutex;
    std::condition_variable cond;
    std::deque<std::pair<ezv_video_frame*, Clock::time_point>> pictures;
    bool ended = false;
};

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * double(v.size() - 1) + 0.5));
    return v[i];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: player_render CLIP\n");
        return 2;
    }
    host::PlayerEnv env = host::player_env();
    env.decode_tuning = 0;
    host::set_player_env(&env);
    ezv_decoder_register(ff_dec_table(), nullptr);
    ezv_source_ops sources;
    ezv_source_fill_ops(&sources);
    if (!ezv_decoder_init(&sources)) return 1;

    fnd::RunLoop loop;
    fnd::RunLoop::set_main(&loop);
    auto view = std::make_shared<VistelVideoView>(ui::Rect(0, 0, 480, 270));
    view->glLayer()->setContentsScale(2);
    view->layoutIfNeeded();
    if (view->renderer() == nullptr) {
        fprintf(stderr, "player_render: no GL context\n");
        return 1;
    }

    const auto started = Clock::now();
    const double cpu_started = cpu_seconds();
    void* handle = ezv_decoder_create(1, argv[1], nullptr);
    int error = 0;
    if (handle == nullptr || !ezv_decoder_open(handle, 0, 0, &error)) {
        fprintf(stderr, "player_render: cannot open %s (%d)\n", argv[1], error);
        return 1;
    }
    const int format = ezv_decoder_get_output_format(handle);
    ezv_store(&ezv_output_format, format);
    ezv_decoder_set_output_format(handle, format);
    const int width = ezv_decoder_get_video_width(handle), height = ezv_decoder_get_video_height(handle);
    g_pool.bytes = width * height * 4;
    if (view->set_video_rect(ZS_RECT{0, 0, width, height}, 0) != 0) {
        fprintf(stderr, "player_render: no render object for format %d\n", format);
        return 1;
    }

    Handoff handoff;
    std::vector<Clock::time_point> decoded_at;  // by draw order, written by the output thread
    std::mutex decoded_mutex;
    long decoded = 0, drawn = 0;

    std::thread decoder([&] {
        decode_every_picture(handle, take_frame, nullptr, [&](ezv_video_frame* f) {
            if (f == nullptr) return false;
            ++decoded;
            std::unique_lock<std::mutex> lock(handoff.mutex);
            handoff.cond.wait(lock, [&] { return handoff.pictures.empty(); });
            handoff.pictures.emplace_back(f, Clock::now());
            handoff.cond.notify_all();
            return true;
        });
        std::lock_guard<std::mutex> lock(handoff.mutex);
        handoff.ended = true;
        handoff.cond.notify_all();
    });

    std::atomic<bool> output_done{false};
    std::thread output([&] {
        ezv_video_frame_info info{};
        for (;;) {
            std::pair<ezv_video_frame*, Clock::time_point> next;
            {
                std::unique_lock<std::mutex> lock(handoff.mutex);
                handoff.cond.wait(lock, [&] { return !handoff.pictures.empty() || handoff.ended; });
                if (handoff.pictures.empty()) break;
                next = handoff.pictures.front();
                handoff.pictures.pop_front();
                handoff.cond.notify_all();
            }
            ezv_decoder_query(handle, EZV_QUERY_FRAME_INFO, &info);
            {
                std::lock_guard<std::mutex> lock(decoded_mutex);
                decoded_at.push_back(next.second);
            }
            view->render_video(next.first->data, next.first->length, info.width, info.height, info.y_pitch,
                               info.u_pitch, info.v_pitch);
            ++drawn;
            give_back(next.first);
        }
        output_done = true;
        fnd::dispatch_main_async([] {});
    });

    std::vector<double> latencies;
    view->glLayer()->setContentsDidChange([&](uint64_t frame) {
        std::lock_guard<std::mutex> lock(decoded_mutex);
        if (frame >= 1 && frame <= decoded_at.size())
            latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - decoded_at[frame - 1]).count());
    });
    ui::EAGLLayer& layer = *view->glLayer();
    const fnd::TimerId tick = loop.schedule_timer(0.005, true, [](fnd::TimerId) {});
    loop.run_until([&] { return output_done && layer.shownFrames() == layer.presentedFrames(); });
    loop.invalidate(tick);
    decoder.join();
    output.join();
    const double wall = std::chrono::duration<double>(Clock::now() - started).count();
    const double cpu = cpu_seconds() - cpu_started;
    ezv_decoder_close(handle);
    ezv_decoder_destroy(handle);

    printf("render: decoded %ld drawn %ld in-layer %zu wall %.2f cpu %.2f fps %.1f latency-ms median %.1f p95 %.1f "
           "max %.1f renderer \"%s\"\n",
           decoded, drawn, latencies.size(), wall, cpu, double(drawn) / wall, percentile(latencies, 0.5),
           percentile(latencies, 0.95), latencies.empty() ? 0.0 : *std::max_element(latencies.begin(), latencies.end()),
           ui::EAGLContext::rendererName().c_str());
    view.reset();
    fnd::RunLoop::set_main(nullptr);
    return 0;
}
