// Reliable UDP: ordered, acknowledged byte streams between two peers over the
// transport's one UDP socket. Own three-way handshake (SYN, SYN-ACK, ACK),
// byte sequence numbers, packet numbers for a selective-acknowledgement
// bitmap, a congestion window that grows like TCP's and shrinks on loss, a
// retransmission time-out from smoothed round-trip samples with back-off,
// delayed acknowledgements, keep-alives and an idle time-out. Each connection
// is driven by one 30 ms timer (a 4 s SYN timer before it is established).
//
// A connection's owner is a transport connection (DK_PTL_CONN); the layer
// reports to it with dk_ptl_conn_event, always from a timer or notice of the
// frame, never inside the call chain of a packet handler or a user call.
// Datagrams go out and come back through a DK_RUDP_IO table (the transport's
// UDP socket unless another is installed). Kernel thread only.
#pragma once

#include <cstdint>

struct DK_PTL_CONN;

enum dk_rudp_result {
    DK_RUDP_ERR_PEER_FIN = 17408,  // the peer sent FIN
    DK_RUDP_ERR_IDLE = 17508,      // nothing received for the idle time-out
};

#define DK_RUDP_VERSION 59
#define DK_RUDP_HEADER_LEN 33          // DATA header, and the headroom of every sent command
#define DK_RUDP_SEGMENT_SIZE 1407          // payload bytes of one packet
#define DK_RUDP_MAX_PACKET 1440        // header + one segment
#define DK_RUDP_SYN_LEN 33
#define DK_RUDP_SHORT_LEN 13           // FIN and keep-alive
#define DK_RUDP_ACK_LEN 37             // without the bitmap
#define DK_RUDP_INITIAL_WINDOW 327680  // own receive window at creation
#define DK_RUDP_MAX_WINDOW_SEGMENTS 320
#define DK_RUDP_MIN_THRESHOLD_SEGMENTS 16
#define DK_RUDP_MAX_BITMAP_BITS 800    // longest bitmap we build or read
#define DK_RUDP_MAX_PENDING_PACKETS 7  // queued + unacknowledged before the user may send more
#define DK_RUDP_TICK_MS 30
#define DK_RUDP_RTO_MIN_MS 30
#define DK_RUDP_RTO_MAX_MS 15000
#define DK_RUDP_BACKOFF_MAX 1024
#define DK_RUDP_SYN_RESENDS 10
#define DK_RUDP_ISN_STEP 64000         // initial-sequence distance between two new connections

// Settings (read at dk_rudp_init): SYN resend interval, keep-alive and idle times, ms.
#define DK_RUDP_KEY_SYN_INTERVAL "ptl_setting.rudp_syn_interval"    // 4000
#define DK_RUDP_KEY_KEEPALIVE "ptl_setting.rudp_keepalive_interval"  // 15000
#define DK_RUDP_KEY_IDLE_TIMEOUT "ptl_setting.rudp_idle_timeout"     // 180000

enum dk_rudp_state {
    DK_RUDP_CREATED = 0,
    DK_RUDP_SYN_SENT = 1,
    DK_RUDP_SYN_ACK_SENT = 2,
    DK_RUDP_ESTABLISHED = 3,
    DK_RUDP_CLOSED = 4,
};

// A received SYN or SYN-ACK, as read from the wire.
struct DK_RUDP_SYN {
    int32_t flag;          // 0 SYN, 1 SYN-ACK
    uint16_t sender_id;    // sender's connection id
    uint16_t receiver_id;  // 0 when not yet known; a broker sequence number for a UDP broker
    uint32_t sender_hash;  // ELF hash of the sender's peer id
    uint32_t initial_seq;  // sender's initial sequence number
    uint32_t acknowledged; // SYN-ACK: the SYN's initial sequence + 1
    uint32_t window;       // sender's receive window
};

// One packet we send: the buffer holds the 33-byte header and the payload.
struct DK_RUDP_PACKET {
    uint8_t* buffer;        // zs_malloc'ed, header first
    uint32_t length;        // header + payload
    uint32_t seq;           // sequence of the first payload byte
    uint32_t payload;       // payload bytes
    uint32_t retransmits;   // times sent again
    uint32_t duplicates;    // ACKs that left this packet the oldest
    uint32_t send_time;     // ms of the last transmission
    uint32_t packet_number; // kept on retransmission
    DK_RUDP_PACKET* next;   // send queue or unacknowledged list
};

// One received segment, kept in the datagram buffer it came in.
struct DK_RUDP_SEGMENT {
    uint32_t seq;            // sequence of its first byte
    uint8_t* datagram;       // the transport's buffer, released when the segment goes
    uint8_t* payload;        // inside datagram
    uint32_t length;         // payload bytes
    uint32_t packet_number;  // sender's packet number
    DK_RUDP_SEGMENT* prev;   // out-of-order set, ascending sequence
    DK_RUDP_SEGMENT* next;
};

// Congestion window, in bytes; m is the segment size.
struct DK_RUDP_CONGESTION {
    uint32_t segment;        // m = 1407
    uint32_t window;         // starts at m
    uint32_t threshold;      // slow start below it; starts at 320 m
    uint32_t min_threshold;  // 16 m
    uint32_t min_window;     // m
    uint32_t max_window;     // 320 m
};

// Round-trip estimate and retransmission time-out.
struct DK_RUDP_RTT {
    int32_t smoothed;   // smoothed round trip, ms (0 until the second sample)
    int32_t variation;  // mean deviation, ms
    uint32_t rto;       // retransmission time-out, ms
    uint32_t timeouts;  // consecutive time-outs
    uint32_t backoff;   // multiplier of the time-out: 2, doubling past 10 time-outs, at most 1024
    int32_t initialised;  // 1 after the first sample
};

