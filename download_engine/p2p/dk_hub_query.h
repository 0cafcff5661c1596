// The shub, phub and tracker queries and their replies. The shub (2001)
// answers with a file's identity (size, content id, gcid, block hashes,
// suffix) and its origin mirrors; the phub (59) and the tracker (22) answer
// with peers. Each mirror and peer is reported through the resource callbacks
// of the hub clients, the query's outcome through the caller's callback.
#pragma once

#include <cstdint>

#include "p2p/dk_hub_client.h"

#define DK_HUB_QUERY_TEXT_MAX 1024     // longest key text of a shub query by content
#define DK_HUB_URL_MAX 1023            // longest URL or referrer in a query or an origin entry
#define DK_HUB_SUFFIX_MAX 15           // longest file suffix in a shub reply
#define DK_HUB_PEER_VALUE 600          // handed to every successful peer query callback
#define DK_HUB_TRACKER_ENTRY_LEN 34    // one tracker peer entry
#define DK_HUB_CAP_WAP_MASK 0x8001     // capability bits tested on the WAP-gateway network
#define DK_HUB_CAP_WAP_WANTED 0x8000   // ... and the value a reachable peer has there

// (user, result, not_found, file size low, high, cid, gcid, level, hash list,
// its length in bytes, block size, extra byte, suffix, control value);
// a failure is (user, -1, 0 everywhere else).
typedef int (*dk_shub_query_callback)(void* user, int32_t result, int32_t not_found, uint32_t size_low,
                                      uint32_t size_high, const uint8_t* cid, const uint8_t* gcid, int32_t level,
                                      const uint8_t* hashes, int32_t hash_length, int32_t block_size,
                                      uint8_t extra_byte, const char* suffix, int32_t control_value);
// (user, result, reply result byte, 600); failure (user, -1, 0, 0).
typedef int (*dk_phub_query_callback)(void* user, int32_t result, int32_t reply_result, int32_t value);
// (user, result, reply result byte, 600, tracker value); failure (user, -1, 0, 0, 0).
typedef int (*dk_tracker_query_callback)(void* user, int32_t result, int32_t reply_result, int32_t value,
                                         int32_t tracker_value);

// The fixed part of a shub reply (2002). Pointers point into the reply.
struct DK_SHUB_REPLY {
    DK_HUB_CMD_HEADER header;   // version 54 head
    uint8_t result;             // 0: the hub knows nothing of the file
    int64_t file_size;
    const uint8_t* cid;         // 20 bytes, or null
    const uint8_t* origins;     // first origin entry
    int32_t origin_count;       // entries announced
    int32_t origin_bytes;       // bytes from the first entry to the end of the list
    const uint8_t* gcid;        // 20 bytes, or null
    int32_t block_size;         // size of the blocks the hash list covers
    int32_t level;              // the hub's level of the file
    const uint8_t* hashes;      // 20 bytes per block, or null
    int32_t hash_length;        // bytes of hashes
    int32_t control_value;
    uint8_t extra_byte;
    char suffix[DK_HUB_SUFFIX_MAX + 1];  // without dot, NUL-terminated
};

// The fixed part of a phub reply (60).
struct DK_PHUB_REPLY {
    DK_HUB_CMD_HEADER header;   // version 65 head
    uint8_t result;             // non-zero: nothing follows
    const uint8_t* cid;         // 20 bytes, or null
    int64_t file_size;
    const uint8_t* gcid;        // 20 bytes
    const uint8_t* peers;       // first peer entry
    int32_t peer_count;         // entries announced
    int32_t peer_bytes;         // bytes from the first entry to the end of the list
};

// The fixed part of a tracker reply (236).
struct DK_TRACKER_REPLY {
    DK_HUB_CMD_HEADER header;   // version 65 head
    uint8_t result;
    const uint8_t* peers;       // peer_count entries of 34 bytes
    int32_t peer_count;
    int32_t tracker_value;      // sent back in the task's next tracker query
};

// One peer of a phub or tracker reply.
struct DK_HUB_PEER {
    char peer_id[17];           // 16 characters and a terminator
    uint32_t ip;                // network order
    uint16_t tcp_port;
    uint16_t udp_port;
    uint8_t level;
    uint32_t capability;        // the peer callback is given the low 8 bits
};

