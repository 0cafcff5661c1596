// The whole road of a network play: the player opens an http URL, the FFmpeg
// back-end reads it through its AVIO over the engine's byte source, the
// network reader over a video-on-demand task of the real download manager,
// which downloads from a throttled loopback nginx. The network reader's reads
// and the report handed to the download engine are watched at link time
// (--wrap), so the test sees every byte the demuxer was given and the stalls
// the engine counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "decoder/ff_dec.h"
#include "decoder/ff_dec_flv.h"
#include "engine/ezv_player.h"
#include "sinks/headless_sinks.h"
#include "manager/dxe_interface.h"
#include "PlayerComponent/ezv_player/support/engine_events.h"
#include "PlayerComponent/ezv_player/support/media_fixtures.h"
#include "source/ezv_net_reader.h"
#include "support/test_servers.h"
#include "support/vod_manager.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

// What the wrapped calls saw, for the test running now.
struct Watch {
    std::mutex mutex;
    const std::string* origin = nullptr;
    uint64_t position = 0;  // of the next read of the one reader
    uint64_t bytes = 0, mismatches = 0;
    std::vector<uint64_t> seeks;  // offsets reached
    int reports = 0;
    DXE_VOD_REPORT report{};
};
Watch g_watch;

}  // namespace

// The three calls have C++ linkage: the linker wraps their mangled names.
#define READ_NAME "_Z19ezv_net_reader_readPhPiP14ezv_net_reader"
#define SEEK_NAME "_Z19ezv_net_reader_seekmP14ezv_net_reader"
#define REPORT_NAME "_Z14dxe_vod_reportjP14DXE_VOD_REPORT"
int real_read(uint8_t* buffer, int* length, ezv_net_reader* reader) __asm__("__real_" READ_NAME);
uint64_t real_seek(uint64_t offset, ezv_net_reader* reader) __asm__("__real_" SEEK_NAME);
int real_report(uint32_t id, DXE_VOD_REPORT* report) __asm__("__real_" REPORT_NAME);
int wrapped_read(uint8_t* buffer, int* length, ezv_net_reader* reader) __asm__("__wrap_" READ_NAME);
uint64_t wrapped_seek(uint64_t offset, ezv_net_reader* reader) __asm__("__wrap_" SEEK_NAME);
int wrapped_report(uint32_t id, DXE_VOD_REPORT* report) __asm__("__wrap_" REPORT_NAME);

// Every byte handed on is checked against the origin's at its offset.
int wrapped_read(uint8_t* buffer, int* length, ezv_net_reader* reader) {
    int result = real_read(buffer, length, reader);
    std::lock_guard<std::mutex> lock(g_watch.mutex);
    if (length != nullptr && *length > 0 && g_watch.origin != nullptr) {
        const std::string& origin = *g_watch.origin;
        uint64_t n = static_cast<uint64_t>(*length);
        if (g_watch.position + n > origin.size() ||
            std::memcmp(buffer, origin.data() + g_watch.position, n) != 0)
            ++g_watch.mismatches;
        g_watch.position += n;
        g_watch.bytes += n;
    }
    return result;
}

uint64_t wrapped_seek(uint64_t offset, ezv_net_reader* reader) {
    uint64_t reached = real_seek(offset, reader);
    std::lock_guard<std::mutex> lock(g_watch.mutex);
    g_watch.position = reached;
    g_watch.seeks.push_back(reached);
    return reached;
}

int wrapped_report(uint32_t id, DXE_VOD_REPORT* report) {
    {
        std::lock_guard<std::mutex> lock(g_watch.mutex);
        ++g_watch.reports;
        if (report != nullptr) g_watch.report = *report;
    }
    return real_report(id, report);
}

namespace {

using engine_events::Events;
using engine_events::Handler;
using engine_events::on_command;

void on_buffering(void* user, int, int buffering) { static_cast<Events*>(user)->add(buffering); }

// The player's start (1) and stop (2) records in the statistics file.
std::vector<int> player_records(const std::string& path) {
    const std::string file = test_support::read_file(path);
    auto word = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(file[at + i]);
        return v;
    };
    std::vector<int> events;
    size_t at = 16;
    while (at + 16 <= file.size()) {
        const size_t end = at + 12 + word(at + 8);
        if (end > file.size() || word(at + 12) != 9101) break;
        size_t p = at + 16;
        p += 4 + word(p);  // version text
        p += 4 + word(p);  // peer id slot
        if (p + 12 > end) break;
        const uint32_t event = word(p + 4), source = word(p + 8);
        if (source == 1) events.push_back(static_cast<int>(event));
        at = end;
    }
    return events;
}

