/*
 * Answers the bridge's em_dk_* calls from the one ScriptedKernel that scripted() returns, without
 * moving any data. A creation call adds a row under a new id, the status call copies that row out,
 * and deletion removes it. Start and stop only answer success and leave the row as it is, so a
 * task makes progress only when a test calls set_row. The rows and the id counter are used under
 * the mutex, while the counters and scripted values are atomics read without it.
 */
#include "scripted_kernel.h"

#include "manager/em_kernel_bridge.h"

// The function-local static is built on first use and lives until the process ends. Ids, rows and
// counters therefore carry over between tests in one binary unless a test resets them.
ScriptedKernel& scripted() {
    static ScriptedKernel instance;
    return instance;
}

namespace {

// The id and its row appear under one lock, so a test that reads last_id() finds the row already
// there. The first creation gives 1 and leaves next_id at 2, from which last_id() answers 1.
int create(uint32_t* out_id) {
    ScriptedKernel& k = scripted();
    std::lock_guard<std::mutex> lock(k.mutex);
    uint32_t id = k.next_id++;
    // Zeroing the whole row is what makes a new task report no size, no received bytes and no
    // error code.
    DK_TASK_RUNNING_STATUS row = {};
    row.task_id = id;
    row.state = DK_TASK_RUNNING;
    k.rows[id] = row;
    *out_id = id;
    ++k.creations;
    return 0;
}

}  // namespace

int em_dk_install_layers() { return 0; }
int em_dk_init() {
    // A second start without a stop in between is refused and leaves the kernel running.
    if (scripted().running) return 3672;
    scripted().running = 1;
    return 0;
}
int em_dk_uninit() {
    // Stopping keeps the rows and ids; only the running flag changes.
    if (!scripted().running) return -1;
    scripted().running = 0;
    return 0;
}
int em_dk_is_running() { return scripted().running.load(); }
int em_dk_get_error_state() { return 0; }
const char* em_dk_get_version() { return "1.9.1.7"; }
int em_dk_set_aux_path() { return 2058; }
int em_dk_set_system_path(const char*) { return 0; }
int em_dk_set_torrent_encoding_mode() { return 2058; }
int em_dk_set_max_tasks(uint32_t) { return 0; }
int em_dk_set_limit_speed(int32_t, int32_t) { return 0; }
int em_dk_set_max_task_connection(uint32_t) { return 0; }
int em_dk_vod_set_cache_size(uint32_t) { return 0; }
int em_dk_vod_set_buffer_time(int32_t) { return 0; }
int em_dk_set_stat_dir(const char*, uint32_t) { return 0; }
int em_dk_write_exit_record() { return 0; }
int em_dk_set_stat_ui_info(const char*, int32_t, int32_t) { return 0; }
int em_dk_write_stat_start_records(int32_t) { return 0; }

