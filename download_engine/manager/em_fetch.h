// The fetch service: single URLs fetched outside any task over the kernel's
// standalone HTTP transfers. dxe_http_get_file writes a URL into a file;
// the member client GETs and POSTs through em_fetch_get and em_fetch_post;
// the report queue re-sends the URLs stored in "report.data".
//
// Every started transfer has a request, taken before the transfer starts
// and handed to the kernel as the transfer's user data, so each kernel event
// finds it; the kernel's transfer callback runs on the kernel thread and
// writes only its request's own fields, the end event last. The manager
// enters the request into its map under the transfer id, finishes ended
// requests from a 100 ms poll that runs while the map is not empty, and
// frees a request only after dk_http_cancel has released its transfer.
// Callers' callbacks run on the manager thread, once per request, with the
// kernel's end result, -2 after a cancel, or -1 when the request was ended
// before its transfer. Manager thread only, unless said otherwise.
#pragma once

#include <cstdint>

#include "manager/dxe_types.h"

#define EM_FETCH_POLL_MS 100
#define EM_FETCH_FILE_PIECE 16384     // bytes read from an upload file per body piece
#define EM_FETCH_BUFFER 16384        // receive buffers of file writes
#define EM_REPORT_URL_SIZE 1024       // a report URL, terminator included
#define EM_REPORT_REPLY_SIZE 16384    // a report's reply buffer (the reply is not read)
#define EM_REPORT_TIMEOUT_S 10
#define EM_REPORTS_PER_STEP 16

#define EM_FETCH_ENDED (-1)      // result: the request was ended before its transfer finished
#define EM_FETCH_CANCELLED (-2)  // result: dxe_http_get_file_cancel
#define EM_FETCH_NO_NETWORK (-1)  // dxe_http_get_file while the network is not ready

enum em_fetch_result {
    EM_ERR_REPLY_TOO_LONG = 102470,  // the reply did not fit the reply buffer; the buffer holds its start
};

// Completion of em_fetch_get and em_fetch_post: the result, the reply
// buffer, the bytes received (low 32 bits), the last response information
// (null when none arrived) and the request's body.
typedef int (*DXE_FETCH_CALLBACK)(void* user_data, int result, void* reply_buffer, uint32_t bytes_received,
                                  const DK_HTTP_RESPONSE_INFO* response, void* request_body);

// A GET or POST of the member client. Copied at the start; the pointers
// stay the caller's until its callback ran.
struct DXE_FETCH_REQUEST {
    char* url;
    uint32_t url_len;
    uint32_t to_file;       // 1: a GET writes the reply into dir/name, a POST sends that file as its body
    char dir[512];          // directory of the file
    uint32_t dir_len;
    char name[512];         // file name, one path component
    uint32_t name_len;
    void* body;             // POST body (without to_file)
    uint32_t body_len;      // body length; with to_file the bytes of the file to send
    void* reply_buf;        // reply buffer (without a to_file GET), may be null
    uint32_t reply_size;
    DXE_FETCH_CALLBACK callback;
    void* user_data;        // handed back
    uint32_t timeout;       // seconds, 0: the kernel's 180
    uint32_t transfer_id;   // out: the kernel's transfer id, also the request id
    uint32_t use_gzip;      // the body is declared gzip-compressed and gzip or deflate replies are taken
    const char* cookie;     // a cookie line sent with the request, or null
    uint32_t cookie_len;
};

int em_fetch_init();
void em_fetch_uninit();  // finishes every request (-1 unless its transfer ended)

// The handlers of dxe_http_get_file (-1 while the network is not ready;
// a pending fetch into the same directory and file name is finished
// first) and of dxe_http_get_file_cancel (its callback gets event 5 with -2;
// an id of no pending dxe_http_get_file changes nothing; always 0).
int em_http_get_file(const DXE_HTTP_GET_FILE* req, uint32_t* out_id);
int em_http_get_file_cancel(uint32_t request_id);

int em_fetch_get(DXE_FETCH_REQUEST* req);
int em_fetch_post(DXE_FETCH_REQUEST* req);
uint32_t em_fetch_pending();  // requests in the map

// The report queue: the step (one-second tick) reaps the ended reports and
// sends up to 16 stored URLs; a report that fails goes back to the file.
// Reaping with flush puts back the ones still being sent as well.
void em_report_queue_step();
void em_report_queue_reap(int flush);
uint32_t em_report_queue_ended();  // reports whose transfer ended, waiting for the next step

// The engine's hooks: every pending fetch answers -1 (network start and
// drop, dxe_uninit); the report queue flushed into "report.data", which is
// closed (engine exit); the report step of the one-second tick.
void em_fetch_finish_all();
void em_fetch_flush_reports();
void em_fetch_report_step();
