// Stand-ins for the kernel modules that are not part of the kernel yet. Each
// table keeps the kernel running without the module: the data manager stub
// only remembers what it is told, the others do nothing or refuse. A module
// that lands replaces its table here with its own.
#include <cstring>

#include "kernel/dk_kernel_ops.h"
#include "kernel/dk_task.h"
#include "platform/zs_id.h"
#include "platform/zs_memory.h"
#include "platform/zs_result.h"

struct DK_DATA_MANAGER {
    DK_TASK* task;                   // owner, told when the files are closed
    char name[DK_FILE_NAME_LIMIT];   // file name as given
    char url[DK_URL_MAX];            // origin URL
    char ref_url[DK_URL_MAX];        // referrer URL
    uint8_t cid[20];
    uint8_t gcid[20];
    uint64_t file_size;
    int vod_range_mode;
};

namespace {

constexpr int kNoPlayContext = 18545;

int copy_text(char* out, size_t size, const char* text) {
    if (!text) return 0;
    size_t length = std::strlen(text);
    if (length >= size) return DK_ERR_BAD_PARAM;
    std::memcpy(out, text, length + 1);
    return 0;
}

int stub_dm_create(DK_TASK* task, DK_DATA_MANAGER** out) {
    void* block = nullptr;
    int result = zs_malloc(sizeof(DK_DATA_MANAGER), &block);
    if (result != 0) return result;
    if (!block) return ZS_ERR_NO_MEMORY;
    *out = static_cast<DK_DATA_MANAGER*>(std::memset(block, 0, sizeof(DK_DATA_MANAGER)));
    (*out)->task = task;
    return 0;
}

int stub_dm_stop(DK_DATA_MANAGER* dm) {
    DK_TASK* task = dm->task;
    zs_free(dm);
    dk_task_on_files_closed(task);
    return 0;
}

int stub_dm_set_names(DK_DATA_MANAGER* dm, const char* name, const char*, const char* url, const char* ref_url) {
    int result = copy_text(dm->name, sizeof dm->name, name);
    if (result == 0) result = copy_text(dm->url, sizeof dm->url, url);
    if (result == 0) result = copy_text(dm->ref_url, sizeof dm->ref_url, ref_url);
    return result;
}

int stub_dm_set_urls(DK_DATA_MANAGER* dm, const char* url, const char* ref_url) {
    return stub_dm_set_names(dm, nullptr, nullptr, url, ref_url);
}

int stub_dm_continue_from(DK_DATA_MANAGER*, const char*) { return DK_ERR_NOTHING_TO_CONTINUE; }

int stub_dm_get_urls(DK_DATA_MANAGER* dm, const char** out_url, const char** out_ref_url) {
    *out_url = dm->url;
    *out_ref_url = dm->ref_url;
    return 0;
}

int stub_dm_get_id(const uint8_t* id, uint8_t out[20]) {
    if (!zs_is_cid_valid(id)) return DK_ERR_NO_CID;
    std::memcpy(out, id, 20);
    return 0;
}

int stub_dm_get_cid(DK_DATA_MANAGER* dm, uint8_t out[20]) { return stub_dm_get_id(dm->cid, out); }
int stub_dm_get_gcid(DK_DATA_MANAGER* dm, uint8_t out[20]) { return stub_dm_get_id(dm->gcid, out); }
int stub_dm_calc_gcid(DK_DATA_MANAGER*, uint8_t*) { return DK_ERR_NO_CID; }

int stub_dm_set_cid(DK_DATA_MANAGER* dm, const uint8_t cid[20]) {
    std::memcpy(dm->cid, cid, 20);
    return 0;
}

int stub_dm_set_gcid(DK_DATA_MANAGER* dm, const uint8_t gcid[20]) {
    std::memcpy(dm->gcid, gcid, 20);
    return 0;
}

int stub_dm_set_file_size(DK_DATA_MANAGER* dm, uint64_t size) {
    dm->file_size = size;
    return 0;
}

int stub_dm_set_vod_range_mode(DK_DATA_MANAGER* dm, int on) {
    dm->vod_range_mode = on;
    return 0;
}

int stub_dm_get_vod_range_mode(DK_DATA_MANAGER* dm) { return dm->vod_range_mode; }

int stub_dm_get_file_name(DK_DATA_MANAGER* dm, const char** out) {
    if (dm->name[0] == '\0') return DK_ERR_BAD_FILE_NAME;
    *out = dm->name;
    return 0;
}

int stub_dm_get_state(DK_DATA_MANAGER*) { return DK_DM_STATE_RUNNING; }

int stub_dm_get_progress(DK_DATA_MANAGER* dm, DK_DATA_PROGRESS* out) {
    *out = {};
    out->file_size = dm->file_size;
    return 0;
}

int stub_ok_dm(DK_DATA_MANAGER*) { return 0; }
int stub_dm_set_extra(DK_DATA_MANAGER*, const char*, uint32_t) { return 0; }
int stub_dm_set_origin(DK_DATA_MANAGER*, DK_RESOURCE*) { return 0; }
int stub_dm_set_file_mode(DK_DATA_MANAGER*, uint32_t) { return 0; }

int stub_cm_create(DK_TASK*, DK_DATA_MANAGER*, DK_CONNECT_MANAGER** out) {
    *out = nullptr;
    return 0;
}
int stub_cm_set_origin(DK_CONNECT_MANAGER*, const char*, const char*, DK_RESOURCE** out) {
    *out = nullptr;
    return 0;
}
int stub_ok_cm(DK_CONNECT_MANAGER*) { return 0; }
int stub_cm_set_flag(DK_CONNECT_MANAGER*, int) { return 0; }
int stub_cm_set_cookie(DK_RESOURCE*, const char*, uint32_t) { return 0; }
int stub_cm_last_error(DK_RESOURCE*) { return 0; }
int stub_cm_set_cdn_mode(DK_CONNECT_MANAGER*, int32_t, int) { return 0; }
uint32_t stub_cm_cdn_speed(DK_CONNECT_MANAGER*) { return 0; }
int stub_cm_count(DK_CONNECT_MANAGER*, DK_RESOURCE_COUNTS* out) {
    *out = {};
    return 0;
}
int stub_cm_update_figures(DK_TASK*) { return 0; }
int stub_ok() { return 0; }
int stub_cm_set_max_pipes(uint32_t) { return 0; }
int stub_cm_add_resource(DK_TASK*, const DK_TASK_RESOURCE_INFO*) { return ZS_ERR_NOT_SUPPORTED; }

int stub_dispatcher_create(DK_CONNECT_MANAGER*, DK_DATA_MANAGER*, DK_DISPATCHER** out) {
    *out = nullptr;
    return 0;
}
int stub_ok_dispatcher(DK_DISPATCHER*) { return 0; }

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
int stub_lan_start(const DXE_SHARE_HOST_SEARCH*) { return -1; }
int stub_not_running() { return -1; }

}  // namespace

