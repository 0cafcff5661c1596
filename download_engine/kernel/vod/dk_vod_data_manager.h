// Video-on-demand data manager: serves the player's reads of a task that is
// still downloading. Each playing task has a play context with a cache of
// file data (one preallocated region cut into blocks by size class). A 30 ms
// step moves the play window ahead of the play position, tells the task's
// data manager which ranges to fetch next, fills the cache from data in memory
// and from the data file, answers a pending read once its bytes are cached,
// pauses the other tasks while too little lies ahead, and keeps the buffering
// statistics reported when the play ends. A task whose data is complete is
// served straight from its data file (local-file mode).
//
// The task side (task lookup, content-delivery use, pausing the other tasks,
// the reporter) is reached through DK_VOD_HOST, installed at kernel start;
// the clock, timers and read answers default to the kernel frame's. The task
// side lives in a unit of its own because the task's and the data manager's
// headers cannot meet in one file.
//
// Kernel thread only; nothing is locked. A pending read never holds the
// kernel call mutex: its caller sleeps on the read's own semaphore.
#pragma once

#include <atomic>
#include <cstdint>

#include "kernel/data/dk_data_buffer.h"
#include "kernel/dk_kernel_types.h"
#include "kernel/dk_kernel_call.h"
#include "platform/zs_list.h"
#include "platform/zs_range.h"

struct DK_TASK;
struct DK_DATA_MANAGER;
struct DK_DATA_MANAGER_HOOKS;

enum {
    DK_VOD_CONTEXT_COUNT = 10,          // play contexts
    DK_VOD_POSITION_ENTRIES = 2,        // download-position table
    DK_VOD_STEP_MS = 30,                // window step period
    DK_VOD_STEP_DEVICE = 100,           // device id of the step timer
    DK_VOD_WAIT_DEVICE = 101,           // device id of a pending read's wait timer
    DK_VOD_DEFAULT_CACHE_UNITS = 1280,  // 10 MiB with 8 KiB units
    DK_VOD_MIN_CACHE_BYTES = 2097152,
    DK_VOD_MAX_HEADER_UNITS = 30,
    DK_VOD_MAX_READING_UNITS = 10,      // data-file reads in flight per play
    DK_VOD_STALL_AFTER_MS = 30000,      // a read pending this long starts a stall
    DK_VOD_LOCAL_BIT_RATE = 524288,     // bit rate answered in local-file mode
    DK_VOD_BLOCK_CLASSES = 10,          // cache block size classes, 1..10 units
    DK_VOD_FILL_DATA = 1,               // DK_VOD_BLOCK.fill: data present
    DK_VOD_FILL_READING = 2,            //   waiting for a data-file read
    DK_VOD_BUFFER_NONE = 4,             // buffering kinds
    DK_VOD_BUFFER_STARTUP = 1,
    DK_VOD_BUFFER_STALL = 2,
    DK_VOD_BUFFER_SEEK = 3,
    DK_PLAY_STAT_WORDS = 18,
};

// A player's read, as the kernel interface hands it over. The module keeps a
// copy; buffer and message stay valid until the read is answered, exactly once.
struct DK_VOD_REQUEST {
    DK_CALL_MESSAGE* message;     // answered with the read's result
    uint32_t task_id;
    uint64_t position;
    uint64_t length;
    void* buffer;
    int32_t wait_ms;              // 1..50, or 0 or less for no limit
    // Set: the read is answered as soon as its first bytes are there, with the
    // checked run of them from the position on (at most length), counted here.
    uint64_t* answered;
    // Set (for a whole read): the checked run of bytes from the position on is
    // copied into the buffer as it grows, counted here, and the caller is woken
    // (DK_VOD_HOST.show) while the read goes on waiting for the rest.
    std::atomic<uint64_t>* shown;
};

// What the module needs to know of a task.
struct DK_VOD_TASK_INFO {
    uint32_t task_id;
    uint8_t task_key[20];         // MD5 of URL, cid, gcid
    DK_DATA_MANAGER* data_manager;
    uint32_t download_task;       // 1 for a download task (the only kind that plays)
    uint32_t failed;              // 1 when the task has failed
    uint32_t speed;               // bytes per second, all pipes
    uint32_t cdn_speed;           // bytes per second of the content-delivery pipes
    uint64_t file_size;           // reported file size
    uint64_t received_bytes;      // reported received bytes
};

