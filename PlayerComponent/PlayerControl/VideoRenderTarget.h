// The video view as the media player calls it: pictures from the engine's
// video-output thread, the size mode, the rectangle, TV-out and the subtitle
// layer. HeadlessVideoView records what it is asked to show.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

struct VideoRect {
    int x, y, width, height;
};

class VideoRenderTarget {
public:
    virtual ~VideoRenderTarget() = default;
    // A YUV 4:2:0 picture of w x h with its three pitches.
    virtual void render_video(const uint8_t* buffer, int buffer_len, int w, int h, int y, int u, int v) = 0;
    virtual void refresh_video() = 0;  // draws the last picture again
    virtual void clear_video_view() = 0;
    virtual void set_video_size_mode(int mode) = 0;
    virtual int get_video_size_mode() = 0;
    virtual void set_video_rect(const VideoRect& rect, int own_buffer) = 0;
    virtual void setup_TVout(int on) = 0;
    virtual int detect_TVout() = 0;
    // The subtitle layer: 0 text, 1 picture.
    virtual void create_video_subtitle(int kind) = 0;
    virtual void destory_video_subtitle() = 0;
    virtual void set_video_subtitle_attribute(const int rect[4], int font_effect, int font_size, int font_color) = 0;
    virtual void render_video_subtitle_text(const char* text, const int* rect) = 0;
    virtual void render_video_subtitle_image(const uint8_t* data, int width, int height, const int* rect) = 0;
};

class HeadlessVideoView : public VideoRenderTarget {
public:
    void render_video(const uint8_t* buffer, int buffer_len, int w, int h, int y, int u, int v) override;
    void refresh_video() override;
    void clear_video_view() override;
    void set_video_size_mode(int mode) override;
    int get_video_size_mode() override;
    void set_video_rect(const VideoRect& rect, int own_buffer) override;
    void setup_TVout(int on) override;
    int detect_TVout() override;
    void create_video_subtitle(int kind) override;
    void destory_video_subtitle() override;
    void set_video_subtitle_attribute(const int rect[4], int font_effect, int font_size, int font_color) override;
    void render_video_subtitle_text(const char* text, const int* rect) override;
    void render_video_subtitle_image(const uint8_t* data, int width, int height, const int* rect) override;

    int frames() const;
    int refreshes() const;
    int clears() const;
    int width() const;
    int height() const;
    uint32_t checksum() const;  // FNV-1a over every picture, in order
    // The last picture's centre sample as 0xYYUUVV; 0 before any picture.
    uint32_t last_center_yuv() const;
    VideoRect rect() const;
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
    VideoRect rect_ = {};
    int subtitle_creates_ = 0, subtitle_destroys_ = 0, subtitle_texts_ = 0, subtitle_clears_ = 0;
    SubtitleAttributes attributes_ = {};
    std::string subtitle_text_;
};
