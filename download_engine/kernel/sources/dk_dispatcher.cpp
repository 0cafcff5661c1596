// Dispatcher: passes (unknown size, data reset, video, normal), per-pipe
// requests and the one way ranges reach a pipe.
#include "kernel/sources/dk_dispatcher.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "kernel/sources/dk_connect_manager.h"
#include "kernel/sources/dk_connect_tick.h"
#include "kernel/pipes/dk_data_pipe.h"
#include "kernel/pipes/dk_pipe_interface.h"
#include "kernel/sources/dk_server_resource.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_memory.h"
#include "platform/zs_random.h"
#include "platform/zs_result.h"
#include "platform/zs_settings.h"
#include "platform/zs_thread.h"

namespace {

DK_DISPATCHER_SETTINGS g_settings;
constexpr uint32_t kAllUnits = 0xFFFFFFFFu;
// The dispatcher whose pass or per-pipe request is running (kernel thread only).
DK_DISPATCHER* g_active = nullptr;

// Sets the running dispatcher for one pass or request and restores it after.
struct ActiveDispatcher {
    DK_DISPATCHER* saved;
    explicit ActiveDispatcher(DK_DISPATCHER* d) : saved(g_active) { g_active = d; }
    ~ActiveDispatcher() { g_active = saved; }
    ActiveDispatcher(const ActiveDispatcher&) = delete;
    ActiveDispatcher& operator=(const ActiveDispatcher&) = delete;
};

// A range given to one pipe leaves the download ranges of the task's other
// HTTP pipes, so that a pipe whose open request covers it stops (or asks
// again past it) instead of streaming bytes another pipe fetches. The current
// piece of a pipe is left alone. One-unit ranges are the deliberate second
// fetches of the end game and of the play start, and are not taken away.
void take_from_other_pipes(DK_DATA_PIPE* owner, const zs_range* range) {
    if (!g_active || !g_active->cm || range->num <= 1) return;
    // Only a range the owner really holds now is taken from the others.
    if (!zs_range_list_is_include_range(&owner->download, range)) return;
    DK_CONNECT_MANAGER* cm = g_active->cm;
    zs_list* lists[3] = {dk_connect_manager_get_server_pipes(cm), dk_connect_manager_get_connecting_server_pipes(cm),
                         dk_connect_manager_get_cdn_pipes(cm)};
    for (zs_list* pipes : lists)
        for (zs_list_node* n = pipes->head.next; n != &pipes->head; n = n->next) {
            auto* p = static_cast<DK_DATA_PIPE*>(n->data);
            if (p == owner || p->type != DK_PIPE_HTTP || p->download.size == 0) continue;
            if (!zs_range_list_is_overlap(&p->download, range)) continue;
            zs_range_list_delete_range(&p->download, range, nullptr, nullptr);
            if (p->current.num > 0) zs_range_list_add_range(&p->download, &p->current, nullptr, nullptr);
        }
}

uint32_t now_ms() { return dk_cm_now_ms(); }

uint64_t end_of(const zs_range& r) { return (uint64_t)r.index + r.num; }

// A range list that empties itself.
struct RangeList {
    zs_range_list l;
    RangeList() { zs_range_list_init(&l); }
    ~RangeList() { zs_range_list_clear(&l); }
    RangeList(const RangeList&) = delete;
    RangeList& operator=(const RangeList&) = delete;
    zs_range_list* operator&() { return &l; }
};

void add(zs_range_list* list, uint32_t index, uint32_t num) {
    zs_range r = {index, num};
    zs_range_list_add_range(list, &r, nullptr, nullptr);
}
void add(zs_range_list* list, const zs_range& r) { zs_range_list_add_range(list, &r, nullptr, nullptr); }
uint64_t units(const zs_range_list* list) { return zs_range_list_get_total_num(list); }

uint32_t min_share() { return g_settings.min_dispatch_block_num > 0 ? (uint32_t)g_settings.min_dispatch_block_num : 1; }

// Outside video mode ranges are split at multiples of share_align_units: with
// a multiple of the hash block, a block comes over one pipe and is hashed as
// it arrives instead of waiting for its first bytes from another pipe (or
// being read back from the file).
uint64_t align_units() { return g_settings.share_align_units > 1 ? (uint64_t)g_settings.share_align_units : 1; }
uint64_t align_up(uint64_t pos) { return (pos + align_units() - 1) / align_units() * align_units(); }
uint32_t aligned_share(uint64_t share) { return (uint32_t)std::min<uint64_t>(align_up(share), kAllUnits); }

// Units a video share may cover at the pipe's speed; at least 1.
uint32_t speed_share(const DK_DATA_PIPE* p) {
    uint64_t unit = zs_get_data_unit_size();
    uint64_t n = unit ? (uint64_t)p->speed * (uint32_t)g_settings.vod_once_alloc_time / unit : 0;
    if (n < 1) n = 1;
    return n > kAllUnits ? kAllUnits : (uint32_t)n;
}

// What the pipe's source serves: its available ranges (none before a peer
// announced any; a server pipe puts the whole file there once connected).
bool covers(const DK_DATA_PIPE* p, const zs_range& r) {
    return p->available.size > 0 && zs_range_list_is_include_range(&p->available, &r);
}
bool covers_all(const DK_DATA_PIPE* p, const zs_range_list* list) {
    return zs_range_list_is_include_list(&p->available, list);
}
void available_and(const DK_DATA_PIPE* p, const zs_range_list* list, zs_range_list* out) {
    zs_range_list_get_intersection(&p->available, list, out);
}

// The upper half of the list's largest node (a one-unit node whole).
zs_range upper_half_of_largest(const zs_range_list* list) {
    zs_range_node* node = nullptr;
    if (zs_range_list_get_max_node(list, &node) == 0 || !node) return {0, 0};
    if (node->num == 1) return {node->index, 1};
    const uint64_t end = (uint64_t)node->index + node->num;
    uint64_t start = end - node->num / 2;
    if (align_up(start) < end) start = align_up(start);
    return {(uint32_t)start, (uint32_t)(end - start)};
}

// Needed ranges: the error ranges still missing, else the ranges to download.
// answer is 1 when either call answered 1.
void needed_ranges(DK_DISPATCHER* d, zs_range_list* out, bool* error_ranges, int* answer) {
    zs_range_list_clear(out);
    *error_ranges = false;
    *answer = 0;
    if (d->dm) *answer = dk_data_manager_missing_error_ranges(d->dm, out) == 1;
    if (out->size > 0) {
        *error_ranges = true;
        return;
    }
    zs_range_list_clear(out);
    if (d->dm && dk_data_manager_ranges_to_download(d->dm, out) == 1) *answer = 1;
}

void reset_play(DK_DISPATCHER* d) {
    d->play_pos = DK_DISPATCH_NONE;
    d->play_time = DK_DISPATCH_NONE;
}

void set_play(DK_DISPATCHER* d, uint32_t unit, bool with_time) {
    d->play_pos = unit;
    if (with_time) d->play_time = now_ms();
}

void clear_lists(DK_DISPATCHER* d, bool all_four) {
    zs_range_list_clear(&d->started);
    zs_range_list_clear(&d->crowded);
    if (!all_four) return;
    zs_range_list_clear(&d->duplicate);
    zs_range_list_clear(&d->play_start);
}

// The task's data side; a dispatcher made without one sees an empty file of
// unknown size.
DK_CORRECT_MANAGER* correct_manager(DK_DISPATCHER* d) {
    return d->dm ? dk_data_manager_get_correct_manager(d->dm) : nullptr;
}
uint64_t file_size(DK_DISPATCHER* d) { return d->dm ? dk_data_manager_get_file_size(d->dm) : 0; }
bool is_origin(DK_DISPATCHER* d, DK_RESOURCE* resource) {
    return d->dm && dk_data_manager_is_origin(d->dm, resource) == 1;
}
bool is_data_reset(DK_DISPATCHER* d) { return d->dm && dk_data_manager_is_data_reset(d->dm); }
bool is_vod_range_mode(DK_DISPATCHER* d) { return d->dm && dk_data_manager_get_vod_range_mode(d->dm); }

uint32_t file_units(DK_DISPATCHER* d) {
    uint64_t size = file_size(d);
    uint64_t n = zs_bytes_to_units(size);
    return n > kAllUnits ? kAllUnits : (uint32_t)n;
}

// --- one pass ---------------------------------------------------------------

struct Item {
    uint32_t fetching = 0;             // a pipe's current range starts here
    uint32_t boundary = 0;             // a range start or a needed end
    uint32_t start_count = 0;          // range starts and needed ends here
    std::vector<DK_DATA_PIPE*> pipes;  // pipes whose current range ends here
};

enum Group { WA_S, WB_S, WC_S, WA_P, IA_S, IB_S, IC_S, IA_P, PARTIAL, GROUP_COUNT };
constexpr Group kIdleOrder[] = {IA_S, IA_P, IB_S};

struct Pass {
    DK_DISPATCHER* d;
    bool vod = false;
    uint32_t file_units = 0;
    RangeList needed;            // what the task still needs
    bool error_ranges = false;   // the needed ranges are error ranges
    RangeList fetching;          // being fetched or given in this pass
    RangeList corrections;       // correction ranges of working pipes
    std::map<uint32_t, Item> map;
    std::vector<DK_DATA_PIPE*> groups[GROUP_COUNT];
    std::set<DK_DATA_PIPE*> refused;  // not offered again in this pass
    uint32_t now = 0;

