// HTTP data pipe: connection, request, reply header, body pieces, redirects
// and the close. Each step is a socket or timer callback on the kernel thread;
// an operation is always the last thing a step issues, and the pipe is freed
// only once no socket operation or timer of it is pending.
#include "kernel/pipes/dk_http_pipe.h"

#include <strings.h>
#include <sys/socket.h>

#include <cstring>

#include "kernel/data/dk_file_info.h"
#include "kernel/pipes/dk_pipe_interface.h"
#include "kernel/pipes/dk_socket_proxy.h"
#include "kernel/pipes/dk_tls.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_debug_log.h"
#include "platform/zs_memory.h"
#include "platform/zs_network.h"
#include "kernel/data/dk_data_buffer.h"
#include "kernel/data/dk_data_manager.h"
#include "platform/zs_result.h"
#include "platform/zs_settings.h"
#include "platform/zs_thread.h"

namespace {

// All ones stands for an open end in byte positions; as a start it tells the request builder to
// write no Range line.
constexpr uint64_t kAll = ~0ull;
// The unit-count counterpart of kAll: a range with this count runs to an end that is not known
// yet.
constexpr uint32_t kAll32 = 0xFFFFFFFFu;
// One byte stays free because on_header_read writes a NUL at text[length]; with the room filled
// completely that NUL lands on the buffer's last byte.
constexpr uint32_t kHeaderRoom = DK_HTTP_BUFFER_SIZE - 1;
// Read size used only while no read_block_size callback is installed.
constexpr uint32_t kDefaultBlock = 262144;
constexpr uint32_t kWap403Limit = 32;

// Null outside module init and uninit. Allocation and release both test this pointer to choose
// between slab and heap, so it must not change while a pipe is alive.
zs_slab* g_pipe_slab = nullptr;
// Pipes waiting for a receive buffer, first come first: each buffer given
// back to the pool lets the next one try at once instead of at its retry
// timer (which stays as the fallback).
DK_HTTP_PIPE* g_buffer_waiters = nullptr;
// Caps how many waiters one wake may try, so a single returned buffer does not stir the whole
// queue.
uint32_t g_buffers_returned = 0;  // given back since the last wake
// Keeps at most one wake posted; buffers returned in the meantime only raise the counter.
bool g_wake_posted = false;
zs_slab* g_buffer_slab = nullptr;
// Upper bound, in units, of one received piece. The same number decides in after_deliver when a
// pipe asks for more ranges ahead of time.
uint32_t g_receive_ranges = 1;
// Goes up for a 403 that is a gateway page and back to zero on any status other than 403.
uint32_t g_wap_403 = 0;
uint32_t g_live = 0;      // pipes allocated and not yet freed  // WAP-gateway 403 pages in a row, process-wide
// Empty until the task layer installs its callbacks, so each use tests the pointer it is about to
// call.
DK_HTTP_PIPE_TASK_OPS g_task = {};

int pipe_create_op(DK_DATA_MANAGER* owner, DK_RESOURCE* resource, DK_DATA_PIPE** out) {
    return dk_http_pipe_create(owner, resource, out);
}
// The last argument is dropped; dk_http_pipe_change_ranges reads the cancel request from the pipe
// head's cancel field.
int pipe_change_op(DK_DATA_PIPE* pipe, const zs_range* range, int) { return dk_http_pipe_change_ranges(pipe, range); }
const DK_PIPE_OPS g_ops = {pipe_create_op, dk_http_pipe_open, dk_http_pipe_close, pipe_change_op,
                           dk_http_pipe_update_speed};

// The cast back from the common head needs head to be the first member of DK_HTTP_PIPE. Null or a
// pipe of another type gives null, which the public entry points turn into an error or an early
// return.
DK_HTTP_PIPE* as_http(DK_DATA_PIPE* pipe) {
    return pipe != nullptr && pipe->type == DK_PIPE_HTTP ? reinterpret_cast<DK_HTTP_PIPE*>(pipe) : nullptr;
}

uint32_t unit() { return zs_get_data_unit_size(); }

// In the order of dk_http_state, from DK_HTTP_IDLE.
const char* const kStateNames[] = {
    "IDLE", "RECONNECT_WAIT", "CONNECTING", "CONNECTED", "SENDING", "HEADER", "RESEND",
    "RECEIVING", "WAIT_BUFFER", "NEXT_REQUEST", "RANGE_DONE", "CLOSING", "RECONNECT",
};
static_assert(sizeof kStateNames / sizeof kStateNames[0] == DK_HTTP_STATE_COUNT, "a name for every HTTP state");

// The only place the pipe's phase changes.
void set_state(DK_HTTP_PIPE* p, int32_t state) {
#ifndef NDEBUG
    // Setting the state it already has is legal and leaves no log line.
    if (p->http_state != state)
        zs_debug_log("http pipe %p %s -> %s", static_cast<void*>(p), dk_http_state_name(p->http_state),
                     dk_http_state_name(state));
#endif
    p->http_state = state;
}

uint32_t now_ms() {
    uint32_t t = 0;
    zs_time_ms(&t);
    return t;
}

bool on_wap() { return (zs_get_network_type() & DK_HTTP_WAP_GATEWAY) != 0; }

// A standalone transfer has no task, so callers have to cope with null.
DK_TASK* task_of(DK_HTTP_PIPE* p) { return p->transfer_id != 0 ? nullptr : dk_data_pipe_get_task(&p->head); }

uint64_t min64(uint64_t a, uint64_t b) { return a < b ? a : b; }

// The file size: the server's, else the task's (0 while unknown).
uint64_t file_size(DK_HTTP_PIPE* p) {
    // The server's size wins over the task's as soon as one is recorded, even while the task has
    // not accepted it yet (see offer_size).
    if (p->resource->server_file_size != 0) return p->resource->server_file_size;
    return dk_data_pipe_get_file_size(&p->head);
}

zs_url_object* current_url(DK_HTTP_PIPE* p) {
    // While redirected is set, connecting, the TLS choice and the request all use the redirect
    // target. It can be null, which callers test for.
    if (p->redirected) return dk_http_resource_get_redirect_url(p->resource);
    return dk_http_resource_get_url(p->resource);
}

// Cookies (and the device cookie) go only to the resource's own host, and
// never from an https origin to a plain http target.
bool cookie_allowed(DK_HTTP_PIPE* p) {
    // The answer depends on the redirected flag of the moment; follow_location flips that flag
    // briefly to ask about a target it has not switched to yet.
    if (!p->redirected) return true;
    zs_url_object* target = dk_http_resource_get_redirect_url(p->resource);
    const zs_url_object* base = &p->resource->url;
    if (target == nullptr) return true;
    // Host names compare without case, but the port must match too: a redirect from port 80 to
    // port 8080 of the same host loses the cookie.
    if (strcasecmp(target->host, base->host) != 0 || target->port != base->port) return false;
    // Matters when host and port are equal and only the scheme drops, such as https on 8443
    // redirecting to http on 8443.
    return !(base->type == ZS_URL_HTTPS && target->type != ZS_URL_HTTPS);
}

uint32_t read_block() {
    if (g_task.read_block_size == nullptr) return kDefaultBlock;
    const uint32_t b = g_task.read_block_size();
    // read_more takes the minimum of this value, the bytes left in the request and the room in the
    // buffer, so the huge value simply drops out.
    return b != 0 ? b : UINT32_MAX;  // no limit: the buffer's room
}

const char* find_bytes(const char* hay, uint32_t n, const char* needle) {
    const uint32_t m = static_cast<uint32_t>(strlen(needle));
    // The length bounds the search, so the data needs no NUL. Adding m on the left keeps the test
    // right when the needle is longer than the data; n - m would wrap around.
    for (uint32_t i = 0; i + m <= n; ++i)
        if (memcmp(hay + i, needle, m) == 0) return hay + i;
    return nullptr;
}

bool looks_like_html(const char* data, uint32_t n) {
    if (data == nullptr) return false;
    // Only the beginning is searched, so a marker deeper inside a real file does not count. The
    // match is case-sensitive and limited to the spellings below.
    if (n > DK_HTTP_HTML_PROBE) n = DK_HTTP_HTML_PROBE;
    return find_bytes(data, n, "<!DOCTYPE HTML") || find_bytes(data, n, "<!DOCTYPE html") ||
           find_bytes(data, n, "<html>\r\n<head>\r\n");
}

// --- connection layer: plain proxy calls or the TLS session ---------------

void on_connect(int result, uint32_t pending, void* user);
void on_sent(int result, uint32_t pending, char* buffer, uint32_t bytes, void* user);

int io_send(DK_HTTP_PIPE* p, const char* b, uint32_t n, dk_proxy_io_callback cb) {
    // A TLS session takes precedence over the plain calls. Without one, standalone transfers use
    // the proxy's direct calls and task pipes the ordinary ones.
    if (p->tls) return dk_tls_send(p->tls, b, n, cb, p);
    return p->transfer_id ? dk_socket_proxy_send_direct(p->sock, b, n, cb, p) : dk_socket_proxy_send(p->sock, b, n, cb, p);
}

// partial is 1 where the number of bytes to come is unknown: the reply header, chunk size lines
// and a body without Content-Length. Bodies of known length and chunk data pass 0.
int io_recv(DK_HTTP_PIPE* p, char* b, uint32_t n, int partial, dk_proxy_io_callback cb) {
    if (p->tls) return dk_tls_recv(p->tls, b, n, partial, cb, p);
    if (p->transfer_id)
        return partial ? dk_socket_proxy_recv_partial_direct(p->sock, b, n, cb, p)
                       : dk_socket_proxy_recv_direct(p->sock, b, n, cb, p);
    return partial ? dk_socket_proxy_recv_partial(p->sock, b, n, cb, p) : dk_socket_proxy_recv(p->sock, b, n, cb, p);
}

// Counts operations on the socket as well as those the TLS layer has deferred. close_socket
// destroys nothing until the sum is zero, because each pending operation still holds the pipe as
// its user pointer.
uint32_t io_pending(DK_HTTP_PIPE* p) {
    uint32_t count = 0;
    if (p->sock != 0) dk_socket_proxy_peek_op_count(p->sock, ZS_DEVICE_TCP, &count);
    return count + dk_tls_deferred_count(p->tls);
}

// Both layers have to be cancelled, or a deferred TLS operation would keep io_pending above zero
// and the close would never finish.
void io_cancel(DK_HTTP_PIPE* p) {
    if (p->sock != 0) dk_socket_proxy_cancel(p->sock, ZS_DEVICE_TCP);
    dk_tls_cancel_deferred(p->tls);
}

// --- buffers and resets -----------------------------------------------------

void free_leftover(DK_HTTP_PIPE* p) {
    // The byte count is cleared with the buffer because process_body looks at the count alone to
    // decide whether there is something to consume.
    if (p->leftover) dk_http_buffer_free(p->leftover);
    p->leftover = nullptr;
    p->leftover_bytes = 0;
}

// Pointers such as location, cookie and body lead into the header record or its text, so they must
// be used before this call.
void reset_header(DK_HTTP_PIPE* p) { dk_http_response_reset(&p->reply); }

// Only the flag goes; the redirect URL stays with the resource, where dk_http_pipe_expects_binary
// still looks at its suffix.
void drop_redirect(DK_HTTP_PIPE* p) { p->redirected = 0; }

void list_buffer_waiter(DK_HTTP_PIPE* p) {
    // Linking a pipe twice would tie the list into a loop, so the flag guards it.
    if (p->buffer_listed) return;
    // Walks to the tail, which gives the first-come order that wake_buffer_waiters relies on when
    // it takes the head.
    DK_HTTP_PIPE** at = &g_buffer_waiters;
    while (*at) at = &(*at)->buffer_next;
    *at = p;
    p->buffer_next = nullptr;
    p->buffer_listed = 1;
}

void unlist_buffer_waiter(DK_HTTP_PIPE* p) {
    // May be called for a pipe that is not listed, as free_pipe and the buffer timer do.
    if (!p->buffer_listed) return;
    for (DK_HTTP_PIPE** at = &g_buffer_waiters; *at; at = &(*at)->buffer_next) {
        if (*at == p) {
            *at = p->buffer_next;
            break;
        }
    }
    p->buffer_next = nullptr;
    p->buffer_listed = 0;
}

int process_body(DK_HTTP_PIPE* p);
void fail_in_step(DK_HTTP_PIPE* p, int code);

// Posted after buffers came back: as many waiting pipes as buffers came back
// try again now. The retry timer of a woken pipe keeps running, void
// (buffer_woken) unless the pipe waits again before it fires.
void wake_buffer_waiters(void*) {
    // Flag and counter are taken over before any pipe runs: process_body can itself give buffers
    // back, and those must be able to post the next wake.
    g_wake_posted = false;
    uint32_t returned = g_buffers_returned;
    g_buffers_returned = 0;
    // With two buffers returned and pipes A, B and C waiting, A and B try and C stays listed. A
    // pipe that again finds no buffer goes to the tail, and the falling count still ends the loop.
    while (g_buffer_waiters && returned > 0) {
        DK_HTTP_PIPE* p = g_buffer_waiters;
        unlist_buffer_waiter(p);
        // A listed pipe that no longer waits leaves the list without using up one of the returned
        // buffers.
        if (!p->buffer_timer || p->closing || p->http_state != DK_HTTP_WAIT_BUFFER) continue;
        --returned;
        // Voids the retry timer that is still running; get_buffer clears the mark if the pipe has
        // to wait again.
        p->buffer_woken = 1;
        // Must come before process_body: read_more does nothing outside this state, and a state of
        // WAIT_BUFFER afterwards has to mean a new wait.
        set_state(p, DK_HTTP_RECEIVING);  // the head's flag stays up until a buffer is had
        fail_in_step(p, process_body(p));
    }
}

void buffer_returned() {
    // With nobody waiting, returns are not counted, so a later waiter is not woken for a buffer
    // that came back earlier.
    if (!g_buffer_waiters) return;
    ++g_buffers_returned;
    // The waiters run from a posted function, so process_body does not run inside the code that is
    // giving a buffer back. If posting fails, the retry timers still cover the waiters.
    if (!g_wake_posted && zs_post_function(wake_buffer_waiters, nullptr) == 0) g_wake_posted = true;
}

void free_pipe(DK_HTTP_PIPE* p) {
    // Comes first so that the global waiter list does not keep a pointer to freed memory.
    unlist_buffer_waiter(p);
    // Has to precede dk_data_pipe_uninit, since the receive buffer is given back through the
    // pipe's head.
    dk_http_pipe_reset_body(p);
    if (p->orphan_buffer) zs_free(p->orphan_buffer);
    p->orphan_buffer = nullptr;
    reset_header(p);
    if (p->request) zs_free(p->request);
    p->request = nullptr;
    dk_data_pipe_uninit(&p->head);
    --g_live;
    // The pipe is gone after this. A caller that can reach this point through a close must return
    // without touching p.
    if (g_pipe_slab) zs_slab_free(g_pipe_slab, p);
    else zs_free(p);
}

int start_timer(DK_HTTP_PIPE* p, uint32_t ms, zs_op_callback cb, uint32_t* id) {
    // The pipe is the timer's user data and the id goes into a pipe field. A nonzero field means a
    // timer is pending, so every timer callback clears its field first.
    return zs_start_timer(cb, 1, ms, 0, p, id);
}

int connect_pipe(DK_HTTP_PIPE* p);
int send_request(DK_HTTP_PIPE* p);
int process_body(DK_HTTP_PIPE* p);
int continue_pipe(DK_HTTP_PIPE* p);
int close_socket(DK_HTTP_PIPE* p);
int read_more(DK_HTTP_PIPE* p);

// A server's answer that asking again cannot change: the resource is given up
// rather than retried.
bool is_final_answer(int code) {
    // The verdict has two effects: connect_failed does not try again, and dk_http_pipe_fail marks
    // the resource as given up. Plain HTTP status codes appear here because handle_status returns
    // them as error codes.
    switch (code) {
    case 401:
    case 403:
    case 404:
    case 410:
    case DK_HTTP_ERR_BAD_REPLY:
    case DK_HTTP_ERR_TO_FTP:
    case DK_HTTP_ERR_REDIRECT_LIMIT:
    case DK_HTTP_UNSAFE_TEXT:
    case DK_TLS_CERT_REFUSED:
    case DK_ERR_FILE_TOO_BIG:
        return true;
    default:
        return false;
    }
}

// Failure inside a callback: record it (the connect manager closes the pipe).
void fail_in_step(DK_HTTP_PIPE* p, int code) {
    // Zero passes through, so step results can be handed in directly. Once the pipe has failed, a
    // later error from the same step does not replace the first one.
    if (code != 0 && p->http_state != DK_HTTP_FAILED) dk_http_pipe_fail(p, code);
}

// --- closing ------------------------------------------------------------------

void socket_gone(DK_HTTP_PIPE* p) {
    // Every close ends here, and what follows depends on who wanted it: a pipe being closed is
    // freed, a failed one stays failed, and one with work left connects again.
    p->connected = 0;
    p->head.state_time = 0;
    p->sock = 0;
    const bool failed = p->http_state == DK_HTTP_FAILED;
    if (p->closing) {
        // Needed before the close call, which refuses a pipe in state CLOSING. With connected and
        // sock already zero, the call then runs through to free_pipe.
        set_state(p, DK_HTTP_IDLE);
        dk_http_pipe_close(&p->head);
        return;
    }
    // The failed state is kept for the owner to see; connecting again here would hide it.
    if (failed) return;
    set_state(p, DK_HTTP_IDLE);
    // Ranges left to fetch, a redirect target or a new path encoding each justify another
    // connection. Otherwise the pipe stays idle until it is given a range.
    if (dk_data_pipe_download_range_count(&p->head) > 0 || p->redirected || p->reencode) {
        int r = connect_pipe(p);
        fail_in_step(p, r);
    }
}

// May run several times for one close: first to cancel what is pending, then from the callback of
// each cancelled operation, until the count is zero and the socket really closes.
int close_socket(DK_HTTP_PIPE* p) {
    // Without a socket there is nothing to wait for, so the outcome is decided at once.
    if (p->sock == 0 && p->http_state != DK_HTTP_CONNECTING) {
        socket_gone(p);
        return 0;
    }
    if (io_pending(p) > 0) {
        // A failed pipe keeps its state, because socket_gone reads it to tell that no reconnect is
        // wanted.
        if (p->http_state != DK_HTTP_FAILED) set_state(p, DK_HTTP_CLOSING);
        io_cancel(p);  // every cancelled operation comes back here
        return 0;
    }
    // The session works on top of the socket, so it goes first.
    if (p->tls) dk_tls_session_destroy(p->tls);
    p->tls = nullptr;
    int r = p->sock != 0 ? dk_socket_proxy_close(p->sock) : 0;
    p->sock = 0;
    // Recorded before socket_gone, which then sees a failed pipe and does not reconnect. While the
    // pipe is closing, the error no longer interests anyone.
    if (r != 0 && !p->closing) {
        fail_in_step(p, r);
    }
    // May free the pipe or start a new connection, so nothing after it may use p.
    socket_gone(p);
    return 0;
}

// A callback that finds the pipe closing or cancelled hands over to the close.
bool closing_step(DK_HTTP_PIPE* p, int result) {
    // The state is tested too because an operation can finish normally after its cancellation was
    // requested. When this returns true the pipe may already be freed, so the callback has to
    // return at once.
    if (result == ZS_RESULT_CANCEL || p->closing || p->http_state == DK_HTTP_CLOSING) {
        close_socket(p);
        return true;
    }
    return false;
}

// --- connecting -----------------------------------------------------------------

int on_reconnect_timer(zs_device_op* op, int result, int, uint32_t, uint32_t) {
    DK_HTTP_PIPE* p = static_cast<DK_HTTP_PIPE*>(op->user_data);
    // Cleared before the close call, which would otherwise try to cancel a timer that has already
    // fired.
    p->reconnect_timer = 0;
    if (result == ZS_RESULT_CANCEL || p->closing) {
        // The close stopped to wait for this cancellation and goes on from here.
        if (p->closing) dk_http_pipe_close(&p->head);
        return 0;
    }
    // Counted as the attempt starts; connect_failed compares the number with reconnect_limit.
    ++p->reconnect_count;
    fail_in_step(p, connect_pipe(p));
    return 0;
}

void connect_failed(DK_HTTP_PIPE* p, int result) {
    // Session and socket are dropped even when another attempt follows, since connect_pipe creates
    // a socket only while sock is 0.
    if (p->tls) dk_tls_session_destroy(p->tls);
    p->tls = nullptr;
    if (p->sock != 0) dk_socket_proxy_close(p->sock);
    p->sock = 0;
    // The limit is 0 for task pipes, which therefore fail on the first error; standalone transfers
    // get DK_HTTP_STANDALONE_RECONNECTS attempts. A final answer such as a refused certificate
    // ends the attempts at once.
    if (p->reconnect_count < p->reconnect_limit && !is_final_answer(result)) {
        set_state(p, DK_HTTP_RECONNECT_WAIT);
        int r = start_timer(p, DK_HTTP_RECONNECT_DELAY_MS, on_reconnect_timer, &p->reconnect_timer);
        if (r != 0) fail_in_step(p, r);
        return;
    }
    fail_in_step(p, result);
}

void connected(DK_HTTP_PIPE* p) {
    // State and flags must be in place before ranges are asked for: dk_http_pipe_change_ranges
    // sends the request at once only if it finds a connected pipe in state CONNECTED.
    p->head.state = DK_PIPE_STATE_DOWNLOADING;
    p->connected = 1;
    p->head.state_time = now_ms();
    set_state(p, DK_HTTP_CONNECTED);
    const uint64_t size = file_size(p);
    if (dk_data_pipe_available_range_count(&p->head) == 0) {
        // With the size unknown, the server is taken to offer everything from unit 0 to an open
        // end; take_whole_file replaces this range once the size is known.
        zs_range all = {0, size ? static_cast<uint32_t>(zs_bytes_to_units(size)) : kAll32};
        dk_data_pipe_add_available_range(&p->head, &all);
    }
    if (dk_data_pipe_download_range_count(&p->head) == 0) {
        // A task pipe asks its dispatcher even while the size is unknown: one
        // pipe of the task fetches the file from its start and the others wait
        // for the size, so that no two connections stream the same bytes. A
        // standalone transfer has no dispatcher and takes the whole file.
        if (size != 0 || task_of(p) != nullptr) {
            dk_data_pipe_request_ranges(&p->head);
        } else {
            zs_range all = {0, kAll32};
            int r = dk_http_pipe_change_ranges(&p->head, &all);
            fail_in_step(p, r);
        }
        return;
    }
    // Ranges are already there after a reconnect or when they were set before opening, so the
    // request goes out directly.
    fail_in_step(p, send_request(p));
}

void on_tls_ready(int result, uint32_t, void* user) {
    DK_HTTP_PIPE* p = static_cast<DK_HTTP_PIPE*>(user);
    if (result == ZS_RESULT_CANCEL || p->closing) {
        close_socket(p);
        return;
    }
    // Nothing has been sent yet, so a failed handshake is handled like a failed connection and may
    // be retried.
    if (result != 0) return connect_failed(p, result);
    connected(p);
}

void on_connect(int result, uint32_t, void* user) {
    DK_HTTP_PIPE* p = static_cast<DK_HTTP_PIPE*>(user);
    if (result == ZS_RESULT_CANCEL || p->closing) {
        close_socket(p);
        return;
    }
    if (result != 0) return connect_failed(p, result);
    // The scheme of the redirect target counts here, so a redirect can switch TLS on or off
    // between two connections of one pipe.
    zs_url_object* url = current_url(p);
    if (url != nullptr && url->type == ZS_URL_HTTPS) {
        int r = dk_tls_session_create(&p->tls, p->sock, url->host, p->transfer_id != 0);
        if (r == 0) r = dk_tls_handshake(p->tls, on_tls_ready, p);
        // Also covers a session that was created but could not start its handshake; connect_failed
        // destroys it.
        if (r != 0) connect_failed(p, r);
        return;
    }
    connected(p);
}

int connect_pipe(DK_HTTP_PIPE* p) {
    zs_url_object* url = current_url(p);
    // Tested again here although creation checks the resource's URL, because a redirect target
    // comes from the server.
    if (url == nullptr || url->host[0] == '\0') return DK_ERR_HTTP_RESOURCE_REFUSED;
    if (url->type != ZS_URL_HTTP && url->type != ZS_URL_HTTPS) return DK_ERR_HTTP_RESOURCE_REFUSED;
    if (p->sock == 0) {
        int32_t sock = -1;
        int r = dk_socket_proxy_create(&sock, SOCK_STREAM);
        if (r != 0) return r;
        if (sock <= 0) return 0;
        p->sock = sock;
    }
    // The last-data time restarts with each connection, so silence before the connection does not
    // count against the new one.
    p->head.last_data_time = DK_PIPE_NO_DATA_TIME;
    p->head.state = DK_PIPE_STATE_CONNECTING;
    // Set before the connect call so that a close arriving from now on sees an attempt under way.
    set_state(p, DK_HTTP_CONNECTING);
    int r = dk_socket_proxy_connect_host(p->sock, url->host, static_cast<uint16_t>(url->port), on_connect, p);
    if (r != 0) {
        // connect_failed is not called on this path, so the socket is dropped here to let a later
        // attempt start with a fresh one.
        dk_socket_proxy_close(p->sock);
        p->sock = 0;
    }
    return r;
}

int reconnect(DK_HTTP_PIPE* p) {
    // Refused when socket_gone would have no reason to connect again, or when the pipe has already
    // failed.
    if ((dk_data_pipe_download_range_count(&p->head) == 0 && !p->redirected) ||
        p->head.state == DK_PIPE_STATE_FAILED)
        return DK_HTTP_ERR_PROTOCOL;
    set_state(p, DK_HTTP_IDLE);
    // The close may take several callbacks. The remaining range or the redirect flag is what makes
    // socket_gone call connect_pipe at the end.
    if (p->connected || p->sock != 0) return close_socket(p);  // connects again once closed
    return connect_pipe(p);
}

// --- the request ---------------------------------------------------------------

int compute_request(DK_HTTP_PIPE* p) {
    // Turns the first download range into byte positions. With a unit of 16,384 bytes, range {4,
    // 10} in a larger file of a server that takes ranges starts at 65,536, has 163,840 bytes and
    // ends at 229,376, exclusive.
    zs_range r = {};
    dk_data_pipe_get_first_download_range(&p->head, &r);
    // An empty range list shows up as num 0.
    if (r.num == 0) return DK_HTTP_ERR_BAD_RANGE;
    const uint64_t size = file_size(p);
    const uint64_t start = uint64_t(r.index) * unit();
    if (size != 0 && start >= size) return DK_HTTP_ERR_BAD_RANGE;
    const uint64_t length = zs_range_to_length(&r, size);
    p->requested = length;
    p->received = 0;
    // A range that reaches the end of the file, or a file of unknown size, is asked for with an
    // open end.
    uint64_t end = (size != 0 && start + length < size) ? start + length : kAll;
    if (r.index == 0 && r.num == kAll32) end = kAll;
    // A server without ranges sends on to the end whatever is asked. Only the end opens here;
    // requested still counts just the bytes this range needs.
    if (!p->resource->ranges) end = kAll;
    // A task pipe asks for at most DK_HTTP_MAX_REQUEST_BYTES at a time and goes
    // on with the next request on the same connection: when the dispatcher
    // gives part of its range to another pipe, what the server already sent
    // past the cut is bounded by one request instead of the whole range.
    if (p->transfer_id == 0 && size != 0 && p->resource->ranges && end != kAll &&
        end - start > DK_HTTP_MAX_REQUEST_BYTES) {
        end = start + DK_HTTP_MAX_REQUEST_BYTES;
        p->requested = min64(p->requested, end - start);
    }
    // The gateway cap applies to open ends too. With the default of 18 units of 16,384 bytes, one
    // request brings at most 294,912 bytes, and a setting of zero or less falls back to 18.
    if (on_wap()) {
        int cap_units = 18;
        zs_settings_get_int("system.max_cmwap_range", &cap_units);
        const uint64_t cap = uint64_t(cap_units > 0 ? cap_units : 18) * unit();
        if (end == kAll || end - start > cap) {
            end = start + cap;
            if (size != 0 && end > size) end = size;
        }
        // requested must not exceed what the shortened request can bring, or the pipe would wait
        // for bytes that do not come.
        p->requested = min64(p->requested, end - start);
    }
    p->request_start_unit = r.index;
    p->request_unit_count = r.num;
    // Start and end survive dk_http_pipe_reset_body, which lets the reply handling compare the
    // answer with what was asked.
    p->request_start = start;
    p->request_end = end;
    // The first piece is cut from the front of the range: with a limit of 5 units, a range of 12
    // starts with a piece of 5.
    zs_range current = {r.index, r.num < g_receive_ranges ? r.num : g_receive_ranges};
    dk_data_pipe_set_downloading_range(&p->head, &current);
    return 0;
}

// Removes the device cookie line of a standalone request that left its host.
void strip_cookie_line(DK_HTTP_PIPE* p) {
    // Needed because the request builder writes the device cookie into every standalone request,
    // even when it is given no resource cookie.
    char* text = p->request;
    const char* found = find_bytes(text, p->request_length, "\r\nCookie: ");
    if (found == nullptr) return;
    // Steps over the line end found in front, which belongs to the previous line and stays.
    char* line = const_cast<char*>(found) + 2;
    const char* end = find_bytes(line, static_cast<uint32_t>(p->request_length - (line - text)), "\r\n");
    if (end == nullptr) return;
    // Covers the line with its own CR LF. In "A\r\nCookie: x\r\n\r\n" (16 bytes) the line starts
    // at 3, the cut is 11, two bytes move down and "A\r\n\r\n" (5 bytes) remains.
    const uint32_t cut = static_cast<uint32_t>(end + 2 - line);
    // Everything behind the line moves, including a POST body that follows the head.
    memmove(line, line + cut, p->request_length - (line - text) - cut);
    p->request_length -= cut;
}

int send_request(DK_HTTP_PIPE* p) {
    zs_url_object* url = current_url(p);
    if (url == nullptr) return DK_ERR_HTTP_RESOURCE_REFUSED;
    const char* path = url->full_path;
    const int path_len = static_cast<int>(strlen(url->full_path));
    // The server refused the last form of the path, so the next encoding after url_code is tried.
    // The flag is used up here; another refusal sets it again.
    if (p->reencode) {
        p->reencode = 0;
        uint32_t code = p->url_code;
        int r = zs_get_next_url_code(url->full_path, path_len, p->path_buffer, sizeof p->path_buffer, &code);
        if (r != 0) {
            zs_range first = {};
            dk_data_pipe_get_first_download_range(&p->head, &first);
            // With no encoding left, only a pipe at the start of the file gets one more try with
            // the plain path. The NONE_LEFT mark makes continue_pipe give up if that is refused
            // too.
            if (first.index != 0) return r;
            p->url_code = ZS_URL_PATH_NONE_LEFT;
        } else {
            p->url_code = code;
            path = p->path_buffer;
        }
    } else if (!p->redirected && url->path_code >= 1 && url->path_code <= 8) {
        int r = zs_convert_url_code(url->full_path, path_len, p->path_buffer, sizeof p->path_buffer, url->path_code);
        if (r != 0) return r;
        path = p->path_buffer;
    }
    // Checked after conversion, because the encoded path can be longer than the original.
    if (strlen(path) >= DK_HTTP_MAX_PATH) return DK_HTTP_ERR_PATH_LONG;
    int r = compute_request(p);
    if (r != 0) return r;
    uint64_t start = p->request_start;
    // A whole file from byte 0 needs no Range line, so the start becomes all ones. After the
    // encodings have run out the start stays 0 and the request differs from the earlier ones.
    if (start == 0 && p->request_end == kAll && p->url_code != ZS_URL_PATH_NONE_LEFT) start = kAll;
    const bool cookies = cookie_allowed(p);
    const char* cookie = cookies ? dk_http_resource_get_cookie(p->resource) : nullptr;
    r = dk_http_build_request(&p->request, &p->request_capacity, path, dk_http_resource_get_referer(p->resource),
                              url->host, static_cast<uint32_t>(url->port), url->user, url->password, cookie, start,
                              p->request_end, p->transfer_id != 0, p->post, p->post_body, p->post_body_length,
                              &p->request_length, p->resource->accept_gzip, p->resource->send_gzip,
                              p->resource->post_length);
    if (r != 0) return r;
    // A task pipe needs no such step, since passing no cookie is enough there.
    if (!cookies && p->transfer_id != 0) strip_cookie_line(p);
    set_state(p, DK_HTTP_SENDING);
    p->head.last_data_time = now_ms();
    return io_send(p, p->request, p->request_length, on_sent);
}

// --- the reply header ------------------------------------------------------------

void on_header_read(int result, uint32_t pending, char* buffer, uint32_t bytes, void* user);

int read_header(DK_HTTP_PIPE* p) {
    DK_HTTP_RESPONSE_HEADER* h = &p->reply;
    // Appends behind what has arrived so far, as a header can take several reads. The room shrinks
    // with each one, and on_header_read makes sure it is not zero.
    return io_recv(p, h->text + h->length, kHeaderRoom - h->length, 1, on_header_read);
}

void on_sent(int result, uint32_t, char*, uint32_t bytes, void* user) {
    DK_HTTP_PIPE* p = static_cast<DK_HTTP_PIPE*>(user);
    if (closing_step(p, result)) return;
    if (result != 0) return fail_in_step(p, result);
    // A standalone POST loops through this callback piece by piece until next_body gives length 0.
    // The first report covers the head and the first piece together, because they went out as one
    // text.
    if (p->post && p->transfer_id != 0 && p->client) {
        if (p->client->body_sent) p->client->body_sent(p, bytes);
        const uint8_t* body = nullptr;
        uint32_t length = 0;
        if (p->client->next_body) {
            int r = p->client->next_body(p, &body, &length);
            if (r != 0) return fail_in_step(p, r);
        }
        if (length > 0) {
            set_state(p, DK_HTTP_SENDING);
            fail_in_step(p, io_send(p, reinterpret_cast<const char*>(body), length, on_sent));
            return;
        }
    }
    set_state(p, DK_HTTP_HEADER);
    // compute_request set these three for the request just sent, and dk_http_pipe_reset_body
    // clears them, so they are carried across the reset.
    const uint64_t requested = p->requested;
    const uint32_t start_unit = p->request_start_unit, unit_count = p->request_unit_count;
    reset_header(p);
    dk_http_pipe_reset_body(p);
    p->requested = requested;
    p->request_start_unit = start_unit;
    p->request_unit_count = unit_count;
    char* text = nullptr;
    int r = dk_http_buffer_alloc(&text);
    if (r != 0) return fail_in_step(p, r);
    // Keeps the text NUL-terminated from the start, as the header record requires.
    memset(text, 0, DK_HTTP_BUFFER_SIZE);
    p->reply.text = text;
    p->reply.capacity = DK_HTTP_BUFFER_SIZE;
    // Tells dk_http_response_reset where the buffer belongs, so the header record owns it from
    // here on.
    p->reply.text_slab = g_buffer_slab;
    fail_in_step(p, read_header(p));
}

int set_file_size(DK_HTTP_PIPE* p, uint64_t size);
int handle_status(DK_HTTP_PIPE* p);

void on_header_read(int result, uint32_t, char*, uint32_t bytes, void* user) {
    DK_HTTP_PIPE* p = static_cast<DK_HTTP_PIPE*>(user);
    if (closing_step(p, result)) return;
    DK_HTTP_RESPONSE_HEADER* h = &p->reply;
    if (bytes > 0) {
        h->length += bytes;
        // In bounds because read_header never asks for more than kHeaderRoom in all.
        h->text[h->length] = '\0';
        p->total_bytes += bytes;
        p->head.last_data_time = now_ms();
    }
    if (result == ZS_ERR_PEER_CLOSED) {
        // A gateway that closes without a byte after the repeated request gets a new connection.
        // Any other close before the header is complete is an error.
        if (p->resent && on_wap() && h->length == 0) {
            set_state(p, DK_HTTP_RECONNECT);
            return fail_in_step(p, continue_pipe(p));
        }
        return fail_in_step(p, ZS_ERR_PEER_CLOSED);
    }
    if (result != 0) return fail_in_step(p, result);
    int r = dk_http_parse_response(h);
    if (r == DK_HTTP_HEADER_INCOMPLETE) {
        // Makes room for more by dropping text that is no longer needed. A buffer still full
        // afterwards cannot take the rest of the header, so the reply is rejected.
        dk_http_response_discard_prefix(h);
        if (h->length >= kHeaderRoom) return fail_in_step(p, DK_HTTP_ERR_PROTOCOL);
        return fail_in_step(p, read_header(p));
    }
    if (r != 0) return fail_in_step(p, r);
    // Set before handle_status, which reports a different course (resend, redirect, new encoding)
    // by changing it; the test after the call depends on that.
    set_state(p, DK_HTTP_RECEIVING);
    p->resent = 0;
    r = handle_status(p);
    if (r != 0) {
        // On failure the client gets the error code. For several statuses the header record has
        // already been reset by then.
        if (p->client && p->client->on_header) p->client->on_header(p, h, r);
        return fail_in_step(p, r);
    }
    if (p->http_state != DK_HTTP_RECEIVING) return fail_in_step(p, continue_pipe(p));
    // While the size is waiting to be accepted the body rests; on_size_timer picks it up again.
    if (!p->waiting_size) fail_in_step(p, process_body(p));
}

int follow_location(DK_HTTP_PIPE* p) {
    DK_HTTP_RESPONSE_HEADER* h = &p->reply;
    if (h->location == nullptr || h->location_len == 0) return DK_ERR_HTTP_BAD_REDIRECT;
    // Counts hops in a row; handle_ok clears the counter when a real reply arrives. Exactly
    // DK_HTTP_MAX_REDIRECTS hops pass and the next one fails.
    if (++p->redirect_count > DK_HTTP_MAX_REDIRECTS) return DK_HTTP_ERR_REDIRECT_LIMIT;
    // The cookie a redirect reply sets belongs to the host that answered.
    const bool replier_is_home = cookie_allowed(p);
    // Replaces the stored target, so the question whether the answering host is the resource's own
    // had to be settled before.
    int r = dk_http_resource_set_redirect(p->resource, h->location, h->location_len);
    if (r != 0) return r;
    zs_url_object* target = dk_http_resource_get_redirect_url(p->resource);
    if (target->type != ZS_URL_FTP) {
        const uint32_t was = p->redirected;
        // The flag is raised only to let cookie_allowed judge the new target, then restored,
        // because the switch is not made yet.
        p->redirected = 1;
        const bool target_is_home = cookie_allowed(p);
        p->redirected = was;
        // The cookie is kept only if both the host that set it and the next target are the
        // resource's own.
        if (h->cookie_len > 0 && h->cookie != nullptr && replier_is_home && target_is_home)
            dk_http_resource_set_cookie(p->resource, h->cookie, h->cookie_len);
        // Location and cookie point into the header record, so the reset has to wait until both
        // have been used.
        reset_header(p);
        dk_http_pipe_reset_body(p);
        p->redirected = 1;
        // IDLE together with the redirect flag makes continue_pipe close this connection and
        // connect to the target.
        set_state(p, DK_HTTP_IDLE);
        return 0;
    }
    DK_TASK* task = task_of(p);
    if (task == nullptr || g_task.add_ftp_resource == nullptr) return DK_HTTP_ERR_TO_FTP;
    // The task gets a new FTP resource, but the HTTP pipe ends with DK_HTTP_ERR_TO_FTP even when
    // that works. This code is final, so the HTTP resource is given up.
    r = g_task.add_ftp_resource(task, dk_data_pipe_get_file_index(&p->head), h->location, h->location_len,
                                dk_http_resource_get_referer(p->resource), p->resource->origin);
    return r != 0 ? r : DK_HTTP_ERR_TO_FTP;
}

bool can_reencode(DK_HTTP_PIPE* p) {
    // Judges the resource's own URL, not a redirect target. Once path_code holds an encoding that
    // worked, there is nothing left to search for.
    const zs_url_object* u = &p->resource->url;
    return (u->dir_code != 0 || u->name_code != 0) && u->path_code == 0;
}

int handle_ok(DK_HTTP_PIPE* p) {
    DK_HTTP_RESPONSE_HEADER* h = &p->reply;
    if (on_wap() && h->wap_page) {
        // The operator's page answers in place of the content, so the same request text is sent
        // again on this connection.
        set_state(p, DK_HTTP_RESEND);
        return 0;
    }
    if (!h->not_html && dk_http_pipe_expects_binary(p)) {
        // An HTML page where a file was expected, reached through a redirect, points to a refused
        // path: the pipe goes back to its own URL and tries another encoding if one is possible.
        if (p->redirected) {
            drop_redirect(p);
            reset_header(p);
            dk_http_pipe_reset_body(p);
            if (can_reencode(p)) {
                p->reencode = 1;
                set_state(p, DK_HTTP_IDLE);
                return 0;
            }
            return DK_HTTP_ERR_BAD_REPLY;
        }
        // Some 200 replies carry a Location; without one the reply goes on, and process_body
        // checks its first bytes for HTML.
        if (h->location != nullptr && h->location_len > 0) return follow_location(p);
    }
    p->redirect_count = 0;
    zs_url_object* url = current_url(p);
    if (url != nullptr && url->path_code == 0 && p->url_code >= 1 && p->url_code <= 8) {
        // Remembers the encoding that brought a good reply, so the next request does not start the
        // search again.
        url->path_code = p->url_code;
        url->path_code_copy = p->url_code;
    }
    if (h->disposition_name != nullptr && h->disposition_name_len > 0)
        dk_http_resource_set_disposition_name(p->resource, h->disposition_name, h->disposition_name_len);
    if (h->chunked) {
        int r = dk_http_chunk_state_create(&p->chunk);
        if (r != 0) return r;
    }
    if (!h->accept_ranges) {
        p->resource->ranges = 0;
        // From now on requests are open-ended, and dk_http_pipe_change_ranges aligns new ranges
        // with the running stream.
        p->head.range_capable = 0;
    }
    if (!h->keep_alive) p->resource->keep_alive = 0;
    uint32_t body = h->body_bytes;
    // One request is out at a time: bytes past the announced length are the
    // server's error, and the announced file cannot be trusted.
    if (h->has_content_length && !h->chunked && h->content_length < body) return DK_HTTP_ERR_OVERFLOW;
    if (h->has_range_total && h->range_total < body) body = static_cast<uint32_t>(h->range_total);
    if (body > 0) {
        int r = dk_http_buffer_alloc(&p->leftover);
        if (r != 0) return r;
        // The bytes that came with the header move to their own buffer until a receive buffer is
        // available. They fit, as both buffers have DK_HTTP_BUFFER_SIZE bytes.
        memcpy(p->leftover, h->body, body);
        p->leftover_bytes = body;
        // Feeds the speed meter only; on_header_read has already added these bytes to total_bytes.
        zs_speed_calculator_add_bytes(&p->speed, body);
    }
    const uint64_t task_size = dk_data_pipe_get_file_size(&p->head);
    if (h->has_content_length) {
        const uint64_t length = h->content_length;
        if (length == 0) return DK_HTTP_ERR_BAD_REPLY;
        if (p->request_start == 0) {
            // Content-Length is the file's size only for a reply that is not partial: no
            // Content-Range total, and either an open-ended request or a task that knows no size
            // yet.
            if (!h->has_range_total && (p->request_end == kAll || task_size == 0)) {
                int r = set_file_size(p, length);
                if (r != 0) return r;
            }
        } else {
            // The size this very reply states comes first, then the task's, then the one recorded
            // for the server.
            const uint64_t total = h->has_range_total ? h->range_total
                                   : task_size        ? task_size
                                                      : p->resource->server_file_size;
            const uint64_t b = p->request_start;
            if (total != 0 && b < total) {
                // More is announced than lies behind the start, so the server ignored the Range
                // line. With a total of 1,000 and a start of 400, at most 600 can come; a length
                // of 1,000 is the whole file.
                if (total - b < length) {
                    p->resource->ranges = 0;
                    p->head.range_capable = 0;
                    return DK_HTTP_ERR_NO_RANGES;
                }
                // The file has enough bytes for the request, but the server announces fewer, for
                // example 150 when 200 were asked for.
                if (total - b >= p->requested && length < p->requested) return DK_HTTP_ERR_BAD_REPLY;
            }
        }
        // Near the end of the file fewer bytes may come than were asked for; lowering the target
        // lets the piece complete.
        if (length < p->requested) p->requested = length;
    }
    if (h->has_range_total) {
        if (h->range_total == 0) return DK_HTTP_ERR_BAD_REPLY;
        if (h->range_total != task_size) {
            int r = set_file_size(p, h->range_total);
            if (r != 0) return r;
        }
    }
    if (p->client && p->client->on_header) p->client->on_header(p, h, static_cast<int>(h->status));
    return 0;
}

int handle_status(DK_HTTP_PIPE* p) {
    DK_HTTP_RESPONSE_HEADER* h = &p->reply;
    const uint32_t status = h->status;
    // The counter means gateway refusals in a row, so any other answer starts it afresh.
    if (status != 403) g_wap_403 = 0;
    switch (status) {
    case 200:
    case 206:
        return handle_ok(p);
    case 301:
    case 302:
    case 303:
    case 307:
        return follow_location(p);
    case 202:
        reset_header(p);
        dk_http_pipe_reset_body(p);
        // Returned as an error code, so the pipe fails; 202 is not among the final answers, and
        // the resource is not given up for it.
        return static_cast<int>(status);
    case 304:
        // The header is left in place here, because on_header_read passes it to the client after
        // this returns.
        dk_http_pipe_reset_body(p);
        return static_cast<int>(status);
    case 400:
    case 404:
        reset_header(p);
        dk_http_pipe_reset_body(p);
        // The next try starts again at the resource's own URL, with another path encoding if the
        // URL allows one.
        drop_redirect(p);
        if (can_reencode(p)) {
            p->reencode = 1;
            set_state(p, DK_HTTP_IDLE);
            return 0;
        }
        return static_cast<int>(status);
    case 407:
        return DK_HTTP_ERR_PROXY_AUTH;
    case 416:
        return DK_HTTP_ERR_RANGE_REFUSED;
    case 502:
    case 503:
        return DK_ERR_SERVER_BUSY;
    default:
        // wap_page has to be read before the header is reset below. Only gateway pages count; a
        // 403 of another kind neither raises nor clears the number.
        if (status == 403 && on_wap() && h->wap_page && ++g_wap_403 >= kWap403Limit) {
            g_wap_403 = 0;
            set_critical_error(ZS_ERR_WAP_GATEWAY);
        }
        reset_header(p);
        dk_http_pipe_reset_body(p);
        return static_cast<int>(status);
    }
}

// --- the file size -----------------------------------------------------------------

void take_whole_file(DK_HTTP_PIPE* p, uint64_t size) {
    // The available range may have had an open end from a time without a size, so it is replaced
    // rather than extended.
    dk_data_pipe_clear_available_ranges(&p->head);
    zs_range all = {0, static_cast<uint32_t>(zs_bytes_to_units(size))};
    dk_data_pipe_add_available_range(&p->head, &all);
    // Ranges that reached to an unknown end now stop at the file's end.
    dk_data_pipe_clip_download_ranges(&p->head);
    // A request made before the size was known may count bytes past the end of the file; waiting
    // for them would never finish.
    if (p->request_start < size) p->requested = min64(p->requested, size - p->request_start);
}

int on_size_timer(zs_device_op* op, int result, int, uint32_t, uint32_t);

// Hands the size to the owner; DK_ERR_SMALL_SIZE (not taken yet) waits and tries
// again after 1,000 ms, a size above the bound fails the pipe with DK_ERR_FILE_TOO_BIG.
int offer_size(DK_HTTP_PIPE* p, uint64_t size) {
    int r = dk_data_pipe_set_file_size(&p->head, size);
    if (r == DK_ERR_SMALL_SIZE) {
        // The caller gets the timer's result, normally 0, so it has to look at waiting_size to see
        // that the size is not settled.
        p->waiting_size = 1;
        p->size_pending = size;
        return start_timer(p, DK_HTTP_SIZE_RETRY_MS, on_size_timer, &p->size_timer);
    }
    if (r == DK_ERR_FILE_TOO_BIG) return r;
    if (r != 0) return DK_HTTP_ERR_BAD_REPLY;
    p->waiting_size = 0;
    // Applies only to a size that was learned by counting the body to its end.
    if (p->size_from_body && g_task.set_no_insert_report) {
        DK_TASK* task = task_of(p);
        if (task) g_task.set_no_insert_report(task);
    }
    take_whole_file(p, size);
    return 0;
}

bool implausible_size(DK_HTTP_PIPE* p, uint64_t size) {
    // A file known to have 50,000 bytes does not suddenly have 500; such a small answer is more
    // likely an error page.
    return size < 1024 && dk_data_pipe_get_file_size(&p->head) > 10240;
}

int set_file_size(DK_HTTP_PIPE* p, uint64_t size) {
    if (size == 0) return DK_HTTP_ERR_BAD_REPLY;
    // A size this server has already stated passes without repeating the checks.
    if (p->resource->server_file_size == size) return 0;
    p->resource->server_file_size = size;
    // The server agrees with the task, so there is nothing to offer and only the ranges are
    // brought into line.
    if (size == dk_data_pipe_get_file_size(&p->head)) {
        take_whole_file(p, size);
        return 0;
    }
    // A resource that is neither the origin nor a CDN cannot bring in a size that differs from the
    // task's.
    if (!p->resource->origin && !p->resource->cdn) return DK_HTTP_ERR_BAD_REPLY;
    if (dk_http_pipe_expects_binary(p) && !p->reply.not_html) {
        // Looks at the bytes that came with the header if they are still waiting, otherwise at the
        // receive buffer, which may be null.
        const char* probe = p->leftover_bytes ? p->leftover : reinterpret_cast<const char*>(p->recv_buffer);
        const uint32_t n = p->leftover_bytes ? p->leftover_bytes : p->recv_filled;
        if (looks_like_html(probe, n)) return DK_HTTP_ERR_BAD_REPLY;
    }
    if (implausible_size(p, size)) return DK_HTTP_ERR_BAD_REPLY;
    return offer_size(p, size);
}

int on_size_timer(zs_device_op* op, int result, int, uint32_t, uint32_t) {
    DK_HTTP_PIPE* p = static_cast<DK_HTTP_PIPE*>(op->user_data);
    // Cleared first because the close below looks for pending timers.
    p->size_timer = 0;
    if (result == ZS_RESULT_CANCEL || p->closing) {
        if (p->closing) dk_http_pipe_close(&p->head);
        return 0;
    }
    // The reply may have failed or moved on during the wait, and then the pending size has no body
    // to go with.
    if (p->http_state != DK_HTTP_RECEIVING && p->http_state != DK_HTTP_RANGE_DONE) {
        fail_in_step(p, DK_HTTP_ERR_SIZE_RETRY);
        return 0;
    }
    // Checked again because the task can have learned its size in the meantime.
    if (implausible_size(p, p->size_pending)) {
        fail_in_step(p, DK_HTTP_ERR_BAD_REPLY);
        return 0;
    }
    int r = offer_size(p, p->size_pending);
    if (r != 0) {
        fail_in_step(p, r);
        return 0;
    }
    // Resumes where the wait began: either the body is still due, or the range is done and new
    // ranges are asked for.
    if (!p->waiting_size) fail_in_step(p, continue_pipe(p));
    return 0;
}

// --- the body --------------------------------------------------------------------------

int on_buffer_timer(zs_device_op* op, int result, int, uint32_t, uint32_t) {
    DK_HTTP_PIPE* p = static_cast<DK_HTTP_PIPE*>(op->user_data);
    // Timer field, list entry and wake mark are all cleared before anything else, so that a new
    // wait in process_body can set them up again.
    p->buffer_timer = 0;
    unlist_buffer_waiter(p);
    const bool woken = p->buffer_woken != 0;
    p->buffer_woken = 0;
    if (result == ZS_RESULT_CANCEL || p->closing) {
        dk_data_pipe_set_wait_buffer(&p->head, 0);
        if (p->closing) dk_http_pipe_close(&p->head);
        return 0;
    }
    // A wake by buffer_returned makes this firing void, even if the pipe happens to be waiting for
    // something else by now.
    if (woken || p->http_state != DK_HTTP_WAIT_BUFFER) return 0;  // a returned buffer woke it already
    set_state(p, DK_HTTP_RECEIVING);  // the head's flag stays up until a buffer is had
    fail_in_step(p, process_body(p));
    return 0;
}

int get_buffer(DK_HTTP_PIPE* p) {
    zs_range current = {};
    dk_data_pipe_get_downloading_range(&p->head, &current);
    // Starts from the piece's length and cuts it to what is still due on this request, so the
    // buffer does not reach past the reply.
    uint64_t wanted = zs_range_to_length(&current, file_size(p));
    const uint64_t left = p->requested > p->received ? p->requested - p->received : 0;
    if (wanted > left) wanted = left;
    // Bytes are at hand but the request has none left to take.
    if (wanted == 0) return DK_HTTP_ERR_OVERFLOW;
    uint32_t length = static_cast<uint32_t>(wanted);
    uint8_t* buffer = nullptr;
    int r = dk_data_pipe_alloc_buffer(&p->head, &buffer, &length);
    // No buffer is not an error: the result is 0 and the state becomes WAIT_BUFFER, so callers
    // have to test both.
    if (r == DK_ERR_BUFFER_LIMIT || (r == 0 && buffer == nullptr)) {
        set_state(p, DK_HTTP_WAIT_BUFFER);
        dk_data_pipe_set_wait_buffer(&p->head, 1);
        p->buffer_woken = 0;  // a timer still running from an earlier wait counts again
        // A timer left over from an earlier wait serves this one too; starting a second would
        // overwrite its id.
        int t = p->buffer_timer ? 0 : start_timer(p, DK_HTTP_BUFFER_RETRY_MS, on_buffer_timer, &p->buffer_timer);
        if (t == 0) list_buffer_waiter(p);
        return t;
    }
    if (r != 0) return r;
    dk_data_pipe_set_wait_buffer(&p->head, 0);
    // With units of 16,384 bytes, a piece of 81,920 and a buffer of 40,000, two whole units fit
    // and the piece shrinks to 32,768 bytes.
    if (length < wanted) {
        // A smaller buffer than the piece: the piece shrinks to the whole units it holds.
        const uint32_t units = length / unit();
        if (units == 0) {
            dk_data_pipe_free_buffer(&p->head, &buffer, length);
            return DK_HTTP_ERR_OVERFLOW;
        }
        current.num = units;
        dk_data_pipe_set_downloading_range(&p->head, &current);
        wanted = uint64_t(units) * unit();
    }
    p->recv_buffer = buffer;
    p->recv_buffer_length = length;
    p->recv_filled = 0;
    p->wanted = static_cast<uint32_t>(wanted);
    return 0;
}

DK_HTTP_CHUNK_TARGET chunk_target(DK_HTTP_PIPE* p) {
    // Without a receive buffer the target has no room, and the decoder then puts chunk bytes into
    // its hold area.
    DK_HTTP_CHUNK_TARGET t = {p->recv_buffer, p->recv_buffer ? p->wanted : 0, p->recv_filled, p->requested,
                              p->received};
    return t;
}

void take_target(DK_HTTP_PIPE* p, const DK_HTTP_CHUNK_TARGET& t) {
    // Copied back even when decoding failed, so the pipe's counts match what was written.
    p->recv_filled = t.filled;
    p->received = t.received;
}

int decode_chunks(DK_HTTP_PIPE* p, const uint8_t* data, uint32_t n) {
    DK_HTTP_CHUNK_TARGET t = chunk_target(p);
    int r = dk_http_chunk_decode(p->chunk, &t, data, n);
    take_target(p, t);
    return r;
}

bool body_ended(DK_HTTP_PIPE* p) {
    // For a chunked body either the last chunk or a close counts as the end.
    if (p->chunk) return p->ended || p->chunk->state == 2;
    // A close ends a plain body properly only when no length was announced; otherwise bytes are
    // missing.
    return p->ended && !p->reply.has_content_length;
}

int deliver_data(DK_HTTP_PIPE* p);
int after_deliver(DK_HTTP_PIPE* p, uint64_t position);

bool piece_ready(DK_HTTP_PIPE* p) {
    // The piece is full, whatever the rest of the reply looks like.
    if (p->recv_buffer != nullptr && p->wanted > 0 && p->recv_filled >= p->wanted) return true;
    // Not enough for a chunked body, whose closing chunk still has to be read.
    if (p->chunk == nullptr && p->received >= p->requested) return true;
    return body_ended(p);
}

int process_body(DK_HTTP_PIPE* p) {
    // Bytes that came with the header precede everything read later, so they have to be stored
    // before a new read starts.
    if (p->leftover_bytes > 0) {
        if (p->recv_buffer == nullptr) {
            int r = get_buffer(p);
            // On a wait the leftover stays untouched, and the next call begins here again.
            if (r != 0 || p->http_state == DK_HTTP_WAIT_BUFFER) return r;
        }
        if (p->chunk) {
            int r = decode_chunks(p, reinterpret_cast<const uint8_t*>(p->leftover), p->leftover_bytes);
            if (r != 0) return r;
        } else {
            const uint32_t n = p->leftover_bytes;
            // The whole leftover has to fit into this piece; it is not split over two.
            if (p->recv_buffer == nullptr || n > p->wanted - p->recv_filled || n > p->requested - p->received)
                return DK_HTTP_ERR_OVERFLOW;
            memcpy(p->recv_buffer + p->recv_filled, p->leftover, n);
            p->recv_filled += n;
            p->received += n;
        }
        free_leftover(p);
    }
    // Done once per reply, as soon as the first bytes are in the buffer and before any of them is
    // delivered.
    if (!p->html_checked && p->recv_filled > 0) {
        if (!p->reply.not_html && dk_http_pipe_expects_binary(p) &&
            looks_like_html(reinterpret_cast<const char*>(p->recv_buffer), p->recv_filled))
            return DK_HTTP_ERR_BAD_REPLY;
        p->html_checked = 1;
    }
    // A ready piece can lead through deliver_data and after_deliver back into this function for
    // the next one, until a read is issued or the state changes.
    if (piece_ready(p)) return deliver_data(p);
    return read_more(p);
}

void on_body_read(int result, uint32_t pending, char* buffer, uint32_t bytes, void* user);
void on_chunk_data(int result, uint32_t pending, char* buffer, uint32_t bytes, void* user);
void on_chunk_line(int result, uint32_t pending, char* buffer, uint32_t bytes, void* user);

int read_more(DK_HTTP_PIPE* p) {
    // A pipe that waits for its size or is in another phase must not start a read; its timer or
    // next step resumes it.
    if (p->http_state != DK_HTTP_RECEIVING || p->waiting_size) return 0;
    // The peer has closed, yet neither the piece nor the body counts as finished, so the reply is
    // short.
    if (p->ended) return ZS_ERR_PEER_CLOSED;
    const uint64_t block = read_block();
    DK_HTTP_CHUNK_STATE* cs = p->chunk;
    // A receive buffer is needed for plain data, chunk data and held bytes. A chunk size line goes
    // to line_room and does not tie up a pool buffer.
    if (cs == nullptr || cs->state == 1 || cs->held > 0) {
        if (p->recv_buffer == nullptr) {
            int r = get_buffer(p);
            if (r != 0 || p->http_state == DK_HTTP_WAIT_BUFFER) return r;
        }
    }
    const uint64_t left = p->requested - p->received;
    const uint64_t room = p->wanted - p->recv_filled;
    if (cs == nullptr) {
        const uint64_t n = min64(block, min64(left, room));
        if (n == 0) return DK_HTTP_ERR_PROTOCOL;
        return io_recv(p, reinterpret_cast<char*>(p->recv_buffer + p->recv_filled), static_cast<uint32_t>(n),
                       p->reply.has_content_length ? 0 : 1, on_body_read);
    }
    // Held bytes come before anything still on the socket, so they are stored first to keep the
    // order.
    if (cs->held > 0) {
        DK_HTTP_CHUNK_TARGET t = chunk_target(p);
        int r = dk_http_chunk_flush_hold(cs, &t);
        take_target(p, t);
        if (r != 0) return DK_HTTP_ERR_OVERFLOW;
        if (piece_ready(p)) return deliver_data(p);
    }
    if (cs->state == 2) return deliver_data(p);
    if (cs->state == 1) {
        // Counted anew because the flush may have moved both received and recv_filled.
        const uint64_t n = min64(min64(block, dk_http_chunk_next_read(cs)),
                                 min64(p->requested - p->received, p->wanted - p->recv_filled));
        if (n == 0) return deliver_data(p);
        // Chunk data is read to the very place where the decoder stores it, so nothing may change
        // recv_filled between this read and its callback.
        return io_recv(p, reinterpret_cast<char*>(p->recv_buffer + p->recv_filled), static_cast<uint32_t>(n), 0,
                       on_chunk_data);
    }
    const uint32_t n = dk_http_chunk_next_read(cs);
    // A short read, because chunk data may follow the size line directly; what comes along is
    // handed to the decoder.
    return io_recv(p, p->line_room, n < sizeof p->line_room ? n : sizeof p->line_room, 1, on_chunk_line);
}

// Common accounting of a body read; true when the step is over (closing).
bool count_body(DK_HTTP_PIPE* p, int result, uint32_t bytes) {
    // After true the pipe may be freed, and the caller must not look at it again.
    if (closing_step(p, result)) return true;
    if (bytes > 0) {
        p->total_bytes += bytes;
        zs_speed_calculator_add_bytes(&p->speed, bytes);
        p->head.last_data_time = now_ms();
    }
    return false;
}

void on_body_read(int result, uint32_t, char*, uint32_t bytes, void* user) {
    DK_HTTP_PIPE* p = static_cast<DK_HTTP_PIPE*>(user);
    if (count_body(p, result, bytes)) return;
    // Counted before the result is judged, since a close can arrive together with the last bytes.
    p->received += bytes;
    p->recv_filled += bytes;
    if (result == ZS_ERR_PEER_CLOSED) {
        p->ended = 1;
        int r = process_body(p);
        if (r != 0) return fail_in_step(p, r);
        // A close-delimited body that arrived whole is complete; any other close is not.
        if (p->reply.has_content_length && p->received < p->requested) fail_in_step(p, ZS_ERR_PEER_CLOSED);
        return;
    }
    if (result != 0) return fail_in_step(p, result);
    fail_in_step(p, process_body(p));
}

void chunk_read_done(DK_HTTP_PIPE* p, int result, const uint8_t* data, uint32_t bytes) {
    if (count_body(p, result, bytes)) return;
    if (result != 0 && result != ZS_ERR_PEER_CLOSED) return fail_in_step(p, result);
    // Taken before decoding to tell a close in the middle of data from one where a size line was
    // due.
    const int32_t state_before = p->chunk->state;
    int r = decode_chunks(p, data, bytes);
    if (result == ZS_ERR_PEER_CLOSED) {
        p->ended = 1;
        int processing = r;
        if (processing == 0) {
            // A close with no bytes where a chunk size was expected is a broken chunked body;
            // after the last chunk it counts as a protocol error.
            if (state_before == 0 && bytes == 0) processing = DK_HTTP_ERR_CHUNK;
            else if (state_before == 2) processing = DK_HTTP_ERR_PROTOCOL;
        }
        // Data already received is delivered before the pipe fails, so the next connection does
        // not fetch it again.
        if (processing == 0 && p->recv_buffer && p->recv_filled > 0) processing = deliver_data(p);
        return fail_in_step(p, processing != 0 ? processing : ZS_ERR_PEER_CLOSED);
    }
    if (r != 0) return fail_in_step(p, r);
    fail_in_step(p, process_body(p));
}

void on_chunk_data(int result, uint32_t, char* buffer, uint32_t bytes, void* user) {
    chunk_read_done(static_cast<DK_HTTP_PIPE*>(user), result, reinterpret_cast<const uint8_t*>(buffer), bytes);
}

void on_chunk_line(int result, uint32_t, char* buffer, uint32_t bytes, void* user) {
    chunk_read_done(static_cast<DK_HTTP_PIPE*>(user), result, reinterpret_cast<const uint8_t*>(buffer), bytes);
}

int deliver_data(DK_HTTP_PIPE* p) {
    if (p->recv_buffer == nullptr) {
        // A chunked body whose end came with no byte left for this piece.
        if (body_ended(p)) {
            // Makes the request count as complete, so after_deliver can take the position as the
            // end of the body.
            p->requested = p->received;
            return after_deliver(p, p->request_start + p->received);
        }
        return DK_HTTP_ERR_NO_BUFFER;
    }
    zs_range current = {};
    dk_data_pipe_get_downloading_range(&p->head, &current);
    const bool complete = p->chunk == nullptr && p->received >= p->requested;
    const bool ended = body_ended(p);
    // The last piece is usually short: it is cut to the bytes received and its unit count is
    // lowered to match.
    if (complete || ended) {
        p->wanted = p->recv_filled;
        if (p->recv_filled > 0) {
            current.num = static_cast<uint32_t>(zs_bytes_to_units(p->recv_filled));
            dk_data_pipe_set_downloading_range(&p->head, &current);
        }
        if (ended) p->requested = p->received;
    }
    if (p->wanted == 0) {
        // The reply ended exactly at a piece border; there is nothing to deliver and the unused
        // buffer goes back.
        dk_data_pipe_free_buffer(&p->head, &p->recv_buffer, p->recv_buffer_length);
        p->recv_buffer = nullptr;
        p->recv_buffer_length = 0;
        return after_deliver(p, uint64_t(current.index) * unit());
    }
    // A first piece of less than one unit from the origin is not delivered while shub_done does
    // not answer 1. It is dropped before its range is deleted, so the reconnect asks for the same
    // range again.
    if (current.index == 0 && p->transfer_id == 0 && p->resource->origin && p->wanted < unit()) {
        DK_TASK* task = task_of(p);
        if (task && g_task.shub_done && g_task.shub_done(task) != 1) {
            set_state(p, DK_HTTP_RECONNECT);
            reset_header(p);
            dk_http_pipe_reset_body(p);
            return continue_pipe(p);
        }
    }
    const uint32_t delivered = p->wanted;
    int r = dk_data_pipe_put_data(&p->head, &current, &p->recv_buffer, delivered, p->recv_buffer_length,
                                  &p->resource->head);
    // On failure the buffer still belongs to the pipe, and dk_http_pipe_reset_body releases it
    // later.
    if (r != 0) return r;
    p->recv_buffer = nullptr;
    p->recv_buffer_length = 0;
    p->recv_filled = 0;
    p->wanted = 0;
    // The byte after the piece. With units of 16,384, piece {4, 5} ends at 147,456; if the range
    // was {4, 10}, the remaining {9, 5} begins exactly there and the same reply can go on.
    const uint64_t position = uint64_t(current.index) * unit() + delivered;
    dk_data_pipe_delete_download_range(&p->head, &current);
    dk_data_pipe_clear_downloading_range(&p->head);
    return after_deliver(p, position);
}

int after_deliver(DK_HTTP_PIPE* p, uint64_t position) {
    DK_HTTP_RESPONSE_HEADER* h = &p->reply;
    const bool complete = p->received >= p->requested;
    const bool chunked_unsized = p->chunk != nullptr && !h->has_content_length && !h->has_range_total;
    const bool closed_unsized = p->ended && !h->has_content_length && p->chunk == nullptr;
    const uint64_t size = file_size(p);
    bool have_next = false;
    bool ask_more = false;
    // Looking for a next range is skipped when the reply is complete and only its end revealed the
    // size; the size then has to be recorded first.
    if (!complete || ((p->chunk == nullptr || h->has_content_length || h->has_range_total) &&
                      (h->has_content_length || !p->ended))) {
        zs_range next = {};
        dk_data_pipe_get_first_download_range(&p->head, &next);
        if (next.num != 0) {
            have_next = true;
            const uint64_t begin = uint64_t(next.index) * unit();
            if (size != 0 && begin >= size) return DK_HTTP_ERR_BAD_RANGE;
            zs_range current = {next.index, next.num < g_receive_ranges ? next.num : g_receive_ranges};
            dk_data_pipe_set_downloading_range(&p->head, &current);
            // Less than a full piece is left, so more ranges are requested before the pipe runs
            // dry.
            if (next.num < g_receive_ranges) ask_more = true;
            const uint64_t end = begin + zs_range_to_length(&next, size);
            if (begin == position && !p->ended && (p->request_end == kAll || position < p->request_end)) {
                // The reply goes on into this range, up to the end of the request;
                // the rest of the range is asked for by the next request.
                const uint64_t stop = p->request_end == kAll ? end : min64(end, p->request_end);
                // Measured from the start of the request, as received is. requested is only ever
                // raised here, and Content-Length bounds it because the server sends no more than
                // that.
                uint64_t need = stop - p->request_start;
                if (h->has_content_length) need = min64(need, h->content_length);
                if (need > p->requested) p->requested = need;
                if (ask_more) dk_data_pipe_request_ranges(&p->head);
                if (p->received >= p->requested) {
                    // Nothing more can come on this request.
                    set_state(p, DK_HTTP_RECONNECT);
                    return continue_pipe(p);
                }
                return process_body(p);
            }
            // The request was served to its end and more is wanted behind it, as happens with
            // size-capped requests; the next one can use the same connection.
            if (position == p->request_end && begin >= position) {
                if (p->resource->ranges != 1) return DK_HTTP_ERR_NO_RANGES;
                set_state(p, DK_HTTP_NEXT_REQUEST);
            } else {
                // The next range does not follow this reply, so the rest of the reply is abandoned
                // together with the connection.
                set_state(p, DK_HTTP_RECONNECT);
                if (!p->resource->ranges && next.index != 0) {
                    // Without range support the file has to be read from the beginning again: {7,
                    // 3} becomes {0, 10}.
                    zs_range whole = {0, next.num == kAll32 ? kAll32 : next.index + next.num};
                    dk_data_pipe_clear_download_ranges(&p->head);
                    dk_data_pipe_add_download_range(&p->head, &whole);
                }
            }
            if (ask_more) dk_data_pipe_request_ranges(&p->head);
            return continue_pipe(p);
        }
    }
    if (complete && (chunked_unsized || closed_unsized)) {
        p->size_from_body = 1;
        // The body ran to its end with no size announced, so the position reached is the file's
        // size.
        int r = set_file_size(p, position);
        if (r != 0) return r;
    }
    set_state(p, DK_HTTP_RANGE_DONE);
    // The server would send more (or it closed, or said it will): the connection is of no further use.
    const bool more_coming = position < p->request_end || (size != 0 && position < size);
    if (p->connected && !p->closing && !have_next && (more_coming || p->ended || !h->keep_alive)) close_socket(p);
    // While a size is waiting, the request for ranges is left to on_size_timer.
    if (!p->waiting_size && p->http_state != DK_HTTP_FAILED) dk_data_pipe_request_ranges(&p->head);
    return 0;
}

// --- next step ------------------------------------------------------------------

int continue_pipe(DK_HTTP_PIPE* p) {
    // Acts on the state the previous step left behind; a state not listed here has an operation or
    // timer under way and needs nothing.
    switch (p->http_state) {
    case DK_HTTP_RESEND:
        // Lets on_header_read recognise a gateway that closes after the second attempt.
        p->resent = 1;
        set_state(p, DK_HTTP_SENDING);
        return io_send(p, p->request, p->request_length, on_sent);
    case DK_HTTP_IDLE:
        if (p->reencode) {
            // The plain path was the last attempt, so a further refusal ends the pipe.
            if (p->url_code == ZS_URL_PATH_NONE_LEFT) {
                p->reencode = 0;
                dk_http_pipe_fail(p, DK_HTTP_ERR_HTML_NO_ENCODING);
                close_socket(p);
                return 0;
            }
            return reconnect(p);
        }
        if (p->redirected) return reconnect(p);
        return 0;
    case DK_HTTP_RANGE_DONE:
        if (!p->waiting_size) dk_data_pipe_request_ranges(&p->head);
        return 0;
    case DK_HTTP_RECEIVING:
        return p->waiting_size ? 0 : process_body(p);
    case DK_HTTP_NEXT_REQUEST:
        // Both must allow it: the resource's flag remembers earlier refusals, the header speaks
        // for this connection.
        if (p->resource->keep_alive == 1 && p->reply.keep_alive) return send_request(p);
        return reconnect(p);
    case DK_HTTP_RECONNECT:
        return reconnect(p);
    default:
        return 0;
    }
}

}  // namespace

