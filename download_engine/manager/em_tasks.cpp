// The task list's life in the engine, its step and its request handlers.
#include "manager/em_tasks.h"

#include <cstring>

#include "manager/em_engine.h"
#include "manager/em_network.h"
#include "manager/em_running.h"
#include "manager/em_scheduler.h"
#include "manager/em_settings.h"
#include "manager/em_thread.h"
#include "manager/tasks/dt_task_create.h"
#include "manager/tasks/dt_task_list.h"
#include "manager/tasks/dt_task_store.h"
#include "platform/zs_file.h"

namespace {

bool g_ready;         // the list is initialised
bool g_loaded;        // the stored tasks were read
bool g_in_step;       // a step runs
uint32_t g_kick_id;   // the pending kick's timer

bool complete(const DT_TASK* task) {
    return task->record->file_size != 0 && task->record->downloaded >= task->record->file_size;
}

int kicked(zs_device_op*, int result, int, uint32_t, uint32_t msg_id) {
    if (msg_id != g_kick_id) return 0;
    g_kick_id = 0;
    if (result == EM_RESULT_TIMER) em_tasks_run_step();
    return 0;
}

// Another step at once, after a change of a task.
void kick() {
    if (g_kick_id == 0) em_start_timer(kicked, 1, 0, 0, nullptr, &g_kick_id);
}

DT_TASK* visible_task(uint32_t id) {
    DT_TASK* task = dt_find_task(id);
    return task != nullptr && task->record->task_id == id ? task : nullptr;
}

// Common part of resume, start and run: a complete task is finished.
int finish_complete(DT_TASK* task) {
    dt_queue_remove(task);
    dt_set_state(task, DT_STATE_FINISHED);
    kick();
    return 0;
}

bool restartable_state(uint32_t state) { return state == DT_STATE_PAUSED || state == DT_STATE_FAILED; }

int set_waiting(DT_TASK* task) {
    const char* dir = dt_get_path(task);
    int result = dir != nullptr ? em_task_check_disk(task, dir) : DXE_ERR_BAD_PATH;
    if (result != 0) return result;
    dt_set_state(task, DT_STATE_WAITING);
    if (dt_is_cid_url_task(task)) dt_count_cid_url_resume();
    return 0;
}

}  // namespace

int em_tasks_init() {
    int result = dt_create_pools();
    if (result != 0) return result;
    DT_LIST_OPTIONS options = {};
    options.work_dir = em_engine_work_dir();
    options.max_cache_num = static_cast<uint32_t>(em_settings_int("download_task.max_cache_num", 8));
    options.max_running = static_cast<uint32_t>(em_settings_int("system.max_running_tasks", 3));
    if (options.max_running < 1 || options.max_running > DT_RUNNING_SLOTS) options.max_running = 3;
    options.task_auto_start = em_settings_flag("system.task_auto_start", 0);
    em_settings_set_int("system.download_piece_size", 0);
    em_settings_set_str(DT_VOD_CACHE_KEY, "");
    em_settings_set_int("system.vod_cache_size", 0);
    em_settings_set_int("system.vod_buffer_size", 0);
    em_settings_set_int("system.vod_buffer_time", 0);
    result = dt_init(&options);
    if (result != 0) {
        dt_destroy_pools();
        return result;
    }
    dt_running_reset();
    em_set_task_notify(nullptr);
    g_ready = true;
    g_loaded = false;
    g_in_step = false;
    g_kick_id = 0;
    return 0;
}

void em_tasks_uninit() {
    if (!g_ready) return;
    if (g_kick_id != 0) em_cancel_timer(g_kick_id);
    g_kick_id = 0;
    dt_uninit();
    dt_destroy_pools();
    g_ready = false;
}

void em_tasks_load() {
    if (!g_ready || g_loaded) return;
    g_loaded = true;
    dt_load();
}

void em_tasks_run_step() {
    if (!g_ready || !g_loaded || g_in_step) return;
    g_in_step = true;
    DT_TASK_LIST* list = dt_list();
    dt_refresh_running();
    dt_reap_tasks();
    if (em_net_is_ready(0)) {
        if (list->task_auto_start && !list->resumed) dt_resume_saved_running();
        dt_set_notify_all(1);
        dt_start_next_task();
    }
    dt_save_running_ids(em_kernel_running_flag(), 0);
    dt_save_run_queue();
    dt_save_and_notify();
    dt_store_close(0);
    g_in_step = false;
}

void em_tasks_stop_all(int notify_all_off) {
    if (!g_ready || !g_loaded) return;
    dt_save_running_ids(1, 1);
    dt_save_run_queue();
    dt_stop_all_running();
    if (notify_all_off) dt_set_notify_all(0);
    dt_save_and_notify();
}

int em_tasks_restart_saved() {
    if (!g_ready || !g_loaded) return DXE_ERR_LOADING;
    dt_resume_saved_running();
    return dt_save_and_notify();
}

void em_tasks_pause_all_waiting() {
    if (g_ready && g_loaded) dt_pause_waiting();
}

void em_tasks_set_max_running(uint32_t count) {
    if (g_ready) dt_set_max_running(count);
}

