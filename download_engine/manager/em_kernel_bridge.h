// The kernel bridge: every call of the manager into the download kernel and
// its peer-to-peer layer, each a direct dk_ call. The calls that create
// something in the kernel are made through em_network's em_kernel_ calls,
// which first make sure the kernel runs.
#pragma once

#include <cstdint>

#include "kernel/dk_interface.h"

// Puts the peer-to-peer layer on the kernel; once per process, before the
// first dk_init (later calls change nothing).
int em_dk_install_layers();
int em_dk_init();
int em_dk_uninit();
int em_dk_is_running();
int em_dk_get_error_state();
const char* em_dk_get_version();

// Options.
int em_dk_set_aux_path();
int em_dk_set_system_path(const char* path);
int em_dk_set_torrent_encoding_mode();
int em_dk_set_max_tasks(uint32_t count);
int em_dk_set_limit_speed(int32_t download_kbps, int32_t upload_kbps);
int em_dk_set_max_task_connection(uint32_t count);
int em_dk_vod_set_cache_size(uint32_t bytes);
int em_dk_vod_set_buffer_time(int32_t seconds);

// Statistics records.
int em_dk_set_stat_dir(const char* dir, uint32_t length);
int em_dk_write_exit_record();
int em_dk_set_stat_ui_info(const char* version, int32_t product_id, int32_t partner_id);
int em_dk_write_stat_start_records(int32_t new_version);

// Kernel tasks. The creations are made once em_kernel_ensure found the kernel running.
int em_dk_create_new_task_by_url(const char* url, uint32_t url_len, const char* ref_url, uint32_t ref_len,
                                 const char* cookie, uint32_t cookie_len, const char* dir, uint32_t dir_len,
                                 const char* name, uint32_t name_len, uint32_t* out_task_id);
int em_dk_create_continue_task_by_url(const char* url, uint32_t url_len, const char* ref_url, uint32_t ref_len,
                                      const char* cookie, uint32_t cookie_len, const char* dir, uint32_t dir_len,
                                      const char* name, uint32_t name_len, uint32_t* out_task_id);
int em_dk_create_new_task_by_cid(const uint8_t* cid, uint64_t file_size, const char* name, uint32_t name_len,
                                 const char* dir, uint32_t dir_len, uint32_t* out_task_id);
int em_dk_create_continue_task_by_cid(const uint8_t* cid, const char* name, uint32_t name_len, const char* dir,
                                      uint32_t dir_len, uint32_t* out_task_id);
int em_dk_create_new_task_by_gcid(const uint8_t* cid, uint64_t file_size, const uint8_t* gcid, const char* name,
                                  uint32_t name_len, const char* dir, uint32_t dir_len, uint32_t* out_task_id);
int em_dk_create_new_bt_task();
int em_dk_create_ed2k_task();
int em_dk_set_task_no_disk(uint32_t task_id);
int em_dk_start_task(uint32_t task_id);
int em_dk_stop_task(uint32_t task_id);
int em_dk_delete_task(uint32_t task_id);
int em_dk_get_task_running_status(uint32_t task_id, DK_TASK_RUNNING_STATUS* out);
int em_dk_get_bt_file_info();
int em_dk_delete_task_files(const char* dir, const char* name);
int em_dk_get_task_cid(uint32_t task_id, uint8_t* out_cid);  // 20 bytes

// Video-on-demand calls on a kernel task.
int em_dk_set_task_vod_block_align(uint32_t task_id);
// answered null: the whole length; else answered on the first bytes (dk_vod_read_part).
int em_dk_vod_read_file(uint32_t task_id, uint64_t position, uint64_t length, void* buffer, int32_t wait_ms,
                        uint64_t* answered);
// A whole read whose bytes are shown as they come (dk_vod_read_shown).
int em_dk_vod_read_shown(uint32_t task_id, uint64_t position, uint64_t length, void* buffer, int32_t wait_ms,
                         void (*show)(void* user, uint64_t count), void* user);
int em_dk_vod_end_read(uint32_t task_id, uint64_t keep);
int em_dk_vod_stop_task(uint32_t task_id);
int em_dk_vod_get_buffer_percent(uint32_t task_id, int32_t* out_percent);
int em_dk_vod_get_download_position(uint32_t task_id, uint64_t* out_position);
int em_dk_vod_get_bitrate(uint32_t task_id, int32_t selector, int32_t* out_bitrate);
int em_dk_vod_is_download_finished(uint32_t task_id, int32_t* out_finished);
int em_dk_vod_report(uint32_t task_id, const int32_t* report);  // DK_VOD_REPORT_WORDS words

// The free space of a path's volume in KB (the platform's answer; beside
// the kernel calls so that a test can script it).
int em_get_free_disk_kb(const char* path, uint64_t* out_kb);

// Host overrides and the share-host search.
int em_dk_add_host_ip(const char* host, const char* dotted_ipv4);
int em_dk_clear_host_ips();
int em_dk_lan_search_start(const DXE_SHARE_HOST_SEARCH* search);
int em_dk_lan_search_stop();
int em_dk_lan_search_restart();

// Standalone HTTP transfers.
int em_dk_http_get(const DK_HTTP_TRANSFER_PARAM* param, uint32_t* out_transfer_id);
int em_dk_http_post(const DK_HTTP_TRANSFER_PARAM* param, uint32_t* out_transfer_id);
int em_dk_http_cancel(uint32_t transfer_id);
