// Connection manager tick: speeds, slow-pipe filter, content-delivery pipes,
// idle status, pausing, switches and figures.
#include "kernel/sources/dk_connect_tick.h"

#include <vector>

#include "kernel/data/dk_data_manager.h"
#include "kernel/pipes/dk_data_pipe.h"
#include "kernel/pipes/dk_ftp_pipe.h"
#include "kernel/sources/dk_server_resource.h"
#include "kernel/vod/dk_vod_data_manager.h"
#include "platform/zs_local_addr.h"
#include "platform/zs_thread.h"

namespace {

// Static storage starts this zeroed, so the hook is null and the kernel's own play count is used
// until dk_connect_tick_set_env installs another.
DK_CM_TICK_ENV g_tick_env;

constexpr uint32_t kCdnHttpPipes = 4;  // pipes per content-delivery HTTP server

// Plays in progress: the installed hook, else the kernel's play cache.
uint32_t vod_active_count() {
    if (g_tick_env.vod_active_count) return g_tick_env.vod_active_count();
    return dk_vod_active_count();
}

bool valid_index(int32_t file_index) { return file_index == DK_FILE_INDEX_SELF; }

// Walks the tree in order, from sentinel.left until it is back at the sentinel, so fn must not add
// or remove sub-managers. While the map stays empty fn does not run, and the totals built on it
// are the manager's own figures.
template <typename Fn>
void for_each_sub(DK_CONNECT_MANAGER* cm, Fn fn) {
    zs_rbtree* tree = &cm->sub_managers.tree;
    for (zs_rbtree_node* n = tree->sentinel.left; n != &tree->sentinel; n = zs_iterator_next(tree, n))
        fn(static_cast<DK_CONNECT_MANAGER*>(static_cast<zs_pair*>(zs_iterator_data(n))->value));
}

zs_list* L(DK_CONNECT_MANAGER* cm, int which) { return &cm->lists[which]; }

// A null resource, a non-peer or an uninstalled peer layer all answer DK_PEER_FROM_NOT_PEER, so
// callers may pass a pipe's resource without checking it first.
uint8_t peer_from(const DK_RESOURCE* r) {
    const DK_PEER_LAYER* layer = dk_peer_layer_get();
    if (!r || r->type != DK_RESOURCE_PEER || !layer || !layer->get_from) return DK_PEER_FROM_NOT_PEER;
    return layer->get_from(r);
}

// 1 for an HTTP resource whose host is a private IPv4 address.
bool http_on_private_host(const DK_RESOURCE* r) {
    // The type test has to come first: the cast below is valid for HTTP resources alone.
    if (!r || r->type != DK_RESOURCE_HTTP) return false;
    const auto* http = reinterpret_cast<const DK_HTTP_RESOURCE*>(r);
    return zs_is_lan_ip_str(http->url.host) == 1;
}

// Closes the pipes of a list for which keep answers false and drops them from it.
template <typename Keep>
void close_pipes_if(DK_CONNECT_MANAGER* cm, zs_list* list, int content_delivery, bool connecting, Keep keep) {
    // The successor is read before the node is erased, and the pipe leaves the list before it is
    // closed, so the list does not keep a pointer to a closed pipe.
    zs_list_node* n = list->head.next;
    while (n != &list->head) {
        zs_list_node* next = n->next;
        auto* pipe = static_cast<DK_DATA_PIPE*>(n->data);
        if (!keep(pipe)) {
            zs_list_erase(list, n);
            // A pipe from a connecting list is also counted in its resource's connecting_count,
            // which is lowered here before the close. The test for zero keeps the unsigned count
            // from wrapping.
            if (connecting && pipe->resource && pipe->resource->connecting_count > 0)
                pipe->resource->connecting_count--;
            // content_delivery must be 1 for cdn_pipes: those pipes are not part of
            // cm->pipe_count, and a 0 would lower that count for a pipe it does not include.
            dk_cm_close_pipe(cm, pipe, content_delivery);
        }
        n = next;
    }
}

// The keep test answers false for every pipe, so the list ends up empty.
void close_all(DK_CONNECT_MANAGER* cm, zs_list* list, int content_delivery, bool connecting) {
    close_pipes_if(cm, list, content_delivery, connecting, [](DK_DATA_PIPE*) { return false; });
}

// Closes pipes but moves no resource. The caller still has to take the resources out of the used
// lists, or they would stay there without a pipe.
void close_server_and_peer_pipes(DK_CONNECT_MANAGER* cm) {
    close_all(cm, L(cm, DK_CM_SERVER_PIPES), 0, false);
    close_all(cm, L(cm, DK_CM_CONNECTING_SERVER_PIPES), 0, true);
    close_all(cm, L(cm, DK_CM_PEER_PIPES), 0, false);
    close_all(cm, L(cm, DK_CM_CONNECTING_PEER_PIPES), 0, true);
}

// Moves every resource of from, except those keep answers true for, to the end of to.
template <typename Keep>
int move_all_if(zs_list* from, zs_list* to, Keep keep) {
    // Entries are appended one by one, so they keep their relative order behind whatever the
    // target already holds. Kept entries stay where they are.
    zs_list_node* n = from->head.next;
    while (n != &from->head) {
        zs_list_node* next = n->next;
        void* data = n->data;
        if (!keep(static_cast<DK_RESOURCE*>(data))) {
            int rc = zs_list_erase(from, n);
            if (rc == 0) rc = zs_list_push(to, data);
            if (rc != 0) return rc;
        }
        n = next;
    }
    return 0;
}

int move_all(zs_list* from, zs_list* to) {
    return move_all_if(from, to, [](DK_RESOURCE*) { return false; });
}

// A size of 0 stands for "not known yet"; a missing data manager counts the same.
bool size_known(const DK_CONNECT_MANAGER* cm) {
    return cm->data_manager && dk_data_manager_get_file_size(cm->data_manager) != 0;
}

// The origin is the one source that can tell the task its size; until then it
// needs a pipe whatever the content-delivery pipes do.
DK_RESOURCE* origin_needing_pipe(const DK_CONNECT_MANAGER* cm) {
    // Null means the origin needs no special treatment: there is none, it was given up, or the
    // size is already known.
    return cm->origin && cm->origin->state != DK_RESOURCE_GIVEN_UP && !size_known(cm) ? cm->origin : nullptr;
}

bool holds(zs_list* list, const DK_RESOURCE* r) {
    for (zs_list_node* n = list->head.next; n != &list->head; n = n->next)
        if (n->data == r) return true;
    return false;
}

// A pipe for the origin when it has none and waits in the new, idle or retry list.
int give_origin_a_pipe(DK_CONNECT_MANAGER* cm, DK_RESOURCE* origin) {
    // A pipe that exists, working or still connecting, is enough; a second one would not bring the
    // size sooner.
    if (origin->pipe_count > 0) return 0;
    for (int list : {DK_CM_NEW_SERVERS, DK_CM_IDLE_SERVERS, DK_CM_RETRY_SERVERS}) {
        if (!holds(L(cm, list), origin)) continue;
        // The pipe is created first because its outcome picks the target list. An origin that ends
        // up in the discard list is not destroyed there, since discard_purge passes over it.
        int to = dk_cm_create_server_pipe(cm, origin) == 0 ? DK_CM_USED_SERVERS : DK_CM_DISCARD_SERVERS;
        return dk_cm_move_resource(cm, origin, L(cm, list), L(cm, to));
    }
    return 0;
}

// Exclusive content-delivery pipes: every other pipe is closed and its
// resource rests, except the origin while the task does not know its size.
int rest_all_but_content_delivery(DK_CONNECT_MANAGER* cm) {
    DK_RESOURCE* origin = origin_needing_pipe(cm);
    if (!origin) {
        close_server_and_peer_pipes(cm);
    } else {
        // The exclusive path of the tick skips update(), so the origin's failed pipes must be
        // reaped and its connected ones promoted here. Otherwise its pipe would sit in the
        // connecting list for as long as the exclusive phase lasts.
        int rc = dk_cm_reap_and_promote_servers(cm);
        if (rc != 0) return rc;
        auto on_origin = [origin](DK_DATA_PIPE* p) { return p->resource == origin; };
        close_pipes_if(cm, L(cm, DK_CM_SERVER_PIPES), 0, false, on_origin);
        close_pipes_if(cm, L(cm, DK_CM_CONNECTING_SERVER_PIPES), 0, true, on_origin);
        close_all(cm, L(cm, DK_CM_PEER_PIPES), 0, false);
        close_all(cm, L(cm, DK_CM_CONNECTING_PEER_PIPES), 0, true);
    }
    // With origin null the test matches no resource and the whole used list moves to idle.
    // Otherwise the origin stays in the used list along with its pipes.
    int rc = move_all_if(L(cm, DK_CM_USED_SERVERS), L(cm, DK_CM_IDLE_SERVERS),
                         [origin](DK_RESOURCE* r) { return r == origin; });
    if (rc == 0) rc = move_all(L(cm, DK_CM_USED_PEERS), L(cm, DK_CM_IDLE_PEERS));
    if (rc == 0 && origin) rc = give_origin_a_pipe(cm, origin);
    return rc;
}

// Adds up the speeds as last stored on the pipes; nothing is measured again here.
uint32_t list_speed(zs_list* pipes) {
    uint32_t sum = 0;
    for (zs_list_node* n = pipes->head.next; n != &pipes->head; n = n->next)
        sum += static_cast<DK_DATA_PIPE*>(n->data)->speed;
    return sum;
}

// Discarded resources are destroyed unless the drop callback keeps them; the origin stays.
int discard_purge(DK_CONNECT_MANAGER* cm, zs_list* discarded) {
    zs_list_node* n = discarded->head.next;
    while (n != &discarded->head) {
        zs_list_node* next = n->next;
        auto* r = static_cast<DK_RESOURCE*>(n->data);
        // The callback gets the resource while it is still intact and listed. An answer of 0
        // leaves it in the list, so it is asked about again on the next tick; without a callback
        // the resource is destroyed.
        if (r != cm->origin && (!cm->drop_callback || cm->drop_callback(cm->data_manager, r) != 0)) {
            int rc = zs_list_erase(discarded, n);
            if (rc != 0) return rc;
            dk_cm_destroy_resource(cm, r);
        }
        n = next;
    }
    return 0;
}

// When the speed fell far below the best seen for long enough, the removed
// keys are forgotten and a few discarded sources get another pipe.
int slow_tick_rule(DK_CONNECT_MANAGER* cm, bool servers) {
    const DK_CM_SETTINGS* s = dk_cm_settings();
    uint32_t speed = servers ? cm->server_speed : cm->peer_speed;
    uint32_t& best = servers ? cm->best_server_speed : cm->best_peer_speed;
    uint32_t& counter = servers ? cm->server_slow_ticks : cm->peer_slow_ticks;
    // best is a reference into the manager, so the peak carries over from tick to tick.
    if (speed > best) best = speed;
    // With a ratio of 10 and a best of 1000, a speed of 100 gives 1000 and resets the counter,
    // while 99 gives 990 and counts as slow. While best is 0 the test always holds, so a kind that
    // has had no speed is not slow. The 64-bit product cannot overflow.
    if ((uint64_t)speed * (uint32_t)s->clear_hash_map_speed_ratio >= best) {
        counter = 0;
        return 0;
    }
    // The limit itself is still tolerated: with clear_hash_map_ticks at 5, the sixth slow tick in
    // a row goes on. One good tick in between starts the count again.
    if (++counter <= (uint32_t)s->clear_hash_map_ticks) return 0;
    counter = 0;
    // A removed key makes the intake refuse its source as already known. Once the keys are
    // cleared, such sources can be added again. Server entries own chains of addresses, so they
    // need their own clearing function.
    if (servers)
        dk_cm_keys_clear(&cm->removed_servers);
    else
        zs_map_clear(&cm->removed_peers);
    // The keys are forgotten in any case; discarded resources get another pipe only while the
    // manager holds few resources.
    if ((int64_t)cm->resource_count >= s->discard_res_use_limit) return 0;
    zs_list* discarded = L(cm, servers ? DK_CM_DISCARD_SERVERS : DK_CM_DISCARD_PEERS);
    zs_list* used = L(cm, servers ? DK_CM_USED_SERVERS : DK_CM_USED_PEERS);
    // Those that fail go back to the end; the walk ends at the old tail so they are not taken again.
    uint32_t tried = 0;
    // The size is taken once, before anything is pushed back. With A and B both failing, left
    // starts at 2, A goes behind B, then B behind A, and the walk stops instead of meeting A
    // again.
    uint32_t left = discarded->size;
    zs_list_node* n = discarded->head.next;
    while (left-- > 0 && tried < (uint32_t)s->discard_res_max_use_num) {
        zs_list_node* next = n->next;
        auto* r = static_cast<DK_RESOURCE*>(n->data);
        // In only-origin mode the other servers are passed over without using up an attempt, so
        // the origin is still reached behind them.
        if (!(servers && cm->only_origin && r != cm->origin)) {
            tried++;
            int rc = zs_list_erase(discarded, n);
            if (rc != 0) return rc;
            int created = servers ? dk_cm_create_server_pipe(cm, r) : dk_cm_create_peer_pipe(cm, r);
            rc = zs_list_push(created == 0 ? used : discarded, r);
            if (rc != 0) return rc;
        }
        n = next;
    }
    return 0;
}

// A discarded resource that slow_tick_rule may still give another pipe: one
// not given up, of a kind that once had speed, while few resources are held.
bool may_be_tried_again(DK_CONNECT_MANAGER* cm, zs_list* discarded, uint32_t best_speed) {
    // These are the conditions of slow_tick_rule seen from outside: with a best speed of 0 it does
    // not count slow ticks, and at the resource limit it leaves the discarded list alone. Waiting
    // for it would then be pointless.
    if (best_speed == 0 || (int64_t)cm->resource_count >= dk_cm_settings()->discard_res_use_limit) return false;
    for (zs_list_node* n = discarded->head.next; n != &discarded->head; n = n->next)
        if (static_cast<DK_RESOURCE*>(n->data)->state != DK_RESOURCE_GIVEN_UP) return true;
    return false;
}

// A content-delivery resource gets pipes until it is given up or has failed
// more times in a row than the origin may.
bool cdn_may_be_tried(const DK_RESOURCE* r) {
    // The limit is inclusive: at 3, a resource with three failures in a row is tried once more and
    // the fourth failure ends it. The content-delivery pass resets the count as soon as data
    // flows.
    return r->state != DK_RESOURCE_GIVEN_UP && (int64_t)r->retry_count <= dk_cm_settings()->max_orgin_res_retry_times;
}

// A source whose last attempt ended because the task did not know its size yet.
bool waits_for_size(const DK_RESOURCE* r) { return r->last_error == DK_FTP_ERR_SIZE_UNKNOWN; }

// No pipe and no resource that may still get one: waiting cannot bring the data.
bool nothing_left(DK_CONNECT_MANAGER* cm) {
    // The first fourteen checks cover resources and pipes alike, so a resource resting in an idle
    // list is enough to answer false. The discard lists are left to the stricter test at the end.
    for (int i = DK_CM_NEW_SERVERS; i < DK_CM_LIST_COUNT; ++i)
        if (i != DK_CM_DISCARD_SERVERS && i != DK_CM_DISCARD_PEERS && L(cm, i)->size) return false;
    if (cm->cdn_pipes.size) return false;
    // A source that waits for the task's size counts only while the size may
    // still come (the size is known or the origin may yet tell it).
    const bool size_may_come = size_known(cm) || origin_needing_pipe(cm) != nullptr;
    for (zs_list_node* n = cm->cdn_resources.head.next; n != &cm->cdn_resources.head; n = n->next) {
        auto* r = static_cast<DK_RESOURCE*>(n->data);
        // A source waiting for the size is no reason to go on when the size is unknown and the
        // origin cannot deliver it either; counting it would keep a dead task waiting forever.
        if (cdn_may_be_tried(r) && (!waits_for_size(r) || size_may_come)) return false;
    }
    return !may_be_tried_again(cm, L(cm, DK_CM_DISCARD_SERVERS), cm->best_server_speed) &&
           !may_be_tried_again(cm, L(cm, DK_CM_DISCARD_PEERS), cm->best_peer_speed);
}

void idle_detection(DK_CONNECT_MANAGER* cm) {
    // Resources in the new and retry lists may still get a pipe, so the task is not idle while
    // there are some. The idle lists do not count here.
    bool waiting = L(cm, DK_CM_NEW_SERVERS)->size || L(cm, DK_CM_NEW_PEERS)->size ||
                   L(cm, DK_CM_RETRY_SERVERS)->size || L(cm, DK_CM_RETRY_PEERS)->size;
    // When every pipe waits for a receive buffer, a speed of 0 says nothing about the sources, so
    // such ticks do not count as idle.
    if ((uint64_t)cm->server_speed + cm->peer_speed == 0 && cm->best_cdn_speed == 0 && !waiting &&
        cm->all_pipes_blocked == 0) {
        cm->idle_ticks++;
        // With status_idle_ticks at 10 the status is set on the eleventh idle tick in a row. Later
        // traffic resets the ticks but not the status; dk_connect_tick_clear_idle does that.
        if ((int64_t)cm->idle_ticks > dk_cm_settings()->status_idle_ticks) cm->idle_status = 1;
    } else {
        cm->idle_ticks = 0;
    }
}

// Rebuilds the list ordered by ranking speed, highest first; equal speeds keep their order.
int sort_by_ranking(zs_list* pipes) {
    // Inserting each pipe behind all that rank at least as high keeps ties in order: 5a, 9, 5b
    // becomes 9, 5a, 5b. Only the data pointers are rewritten afterwards, so the nodes and the
    // list's size stay as they were.
    std::vector<DK_DATA_PIPE*> order;
    order.reserve(pipes->size);
    for (zs_list_node* n = pipes->head.next; n != &pipes->head; n = n->next) {
        auto* p = static_cast<DK_DATA_PIPE*>(n->data);
        auto at = order.begin();
        while (at != order.end() && (*at)->ranking_speed >= p->ranking_speed) ++at;
        order.insert(at, p);
    }
    zs_list_node* n = pipes->head.next;
    for (DK_DATA_PIPE* p : order) {
        n->data = p;
        n = n->next;
    }
    return 0;
}

// Closes slow pipes of one kind, walking from the tail, where the sort put the lowest ranking. It
// relies on dk_connect_tick_filter_slow_pipes having set the test fields and sorted the list just
// before.
int filter_kind(DK_CONNECT_MANAGER* cm, bool servers) {
    const DK_CM_SETTINGS* s = dk_cm_settings();
    zs_list* pipes = L(cm, servers ? DK_CM_SERVER_PIPES : DK_CM_PEER_PIPES);
    zs_list* used = L(cm, servers ? DK_CM_USED_SERVERS : DK_CM_USED_PEERS);
    zs_list* idle = L(cm, servers ? DK_CM_IDLE_SERVERS : DK_CM_IDLE_PEERS);
    uint32_t& kind_speed = servers ? cm->server_speed : cm->peer_speed;
    // The total stays fixed for the whole pass, so closing one pipe does not shift the yardstick
    // for the next.
    const uint64_t total = cm->test_total_speed;
    zs_list_node* n = pipes->head.prev;
    while (n != &pipes->head) {
        // Checked before each pipe, since every close lowers pipe_count. The count includes
        // connecting pipes and covers servers and peers together, so the kind filtered first can
        // use up the allowance.
        if ((int64_t)cm->pipe_count <= s->pipes_num_low_limit) break;
        zs_list_node* faster = n->prev;
        auto* pipe = static_cast<DK_DATA_PIPE*>(n->data);
        bool old_enough = zs_time_diff_ms(cm->test_time, pipe->state_time) >= (uint64_t)(uint32_t)s->pipe_speed_test_time;
        // Pipes that are waiting, or have not downloaded long enough to be judged, are passed
        // over, not closed, and the walk goes on to the next higher ranking.
        if (pipe->state != DK_PIPE_STATE_DOWNLOADING || !old_enough) {
            n = faster;
            continue;
        }
        uint32_t speed = pipe->speed;
        // A pipe is slow when the others alone keep more than the threshold. With a total of 1000
        // and a ratio of 90 the threshold is 900: a pipe at 50 leaves 950 and is slow, one at 100
        // leaves exactly 900 and stays.
        bool slow = speed == 0 || total - speed > cm->test_threshold;
        if ((int64_t)speed > s->filt_speed) slow = false;
        if (!slow) {
            // Downloading pipes further up the list are at least as fast, so the first one that
            // passes ends the walk. Its strikes are forgiven.
            pipe->slow_strikes = 0;
            break;
        }
        // A pipe with a good past is spared filt_max_speed_time times. With 3 chances it is closed
        // the fourth time it is found slow, unless it passes the test in between. Sparing it also
        // ends this kind's pass for the tick.
        if ((int64_t)pipe->max_speed > s->filt_max_speed && (int64_t)pipe->slow_strikes < s->filt_max_speed_time) {
            pipe->slow_strikes++;
            break;
        }
        kind_speed = kind_speed > speed ? kind_speed - speed : 0;
        // The resource is read out before the pipe is closed, because the pipe must not be touched
        // afterwards.
        DK_RESOURCE* r = pipe->resource;
        int rc = zs_list_erase(pipes, n);
        if (rc != 0) return rc;
        dk_cm_close_pipe(cm, pipe, 0);
        // Other pipes may still be using the resource; it goes to rest only when its last one is
        // gone. From the idle list it can get a new pipe later.
        if (r && r->pipe_count == 0) dk_cm_move_resource(cm, r, used, idle);
        n = faster;
    }
    return 0;
}

int cdn_create_for_resources(DK_CONNECT_MANAGER* cm) {
    for (zs_list_node* n = cm->cdn_resources.head.next; n != &cm->cdn_resources.head; n = n->next) {
        auto* r = static_cast<DK_RESOURCE*>(n->data);
        bool wants = false;
        // Trying again before the size is known would end with the same error, so such a source
        // rests until size_known turns true.
        if (!cdn_may_be_tried(r) || (waits_for_size(r) && !size_known(cm)))
            wants = false;
        else if (r->type == DK_RESOURCE_HTTP)
            wants = r->pipe_count < kCdnHttpPipes;
        else if (r->type == DK_RESOURCE_FTP)
            wants = r->pipe_count == 0;
        else if (r->type == DK_RESOURCE_PEER)
            wants = r->pipe_count == 0 && r->last_error != DK_ERR_PEER_REFUSED;
        // At most one pipe per resource is added in a pass, so an HTTP server reaches its four
        // pipes over four passes. The result is ignored so that one failing source does not hold
        // back those behind it.
        if (wants) dk_cm_create_cdn_pipe(cm, r);
    }
    return 0;
}

// The kind that goes first changes with the parity of tick_counter. The second budget is worked
// out after the first kind has created its pipes, so it sees the new pipe counts.
int create_pipes_in_turn(DK_CONNECT_MANAGER* cm) {
    int rc = 0;
    if (cm->tick_counter % 2 == 1) {
        rc = dk_cm_create_peer_pipes(cm, dk_cm_peer_pipe_budget(cm), nullptr);
        if (rc == 0) rc = dk_cm_create_server_pipes(cm, dk_cm_server_pipe_budget(cm), nullptr);
    } else {
        rc = dk_cm_create_server_pipes(cm, dk_cm_server_pipe_budget(cm), nullptr);
        if (rc == 0) rc = dk_cm_create_peer_pipes(cm, dk_cm_peer_pipe_budget(cm), nullptr);
    }
    return rc;
}

// Every sub-manager gets its tick even when an earlier one failed; the first error is the one
// reported.
int tick_subs(DK_CONNECT_MANAGER* cm) {
    int first = 0;
    for_each_sub(cm, [&](DK_CONNECT_MANAGER* sub) {
        int rc = dk_connect_tick(sub);
        if (first == 0) first = rc;
    });
    return first;
}

int update(DK_CONNECT_MANAGER* cm) {
    const DK_CM_SETTINGS* s = dk_cm_settings();
    // The purge runs before the reaping and the slow-tick rule. What that rule then finds in the
    // discard lists is what the purge spared or what was added later in this tick.
    int rc = discard_purge(cm, L(cm, DK_CM_DISCARD_SERVERS));
    if (rc == 0) rc = discard_purge(cm, L(cm, DK_CM_DISCARD_PEERS));
    if (rc == 0) rc = dk_cm_reap_and_promote_servers(cm);
    if (rc != 0) return rc;
    // Speeds are summed after promotion, so a pipe that has just connected is already included,
    // and before the slow-tick rule, which compares this sum with the best.
    cm->server_speed = dk_connect_tick_update_pipe_speeds(L(cm, DK_CM_SERVER_PIPES));
    rc = slow_tick_rule(cm, true);
    if (rc != 0) return rc;
    cm->need_more_servers = (int64_t)L(cm, DK_CM_NEW_SERVERS)->size <= s->need_idle_server_res_num ? 1 : 0;
    rc = dk_cm_reap_and_promote_peers(cm);
    if (rc != 0) return rc;
    cm->peer_speed = dk_connect_tick_update_pipe_speeds(L(cm, DK_CM_PEER_PIPES));
    rc = slow_tick_rule(cm, false);
    if (rc != 0) return rc;
    // Peers are wanted only when both stocks are low, the untried ones and those waiting for a
    // retry. Servers above are judged by the untried ones alone.
    cm->need_more_peers = (int64_t)L(cm, DK_CM_NEW_PEERS)->size <= s->need_idle_peer_res_num &&
                                  (int64_t)L(cm, DK_CM_RETRY_PEERS)->size <= s->need_retry_peer_res_num
                              ? 1
                              : 0;
    cm->refuse_more = (uint64_t)cm->server_speed + cm->peer_speed > (uint64_t)(uint32_t)s->refuse_more_res_speed_limit;
    idle_detection(cm);
    return 0;
}

}  // namespace

