// The kernel interface: the dk_ calls through which the download manager
// starts and stops the download kernel, creates and controls its tasks, reads
// their status and serves the player's reads. Every call checks its arguments
// on the caller's thread and hands the work to the kernel thread; a waiting
// call holds the kernel call mutex, posts its message and sleeps on the call
// semaphore until the kernel thread has answered. The status read, the
// version, the error state, the response fields and the file deletion need no
// hop. A video-on-demand read waits on a semaphore of its own and never holds
// the call mutex while it is pending, so other calls (the stop that ends the
// read included) still get through.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/zs_sem.h"

enum dk_kernel_result {
    DK_ERR_MODULE_RUNNING = 4097,     // the kernel start-up found a task manager already
    DK_ERR_TOO_MANY_TASKS = 4103,     // the task count is at its maximum
    DK_ERR_NO_SUCH_TASK = 4107,       // no task has this id, or id 0
    DK_ERR_NOT_DELETABLE = 4109,      // the task is neither created nor stopped; or tasks left at teardown
    DK_ERR_NOT_STARTED = 4110,        // the task is not started, or already stopped
    DK_ERR_BAD_PARAM = 4112,          // a null or out-of-range argument
    DK_ERR_NO_TASK = 4113,            // there is no task at all
    DK_ERR_ARRAY_TOO_SMALL = 4115,    // the id array is too small (needed count written back)
    DK_ERR_WRONG_TASK_KIND = 4116,    // the call does not apply to this kind of task
    DK_ERR_ALREADY_STARTED = 4117,    // the task has been started already
    DK_ERR_TASK_DELETED = 4120,       // the task is deleted; its record goes once its files are closed
    DK_ERR_NOTHING_TO_CONTINUE = 4199,
    DK_ERR_BAD_URL = 4200,
    DK_ERR_BAD_DIRECTORY = 4201,
    DK_ERR_BAD_FILE_NAME = 4202,
    DK_ERR_NO_CID = 4205,
    DK_ERR_BAD_TASK_KIND = 4208,
    DK_ERR_BAD_TASK_STATE = 4210,     // update or stop in a state that does not allow it
    DK_ERR_BUFFER_TOO_SMALL = 4215,
    DK_ERR_NO_ORIGIN_URL = 4218,
    DK_ERR_CID_MISMATCH = 4219,       // the given cid differs from the stored block map's
    DK_ERR_NOT_CREATED_STATE = 4220,  // start of a task that is not in the created state
    DK_ERR_FILE_EXISTS = 4222,        // the target file exists already
};

enum {
    DK_MAX_TASK_LIMIT = 16,      // most tasks (and status rows) the kernel ever holds
    DK_URL_MAX = 1024,           // URL and referrer buffers, terminator included
    DK_DIRECTORY_MAX = 512,      // directory buffer, terminator included
    DK_FILE_NAME_LIMIT = 504,    // file name buffer, terminator included
    DK_VOD_REPORT_WORDS = 18,
    DK_VERSION_SIZE = 64,
};

// Optional argument of dk_init; stored under the "proxy.*" settings.
struct DK_PROXY_INFO {
    char host[128];      // proxy host name
    char user[64];       // user name
    char password[64];   // password
    int32_t port;        // proxy port
    int32_t type;        // proxy kind
};

// One status row, 21 words, read by word index: the 64-bit figures sit at
// 4-byte offsets, so the record is packed.
struct __attribute__((packed)) DK_TASK_RUNNING_STATUS {
    uint32_t task_id;             // 0: kernel task id of the row (0 = free row)
    uint32_t speed;               // 1: total download speed, bytes per second
    uint32_t server_speed;        // 2: speed of the server (HTTP/FTP) pipes
    uint32_t peer_speed;          // 3: speed of the peer pipes
    uint32_t reserved;            // 4: always 0
    uint32_t percent;             // 5: 0..100 (99 until the file is complete)
    uint32_t server_pipes;        // 6: connected server and content-delivery pipes
    uint32_t connecting_servers;  // 7: server pipes still connecting
    uint32_t peer_pipes;          // 8: connected peer pipes
    uint32_t connecting_peers;    // 9: peer pipes still connecting
    uint64_t file_size;           // 10-11: 0 until known
    uint32_t state;               // 12: task state (dk_task.h)
    uint32_t error_code;          // 13: failure code, 0 while healthy
    uint32_t start_time;          // 14: seconds since 1970 of the last start
    uint32_t running_time;        // 15: seconds since 1970 of the last update while running
    uint32_t file_state;          // 16: 0 data file not opened yet, 1 opened, 2 opening failed
    uint64_t received_bytes;      // 17-18: received ranges, capped at the file size
    uint64_t written_bytes;       // 19-20: written ranges, capped at the file size
};
static_assert(sizeof(DK_TASK_RUNNING_STATUS) == 21 * 4, "status row is 21 words");
static_assert(offsetof(DK_TASK_RUNNING_STATUS, received_bytes) == 17 * 4, "word 17");

