// The download engine's public interface: the flat dxe_ calls through which
// the logic modules, the application shell and the player engine reach the
// engine. Each call checks its arguments on the caller's thread, then either
// hands the work to the manager thread and waits for its answer (most
// calls), hands it over without waiting (dxe_set_iap_notify,
// dxe_set_encoding_mode, dxe_set_download_limit_speed), or runs on the
// caller's thread (dxe_init, dxe_get_version, the six settings calls,
// dxe_get_task_running_info, dxe_get_file_name_and_size_from_url).
//
// Before anything else every call answers DXE_ERR_NOT_INIT while the engine
// is not initialised and, once the manager recorded a critical error, that
// code (a pointer result is null then, dxe_get_pending_download_size 0,
// dxe_set_peerid and dxe_tree_exist 0). Every callback runs on the manager
// thread; a callback that calls a waiting entry point gets
// DXE_ERR_ON_MANAGER_THREAD. Text results (dxe_get_peerid, dxe_get_version,
// dxe_get_task_url, dxe_tree_get_node_name) live in a buffer of the calling
// thread that its next call of the same entry point overwrites.
//
// Records are plain structures, fields in the order given, zero-filled by
// their producer; the caller owns each record and what it points to.
//
// The records, error codes and callback types are in dxe_types.h.
#pragma once

#include <cstdint>

#include "manager/dxe_types.h"

// Life cycle, options and network.
int dxe_init(const char* work_dir, uint32_t length);
int dxe_uninit();
int dxe_set_iap_notify(DXE_IAP_NOTIFY fn);
int dxe_set_iap_id(uint32_t iap_id);
int dxe_get_network_status();  // dxe_network_status; 0 on failure
const char* dxe_get_peerid();  // "000000000000000V" when none can be had
int dxe_set_peerid(const char* device_id, int length);
const char* dxe_get_version();  // "1.9.0 -- " and the kernel's version; works uninitialised
int dxe_set_encoding_mode(int mode);
int dxe_set_download_path(const char* path, uint32_t length);
int dxe_set_task_notify(DXE_TASK_NOTIFY fn);
int dxe_set_vod_cache_path(const char* path, uint32_t length);
int dxe_clear_vod_cache();
int dxe_set_vod_buffer_time(int seconds);
int dxe_set_vod_buffer_size(int kilobytes);
int dxe_set_max_running_tasks(uint32_t count);      // 1..16
int dxe_set_download_limit_speed(int kbps);          // -1 unlimited
// A limit while a session (the player) lives: it overrides the stored limit
// and is never written to dxe.cfg, so a crash leaves no cap behind; -1 ends it.
int dxe_set_session_download_limit_speed(int kbps);
int dxe_get_download_limit_in_force(int* kbps);      // -1 unlimited
int dxe_set_max_task_connection(uint32_t count);    // 1..2000
int dxe_set_ui_version(const char* version, int product, int partner_id);
int dxe_set_cdn_mode(int enable, int enable_speed, int disable_speed);
int dxe_add_host_ip(const char* host, const char* dotted_ipv4);
int dxe_clear_host_ip();

// Settings store dxe.cfg (caller's thread). Values are at most 255 bytes; a
// key holding CR, LF or "=" and a value holding CR or LF are refused.
int dxe_settings_set_str(const char* key, const char* value);
int dxe_settings_get_str(const char* key, char* value);  // 256 bytes holding the default
int dxe_settings_set_int(const char* key, int value);
int dxe_settings_get_int(const char* key, uint32_t* value);
int dxe_settings_set_bool(const char* key, int value);
int dxe_settings_get_bool(const char* key, int* value);

// Download tasks.
int dxe_create_task(const DXE_CREATE_TASK* req, uint32_t* out_id);
int dxe_stop_task(uint32_t id);
int dxe_resume_task(uint32_t id);
int dxe_start_task(uint32_t id);
int dxe_run_task(uint32_t id);
int dxe_delete_task(uint32_t id, int delete_files);
int dxe_get_task_info(uint32_t id, DXE_TASK_INFO* out);
int dxe_get_task_info_ex(uint32_t id, DXE_TASK_INFO* out);
int dxe_get_task_running_info(uint32_t id, DXE_RUNNING_STATUS* out);
const char* dxe_get_task_url(uint32_t id);
int dxe_set_task_url(uint32_t id, const char* url);
int dxe_get_task_id_by_state(int state, uint32_t* ids, uint32_t* count);
// Another server URL of the task's file (a mirror), kept with the task and
// given to its kernel task at every start; 1..1023 bytes.
int dxe_add_task_source(uint32_t id, const char* url, uint32_t length);
uint64_t dxe_get_pending_download_size();
int dxe_get_task_id_by_url(const DXE_TASK_KEY* key, uint32_t* out_id);

