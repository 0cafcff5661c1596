/*
 * Draws packed RGBA pictures with one texture and a shader that copies the texel unchanged.
 * createGLContext has to build the program and texture before render_video will draw.
 */
#include "Render/EZVRenderRGBA.h"

namespace {

const char* kVertexShader =
    "attribute vec4 position; attribute vec2 texcoord; varying vec2 v_texcoord; void main() { gl_Position = position; "
    "v_texcoord = texcoord; }";
const char* kFragmentShader =
    "varying highp vec2 v_texcoord; uniform sampler2D s_texture; void main() { gl_FragColor = texture2D(s_texture, "
    "v_texcoord); }";

}  // namespace

EZVRenderRGBA::~EZVRenderRGBA() {
    if (_sampleTexture != 0) glDeleteTextures(1, &_sampleTexture);
}

void EZVRenderRGBA::createGLContext() {
    // A failed build leaves the texture name 0, which render_video answers with 1.
    if (!build_program(kVertexShader, kFragmentShader, &_positionSlot, &_texCoordSlot)) return;
    _sampleTextureSlot = glGetUniformLocation(_programHandle, "s_texture");
    glGenTextures(1, &_sampleTexture);
}

// The pitch arguments are ignored: rows must follow each other without padding, so 640 x 480 needs
// 1228800 bytes.
int EZVRenderRGBA::render_video(const uint8_t* buffer, int buffer_len, int w, int h, int, int, int) {
    if (_sampleTexture == 0 || buffer == nullptr || w <= 0 || h <= 0) return 1;
    if (static_cast<long>(buffer_len) < 4L * w * h) return 1;
    begin_frame();
    bind_texture(_sampleTexture, 0);
    // The storage is allocated anew for each picture, so a change of size needs no tracking.
    upload(GL_RGBA, w, h, buffer, true);
    glUniform1i(_sampleTextureSlot, 0);
    _inited = true;
    draw_rgba_quad(_positionSlot, _texCoordSlot);
    return 0;
}
