#include "platform/zs_range.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "platform/zs_settings.h"

namespace {

using Spans = std::vector<std::pair<uint32_t, uint32_t>>;  // (index, num)

class RangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, zs_settings_init());
        ASSERT_EQ(0, zs_range_init());
        zs_range_list_init(&list_);
        zs_range_list_init(&other_);
    }
    void TearDown() override {
        zs_range_list_clear(&list_);
        zs_range_list_clear(&other_);
        zs_range_uninit();
        zs_settings_uninit();
    }

    static void fill(zs_range_list* list, const Spans& spans) {
        zs_range_list_clear(list);
        for (auto [index, num] : spans) {
            zs_range range = {index, num};
            ASSERT_EQ(0, zs_range_list_add_range(list, &range, nullptr, nullptr));
        }
    }
    static Spans spans(const zs_range_list* list) {
        Spans out;
        for (const zs_range_node* node = list->first; node != nullptr; node = node->next)
            out.emplace_back(node->index, node->num);
        return out;
    }

    zs_range_list list_;
    zs_range_list other_;
};

TEST_F(RangeTest, TouchingRangesMerge) {
    fill(&list_, {{0, 5}});
    zs_range r = {5, 3};
    zs_range_node* out = nullptr;
    zs_range_list_add_range(&list_, &r, nullptr, &out);
    EXPECT_EQ((Spans{{0, 8}}), spans(&list_));
    EXPECT_EQ(list_.first, out);
    r = {9, 1};
    zs_range_list_add_range(&list_, &r, nullptr, nullptr);
    EXPECT_EQ((Spans{{0, 8}, {9, 1}}), spans(&list_));
    r = {8, 1};
    zs_range_list_add_range(&list_, &r, nullptr, nullptr);
    EXPECT_EQ((Spans{{0, 10}}), spans(&list_));
    EXPECT_EQ(1u, zs_range_list_size(&list_));
    // A range reaching back over several nodes swallows them all.
    fill(&list_, {{10, 2}, {20, 2}, {30, 2}, {40, 2}});
    r = {5, 28};
    zs_range_list_add_range(&list_, &r, nullptr, nullptr);
    EXPECT_EQ((Spans{{5, 28}, {40, 2}}), spans(&list_));
    r = {0, 0};
    zs_range_list_add_range(&list_, &r, nullptr, &out);
    EXPECT_EQ(nullptr, out);
}

TEST_F(RangeTest, DeleteCutsSplitsAndErases) {
    fill(&list_, {{0, 10}});
    zs_range r = {2, 3};
    zs_range_list_delete_range(&list_, &r, nullptr, nullptr);
    EXPECT_EQ((Spans{{0, 2}, {5, 5}}), spans(&list_));
    fill(&list_, {{0, 10}});
    r = {0, 10};
    zs_range_list_delete_range(&list_, &r, nullptr, nullptr);
    EXPECT_EQ(0u, zs_range_list_size(&list_));
    EXPECT_EQ(nullptr, list_.first);
    EXPECT_EQ(nullptr, list_.last);
    fill(&list_, {{0, 4}, {6, 2}, {10, 4}});
    r = {2, 10};
    zs_range_list_delete_range(&list_, &r, nullptr, nullptr);
    EXPECT_EQ((Spans{{0, 2}, {12, 2}}), spans(&list_));
}

TEST_F(RangeTest, QueriesFromTheEdgeCaseList) {
    fill(&list_, {{0, 6}, {20, 5}});
    zs_range out;
    zs_range r = {4, 10};
    zs_range_list_get_overlap(&out, &list_, &r);
    EXPECT_EQ(4u, out.index);
    EXPECT_EQ(2u, out.num);
    r = {6, 4};
    zs_range_list_get_overlap(&out, &list_, &r);
    EXPECT_EQ(0u, out.num);

    fill(&list_, {{0, 10}});
    struct { zs_range range; int relation; } relations[] = {
        {{2, 2}, 0}, {{2, 8}, 1}, {{2, 20}, 1}, {{10, 2}, 2}, {{0, 0}, 0},
    };
    for (auto& c : relations) EXPECT_EQ(c.relation, zs_range_list_relation(&list_, &c.range)) << c.range.index;

    EXPECT_EQ(1, zs_range_list_is_include_all(&list_, &other_));
    EXPECT_EQ(1, zs_range_list_is_include_all(&other_, &other_));
    EXPECT_EQ(0, zs_range_list_is_include_all(&other_, &list_));
    fill(&other_, {{1, 2}, {9, 1}});
    EXPECT_EQ(1, zs_range_list_is_include_list(&list_, &other_));
    fill(&other_, {{1, 2}, {9, 2}});
    EXPECT_EQ(0, zs_range_list_is_include_list(&list_, &other_));

    fill(&list_, {{0, 3}, {5, 7}, {20, 7}});
    zs_range_node* node = nullptr;
    EXPECT_EQ(7u, zs_range_list_get_max_node(&list_, &node));
    EXPECT_EQ(5u, node->index);
    zs_range_list_find_node(&list_, 6, &node);
    EXPECT_EQ(20u, node->index);
    zs_range_list_find_node(&list_, 21, &node);
    EXPECT_EQ(nullptr, node);
    for (int i = 0; i < 20; ++i) {
        uint32_t num = zs_range_list_get_rand_node(&list_, &node);
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(node->num, num);
    }
    zs_range_list_clear(&list_);
    EXPECT_EQ(0u, zs_range_list_get_rand_node(&list_, &node));
    EXPECT_EQ(nullptr, node);
    EXPECT_EQ(0u, zs_range_list_get_max_node(&list_, &node));

    zs_range a = {3, 5}, b = {6, 10};
    zs_range_intersect(&out, &a, &b);
    EXPECT_EQ(6u, out.index);
    EXPECT_EQ(2u, out.num);
    b = {8, 1};
    EXPECT_EQ(0u, zs_range_intersect(&out, &a, &b)->num);
}

