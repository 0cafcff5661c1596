// The workers' common pattern (pause point, inbox, flush on 6, end on
// CLOSING), their messages, the flush handshake and the buffering episodes.
// The per-state passes of the decode and output threads are still empty.
#include <string.h>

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
    // A null frame is accepted, so callers can pass an empty held_frame without checking.
    if (frame == nullptr) return;
    if (ezv_queue_push(inst->frame_pool, frame) != 0) {
        ezv_free(static_cast<ezv_video_frame*>(frame)->data);
        ezv_free(frame);
    }
}

// Runs on the worker's own thread and drains the queue that this kind consumes. The video output
// also gives up the frame it holds outside the queue, and the audio output tells the renderer to
// drop what it has.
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
            return_frame(inst, ezv_load_ptr(&inst->held_frame));
            ezv_store_ptr(&inst->held_frame, nullptr);
            break;
        case EZV_W_AUDIO_OUTPUT:
            while ((item = ezv_queue_pop(inst->audio_buffers)) != nullptr) free_audio(static_cast<ezv_audio_frame*>(item));
            ezv_render(inst, EZV_RDR_AUDIO_FLUSH, nullptr);
            break;
    }
}

// Loops until CLOSING arrives. The last code taken from the inbox stays in w->command, so it
// remains in force on later passes that find no message.
void* worker_main(void* raw) {
    ezv_worker* w = static_cast<ezv_worker*>(raw);
    ezv_player_instance* inst = w->instance;
    ezv_thread* self = ezv_thread_self();
    for (;;) {
        ezv_thread_pause_point(self);
        if (w->kind == EZV_W_VIDEO_OUTPUT) ezv_store(&inst->ack, 0);
        ezv_msg* msg = static_cast<ezv_msg*>(ezv_queue_pop(w->inbox));
        if (msg != nullptr) {
            int code = msg->code;
            ezv_free(msg);
            // The output threads take these two codes off the inbox without storing them, since
            // storing would overwrite the state command they are following.
            if (!(is_output(w->kind) && (code == EZV_MSG_EFFECT || code == EZV_MSG_REOPEN_AUDIO)))
                ezv_store(&w->command, code);
        }
        int command = ezv_load(&w->command);
        // Both the flag and the FLUSH command are needed, so a flag raised early waits until the
        // message has been taken. The flag is cleared only after draining, because that is what
        // releases await_flush.
        if (ezv_load(&w->flush) && command == EZV_MSG_FLUSH) {
            flush(w);
            ezv_store(&w->flush, 0);
        }
        // Closing drains without looking at the flag. The video decode worker alone also ends the
        // decoder, so that happens once.
        if (command == EZV_STATE_CLOSING) {
            flush(w);
            if (w->kind == EZV_W_VIDEO_DECODE) ezv_control_decoder(inst, EZV_CTL_DECODE_END);
            return nullptr;
        }
        // Sleeps only when the inbox was empty, so queued messages are handled one after another
        // without delay.
        if (msg == nullptr) ezv_usleep(kPassSleepUs);
    }
}

}  // namespace

// The command and flag are reset before the thread is created, because the new thread reads them
// on its first pass. Returns 0, or -1 when no thread could be created.
int ezv_worker_start(ezv_player_instance* inst, int kind) {
    ezv_worker* w = &inst->workers[kind];
    ezv_store(&w->command, 0);
    ezv_store(&w->flush, 0);
    w->thread = ezv_thread_create(worker_main, w);
    return w->thread != nullptr ? 0 : -1;
}

// Control codes wait for room; effect and audio-reopen messages are dropped on a full inbox.
void ezv_send_worker(ezv_player_instance* inst, int kind, int code) {
    ezv_worker* w = &inst->workers[kind];
    // A worker that was never started does not empty its inbox, so waiting for room there could go
    // on forever.
    if (w->thread == nullptr) return;
    // Each worker gets its own message, because the receiving thread frees it.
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
        if (inst->workers[kinds[i]].thread != nullptr) ezv_store(&inst->workers[kinds[i]].flush, 1);
}

void await_flush(ezv_player_instance* inst, const int* kinds, int count) {
    for (int i = 0; i < count; ++i) {
        ezv_worker* w = &inst->workers[kinds[i]];
        while (w->thread != nullptr && ezv_load(&w->flush)) ezv_usleep(1000);
    }
}

}  // namespace

// The workers must have been sent EZV_MSG_FLUSH first, since they clear their flags only under
// that command and the waits have no time limit. Decoders go before outputs so that the outputs
// drain after the decoders have dropped their packets. The subtitle worker is asked to flush but
// not waited for. A worker listed here must not call this, as it would wait for itself.
void ezv_flush_handshake(ezv_player_instance* inst) {
    static const int kDecoders[] = {EZV_W_VIDEO_DECODE, EZV_W_AUDIO_DECODE, EZV_W_SUBTITLE};
    static const int kOutputs[] = {EZV_W_VIDEO_OUTPUT, EZV_W_AUDIO_OUTPUT};
    request_flush(inst, kDecoders, 3);
    await_flush(inst, kDecoders, 2);
    request_flush(inst, kOutputs, 2);
    await_flush(inst, kOutputs, 2);
}

