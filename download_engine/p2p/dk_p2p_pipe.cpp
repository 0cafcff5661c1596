/*
 * Downloads file units from one peer over one transport connection, and plugs such pipes into the
 * kernel through operation tables. An outgoing pipe connects, sends its handshake and waits for
 * the response; an incoming one starts from the peer's handshake and answers it. From there
 * transport events drive the work: a command head arrives, the command is dispatched or its data
 * bytes go into a unit buffer, the full unit is stored, and more units are requested. One command
 * is in flight at a time, while the others wait in lists by urgency. An error in an event marks
 * the pipe failed; its memory goes after a close, once the connection and both timers are gone.
 */
#include "p2p/dk_p2p_pipe.h"

#include <strings.h>

#include <cstring>

#include "kernel/sources/dk_connect_manager.h"
#include "kernel/pipes/dk_pipe_interface.h"
#include "kernel/task/dk_task_manager.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_debug_log.h"
#include "platform/zs_inet.h"
#include "platform/zs_memory.h"
#include "platform/zs_network.h"
#include "platform/zs_random.h"
#include "platform/zs_range.h"
#include "kernel/data/dk_data_buffer.h"
#include "platform/zs_result.h"
#include "platform/zs_settings.h"
#include "platform/zs_thread.h"

namespace {

// A command waiting for (or in) the transport; owns its buffer until sent.
struct SendItem {
    // Null once transmit has passed it to the transport; a queued item still owns it.
    uint8_t* buffer;
    uint32_t length;
    // Picks the waiting list in list_of, and tells transmit whether the handshake was the last
    // command sent.
    int8_t type;
};

// One unit requested and not yet received.
struct RequestItem {
    uint32_t index;
    uint32_t count;  // always 1
};

// Pipes created and not yet freed, closed ones that still drain included.
uint32_t g_live = 0;
int g_upload_num = 18;
// Closed pipes whose connection still drains cancelled operations; each goes
// when its connection is gone, or at dk_p2p_release_draining_pipes.
zs_list g_draining;
// The list is set up at the first deferred close. Until then its head links are zero, and a walk
// over it would follow a null pointer.
bool g_draining_ready = false;

// Finds nothing, and changes nothing, for a pipe that was never listed or that
// dk_p2p_release_draining_pipes has just popped.
void forget_draining(DK_P2P_PIPE* p) {
    if (!g_draining_ready) return;
    for (zs_list_node* n = g_draining.head.next; n != &g_draining.head; n = n->next) {
        if (n->data == p) {
            zs_list_erase(&g_draining, n);
            return;
        }
    }
}

int default_cm_is_paused(DK_CONNECT_MANAGER* cm) { return cm && cm->paused ? 1 : 0; }

const DK_P2P_TASK_LOOKUP kTaskManagerLookup = {dk_task_manager_has_task_with_gcid, dk_task_manager_get_cm_by_gcid,
                                               default_cm_is_paused, dk_connect_manager_add_incoming_pipe};
// Never null: dk_p2p_set_task_lookup puts the default table back when it is given null. The
// entries inside a table may be null, so callers test those.
const DK_P2P_TASK_LOOKUP* g_lookup = &kTaskManagerLookup;

uint32_t now_ms() {
    uint32_t ms = 0;
    zs_time_ms(&ms);
    return ms;
}

// Built byte by byte, so neither the alignment of p nor the host's byte order matters: 3E 00 00 00
// reads as 62.
int32_t read_le32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// For plain records whose all-zero state is a valid start; no constructor runs. On failure *out
// keeps what it held, so callers set it to null first when they will free it.
template <typename T>
int alloc_zeroed(T** out) {
    void* block = nullptr;
    int r = zs_malloc(sizeof(T), &block);
    if (r != 0) return r;
    if (!block) return ZS_ERR_NO_MEMORY;
    *out = static_cast<T*>(std::memset(block, 0, sizeof(T)));
    return 0;
}

// The cast back is right as long as head stays the first member of DK_P2P_PIPE, because the kernel
// is handed &p->head.
DK_P2P_PIPE* as_pipe(DK_DATA_PIPE* pipe) { return reinterpret_cast<DK_P2P_PIPE*>(pipe); }
// Doubles as the type check: null means either no resource or one of another kind.
DK_PEER_RESOURCE* as_peer(DK_RESOURCE* r) {
    return r && r->type == DK_RESOURCE_PEER ? reinterpret_cast<DK_PEER_RESOURCE*>(r) : nullptr;
}
const DK_PEER_RESOURCE* as_peer(const DK_RESOURCE* r) {
    return r && r->type == DK_RESOURCE_PEER ? reinterpret_cast<const DK_PEER_RESOURCE*>(r) : nullptr;
}

int kind_of(const DK_P2P_PIPE* p) { return p->conn ? p->conn->kind : DK_PTL_KIND_NONE; }

// In the order of dk_p2p_state, from DK_P2P_PIPE_IDLE.
const char* const kStateNames[] = {"IDLE", "CONNECTING", "HANDSHAKE", "CHOKED", "DOWNLOADING", "CLOSED"};
static_assert(sizeof kStateNames / sizeof kStateNames[0] == DK_P2P_PIPE_STATE_COUNT, "a name for every peer pipe state");

// Several phases share one head state. HANDSHAKE and CHOKED both read as waiting, and CLOSED and
// FAILED both read as failed, so code that must tell them apart looks at p->state.
uint32_t head_state_of(int32_t state) {
    switch (state) {
    case DK_P2P_PIPE_IDLE: return DK_PIPE_STATE_NEW;
    case DK_P2P_PIPE_CONNECTING: return DK_PIPE_STATE_CONNECTING;
    case DK_P2P_PIPE_HANDSHAKE:
    case DK_P2P_PIPE_CHOKED: return DK_PIPE_STATE_WAITING;
    case DK_P2P_PIPE_DOWNLOADING: return DK_PIPE_STATE_DOWNLOADING;
    default: return DK_PIPE_STATE_FAILED;
    }
}

// The only place the phase (and with it the head's state) changes.
void set_state(DK_P2P_PIPE* p, int32_t state) {
#ifndef NDEBUG
    if (p->state != state)
        zs_debug_log("peer pipe %p %s -> %s", static_cast<void*>(p), dk_p2p_state_name(p->state),
                     dk_p2p_state_name(state));
#endif
    p->state = state;
    const uint32_t head = head_state_of(state);
    // Compared before the head state is overwritten below. Going from HANDSHAKE to CHOKED keeps
    // the earlier time, because the head stays in the waiting state throughout.
    if (p->head.state != head && head != DK_PIPE_STATE_FAILED) p->head.state_time = now_ms();
    // Entering the downloading state starts the data clock, so a pipe that has received nothing
    // yet is not measured from an older time.
    if (head == DK_PIPE_STATE_DOWNLOADING && p->head.state != head) p->head.last_data_time = now_ms();
    p->head.state = head;
}

// Event handlers give up on either state. dk_p2p_pipe_close tests for CLOSED alone, because a
// failed pipe still has to be closed.
bool dead(const DK_P2P_PIPE* p) { return p->state == DK_P2P_PIPE_CLOSED || p->state == DK_P2P_PIPE_FAILED; }

// The file size shortens the last unit. If units were 16384 bytes and the file 40000, index 2
// would give 40000 - 32768 = 7232.
uint32_t unit_length_of(DK_P2P_PIPE* p, uint32_t index) {
    zs_range r = {index, 1};
    return static_cast<uint32_t>(zs_range_to_length(&r, dk_data_pipe_get_file_size(&p->head)));
}

// --- freeing --------------------------------------------------------------------

void drop_requests(DK_P2P_PIPE* p) {
    // This just forgets the requests on our side; the peer is told nothing, and its data may still
    // arrive.
    void* item = nullptr;
    while (zs_list_size(&p->requests) > 0 && zs_list_pop(&p->requests, &item) == 0) zs_free(item);
}

// Waiting items still own their buffers, unlike the one in io->sending, so both allocations are
// freed here.
void drop_send_list(zs_list* list) {
    void* data = nullptr;
    while (zs_list_size(list) > 0 && zs_list_pop(list, &data) == 0) {
        SendItem* item = static_cast<SendItem*>(data);
        zs_free(item->buffer);
        zs_free(item);
    }
}

// Gives the buffer back through the data pipe and resets pointer, size and fill count together, so
// a fill count never outlives its buffer. It must not run while a receive is writing into the
// buffer; dk_p2p_pipe_close checks chunk_pending for that reason.
void free_unit_buffer(DK_P2P_PIPE* p) {
    DK_P2P_PIPE_IO* io = p->io;
    if (!io || !io->unit_buffer) return;
    dk_data_pipe_free_buffer(&p->head, &io->unit_buffer, io->unit_buffer_length);
    io->unit_buffer = nullptr;
    io->unit_buffer_length = 0;
    io->unit_filled = 0;
}

// The unit buffer is not released here. free_unit_buffer has to run first, because it needs both
// p->io and the data pipe's head.
void free_io(DK_P2P_PIPE* p) {
    DK_P2P_PIPE_IO* io = p->io;
    if (!io) return;
    for (zs_list& list : io->send_queue) drop_send_list(&list);
    if (io->sending) zs_free(io->sending);  // its buffer belongs to the transport
    zs_free(io->header);
    zs_free(io->discard);
    zs_speed_calculator_uninit(&io->speed);
    zs_free(io);
    p->io = nullptr;
}

// A closed pipe goes once its connection and timers are gone.
void try_free(DK_P2P_PIPE* p) {
    // The connection holds p as its user pointer, so the pipe has to outlive it.
    if (p->state != DK_P2P_PIPE_CLOSED || p->conn) return;
    // A non-zero id means the timer callback is still to come with p as its user data. The
    // callbacks clear the id and call this function again.
    if (p->io && (p->io->buffer_timer || p->io->keepalive_timer)) return;
    drop_requests(p);
    free_unit_buffer(p);  // one a receive was writing into when the pipe closed
    free_io(p);
    // After a deferred close this is the second uninit of the same head.
    dk_data_pipe_uninit(&p->head);
    forget_draining(p);
    zs_free(p);
    --g_live;
}

// --- sending --------------------------------------------------------------------

int transmit(DK_P2P_PIPE* p, SendItem* item) {
    // Recorded before the send, so that a completion arriving inside dk_ptl_send finds its item.
    p->io->sending = item;
    // Stays 1 until another command goes out. dk_p2p_pipe_fail uses it to recognise a peer that
    // hung up straight after our handshake.
    p->handshake_last = item->type == DK_P2P_CMD_HANDSHAKE ? 1 : 0;
    uint8_t* buffer = item->buffer;
    item->buffer = nullptr;  // the transport has it now
    int r = dk_ptl_send(p->conn, buffer, item->length);
    // Compared with item because on_sent may already have freed it and started another. The buffer
    // is not freed here even on failure, since it was given to the transport.
    if (r != 0 && p->io && p->io->sending == item) {
        p->io->sending = nullptr;
        zs_free(item);
    }
    return r;
}

// A lower list goes out first, because on_sent scans from list 0. Probes therefore overtake
// requests, and a keep-alive waits for everything else. Lists 4 and 5 receive nothing from here.
int list_of(int8_t type) {
    switch (type) {
    case DK_P2P_CMD_PROBE: return 0;
    case DK_P2P_CMD_REQUEST:
    case DK_P2P_CMD_QUERY_RESP: return 1;
    case DK_P2P_CMD_INTERESTED: return 2;
    case DK_P2P_CMD_CANCEL: return 3;
    case DK_P2P_CMD_RANGE_LIST: return 6;
    default: return 7;  // keep-alive
    }
}

// Hands a built command to the transport or queues it behind the one in flight.
int send_command(DK_P2P_PIPE* p, int8_t type, uint8_t* buffer, int32_t length) {
    // Takes over the buffer on every path, failures included, so callers must not free it
    // afterwards.
    SendItem* item = nullptr;
    int r = alloc_zeroed(&item);
    if (r != 0) {
        zs_free(buffer);
        return r;
    }
    item->buffer = buffer;
    item->length = static_cast<uint32_t>(length);
    item->type = type;
    DK_P2P_PIPE_IO* io = p->io;
    // With nothing in flight no list is used, and the command goes straight to the transport. This
    // also means the lists are filled only while a completion is still due to empty them.
    if (!io->sending) return transmit(p, item);
    // These two open the conversation and cannot wait behind another command: they go out at once
    // or fail with -1.
    if (type == DK_P2P_CMD_HANDSHAKE || type == DK_P2P_CMD_HANDSHAKE_RESP) {
        zs_free(buffer);
        zs_free(item);
        return -1;
    }
    // Any command proves to the peer that we are alive, so a waiting keep-alive is pointless. It
    // also keeps a new keep-alive from piling up on an old one.
    drop_send_list(&io->send_queue[7]);
    const int list = list_of(type);
    if (type == DK_P2P_CMD_PROBE) drop_send_list(&io->send_queue[1]);
    // Both commands are built without arguments, so a second copy would tell the peer nothing new;
    // the latest replaces the one waiting.
    if (list == 2 || list == 6) drop_send_list(&io->send_queue[list]);
    r = zs_list_push(&io->send_queue[list], item);
    if (r != 0) {
        zs_free(buffer);
        zs_free(item);
    }
    return r;
}

typedef int (*head_only_builder)(uint8_t**, int32_t*, int32_t);

// For commands that need no arguments beyond the transport kind, which the builder uses to leave
// headroom for reliable UDP.
int send_simple(DK_P2P_PIPE* p, int8_t type, head_only_builder build) {
    uint8_t* buffer = nullptr;
    int32_t length = 0;
    int r = build(&buffer, &length, kind_of(p));
    if (r != 0) return r;
    return send_command(p, type, buffer, length);
}

int send_handshake(DK_P2P_PIPE* p) {
    DK_P2P_HANDSHAKE cmd;
    int r = dk_p2p_handshake_init(&cmd, p->connection_id, p->gcid, p->file_size, dk_ptl_get_tcp_port());
    uint8_t* buffer = nullptr;
    int32_t length = 0;
    if (r == 0) r = dk_p2p_build_handshake(&buffer, &length, kind_of(p), &cmd);
    if (r == 0) r = send_command(p, DK_P2P_CMD_HANDSHAKE, buffer, length);
    return r;
}

int send_handshake_resp(DK_P2P_PIPE* p, uint8_t result) {
    DK_P2P_HANDSHAKE_RESP cmd;
    int r = dk_p2p_handshake_resp_init(&cmd, result);
    uint8_t* buffer = nullptr;
    int32_t length = 0;
    if (r == 0) r = dk_p2p_build_handshake_resp(&buffer, &length, kind_of(p), &cmd);
    if (r == 0) r = send_command(p, DK_P2P_CMD_HANDSHAKE_RESP, buffer, length);
    return r;
}

// --- receiving ------------------------------------------------------------------

// Receives n more bytes into the header buffer, growing it first when needed.
int recv_header_bytes(DK_P2P_PIPE* p, uint32_t n) {
    // The filled count does not move here; on_header adds the bytes when they arrive. Growing
    // moves the buffer, so a pointer into io->header must not be kept across this call.
    DK_P2P_PIPE_IO* io = p->io;
    if (io->header_filled + n > io->header_capacity) {
        void* block = nullptr;
        int r = zs_malloc(io->header_filled + n, &block);
        if (r != 0) return r;
        if (!block) return ZS_ERR_NO_MEMORY;
        std::memcpy(block, io->header, io->header_filled);
        zs_free(io->header);
        io->header = static_cast<uint8_t*>(block);
        io->header_capacity = io->header_filled + n;
    }
    // Channel 0 completes in on_header, 1 in on_unit_data and 2 in on_trailer.
    return dk_ptl_recv(p->conn, 0, io->header + io->header_filled, n);
}

// Nine bytes are the smallest command there is, so this read never runs into the command that
// follows.
int recv_next_header(DK_P2P_PIPE* p) {
    p->io->header_filled = 0;
    return recv_header_bytes(p, DK_P2P_HEADER_LEN);
}

int start_session(DK_P2P_PIPE* p) {
    DK_P2P_PIPE_IO* io = p->io;
    // The buffer is kept for the life of the pipe and reused for each command.
    if (!io->header) {
        void* block = nullptr;
        int r = zs_malloc(DK_P2P_HEADER_BUFFER, &block);
        if (r != 0) return r;
        if (!block) return ZS_ERR_NO_MEMORY;
        io->header = static_cast<uint8_t*>(block);
        io->header_capacity = DK_P2P_HEADER_BUFFER;
    }
    return recv_next_header(p);
}

// --- requesting -----------------------------------------------------------------

int request_more(DK_P2P_PIPE* p) {
    // While a cancel is unanswered no units are requested; the peer's cancel command clears the
    // flag and calls this again.
    if (p->cancel_pending || p->state != DK_P2P_PIPE_DOWNLOADING) return 0;
    zs_range first = {0, 0};
    dk_data_pipe_get_first_download_range(&p->head, &first);
    // With nothing left to fetch, the data pipe is asked to find more ranges for this pipe.
    if (first.num == 0) return dk_data_pipe_request_ranges(&p->head);
    zs_range downloading = {0, 0};
    dk_data_pipe_get_downloading_range(&p->head, &downloading);
    const uint32_t in_flight = zs_list_size(&p->requests);
    // The units in flight are kept as one unbroken range. With {10, 3} in flight a range starting
    // at 13 can join, while one starting at 20 has to wait until the requests run out.
    if (in_flight > 0 && first.index != downloading.index + downloading.num) return 0;
    if (downloading.num == 0) downloading = {first.index, 0};
    zs_range taken = {first.index, 0};
    int r = 0;
    // Tops the pipeline up to the limit with one request per unit. From a downloading range {10,
    // 1} and a download range {11, 4}, two free places give downloading {10, 3}, taken {11, 2} and
    // {13, 2} left over.
    while (zs_list_size(&p->requests) < DK_P2P_MAX_REQUESTS && first.num > 0) {
        RequestItem* item = nullptr;
        r = alloc_zeroed(&item);
        if (r != 0) break;
        item->index = first.index;
        item->count = 1;
        // Widened before the multiplication, so positions beyond 4 GB do not wrap.
        DK_P2P_REQUEST req = {uint64_t(first.index) * zs_get_data_unit_size(), unit_length_of(p, first.index)};
        uint8_t* buffer = nullptr;
        int32_t length = 0;
        r = dk_p2p_build_request(&buffer, &length, kind_of(p), &req);
        if (r == 0) r = send_command(p, DK_P2P_CMD_REQUEST, buffer, length);
        if (r != 0) {
            zs_free(item);
            break;
        }
        // A new request restarts the data clock, so the peer's time to answer counts from here.
        p->head.last_data_time = now_ms();
        r = zs_list_push(&p->requests, item);
        if (r != 0) {
            zs_free(item);
            break;
        }
        ++downloading.num;
        ++taken.num;
        ++first.index;
        --first.num;
    }
    // Also done when the loop stopped on an error, so units already requested are not taken from
    // the download range a second time.
    if (taken.num > 0) {
        dk_data_pipe_delete_download_range(&p->head, &taken);
        dk_data_pipe_set_downloading_range(&p->head, &downloading);
    }
    return r;
}

// Data still on its way after this finds neither a downloading range nor a unit buffer, so
// receive_chunk reads it into the discard room. Leaving the DOWNLOADING state also stops
// request_more.
void choke(DK_P2P_PIPE* p) {
    set_state(p, DK_P2P_PIPE_CHOKED);
    dk_data_pipe_clear_downloading_range(&p->head);
    drop_requests(p);
    free_unit_buffer(p);
}

int unchoke(DK_P2P_PIPE* p) {
    // Nothing here sets it back to 0, so dk_p2p_pipe_is_unchoked reports whether the peer has
    // unchoked us at least once.
    p->unchoked = 1;
    set_state(p, DK_P2P_PIPE_DOWNLOADING);
    // Without known peer ranges no request goes out yet; a later range list or
    // dk_p2p_pipe_change_ranges starts them.
    if (dk_data_pipe_available_range_count(&p->head) > 0) return request_more(p);
    return 0;
}

// --- commands -------------------------------------------------------------------

int on_keepalive_timer(zs_device_op* op, int result, int, uint32_t, uint32_t) {
    DK_P2P_PIPE* p = static_cast<DK_P2P_PIPE*>(op->user_data);
    // The timer repeats, so its id is cleared on the cancel result alone, which is its last call.
    // An ordinary tick on a closed pipe leaves the id set, and try_free keeps waiting. After
    // try_free p may be gone.
    if (result == ZS_RESULT_CANCEL || p->state == DK_P2P_PIPE_CLOSED) {
        if (result == ZS_RESULT_CANCEL && p->io) p->io->keepalive_timer = 0;
        try_free(p);
        return 0;
    }
    if (p->state != DK_P2P_PIPE_FAILED) {
        int r = send_simple(p, DK_P2P_CMD_KEEPALIVE, dk_p2p_build_keepalive);
        if (r != 0) dk_p2p_pipe_fail(p, r);
    }
    return 0;
}

int handle_handshake_resp(DK_P2P_PIPE* p, const uint8_t* bytes, uint32_t length) {
    DK_P2P_HANDSHAKE_RESP resp;
    int r = dk_p2p_parse_handshake_resp(bytes, static_cast<int32_t>(length), &resp);
    int state = 0;
    // Done before the parse result is looked at: even an unreadable response shows that a peer can
    // answer over a direct connection. A state that is already decided stays as it is.
    zs_settings_get_int("p2p.http_encap_state", &state);
    if (state == 0) {
        // A peer answered: direct connections work from here.
        zs_settings_set_int("p2p.http_encap_state", 1);
        zs_settings_set_int("p2p.http_encap_test_count", 0);
    }
    if (r != 0) return r;
    // Busy is kept apart from refusal. Every other non-zero value, 105 included, counts as
    // refused.
    if (resp.result == 106) return DK_ERR_PEER_BUSY;
    if (resp.result != 0) return DK_ERR_PEER_REFUSED;
    // The test keeps a repeated response from pulling a pipe that is already downloading back to
    // CHOKED.
    if (p->state == DK_P2P_PIPE_HANDSHAKE) set_state(p, DK_P2P_PIPE_CHOKED);
    // A second response must not start a second timer, because a single id is kept for cancelling.
    // The count of -1 makes it repeat.
    if (!p->io->keepalive_timer) {
        r = zs_start_timer(on_keepalive_timer, -1, DK_P2P_KEEPALIVE_MS, 0, p, &p->io->keepalive_timer);
        if (r != 0) return r;
    }
    // The task may have ended while the handshake was under way. The -1 makes on_header fail the
    // pipe.
    if (!g_lookup->has_task || g_lookup->has_task(p->gcid) == 0) return -1;
    return send_simple(p, DK_P2P_CMD_INTERESTED, dk_p2p_build_interested);
}

int handle_range_list(DK_P2P_PIPE* p, const uint8_t* bytes, uint32_t length) {
    DK_P2P_RANGE_LIST list;
    int r = dk_p2p_parse_range_list(bytes, static_cast<int32_t>(length), &list);
    if (r != 0) return r;
    // Each list replaces the previous one. If a later entry turns out to be unreadable, the
    // entries before it have been added, but the error fails the pipe.
    dk_data_pipe_clear_available_ranges(&p->head);
    const uint64_t size = dk_data_pipe_get_file_size(&p->head);
    for (int32_t i = 0; i < list.entry_count; ++i) {
        uint64_t start = 0, span = 0;
        r = dk_p2p_range_list_next(&list, &start, &span);
        if (r != 0) return r;
        // Skips empty entries and those whose end wraps past 64 bits, since a wrapped end would
        // look like a position near the start of the file.
        if (span == 0 || start + span < start) continue;
        zs_range units = {0, 0};
        // With a file size of 0 the entry's own end stands in for it.
        if (zs_pos_length_to_inner_range(&units, start, span, size ? size : start + span) != 0) continue;
        if (units.num > 0) dk_data_pipe_add_available_range(&p->head, &units);
    }
    // Drops planned units that the new list does not offer.
    dk_data_pipe_clip_download_ranges(&p->head);
    // Senders up to version 57 are treated as unchoked by their range list; later ones have to
    // send an unchoke command.
    if (p->peer_version <= 57) return unchoke(p);
    zs_range downloading = {0, 0};
    dk_data_pipe_get_downloading_range(&p->head, &downloading);
    // The pipe was unchoked before the list came and has nothing in flight, so requests start
    // here.
    if (p->state == DK_P2P_PIPE_DOWNLOADING && downloading.num == 0) return request_more(p);
    return 0;
}

// Gets complete commands; data commands never come here, because on_header handles them itself. A
// non-zero return fails the pipe, while an unknown type returns 0 and is skipped, which lets newer
// peers send commands we do not know.
int dispatch(DK_P2P_PIPE* p, int8_t type, const uint8_t* bytes, uint32_t length) {
    switch (static_cast<uint8_t>(type)) {
    // The connection is already open, so the repeated handshake is answered with 105.
    case DK_P2P_CMD_HANDSHAKE: return send_handshake_resp(p, 105);
    case DK_P2P_CMD_HANDSHAKE_RESP: return handle_handshake_resp(p, bytes, length);
    case DK_P2P_CMD_INTERESTED: return send_simple(p, DK_P2P_CMD_RANGE_LIST, dk_p2p_build_range_list);
    case DK_P2P_CMD_RANGE_LIST: return handle_range_list(p, bytes, length);
    case DK_P2P_CMD_PROBE: return send_simple(p, DK_P2P_CMD_PROBE, dk_p2p_build_probe);
    // Serves as the answer to our own cancel. The leftover partial unit goes, arriving data counts
    // again, and the ranges stored while waiting are requested.
    case DK_P2P_CMD_CANCEL:
        free_unit_buffer(p);
        p->cancel_pending = 0;
        p->io->accept_data = 1;
        return request_more(p);
    case DK_P2P_CMD_REJECT: return DK_P2P_ERR_REJECTED;
    case DK_P2P_CMD_CHOKE: choke(p); return 0;
    case DK_P2P_CMD_UNCHOKE: return unchoke(p);
    case DK_P2P_CMD_QUERY: return send_simple(p, DK_P2P_CMD_QUERY_RESP, dk_p2p_build_query_resp);
    default: return 0;
    }
}

// Starts reading the data bytes of a data command into the unit buffer (or
// the discard room when no unit wants them).
int receive_chunk(DK_P2P_PIPE* p);

// A one-shot timer, so its id is cleared at once; otherwise try_free would wait for a call that
// never comes. The data bytes have not been read yet, so the same chunk is simply tried again.
int on_buffer_timer(zs_device_op* op, int result, int, uint32_t, uint32_t) {
    DK_P2P_PIPE* p = static_cast<DK_P2P_PIPE*>(op->user_data);
    if (p->io) p->io->buffer_timer = 0;
    if (result == ZS_RESULT_CANCEL || p->state == DK_P2P_PIPE_CLOSED) {
        try_free(p);
        return 0;
    }
    if (p->state == DK_P2P_PIPE_FAILED) return 0;
    int r = receive_chunk(p);
    if (r != 0) dk_p2p_pipe_fail(p, r);
    return 0;
}

// A return of 0 means that a receive was posted or that the retry timer was started. In the second
// case nothing is read from the connection until a buffer is found.
int receive_chunk(DK_P2P_PIPE* p) {
    DK_P2P_PIPE_IO* io = p->io;
    zs_range downloading = {0, 0};
    dk_data_pipe_get_downloading_range(&p->head, &downloading);
    // A unit buffer left over from a cancelled unit takes the other path: the bytes land there
    // without being counted.
    if (downloading.num == 0 && !io->unit_buffer) {
        // Nothing is being downloaded (choked or cancelled): read and drop.
        io->accept_data = 0;
        // Allocated once and kept. It fits any chunk, because handle_data_head refuses lengths
        // above DK_P2P_MAX_COMMAND.
        if (!io->discard) {
            void* block = nullptr;
            int r = zs_malloc(DK_P2P_MAX_COMMAND, &block);
            if (r != 0) return r;
            if (!block) return ZS_ERR_NO_MEMORY;
            io->discard = static_cast<uint8_t*>(block);
        }
        int r = dk_ptl_recv(p->conn, 1, io->discard, io->chunk_length);
        io->chunk_pending = r == 0 ? 1 : 0;
        return r;
    }
    if (!io->unit_buffer) {
        // A unit may arrive in several chunks. The first one allocates for the whole unit, and the
        // later ones append at unit_filled.
        io->unit_length = unit_length_of(p, downloading.index);
        uint32_t length = io->unit_length;
        uint8_t* buffer = nullptr;
        int r = dk_data_pipe_alloc_buffer(&p->head, &buffer, &length);
        // Running out of buffers is no error of the peer: the pipe is marked as waiting and tries
        // again later. Other errors fail it.
        if (r == ZS_ERR_NO_MEMORY || r == DK_ERR_BUFFER_LIMIT) {
            dk_data_pipe_set_wait_buffer(&p->head, 1);
            return zs_start_timer(on_buffer_timer, 1, DK_P2P_BUFFER_RETRY_MS, 0, p, &io->buffer_timer);
        }
        if (r != 0) return r;
        dk_data_pipe_set_wait_buffer(&p->head, 0);
        io->unit_buffer = buffer;
        io->unit_buffer_length = length;
        io->unit_filled = 0;
    }
    // A wanted chunk must not cross the end of its unit. With a unit of 16384 and 8192 already
    // filled, 8192 more fits and 8193 gives -1.
    if (io->accept_data && io->chunk_length > io->unit_length - io->unit_filled) return -1;
    // This second limit covers unwanted data as well: its bytes are written into the free part of
    // the buffer, so they have to fit there.
    if (io->chunk_length > io->unit_buffer_length - io->unit_filled) return -1;
    int r = dk_ptl_recv(p->conn, 1, io->unit_buffer + io->unit_filled, io->chunk_length);
    // While this is 1 the transport writes into the buffer, and dk_p2p_pipe_close must leave it
    // alone.
    io->chunk_pending = r == 0 ? 1 : 0;
    return r;
}

int handle_data_head(DK_P2P_PIPE* p) {
    DK_P2P_PIPE_IO* io = p->io;
    DK_P2P_DATA data;
    int r = dk_p2p_parse_data(io->header, static_cast<int32_t>(io->header_filled), &data);
    if (r != 0) return r;
    if (data.result != 0) return DK_P2P_ERR_DATA_REFUSED;
    // This bound is what keeps a chunk inside the discard room.
    if (data.data_length <= 0 || data.data_length > DK_P2P_MAX_COMMAND) return -1;
    io->chunk_length = static_cast<uint32_t>(data.data_length);
    // Data sent before the peer saw our cancel is read, to stay in step with the stream, but not
    // kept.
    if (p->cancel_pending) {
        io->accept_data = 0;
    } else if (p->peer_version >= 54) {
        zs_range downloading = {0, 0};
        dk_data_pipe_get_downloading_range(&p->head, &downloading);
        // Where the next byte of the current unit belongs. With 16384-byte units, index 3 and 8192
        // bytes filled, that is 49152 + 8192 = 57344. A chunk from anywhere else is read and
        // dropped instead of failing the pipe.
        const uint64_t expected = uint64_t(downloading.index) * zs_get_data_unit_size() + io->unit_filled;
        io->accept_data = downloading.num > 0 && data.position == expected ? 1 : 0;
    } else {
        // Senders before version 54 give no position, so their data is taken to come in the order
        // requested.
        io->accept_data = 1;
    }
    return receive_chunk(p);
}

// --- transport events ---------------------------------------------------------------

void on_connected(DK_PTL_CONN* conn, int result, uint32_t);
void on_sent(DK_PTL_CONN* conn, int result, uint32_t);
void on_header(DK_PTL_CONN* conn, int result, uint32_t bytes);
void on_unit_data(DK_PTL_CONN* conn, int result, uint32_t bytes);
void on_trailer(DK_PTL_CONN* conn, int result, uint32_t bytes);
void on_conn_gone(DK_PTL_CONN* conn, int, uint32_t);

// The order is fixed: the three receive handlers in the middle stand in the order of the channel
// numbers 0, 1 and 2 passed to dk_ptl_recv.
const DK_PTL_EVENTS kEvents = {{on_connected, on_sent, on_header, on_unit_data, on_trailer, on_conn_gone}};

DK_P2P_PIPE* pipe_of(DK_PTL_CONN* conn) { return static_cast<DK_P2P_PIPE*>(conn->user); }

void on_connected(DK_PTL_CONN* conn, int result, uint32_t) {
    DK_P2P_PIPE* p = pipe_of(conn);
    if (dead(p)) return;
    // A failed TCP connect gets a second attempt over reliable UDP, except on a WAP network. The
    // kind test keeps a failure of that second attempt from starting another round.
    if (result == DK_PTL_ERR_TCP_CONNECT && (zs_get_network_type() & ZS_NETWORK_WAP_BIT) == 0 &&
        conn->kind == DK_PTL_KIND_TCP) {
        const DK_PEER_RESOURCE* peer = as_peer(p->head.resource);
        if (peer && dk_ptl_close(conn) == 0) {
            int r = dk_ptl_connect_method(conn, DK_PTL_METHOD_RUDP, peer->peer_id, peer->ip,
                                          static_cast<uint16_t>(peer->tcp_port), static_cast<uint16_t>(peer->udp_port));
            // Reports the original TCP error, not the error of the fallback.
            if (r != 0) dk_p2p_pipe_fail(p, result);
            return;
        }
    }
    if (result != 0) {
        dk_p2p_pipe_fail(p, result);
        return;
    }
    set_state(p, DK_P2P_PIPE_HANDSHAKE);
    // The first receive is posted before the handshake goes out, so the peer's answer finds it
    // waiting.
    int r = start_session(p);
    if (r == 0) r = send_handshake(p);
    if (r != 0) dk_p2p_pipe_fail(p, r);
}

void on_sent(DK_PTL_CONN* conn, int result, uint32_t) {
    DK_P2P_PIPE* p = pipe_of(conn);
    DK_P2P_PIPE_IO* io = p->io;
    // Freed before the dead check, because the item is ours even when the pipe has failed or
    // closed meanwhile.
    if (io && io->sending) {
        zs_free(io->sending);
        io->sending = nullptr;
    }
    if (dead(p)) return;
    if (result != 0) {
        dk_p2p_pipe_fail(p, result);
        return;
    }
    // Sends one command, the first of the most urgent list that is not empty; its own completion
    // comes back here for the next.
    for (zs_list& list : io->send_queue) {
        if (zs_list_size(&list) == 0) continue;
        void* data = nullptr;
        zs_list_pop(&list, &data);
        int r = transmit(p, static_cast<SendItem*>(data));
        if (r != 0) dk_p2p_pipe_fail(p, r);
        return;
    }
}

// Runs once or several times per command, since it asks for more bytes until the command is whole.
// A command with body length 1 is 9 bytes and is dispatched on the first pass, while one with body
// length 31 asks for 30 more bytes first.
void on_header(DK_PTL_CONN* conn, int result, uint32_t bytes) {
    DK_P2P_PIPE* p = pipe_of(conn);
    if (dead(p)) return;
    if (result != 0) {
        dk_p2p_pipe_fail(p, result);
        return;
    }
    DK_P2P_PIPE_IO* io = p->io;
    io->header_filled += bytes;
    int r = 0;
    // A single pass: each break leads to the shared error check below.
    do {
        if (io->header_filled <= 8) { r = -1; break; }
        p->peer_version = read_le32(io->header);
        if (p->peer_version < DK_P2P_MIN_PEER_VERSION) { r = -1; break; }
        // The length field counts from the type byte, so the 8 bytes before it are added. In 64
        // bits a huge length cannot wrap past the checks below.
        const int64_t total = int64_t(read_le32(io->header + 4)) + 8;
        const int8_t type = static_cast<int8_t>(io->header[8]);
        if (total > DK_P2P_MAX_COMMAND || total < DK_P2P_HEADER_LEN) { r = -1; break; }
        if (type == DK_P2P_CMD_DATA) {
            const uint32_t head = static_cast<uint32_t>(dk_p2p_data_head_length(p->peer_version));
            // The result byte is read alone, because a refusal ends the exchange whatever follows
            // it. For a version 62 sender the reads are 9, 1 and 12 bytes, which makes the head of
            // 22; before version 54 the head is complete at 10.
            if (io->header_filled == DK_P2P_HEADER_LEN) { r = recv_header_bytes(p, 1); break; }
            if (io->header_filled == DK_P2P_HEADER_LEN + 1 && io->header[9] != 0) { r = DK_P2P_ERR_DATA_REFUSED; break; }
            if (io->header_filled < head) { r = recv_header_bytes(p, head - io->header_filled); break; }
            if (io->header_filled > head) { r = -1; break; }
            r = handle_data_head(p);
            break;
        }
        if (io->header_filled == total) {
            r = dispatch(p, type, io->header, io->header_filled);
            // The handler may have failed the pipe while still returning 0. The next read reuses
            // the header buffer, so it has to come after the dispatch.
            if (r == 0 && !dead(p)) r = recv_next_header(p);
            break;
        }
        if (io->header_filled > total) { r = -1; break; }
        r = recv_header_bytes(p, static_cast<uint32_t>(total) - io->header_filled);
    } while (false);
    if (r != 0 && !dead(p)) dk_p2p_pipe_fail(p, r);
}

void on_unit_data(DK_PTL_CONN* conn, int result, uint32_t bytes) {
    DK_P2P_PIPE* p = pipe_of(conn);
    // Cleared even for a dead pipe: closing a failed pipe looks at it to decide whether the unit
    // buffer can go at once.
    if (p->io) p->io->chunk_pending = 0;
    if (dead(p)) return;
    if (result != 0) {
        dk_p2p_pipe_fail(p, result);
        return;
    }
    DK_P2P_PIPE_IO* io = p->io;
    // Dropped bytes count too, as they used the line just the same.
    zs_speed_calculator_add_bytes(&io->speed, bytes);
    int r = 0;
    // The fill count stays put for unwanted data, so the next chunk overwrites it.
    if (io->accept_data && io->unit_buffer) {
        p->head.last_data_time = now_ms();
        io->unit_filled += bytes;
    }
    if (io->unit_buffer && io->unit_filled >= io->unit_length) {
        // The unit was given up by the cancel, so it is not stored.
        if (p->cancel_pending) {
            free_unit_buffer(p);
        } else {
            zs_range downloading = {0, 0};
            dk_data_pipe_get_downloading_range(&p->head, &downloading);
            zs_range unit = {downloading.index, 1};
            // Gets the address of the pointer, because the buffer changes hands when the data is
            // accepted.
            r = dk_data_pipe_put_data(&p->head, &unit, &io->unit_buffer, io->unit_length, io->unit_buffer_length,
                                      p->head.resource);
            if (io->unit_buffer) free_unit_buffer(p);  // refused: the buffer came back
            io->unit_buffer = nullptr;
            io->unit_buffer_length = 0;
            io->unit_filled = 0;
            if (r == 0 && !dead(p)) {
                void* item = nullptr;
                // One unit in, one request out: each request covers a single unit.
                if (zs_list_size(&p->requests) > 0 && zs_list_pop(&p->requests, &item) == 0) zs_free(item);
                if (downloading.num > 1) {
                    // Moves on to the next unit: {10, 3} becomes {11, 2}.
                    zs_range rest = {downloading.index + 1, downloading.num - 1};
                    dk_data_pipe_set_downloading_range(&p->head, &rest);
                } else {
                    dk_data_pipe_clear_downloading_range(&p->head);
                }
                // Refills the place just freed, so the pipeline stays full while there are units
                // to fetch.
                r = request_more(p);
            }
        }
    }
    if (r == 0 && !dead(p)) {
        io->header_filled = 0;
        const int32_t trailer = dk_p2p_data_trailer_length(p->peer_version);
        // The 25 trailer bytes are read over the old head and ignored. This receive does not grow
        // the buffer, so DK_P2P_HEADER_BUFFER must not be smaller than that.
        r = trailer > 0 ? dk_ptl_recv(p->conn, 2, io->header, static_cast<uint32_t>(trailer)) : recv_next_header(p);
    }
    if (r != 0 && !dead(p)) dk_p2p_pipe_fail(p, r);
}

void on_trailer(DK_PTL_CONN* conn, int result, uint32_t) {
    DK_P2P_PIPE* p = pipe_of(conn);
    if (dead(p)) return;
    int r = result != 0 ? result : recv_next_header(p);
    if (r != 0) dk_p2p_pipe_fail(p, r);
}

// Completes a deferred close. try_free may release the pipe, so nothing may touch p after it; a
// failed pipe that is not closed yet stays.
void on_conn_gone(DK_PTL_CONN* conn, int, uint32_t) {
    DK_P2P_PIPE* p = pipe_of(conn);
    dk_ptl_conn_free(&p->conn);
    try_free(p);
}

// Wrapping for the pipe registry.
int ops_create(DK_DATA_MANAGER* owner, DK_RESOURCE* resource, DK_DATA_PIPE** out) {
    return dk_p2p_pipe_create(owner, resource, out, nullptr);
}

const DK_PIPE_OPS kPipeOps = {ops_create, dk_p2p_pipe_open, dk_p2p_pipe_close, dk_p2p_pipe_change_ranges,
                              dk_p2p_pipe_update_speed};

// The key covers the peer's id, address and port, not the file. Two resources of one peer for
// different files share a key, and dk_peer_resource_equal tells them apart.
int layer_resource_key(const DK_RESOURCE* r, uint32_t* out) {
    const DK_PEER_RESOURCE* peer = as_peer(r);
    if (!peer) return -1;
    return dk_peer_resource_hash(peer->peer_id, DK_P2P_PEERID_LEN, peer->ip, peer->tcp_port, out);
}

int layer_get_address(const DK_RESOURCE* r, uint32_t* out_ip, uint32_t* out_port) {
    const DK_PEER_RESOURCE* peer = as_peer(r);
    if (!peer) return -1;
    if (out_ip) *out_ip = peer->ip;
    if (out_port) *out_port = peer->tcp_port;
    return 0;
}

int layer_connect_type(uint8_t capability) { return dk_ptl_get_connect_type(capability); }

const DK_PEER_LAYER kPeerLayer = {dk_peer_resource_create,  dk_peer_resource_destroy,        dk_peer_resource_equal,
                                  dk_peer_resource_update,  layer_resource_key,              dk_peer_resource_hash,
                                  dk_peer_resource_get_capability, dk_peer_resource_get_from, layer_get_address,
                                  layer_connect_type,       dk_p2p_pipe_is_unchoked};

}  // namespace

