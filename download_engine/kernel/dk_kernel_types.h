// The kernel interface's result codes and records: what the calls of
// dk_interface.h take and answer, shared with the kernel modules that fill
// them (tasks, the play cache, the standalone HTTP client, the share-host
// search), so that none of those includes the interface.
#pragma once

#include <cstddef>
#include <cstdint>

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
    DK_ERR_NOTHING_TO_CONTINUE = 4199, // a continue finds no data file and block map
    DK_ERR_BAD_URL = 4200,            // no URL, a URL too long, or no http, https or ftp URL
    DK_ERR_BAD_DIRECTORY = 4201,      // no directory, or one too long
    DK_ERR_BAD_FILE_NAME = 4202,      // no file name where one is needed, or one too long
    DK_ERR_NO_CID = 4205,             // no content id, or an all-zero one
    DK_ERR_BAD_TASK_KIND = 4208,      // a creation kind out of range; a query answer without task
    DK_ERR_BAD_TASK_STATE = 4210,     // update or stop in a state that does not allow it
    DK_ERR_BUFFER_TOO_SMALL = 4215,   // the name does not fit (needed length written back)
    DK_ERR_NO_ORIGIN_URL = 4218,      // the task has no origin URL
    DK_ERR_CID_MISMATCH = 4219,       // the task's cid is missing or differs from the stored block map's
    DK_ERR_NOT_CREATED_STATE = 4220,  // start of a task that is not in the created state
    DK_ERR_FILE_EXISTS = 4222,        // the target file exists already
};

// Answers of the video-on-demand calls.
enum dk_vod_result {
    DK_VOD_ERR_EMPTY_READ = 18532,      // file size or read length 0
    DK_VOD_ERR_NOT_CACHED = 18533,      // the range overlaps nothing cached
    DK_VOD_ERR_SAME_READ = 18534,       // this call's read is already pending
    DK_VOD_ERR_SUPERSEDED = 18535,      // a newer read took its place, or the play ended
    DK_VOD_ERR_WAITED = 18536,          // waited past its wait value; no file name; no open file (local)
    DK_VOD_ERR_NOT_DOWNLOAD = 18537,    // not a download task, or no file size
    DK_VOD_ERR_TASK_GONE = 18540,       // the task is gone or failed
    DK_VOD_HEADER_KNOWN = 18541,        // header ranges and bit rate known already
    DK_VOD_ERR_CACHE_EXISTS = 18543,    // cache size set while the cache region exists
    DK_VOD_ERR_CACHE_SMALL = 18544,     // cache size below 2 MiB
    DK_VOD_ERR_NO_CONTEXT = 18545,      // no play context for the task
    DK_VOD_ERR_NO_BIT_RATE = 18548,     // bit rate not known yet
};

// Answers of the share-host search calls.
enum dk_lan_search_result {
    DK_LAN_NO_CALLBACK = 25607,    // a callback is missing
    DK_LAN_BUSY = 25608,           // a search is running or stopping
    DK_LAN_NO_LOCAL_IP = 25610,    // the device has no local IPv4 address
    DK_LAN_NO_NETMASK = 25611,     // a local address but no netmask
    DK_LAN_NEVER_STARTED = 25612,  // restart before any start
};

// A task's state, as its status row gives it; dk_task_state_text() names it.
enum dk_task_state {
    DK_TASK_CREATED = 0,    // created, never started
    DK_TASK_RUNNING = 1,    // downloading
    DK_TASK_WAIT_PLAY = 2,  // data complete, waiting for the play side
    DK_TASK_FINISHED = 3,   // the file is complete
    DK_TASK_FAILED = 4,     // given up; the status row's error_code says why
    DK_TASK_STOPPED = 5,    // stopped by the caller
};

// What a standalone HTTP transfer's event reports.
enum dk_http_transfer_event_kind {
    DK_HTTP_EVENT_HEADER = 0,         // the reply header arrived
    DK_HTTP_EVENT_BODY_WANTED = 1,    // the next piece of the POST body is wanted
    DK_HTTP_EVENT_BODY_SENT = 2,      // a body piece went out, or is given back unsent
    DK_HTTP_EVENT_BUFFER_WANTED = 3,  // a receive buffer is wanted (zs_malloc'ed: a cancelled transfer's pipe may free it itself)
    DK_HTTP_EVENT_DATA = 4,           // data arrived in a buffer, or the buffer is given back
    DK_HTTP_EVENT_FINISHED = 5,       // the transfer ended (exactly once)
};

