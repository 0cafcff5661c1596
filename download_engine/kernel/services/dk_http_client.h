// Standalone HTTP client: one-shot GET and POST transfers for callers outside
// the tasks (the manager's file fetches, member and cloud requests). A
// transfer is one HTTP resource and one HTTP pipe that belong to no task; the
// pipe's owner is this client, whose interface table turns the pipe's buffer
// requests and data into events for the caller's callback: 0 header, 1 body
// wanted, 2 body piece sent or given back, 3 buffer wanted, 4 data or buffer
// given back, 5 finished (exactly once). A repeating 100 ms timer ends
// transfers that are complete, failed or not connected in time.
// Kernel thread only.
#pragma once

#include <cstdint>

#include "kernel/dk_kernel_types.h"

#define DK_HTTP_CLIENT_TIMER_MS 100
#define DK_HTTP_CLIENT_DEFAULT_TIMEOUT_S 180
#define DK_HTTP_CLIENT_LAST_ID 4294967294u  // followed by 1

enum dk_http_transfer_state {
    DK_HTTP_TRANSFER_RUNNING = 0,
    DK_HTTP_TRANSFER_COMPLETE = 1,
    DK_HTTP_TRANSFER_ENDED = 2,  // timed out or failed
};

struct DK_DATA_PIPE;
struct DK_RESOURCE;

// The client's record of one transfer.
struct DK_HTTP_TRANSFER {
    uint32_t id;
    uint32_t state;                   // dk_http_transfer_state
    DK_HTTP_TRANSFER_PARAM request;   // the caller's request (pointers stay the caller's)
    DK_DATA_PIPE* pipe;
    DK_RESOURCE* resource;
    uint64_t received;                // body bytes delivered
    uint64_t file_size;               // 0 until the pipe reports one
    uint64_t post_sent;               // POST bytes sent
    uint32_t finished_reported;       // event 5 was sent
    void* held_body;                  // body piece not yet reported by event 2, or null
    void* held_buffer;                // receive buffer the pipe holds, or null
    uint32_t start_time;              // zs_time_ms at the start
    uint32_t body_held;               // the caller's first body piece is out with the pipe
    uint32_t buffer_held;             // the caller's first receive buffer is still unused
    uint32_t held_body_length;        // length of held_body
    uint32_t held_buffer_length;      // length of held_buffer
    uint32_t first_piece;             // held_body is the first piece (sent with the request)
};

int dk_http_client_init();
int dk_http_client_uninit();
// Start a transfer: -1 when the client is not running, else resource or pipe errors.
int dk_http_client_get(const DK_HTTP_TRANSFER_PARAM* param, uint32_t* out_id);
int dk_http_client_post(const DK_HTTP_TRANSFER_PARAM* param, uint32_t* out_id);
// -1 when not running or unknown; the callback still gets its give-back and finished events.
int dk_http_client_cancel(uint32_t id);
int dk_http_client_cancel_all();
// Told whenever a transfer whose hold-tasks word was 0 or more ends (the task manager's count).
void dk_http_client_set_done_hook(int (*done)());
// Sets the id counter (the next id is counter + 1, after DK_HTTP_CLIENT_LAST_ID comes 1).
void dk_http_client_set_id_counter(uint32_t counter);
uint32_t dk_http_client_count();  // transfers in the map
