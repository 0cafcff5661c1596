// The records, codes and callback types at the boundary of the download
// engine's public interface (dxe_interface.h), shared with the manager's
// modules that fill them, so that none of those includes the interface.
#pragma once

#include <cstdint>

#include "kernel/dk_interface.h"
#include "platform/zs_result.h"

enum dxe_result {
    DXE_ERR_ALREADY_IN_STATE = 1729,     // the task is in the requested state already
    DXE_ERR_BAD_ENCODING = 15368,        // an encoding mode outside 0..5
    DXE_ERR_KERNEL_TOO_OLD = 102401,     // kernel version below 1.3.3
    DXE_ERR_LOADING = 102403,            // still loading, or another caller waits in the manager: try again
    DXE_ERR_PLAY_TASK_RUNNING = 102407,  // a play-only hidden VOD task while the play count is not 0
    DXE_ERR_NO_FREE_SLOT = 102408,       // all 16 running-task rows in use
    DXE_ERR_TASK_EXIST = 102409,         // the same task exists; its id is returned as well
    DXE_ERR_BUSY = 102410,               // the running-status table stayed busy
    DXE_ERR_BUFFER_TOO_SMALL = 102411,   // the needed length or count is written back
    DXE_ERR_RESTART_TOO_SOON = 102415,   // a kernel restart within 1,000 ms of the last one
    DXE_ERR_NET_START_PENDING = 102417,  // a network-start timer is already pending
    DXE_ERR_TASK_SAVE = 102419,          // saving the task list failed
    DXE_ERR_TASK_NOT_FOUND = 102433,     // no task matches a DXE_TASK_KEY
    DXE_ERR_NO_SUCH_TASK = 102434,       // unknown task id
    DXE_ERR_BAD_TASK_TYPE = 102435,      // the operation does not apply to the task's type
    DXE_ERR_WRONG_STATE = 102436,        // the task's state does not allow the operation
    DXE_ERR_BAD_PATH = 102438,           // directory missing, empty, too long or not existing
    DXE_ERR_BAD_URL = 102439,            // URL missing, too long or of an unknown scheme
    DXE_ERR_BAD_TORRENT = 102440,        // torrent path missing or too long, unreadable or without files
    DXE_ERR_UNKNOWN_SIZE = 102441,       // file size 0 where one is needed, or none in a link
    DXE_ERR_BAD_CID = 102442,            // content id not a hex id, or all zero
    DXE_ERR_BAD_GCID = 102443,           // gcid not a hex id, or all zero
    DXE_ERR_BAD_NAME = 102444,           // file name missing or too long, or none in a link
    DXE_ERR_NO_FILES = 102445,           // a torrent lists no selectable file
    DXE_ERR_BAD_LINK_HASH = 102448,      // the key of a URL or content id cannot be computed
    DXE_ERR_ON_MANAGER_THREAD = 102460,  // a waiting call made on the manager thread (from a callback)
    DXE_ERR_THREAD_ENDED = 102461,       // the manager thread ended before the call was handled
    DXE_ERR_NO_SUCH_NODE = 103425,       // tree store: unknown node
    DXE_ERR_NO_SUCH_PARENT = 103426,     // tree store: unknown parent node
    DXE_ERR_NO_SUCH_TREE = 103430,       // tree store: unknown tree
    DXE_ERR_FARCEL_ALL_PRESENT = 17,          // every asked screenshot is stored already
    DXE_ERR_FARCEL_BAD_REPLY = 107523,        // a cloud reply that is not the expected document
    DXE_ERR_FARCEL_EMPTY_VALUE = 107525,      // a required attribute of a cloud reply is empty
    DXE_ERR_FARCEL_COUNT_MISMATCH = 107526,   // a screenshot reply lists another number of pictures
    DXE_ERR_FARCEL_NO_PICTURE = 107528,       // no picture download could be started
    DXE_ERR_FARCEL_NO_SPACE_INFO = 107529,    // no task list has succeeded yet
    DXE_ERR_MEMBER_STATE = -106,         // member call in the wrong login state
};

// Codes of the layers below under the names this interface gives them.
#define DXE_ERR_NOT_INIT ZS_ERR_CALLEE                       // -1: not initialised; an inner 0x0FFFFFFF
#define DXE_ERR_INVALID_ARG ZS_ERR_BAD_ARGUMENT              // an argument missing or out of range
#define DXE_ERR_NETWORK_NOT_READY ZS_ERR_NETWORK_NOT_ACTIVATED  // VOD call while the access point is down
#define DXE_ERR_NO_PEER_ID ZS_ERR_NO_PEER_ID                 // no identifier for dxe_set_peerid
#define DXE_ERR_NOT_SUPPORTED ZS_ERR_NOT_SUPPORTED           // a task type the kernel does not build
#define DXE_ERR_DISK_FULL ZS_ERR_NO_SPACE                    // less than 102,400 KB free on the volume
#define DXE_ERR_ALREADY_INIT ZS_ERR_ALREADY_RUNNING          // dxe_init while initialised
#define DXE_ERR_VOD_PENDING DK_VOD_ERR_WAITED                // play data not there yet: retry