// --- module -------------------------------------------------------------------------

void dk_p2p_set_task_lookup(const DK_P2P_TASK_LOOKUP* lookup) { g_lookup = lookup ? lookup : &kTaskManagerLookup; }

int dk_p2p_init() {
    g_upload_num = 18;
    zs_settings_get_int("p2p.p2p_upload_data_num", &g_upload_num);
    int state = 0, count = 0;
    zs_settings_get_int("p2p.http_encap_state", &state);
    zs_settings_get_int("p2p.http_encap_test_count", &count);
    dk_ptl_set_incoming_handler(dk_p2p_on_incoming_handshake);
    int r = dk_pipe_ops_register(DK_PIPE_P2P, &kPipeOps);
    if (r == 0) r = dk_peer_layer_register(&kPeerLayer);
    return r;
}

// Closed pipes still draining stay listed: their cancels reached the socket
// layer, but until the reactor thread has stopped it may still write a
// receive into their buffers, so dk_p2p_release_draining_pipes frees them
// once the kernel thread has ended.
int dk_p2p_uninit() {
    dk_ptl_set_incoming_handler(nullptr);
    // Removes the tables only while they are still ours, so a table registered by someone else
    // survives.
    if (dk_pipe_ops_get(DK_PIPE_P2P) == &kPipeOps) dk_pipe_ops_register(DK_PIPE_P2P, nullptr);
    if (dk_peer_layer_get() == &kPeerLayer) dk_peer_layer_register(nullptr);
    return 0;
}

