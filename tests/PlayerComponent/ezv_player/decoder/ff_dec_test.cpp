// The FFmpeg back-end over real media made by the ffmpeg tool: what opens with
// which streams and duration, what decodes into what, the read budget, frame
// times and late drops, seeking, and the inputs a local open refuses.
#include "decoder/ff_dec.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
}

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/ezv_instance.h"
#include "PlayerComponent/ezv_player/support/media_fixtures.h"

namespace {

// Output frames sized exactly for the picture, so a row past the end trips ASan.
struct FramePool {
    // The size of each buffer handed out. It has to be set before the first picture is decoded and
    // must match the output format and size.
    int bytes = 0;
    // The pool owns both the pixels and the frame records. They are held by pointer, so addresses
    // already given to the decoder stay valid while the vectors grow.
    std::vector<std::unique_ptr<uint8_t[]>> buffers;
    std::vector<std::unique_ptr<ezv_video_frame>> frames;
};
// take_frame reaches its pool through this and ignores its user argument. It must point to a live
// pool whenever a picture may be decoded.
FramePool* g_pool = nullptr;

// Hands the decoder a new frame with its own buffer, through the return value and, if asked,
// through out. Nothing is reused, so the number of frames in the pool tells how many pictures
// asked for an output buffer.
void* take_frame(void*, void** out) {
    auto frame = std::make_unique<ezv_video_frame>();
    g_pool->buffers.push_back(std::make_unique<uint8_t[]>(g_pool->bytes));
    frame->data = g_pool->buffers.back().get();
    g_pool->frames.push_back(std::move(frame));
    if (out != nullptr) *out = g_pool->frames.back().get();
    return g_pool->frames.back().get();
}

// Destroys the context at scope exit, so a test that stops at a failed assertion still releases
// it.
struct ContextDeleter {
    void operator()(ff_dec_context* ctx) const { ff_dec_destroy(ctx); }
};
using Context = std::unique_ptr<ff_dec_context, ContextDeleter>;

// The three queues a read fills. Packets left at the end are freed one by one before their queue
// is destroyed, so a test may stop reading at any point.
struct Queues {
    ezv_queue* video = ezv_queue_create(1000);
    ezv_queue* audio = ezv_queue_create(1000);
    ezv_queue* subtitle = ezv_queue_create(1000);
    ~Queues() {
        for (ezv_queue* q : {video, audio, subtitle}) {
            void* p;
            while ((p = ezv_queue_pop(q)) != nullptr) ff_dec_free_packet(p);
            ezv_queue_destroy(q);
        }
    }
};

// Returns the context even when the open failed, so that tests can look at what it holds. The
// outcome is in error, where 0 means it opened.
Context open_path(const std::string& path, int* error, void* owner = nullptr) {
    Context ctx(ff_dec_create(0, path.c_str(), owner));
    *error = 0;
    if (ctx != nullptr && !ff_dec_open(ctx.get(), error)) {
        ff_dec_close(ctx.get());
        // An open that fails without giving a code must not look like a success to the caller.
        if (*error == 0) *error = -1;
    }
    return ctx;
}

// Records the failure but cannot stop the calling test; the path returned is then empty.
std::string fixture_or_fail(const std::string& name) {
    std::string path = media::fixture(name);
    EXPECT_FALSE(path.empty()) << "ffmpeg could not make " << name;
    return path;
}

// What decode_all counted. The flag channels_equal starts true and says something only for
// two-channel output.
struct Decoded {
    int pictures = 0;
    int audio_frames = 0;
    int64_t audio_bytes = 0;
    bool channels_equal = true;  // stereo output whose two channels carry the same samples
    int bad_lengths = 0;
    std::vector<int64_t> picture_times;
};

// Reads the whole input and decodes every packet, then drains the decoders.
Decoded decode_all(ff_dec_context* ctx, int picture_bytes) {
    // The frames live as long as this call. Only counts and times leave it, so the result holds no
    // pointer into the pool.
    FramePool pool;
    pool.bytes = picture_bytes;
    g_pool = &pool;
    Decoded d;
    Queues q;
    // Takes over the frame it is given: the samples and the record are separate allocations, and
    // both are freed here.
    auto audio = [&](ezv_audio_frame* f) {
        if (f == nullptr) return;
        ++d.audio_frames;
        d.audio_bytes += f->length;
        // The length is in bytes and the samples are interleaved 16-bit values. A length of 8
        // holds 4 samples, compared as the pairs 0 and 1, then 2 and 3.
        if (ctx->out_channels == 2) {
            const int16_t* s = reinterpret_cast<const int16_t*>(f->data);
            for (int i = 0; i + 1 < f->length / 2; i += 2)
                if (s[i] != s[i + 1]) d.channels_equal = false;
        }
        ezv_free(f->data);
        ezv_free(f);
    };
    // Tells whether a picture came out, which is what ends the draining loop further down.
    auto video = [&](ezv_video_frame* f) {
        if (f == nullptr) return false;
        ++d.pictures;
        if (f->length != picture_bytes) ++d.bad_lengths;
        d.picture_times.push_back(f->time);
        return true;
    };
    // An answer of 0 does not promise a packet, as reads at the end of the input also give 0 for a
    // while. Emptying the queues after each read keeps them far below their capacity.
    while (ff_dec_read_packet(ctx, q.video, q.audio, q.subtitle) == 0) {
        void* p;
        while ((p = ezv_queue_pop(q.video)) != nullptr) {
            // No instance is passed, so no audio clock takes part and no picture counts as late.
            video(ff_dec_decode_video(ctx, static_cast<AVPacket*>(p), take_frame, nullptr));
            ff_dec_free_packet(p);
        }
        while ((p = ezv_queue_pop(q.audio)) != nullptr) {
            audio(ff_dec_decode_audio(ctx, static_cast<AVPacket*>(p)));
            ff_dec_free_packet(p);
        }
        while ((p = ezv_queue_pop(q.subtitle)) != nullptr) ff_dec_free_packet(p);
    }
    // A null packet asks for pictures the decoder still holds back. They come one per call until
    // it has none left.
    while (video(ff_dec_decode_video(ctx, nullptr, take_frame, nullptr))) {
    }
    audio(ff_dec_decode_audio(ctx, nullptr));
    // The pool is about to go out of scope, so the global must not keep pointing at it.
    g_pool = nullptr;
    return d;
}

int yuv420_bytes(const ff_dec_context* ctx) {
    // Alignment 1 means rows without padding, so this is the exact picture size: 848x480 gives 848
    // * 480 * 3 / 2 = 610560 bytes.
    return av_image_get_buffer_size(AV_PIX_FMT_YUV420P, ctx->out_width, ctx->out_height, 1);
}

// One file and what is expected of it. Finding an audio stream and decoding it are separate
// columns, because AC-3 is found but gives no frames.
struct FixtureCase {
    const char* name;
    int error;          // 0 opens
    bool video, audio;
    int width;          // output width
    int channels;       // output channels
    bool audio_frames;  // decodes to audio frames
};

class FixtureTable : public ::testing::TestWithParam<FixtureCase> {};

// Checks the open first, then the answers of the decoder table, then a full decode against the
// duration ffprobe measures.
TEST_P(FixtureTable, OpensWithTheStreamsAndDurationFfprobeReportsAndDecodes) {
    const FixtureCase& c = GetParam();
    std::string path = fixture_or_fail(c.name);
    ASSERT_FALSE(path.empty());
    int error;
    Context ctx = open_path(path, &error);
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(error, c.error);
    // The remaining columns describe an open input and mean nothing for a refused one.
    if (c.error != 0) return;

    EXPECT_EQ(ctx->video_index >= 0, c.video);
    EXPECT_EQ(ctx->audio_index >= 0, c.audio);
    EXPECT_EQ(ff_dec_table()->get_video_width(ctx.get()), c.width);
    EXPECT_EQ(ff_dec_table()->get_audio_channels(ctx.get()), c.channels);
    EXPECT_EQ(ff_dec_table()->get_output_format(ctx.get()), EZV_PIX_YUV420P);
    // The answer is compared with a bool, so it has to be exactly 0 or 1.
    EXPECT_EQ(ff_dec_table()->ignores_audio(ctx.get()), !c.audio_frames);
    double probed = media::probe_duration(path);
    ASSERT_GE(probed, 0);
    // The back-end reports whole seconds while ffprobe gives fractions, hence the tolerance of one
    // second.
    EXPECT_NEAR(static_cast<double>(ff_dec_get_duration(ctx.get())), probed, 1.0);

    // Without video no picture may come out, so the buffers need no size.
    Decoded d = decode_all(ctx.get(), c.video ? yuv420_bytes(ctx.get()) : 0);
    if (c.video) {
        EXPECT_GT(d.pictures, 10);
        EXPECT_EQ(d.bad_lengths, 0);
    } else {
        EXPECT_EQ(d.pictures, 0);
    }
    EXPECT_EQ(d.audio_frames > 0, c.audio_frames);
    if (c.audio_frames) {
        // Samples for about the whole duration at the reported rate.
        double seconds = static_cast<double>(d.audio_bytes) / ctx->bytes_per_second;
        // For one channel of 16-bit samples at 44100 Hz the rate is 88200 bytes a second, so
        // 441000 bytes stand for 5 s.
        EXPECT_NEAR(seconds, probed, 0.5);
    }
    if (c.channels == 2) {
        EXPECT_TRUE(d.channels_equal);
    }
}

// The width is that of the output, so the 854-wide file is listed with 848. In the row with an
// error the columns after it are not looked at.
INSTANTIATE_TEST_SUITE_P(
    Media, FixtureTable,
    ::testing::Values(FixtureCase{"h264_aac.mp4", 0, true, true, 848, 1, true},
                      FixtureCase{"aac_cover.m4a", 0, false, true, 0, 1, true},  // the cover is no video
                      FixtureCase{"cover.avi", EZV_ERR_NO_STREAM, false, false, 0, 0, false},
                      FixtureCase{"cover_first.avi", 0, true, true, 320, 1, true},  // the video after it plays
                      FixtureCase{"six_channels.mp4", 0, false, true, 0, 2, true},  // two equal channels
                      FixtureCase{"ac3_video.mkv", 0, true, true, 320, 1, false},  // AC-3 is never decoded
                      FixtureCase{"keyframes.flv", 0, true, true, 320, 1, true},
                      FixtureCase{"mpeg4.avi", 0, true, true, 320, 1, true},
                      FixtureCase{"h264_flac.mkv", 0, true, true, 320, 1, true}),
    [](const ::testing::TestParamInfo<FixtureCase>& info) {
        // GoogleTest accepts letters, digits and underscores in a test name, so h264_aac.mp4
        // becomes h264_aac_mp4.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(FfDec, OutputFormatChangeConvertsIntoBuffersOfThatFormat) {
    std::string path = fixture_or_fail("h264_aac.mp4");
    int error;
    Context ctx = open_path(path, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(ctx->out_width, 848);  // 854 rounded down to a multiple of 8
    EXPECT_EQ(ctx->out_height, 480);
    // The summary is asked for without a context. It keeps the size of the source, 854x480, and
    // not the rounded output size.
    const ezv_play_summary* summary = ezv_player_play_summary();
    EXPECT_STREQ(summary->video_size, "854x480");
    EXPECT_STREQ(summary->video_decoder, "h264");
    EXPECT_NE(strstr(summary->container, "mp4"), nullptr);
    ezv_video_frame_info info{};
    ASSERT_EQ(ff_dec_table()->query(ctx.get(), EZV_QUERY_FRAME_INFO, &info), 0);
    EXPECT_EQ(info.width, 848);
    EXPECT_EQ(info.height, 480);
    // In YUV 4:2:0 a chroma row is half as wide as the picture: 848 / 2 = 424.
    EXPECT_EQ(info.u_pitch, 424);
    // The format is changed after the open but before the first picture, so each picture of the
    // run is converted to it.
    ff_dec_table()->set_output_format(ctx.get(), EZV_PIX_RGBA);
    // RGBA takes four bytes a pixel, 1628160 in all. A picture still in YUV would have 610560 and
    // count as a bad length.
    Decoded d = decode_all(ctx.get(), 848 * 480 * 4);
    EXPECT_GT(d.pictures, 100);
    EXPECT_EQ(d.bad_lengths, 0);
}

TEST(FfDec, ReadBudgetAnswersFortyEmptyReadsThenTheEnd) {
    std::string path = fixture_or_fail("mpeg4.avi");
    int error;
    Context ctx = open_path(path, &error);
    ASSERT_EQ(error, 0);
    Queues q;
    int guard = 0;
    // The loop stops at the first answer that is not 0, so it also runs through the first series
    // of empty reads. The guard ends the test if that answer never comes.
    while (ff_dec_read_packet(ctx.get(), q.video, q.audio, q.subtitle) == 0 && ++guard < 5000) {
        void* p;
        for (ezv_queue* queue : {q.video, q.audio, q.subtitle})
            while ((p = ezv_queue_pop(queue)) != nullptr) ff_dec_free_packet(p);
    }
    ASSERT_LT(guard, 5000);
    // The count starts again after the end: 40 reads answer 0, the 41st -1.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 40; ++i) ASSERT_EQ(ff_dec_read_packet(ctx.get(), q.video, q.audio, q.subtitle), 0) << i;
        EXPECT_EQ(ff_dec_read_packet(ctx.get(), q.video, q.audio, q.subtitle), -1);
    }
    // The empty reads must not have queued anything.
    EXPECT_EQ(ezv_queue_count(q.video) + ezv_queue_count(q.audio), 0);
    EXPECT_EQ(ff_dec_read_packet(nullptr, q.video, q.audio, q.subtitle), -1);
}

TEST(FfDec, FrameTimesThatDoNotAdvanceStepBy25Ms) {
    struct Step {
        int64_t t, expected;
    };
    // Starting at -1 lets a first time of 0 through unchanged.
    int64_t last = -1;
    // Times are in microseconds, and each step works on the last value the step before it left.
    // After 50000 a time of 40000 is not past 60000, so the result is 50000 + 25000 = 75000.
    const Step steps[] = {
        {0, 0}, {0, 25000}, {0, 50000},            // stuck timestamps
        {40000, 75000},                            // not past last + 10 ms
        {200000, 200000},                          // advancing time is taken
        {200000 - 60000000, 200000 - 60000000},    // a jump back of 60 s, as after a seek
    };
    for (const Step& s : steps) EXPECT_EQ(ff_dec_smooth_video_time(&last, s.t), s.expected) << s.t;
}

TEST(FfDec, ThreePicturesStampedZeroComeOutAt0And25And50Ms) {
    std::string path = fixture_or_fail("mpeg4.avi");
    int error;
    Context ctx = open_path(path, &error);
    ASSERT_EQ(error, 0);
    // Three video packets are collected first, so their stamps can be changed before the decoder
    // sees them.
    Queues q;
    while (ezv_queue_count(q.video) < 3) ASSERT_EQ(ff_dec_read_packet(ctx.get(), q.video, q.audio, q.subtitle), 0);
    FramePool pool;
    pool.bytes = yuv420_bytes(ctx.get());
    g_pool = &pool;
    std::vector<int64_t> times;
    for (int i = 0; i < 3; ++i) {
        AVPacket* p = static_cast<AVPacket*>(ezv_queue_pop(q.video));
        // Both stamps are overwritten, so neither can still carry the packet's real time.
        p->pts = p->dts = 0;
        ezv_video_frame* f = ff_dec_decode_video(ctx.get(), p, take_frame, nullptr);
        ff_dec_free_packet(p);
        // Each packet of this file has to give its picture at once; a decoder that held pictures
        // back would end the test here.
        ASSERT_NE(f, nullptr);
        times.push_back(f->time);
    }
    g_pool = nullptr;
    // The first 0 is taken as it is, and each repeated 0 moves on by 25000 microseconds.
    EXPECT_EQ(times, (std::vector<int64_t>{0, 25000, 50000}));
}

TEST(FfDec, LatePicturesDropByHowLateTheyAre) {
    struct Case {
        int64_t late_ms;
        int limit;
    };
    for (Case c : {Case{400, 1}, Case{700, 2}, Case{1200, 3}, Case{2000, 4}}) {
        auto inst = std::make_unique<ezv_player_instance>();
        // The whole instance is zeroed, so the fields a test does not set start at 0. The drop
        // limit is then set to 1 as the starting point.
        memset(inst.get(), 0, sizeof(*inst));
        inst->drop_limit = 1;
        const int64_t t = 10000000;
        // The clock is in microseconds and runs ahead of the picture by the lateness in
        // milliseconds times 1000.
        inst->audio_clock = t + c.late_ms * 1000;
        // The first call already counts as a drop and raises the limit to fit the lateness, for
        // example to 3 at 1200 ms.
        EXPECT_EQ(ff_dec_drop_late(inst.get(), t), 1) << c.late_ms;
        EXPECT_EQ(inst->drop_limit, c.limit) << c.late_ms;
        // Up to the limit in a row, then one is shown and the count starts again.
        for (int i = 1; i < c.limit; ++i) EXPECT_EQ(ff_dec_drop_late(inst.get(), t), 1);
        // With a limit of 3 the call above and two in the loop drop; this fourth one lets the
        // picture through and sets the count back to 0.
        EXPECT_EQ(ff_dec_drop_late(inst.get(), t), 0);
        EXPECT_EQ(inst->dropped_frames, 0);
    }
    auto inst = std::make_unique<ezv_player_instance>();
    memset(inst.get(), 0, sizeof(*inst));
    inst->drop_limit = 1;
    // The clock stands at 1 s and the picture is due at 2 s, so it is early and must be shown.
    inst->audio_clock = 1000000;
    EXPECT_EQ(ff_dec_drop_late(inst.get(), 2000000), 0);  // ahead of the audio clock
}

// Late pictures are dropped before conversion, except the first one after
// the open or a seek: no clock runs yet that it could be late for.
TEST(FfDec, DecodeDropsLatePicturesButNeverTheFirstAfterTheOpenOrASeek) {
    std::string path = fixture_or_fail("mpeg4.avi");
    int error;
    // The same instance goes in as the owner at the open and again with each decode, so the clock
    // set here is the one the decoder compares with.
    auto inst = std::make_unique<ezv_player_instance>();
    memset(inst.get(), 0, sizeof(*inst));
    inst->drop_limit = 1;
    inst->audio_clock = 700000;  // 700 ms ahead of the first picture
    Context ctx = open_path(path, &error, inst.get());
    ASSERT_EQ(error, 0);
    FramePool pool;
    pool.bytes = yuv420_bytes(ctx.get());
    g_pool = &pool;
    // Reads up to the next video packet and decodes it. The queues are local, so packets of other
    // streams read on the way are freed on return.
    auto decode_next = [&] {
        Queues q;
        while (ezv_queue_count(q.video) < 1) EXPECT_EQ(ff_dec_read_packet(ctx.get(), q.video, q.audio, q.subtitle), 0);
        AVPacket* p = static_cast<AVPacket*>(ezv_queue_pop(q.video));
        ezv_video_frame* f = ff_dec_decode_video(ctx.get(), p, take_frame, inst.get());
        ff_dec_free_packet(p);
        return f;
    };
    // This picture is 700 ms behind the clock and still has to come out.
    ezv_video_frame* first = decode_next();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->time, 0);
    // The second picture is about as late, but it is no longer the first, so it is dropped and
    // null comes back.
    EXPECT_EQ(decode_next(), nullptr);
    // A delay of this size allows two drops in a row, as in the table of the test before.
    EXPECT_EQ(inst->drop_limit, 2);
    EXPECT_EQ(inst->dropped_frames, 1);
    // The last picture time moves on for a dropped picture as well.
    EXPECT_GT(inst->last_video_time, 0);
    EXPECT_EQ(pool.frames.size(), 1u);  // the late one dropped before conversion

    // The seek makes the next picture a first one again.
    ff_dec_seek(ctx.get(), 0);
    // Ten seconds ahead is later than any row of the drop table, so the exception for the first
    // picture is what lets this one through.
    inst->audio_clock = 10000000;
    ezv_video_frame* after_seek = decode_next();
    ASSERT_NE(after_seek, nullptr);
    EXPECT_EQ(after_seek->time, 0);
    EXPECT_EQ(decode_next(), nullptr);
    // One frame from before the seek and one after it; the two dropped pictures never asked for a
    // buffer.
    EXPECT_EQ(pool.frames.size(), 2u);
    g_pool = nullptr;
}

// The time of the first video packet read after a seek.
int64_t first_video_time_after(ff_dec_context* ctx) {
    // Gives -1 if the input ends before a video packet or if the packet has no usable time.
    Queues q;
    while (ezv_queue_count(q.video) == 0)
        if (ff_dec_read_packet(ctx, q.video, q.audio, q.subtitle) != 0) return -1;
    int64_t t = -1;
    // The packet is looked at but stays in the queue, whose destructor frees it.
    ff_dec_packet_time(ctx, static_cast<AVPacket*>(ezv_queue_peek(q.video)), &t);
    return t;
}

TEST(FfDec, SeekLandsOnTheKeyframeAtOrBeforeTheTarget) {
    std::string path = fixture_or_fail("h264_aac.mp4");
    int error;
    Context ctx = open_path(path, &error);
    ASSERT_EQ(error, 0);
    // The seek returns the time asked for, in microseconds, and not where it landed. That is why
    // the next video packet is read to find the real place.
    EXPECT_EQ(ff_dec_seek(ctx.get(), 3), 3000000);
    int64_t t = first_video_time_after(ctx.get());
    EXPECT_GE(t, 0);
    EXPECT_LE(t, 3000000);
    // A negative target counts as the start.
    EXPECT_EQ(ff_dec_seek(ctx.get(), -5), 0);
    EXPECT_EQ(first_video_time_after(ctx.get()), 0);
}

TEST(FfDec, FlvWithAShortKeyframeIndexSeeksByItsFilePositions) {
    std::string path = fixture_or_fail("keyframes.flv");
    int error;
    Context ctx = open_path(path, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(ff_dec_get_container(ctx.get()), 0);
    EXPECT_EQ(ctx->is_flv, 1);
    ASSERT_EQ(ctx->keyframes.count, 3);
    // With three keyframes the back-end seeks by the index itself and not through the demuxer's
    // own seek.
    EXPECT_EQ(ctx->flv_stock_seek, 0);
    const double* times = ctx->keyframes.times;
    EXPECT_DOUBLE_EQ(times[1], 2.0);
    struct Case {
        int64_t seconds, keyframe_us;
    };
    // The keyframes are at 0, 2 and 4 s: a target of 3 s lands on 2, 5 on 4 and 1 on 0.
    for (Case c : {Case{3, 2000000}, Case{5, 4000000}, Case{0, 0}, Case{1, 0}}) {
        EXPECT_EQ(ff_dec_seek(ctx.get(), c.seconds), c.seconds * 1000000);
        int64_t t = first_video_time_after(ctx.get());
        // The muxer starts the video 23 ms in; the keyframe tag is the one looked for.
        EXPECT_NEAR(static_cast<double>(t), static_cast<double>(c.keyframe_us), 50000.0) << c.seconds;
    }
    // One byte before the second keyframe looks forward to it and gives its time, 2000 ms. An
    // offset past the last keyframe gives -2.
    uint32_t middle = static_cast<uint32_t>(ctx->keyframes.positions[1]);
    EXPECT_EQ(ff_dec_time_of_offset(ctx.get(), 0), 0);
    EXPECT_EQ(ff_dec_time_of_offset(ctx.get(), middle - 1), 2000);
    EXPECT_EQ(ff_dec_time_of_offset(ctx.get(), 0xFFFFFFFFu), -2);
}

TEST(FfDec, FlvWithALongKeyframeIndexSeeksTheStockWay) {
    std::string path = fixture_or_fail("many_keyframes.flv");
    int error;
    Context ctx = open_path(path, &error);
    ASSERT_EQ(error, 0);
    EXPECT_GT(ctx->keyframes.count, 3);
    // The index is read here too, but with this many entries the seek is left to the demuxer.
    EXPECT_EQ(ctx->flv_stock_seek, 1);
    EXPECT_EQ(ff_dec_seek(ctx.get(), 5), 5000000);
    int64_t t = first_video_time_after(ctx.get());
    // The window reaches from one second before the target to 50 ms after it, since the landing
    // place is the demuxer's choice.
    EXPECT_GE(t, 4000000);
    EXPECT_LE(t, 5050000);
}

TEST(FfDec, FlvWithoutAKeyframeIndexStillSeeks) {
    std::string path = fixture_or_fail("plain.flv");
    int error;
    Context ctx = open_path(path, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(ctx->keyframes.count, 0);
    // -1 says that there is no index at all, unlike the -2 for an offset past the last keyframe.
    EXPECT_EQ(ff_dec_time_of_offset(ctx.get(), 1000), -1);
    EXPECT_EQ(ff_dec_seek(ctx.get(), 3), 3000000);
    int64_t t = first_video_time_after(ctx.get());
    EXPECT_GE(t, 1900000);  // the keyframe at 2 s, not the start
    EXPECT_LE(t, 3050000);
}

TEST(FfDec, APictureThatGrowsIsScaledIntoTheOutputSizeOfTheOpen) {
    std::string path = fixture_or_fail("size_change.ts");
    int error;
    Context ctx = open_path(path, &error);
    ASSERT_EQ(error, 0);
    // These sizes are fixed at the open. The caller's buffers depend on them, so a later change in
    // the stream must not alter what is written.
    ASSERT_EQ(ctx->out_width, 320);
    ASSERT_EQ(ctx->out_height, 240);
    Decoded d = decode_all(ctx.get(), yuv420_bytes(ctx.get()));  // buffers of exactly 320x240
    EXPECT_GT(d.pictures, 80);
    EXPECT_EQ(d.bad_lengths, 0);
    ASSERT_FALSE(d.picture_times.empty());
    EXPECT_LT(d.picture_times.front(), 100000);  // times count from the container's start, not 0
    ezv_video_frame_info info{};
    ff_dec_table()->query(ctx.get(), EZV_QUERY_FRAME_INFO, &info);
    EXPECT_EQ(info.height, 480);  // the decoder's current height
}

TEST(FfDec, EmbeddedSubtitlesAreDescribedAndQueuedOnlyWhileShown) {
    std::string path = fixture_or_fail("subtitles.mkv");
    auto inst = std::make_unique<ezv_player_instance>();
    memset(inst.get(), 0, sizeof(*inst));
    // A clock far below any packet time. Half of the minimum leaves room to subtract it from a
    // time without overflow.
    inst->audio_clock = INT64_MIN / 2;
    int error;
    Context ctx = open_path(path, &error, inst.get());
    ASSERT_EQ(error, 0);
    EXPECT_EQ(ctx->subtitle_index, 1);
    EXPECT_EQ(ctx->subtitle_count, 1);
    EXPECT_EQ(ctx->first_subtitle, 1);
    ASSERT_NE(ctx->subtitle_record, nullptr);
    EXPECT_EQ(ctx->subtitle_record->kind, 't');
    EXPECT_EQ(ctx->subtitle_record->is_default, 1);

    // Goes back to the start, reads to the end and counts the subtitle packets, so the same
    // context can be measured before and after subtitles are opened.
    auto subtitle_packets = [&]() {
        Queues q;
        EXPECT_EQ(ff_dec_seek(ctx.get(), 0), 0);
        int count = 0;
        while (ff_dec_read_packet(ctx.get(), q.video, q.audio, q.subtitle) == 0) {
            void* p;
            while ((p = ezv_queue_pop(q.subtitle)) != nullptr) {
                ++count;
                ff_dec_free_packet(p);
            }
            while ((p = ezv_queue_pop(q.video)) != nullptr) ff_dec_free_packet(p);
        }
        return count;
    };
    EXPECT_EQ(subtitle_packets(), 0);  // not shown yet
    // Opening the subtitle is what makes reads queue its packets: the same pass over the file now
    // finds one where it found none.
    ASSERT_EQ(ff_dec_open_subtitle(ctx.get()), 1);
    EXPECT_EQ(inst->subtitle_type, 1);
    EXPECT_STREQ(ctx->subtitle_description.codec_name, "TEXT");
    EXPECT_STREQ(ctx->subtitle_description.source, "in");
    EXPECT_EQ(subtitle_packets(), 1);

    // Opening a subtitle writes its type into the owning instance, so without an owner it answers
    // 0.
    ctx->owner = nullptr;
    EXPECT_EQ(ff_dec_open_subtitle(ctx.get()), 0);
}

TEST(FfDec, TimeOfOffsetWithoutAnIndexIsUnknown) {
    std::string path = fixture_or_fail("h264_aac.mp4");
    int error;
    Context ctx = open_path(path, &error);
    ASSERT_EQ(error, 0);
    // 255 is the answer for this MP4, while an FLV gives 0.
    EXPECT_EQ(ff_dec_get_container(ctx.get()), 255);
    EXPECT_EQ(ff_dec_time_of_offset(ctx.get(), 1000), -1);
}

// Each test works in a directory named after the process and the test, so runs side by side do not
// meet.
class Refused : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("ff_dec_refused_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        media_ = fixture_or_fail("mpeg4.avi");
        // A playable file for the lists to name, so that a refusal cannot be put down to a broken
        // target.
        std::filesystem::copy_file(media_, dir_ / "other.avi");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string write(const std::string& name, const std::string& text) {
        std::string path = (dir_ / name).string();
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(path) << text;
        return path;
    }
    std::filesystem::path dir_;
    std::string media_;
};

TEST_F(Refused, ListsAndPlaylistsNamingOtherFilesDoNotOpen) {
    std::string other = (dir_ / "other.avi").string();
    int error;
    Context plain = open_path(other, &error);
    ASSERT_EQ(error, 0);  // the file itself plays
    // The lists name the file both by absolute and by relative path. The second has the extension
    // txt but the same first line as the ffconcat one, so a format recognised by content is
    // covered too.
    const std::string inputs[] = {
        write("list.ffconcat", "ffconcat version 1.0\nfile '" + other + "'\n"),
        write("list.txt", "ffconcat version 1.0\nfile 'other.avi'\n"),
        write("play.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:5\n#EXTINF:4.0,\nother.avi\n#EXT-X-ENDLIST\n"),
        write("abs.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:5\n#EXTINF:4.0,\nfile://" + other + "\n#EXT-X-ENDLIST\n"),
    };
    for (const std::string& input : inputs) {
        Context ctx = open_path(input, &error);
        ASSERT_NE(ctx, nullptr);
        EXPECT_NE(error, 0) << input;
        EXPECT_EQ(ctx->video_index, -1) << input;
        // One open is the list itself; a second would mean that the file it names was reached.
        EXPECT_LE(ctx->io_opens, 1) << input;
    }
}

TEST_F(Refused, TextFileHasNoPlayableStreamAndOtherProtocolsDoNotOpen) {
    int error;
    // The text demuxer opens it, and a picture of text is no video.
    Context text = open_path(write("notes.ans", "just some words\nand more words\n"), &error);
    // The same text gives two different errors by its extension: here a demuxer accepts it and no
    // stream is playable, while as txt it is not opened at all.
    EXPECT_EQ(error, EZV_ERR_NO_STREAM);
    Context unknown = open_path(write("notes.txt", "just some words\nand more words\n"), &error);
    EXPECT_EQ(error, EZV_ERR_OPEN_INPUT);
    Context missing = open_path((dir_ / "missing.mp4").string(), &error);
    EXPECT_EQ(error, EZV_ERR_OPEN_INPUT);
    Context network = open_path("tcp://127.0.0.1:9/x", &error);
    EXPECT_EQ(error, EZV_ERR_OPEN_INPUT);
    Context data = open_path("data:video/mp4;base64,AAAA", &error);
    EXPECT_EQ(error, EZV_ERR_OPEN_INPUT);
}

TEST(FfDecTable, AnswersTheFixedSlotsAndClosesTwice) {
    const ezv_decoder_ops* t = ff_dec_table();
    // These calls come without a handle, so the slots must answer without touching a context.
    EXPECT_EQ(t->init(nullptr), 1);
    EXPECT_EQ(t->get_kind(nullptr), EZV_DECODER_KIND_FFMPEG);
    EXPECT_EQ(t->control(nullptr, EZV_CTL_DECODE_START, 0), 0);
    EXPECT_EQ(t->control(nullptr, EZV_CTL_DECODE_END, 0), 0);
    EXPECT_EQ(t->control(nullptr, EZV_CTL_INTERRUPT, 0), -2);
    // The query answers 0 without a handle but leaves the caller's value alone, which the 77 makes
    // visible.
    int status = 77;
    EXPECT_EQ(t->query(nullptr, EZV_QUERY_STATUS, &status), 0);
    EXPECT_EQ(status, 77);
    EXPECT_EQ(t->get_buffered_percent(nullptr), 100);

    std::string path = fixture_or_fail("h264_aac.mp4");
    void* handle = t->create(1, path.c_str(), nullptr);
    ASSERT_NE(handle, nullptr);
    int error = 0;
    // The open answers 1 for success, whereas the queries answer 0.
    ASSERT_EQ(t->open(handle, 0, 0, &error), 1);
    int v, a, s;
    t->get_stream_indexes(handle, &v, &a, &s);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(a, 1);
    // -1 stands for a stream the file does not have.
    EXPECT_EQ(s, -1);
    EXPECT_EQ(t->get_audio_sample_rate(handle), 44100);
    // An unknown query number is refused with -2 even on an open handle.
    EXPECT_EQ(t->query(handle, 99, &status), -2);
    EXPECT_EQ(t->query(handle, EZV_QUERY_STATUS, &status), 0);
    EXPECT_EQ(status, 1);
    EXPECT_GT(t->input_size(handle), 100000);
    EXPECT_EQ(t->ignores_audio(handle), 0);
    EXPECT_EQ(t->audio_codec_id(handle), AV_CODEC_ID_AAC);
    // Closing ends the input but keeps the handle: it can be closed again and asked for its
    // duration, now 0, until destroy takes it away.
    t->close(handle);
    t->close(handle);
    EXPECT_EQ(t->get_duration(handle), 0);
    t->destroy(handle);
}

}  // namespace
