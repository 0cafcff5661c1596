// Prints the download engine's version and identity values.
#include <cstdio>

#include "platform/zs_identity.h"

int main() {
    char version[64];
    char partner[16];
    // sizeof yields the full capacity only while these are arrays; on a pointer it would pass the
    // pointer's size.
    zs_get_version(version, sizeof version);
    zs_get_partner_id(partner, sizeof partner);
    std::printf("kernel version:   %s\n", version);
    std::printf("product flag:     0x%08X\n", static_cast<unsigned>(zs_get_product_flag()));
    // A negative value shows in hex as its unsigned conversion: -1 prints as -1 (0xFFFFFFFF).
    std::printf("peer capability:  %d (0x%X)\n", zs_get_peer_capability(), static_cast<unsigned>(zs_get_peer_capability()));
    std::printf("partner id:       %s\n", partner);
    return 0;
}
