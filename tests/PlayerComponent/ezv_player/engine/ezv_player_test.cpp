// The engine's instances, public interface and control thread, played
// through the scripted decoder: the one-instance rule, opens that fail,
// seeks and their collapsing, the play states, end of stream, the background
// switch, open records, and the queries that read the byte source the
// decoder opened (over the scripted network reader).
#include "engine/ezv_player.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <condition_variable>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "PlayerComponent/ezv_player/support/fake_decoder.h"
#include "PlayerComponent/ezv_player/support/fake_net_reader.h"

namespace {

using std::chrono::seconds;

constexpr int kTimedOut = -1000;

// What the instance's callbacks told, waited for by the test.
class Events {
public:
    void add(int index, int result) {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back({index, result});
        cond_.notify_all();
    }
    // The result of the n-th event of index (1-based); kTimedOut when it never came.
    int wait(int index, int n = 1) {
        std::unique_lock<std::mutex> lock(mutex_);
        int result = kTimedOut;
        cond_.wait_for(lock, seconds(20), [&] {
            int count = 0;
            for (auto& e : seen_)
                if (e.first == index && ++count == n) {
                    result = e.second;
                    return true;
                }
            return false;
        });
        return result;
    }
    int count(int index) {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (auto& e : seen_) n += e.first == index;
        return n;
    }

private:
    std::mutex mutex_;
    std::condition_variable cond_;
    std::vector<std::pair<int, int>> seen_;
};

void on_command(void* user, int, int result);

struct Handler {
    Events* events;
    int index;
};

void on_command(void* user, int, int result) {
    Handler* h = static_cast<Handler*>(user);
    h->events->add(h->index, result);
}

// Queued packets keep the media from ending while nothing decodes them.
fake::Script long_media() {
    fake::Script script;
    script.packets = 5;
    return script;
}

class PlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        fake::install();
        ASSERT_EQ(ezv_player_global_init("/tmp"), EZV_OK);
    }

    void SetUp() override {
        fake::set_script(fake::Script{});
        for (int i = 0; i < EZV_COMMAND_CALLBACKS; ++i) handlers_[i] = {&events_, i};
    }

    void TearDown() override {
        if (id_ != 0) close_and_wait();
    }

    // A new instance with every command callback installed.
    int create() {
        int id = 0;
        EXPECT_EQ(wait_create(&id), EZV_OK);
        for (int i = 0; i < EZV_COMMAND_CALLBACKS; ++i)
            EXPECT_EQ(ezv_player_set_command_callback(id, i, on_command, &handlers_[i]), EZV_OK);
        return id;
    }

    // Creation is refused until the previous control thread has ended.
    static int wait_create(int* id) {
        auto deadline = std::chrono::steady_clock::now() + seconds(20);
        int result;
        while ((result = ezv_player_create(id)) != EZV_OK && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        return result;
    }

    void open(const fake::Script& script, const char* url = "/media/movie.mp4") {
        fake::set_script(script);
        id_ = create();
        int opened = events_.count(EZV_CMD_OPEN) + 1;
        ASSERT_EQ(ezv_player_open(id_, url), EZV_OK);
        ASSERT_EQ(events_.wait(EZV_CMD_OPEN, opened), 0);
    }

    int state() {
        int s = -1;
        EXPECT_EQ(ezv_player_get_state(id_, &s), EZV_OK);
        return s;
    }

    // Polls the state until it is s (the state has no callback of its own).
    bool wait_state(int s) {
        auto deadline = std::chrono::steady_clock::now() + seconds(20);
        while (state() != s)
            if (std::chrono::steady_clock::now() > deadline) return false;
            else std::this_thread::yield();
        return true;
    }

    // Waits until the decoder has performed n seeks in all.
    static bool wait_seeks(int n) {
        auto deadline = std::chrono::steady_clock::now() + seconds(20);
        while (fake::counters().seeks.load() < n)
            if (std::chrono::steady_clock::now() > deadline) return false;
            else std::this_thread::yield();
        return true;
    }

    int64_t position() {
        int64_t p = -1;
        EXPECT_EQ(ezv_player_get_position(id_, &p), EZV_OK);
        return p;
    }

    void close_and_wait() {
        int closed = events_.count(EZV_CMD_CLOSE) + 1;
        ASSERT_EQ(ezv_player_close(id_), EZV_OK);
        // The close reports the instance's last result, which a failed open leaves behind.
        ASSERT_NE(events_.wait(EZV_CMD_CLOSE, closed), kTimedOut);
        id_ = 0;
    }

    Events events_;
    Handler handlers_[EZV_COMMAND_CALLBACKS];
    int id_ = 0;
};

