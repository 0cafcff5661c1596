#include "kernel/task/dk_task_manager.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "kernel/data/dk_block_correction.h"
#include "kernel/data/dk_data_manager.h"
#include "kernel/dk_modules.h"
#include "kernel/dk_upper_layer.h"
#include "kernel/pipes/dk_ftp_pipe.h"
#include "kernel/pipes/dk_http_pipe.h"
#include "kernel/services/dk_http_client.h"
#include "kernel/sources/dk_connect_manager.h"
#include "kernel/sources/dk_connect_tick.h"
#include "kernel/sources/dk_dispatcher.h"
#include "kernel/vod/dk_vod_data_manager.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_hash.h"
#include "platform/zs_id.h"
#include "platform/zs_inet.h"
#include "platform/zs_map.h"
#include "platform/zs_memory.h"
#include "platform/zs_network.h"
#include "platform/zs_result.h"
#include "platform/zs_settings.h"
#include "platform/zs_share_board.h"
#include "platform/zs_thread.h"

namespace {

// Serialises the status readers: the statistics board has room for one.
std::mutex g_status_readers;

DK_TASK_MANAGER* g_manager;
uint32_t g_held_transfers;  // running standalone transfers that hold the task pipes

int32_t g_download_limit = -1;
int32_t g_upload_limit = -1;
uint32_t g_block_size = DK_DEFAULT_BLOCK_SIZE;

int find(uint32_t task_id, DK_TASK** out, zs_list_node** out_node = nullptr) {
    if (!g_manager) return -1;
    if (g_manager->tasks.size == 0) return DK_ERR_NO_TASK;
    for (zs_list_node* node = g_manager->tasks.head.next; node != &g_manager->tasks.head; node = node->next) {
        DK_TASK* task = static_cast<DK_TASK*>(node->data);
        if (task->task_id != task_id) continue;
        *out = task;
        if (out_node) *out_node = node;
        return 0;
    }
    return DK_ERR_NO_SUCH_TASK;
}

bool is_active(const DK_TASK* task) { return task->state == DK_TASK_RUNNING || task->state == DK_TASK_WAIT_PLAY; }

void fill_row(DK_TASK_RUNNING_STATUS* row, const DK_TASK* task) {
    const DK_TASK_RUNNING_FIGURES& f = task->figures;
    row->task_id = task->task_id;
    row->speed = f.speed;
    row->server_speed = f.server_speed;
    row->peer_speed = f.peer_speed;
    row->reserved = 0;
    row->percent = f.percent;
    row->server_pipes = f.server_pipes;
    row->connecting_servers = f.connecting_servers;
    row->peer_pipes = f.peer_pipes;
    row->connecting_peers = f.connecting_peers;
    row->file_size = f.file_size;
    row->state = task->state;
    row->error_code = task->error_code;
    row->start_time = f.start_time;
    row->running_time = f.running_time;
    row->file_state = task->file_state;
    row->received_bytes = f.received_bytes;
    row->written_bytes = f.written_bytes;
}

int on_status_timer(zs_device_op* op, int result, int remaining, uint32_t elapsed, uint32_t msg_id) {
    (void)op;
    (void)remaining;
    (void)elapsed;
    (void)msg_id;
    if (!g_manager) return -1;
    if (get_critical_error() != 0) return 0;
    if (result == -1) {
        dk_task_manager_refresh_status();
        for (zs_list_node* node = g_manager->tasks.head.next; node != &g_manager->tasks.head; node = node->next) {
            DK_TASK* task = static_cast<DK_TASK*>(node->data);
            if (is_active(task)) dk_data_manager_retry(task->data_manager);
        }
    }
    dk_upper_layer()->queries->timeout_check();
    return 0;
}

void cancel_status_timer() {
    if (g_manager->status_timer == 0) return;
    zs_cancel_timer(g_manager->status_timer);
    g_manager->status_timer = 0;
}

int save_proxy(const DK_PROXY_INFO* proxy) {
    char text[sizeof proxy->host + 1];
    int result = zs_settings_set_int("proxy.type", proxy->type);
    if (result == 0) result = zs_settings_set_int("proxy.port", proxy->port);
    std::snprintf(text, sizeof text, "%.*s", static_cast<int>(sizeof proxy->host), proxy->host);
    if (result == 0) result = zs_settings_set_str("proxy.host", text);
    std::snprintf(text, sizeof text, "%.*s", static_cast<int>(sizeof proxy->user), proxy->user);
    if (result == 0) result = zs_settings_set_str("proxy.user", text);
    std::snprintf(text, sizeof text, "%.*s", static_cast<int>(sizeof proxy->password), proxy->password);
    if (result == 0) result = zs_settings_set_str("proxy.password", text);
    return result;
}

int task_manager_init(const DK_PROXY_INFO* proxy) {
    DK_TASK_MANAGER* manager = nullptr;
    int result = zs_malloc(sizeof(DK_TASK_MANAGER), reinterpret_cast<void**>(&manager));
    if (result != 0) return result;
    if (!manager) return ZS_ERR_NO_MEMORY;
    std::memset(manager, 0, sizeof *manager);
    int max_tasks = DK_DEFAULT_MAX_TASKS;
    zs_settings_get_int("system.max_tasks", &max_tasks);
    if (max_tasks > DK_MAX_TASK_LIMIT) max_tasks = DK_MAX_TASK_LIMIT;
    manager->max_tasks = max_tasks;
    if (proxy && (result = save_proxy(proxy)) != 0) {
        zs_free(manager);
        return result;
    }
    zs_list_init(&manager->tasks);
    zs_share_board_init(manager->rows);
    g_manager = manager;
    return 0;
}

int task_manager_uninit() {
    if (!g_manager) return -1;
    if (g_manager->tasks.size != 0) return DK_ERR_NOT_DELETABLE;
    cancel_status_timer();
    zs_share_board_uninit();
    dk_host_ip_table_clear();
    DK_TASK_MANAGER* manager = g_manager;
    g_manager = nullptr;
    return zs_free(manager);
}


// --- the calls lower modules make on the task side ---------------------------
// Bound before the modules start and unbound after they stopped: each lower
// module gets its owner's calls as a record, so that none of them includes
// the task code.

// The HTTP pipe's receive block: the limiter's block while a download limit
// is set; without one 0, and a receive fills what its buffer has room for
// (the block only paces the limiter, and each receive costs two thread hand-overs).
namespace {
uint32_t http_read_block() { return g_download_limit == -1 ? 0 : g_block_size; }
}  // namespace

const DK_HTTP_PIPE_TASK_OPS kHttpPipeTask = {
    dk_task_shub_done, dk_task_on_ftp_redirect, dk_task_set_only_origin, dk_task_set_no_insert_report,
    http_read_block,
};

const DK_FTP_PIPE_TASK_OPS kFtpPipeTask = {dk_task_set_only_origin, dk_task_manager_get_limit_block_size};

void vod_set_cdn_use(DK_TASK* task, int on) { dk_task_set_cdn_use(task, on); }
void vod_set_others_paused(DK_TASK* task, int pause) { dk_task_manager_set_others_paused(task, pause); }
int vod_report_play_stat(DK_TASK* task, const int32_t* stat) {
    return dk_upper_layer()->reporter->report_task_stat(task, stat);
}

void bind_lower_modules() {
    // Block correction reads resources through the connection manager's view.
    dk_correct_set_resource_ops(dk_connect_manager_resource_view());
    dk_http_pipe_set_task_ops(&kHttpPipeTask);
    dk_ftp_pipe_set_task_ops(&kFtpPipeTask);
    // A finished transfer that held the task pipes lets them go on.
    dk_http_client_set_done_hook(dk_task_manager_http_transfer_done);
    // Tasks post the status refresh when their data side asks for one.
    dk_task_set_status_refresh(dk_task_manager_refresh_status);
    // The play cache finds and reads its tasks through its host; clock,
    // timers and read answers keep the module's defaults.
    DK_VOD_HOST host = {};
    host.find_task = dk_task_manager_find_task;
    host.task_info = dk_task_get_vod_info;
    host.set_cdn_use = vod_set_cdn_use;
    host.set_others_paused = vod_set_others_paused;
    host.set_last_play_end = dk_task_set_last_play_end;
    host.report_play_stat = vod_report_play_stat;
    dk_vod_set_host(&host);
}

void unbind_lower_modules() {
    dk_vod_set_host(nullptr);
    dk_http_client_set_done_hook(nullptr);
    dk_task_set_status_refresh(nullptr);
    dk_ftp_pipe_set_task_ops(nullptr);
    dk_http_pipe_set_task_ops(nullptr);
    dk_correct_set_resource_ops(nullptr);
}

}  // namespace

