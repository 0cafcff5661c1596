/*
 * Decides when a download task asks the hubs for its file's identity and sources, and what it does
 * with their answers. A start asks shub by cid or, without one, by origin URL; the answer can
 * supply size, cid, gcid and a hash list, and a gcid is what opens the peer and CDN queries. One
 * state word per hub in the task ties the steps together: shub, phub and tracker answers count
 * only while theirs reads running. Two timers, started by the first answers, repeat the queries.
 * Kernel calls go through g_env, and registration must come before the kernel starts.
 */
#include "p2p/dk_res_query_policy.h"

#include <cstring>

#include "kernel/sources/dk_connect_manager.h"
#include "kernel/sources/dk_connect_tick.h"
#include "kernel/data/dk_data_manager.h"
#include "kernel/dk_interface.h"
#include "kernel/task/dk_task.h"
#include "p2p/dk_cdn_query.h"
#include "p2p/dk_hub_client.h"
#include "p2p/dk_hub_query.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_charset.h"
#include "platform/zs_id.h"
#include "platform/zs_inet.h"
#include "platform/zs_settings.h"
#include "platform/zs_thread.h"
#include "platform/zs_url.h"

namespace {

// ---- default environment: the kernel modules ----


uint32_t default_now_ms() {
    uint32_t now = 0;
    zs_time_ms(&now);
    return now;
}
uint32_t default_dm_state(DK_DATA_MANAGER* dm) { return dk_data_manager_get_state(dm); }
// Any return other than exactly 1 becomes 0, so callers can test the result as a plain yes or no
// before they read the buffer.
int default_get_cid(DK_DATA_MANAGER* dm, uint8_t out[20]) { return dk_data_manager_get_cid(dm, out) == 1 ? 1 : 0; }
int default_get_gcid(DK_DATA_MANAGER* dm, uint8_t out[20]) { return dk_data_manager_get_gcid(dm, out) == 1 ? 1 : 0; }
int default_set_cid(DK_DATA_MANAGER* dm, const uint8_t cid[20]) { return dk_data_manager_set_cid(dm, cid); }
int default_set_gcid(DK_DATA_MANAGER* dm, const uint8_t gcid[20]) { return dk_data_manager_set_gcid(dm, gcid); }
uint64_t default_file_size(DK_DATA_MANAGER* dm) {
    DK_DATA_PROGRESS progress{};
    // A failed progress call reads as size 0, which take_shub_answer treats as "size not known
    // yet".
    return dk_data_manager_get_progress(dm, &progress) == 0 ? progress.file_size : 0;
}
int default_get_urls(DK_DATA_MANAGER* dm, const char** url, const char** ref_url) {
    dk_data_manager_get_origin_url(dm, url);
    dk_data_manager_get_ref_url(dm, ref_url);
    // Callers get an empty string in place of null; origin_urls then turns an empty URL into
    // DK_ERR_NO_ORIGIN_URL.
    if (!*url) *url = "";
    if (!*ref_url) *ref_url = "";
    return 0;
}
int default_can_add_cdn(DK_CONNECT_MANAGER* cm) { return dk_connect_manager_can_add_cdn_res(cm, -1); }
int default_need_servers(DK_CONNECT_MANAGER* cm) { return dk_connect_manager_need_more_server_res(cm, -1); }
int default_need_peers(DK_CONNECT_MANAGER* cm) { return dk_connect_manager_need_more_peer_res(cm, -1); }
int default_add_cdn_peer(DK_CONNECT_MANAGER* cm, const uint8_t gcid[20], uint64_t file_size, uint32_t ip,
                         uint32_t tcp_port) {
    return dk_connect_manager_add_cdn_peer_resource(cm, -1, nullptr, gcid, file_size, 0, ip, tcp_port, 0, 0, 2);
}
int default_add_cdn_server(DK_CONNECT_MANAGER* cm, const char* url, uint32_t url_length) {
    return dk_connect_manager_add_cdn_server_resource(cm, -1, url, url_length, "", 0);
}

// Filled by position: the entries must stay in the field order of DK_QUERY_ENV. Two neighbours of
// the same signature, such as the cid and gcid getters, could be swapped without a compile error.
const DK_QUERY_ENV kDefaultEnv = {
    default_now_ms,
    default_dm_state,
    default_get_cid,
    default_get_gcid,
    default_set_cid,
    default_set_gcid,
    default_file_size,
    default_get_urls,
    dk_data_manager_confirm_size,
    dk_data_manager_set_file_suffix,
    dk_data_manager_is_data_reset,
    dk_data_manager_is_hash_list_valid,
    dk_data_manager_set_hash_list,
    dk_connect_manager_can_add_resource,
    default_can_add_cdn,
    default_need_servers,
    default_need_peers,
    dk_connect_tick,
    default_add_cdn_peer,
    default_add_cdn_server,
    dk_task_set_failed,
    dk_task_set_only_origin,
};

const DK_QUERY_ENV* g_env = &kDefaultEnv;

int setting(const char* key, int fallback) {
    // Loaded with the fallback first, because the getter's return value is not looked at: a call
    // that writes nothing leaves the fallback in place.
    int value = fallback;
    zs_settings_get_int(key, &value);
    return value;
}

uint8_t bonus_setting() { return static_cast<uint8_t>(setting(DK_QUERY_KEY_BONUS, DK_QUERY_BONUS_DEFAULT)); }

uint32_t interval_setting(const char* key) {
    const int value = setting(key, DK_QUERY_RETRY_INTERVAL_MS);
    // Zero and negative settings fall back to the default, so a timer is not started with an
    // interval of 0 or with a negative one cast to a huge value.
    return value > 0 ? static_cast<uint32_t>(value) : DK_QUERY_RETRY_INTERVAL_MS;
}

// The hub queries carry the address of the task's query_context as their user pointer, and this
// gets back to the task from it. The timers differ: their user_data is the task itself.
DK_TASK* task_of(void* user) {
    return user == nullptr ? nullptr : static_cast<DK_QUERY_CONTEXT*>(user)->task;
}

// A hub without a host setting is never asked: its query ends as not applicable.
bool not_configured(int rc) { return rc == DK_HUB_ERR_NOT_CONFIGURED; }

bool dm_running(DK_TASK* task) { return g_env->dm_state(task->data_manager) == DK_DM_STATE_RUNNING; }

// Answer time of one query into its statistics.
void count_answer(DK_HUB_QUERY_STAT* stat, uint32_t start, bool failed) {
    // The unsigned subtraction survives a wrap of the millisecond clock: start 0xFFFFFFF0 and now
    // 0x10 give 32. A clock that stepped back gives a negative value, which counts as 0.
    const int32_t elapsed = static_cast<int32_t>(g_env->now_ms() - start);
    const uint32_t d = elapsed < 0 ? 0 : static_cast<uint32_t>(elapsed);
    if (d > stat->longest) stat->longest = d;
    if (stat->shortest == 0 || d < stat->shortest) stat->shortest = d;
    // Running mean over answers and failures together. The counters go up only afterwards, so seen
    // leaves out the current reply: average 100 over 3 replies and a new one of 200 ms give (200 +
    // 300) / 4 = 125. The product is 64-bit so that it can't overflow.
    const uint64_t seen = static_cast<uint64_t>(stat->answers) + stat->failures;
    stat->average = static_cast<uint32_t>((d + static_cast<uint64_t>(stat->average) * seen) / (seen + 1));
    if (failed) ++stat->failures;
    else ++stat->answers;
}

int shub_by_content(DK_TASK* task, const uint8_t cid[20], uint64_t size, bool with_gcid, const uint8_t gcid[20],
                    uint8_t bonus) {
    // A sequence number is used up by the attempt itself, also when the query then fails to start.
    const uint32_t sequence = task->query_sequence++;
    if (with_gcid)
        return dk_res_query_shub_by_cid(&task->query_context, dk_res_query_policy_on_shub_reply, cid, size, 1, gcid,
                                        DK_QUERY_MODE, DK_QUERY_MAX_RESOURCES, bonus, static_cast<int32_t>(sequence),
                                        0);
    // Without a gcid the placeholder goes out and the gcid argument is not read, so callers may
    // pass null or a buffer they never filled.
    return dk_res_query_shub_by_cid(&task->query_context, dk_res_query_policy_on_shub_reply, cid, size, 0,
                                    DK_QUERY_PLACEHOLDER_ORIGIN, DK_QUERY_MODE, DK_QUERY_MAX_RESOURCES, bonus,
                                    static_cast<int32_t>(sequence), 0);
}

int shub_by_url(DK_TASK* task, const char* url, const char* ref_url, uint8_t bonus) {
    const uint32_t sequence = task->query_sequence++;
    return dk_res_query_shub_by_url(&task->query_context, dk_res_query_policy_on_shub_reply, url,
                                    ref_url ? ref_url : "", DK_QUERY_MODE, DK_QUERY_MAX_RESOURCES, bonus,
                                    static_cast<int32_t>(sequence));
}

// Succeeds only with a non-empty URL. The referring URL is optional and may come back null or
// empty; shub_by_url turns null into an empty string.
int origin_urls(DK_TASK* task, const char** url, const char** ref_url) {
    *url = nullptr;
    *ref_url = nullptr;
    if (g_env->dm_get_urls(task->data_manager, url, ref_url) != 0 || *url == nullptr || (*url)[0] == '\0')
        return DK_ERR_NO_ORIGIN_URL;
    return 0;
}

// A non-zero id means the timer is running, so repeated calls are harmless and each answer handler
// can call this without checking. The interval setting is read only at a real start; a changed
// setting takes effect after the timer was cancelled and started again. A timer that can't be
// started fails the task.
void start_repeating(uint32_t* timer, const char* interval_key, zs_op_callback callback, DK_TASK* task) {
    if (*timer != 0) return;
    const int rc = zs_start_timer(callback, -1, interval_setting(interval_key), 0, task, timer);
    if (rc != 0) {
        *timer = 0;
        g_env->task_set_failed(task, static_cast<uint32_t>(rc));
    }
}

void start_peer_timer(DK_TASK* task) {
    start_repeating(&task->peer_timer, DK_QUERY_KEY_PEER_INTERVAL, dk_res_query_policy_on_peer_timer, task);
}

// Clearing the id does two jobs: start_repeating may start a new timer, and a late firing of the
// old one no longer matches the id in the timer callbacks and is ignored.
void cancel_timer(uint32_t* timer) {
    if (*timer != 0) zs_cancel_timer(*timer);
    *timer = 0;
}

// One conversion of the URL text; 0 when it produced something.
int convert(int which, const char* url, char* out) {
    const int length = static_cast<int>(std::strlen(url));
    // In: the room in out less one byte, kept for the NUL. Out: the bytes produced, which is where
    // the NUL goes.
    int size = DK_QUERY_URL_SIZE - 1;
    int rc = -1;
    switch (which) {
        case 0: rc = zs_gbk_to_utf8(url, length, out, &size); break;
        case 1: rc = zs_big5_to_utf8(url, length, out, &size); break;
        default: rc = zs_utf8_to_gbk(url, length, out, &size); break;
    }
    // An empty result counts as a failure, so that no query is sent for an empty URL.
    if (rc != 0 || size <= 0) return -1;
    out[size] = '\0';
    return 0;
}

// The conversions in their order and the step each one leaves behind.
constexpr uint32_t kConversionStep[3] = {2, 3, 4};

// Tries the conversions in order from first on and leaves in *step the place where the next call
// resumes. From first = 0, if the GBK conversion fails and the Big5 one works, *step becomes 3 and
// the next call begins with UTF-8 to GBK. When none works, *step is 5, from which nothing more is
// tried.
int convert_from(int first, uint32_t* step, const char* url, char* out) {
    for (int which = first; which < 3; ++which) {
        if (convert(which, url, out) == 0) {
            *step = kConversionStep[which];
            return 0;
        }
    }
    *step = 5;
    return -1;
}

// CDN answers: the state word of each hub type.
uint32_t* cdn_state(DK_TASK* task, int32_t hub_type) {
    switch (hub_type) {
        case DK_QUERY_HUB_CDN_MANAGER: return &task->cdn_manager_state;
        case DK_QUERY_HUB_CDN_HOST_1: return &task->cdn_host1_state;
        // Any other hub type lands on the second host's word, so a new CDN hub needs its own case
        // here.
        default: return &task->cdn_host2_state;
    }
}

// Called several times for one query: once per URL with last at 0, then once with last set or with
// an error. The state stays as it is between URLs; only the closing call changes it, ticks the
// connect manager on success and starts the peer timer.
int on_cdn_url(int32_t hub_type, int32_t error, void* user, int32_t failed, int32_t last, const char* text,
               int32_t number) {
    DK_TASK* task = task_of(user);
    if (task == nullptr) return DK_ERR_BAD_TASK_KIND;
    uint32_t* state = cdn_state(task, hub_type);
    if (!dm_running(task)) {
        *state = DK_QUERY_ENDED;
        return 0;
    }
    if (error != 0 || failed != 0) {
        *state = DK_QUERY_FAILED;
    } else if (!last) {
        // A null text or a length of 0 or less adds nothing, but the list goes on.
        if (text != nullptr && number > 0)
            g_env->cm_add_cdn_server(task->connect_manager, text, static_cast<uint32_t>(number));
        return 0;
    } else {
        *state = DK_QUERY_ANSWERED;
        g_env->cm_tick(task->connect_manager);
    }
    start_peer_timer(task);
    return 0;
}

typedef int (*cdn_query_fn)(int32_t, const uint8_t*, uint32_t, uint32_t, dk_cdn_query_callback, void*);

struct CdnQuery {
    int32_t hub_type;
    cdn_query_fn query;
    dk_cdn_query_callback callback;
};

// The first query's callback expects an address and a port, the other two expect URL texts, so
// query and callback of a row belong together.
const CdnQuery kCdnQueries[3] = {
    {DK_QUERY_HUB_CDN_MANAGER, dk_res_query_cdn_common, dk_res_query_policy_on_cdn_reply},
    {DK_QUERY_HUB_CDN_HOST_1, dk_res_query_cdn_flv, dk_res_query_policy_on_cdn_url_reply},
    {DK_QUERY_HUB_CDN_HOST_2, dk_res_query_cdn_flv2, dk_res_query_policy_on_cdn_url2_reply},
};

struct RunningQuery {
    uint32_t DK_TASK::*state;
    int32_t hub_type;
};

// Both the cancel and the LAN shortcut in dk_res_query_policy_start_queries walk this table. A hub
// missing here would keep its running state, and its query would stay out after the task's cancel.
const RunningQuery kQueries[] = {
    {&DK_TASK::shub_state, DK_QUERY_HUB_SHUB},
    {&DK_TASK::phub_state, DK_QUERY_HUB_PHUB},
    {&DK_TASK::partner_state, DK_QUERY_HUB_PARTNER},
    {&DK_TASK::tracker_state, DK_QUERY_HUB_TRACKER},
    {&DK_TASK::cdn_manager_state, DK_QUERY_HUB_CDN_MANAGER},
    {&DK_TASK::cdn_host1_state, DK_QUERY_HUB_CDN_HOST_1},
    {&DK_TASK::cdn_host2_state, DK_QUERY_HUB_CDN_HOST_2},
};

// Shub answer, found: take the file's identity from it.
void take_shub_answer(DK_TASK* task, uint64_t size, const uint8_t* cid, const uint8_t* gcid, int32_t level,
                      const uint8_t* hashes, int32_t hash_length, int32_t block_size, const char* suffix,
                      int32_t control_value) {
    DK_DATA_MANAGER* dm = task->data_manager;
    const uint64_t known = g_env->dm_file_size(dm);
    // A known size that differs means the answer describes another file. Nothing is taken from it,
    // neither ids nor hashes, and the data manager is asked to confirm the size it has.
    if (known != 0 && known != size) {
        task->shub_state = DK_QUERY_FAILED;
        const int rc = g_env->dm_confirm_size(dm);
        if (rc != 0) g_env->task_set_failed(task, static_cast<uint32_t>(rc));
        return;
    }
    task->shub_knew_file = 1;
    // Done once per task, at the first answer with a size: later answers find size_from_shub set.
    // figures.file_size gets the full 64 bits, unless it already has a value.
    if (size != 0 && task->size_from_shub == 0) {
        // The task keeps a 32-bit word; a size past it is held at its top.
        task->size_from_shub = size > 0xFFFFFFFFULL ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
        if (task->figures.file_size == 0) task->figures.file_size = size;
        if (size > DK_QUERY_ONLY_ORIGIN_SIZE) {
            // The state reads running just for the next call: should it lead back into
            // dk_res_query_policy_start_queries, that returns at once and no second shub query
            // goes out.
            task->shub_state = DK_QUERY_RUNNING;
            g_env->task_set_only_origin(task, 0);
            task->shub_state = DK_QUERY_ANSWERED;
        }
    }
    task->shub_level = static_cast<uint32_t>(level);
    task->reported_level = static_cast<uint32_t>(level);
    if (suffix != nullptr && suffix[0] != '\0') g_env->dm_set_file_suffix(dm, suffix);
    task->figures.shub_control = static_cast<uint32_t>(control_value);
    task->flags |= DK_TASK_FLAG_SHUB_USED;
    // While the data manager reports a reset, the level and suffix above are kept, but no ids or
    // hashes are handed over and no peer query starts.
    if (g_env->dm_is_data_reset(dm)) return;

    // An id is taken once and its flag set only when the data manager accepted it.
    // dk_res_query_policy_on_peer_timer needs both flags before it asks again.
    if (cid != nullptr && zs_is_cid_valid(cid) && !task->cid_known) {
        if (g_env->dm_set_cid(dm, cid) == 0) task->cid_known = 1;
    }
    if (gcid != nullptr && zs_is_cid_valid(gcid) && !task->gcid_known) {
        if (g_env->dm_set_gcid(dm, gcid) == 0) task->gcid_known = 1;
    }
    // hash_length is in bytes and a hash has 20: 60 bytes are 3 hashes, less than 20 are no list.
    // A valid list already in place is not replaced.
    if (hashes != nullptr && hash_length >= 20 && !g_env->dm_is_hash_list_valid(dm)) {
        const int rc = g_env->dm_set_hash_list(dm, static_cast<uint32_t>(level), hashes,
                                               static_cast<uint32_t>(hash_length) / 20,
                                               static_cast<uint32_t>(block_size), size);
        if (rc != 0) {
            g_env->task_set_failed(task, static_cast<uint32_t>(rc));
            return;
        }
    }
    if (g_env->cm_can_add_resource() && g_env->cm_need_more_peer_res(task->connect_manager)) {
        // Both ids are read back from the data manager rather than taken from the answer, since it
        // may have refused one or held it from before. If either is missing, no peer query starts.
        uint8_t have_cid[20], have_gcid[20];
        if (g_env->dm_get_cid(dm, have_cid) && g_env->dm_get_gcid(dm, have_gcid))
            dk_res_query_policy_start_peer_queries(task, have_cid, have_gcid, size, bonus_setting());
    }
    g_env->cm_tick(task->connect_manager);
}

// Shub answer, not found or without gcid: ask again by another encoding of the URL.
void ask_shub_again(DK_TASK* task) {
    uint8_t cid[20];
    // Another encoding helps only a lookup by URL. With a cid the query went by content, so a miss
    // goes straight to the failure branch at the end.
    if (!g_env->dm_get_cid(task->data_manager, cid) && task->url_encoding_step <= DK_QUERY_LAST_ENCODING_STEP) {
        const char* url = nullptr;
        const char* ref_url = nullptr;
        if (origin_urls(task, &url, &ref_url) != 0) {
            g_env->task_set_failed(task, DK_ERR_NO_ORIGIN_URL);
            return;
        }
        char encoded[DK_QUERY_URL_SIZE];
        if (dk_res_query_policy_next_url_encoding(&task->url_encoding_step, url, encoded) == 0) {
            // The reply handler had set the state to answered. It must read running again, or the
            // next answer would be dropped.
            task->shub_state = DK_QUERY_RUNNING;
            if (!task->play_task) {
                task->hub_stats.shub_start = g_env->now_ms();
                const int rc = shub_by_url(task, encoded, ref_url, bonus_setting());
                if (not_configured(rc)) task->shub_state = DK_QUERY_ENDED;
                else if (rc != 0) g_env->task_set_failed(task, static_cast<uint32_t>(rc));
            }
            return;
        }
    }
    // Reached when the cid is known or no encoding is left. The task itself goes on, unless the
    // size can't be confirmed.
    task->shub_state = DK_QUERY_FAILED;
    const int rc = g_env->dm_confirm_size(task->data_manager);
    if (rc != 0) g_env->task_set_failed(task, static_cast<uint32_t>(rc));
}

// Common end of the phub and tracker queries; the member pointers pick the hub's state word,
// statistics, start time and answered mark. The sources themselves don't come through here.
int peer_answer(void* user, int32_t result, uint32_t DK_TASK::*state, DK_HUB_QUERY_STAT DK_HUB_STATS::*stat,
                uint32_t DK_HUB_STATS::*start, uint32_t DK_TASK::*answered, uint32_t flag) {
    DK_TASK* task = task_of(user);
    if (task == nullptr) return DK_ERR_BAD_TASK_KIND;
    if (!dm_running(task)) {
        task->*state = DK_QUERY_ENDED;
        return 0;
    }
    // An answer after a cancel, or a second one to the same query, is dropped before it can reach
    // the statistics.
    if (task->*state != DK_QUERY_RUNNING) return -1;
    count_answer(&(task->hub_stats.*stat), task->hub_stats.*start, result != 0);
    if (result != 0) {
        task->*state = DK_QUERY_FAILED;
    } else {
        task->*answered = 1;
        task->flags |= flag;
        task->*state = DK_QUERY_ANSWERED;
        g_env->cm_tick(task->connect_manager);
    }
    // Started after a failure too: the timer is what asks the hub again.
    start_peer_timer(task);
    return 0;
}

// ---- the kernel's table ----

int ops_timeout_check() {
    dk_res_query_timeout_check();
    return 0;
}

}  // namespace

