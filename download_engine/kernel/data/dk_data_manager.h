// Data manager: a kernel download task's data side. Pipes hand it the bytes
// they receive; it decides what to keep, holds the bytes in receive records,
// has them written through the data receiver and the file manager, has every
// hash block verified, tells the dispatcher which ranges are still missing,
// reacts to blocks that fail verification (block correction), and keeps the
// task's state, byte counters and statistics counters.
//
// The owner (a kernel task) hands its calls over in DK_DATA_MANAGER_HOOKS at
// create time: its file state, the connection manager, the dispatcher and the
// play cache are reached through them only, as the data side sits below them
// all. Every hook may be absent.
//
// Everything runs on the kernel thread; nothing is locked.
#pragma once

#include <cstdint>

#include "kernel/data/dk_block_correction.h"
#include "kernel/data/dk_data_buffer.h"
#include "kernel/data/dk_data_receiver.h"
#include "kernel/data/dk_file_info.h"
#include "platform/zs_list.h"
#include "platform/zs_range.h"

struct DK_RESOURCE;
struct DK_TASK;
struct DK_DATA_PIPE;

enum dk_data_manager_state {
    DK_DM_STATE_STOPPED = 99,
    DK_DM_STATE_FINISHED = 100,
    DK_DM_STATE_RUNNING = 101,
    DK_DM_STATE_CORRECT_FAILED = 102,  // correcting a block failed for good
    DK_DM_STATE_CID_FAILED = 103,      // computing the content id failed
    DK_DM_STATE_GCID_FAILED = 104,     // computing the gcid failed
    DK_DM_STATE_CID_MISMATCH = 105,
    DK_DM_STATE_GCID_MISMATCH = 106,
    DK_DM_STATE_OPEN_FAILED = 107,
    DK_DM_STATE_WRITE_FAILED = 108,
    DK_DM_STATE_NO_MEMORY = 110,
    DK_DM_STATE_RECHECK_NO_BUFFER = 111,  // retried
    DK_DM_STATE_NO_SPACE = 112,
    DK_DM_STATE_CID_READ = 113,
    DK_DM_STATE_CID_NO_MEMORY = 114,      // retried
    DK_DM_STATE_UNVERIFIED = 115,  // complete, but blocks that never verified were let pass for playback
    DK_DM_STATE_FILE_TOO_BIG = 116,  // a server gave a size above dk_file_size_limit()
    DK_DM_STATE_VOD_COMPLETE = 150,       // all verified in VOD range mode; finishing waits for a retry
};

enum dk_data_manager_result {
    DK_ERR_BAD_FILE_SIZE = 6153,       // size 0, or a hash list contradicting the known size
    DK_ERR_SMALL_SIZE = 6160,          // a first size below 8192 bytes while a query may still confirm it
    DK_ERR_SIZE_SHRINK = 6161,         // from 1 MiB or more to below 8192 bytes
};

enum {
    DK_DM_READ_IMPOSSIBLE = -1,        // the data-file read cannot be made (the caller's verdict, no result code)
};

enum {
    DK_STAT_OVERLAP_BYTES = 1,   // statistics counters (DK_STAT_DOWN_EXIST is 0)
    DK_STAT_N2I_NO, DK_STAT_N2I_YES, DK_STAT_N2N_NO, DK_STAT_N2N_YES, DK_STAT_N2S_NO, DK_STAT_N2S_YES,
    DK_STAT_I2I_NO, DK_STAT_I2I_YES, DK_STAT_I2N_NO, DK_STAT_I2N_YES, DK_STAT_BY_PARTNER_CDN,
    DK_STAT_ERR_BY_CDN, DK_STAT_ERR_BY_PARTNER_CDN, DK_STAT_ERR_BY_PEER, DK_STAT_ERR_BY_SVR,
    DK_SMALL_FILE_SIZE = 8192,      // sizes below this are small
    DK_BIG_FILE_SIZE = 1048576,     // a small size cannot replace a size of this or more
    DK_VOD_WINDOW_UNITS = 256,      // units of the first VOD window
};

