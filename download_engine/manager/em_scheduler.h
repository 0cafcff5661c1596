// The run queue and the scheduler: which tasks of the task list run in the
// kernel and what becomes of them. Starting a task creates and starts its
// kernel task within the running limit; stopping, reaping and trimming end
// it; failed tasks may be started again; deletion removes a task, with its
// files when asked; hidden VOD tasks are purged when no longer needed and
// tasks re-homed into the VOD cache directory. Manager thread only.
//
// While the player reads no finished file, at most one visible download of
// kinds 0 to 5 and one kind-6 task run at a time, besides the hidden VOD
// tasks, whatever the running limit; the limit caps the sum.
//
// Every kernel task keeps the kernel's default file mode: the data file is
// the name with ".rw" appended beside its block map ".rw.cfg", renamed to
// the name once complete, so a finished task's file is the plain file.
#pragma once

#include <cstdint>

#include "manager/tasks/dt_task_list.h"

#define DT_ERR_NOT_NOW DXE_ERR_ALREADY_IN_STATE  // 1729: the network or the running limit forbids a start now
#define DT_AUTO_RESTART_KEY "ui.failed_auto_restart"
#define DT_VOD_CACHE_KEY "system.vod_cache_path"
#define DT_VOD_DEFAULT_DIR "vod_defaultpath/"

// Run queue (dt_queue_push, dt_queue_remove and dt_queue_clear are the list's).
int dt_queue_move(uint32_t id);  // to the end; DXE_ERR_TASK_NOT_FOUND when absent
int dt_queue_rescan();           // the next scheduler pass walks the queue again
int dt_restore_recycled(DT_TASK* task);

// Running.
int dt_start_next_task();            // the scheduler pass
int dt_start_task(DT_TASK* task);    // DT_ERR_NOT_NOW leaves the task waiting
int dt_stop_task(DT_TASK* task);     // paused, or finished when complete
int dt_reap_tasks();                 // ends the finished, failed and stop-requested kernel tasks
int dt_request_reap();
int dt_trim_running();               // running tasks beyond the limit back to waiting
int dt_set_max_running(uint32_t n);
int dt_running_full();               // 1 when the running count reached the limit
int dt_stop_newest_running();
int dt_stop_all_running();
int dt_pause_waiting();
int dt_resume_saved_running();
int dt_end_play_use(DT_TASK* task);
int dt_arm_auto_restart();
bool dt_is_restartable_failure(const DT_TASK* task);

// The free space a task still needs before its kernel task is made:
// ZS_ERR_NO_SPACE when the volume of dir lacks it plus 100 MB.
int em_task_check_disk(DT_TASK* task, const char* dir);

// Deletion and housekeeping.
int dt_delete_task(DT_TASK* task, int with_files);
int dt_delete_with_files(DT_TASK* task);
int dt_purge_hidden_vod(int all);
// The VOD cache directory: writable (zs_test_dir_writable's error) and not
// the download folder (DXE_ERR_BAD_PATH).
int dt_set_vod_cache_path(const char* dir);
const char* dt_get_vod_cache_path();         // null when not set; valid until the next call
// Re-homes the records of the hidden-range tasks into the cache directory
// (their data files stay); DT_ERR_NAME_TAKEN when one would share another
// task's file. An empty list only makes sure the directory exists.
int dt_move_vod_tasks();
