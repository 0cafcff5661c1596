// What the video view's tests share: the main loop they pump until the
// layer shows what was drawn, pictures as a decoder hands them out, their
// reference made by swscale (BT.601, video range) from the same bytes, and
// the comparison of the layer's pixels with it.
#pragma once

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ezv_instance.h"
#include "Render/VistelVideoView.h"
#include "decoder/ezv_decoder.h"
#include "host/foundation/run_loop.h"
#include "host/ui/renderer.h"
#include "support/main_loop_pump.h"

namespace render_test {

// Runs the loop until done answers true, at most seconds; whether it did.
inline bool pump(fnd::RunLoop& loop, const std::function<bool()>& done, double seconds = 30) {
    return test_support::pump_main_loop(loop, done, seconds);
}

// The renderer reads the engine's current output format when a video's source is set.
inline void use_engine_format(int format) { ezv_store(&ezv_output_format, format); }

// One picture as a back-end laid it out: the bytes, their format and the
// frame facts the engine reports with it.
struct Picture {
    int format = 0;
    std::vector<uint8_t> bytes;
    ezv_video_frame_info info{};
};

// The picture converted by swscale into RGB24 rows (3 x width bytes each).
inline std::vector<uint8_t> reference_rgb(const Picture& p) {
    const int w = p.info.width, h = p.info.height;
    const uint8_t* base = p.bytes.data();
    const uint8_t* planes[4] = {base, nullptr, nullptr, nullptr};
    int pitches[4] = {p.info.y_pitch, 0, 0, 0};
    AVPixelFormat from = AV_PIX_FMT_RGBA;
    const int chroma_rows = (h + 1) / 2;
    if (p.format == EZV_PIX_YUV420P) {
        from = AV_PIX_FMT_YUV420P;
        planes[1] = base + static_cast<size_t>(p.info.y_pitch) * h;
        planes[2] = planes[1] + static_cast<size_t>(p.info.u_pitch) * chroma_rows;
        pitches[1] = p.info.u_pitch;
        pitches[2] = p.info.v_pitch;
    } else if (p.format == EZV_PIX_NV12) {
        from = AV_PIX_FMT_NV12;
        planes[1] = base + static_cast<size_t>(p.info.y_pitch) * h;
        pitches[1] = p.info.u_pitch;
    } else {
        pitches[0] = 4 * w;
    }
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    SwsContext* sws = sws_getContext(w, h, from, w, h, AV_PIX_FMT_RGB24,
                                     SWS_BILINEAR | SWS_FULL_CHR_H_INT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (sws == nullptr) return {};
    // Video range, BT.601: swscale's default for YUV input.
    uint8_t* out[4] = {rgb.data(), nullptr, nullptr, nullptr};
    int out_pitch[4] = {3 * w, 0, 0, 0};
    sws_scale(sws, planes, pitches, 0, h, out, out_pitch);
    sws_freeContext(sws);
    return rgb;
}

struct Difference {
    double share_beyond_6 = 1;  // of the pixels, those off by more than 6 in a channel
    int worst_bar_centre = 255;  // the largest channel difference at the bars' centres
};

// The layer's pixels against reference rows of the same size; the eight bars
// fill the top half, 1/8 of the width each.
inline Difference compare(const ui::Bitmap& shown, const std::vector<uint8_t>& rgb, int w, int h) {
    Difference d;
    if (shown.width != w || shown.height != h || rgb.size() != static_cast<size_t>(w) * h * 3) return d;
    auto channel_gap = [&](int x, int y) {
        const uint32_t px = shown.pixel(x, y);
        const uint8_t* ref = rgb.data() + (static_cast<size_t>(y) * w + x) * 3;
        const int got[3] = {int((px >> 16) & 0xFF), int((px >> 8) & 0xFF), int(px & 0xFF)};
        int gap = 0;
        for (int c = 0; c < 3; ++c) gap = std::max(gap, std::abs(got[c] - ref[c]));
        return gap;
    };
    long beyond = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) beyond += channel_gap(x, y) > 6;
    d.share_beyond_6 = double(beyond) / (double(w) * h);
    d.worst_bar_centre = 0;
    for (int bar = 0; bar < 8; ++bar) d.worst_bar_centre = std::max(d.worst_bar_centre, channel_gap(w * (2 * bar + 1) / 16, h / 4));
    return d;
}

// The reference rows as the toolkit's pixels, for snapshots and faulty copies.
inline std::shared_ptr<ui::Bitmap> bitmap_of(const std::vector<uint8_t>& rgb, int w, int h) {
    auto b = ui::Bitmap::make(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = rgb.data() + (static_cast<size_t>(y) * w + x) * 3;
            reinterpret_cast<uint32_t*>(b->pixels.data() + static_cast<size_t>(y) * b->stride)[x] =
                0xFF000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
        }
    return b;
}

// Pictures side by side, left to right, for people to look at.
inline std::shared_ptr<ui::Bitmap> side_by_side(const std::vector<std::shared_ptr<const ui::Bitmap>>& parts) {
    int w = 0, h = 0;
    for (const auto& p : parts) w += p->width + 4, h = std::max(h, p->height);
    auto b = ui::Bitmap::make(w, h);
    int left = 0;
    for (const auto& p : parts) {
        for (int y = 0; y < p->height; ++y)
            std::copy_n(p->pixels.data() + static_cast<size_t>(y) * p->stride, static_cast<size_t>(p->width) * 4,
                        b->pixels.data() + static_cast<size_t>(y) * b->stride + static_cast<size_t>(left) * 4);
        left += p->width + 4;
    }
    return b;
}

// The layer's contents, null before any.
inline std::shared_ptr<const ui::Bitmap> contents_of(const VistelVideoView& view) {
    const auto& image = view.glLayer()->contents();
    return image ? image->bitmap_ref() : nullptr;
}

}  // namespace render_test
