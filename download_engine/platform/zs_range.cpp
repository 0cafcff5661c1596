#include "platform/zs_range.h"

#include <cstdlib>

#include "platform/zs_memory.h"
#include "platform/zs_result.h"
#include "platform/zs_settings.h"

namespace {

const int kDefaultUnit = 8192;
const int kDefaultNodeCount = 4096;
const int kDefaultListCount = 256;

uint32_t g_unit = kDefaultUnit;
uint32_t g_node_count = kDefaultNodeCount;
uint32_t g_list_count = kDefaultListCount;
zs_slab* g_node_slab = nullptr;
zs_slab* g_list_slab = nullptr;

// Ends are computed in 64 bits so that index + num never wraps.
uint64_t end_of(const zs_range_node* node) { return uint64_t(node->index) + node->num; }
uint64_t end_of(const zs_range* range) { return uint64_t(range->index) + range->num; }

void set_span(zs_range_node* node, uint64_t begin, uint64_t end) {
    node->index = static_cast<uint32_t>(begin);
    node->num = static_cast<uint32_t>(end - begin);
}

int new_node(uint64_t begin, uint64_t end, zs_range_node** out) {
    if (g_node_slab == nullptr) return ZS_ERR_NO_MEMORY;
    void* item = nullptr;
    int result = zs_slab_alloc(g_node_slab, &item);
    if (result != 0 || item == nullptr) return ZS_ERR_NO_MEMORY;
    zs_range_node* node = static_cast<zs_range_node*>(item);
    set_span(node, begin, end);
    node->next = nullptr;
    node->prev = nullptr;
    *out = node;
    return 0;
}

// Links a new node [begin, end) before `before` (null: at the end).
int insert_span(zs_range_list* list, uint64_t begin, uint64_t end, zs_range_node* before, zs_range_node** out) {
    zs_range_node* node = nullptr;
    int result = new_node(begin, end, &node);
    if (result != 0) return result;
    if (before == nullptr) {
        node->prev = list->last;
        if (list->last != nullptr) list->last->next = node;
        else list->first = node;
        list->last = node;
    } else {
        node->next = before;
        node->prev = before->prev;
        if (before->prev != nullptr) before->prev->next = node;
        else list->first = node;
        before->prev = node;
    }
    ++list->size;
    if (out != nullptr) *out = node;
    return 0;
}

int read_count_setting(const char* key, int fallback, uint32_t* out) {
    int value = fallback;
    int result = zs_settings_get_int(key, &value);
    if (result != 0) return result;
    *out = value > 0 ? static_cast<uint32_t>(value) : static_cast<uint32_t>(fallback);
    return 0;
}

}  // namespace

int zs_range_read_settings() {
    int result = read_count_setting("range.data_unit_size", kDefaultUnit, &g_unit);
    if (result == 0) result = read_count_setting("range.min_range_node_num", kDefaultNodeCount, &g_node_count);
    if (result == 0) result = read_count_setting("range.min_range_list_num", kDefaultListCount, &g_list_count);
    return result;
}

int zs_range_create_pools() {
    if (g_node_slab == nullptr) {
        int result = zs_create_slab(sizeof(zs_range_node), g_node_count, 0, &g_node_slab);
        if (result != 0) return result;
    }
    if (g_list_slab == nullptr) {
        int result = zs_create_slab(sizeof(zs_range_list), g_list_count, 0, &g_list_slab);
        if (result != 0) return result;
    }
    return 0;
}

int zs_range_destroy_pools() {
    if (g_node_slab != nullptr) zs_destroy_slab(g_node_slab);
    if (g_list_slab != nullptr) zs_destroy_slab(g_list_slab);
    g_node_slab = nullptr;
    g_list_slab = nullptr;
    return 0;
}

int zs_range_init() {
    int result = zs_range_read_settings();
    if (result != 0) return result;
    return zs_range_create_pools();
}

int zs_range_uninit() { return zs_range_destroy_pools(); }

uint32_t zs_get_data_unit_size() { return g_unit; }

int zs_range_list_alloc(zs_range_list** out_list) {
    if (out_list == nullptr) return ZS_ERR_BAD_ARGUMENT;
    *out_list = nullptr;
    if (g_list_slab == nullptr) return ZS_ERR_NO_MEMORY;
    void* item = nullptr;
    int result = zs_slab_alloc(g_list_slab, &item);
    if (result != 0 || item == nullptr) return ZS_ERR_NO_MEMORY;
    *out_list = static_cast<zs_range_list*>(item);
    return zs_range_list_init(*out_list);
}