// The arguments are ignored, so the same URL given twice makes two kernel tasks with different
// ids.
int em_dk_create_new_task_by_url(const char*, uint32_t, const char*, uint32_t, const char*, uint32_t, const char*,
                                 uint32_t, const char*, uint32_t, uint32_t* out_id) {
    return create(out_id);
}
int em_dk_create_continue_task_by_url(const char*, uint32_t, const char*, uint32_t, const char*, uint32_t,
                                      const char*, uint32_t, const char*, uint32_t, uint32_t*) {
    // There is never an earlier download to resume here, and the id argument stays unwritten.
    return DK_ERR_NOTHING_TO_CONTINUE;
}
int em_dk_create_new_task_by_cid(const uint8_t*, uint64_t, const char*, uint32_t, const char*, uint32_t,
                                 uint32_t* out_id) {
    return create(out_id);
}
int em_dk_create_continue_task_by_cid(const uint8_t*, const char*, uint32_t, const char*, uint32_t, uint32_t*) {
    return DK_ERR_NOTHING_TO_CONTINUE;
}
int em_dk_create_new_task_by_gcid(const uint8_t*, uint64_t, const uint8_t*, const char*, uint32_t, const char*,
                                  uint32_t, uint32_t* out_id) {
    return create(out_id);
}
int em_dk_create_new_bt_task() { return 2058; }
int em_dk_create_ed2k_task() { return 2058; }
int em_dk_set_task_no_disk(uint32_t) { return 0; }
int em_dk_start_task(uint32_t) { return 0; }
int em_dk_stop_task(uint32_t) { return 0; }
// Erasing an unknown id does nothing and still answers success.
int em_dk_delete_task(uint32_t id) {
    std::lock_guard<std::mutex> lock(scripted().mutex);
    scripted().rows.erase(id);
    return 0;
}
int em_dk_get_task_running_status(uint32_t id, DK_TASK_RUNNING_STATUS* out) {
    std::lock_guard<std::mutex> lock(scripted().mutex);
    auto row = scripted().rows.find(id);
    // A deleted or never created id ends here with the output untouched. Otherwise the row is
    // copied under the lock, so a set_row on another thread can't be seen half done.
    if (row == scripted().rows.end()) return DK_ERR_NO_SUCH_TASK;
    *out = row->second;
    return 0;
}
int em_dk_get_bt_file_info() { return 2058; }
int em_dk_delete_task_files(const char*, const char*) { return 0; }
int em_dk_get_task_cid(uint32_t, uint8_t*) { return DK_ERR_NO_SUCH_TASK; }

int em_dk_set_task_vod_block_align(uint32_t) { return 0; }
// Neither the buffer nor the byte count is written; the caller learns only that the data has not
// arrived.
int em_dk_vod_read_file(uint32_t, uint64_t, uint64_t, void*, int32_t, uint64_t*) {
    ++scripted().vod_reads;
    return DK_VOD_ERR_WAITED;
}
// The callback is never called, because no read completes.
int em_dk_vod_read_shown(uint32_t, uint64_t, uint64_t, void*, int32_t, void (*)(void*, uint64_t), void*) {
    ++scripted().vod_reads;
    return DK_VOD_ERR_WAITED;
}
int em_dk_vod_end_read(uint32_t, uint64_t) { return 0; }
int em_dk_vod_stop_task(uint32_t) {
    ++scripted().vod_stops;
    return 0;
}
int em_dk_vod_get_buffer_percent(uint32_t, int32_t* out) {
    *out = scripted().vod_percent;
    return 0;
}
// The position is the row's received_bytes, so one set_row moves both this answer and the running
// status.
int em_dk_vod_get_download_position(uint32_t id, uint64_t* out) {
    std::lock_guard<std::mutex> lock(scripted().mutex);
    *out = scripted().rows[id].received_bytes;
    return 0;
}
int em_dk_vod_get_bitrate(uint32_t, int32_t, int32_t* out) {
    *out = scripted().vod_bitrate;
    return 0;
}
// The answer stays "not finished" even for a row whose received bytes equal its size.
int em_dk_vod_is_download_finished(uint32_t, int32_t* out) {
    *out = 0;
    return 0;
}
int em_dk_vod_report(uint32_t, const int32_t*) {
    ++scripted().vod_reports;
    return 0;
}
// One figure serves every path. The default of 1 << 30 KB is 1 TiB, enough for ordinary test
// files.
int em_get_free_disk_kb(const char*, uint64_t* out_kb) {
    *out_kb = scripted().free_kb.load();
    return 0;
}
int em_dk_add_host_ip(const char*, const char*) { return 0; }
int em_dk_clear_host_ips() { return 0; }
int em_dk_lan_search_start(const DXE_SHARE_HOST_SEARCH*) { return 0; }
int em_dk_lan_search_stop() { return 0; }
int em_dk_lan_search_restart() { return 0; }
// No transfers: the fetch service is not scripted here.
int em_dk_http_get(const DK_HTTP_TRANSFER_PARAM*, uint32_t*) { return -1; }
int em_dk_http_post(const DK_HTTP_TRANSFER_PARAM*, uint32_t*) { return -1; }
int em_dk_http_cancel(uint32_t) { return -1; }