uint32_t dk_p2p_pipe_live_count() { return g_live; }

int dk_p2p_release_draining_pipes() {
    while (g_draining_ready && zs_list_size(&g_draining) > 0) {
        void* data = nullptr;
        // Popped before the pipe is freed, so that forget_draining in try_free has nothing left to
        // erase.
        zs_list_pop(&g_draining, &data);
        DK_P2P_PIPE* p = static_cast<DK_P2P_PIPE*>(data);
        if (!p) continue;
        dk_ptl_conn_discard(p->conn);
        // Has to leave p->conn null, or try_free below would return without freeing the pipe.
        dk_ptl_conn_free(&p->conn);
        if (p->io) {
            // The buffer pool ended with the kernel; the receive buffer goes
            // straight back to the allocator. Cancelled timers never answer now.
            zs_free(p->io->unit_buffer);
            // Set to null so that try_free does not hand the buffer to the data pipe as well.
            p->io->unit_buffer = nullptr;
            p->io->buffer_timer = 0;
            p->io->keepalive_timer = 0;
        }
        try_free(p);
    }
    return 0;
}

// --- pipes --------------------------------------------------------------------------

int dk_p2p_pipe_create(DK_DATA_MANAGER* owner, DK_RESOURCE* resource, DK_DATA_PIPE** out_pipe,
                       DK_PTL_CONN* accepted) {
    DK_PEER_RESOURCE* peer = as_peer(resource);
    if (!out_pipe || !peer) return ZS_ERR_BAD_ARGUMENT;
    DK_P2P_PIPE* p = nullptr;
    int r = alloc_zeroed(&p);
    if (r != 0) return r;
    r = alloc_zeroed(&p->io);
    if (r == 0) {
        // An accepted connection is taken over by pointing its user and events at this pipe. The
        // errors possible with one come from the allocations before this step, so on failure the
        // caller still owns the connection.
        if (accepted) {
            p->conn = accepted;
            accepted->user = p;
            accepted->events = &kEvents;
        } else {
            r = dk_ptl_conn_create(&p->conn, p, &kEvents);
        }
    }
    if (r != 0) {
        zs_free(p->io);
        zs_free(p);
        return r;
    }
    dk_data_pipe_init(&p->head, DK_PIPE_P2P, resource, owner);
    for (zs_list& list : p->io->send_queue) zs_list_init(&list);
    zs_list_init(&p->requests);
    zs_speed_calculator_init(&p->io->speed, 20, 500);
    p->io->accept_data = 1;
    p->connection_id = zs_random_u32() | 0x80000000u;
    // Copied because closing detaches the resource, and the handshakes and task lookups use the
    // pipe's own copy. The zeroed record already stands in the IDLE state.
    std::memcpy(p->gcid, peer->gcid, DK_P2P_GCID_LEN);
    p->file_size = peer->file_size;
    ++g_live;
    *out_pipe = &p->head;
    return 0;
}

