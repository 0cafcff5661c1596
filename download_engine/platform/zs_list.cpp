// Doubly linked list with nodes from the list-node slab.
#include "platform/zs_list.h"

#include "platform/zs_memory.h"
#include "platform/zs_result.h"

namespace {

constexpr uint32_t kPoolNodes = 4096;
zs_slab* g_node_slab = nullptr;

int alloc_node(zs_list_node** out_node) {
    void* block = nullptr;
    int result = g_node_slab != nullptr ? zs_slab_alloc(g_node_slab, &block)
                                        : zs_malloc(sizeof(zs_list_node), &block);
    if (result != 0) return result;
    if (block == nullptr) return ZS_ERR_NO_MEMORY;
    *out_node = static_cast<zs_list_node*>(block);
    return 0;
}

void free_node(zs_list_node* node) {
    // The allocator is picked by the pool's state now, not by where the node came from. The pool
    // must therefore be set up before the first node is allocated and torn down after the last one
    // is freed.
    if (g_node_slab != nullptr) {
        zs_slab_free(g_node_slab, node);
    } else {
        zs_free(node);
    }
}

void reset(zs_list* list) {
    list->head.data = nullptr;
    list->head.prev = &list->head;
    list->head.next = &list->head;
    list->size = 0;
}

}  // namespace

// Existing links are overwritten without freeing, so use this on a new list and zs_list_clear on
// one that has nodes.
int zs_list_init(zs_list* list) {
    reset(list);
    return 0;
}

uint32_t zs_list_size(const zs_list* list) { return list == nullptr ? 0 : list->size; }

int zs_list_push(zs_list* list, void* data) { return zs_list_insert(list, data, &list->head); }

int zs_list_insert(zs_list* list, void* data, zs_list_node* before) {
    zs_list_node* node = nullptr;
    int result = alloc_node(&node);
    if (result != 0) return result;
    node->data = data;
    node->next = before;
    node->prev = before->prev;
    // The old predecessor is reached through before->prev, so it must be linked to the new node
    // before that pointer is overwritten. In an empty list both neighbours are the head, and the
    // same steps work.
    before->prev->next = node;
    before->prev = node;
    ++list->size;
    return 0;
}

int zs_list_pop(zs_list* list, void** out_data) {
    *out_data = nullptr;
    if (list->size == 0) return 0;
    zs_list_node* first = list->head.next;
    *out_data = first->data;
    // The data pointer was copied out above because erasing frees the node.
    return zs_list_erase(list, first);
}

int zs_list_erase(zs_list* list, zs_list_node* node) {
    // The head is part of the list object and was not allocated, so it must not be unlinked or
    // freed.
    if (node == &list->head) return ZS_ERR_END_MARKER;
    node->prev->next = node->next;
    node->next->prev = node->prev;
    --list->size;
    free_node(node);
    return 0;
}

int zs_list_clear(zs_list* list) {
    zs_list_node* node = list->head.next;
    while (node != &list->head) {
        // The successor is saved first, since the node cannot be read once freed.
        zs_list_node* next = node->next;
        free_node(node);
        node = next;
    }
    reset(list);
    return 0;
}

int zs_list_swap(zs_list* a, zs_list* b) {
    if (a == b) return 0;
    // Heads cannot simply be exchanged, because the end nodes point at the address of their own
    // head. Three splices through a temporary list rewrite those links without allocating: a moves
    // to temp, b to a, then temp to b.
    zs_list temp;
    reset(&temp);
    zs_list_cat_and_clear(&temp, a);
    zs_list_cat_and_clear(a, b);
    zs_list_cat_and_clear(b, &temp);
    return 0;
}

int zs_list_cat_and_clear(zs_list* target, zs_list* source) {
    // An empty source has its own head as first and last, and splicing that in would corrupt the
    // target.
    if (source == target || source->size == 0) return 0;
    zs_list_node* first = source->head.next;
    zs_list_node* last = source->head.prev;
    first->prev = target->head.prev;
    target->head.prev->next = first;
    last->next = &target->head;
    target->head.prev = last;
    target->size += source->size;
    // The nodes now belong to target, so the source forgets them without freeing.
    reset(source);
    return 0;
}

int zs_list_node_pool_init() {
    if (g_node_slab != nullptr) return 0;
    zs_slab* slab = nullptr;
    int result = zs_create_slab(sizeof(zs_list_node), kPoolNodes, 0, &slab);
    if (result == 0) g_node_slab = slab;
    return result;
}

int zs_list_node_pool_uninit() {
    if (g_node_slab == nullptr) return 0;
    int result = zs_destroy_slab(g_node_slab);
    g_node_slab = nullptr;
    return result;
}
