// The server's connection record, its states and the calls its three units
// make of each other: http_service.cpp (start, stop, the loop, accepting,
// writing and closing), http_request.cpp (parsing, static files, answers)
// and http_upload.cpp (the upload body).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>

#include "http_service.h"

enum {
    HTTP_BUFFER_SIZE = 8192,          // header buffer and output buffer, each
    HTTP_BODY_BUFFER_SIZE = 262144,   // the loop's one read buffer for upload bodies
    HTTP_MAX_URI = 1024,              // longest request URI
    HTTP_MAX_PATH = 1024,             // path names are shorter than this
    HTTP_MAX_EXTRA_HEADERS = 44,      // further header lines kept per request
    HTTP_SMALL_FILE = 102400,         // files up to this size are memory-mapped
    HTTP_REQUEST_TIMEOUT = 60,        // default idle limit in seconds
    HTTP_KEEPALIVE_TIMEOUT = 1,       // seconds: the loop's default wake-up period
    HTTP_ACCEPT_BACKOFF_MS = 250,     // out of descriptors: the listening socket rests this long
    HTTP_MAX_CONNECTIONS = 65536,     // most connections at once, whatever the descriptor limit
    HTTP_PEER_CONNECTIONS = 32,       // default: most open connections of one peer address
    HTTP_UPLOAD_NAME_SIZE = 1024,     // name buffer of an upload
    HTTP_MAX_STORED_NAME = 255,       // longest stored upload name
};

// Connection states; change them through http_set_state() only.
enum http_state {
    HTTP_READING_HEAD = 0,  // collecting the request line and header lines
    HTTP_HEAD_CR,           // inside a line end: CR seen
    HTTP_HEAD_LF,           // a line end complete
    HTTP_HEAD_CRLF_CR,      // a CR right after a line end
    HTTP_BODY_READING,      // upload: reading the body from the socket
    HTTP_BODY_SAVING,       // upload: writing the buffered body to the file
    HTTP_SENDING_MAP,       // sending a memory-mapped small file
    HTTP_FILE_READING,      // large file: filling the output buffer from the file
    HTTP_FILE_SENDING,      // large file: sending the output buffer
    HTTP_FINISHING,         // flush what is buffered, then close
    HTTP_CLOSING,           // close now
    HTTP_DRAINING,          // a POST's answer is out: the rest of its body is dropped until the client closes
    HTTP_STATE_COUNT
};

enum http_method { HTTP_GET = 1, HTTP_HEAD = 2, HTTP_POST = 4 };
enum http_keepalive { HTTP_KEEPALIVE_NONE = 0, HTTP_KEEPALIVE_ASKED, HTTP_KEEPALIVE_REFUSED };

// Results of a connection step.
enum http_step {
    HTTP_STEP_BLOCKED = -1,  // would block: wait for the descriptor
    HTTP_STEP_DONE = 0,      // finished: close the connection
    HTTP_STEP_MORE = 1,      // progress: stay ready
};

struct http_map_entry;