// The head of a waiting call's message: the semaphore copy the caller sleeps
// on and the result slot the kernel thread writes before signalling.
struct DK_CALL_MESSAGE {
    zs_sem sem;       // copy of the semaphore record of the waiting caller
    int32_t result;   // answer written by the kernel thread
    int (*run)(void* args);  // the kernel-thread side of the call
    void* args;       // its arguments, in the caller's stack frame
};

// The kernel call mutex and semaphore, made by the kernel thread's start-up and
// destroyed by its teardown.
int dk_call_lock_init();
int dk_call_lock_uninit();

// Answers a waiting call: writes the result slot and wakes the caller. The
// message belongs to the caller again as soon as this returns.
void dk_call_answer(DK_CALL_MESSAGE* message, int result);

struct DK_HTTP_RESPONSE_INFO;
struct DK_HTTP_TRANSFER_EVENT;

// A standalone HTTP transfer as the caller asks for it (the client copies it).
struct DK_HTTP_TRANSFER_PARAM {
    const char* url;            // required
    uint32_t url_len;           // required
    const char* ref_url;        // referrer, may be null
    uint32_t ref_url_len;
    const char* cookie;         // cookie line, may be null
    uint32_t cookie_len;
    uint32_t caller_words[4];   // the caller's own, not read
    uint64_t body_len;          // POST body length
    int32_t send_gzip;          // the POST body is gzip-compressed
    int32_t accept_gzip;        // compressed replies are asked for
    void* body;                 // first piece of the POST body, or null
    uint32_t body_piece_len;
    void* recv_buffer;          // buffer for the first received bytes, or null
    uint32_t recv_buffer_len;
    int (*callback)(DK_HTTP_TRANSFER_EVENT* event);  // required
    void* user_data;            // passed back in every event
    uint32_t timeout_s;         // 0 means 180
    int32_t hold_tasks;         // 0 or more: task downloads are held back while it runs
};

// The reply's header fields of a standalone transfer, as its header event gives them.
struct DK_HTTP_RESPONSE_INFO {
    uint32_t status;              // HTTP status
    char last_modified[64];       // Last-Modified text
    char cookie[1024];            // "Cookie: " line made from Set-Cookie
    char content_encoding[32];    // Content-Encoding text
    uint64_t content_length;      // Content-Length, else the Content-Range total, else 0
};

// A source the manager adds to a task (dk_add_task_resource); read during the call only.
enum {
    DK_TASK_RES_SERVER = 0,     // kind: an HTTP, HTTPS or FTP server
    DK_TASK_RES_PEER = 1,       // kind: a peer (any value but 0)
};
struct DK_TASK_RESOURCE_INFO {
    int32_t kind;               // DK_TASK_RES_SERVER or a peer
    int32_t file_index;         // -1: the task's own file
    const char* url;            // server: its URL
    uint32_t url_length;
    const char* ref_url;        // server: referrer URL, may be null
    uint32_t ref_length;
    const char* cookie;         // server: "Cookie: ..." line, may be null
    uint32_t cookie_length;
    char peer_id[17];           // peer: 16 characters and a terminator
    uint8_t capability;         // peer: capability bits
    uint32_t ip;                // peer: IPv4 address, network byte order
    uint16_t tcp_port;          // peer
    uint16_t udp_port;          // peer
    uint8_t level;              // peer: 0..255
};
struct DXE_SHARE_HOST_SEARCH;   // the manager's share-host search parameters

// Start and stop.
int dk_init(const DK_PROXY_INFO* proxy);
int dk_uninit();
int dk_is_running();
int dk_get_error_state();
const char* dk_get_version();

// Tasks. Lengths exclude the terminator; out_task_id receives the new id.
int dk_create_new_task_by_url(const char* url, uint32_t url_len, const char* ref_url, uint32_t ref_len,
                              const char* cookie, uint32_t cookie_len, const char* dir, uint32_t dir_len,
                              const char* name, uint32_t name_len, uint32_t* out_task_id);
