// The workers: the common pattern (pause point, inbox, flush on 6, end on
// CLOSING), the passes of the video and audio decode and output threads, the
// frame-buffer pool, the video clock and audio/video alignment, the audio
// device watchdog, the flush handshake and the buffering episodes.
#include <string.h>

#include <atomic>

#include "engine/ezv_instance.h"

namespace {

constexpr int64_t kPassSleepUs = 2000;

int is_output(int kind) { return kind == EZV_W_VIDEO_OUTPUT || kind == EZV_W_AUDIO_OUTPUT; }

void free_audio(ezv_audio_frame* frame) {
    if (frame == nullptr) return;
    ezv_free(frame->data);
    ezv_free(frame);
}

// Returns a decoded frame's buffer to the pool, or frees it without one.
void return_frame(ezv_player_instance* inst, void* frame) {
    if (frame == nullptr) return;
    if (ezv_queue_push(inst->frame_pool, frame) != 0) {
        ezv_free(static_cast<ezv_video_frame*>(frame)->data);
        ezv_free(frame);
    }
}

// Each kind of worker empties the queue it reads from, so the draining runs on the consuming
// thread. worker_main calls this for a flush request and once more on closing.
void flush(ezv_worker* w) {
    ezv_player_instance* inst = w->instance;
    void* item;
    switch (w->kind) {
        case EZV_W_VIDEO_DECODE:
            while ((item = ezv_queue_pop(inst->video_packets)) != nullptr) ezv_decoder_free_packet(item);
            break;
        case EZV_W_AUDIO_DECODE:
            while ((item = ezv_queue_pop(inst->audio_packets)) != nullptr) ezv_decoder_free_packet(item);
            break;
        case EZV_W_SUBTITLE:
            while ((item = ezv_queue_pop(inst->subtitle_packets)) != nullptr) ezv_decoder_free_packet(item);
            break;
        case EZV_W_VIDEO_OUTPUT:
            while ((item = ezv_queue_pop(inst->video_frames)) != nullptr) return_frame(inst, item);
            // The held picture has already left video_frames, so the loop above misses it. Left
            // here, it would keep one pool buffer out of use and be shown after the flush.
            return_frame(inst, ezv_load_ptr(&inst->held_frame));
            ezv_store_ptr(&inst->held_frame, nullptr);
            break;
        case EZV_W_AUDIO_OUTPUT:
            while ((item = ezv_queue_pop(inst->audio_buffers)) != nullptr) free_audio(static_cast<ezv_audio_frame*>(item));
            ezv_render(inst, EZV_RDR_AUDIO_FLUSH, nullptr);
            break;
    }
}

// The worker running on this thread.
thread_local ezv_worker* t_worker = nullptr;

// On a worker thread the sleep ends early for a message or a flush request; a thread without
// t_worker gets a plain sleep.
void nap(int64_t us) {
    if (t_worker != nullptr) ezv_worker_nap(t_worker, us);
    else ezv_usleep(us);
}

constexpr int64_t kNoTime = -1;  // all bits set: no time known
// A picture more than 20 ms early is held, and one more than 80 ms late is dropped if another is
// queued. With the clock at 1000000, time 1020001 is held and 1020000 shown, while 919999 is late
// and 920000 is not.
constexpr int64_t kEarlyUs = 20000;
constexpr int64_t kLateUs = 80000;
constexpr int64_t kDecodeAheadUs = 40000;
constexpr int64_t kPieceUs = 40000;
constexpr int64_t kLongAudioUs = 500000;
constexpr int kShowOneChunk = 131072;

// A frame buffer of the pool: the frame record first, so that its first word is the data block.
struct pool_buffer {
    // The same address serves as pool_buffer in the buffer request and as ezv_video_frame in the
    // queues and in return_frame, so this member must stay at offset zero.
    ezv_video_frame frame;
    // Bytes allocated behind frame.data, 0 while there is no block.
    int capacity;
};

// Process-wide frame-rate measure and audio-device failure counter.
std::atomic<int64_t> g_measure_start{0};
std::atomic<int> g_frames_shown{0};
std::atomic<int64_t> g_last_frame_time{0};
std::atomic<int> g_reopen_failures{0};

// Zero in g_measure_start means that no measure is running. The exchange succeeds just for the
// first call after a stop, so calling this on each playing pass does not reset the count.
void measure_start() {
    int64_t expected = 0;
    if (g_measure_start.compare_exchange_strong(expected, ezv_time_us())) g_frames_shown = 0;
}
void measure_stop() { g_measure_start = 0; }
void measure_frame(ezv_player_instance* inst) {
    int64_t now = ezv_time_us();
    g_frames_shown++;
    g_last_frame_time = now;
    int64_t start = g_measure_start.load();
    // Whole seconds are used, so the rate stays 0 during the first second. 63 frames after 2.5 s
    // give 63 / 2 = 31.
    int64_t seconds = start != 0 ? (now - start) / 1000000 : 0;
    ezv_store(&inst->fps, seconds > 0 ? static_cast<int>(g_frames_shown / seconds) : 0);
}

// The result sizes buffers, so it is rounded up: 4:2:0 layouts need 1.5 bytes per pixel and count
// as 2, and a format not listed gets the largest value, 4.
int bytes_per_pixel(int format) {
    switch (format) {
        case EZV_PIX_YUV420P: case EZV_PIX_YUYV422: case EZV_PIX_NV12: return 2;
        case 1: case EZV_PIX_BGR24: case EZV_PIX_RGB24: case EZV_PIX_YUV444P: return 3;
        default: return 4;
    }
}

// Bytes a frame of the current geometry needs in the output format.
int frame_buffer_size(ezv_player_instance* inst) {
    ezv_video_frame_info info = {};
    ezv_mutex_lock(inst->mutex);
    // The decoder pointer is tested and queried under the instance mutex. Without a decoder rc
    // stays -1 and the size becomes 0, which the caller takes as no buffer possible.
    int rc = inst->decoder != nullptr ? ezv_decoder_query(inst->decoder, EZV_QUERY_FRAME_INFO, &info) : -1;
    ezv_mutex_unlock(inst->mutex);
    if (rc != 0 || info.width <= 0 || info.height <= 0) return 0;
    int64_t packed = static_cast<int64_t>(info.width) * info.height * bytes_per_pixel(ezv_output_format);
    int64_t planar = static_cast<int64_t>(info.height) * (info.y_pitch + info.u_pitch + info.v_pitch);
    // From a width of 1024 the plane pitches can exceed the packed size, so the larger one is
    // taken. For 1920x1080 at 2 bytes with pitches 2048, 1024 and 1024, packed is 4147200 and
    // planar 4423680, so planar wins.
    int64_t size = info.width < 1024 ? packed : (planar > packed ? planar : packed);
    // The sum is made in 64 bits, and a size that does not fit an int is reported as 0 instead of
    // being cut off.
    return size > 0x7fffffff ? 0 : static_cast<int>(size);
}

}  // namespace