    explicit Pass(DK_DISPATCHER* dispatcher) : d(dispatcher), now(now_ms()) {}

    void mark_start(uint32_t unit) {
        Item& it = map[unit];
        it.fetching = 1;
        it.boundary = 1;
        it.start_count++;
    }
    void mark_end(uint32_t unit, DK_DATA_PIPE* p) {
        Item& it = map[unit];
        it.fetching = 1;
        it.pipes.push_back(p);
    }
    void mark_needed_ends() {
        for (zs_range_node* n = needed.l.first; n; n = n->next) {
            uint64_t e = (uint64_t)n->index + n->num;
            if (e > kAllUnits) continue;
            auto found = map.find((uint32_t)e);
            if (found != map.end()) {
                found->second.boundary = 1;
                found->second.start_count++;
            } else {
                Item& it = map[(uint32_t)e];
                it.boundary = 1;
                it.start_count = 1;
            }
        }
    }
    void unmark_end(DK_DATA_PIPE* p) {
        uint64_t e = end_of(p->current);
        auto found = map.find((uint32_t)e);
        if (found == map.end()) return;
        auto& v = found->second.pipes;
        v.erase(std::remove(v.begin(), v.end(), p), v.end());
    }
    size_t idle_left() {
        size_t n = 0;
        for (Group g : kIdleOrder)
            for (DK_DATA_PIPE* p : groups[g]) n += refused.count(p) ? 0 : 1;
        return n;
    }
    size_t ab_pipes() {
        return groups[WA_S].size() + groups[WB_S].size() + groups[WA_P].size() + groups[IA_S].size() +
               groups[IB_S].size() + groups[IA_P].size();
    }
    // Offers r to idle pipes in taking order; the taker leaves its group.
    DK_DATA_PIPE* offer_idle(zs_range r, bool slow_skip = false) {
        for (Group g : kIdleOrder) {
            auto& v = groups[g];
            for (size_t i = 0; i < v.size(); ++i) {
                DK_DATA_PIPE* p = v[i];
                if (refused.count(p)) continue;
                if (slow_skip && p->speed < DK_DISPATCH_SLOW_SPEED) continue;
                zs_range give = r;
                if (vod) give.num = std::min(give.num, speed_share(p));
                if (dk_dispatcher_assign(p, &give) == 1) {
                    v.erase(v.begin() + (long)i);
                    last_given = give;
                    return p;
                }
                refused.insert(p);
            }
        }
        return nullptr;
    }
    zs_range last_given = {0, 0};

