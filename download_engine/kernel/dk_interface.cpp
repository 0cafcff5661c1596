#include "kernel/dk_interface.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

#include "kernel/pipes/dk_http_pipe.h"
#include "kernel/dk_kernel_call.h"
#include "kernel/dk_upper_layer.h"
#include "kernel/services/dk_lan_search.h"
#include "kernel/task/dk_task.h"
#include "kernel/task/dk_task_manager.h"
#include "kernel/vod/dk_vod_data_manager.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_file.h"
#include "platform/zs_identity.h"
#include "platform/zs_memory.h"
#include "platform/zs_network.h"
#include "platform/zs_platform.h"
#include "platform/zs_result.h"
#include "platform/zs_thread.h"
#include "platform/zs_url.h"
#include "platform/zs_urgent_log.h"

// The names of this layer's result codes, generated from its headers' result
// enums (scripts/gen_result_names.py).
extern const zs_result_names dk_kernel_result_names;

namespace {

std::atomic<int> g_initialised;
int g_platform_started_here;

constexpr uint32_t kMaxTaskConnections = 2000;
constexpr uint32_t kDeleteThreadStack = 1024;

// Steps 1 and 2 of every waiting or posting call.
int kernel_ready() {
    if (!g_initialised.load()) return -1;
    return zs_pass_result(get_critical_error());
}

template <class F>
int run_body(void* body) {
    return (*static_cast<F*>(body))();
}

// Hands body to the kernel thread and sleeps until it has answered; body runs
// there while the caller's frame (and so every captured reference) stays alive.
template <class F>
int call_wait(F body) {
    return dk_call_wait(run_body<F>, &body);
}

template <class F>
int waiting_call(F body) {
    int result = kernel_ready();
    return result != 0 ? result : call_wait(body);
}

template <class F>
void run_posted_call(void* argument) {
    F* body = static_cast<F*>(argument);
    (*body)();
    zs_free(body);
}

// Hands a copy of body (its arguments included) to the kernel thread and returns once posted.
template <class F>
int posting_call(F body) {
    static_assert(std::is_trivially_copyable_v<F>, "posted arguments are copied bytewise");
    int result = kernel_ready();
    if (result != 0) return result;
    void* block = nullptr;
    if ((result = zs_malloc(sizeof(F), &block)) != 0) return result;
    if (!block) return ZS_ERR_NO_MEMORY;
    F* copy = new (block) F(body);
    result = zs_post_function(run_posted_call<F>, copy);
    if (result != 0) zs_free(copy);
    return result;
}

// The kernel side of a video-on-demand read: the module answers now or later.
void run_vod_read(void* argument) {
    DK_VOD_REQUEST* read = static_cast<DK_VOD_REQUEST*>(argument);
    int result = dk_task_manager_check();
    if (result == 0) result = dk_vod_read_file_handler(read);
    if (result != 0) dk_call_answer(read->message, result);
}

bool bad_text(const char* text, uint32_t length, uint32_t limit) {
    return !text || length == 0 || length >= limit || text[0] == '\0';
}

// A name of exactly name_len characters (a null name counts as empty).
bool name_len_matches(const char* name, uint32_t name_len) {
    if (!name) return name_len == 0;
    return ::strnlen(name, name_len + 1) == name_len;
}

// URL and referrer rewritten with their unreserved escapes decoded.
struct decoded_urls {
    char url[DK_URL_MAX];
    char ref[DK_URL_MAX];
    uint32_t url_len;
    uint32_t ref_len;
};

int decode_urls(const char* url, const char* ref_url, decoded_urls* out) {
    if (zs_url_decode_unreserved(url, out->url, sizeof out->url) < 0) return DK_ERR_BAD_URL;
    out->url_len = static_cast<uint32_t>(std::strlen(out->url));
    out->ref[0] = '\0';
    if (ref_url && zs_url_decode_unreserved(ref_url, out->ref, sizeof out->ref) < 0) return DK_ERR_BAD_URL;
    out->ref_len = static_cast<uint32_t>(std::strlen(out->ref));
    return 0;
}

int create_by_url(int kind, const char* url, uint32_t url_len, const char* ref_url, uint32_t ref_len,
                  const char* cookie, uint32_t cookie_len, const char* dir, uint32_t dir_len, const char* name,
                  uint32_t name_len, uint32_t* out_task_id) {
    int result = kernel_ready();
    if (result != 0) return result;
    if (bad_text(url, url_len, DK_URL_MAX)) return DK_ERR_BAD_URL;
    if (ref_len > DK_URL_MAX - 1) return DK_ERR_BAD_PARAM;
    if (bad_text(dir, dir_len, DK_DIRECTORY_MAX)) return DK_ERR_BAD_DIRECTORY;
    if (kind == DK_TASK_CONTINUE_BY_URL) {
        if (bad_text(name, name_len, DK_FILE_NAME_LIMIT) || !name_len_matches(name, name_len)) return DK_ERR_BAD_FILE_NAME;
    } else if (name_len > DK_FILE_NAME_LIMIT - 1 || !name_len_matches(name, name_len)) {
        return DK_ERR_BAD_FILE_NAME;
    }
    if (!out_task_id) return DK_ERR_BAD_PARAM;
    decoded_urls urls;
    if ((result = decode_urls(url, ref_url, &urls)) != 0) return result;
    return call_wait([&] {
        return dk_task_manager_create_task(kind, dir, dir_len, name ? name : "", name_len, urls.url, urls.url_len,
                                           urls.ref, urls.ref_len, cookie, cookie_len, nullptr, 0, nullptr,
                                           out_task_id);
    });
}

int check_cid_creation(const uint8_t* cid, const char* name, uint32_t name_len, const char* dir, uint32_t dir_len,
                       const uint32_t* out_task_id) {
    if (!cid) return DK_ERR_NO_CID;
    if (bad_text(dir, dir_len, DK_DIRECTORY_MAX)) return DK_ERR_BAD_DIRECTORY;
    if (bad_text(name, name_len, DK_FILE_NAME_LIMIT)) return DK_ERR_BAD_FILE_NAME;
    if (!out_task_id) return DK_ERR_BAD_PARAM;
    return 0;
}

// Runs on its own detached thread: the file, or else its data file and block map.
void* delete_files_thread(void* argument) {
    zs_detach_self();
    char* path = static_cast<char*>(argument);
    if (zs_delete_file(path) != 0) {
        size_t length = std::strlen(path);
        std::memcpy(path + length, ".rw", 4);
        zs_delete_file(path);
        std::memcpy(path + length, ".rw.cfg", 8);
        zs_delete_file(path);
    }
    zs_sys_free(path);
    return nullptr;
}

}  // namespace