int dk_task_manager_kernel_start(void* proxy_info) {
    if (g_manager) return DK_ERR_MODULE_RUNNING;
    g_held_transfers = 0;
    int result = dk_call_lock_init();
    if (result != 0) return result;
    bind_lower_modules();
    result = dk_modules_start_all();
    if (result == 0) {
        result = task_manager_init(static_cast<const DK_PROXY_INFO*>(proxy_info));
        if (result != 0) dk_modules_stop_all();
    }
    if (result != 0) {
        unbind_lower_modules();
        dk_call_lock_uninit();
    }
    return result;
}

int dk_task_manager_kernel_stop(void* unused) {
    (void)unused;
    int result = task_manager_uninit();
    if (result == DK_ERR_NOT_DELETABLE) return result;
    dk_modules_stop_all();
    unbind_lower_modules();
    dk_call_lock_uninit();
    return result;
}

int dk_task_manager_create_task(int kind, const char* dir, uint32_t dir_len, const char* name, uint32_t name_len,
                                const char* url, uint32_t url_len, const char* ref_url, uint32_t ref_len,
                                const char* cookie, uint32_t cookie_len, const uint8_t* cid, uint64_t file_size,
                                const uint8_t* gcid, uint32_t* out_task_id) {
    if (!g_manager) return -1;
    if (g_manager->task_count >= static_cast<uint32_t>(g_manager->max_tasks)) return DK_ERR_TOO_MANY_TASKS;
    DK_TASK* task = nullptr;
    int result = dk_task_create(&task, kind, dir, dir_len, name, name_len, url, url_len, ref_url, ref_len, cookie,
                                cookie_len, cid, file_size, gcid);
    if (result != 0) return result;
    uint32_t id = g_manager->last_task_id == UINT32_MAX ? 1 : g_manager->last_task_id + 1;
    task->task_id = id;
    g_manager->task_count++;
    result = zs_list_push(&g_manager->tasks, task);
    if (result != 0) {
        g_manager->task_count--;
        dk_task_destroy(task);
        return result;
    }
    g_manager->last_task_id = id;
    *out_task_id = id;
    return 0;
}

