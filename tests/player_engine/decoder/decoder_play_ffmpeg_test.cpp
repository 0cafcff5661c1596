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
    play_local_twice(EZV_DECODER_KIND_FFMPEG);
}

// The same clip over a video-on-demand task of the download manager from a
// throttled loopback nginx, twice in a row.
TEST_F(FfmpegPlay, TheMkvOverAVodTaskPlaysToTheEndTwiceWithASeek) {
    if (!test_support::have_nginx()) GTEST_SKIP() << "nginx is not installed";
    ASSERT_EQ(ezv_decoder_use_hardware(), 0);
    play_vod_twice(EZV_DECODER_KIND_FFMPEG);
}

}  // namespace
