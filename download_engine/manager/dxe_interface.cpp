// The entry points: the common checks, each call's own argument checks, and
// the hop to the manager thread.
#include "manager/dxe_interface.h"

#include <cstring>

#include "manager/em_engine.h"
#include "manager/em_cloud.h"
#include "manager/em_fetch.h"
#include "manager/em_kernel_bridge.h"
#include "manager/em_member.h"
#include "manager/em_network.h"
#include "manager/em_running.h"
#include "manager/em_tasks.h"
#include "manager/links/dxe_link.h"
#include "manager/tree/dxe_tree.h"
#include "manager/em_settings.h"
#include "manager/em_thread.h"
#include "manager/em_vod.h"
#include "manager/links/em_file_name.h"
#include "platform/zs_file.h"
#include "platform/zs_memory.h"
#include "platform/zs_thread.h"

namespace {

const char kNoPeerId[] = "000000000000000V";

// Rules 1 and 2: not initialised, then the manager's critical error.
int gate() {
    if (!em_engine_is_init()) return DXE_ERR_NOT_INIT;
    return static_cast<int>(em_get_critical_error());
}

// Packs body into a message record on the caller's stack and runs it on the
// manager thread; the caller waits for its result.
template <class F>
int on_manager(F body) {
    struct message {
        em_wait_head head;
        F* body;
    } record = {{}, &body};
    return em_post_and_wait(
        [](void* data) {
            message* m = static_cast<message*>(data);
            em_answer(&m->head, (*m->body)());
            return 0;
        },
        &record.head);
}

// Hands value to run(value) on the manager thread without waiting, in a record of its own.
template <class T>
int post_value(T value, void (*run)(T)) {
    struct message {
        T value;
        void (*run)(T);
    };
    void* block = nullptr;
    int result = zs_malloc(sizeof(message), &block);
    if (result != 0) return result;
    if (block == nullptr) return ZS_ERR_NO_MEMORY;
    message* m = static_cast<message*>(block);
    m->value = value;
    m->run = run;
    result = em_post(
        [](void* data) {
            message* posted = static_cast<message*>(data);
            posted->run(posted->value);
            zs_free(posted);
            return 0;
        },
        m);
    if (result != 0) zs_free(m);
    return result;
}

// A directory argument: 1624 for null, empty or 512 bytes and more;
// DXE_ERR_BAD_PATH when it is no directory. Copied into out.
int check_dir(const char* path, uint32_t length, char* out) {
    if (path == nullptr || length == 0 || length >= DXE_PATH_MAX || path[0] == '\0') return DXE_ERR_INVALID_ARG;
    std::memset(out, 0, DXE_PATH_MAX);
    std::memcpy(out, path, length);
    return zs_dir_exists(out) ? 0 : DXE_ERR_BAD_PATH;
}

bool is_empty(const char* text) { return text == nullptr || text[0] == '\0'; }

// Settings calls: not initialised, then the arguments, then the critical error.
int settings_gate(const void* key, const void* value) {
    if (!em_engine_is_init()) return DXE_ERR_NOT_INIT;
    if (key == nullptr || value == nullptr) return DXE_ERR_INVALID_ARG;
    return static_cast<int>(em_get_critical_error());
}

bool is_tree(int tree) { return tree < 0; }

}  // namespace

// Life cycle, options and network -------------------------------------------

int dxe_init(const char* work_dir, uint32_t length) { return em_engine_init(work_dir, length); }

int dxe_uninit() {
    // A recorded critical error does not keep a broken engine from stopping.
    if (!em_engine_is_init()) return DXE_ERR_NOT_INIT;
    return em_engine_uninit();
}

int dxe_set_iap_notify(DXE_IAP_NOTIFY fn) {
    int result = gate();
    if (result != 0) return result;
    if (fn == nullptr) return DXE_ERR_INVALID_ARG;
    return post_value<DXE_IAP_NOTIFY>(fn, [](DXE_IAP_NOTIFY f) { em_net_set_notify(f); });
}

