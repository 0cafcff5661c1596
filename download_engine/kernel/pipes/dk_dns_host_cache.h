// Host names the kernel can reach without asking the DNS thread: the
// manager's address overrides (a host name with up to 32 IPv4 addresses, one
// picked at random per connect) and the table of the service's own hosts with
// the address each last resolved to (kept 30,000 s). Kernel thread only.
#pragma once

#include <cstdint>

#define DK_HOST_NAME_SIZE 128          // name buffer of an override or service entry, terminator included
#define DK_HOST_OVERRIDE_MAX_ADDRS 32  // further addresses of one name are dropped
#define DK_BUILTIN_HOST_COUNT 17
#define DK_BUILTIN_HOST_MAX_AGE_S 30000  // a stored address older than this is resolved again

// Roles of the service's hosts, in table order.
enum dk_builtin_host_role {
    DK_HOST_SHUB = 0,
    DK_HOST_PHUB,
    DK_HOST_TRACKER,
    DK_HOST_PARTNER_CDN_HUB,
    DK_HOST_CDN_MANAGER,
    DK_HOST_BT_HUB,
    DK_HOST_EXTRA_HUB,
    DK_HOST_STAT_HUB,
    DK_HOST_WAP_STAT,
    DK_HOST_NET_SERVER,
    DK_HOST_PING_SERVER,
    DK_HOST_MOVIE_SITE,
    DK_HOST_MEMBER_LOGIN,
    DK_HOST_MEMBER_PORTAL,
    DK_HOST_MEMBER_VIP_CACHE,
    DK_HOST_MEMBER_PORTAL_AGAIN,  // the portal's name a second time
    DK_HOST_VIP_STORAGE,
};

struct DK_BUILTIN_HOST {
    char name[DK_HOST_NAME_SIZE];  // the service's host name; empty until configured
    uint32_t ip;                   // last resolved IPv4 address, network order; 0 = none
    uint32_t resolved;             // interval-clock seconds (zs_steady_time) when ip was stored
};

struct DK_HOST_OVERRIDE {
    char name[DK_HOST_NAME_SIZE];               // full host name, the map key
    uint32_t count;                             // addresses held
    uint32_t ips[DK_HOST_OVERRIDE_MAX_ADDRS];   // IPv4 addresses, network order
};

// Both tables; init empties them, uninit frees the overrides.
int dk_host_cache_init();
int dk_host_cache_uninit();

// The service's host name of a role (null outside the table; empty while
// not configured: no name is built in).
const char* dk_builtin_host_name(int role);
// Names a role's host (the deployment's configuration; "" unsets it) and
// forgets its stored address. Kept across init. ZS_ERR_BAD_ARGUMENT for a
// role outside the table, a null name or one of 128 characters or more.
int dk_builtin_host_set_name(int role, const char* name);
// Address of the first entry named host stored less than 30,000 s before
// now_s: 0, or -1 when there is none (always for an empty host).
int dk_builtin_host_lookup(const char* host, uint32_t now_s, uint32_t* out_ip);
// Stores ip with now_s in every entry named host (nothing when none is).
int dk_builtin_host_store(const char* host, uint32_t ip, uint32_t now_s);

// Adds a dotted IPv4 address for host: -1 for a null argument, ZS_ERR_BAD_ARGUMENT for an
// empty name or one of 128 characters or more, ZS_ERR_NOT_IPV4 for text that is not an
// address (nothing stored), ZS_ERR_NO_MEMORY; an address beyond the 32nd is dropped (0).
int dk_host_ip_table_add(const char* host, const char* ip_text);
int dk_host_ip_table_clear();
uint32_t dk_host_ip_table_size();  // names held
// One of host's override addresses at random: 0, or -1 when host has none.
int dk_host_ip_table_pick(const char* host, uint32_t* out_ip);
