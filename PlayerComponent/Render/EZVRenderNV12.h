// Bi-planar YUV 4:2:0 (format 7): the Y plane (Y pitch x height) in a
// luminance texture, then the interleaved U and V rows (U pitch bytes each,
// half the height rounded up) in a luminance-alpha texture; BT.601 video
// range to RGB in the fragment shader.
#pragma once

#include "Render/EZVRenderBase.h"

class EZVRenderNV12 : public EZVRenderBase {
public:
    ~EZVRenderNV12() override;
    void createGLContext() override;
    // 1 without drawing when the buffer is shorter than its two planes.
    int render_video(const uint8_t* buffer, int buffer_len, int w, int h, int y, int u, int v) override;

private:
    GLuint _sample0Texture = 0, _sample1Texture = 0;
    GLint _sample0TextureSlot = -1, _sample1TextureSlot = -1;
    GLint _positionSlot = -1, _texCoordSlot = -1;
    bool _inited = false;
    int _width = 0, _height = 0, _pitches[2] = {0, 0};  // of the textures made at the first frame
};
