// File manager: the only path through which the kernel reads and writes a
// task's data file. One DK_FM_FILE per open data file queues reads and writes,
// turns them into asynchronous file operations run by the file workers, retries
// failed attempts (three in all) and reports every completion to its owner on
// the kernel thread. At most one read and one write operation are in flight per
// file, so writes land in queue order and never overlap.
//
// Two storage modes, fixed at open:
//  - plain (0): byte p of the file lies at offset p of the data file; adjacent
//    short queued writes are merged into one write of up to
//    file_manager.max_merge_range_num units, and the other writes of a batch,
//    with the whole batches queued behind it, go to the file workers as one
//    gathered operation (one flush, each batch reported in order);
//  - block slots (1): the data file is a sequence of slots of one hash block
//    each; a block gets the next free slot the first time any of its bytes is
//    written, and the slot table (saved in the block map) tells which block
//    each slot holds.
//
// Everything runs on the kernel thread; no locks.
#pragma once

#include <cstdint>

#include "kernel/data/dk_block_map.h"
#include "kernel/data/dk_data_buffer.h"
#include "platform/zs_file.h"
#include "platform/zs_list.h"

enum dk_file_manager_result {
    DK_FM_ERR_SHORT_IO = 6245,       // a read or write moved fewer bytes than asked (a failed attempt)
    DK_FM_ERR_CLOSING = 6246,        // request on a closing (or unsized block-slot) file; block without slot
    DK_FM_ERR_WRITE_CANCELLED = 6247, // a write batch ended while closing, or its writes were cancelled
    DK_FM_ERR_READ_CANCELLED = 6248,  // a read ended while closing, or it was cancelled
    DK_FM_ERR_SLOT_FULL = 6250,      // slot table full, or the block already holds a slot
    DK_FM_ERR_CLOSED_MEANWHILE = 6251, // an open or resize completed after a close was requested
};

enum {
    DK_FM_MODE_PLAIN = 0,
    DK_FM_MODE_BLOCK_SLOTS = 1,
    DK_FM_OP_OPEN = 520,   // plain queued operation: open or resize
    DK_FM_OP_READ = 521,
    DK_FM_OP_WRITE = 522,
    DK_FM_OP_CLOSE = 523,
    DK_FM_ATTEMPTS = 3,                       // tries of a read or write before its error is reported
    DK_FM_SLOT_TIMEOUT_MS = 10000,            // block-slot open, read, write and close limit
    DK_FM_CANCEL_WRITES_ABOVE = 10485759,     // a close drops queued writes of files larger than this
    DK_FM_MERGE_MEMORY_MAX = 1048576,         // merge regions in use at most (bytes)
    DK_BLOCK_OP_WRITE = 0,                    // DK_BLOCK_OP.kind
    DK_BLOCK_OP_READ = 2,
    DK_BLOCK_OP_SYNC_READ = 4,
};

struct DK_FM_FILE;

// Completions, each called once on the kernel thread.
typedef void (*dk_fm_open_callback)(DK_FM_FILE* file, void* owner, int result);   // open, resize, close
// batch: the records of one dk_file_manager_write, still owned by the caller
// (their buffers are already returned); the list itself is freed after the call.
typedef void (*dk_fm_write_callback)(DK_FM_FILE* file, void* user_data, zs_list* batch, int result);
typedef void (*dk_fm_read_callback)(DK_FM_FILE* file, void* user_data, DK_RANGE_DATA_BUFFER* record, int result,
                                    uint32_t bytes);

// One request as the file manager keeps it: a write batch or a read.
struct DK_FM_REQUEST {
    zs_list records;                 // write: the records of the batch
    DK_RANGE_DATA_BUFFER* record;    // read: the record to fill
    dk_fm_write_callback on_write;   // write completion
    dk_fm_read_callback on_read;     // read completion
    void* user_data;                 // the caller's pointer
    int error;                       // block slots: first error of any of its ops, 0 while none
};

