// Planar YUV 4:2:0 (format 3): the Y plane (Y pitch x height), then U and V
// (their pitches x the chroma rows, half the height rounded up), each in a
// luminance texture; BT.601 video range to RGB in the fragment shader.
#pragma once

#include "Render/EZVRenderBase.h"

class EZVRenderYUV420P : public EZVRenderBase {
public:
    ~EZVRenderYUV420P() override;
    void createGLContext() override;
    // 1 without drawing when the buffer is shorter than its three planes.
    int render_video(const uint8_t* buffer, int buffer_len, int w, int h, int y, int u, int v) override;

private:
    GLuint _sample0Texture = 0, _sample1Texture = 0, _sample2Texture = 0;
    GLint _sample0TextureSlot = -1, _sample1TextureSlot = -1, _sample2TextureSlot = -1;
    GLint _positionSlot = -1, _texCoordSlot = -1;
    bool _inited = false;
    int _width = 0, _height = 0, _pitches[3] = {0, 0, 0};  // of the textures made at the first frame
};