// The table is copied, so the caller's may go away after the call. Null installs an empty one,
// which brings back the default play count.
void dk_connect_tick_set_env(const DK_CM_TICK_ENV* env) { g_tick_env = env ? *env : DK_CM_TICK_ENV{}; }

// Gives a waiting pipe a made-up speed that falls step by step, so it can be ranked among
// downloading pipes. With a best of 2500, a span of 1000 and steps of 2000 ms, a pipe waiting 3000
// ms starts at 2000, loses one step and ranks at 1000.
uint32_t dk_connect_tick_waiting_estimate(const DK_DATA_PIPE* pipe, uint32_t now) {
    const DK_CM_SETTINGS* s = dk_cm_settings();
    uint64_t elapsed = zs_time_diff_ms(now, pipe->state_time);
    if ((int32_t)(now - pipe->state_time) < 0) elapsed = 0;  // a state time in the future counts as now
    uint32_t span = (uint32_t)s->choke_res_speed_span;
    uint32_t step_ms = (uint32_t)s->choke_res_time_span;
    const DK_PEER_LAYER* layer = dk_peer_layer_get();
    // Pipes of other types have no choking and count as unchoked. A P2P pipe counts as choked when
    // the peer layer or its hook is missing.
    bool unchoked = pipe->type != DK_PIPE_P2P ||
                    (layer && layer->pipe_is_unchoked && layer->pipe_is_unchoked(pipe) != 0);
    uint64_t start;
    if (unchoked) {
        // Rounds the best speed down to whole spans; a span of 0 would divide by zero, so the best
        // speed is then taken as it is.
        start = span ? (uint64_t)pipe->max_speed / span * span : pipe->max_speed;
    } else if (pipe->resource && (int64_t)pipe->resource->level >= s->choke_res_level_standard) {
        start = (uint32_t)s->excellent_choke_res_speed;
    } else {
        // An ordinary choked peer gets the benefit of the doubt for one step and then ranks at 0.
        return elapsed < step_ms ? span : 0;
    }
    uint64_t drop = step_ms ? elapsed / step_ms * span : 0;
    return start > drop ? (uint32_t)(start - drop) : 0;
}

