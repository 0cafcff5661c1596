// The points where the engine's start-up, shut-down, kernel supervision and
// one-second tick hand over to the manager's other modules: the task list
// and its loader, the VOD tasks, the tree store, the fetch service, the link
// and torrent reader, and the member and cloud clients. Each module fills
// its hooks as it lands; until then a hook does nothing and answers 0.
// Manager thread only.
#pragma once

// The fetch service's hooks (em_fetch_finish_all, em_fetch_flush_reports,
// em_fetch_report_step) are its own.
#include "manager/em_fetch.h"

// Engine start (reverse order at the stop): task list, VOD tasks, tree
// store, fetch service; then the services: link and torrent reader, member
// client, cloud client.
int em_init_modules(const char* work_dir);
void em_uninit_modules();
int em_init_services();
void em_uninit_services();

// The task list.
void em_loader_start();           // loads the stored task list once the network was started
void em_tasks_shutdown();         // saves and ends the task list (dxe_uninit)
void em_tasks_on_kernel_stop();   // saves and pauses the running tasks before the kernel stops
void em_tasks_resume();           // restarts the tasks saved as running after a kernel restart
void em_tasks_pause_waiting();    // pauses every waiting task (network refused)
void em_tasks_step();             // the scheduler step of the one-second tick
void em_set_max_running(int count);      // the run queue's limit

// Tree store.
void em_tree_close_all();
void em_tree_maintain_all();
