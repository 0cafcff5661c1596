// The hooks of the manager's modules; those not built yet do nothing. The
// fetch service fills its own (manager/em_fetch.cpp).
#include "manager/em_hooks.h"

#include "manager/em_thread.h"
#include "manager/links/dxe_torrent.h"
#include "manager/tree/dxe_tree.h"
#include "platform/zs_thread.h"

namespace {

void on_tree_critical_error(int code) { em_set_critical_error(static_cast<uint32_t>(code)); }

}  // namespace

// The tree store first: the fetch service keeps its report queue in it.
int em_init_modules(const char* work_dir) {
    int result = dxe_tree_init(work_dir, on_tree_critical_error);
    if (result != 0) return result;
    result = em_fetch_init();
    if (result != 0) dxe_tree_uninit();
    return result;
}

void em_uninit_modules() {
    em_fetch_uninit();
    dxe_tree_uninit();
}

int em_init_services() { return dxe_torrent_init(); }
void em_uninit_services() { dxe_torrent_uninit(); }

void em_loader_start() {}
void em_tasks_shutdown() {}
void em_tasks_on_kernel_stop() {}
void em_tasks_resume() {}
void em_tasks_pause_waiting() {}
void em_tasks_step() {}
void em_set_max_running(int) {}

void em_tree_close_all() { dxe_tree_close_all(); }
void em_tree_maintain_all() {
    uint32_t now = 0;
    zs_time_ms(&now);
    dxe_tree_maintain_all(now);
}
