// The hardware H.264 back-end on a system of version "7.1", played through the
// engine's workers to the headless sinks. A watch around the back-end's table
// sees which section slot each picture comes from and whether it was the
// preview picture after a seek. An H.264 MP4 plays on the hardware path with
// the slots alternating; a seek shows the software decoder's picture first;
// H.264 in AVI and MPEG-TS takes the software path; a clip with one keyframe
// in 1,200 frames plays to its end; sections whose files cannot be created
// are skipped and reported.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "decoder/ff_dec.h"
#include "decoder/ios_h264_dec.h"
#include "engine/ezv_player.h"
#include "host/player_env.h"
#include "sinks/headless_sinks.h"
#include "PlayerComponent/ezv_player/support/engine_events.h"
#include "PlayerComponent/ezv_player/support/picture_wait.h"
#include "PlayerComponent/ezv_player/support/player_home.h"

namespace {

using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

std::string g_home;  // the process's home directory, made once

// ---- A watch around the hardware back-end's table ----

std::mutex g_watch_mutex;
std::vector<int> g_slots;           // slot of each picture from a section
std::vector<int> g_counts;          // and the sample count of that section
std::vector<int64_t> g_preview;     // times of preview pictures
std::vector<int> g_kinds;           // kinds asked for
std::atomic<void*> g_handle{nullptr};
std::atomic<bool> g_block_sections{false};  // directories in place of the section files
ezv_decoder_ops g_watch;

void* watch_create(int container, const char* url, void* instance) {
    void* h = ios_h264_dec_table()->create(container, url, instance);
    if (h != nullptr && g_block_sections) {
        for (const ios_h264_section& s : static_cast<ios_h264_dec_context*>(h)->sections) mkdir(s.path, 0700);
    }
    g_handle = h;
    return h;
}

void watch_destroy(void* h) {
    if (h != nullptr && g_block_sections)
        for (const ios_h264_section& s : static_cast<ios_h264_dec_context*>(h)->sections) rmdir(s.path);
    g_handle = nullptr;
    ios_h264_dec_table()->destroy(h);
}

int watch_kind(void* h) {
    int kind = ios_h264_dec_table()->get_kind(h);
    std::lock_guard<std::mutex> lock(g_watch_mutex);
    g_kinds.push_back(kind);
    return kind;
}

ezv_video_frame* watch_video(void* h, void* packet, ezv_frame_buffer_fn fn, void* instance) {
    ios_h264_dec_context* ctx = static_cast<ios_h264_dec_context*>(h);
    int preview = ctx != nullptr && ctx->active && __atomic_load_n(&ctx->preview_pending, __ATOMIC_ACQUIRE);
    ezv_video_frame* frame = ios_h264_dec_table()->decode_video(h, packet, fn, instance);
    if (frame != nullptr && ctx->active) {
        std::lock_guard<std::mutex> lock(g_watch_mutex);
        if (preview) g_preview.push_back(frame->time);
        else {
            int slot = __atomic_load_n(&ctx->current, __ATOMIC_ACQUIRE);
            g_slots.push_back(slot);
            g_counts.push_back(__atomic_load_n(&ctx->sections[slot].count, __ATOMIC_ACQUIRE));
        }
    }
    return frame;
}

// ---- Clips ----

// name -> ffmpeg inputs and codecs; the file is made once per process.
std::string clip(const std::string& name) {
    static const std::map<std::string, std::string> recipes = {
        // A keyframe a second, with audio.
        {"gop25.mp4", "-f lavfi -i testsrc=size=320x240:rate=25:duration=6 -f lavfi -i sine=frequency=440:duration=6 "
                      "-pix_fmt yuv420p -c:v libx264 -preset ultrafast -g 25 -keyint_min 25 -sc_threshold 0 -c:a aac "
                      "-shortest"},
        {"h264.avi", "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -pix_fmt yuv420p -c:v libx264 -preset ultrafast"},
        {"h264.ts", "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -pix_fmt yuv420p -c:v libx264 -preset ultrafast"},
        // 16 reference frames (Baseline) and 15 (High, with its longer parameter set).
        {"refs16.mp4", "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -pix_fmt yuv420p -c:v libx264 "
                       "-preset ultrafast -x264-params ref=16:level=5.1"},
        {"refs15.mp4", "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -pix_fmt yuv420p -c:v libx264 "
                       "-preset medium -x264-params ref=15:level=5.1"},
        // Wider than the screen's long side (960), a keyframe a second.
        {"wide.mp4", "-f lavfi -i testsrc=size=1000x560:rate=25:duration=10 -pix_fmt yuv420p -c:v libx264 "
                     "-preset ultrafast -g 25 -keyint_min 25 -sc_threshold 0"},
        // 1,200 frames after a single keyframe, video only.
        {"one_keyframe.mp4", "-f lavfi -i testsrc=size=160x120:rate=200:duration=6 -pix_fmt yuv420p -c:v libx264 "
                             "-preset ultrafast -g 2000 -keyint_min 2000 -sc_threshold 0"},
    };
    std::string path = g_home + name;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return path;
    std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + recipes.at(name) + " '" + path + "'";
    return system(command.c_str()) == 0 ? path : "";
}

// ---- Engine events ----

using engine_events::Events;
using engine_events::Handler;
using engine_events::on_command;
using engine_events::wait_pictures;

class HardwarePath : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        g_home = engine_events::make_player_home("ios_h264_dec", "7.1");
        ASSERT_FALSE(g_home.empty());
        g_watch = *ios_h264_dec_table();
        g_watch.create = watch_create;
        g_watch.destroy = watch_destroy;
        g_watch.get_kind = watch_kind;
        g_watch.decode_video = watch_video;
        ezv_decoder_register(ff_dec_table(), &g_watch);
        ASSERT_EQ(ezv_player_global_init(g_home.c_str()), EZV_OK);
        ASSERT_EQ(ezv_decoder_use_hardware(), 1);
        ezv_player_set_app_active(1);
    }
    static void TearDownTestSuite() {
        ASSERT_TRUE(engine_events::remove_player_home(g_home));
    }

    void SetUp() override {
        std::lock_guard<std::mutex> lock(g_watch_mutex);
        g_slots.clear();
        g_counts.clear();
        g_preview.clear();
        g_kinds.clear();
    }

    void open(const std::string& name) {
        std::string path = clip(name);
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
    }

    void play(const std::string& name) {
        open(name);
        ASSERT_EQ(ezv_player_play(id_), EZV_OK);
    }

    // The kind the engine saw after the open.
    static int kind_seen() {
        std::lock_guard<std::mutex> lock(g_watch_mutex);
        return g_kinds.empty() ? 0 : g_kinds.back();
    }

    void TearDown() override {
        if (id_ == 0) return;
        ASSERT_EQ(ezv_player_close(id_), EZV_OK);
        EXPECT_TRUE(events_.wait(EZV_CMD_CLOSE, 20));
        auto deadline = Clock::now() + seconds(20);
        while (g_handle.load() != nullptr && Clock::now() < deadline) std::this_thread::yield();
        EXPECT_EQ(g_handle.load(), nullptr) << "the decoder is destroyed at the close";
    }

    static void expect_in_order(const std::vector<int64_t>& times) {
        for (size_t i = 1; i < times.size(); ++i) ASSERT_LT(times[i - 1], times[i]) << "picture " << i;
    }

    Events events_;
    Handler handlers_[EZV_COMMAND_CALLBACKS];
    ezv_sinks::VideoSink video_;
    ezv_sinks::AudioSink audio_;
    int id_ = 0;
};

