// Address overrides and the service's host table.
#include "kernel/pipes/dk_dns_host_cache.h"

#include <cstring>

#include "platform/zs_inet.h"
#include "platform/zs_map.h"
#include "platform/zs_memory.h"
#include "platform/zs_random.h"
#include "platform/zs_result.h"

namespace {

// The service's host names are deployment configuration: every entry stays
// empty (never matched, never resolved) until dk_builtin_host_set_name names it.
DK_BUILTIN_HOST g_builtin[DK_BUILTIN_HOST_COUNT] = {};

// Each key points at the name inside its own DK_HOST_OVERRIDE, so an entry has to leave the map
// before its memory is freed.
zs_map g_overrides;
bool g_overrides_ready = false;

int compare_names(void* a, void* b) { return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b)); }

// Creates the map on first need, so dk_host_ip_table_add() also works before dk_host_cache_init().
// The flag is not reset, so a cleared map is used again instead of being set up twice.
void ensure_overrides() {
    if (!g_overrides_ready) {
        zs_map_init(&g_overrides, compare_names);
        g_overrides_ready = true;
    }
}

// Null stands for no entry, also before the map exists. The result is still owned by the map.
DK_HOST_OVERRIDE* find_override(const char* host) {
    if (!g_overrides_ready) return nullptr;
    void* value = nullptr;
    zs_map_find(&g_overrides, const_cast<char*>(host), &value);
    return static_cast<DK_HOST_OVERRIDE*>(value);
}

}  // namespace

int dk_host_cache_init() {
    // Only the addresses are forgotten; the configured names stay.
    for (DK_BUILTIN_HOST& entry : g_builtin) {
        entry.ip = 0;
        entry.resolved = 0;
    }
    ensure_overrides();
    return dk_host_ip_table_clear();
}

int dk_host_cache_uninit() { return dk_host_ip_table_clear(); }

const char* dk_builtin_host_name(int role) {
    if (role < 0 || role >= DK_BUILTIN_HOST_COUNT) return nullptr;
    return g_builtin[role].name;
}

int dk_builtin_host_set_name(int role, const char* name) {
    if (role < 0 || role >= DK_BUILTIN_HOST_COUNT || name == nullptr) return ZS_ERR_BAD_ARGUMENT;
    const size_t length = std::strlen(name);
    if (length >= DK_HOST_NAME_SIZE) return ZS_ERR_BAD_ARGUMENT;
    DK_BUILTIN_HOST& entry = g_builtin[role];
    std::memcpy(entry.name, name, length + 1);
    entry.ip = 0;
    entry.resolved = 0;
    return 0;
}

// An address stored at second 1000 is returned up to second 30999 and refused from 31000 on.
int dk_builtin_host_lookup(const char* host, uint32_t now_s, uint32_t* out_ip) {
    if (host == nullptr || out_ip == nullptr) return ZS_ERR_BAD_ARGUMENT;
    if (host[0] == '\0') return -1;
    for (const DK_BUILTIN_HOST& entry : g_builtin) {
        if (std::strcmp(entry.name, host) != 0) continue;
        // Only the first entry of a name counts; its age is an unsigned
        // difference, so a clock that went back reads as very old.
        if (entry.ip == 0 || now_s - entry.resolved >= DK_BUILTIN_HOST_MAX_AGE_S) return -1;
        *out_ip = entry.ip;
        return 0;
    }
    return -1;
}

int dk_builtin_host_store(const char* host, uint32_t ip, uint32_t now_s) {
    if (host == nullptr) return ZS_ERR_BAD_ARGUMENT;
    if (host[0] == '\0') return 0;
    // Goes on after a match, because two roles may carry the same name and both must get the
    // address.
    for (DK_BUILTIN_HOST& entry : g_builtin) {
        if (std::strcmp(entry.name, host) != 0) continue;
        entry.ip = ip;
        entry.resolved = now_s;
    }
    return 0;
}

int dk_host_ip_table_add(const char* host, const char* ip_text) {
    if (host == nullptr || ip_text == nullptr) return -1;
    size_t length = std::strlen(host);
    if (length == 0 || length >= DK_HOST_NAME_SIZE) return ZS_ERR_BAD_ARGUMENT;
    uint32_t ip = 0;
    int result = zs_inet_aton(ip_text, &ip);
    if (result != 0) return result;
    ensure_overrides();
    DK_HOST_OVERRIDE* entry = find_override(host);
    if (entry != nullptr) {
        // The address is appended without looking for a duplicate, so one added twice is picked
        // twice as often.
        if (entry->count < DK_HOST_OVERRIDE_MAX_ADDRS) entry->ips[entry->count++] = ip;
        return 0;
    }
    void* block = nullptr;
    result = zs_malloc(sizeof(DK_HOST_OVERRIDE), &block);
    if (result != 0) return result;
    entry = static_cast<DK_HOST_OVERRIDE*>(block);
    std::memset(entry, 0, sizeof(*entry));
    // The terminator is not copied: the memset above supplies it, as length is at most 127 in a
    // buffer of 128.
    std::memcpy(entry->name, host, length);
    entry->ips[0] = ip;
    entry->count = 1;
    zs_pair pair = {entry->name, entry};
    result = zs_map_insert(&g_overrides, &pair);
    // A refused insert leaves the entry outside the map, so it is freed here.
    if (result != 0) zs_free(entry);
    return result;
}

int dk_host_ip_table_clear() {
    if (!g_overrides_ready) return 0;
    while (zs_map_size(&g_overrides) > 0) {
        zs_rbtree_node* node = g_overrides.tree.sentinel.left;
        // The entry is fetched through the node before the node is erased, and freed only
        // afterwards because the node's key lies inside it.
        DK_HOST_OVERRIDE* entry = static_cast<DK_HOST_OVERRIDE*>(static_cast<zs_pair*>(node->data)->value);
        zs_map_erase_node(&g_overrides, node);
        zs_free(entry);
    }
    return 0;
}

uint32_t dk_host_ip_table_size() { return g_overrides_ready ? zs_map_size(&g_overrides) : 0; }

int dk_host_ip_table_pick(const char* host, uint32_t* out_ip) {
    if (host == nullptr || out_ip == nullptr) return ZS_ERR_BAD_ARGUMENT;
    DK_HOST_OVERRIDE* entry = find_override(host);
    // The count test also keeps the modulo below from dividing by zero.
    if (entry == nullptr || entry->count == 0) return -1;
    *out_ip = entry->ips[zs_random_u32() % entry->count];
    return 0;
}
