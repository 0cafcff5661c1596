#include "platform/zs_identity.h"

#include <cstdio>
#include <cstring>

namespace {
char g_version[64];
int g_partner_id;
}  // namespace

int zs_set_version(const char* text) {
    std::snprintf(g_version, sizeof g_version, "%s_%s", ZS_KERNEL_VERSION, text ? text : "");
    return 0;
}

int zs_get_version(char* buffer, int size) {
    if (!buffer || size <= 0) return 1624;
    const char* source = g_version[0] ? g_version : ZS_KERNEL_VERSION;
    std::strncpy(buffer, source, static_cast<size_t>(size));
    return 0;
}

int zs_get_product_flag() { return ZS_PRODUCT_FLAG; }

int zs_get_peer_capability() { return ZS_PEER_CAPABILITY; }

int zs_set_partner_id(int partner_id) {
    g_partner_id = partner_id;
    return 0;
}

int zs_get_partner_id(char* buffer, int size) {
    if (!buffer || size <= 0) return 1624;
    std::snprintf(buffer, static_cast<size_t>(size), "%d", g_partner_id);
    return 0;
}
