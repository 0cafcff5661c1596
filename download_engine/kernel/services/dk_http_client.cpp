/*
 * Runs standalone HTTP transfers over a resource and a pipe each, and turns what the pipe does
 * into events for the caller's callback. start builds the pair, hooks the pipe up through the
 * shared kTable record and kClientOps, and puts the transfer in the map in g. From then on the
 * pipe drives the work: its calls find the transfer through client_data, hand buffers and body
 * pieces across, and mark it complete. Completion only sets the state and reports it; teardown
 * comes later from on_timer, or from a cancel, through finish and then release.
 * dk_http_client_init must come before any transfer, and dk_http_client_uninit ends those still in
 * the map.
 */
#include "kernel/services/dk_http_client.h"

#include <cstring>
#include <map>

#include "kernel/pipes/dk_http_pipe.h"
#include "kernel/pipes/dk_pipe_interface.h"
#include "kernel/sources/dk_server_resource.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_memory.h"
#include "platform/zs_range.h"
#include "platform/zs_result.h"
#include "platform/zs_thread.h"

namespace {

constexpr uint32_t kSlabItems = 16;
// The largest unit count a 32-bit range can hold, used as "everything" while the file size is
// unknown.
constexpr uint32_t kAllUnits = 0xFFFFFFFFu;

// The state shared by all transfers. One interface record serves every pipe, so the table
// functions must find their transfer from the pipe they are given.
struct Client {
    bool running = false;
    zs_slab* slab = nullptr;
    std::map<uint32_t, DK_HTTP_TRANSFER*> transfers;  // by id
    // The last id given to a successful start; next_id counts on from here.
    uint32_t counter = 0;
    // 0 means that no timer runs, which is how start knows it has to start one.
    uint32_t timer = 0;
    DK_DATA_MANAGER_IF record{};
    DK_HTTP_RESPONSE_INFO info{};  // shared, overwritten at each header event
    int (*done_hook)() = nullptr;
};
Client g;

uint32_t now_ms() {
    uint32_t t = 0;
    zs_time_ms(&t);
    return t;
}

// Returns null for a null pipe, for a pipe of another type, and for a pipe whose client_data
// finish has already cleared. The type is checked before client_data is read, since only an HTTP
// pipe has that field.
DK_HTTP_TRANSFER* transfer_of(DK_DATA_PIPE* pipe) {
    DK_HTTP_PIPE* p = reinterpret_cast<DK_HTTP_PIPE*>(pipe);
    return pipe && pipe->type == DK_PIPE_HTTP ? static_cast<DK_HTTP_TRANSFER*>(p->client_data) : nullptr;
}

// Fills in the fields common to all events and passes the callback's result back. Only the wanted
// events and the body-sent event from on_body_sent make use of that result; for the others it is
// dropped.
int emit(DK_HTTP_TRANSFER* t, DK_HTTP_TRANSFER_EVENT* e, int32_t kind) {
    e->transfer_id = t->id;
    e->user_data = t->request.user_data;
    e->event = kind;
    return t->request.callback(e);
}

// The flag is set before the callback runs, so the first result stands. A transfer that complete
// has reported with 0 comes through here again from finish, and that second call does nothing.
void report_finished(DK_HTTP_TRANSFER* t, int32_t result) {
    if (t->finished_reported) return;
    t->finished_reported = 1;
    DK_HTTP_TRANSFER_EVENT e = {};
    e.result = result;
    emit(t, &e, DK_HTTP_EVENT_FINISHED);
}

// Frees nothing, because it runs inside a call from the pipe, which is still in use. The next
// timer tick sees the state and tears the transfer down.
void complete(DK_HTTP_TRANSFER* t) {
    t->state = DK_HTTP_TRANSFER_COMPLETE;
    report_finished(t, 0);
}

// Copies at most size - 1 bytes and always ends the text with a zero: 10 bytes into an 8-byte
// field leave 7 bytes and the terminator. size must be at least 1, or size - 1 would wrap around.
void copy_cut(char* out, uint32_t size, const char* text, uint32_t length) {
    if (!text) length = 0;
    if (length >= size) length = size - 1;
    if (length) std::memcpy(out, text, length);
    out[length] = 0;
}

// ---- the interface table -----------------------------------------------------

int if_change_ranges(DK_DATA_PIPE* pipe, const zs_range* range, int) { return dk_http_pipe_change_ranges(pipe, range); }

// 0 stands for a size not known yet or a pipe without a transfer, and all bits set for a client
// that is not running.
uint64_t if_get_file_size(DK_DATA_PIPE* pipe) {
    if (!g.running) return ~0ull;
    DK_HTTP_TRANSFER* t = transfer_of(pipe);
    return t ? t->file_size : 0;
}

// Makes the whole file available and clips the download ranges to it. This is what cuts the
// open-ended range set by start down to the real size. Sizes beyond 32 bits of units are held at
// kAllUnits.
int if_set_file_size(DK_DATA_PIPE* pipe, uint64_t size) {
    DK_HTTP_TRANSFER* t = transfer_of(pipe);
    zs_range whole = {0, static_cast<uint32_t>(zs_bytes_to_units(size) > kAllUnits ? kAllUnits
                                                                                    : zs_bytes_to_units(size))};
    dk_data_pipe_clear_available_ranges(pipe);
    int r = dk_data_pipe_add_available_range(pipe, &whole);
    if (r == 0) r = dk_data_pipe_clip_download_ranges(pipe);
    if (t) t->file_size = size;
    return r;
}

// Returning 0 with a null buffer is not an error but tells the pipe to wait.
int if_alloc_buffer(DK_DATA_PIPE* pipe, uint8_t** out, uint32_t* length) {
    *out = nullptr;
    DK_HTTP_TRANSFER* t = transfer_of(pipe);
    if (!t) return 0;  // the pipe waits; it is being closed
    void* buffer = nullptr;
    uint32_t size = 0;
    // The buffer supplied with the request is used once, for the first receive. Clearing
    // buffer_held moves it to held_buffer, so that finish gives it back from one place only.
    if (t->buffer_held && t->received == 0 && t->request.recv_buffer) {
        t->buffer_held = 0;
        buffer = t->request.recv_buffer;
        size = t->request.recv_buffer_len;
    } else {
        DK_HTTP_TRANSFER_EVENT e = {};
        e.buffer_slot = &buffer;
        e.buffer_length_slot = &size;
        if (emit(t, &e, DK_HTTP_EVENT_BUFFER_WANTED) != 0 || !buffer || size == 0) return 0;  // asked again later
    }
    // Remembered so that if_free_buffer can recognise the buffer and finish can give it back if
    // the pipe never does.
    t->held_buffer = buffer;
    t->held_buffer_length = size;
    *out = static_cast<uint8_t*>(buffer);
    *length = size;
    return 0;
}

// Hands an unused buffer back as a data event of length 0. A buffer that is not the one on record
// is left alone, so none is given back twice.
int if_free_buffer(DK_DATA_PIPE* pipe, uint8_t** slot, uint32_t) {
    DK_HTTP_TRANSFER* t = transfer_of(pipe);
    uint8_t* buffer = *slot;
    *slot = nullptr;
    if (!t || !buffer || buffer != t->held_buffer) return 0;
    t->held_buffer = nullptr;
    DK_HTTP_TRANSFER_EVENT e = {};
    e.buffer = buffer;
    e.data_length = 0;
    emit(t, &e, DK_HTTP_EVENT_DATA);
    return 0;
}

// The data event also passes the buffer back to the caller, so it is taken off the record first.
int if_put_data(DK_DATA_PIPE* pipe, const zs_range*, uint8_t** slot, uint32_t data_length, uint32_t,
                DK_RESOURCE*) {
    DK_HTTP_TRANSFER* t = transfer_of(pipe);
    uint8_t* buffer = *slot;
    *slot = nullptr;
    if (!t) return 0;
    if (buffer == t->held_buffer) t->held_buffer = nullptr;
    t->received += data_length;
    DK_HTTP_TRANSFER_EVENT e = {};
    e.buffer = buffer;
    e.data_length = data_length;
    emit(t, &e, DK_HTTP_EVENT_DATA);
    // With a known size of 1000, pieces of 600 and 400 complete the transfer at the second one.
    // With an unknown size of 0 the end is found by if_request_ranges instead.
    if (t->file_size != 0 && t->received >= t->file_size) complete(t);
    return 0;
}

int if_read_data(DK_DATA_PIPE*, DK_RANGE_DATA_BUFFER*, dk_fm_read_callback, void*) { return 0; }

// The pipe asks for more work: the transfer is complete once the pipe has no
// range left (it also asks while it still works through its last ones).
int if_request_ranges(DK_DATA_PIPE* pipe) {
    DK_HTTP_TRANSFER* t = transfer_of(pipe);
    zs_range next = {};
    dk_data_pipe_get_first_download_range(pipe, &next);
    if (t && next.num == 0) complete(t);
    return 0;
}

int if_check_suffix(DK_DATA_PIPE*) { return 0; }

// The entries are matched by position, so their order must follow the table's declaration.
const DK_DATA_MANAGER_IF_TABLE kTable = {
    if_change_ranges, nullptr,       nullptr,     if_get_file_size, if_set_file_size,  if_alloc_buffer,
    if_free_buffer,   if_put_data,   if_read_data, if_request_ranges, if_check_suffix, nullptr,
};

// ---- what the pipe tells its client --------------------------------------------

int on_header(DK_HTTP_PIPE* pipe, const DK_HTTP_RESPONSE_HEADER* h, int status) {
    DK_HTTP_TRANSFER* t = static_cast<DK_HTTP_TRANSFER*>(pipe->client_data);
    if (!t) return 0;
    DK_HTTP_RESPONSE_INFO& info = g.info;
    // Cleared first, since the structure is shared: no text from another transfer's response may
    // remain. When h is null, only the status is filled in.
    std::memset(&info, 0, sizeof info);
    info.status = static_cast<uint32_t>(status);
    if (h) {
        copy_cut(info.last_modified, sizeof info.last_modified, h->last_modified, h->last_modified_len);
        copy_cut(info.cookie, sizeof info.cookie, h->cookie, h->cookie_len);
        copy_cut(info.content_encoding, sizeof info.content_encoding, h->content_encoding, h->content_encoding_len);
        // The length of the body comes first, then the total from a range reply, and 0 if the
        // reply gave neither.
        info.content_length = h->has_content_length ? h->content_length : h->has_range_total ? h->range_total : 0;
    }
    DK_HTTP_TRANSFER_EVENT e = {};
    e.info = &info;
    emit(t, &e, DK_HTTP_EVENT_HEADER);
    return 0;
}

// A null body with result 0 means the whole announced length has been sent. While bytes are still
// owed, a callback that supplies nothing is an error, not the end.
int on_next_body(DK_HTTP_PIPE* pipe, const uint8_t** body, uint32_t* length) {
    *body = nullptr;
    *length = 0;
    DK_HTTP_TRANSFER* t = static_cast<DK_HTTP_TRANSFER*>(pipe->client_data);
    if (!t || t->post_sent >= t->request.body_len) return 0;
    void* piece = nullptr;
    uint32_t size = 0;
    DK_HTTP_TRANSFER_EVENT e = {};
    e.body_slot = &piece;
    e.body_length_slot = &size;
    int r = emit(t, &e, DK_HTTP_EVENT_BODY_WANTED);
    if (r != 0) return r;
    // With 1000 bytes announced and 900 sent, a piece of 300 is cut to 100.
    uint64_t left = t->request.body_len - t->post_sent;
    if (size > left) size = static_cast<uint32_t>(left);  // never more than the announced length
    if (!piece || size == 0) return DK_HTTP_ERR_NO_BUFFER;
    t->held_body = piece;
    t->held_body_length = size;
    t->first_piece = 0;
    *body = static_cast<const uint8_t*>(piece);
    *length = size;
    return 0;
}

// Counts the smaller of the reported bytes and the piece length: 700 reported for a 500-byte first
// piece, head included, count as 500. The sum in post_sent decides when on_next_body stops asking.
int on_body_sent(DK_HTTP_PIPE* pipe, uint32_t bytes) {
    DK_HTTP_TRANSFER* t = static_cast<DK_HTTP_TRANSFER*>(pipe->client_data);
    if (!t || !t->held_body) return 0;
    // The first piece goes out with the request head: count its own bytes only.
    uint32_t sent = bytes < t->held_body_length || t->first_piece ? (bytes < t->held_body_length ? bytes
                                                                                               : t->held_body_length)
                                                                  : t->held_body_length;
    void* piece = t->held_body;
    // Both marks are cleared so that finish does not give the same piece back again.
    t->held_body = nullptr;
    t->body_held = 0;
    t->post_sent += sent;
    DK_HTTP_TRANSFER_EVENT e = {};
    e.body_piece = piece;
    e.bytes_sent = sent;
    int r = emit(t, &e, DK_HTTP_EVENT_BODY_SENT);
    // A callback can stop the upload here: its nonzero result becomes the pipe's failure.
    if (r != 0) dk_http_pipe_fail(pipe, r);
    return r;
}

const DK_HTTP_PIPE_CLIENT_OPS kClientOps = {on_header, on_next_body, on_body_sent, nullptr};

// ---- finishing -----------------------------------------------------------------

void finish(DK_HTTP_TRANSFER* t) {
    // Read now, because the pipe and resource are gone further down. The resource's error wins
    // over the pipe's, and -1 remains if neither has one, as in a plain cancel.
    int32_t error = -1;
    if (t->resource && t->resource->last_error != 0) error = static_cast<int32_t>(t->resource->last_error);
    DK_HTTP_PIPE* p = reinterpret_cast<DK_HTTP_PIPE*>(t->pipe);
    if (error == -1 && p && p->last_error != 0) error = p->last_error;
    // A buffer the caller gave on request may still be filled by a receive
    // of the pipe, which its close only cancels: the pipe keeps it and frees
    // it once its operations are back, instead of handing it back now.
    if (p && t->held_buffer && t->held_buffer != t->request.recv_buffer && dk_http_pipe_io_busy(t->pipe)) {
        dk_http_pipe_adopt_buffer(t->pipe, t->held_buffer);
        t->held_buffer = nullptr;
    }
    if (p) {
        // The pipe may still complete operations after this: it no longer finds us.
        p->client = nullptr;
        p->client_data = nullptr;
        dk_http_pipe_close(t->pipe);
        t->pipe = nullptr;
    }
    if (t->resource) dk_http_resource_destroy(&t->resource);
    // The piece is reported with 0 bytes sent: the caller gets its memory back, but nothing counts
    // as delivered.
    if (t->held_body || t->body_held) {
        DK_HTTP_TRANSFER_EVENT e = {};
        e.body_piece = t->held_body ? t->held_body : t->request.body;
        e.bytes_sent = 0;
        t->held_body = nullptr;
        t->body_held = 0;
        emit(t, &e, DK_HTTP_EVENT_BODY_SENT);
    }
    // Either the buffer the pipe held, or the request's own buffer if it was never used. An
    // adopted buffer was cleared above and gets no event.
    void* buffer = t->held_buffer ? t->held_buffer : t->buffer_held ? t->request.recv_buffer : nullptr;
    t->held_buffer = nullptr;
    t->buffer_held = 0;
    if (buffer) {
        DK_HTTP_TRANSFER_EVENT e = {};
        e.buffer = buffer;
        emit(t, &e, DK_HTTP_EVENT_DATA);
    }
    report_finished(t, t->state == DK_HTTP_TRANSFER_COMPLETE ? 0 : error);
    if (t->request.hold_tasks >= 0 && g.done_hook) g.done_hook();
}

// Must mirror the allocation in start, which uses the slab whenever there is one.
void release(DK_HTTP_TRANSFER* t) {
    if (g.slab)
        zs_slab_free(g.slab, t);
    else
        zs_free(t);
}

// Each tick ends the transfers that are complete, failed, or out of time without a connection. The
// time limit covers connecting only: once connected, a transfer may run as long as its pipe does
// not fail.
int on_timer(zs_device_op*, int result, int, uint32_t, uint32_t) {
    // A cancelled timer must not touch the transfers.
    if (result == ZS_RESULT_CANCEL) return 0;
    uint32_t now = now_ms();
    for (auto it = g.transfers.begin(); it != g.transfers.end();) {
        DK_HTTP_TRANSFER* t = it->second;
        DK_HTTP_PIPE* p = reinterpret_cast<DK_HTTP_PIPE*>(t->pipe);
        uint32_t timeout = t->request.timeout_s ? t->request.timeout_s : DK_HTTP_CLIENT_DEFAULT_TIMEOUT_S;
        // With the default of 180 s, a transfer started at 5000 is in time up to 184999. The
        // product is taken in 64 bits, as a large timeout in seconds would overflow 32 bits of
        // milliseconds.
        bool in_time = now >= t->start_time && now - t->start_time < static_cast<uint64_t>(timeout) * 1000;
        bool connected = p && p->http_state >= DK_HTTP_CONNECTED;
        bool end = false;
        if (in_time || connected) {
            if (t->state == DK_HTTP_TRANSFER_COMPLETE) {
                end = true;
            } else if (!p || p->head.state == DK_PIPE_STATE_FAILED) {
                t->state = DK_HTTP_TRANSFER_ENDED;
                end = true;
            }
        } else {
            t->state = DK_HTTP_TRANSFER_ENDED;
            end = true;
        }
        if (!end) {
            ++it;
            continue;
        }
        // erase returns the following entry, which keeps the walk going after this one is removed.
        it = g.transfers.erase(it);
        finish(t);
        release(t);
    }
    // No transfer is left to watch, so the timer stops until start needs it again. This also
    // covers a map emptied by cancels between two ticks.
    if (g.transfers.empty() && g.timer) {
        zs_cancel_timer(g.timer);
        g.timer = 0;
    }
    return 0;
}

// Wraps to 1 after the last id and never gives 0. Ids still in the map are skipped: with a counter
// of 4 and id 5 in use, the result is 6. The counter itself is moved only by a start that
// succeeds.
uint32_t next_id() {
    uint32_t id = g.counter >= DK_HTTP_CLIENT_LAST_ID ? 1 : g.counter + 1;
    while (g.transfers.count(id)) id = id >= DK_HTTP_CLIENT_LAST_ID ? 1 : id + 1;
    return id;
}

// Shared by GET and POST. The steps run on only while r is 0, and the transfer enters the map at
// the very end. For a POST without a piece in advance, the callback is already called in here,
// before *out_id is written.
int start(const DK_HTTP_TRANSFER_PARAM* param, bool post, uint32_t* out_id) {
    if (!g.running) return -1;
    if (!param || !param->url || param->url_len == 0 || !param->callback || !out_id) return ZS_ERR_BAD_ARGUMENT;
    void* block = nullptr;
    int r = g.slab ? zs_slab_alloc(g.slab, &block) : zs_malloc(sizeof(DK_HTTP_TRANSFER), &block);
    if (r != 0) return r;
    if (!block) return ZS_ERR_NO_MEMORY;
    // Zeroing gives the running state, empty counters and no held buffers.
    DK_HTTP_TRANSFER* t = static_cast<DK_HTTP_TRANSFER*>(std::memset(block, 0, sizeof(DK_HTTP_TRANSFER)));
    t->request = *param;
    DK_HTTP_RESOURCE* res = nullptr;
    r = dk_http_resource_create(param->url, param->url_len, param->ref_url, param->ref_url_len, 1, &res);
    if (r == 0 && post) {
        r = dk_http_resource_set_post(res, param->body_len);
        if (param->body_len != 0 && param->body && param->body_piece_len != 0) t->body_held = 1;
    }
    if (r == 0 && param->cookie && param->cookie_len) r = dk_http_resource_set_cookie(res, param->cookie, param->cookie_len);
    if (r == 0) {
        dk_http_resource_set_send_gzip(res, param->send_gzip);
        dk_http_resource_set_accept_gzip(res, param->accept_gzip);
        if (param->recv_buffer && param->recv_buffer_len != 0) t->buffer_held = 1;
        t->resource = &res->head;
    }
    if (r == 0) r = dk_http_pipe_create(nullptr, t->resource, &t->pipe);
    uint32_t id = 0;
    if (r == 0) {
        // Attached before the pipe opens, since its buffer and data calls go through this record.
        dk_data_pipe_attach_data_manager(t->pipe, &g.record);
        id = next_id();
        t->id = id;
        t->start_time = now_ms();
        // The first body piece: given in advance, or asked for now.
        const uint8_t* first = nullptr;
        uint32_t first_length = 0;
        if (post && t->body_held) {
            first = static_cast<const uint8_t*>(param->body);
            first_length = param->body_piece_len;
            // A piece longer than the announced body is cut: 500 bytes for a body of 300 become
            // 300.
            if (first_length > param->body_len) first_length = static_cast<uint32_t>(param->body_len);
            t->held_body = param->body;
            t->held_body_length = first_length;
            t->first_piece = 1;
        } else if (post && param->body_len != 0) {
            void* piece = nullptr;
            uint32_t size = 0;
            DK_HTTP_TRANSFER_EVENT e = {};
            e.body_slot = &piece;
            e.body_length_slot = &size;
            r = emit(t, &e, DK_HTTP_EVENT_BODY_WANTED);
            if (r == 0 && (!piece || size == 0)) r = DK_HTTP_ERR_NO_BUFFER;
            if (r == 0) {
                if (size > param->body_len) size = static_cast<uint32_t>(param->body_len);
                first = static_cast<const uint8_t*>(piece);
                first_length = size;
                t->held_body = piece;
                t->held_body_length = size;
                t->first_piece = 1;
            }
        }
        if (r == 0) r = dk_http_pipe_set_transfer(t->pipe, id, &kClientOps, t, first, first_length);
    }
    if (r == 0) r = dk_http_pipe_open(t->pipe);
    if (r == 0) {
        // The size is not known yet, so everything is asked for; if_set_file_size clips it later.
        zs_range whole = {0, kAllUnits};
        r = dk_data_pipe_change_ranges(t->pipe, &whole, 0);
    }
    // One timer serves all transfers, so only a start that finds none running creates it.
    if (r == 0 && !g.timer) r = zs_start_timer(on_timer, -1, DK_HTTP_CLIENT_TIMER_MS, 0, nullptr, &g.timer);
    // The pipe loses its client before it is closed, so operations that end later cannot reach the
    // released transfer. This path sends no finished event; the caller learns of the failure from
    // the return value.
    if (r != 0) {
        if (t->pipe) {
            DK_HTTP_PIPE* p = reinterpret_cast<DK_HTTP_PIPE*>(t->pipe);
            p->client = nullptr;
            p->client_data = nullptr;
            dk_http_pipe_close(t->pipe);
        }
        if (t->resource) dk_http_resource_destroy(&t->resource);
        release(t);
        return r;
    }
    g.counter = id;
    g.transfers[id] = t;
    *out_id = id;
    return 0;
}

}  // namespace