// Calls out of the data side into its owner, each may be null.
struct DK_DATA_MANAGER_HOOKS {
    void (*task_on_file_state)(DK_TASK* task, int state);   // 1 the file exists, 2 it failed
    void (*task_on_files_closed)(DK_TASK* task);            // a stop's close completed
    void (*post_status_timer)(DK_TASK* task);               // run the task manager's status pass at once
    void (*keep_only_resource)(DK_TASK* task, DK_RESOURCE* origin);  // connection manager drops the others
    // Name the servers derive for the file, or null.
    const char* (*file_name_from_res)(DK_TASK* task);
    void (*dispatch_now)(DK_TASK* task);                              // dispatcher: run a pass
    void (*vod_drop_block)(DK_TASK* task, zs_range block);           // play-only: cached data of a bad block
    // Play-only: offer the records (DK_RANGE_DATA_BUFFER*) to the cache; those
    // taken are moved to taken.
    void (*vod_take_records)(DK_TASK* task, zs_list* records, zs_list* taken);
    void (*vod_get_buffers)(DK_TASK* task, zs_range range, zs_list* out);
    uint32_t (*local_ip_is_private)();                               // null: zs_is_lan_ip(zs_get_local_ip())
    // 1 while a resource query that may confirm a small first size runs; null
    // counts as running (the size waits for dk_data_manager_confirm_size).
    int (*size_query_running)(DK_TASK* task);
};

// Told of every record a task is about to receive (before the write policy
// may take it out of memory) and of every hash block that passed, so that
// the VOD cache takes what its window needs and a read waiting for it is
// answered at once. Installed by the VOD module at its start; null entries
// (and a null observer) are skipped.
struct DK_DATA_ARRIVAL_OBSERVER {
    void (*received)(DK_TASK* task, const DK_RANGE_DATA_BUFFER* record);
    void (*verified)(DK_TASK* task, zs_range block);
};
void dk_data_manager_set_arrival_observer(const DK_DATA_ARRIVAL_OBSERVER* observer);  // kept by pointer

// Resource → ranges it delivered.
struct DK_RES_RANGES {
    DK_RESOURCE* res;          // the resource
    zs_range_list ranges;      // what it delivered
};
struct DK_RES_RANGE_MAP {
    zs_list entries;           // DK_RES_RANGES*
};

struct DK_DATA_MANAGER {
    DK_FILE_INFO file;             // the task's file record
    DK_DATA_RECEIVER receiver;     // records in memory, writes, re-check, the open data file
    DK_RES_RANGE_MAP delivered;    // resource → ranges it delivered
    DK_CORRECT_MANAGER correct;    // failed blocks and priority ranges
    zs_range_list cid_samples;     // units hashed for the content id
    DK_RESOURCE* origin;           // the task's origin resource
    uint32_t state;                // dk_data_manager_state
    uint32_t data_reset;           // 1 after a reset: only the origin's data is accepted
    uint32_t size_confirmed;       // 1 once a resource query confirmed the size
    uint32_t finishing;            // 1 while the file is closed because the task completed
    uint32_t stopping;             // 1 while the file is closed because the task stopped
    char suffix[16];               // file suffix from a resource query
    uint32_t vod_range_mode;       // 1 while ranges are handed out in windows from a play position
    uint32_t window_pos;           // next window's first unit, all bits set when exhausted
    uint32_t window_count;         // windows handed out so far
    uint32_t play_only;            // 1 for a play-only task (no data file)
    uint32_t block_align;          // 1 when kept ranges are widened to whole hash blocks
    uint64_t server_bytes;         // bytes from HTTP and FTP servers
    uint64_t peer_bytes;           // bytes from peers that are not CDN peers
    uint64_t cdn_peer_bytes;       // bytes from CDN peers
    uint64_t added_bytes;          // bytes from resources the caller added
    DK_TASK* task;                 // the owning task
    const DK_DATA_MANAGER_HOOKS* hooks;  // the owner's calls, kept by pointer; null: none
};

// What the data manager knows of the download's progress.
struct DK_DATA_PROGRESS {
    uint32_t percent;         // 0..100
    uint64_t file_size;       // 0 until known
    uint64_t received_bytes;  // bytes of the received ranges
    uint64_t written_bytes;   // bytes of the written ranges
};

// Kernel start and stop: settings and pools of the data side.
int dk_data_manager_module_init();
int dk_data_manager_module_uninit();

