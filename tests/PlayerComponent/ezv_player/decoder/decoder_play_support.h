// A local MKV with H.264, AAC and a SubRip stream played end to end through
// the engine to the headless sinks on the back-end that the system version
// chooses, twice in a row in one process: to the end with a seek, pictures in
// order after it, sound, the SubRip line after the seek in the subtitle frames
// the caller asks for as it plays, the play summary at the close and a clean
// close. The same MKV also plays over the network: a video-on-demand task of
// the real download manager over a throttled loopback nginx.
// The version text is read once per process, so each back-end has its own
// test program (decoder_play_*_test.cpp) including this.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "decoder/ff_dec.h"
#include "decoder/ios_h264_dec.h"
#include "engine/ezv_player.h"
#include "host/player_env.h"
#include "sinks/headless_sinks.h"
#include "manager/dxe_interface.h"
#include "manager/em_engine.h"
#include "PlayerComponent/ezv_player/support/engine_events.h"
#include "PlayerComponent/ezv_player/support/picture_wait.h"
#include "PlayerComponent/ezv_player/support/player_home.h"
#include "source/ezv_net_reader.h"
#include "subtitle/ezv_sub_embedded.h"
#include "subtitle/ezv_sub_frame.h"
#include "support/test_servers.h"
#include "support/vod_manager.h"

// The report a close hands to the download engine, watched at link time
// (--wrap of the mangled name); this header is in one file of each program.
#define DECODER_PLAY_REPORT_NAME "_Z14dxe_vod_reportjP14DXE_VOD_REPORT"
int real_vod_report(uint32_t id, DXE_VOD_REPORT* report) __asm__("__real_" DECODER_PLAY_REPORT_NAME);
int wrapped_vod_report(uint32_t id, DXE_VOD_REPORT* report) __asm__("__wrap_" DECODER_PLAY_REPORT_NAME);

namespace decoder_play {

struct Reports {
    std::mutex mutex;
    int calls = 0;
    DXE_VOD_REPORT last{};
};
inline Reports g_reports;

}  // namespace decoder_play

int wrapped_vod_report(uint32_t id, DXE_VOD_REPORT* report) {
    {
        std::lock_guard<std::mutex> lock(decoder_play::g_reports.mutex);
        ++decoder_play::g_reports.calls;
        if (report != nullptr) decoder_play::g_reports.last = *report;
    }
    return real_vod_report(id, report);
}

namespace decoder_play {

using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

using engine_events::Events;
using engine_events::Handler;
using engine_events::on_command;

struct Summary {
    std::mutex mutex;
    int calls = 0;
    ezv_play_summary last = {};
};

inline void on_summary(void* user, int, void* record) {
    Summary* s = static_cast<Summary*>(user);
    std::lock_guard<std::mutex> lock(s->mutex);
    ++s->calls;
    s->last = *static_cast<const ezv_play_summary*>(record);
}

// The kinds the engine asked the back-end for.
inline std::mutex g_kind_mutex;
inline std::vector<int> g_kinds;
inline ezv_decoder_ops g_ffmpeg, g_hardware;
inline int record_kind(int kind) {
    std::lock_guard<std::mutex> lock(g_kind_mutex);
    g_kinds.push_back(kind);
    return kind;
}
inline int ffmpeg_kind(void* h) { return record_kind(ff_dec_table()->get_kind(h)); }
inline int hardware_kind(void* h) { return record_kind(ios_h264_dec_table()->get_kind(h)); }

class DecoderPlay : public ::testing::Test {
protected:
    // Sets the system version, registers both back-ends and starts the engine.
    static void start_engine(const char* version) {
        home_ = engine_events::make_player_home("decoder_play", version);
        ASSERT_FALSE(home_.empty());
        g_ffmpeg = *ff_dec_table();
        g_ffmpeg.get_kind = ffmpeg_kind;
        g_hardware = *ios_h264_dec_table();
        g_hardware.get_kind = hardware_kind;
        ezv_decoder_register(&g_ffmpeg, &g_hardware);
        ezv_sub_set_media(ezv_sub_ffmpeg_media());
        ASSERT_EQ(ezv_player_global_init(home_.c_str()), EZV_OK);
        ezv_player_set_app_active(1);
        std::string srt = home_ + "clip.srt";
        std::string command = "printf '1\\n00:00:00,500 --> 00:00:01,500\\nhello\\n\\n2\\n00:00:04,000 --> "
                              "00:00:05,000\\nagain\\n\\n' > '" + srt + "' && "
                              "ffmpeg -nostdin -hide_banner -loglevel error -y "
                              "-f lavfi -i testsrc=size=320x240:rate=25:duration=6 "
                              "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=6 -i '" + srt + "' "
                              "-map 0:v -map 1:a -map 2:s -pix_fmt yuv420p -c:v libx264 -preset ultrafast -g 25 "
                              "-keyint_min 25 -sc_threshold 0 -c:a aac -c:s srt '" + home_ + "clip.mkv'";
        ASSERT_EQ(system(command.c_str()), 0);
    }
    static void TearDownTestSuite() {
        ezv_sub_set_media(nullptr);
        ASSERT_TRUE(engine_events::remove_player_home(home_));
    }

