#include "platform/zs_local_addr.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// The address cache: 0 until known. Read and written from any thread.
std::atomic<uint32_t> cached_address{0};

std::mutex interface_mutex;
char chosen_interface[IF_NAMESIZE];  // "" for the default choice

struct interface_ipv4 {
    uint32_t address;
    uint32_t netmask;
};

// Walks the AF_INET entries that are up: the one called `name` when name is
// given, else the first that is not a loopback interface.
bool find_interface(const char* name, interface_ipv4* found) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool ok = false;
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        if (!(entry->ifa_flags & IFF_UP) || entry->ifa_name == nullptr) continue;
        if (name != nullptr ? strcmp(entry->ifa_name, name) != 0 : (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
        found->address = ((const sockaddr_in*)entry->ifa_addr)->sin_addr.s_addr;
        found->netmask =
            entry->ifa_netmask != nullptr ? ((const sockaddr_in*)entry->ifa_netmask)->sin_addr.s_addr : 0;
        ok = true;
        break;
    }
    freeifaddrs(list);
    return ok;
}

// The chosen interface, falling back to the default one.
bool find_chosen_interface(interface_ipv4* found) {
    char name[IF_NAMESIZE];
    {
        std::lock_guard<std::mutex> lock(interface_mutex);
        memcpy(name, chosen_interface, sizeof name);
    }
    if (name[0] != '\0' && find_interface(name, found)) return true;
    return find_interface(nullptr, found);
}

}  // namespace

void zs_set_local_interface(const char* name) {
    std::lock_guard<std::mutex> lock(interface_mutex);
    memset(chosen_interface, 0, sizeof chosen_interface);
    if (name != nullptr) strncpy(chosen_interface, name, sizeof chosen_interface - 1);
}

int zs_get_interface_ipv4(const char* name, uint32_t* out_address, uint32_t* out_netmask) {
    if (name == nullptr || name[0] == '\0') return -1;
    interface_ipv4 found;
    if (!find_interface(name, &found)) return -1;
    if (out_address != nullptr) *out_address = found.address;
    if (out_netmask != nullptr) *out_netmask = found.netmask;
    return 0;
}

uint32_t zs_get_local_ip() {
    uint32_t address = cached_address.load(std::memory_order_relaxed);
    if (address != 0) return address;
    interface_ipv4 found;
    if (!find_chosen_interface(&found)) return 0;
    // A loopback address is never the device's own: a chosen loopback
    // interface gives way to the default one.
    if (found.address == htonl(INADDR_LOOPBACK) && !find_interface(nullptr, &found)) return 0;
    zs_set_local_ip(found.address);
    return cached_address.load(std::memory_order_relaxed);
}

uint32_t zs_set_local_ip(uint32_t address) {
    if (address != htonl(INADDR_LOOPBACK)) cached_address.store(address, std::memory_order_relaxed);
    return address;
}

uint32_t zs_get_local_netmask() {
    interface_ipv4 found;
    return find_chosen_interface(&found) ? found.netmask : 0;
}

int zs_is_lan_ip(uint32_t address) {
    const uint32_t host = ntohl(address);
    if ((host & 0xFF000000u) == 0x0A000000u) return 1;  // 10.0.0.0/8
    if ((host & 0xFFF00000u) == 0xAC100000u) return 1;  // 172.16.0.0/12
    if ((host & 0xFFFF0000u) == 0xC0A80000u) return 1;  // 192.168.0.0/16
    return 0;
}

int zs_is_lan_ip_str(const char* text) {
    if (text == nullptr) return 0;
    const in_addr_t address = inet_addr(text);
    if (address == INADDR_NONE) return 0;
    return zs_is_lan_ip(address);
}
