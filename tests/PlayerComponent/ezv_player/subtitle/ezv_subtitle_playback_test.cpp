// Subtitles through the engine while a clip plays to the headless sinks, the
// caller asking for the subtitle frame every 200 ms as the player does: the
// SubRip, SSA and DVD bitmap streams of an MKV, an external VobSub set and an
// external GBK SubRip file show their items at their times; a seek flushes
// what was shown, while the text handed out before stays readable; a switch
// of embedded streams answers "clear" once.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "decoder/ff_dec.h"
#include "engine/ezv_player.h"
#include "host/player_env.h"
#include "sinks/headless_sinks.h"
#include "sub_test_dir.h"
#include "subtitle/ezv_sub_embedded.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

std::string fixture(const std::string& name) { return std::string(VOD_TEST_DATA_DIR) + "/" + name; }
int run(const std::string& command) { return system(command.c_str()); }

const char kSrt[] =
    "1\n00:00:05,000 --> 00:00:07,000\nsrt one\n\n"
    "2\n00:00:08,000 --> 00:00:10,000\nsrt two\n";
const char kAss[] =
    "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, "
    "Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, "
    "MarginR, MarginV, Encoding\n"
    "Style: Default,Arial,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,1\n\n"
    "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
    "Dialogue: 0,0:00:06.00,0:00:08.00,Default,,0,0,0,,ass one\n";

// What the caller shows after each request, with the video position then.
struct Sample {
    double position;  // seconds, of the last picture drawn before the request
    int status;
    std::string shown;  // text, "picture" or "" for nothing
};