// init fills a record in place; create allocates one (0 or ZS_ERR_NO_MEMORY)
// and destroy frees it once its stop's close has completed. hooks: see above.
int dk_data_manager_init(DK_DATA_MANAGER* dm, DK_TASK* task, const DK_DATA_MANAGER_HOOKS* hooks);
int dk_data_manager_create(DK_TASK* task, const DK_DATA_MANAGER_HOOKS* hooks, DK_DATA_MANAGER** out);
void dk_data_manager_destroy(DK_DATA_MANAGER* dm);
int dk_data_manager_stop(DK_DATA_MANAGER* dm);
int dk_data_manager_delete_files(DK_DATA_MANAGER* dm);
int dk_data_manager_continue(DK_DATA_MANAGER* dm, const char* cfg_path);      // 0 or DK_BLOCK_MAP_ERR_DAMAGED

int dk_data_manager_set_names(DK_DATA_MANAGER* dm, const char* user_name, const char* dir, const char* origin_url,
                              const char* ref_url);
int dk_data_manager_set_urls(DK_DATA_MANAGER* dm, const char* origin_url, const char* ref_url);
int dk_data_manager_get_origin_url(DK_DATA_MANAGER* dm, const char** out);
int dk_data_manager_get_ref_url(DK_DATA_MANAGER* dm, const char** out);
int dk_data_manager_get_file_name(DK_DATA_MANAGER* dm, const char** out);
// The name the file has or will have: the data file's name without its
// temporary ".rw", or before the data file is named, the name the caller gave.
// 1 with a name, 0 without.
int dk_data_manager_get_display_name(DK_DATA_MANAGER* dm, const char** out);
int dk_data_manager_get_or_make_file_name(DK_DATA_MANAGER* dm, const char** out);
int dk_data_manager_set_file_suffix(DK_DATA_MANAGER* dm, const char* suffix);
const char* dk_data_manager_get_file_suffix(DK_DATA_MANAGER* dm);
int dk_data_manager_check_file_suffix(DK_DATA_MANAGER* dm);                  // 0, 1 or 2

int dk_data_manager_set_file_size(DK_DATA_MANAGER* dm, uint64_t size);
uint64_t dk_data_manager_get_file_size(DK_DATA_MANAGER* dm);
uint32_t dk_data_manager_get_block_size(DK_DATA_MANAGER* dm);
int dk_data_manager_get_percent(DK_DATA_MANAGER* dm);
uint64_t dk_data_manager_get_received_bytes(DK_DATA_MANAGER* dm);
uint64_t dk_data_manager_get_written_bytes(DK_DATA_MANAGER* dm);
uint32_t dk_data_manager_get_state(DK_DATA_MANAGER* dm);   // 111 and 114 read as 101
int dk_data_manager_get_progress(DK_DATA_MANAGER* dm, DK_DATA_PROGRESS* out);
int dk_data_manager_set_file_mode(DK_DATA_MANAGER* dm, uint32_t mode);  // 0 or 1; kept while the file is open
int dk_data_manager_retry(DK_DATA_MANAGER* dm);

int dk_data_manager_set_cid(DK_DATA_MANAGER* dm, const uint8_t cid[20]);
int dk_data_manager_set_gcid(DK_DATA_MANAGER* dm, const uint8_t gcid[20]);
int dk_data_manager_set_extra(DK_DATA_MANAGER* dm, const uint8_t* data, uint32_t length);
int dk_data_manager_set_hash_list(DK_DATA_MANAGER* dm, uint32_t level, const uint8_t* hashes, uint32_t count,
                                  uint32_t block_size, uint64_t file_size);
int dk_data_manager_confirm_size(DK_DATA_MANAGER* dm);
int dk_data_manager_get_cid(DK_DATA_MANAGER* dm, uint8_t out[20]);
int dk_data_manager_get_gcid(DK_DATA_MANAGER* dm, uint8_t out[20]);
int dk_data_manager_calc_gcid(DK_DATA_MANAGER* dm, uint8_t out[20]);
int dk_data_manager_get_bcid_list(DK_DATA_MANAGER* dm, uint32_t* out_count, const uint8_t** out_hashes);
int dk_data_manager_is_hash_list_valid(DK_DATA_MANAGER* dm);
int dk_data_manager_is_data_reset(DK_DATA_MANAGER* dm);
int dk_data_manager_set_origin_resource(DK_DATA_MANAGER* dm, DK_RESOURCE* origin);
int dk_data_manager_is_origin(DK_DATA_MANAGER* dm, DK_RESOURCE* res);  // 1 when res is the origin resource
// The failed blocks and priority ranges, null while no block failed.
DK_CORRECT_MANAGER* dk_data_manager_get_correct_manager(DK_DATA_MANAGER* dm);

