#include "manager/em_network.h"

#include "manager/em_hooks.h"
#include "manager/em_kernel.h"
#include "manager/em_kernel_bridge.h"
#include "manager/em_settings.h"
#include "manager/em_thread.h"
#include "platform/zs_debug_log.h"
#include "platform/zs_network.h"
#include "platform/zs_thread.h"

namespace {

const char* const kStateNames[] = {"idle", "connecting", "connected", "refused"};

int g_state = EM_NET_IDLE;  // always changed through set_state
int g_result_arrived = 0;   // the platform answered since the last tick
int g_reinit_requested = 0;
uint32_t g_last_drop = 0;   // seconds, 0 none
uint32_t g_net_timer = 0;   // pending network start, 0 none
uint32_t g_tick_timer = 0;
DXE_IAP_NOTIFY g_notify = nullptr;

void set_state(int state) {
    if (state != g_state) zs_debug_log("manager network: %s -> %s", em_net_state_text(g_state), em_net_state_text(state));
    g_state = state;
}

int net_callback(int iap_id, int result, uint32_t) {
    g_result_arrived = 1;
    if (result == 0) {
        set_state(EM_NET_CONNECTED);
        em_settings_set_int("system.iap_id", iap_id);
    } else if (result == EM_ERR_NETWORK_REFUSED) {
        set_state(EM_NET_REFUSED);
    } else {
        set_state(EM_NET_IDLE);
    }
    return 0;
}

int schedule(zs_op_callback callback, uint32_t delay_ms) {
    if (g_net_timer != 0) return DXE_ERR_NET_START_PENDING;
    return em_start_timer(callback, 1, delay_ms, 0, nullptr, &g_net_timer);
}

int first_start(zs_device_op*, int result, int, uint32_t, uint32_t msg_id) {
    if (msg_id != g_net_timer) return 0;
    g_net_timer = 0;
    if (result != EM_RESULT_TIMER) return 0;
    if (g_reinit_requested) {
        g_reinit_requested = 0;
        if (zs_get_network_status() == ZS_NETWORK_IDLE) em_net_start(em_settings_int("system.ui_iap_id", 0));
    }
    if (g_state == EM_NET_CONNECTING) zs_activate_network();
    em_loader_start();
    return 0;
}

int set_start(zs_device_op*, int result, int, uint32_t, uint32_t msg_id) {
    if (msg_id != g_net_timer) return 0;
    g_net_timer = 0;
    g_reinit_requested = 0;
    if (result != EM_RESULT_TIMER) return 0;
    if (zs_get_network_status() == ZS_NETWORK_IDLE) em_net_start(em_settings_int("system.ui_iap_id", 0));
    return 0;
}

void supervise_kernel() {
    if (!em_is_dk_running()) return;
    int error = em_dk_get_error_state();
    if (error == 0) return;
    if (error == ZS_ERR_NETWORK_NOT_ACTIVATED) {
        em_net_drop(0);
        if (g_state != EM_NET_CONNECTING) em_net_start(-1);
    } else if (error == EM_ERR_NETWORK_REFUSED) {
        em_net_drop(1);
    } else {
        em_kernel_recover();
    }
}

int tick(zs_device_op*, int result, int, uint32_t, uint32_t msg_id) {
    if (result != EM_RESULT_TIMER || msg_id != g_tick_timer) return 0;
    if (g_state == EM_NET_CONNECTING) zs_activate_network();
    supervise_kernel();
    // A start refused as too soon stays pending and is tried again here.
    if (g_state == EM_NET_CONNECTED && em_kernel_start_pending() && !em_kernel_running_flag()) em_kernel_restart();
    if (g_result_arrived) {
        g_result_arrived = 0;
        if (g_notify != nullptr) {
            uint32_t iap = static_cast<uint32_t>(em_settings_int("system.ui_iap_id", 0));
            if (g_state == EM_NET_CONNECTED) {
                g_notify(iap, 0, zs_get_network_type());
            } else {
                g_notify(iap, -1, 0);
            }
        }
    }
    em_tasks_step();
    em_tree_maintain_all();
    em_fetch_report_step();
    return 0;
}

}  // namespace

const char* em_net_state_text(int state) {
    return state >= 0 && state <= EM_NET_REFUSED ? kStateNames[state] : "unknown";
}

void em_net_reset() {
    set_state(EM_NET_IDLE);
    g_result_arrived = 0;
    g_reinit_requested = 0;
    g_last_drop = 0;
    g_net_timer = 0;
    g_tick_timer = 0;
    g_notify = nullptr;
}

int em_net_state() { return g_state; }

int em_net_start(int iap_id) {
    em_fetch_finish_all();
    if (em_kernel_running_flag()) {
        em_kernel_stop();
        em_kernel_set_start_pending(1);
    }
    if (zs_get_network_status() != ZS_NETWORK_IDLE) zs_uninit_network();
    g_result_arrived = 0;
    int result = zs_init_network(iap_id, net_callback);
    if (result != 0) return result;
    set_state(EM_NET_CONNECTING);
    return 0;
}

int em_net_is_ready(int start) {
    if (g_state == EM_NET_CONNECTING) zs_activate_network();
    if (g_state == EM_NET_CONNECTED) return 1;
    if (g_state == EM_NET_CONNECTING) return 0;
    if (start && zs_init_network(em_settings_int("system.ui_iap_id", -1), net_callback) == 0) {
        set_state(EM_NET_CONNECTING);
    }
    return 0;
}

int em_net_drop(int pause_waiting) {
    em_fetch_finish_all();
    if (em_kernel_running_flag()) {
        em_kernel_stop();
        if (pause_waiting) {
            em_tasks_pause_waiting();
        } else {
            em_kernel_set_start_pending(1);
        }
    }
    if (zs_get_network_status() != ZS_NETWORK_IDLE) zs_time(&g_last_drop);
    zs_uninit_network();
    g_result_arrived = 0;
    set_state(EM_NET_IDLE);
    return 0;
}

int em_net_restart() {
    if (g_state == EM_NET_CONNECTING) return 0;
    int result = em_net_start(em_settings_int("system.iap_id", 0));
    if (result != 0) return result;
    set_state(EM_NET_CONNECTING);
    em_kernel_set_start_pending(1);
    return 0;
}

int em_net_set_iap_id(uint32_t iap_id) {
    if (zs_get_network_status() != ZS_NETWORK_IDLE) return -1;
    em_settings_set_int("system.iap_id", static_cast<int>(iap_id));
    em_settings_set_int("system.ui_iap_id", static_cast<int>(iap_id));
    uint32_t now = 0;
    zs_time(&now);
    uint32_t delay = g_last_drop != 0 && now - g_last_drop <= 999 ? 1000 : 0;
    if (schedule(set_start, delay) == DXE_ERR_NET_START_PENDING) g_reinit_requested = 1;
    return 0;
}

int em_net_get_status() { return zs_get_network_status(); }

void em_net_set_notify(DXE_IAP_NOTIFY fn) { g_notify = fn; }

int em_net_start_timers(uint32_t tick_ms) {
    int result = em_start_timer(tick, -1, tick_ms, 0, nullptr, &g_tick_timer);
    if (result != 0) return result;
    return schedule(first_start, 0);
}

void em_net_cancel_timers() {
    if (g_net_timer != 0) em_cancel_timer(g_net_timer);
    if (g_tick_timer != 0) em_cancel_timer(g_tick_timer);
    g_net_timer = 0;
    g_tick_timer = 0;
}
