// Block correction: entry states, verdicts and penalties.
#include "kernel/data/dk_block_correction.h"

#include <gtest/gtest.h>

#include "download_engine/kernel/dataside_harness.h"

using namespace dataside;

namespace {

// Each test feeds failed 32-unit blocks to one correction manager and checks the verdict it
// returns, together with what happens to the resources that delivered the data. SetUp registers
// the fake resource operations before the manager is used and makes origin_ the manager's origin.
// The lists stand for the set of deliverers passed with a failure: one peer, peer and server
// together, or the origin alone. The manager keeps an entry per block, so results depend on the
// failures reported earlier in the same test.
class Correction : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, zs_range_create_pools());
        ASSERT_EQ(0, dk_correct_module_init());
        DK_RESOURCE_OPS ops = fake_resource_ops();
        dk_correct_set_resource_ops(&ops);
        dk_correct_manager_init(&cm_);
        peer_.type = DK_RESOURCE_TYPE_PEER;
        cm_.origin = as_res(&origin_);
        zs_list_init(&one_peer_);
        zs_list_push(&one_peer_, as_res(&peer_));
        zs_list_init(&two_);
        zs_list_push(&two_, as_res(&peer_));
        zs_list_push(&two_, as_res(&server_));
        zs_list_init(&only_origin_);
        zs_list_push(&only_origin_, as_res(&origin_));
    }
    void TearDown() override {
        dk_correct_manager_clear(&cm_);
        zs_range_list_clear(&cm_.priority);
        zs_list_clear(&one_peer_);
        zs_list_clear(&two_);
        zs_list_clear(&only_origin_);
        dk_correct_module_uninit();
    }
    DK_CORRECT_MANAGER cm_;
    FakeRes origin_, peer_, server_;
    zs_list one_peer_, two_, only_origin_;
    const zs_range block_ = {32, 32};
};

TEST_F(Correction, TwoDeliverersPenaliseNobodyThenTheSinglePeerIsPenalised) {
    EXPECT_EQ(DK_CORRECT_SEVERAL, dk_correct_manager_add_error(&cm_, block_, &two_));
    EXPECT_EQ(0u, peer_.retries + server_.retries);
    EXPECT_EQ(DK_CORRECT_REFETCH, dk_correct_manager_add_error(&cm_, block_, &one_peer_));
    EXPECT_EQ(1u, peer_.retries);
    // The failure with two deliverers counts as a try as well, so the entry stands at 2 although
    // only one penalty was given.
    EXPECT_EQ(2u, dk_correct_manager_find(&cm_, block_)->tries);
}

TEST_F(Correction, TheOriginAloneDeliveringABadBlock) {
    EXPECT_EQ(DK_CORRECT_ORIGIN_BAD, dk_correct_manager_add_error(&cm_, block_, &only_origin_));
    EXPECT_EQ(0u, origin_.retries);
}

TEST_F(Correction, SixFailuresGiveUp) {
    // Without an origin there is nothing to turn to, so five failures ask for a refetch and the
    // sixth gives up and drops the entry.
    cm_.origin = nullptr;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(DK_CORRECT_REFETCH, dk_correct_manager_add_error(&cm_, block_, &one_peer_));
    EXPECT_EQ(DK_CORRECT_GIVE_UP, dk_correct_manager_add_error(&cm_, block_, &one_peer_));
    EXPECT_EQ(nullptr, dk_correct_manager_find(&cm_, block_));
    EXPECT_EQ(DK_RESOURCE_STATE_ABANDONED, peer_.state) << "a peer is given up after four bad blocks";
}

TEST_F(Correction, RepeatedFailuresFromOthersTurnToTheOrigin) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(DK_CORRECT_REFETCH, dk_correct_manager_add_error(&cm_, block_, &one_peer_));
    EXPECT_EQ(static_cast<uint32_t>(DK_ERROR_STATE_ORIGIN), dk_correct_manager_find(&cm_, block_)->state);
    EXPECT_EQ(DK_CORRECT_ORIGIN_BAD, dk_correct_manager_add_error(&cm_, block_, &only_origin_));
}

TEST_F(Correction, ServersNeedFiveBadBlocks) {
    zs_list server;
    zs_list_init(&server);
    zs_list_push(&server, as_res(&server_));
    // Four different blocks, starting at units 0, 32, 64 and 96, show that bad blocks add up per
    // resource and not per block.
    for (uint32_t b = 0; b < 4; ++b) dk_correct_manager_add_error(&cm_, zs_range{b * 32, 32}, &server);
    EXPECT_EQ(0u, server_.state);
    dk_correct_manager_add_error(&cm_, zs_range{4 * 32, 32}, &server);
    EXPECT_EQ(DK_RESOURCE_STATE_ABANDONED, server_.state);
    zs_range_list all;
    zs_range_list_init(&all);
    dk_correct_manager_get_ranges(&cm_, &all);
    EXPECT_EQ(5u * 32, zs_range_list_get_total_num(&all));
    dk_correct_manager_exhaust_ranges(&cm_, &all);
    // This is only the second failure of block 0; it gives up at once because its range was
    // exhausted before.
    EXPECT_EQ(DK_CORRECT_GIVE_UP, dk_correct_manager_add_error(&cm_, zs_range{0, 32}, &server));
    dk_correct_manager_remove_resource(&cm_, as_res(&server_));
    // Removing a resource empties the entry's list but keeps the entry itself, so the lookup still
    // finds the block.
    EXPECT_EQ(0u, zs_list_size(&dk_correct_manager_find(&cm_, zs_range{32, 32})->resources));
    zs_range_list_clear(&all);
    zs_list_clear(&server);
}

}  // namespace
