// The workers' clock, alignment, audio-device and buffering rules, played
// through a scripted decoder (its packets, times and stalls are the test's)
// to scripted video and audio render callbacks: late pictures are dropped
// only while another waits, a pause does not make the video jump, the first
// picture after a seek re-anchors the clock and earlier audio is discarded,
// a long audio buffer reaches the device in 40 ms pieces under the device
// throttles, a device that does not open leaves the video its own clock, and
// buffering episodes end up in the play report.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/ezv_instance.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int64_t kMs = 1000;
constexpr int kBytesPerSecond = 44100 * 4;

// ---- The scripted media ----

struct Packet {
    int audio;          // 0 video, 1 audio
    int64_t time;       // microseconds
    int64_t duration;   // audio: microseconds of samples
};

// What the media holds and how far reading may go; read by the control
// thread, set by the test under the lock.
struct Media {
    std::mutex mutex;
    std::vector<Packet> packets;
    size_t next = 0;             // the next packet read
    size_t released = 0;         // reading stops before this packet
    size_t seek_index = 0;       // where a seek goes on reading
    bool ends = true;            // the input ends after the last packet
    int video = 0, audio = -1;   // stream indexes
    void* instance = nullptr;
    std::atomic<int> stall_begin{0}, stall_end{0};  // the next read starts or ends a buffering episode
    uint32_t report[18] = {};    // copied at close
};

Media g_media;

void* create(int, const char*, void* instance) {
    std::lock_guard<std::mutex> lock(g_media.mutex);
    g_media.instance = instance;
    g_media.next = 0;
    return &g_media;
}
void nothing(void*) {}
int opened(void*, int, int, int*) { return 1; }
int kind(void*) { return EZV_DECODER_KIND_FFMPEG; }
int format(void*) { return EZV_PIX_YUV420P; }
void set_format(void*, int) {}
int width(void*) { return 64; }
int zero(void*) { return 0; }
int sample_rate(void*) { return 44100; }
int channels(void*) { return 2; }
int64_t duration(void*) { return 100; }
int percent(void*) { return 100; }
int64_t no_offset(void*, uint32_t) { return -1; }
int64_t no_size(void*) { return 0; }
int control(void*, int, int) { return 0; }

void indexes(void*, int* video, int* audio, int* subtitle) {
    std::lock_guard<std::mutex> lock(g_media.mutex);
    *video = g_media.video;
    *audio = g_media.audio;
    *subtitle = -1;
}

int query(void* h, int code, void* out) {
    if (code == EZV_QUERY_STATUS) return 0;
    if (code != EZV_QUERY_FRAME_INFO || h == nullptr) return -2;
    *static_cast<ezv_video_frame_info*>(out) = {64, 36, 64, 32, 32};
    return 0;
}

int64_t seek(void*, int64_t seconds) {
    std::lock_guard<std::mutex> lock(g_media.mutex);
    g_media.next = g_media.seek_index;
    g_media.released = g_media.packets.size();
    return seconds * 1000000;
}

// Runs on the control thread, as the byte source's reads do.
int read_packet(void* h, ezv_queue* video, ezv_queue* audio, ezv_queue*) {
    if (g_media.stall_begin.exchange(0)) ezv_buffering_start(h, nullptr);
    if (g_media.stall_end.exchange(0)) ezv_buffering_end(h);
    std::unique_lock<std::mutex> lock(g_media.mutex);
    if (g_media.next < g_media.released && g_media.next < g_media.packets.size()) {
        Packet* p = new Packet(g_media.packets[g_media.next]);
        if (ezv_queue_push(p->audio ? audio : video, p) != 0) {
            delete p;
            return 0;
        }
        g_media.next++;
        return 0;
    }
    if (g_media.ends && g_media.next >= g_media.packets.size()) return -1;
    lock.unlock();
    ezv_usleep(200);
    return 0;
}

void free_packet(void* p) { delete static_cast<Packet*>(p); }

void packet_time(void*, void* p, int64_t* out) { *out = static_cast<Packet*>(p)->time; }

ezv_video_frame* decode_video(void*, void* packet, ezv_frame_buffer_fn request, void* instance) {
    if (packet == nullptr) return nullptr;
    void* out = nullptr;
    if (request(instance, &out) == nullptr) return nullptr;
    ezv_video_frame* frame = static_cast<ezv_video_frame*>(out);
    memset(frame->data, 0x5a, 16);
    frame->length = 16;
    frame->time = static_cast<Packet*>(packet)->time;
    return frame;
}

