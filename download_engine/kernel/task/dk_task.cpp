/*
 * Takes a download task from creation to the release of its record: it checks the caller's
 * arguments, takes a record from a slab, builds the data manager, connection manager and
 * dispatcher, and refreshes state and figures on each update. Sources reported by hubs, redirects
 * or callers are passed on to the connection manager. The modules call back through two tables,
 * one of data manager hooks and one for the pipes. The order is create, start, repeated updates,
 * stop, destroy. The record may outlive destroy: it is freed when the data manager reports its
 * files closed.
 */
#include "kernel/task/dk_task.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "kernel/data/dk_data_manager.h"
#include "kernel/dk_upper_layer.h"
#include "kernel/pipes/dk_data_pipe.h"
#include "kernel/sources/dk_connect_manager.h"
#include "kernel/sources/dk_connect_tick.h"
#include "kernel/sources/dk_dispatcher.h"
#include "kernel/sources/dk_server_resource.h"
#include "kernel/vod/dk_vod_data_manager.h"
#include "platform/zs_digest.h"
#include "platform/zs_encoding.h"
#include "platform/zs_file.h"
#include "platform/zs_id.h"
#include "platform/zs_memory.h"
#include "platform/zs_result.h"
#include "platform/zs_network.h"
#include "platform/zs_settings.h"
#include "platform/zs_thread.h"
#include "platform/zs_url.h"
#include "platform/zs_urgent_log.h"

