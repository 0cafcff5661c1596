// TCP and UDP brokers, hole punching, and the transport's UDP side.
#include "p2p/dk_broker.h"

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "p2p/dk_p2p_cmd.h"
#include "p2p/dk_ptl_transport.h"
#include "p2p/dk_ptl_wire.h"
#include "p2p/dk_rudp.h"
#include "p2p/dk_super_node.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_codec.h"
#include "platform/zs_local_addr.h"
#include "platform/zs_memory.h"
#include "platform/zs_network.h"
#include "platform/zs_platform.h"
#include "platform/zs_random.h"
#include "platform/zs_result.h"
#include "platform/zs_settings.h"
#include "platform/zs_thread.h"

namespace {

using Key = std::tuple<uint16_t, uint16_t, uint32_t>;

struct BrokerReq {
    bool tcp;
    DK_PTL_CONN* conn;  // null once withdrawn
    uint32_t seq;
    uint32_t timer;
    int sends;
    uint32_t sn_ip;
    uint16_t sn_port;
    std::string target;
};

struct PunchReq {
    Key key;            // the reliable-UDP connection's key
    std::string target;
    uint32_t timer;
    int batches;
    uint32_t sn_ip;
    uint16_t sn_port;
    bool sn_known;
    uint32_t ip;
    uint16_t ports[3];
};

struct PunchAnswer {
    uint32_t ip;
    uint16_t ports[3];
    int batches;
    uint32_t timer;
};

struct UdpAnswer {
    uint32_t seq;
    std::string peer_id;
    uint32_t stamp;  // seconds
};

// A connection that a peer opened (or we opened on its order), until it is
// established and handed to the transport's incoming records.
struct PendingIn {
    DK_PTL_CONN* conn;
    int32_t method;
    uint32_t seq;
    uint32_t hash;
};

// A TCP connect-back we make on a TCP broker order.
struct ConnectBack {
    DK_PTL_CONN* conn;
    uint32_t seq, ip;
    uint16_t port;
    uint8_t rx[DK_CONNECT_BACK_RESP_LEN + 1];
};

// A TCP connection that a connect-back brought to a requesting connection:
// the requester's record forwards to it.
struct Forward {
    DK_PTL_CONN* outer;  // the pipe's connection
    DK_PTL_CONN* inner;  // the accepted TCP connection
    uint64_t req;        // the broker request while the response is being sent
    bool handed;         // 133 sent, outer attached
};

struct Layer {
    bool ready = false;
    int address_kind = -1;
    uint64_t next_serial = 1;
    std::map<uint64_t, BrokerReq*> brokers;
    std::map<uint64_t, PunchReq*> punches;
    std::map<Key, PunchAnswer*> answers;
    std::vector<UdpAnswer> udp_answers;
    std::vector<ConnectBack*> connect_backs;
    std::map<uint32_t, std::function<void()>> timers;
    uint16_t tcp_seq = 0, udp_seq = 0;
    int order_rate = 20;
    uint32_t order_second = 0;
    int orders_this_second = 0;
    uint32_t dropped = 0;
} g;

// Order rates and answer ages run on the interval clock.
uint32_t now_s() {
    uint32_t t = 0;
    zs_steady_time(&t);
    return t;
}

bool public_address() {
    if (g.address_kind >= 0) return g.address_kind == 1;
    return !zs_is_lan_ip(zs_get_local_ip());
}

std::string own_peer_id() {
    char id[ZS_PEERID_LEN + 1] = {};
    zs_get_peerid(id, sizeof(id));
    return std::string(id, strnlen(id, ZS_PEERID_LEN));
}

void report(DK_PTL_CONN* conn, int result) {
    if (conn) dk_ptl_conn_event(conn, DK_PTL_EV_CONNECTED, result == 0 ? 0 : DK_PTL_ERR_CONNECT_FAILED, 0);
}

// --- timers -----------------------------------------------------------------------

int on_timer(zs_device_op*, int result, int repeat, uint32_t, uint32_t msg_id) {
    auto it = g.timers.find(msg_id);
    if (it == g.timers.end() || result == ZS_RESULT_CANCEL) return 0;
    std::function<void()> fn = it->second;
    if (repeat == 0) g.timers.erase(it);
    fn();
    return 0;
}

uint32_t start_timer(uint32_t interval, int16_t repeat, std::function<void()> fn) {
    uint32_t id = 0;
    if (zs_start_timer(on_timer, repeat, interval, 0, nullptr, &id) != 0) return 0;
    g.timers[id] = std::move(fn);
    return id;
}

void cancel_timer(uint32_t* id) {
    if (*id == 0) return;
    zs_cancel_timer(*id);
    g.timers.erase(*id);
    *id = 0;
}

// --- wire -------------------------------------------------------------------------

uint32_t hash_of(const std::string& id) { return dk_rudp_string_hash(id.c_str()); }

// Orders are taken from our own super node only, and not too many.
bool admit_order(uint32_t ip, uint16_t port) {
    if (!dk_sn_is_own_super_node(ip, port)) {
        g.dropped++;
        return false;
    }
    const uint32_t s = now_s();
    if (s != g.order_second) g.order_second = s, g.orders_this_second = 0;
    if (g.orders_this_second >= g.order_rate) {
        g.dropped++;
        return false;
    }
    g.orders_this_second++;
    return true;
}

// Forgets one pending broker request, punch or punch answer: its timer
// stops and its record goes.
template <typename Map>
void drop_pending(Map& pending, const typename Map::key_type& key) {
    auto it = pending.find(key);
    if (it == pending.end()) return;
    cancel_timer(&it->second->timer);
    delete it->second;
    pending.erase(it);
}

// --- broker requests --------------------------------------------------------------

int send_broker_request(BrokerReq* r) {
    const uint32_t n = r->tcp ? 35 : 55;
    uint8_t* b = nullptr;
    DK_PTL_WRITER w{};
    int rc = dk_ptl_new_datagram(n, r->tcp ? DK_PTL_CMD_TCP_BROKER_REQUEST : DK_PTL_CMD_UDP_BROKER_REQUEST, &b, &w);
    if (rc != 0) return rc;
    w.i32(r->seq).addr(zs_get_local_ip()).i16(r->tcp ? dk_ptl_get_tcp_port() : dk_ptl_get_udp_port()).id(r->target);
    if (!r->tcp) w.id(own_peer_id());
    return dk_ptl_udp_send(b, n, r->sn_ip, r->sn_port);
}

void on_broker_sn(int result, uint32_t ip, uint16_t port, void* user) {
    const uint64_t serial = reinterpret_cast<uintptr_t>(user);
    auto it = g.brokers.find(serial);
    if (it == g.brokers.end()) return;
    BrokerReq* r = it->second;
    if (result != 0) {
        DK_PTL_CONN* conn = r->conn;
        drop_pending(g.brokers, serial);
        report(conn, result);
        return;
    }
    r->sn_ip = ip;
    r->sn_port = port;
    send_broker_request(r);
    r->sends = 1;
    if (r->timer) return;
    r->timer = start_timer(DK_BROKER_RESEND_MS, -1, [serial] {
        auto at = g.brokers.find(serial);
        if (at == g.brokers.end()) return;
        BrokerReq* q = at->second;
        if (q->sends < DK_BROKER_SENDS) {
            q->sends++;
            send_broker_request(q);
            return;
        }
        DK_PTL_CONN* conn = q->conn;
        drop_pending(g.brokers, serial);
        report(conn, -1);
    });
}

int broker_request(DK_PTL_CONN* conn, const char* target, bool tcp) {
    if (!conn || !target) return ZS_ERR_BAD_ARGUMENT;
    if (!g.ready) return ZS_ERR_NOT_SUPPORTED;
    uint16_t& counter = tcp ? g.tcp_seq : g.udp_seq;
    if (++counter == 0) ++counter;
    const uint64_t serial = g.next_serial++;
    g.brokers[serial] = new BrokerReq{tcp, conn, counter, 0, 0, 0, 0, std::string(target, strnlen(target, 16))};
    int r = dk_sn_query_peer_sn(target, on_broker_sn, reinterpret_cast<void*>(static_cast<uintptr_t>(serial)));
    if (r == DK_SN_ERR_NOT_CONFIGURED || r == ZS_ERR_NOT_SUPPORTED) {
        drop_pending(g.brokers, serial);
        return r;
    }
    return 0;
}

BrokerReq* broker_by_seq(bool tcp, uint32_t seq, uint64_t* serial) {
    for (auto& e : g.brokers)
        if (e.second->tcp == tcp && e.second->seq == seq) {
            if (serial) *serial = e.first;
            return e.second;
        }
    return nullptr;
}

// --- punching ---------------------------------------------------------------------

PunchReq* punch_by_key(const Key& k, uint64_t* serial) {
    for (auto& e : g.punches)
        if (e.second->key == k) {
            if (serial) *serial = e.first;
            return e.second;
        }
    return nullptr;
}

DK_RUDP_CONN* punch_conn(const PunchReq* p) {
    return dk_rudp_find(std::get<0>(p->key), std::get<1>(p->key), std::get<2>(p->key));
}

void fail_punch(uint64_t serial, int result) {
    auto it = g.punches.find(serial);
    if (it == g.punches.end()) return;
    DK_RUDP_CONN* c = punch_conn(it->second);
    drop_pending(g.punches, serial);
    if (c) report(c->owner, result);
}

int send_punch_request(PunchReq* p) {
    uint8_t* b = nullptr;
    DK_PTL_WRITER w{};
    int r = dk_ptl_new_datagram(61, DK_PTL_CMD_PUNCH_REQUEST, &b, &w);
    if (r != 0) return r;
    w.id(own_peer_id()).id(p->target).i16(std::get<0>(p->key)).i32(0).i16(0).i32(0).i32(0);
    return dk_ptl_udp_send(b, 61, p->sn_ip, p->sn_port);
}

// Sends to port 1, and to ports 2 and 3 when set and new.
template <typename Fn>
void each_port(const uint16_t ports[3], Fn fn) {
    for (int i = 0; i < 3; ++i) {
        if (ports[i] == 0) continue;
        bool seen = false;
        for (int j = 0; j < i; ++j) seen = seen || ports[j] == ports[i];
        if (!seen) fn(ports[i]);
    }
}

void send_punch_syns(PunchReq* p) {
    DK_RUDP_CONN* c = punch_conn(p);
    if (!c) return;
    each_port(p->ports, [&](uint16_t port) {
        dk_rudp_send_syn(0, c->initial_seq, 0, c->window, c->own_id, c->peer_id, p->ip, port);
    });
}

void on_punch_sn(int result, uint32_t ip, uint16_t port, void* user) {
    const uint64_t serial = reinterpret_cast<uintptr_t>(user);
    auto it = g.punches.find(serial);
    if (it == g.punches.end()) return;
    PunchReq* p = it->second;
    if (result != 0) {
        fail_punch(serial, result);
        return;
    }
    p->sn_ip = ip;
    p->sn_port = port;
    p->sn_known = true;
    send_punch_request(p);
    p->batches = 1;
    p->timer = start_timer(DK_PUNCH_REQUEST_RESEND_MS, -1, [serial] {
        auto at = g.punches.find(serial);
        if (at == g.punches.end()) return;
        if (at->second->batches < DK_BROKER_SENDS) {
            at->second->batches++;
            send_punch_request(at->second);
        } else {
            fail_punch(serial, -1);
        }
    });
}

void send_punches(const Key& k) {
    auto it = g.answers.find(k);
    if (it == g.answers.end()) return;
    PunchAnswer* a = it->second;
    const std::string me = own_peer_id();
    each_port(a->ports, [&](uint16_t port) {
        uint8_t* b = nullptr;
        DK_PTL_WRITER w{};
        if (dk_ptl_new_datagram(29, DK_PTL_CMD_PUNCH, &b, &w) != 0) return;
        w.id(me).i16(0).i16(std::get<1>(k));
        dk_ptl_udp_send(b, 29, a->ip, port);
    });
    a->batches++;
}

// --- incoming reliable UDP --------------------------------------------------------

void pending_event(DK_PTL_CONN* conn, int result, uint32_t);
void pending_ignore(DK_PTL_CONN*, int, uint32_t) {}
const DK_PTL_EVENTS kPendingEvents = {
    {pending_event, pending_ignore, pending_ignore, pending_ignore, pending_ignore, pending_ignore}};

void drop_udp_answers(uint32_t seq, uint32_t hash) {
    const uint32_t now = now_s();
    std::vector<UdpAnswer> keep;
    for (const UdpAnswer& a : g.udp_answers) {
        if ((a.seq == seq && hash_of(a.peer_id) == hash) || now - a.stamp > DK_UDP_BROKER_ANSWER_AGE_S) continue;
        keep.push_back(a);
    }
    g.udp_answers.swap(keep);
}

void pending_event(DK_PTL_CONN* conn, int result, uint32_t) {
    PendingIn* in = static_cast<PendingIn*>(conn->user);
    if (in->method == DK_PTL_METHOD_IN_UDP_BROKER) drop_udp_answers(in->seq, in->hash);
    const int32_t method = in->method;
    const uint32_t seq = in->seq;
    delete in;
    conn->user = nullptr;
    conn->events = nullptr;
    if (result == 0 && dk_ptl_incoming_adopt(conn, method, seq) == 0) return;
    dk_ptl_close(conn);
    dk_ptl_conn_free(&conn);
}

// A new reliable-UDP connection inside a fresh transport record that waits to be established.
DK_RUDP_CONN* open_pending(int32_t method, uint16_t own, uint16_t peer, uint32_t hash, uint32_t seq) {
    DK_PTL_CONN* conn = nullptr;
    PendingIn* in = new PendingIn{nullptr, method, seq, hash};
    if (dk_ptl_conn_create(&conn, in, &kPendingEvents) != 0) {
        delete in;
        return nullptr;
    }
    in->conn = conn;
    DK_RUDP_CONN* c = nullptr;
    if (dk_rudp_create(&c, own, peer, hash, conn) != 0 ||
        dk_ptl_conn_attach(conn, DK_PTL_KIND_RUDP, c, &dk_rudp_conn_ops) != 0) {
        if (c) dk_rudp_close(c);
        delete in;
        dk_ptl_conn_free(&conn);
        return nullptr;
    }
    return c;
}

// --- connect-back forwarding (TCP broker, requesting side) ------------------------

extern const DK_PTL_CONN_OPS kForwardOps;

void fwd_event(DK_PTL_CONN* inner, int32_t slot, int result, uint32_t bytes) {
    Forward* f = static_cast<Forward*>(inner->user);
    if (!f->handed) {
        // The 133 response went out (or failed): hand the connection over.
        uint64_t serial = f->req;
        auto it = g.brokers.find(serial);
        DK_PTL_CONN* outer = it != g.brokers.end() ? it->second->conn : nullptr;
        drop_pending(g.brokers, serial);
        if (slot != DK_PTL_EV_SENT || result != 0 || !outer) {
            dk_ptl_close(inner);
            if (!inner->impl) {
                dk_ptl_conn_free(&inner);
                delete f;
            }
            report(outer, -1);
            return;
        }
        f->outer = outer;
        f->handed = true;
        dk_ptl_conn_attach(outer, DK_PTL_KIND_TCP, f, &kForwardOps);
        report(outer, 0);
        return;
    }
    if (slot == DK_PTL_EV_GONE) {
        DK_PTL_CONN* outer = f->outer;
        dk_ptl_conn_free(&inner);
        delete f;
        if (outer) {
            outer->impl = nullptr;
            dk_ptl_conn_event(outer, DK_PTL_EV_GONE, result, bytes);
        }
        return;
    }
    if (f->outer) dk_ptl_conn_event(f->outer, slot, result, bytes);
}
void fwd0(DK_PTL_CONN* c, int r, uint32_t b) { fwd_event(c, 0, r, b); }
void fwd1(DK_PTL_CONN* c, int r, uint32_t b) { fwd_event(c, 1, r, b); }
void fwd2(DK_PTL_CONN* c, int r, uint32_t b) { fwd_event(c, 2, r, b); }
void fwd3(DK_PTL_CONN* c, int r, uint32_t b) { fwd_event(c, 3, r, b); }
void fwd4(DK_PTL_CONN* c, int r, uint32_t b) { fwd_event(c, 4, r, b); }
void fwd5(DK_PTL_CONN* c, int r, uint32_t b) { fwd_event(c, 5, r, b); }
const DK_PTL_EVENTS kForwardEvents = {{fwd0, fwd1, fwd2, fwd3, fwd4, fwd5}};

int fwd_send(DK_PTL_CONN* outer, uint8_t* buffer, uint32_t length) {
    return dk_ptl_send(static_cast<Forward*>(outer->impl)->inner, buffer, length);
}
int fwd_recv(DK_PTL_CONN* outer, int32_t kind, uint8_t* buffer, uint32_t length) {
    return dk_ptl_recv(static_cast<Forward*>(outer->impl)->inner, kind, buffer, length);
}
int fwd_close(DK_PTL_CONN* outer) {
    Forward* f = static_cast<Forward*>(outer->impl);
    DK_PTL_CONN* inner = f->inner;
    int r = dk_ptl_close(inner);
    if (r != 0) return r;  // event 5 follows through fwd_event
    dk_ptl_conn_free(&inner);
    delete f;
    outer->impl = nullptr;
    return 0;
}

// --- TCP connect-back (target side) -----------------------------------------------

void cb_drop(ConnectBack* cb, bool close_conn) {
    for (size_t i = 0; i < g.connect_backs.size(); ++i)
        if (g.connect_backs[i] == cb) g.connect_backs.erase(g.connect_backs.begin() + static_cast<long>(i));
    if (close_conn && cb->conn) {
        cb->conn->user = nullptr;
        cb->conn->events = nullptr;
        dk_ptl_close(cb->conn);
        if (!cb->conn->impl) dk_ptl_conn_free(&cb->conn);
    }
    delete cb;
}

// A mixing value over the first 13 bytes of the connect-back (FNV-1a, 64 bits).
uint64_t check_value(const uint8_t* p, uint32_t n) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint32_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

void cb_connected(DK_PTL_CONN* conn, int result, uint32_t) {
    ConnectBack* cb = static_cast<ConnectBack*>(conn->user);
    if (result != 0) return cb_drop(cb, true);
    uint8_t* b = nullptr;
    uint32_t n = DK_CONNECT_BACK_LEN;
    if (dk_ptl_cmd_alloc(&b, &n, conn) != 0) return cb_drop(cb, true);
    DK_PTL_WRITER w{b, static_cast<int32_t>(n)};
    w.i32(DK_PTL_VERSION).i32(DK_CONNECT_BACK_LEN - 8).i8(static_cast<int8_t>(DK_PTL_CMD_CONNECT_BACK)).i32(cb->seq);
    w.i64(check_value(b, 13));
    if (dk_ptl_send(conn, b, n) != 0) cb_drop(cb, true);
}
void cb_sent(DK_PTL_CONN* conn, int result, uint32_t) {
    ConnectBack* cb = static_cast<ConnectBack*>(conn->user);
    if (result != 0 || dk_ptl_recv(conn, 0, cb->rx, DK_CONNECT_BACK_RESP_LEN) != 0) cb_drop(cb, true);
}
void cb_received(DK_PTL_CONN* conn, int result, uint32_t) {
    ConnectBack* cb = static_cast<ConnectBack*>(conn->user);
    DK_PTL_READER r{cb->rx, DK_CONNECT_BACK_RESP_LEN};
    r.i32();
    r.i32();
    const uint8_t type = static_cast<uint8_t>(r.i8());
    const uint32_t verdict = r.i32();
    if (result != 0 || !r.ok || type != DK_PTL_CMD_CONNECT_BACK_RESP || verdict != 1) return cb_drop(cb, true);
    cb->conn = nullptr;
    conn->user = nullptr;
    conn->events = nullptr;
    cb_drop(cb, false);
    if (dk_ptl_incoming_adopt(conn, DK_PTL_METHOD_IN_TCP_BROKER, 0) != 0) {
        dk_ptl_close(conn);
        if (!conn->impl) dk_ptl_conn_free(&conn);
    }
}
void cb_ignore(DK_PTL_CONN*, int, uint32_t) {}
void cb_gone(DK_PTL_CONN* conn, int, uint32_t) {
    if (!conn->user) dk_ptl_conn_free(&conn);
}
const DK_PTL_CONN_OPS kForwardOps = {fwd_send, fwd_recv, fwd_close};

const DK_PTL_EVENTS kConnectBackEvents = {{cb_connected, cb_sent, cb_received, cb_ignore, cb_ignore, cb_gone}};

// --- the UDP side for the transport -----------------------------------------------

const DK_RUDP_IO kRudpIo = {
    [](uint8_t* b, uint32_t n, uint32_t ip, uint16_t port) { return dk_ptl_udp_send(b, n, ip, port); },
    dk_ptl_udp_buffer_release, dk_ptl_udp_buffers_low, dk_broker_on_unmatched_syn};

int side_start() {
    int r = dk_rudp_init();
    if (r != 0) return r;
    dk_rudp_set_io(&kRudpIo);
    if ((r = dk_sn_init()) != 0) {
        dk_rudp_uninit();
        return r;
    }
    int rate = 20;
    zs_settings_get_int(DK_BROKER_KEY_ORDER_RATE, &rate);
    g.order_rate = rate > 0 ? rate : 20;
    g.tcp_seq = static_cast<uint16_t>(zs_random_u32());
    g.udp_seq = static_cast<uint16_t>(zs_random_u32());
    g.ready = true;
    for (uint8_t t : {DK_PTL_CMD_SYN, DK_PTL_CMD_FIN, DK_PTL_CMD_KEEPALIVE, DK_PTL_CMD_ACK, DK_PTL_CMD_DATA})
        dk_ptl_set_datagram_handler(t, dk_broker_on_rudp);
    dk_ptl_set_datagram_handler(DK_PTL_CMD_SN_DROP, dk_sn_on_sn_drop);
    dk_ptl_set_datagram_handler(DK_PTL_CMD_SN_PING_RESP, dk_sn_on_ping_resp);
    dk_ptl_set_datagram_handler(DK_PTL_CMD_MY_SN_RESP, dk_sn_on_my_sn);
    dk_ptl_set_datagram_handler(DK_PTL_CMD_PEER_SN_RESP, dk_sn_on_peer_sn);
    dk_ptl_set_datagram_handler(DK_PTL_CMD_PUNCH_ORDER, dk_broker_on_punch_order);
    dk_ptl_set_datagram_handler(DK_PTL_CMD_PUNCH, dk_broker_on_punch);
    dk_ptl_set_datagram_handler(DK_PTL_CMD_TCP_BROKER_ORDER, dk_broker_on_tcp_order);
    dk_ptl_set_datagram_handler(DK_PTL_CMD_UDP_BROKER_ORDER, dk_broker_on_udp_order);
    dk_ptl_set_datagram_handler(DK_PTL_CMD_PUNCH_REPLY, dk_broker_on_punch_reply);
    if (zs_get_network_type() & ZS_NETWORK_WIFI) dk_sn_register();
    return 0;
}

int side_stop() {
    if (!g.ready) return 0;
    for (uint8_t t : {DK_PTL_CMD_SYN, DK_PTL_CMD_FIN, DK_PTL_CMD_KEEPALIVE, DK_PTL_CMD_ACK, DK_PTL_CMD_DATA,
                      DK_PTL_CMD_SN_DROP, DK_PTL_CMD_SN_PING_RESP, DK_PTL_CMD_MY_SN_RESP, DK_PTL_CMD_PEER_SN_RESP,
                      DK_PTL_CMD_PUNCH_ORDER, DK_PTL_CMD_PUNCH, DK_PTL_CMD_TCP_BROKER_ORDER,
                      DK_PTL_CMD_UDP_BROKER_ORDER, DK_PTL_CMD_PUNCH_REPLY})
        dk_ptl_set_datagram_handler(t, nullptr);
    while (!g.connect_backs.empty()) cb_drop(g.connect_backs.front(), true);
    g.udp_answers.clear();
    while (!g.answers.empty()) drop_pending(g.answers, g.answers.begin()->first);
    while (!g.punches.empty()) drop_pending(g.punches, g.punches.begin()->first);
    while (!g.brokers.empty()) drop_pending(g.brokers, g.brokers.begin()->first);
    for (auto& t : g.timers) zs_cancel_timer(t.first);
    g.timers.clear();
    dk_sn_uninit();
    dk_rudp_uninit();
    g.ready = false;
    return 0;
}

int side_connect(DK_PTL_CONN* conn, int32_t method, const char* peer_id, uint32_t ip, uint16_t, uint16_t udp_port) {
    if (!conn || !peer_id) return ZS_ERR_BAD_ARGUMENT;
    switch (method) {
    case DK_PTL_METHOD_RUDP:
    case DK_PTL_METHOD_PUNCH: {
        DK_RUDP_CONN* c = nullptr;
        int r = dk_rudp_create(&c, dk_rudp_next_conn_id(), 0, dk_rudp_string_hash(peer_id), conn);
        if (r != 0) return r;
        dk_ptl_conn_attach(conn, DK_PTL_KIND_RUDP, c, &dk_rudp_conn_ops);
        conn->method = method;
        return method == DK_PTL_METHOD_RUDP ? dk_rudp_connect(c, ip, udp_port) : dk_broker_punch_request(conn, peer_id);
    }
    case DK_PTL_METHOD_UDP_BROKER: conn->method = method; return dk_broker_udp_request(conn, peer_id);
    case DK_PTL_METHOD_TCP_BROKER: conn->method = method; return dk_broker_tcp_request(conn, peer_id);
    default: return -1;
    }
}

}  // namespace