int dk_p2p_pipe_open(DK_DATA_PIPE* pipe) {
    DK_P2P_PIPE* p = as_pipe(pipe);
    const DK_PEER_RESOURCE* peer = as_peer(pipe->resource);
    if (!peer) return ZS_ERR_BAD_ARGUMENT;
    // Set before connecting, so that a result arriving early does not get its state overwritten.
    // An error returned here does not mark the pipe failed; the caller has to deal with it.
    set_state(p, DK_P2P_PIPE_CONNECTING);
    return dk_ptl_connect(p->conn, peer->capability, peer->peer_id, peer->ip, static_cast<uint16_t>(peer->tcp_port),
                          static_cast<uint16_t>(peer->udp_port));
}

// May free the pipe before it returns, so the pointer must not be used afterwards.
int dk_p2p_pipe_close(DK_DATA_PIPE* pipe) {
    DK_P2P_PIPE* p = as_pipe(pipe);
    if (!p || p->state == DK_P2P_PIPE_CLOSED) return 0;
    // Back to the data manager while it is still attached, unless a receive
    // is writing into it: then it goes once the connection is gone.
    if (p->io && !p->io->chunk_pending) free_unit_buffer(p);
    // Comes before the timers and the connection are ended, so callbacks set off by that see a
    // closed pipe and just clean up.
    set_state(p, DK_P2P_PIPE_CLOSED);
    p->head.owner = nullptr;
    p->head.resource = nullptr;
    dk_data_pipe_attach_data_manager(&p->head, nullptr);
    drop_requests(p);
    if (p->io) {
        if (p->io->buffer_timer) zs_cancel_timer(p->io->buffer_timer);
        if (p->io->keepalive_timer) zs_cancel_timer(p->io->keepalive_timer);
        for (zs_list& list : p->io->send_queue) drop_send_list(&list);
    }
    if (p->conn) {
        int r = dk_ptl_close(p->conn);
        if (r == DK_PTL_ERR_CLOSE_DEFERRED) {
            // on_conn_gone finishes, unless the kernel stops first. The range
            // lists go now, while their pool is still there.
            dk_data_pipe_uninit(&p->head);
            if (!g_draining_ready) {
                zs_list_init(&g_draining);
                g_draining_ready = true;
            }
            zs_list_push(&g_draining, p);  // unlisted (no memory), it can only wait for its drain
            return 0;
        }
        dk_ptl_conn_free(&p->conn);
    }
    try_free(p);
    return 0;
}