class Events {
public:
    void add(int index) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++seen_[index];
        cond_.notify_all();
    }
    int count(int index) {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_[index];
    }
    bool wait(int index, int n, int timeout_s = 20) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cond_.wait_for(lock, seconds(timeout_s), [&] { return seen_[index] >= n; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cond_;
    std::map<int, int> seen_;
};

constexpr int kLoaded = 100;  // the event index of EZV_SUB_LOAD

struct Handler {
    Events* events;
    int index;
};

void on_event(void* user, int, int) {
    Handler* h = static_cast<Handler*>(user);
    h->events->add(h->index);
}
void on_subtitle(void* user, int, void*) {
    Handler* h = static_cast<Handler*>(user);
    h->events->add(h->index);
}

class SubtitlePlayback : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new SubTestDir;
        host::PlayerEnv env = host::player_env();
        snprintf(env.home_dir, sizeof env.home_dir, "%s/", dir_->path().c_str());
        host::set_player_env(&env);
        ezv_decoder_register(ff_dec_table(), nullptr);
        ezv_sub_set_media(ezv_sub_ffmpeg_media());
        ASSERT_EQ(ezv_player_global_init("/tmp"), EZV_OK);
        ezv_player_set_app_active(1);
        // Video, then SubRip, SSA and DVD bitmap streams (the bitmaps from an
        // independently written VobSub set, 4 s later: pictures at 5, 6.5,
        // 6.5 and 9 s). The subtitle is chosen once playing starts, and the
        // demuxer drops the packets of streams not chosen: at 60 pictures a
        // second its 200-packet queue reads 3.4 s ahead, so every item comes
        // after 5 s, and the clip goes on 2 s after the last one.
        const std::string d = dir_->path();
        ASSERT_EQ(run("python3 " VOD_SOURCE_DIR "/tests/support/vobsub_writer.py '" + d + "' >/dev/null"), 0);
        std::string srt = dir_->write("in.srt", kSrt), ass = dir_->write("in.ass", kAss);
        media_ = d + "/movie.mkv";
        std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=60:duration=12 -i '" + srt +
                          "' -i '" + ass + "' -itsoffset 4 -i '" + d + "/basic.idx' -map 0 -map 1 -map 2 -map 3:s:0 -c:v mpeg4 "
                          "-c:s:0 srt -c:s:1 ass -c:s:2 copy -metadata:s:s:0 title=English '" + media_ + "'";
        ASSERT_EQ(run(cmd), 0) << cmd;
    }
    static void TearDownTestSuite() {
        ezv_sub_set_media(nullptr);
        delete dir_;
    }

    // Opens the clip with both sinks, asks for the subtitle and starts playing.
    void start(const ezv_subtitle_selection& selection) {
        auto deadline = Clock::now() + seconds(20);
        while (ezv_player_create(&id_) != EZV_OK && Clock::now() < deadline) std::this_thread::yield();
        ASSERT_NE(id_, 0);
        for (int i : {EZV_CMD_OPEN, EZV_CMD_CLOSE, EZV_CMD_SEEK, EZV_CB_PLAY_EOF}) {
            handlers_[i] = {&events_, i};
            ASSERT_EQ(ezv_player_set_command_callback(id_, i, on_event, &handlers_[i]), EZV_OK);
        }
        loaded_ = {&events_, kLoaded};
        ASSERT_EQ(ezv_player_set_subtitle_callback(id_, EZV_SUB_LOAD, on_subtitle, &loaded_), EZV_OK);
        ASSERT_EQ(video_.install(id_), EZV_OK);
        ASSERT_EQ(audio_.install(id_), EZV_OK);
        ASSERT_EQ(ezv_player_open(id_, media_.c_str()), EZV_OK);
        ASSERT_TRUE(events_.wait(EZV_CMD_OPEN, 1));
        // The subtitle mutex exists once the open has set up the workers.
        while (ezv_player_load_subtitle(id_, &selection) != EZV_OK)
            ASSERT_LT(Clock::now(), deadline) << "no subtitle mutex";
        ASSERT_EQ(ezv_player_play(id_), EZV_OK);
        ASSERT_TRUE(events_.wait(kLoaded, 1));
    }

    void TearDown() override {
        free(frame_.picture);
        if (id_ == 0) return;
        ASSERT_EQ(ezv_player_close(id_), EZV_OK);
        EXPECT_TRUE(events_.wait(EZV_CMD_CLOSE, 1));
    }

    double position() const {
        std::vector<int64_t> times = video_.times();
        return times.empty() ? 0 : times.back() / 1e6;
    }

    // One request, and what the caller then shows.
    Sample request() {
        Sample s{position(), 0, shown_};
        ezv_player_get_subtitle_frame(id_, &frame_);
        s.status = frame_.status;
        if (frame_.status == 1) shown_.clear();
        if (frame_.status == 2)
            shown_ = frame_.is_picture ? "picture" : std::string(static_cast<const char*>(frame_.content));
        s.shown = shown_;
        if (frame_.is_picture && frame_.status == 2) {
            EXPECT_GT(frame_.picture_width, 0);
            EXPECT_EQ(frame_.picture_width % 4, 0);
            EXPECT_LE(frame_.left, frame_.right);
            EXPECT_LE(frame_.top, frame_.bottom);
        }
        return s;
    }

    // Requests every 200 ms until the play ends (or n events of index came).
    std::vector<Sample> sample_until(int index, int n) {
        std::vector<Sample> samples;
        auto deadline = Clock::now() + seconds(30);
        while (events_.count(index) < n && Clock::now() < deadline) {
            samples.push_back(request());
            std::this_thread::sleep_for(milliseconds(200));
        }
        EXPECT_GE(events_.count(index), n) << "timed out";
        return samples;
    }

    // Position, status and what was shown of every request.
    static std::string describe(const std::vector<Sample>& samples) {
        std::string all;
        for (const Sample& s : samples)
            all += std::to_string(s.position) + ":" + std::to_string(s.status) + ":" + s.shown + " ";
        return all;
    }

    // The item was shown at some request within [from, to] and at none
    // outside [from - slack, to + slack].
    static void expect_shown(const std::vector<Sample>& samples, const std::string& item, double from, double to) {
        const double slack = 0.35;
        bool seen = false;
        for (const Sample& s : samples) {
            if (s.shown != item) continue;
            if (s.position >= from && s.position <= to) seen = true;
            EXPECT_TRUE(s.position >= from - slack && s.position <= to + slack)
                << item << " shown at " << s.position << " s";
        }
        EXPECT_TRUE(seen) << item << " never shown within " << from << " to " << to << " s; " << describe(samples);
    }

    static ezv_subtitle_selection embedded(int number) {
        ezv_subtitle_selection s{};
        s.stream_number = number;
        return s;
    }
    static ezv_subtitle_selection file(const std::string& path) {
        ezv_subtitle_selection s{};
        s.file_number = 1;
        snprintf(s.path, sizeof s.path, "%s", path.c_str());
        return s;
    }

    static SubTestDir* dir_;
    static std::string media_;
    Events events_;
    Handler handlers_[EZV_COMMAND_CALLBACKS];
    Handler loaded_{};
    ezv_sinks::VideoSink video_;
    ezv_sinks::AudioSink audio_;
    ezv_subtitle_frame frame_{};
    std::string shown_;
    int id_ = 0;
};
SubTestDir* SubtitlePlayback::dir_ = nullptr;
std::string SubtitlePlayback::media_;

TEST_F(SubtitlePlayback, EmbeddedSubRipLinesShowAtTheirTimes) {
    start(embedded(0));
    EXPECT_EQ(ezv_player_get_subtitle_type(id_), 1);
    std::vector<Sample> samples = sample_until(EZV_CB_PLAY_EOF, 1);
    expect_shown(samples, "srt one", 5.0, 7.0);
    expect_shown(samples, "srt two", 8.0, 10.0);
}

