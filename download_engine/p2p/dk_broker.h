// Brokers and hole punching, and the UDP side of the peer transport. A peer
// behind a NAT is reached through its super node: a TCP broker (the peer
// opens TCP to our listener), a UDP broker (the peer opens reliable UDP to
// us) or hole punching (both sides send until one datagram gets through).
// This module plays both sides of each, and registers with the transport the
// UDP layer that starts reliable UDP, the super-node traffic and these tables,
// routes every UDP datagram type, opens incoming reliable-UDP connections and
// starts the outgoing methods 5, 7, 9 and 11.
//
// Orders that make us connect somewhere (punch order, broker orders) are taken
// only from our registered super node, punch replies only from the super node
// the request went to, and all of them at most DK_BROKER_KEY_ORDER_RATE a
// second; anything else is dropped. Kernel thread only.
#pragma once

#include <cstdint>

struct DK_PTL_CONN;
struct DK_PTL_INCOMING;
struct DK_RUDP_SYN;

enum dk_broker_result {
    DK_BROKER_ERR_OFFLINE = 17908,  // the punch target is not online
};

#define DK_BROKER_RESEND_MS 6000        // TCP and UDP broker requests
#define DK_BROKER_SENDS 3               // a request and two resends
#define DK_PUNCH_REQUEST_RESEND_MS 10000
#define DK_PUNCH_SYN_MS 4000
#define DK_PUNCH_SYN_BATCHES 10
#define DK_PUNCH_ANSWER_MS 5000
#define DK_PUNCH_ANSWER_BATCHES 10
#define DK_UDP_BROKER_ANSWER_AGE_S 30
#define DK_CONNECT_BACK_LEN 21
#define DK_CONNECT_BACK_RESP_LEN 13

// Settings (read at start).
#define DK_BROKER_KEY_ORDER_RATE "ptl_setting.max_orders_per_second"  // 20

// The UDP layer for dk_ptl_set_udp_layer.
extern const struct DK_PTL_UDP_LAYER dk_broker_udp_side;
int dk_broker_udp_side_install();  // dk_ptl_set_udp_layer(&dk_broker_udp_side)

// Whether our address counts as public: -1 from the local address (default), 0 private, 1 public.
void dk_broker_set_address_kind(int kind);

// Requesting side; the outcome comes as the connection's event 0.
int dk_broker_tcp_request(DK_PTL_CONN* conn, const char* target_peer_id);
int dk_broker_udp_request(DK_PTL_CONN* conn, const char* target_peer_id);
int dk_broker_punch_request(DK_PTL_CONN* conn, const char* target_peer_id);  // conn holds the unconnected reliable UDP
int dk_broker_withdraw_request(DK_PTL_CONN* conn);
int dk_broker_on_connect_back(DK_PTL_INCOMING* incoming, const uint8_t* command, uint32_t length);

// Datagram handlers (4, 5, 131, 135, 252) and the reliable-UDP dispatch (6, 7, 8, 17, 18).
int dk_broker_on_punch_order(uint8_t* datagram, uint32_t length, uint32_t ip, uint16_t port, int* keep);
int dk_broker_on_punch(uint8_t* datagram, uint32_t length, uint32_t ip, uint16_t port, int* keep);
int dk_broker_on_tcp_order(uint8_t* datagram, uint32_t length, uint32_t ip, uint16_t port, int* keep);
int dk_broker_on_udp_order(uint8_t* datagram, uint32_t length, uint32_t ip, uint16_t port, int* keep);
int dk_broker_on_punch_reply(uint8_t* datagram, uint32_t length, uint32_t ip, uint16_t port, int* keep);
int dk_broker_on_rudp(uint8_t* datagram, uint32_t length, uint32_t ip, uint16_t port, int* keep);
// A SYN that matched no reliable-UDP connection: completes a UDP broker
// request or opens an incoming connection.
void dk_broker_on_unmatched_syn(const DK_RUDP_SYN* syn, uint32_t ip, uint16_t port);

// Table sizes, for tests.
uint32_t dk_broker_request_count();  // TCP and UDP broker requests
uint32_t dk_broker_punch_request_count();
uint32_t dk_broker_punch_answer_count();
uint32_t dk_broker_orders_dropped();  // orders from unknown senders or over the rate