ezv_audio_frame* decode_audio(void*, void* packet) {
    const Packet* p = static_cast<Packet*>(packet);
    ezv_audio_frame* frame = static_cast<ezv_audio_frame*>(ezv_calloc(1, sizeof(ezv_audio_frame)));
    frame->length = static_cast<int>(kBytesPerSecond * p->duration / 1000000) / 4 * 4;
    frame->data = static_cast<uint8_t*>(ezv_calloc(1, frame->length));
    frame->time = p->time;
    frame->bytes_per_second = kBytesPerSecond;
    frame->duration = p->duration;
    return frame;
}

int audio_decoded(void*) { return 0; }

ezv_decoder_ops make_ops() {
    ezv_decoder_ops ops = {};
    ops.init = [](const ezv_source_ops*) { return 1; };
    ops.create = create;
    ops.destroy = nothing;
    ops.get_kind = kind;
    ops.close = nothing;
    ops.get_output_format = format;
    ops.set_output_format = set_format;
    ops.open = opened;
    ops.suspend = nothing;
    ops.resume = nothing;
    ops.get_video_width = width;
    ops.get_video_height = zero;
    ops.get_audio_sample_rate = sample_rate;
    ops.get_audio_channels = channels;
    ops.get_duration = duration;
    ops.get_stream_indexes = indexes;
    ops.seek = seek;
    ops.time_of_offset = no_offset;
    ops.get_buffered_percent = percent;
    ops.decode_video = decode_video;
    ops.decode_audio = decode_audio;
    ops.read_packet = read_packet;
    ops.free_packet = free_packet;
    ops.get_packet_time = packet_time;
    ops.control = control;
    ops.query = query;
    ops.ignores_audio = audio_decoded;
    ops.audio_codec_id = audio_decoded;
    ops.input_size = no_size;
    return ops;
}

// ---- Scripted render callbacks ----

struct Shown {
    int64_t time;
    Clock::time_point at;
};

// What the callbacks saw, and what the audio device answers.
class Sinks {
public:
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<Shown> pictures;
    std::vector<int64_t> audio_times;
    std::vector<int> audio_lengths;
    std::vector<int> events;  // command callbacks and buffering (100 + on)
    int opens = 0, closes = 0, play_state_asks = 0;
    // Device answers.
    int64_t timestamp = -1;  // -1: the time of the last buffer handed over
    int open_result = 1;     // 0: the device does not open
    int queued = 0;
    int playing = 1;
    // The picture whose render waits until released (-1 none).
    int64_t block_time = -1;
    bool blocked = false, unblock = false;

    template <typename Cond>
    bool wait(Cond cond, int ms = 20000) {
        std::unique_lock<std::mutex> lock(mutex);
        return this->cond.wait_for(lock, milliseconds(ms), [&] { return cond(); });
    }
    int count(int event) {
        int n = 0;
        for (int e : events) n += e == event;
        return n;
    }
    void add_event(int event) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
        cond.notify_all();
    }
};

void on_video(void* user, int, void* record) {
    Sinks* s = static_cast<Sinks*>(user);
    const ezv_video_frame* frame = static_cast<const ezv_video_frame*>(record);
    if (frame->data == nullptr) return;
    std::unique_lock<std::mutex> lock(s->mutex);
    s->pictures.push_back({frame->time, Clock::now()});
    s->cond.notify_all();
    if (frame->time == s->block_time) {
        s->blocked = true;
        s->cond.notify_all();
        s->cond.wait(lock, [&] { return s->unblock; });
    }
}

template <int Index>
void on_audio(void* user, int, void* record) {
    Sinks* s = static_cast<Sinks*>(user);
    ezv_audio_buffer* b = static_cast<ezv_audio_buffer*>(record);
    std::lock_guard<std::mutex> lock(s->mutex);
    switch (Index) {
        case EZV_RDR_AUDIO_OPEN: s->opens++; b->result = s->open_result; break;
        case EZV_RDR_AUDIO_CLOSE: s->closes++; break;
        case EZV_RDR_AUDIO_RENDER:
            s->audio_times.push_back(b->time);
            s->audio_lengths.push_back(b->length);
            b->result = 0;
            break;
        case EZV_RDR_AUDIO_GET_TIMESTAMP:
            b->time = s->timestamp != -1 ? s->timestamp : s->audio_times.empty() ? -1 : s->audio_times.back();
            break;
        case EZV_RDR_AUDIO_GET_FRAME_COUNT: b->queued = s->queued; break;
        case EZV_RDR_AUDIO_GET_PLAY_STATE: s->play_state_asks++; b->play_state = s->playing; break;
    }
    s->cond.notify_all();
}

