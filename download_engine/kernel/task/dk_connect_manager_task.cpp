// The connection manager as the kernel task reaches it: the kernel's table
// (dk_connect_manager_ops) over the connection manager and its tick, the
// resource view the data side's block correction reads, and the task's
// running figures. The module start installs the data side into the pipes'
// interface table and the resource view into block correction.
#include <cstring>

#include "kernel/data/dk_block_correction.h"
#include "kernel/sources/dk_connect_manager.h"
#include "kernel/sources/dk_connect_tick.h"
#include "kernel/data/dk_data_manager.h"
#include "kernel/dk_kernel_ops.h"
#include "kernel/pipes/dk_pipe_interface.h"
#include "kernel/sources/dk_server_resource.h"
#include "kernel/task/dk_task.h"
#include "platform/zs_memory.h"
#include "platform/zs_platform.h"
#include "platform/zs_result.h"
#include "platform/zs_thread.h"

namespace {

// A null text counts as length 0, so an optional referrer can be measured without a check at the
// call.
uint32_t text_length(const char* text) { return text ? static_cast<uint32_t>(std::strlen(text)) : 0; }

// --- the resource view of block correction ------------------------------

uint32_t res_type(DK_RESOURCE* res) { return res->type; }

// The peer layer is looked up on each call and may be absent. A server resource, a missing layer
// and a layer without get_from all give the same answer, so block correction needs no case of its
// own for them.
uint32_t res_source_kind(DK_RESOURCE* res) {
    const DK_PEER_LAYER* peers = dk_peer_layer_get();
    if (res->type != DK_RESOURCE_PEER || !peers || !peers->get_from) return DK_PEER_FROM_NOT_PEER;
    return peers->get_from(res);
}

// Without a peer layer, or for a resource that is not a peer, the answer is 0, meaning no
// capability bits are set.
uint32_t res_capability(DK_RESOURCE* res) {
    const DK_PEER_LAYER* peers = dk_peer_layer_get();
    if (res->type != DK_RESOURCE_PEER || !peers || !peers->get_capability) return 0;
    return peers->get_capability(res);
}

uint32_t res_is_cdn_peer(DK_RESOURCE* res) {
    // The type test comes first, so a server resource is answered without a capability lookup.
    // Only the low 8 bits of the capability word reach the bit test.
    return res->type == DK_RESOURCE_PEER && zs_peer_cap_bit4(static_cast<uint8_t>(res_capability(res))) ? 1 : 0;
}

uint32_t res_added_by_caller(DK_RESOURCE* res) {
    // The cast holds only for DK_RESOURCE_HTTP, so the type test has to stay to the left of it.
    return res->type == DK_RESOURCE_HTTP && dk_http_resource_is_cdn(reinterpret_cast<DK_HTTP_RESOURCE*>(res)) ? 1 : 0;
}

uint32_t res_state(DK_RESOURCE* res) { return dk_resource_get_state(res); }
void res_set_state(DK_RESOURCE* res, uint32_t state) { dk_resource_set_state(res, state); }

// The entries are matched by position, so their order must follow the members of DK_RESOURCE_OPS.
// Swapping two entries of the same signature would still compile.
const DK_RESOURCE_OPS kResourceOps = {
    res_type, res_source_kind, res_capability, res_is_cdn_peer, res_added_by_caller,
    dk_resource_inc_retry_count, res_state, res_set_state,
};

// --- the kernel's table --------------------------------------------------

// A resource the manager discards is forgotten by the data side first (only
// when the data side is the real one).
int drop_resource(DK_DATA_MANAGER* dm, DK_RESOURCE* resource) {
    // With another data side installed, dm is not a record dk_data_manager_resource_removed could
    // read, so the call is skipped and 1 is returned.
    if (dk_kernel_ops()->data_manager != &dk_data_manager_ops) return 1;
    return dk_data_manager_resource_removed(dm, resource);
}

int cm_create(DK_TASK*, DK_DATA_MANAGER* dm, DK_CONNECT_MANAGER** out) {
    void* block = nullptr;
    int rc = zs_malloc(sizeof(DK_CONNECT_MANAGER), &block);
    // An allocation that reports success but yields no block becomes ZS_ERR_NO_MEMORY, so a result
    // of 0 from here means that out was filled.
    if (rc != 0 || !block) return rc != 0 ? rc : static_cast<int>(ZS_ERR_NO_MEMORY);
    auto* cm = static_cast<DK_CONNECT_MANAGER*>(block);
    rc = dk_connect_manager_init(cm, dm, drop_resource);
    if (rc != 0) {
        // The block is still owned here when the init fails. It is freed and out stays untouched,
        // so the caller has nothing to destroy.
        zs_free(cm);
        return rc;
    }
    *out = cm;
    return 0;
}

int cm_destroy(DK_CONNECT_MANAGER* cm) {
    int rc = dk_connect_manager_uninit(cm);
    // The record is freed whatever uninit returned. A non-zero result is a report only, and the
    // pointer must not be used again.
    zs_free(cm);
    return rc;
}

int cm_set_origin(DK_CONNECT_MANAGER* cm, const char* url, const char* ref_url, DK_RESOURCE** out) {
    // The intake lower-cases the scheme in place: it works on copies.
    char url_copy[DK_URL_MAX] = {};
    char ref_copy[DK_URL_MAX] = {};
    uint32_t url_len = text_length(url);
    uint32_t ref_len = text_length(ref_url);
    // A length equal to the buffer size is refused too: the longest text taken is DK_URL_MAX - 1,
    // which leaves the last zero of the cleared buffer as its terminator.
    if (url_len >= sizeof url_copy || ref_len >= sizeof ref_copy) return DK_ERR_BAD_URL;
    if (url) std::memcpy(url_copy, url, url_len);
    if (ref_url) std::memcpy(ref_copy, ref_url, ref_len);
    *out = nullptr;
    return dk_connect_manager_set_origin_resource(cm, DK_FILE_INDEX_SELF, url_copy, url_len, ref_copy, ref_len, out);
}

int cm_set_cookie(DK_RESOURCE* res, const char* cookie, uint32_t length) {
    // A cookie for a missing or non-HTTP resource is dropped and counts as success, so callers may
    // pass the origin without looking at its type.
    if (!res || res->type != DK_RESOURCE_HTTP) return 0;
    return dk_http_resource_set_cookie(reinterpret_cast<DK_HTTP_RESOURCE*>(res), cookie, length);
}

int cm_last_error(DK_RESOURCE* res) { return res ? static_cast<int>(res->last_error) : 0; }
int cm_is_only_origin(DK_CONNECT_MANAGER* cm) { return dk_connect_manager_is_only_origin(cm); }
int cm_set_only_origin(DK_CONNECT_MANAGER* cm, int on) { return dk_connect_manager_set_only_origin(cm, on); }
int cm_clear_idle(DK_CONNECT_MANAGER* cm) { return dk_connect_manager_clear_idle(cm); }
int cm_is_idle(DK_CONNECT_MANAGER* cm) { return dk_connect_manager_is_idle(cm, DK_FILE_INDEX_SELF); }

// The entries of lists are indexes into cm->lists, not list pointers, and count must equal the
// length of the array passed.
uint32_t list_sum(DK_CONNECT_MANAGER* cm, const int* lists, int count) {
    uint32_t n = 0;
    for (int i = 0; i < count; ++i) n += static_cast<uint32_t>(zs_list_size(&cm->lists[lists[i]]));
    return n;
}

int cm_count(DK_CONNECT_MANAGER* cm, DK_RESOURCE_COUNTS* out) {
    // Discarded resources are counted along with new, used, idle and retried ones, so a total does
    // not fall merely because a resource moved between these lists.
    static const int kServers[] = {DK_CM_NEW_SERVERS, DK_CM_USED_SERVERS, DK_CM_IDLE_SERVERS, DK_CM_RETRY_SERVERS,
                                   DK_CM_DISCARD_SERVERS};
    static const int kPeers[] = {DK_CM_NEW_PEERS, DK_CM_USED_PEERS, DK_CM_IDLE_PEERS, DK_CM_RETRY_PEERS,
                                 DK_CM_DISCARD_PEERS};
    *out = {};
    // The 5 is the length of both arrays above and has to change with them.
    out->servers = list_sum(cm, kServers, 5);
    out->peers = list_sum(cm, kPeers, 5);
    out->cdn = static_cast<uint32_t>(zs_list_size(&cm->cdn_resources));
    return 0;
}

// Speeds and pipe counts of the task's manager into its running figures;
// the running time while it runs; the per-run figures go once it has ended.
int update_running_figures(DK_TASK* task) {
    DK_CONNECT_MANAGER* cm = task->connect_manager;
    // Without a manager the figures keep their last values and the call still succeeds.
    if (!cm) return 0;
    DK_TASK_RUNNING_FIGURES& f = task->figures;
    f.speed = dk_connect_manager_get_speed(cm);
    f.server_speed = dk_connect_manager_get_server_speed(cm);
    f.peer_speed = dk_connect_manager_get_peer_speed(cm);
    // Pipes to CDN resources are counted as server pipes: 3 server pipes and 2 CDN pipes show as
    // 5.
    f.server_pipes = dk_connect_manager_get_server_pipe_num(cm) + dk_connect_manager_get_cdn_pipe_num(cm);
    f.connecting_servers = dk_connect_manager_get_connecting_server_pipe_num(cm);
    f.peer_pipes = dk_connect_manager_get_peer_pipe_num(cm);
    f.connecting_peers = dk_connect_manager_get_connecting_peer_pipe_num(cm);
    // running_time takes the clock value itself, not a duration. In states other than running it
    // keeps the last value stored, so it marks the last pass that saw the task running.
    if (task->state == DK_TASK_RUNNING) {
        uint32_t now = 0;
        zs_time(&now);
        f.running_time = now;
    } else if (task->state == DK_TASK_FINISHED || task->state == DK_TASK_FAILED) {
        std::memset(f.run_figures_a, 0, sizeof f.run_figures_a);
        std::memset(f.run_figures_b, 0, sizeof f.run_figures_b);
    }
    return 0;
}

// No manager is passed, so the limit is not tied to one task.
int cm_set_max_pipes(uint32_t count) { return dk_connect_manager_set_max_pipe_num(count); }

}  // namespace