// The decoder's frame-buffer request. The pool is created on first use; a
// buffer smaller than the current geometry needs is grown before it is handed out.
void* ezv_request_frame_buffer(void* instance, void** out) {
    ezv_player_instance* inst = static_cast<ezv_player_instance*>(instance);
    if (out != nullptr) *out = nullptr;
    int size = frame_buffer_size(inst);
    if (size <= 0) return nullptr;
    if (inst->frame_pool == nullptr) {
        ezv_queue* pool = ezv_queue_create(3);
        if (pool == nullptr) return nullptr;
        for (int i = 0; i < 3; ++i) {
            // Records start zeroed, without pixel memory. Their capacity of 0 makes the first
            // request allocate the block at the size then needed.
            pool_buffer* b = static_cast<pool_buffer*>(ezv_calloc(1, sizeof(pool_buffer)));
            if (b == nullptr) break;
            if (ezv_queue_push(pool, b) != 0) ezv_free(b);
        }
        inst->frame_pool = pool;
    }
    pool_buffer* b = static_cast<pool_buffer*>(ezv_queue_pop(inst->frame_pool));
    if (b == nullptr) return nullptr;
    if (b->capacity < size) {
        // The old pixels are not kept, so the block is freed before the larger one is allocated. A
        // buffer that is already large enough keeps its block.
        ezv_free(b->frame.data);
        b->frame.data = static_cast<uint8_t*>(ezv_malloc(size));
        b->capacity = b->frame.data != nullptr ? size : 0;
        if (b->frame.data == nullptr) {
            // The record goes back with no data and capacity 0, so the pool does not shrink and a
            // later request tries the allocation again.
            ezv_queue_push(inst->frame_pool, b);
            return nullptr;
        }
    }
    b->frame.length = 0;
    b->frame.time = 0;
    if (out != nullptr) *out = b;
    return b;
}

