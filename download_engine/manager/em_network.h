// Network access point and kernel supervision. The manager keeps its own
// view of the access point (the platform's network layer: zs_init_network,
// zs_activate_network; its status callback runs on the manager thread, from
// the activation). The kernel runs only while the access point is up: it is
// started lazily with the options of dxe.cfg, watched by the one-second
// tick, stopped when the network is lost and started again, after errors at
// most once per restart interval. Manager thread only.
#pragma once

#include <cstdint>

#include "manager/dxe_types.h"

enum em_network_state {
    EM_NET_IDLE = 0,
    EM_NET_CONNECTING = 1,
    EM_NET_CONNECTED = 2,
    EM_NET_REFUSED = 3,  // the platform refused the access point
};

enum em_network_result {
    EM_ERR_NETWORK_REFUSED = 1727,  // the access point was refused: the waiting tasks are paused
};

#define EM_TICK_MS 1000
#define EM_RESTART_INTERVAL_MS 1000

// Kernel sections of dxe.cfg handed to the kernel's settings table before
// every kernel start (service hosts and ports, the CA file of HTTPS,
// tunables); "system." keys reach it only through the options.
extern const char* const em_kernel_setting_sections[];

// Engine start: idle, no callback, no drop recorded, kernel stopped.
void em_net_reset(const char* work_dir, uint32_t restart_interval_ms);
int em_net_state();
const char* em_net_state_text(int state);
int em_net_is_ready(int start);  // 1 when connected; with start, an idle network is started
int em_net_start(int iap_id);
int em_net_drop(int pause_waiting);
int em_net_restart();

// Handlers of the entry points.
int em_net_set_iap_id(uint32_t iap_id);  // -1 unless the platform network is idle
int em_net_get_status();
void em_net_set_notify(DXE_IAP_NOTIFY fn);

// The engine start's timers: the first network start (delay 0) and the tick.
int em_net_start_timers(uint32_t tick_ms);
void em_net_cancel_timers();

// The kernel.
int em_start_kernel();    // starts it when the network is ready, else marks a start pending
int em_apply_kernel_options();
int em_kernel_stop();     // the tasks saved and paused, then dk_uninit
int em_kernel_restart();  // DXE_ERR_RESTART_TOO_SOON within the restart interval (kept pending)
int em_kernel_recover();  // after a critical error of the kernel
int em_is_dk_running();   // the kernel-running flag, checked against the kernel
int em_kernel_ensure();   // starts the kernel when it does not run
int em_kernel_running_flag();
int em_kernel_start_pending();
// Start records of the statistics wait for the next kernel start while pending.
void em_kernel_set_stat_records_pending(int pending, int new_version);

// Bridge calls that create something in the kernel: the kernel is started first.
int em_kernel_add_host_ip(const char* host, const char* dotted_ipv4);
int em_kernel_clear_host_ips();
int em_kernel_lan_search_start(const DXE_SHARE_HOST_SEARCH* search);
int em_kernel_lan_search_restart();
