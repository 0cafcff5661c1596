#include "manager/em_engine.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "manager/dxe_types.h"
#include "manager/em_hooks.h"
#include "manager/links/dxe_torrent.h"
#include "manager/em_kernel_bridge.h"
#include "manager/em_network.h"
#include "manager/em_settings.h"
#include "manager/em_thread.h"
#include "platform/zs_file.h"
#include "platform/zs_format.h"
#include "platform/zs_network.h"
#include "platform/zs_platform.h"
#include "platform/zs_settings.h"
#include "platform/zs_string.h"
#include "platform/zs_thread.h"

#define EM_VERSION "1.9.0"

extern const zs_result_names dxe_manager_result_names;

namespace {

int32_t g_initialised = 0;        // read by every entry point, any thread
int g_platform_started_here = 0;  // dxe_init started the platform layer
char g_work_dir[DXE_PATH_MAX] = {};
int g_auto_start = 0;
int g_version_changed = 0;

int tunable(const char* key, int fallback, int low, int high) {
    int value = em_settings_int(key, fallback);
    return value < low || value > high ? fallback : value;
}

void uninit_base() {
    if (em_kernel_running_flag() || em_dk_is_running()) em_kernel_stop();
    // The access point goes with the engine, so that the next start can set it again.
    zs_uninit_network();
    em_settings_uninit();
}

int init_handler(void* argument) {
    const char* work_dir = static_cast<const char*>(argument);
    int result = em_disk_reserve_check(work_dir);
    if (result == 0) result = zs_test_dir_writable(work_dir);
    if (result != 0) return result;
    if ((result = em_settings_init(work_dir)) != 0) return result;
    em_net_reset(work_dir, static_cast<uint32_t>(tunable(EM_KEY_RESTART_MS, EM_RESTART_INTERVAL_MS, 0, 60000)));
    if ((result = em_init_modules(work_dir)) != 0) {
        uninit_base();
        return result;
    }
    if ((result = em_init_services()) != 0) {
        em_uninit_modules();
        uninit_base();
        return result;
    }
    g_auto_start = em_settings_flag("system.task_auto_start", 0);
    g_version_changed = 0;
    result = em_net_start_timers(static_cast<uint32_t>(tunable(EM_KEY_TICK_MS, EM_TICK_MS, 10, EM_TICK_MS)));
    if (result != 0) {
        em_net_cancel_timers();
        em_uninit_services();
        em_uninit_modules();
        uninit_base();
    }
    return result;
}

int exit_handler(void*) {
    em_fetch_flush_reports();
    em_net_cancel_timers();
    g_auto_start = 0;
    em_uninit_services();
    em_uninit_modules();
    uninit_base();
    return 0;
}

struct uninit_message {
    em_wait_head head;
};

int uninit_handler(void* message) {
    em_net_cancel_timers();
    em_tree_close_all();
    em_tasks_shutdown();
    em_fetch_finish_all();
    em_answer(static_cast<em_wait_head*>(message), 0);
    return 0;
}

void stop_platform() {
    if (g_platform_started_here) zs_platform_uninit();
    g_platform_started_here = 0;
}

// The number before the next dot of the version text (from *cursor), which
// moves past the dot; -1 when no dot follows.
int version_part(const char** cursor) {
    const char* dot = std::strchr(*cursor, '.');
    if (dot == nullptr) return -1;
    size_t length = static_cast<size_t>(dot - *cursor);
    char part[16] = {};
    std::memcpy(part, *cursor, length < sizeof part - 1 ? length : sizeof part - 1);
    *cursor = dot + 1;
    return std::atoi(part);
}

uint32_t peer_hash(const char* id, int n) {
    uint32_t h = 0;
    for (int i = 0; i < n; ++i) {
        uint32_t c = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(id[i])));
        if (i % 2 == 0) {
            h ^= (h << 7) ^ (h >> 3) ^ c;
        } else {
            h ^= ~((h << 11) ^ (h >> 5) ^ c);
        }
    }
    return h;
}

}  // namespace

int em_check_kernel_version(const char* version) {
    if (version == nullptr) return DXE_ERR_KERNEL_TOO_OLD;
    const char* cursor = version;
    int major = version_part(&cursor);
    if (major <= 0) return DXE_ERR_KERNEL_TOO_OLD;
    if (major > 1) return 0;
    int minor = version_part(&cursor);
    if (minor <= 2) return DXE_ERR_KERNEL_TOO_OLD;
    if (minor > 3) return 0;
    int third = version_part(&cursor);
    return third > 2 ? 0 : DXE_ERR_KERNEL_TOO_OLD;
}

