// zs_map against std::map under random operations; several maps with
// different key orders side by side.
#include "platform/zs_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "platform/zs_result.h"

namespace {

void* item(uintptr_t value) { return reinterpret_cast<void*>(value); }
uintptr_t value_of(void* p) { return reinterpret_cast<uintptr_t>(p); }

int value_compare(void* a, void* b) {
    uintptr_t x = value_of(a);
    uintptr_t y = value_of(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

int reverse_compare(void* a, void* b) { return value_compare(b, a); }

std::vector<uintptr_t> map_keys(zs_map* map) {
    std::vector<uintptr_t> keys;
    for (zs_rbtree_node* node = map->tree.sentinel.left; node != &map->tree.sentinel;
         node = zs_iterator_next(&map->tree, node)) {
        keys.push_back(value_of(static_cast<zs_pair*>(zs_iterator_data(node))->key));
    }
    return keys;
}

TEST(ZsMap, RandomOperationsMatchStdMap) {
    std::mt19937 rng(1324);
    zs_map map;
    zs_map_init(&map, value_compare);
    std::map<uintptr_t, uintptr_t> model;
    for (int step = 0; step < 20000; ++step) {
        uintptr_t k = 1 + rng() % 400;
        uintptr_t v = rng();
        int op = static_cast<int>(rng() % 5);
        if (op <= 1) {
            zs_pair pair = {item(k), item(v)};
            int expected = model.count(k) ? ZS_ERR_ALREADY_PRESENT : 0;
            ASSERT_EQ(zs_map_insert(&map, &pair), expected);
            model.emplace(k, v);  // a present key keeps its value
        } else if (op == 2) {
            ASSERT_EQ(zs_map_erase(&map, item(k)), model.count(k) ? 0 : ZS_ERR_NOT_PRESENT);
            model.erase(k);
        } else if (op == 3) {
            zs_rbtree_node* node = nullptr;
            zs_map_find_node(&map, item(k), &node);
            if (model.count(k)) {
                EXPECT_EQ(static_cast<zs_pair*>(node->data)->value, item(model[k]));
                ASSERT_EQ(zs_map_erase_node(&map, node), 0);
                model.erase(k);
            } else {
                EXPECT_EQ(node, &map.tree.sentinel);
            }
        } else {
            void* value = item(1);
            zs_map_find(&map, item(k), &value);
            EXPECT_EQ(value, model.count(k) ? item(model[k]) : nullptr);
        }
        ASSERT_EQ(zs_map_size(&map), model.size());
    }
    std::vector<uintptr_t> keys;
    for (const auto& entry : model) keys.push_back(entry.first);
    EXPECT_EQ(map_keys(&map), keys);
    zs_map_clear(&map);
    EXPECT_EQ(zs_map_size(&map), 0u);
}

TEST(ZsMap, EachMapKeepsItsOwnKeyOrder) {
    zs_map up;
    zs_map down;
    zs_map_init(&up, value_compare);
    zs_map_init(&down, reverse_compare);
    for (uintptr_t k : {5, 1, 4, 2, 3}) {
        zs_pair pair = {item(k), item(k * 10)};
        ASSERT_EQ(zs_map_insert(&up, &pair), 0);
        ASSERT_EQ(zs_map_insert(&down, &pair), 0);
    }
    EXPECT_EQ(map_keys(&up), (std::vector<uintptr_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(map_keys(&down), (std::vector<uintptr_t>{5, 4, 3, 2, 1}));
    void* value = nullptr;
    zs_map_find(&down, item(4), &value);
    EXPECT_EQ(value, item(40));
    EXPECT_EQ(zs_map_erase_node(&up, &up.tree.sentinel), ZS_ERR_END_MARKER);
    EXPECT_EQ(zs_map_erase(&up, item(9)), ZS_ERR_NOT_PRESENT);
    zs_map_clear(&up);
    zs_map_clear(&down);
}

TEST(ZsMap, WorksFromThePools) {
    ASSERT_EQ(zs_map_pool_init(), 0);
    ASSERT_EQ(zs_rbtree_node_pool_init(), 0);
    zs_map map;
    zs_map_init(&map, value_compare);
    for (uintptr_t k = 1; k <= 3000; ++k) {  // more pairs than the pool holds
        zs_pair pair = {item(k), item(k)};
        ASSERT_EQ(zs_map_insert(&map, &pair), 0);
    }
    for (uintptr_t k = 1; k <= 3000; k += 2) ASSERT_EQ(zs_map_erase(&map, item(k)), 0);
    EXPECT_EQ(zs_map_size(&map), 1500u);
    zs_map_clear(&map);
    EXPECT_EQ(zs_rbtree_node_pool_uninit(), 0);
    EXPECT_EQ(zs_map_pool_uninit(), 0);
}

}  // namespace