int dk_p2p_pipe_change_ranges(DK_DATA_PIPE* pipe, const zs_range* range, int cancel) {
    DK_P2P_PIPE* p = as_pipe(pipe);
    if (!range || p->state != DK_P2P_PIPE_DOWNLOADING) return 0;
    zs_range downloading = {0, 0};
    dk_data_pipe_get_downloading_range(pipe, &downloading);
    // Keeps the current requests when the new range starts at the same unit and at most two units
    // too many are in flight. With {10, 4} in flight, a range {10, 2} changes nothing (4 <= 4),
    // while {10, 1} goes on (4 > 3). The 64-bit sum cannot wrap.
    if (downloading.num > 0 && range->index == downloading.index && uint64_t(downloading.num) <= uint64_t(range->num) + 2)
        return 0;
    dk_data_pipe_clear_download_ranges(pipe);
    if (range->num > 0) dk_data_pipe_add_download_range(pipe, range);
    // The new range is stored and gets requested when the peer answers the cancel.
    if (p->cancel_pending) return 0;
    int r = 0;
    if (!cancel || downloading.num == 0) {
        r = request_more(p);
    } else {
        // Everything in flight is given up. Data still arriving is dropped, and request_more stays
        // blocked until the peer's own cancel command reaches dispatch.
        r = send_simple(p, DK_P2P_CMD_CANCEL, dk_p2p_build_cancel);
        drop_requests(p);
        p->cancel_pending = 1;
        dk_data_pipe_clear_downloading_range(pipe);
        p->io->unit_filled = 0;
        p->io->accept_data = 0;
    }
    if (r != 0) dk_p2p_pipe_fail(p, r);
    return r;
}

