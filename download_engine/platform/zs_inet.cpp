/*
 * Swaps byte order with plain shifts and wraps the system's IPv4 text conversions with argument
 * checks and bounded output.
 */
#include "platform/zs_inet.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

#include "platform/zs_result.h"

// Both halves are swapped on their own: 0x12345678 becomes 0x34127856, and 0x1F90 becomes 0x901F.
uint32_t zs_htons(uint32_t value) { return (value & 0xFF00FF00u) >> 8 | (value & 0x00FF00FFu) << 8; }

uint32_t zs_ntohs(uint32_t value) { return zs_htons(value); }

uint32_t zs_htonl(uint32_t value) {
    return value >> 24 | (value >> 8 & 0x0000FF00u) | (value << 8 & 0x00FF0000u) | value << 24;
}

uint32_t zs_ntohl(uint32_t value) { return zs_htonl(value); }

uint32_t zs_inet_addr(const char* text) {
    if (text == nullptr) return INADDR_NONE;
    return inet_addr(text);
}

int zs_inet_aton(const char* text, uint32_t* out) {
    if (out == nullptr) return ZS_ERR_BAD_ARGUMENT;
    uint32_t address = zs_inet_addr(text);
    if (address == INADDR_NONE) return ZS_ERR_NOT_IPV4;
    *out = address;
    return 0;
}

int zs_inet_ntoa(uint32_t address, char* out, uint32_t room) {
    if (out == nullptr || room == 0) return ZS_ERR_BAD_ARGUMENT;
    char text[INET_ADDRSTRLEN];
    struct in_addr in;
    in.s_addr = address;
    inet_ntop(AF_INET, &in, text, sizeof(text));
    size_t length = strlen(text);
    if (length > room - 1) length = room - 1;
    memcpy(out, text, length);
    out[length] = '\0';
    return 0;
}