void on_command(void* user, int, int) {
    auto* handler = static_cast<std::pair<Sinks*, int>*>(user);
    handler->first->add_event(handler->second);
}

void on_buffering(void* user, int, int on) { static_cast<Sinks*>(user)->add_event(100 + on); }

void on_summary(void*, int, void*) {
    // On the control thread, which writes the report.
    memcpy(g_media.report, static_cast<ezv_player_instance*>(g_media.instance)->report, sizeof(g_media.report));
}

class Clocks : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static ezv_decoder_ops ops = make_ops();
        ezv_decoder_register(&ops, &ops);
        ASSERT_EQ(ezv_player_global_init("/tmp"), EZV_OK);
    }

    // The media: packets in read order, all released unless told otherwise.
    void media(std::vector<Packet> packets, int audio_stream, int video_stream = 0, bool ends = true) {
        std::lock_guard<std::mutex> lock(g_media.mutex);
        g_media.packets = std::move(packets);
        g_media.released = 0;
        to_release_ = g_media.packets.size();
        g_media.audio = audio_stream;
        g_media.video = video_stream;
        g_media.ends = ends;
    }

    void open_and_play() {
        auto deadline = Clock::now() + std::chrono::seconds(20);
        while (ezv_player_create(&id_) != EZV_OK && Clock::now() < deadline) std::this_thread::yield();
        ASSERT_NE(id_, 0);
        for (int i : {EZV_CMD_OPEN, EZV_CMD_CLOSE, EZV_CMD_SEEK, EZV_CB_PLAY_EOF}) {
            handlers_[i] = {&sinks_, i};
            ASSERT_EQ(ezv_player_set_command_callback(id_, i, on_command, &handlers_[i]), EZV_OK);
        }
        ASSERT_EQ(ezv_player_set_buffering_callback(id_, on_buffering, &sinks_), EZV_OK);
        ASSERT_EQ(ezv_player_set_render_callback(id_, EZV_RDR_VIDEO, on_video, &sinks_), EZV_OK);
        ASSERT_EQ(ezv_player_set_render_callback(id_, EZV_RDR_PLAY_SUMMARY, on_summary, nullptr), EZV_OK);
        const ezv_render_fn audio[] = {on_audio<EZV_RDR_AUDIO_OPEN>, on_audio<EZV_RDR_AUDIO_CLOSE>,
                                       on_audio<EZV_RDR_AUDIO_RENDER>, on_audio<EZV_RDR_AUDIO_GET_TIMESTAMP>,
                                       on_audio<EZV_RDR_AUDIO_GET_FRAME_COUNT>, on_audio<EZV_RDR_AUDIO_GET_PLAY_STATE>};
        const int indexes[] = {EZV_RDR_AUDIO_OPEN, EZV_RDR_AUDIO_CLOSE, EZV_RDR_AUDIO_RENDER,
                               EZV_RDR_AUDIO_GET_TIMESTAMP, EZV_RDR_AUDIO_GET_FRAME_COUNT,
                               EZV_RDR_AUDIO_GET_PLAY_STATE};
        for (int i = 0; i < 6; ++i) ASSERT_EQ(ezv_player_set_render_callback(id_, indexes[i], audio[i], &sinks_), EZV_OK);
        ASSERT_EQ(ezv_player_open(id_, "/media/scripted.mp4"), EZV_OK);
        ASSERT_TRUE(sinks_.wait([&] { return sinks_.count(EZV_CMD_OPEN) == 1; }));
        ASSERT_EQ(ezv_player_play(id_), EZV_OK);
        // The workers hear the end of the initial buffering before the first
        // packet is read (the control thread reads after telling them).
        ASSERT_TRUE(sinks_.wait([&] { return sinks_.count(101) == 1 && sinks_.count(100) == 1; }));
        std::lock_guard<std::mutex> lock(g_media.mutex);
        g_media.released = to_release_;
    }

    void close() {
        {
            std::lock_guard<std::mutex> lock(sinks_.mutex);
            sinks_.unblock = true;
            sinks_.cond.notify_all();
        }
        ASSERT_EQ(ezv_player_close(id_), EZV_OK);
        ASSERT_TRUE(sinks_.wait([&] { return sinks_.count(EZV_CMD_CLOSE) == 1; }));
        id_ = 0;
    }

    void TearDown() override {
        if (id_ != 0) close();
    }

    // Video packets every step from first to last (microseconds).
    static std::vector<Packet> pictures(int64_t first, int64_t last, int64_t step) {
        std::vector<Packet> out;
        for (int64_t t = first; t <= last; t += step) out.push_back({0, t, 0});
        return out;
    }

    Sinks sinks_;
    std::pair<Sinks*, int> handlers_[EZV_COMMAND_CALLBACKS];
    int id_ = 0;
    size_t to_release_ = 0;  // packets readable once playing
};