int dk_task_manager_start_task(uint32_t task_id) {
    DK_TASK* task = nullptr;
    int result = find(task_id, &task);
    if (result != 0) return result;
    if (task->state != DK_TASK_CREATED) return DK_ERR_ALREADY_STARTED;
    if ((result = dk_task_start(task)) != 0) return result;
    dk_task_manager_refresh_status();
    if (g_manager->status_timer == 0) {
        result = zs_start_timer(on_status_timer, -1, DK_STATUS_PERIOD_MS, 0, g_manager, &g_manager->status_timer);
    }
    return result;
}

int dk_task_manager_stop_task(uint32_t task_id) {
    DK_TASK* task = nullptr;
    int result = find(task_id, &task);
    if (result != 0) return result;
    if (is_active(task)) dk_task_manager_refresh_status();
    if (task->state == DK_TASK_CREATED || task->state == DK_TASK_STOPPED) return DK_ERR_NOT_STARTED;
    dk_vod_end_play(task_id, 1);
    return dk_task_stop(task);
}

int dk_task_manager_delete_task(uint32_t task_id) {
    DK_TASK* task = nullptr;
    zs_list_node* node = nullptr;
    int result = find(task_id, &task, &node);
    if (result != 0) return result;
    if (task->state != DK_TASK_CREATED && task->state != DK_TASK_STOPPED) return DK_ERR_NOT_DELETABLE;
    zs_list_erase(&g_manager->tasks, node);
    g_manager->task_count--;
    // The row must go even while a reader holds the board (it holds it only
    // for one copy): a kept row would report the deleted task for good.
    void* rows = nullptr;
    while (zs_share_board_try_write(&rows) != 0) zs_sleep(1);
    for (DK_TASK_RUNNING_STATUS& row : g_manager->rows) {
        if (row.task_id == task_id) std::memset(&row, 0, sizeof row);
    }
    zs_share_board_end_write();
    result = dk_task_destroy(task);
    if (g_manager->task_count == 0) cancel_status_timer();
    return result;
}