const DK_PTL_UDP_LAYER dk_broker_udp_side = {side_start, side_stop, side_connect, dk_broker_withdraw_request,
                                             dk_broker_on_connect_back};

int dk_broker_udp_side_install() { return dk_ptl_set_udp_layer(&dk_broker_udp_side); }

void dk_broker_set_address_kind(int kind) { g.address_kind = kind; }

int dk_broker_tcp_request(DK_PTL_CONN* conn, const char* target) { return broker_request(conn, target, true); }
int dk_broker_udp_request(DK_PTL_CONN* conn, const char* target) { return broker_request(conn, target, false); }

int dk_broker_punch_request(DK_PTL_CONN* conn, const char* target) {
    if (!conn || !target || conn->kind != DK_PTL_KIND_RUDP || !conn->impl) return ZS_ERR_BAD_ARGUMENT;
    if (!g.ready) return ZS_ERR_NOT_SUPPORTED;
    DK_RUDP_CONN* c = static_cast<DK_RUDP_CONN*>(conn->impl);
    const uint64_t serial = g.next_serial++;
    PunchReq* p = new PunchReq{Key(c->own_id, c->peer_id, c->key_hash), std::string(target, strnlen(target, 16)), 0, 0,
                               0, 0, false, 0, {0, 0, 0}};
    g.punches[serial] = p;
    int r = dk_sn_query_peer_sn(target, on_punch_sn, reinterpret_cast<void*>(static_cast<uintptr_t>(serial)));
    if (r == DK_SN_ERR_NOT_CONFIGURED || r == ZS_ERR_NOT_SUPPORTED) {
        drop_pending(g.punches, serial);
        return r;
    }
    return 0;
}

