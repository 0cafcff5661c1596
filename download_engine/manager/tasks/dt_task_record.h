// The records of a download task: the 72-byte fixed part that the task list
// keeps in memory and the task store writes at the head of every store
// record, its kinds, states and flags, the resident records that hold a new
// task's variable parts in memory, and the in-memory task that owns them. The bytes on disk go through
// the platform's byte codec (little-endian), never a copy of these structs.
#pragma once

#include <cstdint>

#define DT_TASK_RECORD_SIZE 72   // encoded fixed part
#define DT_BT_SUB_FILE_SIZE 24   // encoded torrent sub-file record
#define DT_KEY_SIZE 20           // identity key, content id
#define DT_MAX_TASK_NUMBER 0x3FFFFFFFu
#define DT_HIDDEN_ID_BASE 0x80000000u  // hidden VOD task id = number + this

// Task kinds (flag bits 0-3).
enum dt_task_kind {
    DT_KIND_URL = 0,         // http, https or ftp URL
    DT_KIND_BT = 1,          // torrent: seed file and selected sub-files
    DT_KIND_CID = 2,         // content id, size and name
    DT_KIND_CID_GCID = 3,    // content id, gcid, size and name
    DT_KIND_ED2K = 4,        // ed2k link
    DT_KIND_LOCAL_FILE = 5,  // an existing file, created finished
    DT_KIND_CID_URL = 6,     // URL and content id; the URL can be replaced
};

// Task states (flag bits 4-7; 5 is the recycled flag).
enum dt_task_state {
    DT_STATE_WAITING = 0,
    DT_STATE_RUNNING = 1,
    DT_STATE_PAUSED = 2,
    DT_STATE_FINISHED = 3,
    DT_STATE_FAILED = 4,
    DT_STATE_RECYCLED = 5,
};

// Record flags (u16 at offset 4) above the kind and state bits.
enum dt_record_flag {
    DT_FLAG_KIND_MASK = 0x000F,
    DT_FLAG_STATE_MASK = 0x00F0,
    DT_FLAG_RECYCLED = 0x0100,    // dropped from a full run queue; reads as state 5
    DT_FLAG_NAME_FIXED = 0x0200,  // the file name is given, not chosen
    DT_FLAG_NO_DISK = 0x0400,     // play-only: the kernel keeps no file
    DT_FLAG_HAS_CID = 0x0800,     // a 20-byte content id is stored
    DT_FLAG_HAS_REF = 0x1000,     // a referrer URL is stored
    DT_FLAG_HAS_EXTRA = 0x2000,   // extra data is stored
    DT_FLAG_RESIDENT = 0x4000,    // a resident record; never set in a record read back from the store
    DT_FLAG_NAME_SYNCED = 0x8000, // file name taken from the kernel or the torrent
};

// Limits of the variable parts.
#define DT_MAX_URL_LENGTH 1023      // URL and referrer, bytes
#define DT_MAX_EXTRA_LENGTH 5119    // extra data of a non-torrent task
#define DT_MAX_BODY_LENGTH 8331     // fixed part plus variable parts of one store record

// The fixed part. Offsets are those of the encoded record.
struct DT_TASK_RECORD {
    uint32_t task_id;                   // 0
    uint16_t flags;                     // 4: kind, state, dt_record_flag
    uint8_t dir_length;                 // 6: directory bytes, without terminator
    uint8_t name_length;                // 7: file name bytes
    uint16_t url_length;                // 8: URL bytes; torrent: selected sub-file count
    uint16_t ref_length;                // 10: referrer bytes; torrent: seed path bytes
    uint32_t extra_length;              // 12: extra data bytes
    uint8_t identity_key[DT_KEY_SIZE];  // 16: DT_IDENTITY_KEY
    uint64_t file_size;                 // 36: 0 until known
    uint64_t downloaded;                // 44: bytes downloaded
    uint32_t start_time;                // 52: seconds since 1970 of the last kernel start
    uint32_t stop_time;                 // 56: seconds since 1970 of the last stop; 0 while running
    uint32_t fail_code;                 // 60: 0, 112 disk full, else the kernel's code
    uint32_t bt_file_count;             // 64: torrent: files in the torrent
    uint32_t file_key;                  // 68: DT_FILE_KEY; 0 when not computed
};

// One selected torrent sub-file as stored.
struct DT_BT_SUB_FILE {
    uint16_t file_index;  // 0: index in the torrent
    uint16_t state;       // 2: 0 waiting, 1 downloading, 2 finished, 3 failed
    uint64_t file_size;   // 4
    uint64_t downloaded;  // 12
    uint32_t error_code;  // 20: set when the state becomes 3
};

// A non-torrent record with its variable parts in memory (flag 0x4000);
// lengths are those of the record. Texts carry a terminator beyond their length.
struct DT_RESIDENT_RECORD {
    DT_TASK_RECORD record;  // first, so a task's record pointer may point at it
    char* dir;              // owned
    char* name;             // owned
    char* url;              // owned, or null
    char* ref_url;          // owned, or null without DT_FLAG_HAS_REF
    uint8_t* extra;         // owned, or null without DT_FLAG_HAS_EXTRA
    uint8_t cid[DT_KEY_SIZE];  // valid with DT_FLAG_HAS_CID
};

