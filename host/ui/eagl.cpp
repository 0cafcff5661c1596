/*
 * Draws OpenGL ES 2 without a window and turns presented frames into the contents of a layer. The
 * calls run in a fixed order: setCurrentContext, a renderbuffer bound by the caller,
 * renderbufferStorage to size it and note its layer, then presentRenderbuffer after drawing.
 * Presenting reads the pixels back on the drawing thread, converts them and passes them to
 * deliver, which leaves them under the layer's mutex for show_pending on the main loop. Contexts
 * share one lazily made display, while the record of the current context is kept per thread.
 */
#include "host/ui/eagl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "host/foundation/dispatch.h"

namespace ui {

const fnd::Class& EAGLLayer::class_info() {
    // The count is also asked by name, by code that does not link this drawable (a screen script's wait).
    static const fnd::Class cls = fnd::Class::make<EAGLLayer, Layer>("CAEAGLLayer", [](auto& ops) {
        ops.def("presentedFrames", [](EAGLLayer& self) {
            return fnd::Value(static_cast<unsigned long long>(self.presentedFrames()));
        });
    });
    return cls;
}

const fnd::Class& EAGLContext::class_info() {
    static const fnd::Class cls = fnd::Class::make<EAGLContext>("EAGLContext");
    return cls;
}

// Keeps one picture and at most one queued call, so a fast presenter cannot fill the main loop.
// Three presents before the loop runs leave presented_ at 3 and one call, which shows frame 3;
// frames 1 and 2 are dropped.
void EAGLLayer::deliver(std::shared_ptr<const Bitmap> picture) {
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_ = std::move(picture);
        // Counted under the lock so that the number always belongs to the picture in pending_.
        pending_frame_ = ++presented_;
        post = !posted_;
        posted_ = true;
    }
    if (!post) return;
    // The queued call holds the layer weakly: a layer released before the loop gets to it is
    // skipped, not kept alive.
    std::weak_ptr<EAGLLayer> weak = std::static_pointer_cast<EAGLLayer>(shared_from_this());
    const bool queued = fnd::dispatch_main_async([weak] {
        if (auto layer = weak.lock()) layer->show_pending();
    });
    if (!queued) {
        std::lock_guard<std::mutex> lock(mutex_);
        posted_ = false;  // no main loop: the next present tries again
    }
}

void EAGLLayer::show_pending() {
    std::shared_ptr<const Bitmap> picture;
    uint64_t frame = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        picture = std::move(pending_);
        frame = pending_frame_;
        // Cleared in the same locked step that takes the picture. A present arriving after it
        // posts a new call; cleared any later, that picture could sit in pending_ with no call to
        // show it.
        posted_ = false;
    }
    if (!picture) return;
    // Runs outside the lock, so presenting threads do not wait while the contents change.
    setContents(Image::with_bitmap(std::move(picture), contentsScale()));
    // Set before the callback, which therefore already sees its own frame in shownFrames().
    shown_ = frame;
    if (did_change_) did_change_(frame);
}