TEST_F(PlayerTest, OneInstanceAtATimeAndTheNextIdAfterClose) {
    open(fake::Script{});
    int first = id_;
    int other = 0;
    EXPECT_EQ(ezv_player_create(&other), EZV_FAILED);
    EXPECT_EQ(other, 0);
    close_and_wait();
    EXPECT_EQ(fake::counters().destroys.load(), 1);
    int next = create();
    EXPECT_EQ(next, first + 1);
    // The closed id is gone once its slot is free.
    int s = 0;
    auto deadline = std::chrono::steady_clock::now() + seconds(20);
    while (ezv_player_get_state(first, &s) == EZV_OK && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(ezv_player_get_state(first, &s), EZV_FAILED);
    id_ = next;
}

TEST_F(PlayerTest, UnknownIdsAndBadIndexesAreRefused) {
    open(fake::Script{});
    int64_t p = 7;
    EXPECT_EQ(ezv_player_play(0), EZV_FAILED);
    EXPECT_EQ(ezv_player_seek(id_ + 100, 3), EZV_FAILED);
    EXPECT_EQ(ezv_player_get_position(id_ + 100, &p), EZV_ERR_NOT_AVAILABLE);
    EXPECT_EQ(p, 0);
    EXPECT_EQ(ezv_player_get_position(id_, nullptr), EZV_ERR_NOT_AVAILABLE);
    EXPECT_EQ(ezv_player_set_command_callback(id_, 13, on_command, nullptr), EZV_FAILED);
    EXPECT_EQ(ezv_player_set_render_callback(id_, 30, nullptr, nullptr), EZV_FAILED);
    EXPECT_EQ(ezv_player_set_subtitle_callback(id_, 3, nullptr, nullptr), EZV_FAILED);
    EXPECT_EQ(ezv_player_set_render_callback(id_, 29, nullptr, nullptr), EZV_OK);
    EXPECT_EQ(ezv_player_open_with_record(id_, nullptr), EZV_FAILED);
    std::string long_url(1024, 'a');
    EXPECT_EQ(ezv_player_open(id_, long_url.c_str()), EZV_FAILED);  // refused, never cut
    int64_t duration = 0;
    EXPECT_EQ(ezv_player_get_duration(id_, &duration), EZV_OK);
    EXPECT_EQ(duration, 100);
}

TEST_F(PlayerTest, FailedOpensEndWithTheirErrorAndCloseFreesTheSlot) {
    struct Case {
        bool create_fails;
        int open_error;
        int expected;
    };
    for (Case c : {Case{false, EZV_ERR_OPEN_INPUT, 518}, Case{false, EZV_ERR_NO_STREAM, 769},
                   Case{true, 0, EZV_ERR_OPEN_INPUT}}) {
        fake::Script script;
        script.create_fails = c.create_fails;
        script.open_error = c.open_error;
        fake::set_script(script);
        id_ = create();
        const int opens = events_.count(EZV_CMD_OPEN);  // before the open: its event may come at once
        ASSERT_EQ(ezv_player_open(id_, "/no/such/file.mp4"), EZV_OK);
        EXPECT_EQ(events_.wait(EZV_CMD_OPEN, opens + 1), c.expected);
        EXPECT_TRUE(wait_state(EZV_STATE_ENDED));
        close_and_wait();
        EXPECT_EQ(fake::counters().creates.load(), fake::counters().destroys.load());
    }
}

TEST_F(PlayerTest, TheContainerKindComesFromTheUrl) {
    struct Case {
        const char* url;
        int kind;
    };
    for (Case c : {Case{"/media/a.mp4", 1}, Case{"/media/a.FLV", 2}, Case{"/media/a.flv?start=0", 2},
                   Case{"/media/aMP4", 1}, Case{"/media/a.mkv", 0}, Case{"http://host/a.mp4/b.flv", 1},
                   Case{"/media/xflv", 2}}) {
        open(fake::Script{}, c.url);
        EXPECT_EQ(fake::last_container(), c.kind) << c.url;
        close_and_wait();
    }
}

TEST_F(PlayerTest, ARunOfSeeksPerformsTheLastAndReportsItsTarget) {
    fake::set_script(long_media());
    id_ = create();
    fake::open_gate().close();
    ASSERT_EQ(ezv_player_open(id_, "/media/movie.flv"), EZV_OK);
    ASSERT_TRUE(fake::open_gate().wait_reached(1));
    // The control thread is inside open: the seeks queue up behind it.
    for (int target : {10, 20, 30}) ASSERT_EQ(ezv_player_seek(id_, target), EZV_OK);
    EXPECT_EQ(position(), 30);
    fake::open_gate().open();
    ASSERT_EQ(events_.wait(EZV_CMD_SEEK), 0);
    ASSERT_TRUE(wait_seeks(1));
    ASSERT_TRUE(wait_state(EZV_STATE_PLAYING));
    EXPECT_EQ(events_.count(EZV_CMD_SEEK), 1);
    EXPECT_EQ(fake::counters().seeks.load(), 1);
    EXPECT_EQ(fake::counters().last_seek.load(), 30);
    EXPECT_EQ(position(), 30);
}

TEST_F(PlayerTest, AfterASeekThePositionIsTheClampedTarget) {
    open(fake::Script{});
    struct Case {
        int asked;
        int64_t reached;
    };
    int n = 0;
    for (Case c : {Case{500, 100}, Case{-5, 0}, Case{42, 42}}) {
        ASSERT_EQ(ezv_player_seek(id_, c.asked), EZV_OK);
        ASSERT_EQ(events_.wait(EZV_CMD_SEEK, ++n), 0);
        ASSERT_TRUE(wait_seeks(n));
        EXPECT_EQ(fake::counters().last_seek.load(), c.reached);
        EXPECT_EQ(position(), c.reached) << c.asked;
    }
}

// The new state is set before the decoder seeks, so it shows while the seek is held.
TEST_F(PlayerTest, SeekLeavesReadyAndEndedPlayingAndPausedPaused) {
    struct Case {
        const char* name;
        int before;
        int after;
    };
    for (Case c : {Case{"ready", EZV_STATE_READY, EZV_STATE_PLAYING}, Case{"ended", EZV_STATE_ENDED, EZV_STATE_PLAYING},
                   Case{"paused", EZV_STATE_PAUSED, EZV_STATE_PAUSED}}) {
        SCOPED_TRACE(c.name);
        fake::Script script;
        if (c.before == EZV_STATE_ENDED) script.video = script.audio = -1;  // nothing to wait for: ends at once
        open(script);
        if (c.before == EZV_STATE_ENDED) {
            const int ends = events_.count(EZV_CB_PLAY_EOF);
            ASSERT_EQ(ezv_player_play(id_), EZV_OK);
            ASSERT_EQ(events_.wait(EZV_CB_PLAY_EOF, ends + 1), 0);
        } else if (c.before == EZV_STATE_PAUSED) {
            ASSERT_EQ(ezv_player_pause(id_), EZV_OK);
        }
        ASSERT_TRUE(wait_state(c.before));
        fake::seek_gate().close();
        int seeks = events_.count(EZV_CMD_SEEK) + 1;
        ASSERT_EQ(ezv_player_seek(id_, 5), EZV_OK);
        ASSERT_EQ(events_.wait(EZV_CMD_SEEK, seeks), 0);
        ASSERT_TRUE(fake::seek_gate().wait_reached(1));
        EXPECT_EQ(state(), c.after);
        fake::seek_gate().open();
        close_and_wait();
    }
}

TEST_F(PlayerTest, EndOfStreamWaitsForQueuedPacketsAndReportsTheDuration) {
    fake::Script script;
    script.packets = 5;  // the video decode thread takes them; the end comes once all are gone
    script.audio = -1;
    open(script);
    ASSERT_EQ(ezv_player_play(id_), EZV_OK);
    ASSERT_EQ(events_.wait(EZV_CB_PLAY_EOF), 0);
    EXPECT_GE(fake::counters().reads_after_end.load(), 1);
    EXPECT_EQ(fake::counters().live_packets.load(), 0);  // every packet was taken before the end
    close_and_wait();

    script.packets = 0;
    script.audio = -1;
    script.duration = 77;
    open(script);
    ASSERT_EQ(ezv_player_play(id_), EZV_OK);
    ASSERT_EQ(events_.wait(EZV_CB_PLAY_EOF), 0);
    ASSERT_TRUE(wait_state(EZV_STATE_ENDED));
    EXPECT_EQ(position(), 77);
}

TEST_F(PlayerTest, PlayPauseAndCloseRaiseTheirCallbacksInOrder) {
    open(fake::Script{});
    EXPECT_TRUE(wait_state(EZV_STATE_READY));
    ASSERT_EQ(ezv_player_play(id_), EZV_OK);
    ASSERT_EQ(events_.wait(EZV_CMD_PLAY), 0);
    ASSERT_EQ(ezv_player_pause(id_), EZV_OK);
    ASSERT_EQ(events_.wait(EZV_CMD_PAUSE), 0);
    EXPECT_TRUE(wait_state(EZV_STATE_PAUSED));
    close_and_wait();
    EXPECT_EQ(events_.count(EZV_CB_WILL_CLOSE), 1);
    EXPECT_EQ(fake::counters().closes.load(), 1);
}

// The first play waits, buffering, until the input is buffered in full.
TEST_F(PlayerTest, FirstPlayBuffersUntilTheInputIsReady) {
    open(long_media());
    Handler buffering{&events_, 100};
    ASSERT_EQ(ezv_player_set_buffering_callback(id_, [](void* user, int, int on) {
                  Handler* h = static_cast<Handler*>(user);
                  h->events->add(h->index, on);
              }, &buffering),
              EZV_OK);
    fake::set_buffered_percent(40);
    ASSERT_EQ(ezv_player_play(id_), EZV_OK);
    ASSERT_EQ(events_.wait(100, 1), 1);
    EXPECT_EQ(state(), EZV_STATE_BUFFERING);
    int percent = 0;
    EXPECT_EQ(ezv_player_get_buffered_percent(id_, &percent), EZV_OK);
    EXPECT_EQ(percent, 40);
    fake::set_buffered_percent(10);  // the reported percentage never goes down within an episode
    EXPECT_EQ(ezv_player_get_buffered_percent(id_, &percent), EZV_OK);
    EXPECT_EQ(percent, 40);
    EXPECT_EQ(events_.count(100), 1);
    fake::set_buffered_percent(100);
    ASSERT_EQ(events_.wait(100, 2), 0);
    EXPECT_TRUE(wait_state(EZV_STATE_PLAYING));
}

// Close while the first play still buffers: the close ends the wait.
TEST_F(PlayerTest, CloseEndsTheFirstBuffering) {
    open(long_media());
    fake::set_buffered_percent(0);
    ASSERT_EQ(ezv_player_play(id_), EZV_OK);
    ASSERT_TRUE(wait_state(EZV_STATE_BUFFERING));
    close_and_wait();
}

TEST_F(PlayerTest, ThousandOpenSeekCloseCycles) {
    fake::Script script;
    script.packets = 20;
    fake::set_script(script);
    for (int i = 0; i < 1000; ++i) {
        id_ = create();
        ASSERT_EQ(ezv_player_open(id_, "/media/movie.mp4"), EZV_OK);
        ASSERT_EQ(ezv_player_play(id_), EZV_OK);
        const int seeks = events_.count(EZV_CMD_SEEK);  // before the seek: its event may come at once
        ASSERT_EQ(ezv_player_seek(id_, i % 120), EZV_OK);
        if (i % 3 == 0) {
            ASSERT_EQ(events_.wait(EZV_CMD_SEEK, seeks + 1), 0);
        }
        close_and_wait();
    }
    EXPECT_EQ(fake::counters().creates.load(), fake::counters().destroys.load());
    EXPECT_EQ(fake::counters().live_packets.load(), 0);
}

TEST_F(PlayerTest, BackgroundPausesAndForegroundReseeksAndResumes) {
    open(long_media());
    ASSERT_EQ(ezv_player_play(id_), EZV_OK);
    ASSERT_EQ(ezv_player_seek(id_, 30), EZV_OK);
    ASSERT_TRUE(wait_seeks(1));
    ASSERT_TRUE(wait_state(EZV_STATE_PLAYING));
    ASSERT_EQ(ezv_player_set_app_active(0), EZV_OK);
    EXPECT_EQ(state(), EZV_STATE_PAUSED);
    EXPECT_EQ(ezv_player_is_app_active(), 0);
    ASSERT_EQ(ezv_player_set_app_active(1), EZV_OK);
    ASSERT_EQ(events_.wait(EZV_CMD_SEEK, 2), 0);
    ASSERT_EQ(events_.wait(EZV_CMD_PLAY, 2), 0);
    EXPECT_TRUE(wait_state(EZV_STATE_PLAYING));
    EXPECT_EQ(fake::counters().last_seek.load(), 30);
}

TEST_F(PlayerTest, ForegroundLeavesShortMediaAndPausedMediaAlone) {
    fake::Script script = long_media();
    script.duration = 59;
    open(script);
    ASSERT_EQ(ezv_player_seek(id_, 20), EZV_OK);
    ASSERT_EQ(ezv_player_pause(id_), EZV_OK);
    ASSERT_TRUE(wait_state(EZV_STATE_PAUSED));
    ASSERT_EQ(ezv_player_set_app_active(0), EZV_OK);
    ASSERT_EQ(ezv_player_set_app_active(1), EZV_OK);
    // Commands are taken in order: had the switch posted a seek, it came before this pause.
    ASSERT_EQ(ezv_player_pause(id_), EZV_OK);
    ASSERT_EQ(events_.wait(EZV_CMD_PAUSE, 2), 0);
    EXPECT_EQ(events_.count(EZV_CMD_SEEK), 1);
    EXPECT_EQ(state(), EZV_STATE_PAUSED);
}

// Suspended workers never acknowledge; the switch gives up on them and goes on.
TEST_F(PlayerTest, BackgroundSwitchDoesNotHangOnASilentWorker) {
    open(fake::Script{});
    Events renders;
    Handler audio_close{&renders, EZV_RDR_AUDIO_CLOSE};
    ASSERT_EQ(ezv_player_set_render_callback(id_, EZV_RDR_AUDIO_CLOSE,
                                             [](void* user, int, void*) {
                                                 Handler* h = static_cast<Handler*>(user);
                                                 h->events->add(h->index, 0);
                                             },
                                             &audio_close),
              EZV_OK);
    ASSERT_EQ(ezv_player_suspend(id_), EZV_OK);
    ASSERT_EQ(renders.wait(EZV_RDR_AUDIO_CLOSE), 0);
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(ezv_player_set_app_active(0), EZV_OK);
    EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(10));
    ASSERT_EQ(ezv_player_set_app_active(1), EZV_OK);
    ASSERT_EQ(ezv_player_resume(id_), EZV_OK);
}

