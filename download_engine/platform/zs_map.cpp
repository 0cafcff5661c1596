// Ordered map over zs_rbtree. Every map's tree compares pairs through one
// shared function that applies the current key compare; the map mutex keeps
// that current compare fixed for the length of one search or insert.
#include "platform/zs_map.h"

#include <pthread.h>

#include "platform/zs_memory.h"
#include "platform/zs_result.h"

namespace {

constexpr uint32_t kPoolPairs = 2048;
zs_slab* g_pair_slab = nullptr;
pthread_mutex_t g_map_mutex = PTHREAD_MUTEX_INITIALIZER;
// The compare in force for the current tree operation; it is valid only while g_map_mutex is held.
// The mutex protects this variable, not the maps: erase and clear change a tree without it, so
// threads sharing a map must serialise themselves.
zs_compare_func g_current_key_compare = nullptr;

int alloc_pair(zs_pair** out_pair) {
    void* block = nullptr;
    int result = g_pair_slab != nullptr ? zs_slab_alloc(g_pair_slab, &block)
                                        : zs_malloc(sizeof(zs_pair), &block);
    if (result != 0) return result;
    if (block == nullptr) return ZS_ERR_NO_MEMORY;
    *out_pair = static_cast<zs_pair*>(block);
    return 0;
}

void free_pair(zs_pair* pair) {
    // As the choice depends on the pool's present state, pairs must not outlive a pool set-up or
    // tear-down.
    if (g_pair_slab != nullptr) {
        zs_slab_free(g_pair_slab, pair);
    } else {
        zs_free(pair);
    }
}

}  // namespace

// Tree callbacks receive only the two pairs, so the map's own key compare has to arrive through
// the global. Call it only with the mutex held and that global set.
int zs_map_pair_compare(void* a, void* b) {
    return g_current_key_compare(static_cast<zs_pair*>(a)->key, static_cast<zs_pair*>(b)->key);
}

int zs_map_init(zs_map* map, zs_compare_func key_compare) {
    map->key_compare = key_compare;
    return zs_rbtree_init(&map->tree, zs_map_pair_compare);
}

uint32_t zs_map_size(const zs_map* map) { return map->tree.size; }

int zs_map_insert(zs_map* map, const zs_pair* pair) {
    zs_pair* copy = nullptr;
    int result = alloc_pair(&copy);
    if (result != 0) return result;
    *copy = *pair;
    pthread_mutex_lock(&g_map_mutex);
    // The key compare runs under this lock, so it must not search or insert in any map itself, or
    // it would lock the same mutex again.
    g_current_key_compare = map->key_compare;
    result = zs_rbtree_insert(&map->tree, copy);
    pthread_mutex_unlock(&g_map_mutex);
    // On failure the tree has not taken the copy, so it is released here.
    if (result != 0) free_pair(copy);
    return result;
}

int zs_map_find_node(zs_map* map, void* key, zs_rbtree_node** out_node) {
    // A pair on the stack is enough for a search, since the compare looks at keys alone.
    zs_pair probe = {key, nullptr};
    pthread_mutex_lock(&g_map_mutex);
    g_current_key_compare = map->key_compare;
    int result = zs_rbtree_find_node(&map->tree, &probe, out_node);
    pthread_mutex_unlock(&g_map_mutex);
    return result;
}

int zs_map_find(zs_map* map, void* key, void** out_value) {
    zs_rbtree_node* node = nullptr;
    zs_map_find_node(map, key, &node);
    *out_value = node == &map->tree.sentinel ? nullptr : static_cast<zs_pair*>(node->data)->value;
    return 0;
}

int zs_map_erase(zs_map* map, void* key) {
    zs_rbtree_node* node = nullptr;
    zs_map_find_node(map, key, &node);
    if (node == &map->tree.sentinel) return ZS_ERR_NOT_PRESENT;
    return zs_map_erase_node(map, node);
}

int zs_map_erase_node(zs_map* map, zs_rbtree_node* node) {
    if (node == &map->tree.sentinel) return ZS_ERR_END_MARKER;
    // The pair is fetched before the node is erased, because afterwards the node may no longer be
    // read.
    zs_pair* pair = static_cast<zs_pair*>(node->data);
    int result = zs_rbtree_erase_node(&map->tree, node);
    if (result == 0) free_pair(pair);
    return result;
}

int zs_map_clear(zs_map* map) {
    zs_rbtree* tree = &map->tree;
    // Pairs are freed while the nodes leading to them still exist; clearing the tree first would
    // lose the pointers. Keys and values remain the caller's to free.
    for (zs_rbtree_node* node = tree->sentinel.left; node != &tree->sentinel; node = zs_iterator_next(tree, node)) {
        free_pair(static_cast<zs_pair*>(node->data));
    }
    return zs_rbtree_clear(tree);
}

int zs_map_pool_init() {
    if (g_pair_slab != nullptr) return 0;
    zs_slab* slab = nullptr;
    int result = zs_create_slab(sizeof(zs_pair), kPoolPairs, 0, &slab);
    if (result == 0) g_pair_slab = slab;
    return result;
}

int zs_map_pool_uninit() {
    if (g_pair_slab == nullptr) return 0;
    int result = zs_destroy_slab(g_pair_slab);
    g_pair_slab = nullptr;
    return result;
}
