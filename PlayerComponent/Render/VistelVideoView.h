// The view the player engine draws into. Its layer is an OpenGL ES drawable
// ("CAEAGLLayer"); it owns one ES2Renderer and forwards the engine's
// pictures to it on the engine's video-output thread, which touches the
// renderer only. On the main thread it keeps the source of the current
// video, shows subtitles as a label or an image view laid right above it in
// its superview, and moves itself into a window on an external screen for
// TV-out.
//
// The source, the private buffer and the renderer's presence are read by
// the output thread while the main thread may set a new source: a lock of the
// view keeps the two apart (taken before the renderer's own).
#pragma once

#include <memory>
#include <mutex>

#include "PlayerControl/VideoRenderTarget.h"
#include "Render/ES2Renderer.h"
#include "host/ui/eagl.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/view.h"

class VistelVideoView : public fnd::Subclass<VistelVideoView, ui::View>, public VideoRenderTarget {
public:
    static const fnd::Class& class_info();  // "VistelVideoView"

    // initWithFrame: the layer and the renderer made, the screens observed.
    explicit VistelVideoView(const ui::Rect& frame);
    ~VistelVideoView() override;

    int set_video_rect(ZS_RECT source, int own_buffer) override;
    int clear_video_view() override;
    int render_video(const uint8_t* buffer, int buffer_len, int w, int h, int y, int u, int v) override;
    int set_video_size_mode(int mode) override;
    int get_video_size_mode() override;
    int refresh_video() override;
    int detect_TVout() override;
    int setup_TVout(int on) override;
    int create_video_subtitle(int kind) override;
    int destory_video_subtitle() override;
    int set_video_subtitle_attribute(const ZS_RECT* box, int font_effect, unsigned font_size,
                                     unsigned font_color) override;
    int render_video_subtitle_image(const uint8_t* data, int width, int height, const ZS_RECT* location) override;
    int render_video_subtitle_text(const char* text, const ZS_RECT* location) override;

    void layoutSubviews() override;

    bool isMirror() const { return _isMirror != 0; }
    void setIsMirror(bool mirror) { _isMirror = mirror ? 1 : 0; }

    // What the view holds, for its owner and its tests.
    ES2Renderer* renderer() const { return render.get(); }
    const std::shared_ptr<ui::EAGLLayer>& glLayer() const { return gl_layer_; }
    const std::shared_ptr<ui::Label>& subtitleLabel() const { return subtitle_lable; }
    const std::shared_ptr<ui::ImageView>& subtitleImageView() const { return subtitle_imageview; }
    const std::shared_ptr<ui::Window>& tvWindow() const { return tv_window; }
    bool isTVoutRunning() const { return is_tvout_running != 0; }
    float wzoomScale() const { return wzoom; }
    float hzoomScale() const { return hzoom; }
    ZS_RECT videoSourceRect() {
        std::lock_guard<std::mutex> lock(source_lock);
        return video_src_rect;
    }
    // The process-wide TV-out switch (every new view sets it to 0).
    static int tvoutSwitch();

private:
    void _init();
    int update_TVout();
    void destory_TVout();
    void calc_zoom_scale();
    ui::Rect conv_frame_size(const ui::Rect& rect) const;
    int get_video_buffer_mempitch() const;
    void screenDidConnect();
    void screenDidDisconnect();
    // The style's font, colour and frame on the overlays (box null: their frames stay).
    void apply_subtitle_style(const ZS_RECT* box);
    void place_overlay(ui::View& overlay, const ZS_RECT* location);
    void free_buffer();
    std::vector<std::shared_ptr<ui::View>> overlays() const;

    std::mutex source_lock;  // render, video_src_rect, own_buffer, buffer
    std::unique_ptr<ES2Renderer> render;
    ZS_RECT video_rect = {};
    ZS_RECT video_src_rect = {};
    int own_buffer = 0;
    uint8_t* buffer = nullptr;
    int buffer_bytes = 0;
    int is_tvout_running = 0;
    std::shared_ptr<ui::Window> tv_window;
    std::shared_ptr<ui::View> org_SuperView;
    ui::Rect org_view_frame;
    std::shared_ptr<ui::Label> subtitle_lable;
    std::shared_ptr<ui::ImageView> subtitle_imageview;
    int subt_font_effect = 0;
    unsigned subt_font_size = 0;
    unsigned subt_font_color = 0;
    ZS_RECT subt_box = {};
    bool has_subt_box = false;
    float wzoom = 1, hzoom = 1;
    char _isMirror = 0;
    std::shared_ptr<ui::EAGLLayer> gl_layer_;
    std::weak_ptr<ui::Window> key_before_tv_;
};
