#include "kernel/task/dk_task.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "kernel/task/dk_task_manager.h"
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

namespace {

const char kPlaceholderUrl[] = "http://127.0.0.1";
const char kLinkPrefix[] = "trovend://";
constexpr uint32_t kLinkPrefixLen = sizeof(kLinkPrefix) - 1;
constexpr uint32_t kQueryRunning = 1;  // a hub query's state word while the query is out

zs_slab* g_task_slab;
// Records taken from the pool and not yet given back: live tasks and deleted
// ones whose data file close has not come back.
uint32_t g_records_in_use;

const DK_KERNEL_DM_OPS& dm_ops() { return *dk_kernel_ops()->data_manager; }
const DK_CONNECT_MANAGER_OPS& cm_ops() { return *dk_kernel_ops()->connect_manager; }
const DK_DISPATCHER_OPS& dispatcher_ops() { return *dk_kernel_ops()->dispatcher; }
const DK_TASK_QUERY_OPS& query_ops() { return *dk_kernel_ops()->queries; }
const DK_REPORTER_OPS& reporter_ops() { return *dk_kernel_ops()->reporter; }

uint32_t now_s() {
    uint32_t now = 0;
    zs_time(&now);
    return now;
}

// Joins directory and name with one '/' into out (1024 bytes); DK_ERR_BAD_DIRECTORY when it does not fit.
int join_path(const char* dir, const char* name, const char* suffix, char* out, uint32_t size) {
    size_t dir_len = std::strlen(dir);
    const char* slash = (dir_len > 0 && dir[dir_len - 1] == '/') ? "" : "/";
    int written = std::snprintf(out, size, "%s%s%s%s", dir, slash, name, suffix);
    return (written < 0 || static_cast<uint32_t>(written) >= size) ? DK_ERR_BAD_DIRECTORY : 0;
}

// 1 when "<path>.rw" and "<path>.rw.cfg" both exist; a lone one of them is
// deleted and gives 0; DK_ERR_FILE_EXISTS when the target file itself exists.
int check_files(const char* dir, const char* name) {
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
    if (has_data && has_cfg) return 1;
    if (has_data) zs_delete_file(data_path);
    if (has_cfg) zs_delete_file(cfg_path);
    return 0;
}

int check_url(const char* url, uint32_t url_len, uint32_t ref_len) {
    if (!url || url[0] == '\0') return DK_ERR_BAD_URL;
    if (url_len >= DK_URL_MAX || std::strlen(url) != url_len || ref_len >= DK_URL_MAX) return DK_ERR_BAD_URL;
    return 0;
}

// "trovend://" + base64 of two characters, the URL and two characters.
int decode_link(const char* link, char* out) {
    char body[DK_URL_MAX];
    std::snprintf(body, sizeof body, "%s", link + kLinkPrefixLen);
    size_t len = std::strlen(body);
    if (len > 0 && body[len - 1] == '/') body[len - 1] = '\0';
    uint8_t decoded[DK_URL_MAX];
    uint32_t decoded_len = 0;
    if (zs_base64_decode(body, decoded, sizeof decoded - 1, &decoded_len) != 0) return DK_ERR_BAD_URL;
    if (decoded_len <= 4 || std::memchr(decoded, 0, decoded_len)) return DK_ERR_BAD_URL;
    std::memcpy(out, decoded + 2, decoded_len - 4);
    out[decoded_len - 4] = '\0';
    return 0;
}

void compute_key(DK_TASK* task, const char* url, const uint8_t* cid, const uint8_t* gcid) {
    zs_md5_ctx ctx;
    zs_md5_init(&ctx);
    if (url) zs_md5_update(&ctx, reinterpret_cast<const uint8_t*>(url), static_cast<uint32_t>(std::strlen(url)));
    if (cid) zs_md5_update(&ctx, cid, 20);
    if (gcid) zs_md5_update(&ctx, gcid, 20);
    std::memset(task->task_key, 0, sizeof task->task_key);
    zs_md5_final(&ctx, task->task_key);
}

int set_origin(DK_TASK* task, const char* url, const char* ref_url, const char* cookie) {
    int result = cm_ops().set_origin_resource(task->connect_manager, url, ref_url, &task->origin);
    if (result != 0) return result;
    if (cookie && std::strncmp(cookie, "Cookie:", 7) == 0) {
        result = cm_ops().set_cookie(task->origin, cookie, static_cast<uint32_t>(std::strlen(cookie)));
        if (result != 0) return result;
    }
    return dm_ops().set_origin_resource(task->data_manager, task->origin);
}

int bind_modules(DK_TASK* task) {
    int result = dm_ops().create(task, &task->data_manager);
    if (result != 0) return result;
    result = cm_ops().create(task, task->data_manager, &task->connect_manager);
    if (result == 0) result = dispatcher_ops().create(task->connect_manager, task->data_manager, &task->dispatcher);
    return result;
}

void release_modules(DK_TASK* task) {
    if (task->connect_manager) cm_ops().destroy(task->connect_manager);
    if (task->dispatcher) dispatcher_ops().destroy(task->dispatcher);
    task->connect_manager = nullptr;
    task->dispatcher = nullptr;
}

// What a creation knows before the record exists.
struct creation {
    int kind;           // creation kind after the content-URL rules
    int stored_kind;    // 0..3
    int play_task;
    int lan_origin;
    char dir[DK_DIRECTORY_MAX];
    char name[DK_FILE_NAME_LIMIT];
    char url[DK_URL_MAX];
    uint8_t cid[20];
    uint8_t gcid[20];
    uint64_t file_size;
};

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
    if (zs_parse_cid_url(c->url, 0, gcid, cid, &size, url_name) != 0) {
        c->lan_origin = zs_url_is_lan(c->url) == 1;
        return 0;
    }
    std::memcpy(c->cid, cid, 20);
    std::memcpy(c->gcid, gcid, 20);
    c->play_task = 1;
    if (c->kind == DK_TASK_CONTINUE_BY_URL) {
        if (c->name[0] == '\0') return DK_ERR_BAD_FILE_NAME;
        c->stored_kind = DK_TASK_CONTINUE_BY_CID;
        return 0;
    }
    if (c->name[0] == '\0') std::snprintf(c->name, sizeof c->name, "%s", url_name);
    c->stored_kind = DK_TASK_NEW_BY_CID;
    c->file_size = size;
    return 0;
}