// Workers return only on CLOSING, so that code must be sent before joining. Clearing the thread
// pointer turns later sends and flush requests for that worker into no-ops.
void ezv_workers_join(ezv_player_instance* inst) {
    static const int kOrder[] = {EZV_W_SUBTITLE, EZV_W_VIDEO_DECODE, EZV_W_VIDEO_OUTPUT, EZV_W_AUDIO_DECODE,
                                 EZV_W_AUDIO_OUTPUT};
    for (int kind : kOrder) {
        ezv_thread_join(inst->workers[kind].thread, nullptr);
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
    // A zero in words[2] means no shortest wait yet. Waits of 4 and then 2 seconds leave 6, 4 and
    // 2.
    words[0] += seconds;
    if (seconds > words[1]) words[1] = seconds;
    if (words[2] == 0 || seconds < words[2]) words[2] = seconds;
}

}  // namespace

void ezv_buffering_start(void* handle, int* seconds) {
    ezv_player_instance* inst = ezv_engine_find_by_handle(handle);
    if (inst == nullptr) return;
    int state = ezv_load(&inst->state);
    // A repeated call during an episode is ignored, and so is one made while more than 30 video
    // packets are still queued.
    if (state == EZV_STATE_BUFFERING || ezv_queue_count(inst->video_packets) > 30) return;
    int64_t now = ezv_time_us();
    ezv_store64(&inst->stall_start, now);
    // Waits that follow a seek are kept out of the stall statistics; ezv_buffering_end adds them
    // to report[4] to report[6] instead.
    if (inst->seek_time == 0) {
        inst->stall_timer = now;
        inst->report[7] += 1;
        if (inst->last_stall_end != 0) {
            int64_t since = (now - inst->last_stall_end) / 1000000;
            // Counts stalls by the whole seconds since the last one ended. A gap of 3.7 seconds
            // truncates to 3 and raises report[14]; gaps of 6 seconds or more are not counted.
            if (since < 6) inst->report[11 + since] += 1;
        }
    }
    // With buffering disallowed the stall is still recorded above, but the state does not change
    // and ezv_buffering_end will later return early.
    if (ezv_load(&inst->allow_buffering)) {
        inst->state_before_buffering = state;
        ezv_store(&inst->buffered_mark1, 0);
        ezv_store(&inst->buffered_mark2, 0);
        ezv_source_mark_buffering(inst->source);
        ezv_set_state(inst, EZV_STATE_BUFFERING);
        call_buffering(inst, 1);
        ezv_broadcast(inst, EZV_STATE_BUFFERING);
    }
    if (seconds != nullptr) {
        ezv_log("[DO BLOCK]SEC OUT = %d\n", *seconds);
        ezv_source_block_in(inst->source, *seconds);
    }
}

void ezv_buffering_end(void* handle) {
    ezv_player_instance* inst = ezv_engine_find_by_handle(handle);
    if (inst == nullptr || ezv_load(&inst->state) != EZV_STATE_BUFFERING) return;
    int64_t now = ezv_time_us();
    // Moves the clock base forward by the length of the stall, for example by 2500000 after 2.5
    // seconds.
    ezv_store64(&inst->clock_base, ezv_load64(&inst->clock_base) + (now - ezv_load64(&inst->stall_start)));
    // Only a paused player goes back to paused; any other earlier state resumes as playing.
    int next = inst->state_before_buffering == EZV_STATE_PAUSED ? EZV_STATE_PAUSED : EZV_STATE_PLAYING;
    if (next == EZV_STATE_PLAYING) inst->state_before_buffering = EZV_STATE_PLAYING;
    ezv_set_state(inst, next);
    call_buffering(inst, 0);
    ezv_broadcast(inst, next);
    if (inst->stall_timer != 0) {
        inst->last_stall_end = now;
        add_wait(&inst->report[8], static_cast<uint32_t>((now - inst->stall_timer) / 1000000));
    }
    if (inst->seek_time != 0) add_wait(&inst->report[4], static_cast<uint32_t>((now - inst->seek_time) / 1000000));
    // Both timers are cleared so that the next episode is not measured from this one's start.
    inst->stall_timer = 0;
    inst->seek_time = 0;
}

// The workers must be joined first, because their queues and inboxes are destroyed here. Frames go
// through return_frame into the pool, so the pool has to be drained after the frame queue and the
// held frame.
void ezv_free_queues(ezv_player_instance* inst) {
    void* item;
    ezv_queue* packets[] = {inst->video_packets, inst->audio_packets, inst->subtitle_packets};
    for (ezv_queue* q : packets)
        while ((item = ezv_queue_pop(q)) != nullptr) ezv_decoder_free_packet(item);
    while ((item = ezv_queue_pop(inst->video_frames)) != nullptr) return_frame(inst, item);
    return_frame(inst, inst->held_frame);
    inst->held_frame = nullptr;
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
            // The argument of an OPEN message is a heap block owned by the message, so an unread
            // one is freed here; other arguments are left alone.
            if (msg->code == EZV_CMD_OPEN) ezv_free(reinterpret_cast<void*>(msg->arg));
            ezv_free(msg);
        }
    }
    // The queues hold bare pointers, so they are destroyed only after their contents have been
    // freed.
    ezv_queue* all[] = {inst->commands, inst->video_packets, inst->audio_packets, inst->subtitle_packets,
                        inst->video_frames, inst->audio_buffers, inst->frame_pool};
    for (ezv_queue* q : all) ezv_queue_destroy(q);
    for (ezv_worker& w : inst->workers) ezv_queue_destroy(w.inbox);
}
