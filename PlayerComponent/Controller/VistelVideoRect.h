// The rectangle copy the video view uses for its video, logo and subtitle
// rectangles: the four 32-bit values of one ZS_RECT; answers dst.
#pragma once

#include "PlayerControl/VideoRenderTarget.h"

ZS_RECT* copy_video_rect(ZS_RECT* dst, const ZS_RECT* src);
