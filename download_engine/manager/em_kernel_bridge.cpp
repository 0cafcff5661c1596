#include "manager/em_kernel_bridge.h"

#include "p2p/dk_p2p_layer.h"
#include "platform/zs_file.h"
#include "p2p/dk_stat_file.h"

int em_dk_install_layers() { return dk_p2p_layer_install(); }
int em_dk_init() { return dk_init(nullptr); }
int em_dk_uninit() { return dk_uninit(); }
int em_dk_is_running() { return dk_is_running(); }
int em_dk_get_error_state() { return dk_get_error_state(); }
const char* em_dk_get_version() { return dk_get_version(); }

int em_dk_set_aux_path() { return dk_set_aux_path(); }
int em_dk_set_system_path(const char* path) { return dk_set_system_path(path); }
int em_dk_set_torrent_encoding_mode() { return dk_set_torrent_encoding_mode(); }
int em_dk_set_max_tasks(uint32_t count) { return dk_set_max_tasks(count); }
int em_dk_set_limit_speed(int32_t download_kbps, int32_t upload_kbps) {
    return dk_set_limit_speed(download_kbps, upload_kbps);
}
int em_dk_set_max_task_connection(uint32_t count) { return dk_set_max_task_connection(count); }
int em_dk_vod_set_cache_size(uint32_t bytes) { return dk_vod_set_cache_size(bytes); }
int em_dk_vod_set_buffer_time(int32_t seconds) { return dk_vod_set_buffer_time(seconds); }

int em_dk_set_stat_dir(const char* dir, uint32_t length) { return dk_stat_file_set_stat_dir(dir, length); }
int em_dk_write_exit_record() { return dk_stat_file_write_exit_record(); }
int em_dk_set_stat_ui_info(const char* version, int32_t product_id, int32_t partner_id) {
    return dk_set_stat_ui_info(version, product_id, partner_id);
}
int em_dk_write_stat_start_records(int32_t new_version) { return dk_write_stat_start_records(new_version); }

int em_dk_create_new_task_by_url(const char* url, uint32_t url_len, const char* ref_url, uint32_t ref_len,
                                 const char* cookie, uint32_t cookie_len, const char* dir, uint32_t dir_len,
                                 const char* name, uint32_t name_len, uint32_t* out_task_id) {
    return dk_create_new_task_by_url(url, url_len, ref_url, ref_len, cookie, cookie_len, dir, dir_len, name, name_len,
                                     out_task_id);
}
int em_dk_create_continue_task_by_url(const char* url, uint32_t url_len, const char* ref_url, uint32_t ref_len,
                                      const char* cookie, uint32_t cookie_len, const char* dir, uint32_t dir_len,
                                      const char* name, uint32_t name_len, uint32_t* out_task_id) {
    return dk_create_continue_task_by_url(url, url_len, ref_url, ref_len, cookie, cookie_len, dir, dir_len, name,
                                          name_len, out_task_id);
}
int em_dk_create_new_task_by_cid(const uint8_t* cid, uint64_t file_size, const char* name, uint32_t name_len,
                                 const char* dir, uint32_t dir_len, uint32_t* out_task_id) {
    return dk_create_new_task_by_cid(cid, file_size, name, name_len, dir, dir_len, out_task_id);
}
int em_dk_create_continue_task_by_cid(const uint8_t* cid, const char* name, uint32_t name_len, const char* dir,
                                      uint32_t dir_len, uint32_t* out_task_id) {
    return dk_create_continue_task_by_cid(cid, name, name_len, dir, dir_len, out_task_id);
}
int em_dk_create_new_task_by_gcid(const uint8_t* cid, uint64_t file_size, const uint8_t* gcid, const char* name,
                                  uint32_t name_len, const char* dir, uint32_t dir_len, uint32_t* out_task_id) {
    return dk_create_new_task_by_gcid(cid, file_size, gcid, name, name_len, dir, dir_len, out_task_id);
}
int em_dk_create_new_bt_task() { return dk_create_new_bt_task(); }
int em_dk_create_ed2k_task() { return dk_create_ed2k_task(); }
int em_dk_set_task_no_disk(uint32_t task_id) { return dk_set_task_no_disk(task_id); }
int em_dk_start_task(uint32_t task_id) { return dk_start_task(task_id); }
int em_dk_stop_task(uint32_t task_id) { return dk_stop_task(task_id); }
int em_dk_delete_task(uint32_t task_id) { return dk_delete_task(task_id); }
int em_dk_get_task_running_status(uint32_t task_id, DK_TASK_RUNNING_STATUS* out) {
    return dk_get_task_running_status(task_id, out);
}
int em_dk_get_bt_file_info() { return dk_get_bt_file_info(); }
int em_dk_delete_task_files(const char* dir, const char* name) { return dk_delete_task_files(dir, name); }
int em_dk_get_task_cid(uint32_t task_id, uint8_t* out_cid) { return dk_get_task_cid(task_id, out_cid); }

