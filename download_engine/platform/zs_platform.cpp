#include "platform/zs_platform.h"

#include <ifaddrs.h>
#include <pthread.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/zs_local_addr.h"
#include "platform/zs_list.h"
#include "platform/zs_map.h"
#include "platform/zs_memory.h"
#include "platform/zs_queue.h"
#include "platform/zs_rbtree.h"
#include "platform/zs_result.h"
#include "platform/zs_sem.h"
#include "platform/zs_urgent_log.h"

namespace {

bool g_started;
// The kernel thread (request headers) and the manager thread (the
// interface's peer id) both read the cached id; the first reader makes it.
pthread_mutex_t g_peerid_mutex = PTHREAD_MUTEX_INITIALIZER;
char g_peerid[ZS_PEERID_LEN + 1];
bool g_peerid_valid;
uint8_t g_ip_kind;
zs_slab* g_pool20;

const char kHexDigits[] = "0123456789ABCDEF";
const char kPeeridSuffix[] = "003V";

bool skip_link_entry(const zs_link_entry& entry) {
    static const uint8_t kVirtualHostAdapter[6] = {0x00, 0x50, 0x56, 0xC0, 0x00, 0x01};
    if (entry.loopback) return true;
    if (entry.name && std::strncmp(entry.name, "en1", 3) == 0) return true;
    if (entry.mac[0] == 0 && entry.mac[1] == 0 && entry.mac[2] == 0) return true;
    return std::memcmp(entry.mac, kVirtualHostAdapter, 6) == 0;
}

}  // namespace

int zs_platform_init(const char* path) {
    if (g_started) return 0;
    umask(2);
    int result = zs_memory_init();
    if (result != 0) return result;
    if ((result = zs_queue_pool_init()) != 0) return result;
    if ((result = zs_list_node_pool_init()) != 0) return result;
    if ((result = zs_rbtree_node_pool_init()) != 0) return result;
    if ((result = zs_map_pool_init()) != 0) return result;
    if ((result = zs_pool20_init()) != 0) return result;
    if ((result = zs_sem_module_init()) != 0) return result;
    g_started = true;
    zs_set_urgent_file_path(path);
    return 0;
}

int zs_platform_uninit() {
    if (!g_started) return 0;
    zs_sem_module_uninit();
    zs_map_pool_uninit();
    zs_rbtree_node_pool_uninit();
    zs_list_node_pool_uninit();
    zs_queue_pool_uninit();
    zs_pool20_uninit();
    zs_memory_uninit();
    g_started = false;
    return 0;
}

int zs_platform_is_init() { return g_started ? 1 : 0; }

int zs_pick_mac_address(const zs_link_entry* entries, int count, uint8_t out[6]) {
    for (int i = 0; i < count; ++i) {
        if (skip_link_entry(entries[i])) continue;
        std::memcpy(out, entries[i].mac, 6);
        return 0;
    }
    return ZS_ERR_NO_MAC;
}

int zs_get_mac_address(uint8_t* out, int* size) {
    if (!out || !size || *size < 6) return ZS_ERR_BAD_ARGUMENT;
    std::memset(out, 0, static_cast<size_t>(*size));
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return errno;
    zs_link_entry entries[64];
    int count = 0;
    for (ifaddrs* it = list; it && count < 64; it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_PACKET) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
        if (link->sll_halen != 6) continue;
        zs_link_entry& entry = entries[count++];
        entry.name = it->ifa_name;
        entry.loopback = (it->ifa_flags & IFF_LOOPBACK) != 0;
        std::memcpy(entry.mac, link->sll_addr, 6);
    }
    int result = zs_pick_mac_address(entries, count, out);
    freeifaddrs(list);
    if (result == 0) *size = 6;
    return result;
}

int zs_get_peerid(char* out, int len) {
    if (!out || len <= 0) return ZS_ERR_BAD_ARGUMENT;
    if (len > ZS_PEERID_LEN + 1) len = ZS_PEERID_LEN + 1;
    pthread_mutex_lock(&g_peerid_mutex);
    if (!g_peerid_valid) {
        uint8_t mac[6];
        int size = sizeof mac;
        if (zs_get_mac_address(mac, &size) == 0) {
            for (int i = 0; i < 6; ++i) {
                g_peerid[2 * i] = kHexDigits[mac[i] >> 4];
                g_peerid[2 * i + 1] = kHexDigits[mac[i] & 0x0F];
            }
            g_peerid_valid = true;
        } else {
            std::memset(g_peerid, 'X', 12);
        }
        std::memcpy(g_peerid + 12, kPeeridSuffix, 4);
        g_peerid[ZS_PEERID_LEN] = '\0';
    }
    std::memcpy(out, g_peerid, static_cast<size_t>(len));
    const bool valid = g_peerid_valid;
    pthread_mutex_unlock(&g_peerid_mutex);
    return valid ? 0 : ZS_ERR_NO_PEER_ID;
}

int zs_set_peerid(const char* data, int len) {
    pthread_mutex_lock(&g_peerid_mutex);
    if (data && len > 0) std::memcpy(g_peerid, data, static_cast<size_t>(len < ZS_PEERID_LEN ? len : ZS_PEERID_LEN));
    g_peerid[ZS_PEERID_LEN - 1] = 'V';
    g_peerid[ZS_PEERID_LEN] = '\0';
    g_peerid_valid = true;
    pthread_mutex_unlock(&g_peerid_mutex);
    return 0;
}

uint8_t zs_get_ip_kind() {
    if (g_ip_kind == 0) g_ip_kind = zs_is_lan_ip(zs_get_local_ip()) ? ZS_IP_KIND_PRIVATE : ZS_IP_KIND_PUBLIC;
    return g_ip_kind;
}

uint8_t* zs_peer_cap_make(uint8_t* out, int f0, int f1, int f2, int f3, int f4, int f5, int f6) {
    const int flags[7] = {f0, f1, f2, f3, f4, f5, f6};
    uint8_t cap = 0;
    for (int i = 0; i < 7; ++i)
        if (flags[i]) cap = static_cast<uint8_t>(cap | (1u << i));
    if (out) *out = cap;
    return out;
}

int zs_peer_cap_bit0(uint8_t cap) { return cap & 0x01 ? 1 : 0; }
int zs_peer_cap_bit2(uint8_t cap) { return cap & 0x04 ? 1 : 0; }
int zs_peer_cap_bit4(uint8_t cap) { return cap & 0x10 ? 1 : 0; }
int zs_peer_cap_bit6(uint8_t cap) { return cap & 0x40 ? 1 : 0; }

int zs_pool20_init() {
    if (g_pool20) return 0;
    return zs_create_slab(20, 512, 0, &g_pool20);
}

int zs_pool20_uninit() {
    if (!g_pool20) return 0;
    zs_destroy_slab(g_pool20);
    g_pool20 = nullptr;
    return 0;
}