struct http_connection {
    int fd;                         // accepted socket, non-blocking, close-on-exec
    int32_t poll_index;             // its entry in the server's poller
    int interest;                   // the entry's interest (ZS_POLL_WANT_READ, ZS_POLL_WANT_WRITE or 0)
    int state;                      // http_state
    time_t last_activity;           // server clock of the last byte moved or step made (header bytes excepted)
    int ready;                      // 1 on the ready list, 0 on the blocked list
    http_connection* prev;          // neighbours in its list
    http_connection* next;
    int keepalive;                  // http_keepalive: what the client asked; every answer closes
    int simple;                     // 1 until the request line proves HTTP/1.0 or 1.1
    int method;                     // http_method, 0 before the request line
    char* request_line;             // first line in header_buf
    const char* version;            // "HTTP/0.9" until a valid version is read
    char uri[HTTP_MAX_URI + 1];     // decoded and cleaned path
    char query[HTTP_MAX_URI + 1];   // the text after "?"
    char path_name[HTTP_MAX_PATH];  // document root + uri
    int line_count;                 // lines parsed so far
    int header_fill;                // bytes in header_buf
    int parse_pos;                  // next byte to scan
    int line_start;                 // start of the line being scanned
    int out_fill;                   // bytes in out_buf
    int out_sent;                   // of them already written
    const char* content_type;       // first values of these request headers
    const char* content_length;
    const char* if_modified_since;
    const char* content_range;      // the Content-Range value, null when none
    int transfer_coded;             // a Transfer-Encoding other than "identity" was sent
    int length_conflict;            // Content-Length headers with differing values were sent
    int expect_continue;            // "Expect: 100-continue" was sent
    int timed_out;                  // the connection passed the idle limit
    int extra_count;                // further header lines
    const char* extra_name[HTTP_MAX_EXTRA_HEADERS];
    const char* extra_value[HTTP_MAX_EXTRA_HEADERS];
    uint64_t file_size;             // GET: the file's size; upload: the total
    uint64_t position;              // GET: bytes sent; upload: bytes received
    time_t last_modified;           // the served file's modification time
    int status;                     // status of the answer sent
    int data_fd;                    // large file being pumped, -1 when none
    http_map_entry* map;            // small file's map, null when none
    uint32_t peer;                  // remote IPv4 address (network order), counted among the peers
    char remote_ip[16];             // dotted remote address
    int remote_port;
    char local_ip[16];              // dotted local address
    // Upload fields.
    char upload_name[HTTP_UPLOAD_NAME_SIZE];  // the stored name, empty when none yet
    int upload_fd;                  // the open upload file, -1 when none
    int resume;                     // a Content-Range header was sent
    const char* cookie;             // a Cookie value starting with "KEY=", null when none
    uint64_t prologue;              // form: body bytes before the file's data, still to skip
    uint64_t last_reported;         // received value of the last progress event
    int32_t conn_id;                // id given when the upload's file was opened
    char boundary[80];              // form: CRLF "--" boundary, the end of the file's data
    int boundary_len;
    int data_ended;                 // form: the end of the file's data was seen
    int body_fill;                  // body bytes waiting at the start of out_buf
    uint64_t free_kib;              // free space of the upload folder's volume at the upload's start
    uint64_t file_offset;           // where the next data bytes go in the upload file
    int open_slot;                  // the upload's entry in the table of open names, -1 when none
    char partial_name[32];          // form: the temporary name the data is written under, empty when none
    int woken;                      // the last wait reported its descriptor ready
    // The buffers come last: a new connection clears every field before them.
    char header_buf[HTTP_BUFFER_SIZE + 1];
    char out_buf[HTTP_BUFFER_SIZE];
};

// http_service.cpp
extern time_t http_now;  // the server clock, refreshed after every wake-up and before each connection
// Bytes moved on the connection's socket: its idle time starts again, from
// the clock read now. The header block does not call it: it must arrive
// whole within the time-out.
void http_note_traffic(http_connection* conn);
const char* http_document_root();
const char* http_upload_folder();
const char* http_server_name();
int http_port();
http_upload_callback http_callback();
void* http_callback_user_data();
void http_set_state(http_connection* conn, int state);
// Appends to the output buffer; -1 ("Ran out of Buffer space!", CLOSING) when it cannot take the bytes.
int http_write(http_connection* conn, const char* bytes, size_t count);
int http_write_text(http_connection* conn, const char* text);
// Writes the buffered output: HTTP_STEP_MORE when all of it went, BLOCKED, or DONE after a hard error.
int http_flush(http_connection* conn);
// Diagnostics: "[time] " + text; the request form adds the request's line and path.
void http_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void http_log_request_error(const http_connection* conn, const char* text);
void http_time_text(time_t when, char* out, size_t room);  // RFC 1123 date in UTC

// http_request.cpp
int http_read_header(http_connection* conn);   // READING_HEAD and the line-end states
int http_send_map(http_connection* conn);      // SENDING_MAP
int http_pump_file(http_connection* conn);     // FILE_READING, FILE_SENDING
void http_release_map(http_connection* conn);
void http_send_200_header(http_connection* conn);
void http_send_error(http_connection* conn, int status);  // 301 to 503: the page of that status

// http_upload.cpp
// At start: room for the uploads of at most connections connections; -1 without memory.
int http_upload_setup(int connections);
void http_upload_teardown();
int http_upload_begin(http_connection* conn);  // a POST's header block has been read
int http_upload_step(http_connection* conn);   // BODY_READING, BODY_SAVING
// A time-out, or the client's end before the whole body: event 4 and, for a
// browser upload, the partial file goes.
void http_upload_fail(http_connection* conn);
int http_upload_in_progress(const http_connection* conn);
// The connection closes: its upload file is closed, its name leaves the
// table of open names, and a form upload not completed loses its temporary file.
void http_upload_release(http_connection* conn);
// At start: removes the temporary files that form uploads of an earlier run left.
void http_upload_sweep();