namespace {

// The process-wide display: made once, never terminated.
struct Display {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;  // null: contexts without a config, current on no surface
    std::string renderer;
};

// Matches whole words in a space-separated list: "EGL_EXT_device" is not found in
// "EGL_EXT_device_enumeration", because the character after the match is neither a space nor the
// end. A null list has no extensions.
bool has_extension(const char* list, const char* name) {
    if (list == nullptr) return false;
    const size_t n = std::strlen(name);
    for (const char* p = std::strstr(list, name); p != nullptr; p = std::strstr(p + n, name))
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    return false;
}

// The software device when EGL lists one; else the surfaceless platform
// with the software rasteriser forced (the variable is read when the driver loads).
EGLDisplay software_display() {
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto get_platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get_platform_display == nullptr) return EGL_NO_DISPLAY;
    if (has_extension(client, "EGL_EXT_device_enumeration") && has_extension(client, "EGL_EXT_platform_device")) {
        auto query_devices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
        auto query_string =
            reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
        // Only the first 16 devices are looked at; with no software device among them the
        // surfaceless platform below is used.
        EGLDeviceEXT devices[16];
        EGLint count = 0;
        if (query_devices != nullptr && query_string != nullptr && query_devices(16, devices, &count))
            for (EGLint i = 0; i < count; ++i)
                if (has_extension(query_string(devices[i], EGL_EXTENSIONS), "EGL_MESA_device_software"))
                    return get_platform_display(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
    }
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    return get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

// The result of the first call stays for the whole process, a failure included: display is then
// EGL_NO_DISPLAY, which callers must test. The object is never deleted, so contexts destroyed late
// in the process can still reach it.
const Display& display() {
    static const Display* shared = [] {
        auto* d = new Display();
        EGLDisplay dpy = software_display();
        EGLint major = 0, minor = 0;
        if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, &major, &minor)) return d;
        const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                 EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_NONE};
        EGLint found = 0;
        EGLConfig config = nullptr;
        if (!eglChooseConfig(dpy, wanted, &config, 1, &found) || found < 1) config = nullptr;
        const char* extensions = eglQueryString(dpy, EGL_EXTENSIONS);
        // Without a config, a context needs both extensions: one to be created with no config, the
        // other to be made current with no surface.
        if (config == nullptr && (!has_extension(extensions, "EGL_KHR_no_config_context") ||
                                  !has_extension(extensions, "EGL_KHR_surfaceless_context")))
            return d;
        d->display = dpy;
        d->config = config;
        return d;
    }();
    return *shared;
}

// Follows setCurrentContext only; a direct eglMakeCurrent would leave it out of step. It does not
// own the context.
thread_local EAGLContext* t_current = nullptr;

uint32_t premultiplied_argb(const uint8_t* rgba) {
    const uint32_t a = rgba[3];
    // Division rounds down, so no colour exceeds its alpha: bytes 200, 100, 50 with alpha 128 give
    // 100, 50, 25, the word 0x80643219.
    const uint32_t r = rgba[0] * a / 255, g = rgba[1] * a / 255, b = rgba[2] * a / 255;
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// GL's rows of RGBA bytes, the first the bottom one, become in place the
// layer's rows of premultiplied 0xAARRGGBB words, the first the top one:
// rows y and h - 1 - y trade places as they are turned.
void flip_to_premultiplied_argb(uint8_t* pixels, int w, int h) {
    const size_t row = static_cast<size_t>(w) * 4;
    // The middle row of an odd height meets itself and must still be converted, hence <=: with h =
    // 3 the pairs are 0 and 2, then 1 and 1.
    for (int top = 0, bottom = h - 1; top <= bottom; ++top, --bottom) {
        uint8_t* up = pixels + static_cast<size_t>(top) * row;
        uint8_t* down = pixels + static_cast<size_t>(bottom) * row;
        for (size_t x = 0; x < row; x += 4) {
            // Both pixels are read before either is written, since each lands in the other's
            // place.
            const uint32_t from_up = premultiplied_argb(up + x);
            const uint32_t from_down = premultiplied_argb(down + x);
            std::memcpy(up + x, &from_down, 4);
            if (down != up) std::memcpy(down + x, &from_up, 4);
        }
    }
}

}  // namespace

EAGLContext::EAGLContext() = default;