std::vector<int64_t> times_of(const std::vector<Shown>& shown) {
    std::vector<int64_t> out;
    for (const Shown& s : shown) out.push_back(s.time);
    return out;
}

std::vector<int64_t> times_of_packets(const std::vector<Packet>& packets) {
    std::vector<int64_t> out;
    for (const Packet& p : packets) out.push_back(p.time);
    return out;
}

// The picture at 180 ms comes 300 ms late while the one at 200 ms waits: it
// is dropped; the last one is as late but nothing waits behind it: shown.
// The picture at 120 ms waits for its time (at most 20 ms early) rather than
// being shown as soon as it is decoded. (The first pictures may each restart
// the clock while the workers take the play and the initial buffering's
// messages.)
TEST_F(Clocks, ALatePictureIsDroppedOnlyWhileAnotherWaits) {
    media({{0, 0, 0}, {0, 40 * kMs, 0}, {0, 80 * kMs, 0}, {0, 120 * kMs, 0}, {0, 180 * kMs, 0}, {0, 200 * kMs, 0}}, -1);
    sinks_.block_time = 120 * kMs;
    open_and_play();
    ASSERT_TRUE(sinks_.wait([&] { return sinks_.blocked; }));
    std::this_thread::sleep_for(milliseconds(400));  // the clock runs on while the picture is drawn
    {
        std::lock_guard<std::mutex> lock(sinks_.mutex);
        sinks_.unblock = true;
        sinks_.cond.notify_all();
    }
    ASSERT_TRUE(sinks_.wait([&] { return sinks_.count(EZV_CB_PLAY_EOF) == 1; }));
    std::lock_guard<std::mutex> lock(sinks_.mutex);
    EXPECT_EQ(times_of(sinks_.pictures), (std::vector<int64_t>{0, 40 * kMs, 80 * kMs, 120 * kMs, 200 * kMs}));
    ASSERT_GE(sinks_.pictures.size(), 4u);
    EXPECT_GE(sinks_.pictures[3].at - sinks_.pictures[2].at, milliseconds(15));
}

// Half a second of pause in a 1.2 s clip: every picture is still shown, in
// order, and the play takes about the paused time longer (less what the
// picture held at the pause had still to wait).
TEST_F(Clocks, PauseAndResumeDoNotMakeThePicturesJump) {
    media(pictures(0, 1200 * kMs, 40 * kMs), -1);
    open_and_play();
    ASSERT_TRUE(sinks_.wait([&] { return !sinks_.pictures.empty() && sinks_.pictures.back().time >= 400 * kMs; }));
    ASSERT_EQ(ezv_player_pause(id_), EZV_OK);
    std::this_thread::sleep_for(milliseconds(500));
    ASSERT_EQ(ezv_player_play(id_), EZV_OK);
    ASSERT_TRUE(sinks_.wait([&] { return sinks_.count(EZV_CB_PLAY_EOF) == 1; }));
    std::lock_guard<std::mutex> lock(sinks_.mutex);
    EXPECT_EQ(times_of(sinks_.pictures), times_of_packets(pictures(0, 1200 * kMs, 40 * kMs)));
    EXPECT_GE(sinks_.pictures.back().at - sinks_.pictures.front().at, milliseconds(1200 + 350));
}