TEST_F(RangeTest, ConversionsWithTheShortLastUnit) {
    ASSERT_EQ(8192u, zs_get_data_unit_size());
    zs_range r;
    zs_pos_length_to_range(&r, 8191, 2, 100000);
    EXPECT_EQ(0u, r.index);
    EXPECT_EQ(2u, r.num);
    zs_pos_length_to_inner_range(&r, 8191, 2, 100000);
    EXPECT_EQ(0u, r.num);
    zs_pos_length_to_inner_range(&r, 90000, 10000, 100000);
    EXPECT_EQ(11u, r.index);
    EXPECT_EQ(2u, r.num);
    zs_pos_length_to_range(&r, 100000, 5, 100000);
    EXPECT_EQ(0u, r.num);
    zs_pos_length_to_range(&r, 99999, 1000, 100000);  // cut at the file's end
    EXPECT_EQ(12u, r.index);
    EXPECT_EQ(1u, r.num);
    zs_pos_length_to_inner_range(&r, 8192, 16384, 1000000);
    EXPECT_EQ(1u, r.index);
    EXPECT_EQ(2u, r.num);

    r = {12, 1};
    EXPECT_EQ(1696u, zs_range_to_length(&r, 100000));
    EXPECT_EQ(8192u, zs_range_to_length(&r, 0));
    r = {20, 1};
    EXPECT_EQ(0u, zs_range_to_length(&r, 100000));  // wholly past the end

    EXPECT_EQ(0u, zs_bytes_to_units(0));
    EXPECT_EQ(1u, zs_bytes_to_units(1));
    EXPECT_EQ(2u, zs_bytes_to_units(8193));
    EXPECT_EQ(uint64_t(0x100000000) * 8192, zs_units_to_bytes(0x100000000));
}

TEST(RangeSettingsTest, UnitComesFromTheSettingsTable) {
    ASSERT_EQ(0, zs_settings_init());
    ASSERT_EQ(0, zs_settings_set_int("range.data_unit_size", 16384));
    ASSERT_EQ(0, zs_range_init());
    EXPECT_EQ(16384u, zs_get_data_unit_size());
    EXPECT_EQ(1u, zs_bytes_to_units(16384));
    zs_range_uninit();
    // A unit of 0 would divide by zero everywhere; the default stays.
    ASSERT_EQ(0, zs_settings_set_int("range.data_unit_size", 0));
    ASSERT_EQ(0, zs_range_init());
    EXPECT_EQ(8192u, zs_get_data_unit_size());
    zs_range_uninit();
    zs_settings_uninit();
}

TEST_F(RangeTest, AllocatedListsComeBackCleared) {
    zs_range_list* lists[300];
    for (auto& l : lists) {
        ASSERT_EQ(0, zs_range_list_alloc(&l));
        EXPECT_EQ(0u, zs_range_list_size(l));
        zs_range r = {1, 2};
        zs_range_list_add_range(l, &r, nullptr, nullptr);
    }
    for (auto& l : lists) EXPECT_EQ(0, zs_range_list_free(l));
}

// Random operations checked against a set of units. Every list must equal the
// model, keep the invariant (sorted, a gap between nodes, no empty node) and
// agree on every query.
class RangeModelTest : public RangeTest {
protected:
    using Model = std::set<uint64_t>;

