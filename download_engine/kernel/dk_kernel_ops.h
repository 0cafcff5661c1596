// What the task manager and the kernel task call in the kernel modules around
// them: the data manager, the connect manager, the dispatcher, the resource
// queries, the reporter, the video-on-demand module and the kernel-thread
// services (standalone HTTP, share-host search, socket bookkeeping). Each
// module fills its own table (dk_data_manager_ops and so on); the kernel calls
// only through the installed bundle, so a test can put fakes in their place.
// Every function runs on the kernel thread.
#pragma once

#include <cstdint>

#include "kernel/data/dk_data_manager.h"
#include "kernel/dk_interface.h"
#include "kernel/dk_kernel_call.h"

struct DK_TASK;
struct DK_DATA_MANAGER;
struct DK_CONNECT_MANAGER;
struct DK_DISPATCHER;
struct DK_RESOURCE;

// The data manager states the task reads (dk_data_manager.h): 100 finished,
// 101 running, 150 data complete and waiting for the play side; any other
// value is a failure code.
enum {
    DK_DM_STATE_WAIT_PLAY = DK_DM_STATE_VOD_COMPLETE,
};

// What the data manager knows of the download's progress.
struct DK_DATA_PROGRESS {
    uint32_t percent;         // 0..100
    uint64_t file_size;       // 0 until known
    uint64_t received_bytes;  // bytes of the received ranges
    uint64_t written_bytes;   // bytes of the written ranges
};

// Resource counts of a connect manager, for the failure code.
struct DK_RESOURCE_COUNTS {
    uint32_t servers;  // server resources in all five server lists
    uint32_t cdn;      // content-delivery resources
    uint32_t peers;    // peer resources in all five peer lists
};

struct DK_KERNEL_DM_OPS {
    int (*create)(DK_TASK* task, DK_DATA_MANAGER** out);
    // Closes the files and frees the record; afterwards (possibly later) calls dk_task_on_files_closed.
    int (*stop)(DK_DATA_MANAGER* dm);
    int (*set_names)(DK_DATA_MANAGER* dm, const char* name, const char* dir, const char* url, const char* ref_url);
    int (*set_urls)(DK_DATA_MANAGER* dm, const char* url, const char* ref_url);
    int (*continue_from)(DK_DATA_MANAGER* dm, const char* cfg_path);  // loads the block map
    // The origin and referrer URLs kept in the block map; empty text when none.
    int (*get_urls)(DK_DATA_MANAGER* dm, const char** out_url, const char** out_ref_url);
    int (*set_origin_resource)(DK_DATA_MANAGER* dm, DK_RESOURCE* resource);
    int (*get_cid)(DK_DATA_MANAGER* dm, uint8_t out[20]);   // DK_ERR_NO_CID when none
    int (*set_cid)(DK_DATA_MANAGER* dm, const uint8_t cid[20]);
    int (*get_gcid)(DK_DATA_MANAGER* dm, uint8_t out[20]);  // DK_ERR_NO_CID when none
    int (*set_gcid)(DK_DATA_MANAGER* dm, const uint8_t gcid[20]);
    int (*calc_gcid)(DK_DATA_MANAGER* dm, uint8_t out[20]);  // from the block hashes; DK_ERR_NO_CID when it cannot
    int (*set_file_size)(DK_DATA_MANAGER* dm, uint64_t size);
    int (*set_extra)(DK_DATA_MANAGER* dm, const char* cookie, uint32_t length);
    int (*set_vod_range_mode)(DK_DATA_MANAGER* dm, int on);
    int (*get_vod_range_mode)(DK_DATA_MANAGER* dm);  // 1 when on
    int (*set_play_only)(DK_DATA_MANAGER* dm);
    int (*set_block_align)(DK_DATA_MANAGER* dm);
    int (*set_file_mode)(DK_DATA_MANAGER* dm, uint32_t mode);
    int (*get_file_name)(DK_DATA_MANAGER* dm, const char** out);  // DK_ERR_BAD_FILE_NAME when none
    int (*get_state)(DK_DATA_MANAGER* dm);  // DK_DM_STATE_* or a failure code
    int (*get_progress)(DK_DATA_MANAGER* dm, DK_DATA_PROGRESS* out);
    int (*cfg_missing)(DK_DATA_MANAGER* dm);  // 1 when the block-slot file is complete and its map gone
    int (*retry)(DK_DATA_MANAGER* dm);        // once a second for running tasks
};

struct DK_CONNECT_MANAGER_OPS {
    int (*create)(DK_TASK* task, DK_DATA_MANAGER* dm, DK_CONNECT_MANAGER** out);
    int (*destroy)(DK_CONNECT_MANAGER* cm);
    int (*set_origin_resource)(DK_CONNECT_MANAGER* cm, const char* url, const char* ref_url, DK_RESOURCE** out);
    int (*set_cookie)(DK_RESOURCE* resource, const char* cookie, uint32_t length);
    int (*get_last_error)(DK_RESOURCE* resource);  // the resource's last error, 0 when none
    int (*is_only_origin)(DK_CONNECT_MANAGER* cm);
    int (*set_only_origin)(DK_CONNECT_MANAGER* cm, int on);
    int (*set_cdn_mode)(DK_CONNECT_MANAGER* cm, int32_t file_index, int on);
    uint32_t (*get_cdn_speed)(DK_CONNECT_MANAGER* cm);
    int (*clear_idle)(DK_CONNECT_MANAGER* cm);
    int (*is_idle)(DK_CONNECT_MANAGER* cm);  // 1 when no resource is left to try
    int (*count_resources)(DK_CONNECT_MANAGER* cm, DK_RESOURCE_COUNTS* out);
    // Writes speeds, pipe counts and the running time into the task's running
    // figures, and resets the per-run figures once the task has ended.
    int (*update_running_figures)(DK_TASK* task);
    int (*is_paused)(DK_CONNECT_MANAGER* cm);
    int (*pause)(DK_CONNECT_MANAGER* cm);
    int (*resume)(DK_CONNECT_MANAGER* cm);
    int (*pause_all)();   // global pause of every task pipe
    int (*resume_all)();
    int (*set_max_pipe_num)(uint32_t count);
    int (*add_task_resource)(DK_TASK* task, const DK_TASK_RESOURCE_INFO* info);
};