int dxe_set_iap_id(uint32_t iap_id) {
    int result = gate();
    if (result != 0) return result;
    result = on_manager([&] { return em_net_set_iap_id(iap_id); });
    if (result != 0) return result;
    for (int i = 0; i < 11; ++i) {
        zs_sleep(10);
        if (dxe_get_network_status() != DXE_NET_CONNECTING) break;
    }
    return 0;
}

int dxe_get_network_status() {
    if (gate() != 0) return 0;
    int status = on_manager([] { return em_net_get_status(); });
    return status >= DXE_NET_IDLE && status <= DXE_NET_CONNECTED ? status : 0;
}

const char* dxe_get_peerid() {
    static thread_local char peer_id[DXE_PEER_ID_LEN + 1];
    if (gate() != 0) return nullptr;
    char* out = peer_id;  // the caller's buffer, filled on the manager thread
    int result = on_manager([out] { return em_get_peerid(out); });
    if (result != 0 || peer_id[0] == '\0') std::memcpy(peer_id, kNoPeerId, sizeof kNoPeerId);
    return peer_id;
}

int dxe_set_peerid(const char* device_id, int length) {
    if (gate() != 0) return 0;
    return on_manager([&] { return em_set_peerid(device_id, length); });
}

const char* dxe_get_version() {
    static thread_local char version[DXE_VERSION_SIZE];
    em_get_version_text(version, sizeof version);
    return version;
}

int dxe_set_encoding_mode(int mode) {
    int result = gate();
    if (result != 0) return result;
    if (mode < 0 || mode > 5) return DXE_ERR_BAD_ENCODING;
    return post_value<int>(mode, [](int m) { em_set_encoding_mode(m); });
}

int dxe_set_download_path(const char* path, uint32_t length) {
    int result = gate();
    if (result != 0) return result;
    char dir[DXE_PATH_MAX];
    if ((result = check_dir(path, length, dir)) != 0) return result;
    return on_manager([&] { return em_set_download_path(dir); });
}

int dxe_set_task_notify(DXE_TASK_NOTIFY fn) {
    int result = gate();
    if (result != 0) return result;
    if (fn == nullptr) return DXE_ERR_INVALID_ARG;
    return on_manager([fn] {
        em_set_task_notify(fn);
        return 0;
    });
}

int dxe_set_vod_cache_path(const char* path, uint32_t length) {
    int result = gate();
    if (result != 0) return result;
    char dir[DXE_PATH_MAX];
    if ((result = check_dir(path, length, dir)) != 0) return result;
    return on_manager([&] { return em_vod_set_cache_path(dir); });
}

int dxe_clear_vod_cache() {
    int result = gate();
    return result != 0 ? result : on_manager([] { return em_vod_clear_cache(); });
}

// A negative time or size is refused like 0.
int dxe_set_vod_buffer_time(int seconds) {
    int result = gate();
    if (result != 0) return result;
    if (seconds <= 0) return DXE_ERR_INVALID_ARG;
    return on_manager([seconds] { return em_vod_set_buffer_time(seconds); });
}

int dxe_set_vod_buffer_size(int kilobytes) {
    int result = gate();
    if (result != 0) return result;
    if (kilobytes <= 0) return DXE_ERR_INVALID_ARG;
    return on_manager([kilobytes] { return em_vod_set_buffer_size(kilobytes); });
}

int dxe_set_max_running_tasks(uint32_t count) {
    int result = gate();
    if (result != 0) return result;
    if (count < 1 || count > 16) return DXE_ERR_INVALID_ARG;
    return on_manager([&] { return em_set_max_running_tasks(count); });
}

int dxe_set_download_limit_speed(int kbps) {
    int result = gate();
    if (result != 0) return result;
    if (kbps == 0) return DXE_ERR_INVALID_ARG;
    return post_value<int>(kbps, [](int k) { em_set_download_limit_speed(k); });
}

int dxe_set_session_download_limit_speed(int kbps) {
    int result = gate();
    if (result != 0) return result;
    if (kbps == 0) return DXE_ERR_INVALID_ARG;
    return on_manager([kbps] { return em_set_session_download_limit_speed(kbps); });
}