namespace {

// clock_base is the system time minus the media time. A picture of time 2000000 shown at 5000000
// gives base 3000000, so at 5040000 the clock reads 2040000.
int64_t clock_now(ezv_player_instance* inst) { return ezv_time_us() - ezv_load64(&inst->clock_base); }

int has_video(ezv_player_instance* inst) { return inst->video_index >= 0 && !inst->no_video; }

// ---- Video decode ----

void video_decode_pass(ezv_worker* w, int command, int* started, int64_t* last_decoded) {
    ezv_player_instance* inst = w->instance;
    // The last decoded time belongs to the old position. Kept across a seek, it could make the
    // decoder look far ahead of the new clock and stop it.
    if (command == EZV_STATE_SEEKING) {
        *last_decoded = kNoTime;
        nap(2000);
        return;
    }
    if (command != EZV_STATE_PLAYING && command != EZV_STATE_PAUSED && command != EZV_STATE_BUFFERING) {
        nap(2000);
        return;
    }
    // The start is sent once per thread, before the first decode; worker_main sends
    // EZV_CTL_DECODE_END on closing.
    if (!*started) {
        ezv_control_decoder(inst, EZV_CTL_DECODE_START);
        *started = 1;
    }
    // Without a free buffer a decoded picture is lost: decode on only to catch up with the clock.
    if (inst->frame_pool != nullptr && ezv_queue_is_empty(inst->frame_pool) &&
        (command != EZV_STATE_PLAYING || ezv_load(&inst->clock_resync) ||
         (*last_decoded != kNoTime && *last_decoded - clock_now(inst) > kDecodeAheadUs))) {
        // Reached with an empty pool when not playing, when the clock awaits a resync, or when
        // decoding is over 40 ms ahead. At clock 1000000, a last picture of 1050000 waits here,
        // while 1030000 or an unknown time decodes on.
        nap(10000);
        return;
    }
    // For a hardware decoder video_packets is not read here and the decode call gets a null
    // packet. A software decoder gets a null packet only once the input has ended.
    int hardware = ezv_decoder_get_kind(inst->decoder) == EZV_DECODER_KIND_HW;
    void* packet = nullptr;
    if (!hardware) {
        packet = ezv_queue_pop(inst->video_packets);
        if (packet == nullptr && !ezv_load(&inst->input_ended)) {
            nap(1000);
            return;
        }
        if (packet != nullptr && ezv_load(&inst->after_seek) && ezv_load64(&inst->first_video_time) == kNoTime) {
            // Every second packet after a seek proposes the first video time.
            static thread_local int parity = 0;
            // The flag starts at 0, so the first packet turns it to 1 and is passed over, and the
            // second stores its time. align_after_seek holds all audio back until that time is
            // known.
            if ((parity ^= 1) == 0) {
                int64_t t = 0;
                ezv_decoder_get_packet_time(inst->decoder, packet, &t);
                ezv_store64(&inst->first_video_time, t);
            }
        }
    }
    int draining = packet == nullptr;
    // Cleared before the call, so that a time found here afterwards belongs to this call and not
    // to an earlier picture.
    ezv_store64(&inst->last_video_time, kNoTime);
    ezv_video_frame* frame = ezv_decoder_decode_video(inst->decoder, packet, ezv_request_frame_buffer, inst);
    if (packet != nullptr) ezv_decoder_free_packet(packet);
    if (frame == nullptr) {
        // A picture that found no free buffer (or came too late) is lost, yet the
        // decoder has passed its time: the catch-up ends once it is ahead of the clock
        // instead of racing on through the rest of the input.
        const int64_t lost = ezv_load64(&inst->last_video_time);
        if (lost != kNoTime) *last_decoded = lost;
        // At the end of the input the decoder is asked without a packet until no picture comes out.
        if (draining && ezv_load(&inst->input_ended) && ezv_load64(&inst->last_video_time) == kNoTime)
            ezv_store(&inst->video_drained, 1);
        // A call without a packet that gives no picture would otherwise be repeated at once and
        // keep the thread spinning.
        if (draining) nap(1000);
        return;
    }
    *last_decoded = frame->time;
    // No packet was taken from the queue in hardware mode, so the first picture that comes out
    // supplies the time that audio alignment waits for.
    if (hardware && ezv_load(&inst->after_seek) && ezv_load64(&inst->first_video_time) == kNoTime)
        ezv_store64(&inst->first_video_time, frame->time);
    // A full output queue does not block the decoder: the picture is dropped and its buffer
    // becomes free again.
    if (ezv_queue_push(inst->video_frames, frame) != 0) return_frame(inst, frame);
}

// ---- Video output ----

void render_frame(ezv_player_instance* inst, ezv_video_frame* frame) {
    // A skipped drawing is not reported to the caller, which goes on to shown(), so position and
    // clock advance even while nothing is drawn.
    if (!ezv_load(&inst->render_allowed) || ezv_load(&ezv_app_active) != 1) return;
    ezv_store(&inst->rendering_now, 1);
    // The record is a copy, but its data pointer is the frame's own block. The frame may go back
    // to the pool only after the render call returns.
    ezv_video_frame record = {frame->data, frame->length, frame->time};
    ezv_render(inst, EZV_RDR_VIDEO, &record);
    ezv_store(&inst->rendering_now, 0);
}

// The held picture is older than those in the queue and must come out first. Clearing the slot
// hands ownership to the caller, so flush cannot return the same buffer twice.
ezv_video_frame* next_frame(ezv_player_instance* inst) {
    void* held = ezv_load_ptr(&inst->held_frame);
    if (held != nullptr) {
        ezv_store_ptr(&inst->held_frame, nullptr);
        return static_cast<ezv_video_frame*>(held);
    }
    return static_cast<ezv_video_frame*>(ezv_queue_pop(inst->video_frames));
}

// The time is read before the frame is returned: once in the pool, the buffer can be taken by the
// decode thread, which resets its time.
void shown(ezv_player_instance* inst, ezv_video_frame* frame) {
    ezv_store64(&inst->video_position, frame->time);
    return_frame(inst, frame);
}

void video_output_playing(ezv_player_instance* inst) {
    measure_start();
    ezv_video_frame* frame = next_frame(inst);
    if (frame == nullptr) {
        nap(20000);
        return;
    }
    // The first picture after a start or seek sets the clock instead of being measured against it:
    // the base is chosen so that the clock reads exactly this picture's time now. That also ends
    // the seek.
    if (ezv_load(&inst->clock_resync) && has_video(inst)) {
        render_frame(inst, frame);
        ezv_store64(&inst->clock_base, ezv_time_us() - frame->time);
        ezv_store(&inst->clock_resync, 0);
        ezv_store(&inst->seek_in_progress, 0);
        shown(inst, frame);
        return;
    }
    // While after_seek is set, pictures are shown without timing. Each moves video_position
    // forward, which align_after_seek compares with audio packet times before it clears the flag.
    if (!ezv_load(&inst->after_seek)) {
        int64_t clock = clock_now(inst);
        if (frame->time - kEarlyUs > clock) {
            // Kept aside instead of being queued again, so that next_frame returns it before any
            // newer picture.
            ezv_store_ptr(&inst->held_frame, frame);
            nap(10000);
            return;
        }
        // A late picture is dropped only if another one waits. The last one is shown however late
        // it is, so the image still moves on when decoding is slow.
        if (frame->time + kLateUs < clock && !ezv_queue_is_empty(inst->video_frames)) {
            return_frame(inst, frame);
            return;
        }
    }
    render_frame(inst, frame);
    measure_frame(inst);
    if (ezv_load(&inst->show_one_frame)) {
        ezv_store(&inst->show_one_frame, 0);
        ezv_set_read_chunk(inst, kShowOneChunk);
    }
    shown(inst, frame);
}

void video_output_paused(ezv_player_instance* inst) {
    measure_stop();
    // The request stays set until a picture is found, so a step asked for before decoding has
    // caught up is served by a later pass.
    if (ezv_load(&inst->show_one_frame)) {
        ezv_video_frame* frame = next_frame(inst);
        if (frame != nullptr) {
            render_frame(inst, frame);
            shown(inst, frame);
            ezv_store(&inst->show_one_frame, 0);
            ezv_set_read_chunk(inst, kShowOneChunk);
            return;
        }
    }
    // Without a new picture the renderer is still called, with a record that has no data.
    ezv_video_frame empty = {nullptr, 0, 0};
    ezv_render(inst, EZV_RDR_VIDEO, &empty);
    nap(50000);
}

void video_output_pass(ezv_worker* w, int command) {
    ezv_player_instance* inst = w->instance;
    switch (command) {
        case EZV_STATE_PLAYING: video_output_playing(inst); return;
        case EZV_STATE_PAUSED: case EZV_STATE_BUFFERING: video_output_paused(inst); return;
        case EZV_STATE_SEEKING:
            measure_stop();
            // The held picture is from before the seek. Returning it keeps it off the screen and
            // gives the decoder one more free buffer.
            return_frame(inst, static_cast<ezv_video_frame*>(ezv_load_ptr(&inst->held_frame)));
            ezv_store_ptr(&inst->held_frame, nullptr);
            nap(2000);
            return;
        case EZV_MSG_FLUSH: measure_stop(); nap(2000); return;
        default: measure_stop(); nap(500); return;
    }
}

// ---- Audio decode ----

// 1 when the packet goes on to the decoder, 0 kept (sleep), -1 freed.
int align_after_seek(ezv_player_instance* inst, void* packet) {
    int64_t first_video = ezv_load64(&inst->first_video_time);
    // Until the video side has stored its first time there is nothing to align to, so the packet
    // is kept.
    if (first_video == kNoTime) return 0;
    int64_t t = 0;
    ezv_decoder_get_packet_time(inst->decoder, packet, &t);
    // Tested before first_audio_time is set, so a packet more than 60 s beyond the first picture
    // cannot become the reference.
    if (t > first_video + 60000000) return -1;
    int64_t first_audio = ezv_load64(&inst->first_audio_time);
    if (first_audio == kNoTime) {
        first_audio = t;
        ezv_store64(&inst->first_audio_time, t);
    }
    // Audio starts after video: with first video 10000000 and first audio 10300000, the packet is
    // kept until video_position reaches 10300000. The untimed pictures shown meanwhile bring it
    // there.
    if (first_audio > first_video && t > ezv_load64(&inst->video_position)) return 0;
    // Audio starts before video: with first video 10000000, packets at 9900000 and 9980000 are
    // freed, and one at 10020000 goes on.
    if (first_audio < first_video && t < first_video) return -1;
    // The sides now match. Clearing the flag ends this check and brings back early and late timing
    // in video_output_playing.
    ezv_store(&inst->after_seek, 0);
    return 1;
}

// Queues a decoded buffer; 0 queued, -1 dropped. A long buffer's pieces wait
// for room while the output plays the queue down (its 50 places hold 2 s);
// a flush request (seek, end, close) drops the rest.
int queue_audio(ezv_player_instance* inst, ezv_audio_frame* buffer) {
    // The buffer changes owner in every case: the queue holds it after a 0, and it has been freed
    // after a -1. The caller must not touch it again.
    while (ezv_queue_push(inst->audio_buffers, buffer) != 0) {
        ezv_worker* w = t_worker;
        if (w == nullptr || ezv_load(&w->flush)) {
            free_audio(buffer);
            return -1;
        }
        // A plain sleep, because ezv_worker_nap returns at once while a message waits in the
        // inbox. This loop does not read the inbox, so it would spin.
        ezv_usleep(2000);
    }
    return 0;
}

// A buffer longer than half a second goes on in 40 ms pieces and a remainder.
void split_audio(ezv_player_instance* inst, ezv_audio_frame* buffer) {
    int64_t bps = buffer->bytes_per_second;
    // At 176400 bytes per second a piece is 176400 * 40000 / 1000000 = 7056 bytes. A buffer of
    // 180000 bytes becomes 25 such pieces and a remainder of 3600.
    int piece = static_cast<int>(bps * kPieceUs / 1000000);
    // A piece size of 0 would keep the loop below from advancing, and a byte rate of 0 would be a
    // divisor there, so such a buffer is queued whole.
    if (buffer->duration <= kLongAudioUs || piece <= 0) {
        queue_audio(inst, buffer);
        return;
    }
    for (int offset = 0; offset < buffer->length; offset += piece) {
        int length = buffer->length - offset < piece ? buffer->length - offset : piece;
        ezv_audio_frame* part = static_cast<ezv_audio_frame*>(ezv_calloc(1, sizeof(ezv_audio_frame)));
        uint8_t* data = static_cast<uint8_t*>(ezv_malloc(length));
        if (part == nullptr || data == nullptr) {
            ezv_free(part);
            ezv_free(data);
            break;
        }
        memcpy(data, buffer->data + offset, length);
        part->data = data;
        part->length = length;
        // Computed from the offset and not by adding up durations, so rounding does not build up.
        // At 176400 bytes per second, offset 7056 gives exactly 40000 us after the start.
        part->time = buffer->time + offset * 1000000LL / bps;
        part->bytes_per_second = buffer->bytes_per_second;
        part->duration = length * 1000000LL / bps;
        // queue_audio has already freed the refused piece, so just the loop ends. The pieces own
        // copies of the data, which is why the original is freed below.
        if (queue_audio(inst, part) != 0) break;
    }
    free_audio(buffer);
}

void audio_decode_pass(ezv_worker* w, int command, void** held) {
    ezv_player_instance* inst = w->instance;
    if (command != EZV_STATE_PLAYING) {
        nap(20000);
        return;
    }
    // Ten waiting buffers stop further decoding. One split buffer may still push the count above
    // that, as its pieces are queued in one go.
    if (ezv_queue_count(inst->audio_buffers) >= 10) {
        nap(50000);
        return;
    }
    // Busy before the packet leaves its queue: the end of the stream waits for what it becomes.
    ezv_store(&inst->audio_busy, 1);
    // A packet kept by alignment goes before the queue, which preserves the packet order.
    void* packet = *held != nullptr ? *held : ezv_queue_pop(inst->audio_packets);
    *held = nullptr;
    if (packet == nullptr) {
        ezv_store(&inst->audio_busy, 0);
        nap(50000);
        return;
    }
    if (ezv_load(&inst->after_seek) && has_video(inst)) {
        int go = align_after_seek(inst, packet);
        // The packet is kept for the next pass and audio_busy stays 1, since it still has to
        // become sound. If a flush frees it first, worker_main clears the flag.
        if (go == 0) {
            *held = packet;
            nap(10000);
            return;
        }
        if (go < 0) {
            ezv_decoder_free_packet(packet);
            ezv_store(&inst->audio_busy, 0);
            return;
        }
    }
    ezv_audio_frame* buffer = ezv_decoder_decode_audio(inst->decoder, packet);
    ezv_decoder_free_packet(packet);
    if (buffer != nullptr) split_audio(inst, buffer);
    ezv_store(&inst->audio_busy, 0);
}

// ---- Audio output ----

void audio_reopen(ezv_player_instance* inst) {
    ezv_render(inst, EZV_RDR_AUDIO_CLOSE, nullptr);
    ezv_audio_buffer record = {};
    // Preset to 1, so the device counts as missing only if the renderer writes 0.
    record.result = 1;
    ezv_render(inst, EZV_RDR_AUDIO_OPEN, &record);
    inst->audio_missing = record.result == 0;
    if (record.result != 0) {
        g_reopen_failures = 0;
        return;
    }
    // Counts failures in a row, since a success sets it back to 0. From the 20th on, the decoder
    // is told that the output failed, provided hardware decoding is in use.
    if (++g_reopen_failures >= 20 && ezv_decoder_use_hardware()) ezv_decoder_set_output_failed(1);
}

void audio_output_message(ezv_worker* w, int code, int* device_open) {
    ezv_player_instance* inst = w->instance;
    // This worker handles only the fourth effect value, the volume. The first three are compared
    // and sent by the video output worker in worker_main.
    if (code == EZV_MSG_EFFECT) {
        // The control thread writes the instance's effects too (under its mutex).
        ezv_mutex_lock(inst->mutex);
        const int changed = ezv_effect_values[3] != inst->effects[3];
        if (changed) inst->effects[3] = ezv_effect_values[3];
        // Copied while locked, so that the render call can run after the mutex is released.
        float volume = inst->effects[3];
        ezv_mutex_unlock(inst->mutex);
        if (changed) ezv_render(inst, EZV_RDR_AUDIO_SET_VOLUME, &volume);
        return;
    }
    if (code == EZV_MSG_REOPEN_AUDIO) {
        audio_reopen(inst);
        return;
    }
    if (code == EZV_STATE_PLAYING) {
        // With no video the first audio buffer has to set the clock. With video, the video output
        // worker requests the resync itself.
        if (!has_video(inst)) ezv_store(&inst->clock_resync, 1);
        if (*device_open) {
            ezv_render(inst, EZV_RDR_AUDIO_REPLAY, nullptr);
        } else {
            ezv_log("respond_render_audio_msg EZV_RDR_AUDIO_OPEN \n");
            ezv_audio_buffer record = {};
            record.result = 1;
            ezv_render(inst, EZV_RDR_AUDIO_OPEN, &record);
            // device_open records that the open was made, even if it failed; audio_missing holds
            // the outcome. A later play code therefore replays instead of opening a second time.
            inst->audio_missing = record.result == 0;
            *device_open = 1;
        }
    } else if (code == EZV_STATE_CLOSING) {
        if (*device_open) {
            ezv_log("respond_render_audio_msg EZV_RDR_AUDIO_CLOSE \n");
            ezv_render(inst, EZV_RDR_AUDIO_CLOSE, nullptr);
            *device_open = 0;
        }
    } else if (code == EZV_STATE_PAUSED || code == EZV_STATE_BUFFERING || code == EZV_STATE_SEEKING) {
        ezv_render(inst, EZV_RDR_AUDIO_PAUSE, nullptr);
    }
}

void audio_output_pass(ezv_worker* w, int command, ezv_audio_frame** held) {
    ezv_player_instance* inst = w->instance;
    if (command != EZV_STATE_PLAYING) {
        nap(20000);
        return;
    }
    ezv_audio_buffer ask = {};
    // Preset to no time, so if the renderer supplies none the last known audio_clock stays in use.
    ask.time = kNoTime;
    ezv_render(inst, EZV_RDR_AUDIO_GET_TIMESTAMP, &ask);
    if (ask.time != kNoTime) ezv_store64(&inst->audio_clock, ask.time);
    ask.queued = 0;
    ezv_render(inst, EZV_RDR_AUDIO_GET_FRAME_COUNT, &ask);
    ezv_store(&inst->audio_queued, ask.queued);
    ezv_audio_frame* buffer = *held != nullptr ? *held : static_cast<ezv_audio_frame*>(ezv_queue_pop(inst->audio_buffers));
    *held = nullptr;
    if (buffer == nullptr) {
        nap(50000);
        return;
    }
    // The record borrows buffer->data, so the buffer may be freed only after the render call.
    ezv_audio_buffer record = {buffer->data, buffer->length, buffer->time, 0, 0, 0};
    // Without video the audio sets the clock: the device is emptied first, then this buffer's time
    // becomes the current time. This mirrors the resync in video_output_playing.
    if (!has_video(inst) && ezv_load(&inst->clock_resync)) {
        ezv_render(inst, EZV_RDR_AUDIO_FLUSH, nullptr);
        ezv_render(inst, EZV_RDR_AUDIO_RENDER, &record);
        ezv_store64(&inst->audio_clock, buffer->time);
        ezv_store64(&inst->clock_base, ezv_time_us() - buffer->time);
        ezv_store(&inst->clock_resync, 0);
        ezv_store(&inst->seek_in_progress, 0);
        free_audio(buffer);
        return;
    }
    int64_t now = ezv_time_us();
    // Without a device the audio clock never moves: the video keeps its own.
    if (!inst->audio_missing) ezv_store64(&inst->clock_base, now - ezv_load64(&inst->audio_clock));
    // This is the clock plus one second. With now 8000000 and audio_clock 3000000 the base is
    // 5000000 and the limit 4000000.
    int64_t ahead_limit = now + 1000000 - ezv_load64(&inst->clock_base);
    // Below 11 queued buffers the device is fed whatever the time, so it does not run dry. From 11
    // on, a buffer over a second ahead is held, and above 90 any buffer is.
    if (ask.queued >= 11 && (buffer->time > ahead_limit || ask.queued > 90)) {
        *held = buffer;
        ask.play_state = 0;
        ezv_render(inst, EZV_RDR_AUDIO_GET_PLAY_STATE, &ask);
        // A device that has plenty queued but does not report playing is taken as stuck and
        // reopened. The held buffer is offered again on the next pass.
        if (ask.play_state == 1) nap(50000);
        else audio_reopen(inst);
        return;
    }
    ezv_render(inst, EZV_RDR_AUDIO_RENDER, &record);
    // A non-zero result means failure here, whereas after EZV_RDR_AUDIO_OPEN it is zero. The
    // buffer is freed either way and not sent again.
    if (record.result != 0) audio_reopen(inst);
    free_audio(buffer);
}

// Each round takes at most one message, then serves a flush, then closing, and last runs one pass
// for its kind. The held items live on this stack, so flush() cannot reach them and they are freed
// here.
void* worker_main(void* raw) {
    ezv_worker* w = static_cast<ezv_worker*>(raw);
    ezv_player_instance* inst = w->instance;
    ezv_thread* self = ezv_thread_self();
    // Must be set before the first pass: nap and queue_audio find this worker's inbox and flush
    // flag through it.
    t_worker = w;
    int started = 0, device_open = 0;
    int64_t last_decoded = kNoTime;
    void* held_packet = nullptr;
    ezv_audio_frame* held_audio = nullptr;
    for (;;) {
        ezv_thread_pause_point(self);
        if (w->kind == EZV_W_VIDEO_OUTPUT) ezv_store(&inst->ack, 0);
        ezv_msg* msg = static_cast<ezv_msg*>(ezv_queue_pop(w->inbox));
        if (msg != nullptr) {
            int code = msg->code;
            ezv_free(msg);
            int special = code == EZV_MSG_EFFECT || code == EZV_MSG_REOPEN_AUDIO;
            if (w->kind == EZV_W_AUDIO_OUTPUT) audio_output_message(w, code, &device_open);
            if (w->kind == EZV_W_VIDEO_OUTPUT && code == EZV_MSG_EFFECT) {
                // The control thread writes the instance's effects too (under its mutex).
                float effects[4];
                ezv_mutex_lock(inst->mutex);
                const int changed = memcmp(ezv_effect_values, inst->effects, 3 * sizeof(float)) != 0;
                if (changed) memcpy(inst->effects, ezv_effect_values, 3 * sizeof(float));
                // All four values are copied under the lock, so the render call below works on a
                // consistent set without holding the mutex.
                memcpy(effects, inst->effects, sizeof(effects));
                ezv_mutex_unlock(inst->mutex);
                if (changed) ezv_render(inst, EZV_RDR_VIDEO_EFFECT, effects);
            }
            // w->command still holds the previous code here, as the new one is stored below.
            // Storing it first would make this test fail, and the clock would not be set again
            // after a pause.
            if (w->kind == EZV_W_VIDEO_OUTPUT && code == EZV_STATE_PLAYING &&
                ezv_load(&w->command) != EZV_STATE_PLAYING)
                ezv_store(&inst->clock_resync, 1);
            // For the output workers these messages are one-off actions. Stored as the command,
            // they would replace the playing state and stop the output.
            if (!(is_output(w->kind) && special)) ezv_store(&w->command, code);
        }
        int command = ezv_load(&w->command);
        // The flag alone is not enough: the worker must also have read EZV_MSG_FLUSH, so that the
        // passes have stopped refilling the queues.
        if (ezv_load(&w->flush) && command == EZV_MSG_FLUSH) {
            flush(w);
            if (w->kind == EZV_W_AUDIO_DECODE && held_packet != nullptr) {
                ezv_decoder_free_packet(held_packet);
                held_packet = nullptr;
                ezv_store(&inst->audio_busy, 0);
            }
            if (w->kind == EZV_W_AUDIO_OUTPUT) {
                free_audio(held_audio);
                held_audio = nullptr;
            }
            // Cleared last, because await_flush takes it as the sign that the queue and held items
            // are gone.
            ezv_store(&w->flush, 0);
        }
        if (command == EZV_STATE_CLOSING) {
            measure_stop();
            flush(w);
            if (held_packet != nullptr) ezv_decoder_free_packet(held_packet);
            free_audio(held_audio);
            if (w->kind == EZV_W_VIDEO_DECODE) ezv_control_decoder(inst, EZV_CTL_DECODE_END);
            return nullptr;
        }
        switch (w->kind) {
            case EZV_W_VIDEO_DECODE:
                // The thread may run before a decoder exists, and the decode pass uses it without
                // a test.
                if (inst->decoder == nullptr) ezv_usleep(10000);
                else video_decode_pass(w, command, &started, &last_decoded);
                break;
            case EZV_W_VIDEO_OUTPUT: video_output_pass(w, command); break;
            case EZV_W_AUDIO_DECODE: audio_decode_pass(w, command, &held_packet); break;
            case EZV_W_AUDIO_OUTPUT: audio_output_pass(w, command, &held_audio); break;
            default: if (msg == nullptr) nap(kPassSleepUs); break;
        }
    }
}

}  // namespace