// After a seek to 50 s the first picture is shown at once and anchors the
// clock there; the audio found before the first picture's time is discarded.
TEST_F(Clocks, TheFirstPictureAfterASeekAnchorsTheClockAndEarlierAudioIsDropped) {
    std::vector<Packet> packets = {{0, 0, 0}, {1, 0, 40 * kMs}};
    size_t seek_index = packets.size();
    for (int64_t t : {49900, 49950, 50000, 50050, 50100, 50200, 50300}) packets.push_back({1, t * kMs, 40 * kMs});
    for (Packet p : pictures(50000 * kMs, 50400 * kMs, 40 * kMs)) packets.push_back(p);
    media(packets, 1);
    {
        std::lock_guard<std::mutex> lock(g_media.mutex);
        g_media.seek_index = seek_index;
    }
    to_release_ = seek_index;  // the seek releases the rest
    open_and_play();
    ASSERT_TRUE(sinks_.wait([&] { return !sinks_.pictures.empty() && sinks_.audio_times.size() == 1; }));
    size_t before_audio;
    {
        std::lock_guard<std::mutex> lock(sinks_.mutex);
        before_audio = sinks_.audio_times.size();
    }
    ASSERT_EQ(ezv_player_seek(id_, 50), EZV_OK);
    ASSERT_TRUE(sinks_.wait([&] { return sinks_.count(EZV_CB_PLAY_EOF) == 1; }));
    std::lock_guard<std::mutex> lock(sinks_.mutex);
    std::vector<int64_t> shown = times_of(sinks_.pictures);
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[1], 50000 * kMs);
    for (size_t i = 2; i < shown.size(); ++i) EXPECT_GT(shown[i], shown[i - 1]);
    // Audio after the seek starts at the first picture time it was aligned to (the second packet's).
    std::vector<int64_t> audio(sinks_.audio_times.begin() + static_cast<long>(before_audio), sinks_.audio_times.end());
    EXPECT_EQ(audio, (std::vector<int64_t>{50050 * kMs, 50100 * kMs, 50200 * kMs, 50300 * kMs}));
}

// A 2.01 s buffer: 50 pieces of 40 ms and a remainder, with rising times.
// More than 90 buffers queued in the device holds the next one; so do 11
// queued with the next more than 1 s ahead of the clock; a device that has
// stopped playing is reopened.
TEST_F(Clocks, ALongAudioBufferReachesTheDeviceInPiecesUnderTheThrottles) {
    media({{1, 0, 2010 * kMs}}, 0, -1);
    {
        std::lock_guard<std::mutex> lock(sinks_.mutex);
        sinks_.timestamp = 0;
        sinks_.queued = 91;
        sinks_.playing = 0;
    }
    open_and_play();
    // The first piece goes at once: it starts the clock (so may the second, when
    // the end of the initial buffering restarts it); the rest waits on the 90 queued.
    ASSERT_TRUE(sinks_.wait([&] { return sinks_.play_state_asks >= 1 && sinks_.opens >= 2; }));
    {
        std::lock_guard<std::mutex> lock(sinks_.mutex);
        EXPECT_LE(sinks_.audio_times.size(), 2u);
        EXPECT_GE(sinks_.closes, 1);  // reopened: closed, then opened again
        sinks_.playing = 1;
        sinks_.queued = 11;
    }
    // Now pieces up to 1 s ahead of the device's clock (0) go, the one at 1.04 s waits.
    int asks = 0;
    ASSERT_TRUE(sinks_.wait([&] { return sinks_.audio_times.size() >= 26 && (asks = sinks_.play_state_asks) > 0; }));
    ASSERT_TRUE(sinks_.wait([&] { return sinks_.play_state_asks > asks; }));
    {
        std::lock_guard<std::mutex> lock(sinks_.mutex);
        EXPECT_EQ(sinks_.audio_times.size(), 26u);
        EXPECT_EQ(sinks_.audio_times.back(), 1000 * kMs);
        sinks_.queued = 0;
    }
    ASSERT_TRUE(sinks_.wait([&] { return sinks_.count(EZV_CB_PLAY_EOF) == 1; }));
    std::lock_guard<std::mutex> lock(sinks_.mutex);
    ASSERT_EQ(sinks_.audio_times.size(), 51u);
    for (size_t i = 0; i < 51; ++i) EXPECT_EQ(sinks_.audio_times[i], static_cast<int64_t>(i) * 40 * kMs) << i;
    const int piece = kBytesPerSecond * 40 / 1000;
    for (size_t i = 0; i < 50; ++i) EXPECT_EQ(sinks_.audio_lengths[i], piece) << i;
    EXPECT_EQ(sinks_.audio_lengths[50], kBytesPerSecond * 2010 / 1000 / 4 * 4 - 50 * piece);
}