// Task ids: 1..0x3FFFFFFF download tasks, DXE_HIDDEN_VOD_BASE + n hidden VOD
// tasks, above DXE_VOD_TASK_BASE play-only VOD tasks.
#define DXE_HIDDEN_VOD_BASE 0x80000000u
#define DXE_VOD_TASK_BASE 0xA0000000u
#define DXE_VOD_ANY_READ UINT64_MAX  // dxe_vod_end_read: no read is kept

enum dxe_task_type {
    DXE_TASK_URL = 0,          // http, https or ftp URL
    DXE_TASK_TORRENT = 1,      // torrent file
    DXE_TASK_CID = 2,          // content id and file size
    DXE_TASK_GCID = 3,         // content id, gcid and file size
    DXE_TASK_LINK = 4,         // link given as URL (ed2k)
    DXE_TASK_LOCAL = 5,        // created finished
    DXE_TASK_CID_URL = 6,      // content URL with its content id
};

enum dxe_task_state {
    DXE_STATE_WAITING = 0,
    DXE_STATE_RUNNING = 1,
    DXE_STATE_PAUSED = 2,
    DXE_STATE_FINISHED = 3,
    DXE_STATE_FAILED = 4,
    DXE_STATE_RECYCLED = 5,  // dropped from a full run queue
};

enum dxe_network_status {
    DXE_NET_IDLE = 0,
    DXE_NET_CONNECTING = 1,
    DXE_NET_CONNECTED = 2,
};

enum {
    DXE_PATH_MAX = 512,       // directory texts, terminator included
    DXE_NAME_MAX = 504,       // file names, terminator included
    DXE_URL_MAX = 1024,       // URLs, terminator included
    DXE_TORRENT_PATH_MAX = 1016,
    DXE_HEX_ID_LEN = 40,      // a content id or gcid as hexadecimal digits
    DXE_PEER_ID_LEN = 16,
    DXE_VERSION_SIZE = 64,
    DXE_SETTING_VALUE_SIZE = 256,  // value buffers of the settings calls
};

struct DXE_CREATE_TASK {
    uint32_t type;               // dxe_task_type
    const char* dir;             // download directory; null: system.download_path
    uint32_t dir_len;
    const char* name;            // file name; null: from the link, the id or the torrent
    uint32_t name_len;
    const char* url;             // source URL (types 0, 4, 6)
    uint32_t url_len;
    const char* ref_url;         // referring page, kept when 1..1023 bytes
    uint32_t ref_len;
    const char* torrent;         // torrent file path (type 1)
    uint32_t torrent_len;
    const uint32_t* file_index;  // selected torrent file indexes
    uint32_t file_index_count;
    const char* cid;             // content id as 40 hex digits
    uint64_t file_size;          // 0 unknown
    const char* gcid;            // gcid as 40 hex digits (type 3)
    uint32_t play_only;          // cleared by dxe_create_task
    uint32_t create_paused;      // created in state 2 instead of 0
    const void* extra;           // cookie text sent with the task's HTTP requests
    uint32_t extra_len;
};

struct DXE_TASK_INFO {
    uint32_t task_id;
    uint32_t state;          // dxe_task_state
    uint32_t type;           // dxe_task_type
    char name[512];          // file name (ids below 0x80000000 only)
    char path[512];          // directory (ids below 0x80000000 only)
    uint64_t file_size;      // 0 unknown
    uint64_t downloaded;     // bytes downloaded
    uint32_t start_time;     // last start, seconds since 1970
    uint32_t finish_time;    // last stop, finish or failure; 0 while running
    uint32_t fail_code;      // 0 none, 112 disk full, else the kernel's code
    uint32_t file_count;     // files of a torrent task
    uint32_t recycled;       // 1 in state 5
    uint32_t block_align;    // VOD task: its block-align flag
    uint32_t play_only;      // download task: play-only; VOD task: its VOD-only flag
};

struct __attribute__((packed)) DXE_RUNNING_STATUS {
    uint32_t type;               // task type, 0 for a VOD task
    uint32_t state;              // dxe_task_state
    uint64_t file_size;
    uint64_t downloaded;
    uint32_t speed;              // bytes per second
    uint32_t kernel_word4;       // the kernel's running-status word 4
    uint32_t transferring;       // server and peer connections moving data
    uint32_t connecting;         // server and peer connections being made
};