enum {
    DK_MAX_TASK_LIMIT = 16,      // most tasks (and status rows) the kernel ever holds
    DK_URL_MAX = 1024,           // URL and referrer buffers, terminator included
    DK_DIRECTORY_MAX = 512,      // directory buffer, terminator included
    DK_FILE_NAME_LIMIT = 504,    // file name buffer, terminator included
    DK_VOD_REPORT_WORDS = 18,    // words of a play report
    DK_VERSION_SIZE = 64,        // version text, terminator included
    DK_LAN_COOKIE_SIZE = 256,    // a found share host's Cookie line, terminator included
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
    uint32_t state;               // 12: dk_task_state
    uint32_t error_code;          // 13: failure code, 0 while healthy
    uint32_t start_time;          // 14: seconds since 1970 of the last start
    uint32_t running_time;        // 15: seconds since 1970 of the last update while running
    uint32_t file_state;          // 16: 0 data file not opened yet, 1 opened, 2 opening failed
    uint64_t received_bytes;      // 17-18: received ranges, capped at the file size
    uint64_t written_bytes;       // 19-20: written ranges, capped at the file size
};
static_assert(sizeof(DK_TASK_RUNNING_STATUS) == 21 * 4, "status row is 21 words");
static_assert(offsetof(DK_TASK_RUNNING_STATUS, received_bytes) == 17 * 4, "word 17");

struct DK_HTTP_TRANSFER_EVENT;

// A standalone HTTP transfer as the caller asks for it (the client copies it).
struct DK_HTTP_TRANSFER_PARAM {
    const char* url;            // required
    uint32_t url_len;           // required
    const char* ref_url;        // referrer, may be null
    uint32_t ref_url_len;       // its length
    const char* cookie;         // cookie line, may be null
    uint32_t cookie_len;        // its length
    uint32_t caller_words[4];   // the caller's own, not read
    uint64_t body_len;          // POST body length
    int32_t send_gzip;          // the POST body is gzip-compressed
    int32_t accept_gzip;        // compressed replies are asked for
    void* body;                 // first piece of the POST body, or null
    uint32_t body_piece_len;    // its length
    void* recv_buffer;          // buffer for the first received bytes, or null
    uint32_t recv_buffer_len;   // its length
    int (*callback)(DK_HTTP_TRANSFER_EVENT* event);  // required; called on the kernel thread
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

// The record passed to a transfer's callback (cleared before each event); the
// number before each field is the event that fills it.
struct DK_HTTP_TRANSFER_EVENT {
    uint32_t transfer_id;                 // all events
    void* user_data;                      // all events
    int32_t event;                        // dk_http_transfer_event_kind
    const DK_HTTP_RESPONSE_INFO* info;    // 0: the reply header (valid during the call)
    void** body_slot;                     // 1: the callback stores the next body piece here
    uint32_t* body_length_slot;           // 1: and its length here
    void* body_piece;                     // 2: the piece
    uint32_t bytes_sent;                  // 2: bytes of it that went out; 0 when given back unsent
    void** buffer_slot;                   // 3: the callback stores a receive buffer here
    uint32_t* buffer_length_slot;         // 3: and its length here
    void* buffer;                         // 4: the buffer
    uint32_t data_length;                 // 4: bytes received into it; 0 when given back empty
    int32_t result;                       // 5: 0 complete, else an error code, -1 when none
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
    uint32_t url_length;        // server: its length
    const char* ref_url;        // server: referrer URL, may be null
    uint32_t ref_length;        // server: its length
    const char* cookie;         // server: "Cookie: ..." line, may be null
    uint32_t cookie_length;     // server: its length
    char peer_id[17];           // peer: 16 characters and a terminator
    uint8_t capability;         // peer: capability bits
    uint32_t ip;                // peer: IPv4 address, network byte order
    uint16_t tcp_port;          // peer: TCP port
    uint16_t udp_port;          // peer: UDP port
    uint8_t level;              // peer: 0..255
};

// One share host found; valid only during the found-host callback.
struct DK_LAN_FOUND_HOST {
    uint32_t zero;                     // always 0
    uint32_t ip;                       // the host's IPv4 address, network order
    uint32_t port;                     // the port that answered
    char cookie[DK_LAN_COOKIE_SIZE];   // the reply from its first "Cookie:" up to the CR LF, NUL-terminated
};

typedef int (*dk_lan_found_host_callback)(const DK_LAN_FOUND_HOST* host);
typedef int (*dk_lan_finished_callback)(int result);  // 0 when a run ends

// The manager's parameters of a share-host search (dk_lan_search_start); the
// callbacks are called on the kernel thread.
struct DXE_SHARE_HOST_SEARCH {
    uint32_t first_ip;                     // host order; with last_ip both non-zero, else the local subnet
    uint32_t last_ip;                      // host order, inclusive
    uint32_t first_port;                   // search port
    uint32_t last_port;                    // highest port tried after failures
    dk_lan_found_host_callback on_found;   // once per host found in a run
    dk_lan_finished_callback on_finished;  // with 0 when a run ends
    void* manager[3];                      // the manager's own, not read here
};