// Subtitle operations route to the subtitle manager, which finds and shows nothing yet.
TEST_F(PlayerTest, SubtitleOperationsNeedAnOpenedVideo) {
    fake::set_script(long_media());
    id_ = create();
    ezv_subtitle_selection selection = {};
    snprintf(selection.path, sizeof(selection.path), "/media/movie.srt");
    EXPECT_EQ(ezv_player_load_subtitle(id_, &selection), EZV_FAILED);  // nothing opened yet
    ezv_subtitle_frame frame;
    memset(&frame, 0xFF, sizeof(frame));
    EXPECT_EQ(ezv_player_get_subtitle_frame(id_, &frame), EZV_OK);
    EXPECT_EQ(frame.status, 0);
    EXPECT_EQ(frame.content, nullptr);
    int opened = events_.count(EZV_CMD_OPEN) + 1;
    ASSERT_EQ(ezv_player_open(id_, "/media/movie.mp4"), EZV_OK);
    ASSERT_EQ(events_.wait(EZV_CMD_OPEN, opened), 0);
    ASSERT_TRUE(wait_state(EZV_STATE_READY));
    EXPECT_EQ(ezv_player_load_subtitle(id_, &selection), EZV_OK);
    EXPECT_EQ(ezv_player_load_subtitle(id_, nullptr), EZV_FAILED);
    EXPECT_EQ(ezv_player_unload_subtitle(id_), EZV_OK);
    EXPECT_EQ(ezv_player_get_subtitle_type(id_), 0);

    Handler found{&events_, 200};
    ASSERT_EQ(ezv_player_set_subtitle_callback(id_, EZV_SUB_FOUND, [](void* user, int, void* list) {
                  Handler* h = static_cast<Handler*>(user);
                  h->events->add(h->index, static_cast<FoundSubtitleList*>(list)->count);
              }, &found),
              EZV_OK);
    ASSERT_EQ(ezv_player_start_subtitle_search(id_, 0), EZV_OK);
    EXPECT_EQ(events_.wait(200), 0);
}