// Sleeps on the inbox: a message or a flush request ends the sleep at once,
// so that seeks and closes never wait out a nap.
void ezv_worker_nap(ezv_worker* w, int64_t us) {
    if (!ezv_queue_is_empty(w->inbox) || ezv_load(&w->flush)) return;
    ezv_queue_wait(w->inbox, us);
}

int ezv_worker_start(ezv_player_instance* inst, int kind) {
    ezv_worker* w = &inst->workers[kind];
    // Both fields are set before the thread is created, because it reads them in its first round.
    ezv_store(&w->command, 0);
    ezv_store(&w->flush, 0);
    w->thread = ezv_thread_create(kind == EZV_W_SUBTITLE ? ezv_subtitle_thread : worker_main, w);
    return w->thread != nullptr ? 0 : -1;
}

// Control codes wait for room; effect and audio-reopen messages are dropped on a full inbox.
void ezv_send_worker(ezv_player_instance* inst, int kind, int code) {
    ezv_worker* w = &inst->workers[kind];
    // A worker that is not running reads no inbox, so a control code could wait for room forever.
    if (w->thread == nullptr) return;
    ezv_msg* msg = static_cast<ezv_msg*>(ezv_calloc(1, sizeof(ezv_msg)));
    if (msg == nullptr) return;
    msg->code = code;
    int wait = code != EZV_MSG_EFFECT && code != EZV_MSG_REOPEN_AUDIO;
    while (ezv_queue_push(w->inbox, msg) != 0) {
        if (!wait) {
            ezv_free(msg);
            return;
        }
        ezv_usleep(1000);
    }
}