int dk_init(const DK_PROXY_INFO* proxy) {
    if (g_initialised.load()) return ZS_ERR_ALREADY_RUNNING;
    zs_result_register_names(&dk_kernel_result_names);
    g_platform_started_here = 0;
    if (!zs_platform_is_init()) {
        int result = zs_platform_init("log.conf");
        if (result != 0) return zs_pass_result(result);
        g_platform_started_here = 1;
    }
    set_critical_error(0);
    int result = zs_async_frame_start(dk_task_manager_kernel_start, const_cast<DK_PROXY_INFO*>(proxy),
                                      dk_task_manager_kernel_stop, nullptr);
    if (result == 0 || result == ZS_ERR_ALREADY_RUNNING) {
        g_initialised.store(1);
    } else if (g_platform_started_here) {
        zs_platform_uninit();
        g_platform_started_here = 0;
    }
    return result;
}

namespace {

// How long dk_uninit waits for deleted tasks' data file closes, in polls.
constexpr int kCloseWaitPolls = 1000;
constexpr uint32_t kCloseWaitPollMs = 10;

// A deleted task keeps its record and its data manager (with the data
// buffers) until its data file close comes back on the kernel thread, and a
// closed HTTP pipe keeps its receive buffer until its cancelled socket
// operations come back; the frame must still run for both. Waits, bounded,
// until every record and pipe is back.
void wait_for_task_closes() {
    for (int poll = 0; poll < kCloseWaitPolls; ++poll) {
        uint32_t pending = 0;
        if (waiting_call([&] {
                pending = dk_task_manager_closing_tasks() + dk_http_pipe_live_count();
                return 0;
            }) != 0 ||
            pending == 0) {
            return;
        }
        zs_sleep(kCloseWaitPollMs);
    }
}

}  // namespace