TEST_F(SubtitlePlayback, EmbeddedSsaLinesShowTheirTextAtTheirTimes) {
    start(embedded(1));
    EXPECT_EQ(ezv_player_get_subtitle_type(id_), 1);
    std::vector<Sample> samples = sample_until(EZV_CB_PLAY_EOF, 1);
    expect_shown(samples, "ass one", 6.0, 8.0);
    for (const Sample& s : samples) EXPECT_TRUE(s.shown.empty() || s.shown == "ass one") << s.shown;
}

// Embedded bitmap packets count from their whole second: 5, 7, 7 and 9 s.
TEST_F(SubtitlePlayback, EmbeddedDvdBitmapsShowAsPictures) {
    start(embedded(2));
    EXPECT_EQ(ezv_player_get_subtitle_type(id_), 2);
    std::vector<Sample> samples = sample_until(EZV_CB_PLAY_EOF, 1);
    expect_shown(samples, "picture", 5.0, 10.0);
    for (const Sample& s : samples)
        if (s.position < 4.7) EXPECT_EQ(s.shown, "") << s.position;
    EXPECT_EQ(frame_.video_width, 320);
    EXPECT_EQ(frame_.video_height, 240);
}

TEST_F(SubtitlePlayback, AnExternalVobSubSetShowsItsPictures) {
    start(file(dir_->path() + "/basic.idx"));
    EXPECT_EQ(ezv_player_get_subtitle_type(id_), 4);
    std::vector<Sample> samples = sample_until(EZV_CB_PLAY_EOF, 1);
    expect_shown(samples, "picture", 1.0, 6.2);
    for (const Sample& s : samples)
        if (s.position < 0.7) EXPECT_EQ(s.shown, "") << s.position;
}

TEST_F(SubtitlePlayback, AnExternalGbkSubRipShowsItsLinesInUtf8) {
    std::string gbk = dir_->path() + "/gbk.srt";
    ASSERT_EQ(run("python3 '" + fixture("encode.py") + "' '" + fixture("charset_zh_hans.srt") + "' gbk '" + gbk + "'"),
              0);
    start(file(gbk));
    EXPECT_EQ(ezv_player_get_subtitle_type(id_), 3);
    EXPECT_EQ(request().status, 1) << "a switch to a file clears what was shown";
    std::vector<Sample> samples = sample_until(EZV_CB_PLAY_EOF, 1);
    expect_shown(samples, "我们明天早上八点在火车站见面。\n这部电影讲的是一个普通家庭的故事。", 1.0, 3.5);
    expect_shown(samples, "这部电影讲的是一个普通家庭的故事。\n他已经在这个城市生活了二十年。", 4.0, 6.5);
}

// Forward to the second line, then back to the start: the line shown before
// the seek goes, and the first line shows again at its time. (Either seek
// reads the packets of the chosen stream afresh.)
TEST_F(SubtitlePlayback, ASeekFlushesWhatWasShown) {
    start(embedded(0));
    ASSERT_EQ(ezv_player_seek(id_, 7), EZV_OK);
    std::vector<Sample> before;
    auto deadline = Clock::now() + seconds(20);
    while (shown_ != "srt two" && Clock::now() < deadline) {
        before.push_back(request());
        std::this_thread::sleep_for(milliseconds(100));
    }
    int state = -1;
    ezv_player_get_state(id_, &state);
    ASSERT_EQ(shown_, "srt two") << "state " << state << ", ends " << events_.count(EZV_CB_PLAY_EOF) << ", "
                                 << describe(before);
    ASSERT_EQ(ezv_player_seek(id_, 0), EZV_OK);
    ASSERT_TRUE(events_.wait(EZV_CMD_SEEK, 2));
    std::vector<Sample> after = sample_until(EZV_CB_PLAY_EOF, 1);
    ASSERT_FALSE(after.empty());
    bool cleared = false;
    for (const Sample& s : after) {
        if (s.status == 1) cleared = true;
        // Until the flush the line may still be shown; after it, only at its time.
        if (s.shown == "srt two" && cleared) EXPECT_GE(s.position, 7.6) << "stale line";
    }
    EXPECT_TRUE(cleared);
    bool again = false;
    for (const Sample& s : after) again = again || s.shown == "srt one";
    EXPECT_TRUE(again) << "the first line after the seek";
}