int dk_broker_withdraw_request(DK_PTL_CONN* conn) {
    for (auto& e : g.brokers)
        if (e.second->conn == conn) e.second->conn = nullptr;
    return 0;
}

int dk_broker_on_connect_back(DK_PTL_INCOMING* incoming, const uint8_t* command, uint32_t length) {
    if (!incoming || !command || length < DK_CONNECT_BACK_LEN) return DK_P2P_ERR_MALFORMED;
    DK_PTL_READER r{const_cast<uint8_t*>(command) + DK_P2P_HEADER_LEN, static_cast<int32_t>(length - DK_P2P_HEADER_LEN)};
    const uint32_t seq = r.i32();
    uint64_t serial = 0;
    BrokerReq* req = broker_by_seq(true, seq, &serial);
    if (!r.ok || !req || !req->conn || req->sends == 0) return -1;  // the transport closes the connection
    DK_PTL_CONN* inner = dk_ptl_incoming_take_conn(incoming);
    if (!inner) return -1;
    Forward* f = new Forward{nullptr, inner, serial, false};
    inner->user = f;
    inner->events = &kForwardEvents;
    uint8_t* b = nullptr;
    uint32_t n = DK_CONNECT_BACK_RESP_LEN;
    if (dk_ptl_cmd_alloc(&b, &n, inner) == 0) {
        DK_PTL_WRITER w{b, static_cast<int32_t>(n)};
        w.i32(DK_PTL_VERSION).i32(DK_CONNECT_BACK_RESP_LEN - 8).i8(static_cast<int8_t>(DK_PTL_CMD_CONNECT_BACK_RESP))
            .i32(1);
        if (dk_ptl_send(inner, b, n) == 0) return 0;
    }
    inner->user = nullptr;
    inner->events = nullptr;
    delete f;
    dk_ptl_close(inner);
    if (!inner->impl) dk_ptl_conn_free(&inner);
    return 0;
}

