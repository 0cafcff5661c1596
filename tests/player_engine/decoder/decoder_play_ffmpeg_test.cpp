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
        play_once(home_ + "clip.mkv", &kind);
        EXPECT_EQ(kind, EZV_DECODER_KIND_FFMPEG);
    }
}

// The same clip over a video-on-demand task of the download manager from a
// throttled loopback nginx, twice in a row.
TEST_F(FfmpegPlay, TheMkvOverAVodTaskPlaysToTheEndTwiceWithASeek) {
    if (!test_support::have_nginx()) GTEST_SKIP() << "nginx is not installed";
    ASSERT_EQ(ezv_decoder_use_hardware(), 0);
    std::string url;
    serve_over_vod(&url);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        int kind = 0;
        play_once(url, &kind);
        // The close handed the play's report to the download engine: the
        // seconds since the open, the open's time and the one seek.
        std::lock_guard<std::mutex> lock(decoder_play::g_reports.mutex);
        EXPECT_EQ(decoder_play::g_reports.calls, round + 1);
        EXPECT_GE(decoder_play::g_reports.last.words[0], 3) << "3 s played after the seek";
        EXPECT_GT(decoder_play::g_reports.last.words[1], 0);
        EXPECT_EQ(decoder_play::g_reports.last.words[3], 1);
        EXPECT_EQ(kind, EZV_DECODER_KIND_FFMPEG);
    }
}

}  // namespace
