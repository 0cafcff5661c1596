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

namespace {

// The next play of the same VOD URL opened from the close callback of the
// one before: that instance has reported its close but still holds its slot,
// its URL and its closing mark until the callback returns. The new open is
// an instance of its own: its reads go on, and it opens.
struct NextPlay {
    std::string url;
    std::mutex mutex;
    std::condition_variable cond;
    int id = 0;
    bool opened = false, done = false;
    int open_result = -1;
    int64_t duration = 0;
};

void on_next_open(void* user, int, int result) {
    NextPlay* next = static_cast<NextPlay*>(user);
    std::lock_guard<std::mutex> lock(next->mutex);
    next->opened = true;
    next->open_result = result;
    next->cond.notify_all();
}

// On the closing instance's control thread, before its slot is free.
void open_next(NextPlay* next) {
    auto deadline = decoder_play::Clock::now() + std::chrono::seconds(20);
    int id = 0;
    while (ezv_player_create(&id) != EZV_OK && decoder_play::Clock::now() < deadline) std::this_thread::yield();
    next->id = id;
    if (id == 0 || ezv_player_set_command_callback(id, EZV_CMD_OPEN, on_next_open, next) != EZV_OK ||
        ezv_player_open(id, next->url.c_str()) != EZV_OK)
        return;
    {
        std::unique_lock<std::mutex> lock(next->mutex);
        if (!next->cond.wait_for(lock, std::chrono::seconds(20), [next] { return next->opened; })) return;
    }
    ezv_player_get_duration(id, &next->duration);
}

void open_next_on_close(void* user, int, int) {
    NextPlay* next = static_cast<NextPlay*>(user);
    open_next(next);
    std::lock_guard<std::mutex> lock(next->mutex);
    next->done = true;
    next->cond.notify_all();
}

TEST_F(FfmpegPlay, AnOpenOfTheSameVodUrlFromTheCloseCallbackOpens) {
    if (!test_support::have_nginx()) GTEST_SKIP() << "nginx is not installed";
    NextPlay next;
    serve_over_vod(&next.url);
    decoder_play::Events events;
    decoder_play::Handler open_handler{&events, EZV_CMD_OPEN};
    int id = 0;
    auto deadline = decoder_play::Clock::now() + std::chrono::seconds(20);
    while (ezv_player_create(&id) != EZV_OK && decoder_play::Clock::now() < deadline) std::this_thread::yield();
    ASSERT_NE(id, 0);
    ASSERT_EQ(ezv_player_set_command_callback(id, EZV_CMD_OPEN, decoder_play::on_command, &open_handler), EZV_OK);
    ASSERT_EQ(ezv_player_set_command_callback(id, EZV_CMD_CLOSE, open_next_on_close, &next), EZV_OK);
    ASSERT_EQ(ezv_player_open(id, next.url.c_str()), EZV_OK);
    ASSERT_TRUE(events.wait(EZV_CMD_OPEN, 20));
    ASSERT_EQ(ezv_player_close(id), EZV_OK);
    {
        std::unique_lock<std::mutex> lock(next.mutex);
        ASSERT_TRUE(next.cond.wait_for(lock, std::chrono::seconds(60), [&] { return next.done; }));
        EXPECT_TRUE(next.opened);
        EXPECT_EQ(next.open_result, EZV_OK);
        EXPECT_EQ(next.duration, 6);
    }
    ASSERT_NE(next.id, 0);
    decoder_play::Events closed;
    decoder_play::Handler close_handler{&closed, EZV_CMD_CLOSE};
    ASSERT_EQ(ezv_player_set_command_callback(next.id, EZV_CMD_CLOSE, decoder_play::on_command, &close_handler), EZV_OK);
    ASSERT_EQ(ezv_player_close(next.id), EZV_OK);
    ASSERT_TRUE(closed.wait(EZV_CMD_CLOSE, 20));
}

}  // namespace