int dxe_get_download_limit_in_force(int* kbps) {
    int result = gate();
    if (result != 0) return result;
    if (kbps == nullptr) return DXE_ERR_INVALID_ARG;
    *kbps = on_manager([] { return em_settings_download_limit(); });
    return 0;
}

int dxe_set_max_task_connection(uint32_t count) {
    int result = gate();
    if (result != 0) return result;
    if (count < 1 || count > 2000) return DXE_ERR_INVALID_ARG;
    return on_manager([&] { return em_set_max_task_connection(count); });
}

int dxe_set_ui_version(const char* version, int product, int partner_id) {
    int result = gate();
    if (result != 0) return result;
    if (is_empty(version)) return DXE_ERR_INVALID_ARG;
    return on_manager([&] { return em_set_ui_version(version, product, partner_id); });
}

int dxe_set_cdn_mode(int enable, int enable_speed, int disable_speed) {
    int result = gate();
    if (result != 0) return result;
    return on_manager([&] { return em_set_cdn_mode(enable, enable_speed, disable_speed); });
}

int dxe_add_host_ip(const char* host, const char* dotted_ipv4) {
    int result = gate();
    if (result != 0) return result;
    if (is_empty(host) || is_empty(dotted_ipv4)) return DXE_ERR_INVALID_ARG;
    return on_manager([&] { return em_kernel_add_host_ip(host, dotted_ipv4); });
}

int dxe_clear_host_ip() {
    int result = gate();
    if (result != 0) return result;
    return on_manager([] { return em_kernel_clear_host_ips(); });
}

// Settings ----------------------------------------------------------------------

int dxe_settings_set_str(const char* key, const char* value) {
    int result = settings_gate(key, value);
    return result != 0 ? result : em_settings_set_str(key, value);
}

int dxe_settings_get_str(const char* key, char* value) {
    int result = settings_gate(key, value);
    return result != 0 ? result : em_settings_get_str(key, value);
}

int dxe_settings_set_int(const char* key, int value) {
    int result = settings_gate(key, &value);
    return result != 0 ? result : em_settings_set_int(key, value);
}

int dxe_settings_get_int(const char* key, uint32_t* value) {
    int result = settings_gate(key, value);
    return result != 0 ? result : em_settings_get_int(key, value);
}

int dxe_settings_set_bool(const char* key, int value) {
    int result = settings_gate(key, &value);
    return result != 0 ? result : em_settings_set_bool(key, value);
}

int dxe_settings_get_bool(const char* key, int* value) {
    int result = settings_gate(key, value);
    return result != 0 ? result : em_settings_get_bool(key, value);
}

// Download tasks -------------------------------------------------------------------

namespace {

// A call on one task, handled by run(id) on the manager thread.
int task_request(uint32_t id, int (*run)(uint32_t)) {
    int result = gate();
    if (result != 0) return result;
    if (id == 0) return DXE_ERR_INVALID_ARG;
    return on_manager([id, run] { return run(id); });
}

int task_info_call(uint32_t id, DXE_TASK_INFO* out, int ex) {
    if (out != nullptr) std::memset(out, 0, sizeof *out);
    int result = gate();
    if (result != 0) return result;
    if (id == 0 || out == nullptr) return DXE_ERR_INVALID_ARG;
    return on_manager([id, out, ex] { return em_vod_is_vod_id(id) ? em_vod_task_info(id, out) : em_task_info(id, ex, out); });
}

// ids, when given, zeroed for *count entries.
int id_array_call(uint32_t* ids, uint32_t* count) {
    int result = gate();
    if (result != 0) return result;
    if (count == nullptr) return DXE_ERR_INVALID_ARG;
    if (ids != nullptr) std::memset(ids, 0, sizeof(uint32_t) * *count);
    return 0;
}

}  // namespace

int dxe_create_task(const DXE_CREATE_TASK* req, uint32_t* out_id) {
    int result = gate();
    if (result != 0) return result;
    if (req == nullptr || out_id == nullptr) return DXE_ERR_INVALID_ARG;
    *out_id = 0;
    return on_manager([req, out_id] { return em_task_create(req, out_id); });
}

