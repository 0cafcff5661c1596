// A kernel download task: one file, downloaded by a data manager, a connect
// manager and a dispatcher bound together, each called by name. The task is
// the owner its lower parts call back: it hands the data manager its hooks
// and the connection manager its pipes' owner table when it creates them. The
// task manager creates, starts, stops and deletes tasks; once a second the
// task follows its data manager's state to finished or failed. Everything
// runs on the kernel thread.
#pragma once

#include <cstdint>

#include "kernel/dk_kernel_types.h"

struct DK_DISPATCHER;
struct DK_CONNECT_MANAGER;
struct DK_DATA_MANAGER;
struct DK_RESOURCE;
struct DK_VOD_TASK_INFO;
struct DK_TASK;

// Creation kinds; a task stores 0..3 (kind 4 is stored as 2 with the play flag).
enum dk_task_kind {
    DK_TASK_NEW_BY_URL = 0,
    DK_TASK_CONTINUE_BY_URL = 1,
    DK_TASK_NEW_BY_CID = 2,
    DK_TASK_CONTINUE_BY_CID = 3,
    DK_TASK_NEW_BY_GCID = 4,
};

enum dk_task_result {
    DK_TASK_ERR_IDLE = 130,        // no resource left to try
};

enum {
    DK_TASK_POOL_SIZE = 5,         // preallocated task records
};

// Flag bits of DK_TASK.flags.
#define DK_TASK_FLAG_FAIL_CODE 0x80000000u     // failure code computed
#define DK_TASK_FLAG_HTTP_ENCAP 0x10000000u    // peer connections went through HTTP encapsulation
#define DK_TASK_FLAG_SHUB_GCID 0x8000000u      // the shub answer carried a gcid
#define DK_TASK_FLAG_SERVERS 0x4000000u        // server resources besides the origin
#define DK_TASK_FLAG_CDN 0x6000000u            // content-delivery resources
#define DK_TASK_FLAG_SHUB_USED 0x2000000u      // the shub answer was used
#define DK_TASK_FLAG_PHUB 0x1000000u           // the phub answered
#define DK_TASK_FLAG_PEERS 0x800000u           // peer resources
#define DK_TASK_FLAG_TRACKER 0x400000u         // the tracker answered

// Figures refreshed each second; the task manager copies them into the status row.
struct DK_TASK_RUNNING_FIGURES {
    uint32_t start_time;        // seconds since 1970 of the last start
    uint32_t running_time;      // seconds since 1970 of the last update while running
    uint32_t speed;             // bytes per second, all pipes
    uint32_t server_speed;      // server pipes
    uint32_t peer_speed;        // peer pipes
    uint32_t reserved;          // always 0
    uint32_t percent;           // 0..100
    uint64_t file_size;         // 0 until known
    uint64_t received_bytes;    // capped at the file size
    uint64_t written_bytes;     // capped at the file size
    uint32_t shub_control;      // last control value of the shub answer
    uint32_t run_figures_a[3];  // per-run figures, reset when the task ends
    uint32_t server_pipes;      // connected server and content-delivery pipes
    uint32_t connecting_servers;
    uint32_t peer_pipes;
    uint32_t connecting_peers;
    uint32_t run_figures_b[5];  // per-run figures, reset when the task ends
};

// Answer times of the hub queries (milliseconds).
struct DK_HUB_QUERY_STAT {
    uint32_t longest;
    uint32_t shortest;
    uint32_t average;
    uint32_t answers;
    uint32_t failures;
};

struct DK_HUB_STATS {
    uint32_t shub_start, phub_start, tracker_start;  // start times of the pending queries
    DK_HUB_QUERY_STAT shub, phub, tracker;
};

// The user data of every hub query of a task.
struct DK_QUERY_CONTEXT {
    DK_TASK* task;
    int32_t file_index;  // always -1
};

struct DK_TASK {
    uint32_t task_type;                 // always 0 (download task)
    uint32_t state;                     // dk_task_state
    uint32_t error_code;                // failure code, 0 while healthy
    uint32_t file_state;                // 0 not opened yet, 1 opened, 2 opening failed
    uint32_t task_id;                   // given by the task manager
    uint8_t task_key[20];               // MD5 of URL, cid, gcid; 4 zero bytes after it
    DK_DISPATCHER* dispatcher;          // the task's dispatcher
    DK_CONNECT_MANAGER* connect_manager;  // its connect manager
    DK_TASK_RUNNING_FIGURES figures;    // refreshed each second
    DK_HUB_STATS hub_stats;             // kept by the resource queries
    uint32_t last_play_end;             // interval-clock seconds (zs_steady_time) when a play of this task last ended
    DK_DATA_MANAGER* data_manager;      // its data side
    DK_QUERY_CONTEXT query_context;     // {this task, -1}
    uint32_t shub_timer;                // message id of the shub retry timer, 0 when none
    uint32_t peer_timer;                // message id of the peer retry timer, 0 when none
    uint32_t tracker_value;             // from the last tracker answer, for the next query
    uint32_t query_sequence;            // passed with every shub query, then incremented
    uint32_t shub_retries;              // shub queries sent by the retry timer
    uint32_t kind;                      // stored kind 0..3
    uint32_t shub_state, phub_state, tracker_state;  // query states 0..4
    uint32_t url_encoding_step;         // 0..5
    uint32_t shub_level, reported_level;
    uint32_t cid_known, gcid_known;     // 1 once the cid / gcid was set
    uint32_t report_words[2];           // always 0
    uint32_t insert_sent;               // 1 when the stop sent the resource-insert report
    uint32_t size_from_shub, shub_knew_file, phub_answered, tracker_answered;
    uint32_t cdn_manager_state, cdn_host1_state, cdn_host2_state, partner_state;
    uint32_t play_task;                 // 1 for a task created for playing
    uint32_t no_insert_report;          // set by the HTTP pipe
    uint32_t flags;                     // DK_TASK_FLAG_* and the failure bits
    uint32_t lan_origin;                // 1 when the origin host is local: no hub queries
    uint32_t last_active;               // interval-clock seconds of the last speed or play (LAN origin)
    uint32_t created_kind;              // the creation kind as the caller gave it
    DK_RESOURCE* origin;                // the origin resource, null when none
};