TEST_F(HardwarePath, AnH264Mp4PlaysFromAlternatingSections) {
    play("gop25.mp4");
    ASSERT_TRUE(events_.wait(EZV_CB_PLAY_EOF, 60));
    EXPECT_EQ(kind_seen(), EZV_DECODER_KIND_HW);
    std::vector<int64_t> times = video_.times();
    expect_in_order(times);
    EXPECT_GE(video_.frames(), 120) << "of 150 pictures";
    ASSERT_FALSE(times.empty());
    EXPECT_GE(times.back(), 5500000);
    EXPECT_GT(audio_.bytes(), 44100 * 2 * 5);
    std::vector<int> slots, counts;
    {
        std::lock_guard<std::mutex> lock(g_watch_mutex);
        slots = g_slots;
        counts = g_counts;
    }
    // Sections in the order played, by their sample counts. With a keyframe
    // every 25 frames a section ends at the first keyframe past its budget
    // (50, then 60), and that keyframe is also the next section's first.
    std::vector<int> sections;
    for (size_t i = 0; i < slots.size(); ++i)
        if (i == 0 || slots[i] != slots[i - 1]) sections.push_back(counts[i]);
    ASSERT_GE(sections.size(), 3u) << "both slots, in turn";
    EXPECT_EQ(sections[0], 51);
    EXPECT_EQ(sections[1], 76);
    for (size_t i = 1; i < slots.size(); ++i) {
        if (slots[i] != slots[i - 1]) continue;
        ASSERT_EQ(counts[i], counts[i - 1]) << "a slot is rewritten only when left";
    }
    // NV12 of the full 320x240 picture, in the row layout of a narrow picture.
    EXPECT_EQ(video_.last_frame().size(), 2u * 320 * 240);
    int status = -1;
    ezv_player_get_decoder_status(&status);
    EXPECT_EQ(status, IOS_H264_STATUS_OK);
}