uint32_t dk_connect_tick_update_pipe_speeds(zs_list* pipes) {
    uint32_t now = dk_cm_now_ms();
    uint32_t sum = 0;
    for (zs_list_node* n = pipes->head.next; n != &pipes->head; n = n->next) {
        auto* pipe = static_cast<DK_DATA_PIPE*>(n->data);
        // The estimate goes into ranking_speed alone. The real speed becomes 0, so a waiting pipe
        // affects the order but adds nothing to the sum.
        if (pipe->state == DK_PIPE_STATE_WAITING) {
            pipe->speed = 0;
            pipe->ranking_speed = dk_connect_tick_waiting_estimate(pipe, now);
        } else if (pipe->state == DK_PIPE_STATE_DOWNLOADING) {
            dk_pipe_update_speed(pipe);
            pipe->ranking_speed = pipe->speed;
        }
        if (pipe->speed > pipe->max_speed) pipe->max_speed = pipe->speed;
        // The peak is passed on to the resource, where it outlives the pipe.
        if (pipe->resource && pipe->max_speed > pipe->resource->max_speed) pipe->resource->max_speed = pipe->max_speed;
        sum += pipe->speed;
    }
    return sum;
}

int dk_connect_tick_filter_slow_pipes(DK_CONNECT_MANAGER* cm) {
    const DK_CM_SETTINGS* s = dk_cm_settings();
    // The total comes from the sums update() stored earlier in the same tick, so the filter has to
    // run after it.
    cm->test_total_speed = cm->server_speed + cm->peer_speed;
    cm->test_threshold = (uint32_t)((uint64_t)cm->test_total_speed * (uint32_t)s->task_speed_filter_ratio / 100);
    cm->test_time = dk_cm_now_ms();
    sort_by_ranking(L(cm, DK_CM_SERVER_PIPES));
    sort_by_ranking(L(cm, DK_CM_PEER_PIPES));
    // Odd ticks filter peers first, even ticks servers. create_pipes_in_turn uses the same parity,
    // so the kind that is thinned out first is also the first to get new pipes.
    bool peers_first = cm->tick_counter % 2 == 1;
    int rc = filter_kind(cm, !peers_first);
    if (rc == 0) rc = filter_kind(cm, peers_first);
    return rc;
}