// The task side and the kernel services, each replaceable.
struct DK_VOD_HOST {
    int (*find_task)(uint32_t task_id, DK_TASK** out);          // 0 or the task manager's code
    int (*task_info)(DK_TASK* task, DK_VOD_TASK_INFO* out);
    void (*set_cdn_use)(DK_TASK* task, int on);
    void (*set_others_paused)(DK_TASK* task, int pause);
    void (*set_last_play_end)(DK_TASK* task, uint32_t seconds);
    int (*report_play_stat)(DK_TASK* task, const int32_t* stat);   // DK_PLAY_STAT_WORDS words
    uint32_t (*now_ms)();
    uint32_t (*now_s)();                                          // interval-clock seconds (zs_steady_time)
    // A timer that calls dk_vod_on_timer(device_id, user) on the kernel
    // thread, repeat times (-1 forever); cancel stops it.
    int (*start_timer)(uint32_t interval_ms, int16_t repeat, uint32_t device_id, void* user, uint32_t* out_id);
    int (*cancel_timer)(uint32_t timer_id);
    void (*answer)(DK_CALL_MESSAGE* message, int result);         // wakes the reader
    void (*show)(DK_CALL_MESSAGE* message);                       // wakes it for bytes shown, not answered
};

// One cache block: the data of one unit.
struct DK_VOD_BLOCK {
    zs_range range;               // the unit
    uint32_t data_length;         // bytes of data (short only at the end of the file)
    uint32_t buffer_length;       // bytes of the buffer (its size class)
    uint8_t* buffer;              // inside the cache region
    uint32_t fill;                // DK_VOD_FILL_*
    DK_RANGE_DATA_BUFFER record;  // the block as a receive record, lent to block verification
};

struct DK_VOD_CONTEXT {
    uint32_t step_timer;          // timer id of the 30 ms step, 0 when none
    zs_list blocks;               // DK_VOD_BLOCK*, sorted by unit
    zs_range_list cached;         // units present in the cache
    zs_range_list header;         // header and index ranges of the media
    zs_range_list reading;        // units being read from the data file
    zs_range applied_window;      // download range last given to the data manager
    zs_range window;              // window of the current step
    uint64_t play_position;       // byte position of the last read request
    DK_TASK* task;                // bound task, null when unbound
    uint32_t task_id;             // owner's id (kept after unbinding unless the cache was dropped)
    uint8_t task_key[20];         // owner's task key
    uint32_t in_use;              // 1 while the context is taken
    uint32_t read_pending;        // 1 while a read waits
    uint64_t read_position;       // of the pending or last read
    uint64_t read_length;
    uint32_t bit_rate;            // bits per second, 0 until known
    DK_VOD_REQUEST read;          // the pending read (valid while read_pending)
    uint64_t read_ready_end;      // the end of the bytes it is answered with, once ready
    uint32_t wait_timer;          // timer id of the pending read's wait value, 0 when none
    uint32_t request_time;        // ms of the pending read
    uint32_t first_request_time;  // ms of the first request at this position
    uint32_t buffering;           // 1 during a buffering period
    uint32_t others_paused;       // 1 while the other tasks are paused for this play
    uint32_t buffering_kind;      // DK_VOD_BUFFER_*
    uint32_t buffering_start;     // interval-clock seconds (host now_s)
    uint32_t play_start;          // interval-clock seconds (host now_s); 0 not started
    uint32_t startup_time;        // seconds of the start-up buffering
    uint32_t seek_count, seek_total;
    uint32_t stall_count, stall_total, longest_stall, shortest_stall;
    uint32_t stall_histogram[6];  // <60 s, 60-119, 120-359, 360-599, 600-899, 900 and more
    uint32_t cdn_stops;           // times the pausing decision went off
    uint32_t player_value;        // word 17 of the player's record
    uint64_t cached_end_marker;   // end of the cached data seen from the read position
};