void ezv_broadcast(ezv_player_instance* inst, int code) {
    for (int kind = 0; kind < EZV_WORKERS; ++kind) ezv_send_worker(inst, kind, code);
}

namespace {

void request_flush(ezv_player_instance* inst, const int* kinds, int count) {
    for (int i = 0; i < count; ++i)
        if (inst->workers[kinds[i]].thread != nullptr) {
            // The flag is stored before the wake, so a worker that leaves its sleep finds it set.
            ezv_store(&inst->workers[kinds[i]].flush, 1);
            ezv_queue_wake(inst->workers[kinds[i]].inbox);
        }
}

// Workers without a thread are skipped, as nobody would clear their flag. For workers run by
// worker_main, EZV_MSG_FLUSH must be sent as well, or this wait does not end.
void await_flush(ezv_player_instance* inst, const int* kinds, int count) {
    for (int i = 0; i < count; ++i) {
        ezv_worker* w = &inst->workers[kinds[i]];
        while (w->thread != nullptr && ezv_load(&w->flush)) ezv_usleep(1000);
    }
}

}  // namespace

void ezv_flush_handshake(ezv_player_instance* inst) {
    static const int kDecoders[] = {EZV_W_VIDEO_DECODE, EZV_W_AUDIO_DECODE, EZV_W_SUBTITLE};
    static const int kOutputs[] = {EZV_W_VIDEO_OUTPUT, EZV_W_AUDIO_OUTPUT};
    // Decoders go first because they fill the queues of the outputs. In the other order a decoder
    // could still add an old picture or sound after the output had flushed.
    request_flush(inst, kDecoders, 3);
    await_flush(inst, kDecoders, 3);  // the subtitle thread too: packets read after the flush must stay
    request_flush(inst, kOutputs, 2);
    await_flush(inst, kOutputs, 2);
}

