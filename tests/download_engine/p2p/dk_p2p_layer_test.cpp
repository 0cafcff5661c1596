#include "p2p/dk_p2p_layer.h"

#include <gtest/gtest.h>

#include "p2p/dk_hub_cmd.h"
#include "p2p/dk_rudp.h"
#include "platform/zs_result.h"

namespace {

// The layer's names come with its install: before it the platform knows none of them.
TEST(P2pLayer, InstallRegistersTheLayersResultNames) {
    EXPECT_STREQ("unknown", zs_result_text(DK_RUDP_ERR_IDLE));
    ASSERT_EQ(0, dk_p2p_layer_install());
    EXPECT_STREQ("DK_RUDP_ERR_IDLE", zs_result_text(DK_RUDP_ERR_IDLE));
    EXPECT_STREQ("DK_HUB_ERR_TIMED_OUT", zs_result_text(DK_HUB_ERR_TIMED_OUT));
    EXPECT_STREQ("DK_P2P_LAYER_ERR_RUNNING", zs_result_text(DK_P2P_LAYER_ERR_RUNNING));
    EXPECT_STREQ("ZS_ERR_NO_MEMORY", zs_result_text(ZS_ERR_NO_MEMORY));
    EXPECT_EQ(0, dk_p2p_layer_uninstall());
    EXPECT_STREQ("DK_RUDP_ERR_IDLE", zs_result_text(DK_RUDP_ERR_IDLE));  // names outlive the install
}

}  // namespace