int dxe_stop_task(uint32_t id) { return task_request(id, em_task_stop); }
int dxe_resume_task(uint32_t id) { return task_request(id, em_task_resume); }
int dxe_start_task(uint32_t id) { return task_request(id, em_task_start); }
int dxe_run_task(uint32_t id) { return task_request(id, em_task_run); }

int dxe_delete_task(uint32_t id, int delete_files) {
    int result = gate();
    if (result != 0) return result;
    if (id == 0) return DXE_ERR_INVALID_ARG;
    return on_manager([id, delete_files] { return em_task_delete(id, delete_files); });
}

int dxe_get_task_info(uint32_t id, DXE_TASK_INFO* out) { return task_info_call(id, out, 0); }
int dxe_get_task_info_ex(uint32_t id, DXE_TASK_INFO* out) { return task_info_call(id, out, 1); }

int dxe_get_task_running_info(uint32_t id, DXE_RUNNING_STATUS* out) {
    int result = gate();
    if (result != 0) return result;
    if (id == 0 || out == nullptr) return DXE_ERR_INVALID_ARG;
    std::memset(out, 0, sizeof *out);
    if (em_vod_is_vod_id(id)) return em_vod_running_status(id, out);
    if (em_tasks_loading()) return DXE_ERR_LOADING;
    return dt_get_running_status(id, out);  // on the caller's thread, under the table's lock
}

const char* dxe_get_task_url(uint32_t id) {
    if (gate() != 0 || id == 0) return nullptr;
    static thread_local char url[DXE_URL_MAX];
    char* out = url;
    return on_manager([id, out] { return em_task_get_url(id, out); }) == 0 ? url : nullptr;
}

int dxe_set_task_url(uint32_t id, const char* url) {
    int result = gate();
    if (result != 0) return result;
    if (id == 0 || url == nullptr) return DXE_ERR_INVALID_ARG;
    size_t length = strnlen(url, DXE_URL_MAX);
    if (length == 0 || length >= DXE_URL_MAX) return DXE_ERR_BAD_URL;
    return on_manager([id, url] { return em_task_set_url(id, url); });
}

int dxe_add_task_source(uint32_t id, const char* url, uint32_t length) {
    int result = gate();
    if (result != 0) return result;
    if (id == 0 || url == nullptr) return DXE_ERR_INVALID_ARG;
    if (length == 0 || length >= DXE_URL_MAX || strnlen(url, length) != length) return DXE_ERR_BAD_URL;
    return on_manager([id, url, length] { return em_task_add_source(id, url, length); });
}

int dxe_get_task_id_by_state(int state, uint32_t* ids, uint32_t* count) {
    int result = id_array_call(ids, count);
    if (result != 0) return result;
    // The wait for the load is on the caller's thread; the manager goes on.
    for (int i = 0; i <= 10000 && em_tasks_loading(); ++i) zs_sleep(1);
    return on_manager([state, ids, count] { return em_task_ids_by_state(state, ids, count); });
}

uint64_t dxe_get_pending_download_size() {
    if (gate() != 0) return 0;
    uint64_t size = 0;
    uint64_t* out = &size;
    on_manager([out] {
        *out = em_task_pending_size();
        return 0;
    });
    return size;
}

int dxe_get_task_id_by_url(const DXE_TASK_KEY* key, uint32_t* out_id) {
    int result = gate();
    if (result != 0) return result;
    if (key == nullptr || out_id == nullptr) return DXE_ERR_INVALID_ARG;
    *out_id = 0;
    return on_manager([key, out_id] {
        int found = em_task_id_by_key(key, out_id);
        return found == DXE_ERR_TASK_NOT_FOUND ? em_vod_find_by_key(key, out_id) : found;
    });
}

// Tree store -------------------------------------------------------------------------