struct DXE_CREATE_VOD_TASK {
    uint32_t type;               // dxe_task_type (the player uses 0, 2 and 6)
    const char* url;             // types 0, 4, 6
    uint32_t url_len;
    const char* ref_url;
    uint32_t ref_len;
    const char* torrent;         // type 1
    uint32_t torrent_len;
    const uint32_t* file_index;
    uint32_t file_index_count;
    const char* cid;             // 40 hex digits (types 1, 2, 6)
    uint64_t file_size;
    const char* gcid;            // 40 hex digits (type 3)
    uint32_t block_align;        // ranges widened to whole hash blocks
    uint32_t vod_only;           // 1 VOD task; 0 hidden VOD task; other: hidden play-only task
    const void* extra;           // cookie text
    uint32_t extra_len;
};

struct DXE_TASK_KEY {
    uint32_t type;               // 0 and 4 by URL, 1, 2, 3 and 6 by content id
    const char* url;
    uint32_t url_len;
    char cid[DXE_HEX_ID_LEN];    // content id as hex digits (no terminator)
};

struct DXE_HTTP_CALL_BACK_PARAM {
    uint32_t _http_id;                     // the request id
    void* user_data;
    uint32_t event;                        // 0 response information, 5 finished
    const DK_HTTP_RESPONSE_INFO* response; // event 0 only
    int32_t result;                        // event 5 only
};

typedef int (*DXE_HTTP_GET_FILE_CALLBACK)(const DXE_HTTP_CALL_BACK_PARAM* param);

struct DXE_HTTP_GET_FILE {
    const char* _url;             // more than 8 bytes
    uint32_t url_len;
    const char* ref_url;          // may be empty
    uint32_t ref_len;
    const char* _cookie;          // one request header line, may be empty
    uint32_t cookie_len;
    uint32_t pass_through[4];     // handed to the kernel's transfer record unchanged
    uint32_t accept_gzip;
    char dir[512];                // directory to save into
    uint32_t dir_len;             // not 0
    char name[512];               // file name
    uint32_t name_len;            // not 0
    DXE_HTTP_GET_FILE_CALLBACK callback;  // required
    void* user_data;
    uint32_t timeout;             // seconds, 0: the kernel's 180
};

// The player's playback statistics; the engine writes only held.
struct DXE_VOD_REPORT {
    int32_t words[DK_VOD_REPORT_WORDS - 1];  // the player's and the reporter's
    int32_t held;                            // the task's item-7 value, 0 without
};
static_assert(sizeof(DXE_VOD_REPORT) == DK_VOD_REPORT_WORDS * 4, "the kernel reads 18 words");

// Callbacks, all called on the manager thread.
typedef int (*DXE_IAP_NOTIFY)(uint32_t iap_id, int result, uint32_t network_type);  // 0 ready or -1
typedef int (*DXE_TASK_NOTIFY)(uint32_t task_id, const DXE_TASK_INFO* info);
typedef int (*DXE_MEMBER_CALLBACK)(int event, int code);
typedef int (*DXE_FARCEL_CALLBACK)(const void* reply);

// Records of the member and cloud clients.
// What the member client publishes about the logged-in member.
struct DXE_MEMBER_INFO {
    uint32_t isvip;
    uint32_t isyear;
    uint32_t vas_flag;
    uint64_t user_id;
    uint32_t username_is_number;  // 1: username holds the account number in decimal
    char username[64];
    char nickname[64];
    char level_title[16];  // UTF-8
    uint16_t member_level;
    uint16_t viprank;
    char expire[32];
    uint32_t growth;
    uint32_t next_level_growth;
    uint32_t level_extra;
    uint32_t days_to_next_level;
    char picture_path[1024];
    char session_id[64];
    uint32_t session_id_len;
    char jumpkey[512];
    uint32_t jumpkey_len;
    uint32_t rights_type;
};


// Cloud records. Text fields are NUL-terminated; a reply record and the
// arrays it points to are valid only during its callback.
#define DXE_FARCEL_NAME_SIZE 512
#define DXE_FARCEL_TYPE_SIZE 16
#define DXE_FARCEL_URL_SIZE 1024
#define DXE_FARCEL_ID_SIZE 20

struct DXE_FARCEL_LIST_REQ {
    int32_t file_attribute;
    int32_t type;
    int32_t offset;
    int32_t count;
    void* user_data;
    DXE_FARCEL_CALLBACK callback;  // receives DXE_FARCEL_TASK_LIST
};