// Module start and stop: settings "vod.window_num_to_move" (5) and
// "vod.min_down_window" (2), tenths of the window; uninit answers every read
// still pending with DK_VOD_ERR_SUPERSEDED and frees the cache region.
int dk_vod_module_init();
int dk_vod_module_uninit();
// Copies the host; its null entries keep the defaults (no task; frame clock,
// timers and dk_call_answer). null restores every default.
void dk_vod_set_host(const DK_VOD_HOST* host);

// Handlers of the kernel interface calls of the same names, on the kernel thread.
int dk_vod_read_file_handler(const DK_VOD_REQUEST* read);  // 0: taken, answered now or later; else answer with it
int dk_vod_read(const DK_VOD_REQUEST* read);       // the cached path (no local-file check)
int dk_vod_end_read_handler(uint32_t task_id, uint64_t keep);  // see dk_vod_end_read
int dk_vod_end_play(uint32_t task_id, int keep_cache);
int dk_vod_stop_task_handler(uint32_t task_id);
int dk_vod_get_buffer_percent_handler(uint32_t task_id, int32_t* out);
int dk_vod_get_download_position_handler(uint32_t task_id, uint64_t* out);
int dk_vod_get_bitrate_handler(uint32_t task_id, int32_t* out);
int dk_vod_is_download_finished_handler(uint32_t task_id, int32_t* out);
int dk_vod_report_handler(uint32_t task_id, const int32_t* report);
int dk_vod_set_buffer_time_handler(int32_t seconds);
int dk_vod_set_cache_size_handler(uint32_t bytes);
uint32_t dk_vod_active_count();

// Hooks for the data manager (play-only tasks and failed blocks).
int dk_vod_put_data(DK_TASK* task, const DK_RANGE_DATA_BUFFER* record);  // 0 copied or already cached
void dk_vod_take_records(DK_TASK* task, zs_list* records, zs_list* taken);
int dk_vod_get_buffered(DK_TASK* task, zs_range range, zs_list* out);    // DK_VOD_ERR_NO_CONTEXT, DK_VOD_ERR_NOT_CACHED or 0
void dk_vod_on_block_failed(DK_TASK* task, zs_range range);
// A record arrives for the data manager: the units of it inside the play
// window are copied into the cache now, before the data may leave memory for
// the data file, and a pending read that became ready is answered without
// waiting for the next step. A verified hash block may make it ready too.
void dk_vod_on_data_received(DK_TASK* task, const DK_RANGE_DATA_BUFFER* record);
void dk_vod_on_block_verified(DK_TASK* task, zs_range block);

// The window of a step.
int dk_vod_find_context(uint32_t task_id, int bind, DK_VOD_CONTEXT** out);
int dk_vod_window_step(DK_VOD_CONTEXT* ctx, int forced);
void dk_vod_on_timer(uint32_t device_id, void* user);
// Media bytes per second: from the bit rate, else by file size.
uint32_t dk_vod_bytes_per_second(uint32_t bit_rate, uint64_t file_size);
// Window length in bytes: min(60 s of media, cache - 10 units) less the
// header bytes, the header counted at most at half of that.
uint64_t dk_vod_window_budget(uint64_t bytes_per_second, uint64_t cache_bytes, uint64_t header_bytes);
// The byte span to fetch next, from the cached end (r: media bytes per second).
struct DK_VOD_SPAN {
    uint64_t position;
    uint64_t length;
};
DK_VOD_SPAN dk_vod_download_range(uint64_t play_position, uint64_t cached_end, uint64_t window_end, uint64_t r,
                                  uint32_t buffer_time_s, uint64_t cache_bytes, int play_only, uint32_t block_size);

// Cache region: blocks of n bytes (ceil(n / unit) units, class 1..10).
int dk_vod_cache_alloc(uint32_t bytes, uint8_t** out, uint32_t* out_length);  // DK_ERR_BUFFER_SIZE, ZS_ERR_NO_MEMORY, DK_ERR_BUFFER_LIMIT
void dk_vod_cache_free(uint8_t* buffer, uint32_t length);
uint32_t dk_vod_cache_units_out();   // units handed out
int dk_vod_cache_exists();
