// Super-node registration and peer-SN queries over transport datagrams.
#include "p2p/dk_super_node.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kernel/pipes/dk_dns_host_cache.h"
#include "p2p/dk_p2p_cmd.h"
#include "p2p/dk_ptl_transport.h"
#include "p2p/dk_ptl_wire.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_codec.h"
#include "platform/zs_inet.h"
#include "platform/zs_memory.h"
#include "platform/zs_platform.h"
#include "platform/zs_result.h"
#include "platform/zs_settings.h"
#include "platform/zs_thread.h"

namespace {

struct Query {
    std::string peer_id;
    dk_sn_query_fn callback;
    void* user;
    int state;           // 0 waiting for the net server, 1 cache answer posted
    uint32_t last_send;  // ms
    uint32_t sends;
    uint32_t notice;     // posted cache answer, 0 none
};

struct CacheEntry {
    uint32_t ip;
    uint16_t port;
    uint32_t stored;  // ms
};

int ptl_send(uint8_t* b, uint32_t n, uint32_t ip, uint16_t port) { return dk_ptl_udp_send(b, n, ip, port); }
int ptl_send_host(uint8_t* b, uint32_t n, const char* host, uint16_t port) {
    return dk_ptl_udp_send_to_host(b, n, host, port);
}
const DK_SN_IO kPtlIo = {ptl_send, ptl_send_host};

struct Layer {
    bool ready = false;
    const DK_SN_IO* io = &kPtlIo;
    char host[256] = "";
    uint16_t port = 8000;
    uint32_t req_timeout = 10000;
    uint32_t cache_timeout = 120000;
    uint32_t ping_interval = 45000;
    DK_SN_STATE reg = {};
    uint32_t ping_timer = 0;
    uint32_t query_timer = 0;
    uint32_t purge_timer = 0;
    std::multimap<std::string, Query*> queries;  // by peer id
    std::map<std::string, CacheEntry> cache;
    std::map<uint32_t, Query*> notices;  // posted cache answers by message id
} g;

uint32_t now_ms() {
    uint32_t t = 0;
    zs_time_ms(&t);
    return t;
}

std::string own_peer_id() {
    char id[ZS_PEERID_LEN + 1] = {};
    zs_get_peerid(id, sizeof(id));
    return std::string(id, strnlen(id, ZS_PEERID_LEN));
}

int send_to_net_server(uint8_t* b, uint32_t n) {
    if (g.host[0] == '\0') {
        zs_free(b);
        return DK_SN_ERR_NOT_CONFIGURED;
    }
    return g.io->send_to_host(b, n, g.host, g.port);
}

// 1: get my SN, with the super node to avoid when avoid is not empty.
int send_get_my_sn(const std::string& avoid) {
    const uint32_t n = avoid.empty() ? 29 : 49;
    uint8_t* b = nullptr;
    DK_PTL_WRITER w{};
    int r = dk_ptl_new_datagram(n, DK_PTL_CMD_GET_MY_SN, &b, &w);
    if (r != 0) return r;
    w.id(own_peer_id()).i32(avoid.empty() ? 0 : 1);
    if (!avoid.empty()) w.id(avoid);
    return send_to_net_server(b, n);
}

int send_ping() {
    uint8_t* b = nullptr;
    DK_PTL_WRITER w{};
    int r = dk_ptl_new_datagram(39, DK_PTL_CMD_SN_PING, &b, &w);
    if (r != 0) return r;
    w.id(own_peer_id()).i32(0).i16(0).i32(0).i32(0);
    return g.io->send(b, 39, g.reg.ip, g.reg.port);
}

int send_query(const std::string& peer_id) {
    uint8_t* b = nullptr;
    DK_PTL_WRITER w{};
    int r = dk_ptl_new_datagram(25, DK_PTL_CMD_QUERY_PEER_SN, &b, &w);
    if (r != 0) return r;
    w.id(peer_id);
    return send_to_net_server(b, 25);
}

int on_timer(zs_device_op*, int result, int, uint32_t, uint32_t msg_id);

void clear_registration() {
    if (g.ping_timer) zs_cancel_timer(g.ping_timer);
    g.ping_timer = 0;
    g.reg = DK_SN_STATE{};
}

// Asks the net server for another super node than the current one.
void ask_for_another() {
    const std::string avoid(g.reg.peer_id);
    clear_registration();
    send_get_my_sn(avoid);
}

void remove_query(Query* q) {
    for (auto it = g.queries.lower_bound(q->peer_id); it != g.queries.end() && it->first == q->peer_id; ++it) {
        if (it->second == q) {
            g.queries.erase(it);
            break;
        }
    }
    if (q->notice) {
        zs_cancel_timer(q->notice);
        g.notices.erase(q->notice);
    }
    delete q;
}

void answer(Query* q, int result, uint32_t ip, uint16_t port) {
    dk_sn_query_fn cb = q->callback;
    void* user = q->user;
    remove_query(q);
    cb(result, ip, port, user);
}

bool fresh(const CacheEntry& e, uint32_t now) { return now - e.stored < g.cache_timeout; }

void query_timer() {
    const uint32_t now = now_ms();
    for (auto it = g.queries.begin(); it != g.queries.end();) {
        Query* q = it->second;
        ++it;
        if (q->state != 0 || now - q->last_send < g.req_timeout) continue;
        if (q->sends < DK_SN_MAX_SENDS) {
            q->sends++;
            q->last_send = now;
            send_query(q->peer_id);
        } else {
            answer(q, -1, 0, 0);
            it = g.queries.begin();  // the callback may have changed the set
        }
    }
}

int on_timer(zs_device_op*, int result, int, uint32_t, uint32_t msg_id) {
    if (result == ZS_RESULT_CANCEL || !g.ready) return 0;
    if (msg_id == g.ping_timer) {
        if (++g.reg.unanswered_pings > DK_SN_MAX_UNANSWERED_PINGS) ask_for_another();
        else send_ping();
    } else if (msg_id == g.query_timer) {
        query_timer();
    } else if (msg_id == g.purge_timer) {
        dk_sn_purge_cache();
    } else {
        auto it = g.notices.find(msg_id);
        if (it == g.notices.end()) return 0;
        Query* q = it->second;
        g.notices.erase(it);
        q->notice = 0;
        auto c = g.cache.find(q->peer_id);
        if (c != g.cache.end() && fresh(c->second, now_ms())) {
            answer(q, 0, c->second.ip, c->second.port);
        } else {
            q->state = 0;
            q->last_send = now_ms();
            send_query(q->peer_id);
        }
    }
    return 0;
}

}  // namespace

