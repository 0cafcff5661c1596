// Reliable UDP connections: handshake, sending with a congestion window,
// receiving into an out-of-order set, acknowledgements with a bitmap,
// retransmission, keep-alives and the idle time-out.
#include "p2p/dk_rudp.h"

#include <cstring>
#include <map>
#include <tuple>

#include "p2p/dk_p2p_cmd.h"
#include "p2p/dk_ptl_transport.h"
#include "p2p/dk_ptl_wire.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_codec.h"
#include "platform/zs_memory.h"
#include "platform/zs_network.h"
#include "platform/zs_platform.h"
#include "platform/zs_random.h"
#include "platform/zs_result.h"
#include "platform/zs_settings.h"
#include "platform/zs_thread.h"

namespace {

constexpr uint32_t kConnPool = 48;
constexpr uint32_t kPacketPool = 128;
constexpr uint32_t kSegmentPool = 128;

// Offset of the acknowledged field (the window follows) inside a DATA packet.
constexpr uint32_t kDataAckOffset = 17;

enum TimerWhat { kTick, kSynTimer, kSendNotice, kDeliveryNotice, kEventNotice };

struct Timer {
    DK_RUDP_CONN* conn;
    TimerWhat what;
    int32_t slot;     // event notices
    int32_t result;
    uint32_t bytes;
};

using Key = std::tuple<uint16_t, uint16_t, uint32_t>;

int ptl_send(uint8_t* buffer, uint32_t length, uint32_t ip, uint16_t port) {
    return dk_ptl_udp_send(buffer, length, ip, port);
}
int ptl_release(uint8_t* buffer) { return dk_ptl_udp_buffer_release(buffer); }
int ptl_buffers_low() { return dk_ptl_udp_buffers_low(); }
const DK_RUDP_IO kPtlIo = {ptl_send, ptl_release, ptl_buffers_low, nullptr};

struct Layer {
    bool ready = false;
    const DK_RUDP_IO* io = &kPtlIo;
    zs_slab* conns = nullptr;
    zs_slab* packets = nullptr;
    zs_slab* segments = nullptr;
    std::map<Key, DK_RUDP_CONN*> table;
    std::map<uint32_t, Timer> timers;  // by message id; a timer not found here is stale
    uint16_t id_counter = 0;
    uint32_t isn_base = 0;
    uint32_t own_hash = 0;
    bool own_hash_known = false;
    uint32_t syn_interval = 4000;
    uint32_t keepalive = 15000;
    uint32_t idle_timeout = 180000;
    uint8_t scratch[DK_RUDP_MAX_BITMAP_BITS / 8];  // decodes and builds bitmaps
} g;

uint32_t now_ms() {
    uint32_t t = 0;
    zs_time_ms(&t);
    return t;
}

// Wrap-safe sequence comparisons.
bool seq_lt(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }
bool seq_le(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) <= 0; }

Key key_of(const DK_RUDP_CONN* c) { return Key(c->own_id, c->peer_id, c->key_hash); }

// --- wire -------------------------------------------------------------------------

DK_PTL_WRITER head(uint8_t* buffer, uint32_t length, uint8_t type) {
    DK_PTL_WRITER w{buffer, static_cast<int32_t>(length)};
    w.i32(DK_RUDP_VERSION).i8(static_cast<int8_t>(type));
    return w;
}

int send_datagram(DK_RUDP_CONN* c, uint8_t* buffer, uint32_t length) {
    if (c) c->last_send = now_ms();
    return g.io->send(buffer, length, c->peer_ip, c->peer_port);
}

int alloc_buffer(uint32_t length, uint8_t** out) {
    void* block = nullptr;
    int r = zs_malloc(length, &block);
    if (r != 0) return r;
    if (!block) return ZS_ERR_NO_MEMORY;
    *out = static_cast<uint8_t*>(block);
    return 0;
}

int send_short(DK_RUDP_CONN* c, uint8_t type) {
    uint8_t* b = nullptr;
    int r = alloc_buffer(DK_RUDP_SHORT_LEN, &b);
    if (r != 0) return r;
    head(b, DK_RUDP_SHORT_LEN, type).i16(c->own_id).i16(c->peer_id).i32(dk_rudp_get_own_hash());
    return send_datagram(c, b, DK_RUDP_SHORT_LEN);
}

// --- timers and notices -----------------------------------------------------------

int on_timer(zs_device_op*, int result, int repeat, uint32_t, uint32_t msg_id);

int start_timer(DK_RUDP_CONN* c, TimerWhat what, int16_t repeat, uint32_t interval, uint32_t* out_id,
                int32_t slot = 0, int32_t result = 0, uint32_t bytes = 0) {
    uint32_t id = 0;
    int r = zs_start_timer(on_timer, repeat, interval, 0, nullptr, &id);
    if (r != 0) return r;
    g.timers[id] = Timer{c, what, slot, result, bytes};
    if (out_id) *out_id = id;
    return 0;
}

void cancel_timer(uint32_t* id) {
    if (*id == 0) return;
    zs_cancel_timer(*id);
    g.timers.erase(*id);
    *id = 0;
}

// Owner events always come from a notice of their own.
void post_event(DK_RUDP_CONN* c, int32_t slot, int result, uint32_t bytes) {
    start_timer(c, kEventNotice, 1, 0, nullptr, slot, result, bytes);
}

