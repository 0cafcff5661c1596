// The reporter: one task statistics report (command 5101), a list of named
// values, sent over plain TCP to the service's statistics host when a task
// stops or a play session ends. No reply is read. A failed attempt is tried
// again after a pause, up to the retry count, then the report is dropped.
// Everything runs on the kernel thread; sockets go through the socket proxy.
//
// Report layout (little-endian; a string is an int32 length and its bytes):
//   int32 10, int32 0x4C27D9E5, int32 time, int32 length - 32, int16 2801,
//   int16 1, int32 5, string peer id,
//   int32 7 and 7 (key string, text string), int32 21 and 21 (key string, int64),
//   int32 63 and 63 (key string, int32), 16 zero bytes.
#pragma once

#include <cstdint>

#include "platform/zs_list.h"

struct DK_TASK;
struct DK_DATA_MANAGER;
struct DK_CONNECT_MANAGER;

#define DK_REPORT_CMD_TASK_STAT 5101       // the only command that leaves the device
#define DK_REPORT_BUFFER_SIZE 4096         // a report is cut to this
#define DK_REPORT_VERSION 10
#define DK_REPORT_MAGIC 1277680101         // 0x4C27D9E5
#define DK_REPORT_COMMAND 2801
#define DK_REPORT_SUB_COMMAND 1
#define DK_REPORT_CONSTANT 5
#define DK_REPORT_LENGTH_OFFSET 12         // where the length field goes
#define DK_REPORT_LENGTH_BIAS 32           // the length field is the total minus this
#define DK_REPORT_TRAILER 16               // zero bytes at the end
#define DK_REPORT_TEXT_COUNT 7
#define DK_REPORT_INT64_COUNT 21
#define DK_REPORT_INT32_COUNT 63
#define DK_REPORT_DM_STAT_COUNT 17         // counters of dk_data_manager_get_stat
#define DK_REPORT_RES_STAT_COUNT 22        // counters of dk_connect_manager_get_res_stat
#define DK_REPORT_PLAY_WORDS 18            // words of the play statistics record
#define DK_REPORT_MIN_DURATION_S 2         // tasks that ran this long or less send nothing
#define DK_REPORT_HOST_SIZE 64
#define DK_REPORT_STAT_PORT 18995
#define DK_REPORT_HUB_PORT 3076
#define DK_REPORT_RETRY_TIMES 2            // attempts of one report
#define DK_REPORT_RETRY_PAUSE_MS 5000
#define DK_REPORT_FILE_NAME_MAX 504        // characters of the file name sent

#define DK_REPORT_KEY_STAT_ADDR "reporter_setting.stat_addr"
#define DK_REPORT_KEY_STAT_PORT "reporter_setting.stat_port"
#define DK_REPORT_KEY_SHUB_ADDR "reporter_setting.shub_addr"
#define DK_REPORT_KEY_SHUB_PORT "reporter_setting.shub_port"
#define DK_REPORT_KEY_STAT_HUB_ADDR "reporter_setting.stat_hub_addr"
#define DK_REPORT_KEY_STAT_HUB_PORT "reporter_setting.stat_hub_port"
#define DK_REPORT_KEY_RETRY_TIMES "reporter_setting.cmd_retry_times"
#define DK_REPORT_KEY_RETRY_PAUSE "reporter_setting.cmd_retry_interval_ms"

enum dk_reporter_result {
    DK_REPORT_ERR_NOT_DOWNLOAD_TASK = 16410,  // the task's type is not the download task
};

// Slots of the server table.
enum {
    DK_REPORT_HOST_STAT = 0,      // statistics host: every report goes here
    DK_REPORT_HOST_SHUB = 1,
    DK_REPORT_HOST_STAT_HUB = 2,
    DK_REPORT_HOST_COUNT = 3,
};

struct DK_REPORTER_HOST {
    char host[DK_REPORT_HOST_SIZE];  // host name or dotted address, NUL-terminated
    int32_t port;                    // TCP port
};

struct DK_REPORTER_HOST_TABLE {
    DK_REPORTER_HOST hosts[DK_REPORT_HOST_COUNT];
    int32_t retry_count;      // attempts of one report
    uint32_t retry_pause_ms;  // pause before a failed report is tried again
};

struct DK_REPORT_REQUEST {
    uint8_t* buffer;   // the whole message, owned
    int32_t length;    // bytes of the message
    uint32_t task_id;  // the task it tells of
    int32_t command;   // 5101
    int32_t retries;   // failed attempts so far
    uint32_t sequence; // order of posting
};

