// The manager's view of the network access point and the one-second tick
// that supervises the kernel. The access point is the platform's network
// layer (zs_init_network, zs_activate_network); its status callback runs on
// the manager thread, from the activation. Manager thread only.
#pragma once

#include <cstdint>

#include "manager/dxe_interface.h"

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

void em_net_reset();  // engine start: idle, no callback, no drop recorded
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
