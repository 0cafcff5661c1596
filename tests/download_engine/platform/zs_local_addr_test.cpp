#include "platform/zs_local_addr.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace {

uint32_t ip(const char* text) { return inet_addr(text); }

}  // namespace

// Runs first in the process, while the address cache is still empty.
TEST(ZsLocalAddr, ChosenLoopbackIsNeverTheLocalAddress) {
    zs_set_local_interface("lo");
    const uint32_t address = zs_get_local_ip();
    EXPECT_NE(address, ip("127.0.0.1"));  // 0 on a loopback-only machine, else the default interface's
    EXPECT_EQ(zs_get_local_ip(), address);
    zs_set_local_interface(nullptr);
}

TEST(ZsLocalAddr, NamedInterface) {
    uint32_t address = 0, netmask = 0;
    ASSERT_EQ(zs_get_interface_ipv4("lo", &address, &netmask), 0);
    EXPECT_EQ(address, ip("127.0.0.1"));
    EXPECT_EQ(netmask, ip("255.0.0.0"));
    EXPECT_EQ(zs_get_interface_ipv4("no-such-if9", &address, &netmask), -1);
    EXPECT_EQ(zs_get_interface_ipv4(nullptr, &address, &netmask), -1);

    zs_set_local_interface("lo");
    EXPECT_EQ(zs_get_local_netmask(), ip("255.0.0.0"));
    zs_set_local_interface("");
}

TEST(ZsLocalAddr, CacheRefusesLoopback) {
    EXPECT_EQ(zs_set_local_ip(ip("192.168.7.9")), ip("192.168.7.9"));
    EXPECT_EQ(zs_get_local_ip(), ip("192.168.7.9"));
    EXPECT_EQ(zs_set_local_ip(ip("127.0.0.1")), ip("127.0.0.1"));
    EXPECT_EQ(zs_get_local_ip(), ip("192.168.7.9"));
    EXPECT_EQ(zs_set_local_ip(ip("10.1.2.3")), ip("10.1.2.3"));
    EXPECT_EQ(zs_get_local_ip(), ip("10.1.2.3"));
}

TEST(ZsLocalAddr, PrivateRanges) {
    struct {
        const char* text;
        int lan;
    } cases[] = {
        {"10.0.0.0", 1},       {"10.255.255.255", 1}, {"11.0.0.1", 0},      {"9.255.255.255", 0},
        {"172.16.0.0", 1},     {"172.31.255.255", 1}, {"172.32.0.0", 0},    {"172.15.255.255", 0},
        {"192.168.0.1", 1},    {"192.169.0.1", 0},    {"192.167.255.1", 0}, {"127.0.0.1", 0},
        {"8.8.8.8", 0},        {"0.0.0.0", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zs_is_lan_ip(ip(c.text)), c.lan) << c.text;
        EXPECT_EQ(zs_is_lan_ip_str(c.text), c.lan) << c.text;
    }
    EXPECT_EQ(zs_is_lan_ip_str("255.255.255.255"), 0);
    EXPECT_EQ(zs_is_lan_ip_str("not an address"), 0);
    EXPECT_EQ(zs_is_lan_ip_str(nullptr), 0);
}