int dk_broker_on_punch_order(uint8_t* d, uint32_t length, uint32_t ip, uint16_t port, int* keep) {
    if (keep) *keep = 0;
    if (!g.ready || !admit_order(ip, port)) return 0;
    DK_PTL_READER r = dk_ptl_body(d, length);
    const std::string requester = r.id();
    PunchAnswer a{};
    a.ip = r.addr();
    a.ports[0] = r.i16();
    const uint16_t conn_id = r.i16();
    r.i32();
    a.ports[1] = r.i16();
    a.ports[2] = r.i16();
    if (!r.ok) return DK_P2P_ERR_MALFORMED;
    const Key k(0, conn_id, hash_of(requester));
    if (g.answers.count(k)) return 0;
    PunchAnswer* stored = new PunchAnswer(a);
    g.answers[k] = stored;
    send_punches(k);
    stored->timer = start_timer(DK_PUNCH_ANSWER_MS, -1, [k] {
        auto it = g.answers.find(k);
        if (it == g.answers.end()) return;
        if (it->second->batches >= DK_PUNCH_ANSWER_BATCHES) drop_pending(g.answers, k);
        else send_punches(k);
    });
    return 0;
}

int dk_broker_on_punch(uint8_t* d, uint32_t length, uint32_t ip, uint16_t port, int* keep) {
    if (keep) *keep = 0;
    if (!g.ready) return 0;
    DK_PTL_READER r = dk_ptl_body(d, length);
    const std::string sender = r.id();
    r.i16();
    const uint16_t echoed = r.i16();
    if (!r.ok) return DK_P2P_ERR_MALFORMED;
    uint64_t serial = 0;
    PunchReq* p = punch_by_key(Key(echoed, 0, hash_of(sender)), &serial);
    if (!p) return 0;
    DK_RUDP_CONN* c = punch_conn(p);
    drop_pending(g.punches, serial);
    if (c && c->state == DK_RUDP_CREATED) dk_rudp_connect(c, ip, port);
    return 0;
}

