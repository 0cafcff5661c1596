/*
 * Copies one rectangle bytewise; dst and src must not overlap.
 */
#include "PlayerComponent/Controller/VistelVideoRect.h"

#include <cstring>

ZS_RECT* copy_video_rect(ZS_RECT* dst, const ZS_RECT* src) {
    std::memcpy(dst, src, sizeof(ZS_RECT));
    return dst;
}
