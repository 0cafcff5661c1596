// The media player over the real engine and FFmpeg, sound on OpenAL Soft's
// null device, pictures in the headless view, the player control posting to
// a recording owner.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "player_control_harness.h"

using harness::eventually;
using harness::media;

namespace {

const int g_null_device = setenv("ALSOFT_DRIVERS", "null", 1);

class MediaPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(g_null_device, 0);
        harness::use_temp_player_env();
        ASSERT_FALSE(media("tone.mkv").empty());
        control_ = std::make_unique<CPlayerControl>(&owner_);
        ASSERT_EQ(control_->Init(), 0);
        player_ = control_->GetMediaPlayer();
        ASSERT_NE(player_, nullptr);
        player_->SetVideoRenderObject(&view_);
    }
    void TearDown() override {
        ezv_player_set_app_active_flag(1);
        if (player_->GetCurrentEzvHandle() != -1 && !player_->IsClosing()) {
            const int closes = owner_.count("rspCloseResult:");
            player_->Close();
            EXPECT_NE(owner_.wait("rspCloseResult:", closes + 1).engineId, -2);
        }
        control_->UnInit();
    }
    // Loads the file and waits for its load result.
    PostedResult load(const std::string& name) {
        const int loads = owner_.count("rspLoadResult:");
        EXPECT_EQ(player_->Load(media(name).c_str()), 0);
        return owner_.wait("rspLoadResult:", loads + 1);
    }
    void close_and_wait() {
        const int closes = owner_.count("rspCloseResult:");
        ASSERT_EQ(player_->Close(), 0);
        ASSERT_NE(owner_.wait("rspCloseResult:", closes + 1).engineId, -2);
    }

    harness::RecordingOwner owner_;
    HeadlessVideoView view_;
    std::unique_ptr<CPlayerControl> control_;
    CMediaPlayer* player_ = nullptr;
};

TEST_F(MediaPlayerTest, TheTonePlaysToItsEndWithPicturesInTheView) {
    const PostedResult opened = load("tone.mkv");
    ASSERT_EQ(opened.engineId, player_->GetCurrentEzvHandle());
    EXPECT_EQ(opened.value, 0);
    int width = 0, height = 0;
    EXPECT_EQ(player_->GetVideoWidth(&width), 0);
    player_->GetVideoHeight(&height);
    EXPECT_EQ(width, 160);
    EXPECT_EQ(height, 120);
    int64_t duration = 0;
    EXPECT_EQ(player_->GetTotalTime(&duration), 0);
    EXPECT_EQ(duration, 5);
    ASSERT_EQ(player_->Play(), 0);
    EXPECT_EQ(owner_.wait("rspPlayResult:").value, 0);
    const PostedResult eof = owner_.wait("rspEOFResult:");
    EXPECT_EQ(eof.engineId, opened.engineId);
    EXPECT_GT(view_.frames(), 100);  // 125 pictures at 25 a second
    EXPECT_EQ(view_.width(), 160);
    EXPECT_EQ(view_.height(), 120);
    EXPECT_NE(view_.checksum(), 2166136261u);
    EXPECT_EQ(player_->SetVideoRect(), 1);
    EXPECT_EQ(view_.rect().right, 160);
    EXPECT_EQ(view_.rect().bottom, 120);

    close_and_wait();
    EXPECT_EQ(audio_output_device_open(), 0);  // the output and the device went with the instance
    // Commands while closing do not reach the engine.
    EXPECT_EQ(player_->Play(), -1);
    EXPECT_EQ(player_->Close(), -1);
    int64_t position = 0;
    EXPECT_EQ(player_->GetCurrentPos(&position), -1);
    EXPECT_EQ(player_->GetMovieIsDownloaded(), 1);
    EXPECT_EQ(player_->PositionAtClose(), 5);
    EXPECT_EQ(player_->DurationAtClose(), 5);
}

TEST_F(MediaPlayerTest, AnOpenResultWhileTheAppIsInactiveArrivesOnceItIsActive) {
    ezv_player_set_app_active_flag(0);
    ASSERT_EQ(player_->Load(media("tone.mkv").c_str()), 0);
    const int id = player_->GetCurrentEzvHandle();
    // The engine has opened the file; its result waits for the application.
    ASSERT_TRUE(eventually([&] {
        int64_t duration = 0;
        return ezv_player_get_duration(id, &duration) == EZV_OK && duration == 5;
    }));
    EXPECT_EQ(owner_.count("rspLoadResult:"), 0);
    ezv_player_set_app_active_flag(1);
    const PostedResult opened = owner_.wait("rspLoadResult:");
    EXPECT_EQ(opened.engineId, id);
    EXPECT_EQ(opened.value, 0);
}

