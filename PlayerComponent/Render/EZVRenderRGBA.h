// Packed RGBA (format 8): the whole picture (4 x width bytes a row) uploaded
// into one texture every frame and drawn as it is.
#pragma once

#include "Render/EZVRenderBase.h"

class EZVRenderRGBA : public EZVRenderBase {
public:
    ~EZVRenderRGBA() override;
    void createGLContext() override;
    // 1 without drawing when the buffer is shorter than the picture.
    int render_video(const uint8_t* buffer, int buffer_len, int w, int h, int y, int u, int v) override;

private:
    GLuint _sampleTexture = 0;
    GLint _sampleTextureSlot = -1;
    GLint _positionSlot = -1, _texCoordSlot = -1;
    bool _inited = false;
};
