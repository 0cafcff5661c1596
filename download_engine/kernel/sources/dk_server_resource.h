// Download sources: the common resource head that every source record begins
// with (peers continue it in the peer layer), and the HTTP and FTP server
// resources that the HTTP and FTP pipes download from. Records live in slabs
// (created by the pipe modules' start-up through the pool functions below;
// without them records come from zs_malloc). Kernel thread only.
#pragma once

#include <cstdint>

#include "platform/zs_url.h"

enum dk_server_resource_result {
    DK_ERR_HTTP_RESOURCE_REFUSED = 9223,  // not a usable http or https URL (empty host, wrong scheme, no URL)
    DK_ERR_HTTP_BAD_REDIRECT = 9237,      // a redirect location that cannot be used, or none
    DK_ERR_FTP_NOT_FTP_RESOURCE = 10246,  // destroy of an empty slot or another record; a resource with an empty host
    DK_ERR_FTP_RESOURCE_REFUSED = 10247,  // not a usable ftp URL
    // Last errors the pipes leave in a resource for the connect manager (the
    // peer layer's among them, so they are defined here, below it).
    DK_ERR_SERVER_BUSY = 9262,            // the server answered 502 or 503
    DK_ERR_PEER_REFUSED = 11269,          // the peer refused the handshake (a non-zero result other than busy)
    DK_ERR_PEER_BUSY = 11271,             // the peer refused the handshake as busy
};

enum dk_resource_type {
    DK_RESOURCE_PEER = 101,
    DK_RESOURCE_HTTP = 102,
    DK_RESOURCE_FTP = 103,
};

enum dk_resource_state {
    DK_RESOURCE_NEW = 0,        // never connected
    DK_RESOURCE_CONNECTED = 1,  // connected at least once
    DK_RESOURCE_GIVEN_UP = 2,   // useless: its pipes are closed and it is discarded
};

#define DK_RESOURCE_DEFAULT_RETRY_LIMIT 3u
#define DK_RESOURCE_NO_RETRY_LIMIT 0xFFFFFFFFu
#define DK_RESOURCE_TOP_LEVEL 255u
#define DK_DISPOSITION_NAME_MAX 503
#define DK_URL_TEXT_MAX 1023

struct DK_RESOURCE {
    uint32_t type;              // dk_resource_type
    uint32_t state;             // dk_resource_state
    uint32_t retry_count;       // failures counted so far
    uint32_t retry_limit;       // failures after which it is discarded; all ones: none
    uint32_t retry_interval;    // seconds before a failed peer is tried again
    uint32_t last_failure_time; // zs_time_ms of the last failure
    uint32_t pipe_count;        // pipes open on it, connecting and content-delivery pipes included
    uint32_t connecting_count;  // its pipes still connecting
    uint32_t max_speed;         // best speed any of its pipes reached, bytes per second
    uint32_t last_error;        // error code of its last failed pipe
    uint32_t retry_score;       // order in a retry list, lower first
    uint32_t reserved_word0;    // 0 after init
    uint32_t reserved_word1;    // 0 after init
    void* reserved_pointer;     // null after init
    uint32_t level;             // 0..255; servers 255
};

struct DK_FTP_RESOURCE {
    DK_RESOURCE head;            // type 103
    zs_url_object url;           // host, port, user, password, directory, file name
    uint64_t server_file_size;   // 0 until reported, all ones when the server gave none
    int32_t origin;              // non-zero for the task's own URL
    int32_t size_reported;       // 1 once a 150, 125 or 213 reply gave the size
    int32_t dir_corrected;       // 1 once the directory was taken from a 550 reply
    int32_t resumable;           // 1 once REST was accepted or listed, 0 after a refusal
};

struct DK_HTTP_RESOURCE {
    DK_RESOURCE head;            // type 102
    zs_url_object url;           // the URL it was created with
    zs_url_object* redirect;     // owned; the last redirect target, or null
    char* cookie;                // owned, ends in CR LF; sent in the Cookie header; null when none
    char* referer;               // owned copy of the referrer URL, or null
    char* disposition_name;      // owned file name from a Content-Disposition header, or null
    int32_t post;                // 1 when requests are POSTs
    uint64_t server_file_size;   // 0 until a reply gave a length
    int32_t origin;              // 1 for the task's own URL and for standalone transfers
    int32_t ranges;              // 1 at creation, 0 once Accept-Ranges named something else than "bytes"
    int32_t keep_alive;          // 1 at creation, 0 once a reply said "Connection: close"
    int32_t accept_gzip;         // ask for compressed replies
    int32_t send_gzip;           // the POST body is compressed
    int32_t cdn;                 // a content-delivery server (or one the caller added)
    uint64_t post_length;        // POST body length
};