int dk_connect_tick_cdn_pass(DK_CONNECT_MANAGER* cm) {
    const DK_CM_SETTINGS* s = dk_cm_settings();
    uint32_t now = dk_cm_now_ms();
    zs_list* pipes = &cm->cdn_pipes;
    zs_list_node* n = pipes->head.next;
    while (n != &pipes->head) {
        zs_list_node* next = n->next;
        auto* pipe = static_cast<DK_DATA_PIPE*>(n->data);
        DK_RESOURCE* r = pipe->resource;
        if (pipe->state == DK_PIPE_STATE_DOWNLOADING) {
            dk_pipe_update_speed(pipe);
            if (r && pipe->speed > 0) r->retry_count = 0;  // failures count in a row
            // Below DK_NET_CELLULAR one downloading content-delivery pipe is enough to make the
            // other pipes rest. On cellular and Wi-Fi types the flag is not set and both run side
            // by side.
            if (dk_cm_network_type() < DK_NET_CELLULAR) cm->cdn_exclusive = 1;
            // The change from new to connected lets each resource be counted as valid once,
            // however many pipes it gets. One with earlier failures has to deliver data first,
            // which resets its retry_count above.
            if (r && r->retry_count == 0 && r->state == DK_RESOURCE_NEW) {
                dk_cm_count_valid(cm, r);
                r->state = DK_RESOURCE_CONNECTED;
            }
        } else {
            pipe->speed = 0;
        }
        // A stalled pipe has received data before but has had none for longer than the test time.
        // One that has not received anything yet is not caught by this test.
        bool stalled = pipe->state == DK_PIPE_STATE_DOWNLOADING && pipe->last_data_time != DK_PIPE_NO_DATA_TIME &&
                       pipe->speed == 0 &&
                       zs_time_diff_ms(now, pipe->last_data_time) > (uint64_t)(uint32_t)s->pipe_speed_test_time;
        const bool given_up = r && r->state == DK_RESOURCE_GIVEN_UP;  // its other pipes go too
        if (pipe->state == DK_PIPE_STATE_FAILED || stalled || given_up) {
            cm->stats[DK_STAT_CDN_CONNECT_FAILED_TIMES]++;
            // A failure caused by the unknown size is not held against the source, or it could use
            // up its attempts before the size arrives. It still shows in the failure statistic
            // above.
            if (r && !(pipe->state == DK_PIPE_STATE_FAILED && waits_for_size(r))) r->retry_count++;
            int rc = zs_list_erase(pipes, n);
            if (rc != 0) return rc;
            dk_cm_close_pipe(cm, pipe, 1);
        }
        n = next;
    }
    // The flag holds until the last content-delivery pipe is gone, even if those left are not
    // downloading. It is cleared before new pipes are created, so a new one must start downloading
    // to set it again.
    if (pipes->size == 0) cm->cdn_exclusive = 0;
    if (cm->cdn_mode) return cdn_create_for_resources(cm);
    return 0;
}

