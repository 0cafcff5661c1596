// The hooks of the manager's modules; those not built yet do nothing.
#include "manager/em_hooks.h"

#include "manager/links/dxe_torrent.h"

int em_init_modules() { return 0; }
void em_uninit_modules() {}
int em_init_services() { return dxe_torrent_init(); }
void em_uninit_services() { dxe_torrent_uninit(); }

void em_loader_start() {}
void em_tasks_shutdown() {}
void em_tasks_on_kernel_stop() {}
void em_tasks_resume() {}
void em_tasks_pause_waiting() {}
void em_tasks_step() {}
void em_set_max_running(int) {}

void em_tree_close_all() {}
void em_tree_maintain_all() {}
void em_fetch_finish_all() {}
void em_fetch_flush_reports() {}
void em_fetch_report_step() {}