// --- module --------------------------------------------------------------------------

// Pieces as large as the pool's largest receive buffer (data_buffer.max_block,
// 5 units) unless the setting says otherwise: every piece costs a socket round
// trip through the reactor and a hand-over to the data manager. Read at module
// start and again for every new pipe, so that a changed setting takes effect.
static void read_receive_ranges() {
    // Preset because the setting may be absent; zero or a negative value becomes 1 so that a piece
    // is never empty.
    int n = DK_HTTP_RECEIVE_RANGES_DEFAULT;
    zs_settings_get_int(DK_HTTP_RECEIVE_RANGES_KEY, &n);
    g_receive_ranges = n > 0 ? static_cast<uint32_t>(n) : 1;
}

int dk_http_module_init() {
    int r = dk_http_resource_pool_init();
    // Each step runs only if the ones before it succeeded, and a failure anywhere undoes the lot
    // through dk_http_module_uninit, which tolerates parts that were not created.
    if (r == 0) r = zs_create_slab(sizeof(DK_HTTP_PIPE), 32, 0, &g_pipe_slab);
    if (r == 0) r = zs_create_slab(DK_HTTP_BUFFER_SIZE, 32, 0, &g_buffer_slab);
    if (r == 0) {
        read_receive_ranges();
        r = dk_tls_module_init();
    }
    if (r == 0) r = dk_pipe_ops_register(DK_PIPE_HTTP, &g_ops);
    if (r == 0) dk_data_buffer_set_return_hook(buffer_returned);
    if (r != 0) dk_http_module_uninit();
    return r;
}

