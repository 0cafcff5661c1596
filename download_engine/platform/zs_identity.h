// The engine's identity values: version text, product flag, peer capability
// and partner id. The setters write process-wide values without a lock and
// are called once at start-up.
#pragma once

#define ZS_KERNEL_VERSION "1.9.1.7"
#define ZS_PRODUCT_FLAG 0x10000000
#define ZS_PEER_CAPABILITY 339967

// Composes "1.9.1.7_<text>" (at most 63 characters) in the version buffer.
int zs_set_version(const char* text);
// Copies the composed version, or "1.9.1.7" while none was composed (zs_strncpy semantics).
int zs_get_version(char* buffer, int size);
int zs_get_product_flag();
int zs_get_peer_capability();
int zs_set_partner_id(int partner_id);
// Writes the partner id as decimal text of at most size - 1 characters.
int zs_get_partner_id(char* buffer, int size);
