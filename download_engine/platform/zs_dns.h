// DNS thread and its cache. The kernel frame hands resolve operations
// (ZS_OP_RESOLVE, zs_dns_para) to one thread that answers from a 29-entry
// cache or the system resolver (IPv4 only) and returns them through its
// operation channel. A success is remembered 30 s, a failure 5 s.
#pragma once

#include <cstdint>

#include "platform/zs_device_op.h"

#define ZS_DNS_CACHE_SLOTS 29
#define ZS_DNS_NONE 29              // index meaning "no slot"
#define ZS_DNS_NAME_SIZE 128        // names of 128 bytes or more are resolved but not cached
#define ZS_DNS_MAX_ADDRS 12
#define ZS_DNS_TTL_OK_MS 30000
#define ZS_DNS_TTL_FAILED_MS 5000

struct zs_dns_cache_entry {
    char host[ZS_DNS_NAME_SIZE];     // host name, NUL-terminated
    uint32_t name_len;               // its length
    uint32_t addrs[ZS_DNS_MAX_ADDRS];  // IPv4 addresses, network order
    uint32_t ttl[ZS_DNS_MAX_ADDRS];    // time-to-live of each address, ms (the first decides expiry)
    uint32_t made;                   // millisecond tick when the entry was made
    uint32_t count;                  // addresses held
    int32_t result;                  // 0, or ZS_ERR_RESOLVE_FAILED for a failed lookup
};

struct zs_dns_cache {
    zs_dns_cache_entry entries[ZS_DNS_CACHE_SLOTS];
    uint8_t lru_prev[ZS_DNS_CACHE_SLOTS];  // recency list: head least recently used
    uint8_t lru_next[ZS_DNS_CACHE_SLOTS];
    uint8_t lru_head;
    uint8_t lru_tail;
    uint8_t exp_prev[ZS_DNS_CACHE_SLOTS];  // expiry list: head expires first
    uint8_t exp_next[ZS_DNS_CACHE_SLOTS];
    uint8_t exp_head;
    uint8_t exp_tail;
    uint8_t bucket[ZS_DNS_CACHE_SLOTS];       // first slot of each hash bucket
    uint8_t bucket_next[ZS_DNS_CACHE_SLOTS];  // next slot in the same bucket
    uint32_t used;                            // slots ever used
};

// Resolves host to its first IPv4 address (network order): 0, or non-zero.
typedef int (*zs_dns_resolver)(const char* host, uint32_t* out_addr);
typedef uint32_t (*zs_dns_clock)();

int zs_dns_cache_init(zs_dns_cache* cache);
// 0 with a copy, -1 on a miss or an expired entry, ZS_ERR_BAD_ARGUMENT for a null argument.
int zs_dns_cache_lookup(zs_dns_cache* cache, const char* name, zs_dns_cache_entry* out);
int zs_dns_cache_add(zs_dns_cache* cache, const zs_dns_cache_entry* entry);  // ZS_ERR_BAD_ARGUMENT for null
// The same with a given millisecond tick.
int zs_dns_cache_lookup_at(zs_dns_cache* cache, const char* name, uint32_t now, zs_dns_cache_entry* out);
int zs_dns_cache_add_at(zs_dns_cache* cache, const zs_dns_cache_entry* entry, uint32_t now);

// Replaces the system resolver and the tick clock (null: the system's).
// Call while the DNS thread is stopped.
void zs_dns_set_hooks(zs_dns_resolver resolver, zs_dns_clock clock);

int zs_dns_start(int* out_completion_fd);
int zs_dns_stop();
int zs_dns_post(zs_op_msg* msg);                  // request node kept in msg->link
int zs_dns_cancel(zs_op_msg* msg, int new_state);  // 3 or 4
int zs_dns_get_result(zs_op_msg** out_msg);       // null when none
