// Dispatcher: one per download task. It decides which part of the file each
// data pipe fetches. A periodic timer runs a pass every
// dispatcher.dispatcher_time_interval_s seconds: the connection manager's tick
// first, then ranges for the task's pipes. Between passes a pipe that ran out
// of work asks through its interface and gets a range at once.
//
// Four regimes: the file size is unknown (one open-ended range on one server
// pipe); the task's data was reset (only the origin's pipes take part);
// video-on-demand range mode (shares limited by each pipe's speed, the play
// position first); the normal download. Outside the unknown-size regime,
// ranges that failed their hash check come first. Everything is counted in
// data units (zs_range).
//
// Kernel thread only; nothing is locked.
#pragma once

#include <cstdint>

#include "kernel/data/dk_data_manager.h"
#include "platform/zs_device_op.h"
#include "platform/zs_range.h"

struct DK_CONNECT_MANAGER;
struct DK_DATA_PIPE;

enum {
    DK_DISPATCH_TIMER_DEVICE = 10,     // device id of the periodic timer
    DK_DISPATCH_ONESHOT_DEVICE = 11,   // device id of the next-loop pass
    DK_DISPATCH_NONE = 0xFFFFFFFFu,    // play position and time when none
    DK_DISPATCH_SLOW_SPEED = 2048,     // bytes per second at or below which a video pipe is slow
};

// "dispatcher." settings, read once at module start.
struct DK_DISPATCHER_SETTINGS {
    int32_t dispatcher_time_interval_s;   // seconds between passes
    int32_t min_dispatch_block_num;       // smallest share in units
    int32_t min_alloc_dispatch_item_num;  // dispatch items kept ready
    int32_t vod_once_alloc_time;          // seconds of download a video share may cover
    int32_t vod_first_wait_time;          // play position refreshed after interval x this
    int32_t max_wait_time;                // seconds without data after which a pipe gets no more work
    int32_t share_align_units;            // outside video mode ranges are split at multiples of this (1: anywhere)
};

struct DK_DISPATCHER {
    DK_DATA_MANAGER* dm;          // the task's data side, or null
    DK_CONNECT_MANAGER* cm;       // the task's connection manager
    uint32_t reserved;            // 0
    zs_range_list started;        // handed out since the last pass began (mostly first units)
    zs_range_list crowded;        // start units where more than two pipes begin
    zs_range_list duplicate;      // play-start units given to a further pipe
    zs_range_list play_start;     // first unit of each range handed out in video mode
    uint32_t pipe_total;          // working and idle pipes of a video pass
    uint32_t play_pos;            // first needed unit a pipe was given, DK_DISPATCH_NONE when none
    uint32_t play_time;           // ms when it was set, DK_DISPATCH_NONE when none
    uint32_t timer_id;            // periodic timer, 0 when none
    uint32_t oneshot_id;          // next-loop timer, 0 when none
};

int dk_dispatcher_module_init();
int dk_dispatcher_module_uninit();
int dk_dispatcher_read_settings();
const DK_DISPATCHER_SETTINGS* dk_dispatcher_settings();

// dm may be null: the dispatcher then sees an empty file of unknown size.
int dk_dispatcher_init(DK_DISPATCHER* d, DK_DATA_MANAGER* dm, DK_CONNECT_MANAGER* cm);
int dk_dispatcher_uninit(DK_DISPATCHER* d);
// Allocates and initialises a dispatcher; destroy stops and frees it.
int dk_dispatcher_create(DK_CONNECT_MANAGER* cm, DK_DATA_MANAGER* dm, DK_DISPATCHER** out);
int dk_dispatcher_destroy(DK_DISPATCHER* d);
// Periodic timer and a pass at once; stop cancels both timers.
int dk_dispatcher_start(DK_DISPATCHER* d);
int dk_dispatcher_stop(DK_DISPATCHER* d);
// A pass on the next loop of the kernel thread (once while pending).
int dk_dispatcher_schedule(DK_DISPATCHER* d);
int dk_dispatcher_timer_callback(zs_device_op* op, int result, int repeat, uint32_t elapsed_ms, uint32_t msg_id);

// One pass: the connection manager's tick, then the regime's ranges.
int dk_dispatcher_dispatch(DK_DISPATCHER* d);
// Work for one pipe that asked for it.
int dk_dispatcher_request_for_pipe(DK_DISPATCHER* d, DK_DATA_PIPE* pipe);
// Hands a range to a pipe: 1 taken (also for nothing to give), 0 refused.
int dk_dispatcher_assign(DK_DATA_PIPE* pipe, const zs_range* range);
