// The task list inside the engine: its start and stop with the engine, the
// task step of the one-second tick (refresh, reap, the scheduler, saves),
// the kernel's stop and restart, and the handlers of the download-task
// entry points. Manager thread only.
#pragma once

#include <cstdint>

#include "manager/dxe_types.h"

int em_tasks_init();
void em_tasks_uninit();
// Starts the loader thread once (the first network start). Until its load
// is over every handler answers DXE_ERR_LOADING, except create, which
// accepts one request and carries it out after the load under the id it
// answered at once; when that create then fails, the task notifier is told
// of the id as a failed task with the code.
void em_tasks_load();
int em_tasks_loading();     // 1 until the stored list is loaded; any thread
void em_tasks_run_step();   // one task step; a step never nests
void em_tasks_stop_all(int notify_all_off);  // saves and pauses every running task
int em_tasks_restart_saved();
void em_tasks_pause_all_waiting();
void em_tasks_set_max_running(uint32_t count);
void em_tasks_kick();  // another step at once, after a change of a task
// Re-homes the hidden VOD tasks into the VOD cache directory now, or after
// the load while the list loads (then also before a resume).
int em_tasks_move_vod();
// Rewrites the store with its live records only and loads the list from it
// again; refused (DXE_ERR_WRONG_STATE) while a task runs or the player reads
// a finished file. The step runs it once the store wants it and is idle.
int em_tasks_compact();

// Entry-point handlers.
int em_task_create(const DXE_CREATE_TASK* req, uint32_t* out_id);
// A hidden VOD task for the request, its play_only kept; DXE_ERR_TASK_EXIST
// with the id of the task that has the same source already.
int em_task_create_hidden(const DXE_CREATE_TASK* req, uint32_t* out_id);
int em_task_stop(uint32_t id);
int em_task_resume(uint32_t id);
int em_task_start(uint32_t id);
int em_task_run(uint32_t id);
int em_task_delete(uint32_t id, int with_files);
int em_task_info(uint32_t id, int ex, DXE_TASK_INFO* out);
int em_task_ids_by_state(int state, uint32_t* ids, uint32_t* count);
uint64_t em_task_pending_size();
int em_task_get_url(uint32_t id, char out[DXE_URL_MAX]);
int em_task_set_url(uint32_t id, const char* url);
int em_task_id_by_key(const DXE_TASK_KEY* key, uint32_t* out_id);
// Keeps url as a server source of the task in its extra data, so every
// start of the task hands it to the kernel, and gives it to the running
// kernel task now; the same URL twice is kept once.
int em_task_add_source(uint32_t id, const char* url, uint32_t length);

// Starts a task the player reads now, making room among the running ones;
// DXE_ERR_VOD_PENDING once it runs or waits (the player reads again).
struct DT_TASK;
int em_task_start_for_play(DT_TASK* task);
// The task's content id as 40 upper-case hex digits: from the record or the
// store, from the identity key of the content-id kinds, else asked of its
// kernel task; DXE_ERR_BAD_CID when unknown, DXE_ERR_BAD_TASK_TYPE for a
// kind that has none.
int em_task_cid_hex(DT_TASK* task, char out[DXE_HEX_ID_LEN + 1]);
