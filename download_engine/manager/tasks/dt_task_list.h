// The download task list: every task the host asked for, found by id,
// identity key or file key, with its run queue, running table and counters,
// kept across runs in the task store. Runs on the manager thread; the
// loader thread runs dt_load while the manager keeps away from the list.
//
// Ids (u32): visible tasks 1..0x3FFFFFFF, hidden VOD tasks the number plus
// 0x80000000; both take their numbers from one counter. The id map orders
// ids with the top bit cleared, so 5 and 0x80000005 are one key.
#pragma once

#include <cstdint>

#include "manager/dxe_types.h"
#include "manager/tasks/dt_task_record.h"
#include "manager/tasks/dt_task_store.h"
#include "platform/zs_list.h"
#include "platform/zs_map.h"

#define DT_RUNNING_SLOTS DT_STORE_RUNNING_IDS  // rows of the running-task table, saved as the running ids
#define DT_MAX_QUEUE DT_STORE_MAX_QUEUE        // run queue entries, as many as the order list holds

// Identity-key groups: kinds whose keys must be unique together.
// Results of creation and of the resident cache (the public codes are the
// interface's, in manager/dxe_types.h).
enum dt_list_result {
    DT_ERR_NO_LOCAL_FILE = 6162,  // the file of a local-file task does not exist
    DT_ERR_NO_SELECTION = 15364,  // a torrent selection of 0 indexes
    DT_ERR_CACHE_FULL = 102412,   // every resident record belongs to a running task
    DT_ERR_NAME_TAKEN = 102416,   // another task writes that file, or no free name was found
};

enum dt_key_group {
    DT_GROUP_URL = 0,         // kinds 0 and 4
    DT_GROUP_CID = 1,         // kinds 2 and 6
    DT_GROUP_GCID = 2,        // kind 3
    DT_GROUP_INFO_HASH = 3,   // kind 1
    DT_GROUP_LOCAL_FILE = 4,  // kind 5
    DT_GROUP_COUNT = 5,
};

// One row of the running-task table; free while task_id is 0.
struct DT_RUNNING_SLOT {
    uint32_t task_id;           // the running task
    uint32_t kernel_task_id;    // its kernel task
    DT_TASK* task;              // not owned
    DXE_RUNNING_STATUS status;  // the live picture, copied out unchanged
    uint32_t save_counter;      // changes of the bytes downloaded, 0..14
};

// What the task list takes from the engine's settings at initialisation.
struct DT_LIST_OPTIONS {
    const char* work_dir;       // the engine's work directory, home of the store
    uint32_t max_cache_num;     // download_task.max_cache_num (8; 0 takes 8)
    uint32_t max_running;       // system.max_running_tasks (3; 1..16)
    int task_auto_start;        // system.task_auto_start: restart saved tasks at load
};

struct DT_TASK_LIST {
    zs_map ids;                          // task id -> DT_TASK*
    zs_map keys[DT_GROUP_COUNT];         // identity key (20 bytes in the record) -> task id
    zs_map file_keys;                    // DT_FILE_KEY -> task id
    zs_list run_queue;                   // DT_TASK* in start order
    uint8_t queue_dirty;                 // the run queue changed since it was saved
    zs_list resident_cache;              // records whose parts stay in memory, oldest first
    uint32_t max_cache_num;
    DT_RUNNING_SLOT running[DT_RUNNING_SLOTS];
    uint8_t running_changed;             // a slot was taken or released since the ids were saved
    uint32_t running_count;
    uint32_t max_running;
    uint32_t play_count;                 // running hidden VOD tasks, plus a finished file being played
    uint32_t cid_url_running;            // running kind-6 tasks
    uint32_t cid_url_waiting;            // kind-6 tasks set waiting or created
    uint32_t hidden_count;               // hidden VOD tasks that are not visible
    int32_t restart_counter;             // not 0 while an automatic-restart pass is pending
    uint32_t last_number;                // last task number given out
    uint8_t notify_all;
    uint8_t queue_exhausted;
    uint8_t reap_requested;
    uint8_t kernel_reported;
    uint8_t all_saved;
    uint8_t resumed;                     // the tasks running at the last save were started again
    uint8_t task_auto_start;
    volatile int32_t loading;            // a load fills the list: ids do not walk the map
    uint8_t load_stopped;                // the last load ended at dt_stop_load
    uint32_t play_task_id;
    uint8_t play_file_open;
};

// The process's task list (valid between dt_init and dt_uninit).
DT_TASK_LIST* dt_list();

// Lifetime.
int dt_create_pools();
int dt_destroy_pools();
int dt_init(const DT_LIST_OPTIONS* options);  // empties the list, opens the store, reads the last number
int dt_uninit();                              // frees every task, closes the store