int dk_connect_tick(DK_CONNECT_MANAGER* cm) {
    if (!cm || dk_cm_coordinator()->pause_all || cm->paused) return 0;
    // Runs first because it decides cdn_exclusive, which selects the rest of the tick.
    int rc = dk_connect_tick_cdn_pass(cm);
    if (rc != 0) return rc;
    if (cm->cdn_exclusive) {
        // Their resources rest until the content-delivery pipes are gone.
        rc = rest_all_but_content_delivery(cm);
        if (rc != 0) return rc;
        return tick_subs(cm);
    }
    rc = update(cm);
    if (rc != 0) return rc;
    // With fewer untried peers than servers the counter restarts at 0, an even value, so servers
    // go first in both the filter and the creation. While that lasts every full tick favours
    // servers; otherwise the increment below makes the kinds alternate.
    if (L(cm, DK_CM_NEW_PEERS)->size < L(cm, DK_CM_NEW_SERVERS)->size) cm->tick_counter = 0;
    rc = dk_connect_tick_filter_slow_pipes(cm);
    if (rc == 0) rc = create_pipes_in_turn(cm);
    if (rc != 0) return rc;
    cm->tick_counter++;
    return tick_subs(cm);
}

// --- pausing ----------------------------------------------------------------

int dk_connect_tick_pause(DK_CONNECT_MANAGER* cm) {
    if (!cm) return 0;
    for_each_sub(cm, [](DK_CONNECT_MANAGER* sub) { dk_connect_tick_pause(sub); });
    close_server_and_peer_pipes(cm);
    close_all(cm, &cm->cdn_pipes, 1, false);
    // All pipes are closed by now, so the used resources move to idle, from where the ticks after
    // a resume can give them pipes again.
    int rc = move_all(L(cm, DK_CM_USED_PEERS), L(cm, DK_CM_IDLE_PEERS));
    if (rc == 0) rc = move_all(L(cm, DK_CM_USED_SERVERS), L(cm, DK_CM_IDLE_SERVERS));
    cm->paused = 1;
    return rc;
}