// --- congestion and round trip ----------------------------------------------------

void cc_init(DK_RUDP_CONGESTION* cc) {
    const uint32_t m = DK_RUDP_SEGMENT_SIZE;
    *cc = DK_RUDP_CONGESTION{m, m, DK_RUDP_MAX_WINDOW_SEGMENTS * m, DK_RUDP_MIN_THRESHOLD_SEGMENTS * m, m,
                             DK_RUDP_MAX_WINDOW_SEGMENTS * m};
}

void cc_grow(DK_RUDP_CONGESTION* cc) {
    if (cc->window < cc->threshold) cc->window += cc->segment;
    else cc->window += cc->segment * cc->segment / cc->window;
    if (cc->window > cc->max_window) cc->window = cc->max_window;
}

void cc_fast_retransmit(DK_RUDP_CONGESTION* cc) {
    uint32_t t = cc->window / 8 * 7 + (cc->window % 8) * 7 / 8;
    cc->threshold = t > cc->min_threshold ? t : cc->min_threshold;
    cc->window = cc->threshold;
}

void cc_timeout(DK_RUDP_CONGESTION* cc) {
    uint32_t t = cc->window / 8 * 7 + (cc->window % 8) * 7 / 8;
    cc->threshold = t > cc->min_threshold ? t : cc->min_threshold;
    uint32_t w = cc->window / 4 * 3 + (cc->window % 4) * 3 / 4;
    cc->window = w > cc->min_window ? w : cc->min_window;
}

uint32_t cc_allowed(const DK_RUDP_CONGESTION* cc) { return cc->window / cc->segment * cc->segment; }

void rtt_init(DK_RUDP_RTT* rtt) { *rtt = DK_RUDP_RTT{0, 3000, 3000, 0, 2, 0}; }

// The time-out stays within [30 ms, 15 s] on every sample: below the tick it
// would expire before a delayed acknowledgement could arrive.
void rtt_sample(DK_RUDP_RTT* rtt, int32_t r) {
    if (r <= 0) r = 1;
    int32_t rto;
    if (!rtt->initialised) {
        rtt->variation = r;
        rto = r;
        rtt->initialised = 1;
    } else {
        int32_t d = r - rtt->smoothed;
        rtt->smoothed += d / 8;
        rtt->variation += ((d < 0 ? -d : d) - rtt->variation) / 4;
        rto = rtt->smoothed + 4 * rtt->variation;
    }
    if (rto < DK_RUDP_RTO_MIN_MS) rto = DK_RUDP_RTO_MIN_MS;
    if (rto > DK_RUDP_RTO_MAX_MS) rto = DK_RUDP_RTO_MAX_MS;
    rtt->rto = static_cast<uint32_t>(rto);
}

void rtt_timeout(DK_RUDP_RTT* rtt) {
    rtt->timeouts++;
    if (rtt->timeouts > 10) {
        rtt->backoff *= 2;
        if (rtt->backoff > DK_RUDP_BACKOFF_MAX) rtt->backoff = DK_RUDP_BACKOFF_MAX;
    }
}

void rtt_reset_backoff(DK_RUDP_RTT* rtt) {
    rtt->timeouts = 0;
    rtt->backoff = 2;
}

void update_allowed(DK_RUDP_CONN* c) {
    uint32_t w = cc_allowed(&c->cc);
    c->allowed = c->peer_window < w ? c->peer_window : w;
}

// --- packets and segments ---------------------------------------------------------

void free_packet(DK_RUDP_PACKET* p) {
    zs_free(p->buffer);
    zs_slab_free(g.packets, p);
}

void free_segment(DK_RUDP_SEGMENT* s) {
    g.io->release(s->datagram);
    zs_slab_free(g.segments, s);
}

void unlink_segment(DK_RUDP_CONN* c, DK_RUDP_SEGMENT* s) {
    if (s->prev) s->prev->next = s->next;
    else c->ooo_head = s->next;
    if (s->next) s->next->prev = s->prev;
    else c->ooo_tail = s->prev;
    c->ooo_count--;
}

// Inserts by sequence; false when a segment with this sequence is present.
bool insert_segment(DK_RUDP_CONN* c, DK_RUDP_SEGMENT* s) {
    DK_RUDP_SEGMENT* after = c->ooo_tail;
    while (after && seq_lt(s->seq, after->seq)) after = after->prev;
    if (after && after->seq == s->seq) return false;
    s->prev = after;
    s->next = after ? after->next : c->ooo_head;
    if (s->next) s->next->prev = s;
    else c->ooo_tail = s;
    if (after) after->next = s;
    else c->ooo_head = s;
    c->ooo_count++;
    return true;
}

void send_packet_copy(DK_RUDP_CONN* c, DK_RUDP_PACKET* p) {
    uint8_t* copy = nullptr;
    if (alloc_buffer(p->length, &copy) != 0) return;  // the retransmission timer sends it again
    std::memcpy(copy, p->buffer, p->length);
    send_datagram(c, copy, p->length);
}