namespace {

// Stored as the origin URL of a task that has none. setup_continue_by_url compares the URL read
// back with this text to recognise such a task, so changing it would make tasks stored earlier
// look as if they had a real origin.
const char kPlaceholderUrl[] = "http://127.0.0.1";
const char kLinkPrefix[] = "trovend://";
constexpr uint32_t kLinkPrefixLen = sizeof(kLinkPrefix) - 1;
constexpr uint32_t kQueryRunning = 1;  // a hub query's state word while the query is out

// Null while the module is not started; dk_task_module_init and dk_task_module_uninit both use
// that as their test for being called twice.
zs_slab* g_task_slab;
// Records taken from the pool and not yet given back: live tasks and deleted
// ones whose data file close has not come back.
uint32_t g_records_in_use;

// The upper layer and its tables are dereferenced without a check, so they must be installed
// before a task is started or stopped. They are looked up on each call and not kept.
const DK_TASK_QUERY_OPS& query_ops() { return *dk_upper_layer()->queries; }
const DK_REPORTER_OPS& reporter_ops() { return *dk_upper_layer()->reporter; }

// The date, for the start and running times the status reports.
uint32_t now_s() {
    uint32_t now = 0;
    zs_time(&now);
    return now;
}

// The interval clock, for how long a task has been idle and since its last play.
uint32_t steady_s() {
    uint32_t now = 0;
    zs_steady_time(&now);
    return now;
}

// Joins directory and name with one '/' into out (1024 bytes); DK_ERR_BAD_DIRECTORY when it does not fit.
int join_path(const char* dir, const char* name, const char* suffix, char* out, uint32_t size) {
    size_t dir_len = std::strlen(dir);
    // A slash is added only when the directory does not end in one: "/a" and "/a/" with name "b"
    // and suffix ".rw.cfg" both give "/a/b.rw.cfg".
    const char* slash = (dir_len > 0 && dir[dir_len - 1] == '/') ? "" : "/";
    int written = std::snprintf(out, size, "%s%s%s%s", dir, slash, name, suffix);
    // snprintf returns the length it needed, so a result equal to size already means the last
    // character was cut off.
    return (written < 0 || static_cast<uint32_t>(written) >= size) ? DK_ERR_BAD_DIRECTORY : 0;
}

// 1 when "<path>.rw" and "<path>.rw.cfg" both exist; a lone one of them is
// deleted and gives 0; DK_ERR_FILE_EXISTS when the target file itself exists.
int check_files(const char* dir, const char* name) {
    // A directory of the greatest length has no room for the slash that must follow it, so it is
    // taken only when it already ends in one.
    if (std::strlen(dir) == DK_DIRECTORY_MAX - 1 && dir[DK_DIRECTORY_MAX - 2] != '/') return DK_ERR_BAD_DIRECTORY;
    char path[DK_URL_MAX];
    char data_path[DK_URL_MAX + 8];
    char cfg_path[DK_URL_MAX + 8];
    int result = join_path(dir, name, "", path, sizeof path);
    if (result != 0) return result;
    if (zs_file_exists(path)) return DK_ERR_FILE_EXISTS;
    std::snprintf(data_path, sizeof data_path, "%s.rw", path);
    std::snprintf(cfg_path, sizeof cfg_path, "%s.rw.cfg", path);
    int has_data = zs_file_exists(data_path);
    int has_cfg = zs_file_exists(cfg_path);
    // Continuing needs the data and its block map together. One without the other is of no use and
    // would be in the way of a new download, so the next two lines delete it. The check therefore
    // changes the disk.
    if (has_data && has_cfg) return 1;
    if (has_data) zs_delete_file(data_path);
    if (has_cfg) zs_delete_file(cfg_path);
    return 0;
}

int check_url(const char* url, uint32_t url_len, uint32_t ref_len) {
    if (!url || url[0] == '\0') return DK_ERR_BAD_URL;
    // Comparing strlen with the given length refuses both a wrong length and a URL with a zero
    // byte inside it.
    if (url_len >= DK_URL_MAX || std::strlen(url) != url_len || ref_len >= DK_URL_MAX) return DK_ERR_BAD_URL;
    return 0;
}

// "trovend://" + base64 of two characters, the URL and two characters.
int decode_link(const char* link, char* out) {
    char body[DK_URL_MAX];
    std::snprintf(body, sizeof body, "%s", link + kLinkPrefixLen);
    size_t len = std::strlen(body);
    // One trailing slash after the base64 text is taken off before decoding.
    if (len > 0 && body[len - 1] == '/') body[len - 1] = '\0';
    uint8_t decoded[DK_URL_MAX];
    uint32_t decoded_len = 0;
    if (zs_base64_decode(body, decoded, sizeof decoded - 1, &decoded_len) != 0) return DK_ERR_BAD_URL;
    // Four characters or fewer would leave an empty URL. A zero byte inside would make later
    // string calls see a shorter URL than was decoded.
    if (decoded_len <= 4 || std::memchr(decoded, 0, decoded_len)) return DK_ERR_BAD_URL;
    std::memcpy(out, decoded + 2, decoded_len - 4);
    out[decoded_len - 4] = '\0';
    return 0;
}

// The key is the MD5 of whichever of URL, cid and gcid are given, always hashed in this order.
// Parts passed as null are left out, so equal inputs give equal keys; directory, name and cookie
// play no part.
void compute_key(DK_TASK* task, const char* url, const uint8_t* cid, const uint8_t* gcid) {
    zs_md5_ctx ctx;
    zs_md5_init(&ctx);
    if (url) zs_md5_update(&ctx, reinterpret_cast<const uint8_t*>(url), static_cast<uint32_t>(std::strlen(url)));
    if (cid) zs_md5_update(&ctx, cid, 20);
    if (gcid) zs_md5_update(&ctx, gcid, 20);
    std::memset(task->task_key, 0, sizeof task->task_key);
    zs_md5_final(&ctx, task->task_key);
}

uint32_t text_length(const char* text) { return text ? static_cast<uint32_t>(std::strlen(text)) : 0; }

// The origin URL becomes the connection manager's origin resource and the
// data manager's origin. The intake lower-cases the scheme in place, so it
// works on copies.
int set_origin(DK_TASK* task, const char* url, const char* ref_url, const char* cookie) {
    char url_copy[DK_URL_MAX] = {};
    char ref_copy[DK_URL_MAX] = {};
    uint32_t url_len = text_length(url);
    uint32_t ref_len = text_length(ref_url);
    if (url_len >= sizeof url_copy || ref_len >= sizeof ref_copy) return DK_ERR_BAD_URL;
    if (url) std::memcpy(url_copy, url, url_len);
    if (ref_url) std::memcpy(ref_copy, ref_url, ref_len);
    // Cleared first, so that a failing call cannot leave the task pointing at an earlier origin.
    task->origin = nullptr;
    int result = dk_connect_manager_set_origin_resource(task->connect_manager, DK_FILE_INDEX_SELF, url_copy, url_len,
                                                        ref_copy, ref_len, &task->origin);
    if (result != 0) return result;
    // Only text that begins with "Cookie:" is set, and only on an HTTP origin. Any other cookie
    // text is passed over without an error.
    if (cookie && std::strncmp(cookie, "Cookie:", 7) == 0 && task->origin && task->origin->type == DK_RESOURCE_HTTP) {
        result = dk_http_resource_set_cookie(reinterpret_cast<DK_HTTP_RESOURCE*>(task->origin), cookie,
                                             text_length(cookie));
        if (result != 0) return result;
    }
    // Comes last, so the data manager learns of the origin only once the resource exists and
    // carries its cookie.
    return dk_data_manager_set_origin_resource(task->data_manager, task->origin);
}

int set_extra(DK_TASK* task, const char* cookie, uint32_t cookie_len) {
    return dk_data_manager_set_extra(task->data_manager, reinterpret_cast<const uint8_t*>(cookie),
                                     cookie ? cookie_len : 0);
}

int origin_error(const DK_TASK* task) { return task->origin ? static_cast<int>(task->origin->last_error) : 0; }

// --- the task as its data manager's owner ------------------------------------

void on_file_state(DK_TASK* task, int state) { task->file_state = state == 1 ? 1 : 2; }

// The stop's close completed: the data manager's record goes, then the task's.
void on_files_closed(DK_TASK* task) {
    DK_DATA_MANAGER* dm = task->data_manager;
    // The pointer is cleared before the destroy, so code reached from it finds no data manager in
    // the task. The task's own record goes last, because both steps before it still use it.
    task->data_manager = nullptr;
    dk_data_manager_destroy(dm);
    dk_task_release(task);
}

void (*g_status_refresh)();  // the task manager's, bound at kernel start-up

void run_status_pass(void*) {
    // Tested again although post_status_timer tested it: the pass runs later, and the pointer may
    // have been cleared in between.
    if (g_status_refresh) g_status_refresh();
}

void post_status_timer(DK_TASK*) {
    const DK_DATA_IO* io = dk_data_io();
    // The refresh is posted through the data side's io and not called directly, so it does not run
    // inside the data manager call that asked for it. Without a post function or a bound refresh
    // the request is dropped.
    if (io->post && g_status_refresh) io->post(run_status_pass, nullptr);
}

// A part a created task always has is missing: logged, the call dropped.
void log_missing(const DK_TASK* task, const char* call, const char* part) {
    zs_write_urgent_log("%s: task %u has no %s", call, task->task_id, part);
}

void keep_only_resource(DK_TASK* task, DK_RESOURCE* origin) {
    if (!task->connect_manager) return log_missing(task, "keep_only_resource", "connection manager");
    dk_connect_tick_keep_only_resource(task->connect_manager, origin);
}

// One name at a time: the data manager copies it before asking again.
const char* file_name_from_res(DK_TASK* task) {
    // One buffer serves all tasks, and each call overwrites the name the previous call returned.
    static char name[DK_FILE_NAME_MAX + 1];
    std::memset(name, 0, sizeof name);
    if (!task->connect_manager ||
        dk_connect_manager_get_file_name_from_res(task->connect_manager, name, sizeof name) != 1 || !name[0])
        return nullptr;
    return name;
}

void dispatch_now(DK_TASK* task) {
    if (!task->dispatcher) return log_missing(task, "dispatch_now", "dispatcher");
    dk_dispatcher_schedule(task->dispatcher);
}

void vod_get_buffers(DK_TASK* task, zs_range range, zs_list* out) { dk_vod_get_buffered(task, range, out); }

// Matched by position with DK_DATA_MANAGER_HOOKS; a null entry leaves that hook unset, and the
// entries after it depend on its place being kept.
const DK_DATA_MANAGER_HOOKS kDataManagerHooks = {
    on_file_state,      on_files_closed,        post_status_timer, keep_only_resource, file_name_from_res,
    dispatch_now,       dk_vod_on_block_failed, dk_vod_take_records, vod_get_buffers,  nullptr,
    dk_task_size_query_running,
};

// --- the task as its pipes' owner ---------------------------------------------

// The data manager of a pipe of a task; null (logged) when it has none.
DK_DATA_MANAGER* owner_of(DK_DATA_PIPE* pipe, const char* call) {
    if (pipe->owner) return pipe->owner;
    zs_write_urgent_log("%s: task pipe %p (type %u) has no data manager", call, static_cast<void*>(pipe), pipe->type);
    return nullptr;
}

uint64_t pipe_get_file_size(DK_DATA_PIPE* pipe) {
    DK_DATA_MANAGER* dm = owner_of(pipe, "get_file_size");
    // Without an owner the size reads as 0, the same value that stands for an unknown size
    // elsewhere in this code.
    return dm ? dk_data_manager_get_file_size(dm) : 0;
}

int pipe_set_file_size(DK_DATA_PIPE* pipe, uint64_t size) {
    DK_DATA_MANAGER* dm = owner_of(pipe, "set_file_size");
    return dm ? dk_data_manager_set_file_size(dm, size) : DK_ERR_PIPE_NO_OWNER;
}

int pipe_alloc_buffer(DK_DATA_PIPE* pipe, uint8_t** out_buffer, uint32_t* length) {
    DK_DATA_MANAGER* dm = owner_of(pipe, "alloc_buffer");
    return dm ? dk_data_manager_alloc_buffer(dm, out_buffer, length) : DK_ERR_PIPE_NO_OWNER;
}

int pipe_free_buffer(DK_DATA_PIPE* pipe, uint8_t** slot, uint32_t length) {
    // A pipe without a data manager may still hold a buffer. It goes straight back to the buffer
    // pool, so the buffer does not leak, and nothing is logged.
    if (!pipe->owner) return dk_data_buffer_free(length, slot);
    return dk_data_manager_free_buffer(pipe->owner, length, slot);
}

int pipe_put_data(DK_DATA_PIPE* pipe, const zs_range* range, uint8_t** slot, uint32_t data_length,
                  uint32_t buffer_length, DK_RESOURCE* resource) {
    DK_DATA_MANAGER* dm = owner_of(pipe, "put_data");
    // The buffer is given up on this path too: it is freed through slot, so the pipe must not use
    // it after an error. A null range is reported with the same code as a missing owner.
    if (!dm || !range) {
        if (slot && *slot) dk_data_buffer_free(buffer_length, slot);
        return DK_ERR_PIPE_NO_OWNER;
    }
    return dk_data_manager_put_data(dm, *range, slot, data_length, buffer_length, resource);
}

int pipe_read_data(DK_DATA_PIPE* pipe, DK_RANGE_DATA_BUFFER* record, dk_fm_read_callback callback, void* user_data) {
    DK_DATA_MANAGER* dm = owner_of(pipe, "read_data");
    return dm ? dk_data_manager_read(dm, record, callback, user_data) : DK_ERR_PIPE_NO_OWNER;
}

// A pipe that ran out of work asks its task's dispatcher straight away.
int pipe_request_ranges(DK_DATA_PIPE* pipe) {
    DK_DATA_MANAGER* dm = owner_of(pipe, "request_ranges");
    if (!dm) return DK_ERR_PIPE_NO_OWNER;
    // The dispatcher is reached by way of the data manager and its task. release_modules sets it
    // to null, so a pipe that asks after that gets an error and does not reach a destroyed
    // dispatcher.
    if (!dm->task || !dm->task->dispatcher) {
        zs_write_urgent_log("request_ranges: task pipe %p (type %u) has no dispatcher", static_cast<void*>(pipe),
                            pipe->type);
        return DK_ERR_PIPE_NO_OWNER;
    }
    return dk_dispatcher_request_for_pipe(dm->task->dispatcher, pipe);
}

int pipe_check_file_suffix(DK_DATA_PIPE* pipe) {
    DK_DATA_MANAGER* dm = owner_of(pipe, "check_file_suffix");
    return dm ? dk_data_manager_check_file_suffix(dm) : 0;
}

zs_range_list* pipe_get_verified_ranges(DK_DATA_PIPE* pipe) {
    DK_DATA_MANAGER* dm = owner_of(pipe, "get_verified_ranges");
    // The pointer leads to the data manager's own list, not a copy. The const is cast away to fit
    // the table's signature, so the list is to be read only.
    return dm ? const_cast<zs_range_list*>(dk_data_manager_get_verified_list(dm)) : nullptr;
}

// Ranges are stored as given: no conversions.
const DK_DATA_MANAGER_IF_TABLE kPipeOwner = {
    dk_pipe_change_ranges, nullptr,        nullptr,           pipe_get_file_size,
    pipe_set_file_size,    pipe_alloc_buffer, pipe_free_buffer, pipe_put_data,
    pipe_read_data,        pipe_request_ranges, pipe_check_file_suffix, pipe_get_verified_ranges,
};

// The order is fixed by the arguments: the connection manager needs the data manager, and the
// dispatcher needs both. On failure the parts already made stay in the task, and the caller has to
// take them down.
int bind_modules(DK_TASK* task) {
    int result = dk_data_manager_create(task, &kDataManagerHooks, &task->data_manager);
    if (result != 0) return result;
    result = dk_connect_manager_create(task->data_manager, &kPipeOwner, &task->connect_manager);
    if (result == 0) result = dk_dispatcher_create(task->connect_manager, task->data_manager, &task->dispatcher);
    return result;
}

// Copes with a task that was only partly bound. The data manager is left out on purpose of the
// split: it is ended through dk_data_manager_stop, whose completion also frees the task. The
// pointers are cleared so that late hook calls find nothing to call.
void release_modules(DK_TASK* task) {
    if (task->connect_manager) dk_connect_manager_destroy(task->connect_manager);
    if (task->dispatcher) dk_dispatcher_destroy(task->dispatcher);
    task->connect_manager = nullptr;
    task->dispatcher = nullptr;
}

// Speeds and pipe counts of the task's manager into its running figures;
// the running time while it runs; the per-run figures go once it has ended.
void update_running_figures(DK_TASK* task) {
    DK_CONNECT_MANAGER* cm = task->connect_manager;
    // A task without a connection manager keeps the figures of its last pass.
    if (!cm) return;
    DK_TASK_RUNNING_FIGURES& f = task->figures;
    f.speed = dk_connect_tick_get_speed(cm);
    f.server_speed = dk_connect_tick_get_server_speed(cm);
    f.peer_speed = dk_connect_tick_get_peer_speed(cm);
    // CDN pipes are shown as server pipes, so 4 server pipes and 1 CDN pipe give 5.
    f.server_pipes = dk_connect_tick_get_server_pipe_num(cm) + dk_connect_tick_get_cdn_pipe_num(cm);
    f.connecting_servers = dk_connect_tick_get_connecting_server_pipe_num(cm);
    f.peer_pipes = dk_connect_tick_get_peer_pipe_num(cm);
    f.connecting_peers = dk_connect_tick_get_connecting_peer_pipe_num(cm);
    if (task->state == DK_TASK_RUNNING) {
        uint32_t now = 0;
        zs_time(&now);
        // A time stamp and not a duration; elapsed time follows from comparing it with start_time,
        // which is taken from the same clock.
        f.running_time = now;
    } else if (task->state == DK_TASK_FINISHED || task->state == DK_TASK_FAILED) {
        std::memset(f.run_figures_a, 0, sizeof f.run_figures_a);
        std::memset(f.run_figures_b, 0, sizeof f.run_figures_b);
    }
}

// What a creation knows before the record exists.
struct creation {
    int kind;           // creation kind after the content-URL rules
    // The kind that selects the setup. DK_TASK_NEW_BY_GCID does not occur here, since creation
    // folds it into DK_TASK_NEW_BY_CID.
    int stored_kind;    // 0..3
    int play_task;
    int lan_origin;
    // Ends with a slash once dk_task_create has prepared it.
    char dir[DK_DIRECTORY_MAX];
    char name[DK_FILE_NAME_LIMIT];
    char url[DK_URL_MAX];
    uint8_t cid[20];
    uint8_t gcid[20];
    // 0 means unknown; setup_new_by_cid then leaves the data manager's size alone.
    uint64_t file_size;
};

// Unwraps a link first, so that the URL inside it is put through the same tests as a plain one. A
// content URL then turns the creation into one by cid, while any other URL keeps its kind and is
// only tested for a local origin.
int classify_url(creation* c) {
    if (std::strncmp(c->url, kLinkPrefix, kLinkPrefixLen) == 0) {
        char decoded[DK_URL_MAX];
        int result = decode_link(c->url, decoded);
        if (result != 0) return result;
        std::memcpy(c->url, decoded, sizeof decoded);
    }
    uint8_t gcid[20] = {};
    uint8_t cid[20] = {};
    uint64_t size = 0;
    char url_name[ZS_URL_FILE_NAME_SIZE] = {};
    // A non-zero result means this is not a content URL. That is the ordinary case and not an
    // error.
    if (zs_parse_cid_url(c->url, 0, gcid, cid, &size, url_name) != 0) {
        c->lan_origin = zs_url_is_lan(c->url) == 1;
        return 0;
    }
    std::memcpy(c->cid, cid, 20);
    std::memcpy(c->gcid, gcid, 20);
    c->play_task = 1;
    // A continued task takes its size from the stored block map, so the size in the URL is used
    // only for a new one.
    if (c->kind == DK_TASK_CONTINUE_BY_URL) {
        if (c->name[0] == '\0') return DK_ERR_BAD_FILE_NAME;
        c->stored_kind = DK_TASK_CONTINUE_BY_CID;
        return 0;
    }
    // The name in the URL is only a fallback: a name given by the caller wins.
    if (c->name[0] == '\0') std::snprintf(c->name, sizeof c->name, "%s", url_name);
    c->stored_kind = DK_TASK_NEW_BY_CID;
    // Replaces the size the caller passed to dk_task_create.
    c->file_size = size;
    return 0;
}

int load_block_map(DK_TASK* task, const creation& c) {
    char cfg_path[DK_URL_MAX + 8];
    int result = join_path(c.dir, c.name, ".rw.cfg", cfg_path, sizeof cfg_path);
    if (result != 0) return result;
    return dk_data_manager_continue(task->data_manager, cfg_path);
}

// The URL is read back after the block map is loaded, and the stored URL decides what follows. No
// usable URL makes this a continuation by cid, a local origin may replace the stored URL with the
// new one, and otherwise the stored URL is used even when the caller gave another.
int setup_continue_by_url(DK_TASK* task, const creation& c, const char* ref_url, const char* cookie) {
    int result = dk_data_manager_set_names(task->data_manager, c.name, c.dir, c.url, ref_url);
    if (result == 0) result = load_block_map(task, c);
    if (result != 0) return result;
    const char* stored_url = nullptr;
    const char* stored_ref = nullptr;
    dk_data_manager_get_origin_url(task->data_manager, &stored_url);
    dk_data_manager_get_ref_url(task->data_manager, &stored_ref);
    if (!stored_url) stored_url = "";
    if (!stored_ref) stored_ref = "";
    // A file stored without an origin can go on only if a valid cid identifies it. No origin
    // resource is made then, and the kind changes to match.
    if (stored_url[0] == '\0' || std::strcmp(stored_url, kPlaceholderUrl) == 0) {
        uint8_t cid[20];
        if (dk_data_manager_get_cid(task->data_manager, cid) != 1 || !zs_is_cid_valid(cid)) return DK_ERR_NO_ORIGIN_URL;
        task->cid_known = 1;
        task->kind = DK_TASK_CONTINUE_BY_CID;
        return 0;
    }
    // The data manager's URL is changed first, so that the stored URL and the origin resource
    // agree.
    if (task->lan_origin && std::strcmp(stored_url, c.url) != 0) {
        result = dk_data_manager_set_urls(task->data_manager, c.url, ref_url);
        if (result != 0) return result;
        return set_origin(task, c.url, ref_url, cookie);
    }
    char url[DK_URL_MAX];
    char ref[DK_URL_MAX];
    std::snprintf(url, sizeof url, "%s", stored_url);
    std::snprintf(ref, sizeof ref, "%s", stored_ref);
    return set_origin(task, url, ref, cookie);
}

int setup_continue_by_cid(DK_TASK* task, const creation& c, const char* cookie, uint32_t cookie_len) {
    // Without a URL from the caller the placeholder is stored, which a later continuation
    // recognises.
    const char* url = c.url[0] ? c.url : kPlaceholderUrl;
    int result = dk_data_manager_set_names(task->data_manager, c.name, c.dir, url, nullptr);
    if (result == 0) result = load_block_map(task, c);
    if (result != 0) return result;
    uint8_t stored[20];
    // The stored cid must exist and equal the caller's. Otherwise data of another file would be
    // continued under this name.
    if (dk_data_manager_get_cid(task->data_manager, stored) != 1 || !zs_is_cid_valid(stored) ||
        !zs_is_cid_equal(stored, c.cid))
        return DK_ERR_CID_MISMATCH;
    task->cid_known = 1;
    uint8_t gcid[20];
    // A valid gcid from the block map wins over the caller's. The caller's is stored only when the
    // map has none, and with neither of them gcid_known stays 0.
    if (dk_data_manager_get_gcid(task->data_manager, gcid) == 1 && zs_is_cid_valid(gcid)) {
        task->gcid_known = 1;
    } else if (zs_is_cid_valid(c.gcid)) {
        result = dk_data_manager_set_gcid(task->data_manager, c.gcid);
        if (result != 0) return result;
        task->gcid_known = 1;
    }
    return set_extra(task, cookie, cookie_len);
}

int setup_new_by_cid(DK_TASK* task, const creation& c, const char* given_url, const char* cookie,
                     uint32_t cookie_len) {
    task->kind = DK_TASK_NEW_BY_CID;
    // A content URL given to a creation by URL is kept as the caller wrote it; tasks created by
    // cid or gcid store the placeholder.
    const char* url = (task->created_kind == DK_TASK_NEW_BY_URL && given_url) ? given_url : kPlaceholderUrl;
    int result = dk_data_manager_set_names(task->data_manager, c.name, c.dir, url, nullptr);
    if (result == 0) result = dk_data_manager_set_cid(task->data_manager, c.cid);
    if (result != 0) return result;
    task->cid_known = 1;
    if (zs_is_cid_valid(c.gcid)) {
        if ((result = dk_data_manager_set_gcid(task->data_manager, c.gcid)) != 0) return result;
        task->gcid_known = 1;
    }
    if (c.file_size != 0 && (result = dk_data_manager_set_file_size(task->data_manager, c.file_size)) != 0)
        return result;
    return set_extra(task, cookie, cookie_len);
}

// Two thresholds keep CDN use from switching back and forth. With the starting values, a speed
// below 10 * 1024 = 10240 turns it on, and it goes off only when the speed without the CDN share
// exceeds 20 * 1024 = 20480. A speed of 30000 with 12000 from the CDN leaves 18000, so nothing
// changes; with 5000 from the CDN it leaves 25000 and CDN use ends.
void update_cdn_use(DK_TASK* task) {
    int enabled = 1;
    zs_settings_get_bool("system.enable_cdn_mode", &enabled);
    if (!enabled) {
        dk_task_set_cdn_use(task, 0);
        return;
    }
    int enable_kbps = 10;
    int disable_kbps = 20;
    zs_settings_get_int("system.enable_cdn_speed", &enable_kbps);
    zs_settings_get_int("system.disable_cdn_speed", &disable_kbps);
    uint32_t speed = task->figures.speed;
    uint32_t cdn_speed = dk_task_get_cdn_speed(task);
    if (speed < static_cast<uint32_t>(enable_kbps) * 1024u) {
        dk_task_set_cdn_use(task, 1);
    } else if (speed - cdn_speed > static_cast<uint32_t>(disable_kbps) * 1024u) {
        dk_task_set_cdn_use(task, 0);
    }
}

}  // namespace

