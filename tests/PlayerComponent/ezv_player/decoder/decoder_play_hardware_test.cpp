// End to end on a system of version "7.1": the hardware H.264 back-end plays
// the local MKV from its sections twice in a row in one process.
#include "decoder_play_support.h"

namespace {

class HardwarePlay : public decoder_play::DecoderPlay {
protected:
    static void SetUpTestSuite() { start_engine("7.1"); }
};

TEST_F(HardwarePlay, AnMkvWithSubtitlesPlaysToTheEndTwiceWithASeek) {
    ASSERT_EQ(ezv_decoder_use_hardware(), 1);
    play_local_twice(EZV_DECODER_KIND_HW);
    int status = -1;
    ezv_player_get_decoder_status(&status);
    EXPECT_EQ(status, IOS_H264_STATUS_OK);
}

// The same clip over a video-on-demand task of the download manager from a
// throttled loopback nginx, twice in a row.
TEST_F(HardwarePlay, TheMkvOverAVodTaskPlaysToTheEndTwiceWithASeek) {
    if (!test_support::have_nginx()) GTEST_SKIP() << "nginx is not installed";
    ASSERT_EQ(ezv_decoder_use_hardware(), 1);
    play_vod_twice(EZV_DECODER_KIND_HW);
}

}  // namespace
