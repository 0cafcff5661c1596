// The Wi-Fi transfer web server: a single-threaded HTTP/1.0 server that
// serves the transfer page from "<resources>www" and stores uploads (browser
// form posts, or raw bodies marked by a "KEY=" cookie, which can be resumed
// with a Content-Range header) in "<upload parent>RWWifi". A form upload is
// written under a hidden temporary name and takes its own name only once
// whole. Global state, one server per process; every function returns 0 or
// -1 unless it says otherwise. Start and stop are called from one owner
// thread; events and hooks run on the server's thread. Diagnostics go to
// standard error. Starting ignores SIGXFSZ for the process (unless the
// owner handles it), so a file-size limit fails an upload's write instead.
#pragma once

#include <cstdint>
#include <ctime>

// Upload event codes.
enum http_upload_event_code {
    HTTP_UPLOAD_NEW = 0,           // a new file was created for the upload
    HTTP_UPLOAD_RESUMED = 1,       // an existing file was opened to be appended to
    HTTP_UPLOAD_PROGRESS = 2,      // bytes were written (about once a second, or every 2 MiB)
    HTTP_UPLOAD_FINISHED = 3,      // the whole body is stored
    HTTP_UPLOAD_FAILED = 4,        // the client left early, a read failed, or the connection timed out
    HTTP_UPLOAD_WRITE_FAILED = 5,  // a write to the file failed
};

// upload_kind of an event.
enum http_upload_kind {
    HTTP_UPLOAD_RAW = 1,   // the request carried the client cookie
    HTTP_UPLOAD_FORM = 2,  // every other connection
};

// One upload event; valid only during the callback (the same storage is
// overwritten by the next event), so the callback copies what it needs.
struct http_upload_event {
    int32_t event;           // http_upload_event_code
    int32_t conn_id;         // id given when the upload's file was opened (0 when none was)
    char file_name[1024];    // the stored name, NUL-terminated (empty when none)
    uint64_t file_size;      // the expected size (for a resume: stored size + Content-Length)
    uint64_t recv_size;      // body bytes received so far (for a resume: from the stored size)
    int32_t upload_kind;     // http_upload_kind
    void* user_data;         // the pointer given with the callback
};

typedef void (*http_upload_callback)(http_upload_event* event);
// 1 when name (as stored in the upload folder) is a raw upload still to be
// finished, which a Content-Range request may append to; 0 otherwise.
typedef int (*http_resume_hook)(const char* name, void* user_data);
// The server's clock in whole seconds.
typedef time_t (*http_clock)(void);
// Block size and blocks available to the user of folder's volume; 0 or -1.
typedef int (*http_volume_query)(const char* folder, uint64_t* block_size, uint64_t* blocks_available);

// Settings, read by the next start. The listening address is one IPv4
// address (default "127.0.0.1"); ports are tried from first to last
// (default 15642 to 15676), starting at the port last used once one was.
// The server name builds redirect addresses (default: the listening address).
int http_service_set_address(const char* ipv4_address);
int http_service_set_port_range(int first_port, int last_port);
int http_service_set_server_name(const char* name);
// Null restores time(); statvfs() respectively.
void http_service_set_clock(http_clock clock);
void http_service_set_volume_query(http_volume_query query);
// A connection is closed once no byte moved on it, either way, for more than
// seconds (a header block must arrive whole within them); default 60. The
// loop wakes every milliseconds to look for such connections; default 1000.
// 0 or less restores the default.
void http_service_set_request_timeout(int seconds);
void http_service_set_wake_period(int milliseconds);
// Most connections one peer address may hold open at once (default 32);
// the next ones get the 503 answer, so that stalled connections of one
// client never lock the others out. 0 or less restores the default.
void http_service_set_peer_limit(int connections);

// All three are folder paths ending in "/"; the document root is
// resources + "www", the upload folder upload_parent + "RWWifi" (which the
// server does not create). -1 when an argument is null, no port from the
// range can be bound, or the socket or thread cannot be set up.
int http_service_start(const char* log_dir, const char* resource_dir, const char* upload_parent_dir);
// Stops and joins the thread and closes every connection; -1 when not running.
int http_service_stop();
// The port of the last start.
int http_service_get_port();
// Events are dropped while no callback is set; the owner sets it right after start.
void http_service_set_callback(http_upload_callback callback, void* user_data);
// Without a hook no upload is resumed.
void http_service_set_resume_hook(http_resume_hook hook);
