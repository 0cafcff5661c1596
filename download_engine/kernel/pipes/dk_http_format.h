// What the kernel's HTTP/1.1 puts on the wire and how it reads replies: the
// request text of a data pipe or standalone transfer, the reply header record
// and its parser, and the decoder of chunked bodies. Building and reading
// only; when to send and what a reply means is the pipe's business.
#pragma once

#include <cstdint>

struct zs_slab;

enum dk_http_format_result {
    DK_HTTP_HEADER_INCOMPLETE = 9229,    // no whole header in the text yet (read more)
    DK_HTTP_BAD_STATUS_LINE = 9230,      // the first line is not an HTTP status line
    DK_HTTP_BAD_STATUS_CODE = 9231,      // status code 0 or not a number
    DK_HTTP_ERR_OVERFLOW = 9239,         // bytes (held chunk bytes too) that do not fit the request or buffer
    DK_HTTP_ERR_BAD_REPLY = 9247,        // chunk bytes beyond the hold area; HTML error page, implausible size, short reply
    DK_HTTP_ERR_PATH_LONG = 9249,        // request path longer than 1,024 characters
    DK_HTTP_ERR_CHUNK = 9251,            // chunk size line too long, not hex or too large; a close where one was expected
    DK_HTTP_UNSAFE_TEXT = 9253,          // CR or LF inside a text bound for the request head
};

#define DK_HTTP_MAX_PATH 1024
#define DK_HTTP_COOKIE_SIZE 1024          // room for "Cookie: " and the collected pairs
#define DK_HTTP_DISPOSITION_NAME_MAX 504  // longest quoted file name kept
#define DK_HTTP_WAP_GATEWAY 0x10000u      // network-type bit: requests go through the operator's gateway
#define DK_HTTP_USER_AGENT "Mozilla/4.0 (compatible; MSIE 5.5; Windows 98)"

// The device facts that go into every request (dk_http_get_device_facts).
struct DK_HTTP_DEVICE_FACTS {
    uint32_t network_type;   // zs network-type flags; bit 0x10000 is the WAP gateway
    char os_version[64];     // system version text
    int32_t screen_width;    // pixels
    int32_t screen_height;   // pixels
    char ui_version[256];    // setting "system.ui_version"
    char device_name[64];    // the user's device name
    char device_model[64];   // model name and memory class digit
    char peerid[17];         // 16-character peer id
};

// One request to build.
struct DK_HTTP_REQUEST_PARAM {
    const char* path;            // absolute path with query, at most 1,024 characters
    const char* referrer;        // null or empty: no Referer line
    const char* host;            // host name or dotted address
    uint32_t port;               // ":port" is written unless 80
    const char* user;            // Basic authorization when user and password are both non-empty
    const char* password;
    const char* cookie;          // the resource's cookie text ("Cookie: " prefix optional), or null
    uint64_t range_start;        // first byte; all ones: no Range line
    uint64_t range_end;          // exclusive end; 0 or all ones: open end
    int standalone;              // 1 for a standalone transfer (always sends the device cookie)
    int post;                    // 1 for POST
    const uint8_t* body;         // first body piece of a POST, sent after the head
    uint32_t body_length;
    int accept_gzip;             // standalone only: ask for gzip or deflate
    int send_gzip;               // standalone POST only: the body is gzip
    uint64_t post_content_length;  // the whole POST body's length
};

// The reply header of one request; the owner resets it before every request.
struct DK_HTTP_RESPONSE_HEADER {
    char* text;                 // receive buffer, NUL-terminated text
    uint32_t capacity;          // the buffer's size
    uint32_t length;            // bytes received into it
    uint32_t status;            // status code
    uint32_t not_html;          // 0 when Content-Type starts with "text/html" (1 after reset)
    uint32_t chunked;           // Transfer-Encoding starts with "chunked"
    char* location;             // Location value inside the text
    uint64_t range_total;       // the number after the last "/" of Content-Range
    uint64_t content_length;    // Content-Length value
    uint32_t accept_ranges;     // 0 when Accept-Ranges does not start with "bytes" (1 after reset)
    char* disposition_name;     // file name of Content-Disposition inside the text
    uint32_t keep_alive;        // 0 when Connection starts with "close" (1 after reset)
    char* last_modified;        // Last-Modified value inside the text
    char* cookie;               // "Cookie: " and the Set-Cookie pairs joined by "; ", ready to send
    char* content_encoding;     // Content-Encoding value inside the text
    char* body;                 // first byte after the header
    uint32_t body_bytes;        // body bytes already in the buffer
    uint32_t has_range_total;   // a valid Content-Range total was read
    uint32_t has_content_length;  // a valid Content-Length was read
    uint32_t location_len;
    uint32_t disposition_name_len;
    uint32_t last_modified_len;
    uint32_t cookie_len;
    uint32_t content_encoding_len;
    uint32_t wap_page;          // Content-Type contains "vnd.wap." (an operator's page instead of content)
    zs_slab* text_slab;         // slab the text came from; reset returns it there (null: not owned)
    uint32_t cookie_kept;       // bytes of cookie_text from Set-Cookie lines already dropped from the text
    char cookie_text[DK_HTTP_COOKIE_SIZE];  // where cookie points
};

