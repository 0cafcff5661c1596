// Device facts from Linux: uname for the machine and kernel, the host name
// for the device name, sysconf for memory, getifaddrs for network access;
// the system version is a setting.
// A Linux host has no main screen, so the screen reports no scale.
#include "host/device_info.h"

#include <string_view>

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace host {
namespace {

std::mutex g_mutex;
bool g_overridden = false;
DeviceInfo g_override;
char g_system_version[64] = "8.0";

void copy_text(char (&out)[64], const char* text) { std::snprintf(out, sizeof(out), "%s", text); }

int any_interface_up() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return 0;
    int up = 0;
    for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        if ((it->ifa_flags & IFF_UP) && !(it->ifa_flags & IFF_LOOPBACK)) {
            up = 1;
            break;
        }
    }
    freeifaddrs(list);
    return up;
}

}  // namespace

DeviceInfo read_host_device_info() {
    DeviceInfo info;
    std::memset(&info, 0, sizeof(info));
    utsname names;
    if (uname(&names) == 0) {
        copy_text(info.machine, names.machine);
        copy_text(info.model, names.sysname);
        copy_text(info.kernel_name, names.sysname);
        copy_text(info.kernel_release, names.release);
    }
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        copy_text(info.system_version, g_system_version);
    }
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) == 0) copy_text(info.device_name, name);
    long pages = sysconf(_SC_PHYS_PAGES);
    long page_size = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page_size > 0) info.physical_memory = static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
    info.portrait = 1;
    info.network_up = any_interface_up();
    return info;
}

DeviceInfo device_info() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_overridden) return g_override;
    }
    return read_host_device_info();
}

bool is_pad(const DeviceInfo& info) { return std::string_view(info.model).starts_with("iPad"); }

void set_device_info(const DeviceInfo* info) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_overridden = info != nullptr;
    if (info != nullptr) g_override = *info;
}

void set_system_version(const char* version) {
    std::lock_guard<std::mutex> lock(g_mutex);
    copy_text(g_system_version, version && *version ? version : kDefaultSystemVersion);
}

}  // namespace host
