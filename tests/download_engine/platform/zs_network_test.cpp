// Network state and device texts, with the host's device facts replaced.
#include "platform/zs_network.h"

#include <gtest/gtest.h>

#include <cstring>

#include "host/device_info.h"

namespace {

int g_calls = 0;
int g_iap = 0;
int g_code = -5;
uint32_t g_type = 0;

int status_callback(int iap_id, int result, uint32_t type) {
    ++g_calls;
    g_iap = iap_id;
    g_code = result;
    g_type = type;
    return 0;
}

class Network : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls = 0;
        info = host::read_host_device_info();
        info.network_up = 1;
        host::set_device_info(&info);
        zs_uninit_network();
    }
    void TearDown() override {
        zs_uninit_network();
        host::set_device_info(nullptr);
        zs_device_info_refresh();
    }
    host::DeviceInfo info;
};

TEST_F(Network, ActivationSetsWifiAndCallsBackOnce) {
    EXPECT_EQ(0u, zs_get_network_type());
    EXPECT_EQ(0, zs_activate_network());  // idle: nothing happens
    EXPECT_EQ(0, g_calls);
    ASSERT_EQ(0, zs_init_network(17, status_callback));
    EXPECT_EQ(ZS_NETWORK_CONNECTING, zs_get_network_status());
    EXPECT_EQ(0, zs_check_network_activated());
    EXPECT_EQ(0u, zs_get_network_type());
    zs_activate_network();
    zs_activate_network();
    EXPECT_EQ(1, g_calls);
    EXPECT_EQ(17, g_iap);
    EXPECT_EQ(0, g_code);
    EXPECT_EQ(static_cast<uint32_t>(ZS_NETWORK_WIFI), g_type);
    EXPECT_EQ(static_cast<uint32_t>(ZS_NETWORK_WIFI), zs_get_network_type());
    EXPECT_EQ(ZS_NETWORK_CONNECTED, zs_get_network_status());
    EXPECT_EQ(1, zs_check_network_activated());
    zs_uninit_network();
    EXPECT_EQ(ZS_NETWORK_IDLE, zs_get_network_status());
    EXPECT_EQ(0u, zs_get_network_type());
}

TEST_F(Network, NoInterfaceUpGivesNoType) {
    info.network_up = 0;
    host::set_device_info(&info);
    ASSERT_EQ(0, zs_init_network(1, status_callback));
    zs_activate_network();
    EXPECT_EQ(1, g_calls);
    EXPECT_EQ(0u, zs_get_network_type());
}

TEST_F(Network, DeviceClassesAndScreen) {
    const struct {
        const char* machine;
        int device_class;
    } cases[] = {{"x86_64", 1}, {"i386", 1}, {"iPad1,1", 2}, {"iPad3,4", 3}, {"iPhone1,1", 4}, {"iPod4,1", 11},
                 {"iPhone4,1", 12}, {"iPhone5,1", 0}, {"iPad2,1", 0}};
    for (const auto& c : cases) {
        std::snprintf(info.machine, sizeof(info.machine), "%s", c.machine);
        host::set_device_info(&info);
        zs_device_info_refresh();
        EXPECT_EQ(c.device_class, zs_get_device_type()) << c.machine;
    }
    // iPad3: scale 2 whatever the screen says; landscape swaps the sides.
    std::snprintf(info.machine, sizeof(info.machine), "iPad3,1");
    info.frame_width = 768;
    info.frame_height = 1004;
    info.screen_scale = 1;
    info.portrait = 0;
    host::set_device_info(&info);
    zs_device_info_refresh();
    int32_t width = 0, height = 0;
    zs_get_screen_size(&width, &height);
    EXPECT_EQ(2008, width);
    EXPECT_EQ(1536, height);
    info.screen_scale = 0;  // no screen: 0 x 0
    host::set_device_info(&info);
    zs_device_info_refresh();
    zs_get_screen_size(&width, &height);
    EXPECT_EQ(0, width);
    EXPECT_EQ(0, height);
}

TEST_F(Network, DeviceTexts) {
    std::snprintf(info.model, sizeof(info.model), "iPhone");
    std::snprintf(info.system_version, sizeof(info.system_version), "4.3.1");
    std::snprintf(info.device_name, sizeof(info.device_name), "Kitchen phone");
    std::snprintf(info.kernel_name, sizeof(info.kernel_name), "darwin");
    std::snprintf(info.kernel_release, sizeof(info.kernel_release), "10.3.1");
    info.physical_memory = 256u << 20;
    host::set_device_info(&info);
    zs_device_info_refresh();
    char text[64];
    char small[32];
    EXPECT_EQ(-1, zs_get_os_version(small, sizeof(small)));
    EXPECT_EQ(-1, zs_get_os_version(nullptr, 64));
    ASSERT_EQ(0, zs_get_os_version(text, sizeof(text)));
    EXPECT_STREQ("iPhone_4.3.1", text);
    zs_get_device_model(text, sizeof(text));
    EXPECT_STREQ("iPhone1", text);
    zs_get_device_name(small, 8);
    EXPECT_STREQ("Kitchen", small);
    EXPECT_EQ(1, zs_is_darwin_10_3());
    EXPECT_STREQ("123456789012345", zs_get_device_id());

    info.physical_memory = 512u << 20;
    std::snprintf(info.kernel_name, sizeof(info.kernel_name), "Linux");
    host::set_device_info(&info);
    zs_device_info_refresh();
    zs_get_device_model(text, sizeof(text));
    EXPECT_STREQ("iPhone2", text);
    EXPECT_EQ(0, zs_is_darwin_10_3());
}

TEST(NetworkHost, LinuxDefaults) {
    host::DeviceInfo info = host::read_host_device_info();
    EXPECT_NE('\0', info.machine[0]);
    EXPECT_STREQ("Linux", info.kernel_name);
    EXPECT_GT(info.physical_memory, 0u);
    EXPECT_EQ(0, info.screen_scale);
}

}  // namespace
