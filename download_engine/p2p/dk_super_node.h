// Super nodes: keeps this engine registered with a super node of the peer
// network (get-my-SN from the net server, then pings), and finds which super
// node serves a given peer (peer-SN queries to the net server, answered from a
// cache of recent answers when possible). All traffic is transport datagrams
// on the UDP socket. Answers are taken only from the configured net server
// (and pings only from our own super node); anything else is dropped.
// Kernel thread only.
#pragma once

#include <cstdint>

enum dk_sn_result {
    DK_SN_ERR_REFUSED = 18008,       // the net server answered a query with a result other than 1
    DK_SN_ERR_NOT_CONFIGURED = 18009, // no net server host is configured
};

#define DK_SN_PEERID_LEN 16
#define DK_SN_MAX_SENDS 5               // sends of one query before it fails with -1
#define DK_SN_MAX_UNANSWERED_PINGS 4    // one more and another super node is asked for
#define DK_SN_CACHE_PURGE_MIN 200       // the purge runs only from this many entries

// Settings (read at dk_sn_init).
#define DK_SN_KEY_NET_SERVER_ADDR "p2p_setting.net_server_addr"       // "" (none): nothing is asked or registered
#define DK_SN_KEY_NET_SERVER_PORT "p2p_setting.net_server_port"       // 8000
#define DK_SN_KEY_REQ_TIMEOUT "p2p_setting.peersn_req_timeout"        // 10000 ms: query timer and resend interval
#define DK_SN_KEY_CACHE_TIMEOUT "p2p_setting.cache_peersn_timeout"    // 120000 ms: cache lifetime and purge period
#define DK_SN_KEY_PING_INTERVAL "p2p_setting.sn_ping_interval"        // 45000 ms
#define DK_SN_KEY_P2P_MODE "system.p2p_mode"                          // 2: peer-to-peer off

// Query answer: result (0, -1, DK_SN_ERR_REFUSED, -2 at stop), the super node's address
// (network order) and port (host order), the caller's user value.
typedef void (*dk_sn_query_fn)(int result, uint32_t ip, uint16_t port, void* user);

// What the layer sends through (the transport's UDP socket unless another is installed).
struct DK_SN_IO {
    int (*send)(uint8_t* buffer, uint32_t length, uint32_t ip, uint16_t port);            // takes the buffer
    int (*send_to_host)(uint8_t* buffer, uint32_t length, const char* host, uint16_t port);  // takes the buffer
};

// Registration as seen from outside.
struct DK_SN_STATE {
    int32_t registered;                  // 1 while registered
    char peer_id[DK_SN_PEERID_LEN + 1];  // our super node's peer id
    uint32_t ip;                         // its address, network order
    uint16_t port;                       // its port, host order
    uint32_t unanswered_pings;           // pings without answer so far
};

int dk_sn_init();    // settings, tables, the query and purge timers
int dk_sn_uninit();  // every pending query gets -2; cache emptied; timers cancelled
void dk_sn_set_io(const DK_SN_IO* io);  // null: the transport's UDP socket

// Registration starts only when peer-to-peer is on and a net server is
// configured (the transport starts it on Wi-Fi); 0 when it did not start.
int dk_sn_register();
const DK_SN_STATE* dk_sn_state();
// 1 when ip:port is our registered super node.
int dk_sn_is_own_super_node(uint32_t ip, uint16_t port);

// Starts a query for peer_id (16 characters). The callback always comes later,
// from a notice, a datagram or the timer. An error return: the first send failed;
// the query stays pending and is sent again.
int dk_sn_query_peer_sn(const char* peer_id, dk_sn_query_fn callback, void* user);
uint32_t dk_sn_pending_count();
uint32_t dk_sn_cache_count();
// Test and restart hook: a cache entry stored at stored_ms.
int dk_sn_cache_put(const char* peer_id, uint32_t ip, uint16_t port, uint32_t stored_ms);
void dk_sn_purge_cache();  // the purge step, as the timer runs it

// Datagram handlers (types 11, 253, 254, 255), the whole datagram.
int dk_sn_on_sn_drop(uint8_t* datagram, uint32_t length, uint32_t ip, uint16_t port, int* keep);
int dk_sn_on_ping_resp(uint8_t* datagram, uint32_t length, uint32_t ip, uint16_t port, int* keep);
int dk_sn_on_my_sn(uint8_t* datagram, uint32_t length, uint32_t ip, uint16_t port, int* keep);
int dk_sn_on_peer_sn(uint8_t* datagram, uint32_t length, uint32_t ip, uint16_t port, int* keep);
int dk_sn_is_net_server(uint32_t ip, uint16_t port);  // 1 when the datagram's source is the net server