// A pipe's data: range, *holder (the buffer), data length, buffer length,
// resource → 0 (the buffer is taken and *holder cleared; dropped data counts
// as taken) or an error (the buffer went back to the pool).
int dk_data_manager_put_data(DK_DATA_MANAGER* dm, zs_range range, uint8_t** holder, uint32_t data_length,
                             uint32_t buffer_length, DK_RESOURCE* res);
int dk_data_manager_alloc_buffer(DK_DATA_MANAGER* dm, uint8_t** out_buffer, uint32_t* length);
int dk_data_manager_free_buffer(DK_DATA_MANAGER* dm, uint32_t length, uint8_t** holder);
int dk_data_manager_read(DK_DATA_MANAGER* dm, DK_RANGE_DATA_BUFFER* record, dk_fm_read_callback callback,
                         void* user_data);

int dk_data_manager_is_range_received(DK_DATA_MANAGER* dm, zs_range range);
int dk_data_manager_is_range_written(DK_DATA_MANAGER* dm, zs_range range);
int dk_data_manager_is_range_verified(DK_DATA_MANAGER* dm, zs_range range);
const zs_range_list* dk_data_manager_get_received_list(DK_DATA_MANAGER* dm);
const zs_range_list* dk_data_manager_get_verified_list(DK_DATA_MANAGER* dm);
int dk_data_manager_ranges_to_download(DK_DATA_MANAGER* dm, zs_range_list* out);     // 0 or 1
int dk_data_manager_missing_error_ranges(DK_DATA_MANAGER* dm, zs_range_list* out);   // 0 or 1

int dk_data_manager_set_vod_range_mode(DK_DATA_MANAGER* dm, uint32_t flag);
uint32_t dk_data_manager_get_vod_range_mode(DK_DATA_MANAGER* dm);
int dk_data_manager_set_vod_ranges(DK_DATA_MANAGER* dm, const zs_range_list* ranges);
// Appends the records in memory that overlap range → 0, or -1 when none does.
int dk_data_manager_get_buffered_data(DK_DATA_MANAGER* dm, zs_range range, zs_list* out);
int dk_data_manager_set_play_only(DK_DATA_MANAGER* dm, uint32_t flag);
uint32_t dk_data_manager_is_play_only(DK_DATA_MANAGER* dm);
int dk_data_manager_drop_buffered(DK_DATA_MANAGER* dm, zs_list* records);
int dk_data_manager_keep_only_ranges(DK_DATA_MANAGER* dm, const zs_range_list* ranges);
int dk_data_manager_set_block_align(DK_DATA_MANAGER* dm, uint32_t flag);
uint32_t dk_data_manager_get_block_align(DK_DATA_MANAGER* dm);
void dk_data_manager_get_dl_bytes(DK_DATA_MANAGER* dm, uint64_t* server, uint64_t* peer, uint64_t* cdn_peer,
                                  uint64_t* added);
const uint64_t* dk_data_manager_get_stat(DK_DATA_MANAGER* dm);
int dk_data_manager_resource_removed(DK_DATA_MANAGER* dm, DK_RESOURCE* res);   // 1
int dk_data_manager_cfg_missing(DK_DATA_MANAGER* dm);

// Cid, gcid and the unverified-data check once every block is verified.
void dk_data_manager_final_checks(DK_DATA_MANAGER* dm);

// The delivered map.
DK_RES_RANGES* dk_res_range_map_find(DK_RES_RANGE_MAP* map, DK_RESOURCE* res);
int dk_res_range_map_add(DK_RES_RANGE_MAP* map, DK_RESOURCE* res, zs_range range);
// Removes range from every resource's list except keep's; empty lists leave.
void dk_res_range_map_remove_range(DK_RES_RANGE_MAP* map, zs_range range, DK_RESOURCE* keep);
void dk_res_range_map_remove(DK_RES_RANGE_MAP* map, DK_RESOURCE* res);
void dk_res_range_map_clear(DK_RES_RANGE_MAP* map);