void dk_task_set_status_refresh(void (*refresh)()) { g_status_refresh = refresh; }

int dk_task_module_init() {
    // A second call changes nothing. In particular it must not reset the record count while
    // records are out.
    if (g_task_slab) return 0;
    g_records_in_use = 0;
    return zs_create_slab(sizeof(DK_TASK), DK_TASK_POOL_SIZE, 0, &g_task_slab);
}

int dk_task_module_uninit() {
    if (!g_task_slab) return 0;
    int result = zs_destroy_slab(g_task_slab);
    // Cleared even when the destroy reports an error, so a later init makes a new pool.
    g_task_slab = nullptr;
    return result;
}

// Checks the arguments and may rewrite the kind through its pointer, so the caller must go on with
// the value left there. With a name given, it also looks at the disk through check_files, which
// can delete a lone leftover file.
int dk_task_check_args(int* kind, const char* dir, uint32_t dir_len, const char* name, uint32_t name_len,
                       const char* url, uint32_t url_len, uint32_t ref_len, const uint8_t* cid) {
    if (!kind) return DK_ERR_BAD_PARAM;
    // strnlen finds a zero byte within the first dir_len characters, which would make the
    // directory shorter than stated.
    if (!dir || dir_len == 0 || dir_len >= DK_DIRECTORY_MAX || ::strnlen(dir, dir_len) < dir_len) return DK_ERR_BAD_DIRECTORY;
    bool has_name = name && name[0] != '\0';
    if (has_name) {
        if (std::strlen(name) != name_len || name_len >= DK_FILE_NAME_LIMIT || !zs_is_valid_file_name(name))
            return DK_ERR_BAD_FILE_NAME;
        int files = check_files(dir, name);
        // Both partial files exist. A creation by gcid becomes a continuation by cid, whose stored
        // cid is compared later in setup_continue_by_cid. The other kinds go on to the switch
        // below.
        if (files == 1) {
            if (*kind == DK_TASK_CONTINUE_BY_URL) {
                if (!url || std::strlen(url) != url_len || url_len >= DK_URL_MAX || ref_len >= DK_URL_MAX)
                    return DK_ERR_BAD_URL;
            } else if (*kind == DK_TASK_NEW_BY_GCID) {
                *kind = DK_TASK_CONTINUE_BY_CID;
                return 0;
            }
        } else if (files == 0) {
            // No usable pair is there, so the kinds that continue have nothing to work on. Only
            // the kinds that start a new file may pass.
            if (*kind == DK_TASK_CONTINUE_BY_URL || *kind == DK_TASK_CONTINUE_BY_CID) return DK_ERR_NOTHING_TO_CONTINUE;
            if (*kind != DK_TASK_NEW_BY_URL && *kind != DK_TASK_NEW_BY_CID && *kind != DK_TASK_NEW_BY_GCID)
                return DK_ERR_BAD_TASK_KIND;
        } else {
            return files;
        }
    }
    switch (*kind) {
        case DK_TASK_NEW_BY_URL:
            // The name may be missing here, unlike for the kinds below that are not created by
            // URL.
            return check_url(url, url_len, ref_len);
        case DK_TASK_CONTINUE_BY_URL:
        case DK_TASK_CONTINUE_BY_CID:
            return has_name ? 0 : DK_ERR_BAD_FILE_NAME;
        case DK_TASK_NEW_BY_CID:
        case DK_TASK_NEW_BY_GCID:
            if (!zs_is_cid_valid(cid)) return DK_ERR_NO_CID;
            return has_name ? 0 : DK_ERR_BAD_FILE_NAME;
        default:
            return DK_ERR_BAD_TASK_KIND;
    }
}

