// A render object: the GL program and textures that draw pictures of one
// pixel format as one textured quad over the whole drawable. The renderer
// makes its context current and binds the framebuffer before every call.
//
// The quad is a strip of four corners, positions (-1, -1), (R, -1), (-1, 1),
// (R, 1), texture row 0 (the picture's top row) at the top. For the YUV
// formats R = 1 + (Y pitch - width) / width x 2.1, set by a render object's
// first frame: a texture as wide as the pitch puts its row padding past the
// drawable's right edge. Those positions are shared by the whole process
// (the most recent first frame sets them).
#pragma once

#include <GLES2/gl2.h>

#include <cstdint>

class EZVRenderBase {
public:
    EZVRenderBase() = default;
    EZVRenderBase(const EZVRenderBase&) = delete;
    EZVRenderBase& operator=(const EZVRenderBase&) = delete;
    // Detaches and deletes the shaders and the program.
    virtual ~EZVRenderBase();

    // Builds the program and the textures.
    virtual void createGLContext();
    // Uploads the picture and draws the quad; 0 when drawn.
    virtual int render_video(const uint8_t* buffer, int buffer_len, int w, int h, int y, int u, int v);
    static void showError(GLenum error);

    // R of the YUV formats' quad (1 before any first frame).
    static float yuv_quad_right();

protected:
    // Compiles both shaders, links them and uses the program; looks up and
    // enables "position" and "texcoord". False when the program cannot be built.
    bool build_program(const char* vertex_source, const char* fragment_source, GLint* position_slot,
                       GLint* texcoord_slot);
    // Binds a new or existing texture on a unit with linear filtering and edges clamped.
    static void bind_texture(GLuint texture, int unit);
    // Uploads one plane: the whole texture (fresh) or its contents.
    static void upload(GLenum format, int width, int height, const uint8_t* pixels, bool fresh);
    // The clear colour under the picture, and rows packed byte by byte.
    static void begin_frame();
    // Sets R from a first frame's Y pitch and width.
    static void set_yuv_quad(int pitch, int width);
    static void draw_rgba_quad(GLint position_slot, GLint texcoord_slot);
    static void draw_yuv_quad(GLint position_slot, GLint texcoord_slot);

    GLuint _programHandle = 0;
    GLuint _vertShader = 0;
    GLuint _fragShader = 0;
};