    // The clip served by a throttled loopback nginx, and the download
    // manager started in its own directory; the clip's URL goes to *url.
    void serve_over_vod(std::string* url) {
        dir_ = test_support::make_temp_dir("decoderplayvod");
        ASSERT_FALSE(dir_.empty());
        const std::string root = dir_ + "/root", cache = dir_ + "/cache";
        ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(cache.c_str(), 0755), 0);
        ASSERT_TRUE(test_support::write_file(root + "/clip.mkv", test_support::read_file(home_ + "clip.mkv")));
        test_support::NginxOptions options;
        options.root = root;
        options.limit_rate = "48k";  // about 4 s for the clip: the download runs along the play
        ASSERT_TRUE(nginx_.start(options)) << nginx_.error();
        ASSERT_NO_FATAL_FAILURE(test_support::start_vod_manager(dir_, cache));
        ASSERT_EQ(ezv_net_init(dir_.c_str()), 1);
        *url = nginx_.url("/clip.mkv");
    }
    void TearDown() override {
        if (em_engine_is_init()) dxe_uninit();
        nginx_.stop();
        if (!dir_.empty()) test_support::remove_tree(dir_);
    }

    // One playback of target: open, play, seek to 3 s after the first
    // picture, play to the end, close. The kind seen after the open goes to
    // *kind.
    void play_once(const std::string& target, int* kind) {
        Events events;
        Handler handlers[EZV_COMMAND_CALLBACKS];
        Summary summary;
        ezv_sinks::VideoSink video;
        ezv_sinks::AudioSink audio;
        {
            std::lock_guard<std::mutex> lock(g_kind_mutex);
            g_kinds.clear();
        }
        int id = 0;
        auto deadline = Clock::now() + seconds(20);
        while (ezv_player_create(&id) != EZV_OK && Clock::now() < deadline) std::this_thread::yield();
        ASSERT_NE(id, 0);
        for (int i : {EZV_CMD_OPEN, EZV_CMD_CLOSE, EZV_CB_PLAY_EOF}) {
            handlers[i] = {&events, i};
            ASSERT_EQ(ezv_player_set_command_callback(id, i, on_command, &handlers[i]), EZV_OK);
        }
        ASSERT_EQ(ezv_player_set_render_callback(id, EZV_RDR_PLAY_SUMMARY, on_summary, &summary), EZV_OK);
        ASSERT_EQ(video.install(id), EZV_OK);
        ASSERT_EQ(audio.install(id), EZV_OK);
        ASSERT_EQ(ezv_player_open(id, target.c_str()), EZV_OK);
        ASSERT_TRUE(events.wait(EZV_CMD_OPEN, 20));
        int64_t duration = 0;
        ASSERT_EQ(ezv_player_get_duration(id, &duration), EZV_OK);
        EXPECT_EQ(duration, 6);
        // The SubRip stream, chosen once the open has set up the workers.
        ezv_subtitle_selection selection{};
        selection.stream_number = 0;
        while (ezv_player_load_subtitle(id, &selection) != EZV_OK)
            ASSERT_LT(Clock::now(), deadline) << "no subtitle mutex";
        ASSERT_EQ(ezv_player_play(id), EZV_OK);
        // The first picture, not more: under valgrind the player drops most
        // pictures of its first seconds as late, and a short clip may end first.
        ASSERT_TRUE(engine_events::wait_pictures(video, 1));
        const size_t drawn_before_seek = video.times().size();
        ASSERT_EQ(ezv_player_seek(id, 3), EZV_OK);
        // The caller asks for the subtitle frame as it plays, with the time of
        // the last picture drawn: the line at 4 to 5 s shows within its time.
        std::vector<std::pair<int64_t, std::string>> shown;  // (picture time, new text)
        ezv_subtitle_frame frame{};
        deadline = Clock::now() + seconds(60);
        while (!events.wait(EZV_CB_PLAY_EOF, 0) && Clock::now() < deadline) {
            std::vector<int64_t> drawn = video.times();
            ezv_player_get_subtitle_frame(id, &frame);
            if (frame.status == EZV_SUB_NEW && !frame.is_picture && frame.content != nullptr)
                shown.emplace_back(drawn.empty() ? 0 : drawn.back(),
                                   std::string(static_cast<const char*>(frame.content)));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        free(frame.picture);
        ASSERT_TRUE(events.wait(EZV_CB_PLAY_EOF, 0));
        bool again = false;
        for (const auto& [time, text] : shown) {
            if (text == "again") {
                again = true;
                EXPECT_GE(time, 3600000) << "shown early";
                EXPECT_LE(time, 5000000) << "shown late";
            }
        }
        EXPECT_TRUE(again) << "the line at 4 s never shown";
        {
            std::lock_guard<std::mutex> lock(g_kind_mutex);
            *kind = g_kinds.empty() ? 0 : g_kinds.back();
        }
        std::vector<int64_t> times = video.times();
        ASSERT_FALSE(times.empty());
        // The first picture of the seek: where the times go back, if they do
        // (a slow machine drops late pictures, so playback may have passed
        // the target's key frame before the seek), else the first at 2.9 s.
        auto goes_back = [&](size_t i) { return i > 0 && times[i] < times[i - 1]; };
        size_t after = drawn_before_seek;
        while (after < times.size() && !goes_back(after)) ++after;
        if (after == times.size()) {  // the seek went forward
            after = drawn_before_seek;
            while (after < times.size() && times[after] < 2900000) ++after;
        }
        ASSERT_LT(after, times.size());
        for (size_t i = after + 1; i < times.size(); ++i) ASSERT_GT(times[i], times[i - 1]) << "picture " << i;
        // About 75 pictures from 3 s on; the player drops those that come too
        // late, which a loaded machine (sanitizers, parallel tests) makes
        // many: the count only shows that pictures go on after the seek.
        EXPECT_GE(times.size() - after, 20u) << "pictures from 3 s on";
        EXPECT_GE(times.back(), 5800000);
        EXPECT_GT(audio.bytes(), 44100 * 2 * 3) << "3 s of sound or more";
        int64_t position = 0;
        ASSERT_EQ(ezv_player_get_position(id, &position), EZV_OK);
        EXPECT_GE(position, 5);

        ASSERT_EQ(ezv_player_close(id), EZV_OK);
        ASSERT_TRUE(events.wait(EZV_CMD_CLOSE, 20));
        // The summary comes at the end of the close, on the control thread.
        deadline = Clock::now() + seconds(20);
        for (;;) {
            std::lock_guard<std::mutex> lock(summary.mutex);
            if (summary.calls > 0 || Clock::now() >= deadline) break;
        }
        std::lock_guard<std::mutex> lock(summary.mutex);
        EXPECT_EQ(summary.calls, 1);
        EXPECT_EQ(summary.last.opened, 1);
        EXPECT_STREQ(summary.last.video_size, "320x240");
        EXPECT_STREQ(summary.last.video_decoder, "h264");
        EXPECT_STREQ(summary.last.container, "matroska,webm");
        EXPECT_EQ(summary.last.duration, 6);
        EXPECT_GE(summary.last.position, 5);
        EXPECT_EQ(summary.last.result, 0);
    }

    // The local clip, then the clip over a VOD task, each played twice in a
    // row on the back-end of the given kind. After each VOD play the close has
    // handed the play's report to the download engine: the seconds since the
    // open, the open's time and the one seek.
    void play_local_twice(int expected_kind) {
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            int kind = 0;
            play_once(home_ + "clip.mkv", &kind);
            EXPECT_EQ(kind, expected_kind);
        }
    }
    void play_vod_twice(int expected_kind) {
        std::string url;
        serve_over_vod(&url);
        {
            std::lock_guard<std::mutex> lock(g_reports.mutex);
            g_reports.calls = 0;  // the reports of this test's plays only
        }
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            int kind = 0;
            play_once(url, &kind);
            std::lock_guard<std::mutex> lock(g_reports.mutex);
            EXPECT_EQ(g_reports.calls, round + 1);
            EXPECT_GE(g_reports.last.words[0], 3) << "3 s played after the seek";
            EXPECT_GT(g_reports.last.words[1], 0);
            EXPECT_EQ(g_reports.last.words[3], 1);
            EXPECT_EQ(kind, expected_kind);
        }
    }

    static inline std::string home_;
    std::string dir_;
    test_support::NginxServer nginx_;
};

}  // namespace decoder_play
