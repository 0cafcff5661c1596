// Doubly linked list of untyped pointers. The head is itself a node: its data
// stays null, prev is the last node and next the first; an empty list points
// to itself both ways. Iterate from head.next until &head. No lock: callers
// serialise. The list owns its nodes, never the data.
#pragma once

#include <cstdint>

struct zs_list_node {
    void* data;          // the caller's item
    zs_list_node* prev;  // previous node, or the head
    zs_list_node* next;  // next node, or the head
};

struct zs_list {
    zs_list_node head;   // sentinel node; the list must not be moved while it has nodes
    uint32_t size;       // number of items
};

int zs_list_init(zs_list* list);
uint32_t zs_list_size(const zs_list* list);  // 0 for a null list
int zs_list_push(zs_list* list, void* data);  // append; ZS_ERR_NO_MEMORY when no node could be allocated
// Inserts data before node; &list->head means at the end.
int zs_list_insert(zs_list* list, void* data, zs_list_node* before);
// Removes the first item; an empty list gives null data and 0.
int zs_list_pop(zs_list* list, void** out_data);
int zs_list_erase(zs_list* list, zs_list_node* node);  // ZS_ERR_END_MARKER for the head
int zs_list_clear(zs_list* list);                     // frees every node
int zs_list_swap(zs_list* a, zs_list* b);
// Moves every node of source to the end of target; source is left empty.
int zs_list_cat_and_clear(zs_list* target, zs_list* source);

// Process-wide node pool (4,096 nodes); without it nodes come from zs_malloc.
int zs_list_node_pool_init();
int zs_list_node_pool_uninit();
