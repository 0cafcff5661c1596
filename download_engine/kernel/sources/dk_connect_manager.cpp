// Connection manager: settings, the manager record, pipe creation within the
// budgets, reaping and promotion, failure counting and retry order.
#include "kernel/sources/dk_connect_manager.h"

#include <cctype>
#include <cstring>
#include <initializer_list>

#include "kernel/data/dk_block_correction.h"
#include "kernel/data/dk_data_manager.h"
#include "kernel/dk_kernel_types.h"
#include "kernel/pipes/dk_data_pipe.h"
#include "kernel/sources/dk_server_resource.h"
#include "platform/zs_format.h"
#include "platform/zs_hash.h"
#include "platform/zs_local_addr.h"
#include "platform/zs_memory.h"
#include "platform/zs_network.h"
#include "platform/zs_platform.h"
#include "platform/zs_random.h"
#include "platform/zs_result.h"
#include "platform/zs_settings.h"
#include "platform/zs_thread.h"
#include "platform/zs_url.h"

namespace {

DK_CM_SETTINGS g_settings;
DK_CM_COORDINATOR g_coordinator;
bool g_coordinator_ready;
DK_CM_ENV g_env;

uint32_t default_now_ms() {
    uint32_t now = 0;
    zs_time_ms(&now);
    return now;
}

int default_local_private() { return zs_is_lan_ip(zs_get_local_ip()); }

struct setting_key {
    const char* key;
    int32_t DK_CM_SETTINGS::*field;
    int32_t fallback;
    bool boolean;
};

#define DK_CM_KEY(name, value) {"connect_manager." #name, &DK_CM_SETTINGS::name, value, false}
#define DK_CM_FLAG(name, value) {"connect_manager." #name, &DK_CM_SETTINGS::name, value, true}

const setting_key kKeys[] = {
    DK_CM_KEY(max_pipe_num, 15), DK_CM_KEY(max_server_pipe_num, 15), DK_CM_KEY(max_peer_pipe_num, 15),
    DK_CM_KEY(max_connecting_num, 15), DK_CM_KEY(max_connecting_server_pipe_num, 15),
    DK_CM_KEY(max_connecting_peer_pipe_num, 15), DK_CM_KEY(max_res_retry_times, 3),
    DK_CM_KEY(retry_res_init_score, 2000), DK_CM_KEY(retry_res_score_ratio, 2048),
    DK_CM_KEY(max_orgin_res_retry_times, 10), DK_CM_KEY(status_idle_ticks, 60),
    DK_CM_FLAG(enable_peer_download, 1), DK_CM_FLAG(enable_server_download, 1),
    DK_CM_FLAG(enable_http_download, 1), DK_CM_FLAG(enable_ftp_download, 1), DK_CM_FLAG(enable_p2p_download, 1),
    DK_CM_FLAG(enable_p2p_tcp, 1), DK_CM_FLAG(enable_p2p_same_nat, 1), DK_CM_FLAG(enable_p2p_tcp_broker, 1),
    DK_CM_FLAG(enable_p2p_udp_broker, 1), DK_CM_FLAG(enable_p2p_udt, 1), DK_CM_FLAG(enable_p2p_punch_hole, 1),
    DK_CM_FLAG(is_only_using_origin_server, 0), DK_CM_KEY(clear_hash_map_speed_ratio, 4),
    DK_CM_KEY(clear_hash_map_ticks, 10), DK_CM_KEY(discard_res_max_use_num, 3),
    DK_CM_KEY(discard_res_use_limit, 10), DK_CM_KEY(filt_max_speed, 10240), DK_CM_KEY(filt_speed, 40960),
    DK_CM_KEY(filt_max_speed_time, 3), DK_CM_KEY(pipe_speed_test_time, 20000), DK_CM_KEY(pipe_retry_interval, 2),
    DK_CM_KEY(task_speed_filter_ratio, 90), DK_CM_KEY(pipes_num_low_limit, 5),
    DK_CM_KEY(need_idle_server_res_num, 25), DK_CM_KEY(need_idle_peer_res_num, 25),
    DK_CM_KEY(need_retry_peer_res_num, 50), DK_CM_KEY(refuse_more_res_speed_limit, 2097152),
    DK_CM_KEY(choke_res_level_standard, 8), DK_CM_KEY(choke_res_time_span, 20000),
    DK_CM_KEY(choke_res_speed_span, 10240), DK_CM_KEY(excellent_choke_res_speed, 30720),
    DK_CM_KEY(max_res_num, 400), DK_CM_KEY(min_res_num, 20),
    DK_CM_KEY(max_pipe_num_each_server, 5), DK_CM_FLAG(enable_bt_download, 1),
    DK_CM_KEY(pipe_low_speed_filter, 4096), DK_CM_KEY(global_normal_speed_ratio, 20),
    DK_CM_KEY(global_task_test_time, 60000), DK_CM_KEY(global_dispatch_period, 4),
    DK_CM_KEY(global_max_pipe_num, 64), DK_CM_KEY(global_test_speed_pipe_num, 5),
    DK_CM_KEY(global_max_filter_pipe_num, 15), DK_CM_KEY(global_pipes_num_low_limit, 2),
    DK_CM_KEY(global_max_connecting_pipe_num, 10), DK_CM_FLAG(is_use_global_strategy, 0),
    DK_CM_KEY(magnet_max_pipe_num, 3), DK_CM_FLAG(is_slow_speed_core, 0), DK_CM_KEY(max_idle_core_ticks, 180),
};

#undef DK_CM_KEY
#undef DK_CM_FLAG

void lower_low_limit() {
    int32_t& low = g_settings.pipes_num_low_limit;
    if (low > g_settings.max_pipe_num / 3) low = g_settings.max_pipe_num / 3;
    if (low > g_settings.max_connecting_num / 3) low = g_settings.max_connecting_num / 3;
}

uint32_t umin(uint32_t a, uint32_t b) { return a < b ? a : b; }

// Room left under a maximum; 0 when the count already reaches it.
uint32_t room(int32_t maximum, uint32_t count) {
    return maximum > 0 && (uint32_t)maximum > count ? (uint32_t)maximum - count : 0;
}

// Common budget steps; max_kind_pipes and max_kind_connecting are the kind's maxima.
uint32_t pipe_budget(const DK_CONNECT_MANAGER* cm, int32_t max_kind_connecting, int32_t max_kind_pipes,
                     uint32_t connecting, uint32_t working, uint32_t other_connecting) {
    const DK_CM_SETTINGS& s = g_settings;
    if ((int64_t)cm->pipe_count >= s.max_pipe_num) return 0;
    if ((int64_t)connecting > max_kind_connecting) return 0;
    uint32_t b = umin(room(s.max_pipe_num, cm->pipe_count), room(max_kind_connecting, connecting));
    b = umin(b, room(max_kind_pipes, connecting + working));
    if ((int64_t)connecting + other_connecting > s.max_connecting_num) return 0;
    return umin(b, room(s.max_connecting_num, connecting + other_connecting));
}

zs_list_node* find_node(zs_list* list, const void* data) {
    for (zs_list_node* n = list->head.next; n != &list->head; n = n->next)
        if (n->data == data) return n;
    return nullptr;
}

bool is_server(const DK_RESOURCE* r) { return r->type == DK_RESOURCE_HTTP || r->type == DK_RESOURCE_FTP; }

// Counts one failure on the resource by its last error.
void count_failure(DK_CONNECT_MANAGER* cm, DK_RESOURCE* r) {
    const DK_CM_SETTINGS& s = g_settings;
    if (r->last_error == DK_ERR_SERVER_BUSY) {
        r->retry_count++;
        r->retry_interval = r->retry_count * (uint32_t)s.pipe_retry_interval;
        r->retry_limit = 3u * (uint32_t)s.max_res_retry_times;
    } else if (r->last_error == DK_ERR_PEER_BUSY) {
        r->retry_limit = DK_RESOURCE_NO_RETRY_LIMIT;
        r->retry_interval = (uint32_t)s.pipe_retry_interval;
    } else {
        r->retry_count++;
        r->retry_interval += (uint32_t)s.pipe_retry_interval;
        r->retry_limit = (uint32_t)s.max_res_retry_times;
    }
    if (r == cm->origin) r->retry_limit = (uint32_t)s.max_orgin_res_retry_times;
}

// Scores the resource and inserts it into the retry list, keeping ascending
// order with equal scores in arrival order.
int insert_for_retry(zs_list* retry, DK_RESOURCE* r) {
    int64_t score = g_settings.retry_res_init_score;
    if (retry->size > 0) score = (int64_t)static_cast<DK_RESOURCE*>(retry->head.prev->data)->retry_score + 1;
    if (g_settings.retry_res_score_ratio > 0) score -= r->max_speed / (uint32_t)g_settings.retry_res_score_ratio;
    r->retry_score = score < 0 ? 0 : (uint32_t)score;
    zs_list_node* before = &retry->head;
    for (zs_list_node* n = retry->head.next; n != &retry->head; n = n->next) {
        if (static_cast<DK_RESOURCE*>(n->data)->retry_score > r->retry_score) {
            before = n;
            break;
        }
    }
    return zs_list_insert(retry, r, before);
}

// What happens to a resource after one of its pipes was reaped.
int after_reap(DK_CONNECT_MANAGER* cm, DK_RESOURCE* r, zs_list* in_use, zs_list* retry, zs_list* discarded) {
    if (r->state == DK_RESOURCE_GIVEN_UP) {
        if (r->pipe_count == 0) return dk_cm_move_resource(cm, r, in_use, discarded);
        return 0;
    }
    int rc = 0;
    if (r->pipe_count == 0) {
        zs_list_node* node = find_node(in_use, r);
        if (node) {
            rc = zs_list_erase(in_use, node);
            if (rc == 0) rc = r->retry_count < r->retry_limit ? insert_for_retry(retry, r) : zs_list_push(discarded, r);
        }
    }
    count_failure(cm, r);
    r->last_failure_time = dk_cm_now_ms();
    return rc;
}

int reap_list(DK_CONNECT_MANAGER* cm, zs_list* pipes, bool connecting, zs_list* in_use, zs_list* retry,
              zs_list* discarded) {
    zs_list_node* n = pipes->head.next;
    while (n != &pipes->head) {
        zs_list_node* next = n->next;
        auto* pipe = static_cast<DK_DATA_PIPE*>(n->data);
        DK_RESOURCE* r = pipe->resource;
        if (pipe->state == DK_PIPE_STATE_FAILED || (r && r->state == DK_RESOURCE_GIVEN_UP)) {
            int rc = zs_list_erase(pipes, n);
            if (rc != 0) return rc;
            if (connecting && r && r->connecting_count > 0) r->connecting_count--;
            dk_cm_close_pipe(cm, pipe, 0);
            if (r) {
                rc = after_reap(cm, r, in_use, retry, discarded);
                if (rc != 0) return rc;
            }
        }
        n = next;
    }
    return 0;
}

int promote(DK_CONNECT_MANAGER* cm, zs_list* connecting, zs_list* working) {
    zs_list_node* n = connecting->head.next;
    while (n != &connecting->head) {
        zs_list_node* next = n->next;
        auto* pipe = static_cast<DK_DATA_PIPE*>(n->data);
        if (pipe->state != DK_PIPE_STATE_CONNECTING) {
            int rc = zs_list_erase(connecting, n);
            if (rc == 0) rc = zs_list_push(working, pipe);
            if (rc != 0) return rc;
            if (DK_RESOURCE* r = pipe->resource) {
                if (r->retry_count == 0 && r->state == DK_RESOURCE_NEW) dk_cm_count_valid(cm, r);
                r->retry_interval = 0;
                r->state = DK_RESOURCE_CONNECTED;
                r->retry_count = 0;
                if (r->connecting_count > 0) r->connecting_count--;
            }
        }
        n = next;
    }
    n = working->head.next;
    while (n != &working->head) {
        zs_list_node* next = n->next;
        auto* pipe = static_cast<DK_DATA_PIPE*>(n->data);
        if (pipe->state == DK_PIPE_STATE_CONNECTING) {
            int rc = zs_list_erase(working, n);
            if (rc == 0) rc = zs_list_push(connecting, pipe);
            if (rc != 0) return rc;
            if (pipe->resource) pipe->resource->connecting_count++;
        }
        n = next;
    }
    return 0;
}

// Takes resources from the head of a list into pipes while budget lasts.
// Each one taken leaves the list: into used on success, discarded on failure.
template <typename Skip, typename Create>
int take_from(DK_CONNECT_MANAGER* cm, zs_list* list, zs_list* used, zs_list* discarded, uint32_t budget,
              uint32_t* created, Skip skip, Create create) {
    zs_list_node* n = list->head.next;
    while (n != &list->head && *created < budget) {
        zs_list_node* next = n->next;
        auto* r = static_cast<DK_RESOURCE*>(n->data);
        if (!skip(r)) {
            int rc = zs_list_erase(list, n);
            if (rc != 0) return rc;
            if (create(cm, r) == 0) {
                rc = zs_list_push(used, r);
                (*created)++;
            } else {
                rc = zs_list_push(discarded, r);
            }
            if (rc != 0) return rc;
        }
        n = next;
    }
    return 0;
}

int open_new_pipe(DK_CONNECT_MANAGER* cm, DK_RESOURCE* r, DK_DATA_PIPE** out) {
    *out = nullptr;
    DK_DATA_PIPE* pipe = nullptr;
    int rc = dk_pipe_create(dk_pipe_type_for_resource(r->type), cm->data_manager, r, &pipe);
    if (rc != 0) return rc;
    if (!pipe) return DK_ERR_PIPE_NO_OPS;
    dk_data_pipe_attach_data_manager(pipe, &cm->interface);
    *out = pipe;
    return 0;
}

int create_counted_pipe(DK_CONNECT_MANAGER* cm, DK_RESOURCE* r, zs_list* connecting) {
    DK_DATA_PIPE* pipe = nullptr;
    int rc = open_new_pipe(cm, r, &pipe);
    if (rc != 0) return rc;
    cm->pipe_count++;
    r->pipe_count++;
    rc = dk_pipe_open(pipe);
    if (rc != 0) {
        dk_cm_close_pipe(cm, pipe, 0);
        return rc;
    }
    r->connecting_count++;
    return zs_list_push(connecting, pipe);
}

int compare_keys(void* a, void* b) {
    uintptr_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

void close_pipe_list(DK_CONNECT_MANAGER* cm, zs_list* list, int content_delivery) {
    void* data = nullptr;
    while (list->size > 0 && zs_list_pop(list, &data) == 0 && data)
        dk_cm_close_pipe(cm, static_cast<DK_DATA_PIPE*>(data), content_delivery);
}

void destroy_by_type(DK_RESOURCE* r) {
    if (r->type == DK_RESOURCE_HTTP) {
        dk_http_resource_destroy(&r);
    } else if (r->type == DK_RESOURCE_FTP) {
        dk_ftp_resource_destroy(&r);
    } else if (const DK_PEER_LAYER* layer = dk_peer_layer_get()) {
        if (layer->resource_destroy) layer->resource_destroy(&r);
    }
}

}  // namespace

// --- environment -----------------------------------------------------------

void dk_connect_manager_set_env(const DK_CM_ENV* env) { g_env = env ? *env : DK_CM_ENV{}; }
uint32_t dk_cm_now_ms() { return g_env.now_ms ? g_env.now_ms() : default_now_ms(); }
uint32_t dk_cm_network_type() { return g_env.network_type ? g_env.network_type() : zs_get_network_type(); }
int dk_cm_local_ip_is_private() { return g_env.local_ip_is_private ? g_env.local_ip_is_private() : default_local_private(); }

// --- module ----------------------------------------------------------------

int dk_connect_manager_read_settings() {
    for (const setting_key& k : kKeys) {
        int value = k.fallback;
        if (k.boolean)
            zs_settings_get_bool(k.key, &value);
        else
            zs_settings_get_int(k.key, &value);
        g_settings.*k.field = value;
    }
    lower_low_limit();
    int p2p_mode = 0;
    zs_settings_get_int("system.p2p_mode", &p2p_mode);
    g_settings.p2p_mode = p2p_mode;
    uint32_t net = dk_cm_network_type();
    if (p2p_mode == 2 || (p2p_mode == 1 && !(net & DK_NET_WIFI))) g_settings.enable_p2p_download = 0;

    // Whatever was read: six pipes at most, then the network's own values.
    g_settings.max_pipe_num = g_settings.max_server_pipe_num = g_settings.max_peer_pipe_num = 6;
    g_settings.max_connecting_num = g_settings.max_connecting_server_pipe_num = 6;
    g_settings.max_connecting_peer_pipe_num = 6;
    if (net >= DK_NET_CELLULAR) {
        g_settings.pipe_speed_test_time = 8000;
        g_settings.status_idle_ticks = 999999;
    } else {
        g_settings.enable_p2p_tcp_broker = g_settings.enable_p2p_udp_broker = 0;
        g_settings.enable_p2p_udt = g_settings.enable_p2p_punch_hole = 0;
        g_settings.pipe_speed_test_time = 200000;
        g_settings.filt_max_speed = 10240;
        g_settings.filt_speed = 2048;
        g_settings.refuse_more_res_speed_limit = 15360;
        g_settings.excellent_choke_res_speed = 6144;
        g_settings.status_idle_ticks = 9999999;
    }
    if (g_settings.pipes_num_low_limit > 2) g_settings.pipes_num_low_limit = 2;
    return 0;
}

const DK_CM_SETTINGS* dk_cm_settings() { return &g_settings; }

DK_CM_COORDINATOR* dk_cm_coordinator() {
    if (!g_coordinator_ready) {
        zs_list_init(&g_coordinator.registry);
        g_coordinator.resource_count = 0;
        g_coordinator.pause_all = 0;
        g_coordinator_ready = true;
    }
    return &g_coordinator;
}

int dk_connect_manager_module_init() {
    dk_connect_manager_read_settings();
    dk_cm_coordinator();
    return 0;
}

int dk_connect_manager_module_uninit() {
    if (g_coordinator_ready) {
        zs_list_clear(&g_coordinator.registry);
        g_coordinator_ready = false;
    }
    std::memset(&g_settings, 0, sizeof(g_settings));
    return 0;
}

int dk_connect_manager_set_max_pipe_num(uint32_t n) {
    uint32_t cap = dk_cm_network_type() >= DK_NET_CELLULAR ? 64 : 10;
    if (n > cap) n = cap;
    g_settings.max_pipe_num = g_settings.max_server_pipe_num = g_settings.max_peer_pipe_num = (int32_t)n;
    zs_settings_set_int("connect_manager.max_pipe_num", (int)n);
    zs_settings_set_int("connect_manager.max_server_pipe_num", (int)n);
    zs_settings_set_int("connect_manager.max_peer_pipe_num", (int)n);
    lower_low_limit();
    return 0;
}

// --- manager life ----------------------------------------------------------

int dk_connect_manager_init(DK_CONNECT_MANAGER* cm, DK_DATA_MANAGER* dm, dk_cm_drop_callback drop) {
    if (!cm) return -1;
    std::memset(cm, 0, sizeof(*cm));
    cm->mode = 1;
    cm->data_manager = dm;
    for (zs_list& l : cm->lists) zs_list_init(&l);
    zs_list_init(&cm->cdn_resources);
    zs_list_init(&cm->cdn_pipes);
    zs_map_init(&cm->known_servers, compare_keys);
    zs_map_init(&cm->known_peers, compare_keys);
    zs_map_init(&cm->removed_servers, compare_keys);
    zs_map_init(&cm->removed_peers, compare_keys);
    zs_map_init(&cm->sub_managers, compare_keys);
    cm->only_origin = g_settings.is_only_using_origin_server ? 1 : 0;
    cm->start_time = dk_cm_now_ms();
    static const DK_DATA_MANAGER_IF_TABLE kPipeKindsOnly = [] {
        DK_DATA_MANAGER_IF_TABLE table{};
        table.change_ranges = dk_pipe_change_ranges;
        return table;
    }();
    dk_data_manager_if_record_init(&cm->interface, DK_IF_KIND_TASK, DK_FILE_INDEX_SELF, 0, &kPipeKindsOnly);
    cm->drop_callback = drop;
    return zs_list_push(&dk_cm_coordinator()->registry, cm);
}

int dk_connect_manager_create(DK_DATA_MANAGER* dm, const DK_DATA_MANAGER_IF_TABLE* pipe_owner,
                              DK_CONNECT_MANAGER** out) {
    void* block = nullptr;
    int rc = zs_malloc(sizeof(DK_CONNECT_MANAGER), &block);
    if (rc != 0 || !block) return rc != 0 ? rc : static_cast<int>(ZS_ERR_NO_MEMORY);
    auto* cm = static_cast<DK_CONNECT_MANAGER*>(block);
    rc = dk_connect_manager_init(cm, dm, dk_data_manager_resource_removed);
    if (rc != 0) {
        zs_free(cm);
        return rc;
    }
    cm->interface.table = pipe_owner;
    *out = cm;
    return 0;
}

int dk_connect_manager_destroy(DK_CONNECT_MANAGER* cm) {
    int rc = dk_connect_manager_uninit(cm);
    zs_free(cm);
    return rc;
}

namespace {

uint32_t list_sum(DK_CONNECT_MANAGER* cm, const int* lists, int count) {
    uint32_t n = 0;
    for (int i = 0; i < count; ++i) n += static_cast<uint32_t>(zs_list_size(&cm->lists[lists[i]]));
    return n;
}

}  // namespace

int dk_connect_manager_count_resources(DK_CONNECT_MANAGER* cm, DK_RESOURCE_COUNTS* out) {
    static const int kServers[] = {DK_CM_NEW_SERVERS, DK_CM_USED_SERVERS, DK_CM_IDLE_SERVERS, DK_CM_RETRY_SERVERS,
                                   DK_CM_DISCARD_SERVERS};
    static const int kPeers[] = {DK_CM_NEW_PEERS, DK_CM_USED_PEERS, DK_CM_IDLE_PEERS, DK_CM_RETRY_PEERS,
                                 DK_CM_DISCARD_PEERS};
    *out = {};
    out->servers = list_sum(cm, kServers, 5);
    out->peers = list_sum(cm, kPeers, 5);
    out->cdn = static_cast<uint32_t>(zs_list_size(&cm->cdn_resources));
    return 0;
}

int dk_connect_manager_uninit(DK_CONNECT_MANAGER* cm) {
    if (!cm) return -1;
    zs_map_clear(&cm->sub_managers);
    close_pipe_list(cm, &cm->lists[DK_CM_SERVER_PIPES], 0);
    close_pipe_list(cm, &cm->lists[DK_CM_CONNECTING_SERVER_PIPES], 0);
    close_pipe_list(cm, &cm->lists[DK_CM_PEER_PIPES], 0);
    close_pipe_list(cm, &cm->lists[DK_CM_CONNECTING_PEER_PIPES], 0);
    close_pipe_list(cm, &cm->cdn_pipes, 1);
    for (int i = DK_CM_NEW_SERVERS; i <= DK_CM_DISCARD_PEERS; ++i) {
        void* data = nullptr;
        while (cm->lists[i].size > 0 && zs_list_pop(&cm->lists[i], &data) == 0 && data)
            dk_cm_destroy_resource(cm, static_cast<DK_RESOURCE*>(data));
    }
    void* data = nullptr;
    while (cm->cdn_resources.size > 0 && zs_list_pop(&cm->cdn_resources, &data) == 0 && data)
        destroy_by_type(static_cast<DK_RESOURCE*>(data));
    dk_cm_keys_clear(&cm->known_servers);
    dk_cm_keys_clear(&cm->removed_servers);
    zs_map_clear(&cm->known_peers);
    zs_map_clear(&cm->removed_peers);
    if (g_coordinator_ready)
        if (zs_list_node* n = find_node(&g_coordinator.registry, cm)) zs_list_erase(&g_coordinator.registry, n);
    return 0;
}

// --- queries ---------------------------------------------------------------

int dk_connect_manager_need_more_server_res(DK_CONNECT_MANAGER* cm, int32_t file_index) {
    if (!cm || file_index != DK_FILE_INDEX_SELF) return 0;
    return cm->refuse_more == 0 && cm->need_more_servers == 1 ? 1 : 0;
}

int dk_connect_manager_need_more_peer_res(DK_CONNECT_MANAGER* cm, int32_t file_index) {
    if (!cm || file_index != DK_FILE_INDEX_SELF) return 0;
    return cm->refuse_more == 0 && cm->need_more_peers == 1 ? 1 : 0;
}

int dk_connect_manager_can_add_resource() {
    return (int64_t)dk_cm_coordinator()->resource_count < g_settings.max_res_num ? 1 : 0;
}

int dk_connect_manager_can_add_cdn_res(DK_CONNECT_MANAGER* cm, int32_t file_index) {
    if (!cm || file_index != DK_FILE_INDEX_SELF) return DK_ERR_CM_NO_FILE_INDEX;
    int limit = 6;
    zs_settings_get_int("connect_manager.cdn_res_num", &limit);
    return (int64_t)cm->cdn_resources.size < limit ? 1 : 0;
}

zs_list* dk_connect_manager_get_server_pipes(DK_CONNECT_MANAGER* cm) { return &cm->lists[DK_CM_SERVER_PIPES]; }
zs_list* dk_connect_manager_get_connecting_server_pipes(DK_CONNECT_MANAGER* cm) {
    return &cm->lists[DK_CM_CONNECTING_SERVER_PIPES];
}
zs_list* dk_connect_manager_get_peer_pipes(DK_CONNECT_MANAGER* cm) { return &cm->lists[DK_CM_PEER_PIPES]; }
zs_list* dk_connect_manager_get_connecting_peer_pipes(DK_CONNECT_MANAGER* cm) {
    return &cm->lists[DK_CM_CONNECTING_PEER_PIPES];
}
zs_list* dk_connect_manager_get_cdn_pipes(DK_CONNECT_MANAGER* cm) { return &cm->cdn_pipes; }

int dk_connect_manager_collect(DK_CONNECT_MANAGER* cm, zs_list* out) {
    int rc = zs_list_push(out, cm);
    if (rc != 0) return rc;
    zs_rbtree* tree = &cm->sub_managers.tree;
    for (zs_rbtree_node* n = tree->sentinel.left; n != &tree->sentinel; n = zs_iterator_next(tree, n)) {
        rc = zs_list_push(out, static_cast<zs_pair*>(zs_iterator_data(n))->value);
        if (rc != 0) return rc;
    }
    return 0;
}

int dk_connect_manager_get_file_name_from_res(DK_CONNECT_MANAGER* cm, char* buffer, uint32_t size) {
    auto name_of = [&](DK_RESOURCE* r) {
        if (r->type == DK_RESOURCE_HTTP)
            return dk_http_resource_get_file_name(reinterpret_cast<DK_HTTP_RESOURCE*>(r), buffer, size, 0) == 1;
        if (r->type == DK_RESOURCE_FTP)
            return dk_ftp_resource_get_file_name(reinterpret_cast<DK_FTP_RESOURCE*>(r), buffer, size, 0) == 1;
        return false;
    };
    zs_list* used = &cm->lists[DK_CM_USED_SERVERS];
    for (zs_list_node* n = used->head.next; n != &used->head; n = n->next)
        if (name_of(static_cast<DK_RESOURCE*>(n->data))) return 1;
    return cm->origin && name_of(cm->origin) ? 1 : 0;
}

uint32_t* dk_connect_manager_get_res_stat(DK_CONNECT_MANAGER* cm, int32_t file_index) {
    if (!cm || file_index != DK_FILE_INDEX_SELF) return nullptr;
    return cm->stats;
}

// --- shared steps ----------------------------------------------------------

int dk_cm_close_pipe(DK_CONNECT_MANAGER* cm, DK_DATA_PIPE* pipe, int content_delivery) {
    if (!pipe) return 0;
    DK_RESOURCE* r = pipe->resource;
    if (!r) return 0;  // a pipe without resource is left alone
    if (pipe->max_speed > r->max_speed) r->max_speed = pipe->max_speed;
    int rc = dk_pipe_close(pipe);  // the pipe may be gone after this
    if (r->pipe_count > 0) r->pipe_count--;
    if (!content_delivery && cm->pipe_count > 0) cm->pipe_count--;
    return rc;
}

int dk_cm_destroy_resource(DK_CONNECT_MANAGER* cm, DK_RESOURCE* r) {
    if (!r) return 0;
    if (r == cm->origin) cm->origin = nullptr;
    if (is_server(r)) {
        dk_cm_keys_forget_server(&cm->known_servers, &cm->removed_servers, r);
    } else if (const DK_PEER_LAYER* layer = dk_peer_layer_get()) {
        uint32_t key = 0;
        if (layer->resource_key && layer->resource_key(r, &key) == 0) {
            void* k = reinterpret_cast<void*>((uintptr_t)key);
            zs_map_erase(&cm->known_peers, k);
            zs_pair pair{k, nullptr};
            zs_map_insert(&cm->removed_peers, &pair);
        }
    }
    destroy_by_type(r);
    if (cm->resource_count > 0) cm->resource_count--;
    DK_CM_COORDINATOR* co = dk_cm_coordinator();
    if (co->resource_count > 0) co->resource_count--;
    return 0;
}

uint32_t dk_cm_server_pipe_budget(const DK_CONNECT_MANAGER* cm) {
    return pipe_budget(cm, g_settings.max_connecting_server_pipe_num, g_settings.max_server_pipe_num,
                       cm->lists[DK_CM_CONNECTING_SERVER_PIPES].size, cm->lists[DK_CM_SERVER_PIPES].size,
                       cm->lists[DK_CM_CONNECTING_PEER_PIPES].size);
}

uint32_t dk_cm_peer_pipe_budget(const DK_CONNECT_MANAGER* cm) {
    return pipe_budget(cm, g_settings.max_connecting_peer_pipe_num, g_settings.max_peer_pipe_num,
                       cm->lists[DK_CM_CONNECTING_PEER_PIPES].size, cm->lists[DK_CM_PEER_PIPES].size,
                       cm->lists[DK_CM_CONNECTING_SERVER_PIPES].size);
}

int dk_cm_create_server_pipe(DK_CONNECT_MANAGER* cm, DK_RESOURCE* r) {
    if (!is_server(r)) return DK_ERR_PIPE_NO_OPS;
    return create_counted_pipe(cm, r, &cm->lists[DK_CM_CONNECTING_SERVER_PIPES]);
}

int dk_cm_create_peer_pipe(DK_CONNECT_MANAGER* cm, DK_RESOURCE* r) {
    if (r->type != DK_RESOURCE_PEER) return DK_ERR_PIPE_NO_OPS;
    return create_counted_pipe(cm, r, &cm->lists[DK_CM_CONNECTING_PEER_PIPES]);
}

int dk_cm_create_server_pipes(DK_CONNECT_MANAGER* cm, uint32_t budget, uint32_t* out_created) {
    uint32_t created = 0;
    auto skip = [cm](DK_RESOURCE* r) { return cm->only_origin && r != cm->origin; };
    zs_list* used = &cm->lists[DK_CM_USED_SERVERS];
    zs_list* discarded = &cm->lists[DK_CM_DISCARD_SERVERS];
    int rc = 0;
    for (int list : {DK_CM_NEW_SERVERS, DK_CM_IDLE_SERVERS, DK_CM_RETRY_SERVERS}) {
        if (created >= budget) break;
        rc = take_from(cm, &cm->lists[list], used, discarded, budget, &created, skip, dk_cm_create_server_pipe);
        if (rc != 0) break;
    }
    if (out_created) *out_created = created;
    return rc;
}

int dk_cm_create_peer_pipes(DK_CONNECT_MANAGER* cm, uint32_t budget, uint32_t* out_created) {
    uint32_t created = 0;
    if (out_created) *out_created = 0;
    if (cm->only_origin || budget == 0) return 0;
    zs_list* used = &cm->lists[DK_CM_USED_PEERS];
    zs_list* discarded = &cm->lists[DK_CM_DISCARD_PEERS];
    auto never = [](DK_RESOURCE*) { return false; };
    int rc = take_from(cm, &cm->lists[DK_CM_NEW_PEERS], used, discarded, budget, &created, never,
                       dk_cm_create_peer_pipe);
    uint32_t waiting = cm->lists[DK_CM_NEW_SERVERS].size + cm->lists[DK_CM_NEW_PEERS].size;
    if (rc == 0 && created < budget && budget - created >= waiting) {
        rc = take_from(cm, &cm->lists[DK_CM_IDLE_PEERS], used, discarded, budget, &created, never,
                       dk_cm_create_peer_pipe);
        uint32_t now = dk_cm_now_ms();
        auto not_yet = [now](DK_RESOURCE* r) {
            return zs_time_diff_ms(now, r->last_failure_time) < (uint64_t)r->retry_interval * 1000u;
        };
        if (rc == 0)
            rc = take_from(cm, &cm->lists[DK_CM_RETRY_PEERS], used, discarded, budget, &created, not_yet,
                           dk_cm_create_peer_pipe);
    }
    if (out_created) *out_created = created;
    return rc;
}

int dk_cm_reap_and_promote_servers(DK_CONNECT_MANAGER* cm) {
    zs_list* l = cm->lists;
    int rc = reap_list(cm, &l[DK_CM_SERVER_PIPES], false, &l[DK_CM_USED_SERVERS], &l[DK_CM_RETRY_SERVERS],
                       &l[DK_CM_DISCARD_SERVERS]);
    if (rc == 0)
        rc = reap_list(cm, &l[DK_CM_CONNECTING_SERVER_PIPES], true, &l[DK_CM_USED_SERVERS], &l[DK_CM_RETRY_SERVERS],
                       &l[DK_CM_DISCARD_SERVERS]);
    if (rc == 0) rc = promote(cm, &l[DK_CM_CONNECTING_SERVER_PIPES], &l[DK_CM_SERVER_PIPES]);
    return rc;
}

int dk_cm_reap_and_promote_peers(DK_CONNECT_MANAGER* cm) {
    zs_list* l = cm->lists;
    int rc = reap_list(cm, &l[DK_CM_PEER_PIPES], false, &l[DK_CM_USED_PEERS], &l[DK_CM_RETRY_PEERS],
                       &l[DK_CM_DISCARD_PEERS]);
    if (rc == 0)
        rc = reap_list(cm, &l[DK_CM_CONNECTING_PEER_PIPES], true, &l[DK_CM_USED_PEERS], &l[DK_CM_RETRY_PEERS],
                       &l[DK_CM_DISCARD_PEERS]);
    if (rc == 0) rc = promote(cm, &l[DK_CM_CONNECTING_PEER_PIPES], &l[DK_CM_PEER_PIPES]);
    return rc;
}

int dk_cm_create_cdn_pipe(DK_CONNECT_MANAGER* cm, DK_RESOURCE* r) {
    DK_DATA_PIPE* pipe = nullptr;
    int rc = open_new_pipe(cm, r, &pipe);
    if (rc != 0) return rc;
    r->pipe_count++;
    rc = dk_pipe_open(pipe);
    if (rc != 0) {
        cm->stats[DK_STAT_CDN_CONNECT_FAILED_TIMES]++;
        dk_cm_close_pipe(cm, pipe, 1);
        return rc;
    }
    return zs_list_push(&cm->cdn_pipes, pipe);
}

void dk_cm_count_valid(DK_CONNECT_MANAGER* cm, DK_RESOURCE* r) {
    if (is_server(r)) {
        cm->stats[DK_STAT_RES_SERVER_VALID]++;
        return;
    }
    const DK_PEER_LAYER* layer = dk_peer_layer_get();
    if (r->type != DK_RESOURCE_PEER || !layer) return;
    uint8_t from = layer->get_from ? layer->get_from(r) : (uint8_t)DK_PEER_FROM_NOT_PEER;
    uint8_t cap = layer->get_capability ? layer->get_capability(r) : 0;
    dk_cm_count_peer(cm->stats, from, cap, 1);
}

int dk_cm_move_resource(DK_CONNECT_MANAGER*, DK_RESOURCE* r, zs_list* from, zs_list* to) {
    zs_list_node* n = find_node(from, r);
    if (!n) return ZS_ERR_NOT_PRESENT;
    int rc = zs_list_erase(from, n);
    return rc != 0 ? rc : zs_list_push(to, r);
}

// --- the resource view of block correction ----------------------------------

namespace {

uint32_t view_type(DK_RESOURCE* res) { return res->type; }

uint32_t view_source_kind(DK_RESOURCE* res) {
    const DK_PEER_LAYER* peers = dk_peer_layer_get();
    if (res->type != DK_RESOURCE_PEER || !peers || !peers->get_from) return DK_PEER_FROM_NOT_PEER;
    return peers->get_from(res);
}

uint32_t view_capability(DK_RESOURCE* res) {
    const DK_PEER_LAYER* peers = dk_peer_layer_get();
    if (res->type != DK_RESOURCE_PEER || !peers || !peers->get_capability) return 0;
    return peers->get_capability(res);
}

uint32_t view_is_cdn_peer(DK_RESOURCE* res) {
    return res->type == DK_RESOURCE_PEER && zs_peer_cap_bit4(static_cast<uint8_t>(view_capability(res))) ? 1 : 0;
}

uint32_t view_added_by_caller(DK_RESOURCE* res) {
    return res->type == DK_RESOURCE_HTTP && dk_http_resource_is_cdn(reinterpret_cast<DK_HTTP_RESOURCE*>(res)) ? 1 : 0;
}

uint32_t view_state(DK_RESOURCE* res) { return dk_resource_get_state(res); }
void view_set_state(DK_RESOURCE* res, uint32_t state) { dk_resource_set_state(res, state); }

const DK_RESOURCE_OPS kResourceView = {
    view_type, view_source_kind, view_capability, view_is_cdn_peer, view_added_by_caller,
    dk_resource_inc_retry_count, view_state, view_set_state,
};

}  // namespace

const DK_RESOURCE_OPS* dk_connect_manager_resource_view() { return &kResourceView; }

// --- resource intake ---------------------------------------------------------
// Servers, the origin, content-delivery servers and peers, caller-added
// servers, and peers that connected to us. Duplicates are refused through the
// key maps; servers are compared by their full address behind the URL-text hash.

namespace {

constexpr uint32_t kAddressSize = 1200;

// A URL as the manager keys it: the text with its scheme lower-cased, the
// hash of that text and the address it names.
struct server_key {
    char text[1024];
    uint32_t length;
    uint32_t hash;
    char address[kAddressSize];
};

const char* scheme_name(int32_t type) {
    switch (type) {
        case ZS_URL_HTTP: return "http";
        case ZS_URL_HTTPS: return "https";
        case ZS_URL_FTP: return "ftp";
        default: return "other";
    }
}

void make_key(const char* url, uint32_t length, server_key* key) {
    uint32_t n = (uint32_t)strnlen(url, length);
    if (n > ZS_URL_MAX_LENGTH) n = ZS_URL_MAX_LENGTH;
    std::memcpy(key->text, url, n);
    key->text[n] = '\0';
    key->length = n;
    for (uint32_t i = 0; i < n && key->text[i] != ':'; ++i)
        key->text[i] = (char)std::tolower((unsigned char)key->text[i]);
    key->hash = 0;
    zs_elf_hash(key->text, n, &key->hash);
    zs_url_object parsed;
    if (zs_parse_url(key->text, (int)n, &parsed) == 0) {
        int written = zs_snprintf(key->address, kAddressSize, "%s://%s:%d%s", scheme_name(parsed.type),
                                    parsed.host, parsed.port, parsed.full_path);
        if (written > 0) return;
    }
    zs_snprintf(key->address, kAddressSize, "%s", key->text);
}

// The URL's scheme lower-cased in a copy of the text the caller gave.
void lower_ref(const char* ref, uint32_t length, char* out) {
    out[0] = '\0';
    if (!ref) return;
    uint32_t n = (uint32_t)strnlen(ref, length);
    if (n > ZS_URL_MAX_LENGTH) n = ZS_URL_MAX_LENGTH;
    std::memcpy(out, ref, n);
    out[n] = '\0';
    for (uint32_t i = 0; i < n && out[i] != ':'; ++i) out[i] = (char)std::tolower((unsigned char)out[i]);
}

void* map_key(uint32_t hash) { return reinterpret_cast<void*>((uintptr_t)hash); }

DK_CM_SERVER_KEY* chain_of(zs_map* map, uint32_t hash) {
    void* value = nullptr;
    zs_map_find(map, map_key(hash), &value);
    return static_cast<DK_CM_SERVER_KEY*>(value);
}

bool key_in(zs_map* map, const server_key* key) {
    for (DK_CM_SERVER_KEY* e = chain_of(map, key->hash); e; e = e->next)
        if (std::strcmp(e->address, key->address) == 0) return true;
    return false;
}

// The key and lower-cased referrer of a server URL; DK_ERR_CM_SERVER_KNOWN
// when the manager knows the server already.
int key_of_new_server(DK_CONNECT_MANAGER* cm, const char* url, uint32_t url_length, const char* ref_url,
                      uint32_t ref_length, server_key* key, char ref[1024]) {
    make_key(url, url_length, key);
    lower_ref(ref_url, ref_length, ref);
    return key_in(&cm->known_servers, key) ? DK_ERR_CM_SERVER_KNOWN : 0;
}

// Adds an address entry under hash (entry owned by the map from then on).
int chain_add(zs_map* map, uint32_t hash, DK_CM_SERVER_KEY* entry) {
    DK_CM_SERVER_KEY* head = chain_of(map, hash);
    if (head) {
        entry->next = head->next;
        head->next = entry;
        return 0;
    }
    entry->next = nullptr;
    zs_pair pair{map_key(hash), entry};
    return zs_map_insert(map, &pair);
}

int remember_server(DK_CONNECT_MANAGER* cm, const server_key* key, DK_RESOURCE* r) {
    void* block = nullptr;
    int rc = zs_malloc(sizeof(DK_CM_SERVER_KEY), &block);
    if (rc != 0 || !block) return rc ? rc : ZS_ERR_NO_MEMORY;
    auto* entry = static_cast<DK_CM_SERVER_KEY*>(block);
    size_t n = std::strlen(key->address);
    rc = zs_malloc((uint32_t)n + 1, &block);
    if (rc != 0 || !block) {
        zs_free(entry);
        return rc ? rc : ZS_ERR_NO_MEMORY;
    }
    entry->address = static_cast<char*>(block);
    std::memcpy(entry->address, key->address, n + 1);
    entry->resource = r;
    rc = chain_add(&cm->known_servers, key->hash, entry);
    if (rc != 0) {
        zs_free(entry->address);
        zs_free(entry);
    }
    return rc;
}

bool server_type_allowed(int type) {
    const DK_CM_SETTINGS* s = dk_cm_settings();
    if (!s->enable_server_download) return false;
    if (type == ZS_URL_HTTP || type == ZS_URL_HTTPS) return s->enable_http_download != 0;
    if (type == ZS_URL_FTP) return s->enable_ftp_download != 0;
    return false;
}

// An HTTP, HTTPS or FTP resource for the text; other types give ZS_URL_UNKNOWN back.
int create_server(const server_key* key, const char* ref, int32_t origin, int type, DK_RESOURCE** out) {
    *out = nullptr;
    if (type == ZS_URL_HTTP || type == ZS_URL_HTTPS) {
        DK_HTTP_RESOURCE* http = nullptr;
        int rc = dk_http_resource_create(key->text, key->length, ref, (uint32_t)std::strlen(ref), origin, &http);
        *out = http ? &http->head : nullptr;
        return rc;
    }
    if (type == ZS_URL_FTP) {
        DK_FTP_RESOURCE* ftp = nullptr;
        int rc = dk_ftp_resource_create(key->text, key->length, origin, &ftp);
        *out = ftp ? &ftp->head : nullptr;
        return rc;
    }
    return ZS_URL_UNKNOWN;
}

void destroy_server(DK_RESOURCE* r) {
    if (r->type == DK_RESOURCE_HTTP)
        dk_http_resource_destroy(&r);
    else
        dk_ftp_resource_destroy(&r);
}

// Adds a resource to the ordinary lists: key, counts and the new servers.
int admit_server(DK_CONNECT_MANAGER* cm, const server_key* key, DK_RESOURCE* r) {
    int rc = remember_server(cm, key, r);
    if (rc == 0) rc = zs_list_push(&cm->lists[DK_CM_NEW_SERVERS], r);
    if (rc != 0) {
        dk_cm_keys_forget_server(&cm->known_servers, nullptr, r);
        destroy_server(r);
        return rc;
    }
    cm->resource_count++;
    dk_cm_coordinator()->resource_count++;
    return 0;
}

bool over_resource_limit(const DK_CONNECT_MANAGER* cm) {
    const DK_CM_SETTINGS* s = dk_cm_settings();
    return (int64_t)dk_cm_coordinator()->resource_count >= s->max_res_num &&
           (int64_t)cm->resource_count > s->min_res_num;
}

int cdn_limit() {
    int limit = 6;
    zs_settings_get_int("connect_manager.cdn_res_num", &limit);
    return limit;
}

void note_cdn_max(DK_CONNECT_MANAGER* cm) {
    uint32_t& top = cm->stats[DK_STAT_CDN_RES_MAX_NUM];
    if (cm->cdn_resources.size > top) top = cm->cdn_resources.size;
}

bool peers_enabled() {
    const DK_CM_SETTINGS* s = dk_cm_settings();
    return s->enable_peer_download && s->enable_p2p_download;
}

// Whether the connection method the peer needs is switched on.
bool method_allowed(const DK_PEER_LAYER* layer, uint8_t capability) {
    const DK_CM_SETTINGS* s = dk_cm_settings();
    int method = layer->connect_type ? layer->connect_type(capability) : 3;
    switch (method) {
        case 0: return false;
        case 1: return s->enable_p2p_same_nat != 0;
        case 3: return s->enable_p2p_tcp != 0;
        case 5: return s->enable_p2p_udt != 0;
        case 7: return s->enable_p2p_punch_hole != 0;
        case 9: return s->enable_p2p_udp_broker != 0;
        case 11: return s->enable_p2p_tcp_broker != 0;
        default: return true;
    }
}

bool in_map(zs_map* map, uint32_t key) {
    zs_rbtree_node* node = nullptr;
    zs_map_find_node(map, map_key(key), &node);
    return node && node != &map->tree.sentinel;
}

}  // namespace

// --- keys and counters -----------------------------------------------------

int dk_cm_keys_forget_server(zs_map* known, zs_map* removed, DK_RESOURCE* r) {
    zs_rbtree* tree = &known->tree;
    for (zs_rbtree_node* n = tree->sentinel.left; n != &tree->sentinel; n = zs_iterator_next(tree, n)) {
        auto* pair = static_cast<zs_pair*>(zs_iterator_data(n));
        DK_CM_SERVER_KEY* prev = nullptr;
        for (auto* e = static_cast<DK_CM_SERVER_KEY*>(pair->value); e; prev = e, e = e->next) {
            if (e->resource != r) continue;
            uint32_t hash = (uint32_t)reinterpret_cast<uintptr_t>(pair->key);
            if (prev) {
                prev->next = e->next;
            } else if (e->next) {
                pair->value = e->next;
            } else {
                zs_map_erase_node(known, n);
            }
            e->resource = nullptr;
            if (!removed || chain_add(removed, hash, e) != 0) {
                zs_free(e->address);
                zs_free(e);
            }
            return 0;
        }
    }
    return ZS_ERR_NOT_PRESENT;
}

void dk_cm_keys_clear(zs_map* map) {
    zs_rbtree* tree = &map->tree;
    for (zs_rbtree_node* n = tree->sentinel.left; n != &tree->sentinel; n = zs_iterator_next(tree, n)) {
        auto* e = static_cast<DK_CM_SERVER_KEY*>(static_cast<zs_pair*>(zs_iterator_data(n))->value);
        while (e) {
            DK_CM_SERVER_KEY* next = e->next;
            zs_free(e->address);
            zs_free(e);
            e = next;
        }
    }
    zs_map_clear(map);
}

void dk_cm_count_peer(uint32_t* stats, uint8_t from, uint8_t capability, int valid) {
    int bump = valid ? 1 : 0;
    switch (from) {
        case DK_PEER_FROM_TRACKER: stats[DK_STAT_ACTIVE_TRACKER_RES_TOTAL + bump]++; break;
        case DK_PEER_FROM_HUB: stats[DK_STAT_HUB_RES_TOTAL + bump]++; break;
        case DK_PEER_FROM_HUB_CDN: stats[DK_STAT_RES_CDN_TOTAL + bump]++; break;
        case DK_PEER_FROM_PARTNER_CDN: stats[DK_STAT_RES_PARTNER_CDN_TOTAL + bump]++; break;
        default: break;
    }
    bool nat_peer = zs_peer_cap_bit0(capability) != 0;
    if (!dk_cm_local_ip_is_private()) {
        stats[(nat_peer ? DK_STAT_RES_I2N_TOTAL : DK_STAT_RES_I2I_TOTAL) + bump]++;
    } else if (!nat_peer) {
        stats[DK_STAT_RES_N2I_TOTAL + bump]++;
    } else {
        stats[DK_STAT_RES_N2N_TOTAL + bump]++;
        if (zs_peer_cap_bit2(capability)) stats[DK_STAT_RES_N2S_TOTAL + bump]++;
    }
}

// --- servers ---------------------------------------------------------------

int dk_connect_manager_add_server_resource(DK_CONNECT_MANAGER* cm, int32_t file_index, const char* url,
                                           uint32_t url_length, const char* ref_url, uint32_t ref_length,
                                           uint32_t from) {
    if (from == DK_RES_FROM_CDN_SERVER)
        return dk_connect_manager_add_cdn_server_resource(cm, file_index, url, url_length, ref_url, ref_length);
    if (!cm || file_index != DK_FILE_INDEX_SELF || !url) return 0;
    server_key key;
    char ref[1024];
    if (key_of_new_server(cm, url, url_length, ref_url, ref_length, &key, ref) != 0 ||
        key_in(&cm->removed_servers, &key))
        return DK_ERR_CM_SERVER_KNOWN;
    if (over_resource_limit(cm)) return 0;
    int type = zs_get_url_type(key.text, (int)key.length);
    if (!server_type_allowed(type)) return 0;
    cm->stats[DK_STAT_RES_SERVER_TOTAL]++;
    DK_RESOURCE* r = nullptr;
    if (create_server(&key, ref, 0, type, &r) != 0 || !r) return 0;
    return admit_server(cm, &key, r);
}

int dk_connect_manager_set_origin_resource(DK_CONNECT_MANAGER* cm, int32_t file_index, const char* url,
                                           uint32_t url_length, const char* ref_url, uint32_t ref_length,
                                           DK_RESOURCE** out_resource) {
    if (out_resource) *out_resource = nullptr;
    if (!cm || file_index != DK_FILE_INDEX_SELF || !url) return 0;
    server_key key;
    char ref[1024];
    if (key_of_new_server(cm, url, url_length, ref_url, ref_length, &key, ref) != 0) return DK_ERR_CM_SERVER_KNOWN;
    int type = zs_get_url_type(key.text, (int)key.length);
    bool creatable = type == ZS_URL_HTTP || type == ZS_URL_HTTPS || type == ZS_URL_FTP;
    if (creatable && !server_type_allowed(type)) return 0;
    if (!creatable) return DK_ERR_BAD_URL;
    cm->stats[DK_STAT_RES_SERVER_TOTAL]++;
    DK_RESOURCE* r = nullptr;
    int rc = create_server(&key, ref, 1, type, &r);
    if (rc != 0 || !r) return rc ? rc : DK_ERR_BAD_URL;
    rc = admit_server(cm, &key, r);
    if (rc != 0) return rc;
    cm->origin = r;
    if (out_resource) *out_resource = r;
    return 0;
}

int dk_connect_manager_add_cdn_server_resource(DK_CONNECT_MANAGER* cm, int32_t file_index, const char* url,
                                               uint32_t url_length, const char* ref_url, uint32_t ref_length) {
    if (!cm || file_index != DK_FILE_INDEX_SELF) return DK_ERR_CM_NO_FILE_INDEX;
    if (!url) return 0;
    server_key key;
    char ref[1024];
    if (key_of_new_server(cm, url, url_length, ref_url, ref_length, &key, ref) != 0) return DK_ERR_CM_SERVER_KNOWN;
    if ((int64_t)cm->cdn_resources.size >= cdn_limit()) return 0;
    int type = zs_get_url_type(key.text, (int)key.length);
    DK_RESOURCE* r = nullptr;
    if (create_server(&key, ref, 0, type, &r) != 0 || !r) return 0;
    dk_resource_set_level(r, DK_RESOURCE_TOP_LEVEL);
    int rc = remember_server(cm, &key, r);
    if (rc == 0) rc = zs_list_push(&cm->cdn_resources, r);
    if (rc != 0) {
        dk_cm_keys_forget_server(&cm->known_servers, nullptr, r);
        destroy_server(r);
        return rc;
    }
    note_cdn_max(cm);
    if (!(cm->cdn_mode == 0 && dk_cm_network_type() == DK_NET_WIFI)) dk_cm_create_cdn_pipe(cm, r);
    return 0;
}

int dk_connect_manager_add_caller_server_resource(DK_CONNECT_MANAGER* cm, int32_t file_index, const char* url,
                                                  uint32_t url_length, const char* ref_url, uint32_t ref_length,
                                                  const char* cookie, uint32_t cookie_length) {
    if (!cm || file_index != DK_FILE_INDEX_SELF || !url) return 0;
    server_key key;
    char ref[1024];
    if (key_of_new_server(cm, url, url_length, ref_url, ref_length, &key, ref) != 0) return DK_ERR_CM_SERVER_KNOWN;
    int type = zs_get_url_type(key.text, (int)key.length);
    DK_RESOURCE* r = nullptr;
    if (create_server(&key, ref, 0, type, &r) != 0 || !r) return 0;
    if (r->type == DK_RESOURCE_HTTP) {
        auto* http = reinterpret_cast<DK_HTTP_RESOURCE*>(r);
        dk_http_resource_set_cookie(http, cookie, cookie_length);
        dk_http_resource_set_cdn(http, 1);
    }
    int rc = remember_server(cm, &key, r);
    if (rc == 0) rc = zs_list_push(&cm->cdn_resources, r);
    if (rc != 0) {
        dk_cm_keys_forget_server(&cm->known_servers, nullptr, r);
        destroy_server(r);
        return rc;
    }
    dk_cm_create_cdn_pipe(cm, r);
    return 0;
}

// --- peers -----------------------------------------------------------------

int dk_connect_manager_add_peer_resource(DK_CONNECT_MANAGER* cm, int32_t file_index, const char* peer_id,
                                         const uint8_t* gcid, uint64_t file_size, uint8_t capability, uint32_t ip,
                                         uint32_t tcp_port, uint32_t udp_port, uint8_t level, uint8_t from) {
    if (from == DK_PEER_FROM_OTHER_QUERY) return 0;
    if (from == DK_PEER_FROM_PARTNER_CDN || zs_peer_cap_bit4(capability))
        return dk_connect_manager_add_cdn_peer_resource(cm, file_index, peer_id, gcid, file_size, capability, ip,
                                                        tcp_port, udp_port, level, from);
    const DK_PEER_LAYER* layer = dk_peer_layer_get();
    if (!cm || file_index != DK_FILE_INDEX_SELF || !layer || !peer_id) return 0;
    uint32_t key = 0;
    if (!layer->key_of || layer->key_of(peer_id, 16, ip, tcp_port, &key) != 0) return 0;
    if (in_map(&cm->known_peers, key) || in_map(&cm->removed_peers, key)) return DK_ERR_CM_PEER_KNOWN;
    if (!peers_enabled() || !method_allowed(layer, capability)) return 0;
    if (over_resource_limit(cm)) return 0;
    dk_cm_count_peer(cm->stats, from, capability, 0);
    DK_RESOURCE* r = nullptr;
    if (!layer->resource_create ||
        layer->resource_create(&r, peer_id, gcid, file_size, capability, ip, tcp_port, udp_port, level, from) != 0 ||
        !r)
        return 0;
    zs_pair pair{map_key(key), r};
    int rc = zs_map_insert(&cm->known_peers, &pair);
    zs_list* fresh = &cm->lists[DK_CM_NEW_PEERS];
    if (rc == 0) {
        zs_list_node* before = &fresh->head;  // descending level, arrival order within a level
        for (zs_list_node* n = fresh->head.next; n != &fresh->head; n = n->next) {
            if (static_cast<DK_RESOURCE*>(n->data)->level < r->level) {
                before = n;
                break;
            }
        }
        rc = zs_list_insert(fresh, r, before);
        if (rc != 0) zs_map_erase(&cm->known_peers, map_key(key));
    }
    if (rc != 0) {
        if (layer->resource_destroy) layer->resource_destroy(&r);
        return rc;
    }
    cm->resource_count++;
    dk_cm_coordinator()->resource_count++;
    return 0;
}

int dk_connect_manager_add_cdn_peer_resource(DK_CONNECT_MANAGER* cm, int32_t file_index, const char* peer_id,
                                             const uint8_t* gcid, uint64_t file_size, uint8_t capability,
                                             uint32_t ip, uint32_t tcp_port, uint32_t udp_port, uint8_t level,
                                             uint8_t from) {
    (void)level;
    const DK_PEER_LAYER* layer = dk_peer_layer_get();
    if (!peers_enabled() || !layer) return 0;
    if (!cm || file_index != DK_FILE_INDEX_SELF) return 0;
    if ((int64_t)cm->cdn_resources.size >= cdn_limit()) return 0;
    for (zs_list_node* n = cm->cdn_resources.head.next; n != &cm->cdn_resources.head; n = n->next) {
        auto* other = static_cast<DK_RESOURCE*>(n->data);
        uint32_t other_ip = 0, other_port = 0;
        if (other->type == DK_RESOURCE_PEER && layer->get_address &&
            layer->get_address(other, &other_ip, &other_port) == 0 && other_ip == ip && other_port == tcp_port)
            return DK_ERR_CM_PEER_KNOWN;
    }
    const char* id = peer_id;
    if (from == DK_PEER_FROM_HUB_CDN || from == DK_PEER_FROM_CALLER) {
        zs_peer_cap_make(&capability, 0, 1, 0, 1, 1, 0, 0);
        id = "0000000000000000";
    }
    if (!id) return 0;
    dk_cm_count_peer(cm->stats, from, capability, 0);
    DK_RESOURCE* r = nullptr;
    if (!layer->resource_create ||
        layer->resource_create(&r, id, gcid, file_size, capability, ip, tcp_port, udp_port, DK_RESOURCE_TOP_LEVEL,
                               from) != 0 ||
        !r)
        return 0;
    dk_resource_set_level(r, DK_RESOURCE_TOP_LEVEL);
    int rc = zs_list_push(&cm->cdn_resources, r);
    if (rc != 0) {
        if (layer->resource_destroy) layer->resource_destroy(&r);
        return rc;
    }
    note_cdn_max(cm);
    if ((from == DK_PEER_FROM_HUB_CDN && cm->cdn_mode) || from == DK_PEER_FROM_CALLER ||
        from == DK_PEER_FROM_PARTNER_CDN)
        dk_cm_create_cdn_pipe(cm, r);
    return 0;
}

int dk_connect_manager_add_incoming_pipe(DK_CONNECT_MANAGER* cm, int32_t file_index, DK_RESOURCE* peer,
                                         DK_DATA_PIPE* pipe) {
    const DK_CM_SETTINGS* s = dk_cm_settings();
    if (!s->enable_peer_download || !s->enable_p2p_download) return DK_ERR_CM_REFUSED;
    if (!cm) return DK_ERR_CM_NO_FILE_INDEX;
    if (file_index != DK_FILE_INDEX_SELF || !peer || !pipe) return DK_ERR_CM_REFUSED;
    if (over_resource_limit(cm)) return DK_ERR_CM_REFUSED;
    const DK_PEER_LAYER* layer = dk_peer_layer_get();
    if (!layer || !layer->resource_equal) return DK_ERR_CM_REFUSED;

    for (int list : {DK_CM_CONNECTING_PEER_PIPES, DK_CM_PEER_PIPES}) {
        zs_list* pipes = &cm->lists[list];
        for (zs_list_node* n = pipes->head.next; n != &pipes->head; n = n->next) {
            auto* other = static_cast<DK_DATA_PIPE*>(n->data);
            if (!other->resource || layer->resource_equal(other->resource, peer) != 1) continue;
            if (other->state == DK_PIPE_STATE_WAITING) other->resource->retry_interval = (uint32_t)(zs_rand() % 9);
            if (other->state >= DK_PIPE_STATE_WAITING) return DK_ERR_CM_PEER_CONNECTED;
        }
    }
    for (int list : {DK_CM_NEW_PEERS, DK_CM_IDLE_PEERS, DK_CM_RETRY_PEERS, DK_CM_DISCARD_PEERS}) {
        zs_list* peers = &cm->lists[list];
        for (zs_list_node* n = peers->head.next; n != &peers->head; n = n->next) {
            auto* known = static_cast<DK_RESOURCE*>(n->data);
            if (layer->resource_equal(known, peer) != 1) continue;
            if (layer->resource_update) layer->resource_update(peer, known);
            peer->retry_limit = known->retry_limit;
            int rc = zs_list_erase(peers, n);
            if (rc != 0) return rc;
            dk_cm_destroy_resource(cm, known);
            break;
        }
    }
    int rc = zs_list_push(&cm->lists[DK_CM_USED_PEERS], peer);
    if (rc == 0) {
        rc = zs_list_push(&cm->lists[DK_CM_PEER_PIPES], pipe);
        if (rc != 0) zs_list_erase(&cm->lists[DK_CM_USED_PEERS], cm->lists[DK_CM_USED_PEERS].head.prev);
    }
    if (rc != 0) return rc;
    dk_data_pipe_attach_data_manager(pipe, &cm->interface);
    cm->resource_count++;
    cm->pipe_count++;
    peer->pipe_count++;
    pipe->owner = cm->data_manager;
    pipe->resource = peer;
    dk_cm_coordinator()->resource_count++;
    return 0;
}
