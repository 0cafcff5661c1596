#include "manager/em_network.h"

#include <cstdio>
#include <cstring>

#include "manager/em_hooks.h"
#include "manager/em_kernel_bridge.h"
#include "manager/em_settings.h"
#include "manager/em_thread.h"
#include "platform/zs_debug_log.h"
#include "platform/zs_network.h"
#include "platform/zs_result.h"
#include "platform/zs_settings.h"
#include "platform/zs_thread.h"
#include "platform/zs_urgent_log.h"

// Network -----------------------------------------------------------------

namespace {

const char* const kStateNames[] = {"idle", "connecting", "connected", "refused"};

int g_state = EM_NET_IDLE;  // always changed through set_state
int g_result_arrived = 0;   // the platform answered since the last tick
int g_reinit_requested = 0;
uint32_t g_last_drop = 0;   // interval-clock seconds of the last drop, 0 none
uint32_t g_net_timer = 0;   // pending network start, 0 none
uint32_t g_tick_timer = 0;
DXE_IAP_NOTIFY g_notify = nullptr;

// The kernel.
char g_work_dir[DXE_PATH_MAX] = {};
uint32_t g_restart_interval_ms = EM_RESTART_INTERVAL_MS;
int g_running = 0;            // the kernel was started and not stopped since
int g_start_pending = 0;      // start the kernel once the network is up
uint32_t g_last_restart = 0;  // ms tick of the last restart, valid while g_restarted
int g_restarted = 0;
int g_stat_records_pending = 0;
int g_new_version = 0;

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
    // The activation answers at once on this host: the kernel need not wait for the next tick.
    if (g_state == EM_NET_CONNECTING) zs_activate_network();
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

void em_net_reset(const char* work_dir, uint32_t restart_interval_ms) {
    std::memset(g_work_dir, 0, sizeof g_work_dir);
    std::memcpy(g_work_dir, work_dir, strnlen(work_dir, sizeof g_work_dir - 1));
    g_restart_interval_ms = restart_interval_ms;
    g_running = 0;
    g_start_pending = 0;
    g_restarted = 0;
    g_last_restart = 0;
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
        g_start_pending = 1;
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
            g_start_pending = 1;
        }
    }
    if (zs_get_network_status() != ZS_NETWORK_IDLE) zs_steady_time(&g_last_drop);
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
    g_start_pending = 1;
    return 0;
}

