/*
 * Downloads ranges of a file over FTP, driven by socket and timer completions.
 * dk_ftp_pipe_send_command() sends a command and enters the phase that awaits its reply;
 * on_ctrl_sent() then starts reading, and dk_ftp_pipe_handle_reply() passes the code to the step
 * of that phase, which usually sends the next command. The path runs from login through directory,
 * size and PASV to RETR, after which on_data_recv() fills buffers and hands them to the owner.
 * next_range() then continues the stream or stops it for a new position. Entry points and
 * completions work between enter() and leave(), which frees a closed pipe once nothing is pending.
 */
#include "kernel/pipes/dk_ftp_pipe.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "kernel/data/dk_data_buffer.h"
#include "kernel/data/dk_data_manager.h"
#include "kernel/pipes/dk_pipe_interface.h"
#include "kernel/pipes/dk_socket_proxy.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_debug_log.h"
#include "platform/zs_format.h"
#include "platform/zs_memory.h"
#include "platform/zs_result.h"
#include "platform/zs_settings.h"
#include "platform/zs_socket.h"
#include "platform/zs_thread.h"
#include "platform/zs_url.h"

namespace {

constexpr uint32_t kPipeSlabItems = 32;
// As a range's count, all ones means up to the end of the file.
constexpr uint32_t kAllUnits = 0xFFFFFFFFu;
// Stored in the resource's server_file_size once neither the resource nor the owner could name a
// size; 0 there means nobody has asked yet. Both count as unknown.
constexpr uint64_t kNoSize = ~0ull;
// Bytes per read when no task hook gives a block size or the hook answers 0.
constexpr uint32_t kDefaultReadBlock = 262144;

zs_slab* g_pipe_slab = nullptr;
DK_FTP_PIPE* g_closed = nullptr;  // closed pipes not yet freed, chained by closed_next
// Borrowed from the caller and possibly null, as are its entries, so each use tests both.
const DK_FTP_PIPE_TASK_OPS* g_task_ops = nullptr;

uint32_t now_ms() {
    uint32_t t = 0;
    zs_time_ms(&t);
    return t;
}

uint64_t unit_size() { return zs_get_data_unit_size(); }

// The cast needs head to lie at the very start of DK_FTP_PIPE. Null comes back for a null pipe or
// one of another type, and callers turn that into DK_FTP_ERR_NOT_FTP_PIPE.
DK_FTP_PIPE* as_ftp(DK_DATA_PIPE* pipe) {
    return pipe && pipe->type == DK_PIPE_FTP ? reinterpret_cast<DK_FTP_PIPE*>(pipe) : nullptr;
}

// ---- states ------------------------------------------------------------------

// In the order of dk_ftp_state, from DK_FTP_IDLE.
const char* const kStateNames[] = {
    "IDLE", "CONNECTING", "USER", "PASS", "FEAT", "READY", "CWD", "TYPE", "MDTM", "SIZE", "WAIT_SIZE", "PASV",
    "REST", "DATA_CONNECT", "RETR", "TRANSFER", "WAIT_BUFFER", "ABOR", "QUIT", "NO_WORK", "CLOSED",
};
static_assert(sizeof kStateNames / sizeof kStateNames[0] == DK_FTP_STATE_COUNT, "a name for every FTP state");

// The switch has no default case, so a number outside the enum drops through to the question mark.
const char* data_state_name(int32_t state) {
    switch (static_cast<dk_ftp_data_state>(state)) {
    case DK_FTP_DATA_FAILED: return "FAILED";
    case DK_FTP_DATA_NONE: return "NONE";
    case DK_FTP_DATA_CONNECTING: return "CONNECTING";
    case DK_FTP_DATA_CONNECTED: return "CONNECTED";
    case DK_FTP_DATA_RECEIVING: return "RECEIVING";
    case DK_FTP_DATA_GAP: return "GAP";
    case DK_FTP_DATA_DONE: return "DONE";
    case DK_FTP_DATA_CLOSING: return "CLOSING";
    }
    return "?";
}

// The only place the control phase changes.
void set_state(DK_FTP_PIPE* p, int32_t state) {
#ifndef NDEBUG
    if (p->ftp_state != state)
        zs_debug_log("ftp pipe %p %s -> %s", static_cast<void*>(p), dk_ftp_state_name(p->ftp_state),
                     dk_ftp_state_name(state));
#endif
    p->ftp_state = state;
}

// The only place the data connection's state changes.
void set_data_state(DK_FTP_PIPE* p, int32_t state) {
#ifndef NDEBUG
    if (p->data_state != state)
        zs_debug_log("ftp pipe %p data %s -> %s", static_cast<void*>(p), data_state_name(p->data_state),
                     data_state_name(state));
#endif
    p->data_state = state;
}

// The phase that waits for the reply to a command; FAILED for no command.
int32_t state_awaiting(uint32_t command) {
    switch (command) {
    case DK_FTP_CMD_USER: return DK_FTP_USER;
    case DK_FTP_CMD_PASS: return DK_FTP_PASS;
    case DK_FTP_CMD_FEAT: return DK_FTP_FEAT;
    case DK_FTP_CMD_CWD: return DK_FTP_CWD;
    case DK_FTP_CMD_TYPE: return DK_FTP_TYPE;
    case DK_FTP_CMD_MDTM: return DK_FTP_MDTM;
    case DK_FTP_CMD_SIZE: return DK_FTP_SIZE;
    case DK_FTP_CMD_PASV: return DK_FTP_PASV;
    case DK_FTP_CMD_REST: return DK_FTP_REST;
    case DK_FTP_CMD_RETR: return DK_FTP_RETR;
    case DK_FTP_CMD_ABOR: return DK_FTP_ABOR;
    case DK_FTP_CMD_QUIT: return DK_FTP_QUIT;
    // Not reached from dk_ftp_pipe_send_command(), because build_line() refuses an unknown command
    // first.
    default: return DK_FTP_FAILED;
    }
}

// Whether the phase waits for a reply on the control connection.
bool awaits_reply(int32_t state) {
    switch (state) {
    case DK_FTP_USER:
    case DK_FTP_PASS:
    case DK_FTP_FEAT:
    case DK_FTP_CWD:
    case DK_FTP_TYPE:
    case DK_FTP_MDTM:
    case DK_FTP_SIZE:
    case DK_FTP_PASV:
    case DK_FTP_REST:
    case DK_FTP_RETR:
    case DK_FTP_ABOR:
    case DK_FTP_QUIT:
        return true;
    // In the other phases nothing reads the control connection. During a transfer, for example,
    // the server's closing 226 stays unread until a later command's reply is fetched, which is why
    // ftp_any_resp() accepts it at odd moments.
    default:
        return false;
    }
}

bool is_closed(const DK_FTP_PIPE* p) { return p->ftp_state == DK_FTP_CLOSED; }

void free_pipe(DK_FTP_PIPE* p);

// Every entry point brackets its work so that a pipe whose last operation
// completes inside a nested call is freed only once the outermost call ends.
void enter(DK_FTP_PIPE* p) { p->depth++; }

// An active slot counts as pending even without an operation, because its socket is still open.
bool nothing_pending(const DK_FTP_PIPE* p) {
    if (p->timers_pending != 0) return false;
    for (const DK_FTP_CONN& c : p->conns)
        if (c.pending != 0 || c.active) return false;
    return true;
}

// The pipe may be gone on return, so a caller must not touch it after this call. A result still
// needed has to be in a local variable.
void leave(DK_FTP_PIPE* p) {
    if (--p->depth == 0 && is_closed(p) && nothing_pending(p)) free_pipe(p);
}

DK_FTP_CONN* take_conn(DK_FTP_PIPE* p) {
    for (DK_FTP_CONN& c : p->conns) {
        // A dropped slot stays reserved until its last completion has arrived. The completion
        // carries the slot's address, so reusing it early would credit an old result to the new
        // connection.
        if (!c.active && c.pending == 0) {
            c.pipe = p;
            c.sock = -1;
            c.active = 1;
            return &c;
        }
    }
    return nullptr;
}

// Closes the socket (the proxy cancels what is pending; those completions
// still arrive and find the slot inactive).
void drop_conn(DK_FTP_CONN* c) {
    if (!c) return;
    // Cleared before the close, so that a completion arriving from inside the close already finds
    // the slot inactive.
    c->active = 0;
    if (c->sock >= 0) dk_socket_proxy_close(c->sock);
    c->sock = -1;
}

// Asks the resource first and the owner second, and returns 0 for unknown. The owner's answer is
// kept in the resource, so take_size() later sees no difference when the server reports the same
// size.
uint64_t file_size_known(DK_FTP_PIPE* p) {
    uint64_t f = p->resource->server_file_size;
    if (f != 0 && f != kNoSize) return f;
    uint64_t t = dk_data_pipe_get_file_size(&p->head);
    if (t != 0) {
        p->resource->server_file_size = t;
        return t;
    }
    p->resource->server_file_size = kNoSize;
    return 0;
}

// Bytes of a range, cut at a known file size.
uint64_t range_bytes(const zs_range& r, uint64_t f) {
    uint64_t start = r.index * unit_size();
    uint64_t bytes = static_cast<uint64_t>(r.num) * unit_size();
    // With units of 1000 bytes and a file of 2500, a range of two units from index 2 starts at
    // 2000 and gives 500 bytes, not 2000. A range wholly behind the end gives 0, and with an
    // unknown size nothing is cut.
    if (f != 0 && start + bytes > f) bytes = start < f ? f - start : 0;
    return bytes;
}

// The range for the whole file while its size is unknown. take_size() and the size timer replace
// it with a bounded one.
bool is_open_range(const zs_range& r) { return r.index == 0 && r.num == kAllUnits; }

// The count is capped to fit a range's 32-bit num; a capped count then reads as up to the end of
// the file.
uint32_t units_of(uint64_t bytes) {
    uint64_t u = zs_bytes_to_units(bytes);
    return u > kAllUnits ? kAllUnits : static_cast<uint32_t>(u);
}

// May be called with no buffer held. The length has to match the one from the allocation, so it is
// cleared only after the buffer went back.
void release_data_buffer(DK_FTP_PIPE* p) {
    if (p->data_buffer) dk_data_pipe_free_buffer(&p->head, &p->data_buffer, p->data_buffer_length);
    p->data_buffer = nullptr;
    p->data_buffer_length = 0;
    p->data_filled = 0;
}

// Walks the links rather than the pipes, so the head needs no special case. A pipe that is not in
// the chain leaves it unchanged.
void unchain_closed(DK_FTP_PIPE* p) {
    for (DK_FTP_PIPE** link = &g_closed; *link != nullptr; link = &(*link)->closed_next) {
        if (*link != p) continue;
        *link = p->closed_next;
        p->closed_next = nullptr;
        return;
    }
}

// Frees what the pipe owns: its data buffer, the speed calculator, the reply buffer, the reply
// text and the command line. The resource is not freed, as the pipe only points to it.
void free_pipe(DK_FTP_PIPE* p) {
    unchain_closed(p);
    release_data_buffer(p);
    dk_data_pipe_uninit(&p->head);
    zs_speed_calculator_uninit(&p->speed);
    if (p->reply) zs_free(p->reply);
    if (p->reply_text) zs_free(p->reply_text);
    if (p->command) zs_free(p->command);
    p->head.type = 0;  // stale pointers no longer pass as FTP pipes
    // dk_ftp_pipe_create() picks the allocator by the same test, so the slab must exist either for
    // the pipe's whole life or not at all.
    if (g_pipe_slab)
        zs_slab_free(g_pipe_slab, p);
    else
        zs_free(p);
}

void on_ctrl_connect(int result, uint32_t pending, void* user);
void on_ctrl_sent(int result, uint32_t pending, char* buffer, uint32_t bytes, void* user);
void on_ctrl_recv(int result, uint32_t pending, char* buffer, uint32_t bytes, void* user);
void on_data_connect(int result, uint32_t pending, void* user);
void on_data_recv(int result, uint32_t pending, char* buffer, uint32_t bytes, void* user);
int on_timer(zs_device_op* op, int result, int repeat, uint32_t elapsed_ms, uint32_t msg_id);

// Gives a close by the peer the same code as a read of zero bytes; other socket errors pass
// unchanged.
int map_socket_error(int result) { return result == ZS_ERR_PEER_CLOSED ? DK_FTP_ERR_SERVER_CLOSED : result; }

// Reads behind what is already there, so a reply split over several packets grows in one buffer.
// DK_FTP_REPLY_READ bounds the whole reply, not a single read.
int read_reply(DK_FTP_PIPE* p) {
    if (!p->reply || !p->control) return DK_FTP_ERR_BUFFER_FULL;
    if (p->reply_length >= DK_FTP_REPLY_READ) return DK_FTP_ERR_BUFFER_FULL;
    int r = dk_socket_proxy_recv_partial(p->control->sock, p->reply + p->reply_length,
                                         DK_FTP_REPLY_READ - p->reply_length, on_ctrl_recv, p->control);
    // Counted only when the operation really started. A count without a completion to lower it
    // would keep a closed pipe in memory.
    if (r == 0) p->control->pending++;
    return r;
}

// on_timer() lowers the count again whatever the result, including a cancelled timer.
int start_timer(DK_FTP_PIPE* p, uint32_t ms, uint32_t* id) {
    int r = zs_start_timer(on_timer, 1, ms, 0, p, id);
    if (r == 0) p->timers_pending++;
    return r;
}

// ---- connections -----------------------------------------------------------

int open_control(DK_FTP_PIPE* p) {
    // Starts the connect and returns; on_ctrl_connect() carries on. When the connect cannot be
    // started, the slot remains the pipe's control connection and the callers mark the pipe as
    // failed.
    DK_FTP_CONN* c = take_conn(p);
    if (!c) return DK_FTP_ERR_NOT_ALLOWED;
    int r = dk_socket_proxy_create(&c->sock, SOCK_STREAM);
    if (r != 0) {
        // Nothing was started on the slot, so it is given back by hand, without a close or a wait
        // for completions.
        c->active = 0;
        c->sock = -1;
        return r;
    }
    p->control = c;
    p->head.last_data_time = DK_PIPE_NO_DATA_TIME;
    p->head.state = DK_PIPE_STATE_CONNECTING;
    p->head.state_time = now_ms();
    set_state(p, DK_FTP_CONNECTING);
    const zs_url_object& url = p->resource->url;
    r = dk_socket_proxy_connect_host(c->sock, url.host, static_cast<uint16_t>(url.port), on_ctrl_connect, c);
    if (r == 0) c->pending++;
    return r;
}

// Closes the data connection; the pipe goes on with its next step itself.
void close_data(DK_FTP_PIPE* p) {
    if (p->data) drop_conn(p->data);
    p->data = nullptr;
    // A failed data state is kept, so cleaning up after an error does not hide it.
    if (p->data_state != DK_FTP_DATA_FAILED) set_data_state(p, DK_FTP_DATA_NONE);
}

// Drops both connections and, if ranges are still to be fetched, logs in again on a new one. This
// is how the pipe recovers when the server ends the session.
void close_control(DK_FTP_PIPE* p) {
    close_data(p);
    if (p->control) drop_conn(p->control);
    p->control = nullptr;
    p->logged_in = 0;
    p->head.state_time = 0;
    // Neither a closed nor a failed pipe may reconnect. dk_ftp_pipe_close() relies on this by
    // setting the closed phase before it calls here.
    bool failed = p->ftp_state == DK_FTP_FAILED || p->head.state == DK_PIPE_STATE_FAILED;
    if (is_closed(p) || failed) return;
    set_state(p, DK_FTP_IDLE);
    // The new connection needs a slot of its own, since the dropped one may still await
    // completions.
    if (dk_data_pipe_download_range_count(&p->head) > 0) {
        int r = open_control(p);
        if (r != 0) dk_ftp_pipe_fail(p, r);
    }
}

int open_data(DK_FTP_PIPE* p) {
    // One data connection at a time: the earlier one has to go through close_data() first.
    if (p->data) return DK_FTP_ERR_BAD_PASV;
    if (!p->control) return DK_FTP_ERR_BAD_STATE;
    // The data connection goes to the host we are already talking to,
    // whatever address the server named.
    zs_sockaddr addr = {};
    int r = zs_getpeername(p->control->sock, &addr);
    if (r != 0) return r;
    // The peer address of the control connection is kept and only its port replaced, converted to
    // network order.
    addr.port = htons(p->data_port);
    DK_FTP_CONN* c = take_conn(p);
    if (!c) return DK_FTP_ERR_BAD_PASV;
    r = dk_socket_proxy_create(&c->sock, SOCK_STREAM);
    if (r != 0) {
        c->active = 0;
        c->sock = -1;
        return r;
    }
    p->data = c;
    set_data_state(p, DK_FTP_DATA_CONNECTING);
    r = dk_socket_proxy_connect_addr(c->sock, &addr, on_data_connect, c);
    if (r == 0) c->pending++;
    return r;
}

// ---- pieces ----------------------------------------------------------------

int start_data_read(DK_FTP_PIPE* p) {
    // Reads the next block of the current piece. With the default block, a piece of 1000000 bytes
    // takes three reads of 262144 and a last one of 213568, if each comes back full.
    if (!p->data || !p->data_buffer) return DK_FTP_ERR_BAD_STATE;
    uint32_t block = g_task_ops && g_task_ops->read_block_size ? g_task_ops->read_block_size() : 0;
    if (block == 0) block = kDefaultReadBlock;
    uint32_t left = p->piece_wanted - p->data_filled;
    uint32_t n = left < block ? left : block;
    // A read of zero bytes must not be started, because its completion would look like the server
    // closing the connection. The second test keeps the read inside the buffer.
    if (n == 0 || p->data_filled + n > p->data_buffer_length) return DK_FTP_ERR_BUFFER_FULL;
    int r = dk_socket_proxy_recv(p->data->sock, reinterpret_cast<char*>(p->data_buffer) + p->data_filled, n,
                                 on_data_recv, p->data);
    if (r == 0) p->data->pending++;
    return r;
}

// A result of 0 has two meanings: a buffer is held, or the pipe went into DK_FTP_WAIT_BUFFER and a
// timer will try again. Callers must test the phase before they read.
int take_buffer(DK_FTP_PIPE* p) {
    uint32_t length = p->piece_wanted;
    uint8_t* buffer = nullptr;
    int r = dk_data_pipe_alloc_buffer(&p->head, &buffer, &length);
    // The length goes in as the bytes wanted and comes back as the bytes allocated, which may be
    // more. That larger number is kept for the free and for put_data.
    if (r == 0 && buffer && length >= p->piece_wanted) {
        p->data_buffer = buffer;
        p->data_buffer_length = length;
        p->data_filled = 0;
        return 0;
    }
    if (r == 0) {
        // Too small for the piece, so it goes back at once instead of being filled partly.
        if (buffer) dk_data_pipe_free_buffer(&p->head, &buffer, length);
        return DK_FTP_ERR_BUFFER_FULL;
    }
    // A shortage passes with time and is worth waiting for; other errors end the attempt.
    if (r != DK_ERR_BUFFER_LIMIT && r != ZS_ERR_NO_MEMORY) return r;
    // One retry timer at a time. on_timer() therefore leaves this phase before it calls here
    // again.
    if (p->ftp_state == DK_FTP_WAIT_BUFFER) return DK_FTP_ERR_WAIT_PENDING;
    uint32_t speed = 0;
    zs_speed_calculator_get_speed(&p->speed, &speed);
    r = start_timer(p, dk_ftp_pipe_buffer_retry_ms(speed), &p->buffer_timer);
    if (r != 0) return r;
    set_state(p, DK_FTP_WAIT_BUFFER);
    dk_data_pipe_set_wait_buffer(&p->head, 1);
    return 0;
}

// Sets up the next piece of a chain. With one unit of 1000 bytes per piece and 2500 bytes to
// receive, the pieces are 1000, 1000 and 500 bytes.
int prepare_piece(DK_FTP_PIPE* p, bool first) {
    if (p->received >= p->to_receive) return DK_FTP_ERR_NOTHING_LEFT;
    uint64_t remaining = p->to_receive - p->received;
    uint64_t chunk = static_cast<uint64_t>(p->receive_ranges_number) * unit_size();
    uint32_t wanted = static_cast<uint32_t>(remaining < chunk ? remaining : chunk);
    // Later pieces advance by the full step. That holds because a piece shorter than the step can
    // only be the last of its chain.
    p->piece_start = first ? p->head.current.index : p->piece_start + p->receive_ranges_number;
    p->piece_wanted = wanted;
    p->piece_units = units_of(wanted);
    return take_buffer(p);
}

// Returns 0 without reading when the pipe has to wait for a buffer; on_timer() then starts the
// read.
int prepare_and_read(DK_FTP_PIPE* p, bool first) {
    int r = prepare_piece(p, first);
    if (r != 0 || p->ftp_state == DK_FTP_WAIT_BUFFER) return r;
    return start_data_read(p);
}

// ABOR ends the transfer but keeps the login. QUIT is for a server that answered ABOR with 502,
// which cleared range_closing, and it costs a new connection.
int stop_stream(DK_FTP_PIPE* p) {
    return dk_ftp_pipe_send_command(p, p->head.range_closing == 1 ? DK_FTP_CMD_ABOR : DK_FTP_CMD_QUIT);
}

// The piece chain is complete: what comes next.
int next_range(DK_FTP_PIPE* p) {
    // The file position at which the data connection now stands. It has to be taken before
    // to_receive is overwritten for the next range.
    uint64_t stream_at = p->chain_start + p->to_receive;
    zs_range done = p->head.current;
    int r = dk_data_pipe_delete_download_range(&p->head, &done);
    if (r != 0) return r;
    dk_data_pipe_clear_downloading_range(&p->head);
    zs_range first = {0, 0};
    dk_data_pipe_get_first_download_range(&p->head, &first);
    if (first.num == 0) {
        set_data_state(p, DK_FTP_DATA_DONE);
        // Asked before the stream is stopped. If the owner answers at once,
        // dk_ftp_pipe_change_ranges() only records the range during a transfer, and the reply to
        // ABOR or QUIT finds ranges_given set.
        dk_data_pipe_request_ranges(&p->head);
        return stop_stream(p);
    }
    // At most one piece's worth of units is taken; the rest stays in the download list for the
    // next call.
    zs_range cur = {first.index, first.num < p->receive_ranges_number ? first.num : p->receive_ranges_number};
    uint64_t f = file_size_known(p);
    uint64_t start = cur.index * unit_size();
    // Without a known size the end cannot be placed, so the pipe does not continue past its first
    // chain.
    if (f == 0 || start >= f) return DK_FTP_ERR_BAD_RANGE;
    dk_data_pipe_set_downloading_range(&p->head, &cur);
    p->to_receive = range_bytes(cur, f);
    // The next range follows directly, so its bytes arrive on the open connection without a new
    // RETR. With units of 1000 bytes, a chain from 0 of 1000 bytes is followed directly by the
    // range at unit 1.
    if (start == stream_at) {
        p->chain_start = start;
        p->received = 0;
        p->ranges_given = 0;
        // This chain uses up the first waiting range, so more work is requested while its data is
        // still arriving.
        if (first.num <= p->receive_ranges_number) dk_data_pipe_request_ranges(&p->head);
        return prepare_and_read(p, true);
    }
    set_data_state(p, DK_FTP_DATA_GAP);
    // The work is already in the download list. The flag makes the reply to ABOR or QUIT go on
    // with it rather than rest in DK_FTP_NO_WORK.
    p->ranges_given = 1;
    return stop_stream(p);
}

// ---- reply parsing ---------------------------------------------------------

bool is_reply_line(const char* s, size_t n) {
    // Accepts the last line of a reply: three digits and then a space or the line's end. "211 End"
    // passes, while "211-Features" and the lines after it do not, so the parser skips them.
    if (n < 3) return false;
    for (int i = 0; i < 3; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return n == 3 || s[3] == ' ';
}

bool all_digits(const std::string& s) {
    // An empty string is refused, so a number without digits cannot pass as 0.
    if (s.empty()) return false;
    for (char ch : s)
        if (ch < '0' || ch > '9') return false;
    return true;
}

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Searches the raw buffer with all lines of the reply. The text given to the steps holds just the
// last line, and the list of features is in the lines before it.
bool reply_contains(const DK_FTP_PIPE* p, const char* needle) {
    return std::string(p->reply, p->reply_length).find(needle) != std::string::npos;
}

// Takes size S from a SIZE or 150 reply. 0 when done or when the pipe now
// waits for the size timer.
int take_size(DK_FTP_PIPE* p, uint64_t s, bool from_transfer) {
    // A size equal to the one on record was settled before and needs no second check.
    if (s != p->resource->server_file_size) {
        uint64_t t = dk_data_pipe_get_file_size(&p->head);
        // Only the origin sets the size; another source can be checked once it is known.
        if (!p->resource->origin && t == 0) return DK_FTP_ERR_SIZE_UNKNOWN;
        p->resource->server_file_size = s;
        p->resource->size_reported = 1;
        if (!p->resource->origin) {
            // A mirror whose file has another length serves another file. This error also makes
            // dk_ftp_pipe_fail() give the resource up.
            if (s != t) return DK_FTP_ERR_SIZE;
        } else if (s != t) {
            int r = dk_data_pipe_set_file_size(&p->head, s);
            // The owner cannot take the size yet, so the size is kept and offered again by timer.
            // After a 150 the data is already on its way and waiting is no option, so there the
            // same answer becomes a size error.
            if (r == DK_ERR_SMALL_SIZE && !from_transfer) {
                p->pending_size = s;
                r = start_timer(p, DK_FTP_SIZE_RETRY_MS, &p->size_timer);
                if (r != 0) return r;
                set_state(p, DK_FTP_WAIT_SIZE);
                return 0;
            }
            if (r != 0) return DK_FTP_ERR_SIZE;
        }
    }
    zs_range whole = {0, units_of(s)};
    dk_data_pipe_add_available_range(&p->head, &whole);
    // The placeholder for the whole file becomes a first range of at most one piece, now that its
    // end is known.
    if (is_open_range(p->head.current)) {
        zs_range cur = {0, whole.num < p->receive_ranges_number ? whole.num : p->receive_ranges_number};
        dk_data_pipe_set_downloading_range(&p->head, &cur);
    }
    return 0;
}

// Reads the port out of the parentheses of a PASV reply and goes on to REST. The address part is
// stored but not connected to.
int handle_227(DK_FTP_PIPE* p, const std::string& text) {
    size_t open = text.find('(');
    size_t close = open == std::string::npos ? std::string::npos : text.find(')', open);
    if (close == std::string::npos) return DK_FTP_ERR_BAD_PASV;
    std::string inner = text.substr(open + 1, close - open - 1);
    // Four address bytes and two port bytes.
    size_t commas[5];
    size_t at = 0;
    for (int i = 0; i < 5; ++i) {
        at = inner.find(',', at);
        if (at == std::string::npos) return DK_FTP_ERR_BAD_PASV;
        // Steps past the comma, so the next search does not find the same one again.
        commas[i] = at++;
    }
    if (inner.find(',', at) != std::string::npos) return DK_FTP_ERR_BAD_PASV;
    // The fourth comma parts the address from the two port bytes.
    std::string address = inner.substr(0, commas[3]);
    std::string port = inner.substr(commas[3] + 1);
    // Bounds the copy into data_host below to 128 bytes with the terminator.
    if (address.size() > 127 || port.size() > 127) return DK_FTP_ERR_PASV_LONG;
    size_t pc = port.find(',');
    std::string p1 = trim(port.substr(0, pc)), p2 = trim(port.substr(pc + 1));
    // At most three digits each, which also keeps std::stoul from throwing for an empty,
    // non-numeric or too large text.
    if (!all_digits(p1) || !all_digits(p2) || p1.size() > 3 || p2.size() > 3) return DK_FTP_ERR_BAD_PASV;
    unsigned v1 = std::stoul(p1), v2 = std::stoul(p2);
    if (v1 > 255 || v2 > 255) return DK_FTP_ERR_BAD_PASV;
    for (char& ch : address)
        if (ch == ',') ch = '.';
    std::memcpy(p->data_host, address.c_str(), address.size() + 1);
    // The high byte comes first: "4,1" gives 4 * 256 + 1 = 1025.
    p->data_port = static_cast<uint16_t>(v1 * 256 + v2);
    int r = dk_ftp_pipe_send_command(p, DK_FTP_CMD_REST);
    // Not a failure: the range starts at byte 0 and needs no REST. build_rest() has prepared the
    // chain by then, so the data connection is opened right away.
    if (r == DK_FTP_ERR_NO_REST) {
        r = open_data(p);
        if (r == 0) set_state(p, DK_FTP_DATA_CONNECT);
    }
    return r;
}

// The transfer begins. When the size is still unknown, it is looked for in the text, in the form
// "(5000 bytes)", and the first piece is then read. A text without such a number is no error.
int handle_150(DK_FTP_PIPE* p, const std::string& text) {
    uint64_t s = p->resource->server_file_size;
    if (s == 0 || s == kNoSize) {
        size_t open = text.find('(');
        if (open != std::string::npos && text.find(')', open) != std::string::npos) {
            size_t i = open + 1;
            size_t j = i;
            while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
            if (j > i && j < text.size() && text[j] == ' ') {
                // The largest 64-bit number has 20 digits.
                if (j - i > 20) return DK_FTP_ERR_SIZE;
                uint64_t v = 0;
                for (size_t k = i; k < j; ++k) {
                    uint64_t d = static_cast<uint64_t>(text[k] - '0');
                    // Tests before multiplying, so v cannot wrap. After 1844674407370955161 a
                    // digit 5 still fits, while a 6 is refused.
                    if (v > (kNoSize - d) / 10) return DK_FTP_ERR_SIZE;
                    v = v * 10 + d;
                }
                int r = take_size(p, v, true);
                if (r != 0) return r;
                // Until now the chain's length was computed without a file end, so it is cut to
                // the real size before the first read.
                p->to_receive = range_bytes(p->head.current, v);
            }
        }
    }
    p->resource->size_reported = 1;
    set_state(p, DK_FTP_TRANSFER);
    set_data_state(p, DK_FTP_DATA_RECEIVING);
    // The re-encoded name was accepted, so its encoding is stored for later RETR commands. An
    // encoding already on record is kept.
    if (p->url_code >= 1 && p->url_code <= 8 && p->resource->url.path_code_copy == 0)
        p->resource->url.path_code_copy = p->url_code;
    p->url_code = 0;
    return prepare_and_read(p, true);
}

// The directory was refused. First the other encodings are tried, one per refusal; then, once per
// resource, the directory the server names in its reply; then the source is refused.
int handle_550_cwd(DK_FTP_PIPE* p, const std::string& text) {
    zs_url_object& url = p->resource->url;
    // Only while no encoding is on record. When the candidates run out, build_line() marks
    // path_code and the command is not sent.
    if (url.dir_code != 0 && url.path_code == 0) {
        p->reencode = 1;
        return dk_ftp_pipe_send_command(p, DK_FTP_CMD_CWD);
    }
    if (!p->resource->dir_corrected) {
        size_t colon = text.rfind(':');
        // The text before the last colon is taken as the directory: "/pub/files: No such file"
        // gives "/pub/files", and the slash is added below.
        if (colon != std::string::npos && colon >= 1 && colon <= 1021) {
            std::string dir = text.substr(0, colon);
            if (dir.find('/') != std::string::npos && dir.back() != '/') dir += '/';
            std::string old_dir = url.dir ? std::string(url.dir, static_cast<size_t>(url.dir_len)) : std::string();
            std::string name = url.name ? std::string(url.name, url.name_len) : std::string();
            std::string path = dir + name;
            // The same directory would only be refused again, so a change is required.
            if (dir != old_dir && path.size() <= ZS_URL_MAX_LENGTH) {
                // Edited as a copy, which replaces the resource's URL only when the new path is
                // accepted and still has a file name.
                zs_url_object updated = url;
                if (zs_url_set_path(&updated, path.c_str(), static_cast<int>(path.size())) == 0 && updated.name) {
                    updated.dir_code = updated.dir ? zs_get_url_code_page(updated.dir, updated.dir_len) : 0;
                    updated.name_code = zs_get_url_code_page(updated.name, static_cast<int>(updated.name_len));
                    // The encodings found belonged to the old directory, so the search starts over
                    // for the new path.
                    updated.path_code = 0;
                    updated.path_code_copy = 0;
                    url = updated;
                    p->url_code = 0;
                    // Ends the corrections: a second refusal cannot come back here and loop.
                    p->resource->dir_corrected = 1;
                    return dk_ftp_pipe_send_command(p, DK_FTP_CMD_CWD);
                }
            }
        }
    }
    url.path_code = ZS_URL_PATH_NONE_LEFT;
    return DK_FTP_ERR_CWD_REFUSED;
}

// The login is complete. Either the pipe has a range and goes to its directory, or it asks for one
// and rests in DK_FTP_READY.
int ready(DK_FTP_PIPE* p) {
    p->head.state = DK_PIPE_STATE_DOWNLOADING;
    p->head.state_time = now_ms();
    set_state(p, DK_FTP_READY);
    // ABOR is assumed to work until the server answers it with 502.
    p->head.range_closing = 1;
    // The phase is set before asking, so that an owner answering at once finds DK_FTP_READY, where
    // dk_ftp_pipe_change_ranges() sends CWD itself.
    if (!p->ranges_given) return dk_data_pipe_request_ranges(&p->head);
    return dk_ftp_pipe_send_command(p, DK_FTP_CMD_CWD);
}

// ---- one step per awaited reply --------------------------------------------------
// Each takes the reply code and its text; a code it does not expect goes to
// ftp_any_resp(), which handles what may come at any time.

int ftp_any_resp(DK_FTP_PIPE* p, uint32_t code);

// 221: the server says goodbye.
int ftp_goodbye(DK_FTP_PIPE* p) {
    close_data(p);
    if (p->ranges_given) {
        // Not the end for the pipe: with ranges left to fetch, this opens a new connection and
        // logs in again.
        close_control(p);
        return 0;
    }
    set_state(p, DK_FTP_NO_WORK);
    return 0;
}

// 426: the transfer was cut off.
int ftp_transfer_aborted(DK_FTP_PIPE* p) {
    close_data(p);
    if (!p->ranges_given) {
        set_state(p, DK_FTP_NO_WORK);
        return 0;
    }
    // The login is still good, so the new position needs just another data connection.
    if (p->head.range_closing == 1) return dk_ftp_pipe_send_command(p, DK_FTP_CMD_PASV);
    close_control(p);
    return 0;
}

int ftp_state_user_resp(DK_FTP_PIPE* p, uint32_t code) {
    switch (code) {
    case 331: return dk_ftp_pipe_send_command(p, DK_FTP_CMD_PASS);
    // The server wants no password, so PASS is left out.
    case 230: return dk_ftp_pipe_send_command(p, DK_FTP_CMD_FEAT);
    case 530:
    case 550: return DK_FTP_ERR_LOGIN;
    default: return ftp_any_resp(p, code);
    }
}

int ftp_state_pass_resp(DK_FTP_PIPE* p, uint32_t code) {
    switch (code) {
    case 230: return dk_ftp_pipe_send_command(p, DK_FTP_CMD_FEAT);
    case 530:
    case 550: return DK_FTP_ERR_LOGIN;
    default: return ftp_any_resp(p, code);
    }
}

int ftp_state_feat_resp(DK_FTP_PIPE* p, uint32_t code) {
    switch (code) {
    case 211:
        // The server announces restarts, so the pipe may take ranges that start anywhere even
        // before its first REST is answered.
        if (reply_contains(p, "REST")) {
            p->head.range_capable = 1;
            p->resource->resumable = 1;
        }
        return ready(p);
    case 502:
    // A server without FEAT is usable. range_capable stays as it was, and the reply to REST
    // settles it.
    case 550: return ready(p);
    default: return ftp_any_resp(p, code);
    }
}

int ftp_state_cwd_resp(DK_FTP_PIPE* p, uint32_t code, const std::string& text) {
    switch (code) {
    case 250:
        // Records which encoding the server accepted, so that a later CWD uses it directly.
        // Without a re-encoding url_code is 0 and nothing is stored.
        if (p->resource->url.path_code == 0 && p->url_code >= 1 && p->url_code <= 8)
            p->resource->url.path_code = p->url_code;
        // The counter is shared with the file name, whose search at RETR has to start from the
        // beginning.
        p->url_code = 0;
        return dk_ftp_pipe_send_command(p, DK_FTP_CMD_TYPE);
    case 550: return handle_550_cwd(p, text);
    default: return ftp_any_resp(p, code);
    }
}

int ftp_state_type_resp(DK_FTP_PIPE* p, uint32_t code) {
    if (code == 200) return dk_ftp_pipe_send_command(p, DK_FTP_CMD_MDTM);
    return ftp_any_resp(p, code);
}

// The modification time is not used; any answer goes on to SIZE.
int ftp_state_mdtm_resp(DK_FTP_PIPE* p, uint32_t code) {
    switch (code) {
    case 213:
    case 502:
    case 550: return dk_ftp_pipe_send_command(p, DK_FTP_CMD_SIZE);
    default: return ftp_any_resp(p, code);
    }
}

int ftp_state_size_resp(DK_FTP_PIPE* p, uint32_t code, const std::string& text) {
    switch (code) {
    case 213: {
        std::string digits = trim(text);
        // Twenty digits are the most a 64-bit size can have; the loop below refuses those that
        // would still overflow.
        if (!all_digits(digits) || digits.size() > 20) return DK_FTP_ERR_SIZE_TEXT;
        uint64_t s = 0;
        for (char ch : digits) {
            uint64_t d = static_cast<uint64_t>(ch - '0');
            if (s > (kNoSize - d) / 10) return DK_FTP_ERR_SIZE_TEXT;
            s = s * 10 + d;
        }
        int r = take_size(p, s, false);
        // While the pipe waits for the owner to take the size, on_timer() sends PASV later.
        // Sending it here too would start two command chains.
        if (r != 0 || p->ftp_state == DK_FTP_WAIT_SIZE) return r;
        return dk_ftp_pipe_send_command(p, DK_FTP_CMD_PASV);
    }
    case 502:
    // A server without SIZE is no obstacle; the size may still come with the 150 reply.
    case 550: return dk_ftp_pipe_send_command(p, DK_FTP_CMD_PASV);
    default: return ftp_any_resp(p, code);
    }
}

int ftp_state_pasv_resp(DK_FTP_PIPE* p, uint32_t code, const std::string& text) {
    if (code == 227) return handle_227(p, text);
    return ftp_any_resp(p, code);
}

int ftp_state_rest_resp(DK_FTP_PIPE* p, uint32_t code) {
    if (code == 350) {
        // Proof that the server resumes, even if its FEAT reply did not say so.
        p->head.range_capable = 1;
        p->resource->resumable = 1;
        int r = open_data(p);
        if (r == 0) set_state(p, DK_FTP_DATA_CONNECT);
        return r;
    }
    if (code != 502) return ftp_any_resp(p, code);
    // No resume: only a range from byte 0 can be served.
    p->head.range_capable = 0;
    p->resource->resumable = 0;
    zs_range first = {0, 0};
    dk_data_pipe_get_first_download_range(&p->head, &first);
    // The server can send only from the start, so a range further in cannot be had from it.
    if (first.num != 0 && first.index != 0) return DK_FTP_ERR_NO_RESUME;
    release_data_buffer(p);
    if (first.num == 0) return DK_FTP_ERR_BAD_RANGE;
    // The whole first range becomes current here, not just one piece's worth as in build_rest(). A
    // new start would begin at byte 0 again, so the one stream is used for all of it and
    // prepare_piece() cuts it up.
    dk_data_pipe_set_downloading_range(&p->head, &first);
    p->chain_start = 0;
    p->to_receive = range_bytes(first, file_size_known(p));
    p->received = 0;
    p->ranges_given = 0;
    int r = open_data(p);  // its connect sends RETR
    if (r == 0) set_state(p, DK_FTP_DATA_CONNECT);
    return r;
}

int ftp_state_retr_resp(DK_FTP_PIPE* p, uint32_t code, const std::string& text) {
    switch (code) {
    case 125:
    case 150: return handle_150(p, text);
    case 550: {
        zs_url_object& url = p->resource->url;
        // Another encoding of the name is worth a try. The refused RETR leaves its data connection
        // without use, so the retry starts again at PASV. The reencode flag lasts until RETR, as
        // PASV and REST do not go through encode_path().
        if (url.name_code != 0 && url.path_code_copy == 0) {
            p->reencode = 1;
            close_data(p);
            return dk_ftp_pipe_send_command(p, DK_FTP_CMD_PASV);
        }
        // Marks the name as tried in vain, so that later refusals do not restart the search.
        url.path_code_copy = ZS_URL_PATH_NONE_LEFT;
        return DK_FTP_ERR_RETR_REFUSED;
    }
    default: return ftp_any_resp(p, code);
    }
}

int ftp_state_abor_resp(DK_FTP_PIPE* p, uint32_t code) {
    switch (code) {
    case 225:  // no transfer was running: as its 226
    case 226:
        close_data(p);
        // A range is waiting and the login still stands, so the pipe goes directly to a new data
        // connection.
        if (p->ranges_given) return dk_ftp_pipe_send_command(p, DK_FTP_CMD_PASV);
        set_state(p, DK_FTP_NO_WORK);
        return 0;
    case 502:
        // From now until the next ready(), stop_stream() uses QUIT instead of ABOR.
        p->head.range_closing = 0;
        if (p->ranges_given) return dk_ftp_pipe_send_command(p, DK_FTP_CMD_QUIT);
        set_state(p, DK_FTP_NO_WORK);
        return 0;
    default: return ftp_any_resp(p, code);
    }
}

int ftp_state_quit_resp(DK_FTP_PIPE* p, uint32_t code) {
    switch (code) {
    case 221: return ftp_goodbye(p);
    // A goodbye in the same packet has to be noticed here, because ftp_any_resp() would empty the
    // buffer and lose it.
    case 225:
    case 226:
        // The end of the transfer; the goodbye may have come with it.
        if (reply_contains(p, "\r\n221")) return ftp_goodbye(p);
        return ftp_any_resp(p, code);
    default: return ftp_any_resp(p, code);
    }
}

// Replies that may come while any reply is awaited.
int ftp_any_resp(DK_FTP_PIPE* p, uint32_t code) {
    switch (code) {
    case 221: return ftp_goodbye(p);
    case 225:
    case 226:
        // The end of a transfer: keep waiting for the reply to the command.
        close_data(p);
        // Emptied so that the same 226 is not parsed again. The phase is unchanged, so
        // on_ctrl_recv() sees that a reply is still awaited and reads on.
        p->reply_length = 0;
        return 0;
    case 426: return ftp_transfer_aborted(p);
    case 502: return DK_FTP_ERR_BAD_COMMAND;
    default: return DK_FTP_ERR_UNEXPECTED;
    }
}

// The phase decides what a code means: 550 ends a login with an error, but after SIZE or MDTM the
// pipe just moves on.
int ftp_statemachine(DK_FTP_PIPE* p, uint32_t code, const std::string& text) {
    switch (p->ftp_state) {
    case DK_FTP_USER: return ftp_state_user_resp(p, code);
    case DK_FTP_PASS: return ftp_state_pass_resp(p, code);
    case DK_FTP_FEAT: return ftp_state_feat_resp(p, code);
    case DK_FTP_CWD: return ftp_state_cwd_resp(p, code, text);
    case DK_FTP_TYPE: return ftp_state_type_resp(p, code);
    case DK_FTP_MDTM: return ftp_state_mdtm_resp(p, code);
    case DK_FTP_SIZE: return ftp_state_size_resp(p, code, text);
    case DK_FTP_PASV: return ftp_state_pasv_resp(p, code, text);
    case DK_FTP_REST: return ftp_state_rest_resp(p, code);
    case DK_FTP_RETR: return ftp_state_retr_resp(p, code, text);
    case DK_FTP_ABOR: return ftp_state_abor_resp(p, code);
    case DK_FTP_QUIT: return ftp_state_quit_resp(p, code);
    default: return DK_FTP_ERR_BAD_STATE;  // no reply is awaited
    }
}

// Builds a path argument: re-encoded (next candidate), converted to the
// stored encoding, or as written.
int encode_path(DK_FTP_PIPE* p, const char* text, int length, uint32_t stored, int none_left, std::string* out) {
    char buffer[ZS_URL_MAX_LENGTH + 1];
    if (p->reencode) {
        // Used up by one command, so the next path is not re-encoded by accident.
        p->reencode = 0;
        // url_code carries the search from one refusal to the next and afterwards names the
        // candidate being tried.
        if (zs_get_next_url_code(text, length, buffer, sizeof buffer, &p->url_code) != 0) return none_left;
        *out = buffer;
        return 0;
    }
    // Outside 1 to 8 no encoding is on record, and the text goes out as written.
    if (stored >= 1 && stored <= 8) {
        if (zs_convert_url_code(text, length, buffer, sizeof buffer, stored) != 0) return none_left;
        *out = buffer;
        return 0;
    }
    out->assign(text, static_cast<size_t>(length));
    return 0;
}

// Chooses the next range and prepares its chain, besides writing the line. handle_227() depends on
// that even when no REST is sent.
int build_rest(DK_FTP_PIPE* p, std::string* line) {
    release_data_buffer(p);
    zs_range first = {0, 0};
    dk_data_pipe_get_first_download_range(&p->head, &first);
    if (first.num == 0) return DK_FTP_ERR_BAD_RANGE;
    zs_range cur = {first.index, first.num < p->receive_ranges_number ? first.num : p->receive_ranges_number};
    uint64_t f = file_size_known(p);
    uint64_t start = cur.index * unit_size();
    // With an unknown size this test is skipped and the server decides.
    if (f != 0 && start >= f) return DK_FTP_ERR_REST_BEYOND;
    // From here on the range counts as taken, so ranges_given is cleared below. It is set again
    // when a new range comes or a gap has to be crossed.
    dk_data_pipe_set_downloading_range(&p->head, &cur);
    p->chain_start = start;
    p->to_receive = range_bytes(cur, f);
    p->received = 0;
    p->ranges_given = 0;
    // Returned only after the chain has been set up, since the caller opens the data connection on
    // this answer.
    if (start == 0) return DK_FTP_ERR_NO_REST;
    char number[32];
    // The argument is a byte position: with units of 1000 bytes, a range at unit 3 gives "REST
    // 3000".
    zs_snprintf(number, sizeof number, "%llu", static_cast<unsigned long long>(start));
    *line = std::string("REST ") + number;
    return 0;
}

// Writes one command without its line end. CWD, REST and RETR also change the pipe or its
// resource, so building a line is not free of effects.
int build_line(DK_FTP_PIPE* p, uint32_t code, std::string* line) {
    zs_url_object& url = p->resource->url;
    switch (code) {
    case DK_FTP_CMD_USER:
        *line = std::string("USER ") + (url.user[0] ? url.user : "anonymous");
        return 0;
    case DK_FTP_CMD_PASS: {
        if (url.password[0]) {
            *line = std::string("PASS ") + url.password;
            return 0;
        }
        char pass[256] = DK_FTP_ANONYMOUS_PASSWORD;
        // The built-in text stays when the setting leaves the buffer alone; the last byte is then
        // forced to zero to end any longer value.
        zs_settings_get_str(DK_FTP_ANONYMOUS_PASSWORD_KEY, pass);
        pass[sizeof pass - 1] = 0;
        *line = std::string("PASS ") + pass;
        return 0;
    }
    case DK_FTP_CMD_FEAT:
        *line = "FEAT";
        return 0;
    case DK_FTP_CMD_CWD: {
        if (!url.dir || url.dir_len <= 0) {
            // There is no directory to re-encode, and a flag left standing would change the file
            // name at RETR instead.
            p->reencode = 0;
            *line = "CWD ./";
            return 0;
        }
        std::string dir;
        int r = encode_path(p, url.dir, url.dir_len, url.path_code, DK_FTP_ERR_CWD_REFUSED, &dir);
        if (r != 0) {
            // Every encoding has been tried or the conversion failed; the mark stops
            // handle_550_cwd() from starting the search again.
            url.path_code = ZS_URL_PATH_NONE_LEFT;
            return r;
        }
        if (!dir.empty() && dir.back() == '/') dir.pop_back();
        // With one slash left the path is sent relative: "/pub/" becomes "pub", while
        // "/pub/files/" becomes "/pub/files". A plain "/" has become empty by then and is sent as
        // "./".
        if (std::count(dir.begin(), dir.end(), '/') == 1) dir.erase(dir.find('/'), 1);
        *line = "CWD " + (dir.empty() ? std::string("./") : dir);
        return 0;
    }
    case DK_FTP_CMD_TYPE:
        *line = "TYPE I";
        return 0;
    case DK_FTP_CMD_MDTM:
    case DK_FTP_CMD_SIZE:
        if (!url.name || url.name_len == 0) return DK_FTP_ERR_NO_NAME;
        *line = std::string(code == DK_FTP_CMD_MDTM ? "MDTM " : "SIZE ") + std::string(url.name, url.name_len);
        return 0;
    case DK_FTP_CMD_PASV:
        *line = "PASV";
        return 0;
    case DK_FTP_CMD_REST:
        return build_rest(p, line);
    case DK_FTP_CMD_RETR: {
        if (!url.name || url.name_len == 0) return DK_FTP_ERR_NO_NAME;
        std::string name;
        int r = encode_path(p, url.name, static_cast<int>(url.name_len), url.path_code_copy, DK_FTP_ERR_RETR_REFUSED,
                            &name);
        if (r != 0) {
            url.path_code_copy = ZS_URL_PATH_NONE_LEFT;
            return r;
        }
        *line = "RETR " + name;
        return 0;
    }
    case DK_FTP_CMD_ABOR:
        *line = "ABOR";
        return 0;
    case DK_FTP_CMD_QUIT:
        *line = "QUIT";
        return 0;
    default:
        return DK_FTP_ERR_BAD_COMMAND;
    }
}

// ---- completions -------------------------------------------------------------

DK_FTP_PIPE* conn_pipe(void* user, DK_FTP_CONN** out) {
    // The slot lies inside the pipe, and a pipe with a pending operation is not freed by leave(),
    // so the pointer holds for as long as completions are counted.
    DK_FTP_CONN* c = static_cast<DK_FTP_CONN*>(user);
    *out = c;
    return c->pipe;
}

void on_ctrl_connect(int result, uint32_t, void* user) {
    DK_FTP_CONN* c = nullptr;
    DK_FTP_PIPE* p = conn_pipe(user, &c);
    enter(p);
    // Counted off before any test, so that leave() can free a closed pipe on its last completion.
    c->pending--;
    // A dropped connection still completes its operations. Its result must not touch the pipe,
    // which may already work on a new connection.
    if (c->active && c == p->control && !is_closed(p)) {
        if (result != 0) {
            dk_ftp_pipe_fail(p, map_socket_error(result));
        } else {
            // Set as soon as the connection stands, before the server has accepted a user. It
            // blocks dk_ftp_pipe_open() from opening a second one.
            p->logged_in = 1;
            p->head.state_time = now_ms();
            int r = 0;
            // Allocated once and kept for later connections until the pipe is freed.
            if (!p->reply) {
                void* block = nullptr;
                r = zs_malloc(DK_FTP_REPLY_CAPACITY, &block);
                if (r == 0 && !block) r = ZS_ERR_NO_MEMORY;
                p->reply = static_cast<char*>(block);
                p->reply_capacity = p->reply ? DK_FTP_REPLY_CAPACITY : 0;
            }
            p->reply_length = 0;
            // The server serves the whole file: announced at once, so that the
            // dispatcher can give this pipe ranges before its SIZE is answered.
            // What to fetch is the dispatcher's choice alone: while the size is
            // unknown it lets one pipe of the task fetch from the start and the
            // others wait, which it could not if every pipe held the whole file.
            if (dk_data_pipe_available_range_count(&p->head) == 0) {
                const uint64_t size = dk_data_pipe_get_file_size(&p->head);
                zs_range all = {0, size ? units_of(size) : kAllUnits};
                dk_data_pipe_add_available_range(&p->head, &all);
            }
            // Sent without waiting for the greeting. The 220 line then arrives while the reply to
            // USER is awaited, and dk_ftp_pipe_handle_reply() cuts it out.
            if (r == 0) r = dk_ftp_pipe_send_command(p, DK_FTP_CMD_USER);
            if (r != 0) dk_ftp_pipe_fail(p, r);
        }
    }
    leave(p);
}

void on_ctrl_sent(int result, uint32_t, char*, uint32_t, void* user) {
    DK_FTP_CONN* c = nullptr;
    DK_FTP_PIPE* p = conn_pipe(user, &c);
    enter(p);
    c->pending--;
    if (c->active && c == p->control && !is_closed(p) && p->ftp_state != DK_FTP_FAILED) {
        if (result != 0) {
            dk_ftp_pipe_fail(p, map_socket_error(result));
        } else {
            // What is left of the previous reply must go before the new one is read, or its code
            // would be taken as the answer to this command.
            p->reply_length = 0;
            p->reply_code = 0;
            if (p->reply_text) zs_free(p->reply_text);
            p->reply_text = nullptr;
            // Reading starts only after the command is out, so a reply is read in a phase that
            // awaits one.
            int r = read_reply(p);
            if (r != 0) dk_ftp_pipe_fail(p, r);
        }
    }
    leave(p);
}

void on_ctrl_recv(int result, uint32_t, char*, uint32_t bytes, void* user) {
    DK_FTP_CONN* c = nullptr;
    DK_FTP_PIPE* p = conn_pipe(user, &c);
    enter(p);
    c->pending--;
    if (c->active && c == p->control && !is_closed(p) && p->ftp_state != DK_FTP_FAILED) {
        p->total_bytes += bytes;
        // Added before parsing, because dk_ftp_pipe_handle_reply() looks at reply_length bytes
        // from the buffer's start.
        p->reply_length += bytes;
        int r = 0;
        // Zero bytes without an error mean that the server closed the connection.
        if (result != 0 || bytes == 0) {
            p->logged_in = 0;
            r = result != 0 ? map_socket_error(result) : DK_FTP_ERR_SERVER_CLOSED;
        } else {
            r = dk_ftp_pipe_handle_reply(p);
            // An incomplete reply is normal and leads to another read, unless the allowed length
            // is used up.
            if (r == DK_FTP_ERR_INCOMPLETE) r = p->reply_length >= DK_FTP_REPLY_READ ? DK_FTP_ERR_BUFFER_FULL : 0;
            // Still waiting for the same reply (nothing was sent): read on.
            if (r == 0 && p->control == c && c->pending == 0 && awaits_reply(p->ftp_state)) r = read_reply(p);
        }
        if (r != 0) dk_ftp_pipe_fail(p, r);
    }
    leave(p);
}

void on_data_connect(int result, uint32_t, void* user) {
    DK_FTP_CONN* c = nullptr;
    DK_FTP_PIPE* p = conn_pipe(user, &c);
    enter(p);
    c->pending--;
    if (c->active && c == p->data && !is_closed(p) && p->ftp_state != DK_FTP_FAILED) {
        int r = result != 0 ? map_socket_error(result) : 0;
        if (r == 0) {
            set_data_state(p, DK_FTP_DATA_CONNECTED);
            // The server sends data as soon as it accepts RETR, so the command waits until the
            // data connection stands.
            r = dk_ftp_pipe_send_command(p, DK_FTP_CMD_RETR);
        }
        if (r != 0) dk_ftp_pipe_fail(p, r);
    }
    leave(p);
}

void on_data_recv(int result, uint32_t, char*, uint32_t bytes, void* user) {
    DK_FTP_CONN* c = nullptr;
    DK_FTP_PIPE* p = conn_pipe(user, &c);
    enter(p);
    c->pending--;
    if (c->active && c == p->data && !is_closed(p) && p->ftp_state != DK_FTP_FAILED) {
        p->total_bytes += bytes;
        int r = 0;
        if (result != 0 || bytes == 0) {
            // A close here is an error even at the end of the file, since a read is outstanding
            // only while bytes of the chain are missing.
            r = result != 0 ? map_socket_error(result) : DK_FTP_ERR_SERVER_CLOSED;
        } else {
            p->data_filled += bytes;
            p->received += bytes;
            zs_speed_calculator_add_bytes(&p->speed, bytes);
            p->head.last_data_time = now_ms();
            // The piece is handed over only when full, so part of it just leads to the next block.
            if (p->data_filled < p->piece_wanted) {
                r = start_data_read(p);
            } else {
                // Passed with the bytes filled and the buffer's full length, which differ when the
                // allocation was larger than the piece.
                zs_range piece = {p->piece_start, p->piece_units};
                r = dk_data_pipe_put_data(&p->head, &piece, &p->data_buffer, p->piece_wanted, p->data_buffer_length,
                                          &p->resource->head);
                if (p->data_buffer) release_data_buffer(p);  // not taken over
                // The owner cleared the pointer when it took the buffer; length and fill level
                // belong to that buffer and go too, as the next piece gets a new one.
                p->data_buffer_length = 0;
                p->data_filled = 0;
                // Either another piece of this chain, or the chain is complete and next_range()
                // decides.
                if (r == 0) r = p->received < p->to_receive ? prepare_and_read(p, false) : next_range(p);
            }
        }
        if (r != 0) dk_ftp_pipe_fail(p, r);
    }
    leave(p);
}

int on_timer(zs_device_op* op, int result, int, uint32_t, uint32_t msg_id) {
    DK_FTP_PIPE* p = static_cast<DK_FTP_PIPE*>(op->user_data);
    enter(p);
    p->timers_pending--;
    // Both timers share this callback and are told apart by their number. The comparison comes
    // first, as the numbers are cleared right after it.
    bool buffer = msg_id == p->buffer_timer;
    bool size = msg_id == p->size_timer;
    if (buffer) p->buffer_timer = 0;
    if (size) p->size_timer = 0;
    // A cancelled timer just lowers the count, which may let leave() free a closed pipe.
    if (result != ZS_RESULT_CANCEL && !is_closed(p) && p->ftp_state != DK_FTP_FAILED) {
        int r = 0;
        if (buffer && p->ftp_state == DK_FTP_WAIT_BUFFER && p->data) {
            // take_buffer() refuses to run in the waiting phase, so the phase is left before the
            // new attempt and entered again if that fails too.
            set_state(p, DK_FTP_TRANSFER);
            dk_data_pipe_set_wait_buffer(&p->head, 0);
            r = take_buffer(p);
            // Still no buffer means that another timer is running, and the read is left to it.
            if (r == 0 && p->ftp_state != DK_FTP_WAIT_BUFFER) r = start_data_read(p);
        } else if (size && p->ftp_state == DK_FTP_WAIT_SIZE) {
            uint64_t s = p->pending_size;
            // Another source may have set the same size in the meantime, and then there is nothing
            // left to offer.
            if (dk_data_pipe_get_file_size(&p->head) != s) {
                r = dk_data_pipe_set_file_size(&p->head, s);
                if (r == DK_ERR_SMALL_SIZE) {
                    r = start_timer(p, DK_FTP_SIZE_RETRY_MS, &p->size_timer);
                    leave(p);
                    return 0;
                }
                if (r != 0) r = DK_FTP_ERR_SIZE;
            }
            if (r == 0) {
                zs_range whole = {0, units_of(s)};
                dk_data_pipe_add_available_range(&p->head, &whole);
                if (is_open_range(p->head.current)) {
                    zs_range cur = {0, whole.num < p->receive_ranges_number ? whole.num : p->receive_ranges_number};
                    dk_data_pipe_set_downloading_range(&p->head, &cur);
                }
                // Takes up the path where ftp_state_size_resp() left it.
                r = dk_ftp_pipe_send_command(p, DK_FTP_CMD_PASV);
            }
        } else {
            r = DK_FTP_ERR_TIMER;
        }
        if (r != 0) dk_ftp_pipe_fail(p, r);
    }
    leave(p);
    return 0;
}

// Fits the function to the common table; the cancel argument is not used for FTP.
int change_ranges_op(DK_DATA_PIPE* pipe, const zs_range* range, int) { return dk_ftp_pipe_change_ranges(pipe, range); }

// The table through which FTP pipes are created, opened, closed, given ranges and measured.
const DK_PIPE_OPS kFtpOps = {dk_ftp_pipe_create, dk_ftp_pipe_open, dk_ftp_pipe_close, change_ranges_op,
                             dk_ftp_pipe_update_speed};

}  // namespace

// ---- module ------------------------------------------------------------------

void dk_ftp_pipe_set_task_ops(const DK_FTP_PIPE_TASK_OPS* ops) { g_task_ops = ops; }

// The resource pool comes first and is undone if the slab cannot be made. A repeated call keeps
// the existing slab.
int dk_ftp_module_init() {
    int r = dk_ftp_resource_pool_init();
    if (r != 0) return r;
    if (!g_pipe_slab) {
        r = zs_create_slab(sizeof(DK_FTP_PIPE), kPipeSlabItems, 0, &g_pipe_slab);
        if (r != 0) {
            g_pipe_slab = nullptr;
            dk_ftp_resource_pool_uninit();
            return r;
        }
    }
    return dk_pipe_ops_register(DK_PIPE_FTP, &kFtpOps);
}

// Unregisters the table only if it is still this one. Closed pipes are then freed without asking
// nothing_pending(), so none of their completions may arrive afterwards. They go before the slab,
// which holds their memory.
int dk_ftp_module_uninit() {
    if (dk_pipe_ops_get(DK_PIPE_FTP) == &kFtpOps) dk_pipe_ops_register(DK_PIPE_FTP, nullptr);
    while (g_closed != nullptr) free_pipe(g_closed);
    if (g_pipe_slab) zs_destroy_slab(g_pipe_slab);
    g_pipe_slab = nullptr;
    return dk_ftp_resource_pool_uninit();
}

// Counts the pipes that were closed but still wait for completions or an outer call to end.
uint32_t dk_ftp_pipe_closed_count() {
    uint32_t count = 0;
    for (const DK_FTP_PIPE* p = g_closed; p != nullptr; p = p->closed_next) ++count;
    return count;
}

// ---- interface -----------------------------------------------------------------

int dk_ftp_pipe_create(DK_DATA_MANAGER* owner, DK_RESOURCE* resource, DK_DATA_PIPE** out_pipe) {
    // The slot must exist and hold null, so an earlier pipe is not overwritten and lost.
    if (!out_pipe || *out_pipe) return DK_FTP_ERR_SLOT_TAKEN;
    if (!resource || resource->type != DK_RESOURCE_FTP) return DK_FTP_ERR_NO_RESOURCE;
    if (!owner) return DK_FTP_ERR_NO_OWNER;
    DK_FTP_RESOURCE* ftp = reinterpret_cast<DK_FTP_RESOURCE*>(resource);
    if (ftp->url.host[0] == 0) return DK_ERR_FTP_NOT_FTP_RESOURCE;
    void* block = nullptr;
    int r = g_pipe_slab ? zs_slab_alloc(g_pipe_slab, &block) : zs_malloc(sizeof(DK_FTP_PIPE), &block);
    if (r != 0) return r;
    if (!block) return ZS_ERR_NO_MEMORY;
    // Zeroing matters: null buffers, zero counters and a zero command capacity are what the other
    // functions take as not there yet.
    DK_FTP_PIPE* p = static_cast<DK_FTP_PIPE*>(std::memset(block, 0, sizeof(DK_FTP_PIPE)));
    dk_data_pipe_init(&p->head, DK_PIPE_FTP, resource, owner);
    p->resource = ftp;
    for (DK_FTP_CONN& c : p->conns) {
        c.pipe = p;
        // Zero is a valid socket number, so an empty slot needs -1.
        c.sock = -1;
    }
    zs_speed_calculator_init(&p->speed, 0, 0);
    set_state(p, DK_FTP_IDLE);
    int n = 1;
    zs_settings_get_int(DK_FTP_RECEIVE_RANGES_KEY, &n);
    // A setting of zero or less becomes 1, because a step of zero units would give pieces without
    // bytes.
    p->receive_ranges_number = n > 0 ? static_cast<uint32_t>(n) : 1;
    *out_pipe = &p->head;
    return 0;
}

// Only starts the connection. It is allowed for a pipe without a control connection that is new or
// resting; an error is both returned and recorded in the pipe.
int dk_ftp_pipe_open(DK_DATA_PIPE* pipe) {
    DK_FTP_PIPE* p = as_ftp(pipe);
    if (!p) return DK_FTP_ERR_NOT_FTP_PIPE;
    if (is_closed(p)) return DK_FTP_ERR_CLOSING;
    bool head_ok = p->head.state == DK_PIPE_STATE_NEW || p->head.state == DK_PIPE_STATE_DOWNLOADING;
    bool ftp_ok = p->ftp_state == DK_FTP_IDLE || p->ftp_state == DK_FTP_NO_WORK;
    if (!head_ok || !ftp_ok || p->logged_in || p->control) return DK_FTP_ERR_NOT_ALLOWED;
    enter(p);
    int r = open_control(p);
    if (r != 0) dk_ftp_pipe_fail(p, r);
    leave(p);
    return r;
}

// Replaces the whole download list with one range. What follows depends on the phase: a pipe still
// logging in or in a transfer only records it, and a later reply picks it up.
int dk_ftp_pipe_change_ranges(DK_DATA_PIPE* pipe, const zs_range* range) {
    DK_FTP_PIPE* p = as_ftp(pipe);
    if (!p) return DK_FTP_ERR_NOT_FTP_PIPE;
    if (is_closed(p)) return DK_FTP_ERR_CLOSING;
    if (!range || range->num == 0) return DK_FTP_ERR_BAD_RANGE;
    if (p->head.state == DK_PIPE_STATE_FAILED) return DK_FTP_ERR_BAD_STATE;
    // Such a server sends the file from its start or not at all.
    if (p->head.range_capable == 0 && range->index != 0) return DK_FTP_ERR_NOT_AT_ZERO;
    enter(p);
    int r = dk_data_pipe_clear_download_ranges(&p->head);
    if (r == 0) r = dk_data_pipe_add_download_range(&p->head, range);
    if (r == 0) {
        p->ranges_given = 1;
        if (p->head.state == DK_PIPE_STATE_DOWNLOADING) {
            if (p->ftp_state == DK_FTP_READY) {
                // Logged in but not yet in the directory, so the path begins at CWD.
                r = dk_ftp_pipe_send_command(p, DK_FTP_CMD_CWD);
            } else if ((p->ftp_state == DK_FTP_IDLE || p->ftp_state == DK_FTP_NO_WORK) && p->logged_in) {
                if (p->head.range_closing == 1)
                    r = dk_ftp_pipe_send_command(p, DK_FTP_CMD_PASV);
                else
                    r = dk_ftp_pipe_open(pipe);
            }
        }
    }
    if (r != 0) dk_ftp_pipe_fail(p, r);
    leave(p);
    return r;
}

// Copies the present speed into the common head and keeps the highest one seen.
int dk_ftp_pipe_update_speed(DK_DATA_PIPE* pipe) {
    DK_FTP_PIPE* p = as_ftp(pipe);
    if (!p) return DK_FTP_ERR_NOT_FTP_PIPE;
    uint32_t speed = 0;
    zs_speed_calculator_get_speed(&p->speed, &speed);
    p->head.speed = speed;
    if (speed > p->head.max_speed) p->head.max_speed = speed;
    return 0;
}

// Ends the work at once, but the memory may live on until pending completions have arrived. The
// caller must not use the pipe afterwards.
int dk_ftp_pipe_close(DK_DATA_PIPE* pipe) {
    DK_FTP_PIPE* p = as_ftp(pipe);
    if (!p) return DK_FTP_ERR_NOT_FTP_PIPE;
    if (is_closed(p)) return DK_FTP_ERR_NOT_ALLOWED;
    enter(p);
    // Comes first: it stops close_control() from reconnecting and makes completions ignore the
    // pipe.
    set_state(p, DK_FTP_CLOSED);
    p->closed_next = g_closed;
    g_closed = p;
    p->ranges_given = 0;
    // The pipe may outlast its owner. Without the record a buffer freed later does not go through
    // the owner.
    p->head.interface = nullptr;
    // The cancelled timers remain in timers_pending until on_timer() has been called for them.
    if (p->buffer_timer) zs_cancel_timer(p->buffer_timer);
    if (p->size_timer) zs_cancel_timer(p->size_timer);
    p->buffer_timer = p->size_timer = 0;
    if (p->data) set_data_state(p, DK_FTP_DATA_CLOSING);
    close_control(p);
    p->head.state = DK_PIPE_STATE_NEW;
    set_data_state(p, DK_FTP_DATA_NONE);
    leave(p);  // frees the pipe once nothing of it is pending
    return 0;
}

// Builds the line, copies it into the pipe, enters the awaiting phase and starts the send. It
// returns before anything has gone out; on_ctrl_sent() goes on from there.
int dk_ftp_pipe_send_command(DK_FTP_PIPE* p, uint32_t code) {
    if (!p->control) return DK_FTP_ERR_BAD_STATE;
    std::string line;
    // Its errors are not all failures: DK_FTP_ERR_NO_REST tells handle_227() to go on without the
    // command. The phase is still the old one then.
    int r = build_line(p, code, &line);
    if (r != 0) return r;
    // Names come from URLs and replies: nothing may end the line early.
    if (line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return DK_FTP_ERR_UNSAFE_TEXT;
    line += "\r\n";
    // Counts the terminator, which is stored but not sent.
    uint32_t need = static_cast<uint32_t>(line.size()) + 1;
    if (p->command_capacity < need) {
        // The first buffer has at least 64 bytes, so short commands share it; a longer line later
        // gets exactly its own size.
        uint32_t capacity = p->command ? need : (need < 64 ? 64 : need);
        void* block = nullptr;
        r = zs_malloc(capacity, &block);
        if (r != 0) return r;
        if (!block) return ZS_ERR_NO_MEMORY;
        if (p->command) zs_free(p->command);
        p->command = static_cast<char*>(block);
        p->command_capacity = capacity;
    }
    // Kept in the pipe rather than in the local string, because the send is still running when
    // this function returns.
    std::memcpy(p->command, line.c_str(), need);
    // Set before the send, so that its completion already finds the pipe waiting for this reply.
    set_state(p, state_awaiting(code));
    p->head.last_data_time = now_ms();
    r = dk_socket_proxy_send(p->control->sock, p->command, need - 1, on_ctrl_sent, p->control);
    if (r == 0) p->control->pending++;
    return r;
}

// Looks for the first line that ends a reply and passes its code to the state machine. For
// "211-Features", " REST STREAM" and "211 End" the first two lines are skipped and 211 is reported
// with the text "End".
int dk_ftp_pipe_handle_reply(DK_FTP_PIPE* p) {
    if (!p->reply) return DK_FTP_ERR_BUFFER_FULL;
restart:
    size_t pos = 0;
    while (true) {
        const char* start = p->reply + pos;
        size_t left = p->reply_length - pos;
        const char* eol = nullptr;
        for (size_t i = 0; i + 1 < left; ++i) {
            if (start[i] == '\r' && start[i + 1] == '\n') {
                eol = start + i;
                break;
            }
        }
        // Nothing is consumed: the next read adds to the buffer and the search begins again at its
        // start.
        if (!eol) return DK_FTP_ERR_INCOMPLETE;
        size_t n = static_cast<size_t>(eol - start);
        size_t next = pos + n + 2;
        if (!is_reply_line(start, n)) {
            pos = next;
            continue;
        }
        uint32_t code = static_cast<uint32_t>((start[0] - '0') * 100 + (start[1] - '0') * 10 + (start[2] - '0'));
        if (code == 220) {
            // The greeting is cut out of the buffer, so the following lines move up and the search
            // has to start over.
            std::memmove(p->reply + pos, p->reply + next, p->reply_length - next);
            p->reply_length -= static_cast<uint32_t>(next - pos);
            goto restart;
        }
        // This code is passed over like a line of text, and the search goes on for the real
        // answer.
        if (code == 451) {
            pos = next;
            continue;
        }
        // After an ABOR the server may send 426 and then 226. The 426 has already led to PASV, so
        // a 226 in front of the awaited 227 is a leftover and is skipped.
        if ((code == 226 || code == 225) && p->ftp_state == DK_FTP_PASV &&
            std::string(p->reply + next, p->reply_length - next).find("227") != std::string::npos) {
            pos = next;
            continue;
        }
        // The text starts behind the code and its space, and is empty for a line of the bare code.
        std::string text = n > 4 ? std::string(start + 4, n - 4) : std::string();
        if (p->reply_text) zs_free(p->reply_text);
        p->reply_text = nullptr;
        void* block = nullptr;
        // This copy is only for keeping. If memory runs out the reply is still handled, because
        // the steps get the local text.
        if (zs_malloc(static_cast<uint32_t>(text.size() + 1), &block) == 0 && block) {
            std::memcpy(block, text.c_str(), text.size() + 1);
            p->reply_text = static_cast<char*>(block);
        }
        p->reply_code = code;
        return ftp_statemachine(p, code, text);
    }
}

// Records the error in the pipe and its resource, but closes no connection and frees nothing; that
// is left to dk_ftp_pipe_close(). It returns 0, so callers keep the code themselves if they need
// it.
int dk_ftp_pipe_fail(DK_FTP_PIPE* p, int code) {
    p->last_error = code;
    DK_RESOURCE* r = &p->resource->head;
    dk_resource_set_error_code(r, static_cast<uint32_t>(code));
    // Retrying cannot help when the source holds a file of another length.
    if (code == DK_FTP_ERR_SIZE) dk_resource_set_state(r, DK_RESOURCE_GIVEN_UP);
    // The origin is about to use its last try: with a limit of 3 this holds from a count of 2. The
    // task is then released from using the origin alone.
    if (p->resource->origin && r->retry_count + 1 >= r->retry_limit) {
        DK_TASK* task = dk_data_pipe_get_task(&p->head);
        if (task && g_task_ops && g_task_ops->set_only_origin) g_task_ops->set_only_origin(task, 0);
    }
    p->head.state = DK_PIPE_STATE_FAILED;
    p->head.state_time = now_ms();
    // From here on the send, receive, data-connect and timer completions do nothing but count
    // down.
    set_state(p, DK_FTP_FAILED);
    set_data_state(p, DK_FTP_DATA_FAILED);
    return 0;
}

const char* dk_ftp_state_name(int32_t state) {
    // Tested apart because this state has no place in kStateNames.
    if (state == DK_FTP_FAILED) return "FAILED";
    if (state < 0 || state >= DK_FTP_STATE_COUNT) return "?";
    return kStateNames[state];
}

// A faster pipe loses more by waiting, so it asks again sooner. The limits themselves belong to
// the slower step: 50001 bytes per second gives 100 ms, 50000 gives 200.
uint32_t dk_ftp_pipe_buffer_retry_ms(uint32_t speed) {
    if (speed > 100000) return 50;
    if (speed > 50000) return 100;
    if (speed > 20000) return 200;
    return 300;
}