int dk_http_module_uninit() {
    // The hook goes first, so that buffers returned during the teardown post no wake.
    dk_data_buffer_set_return_hook(nullptr);
    g_buffer_waiters = nullptr;
    g_buffers_returned = 0;
    g_wake_posted = false;
    dk_pipe_ops_register(DK_PIPE_HTTP, nullptr);
    dk_tls_module_uninit();
    // Pipes and header buffers have to be released before this: once the slab pointers are null,
    // their free functions would hand slab items to zs_free.
    if (g_buffer_slab) zs_destroy_slab(g_buffer_slab);
    if (g_pipe_slab) zs_destroy_slab(g_pipe_slab);
    g_buffer_slab = g_pipe_slab = nullptr;
    dk_http_resource_pool_uninit();
    return 0;
}

int dk_http_buffer_alloc(char** out) {
    if (out == nullptr) return ZS_ERR_BAD_ARGUMENT;
    void* item = nullptr;
    // The content is not cleared; on_sent does that itself where text is expected.
    int r = g_buffer_slab ? zs_slab_alloc(g_buffer_slab, &item) : zs_malloc(DK_HTTP_BUFFER_SIZE, &item);
    *out = static_cast<char*>(item);
    return r;
}

int dk_http_buffer_free(char* buffer) {
    if (buffer == nullptr) return 0;
    return g_buffer_slab ? zs_slab_free(g_buffer_slab, buffer) : zs_free(buffer);
}