int send_ack(DK_RUDP_CONN* c) {
    uint32_t base = c->next_expected_pn, bits = 0;
    if (c->ooo_head && c->next_expected_pn < c->highest_pn) {
        bits = c->highest_pn - base + 1;
        if (bits > DK_RUDP_MAX_BITMAP_BITS) bits = DK_RUDP_MAX_BITMAP_BITS;
        std::memset(g.scratch, 0, (bits + 7) / 8);
        for (DK_RUDP_SEGMENT* s = c->ooo_head; s; s = s->next) {
            if (s->packet_number < base || s->packet_number - base >= bits) continue;
            uint32_t i = s->packet_number - base;
            g.scratch[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
        }
    }
    const uint32_t length = DK_RUDP_ACK_LEN + (bits + 7) / 8;
    uint8_t* b = nullptr;
    int r = alloc_buffer(length, &b);
    if (r != 0) return r;
    DK_PTL_WRITER w = head(b, length, DK_PTL_CMD_ACK);
    w.i16(c->own_id).i16(c->peer_id).i32(dk_rudp_get_own_hash());
    w.i32(c->window).i32(c->next_seq).i32(c->next_expected).i32(c->highest_seq_seen).i32(base).i32(bits);
    if (bits) std::memcpy(b + DK_RUDP_ACK_LEN, g.scratch, (bits + 7) / 8);
    c->ack_pending = 0;
    return send_datagram(c, b, length);
}

void transmit(DK_RUDP_CONN* c) {
    while (c->queue_head) {
        DK_RUDP_PACKET* p = c->queue_head;
        const uint32_t in_flight = c->next_seq - c->oldest_unacked;
        if (in_flight >= c->allowed || p->payload > c->allowed - in_flight) break;
        c->queue_head = p->next;
        if (!c->queue_head) c->queue_tail = nullptr;
        DK_PTL_WRITER w = head(p->buffer, DK_RUDP_HEADER_LEN, DK_PTL_CMD_DATA);
        w.i16(c->own_id).i16(c->peer_id).i32(dk_rudp_get_own_hash());
        w.i32(c->next_seq).i32(c->next_expected).i32(c->window).i32(p->payload).i32(c->next_packet_number);
        p->seq = c->next_seq;
        p->packet_number = c->next_packet_number;
        p->send_time = now_ms();
        p->next = nullptr;
        send_packet_copy(c, p);
        c->next_seq += p->payload;
        c->next_packet_number++;
        if (c->unacked_tail) c->unacked_tail->next = p;
        else c->unacked_head = p;
        c->unacked_tail = p;
    }
}

void retransmit(DK_RUDP_CONN* c, DK_RUDP_PACKET* p) {
    DK_PTL_WRITER w{p->buffer + kDataAckOffset, 8};
    w.i32(c->next_expected).i32(c->window);  // acknowledged, then window
    p->retransmits++;
    p->duplicates = 0;
    p->send_time = now_ms();
    c->retransmissions++;
    send_packet_copy(c, p);
    c->ack_pending = 0;
}

void check_send_space(DK_RUDP_CONN* c) {
    if (c->send_size && !c->send_notice && c->queued_count <= DK_RUDP_MAX_PENDING_PACKETS)
        start_timer(c, kSendNotice, 1, 0, &c->send_notice);
}

// One unacknowledged item has arrived at the peer.
void acknowledge(DK_RUDP_CONN* c, DK_RUDP_PACKET* p, uint32_t highest_seen, uint32_t now) {
    if (p->retransmits == 0) {
        if (p->seq == highest_seen) rtt_sample(&c->rtt, static_cast<int32_t>(now - p->send_time));
        rtt_reset_backoff(&c->rtt);
        cc_grow(&c->cc);
    }
    free_packet(p);
    c->queued_count--;
}

// Sequence s, acknowledged a, window w, highest sequence seen h; bitmap optional.
int process_ack(DK_RUDP_CONN* c, uint32_t s, uint32_t a, uint32_t w, uint32_t h, uint32_t base, uint32_t bits,
                const uint8_t* bitmap) {
    const uint32_t now = now_ms();
    if (seq_lt(c->highest_seq_seen, s)) c->highest_seq_seen = s;
    c->last_recv = now;
    if (seq_lt(a, c->oldest_unacked) || seq_lt(a + w, c->oldest_unacked + c->peer_window) ||
        seq_lt(c->next_seq, a))
        return -1;
    while (c->unacked_head && seq_le(c->unacked_head->seq + c->unacked_head->payload, a)) {
        DK_RUDP_PACKET* p = c->unacked_head;
        c->unacked_head = p->next;
        if (!c->unacked_head) c->unacked_tail = nullptr;
        acknowledge(c, p, h, now);
    }
    if (bits && bitmap) {
        // Each set bit names packet base + i; matched by packet number.
        DK_RUDP_PACKET* prev = nullptr;
        DK_RUDP_PACKET* p = c->unacked_head;
        while (p) {
            DK_RUDP_PACKET* next = p->next;
            const uint32_t pn = p->packet_number;
            if (pn >= base && pn - base < bits && (bitmap[(pn - base) / 8] & (0x80 >> ((pn - base) % 8)))) {
                if (prev) prev->next = next;
                else c->unacked_head = next;
                if (c->unacked_tail == p) c->unacked_tail = prev;
                acknowledge(c, p, h, now);
            } else {
                prev = p;
            }
            p = next;
        }
    }
    check_send_space(c);
    c->oldest_unacked = a;
    c->peer_window = w;
    update_allowed(c);
    if (c->unacked_head && ++c->unacked_head->duplicates == 3) {
        retransmit(c, c->unacked_head);
        c->fast_retransmits++;
        cc_fast_retransmit(&c->cc);
        update_allowed(c);
    }
    return 0;
}

void retransmit_expired(DK_RUDP_CONN* c) {
    const uint32_t now = now_ms();
    const uint64_t timeout = static_cast<uint64_t>(c->rtt.rto) * c->rtt.backoff;
    bool any = false;
    for (DK_RUDP_PACKET* p = c->unacked_head; p; p = p->next) {
        if (now - p->send_time <= timeout) continue;
        const uint32_t offset = p->seq - c->oldest_unacked;
        if (seq_lt(p->seq, c->oldest_unacked) || offset >= c->allowed) break;
        retransmit(c, p);
        any = true;
    }
    if (any) {
        cc_timeout(&c->cc);
        rtt_timeout(&c->rtt);
        update_allowed(c);
    }
}

// Copies in-order bytes into the pending receive.
void deliver(DK_RUDP_CONN* c) {
    DK_RUDP_SEGMENT* s = c->ooo_head;
    while (s) {
        DK_RUDP_SEGMENT* next = s->next;
        const uint32_t end = s->seq + s->length;
        if (seq_le(end, c->delivery_pos)) {
            unlink_segment(c, s);
            free_segment(s);
            s = next;
            continue;
        }
        if (c->recv_kind < 0 || seq_lt(c->delivery_pos, s->seq) || !seq_lt(s->seq, c->next_expected)) break;
        uint32_t n = end - c->delivery_pos;
        if (n > c->recv_wanted - c->recv_filled) n = c->recv_wanted - c->recv_filled;
        std::memcpy(c->recv_buffer + c->recv_filled, s->payload + (c->delivery_pos - s->seq), n);
        c->recv_filled += n;
        c->delivery_pos += n;
        c->window += n;
        c->bytes_delivered += n;
        if (c->delivery_pos == end) {
            unlink_segment(c, s);
            free_segment(s);
        }
        if (c->recv_filled == c->recv_wanted) {
            c->delivery_kind = static_cast<uint32_t>(c->recv_kind);
            c->delivery_bytes = c->recv_wanted;
            c->recv_kind = -1;
            c->recv_buffer = nullptr;
            start_timer(c, kDeliveryNotice, 1, 0, &c->delivery_notice);
            break;
        }
        s = next;
    }
}

void establish(DK_RUDP_CONN* c) {
    cancel_timer(&c->tick_timer);
    cc_init(&c->cc);
    rtt_init(&c->rtt);
    c->next_seq = c->oldest_unacked = c->initial_seq + 1;
    c->delivery_pos = c->next_expected;
    c->next_packet_number = c->next_expected_pn = c->highest_pn = 1;
    c->ack_pending = 0;
    c->last_recv = now_ms();
    c->last_send = 0;
    update_allowed(c);
    c->state = DK_RUDP_ESTABLISHED;
    int r = start_timer(c, kTick, -1, DK_RUDP_TICK_MS, &c->tick_timer);
    post_event(c, DK_PTL_EV_CONNECTED, r, 0);
}

void fail_handshake(DK_RUDP_CONN* c) {
    cancel_timer(&c->tick_timer);
    c->state = DK_RUDP_CLOSED;
    post_event(c, DK_PTL_EV_CONNECTED, DK_PTL_ERR_CONNECT_FAILED, 0);
}

int send_syn_of(DK_RUDP_CONN* c) {
    if (c->state == DK_RUDP_SYN_SENT)
        return dk_rudp_send_syn(0, c->initial_seq, 0, c->window, c->own_id, c->peer_id, c->peer_ip, c->peer_port);
    return dk_rudp_send_syn(1, c->initial_seq, c->peer_initial_seq + 1, c->window, c->own_id, c->peer_id, c->peer_ip,
                            c->peer_port);
}

void tick(DK_RUDP_CONN* c) {
    if (c->state != DK_RUDP_ESTABLISHED) return;
    transmit(c);
    retransmit_expired(c);
    const uint32_t now = now_ms();
    if (now - c->last_send >= g.keepalive) send_short(c, DK_PTL_CMD_KEEPALIVE);
    if (c->ack_pending && !zs_time_after(c->ack_due, now)) send_ack(c);
    if (now - c->last_recv >= g.idle_timeout) post_event(c, DK_PTL_EV_RECV0, DK_RUDP_ERR_IDLE, 0);
}

int on_timer(zs_device_op*, int result, int, uint32_t, uint32_t msg_id) {
    auto it = g.timers.find(msg_id);
    if (it == g.timers.end()) return 0;
    Timer t = it->second;
    if (result == ZS_RESULT_CANCEL || (t.what != kTick && t.what != kSynTimer)) g.timers.erase(it);
    if (result == ZS_RESULT_CANCEL) return 0;
    DK_RUDP_CONN* c = t.conn;
    switch (t.what) {
    case kTick:
        tick(c);
        break;
    case kSynTimer:
        if (c->state != DK_RUDP_SYN_SENT && c->state != DK_RUDP_SYN_ACK_SENT) break;
        if (c->syn_sends >= DK_RUDP_SYN_RESENDS) {
            fail_handshake(c);
            break;
        }
        c->syn_sends++;
        send_syn_of(c);
        break;
    case kSendNotice: {
        c->send_notice = 0;
        const uint32_t bytes = c->send_size;
        c->send_size = 0;
        dk_ptl_conn_event(c->owner, DK_PTL_EV_SENT, 0, bytes);  // last: the owner may close
        break;
    }
    case kDeliveryNotice:
        c->delivery_notice = 0;
        dk_ptl_conn_event(c->owner, DK_PTL_EV_RECV0 + static_cast<int32_t>(c->delivery_kind), 0, c->delivery_bytes);
        break;
    case kEventNotice:
        dk_ptl_conn_event(c->owner, t.slot, t.result, t.bytes);
        break;
    }
    return 0;
}

// --- packet handlers --------------------------------------------------------------

int handle_syn(uint8_t* d, uint32_t length, uint32_t ip, uint16_t port) {
    DK_RUDP_SYN syn;
    int r = dk_rudp_parse_syn(d, length, &syn);
    if (r != 0) return r;
    DK_RUDP_CONN* c = dk_rudp_find(syn.receiver_id, syn.sender_id, syn.sender_hash);
    if (!c) {
        if (syn.flag == 0 && g.io->unmatched_syn) g.io->unmatched_syn(&syn, ip, port);
        return 0;
    }
    if (c->state == DK_RUDP_CREATED) return 0;
    if (c->state == DK_RUDP_SYN_ACK_SENT && syn.flag == 0) return send_syn_of(c);
    if (c->state == DK_RUDP_SYN_SENT && syn.flag == 1) {
        if (syn.acknowledged != c->initial_seq + 1) return 0;
        // A punched connection may have tried several ports: keep the one that answered.
        c->peer_ip = ip;
        c->peer_port = port;
        c->peer_initial_seq = syn.initial_seq;
        c->peer_window = syn.window;
        c->next_expected = syn.initial_seq + 1;
        c->highest_seq_seen = syn.initial_seq;
        establish(c);
        return send_ack(c);
    }
    c->last_recv = now_ms();
    // Our handshake ACK was lost: the peer repeats its SYN-ACK until it hears one.
    if (c->state == DK_RUDP_ESTABLISHED && syn.flag == 1) return send_ack(c);
    return 0;
}

DK_RUDP_CONN* find_from(DK_PTL_READER& r, uint16_t* sender_out = nullptr) {
    const uint16_t sender = r.i16();
    const uint16_t receiver = r.i16();
    const uint32_t hash = r.i32();
    if (!r.ok) return nullptr;
    if (sender_out) *sender_out = sender;
    return dk_rudp_find(receiver, sender, hash);
}

int handle_fin(uint8_t* d, uint32_t length) {
    DK_PTL_READER r{d + DK_PTL_CMD_HEADER_LEN, static_cast<int32_t>(length - DK_PTL_CMD_HEADER_LEN)};
    DK_RUDP_CONN* c = find_from(r);
    if (!r.ok) return DK_P2P_ERR_MALFORMED;
    if (!c || c->state == DK_RUDP_CLOSED) return 0;
    c->ack_pending = 0;
    const bool established = c->state == DK_RUDP_ESTABLISHED;
    cancel_timer(&c->tick_timer);
    c->state = DK_RUDP_CLOSED;
    if (established)
        post_event(c, DK_PTL_EV_RECV0 + (c->recv_kind >= 0 ? c->recv_kind : 0), DK_RUDP_ERR_PEER_FIN, 0);
    else
        post_event(c, DK_PTL_EV_CONNECTED, DK_PTL_ERR_CONNECT_FAILED, 0);  // a FIN before the handshake ended
    return 0;
}

int handle_keepalive(uint8_t* d, uint32_t length) {
    DK_PTL_READER r{d + DK_PTL_CMD_HEADER_LEN, static_cast<int32_t>(length - DK_PTL_CMD_HEADER_LEN)};
    DK_RUDP_CONN* c = find_from(r);
    if (!r.ok) return DK_P2P_ERR_MALFORMED;
    if (c && c->state == DK_RUDP_ESTABLISHED) c->last_recv = now_ms();
    return 0;
}

int handle_ack(uint8_t* d, uint32_t length) {
    DK_PTL_READER r{d + DK_PTL_CMD_HEADER_LEN, static_cast<int32_t>(length - DK_PTL_CMD_HEADER_LEN)};
    DK_RUDP_CONN* c = find_from(r);
    const uint32_t w = r.i32(), s = r.i32(), a = r.i32(), h = r.i32(), base = r.i32(), bits = r.i32();
    if (!r.ok || bits > DK_RUDP_MAX_BITMAP_BITS || static_cast<uint32_t>(r.n) != (bits + 7) / 8)
        return DK_P2P_ERR_MALFORMED;
    if (!c) return 0;
    if (c->state == DK_RUDP_SYN_ACK_SENT) {
        if (a == c->initial_seq + 1) establish(c);
        return 0;
    }
    if (c->state != DK_RUDP_ESTABLISHED) return -1;
    std::memcpy(g.scratch, r.p, (bits + 7) / 8);
    return process_ack(c, s, a, w, h, base, bits, bits ? g.scratch : nullptr);
}

int handle_data(uint8_t* d, uint32_t length, int* keep) {
    DK_PTL_READER r{d + DK_PTL_CMD_HEADER_LEN, static_cast<int32_t>(length - DK_PTL_CMD_HEADER_LEN)};
    DK_RUDP_CONN* c = find_from(r);
    const uint32_t seq = r.i32(), a = r.i32(), w = r.i32(), payload = r.i32(), pn = r.i32();
    if (!r.ok || payload != static_cast<uint32_t>(r.n) || payload == 0) return DK_P2P_ERR_MALFORMED;
    if (!c) return 0;
    // Data that acknowledges our SYN-ACK completes the handshake as well.
    if (c->state == DK_RUDP_SYN_ACK_SENT && a == c->initial_seq + 1) establish(c);
    if (c->state != DK_RUDP_ESTABLISHED) return -1;
    const uint32_t now = now_ms();
    c->last_recv = now;
    if (seq_lt(c->highest_seq_seen, seq)) c->highest_seq_seen = seq;
    if (g.io->buffers_low() && seq != c->next_expected) return send_ack(c);
    const bool acceptable = !seq_lt(seq, c->next_expected) && seq_le(seq + payload, c->next_expected + c->window);
    DK_RUDP_SEGMENT* s = nullptr;
    if (acceptable && zs_slab_alloc(g.segments, reinterpret_cast<void**>(&s)) == 0 && s) {
        *s = DK_RUDP_SEGMENT{seq, d, r.p, payload, pn, nullptr, nullptr};
        if (!insert_segment(c, s)) {
            zs_slab_free(g.segments, s);  // a duplicate: the caller keeps the buffer
        } else {
            *keep = 1;
            if (pn > c->highest_pn) c->highest_pn = pn;
            if (seq == c->next_expected) {
                for (DK_RUDP_SEGMENT* x = s; x; x = x->next) {
                    if (!seq_le(x->seq, c->next_expected)) break;
                    const uint32_t end = x->seq + x->length;
                    if (!seq_lt(c->next_expected, end)) continue;
                    c->window -= end - c->next_expected;
                    c->next_expected = end;
                    c->next_expected_pn = x->packet_number + 1;
                }
                if (c->ack_pending) {
                    send_ack(c);
                } else {
                    c->ack_pending = 1;
                    c->ack_due = now + (c->rtt.rto <= 602 ? c->rtt.rto / 3 : 200);
                }
                if (!c->delivery_notice && c->recv_kind >= 0) deliver(c);
            } else {
                send_ack(c);
            }
        }
    } else {
        send_ack(c);
    }
    process_ack(c, seq, a, w, c->highest_seq_seen, 0, 0, nullptr);
    return 0;
}

// --- transport connection operations ----------------------------------------------

int ops_send(DK_PTL_CONN* conn, uint8_t* buffer, uint32_t length) {
    int r = dk_rudp_send(static_cast<DK_RUDP_CONN*>(conn->impl), buffer, length);
    if (r != 0) zs_free(buffer);
    return r;
}
int ops_recv(DK_PTL_CONN* conn, int32_t kind, uint8_t* buffer, uint32_t length) {
    return dk_rudp_recv(static_cast<DK_RUDP_CONN*>(conn->impl), kind, buffer, length);
}
int ops_close(DK_PTL_CONN* conn) {
    dk_rudp_close(static_cast<DK_RUDP_CONN*>(conn->impl));
    conn->impl = nullptr;
    return 0;
}

}  // namespace

