// The engine over the FFmpeg back-end: a real file opens through the control
// thread and answers the engine's queries; a file without a playable stream
// ends its open with that error.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "decoder/ff_dec.h"
#include "engine/ezv_player.h"
#include "PlayerComponent/ezv_player/support/media_fixtures.h"

namespace {

using std::chrono::seconds;
// What wait answers when no result came in time; TearDown tests for it.
constexpr int kTimedOut = -1000;

// Carries results from the thread that runs the callback to the test's thread. Entries stay in the
// list, so a result that arrives before anyone waits is still found.
class Results {
public:
    void add(int index, int result) {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back({index, result});
        cond_.notify_all();
    }
    int wait(int index) {
        std::unique_lock<std::mutex> lock(mutex_);
        int result = kTimedOut;
        // The list is searched before the first sleep and again after each wake-up. The first
        // entry for the index wins, so a second wait for the same command returns the same result.
        cond_.wait_for(lock, seconds(20), [&] {
            for (auto& e : seen_)
                if (e.first == index) {
                    result = e.second;
                    return true;
                }
            return false;
        });
        return result;
    }

private:
    std::mutex mutex_;
    std::condition_variable cond_;
    std::vector<std::pair<int, int>> seen_;
};

// The callback gets one user pointer, so the list and the command's index travel together in this.
struct Handler {
    Results* results;
    int index;
};

void on_command(void* user, int, int result) {
    Handler* h = static_cast<Handler*>(user);
    h->results->add(h->index, result);
}

class EngineOverFfmpeg : public ::testing::Test {
protected:
    // Registration takes no instance, so it is done once for the suite, ahead of the global init.
    static void SetUpTestSuite() {
        ezv_decoder_register(ff_dec_table(), nullptr);
        ASSERT_EQ(ezv_player_global_init("/tmp"), EZV_OK);
    }

    // Opens path on a new instance; the open's result.
    int open(const std::string& path) {
        // An instance may not be available at once; create is tried again for up to 20 seconds.
        auto deadline = std::chrono::steady_clock::now() + seconds(20);
        while (ezv_player_create(&id_) != EZV_OK && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        // Both callbacks are in place before the open starts, so its result cannot arrive unheard.
        for (int i : {EZV_CMD_OPEN, EZV_CMD_CLOSE}) {
            handlers_[i] = {&results_, i};
            EXPECT_EQ(ezv_player_set_command_callback(id_, i, on_command, &handlers_[i]), EZV_OK);
        }
        EXPECT_EQ(ezv_player_open(id_, path.c_str()), EZV_OK);
        return results_.wait(EZV_CMD_OPEN);
    }

    void TearDown() override {
        // No instance was created, for example because the fixture check ended the test first.
        if (id_ == 0) return;
        ASSERT_EQ(ezv_player_close(id_), EZV_OK);
        // The callback writes through handlers_ into results_, so the fixture must not go away
        // before the close has reported.
        EXPECT_NE(results_.wait(EZV_CMD_CLOSE), kTimedOut);
    }

    Results results_;
    Handler handlers_[EZV_COMMAND_CALLBACKS];
    int id_ = 0;
};

TEST_F(EngineOverFfmpeg, AFileOpensAndAnswersTheQueries) {
    std::string path = media::fixture("h264_aac.mp4");
    ASSERT_FALSE(path.empty());
    ASSERT_EQ(open(path), 0);
    int64_t duration = 0;
    ASSERT_EQ(ezv_player_get_duration(id_, &duration), EZV_OK);
    EXPECT_EQ(duration, 5);
    int width = 0, channels = 0, rate = 0, format = 0;
    EXPECT_EQ(ezv_player_get_video_width(id_, &width), EZV_OK);
    // The output width: the file's 854 rounded down to a multiple of 8.
    EXPECT_EQ(width, 848);
    EXPECT_EQ(ezv_player_get_audio_channels(id_, &channels), EZV_OK);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(ezv_player_get_audio_frequency(id_, &rate), EZV_OK);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(ezv_player_get_video_format(&format), EZV_OK);
    EXPECT_EQ(format, EZV_PIX_YUV420P);
}

TEST_F(EngineOverFfmpeg, ACoverAloneEndsTheOpenWithNoStream) {
    std::string path = media::fixture("cover.avi");
    ASSERT_FALSE(path.empty());
    // The open request itself is accepted; the error arrives later through the callback.
    EXPECT_EQ(open(path), EZV_ERR_NO_STREAM);
}

}  // namespace
