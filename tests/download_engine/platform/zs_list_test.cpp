// zs_list against std::list under random operations, plus the edge cases.
#include "platform/zs_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <list>
#include <random>
#include <vector>

#include "platform/zs_result.h"

namespace {

void* item(uintptr_t value) { return reinterpret_cast<void*>(value); }

// Walks both directions and checks links, size and contents against the model.
void expect_same(const zs_list& list, const std::list<uintptr_t>& model) {
    ASSERT_EQ(list.size, model.size());
    EXPECT_EQ(list.head.data, nullptr);
    const zs_list_node* node = list.head.next;
    for (uintptr_t value : model) {
        ASSERT_NE(node, &list.head);
        EXPECT_EQ(node->data, item(value));
        EXPECT_EQ(node->next->prev, node);
        node = node->next;
    }
    EXPECT_EQ(node, &list.head);
    size_t back = 0;
    for (node = list.head.prev; node != &list.head; node = node->prev) ++back;
    EXPECT_EQ(back, model.size());
}

zs_list_node* node_at(zs_list* list, size_t index) {
    zs_list_node* node = list->head.next;
    while (index-- > 0) node = node->next;
    return node;
}

TEST(ZsList, RandomOperationsMatchStdList) {
    std::mt19937 rng(1102);
    zs_list list;
    zs_list_init(&list);
    std::list<uintptr_t> model;
    uintptr_t next_value = 1;
    for (int step = 0; step < 20000; ++step) {
        int op = static_cast<int>(rng() % 6);
        if (op <= 1) {
            ASSERT_EQ(zs_list_push(&list, item(next_value)), 0);
            model.push_back(next_value++);
        } else if (op == 2) {
            size_t at = model.empty() ? 0 : rng() % (model.size() + 1);  // size means the head
            ASSERT_EQ(zs_list_insert(&list, item(next_value), node_at(&list, at)), 0);
            auto it = model.begin();
            std::advance(it, at);
            model.insert(it, next_value++);
        } else if (op == 3) {
            void* data = item(99);
            ASSERT_EQ(zs_list_pop(&list, &data), 0);
            if (model.empty()) {
                EXPECT_EQ(data, nullptr);
            } else {
                EXPECT_EQ(data, item(model.front()));
                model.pop_front();
            }
        } else if (op == 4 && !model.empty()) {
            size_t at = rng() % model.size();
            ASSERT_EQ(zs_list_erase(&list, node_at(&list, at)), 0);
            auto it = model.begin();
            std::advance(it, at);
            model.erase(it);
        } else if (op == 5 && rng() % 50 == 0) {
            zs_list_clear(&list);
            model.clear();
        }
        if (step % 97 == 0) expect_same(list, model);
    }
    expect_same(list, model);
    zs_list_clear(&list);
    expect_same(list, {});
}

TEST(ZsList, EdgeCases) {
    zs_list list;
    zs_list_init(&list);
    EXPECT_EQ(zs_list_size(nullptr), 0u);
    EXPECT_EQ(list.head.next, &list.head);
    EXPECT_EQ(list.head.prev, &list.head);

    void* data = item(5);
    EXPECT_EQ(zs_list_pop(&list, &data), 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(zs_list_erase(&list, &list.head), ZS_ERR_END_MARKER);

    zs_list_push(&list, item(1));
    EXPECT_EQ(zs_list_erase(&list, &list.head), ZS_ERR_END_MARKER);
    // Inserting before the head appends.
    zs_list_insert(&list, item(2), &list.head);
    expect_same(list, {1, 2});
    zs_list_clear(&list);
}

TEST(ZsList, SwapAndConcatenate) {
    zs_list a;
    zs_list b;
    zs_list_init(&a);
    zs_list_init(&b);
    for (uintptr_t v : {1, 2, 3}) zs_list_push(&a, item(v));

    // An empty second list leaves the first unchanged.
    zs_list_cat_and_clear(&a, &b);
    expect_same(a, {1, 2, 3});
    expect_same(b, {});

    zs_list_swap(&a, &b);
    expect_same(a, {});
    expect_same(b, {1, 2, 3});

    for (uintptr_t v : {7, 8}) zs_list_push(&a, item(v));
    zs_list_swap(&a, &b);
    expect_same(a, {1, 2, 3});
    expect_same(b, {7, 8});

    zs_list_cat_and_clear(&a, &b);
    expect_same(a, {1, 2, 3, 7, 8});
    expect_same(b, {});
    // Both lists keep working after the moves.
    zs_list_push(&b, item(9));
    zs_list_cat_and_clear(&b, &a);
    expect_same(b, {9, 1, 2, 3, 7, 8});
    expect_same(a, {});
    zs_list_clear(&b);
}

TEST(ZsList, WorksFromThePool) {
    ASSERT_EQ(zs_list_node_pool_init(), 0);
    EXPECT_EQ(zs_list_node_pool_init(), 0);  // a second init keeps the pool
    zs_list list;
    zs_list_init(&list);
    std::list<uintptr_t> model;
    for (uintptr_t v = 1; v <= 5000; ++v) {  // more than the pool holds
        zs_list_push(&list, item(v));
        model.push_back(v);
    }
    expect_same(list, model);
    zs_list_clear(&list);
    EXPECT_EQ(zs_list_node_pool_uninit(), 0);
}

}  // namespace
