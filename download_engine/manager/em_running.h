// Running tasks: the 16-slot running-task table of the task list, the
// one-second refresh that copies each kernel task's status row into the
// table and the task records and detects finish, failure and a full disk,
// the save of changed records with the host's notification, and the
// queries over the whole list (pending size, ids by state, running status).
// Manager thread only, but dt_get_running_status, which any thread may
// call; the table is guarded by a short lock (three 1 ms tries, eleven for
// the refresh's write-back, DXE_ERR_BUSY when it stays taken).
//
// The kernel's status row (DK_TASK_RUNNING_STATUS) gives speed, connection
// counts, size, state, failure code, whether its data file is open, and
// the bytes received. Received bytes that shrink by at most 2 MB are not
// believed (a kernel re-counting its ranges), a report of 0 is ignored;
// received bytes reaching the size finish a task before the kernel says so
// (not the task the player reads). Free space below 100 MB fails every
// running task that still needs disk with DT_FAIL_DISK_FULL.
#pragma once

#include <cstdint>

#include "manager/dxe_types.h"
#include "manager/tasks/dt_task_list.h"

#define DT_KEEP_SHRINK_BYTES 2097152u  // smaller received counts within this are kept
#define DT_SAVE_EVERY 15u              // changes of the bytes downloaded per save of them
#define DT_FREE_DISK_MIN_KB 102400u    // below this running tasks fail
#define DT_FREE_DISK_SLOW_KB 1024000u  // above this the check runs every 5 s, else every second
#define DT_FAIL_DISK_FULL 112u         // failure code of a task stopped by a full disk
#define DT_BT_PROGRESS_SLOTS 3

// The in-memory progress of a running torrent task (owned by its DT_TASK).
struct DT_BT_PROGRESS {
    uint16_t selected;                          // selected sub-files
    uint16_t finished;                          // of them finished or failed
    uint16_t* indexes;                          // owned, the task's selected indexes
    DT_BT_SUB_FILE slots[DT_BT_PROGRESS_SLOTS]; // downloading files; free: index 0xFFFF
};

// The table.
void dt_running_reset();       // clears every slot and the lock (initialisation)
int dt_take_slot(DT_TASK* task);     // DXE_ERR_NO_FREE_SLOT, DXE_ERR_BUSY
int dt_release_slot(DT_TASK* task);  // 0 when nothing runs; DXE_ERR_NO_SUCH_TASK without a slot; DXE_ERR_BUSY
int dt_get_running_status(uint32_t id, DXE_RUNNING_STATUS* out);  // any thread; DXE_ERR_NO_SUCH_TASK, DXE_ERR_BUSY

// The refresh pass of the tick: DXE_ERR_BUSY when the table stays taken.
int dt_refresh_running();
// A running task of unknown size takes it from its kernel status row now,
// without waiting for the refresh: DXE_ERR_NO_SUCH_TASK when it has no slot.
int dt_refresh_file_size(DT_TASK* task);
int dt_check_free_disk();  // 0, ZS_ERR_NO_SPACE, DXE_ERR_BAD_PATH without system.download_path
int dt_refresh_bt(DT_TASK* task);  // torrent sub-files; the kernel answers not supported

// Saving and telling the host.
int dt_save_and_notify();  // dt_save_changes with dt_notify_task; DXE_ERR_TASK_SAVE raises the critical error
int dt_set_notify_all(int on);
// A zeroed DXE_TASK_INFO from the task: directory (ending in "/") and name
// for visible ids; DXE_ERR_BAD_PATH without a directory, DXE_ERR_BAD_NAME
// when a fixed name cannot be read.
int dt_fill_task_info(const DT_TASK* task, DXE_TASK_INFO* out);
int dt_notify_task(DT_TASK* task);  // through em_task_notify; the running play task is not told while complete
void em_set_task_notify(DXE_TASK_NOTIFY fn);
int em_task_notify(uint32_t task_id, const DXE_TASK_INFO* info);

// Queries.
int dt_pending_download_size(uint64_t* out);
// Ids of the visible tasks in state into ids (room *count); *count gets how
// many there are; DXE_ERR_BUFFER_TOO_SMALL when ids is null or too short.
int dt_list_ids_by_state(uint32_t state, uint32_t* ids, uint32_t* count);