    static Model model_of(const Spans& s) {
        Model m;
        for (auto [index, num] : s)
            for (uint64_t u = index; u < uint64_t(index) + num; ++u) m.insert(u);
        return m;
    }
    static void check(const zs_range_list* list, const Model& model) {
        uint32_t count = 0;
        uint64_t previous_end = 0;
        const zs_range_node* prev = nullptr;
        for (const zs_range_node* node = list->first; node != nullptr; node = node->next) {
            ASSERT_GT(node->num, 0u);
            if (prev != nullptr) {
                ASSERT_GT(node->index, previous_end) << "nodes overlap or touch";
            }
            ASSERT_EQ(prev, node->prev);
            previous_end = uint64_t(node->index) + node->num;
            prev = node;
            ++count;
        }
        ASSERT_EQ(prev, list->last);
        ASSERT_EQ(count, list->size);
        ASSERT_EQ(model, model_of(spans(list)));
        ASSERT_EQ(model.size(), zs_range_list_get_total_num(list));
    }
    static zs_range random_range(std::mt19937& rng) {
        uint32_t index = rng() % 200;
        uint32_t num = rng() % 4 == 0 ? 0 : rng() % 25;
        return {index, num};
    }
};

TEST_F(RangeModelTest, RandomOperationsMatchASetOfUnits) {
    std::mt19937 rng(12345);
    Model model, other_model;
    for (int step = 0; step < 4000; ++step) {
        zs_range r = random_range(rng);
        Model span;
        for (uint64_t u = r.index; u < uint64_t(r.index) + r.num; ++u) span.insert(u);
        switch (rng() % 8) {
            case 0:
            case 1: {
                zs_range_list_add_range(&list_, &r, nullptr, nullptr);
                model.insert(span.begin(), span.end());
                break;
            }
            case 2:
            case 3: {
                zs_range_list_delete_range(&list_, &r, nullptr, nullptr);
                for (uint64_t u : span) model.erase(u);
                break;
            }
            case 4: {
                zs_range_list_add_range(&other_, &r, nullptr, nullptr);
                other_model.insert(span.begin(), span.end());
                break;
            }
            case 5: {
                zs_range_list result;
                zs_range_list_init(&result);
                ASSERT_EQ(0, zs_range_list_get_intersection(&list_, &other_, &result));
                Model expect;
                for (uint64_t u : model)
                    if (other_model.count(u)) expect.insert(u);
                check(&result, expect);
                zs_range_list copy;
                zs_range_list_init(&copy);
                zs_range_list_copy(&list_, &copy);
                zs_range_list_intersect(&copy, &other_);
                check(&copy, expect);
                zs_range_list_clear(&copy);
                zs_range_list_clear(&result);
                break;
            }
            case 6: {
                if (rng() % 2) {
                    zs_range_list_add_range_list(&list_, &other_);
                    model.insert(other_model.begin(), other_model.end());
                } else {
                    zs_range_list_delete_range_list(&list_, &other_);
                    for (uint64_t u : other_model) model.erase(u);
                }
                zs_range_list_clear(&other_);
                other_model.clear();
                break;
            }
            default: {
                // Queries against the model.
                bool overlap = false, include = !span.empty();
                for (uint64_t u : span) {
                    overlap |= model.count(u) > 0;
                    include &= model.count(u) > 0;
                }
                EXPECT_EQ(overlap ? 1 : 0, zs_range_list_is_overlap(&list_, &r));
                EXPECT_EQ(include ? 1 : 0, zs_range_list_is_include_range(&list_, &r));
                int relation = 0;
                if (r.num != 0) {
                    if (!model.count(r.index)) {
                        relation = 2;
                    } else {
                        uint64_t node_end = r.index;
                        while (model.count(node_end)) ++node_end;
                        relation = uint64_t(r.index) + r.num >= node_end ? 1 : 0;
                    }
                }
                EXPECT_EQ(relation, zs_range_list_relation(&list_, &r));
                bool all = true;
                for (uint64_t u : other_model) all &= model.count(u) > 0;
                EXPECT_EQ(all ? 1 : 0, zs_range_list_is_include_all(&list_, &other_));
                break;
            }
        }
        check(&list_, model);
        check(&other_, other_model);
        if (HasFatalFailure()) return;
    }
}

// Adding and deleting an ascending batch with the out node of each call as the
// next start node gives the same list as searching from the first node.
TEST_F(RangeModelTest, ChainedStartNodesGiveTheSameResult) {
    std::mt19937 rng(99);
    for (int round = 0; round < 200; ++round) {
        Spans base;
        for (uint32_t index = rng() % 5; index < 300; index += 2 + rng() % 20) base.emplace_back(index, 1 + rng() % 8);
        fill(&list_, base);
        Model model = model_of(spans(&list_));
        Spans batch;
        for (uint32_t index = rng() % 5; index < 320; index += 1 + rng() % 15) batch.emplace_back(index, rng() % 10);
        bool add = rng() % 2;
        zs_range_node* start = nullptr;
        for (auto [index, num] : batch) {
            zs_range r = {index, num};
            if (add) zs_range_list_add_range(&list_, &r, start, &start);
            else zs_range_list_delete_range(&list_, &r, start, &start);
            for (uint64_t u = index; u < uint64_t(index) + num; ++u) {
                if (add) model.insert(u);
                else model.erase(u);
            }
            check(&list_, model);
            if (HasFatalFailure()) return;
        }
    }
}

}  // namespace
