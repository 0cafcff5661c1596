/*
 * Turns a failed block into a verdict: the block is looked up in the manager's sorted entry list,
 * its try is counted, and its entry moves between three states (several suspects, other resources,
 * origin). The limits, the resource callbacks and the entry slab are globals shared by all
 * managers. Entries belong to the manager's list, while the resources they name are only borrowed
 * and must be withdrawn before they go away. Managers have to be cleared before the module is shut
 * down, because how an entry is freed depends on the slab still being there.
 */
#include "kernel/data/dk_block_correction.h"

#include <cstring>

#include "platform/zs_memory.h"
#include "platform/zs_result.h"
#include "platform/zs_settings.h"

namespace {

// All null until installed, so every call through it tests its function pointer first.
DK_RESOURCE_OPS g_ops;
uint32_t g_server_max = 5;
uint32_t g_peer_max = 4;
uint32_t g_max_times = 5;
zs_slab* g_entry_slab = nullptr;

uint32_t read_setting(const char* key, int fallback) {
    int value = fallback;
    // Negative values fall back, but 0 is accepted; a caller that cannot work with 0 has to test
    // for it.
    if (zs_settings_get_int(key, &value) != 0 || value < 0) value = fallback;
    return static_cast<uint32_t>(value);
}

bool list_has(const zs_list* list, const void* item) {
    for (const zs_list_node* n = list->head.next; n != &list->head; n = n->next)
        if (n->data == item) return true;
    return false;
}

void free_entry(DK_ERROR_BLOCK* e) {
    zs_list_clear(&e->resources);
    if (g_entry_slab) zs_slab_free(g_entry_slab, e);
    else zs_free(e);
}

void penalise(DK_RESOURCE* res) {
    if (!res || !g_ops.inc_retry_count) return;
    // The count returned already includes this failure. With the default limits a peer is
    // abandoned when it reaches 4 and a server when it reaches 5; without a type function the
    // server limit applies.
    uint32_t count = g_ops.inc_retry_count(res);
    uint32_t type = g_ops.type ? g_ops.type(res) : 0;
    uint32_t limit = type == DK_RESOURCE_TYPE_PEER ? g_peer_max : g_server_max;
    if (count >= limit && g_ops.set_state) g_ops.set_state(res, DK_RESOURCE_STATE_ABANDONED);
}

void add_resources(DK_ERROR_BLOCK* e, const zs_list* resources) {
    if (!resources) return;
    for (const zs_list_node* n = resources->head.next; n != &resources->head; n = n->next)
        if (!list_has(&e->resources, n->data)) zs_list_push(&e->resources, n->data);
}

}  // namespace

int dk_correct_module_init() {
    g_server_max = read_setting("correct_manager.server_max_correct_num", 5);
    g_peer_max = read_setting("correct_manager.peer_max_correct_num", 4);
    g_max_times = read_setting("correct_manager.max_correct_times", 5);
    uint32_t per_slab = read_setting("correct_manager.min_alloc_error_block_num", 5);
    if (per_slab == 0) per_slab = 5;
    // A repeated init reloads the limits but keeps the existing slab, since live entries may still
    // sit in it.
    if (!g_entry_slab) return zs_create_slab(sizeof(DK_ERROR_BLOCK), per_slab, 0, &g_entry_slab);
    return 0;
}

int dk_correct_module_uninit() {
    if (g_entry_slab) zs_destroy_slab(g_entry_slab);
    g_entry_slab = nullptr;
    return 0;
}

void dk_correct_set_resource_ops(const DK_RESOURCE_OPS* ops) {
    // The table is copied, so the caller's own need not outlive the call; null takes all callbacks
    // away again.
    if (ops) g_ops = *ops;
    else std::memset(&g_ops, 0, sizeof(g_ops));
}

const DK_RESOURCE_OPS* dk_correct_resource_ops() { return &g_ops; }
uint32_t dk_correct_max_times() { return g_max_times; }

void dk_correct_manager_init(DK_CORRECT_MANAGER* cm) {
    zs_list_init(&cm->entries);
    zs_range_list_init(&cm->priority);
    cm->origin = nullptr;
}