TEST_F(MediaPlayerTest, TwentyLoadAndCloseCyclesPostNothingForAnIdAfterItsCloseResult) {
    std::vector<int> ids;
    for (int cycle = 0; cycle < 20; ++cycle) {
        const PostedResult opened = load("tone.mkv");
        ASSERT_EQ(opened.value, 0) << cycle;
        ids.push_back(opened.engineId);
        if (cycle % 2 == 0) {
            ASSERT_EQ(player_->Play(), 0);
        }
        close_and_wait();
    }
    const std::vector<harness::Posted> posted = owner_.posted();
    for (int id : ids) {
        bool closed = false;
        for (const harness::Posted& p : posted) {
            if (p.result.engineId != id) continue;
            EXPECT_FALSE(closed) << p.name << " for " << id << " after its close result";
            if (p.name == "rspCloseResult:") closed = true;
        }
        EXPECT_TRUE(closed) << id;
    }
}

// A view whose drawing can be held: the engine's close then waits for its
// video-output thread, so the control thread is still running.
class HeldView : public HeadlessVideoView {
public:
    int render_video(const uint8_t* buffer, int len, int w, int h, int y, int u, int v) override {
        HeadlessVideoView::render_video(buffer, len, w, h, y, u, v);
        std::unique_lock<std::mutex> lock(mutex_);
        if (!hold_) return 0;
        held_ = true;
        cond_.notify_all();
        cond_.wait(lock, [&] { return !hold_; });
        return 0;
    }
    void hold() {
        std::lock_guard<std::mutex> lock(mutex_);
        hold_ = true;
    }
    bool wait_held() {
        std::unique_lock<std::mutex> lock(mutex_);
        return cond_.wait_for(lock, std::chrono::seconds(20), [&] { return held_; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        hold_ = false;
        cond_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable cond_;
    bool hold_ = false, held_ = false;
};

TEST_F(MediaPlayerTest, ALoadBeforeThePreviousCloseResultFailsAtOnce) {
    HeldView held;
    player_->SetVideoRenderObject(&held);
    ASSERT_EQ(load("tone.mkv").value, 0);
    held.hold();
    ASSERT_EQ(player_->Play(), 0);
    ASSERT_TRUE(held.wait_held());
    ASSERT_EQ(player_->Close(), 0);
    const size_t posts = owner_.posted().size();
    EXPECT_NE(player_->Load(media("tone.mkv").c_str()), 0);
    EXPECT_EQ(player_->GetCurrentEzvHandle(), -1);
    EXPECT_EQ(owner_.posted().size(), posts);  // nothing installed, nothing posted for the refused load
    held.release();
    ASSERT_NE(owner_.wait("rspCloseResult:").engineId, -2);
    // Once the close has ended a load works again.
    ASSERT_TRUE(eventually([&] { return player_->Load(media("tone.mkv").c_str()) == 0; }));
    EXPECT_EQ(owner_.wait("rspLoadResult:", 2).value, 0);
    player_->SetVideoRenderObject(&view_);
}

// The caller lets the old view go once the setter returns: a picture still
// being drawn into it must have ended by then.
TEST_F(MediaPlayerTest, ReplacingTheViewWaitsForThePictureBeingDrawnIntoTheOldOne) {
    HeldView held;
    player_->SetVideoRenderObject(&held);
    ASSERT_EQ(load("tone.mkv").value, 0);
    held.hold();
    ASSERT_EQ(player_->Play(), 0);
    ASSERT_TRUE(held.wait_held());
    std::atomic<bool> released{false}, replacedWhileHeld{false};
    std::thread replacer([&] {
        player_->SetVideoRenderObject(&view_);
        replacedWhileHeld = !released.load();
    });
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();
    released = true;
    held.release();
    replacer.join();
    EXPECT_FALSE(replacedWhileHeld) << "the setter returned while the old view was still drawn into";
    const int before = view_.frames();
    ASSERT_TRUE(eventually([&] { return view_.frames() > before; })) << "pictures go to the new view";
}

TEST_F(MediaPlayerTest, NoPictureIsDrawnWhileRenderingIsDisabledAndEmptyFramesRedrawOnlyAfterOne) {
    player_->SetDisableVideoRender(1);
    ASSERT_EQ(load("tone.mkv").value, 0);
    ASSERT_EQ(player_->Play(), 0);
    ASSERT_TRUE(eventually([&] {
        int64_t position = 0;
        return player_->GetCurrentPos(&position) == 0 && position >= 1;
    }));
    EXPECT_EQ(view_.frames(), 0);
    EXPECT_EQ(view_.refreshes(), 0);
    // Paused, the engine hands empty frames: nothing to redraw yet.
    ASSERT_EQ(player_->Pause(), 0);
    ASSERT_NE(owner_.wait("rspPauseResult:").engineId, -2);
    player_->SetDisableVideoRender(0);
    ASSERT_EQ(player_->Play(), 0);
    ASSERT_TRUE(eventually([&] { return view_.frames() > 0; }));
    const int refreshes = view_.refreshes();
    ASSERT_EQ(player_->Pause(), 0);
    EXPECT_TRUE(eventually([&] { return view_.refreshes() > refreshes; }));
}

TEST_F(MediaPlayerTest, ALoadLogsItsUrlWithoutUserInfoOrQuery) {
    const std::string url = "file://someone:secret@localhost" + media("missing.mkv") + "?token=abc#part";
    testing::internal::CaptureStdout();
    player_->Load(url.c_str());
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("url:file://localhost" + media("missing.mkv") + "\n"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("secret"), std::string::npos);
    EXPECT_EQ(printed.find("token"), std::string::npos);
    // The engine answers the open it could not make.
    EXPECT_NE(owner_.wait("rspLoadResult:").value, 0);
}

TEST_F(MediaPlayerTest, SlotSeventeenPostsACopyOfTheFoundList) {
    FoundSubtitleList* list = new FoundSubtitleList();
    std::snprintf(list->entries[0], sizeof(list->entries[0]), "%s", "/movies/a.srt");
    list->count = 1;
    control_->PlayerPerformSubtitleHandler(7, list);
    std::memset(list, 0, sizeof(*list));
    delete list;  // the engine may free its list before the main loop reads the post
    const PostedResult posted = owner_.wait("setPlayerSubtitleInfo:");
    EXPECT_EQ(posted.engineId, 7);
    const FoundSubtitleList* copy = reinterpret_cast<const FoundSubtitleList*>(posted.third);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->count, 1);
    EXPECT_STREQ(copy->entries[0], "/movies/a.srt");
}

TEST_F(MediaPlayerTest, SubtitleZeroUnloadsAndAnIndexPastTheEmbeddedOnesLoadsTheFile) {
    ASSERT_EQ(load("subtitled.mkv").value, 0);
    // Discovery finds the file beside the movie after the embedded titles.
    const PostedResult found = owner_.wait("setPlayerSubtitleInfo:");
    ASSERT_NE(found.engineId, -2);
    const FoundSubtitleList* list = reinterpret_cast<const FoundSubtitleList*>(found.third);
    const int file_index = list->embedded_count + 1;
    ASSERT_GE(list->count, file_index);
    EXPECT_EQ(std::string(list->entries[file_index - 1]), media("subtitled.srt"));
    EXPECT_EQ(player_->SelectSubtitle(file_index), 0);
    int index = -1;
    std::string name;
    EXPECT_EQ(player_->GetSubtitleSelection(&index, &name), 0);
    EXPECT_EQ(index, file_index);
    EXPECT_EQ(name, media("subtitled.srt"));
    EXPECT_EQ(player_->SelectSubtitle(0), 0);
    EXPECT_EQ(player_->GetSubtitleSelection(&index, &name), 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(name, "");
    EXPECT_EQ(player_->SelectSubtitle(list->count + 1), -1);  // no such entry
    const std::vector<unsigned> killed = owner_.timers_killed();
    EXPECT_NE(std::find(killed.begin(), killed.end(), CMediaPlayer::kSubtitleTimerId), killed.end());
}

// UnInit right after a load: the open is still running (or its handler
// waits for the app to become active). UnInit closes the instance and
// returns only after its close result, so no handler reaches the freed
// player; a later Init works as before.
TEST_F(MediaPlayerTest, UnInitRightAfterALoadReturnsAfterTheCloseResult) {
    for (const bool active : {true, false}) {
        SCOPED_TRACE(active ? "app active" : "app inactive");
        for (int round = 0; round < 5; ++round) {
            ezv_player_set_app_active_flag(active ? 1 : 0);
            const int closes = owner_.count("rspCloseResult:");
            ASSERT_EQ(player_->Load(media("tone.mkv").c_str()), 0);
            const int engine = player_->GetCurrentEzvHandle();
            control_->UnInit();
            ezv_player_set_app_active_flag(1);
            ASSERT_EQ(owner_.count("rspCloseResult:"), closes + 1);  // already posted
            EXPECT_EQ(owner_.wait("rspCloseResult:", closes + 1, 0).engineId, engine);
            ASSERT_EQ(control_->Init(&owner_), 0);
            player_ = control_->GetMediaPlayer();
            ASSERT_NE(player_, nullptr);
            player_->SetVideoRenderObject(&view_);
        }
    }
    EXPECT_EQ(load("tone.mkv").value, 0);
}

}  // namespace
