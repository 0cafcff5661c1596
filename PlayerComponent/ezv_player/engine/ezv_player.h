// The player engine's public interface. An owner initialises the engine once,
// creates an instance (one lives at a time), installs its callbacks, opens a
// URL or an open record and drives it with play, pause, seek and close. Each
// of these only posts a command to the instance's control thread and returns
// at once; outcomes arrive through the callbacks, on the engine's threads.
#pragma once

#include <stdint.h>

#include "decoder/ezv_decoder.h"
#include "source/ezv_source.h"
#include "subtitle/ezv_subtitle.h"

// Results of the public operations (0 success; the decoder's open errors
// EZV_ERR_OPEN_INPUT and EZV_ERR_NO_STREAM pass through unchanged).
enum {
    EZV_OK = 0,
    EZV_FAILED = 1,                 // unknown id, index out of range, not posted, busy
    EZV_ERR_IO_TASK_FAILED = 260,   // the network source's download task failed
    EZV_ERR_BAD_INDEX = 516,        // render-callback index above 29
    EZV_ERR_NOT_AVAILABLE = 517,    // a query has no answer yet
};

// Play states.
enum {
    EZV_STATE_NONE = 0,
    EZV_STATE_READY = 3,
    EZV_STATE_PLAYING = 4,
    EZV_STATE_PAUSED = 5,
    EZV_STATE_OPENING = 11,
    EZV_STATE_BUFFERING = 12,
    EZV_STATE_ENDED = 13,
    EZV_STATE_CLOSING = 14,
    EZV_STATE_SEEKING = 15,
    EZV_STATE_CLOSED = 16,
};

// Commands, and the command-callback indexes of the events they raise.
enum {
    EZV_CMD_OPEN = 2,
    EZV_CMD_CLOSE = 3,
    EZV_CMD_PLAY = 4,
    EZV_CMD_PAUSE = 5,
    EZV_CMD_SEEK = 6,
    EZV_CMD_STOP = 7,
    EZV_CMD_EFFECT = 8,
    EZV_CB_WILL_CLOSE = 9,
    EZV_CB_PLAY_EOF = 10,
    EZV_CB_PLAYING_ERROR = 11,
    EZV_CB_IO_TASK_FAILED = 12,
    EZV_COMMAND_CALLBACKS = 13,
    EZV_CMD_REOPEN_AUDIO = 14,
    EZV_CMD_SUSPEND = 15,
    EZV_CMD_RESUME = 16,
};

// Render-callback indexes.
enum {
    EZV_RDR_VIDEO = 4,
    EZV_RDR_VIDEO_EFFECT = 6,
    EZV_RDR_AUDIO_OPEN = 12,
    EZV_RDR_AUDIO_CLOSE = 13,
    EZV_RDR_AUDIO_RENDER = 14,
    EZV_RDR_AUDIO_FLUSH = 15,
    EZV_RDR_AUDIO_REPLAY = 16,
    EZV_RDR_AUDIO_PAUSE = 17,
    EZV_RDR_AUDIO_GET_TIMESTAMP = 18,
    EZV_RDR_AUDIO_GET_FRAME_COUNT = 19,
    EZV_RDR_AUDIO_GET_PLAY_STATE = 20,
    EZV_RDR_AUDIO_SET_VOLUME = 21,
    EZV_RDR_PLAY_SUMMARY = 22,
    EZV_RENDER_CALLBACKS = 30,
};

// Subtitle-callback indexes.
enum { EZV_SUB_FOUND = 0, EZV_SUB_LOAD = 1, EZV_SUB_UNLOAD = 2, EZV_SUBTITLE_CALLBACKS = 3 };

typedef void (*ezv_command_fn)(void* user, int id, int result);
typedef void (*ezv_render_fn)(void* user, int id, void* record);
typedef void (*ezv_buffering_fn)(void* user, int id, int buffering);  // 1 starts, 0 ends
typedef void (*ezv_subtitle_fn)(void* user, int id, void* arg);