int dk_correct_manager_add_error(DK_CORRECT_MANAGER* cm, zs_range block, const zs_list* resources) {
    const uint32_t r_count = resources ? zs_list_size(resources) : 0;
    DK_RESOURCE* single = r_count == 1 ? static_cast<DK_RESOURCE*>(resources->head.next->data) : nullptr;
    // Stops at the first entry that starts at or after the block, which is both the candidate for
    // a match and the place to insert. With entries at 0 and 20, block 10 stops at 20.
    zs_list_node* at = cm->entries.head.next;
    while (at != &cm->entries.head && static_cast<DK_ERROR_BLOCK*>(at->data)->range.index < block.index) at = at->next;
    DK_ERROR_BLOCK* found = at != &cm->entries.head ? static_cast<DK_ERROR_BLOCK*>(at->data) : nullptr;
    int result;
    if (found && found->range.index == block.index && found->range.num == block.num) {
        DK_ERROR_BLOCK* e = found;
        e->tries += 1;
        // Creation counts as try 1, so with a limit of 5 the sixth failure gives up. The entry is
        // freed here, and a pointer obtained earlier from dk_correct_manager_find is then stale.
        if (e->tries > g_max_times) {
            zs_list_erase(&cm->entries, at);
            free_entry(e);
            return DK_CORRECT_GIVE_UP;
        }
        // With several deliverers, or none known, the bad bytes cannot be pinned on one resource,
        // so nobody is penalised.
        if (r_count >= 2 || r_count == 0) {
            e->state = DK_ERROR_STATE_OTHER;
            result = DK_CORRECT_REFETCH;
        } else {
            if (single != cm->origin || !cm->origin) penalise(single);
            switch (e->state) {
            case DK_ERROR_STATE_ORIGIN:
                result = DK_CORRECT_ORIGIN_BAD;
                break;
            // With a limit of 5 the threshold is 5 / 2 + 1 = 3, so the fourth failure switches the
            // entry to the origin state but still returns a refetch. A fifth failure with one
            // deliverer then yields the origin verdict.
            case DK_ERROR_STATE_OTHER:
                // Failed often enough from others: the next download comes from the origin.
                if (e->tries > g_max_times / 2 + 1 && cm->origin &&
                    (!g_ops.state || g_ops.state(cm->origin) != DK_RESOURCE_STATE_ABANDONED))
                    e->state = DK_ERROR_STATE_ORIGIN;
                result = DK_CORRECT_REFETCH;
                break;
            case DK_ERROR_STATE_SEVERAL:
                e->state = DK_ERROR_STATE_OTHER;
                result = DK_CORRECT_REFETCH;
                break;
            default:
                result = 0;
                break;
            }
        }
        add_resources(e, resources);
        return result;
    }
    void* item = nullptr;
    int rc = g_entry_slab ? zs_slab_alloc(g_entry_slab, &item) : zs_malloc(sizeof(DK_ERROR_BLOCK), &item);
    // Nothing has been linked or penalised yet, so running out of memory leaves the manager as it
    // was.
    if (rc != 0 || !item) return ZS_ERR_NO_MEMORY;
    auto* e = static_cast<DK_ERROR_BLOCK*>(item);
    std::memset(e, 0, sizeof(*e));
    zs_list_init(&e->resources);
    e->range = block;
    e->tries = 1;
    if (r_count >= 2) {
        e->state = DK_ERROR_STATE_SEVERAL;
        result = DK_CORRECT_SEVERAL;
    } else if (r_count == 1 && single == cm->origin) {
        e->state = DK_ERROR_STATE_ORIGIN;
        result = DK_CORRECT_ORIGIN_BAD;
    } else {
        // single is null here when no deliverer is known; the block is then refetched without a
        // penalty.
        if (single) penalise(single);
        e->state = DK_ERROR_STATE_OTHER;
        result = DK_CORRECT_REFETCH;
    }
    zs_list_insert(&cm->entries, e, at);
    add_resources(e, resources);
    return result;
}

DK_ERROR_BLOCK* dk_correct_manager_find(DK_CORRECT_MANAGER* cm, zs_range block) {
    for (zs_list_node* n = cm->entries.head.next; n != &cm->entries.head; n = n->next) {
        auto* e = static_cast<DK_ERROR_BLOCK*>(n->data);
        if (e->range.index == block.index && e->range.num == block.num) return e;
    }
    return nullptr;
}

int dk_correct_manager_remove_range(DK_CORRECT_MANAGER* cm, zs_range range) {
    for (zs_list_node* n = cm->entries.head.next; n != &cm->entries.head; n = n->next) {
        auto* e = static_cast<DK_ERROR_BLOCK*>(n->data);
        if (e->range.index == range.index && e->range.num == range.num) {
            // Only an exact match is removed, not an overlapping entry, and an unknown range still
            // returns 0. The loop must end here because n has left the list.
            zs_list_erase(&cm->entries, n);
            free_entry(e);
            break;
        }
    }
    return 0;
}

int dk_correct_manager_remove_resource(DK_CORRECT_MANAGER* cm, DK_RESOURCE* res) {
    for (zs_list_node* n = cm->entries.head.next; n != &cm->entries.head; n = n->next) {
        auto* e = static_cast<DK_ERROR_BLOCK*>(n->data);
        // add_resources keeps a resource from appearing twice in one entry, so the scan can stop
        // after one erase. The entry itself stays, even with no resources left.
        for (zs_list_node* r = e->resources.head.next; r != &e->resources.head; r = r->next) {
            if (r->data == res) {
                zs_list_erase(&e->resources, r);
                break;
            }
        }
    }
    // Otherwise the next failure would compare against, and query the state of, a resource that is
    // gone.
    if (cm->origin == res) cm->origin = nullptr;
    return 0;
}

int dk_correct_manager_get_ranges(DK_CORRECT_MANAGER* cm, zs_range_list* out) {
    // Entries are added to what out already holds; it is not emptied first.
    for (zs_list_node* n = cm->entries.head.next; n != &cm->entries.head; n = n->next)
        zs_range_list_add_range(out, &static_cast<DK_ERROR_BLOCK*>(n->data)->range, nullptr, nullptr);
    return 0;
}

int dk_correct_manager_exhaust_ranges(DK_CORRECT_MANAGER* cm, const zs_range_list* ranges) {
    for (zs_list_node* n = cm->entries.head.next; n != &cm->entries.head; n = n->next) {
        auto* e = static_cast<DK_ERROR_BLOCK*>(n->data);
        // Affects entries lying wholly inside the ranges and removes nothing yet: with a limit of
        // 5 tries becomes 6, and the next failure of that block gives up.
        if (zs_range_list_is_include_range(ranges, &e->range)) e->tries = g_max_times + 1;
    }
    return 0;
}

void dk_correct_manager_clear(DK_CORRECT_MANAGER* cm) {
    void* data = nullptr;
    // Empties the entries only; priority and origin keep their values.
    while (zs_list_size(&cm->entries) > 0) {
        zs_list_pop(&cm->entries, &data);
        free_entry(static_cast<DK_ERROR_BLOCK*>(data));
    }
}