struct DK_DISPATCHER_OPS {
    int (*create)(DK_CONNECT_MANAGER* cm, DK_DATA_MANAGER* dm, DK_DISPATCHER** out);
    int (*destroy)(DK_DISPATCHER* dispatcher);
    int (*start)(DK_DISPATCHER* dispatcher);
    int (*stop)(DK_DISPATCHER* dispatcher);
};

// Resource queries of a task (shub, phub, tracker, content delivery).
struct DK_TASK_QUERY_OPS {
    int (*start_queries)(DK_TASK* task);
    int (*cancel_queries)(DK_TASK* task);
    int (*timeout_check)();  // once a second
};

struct DK_REPORTER_OPS {
    int (*report_task_stat)(DK_TASK* task, const int32_t* play_stat);  // DK_VOD_REPORT_WORDS words
    int (*report_dl_fail)(DK_TASK* task);
    int (*report_emb_dl_fail)(DK_TASK* task);
    int (*report_insert_res)(DK_TASK* task);
    int (*report_dl_stat)(DK_TASK* task);
    int (*report_emb_dl_stat)(DK_TASK* task);
    int (*set_stat_ui_info)(const char* version, int32_t product_id, int32_t partner_id);
    int (*write_stat_start_records)(int32_t flag);
};

// A pending video-on-demand read. The module answers it exactly once, through
// dk_call_answer on its message, from a handler or later (data arrived, time
// limit, superseded, play ended); the caller sleeps until then without the
// call mutex. A module that stops answers every read it still holds (DK_VOD_ERR_SUPERSEDED).
struct DK_VOD_READ {
    DK_CALL_MESSAGE* message;  // answered with the read's result
    uint32_t task_id;
    uint64_t position;
    uint64_t length;
    void* buffer;
    int32_t wait_ms;           // 1..50, or 0 or less for no limit
};

struct DK_VOD_OPS {
    int (*read)(DK_VOD_READ* read);  // 0: read taken (answered now or later); else answer it with this
    int (*end_play)(uint32_t task_id, int keep_cache);
    int (*stop_task)(uint32_t task_id);
    uint32_t (*active_count)();
    int (*get_buffer_percent)(uint32_t task_id, int32_t* out);
    int (*get_download_position)(uint32_t task_id, uint64_t* out);
    int (*get_bitrate)(uint32_t task_id, int32_t* out);
    int (*is_download_finished)(uint32_t task_id, int32_t* out);
    int (*report)(uint32_t task_id, const int32_t* report);
    int (*set_buffer_time)(int32_t seconds);
    int (*set_cache_size)(uint32_t bytes);
};

// Services of the kernel thread that belong to no task.
struct DK_SERVICE_OPS {
    int (*http_get)(const DK_HTTP_TRANSFER_PARAM* param, uint32_t* out_id);
    int (*http_post)(const DK_HTTP_TRANSFER_PARAM* param, uint32_t* out_id);
    int (*http_cancel)(uint32_t transfer_id);
    int (*http_cancel_all)();
    int (*lan_search_start)(const DXE_SHARE_HOST_SEARCH* search);
    int (*lan_search_stop)();
    int (*lan_search_restart)();
    // Marks the sockets of the hub queries, reporter, transport and share-host
    // search closed once the kernel thread that owned them is gone.
    int (*forget_sockets)();
};

struct DK_KERNEL_OPS {
    const DK_KERNEL_DM_OPS* data_manager;
    const DK_CONNECT_MANAGER_OPS* connect_manager;
    const DK_DISPATCHER_OPS* dispatcher;
    const DK_TASK_QUERY_OPS* queries;
    const DK_REPORTER_OPS* reporter;
    const DK_VOD_OPS* vod;
    const DK_SERVICE_OPS* services;
};

// Each module's own table (defined in the module; a stub until it is built).
extern const DK_KERNEL_DM_OPS dk_data_manager_ops;
extern const DK_CONNECT_MANAGER_OPS dk_connect_manager_ops;
extern const DK_DISPATCHER_OPS dk_dispatcher_ops;
extern const DK_TASK_QUERY_OPS dk_task_query_ops;
extern const DK_REPORTER_OPS dk_reporter_ops;
extern const DK_VOD_OPS dk_vod_ops;
extern const DK_SERVICE_OPS dk_service_ops;

// The installed bundle; the default holds the tables above.
const DK_KERNEL_OPS* dk_kernel_ops();
// Installs another bundle (null restores the default); only while the kernel is not initialised.
int dk_kernel_set_ops(const DK_KERNEL_OPS* ops);
