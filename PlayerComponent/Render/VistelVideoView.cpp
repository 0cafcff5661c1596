/*
 * Shows video through an ES2Renderer on the view's own GL layer, with a text label and an image
 * view as subtitle overlays, and can move itself to a window on an external screen. A new source
 * goes through set_video_rect, after which render_video passes each picture on; source_lock keeps
 * those two, refresh_video and the renderer's destruction apart. On the main screen the overlays
 * are siblings above the view, but for the move to the external screen they become its children
 * and travel with it. Screen notifications and setup_TVout both lead to update_TVout, which undoes
 * the present arrangement before making the next.
 */
#include "Render/VistelVideoView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "QN/qnzv_log.h"
#include "download_engine/platform/zs_memory.h"
#include "host/foundation/notification_center.h"
#include "host/ui/application.h"
#include "host/ui/device.h"
#include "host/ui/screen.h"

namespace {

// One switch for all views in the process; _init sets it back to 0 whenever a view is made.
int g_tvout_switch = 0;  // main thread

ui::Rect frame_of(const ZS_RECT& r) {
    return ui::Rect(float(r.left), float(r.top), float(r.right - r.left), float(r.bottom - r.top));
}

// The text subtitle's label: its frame is the subtitle area, and its lines
// stand on the area's foot (a little above it), where a viewer reads them,
// not in its middle.
class SubtitleLineLabel : public fnd::Subclass<SubtitleLineLabel, ui::Label> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<SubtitleLineLabel, ui::Label>("VistelSubtitleLabel");
        return cls;
    }
    static constexpr float kFootMargin = 12;
    using Subclass::Subclass;
    // Keeps the size the base class measured and moves only y. In bounds 100 high starting at 0,
    // text 40 high starts at 100 - 12 - 40 = 48; text 95 high would start at -7 and is held at the
    // top, 0.
    ui::Rect textRectForBounds(const ui::Rect& bounds) const override {
        ui::Rect r = ui::Label::textRectForBounds(bounds);
        r.origin.y = std::max(bounds.origin.y, bounds.max_y() - kFootMargin - r.size.height);
        return r;
    }
};

std::string describe(const ui::Rect& r) {
    char text[96];
    std::snprintf(text, sizeof text, "{{%g, %g}, {%g, %g}}", r.origin.x, r.origin.y, r.size.width, r.size.height);
    return text;
}

}  // namespace

const fnd::Class& VistelVideoView::class_info() {
    static const fnd::Class cls = fnd::Class::make<VistelVideoView, ui::View>("VistelVideoView");
    return cls;
}

// The base class receives a GL layer as the view's layer, and gl_layer_ is the same object under
// its own type. Scale and frame, and the drawable properties in _init, are set before the renderer
// gets the layer, because the drawable's size and colour format come from it.
VistelVideoView::VistelVideoView(const ui::Rect& frame) : Subclass(std::make_shared<ui::EAGLLayer>()) {
    gl_layer_ = std::static_pointer_cast<ui::EAGLLayer>(layerRef());
    gl_layer_->setContentsScale(ui::Screen::main().scale());
    setFrame(frame);
    _init();
}

int VistelVideoView::tvoutSwitch() { return g_tvout_switch; }

void VistelVideoView::_init() {
    gl_layer_->setOpaque(true);
    gl_layer_->setDrawableProperties(ui::EAGLDrawableProperties{false, ui::kEAGLColorFormatRGBA8});
    qnzv_log_info(PAGE_PLAYER, "The render view frame size is : %s bound size is : %s", describe(frame()).c_str(),
                  describe(bounds()).c_str());
    render = ES2Renderer::initWithGLLayer(gl_layer_);
    if (render) render->setMyParentView(this);
    wzoom = hzoom = 1.0f;
    is_tvout_running = 0;
    g_tvout_switch = 0;
    auto& center = fnd::NotificationCenter::default_center();
    // The callbacks capture this, so they are registered under this as owner and the destructor
    // removes them by it.
    center.add_observer(ui::kScreenDidConnect, nullptr, [this](const fnd::Notification&) { screenDidConnect(); },
                        this);
    center.add_observer(ui::kScreenDidDisconnect, nullptr,
                        [this](const fnd::Notification&) { screenDidDisconnect(); }, this);
    // Has to follow the renderer's creation, since the mode is passed straight to it and not kept
    // in the view.
    set_video_size_mode(1);
    _isMirror = 0;
}