int dk_sn_init() {
    if (g.ready) return 0;
    char text[ZS_SETTINGS_TEXT_SIZE] = "";
    zs_settings_get_str(DK_SN_KEY_NET_SERVER_ADDR, text);
    std::strncpy(g.host, text, sizeof(g.host) - 1);
    int v = 8000;
    zs_settings_get_int(DK_SN_KEY_NET_SERVER_PORT, &v);
    g.port = static_cast<uint16_t>(v);
    v = 10000;
    zs_settings_get_int(DK_SN_KEY_REQ_TIMEOUT, &v);
    g.req_timeout = v > 0 ? static_cast<uint32_t>(v) : 10000;
    v = 120000;
    zs_settings_get_int(DK_SN_KEY_CACHE_TIMEOUT, &v);
    g.cache_timeout = v > 0 ? static_cast<uint32_t>(v) : 120000;
    v = 45000;
    zs_settings_get_int(DK_SN_KEY_PING_INTERVAL, &v);
    g.ping_interval = v > 0 ? static_cast<uint32_t>(v) : 45000;
    g.reg = DK_SN_STATE{};
    int r = zs_start_timer(on_timer, -1, g.req_timeout, 0, nullptr, &g.query_timer);
    if (r == 0) r = zs_start_timer(on_timer, -1, g.cache_timeout, 0, nullptr, &g.purge_timer);
    if (r != 0) {
        if (g.query_timer) zs_cancel_timer(g.query_timer);
        g.query_timer = 0;
        return r;
    }
    g.ready = true;
    return 0;
}