// A device that does not open (a host without sound) answers every time ask
// with 0, as the app's output does then: the audio is still taken, but the
// video runs on its own clock, so the pictures of the first 400 ms are all
// shown while much more audio is still to come.
TEST_F(Clocks, WithoutAnAudioDeviceThePicturesKeepTheirOwnClock) {
    std::vector<Packet> packets;
    for (int64_t t = 0; t <= 400 * kMs; t += 40 * kMs) {
        packets.push_back({0, t, 0});
        packets.push_back({1, t, 40 * kMs});
    }
    constexpr int64_t kAudioEnd = 600000 * kMs;  // ten minutes of sound, far more than is taken meanwhile
    for (int64_t t = 440 * kMs; t < kAudioEnd; t += 40 * kMs) packets.push_back({1, t, 40 * kMs});
    media(std::move(packets), 1, 0, false);
    {
        std::lock_guard<std::mutex> lock(sinks_.mutex);
        sinks_.open_result = 0;
        sinks_.timestamp = 0;
    }
    open_and_play();
    ASSERT_TRUE(sinks_.wait([&] { return sinks_.pictures.size() == 11; }));
    std::lock_guard<std::mutex> lock(sinks_.mutex);
    EXPECT_EQ(times_of(sinks_.pictures), times_of_packets(pictures(0, 400 * kMs, 40 * kMs)));
    ASSERT_FALSE(sinks_.audio_times.empty());
    EXPECT_LT(sinks_.audio_times.back(), kAudioEnd - 40 * kMs);
}

// Buffering episodes from the source's stalls: the callback says 1, then 0,
// and the report counts them. The initial buffering is the open's first
// stall, so it has no bucket; one stall follows within a second of it and
// one after a second; the buffering after a seek counts as that seek's wait.
TEST_F(Clocks, BufferingEpisodesEndUpInTheReport) {
    media(pictures(0, 200 * kMs, 40 * kMs), -1, 0, false);
    open_and_play();  // the initial buffering: 1, then 0
    auto stall = [&](int n, int ms) {
        g_media.stall_begin = 1;
        ASSERT_TRUE(sinks_.wait([&] { return sinks_.count(101) == n; }));
        int state = 0;
        EXPECT_EQ(ezv_player_get_state(id_, &state), EZV_OK);
        EXPECT_EQ(state, EZV_STATE_BUFFERING);
        if (ms > 0) std::this_thread::sleep_for(milliseconds(ms));
        g_media.stall_end = 1;
        ASSERT_TRUE(sinks_.wait([&] { return sinks_.count(100) == n; }));
    };
    stall(2, 0);    // within a second of the initial one's end: bucket 0
    std::this_thread::sleep_for(milliseconds(1200));
    stall(3, 1200); // a second after the last: bucket 1; lasts a second
    ASSERT_EQ(ezv_player_seek(id_, 10), EZV_OK);
    ASSERT_TRUE(sinks_.wait([&] { return sinks_.count(EZV_CMD_SEEK) == 1; }));
    int state = 0;
    auto deadline = Clock::now() + std::chrono::seconds(20);
    while ((ezv_player_get_state(id_, &state), state != EZV_STATE_PLAYING) && Clock::now() < deadline)
        std::this_thread::yield();
    stall(4, 1200); // the seek's wait
    close();
    const uint32_t* r = g_media.report;
    EXPECT_EQ(r[3], 1u);                          // seeks
    EXPECT_EQ(r[4], 1u);                          // waits after seeks: total, longest, shortest
    EXPECT_EQ(r[5], 1u);
    EXPECT_EQ(r[6], 1u);
    EXPECT_EQ(r[7], 3u);                          // stalls: the initial one and two more
    EXPECT_EQ(r[8], 1u);
    EXPECT_EQ(r[9], 1u);
    EXPECT_EQ(r[10], 1u);
    EXPECT_EQ(r[11], 1u);
    EXPECT_EQ(r[12], 1u);
    for (int i = 13; i < 18; ++i) EXPECT_EQ(r[i], 0u) << i;
    EXPECT_GE(r[0], 3u);                          // seconds from open to close
    EXPECT_EQ(r[2], 0u);                          // no byte source
}

}  // namespace