int em_net_set_iap_id(uint32_t iap_id) {
    if (zs_get_network_status() != ZS_NETWORK_IDLE) return -1;
    em_settings_set_int("system.iap_id", static_cast<int>(iap_id));
    em_settings_set_int("system.ui_iap_id", static_cast<int>(iap_id));
    uint32_t now = 0;
    zs_steady_time(&now);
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

// Kernel start and supervision -------------------------------------------------

const char* const em_kernel_setting_sections[] = {
    "connect_manager.", "correct_manager.", "data_buffer.",   "data_manager.", "data_receiver.",
    "dispatcher.",      "file_manager.",    "ftp_data_pipe.", "http_data_pipe.", "p2p.",
    "p2p_setting.",     "ptl_setting.",     "range.",         "reporter_setting.", "res_query.",
    "res_query_setting.", "vod.",           nullptr,
};

namespace {

bool in_kernel_section(const char* key) {
    for (const char* const* section = em_kernel_setting_sections; *section != nullptr; ++section) {
        if (std::strncmp(key, *section, std::strlen(*section)) == 0) return true;
    }
    return false;
}

void copy_kernel_setting(const char* key, const char* value, void*) {
    if (in_kernel_section(key)) zs_settings_set_str(key, value);
}

// Stops the kernel thread; the kernel's settings table goes with it (also
// when the kernel failed before taking it over).
int stop_kernel_thread() {
    int result = em_dk_uninit();
    zs_settings_uninit();
    return result;
}

// The kernel keeps a settings table that exists when it starts, and its
// modules read their settings as they start: the deployment's entries must
// be in the table before dk_init.
int init_with_settings() {
    int result = zs_settings_init();
    if (result != 0) return result;
    em_settings_for_each(copy_kernel_setting, nullptr);
    result = em_dk_init();
    if (result != 0 && result != ZS_ERR_ALREADY_RUNNING) zs_settings_uninit();
    return result;
}

int start_kernel_thread() {
    int result = em_dk_install_layers();
    if (result != 0) return result;
    result = init_with_settings();
    if (result == ZS_ERR_ALREADY_RUNNING) {
        stop_kernel_thread();
        result = init_with_settings();
    }
    return result;
}

void copy_int(const char* key, int value) { zs_settings_set_int(key, value); }


}  // namespace

int em_kernel_running_flag() { return g_running; }
int em_kernel_start_pending() { return g_start_pending; }

void em_kernel_set_stat_records_pending(int pending, int new_version) {
    g_stat_records_pending = pending;
    g_new_version = new_version;
}

namespace {

int start_and_set_up() {
    int result = start_kernel_thread();
    if (result != 0) return result;
    if (g_work_dir[0] != '\0') {
        result = em_dk_set_aux_path();
        if (result != 0 && result != ZS_ERR_NOT_SUPPORTED) {
            stop_kernel_thread();
            return result;
        }
    }
    result = em_dk_set_system_path(g_work_dir);
    if (result == 0) result = em_apply_kernel_options();
    if (result != 0) stop_kernel_thread();
    return result;
}

}  // namespace

int em_start_kernel() {
    g_start_pending = 0;
    if (!em_net_is_ready(1)) {
        g_start_pending = 1;
        return 0;
    }
    int result = start_and_set_up();
    if (result != 0) {
        // The supervision tries again (at most once per restart interval).
        g_start_pending = 1;
        return result;
    }
    g_running = 1;
    return 0;
}

int em_apply_kernel_options() {
    em_dk_set_torrent_encoding_mode();
    int result = em_dk_set_max_tasks(static_cast<uint32_t>(em_settings_int("system.max_running_tasks", 3)));
    if (result != 0) return result;
    em_dk_set_limit_speed(em_settings_download_limit(), em_settings_int("system.upload_limit_speed", -1));
    result = em_dk_set_max_task_connection(static_cast<uint32_t>(em_settings_int("system.max_task_connection", 64)));
    if (result != 0) return result;
    int buffer_kb = em_settings_int("system.vod_buffer_size", 0);
    if (buffer_kb != 0) {
        result = em_dk_vod_set_cache_size(static_cast<uint32_t>(buffer_kb) * 1024u);
        if (result != 0 && result != ZS_ERR_NOT_SUPPORTED) return result;
    }
    int buffer_time = em_settings_int("system.vod_buffer_time", 0);
    if (buffer_time != 0) {
        result = em_dk_vod_set_buffer_time(buffer_time);
        if (result != 0 && result != ZS_ERR_NOT_SUPPORTED) return result;
    }
    int piece = em_settings_int("system.download_piece_size", 0);
    if (piece != 0) copy_int("system.max_cmwap_range", piece / 16);
    char version[DXE_VERSION_SIZE] = {};
    em_settings_get_str("system.ui_version", version);
    int product = em_settings_int("system.ui_product", 0);
    int partner = em_settings_int("system.ui_partner_id", 0);
    if (version[0] != '\0') {
        zs_settings_set_str("system.ui_version", version);
        copy_int("system.ui_product", product);
        copy_int("system.ui_partner_id", partner);
        em_dk_set_stat_ui_info(version, product, partner);
        if (g_stat_records_pending) {
            em_dk_write_stat_start_records(g_new_version);
            g_stat_records_pending = 0;
        }
    }
    copy_int("system.p2p_mode", em_settings_int("system.p2p_mode", 0));
    zs_settings_set_bool("system.enable_cdn_mode", em_settings_flag("system.enable_cdn_mode", 1));
    copy_int("system.disable_cdn_speed", em_settings_int("system.disable_cdn_speed", 20));
    copy_int("system.enable_cdn_speed", em_settings_int("system.enable_cdn_speed", 10));
    return 0;
}

int em_kernel_stop() {
    em_tasks_on_kernel_stop();
    int result = 0;
    if (g_running || em_dk_is_running()) result = stop_kernel_thread();
    g_running = 0;
    return result == -1 ? 0 : result;
}

int em_kernel_restart() {
    uint32_t now = 0;
    zs_time_ms(&now);
    if (g_restarted && zs_time_diff_ms(now, g_last_restart) < g_restart_interval_ms) {
        // Kept pending, so that a later tick tries again.
        g_start_pending = 1;
        return DXE_ERR_RESTART_TOO_SOON;
    }
    zs_sleep(50);
    int result = em_start_kernel();
    // The interval runs from the end of this start, so that two starts of
    // the kernel lie a whole interval apart however long a start takes.
    g_restarted = 1;
    zs_time_ms(&g_last_restart);
    zs_debug_log("manager kernel: restart %s", zs_result_text(result));
    if (result != 0) return result;
    em_tasks_resume();
    return 0;
}

int em_kernel_recover() {
    int state = em_dk_get_error_state();
    int result = em_kernel_stop();
    if (result != 0) return result;
    if (state == ZS_ERR_WAP_GATEWAY) {
        em_net_drop(0);
        return em_net_restart();
    }
    return em_kernel_restart();
}

int em_is_dk_running() {
    if (g_running && !em_dk_is_running()) {
        zs_write_urgent_log("em_is_dk_running:critical error !!! ");
        std::printf("\n ***** em_is_dk_running:critical error !!! **** \n\n");
        if (em_kernel_recover() != 0) g_running = 0;
    }
    return g_running;
}

int em_kernel_ensure() {
    if (em_is_dk_running()) return 0;
    return em_start_kernel();
}

int em_kernel_add_host_ip(const char* host, const char* dotted_ipv4) {
    int result = em_kernel_ensure();
    return result != 0 ? result : em_dk_add_host_ip(host, dotted_ipv4);
}

int em_kernel_clear_host_ips() {
    int result = em_kernel_ensure();
    return result != 0 ? result : em_dk_clear_host_ips();
}

int em_kernel_lan_search_start(const DXE_SHARE_HOST_SEARCH* search) {
    int result = em_kernel_ensure();
    return result != 0 ? result : em_dk_lan_search_start(search);
}

int em_kernel_lan_search_restart() {
    int result = em_kernel_ensure();
    return result != 0 ? result : em_dk_lan_search_restart();
}