const DK_PTL_CONN_OPS dk_rudp_conn_ops = {ops_send, ops_recv, ops_close};

int dk_rudp_init() {
    if (g.ready) return 0;
    int r = zs_create_slab(sizeof(DK_RUDP_CONN), kConnPool, 0, &g.conns);
    if (r == 0) r = zs_create_slab(sizeof(DK_RUDP_PACKET), kPacketPool, 0, &g.packets);
    if (r == 0) r = zs_create_slab(sizeof(DK_RUDP_SEGMENT), kSegmentPool, 0, &g.segments);
    if (r != 0) {
        if (g.segments) zs_destroy_slab(g.segments);
        if (g.packets) zs_destroy_slab(g.packets);
        if (g.conns) zs_destroy_slab(g.conns);
        g.conns = g.packets = g.segments = nullptr;
        return r;
    }
    g.id_counter = static_cast<uint16_t>(zs_random_u32());
    g.isn_base = zs_random_u32();
    g.own_hash_known = false;
    int v = 4000;
    zs_settings_get_int(DK_RUDP_KEY_SYN_INTERVAL, &v);
    g.syn_interval = v > 0 ? static_cast<uint32_t>(v) : 4000;
    v = 15000;
    zs_settings_get_int(DK_RUDP_KEY_KEEPALIVE, &v);
    g.keepalive = v > 0 ? static_cast<uint32_t>(v) : 15000;
    v = 180000;
    zs_settings_get_int(DK_RUDP_KEY_IDLE_TIMEOUT, &v);
    g.idle_timeout = v > 0 ? static_cast<uint32_t>(v) : 180000;
    g.ready = true;
    return 0;
}