// A torrent record with its variable parts in memory; url_length counts the
// indexes and sub-files, ref_length is the seed path's length.
struct DT_BT_RESIDENT_RECORD {
    DT_TASK_RECORD record;     // first, as above
    char* dir;                 // owned
    char* name;                // owned
    char* seed_path;           // owned
    uint8_t* extra;            // owned, or null without DT_FLAG_HAS_EXTRA
    uint16_t* indexes;         // owned, ascending, url_length entries
    DT_BT_SUB_FILE* sub_files; // owned, url_length entries
};

// Dirty bits of a task: fields changed since the record was last written.
enum dt_dirty_bit {
    DT_DIRTY_STATE = 0x01,
    DT_DIRTY_NAME = 0x02,
    DT_DIRTY_FILE_SIZE = 0x04,
    DT_DIRTY_DOWNLOADED = 0x08,
    DT_DIRTY_START_TIME = 0x10,
    DT_DIRTY_STOP_TIME = 0x20,
    DT_DIRTY_FAIL_CODE = 0x40,
    DT_DIRTY_RECYCLED = 0x80,
};

struct DT_BT_PROGRESS;  // progress of a running torrent task, kept by the refresh

// The in-memory task, one per task, owned by the task list.
struct DT_TASK {
    DT_TASK_RECORD* record;        // owned; a resident record when DT_FLAG_RESIDENT is set
    uint32_t kernel_task_id;       // 0 without a kernel task; the open descriptor while the player reads the file
    uint32_t store_offset;         // start of the task's store record; 0 before the first write
    uint32_t dirty;                // dt_dirty_bit mask
    uint8_t stop_requested;        // the next reaping ends the kernel task
    uint8_t back_to_waiting;       // waiting, not paused, after that stop
    uint8_t started_from_paused;   // a paused task started by the host returns to paused
    DT_BT_PROGRESS* bt_progress;   // owned while a torrent task runs, else null
    uint32_t visible;              // hidden VOD task: made visible
    uint32_t visible_since;        // seconds since 1970
    uint32_t expiry;               // seconds after visible_since; 0xFFFFFFFF never
    uint32_t item7;                // extra-data item 7 read at load, else 0
};

// Record fields.
static inline uint32_t dt_record_kind(const DT_TASK_RECORD* r) { return r->flags & DT_FLAG_KIND_MASK; }
static inline uint32_t dt_record_state_bits(const DT_TASK_RECORD* r) { return (r->flags & DT_FLAG_STATE_MASK) >> 4; }
static inline bool dt_record_is_resident(const DT_TASK_RECORD* r) { return (r->flags & DT_FLAG_RESIDENT) != 0; }

// The variable parts of a record, in store order.
enum dt_part {
    DT_PART_DIR = 0,
    DT_PART_NAME = 1,
    DT_PART_URL = 2,      // torrent: seed path
    DT_PART_REF = 3,      // torrent: extra data
    DT_PART_EXTRA = 4,    // torrent: selected indexes (u16 each)
    DT_PART_CID = 5,      // torrent: sub-file records (24 bytes each)
    DT_PART_COUNT = 6,
};

// Where each part lies behind the fixed part: offset from the start of the
// body (the fixed part begins at 0) and length, both in bytes; the body length
// is their end. Parts a record does not carry have length 0.
struct DT_RECORD_LAYOUT {
    uint32_t offset[DT_PART_COUNT];
    uint32_t length[DT_PART_COUNT];
    uint32_t body_length;  // 72 plus every part
};
void dt_record_layout(const DT_TASK_RECORD* record, DT_RECORD_LAYOUT* out);

// Codec of the fixed part and of a sub-file record; the buffers hold exactly
// the encoded size.
void dt_record_encode(const DT_TASK_RECORD* record, uint8_t out[DT_TASK_RECORD_SIZE]);
void dt_record_decode(const uint8_t in[DT_TASK_RECORD_SIZE], DT_TASK_RECORD* out);
void dt_bt_sub_file_encode(const DT_BT_SUB_FILE* sub_file, uint8_t out[DT_BT_SUB_FILE_SIZE]);
void dt_bt_sub_file_decode(const uint8_t in[DT_BT_SUB_FILE_SIZE], DT_BT_SUB_FILE* out);

// The parts of a resident record as the store writes them: pointer and length
// per part (null for an absent part). indexes and sub-files are encoded into
// scratch, which must hold url_length * 26 bytes.
struct DT_RECORD_PARTS {
    const uint8_t* data[DT_PART_COUNT];
    uint32_t length[DT_PART_COUNT];
};
int dt_resident_parts(const DT_TASK_RECORD* resident, uint8_t* scratch, uint32_t scratch_size,
                      DT_RECORD_PARTS* out);

// Heap copy of length bytes with a terminator behind them (zs_malloc);
// *out is null for length 0.
int dt_part_dup(const void* data, uint32_t length, char** out);