int zs_range_list_free(zs_range_list* list) {
    if (list == nullptr) return ZS_ERR_BAD_ARGUMENT;
    zs_range_list_clear(list);
    return zs_slab_free(g_list_slab, list);
}

int zs_range_list_init(zs_range_list* list) {
    if (list == nullptr) return ZS_ERR_BAD_ARGUMENT;
    list->size = 0;
    list->first = nullptr;
    list->last = nullptr;
    return 0;
}

int zs_range_list_clear(zs_range_list* list) {
    if (list == nullptr) return ZS_ERR_BAD_ARGUMENT;
    zs_range_node* node = list->first;
    while (node != nullptr) {
        zs_range_node* next = node->next;
        zs_slab_free(g_node_slab, node);
        node = next;
    }
    return zs_range_list_init(list);
}

uint32_t zs_range_list_size(const zs_range_list* list) { return list != nullptr ? list->size : 0; }

uint64_t zs_range_list_get_total_num(const zs_range_list* list) {
    uint64_t total = 0;
    for (const zs_range_node* node = list->first; node != nullptr; node = node->next) total += node->num;
    return total;
}

int zs_range_list_get_head_node(const zs_range_list* list, zs_range_node** out_node) {
    *out_node = list->first;
    return 0;
}

int zs_range_list_get_tail_node(const zs_range_list* list, zs_range_node** out_node) {
    *out_node = list->last;
    return 0;
}

int zs_range_list_get_next_node(const zs_range_list*, zs_range_node* node, zs_range_node** out_node) {
    *out_node = node != nullptr ? node->next : nullptr;
    return 0;
}

int zs_range_list_insert_node(zs_range_list* list, const zs_range* range, zs_range_node* before) {
    return insert_span(list, range->index, end_of(range), before, nullptr);
}

int zs_range_list_erase_node(zs_range_list* list, zs_range_node* node) {
    if (node == nullptr) return ZS_ERR_BAD_ARGUMENT;
    if (node->prev != nullptr) node->prev->next = node->next;
    else list->first = node->next;
    if (node->next != nullptr) node->next->prev = node->prev;
    else list->last = node->prev;
    if (list->size > 0) --list->size;
    return zs_slab_free(g_node_slab, node);
}

int zs_range_list_add_range(zs_range_list* list, const zs_range* range, zs_range_node* start,
                            zs_range_node** out_node) {
    if (out_node != nullptr) *out_node = nullptr;
    if (range->num == 0) return 0;
    const uint64_t begin = range->index;
    const uint64_t end = end_of(range);
    if (list->first == nullptr || begin > end_of(list->last)) return insert_span(list, begin, end, nullptr, out_node);

    for (zs_range_node* node = start != nullptr ? start : list->first; node != nullptr; node = node->next) {
        if (end < node->index) return insert_span(list, begin, end, node, out_node);
        if (end_of(node) < begin) continue;
        // They overlap or touch: grow the node over the range, then swallow
        // every following node that the grown node now reaches.
        uint64_t grown_begin = begin < node->index ? begin : node->index;
        uint64_t grown_end = end > end_of(node) ? end : end_of(node);
        set_span(node, grown_begin, grown_end);
        while (node->next != nullptr && end_of(node) >= node->next->index) {
            if (end_of(node->next) > end_of(node)) set_span(node, node->index, end_of(node->next));
            zs_range_list_erase_node(list, node->next);
        }
        if (out_node != nullptr) *out_node = node;
        return 0;
    }
    return insert_span(list, begin, end, nullptr, out_node);
}

int zs_range_list_add_range_list(zs_range_list* list, const zs_range_list* other) {
    zs_range_node* start = nullptr;
    for (const zs_range_node* node = other->first; node != nullptr; node = node->next) {
        zs_range range = {node->index, node->num};
        int result = zs_range_list_add_range(list, &range, start, &start);
        if (result != 0) return result;
    }
    return 0;
}