int dk_rudp_uninit() {
    if (!g.ready) return 0;
    while (!g.table.empty()) dk_rudp_close(g.table.begin()->second);
    for (auto& t : g.timers) zs_cancel_timer(t.first);
    g.timers.clear();
    zs_destroy_slab(g.segments);
    zs_destroy_slab(g.packets);
    zs_destroy_slab(g.conns);
    g.conns = g.packets = g.segments = nullptr;
    g.ready = false;
    return 0;
}

void dk_rudp_set_io(const DK_RUDP_IO* io) { g.io = io ? io : &kPtlIo; }

int dk_rudp_create(DK_RUDP_CONN** out, uint16_t own_id, uint16_t peer_id, uint32_t key_hash, DK_PTL_CONN* owner) {
    if (!out) return ZS_ERR_BAD_ARGUMENT;
    *out = nullptr;
    if (zs_get_network_type() & ZS_NETWORK_WAP_BIT) return -1;
    if (!g.ready) return ZS_ERR_NOT_SUPPORTED;
    if (g.table.count(Key(own_id, peer_id, key_hash))) return ZS_ERR_ALREADY_PRESENT;
    DK_RUDP_CONN* c = nullptr;
    int r = zs_slab_alloc(g.conns, reinterpret_cast<void**>(&c));
    if (r != 0) return r;
    if (!c) return ZS_ERR_NO_MEMORY;
    std::memset(c, 0, sizeof(*c));
    c->own_id = own_id;
    c->peer_id = peer_id;
    c->key_hash = key_hash;
    c->owner = owner;
    c->window = DK_RUDP_INITIAL_WINDOW;
    c->peer_window = DK_RUDP_INITIAL_WINDOW;
    g.isn_base += DK_RUDP_ISN_STEP;
    c->initial_seq = g.isn_base;
    c->recv_kind = -1;
    g.table[key_of(c)] = c;
    *out = c;
    return 0;
}