int dk_uninit() {
    if (!g_initialised.load() && !zs_async_frame_is_running()) return -1;
    uint32_t ids[DK_MAX_TASK_LIMIT];
    uint32_t count = DK_MAX_TASK_LIMIT;
    if (dk_get_task_ids(ids, &count) == 0) {
        for (uint32_t i = count; i-- > 0;) {
            if (ids[i] == 0) continue;
            dk_stop_task(ids[i]);
            dk_delete_task(ids[i]);
        }
    }
    waiting_call([] { return dk_task_manager_check(); });
    wait_for_task_closes();
    waiting_call([] { return dk_task_manager_http_cancel_all(); });
    int result = zs_async_frame_stop();
    if (dk_upper_layer()->forget_sockets) dk_upper_layer()->forget_sockets();
    dk_lan_search_forget_probes();
    if (g_platform_started_here) {
        zs_platform_uninit();
        g_platform_started_here = 0;
    }
    set_critical_error(0);
    g_initialised.store(0);
    return result;
}

int dk_is_running() { return g_initialised.load() && zs_async_frame_is_running() ? 1 : 0; }

int dk_get_error_state() {
    if (!g_initialised.load()) return 0;
    if (!zs_check_network_activated()) return ZS_ERR_NETWORK_NOT_ACTIVATED;
    return get_critical_error();
}

const char* dk_get_version() {
    static char version[DK_VERSION_SIZE];
    zs_get_version(version, sizeof version);
    return version;
}

const char* dk_task_state_text(uint32_t state) {
    static const char* const kNames[] = {"created", "running", "wait-play", "finished", "failed", "stopped"};
    static_assert(sizeof kNames / sizeof kNames[0] == DK_TASK_STOPPED + 1, "one name per task state");
    return state < sizeof kNames / sizeof kNames[0] ? kNames[state] : "unknown";
}

int dk_create_new_task_by_url(const char* url, uint32_t url_len, const char* ref_url, uint32_t ref_len,
                              const char* cookie, uint32_t cookie_len, const char* dir, uint32_t dir_len,
                              const char* name, uint32_t name_len, uint32_t* out_task_id) {
    return create_by_url(DK_TASK_NEW_BY_URL, url, url_len, ref_url, ref_len, cookie, cookie_len, dir, dir_len, name,
                         name_len, out_task_id);
}

int dk_create_continue_task_by_url(const char* url, uint32_t url_len, const char* ref_url, uint32_t ref_len,
                                   const char* cookie, uint32_t cookie_len, const char* dir, uint32_t dir_len,
                                   const char* name, uint32_t name_len, uint32_t* out_task_id) {
    return create_by_url(DK_TASK_CONTINUE_BY_URL, url, url_len, ref_url, ref_len, cookie, cookie_len, dir, dir_len,
                         name, name_len, out_task_id);
}

int dk_create_new_task_by_cid(const uint8_t* cid, uint64_t file_size, const char* name, uint32_t name_len,
                              const char* dir, uint32_t dir_len, uint32_t* out_task_id) {
    int result = kernel_ready();
    if (result == 0) result = check_cid_creation(cid, name, name_len, dir, dir_len, out_task_id);
    if (result != 0) return result;
    return call_wait([&] {
        return dk_task_manager_create_task(DK_TASK_NEW_BY_CID, dir, dir_len, name, name_len, nullptr, 0, nullptr, 0,
                                           nullptr, 0, cid, file_size, nullptr, out_task_id);
    });
}