// The pointer is kept, not the table, so a replacement must stay alive until another one or null
// is set.
void dk_query_set_env(const DK_QUERY_ENV* env) { g_env = env ? env : &kDefaultEnv; }

// A known cid leads to a query by content, whatever the task's kind; otherwise the origin URL is
// used. Returns 0 also when nothing is asked (already running, LAN origin, play task without cid,
// hub not set). An error means that the cid or URL is missing or that the query could not start.
int dk_res_query_policy_start_queries(DK_TASK* task) {
    if (task->shub_state == DK_QUERY_RUNNING) return 0;
    if (task->lan_origin) {
        for (const RunningQuery& q : kQueries) task->*(q.state) = DK_QUERY_ENDED;
        return 0;
    }
    const uint8_t bonus = bonus_setting();
    DK_DATA_MANAGER* dm = task->data_manager;
    uint8_t cid[20] = {}, gcid[20] = {};
    const bool cid_known = g_env->dm_get_cid(dm, cid) != 0;
    const char* url = nullptr;
    const char* ref_url = nullptr;
    const bool by_content = cid_known;
    if (task->kind == DK_TASK_NEW_BY_CID || task->kind == DK_TASK_CONTINUE_BY_CID) {
        if (!cid_known) return DK_ERR_CID_MISMATCH;
    } else if (task->kind == DK_TASK_CONTINUE_BY_URL || !cid_known) {
        const int rc = origin_urls(task, &url, &ref_url);
        if (rc != 0) return rc;
    }

    int rc = 0;
    if (by_content) {
        const uint64_t size = g_env->dm_file_size(dm);
        // Set before the query goes out, since dk_res_query_policy_on_shub_reply accepts an answer
        // only in this state.
        if (!task->play_task) task->shub_state = DK_QUERY_RUNNING;
        const bool gcid_known = g_env->dm_get_gcid(dm, gcid) != 0;
        if (gcid_known) {
            // With the gcid known the peer hubs need not wait for shub. Otherwise they are asked
            // from take_shub_answer, once an answer has brought the gcid.
            dk_res_query_policy_start_peer_queries(task, cid, gcid, size, bonus);
            if (!task->play_task) rc = shub_by_content(task, cid, size, true, gcid, bonus);
        } else if (!task->play_task) {
            rc = shub_by_content(task, cid, size, false, nullptr, bonus);
        }
    } else {
        // Play tasks are never looked up by URL.
        if (task->play_task) return 0;
        task->shub_state = DK_QUERY_RUNNING;
        task->url_encoding_step = 0;
        rc = shub_by_url(task, url, ref_url, bonus);
    }
    if (not_configured(rc)) {
        // A hub that is not set is no failure: the task runs on without it. The shub timer isn't
        // running yet either, as only a reply starts it.
        task->shub_state = DK_QUERY_ENDED;
        return 0;
    }
    if (rc != 0) {
        task->shub_state = DK_QUERY_NOT_STARTED;
        return rc;
    }
    task->hub_stats.shub_start = g_env->now_ms();
    return 0;
}