int dk_rudp_connect(DK_RUDP_CONN* c, uint32_t ip, uint16_t port) {
    if (!c || c->state != DK_RUDP_CREATED) return ZS_ERR_BAD_ARGUMENT;
    c->peer_ip = ip;
    c->peer_port = port;
    c->state = DK_RUDP_SYN_SENT;
    c->syn_sends = 0;
    int r = start_timer(c, kSynTimer, -1, g.syn_interval, &c->tick_timer);
    if (r != 0) return r;
    send_syn_of(c);
    return 0;
}

int dk_rudp_accept(DK_RUDP_CONN* c, const DK_RUDP_SYN* syn, uint32_t ip, uint16_t port) {
    if (!c || !syn || c->state != DK_RUDP_CREATED) return ZS_ERR_BAD_ARGUMENT;
    c->peer_ip = ip;
    c->peer_port = port;
    c->peer_initial_seq = syn->initial_seq;
    c->peer_window = syn->window;
    c->next_expected = syn->initial_seq + 1;
    c->highest_seq_seen = syn->initial_seq;
    c->state = DK_RUDP_SYN_ACK_SENT;
    c->syn_sends = 0;
    int r = start_timer(c, kSynTimer, -1, g.syn_interval, &c->tick_timer);
    if (r != 0) return r;
    send_syn_of(c);
    return 0;
}