int dk_sn_uninit() {
    if (!g.ready) return 0;
    while (!g.queries.empty()) answer(g.queries.begin()->second, -2, 0, 0);
    g.cache.clear();
    clear_registration();
    zs_cancel_timer(g.query_timer);
    zs_cancel_timer(g.purge_timer);
    g.query_timer = g.purge_timer = 0;
    g.ready = false;
    return 0;
}

void dk_sn_set_io(const DK_SN_IO* io) { g.io = io ? io : &kPtlIo; }

int dk_sn_register() {
    if (!g.ready) return ZS_ERR_NOT_SUPPORTED;
    int mode = 0;
    zs_settings_get_int(DK_SN_KEY_P2P_MODE, &mode);
    if (mode == 2 || g.host[0] == '\0') return DK_SN_ERR_NOT_CONFIGURED;
    clear_registration();
    return send_get_my_sn(std::string());
}

const DK_SN_STATE* dk_sn_state() { return &g.reg; }

int dk_sn_is_own_super_node(uint32_t ip, uint16_t port) {
    return g.reg.registered && ip == g.reg.ip && port == g.reg.port ? 1 : 0;
}

int dk_sn_is_net_server(uint32_t ip, uint16_t port) {
    if (g.host[0] == '\0' || port != g.port) return 0;
    uint32_t known = zs_inet_addr(g.host);
    if (known == 0xFFFFFFFFu) {
        uint32_t now_s = 0;
        zs_steady_time(&now_s);
        if (dk_builtin_host_lookup(g.host, now_s, &known) != 0) return 0;
    }
    return known == ip ? 1 : 0;
}

int dk_sn_query_peer_sn(const char* peer_id, dk_sn_query_fn callback, void* user) {
    if (!peer_id || !callback) return ZS_ERR_BAD_ARGUMENT;
    if (!g.ready) return ZS_ERR_NOT_SUPPORTED;
    if (g.host[0] == '\0') return DK_SN_ERR_NOT_CONFIGURED;
    Query* q = new Query{std::string(peer_id, strnlen(peer_id, DK_SN_PEERID_LEN)), callback, user, 0, now_ms(), 1, 0};
    g.queries.emplace(q->peer_id, q);
    auto c = g.cache.find(q->peer_id);
    if (c != g.cache.end() && fresh(c->second, q->last_send)) {
        q->state = 1;
        if (zs_start_timer(on_timer, 1, 0, 0, nullptr, &q->notice) == 0) {
            g.notices[q->notice] = q;
            return 0;
        }
        q->state = 0;
    }
    return send_query(q->peer_id);
}

uint32_t dk_sn_pending_count() { return static_cast<uint32_t>(g.queries.size()); }
uint32_t dk_sn_cache_count() { return static_cast<uint32_t>(g.cache.size()); }

int dk_sn_cache_put(const char* peer_id, uint32_t ip, uint16_t port, uint32_t stored_ms) {
    if (!peer_id) return ZS_ERR_BAD_ARGUMENT;
    g.cache[std::string(peer_id, strnlen(peer_id, DK_SN_PEERID_LEN))] = CacheEntry{ip, port, stored_ms};
    return 0;
}

void dk_sn_purge_cache() {
    if (g.cache.size() < DK_SN_CACHE_PURGE_MIN) return;
    const uint32_t now = now_ms();
    for (auto it = g.cache.begin(); it != g.cache.end();) {
        if (!fresh(it->second, now)) it = g.cache.erase(it);
        else ++it;
    }
}