uint32_t dk_http_get_receive_ranges_number() { return g_receive_ranges; }

uint32_t dk_http_pipe_live_count() { return g_live; }

void dk_http_pipe_set_task_ops(const DK_HTTP_PIPE_TASK_OPS* ops) {
    // The table is copied, so the caller need not keep it. Null removes all callbacks.
    if (ops) g_task = *ops;
    else g_task = DK_HTTP_PIPE_TASK_OPS{};
}

// --- pipe operations --------------------------------------------------------------------

int dk_http_pipe_create(DK_DATA_MANAGER* owner, DK_RESOURCE* resource, DK_DATA_PIPE** out_pipe) {
    // The slot has to be null on entry, which keeps a pipe already stored there from being
    // overwritten and lost.
    if (out_pipe == nullptr || *out_pipe != nullptr) return DK_HTTP_ERR_SLOT_TAKEN;
    if (resource == nullptr) return DK_HTTP_ERR_NO_RESOURCE;
    if (resource->type != DK_RESOURCE_HTTP) return DK_HTTP_ERR_NOT_HTTP_RESOURCE;
    DK_HTTP_RESOURCE* res = reinterpret_cast<DK_HTTP_RESOURCE*>(resource);
    if (res->url.host[0] == '\0' || (res->url.type != ZS_URL_HTTP && res->url.type != ZS_URL_HTTPS))
        return DK_ERR_HTTP_RESOURCE_REFUSED;
    void* item = nullptr;
    int r = g_pipe_slab ? zs_slab_alloc(g_pipe_slab, &item) : zs_malloc(sizeof(DK_HTTP_PIPE), &item);
    if (r != 0) return r;
    DK_HTTP_PIPE* p = static_cast<DK_HTTP_PIPE*>(item);
    // Timers, socket, flags and list links all count as absent when zero, and a slab item may hold
    // old data.
    memset(p, 0, sizeof *p);
    ++g_live;
    read_receive_ranges();
    dk_data_pipe_init(&p->head, DK_PIPE_HTTP, resource, owner);
    zs_speed_calculator_init(&p->speed, 10, 500);
    // Not covered by the zeroing, because some header fields start at 1, keep_alive and
    // accept_ranges among them.
    dk_http_response_reset(&p->reply);
    p->resource = res;
    set_state(p, DK_HTTP_IDLE);
    p->reconnect_limit = 0;
    p->post = static_cast<uint32_t>(res->post);
    *out_pipe = &p->head;
    return 0;
}