// The hubs are independent: one that can't start gets its own state and the others are still
// asked, so the result is 0 in every case. Called at the start, after a shub answer and from the
// peer timer.
int dk_res_query_policy_start_peer_queries(DK_TASK* task, const uint8_t cid[20], const uint8_t gcid[20],
                                           uint64_t file_size, uint8_t bonus) {
    if (task->lan_origin) {
        task->cdn_manager_state = DK_QUERY_ENDED;
        task->cdn_host1_state = DK_QUERY_ENDED;
        task->phub_state = DK_QUERY_ENDED;
        task->tracker_state = DK_QUERY_ENDED;
        return 0;
    }
    if (task->play_task) {
        for (const CdnQuery& q : kCdnQueries) {
            uint32_t* state = cdn_state(task, q.hub_type);
            // A CDN query that answered is not repeated. The phub and tracker checks below skip
            // only a running query, so the peer timer asks these two again for fresh peers.
            if (*state == DK_QUERY_RUNNING || *state == DK_QUERY_ANSWERED) continue;
            if (!g_env->cm_can_add_cdn_res(task->connect_manager)) continue;
            *state = DK_QUERY_RUNNING;
            const int rc = q.query(0, gcid, static_cast<uint32_t>(file_size), 0, q.callback, &task->query_context);
            if (rc != 0) *state = not_configured(rc) ? DK_QUERY_ENDED : DK_QUERY_NOT_STARTED;
        }
    }
    if (task->phub_state != DK_QUERY_RUNNING) {
        task->phub_state = DK_QUERY_RUNNING;
        const int rc = dk_res_query_phub(&task->query_context, dk_res_query_policy_on_phub_reply, cid, gcid, file_size,
                                         bonus, DK_QUERY_PHUB_ACCESS_CODE);
        if (rc != 0) task->phub_state = not_configured(rc) ? DK_QUERY_ENDED : DK_QUERY_NOT_STARTED;
        else task->hub_stats.phub_start = g_env->now_ms();
    }
    if (task->tracker_state != DK_QUERY_RUNNING) {
        task->tracker_state = DK_QUERY_RUNNING;
        // tracker_value is the one from the last good tracker reply, handed back with each new
        // query.
        const int rc = dk_res_query_tracker(&task->query_context, dk_res_query_policy_on_tracker_reply,
                                            static_cast<int32_t>(task->tracker_value), gcid, file_size,
                                            DK_QUERY_TRACKER_MAX_PEERS, bonus, 0, 0);
        if (rc != 0) task->tracker_state = not_configured(rc) ? DK_QUERY_ENDED : DK_QUERY_NOT_STARTED;
        else task->hub_stats.tracker_start = g_env->now_ms();
    }
    // No partner query is sent here, so its state goes straight to ended.
    task->partner_state = DK_QUERY_ENDED;
    return 0;
}

