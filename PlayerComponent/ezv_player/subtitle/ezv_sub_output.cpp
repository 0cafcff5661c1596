// The subtitle frame, the embedded-text update, bitmap feeding and drawing,
// and the flushes.
#include "subtitle/ezv_sub_output.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/ezv_instance.h"
#include "subtitle/ezv_osd.h"
#include "subtitle/ezv_spu.h"
#include "subtitle/ezv_sub_media.h"
#include "subtitle/ezv_vobsub.h"

namespace {

ezv_sub_loaded& state() { return *ezv_sub_loaded_get(); }

// Unlike a direct ezv_sub_set_current call, this also reports the subtitle object as changed to
// the OSD.
void set_current(ezv_sub_item* item) {
    ezv_sub_set_current(&state().lookup, item);
    ezv_osd_changed(OSDTYPE_SUBTITLE);
}

int is_showing_state(int message) {
    return message == EZV_STATE_PLAYING || message == EZV_STATE_PAUSED || message == EZV_STATE_BUFFERING;
}

void overflowed() { ezv_store(&state().overflow, 1); }

// Start and end of an embedded packet in whole seconds: its own times, or
// those of the SSA Dialogue line it carries when one of them is missing.
void packet_times(const ezv_sub_packet_info& info, int* has_start, int64_t* start, int* has_end, int64_t* end) {
    *has_start = info.has_start;
    *start = info.start;
    *has_end = info.has_start && info.has_duration;
    *end = info.start + info.duration;
    // Only when a time is missing is the packet read as text. A Dialogue line then replaces both
    // times, even a start that was known.
    if (*has_start && *has_end) return;
    if (info.data == nullptr || info.size <= 0) return;
    char text[256];
    // At most 255 bytes are copied, leaving room for the NUL that sscanf needs. The times stand at
    // the front of the line, so cutting its tail does no harm.
    int n = info.size < (int)sizeof(text) - 1 ? info.size : (int)sizeof(text) - 1;
    memcpy(text, info.data, (size_t)n);
    text[n] = '\0';
    if (ezv_sub_dialogue_times(text, start, end)) *has_start = *has_end = 1;
}

// Takes one embedded packet of the given kind into the embedded-text item.
void take_text_packet(char kind, const ezv_sub_packet_info& info, int has_start, int64_t start, int has_end,
                      int64_t end) {
    // A packet without a start is dropped too, since its end cannot be worked out.
    if (kind == 'c' || kind == 'd' || !has_start) return;  // captions are not decoded
    if (kind != 't' && kind != 'm' && kind != 'a') return;
    ezv_sub_loaded& s = state();
    if (ezv_sub_add_packet_text(&s.embedded, kind, info.data, info.size, start, has_end, end)) set_current(&s.embedded);
}

}  // namespace

// Drops the current item, then moves each packet that is due at d from the queue into the embedded
// item. The item becomes current again when a line was added or when clearing at d reports a
// change.
void ezv_sub_update_embedded_text(ezv_player_instance* inst, double d) {
    ezv_sub_loaded& s = state();
    set_current(nullptr);
    const ezv_sub_media_ops* media = ezv_sub_media();
    if (media == nullptr || s.media == nullptr) return;
    ezv_sub_streams streams;
    media->streams(s.media, &streams);
    const char kind = streams.kind;
    if (kind == 0 || kind == 'v') return;
    ezv_queue* q = inst->subtitle_packets;
    if (ezv_queue_is_full(q)) {
        overflowed();
    } else {
        void* packet;
        // Peeking first lets a packet that is not yet due stay queued: one starting at 12 waits
        // until d reaches 12. One without a start is taken at once and discarded.
        while ((packet = ezv_queue_peek(q)) != nullptr) {
            ezv_sub_packet_info info;
            media->packet_info(s.media, packet, &info);
            int has_start, has_end;
            int64_t start, end;
            packet_times(info, &has_start, &start, &has_end, &end);
            if (has_start && d < (double)start) break;
            ezv_queue_pop(q);
            // Bitmap packets, and 'm' packets too short for a length field, are removed without
            // being shown, so they cannot block the text behind them.
            const bool bitmap = kind == 'b' || kind == 'p' || kind == 'x' || (kind == 'm' && info.size <= 1);
            if (!bitmap) take_text_packet(kind, info, has_start, start, has_end, end);
            // Freed only after the text was taken, because info.data was filled in from this
            // packet.
            ezv_decoder_free_packet(packet);
            if (ezv_queue_is_full(q)) {
                overflowed();
                break;
            }
        }
    }
    // The item may have no lines left here and still become current; ezv_sub_get_frame checks for
    // that.
    if (ezv_sub_clear_text(&s.embedded, d)) set_current(&s.embedded);
}