// One connection.
struct DK_RUDP_CONN {
    uint16_t own_id;          // our connection id
    uint16_t peer_id;         // the peer's connection id (0 until known)
    uint32_t key_hash;        // ELF hash of the peer's peer id; with the ids the table key
    int32_t state;            // dk_rudp_state
    DK_PTL_CONN* owner;       // gets the events
    uint32_t syn_sends;       // SYN or SYN-ACK resends so far
    uint32_t peer_ip;         // network order, 0 while unknown
    uint16_t peer_port;       // host order
    uint32_t initial_seq;     // our initial sequence
    uint32_t peer_initial_seq;
    uint32_t allowed;         // bytes that may be in flight
    uint32_t peer_window;     // last window the peer announced
    uint32_t window;          // own free receive window
    uint32_t next_seq;        // next byte to send
    uint32_t oldest_unacked;  // oldest byte not acknowledged
    uint32_t next_expected;   // next byte expected from the peer
    DK_RUDP_CONGESTION cc;
    DK_RUDP_RTT rtt;
    DK_RUDP_PACKET* queue_head;  // waiting for window
    DK_RUDP_PACKET* queue_tail;
    DK_RUDP_PACKET* unacked_head;  // sent, in send order
    DK_RUDP_PACKET* unacked_tail;
    uint32_t queued_count;    // packets in both lists
    int32_t recv_kind;        // pending receive: kind, -1 for none
    uint8_t* recv_buffer;
    uint32_t recv_wanted;
    uint32_t recv_filled;
    uint32_t delivery_pos;    // next byte to hand to the user
    DK_RUDP_SEGMENT* ooo_head;  // received segments by sequence
    DK_RUDP_SEGMENT* ooo_tail;
    uint32_t ooo_count;
    uint32_t tick_timer;      // 30 ms tick, or the SYN timer before establishment; 0 none
    int32_t ack_pending;      // a delayed ACK is owed
    uint32_t ack_due;         // when it is due, ms
    uint32_t last_recv;       // ms
    uint32_t last_send;       // ms
    uint32_t next_packet_number;
    uint32_t next_expected_pn;  // bitmap base
    uint32_t highest_pn;        // highest packet number received
    uint32_t highest_seq_seen;  // highest sequence received from the peer
    uint32_t send_notice;       // posted notices (0 none)
    uint32_t delivery_notice;
    uint32_t delivery_kind;     // what the delivery notice reports
    uint32_t delivery_bytes;
    uint32_t send_size;         // bytes of the user's send in progress, 0 none
    uint64_t retransmissions;   // packets sent again (time-out and fast)
    uint64_t fast_retransmits;
    uint64_t bytes_delivered;
};

// What the layer uses of the transport. send takes the buffer (zs_malloc'ed)
// on every return; release gives back a kept datagram buffer; buffers_low is 1
// while few datagram buffers are free; unmatched_syn gets a SYN (flag 0) that
// matches no connection, to open an incoming one (null: dropped).
struct DK_RUDP_IO {
    int (*send)(uint8_t* buffer, uint32_t length, uint32_t ip, uint16_t port);
    int (*release)(uint8_t* buffer);
    int (*buffers_low)();
    void (*unmatched_syn)(const DK_RUDP_SYN* syn, uint32_t ip, uint16_t port);
};

int dk_rudp_init();    // pools, identity values, settings; the transport's UDP socket by default
int dk_rudp_uninit();  // closes every connection
void dk_rudp_set_io(const DK_RUDP_IO* io);  // kept by pointer; null: the transport's UDP socket

// -1 on a WAP-gateway network.
int dk_rudp_create(DK_RUDP_CONN** out, uint16_t own_id, uint16_t peer_id, uint32_t key_hash, DK_PTL_CONN* owner);
int dk_rudp_connect(DK_RUDP_CONN* conn, uint32_t ip, uint16_t port);  // ip network order, port host order
int dk_rudp_accept(DK_RUDP_CONN* conn, const DK_RUDP_SYN* syn, uint32_t ip, uint16_t port);
// buffer: zs_malloc'ed, 33 bytes of headroom then the command; it passes to the
// layer when 0 is returned. Event 1 follows.
int dk_rudp_send(DK_RUDP_CONN* conn, uint8_t* buffer, uint32_t length);
int dk_rudp_recv(DK_RUDP_CONN* conn, int32_t kind, uint8_t* buffer, uint32_t length);  // event 2 + kind follows
int dk_rudp_close(DK_RUDP_CONN* conn);  // FIN, everything freed; 0
int dk_rudp_send_syn(int32_t flag, uint32_t initial_seq, uint32_t acknowledged, uint32_t window, uint16_t own_id,
                     uint16_t peer_id, uint32_t ip, uint16_t port);

// Packet handlers (types 6, 7, 8, 17, 18): the whole datagram, head included.
// *keep is set to 1 when the layer kept the buffer.
int dk_rudp_handle_datagram(uint8_t* datagram, uint32_t length, uint32_t ip, uint16_t port, int* keep);
int dk_rudp_parse_syn(const uint8_t* datagram, uint32_t length, DK_RUDP_SYN* out);  // DK_P2P_ERR_MALFORMED when short

DK_RUDP_CONN* dk_rudp_find(uint16_t own_id, uint16_t peer_id, uint32_t key_hash);
uint16_t dk_rudp_next_conn_id();  // from the random counter, never 0
uint32_t dk_rudp_get_own_hash();
uint32_t dk_rudp_string_hash(const char* text);  // ELF hash, at most 16 signed characters
uint32_t dk_rudp_conn_count();

// The kind-2 operations of a transport connection (send, recv, close).
extern const struct DK_PTL_CONN_OPS dk_rudp_conn_ops;
