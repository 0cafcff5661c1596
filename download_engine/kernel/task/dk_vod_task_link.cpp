/*
 * Forwards the kernel's video-on-demand calls to the module's handlers and gives the module its
 * way back into the tasks. Start installs the host table before the module comes up, and stop
 * takes the module down while that table is still in place. Calls then come in through dk_vod_ops
 * and go out through the host functions, which keep no state of their own.
 */
#include "kernel/task/dk_vod_task_link.h"

#include <cstring>

#include "kernel/dk_kernel_ops.h"
#include "kernel/task/dk_task.h"
#include "kernel/task/dk_task_manager.h"
#include "kernel/vod/dk_vod_data_manager.h"

namespace {

// --- the kernel's table ----------------------------------------------------

int vod_read(DK_VOD_READ* read) {
    // Zeroing leaves the fields not set below null, among them answered and shown, so a read
    // through this table is answered once it is whole, not with its first bytes.
    DK_VOD_REQUEST request = {};
    request.message = read->message;
    request.task_id = read->task_id;
    request.position = read->position;
    request.length = read->length;
    request.buffer = read->buffer;
    request.wait_ms = read->wait_ms;
    return dk_vod_read_file_handler(&request);
}

// --- the task side ---------------------------------------------------------

int task_info(DK_TASK* task, DK_VOD_TASK_INFO* out) {
    std::memset(out, 0, sizeof *out);
    out->task_id = task->task_id;
    std::memcpy(out->task_key, task->task_key, sizeof out->task_key);
    out->data_manager = task->data_manager;
    // Only task type 0 counts as a download; the window step refuses other types with
    // DK_VOD_ERR_NOT_DOWNLOAD.
    out->download_task = task->task_type == 0 ? 1 : 0;
    out->failed = task->state == DK_TASK_FAILED ? 1 : 0;
    out->speed = task->figures.speed;
    out->cdn_speed = dk_task_get_cdn_speed(task);
    out->file_size = task->figures.file_size;
    out->received_bytes = task->figures.received_bytes;
    return 0;
}

void set_cdn_use(DK_TASK* task, int on) { dk_task_set_cdn_use(task, on); }

void set_others_paused(DK_TASK* task, int pause) { dk_task_manager_set_others_paused(task, pause); }

void set_last_play_end(DK_TASK* task, uint32_t seconds) { task->last_play_end = seconds; }

// The reporter installed now (tests may install another bundle).
int report_play_stat(DK_TASK* task, const int32_t* stat) {
    return dk_kernel_ops()->reporter->report_task_stat(task, stat);
}

DK_VOD_HOST make_host() {
    DK_VOD_HOST host = {};  // clock, timers and read answers keep the module's defaults
    host.find_task = dk_task_manager_find_task;
    host.task_info = task_info;
    host.set_cdn_use = set_cdn_use;
    host.set_others_paused = set_others_paused;
    host.set_last_play_end = set_last_play_end;
    host.report_play_stat = report_play_stat;
    return host;
}

}  // namespace

const DK_VOD_OPS dk_vod_ops = {
    vod_read,
    dk_vod_end_play,
    dk_vod_stop_task_handler,
    dk_vod_active_count,
    dk_vod_get_buffer_percent_handler,
    dk_vod_get_download_position_handler,
    dk_vod_get_bitrate_handler,
    dk_vod_is_download_finished_handler,
    dk_vod_report_handler,
    dk_vod_set_buffer_time_handler,
    dk_vod_set_cache_size_handler,
};

int dk_vod_kernel_start() {
    DK_VOD_HOST host = make_host();
    dk_vod_set_host(&host);
    return dk_vod_module_init();
}

int dk_vod_kernel_stop() {
    int result = dk_vod_module_uninit();
    // The module answers pending reads and cancels timers through the host table while it goes
    // down, so the defaults come back only afterwards.
    dk_vod_set_host(nullptr);
    return result;
}
