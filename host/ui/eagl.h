// The OpenGL ES drawable: a layer of class "CAEAGLLayer" whose colour
// renderbuffer an EAGLContext fills, and the context itself: OpenGL ES 2 on
// one process-wide Mesa EGL display on the software device (llvmpipe, the
// same on every machine, whatever render nodes exist), with no window
// surface: a context draws into framebuffer objects only, current on a 1 x 1
// pbuffer where the display has a config for one, else on no surface.
//
// A context is current on one thread at a time (EGL binds it to the thread
// that makes it current): make it current before drawing, release it
// (setCurrentContext(nullptr)) before another thread may take it. The display
// is never terminated: the driver stays loaded until the process ends.
//
// renderbufferStorage gives the bound renderbuffer RGBA8 storage of the
// layer's bounds x contents scale in pixels; presentRenderbuffer reads the
// bound framebuffer back, top row first, as premultiplied ARGB32 and posts it
// to the main loop, where the newest picture becomes the layer's contents.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "host/foundation/object.h"
#include "host/ui/image.h"
#include "host/ui/layer.h"

namespace ui {

inline constexpr const char* kEAGLColorFormatRGBA8 = "EAGLColorFormatRGBA8";

struct EAGLDrawableProperties {
    bool retainedBacking = false;
    std::string colorFormat = kEAGLColorFormatRGBA8;
};

class EAGLLayer : public fnd::Subclass<EAGLLayer, Layer> {
public:
    static const fnd::Class& class_info();  // "CAEAGLLayer"

    bool isOpaque() const { return opaque_; }
    void setOpaque(bool o) { opaque_ = o; }
    const EAGLDrawableProperties& drawableProperties() const { return properties_; }
    void setDrawableProperties(EAGLDrawableProperties p) { properties_ = std::move(p); }

    // Any thread: pictures presented into the layer (also the operation
    // "presentedFrames"), and those that became its contents.
    uint64_t presentedFrames() const { return presented_.load(); }
    uint64_t shownFrames() const { return shown_.load(); }
    // Main thread: called after a presented picture became the contents,
    // with its number (1 for the first presented); skipped pictures are not told.
    void setContentsDidChange(std::function<void(uint64_t frame)> call) { did_change_ = std::move(call); }

    // Any thread: hands a picture to the main loop (the newest one wins).
    void deliver(std::shared_ptr<const Bitmap> picture);

private:
    void show_pending();

    bool opaque_ = false;
    EAGLDrawableProperties properties_;
    std::mutex mutex_;
    std::shared_ptr<const Bitmap> pending_;
    uint64_t pending_frame_ = 0;
    bool posted_ = false;
    std::atomic<uint64_t> presented_{0}, shown_{0};
    std::function<void(uint64_t)> did_change_;
};

class EAGLContext : public fnd::Subclass<EAGLContext> {
public:
    static const fnd::Class& class_info();  // "EAGLContext"
    enum API { kEAGLRenderingAPIOpenGLES2 = 2 };

    // A new context of that API (only ES 2); null when the display or the
    // context cannot be made.
    static std::shared_ptr<EAGLContext> initWithAPI(int api);
    // Makes the context current on the calling thread; null releases the
    // thread's context. False when EGL refuses.
    static bool setCurrentContext(EAGLContext* context);
    static EAGLContext* currentContext();
    // GL_RENDERER of the display's contexts ("" when there is no display).
    static std::string rendererName();

    int API() const { return kEAGLRenderingAPIOpenGLES2; }
    // The renderbuffer bound to target gets storage for the layer's pixels.
    bool renderbufferStorage(unsigned target, const std::shared_ptr<EAGLLayer>& drawable);
    // Reads back the framebuffer bound now and hands the picture to the
    // layer of the bound renderbuffer; false when that renderbuffer has no layer's storage.
    bool presentRenderbuffer(unsigned target);

    EAGLContext();
    ~EAGLContext() override;

private:
    struct Storage {
        std::weak_ptr<EAGLLayer> layer;
        int width = 0, height = 0;
    };
    void* context_ = nullptr;  // EGLContext
    void* surface_ = nullptr;  // EGLSurface: the 1 x 1 pbuffer, or none
    std::map<unsigned, Storage> storage_;  // by renderbuffer name
};

}  // namespace ui