class PlayerOverVod : public test_support::LoopbackVod {
protected:
    PlayerOverVod() : LoopbackVod("playervod") {}

    static void SetUpTestSuite() {
        ezv_decoder_register(ff_dec_table(), nullptr);
        ASSERT_EQ(ezv_player_global_init("/tmp"), EZV_OK);
        ezv_player_set_app_active(1);
    }

    void TearDown() override {
        if (id_ != 0) {
            ezv_player_close(id_);
            events_.wait(EZV_CMD_CLOSE, 20);
        }
        {
            std::lock_guard<std::mutex> lock(g_watch.mutex);
            g_watch.origin = nullptr;
        }
        LoopbackVod::TearDown();
    }

    // Serves the origin's bytes as /name at limit_rate and starts the download manager.
    void serve(const std::string& limit_rate, const std::string& name = "movie.mp4") {
        ASSERT_NO_FATAL_FAILURE(serve_file(name, origin_, limit_rate));
        ASSERT_NO_FATAL_FAILURE(test_support::start_vod_manager(dir_, cache_));
        ASSERT_EQ(ezv_net_init(dir_.c_str()), 1);
        std::lock_guard<std::mutex> lock(g_watch.mutex);
        g_watch.origin = &origin_;
        g_watch.position = g_watch.bytes = g_watch.mismatches = 0;
        g_watch.seeks.clear();
        g_watch.reports = 0;
        g_watch.report = DXE_VOD_REPORT{};
    }

    void open(const std::string& url) {
        auto deadline = Clock::now() + seconds(20);
        while (ezv_player_create(&id_) != EZV_OK && Clock::now() < deadline) std::this_thread::yield();
        ASSERT_NE(id_, 0);
        for (int i : {EZV_CMD_OPEN, EZV_CMD_CLOSE, EZV_CB_PLAY_EOF, EZV_CB_IO_TASK_FAILED}) {
            handlers_[i] = {&events_, i};
            ASSERT_EQ(ezv_player_set_command_callback(id_, i, on_command, &handlers_[i]), EZV_OK);
        }
        ASSERT_EQ(ezv_player_set_buffering_callback(id_, on_buffering, &buffering_), EZV_OK);
        ASSERT_EQ(video_.install(id_), EZV_OK);
        ASSERT_EQ(audio_.install(id_), EZV_OK);
        ASSERT_EQ(ezv_player_open(id_, url.c_str()), EZV_OK);
    }

    bool close_player(int timeout_s) {
        int id = id_;
        id_ = 0;
        return ezv_player_close(id) == EZV_OK && events_.wait(EZV_CMD_CLOSE, timeout_s);
    }

    std::string origin_;
    Events events_, buffering_;
    Handler handlers_[EZV_COMMAND_CALLBACKS];
    ezv_sinks::VideoSink video_;
    ezv_sinks::AudioSink audio_;
    int id_ = 0;
};

TEST_F(PlayerOverVod, AClipFasterThanItsOriginPlaysToTheEndThroughStallsWithTheOriginsBytes) {
    const std::string clip = media::fixture("high_rate.mp4");
    ASSERT_FALSE(clip.empty());
    origin_ = test_support::read_file(clip);
    ASSERT_GT(origin_.size(), 6u * 300 * 1024) << "the clip must outrun the origin";
    serve("300k");
    open(nginx_.url("/movie.mp4"));
    ASSERT_TRUE(events_.wait(EZV_CMD_OPEN, 30));
    ASSERT_EQ(ezv_player_play(id_), EZV_OK);
    ASSERT_TRUE(events_.wait(EZV_CB_PLAY_EOF, 90));

    const std::vector<int> buffering = buffering_.seen();
    ASSERT_GE(buffering.size(), 2u);
    for (size_t i = 0; i < buffering.size(); ++i)
        EXPECT_EQ(buffering[i], i % 2 == 0 ? 1 : 0) << "buffering starts and ends in turn, at " << i;
    EXPECT_EQ(buffering.back(), 0);
    EXPECT_GE(video_.frames(), 120) << "of 150 pictures";
    EXPECT_FALSE(events_.wait(EZV_CB_IO_TASK_FAILED, 0));

    ASSERT_TRUE(close_player(20));
    std::lock_guard<std::mutex> lock(g_watch.mutex);
    EXPECT_EQ(g_watch.mismatches, 0u);
    EXPECT_GE(g_watch.bytes, origin_.size()) << "the demuxer read the whole file";
    EXPECT_EQ(g_watch.reports, 1);
    EXPECT_GE(g_watch.report.words[7], 1) << "stalls counted";
    EXPECT_GE(g_watch.report.words[8], 1) << "seconds stalled";
    EXPECT_EQ(player_records(dir_ + "/uac"), (std::vector<int>{1, 2}));
}

