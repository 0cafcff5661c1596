// End to end on a system of version "8.0": the FFmpeg back-end plays the
// local MKV twice in a row in one process.
#include "decoder_play_support.h"

namespace {

class FfmpegPlay : public decoder_play::DecoderPlay {
protected:
    static void SetUpTestSuite() { start_engine("8.0"); }
};

TEST_F(FfmpegPlay, AnMkvWithSubtitlesPlaysToTheEndTwiceWithASeek) {
    ASSERT_EQ(ezv_decoder_use_hardware(), 0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        int kind = 0;
        play_once(&kind);
        EXPECT_EQ(kind, EZV_DECODER_KIND_FFMPEG);
    }
}

}  // namespace