int dk_http_pipe_set_transfer(DK_DATA_PIPE* pipe, uint32_t transfer_id, const DK_HTTP_PIPE_CLIENT_OPS* client,
                              void* client_data, const uint8_t* first_body, uint32_t first_body_length) {
    DK_HTTP_PIPE* p = as_http(pipe);
    if (p == nullptr) return DK_HTTP_ERR_NOT_HTTP_PIPE;
    // Has to happen before the pipe is opened: the id selects the proxy's direct calls, the
    // request's form and whether a task is looked up.
    p->transfer_id = transfer_id;
    p->reconnect_limit = transfer_id != 0 ? DK_HTTP_STANDALONE_RECONNECTS : 0;
    p->client = client;
    p->client_data = client_data;
    // Only the pointer is stored. The piece must stay valid as long as a request may be built,
    // reconnects included.
    p->post_body = first_body;
    p->post_body_length = first_body_length;
    return 0;
}

int dk_http_pipe_open(DK_DATA_PIPE* pipe) {
    DK_HTTP_PIPE* p = as_http(pipe);
    if (p == nullptr) return DK_HTTP_ERR_NOT_HTTP_PIPE;
    if (p->closing) return DK_HTTP_ERR_CLOSING;
    const bool head_ok = p->head.state == DK_PIPE_STATE_NEW || p->head.state == DK_PIPE_STATE_DOWNLOADING;
    const bool state_ok = p->http_state == DK_HTTP_IDLE || p->http_state == DK_HTTP_NEXT_REQUEST ||
                          p->http_state == DK_HTTP_RANGE_DONE;
    // A connected pipe is not opened again; it gets its next work through
    // dk_http_pipe_change_ranges.
    if (!head_ok || !state_ok || p->connected) return DK_HTTP_ERR_NOT_ALLOWED;
    int r = connect_pipe(p);
    // The failure is recorded in the pipe as well as returned, so the caller need not do it.
    if (r != 0) dk_http_pipe_fail(p, r);
    return r;
}

