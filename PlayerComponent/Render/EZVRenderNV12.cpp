/*
 * Draws NV12 pictures from two textures, one for Y and one for the interleaved chroma, converting
 * to RGB in the fragment shader. createGLContext must succeed first; until then the texture names
 * are 0 and render_video refuses to draw. The first picture, and a later one with other dimensions
 * or pitches, allocates the textures, and the rest overwrite them.
 */
#include "Render/EZVRenderNV12.h"

#include "QN/qnzv_log.h"

namespace {

const char* kVertexShader =
    "attribute vec4 position; attribute vec2 texcoord; varying highp vec2 v_texcoord; void main() { gl_Position = "
    "position; v_texcoord = texcoord; }";
// A luminance-alpha texel puts its first byte in r and its second in a, hence U from r and V from
// a. The mat3 is written column by column: Y, U, V.
const char* kFragmentShader =
    "varying highp vec2 v_texcoord; uniform sampler2D s_texture_y; uniform sampler2D s_texture_uv; highp vec3 "
    "tmp_yuv; highp vec3 tmp_rgb; const highp mat3 cvrt_mtx = mat3(vec3(1.164,1.164,1.164), "
    "vec3(0.0,-0.391,2.018), vec3(1.596,-0.813,0.0)); const highp vec3 diff = vec3(0.0625,0.5,0.5); void main() { "
    "tmp_yuv.x = texture2D(s_texture_y,v_texcoord).r; tmp_yuv.y = texture2D(s_texture_uv,v_texcoord).r; tmp_yuv.z = "
    "texture2D(s_texture_uv,v_texcoord).a; tmp_rgb = (cvrt_mtx * (tmp_yuv - diff)); gl_FragColor = vec4(tmp_rgb, "
    "1.0); }";

}  // namespace

EZVRenderNV12::~EZVRenderNV12() {
    const GLuint textures[2] = {_sample0Texture, _sample1Texture};
    // Both names come from one glGenTextures call, so the first stands for the pair.
    if (textures[0] != 0) glDeleteTextures(2, textures);
    qnzv_log_info(PAGE_PLAYER, "Render NV12 dealloced");
}

void EZVRenderNV12::createGLContext() {
    if (!build_program(kVertexShader, kFragmentShader, &_positionSlot, &_texCoordSlot)) return;
    _sample0TextureSlot = glGetUniformLocation(_programHandle, "s_texture_y");
    _sample1TextureSlot = glGetUniformLocation(_programHandle, "s_texture_uv");
    GLuint textures[2];
    glGenTextures(2, textures);
    _sample0Texture = textures[0];
    _sample1Texture = textures[1];
}

int EZVRenderNV12::render_video(const uint8_t* buffer, int buffer_len, int w, int h, int y, int u, int) {
    // The chroma texture is u / 2 texels wide, so a U pitch below 2 would leave it empty.
    if (_sample0Texture == 0 || buffer == nullptr || w <= 0 || h <= 0 || y < w || u < 2) return 1;
    const int chroma_rows = (h + 1) / 2;
    // With pitch 1280 and height 720 the chroma starts at 921600 and 360 rows of 1280 bytes end at
    // 1382400, the least buffer_len accepted.
    const long uv_offset = static_cast<long>(y) * h;
    if (static_cast<long>(buffer_len) < uv_offset + static_cast<long>(u) * chroma_rows) return 1;
    const bool fresh = !_inited || w != _width || h != _height || y != _pitches[0] || u != _pitches[1];
    begin_frame();
    if (fresh) set_yuv_quad(y, w);
    bind_texture(_sample0Texture, 0);
    upload(GL_LUMINANCE, y, h, buffer, fresh);
    bind_texture(_sample1Texture, 1);
    upload(GL_LUMINANCE_ALPHA, u / 2, chroma_rows, buffer + uv_offset, fresh);
    if (fresh) {
        // Sampler uniforms are kept by the program, so setting them with new textures is enough.
        glUniform1i(_sample0TextureSlot, 0);
        glUniform1i(_sample1TextureSlot, 1);
        _inited = true;
        _width = w, _height = h, _pitches[0] = y, _pitches[1] = u;
    }
    draw_yuv_quad(_positionSlot, _texCoordSlot);
    return 0;
}