int dk_rudp_send(DK_RUDP_CONN* c, uint8_t* buffer, uint32_t length) {
    if (!c || !buffer || length <= DK_RUDP_HEADER_LEN) return ZS_ERR_BAD_ARGUMENT;
    if (c->state != DK_RUDP_ESTABLISHED) return -1;
    const uint32_t payload = length - DK_RUDP_HEADER_LEN;
    const uint32_t pieces = (payload + DK_RUDP_SEGMENT_SIZE - 1) / DK_RUDP_SEGMENT_SIZE;
    DK_RUDP_PACKET* first = nullptr;
    DK_RUDP_PACKET* last = nullptr;
    int r = 0;
    for (uint32_t i = 0; i < pieces && r == 0; ++i) {
        DK_RUDP_PACKET* p = nullptr;
        r = zs_slab_alloc(g.packets, reinterpret_cast<void**>(&p));
        if (r == 0 && !p) r = ZS_ERR_NO_MEMORY;
        if (r != 0) break;
        std::memset(p, 0, sizeof(*p));
        const uint32_t left = payload - i * DK_RUDP_SEGMENT_SIZE;
        const uint32_t size = left < DK_RUDP_SEGMENT_SIZE ? left : DK_RUDP_SEGMENT_SIZE;
        if (pieces == 1) {
            p->buffer = buffer;
        } else if ((r = alloc_buffer(DK_RUDP_MAX_PACKET, &p->buffer)) != 0) {
            zs_slab_free(g.packets, p);
            break;
        } else {
            std::memcpy(p->buffer + DK_RUDP_HEADER_LEN, buffer + DK_RUDP_HEADER_LEN + i * DK_RUDP_SEGMENT_SIZE, size);
        }
        p->length = DK_RUDP_HEADER_LEN + size;
        p->payload = size;
        if (last) last->next = p;
        else first = p;
        last = p;
    }
    if (r != 0) {
        while (first) {
            DK_RUDP_PACKET* next = first->next;
            if (first->buffer == buffer) zs_slab_free(g.packets, first);
            else free_packet(first);
            first = next;
        }
        return r;
    }
    if (pieces > 1) zs_free(buffer);
    c->send_size = length;
    if (c->queue_tail) c->queue_tail->next = first;
    else c->queue_head = first;
    c->queue_tail = last;
    c->queued_count += pieces;
    transmit(c);
    check_send_space(c);
    return 0;
}

