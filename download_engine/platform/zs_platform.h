// Platform start-up and teardown, and the identity values the kernel and the
// peer protocols stamp into their messages: peer id, address kind and the
// peer capability byte.
#pragma once

#include <cstdint>

#define ZS_PEERID_LEN 16
#define ZS_IP_KIND_PRIVATE 0x6B
#define ZS_IP_KIND_PUBLIC 0x6A

// One link-layer address of an interface, as the MAC search sees it.
struct zs_link_entry {
    const char* name;   // interface name
    int loopback;       // non-zero for a loopback interface
    uint8_t mac[6];     // the link-layer address
};

// Creates the layer's pools once; the path names a file whose directory
// receives the urgent log (the file itself is never opened).
int zs_platform_init(const char* path);
int zs_platform_uninit();
int zs_platform_is_init();

// 16 characters: 12 upper-case hex digits of the MAC address and "003V";
// len is capped at 17. ZS_ERR_NO_PEER_ID when no MAC address exists (the fallback id is still copied).
int zs_get_peerid(char* out, int len);
// Copies min(len, 15) bytes over the start of the id and sets the 16th to "V".
int zs_set_peerid(const char* data, int len);

// Six bytes of the device's MAC address; *size is out's size on entry, 6 after. ZS_ERR_NO_MAC when none.
int zs_get_mac_address(uint8_t* out, int* size);
// The MAC search over a given interface list (first entry that survives the filters), ZS_ERR_NO_MAC when none.
int zs_pick_mac_address(const zs_link_entry* entries, int count, uint8_t out[6]);

uint8_t zs_get_ip_kind();

uint8_t* zs_peer_cap_make(uint8_t* out, int f0, int f1, int f2, int f3, int f4, int f5, int f6);
int zs_peer_cap_bit0(uint8_t cap);
int zs_peer_cap_bit2(uint8_t cap);
int zs_peer_cap_bit4(uint8_t cap);
int zs_peer_cap_bit6(uint8_t cap);

// The 512 x 20-byte slab that lives between start-up and teardown.
int zs_pool20_init();
int zs_pool20_uninit();
