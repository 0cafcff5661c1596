// The hooks of the manager's modules: the task list is wired in; the
// hooks of the modules not built yet do nothing.
#include "manager/em_hooks.h"

#include "manager/em_tasks.h"

int em_init_modules() { return em_tasks_init(); }
void em_uninit_modules() { em_tasks_uninit(); }
int em_init_services() { return 0; }
void em_uninit_services() {}

void em_loader_start() { em_tasks_load(); }
void em_tasks_shutdown() { em_tasks_stop_all(0); }
void em_tasks_on_kernel_stop() { em_tasks_stop_all(1); }
void em_tasks_resume() { em_tasks_restart_saved(); }
void em_tasks_pause_waiting() { em_tasks_pause_all_waiting(); }
void em_tasks_step() { em_tasks_run_step(); }
void em_set_torrent_encoding(int) {}
void em_set_max_running(int count) { em_tasks_set_max_running(static_cast<uint32_t>(count)); }

void em_tree_close_all() {}
void em_tree_maintain_all() {}
void em_fetch_finish_all() {}
void em_fetch_flush_reports() {}
void em_fetch_report_step() {}