// Feeds the SPU decoder from the loaded VobSub or, without one, from the demuxer's queue until the
// source runs dry, then advances the decoder's clock to d.
void ezv_sub_feed_bitmaps(ezv_player_instance* inst, double t) {
    ezv_sub_loaded& s = state();
    const double d = t - s.delay;
    const ezv_sub_media_ops* media = ezv_sub_media();
    ezv_sub_streams streams{};
    if (media != nullptr && s.media != nullptr) media->streams(s.media, &streams);
    // Text packets share the same queue, so with a text stream in use and no VobSub selected they
    // are left for ezv_sub_update_embedded_text.
    if (streams.kind != 0 && ezv_vobsub_selected() < 0 && streams.kind != 'v') return;
    for (;;) {
        uint8_t* data = nullptr;
        int length = 0;
        unsigned pts = 0;
        void* packet = nullptr;
        double time = d;
        if (s.vobsub != nullptr) {
            if (d < 0) break;
            length = ezv_vobsub_get_packet(s.vobsub, (float)d, &data, &pts);
        } else {
            if (media == nullptr || s.media == nullptr) break;
            if (ezv_queue_is_full(inst->subtitle_packets)) {
                overflowed();
                break;
            }
            packet = ezv_queue_pop(inst->subtitle_packets);
            if (packet == nullptr) break;
            ezv_sub_packet_info info;
            media->packet_info(s.media, packet, &info);
            // A packet's own start counts only within 20 s of t. At t = 100, a start of 110 is
            // used, while 500 falls back to d.
            if (info.has_start && info.start - t > -20 && info.start - t < 20) time = (double)info.start;
            // Seconds become 90 kHz ticks, so 2.5 s is 225000. Going through int64 makes large
            // values wrap at 32 bits, after about 47721 s, where a direct conversion would be
            // undefined.
            pts = (unsigned)(int64_t)(time * 90000);
            data = const_cast<uint8_t*>(info.data);
            length = info.size;
        }
        if (length <= 0 || data == nullptr) {
            // Only queued packets are freed here; for VobSub data, packet is null.
            if (packet != nullptr) ezv_decoder_free_packet(packet);
            break;
        }
        if (s.spu == nullptr) s.spu = ezv_spu_new();
        if (s.spu != nullptr && (s.vobsub != nullptr || time >= 0)) ezv_spu_assemble(s.spu, data, length, pts);
        if (packet != nullptr) ezv_decoder_free_packet(packet);
    }
    if (s.spu != nullptr && d >= 0) {
        // Uses the same 90 kHz scale as the packet times and runs after feeding, so packets added
        // in this call are already taken into account.
        ezv_spu_heartbeat(s.spu, (unsigned)(int64_t)(d * 90000));
        if (ezv_spu_changed(s.spu)) ezv_osd_changed(OSDTYPE_SPU);
    }
}

// Drawing callback for ezv_osd_draw; ctx is the frame. The position arguments are ignored because
// ezv_sub_place works out the rectangle. Every early return leaves content null, which
// ezv_sub_get_frame takes as nothing drawn.
void ezv_sub_draw_bitmap(void* ctx, int, int, int w, int h, uint8_t* grey, uint8_t* alpha, int stride) {
    ezv_subtitle_frame* frame = static_cast<ezv_subtitle_frame*>(ctx);
    const long vw = frame->video_width, vh = frame->video_height;
    // The picture buffer holds one byte per video pixel and RGBA takes four, so a picture may
    // cover a quarter of the video: at 720x480, 720x120 just fits.
    if (vw * vh < (long)w * h * 4) return;
    int drawn_w = 0;
    if (!ezv_sub_to_rgba(frame->picture, frame->picture_size, w, h, grey, alpha, stride, &drawn_w)) return;
    frame->content = frame->picture;
    frame->picture_width = drawn_w;
    frame->picture_height = h;
    int rect[4];
    ezv_sub_place(frame->view_width, frame->view_height, (int)vw, (int)vh, h, rect);
    frame->left = rect[0];
    frame->top = rect[1];
    frame->right = rect[2];
    frame->bottom = rect[3];
}