// One block-slot read or write of the part of a record that falls into one
// hash block.
struct DK_BLOCK_OP {
    uint32_t block_index;           // hash block
    uint32_t offset;                // where the bytes begin inside the block
    uint32_t length;                // bytes in this block
    DK_FM_REQUEST* request;         // the write batch or read the completion reports
    DK_RANGE_DATA_BUFFER* record;   // record the bytes belong to
    uint32_t last_of_record;        // 1 on the record's last op: its buffer is returned after it
    uint32_t retries;               // failed attempts so far
    uint8_t* data;                  // the bytes inside the record's buffer
    int16_t kind;                   // DK_BLOCK_OP_WRITE, _READ or _SYNC_READ
    uint32_t notify;                // 1 on the request's last op: its completion calls the callback
    uint32_t cancelled;             // 1 when the op is dropped instead of run
};

// One plain-mode queued operation.
struct DK_FM_PLAIN_OP {
    DK_RANGE_DATA_BUFFER* record;   // data written or room to read; &merge_record when merged
    DK_FM_REQUEST* request;         // write batch or read it belongs to
    dk_fm_open_callback on_resize;  // resize completion
    void* owner;                    // resize: the owner
    uint16_t failures;              // failed attempts so far
    uint16_t operation;             // DK_FM_OP_OPEN (resize), _READ or _WRITE
    uint32_t last_of_batch;         // 1 on the last write of its batch
    uint32_t cancelled;             // 1 when dropped instead of run
    uint32_t merged;                // 1 when record is a merge region
    uint32_t gathered;              // writes after it in the queue that its write carries too
    DK_RANGE_DATA_BUFFER merge_record; // the merge region's record
    uint32_t region_size;           // bytes of the merge region
};

struct DK_FM_CLOSE_REQUEST {
    DK_FM_FILE* file;               // the file to close
    void* owner;                    // passed back to the callback
    dk_fm_open_callback callback;   // gets (file, owner, code)
};

struct DK_FM_FILE {
    char name[504];                 // file name
    char dir[512];                  // directory; the path is dir followed by name
    uint32_t name_len, dir_len;     // their lengths
    uint64_t file_size;             // file size in bytes
    uint64_t new_size;              // plain: size requested by a pending resize
    int fd;                         // descriptor from the open operation, -1 before
    uint32_t slot_size;             // block slots: bytes per slot (the hash block size), 0 until sized
    uint32_t slot_count;            // block slots: hash blocks of the file
    uint32_t last_block_len;        // block slots: bytes of the last block
    zs_list read_ops;               // block slots: queued DK_BLOCK_OP reads (head in flight)
    zs_list write_ops;              // block slots: queued DK_BLOCK_OP writes (head in flight)
    zs_list plain_reads;            // plain: queued DK_FM_PLAIN_OP reads (head in flight)
    zs_list plain_writes;           // plain: queued writes and resizes (head in flight)
    DK_FM_CLOSE_REQUEST* close_request; // the requested close, null before
    DK_SLOT_TABLE own_slots;        // the table used when the owner attaches none
    DK_SLOT_TABLE* slot_table;      // block slots: the table in use (own_slots or the owner's)
    uint32_t closing;               // a close was requested
    uint32_t opened;                // the open completed successfully
    uint32_t write_pump, read_pump; // block slots: a write or read operation is in flight
    uint32_t open_msg;              // message id of the posted open
    uint32_t resizing;              // plain: a resize is pending
    uint32_t open_pending;          // an open operation is posted and not completed
    struct iovec gather[ZS_FILE_MAX_PARTS];  // plain: the buffers of the gathered write in flight
    uint64_t gather_offsets[ZS_FILE_MAX_PARTS];  // and their file offsets
    uint32_t gather_count;          // their count, 0 when the write in flight is a single one
    uint32_t gather_length;         // their bytes
    uint32_t read_busy, write_busy; // plain: a read or write operation is in flight
    uint32_t close_posted;          // the close operation was posted
    uint32_t mode;                  // storage mode, 0 or 1
    void* owner;                    // the open's owner
    dk_fm_open_callback on_open;    // the open's callback
    DK_FM_PLAIN_OP* resize_op;      // plain: the resize whose reopen is in flight
    uint32_t failed_attempts;       // reads and writes that failed an attempt (diagnostics)
};

