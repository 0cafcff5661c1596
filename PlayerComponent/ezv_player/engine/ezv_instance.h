// The engine's instance record and the process-wide state shared by the
// public interface, the control thread and the workers. Words that threads
// share without a lock are read and written through ezv_load/ezv_store.
#pragma once

#include "engine/ezv_player.h"

// Worker messages beyond the play states.
enum {
    EZV_MSG_FLUSH = 6,
    EZV_MSG_EFFECT = 18,
    EZV_MSG_REOPEN_AUDIO = 19,
};

// The workers, in broadcast order.
enum { EZV_W_VIDEO_DECODE, EZV_W_VIDEO_OUTPUT, EZV_W_AUDIO_DECODE, EZV_W_AUDIO_OUTPUT, EZV_W_SUBTITLE, EZV_WORKERS };

// A command or worker message; heap blocks freed by the thread that takes them.
typedef struct ezv_msg {
    int reserved[2];
    int code;
    intptr_t arg;  // EZV_CMD_OPEN: a 1024-byte URL copy owned by the message; EZV_CMD_SEEK: seconds
} ezv_msg;

typedef struct ezv_player_instance ezv_player_instance;

typedef struct ezv_worker {
    ezv_thread* thread;
    ezv_queue* inbox;
    int command;  // the last state or 6 taken from the inbox (shared)
    int flush;    // flush request (shared)
    int kind;     // EZV_W_*
    ezv_player_instance* instance;
} ezv_worker;

typedef struct ezv_callback {
    void* fn;
    void* user;
} ezv_callback;

struct ezv_player_instance {
    // Identity and source.
    int id;
    int no_video;
    char url[1024];
    int is_network;
    void* decoder;     // guarded by mutex against open and close
    int decoder_opened; // 1 once the decoder's open succeeded (atomic): its figures are read only then
    int hardware_open;
    void* source;      // set under the mutex, read by ezv_load_ptr
    int video_index, audio_index, subtitle_index;

    // State (shared).
    int state;
    int prev_state;
    int last_result;
    int closing;
    int64_t seek_result;  // microseconds, or the clamped target seconds until the seek runs
    int64_t seek_target;  // whole seconds, as asked
    int seek_in_progress;
    int seek_pending;
    int seeks_requested;
    int seeks_completed;
    int after_seek;
    int64_t first_audio_time;
    int64_t first_video_time;
    int64_t last_video_time;

    // Threads and locks.
    ezv_thread* control;
    ezv_worker workers[EZV_WORKERS];
    ezv_thread* search_thread;
    ezv_mutex* mutex;
    ezv_mutex* subtitle_mutex;

    // Playback bookkeeping (shared).
    int ended;
    int input_ended;   // the control thread read the end of the input
    int video_drained; // the video decoder gave its last picture after the end of the input
    int audio_busy;    // the audio decode thread holds a packet or its buffer's pieces
    int fps;
    int64_t video_position;
    void* held_frame;
    int show_one_frame;
    int64_t audio_clock;
    int audio_missing; // the audio output thread's own: no device opened, so audio does not lead the clock
    int audio_queued;  // buffers queued in the audio device
    int buffered_mark1, buffered_mark2;
    int64_t duration;
    int64_t downloaded;
    int64_t buffered_position;
    int callback_result;
    int initial_buffering;

    // Open record.
    ezv_open_record record;
    uint64_t record_token;
    int has_record;

    // Media and clocks.
    char extension[12];
    int allow_buffering;
    int not_network;
    int close_result;
    int network_hardware;
    int clock_resync;
    int64_t clock_base;
    int64_t stall_start;
    int state_before_buffering;
    int last_posted;
    int prev_command, command;
    int64_t resume_time, pause_time, paused_total;
    int state_before_seek;
    int notify_workers;
    float effects[4];

    // Queues.
    ezv_queue* commands;
    ezv_queue* video_packets;
    ezv_queue* audio_packets;
    ezv_queue* subtitle_packets;
    ezv_queue* video_frames;
    ezv_queue* audio_buffers;
    ezv_queue* frame_pool;