int dk_task_manager_set_no_disk(uint32_t task_id) {
    DK_TASK* task = nullptr;
    int result = find(task_id, &task);
    if (result != 0) return result;
    if (task->state != DK_TASK_CREATED) return DK_ERR_ALREADY_STARTED;
    if (task->created_kind == DK_TASK_CONTINUE_BY_URL ||
        (task->created_kind == DK_TASK_CONTINUE_BY_CID && !task->play_task))
        return DK_ERR_WRONG_TASK_KIND;
    return dk_data_manager_set_play_only(task->data_manager, 1);
}

int dk_task_manager_set_block_align(uint32_t task_id) {
    DK_TASK* task = nullptr;
    int result = find(task_id, &task);
    if (result != 0) return result;
    if (task->state != DK_TASK_CREATED) return DK_ERR_ALREADY_STARTED;
    if (task->created_kind == DK_TASK_CONTINUE_BY_URL ||
        (task->created_kind == DK_TASK_CONTINUE_BY_CID && !task->play_task))
        return DK_ERR_WRONG_TASK_KIND;
    return dk_data_manager_set_block_align(task->data_manager, 1);
}

int dk_task_manager_set_file_mode(uint32_t task_id, uint32_t mode) {
    DK_TASK* task = nullptr;
    int result = find(task_id, &task);
    if (result != 0) return result;
    return dk_data_manager_set_file_mode(task->data_manager, mode);
}

int dk_task_manager_get_file_name(uint32_t task_id, char* buffer, uint32_t* in_out_len) {
    DK_TASK* task = nullptr;
    int result = find(task_id, &task);
    if (result != 0) return result;
    if (task->state == DK_TASK_CREATED) return DK_ERR_NOT_STARTED;
    return dk_task_get_file_name(task, buffer, in_out_len);
}

int dk_task_manager_get_cid(uint32_t task_id, uint8_t* out) {
    DK_TASK* task = nullptr;
    int result = find(task_id, &task);
    if (result != 0) return result;
    if (task->state == DK_TASK_CREATED) return DK_ERR_NOT_STARTED;
    return dk_task_get_cid(task, out);
}

int dk_task_manager_add_resource(uint32_t task_id, const DK_TASK_RESOURCE_INFO* info) {
    DK_TASK* task = nullptr;
    int result = find(task_id, &task);
    if (result != 0) return result;
    return dk_task_add_resource(task, info);
}