int dk_p2p_pipe_is_unchoked(const DK_DATA_PIPE* pipe) {
    return pipe && pipe->type == DK_PIPE_P2P ? static_cast<int>(reinterpret_cast<const DK_P2P_PIPE*>(pipe)->unchoked)
                                             : 0;
}

int dk_p2p_pipe_update_speed(DK_DATA_PIPE* pipe) {
    DK_P2P_PIPE* p = as_pipe(pipe);
    if (!p->io) return 0;
    uint32_t speed = 0;
    zs_speed_calculator_get_speed(&p->io->speed, &speed);
    pipe->speed = speed;
    if (speed > pipe->max_speed) pipe->max_speed = speed;
    return 0;
}

uint32_t dk_p2p_pipe_requests_in_flight(const DK_DATA_PIPE* pipe) {
    return zs_list_size(&reinterpret_cast<const DK_P2P_PIPE*>(pipe)->requests);
}

// FAILED is tested first, because it has no entry in the name table.
const char* dk_p2p_state_name(int32_t state) {
    if (state == DK_P2P_PIPE_FAILED) return "FAILED";
    if (state < 0 || state >= DK_P2P_PIPE_STATE_COUNT) return "?";
    return kStateNames[state];
}

int dk_p2p_pipe_fail(DK_P2P_PIPE* p, int code) {
    // The first error wins: later ones neither change the stored code nor count again in the
    // encapsulation test.
    if (dead(p)) return 0;
    int state = 0;
    zs_settings_get_int("p2p.http_encap_state", &state);
    // Read before set_state turns the head to failed. A peer closing right after our handshake,
    // while the state is undecided, hints that direct connections do not get through.
    if (p->head.state == DK_PIPE_STATE_WAITING && p->handshake_last && code == ZS_ERR_PEER_CLOSED && state == 0) {
        int count = 0;
        zs_settings_get_int("p2p.http_encap_test_count", &count);
        // With a limit of 3, three such closings raise the count from 0 to 3, and the fourth sets
        // the state to 2 and clears the count. A handshake response in between sets state 1 and
        // ends the test.
        if (count >= DK_P2P_ENCAP_TEST_LIMIT) {
            zs_settings_set_int("p2p.http_encap_state", 2);
            zs_settings_set_int("p2p.http_encap_test_count", 0);
        } else {
            zs_settings_set_int("p2p.http_encap_test_count", count + 1);
        }
    }
    set_state(p, DK_P2P_PIPE_FAILED);
    // The pipe is not closed here: the error is left on the resource, and the memory stays until
    // someone calls dk_p2p_pipe_close.
    if (p->head.resource) dk_resource_set_error_code(p->head.resource, static_cast<uint32_t>(code));
    if (p->io && p->io->keepalive_timer) zs_cancel_timer(p->io->keepalive_timer);
    return 0;
}