int dk_res_query_policy_cancel_queries(DK_TASK* task) {
    for (const RunningQuery& q : kQueries) {
        // Queries that already answered or failed keep their state; only running ones are
        // cancelled and become ended.
        if (task->*(q.state) != DK_QUERY_RUNNING) continue;
        dk_res_query_cancel(&task->query_context, q.hub_type);
        task->*(q.state) = DK_QUERY_ENDED;
    }
    cancel_timer(&task->shub_timer);
    cancel_timer(&task->peer_timer);
    return 0;
}

// Gives the next spelling of the URL to try; out holds text only when 0 is returned. Every call
// converts the original url, not the previous result. For a GBK URL that normalizing changes, when
// each conversion works, *step goes 0, 1, 2, 3, 4, and the fifth call returns -1 and leaves 5.
int dk_res_query_policy_next_url_encoding(uint32_t* step, const char* url, char* out) {
    if (step == nullptr || url == nullptr || out == nullptr) return -1;
    if (*step == 0) {
        const int changed = zs_url_normalize(url, out, DK_QUERY_URL_SIZE);
        // *step stays 0 here. ask_shub_again takes any non-zero result as the end of its tries.
        if (changed < 0) return DK_QUERY_ERR_BAD_URL;
        // With 0 there is no new text to try, so the same call goes on to the charset conversions
        // instead of repeating the lookup.
        if (changed > 0) {
            *step = 1;
            return 0;
        }
        *step = 1;
    }
    switch (*step) {
        case 1:
            switch (zs_get_string_charset(url)) {
                case ZS_CHARSET_GBK: return convert_from(0, step, url, out);
                case ZS_CHARSET_BIG5: return convert_from(1, step, url, out);
                case ZS_CHARSET_UTF8: return convert_from(2, step, url, out);
                default: *step = 5; return -1;
            }
        // Steps 2 and 3 resume after the last conversion that worked, without looking at the
        // charset again.
        case 2: return convert_from(1, step, url, out);
        case 3: return convert_from(2, step, url, out);
        default: *step = 5; return -1;
    }
}