// The entries are matched by position with DK_CONNECT_MANAGER_OPS. The address of this table
// matters as well: the data side's hooks compare the kernel's installed table with it before they
// treat a task's manager as a real DK_CONNECT_MANAGER.
const DK_CONNECT_MANAGER_OPS dk_connect_manager_ops = {
    cm_create,
    cm_destroy,
    cm_set_origin,
    cm_set_cookie,
    cm_last_error,
    cm_is_only_origin,
    cm_set_only_origin,
    dk_connect_manager_set_cdn_mode,
    dk_connect_manager_get_cdn_speed,
    cm_clear_idle,
    cm_is_idle,
    cm_count,
    update_running_figures,
    dk_connect_manager_is_paused,
    dk_connect_manager_pause,
    dk_connect_manager_resume,
    dk_connect_manager_pause_all,
    dk_connect_manager_resume_all,
    cm_set_max_pipes,
    dk_task_add_resource,
};

int dk_connect_manager_kernel_start() {
    int rc = dk_connect_manager_module_init();
    // A failed module init returns before anything is installed, so there is nothing to undo.
    if (rc != 0) return rc;
    dk_data_manager_if_set_data_side(dk_data_manager_if_data_side());
    dk_correct_set_resource_ops(&kResourceOps);
    return 0;
}

int dk_connect_manager_kernel_stop() {
    // The reverse of the start: block correction loses its view of the resources before the module
    // behind that view is shut down.
    dk_correct_set_resource_ops(nullptr);
    return dk_connect_manager_module_uninit();
}
