// The common head of every data pipe (peer, HTTP and FTP). The connection
// manager reads its state and speeds, the dispatcher reads and writes its
// ranges, and the pipe itself keeps its current range and the ranges still to
// fetch. Every range is a zs_range in data units; ranges handed in and out pass
// through the interface record's two conversions (a plain copy here).
// Runs on the kernel thread only. Int results are 0 or a range-list error.
#pragma once

#include <cstdint>

#include "kernel/data/dk_data_buffer.h"
#include "platform/zs_range.h"

struct DK_RESOURCE;
struct DK_DATA_MANAGER;
struct DK_DATA_PIPE;
struct DK_FM_FILE;
struct DK_TASK;

typedef void (*dk_fm_read_callback)(DK_FM_FILE* file, void* user_data, DK_RANGE_DATA_BUFFER* record, int result,
                                    uint32_t bytes);

// The owner record. Every pipe reaches its owner through it; one per owner
// (each connection manager holds one and hands its address to its pipes). Two
// owners fill its table: a kernel task (its data manager and dispatcher,
// dk_task.cpp) and the standalone HTTP client (services/dk_http_client.cpp).
// The table has twelve entries in a fixed order; the first argument is always
// the pipe.

enum dk_data_pipe_result {
    DK_ERR_PIPE_NO_OWNER = 7174,  // the pipe has no owner record, or its owner lacks the entry asked for
};

enum {
    DK_IF_KIND_TASK = 0,      // owner kind of every record in this system
    DK_IF_KIND_NONE = 6,      // what a pipe without record reports
    DK_IF_ENTRY_COUNT = 12,
    DK_FILE_INDEX_SELF = -1,  // file index of a manager's own record
};

// The twelve operations, in table order. Ranges are zs_range in data units; a
// count of all ones reaches to the end of the file. Buffer slots are cleared
// by the callee when it takes the buffer over.
struct DK_DATA_MANAGER_IF_TABLE {
    int (*change_ranges)(DK_DATA_PIPE* pipe, const zs_range* range, int cancel);  // hand the pipe a new range
    int (*range_out)(const DK_DATA_PIPE* pipe, const zs_range* stored, zs_range* out);
    int (*range_in)(const DK_DATA_PIPE* pipe, const zs_range* range, zs_range* out);
    uint64_t (*get_file_size)(DK_DATA_PIPE* pipe);               // 0 while unknown
    int (*set_file_size)(DK_DATA_PIPE* pipe, uint64_t size);     // 0 taken, DK_ERR_SMALL_SIZE not now, else refused
    int (*alloc_buffer)(DK_DATA_PIPE* pipe, uint8_t** out_buffer, uint32_t* length);  // DK_ERR_BUFFER_SIZE, DK_ERR_BUFFER_LIMIT
    int (*free_buffer)(DK_DATA_PIPE* pipe, uint8_t** slot, uint32_t length);
    int (*put_data)(DK_DATA_PIPE* pipe, const zs_range* range, uint8_t** slot, uint32_t data_length,
                    uint32_t buffer_length, DK_RESOURCE* resource);
    // Reads stored bytes into record (its range and buffer); -1 when it cannot.
    int (*read_data)(DK_DATA_PIPE* pipe, DK_RANGE_DATA_BUFFER* record, dk_fm_read_callback callback, void* user_data);
    int (*request_ranges)(DK_DATA_PIPE* pipe);                   // ask the dispatcher for work
    int (*check_file_suffix)(DK_DATA_PIPE* pipe);                // 0 none, 1 known suffix, 2 other
    zs_range_list* (*get_verified_ranges)(DK_DATA_PIPE* pipe);   // null without owner
};

struct DK_DATA_MANAGER_IF {
    int32_t kind;                            // DK_IF_KIND_TASK
    int32_t file_index;                      // -1 for a manager's own file
    int32_t reserved;                        // 0
    const DK_DATA_MANAGER_IF_TABLE* table;   // the operations, or null
};

int dk_data_manager_if_record_init(DK_DATA_MANAGER_IF* record, int32_t kind, int32_t file_index, int32_t reserved,
                                   const DK_DATA_MANAGER_IF_TABLE* table);
int32_t dk_data_manager_if_get_file_index(const DK_DATA_MANAGER_IF* record);  // -1 without record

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

// Calls a pipe makes on its owner through its record (DK_DATA_MANAGER_IF).
// Handing data, setting the size, reading and asking for work need an owner:
// without a record or entry they log to the urgent log and answer
// DK_ERR_PIPE_NO_OWNER (put_data then gives the buffer back to the pool).
// Buffers without an owner come straight from the receive-buffer pool
// (dk_data_buffer_alloc, same codes 6145 and 6146); the queries answer
// "unknown" (size 0, no suffix, no verified ranges); ranges convert as copies.
int dk_data_pipe_change_ranges(DK_DATA_PIPE* pipe, const zs_range* range, int cancel);
int dk_data_pipe_range_out(const DK_DATA_PIPE* pipe, const zs_range* stored, zs_range* out);
int dk_data_pipe_range_in(const DK_DATA_PIPE* pipe, const zs_range* range, zs_range* out);
uint64_t dk_data_pipe_get_file_size(DK_DATA_PIPE* pipe);
int dk_data_pipe_set_file_size(DK_DATA_PIPE* pipe, uint64_t size);
int dk_data_pipe_alloc_buffer(DK_DATA_PIPE* pipe, uint8_t** out_buffer, uint32_t* length);
int dk_data_pipe_free_buffer(DK_DATA_PIPE* pipe, uint8_t** slot, uint32_t length);
int dk_data_pipe_put_data(DK_DATA_PIPE* pipe, const zs_range* range, uint8_t** slot, uint32_t data_length,
                          uint32_t buffer_length, DK_RESOURCE* resource);
int dk_data_pipe_read_data(DK_DATA_PIPE* pipe, DK_RANGE_DATA_BUFFER* record, dk_fm_read_callback callback,
                           void* user_data);
int dk_data_pipe_request_ranges(DK_DATA_PIPE* pipe);  // ask the owner for work
int dk_data_pipe_check_file_suffix(DK_DATA_PIPE* pipe);
zs_range_list* dk_data_pipe_get_verified_ranges(DK_DATA_PIPE* pipe);
int32_t dk_data_pipe_get_if_kind(const DK_DATA_PIPE* pipe);  // 6 without record