int dk_res_query_policy_on_shub_reply(void* user, int32_t result, int32_t not_found, uint32_t size_low,
                                      uint32_t size_high, const uint8_t* cid, const uint8_t* gcid, int32_t level,
                                      const uint8_t* hashes, int32_t hash_length, int32_t block_size,
                                      uint8_t /*extra_byte*/, const char* suffix, int32_t control_value) {
    DK_TASK* task = task_of(user);
    if (task == nullptr) return DK_ERR_BAD_TASK_KIND;
    if (!dm_running(task)) {
        task->shub_state = DK_QUERY_ENDED;
        return 0;
    }
    if (task->shub_state != DK_QUERY_RUNNING) return -1;
    count_answer(&task->hub_stats.shub, task->hub_stats.shub_start, result != 0);
    if (result != 0) {
        task->shub_state = DK_QUERY_FAILED;
    } else {
        // Only a first value: ask_shub_again may turn it back to running or to failed, and
        // take_shub_answer to failed.
        task->shub_state = DK_QUERY_ANSWERED;
        const bool gcid_valid = gcid != nullptr && zs_is_cid_valid(gcid);
        if (not_found || !gcid_valid) {
            // Shub knows the file but gave no usable gcid. The flag records that, and the lookup
            // goes on as if the file were not found.
            if (!not_found) task->flags |= DK_TASK_FLAG_SHUB_GCID;
            ask_shub_again(task);
        } else {
            // The size comes in two halves: high 1 and low 0 make 4294967296 bytes.
            const uint64_t size = (static_cast<uint64_t>(size_high) << 32) | size_low;
            take_shub_answer(task, size, cid, gcid, level, hashes, hash_length, block_size, suffix, control_value);
        }
    }
    // Runs after failures as well as answers and does nothing when the timer is already running.
    start_repeating(&task->shub_timer, DK_QUERY_KEY_SHUB_INTERVAL, dk_res_query_policy_on_shub_timer, task);
    return 0;
}

