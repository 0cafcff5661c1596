// The hooks of the manager's modules; those not built yet do nothing. The
// fetch service fills its own (manager/em_fetch.cpp).
#include "manager/em_hooks.h"

#include "manager/em_cloud.h"
#include "manager/em_member.h"
#include "manager/em_tasks.h"
#include "manager/em_thread.h"
#include "manager/em_vod.h"
#include "manager/links/dxe_torrent.h"
#include "manager/tree/dxe_tree.h"
#include "platform/zs_thread.h"

namespace {

void on_tree_critical_error(int code) { em_set_critical_error(static_cast<uint32_t>(code)); }

}  // namespace

// The task list, the VOD tasks, the tree store, then the fetch service,
// which keeps its report queue in the tree store; the stop goes in reverse.
int em_init_modules(const char* work_dir) {
    int result = em_tasks_init();
    if (result != 0) return result;
    em_vod_init();
    result = dxe_tree_init(work_dir, on_tree_critical_error);
    if (result == 0) {
        result = em_fetch_init();
        if (result != 0) dxe_tree_uninit();
    }
    if (result != 0) {
        em_vod_uninit();
        em_tasks_uninit();
    }
    return result;
}

void em_uninit_modules() {
    em_fetch_uninit();
    dxe_tree_uninit();
    em_vod_uninit();
    em_tasks_uninit();
}

// The torrent reader, the member client, then the cloud client; the stop
// goes in reverse.
int em_init_services() {
    int result = dxe_torrent_init();
    if (result != 0) return result;
    result = dxe_member_init();
    if (result == 0) {
        result = dxe_farcel_init();
        if (result != 0) dxe_member_uninit();
    }
    if (result != 0) dxe_torrent_uninit();
    return result;
}

void em_uninit_services() {
    dxe_farcel_uninit();
    dxe_member_uninit();
    dxe_torrent_uninit();
}

void em_loader_start() { em_tasks_load(); }
void em_tasks_shutdown() { em_tasks_stop_all(0); }
// The VOD tasks' kernel tasks go with the kernel: the list forgets them, so
// that no id names a kernel task of the next kernel run.
void em_tasks_on_kernel_stop() {
    em_tasks_stop_all(1);
    em_vod_uninit();
}
void em_tasks_resume() { em_tasks_restart_saved(); }
void em_tasks_pause_waiting() { em_tasks_pause_all_waiting(); }
void em_tasks_step() { em_tasks_run_step(); }
void em_set_max_running(int count) { em_tasks_set_max_running(static_cast<uint32_t>(count)); }

void em_tree_close_all() { dxe_tree_close_all(); }
void em_tree_maintain_all() {
    uint32_t now = 0;
    zs_time_ms(&now);
    dxe_tree_maintain_all(now);
}