// Works in two stages. Everything that can be judged from the arguments is gathered in a creation
// record first, so a bad URL or name costs no task record. After that the modules are bound, the
// setup for the stored kind runs, and out is filled only on full success.
int dk_task_create(DK_TASK** out, int kind, const char* dir, uint32_t dir_len, const char* name, uint32_t name_len,
                   const char* url, uint32_t url_len, const char* ref_url, uint32_t ref_len, const char* cookie,
                   uint32_t cookie_len, const uint8_t* cid, uint64_t file_size, const uint8_t* gcid) {
    if (!out) return DK_ERR_BAD_PARAM;
    int checked_kind = kind;
    int result = dk_task_check_args(&checked_kind, dir, dir_len, name, name_len, url, url_len, ref_len, cid);
    if (result != 0) return result;

    creation c = {};
    c.kind = checked_kind;
    // A creation by gcid is set up like one by cid; the difference lives on in play_task and in
    // the range mode set further down.
    c.stored_kind = checked_kind == DK_TASK_NEW_BY_GCID ? DK_TASK_NEW_BY_CID : checked_kind;
    c.play_task = checked_kind == DK_TASK_NEW_BY_GCID;
    c.file_size = file_size;
    std::snprintf(c.dir, sizeof c.dir, "%.*s", static_cast<int>(dir_len), dir);
    if (dir_len == DK_DIRECTORY_MAX - 1 && c.dir[dir_len - 1] != '/') return DK_ERR_BAD_DIRECTORY;
    // The record was zeroed, so overwriting the terminator with a slash still leaves a zero behind
    // it: "/data" of length 5 gets its slash at index 5 and ends at index 6.
    if (c.dir[dir_len - 1] != '/') c.dir[dir_len] = '/';
    if (name) std::snprintf(c.name, sizeof c.name, "%s", name);
    if (url) std::snprintf(c.url, sizeof c.url, "%s", url);
    if (cid) std::memcpy(c.cid, cid, 20);
    if (gcid) std::memcpy(c.gcid, gcid, 20);
    if (checked_kind == DK_TASK_NEW_BY_URL || checked_kind == DK_TASK_CONTINUE_BY_URL) {
        if ((result = classify_url(&c)) != 0) return result;
    }

    DK_TASK* task = nullptr;
    if ((result = zs_slab_alloc(g_task_slab, reinterpret_cast<void**>(&task))) != 0) return result;
    if (!task) return ZS_ERR_NO_MEMORY;
    // Paired with the decrement in dk_task_release, or with the one below when no data manager was
    // made.
    g_records_in_use++;
    std::memset(task, 0, sizeof *task);
    task->query_context = {task, -1};
    // Holds the kind as the caller asked for it, while task->kind holds the one the task was set
    // up as. The two differ for content URLs and for creations by gcid.
    task->created_kind = static_cast<uint32_t>(kind);
    task->lan_origin = static_cast<uint32_t>(c.lan_origin);
    result = bind_modules(task);
    if (result != 0) {
        release_modules(task);
        // With a data manager present, its stop ends in on_files_closed, which frees the task
        // record. Freeing it here as well would give it back twice, so the direct free is only for
        // a task that never got one.
        if (task->data_manager) {
            dk_data_manager_stop(task->data_manager);
        } else {
            g_records_in_use--;
            zs_slab_free(g_task_slab, task);
        }
        return result;
    }
    // Hashes the URL as the caller wrote it and not the unwrapped one. For the kinds created by
    // cid or gcid a URL is left out of the key.
    compute_key(task, (kind == DK_TASK_NEW_BY_URL || kind == DK_TASK_CONTINUE_BY_URL) ? url : nullptr,
                zs_is_cid_valid(c.cid) ? c.cid : nullptr, zs_is_cid_valid(c.gcid) ? c.gcid : nullptr);
    // Set before the setups run, because dk_task_set_only_origin does nothing unless it finds
    // DK_TASK_NEW_BY_URL here.
    task->kind = static_cast<uint32_t>(c.stored_kind);

    switch (c.stored_kind) {
        case DK_TASK_NEW_BY_URL:
            result = dk_data_manager_set_names(task->data_manager, c.name, c.dir, c.url, ref_url);
            if (result == 0) result = set_origin(task, c.url, ref_url, cookie);
            if (result == 0) result = dk_task_set_only_origin(task, 1);
            break;
        case DK_TASK_CONTINUE_BY_URL:
            result = setup_continue_by_url(task, c, ref_url, cookie);
            break;
        case DK_TASK_CONTINUE_BY_CID:
            result = setup_continue_by_cid(task, c, cookie, cookie_len);
            break;
        default:
            result = setup_new_by_cid(task, c, url, cookie, cookie_len);
            break;
    }
    // Tests the caller's kind, so a creation by gcid that was turned into a continuation gets
    // range mode and CDN use as well.
    if (result == 0 && kind == DK_TASK_NEW_BY_GCID) {
        result = dk_data_manager_set_vod_range_mode(task->data_manager, 1);
        if (result == 0) result = dk_task_set_cdn_use(task, 1);
    }
    if (result != 0) {
        release_modules(task);
        // Also gives back the task record once the files are closed, so the task must not be
        // touched after this call.
        dk_data_manager_stop(task->data_manager);
        return result;
    }
    task->play_task = static_cast<uint32_t>(c.play_task);
    task->task_type = 0;
    *out = task;
    return 0;
}