int dk_p2p_on_incoming_handshake(DK_PTL_INCOMING* incoming, const uint8_t* command, uint32_t length) {
    DK_P2P_HANDSHAKE hs;
    if (dk_p2p_parse_handshake(command, static_cast<int32_t>(length), &hs) != 0) return DK_P2P_ERR_MALFORMED;
    if (hs.header.type != DK_P2P_CMD_HANDSHAKE) return DK_P2P_ERR_MALFORMED;
    // The refusals up to here leave the connection with the incoming record, since it is not taken
    // out yet.
    if (!g_lookup->has_task || g_lookup->has_task(hs.gcid) == 0) return -1;
    int32_t file_index = DK_FILE_INDEX_SELF;
    DK_CONNECT_MANAGER* cm = g_lookup->get_cm ? g_lookup->get_cm(hs.gcid, &file_index) : nullptr;
    if (!cm || (g_lookup->cm_is_paused && g_lookup->cm_is_paused(cm))) return -1;
    uint32_t ip = 0;
    // When the announced address cannot be read, the address the connection came from is used.
    if (zs_inet_aton(hs.address, &ip) != 0) ip = dk_ptl_incoming_peer_ip(incoming);
    DK_RESOURCE* resource = nullptr;
    int r = dk_peer_resource_create(&resource, hs.peer_id, hs.gcid, hs.file_size, static_cast<uint8_t>(hs.capability),
                                    ip, hs.tcp_port, 0, 0, DK_P2P_FROM_INCOMING);
    if (r != 0) return r;
    dk_resource_set_retry_times(resource, 0);
    // From here on the connection is ours, so every error path below has to close it.
    DK_PTL_CONN* conn = dk_ptl_incoming_take_conn(incoming);
    DK_DATA_PIPE* pipe = nullptr;
    // Created without an owner; add_incoming is what hands the pipe to the task.
    r = dk_p2p_pipe_create(nullptr, resource, &pipe, conn);
    if (r != 0) {
        if (dk_ptl_close(conn) == 0) dk_ptl_conn_free(&conn);
        dk_peer_resource_destroy(&resource);
        return r;
    }
    DK_P2P_PIPE* p = as_pipe(pipe);
    r = g_lookup->add_incoming ? g_lookup->add_incoming(cm, file_index, resource, pipe) : -1;
    if (r != 0) {
        // The pipe goes first, because it still points at the resource.
        dk_p2p_pipe_close(pipe);
        dk_peer_resource_destroy(&resource);
        return r;
    }
    // Skips CONNECTING and HANDSHAKE, as the peer has already introduced itself.
    set_state(p, DK_P2P_PIPE_CHOKED);
    r = start_session(p);
    // Has to be the first command sent: send_command refuses a response while another is in
    // flight. The interested command then waits behind it.
    if (r == 0) r = send_handshake_resp(p, 0);
    if (r == 0) r = send_simple(p, DK_P2P_CMD_INTERESTED, dk_p2p_build_interested);
    if (r != 0) dk_p2p_pipe_fail(p, r);
    // Returns 0 even after a failure, because the pipe and its resource now belong to the connect
    // manager, which finds the pipe failed.
    return 0;
}