    // The first pipe of idle group C gets the whole file.
    bool whole_file_to_group_c() {
        if (groups[IC_S].empty()) return false;
        DK_DATA_PIPE* p = groups[IC_S].front();
        zs_range all = {0, file_units};
        if (dk_dispatcher_assign(p, &all) != 1) return false;
        groups[IC_S].erase(groups[IC_S].begin());
        return true;
    }
};

// Classifies the downloading pipes of one list.
void classify(Pass& s, zs_list* list, bool server_kind, bool origin_only) {
    DK_DISPATCHER* d = s.d;
    for (zs_list_node* n = list->head.next; n != &list->head; n = n->next) {
        auto* p = static_cast<DK_DATA_PIPE*>(n->data);
        if (p->state != DK_PIPE_STATE_DOWNLOADING) continue;
        if (origin_only && !is_origin(d, p->resource)) continue;
        int r = 0;
        if (p->correction.num == 0 && s.needed.l.size > 0)
            r = p->current.num == 0 ? 2 : zs_range_list_relation(&s.needed.l, &p->current);
        bool working = p->current.num > 0 && r != 2 && (p->available.size == 0 || covers(p, p->current));
        if (working) {
            if (s.vod) {
                uint32_t last = p->last_data_time == DK_PIPE_NO_DATA_TIME ? p->state_time : p->last_data_time;
                if (zs_time_diff_ms(s.now, last) > (uint64_t)(uint32_t)g_settings.max_wait_time * 1000u) continue;
            }
            p->cancel = 0;
            int kind = !p->range_capable ? 2 : (p->range_closing ? 0 : 1);  // A, B, C
            if (server_kind)
                s.groups[kind == 0 ? WA_S : kind == 1 ? WB_S : WC_S].push_back(p);
            else if (kind == 0)
                s.groups[WA_P].push_back(p);
            if (p->correction.num > 0) {
                zs_range both;
                zs_range_intersect(&both, &p->correction, &p->current);
                if (both.num == p->current.num && both.index == p->current.index)
                    add(&s.corrections.l, p->correction);
                else
                    p->correction = {0, 0};
            }
            if (kind != 2) {
                s.mark_start(p->current.index);
                if (r == 0 && end_of(p->current) <= kAllUnits)
                    s.mark_end((uint32_t)end_of(p->current), p);
                else if (r == 1)
                    dk_data_pipe_clear_download_ranges(p);
            }
            if (p->correction.num == 0) add(&s.fetching.l, p->current);
            continue;
        }
        if (p->current.num > 0) p->cancel = 1;
        dk_data_pipe_clear_download_ranges(p);
        p->correction = {0, 0};
        if (p->type == DK_PIPE_P2P && p->cancel) {
            const DK_PIPE_OPS* ops = dk_pipe_ops_get(DK_PIPE_P2P);
            zs_range empty = {0, 0};
            if (ops && ops->change_ranges) ops->change_ranges(p, &empty, 1);
            p->cancel = 0;
            continue;
        }
        if (covers_all(p, &s.needed.l)) {
            int kind = !p->range_capable ? 2 : (p->range_closing ? 0 : 1);
            if (server_kind)
                s.groups[kind == 0 ? IA_S : kind == 1 ? IB_S : IC_S].push_back(p);
            else if (kind == 0)
                s.groups[IA_P].push_back(p);
        } else {
            s.groups[PARTIAL].push_back(p);
        }
    }
}

void classify_all(Pass& s) {
    DK_CONNECT_MANAGER* cm = s.d->cm;
    if (!cm) return;
    classify(s, dk_connect_manager_get_server_pipes(cm), true, false);
    classify(s, dk_connect_manager_get_connecting_server_pipes(cm), true, false);
    classify(s, dk_connect_manager_get_peer_pipes(cm), false, false);
    classify(s, dk_connect_manager_get_connecting_peer_pipes(cm), false, false);
    classify(s, dk_connect_manager_get_cdn_pipes(cm), false, false);
}

bool resource_in(const zs_list* list, const DK_RESOURCE* r) {
    for (zs_list_node* n = list->head.next; n != &list->head; n = n->next)
        if (n->data == r) return true;
    return false;
}

// Gives one error block to one pipe as its correction range.
bool give_correction(Pass& s, const DK_ERROR_BLOCK* e) {
    DK_DISPATCHER* d = s.d;
    auto allowed = [&](DK_DATA_PIPE* p) {
        if (p->correction.num > 0) return false;
        if (e->state == DK_ERROR_STATE_ORIGIN)
            return is_origin(d, p->resource);
        return !resource_in(&e->resources, p->resource);
    };
    std::vector<Group> order = {IA_S, IA_P, IB_S, WA_S, WA_P, WB_S};
    if (e->state != DK_ERROR_STATE_ORIGIN) order.push_back(PARTIAL);
    for (Group g : order) {
        auto& v = s.groups[g];
        for (size_t i = 0; i < v.size(); ++i) {
            DK_DATA_PIPE* p = v[i];
            if (!allowed(p)) continue;
            zs_range r = e->range;
            if (dk_dispatcher_assign(p, &r) != 1) continue;
            bool working = g == WA_S || g == WA_P || g == WB_S;
            if (working) s.unmark_end(p);
            p->correction = r;
            v.erase(v.begin() + (long)i);
            return true;
        }
    }
    return false;
}

void error_ranges_first(Pass& s) {
    DK_CORRECT_MANAGER* cm = correct_manager(s.d);
    if (!cm || s.needed.l.size == 0 || cm->entries.size == 0) return;
    RangeList given, left;
    for (zs_list_node* n = cm->entries.head.next; n != &cm->entries.head; n = n->next) {
        auto* e = static_cast<DK_ERROR_BLOCK*>(n->data);
        if (zs_range_list_is_include_range(&s.corrections.l, &e->range)) continue;
        if (!zs_range_list_is_overlap(&s.needed.l, &e->range)) continue;
        add(give_correction(s, e) ? &given.l : &left.l, e->range);
    }
    bool any = s.corrections.l.size > 0 || given.l.size > 0;
    zs_range_list_delete_range_list(&s.needed.l, &s.corrections.l);
    zs_range_list_delete_range_list(&s.needed.l, &given.l);
    if (any)
        zs_range_list_delete_range_list(&s.needed.l, &left.l);
    else if (left.l.size > 0)
        dk_correct_manager_exhaust_ranges(cm, &left.l);
}

// Map walk of the normal and data-reset passes: pipes continue at their ends.
void walk_continue(Pass& s, uint32_t share, uint32_t first_needed, bool boundaries) {
    DK_DISPATCHER* d = s.d;
    for (auto it = s.map.begin(); it != s.map.end(); ++it) {
        uint64_t k = it->first;
        auto next = std::next(it);
        uint64_t limit = next != s.map.end() ? next->first : s.file_units;
        Item& item = it->second;
        if (item.boundary) {
            if (!boundaries) continue;
            if (item.fetching) {
                add(&d->started, (uint32_t)k, 1);
                if (k == first_needed && d->play_pos == DK_DISPATCH_NONE) set_play(d, first_needed, true);
                if (item.start_count > 2) add(&d->crowded, (uint32_t)k, 1);
            }
            for (DK_DATA_PIPE* p : item.pipes) dk_data_pipe_clear_download_ranges(p);
            continue;
        }
        for (DK_DATA_PIPE* p : item.pipes) {
            uint64_t cur_end = end_of(p->current);
            if (p->correction.num > 0 && end_of(p->correction) > cur_end) {
                zs_range r = {(uint32_t)cur_end, (uint32_t)(end_of(p->correction) - cur_end)};
                if (dk_dispatcher_assign(p, &r) == 1) {
                    add(&s.fetching.l, r);
                    k = std::max<uint64_t>(k, end_of(r));
                }
                continue;
            }
            p->correction = {0, 0};
            zs_range r = {0, 0};
            const uint64_t stop = s.vod ? k + share : align_up(k + share);
            if (stop <= limit)
                r = {(uint32_t)k, (uint32_t)(stop - k)};
            else if (k < limit)
                r = {(uint32_t)k, (uint32_t)(limit - k)};
            if (r.num == 0) continue;
            // Recorded as being fetched whatever the length of the pipe's current range, so
            // that the idle pipes are not given the same units after the walk.
            if (dk_dispatcher_assign(p, &r) == 1) {
                add(&s.fetching.l, r);
                k = end_of(r);
            }
        }
    }
}

// Shares of the remaining needed ranges go to idle pipes; 2 x the share that
// found no pipe is returned (0 when every share found one).
uint64_t fill_idle(Pass& s, uint32_t share, uint32_t first_needed) {
    DK_DISPATCHER* d = s.d;
    RangeList rest;
    zs_range_list_copy(&s.needed.l, &rest.l);
    zs_range_list_delete_range_list(&rest.l, &s.fetching.l);
    for (zs_range_node* n = rest.l.first; n; n = n->next) {
        uint64_t pos = n->index, end = (uint64_t)n->index + n->num;
        while (pos < end) {
            zs_range r = {(uint32_t)pos, (uint32_t)std::min<uint64_t>(share, end - pos)};
            if (!s.offer_idle(r)) return 2ull * r.num;
            zs_range given = s.last_given;
            add(&s.fetching.l, given);
            add(s.vod ? &d->play_start : &d->started, given.index, 1);
            if (given.index == first_needed && (!s.vod || d->play_pos == DK_DISPATCH_NONE))
                set_play(d, first_needed, true);
            pos = end_of(given);
        }
    }
    return 0;
}

// Up to two rounds that split the ranges being fetched among idle pipes.
void sharing_rounds(Pass& s, uint64_t needed_units, uint64_t double_share) {
    DK_DISPATCHER* d = s.d;
    for (int round = 0; round < 2 && s.idle_left() > 0; ++round) {
        RangeList work;
        bool play_start_work = false;
        zs_range_list_copy(&s.fetching.l, &work.l);
        if (s.vod) {
            zs_range_list_delete_range_list(&work.l, &d->crowded);
            zs_range_list_delete_range_list(&work.l, &d->play_start);
            if (work.l.size == 0) {
                zs_range_list_copy(&d->play_start, &work.l);
                play_start_work = true;
            }
            zs_range_list_delete_range_list(&work.l, &d->crowded);
        } else {
            zs_range_list_delete_range_list(&work.l, &d->started);
            if (work.l.size == 0) {
                zs_range_list_copy(&d->started, &work.l);
                zs_range_list_delete_range_list(&work.l, &d->crowded);
            }
        }
        uint64_t denominator = s.idle_left() + units(&d->started);
        uint64_t share = std::max<uint64_t>(min_share(), denominator ? units(&work.l) / denominator : 0);
        if (!s.vod) share = aligned_share(share);
        bool out_of_pipes = false;
        for (zs_range_node* n = work.l.first; n && !out_of_pipes; n = n->next) {
            uint64_t pos = n->index, end = (uint64_t)n->index + n->num;
            if (n->num > share) pos += share;  // the first share stays with its owner
            if (!s.vod) pos = align_up(pos);
            while (pos < end) {
                zs_range r = {(uint32_t)pos, (uint32_t)std::min<uint64_t>(share, end - pos)};
                if (!s.offer_idle(r, s.vod && play_start_work)) {
                    out_of_pipes = true;
                    break;
                }
                zs_range given = s.last_given;
                if (s.vod)
                    add(&d->started, given);
                else
                    add(&d->started, given.index, 1);
                pos = end_of(given);
            }
        }
        if (out_of_pipes) break;
    }
    if (s.idle_left() == 0 && double_share > 0 && needed_units < double_share) s.whole_file_to_group_c();
}

void normal_pass(DK_DISPATCHER* d) {
    clear_lists(d, true);
    d->pipe_total = 0;
    reset_play(d);
    Pass s(d);
    s.file_units = file_units(d);
    int answer = 0;
    needed_ranges(d, &s.needed.l, &s.error_ranges, &answer);
    classify_all(s);
    error_ranges_first(s);
    if (s.needed.l.size == 0) return;
    const uint32_t first_needed = s.needed.l.first->index;
    RangeList both;
    for (DK_DATA_PIPE* p : s.groups[PARTIAL]) {
        available_and(p, &s.needed.l, &both.l);
        zs_range r = upper_half_of_largest(&both.l);
        if (r.num == 0 || dk_dispatcher_assign(p, &r) != 1) continue;
        add(&s.fetching.l, r);
        add(&d->started, r.index, 1);
        if (r.index == first_needed) set_play(d, first_needed, true);
    }
    const uint64_t n_units = units(&s.needed.l);
    size_t k = s.ab_pipes();
    if (k == 0 && s.groups[IC_S].empty()) return;
    if (!s.groups[IC_S].empty() && s.groups[WC_S].empty() && k <= 3) s.whole_file_to_group_c();
    if (k == 0) return;
    for (Group g : {IA_S, IB_S, IA_P})
        std::stable_partition(s.groups[g].begin(), s.groups[g].end(), [](DK_DATA_PIPE* p) { return p->speed != 0; });
    s.mark_needed_ends();
    uint32_t share = aligned_share(std::max<uint64_t>(min_share(), n_units / k));
    walk_continue(s, share, first_needed, true);
    uint64_t double_share = fill_idle(s, share, first_needed);
    sharing_rounds(s, n_units, double_share);
}

// Whether the pipe fetches the unit next: its current range holds it or ends
// right before it, or, with no current range, its first download range holds it.
bool fetches_next(const DK_DATA_PIPE* p, uint32_t unit) {
    if (p->state == DK_PIPE_STATE_FAILED) return false;
    if (p->current.num > 0) return p->current.index <= unit && unit <= end_of(p->current);
    const zs_range_node* first = p->download.first;
    return first && first->index <= unit && unit < (uint64_t)first->index + first->num;
}

bool any_fetches_next(DK_CONNECT_MANAGER* cm, uint32_t unit) {
    zs_list* lists[] = {dk_connect_manager_get_server_pipes(cm), dk_connect_manager_get_connecting_server_pipes(cm),
                        dk_connect_manager_get_peer_pipes(cm), dk_connect_manager_get_connecting_peer_pipes(cm),
                        dk_connect_manager_get_cdn_pipes(cm)};
    for (zs_list* pipes : lists)
        for (zs_list_node* n = pipes->head.next; n != &pipes->head; n = n->next)
            if (fetches_next(static_cast<const DK_DATA_PIPE*>(n->data), unit)) return true;
    return false;
}

// Units between the pipe's current range and the unit.
uint64_t distance_to(const DK_DATA_PIPE* p, uint32_t unit) {
    return p->current.index > unit ? p->current.index - unit : unit - end_of(p->current);
}

// A pipe still connecting for a piece the new ranges no longer hold, for the
// first needed unit: none of that piece is received yet, so it is given the
// unit before any working pipe is turned.
DK_DATA_PIPE* connecting_elsewhere(Pass& s) {
    zs_list* lists[] = {dk_connect_manager_get_connecting_server_pipes(s.d->cm),
                        dk_connect_manager_get_connecting_peer_pipes(s.d->cm)};
    for (zs_list* pipes : lists)
        for (zs_list_node* n = pipes->head.next; n != &pipes->head; n = n->next) {
            auto* p = static_cast<DK_DATA_PIPE*>(n->data);
            if (p->state == DK_PIPE_STATE_FAILED) continue;
            zs_range next = p->current;
            if (next.num == 0 && p->download.first) next = {p->download.first->index, p->download.first->num};
            if (next.num > 0 && zs_range_list_relation(&s.needed.l, &next) == 2) return p;
        }
    return nullptr;
}

// The first needed unit's share given to a turned pipe is being fetched now.
void count_turned(Pass& s, const zs_range& r) {
    add(&s.fetching.l, r);
    add(&s.d->play_start, r.index, 1);
    set_play(s.d, r.index, true);
}

// After a seek the first needed unit may lie where no pipe goes: every pipe
// busy elsewhere (inside the window or not) and none idle to take it. The
// working pipe farthest from it is turned to it with the cancel flag, so
// that it drops what it fetches instead of finishing its range first; its
// old piece no longer counts as being fetched.
void turn_to_first_needed(Pass& s) {
    DK_DISPATCHER* d = s.d;
    if (!d->cm || s.idle_left() > 0 || s.needed.l.size == 0) return;
    const zs_range_node* first = s.needed.l.first;
    if (any_fetches_next(d->cm, first->index)) return;
    if (DK_DATA_PIPE* p = connecting_elsewhere(s)) {
        zs_range r = {first->index, std::min(first->num, speed_share(p))};
        p->cancel = 1;
        if (dk_dispatcher_assign(p, &r) == 1) {
            count_turned(s, r);
            return;
        }
        p->cancel = 0;
    }
    Group from = GROUP_COUNT;
    size_t at = 0;
    uint64_t farthest = 0;
    for (Group g : {WA_S, WB_S, WA_P})
        for (size_t i = 0; i < s.groups[g].size(); ++i) {
            uint64_t distance = distance_to(s.groups[g][i], first->index);
            if (from == GROUP_COUNT || distance > farthest) {
                from = g;
                at = i;
                farthest = distance;
            }
        }
    if (from == GROUP_COUNT) return;
    DK_DATA_PIPE* p = s.groups[from][at];
    const zs_range old = p->current;
    zs_range r = {first->index, std::min(first->num, speed_share(p))};
    p->cancel = 1;
    if (dk_dispatcher_assign(p, &r) != 1) {
        p->cancel = 0;
        return;
    }
    s.groups[from].erase(s.groups[from].begin() + (long)at);
    s.unmark_end(p);
    zs_range_list_delete_range(&s.fetching.l, &old, nullptr, nullptr);
    count_turned(s, r);
}

void vod_pass(DK_DISPATCHER* d) {
    clear_lists(d, true);
    d->pipe_total = 0;
    Pass s(d);
    s.vod = true;
    s.file_units = file_units(d);
    int answer = 0;
    needed_ranges(d, &s.needed.l, &s.error_ranges, &answer);
    if (s.needed.l.size == 0) {
        classify_all(s);  // pipes without work still drop their queues and corrections
        return;
    }
    const uint32_t first_needed = s.needed.l.first->index;
    zs_list* cdn = d->cm ? dk_connect_manager_get_cdn_pipes(d->cm) : nullptr;
    if (s.error_ranges && cdn && cdn->size == 1) {
        auto* p = static_cast<DK_DATA_PIPE*>(cdn->head.next->data);
        bool at_p = p->current.num > 0 && p->current.index == first_needed;
        bool just_before = p->speed > DK_DISPATCH_SLOW_SPEED && p->current.num > 0 &&
                           (uint64_t)p->current.index + 1 == first_needed;
        if (!at_p && !just_before) {
            zs_range r = {first_needed, 1};
            dk_data_pipe_change_ranges(p, &r, 1);
        }
    }
    classify_all(s);
    error_ranges_first(s);
    if (s.needed.l.size == 0) return;
    if (first_needed != d->play_pos) reset_play(d);
    turn_to_first_needed(s);
    size_t k = s.ab_pipes();
    d->pipe_total = (uint32_t)k;
    if (k == 0 && s.groups[IC_S].empty()) return;
    if (!s.groups[IC_S].empty() && s.groups[WC_S].empty() && k <= 3) s.whole_file_to_group_c();
    if (k == 0) return;
    for (Group g : {IA_S, IB_S, IA_P})
        std::stable_partition(s.groups[g].begin(), s.groups[g].end(), [](DK_DATA_PIPE* p) { return p->speed != 0; });
    s.mark_needed_ends();
    const uint64_t n_units = units(&s.needed.l);
    uint32_t share = (uint32_t)std::max<uint64_t>(min_share(), n_units / k);
    // Map walk: at a key that is not a boundary the first pipe ending there that gets work continues.
    for (auto it = s.map.begin(); it != s.map.end(); ++it) {
        uint64_t key = it->first;
        auto next = std::next(it);
        uint64_t limit = next != s.map.end() ? next->first : s.file_units;
        Item& item = it->second;
        if (item.boundary) {
            if (item.fetching) {
                add(&d->started, (uint32_t)key, 1);
                if (key == first_needed && d->play_pos == DK_DISPATCH_NONE) set_play(d, first_needed, true);
                if (item.start_count > 2) add(&d->crowded, (uint32_t)key, 1);
            }
            for (DK_DATA_PIPE* p : item.pipes) dk_data_pipe_clear_download_ranges(p);
            continue;
        }
        for (DK_DATA_PIPE* p : item.pipes) {
            if (d->play_pos != DK_DISPATCH_NONE && p->current.index == first_needed)
                d->play_time = p->last_data_time;
            uint64_t room = std::min<uint64_t>({share, limit > key ? limit - key : 0, speed_share(p)});
            if (room <= p->current.num) continue;
            zs_range r = {(uint32_t)key, (uint32_t)(room - p->current.num)};
            if (dk_dispatcher_assign(p, &r) == 1) {
                add(&s.fetching.l, r);
                break;
            }
        }
    }
    RangeList both, w;
    for (DK_DATA_PIPE* p : s.groups[PARTIAL]) {
        available_and(p, &s.needed.l, &both.l);
        zs_range_list_copy(&both.l, &w.l);
        zs_range_list_delete_range_list(&w.l, &s.fetching.l);
        zs_range r = {0, 0};
        if (w.l.size > 0) {
            r = {w.l.first->index, std::min(w.l.first->num, speed_share(p))};
        } else {
            zs_range_list_copy(&both.l, &w.l);
            zs_range_list_delete_range_list(&w.l, &d->play_start);
            if (w.l.size == 0) {
                if (both.l.size > 0 && !(p->speed >= 1 && p->speed < DK_DISPATCH_SLOW_SPEED))
                    r = {both.l.first->index, 1};
            } else {
                uint32_t n = w.l.first->num;
                r = {w.l.first->index + (n - n / 2), std::min(n / 2, speed_share(p))};
            }
        }
        if (r.num == 0 || dk_dispatcher_assign(p, &r) != 1) continue;
        add(&s.fetching.l, r);
        add(&d->play_start, r.index, 1);
        if (r.index == first_needed) set_play(d, first_needed, true);
    }
    size_t ab_idle = s.idle_left();
    RangeList rest;
    zs_range_list_copy(&s.needed.l, &rest.l);
    zs_range_list_delete_range_list(&rest.l, &s.fetching.l);
    uint32_t fill_share = ab_idle ? (uint32_t)std::max<uint64_t>(min_share(), units(&rest.l) / ab_idle) : min_share();
    uint64_t double_share = fill_idle(s, fill_share, first_needed);
    zs_range_list_add_range_list(&d->started, &s.fetching.l);
    sharing_rounds(s, n_units, double_share);
}

// The lists whose pipes may fetch while the size is unknown.
void unknown_size_lists(DK_DISPATCHER* d, zs_list* out[3]) {
    out[0] = dk_connect_manager_get_server_pipes(d->cm);
    out[1] = dk_connect_manager_get_connecting_server_pipes(d->cm);
    out[2] = dk_connect_manager_get_cdn_pipes(d->cm);
}

// A live pipe already has the open-ended range (a failed pipe keeps its
// ranges until it is closed, but fetches nothing).
bool unknown_size_holder(DK_DISPATCHER* d) {
    zs_list* lists[3];
    unknown_size_lists(d, lists);
    for (zs_list* pipes : lists)
        for (zs_list_node* n = pipes->head.next; n != &pipes->head; n = n->next) {
            auto* p = static_cast<DK_DATA_PIPE*>(n->data);
            if (p->state != DK_PIPE_STATE_FAILED && p->download.size > 0) return true;
        }
    return false;
}

// The asking pipe is one of the task's server or content-delivery pipes, and
// it is the origin's, or the origin is given up, or the origin has no live
// pipe that could ask instead (the origin's reply is the one that sets the
// size). A pipe that waits here is served by the next unknown-size pass.
bool unknown_size_candidate(DK_DISPATCHER* d, DK_DATA_PIPE* pipe) {
    auto origin = [d](DK_DATA_PIPE* p) {
        return is_origin(d, p->resource);
    };
    zs_list* lists[3];
    unknown_size_lists(d, lists);
    bool listed = false, origin_live = false;
    for (zs_list* pipes : lists)
        for (zs_list_node* n = pipes->head.next; n != &pipes->head; n = n->next) {
            auto* p = static_cast<DK_DATA_PIPE*>(n->data);
            if (p == pipe) listed = true;
            if (p->state != DK_PIPE_STATE_FAILED && origin(p)) origin_live = true;
        }
    const DK_RESOURCE* home = d->cm->origin;
    const bool origin_pending = home != nullptr && home->state != DK_RESOURCE_GIVEN_UP &&
                                (origin_live || home->pipe_count == 0);
    return listed && (origin(pipe) || !origin_pending);
}

// The server pipes (or, when there are none, the connecting ones) and then the
// content-delivery pipes: the first live one gets the whole file from its start.
void unknown_size_pass(DK_DISPATCHER* d) {
    clear_lists(d, false);
    reset_play(d);
    if (!d->cm) return;
    if (unknown_size_holder(d)) return;
    zs_list* servers = dk_connect_manager_get_server_pipes(d->cm);
    if (servers->size == 0) servers = dk_connect_manager_get_connecting_server_pipes(d->cm);
    zs_list* order[2] = {servers, dk_connect_manager_get_cdn_pipes(d->cm)};
    for (zs_list* pipes : order)
        for (zs_list_node* n = pipes->head.next; n != &pipes->head; n = n->next) {
            auto* p = static_cast<DK_DATA_PIPE*>(n->data);
            if (p->state == DK_PIPE_STATE_FAILED || p->download.size > 0) continue;
            zs_range whole = {0, kAllUnits};
            if (dk_dispatcher_assign(p, &whole) == 1) return;
        }
}

void data_reset_pass(DK_DISPATCHER* d) {
    clear_lists(d, false);
    reset_play(d);
    Pass s(d);
    s.file_units = file_units(d);
    zs_range_list_clear(&s.needed.l);
    if (d->dm) dk_data_manager_missing_error_ranges(d->dm, &s.needed.l);
    if (s.needed.l.size == 0) {
        zs_range_list_clear(&s.needed.l);
        if (d->dm) dk_data_manager_ranges_to_download(d->dm, &s.needed.l);
    }
    if (d->cm) {
        classify(s, dk_connect_manager_get_server_pipes(d->cm), true, true);
        classify(s, dk_connect_manager_get_connecting_server_pipes(d->cm), true, true);
    }
    s.mark_needed_ends();
    size_t k = s.groups[WA_S].size() + s.groups[WB_S].size() + s.groups[IA_S].size() + s.groups[IB_S].size();
    if (k == 0 && s.groups[IC_S].empty()) return;
    if (!s.groups[IC_S].empty() && s.groups[WC_S].empty() && s.whole_file_to_group_c()) return;
    if (k == 0) return;
    uint32_t share = (uint32_t)std::max<uint64_t>(min_share(), units(&s.needed.l) / k);
    walk_continue(s, share, DK_DISPATCH_NONE, false);
    // Between one key and the next, shares go to the idle pipes of groups A and B.
    RangeList rest;
    zs_range_list_copy(&s.needed.l, &rest.l);
    zs_range_list_delete_range_list(&rest.l, &s.fetching.l);
    auto offer_ab = [&](zs_range r) {
        for (Group g : {IA_S, IB_S}) {
            auto& v = s.groups[g];
            for (size_t i = 0; i < v.size(); ++i) {
                if (dk_dispatcher_assign(v[i], &r) == 1) {
                    v.erase(v.begin() + (long)i);
                    return true;
                }
            }
        }
        return false;
    };
    bool pipes_left = true;
    for (zs_range_node* n = rest.l.first; n && pipes_left; n = n->next) {
        uint64_t pos = n->index, end = (uint64_t)n->index + n->num;
        while (pos < end) {
            zs_range r = {(uint32_t)pos, (uint32_t)std::min<uint64_t>(share, end - pos)};
            if (!offer_ab(r)) {
                pipes_left = false;
                break;
            }
            add(&s.fetching.l, r);
            pos = end_of(r);
        }
    }
    // Pipes still idle take the ranges being fetched, one node each.
    for (zs_range_node* n = s.fetching.l.first; n; n = n->next) {
        zs_range r = {n->index, n->num};
        if (!offer_ab(r)) break;
    }
}

// --- per-pipe requests ------------------------------------------------------

// Steps shared by both rules: the needed ranges without the error entries; false when nothing is to be given.
bool request_needed(DK_DISPATCHER* d, zs_range_list* s_list, bool* error_ranges) {
    int answer = 0;
    needed_ranges(d, s_list, error_ranges, &answer);
    if (answer) {
        dk_dispatcher_schedule(d);
        reset_play(d);
    }
    if (s_list->size == 0) return false;
    DK_CORRECT_MANAGER* cm = correct_manager(d);
    if (cm && cm->entries.size > 0) {
        for (zs_list_node* n = cm->entries.head.next; n != &cm->entries.head; n = n->next) {
            zs_range r = static_cast<DK_ERROR_BLOCK*>(n->data)->range;
            zs_range_list_delete_range(s_list, &r, nullptr, nullptr);
        }
        if (s_list->size == 0) {
            dk_dispatcher_schedule(d);
            return false;
        }
    }
    zs_range_list_intersect(&d->started, s_list);
    zs_range_list_intersect(&d->crowded, s_list);
    zs_range_list_add_range_list(&d->started, &d->crowded);
    return true;
}

// A pipe without range-closing continues right after its current range.
bool continue_after_current(DK_DATA_PIPE* p, const zs_range_list* s_list, int* given) {
    uint64_t end = end_of(p->current);
    for (zs_range_node* n = s_list->first; n; n = n->next) {
        if ((uint64_t)n->index + n->num <= end) continue;
        if (n->index != end && (uint64_t)n->index != end + 1) return false;
        zs_range r = {(uint32_t)end, (uint32_t)((uint64_t)n->index + n->num - end)};
        *given = dk_dispatcher_assign(p, &r);
        return true;
    }
    return false;
}

// The first needed range, or the part of it the pipe serves from its start, count limited by limit.
bool offer_first_needed(DK_DATA_PIPE* p, const zs_range_list* s_list, uint32_t limit) {
    zs_range h = {s_list->first->index, s_list->first->num};
    zs_range r = {0, 0};
    if (covers(p, h)) {
        r = h;
    } else {
        RangeList one, both;
        add(&one.l, h);
        available_and(p, &one.l, &both.l);
        if (both.l.size > 0 && both.l.first->index == h.index) r = {h.index, both.l.first->num};
    }
    if (r.num == 0) return false;
    r.num = std::min(r.num, limit);
    return dk_dispatcher_assign(p, &r) == 1;
}

int request_normal(DK_DISPATCHER* d, DK_DATA_PIPE* p, zs_range_list* s_list) {
    if (p->current.num > 0) {
        if (p->range_closing) return 0;
        int given = 0;
        if (continue_after_current(p, s_list, &given)) return 0;
    }
    if (d->play_pos == DK_DISPATCH_NONE && p->available.size > 0 && offer_first_needed(p, s_list, kAllUnits)) {
        d->play_pos = s_list->first->index;
        return 0;
    }
    RangeList t;
    bool all = covers_all(p, s_list);
    available_and(p, s_list, &t.l);
    zs_range_list_delete_range_list(&t.l, &d->started);
    if (t.l.size > 0) {
        zs_range r = upper_half_of_largest(&t.l);
        if (dk_dispatcher_assign(p, &r) == 1) add(&d->started, r.index, 1);
        return 0;
    }
    if (all)
        zs_range_list_copy(&d->started, &t.l);
    else
        available_and(p, s_list, &t.l);
    zs_range_list_delete_range_list(&t.l, &d->crowded);
    zs_range_node* node = nullptr;
    if (zs_range_list_get_rand_node(&t.l, &node) == 0 || !node) return 0;
    zs_range r = {node->index + (uint32_t)((uint32_t)zs_rand() % node->num), 1};
    dk_dispatcher_assign(p, &r);
    return 0;
}

int request_vod(DK_DISPATCHER* d, DK_DATA_PIPE* p, zs_range_list* s_list, bool error_ranges) {
    bool top_level = p->resource && p->resource->level == DK_RESOURCE_TOP_LEVEL;
    if (top_level && p->speed <= DK_DISPATCH_SLOW_SPEED) p->speed = 2 * DK_DISPATCH_SLOW_SPEED;
    bool slow = p->speed <= DK_DISPATCH_SLOW_SPEED;
    if (p->current.num > 0) {
        if (p->range_closing) return 0;
        int given = 0;
        if (continue_after_current(p, s_list, &given)) return 0;
    }
    uint32_t share = speed_share(p);
    if (error_ranges && top_level && p->available.size > 0) {
        zs_range first = {s_list->first->index, s_list->first->num};
        if (p->current.num > 0 && p->current.index == first.index) return 0;
        zs_range r = {first.index, first.num > 3 ? first.num / 2 : 1};
        if (dk_dispatcher_assign(p, &r) == 1) {
            add(&d->started, r);
            add(&d->play_start, r.index, 1);
        }
        return 0;
    }
    uint64_t refresh_ms = (uint64_t)(uint32_t)g_settings.dispatcher_time_interval_s *
                          (uint32_t)g_settings.vod_first_wait_time * 1000u;
    bool stale = d->play_pos == DK_DISPATCH_NONE || d->play_time == DK_DISPATCH_NONE ||
                 zs_time_diff_ms(now_ms(), d->play_time) > refresh_ms;
    if (!slow && stale) {
        zs_range h = {s_list->first->index, std::min(s_list->first->num, share)};
        if (offer_first_needed(p, s_list, share)) {
            set_play(d, h.index, true);
            add(&d->started, h);
            add(&d->play_start, h.index, 1);
            return 0;
        }
    }
    bool all = covers_all(p, s_list);
    RangeList t;
    available_and(p, s_list, &t.l);
    zs_range_list_delete_range_list(&t.l, &d->started);
    zs_range r = {0, 0};
    bool duplicate = false;
    if (t.l.size > 0) {
        zs_range_node* node = slow ? t.l.last : t.l.first;
        uint32_t count = std::min(node->num, share);
        r = slow ? zs_range{node->index + node->num - count, count} : zs_range{node->index, count};
    } else {
        if (all)
            zs_range_list_copy(&d->started, &t.l);
        else
            available_and(p, s_list, &t.l);
        zs_range_list_delete_range_list(&t.l, &d->crowded);
        zs_range_list_delete_range_list(&t.l, &d->play_start);
        zs_range_list_delete_range_list(&t.l, &d->duplicate);
        if (t.l.size > 0) {
            zs_range_node* node = slow ? t.l.last : t.l.first;
            uint32_t count = std::max<uint32_t>(1, std::min(node->num / 2, share));
            r = {node->index + node->num - count, count};
        } else if (p->speed > DK_DISPATCH_SLOW_SPEED - 1 && d->play_start.size > 0) {
            zs_range_node* node = slow ? d->play_start.last : d->play_start.first;
            r = {node->index, 1};
            duplicate = true;
        }
    }
    if (r.num == 0 || dk_dispatcher_assign(p, &r) != 1) return 0;
    add(&d->started, r);
    add(duplicate ? &d->duplicate : &d->play_start, r.index, 1);
    return 0;
}

}  // namespace