namespace {

// A hub query still out may bring sources to an idle task.
bool query_running(const DK_TASK* task) {
    // Any single query still out is enough. dk_task_update uses this to hold off the idle failure
    // while sources may yet arrive.
    for (uint32_t state : {task->shub_state, task->phub_state, task->tracker_state, task->cdn_manager_state,
                           task->cdn_host1_state, task->cdn_host2_state})
        if (state == kQueryRunning) return true;
    return false;
}

}  // namespace

int dk_task_start(DK_TASK* task) {
    if (task->state != DK_TASK_CREATED) return DK_ERR_NOT_CREATED_STATE;
    task->figures.start_time = now_s();
    task->last_active = steady_s();
    // A task whose figures already show all bytes received needs no sources, so it runs without
    // dispatcher and queries. A size of 0 means unknown and counts as unfinished.
    if (task->figures.file_size == 0 || task->figures.received_bytes != task->figures.file_size) {
        int result = dk_dispatcher_start(task->dispatcher);
        if (result != 0) return result;
        result = query_ops().start_queries(task);
        if (result != 0) {
            // Undoes the dispatcher start. The state is still DK_TASK_CREATED, so the start may be
            // tried again.
            dk_dispatcher_stop(task->dispatcher);
            return result;
        }
    }
    task->state = DK_TASK_RUNNING;
    return 0;
}

