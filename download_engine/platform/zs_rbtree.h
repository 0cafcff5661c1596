// Ordered set of untyped pointers on a red-black tree. Items are unique under
// the tree's compare. Missing children and the root's parent are the
// embedded sentinel, whose left is the first node, parent the root and right
// the last node (all the sentinel itself when empty). Iterate from
// sentinel.left with zs_iterator_next until &sentinel. No lock: callers
// serialise. The tree owns its nodes, never the data.
#pragma once

#include <cstdint>

enum zs_rbtree_colour {
    ZS_RBTREE_BLACK = 0,
    ZS_RBTREE_RED = 1,
};

// < 0, 0 or > 0 as item a sorts before, equal to or after item b.
typedef int (*zs_compare_func)(void* a, void* b);

struct zs_rbtree_node {
    void* data;              // the caller's item (a zs_pair for a map)
    zs_rbtree_node* left;    // left child or the sentinel
    zs_rbtree_node* parent;  // parent, or the sentinel for the root
    zs_rbtree_node* right;   // right child or the sentinel
    int32_t colour;          // ZS_RBTREE_RED or ZS_RBTREE_BLACK
};

struct zs_rbtree {
    uint32_t size;            // number of items
    zs_compare_func compare;  // item order
    zs_rbtree_node sentinel;  // end marker; the tree must not be moved while it has nodes
};

int zs_rbtree_init(zs_rbtree* tree, zs_compare_func compare);
int zs_rbtree_insert(zs_rbtree* tree, void* item);  // ZS_ERR_ALREADY_PRESENT when an equal item exists; ZS_ERR_NO_MEMORY
// The node holding an item equal to item, or &tree->sentinel.
int zs_rbtree_find_node(zs_rbtree* tree, void* item, zs_rbtree_node** out_node);
int zs_rbtree_find(zs_rbtree* tree, void* item, void** out_data);  // null when absent
int zs_rbtree_erase(zs_rbtree* tree, void* item);               // ZS_ERR_NOT_PRESENT when absent
int zs_rbtree_erase_node(zs_rbtree* tree, zs_rbtree_node* node); // ZS_ERR_END_MARKER for the sentinel
int zs_rbtree_clear(zs_rbtree* tree);                           // frees every node
// In-order successor of node; the sentinel after the last node.
zs_rbtree_node* zs_iterator_next(zs_rbtree* tree, zs_rbtree_node* node);
void* zs_iterator_data(zs_rbtree_node* node);  // for a map node: its zs_pair

// Process-wide node pool (4,096 nodes); without it nodes come from zs_malloc.
int zs_rbtree_node_pool_init();
int zs_rbtree_node_pool_uninit();