// Common head.
int dk_resource_init(DK_RESOURCE* resource, uint32_t type);
int dk_resource_uninit(DK_RESOURCE* resource);
uint32_t dk_resource_get_type(const DK_RESOURCE* resource);
int dk_resource_set_state(DK_RESOURCE* resource, uint32_t state);
uint32_t dk_resource_get_state(const DK_RESOURCE* resource);
uint32_t dk_resource_inc_retry_count(DK_RESOURCE* resource);  // the new count
int dk_resource_set_retry_times(DK_RESOURCE* resource, uint32_t limit);
int dk_resource_set_error_code(DK_RESOURCE* resource, uint32_t code);
int dk_resource_set_level(DK_RESOURCE* resource, uint32_t level);
uint32_t dk_resource_get_level(const DK_RESOURCE* resource);

// Record pools: 64 HTTP and 32 FTP records.
int dk_http_resource_pool_init();
int dk_http_resource_pool_uninit();
int dk_ftp_resource_pool_init();
int dk_ftp_resource_pool_uninit();

// FTP resources.
int dk_ftp_resource_create(const char* url, uint32_t length, int32_t origin, DK_FTP_RESOURCE** out);
int dk_ftp_resource_destroy(DK_RESOURCE** slot);
// 1 when out (size bytes) received a valid file name, else 0 (out cleared).
int dk_ftp_resource_get_file_name(DK_FTP_RESOURCE* resource, char* out, uint32_t size, int force);
int32_t dk_ftp_resource_is_resumable(const DK_FTP_RESOURCE* resource);

// HTTP resources.
int dk_http_resource_create(const char* url, uint32_t length, const char* referer, uint32_t referer_length,
                            int32_t origin, DK_HTTP_RESOURCE** out);
int dk_http_resource_destroy(DK_RESOURCE** slot);
zs_url_object* dk_http_resource_get_url(DK_HTTP_RESOURCE* resource);           // null when the host is empty
zs_url_object* dk_http_resource_get_redirect_url(DK_HTTP_RESOURCE* resource);  // null before a redirect
int dk_http_resource_set_redirect(DK_HTTP_RESOURCE* resource, const char* location, uint32_t length);
// Directory of a dynamic-page URL up to its last "/" before the "?" (a shared
// 512-byte buffer); null for other URLs and for a directory that does not fit.
const char* dk_http_resource_base_dir(DK_HTTP_RESOURCE* resource);
int dk_http_resource_set_cookie(DK_HTTP_RESOURCE* resource, const char* text, uint32_t length);
const char* dk_http_resource_get_cookie(const DK_HTTP_RESOURCE* resource);
const char* dk_http_resource_get_referer(const DK_HTTP_RESOURCE* resource);
int dk_http_resource_set_disposition_name(DK_HTTP_RESOURCE* resource, const char* text, uint32_t length);
int dk_http_resource_set_post(DK_HTTP_RESOURCE* resource, uint64_t length);
uint64_t dk_http_resource_get_post_length(const DK_HTTP_RESOURCE* resource);
int dk_http_resource_set_accept_gzip(DK_HTTP_RESOURCE* resource, int32_t flag);
int32_t dk_http_resource_get_accept_gzip(const DK_HTTP_RESOURCE* resource);
int dk_http_resource_set_send_gzip(DK_HTTP_RESOURCE* resource, int32_t flag);
int32_t dk_http_resource_get_send_gzip(const DK_HTTP_RESOURCE* resource);
int dk_http_resource_set_cdn(DK_HTTP_RESOURCE* resource, int32_t flag);
int32_t dk_http_resource_is_cdn(const DK_HTTP_RESOURCE* resource);
int32_t dk_http_resource_accepts_ranges(const DK_HTTP_RESOURCE* resource);
// 1 when out (size bytes) received a valid file name, else 0 (out cleared).
int dk_http_resource_get_file_name(DK_HTTP_RESOURCE* resource, char* out, uint32_t size, int force);
