// The decode tuning table: the known vectors, the edges of the area classes
// on every device class, the device classes, and the levels written into a
// codec context through the host's facts.
#include "decoder/ezv_decode_tuning.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "host/player_env.h"

namespace {

ezv_skip_levels levels(int device_class, AVCodecID codec, int width, int height) {
    ezv_skip_levels out = {-1, -1, -1};
    EXPECT_EQ(ezv_decoder_skip_levels(device_class, codec, width, height, &out), 1);
    return out;
}

TEST(EzvDecodeTuning, KnownVectors) {
    ezv_skip_levels full_hd = levels(EZV_DEVICE_DUAL_CORE, AV_CODEC_ID_H264, 1920, 1080);
    EXPECT_EQ(full_hd.loop_filter, AVDISCARD_ALL);
    EXPECT_EQ(full_hd.idct, AVDISCARD_NONKEY);
    EXPECT_EQ(full_hd.frame, AVDISCARD_NONKEY);

    ezv_skip_levels vga = levels(EZV_DEVICE_DUAL_CORE, AV_CODEC_ID_H264, 640, 480);
    EXPECT_EQ(vga.loop_filter, AVDISCARD_DEFAULT);
    EXPECT_EQ(vga.idct, AVDISCARD_DEFAULT);
    EXPECT_EQ(vga.frame, AVDISCARD_DEFAULT);

    ezv_skip_levels untouched = {-1, -1, -1};
    EXPECT_EQ(ezv_decoder_skip_levels(EZV_DEVICE_DUAL_CORE, AV_CODEC_ID_H264, 320, 240, &untouched), 0);
    EXPECT_EQ(untouched.loop_filter, -1);
    EXPECT_EQ(ezv_decoder_skip_levels(EZV_DEVICE_SMALL, AV_CODEC_ID_H264, -1920, 1080, &untouched), 0);

    for (int device = 0; device < EZV_DEVICE_CLASSES; ++device) {
        ezv_skip_levels mpeg2 = levels(device, AV_CODEC_ID_MPEG2VIDEO, 1920, 1080);
        EXPECT_EQ(mpeg2.loop_filter, 0) << device;
        EXPECT_EQ(mpeg2.idct, 0) << device;
        EXPECT_EQ(mpeg2.frame, 0) << device;
        // Full HD H.264 skips non-key frames whatever the device.
        EXPECT_EQ(levels(device, AV_CODEC_ID_H264, 1920, 1080).frame, AVDISCARD_NONKEY) << device;
    }
    // A row that differs between loop filter and frames, on a small screen.
    ezv_skip_levels wmv = levels(EZV_DEVICE_SMALL, AV_CODEC_ID_WMV2, 640, 600);  // class 3
    EXPECT_EQ(wmv.loop_filter, AVDISCARD_ALL);
    EXPECT_EQ(wmv.frame, AVDISCARD_BIDIR);
}

// An area equal to a threshold reaches it; one pixel less does not.
TEST(EzvDecodeTuning, AreaClassEdges) {
    const int64_t defaults[] = {168000, 307200, 374400, 480000, 921600, 1296000, 2073600};
    const int64_t dual_core[] = {216000, 307200, 403200, 480000, 921600, 1296000, 2073600};
    for (int device = 0; device < EZV_DEVICE_CLASSES; ++device) {
        const int64_t* thresholds = device == EZV_DEVICE_DUAL_CORE ? dual_core : defaults;
        for (int k = 1; k <= 7; ++k) {
            EXPECT_EQ(ezv_decoder_area_class(device, thresholds[k - 1]), k) << device << " " << k;
            EXPECT_EQ(ezv_decoder_area_class(device, thresholds[k - 1] - 1), k - 1) << device << " " << k;
        }
        EXPECT_EQ(ezv_decoder_area_class(device, 0), 0);
    }
    // 480 x 350 = 168,000 is tuned on the default thresholds, not on dual-core ones.
    ezv_skip_levels out;
    EXPECT_EQ(ezv_decoder_skip_levels(EZV_DEVICE_SMALL, AV_CODEC_ID_H264, 480, 350, &out), 1);
    EXPECT_EQ(out.loop_filter, AVDISCARD_NONREF);
    EXPECT_EQ(ezv_decoder_skip_levels(EZV_DEVICE_DUAL_CORE, AV_CODEC_ID_H264, 480, 350, &out), 0);
}

TEST(EzvDecodeTuning, DeviceClasses) {
    struct Case {
        int cpus, long_side, expected;
    };
    for (Case c : {Case{2, 480, EZV_DEVICE_DUAL_CORE}, Case{2, 2048, EZV_DEVICE_DUAL_CORE},
                   Case{1, 1024, EZV_DEVICE_LARGE}, Case{4, 1023, EZV_DEVICE_MEDIUM}, Case{1, 640, EZV_DEVICE_MEDIUM},
                   Case{1, 639, EZV_DEVICE_SMALL}, Case{3, 2048, EZV_DEVICE_LARGE}}) {
        EXPECT_EQ(ezv_decoder_device_class(c.cpus, c.long_side), c.expected) << c.cpus << " " << c.long_side;
    }
}

class TuneSkipping : public ::testing::Test {
protected:
    void TearDown() override { host::set_player_env(nullptr); }
    void set_env(int cpus, int tuning) {
        host::PlayerEnv env = host::player_env();
        env.cpu_count = cpus;
        env.decode_tuning = tuning;
        host::set_player_env(&env);
    }
};

TEST_F(TuneSkipping, WritesTheLevelsIntoTheCodecContext) {
    set_env(2, 1);
    AVCodecContext context{};
    ezv_decoder_tune_skipping(AV_CODEC_ID_H264, 1920, 1080, &context);
    EXPECT_EQ(context.skip_loop_filter, AVDISCARD_ALL);
    EXPECT_EQ(context.skip_idct, AVDISCARD_NONKEY);
    EXPECT_EQ(context.skip_frame, AVDISCARD_NONKEY);

    // Below the first threshold the context keeps what it had.
    context.skip_loop_filter = context.skip_idct = context.skip_frame = AVDISCARD_NONINTRA;
    ezv_decoder_tune_skipping(AV_CODEC_ID_H264, 320, 240, &context);
    EXPECT_EQ(context.skip_loop_filter, AVDISCARD_NONINTRA);
    EXPECT_EQ(context.skip_frame, AVDISCARD_NONINTRA);

    // An unknown codec above it is decoded in full.
    ezv_decoder_tune_skipping(AV_CODEC_ID_MPEG2VIDEO, 1280, 720, &context);
    EXPECT_EQ(context.skip_loop_filter, AVDISCARD_DEFAULT);
    EXPECT_EQ(context.skip_idct, AVDISCARD_DEFAULT);
    EXPECT_EQ(context.skip_frame, AVDISCARD_DEFAULT);
}

TEST_F(TuneSkipping, TheHostCanTurnItOff) {
    set_env(2, 0);
    AVCodecContext context{};
    ezv_decoder_tune_skipping(AV_CODEC_ID_H264, 1920, 1080, &context);
    EXPECT_EQ(context.skip_loop_filter, AVDISCARD_DEFAULT);
    EXPECT_EQ(context.skip_frame, AVDISCARD_DEFAULT);
}

}  // namespace