// A chunked body's decoding state (zeroed at creation).
struct DK_HTTP_CHUNK_STATE {
    int32_t state;          // 0 a size line is expected, 1 inside a chunk's data, 2 last chunk seen
    uint32_t chunk_size;    // size of the current chunk
    uint32_t taken;         // bytes of the current chunk taken so far
    char line[12];          // the size line read so far
    uint8_t hold[8];        // chunk bytes that had no place in the receive buffer
    uint32_t pending;       // bytes in line
    uint32_t held;          // bytes in hold
    uint32_t crlf_due;      // 2: CR LF ends the previous chunk's data, 1: only its LF is left
};

// Where decoded chunk data goes: the pipe's receive buffer and request counts.
struct DK_HTTP_CHUNK_TARGET {
    uint8_t* buffer;        // receive buffer, or null when the pipe has none yet
    uint32_t wanted;        // bytes the buffer is to hold
    uint32_t filled;        // bytes in it (advanced by the decoder)
    uint64_t requested;     // bytes the request may bring in all
    uint64_t received;      // body bytes received so far (advanced by the decoder)
};

// Requests. dk_http_format_request writes the head (and a POST body) into
// *request, reallocating it (zs_malloc, at least 512 bytes) when smaller than
// the text plus body plus one; *out_length counts text and body.
int dk_http_format_request(const DK_HTTP_REQUEST_PARAM* param, const DK_HTTP_DEVICE_FACTS* facts,
                           char** request, uint32_t* capacity, uint32_t* out_length);
// Network type, OS version, screen size, "system.ui_version" (default "0"),
// device name and model, peer id; an OS version or screen size error is returned.
int dk_http_get_device_facts(DK_HTTP_DEVICE_FACTS* facts);
// The two above in one call, with the request's fields as arguments.
int dk_http_build_request(char** request, uint32_t* capacity, const char* path, const char* referrer,
                          const char* host, uint32_t port, const char* user, const char* password,
                          const char* cookie, uint64_t range_start, uint64_t range_end, int standalone,
                          int post, const uint8_t* body, uint32_t body_length, uint32_t* out_length,
                          int accept_gzip, int send_gzip, uint64_t post_content_length);

// Replies.
int dk_http_parse_response(DK_HTTP_RESPONSE_HEADER* header);
int dk_http_response_reset(DK_HTTP_RESPONSE_HEADER* header);
// Before more header bytes go into the same buffer: the text is moved to its
// first "HTTP/" and complete Set-Cookie lines are dropped (their pairs are kept).
int dk_http_response_discard_prefix(DK_HTTP_RESPONSE_HEADER* header);

// Chunked bodies.
int dk_http_chunk_state_create(DK_HTTP_CHUNK_STATE** out_state);  // zs_malloc, zeroed
int dk_http_chunk_state_destroy(DK_HTTP_CHUNK_STATE* state);
// Consumes all length bytes: size lines, chunk data (into the target, or the
// hold area when it has no room) and the line ends between chunks.
int dk_http_chunk_decode(DK_HTTP_CHUNK_STATE* state, DK_HTTP_CHUNK_TARGET* target, const uint8_t* data,
                         uint32_t length);
// Moves held bytes into the target before more data is read.
int dk_http_chunk_flush_hold(DK_HTTP_CHUNK_STATE* state, DK_HTTP_CHUNK_TARGET* target);
// How many bytes the pipe reads next: the rest of the chunk inside one, up to
// 8 (11 minus pending) while a size line is expected, 0 after the last chunk.
uint32_t dk_http_chunk_next_read(const DK_HTTP_CHUNK_STATE* state);