int dk_create_continue_task_by_cid(const uint8_t* cid, const char* name, uint32_t name_len, const char* dir,
                                   uint32_t dir_len, uint32_t* out_task_id) {
    int result = kernel_ready();
    if (result == 0) result = check_cid_creation(cid, name, name_len, dir, dir_len, out_task_id);
    if (result != 0) return result;
    return call_wait([&] {
        return dk_task_manager_create_task(DK_TASK_CONTINUE_BY_CID, dir, dir_len, name, name_len, nullptr, 0,
                                           nullptr, 0, nullptr, 0, cid, 0, nullptr, out_task_id);
    });
}

int dk_create_new_task_by_gcid(const uint8_t* cid, uint64_t file_size, const uint8_t* gcid, const char* name,
                               uint32_t name_len, const char* dir, uint32_t dir_len, uint32_t* out_task_id) {
    int result = kernel_ready();
    if (result != 0) return result;
    if (!cid || !gcid || file_size == 0 || bad_text(name, name_len, DK_FILE_NAME_LIMIT) ||
        bad_text(dir, dir_len, DK_DIRECTORY_MAX) || !out_task_id)
        return DK_ERR_BAD_PARAM;
    return call_wait([&] {
        return dk_task_manager_create_task(DK_TASK_NEW_BY_GCID, dir, dir_len, name, name_len, nullptr, 0, nullptr, 0,
                                           nullptr, 0, cid, file_size, gcid, out_task_id);
    });
}

int dk_create_new_bt_task() { return ZS_ERR_NOT_SUPPORTED; }
int dk_create_ed2k_task() { return ZS_ERR_NOT_SUPPORTED; }
int dk_create_continue_bt_task() { return ZS_ERR_NOT_SUPPORTED; }
int dk_get_bt_file_info() { return ZS_ERR_NOT_SUPPORTED; }
int dk_set_aux_path() { return ZS_ERR_NOT_SUPPORTED; }
int dk_set_torrent_encoding_mode() { return ZS_ERR_NOT_SUPPORTED; }

namespace {

// A waiting call that only names a task.
template <class F>
int task_call(uint32_t task_id, F body) {
    int result = kernel_ready();
    if (result != 0) return result;
    if (task_id == 0) return DK_ERR_NO_SUCH_TASK;
    return call_wait(body);
}

}  // namespace

int dk_set_task_no_disk(uint32_t task_id) {
    return task_call(task_id, [&] { return dk_task_manager_set_no_disk(task_id); });
}

int dk_set_task_vod_block_align(uint32_t task_id) {
    return task_call(task_id, [&] { return dk_task_manager_set_block_align(task_id); });
}

int dk_set_task_file_mode(uint32_t task_id, uint32_t mode) {
    return task_call(task_id, [&] { return dk_task_manager_set_file_mode(task_id, mode); });
}

int dk_start_task(uint32_t task_id) {
    return task_call(task_id, [&] { return dk_task_manager_start_task(task_id); });
}

int dk_stop_task(uint32_t task_id) {
    if (!g_initialised.load() || !zs_async_frame_is_running()) {
        zs_urgent_log_write("dk_stop_task:critical error !!! ");
        std::printf("\n\n ***** dk_stop_task:critical error !!! **** \n");
        return -1;
    }
    return task_call(task_id, [&] { return dk_task_manager_stop_task(task_id); });
}

int dk_delete_task(uint32_t task_id) {
    return task_call(task_id, [&] { return dk_task_manager_delete_task(task_id); });
}

int dk_get_task_running_status(uint32_t task_id, DK_TASK_RUNNING_STATUS* out) {
    int critical = get_critical_error();
    if (critical != 0) return critical;
    if (task_id == 0) return DK_ERR_NO_SUCH_TASK;
    if (!out) return DK_ERR_BAD_PARAM;
    return dk_task_manager_read_status(task_id, out);
}

int dk_get_task_file_name(uint32_t task_id, char* buffer, uint32_t* in_out_len) {
    int result = kernel_ready();
    if (result != 0) return result;
    if (task_id == 0) return DK_ERR_NO_SUCH_TASK;
    if (!buffer || !in_out_len || *in_out_len == 0) return DK_ERR_BAD_PARAM;
    return call_wait([&] { return dk_task_manager_get_file_name(task_id, buffer, in_out_len); });
}