int dk_task_manager_get_task_ids(uint32_t* ids, uint32_t* in_out_count) {
    if (!g_manager) return -1;
    std::memset(ids, 0, *in_out_count * sizeof *ids);
    if (g_manager->task_count == 0) return DK_ERR_NO_TASK;
    if (*in_out_count < g_manager->task_count) {
        *in_out_count = g_manager->task_count;
        return DK_ERR_ARRAY_TOO_SMALL;
    }
    uint32_t i = 0;
    for (zs_list_node* node = g_manager->tasks.head.next; node != &g_manager->tasks.head; node = node->next) {
        ids[i++] = static_cast<DK_TASK*>(node->data)->task_id;
    }
    *in_out_count = i;
    return 0;
}

int dk_task_manager_set_max_tasks(uint32_t count) {
    if (!g_manager) return -1;
    g_manager->max_tasks = static_cast<int32_t>(count);
    return zs_settings_set_int("system.max_tasks", static_cast<int>(count));
}

int dk_task_manager_set_max_task_connection(uint32_t count) {
    if (!g_manager) return -1;
    dk_connect_manager_set_max_pipe_num(count);
    return 0;
}

int dk_task_manager_set_limit_speed(int32_t download_kbps, int32_t upload_kbps) {
    if (!g_manager) return -1;
    int enabled = 1;
    zs_settings_get_bool("system.enable_limit_speed", &enabled);
    if (!enabled) return 0;
    dk_task_manager_set_speed_limit(download_kbps, upload_kbps);
    zs_settings_set_int("system.download_limit_speed", download_kbps);
    return zs_settings_set_int("system.upload_limit_speed", upload_kbps);
}

int dk_task_manager_set_system_path(const char* path) {
    if (!g_manager) return -1;
    return zs_settings_set_str("system.system_path", path ? path : "");
}

int dk_task_manager_http_transfer(const DK_HTTP_TRANSFER_PARAM* param, int post, uint32_t* out_id) {
    if (!g_manager) return -1;
    bool hold = param->hold_tasks >= 0;
    if (hold && g_held_transfers == 0) dk_connect_tick_pause_all();
    int result = post ? dk_http_client_post(param, out_id) : dk_http_client_get(param, out_id);
    if (!hold) return result;
    if (result == 0) {
        g_held_transfers++;
    } else if (g_held_transfers == 0) {
        dk_connect_tick_resume_all();
    }
    return result;
}

int dk_task_manager_http_transfer_done() {
    if (g_held_transfers == 0) return 0;
    if (--g_held_transfers == 0) dk_connect_tick_resume_all();
    return 0;
}

int dk_task_manager_http_cancel(uint32_t transfer_id) {
    if (!g_manager) return -1;
    return dk_http_client_cancel(transfer_id);
}

int dk_task_manager_http_cancel_all() {
    if (!g_manager) return -1;
    return dk_http_client_cancel_all();
}

int dk_task_manager_read_status(uint32_t task_id, DK_TASK_RUNNING_STATUS* out) {
    if (!g_manager) return -1;
    // The board admits one reader; callers on several threads take turns.
    std::lock_guard<std::mutex> reader(g_status_readers);
    void* data = nullptr;
    int result = zs_share_board_read(&data);
    if (result != 0) return result;
    const DK_TASK_RUNNING_STATUS* rows = static_cast<const DK_TASK_RUNNING_STATUS*>(data);
    result = DK_ERR_NO_SUCH_TASK;
    for (int i = 0; rows && i < DK_MAX_TASK_LIMIT; ++i) {
        if (rows[i].task_id != task_id) continue;
        std::memcpy(out, &rows[i], sizeof *out);
        result = 0;
        break;
    }
    zs_share_board_end_read();
    return result;
}

void dk_task_manager_refresh_status() {
    if (!g_manager || g_manager->task_count == 0) return;
    void* data = nullptr;
    if (zs_share_board_try_write(&data) != 0) return;
    std::memset(g_manager->rows, 0, sizeof g_manager->rows);
    int row = 0;
    for (zs_list_node* node = g_manager->tasks.head.next; node != &g_manager->tasks.head; node = node->next) {
        DK_TASK* task = static_cast<DK_TASK*>(node->data);
        if (is_active(task)) dk_task_update(task);
        if (row < DK_MAX_TASK_LIMIT) fill_row(&g_manager->rows[row++], task);
    }
    zs_share_board_end_write();
}

