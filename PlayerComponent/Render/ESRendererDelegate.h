// The renderer as the video view talks to it: the source of a new video,
// pictures, the drawable's size after layout, and the size mode.
#pragma once

#include <cstdint>
#include <memory>

#include "PlayerControl/VideoRenderTarget.h"

namespace ui {
class EAGLLayer;
}

class ESRendererDelegate {
public:
    virtual ~ESRendererDelegate() = default;
    // A new video: the render object for the engine's current pixel format.
    virtual int set_video_rect(ZS_RECT* video_rect, ZS_RECT* src_rect_name) = 0;
    virtual int render_video(const uint8_t* buffer, int buffer_len, int w, int h, int y, int u, int v) = 0;
    virtual int render_subtitle_pic(const uint8_t* buffer) = 0;
    virtual int refresh_video() = 0;
    // Re-creates the framebuffer at the layer's size.
    virtual bool resizeFromLayer(const std::shared_ptr<ui::EAGLLayer>& layer) = 0;
    virtual void set_video_rect(ZS_RECT* video_rect) = 0;
    virtual int update_video_rect(ZS_RECT* video_rect, ZS_RECT* src_rect_name) = 0;
    virtual int set_video_logo(ZS_RECT* rect, const uint8_t* logo_buffer_name, ZS_SIZE* logo_size_name) = 0;
    virtual int set_video_logo() = 0;
    virtual int set_video_subtitle(ZS_RECT* rect, const uint8_t* subtitle_buffer_name, ZS_SIZE* subtitle_size_name) = 0;
    virtual int set_size_mode(int mode) = 0;
    virtual int get_size_mode() = 0;
};
