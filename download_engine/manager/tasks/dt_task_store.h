// The task store "dxe_task_store.dat": one file in the work directory that
// keeps the task list across runs. Little-endian layout:
//   0 u16 0 | 2 u16 version 1 | 4 u32 0 | 8 u32 last task number
//   12 16 x u32 ids running at the last save | 76 u32 order-list count
//   80 order list (room for 65,535 ids) | 262220 records, back to back.
// A record: u16 valid word (1 live, 0 deleted, anything else ends the
// records), u16 CRC-16/X-25 over the body as first written, u32 body length
// (at most 8,331), then the body: the 72-byte fixed part and the variable
// parts. Records are only appended; the fixed part is rewritten in place
// (its checksum then no longer matches and is never checked); a part change
// appends a new copy and marks the old one deleted; compaction copies the
// live records into a fresh file. ".bak" is a copy refreshed every eleventh
// save, ".old" keeps a damaged store aside, ".tmp" is where every new file
// is built before it is renamed into place.
//
// Every operation opens the file on demand and is serialised by the store's
// lock (the manager thread and, while the list loads, the loader thread).
#pragma once

#include <cstdint>

#include "manager/tasks/dt_task_record.h"

#define DT_STORE_FILE_NAME "dxe_task_store.dat"
#define DT_STORE_RECORDS_OFFSET 262220u  // first record
#define DT_STORE_NEW_SIZE 262221u        // a new store: header, zeros, one byte at 262220
#define DT_STORE_VERSION 1
#define DT_STORE_RUNNING_IDS 16
#define DT_STORE_MAX_QUEUE 65535u
#define DT_STORE_IDLE_CLOSE_MS 600000u   // idle time after which the file is closed
#define DT_STORE_COMPACT_IDLE_MS 300000u // idle time before a wanted compaction
#define DT_STORE_COMPACT_DELETED 50u     // deleted records a load must see to want compaction
#define DT_STORE_BACKUP_EVERY 11u        // saves per refresh of ".bak"

enum dt_store_result {
    DT_ERR_SHORT_WRITE = 102413,      // a write of the store came short
    DT_ERR_SHORT_READ = 102414,       // a read of the store came short
    DT_ERR_BAD_RECORD = 102437,       // a record header with a valid word other than 0 and 1, or a body over 8,331 bytes
    DT_ERR_EXTRA_TOO_LONG = 102447,   // extra data over 5,119 bytes, none stored, not a valid block, or without the item
    DT_ERR_QUEUE_TOO_LONG = 102449,   // an order list of more than 65,535 ids
};

// Where the store lives; work_dir plus "/" plus the file name must stay
// below 1,024 characters (ZS_ERR_OUT_OF_RANGE). Called before dt_store_open,
// once per start of the list.
int dt_store_set_dir(const char* work_dir);
const char* dt_store_path();

// Opens the store, repairing it when its header is damaged: the damaged
// file is kept as ".old", ".bak" takes its place, and without ".bak" a new
// empty store is made. The append offset restarts at 262220.
int dt_store_open();
// Closes the file when forced or after 600,000 ms without use.
int dt_store_close(int force);

// Header fields.
int dt_store_read_last_id(uint32_t* out);  // 0 on a short read
int dt_store_write_last_id(uint32_t number);
const uint32_t* dt_store_read_running_ids();  // 16 ids in a store buffer, null when unreadable
int dt_store_write_running_ids(const uint32_t ids[DT_STORE_RUNNING_IDS]);
uint32_t dt_store_read_queue_count();  // 0 when unreadable
int dt_store_read_queue(uint32_t* ids, uint32_t count);  // DT_ERR_SHORT_READ
int dt_store_write_queue(uint32_t count, const uint32_t* ids);  // ids may be null: count alone

// Records of tasks. The task's record must be resident for an append.
int dt_store_append(DT_TASK* task);           // DXE_ERR_BAD_URL, DT_ERR_EXTRA_TOO_LONG, DT_ERR_BAD_RECORD, DXE_ERR_TASK_SAVE
int dt_store_update_record(DT_TASK* task);    // rewrites the fixed part when dirty; DXE_ERR_TASK_NOT_FOUND
int dt_store_mark_deleted(DT_TASK* task);     // DXE_ERR_TASK_NOT_FOUND

// Parts of a stored task, read into a store buffer that the next read of
// the same part overwrites (texts NUL-terminated); null when unreadable.
const char* dt_store_read_path(const DT_TASK* task);
const char* dt_store_read_name(const DT_TASK* task);
const char* dt_store_read_url(const DT_TASK* task);
const char* dt_store_read_ref_url(const DT_TASK* task);
const uint8_t* dt_store_read_cid(const DT_TASK* task);
const char* dt_store_read_seed_path(const DT_TASK* task);
int dt_store_read_bt_sub_file(const DT_TASK* task, uint32_t i, DT_BT_SUB_FILE* out);
uint16_t* dt_store_read_bt_indexes(const DT_TASK* task);  // zs_malloc'd; the caller frees it
// Copies the extra data; *length holds the buffer's size and gets the data's.
int dt_store_read_extra(const DT_TASK* task, uint8_t* buffer, uint32_t* length);

// Part replacement: the record is written again at the end with the part
// changed, then the old copy is marked deleted; a plain task's offset moves
// to the new copy. Texts are byte strings of the given length.
int dt_store_replace_url(DT_TASK* task, const char* url, uint32_t length);  // kind 6 only, else DXE_ERR_BAD_TASK_TYPE
int dt_store_replace_cid(DT_TASK* task, const uint8_t cid[DT_KEY_SIZE]);
int dt_store_replace_path(DT_TASK* task, const char* dir, uint32_t length);
int dt_store_replace_name(DT_TASK* task, const char* name, uint32_t length);  // also torrent tasks
int dt_store_replace_extra(DT_TASK* task, const uint8_t* extra, uint32_t length);  // also torrent tasks
int dt_store_write_bt_sub_file(DT_TASK* task, uint32_t i, const DT_BT_SUB_FILE* sub_file);

// Loading. dt_store_begin_load sets the read position to 262220 and reads
// the running ids once; dt_store_read_next gives the next live record with
// its state adjusted for this run (auto_start: system.task_auto_start),
// 1 when it gave one, 0 at the end of the records. The append offset
// follows the records read.
int dt_store_begin_load();
int dt_store_read_next(int auto_start, DT_TASK_RECORD* out, uint32_t* out_offset, int* out_state_changed);

// Checks every record against the task list: find gives the task of an id.
int dt_store_verify(uint32_t task_count, DT_TASK* (*find)(uint32_t id));

// ".bak" every eleventh call; the copy is built as ".tmp" and renamed over.
int dt_store_backup();
// Replaces the store by ".bak" (the store, when there is one, is kept as
// ".old"); 1 when a backup was restored, 0 when there was none, -1 when
// the store could not be kept aside (it then stays where it is).
int dt_store_restore_backup();
// Copies the store to ".old" (built as ".tmp", renamed over), once per
// dt_store_set_dir: later damage of the same run keeps the first copy.
int dt_store_keep_aside();
int dt_store_wants_compaction();
int dt_store_compact();

// Whether a load saw enough deleted records to want a compaction.
int dt_store_compaction_wanted();