int dk_get_task_cid(uint32_t task_id, uint8_t* out_cid) {
    int result = kernel_ready();
    if (result != 0) return result;
    if (task_id == 0) return DK_ERR_NO_SUCH_TASK;
    if (!out_cid) return DK_ERR_BAD_PARAM;
    return call_wait([&] { return dk_task_manager_get_cid(task_id, out_cid); });
}

int dk_add_task_resource(uint32_t task_id, const DK_TASK_RESOURCE_INFO* info) {
    int result = kernel_ready();
    if (result != 0) return result;
    if (task_id == 0) return DK_ERR_NO_SUCH_TASK;
    if (!info) return DK_ERR_BAD_PARAM;
    return call_wait([&] { return dk_task_manager_add_resource(task_id, info); });
}

int dk_get_task_ids(uint32_t* ids, uint32_t* in_out_count) {
    int result = kernel_ready();
    if (result != 0) return result;
    if (!ids || !in_out_count) return DK_ERR_BAD_PARAM;
    return call_wait([&] { return dk_task_manager_get_task_ids(ids, in_out_count); });
}

int dk_set_max_tasks(uint32_t count) {
    int result = kernel_ready();
    if (result != 0) return result;
    if (count == 0 || count > DK_MAX_TASK_LIMIT) return DK_ERR_BAD_PARAM;
    return call_wait([&] { return dk_task_manager_set_max_tasks(count); });
}

int dk_set_limit_speed(int32_t download_kbps, int32_t upload_kbps) {
    int result = kernel_ready();
    if (result != 0) return result;
    if (download_kbps == 0 || upload_kbps == 0) return DK_ERR_BAD_PARAM;
    return posting_call([download_kbps, upload_kbps] {
        return dk_task_manager_set_limit_speed(download_kbps, upload_kbps);
    });
}

int dk_set_max_task_connection(uint32_t count) {
    int result = kernel_ready();
    if (result != 0) return result;
    if (count == 0 || count > kMaxTaskConnections) return DK_ERR_BAD_PARAM;
    return call_wait([&] { return dk_task_manager_set_max_task_connection(count); });
}

int dk_add_host_ip(const char* host, const char* ip_text) {
    return waiting_call([&] { return dk_host_ip_table_add(host, ip_text); });
}

int dk_clear_host_ips() {
    return waiting_call([] {
        dk_host_ip_table_clear();
        return 0;
    });
}

int dk_delete_task_files(const char* dir, const char* name) {
    if (!dir || std::strlen(dir) >= DK_DIRECTORY_MAX || !name || std::strlen(name) >= DK_FILE_NAME_LIMIT)
        return DK_ERR_BAD_PARAM;
    if (!zs_file_exists(dir) || !zs_is_valid_file_name(name)) return DK_ERR_BAD_PARAM;
    char path[DK_URL_MAX];
    size_t dir_len = std::strlen(dir);
    std::snprintf(path, sizeof path, "%s%s%s", dir, (dir_len > 0 && dir[dir_len - 1] == '/') ? "" : "/", name);
    size_t length = std::strlen(path);
    // The system heap, not the arena: the thread may outlive the platform layer.
    void* copy = nullptr;
    int result = zs_sys_malloc(static_cast<uint32_t>(length + 8), &copy);
    if (result != 0) return result;
    std::memcpy(copy, path, length + 1);
    zs_thread_id thread;
    result = zs_create_thread(delete_files_thread, kDeleteThreadStack, copy, &thread);
    if (result != 0) zs_sys_free(copy);
    return result;
}

int dk_set_system_path(const char* path) {
    return waiting_call([&] { return dk_task_manager_set_system_path(path); });
}