const DK_DATA_MANAGER_OPS dk_data_manager_ops = {
    stub_dm_create, stub_dm_stop, stub_dm_set_names, stub_dm_set_urls, stub_dm_continue_from, stub_dm_get_urls,
    stub_dm_set_origin, stub_dm_get_cid, stub_dm_set_cid, stub_dm_get_gcid, stub_dm_set_gcid, stub_dm_calc_gcid,
    stub_dm_set_file_size, stub_dm_set_extra, stub_dm_set_vod_range_mode, stub_dm_get_vod_range_mode, stub_ok_dm,
    stub_ok_dm, stub_dm_set_file_mode, stub_dm_get_file_name, stub_dm_get_state, stub_dm_get_progress, stub_ok_dm,
    stub_ok_dm,
};

const DK_CONNECT_MANAGER_OPS dk_connect_manager_ops = {
    stub_cm_create,     stub_ok_cm,         stub_cm_set_origin, stub_cm_set_cookie, stub_cm_last_error,
    stub_ok_cm,         stub_cm_set_flag,   stub_cm_set_cdn_mode, stub_cm_cdn_speed, stub_ok_cm,
    stub_ok_cm,         stub_cm_count,      stub_cm_update_figures, stub_ok_cm,     stub_ok_cm,
    stub_ok_cm,         stub_ok,            stub_ok,            stub_cm_set_max_pipes, stub_cm_add_resource,
};

const DK_DISPATCHER_OPS dk_dispatcher_ops = {
    stub_dispatcher_create, stub_ok_dispatcher, stub_ok_dispatcher, stub_ok_dispatcher,
};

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
    stub_lan_start,  stub_not_running, stub_not_running, stub_ok,
};