int em_get_version_text(char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) return ZS_ERR_BAD_ARGUMENT;
    zs_snprintf(buffer, size, "%s", EM_VERSION);
    const char* kernel = em_dk_get_version();
    if (kernel != nullptr && std::strlen(EM_VERSION) + std::strlen(kernel) + 1 < size) {
        zs_snprintf(buffer, size, "%s -- %s", EM_VERSION, kernel);
    }
    return 0;
}

int em_disk_reserve_check(const char* work_dir) {
    if (work_dir == nullptr || work_dir[0] == '\0') return DXE_ERR_BAD_PATH;
    uint64_t free_kb = 0;
    int result = em_get_free_disk_kb(work_dir, &free_kb);
    if (result != 0) return result;
    if (free_kb > EM_RESERVE_MIN_KB) return 0;
    char path[ZS_MAX_PATH];
    zs_snprintf(path, sizeof path, "%s/%s", work_dir, EM_RESERVE_FILE);
    if (zs_file_exists(path)) return zs_delete_file(path);
    return ENOSPC;
}

int em_engine_init(const char* work_dir, uint32_t length) {
    if (__atomic_load_n(&g_initialised, __ATOMIC_ACQUIRE)) return DXE_ERR_ALREADY_INIT;
    g_platform_started_here = 0;
    em_settings_set_session_download_limit(-1);
    zs_result_register_names(&dxe_manager_result_names);
    if (em_check_kernel_version(em_dk_get_version()) != 0) return DXE_ERR_KERNEL_TOO_OLD;
    if (work_dir == nullptr || length == 0 || length >= DXE_PATH_MAX || work_dir[0] == '\0') {
        return DXE_ERR_INVALID_ARG;
    }
    if (!zs_platform_is_init()) {
        char log_path[DXE_PATH_MAX + 16];
        bool slash = work_dir[length - 1] == '/';
        std::memset(log_path, 0, sizeof log_path);
        std::memcpy(log_path, work_dir, length);
        zs_strncat(log_path, slash ? "log.conf" : "/log.conf", 10);
        int result = zs_platform_init(log_path);
        if (result != 0) return zs_pass_result(result);
        g_platform_started_here = 1;
    }
    std::memset(g_work_dir, 0, sizeof g_work_dir);
    std::memcpy(g_work_dir, work_dir, length);
    int result = zs_dir_exists(g_work_dir) ? 0 : DXE_ERR_BAD_PATH;
    if (result == 0) {
        em_set_critical_error(0);
        result = em_dk_set_stat_dir(g_work_dir, length);
    }
    if (result == 0) result = em_start_thread(init_handler, g_work_dir, exit_handler, nullptr);
    if (result != 0) {
        stop_platform();
        return zs_pass_result(result);
    }
    __atomic_store_n(&g_initialised, 1, __ATOMIC_RELEASE);
    zs_sleep(10);
    return 0;
}

int em_engine_uninit() {
    if (!__atomic_load_n(&g_initialised, __ATOMIC_ACQUIRE)) return DXE_ERR_NOT_INIT;
    // The manager thread cannot wait for its own end.
    if (em_on_manager_thread()) return DXE_ERR_ON_MANAGER_THREAD;
    uninit_message message = {};
    em_post_and_wait(uninit_handler, &message.head);
    em_stop_thread();
    em_dk_write_exit_record();
    __atomic_store_n(&g_initialised, 0, __ATOMIC_RELEASE);
    stop_platform();
    return 0;
}

int em_engine_is_init() { return __atomic_load_n(&g_initialised, __ATOMIC_ACQUIRE); }

const char* em_engine_work_dir() { return g_work_dir; }

int em_engine_auto_start() { return g_auto_start; }

int em_make_peer_id(const char* id, int n, char* out, uint32_t size) {
    if (id == nullptr || n <= 0) return DXE_ERR_NO_PEER_ID;
    if (out == nullptr || size < DXE_PEER_ID_LEN) return ZS_ERR_BAD_ARGUMENT;
    std::memset(out, 0, size);
    if (n <= 22) {
        std::memcpy(out, id, n < DXE_PEER_ID_LEN ? n : DXE_PEER_ID_LEN);
        return 0;
    }
    zs_snprintf(out, size, "%X", peer_hash(id, n) & 0x7FFFFFFFu);
    int digits = zs_strlen(out);
    int tail = 15 - digits;
    std::memcpy(out + digits, id + n - tail, static_cast<size_t>(tail));
    return 0;
}