// The order of the steps matters. The data manager's state sets the task's state, the idle and
// local origin checks may turn a running task into a failed one, and only then are the speeds
// refreshed and the ended task's error code made. Only running and waiting tasks are accepted, so
// an ended task is not revived.
int dk_task_update(DK_TASK* task) {
    if (task->state != DK_TASK_RUNNING && task->state != DK_TASK_WAIT_PLAY) return DK_ERR_BAD_TASK_STATE;
    int dm_state = static_cast<int>(dk_data_manager_get_state(task->data_manager));
    switch (dm_state) {
        case DK_DM_STATE_FINISHED: task->state = DK_TASK_FINISHED; break;
        case DK_DM_STATE_VOD_COMPLETE: task->state = DK_TASK_WAIT_PLAY; break;
        case DK_DM_STATE_RUNNING: task->state = DK_TASK_RUNNING; task->error_code = 0; break;
        // A data manager state that is none of the three known ones is itself the error code.
        default: task->state = DK_TASK_FAILED; task->error_code = static_cast<uint32_t>(dm_state); break;
    }
    DK_DATA_PROGRESS progress = {};
    dk_data_manager_get_progress(task->data_manager, &progress);
    DK_TASK_RUNNING_FIGURES& f = task->figures;
    f.percent = progress.percent;
    f.file_size = progress.file_size;
    f.received_bytes = progress.received_bytes;
    f.written_bytes = progress.written_bytes;
    f.reserved = 0;

    const uint32_t now = steady_s();
    if (task->state == DK_TASK_RUNNING) {
        // Data has arrived while no file state was reported, or the whole file is written. In both
        // cases a lack of active sources is no failure, so the idle mark is cleared and not
        // examined.
        if ((task->file_state == 0 && f.received_bytes > 0) || (f.file_size != 0 && f.written_bytes == f.file_size)) {
            // An idle manager fails the task only while bytes are missing or the size is unknown,
            // and only when no hub query is out. DK_TASK_ERR_IDLE is provisional: further down it
            // is replaced by the result of dk_task_fail_code.
            dk_connect_tick_clear_idle(task->connect_manager);
        } else if (dk_connect_tick_is_idle(task->connect_manager, DK_FILE_INDEX_SELF) == 1 &&
                   (f.written_bytes < f.file_size || f.file_size == 0) && !query_running(task)) {
            task->state = DK_TASK_FAILED;
            task->error_code = DK_TASK_ERR_IDLE;
        }
    }
    if (task->state == DK_TASK_RUNNING && task->lan_origin) {
        int last_error = origin_error(task);
        // The speed is the one from the previous pass, since the figures are refreshed later on.
        // Playback counts as activity even when it belongs to another task.
        if (f.speed != 0 || dk_vod_active_count() != 0) {
            task->last_active = now;
        } else if (now - task->last_active > 299 && last_error != 0) {
            task->state = DK_TASK_FAILED;
            task->error_code = static_cast<uint32_t>(last_error);
        }
    }
    update_running_figures(task);
    // Runs after the refresh, because it compares the speed just stored. Tasks in range mode keep
    // the CDN use they were given at creation.
    if (task->state == DK_TASK_RUNNING && !dk_data_manager_get_vod_range_mode(task->data_manager)) update_cdn_use(task);
    if (task->state == DK_TASK_FINISHED || task->state == DK_TASK_FAILED) {
        task->report_words[0] = task->report_words[1] = 0;
        task->insert_sent = 0;
        if (f.peer_speed != 0 && task->reported_level != 1) task->reported_level = 1;
        if (task->error_code == DK_TASK_ERR_IDLE) task->error_code = dk_task_fail_code(task);
    }
    if ((task->state == DK_TASK_RUNNING || task->state == DK_TASK_WAIT_PLAY) && f.file_size != 0) {
        // A full count is shown only when all is written and, for a running task, the block map
        // file is gone too. With a size of 1000, 1000 received and 900 written, the figure becomes
        // 999, so the task does not look complete too early.
        if (f.received_bytes >= f.file_size) {
            bool complete = f.written_bytes >= f.file_size &&
                            (task->state == DK_TASK_WAIT_PLAY || dk_data_manager_cfg_missing(task->data_manager) == 1);
            f.received_bytes = complete ? f.file_size : f.file_size - 1;
        }
        if (f.written_bytes > f.file_size) f.written_bytes = f.file_size;
    }
    return 0;
}

// Builds the code from the task's flags, the origin's last error, the kinds of sources seen and
// the network type, and keeps the result in task->flags as well.
uint32_t dk_task_fail_code(DK_TASK* task) {
    uint32_t code = task->flags | DK_TASK_FLAG_FAIL_CODE;
    int encap = 0;
    zs_settings_get_int("p2p.http_encap_state", &encap);
    if (encap == 2) code += DK_TASK_FLAG_HTTP_ENCAP;
    DK_RESOURCE_COUNTS counts = {};
    dk_connect_manager_count_resources(task->connect_manager, &counts);
    if (task->origin) {
        // Only the low 16 bits carry the origin's error: a last_error of 404 adds 0x194, and
        // higher bits are cut off so that they cannot disturb the flags.
        code += static_cast<uint32_t>(origin_error(task)) & 0xFFFFu;
        // With an origin, one server is taken to be the origin itself, so only a second one sets
        // the flag.
        if (counts.servers > 1) code += DK_TASK_FLAG_SERVERS;
    } else if (counts.servers > 0) {
        code += DK_TASK_FLAG_SERVERS;
    }
    if (counts.cdn > 0) code += DK_TASK_FLAG_CDN;
    if (counts.peers > 0) code += DK_TASK_FLAG_PEERS;
    uint32_t network = zs_get_network_type();
    switch (network) {
        case 0x10001: code += 0x50000; break;
        case 0x10002: code += 0x60000; break;
        case 0x20001: code += 0x90000; break;
        case 0x20002: code += 0xA0000; break;
        default:
            // The bits are tested in the order 1, 2, 4 and the first one set decides: 0x40002 adds
            // 0xE0000, while 0x40003 adds 0xD0000. With none of the three set, 0xC0000 is added.
            if (network & 0x40000) {
                if (network & 0x1) code += 0xD0000;
                else if (network & 0x2) code += 0xE0000;
                else if (network & 0x4) code += 0xF0000;
                else code += 0xC0000;
            }
            break;
    }
    task->flags = code;
    return code != 0 ? code : static_cast<uint32_t>(DK_TASK_ERR_IDLE);
}