int dk_http_pipe_io_busy(DK_DATA_PIPE* pipe) {
    DK_HTTP_PIPE* p = as_http(pipe);
    return p != nullptr && io_pending(p) > 0 ? 1 : 0;
}

void dk_http_pipe_adopt_buffer(DK_DATA_PIPE* pipe, void* buffer) {
    DK_HTTP_PIPE* p = as_http(pipe);
    if (p == nullptr || buffer == nullptr) return;
    // The pipe owns at most one such buffer, which must come from zs_malloc; it lives until
    // free_pipe.
    if (p->orphan_buffer) zs_free(p->orphan_buffer);
    p->orphan_buffer = buffer;
}

int dk_http_pipe_close(DK_DATA_PIPE* pipe) {
    DK_HTTP_PIPE* p = as_http(pipe);
    if (p == nullptr) return DK_HTTP_ERR_NOT_HTTP_PIPE;
    // Stays set to the end. Callbacks test it and come back here, so the close advances one
    // cancelled timer or operation at a time until free_pipe runs.
    p->closing = 1;
    p->redirected = 0;
    // Detaches a task pipe from its owner's interface, as the close may outlast the owner's
    // interest in the pipe.
    if (p->transfer_id == 0) p->head.interface = nullptr;
    // One timer at a time; each cancellation comes back here.
    if (p->reconnect_timer) return zs_cancel_timer(p->reconnect_timer);
    if (p->buffer_timer) return zs_cancel_timer(p->buffer_timer);
    if (p->size_timer) return zs_cancel_timer(p->size_timer);
    if (p->connected || p->http_state == DK_HTTP_CONNECTING || p->sock != 0) {
        // The close is already under way, and the cancelled operations will finish it.
        if (p->http_state == DK_HTTP_CLOSING) return DK_HTTP_ERR_NOT_ALLOWED;
        return close_socket(p);
    }
    if (p->http_state == DK_HTTP_CLOSING) return DK_HTTP_ERR_NOT_ALLOWED;
    p->head.state = DK_PIPE_STATE_NEW;
    set_state(p, DK_HTTP_IDLE);
    // Reached only with no timer, no connection and no socket left. Since this can happen within
    // the caller's own call, the pipe must not be used after a result of 0.
    free_pipe(p);
    return 0;
}

