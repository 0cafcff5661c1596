// Ranges of data units and sorted range lists. Every file position inside the
// kernel is counted in data units of range.data_unit_size bytes (default
// 8,192; the last unit of a file may be shorter). A list built with the
// operations below keeps its nodes sorted by index, never overlapping and never
// touching: at least one missing unit lies between two nodes. Empty ranges
// (num 0) are ignored by every list operation. No lock: callers serialise.
#pragma once

#include <cstdint>

struct zs_range {
    uint32_t index;  // first unit
    uint32_t num;    // number of units; 0 is the empty range
};

struct zs_range_node {
    uint32_t index;       // first unit
    uint32_t num;         // number of units, never 0 in a list
    zs_range_node* next;  // following node, or null
    zs_range_node* prev;  // preceding node, or null
};

struct zs_range_list {
    uint32_t size;         // node count
    zs_range_node* first;  // lowest node, or null
    zs_range_node* last;   // highest node, or null
};

// Module: reads range.data_unit_size, range.min_range_node_num and
// range.min_range_list_num from the settings table, then makes the node and
// list slabs (each only when missing). A unit setting of 0 or below keeps 8,192.
int zs_range_init();
int zs_range_uninit();
int zs_range_read_settings();
int zs_range_create_pools();
int zs_range_destroy_pools();
uint32_t zs_get_data_unit_size();

// Lists.
int zs_range_list_alloc(zs_range_list** out_list);  // from the list slab, initialised
int zs_range_list_free(zs_range_list* list);        // clears it, then returns it to the slab
int zs_range_list_init(zs_range_list* list);
int zs_range_list_clear(zs_range_list* list);
uint32_t zs_range_list_size(const zs_range_list* list);
uint64_t zs_range_list_get_total_num(const zs_range_list* list);
int zs_range_list_get_head_node(const zs_range_list* list, zs_range_node** out_node);
int zs_range_list_get_tail_node(const zs_range_list* list, zs_range_node** out_node);
int zs_range_list_get_next_node(const zs_range_list* list, zs_range_node* node, zs_range_node** out_node);
// Raw node insertion before node (null: at the end); ZS_ERR_NO_MEMORY when no node can be taken.
int zs_range_list_insert_node(zs_range_list* list, const zs_range* range, zs_range_node* before);
int zs_range_list_erase_node(zs_range_list* list, zs_range_node* node);

// Set algebra. start: where the search begins (null: the first node); it must
// not lie after the place of the range, so callers adding or deleting an
// ascending batch pass the out node of the previous call. out may be null.
int zs_range_list_add_range(zs_range_list* list, const zs_range* range, zs_range_node* start,
                            zs_range_node** out_node);
int zs_range_list_add_range_list(zs_range_list* list, const zs_range_list* other);
int zs_range_list_delete_range(zs_range_list* list, const zs_range* range, zs_range_node* start,
                               zs_range_node** out_node);
int zs_range_list_delete_range_list(zs_range_list* list, const zs_range_list* other);
int zs_range_list_copy(const zs_range_list* source, zs_range_list* target);
int zs_range_list_intersect(zs_range_list* list, const zs_range_list* other);  // in place
int zs_range_list_get_intersection(const zs_range_list* a, const zs_range_list* b, zs_range_list* out);  // -1 for null

// Queries.
int zs_range_list_is_overlap(const zs_range_list* list, const zs_range* range);        // shares a unit
int zs_range_list_is_include_range(const zs_range_list* list, const zs_range* range);  // one node covers it
int zs_range_list_is_include_all(const zs_range_list* list, const zs_range_list* other);
int zs_range_list_is_include_list(const zs_range_list* list, const zs_range_list* other);
// 0: empty range or it ends inside the node covering its first unit; 1: it
// reaches or passes that node's end; 2: its first unit is not covered.
int zs_range_list_relation(const zs_range_list* list, const zs_range* range);
// The range cut to the first node sharing a unit with it; empty when none.
int zs_range_list_get_overlap(zs_range* out, const zs_range_list* list, const zs_range* range);
uint32_t zs_range_list_get_max_node(const zs_range_list* list, zs_range_node** out_node);
uint32_t zs_range_list_get_rand_node(const zs_range_list* list, zs_range_node** out_node);
int zs_range_list_find_node(const zs_range_list* list, uint32_t unit, zs_range_node** out_node);  // index >= unit
zs_range* zs_range_intersect(zs_range* out, const zs_range* a, const zs_range* b);

// Conversions between bytes and units.
uint64_t zs_bytes_to_units(uint64_t bytes);   // rounded up
uint64_t zs_units_to_bytes(uint64_t count);
// num x unit; a range passing a non-zero file size ends at it (the short last unit).
uint64_t zs_range_to_length(const zs_range* range, uint64_t file_size);
// Units touched by the byte span.
int zs_pos_length_to_range(zs_range* out, uint64_t position, uint64_t length, uint64_t file_size);
// Units wholly inside the byte span (a span reaching the file's end takes its short last unit).
int zs_pos_length_to_inner_range(zs_range* out, uint64_t position, uint64_t length, uint64_t file_size);