// Observers go first, so no screen notification can reach a half-destroyed view. The overlays may
// be siblings held by the superview, so they must be taken out explicitly. The renderer and buffer
// go under the lock, after any render_video still running has finished.
VistelVideoView::~VistelVideoView() {
    fnd::NotificationCenter::default_center().remove_observer(this);
    destory_TVout();
    for (const auto& overlay : overlays()) overlay->removeFromSuperview();
    subtitle_lable.reset();
    subtitle_imageview.reset();
    std::lock_guard<std::mutex> lock(source_lock);
    render.reset();
    free_buffer();
}

void VistelVideoView::free_buffer() {
    if (buffer != nullptr) zs_free(buffer);
    buffer = nullptr;
    buffer_bytes = 0;
}

// Layout is where the view's size changes take effect, so the framebuffer is made again here to
// match the layer.
void VistelVideoView::layoutSubviews() {
    if (render) render->resizeFromLayer(gl_layer_);
}

// Starts a new source: the old buffer is dropped, the renderer is told the new rectangle, and with
// own set the view allocates a zeroed RGBA picture to draw from. Returns 0 on success, otherwise
// the renderer's or the allocator's answer, or 1.
int VistelVideoView::set_video_rect(ZS_RECT source, int own) {
    std::lock_guard<std::mutex> lock(source_lock);
    video_src_rect = source;
    video_rect = source;
    free_buffer();
    if (!render) return 1;
    render->setRepeatUpdateCount(0);
    const int answer = render->set_video_rect(&video_rect, &video_src_rect);
    if (answer != 0) return answer;
    own_buffer = own;
    if (own_buffer) {
        // A 1920 x 1080 source needs 8294400 bytes. An empty or inverted rectangle is refused, and
        // so is a size beyond INT32_MAX, because buffer_bytes is an int.
        const long bytes = 4L * (source.right - source.left) * (source.bottom - source.top);
        void* block = nullptr;
        const int result = bytes > 0 && bytes <= INT32_MAX ? zs_malloc(static_cast<uint32_t>(bytes), &block) : 1;
        if (result != 0 || block == nullptr) {
            // Without its buffer the source cannot be drawn, so the renderer is given up, and
            // later calls to render_video return 1.
            render.reset();
            return result != 0 ? result : 1;
        }
        std::memset(block, 0, static_cast<size_t>(bytes));
        buffer = static_cast<uint8_t*>(block);
        buffer_bytes = static_cast<int>(bytes);
    }
    return 0;
}

int VistelVideoView::clear_video_view() { return render ? render->clear_video_view() : 1; }

// Bytes in one RGBA row of the source: 1280 pixels give 5120.
int VistelVideoView::get_video_buffer_mempitch() const { return 4 * (video_src_rect.right - video_src_rect.left); }

// The view's own buffer takes precedence over the caller's bytes. The result tells whether there
// is a renderer, not whether the picture was drawn.
int VistelVideoView::render_video(const uint8_t* bytes, int length, int w, int h, int y, int u, int v) {
    std::lock_guard<std::mutex> lock(source_lock);
    if (!render) return 1;
    if (own_buffer && buffer != nullptr) {
        render->render_video(buffer, buffer_bytes, w, h, y, u, v);
    } else if (bytes != nullptr && length >= get_video_buffer_mempitch()) {
        render->render_video(bytes, length, w, h, y, u, v);
    }
    return 0;
}

