/*
 * Checks that the player's environment takes its system version and its screen size in pixels from
 * the device facts last set.
 */
#include "host/player_env.h"

#include <gtest/gtest.h>

#include <cstring>

#include "host/device_info.h"

namespace {

TEST(PlayerEnvDefaults, TheSystemVersionAndScreenAreTheDeviceFacts) {
    host::DeviceInfo device = host::read_host_device_info();
    std::strcpy(device.system_version, "9.1");
    device.frame_width = 320;
    device.frame_height = 568;
    device.screen_scale = 2;
    host::set_device_info(&device);
    host::PlayerEnv env = host::player_env();
    EXPECT_STREQ(env.os_version, "9.1");
    // Points times scale: 568 * 2 = 1136 and 320 * 2 = 640.
    EXPECT_EQ(env.screen_long_side, 1136);
    EXPECT_EQ(env.screen_short_side, 640);

    device.screen_scale = 0;  // a screen without a scale: the plain sides
    host::set_device_info(&device);
    env = host::player_env();
    EXPECT_EQ(env.screen_long_side, 960);
    EXPECT_EQ(env.screen_short_side, 640);

    // Null drops the facts set above, and the version falls back to the default.
    host::set_device_info(nullptr);
    EXPECT_STREQ(host::player_env().os_version, host::kDefaultSystemVersion);
}

}  // namespace