int dxe_tree_open(const char* path, int open_mode, int* out_handle) {
    int result = gate();
    if (result != 0) return result;
    if (is_empty(path) || out_handle == nullptr) return DXE_ERR_INVALID_ARG;
    *out_handle = 0;
    int32_t handle = 0;
    result = on_manager([&] { return em_tree_open(path, static_cast<uint32_t>(open_mode), &handle); });
    if (result == 0) *out_handle = handle;
    return result;
}

int dxe_tree_close(int tree) {
    int result = gate();
    if (result != 0) return result;
    if (!is_tree(tree)) return DXE_ERR_INVALID_ARG;
    return on_manager([&] { return em_tree_close(tree); });
}

int dxe_tree_destroy(const char* path) {
    int result = gate();
    if (result != 0) return result;
    if (is_empty(path)) return DXE_ERR_INVALID_ARG;
    return on_manager([&] { return em_tree_destroy(path); });
}

int dxe_tree_exist(const char* path) {
    if (gate() != 0 || is_empty(path)) return 0;
    int result = on_manager([&] { return em_tree_exist(path); });
    return result == 1 ? 1 : 0;
}

int dxe_tree_create_node(int tree, uint32_t parent, const char* name, uint32_t name_len, const void* data,
                         uint32_t data_len, uint32_t* out_id) {
    int result = gate();
    if (result != 0) return result;
    if (!is_tree(tree) || parent == 0 || out_id == nullptr) return DXE_ERR_INVALID_ARG;
    *out_id = 0;
    uint32_t id = 0;
    result = on_manager([&] { return em_tree_create_node(tree, parent, name, name_len, data, data_len, &id); });
    if (result == 0) *out_id = id;
    return result;
}

int dxe_tree_delete_node(int tree, uint32_t node) {
    int result = gate();
    if (result != 0) return result;
    if (!is_tree(tree) || node < 2 || node == static_cast<uint32_t>(tree)) return DXE_ERR_INVALID_ARG;
    return on_manager([&] { return em_tree_delete_node(tree, node); });
}

// The name lands in a buffer of the calling thread, valid until its next call.
const char* dxe_tree_get_node_name(int tree, uint32_t node) {
    static thread_local char name[DXE_TREE_NAME_SIZE];
    if (gate() != 0 || !is_tree(tree) || node < 2) return nullptr;
    char found[DXE_TREE_NAME_SIZE] = {};
    if (on_manager([&] { return em_tree_get_node_name(tree, node, found); }) != 0 || found[0] == '\0') return nullptr;
    std::memcpy(name, found, sizeof name);
    return name;
}

int dxe_tree_set_node_data(int tree, uint32_t node, const void* data, uint32_t len) {
    int result = gate();
    if (result != 0) return result;
    if (!is_tree(tree) || node < 2) return DXE_ERR_INVALID_ARG;
    return on_manager([&] { return em_tree_set_node_data(tree, node, data, len); });
}

int dxe_tree_get_node_data(int tree, uint32_t node, void* buf, uint32_t* len) {
    int result = gate();
    if (result != 0) return result;
    if (!is_tree(tree) || node < 2 || len == nullptr) return DXE_ERR_INVALID_ARG;
    if (buf != nullptr) std::memset(buf, 0, *len);
    return on_manager([&] { return em_tree_get_node_data(tree, node, buf, len); });
}

int dxe_tree_get_children(int tree, uint32_t node, uint32_t* ids, uint32_t* count) {
    int result = gate();
    if (result != 0) return result;
    if (!is_tree(tree) || node == 0 || count == nullptr) return DXE_ERR_INVALID_ARG;
    if (ids != nullptr) std::memset(ids, 0, sizeof(uint32_t) * *count);
    return on_manager([&] { return em_tree_get_children(tree, node, ids, count); });
}

uint32_t dxe_tree_get_first_child(int tree, uint32_t node) {
    if (gate() != 0 || !is_tree(tree) || node == 0) return 0;
    uint32_t id = 0;
    return on_manager([&] { return em_tree_get_first_child(tree, node, &id); }) == 0 ? id : 0;
}

// Video on demand ------------------------------------------------------------------------