// --- module and life ----------------------------------------------------------

int dk_dispatcher_read_settings() {
    struct key {
        const char* name;
        int32_t DK_DISPATCHER_SETTINGS::*field;
        int fallback;
    };
    static const key keys[] = {
        {"dispatcher.dispatcher_time_interval_s", &DK_DISPATCHER_SETTINGS::dispatcher_time_interval_s, 2},
        {"dispatcher.min_dispatch_block_num", &DK_DISPATCHER_SETTINGS::min_dispatch_block_num, 1},
        {"dispatcher.min_alloc_dispatch_item_num", &DK_DISPATCHER_SETTINGS::min_alloc_dispatch_item_num, 128},
        {"dispatcher.vod_once_alloc_time", &DK_DISPATCHER_SETTINGS::vod_once_alloc_time, 10},
        {"dispatcher.vod_first_wait_time", &DK_DISPATCHER_SETTINGS::vod_first_wait_time, 3},
        {"dispatcher.max_wait_time", &DK_DISPATCHER_SETTINGS::max_wait_time, 15},
        {"dispatcher.share_align_units", &DK_DISPATCHER_SETTINGS::share_align_units, 1},
    };
    for (const key& k : keys) {
        int value = k.fallback;
        zs_settings_get_int(k.name, &value);
        g_settings.*k.field = value;
    }
    return 0;
}

