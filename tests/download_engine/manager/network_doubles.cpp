/*
 * Stands in for the kernel bridge and the later modules' hooks at link time, with one shared
 * record behind the calls that matter to the test. Init and uninit switch the record's running
 * flag, and the error state, host address and search start calls answer according to it. Setters
 * and hooks the test watches store their argument or raise a counter there; the remaining
 * functions return a fixed result. The manager side writes the record while the test scripts the
 * error state and reads the rest.
 */
#include "network_doubles.h"

#include "manager/em_hooks.h"
#include "manager/em_kernel_bridge.h"
#include "platform/zs_thread.h"

// Built on the first call and kept for the whole process, so the counters are not reset between
// tests or by a new init. A test that needs a count for itself has to compare it with an earlier
// reading.
NetworkDoubles& doubles() {
    static NetworkDoubles instance;
    return instance;
}

// The kernel: like the real one, its error state is cleared by dk_init and
// reads 0 while it does not run.
int em_dk_install_layers() { return 0; }
// A second init while running answers 3672 and leaves no trace: no time, no count and no cleared
// state.
int em_dk_init() {
    NetworkDoubles& d = doubles();
    if (d.running) return 3672;
    uint32_t now = 0;
    zs_time_ms(&now);
    {
        // The vector may move its storage when it grows, so the test must hold the same mutex
        // while it reads the times.
        std::lock_guard<std::mutex> lock(d.mutex);
        d.init_times_ms.push_back(now);
    }
    // Cleared before running is set, so whoever sees the kernel running finds no values of an
    // earlier run. An error state scripted while the kernel is stopped is lost here; script it
    // after the init.
    d.error_state = 0;
    d.max_tasks = 0;
    d.connections = 0;
    d.running = 1;
    ++d.inits;
    return 0;
}
// Stopping a stopped kernel fails and is not counted. The last limits stay readable afterwards,
// until the next init clears them.
int em_dk_uninit() {
    NetworkDoubles& d = doubles();
    if (!d.running) return -1;
    d.running = 0;
    ++d.uninits;
    return 0;
}
int em_dk_is_running() { return doubles().running.load(); }
int em_dk_get_error_state() { return doubles().running ? doubles().error_state.load() : 0; }
const char* em_dk_get_version() { return "1.9.1.7"; }

int em_dk_set_aux_path() { return 2058; }
int em_dk_set_system_path(const char*) { return 0; }
int em_dk_set_torrent_encoding_mode() { return 2058; }
int em_dk_set_max_tasks(uint32_t count) {
    doubles().max_tasks = static_cast<int>(count);
    return 0;
}
int em_dk_set_limit_speed(int32_t, int32_t) { return 0; }
int em_dk_set_max_task_connection(uint32_t count) {
    doubles().connections = static_cast<int>(count);
    return 0;
}
int em_dk_vod_set_cache_size(uint32_t) { return 0; }
int em_dk_vod_set_buffer_time(int32_t) { return 0; }
int em_dk_set_stat_dir(const char*, uint32_t) { return 0; }
int em_dk_write_exit_record() { return 0; }
int em_dk_set_stat_ui_info(const char*, int32_t, int32_t) { return 0; }
// The flag is stored before the count goes up, so a test that waits for the count then reads the
// flag belonging to it.
int em_dk_write_stat_start_records(int32_t new_version) {
    doubles().start_flag = new_version;
    ++doubles().start_records;
    return 0;
}

// Kernel tasks: the network test creates none.
int em_dk_create_new_task_by_url(const char*, uint32_t, const char*, uint32_t, const char*, uint32_t, const char*,
                                 uint32_t, const char*, uint32_t, uint32_t*) { return -1; }
int em_dk_create_continue_task_by_url(const char*, uint32_t, const char*, uint32_t, const char*, uint32_t,
                                      const char*, uint32_t, const char*, uint32_t, uint32_t*) { return -1; }
int em_dk_create_new_task_by_cid(const uint8_t*, uint64_t, const char*, uint32_t, const char*, uint32_t, uint32_t*) {
    return -1;
}
int em_dk_create_continue_task_by_cid(const uint8_t*, const char*, uint32_t, const char*, uint32_t, uint32_t*) {
    return -1;
}
int em_dk_create_new_task_by_gcid(const uint8_t*, uint64_t, const uint8_t*, const char*, uint32_t, const char*,
                                  uint32_t, uint32_t*) { return -1; }
int em_dk_create_new_bt_task() { return 2058; }
int em_dk_create_ed2k_task() { return 2058; }
int em_dk_set_task_no_disk(uint32_t) { return -1; }
int em_dk_start_task(uint32_t) { return -1; }
int em_dk_stop_task(uint32_t) { return -1; }
int em_dk_delete_task(uint32_t) { return -1; }
int em_dk_get_task_running_status(uint32_t, DK_TASK_RUNNING_STATUS*) { return 4107; }
int em_dk_get_bt_file_info() { return 2058; }
int em_dk_delete_task_files(const char*, const char*) { return 0; }
int em_dk_get_task_cid(uint32_t, uint8_t*) { return 4107; }
int em_dk_set_task_vod_block_align(uint32_t) { return 4107; }
int em_dk_vod_read_file(uint32_t, uint64_t, uint64_t, void*, int32_t, uint64_t*) { return 4107; }
int em_dk_vod_read_shown(uint32_t, uint64_t, uint64_t, void*, int32_t, void (*)(void*, uint64_t), void*) { return 4107; }
int em_dk_vod_end_read(uint32_t, uint64_t) { return 4107; }
int em_dk_vod_stop_task(uint32_t) { return 4107; }
int em_dk_vod_get_buffer_percent(uint32_t, int32_t*) { return 4107; }
int em_dk_vod_get_download_position(uint32_t, uint64_t*) { return 4107; }
int em_dk_vod_get_bitrate(uint32_t, int32_t, int32_t*) { return 4107; }
int em_dk_vod_is_download_finished(uint32_t, int32_t*) { return 4107; }
int em_dk_vod_report(uint32_t, const int32_t*) { return 4107; }
// Reports 2^30 KB, which is 1 TiB, so free space never limits anything here.
int em_get_free_disk_kb(const char*, uint64_t* out_kb) {
    *out_kb = 1u << 30;
    return 0;
}

// Refused until an init has succeeded and again after uninit, so a caller that comes too early
// sees -1.
int em_dk_add_host_ip(const char*, const char*) { return doubles().running ? 0 : -1; }
int em_dk_clear_host_ips() { return doubles().running ? 0 : -1; }
int em_dk_lan_search_start(const DXE_SHARE_HOST_SEARCH*) { return doubles().running ? 0 : -1; }
int em_dk_lan_search_stop() { return 0; }
int em_dk_lan_search_restart() { return 0; }
int em_dk_http_get(const DK_HTTP_TRANSFER_PARAM*, uint32_t*) { return -1; }
int em_dk_http_post(const DK_HTTP_TRANSFER_PARAM*, uint32_t*) { return -1; }
int em_dk_http_cancel(uint32_t) { return -1; }

// The hooks: only the task list's answers to the supervision are counted.
int em_init_modules(const char*) { return 0; }
void em_uninit_modules() {}
int em_init_services() { return 0; }
void em_uninit_services() {}
void em_loader_start() {}
void em_tasks_shutdown() {}
void em_tasks_on_kernel_stop() {}
void em_tasks_resume() { ++doubles().resumed; }
void em_tasks_pause_waiting() { ++doubles().paused_waiting; }
void em_tasks_step() {}
void em_set_max_running(int) {}
void em_tree_close_all() {}
void em_tree_maintain_all() {}
