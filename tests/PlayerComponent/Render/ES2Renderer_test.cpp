// The renderer on real Mesa (llvmpipe, no display): pictures of the three
// output formats drawn into the video view's layer against swscale's
// conversion of the same bytes, the quad's right edge and the row padding it
// hides, and a larger video after a new source.
//
// YUV420P and RGBA come from the FFmpeg back-end with its output format set,
// NV12 from the hardware back-end as the engine plays on a system of version
// "7.1" (the version is read once per process: this program is that system).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <thread>

#include "PlayerComponent/ezv_player/support/engine_events.h"
#include "PlayerComponent/ezv_player/support/player_home.h"
#include "decoder/ff_dec.h"
#include "decoder/ios_h264_dec.h"
#include "host/player_env.h"
#include "host/ui/eagl.h"
#include "render_support.h"

namespace {

using render_test::Picture;

std::string g_home;

// Bars over a gradient, made once per process: name -> ffmpeg output options.
std::string clip(const std::string& name, int height, const std::string& codec) {
    const std::string path = g_home + name;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return path;
    const int top = height / 2;
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -filter_complex \"pal100bars=s=320x" + std::to_string(top) +
        ":r=25:d=1[t];gradients=s=320x" + std::to_string(height - top) +
        ":r=25:d=1:c0=0x2040c0:c1=0xe0a020:x0=0:y0=0:x1=319:y1=" + std::to_string(height - top - 1) +
        ":nb_colors=2:speed=0.00001[b];[t][b]vstack,format=yuv420p\" " + codec + " '" + path + "'";
    return std::system(command.c_str()) == 0 ? path : "";
}

// Frames of the exact picture size, so a read past a plane trips ASan.
std::vector<std::unique_ptr<uint8_t[]>> g_buffers;
std::vector<std::unique_ptr<ezv_video_frame>> g_frames;
int g_frame_bytes = 0;
void* take_frame(void*, void** out) {
    g_buffers.push_back(std::make_unique<uint8_t[]>(static_cast<size_t>(g_frame_bytes)));
    g_frames.push_back(std::make_unique<ezv_video_frame>());
    g_frames.back()->data = g_buffers.back().get();
    if (out != nullptr) *out = g_frames.back().get();
    return g_frames.back().get();
}

// The first picture of a file through the FFmpeg back-end, converted into format.
Picture ffmpeg_picture(const std::string& path, int format) {
    Picture p;
    p.format = format;
    ff_dec_context* ctx = ff_dec_create(0, path.c_str(), nullptr);
    int error = 0;
    if (ctx == nullptr || !ff_dec_open(ctx, &error)) {
        ADD_FAILURE() << "cannot open " << path << ": " << error;
        if (ctx != nullptr) ff_dec_destroy(ctx);
        return p;
    }
    ff_dec_table()->set_output_format(ctx, format);
    const AVPixelFormat av = format == EZV_PIX_RGBA ? AV_PIX_FMT_RGBA : AV_PIX_FMT_YUV420P;
    g_frame_bytes = av_image_get_buffer_size(av, ctx->out_width, ctx->out_height, 1);
    ezv_queue* queues[3] = {ezv_queue_create(1000), ezv_queue_create(1000), ezv_queue_create(1000)};
    ezv_video_frame* frame = nullptr;
    while (frame == nullptr && ff_dec_read_packet(ctx, queues[0], queues[1], queues[2]) == 0) {
        void* packet;
        while ((packet = ezv_queue_pop(queues[0])) != nullptr) {
            if (frame == nullptr) frame = ff_dec_decode_video(ctx, static_cast<AVPacket*>(packet), take_frame, nullptr);
            ff_dec_free_packet(packet);
        }
    }
    if (frame == nullptr) frame = ff_dec_decode_video(ctx, nullptr, take_frame, nullptr);
    if (frame != nullptr) {
        p.bytes.assign(frame->data, frame->data + frame->length);
        ff_dec_table()->query(ctx, EZV_QUERY_FRAME_INFO, &p.info);
    }
    for (ezv_queue* q : queues) {
        void* packet;
        while ((packet = ezv_queue_pop(q)) != nullptr) ff_dec_free_packet(packet);
        ezv_queue_destroy(q);
    }
    ff_dec_close(ctx);
    ff_dec_destroy(ctx);
    g_buffers.clear();
    g_frames.clear();
    EXPECT_FALSE(p.bytes.empty()) << "no picture from " << path;
    return p;
}

// The first picture the engine hands its video output from a file, with the
// frame facts it reports; the engine's output format is left as it chose it.
struct Captured {
    std::mutex mutex;
    Picture picture;
    bool done = false;
    int id = 0;
};
void capture_first(void* user, int id, void* record) {
    auto* c = static_cast<Captured*>(user);
    const auto* frame = static_cast<const ezv_video_frame*>(record);
    std::lock_guard<std::mutex> lock(c->mutex);
    if (c->done || frame == nullptr || frame->data == nullptr || frame->length <= 0) return;
    ezv_player_get_video_format(&c->picture.format);
    ezv_player_get_video_frame_info(id, &c->picture.info);
    c->picture.bytes.assign(frame->data, frame->data + frame->length);
    c->done = true;
}

Picture engine_picture(const std::string& path) {
    Captured captured;
    engine_events::Events events;
    engine_events::Handler handlers[EZV_COMMAND_CALLBACKS];
    int id = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ezv_player_create(&id) != EZV_OK && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    for (int i : {EZV_CMD_OPEN, EZV_CMD_CLOSE}) {
        handlers[i] = {&events, i};
        ezv_player_set_command_callback(id, i, engine_events::on_command, &handlers[i]);
    }
    ezv_player_set_render_callback(id, EZV_RDR_VIDEO, capture_first, &captured);
    EXPECT_EQ(ezv_player_open(id, path.c_str()), EZV_OK);
    EXPECT_TRUE(events.wait(EZV_CMD_OPEN, 20));
    ezv_player_play(id);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(captured.mutex);
            if (captured.done || std::chrono::steady_clock::now() > deadline) break;
        }
        std::this_thread::yield();
    }
    ezv_player_close(id);
    EXPECT_TRUE(events.wait(EZV_CMD_CLOSE, 20));
    std::lock_guard<std::mutex> lock(captured.mutex);
    EXPECT_TRUE(captured.done) << "no picture from " << path;
    return captured.picture;
}