int zs_range_list_delete_range(zs_range_list* list, const zs_range* range, zs_range_node* start,
                               zs_range_node** out_node) {
    zs_range_node* out = nullptr;
    const uint64_t begin = range->index;
    const uint64_t end = end_of(range);
    if (range->num == 0 || list->first == nullptr || begin >= end_of(list->last)) {
        if (out_node != nullptr) *out_node = nullptr;
        return 0;
    }
    int result = 0;
    zs_range_node* node = start != nullptr ? start : list->first;
    out = list->last;
    while (node != nullptr) {
        const uint64_t node_begin = node->index;
        const uint64_t node_end = end_of(node);
        if (node_end <= begin) {
            node = node->next;
            continue;
        }
        if (node_begin >= end) {
            out = node->prev;
            break;
        }
        if (node_begin == begin && node_end == end) {
            out = node->next;
            zs_range_list_erase_node(list, node);
            break;
        }
        if (node_begin >= begin && node_end <= end) {
            zs_range_node* prev = node->prev;
            zs_range_node* next = node->next;
            zs_range_list_erase_node(list, node);
            if (node_end == end) {
                out = prev;
                break;
            }
            out = list->last;
            node = next;
            continue;
        }
        if (node_begin >= begin) {  // begins inside, ends beyond
            set_span(node, end, node_end);
            out = node;
            break;
        }
        if (node_end <= end) {  // begins before, ends inside
            set_span(node, node_begin, begin);
            node = node->next;
            continue;
        }
        // Contains the range with units left on both sides: split.
        result = insert_span(list, node_begin, begin, node, nullptr);
        if (result == 0) set_span(node, end, node_end);
        out = node;
        break;
    }
    if (out_node != nullptr) *out_node = out;
    return result;
}

int zs_range_list_delete_range_list(zs_range_list* list, const zs_range_list* other) {
    zs_range_node* start = nullptr;
    for (const zs_range_node* node = other->first; node != nullptr; node = node->next) {
        zs_range range = {node->index, node->num};
        int result = zs_range_list_delete_range(list, &range, start, &start);
        if (result != 0) return result;
    }
    return 0;
}

int zs_range_list_copy(const zs_range_list* source, zs_range_list* target) {
    zs_range_list_clear(target);
    return zs_range_list_add_range_list(target, source);
}

int zs_range_list_intersect(zs_range_list* list, const zs_range_list* other) {
    const zs_range_node* cursor = other->first;
    zs_range_node* node = list->first;
    while (node != nullptr) {
        zs_range_node* next = node->next;
        const uint64_t begin = node->index;
        const uint64_t end = end_of(node);
        while (cursor != nullptr && end_of(cursor) <= begin) cursor = cursor->next;
        // Every node of other that shares units with this node leaves one piece;
        // the first piece reuses the node, the others follow it.
        zs_range_node* last_piece = nullptr;
        while (cursor != nullptr && cursor->index < end) {
            uint64_t piece_begin = cursor->index > begin ? cursor->index : begin;
            uint64_t piece_end = end_of(cursor) < end ? end_of(cursor) : end;
            if (last_piece == nullptr) {
                set_span(node, piece_begin, piece_end);
                last_piece = node;
            } else {
                int result = insert_span(list, piece_begin, piece_end, last_piece->next, &last_piece);
                if (result != 0) return result;
            }
            if (end_of(cursor) > end) break;
            cursor = cursor->next;
        }
        if (last_piece == nullptr) zs_range_list_erase_node(list, node);
        node = next;
    }
    return 0;
}

int zs_range_list_get_intersection(const zs_range_list* a, const zs_range_list* b, zs_range_list* out) {
    if (a == nullptr || b == nullptr || out == nullptr) return -1;
    zs_range_list_clear(out);
    const zs_range_node* x = a->first;
    const zs_range_node* y = b->first;
    zs_range_node* start = nullptr;
    while (x != nullptr && y != nullptr) {
        uint64_t begin = x->index > y->index ? x->index : y->index;
        uint64_t end = end_of(x) < end_of(y) ? end_of(x) : end_of(y);
        if (begin < end) {
            zs_range common = {static_cast<uint32_t>(begin), static_cast<uint32_t>(end - begin)};
            int result = zs_range_list_add_range(out, &common, start, &start);
            if (result != 0) return result;
        }
        if (end_of(x) < end_of(y)) x = x->next;
        else y = y->next;
    }
    return 0;
}

int zs_range_list_is_overlap(const zs_range_list* list, const zs_range* range) {
    if (range->num == 0) return 0;
    const uint64_t end = end_of(range);
    for (const zs_range_node* node = list->first; node != nullptr && node->index < end; node = node->next) {
        if (end_of(node) > range->index) return 1;
    }
    return 0;
}

int zs_range_list_is_include_range(const zs_range_list* list, const zs_range* range) {
    if (range->num == 0) return 0;
    for (const zs_range_node* node = list->first; node != nullptr && node->index <= range->index;
         node = node->next) {
        if (end_of(node) >= end_of(range)) return 1;
    }
    return 0;
}

int zs_range_list_is_include_all(const zs_range_list* list, const zs_range_list* other) {
    const zs_range_node* node = list->first;
    for (const zs_range_node* item = other->first; item != nullptr; item = item->next) {
        if (item->num == 0) continue;
        while (node != nullptr && end_of(node) <= item->index) node = node->next;
        if (node == nullptr || node->index > item->index || end_of(node) < end_of(item)) return 0;
    }
    return 1;
}