namespace {

constexpr uint32_t kReadRetryMs = 5;  // pause between the tries of a read without a wait limit

// A VOD call on a task with an out record, zeroed first.
template <class T, class F>
int vod_out_call(uint32_t id, T* out, F handler) {
    int result = gate();
    if (result != 0) return result;
    if (id == 0 || out == nullptr) return DXE_ERR_INVALID_ARG;
    *out = T();
    return on_manager([id, out, handler] { return handler(id, out); });
}

}  // namespace

int dxe_create_vod_task(const DXE_CREATE_VOD_TASK* req, uint32_t* out_id) {
    int result = gate();
    if (result != 0) return result;
    if (req == nullptr || out_id == nullptr) return DXE_ERR_INVALID_ARG;
    *out_id = 0;
    return on_manager([req, out_id] { return em_vod_create_task(req, out_id); });
}

int dxe_destroy_vod_task(uint32_t id) { return task_request(id, em_vod_destroy_task); }

// A wait value of 0 or less asks to wait without a limit: the read is
// handed over again until its data is there (each try waits in the kernel
// for a short while only). The kernel's wait is the caller's own: neither
// the manager thread nor the interface lock is held meanwhile, so other
// callers (the one ending this read included) pass.
namespace {

// A played read's bookkeeping, posted to the manager thread.
struct played_read {
    uint32_t id;
    int result;
};

void run_played_read(played_read played) { em_vod_read_played(played.id, played.result); }

// A kernel answer settled without a second wait for the manager thread where
// it can be: the reader's answer is not held back by the manager's turn (the
// play bookkeeping is posted; the manager runs it before the caller's next
// call). False: em_vod_read_done must settle it.
bool settle_read_here(uint32_t id, const EM_VOD_READ* read, int answer, int* result) {
    int settled = 0;
    switch (em_vod_read_settle(id, read, answer, &settled)) {
    case EM_VOD_SETTLED: break;
    case EM_VOD_SETTLED_PLAY:
        if (post_value(played_read{id, settled}, run_played_read) != 0) return false;
        break;
    default: return false;
    }
    *result = settled;
    return true;
}

// The caller's function for shown bytes, and the most it was shown (a read
// handed over again shows its bytes from the start once more).
struct vod_show {
    dxe_vod_show_fn fn;
    void* user;
    uint64_t count;
};

void show_grown(void* user, uint64_t count) {
    vod_show* show = static_cast<vod_show*>(user);
    if (count <= show->count) return;
    show->count = count;
    show->fn(show->user, count);
}

// answered null: a read of the whole length; else one answered with the first
// bytes there, their count in answered. show set: a whole read that shows its
// bytes as they come.
int vod_read_file(uint32_t id, uint64_t start, uint64_t length, char* buf, int wait_value, uint64_t* answered,
                  vod_show* show = nullptr) {
    int result = gate();
    if (result != 0) return result;
    if (id == 0 || length == 0 || buf == nullptr) return DXE_ERR_INVALID_ARG;
    for (;;) {
        EM_VOD_READ read = {};
        uint64_t got = length;  // a read answered without the kernel holds every byte
        result = on_manager([&] { return em_vod_read(id, start, length, buf, wait_value, &read); });
        if (result == 0 && read.in_kernel) {
            const int answer =
                show ? em_dk_vod_read_shown(read.kernel_task, start, length, buf, read.wait_ms, show_grown, show)
                     : em_dk_vod_read_file(read.kernel_task, start, length, buf, read.wait_ms, answered ? &got : nullptr);
            if (!settle_read_here(id, &read, answer, &result))
                result = on_manager([&] { return em_vod_read_done(id, &read, answer); });
        }
        if (result == 0 && answered != nullptr) *answered = got;
        if (result != DXE_ERR_VOD_PENDING || wait_value > 0) return result;
        zs_sleep(kReadRetryMs);
        if (gate() != 0) return result;
    }
}

}  // namespace

int dxe_vod_read_file(uint32_t id, uint64_t start, uint64_t length, char* buf, int wait_value) {
    return vod_read_file(id, start, length, buf, wait_value, nullptr);
}

