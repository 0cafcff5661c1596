/*
 * Draws the engine's video frames into an OpenGL ES framebuffer whose colour storage comes from a
 * layer. set_video_rect picks a render object for the engine's pixel format; render_video then
 * lets it draw and presents the result. The public operations that use GL share one pattern: take
 * render_lock, make the context current, work, release the context. The context and framebuffer
 * helpers take no lock themselves, because render_lock is not recursive and their callers already
 * hold it.
 */
#include "Render/ES2Renderer.h"

#include "QN/qnzv_log.h"
#include "Render/EZVRenderNV12.h"
#include "Render/EZVRenderRGBA.h"
#include "Render/EZVRenderYUV420P.h"
#include "decoder/ezv_decoder.h"
#include "engine/ezv_player.h"
#include "host/ui/eagl.h"

std::unique_ptr<ES2Renderer> ES2Renderer::initWithGLLayer(std::shared_ptr<ui::EAGLLayer> layer) {
    std::unique_ptr<ES2Renderer> r(new ES2Renderer());
    r->_context = ui::EAGLContext::initWithAPI(ui::EAGLContext::kEAGLRenderingAPIOpenGLES2);
    if (r->_context) qnzv_log_info(PAGE_PLAYER, "The alloced context address is : %p\n", static_cast<void*>(r->_context.get()));
    if (!r->_context || !ui::EAGLContext::setCurrentContext(r->_context.get())) {
        qnzv_log_info(PAGE_PLAYER, "cannot create current gl context");
        // With no context left, the destructor returns early and makes no GL calls.
        r->_context.reset();
        return nullptr;
    }
    r->_glLayer = std::move(layer);
    r->createFramebuffer(r->_glLayer);
    r->render_lock_flag = 0;
    // Gives the context up on this thread, so that another thread can make it current to draw.
    r->releaseOpenGLContext();
    return r;
}

ES2Renderer::~ES2Renderer() {
    std::lock_guard<std::mutex> lock(render_lock);
    if (!_context) return;
    // GL deletes objects in the current context, so it must stay current until the framebuffer is
    // gone.
    ui::EAGLContext::setCurrentContext(_context.get());
    _renderObject.reset();
    destroyFramebuffer();
    releaseOpenGLContext();
    _context.reset();
}

bool ES2Renderer::createFramebuffer(const std::shared_ptr<ui::EAGLLayer>& layer) {
    glGenFramebuffers(1, &_defaultFramebuffer);
    glGenRenderbuffers(1, &_colorRenderBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, _defaultFramebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, _colorRenderBuffer);
    // The layer gives the renderbuffer its storage and so its size; width and height can be
    // queried after this, not before.
    _context->renderbufferStorage(GL_RENDERBUFFER, layer);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &_backingWidth);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &_backingHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _colorRenderBuffer);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &_backingWidth);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &_backingHeight);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glViewport(0, 0, _backingWidth, _backingHeight);
    return complete;
}

void ES2Renderer::destroyFramebuffer() {
    if (_defaultFramebuffer != 0) glDeleteFramebuffers(1, &_defaultFramebuffer);
    if (_colorRenderBuffer != 0) glDeleteRenderbuffers(1, &_colorRenderBuffer);
    _defaultFramebuffer = 0;
    _colorRenderBuffer = 0;
}

// Storage keeps the size it was given, so a changed layer needs a new framebuffer. The render
// object stays, as the context is the same. False means the new framebuffer is incomplete.
bool ES2Renderer::resizeFromLayer(const std::shared_ptr<ui::EAGLLayer>& layer) {
    std::lock_guard<std::mutex> lock(render_lock);
    ui::EAGLContext::setCurrentContext(_context.get());
    destroyFramebuffer();
    _glLayer = layer;
    const bool made = createFramebuffer(layer);
    releaseOpenGLContext();
    return made;
}

bool ES2Renderer::prepareOpenGLContext() {
    if (!ui::EAGLContext::setCurrentContext(_context.get())) {
        qnzv_log_info(PAGE_PLAYER, "error");
        return false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, _defaultFramebuffer);
    glViewport(0, 0, _backingWidth, _backingHeight);
    return true;
}

bool ES2Renderer::postDrawVideoFrame() {
    // Presenting shows whichever renderbuffer is bound, so this one is bound first.
    glBindRenderbuffer(GL_RENDERBUFFER, _colorRenderBuffer);
    if (!_context->presentRenderbuffer(GL_RENDERBUFFER)) {
        qnzv_log_info(PAGE_PLAYER, "Post draw frame is error");
        return false;
    }
    return true;
}

void ES2Renderer::releaseOpenGLContext() { ui::EAGLContext::setCurrentContext(nullptr); }

// The render object answers 0 for a drawn frame. Without a render object drawn is 1 and nothing is
// presented; the return value is 0 in either case.
int ES2Renderer::render_video(const uint8_t* buffer, int buffer_len, int w, int h, int y, int u, int v) {
    std::lock_guard<std::mutex> lock(render_lock);
    prepareOpenGLContext();
    const int drawn = _renderObject ? _renderObject->render_video(buffer, buffer_len, w, h, y, u, v) : 1;
    if (drawn == 0) postDrawVideoFrame();
    releaseOpenGLContext();
    return 0;
}

// Ignores the rectangles. The old object goes and the new one is set up while the context is
// current. A format outside the three cases leaves no object, so this returns 1 and render_video
// presents nothing.
int ES2Renderer::set_video_rect(ZS_RECT*, ZS_RECT*) {
    std::lock_guard<std::mutex> lock(render_lock);
    int format = 0;
    ezv_player_get_video_format(&format);
    prepareOpenGLContext();
    _renderObject.reset();
    switch (format) {
    case EZV_PIX_YUV420P: _renderObject = std::make_unique<EZVRenderYUV420P>(); break;
    case EZV_PIX_RGBA: _renderObject = std::make_unique<EZVRenderRGBA>(); break;
    case EZV_PIX_NV12: _renderObject = std::make_unique<EZVRenderNV12>(); break;
    default: break;
    }
    if (_renderObject) _renderObject->createGLContext();
    releaseOpenGLContext();
    if (!_renderObject) {
        qnzv_log_info(PAGE_PLAYER, "ES2Renderer: no render object for the pixel format %d", format);
        return 1;
    }
    return 0;
}

// Needs no render object, so it also works before set_video_rect has picked one.
int ES2Renderer::clear_video_view() {
    std::lock_guard<std::mutex> lock(render_lock);
    prepareOpenGLContext();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    postDrawVideoFrame();
    releaseOpenGLContext();
    return 0;
}

int ES2Renderer::render_subtitle_pic(const uint8_t*) { return 0; }
int ES2Renderer::refresh_video() { return 0; }
// Does nothing, unlike the overload with two rectangles, which picks the render object.
void ES2Renderer::set_video_rect(ZS_RECT*) {}
int ES2Renderer::update_video_rect(ZS_RECT*, ZS_RECT*) { return 0; }
int ES2Renderer::set_video_logo(ZS_RECT*, const uint8_t*, ZS_SIZE*) { return 0; }
int ES2Renderer::set_video_logo() { return 0; }
int ES2Renderer::set_video_subtitle(ZS_RECT*, const uint8_t*, ZS_SIZE*) { return 0; }
int ES2Renderer::set_size_mode(int) { return 0; }
int ES2Renderer::get_size_mode() { return size_mode; }
