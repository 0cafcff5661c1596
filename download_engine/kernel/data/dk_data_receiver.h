// Data receiver: the part of a task's data side that holds received bytes in
// memory until they are written, decides when to write them (the write
// policy), opens and closes the data file through the file manager, reads
// written blocks back for their re-check and computes the content id (SHA-1
// over three samples of the file, or the whole of a small file) from the data
// file. The lists of kept ranges (received, written, verified) and the hash
// list live in the task's DK_FILE_INFO; this record holds what is in flight.
//
// The data file is reached through DK_DATA_IO, a table of the file manager's
// and the asynchronous frame's functions that the kernel installs once at
// start-up (tests install a double); dk_data_io_default() is the real one.
//
// Kernel thread only; nothing is locked.
#pragma once

#include <cstdint>

#include "kernel/data/dk_block_verify.h"
#include "kernel/data/dk_data_buffer.h"
#include "kernel/data/dk_file_info.h"
#include "kernel/data/dk_file_manager.h"
#include "platform/zs_digest.h"
#include "platform/zs_list.h"
#include "platform/zs_range.h"

enum {
    DK_MAP_SAVE_MS = 100,                // block map saves after writes are at least this far apart
    DK_RECHECK_NONE = 0xFFFFFFFFu,       // no block under re-check
    DK_RECHECK_MIN_BUFFER = 262144,      // re-check reads at most max(this, unit) bytes at a time (256 KiB:
                                         // a block comes back in a few reads, not in a hundred)
    DK_CLOSE_WRITE_LIMIT = 10485760,     // files below this size write what is in memory before closing
};

// The file manager's functions and the frame's immediate post.
struct DK_DATA_IO {
    int (*open)(const char* name, const char* dir, uint64_t file_size, void* owner, dk_fm_open_callback callback,
                DK_FM_FILE** out_file, uint32_t mode);
    int (*set_size)(DK_FM_FILE* file, uint64_t file_size, uint32_t block_size);
    int (*resize)(DK_FM_FILE* file, uint64_t new_size, void* owner, dk_fm_open_callback callback);
    // Takes every record of the list into a new write batch (the list is left empty).
    int (*write)(DK_FM_FILE* file, zs_list* records, dk_fm_write_callback callback, void* user_data);
    int (*read)(DK_FM_FILE* file, DK_RANGE_DATA_BUFFER* record, dk_fm_read_callback callback, void* user_data);
    int (*sync_read)(DK_FM_FILE* file, DK_RANGE_DATA_BUFFER* record);
    int (*close)(DK_FM_FILE* file, dk_fm_open_callback callback, void* owner);
    // Block slots: the file assigns slots in the owner's table (kept in the block map).
    void (*attach_slot_table)(DK_FM_FILE* file, DK_SLOT_TABLE* table);
    // Runs fn(arg) from the kernel thread's loop (an immediate message).
    int (*post)(void (*fn)(void* arg), void* arg);
};

// Re-check of written blocks, read back from the data file.
struct DK_RECHECK_STATE {
    zs_range_list queue;           // block indexes waiting (unit i of the list = block i)
    zs_sha1_ctx sha;               // digest of the block under re-check
    DK_RANGE_DATA_BUFFER* record;  // read buffer, made on first use
    uint32_t buffer_size;          // its size: max(DK_RECHECK_MIN_BUFFER, unit)
    uint32_t block;                // block under re-check, DK_RECHECK_NONE when none
    uint64_t left;                 // bytes of that block still to read
    uint32_t reading;              // 1 while a re-check read is outstanding
};

// A block hashed while its bytes arrive: records are fed in order from the
// block's first byte as long as the next bytes are still in memory, so a block
// is verified from memory although it never is there whole. Bytes may wait
// in memory to be hashed beside another block's (two at a time).
#define DK_RUNNING_HASHES 16
struct DK_RUNNING_HASH {
    uint32_t block;   // DK_RECHECK_NONE when the slot is free
    uint32_t stamp;   // last use; the oldest slot is taken for a new block
    uint64_t hashed;  // bytes of the block fed so far, from its first byte
    uint32_t kept_at; // receive in which the block was last paired with a block still coming
    zs_sha1_ctx sha;
};

#define DK_DEFERRED_PIECES 16
struct DK_DATA_RECEIVER {
    DK_FILE_INFO* info;            // the task's file info (received list, hash list, callbacks)
    zs_range_list in_memory;       // ranges whose records are still held
    zs_list records;               // DK_RANGE_DATA_BUFFER* held, sorted by first unit
    zs_list pending_writes;        // records taken for writing, waiting for the open
    DK_RECHECK_STATE recheck;      // block re-check from the data file
    DK_FM_FILE* file;              // the open data file, null before the open and after the close
    uint32_t opened;               // 1 once the open (or resize) completed successfully
    uint32_t writes_in_flight;     // write batches handed to the file manager and not completed
    uint32_t stale_batches;        // of those, batches issued before a size reset: their data is void
    int close_result;              // result reported by a posted close
    uint32_t map_saved_ms;         // tick of the last block map save after a write (0: none yet)
    DK_RUNNING_HASH running[DK_RUNNING_HASHES];  // blocks being hashed as they arrive
    uint32_t running_stamp;        // use counter of the running hashes
    uint32_t receives;             // pieces kept so far (numbers the receives for kept_at)
    // With data_receiver.hash_in_loop: pieces kept and not yet hashed (their
    // hashing and the write policy run from the kernel loop after the receive
    // returned, while the pipe's next receive is under way), in order.
    zs_range deferred[DK_DEFERRED_PIECES];
    uint32_t deferred_count;
    DK_DATA_RECEIVER* deferred_next;  // next receiver with deferred pieces
    uint32_t deferred_listed;         // 1 while on that list
};

