// Ordered map of untyped key and value pointers: a zs_rbtree of zs_pair
// records ordered by the map's key compare. Searches and inserts run under
// the process-wide map mutex, which only guards the shared current key
// compare; concurrent use of one map still needs the caller's own lock.
// The map owns its nodes and pairs, never keys or values.
#pragma once

#include "platform/zs_rbtree.h"

struct zs_pair {
    void* key;    // the caller's key
    void* value;  // the caller's value
};

struct zs_map {
    zs_rbtree tree;               // items are zs_pair records
    zs_compare_func key_compare;  // key order
};

int zs_map_init(zs_map* map, zs_compare_func key_compare);
uint32_t zs_map_size(const zs_map* map);
// Copies key and value into a new pair; ZS_ERR_ALREADY_PRESENT when the key exists; ZS_ERR_NO_MEMORY.
int zs_map_insert(zs_map* map, const zs_pair* pair);
int zs_map_erase(zs_map* map, void* key);  // frees the pair; ZS_ERR_NOT_PRESENT when absent
int zs_map_find(zs_map* map, void* key, void** out_value);  // null when absent
// The node of key (its data is the pair), or &map->tree.sentinel.
int zs_map_find_node(zs_map* map, void* key, zs_rbtree_node** out_node);
int zs_map_erase_node(zs_map* map, zs_rbtree_node* node);  // frees its pair; ZS_ERR_END_MARKER for the sentinel
int zs_map_clear(zs_map* map);  // frees every node and pair
// The tree compare of every map: the current key compare on the pairs' keys.
int zs_map_pair_compare(void* a, void* b);

// Process-wide pair pool (2,048 pairs); without it pairs come from zs_malloc.
int zs_map_pool_init();
int zs_map_pool_uninit();
