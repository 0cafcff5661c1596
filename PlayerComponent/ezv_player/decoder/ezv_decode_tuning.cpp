// The decode tuning table and its application to a video codec context.
#include "decoder/ezv_decode_tuning.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "engine/ezv_platform.h"
#include "host/player_env.h"

namespace {

constexpr int kClasses = 7;

constexpr AVDiscard D0 = AVDISCARD_DEFAULT;  // nothing skipped
constexpr AVDiscard NR = AVDISCARD_NONREF;
constexpr AVDiscard BI = AVDISCARD_BIDIR;
constexpr AVDiscard NK = AVDISCARD_NONKEY;
constexpr AVDiscard AL = AVDISCARD_ALL;

// Area thresholds in pixels, by device class.
constexpr int64_t kDefaultThresholds[kClasses] = {168000, 307200, 374400, 480000, 921600, 1296000, 2073600};
constexpr int64_t kDualCoreThresholds[kClasses] = {216000, 307200, 403200, 480000, 921600, 1296000, 2073600};

// One codec's levels: loop filter for area classes 1..7, then IDCT and frames.
struct Row {
    AVDiscard loop_filter[kClasses];
    AVDiscard idct_frame[kClasses];
};

enum { kRv30, kRv40, kWmv, kVc1, kMpeg4, kH264, kRows };

// The rows by device class (EZV_DEVICE_*).
constexpr Row kTables[EZV_DEVICE_CLASSES][kRows] = {
    {
        // dual-core
        {{D0, D0, D0, D0, D0, D0, AL}, {D0, D0, D0, D0, D0, D0, D0}},
        {{D0, D0, D0, D0, D0, D0, AL}, {D0, D0, D0, D0, D0, D0, D0}},
        {{D0, D0, D0, D0, D0, D0, NK}, {D0, D0, D0, D0, D0, D0, NK}},
        {{D0, D0, D0, D0, D0, D0, NK}, {D0, D0, D0, D0, D0, D0, NK}},
        {{D0, D0, D0, D0, D0, D0, AL}, {D0, D0, D0, D0, D0, D0, NR}},
        {{D0, D0, D0, D0, D0, D0, AL}, {D0, D0, D0, D0, D0, D0, NK}},
    },
    {
        // long side >= 1024
        {{AL, AL, AL, AL, AL, AL, AL}, {D0, NR, NR, NR, NR, NK, NK}},
        {{AL, AL, AL, AL, AL, AL, AL}, {NR, NR, NR, NR, NR, NK, NK}},
        {{D0, BI, BI, NK, NK, NK, NK}, {D0, BI, BI, NK, NK, NK, NK}},
        {{D0, BI, BI, NK, NK, NK, NK}, {D0, BI, BI, NK, NK, NK, NK}},
        {{D0, D0, AL, AL, AL, AL, AL}, {D0, D0, D0, NR, NR, NK, NK}},
        {{D0, D0, D0, AL, AL, AL, AL}, {D0, D0, D0, NR, NR, NK, NK}},
    },
    {
        // long side >= 640
        {{D0, D0, D0, D0, D0, D0, AL}, {D0, D0, D0, D0, D0, D0, D0}},
        {{D0, D0, D0, D0, D0, D0, AL}, {D0, D0, D0, D0, D0, D0, D0}},
        {{D0, D0, D0, D0, D0, D0, NK}, {D0, D0, D0, D0, D0, D0, NK}},
        {{D0, D0, D0, D0, D0, D0, NK}, {D0, D0, D0, D0, D0, D0, NK}},
        {{D0, D0, D0, D0, D0, D0, AL}, {D0, D0, D0, D0, D0, D0, NK}},
        {{D0, D0, D0, D0, D0, D0, AL}, {D0, D0, D0, D0, D0, D0, NK}},
    },
    {
        // smaller
        {{AL, AL, AL, AL, AL, AL, AL}, {D0, NR, NR, NR, NR, NK, NK}},
        {{AL, AL, AL, AL, AL, AL, AL}, {NR, NR, NR, BI, BI, NK, NK}},
        {{D0, BI, AL, NK, NK, NK, NK}, {D0, BI, BI, NK, NK, NK, NK}},
        {{D0, BI, BI, NK, NK, NK, NK}, {D0, BI, BI, NK, NK, NK, NK}},
        {{D0, D0, AL, AL, AL, AL, AL}, {D0, D0, D0, BI, BI, NK, NK}},
        {{NR, NR, NR, NR, AL, AL, AL}, {NR, NR, NR, NR, NR, NK, NK}},
    },
};

// The codecs the table knows, in its order; the three WMV versions share a row.
constexpr struct {
    AVCodecID codec;
    int row;
} kCodecRows[] = {
    {AV_CODEC_ID_RV30, kRv30}, {AV_CODEC_ID_RV40, kRv40}, {AV_CODEC_ID_WMV1, kWmv},    {AV_CODEC_ID_WMV2, kWmv},
    {AV_CODEC_ID_WMV3, kWmv},  {AV_CODEC_ID_VC1, kVc1},   {AV_CODEC_ID_MPEG4, kMpeg4}, {AV_CODEC_ID_H264, kH264},
};

int valid_class(int device_class) {
    return device_class >= 0 && device_class < EZV_DEVICE_CLASSES ? device_class : EZV_DEVICE_SMALL;
}

}  // namespace

int ezv_decoder_device_class(int cpu_count, int screen_long_side) {
    if (cpu_count == 2) return EZV_DEVICE_DUAL_CORE;
    if (screen_long_side >= 1024) return EZV_DEVICE_LARGE;
    if (screen_long_side >= 640) return EZV_DEVICE_MEDIUM;
    return EZV_DEVICE_SMALL;
}

int ezv_decoder_area_class(int device_class, int64_t area) {
    const int64_t* thresholds =
        valid_class(device_class) == EZV_DEVICE_DUAL_CORE ? kDualCoreThresholds : kDefaultThresholds;
    int reached = 0;
    while (reached < kClasses && area >= thresholds[reached]) ++reached;
    return reached;
}

int ezv_decoder_skip_levels(int device_class, int codec_id, int width, int height, ezv_skip_levels* out) {
    if (width < 0 || height < 0) return 0;
    device_class = valid_class(device_class);
    int area_class = ezv_decoder_area_class(device_class, static_cast<int64_t>(width) * height);
    if (area_class == 0) return 0;
    *out = ezv_skip_levels{D0, D0, D0};
    for (const auto& known : kCodecRows) {
        if (known.codec != codec_id) continue;
        const Row& row = kTables[device_class][known.row];
        out->loop_filter = row.loop_filter[area_class - 1];
        out->idct = out->frame = row.idct_frame[area_class - 1];
        break;
    }
    return 1;
}

void ezv_decoder_tune_skipping(int codec_id, int width, int height, AVCodecContext* context) {
    // The decode benchmark measures the decoder untuned.
    if (context == nullptr || !host::player_env().decode_tuning) return;
    int device_class = ezv_decoder_device_class(ezv_cpu_count(), ezv_get_screen_long_side());
    ezv_skip_levels levels;
    if (!ezv_decoder_skip_levels(device_class, codec_id, width, height, &levels)) return;
    context->skip_loop_filter = static_cast<AVDiscard>(levels.loop_filter);
    context->skip_idct = static_cast<AVDiscard>(levels.idct);
    context->skip_frame = static_cast<AVDiscard>(levels.frame);
}