TEST_F(PlayerTest, OpenRecordsAreNamedByATokenUntilClose) {
    fake::set_script(fake::Script{});
    id_ = create();
    ezv_open_record record = {};
    snprintf(record.url, sizeof(record.url), "http://origin.invalid/movie.flv");
    snprintf(record.name, sizeof(record.name), "movie");
    record.task_id = 12;
    ASSERT_EQ(ezv_player_open_with_record(id_, &record), EZV_OK);
    ASSERT_EQ(events_.wait(EZV_CMD_OPEN), 0);
    std::smatch m;
    std::string url = fake::last_url();
    ASSERT_TRUE(std::regex_match(url, m, std::regex(R"(http://ezv-record\.invalid/([0-9]+)l/([0-9]+)/)"))) << url;
    EXPECT_EQ(std::stoul(m[2]), sizeof(ezv_open_record));
    uint64_t token = std::stoull(m[1]);
    ezv_open_record found = {};
    ASSERT_EQ(ezv_source_find_record(token, &found), 1);
    EXPECT_EQ(found.task_id, 12);
    EXPECT_STREQ(found.url, record.url);
    close_and_wait();
    EXPECT_EQ(ezv_source_find_record(token, &found), 0);

    // Without cookie or task the record's URL is opened as it stands.
    id_ = create();
    record.task_id = 0;
    ASSERT_EQ(ezv_player_open_with_record(id_, &record), EZV_OK);
    ASSERT_EQ(events_.wait(EZV_CMD_OPEN, 2), 0);
    EXPECT_EQ(fake::last_url(), record.url);
}

