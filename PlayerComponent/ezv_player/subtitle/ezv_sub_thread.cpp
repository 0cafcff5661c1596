// The subtitle thread: follows the play state from its inbox, flushes on
// seeks and when the packet queue overflowed, loads the subtitle the caller
// chose while playing, and feeds bitmap packets to the SPU decoder.
#include <string.h>

#include "engine/ezv_instance.h"
#include "subtitle/ezv_sub_media.h"
#include "subtitle/ezv_sub_output.h"
#include "subtitle/ezv_subtitle.h"

namespace {

constexpr int64_t kPassUs = 50000;
constexpr int64_t kVobSubPassUs = 200000;
constexpr int64_t kIdleUs = 20000;

// Sleeps, waking early for a message or a flush request.
void nap(ezv_worker* w, int64_t us) { ezv_worker_nap(w, us); }

// The kind as the API reports it and as the demuxer reads it: it queues
// embedded packets only for kinds 1 and 2.
void set_kind(ezv_player_instance* inst, int kind) {
    ezv_store(&inst->subtitle_kind, kind);
    ezv_store(&inst->subtitle_type, kind);
}

void refresh_video_size(ezv_player_instance* inst) {
    ezv_sub_loaded* s = ezv_sub_loaded_get();
    s->video_width = ezv_decoder_get_video_width(inst->decoder);
    s->video_height = ezv_decoder_get_video_height(inst->decoder);
}

// The embedded stream of the selection, when the media has it: a switch to
// another stream flushes and makes the next frame answer "clear".
void load_embedded(ezv_player_instance* inst, int number) {
    ezv_sub_loaded* s = ezv_sub_loaded_get();
    const ezv_sub_media_ops* media = ezv_sub_media();
    if (media == nullptr || s->media == nullptr) return;
    ezv_sub_streams streams;
    media->streams(s->media, &streams);
    if (number < 0 || number >= streams.count) return;
    const int target = streams.first + number;
    if (streams.current != target) {
        ezv_sub_flush_locked(inst);
        s->reset_pending = 1;
        media->select(s->media, target);
    }
    if (media->open_subtitle(s->media, s->source, s->codec_name)) set_kind(inst, ezv_load(&inst->subtitle_type));
}

// Performs a pending load under the subtitle mutex; 1 when something loaded.
int load_selection(ezv_player_instance* inst) {
    ezv_sub_loaded* s = ezv_sub_loaded_get();
    ezv_mutex_lock(inst->subtitle_mutex);
    if (ezv_load(&inst->subtitle_kind) != EZV_SUB_KIND_EMBEDDED_BITMAP) {
        ezv_sub_release();
        ezv_sub_reset_state();
    }
    set_kind(inst, EZV_SUB_KIND_NONE);
    inst->subtitle_request_pending = 0;
    const ezv_subtitle_selection selection = inst->subtitle_selection;
    refresh_video_size(inst);
    if (selection.file_number != 0) {
        // Whatever was shown goes, and the first frame after the switch clears.
        ezv_sub_flush_locked(inst);
        s->reset_pending = 1;
        int kind = EZV_SUB_KIND_NONE;
        if (ezv_sub_load_file(selection.flag, selection.path, &kind) == 0) set_kind(inst, kind);
    } else {
        load_embedded(inst, selection.stream_number);
    }
    const int kind = ezv_load(&inst->subtitle_kind);
    ezv_mutex_unlock(inst->subtitle_mutex);
    return kind != EZV_SUB_KIND_NONE;
}

// Render callback 22 is the play summary's: the stream description is kept
// in the state (source and codec name) and handed to no callback.
void raise_loaded(ezv_player_instance* inst) {
    ezv_callback* cb = &inst->subtitle_callbacks[EZV_SUB_LOAD];
    ezv_subtitle_fn fn = reinterpret_cast<ezv_subtitle_fn>(ezv_load_ptr(&cb->fn));
    if (fn != nullptr) fn(ezv_load_ptr(&cb->user), ezv_load(&inst->id), nullptr);
}

int load_requested(ezv_player_instance* inst) {
    ezv_mutex_lock(inst->subtitle_mutex);
    int pending = inst->subtitle_request_pending;
    ezv_mutex_unlock(inst->subtitle_mutex);
    return pending;
}

void feed(ezv_player_instance* inst) {
    ezv_mutex_lock(inst->subtitle_mutex);
    refresh_video_size(inst);
    ezv_sub_feed_bitmaps(inst, (double)ezv_load64(&inst->video_position) / 1000000.0);
    ezv_mutex_unlock(inst->subtitle_mutex);
}

// One pass while playing with output on; answers the time to sleep.
int64_t playing_pass(ezv_player_instance* inst) {
    if (load_requested(inst)) {
        if (!load_selection(inst)) return kPassUs;
        raise_loaded(inst);
    }
    switch (ezv_load(&inst->subtitle_kind)) {
        case EZV_SUB_KIND_EMBEDDED_BITMAP: feed(inst); return kPassUs;
        case EZV_SUB_KIND_VOBSUB: feed(inst); return kVobSubPassUs;
        default: return kPassUs;
    }
}

void set_media(ezv_player_instance* inst, void* context) {
    ezv_mutex_lock(inst->subtitle_mutex);
    ezv_sub_loaded_get()->media = ezv_sub_media() != nullptr ? context : nullptr;
    ezv_mutex_unlock(inst->subtitle_mutex);
}

}  // namespace

void* ezv_subtitle_thread(void* raw) {
    ezv_worker* w = static_cast<ezv_worker*>(raw);
    ezv_player_instance* inst = w->instance;
    ezv_thread* self = ezv_thread_self();
    ezv_sub_loaded* s = ezv_sub_loaded_get();
    ezv_store(&w->command, 0);
    // Without a context the thread still follows its inbox until the close,
    // so that the control thread never waits on a full inbox.
    set_media(inst, ezv_decoder_get_ffmpeg_context(inst->decoder));
    for (;;) {
        ezv_thread_pause_point(self);
        ezv_msg* msg = static_cast<ezv_msg*>(ezv_queue_pop(w->inbox));
        if (msg != nullptr) {
            ezv_store(&w->command, msg->code);
            ezv_free(msg);
        }
        const int command = ezv_load(&w->command);
        // A flush request always follows message 6; it is honoured even when
        // a later message was taken before the request was seen.
        if (ezv_load(&w->flush) || ezv_load(&s->overflow)) {
            ezv_sub_flush(inst);
            ezv_store(&w->flush, 0);
            ezv_store(&s->overflow, 0);
        }
        if (command == EZV_STATE_CLOSING) break;
        if (command != EZV_STATE_PLAYING) nap(w, kIdleUs);
        else if (!ezv_load(&s->output_on)) nap(w, kPassUs);
        else nap(w, playing_pass(inst));
    }
    ezv_sub_flush(inst);
    set_media(inst, nullptr);
    return nullptr;
}
