// The subtitle frame over the subtitle packet queue: which requests answer
// "clear", embedded text packets in whole seconds (their own times, the 4 s
// default, SSA Dialogue times), packets that are only dropped, a full queue,
// the flush, and an SPU picture drawn through the draw callback and placed.
#include "subtitle/ezv_sub_output.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "decoder/ff_dec.h"
#include "engine/ezv_instance.h"
#include "subtitle/ezv_sub_embedded.h"

namespace {

// Drives ezv_sub_get_frame over a player instance built by hand: one subtitle stream, a record
// whose kind letter picks how packets are treated, and a packet queue. A test pushes packets with
// queue(), asks for moments with at(), then compares status, text and what is left in the queue.
// The loaded-subtitle state and frame_ carry over from one request to the next, so the order of
// the at() calls is part of each test. The bitmap test at the end uses no fixture and hands its
// own pixels straight to the draw callback.
class Output : public ::testing::Test {
protected:
    // The registered table and the media functions are set once and shared by the tests of the
    // suite; TearDownTestSuite takes the media functions away again.
    static void SetUpTestSuite() {
        ezv_decoder_register(ff_dec_table(), nullptr);  // the queued packets are FFmpeg's
        ASSERT_EQ(ezv_player_global_init("/tmp"), EZV_OK);
        ezv_sub_set_media(ezv_sub_ffmpeg_media());
    }
    static void TearDownTestSuite() { ezv_sub_set_media(nullptr); }

    // Leaves the worker playing, with an embedded text track and no reset pending, so a request
    // reaches the queue instead of being answered with "clear". A test changes only the field it
    // is about.
    void SetUp() override {
        format_ = avformat_alloc_context();
        ASSERT_NE(format_, nullptr);
        AVStream* stream = avformat_new_stream(format_, nullptr);
        ASSERT_NE(stream, nullptr);
        // One tick is a millisecond, so a pts of 12600 means 12.6 s.
        stream->time_base = {1, 1000};
        stream->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
        record_.kind = 't';
        ctx_.format = format_;
        ctx_.subtitle_count = 1;
        ctx_.subtitle_record = &record_;
        inst_ = static_cast<ezv_player_instance*>(calloc(1, sizeof(ezv_player_instance)));
        inst_->subtitle_packets = ezv_queue_create(400);
        inst_->workers[EZV_W_SUBTITLE].command = EZV_STATE_PLAYING;
        inst_->subtitle_kind = EZV_SUB_KIND_EMBEDDED_TEXT;
        s_ = ezv_sub_loaded_get();
        s_->media = &ctx_;
        s_->reset_pending = 0;
    }
    // The flush comes first, while the queue and the media are still in place. The media pointer
    // is dropped before the release because it points at ctx_, a member that dies with the
    // fixture.
    void TearDown() override {
        ezv_sub_flush_locked(inst_);
        s_->media = nullptr;
        s_->reset_pending = 0;
        s_->overflow = 0;
        ezv_sub_release();
        ezv_queue_destroy(inst_->subtitle_packets);
        free(inst_);
        avformat_free_context(format_);
    }

    // Queues a packet of text; pts and duration in milliseconds.
    void queue(const std::string& text, int64_t pts, int64_t duration = 0) {
        // After a successful push the packet belongs to the queue; nothing here frees it. A failed
        // ASSERT leaves only this helper, and the calling test goes on.
        AVPacket* p = av_packet_alloc();
        ASSERT_EQ(av_new_packet(p, (int)text.size()), 0);
        memcpy(p->data, text.data(), text.size());
        p->pts = pts;
        p->duration = duration;
        p->flags = AV_PKT_FLAG_KEY;
        ASSERT_EQ(ezv_queue_push(inst_->subtitle_packets, p), 0);
    }

    // A request at t seconds: the status and the text.
    std::pair<int, std::string> at(double t) {
        // Requests are in microseconds: 13.2 becomes 13200000. Null content turns into an empty
        // string, so an answer without text can be compared as a value.
        ezv_sub_get_frame(inst_, (int64_t)(t * 1000000), &frame_);
        return {frame_.status, frame_.content ? static_cast<const char*>(frame_.content) : ""};
    }