int dk_broker_on_punch_reply(uint8_t* d, uint32_t length, uint32_t ip, uint16_t port, int* keep) {
    if (keep) *keep = 0;
    if (!g.ready) return 0;
    DK_PTL_READER r = dk_ptl_body(d, length);
    r.id();
    const std::string target = r.id();
    const int8_t online = r.i8();
    if (!r.ok) return DK_P2P_ERR_MALFORMED;
    if (!online) {
        std::vector<uint64_t> gone;
        for (auto& e : g.punches)
            if (e.second->sn_known && e.second->sn_ip == ip && e.second->sn_port == port &&
                e.second->target.compare(0, 12, target, 0, 12) == 0)
                gone.push_back(e.first);
        for (uint64_t s : gone) fail_punch(s, DK_BROKER_ERR_OFFLINE);
        return 0;
    }
    uint16_t ports[3] = {0, 0, 0};
    const uint32_t target_ip = r.addr();
    ports[0] = r.i16();
    const uint16_t echoed = r.i16();
    r.i32();
    ports[1] = r.i16();
    if (dk_ptl_version_of(d) >= 59) ports[2] = r.i16();
    if (!r.ok) return DK_P2P_ERR_MALFORMED;
    uint64_t serial = 0;
    PunchReq* p = punch_by_key(Key(echoed, 0, hash_of(target)), &serial);
    if (!p || !p->sn_known || p->sn_ip != ip || p->sn_port != port) {
        g.dropped++;
        return 0;
    }
    if (!punch_conn(p)) {
        drop_pending(g.punches, serial);
        return 0;
    }
    cancel_timer(&p->timer);
    p->ip = target_ip;
    std::memcpy(p->ports, ports, sizeof(ports));
    send_punch_syns(p);
    p->batches = 1;
    p->timer = start_timer(DK_PUNCH_SYN_MS, -1, [serial] {
        auto it = g.punches.find(serial);
        if (it == g.punches.end()) return;
        if (it->second->batches < DK_PUNCH_SYN_BATCHES) {
            it->second->batches++;
            send_punch_syns(it->second);
        } else {
            fail_punch(serial, -1);
        }
    });
    return 0;
}

