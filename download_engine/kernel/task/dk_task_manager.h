// The task manager: the kernel's owner of tasks on the kernel thread. The
// kernel start-up handler starts every kernel module and the task manager, the
// teardown handler stops them in reverse. The task manager keeps the task
// list with its ids and maximum, runs the kernel side of the interface calls,
// refreshes the status table (the data of the statistics board) once a
// second, and keeps the host-name override table and the speed limits.
// Everything runs on the kernel thread except dk_task_manager_read_status.
#pragma once

#include <cstdint>

#include "kernel/pipes/dk_dns_host_cache.h"
#include "kernel/task/dk_task.h"
#include "platform/zs_list.h"

enum {
    DK_DEFAULT_MAX_TASKS = 5,
    DK_STATUS_PERIOD_MS = 1000,
    DK_DEFAULT_BLOCK_SIZE = 262144,
};

struct DK_TASK_MANAGER {
    uint32_t task_count;       // tasks in the list
    uint32_t last_task_id;     // last id given (ids skip 0)
    uint32_t status_timer;     // message id of the status timer, 0 when none runs
    zs_list tasks;             // DK_TASK pointers in creation order
    int32_t max_tasks;         // 1..16
    DK_TASK_RUNNING_STATUS rows[DK_MAX_TASK_LIMIT];  // status table, row i for the i-th task
};

// Kernel thread start-up and teardown (run by the kernel frame).
int dk_task_manager_kernel_start(void* proxy_info);  // argument: DK_PROXY_INFO or null
int dk_task_manager_kernel_stop(void* unused);

// Kernel side of the interface calls.
int dk_task_manager_create_task(int kind, const char* dir, uint32_t dir_len, const char* name, uint32_t name_len,
                                const char* url, uint32_t url_len, const char* ref_url, uint32_t ref_len,
                                const char* cookie, uint32_t cookie_len, const uint8_t* cid, uint64_t file_size,
                                const uint8_t* gcid, uint32_t* out_task_id);
int dk_task_manager_start_task(uint32_t task_id);
int dk_task_manager_stop_task(uint32_t task_id);
int dk_task_manager_delete_task(uint32_t task_id);
int dk_task_manager_set_no_disk(uint32_t task_id);
int dk_task_manager_set_block_align(uint32_t task_id);
int dk_task_manager_set_file_mode(uint32_t task_id, uint32_t mode);
int dk_task_manager_get_file_name(uint32_t task_id, char* buffer, uint32_t* in_out_len);
int dk_task_manager_get_cid(uint32_t task_id, uint8_t* out);
int dk_task_manager_add_resource(uint32_t task_id, const DK_TASK_RESOURCE_INFO* info);
int dk_task_manager_get_task_ids(uint32_t* ids, uint32_t* in_out_count);
int dk_task_manager_set_max_tasks(uint32_t count);
int dk_task_manager_set_max_task_connection(uint32_t count);
int dk_task_manager_set_limit_speed(int32_t download_kbps, int32_t upload_kbps);
int dk_task_manager_set_system_path(const char* path);
int dk_task_manager_http_transfer(const DK_HTTP_TRANSFER_PARAM* param, int post, uint32_t* out_id);
int dk_task_manager_http_cancel(uint32_t transfer_id);
int dk_task_manager_http_cancel_all();
int dk_task_manager_http_transfer_done();  // a transfer that held the task pipes has ended

// The status row of a task, on the caller's thread: -1 without task manager, DK_ERR_NO_SUCH_TASK without row.
int dk_task_manager_read_status(uint32_t task_id, DK_TASK_RUNNING_STATUS* out);
void dk_task_manager_refresh_status();

// For other kernel modules.
int dk_task_manager_check();  // -1 without task manager, else 0
// Deleted tasks whose data file close has not come back (their records and data managers still held).
uint32_t dk_task_manager_closing_tasks();
int dk_task_manager_find_task(uint32_t task_id, DK_TASK** out);  // DK_ERR_NO_TASK empty, DK_ERR_NO_SUCH_TASK unknown id
int dk_task_manager_has_task_with_gcid(const uint8_t gcid[20]);
DK_CONNECT_MANAGER* dk_task_manager_get_cm_by_gcid(const uint8_t gcid[20], int32_t* out_file_index);
int dk_task_manager_set_others_paused(DK_TASK* task, int pause);

// Speed limits (KB/s, -1 unlimited) and the pipes' receive block size.
int dk_task_manager_set_speed_limit(int32_t download_kbps, int32_t upload_kbps);
uint32_t dk_task_manager_get_limit_block_size();
int32_t dk_task_manager_get_download_limit();  // bytes per second, -1 unlimited
int32_t dk_task_manager_get_upload_limit();

// Host-name override table, consulted before any name look-up.