int dk_res_query_policy_on_phub_reply(void* user, int32_t result, int32_t /*reply_result*/, int32_t /*value*/) {
    return peer_answer(user, result, &DK_TASK::phub_state, &DK_HUB_STATS::phub, &DK_HUB_STATS::phub_start,
                       &DK_TASK::phub_answered, DK_TASK_FLAG_PHUB);
}

int dk_res_query_policy_on_tracker_reply(void* user, int32_t result, int32_t /*reply_result*/, int32_t /*value*/,
                                         int32_t tracker_value) {
    DK_TASK* task = task_of(user);
    // The value must be stored before peer_answer, which ends the running state. The conditions
    // repeat its checks, so a dropped or failed reply can't overwrite the value.
    if (task != nullptr && result == 0 && task->tracker_state == DK_QUERY_RUNNING && dm_running(task))
        task->tracker_value = static_cast<uint32_t>(tracker_value);
    return peer_answer(user, result, &DK_TASK::tracker_state, &DK_HUB_STATS::tracker, &DK_HUB_STATS::tracker_start,
                       &DK_TASK::tracker_answered, DK_TASK_FLAG_TRACKER);
}

// Here an entry is a dotted address with a port, not a URL. The state changes only on an error or
// the closing call.
int dk_res_query_policy_on_cdn_reply(int32_t error, void* user, int32_t failed, int32_t last, const char* text,
                                     int32_t number) {
    DK_TASK* task = task_of(user);
    if (task == nullptr) return DK_ERR_BAD_TASK_KIND;
    if (!dm_running(task)) {
        task->cdn_manager_state = DK_QUERY_ENDED;
        return 0;
    }
    if (error != 0 || failed != 0) {
        task->cdn_manager_state = DK_QUERY_FAILED;
    } else if (!last) {
        uint32_t ip = 0;
        const int rc = zs_inet_aton(text, &ip);
        // An entry that is no address returns the parser's code and leaves the state alone, so
        // later entries can still be taken.
        if (rc != 0) return rc;
        uint8_t gcid[20];
        // A CDN peer is added under the file's gcid; without one the address is dropped.
        if (g_env->dm_get_gcid(task->data_manager, gcid))
            g_env->cm_add_cdn_peer(task->connect_manager, gcid, g_env->dm_file_size(task->data_manager), ip,
                                   static_cast<uint32_t>(number));
        return 0;
    } else {
        task->cdn_manager_state = DK_QUERY_ANSWERED;
        g_env->cm_tick(task->connect_manager);
    }
    start_peer_timer(task);
    return 0;
}

