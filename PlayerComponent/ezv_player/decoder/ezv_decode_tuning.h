// The decode tuning table: how much decoding work the FFmpeg back-end skips
// for a video stream, so that large pictures still decode in time on slow
// devices. The answer is three FFmpeg discard levels (loop filter, IDCT,
// frames), chosen by the device class, the codec and the picture's area.
#pragma once

#include <stdint.h>

struct AVCodecContext;

// Device classes, decided on each call.
enum {
    EZV_DEVICE_DUAL_CORE = 0,  // 2 configured processors
    EZV_DEVICE_LARGE = 1,      // screen long side >= 1024 pixels
    EZV_DEVICE_MEDIUM = 2,     // long side >= 640
    EZV_DEVICE_SMALL = 3,
    EZV_DEVICE_CLASSES = 4,
};

// Discard levels (FFmpeg's AVDiscard values) for one picture.
typedef struct ezv_skip_levels {
    int loop_filter;
    int idct;
    int frame;
} ezv_skip_levels;

int ezv_decoder_device_class(int cpu_count, int screen_long_side);
// The number of the class's seven area thresholds that area reaches: 0..7.
int ezv_decoder_area_class(int device_class, int64_t area);
// The levels for a picture of codec_id (FFmpeg's AVCodecID); all 0 for a codec
// the table does not know. 0 when the picture is to be left as it is (a
// negative side, or an area below the first threshold), else 1.
int ezv_decoder_skip_levels(int device_class, int codec_id, int width, int height, ezv_skip_levels* out);
// Sets skip_loop_filter, skip_idct and skip_frame of the video codec context
// for this device (processor count and screen long side of the host), unless
// the host has turned tuning off.
void ezv_decoder_tune_skipping(int codec_id, int width, int height, struct AVCodecContext* context);