namespace {

// A read's shown bytes, handed to the caller's function as they grow.
struct shown_bytes {
    std::atomic<uint64_t> count{0};
    dk_vod_show_fn show;
    void* user;
    uint64_t taken;
};

void take_shown(shown_bytes* shown) {
    const uint64_t count = shown->count.load();
    if (count <= shown->taken) return;
    shown->taken = count;
    shown->show(shown->user, count);
}

int vod_read(uint32_t task_id, uint64_t position, uint64_t length, void* buffer, int32_t wait_ms, uint64_t* answered,
             shown_bytes* shown) {
    int result = kernel_ready();
    if (result != 0) return result;
    if (task_id == 0) return DK_ERR_NO_SUCH_TASK;
    if (length == 0 || !buffer) return DK_ERR_BAD_PARAM;
    // The read may stay pending for long: it sleeps on its own semaphore, not
    // under the call mutex, so that every other call (its stop included) passes.
    DK_CALL_MESSAGE message = {};
    message.result = DK_CALL_UNANSWERED;
    if ((result = zs_sem_create(&message.sem)) != 0) return result;
    DK_VOD_REQUEST read = {&message, task_id,   position, length, buffer, wait_ms > 50 ? 50 : wait_ms,
                           answered, shown ? &shown->count : nullptr};
    result = zs_post_function(run_vod_read, &read);
    // Woken before the answer: bytes were shown. The answer is read with the
    // post that brought it, so the record is the kernel's no longer after it.
    int32_t answer = DK_CALL_UNANSWERED;
    while (result == 0 && (result = zs_sem_wait_value(&message.sem, &message.result, &answer)) == 0 &&
           answer == DK_CALL_UNANSWERED)
        take_shown(shown);
    if (result == 0) result = answer;
    if (result != 0 && shown) take_shown(shown);
    zs_sem_destroy(&message.sem);
    return result;
}

}  // namespace

int dk_vod_read_part(uint32_t task_id, uint64_t position, uint64_t length, void* buffer, int32_t wait_ms,
                     uint64_t* answered) {
    return vod_read(task_id, position, length, buffer, wait_ms, answered, nullptr);
}

int dk_vod_read_shown(uint32_t task_id, uint64_t position, uint64_t length, void* buffer, int32_t wait_ms,
                      dk_vod_show_fn show, void* user) {
    if (!show) return DK_ERR_BAD_PARAM;
    shown_bytes shown{{0}, show, user, 0};
    return vod_read(task_id, position, length, buffer, wait_ms, nullptr, &shown);
}

int dk_vod_read_file(uint32_t task_id, uint64_t position, uint64_t length, void* buffer, int32_t wait_ms) {
    return dk_vod_read_part(task_id, position, length, buffer, wait_ms, nullptr);
}

int dk_vod_end_read(uint32_t task_id, uint64_t keep) {
    if (task_id == 0) return DK_ERR_NO_SUCH_TASK;
    return posting_call([task_id, keep] { dk_vod_end_read_handler(task_id, keep); });
}

int dk_vod_stop_task(uint32_t task_id, int32_t unused) {
    (void)unused;
    return task_call(task_id, [&] { return dk_vod_stop_task_handler(task_id); });
}

int dk_vod_set_buffer_time(int32_t seconds) {
    return posting_call([seconds] { return dk_vod_set_buffer_time_handler(seconds); });
}

int dk_vod_get_buffer_percent(uint32_t task_id, int32_t* out_percent) {
    int result = kernel_ready();
    if (result != 0) return result;
    if (task_id == 0) return DK_ERR_NO_SUCH_TASK;
    if (!out_percent) return DK_ERR_BAD_PARAM;
    return call_wait([&] { return dk_vod_get_buffer_percent_handler(task_id, out_percent); });
}

int dk_vod_get_download_position(uint32_t task_id, uint64_t* out_position) {
    int result = kernel_ready();
    if (result != 0) return result;
    if (task_id == 0) return DK_ERR_NO_SUCH_TASK;
    if (!out_position) return DK_ERR_BAD_PARAM;
    return call_wait([&] { return dk_vod_get_download_position_handler(task_id, out_position); });
}

int dk_vod_set_cache_size(uint32_t bytes) {
    return posting_call([bytes] { return dk_vod_set_cache_size_handler(bytes); });
}