// The decoder reads the URL through the byte sources, as FFmpeg does.
fake::Script through_sources() {
    fake::Script script = long_media();
    script.open_source = true;
    return script;
}

template <typename Cond>
bool eventually(Cond cond) {
    auto deadline = std::chrono::steady_clock::now() + seconds(20);
    while (!cond())
        if (std::chrono::steady_clock::now() > deadline) return false;
        else std::this_thread::yield();
    return true;
}

TEST_F(PlayerTest, DownloadRateComesFromTheSource) {
    int rate = -1;
    open(fake::Script{});  // no byte source behind the decoder
    ASSERT_EQ(ezv_player_get_download_rate(id_, &rate), EZV_OK);
    EXPECT_EQ(rate, 0);
    close_and_wait();

    char path[] = "/tmp/ezv_player_test_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    open(through_sources(), path);
    ASSERT_EQ(ezv_player_get_download_rate(id_, &rate), EZV_OK);
    EXPECT_EQ(rate, 2048);  // a file is read at 16,384 bits a second
    int done = 0;
    EXPECT_EQ(ezv_player_is_downloaded(id_, &done), EZV_OK);
    EXPECT_EQ(done, 1);
    close_and_wait();
    unlink(path);

    open(through_sources(), "http://origin.invalid/movie.flv");
    fake::net::last()->rate = 8000;
    ASSERT_EQ(ezv_player_get_download_rate(id_, &rate), EZV_OK);
    EXPECT_EQ(rate, 1000);
    EXPECT_EQ(ezv_player_is_downloaded(id_, &done), EZV_OK);
    EXPECT_EQ(done, 0);
}