int VistelVideoView::set_video_size_mode(int mode) { return render ? render->set_size_mode(mode) : 1; }
int VistelVideoView::get_video_size_mode() { return render ? render->get_size_mode() : -1; }
int VistelVideoView::refresh_video() {
    std::lock_guard<std::mutex> lock(source_lock);
    return render ? render->refresh_video() : 1;
}

int VistelVideoView::detect_TVout() { return ui::Screen::screens().size() > 1 ? 1 : 0; }

// The switch is stored in every case, but switching off while nothing runs on the external screen
// leaves the views alone.
int VistelVideoView::setup_TVout(int on) {
    g_tvout_switch = on;
    if (on || is_tvout_running) update_TVout();
    return 0;
}

// The returned list holds shared ownership, so an overlay survives being taken from one parent and
// given to another.
std::vector<std::shared_ptr<ui::View>> VistelVideoView::overlays() const {
    std::vector<std::shared_ptr<ui::View>> list;
    if (subtitle_lable) list.push_back(subtitle_lable);
    if (subtitle_imageview) list.push_back(subtitle_imageview);
    return list;
}

// Kind 1 makes the image overlay and kind 0 the text label; an existing one or another kind gives
// -1. Without a superview the overlay is still made and kept, just not attached.
int VistelVideoView::create_video_subtitle(int kind) {
    std::shared_ptr<ui::View> made;
    if (kind == 1) {
        if (subtitle_imageview) return -1;
        subtitle_imageview = std::make_shared<ui::ImageView>(ui::Rect());
        subtitle_imageview->setBackgroundColor(ui::Color::clear());
        subtitle_imageview->setContentMode(ui::ContentMode::scale_to_fill);
        made = subtitle_imageview;
    } else if (kind == 0) {
        if (subtitle_lable) return -1;
        subtitle_lable = std::make_shared<SubtitleLineLabel>(ui::Rect(0, 0, 200, 50));
        subtitle_lable->setBackgroundColor(ui::Color::clear());
        subtitle_lable->setTextAlignment(ui::TextAlignment::center);
        // Zero lines means no limit, so long subtitles can wrap.
        subtitle_lable->setNumberOfLines(0);
        subtitle_lable->setFont(ui::Font::named("Academy Engraved LET", 32));
        subtitle_lable->setShadowColor(ui::Color::black());
        subtitle_lable->setShadowOffset(ui::Size{2, 2});
        made = subtitle_lable;
    } else {
        return -1;
    }
    if (auto super = superview()) super->insertSubviewAboveSubview(made, this);
    return 0;
}

int VistelVideoView::destory_video_subtitle() {
    for (const auto& overlay : overlays()) overlay->removeFromSuperview();
    subtitle_lable.reset();
    subtitle_imageview.reset();
    return 0;
}

// The location is in main-screen coordinates and is scaled when the external screen is in use.
// Null leaves the overlay where it is.
void VistelVideoView::place_overlay(ui::View& overlay, const ZS_RECT* location) {
    if (location != nullptr) overlay.setFrame(conv_frame_size(frame_of(*location)));
}

// The zoom is worked out first because both the frames and the font size depend on it.
void VistelVideoView::apply_subtitle_style(const ZS_RECT* box) {
    calc_zoom_scale();
    if (subtitle_lable) {
        place_overlay(*subtitle_lable, box);
        // The smaller zoom keeps the text within both directions: size 20 with zooms 2.67 and 2.25
        // becomes 45.
        const float size = static_cast<float>(subt_font_size) * std::min(wzoom, hzoom);
        subtitle_lable->setFont(subt_font_effect == 0   ? ui::Font::system(size)
                                : subt_font_effect == 1 ? ui::Font::bold_system(size)
                                                        : ui::Font::italic_system(size));
        // Red is in the top byte and alpha in the lowest: 0xFF000080 is red at about half opacity.
        const unsigned c = subt_font_color;
        subtitle_lable->setTextColor(ui::Color::rgba(float((c >> 24) & 0xFF) / 255.f, float((c >> 16) & 0xFF) / 255.f,
                                                     float((c >> 8) & 0xFF) / 255.f, float(c & 0xFF) / 255.f));
    }
    if (subtitle_imageview) place_overlay(*subtitle_imageview, box);
}