// The record of the audio render callbacks.
typedef struct ezv_audio_buffer {
    uint8_t* data;
    int length;
    int64_t time;        // microseconds; -1 from the timestamp callback: none
    int queued;          // filled by EZV_RDR_AUDIO_GET_FRAME_COUNT
    int result;          // open: nonzero success; render: nonzero failure
    int play_state;      // filled by EZV_RDR_AUDIO_GET_PLAY_STATE; 1 playing
} ezv_audio_buffer;

// What one playback was, handed to EZV_RDR_PLAY_SUMMARY at close.
typedef struct ezv_play_summary {
    int opened;              // 1 after an open
    char video_size[32];     // "%dx%d"
    char video_decoder[64];
    int key_interval;
    char container[32];
    int play_time;           // seconds of play; the open time's low 32 bits until close
    int position;            // seconds
    int duration;            // seconds
    int result;              // close result
} ezv_play_summary;

// Lifecycle and control.
int ezv_player_preinit(int value);
int ezv_player_global_init(const char* dir);
int ezv_player_set_app_active_flag(int active);
int ezv_player_is_app_active(void);
int ezv_player_set_app_active(int active);
int ezv_player_create(int* out_id);
int ezv_player_open(int id, const char* url);
int ezv_player_open_with_record(int id, const ezv_open_record* record);
int ezv_player_play(int id);
int ezv_player_pause(int id);
int ezv_player_seek(int id, int seconds);
int ezv_player_close(int id);
// The engine's end, before the process exits: closes every instance not yet
// closing, waits until each has closed and joins its control thread.
int ezv_player_shutdown(void);
int ezv_player_suspend(int id);
int ezv_player_resume(int id);
int ezv_player_reopen_audio(int id);
int ezv_player_reopen_audio_all(int flag);
void ezv_player_start_vod_task(int id, int* out);
void ezv_player_set_reader_active(int id, int active);
int ezv_player_set_read_chunk(int id, int bytes);

// Callback installation; a null function clears the entry.
int ezv_player_set_command_callback(int id, int index, ezv_command_fn fn, void* user);
int ezv_player_set_buffering_callback(int id, ezv_buffering_fn fn, void* user);
int ezv_player_set_render_callback(int id, int index, ezv_render_fn fn, void* user);
int ezv_player_set_subtitle_callback(int id, int index, ezv_subtitle_fn fn, void* user);

// Queries.
int ezv_player_get_state(int id, int* out);
int ezv_player_get_position(int id, int64_t* out);  // whole seconds
int ezv_player_get_duration(int id, int64_t* out);  // whole seconds
int ezv_player_get_video_frame_info(int id, ezv_video_frame_info* out);
int ezv_player_get_video_width(int id, int* out);
int ezv_player_get_video_height(int id, int* out);
int ezv_player_get_audio_frequency(int id, int* out);
int ezv_player_get_audio_channels(int id, int* out);
int ezv_player_get_video_format(int* out);
int ezv_player_get_decoder_status(int* out);
int ezv_player_get_download_rate(int id, int* out);
int ezv_player_get_buffered_percent(int id, int* out);
int ezv_player_get_buffered_position(int id, int64_t* out);
int ezv_player_is_downloaded(int id, int* out);
int ezv_player_last_result(void);
const ezv_play_summary* ezv_player_play_summary(void);

// Subtitles.
int ezv_player_start_subtitle_search(int id, int arg);
int ezv_player_load_subtitle(int id, const ezv_subtitle_selection* selection);
int ezv_player_unload_subtitle(int id);
int ezv_player_set_subtitle_style(int id, const void* style);
// Fills the caller's record for the video position; 1 when it has content.
// A text is the instance's copy, valid until the next request for the
// instance or its close; a picture is the record's own buffer.
int ezv_player_get_subtitle_frame(int id, ezv_subtitle_frame* out);
int ezv_player_get_subtitle_type(int id);