int dk_sn_on_sn_drop(uint8_t* d, uint32_t length, uint32_t ip, uint16_t port, int* keep) {
    if (keep) *keep = 0;
    if (!g.ready || !dk_sn_is_own_super_node(ip, port)) return 0;
    DK_PTL_READER r = dk_ptl_body(d, length);
    r.id();
    if (!r.ok) return DK_P2P_ERR_MALFORMED;
    ask_for_another();
    return 0;
}

int dk_sn_on_ping_resp(uint8_t* d, uint32_t length, uint32_t ip, uint16_t port, int* keep) {
    if (keep) *keep = 0;
    if (!g.ready || !dk_sn_is_own_super_node(ip, port)) return 0;
    DK_PTL_READER r = dk_ptl_body(d, length);
    const std::string id = r.id();
    if (!r.ok) return DK_P2P_ERR_MALFORMED;
    if (id == std::string(g.reg.peer_id, DK_SN_PEERID_LEN)) g.reg.unanswered_pings = 0;
    return 0;
}

int dk_sn_on_my_sn(uint8_t* d, uint32_t length, uint32_t ip, uint16_t port, int* keep) {
    if (keep) *keep = 0;
    if (!g.ready || !dk_sn_is_net_server(ip, port)) return 0;
    DK_PTL_READER r = dk_ptl_body(d, length);
    const int8_t result = r.i8();
    r.i16();
    const uint32_t present = r.i32();
    if (!r.ok) return DK_P2P_ERR_MALFORMED;
    if (result != 1 || !present || g.reg.registered) return 0;
    const std::string id = r.id();
    const uint32_t sn_ip = r.addr();
    const uint16_t sn_port = r.i16();
    if (!r.ok) return DK_P2P_ERR_MALFORMED;
    g.reg.registered = 1;
    std::memcpy(g.reg.peer_id, id.data(), DK_SN_PEERID_LEN);
    g.reg.peer_id[DK_SN_PEERID_LEN] = '\0';
    g.reg.ip = sn_ip;
    g.reg.port = sn_port;
    send_ping();
    g.reg.unanswered_pings = 1;
    if (g.ping_timer) zs_cancel_timer(g.ping_timer);
    g.ping_timer = 0;
    zs_start_timer(on_timer, -1, g.ping_interval, 0, nullptr, &g.ping_timer);
    return 0;
}

int dk_sn_on_peer_sn(uint8_t* d, uint32_t length, uint32_t ip, uint16_t port, int* keep) {
    if (keep) *keep = 0;
    if (!g.ready || !dk_sn_is_net_server(ip, port)) return 0;
    DK_PTL_READER r = dk_ptl_body(d, length);
    const int8_t result = r.i8();
    r.i32();
    r.id();
    const uint32_t sn_ip = r.addr();
    const uint16_t sn_port = r.i16();
    if (!r.ok) return DK_P2P_ERR_MALFORMED;
    if (dk_ptl_version_of(d) < 51) return 0;  // no queried peer id: nothing to complete
    const std::string queried = r.id();
    if (!r.ok) return DK_P2P_ERR_MALFORMED;
    // The cache is refreshed whatever the result; every query waiting for
    // this peer takes the answer (a callback may start new queries).
    g.cache[queried] = CacheEntry{sn_ip, sn_port, now_ms()};
    std::vector<Query*> waiting;
    for (auto it = g.queries.find(queried); it != g.queries.end() && it->first == queried; ++it)
        if (it->second->state == 0) waiting.push_back(it->second);
    for (Query* q : waiting) {
        bool live = false;
        for (auto it = g.queries.find(queried); it != g.queries.end() && it->first == queried; ++it)
            live = live || it->second == q;
        if (live) answer(q, result == 1 ? 0 : DK_SN_ERR_REFUSED, sn_ip, sn_port);
    }
    return 0;
}
