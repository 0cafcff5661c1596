// zs_rbtree against std::set under random operations, checking the
// red-black rules and the sentinel's links.
#include "platform/zs_rbtree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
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

// Black height of the subtree, or -1 after reporting a broken rule.
int check_subtree(zs_rbtree* tree, zs_rbtree_node* node, zs_rbtree_node* parent) {
    zs_rbtree_node* nil = &tree->sentinel;
    if (node == nil) return 1;
    EXPECT_EQ(node->parent, parent);
    if (node->colour == ZS_RBTREE_RED) {
        EXPECT_TRUE(node->left == nil || node->left->colour == ZS_RBTREE_BLACK);
        EXPECT_TRUE(node->right == nil || node->right->colour == ZS_RBTREE_BLACK);
    }
    if (node->left != nil) {
        EXPECT_LT(tree->compare(node->left->data, node->data), 0);
    }
    if (node->right != nil) {
        EXPECT_GT(tree->compare(node->right->data, node->data), 0);
    }
    int left = check_subtree(tree, node->left, node);
    int right = check_subtree(tree, node->right, node);
    EXPECT_EQ(left, right);
    return left + (node->colour == ZS_RBTREE_BLACK ? 1 : 0);
}

void expect_valid(zs_rbtree* tree, const std::vector<uintptr_t>& in_order) {
    zs_rbtree_node* nil = &tree->sentinel;
    ASSERT_EQ(tree->size, in_order.size());
    EXPECT_EQ(nil->data, nullptr);
    EXPECT_EQ(nil->colour, ZS_RBTREE_BLACK);
    zs_rbtree_node* root = nil->parent;
    if (in_order.empty()) {
        EXPECT_EQ(nil->left, nil);
        EXPECT_EQ(nil->parent, nil);
        EXPECT_EQ(nil->right, nil);
        return;
    }
    EXPECT_EQ(root->colour, ZS_RBTREE_BLACK);
    check_subtree(tree, root, nil);
    size_t i = 0;
    zs_rbtree_node* node = nil->left;
    for (; node != nil; node = zs_iterator_next(tree, node), ++i) {
        ASSERT_LT(i, in_order.size());
        EXPECT_EQ(value_of(zs_iterator_data(node)), in_order[i]);
        if (i + 1 == in_order.size()) {
            EXPECT_EQ(node, nil->right);
        }
    }
    EXPECT_EQ(i, in_order.size());
}

TEST(ZsRbtree, RandomOperationsMatchStdSet) {
    std::mt19937 rng(1274);
    zs_rbtree tree;
    zs_rbtree_init(&tree, value_compare);
    std::set<uintptr_t> model;
    for (int step = 0; step < 40000; ++step) {
        uintptr_t v = 1 + rng() % 600;
        int op = static_cast<int>(rng() % 5);
        if (op <= 1) {
            int expected = model.count(v) ? ZS_ERR_ALREADY_PRESENT : 0;
            ASSERT_EQ(zs_rbtree_insert(&tree, item(v)), expected);
            model.insert(v);
        } else if (op == 2) {
            int expected = model.count(v) ? 0 : ZS_ERR_NOT_PRESENT;
            ASSERT_EQ(zs_rbtree_erase(&tree, item(v)), expected);
            model.erase(v);
        } else if (op == 3) {
            zs_rbtree_node* node = nullptr;
            zs_rbtree_find_node(&tree, item(v), &node);
            if (model.count(v)) {
                ASSERT_NE(node, &tree.sentinel);
                ASSERT_EQ(zs_rbtree_erase_node(&tree, node), 0);
                model.erase(v);
            } else {
                EXPECT_EQ(node, &tree.sentinel);
            }
        } else {
            void* data = item(1);
            zs_rbtree_find(&tree, item(v), &data);
            EXPECT_EQ(data, model.count(v) ? item(v) : nullptr);
        }
        if (step % 211 == 0) expect_valid(&tree, std::vector<uintptr_t>(model.begin(), model.end()));
    }
    expect_valid(&tree, std::vector<uintptr_t>(model.begin(), model.end()));
    // Draining from both ends exercises the first and last links.
    while (!model.empty()) {
        uintptr_t v = (model.size() % 2) ? *model.begin() : *model.rbegin();
        ASSERT_EQ(zs_rbtree_erase(&tree, item(v)), 0);
        model.erase(v);
    }
    expect_valid(&tree, {});
}

TEST(ZsRbtree, SortedInsertionsStayBalanced) {
    zs_rbtree tree;
    zs_rbtree_init(&tree, value_compare);
    std::vector<uintptr_t> order;
    for (uintptr_t v = 1; v <= 3000; ++v) {
        ASSERT_EQ(zs_rbtree_insert(&tree, item(v)), 0);
        order.push_back(v);
    }
    expect_valid(&tree, order);
    zs_rbtree_clear(&tree);
    expect_valid(&tree, {});
    // The cleared tree is usable again.
    ASSERT_EQ(zs_rbtree_insert(&tree, item(3)), 0);
    expect_valid(&tree, {3});
    zs_rbtree_clear(&tree);
}

TEST(ZsRbtree, EdgeCases) {
    zs_rbtree tree;
    zs_rbtree_init(&tree, value_compare);
    EXPECT_EQ(zs_rbtree_erase(&tree, item(1)), ZS_ERR_NOT_PRESENT);
    EXPECT_EQ(zs_rbtree_erase_node(&tree, &tree.sentinel), ZS_ERR_END_MARKER);
    EXPECT_EQ(zs_iterator_next(&tree, &tree.sentinel), &tree.sentinel);

    ASSERT_EQ(zs_rbtree_insert(&tree, item(10)), 0);
    EXPECT_EQ(zs_rbtree_insert(&tree, item(10)), ZS_ERR_ALREADY_PRESENT);
    EXPECT_EQ(tree.size, 1u);
    EXPECT_EQ(zs_rbtree_erase_node(&tree, &tree.sentinel), ZS_ERR_END_MARKER);
    EXPECT_EQ(zs_iterator_next(&tree, tree.sentinel.right), &tree.sentinel);
    zs_rbtree_clear(&tree);
}

TEST(ZsRbtree, WorksFromThePool) {
    ASSERT_EQ(zs_rbtree_node_pool_init(), 0);
    zs_rbtree tree;
    zs_rbtree_init(&tree, value_compare);
    std::vector<uintptr_t> order;
    for (uintptr_t v = 1; v <= 5000; ++v) {  // more than the pool holds
        zs_rbtree_insert(&tree, item(v));
        order.push_back(v);
    }
    expect_valid(&tree, order);
    zs_rbtree_clear(&tree);
    EXPECT_EQ(zs_rbtree_node_pool_uninit(), 0);
}

}  // namespace