std::shared_ptr<EAGLContext> EAGLContext::initWithAPI(int api) {
    const Display& d = display();
    if (api != kEAGLRenderingAPIOpenGLES2 || d.display == EGL_NO_DISPLAY) return nullptr;
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return nullptr;
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    // No share context is given, so renderbuffer names are private to each context, as the
    // storage_ map assumes.
    EGLContext context = eglCreateContext(d.display, d.config != nullptr ? d.config : EGL_NO_CONFIG_KHR,
                                          EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) return nullptr;
    auto c = std::make_shared<EAGLContext>();
    c->context_ = context;
    if (d.config != nullptr) {
        const EGLint size[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        EGLSurface surface = eglCreatePbufferSurface(d.display, d.config, size);
        // A failed pbuffer is not an error here; setCurrentContext then tries with no surface.
        c->surface_ = surface != EGL_NO_SURFACE ? surface : nullptr;
    }
    return c;
}

EAGLContext::~EAGLContext() {
    const Display& d = display();
    // Released first, or t_current would dangle and EGL would put off destroying a context still
    // current.
    if (t_current == this) setCurrentContext(nullptr);
    if (surface_ != nullptr) eglDestroySurface(d.display, static_cast<EGLSurface>(surface_));
    if (context_ != nullptr) eglDestroyContext(d.display, static_cast<EGLContext>(context_));
}

bool EAGLContext::setCurrentContext(EAGLContext* context) {
    const Display& d = display();
    // With no display there is nothing to release, so null succeeds and any context fails.
    if (d.display == EGL_NO_DISPLAY) return context == nullptr;
    bool made;
    if (context == nullptr) {
        made = eglMakeCurrent(d.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    } else {
        EGLSurface surface = context->surface_ != nullptr ? static_cast<EGLSurface>(context->surface_) : EGL_NO_SURFACE;
        made = eglMakeCurrent(d.display, surface, surface, static_cast<EGLContext>(context->context_));
    }
    // After a refusal the earlier record stands.
    if (made) t_current = context;
    return made;
}

EAGLContext* EAGLContext::currentContext() { return t_current; }

std::string EAGLContext::rendererName() {
    static const std::string name = [] {
        auto probe = initWithAPI(kEAGLRenderingAPIOpenGLES2);
        if (!probe) return std::string();
        EAGLContext* before = t_current;
        if (!setCurrentContext(probe.get())) return std::string();
        const GLubyte* text = glGetString(GL_RENDERER);
        std::string result = text != nullptr ? reinterpret_cast<const char*>(text) : "";
        // The caller's context comes back before probe is destroyed; otherwise its destructor
        // would leave the thread with none.
        setCurrentContext(before);
        return result;
    }();
    return name;
}

bool EAGLContext::renderbufferStorage(unsigned target, const std::shared_ptr<EAGLLayer>& drawable) {
    // GL calls act on the thread's current context, so this one must be current or another's
    // renderbuffer would be changed.
    if (t_current != this || target != GL_RENDERBUFFER || !drawable) return false;
    GLint name = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &name);
    if (name == 0) return false;
    const Rect b = drawable->bounds();
    const float scale = drawable->contentsScale();
    // Rounded to the nearest pixel: 100.3 points at scale 2 make 201. A size of 0 is recorded too,
    // but presenting it fails.
    const int width = std::max(0, static_cast<int>(std::lround(b.size.width * scale)));
    const int height = std::max(0, static_cast<int>(std::lround(b.size.height * scale)));
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, width, height);
    if (glGetError() != GL_NO_ERROR) return false;
    // Replaces any earlier entry for this name. Presenting uses the size noted here, so after the
    // layer's bounds or scale change this method must be called again.
    storage_[static_cast<unsigned>(name)] = Storage{drawable, width, height};
    return true;
}

bool EAGLContext::presentRenderbuffer(unsigned target) {
    if (t_current != this || target != GL_RENDERBUFFER) return false;
    GLint name = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &name);
    auto it = storage_.find(static_cast<unsigned>(name));
    if (it == storage_.end()) return false;
    // The map does not keep the layer alive; once it is gone, presenting returns false.
    std::shared_ptr<EAGLLayer> layer = it->second.layer.lock();
    const int w = it->second.width, h = it->second.height;
    if (!layer || w <= 0 || h <= 0) return false;
    // Read straight into the picture (its rows are w * 4 bytes, as GL packs
    // them) and turned into the layer's form where it lies: no second copy
    // of every frame.
    auto picture = Bitmap::make(w, h);
    if (picture->stride != w * 4) return false;
    // A larger alignment set by the caller could pad rows past the picture's end: at 8, a row 3
    // pixels wide takes 16 bytes, not 12.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, picture->pixels.data());
    if (glGetError() != GL_NO_ERROR) return false;
    flip_to_premultiplied_argb(picture->pixels.data(), w, h);
    layer->deliver(std::move(picture));
    return true;
}

}  // namespace ui