int zs_range_list_is_include_list(const zs_range_list* list, const zs_range_list* other) {
    return zs_range_list_is_include_all(list, other);
}

int zs_range_list_relation(const zs_range_list* list, const zs_range* range) {
    if (range->num == 0) return 0;
    for (const zs_range_node* node = list->first; node != nullptr && node->index <= range->index;
         node = node->next) {
        if (end_of(node) > range->index) return end_of(range) >= end_of(node) ? 1 : 0;
    }
    return 2;
}

int zs_range_list_get_overlap(zs_range* out, const zs_range_list* list, const zs_range* range) {
    out->index = 0;
    out->num = 0;
    if (range->num == 0) return 0;
    const uint64_t end = end_of(range);
    for (const zs_range_node* node = list->first; node != nullptr; node = node->next) {
        if (end_of(node) <= range->index) continue;
        if (node->index >= end) break;
        uint64_t begin = node->index > range->index ? node->index : range->index;
        uint64_t stop = end_of(node) < end ? end_of(node) : end;
        out->index = static_cast<uint32_t>(begin);
        out->num = static_cast<uint32_t>(stop - begin);
        break;
    }
    return 0;
}

uint32_t zs_range_list_get_max_node(const zs_range_list* list, zs_range_node** out_node) {
    zs_range_node* best = nullptr;
    for (zs_range_node* node = list->first; node != nullptr; node = node->next) {
        if (best == nullptr || node->num > best->num) best = node;
    }
    if (out_node != nullptr) *out_node = best;
    return best != nullptr ? best->num : 0;
}

uint32_t zs_range_list_get_rand_node(const zs_range_list* list, zs_range_node** out_node) {
    if (out_node != nullptr) *out_node = nullptr;
    if (list->size == 0 || list->first == nullptr) return 0;
    uint32_t steps = static_cast<uint32_t>(rand()) % list->size;
    zs_range_node* node = list->first;
    while (steps-- > 0 && node->next != nullptr) node = node->next;
    if (out_node != nullptr) *out_node = node;
    return node->num;
}

int zs_range_list_find_node(const zs_range_list* list, uint32_t unit, zs_range_node** out_node) {
    zs_range_node* node = list->first;
    while (node != nullptr && node->index < unit) node = node->next;
    *out_node = node;
    return 0;
}

zs_range* zs_range_intersect(zs_range* out, const zs_range* a, const zs_range* b) {
    uint64_t begin = a->index > b->index ? a->index : b->index;
    uint64_t end = end_of(a) < end_of(b) ? end_of(a) : end_of(b);
    if (a->num == 0 || b->num == 0 || begin >= end) {
        out->index = 0;
        out->num = 0;
    } else {
        out->index = static_cast<uint32_t>(begin);
        out->num = static_cast<uint32_t>(end - begin);
    }
    return out;
}

uint64_t zs_bytes_to_units(uint64_t bytes) { return bytes / g_unit + (bytes % g_unit != 0 ? 1 : 0); }

uint64_t zs_units_to_bytes(uint64_t count) { return count * g_unit; }

uint64_t zs_range_to_length(const zs_range* range, uint64_t file_size) {
    uint64_t begin = uint64_t(range->index) * g_unit;
    uint64_t length = uint64_t(range->num) * g_unit;
    if (file_size != 0 && begin + length > file_size) return begin < file_size ? file_size - begin : 0;
    return length;
}

int zs_pos_length_to_range(zs_range* out, uint64_t position, uint64_t length, uint64_t file_size) {
    out->index = 0;
    out->num = 0;
    if (position >= file_size || length == 0) return 0;
    uint64_t end = file_size - position < length ? file_size : position + length;
    uint64_t first = position / g_unit;
    out->index = static_cast<uint32_t>(first);
    out->num = static_cast<uint32_t>((end - 1) / g_unit - first + 1);
    return 0;
}

int zs_pos_length_to_inner_range(zs_range* out, uint64_t position, uint64_t length, uint64_t file_size) {
    out->index = 0;
    out->num = 0;
    if (position >= file_size) return 0;
    uint64_t first = zs_bytes_to_units(position);
    uint64_t end = file_size - position <= length ? file_size : position + length;
    uint64_t end_unit = end == file_size ? zs_bytes_to_units(end) : end / g_unit;
    if (end_unit > first) {
        out->index = static_cast<uint32_t>(first);
        out->num = static_cast<uint32_t>(end_unit - first);
    }
    return 0;
}