int dk_dispatcher_module_init() { return dk_dispatcher_read_settings(); }

int dk_dispatcher_module_uninit() {
    std::memset(&g_settings, 0, sizeof(g_settings));
    return 0;
}

const DK_DISPATCHER_SETTINGS* dk_dispatcher_settings() { return &g_settings; }

int dk_dispatcher_init(DK_DISPATCHER* d, DK_DATA_MANAGER* dm, DK_CONNECT_MANAGER* cm) {
    if (!d) return ZS_ERR_BAD_ARGUMENT;
    std::memset(d, 0, sizeof(*d));
    d->dm = dm;
    d->cm = cm;
    zs_range_list_init(&d->started);
    zs_range_list_init(&d->crowded);
    zs_range_list_init(&d->duplicate);
    zs_range_list_init(&d->play_start);
    reset_play(d);
    return 0;
}

int dk_dispatcher_uninit(DK_DISPATCHER* d) {
    if (!d) return 0;
    d->dm = nullptr;
    d->cm = nullptr;
    d->reserved = 0;
    d->timer_id = d->oneshot_id = 0;
    clear_lists(d, true);
    d->pipe_total = 0;
    reset_play(d);
    return 0;
}

int dk_dispatcher_create(DK_CONNECT_MANAGER* cm, DK_DATA_MANAGER* dm, DK_DISPATCHER** out) {
    if (!out) return ZS_ERR_BAD_ARGUMENT;
    *out = nullptr;
    void* block = nullptr;
    int rc = zs_malloc(sizeof(DK_DISPATCHER), &block);
    if (rc != 0) return rc;
    if (!block) return ZS_ERR_NO_MEMORY;
    auto* d = static_cast<DK_DISPATCHER*>(block);
    dk_dispatcher_init(d, dm, cm);
    *out = d;
    return 0;
}

