#include "platform/zs_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/zs_memory.h"
#include "platform/zs_result.h"
#include "platform/zs_urgent_log.h"

TEST(PlatformStartup, InitIsIdempotentAndUninitRestarts) {
    EXPECT_EQ(0, zs_platform_uninit());  // nothing started: does nothing
    EXPECT_EQ(0, zs_platform_is_init());

    ASSERT_EQ(0, zs_platform_init("/tmp/first/log.conf"));
    EXPECT_EQ(1, zs_platform_is_init());
    EXPECT_EQ(std::string("/tmp/first/de_urgent_file.txt"), zs_get_urgent_file_path());

    ASSERT_EQ(0, zs_platform_init("/tmp/second/log.conf"));  // already started: unchanged
    EXPECT_EQ(std::string("/tmp/first/de_urgent_file.txt"), zs_get_urgent_file_path());

    void* block = nullptr;
    ASSERT_EQ(0, zs_malloc(100, &block));
    ASSERT_NE(nullptr, block);
    zs_free(block);

    EXPECT_EQ(0, zs_platform_uninit());
    EXPECT_EQ(0, zs_platform_is_init());
    ASSERT_EQ(0, zs_platform_init("log.conf"));
    EXPECT_EQ(std::string("./de_urgent_file.txt"), zs_get_urgent_file_path());
    EXPECT_EQ(0, zs_platform_uninit());
}

TEST(PeerId, OverrideKeepsFifteenCharactersAndV) {
    ASSERT_EQ(0, zs_set_peerid("ABCDEFGHIJKLMNOPQRSTUV", 22));
    char id[32] = {};
    ASSERT_EQ(0, zs_get_peerid(id, 32));
    EXPECT_STREQ("ABCDEFGHIJKLMNOV", id);

    char exact[16];
    std::memset(exact, '#', sizeof exact);
    ASSERT_EQ(0, zs_get_peerid(exact, 16));  // 16 characters, no terminator
    EXPECT_EQ(std::string("ABCDEFGHIJKLMNOV"), std::string(exact, 16));
}

TEST(PeerId, MacSearchFilters) {
    const zs_link_entry skipped[] = {
        {"lo", 1, {0x02, 0x42, 0xAC, 0x11, 0x00, 0x02}},
        {"en1", 0, {0x02, 0x42, 0xAC, 0x11, 0x00, 0x03}},
        {"eth0", 0, {0x00, 0x00, 0x00, 0x11, 0x22, 0x33}},
        {"vmnet1", 0, {0x00, 0x50, 0x56, 0xC0, 0x00, 0x01}},
    };
    uint8_t mac[6];
    EXPECT_EQ(ZS_ERR_NO_MAC, zs_pick_mac_address(skipped, 4, mac));

    zs_link_entry with_real[5];
    std::copy(std::begin(skipped), std::end(skipped), with_real);
    with_real[4] = {"eth1", 0, {0xA4, 0x5E, 0x60, 0x01, 0x02, 0xFF}};
    ASSERT_EQ(0, zs_pick_mac_address(with_real, 5, mac));
    EXPECT_EQ(0, std::memcmp(mac, with_real[4].mac, 6));
}

TEST(PeerCapability, MakeAndBits) {
    uint8_t cap = 0xFF;
    EXPECT_EQ(&cap, zs_peer_cap_make(&cap, 0, 1, 0, 1, 1, 0, 0));
    EXPECT_EQ(0x1A, cap);
    EXPECT_EQ(0, zs_peer_cap_bit0(cap));
    EXPECT_EQ(0, zs_peer_cap_bit2(cap));
    EXPECT_EQ(1, zs_peer_cap_bit4(cap));
    EXPECT_EQ(0, zs_peer_cap_bit6(cap));
    zs_peer_cap_make(&cap, 1, 1, 1, 1, 1, 1, 1);
    EXPECT_EQ(0x7F, cap);
}

TEST(AddressKind, IsCachedAndOneOfTwoValues) {
    uint8_t kind = zs_get_ip_kind();
    EXPECT_TRUE(kind == ZS_IP_KIND_PRIVATE || kind == ZS_IP_KIND_PUBLIC);
    EXPECT_EQ(kind, zs_get_ip_kind());
}
