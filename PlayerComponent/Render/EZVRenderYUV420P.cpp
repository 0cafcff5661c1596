/*
 * Draws planar YUV pictures from three luminance textures, one per plane, and converts them to RGB
 * in the fragment shader. createGLContext prepares the program and textures, and render_video then
 * finds the planes in one buffer by offset. Texture storage is reused until the dimensions or a
 * pitch change.
 */
#include "Render/EZVRenderYUV420P.h"

namespace {

const char* kVertexShader =
    "attribute vec4 position; attribute vec2 texcoord; varying highp vec2 v_texcoord; void main() { gl_Position = "
    "position; v_texcoord = texcoord; }";
// The offsets are taken off before the matrix, so Y 0.0625 with U and V 0.5 gives black, and Y
// 235/255 gives about 1.0 in all three colours.
const char* kFragmentShader =
    "varying highp vec2 v_texcoord; uniform sampler2D s_texture_y; uniform sampler2D s_texture_u; uniform sampler2D "
    "s_texture_v; const highp mat3 cvrt_mtx = mat3(vec3(1.164,1.164,1.164), vec3(0.0,-0.391,2.018), "
    "vec3(1.596,-0.813,0.0)); const highp vec3 diff = vec3(0.0625,0.5,0.5); void main() { highp vec3 tmp_yuv; highp "
    "vec3 tmp_rgb; tmp_yuv.x = texture2D(s_texture_y,v_texcoord).r; tmp_yuv.y = texture2D(s_texture_u,v_texcoord).r; "
    "tmp_yuv.z = texture2D(s_texture_v,v_texcoord).r; tmp_rgb = (cvrt_mtx * (tmp_yuv - diff)); gl_FragColor = "
    "vec4(tmp_rgb, 1.0); }";

}  // namespace

EZVRenderYUV420P::~EZVRenderYUV420P() {
    const GLuint textures[3] = {_sample0Texture, _sample1Texture, _sample2Texture};
    if (textures[0] != 0) glDeleteTextures(3, textures);
}

// The texture names are made last, so a nonzero _sample0Texture tells render_video that the
// program was built.
void EZVRenderYUV420P::createGLContext() {
    if (!build_program(kVertexShader, kFragmentShader, &_positionSlot, &_texCoordSlot)) return;
    _sample0TextureSlot = glGetUniformLocation(_programHandle, "s_texture_y");
    _sample1TextureSlot = glGetUniformLocation(_programHandle, "s_texture_u");
    _sample2TextureSlot = glGetUniformLocation(_programHandle, "s_texture_v");
    GLuint textures[3];
    glGenTextures(3, textures);
    _sample0Texture = textures[0];
    _sample1Texture = textures[1];
    _sample2Texture = textures[2];
}

int EZVRenderYUV420P::render_video(const uint8_t* buffer, int buffer_len, int w, int h, int y, int u, int v) {
    // A Y pitch below the width would leave rows without all their pixels, so it is refused before
    // any GL call.
    if (_sample0Texture == 0 || buffer == nullptr || w <= 0 || h <= 0 || y < w || u <= 0 || v <= 0) return 1;
    // The planes follow each other: U after the Y pitch x height, V after
    // the U pitch x the chroma rows (an odd height has one more).
    const int chroma_rows = (h + 1) / 2;
    // For pitches 8, 4, 4 and height 5 there are 3 chroma rows: U starts at 40, V at 52, and the
    // buffer needs 64 bytes.
    const long u_offset = static_cast<long>(y) * h, v_offset = u_offset + static_cast<long>(u) * chroma_rows;
    if (static_cast<long>(buffer_len) < v_offset + static_cast<long>(v) * chroma_rows) return 1;
    // glTexSubImage2D cannot resize a texture, so any changed dimension or pitch has to allocate
    // again.
    const bool fresh = !_inited || w != _width || h != _height || y != _pitches[0] || u != _pitches[1] ||
                       v != _pitches[2];
    begin_frame();
    // The right edge comes from the Y pitch alone and all planes share the texture coordinates, so
    // the colours line up when the chroma pitches hold the same share of padding.
    if (fresh) set_yuv_quad(y, w);
    bind_texture(_sample0Texture, 0);
    upload(GL_LUMINANCE, y, h, buffer, fresh);
    bind_texture(_sample1Texture, 1);
    upload(GL_LUMINANCE, u, chroma_rows, buffer + u_offset, fresh);
    bind_texture(_sample2Texture, 2);
    upload(GL_LUMINANCE, v, chroma_rows, buffer + v_offset, fresh);
    if (fresh) {
        glUniform1i(_sample0TextureSlot, 0);
        glUniform1i(_sample1TextureSlot, 1);
        glUniform1i(_sample2TextureSlot, 2);
        _inited = true;
        // Remembered for comparison with the next picture; without this each one would allocate
        // again.
        _width = w, _height = h, _pitches[0] = y, _pitches[1] = u, _pitches[2] = v;
    }
    draw_yuv_quad(_positionSlot, _texCoordSlot);
    return 0;
}