// The task record pool (module start and stop).
int dk_task_module_init();
int dk_task_module_uninit();
// The status refresh a task posts when its data side asks for one (the task
// manager's, bound at kernel start-up); null unbinds, and nothing is posted.
void dk_task_set_status_refresh(void (*refresh)());
// Task records not yet given back (a deleted task's stays until its file close returns).
uint32_t dk_task_records_in_use();

// Argument check before creation; *kind may change (4 becomes 3 when the files exist).
int dk_task_check_args(int* kind, const char* dir, uint32_t dir_len, const char* name, uint32_t name_len,
                       const char* url, uint32_t url_len, uint32_t ref_len, const uint8_t* cid);
int dk_task_create(DK_TASK** out, int kind, const char* dir, uint32_t dir_len, const char* name, uint32_t name_len,
                   const char* url, uint32_t url_len, const char* ref_url, uint32_t ref_len, const char* cookie,
                   uint32_t cookie_len, const uint8_t* cid, uint64_t file_size, const uint8_t* gcid);
int dk_task_start(DK_TASK* task);
int dk_task_stop(DK_TASK* task);
int dk_task_destroy(DK_TASK* task);  // answers DK_ERR_TASK_DELETED; the record goes once the data file is closed
int dk_task_update(DK_TASK* task);
uint32_t dk_task_fail_code(DK_TASK* task);

int dk_task_get_file_name(DK_TASK* task, char* buffer, uint32_t* in_out_len);
int dk_task_get_cid(DK_TASK* task, uint8_t out[20]);
int dk_task_set_cdn_use(DK_TASK* task, int on);
int dk_task_set_only_origin(DK_TASK* task, int on);
int dk_task_has_gcid(DK_TASK* task, const uint8_t gcid[20]);

// 1 while the shub query, the only one that can confirm a small first file
// size, is running and has not found the file yet.
int dk_task_size_query_running(DK_TASK* task);
// Gives the record back to the pool once its data manager is gone.
void dk_task_release(DK_TASK* task);
void dk_task_set_no_insert_report(DK_TASK* task);
uint32_t dk_task_get_cdn_speed(DK_TASK* task);

// Calls the HTTP and FTP pipes make on their task.
// 1 for a null task, when the shub knew the file, or once the shub query has
// got past its pending state; else 0.
int dk_task_shub_done(DK_TASK* task);
// A redirect to ftp: the URL becomes a server resource of the task, the
// origin when the redirected resource was the origin.
int dk_task_on_ftp_redirect(DK_TASK* task, int32_t file_index, const char* url, uint32_t url_length,
                            const char* referrer, int32_t origin);

// What the video-on-demand module reads of a task.
int dk_task_get_vod_info(DK_TASK* task, DK_VOD_TASK_INFO* out);
void dk_task_set_last_play_end(DK_TASK* task, uint32_t seconds);

// Sources for the task: from the hub queries (their callback forms: the query
// context {task, -1} as user data; the peer's file size in low and high
// words, both all ones when the gcid is null, which stands for the task's own
// gcid and size) and from the caller (dk_add_task_resource).
int dk_task_on_server_res(void* user, const char* url, int32_t url_length, const char* ref_url, int32_t ref_length,
                          int32_t is_origin, int32_t from);
int dk_task_on_peer_res(void* user, const char* peer_id, const uint8_t* gcid, uint32_t size_low, uint32_t size_high,
                        uint8_t capability, uint32_t ip, uint16_t tcp_port, uint16_t udp_port, uint8_t level,
                        uint8_t from);
int dk_task_add_resource(DK_TASK* task, const DK_TASK_RESOURCE_INFO* info);  // DK_ERR_CM_SERVER_KNOWN counts as 0
void dk_task_set_failed(DK_TASK* task, uint32_t error);
int dk_task_is_no_disk(DK_TASK* task);
int dk_task_is_vod_block_align(DK_TASK* task);
DK_HUB_STATS* dk_task_get_hub_stat(DK_TASK* task);