// The text handed out stays the caller's to read until its next request,
// while seeks flush the line it came from: another thread asks for frames
// back to back and reads each text a while after the answer, as the player's
// timer does, and every seek lands on a line so that its flush frees one.
TEST_F(SubtitlePlayback, TheTextHandedOutOutlivesTheFlushOfASeek) {
    start(embedded(0));
    const std::string lines[2] = {"srt one", "srt two"};  // at 5 to 7 s and 8 to 10 s
    std::atomic<bool> stop{false};
    std::atomic<int> seen[2] = {0, 0};
    std::atomic<int> statuses[4] = {0, 0, 0, 0};  // of every answer, for a failure's message
    std::vector<std::string> strays;
    std::thread reader([&] {
        ezv_subtitle_frame frame{};
        while (!stop.load()) {
            ezv_player_get_subtitle_frame(id_, &frame);
            if (frame.status >= 0 && frame.status < 4) statuses[frame.status].fetch_add(1);
            if (frame.content != nullptr && !frame.is_picture) {
                std::this_thread::sleep_for(milliseconds(1));
                std::string text(static_cast<const char*>(frame.content));
                if (text == lines[0]) seen[0].fetch_add(1);
                else if (text == lines[1]) seen[1].fetch_add(1);
                else strays.push_back(text);
            }
            std::this_thread::sleep_for(milliseconds(1));
        }
        free(frame.picture);
    });
    {
        struct Join {  // the reader ends however the seeks end
            std::atomic<bool>& stop;
            std::thread& thread;
            ~Join() {
                stop.store(true);
                thread.join();
            }
        } join{stop, reader};
        for (int i = 0; i < 12; ++i) {
            const int line = i % 2;
            const int before = seen[line].load();
            ASSERT_EQ(ezv_player_seek(id_, line == 0 ? 4 : 7), EZV_OK);
            ASSERT_TRUE(events_.wait(EZV_CMD_SEEK, i + 1));
            // The line of the new place shows for a while before the next seek flushes it.
            auto deadline = Clock::now() + seconds(20);
            while (seen[line].load() < before + 20 && Clock::now() < deadline)
                std::this_thread::sleep_for(milliseconds(5));
            int state = -1;
            ezv_player_get_state(id_, &state);
            ASSERT_GE(seen[line].load(), before + 20)
                << "seek " << i << ": " << lines[line] << " not shown; state " << state << ", picture at "
                << position() << " s, ends " << events_.count(EZV_CB_PLAY_EOF) << ", answers "
                << events_.count(EZV_CMD_SEEK) << ", statuses " << statuses[0] << " " << statuses[1] << " "
                << statuses[2] << " " << statuses[3];
        }
    }
    EXPECT_TRUE(strays.empty()) << strays.front();
}

// The found list of the playing movie starts with its embedded streams.
TEST_F(SubtitlePlayback, TheFoundListNamesTheEmbeddedStreamsFirst) {
    start(embedded(0));
    struct Found {
        Events* events;
        std::vector<std::string> entries;
        int embedded = -1, flags = 0;
    } found{&events_};
    ASSERT_EQ(ezv_player_set_subtitle_callback(id_, EZV_SUB_FOUND, [](void* user, int, void* arg) {
                  Found* f = static_cast<Found*>(user);
                  const FoundSubtitleList* list = static_cast<const FoundSubtitleList*>(arg);
                  for (int i = 0; i < list->count; ++i) f->entries.push_back(list->entries[i]);
                  f->embedded = list->embedded_count;
                  f->flags = list->flags;
                  f->events->add(EZV_SUB_FOUND);
              }, &found),
              EZV_OK);
    ASSERT_EQ(ezv_player_start_subtitle_search(id_, 0), EZV_OK);
    ASSERT_TRUE(events_.wait(EZV_SUB_FOUND, 1));
    EXPECT_EQ(found.embedded, 3);
    ASSERT_GE(found.entries.size(), 5u);  // and the subtitle files beside the movie
    EXPECT_EQ(found.entries[0], "内嵌字幕 - English");
    EXPECT_EQ(found.entries[1], "内嵌字幕 - 1");
    EXPECT_EQ(found.entries[2], "内嵌字幕 - 2");
    EXPECT_EQ(found.entries[3].rfind(dir_->path() + "/", 0), 0u) << found.entries[3];
    EXPECT_EQ(found.flags, EZV_SUB_FOUND_ANY | EZV_SUB_FOUND_OTHERS);
}

// The stream in use described again: no flush. Another stream: the next
// request answers "clear", once. (The new stream's packets that the demuxer
// read before the switch are gone: its items show from the next seek.)
TEST_F(SubtitlePlayback, AStreamSwitchAnswersClearOnce) {
    start(embedded(0));
    ezv_subtitle_selection same = embedded(0);
    ASSERT_EQ(ezv_player_load_subtitle(id_, &same), EZV_OK);
    ASSERT_TRUE(events_.wait(kLoaded, 2));
    EXPECT_NE(request().status, 1);
    ezv_subtitle_selection other = embedded(1);
    ASSERT_EQ(ezv_player_load_subtitle(id_, &other), EZV_OK);
    ASSERT_TRUE(events_.wait(kLoaded, 3));
    EXPECT_EQ(request().status, 1);
    EXPECT_NE(request().status, 1);
}

}  // namespace