class ES2Renderer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        g_home = engine_events::make_player_home("es2_renderer", "7.1");
        ASSERT_FALSE(g_home.empty());
        ezv_decoder_register(ff_dec_table(), ios_h264_dec_table());
        ASSERT_EQ(ezv_player_global_init(g_home.c_str()), EZV_OK);
        ezv_player_set_app_active(1);
        const std::string renderer = ui::EAGLContext::rendererName();
        std::printf("GL renderer: %s\n", renderer.c_str());
        ASSERT_NE(renderer.find("llvmpipe"), std::string::npos) << "the software rasteriser draws alike everywhere";
    }
    static void TearDownTestSuite() {
        ASSERT_TRUE(engine_events::remove_player_home(g_home));
    }
    void SetUp() override { fnd::RunLoop::set_main(&loop_); }
    void TearDown() override {
        while (loop_.run_once() > 0) {
        }
        fnd::RunLoop::set_main(nullptr);
    }

    // A view whose drawable is w x h pixels.
    std::shared_ptr<VistelVideoView> view_of(int w, int h) {
        auto view = std::make_shared<VistelVideoView>(ui::Rect(0, 0, float(w), float(h)));
        view->glLayer()->setContentsScale(1);
        view->layoutIfNeeded();
        return view;
    }
    // Sets the picture's source and draws it from a thread of its own, as the
    // engine's output thread does; the layer's contents once they arrive.
    std::shared_ptr<const ui::Bitmap> draw(VistelVideoView& view, const Picture& p) {
        render_test::use_engine_format(p.format);
        EXPECT_EQ(view.set_video_rect(ZS_RECT{0, 0, p.info.width, p.info.height}, 0), 0);
        const uint64_t before = view.glLayer()->shownFrames();
        std::thread output([&] {
            view.render_video(p.bytes.data(), int(p.bytes.size()), p.info.width, p.info.height, p.info.y_pitch,
                              p.info.u_pitch, p.info.v_pitch);
        });
        output.join();
        EXPECT_TRUE(render_test::pump(loop_, [&] { return view.glLayer()->shownFrames() > before; }));
        return render_test::contents_of(view);
    }

    fnd::RunLoop loop_;
};

struct PixelCase {
    const char* name;
    int format;
    int height;
    bool hardware;
};

void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.name; }

class ES2RendererPixels : public ES2Renderer, public ::testing::WithParamInterface<PixelCase> {};

