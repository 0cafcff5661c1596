// The common head of every data pipe (peer, HTTP and FTP). The connection
// manager reads its state and speeds, the dispatcher reads and writes its
// ranges, and the pipe itself keeps its current range and the ranges still to
// fetch. Every range is a zs_range in data units; ranges handed in and out pass
// through the interface record's two conversions (a plain copy here).
// Runs on the kernel thread only. Int results are 0 or a range-list error.
#pragma once

#include <cstdint>

#include "platform/zs_range.h"

struct DK_RESOURCE;
struct DK_DATA_MANAGER;
struct DK_DATA_MANAGER_IF;
struct DK_TASK;

enum dk_data_pipe_type {
    DK_PIPE_P2P = 201,
    DK_PIPE_HTTP = 202,
    DK_PIPE_FTP = 203,
};

enum dk_data_pipe_state {
    DK_PIPE_STATE_NEW = 0,
    DK_PIPE_STATE_CONNECTING = 1,
    DK_PIPE_STATE_CONNECTED = 2,    // no pipe type sets it
    DK_PIPE_STATE_WAITING = 3,      // peer pipes: connected but choked
    DK_PIPE_STATE_DOWNLOADING = 4,
    DK_PIPE_STATE_FAILED = 5,
};

#define DK_PIPE_NO_DATA_TIME 0xFFFFFFFFu  // last_data_time before any data

struct DK_DATA_PIPE {
    uint32_t type;                 // dk_data_pipe_type
    uint32_t state_time;           // zs_time_ms of the last state change (set by the pipe)
    uint32_t speed;                // bytes per second, from the pipe's speed update
    uint32_t ranking_speed;        // speed by which the connection manager orders pipes
    uint32_t slow_strikes;         // speed tests survived while slow
    uint32_t max_speed;            // best speed seen
    uint32_t range_capable;        // 1: may be given a range that starts anywhere
    uint32_t range_closing;        // 1: a pipe with a current range gets no further range on request
    uint32_t state;                // dk_data_pipe_state
    zs_range_list available;       // ranges the source can serve
    zs_range_list download;        // ranges still to fetch
    zs_range current;              // range being fetched now; num 0 when none
    zs_range correction;           // damaged range to fetch again; num 0 when none
    uint32_t cancel;               // the current range is no longer wanted
    uint32_t reserved_flag;        // 0 after init
    void* reserved_pointer;        // null after init
    uint32_t wait_buffer;          // waits for a free receive buffer
    uint32_t last_data_time;       // zs_time_ms of the last data, DK_PIPE_NO_DATA_TIME at start
    DK_RESOURCE* resource;         // the source it downloads from
    DK_DATA_MANAGER_IF* interface; // its connection manager's interface record, or null
    DK_DATA_MANAGER* owner;        // the task's data manager
    uint32_t type_word0;           // free for the pipe type, 0 after init
    uint32_t type_word1;           // free for the pipe type, 0 after init
};

int dk_data_pipe_init(DK_DATA_PIPE* pipe, uint32_t type, DK_RESOURCE* resource, DK_DATA_MANAGER* owner);
int dk_data_pipe_uninit(DK_DATA_PIPE* pipe);

int dk_data_pipe_set_wait_buffer(DK_DATA_PIPE* pipe, uint32_t flag);
uint32_t dk_data_pipe_get_wait_buffer(const DK_DATA_PIPE* pipe);
int dk_data_pipe_attach_data_manager(DK_DATA_PIPE* pipe, DK_DATA_MANAGER_IF* record);
int32_t dk_data_pipe_get_file_index(const DK_DATA_PIPE* pipe);  // -1 without record

int dk_data_pipe_get_downloading_range(DK_DATA_PIPE* pipe, zs_range* out);  // empty when none
int dk_data_pipe_set_downloading_range(DK_DATA_PIPE* pipe, const zs_range* range);
int dk_data_pipe_clear_downloading_range(DK_DATA_PIPE* pipe);

int dk_data_pipe_add_available_range(DK_DATA_PIPE* pipe, const zs_range* range);  // merging
uint32_t dk_data_pipe_available_range_count(const DK_DATA_PIPE* pipe);
int dk_data_pipe_clear_available_ranges(DK_DATA_PIPE* pipe);

int dk_data_pipe_add_download_range(DK_DATA_PIPE* pipe, const zs_range* range);
uint32_t dk_data_pipe_download_range_count(const DK_DATA_PIPE* pipe);
int dk_data_pipe_clear_download_ranges(DK_DATA_PIPE* pipe);
int dk_data_pipe_get_first_download_range(DK_DATA_PIPE* pipe, zs_range* out);  // empty when none
int dk_data_pipe_delete_download_range(DK_DATA_PIPE* pipe, const zs_range* range);
// download = download intersected with available.
int dk_data_pipe_clip_download_ranges(DK_DATA_PIPE* pipe);

// The owner's kernel task when the pipe has an interface record of kind 0, else null.
DK_TASK* dk_data_pipe_get_task(const DK_DATA_PIPE* pipe);
