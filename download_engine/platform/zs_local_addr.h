// The device's own IPv4 address and netmask, read from the interface list
// (AF_INET entries), and the private-address test. Addresses are uint32_t in
// network byte order: the first octet is the low byte.
#pragma once

#include <cstdint>

// Chooses the interface whose address and netmask are reported; null or ""
// goes back to the default, the first up, non-loopback interface with an
// IPv4 address. The name is copied. When the named interface has no
// address, the default one is reported instead.
void zs_set_local_interface(const char* name);

// Address and netmask of the interface called name (loopback included), when
// it is up and has an IPv4 address: 0, or -1.
int zs_get_interface_ipv4(const char* name, uint32_t* out_address, uint32_t* out_netmask);

uint32_t zs_get_local_ip();                   // cached once known; 0 when none is found
uint32_t zs_set_local_ip(uint32_t address);   // stores it unless it is 127.0.0.1; returns address
uint32_t zs_get_local_netmask();              // of the chosen interface, not cached; 0 when none
int zs_is_lan_ip(uint32_t address);           // 1 for 10/8, 172.16/12, 192.168/16
int zs_is_lan_ip_str(const char* text);       // 0 for text that does not parse (255.255.255.255 included)