int dk_dispatcher_destroy(DK_DISPATCHER* d) {
    if (!d) return 0;
    dk_dispatcher_stop(d);
    dk_dispatcher_uninit(d);
    return zs_free(d);
}

int dk_dispatcher_start(DK_DISPATCHER* d) {
    if (!d) return ZS_ERR_BAD_ARGUMENT;
    uint32_t interval = (uint32_t)std::max(g_settings.dispatcher_time_interval_s, 0) * 1000u;
    int rc = zs_start_timer(dk_dispatcher_timer_callback, -1, interval, DK_DISPATCH_TIMER_DEVICE, d, &d->timer_id);
    if (rc != 0) d->timer_id = 0;
    dk_dispatcher_dispatch(d);
    return rc;
}

int dk_dispatcher_stop(DK_DISPATCHER* d) {
    if (!d) return 0;
    if (d->timer_id) zs_cancel_timer(d->timer_id);
    if (d->oneshot_id) zs_cancel_timer(d->oneshot_id);
    d->timer_id = d->oneshot_id = 0;
    return 0;
}

int dk_dispatcher_schedule(DK_DISPATCHER* d) {
    if (!d || d->oneshot_id) return 0;
    int rc = zs_start_timer(dk_dispatcher_timer_callback, 1, 0, DK_DISPATCH_ONESHOT_DEVICE, d, &d->oneshot_id);
    if (rc != 0) d->oneshot_id = 0;
    return rc;
}