void dk_data_set_io(const DK_DATA_IO* io);
// Test hook: called with every record kept, before its bytes are hashed
// (null: none). Lets a test change bytes in memory ahead of verification.
void dk_data_receiver_set_receive_hook(void (*hook)(DK_RANGE_DATA_BUFFER* record));
// The file manager and the kernel frame; installed by the module start when
// nothing else is.
DK_DATA_IO dk_data_io_default();
// Reads data_receiver.max_flush_unit_num (128), data_receiver.hashed_flush_unit_num
// (0: off) and data_receiver.hash_in_loop (0: pieces are hashed within the
// receive call) at kernel start.
void dk_data_receiver_read_settings();
const DK_DATA_IO* dk_data_io();    // never null; functions may be null when nothing is installed

void dk_data_receiver_init(DK_DATA_RECEIVER* rx, DK_FILE_INFO* info);
// Frees every record with its buffer, the re-check buffer (unless a read is
// outstanding) and empties the lists.
void dk_data_receiver_uninit(DK_DATA_RECEIVER* rx);

// Keeps one delivered piece (range, data length, buffer of buffer_length
// bytes): on 0 the buffer belongs to the receiver. → 0 or ZS_ERR_NO_MEMORY.
// Its hashing and the write policy run within the call, or with hash_in_loop
// (and a data file) from a posted call soon after; a forced write policy and
// the close run what waits first.
int dk_data_receiver_receive(DK_DATA_RECEIVER* rx, zs_range range, uint32_t data_length, uint32_t buffer_length,
                             uint8_t* buffer);
// The write policy: DK_WRITE_DUE writes what the policy selects;
// DK_WRITE_ALL writes everything held, and the blocks it takes away unhashed
// are read back from the file; DK_WRITE_ALL_FOR_MEMORY (no buffer left)
// writes what needs no more hashing while writes are under way (their buffers
// come back), otherwise everything held, while the running hashes go on.
enum { DK_WRITE_DUE = 0, DK_WRITE_ALL = 1, DK_WRITE_ALL_FOR_MEMORY = 2 };
void dk_data_receiver_write_policy(DK_DATA_RECEIVER* rx, int force);

// Opens the data file (directory followed by name) → 0, DK_ERR_NO_DIRECTORY, DK_ERR_NO_FILE_NAME or DK_ERR_OPEN_REFUSED;
// nothing for a play-only task or when it is already open.
int dk_data_receiver_open_file(DK_DATA_RECEIVER* rx);
// Writes what must be written, saves the block map and closes the data file;
// ends with on_file_closed (posted at once when no file is open).
void dk_data_receiver_close_file(DK_DATA_RECEIVER* rx);
// The file size or block size changed: the file manager is told; with
// resize 1 an open plain file is resized (Part of a data reset).
void dk_data_receiver_size_changed(DK_DATA_RECEIVER* rx, int resize);
// Reads written data for uploads and playback → 0 or the file manager's refusal.
int dk_data_receiver_read(DK_DATA_RECEIVER* rx, DK_RANGE_DATA_BUFFER* record, dk_fm_read_callback callback,
                          void* user_data);

// Drops the records overlapping range from memory (buffers freed), removing
// their ranges from the received and in-memory lists.
void dk_data_receiver_drop_overlapping(DK_DATA_RECEIVER* rx, zs_range range);
// Drops every record whose range is not wholly inside keep.
void dk_data_receiver_drop_outside(DK_DATA_RECEIVER* rx, const zs_range_list* keep);
// Drops every record held (not those in flight to the file).
void dk_data_receiver_drop_all(DK_DATA_RECEIVER* rx);
// Forgets range: removed from the verified, written, received and in-memory
// lists, overlapping records freed, bitmap bits of the blocks it touches
// cleared, a re-check of such a block abandoned and the re-check queue emptied.
void dk_data_receiver_invalidate(DK_DATA_RECEIVER* rx, zs_range range);

// Re-check of written blocks, read back from the data file: queue adds a
// block, next starts the next read unless one runs (with an empty queue it
// queues every written block not verified, or reports DK_EVENT_ALL_VERIFIED
// when the file is complete); release drops the re-check buffer unless a read
// still uses it.
int dk_data_receiver_queue_recheck(DK_DATA_RECEIVER* rx, uint32_t block);
int dk_data_receiver_next_recheck(DK_DATA_RECEIVER* rx);
void dk_data_receiver_release_recheck(DK_DATA_RECEIVER* rx);
// Content id from the data file → 1 and the id, or 0 with *error 0 (no file),
// DK_ERR_CID_NO_MEMORY or DK_ERR_CID_READ (or the file manager's refusal).
int dk_data_receiver_calc_cid(DK_DATA_RECEIVER* rx, uint8_t out[20], int* error);
int dk_data_receiver_verify_cid(DK_DATA_RECEIVER* rx, int* error);