TEST_F(HardwarePath, AfterASeekTheFirstPictureComesFromTheSoftwareDecoder) {
    play("gop25.mp4");
    ASSERT_TRUE(wait_pictures(video_, 10));
    ASSERT_EQ(ezv_player_seek(id_, 3), EZV_OK);
    ASSERT_TRUE(events_.wait(EZV_CB_PLAY_EOF, 60));
    std::vector<int64_t> preview, times = video_.times();
    {
        std::lock_guard<std::mutex> lock(g_watch_mutex);
        preview = g_preview;
    }
    ASSERT_EQ(preview.size(), 1u);
    EXPECT_GE(preview[0], 2900000);
    EXPECT_LE(preview[0], 3100000);
    // The preview picture is shown, then the sections take over from it.
    size_t at = 0;
    while (at < times.size() && times[at] != preview[0]) ++at;
    ASSERT_LT(at, times.size()) << "the preview picture was drawn";
    for (size_t i = at + 1; i < times.size(); ++i) ASSERT_GT(times[i], times[i - 1]);
    EXPECT_GE(times.size() - at, 60u) << "about 75 pictures after 3 s";
}

TEST_F(HardwarePath, APictureWiderThanTheScreenKeepsTheHardwareRowsAndLongSections) {
    play("wide.mp4");
    // Thirty pictures; on a loaded machine the late ones are dropped and the
    // play may end before that: one picture from a section is what is checked.
    ASSERT_TRUE(wait_pictures(video_, 30, [&] { return events_.count(EZV_CB_PLAY_EOF) > 0; }))
        << video_.frames() << " pictures drawn";
    ASSERT_GT(video_.frames(), 0);
    ezv_video_frame_info info = {};
    ASSERT_EQ(ezv_player_get_video_frame_info(id_, &info), EZV_OK);
    EXPECT_EQ(info.width, 1000);
    EXPECT_EQ(info.height, 560);
    EXPECT_EQ(info.y_pitch, 1024) << "the hardware row bytes, a multiple of 64";
    EXPECT_EQ(info.u_pitch, 1024);
    EXPECT_EQ(info.v_pitch, 0);
    // The luma plane, then the chroma plane, each with the hardware row bytes.
    EXPECT_EQ(video_.last_frame().size(), static_cast<size_t>((560 / 8) * (8 * 1024 + 4 * 1024)));
    std::lock_guard<std::mutex> lock(g_watch_mutex);
    ASSERT_FALSE(g_counts.empty());
    EXPECT_EQ(g_counts.front(), 226) << "220 frames a section from the start, ended at the next keyframe";
}