// Answers one request from the caller, with position in microseconds. The frame is kept between
// calls: its old content shows whether a bitmap was visible, and its picture buffer is reused.
void ezv_sub_get_frame(ezv_player_instance* inst, int64_t position, ezv_subtitle_frame* frame) {
    ezv_sub_loaded& s = state();
    const bool had_content = frame->content != nullptr;
    frame->status = EZV_SUB_NOTHING;
    frame->content = nullptr;
    if (!is_showing_state(ezv_load(&inst->workers[EZV_W_SUBTITLE].command))) {
        frame->status = EZV_SUB_CLEAR;
        return;
    }
    const int kind = ezv_load(&inst->subtitle_kind);
    // A pending reset costs exactly one CLEAR, even if another condition here caused the return.
    if (kind == EZV_SUB_KIND_NONE || !ezv_load(&s.output_on) || s.reset_pending) {
        frame->status = EZV_SUB_CLEAR;
        s.reset_pending = 0;
        return;
    }
    const double t = (double)position / 1000000.0;
    // A positive delay shows text later: with a delay of 2, t = 10 looks for what is due at 8.
    const double d = t - s.delay;
    ezv_sub_lookup& l = s.lookup;
    switch (kind) {
        case EZV_SUB_KIND_EMBEDDED_TEXT: {
            frame->is_picture = 0;
            ezv_sub_item* previous = l.current;
            // Until the shown text ends, the queue is not touched. Joining stored the latest end
            // of all its lines in end_pts[0], so this one test covers them.
            if (previous != nullptr && previous->lines > 0 && d < previous->end_pts[0]) {
                frame->content = previous->text[0];
                frame->status = frame->content != nullptr ? EZV_SUB_SAME : EZV_SUB_NOTHING;
                break;
            }
            ezv_sub_update_embedded_text(inst, d);
            // Lines that expired leave the item empty: nothing is shown then.
            if (l.current != nullptr && l.current->lines == 0) ezv_sub_set_current(&l, nullptr);
            if (l.current != nullptr) {
                ezv_sub_join(l.current);
                frame->content = l.current->text[0];
                frame->status = EZV_SUB_NEW;
            } else {
                frame->status = previous != nullptr ? EZV_SUB_CLEAR : EZV_SUB_NOTHING;
            }
            break;
        }
        case EZV_SUB_KIND_TEXT_FILE: {
            frame->is_picture = 0;
            const char* text = nullptr;
            frame->status = ezv_sub_file_frame(&l, s.file, t, d, s.fps, &text);
            frame->content = const_cast<char*>(text);
            // The flag is consumed here, so one change is reported to the OSD once.
            if (l.text_changed) {
                l.text_changed = 0;
                ezv_osd_changed(OSDTYPE_SUBTITLE);
            }
            break;
        }
        default: {  // the bitmap kinds
            frame->is_picture = 1;
            frame->video_width = s.video_width;
            frame->video_height = s.video_height;
            const long area = (long)s.video_width * s.video_height;
            // Allocated on the first bitmap request with a known video size and then kept.
            // picture_size records its real capacity, which ezv_sub_to_rgba checks even if the
            // video size changes later.
            if (frame->picture == nullptr && area > 0) {
                frame->picture = static_cast<uint8_t*>(calloc(1, (size_t)area));
                frame->picture_size = frame->picture != nullptr ? (int32_t)area : 0;
            }
            ezv_osd_set_spu(s.spu);
            if (frame->picture != nullptr) ezv_osd_draw(frame, s.video_width, s.video_height, ezv_sub_draw_bitmap);
            // The callback sets content, so it must have run by the time ezv_osd_draw returns.
            // Bitmaps give NEW on each request that draws, never SAME.
            if (frame->content != nullptr) frame->status = EZV_SUB_NEW;
            else frame->status = had_content ? EZV_SUB_CLEAR : EZV_SUB_NOTHING;
            break;
        }
    }
}

void ezv_sub_reset_output(ezv_player_instance* inst) {
    ezv_sub_loaded& s = state();
    // The caller still shows what went: the next request tells it to clear.
    s.reset_pending = 1;
    ezv_sub_clear_text(&s.embedded, EZV_SUB_NO_PTS);
    if (s.lookup.current != nullptr) set_current(nullptr);
    if (s.spu != nullptr) {
        ezv_spu_reset(s.spu);
        ezv_osd_changed(OSDTYPE_SPU);
    }
    // The VobSub file is repositioned to the video clock in seconds, which needs a video stream to
    // be present.
    if (s.vobsub != nullptr && inst->video_index >= 0)
        ezv_vobsub_seek(s.vobsub, (float)((double)ezv_load64(&inst->video_position) / 1000000.0));
}

// The caller must hold subtitle_mutex if there is one. The queue is emptied before the reset so
// that no old packet can bring its text back.
void ezv_sub_flush_locked(ezv_player_instance* inst) {
    void* packet;
    while ((packet = ezv_queue_pop(inst->subtitle_packets)) != nullptr) ezv_decoder_free_packet(packet);
    ezv_sub_reset_output(inst);
}

// Without a mutex the flush runs unlocked. Code already holding it must call ezv_sub_flush_locked
// instead of locking again.
void ezv_sub_flush(ezv_player_instance* inst) {
    ezv_mutex* mutex = inst->subtitle_mutex;
    if (mutex != nullptr) ezv_mutex_lock(mutex);
    ezv_sub_flush_locked(inst);
    if (mutex != nullptr) ezv_mutex_unlock(mutex);
}
