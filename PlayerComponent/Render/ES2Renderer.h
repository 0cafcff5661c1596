// The video view's OpenGL ES 2 renderer: its context, one framebuffer with
// the colour renderbuffer taken from the view's layer, and one render object
// for the engine's current pixel format (3 YUV420P, 7 NV12, 8 RGBA).
//
// render_lock keeps every frame, clear, framebuffer re-creation and render
// object replacement apart; inside it the context is made current on the
// calling thread and released again before the lock is left, so the engine's
// video-output thread and the main thread can take turns with it.
#pragma once

#include <GLES2/gl2.h>

#include <memory>
#include <mutex>

#include "Render/ESRendererDelegate.h"
#include "Render/EZVRenderBase.h"

namespace ui {
class EAGLContext;
class View;
}

class ES2Renderer : public ESRendererDelegate {
public:
    // A renderer drawing into the layer; null when no GL context can be made
    // current ("cannot create current gl context").
    static std::unique_ptr<ES2Renderer> initWithGLLayer(std::shared_ptr<ui::EAGLLayer> layer);
    ~ES2Renderer() override;
    ES2Renderer(const ES2Renderer&) = delete;
    ES2Renderer& operator=(const ES2Renderer&) = delete;

    int set_video_rect(ZS_RECT* video_rect, ZS_RECT* src_rect_name) override;
    int render_video(const uint8_t* buffer, int buffer_len, int w, int h, int y, int u, int v) override;
    int render_subtitle_pic(const uint8_t* buffer) override;
    int refresh_video() override;
    bool resizeFromLayer(const std::shared_ptr<ui::EAGLLayer>& layer) override;
    void set_video_rect(ZS_RECT* video_rect) override;
    int update_video_rect(ZS_RECT* video_rect, ZS_RECT* src_rect_name) override;
    int set_video_logo(ZS_RECT* rect, const uint8_t* logo_buffer_name, ZS_SIZE* logo_size_name) override;
    int set_video_logo() override;
    int set_video_subtitle(ZS_RECT* rect, const uint8_t* subtitle_buffer_name, ZS_SIZE* subtitle_size_name) override;
    int set_size_mode(int mode) override;
    int get_size_mode() override;

    // Draws opaque black.
    int clear_video_view();

    unsigned repeatUpdateCount() const { return _repeatUpdateCount; }
    void setRepeatUpdateCount(unsigned count) { _repeatUpdateCount = count; }
    ui::View* myParentView() const { return _myParentView; }
    void setMyParentView(ui::View* view) { _myParentView = view; }
    int backingWidth() const { return _backingWidth; }
    int backingHeight() const { return _backingHeight; }

private:
    ES2Renderer() = default;
    bool createFramebuffer(const std::shared_ptr<ui::EAGLLayer>& layer);
    void destroyFramebuffer();
    bool prepareOpenGLContext();
    bool postDrawVideoFrame();
    // Leaves the context current on no thread.
    void releaseOpenGLContext();

    std::mutex render_lock;
    int render_lock_flag = 0;
    int size_mode = 0;
    std::shared_ptr<ui::EAGLContext> _context;
    std::shared_ptr<ui::EAGLLayer> _glLayer;
    int _backingWidth = 0, _backingHeight = 0;
    GLuint _defaultFramebuffer = 0, _colorRenderBuffer = 0;
    std::unique_ptr<EZVRenderBase> _renderObject;
    unsigned _repeatUpdateCount = 0;
    ui::View* _myParentView = nullptr;
};
