// HTTP data pipe (pipe type 202): downloads ranges of a task's file from one
// HTTP or HTTPS server resource over one TCP connection at a time (TLS for
// https). It asks for the bytes from the start of its first download range to
// that range's end, reads the reply header, learns the file size and whether
// the server serves ranges, follows redirects (at most DK_HTTP_MAX_REDIRECTS in
// a row; an ftp target is handed to the task), retries a refused path in the
// next encoding, refuses HTML error pages, and hands the body to its owner in
// pieces of at most "http_data_pipe.receive_ranges_number" data units. The
// connection is kept across requests while the server keeps it alive.
// The same pipe serves a standalone transfer (transfer id not 0): no task,
// the client's interface record, up to 50 reconnects, direct socket calls.
// Everything runs on the kernel thread; the steps are socket and timer callbacks.
#pragma once

#include <cstdint>

#include "kernel/pipes/dk_data_pipe.h"
#include "kernel/pipes/dk_http_format.h"
#include "kernel/sources/dk_server_resource.h"
#include "platform/zs_speed.h"

struct DK_TLS_SESSION;

enum dk_http_pipe_result {
    DK_HTTP_ERR_PROTOCOL = 9217,         // header over 1,023 bytes, data where none is expected, nothing to reconnect for
    DK_HTTP_ERR_SLOT_TAKEN = 9218,       // create: the out slot is not empty
    DK_HTTP_ERR_NOT_HTTP_PIPE = 9219,
    DK_HTTP_ERR_NO_RESOURCE = 9220,
    DK_HTTP_ERR_NOT_HTTP_RESOURCE = 9221,
    DK_HTTP_ERR_CLOSING = 9225,
    DK_HTTP_ERR_BAD_STATE = 9226,        // a call found the pipe in a state it does not expect
    DK_HTTP_ERR_NOT_ALLOWED = 9227,      // open or close in a state that does not allow it
    DK_HTTP_ERR_BAD_RANGE = 9228,        // an empty range, or a range beyond the file size
    DK_HTTP_ERR_NO_BUFFER = 9238,
    DK_HTTP_ERR_SIZE_RETRY = 9242,       // the size retry found the pipe no longer receiving
    DK_HTTP_ERR_HTML_NO_ENCODING = 9244, // an HTML reply and no path encoding left
    DK_HTTP_ERR_PROXY_AUTH = 9245,       // status 407
    DK_HTTP_ERR_RANGE_REFUSED = 9246,    // status 416
    DK_HTTP_ERR_NO_RANGES = 9250,        // the server ignored the range or cannot continue one
    DK_HTTP_ERR_TO_FTP = 9252,           // redirected to ftp (handed to the task)
    DK_HTTP_ERR_REDIRECT_LIMIT = 9254,   // more than DK_HTTP_MAX_REDIRECTS redirects in a row
};

// Phases of the pipe's connection and request. Values from DK_HTTP_CONNECTED
// on mean that a connection was made (the standalone client's timeout reads so).
enum dk_http_state {
    DK_HTTP_FAILED = -1,
    DK_HTTP_IDLE = 0,
    DK_HTTP_RECONNECT_WAIT,      // a failed connect waits before the next try
    DK_HTTP_CONNECTING,          // a connect (or TLS handshake) is pending
    DK_HTTP_CONNECTED,           // no request sent yet
    DK_HTTP_SENDING,
    DK_HTTP_HEADER,              // reading the reply header
    DK_HTTP_RESEND,              // the reply was a gateway page: send the same request again
    DK_HTTP_RECEIVING,           // the body
    DK_HTTP_WAIT_BUFFER,         // the body waits for a receive buffer (buffer timer)
    DK_HTTP_NEXT_REQUEST,        // the request is used up; send the next one
    DK_HTTP_RANGE_DONE,          // waiting for ranges from the dispatcher
    DK_HTTP_CLOSING,             // pending socket operations are being cancelled
    DK_HTTP_RECONNECT,           // close the connection and connect again
    DK_HTTP_STATE_COUNT,
};