// Ends the activity and sends the reports, but keeps all modules and the record, which go with
// dk_task_destroy. The reports depend on the state the task ended in, so DK_TASK_STOPPED is stored
// last. A task stopped while running sends neither the failure nor the completion reports.
int dk_task_stop(DK_TASK* task) {
    if (task->state == DK_TASK_STOPPED) return DK_ERR_BAD_TASK_STATE;
    if (!dk_data_manager_get_vod_range_mode(task->data_manager)) {
        // An empty play report goes out only if the last play ended more than 10 seconds ago. The
        // signed difference also covers an end time ahead of the clock: 100 - 105 gives -5, which
        // is not above 10.
        if (static_cast<int32_t>(steady_s() - task->last_play_end) > 10) {
            int32_t play_stat[DK_VOD_REPORT_WORDS] = {};
            reporter_ops().report_task_stat(task, play_stat);
        }
    }
    query_ops().cancel_queries(task);
    dk_dispatcher_stop(task->dispatcher);
    if (task->state == DK_TASK_FAILED) {
        reporter_ops().report_dl_fail(task);
        reporter_ops().report_emb_dl_fail(task);
    } else if (task->state == DK_TASK_WAIT_PLAY || task->state == DK_TASK_FINISHED) {
        // The insert report is for a file the hub did not know, and it is held back when a pipe
        // has asked for none. A level still at 0 becomes 90 before it is sent.
        if (!task->shub_knew_file && !task->no_insert_report) {
            if (task->reported_level == 0) task->reported_level = 90;
            task->insert_sent = 1;
            reporter_ops().report_insert_res(task);
        }
        reporter_ops().report_dl_stat(task);
        reporter_ops().report_emb_dl_stat(task);
    }
    task->state = DK_TASK_STOPPED;
    return 0;
}

// The result is DK_ERR_TASK_DELETED in every case, so it is not a sign of failure here. The caller
// must drop its pointer: the record is freed when the file close completes.
int dk_task_destroy(DK_TASK* task) {
    release_modules(task);
    // The origin was handed out by the connection manager just destroyed, so the pointer is
    // dropped with it.
    task->origin = nullptr;
    dk_data_manager_stop(task->data_manager);
    return DK_ERR_TASK_DELETED;
}

int dk_task_get_file_name(DK_TASK* task, char* buffer, uint32_t* in_out_len) {
    const char* name = nullptr;
    if (dk_data_manager_get_display_name(task->data_manager, &name) != 1 || !name || name[0] == '\0')
        return DK_ERR_BAD_FILE_NAME;
    uint32_t len = static_cast<uint32_t>(std::strlen(name));
    // The length must leave room for the terminator: a name of 10 characters needs a buffer of 11.
    // If it is too small, the needed size is stored in in_out_len and the buffer stays as it was.
    if (len < *in_out_len) {
        std::memset(buffer, 0, *in_out_len);
        std::memcpy(buffer, name, len);
        return 0;
    }
    *in_out_len = len + 1;
    return DK_ERR_BUFFER_TOO_SMALL;
}

int dk_task_get_cid(DK_TASK* task, uint8_t out[20]) {
    return dk_data_manager_get_cid(task->data_manager, out) == 1 ? 0 : DK_ERR_NO_CID;
}

int dk_task_set_cdn_use(DK_TASK* task, int on) {
    return dk_connect_tick_set_cdn_mode(task->connect_manager, DK_FILE_INDEX_SELF, on);
}

// Whether queries start depends on the mode before the call and not on the new value. The call at
// creation finds the mode off and starts none; a later call that finds it on starts the hub
// queries. Tasks of another kind are left alone and 0 is returned.
int dk_task_set_only_origin(DK_TASK* task, int on) {
    if (task->kind != DK_TASK_NEW_BY_URL) return 0;
    int was_set = dk_connect_tick_is_only_origin(task->connect_manager);
    int result = dk_connect_tick_set_only_origin(task->connect_manager, on);
    if (result != 0) return result;
    return was_set ? query_ops().start_queries(task) : 0;
}

int dk_task_has_gcid(DK_TASK* task, const uint8_t gcid[20]) {
    if (!task->gcid_known) return 0;
    uint8_t own[20];
    // The stored gcid is compared first. If it is missing or differs, the one calculated from the
    // data gets a second chance, and own is overwritten with it.
    if (dk_data_manager_get_gcid(task->data_manager, own) == 1 && zs_is_cid_equal(own, gcid)) return 1;
    return dk_data_manager_calc_gcid(task->data_manager, own) == 1 && zs_is_cid_equal(own, gcid) ? 1 : 0;
}

int dk_task_size_query_running(DK_TASK* task) {
    return task && !task->shub_knew_file && task->shub_state == kQueryRunning ? 1 : 0;
}

// Reached from on_files_closed once the data manager is gone. The pointer is invalid afterwards,
// and the slab may hand the same record to a new task.
void dk_task_release(DK_TASK* task) {
    if (g_records_in_use > 0) g_records_in_use--;
    zs_slab_free(g_task_slab, task);
}

uint32_t dk_task_records_in_use() { return g_records_in_use; }

void dk_task_set_no_insert_report(DK_TASK* task) {
    if (!task->no_insert_report) task->no_insert_report = 1;
}

uint32_t dk_task_get_cdn_speed(DK_TASK* task) { return dk_connect_tick_get_cdn_speed(task->connect_manager); }

int dk_task_shub_done(DK_TASK* task) {
    if (task == nullptr) return 1;
    return dk_task_size_query_running(task) ? 0 : 1;
}

// The hand-over comes from the task's own server, not from a hub answer, so
// it is taken for a task with a local origin as well (whose query results are
// dropped).
int dk_task_on_ftp_redirect(DK_TASK* task, int32_t file_index, const char* url, uint32_t url_length,
                            const char* referrer, int32_t origin) {
    (void)file_index;  // a task downloads its own file only
    if (task == nullptr || task->connect_manager == nullptr || url == nullptr || url_length == 0) return 0;
    uint32_t ref_length = text_length(referrer);
    // A task with a local origin does not take this way, because dk_task_on_server_res drops
    // whatever it is given for such a task.
    if (!task->lan_origin)
        return dk_task_on_server_res(&task->query_context, url, static_cast<int32_t>(url_length), referrer,
                                     static_cast<int32_t>(ref_length), origin ? 1 : 0, 0);
    if (!origin) {
        dk_connect_manager_add_server_resource(task->connect_manager, DK_FILE_INDEX_SELF, url, url_length, referrer,
                                               ref_length, 0);
        return 0;
    }
    char url_text[DK_URL_MAX] = {};
    char ref_text[DK_URL_MAX] = {};
    // The URL comes with a length and need not end in a zero, so it is copied into cleared
    // buffers; the bound keeps one zero at the end for the string calls that follow.
    if (url_length >= sizeof url_text || ref_length >= sizeof ref_text) return DK_ERR_BAD_URL;
    std::memcpy(url_text, url, url_length);
    if (ref_length) std::memcpy(ref_text, referrer, ref_length);
    int rc = dk_data_manager_set_urls(task->data_manager, url_text, ref_text);
    DK_RESOURCE* resource = nullptr;
    // The origin resource is made only after the data manager took the new URL. If either step
    // fails, task->origin still names the previous origin.
    if (rc == 0)
        rc = dk_connect_manager_set_origin_resource(task->connect_manager, DK_FILE_INDEX_SELF, url_text, url_length,
                                                    ref_text, ref_length, &resource);
    if (rc != 0) return rc;
    if (resource) task->origin = resource;
    return dk_data_manager_set_origin_resource(task->data_manager, resource);
}

