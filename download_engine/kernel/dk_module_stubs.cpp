// Stand-ins for the kernel modules whose tables are not part of the kernel
// yet. Each keeps the kernel running without the module: the resource
// queries and the reporter do nothing, the play cache knows no play, the
// services refuse. A module that lands replaces its table here with its own.
// The data manager's, the connect manager's and the dispatcher's tables live
// with them.
#include "kernel/dk_kernel_ops.h"
#include "kernel/dk_lan_search.h"
#include "kernel/dk_task.h"

namespace {

constexpr int kNoPlayContext = 18545;

int stub_ok_task(DK_TASK*) { return 0; }
int stub_report_task_stat(DK_TASK*, const int32_t*) { return 0; }
int stub_set_stat_ui_info(const char*, int32_t, int32_t) { return 0; }
int stub_write_stat_start_records(int32_t) { return 0; }

int stub_vod_read(DK_VOD_READ*) { return kNoPlayContext; }
int stub_vod_end_play(uint32_t, int) { return 0; }
int stub_vod_stop_task(uint32_t) { return 0; }
uint32_t stub_vod_active_count() { return 0; }
int stub_vod_get_i32(uint32_t, int32_t*) { return kNoPlayContext; }
int stub_vod_get_u64(uint32_t, uint64_t*) { return kNoPlayContext; }
int stub_vod_report(uint32_t, const int32_t*) { return kNoPlayContext; }
int stub_vod_set_buffer_time(int32_t) { return 0; }
int stub_vod_set_cache_size(uint32_t) { return 0; }

int stub_http_start(const DK_HTTP_TRANSFER_PARAM*, uint32_t*) { return -1; }
int stub_http_cancel(uint32_t) { return -1; }
int stub_not_running() { return -1; }
int stub_ok() { return 0; }

}  // namespace

const DK_TASK_QUERY_OPS dk_task_query_ops = {stub_ok_task, stub_ok_task, stub_ok};

const DK_REPORTER_OPS dk_reporter_ops = {
    stub_report_task_stat, stub_ok_task, stub_ok_task, stub_ok_task, stub_ok_task, stub_ok_task,
    stub_set_stat_ui_info, stub_write_stat_start_records,
};

const DK_VOD_OPS dk_vod_ops = {
    stub_vod_read,    stub_vod_end_play, stub_vod_stop_task, stub_vod_active_count,
    stub_vod_get_i32, stub_vod_get_u64,  stub_vod_get_i32,   stub_vod_get_i32,
    stub_vod_report,  stub_vod_set_buffer_time, stub_vod_set_cache_size,
};

const DK_SERVICE_OPS dk_service_ops = {
    stub_http_start, stub_http_start, stub_http_cancel, stub_not_running,
    dk_lan_search_on_start, dk_lan_search_on_stop, dk_lan_search_on_restart, stub_ok,
};