int dk_connect_tick_resume(DK_CONNECT_MANAGER* cm) {
    if (!cm) return 0;
    // Must be cleared before the tick, which returns at once for a paused manager. While pause_all
    // is set the tick still does nothing.
    cm->paused = 0;
    return dk_connect_tick(cm);
}

int dk_connect_tick_is_paused(DK_CONNECT_MANAGER* cm) { return cm && cm->paused ? 1 : 0; }

int dk_connect_tick_pause_all() {
    DK_CM_COORDINATOR* co = dk_cm_coordinator();
    // A running play on a cellular or Wi-Fi network blocks the pause. The result is 0 here too, so
    // dk_connect_tick_is_all_paused is the way to learn whether it took effect.
    if (dk_cm_network_type() >= DK_NET_CELLULAR && vod_active_count() > 0) return 0;
    if (co->pause_all) return 0;
    // HTTP server pipes to private addresses go on downloading during the pause. The exception
    // does not extend to content-delivery pipes, which are all closed below.
    auto keep_lan_http = [](DK_DATA_PIPE* p) { return p->type == DK_PIPE_HTTP && http_on_private_host(p->resource); };
    auto none = [](DK_DATA_PIPE*) { return false; };
    for (zs_list_node* n = co->registry.head.next; n != &co->registry.head; n = n->next) {
        auto* cm = static_cast<DK_CONNECT_MANAGER*>(n->data);
        close_pipes_if(cm, L(cm, DK_CM_SERVER_PIPES), 0, false, keep_lan_http);
        close_pipes_if(cm, L(cm, DK_CM_CONNECTING_SERVER_PIPES), 0, true, keep_lan_http);
        close_pipes_if(cm, L(cm, DK_CM_PEER_PIPES), 0, false, none);
        close_pipes_if(cm, L(cm, DK_CM_CONNECTING_PEER_PIPES), 0, true, none);
        close_pipes_if(cm, &cm->cdn_pipes, 1, false, none);
        // A private-host origin may still have open pipes, so it stays in the used list.
        auto keep_origin = [cm](DK_RESOURCE* r) { return r == cm->origin && http_on_private_host(r); };
        int rc = move_all_if(L(cm, DK_CM_USED_PEERS), L(cm, DK_CM_IDLE_PEERS), keep_origin);
        if (rc == 0) rc = move_all_if(L(cm, DK_CM_USED_SERVERS), L(cm, DK_CM_IDLE_SERVERS), keep_origin);
        if (rc != 0) return rc;
    }
    co->pause_all = 1;
    return 0;
}