int dk_vod_get_bitrate(uint32_t task_id, int32_t unused, int32_t* out_bitrate) {
    (void)unused;
    int result = kernel_ready();
    if (result != 0) return result;
    if (task_id == 0) return DK_ERR_NO_SUCH_TASK;
    if (!out_bitrate) return DK_ERR_BAD_PARAM;
    return call_wait([&] { return dk_vod_get_bitrate_handler(task_id, out_bitrate); });
}

int dk_vod_is_download_finished(uint32_t task_id, int32_t* out_finished) {
    int result = kernel_ready();
    if (result != 0) return result;
    if (task_id == 0) return DK_ERR_NO_SUCH_TASK;
    if (!out_finished) return DK_ERR_BAD_PARAM;
    *out_finished = 0;
    return call_wait([&] { return dk_vod_is_download_finished_handler(task_id, out_finished); });
}

int dk_vod_report(uint32_t task_id, const int32_t* report) {
    int result = kernel_ready();
    if (result != 0) return result;
    if (task_id == 0) return DK_ERR_NO_SUCH_TASK;
    if (!report) return DK_ERR_BAD_PARAM;
    return call_wait([&] { return dk_vod_report_handler(task_id, report); });
}

int dk_set_stat_ui_info(const char* version, int32_t product_id, int32_t partner_id) {
    int result = kernel_ready();
    if (result != 0) return result;
    if (!version) return DK_ERR_BAD_PARAM;
    return call_wait([&] { return dk_upper_layer()->reporter->set_stat_ui_info(version, product_id, partner_id); });
}

int dk_write_stat_start_records(int32_t flag) {
    return waiting_call([&] { return dk_upper_layer()->reporter->write_stat_start_records(flag); });
}

int dk_http_get(const DK_HTTP_TRANSFER_PARAM* param, uint32_t* out_transfer_id) {
    int result = kernel_ready();
    if (result != 0) return result;
    if (!param || !param->url || param->url_len == 0 || !param->callback || !out_transfer_id) return DK_ERR_BAD_PARAM;
    return call_wait([&] { return dk_task_manager_http_transfer(param, 0, out_transfer_id); });
}

int dk_http_post(const DK_HTTP_TRANSFER_PARAM* param, uint32_t* out_transfer_id) {
    int result = kernel_ready();
    if (result != 0) return result;
    if (!param || !param->url || param->url_len == 0 || !param->callback || !out_transfer_id) return DK_ERR_BAD_PARAM;
    return call_wait([&] { return dk_task_manager_http_transfer(param, 1, out_transfer_id); });
}

int dk_http_cancel(uint32_t transfer_id) {
    int result = kernel_ready();
    if (result != 0) return result;
    if (transfer_id == 0) return DK_ERR_BAD_PARAM;
    return call_wait([&] { return dk_task_manager_http_cancel(transfer_id); });
}

const char* dk_http_get_response_field(const DK_HTTP_RESPONSE_INFO* info, int index, char* buffer, uint32_t size) {
    if (!info || !buffer || size == 0) return nullptr;
    int written = 0;
    switch (index) {
        case 0: written = std::snprintf(buffer, size, "%" PRIu32, info->status); break;
        case 1: written = std::snprintf(buffer, size, "%.*s", static_cast<int>(sizeof info->last_modified), info->last_modified); break;
        case 2: written = std::snprintf(buffer, size, "%.*s", static_cast<int>(sizeof info->cookie), info->cookie); break;
        case 3: written = std::snprintf(buffer, size, "%.*s", static_cast<int>(sizeof info->content_encoding), info->content_encoding); break;
        case 4: written = std::snprintf(buffer, size, "%" PRIu64, info->content_length); break;
        default: return nullptr;
    }
    if (written <= 0 || static_cast<uint32_t>(written) >= size) return nullptr;
    return buffer;
}

int dk_lan_search_start(const DXE_SHARE_HOST_SEARCH* search) {
    return waiting_call([&] { return dk_lan_search_on_start(search); });
}

int dk_lan_search_stop() {
    return waiting_call([] { return dk_lan_search_on_stop(); });
}

int dk_lan_search_restart() {
    return waiting_call([] { return dk_lan_search_on_restart(); });
}