// The callback gets no hub type, so each of the two hosts has its own entry that supplies it.
int dk_res_query_policy_on_cdn_url_reply(int32_t error, void* user, int32_t failed, int32_t last, const char* text,
                                         int32_t number) {
    return on_cdn_url(DK_QUERY_HUB_CDN_HOST_1, error, user, failed, last, text, number);
}

int dk_res_query_policy_on_cdn_url2_reply(int32_t error, void* user, int32_t failed, int32_t last, const char* text,
                                          int32_t number) {
    return on_cdn_url(DK_QUERY_HUB_CDN_HOST_2, error, user, failed, last, text, number);
}

int dk_res_query_policy_on_shub_timer(zs_device_op* op, int result, int /*repeat*/, uint32_t /*elapsed_ms*/,
                                      uint32_t msg_id) {
    if (result == ZS_RESULT_CANCEL || op == nullptr) return 0;
    DK_TASK* task = static_cast<DK_TASK*>(op->user_data);
    // A firing of a timer that was cancelled or replaced carries an old id and must not touch the
    // task.
    if (task == nullptr || task->shub_timer != msg_id) return 0;
    const uint32_t max = static_cast<uint32_t>(setting(DK_QUERY_KEY_SHUB_RETRY_MAX, DK_QUERY_SHUB_RETRY_MAX));
    g_env->task_set_only_origin(task, 0);
    // A firing that finds one of these conditions unmet sends nothing and uses up no retry; the
    // timer just comes round again while retries are left.
    if (task->shub_state != DK_QUERY_RUNNING && task->shub_retries < max && task->state == DK_TASK_RUNNING &&
        g_env->cm_can_add_resource() && g_env->cm_need_more_server_res(task->connect_manager)) {
        DK_DATA_MANAGER* dm = task->data_manager;
        const uint8_t bonus = bonus_setting();
        uint8_t cid[20], gcid[20];
        int rc = 0;
        if (g_env->dm_get_cid(dm, cid)) {
            const bool with_gcid = g_env->dm_get_gcid(dm, gcid) != 0;
            if (!task->play_task)
                rc = shub_by_content(task, cid, g_env->dm_file_size(dm), with_gcid, gcid, bonus);
        } else {
            const char* url = nullptr;
            const char* ref_url = nullptr;
            rc = origin_urls(task, &url, &ref_url);
            if (rc == 0) {
                // A lookup by URL begins again with the plain URL. Its retry count restarts too
                // and becomes 1 below, so with a limit above 1 only lookups by content add up to
                // the limit.
                task->url_encoding_step = 0;
                task->shub_retries = 0;
                if (!task->play_task) rc = shub_by_url(task, url, ref_url, bonus);
            }
        }
        if (not_configured(rc)) {
            task->shub_state = DK_QUERY_ENDED;
            // A hub that is not set won't answer, so further firings would be of no use.
            cancel_timer(&task->shub_timer);
            return 0;
        }
        if (rc != 0) {
            g_env->task_set_failed(task, static_cast<uint32_t>(rc));
            return 0;
        }
        task->hub_stats.shub_start = g_env->now_ms();
        task->shub_state = DK_QUERY_RUNNING;
        ++task->shub_retries;
    }
    // With a limit of 3, the firing that sends the third query also cancels the timer. The answer
    // to that query starts it once more, and the next firing ends here without asking.
    if (task->shub_retries >= max) cancel_timer(&task->shub_timer);
    return 0;
}