// The first play buffers until the source's episode is complete; what the
// percent showed is never taken back within the episode.
TEST_F(PlayerTest, BufferedPercentNeverFallsWithinAnEpisode) {
    open(through_sources(), "http://origin.invalid/movie.flv");
    fake::net::Reader* reader = fake::net::last();
    ASSERT_EQ(ezv_player_play(id_), EZV_OK);
    ASSERT_TRUE(wait_state(EZV_STATE_BUFFERING));
    EXPECT_EQ(reader->marks, 1);  // the episode counts from its start
    auto percent = [&] {
        int p = -1;
        EXPECT_EQ(ezv_player_get_buffered_percent(id_, &p), EZV_OK);
        return p;
    };
    reader->block_percent = 40;
    EXPECT_TRUE(eventually([&] { return percent() == 40; }));
    reader->block_percent = 20;
    EXPECT_EQ(percent(), 40);
    reader->block_percent = 60;
    EXPECT_TRUE(eventually([&] { return percent() == 60; }));
    reader->complete = 1;
    EXPECT_EQ(percent(), 100);
    EXPECT_TRUE(wait_state(EZV_STATE_PLAYING));
    EXPECT_EQ(percent(), 100);  // a complete download stays at 100
}

TEST_F(PlayerTest, BufferedPositionFromTheDecodersIndexOrTheInputSize) {
    open(through_sources(), "http://origin.invalid/movie.flv");
    fake::net::last()->downloaded = 3000000;
    int64_t duration = 0;
    ASSERT_EQ(ezv_player_get_duration(id_, &duration), EZV_OK);
    struct Case {
        int64_t time_of_offset, input_size, expected;
    };
    for (Case c : {Case{42000, 0, 42}, Case{-2, 0, duration}, Case{-1, 6000000, duration / 2}, Case{-1, 0, 0}}) {
        fake::set_time_of_offset(c.time_of_offset);
        fake::set_input_size(c.input_size);
        int64_t position = -1;
        ASSERT_EQ(ezv_player_get_buffered_position(id_, &position), EZV_OK);
        EXPECT_EQ(position, c.expected) << c.time_of_offset << " " << c.input_size;
    }
    close_and_wait();

    // A computer sharing files on the local network: no buffered position.
    open(through_sources(), "http://vidiradevi:1562/0123456789012345678901234567890123456789_1000.mp4");
    fake::net::last()->downloaded = 3000000;
    fake::set_time_of_offset(42000);
    int64_t position = -1;
    ASSERT_EQ(ezv_player_get_buffered_position(id_, &position), EZV_OK);
    EXPECT_EQ(position, 0);
}