int dk_create_continue_task_by_url(const char* url, uint32_t url_len, const char* ref_url, uint32_t ref_len,
                                   const char* cookie, uint32_t cookie_len, const char* dir, uint32_t dir_len,
                                   const char* name, uint32_t name_len, uint32_t* out_task_id);
int dk_create_new_task_by_cid(const uint8_t* cid, uint64_t file_size, const char* name, uint32_t name_len,
                              const char* dir, uint32_t dir_len, uint32_t* out_task_id);
int dk_create_continue_task_by_cid(const uint8_t* cid, const char* name, uint32_t name_len, const char* dir,
                                   uint32_t dir_len, uint32_t* out_task_id);
int dk_create_new_task_by_gcid(const uint8_t* cid, uint64_t file_size, const uint8_t* gcid, const char* name,
                               uint32_t name_len, const char* dir, uint32_t dir_len, uint32_t* out_task_id);
int dk_create_new_bt_task();
int dk_create_continue_bt_task();
int dk_get_bt_file_info();
int dk_set_aux_path();
int dk_set_torrent_encoding_mode();
int dk_set_task_no_disk(uint32_t task_id);
int dk_set_task_vod_block_align(uint32_t task_id);
int dk_set_task_file_mode(uint32_t task_id, uint32_t mode);
int dk_start_task(uint32_t task_id);
int dk_stop_task(uint32_t task_id);
int dk_delete_task(uint32_t task_id);
int dk_get_task_running_status(uint32_t task_id, DK_TASK_RUNNING_STATUS* out);
int dk_get_task_file_name(uint32_t task_id, char* buffer, uint32_t* in_out_len);
int dk_get_task_cid(uint32_t task_id, uint8_t* out_cid);
int dk_add_task_resource(uint32_t task_id, const DK_TASK_RESOURCE_INFO* info);
// Zeroes ids[0..*in_out_count); 4113 without task, 4115 with the needed count written back.
int dk_get_task_ids(uint32_t* ids, uint32_t* in_out_count);
int dk_set_max_tasks(uint32_t count);
int dk_set_limit_speed(int32_t download_kbps, int32_t upload_kbps);  // posts
int dk_set_max_task_connection(uint32_t count);
int dk_add_host_ip(const char* host, const char* ip_text);
int dk_clear_host_ips();
int dk_delete_task_files(const char* dir, const char* name);  // no kernel needed
int dk_set_system_path(const char* path);

// Video on demand.
int dk_vod_read_file(uint32_t task_id, uint64_t position, uint64_t length, void* buffer, int32_t wait_ms);
int dk_vod_stop_task(uint32_t task_id, int32_t unused);
int dk_vod_set_buffer_time(int32_t seconds);  // posts
int dk_vod_get_buffer_percent(uint32_t task_id, int32_t* out_percent);
int dk_vod_get_download_position(uint32_t task_id, uint64_t* out_position);
int dk_vod_set_cache_size(uint32_t bytes);  // posts
int dk_vod_get_bitrate(uint32_t task_id, int32_t unused, int32_t* out_bitrate);
int dk_vod_is_download_finished(uint32_t task_id, int32_t* out_finished);
int dk_vod_report(uint32_t task_id, const int32_t* report);  // DK_VOD_REPORT_WORDS words

// Statistics, standalone HTTP and the share-host search.
int dk_set_stat_ui_info(const char* version, int32_t product_id, int32_t partner_id);
int dk_write_stat_start_records(int32_t flag);
int dk_http_get(const DK_HTTP_TRANSFER_PARAM* param, uint32_t* out_transfer_id);
int dk_http_post(const DK_HTTP_TRANSFER_PARAM* param, uint32_t* out_transfer_id);
int dk_http_cancel(uint32_t transfer_id);
// Field 0 status, 1 Last-Modified, 2 cookie line, 3 Content-Encoding, 4 content
// length, written into buffer (size bytes); null for another index, an empty
// field or a field that does not fit.
const char* dk_http_get_response_field(const DK_HTTP_RESPONSE_INFO* info, int index, char* buffer, uint32_t size);
int dk_lan_search_start(const DXE_SHARE_HOST_SEARCH* search);
int dk_lan_search_stop();
int dk_lan_search_restart();