TEST_P(ES2RendererPixels, TheLayerShowsWhatSwscaleMakesOfTheSameBytes) {
    const PixelCase& c = GetParam();
    const std::string path = c.hardware ? clip("bars180.mp4", 180, "-c:v libx264 -preset ultrafast -an")
                                        : clip("bars" + std::to_string(c.height) + ".mkv", c.height, "-c:v ffv1");
    ASSERT_FALSE(path.empty());
    const Picture p = c.hardware ? engine_picture(path) : ffmpeg_picture(path, c.format);
    ASSERT_EQ(p.format, c.format);
    ASSERT_EQ(p.info.width, 320);
    ASSERT_EQ(p.info.height, c.height);
    const std::vector<uint8_t> reference = render_test::reference_rgb(p);
    ASSERT_FALSE(reference.empty());

    auto view = view_of(320, c.height);
    auto shown = draw(*view, p);
    ASSERT_NE(shown, nullptr);
    const render_test::Difference d = render_test::compare(*shown, reference, 320, c.height);
    EXPECT_LE(d.share_beyond_6, 0.03);
    EXPECT_LE(d.worst_bar_centre, 3);
    ui::writeSnapshot(*render_test::side_by_side({shown, render_test::bitmap_of(reference, 320, c.height)}),
                      std::string("es2_renderer_") + c.name);

    // The measure catches a picture upside down, mirrored, or with its
    // chroma 24 pixels to the side (what a chroma plane read from a few
    // bytes off gives).
    auto faulty = [&](auto move) {
        std::vector<uint8_t> rgb(reference.size());
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < 320; ++x) {
                int sx = x, sy = y;
                move(&sx, &sy);
                std::copy_n(reference.data() + (size_t(sy) * 320 + sx) * 3, 3, rgb.data() + (size_t(y) * 320 + x) * 3);
            }
        const render_test::Difference f = render_test::compare(*shown, rgb, 320, c.height);
        return f.share_beyond_6 > 0.03 || f.worst_bar_centre > 3;
    };
    EXPECT_TRUE(faulty([&](int*, int* y) { *y = c.height - 1 - *y; }));
    EXPECT_TRUE(faulty([&](int* x, int*) { *x = 319 - *x; }));
    Picture shifted = p;
    if (p.format != EZV_PIX_RGBA) {
        const size_t chroma = size_t(p.info.y_pitch) * p.info.height;
        const long samples = p.format == EZV_PIX_NV12 ? 24 : 12;
        std::rotate(shifted.bytes.begin() + long(chroma), shifted.bytes.begin() + long(chroma) + samples,
                    shifted.bytes.end());
        const render_test::Difference f = render_test::compare(*shown, render_test::reference_rgb(shifted), 320, c.height);
        EXPECT_TRUE(f.share_beyond_6 > 0.03 || f.worst_bar_centre > 3);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ES2RendererPixels,
                         ::testing::Values(PixelCase{"yuv420p_320x180", EZV_PIX_YUV420P, 180, false},
                                           PixelCase{"yuv420p_320x181", EZV_PIX_YUV420P, 181, false},
                                           PixelCase{"rgba_320x180", EZV_PIX_RGBA, 180, false},
                                           PixelCase{"nv12_320x180", EZV_PIX_NV12, 180, true}),
                         [](const ::testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

// A planar picture of one grey, its rows padded to the pitches with a loud colour.
Picture padded_grey(int w, int h, int pitch) {
    Picture p;
    p.format = EZV_PIX_YUV420P;
    p.info = {w, h, pitch, pitch / 2, pitch / 2};
    const int rows = (h + 1) / 2;
    p.bytes.resize(size_t(pitch) * h + size_t(pitch / 2) * rows * 2);
    uint8_t* y = p.bytes.data();
    uint8_t* u = y + size_t(pitch) * h;
    uint8_t* v = u + size_t(pitch / 2) * rows;
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < pitch; ++x) y[size_t(r) * pitch + x] = x < w ? 128 : 255;
    for (int r = 0; r < rows; ++r)
        for (int x = 0; x < pitch / 2; ++x) {
            u[size_t(r) * (pitch / 2) + x] = x < w / 2 ? 128 : 255;
            v[size_t(r) * (pitch / 2) + x] = x < w / 2 ? 128 : 0;
        }
    return p;
}

TEST_F(ES2Renderer, TheQuadReachesPastTheRightEdgeByThePaddingAndHidesIt) {
    struct Case {
        int width, pitch;
        float right;
    };
    for (const Case& c : {Case{1000, 1000, 1.0f}, Case{1000, 1024, 1.0504f}}) {
        auto view = view_of(c.width, 64);
        auto shown = draw(*view, padded_grey(c.width, 64, c.pitch));
        ASSERT_NE(shown, nullptr);
        EXPECT_NEAR(EZVRenderBase::yuv_quad_right(), c.right, 1e-4) << c.pitch;
        // Grey everywhere: no column of the padding's cyan, no red of the clear colour.
        int off = 0;
        for (int y = 0; y < shown->height; ++y)
            for (int x = 0; x < shown->width; ++x) {
                const uint32_t px = shown->pixel(x, y);
                for (int shift : {16, 8, 0}) off += std::abs(int((px >> shift) & 0xFF) - 130) > 8;
            }
        EXPECT_EQ(off, 0) << c.pitch;
    }
}

TEST_F(ES2Renderer, ALargerVideoAfterANewSourceDrawsWhole) {
    auto view = view_of(640, 360);
    draw(*view, padded_grey(320, 180, 320));
    // 640 x 360: Y 81 (dark) in the left half, 210 (light) in the right.
    Picture larger = padded_grey(640, 360, 640);
    for (int r = 0; r < 360; ++r)
        for (int x = 0; x < 640; ++x) larger.bytes[size_t(r) * 640 + x] = x < 320 ? 81 : 210;
    auto shown = draw(*view, larger);
    ASSERT_NE(shown, nullptr);
    auto grey = [&](int x, int y) { return int((shown->pixel(x, y) >> 8) & 0xFF); };
    for (int y : {2, 180, 357}) {
        EXPECT_NEAR(grey(5, y), 76, 4) << y;
        EXPECT_NEAR(grey(634, y), 226, 4) << y;
    }
}

}  // namespace