int dk_connect_tick_resume_all() {
    DK_CM_COORDINATOR* co = dk_cm_coordinator();
    if (!co->pause_all) return 0;
    // Cleared before the loop, since every tick returns at once while it is set. A manager paused
    // on its own keeps its paused flag and stays paused. Results are ignored so that one failing
    // manager does not keep the others from restarting.
    co->pause_all = 0;
    for (zs_list_node* n = co->registry.head.next; n != &co->registry.head; n = n->next)
        dk_connect_tick(static_cast<DK_CONNECT_MANAGER*>(n->data));
    return 0;
}

int dk_connect_tick_is_all_paused() { return dk_cm_coordinator()->pause_all ? 1 : 0; }

// --- switches ---------------------------------------------------------------

int dk_connect_tick_set_cdn_mode(DK_CONNECT_MANAGER* cm, int32_t file_index, int on) {
    if (!cm || !valid_index(file_index)) return DK_ERR_CM_NO_FILE_INDEX;
    uint32_t mode = on ? 1 : 0;
    // Setting the same mode again does nothing, so repeated calls do not trigger extra passes.
    if (mode == cm->cdn_mode) return 0;
    cm->cdn_mode = mode;
    // The pass runs at once, so the first pipes are created without waiting for the next tick.
    if (mode) return dk_connect_tick_cdn_pass(cm);
    // Only pipes to DK_PEER_FROM_HUB_CDN peers are closed. HTTP, FTP and other peer pipes run on,
    // but no new ones are created while the mode is off.
    close_pipes_if(cm, &cm->cdn_pipes, 1, false,
                   [](DK_DATA_PIPE* p) { return peer_from(p->resource) != DK_PEER_FROM_HUB_CDN; });
    return 0;
}

int dk_connect_tick_keep_only_resource(DK_CONNECT_MANAGER* cm, DK_RESOURCE* resource) {
    if (!cm || !resource) return 0;
    // Set first so that later pipe creation follows the restriction too. Content-delivery
    // resources and pipes are not touched here.
    cm->only_origin = 1;
    auto on_it = [resource](DK_DATA_PIPE* p) { return p->resource == resource; };
    close_pipes_if(cm, L(cm, DK_CM_SERVER_PIPES), 0, false, on_it);
    close_pipes_if(cm, L(cm, DK_CM_CONNECTING_SERVER_PIPES), 0, true, on_it);
    auto it = [resource](DK_RESOURCE* r) { return r == resource; };
    int rc = 0;
    // The other servers are only put on the discard list; discard_purge destroys them on a later
    // tick, after asking the drop callback.
    for (int list : {DK_CM_NEW_SERVERS, DK_CM_USED_SERVERS, DK_CM_IDLE_SERVERS, DK_CM_RETRY_SERVERS})
        if (rc == 0) rc = move_all_if(L(cm, list), L(cm, DK_CM_DISCARD_SERVERS), it);
    close_all(cm, L(cm, DK_CM_PEER_PIPES), 0, false);
    close_all(cm, L(cm, DK_CM_CONNECTING_PEER_PIPES), 0, true);
    for (int list : {DK_CM_NEW_PEERS, DK_CM_USED_PEERS, DK_CM_IDLE_PEERS, DK_CM_RETRY_PEERS})
        if (rc == 0) rc = move_all(L(cm, list), L(cm, DK_CM_DISCARD_PEERS));
    return rc;
}

int dk_connect_tick_set_only_origin(DK_CONNECT_MANAGER* cm, int flag) {
    if (!cm) return 0;
    // Clearing works only when the module setting does not demand origin-only downloads; otherwise
    // the call leaves the flag alone and still returns 0.
    if (flag)
        cm->only_origin = 1;
    else if (dk_cm_settings()->is_only_using_origin_server == 0)
        cm->only_origin = 0;
    return 0;
}

int dk_connect_tick_is_only_origin(DK_CONNECT_MANAGER* cm) { return cm && cm->only_origin ? 1 : 0; }

