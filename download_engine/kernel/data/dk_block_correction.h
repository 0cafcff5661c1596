// Block correction: each task's correct manager remembers the hash blocks that
// failed verification, how often each was downloaded again, which resources
// delivered it and what the dispatcher should do next. It penalises resources
// that deliver bad data, notices when the origin itself disagrees with the
// block hash list, and gives up on a block after a limit. It also carries the
// task's priority ranges, which the dispatcher downloads first.
//
// Resources are the connection manager's records; this module reaches them
// only through DK_RESOURCE_OPS, which the kernel installs at start-up.
//
// Kernel thread only; nothing is locked.
#pragma once

#include <cstdint>

#include "platform/zs_list.h"
#include "platform/zs_range.h"

struct DK_RESOURCE;
struct DK_DATA_MANAGER;

// Verdicts of a correction step, read by its caller only: no result codes.
enum dk_correct_verdict {
    DK_CORRECT_SEVERAL = -1,      // new entry: several resources delivered the block
    DK_CORRECT_REFETCH = -2,      // download the block again from another resource
    DK_CORRECT_ORIGIN_BAD = -3,   // the origin delivered bad data: the hash list is distrusted
    DK_CORRECT_GIVE_UP = -4,      // the block failed too often; the entry is gone
};

enum {
    DK_RESOURCE_TYPE_PEER = 101,
    DK_RESOURCE_TYPE_HTTP = 102,
    DK_RESOURCE_TYPE_FTP = 103,
    DK_RESOURCE_STATE_ABANDONED = 2,
    DK_ERROR_STATE_SEVERAL = 0,       // entry states
    DK_ERROR_STATE_OTHER = 1,
    DK_ERROR_STATE_ORIGIN = 2,
};

// What the data side needs to know about, and do to, a resource.
struct DK_RESOURCE_OPS {
    uint32_t (*type)(DK_RESOURCE* res);                 // 101 peer, 102 HTTP, 103 FTP
    uint32_t (*source_kind)(DK_RESOURCE* res);          // peer source kind (0..7)
    uint32_t (*capability)(DK_RESOURCE* res);           // peer capability bits (bit 0 behind NAT)
    uint32_t (*is_cdn_peer)(DK_RESOURCE* res);          // 1 for a peer with the CDN capability
    uint32_t (*added_by_caller)(DK_RESOURCE* res);      // 1 for an HTTP server the caller added
    uint32_t (*inc_retry_count)(DK_RESOURCE* res);      // grows the failure count, → the new count
    uint32_t (*state)(DK_RESOURCE* res);                // resource state (2 abandoned)
    void (*set_state)(DK_RESOURCE* res, uint32_t state); // 2: abandoned
};

// A block that failed verification.
struct DK_ERROR_BLOCK {
    zs_range range;       // the failed block
    uint32_t tries;       // downloads of the block so far, 1 at creation
    uint32_t state;       // DK_ERROR_STATE_*
    zs_list resources;    // DK_RESOURCE* that delivered bytes of it
};

struct DK_CORRECT_MANAGER {
    zs_list entries;            // DK_ERROR_BLOCK*, sorted by first unit
    zs_range_list priority;     // ranges the dispatcher fetches first
    DK_RESOURCE* origin;        // the task's origin resource, or null
};

// Kernel start and stop: reads correct_manager.server_max_correct_num (5),
// peer_max_correct_num (4), max_correct_times (5), min_alloc_error_block_num (5).
int dk_correct_module_init();
int dk_correct_module_uninit();
void dk_correct_set_resource_ops(const DK_RESOURCE_OPS* ops);
const DK_RESOURCE_OPS* dk_correct_resource_ops();   // never null; absent functions are null
uint32_t dk_correct_max_times();

void dk_correct_manager_init(DK_CORRECT_MANAGER* cm);
// resources: a list of DK_RESOURCE* (may be null or empty) → -4 .. 0.
int dk_correct_manager_add_error(DK_CORRECT_MANAGER* cm, zs_range block, const zs_list* resources);
int dk_correct_manager_remove_range(DK_CORRECT_MANAGER* cm, zs_range range);
int dk_correct_manager_remove_resource(DK_CORRECT_MANAGER* cm, DK_RESOURCE* res);
int dk_correct_manager_get_ranges(DK_CORRECT_MANAGER* cm, zs_range_list* out);
int dk_correct_manager_exhaust_ranges(DK_CORRECT_MANAGER* cm, const zs_range_list* ranges);
void dk_correct_manager_clear(DK_CORRECT_MANAGER* cm);   // frees every entry
// The entry of exactly that block, or null.
DK_ERROR_BLOCK* dk_correct_manager_find(DK_CORRECT_MANAGER* cm, zs_range block);

// A block of the task failed verification: finds the culprits, updates the
// error counters and acts on the correction's verdict.
void dk_data_manager_block_failed(DK_DATA_MANAGER* dm, zs_range block);