// Kernel start and stop: pools and the settings file_manager.open_file_timeout
// (all bits set), rw_file_timeout (15000), close_file_timeout (5000) and
// max_merge_range_num (8).
int dk_file_manager_init();
int dk_file_manager_uninit();
int dk_file_manager_read_settings();

// Creates the record and posts the open (created when missing); the callback
// later gets (file, owner, code). → 0, ZS_ERR_BAD_ARGUMENT or an allocation / posting error.
int dk_file_manager_open(const char* name, const char* dir, uint64_t file_size, void* owner,
                         dk_fm_open_callback callback, DK_FM_FILE** out_file, uint32_t mode);
// Plain: records the size. Block slots: sets slot size, count and last block
// length and a cleared table (nothing when the slot size is unchanged; a table
// the owner attached that already has the right count is kept when the file is
// sized for the first time: it came from the block map).
int dk_file_manager_set_size(DK_FM_FILE* file, uint64_t file_size, uint32_t block_size);
// Plain only: cancels queued work, deletes the file when it shrinks, reopens
// it sized to new_size; the callback gets (file, owner, code). 0 and nothing
// when the size is unchanged; block slots ignore it.
int dk_file_manager_resize(DK_FM_FILE* file, uint64_t new_size, void* owner, dk_fm_open_callback callback);
// Takes every record of list (the list is left empty) into a new write batch.
// → 0, or DK_FM_ERR_CLOSING (records stay in list) while closing or, in block slots, before
// the size is known.
int dk_file_manager_write(DK_FM_FILE* file, zs_list* list, dk_fm_write_callback callback, void* user_data);
// Reads record->data_length bytes from the record's first unit.
int dk_file_manager_read(DK_FM_FILE* file, DK_RANGE_DATA_BUFFER* record, dk_fm_read_callback callback,
                         void* user_data);
// Reads at once on the calling thread, bypassing the queues (own descriptor).
int dk_file_manager_sync_read(DK_FM_FILE* file, DK_RANGE_DATA_BUFFER* record);
// Drains or cancels the queues, then closes; the callback gets (file, owner,
// code) and the record is freed afterwards. DK_FM_ERR_CLOSING when already closing.
int dk_file_manager_close(DK_FM_FILE* file, dk_fm_open_callback callback, void* owner);
int dk_file_manager_is_opened(const DK_FM_FILE* file);  // 1 once the open succeeded

// Slot table. attach makes the file use the owner's table (kept by the owner,
// saved in its block map); the file then assigns slots in it directly.
void dk_file_manager_attach_slot_table(DK_FM_FILE* file, DK_SLOT_TABLE* table);
DK_SLOT_TABLE* dk_file_manager_get_slot_table(DK_FM_FILE* file);  // null in plain mode
// Hands the table to a block map about to be saved (map->slots views it, not
// owned) → 0, or DK_BLOCK_MAP_ERR_SLOTS when more slots are used than exist. Plain: nothing.
int dk_file_manager_write_slot_table(DK_FM_FILE* file, DK_BLOCK_MAP* map);
// Checks a table loaded from the block map against the sized file and the data
// file on disk and takes it (loaded is left empty; nothing is moved when it is
// the table in use) → 0 or DK_BLOCK_MAP_ERR_SLOTS. Plain: nothing.
int dk_file_manager_read_slot_table(DK_FM_FILE* file, DK_SLOT_TABLE* loaded);
int dk_file_manager_find_slot(const DK_SLOT_TABLE* table, uint32_t block, uint32_t* out_slot);  // 1 / 0
int dk_file_manager_assign_slot(DK_SLOT_TABLE* table, uint32_t slot, uint32_t block);          // 0 / DK_FM_ERR_SLOT_FULL

// Block-op pool (also for the VOD data manager): a cleared op / 0.
int dk_file_manager_alloc_block_op(DK_BLOCK_OP** out_op);
int dk_file_manager_free_block_op(DK_BLOCK_OP* op);

// Bytes of merge regions in use (all files).
uint32_t dk_file_manager_merge_memory();