// The joins block until the threads return, which worker_main does only after EZV_STATE_CLOSING,
// so that code must be sent first.
void ezv_workers_join(ezv_player_instance* inst) {
    static const int kOrder[] = {EZV_W_SUBTITLE, EZV_W_VIDEO_DECODE, EZV_W_VIDEO_OUTPUT, EZV_W_AUDIO_DECODE,
                                 EZV_W_AUDIO_OUTPUT};
    for (int kind : kOrder) {
        ezv_thread_join(inst->workers[kind].thread, nullptr);
        // Null marks the worker as not running, so ezv_send_worker and the flush functions skip it
        // from now on.
        inst->workers[kind].thread = nullptr;
    }
}

namespace {

void call_buffering(ezv_player_instance* inst, int on) {
    ezv_buffering_fn fn = reinterpret_cast<ezv_buffering_fn>(ezv_load_ptr(&inst->buffering_callback.fn));
    if (fn != nullptr) fn(ezv_load_ptr(&inst->buffering_callback.user), ezv_load(&inst->id), on);
}

// Adds a wait to a total, longest and shortest word of the report.
void add_wait(uint32_t* words, uint32_t seconds) {
    // Zero in the third word means that no shortest wait is stored yet. Waits of 5, 2 and 9
    // seconds leave 16, 9 and 2.
    words[0] += seconds;
    if (seconds > words[1]) words[1] = seconds;
    if (words[2] == 0 || seconds < words[2]) words[2] = seconds;
}

}  // namespace