// The decoder's open waits in a read the download cannot serve yet; close
// ends that read at its next poll instead of hanging.
TEST_F(PlayerTest, CloseEndsAReadThatWaitsForTheDownload) {
    fake::net::Script starving;
    starving.arrivals = {32768};
    fake::net::set_script(starving);
    fake::Script script = through_sources();
    script.read_at_open = 65536;
    fake::set_script(script);
    id_ = create();
    int readers = fake::net::created();
    ASSERT_EQ(ezv_player_open(id_, "http://origin.invalid/movie.flv"), EZV_OK);
    ASSERT_TRUE(eventually([&] { return fake::net::created() > readers && fake::net::last()->reads >= 2; }));
    close_and_wait();
    EXPECT_EQ(fake::last_open_read(), -1);
    EXPECT_GE(fake::net::last()->stops, 1);
    EXPECT_EQ(events_.count(EZV_CMD_OPEN), 0);  // a closing instance hears nothing of its open
    fake::net::set_script(fake::net::Script{});
}

TEST_F(PlayerTest, AFailedTaskIsReportedOnItsInstance) {
    open(through_sources(), "http://origin.invalid/movie.flv");
    fake::net::fail_task(fake::net::last());
    EXPECT_EQ(events_.wait(EZV_CB_IO_TASK_FAILED), EZV_ERR_IO_TASK_FAILED);
    EXPECT_EQ(events_.count(EZV_CB_IO_TASK_FAILED), 1);
}