int dxe_vod_read_part(uint32_t id, uint64_t start, uint64_t length, char* buf, int wait_value, uint64_t* answered) {
    if (answered == nullptr) return DXE_ERR_INVALID_ARG;
    *answered = 0;
    return vod_read_file(id, start, length, buf, wait_value, answered);
}

int dxe_vod_read_shown(uint32_t id, uint64_t start, uint64_t length, char* buf, int wait_value, dxe_vod_show_fn show,
                       void* user) {
    if (show == nullptr) return DXE_ERR_INVALID_ARG;
    vod_show shown{show, user, 0};
    return vod_read_file(id, start, length, buf, wait_value, nullptr, &shown);
}

int dxe_vod_end_read(uint32_t id, uint64_t keep) {
    int result = gate();
    if (result != 0) return result;
    if (id == 0) return DXE_ERR_INVALID_ARG;
    return on_manager([id, keep] { return em_vod_end_read(id, keep); });
}

int dxe_vod_get_buffer_percent(uint32_t id, int* percent) { return vod_out_call(id, percent, em_vod_buffer_percent); }
int dxe_vod_is_download_finished(uint32_t id, int* finished) {
    return vod_out_call(id, finished, em_vod_download_finished);
}
int dxe_vod_get_bitrate(uint32_t id, int selector, uint32_t* bitrate) {
    return vod_out_call(id, bitrate, [selector](uint32_t i, uint32_t* out) { return em_vod_bitrate(i, selector, out); });
}
int dxe_vod_get_download_position(uint32_t id, uint64_t* position) {
    return vod_out_call(id, position, em_vod_download_position);
}

// The report is the caller's record: a null one is refused like an id of 0.
int dxe_vod_report(uint32_t id, DXE_VOD_REPORT* report) {
    int result = gate();
    if (result != 0) return result;
    if (id == 0 || report == nullptr) return DXE_ERR_INVALID_ARG;
    return on_manager([id, report] { return em_vod_report(id, report); });
}

// Links and fetches --------------------------------------------------------------------------

// Runs on the caller's thread, initialised or not: the link reader alone.
int dxe_get_file_name_and_size_from_url(const char* url, uint32_t url_len, char* name, uint32_t* name_len,
                                        uint64_t* size) {
    return em_get_file_name_and_size_from_url(url, url_len, name, name_len, size);
}

int dxe_http_get_file(const DXE_HTTP_GET_FILE* req, uint32_t* out_id) {
    int result = gate();
    if (result != 0) return result;
    if (req == nullptr || out_id == nullptr || req->_url == nullptr || req->url_len <= 8 || req->dir_len == 0 ||
        req->name_len == 0 || req->callback == nullptr || req->dir_len >= sizeof req->dir ||
        strnlen(req->dir, req->dir_len) != req->dir_len) {
        return DXE_ERR_INVALID_ARG;
    }
    *out_id = 0;
    // The name is one component of a path inside the directory.
    char name[sizeof req->name] = {};
    if (req->name_len >= sizeof req->name || strnlen(req->name, req->name_len) != req->name_len) return DXE_ERR_BAD_NAME;
    std::memcpy(name, req->name, req->name_len);
    if (!em_is_safe_file_name(name)) return DXE_ERR_BAD_NAME;
    return on_manager([&] { return em_http_get_file(req, out_id); });
}

int dxe_http_get_file_cancel(uint32_t request_id) {
    int result = gate();
    return result != 0 ? result : on_manager([&] { return em_http_get_file_cancel(request_id); });
}

// Share hosts --------------------------------------------------------------------------------

int dxe_search_share_hosts(const DXE_SHARE_HOST_SEARCH* search) {
    int result = gate();
    if (result != 0) return result;
    if (search == nullptr) return DXE_ERR_INVALID_ARG;
    return on_manager([&] { return em_kernel_lan_search_start(search); });
}

int dxe_stop_search_share_hosts() {
    int result = gate();
    return result != 0 ? result : on_manager([] { return em_dk_lan_search_stop(); });
}

int dxe_restart_search_share_hosts() {
    int result = gate();
    return result != 0 ? result : on_manager([] { return em_kernel_lan_search_restart(); });
}