namespace {

// A request whose reply is on its way: sent, or its header or body coming.
bool request_in_flight(const DK_HTTP_PIPE* p) {
    switch (p->http_state) {
    case DK_HTTP_SENDING:
    case DK_HTTP_HEADER:
    case DK_HTTP_RESEND:
    case DK_HTTP_RECEIVING:
        // A reply held up by an unsettled size does not count, as no read is pending for it.
        return p->connected && !p->waiting_size;
    default:
        return false;
    }
}

// Whether the reply in flight leads into range: the range starts at the piece
// being received, right after it, or at the next byte the reply brings.
bool reply_leads_into(DK_HTTP_PIPE* p, const zs_range& range) {
    zs_range current = {};
    dk_data_pipe_get_downloading_range(&p->head, &current);
    const uint64_t start = uint64_t(range.index) * unit();
    // Widened to 64 bits because index plus an all-ones count would wrap in 32 bits.
    if (current.num > 0 && (range.index == current.index || range.index == uint64_t(current.index) + current.num))
        return start < p->request_end;
    // The next byte the reply brings, which need not lie on a unit border.
    const uint64_t next = p->request_start + p->received;
    return start == next && next < p->request_end;
}

}  // namespace

int dk_http_pipe_change_ranges(DK_DATA_PIPE* pipe, const zs_range* range) {
    DK_HTTP_PIPE* p = as_http(pipe);
    if (p == nullptr) return DK_HTTP_ERR_NOT_HTTP_PIPE;
    if (p->closing) return DK_HTTP_ERR_CLOSING;
    if (range == nullptr || range->num == 0) return DK_HTTP_ERR_BAD_RANGE;
    if (p->head.state == DK_PIPE_STATE_FAILED) return DK_HTTP_ERR_BAD_STATE;
    zs_range r = *range;
    if (!p->resource->ranges) {
        // The server streams from where it is: the range must start there or at 0.
        const uint32_t here = static_cast<uint32_t>((p->request_start + p->received) / unit());
        const uint32_t end = r.num == kAll32 ? kAll32 : r.index + r.num;
        // With the stream at unit 10, {3, 4} has already passed and becomes {0, 7}, a new start.
        // {12, 4} lies ahead within the request and becomes {10, 6}, so the bytes in between are
        // read as well.
        if (r.index < here) r = {0, end};
        else if (uint64_t(r.index) * unit() < p->request_end) r = {here, end == kAll32 ? kAll32 : end - here};
        else r = {0, end};
    }
    // The new range replaces the old list instead of joining it.
    int res = dk_data_pipe_clear_download_ranges(&p->head);
    if (res == 0) res = dk_data_pipe_add_download_range(&p->head, &r);
    if (res != 0) return dk_http_pipe_fail(p, res);
    // The waiting pipe finds the new list when its timer or wake resumes it.
    if (p->waiting_size || p->http_state == DK_HTTP_WAIT_BUFFER) return 0;
    // A range handed over with the cancel request (the pipe's current range is
    // no longer wanted) turns a task pipe at once: a reply in flight that does
    // not lead into the range is given up, its piece dropped and the
    // connection closed, and the pipe connects again for the range instead of
    // finishing the old piece first.
    if (p->head.cancel && p->transfer_id == 0 && p->resource->ranges == 1 && request_in_flight(p) &&
        !reply_leads_into(p, r)) {
        // Cleared so that the piece being dropped no longer counts as being downloaded by this
        // pipe.
        dk_data_pipe_clear_downloading_range(&p->head);
        set_state(p, DK_HTTP_RECONNECT);
        return reconnect(p);
    }
    // The connection is open and idle, so the request goes out at once.
    if (p->head.state == DK_PIPE_STATE_DOWNLOADING &&
        (p->http_state == DK_HTTP_CONNECTED || p->http_state == DK_HTTP_RANGE_DONE) && p->connected) {
        res = send_request(p);
        if (res != 0) dk_http_pipe_fail(p, res);
        return res;
    }
    if (p->http_state == DK_HTTP_IDLE && !p->connected) return dk_http_pipe_open(pipe);
    // A busy pipe takes up the new list in after_deliver once its current piece is done.
    return 0;
}