// One origin entry of a shub reply. Pointers point into the reply.
struct DK_SHUB_ORIGIN {
    const char* url;
    int32_t url_length;
    const char* referrer;
    int32_t referrer_length;
    uint8_t source_kind;
};

// Queries: build the command and post it to its hub client. -1 for a text
// over its limit or a null argument; DK_HUB_ERR_NOT_CONFIGURED (nothing built
// or sent, no callback) when the hub has no host; otherwise the builder's or
// the post's code.
int dk_res_query_shub_by_cid(void* user, dk_shub_query_callback callback, const uint8_t cid[20], uint64_t file_size,
                             int32_t has_gcid, const void* gcid_or_text, int32_t mode, int32_t max_resources,
                             uint8_t bonus, int32_t query_count, uint8_t tail_byte);
int dk_res_query_shub_by_url(void* user, dk_shub_query_callback callback, const char* url, const char* referrer,
                             int32_t mode, int32_t max_resources, uint8_t bonus, int32_t query_count);
int dk_res_query_phub(void* user, dk_phub_query_callback callback, const uint8_t cid[20], const uint8_t gcid[20],
                      uint64_t file_size, uint8_t bonus, uint8_t access_code);
int dk_res_query_tracker(void* user, dk_tracker_query_callback callback, int32_t tracker_value,
                         const uint8_t gcid[20], uint64_t file_size, uint8_t max_peers, uint8_t bonus,
                         uint32_t extra_ip, uint16_t extra_port);

// The transport's bound TCP and UDP ports, carried by every tracker query.
void dk_hub_query_set_local_ports(uint16_t tcp_port, uint16_t udp_port);

// Plain commands (head and body, not encrypted) as the queries send them;
// *out_command is zs_malloc'ed with 16 spare bytes, *out_length its length.
int dk_hub_build_shub_by_cid(uint32_t sequence, const uint8_t cid[20], uint64_t file_size, int32_t has_gcid,
                             const void* gcid_or_text, int32_t mode, int32_t max_resources, uint8_t bonus,
                             int32_t query_count, uint8_t tail_byte, uint8_t** out_command, int32_t* out_length);
int dk_hub_build_shub_by_url(uint32_t sequence, const char* url, const char* referrer, int32_t mode,
                             int32_t max_resources, uint8_t bonus, int32_t query_count, uint8_t** out_command,
                             int32_t* out_length);
int dk_hub_build_phub(uint32_t sequence, const uint8_t cid[20], const uint8_t gcid[20], uint64_t file_size,
                      uint8_t bonus, uint8_t access_code, uint8_t** out_command, int32_t* out_length);
int dk_hub_build_tracker(uint32_t sequence, int32_t tracker_value, const uint8_t gcid[20], uint64_t file_size,
                         uint8_t max_peers, uint32_t extra_ip, uint16_t extra_port, uint8_t** out_command,
                         int32_t* out_length);

// Reply parsers (decrypted replies): the fixed parts; DK_HUB_ERR_MALFORMED_REPLY for a cid or gcid
// of a length not allowed, a suffix over 15, a reply that ends early, or a
// short form (shub "not found", phub refusal) with bytes after it.
int dk_hub_parse_shub_reply(const uint8_t* reply, int32_t length, DK_SHUB_REPLY* out);
int dk_hub_parse_phub_reply(const uint8_t* reply, int32_t length, DK_PHUB_REPLY* out);
int dk_hub_parse_tracker_reply(const uint8_t* reply, int32_t length, DK_TRACKER_REPLY* out);
// Entry walkers: read the entry at *cursor (with *left bytes of the list) and
// advance past it. DK_HUB_ERR_MALFORMED_REPLY for an entry that breaks its limits or ends early.
int dk_hub_next_shub_origin(const uint8_t** cursor, int32_t* left, DK_SHUB_ORIGIN* out);
int dk_hub_next_phub_peer(const uint8_t** cursor, int32_t* left, DK_HUB_PEER* out);
int dk_hub_next_tracker_peer(const uint8_t** cursor, int32_t* left, DK_HUB_PEER* out);

// Reply handlers for the hub dispatch, and the report of a query given up
// after its retries; installed by the hub clients' start-up.
void dk_hub_query_install_handlers();
void dk_hub_query_report_failure(DK_HUB_REQUEST* request, int32_t code);
