// The video view as the media player calls it: pictures from the engine's
// video-output thread, the size mode, the rectangle, TV-out and the subtitle
// layer; every operation answers 0 when done. HeadlessVideoView records what
// it is asked to show.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

// The rectangle and size handed between the engine glue, the video view and
// its renderer, 32-bit signed; a rectangle is a view frame at (left, top) of
// (right - left) x (bottom - top).
typedef struct ZS_RECT {
    int32_t left, top, right, bottom;
} ZS_RECT;

typedef struct ZS_SIZE {
    int32_t x, y;
} ZS_SIZE;

class VideoRenderTarget {
public:
    virtual ~VideoRenderTarget() = default;
    // A picture of w x h with its three pitches (the engine's output format).
    virtual int render_video(const uint8_t* buffer, int buffer_len, int w, int h, int y, int u, int v) = 0;
    virtual int refresh_video() = 0;  // no new picture: the last one stays
    virtual int clear_video_view() = 0;
    virtual int set_video_size_mode(int mode) = 0;
    virtual int get_video_size_mode() = 0;
    // The source {0, 0, width, height} of the video just opened, by value.
    virtual int set_video_rect(ZS_RECT source, int own_buffer) = 0;
    virtual int setup_TVout(int on) = 0;
    virtual int detect_TVout() = 0;
    // The subtitle overlay: 0 text, 1 picture; -1 when it exists or for another kind.
    virtual int create_video_subtitle(int kind) = 0;
    virtual int destory_video_subtitle() = 0;
    // Colour 0xRRGGBBAA; a null box keeps the overlay's frame.
    virtual int set_video_subtitle_attribute(const ZS_RECT* box, int font_effect, unsigned font_size,
                                             unsigned font_color) = 0;
    virtual int render_video_subtitle_text(const char* text, const ZS_RECT* location) = 0;
    virtual int render_video_subtitle_image(const uint8_t* data, int width, int height, const ZS_RECT* location) = 0;
};

class HeadlessVideoView : public VideoRenderTarget {
public:
    int render_video(const uint8_t* buffer, int buffer_len, int w, int h, int y, int u, int v) override;
    int refresh_video() override;
    int clear_video_view() override;
    int set_video_size_mode(int mode) override;
    int get_video_size_mode() override;
    int set_video_rect(ZS_RECT source, int own_buffer) override;
    int setup_TVout(int on) override;
    int detect_TVout() override;
    int create_video_subtitle(int kind) override;
    int destory_video_subtitle() override;
    int set_video_subtitle_attribute(const ZS_RECT* box, int font_effect, unsigned font_size,
                                     unsigned font_color) override;
    int render_video_subtitle_text(const char* text, const ZS_RECT* location) override;
    int render_video_subtitle_image(const uint8_t* data, int width, int height, const ZS_RECT* location) override;

    int frames() const;
    int refreshes() const;
    int clears() const;
    int width() const;
    int height() const;
    uint32_t checksum() const;  // FNV-1a over every picture, in order
    // The last picture's centre sample as 0xYYUUVV; 0 before any picture.
    uint32_t last_center_yuv() const;
    ZS_RECT rect() const;
    int tv_out() const;
    int subtitle_creates() const;
    int subtitle_destroys() const;
    std::string last_subtitle_text() const;  // "" after a clear
    int subtitle_texts() const;              // text calls with a text
    int subtitle_clears() const;             // text or picture calls without content
    // The last subtitle attributes: rectangle, font effect, size and colour.
    struct SubtitleAttributes {
        int rect[4];
        int font_effect, font_size, font_color;
    };
    SubtitleAttributes subtitle_attributes() const;

private:
    mutable std::mutex mutex_;
    int frames_ = 0, refreshes_ = 0, clears_ = 0, width_ = 0, height_ = 0;
    uint32_t checksum_ = 2166136261u;
    uint32_t center_ = 0;
    int mode_ = 0, tv_out_ = 0;
    ZS_RECT rect_ = {};
    int subtitle_creates_ = 0, subtitle_destroys_ = 0, subtitle_texts_ = 0, subtitle_clears_ = 0;
    SubtitleAttributes attributes_ = {};
    std::string subtitle_text_;
};