TEST_F(PlayerTest, ARecordUrlGivesTheReaderTheRecord) {
    fake::set_script(through_sources());
    id_ = create();
    ezv_open_record record = {};
    snprintf(record.url, sizeof(record.url), "http://origin.invalid/movie.flv");
    snprintf(record.cookie, sizeof(record.cookie), "Cookie: a=b");
    record.task_id = 12;
    ASSERT_EQ(ezv_player_open_with_record(id_, &record), EZV_OK);
    ASSERT_EQ(events_.wait(EZV_CMD_OPEN), 0);
    EXPECT_EQ(fake::net::last()->record.task_id, 12);
    EXPECT_STREQ(fake::net::last()->record.cookie, "Cookie: a=b");
    EXPECT_EQ(fake::net::last()->url, fake::last_url());
}

}  // namespace

// The engine's end at exit: an instance still open, its decoder's open
// waiting in a read the download cannot serve, is closed; when the shutdown
// returns its close was reported, its slot is free and its decoder gone,
// and a new instance can be made at once. With nothing open it returns.
TEST_F(PlayerTest, ShutdownClosesWhatIsOpenAndReturnsOnceItHasEnded) {
    EXPECT_EQ(ezv_player_shutdown(), EZV_OK);
    fake::net::Script starving;
    starving.arrivals = {32768};
    fake::net::set_script(starving);
    fake::Script script = through_sources();
    script.read_at_open = 65536;
    fake::set_script(script);
    id_ = create();
    int readers = fake::net::created();
    const int closed = events_.count(EZV_CMD_CLOSE);
    const int destroyed = fake::counters().destroys.load();
    ASSERT_EQ(ezv_player_open(id_, "http://origin.invalid/movie.flv"), EZV_OK);
    ASSERT_TRUE(eventually([&] { return fake::net::created() > readers && fake::net::last()->reads >= 2; }));
    EXPECT_EQ(ezv_player_shutdown(), EZV_OK);
    EXPECT_EQ(events_.count(EZV_CMD_CLOSE), closed + 1);
    EXPECT_EQ(fake::counters().destroys.load(), destroyed + 1);
    int s = 0;
    EXPECT_EQ(ezv_player_get_state(id_, &s), EZV_FAILED);
    id_ = 0;
    fake::net::set_script(fake::net::Script{});
    int next = 0;
    ASSERT_EQ(ezv_player_create(&next), EZV_OK);
    // An instance already closing is waited for, not closed again.
    ASSERT_EQ(ezv_player_close(next), EZV_OK);
    EXPECT_EQ(ezv_player_shutdown(), EZV_OK);
    EXPECT_EQ(ezv_player_get_state(next, &s), EZV_FAILED);
}