void ezv_buffering_start(void* handle, int* seconds) {
    ezv_player_instance* inst = ezv_engine_find_by_handle(handle);
    if (inst == nullptr) return;
    int state = ezv_load(&inst->state);
    // More than 30 queued video packets are enough to go on playing, so the request is ignored, as
    // is one made during buffering.
    if (state == EZV_STATE_BUFFERING || ezv_queue_count(inst->video_packets) > 30) return;
    int64_t now = ezv_time_us();
    ezv_store64(&inst->stall_start, now);
    // A seek_time of 0 means that the wait does not come from a seek, so it counts as a stall.
    // Otherwise stall_timer is not set here and ezv_buffering_end adds the wait to the seek
    // totals.
    if (inst->seek_time == 0) {
        inst->stall_timer = now;
        inst->report[7] += 1;
        if (inst->last_stall_end != 0) {
            int64_t since = (now - inst->last_stall_end) / 1000000;
            // Words 11 to 16 count stalls by whole seconds since the last one ended: 3.4 s adds to
            // word 14, and 6 s or more adds to none.
            if (since < 6) inst->report[11 + since] += 1;
        }
    }
    if (ezv_load(&inst->allow_buffering)) {
        // Saved before the state changes, since ezv_buffering_end uses it to decide between paused
        // and playing.
        inst->state_before_buffering = state;
        ezv_store(&inst->buffered_mark1, 0);
        ezv_store(&inst->buffered_mark2, 0);
        ezv_source_mark_buffering(ezv_load_ptr(&inst->source));
        ezv_set_state(inst, EZV_STATE_BUFFERING);
        call_buffering(inst, 1);
        ezv_broadcast(inst, EZV_STATE_BUFFERING);
    }
    if (seconds != nullptr) {
        ezv_log("[DO BLOCK]SEC OUT = %d\n", *seconds);
        ezv_source_block_in(ezv_load_ptr(&inst->source), *seconds);
    }
}

