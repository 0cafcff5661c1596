// The data manager as the kernel task reaches it: the kernel's table
// (dk_data_manager_ops) over the data side, and the hooks through which the
// data side calls back into its task, the connection manager, the dispatcher
// and the play cache. The hooks are installed by the module start.
#include <cstring>

#include "kernel/sources/dk_connect_manager.h"
#include "kernel/sources/dk_connect_tick.h"
#include "kernel/data/dk_data_manager.h"
#include "kernel/sources/dk_dispatcher.h"
#include "kernel/dk_kernel_ops.h"
#include "kernel/task/dk_task.h"
#include "kernel/task/dk_task_manager.h"
#include "kernel/vod/dk_vod_data_manager.h"
#include "platform/zs_memory.h"
#include "platform/zs_result.h"

namespace {

// The connection manager and dispatcher of a task are only the real records
// when the kernel runs the real modules (tests may install others).
DK_CONNECT_MANAGER* real_cm(DK_TASK* task) {
    return task && dk_kernel_ops()->connect_manager == &dk_connect_manager_ops ? task->connect_manager : nullptr;
}

DK_DISPATCHER* real_dispatcher(DK_TASK* task) {
    return task && dk_kernel_ops()->dispatcher == &dk_dispatcher_ops ? task->dispatcher : nullptr;
}

// --- hooks -------------------------------------------------------------

void on_file_state(DK_TASK* task, int state) { dk_task_on_file_state(task, state); }

// The stop's close completed: the record goes, then the task.
void on_files_closed(DK_TASK* task) {
    DK_DATA_MANAGER* dm = task->data_manager;
    task->data_manager = nullptr;
    if (dm) zs_free(dm);
    dk_task_on_files_closed(task);
}

void run_status_pass(void*) { dk_task_manager_refresh_status(); }

void post_status_timer(DK_TASK*) {
    const DK_DATA_IO* io = dk_data_io();
    if (io->post) io->post(run_status_pass, nullptr);
}

void keep_only_resource(DK_TASK* task, DK_RESOURCE* origin) {
    DK_CONNECT_MANAGER* cm = real_cm(task);
    if (cm) dk_connect_manager_keep_only_resource(cm, origin);
}

// One name at a time: the data manager copies it before asking again.
const char* file_name_from_res(DK_TASK* task) {
    static char name[DK_FILE_NAME_MAX + 1];
    DK_CONNECT_MANAGER* cm = real_cm(task);
    std::memset(name, 0, sizeof name);
    if (!cm || dk_connect_manager_get_file_name_from_res(cm, name, sizeof name) != 1 || !name[0]) return nullptr;
    return name;
}

void request_ranges(DK_TASK* task, DK_DATA_PIPE* pipe) {
    DK_DISPATCHER* d = real_dispatcher(task);
    if (d) dk_dispatcher_request_for_pipe(d, pipe);
}

void dispatch_now(DK_TASK* task) {
    DK_DISPATCHER* d = real_dispatcher(task);
    if (d) dk_dispatcher_schedule(d);
}

DK_DATA_MANAGER_HOOKS make_hooks() {
    DK_DATA_MANAGER_HOOKS hooks = {};
    hooks.task_on_file_state = on_file_state;
    hooks.task_on_files_closed = on_files_closed;
    hooks.post_status_timer = post_status_timer;
    hooks.keep_only_resource = keep_only_resource;
    hooks.file_name_from_res = file_name_from_res;
    hooks.request_ranges = request_ranges;
    hooks.dispatch_now = dispatch_now;
    hooks.size_query_running = dk_task_size_query_running;
    dk_vod_fill_data_manager_hooks(&hooks);
    return hooks;
}

// --- the kernel's table --------------------------------------------------

int dm_create(DK_TASK* task, DK_DATA_MANAGER** out) {
    void* block = nullptr;
    int rc = zs_malloc(sizeof(DK_DATA_MANAGER), &block);
    if (rc != 0 || !block) return rc != 0 ? rc : static_cast<int>(ZS_ERR_NO_MEMORY);
    auto* dm = static_cast<DK_DATA_MANAGER*>(block);
    dk_data_manager_init(dm, task);
    *out = dm;
    return 0;
}

int dm_stop(DK_DATA_MANAGER* dm) { return dk_data_manager_stop(dm); }

int dm_continue_from(DK_DATA_MANAGER* dm, const char* cfg_path) { return dk_data_manager_continue(dm, cfg_path); }

int dm_get_urls(DK_DATA_MANAGER* dm, const char** out_url, const char** out_ref_url) {
    *out_url = dm->file.origin_url;
    *out_ref_url = dm->file.ref_url;
    return 0;
}

int dm_get_cid(DK_DATA_MANAGER* dm, uint8_t out[20]) {
    return dk_data_manager_get_cid(dm, out) == 1 ? 0 : static_cast<int>(DK_ERR_NO_CID);
}

int dm_get_gcid(DK_DATA_MANAGER* dm, uint8_t out[20]) {
    return dk_data_manager_get_gcid(dm, out) == 1 ? 0 : static_cast<int>(DK_ERR_NO_CID);
}

int dm_calc_gcid(DK_DATA_MANAGER* dm, uint8_t out[20]) {
    return dk_data_manager_calc_gcid(dm, out) == 1 ? 0 : static_cast<int>(DK_ERR_NO_CID);
}

int dm_set_extra(DK_DATA_MANAGER* dm, const char* cookie, uint32_t length) {
    return dk_data_manager_set_extra(dm, reinterpret_cast<const uint8_t*>(cookie), cookie ? length : 0);
}

int dm_set_vod_range_mode(DK_DATA_MANAGER* dm, int on) { return dk_data_manager_set_vod_range_mode(dm, on ? 1 : 0); }
int dm_get_vod_range_mode(DK_DATA_MANAGER* dm) { return dk_data_manager_get_vod_range_mode(dm) ? 1 : 0; }
int dm_set_play_only(DK_DATA_MANAGER* dm) { return dk_data_manager_set_play_only(dm, 1); }
int dm_set_block_align(DK_DATA_MANAGER* dm) { return dk_data_manager_set_block_align(dm, 1); }

// The storage mode cannot change under an open data file.
int dm_set_file_mode(DK_DATA_MANAGER* dm, uint32_t mode) {
    if (mode > 1) return -1;
    if (dm->receiver.file) return 0;
    return dk_file_info_set_file_mode(&dm->file, mode);
}

// The name the file has or will have: the data file's name without its
// temporary ".rw", or before the data file is named, the name the caller gave.
int dm_get_file_name(DK_DATA_MANAGER* dm, const char** out) {
    static char name[sizeof dm->file.name];
    const DK_FILE_INFO* fi = &dm->file;
    const char* text = fi->name[0] ? fi->name : fi->user_name;
    if (!text[0]) return DK_ERR_BAD_FILE_NAME;
    size_t length = std::strlen(text);
    if (text == fi->name && fi->temp_suffix && length > 3 && std::strcmp(text + length - 3, ".rw") == 0) length -= 3;
    std::memcpy(name, text, length);
    name[length] = '\0';
    *out = name;
    return 0;
}

int dm_get_state(DK_DATA_MANAGER* dm) { return static_cast<int>(dk_data_manager_get_state(dm)); }

int dm_get_progress(DK_DATA_MANAGER* dm, DK_DATA_PROGRESS* out) {
    out->percent = static_cast<uint32_t>(dk_data_manager_get_percent(dm));
    out->file_size = dk_data_manager_get_file_size(dm);
    out->received_bytes = dk_data_manager_get_received_bytes(dm);
    out->written_bytes = dk_data_manager_get_written_bytes(dm);
    return 0;
}

int dm_cfg_missing(DK_DATA_MANAGER* dm) { return dk_data_manager_cfg_missing(dm); }

}  // namespace

const DK_KERNEL_DM_OPS dk_data_manager_ops = {
    dm_create,
    dm_stop,
    dk_data_manager_set_names,
    dk_data_manager_set_urls,
    dm_continue_from,
    dm_get_urls,
    dk_data_manager_set_origin_resource,
    dm_get_cid,
    dk_data_manager_set_cid,
    dm_get_gcid,
    dk_data_manager_set_gcid,
    dm_calc_gcid,
    dk_data_manager_set_file_size,
    dm_set_extra,
    dm_set_vod_range_mode,
    dm_get_vod_range_mode,
    dm_set_play_only,
    dm_set_block_align,
    dm_set_file_mode,
    dm_get_file_name,
    dm_get_state,
    dm_get_progress,
    dm_cfg_missing,
    dk_data_manager_retry,
};

int dk_data_manager_kernel_start() {
    int rc = dk_data_manager_module_init();
    if (rc != 0) return rc;
    DK_DATA_MANAGER_HOOKS hooks = make_hooks();
    dk_data_manager_set_hooks(&hooks);
    return 0;
}

int dk_data_manager_kernel_stop() {
    dk_data_manager_set_hooks(nullptr);
    return dk_data_manager_module_uninit();
}
