#include "platform/zs_identity.h"

#include <gtest/gtest.h>

#include <string>

TEST(Identity, VersionBeforeAndAfterSet) {
    char buffer[64];
    ASSERT_EQ(0, zs_get_version(buffer, sizeof buffer));
    EXPECT_STREQ("1.9.1.7", buffer);
    ASSERT_EQ(0, zs_set_version("10_1.0@6.1"));
    ASSERT_EQ(0, zs_get_version(buffer, sizeof buffer));
    EXPECT_STREQ("1.9.1.7_10_1.0@6.1", buffer);
    ASSERT_EQ(0, zs_set_version(std::string(100, 'a').c_str()));
    ASSERT_EQ(0, zs_get_version(buffer, sizeof buffer));
    EXPECT_EQ(63u, std::string(buffer).size());
}

TEST(Identity, Constants) {
    EXPECT_EQ(0x10000000, zs_get_product_flag());
    EXPECT_EQ(0x52FFF, zs_get_peer_capability());
}

TEST(Identity, PartnerIdIsCutToBuffer) {
    char buffer[4];
    ASSERT_EQ(0, zs_set_partner_id(123456));
    ASSERT_EQ(0, zs_get_partner_id(buffer, sizeof buffer));
    EXPECT_STREQ("456", buffer);  // the formatter keeps the lowest digits
}
