// Byte-order swaps and IPv4 dotted-quad text. Addresses are held in network
// byte order, as they travel.
#pragma once

#include <cstdint>

uint32_t zs_htons(uint32_t value);  // swaps the two low bytes (and the two high bytes)
uint32_t zs_ntohs(uint32_t value);
uint32_t zs_htonl(uint32_t value);  // reverses the four bytes
uint32_t zs_ntohl(uint32_t value);

uint32_t zs_inet_addr(const char* text);                // 0xFFFFFFFF for invalid text
int zs_inet_aton(const char* text, uint32_t* out);      // ZS_ERR_NOT_IPV4 for invalid text and 255.255.255.255
int zs_inet_ntoa(uint32_t address, char* out, uint32_t room);  // terminated within room