int em_task_create(const DXE_CREATE_TASK* req, uint32_t* out_id) {
    if (!g_ready || !g_loaded) return DXE_ERR_LOADING;
    DXE_CREATE_TASK create = *req;
    create.play_only = 0;
    // Without a directory the task goes to the download folder of dxe.cfg
    // (the kernel's settings table does not hold it).
    char downloads[DXE_SETTING_VALUE_SIZE] = "";
    if (create.dir == nullptr || create.dir_len == 0) {
        em_settings_get_str(DT_DOWNLOAD_PATH_KEY, downloads);
        if (downloads[0] != '\0') {
            create.dir = downloads;
            create.dir_len = static_cast<uint32_t>(strlen(downloads));
        }
    }
    DT_TASK_RECORD* resident = nullptr;
    uint32_t existing = 0;
    int result = dt_build_resident(&create, &resident, &existing);
    if (result == DXE_ERR_TASK_EXIST) *out_id = existing;
    if (result != 0) return result;
    DT_TASK* task = nullptr;
    result = dt_create_task(resident, 0, 0, create.create_paused ? 1 : 0, &task);
    if (result != 0) return result;
    *out_id = task->record->task_id;
    kick();
    return 0;
}

int em_task_stop(uint32_t id) {
    DT_TASK* task = visible_task(id);
    if (task == nullptr) return DXE_ERR_NO_SUCH_TASK;
    if (dt_is_hidden_vod(task)) {
        dt_end_play_use(task);
        kick();
        return 0;
    }
    switch (dt_get_state(task)) {
    case DT_STATE_RUNNING:
        task->stop_requested = 1;
        dt_request_reap();
        break;
    case DT_STATE_WAITING: dt_stop_task(task); break;
    default: return DXE_ERR_WRONG_STATE;
    }
    kick();
    return 0;
}

int em_task_resume(uint32_t id) {
    DT_TASK* task = visible_task(id);
    if (task == nullptr) return DXE_ERR_NO_SUCH_TASK;
    if (!restartable_state(dt_get_state(task))) return DXE_ERR_WRONG_STATE;
    if (complete(task)) return finish_complete(task);
    int result = set_waiting(task);
    if (result == 0) kick();
    return result;
}

int em_task_start(uint32_t id) {
    DT_TASK* task = visible_task(id);
    if (task == nullptr) return DXE_ERR_NO_SUCH_TASK;
    uint32_t state = dt_get_state(task);
    if (state != DT_STATE_WAITING && !restartable_state(state)) return DXE_ERR_WRONG_STATE;
    if (complete(task)) return finish_complete(task);
    if (state == DT_STATE_PAUSED && !dt_is_hidden_vod(task)) task->started_from_paused = 1;
    int result = set_waiting(task);
    if (result == 0) kick();
    return result;
}

int em_task_run(uint32_t id) {
    DT_TASK* task = visible_task(id);
    if (task == nullptr) return DXE_ERR_NO_SUCH_TASK;
    uint32_t state = dt_get_state(task);
    if (state != DT_STATE_WAITING && !restartable_state(state)) return DXE_ERR_WRONG_STATE;
    if (complete(task)) return finish_complete(task);
    const char* dir = dt_get_path(task);
    int result = dir != nullptr ? em_task_check_disk(task, dir) : DXE_ERR_BAD_PATH;
    if (result != 0) return result;
    result = dt_start_task(task);
    kick();
    return result == DT_ERR_NOT_NOW ? 0 : result;
}

int em_task_delete(uint32_t id, int with_files) {
    DT_TASK* task = visible_task(id);
    if (task == nullptr) return DXE_ERR_NO_SUCH_TASK;
    uint32_t state = dt_get_state(task);
    if (state == DT_STATE_RUNNING) dt_stop_task(task);
    if (state == DT_STATE_FINISHED && task->kernel_task_id != 0 && dt_get_play_file_open()) {
        zs_close_file(static_cast<int>(task->kernel_task_id));
        task->kernel_task_id = 0;
        dt_set_play_file_open(0);
    }
    int result = dt_is_hidden_vod(task) ? dt_delete_with_files(task) : dt_delete_task(task, with_files);
    kick();
    return result;
}

int em_task_info(uint32_t id, int ex, DXE_TASK_INFO* out) {
    DT_TASK* task = visible_task(id);
    if (task == nullptr) return DXE_ERR_NO_SUCH_TASK;
    int result = dt_fill_task_info(task, out);
    if (complete(task)) out->state = DT_STATE_FINISHED;
    if (ex && task->started_from_paused) out->state = DT_STATE_PAUSED;
    if (id > DT_HIDDEN_ID_BASE) out->name[0] = out->path[0] = '\0';
    return result;
}

int em_task_ids_by_state(int state, uint32_t* ids, uint32_t* count) {
    if (!g_ready || !g_loaded) return DXE_ERR_LOADING;
    return dt_list_ids_by_state(static_cast<uint32_t>(state), ids, count);
}

uint64_t em_task_pending_size() {
    uint64_t size = 0;
    if (g_ready && g_loaded) dt_pending_download_size(&size);
    return size;
}