int dk_broker_on_tcp_order(uint8_t* d, uint32_t length, uint32_t ip, uint16_t port, int* keep) {
    if (keep) *keep = 0;
    if (!g.ready || !admit_order(ip, port)) return 0;
    DK_PTL_READER r = dk_ptl_body(d, length);
    const uint32_t seq = r.i32();
    const uint32_t to_ip = r.addr();
    const uint16_t to_port = r.i16();
    if (!r.ok) return DK_P2P_ERR_MALFORMED;
    for (ConnectBack* cb : g.connect_backs)
        if (cb->seq == seq && cb->ip == to_ip && cb->port == to_port) return 0;
    ConnectBack* cb = new ConnectBack{nullptr, seq, to_ip, to_port, {}};
    if (dk_ptl_conn_create(&cb->conn, cb, &kConnectBackEvents) != 0) {
        delete cb;
        return ZS_ERR_NO_MEMORY;
    }
    g.connect_backs.push_back(cb);
    if (dk_ptl_connect_tcp(cb->conn, to_ip, to_port) != 0) cb_drop(cb, true);
    return 0;
}

int dk_broker_on_udp_order(uint8_t* d, uint32_t length, uint32_t ip, uint16_t port, int* keep) {
    if (keep) *keep = 0;
    if (!g.ready || !admit_order(ip, port)) return 0;
    DK_PTL_READER r = dk_ptl_body(d, length);
    const uint32_t seq = r.i32();
    const uint32_t to_ip = r.addr();
    const uint16_t to_port = r.i16();
    const std::string requester = r.id();
    if (!r.ok) return DK_P2P_ERR_MALFORMED;
    for (const UdpAnswer& a : g.udp_answers)
        if (a.seq == seq && a.peer_id == requester) return 0;
    g.udp_answers.push_back(UdpAnswer{seq, requester, now_s()});
    DK_RUDP_CONN* c = open_pending(DK_PTL_METHOD_IN_UDP_BROKER, dk_rudp_next_conn_id(), static_cast<uint16_t>(seq),
                                   hash_of(requester), seq);
    if (!c) return ZS_ERR_NO_MEMORY;
    dk_rudp_connect(c, to_ip, to_port);
    return 0;
}