// The values are stored as well as applied, so update_TVout can apply them again after a move. A
// null box keeps the stored one and leaves the frames unchanged.
int VistelVideoView::set_video_subtitle_attribute(const ZS_RECT* box, int effect, unsigned size, unsigned colour) {
    subt_font_effect = effect;
    subt_font_size = size;
    subt_font_color = colour;
    if (box != nullptr) {
        subt_box = *box;
        has_subt_box = true;
    }
    apply_subtitle_style(box);
    return 0;
}

// Creates the image overlay on first use, then shows it and hides the text label. Missing data or
// an empty size clears the picture.
int VistelVideoView::render_video_subtitle_image(const uint8_t* data, int width, int height, const ZS_RECT* location) {
    if (!subtitle_imageview) create_video_subtitle(1);
    if (data != nullptr && width > 0 && height > 0) {
        // Premultiplied RGBA, alpha last, 4 x width bytes a row: the toolkit's pixels are ARGB32.
        auto picture = ui::Bitmap::make(width, height);
        // Bytes 10 20 30 FF (hex) become the pixel 0xFF102030. The target row is found by the
        // bitmap's stride, which need not be 4 x width.
        for (int y = 0; y < height; ++y) {
            const uint8_t* src = data + static_cast<size_t>(y) * width * 4;
            auto* dst = reinterpret_cast<uint32_t*>(picture->pixels.data() + static_cast<size_t>(y) * picture->stride);
            for (int x = 0; x < width; ++x, src += 4)
                dst[x] = (uint32_t(src[3]) << 24) | (uint32_t(src[0]) << 16) | (uint32_t(src[1]) << 8) | src[2];
        }
        subtitle_imageview->setImage(ui::Image::with_bitmap(picture));
    } else {
        subtitle_imageview->setImage(nullptr);
    }
    place_overlay(*subtitle_imageview, location);
    subtitle_imageview->setHidden(false);
    if (subtitle_lable) subtitle_lable->setHidden(true);
    return 0;
}

// The counterpart for text: the label is made on first use and shown, and the image overlay is
// hidden. Null counts as empty text.
int VistelVideoView::render_video_subtitle_text(const char* text, const ZS_RECT* location) {
    if (!subtitle_lable) create_video_subtitle(0);
    subtitle_lable->setText(fnd::UString(text != nullptr ? text : ""));
    place_overlay(*subtitle_lable, location);
    subtitle_lable->setHidden(false);
    if (subtitle_imageview) subtitle_imageview->setHidden(true);
    return 0;
}

// The main screen's longer side is set against the external window's width, so the result is the
// same in portrait and landscape. Both factors are 1 while the external screen is not in use.
void VistelVideoView::calc_zoom_scale() {
    wzoom = hzoom = 1.0f;
    if (!is_tvout_running || !tv_window) return;
    const ui::Rect main = ui::Screen::main().bounds();
    float longer = std::max(main.size.width, main.size.height), shorter = std::min(main.size.width, main.size.height);
    // Screens 480 or 960 long both count as 480 x 320, so a 1280 x 720 window gives zooms of about
    // 2.67 and 2.25.
    if (std::fabs(longer - 480) < 1e-6 || std::fabs(longer - 960) < 1e-6) longer = 480, shorter = 320;
    const ui::Rect tv = tv_window->bounds();
    wzoom = tv.size.width / longer;
    hzoom = tv.size.height / shorter;
}

ui::Rect VistelVideoView::conv_frame_size(const ui::Rect& r) const {
    if (!is_tvout_running || !tv_window) return r;
    return ui::Rect(r.origin.x * wzoom, r.origin.y * hzoom, r.size.width * wzoom, r.size.height * hzoom);
}