struct DXE_FARCEL_BT_LIST_REQ {
    uint64_t main_task_id;
    int32_t file_attribute;
    int32_t type;
    int32_t offset;
    int32_t count;
    void* user_data;
    DXE_FARCEL_CALLBACK callback;  // receives DXE_FARCEL_FILE_LIST
};

struct DXE_FARCEL_TASK_INFO {
    uint64_t _task_id;
    int32_t _type;    // 5 a BT task with files; 6 a file of one, presented as a task
    int32_t _status;
    char _name[DXE_FARCEL_NAME_SIZE];
    uint64_t _file_size;
    int32_t _progress;
    char _file_type[DXE_FARCEL_TYPE_SIZE];
    uint8_t _cid[DXE_FARCEL_ID_SIZE];
    uint8_t _gcid[DXE_FARCEL_ID_SIZE];
    int32_t _vod;
    char _url[DXE_FARCEL_URL_SIZE];
    char _cookie[DXE_FARCEL_URL_SIZE];
    int32_t _sub_file_num;
    int32_t _finished_file_num;
    int32_t _left_days;
};

struct DXE_FARCEL_TASK_LIST {
    uint32_t _request_id;
    void* _user_data;
    int32_t _result;
    uint32_t _total_num;
    uint32_t _task_num;
    uint64_t _max_store;
    uint64_t _available_space;
    DXE_FARCEL_TASK_INFO* _task_array;
};

struct DXE_FARCEL_FILE_INFO {
    uint64_t _file_id;
    int32_t _status;
    char _name[DXE_FARCEL_NAME_SIZE];
    uint64_t _file_size;
    int32_t _progress;
    char _file_type[DXE_FARCEL_TYPE_SIZE];
    uint8_t _cid[DXE_FARCEL_ID_SIZE];
    uint8_t _gcid[DXE_FARCEL_ID_SIZE];
    int32_t _vod;
    char _url[DXE_FARCEL_URL_SIZE];
    char _cookie[DXE_FARCEL_URL_SIZE];
};

struct DXE_FARCEL_FILE_LIST {
    uint32_t _request_id;
    uint64_t _main_task_id;
    void* _user_data;
    int32_t _result;
    uint32_t _total_num;
    uint32_t _file_num;
    DXE_FARCEL_FILE_INFO* _file_array;
};

struct DXE_FARCEL_SCREENSHOT_REQ {
    uint32_t count;
    const uint8_t* gcids;  // count ids of 20 bytes
    int32_t section_type;  // 0 small pictures, else big ones
    const char* save_dir;
    int32_t overwrite;     // 0 skips gcids whose picture is stored already
    void* user_data;
    DXE_FARCEL_CALLBACK callback;  // required; receives DXE_FARCEL_SCREENSHOT_RESULT
};

struct DXE_FARCEL_SCREENSHOT_RESULT {
    uint32_t _request_id;
    void* _user_data;
    char save_dir[DXE_FARCEL_NAME_SIZE];
    int32_t section_type;
    uint32_t count;
    uint8_t* gcids;
    int32_t* results;  // per gcid: -1 not fetched, 0 stored, else the failure code
};

struct DXE_FARCEL_PLAY_URL_REQ {
    uint32_t device_width;
    uint32_t device_height;
    int32_t url_kind;  // 1 play URL, 2 TS URL, 4 MP4 URL; any other value is 1
    uint64_t file_size;
    uint8_t cid[DXE_FARCEL_ID_SIZE];
    uint8_t gcid[DXE_FARCEL_ID_SIZE];
    uint32_t max_play_files;
    void* user_data;
    DXE_FARCEL_CALLBACK callback;  // required; receives DXE_FARCEL_PLAY_URL_INFO
};

struct DXE_FARCEL_PLAY_FILE {
    uint64_t _file_size;
    uint8_t _cid[DXE_FARCEL_ID_SIZE];
    uint8_t _gcid[DXE_FARCEL_ID_SIZE];
    uint32_t _video_time;
    uint32_t _bit_rate;
    char _url[2048];
};

struct DXE_FARCEL_PLAY_URL_INFO {
    uint32_t _request_id;
    void* _user_data;
    int32_t _result;
    uint8_t _cid[DXE_FARCEL_ID_SIZE];
    uint8_t _gcid[DXE_FARCEL_ID_SIZE];
    uint32_t _video_time;
    uint32_t _normal_bit_rate;
    uint64_t _normal_file_size;
    char _normal_url[DXE_FARCEL_URL_SIZE];
    uint32_t _high_bit_rate;
    uint64_t _high_file_size;
    char _high_url[DXE_FARCEL_URL_SIZE];
    uint32_t _play_file_num;
    DXE_FARCEL_PLAY_FILE* _play_file_array;
};