#define DK_HTTP_BUFFER_SIZE 1024          // header and leftover buffers
#define DK_HTTP_MAX_REDIRECTS 10
#define DK_HTTP_STANDALONE_RECONNECTS 50
#define DK_HTTP_RECONNECT_DELAY_MS 300
#define DK_HTTP_BUFFER_RETRY_MS 10
#define DK_HTTP_SIZE_RETRY_MS 1000
#define DK_HTTP_MAX_REQUEST_BYTES (2u * 1024 * 1024)  // most bytes one request of a task pipe asks for
#define DK_HTTP_HTML_PROBE 254            // bytes searched for an HTML page
#define DK_HTTP_RECEIVE_RANGES_KEY "http_data_pipe.receive_ranges_number"
#define DK_HTTP_RECEIVE_RANGES_DEFAULT 5  // units per piece when the setting is missing

// Task-side calls of the pipe; a null entry is skipped (shub_done then counts
// as answered, the ftp hand-over as failed). Installed by the kernel task.
struct DK_HTTP_PIPE_TASK_OPS {
    int (*shub_done)(DK_TASK* task);  // 1 once no shub query for the task is out
    // A redirect to an ftp URL becomes a new server resource of the task.
    int (*add_ftp_resource)(DK_TASK* task, int32_t file_index, const char* url, uint32_t url_length,
                            const char* referrer, int32_t origin);
    int (*set_only_origin)(DK_TASK* task, int on);
    void (*set_no_insert_report)(DK_TASK* task);
    uint32_t (*read_block_size)();    // the speed limiter's receive block; 0: none, a receive takes
                                      // what the buffer has room for (no call bound: 262,144)
};

struct DK_HTTP_PIPE;

// What a standalone transfer's client learns from its pipe; null entries are skipped.
struct DK_HTTP_PIPE_CLIENT_OPS {
    // The reply header (status: the status code, or the code the pipe fails with).
    int (*on_header)(DK_HTTP_PIPE* pipe, const DK_HTTP_RESPONSE_HEADER* header, int status);
    // The next POST body piece after the first (0 with *length 0: the body is all sent).
    int (*next_body)(DK_HTTP_PIPE* pipe, const uint8_t** body, uint32_t* length);
    int (*body_sent)(DK_HTTP_PIPE* pipe, uint32_t bytes);
    // Bytes still in the receive buffer when the pipe fails.
    int (*on_fail_data)(DK_HTTP_PIPE* pipe, uint8_t* buffer, uint32_t bytes);
};