int dk_rudp_recv(DK_RUDP_CONN* c, int32_t kind, uint8_t* buffer, uint32_t length) {
    if (!c || !buffer || length == 0 || kind < 0 || kind > 2) return ZS_ERR_BAD_ARGUMENT;
    if (c->state != DK_RUDP_ESTABLISHED || c->recv_kind >= 0) return -1;
    c->recv_kind = kind;
    c->recv_buffer = buffer;
    c->recv_wanted = length;
    c->recv_filled = 0;
    if (!c->delivery_notice) deliver(c);
    return 0;
}

int dk_rudp_close(DK_RUDP_CONN* c) {
    if (!c) return 0;
    c->state = DK_RUDP_CLOSED;
    g.table.erase(key_of(c));
    for (auto it = g.timers.begin(); it != g.timers.end();) {
        if (it->second.conn == c) {
            zs_cancel_timer(it->first);
            it = g.timers.erase(it);
        } else {
            ++it;
        }
    }
    for (DK_RUDP_PACKET* lists[2] = {c->queue_head, c->unacked_head}; DK_RUDP_PACKET* p : lists) {
        while (p) {
            DK_RUDP_PACKET* next = p->next;
            free_packet(p);
            p = next;
        }
    }
    while (c->ooo_head) {
        DK_RUDP_SEGMENT* s = c->ooo_head;
        unlink_segment(c, s);
        free_segment(s);
    }
    // Nothing to tell a peer whose address we never learned.
    if (c->peer_port != 0) send_short(c, DK_PTL_CMD_FIN);
    zs_slab_free(g.conns, c);
    return 0;
}

int dk_rudp_send_syn(int32_t flag, uint32_t initial_seq, uint32_t acknowledged, uint32_t window, uint16_t own_id,
                     uint16_t peer_id, uint32_t ip, uint16_t port) {
    uint8_t* b = nullptr;
    int r = alloc_buffer(DK_RUDP_SYN_LEN, &b);
    if (r != 0) return r;
    head(b, DK_RUDP_SYN_LEN, DK_PTL_CMD_SYN)
        .i32(static_cast<uint32_t>(flag))
        .i16(own_id)
        .i16(peer_id)
        .i32(dk_rudp_get_own_hash())
        .i32(initial_seq)
        .i32(acknowledged)
        .i32(window)
        .i32(0);
    return g.io->send(b, DK_RUDP_SYN_LEN, ip, port);
}

int dk_rudp_parse_syn(const uint8_t* d, uint32_t length, DK_RUDP_SYN* out) {
    if (!d || !out || length < DK_PTL_CMD_HEADER_LEN) return DK_P2P_ERR_MALFORMED;
    DK_PTL_READER r{const_cast<uint8_t*>(d) + DK_PTL_CMD_HEADER_LEN, static_cast<int32_t>(length - DK_PTL_CMD_HEADER_LEN)};
    out->flag = static_cast<int32_t>(r.i32());
    out->sender_id = r.i16();
    out->receiver_id = r.i16();
    out->sender_hash = r.i32();
    out->initial_seq = r.i32();
    out->acknowledged = r.i32();
    out->window = r.i32();
    // The reserved word is not read: senders differ in its width.
    return r.ok ? 0 : DK_P2P_ERR_MALFORMED;
}

int dk_rudp_handle_datagram(uint8_t* d, uint32_t length, uint32_t ip, uint16_t port, int* keep) {
    if (keep) *keep = 0;
    if (!g.ready || !d || length < DK_PTL_CMD_HEADER_LEN) return DK_P2P_ERR_MALFORMED;
    int dummy = 0;
    if (!keep) keep = &dummy;
    switch (static_cast<uint8_t>(d[4])) {
    case DK_PTL_CMD_SYN: return handle_syn(d, length, ip, port);
    case DK_PTL_CMD_FIN: return handle_fin(d, length);
    case DK_PTL_CMD_KEEPALIVE: return handle_keepalive(d, length);
    case DK_PTL_CMD_ACK: return handle_ack(d, length);
    case DK_PTL_CMD_DATA: return handle_data(d, length, keep);
    default: return DK_PTL_ERR_UNKNOWN_DATAGRAM;
    }
}

DK_RUDP_CONN* dk_rudp_find(uint16_t own_id, uint16_t peer_id, uint32_t key_hash) {
    auto it = g.table.find(Key(own_id, peer_id, key_hash));
    return it == g.table.end() ? nullptr : it->second;
}

uint16_t dk_rudp_next_conn_id() {
    if (++g.id_counter == 0) ++g.id_counter;
    return g.id_counter;
}

uint32_t dk_rudp_string_hash(const char* text) {
    uint32_t h = 0;
    for (int i = 0; text && i < 16 && text[i] != '\0'; ++i) {
        h = (h << 4) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(text[i])));
        const uint32_t g4 = h & 0xF0000000u;
        if (g4 != 0) h ^= g4 >> 24;
        h &= ~g4;
    }
    return h;
}

uint32_t dk_rudp_get_own_hash() {
    if (g.own_hash_known) return g.own_hash;
    char id[ZS_PEERID_LEN + 1] = {};
    const int r = zs_get_peerid(id, sizeof(id));
    g.own_hash = dk_rudp_string_hash(id);
    g.own_hash_known = r == 0;
    return g.own_hash;
}

uint32_t dk_rudp_conn_count() { return static_cast<uint32_t>(g.table.size()); }