TEST_F(PlayerOverVod, CloseDuringAStallEndsPromptly) {
    const std::string clip = media::fixture("high_rate.mp4");
    ASSERT_FALSE(clip.empty());
    origin_ = test_support::read_file(clip);
    serve("100k");
    open(nginx_.url("/movie.mp4"));
    ASSERT_TRUE(events_.wait(EZV_CMD_OPEN, 30));
    ASSERT_EQ(ezv_player_play(id_), EZV_OK);
    ASSERT_TRUE(buffering_.wait(1, 30));
    auto start = Clock::now();
    ASSERT_TRUE(close_player(10));
    EXPECT_LT(Clock::now() - start, seconds(3));
    EXPECT_EQ(player_records(dir_ + "/uac"), (std::vector<int>{1, 2}));
}

// A file the origin does not have: its task fails before the size is known.
// The open's reads through the byte source answer -2 (the task failed), and
// a close ends the waiting open promptly.
TEST_F(PlayerOverVod, AMissingFileFailsItsTaskThroughTheByteSourceAndACloseEndsTheOpen) {
    origin_ = "x";
    serve("");
    const std::string url = nginx_.url("/missing.mp4");
    open(url);
    auto failed = [&] {
        void* source = ezv_source_find(url.c_str());
        return source != nullptr && ezv_source_failed_code(source) == EZV_NET_TASK_FAILED;
    };
    auto until = Clock::now() + seconds(30);
    while (!failed() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(failed());
    auto start = Clock::now();
    ASSERT_TRUE(close_player(10));
    EXPECT_LT(Clock::now() - start, seconds(3));
    EXPECT_EQ(ezv_source_find(url.c_str()), nullptr);
}

// An FLV with a keyframe index over the network: a seek to 4 s asks the
// reader for the keyframe's tag at 4 s and the play ends with the origin's
// bytes. (That the back-end reads the index through the byte source is
// shown by the AVIO test; the demuxer's own seek would land there too.)
TEST_F(PlayerOverVod, AnFlvSeeksToItsIndexedKeyframeOverTheNetwork) {
    const std::string clip = media::fixture("keyframes.flv");  // keyframes at 0, 2 and 4 s
    ASSERT_FALSE(clip.empty());
    origin_ = test_support::read_file(clip);
    ff_flv_index index{};
    ASSERT_EQ(ff_flv_read_index(clip.c_str(), &index), 1);
    const int64_t keyframe = ff_flv_seek_position(&index, 4000);
    ff_flv_index_free(&index);
    ASSERT_GT(keyframe, 0);
    serve("", "movie.flv");
    open(nginx_.url("/movie.flv"));
    ASSERT_TRUE(events_.wait(EZV_CMD_OPEN, 30));
    ASSERT_EQ(ezv_player_play(id_), EZV_OK);
    ASSERT_TRUE(video_.wait_frames(5, 20000));
    ASSERT_EQ(ezv_player_seek(id_, 4), EZV_OK);
    ASSERT_TRUE(events_.wait(EZV_CB_PLAY_EOF, 30));
    ASSERT_TRUE(close_player(20));
    std::lock_guard<std::mutex> lock(g_watch.mutex);
    EXPECT_EQ(g_watch.mismatches, 0u);
    EXPECT_NE(std::find(g_watch.seeks.begin(), g_watch.seeks.end(), static_cast<uint64_t>(keyframe)),
              g_watch.seeks.end())
        << "no seek to the keyframe at " << keyframe;
}

}  // namespace