// --- peer resources -------------------------------------------------------------------

int dk_peer_resource_create(DK_RESOURCE** out, const char* peer_id, const uint8_t* gcid, uint64_t file_size,
                            uint8_t capability, uint32_t ip, uint32_t tcp_port, uint32_t udp_port, uint8_t level,
                            uint8_t from) {
    if (!out || !peer_id || !gcid) return ZS_ERR_BAD_ARGUMENT;
    DK_PEER_RESOURCE* r = nullptr;
    int rc = alloc_zeroed(&r);
    if (rc != 0) return rc;
    dk_resource_init(&r->head, DK_RESOURCE_PEER);
    std::memcpy(r->gcid, gcid, DK_P2P_GCID_LEN);
    r->file_size = file_size;
    r->ip = ip;
    r->tcp_port = tcp_port;
    r->udp_port = udp_port;
    // Pads a short id with zeros and copies at most 16 characters, for which no terminator is
    // written; the next line makes sure of one.
    std::strncpy(r->peer_id, peer_id, DK_P2P_PEERID_LEN);
    r->peer_id[DK_P2P_PEERID_LEN] = '\0';
    r->capability = capability;
    r->level = level;
    r->from = from;
    // The level is held twice, here and in the record; dk_peer_resource_update keeps the two
    // equal.
    dk_resource_set_level(&r->head, level);
    *out = &r->head;
    return 0;
}

// Sets the caller's pointer to null. A null slot or a resource of another kind gives -1 and is
// left as it was.
int dk_peer_resource_destroy(DK_RESOURCE** slot) {
    if (!slot || !as_peer(*slot)) return -1;
    dk_resource_uninit(*slot);
    zs_free(*slot);
    *slot = nullptr;
    return 0;
}

// Gives 1, 0, or -1 when either side is not a peer, so the result must not be used as a plain
// truth value. The address is left out: a peer that moved still matches, and
// dk_peer_resource_update then takes over its new address.
int dk_peer_resource_equal(const DK_RESOURCE* a, const DK_RESOURCE* b) {
    const DK_PEER_RESOURCE* x = as_peer(a);
    const DK_PEER_RESOURCE* y = as_peer(b);
    if (!x || !y) return -1;
    return std::memcmp(x->gcid, y->gcid, DK_P2P_GCID_LEN) == 0 && x->file_size == y->file_size &&
                   strcasecmp(x->peer_id, y->peer_id) == 0
               ? 1
               : 0;
}

// Copies what may change about a peer. The id, gcid, file size and origin stay.
int dk_peer_resource_update(DK_RESOURCE* to, const DK_RESOURCE* from) {
    DK_PEER_RESOURCE* x = as_peer(to);
    const DK_PEER_RESOURCE* y = as_peer(from);
    if (!x || !y) return 0;
    x->capability = y->capability;
    x->level = y->level;
    dk_resource_set_level(&x->head, y->level);
    x->ip = y->ip;
    x->tcp_port = y->tcp_port;
    x->udp_port = y->udp_port;
    return 1;
}

int dk_peer_resource_hash(const char* peer_id, uint32_t length, uint32_t ip, uint32_t port, uint32_t* out) {
    if (!peer_id || length != DK_P2P_PEERID_LEN || !out) return -1;
    uint32_t h = 0;
    auto mix = [&h](uint8_t byte) {
        // Each byte shifts the hash by four bits and is added as a signed value: '1' then '2' give
        // 0x31, then 0x310 + 0x32 = 0x342, while byte 0xC0 subtracts 64. An unsigned addition
        // would give other keys for bytes from 0x80 up.
        h = (h << 4) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(byte)));
        const uint32_t g = h & 0xF0000000u;
        // Folds the top four bits back in before they are cleared, so the next shift loses
        // nothing: 0x10000005 becomes 0x15.
        if (g) h ^= g >> 24;
        h &= ~g;
    };
    for (uint32_t i = 0; i < length; ++i) mix(static_cast<uint8_t>(peer_id[i]));
    uint8_t address[4];
    std::memcpy(address, &ip, 4);  // the bytes as stored
    for (uint8_t b : address) mix(b);
    // Low byte first, and just the lower 16 bits: port 8080 (0x1F90) mixes in 0x90, then 0x1F.
    mix(static_cast<uint8_t>(port & 0xFF));
    mix(static_cast<uint8_t>((port >> 8) & 0xFF));
    *out = h & 0x7FFFFFFFu;
    return 0;
}

int dk_peer_resource_is_cdn(const DK_RESOURCE* resource) {
    const DK_PEER_RESOURCE* peer = as_peer(resource);
    return peer && (peer->capability & 0x10) ? 1 : 0;
}

uint8_t dk_peer_resource_get_capability(const DK_RESOURCE* resource) {
    const DK_PEER_RESOURCE* peer = as_peer(resource);
    return peer ? peer->capability : 0;
}

uint8_t dk_peer_resource_get_level(const DK_RESOURCE* resource) {
    const DK_PEER_RESOURCE* peer = as_peer(resource);
    return peer ? peer->level : 0;
}

uint8_t dk_peer_resource_get_from(const DK_RESOURCE* resource) {
    const DK_PEER_RESOURCE* peer = as_peer(resource);
    // A resource that is not a peer gives 5 here, not 0 as in the two getters above.
    return peer ? peer->from : 5;
}