int dk_dispatcher_timer_callback(zs_device_op* op, int result, int, uint32_t, uint32_t) {
    if (result != ZS_RESULT_TIMEOUT || !op) return 0;
    if (op->device_id != DK_DISPATCH_TIMER_DEVICE && op->device_id != DK_DISPATCH_ONESHOT_DEVICE) return 0;
    auto* d = static_cast<DK_DISPATCHER*>(op->user_data);
    if (!d) return 0;
    if (op->device_id == DK_DISPATCH_ONESHOT_DEVICE) d->oneshot_id = 0;
    return dk_dispatcher_dispatch(d);
}

// --- passes and requests --------------------------------------------------------

int dk_dispatcher_dispatch(DK_DISPATCHER* d) {
    if (!d) return 0;
    ActiveDispatcher active(d);
    if (d->cm) dk_connect_tick(d->cm);
    uint64_t size = file_size(d);
    if (size == 0)
        unknown_size_pass(d);
    else if (is_data_reset(d))
        data_reset_pass(d);
    else if (is_vod_range_mode(d))
        vod_pass(d);
    else
        normal_pass(d);
    return 0;
}

// While the size is unknown one pipe alone fetches the file from its start: a
// server or content-delivery pipe that asks gets the open-ended range only
// when no live pipe of those lists has download ranges yet (the others wait
// for the size and are given their shares by the pass it schedules).
static int unknown_size_request(DK_DISPATCHER* d, DK_DATA_PIPE* pipe) {
    if (!d->cm || pipe->state == DK_PIPE_STATE_FAILED || pipe->download.size > 0) return 0;
    if (unknown_size_holder(d)) return 0;
    if (!unknown_size_candidate(d, pipe)) return 0;
    zs_range whole = {0, kAllUnits};
    dk_dispatcher_assign(pipe, &whole);
    return 0;
}