// Tree store; a tree handle is negative and is also its root node's id.
int dxe_tree_open(const char* path, int open_mode, int* out_handle);
int dxe_tree_close(int tree);
int dxe_tree_destroy(const char* path);
int dxe_tree_exist(const char* path);  // 1 exists, 0 not
int dxe_tree_create_node(int tree, uint32_t parent, const char* name, uint32_t name_len, const void* data,
                         uint32_t data_len, uint32_t* out_id);
int dxe_tree_delete_node(int tree, uint32_t node);
const char* dxe_tree_get_node_name(int tree, uint32_t node);
int dxe_tree_set_node_data(int tree, uint32_t node, const void* data, uint32_t len);
int dxe_tree_get_node_data(int tree, uint32_t node, void* buf, uint32_t* len);
int dxe_tree_get_children(int tree, uint32_t node, uint32_t* ids, uint32_t* count);
uint32_t dxe_tree_get_first_child(int tree, uint32_t node);  // 0 none

// Video on demand. Ids from DXE_VOD_TASK_BASE + 1 are VOD tasks, others
// download tasks the player reads. A read's wait_value of 1..50 is the most
// it waits in milliseconds for its data; 0 or less waits until the data is
// there. DXE_ERR_VOD_PENDING (also before the file's size is known): read
// again.
int dxe_create_vod_task(const DXE_CREATE_VOD_TASK* req, uint32_t* out_id);
int dxe_destroy_vod_task(uint32_t id);
int dxe_vod_read_file(uint32_t id, uint64_t start, uint64_t length, char* buf, int wait_value);
// As dxe_vod_read_file, but answered as soon as the first bytes at start are
// there: 0 with the checked run of them (at most length), their count in answered.
int dxe_vod_read_part(uint32_t id, uint64_t start, uint64_t length, char* buf, int wait_value, uint64_t* answered);
// As dxe_vod_read_file, but while it waits the checked bytes at the start of
// buf are shown as they come: show(user, count) on the caller's thread each
// time that run grew to count bytes. They stay valid whatever the answer.
typedef void (*dxe_vod_show_fn)(void* user, uint64_t count);
int dxe_vod_read_shown(uint32_t id, uint64_t start, uint64_t length, char* buf, int wait_value, dxe_vod_show_fn show,
                       void* user);
// A read of the task that waits for bytes at another position than keep
// (DXE_VOD_ANY_READ: at any position) is answered at once: 0 with its bytes
// when they are there, else DXE_ERR_VOD_PENDING. A player that seeks or
// closes ends its read for the old position so.
int dxe_vod_end_read(uint32_t id, uint64_t keep);
int dxe_vod_get_buffer_percent(uint32_t id, int* percent);
int dxe_vod_is_download_finished(uint32_t id, int* finished);
int dxe_vod_get_bitrate(uint32_t id, int selector, uint32_t* bitrate);
int dxe_vod_get_download_position(uint32_t id, uint64_t* position);
int dxe_vod_report(uint32_t id, DXE_VOD_REPORT* report);

// Links and fetches.
int dxe_get_file_name_and_size_from_url(const char* url, uint32_t url_len, char* name, uint32_t* name_len,
                                        uint64_t* size);
int dxe_http_get_file(const DXE_HTTP_GET_FILE* req, uint32_t* out_id);
int dxe_http_get_file_cancel(uint32_t request_id);

// Local-network share hosts, handed to the kernel unchanged.
int dxe_search_share_hosts(const DXE_SHARE_HOST_SEARCH* search);
int dxe_stop_search_share_hosts();
int dxe_restart_search_share_hosts();

// Cloud service.
int dxe_farcel_set_user(uint64_t user_id, const char* account_number, const char* account_name, int vip_level,
                        const char* session_id);
int dxe_farcel_query_task_list(const DXE_FARCEL_LIST_REQ* req, uint32_t* out_id);
int dxe_farcel_get_task_ids(int filter, uint64_t* ids, uint32_t* count);
int dxe_farcel_get_task_info(uint64_t task_id, DXE_FARCEL_TASK_INFO* out);
int dxe_farcel_query_bt_file_list(const DXE_FARCEL_BT_LIST_REQ* req, uint32_t* out_id);
int dxe_farcel_get_screenshot(const DXE_FARCEL_SCREENSHOT_REQ* req, uint32_t* out_id);
int dxe_farcel_query_play_url(const DXE_FARCEL_PLAY_URL_REQ* req, uint32_t* out_id);
int dxe_farcel_get_space_info(uint64_t* total, uint64_t* available);
int dxe_farcel_logout();

// Member service.
int dxe_member_set_callback(DXE_MEMBER_CALLBACK fn);
int dxe_member_login(const char* user_name, const char* password_md5_hex);
int dxe_member_logout();
int dxe_member_get_info(DXE_MEMBER_INFO* out);
