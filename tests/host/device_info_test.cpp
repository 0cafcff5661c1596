// The device facts' system version: a phone system's, a setting, never the
// kernel's release.
#include "host/device_info.h"

#include <sys/utsname.h>

#include <string>

#include <gtest/gtest.h>

namespace {

// The setting is shared by the whole process, so the steps depend on their order, and the last one
// puts the default back.
TEST(DeviceInfo, SystemVersionIsASettingWithThePhoneDefault) {
    utsname names;
    ASSERT_EQ(0, uname(&names));
    EXPECT_EQ("8.0", std::string(host::kDefaultSystemVersion));
    EXPECT_EQ("8.0", std::string(host::device_info().system_version));
    EXPECT_EQ(names.release, std::string(host::device_info().kernel_release));

    // device_info() was already called above, so this also shows that a later setting reaches it.
    host::set_system_version("6.1.3");
    EXPECT_EQ("6.1.3", std::string(host::read_host_device_info().system_version));
    EXPECT_EQ("6.1.3", std::string(host::device_info().system_version));
    host::set_system_version("");
    EXPECT_EQ("8.0", std::string(host::device_info().system_version));
    // Set again so that the null case has a value to clear.
    host::set_system_version("6.1.3");
    host::set_system_version(nullptr);
    EXPECT_EQ("8.0", std::string(host::device_info().system_version));
}

}  // namespace