int dk_res_query_policy_on_peer_timer(zs_device_op* op, int result, int /*repeat*/, uint32_t /*elapsed_ms*/,
                                      uint32_t msg_id) {
    if (result == ZS_RESULT_CANCEL || op == nullptr) return 0;
    DK_TASK* task = static_cast<DK_TASK*>(op->user_data);
    if (task == nullptr || task->peer_timer != msg_id) return 0;
    // The timer goes on running, so the queries resume once the task runs and needs peers. Unlike
    // the shub timer it has no retry limit.
    if (task->state != DK_TASK_RUNNING || !g_env->cm_can_add_resource() ||
        !g_env->cm_need_more_peer_res(task->connect_manager))
        return 0;
    uint8_t cid[20], gcid[20];
    DK_DATA_MANAGER* dm = task->data_manager;
    if (!task->cid_known || !task->gcid_known || !g_env->dm_get_cid(dm, cid) || !g_env->dm_get_gcid(dm, gcid))
        return 0;
    return dk_res_query_policy_start_peer_queries(task, cid, gcid, g_env->dm_file_size(dm), bonus_setting());
}

const DK_TASK_QUERY_OPS dk_res_query_policy_ops = {dk_res_query_policy_start_queries,
                                                   dk_res_query_policy_cancel_queries, ops_timeout_check};

namespace {
// Static because the kernel is given its address.
DK_UPPER_LAYER g_bundle;
}  // namespace

int dk_res_query_policy_register() {
    if (dk_is_running()) return -1;
    // Starts from the layer already installed and replaces only the query table, so what other
    // modules registered stays in place.
    g_bundle = *dk_upper_layer();
    g_bundle.queries = &dk_res_query_policy_ops;
    const int rc = dk_upper_layer_set(&g_bundle);
    if (rc != 0) return rc;
    // Set only after the kernel took the table; a refused registration leaves the callbacks as
    // they were.
    dk_res_query_set_res_callbacks(dk_task_on_server_res, dk_task_on_peer_res);
    return 0;
}
