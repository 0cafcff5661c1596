// Facts about the device the engine runs on, as a handheld's system would
// give them (model, system version, name, screen, memory, network access).
// On Linux they come from uname, the host name, sysconf and the interface
// list; the system version is the phone system's, a setting ("8.0" unless
// set), never the kernel's release. A test may put its own facts in place.
#pragma once

#include <cstdint>

namespace host {

struct DeviceInfo {
    char machine[64];         // hardware machine name ("x86_64", "iPad3,1")
    char model[64];           // model name shown to users
    char system_version[64];  // the phone system's version text (the setting below)
    char kernel_name[64];     // kernel name (uname sysname)
    char kernel_release[64];  // kernel release (uname release)
    char device_name[64];     // the name the user gave the device
    uint64_t physical_memory; // bytes of physical memory
    int32_t frame_width;      // application frame of the main screen, in points
    int32_t frame_height;
    int32_t screen_scale;     // pixels per point; 0 when the screen has no scale
    int32_t portrait;         // 1 when held portrait or portrait upside down
    int32_t network_up;       // 1 when a non-loopback interface is up
};

// The current facts: the ones set by set_device_info, else the host's own.
DeviceInfo device_info();
// A tablet: a model named "iPad..."; every other device is a phone.
bool is_pad(const DeviceInfo& info);
// Puts facts in place of the host's; null goes back to the host's.
void set_device_info(const DeviceInfo* info);
// The host's own facts, read now.
DeviceInfo read_host_device_info();

// The system version the host's facts give: "8.0" until set; null or ""
// goes back to "8.0". Any thread.
constexpr const char* kDefaultSystemVersion = "8.0";
void set_system_version(const char* version);

}  // namespace host
