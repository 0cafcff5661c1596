/*
 * Supplies the GL steps that the pixel-format render objects combine: build a program once, then
 * for a picture clear, bind, upload and draw a strip of four corners. A subclass calls
 * build_program first and keeps the two attribute slots it hands back, because the draw calls need
 * them. Program and shader handles belong to the object, while the YUV quad is one array for the
 * process behind a mutex. The GL calls, those of the destructor included, act on whichever context
 * is current.
 */
#include "Render/EZVRenderBase.h"

#include <mutex>

#include "QN/qnzv_log.h"
#include "Render/ShaderUtil.h"

namespace {

// Pairs in the corner order of the quads: bottom left, bottom right, top left, top right. The
// first uploaded row has v = 0, so the bottom corners take v = 1; otherwise the picture would
// stand on its head.
const GLfloat kTexCoords[8] = {0, 1, 1, 1, 0, 0, 1, 0};
const GLfloat kRgbaQuad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};

// The YUV formats' quad, shared by the process; the lock keeps a first
// frame's change apart from a draw that hands the positions to GL.
std::mutex g_yuv_quad_mutex;
GLfloat g_yuv_quad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};

// The arrays are client memory, not buffer objects: GL reads them during glDrawArrays, so
// positions must stay unchanged until that call returns.
void draw_strip(const GLfloat* positions, GLint position_slot, GLint texcoord_slot) {
    glVertexAttribPointer(static_cast<GLuint>(position_slot), 2, GL_FLOAT, GL_FALSE, 0, positions);
    glVertexAttribPointer(static_cast<GLuint>(texcoord_slot), 2, GL_FLOAT, GL_FALSE, 0, kTexCoords);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

}  // namespace

// Zero handles are skipped, so an object whose program was never built, or built halfway, can be
// destroyed too.
EZVRenderBase::~EZVRenderBase() {
    if (_programHandle != 0) {
        if (_vertShader != 0) glDetachShader(_programHandle, _vertShader);
        if (_fragShader != 0) glDetachShader(_programHandle, _fragShader);
    }
    if (_vertShader != 0) glDeleteShader(_vertShader);
    if (_fragShader != 0) glDeleteShader(_fragShader);
    if (_programHandle != 0) glDeleteProgram(_programHandle);
}

void EZVRenderBase::createGLContext() { qnzv_log_info(PAGE_PLAYER, "This fuction must be implements by subclass"); }

int EZVRenderBase::render_video(const uint8_t*, int, int, int, int, int, int) {
    qnzv_log_info(PAGE_PLAYER, "This fuction must be implements by subclass");
    return 0;
}

void EZVRenderBase::showError(GLenum error) {
    switch (error) {
    case GL_INVALID_ENUM: qnzv_log_info(PAGE_PLAYER, "The error is invalid enum"); break;
    case GL_INVALID_VALUE: qnzv_log_info(PAGE_PLAYER, "The error is invalid value"); break;
    case GL_INVALID_OPERATION: qnzv_log_info(PAGE_PLAYER, "The error is invlaid operation"); break;
    case GL_OUT_OF_MEMORY: qnzv_log_info(PAGE_PLAYER, "The error is out of memory"); break;
    default: break;
    }
}

float EZVRenderBase::yuv_quad_right() {
    std::lock_guard<std::mutex> lock(g_yuv_quad_mutex);
    return g_yuv_quad[2];
}

// On failure the handles stay in the members for the destructor to delete. On success the program
// and the enabled arrays remain set in the context, and the render_video overrides rely on that,
// since they do not set them again.
bool EZVRenderBase::build_program(const char* vertex_source, const char* fragment_source, GLint* position_slot,
                                  GLint* texcoord_slot) {
    _vertShader = ShaderUtil::loadShader(GL_VERTEX_SHADER, vertex_source);
    _fragShader = ShaderUtil::loadShader(GL_FRAGMENT_SHADER, fragment_source);
    _programHandle = glCreateProgram();
    if (_vertShader != 0) glAttachShader(_programHandle, _vertShader);
    if (_fragShader != 0) glAttachShader(_programHandle, _fragShader);
    // A shader that failed to compile is 0 and was not attached, so the failure surfaces here as a
    // failed link.
    if (!ShaderUtil::LinkProgram(_programHandle)) return false;
    glUseProgram(_programHandle);
    *position_slot = glGetAttribLocation(_programHandle, "position");
    *texcoord_slot = glGetAttribLocation(_programHandle, "texcoord");
    if (*position_slot < 0 || *texcoord_slot < 0) return false;
    glEnableVertexAttribArray(static_cast<GLuint>(*position_slot));
    glEnableVertexAttribArray(static_cast<GLuint>(*texcoord_slot));
    return true;
}

// ES 2 samples a texture whose sides are not powers of two only with clamped edges and a filter
// without mipmaps. The unit stays active, so the upload that follows fills this texture.
void EZVRenderBase::bind_texture(GLuint texture, int unit) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// A fresh upload allocates storage; the other branch overwrites it in place and needs the same
// format and a size that fits. An error is logged and the caller goes on to draw.
void EZVRenderBase::upload(GLenum format, int width, int height, const uint8_t* pixels, bool fresh) {
    if (fresh) glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
    else glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, pixels);
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) showError(error);
}

void EZVRenderBase::begin_frame() {
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // With GL's default alignment of 4, a luminance row of 6 bytes would be read as 8 and each
    // later row would shift.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

// Width 100 and pitch 110 give 1 + 0.1 x 2.1 = 1.21. The quad is then 2.21 wide and the picture
// takes 100/110 of it, ending at about 1.009, just past the drawable's edge at 1. Equal pitch and
// width give 1. The width must not be 0.
void EZVRenderBase::set_yuv_quad(int pitch, int width) {
    const float right = 1.0f + static_cast<float>(pitch - width) / static_cast<float>(width) * 2.1f;
    std::lock_guard<std::mutex> lock(g_yuv_quad_mutex);
    g_yuv_quad[2] = right;
    g_yuv_quad[6] = right;
}

void EZVRenderBase::draw_rgba_quad(GLint position_slot, GLint texcoord_slot) {
    draw_strip(kRgbaQuad, position_slot, texcoord_slot);
}

// The lock spans the whole draw because GL reads g_yuv_quad itself, not a copy.
void EZVRenderBase::draw_yuv_quad(GLint position_slot, GLint texcoord_slot) {
    std::lock_guard<std::mutex> lock(g_yuv_quad_mutex);
    draw_strip(g_yuv_quad, position_slot, texcoord_slot);
}