// A second call changes nothing. If the slab cannot be created, the client stays not running and
// init may be called again.
int dk_http_client_init() {
    if (g.running) return 0;
    int r = zs_create_slab(sizeof(DK_HTTP_TRANSFER), kSlabItems, 0, &g.slab);
    if (r != 0) {
        g.slab = nullptr;
        return r;
    }
    g.counter = 0;
    g.timer = 0;
    dk_data_manager_if_record_init(&g.record, DK_IF_KIND_TASK, 0, 0, &kTable);
    g.running = true;
    return 0;
}

int dk_http_client_cancel_all() {
    if (!g.running) return -1;
    // Takes the first entry anew each time instead of keeping an iterator, because the callbacks
    // run by finish may themselves change the map.
    while (!g.transfers.empty()) {
        DK_HTTP_TRANSFER* t = g.transfers.begin()->second;
        g.transfers.erase(g.transfers.begin());
        finish(t);
        release(t);
    }
    return 0;
}

// The order matters: the cancel needs running still set, and the slab may go only after every
// transfer has been released into it.
int dk_http_client_uninit() {
    if (!g.running) return 0;
    dk_http_client_cancel_all();
    if (g.timer) zs_cancel_timer(g.timer);
    g.timer = 0;
    g.running = false;
    if (g.slab) zs_destroy_slab(g.slab);
    g.slab = nullptr;
    return 0;
}

int dk_http_client_get(const DK_HTTP_TRANSFER_PARAM* param, uint32_t* out_id) { return start(param, false, out_id); }
int dk_http_client_post(const DK_HTTP_TRANSFER_PARAM* param, uint32_t* out_id) { return start(param, true, out_id); }

int dk_http_client_cancel(uint32_t id) {
    if (!g.running) return -1;
    auto it = g.transfers.find(id);
    if (it == g.transfers.end()) return -1;
    DK_HTTP_TRANSFER* t = it->second;
    // Removed before finish runs the callback, so a cancel of the same id from there finds nothing
    // and returns -1.
    g.transfers.erase(it);
    finish(t);
    release(t);
    return 0;
}

void dk_http_client_set_done_hook(int (*done)()) { g.done_hook = done; }
void dk_http_client_set_id_counter(uint32_t counter) { g.counter = counter; }
uint32_t dk_http_client_count() { return static_cast<uint32_t>(g.transfers.size()); }