void ezv_buffering_end(void* handle) {
    ezv_player_instance* inst = ezv_engine_find_by_handle(handle);
    if (inst == nullptr || ezv_load(&inst->state) != EZV_STATE_BUFFERING) return;
    int64_t now = ezv_time_us();
    // The base moves by the length of the wait, so the clock resumes where it stood. With base
    // 3000000 and a wait from 10000000 to 12500000, the base becomes 5500000 and the clock reads
    // 7000000 at both ends.
    ezv_store64(&inst->clock_base, ezv_load64(&inst->clock_base) + (now - ezv_load64(&inst->stall_start)));
    // Only a paused state is restored; buffering that began in any other state ends in playing.
    int next = inst->state_before_buffering == EZV_STATE_PAUSED ? EZV_STATE_PAUSED : EZV_STATE_PLAYING;
    if (next == EZV_STATE_PLAYING) inst->state_before_buffering = EZV_STATE_PLAYING;
    ezv_set_state(inst, next);
    call_buffering(inst, 0);
    ezv_broadcast(inst, next);
    if (inst->stall_timer != 0) {
        inst->last_stall_end = now;
        add_wait(&inst->report[8], static_cast<uint32_t>((now - inst->stall_timer) / 1000000));
    }
    // Waits after a seek are kept in words 4 to 6, apart from the stalls in 8 to 10. Both timers
    // are then cleared, so the next wait is classed afresh.
    if (inst->seek_time != 0) add_wait(&inst->report[4], static_cast<uint32_t>((now - inst->seek_time) / 1000000));
    inst->stall_timer = 0;
    inst->seek_time = 0;
}

// The worker threads must have been joined before this: it destroys the queues and inboxes they
// use, and it clears held_frame with a plain store.
void ezv_free_queues(ezv_player_instance* inst) {
    void* item;
    ezv_queue* packets[] = {inst->video_packets, inst->audio_packets, inst->subtitle_packets};
    for (ezv_queue* q : packets)
        while ((item = ezv_queue_pop(q)) != nullptr) ezv_decoder_free_packet(item);
    while ((item = ezv_queue_pop(inst->video_frames)) != nullptr) return_frame(inst, item);
    return_frame(inst, inst->held_frame);
    inst->held_frame = nullptr;
    // The pool is emptied after the queued and held pictures, because return_frame puts their
    // buffers into it. Emptied earlier, it would be filled again.
    while ((item = ezv_queue_pop(inst->frame_pool)) != nullptr) {
        ezv_free(static_cast<ezv_video_frame*>(item)->data);
        ezv_free(item);
    }
    while ((item = ezv_queue_pop(inst->audio_buffers)) != nullptr) free_audio(static_cast<ezv_audio_frame*>(item));
    ezv_queue* inboxes[EZV_WORKERS + 1] = {inst->commands};
    for (int kind = 0; kind < EZV_WORKERS; ++kind) inboxes[kind + 1] = inst->workers[kind].inbox;
    for (ezv_queue* q : inboxes) {
        while ((item = ezv_queue_pop(q)) != nullptr) {
            ezv_msg* msg = static_cast<ezv_msg*>(item);
            // An open command carries a heap block in arg, which is freed with an unread message.
            if (msg->code == EZV_CMD_OPEN) ezv_free(reinterpret_cast<void*>(msg->arg));
            ezv_free(msg);
        }
    }
    ezv_queue* all[] = {inst->commands, inst->video_packets, inst->audio_packets, inst->subtitle_packets,
                        inst->video_frames, inst->audio_buffers, inst->frame_pool};
    for (ezv_queue* q : all) ezv_queue_destroy(q);
    for (ezv_worker& w : inst->workers) ezv_queue_destroy(w.inbox);
}