    // Statistics.
    uint32_t report[18];
    int64_t open_time, seek_time, stall_timer, last_stall_end;

    // Callbacks.
    ezv_callback command_callbacks[EZV_COMMAND_CALLBACKS];
    ezv_callback render_callbacks[EZV_RENDER_CALLBACKS];
    ezv_callback buffering_callback;
    ezv_callback subtitle_callbacks[EZV_SUBTITLE_CALLBACKS];

    // Background handshake (shared).
    int render_allowed;
    int ack;
    int rendering_now;
    int background_state;

    // Decoder drops and subtitles.
    int dropped_frames, drop_limit;
    int subtitle_type;
    int subtitle_kind;
    int subtitle_request_pending;
    int subtitle_output;
    ezv_subtitle_selection subtitle_selection;
    // The text of the last subtitle frame handed out, copied under the
    // subtitle mutex: the subtitle thread frees its own items on a seek.
    char* subtitle_text;
    int subtitle_text_size;

    int suspended;
};

// Process-wide engine state.
extern int ezv_app_active;
extern int ezv_output_format;
extern int ezv_screen_long_side;
extern float ezv_effect_values[4];
extern int ezv_read_abort;
extern int ezv_last_result;
extern ezv_play_summary ezv_summary;

// State changes, always through here: the old state becomes the previous one.
void ezv_set_state(ezv_player_instance* inst, int state);
const char* ezv_state_name(int state);
// Raises a command callback: the result goes to the last and callback results first.
void ezv_raise(ezv_player_instance* inst, int index, int result);
void ezv_render(ezv_player_instance* inst, int index, void* record);
// The decoder once its open has succeeded, else null (its figures are read only then).
void* ezv_opened_decoder(ezv_player_instance* inst);
// Sends a decoder control code under the instance mutex.
void ezv_control_decoder(ezv_player_instance* inst, int code);
// Network reader's refill size through the instance's source.
int ezv_set_read_chunk(ezv_player_instance* inst, int bytes);
// Buffered percent and position as the queries compute them (caller holds mutex).
int ezv_buffered_percent_locked(ezv_player_instance* inst);
int64_t ezv_buffered_position_locked(ezv_player_instance* inst, int use_bitrate);

// The control thread (started by create) and the slot's end.
void* ezv_control_main(void* arg);
// Zeroes the slot under the slot lock and keeps the control thread that
// ends with it for a join (the next create in the slot, or the shutdown):
// after this the control thread touches nothing of the engine.
void ezv_engine_release_slot(ezv_player_instance* inst, ezv_thread* control);
void ezv_engine_mark_ended(void);
// The instance whose byte source or decoder is handle, NULL for none.
ezv_player_instance* ezv_engine_find_by_handle(void* handle);
// Stores the instance's URL under the slot lock (queries read it there).
void ezv_engine_set_url(ezv_player_instance* inst, const char* url);
// Takes the source or decoder handle under the instance mutex.
void ezv_engine_set_handles(ezv_player_instance* inst, void* decoder, void* source);
// Under the slot lock: destroys the instance and subtitle mutexes and drops the open record.
void ezv_engine_drop_locks(ezv_player_instance* inst);
void ezv_engine_set_subtitle_mutex(ezv_player_instance* inst, ezv_mutex* mutex);
ezv_thread* ezv_engine_take_search_thread(ezv_player_instance* inst);  // NULL when none

// Workers.
int ezv_worker_start(ezv_player_instance* inst, int kind);
void ezv_broadcast(ezv_player_instance* inst, int code);
void ezv_send_worker(ezv_player_instance* inst, int kind, int code);
// A worker's sleep of up to us; a message or a flush request ends it at once.
void ezv_worker_nap(ezv_worker* w, int64_t us);
void ezv_flush_handshake(ezv_player_instance* inst);
void ezv_workers_join(ezv_player_instance* inst);
void ezv_buffering_start(void* handle, int* seconds);
void ezv_buffering_end(void* handle);
void ezv_free_queues(ezv_player_instance* inst);
// The decoder's frame-buffer request: a buffer of the instance's pool, NULL when none is free.
void* ezv_request_frame_buffer(void* instance, void** out);