int em_dk_set_task_vod_block_align(uint32_t task_id) { return dk_set_task_vod_block_align(task_id); }
int em_dk_vod_read_file(uint32_t task_id, uint64_t position, uint64_t length, void* buffer, int32_t wait_ms,
                        uint64_t* answered) {
    return dk_vod_read_part(task_id, position, length, buffer, wait_ms, answered);
}
int em_dk_vod_read_shown(uint32_t task_id, uint64_t position, uint64_t length, void* buffer, int32_t wait_ms,
                         void (*show)(void* user, uint64_t count), void* user) {
    return dk_vod_read_shown(task_id, position, length, buffer, wait_ms, show, user);
}
int em_dk_vod_end_read(uint32_t task_id, uint64_t keep) { return dk_vod_end_read(task_id, keep); }
// The kernel's second argument is -1: the play session ends, the download goes on.
int em_dk_vod_stop_task(uint32_t task_id) { return dk_vod_stop_task(task_id, -1); }
int em_dk_vod_get_buffer_percent(uint32_t task_id, int32_t* out_percent) {
    return dk_vod_get_buffer_percent(task_id, out_percent);
}
int em_dk_vod_get_download_position(uint32_t task_id, uint64_t* out_position) {
    return dk_vod_get_download_position(task_id, out_position);
}
int em_dk_vod_get_bitrate(uint32_t task_id, int32_t selector, int32_t* out_bitrate) {
    return dk_vod_get_bitrate(task_id, selector, out_bitrate);
}
int em_dk_vod_is_download_finished(uint32_t task_id, int32_t* out_finished) {
    return dk_vod_is_download_finished(task_id, out_finished);
}
int em_dk_vod_report(uint32_t task_id, const int32_t* report) { return dk_vod_report(task_id, report); }

int em_get_free_disk_kb(const char* path, uint64_t* out_kb) { return zs_get_free_disk(path, out_kb); }

int em_dk_add_host_ip(const char* host, const char* dotted_ipv4) { return dk_add_host_ip(host, dotted_ipv4); }
int em_dk_clear_host_ips() { return dk_clear_host_ips(); }
int em_dk_lan_search_start(const DXE_SHARE_HOST_SEARCH* search) { return dk_lan_search_start(search); }
int em_dk_lan_search_stop() { return dk_lan_search_stop(); }
int em_dk_lan_search_restart() { return dk_lan_search_restart(); }

int em_dk_http_get(const DK_HTTP_TRANSFER_PARAM* param, uint32_t* out_transfer_id) {
    return dk_http_get(param, out_transfer_id);
}
int em_dk_http_post(const DK_HTTP_TRANSFER_PARAM* param, uint32_t* out_transfer_id) {
    return dk_http_post(param, out_transfer_id);
}
int em_dk_http_cancel(uint32_t transfer_id) { return dk_http_cancel(transfer_id); }