// Cloud service --------------------------------------------------------------------------------

int dxe_farcel_set_user(uint64_t user_id, const char* account_number, const char* account_name, int vip_level,
                        const char* session_id) {
    int result = gate();
    if (result != 0) return result;
    if (user_id == 0 || session_id == nullptr) return DXE_ERR_INVALID_ARG;
    return on_manager(
        [&] { return em_farcel_set_user(user_id, account_number, account_name, vip_level, session_id); });
}

int dxe_farcel_query_task_list(const DXE_FARCEL_LIST_REQ* req, uint32_t* out_id) {
    int result = gate();
    if (result != 0) return result;
    if (req == nullptr) return DXE_ERR_INVALID_ARG;
    return on_manager([&] { return em_farcel_query_task_list(req, out_id); });
}

int dxe_farcel_get_task_ids(int filter, uint64_t* ids, uint32_t* count) {
    int result = gate();
    if (result != 0) return result;
    if (count == nullptr) return DXE_ERR_INVALID_ARG;
    return on_manager([&] { return em_farcel_get_task_ids(filter, ids, count); });
}

int dxe_farcel_get_task_info(uint64_t task_id, DXE_FARCEL_TASK_INFO* out) {
    int result = gate();
    if (result != 0) return result;
    if (task_id == 0 || out == nullptr) return DXE_ERR_INVALID_ARG;
    return on_manager([&] { return em_farcel_get_task_info(task_id, out); });
}

int dxe_farcel_query_bt_file_list(const DXE_FARCEL_BT_LIST_REQ* req, uint32_t* out_id) {
    int result = gate();
    if (result != 0) return result;
    if (req == nullptr) return DXE_ERR_INVALID_ARG;
    return on_manager([&] { return em_farcel_query_bt_file_list(req, out_id); });
}

int dxe_farcel_get_screenshot(const DXE_FARCEL_SCREENSHOT_REQ* req, uint32_t* out_id) {
    int result = gate();
    if (result != 0) return result;
    if (req == nullptr) return DXE_ERR_INVALID_ARG;
    return on_manager([&] { return em_farcel_get_screenshot(req, out_id); });
}

int dxe_farcel_query_play_url(const DXE_FARCEL_PLAY_URL_REQ* req, uint32_t* out_id) {
    int result = gate();
    if (result != 0) return result;
    if (req == nullptr) return DXE_ERR_INVALID_ARG;
    return on_manager([&] { return em_farcel_query_play_url(req, out_id); });
}

int dxe_farcel_get_space_info(uint64_t* total, uint64_t* available) {
    int result = gate();
    if (result != 0) return result;
    if (total == nullptr || available == nullptr) return DXE_ERR_INVALID_ARG;
    *total = 0;
    *available = 0;
    return on_manager([&] { return em_farcel_get_space_info(total, available); });
}

int dxe_farcel_logout() {
    int result = gate();
    return result != 0 ? result : on_manager([] { return em_farcel_logout(); });
}

// Member service ------------------------------------------------------------------------------

int dxe_member_set_callback(DXE_MEMBER_CALLBACK fn) {
    int result = gate();
    if (result != 0) return result;
    if (fn == nullptr) return DXE_ERR_INVALID_ARG;
    return on_manager([fn] { return em_member_set_callback(fn); });
}

int dxe_member_login(const char* user_name, const char* password_md5_hex) {
    int result = gate();
    if (result != 0) return result;
    if (user_name == nullptr || password_md5_hex == nullptr) return DXE_ERR_INVALID_ARG;
    return on_manager([user_name, password_md5_hex] { return em_member_login(user_name, password_md5_hex); });
}

int dxe_member_logout() {
    int result = gate();
    return result != 0 ? result : on_manager([] { return em_member_logout(); });
}

int dxe_member_get_info(DXE_MEMBER_INFO* out) {
    int result = gate();
    if (result != 0) return result;
    if (out == nullptr) return DXE_ERR_INVALID_ARG;
    return on_manager([out] { return em_member_get_info(out); });
}
