/*
 * Starts and stops the FTP pipe and HTTP client modules for the kernel and defines the service
 * table. Each start installs its hooks only after the module's init succeeded, and each stop
 * removes them before the uninit, so a module never holds hooks while it is down.
 */
#include "kernel/task/dk_ftp_task_link.h"

#include "kernel/pipes/dk_ftp_pipe.h"
#include "kernel/services/dk_http_client.h"
#include "kernel/dk_kernel_ops.h"
#include "kernel/services/dk_lan_search.h"
#include "kernel/task/dk_task.h"
#include "kernel/task/dk_task_manager.h"

namespace {

// Matched by position with DK_FTP_PIPE_TASK_OPS.
const DK_FTP_PIPE_TASK_OPS k_ftp_task_ops = {
    dk_task_set_only_origin,
    dk_get_limit_block_size,
};

// The sockets of the hub queries, reporter and transport are the peer
// layer's, which wraps this entry with its own bookkeeping.
int forget_no_sockets() { return 0; }

}  // namespace

// The last entry is a stand-alone stub that reports 0.
const DK_SERVICE_OPS dk_service_ops = {
    dk_http_client_get,     dk_http_client_post,   dk_http_client_cancel,    dk_http_client_cancel_all,
    dk_lan_search_on_start, dk_lan_search_on_stop, dk_lan_search_on_restart, forget_no_sockets,
};

int dk_ftp_pipe_kernel_start() {
    int result = dk_ftp_module_init();
    if (result != 0) return result;
    dk_ftp_pipe_set_task_ops(&k_ftp_task_ops);
    return 0;
}

int dk_ftp_pipe_kernel_stop() {
    dk_ftp_pipe_set_task_ops(nullptr);
    return dk_ftp_module_uninit();
}

int dk_http_client_kernel_start() {
    int result = dk_http_client_init();
    if (result != 0) return result;
    dk_http_client_set_done_hook(dk_http_transfer_done);
    return 0;
}

int dk_http_client_kernel_stop() {
    dk_http_client_set_done_hook(nullptr);
    return dk_http_client_uninit();
}
