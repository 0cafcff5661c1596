// The hardware H.264 back-end: qualification, the section thread with its two
// alternating slots, decode from the platform reader's pictures, the preview
// picture after a seek, read-packet, seek and control; the rest forwards to
// the inner FFmpeg context.
#include "decoder/ios_h264_dec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "decoder/ezv_mp4_writer.h"
#include "engine/ezv_instance.h"
#include "host/asset_reader.h"

// The platform reader's objects of one section.
struct ios_h264_reader {
    // This record owns both objects. The sample is deleted before the reader it came from.
    host::AssetReader* reader;
    host::SampleBuffer* sample;  // the current sample buffer
};

namespace {

// Keeps the times of a section strictly rising, even when the file repeats or reverses timestamps.
constexpr int64_t kStepUs = 10000;         // a video time that does not advance moves on by this
constexpr int64_t kIdleUs = 50000;         // section thread waiting for a request
constexpr int64_t kPollUs = 10000;
constexpr int64_t kRetryUs = 5000;
constexpr int kReadRetries = 40;
constexpr int64_t kEndMarginUs = 100000000;  // a failed read this close to the duration is the end
// How far the next picture must be behind the clock before the rest of its section is given up.
constexpr int64_t kLateDropUs = 20000;
// Added to the clock in the late test, so a picture due less than 5 ms from now already counts as
// late.
constexpr int64_t kAheadUs = 5000;
const AVRational kMicroseconds = {1, 1000000};
const AVRational kMilliseconds = {1, 1000};

std::once_flag g_once;
ezv_mutex* g_mutex = nullptr;  // section directory and file counter
char g_dir[1024];
int g_dir_made = 0;
int g_counter = 0;
// One value for the whole process: the section finished last, by whichever context, decides it.
int g_status = IOS_H264_STATUS_OK;  // shared

const ezv_decoder_ops* ff() { return ff_dec_table(); }
ios_h264_dec_context* X(void* h) { return static_cast<ios_h264_dec_context*>(h); }
ezv_player_instance* owner_of(ios_h264_dec_context* ctx) { return static_cast<ezv_player_instance*>(ctx->owner); }
// The table functions branch on this. It is 0 before the open and for files that the FFmpeg path
// plays.
int hw(void* h) { return h != nullptr && X(h)->active; }

void create_global_mutex() { g_mutex = ezv_mutex_create(); }

uint32_t be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// The clock is a base subtracted from the system time, so it advances by itself and gives media
// time in microseconds.
int64_t video_clock(ezv_player_instance* inst) { return ezv_time_us() - ezv_load64(&inst->clock_base); }

// The clock means something once a picture or an audio buffer has anchored it.
int clock_anchored(ezv_player_instance* inst) { return inst != nullptr && !ezv_load(&inst->clock_resync); }

int stopped(ios_h264_dec_context* ctx) { return ezv_load(&ctx->stop); }

// ---- Reader objects ----

void release_reader_locked(ios_h264_section* s) {
    // The caller holds the section's mutex or is the only thread left. A second call finds a null
    // pointer and does nothing.
    if (s->reader == nullptr) return;
    delete s->reader->sample;
    if (s->reader->reader != nullptr) {
        s->reader->reader->cancel_reading();
        delete s->reader->reader;
    }
    ezv_free(s->reader);
    s->reader = nullptr;
}

void release_reader(ios_h264_section* s) {
    if (s->mutex == nullptr) return;
    ezv_mutex_lock(s->mutex);
    release_reader_locked(s);
    ezv_mutex_unlock(s->mutex);
}

// Marks the slot as having no reader yet. The decode side takes no picture from it until
// write_section() has opened one and clears not_ready.
void reset_section(ios_h264_section* s) {
    ezv_store(&s->count, 0);
    ezv_store(&s->next, 0);
    ezv_store(&s->not_ready, 1);
    ezv_store(&s->end_of_input, 0);
}

// Opens a finished section with the platform reader: 1 reading.
int open_reader(ios_h264_dec_context* ctx, ios_h264_section* s) {
    // Both formats are two-plane 4:2:0 and differ only in value range, so the copying code handles
    // them alike.
    uint32_t format = ctx->full_range ? host::kPixelFormat420BiPlanarFullRange : host::kPixelFormat420BiPlanarVideoRange;
    // Each attempt builds a new reader from the path, and a failed one is deleted at the end of
    // the round. A stop ends the attempts early, so a join does not wait for all of them.
    for (int attempt = 0; attempt < IOS_H264_OPEN_ATTEMPTS && !stopped(ctx); ++attempt) {
        host::AssetReader* reader = new host::AssetReader(s->path);
        if (reader->load_video_tracks() > 0 && reader->add_video_output(format)) {
            // The setting exists from iOS 5 on, hence the version check before the call.
            if (ezv_get_os_version_number() >= 5.0f) reader->set_always_copies_sample_data(false);
            if (reader->start_reading()) {
                ios_h264_reader* r = static_cast<ios_h264_reader*>(ezv_calloc(1, sizeof(ios_h264_reader)));
                if (r != nullptr) {
                    r->reader = reader;
                    ezv_mutex_lock(s->mutex);
                    // The old reader is released and the new one stored under one lock, so the
                    // decode side never sees a freed reader. From here the section owns it.
                    release_reader_locked(s);
                    s->reader = r;
                    ezv_mutex_unlock(s->mutex);
                    return 1;
                }
            }
        }
        delete reader;
    }
    return 0;
}

// ---- Section thread ----

int is_keyframe_packet(const AVPacket* p) {
    // Length-prefixed NAL units: an IDR slice anywhere in the packet.
    const uint8_t* d = p->data;
    // Walks units made of a four-byte length and a payload. In a 1010-byte packet whose first unit
    // has length 2 and type 9, the next starts at byte 6, and type 5 there gives 1. A length of
    // zero or past the packet's end stops the walk as not a keyframe.
    int64_t at = 0;
    while (d != nullptr && at + 5 <= p->size) {
        uint32_t n = be32(d + at);
        if ((d[at + 4] & 0x1F) == 5) return 1;
        if (n == 0 || n > static_cast<uint32_t>(p->size - at - 4)) return 0;
        at += 4 + static_cast<int64_t>(n);
    }
    return 0;
}

int64_t video_packet_time(ios_h264_dec_context* ctx, const AVPacket* p) {
    const AVStream* s = ctx->inner->video_stream;
    // Decode time comes first because packets arrive in that order, so the stored times rise.
    // Presentation times can jump back around reordered pictures.
    int64_t ts = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
    int64_t t = ts != AV_NOPTS_VALUE ? av_rescale_q(ts, s->time_base, kMicroseconds) : 0;
    int64_t start = ctx->inner->format->start_time;
    if (start != AV_NOPTS_VALUE && start > 0) t -= start;
    int64_t last = ezv_load64(&ctx->last_video_time);  // the decode side reads it
    // If the last time was 400000 and this packet also gives 400000, it becomes 410000. INT64_MIN
    // means no packet has been timed since the open or the last seek.
    if (last != INT64_MIN && t <= last) t = last + kStepUs;
    ezv_store64(&ctx->last_video_time, t);
    return t;
}

// The two callers pass decode and presentation time in opposite roles, so a packet that lacks one
// uses the other for both, and one that lacks both gets 0.
int64_t packet_ms(const AVStream* s, int64_t ts, int64_t fallback) {
    if (ts == AV_NOPTS_VALUE) ts = fallback;
    return ts != AV_NOPTS_VALUE ? av_rescale_q(ts, s->time_base, kMilliseconds) : 0;
}

void update_percent(ios_h264_dec_context* ctx, int64_t t) {
    const ff_flv_index* index = &ctx->inner->keyframes;
    int percent;
    ++ctx->section_packets;
    if (index->count > 0) {
        // The first packet fixes the goal for the whole section: the first indexed keyframe at or
        // after the budget's worth of playing time. A budget of 50 at 25 fps wants 2 s. If no
        // keyframe lies that far ahead, the wanted time itself stays the goal.
        if (ctx->section_packets == 1) {
            AVRational rate = ctx->inner->video_stream->avg_frame_rate;
            double fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 25.0;
            int64_t want = t + static_cast<int64_t>(ctx->budget * 1000000.0 / fps);
            ctx->section_first_time = t;
            ctx->section_target_time = want;
            for (int i = 0; i < index->count; ++i) {
                int64_t k = static_cast<int64_t>(index->times[i] * 1000000.0);
                if (k >= want) {
                    ctx->section_target_time = k;
                    break;
                }
            }
        }
        // With a first time of 10 s and a goal of 12.5 s, a packet at 11 s gives 40 percent.
        int64_t span = ctx->section_target_time - ctx->section_first_time;
        percent = span > 0 ? static_cast<int>((t - ctx->section_first_time) * 100 / span) : 100;
    } else {
        // Without an index the next keyframe is unknown, so six budgets of packets stand for the
        // whole: with a budget of 50, 30 packets give 10 percent.
        percent = ctx->budget > 0 ? ctx->section_packets * 100 / (6 * ctx->budget) : 100;
    }
    if (percent > 100) percent = 100;
    if (percent < 0) percent = 0;
    ezv_store(&ctx->buffering_percent, percent);
}

// Waits while the queue is full (or until stopped), then queues a copy.
void queue_copy(ios_h264_dec_context* ctx, ezv_queue* q, const AVPacket* p) {
    while (ezv_queue_is_full(q) && !stopped(ctx)) ezv_usleep(kPollUs);
    // A stop ends the wait above with the queue still full. The packet is then dropped, not
    // pushed.
    if (stopped(ctx)) return;
    // The copy gets bytes of its own: the section writer goes on reading (and
    // rewriting start codes in) the packet this thread keeps.
    AVPacket* copy = av_packet_clone(p);
    if (copy != nullptr && av_packet_make_writable(copy) < 0) av_packet_free(&copy);
    // A copy the queue does not accept still belongs to this function and is freed here.
    if (copy != nullptr && ezv_queue_push(q, copy) != 0) av_packet_free(&copy);
}

// Creates the section file and writes packets into it until the section ends.
void write_section(ios_h264_dec_context* ctx, ios_h264_section* s) {
    ff_dec_context* in = ctx->inner;
    ezv_player_instance* owner = owner_of(ctx);
    AVCodecParameters* par = in->video_stream->codecpar;
    ezv_mp4_writer* writer = nullptr;
    if (ezv_mp4_writer_create(&writer, s->path, IOS_H264_TIMES, par->width, par->height, ctx->avcc,
                              ctx->avcc_length) != EZV_MP4_OK) {
        ezv_log("ios_h264_dec: section %s cannot be created\n", s->path);
        writer = nullptr;  // its samples are counted and skipped
    }
    // Only the first section after a seek feeds the preview. After an open the opening flag is
    // still set, so no packets are queued for it.
    int preview = ezv_load(&ctx->first_section_pending) && !ezv_load(&ctx->opening) ? IOS_H264_PREVIEW_PACKETS : 0;
    ctx->section_packets = 0;
    int retries = kReadRetries;
    // A failure does not end the loop. Packets are still read, audio still flows and video times
    // are still recorded, so playback can step over the section without pictures.
    int write_failed = writer == nullptr;
    ezv_thread* self = ezv_thread_self();
    while (!stopped(ctx) && !ezv_load(&ctx->input_ended)) {
        ezv_thread_pause_point(self);
        AVPacket* p = in->packet;
        // The keyframe that closed the previous section is still in the inner context's packet, so
        // this round skips the read. Nothing else may use that packet while held_packet is set.
        if (ctx->held_packet) {
            ctx->held_packet = 0;
        } else {
            if (av_read_frame(in->format, p) < 0) {
                // Within 100 s of the duration a failed read counts as the end at once. Elsewhere
                // the 40th failure in a row does, after 39 waits of 5 ms, about 0.2 s. Before the
                // first video packet last_video_time is INT64_MIN, so only the retry count
                // applies.
                if (ctx->last_video_time + kEndMarginUs > in->duration_us || --retries <= 0) {
                    ezv_store(&s->end_of_input, 1);
                    ezv_store(&ctx->input_ended, 1);
                    break;
                }
                ezv_usleep(kRetryUs);
                continue;
            }
            retries = kReadRetries;
        }
        if (p->stream_index == in->video_index) {
            int64_t t = video_packet_time(ctx, p);
            int key = is_keyframe_packet(p);
            // Pictures after such a cut refer to ones in the previous file, so the new section has
            // to begin at a keyframe. What comes before it is dropped.
            if (ctx->skip_to_keyframe && !key) {  // after a cut without a keyframe
                av_packet_unref(p);
                continue;
            }
            ctx->skip_to_keyframe = 0;
            update_percent(ctx, t);
            if (preview > 0 && owner != nullptr) {
                queue_copy(ctx, owner->video_packets, p);
                // Set only once the last preview packet is queued. It opens the gate in
                // decode_hw(), which gives no picture until then.
                if (--preview == 0) ezv_store(&ctx->preview_pending, 1);
            }
            const AVStream* st = in->video_stream;
            if (writer != nullptr &&
                ezv_mp4_writer_add_sample(writer, p->data, p->size, key, packet_ms(st, p->dts, p->pts),
                                          packet_ms(st, p->pts, p->dts)) != EZV_MP4_OK)
                write_failed = 1;
            int count = ezv_load(&s->count);
            // The time is stored before the raised count is published, because the decode side
            // reads times only below the count.
            s->times[count] = t;
            ezv_store(&s->count, ++count);
            if (key) ezv_log("\nh264_dec I frame ts = %lld\n", static_cast<long long>(t));
            // A section closes on the first keyframe past the budget, so the following one can
            // start with it. That keyframe is written and timed in both sections; if its timestamp
            // is 8000000, the second time becomes 8010000, since it does not advance.
            if (count > ctx->budget && key) {
                ctx->held_packet = 1;  // it starts the next section too
                ctx->budget = ctx->budget + IOS_H264_BUDGET_STEP < ctx->budget_max ? ctx->budget + IOS_H264_BUDGET_STEP
                                                                                     : ctx->budget_max;
                break;
            }
            av_packet_unref(p);
            // Without a keyframe the section is cut here, which also bounds the index into the
            // times. The rest of the group cannot be decoded on its own, hence the skip.
            if (count >= IOS_H264_SECTION_LIMIT) {
                ctx->skip_to_keyframe = 1;
                break;
            }
        } else if (p->stream_index == in->audio_index && in->audio_index >= 0 && owner != nullptr) {
            queue_copy(ctx, owner->audio_packets, p);
            av_packet_unref(p);
        } else if (int chosen = ezv_load(&in->subtitle_index);
                   p->stream_index == chosen && chosen >= 0 && owner != nullptr) {
            int kind = ezv_load(&owner->subtitle_type);
            if (kind == 1 || kind == 2) queue_copy(ctx, owner->subtitle_packets, p);
            av_packet_unref(p);
        } else {
            av_packet_unref(p);
        }
    }
    // The file must be finished before open_reader() loads it. This also runs after a stop, so the
    // writer is always ended.
    if (writer != nullptr && ezv_mp4_writer_finish(writer, stopped(ctx)) != EZV_MP4_OK) write_failed = 1;
    if (stopped(ctx)) return;
    if (!write_failed && open_reader(ctx, s)) {
        // Cleared only after the reader is in place, so a section seen as ready has one. On
        // failure the flag stays set and decode_hw() steps over the times without pictures.
        ezv_store(&s->not_ready, 0);
        ezv_store(&g_status, IOS_H264_STATUS_OK);
    } else {
        ezv_store(&g_status, IOS_H264_STATUS_FAILED);
    }
    // Stored on failure too, so that buffering progress does not stay below 100.
    ezv_store(&ctx->buffering_percent, 100);
}

void* section_thread(void* arg) {
    ios_h264_dec_context* ctx = X(arg);
    ezv_thread* self = ezv_thread_self();
    while (!stopped(ctx)) {
        ezv_thread_pause_point(self);
        // A request stays pending while the app is inactive and is served once it is active again.
        if (!ezv_load(&ctx->write_request) || ezv_load(&ctx->app_inactive)) {
            ezv_usleep(kIdleUs);
            continue;
        }
        // Always the slot the decode side is not playing. It must not switch slots while
        // write_request is set, and decode_hw() waits for that.
        ios_h264_section* s = &ctx->sections[1 - ezv_load(&ctx->current)];
        ezv_store(&ctx->buffering_percent, 0);
        // Comes before the file is written again, since the old reader still works on the same
        // path.
        release_reader(s);
        reset_section(s);
        write_section(ctx, s);
        if (!stopped(ctx)) {
            ezv_store(&ctx->opening, 0);
            ezv_store(&ctx->first_section_pending, 0);
            // Cleared last: the read and decode sides wait on this flag, so when it drops the
            // other two are already settled and the section is complete.
            ezv_store(&ctx->write_request, 0);
        }
    }
    release_reader(&ctx->sections[0]);
    release_reader(&ctx->sections[1]);
    ezv_store(&ctx->first_section_pending, 0);
    // After a stop nothing will serve a request, so it is withdrawn to let waiting readers go on.
    ezv_store(&ctx->write_request, 0);
    ezv_store(&ctx->buffering_percent, 100);
    return nullptr;
}

int start_thread(ios_h264_dec_context* ctx) {
    ezv_thread* t = ezv_thread_create(section_thread, ctx);
    ezv_store_ptr(reinterpret_cast<void**>(&ctx->thread), t);
    return t != nullptr;
}

// The pointer is cleared before the join so that decode_hw() asks for no more sections. The stop
// flag stays set until reset_cycle(). Must not be called from the section thread, which would then
// join itself.
void stop_thread(ios_h264_dec_context* ctx) {
    ezv_store(&ctx->stop, 1);
    ezv_thread* t = ctx->thread;
    ezv_store_ptr(reinterpret_cast<void**>(&ctx->thread), nullptr);
    if (t != nullptr) ezv_thread_join(t, nullptr);
}

// ---- Pictures ----

// Copies a decoded 4:2:0 picture as NV12 with the given row bytes; bytes written.
int nv12_from_yuv420(const AVFrame* f, uint8_t* out, int width, int height, int pitch) {
    // Rows are copied one by one because the decoder's line size may exceed the width. At 1920 by
    // 1080 with a pitch of 1920, the luma takes 2073600 bytes and the whole picture 3110400.
    for (int y = 0; y < height; ++y) memcpy(out + static_cast<int64_t>(y) * pitch, f->data[0] + y * f->linesize[0], width);
    uint8_t* chroma = out + static_cast<int64_t>(pitch) * height;
    for (int y = 0; y < height / 2; ++y) {
        const uint8_t* u = f->data[1] + y * f->linesize[1];
        const uint8_t* v = f->data[2] + y * f->linesize[2];
        uint8_t* row = chroma + static_cast<int64_t>(y) * pitch;
        // NV12 holds one chroma plane with U and V side by side, U first, while the decoder gives
        // two separate planes.
        for (int x = 0; x < width / 2; ++x) {
            row[2 * x] = u[x];
            row[2 * x + 1] = v[x];
        }
    }
    return pitch * height + pitch * (height / 2);
}

// The first picture after a seek, decoded in software from the preview packets.
ezv_video_frame* seek_prev_frame(ios_h264_dec_context* ctx, ezv_frame_buffer_fn fn, void* instance) {
    ezv_log("int the ff_dec_seek_prev_frame\n");
    ezv_player_instance* owner = owner_of(ctx);
    AVCodecContext* codec = ctx->inner->video_codec;
    if (owner == nullptr || codec == nullptr) return nullptr;
    AVFrame* picture = av_frame_alloc();
    int got = 0;
    int64_t t = 0;
    void* item;
    // Early packets may yield no picture because of decoder delay, so packets are fed until one
    // comes out or the queue is empty. The time kept is that of the packet that brought it.
    while (!got && !stopped(ctx) && (item = ezv_queue_pop(owner->video_packets)) != nullptr) {
        AVPacket* p = static_cast<AVPacket*>(item);
        ff_dec_packet_time(ctx->inner, p, &t);
        if (picture != nullptr && avcodec_send_packet(codec, p) >= 0 && avcodec_receive_frame(codec, picture) >= 0)
            got = 1;
        ff_dec_free_packet(p);
    }
    while ((item = ezv_queue_pop(owner->video_packets)) != nullptr) ff_dec_free_packet(item);
    ezv_video_frame* frame = nullptr;
    int w = codec->width, h = codec->height;
    // The copy below reads exactly w by h samples in this layout, so any other pixel format or a
    // smaller picture is refused.
    if (got && (picture->format == AV_PIX_FMT_YUV420P || picture->format == AV_PIX_FMT_YUVJ420P) && fn != nullptr &&
        picture->width >= w && picture->height >= h) {
        void* raw = nullptr;
        frame = static_cast<ezv_video_frame*>(fn(instance, &raw));
        if (frame != nullptr) {
            // Uses the same row bytes that t_query() reports for wide pictures, so the preview is
            // laid out like the pictures that follow it.
            int wide = w >= ezv_get_screen_long_side();
            int pitch = wide && ctx->luma_row_bytes > 0 ? ctx->luma_row_bytes : w;
            frame->length = nv12_from_yuv420(picture, frame->data, w, h, pitch);
            frame->time = t;
            // decode_hw() takes the section's pictures up to this time without showing them,
            // because the preview has already covered them.
            ctx->preview_time = t;
            ezv_store64(&owner->last_video_time, t);
        }
    }
    // The next seek uses this codec context again, so pictures from the old position must not
    // remain as references.
    avcodec_flush_buffers(codec);
    av_frame_free(&picture);
    return frame;
}

AVPixelFormat converted_format(int code) {
    switch (code) {
        case EZV_PIX_YUV420P: return AV_PIX_FMT_YUV420P;
        case EZV_PIX_RGBA: return AV_PIX_FMT_RGBA;
        case EZV_PIX_BGRA: return AV_PIX_FMT_BGRA;
        case EZV_PIX_BGR24: return AV_PIX_FMT_BGR24;
        default: return AV_PIX_FMT_RGB24;
    }
}

// Copies the current picture into the frame in the requested format; bytes written.
int copy_picture(ios_h264_dec_context* ctx, uint8_t* out, int w, int h) {
    int code = ezv_load(&ctx->requested_format);
    int ly = ctx->luma_row_bytes, lc = ctx->chroma_row_bytes;
    if (code == EZV_PIX_NV12) {
        // Narrower pictures are packed to their width, while wider ones keep the reader's row
        // padding. t_query() makes the same choice, and the two must agree or the picture appears
        // skewed.
        if (w < ezv_get_screen_long_side()) {
            // Rows without padding can be copied a plane at a time.
            if (ly == w && lc == w) {
                memcpy(out, ctx->luma, static_cast<size_t>(w) * h);
                memcpy(out + static_cast<size_t>(w) * h, ctx->chroma, static_cast<size_t>(w) * (h / 2));
            } else {
                uint8_t* chroma = out + static_cast<size_t>(w) * h;
                // Each round copies two luma rows and the one chroma row they share, leaving out
                // the padding.
                for (int i = 0; i < h / 2; ++i) {
                    memcpy(out + static_cast<size_t>(2 * i) * w, ctx->luma + static_cast<size_t>(2 * i) * ly, w);
                    memcpy(out + static_cast<size_t>(2 * i + 1) * w, ctx->luma + static_cast<size_t>(2 * i + 1) * ly, w);
                    memcpy(chroma + static_cast<size_t>(i) * w, ctx->chroma + static_cast<size_t>(i) * lc, w);
                }
            }
            return 2 * w * h;
        }
        memcpy(out, ctx->luma, static_cast<size_t>(ly) * h);
        memcpy(out + static_cast<size_t>(ly) * h, ctx->chroma, static_cast<size_t>(lc) * (h / 2));
        // Counts in groups of eight rows, each with eight luma and four chroma rows. A height of
        // 1080 with 1920 row bytes gives 135 * 23040 = 3110400.
        return (h / 8) * (8 * ly + 4 * lc);
    }
    AVPixelFormat fmt = converted_format(code);
    // Source and target have the same size, so only the pixel format changes. The scaler is built
    // and freed for each picture.
    SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_NV12, w, h, fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (sws == nullptr) return 0;
    const uint8_t* src[4] = {ctx->luma, ctx->chroma, nullptr, nullptr};
    int src_pitch[4] = {ly, lc, 0, 0};
    uint8_t* dst[4];
    int dst_pitch[4];
    // An alignment of 1 packs the output rows without padding.
    int size = av_image_fill_arrays(dst, dst_pitch, out, fmt, w, h, 1);
    if (size > 0) sws_scale(sws, src, src_pitch, 0, h, dst, dst_pitch);
    sws_freeContext(sws);
    return size > 0 ? size : 0;
}

// Under the section's mutex: the next picture of its reader, laid out into a
// frame unless it is skipped as late. The picture's planes stay valid only
// under the mutex, which reset and close take too.
ezv_video_frame* next_picture(ios_h264_dec_context* ctx, ios_h264_section* s, int64_t t, ezv_frame_buffer_fn fn,
                              void* instance) {
    ezv_player_instance* owner = owner_of(ctx);
    ezv_mutex_lock(s->mutex);
    ios_h264_reader* r = s->reader;
    if (r != nullptr) {
        // The previous sample is held until the next call or a release, and is given up even when
        // a stop then ends this call.
        delete r->sample;
        r->sample = nullptr;
    }
    if (r == nullptr || stopped(ctx)) {
        ezv_mutex_unlock(s->mutex);
        return nullptr;
    }
    if (r->reader->status() == host::AssetReaderStatus::kReading) {
        // Ownership passes to the section's record, which deletes the sample later.
        r->sample = r->reader->copy_next_sample_buffer().release();
    } else {
        printf("****AV STATE FAILED , state = %d ***\n", static_cast<int>(r->reader->status()));
        ezv_log("The actually error is : %s\n", r->reader->error().c_str());
    }
    ezv_video_frame* frame = nullptr;
    if (r->sample != nullptr) {
        // Stored before the late test, so that t_video() can tell a picture was taken even if it
        // is dropped and no frame comes back.
        if (owner != nullptr) ezv_store64(&owner->last_video_time, t);
        host::PixelBuffer* image = r->sample->image_buffer();
        // The pixels may be read only between the lock and the unlock, so the copy happens in
        // between.
        image->lock_base_address();
        uint8_t* base = image->base_address();
        const host::PlanarPixelBufferInfoBiPlanar* info = reinterpret_cast<const host::PlanarPixelBufferInfoBiPlanar*>(base);
        // The buffer begins with a header whose fields are big-endian, with plane offsets counted
        // from the base address.
        ctx->luma = base + static_cast<int32_t>(be32(info->luma.offset));
        ctx->chroma = base + static_cast<int32_t>(be32(info->chroma.offset));
        ctx->chroma_next = ctx->chroma + 1;
        // The row bytes are also read by the frame-info query on the caller's thread.
        ezv_store(&ctx->luma_row_bytes, static_cast<int>(be32(info->luma.row_bytes)));
        ctx->chroma_row_bytes2 = static_cast<int>(be32(info->chroma.row_bytes));
        ezv_store(&ctx->chroma_row_bytes, ctx->chroma_row_bytes2);
        // The late test comes before the buffer request, so a dropped picture takes no frame
        // buffer. It also runs when fn is null, which keeps its drop count going.
        if (!ios_h264_skip_late(owner, t) && fn != nullptr) {
            void* raw = nullptr;
            frame = static_cast<ezv_video_frame*>(fn(instance, &raw));
            if (frame != nullptr) {
                const AVCodecParameters* par = ctx->inner->video_stream->codecpar;
                frame->length = copy_picture(ctx, frame->data, par->width, par->height);
                frame->time = t;
            }
        }
        image->unlock_base_address();
    }
    ezv_mutex_unlock(s->mutex);
    return frame;
}

// The first flag wakes the section thread. The second stays with the decode side as a reminder to
// change slots once the current one is used up.
void request_write(ios_h264_dec_context* ctx) {
    ezv_store(&ctx->write_request, 1);
    ezv_store(&ctx->switch_pending, 1);
}

ezv_video_frame* decode_hw(ios_h264_dec_context* ctx, ezv_frame_buffer_fn fn, void* instance) {
    ezv_player_instance* owner = owner_of(ctx);
    if (stopped(ctx)) return nullptr;
    // After an open this waits for the first whole section. After a seek the preview may come
    // earlier, as soon as its packets are queued.
    if (ezv_load(&ctx->first_section_pending) && !ezv_load(&ctx->preview_pending)) return nullptr;
    if (ezv_load(&ctx->preview_pending)) {
        ezv_video_frame* frame = seek_prev_frame(ctx, fn, instance);
        ezv_store(&ctx->preview_pending, 0);
        return frame;
    }
    // The first section of a cycle is written to the slot that is not current, so it becomes
    // current here. A new context starts with current 1, writes slot 0 and then plays slot 0. The
    // swap waits for the gate above, because the section thread picks its slot from the same
    // index.
    if (ezv_load(&ctx->switch_request)) {
        ezv_store(&ctx->current, 1 - ezv_load(&ctx->current));
        ezv_store(&ctx->switch_request, 0);
    }
    ios_h264_section* s = &ctx->sections[ezv_load(&ctx->current)];
    int has_thread = ezv_load_ptr(reinterpret_cast<void* const*>(&ctx->thread)) != nullptr;
    // Covers a slot that holds nothing to play, such as one given up below with a count of -1.
    // Without a section thread no request is made, since nothing would serve it.
    if (ezv_load(&s->count) <= 0 && !ezv_load(&s->end_of_input) && has_thread && !ezv_load(&ctx->switch_pending))
        request_write(ctx);
    if (ezv_load(&s->next) >= ezv_load(&s->count) && ezv_load(&ctx->switch_pending)) {
        // The next section is still being written. Changing slots now would hand the decode side a
        // half-written file.
        if (ezv_load(&ctx->write_request)) return nullptr;
        ezv_store(&ctx->switch_pending, 0);
        ezv_store(&ctx->current, 1 - ezv_load(&ctx->current));
        s = &ctx->sections[ezv_load(&ctx->current)];
    }
    // Asks for the following section as soon as one picture of this one is taken, so it is written
    // while this one plays. By then the other slot is used up and can be overwritten.
    if (!ezv_load(&ctx->write_request) && ezv_load(&s->next) == 1 && !ezv_load(&s->end_of_input) && has_thread &&
        !ezv_load(&ctx->switch_pending))
        request_write(ctx);

    int count = ezv_load(&s->count);
    int next = ezv_load(&s->next);
    // A section that could not be written or opened still uses up one time per call, so playback
    // moves past it and does not stall.
    if (ezv_load(&s->not_ready)) {
        if (next < count) {
            if (owner != nullptr) ezv_store64(&owner->last_video_time, s->times[next]);
            ezv_store(&s->next, next + 1);
        }
        return nullptr;
    }
    if (count <= 0 || next >= count) {
        if (next < count) ezv_store(&s->next, next + 1);
        return nullptr;
    }
    int64_t t = s->times[next];
    ezv_store(&s->next, next + 1);
    // Applies only when no audio or finished frames are waiting. A picture timed 4000000 is given
    // up once the clock is past 4020000.
    if (owner != nullptr && clock_anchored(owner) && ezv_queue_is_empty(owner->audio_packets) &&
        ezv_queue_is_empty(owner->video_frames) && t + kLateDropUs < video_clock(owner)) {
        // Late with nothing else to play: the rest of the section goes.
        ezv_store(&s->next, count);
        // The -1 makes the slot count as empty, so the next call asks for a new section unless one
        // is already on its way.
        ezv_store(&s->count, -1);
        return nullptr;
    }
    // The section's first pictures after a seek repeat the preview picture: taken, not shown.
    if (t <= ctx->preview_time) return next_picture(ctx, s, t, nullptr, instance);
    return next_picture(ctx, s, t, fn, instance);
}

// 1 when no picture is to come any more: the section with the input's end is used up.
int finished(ios_h264_dec_context* ctx) {
    // The end of the input alone is not enough: the slot being played must be the one that holds
    // it, with all its times used.
    const ios_h264_section* s = &ctx->sections[ezv_load(&ctx->current)];
    return ezv_load(&ctx->input_ended) && ezv_load(&s->end_of_input) && ezv_load(&s->next) >= ezv_load(&s->count);
}

// ---- Table glue ----

int t_init(const ezv_source_ops* sources) {
    // Contexts share this mutex and t_create() may run on any thread, so it is created exactly
    // once.
    std::call_once(g_once, create_global_mutex);
    if (g_mutex == nullptr) return 0;
    return ff_dec_init(sources);
}

void spare(void) {}

void* t_create(int container, const char* url, void* instance) {
    const char* dir = ios_h264_section_dir();
    if (dir == nullptr || g_mutex == nullptr) return nullptr;
    ios_h264_dec_context* ctx = static_cast<ios_h264_dec_context*>(ezv_calloc(1, sizeof(ios_h264_dec_context)));
    if (ctx == nullptr) return nullptr;
    ctx->inner = ff_dec_create(container, url, instance);
    ctx->native_format = EZV_PIX_NV12;
    ctx->requested_format = EZV_PIX_NV12;
    ctx->owner = instance;
    // Makes slot 0 the first one written, since the section thread fills the slot that is not
    // current.
    ctx->current = 1;
    ctx->last_video_time = INT64_MIN;
    ctx->preview_time = INT64_MIN;
    ezv_mutex_lock(g_mutex);
    // Each context takes two numbers, so the first uses t0.m4v and t1.m4v and the next t2.m4v and
    // t3.m4v, and contexts never share a file.
    int number = g_counter;
    g_counter += 2;
    ezv_mutex_unlock(g_mutex);
    // Failures are only noted and the loop still runs to its end, so one clean-up below covers
    // them all.
    int ok = ctx->inner != nullptr;
    for (int i = 0; i < 2; ++i) {
        ios_h264_section* s = &ctx->sections[i];
        if (snprintf(s->path, sizeof(s->path), "%s/%s%d.m4v", dir, "t", number + i) >= static_cast<int>(sizeof(s->path)))
            ok = 0;
        s->mutex = ezv_mutex_create();
        if (s->mutex == nullptr) ok = 0;
        reset_section(s);
    }
    if (!ok) {
        for (ios_h264_section& s : ctx->sections) ezv_mutex_destroy(s.mutex);
        ff_dec_destroy(ctx->inner);
        ezv_free(ctx);
        return nullptr;
    }
    return ctx;
}

void t_close(void* h);

void t_destroy(void* h) {
    if (h == nullptr) return;
    ios_h264_dec_context* ctx = X(h);
    // The thread is still there only if no close came before. It has to end first, because it uses
    // the inner context and both sections freed below.
    if (ctx->thread != nullptr) stop_thread(ctx);
    ff_dec_destroy(ctx->inner);
    ezv_free(ctx->avcc);
    for (ios_h264_section& s : ctx->sections) {
        release_reader_locked(&s);  // alone now, as at the close
        // Removes only this context's two files. The directory stays for the other contexts of the
        // process.
        unlink(s.path);
        ezv_mutex_destroy(s.mutex);
    }
    ezv_free(ctx);
}

int t_kind(void* h) { return hw(h) ? EZV_DECODER_KIND_HW : EZV_DECODER_KIND_HW_FALLBACK; }

void t_close(void* h) {
    if (h == nullptr) return;
    ios_h264_dec_context* ctx = X(h);
    if (!ctx->active) {
        ff_dec_close(ctx->inner);
        return;
    }
    // The thread reads through the inner context's demuxer and packet, so it must end before that
    // context is closed.
    stop_thread(ctx);
    ff_dec_close(ctx->inner);
    ezv_free(ctx->avcc);
    ctx->avcc = nullptr;
    ctx->avcc_length = 0;
    // The section thread has stopped and the engine joined its decode threads
    // before the close, so nothing else holds a section: taking the section
    // lock here, under the engine's instance lock, would only invert the order
    // the decode side takes them in.
    for (ios_h264_section& s : ctx->sections) {
        release_reader_locked(&s);
        reset_section(&s);
    }
}

int t_get_format(void* h) { return hw(h) ? X(h)->native_format : ff()->get_output_format(h != nullptr ? X(h)->inner : nullptr); }

void t_set_format(void* h, int code) {
    if (h == nullptr) return;
    // Read again for each picture, so a change applies from the next one. The inner context gets
    // it too, for files it plays itself.
    ezv_store(&X(h)->requested_format, code);
    ff()->set_output_format(X(h)->inner, code);
}

// Runs only while the section thread is stopped, since fields such as the budget are not atomic.
// The stop flag must be cleared before the thread starts, or the thread would leave at once.
void reset_cycle(ios_h264_dec_context* ctx) {
    ezv_store(&ctx->write_request, 0);
    ezv_store(&ctx->first_section_pending, 1);
    ctx->budget = ctx->budget_initial;
    ezv_store(&ctx->stop, 0);
    ezv_store(&ctx->switch_request, 1);
    ezv_store(&ctx->switch_pending, 0);
    ezv_store(&ctx->input_ended, 0);
    ctx->skip_to_keyframe = 0;
    ezv_store64(&ctx->last_video_time, INT64_MIN);
    ctx->preview_time = INT64_MIN;
}

int t_open(void* h, int, int, int* error) {
    if (h == nullptr) {
        *error = EZV_ERR_OPEN_INPUT;
        return 0;
    }
    ios_h264_dec_context* ctx = X(h);
    // Only a failure of the inner open fails this one. A file that does not suit the hardware path
    // still returns 1 and plays through FFmpeg.
    if (!ff_dec_open(ctx->inner, error)) return 0;
    const char* name = ctx->inner->format->iformat->name;
    if (ctx->is_avi || strncasecmp(name, "avi", 3) == 0) {
        ctx->is_avi = 1;
        return 1;
    }
    if (!ios_h264_qualifies(ctx->inner)) return 1;
    const AVCodecParameters* par = ctx->inner->video_stream->codecpar;
    ctx->active = 1;
    ctx->full_range = par->format == AV_PIX_FMT_YUVJ420P;
    ctx->avcc = static_cast<uint8_t*>(ezv_malloc(par->extradata_size));
    if (ctx->avcc == nullptr) {
        ctx->active = 0;
        return 1;
    }
    // Our own copy, because the writer needs the record again for each new section file.
    memcpy(ctx->avcc, par->extradata, par->extradata_size);
    ctx->avcc_length = par->extradata_size;
    // Wide pictures start at their largest budget and so never grow. Others start small, for a
    // quick first picture, and grow with each section that ends on a keyframe.
    int wide = par->width > ezv_get_screen_long_side();
    ctx->budget_max = wide ? IOS_H264_BUDGET_LARGE : IOS_H264_BUDGET_MAX;
    ctx->budget_initial = wide ? IOS_H264_BUDGET_LARGE : IOS_H264_BUDGET_START;
    // Set by the open and not by a seek. It is how write_section() and t_read() tell the first
    // start from a restart.
    ezv_store(&ctx->opening, 1);
    reset_cycle(ctx);
    if (!start_thread(ctx)) {
        // No section thread: the software path plays it.
        ctx->active = 0;
        ezv_free(ctx->avcc);
        ctx->avcc = nullptr;
        ctx->avcc_length = 0;
    }
    return 1;
}

void t_suspend(void* h) {
    if (hw(h)) ezv_thread_pause(X(h)->thread);
}
void t_resume(void* h) {
    if (hw(h)) ezv_thread_resume(X(h)->thread);
}

ff_dec_context* I(void* h) { return h != nullptr ? X(h)->inner : nullptr; }
int t_width(void* h) { return ff()->get_video_width(I(h)); }
int t_height(void* h) { return ff()->get_video_height(I(h)); }
int t_rate(void* h) { return ff()->get_audio_sample_rate(I(h)); }
int t_channels(void* h) { return ff()->get_audio_channels(I(h)); }
int64_t t_duration(void* h) { return ff()->get_duration(I(h)); }
void t_indexes(void* h, int* v, int* a, int* s) { ff()->get_stream_indexes(I(h), v, a, s); }
int64_t t_offset(void* h, uint32_t offset) { return ff()->time_of_offset(I(h), offset); }

int64_t t_seek(void* h, int64_t seconds) {
    if (!hw(h)) return ff()->seek(I(h), seconds);
    ios_h264_dec_context* ctx = X(h);
    // The order matters: the thread must be out of the demuxer before the position changes, and
    // the cycle must be reset before a new thread starts.
    stop_thread(ctx);
    // The held keyframe belongs to the old position and would otherwise open the first section
    // after the seek.
    if (ctx->held_packet) {
        av_packet_unref(ctx->inner->packet);
        ctx->held_packet = 0;
    }
    int64_t result = ff_dec_seek(ctx->inner, seconds);
    reset_cycle(ctx);
    if (!start_thread(ctx)) ezv_store(&ctx->stop, 1);  // nothing more comes: decode returns nothing
    return result;
}

void t_block_in(void* h, ezv_block_in_fn fn, void* arg) {
    if (h == nullptr) return;
    X(h)->block_in = fn;
    X(h)->block_in_arg = arg;
}
void t_block_out(void* h, ezv_block_out_fn fn, void* arg) {
    if (h == nullptr) return;
    X(h)->block_out = fn;
    X(h)->block_out_arg = arg;
}

int t_percent(void* h) { return hw(h) ? ezv_load(&X(h)->buffering_percent) : ff()->get_buffered_percent(I(h)); }

ezv_video_frame* t_video(void* h, void* packet, ezv_frame_buffer_fn fn, void* instance) {
    if (!hw(h)) return ff()->decode_video(I(h), packet, fn, instance);
    ios_h264_dec_context* ctx = X(h);
    ezv_player_instance* owner = owner_of(ctx);
    // A marker that the decode step overwrites when it uses up a picture's time. If it is still -1
    // afterwards, nothing was taken.
    if (owner != nullptr) ezv_store64(&owner->last_video_time, -1);
    ezv_video_frame* frame = decode_hw(ctx, fn, instance);
    // While pictures are still to come the engine must not take the video as drained.
    if (frame == nullptr && owner != nullptr && ezv_load64(&owner->last_video_time) == -1 && !finished(ctx) &&
        !stopped(ctx))
        ezv_store64(&owner->last_video_time, std::max<int64_t>(ezv_load64(&ctx->last_video_time), 0));
    return frame;
}

// Audio is decoded by FFmpeg on both paths. On the hardware path the section thread has queued its
// packets.
ezv_audio_frame* t_audio(void* h, void* packet) { return ff()->decode_audio(I(h), packet); }

int t_read(void* h, ezv_queue* v, ezv_queue* a, ezv_queue* s) {
    if (!hw(h)) return ff()->read_packet(I(h), v, a, s);
    ios_h264_dec_context* ctx = X(h);
    ezv_player_instance* owner = owner_of(ctx);
    // The first section is requested here, not by the open or the seek, so writing begins when the
    // engine starts to read.
    if (ezv_load(&ctx->first_section_pending) && !ezv_load(&ctx->write_request)) ezv_store(&ctx->write_request, 1);
    const ios_h264_section* cur = &ctx->sections[ezv_load(&ctx->current)];
    // The caller is held up only when playback has nothing to go on with: no first section yet, or
    // the current one used up while its successor is being written.
    int awaited = ezv_load(&ctx->first_section_pending) ||
                  (ezv_load(&ctx->write_request) && ezv_load(&cur->next) >= ezv_load(&cur->count));
    // The section thread does the real reading and queuing, so this call only paces the caller at
    // 10 ms and reports the end as -1.
    if (ezv_load(&ctx->input_ended) || !awaited) {
        ezv_usleep(kPollUs);
        return ezv_load(&ctx->input_ended) ? -1 : 0;
    }
    int opening = ezv_load(&ctx->opening);
    // The owner is told of a stall after a seek or between sections, but not of the wait that
    // belongs to the open.
    if (!opening && ctx->block_in != nullptr) ctx->block_in(ctx, nullptr);
    // A stop or a closing owner also ends the wait, so a close does not have to wait for a whole
    // section.
    while (ezv_load(&ctx->write_request) && !stopped(ctx) && (owner == nullptr || !ezv_load(&owner->closing))) {
        if (owner != nullptr) ezv_thread_pause_point(owner->control);
        ezv_usleep(kPollUs);
    }
    // A closing owner gets no call back, even if the start of the stall was reported.
    if ((owner == nullptr || !ezv_load(&owner->closing)) && !opening && ctx->block_out != nullptr) ctx->block_out(ctx);
    ezv_store(&ctx->opening, 0);
    ezv_usleep(kPollUs);
    return ezv_load(&ctx->input_ended) ? -1 : 0;
}

void t_packet_time(void* h, void* packet, int64_t* out) { ff()->get_packet_time(I(h), packet, out); }

int t_control(void* h, int code, int arg) {
    if (h == nullptr) return -1;
    ios_h264_dec_context* ctx = X(h);
    if (!ctx->active) {
        ff()->control(ctx->inner, code, arg);
        return 0;
    }
    switch (code) {
        case EZV_CTL_DECODE_START: ctx->pool = 1; return 0;
        case EZV_CTL_DECODE_END: ctx->pool = 0; return 0;
        // Only raises the flag, so the loops run out without a wait here. The join is left to the
        // next seek, close or destroy.
        case EZV_CTL_INTERRUPT: ezv_store(&ctx->stop, 1); return 0;
        case EZV_CTL_ACTIVE:
            ezv_store(&ctx->app_inactive, 0);
            // Asks for the first section if it is still due, so playback can start without waiting
            // for the next read call.
            if (ezv_load(&ctx->first_section_pending) && !ezv_load(&ctx->write_request)) ezv_store(&ctx->write_request, 1);
            return 0;
        case EZV_CTL_BACKGROUND: ezv_store(&ctx->app_inactive, 1); return 0;
        default: return -2;
    }
}

int t_query(void* h, int code, void* out) {
    // Answered before the handle is looked at, since the status belongs to the process and not to
    // a context.
    if (code == EZV_QUERY_STATUS) {
        *static_cast<int*>(out) = ezv_load(&g_status);
        return 0;
    }
    if (!hw(h)) return ff()->query(I(h), code, out);
    if (code != EZV_QUERY_FRAME_INFO) return -2;
    ios_h264_dec_context* ctx = X(h);
    const AVCodecParameters* par = ctx->inner->video_stream->codecpar;
    ezv_video_frame_info* info = static_cast<ezv_video_frame_info*>(out);
    info->width = par->width;
    info->height = par->height;
    int luma = ezv_load(&ctx->luma_row_bytes);
    // Repeats the choice in copy_picture(). Until the first picture the row bytes are 0, and the
    // plain width is reported.
    int narrow = par->width < ezv_get_screen_long_side() || luma <= 0;
    info->y_pitch = narrow ? par->width : luma;
    info->u_pitch = narrow ? par->width : ezv_load(&ctx->chroma_row_bytes);
    info->v_pitch = 0;
    return 0;
}

int t_container(void* h) { return h != nullptr ? ff()->get_container(X(h)->inner) : 255; }

// The context facts take the FFmpeg context itself (ezv_decoder_get_ffmpeg_context).
int t_ignores_audio(void* context) { return ff()->ignores_audio(context); }
int t_audio_codec(void* context) { return ff()->audio_codec_id(context); }
int64_t t_size(void* context) { return ff()->input_size(context); }

void t_free_packet(void* packet) { ff_dec_free_packet(packet); }

// The entries are matched by position, so their order must follow ezv_decoder_ops exactly. The
// spare entries hold the places of operations that do nothing here.
const ezv_decoder_ops kTable = {
    t_init, spare, t_create, t_destroy, t_kind, t_close, t_get_format, t_set_format, spare, t_open,
    t_suspend, t_resume, spare, spare, spare, spare, t_width, t_height, spare, t_rate, t_channels, t_duration,
    spare, t_indexes, t_seek, t_offset, spare, spare, spare, spare, t_block_in, t_block_out, t_percent, spare,
    t_video, t_audio, t_read, t_free_packet, t_packet_time, t_control, t_query, t_container,
    t_ignores_audio, t_audio_codec, t_size,
};

// Makes each missing component of path (mode 0700).
int make_dirs(const char* path) {
    char part[1024];
    snprintf(part, sizeof(part), "%s", path);
    // Starts after the first character so that a leading slash does not give an empty path. For
    // /a/b/tmp the loop makes /a and /a/b, and the last call makes the full path. A directory that
    // already exists counts as made.
    for (char* p = part + 1; *p != '\0'; ++p) {
        if (*p != '/') continue;
        *p = '\0';
        if (mkdir(part, 0700) != 0 && errno != EEXIST) return 0;
        *p = '/';
    }
    return mkdir(part, 0700) == 0 || errno == EEXIST;
}

}  // namespace