struct DK_HTTP_PIPE {
    DK_DATA_PIPE head;                 // common pipe head, type 202
    uint32_t transfer_id;              // 0 for a task pipe; the standalone transfer's id otherwise
    DK_HTTP_RESPONSE_HEADER reply;     // reply header; its text is a buffer of the HTTP buffer slab
    DK_HTTP_CHUNK_STATE* chunk;        // chunk state of a chunked reply, else null
    uint32_t request_start_unit;       // first download range when the request was made
    uint32_t request_unit_count;
    uint64_t requested;                // bytes the current request may still bring in all
    uint64_t received;                 // body bytes received for the current request
    uint8_t* recv_buffer;              // receive buffer from the owner
    char* leftover;                    // buffer of the HTTP buffer slab: body bytes that came with the header
    uint32_t recv_buffer_length;       // its capacity
    uint32_t recv_filled;              // bytes in it
    uint32_t wanted;                   // size of the current piece
    uint32_t leftover_bytes;
    uint32_t ended;                    // the server closed, or the chunked body ended
    uint32_t html_checked;             // the first body bytes were tested for an HTML page
    zs_speed_calculator speed;         // fed with every body byte
    DK_HTTP_RESOURCE* resource;
    uint64_t total_bytes;              // all bytes received from the socket, header included
    uint64_t request_end;              // exclusive end byte asked for, all ones for an open end
    int32_t http_state;                // dk_http_state; always use set_state() to change it
    uint32_t url_code;                 // encoding candidate of the path in use; 9 when none is left
    char* request;                     // request buffer, its capacity and the request length
    uint32_t request_capacity;
    uint32_t request_length;
    int32_t sock;                      // 0 when none
    uint32_t reconnect_count;
    uint32_t reconnect_limit;          // 0 for a task pipe, 50 for a standalone transfer
    uint32_t reconnect_timer;          // timer message ids, 0 when none
    uint32_t buffer_timer;
    uint32_t size_timer;
    int32_t last_error;                // the code the pipe failed with
    uint32_t closing;                  // closed by the owner: freed once no operation or timer is pending
    uint32_t redirected;               // the redirect target is the URL in use
    uint32_t connected;                // the connection is up (it may stay up through IDLE)
    uint32_t waiting_size;             // the owner takes the size later (size timer); the
                                       // connection may close and reopen meanwhile
    uint32_t reencode;                 // retry with the next path encoding
    uint32_t size_from_body;           // the size was learned from the end of the body
    uint32_t resent;                   // the request in flight was sent a second time
    uint32_t post;                     // copied from the resource at creation
    // Beyond the common record:
    uint32_t redirect_count;           // redirects followed in a row
    uint64_t size_pending;             // size waiting to be set (size timer)
    uint64_t request_start;            // byte the current request starts at
    DK_TLS_SESSION* tls;               // TLS session of an https connection, or null
    const DK_HTTP_PIPE_CLIENT_OPS* client;  // standalone transfers
    void* client_data;                 // the client's own pointer
    const uint8_t* post_body;          // standalone POST: first body piece
    uint32_t post_body_length;
    char path_buffer[DK_HTTP_MAX_PATH + 8];  // the path sent (after encoding)
    char line_room[8];                 // a chunk size line being read
    void* orphan_buffer;              // a receive buffer of a cancelled transfer, freed with the pipe
    DK_HTTP_PIPE* buffer_next;         // next pipe waiting for a receive buffer (while listed)
    uint32_t buffer_listed;            // 1 while on the list of pipes waiting for a buffer
    uint32_t buffer_woken;             // a returned buffer ended the wait: the running buffer timer is void
};

// Module start and stop: resource slab, 32 pipes, 32 buffers of 1,024 bytes,
// the setting "http_data_pipe.receive_ranges_number" (default 1), the TLS
// context and the pipe operations of type 202.
int dk_http_module_init();
int dk_http_module_uninit();
int dk_http_buffer_alloc(char** out);  // 1,024 bytes
int dk_http_buffer_free(char* buffer);
uint32_t dk_http_get_receive_ranges_number();
uint32_t dk_http_pipe_live_count();    // pipes created and not yet freed
void dk_http_pipe_set_task_ops(const DK_HTTP_PIPE_TASK_OPS* ops);  // null: none

// Called by the connect manager and the standalone client.
int dk_http_pipe_create(DK_DATA_MANAGER* owner, DK_RESOURCE* resource, DK_DATA_PIPE** out_pipe);
int dk_http_pipe_open(DK_DATA_PIPE* pipe);
int dk_http_pipe_close(DK_DATA_PIPE* pipe);
// The pipe still has socket operations out (a close then waits for them).
int dk_http_pipe_io_busy(DK_DATA_PIPE* pipe);
// Hands the pipe a zs_malloc'ed buffer that a receive of it may still fill;
// the pipe frees it when it is freed.
void dk_http_pipe_adopt_buffer(DK_DATA_PIPE* pipe, void* buffer);
int dk_http_pipe_change_ranges(DK_DATA_PIPE* pipe, const zs_range* range);
int dk_http_pipe_update_speed(DK_DATA_PIPE* pipe);
// Standalone transfers: before the open.
int dk_http_pipe_set_transfer(DK_DATA_PIPE* pipe, uint32_t transfer_id, const DK_HTTP_PIPE_CLIENT_OPS* client,
                              void* client_data, const uint8_t* first_body, uint32_t first_body_length);

// Steps, exposed for the standalone client.
int dk_http_pipe_fail(DK_HTTP_PIPE* pipe, int code);
int dk_http_pipe_reset_body(DK_HTTP_PIPE* pipe);
int dk_http_pipe_expects_binary(DK_HTTP_PIPE* pipe);
// Name of a dk_http_state ("RECEIVING"), "?" for a value that is none.
const char* dk_http_state_name(int32_t state);