int dk_task_manager_check() { return g_manager ? 0 : -1; }

uint32_t dk_task_manager_closing_tasks() {
    const uint32_t held = dk_task_records_in_use();
    const uint32_t listed = g_manager ? g_manager->task_count : 0;
    return held > listed ? held - listed : 0;
}

int dk_task_manager_find_task(uint32_t task_id, DK_TASK** out) { return find(task_id, out); }

int dk_task_manager_has_task_with_gcid(const uint8_t gcid[20]) {
    if (!g_manager) return 0;
    for (zs_list_node* node = g_manager->tasks.head.next; node != &g_manager->tasks.head; node = node->next) {
        if (dk_task_has_gcid(static_cast<DK_TASK*>(node->data), gcid)) return 1;
    }
    return 0;
}

DK_CONNECT_MANAGER* dk_task_manager_get_cm_by_gcid(const uint8_t gcid[20], int32_t* out_file_index) {
    if (!g_manager) return nullptr;
    for (zs_list_node* node = g_manager->tasks.head.next; node != &g_manager->tasks.head; node = node->next) {
        DK_TASK* task = static_cast<DK_TASK*>(node->data);
        if (!dk_task_has_gcid(task, gcid)) continue;
        if (out_file_index) *out_file_index = -1;
        return task->connect_manager;
    }
    return nullptr;
}

int dk_task_manager_set_others_paused(DK_TASK* task, int pause) {
    if (!g_manager) return -1;
    void* data = nullptr;
    if (zs_share_board_try_write(&data) != 0) return 0;
    int result = 0;
    for (zs_list_node* node = g_manager->tasks.head.next; node != &g_manager->tasks.head; node = node->next) {
        DK_TASK* other = static_cast<DK_TASK*>(node->data);
        if (other == task || !is_active(other)) continue;
        int paused = dk_connect_tick_is_paused(other->connect_manager);
        if (pause && !paused) {
            if ((result = dk_connect_tick_pause(other->connect_manager)) != 0) break;
            dk_dispatcher_stop(other->dispatcher);
        } else if (!pause && paused) {
            dk_task_set_cdn_use(other, 1);
            dk_connect_tick_resume(other->connect_manager);
            dk_dispatcher_start(other->dispatcher);
        }
    }
    zs_share_board_end_write();
    return result;
}

int dk_task_manager_set_speed_limit(int32_t download_kbps, int32_t upload_kbps) {
    if (zs_is_darwin_10_3()) {
        g_download_limit = 307200;
        g_block_size = 147456;
    } else {
        g_block_size = DK_DEFAULT_BLOCK_SIZE;
        if (download_kbps != -1) {
            int64_t limit = static_cast<int64_t>(download_kbps) * 1024;
            g_download_limit = limit > INT32_MAX ? INT32_MAX : static_cast<int32_t>(limit);
            uint32_t value = static_cast<uint32_t>(download_kbps);
            g_block_size = (value & 0x3FFFF0u) ? (value * 512u) / 8192u * 8192u : 8192u;
        } else {
            g_download_limit = -1;
        }
    }
    int64_t upload = static_cast<int64_t>(upload_kbps) * 1024;
    g_upload_limit = upload_kbps == -1 ? -1 : (upload > INT32_MAX ? INT32_MAX : static_cast<int32_t>(upload));
    return 0;
}

uint32_t dk_task_manager_get_limit_block_size() { return g_block_size; }
int32_t dk_task_manager_get_download_limit() { return g_download_limit; }
int32_t dk_task_manager_get_upload_limit() { return g_upload_limit; }