enum DK_REPORTER_CLIENT_STATE {
    DK_REPORTER_IDLE = 0,     // nothing current
    DK_REPORTER_CONNECTING,   // connect of the current report under way
    DK_REPORTER_SENDING,      // send of the current report under way
    DK_REPORTER_WAITING,      // reports queued, retry timer running
    DK_REPORTER_CLOSING,      // stopped with a connect or send out: socket closed, the current
                              // report that operation uses waits for its completion
};

struct DK_REPORTER_CLIENT {
    int32_t host_slot;           // DK_REPORT_HOST_*
    int32_t socket;              // -1 when closed
    int32_t state;               // DK_REPORTER_CLIENT_STATE
    zs_list queue;               // DK_REPORT_REQUEST waiting, in order
    DK_REPORT_REQUEST* current;  // the report in flight, or null
    uint32_t retry_timer;        // message id of the retry timer, 0 none
};

// What a report reads of a task's data manager and connect manager. The
// default reads the kernel modules; tests put their own in its place.
struct DK_REPORTER_SOURCE {
    void (*get_dl_bytes)(DK_DATA_MANAGER* dm, uint64_t* server, uint64_t* peer, uint64_t* cdn);
    const uint64_t* (*get_stat)(DK_DATA_MANAGER* dm);  // DK_REPORT_DM_STAT_COUNT counters, or null
    uint32_t (*get_block_size)(DK_DATA_MANAGER* dm);
    uint32_t (*is_play_only)(DK_DATA_MANAGER* dm);
    uint64_t (*get_file_size)(DK_DATA_MANAGER* dm);
    int (*get_urls)(DK_DATA_MANAGER* dm, const char** url, const char** ref_url);
    int (*get_file_name)(DK_DATA_MANAGER* dm, const char** name);
    int (*get_cid)(DK_DATA_MANAGER* dm, uint8_t out[20]);
    int (*get_gcid)(DK_DATA_MANAGER* dm, uint8_t out[20]);
    int (*calc_gcid)(DK_DATA_MANAGER* dm, uint8_t out[20]);
    const uint32_t* (*get_res_stat)(DK_CONNECT_MANAGER* cm);  // DK_REPORT_RES_STAT_COUNT counters, or null
    uint32_t (*network_type)();
};
void dk_reporter_set_source(const DK_REPORTER_SOURCE* source);  // null restores the default

// Module start and stop. A start leaves a client still closing to its
// operation's completion, which then serves what was posted meanwhile. A stop
// cancels the socket's operations, frees the queue and cancels the retry
// timer; the current report of a connect or send still out goes when that
// operation completes (at once when the kernel thread is stopping: its
// operations no longer run).
int dk_reporter_init();
int dk_reporter_uninit();
// Forgets the socket without closing it (the socket layer closed them all)
// and frees what a closing client still held: the kernel thread has ended,
// and its operations with it.
int dk_reporter_forget_sockets();
int dk_reporter_read_settings();
const DK_REPORTER_HOST_TABLE* dk_reporter_get_host_table();
// The statistics host's client.
const DK_REPORTER_CLIENT* dk_reporter_get_client();

// Builds the 5101 report of a task into buffer (DK_REPORT_BUFFER_SIZE bytes);
// its length through *out_length. play_stat holds DK_REPORT_PLAY_WORDS words
// (null: zeros). DK_REPORT_ERR_NOT_DOWNLOAD_TASK for a task that is not a download task; 1 without a
// report when the task ran DK_REPORT_MIN_DURATION_S seconds or less.
int dk_reporter_build_task_stat(DK_TASK* task, const int32_t* play_stat, uint8_t* buffer, int32_t* out_length);
// Builds and posts the report; 0 without report for a short task.
int dk_reporter_report_task_stat(DK_TASK* task, const int32_t* play_stat);
// Queues a report (owned from here on); anything but 5101 is freed and 0
// returned, and so is every report while the statistics host is not set;
// -1 before the module started.
int dk_reporter_post(int32_t command, uint8_t* buffer, int32_t length, uint32_t task_id);

// The other reports of a task's stop; none of them leaves the device.
int dk_reporter_report_dl_stat(DK_TASK* task);
int dk_reporter_report_dl_fail(DK_TASK* task);
int dk_reporter_report_insert_res(DK_TASK* task);
int dk_reporter_report_emb_dl_stat(DK_TASK* task);
int dk_reporter_report_emb_dl_fail(DK_TASK* task);

// Keeps the partner id for the record file and makes the engine version text
// "1.9.1.7_<product>_<ui version>@<OS version>".
int dk_reporter_set_version_info(const char* ui_version, uint32_t length, int32_t product_id, int32_t partner_id);

// Installs the reporter's table and its start and stop hooks into the kernel
// (before the kernel starts).
int dk_reporter_register();