int dk_http_pipe_update_speed(DK_DATA_PIPE* pipe) {
    DK_HTTP_PIPE* p = as_http(pipe);
    if (p == nullptr) return DK_HTTP_ERR_NOT_HTTP_PIPE;
    uint32_t speed = 0;
    zs_speed_calculator_get_speed(&p->speed, &speed);
    p->head.speed = speed;
    if (speed > p->head.max_speed) p->head.max_speed = speed;
    return 0;
}

int dk_http_pipe_fail(DK_HTTP_PIPE* p, int code) {
    if (p == nullptr) return code;
    // Only records the failure; the socket stays open until dk_http_pipe_close is called.
    p->last_error = code;
    dk_resource_set_error_code(&p->resource->head, static_cast<uint32_t>(code));
    if (is_final_answer(code)) dk_resource_set_state(&p->resource->head, DK_RESOURCE_GIVEN_UP);
    // When the origin is about to run out of retries, the task's restriction to the origin is
    // lifted so that other resources can take over.
    if (p->resource->origin && p->resource->head.retry_count + 1 >= p->resource->head.retry_limit) {
        DK_TASK* task = task_of(p);
        if (task && g_task.set_only_origin) g_task.set_only_origin(task, 0);
    }
    // Offered before the buffer is released, so a standalone client can still use the partial
    // data.
    if (p->transfer_id != 0 && p->client && p->client->on_fail_data && p->recv_buffer && p->recv_filled > 0)
        p->client->on_fail_data(p, p->recv_buffer, p->recv_filled);
    p->head.state = DK_PIPE_STATE_FAILED;
    set_state(p, DK_HTTP_FAILED);
    return code;
}

int dk_http_pipe_reset_body(DK_HTTP_PIPE* p) {
    if (p == nullptr) return ZS_ERR_BAD_ARGUMENT;
    // Needs recv_buffer_length, so it runs before the counts below are cleared.
    if (p->recv_buffer) dk_data_pipe_free_buffer(&p->head, &p->recv_buffer, p->recv_buffer_length);
    p->recv_buffer = nullptr;
    free_leftover(p);
    if (p->chunk) dk_http_chunk_state_destroy(p->chunk);
    p->chunk = nullptr;
    // request_start, request_end and the request text are left alone; the reply is still checked
    // against them, and a resend uses the text again.
    p->request_start_unit = p->request_unit_count = 0;
    p->requested = p->received = 0;
    p->recv_buffer_length = p->recv_filled = p->wanted = 0;
    p->ended = 0;
    p->html_checked = 0;
    return 0;
}

int dk_http_pipe_expects_binary(DK_HTTP_PIPE* p) {
    // The task's file suffix decides if it is conclusive, 1 for yes and 2 for no. After that come
    // the reply's Content-Type and the suffixes of the resource's URL and its redirect target.
    const int suffix = dk_data_pipe_check_file_suffix(&p->head);
    if (suffix == 1) return 1;
    if (suffix == 2) return 0;
    if (p->reply.not_html) return 1;
    if (p->resource->url.suffix_known) return 1;
    const zs_url_object* redirect = dk_http_resource_get_redirect_url(p->resource);
    return redirect != nullptr && redirect->suffix_known ? 1 : 0;
}

const char* dk_http_state_name(int32_t state) {
    // FAILED has no entry in the name table, so it is answered before the range check.
    if (state == DK_HTTP_FAILED) return "FAILED";
    if (state < 0 || state >= DK_HTTP_STATE_COUNT) return "?";
    return kStateNames[state];
}
