// Local-network share-host search: probes every IPv4 address of a range (by
// default the local subnet) with "GET /qn_server_info" on the search port and
// reports each host whose reply carries a "Cookie:" line. A probe whose
// connect or send fails tries the same address on the next port, up to the
// last port. At most 64 connects are in flight; the next batch starts when
// they are all done. One search per process, kernel thread only; the
// callbacks are called on the kernel thread.
#pragma once

#include <cstdint>

#include "kernel/dk_kernel_types.h"

#define DK_LAN_BATCH 64                // probes per batch
#define DK_LAN_CONNECT_TIMEOUT_MS 3000
#define DK_LAN_REPLY_SIZE 1024         // one partial read of the reply
#define DK_LAN_TABLE_SIZE 20           // hosts remembered across runs

enum dk_lan_search_state {
    DK_LAN_IDLE = 0,
    DK_LAN_SEARCHING = 1,
    DK_LAN_FINISHED = 2,
    DK_LAN_STOPPING = 3,  // probes in flight run out
};

// What the search is doing, for tests and diagnostics.
struct DK_LAN_SEARCH_STATUS {
    int state;                  // dk_lan_search_state
    int restart_requested;      // 1: a new run starts when the pending connects are done
    uint32_t first_ip;          // range of the current run, host order
    uint32_t last_ip;
    uint32_t last_probed;       // host order; first_ip - 1 before the first batch
    uint32_t open_sockets;      // probe sockets of this run still open
    uint32_t pending_connects;  // connects of this run still in flight
};

// DK_LAN_NO_CALLBACK, DK_LAN_BUSY, DK_LAN_NO_LOCAL_IP, DK_LAN_NO_NETMASK, or a probe's socket error (the probes already
// under way then go on; with none the search stays idle).
int dk_lan_search_on_start(const DXE_SHARE_HOST_SEARCH* param);
// Finished becomes idle; searching becomes stopping (no restart). Always 0.
int dk_lan_search_on_stop();
// DK_LAN_NEVER_STARTED before any start; while searching or stopping only requests a new
// run; otherwise a new run over the local subnet that first re-checks the
// hosts found before (DK_LAN_NO_LOCAL_IP, DK_LAN_NO_NETMASK as for start).
int dk_lan_search_on_restart();
int dk_lan_search_get_status(DK_LAN_SEARCH_STATUS* out);
// Once the kernel thread has stopped: its probes went with its sockets, so
// the search becomes idle, keeping its callbacks, ports and found hosts for
// a restart by the next kernel.
void dk_lan_search_forget_probes();
