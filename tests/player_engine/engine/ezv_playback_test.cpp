// Real media played through the engine's workers to the headless sinks:
// pictures arrive in order and the play ends at the clip's duration, a
// video-only clip shows its last picture before the end, an AC-3 clip ends
// by itself, a picture that grows mid-stream plays clean.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "decoder/ff_dec.h"
#include "engine/ezv_player.h"
#include "host/player_sinks.h"
#include "player_engine/support/media_fixtures.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

class Events {
public:
    void add(int index) {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back(index);
        cond_.notify_all();
    }
    bool wait(int index, int timeout_s) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cond_.wait_for(lock, seconds(timeout_s), [&] {
            for (int i : seen_)
                if (i == index) return true;
            return false;
        });
    }

private:
    std::mutex mutex_;
    std::condition_variable cond_;
    std::vector<int> seen_;
};

struct Handler {
    Events* events;
    int index;
};

void on_command(void* user, int, int) {
    Handler* h = static_cast<Handler*>(user);
    h->events->add(h->index);
}

class Playback : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ezv_decoder_register(ff_dec_table(), nullptr);
        ASSERT_EQ(ezv_player_global_init("/tmp"), EZV_OK);
        ezv_player_set_app_active(1);
    }

    // Opens the fixture with both sinks installed and starts playing.
    void play(const std::string& name) {
        std::string path = media::fixture(name);
        ASSERT_FALSE(path.empty()) << name;
        auto deadline = Clock::now() + seconds(20);
        while (ezv_player_create(&id_) != EZV_OK && Clock::now() < deadline) std::this_thread::yield();
        ASSERT_NE(id_, 0);
        for (int i : {EZV_CMD_OPEN, EZV_CMD_CLOSE, EZV_CB_PLAY_EOF}) {
            handlers_[i] = {&events_, i};
            ASSERT_EQ(ezv_player_set_command_callback(id_, i, on_command, &handlers_[i]), EZV_OK);
        }
        ASSERT_EQ(video_.install(id_), EZV_OK);
        ASSERT_EQ(audio_.install(id_), EZV_OK);
        ASSERT_EQ(ezv_player_open(id_, path.c_str()), EZV_OK);
        ASSERT_TRUE(events_.wait(EZV_CMD_OPEN, 20));
        started_ = Clock::now();
        ASSERT_EQ(ezv_player_play(id_), EZV_OK);
    }

    double seconds_playing() const { return std::chrono::duration<double>(Clock::now() - started_).count(); }

    void TearDown() override {
        if (id_ == 0) return;
        ASSERT_EQ(ezv_player_close(id_), EZV_OK);
        EXPECT_TRUE(events_.wait(EZV_CMD_CLOSE, 20));
    }

    static void expect_in_order(const std::vector<int64_t>& times) {
        for (size_t i = 1; i < times.size(); ++i) ASSERT_LT(times[i - 1], times[i]) << "picture " << i;
    }

    Events events_;
    Handler handlers_[EZV_COMMAND_CALLBACKS];
    host::VideoSink video_;
    host::AudioSink audio_;
    int id_ = 0;
    Clock::time_point started_;
};

TEST_F(Playback, AClipReachesTheSinkInOrderAndEndsAtItsDuration) {
    play("h264_aac.mp4");
    ASSERT_TRUE(events_.wait(EZV_CB_PLAY_EOF, 30));
    double took = seconds_playing();
    EXPECT_GE(took, 4.5);  // played in real time, not as fast as it decodes
    std::vector<int64_t> times = video_.times();
    expect_in_order(times);
    ASSERT_FALSE(times.empty());
    EXPECT_GE(times.back(), 4800000);
    EXPECT_GE(video_.frames(), 100) << "most of the 125 pictures are shown";
    EXPECT_GT(audio_.bytes(), 44100 * 2 * 4);  // about 5 s of mono 16-bit audio
    expect_in_order(audio_.times());
}

TEST_F(Playback, AVideoOnlyClipThatGrowsShowsItsLastPictureBeforeTheEnd) {
    play("size_change.ts");  // 320x240 for 2 s, then 640x480 for 2 s
    ASSERT_TRUE(events_.wait(EZV_CB_PLAY_EOF, 30));
    std::vector<int64_t> times = video_.times();
    expect_in_order(times);
    ASSERT_FALSE(times.empty());
    // The second half's times restart; the back-end carries them on in 25 ms steps.
    EXPECT_GE(times.size(), 98u) << "of 100 pictures";
    EXPECT_GE(times.back() - times.front(), 3100000);
    EXPECT_EQ(audio_.renders(), 0);
}

// The back-end leaves AC-3 undecoded: the clock runs on the pictures alone.
TEST_F(Playback, AnAc3ClipEndsByItself) {
    play("ac3_video.mkv");
    ASSERT_TRUE(events_.wait(EZV_CB_PLAY_EOF, 30));
    EXPECT_GE(seconds_playing(), 2.5);
    EXPECT_EQ(audio_.bytes(), 0);
    EXPECT_GT(video_.frames(), 60);  // of 75
}

}  // namespace