// Size, bytes and speed are those of the last update, while the CDN speed is asked for at the time
// of the call. The data manager is passed as a pointer and stays the task's.
int dk_task_get_vod_info(DK_TASK* task, DK_VOD_TASK_INFO* out) {
    std::memset(out, 0, sizeof *out);
    out->task_id = task->task_id;
    std::memcpy(out->task_key, task->task_key, sizeof out->task_key);
    out->data_manager = task->data_manager;
    out->download_task = task->task_type == 0 ? 1 : 0;
    out->failed = task->state == DK_TASK_FAILED ? 1 : 0;
    out->speed = task->figures.speed;
    out->cdn_speed = dk_task_get_cdn_speed(task);
    out->file_size = task->figures.file_size;
    out->received_bytes = task->figures.received_bytes;
    return 0;
}

void dk_task_set_last_play_end(DK_TASK* task, uint32_t seconds) { task->last_play_end = seconds; }

// --- sources for a kernel task -------------------------------------------

namespace {

DK_TASK* task_of(void* user) { return user ? static_cast<DK_QUERY_CONTEXT*>(user)->task : nullptr; }

// The task's gcid as its data manager holds it, when the task knows it.
bool task_gcid(DK_TASK* task, uint8_t out[20]) {
    // The data manager is asked only if the task counts its gcid as known; out is meaningful only
    // when this returns true.
    return task->gcid_known && task->data_manager && dk_data_manager_get_gcid(task->data_manager, out) == 1;
}

}  // namespace

int dk_task_on_server_res(void* user, const char* url, int32_t url_length, const char* ref_url, int32_t ref_length,
                          int32_t is_origin, int32_t from) {
    DK_TASK* task = task_of(user);
    // Answers that come too late, or for a task with a local origin, are dropped with 0, so the
    // query side does not see them as errors.
    if (!task || !task->connect_manager || task->lan_origin) return 0;
    if (!url || url_length <= 0) return 0;
    uint32_t ref_len = ref_url && ref_length > 0 ? static_cast<uint32_t>(ref_length) : 0;
    if (!is_origin) {
        dk_connect_manager_add_server_resource(task->connect_manager, DK_FILE_INDEX_SELF, url,
                                               static_cast<uint32_t>(url_length), ref_url, ref_len,
                                               static_cast<uint32_t>(from));
        return 0;
    }
    // Adding further servers is open to other task types, but only type 0 may have its origin
    // replaced.
    if (task->task_type != 0) return DK_ERR_BAD_TASK_KIND;
    char url_text[DK_URL_MAX] = {};
    char ref_text[DK_URL_MAX] = {};
    if (static_cast<uint32_t>(url_length) >= sizeof url_text || ref_len >= sizeof ref_text) return DK_ERR_BAD_URL;
    std::memcpy(url_text, url, static_cast<uint32_t>(url_length));
    if (ref_len) std::memcpy(ref_text, ref_url, ref_len);
    int rc = dk_data_manager_set_urls(task->data_manager, url_text, ref_text);
    DK_RESOURCE* origin = nullptr;
    if (rc == 0)
        rc = dk_connect_manager_set_origin_resource(task->connect_manager, DK_FILE_INDEX_SELF, url_text,
                                                    static_cast<uint32_t>(url_length), ref_text, ref_len, &origin);
    if (rc != 0) return rc;
    if (origin) task->origin = origin;
    return dk_data_manager_set_origin_resource(task->data_manager, origin);
}

int dk_task_on_peer_res(void* user, const char* peer_id, const uint8_t* gcid, uint32_t size_low, uint32_t size_high,
                        uint8_t capability, uint32_t ip, uint16_t tcp_port, uint16_t udp_port, uint8_t level,
                        uint8_t from) {
    DK_TASK* task = task_of(user);
    if (!task || !task->connect_manager) return -1;
    uint8_t own[20];
    // Joins the two halves of the size: high 1 and low 0 give 4294967296.
    uint64_t size = (static_cast<uint64_t>(size_high) << 32) | size_low;
    // Without a gcid the peer is taken to hold this task's file, so the task's own gcid and size
    // replace the arguments. If the task does not know its gcid either, the peer is refused with
    // -1.
    if (!gcid) {
        if (!task_gcid(task, own)) return -1;
        gcid = own;
        size = dk_data_manager_get_file_size(task->data_manager);
    }
    return dk_connect_manager_add_peer_resource(task->connect_manager, DK_FILE_INDEX_SELF, peer_id, gcid, size,
                                                capability, ip, tcp_port, udp_port, level, from);
}

int dk_task_add_resource(DK_TASK* task, const DK_TASK_RESOURCE_INFO* info) {
    if (!task || !info || !task->connect_manager) return DK_ERR_BAD_PARAM;
    int rc = 0;
    if (info->kind == DK_TASK_RES_SERVER) {
        if (!info->url || info->url_length == 0) return DK_ERR_BAD_URL;
        rc = dk_connect_manager_add_caller_server_resource(
            task->connect_manager, info->file_index, info->url, info->url_length, info->ref_url,
            info->ref_url ? info->ref_length : 0, info->cookie, info->cookie ? info->cookie_length : 0);
    } else {
        uint8_t gcid[20];
        // A peer can be added only for a known gcid. Until then it is passed over and 0 is
        // returned, so a caller cannot tell this from success.
        if (!task_gcid(task, gcid)) return 0;
        rc = dk_connect_manager_add_cdn_peer_resource(task->connect_manager, info->file_index, info->peer_id, gcid,
                                                      dk_data_manager_get_file_size(task->data_manager),
                                                      info->capability, info->ip, info->tcp_port, info->udp_port,
                                                      info->level, DK_PEER_FROM_CALLER);
    }
    // A server the manager already has counts as added, which makes repeated calls with the same
    // one harmless to the caller.
    return rc == DK_ERR_CM_SERVER_KNOWN ? 0 : rc;
}

// Changes only the state and its code. Dispatcher and queries run on until dk_task_stop, which
// then sends the failure reports.
void dk_task_set_failed(DK_TASK* task, uint32_t error) {
    task->state = DK_TASK_FAILED;
    task->error_code = error;
}

int dk_task_is_no_disk(DK_TASK* task) {
    // Other task types and tasks without a data manager answer 0.
    return task->task_type == 0 && task->data_manager
               ? static_cast<int>(dk_data_manager_is_play_only(task->data_manager))
               : 0;
}

int dk_task_is_vod_block_align(DK_TASK* task) {
    return task->task_type == 0 && task->data_manager
               ? static_cast<int>(dk_data_manager_get_block_align(task->data_manager))
               : 0;
}

// Points into the task's record, so it must not be kept beyond the task.
DK_HUB_STATS* dk_task_get_hub_stat(DK_TASK* task) { return &task->hub_stats; }