int dk_connect_tick_is_idle(DK_CONNECT_MANAGER* cm, int32_t file_index) {
    // Without a valid manager there is nothing to wait for, so the answer is idle.
    if (!cm || !valid_index(file_index)) return 1;
    // There are two ways to be idle: enough quiet ticks, or no source left at all, which is
    // reported at once without waiting for the ticks.
    return cm->idle_status || nothing_left(cm) ? 1 : 0;
}

int dk_connect_tick_clear_idle(DK_CONNECT_MANAGER* cm) {
    if (!cm) return 0;
    // Both must go: if the ticks stayed above the limit, the next quiet tick would set the status
    // again straight away.
    cm->idle_status = 0;
    cm->idle_ticks = 0;
    return 0;
}

// --- figures ----------------------------------------------------------------

uint32_t dk_connect_tick_get_speed(DK_CONNECT_MANAGER* cm) {
    if (!cm) return 0;
    cm->server_speed = dk_connect_tick_update_pipe_speeds(L(cm, DK_CM_SERVER_PIPES));
    cm->peer_speed = dk_connect_tick_update_pipe_speeds(L(cm, DK_CM_PEER_PIPES));
    uint32_t total = cm->server_speed + cm->peer_speed;
    for_each_sub(cm, [&](DK_CONNECT_MANAGER* sub) { total += dk_connect_tick_get_speed(sub); });
    return total + dk_connect_tick_get_cdn_speed(cm);
}

uint32_t dk_connect_tick_get_server_speed(DK_CONNECT_MANAGER* cm) {
    if (!cm) return 0;
    uint32_t total = cm->server_speed;
    for_each_sub(cm, [&](DK_CONNECT_MANAGER* sub) { total += dk_connect_tick_get_server_speed(sub); });
    return total;
}

uint32_t dk_connect_tick_get_peer_speed(DK_CONNECT_MANAGER* cm) {
    if (!cm) return 0;
    uint32_t total = cm->peer_speed;
    for_each_sub(cm, [&](DK_CONNECT_MANAGER* sub) { total += dk_connect_tick_get_peer_speed(sub); });
    return total;
}

uint32_t dk_connect_tick_get_cdn_speed(DK_CONNECT_MANAGER* cm) {
    if (!cm) return 0;
    uint32_t total = list_speed(&cm->cdn_pipes);
    for_each_sub(cm, [&](DK_CONNECT_MANAGER* sub) { total += dk_connect_tick_get_cdn_speed(sub); });
    // Reading the speed also raises the recorded peak, which idle_detection checks: once it is
    // above 0, quiet ticks no longer count towards the idle status.
    if (total > cm->best_cdn_speed) cm->best_cdn_speed = total;
    return total;
}

namespace {
// get is applied to the manager and to its direct sub-managers, not further down. A null manager
// counts as 0.
template <typename Get>
uint32_t count_with_subs(DK_CONNECT_MANAGER* cm, Get get) {
    if (!cm) return 0;
    uint32_t total = get(cm);
    for_each_sub(cm, [&](DK_CONNECT_MANAGER* sub) { total += get(sub); });
    return total;
}
}  // namespace

uint32_t dk_connect_tick_get_connecting_server_pipe_num(DK_CONNECT_MANAGER* cm) {
    return count_with_subs(cm, [](DK_CONNECT_MANAGER* m) { return m->lists[DK_CM_CONNECTING_SERVER_PIPES].size; });
}
uint32_t dk_connect_tick_get_server_pipe_num(DK_CONNECT_MANAGER* cm) {
    return count_with_subs(cm, [](DK_CONNECT_MANAGER* m) { return m->lists[DK_CM_SERVER_PIPES].size; });
}
uint32_t dk_connect_tick_get_connecting_peer_pipe_num(DK_CONNECT_MANAGER* cm) {
    return count_with_subs(cm, [](DK_CONNECT_MANAGER* m) { return m->lists[DK_CM_CONNECTING_PEER_PIPES].size; });
}
uint32_t dk_connect_tick_get_peer_pipe_num(DK_CONNECT_MANAGER* cm) {
    return count_with_subs(cm, [](DK_CONNECT_MANAGER* m) { return m->lists[DK_CM_PEER_PIPES].size; });
}
// These pipes are counted in their own list, whatever their state, and are not part of the four
// counts above.
uint32_t dk_connect_tick_get_cdn_pipe_num(DK_CONNECT_MANAGER* cm) {
    return count_with_subs(cm, [](DK_CONNECT_MANAGER* m) { return m->cdn_pipes.size; });
}

int dk_connect_tick_get_caller_res_info(DK_CONNECT_MANAGER* cm, int32_t file_index, DK_CALLER_RES_INFO* out) {
    if (!cm || !out || !valid_index(file_index)) return DK_ERR_CM_NO_FILE_INDEX;
    // FTP resources match neither test, so they are left out of both the count and the speed.
    auto added_by_caller = [](const DK_RESOURCE* r) {
        if (r->type == DK_RESOURCE_HTTP) return dk_http_resource_is_cdn(reinterpret_cast<const DK_HTTP_RESOURCE*>(r)) != 0;
        return r->type == DK_RESOURCE_PEER && peer_from(r) == DK_PEER_FROM_CALLER;
    };
    // Filled in only after the checks above; on an error out keeps its old contents.
    out->valid = 1;
    out->count = 0;
    out->speed = 0;
    for (zs_list_node* n = cm->cdn_resources.head.next; n != &cm->cdn_resources.head; n = n->next)
        if (added_by_caller(static_cast<DK_RESOURCE*>(n->data))) out->count++;
    for (zs_list_node* n = cm->cdn_pipes.head.next; n != &cm->cdn_pipes.head; n = n->next) {
        auto* p = static_cast<DK_DATA_PIPE*>(n->data);
        // The count covers resources with or without a pipe, while the speed adds only pipes that
        // are downloading now, using the speed stored by the last content-delivery pass.
        if (p->state == DK_PIPE_STATE_DOWNLOADING && p->resource && added_by_caller(p->resource)) out->speed += p->speed;
    }
    return 0;
}

uint32_t dk_connect_tick_get_zero_figure(DK_CONNECT_MANAGER* cm) { return cm ? cm->zero_figure : 0; }
