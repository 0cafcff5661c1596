// Real media played through the engine's workers to the headless sinks:
// pictures arrive in order and the play ends at the clip's duration, a
// video-only clip shows its last picture before the end, an AC-3 clip ends
// by itself, a picture that grows mid-stream plays clean.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "decoder/ff_dec.h"
#include "engine/ezv_player.h"
#include "sinks/headless_sinks.h"
#include "PlayerComponent/ezv_player/support/engine_events.h"
#include "PlayerComponent/ezv_player/support/media_fixtures.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

using engine_events::Events;
using engine_events::Handler;
using engine_events::on_command;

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
        for (int i : {EZV_CMD_OPEN, EZV_CMD_CLOSE, EZV_CMD_SEEK, EZV_CB_PLAY_EOF}) {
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
    ezv_sinks::VideoSink video_;
    ezv_sinks::AudioSink audio_;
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
    EXPECT_EQ(times.front(), 0) << "the first picture is shown";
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

// Seeks in every phase of playing: back to back, right after the previous
// one, and once pictures flow again. Each is answered, none leaves a picture
// of the old place behind once the new place shows, and the position stays
// within the clip.
TEST_F(Playback, TwoHundredRandomSeeksWhilePlaying) {
    play("many_keyframes.flv");  // 10 s, a keyframe a second
    ASSERT_TRUE(video_.wait_frames(1, 20000));
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> target_of(0, 10);
    for (int i = 0; i < 200; ++i) {
        const int target = target_of(rng);
        const int mode = static_cast<int>(rng() % 5);  // 0 at once; 1, 2 once answered; 3, 4 once pictures flow
        const int answered = events_.count(EZV_CMD_SEEK);
        const size_t before = video_.times().size();
        ASSERT_EQ(ezv_player_seek(id_, target), EZV_OK) << "seek " << i;
        int64_t position = -1;
        ASSERT_EQ(ezv_player_get_position(id_, &position), EZV_OK);
        EXPECT_GE(position, 0);
        EXPECT_LE(position, 10);
        if (mode == 0) continue;
        ASSERT_TRUE(events_.wait_count(EZV_CMD_SEEK, answered + 1, 20)) << "seek " << i << " unanswered";
        if (mode <= 2) continue;
        // The answer comes before the flush, and until the flush the old
        // place plays on, as many pictures as the load lets it. The new place
        // shows when its keyframe's picture is drawn; from then on it goes on
        // in order. A clock left at the old place loses the keyframe.
        if (target >= 10) continue;  // the clip may end before more pictures come
        const int64_t key = target * 1000000LL;
        std::vector<int64_t> shown;  // from the last picture at the keyframe's time on
        for (;;) {
            std::vector<int64_t> times = video_.times();
            size_t k = times.size();
            while (k > before && !(times[k - 1] >= key && times[k - 1] < key + 40000)) --k;
            if (k > before && times.size() - (k - 1) >= 6) {
                shown.assign(times.begin() + static_cast<std::ptrdiff_t>(k - 1), times.end());
                break;
            }
            if (!video_.wait_frames(static_cast<int>(times.size()) + 1, 20000)) {
                int state = 0;
                ezv_player_get_state(id_, &state);
                FAIL() << "seek " << i << " to " << target << ": the keyframe's picture and 5 more not drawn, state "
                       << state;
            }
        }
        expect_in_order(shown);
        EXPECT_GE(shown.front(), key) << "seek " << i;
        EXPECT_LE(shown[5], key + 1000000) << "seek " << i;
    }
    int64_t position = -1;
    ASSERT_EQ(ezv_player_get_position(id_, &position), EZV_OK);
    EXPECT_GE(position, 0);
    EXPECT_LE(position, 10);
}

}  // namespace