// Lookup and bookkeeping.
DT_TASK* dt_find_task(uint32_t id);
uint32_t dt_task_count();
uint32_t dt_get_state(const DT_TASK* task);  // 5 when recycled, else bits 4-7
int dt_set_state(DT_TASK* task, uint32_t state);
int dt_set_file_size(DT_TASK* task, uint64_t size);
int dt_set_downloaded(DT_TASK* task, uint64_t bytes, int save);
int dt_set_start_time(DT_TASK* task, uint32_t seconds);
int dt_set_finish_time(DT_TASK* task, uint32_t seconds);
int dt_set_fail_code(DT_TASK* task, uint32_t code);
int dt_mark_dirty(DT_TASK* task, uint32_t bits);
uint32_t dt_task_kind(const DT_TASK* task);
bool dt_is_hidden_vod(const DT_TASK* task);  // id from 0x80000001 and not visible
bool dt_is_no_disk(const DT_TASK* task);
bool dt_is_complete(const DT_TASK* task);  // the size is known and downloaded
bool dt_is_cid_url_task(const DT_TASK* task);
const char* dt_get_path(const DT_TASK* task);  // null when unreadable
const char* dt_get_name(const DT_TASK* task);

// Maps.
int dt_index_task(DT_TASK* task);    // ZS_ERR_ALREADY_PRESENT when the id is taken
int dt_unindex_task(DT_TASK* task);
uint32_t dt_key_group_of(uint32_t kind);
int dt_key_add_by_kind(DT_TASK* task);
int dt_key_remove_by_kind(DT_TASK* task);
int dt_key_find_by_kind(uint32_t kind, const uint8_t key[DT_KEY_SIZE], uint32_t* out_id);  // 1 found, 0 not
int dt_file_key_add(DT_TASK* task);
int dt_file_key_remove(DT_TASK* task);
int dt_file_key_exists(uint32_t file_key);

// Ids.
uint32_t dt_next_task_id();
uint32_t dt_next_hidden_task_id();
int dt_undo_task_id();         // DXE_ERR_NO_SUCH_TASK when the last number is 0
int dt_undo_hidden_task_id();

// Play accounting.
int dt_set_play_task(uint32_t id);
uint32_t dt_get_play_task();
int dt_set_play_file_open(int open);
int dt_get_play_file_open();
int dt_play_count_inc();
int dt_play_count_dec();
uint32_t dt_play_count();
uint32_t dt_running_count();
uint32_t dt_cid_url_running_count();
int dt_count_cid_url_resume();

// Run queue. A push into a full queue first drops its first failed task,
// else its first paused, else its first waiting task, which becomes
// recycled; DXE_ERR_PLAY_TASK_RUNNING when none can be dropped.
int dt_queue_push(DT_TASK* task);
int dt_queue_remove(DT_TASK* task);  // DXE_ERR_TASK_NOT_FOUND when absent
int dt_queue_clear();

// Records and tasks from the list's item pools.
int dt_new_record(DT_TASK_RECORD** out);       // zeroed plain record
// A new resident record is registered in the resident cache (DT_ERR_CACHE_FULL).
int dt_new_resident(DT_TASK_RECORD** out);     // zeroed DT_RESIDENT_RECORD, flag 0x4000
int dt_new_bt_resident(DT_TASK_RECORD** out);  // zeroed DT_BT_RESIDENT_RECORD, kind 1, flag 0x4000
int dt_free_task_record(DT_TASK_RECORD* record);  // with its parts; a resident one leaves the cache

// Resident-record cache: at most max_cache_num records, oldest first. When
// full, the oldest record of a task that is not running gives way: its fixed
// part is written when dirty, its task gets a plain copy of it (the identity
// key moves along) and reads its parts from the store from then on; records
// not yet a task's stay.
int dt_cache_resident(DT_TASK_RECORD* record);  // DT_ERR_CACHE_FULL when every entry is running
int dt_cache_remove(DT_TASK_RECORD* record);    // DT_ERR_BAD_RECORD when absent
int dt_cache_clear();
int dt_new_task(DT_TASK_RECORD* record, DT_TASK** out);  // a zeroed task owning record, never expiring
int dt_free_task(DT_TASK* task);                          // with its record; the task must be out of every map

// Creation of a task from a built resident record (which the list then
// owns, also on failure): the id is given_id when not 0, else a new one;
// the record is stored, indexed and keyed; a local-file task is finished at
// once, any other joins the run queue waiting, or paused when asked. A
// failure undoes every step.
int dt_create_task(DT_TASK_RECORD* resident, uint32_t given_id, int hidden, int create_paused, DT_TASK** out_task);

// Removal of every task (the list and the maps are emptied; the store keeps its records).
int dt_clear_maps();
int dt_free_all_tasks();

// Loading and saving the list as a whole.
int dt_load_tasks();      // the store's live records into the list, until dt_stop_load
int dt_stop_load();       // any thread: the running load stops at its next record
int dt_load_run_queue();  // the stored order list into the run queue
// Loads the list from the store, repairing it on failure: the backup copy,
// else a new empty store. The list is empty before the call.
// dt_after_load then reads the extra data of the loaded tasks.
int dt_load();
int dt_save_run_queue();
int dt_save_running_ids(int kernel_running, int clear_resumed);
int dt_save_last_id();
// Saves the changed records: checks the store against the list (on failure
// DXE_ERR_TASK_SAVE, the engine's critical error, and nothing is written),
// refreshes the backup when due, rewrites every dirty record in id order
// and hands each task whose state changed to saved when notify-all is on or
// the task is finished. A record that cannot be written keeps its dirty bits.
typedef void (*dt_saved_func)(DT_TASK* task, void* user);
int dt_save_changes(dt_saved_func saved, void* user);