// Returns to the main screen first, then moves out again if the switch is on and a second screen
// is present. Returns 1 when the view ends up on the external screen, otherwise 0.
int VistelVideoView::update_TVout() {
    // Moving back can hand this view's last owner to its old superview, which may be
    // gone already: the view lives until the move is over (none while it is destroyed).
    const std::shared_ptr<fnd::Object> keep = weak_from_this().lock();
    destory_TVout();
    is_tvout_running = 0;
    const auto screens = ui::Screen::screens();
    const ZS_RECT* box = has_subt_box ? &subt_box : nullptr;
    if (g_tvout_switch && screens.size() > 1) {
        const std::shared_ptr<ui::Screen>& screen = screens.back();
        const ui::ScreenMode mode = screen->availableModes().back();
        screen->setCurrentMode(mode);
        // Noted before the new window becomes key, so that destory_TVout can give the key status
        // back.
        if (ui::Window* key = ui::Application::shared().keyWindow())
            key_before_tv_ = std::static_pointer_cast<ui::Window>(key->shared_from_this());
        tv_window = std::make_shared<ui::Window>(ui::Rect(ui::Point{}, mode.size));
        ui::setWindowScreen(*tv_window, screen);
        tv_window->setStatusBarHidden(true);  // an external screen shows no status bar
        tv_window->makeKeyAndVisible();
        tv_window->setBounds(screen->bounds());
        tv_window->setFrame(screen->bounds());
        tv_window->setHidden(false);
        // Frame and superview must be saved before the lines below overwrite the one and the move
        // changes the other.
        org_view_frame = frame();
        org_SuperView = superview();
        setBounds(tv_window->bounds());
        setFrame(tv_window->bounds());
        // calc_zoom_scale looks at this flag and at tv_window, so both have to be set before it
        // runs.
        is_tvout_running = 1;
        calc_zoom_scale();
        const auto moving = overlays();
        // As children the overlays follow this view into the window.
        for (const auto& overlay : moving) addSubview(overlay);
        if (!moving.empty()) apply_subtitle_style(box);
        tv_window->addSubview(std::static_pointer_cast<ui::View>(shared_from_this()));
        return 1;
    }
    // Back on the main screen the overlays become siblings above this view again, and their frames
    // and fonts are applied at zoom 1.
    const auto moving = overlays();
    if (auto super = superview())
        for (const auto& overlay : moving) super->insertSubviewAboveSubview(overlay, this);
    if (!moving.empty()) apply_subtitle_style(box);
    calc_zoom_scale();
    if (subtitle_lable) apply_subtitle_style(box);
    return 0;
}

void VistelVideoView::destory_TVout() {
    // The members are taken first: releasing the window or the old superview may release this view.
    const std::shared_ptr<ui::Window> window = std::move(tv_window);
    const std::shared_ptr<ui::View> super = std::move(org_SuperView);
    const std::shared_ptr<ui::Window> before = key_before_tv_.lock();
    key_before_tv_.reset();
    // The window's last subview gets the saved frame and goes back to the saved superview, or is
    // merely detached when there was none.
    if (window && !window->subviews().empty()) {
        std::shared_ptr<ui::View> view = window->subviews().back();
        view->setFrame(org_view_frame);
        if (super) {
            // Behind the first sibling's successors: at index 1 once there are two.
            if (super->subviews().size() < 2) super->addSubview(view);
            else super->insertSubviewAtIndex(view, 1);
        } else {
            view->removeFromSuperview();
        }
    }
    // Happens only when there was an external window and the earlier key window still exists.
    if (window && before) before->makeKeyAndVisible();
}

// With _isMirror set, a new screen turns the switch on by itself; otherwise it is used only if the
// switch was already on.
void VistelVideoView::screenDidConnect() {
    if (_isMirror) setup_TVout(1);
    else update_TVout();
}

// The rebuild brings the view home, or moves it to another external screen if one remains and the
// switch is on.
void VistelVideoView::screenDidDisconnect() { update_TVout(); }
