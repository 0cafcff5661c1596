#include "manager/em_kernel.h"

#include <cstdio>
#include <cstring>

#include "manager/dxe_interface.h"
#include "manager/em_engine.h"
#include "manager/em_hooks.h"
#include "manager/em_kernel_bridge.h"
#include "manager/em_network.h"
#include "manager/em_settings.h"
#include "platform/zs_debug_log.h"
#include "platform/zs_result.h"
#include "platform/zs_settings.h"
#include "platform/zs_thread.h"
#include "platform/zs_urgent_log.h"

const char* const em_kernel_setting_sections[] = {
    "connect_manager.", "correct_manager.", "data_buffer.",   "data_manager.", "data_receiver.",
    "dispatcher.",      "file_manager.",    "ftp_data_pipe.", "http_data_pipe.", "p2p.",
    "p2p_setting.",     "ptl_setting.",     "range.",         "reporter_setting.", "res_query.",
    "res_query_setting.", "vod.",           nullptr,
};

namespace {

int g_running = 0;          // the kernel was started and not stopped since
int g_start_pending = 0;    // start the kernel once the network is up
uint32_t g_last_restart = 0;  // ms tick of the last restart, valid while g_restarted
int g_restarted = 0;
int g_stat_records_pending = 0;
int g_new_version = 0;

bool in_kernel_section(const char* key) {
    for (const char* const* section = em_kernel_setting_sections; *section != nullptr; ++section) {
        if (std::strncmp(key, *section, std::strlen(*section)) == 0) return true;
    }
    return false;
}

void copy_kernel_setting(const char* key, const char* value, void*) {
    if (in_kernel_section(key)) zs_settings_set_str(key, value);
}

int start_kernel_thread() {
    int result = em_dk_install_layers();
    if (result != 0) return result;
    // The kernel keeps a settings table that exists when it starts, and its
    // modules read their settings as they start: the deployment's entries
    // must be in the table before dk_init.
    if ((result = zs_settings_init()) != 0) return result;
    em_settings_for_each(copy_kernel_setting, nullptr);
    result = em_dk_init();
    if (result == ZS_ERR_ALREADY_RUNNING) {
        em_dk_uninit();
        if ((result = zs_settings_init()) != 0) return result;
        em_settings_for_each(copy_kernel_setting, nullptr);
        result = em_dk_init();
    }
    return result;
}

void copy_int(const char* key, int value) { zs_settings_set_int(key, value); }

}  // namespace

void em_kernel_reset() {
    g_running = 0;
    g_start_pending = 0;
    g_restarted = 0;
    g_last_restart = 0;
}

int em_kernel_running_flag() { return g_running; }
int em_kernel_start_pending() { return g_start_pending; }
void em_kernel_set_start_pending(int pending) { g_start_pending = pending; }

void em_kernel_set_stat_records_pending(int pending, int new_version) {
    g_stat_records_pending = pending;
    g_new_version = new_version;
}

namespace {

int start_and_set_up() {
    int result = start_kernel_thread();
    if (result != 0) return result;
    const char* work_dir = em_engine_work_dir();
    if (work_dir[0] != '\0') {
        result = em_dk_set_aux_path();
        if (result != 0 && result != ZS_ERR_NOT_SUPPORTED) {
            em_dk_uninit();
            return result;
        }
    }
    result = em_dk_set_system_path(work_dir);
    if (result == 0) result = em_apply_kernel_options();
    if (result != 0) em_dk_uninit();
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
    em_dk_set_limit_speed(em_settings_int("system.download_limit_speed", -1),
                          em_settings_int("system.upload_limit_speed", -1));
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
    if (g_running || em_dk_is_running()) result = em_dk_uninit();
    g_running = 0;
    return result == -1 ? 0 : result;
}

int em_kernel_restart() {
    uint32_t now = 0;
    zs_time_ms(&now);
    uint32_t limit = static_cast<uint32_t>(em_engine_restart_interval_ms());
    if (g_restarted && zs_time_diff_ms(now, g_last_restart) < limit) {
        // Kept pending, so that a later tick tries again.
        g_start_pending = 1;
        return DXE_ERR_RESTART_TOO_SOON;
    }
    g_restarted = 1;
    g_last_restart = now;
    zs_sleep(50);
    int result = em_start_kernel();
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
