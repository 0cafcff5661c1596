// The kernel interface: the dk_ calls through which the download manager
// starts and stops the download kernel, creates and controls its tasks, reads
// their status and serves the player's reads. Every call checks its arguments
// on the caller's thread and hands the work to the kernel thread, where it
// waits for the answer (dk_kernel_call.h, kernel code only). The status read,
// the version, the error state, the response fields and the file deletion
// need no hop. A video-on-demand read never blocks the other calls, so the
// stop that ends it still gets through.
//
// The interface's result codes and records are in dk_kernel_types.h. Besides
// those codes a call answers the platform's (platform/zs_result.h)
// and those of the module that did the work; zs_result_text() names any of
// them once the kernel is initialised.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/dk_kernel_types.h"

// Start and stop. dk_init starts the platform when nobody has, then the kernel
// thread, and registers the kernel's result names with zs_result_text.
int dk_init(const DK_PROXY_INFO* proxy);
int dk_uninit();
int dk_is_running();
int dk_get_error_state();
const char* dk_get_version();
// The state's name ("created", "running", ...); "unknown" for another number.
const char* dk_task_state_text(uint32_t state);

// Tasks. Lengths exclude the terminator; out_task_id receives the new id.
int dk_create_new_task_by_url(const char* url, uint32_t url_len, const char* ref_url, uint32_t ref_len,
                              const char* cookie, uint32_t cookie_len, const char* dir, uint32_t dir_len,
                              const char* name, uint32_t name_len, uint32_t* out_task_id);
int dk_create_continue_task_by_url(const char* url, uint32_t url_len, const char* ref_url, uint32_t ref_len,
                                   const char* cookie, uint32_t cookie_len, const char* dir, uint32_t dir_len,
                                   const char* name, uint32_t name_len, uint32_t* out_task_id);
int dk_create_new_task_by_cid(const uint8_t* cid, uint64_t file_size, const char* name, uint32_t name_len,
                              const char* dir, uint32_t dir_len, uint32_t* out_task_id);
int dk_create_continue_task_by_cid(const uint8_t* cid, const char* name, uint32_t name_len, const char* dir,
                                   uint32_t dir_len, uint32_t* out_task_id);
int dk_create_new_task_by_gcid(const uint8_t* cid, uint64_t file_size, const uint8_t* gcid, const char* name,
                               uint32_t name_len, const char* dir, uint32_t dir_len, uint32_t* out_task_id);
int dk_create_new_bt_task();
int dk_create_ed2k_task();
int dk_create_continue_bt_task();
int dk_get_bt_file_info();
int dk_set_aux_path();
int dk_set_torrent_encoding_mode();
int dk_set_task_no_disk(uint32_t task_id);
int dk_set_task_vod_block_align(uint32_t task_id);
int dk_set_task_file_mode(uint32_t task_id, uint32_t mode);
int dk_start_task(uint32_t task_id);
int dk_stop_task(uint32_t task_id);
int dk_delete_task(uint32_t task_id);
int dk_get_task_running_status(uint32_t task_id, DK_TASK_RUNNING_STATUS* out);
int dk_get_task_file_name(uint32_t task_id, char* buffer, uint32_t* in_out_len);
int dk_get_task_cid(uint32_t task_id, uint8_t* out_cid);
int dk_add_task_resource(uint32_t task_id, const DK_TASK_RESOURCE_INFO* info);
// Zeroes ids[0..*in_out_count); DK_ERR_NO_TASK without task, DK_ERR_ARRAY_TOO_SMALL with the needed
// count written back.
int dk_get_task_ids(uint32_t* ids, uint32_t* in_out_count);
int dk_set_max_tasks(uint32_t count);
int dk_set_limit_speed(int32_t download_kbps, int32_t upload_kbps);  // posts
int dk_set_max_task_connection(uint32_t count);
int dk_add_host_ip(const char* host, const char* ip_text);
int dk_clear_host_ips();
int dk_delete_task_files(const char* dir, const char* name);  // no kernel needed
int dk_set_system_path(const char* path);

// Video on demand.
int dk_vod_read_file(uint32_t task_id, uint64_t position, uint64_t length, void* buffer, int32_t wait_ms);
// As dk_vod_read_file, but answered as soon as the first bytes at position are
// there: with the checked run of them (at most length), their count in answered.
int dk_vod_read_part(uint32_t task_id, uint64_t position, uint64_t length, void* buffer, int32_t wait_ms,
                     uint64_t* answered);
// As dk_vod_read_file, but while it waits the checked bytes at the start of
// buffer are shown as they come: show(user, count) on the caller's thread each
// time that run grew to count bytes. They stay valid whatever the answer.
typedef void (*dk_vod_show_fn)(void* user, uint64_t count);
int dk_vod_read_shown(uint32_t task_id, uint64_t position, uint64_t length, void* buffer, int32_t wait_ms,
                      dk_vod_show_fn show, void* user);
// Posts: a read of the task still waiting at another position than keep is
// answered at once, with its bytes when they are there, else DK_VOD_ERR_WAITED.
int dk_vod_end_read(uint32_t task_id, uint64_t keep);
int dk_vod_stop_task(uint32_t task_id, int32_t unused);
int dk_vod_set_buffer_time(int32_t seconds);  // posts
int dk_vod_get_buffer_percent(uint32_t task_id, int32_t* out_percent);
int dk_vod_get_download_position(uint32_t task_id, uint64_t* out_position);
int dk_vod_set_cache_size(uint32_t bytes);  // posts
int dk_vod_get_bitrate(uint32_t task_id, int32_t unused, int32_t* out_bitrate);
int dk_vod_is_download_finished(uint32_t task_id, int32_t* out_finished);
int dk_vod_report(uint32_t task_id, const int32_t* report);  // DK_VOD_REPORT_WORDS words

// Statistics, standalone HTTP and the share-host search.
int dk_set_stat_ui_info(const char* version, int32_t product_id, int32_t partner_id);
int dk_write_stat_start_records(int32_t flag);
int dk_http_get(const DK_HTTP_TRANSFER_PARAM* param, uint32_t* out_transfer_id);
int dk_http_post(const DK_HTTP_TRANSFER_PARAM* param, uint32_t* out_transfer_id);
int dk_http_cancel(uint32_t transfer_id);
// Field 0 status, 1 Last-Modified, 2 cookie line, 3 Content-Encoding, 4 content
// length, written into buffer (size bytes); null for another index, an empty
// field or a field that does not fit.
const char* dk_http_get_response_field(const DK_HTTP_RESPONSE_INFO* info, int index, char* buffer, uint32_t size);
int dk_lan_search_start(const DXE_SHARE_HOST_SEARCH* search);
int dk_lan_search_stop();
int dk_lan_search_restart();