namespace {

// Bits of an H.264 parameter set with its emulation-prevention bytes removed.
struct SpsBits {
    uint8_t bytes[256];
    int size = 0;
    int at = 0;  // bit position
    bool bad = false;

    int bit() {
        // Reading past the end gives zeros and marks the whole set bad, so the parser can run on
        // and check once at the end.
        if (at >= size * 8) {
            bad = true;
            return 0;
        }
        int b = (bytes[at / 8] >> (7 - at % 8)) & 1;
        ++at;
        return b;
    }
    uint32_t bits(int n) {
        uint32_t v = 0;
        while (n-- > 0) v = (v << 1) | static_cast<uint32_t>(bit());
        return v;
    }
    // Counts the zeros before the first 1, then reads as many bits again: 00101 has two zeros and
    // the bits 01, which gives 3 + 1 = 4. More than 31 zeros count as bad, which keeps the shift
    // in range.
    uint32_t ue() {  // Exp-Golomb, unsigned
        int zeros = 0;
        while (!bad && bit() == 0)
            if (++zeros > 31) bad = true;
        return bad ? 0 : (1u << zeros) - 1 + bits(zeros);
    }
    int32_t se() {
        uint32_t k = ue();
        // Odd codes are positive and even ones negative: 1, 2, 3, 4 give 1, -1, 2, -2.
        return (k & 1) ? static_cast<int32_t>((k + 1) / 2) : -static_cast<int32_t>(k / 2);
    }
};

void skip_scaling_list(SpsBits* b, int size) {
    int last = 8, next = 8;
    for (int j = 0; j < size && !b->bad; ++j) {
        // Once next becomes 0 the rest of the list is implied and takes no bits. The values have
        // to be followed just to know where the list ends.
        if (next != 0) next = (last + b->se() + 256) % 256;
        last = next == 0 ? last : next;
    }
}

// max_num_ref_frames of the first sequence parameter set of an avcC record;
// -1 when it cannot be read.
int avcc_ref_frames(const uint8_t* x, int n) {
    // Byte 5 holds the number of sequence parameter sets in its low five bits, bytes 6 and 7 the
    // length of the first, and its data starts at byte 8.
    if (x == nullptr || n < 8 || (x[5] & 0x1F) == 0) return -1;
    int length = (x[6] << 8) | x[7];
    if (length < 4 || 8 + length > n) return -1;
    SpsBits b;
    const uint8_t* nal = x + 8;
    for (int i = 1, zeros = 0; i < length && b.size < static_cast<int>(sizeof b.bytes); ++i) {  // after the NAL header
        // Inside a unit the encoder puts a 3 after two zero bytes. 00 00 03 01 stands for 00 00
        // 01, and leaving the 3 in would shift every later field.
        if (zeros >= 2 && nal[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = nal[i] == 0 ? zeros + 1 : 0;
        b.bytes[b.size++] = nal[i];
    }
    uint32_t profile = b.bits(8);
    b.bits(16);  // constraint flags, level
    b.ue();      // parameter set id
    static const uint32_t kHighProfiles[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
    // Only these profiles carry the chroma, bit depth and scaling fields. Reading them for another
    // profile would put every later field out of step.
    if (std::find(std::begin(kHighProfiles), std::end(kHighProfiles), profile) != std::end(kHighProfiles)) {
        uint32_t chroma = b.ue();
        if (chroma == 3) b.bit();  // separate colour planes
        b.ue();                    // luma bit depth - 8
        b.ue();                    // chroma bit depth - 8
        b.bit();                   // transform bypass
        if (b.bit()) {             // scaling matrices present
            for (int i = 0; i < (chroma == 3 ? 12 : 8) && !b.bad; ++i)
                if (b.bit()) skip_scaling_list(&b, i < 6 ? 16 : 64);
        }
    }
    b.ue();  // log2 of the largest frame number - 4
    uint32_t poc_type = b.ue();
    if (poc_type == 0) {
        b.ue();
    } else if (poc_type == 1) {
        b.bit();
        b.se();
        b.se();
        uint32_t cycle = b.ue();
        // The format allows at most 255 here, so a larger value means the set was misread.
        if (cycle > 255) return -1;
        for (uint32_t i = 0; i < cycle && !b.bad; ++i) b.se();
    }
    uint32_t refs = b.ue();
    // The field sits near the start of the set, but a read that ran out of bytes on the way still
    // gives -1, and the caller falls back on the codec context.
    return b.bad || refs > 255 ? -1 : static_cast<int>(refs);
}

}  // namespace

const ezv_decoder_ops* ios_h264_dec_table(void) { return &kTable; }

int ios_h264_qualifies(const ff_dec_context* inner) {
    if (inner == nullptr || inner->video_stream == nullptr || inner->format == nullptr) return 0;
    if (strncasecmp(inner->format->iformat->name, "avi", 3) == 0) return 0;
    const AVCodecParameters* par = inner->video_stream->codecpar;
    if (par->codec_id != AV_CODEC_ID_H264) return 0;
    const uint8_t* x = par->extradata;
    int n = par->extradata_size;
    // The codec context holds its default (1) until it decodes: the parameter set's count first.
    int refs = avcc_ref_frames(x, n);
    if (refs < 0) refs = inner->video_codec != nullptr ? inner->video_codec->refs : 0;
    if (refs > IOS_H264_MAX_REFS) return 0;
    // avcC (version 1, then at least the 7 bytes before the first parameter set) with 4-byte NAL lengths.
    if (x == nullptr || n < 7 || x[0] != 1 || (x[4] & 3) != 3) return 0;
    if (par->format != AV_PIX_FMT_YUV420P && par->format != AV_PIX_FMT_YUVJ420P) return 0;
    return 1;
}

int ios_h264_skip_late(void* instance, int64_t t) {
    ezv_player_instance* inst = static_cast<ezv_player_instance*>(instance);
    if (inst == nullptr || !clock_anchored(inst)) return 0;
    // With the clock at 10000000 and a picture at 9205000, d is 800000, or 800 ms, which sets the
    // limit to 2.
    int64_t d = video_clock(inst) + kAheadUs - t;
    int dropped = ezv_load(&inst->dropped_frames);  // also read by the engine's callers
    // The limit set by the previous drop decides. Once that many pictures in a row are gone, one
    // is let through and the count starts again, so a long delay still shows a picture now and
    // then.
    if (d <= 0 || dropped >= inst->drop_limit) {
        ezv_store(&inst->dropped_frames, 0);
        return 0;
    }
    int64_t ms = d / 1000;
    inst->drop_limit = ms < 500 ? 1 : ms < 1000 ? 2 : ms < 1500 ? 3 : 4;
    ezv_store(&inst->dropped_frames, dropped + 1);
    return 1;
}

const char* ios_h264_section_dir(void) {
    std::call_once(g_once, create_global_mutex);
    if (g_mutex == nullptr) return nullptr;
    ezv_mutex_lock(g_mutex);
    // A failed attempt is not remembered, so the next call tries again. After a success all
    // contexts share the one directory.
    if (!g_dir_made) {
        char parent[1024];
        // The parts are joined without a separator, so the home directory must end in a slash.
        snprintf(parent, sizeof(parent), "%stmp", ezv_get_home_dir());
        char pattern[1024];
        if (make_dirs(parent) &&
            snprintf(pattern, sizeof(pattern), "%s/_inner_data_XXXXXX", parent) < static_cast<int>(sizeof(pattern)) &&
            mkdtemp(pattern) != nullptr) {
            snprintf(g_dir, sizeof(g_dir), "%s", pattern);
            g_dir_made = 1;
        }
    }
    const char* dir = g_dir_made ? g_dir : nullptr;
    ezv_mutex_unlock(g_mutex);
    return dir;
}
