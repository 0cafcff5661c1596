// The hooks of the modules not built yet do nothing; the fetch service
// fills its own (manager/em_fetch.cpp).
#include "manager/em_hooks.h"

int em_init_modules() { return em_fetch_init(); }
void em_uninit_modules() { em_fetch_uninit(); }
int em_init_services() { return 0; }
void em_uninit_services() {}

void em_loader_start() {}
void em_tasks_shutdown() {}
void em_tasks_on_kernel_stop() {}
void em_tasks_resume() {}
void em_tasks_pause_waiting() {}
void em_tasks_step() {}
void em_set_torrent_encoding(int) {}
void em_set_max_running(int) {}

void em_tree_close_all() {}
void em_tree_maintain_all() {}