int dk_broker_on_rudp(uint8_t* d, uint32_t length, uint32_t ip, uint16_t port, int* keep) {
    if (keep) *keep = 0;
    if (length > DK_PTL_CMD_HEADER_LEN && d[4] == DK_PTL_CMD_SYN && g.ready && !public_address()) {
        DK_RUDP_SYN syn;
        if (dk_rudp_parse_syn(d, length, &syn) == 0) {
            const Key k(syn.receiver_id, syn.sender_id, syn.sender_hash);
            uint64_t serial = 0;
            PunchReq* p = syn.flag == 1 ? punch_by_key(k, &serial) : nullptr;
            if (p) {
                DK_RUDP_CONN* c = punch_conn(p);
                drop_pending(g.punches, serial);
                if (c && c->state == DK_RUDP_CREATED) dk_rudp_connect(c, ip, port);
            }
            if (syn.flag == 0) drop_pending(g.answers, k);
        }
    }
    return dk_rudp_handle_datagram(d, length, ip, port, keep);
}

void dk_broker_on_unmatched_syn(const DK_RUDP_SYN* syn, uint32_t ip, uint16_t port) {
    const bool pub = public_address();
    uint64_t serial = 0;
    BrokerReq* req = pub ? broker_by_seq(false, syn->receiver_id, &serial) : nullptr;
    if (req && req->conn && req->sends > 0) {
        DK_PTL_CONN* conn = req->conn;
        DK_RUDP_CONN* c = nullptr;
        if (dk_rudp_create(&c, syn->receiver_id, syn->sender_id, syn->sender_hash, conn) != 0) return;
        dk_ptl_conn_attach(conn, DK_PTL_KIND_RUDP, c, &dk_rudp_conn_ops);
        drop_pending(g.brokers, serial);
        dk_rudp_accept(c, syn, ip, port);
        return;
    }
    DK_RUDP_CONN* c = open_pending(pub ? DK_PTL_METHOD_IN_RUDP_PUBLIC : DK_PTL_METHOD_IN_RUDP_PRIVATE,
                                   syn->receiver_id, syn->sender_id, syn->sender_hash, 0);
    if (c) dk_rudp_accept(c, syn, ip, port);
}

uint32_t dk_broker_request_count() { return static_cast<uint32_t>(g.brokers.size()); }
uint32_t dk_broker_punch_request_count() { return static_cast<uint32_t>(g.punches.size()); }
uint32_t dk_broker_punch_answer_count() { return static_cast<uint32_t>(g.answers.size()); }
uint32_t dk_broker_orders_dropped() { return g.dropped; }