TEST_F(HardwarePath, PlayResumesAfterTheApplicationWasInTheBackground) {
    play("gop25.mp4");
    ASSERT_TRUE(wait_pictures(video_, 20));
    ASSERT_EQ(ezv_player_set_app_active(0), EZV_OK);
    ASSERT_EQ(ezv_player_set_app_active(1), EZV_OK);
    ASSERT_EQ(ezv_player_play(id_), EZV_OK);
    ASSERT_TRUE(events_.wait(EZV_CB_PLAY_EOF, 60));
    std::vector<int64_t> times = video_.times();
    ASSERT_FALSE(times.empty());
    EXPECT_GE(times.back(), 5500000);
    EXPECT_GE(video_.frames(), 100) << "of 150";
}

class SoftwarePath : public HardwarePath, public ::testing::WithParamInterface<const char*> {};

TEST_P(SoftwarePath, H264OutsideMp4PlaysOnTheInnerContext) {
    play(GetParam());
    ASSERT_TRUE(events_.wait(EZV_CB_PLAY_EOF, 30));
    EXPECT_EQ(kind_seen(), EZV_DECODER_KIND_HW_FALLBACK);
    EXPECT_GE(video_.frames(), 40) << "of 50";
    std::lock_guard<std::mutex> lock(g_watch_mutex);
    EXPECT_TRUE(g_slots.empty());
}

INSTANTIATE_TEST_SUITE_P(AviMpegTsAndSixteenReferences, SoftwarePath,
                         ::testing::Values("h264.avi", "h264.ts", "refs16.mp4"));

TEST_F(HardwarePath, FifteenReferenceFramesStayOnTheHardwarePath) {
    play("refs15.mp4");
    ASSERT_TRUE(events_.wait(EZV_CB_PLAY_EOF, 30));
    EXPECT_EQ(kind_seen(), EZV_DECODER_KIND_HW);
    EXPECT_GE(video_.frames(), 40) << "of 50";
}

TEST_F(HardwarePath, AClipWithOneKeyframeIn1200FramesPlaysToItsEnd) {
    play("one_keyframe.mp4");
    ASSERT_TRUE(events_.wait(EZV_CB_PLAY_EOF, 90));
    EXPECT_EQ(kind_seen(), EZV_DECODER_KIND_HW);
    std::vector<int64_t> times = video_.times();
    expect_in_order(times);
    EXPECT_GT(video_.frames(), 0);
    ASSERT_FALSE(times.empty());
    // One section of 999 frames (5 ms apart) plays through; the rest, up to a
    // keyframe that never comes, is skipped.
    EXPECT_GE(times.back(), 900 * 5000);
    EXPECT_LT(times.back(), 999 * 5000);
}

TEST_F(HardwarePath, SectionsThatCannotBeCreatedAreSkippedAndReported) {
    g_block_sections = true;
    play("gop25.mp4");
    bool ended = events_.wait(EZV_CB_PLAY_EOF, 60);
    g_block_sections = false;
    ASSERT_TRUE(ended);
    EXPECT_EQ(kind_seen(), EZV_DECODER_KIND_HW);
    {
        std::lock_guard<std::mutex> lock(g_watch_mutex);
        EXPECT_TRUE(g_slots.empty()) << "no picture from a section that was never written";
    }
    EXPECT_GT(audio_.bytes(), 44100 * 2 * 5) << "the sound plays on";
    int status = -1;
    ezv_player_get_decoder_status(&status);
    EXPECT_EQ(status, IOS_H264_STATUS_FAILED);
}

}  // namespace