int load_block_map(DK_TASK* task, const creation& c) {
    char cfg_path[DK_URL_MAX + 8];
    int result = join_path(c.dir, c.name, ".rw.cfg", cfg_path, sizeof cfg_path);
    if (result != 0) return result;
    return dm_ops().continue_from(task->data_manager, cfg_path);
}

int setup_continue_by_url(DK_TASK* task, const creation& c, const char* ref_url, const char* cookie) {
    int result = dm_ops().set_names(task->data_manager, c.name, c.dir, c.url, ref_url);
    if (result == 0) result = load_block_map(task, c);
    if (result != 0) return result;
    const char* stored_url = "";
    const char* stored_ref = "";
    dm_ops().get_urls(task->data_manager, &stored_url, &stored_ref);
    if (stored_url[0] == '\0' || std::strcmp(stored_url, kPlaceholderUrl) == 0) {
        uint8_t cid[20];
        if (dm_ops().get_cid(task->data_manager, cid) != 0 || !zs_is_cid_valid(cid)) return DK_ERR_NO_ORIGIN_URL;
        task->cid_known = 1;
        task->kind = DK_TASK_CONTINUE_BY_CID;
        return 0;
    }
    if (task->lan_origin && std::strcmp(stored_url, c.url) != 0) {
        result = dm_ops().set_urls(task->data_manager, c.url, ref_url);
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
    const char* url = c.url[0] ? c.url : kPlaceholderUrl;
    int result = dm_ops().set_names(task->data_manager, c.name, c.dir, url, nullptr);
    if (result == 0) result = load_block_map(task, c);
    if (result != 0) return result;
    uint8_t stored[20];
    if (dm_ops().get_cid(task->data_manager, stored) != 0 || !zs_is_cid_valid(stored) ||
        !zs_is_cid_equal(stored, c.cid))
        return DK_ERR_CID_MISMATCH;
    task->cid_known = 1;
    uint8_t gcid[20];
    if (dm_ops().get_gcid(task->data_manager, gcid) == 0 && zs_is_cid_valid(gcid)) {
        task->gcid_known = 1;
    } else if (zs_is_cid_valid(c.gcid)) {
        result = dm_ops().set_gcid(task->data_manager, c.gcid);
        if (result != 0) return result;
        task->gcid_known = 1;
    }
    return dm_ops().set_extra(task->data_manager, cookie, cookie_len);
}

int setup_new_by_cid(DK_TASK* task, const creation& c, const char* given_url, const char* cookie,
                     uint32_t cookie_len) {
    task->kind = DK_TASK_NEW_BY_CID;
    const char* url = (task->created_kind == DK_TASK_NEW_BY_URL && given_url) ? given_url : kPlaceholderUrl;
    int result = dm_ops().set_names(task->data_manager, c.name, c.dir, url, nullptr);
    if (result == 0) result = dm_ops().set_cid(task->data_manager, c.cid);
    if (result != 0) return result;
    task->cid_known = 1;
    if (zs_is_cid_valid(c.gcid)) {
        if ((result = dm_ops().set_gcid(task->data_manager, c.gcid)) != 0) return result;
        task->gcid_known = 1;
    }
    if (c.file_size != 0 && (result = dm_ops().set_file_size(task->data_manager, c.file_size)) != 0) return result;
    return dm_ops().set_extra(task->data_manager, cookie, cookie_len);
}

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

int dk_task_module_init() {
    if (g_task_slab) return 0;
    g_records_in_use = 0;
    return zs_create_slab(sizeof(DK_TASK), DK_TASK_POOL_SIZE, 0, &g_task_slab);
}

int dk_task_module_uninit() {
    if (!g_task_slab) return 0;
    int result = zs_destroy_slab(g_task_slab);
    g_task_slab = nullptr;
    return result;
}

int dk_task_check_args(int* kind, const char* dir, uint32_t dir_len, const char* name, uint32_t name_len,
                       const char* url, uint32_t url_len, uint32_t ref_len, const uint8_t* cid) {
    if (!kind) return DK_ERR_BAD_PARAM;
    if (!dir || dir_len == 0 || dir_len >= DK_DIRECTORY_MAX || ::strnlen(dir, dir_len) < dir_len) return DK_ERR_BAD_DIRECTORY;
    bool has_name = name && name[0] != '\0';
    if (has_name) {
        if (std::strlen(name) != name_len || name_len >= DK_FILE_NAME_LIMIT || !zs_is_valid_file_name(name))
            return DK_ERR_BAD_FILE_NAME;
        int files = check_files(dir, name);
        if (files == 1) {
            if (*kind == DK_TASK_CONTINUE_BY_URL) {
                if (!url || std::strlen(url) != url_len || url_len >= DK_URL_MAX || ref_len >= DK_URL_MAX)
                    return DK_ERR_BAD_URL;
            } else if (*kind == DK_TASK_NEW_BY_GCID) {
                *kind = DK_TASK_CONTINUE_BY_CID;
                return 0;
            }
        } else if (files == 0) {
            if (*kind == DK_TASK_CONTINUE_BY_URL || *kind == DK_TASK_CONTINUE_BY_CID) return DK_ERR_NOTHING_TO_CONTINUE;
            if (*kind != DK_TASK_NEW_BY_URL && *kind != DK_TASK_NEW_BY_CID && *kind != DK_TASK_NEW_BY_GCID)
                return DK_ERR_BAD_TASK_KIND;
        } else {
            return files;
        }
    }
    switch (*kind) {
        case DK_TASK_NEW_BY_URL:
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

int dk_task_create(DK_TASK** out, int kind, const char* dir, uint32_t dir_len, const char* name, uint32_t name_len,
                   const char* url, uint32_t url_len, const char* ref_url, uint32_t ref_len, const char* cookie,
                   uint32_t cookie_len, const uint8_t* cid, uint64_t file_size, const uint8_t* gcid) {
    if (!out) return DK_ERR_BAD_PARAM;
    int checked_kind = kind;
    int result = dk_task_check_args(&checked_kind, dir, dir_len, name, name_len, url, url_len, ref_len, cid);
    if (result != 0) return result;

    creation c = {};
    c.kind = checked_kind;
    c.stored_kind = checked_kind == DK_TASK_NEW_BY_GCID ? DK_TASK_NEW_BY_CID : checked_kind;
    c.play_task = checked_kind == DK_TASK_NEW_BY_GCID;
    c.file_size = file_size;
    std::snprintf(c.dir, sizeof c.dir, "%.*s", static_cast<int>(dir_len), dir);
    if (dir_len == DK_DIRECTORY_MAX - 1 && c.dir[dir_len - 1] != '/') return DK_ERR_BAD_DIRECTORY;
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
    g_records_in_use++;
    std::memset(task, 0, sizeof *task);
    task->query_context = {task, -1};
    task->created_kind = static_cast<uint32_t>(kind);
    task->lan_origin = static_cast<uint32_t>(c.lan_origin);
    result = bind_modules(task);
    if (result != 0) {
        release_modules(task);
        if (task->data_manager) {
            dm_ops().stop(task->data_manager);
        } else {
            g_records_in_use--;
            zs_slab_free(g_task_slab, task);
        }
        return result;
    }
    compute_key(task, (kind == DK_TASK_NEW_BY_URL || kind == DK_TASK_CONTINUE_BY_URL) ? url : nullptr,
                zs_is_cid_valid(c.cid) ? c.cid : nullptr, zs_is_cid_valid(c.gcid) ? c.gcid : nullptr);
    task->kind = static_cast<uint32_t>(c.stored_kind);

    switch (c.stored_kind) {
        case DK_TASK_NEW_BY_URL:
            result = dm_ops().set_names(task->data_manager, c.name, c.dir, c.url, ref_url);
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
    if (result == 0 && kind == DK_TASK_NEW_BY_GCID) {
        result = dm_ops().set_vod_range_mode(task->data_manager, 1);
        if (result == 0) result = dk_task_set_cdn_use(task, 1);
    }
    if (result != 0) {
        release_modules(task);
        dm_ops().stop(task->data_manager);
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
    for (uint32_t state : {task->shub_state, task->phub_state, task->tracker_state, task->cdn_manager_state,
                           task->cdn_host1_state, task->cdn_host2_state})
        if (state == kQueryRunning) return true;
    return false;
}

}  // namespace

int dk_task_start(DK_TASK* task) {
    if (task->state != DK_TASK_CREATED) return DK_ERR_NOT_CREATED_STATE;
    task->figures.start_time = now_s();
    task->last_active = task->figures.start_time;
    if (task->figures.file_size == 0 || task->figures.received_bytes != task->figures.file_size) {
        int result = dispatcher_ops().start(task->dispatcher);
        if (result != 0) return result;
        result = query_ops().start_queries(task);
        if (result != 0) {
            dispatcher_ops().stop(task->dispatcher);
            return result;
        }
    }
    task->state = DK_TASK_RUNNING;
    return 0;
}

int dk_task_update(DK_TASK* task) {
    if (task->state != DK_TASK_RUNNING && task->state != DK_TASK_WAIT_PLAY) return DK_ERR_BAD_TASK_STATE;
    int dm_state = dm_ops().get_state(task->data_manager);
    switch (dm_state) {
        case DK_DM_STATE_FINISHED: task->state = DK_TASK_FINISHED; break;
        case DK_DM_STATE_WAIT_PLAY: task->state = DK_TASK_WAIT_PLAY; break;
        case DK_DM_STATE_RUNNING: task->state = DK_TASK_RUNNING; task->error_code = 0; break;
        default: task->state = DK_TASK_FAILED; task->error_code = static_cast<uint32_t>(dm_state); break;
    }
    DK_DATA_PROGRESS progress = {};
    dm_ops().get_progress(task->data_manager, &progress);
    DK_TASK_RUNNING_FIGURES& f = task->figures;
    f.percent = progress.percent;
    f.file_size = progress.file_size;
    f.received_bytes = progress.received_bytes;
    f.written_bytes = progress.written_bytes;
    f.reserved = 0;

    uint32_t now = now_s();
    if (task->state == DK_TASK_RUNNING) {
        if ((task->file_state == 0 && f.received_bytes > 0) || (f.file_size != 0 && f.written_bytes == f.file_size)) {
            cm_ops().clear_idle(task->connect_manager);
        } else if (cm_ops().is_idle(task->connect_manager) == 1 && (f.written_bytes < f.file_size || f.file_size == 0) &&
                   !query_running(task)) {
            task->state = DK_TASK_FAILED;
            task->error_code = DK_TASK_ERR_IDLE;
        }
    }
    if (task->state == DK_TASK_RUNNING && task->lan_origin) {
        int last_error = task->origin ? cm_ops().get_last_error(task->origin) : 0;
        if (f.speed != 0 || dk_kernel_ops()->vod->active_count() != 0) {
            task->last_active = now;
        } else if (now - task->last_active > 299 && last_error != 0) {
            task->state = DK_TASK_FAILED;
            task->error_code = static_cast<uint32_t>(last_error);
        }
    }
    int result = cm_ops().update_running_figures(task);
    if (result != 0) return result;
    if (task->state == DK_TASK_RUNNING && !dm_ops().get_vod_range_mode(task->data_manager)) update_cdn_use(task);
    if (task->state == DK_TASK_FINISHED || task->state == DK_TASK_FAILED) {
        task->report_words[0] = task->report_words[1] = 0;
        task->insert_sent = 0;
        if (f.peer_speed != 0 && task->reported_level != 1) task->reported_level = 1;
        if (task->error_code == DK_TASK_ERR_IDLE) task->error_code = dk_task_fail_code(task);
    }
    if ((task->state == DK_TASK_RUNNING || task->state == DK_TASK_WAIT_PLAY) && f.file_size != 0) {
        if (f.received_bytes >= f.file_size) {
            bool complete = f.written_bytes >= f.file_size &&
                            (task->state == DK_TASK_WAIT_PLAY || dm_ops().cfg_missing(task->data_manager) == 1);
            f.received_bytes = complete ? f.file_size : f.file_size - 1;
        }
        if (f.written_bytes > f.file_size) f.written_bytes = f.file_size;
    }
    return 0;
}

uint32_t dk_task_fail_code(DK_TASK* task) {
    uint32_t code = task->flags | DK_TASK_FLAG_FAIL_CODE;
    int encap = 0;
    zs_settings_get_int("p2p.http_encap_state", &encap);
    if (encap == 2) code += DK_TASK_FLAG_HTTP_ENCAP;
    DK_RESOURCE_COUNTS counts = {};
    cm_ops().count_resources(task->connect_manager, &counts);
    if (task->origin) {
        code += static_cast<uint32_t>(cm_ops().get_last_error(task->origin)) & 0xFFFFu;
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

int dk_task_stop(DK_TASK* task) {
    if (task->state == DK_TASK_STOPPED) return DK_ERR_BAD_TASK_STATE;
    if (!dm_ops().get_vod_range_mode(task->data_manager)) {
        if (static_cast<int32_t>(now_s() - task->last_play_end) > 10) {
            int32_t play_stat[DK_VOD_REPORT_WORDS] = {};
            reporter_ops().report_task_stat(task, play_stat);
        }
    }
    query_ops().cancel_queries(task);
    dispatcher_ops().stop(task->dispatcher);
    if (task->state == DK_TASK_FAILED) {
        reporter_ops().report_dl_fail(task);
        reporter_ops().report_emb_dl_fail(task);
    } else if (task->state == DK_TASK_WAIT_PLAY || task->state == DK_TASK_FINISHED) {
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

int dk_task_destroy(DK_TASK* task) {
    release_modules(task);
    task->origin = nullptr;
    dm_ops().stop(task->data_manager);
    return DK_ERR_TASK_DELETED;
}

int dk_task_get_file_name(DK_TASK* task, char* buffer, uint32_t* in_out_len) {
    const char* name = nullptr;
    if (dm_ops().get_file_name(task->data_manager, &name) != 0 || !name || name[0] == '\0') return DK_ERR_BAD_FILE_NAME;
    uint32_t len = static_cast<uint32_t>(std::strlen(name));
    if (len < *in_out_len) {
        std::memset(buffer, 0, *in_out_len);
        std::memcpy(buffer, name, len);
        return 0;
    }
    *in_out_len = len + 1;
    return DK_ERR_BUFFER_TOO_SMALL;
}

int dk_task_get_cid(DK_TASK* task, uint8_t out[20]) {
    return dm_ops().get_cid(task->data_manager, out) == 0 ? 0 : DK_ERR_NO_CID;
}

int dk_task_set_cdn_use(DK_TASK* task, int on) { return cm_ops().set_cdn_mode(task->connect_manager, -1, on); }

int dk_task_set_only_origin(DK_TASK* task, int on) {
    if (task->kind != DK_TASK_NEW_BY_URL) return 0;
    int was_set = cm_ops().is_only_origin(task->connect_manager);
    int result = cm_ops().set_only_origin(task->connect_manager, on);
    if (result != 0) return result;
    return was_set ? query_ops().start_queries(task) : 0;
}

int dk_task_has_gcid(DK_TASK* task, const uint8_t gcid[20]) {
    if (!task->gcid_known) return 0;
    uint8_t own[20];
    if (dm_ops().get_gcid(task->data_manager, own) == 0 && zs_is_cid_equal(own, gcid)) return 1;
    return dm_ops().calc_gcid(task->data_manager, own) == 0 && zs_is_cid_equal(own, gcid) ? 1 : 0;
}

int dk_task_size_query_running(DK_TASK* task) {
    return task && !task->shub_knew_file && task->shub_state == kQueryRunning ? 1 : 0;
}

void dk_task_on_file_state(DK_TASK* task, int ok) { task->file_state = ok == 1 ? 1 : 2; }

void dk_task_on_files_closed(DK_TASK* task) {
    if (g_records_in_use > 0) g_records_in_use--;
    zs_slab_free(g_task_slab, task);
}

uint32_t dk_task_records_in_use() { return g_records_in_use; }

void dk_task_set_no_insert_report(DK_TASK* task) {
    if (!task->no_insert_report) task->no_insert_report = 1;
}

uint32_t dk_task_get_cdn_speed(DK_TASK* task) { return cm_ops().get_cdn_speed(task->connect_manager); }