int em_get_peerid(char* out) {
    std::memset(out, 0, DXE_PEER_ID_LEN + 1);
    em_settings_get_str("system.peer_id", out);
    if (out[0] != '\0') return 0;
    if (zs_get_peerid(out, DXE_PEER_ID_LEN + 1) != 0 || out[0] == '\0') {
        out[0] = '\0';
        return DXE_ERR_NO_PEER_ID;
    }
    em_settings_set_str("system.peer_id", out);
    return 0;
}

int em_set_peerid(const char* id, int n) {
    char made[DXE_PEER_ID_LEN + 1];
    int result = em_make_peer_id(id, n, made, sizeof made);
    if (result != 0) return result;
    zs_set_peerid(made, zs_strlen(made));
    char now[DXE_PEER_ID_LEN + 1] = {};
    zs_get_peerid(now, sizeof now);
    return em_settings_set_str("system.peer_id", now);
}

int em_set_encoding_mode(int mode) {
    if (mode < 0 || mode > 5) return DXE_ERR_BAD_ENCODING;
    int result = em_settings_set_int("system.encoding_mode", mode);
    if (em_kernel_running_flag()) em_dk_set_torrent_encoding_mode();
    em_set_torrent_encoding(static_cast<uint32_t>(mode));
    return result;
}

int em_set_download_path(const char* path) { return em_settings_set_str("system.download_path", path); }

int em_set_max_running_tasks(uint32_t count) {
    int result = em_settings_set_int("system.max_running_tasks", static_cast<int>(count));
    em_set_max_running(static_cast<int>(count));
    if (result == 0 && em_kernel_running_flag()) result = em_dk_set_max_tasks(count);
    return result;
}

int em_set_download_limit_speed(int kbps) {
    int result = em_settings_set_int("system.download_limit_speed", kbps);
    if (em_kernel_running_flag())
        result = em_dk_set_limit_speed(em_settings_download_limit(), em_settings_int("system.upload_limit_speed", -1));
    return result;
}

int em_set_session_download_limit_speed(int kbps) {
    em_settings_set_session_download_limit(kbps);
    if (!em_kernel_running_flag()) return 0;
    return em_dk_set_limit_speed(em_settings_download_limit(), em_settings_int("system.upload_limit_speed", -1));
}

int em_set_max_task_connection(uint32_t count) {
    int result = em_settings_set_int("system.max_task_connection", static_cast<int>(count));
    if (result == 0 && em_kernel_running_flag()) result = em_dk_set_max_task_connection(count);
    return result;
}

int em_set_ui_version(const char* version, int product, int partner_id) {
    char stored[EM_SETTINGS_TEXT_SIZE] = {};
    em_settings_get_str("system.ui_version", stored);
    em_settings_int("system.ui_product", 0);
    if (std::strcmp(stored, version) != 0) g_version_changed = 1;
    em_kernel_set_stat_records_pending(1, g_version_changed);
    int result = em_settings_set_str("system.ui_version", version) | em_settings_set_int("system.ui_product", product);
    em_settings_set_int("system.ui_partner_id", partner_id);
    if (em_kernel_running_flag()) {
        result = zs_settings_set_str("system.ui_version", version) | zs_settings_set_int("system.ui_product", product);
        zs_settings_set_int("system.ui_partner_id", partner_id);
        em_dk_set_stat_ui_info(version, product, partner_id);
        em_dk_write_stat_start_records(g_version_changed);
        em_kernel_set_stat_records_pending(0, g_version_changed);
    }
    return result;
}

int em_set_cdn_mode(int enable, int enable_speed, int disable_speed) {
    int result = em_settings_set_bool("system.enable_cdn_mode", enable);
    em_settings_set_int("system.enable_cdn_speed", enable_speed);
    em_settings_set_int("system.disable_cdn_speed", disable_speed);
    if (em_kernel_running_flag()) {
        zs_settings_set_bool("system.enable_cdn_mode", enable != 0 ? 1 : 0);
        zs_settings_set_int("system.enable_cdn_speed", enable_speed);
        zs_settings_set_int("system.disable_cdn_speed", disable_speed);
    }
    return result;
}