    AVFormatContext* format_ = nullptr;
    ff_dec_subtitle_stream record_{};
    ff_dec_context ctx_{};
    ezv_player_instance* inst_ = nullptr;
    ezv_sub_loaded* s_ = nullptr;
    ezv_subtitle_frame frame_{};
};

using Shown = std::pair<int, std::string>;

TEST_F(Output, ClearUnlessPlayingWithASubtitleAndOnceAfterASwitch) {
    // The first six rows each change one field of the state that lets text through (playing, kind
    // 1, output on, no reset) and expect a clear. The last three keep kind, output and reset as
    // they should be and expect "nothing", because the queue is empty.
    const struct {
        int message, kind, output_on, reset_pending;
        int status;
    } cases[] = {
        {EZV_STATE_READY, 1, 1, 0, EZV_SUB_CLEAR},   {EZV_STATE_SEEKING, 1, 1, 0, EZV_SUB_CLEAR},
        {EZV_MSG_FLUSH, 1, 1, 0, EZV_SUB_CLEAR},     {EZV_STATE_PLAYING, 0, 1, 0, EZV_SUB_CLEAR},
        {EZV_STATE_PLAYING, 1, 0, 0, EZV_SUB_CLEAR}, {EZV_STATE_PLAYING, 1, 1, 1, EZV_SUB_CLEAR},
        {EZV_STATE_PLAYING, 1, 1, 0, EZV_SUB_NOTHING}, {EZV_STATE_PAUSED, 1, 1, 0, EZV_SUB_NOTHING},
        {EZV_STATE_BUFFERING, 1, 1, 0, EZV_SUB_NOTHING},
    };
    for (const auto& c : cases) {
        inst_->workers[EZV_W_SUBTITLE].command = c.message;
        inst_->subtitle_kind = c.kind;
        s_->output_on = c.output_on;
        s_->reset_pending = c.reset_pending;
        EXPECT_EQ(at(1).first, c.status) << c.message << " " << c.kind << " " << c.output_on << " " << c.reset_pending;
        // The request uses up a pending reset, so the clear it causes is given once.
        EXPECT_EQ(s_->reset_pending, 0);
    }
    // SetUp and TearDown do not assign output_on, so the value is put back here for the tests that
    // follow.
    s_->output_on = 1;
}

TEST_F(Output, EmbeddedTextCountsInWholeSeconds) {
    // By its own times the packet runs from 12.6 to 14.6 s, but it behaves as 13 to 15: not due at
    // 12.7, new at 13.0, still the same at 14.9 and cleared at 15.0.
    queue("from thirteen", 12600, 2000);
    EXPECT_EQ(at(12.7), Shown(EZV_SUB_NOTHING, ""));
    EXPECT_EQ(ezv_queue_count(inst_->subtitle_packets), 1) << "not due yet, stays queued";
    EXPECT_EQ(at(13.0), Shown(EZV_SUB_NEW, "from thirteen"));
    EXPECT_EQ(at(13.2), Shown(EZV_SUB_SAME, "from thirteen"));
    EXPECT_EQ(at(14.9).first, EZV_SUB_SAME);
    EXPECT_EQ(at(15.0).first, EZV_SUB_CLEAR);

    // With a duration of 0 the default applies: 20 + 4 = 24. The clear is reported once, at 24.0;
    // by 24.2 there is nothing left to say.
    queue("no duration", 20000);
    EXPECT_EQ(at(20.0), Shown(EZV_SUB_NEW, "no duration"));
    EXPECT_EQ(at(23.9).first, EZV_SUB_SAME);
    EXPECT_EQ(at(24.0).first, EZV_SUB_CLEAR);
    EXPECT_EQ(at(24.2).first, EZV_SUB_NOTHING);

    // Two due at once: one item of both lines, joined, ending with the later.
    queue("top", 30000, 3000);
    queue("bottom", 30000, 5000);
    EXPECT_EQ(at(30.0), Shown(EZV_SUB_NEW, "top\nbottom"));
    // The first packet's own end, 33 s, has passed by now, yet the joined item stays whole and the
    // status stays "same".
    EXPECT_EQ(at(34.9).first, EZV_SUB_SAME);
    EXPECT_EQ(at(35.0).first, EZV_SUB_CLEAR);
}

TEST_F(Output, AnSsaPacketWithoutPtsTakesItsDialogueTimes) {
    record_.kind = 'a';
    // The start is cut down to its whole second: 0:00:01.50 shows from 1.0 on, half a second
    // early.
    queue("Dialogue: 0,0:00:01.50,0:00:04.00,Default,,0,0,0,,Hello", AV_NOPTS_VALUE);
    EXPECT_EQ(at(0.5).first, EZV_SUB_NOTHING);
    EXPECT_EQ(at(1.0), Shown(EZV_SUB_NEW, "Hello"));
    EXPECT_EQ(at(3.9).first, EZV_SUB_SAME);
    EXPECT_EQ(at(4.0).first, EZV_SUB_CLEAR);
    // Without a pts and without Dialogue times a packet is only dropped.
    queue("0,0,Default,,0,0,0,,orphan", AV_NOPTS_VALUE);
    EXPECT_EQ(at(5.0).first, EZV_SUB_NOTHING);
    EXPECT_EQ(ezv_queue_count(inst_->subtitle_packets), 0);
}

TEST_F(Output, BitmapTeletextAndCaptionPacketsAreDroppedAndDvdOnesLeftToTheThread) {
    // Each packet is due at 1 s and asked for at 2 s, so an empty queue means it was taken out and
    // thrown away, not that it was waiting.
    for (char kind : {'b', 'p', 'x', 'd', 'c'}) {
        record_.kind = kind;
        queue("\x01\x02\x03", 1000);
        EXPECT_EQ(at(2.0).first, EZV_SUB_NOTHING) << kind;
        EXPECT_EQ(ezv_queue_count(inst_->subtitle_packets), 0) << kind;
    }
    record_.kind = 'v';
    queue("\x01\x02\x03", 1000);
    EXPECT_EQ(at(2.0).first, EZV_SUB_NOTHING);
    EXPECT_EQ(ezv_queue_count(inst_->subtitle_packets), 1);
}

TEST_F(Output, AFullQueueRaisesTheOverflowFlag) {
    // Fills the queue to the 400 places SetUp gave it. The packets start at 100 s, so the request
    // at 1 s can take none out and the queue is still full when it is checked.
    for (int i = 0; i < 400; ++i) queue("late", 100000 + i);
    EXPECT_EQ(at(1.0).first, EZV_SUB_NOTHING);
    EXPECT_EQ(s_->overflow, 1);
    EXPECT_EQ(ezv_queue_count(inst_->subtitle_packets), 400);
}

TEST_F(Output, AFlushReleasesThePacketsAndClearsWhatWasShown) {
    queue("shown", 1000, 5000);
    queue("queued", 3000, 1000);
    EXPECT_EQ(at(1.0), Shown(EZV_SUB_NEW, "shown"));
    ezv_sub_flush_locked(inst_);
    EXPECT_EQ(ezv_queue_count(inst_->subtitle_packets), 0);
    EXPECT_EQ(s_->embedded.lines, 0);
    // Without the flush, "shown" would last until 6 s and answer "same" here. The request at 3.2 s
    // then proves that "queued" is gone too.
    EXPECT_EQ(at(1.2).first, EZV_SUB_CLEAR);
    EXPECT_EQ(at(3.2).first, EZV_SUB_NOTHING);
}

// Placement in a 480 x 320 view of a picture 60 rows high; 721 columns are
// drawn 720 wide; a picture above a quarter of the video area is not drawn.
TEST(DrawBitmap, PlacementWidthAndTheQuarterAreaRule) {
    // In the second row the 640 x 480 video fits the view at 2/3, about 426 x 320, so left is (480
    // - 426) / 2 = 27 and right 453. The 60 rows become 40 and end 16 above the video's lower
    // edge: 264 to 304. In the last row 60 x 50 = 3000 exceeds 10000 / 4 = 2500.
    const struct {
        int video_w, video_h, w, h;
        int drawn, width, left, top, right, bottom;
    } cases[] = {
        {1280, 720, 721, 60, 1, 720, 0, 256, 480, 279},
        {640, 480, 100, 60, 1, 100, 27, 264, 453, 304},
        {100, 100, 60, 50, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> grey((size_t)c.w * c.h, 200), alpha((size_t)c.w * c.h, 1);
        // One byte for each video pixel, which is room for a quarter as many four-byte pixels.
        std::vector<uint8_t> buffer((size_t)c.video_w * c.video_h);
        ezv_subtitle_frame frame{};
        frame.picture = buffer.data();
        frame.picture_size = (int32_t)buffer.size();
        frame.video_width = c.video_w;
        frame.video_height = c.video_h;
        frame.view_width = 480;
        frame.view_height = 320;
        ezv_sub_draw_bitmap(&frame, 5, 5, c.w, c.h, grey.data(), alpha.data(), c.w);
        EXPECT_EQ(frame.content != nullptr, c.drawn == 1) << c.video_w;
        if (!c.drawn) continue;
        EXPECT_EQ(frame.picture_width, c.width);
        EXPECT_EQ(frame.picture_height, c.h);
        EXPECT_EQ(frame.left, c.left);
        EXPECT_EQ(frame.top, c.top);
        EXPECT_EQ(frame.right, c.right);
        EXPECT_EQ(frame.bottom, c.bottom);
        // The source alpha is 1 throughout and must come out as 255 in the fourth byte.
        EXPECT_EQ(buffer[3], 255) << "opaque";
    }
}

}  // namespace
