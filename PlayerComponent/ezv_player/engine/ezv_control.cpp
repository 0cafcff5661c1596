// The control thread of an instance: takes commands, opens the media, reads
// packets, decides buffering and end of stream, performs seeks, suspends and
// resumes, and closes, after which the slot is free again. It is the only
// writer of the play state.
#include <string.h>

#include "engine/ezv_instance.h"

namespace {

// Waits in microseconds. Those passed to idle are upper limits, since a command ends them early;
// kBufferingStepUs is a plain sleep between two tests of the buffered percent.
constexpr int64_t kIdleUs = 10000;
constexpr int64_t kBackgroundUs = 50000;
constexpr int64_t kEndTestUs = 50000;
constexpr int64_t kSuspendUs = 1000000;
constexpr int64_t kBufferingStepUs = 5000;
constexpr int64_t kNone = -1;

// Whole seconds, rounded down: 2,900,000 microseconds give 2. A start later than now gives 0,
// which keeps the casts to uint32_t from wrapping.
int64_t seconds_since(int64_t start_us) {
    int64_t s = (ezv_time_us() - start_us) / 1000000;
    return s < 0 ? 0 : s;
}

// Sleeps up to us, waking early when a command arrives.
void idle(ezv_player_instance* inst, int64_t us) { ezv_queue_wait(inst->commands, us); }

int has_context(ezv_player_instance* inst) { return ezv_decoder_get_ffmpeg_context(inst->decoder) != nullptr; }

// The buffering functions take a handle, not an instance, and either the source or the decoder
// identifies the instance. The decoder serves while no source is set.
void* any_handle(ezv_player_instance* inst) {
    void* source = ezv_load_ptr(&inst->source);
    return source != nullptr ? source : inst->decoder;
}

// Returns 1 for MP4, 2 for FLV and 0 for the rest. ".mp4" anywhere in the URL is tested first, so
// "a.mp4?b=.flv" gives 1. Upper case counts only in the last four characters: "clip.MP4" gives 1
// through the last test.
int container_kind(const char* url) {
    size_t n = strlen(url);
    const char* last4 = n >= 4 ? url + n - 4 : url;
    if (strcmp(last4, ".mp4") == 0 || strstr(url, ".mp4") != nullptr) return 1;
    if (strcmp(last4, ".flv") == 0 || strstr(url, ".flv") != nullptr || strstr(last4, "flv") != nullptr ||
        strstr(last4, "FLV") != nullptr)
        return 2;
    if (strstr(last4, "mp4") != nullptr || strstr(last4, "MP4") != nullptr) return 1;
    return 0;
}

// Copies what follows the last dot, cut to the size of out: the 12-byte extension field keeps at
// most 11 characters. Without a dot the result is empty.
void copy_extension(char* out, size_t size, const char* url) {
    const char* dot = strrchr(url, '.');
    snprintf(out, size, "%s", dot != nullptr ? dot + 1 : "");
}

// Takes ownership of url and frees it once the instance has its copy. Creates and opens the
// decoder, looks up its byte source, reports the result through the EZV_CMD_OPEN callback, then
// starts the workers. It runs on the control thread, so later commands wait in the queue until it
// returns.
void open_media(ezv_player_instance* inst, char* url) {
    ezv_engine_set_url(inst, url);
    ezv_free(url);
    copy_extension(inst->extension, sizeof(inst->extension), inst->url);
    if (strstr(inst->url, "http://") != nullptr) {
        ezv_store(&inst->is_network, 1);
        inst->not_network = 0;
        snprintf(inst->extension, sizeof(inst->extension), "flv");
        inst->network_hardware = ezv_decoder_use_hardware();
    } else {
        ezv_store(&inst->is_network, 0);
        inst->not_network = 1;
        inst->network_hardware = 0;
    }
    void* handle = ezv_decoder_create(container_kind(inst->url), inst->url, inst);
    if (handle == nullptr) {
        // The owner hears of it: waiting for an open result that never comes helps nobody.
        ezv_set_state(inst, EZV_STATE_ENDED);
        if (!ezv_load(&inst->closing)) ezv_raise(inst, EZV_CMD_OPEN, EZV_ERR_OPEN_INPUT);
        return;
    }
    // Cleared before the new handle is published, so no thread can take the figures of a decoder
    // whose open has not succeeded.
    ezv_store(&inst->decoder_opened, 0);
    // Published before the open, so the instance can be found by this handle while the open runs.
    // The source is looked up only after the open, hence null for now.
    ezv_engine_set_handles(inst, handle, nullptr);
    ezv_set_state(inst, EZV_STATE_OPENING);
    ezv_store(&inst->ended, 0);
    memset(inst->report, 0, sizeof(inst->report));
    inst->seek_time = 0;
    ezv_store64(&inst->stall_start, 0);
    inst->stall_timer = 0;
    inst->last_stall_end = 0;
    inst->open_time = ezv_time_us();
    inst->report[1] = static_cast<uint32_t>(inst->open_time / 1000000);
    ezv_subtitle_reset(inst);
    ezv_store(&inst->subtitle_kind, 0);
    inst->fps = 0;
    memset(&ezv_summary, 0, sizeof(ezv_summary));
    ezv_summary.opened = 1;
    // Keeps just the low 32 bits of the time. close_instance replaces the value with the seconds
    // played.
    ezv_summary.play_time = static_cast<int>(static_cast<uint32_t>(inst->open_time));

    int error = 0;
    // On failure the decoder is closed but not destroyed: its handle stays in the instance, and
    // close_instance destroys it.
    if (!ezv_decoder_open(handle, 0, 0, &error)) {
        ezv_mutex_lock(inst->mutex);
        ezv_decoder_close(handle);
        ezv_mutex_unlock(inst->mutex);
        ezv_engine_set_handles(inst, handle, nullptr);
        ezv_store(&inst->callback_result, error);
        ezv_set_state(inst, EZV_STATE_ENDED);
        // ezv_raise would store the error too, but it is skipped once closing is set. Storing it
        // here keeps it for the callbacks of the close.
        ezv_store(&inst->last_result, error);
        if (!ezv_load(&inst->closing)) ezv_raise(inst, EZV_CMD_OPEN, error);
        return;
    }
    ezv_store(&inst->decoder_opened, 1);
    void* source = ezv_source_find(inst->url);
    ezv_engine_set_handles(inst, handle, source);
    if (source != nullptr) inst->report[2] = static_cast<uint32_t>(seconds_since(inst->open_time));
    // Buffering is reported by whichever object blocks on input: the decoder itself on the
    // hardware path, the byte source otherwise.
    if (ezv_decoder_get_kind(handle) == EZV_DECODER_KIND_HW) {
        // True when the open left the read position at 80% of the file or beyond: with a size of
        // 10,000,000 bytes, from 8,000,000 on. The decoder then goes back to the start. The 64-bit
        // cast keeps size * 4 from overflowing an int.
        if (ezv_decoder_get_container(handle) == 0 && source != nullptr &&
            ezv_source_get_read_pos(source) * 5 >= static_cast<int64_t>(ezv_source_get_size(source)) * 4)
            ezv_decoder_seek(handle, 0);
        ezv_decoder_set_block_in_callback(handle, ezv_buffering_start, nullptr);
        ezv_decoder_set_block_out_callback(handle, ezv_buffering_end, nullptr);
    } else if (source != nullptr) {
        ezv_source_set_block_in_handler(source, ezv_buffering_start, nullptr);
        ezv_source_set_block_out_handler(source, ezv_buffering_end, nullptr);
    }
    int format = ezv_decoder_get_output_format(handle);
    int width = ezv_decoder_get_video_width(handle);
    // Narrow pictures whose width is no multiple of 8 get format 8: 854 leaves a remainder of 6
    // and changes, while 640 and 1366 keep the decoder's format.
    if (width < 1024 && width % 8 != 0) format = 8;
    ezv_store(&ezv_output_format, format);
    ezv_decoder_set_output_format(handle, format);
    ezv_decoder_get_stream_indexes(handle, &inst->video_index, &inst->audio_index, &inst->subtitle_index);
    // The subtitle lock exists before the open result goes out: a caller may
    // choose a subtitle as soon as it has the result (the thread starts below).
    if (inst->video_index >= 0) ezv_engine_set_subtitle_mutex(inst, ezv_mutex_create());
    ezv_raise(inst, EZV_CMD_OPEN, EZV_OK);

    // No worker starts without a context, and the state stays EZV_STATE_OPENING, where the main
    // loop just waits for commands.
    if (!has_context(inst)) return;
    if (inst->video_index >= 0) {
        ezv_worker_start(inst, EZV_W_VIDEO_DECODE);
        ezv_worker_start(inst, EZV_W_VIDEO_OUTPUT);
    }
    if (inst->audio_index >= 0) {
        ezv_worker_start(inst, EZV_W_AUDIO_DECODE);
        ezv_worker_start(inst, EZV_W_AUDIO_OUTPUT);
    }
    // The subtitle worker depends on the video stream, not on subtitle_index, so it also runs for
    // media without a subtitle stream of their own.
    if (inst->video_index >= 0) ezv_worker_start(inst, EZV_W_SUBTITLE);
    ezv_store(&inst->no_video, inst->video_index < 0);
    ezv_store(&inst->hardware_open, ezv_decoder_get_kind(handle) == EZV_DECODER_KIND_HW);
    ezv_set_state(inst, EZV_STATE_READY);
}

// The instance's effects are shared with the output threads, under its mutex.
void push_effects(ezv_player_instance* inst) {
    ezv_mutex_lock(inst->mutex);
    memcpy(inst->effects, ezv_effect_values, sizeof(inst->effects));
    ezv_mutex_unlock(inst->mutex);
    // Sent after the copy is complete, so a worker that reacts at once reads the new values.
    if (inst->video_index >= 0) ezv_send_worker(inst, EZV_W_VIDEO_OUTPUT, EZV_MSG_EFFECT);
    if (inst->audio_index >= 0) ezv_send_worker(inst, EZV_W_AUDIO_OUTPUT, EZV_MSG_EFFECT);
}

void play(ezv_player_instance* inst) {
    ezv_raise(inst, EZV_CMD_PLAY, EZV_OK);
    if (!has_context(inst)) return;
    push_effects(inst);
    // A play while already playing must leave the clock alone, or the same pause would be added to
    // it twice.
    if (ezv_load(&inst->state) != EZV_STATE_PLAYING) {
        if (inst->prev_command == EZV_CMD_PAUSE) {
            int64_t now = ezv_time_us();
            inst->resume_time = now;
            // Moves the base forward by the length of the pause, so the time since the base is
            // what it was. Paused at 10 s and resumed at 14 s, the base gains 4 s.
            ezv_store64(&inst->clock_base, ezv_load64(&inst->clock_base) + (now - inst->pause_time));
            // close_instance subtracts this sum to get the time really played.
            inst->paused_total += now - inst->pause_time;
        } else {
            ezv_store(&inst->clock_resync, 1);
        }
    }
    ezv_set_state(inst, EZV_STATE_PLAYING);
    ezv_store(&inst->ended, 0);
}

void pause(ezv_player_instance* inst) {
    ezv_raise(inst, EZV_CMD_PAUSE, EZV_OK);
    // A second pause keeps the first pause_time; otherwise play would shift the clock by only part
    // of the pause.
    if (ezv_load(&inst->state) == EZV_STATE_PAUSED) return;
    inst->pause_time = ezv_time_us();
    ezv_set_state(inst, EZV_STATE_PAUSED);
}

// Prepares the seek only: it clamps the target and enters EZV_STATE_SEEKING. The main loop then
// runs complete_seek, in the same pass unless the instance is suspended.
void seek(ezv_player_instance* inst, int64_t seconds) {
    ezv_raise(inst, EZV_CMD_SEEK, EZV_OK);
    if (inst->decoder == nullptr) {
        // Nothing to seek in: the request is done, so the position stops reporting it.
        __atomic_add_fetch(&inst->seeks_completed, 1, __ATOMIC_ACQ_REL);
        ezv_store(&inst->seek_pending, 0);
        ezv_store(&inst->seek_in_progress, 0);
        return;
    }
    int64_t duration = ezv_decoder_get_duration(inst->decoder);
    // With a duration of 120, -5 becomes 0 and 500 becomes 120. seek_result carries this value in
    // seconds to complete_seek.
    int64_t target = seconds < 0 ? 0 : seconds > duration ? duration : seconds;
    inst->seek_result = target;
    // The position reports the target it will reach, unless a newer seek was asked meanwhile.
    int64_t asked = seconds;
    __atomic_compare_exchange_n(&inst->seek_target, &asked, target, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
    ezv_control_decoder(inst, EZV_CTL_INTERRUPT);
    // Read before the state changes, because complete_seek uses it to choose the state to return
    // to.
    inst->state_before_seek = ezv_load(&inst->state);
    ezv_set_state(inst, EZV_STATE_SEEKING);
    ezv_store(&inst->ended, 0);
}

void pause_workers(ezv_player_instance* inst, int pause) {
    for (ezv_worker& w : inst->workers) {
        if (pause) ezv_thread_pause(w.thread);
        else ezv_thread_resume(w.thread);
    }
}

// Runs one command. The caller frees the message itself; the URL of an EZV_CMD_OPEN passes to
// open_media.
void handle(ezv_player_instance* inst, ezv_msg* msg) {
    switch (msg->code) {
        case EZV_CMD_OPEN:
            open_media(inst, reinterpret_cast<char*>(msg->arg));
            break;
        case EZV_CMD_CLOSE:
            // Only the state changes here. The main loop does the teardown, since that also ends
            // the thread.
            ezv_set_state(inst, EZV_STATE_CLOSING);
            break;
        case EZV_CMD_PLAY:
            play(inst);
            break;
        case EZV_CMD_PAUSE:
            pause(inst);
            break;
        case EZV_CMD_SEEK:
            seek(inst, msg->arg);
            break;
        case EZV_CMD_STOP:
            ezv_raise(inst, EZV_CMD_STOP, EZV_OK);
            ezv_set_state(inst, EZV_STATE_ENDED);
            break;
        case EZV_CMD_EFFECT:
            ezv_send_worker(inst, EZV_W_VIDEO_OUTPUT, EZV_MSG_EFFECT);
            ezv_send_worker(inst, EZV_W_AUDIO_OUTPUT, EZV_MSG_EFFECT);
            break;
        case EZV_CMD_REOPEN_AUDIO:
            ezv_send_worker(inst, EZV_W_AUDIO_OUTPUT, EZV_MSG_REOPEN_AUDIO);
            break;
        case EZV_CMD_SUSPEND:
            pause_workers(inst, 1);
            if (inst->decoder != nullptr) ezv_decoder_suspend(inst->decoder);
            ezv_mutex_lock(inst->mutex);
            ezv_source_pause(ezv_load_ptr(&inst->source));
            ezv_mutex_unlock(inst->mutex);
            ezv_render(inst, EZV_RDR_AUDIO_CLOSE, nullptr);
            // While this is set the main loop takes commands but skips the work of the play state,
            // so it reads no packets until EZV_CMD_RESUME.
            ezv_store(&inst->suspended, 1);
            break;
        case EZV_CMD_RESUME:
            pause_workers(inst, 0);
            if (inst->decoder != nullptr) ezv_decoder_resume(inst->decoder);
            ezv_mutex_lock(inst->mutex);
            ezv_source_resume(ezv_load_ptr(&inst->source));
            ezv_mutex_unlock(inst->mutex);
            ezv_store(&inst->suspended, 0);
            break;
    }
}

// Tells the workers the state once per change. Without the flag every pass of the loop would put
// another message in their inboxes.
void notify(ezv_player_instance* inst, int code) {
    if (!inst->notify_workers) return;
    ezv_broadcast(inst, code);
    inst->notify_workers = 0;
}

// Decode control for the pass; 0 when the application is in the background.
int foreground(ezv_player_instance* inst) {
    int active = ezv_load(&ezv_app_active);
    ezv_control_decoder(inst, active ? EZV_CTL_ACTIVE : EZV_CTL_BACKGROUND);
    return active;
}

// Holds the control thread until the buffered percent reaches 100 or another thread clears the
// flag. Commands stay queued meanwhile.
void initial_buffering(ezv_player_instance* inst) {
    ezv_mutex_lock(inst->mutex);
    ezv_buffered_position_locked(inst, 1);
    ezv_mutex_unlock(inst->mutex);
    // Places the base so that the time since it equals the target: for a target of 30 the base
    // lies 30,000,000 microseconds before now.
    ezv_store64(&inst->clock_base, ezv_time_us() - ezv_load64(&inst->seek_target) * 1000000);
    ezv_buffering_start(any_handle(inst), nullptr);
    ezv_thread* self = ezv_thread_self();
    while (ezv_load(&inst->initial_buffering)) {
        ezv_thread_pause_point(self);
        // Held for the query alone, so other threads can take the mutex during the sleep.
        ezv_mutex_lock(inst->mutex);
        int percent = ezv_buffered_percent_locked(inst);
        ezv_mutex_unlock(inst->mutex);
        if (percent > 99) {
            ezv_store(&inst->initial_buffering, 0);
            break;
        }
        ezv_usleep(kBufferingStepUs);
    }
    ezv_buffering_end(any_handle(inst));
}

// Input ended: every stream the media has is drained.
int drained(ezv_player_instance* inst) {
    void* context = ezv_decoder_get_ffmpeg_context(inst->decoder);
    if (context == nullptr) return 0;
    // A missing stream counts as drained. Empty queues are not enough for video: the decoder may
    // still owe pictures, and one frame may be held outside the queues. Stages are tested in the
    // order data passes them, since the reverse order could miss an item moving on between two
    // tests.
    int video = inst->video_index < 0 ||
                (ezv_load(&inst->video_drained) && ezv_queue_is_empty(inst->video_packets) && ezv_queue_is_empty(inst->video_frames) &&
                 ezv_load_ptr(&inst->held_frame) == nullptr);
    // audio_busy covers a packet that has left its queue but whose pieces have not all reached
    // audio_buffers; audio_queued covers what the device still has to play.
    int audio = inst->audio_index < 0 || ezv_decoder_ignores_audio(context) ||
                (ezv_queue_is_empty(inst->audio_packets) && !ezv_load(&inst->audio_busy) &&
                 ezv_queue_is_empty(inst->audio_buffers) && ezv_load(&inst->audio_queued) == 0);
    return video && audio;
}

// One pass for both playing and buffering: it makes one read call, then handles the end of the
// input if the read reports it.
void playing_pass(ezv_player_instance* inst) {
    notify(inst, ezv_load(&inst->state));
    if (!foreground(inst)) {
        idle(inst, kBackgroundUs);
        return;
    }
    if (ezv_load(&inst->initial_buffering)) initial_buffering(inst);
    int hardware = ezv_load(&inst->hardware_open);
    // On the software path more than 150 queued video packets end the buffering, whatever the
    // percent says.
    if (ezv_load(&inst->state) == EZV_STATE_BUFFERING && !hardware && ezv_queue_count(inst->video_packets) > 150)
        ezv_buffering_end(any_handle(inst));
    int read = ezv_decoder_read_packet(inst->decoder, inst->video_packets, inst->audio_packets,
                                       inst->subtitle_packets);
    // A failed source also leaves here, so a read that stopped because of the failure is not taken
    // for the end of the media.
    if (read == 0 || ezv_source_failed_code(ezv_load_ptr(&inst->source)) != 0) {
        // complete_seek may have switched buffering off. It comes back at once on the hardware
        // path, otherwise when 31 video packets are queued.
        if (hardware || ezv_queue_count(inst->video_packets) >= 31) ezv_store(&inst->allow_buffering, 1);
        return;
    }
    ezv_store(&inst->input_ended, 1);
    // Loaded afresh, because ezv_buffering_end or a buffering callback during the read may have
    // changed it.
    int state = ezv_load(&inst->state);
    // No more data will come to fill the buffer, so buffering has to end here. A later pass tests
    // whether everything was played.
    if (state == EZV_STATE_BUFFERING) {
        ezv_buffering_end(any_handle(inst));
        return;
    }
    if (state != EZV_STATE_PLAYING) return;
    if (!drained(inst)) {
        idle(inst, kEndTestUs);
        return;
    }
    ezv_store(&inst->ended, 1);
    ezv_set_state(inst, EZV_STATE_ENDED);
    // Makes the first ended_pass flush the workers and send them the ended state.
    inst->notify_workers = 1;
    ezv_raise(inst, EZV_CB_PLAY_EOF, EZV_OK);
}

void paused_pass(ezv_player_instance* inst) {
    notify(inst, EZV_STATE_PAUSED);
    if (!foreground(inst)) {
        idle(inst, kBackgroundUs);
        return;
    }
    if (ezv_load(&inst->show_one_frame)) {
        // The frame shown after a seek comes from the packets read here.
        int read = ezv_decoder_read_packet(inst->decoder, inst->video_packets, inst->audio_packets,
                                           inst->subtitle_packets);
        // Returns without a wait while there is room, so the packets for the picture arrive
        // quickly. At the end of the input or with a full queue the pass waits instead.
        if (read == 0 && !ezv_queue_is_full(inst->video_packets)) return;
    }
    idle(inst, kIdleUs);
}

void ended_pass(ezv_player_instance* inst) {
    if (inst->notify_workers) {
        // The flush is complete before the state goes out, so workers enter the ended state
        // without old data. EZV_CMD_STOP arrives here too.
        ezv_broadcast(inst, EZV_MSG_FLUSH);
        ezv_flush_handshake(inst);
        ezv_broadcast(inst, EZV_STATE_ENDED);
        inst->notify_workers = 0;
    }
    idle(inst, kIdleUs);
}

// Performs the seek that seek prepared. Workers are flushed and kept in the seeking state while
// the decoder moves, and get the next state only when the clocks hold the target.
void complete_seek(ezv_player_instance* inst) {
    ezv_broadcast(inst, EZV_MSG_FLUSH);
    ezv_flush_handshake(inst);
    // The clock moves to the target only now: before the flush the workers
    // still hold the pictures of the old place, and a clock already at the
    // target would have them raced through (decoded without a buffer, or
    // drawn when they reach it) as if they were late.
    ezv_store64(&inst->clock_base, ezv_time_us() - inst->seek_result * 1000000);
    ezv_broadcast(inst, EZV_STATE_SEEKING);
    ezv_set_read_chunk(inst, 16384);
    ezv_store(&inst->clock_resync, 1);
    ezv_store(&inst->after_seek, 1);
    ezv_store64(&inst->first_audio_time, kNone);
    ezv_store64(&inst->first_video_time, kNone);
    ezv_store(&inst->input_ended, 0);
    ezv_store(&inst->video_drained, 0);
    int next = inst->state_before_seek;
    // A seek from the ready or ended state starts playback. A paused instance stays paused and
    // shows one frame of the new place.
    if (next == EZV_STATE_READY || next == EZV_STATE_ENDED) next = EZV_STATE_PLAYING;
    ezv_set_state(inst, next);
    inst->seek_time = ezv_time_us();
    inst->report[3] += 1;
    inst->stall_timer = 0;
    void* source = ezv_load_ptr(&inst->source);
    // Paired with ezv_source_accept_reads below. A return added between the two would leave the
    // source refusing reads.
    ezv_source_refuse_reads(source);
    // Saved first, because the next line overwrites seek_result with the position the decoder
    // reports.
    int64_t target = inst->seek_result;
    inst->seek_result = ezv_decoder_seek(inst->decoder, target);
    if (!ezv_load(&inst->initial_buffering)) {
        int allow = 1;
        if (source != nullptr) {
            int64_t size = ezv_source_get_size(source);
            int64_t downloaded = ezv_source_get_download_pos(source);
            // A full download needs no buffering. Otherwise it is allowed when the data ahead of
            // the read position is under 0.5% of the file: 1,000,000 bytes for a size of
            // 200,000,000.
            allow = size > downloaded ? downloaded < ezv_source_get_read_pos(source) + size / 200 : 0;
        }
        ezv_store(&inst->allow_buffering, allow);
    }
    ezv_source_accept_reads(source);
    // The device was flushed: until it plays again its clock is the target,
    // never the time played before the seek (the video clock follows it).
    ezv_store64(&inst->audio_clock, target * 1000000);
    ezv_broadcast(inst, next);
    ezv_store(&inst->show_one_frame, 1);
    ezv_store64(&inst->video_position, target * 1000000);
    __atomic_add_fetch(&inst->seeks_completed, 1, __ATOMIC_ACQ_REL);
    ezv_store(&inst->seek_pending, 0);
    ezv_store(&inst->ack, 0);
    ezv_store(&inst->render_allowed, 1);
}

// Ends the instance in a fixed order: flush, join the other threads, destroy the decoder, free the
// queues, drop the locks. Each step relies on the one before it.
void close_instance(ezv_player_instance* inst) {
    ezv_broadcast(inst, EZV_MSG_FLUSH);
    ezv_flush_handshake(inst);
    ezv_broadcast(inst, EZV_STATE_CLOSING);
    ezv_raise(inst, EZV_CB_WILL_CLOSE, ezv_load(&inst->last_result));
    inst->close_result = 0;
    inst->report[0] = static_cast<uint32_t>(seconds_since(inst->open_time));
    ezv_thread_join(ezv_engine_take_search_thread(inst), nullptr);
    // The workers use the decoder and the queues, so they must be gone before either is released.
    ezv_workers_join(inst);

    int summary = 0;
    ezv_mutex_lock(inst->mutex);
    ezv_source_report(ezv_load_ptr(&inst->source), inst->report, sizeof(inst->report));
    if (inst->decoder != nullptr) {
        int result = ezv_load(&inst->callback_result);
        inst->close_result = result;
        ezv_summary.result = result;
        ezv_summary.duration = static_cast<int>(ezv_decoder_get_duration(inst->decoder));
        ezv_summary.position = static_cast<int>(ezv_load64(&inst->video_position) / 1000000);
        // Opened 100 seconds ago with 40,000,000 microseconds of pauses gives 60.
        ezv_summary.play_time = static_cast<int>(seconds_since(inst->open_time) - inst->paused_total / 1000000);
        if (result != 0) copy_extension(ezv_summary.container, sizeof(ezv_summary.container), inst->url);
        summary = inst->render_callbacks[EZV_RDR_PLAY_SUMMARY].fn != nullptr;
        ezv_store(&inst->decoder_opened, 0);
        ezv_decoder_close(inst->decoder);
        ezv_decoder_destroy(inst->decoder);
    }
    ezv_subtitle_release(inst);
    ezv_mutex_unlock(inst->mutex);
    // Called after the unlock because this function takes the instance mutex itself.
    ezv_engine_set_handles(inst, nullptr, nullptr);
    if (summary) {
        // Outside the instance mutex, so the owner may query from the callback.
        ezv_store(&ezv_last_result, 0);
        ezv_render(inst, EZV_RDR_PLAY_SUMMARY, &ezv_summary);
    }
    ezv_free_queues(inst);
    ezv_set_state(inst, EZV_STATE_CLOSED);
    // Destroys the instance mutex, so nothing that locks it may come later.
    ezv_engine_drop_locks(inst);
}

}  // namespace

void* ezv_control_main(void* raw) {
    ezv_player_instance* inst = static_cast<ezv_player_instance*>(raw);
    ezv_store(&inst->initial_buffering, 1);
    ezv_store(&inst->allow_buffering, 1);
    ezv_store(&inst->ack, 0);
    ezv_store(&inst->render_allowed, 1);
    ezv_setup_audio_session();
    // Set here as well as in open_media, so that a close without an open still has a start time to
    // measure from.
    inst->open_time = ezv_time_us();
    inst->report[1] = static_cast<uint32_t>(inst->open_time / 1000000);
    ezv_store(&inst->clock_resync, 1);

    ezv_msg* held = nullptr;
    for (;;) {
        ezv_msg* msg = held != nullptr ? held : static_cast<ezv_msg*>(ezv_queue_pop(inst->commands));
        held = nullptr;
        // Merges a run of queued seeks into the last one. With seek 10, seek 20 and pause queued,
        // 10 is dropped, 20 is performed and the pause is held for the next pass, which keeps the
        // order of commands.
        while (msg != nullptr && msg->code == EZV_CMD_SEEK) {
            ezv_msg* next = static_cast<ezv_msg*>(ezv_queue_pop(inst->commands));
            if (next == nullptr) break;
            if (next->code != EZV_CMD_SEEK) {
                held = next;
                break;
            }
            ezv_free(msg);
            // A dropped seek still counts as completed; otherwise the completed count would stay
            // behind the requested one.
            __atomic_add_fetch(&inst->seeks_completed, 1, __ATOMIC_ACQ_REL);
            ezv_store(&inst->seek_pending, 0);
            msg = next;
        }
        if (msg != nullptr) {
            // These two commands leave the play state as it is, so the workers need no new state
            // message.
            if (msg->code != EZV_CMD_EFFECT && msg->code != EZV_CMD_REOPEN_AUDIO) inst->notify_workers = 1;
            // Updated before handle runs, because play looks at the previous command to tell
            // whether it ends a pause.
            inst->prev_command = inst->command;
            inst->command = msg->code;
            handle(inst, msg);
            ezv_free(msg);
        }
        if (ezv_load(&inst->suspended)) {
            idle(inst, kSuspendUs);
            continue;
        }
        switch (ezv_load(&inst->state)) {
            case EZV_STATE_READY: idle(inst, kIdleUs); break;
            case EZV_STATE_PLAYING:
            case EZV_STATE_BUFFERING: playing_pass(inst); break;
            case EZV_STATE_PAUSED: paused_pass(inst); break;
            case EZV_STATE_ENDED: ended_pass(inst); break;
            case EZV_STATE_SEEKING: complete_seek(inst); break;
            case EZV_STATE_CLOSING: {
                // A command held back will not run any more. It is freed here, along with the URL
                // copy that an EZV_CMD_OPEN owns.
                if (held != nullptr) {
                    if (held->code == EZV_CMD_OPEN) ezv_free(reinterpret_cast<void*>(held->arg));
                    ezv_free(held);
                }
                close_instance(inst);
                ezv_engine_mark_ended();
                ezv_raise(inst, EZV_CMD_CLOSE, ezv_load(&inst->last_result));
                // Has to stay last: it zeroes the slot, so inst must not be used afterwards. The
                // close callback above still needs its fields.
                ezv_engine_release_slot(inst, ezv_thread_self());
                return nullptr;
            }
            default:
                // Nothing opened yet: wait for a command rather than spin.
                idle(inst, kIdleUs);
                break;
        }
    }
}
