/*
 * Keeps the version text and partner id in process-wide variables that the setters fill and the
 * getters copy into caller buffers.
 */
#include "platform/zs_identity.h"

#include "platform/zs_format.h"
#include "platform/zs_result.h"
#include "platform/zs_string.h"

namespace {
char g_version[64];  // "1.9.1.7_<text>", empty until zs_set_version
int g_partner_id;
}  // namespace

int zs_set_version(const char* text) {
    zs_snprintf(g_version, sizeof g_version, "%s_%s", ZS_KERNEL_VERSION, text);
    return ZS_OK;
}

int zs_get_version(char* buffer, int size) {
    if (!buffer || size <= 0) return ZS_ERR_BAD_ARGUMENT;
    // An empty first character marks a version that was never composed, so the bare kernel version
    // is copied instead.
    zs_strncpy(buffer, g_version[0] ? g_version : ZS_KERNEL_VERSION, static_cast<uint32_t>(size));
    return ZS_OK;
}

int zs_get_product_flag() { return ZS_PRODUCT_FLAG; }

int zs_get_peer_capability() { return ZS_PEER_CAPABILITY; }

int zs_set_partner_id(int partner_id) {
    g_partner_id = partner_id;
    return ZS_OK;
}

int zs_get_partner_id(char* buffer, int size) {
    if (!buffer || size <= 0) return ZS_ERR_BAD_ARGUMENT;
    // Before any setter call the static value is zero, which gives the text "0".
    zs_snprintf(buffer, static_cast<uint32_t>(size), "%d", g_partner_id);
    return ZS_OK;
}
