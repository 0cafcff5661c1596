// What the layer above the kernel (the peer layer, dk_p2p_layer_install)
// installs into it: the resource queries of a task (shub, phub, tracker,
// content delivery), the reporter, and the bookkeeping of the sockets that
// layer owns. The kernel includes no header of that layer, so it reaches
// these through the installed record only; without an install the queries
// and the reporter do nothing. Every function runs on the kernel thread.
#pragma once

#include <cstdint>

struct DK_TASK;

struct DK_TASK_QUERY_OPS {
    int (*start_queries)(DK_TASK* task);
    int (*cancel_queries)(DK_TASK* task);
    int (*timeout_check)();  // once a second
};

struct DK_REPORTER_OPS {
    int (*report_task_stat)(DK_TASK* task, const int32_t* play_stat);  // DK_VOD_REPORT_WORDS words
    int (*report_dl_fail)(DK_TASK* task);
    int (*report_emb_dl_fail)(DK_TASK* task);
    int (*report_insert_res)(DK_TASK* task);
    int (*report_dl_stat)(DK_TASK* task);
    int (*report_emb_dl_stat)(DK_TASK* task);
    int (*set_stat_ui_info)(const char* version, int32_t product_id, int32_t partner_id);
    int (*write_stat_start_records)(int32_t flag);
};

struct DK_UPPER_LAYER {
    const DK_TASK_QUERY_OPS* queries;  // never null in an installed record
    const DK_REPORTER_OPS* reporter;   // never null in an installed record
    // Marks the sockets of the hub queries, reporter and transport closed once
    // the kernel thread that owned them is gone; null: no such sockets.
    int (*forget_sockets)();
};

// The installed record; without an install, queries and reporter that do nothing.
const DK_UPPER_LAYER* dk_upper_layer();
// Installs another record (null restores the default); kept by pointer. Only
// while the kernel is not initialised: the installer checks dk_is_running.
int dk_upper_layer_set(const DK_UPPER_LAYER* layer);