int dk_dispatcher_request_for_pipe(DK_DISPATCHER* d, DK_DATA_PIPE* pipe) {
    if (!d || !pipe) return 0;
    ActiveDispatcher active(d);
    uint64_t size = file_size(d);
    if (size == 0) return unknown_size_request(d, pipe);
    if (pipe->state == DK_PIPE_STATE_FAILED || !pipe->range_capable) return 0;
    RangeList s_list;
    bool error_ranges = false;
    if (!request_needed(d, &s_list.l, &error_ranges)) return 0;
    if (is_vod_range_mode(d))
        return request_vod(d, pipe, &s_list.l, error_ranges);
    return request_normal(d, pipe, &s_list.l);
}

int dk_dispatcher_assign(DK_DATA_PIPE* pipe, const zs_range* range) {
    if (!pipe || !range || range->num == 0) return 1;
    if (pipe->available.size > 0 && !zs_range_list_is_include_range(&pipe->available, range)) return 0;
    // Peer pipes take the flag as the cancel argument. In a play-window pass
    // it also stays up during the call, so that an HTTP pipe drops the request
    // in flight for a seek's bytes; elsewhere an HTTP pipe finishes its piece.
    int cancel = pipe->cancel ? 1 : 0;
    if (!g_active || !is_vod_range_mode(g_active)) pipe->cancel = 0;
    int rc = dk_data_pipe_change_ranges(pipe, range, cancel);
    pipe->cancel = 0;
    if (rc != 0) return 0;
    take_from_other_pipes(pipe, range);
    return 1;
}
