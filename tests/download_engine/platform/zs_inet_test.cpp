#include "platform/zs_inet.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/zs_result.h"

namespace {

TEST(InetTest, ByteSwaps) {
    EXPECT_EQ(0x3412u, zs_htons(0x1234));
    EXPECT_EQ(0x1234u, zs_ntohs(zs_htons(0x1234)));
    EXPECT_EQ(0xBBAADDCCu, zs_htons(0xAABBCCDD));  // both halves swap
    EXPECT_EQ(0x78563412u, zs_htonl(0x12345678));
    EXPECT_EQ(0x12345678u, zs_ntohl(0x78563412));
}

TEST(InetTest, DottedQuadText) {
    const uint8_t expect[4] = {192, 168, 1, 20};
    uint32_t address = 0;
    ASSERT_EQ(0, zs_inet_aton("192.168.1.20", &address));
    EXPECT_EQ(0, memcmp(&address, expect, 4));  // network order in memory
    EXPECT_EQ(address, zs_inet_addr("192.168.1.20"));
    for (const char* bad : {"255.255.255.255", "1.2.3.256", "host", ""})
        EXPECT_EQ(ZS_ERR_NOT_IPV4, zs_inet_aton(bad, &address)) << bad;
    EXPECT_EQ(0xFFFFFFFFu, zs_inet_addr("x.y"));

    char text[16];
    ASSERT_EQ(0, zs_inet_aton("10.0.200.7", &address));
    ASSERT_EQ(0, zs_inet_ntoa(address, text, sizeof(text)));
    EXPECT_STREQ("10.0.200.7", text);
    ASSERT_EQ(0, zs_inet_ntoa(address, text, 5));
    EXPECT_STREQ("10.0", text);
}

}  // namespace
