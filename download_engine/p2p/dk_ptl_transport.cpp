/*
 * Carries peer traffic over one TCP listener, one UDP socket and the outgoing TCP connections,
 * driven by callbacks that share the state record g. An accepted or adopted connection gets an
 * incoming record that reads one length-prefixed command, passes it to a registered handler and is
 * then destroyed, together with the connection unless the handler took it. Datagrams pass through
 * a pool of reusable buffers with one receive posted at a time. Closing a socket with operations
 * in flight is deferred, and the last cancelled completion finishes the teardown. Handlers may be
 * registered before dk_ptl_init, which carries them over its reset of g.
 */
#include "p2p/dk_ptl_transport.h"

#include <sys/socket.h>

#include <cstring>

#include "kernel/pipes/dk_socket_proxy.h"
#include "p2p/dk_hub_query.h"
#include "p2p/dk_p2p_cmd.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_inet.h"
#include "platform/zs_list.h"
#include "platform/zs_local_addr.h"
#include "platform/zs_memory.h"
#include "platform/zs_network.h"
#include "platform/zs_result.h"
#include "platform/zs_settings.h"
#include "platform/zs_socket.h"

// Stays on g.incoming from dk_ptl_incoming_adopt until it is freed. Its connection points back to
// it through conn->user, which is how the event callbacks find it.
struct DK_PTL_INCOMING {
    DK_PTL_CONN* conn;                      // owned until a handler takes it
    uint8_t buffer[DK_PTL_INCOMING_BUFFER]; // the first command
    uint32_t received;                      // bytes of it so far
    uint32_t seq;                           // broker sequence number (method 8)
    uint32_t peer_ip;                       // network order, 0 when unknown
    int closing;                            // 1 while its connection drains after a deferred close
};

namespace {

// One TCP connection's socket.
struct TcpSocket {
    DK_PTL_CONN* conn;   // owning connection
    int32_t sock;        // proxy socket
    // A single field, so one receive at a time per connection: a second tcp_recv would change the
    // event slot that the first one reports to.
    int32_t recv_kind;   // kind of the receive in flight
    int closing;         // a deferred close waits for the drain
    int in_close;        // dk_ptl_close is on the stack
    int drained;         // the drain finished while in_close was set
};

constexpr int kAcceptRetryMs = 1000;

// Assembles the value byte by byte, so neither host byte order nor alignment matters: 3B 00 00 00
// gives 59. A set top bit gives a negative number, which the version checks reject as too low.
int32_t read_le32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

struct Layer {
    int started = 0;
    int wap = 0;                       // WAP-gateway network: only the TCP side exists
    int32_t listener = -1;
    int32_t udp = -1;
    uint16_t tcp_port = 0;
    uint16_t udp_port = 0;
    // Set between cancelling the accept and its completion in on_accepted, which then closes the
    // listener.
    int listener_closing = 0;
    uint32_t accept_timer = 0;
    const DK_PTL_UDP_LAYER* udp_layer = nullptr;
    dk_ptl_incoming_handler incoming_handler = nullptr;
    dk_ptl_datagram_handler datagram[256] = {};
    zs_list incoming;                  // DK_PTL_INCOMING*
    // Stays 1 after dk_ptl_uninit, so that records still draining can be counted and emptied.
    int incoming_ready = 0;
    // Datagram buffers.
    uint8_t** free_buffers = nullptr;  // stack of free buffers
    uint32_t free_count = 0;
    uint32_t buffer_total = 0;
    uint32_t min_free = 10;
    int recv_posted = 0;
    uint8_t* recv_buffer = nullptr;    // the buffer of the posted receive
    // 1 when no receive could be posted; dk_ptl_udp_buffer_release checks it to restart the loop.
    int recv_stalled = 0;
    int udp_closing = 0;
};

Layer g;

// --- TCP implementation -------------------------------------------------------

int tcp_send(DK_PTL_CONN* conn, uint8_t* buffer, uint32_t length);
int tcp_recv(DK_PTL_CONN* conn, int32_t kind, uint8_t* buffer, uint32_t length);
int tcp_close(DK_PTL_CONN* conn);

const DK_PTL_CONN_OPS kTcpOps = {tcp_send, tcp_recv, tcp_close};

uint32_t pending_of(int32_t sock) {
    uint32_t count = 0;
    dk_socket_proxy_peek_op_count(sock, ZS_DEVICE_TCP, &count);
    return count;
}

// A completion on a closing socket: true when it was one of the cancelled
// operations (the caller reports nothing). The last one frees the record.
bool tcp_draining(TcpSocket* s, uint32_t pending) {
    if (!s->closing) return false;
    if (pending > 0) return true;
    // tcp_close is still on the stack and reads s after the proxy call returns, so the record must
    // not be freed here. The drained flag makes tcp_close free it and report a plain 0 instead of
    // a deferred close.
    if (s->in_close) {
        s->drained = 1;
        return true;
    }
    // The connection is back at kind 0 before the event goes out, because the handler may free it,
    // as incoming_gone does. Nothing may touch conn after that call.
    DK_PTL_CONN* conn = s->conn;
    zs_free(s);
    if (conn) {
        conn->impl = nullptr;
        conn->ops = nullptr;
        conn->kind = DK_PTL_KIND_NONE;
        dk_ptl_conn_event(conn, DK_PTL_EV_GONE, 0, 0);
    }
    return true;
}

void on_tcp_connected(int result, uint32_t pending, void* user) {
    TcpSocket* s = static_cast<TcpSocket*>(user);
    if (tcp_draining(s, pending)) return;
    // Whatever the socket error was, the user sees the one TCP connect code.
    dk_ptl_conn_event(s->conn, DK_PTL_EV_CONNECTED, result == 0 ? 0 : DK_PTL_ERR_TCP_CONNECT, 0);
}

void on_tcp_sent(int result, uint32_t pending, char* buffer, uint32_t bytes, void* user) {
    TcpSocket* s = static_cast<TcpSocket*>(user);
    // Freed before the drain check, since a cancelled send returns early there and would leak its
    // buffer.
    zs_free(buffer);
    if (tcp_draining(s, pending)) return;
    dk_ptl_conn_event(s->conn, DK_PTL_EV_SENT, result, bytes);
}

void on_tcp_received(int result, uint32_t pending, char*, uint32_t bytes, void* user) {
    TcpSocket* s = static_cast<TcpSocket*>(user);
    if (tcp_draining(s, pending)) return;
    // Kind 0 reports to slot 2, kind 1 to slot 3 and kind 2 to slot 4.
    dk_ptl_conn_event(s->conn, DK_PTL_EV_RECV0 + s->recv_kind, result, bytes);
}

int tcp_send(DK_PTL_CONN* conn, uint8_t* buffer, uint32_t length) {
    TcpSocket* s = static_cast<TcpSocket*>(conn->impl);
    int r = dk_socket_proxy_send_owned(s->sock, reinterpret_cast<char*>(buffer), length, on_tcp_sent, s);
    // A send that did not start is freed here, so the buffer is gone for the caller on every
    // return.
    if (r != 0) zs_free(buffer);
    return r;
}

int tcp_recv(DK_PTL_CONN* conn, int32_t kind, uint8_t* buffer, uint32_t length) {
    // The range keeps the event slot valid: kind 3 would come out as slot 5, the gone event.
    if (kind < 0 || kind > 2) return -1;
    TcpSocket* s = static_cast<TcpSocket*>(conn->impl);
    s->recv_kind = kind;
    return dk_socket_proxy_recv(s->sock, reinterpret_cast<char*>(buffer), length, on_tcp_received, s);
}

int tcp_close(DK_PTL_CONN* conn) {
    TcpSocket* s = static_cast<TcpSocket*>(conn->impl);
    // With nothing in flight no completion will refer to s, so it can be freed at once. Otherwise
    // both flags are set before the proxy call, because cancelled completions may run inside it
    // and have to see them.
    if (pending_of(s->sock) > 0) {
        s->closing = 1;
        s->in_close = 1;
        dk_socket_proxy_close(s->sock);  // cancels; the descriptor goes after the last completion
        s->in_close = 0;
        // From here tcp_draining owns s. The caller must keep conn allocated until event 5
        // arrives.
        if (!s->drained) return DK_PTL_ERR_CLOSE_DEFERRED;
    } else {
        dk_socket_proxy_close(s->sock);
    }
    zs_free(s);
    conn->impl = nullptr;
    conn->ops = nullptr;
    conn->kind = DK_PTL_KIND_NONE;
    return 0;
}

// On failure the socket still belongs to the caller, who has to close it. On success it belongs to
// the new record, and dk_ptl_close is the way to end it.
int tcp_attach(DK_PTL_CONN* conn, int32_t sock) {
    void* block = nullptr;
    int r = zs_malloc(sizeof(TcpSocket), &block);
    if (r != 0) return r;
    if (!block) return ZS_ERR_NO_MEMORY;
    TcpSocket* s = static_cast<TcpSocket*>(std::memset(block, 0, sizeof(TcpSocket)));
    s->conn = conn;
    s->sock = sock;
    return dk_ptl_conn_attach(conn, DK_PTL_KIND_TCP, s, &kTcpOps);
}

// --- incoming connections ------------------------------------------------------

void incoming_event(DK_PTL_CONN* conn, int result, uint32_t bytes);
void incoming_gone(DK_PTL_CONN* conn, int, uint32_t);
void incoming_ignore(DK_PTL_CONN*, int, uint32_t) {}

// Incoming records read with kind 0 only and neither connect nor send, so just the kind 0 receive
// slot and the gone slot do any work.
const DK_PTL_EVENTS kIncomingEvents = {
    {incoming_ignore, incoming_ignore, incoming_event, incoming_ignore, incoming_ignore, incoming_gone}};

void incoming_unlink(DK_PTL_INCOMING* in) {
    for (zs_list_node* n = g.incoming.head.next; n != &g.incoming.head; n = n->next) {
        if (n->data == in) {
            zs_list_erase(&g.incoming, n);
            return;
        }
    }
}

// Closes the record's connection (unless a handler took it) and frees it,
// at once or when the connection has drained.
void incoming_destroy(DK_PTL_INCOMING* in) {
    // A record that is already draining is left to incoming_gone; without this check dk_ptl_uninit
    // would close its connection a second time.
    if (in->closing) return;
    // The pointer is null once a handler has taken the connection, and then only the record itself
    // is freed.
    if (in->conn) {
        int r = dk_ptl_close(in->conn);
        if (r == DK_PTL_ERR_CLOSE_DEFERRED) {
            in->closing = 1;
            return;
        }
        dk_ptl_conn_free(&in->conn);
    }
    incoming_unlink(in);
    zs_free(in);
}

// Last step of a deferred incoming_destroy. The socket record is already gone by now, so the
// connection is freed without another close.
void incoming_gone(DK_PTL_CONN* conn, int, uint32_t) {
    DK_PTL_INCOMING* in = static_cast<DK_PTL_INCOMING*>(conn->user);
    dk_ptl_conn_free(&in->conn);
    incoming_unlink(in);
    zs_free(in);
}

int incoming_read(DK_PTL_INCOMING* in, uint32_t length) {
    return dk_ptl_recv(in->conn, 0, in->buffer + in->received, length);
}

// Routes a complete first command: connect-backs go to the UDP layer, everything else to the
// incoming handler. With no handler registered the command is dropped and the connection closed.
void incoming_complete(DK_PTL_INCOMING* in) {
    // Byte 8 follows the 4-byte version and the 4-byte length.
    const int8_t type = static_cast<int8_t>(in->buffer[8]);
    // Compared as unsigned, because 132 held in an int8_t is -124 and would not match the
    // constant.
    if (static_cast<uint8_t>(type) == DK_PTL_CMD_CONNECT_BACK) {
        if (g.udp_layer && g.udp_layer->connect_back) g.udp_layer->connect_back(in, in->buffer, in->received);
    } else if (g.incoming_handler) {
        g.incoming_handler(in, in->buffer, in->received);
    }
    // Runs whether or not the connection was taken. The command pointer given to the handler lies
    // inside this record, so the handler must copy whatever it needs after returning.
    incoming_destroy(in);
}

// Runs after each receive and decides what to read next: the rest of the head, then the rest of
// the announced command, then the hand-over. Each path ends in exactly one of a new read,
// incoming_complete or incoming_destroy, and in is not used after the last two.
void incoming_event(DK_PTL_CONN* conn, int result, uint32_t bytes) {
    DK_PTL_INCOMING* in = static_cast<DK_PTL_INCOMING*>(conn->user);
    if (in->closing) return;
    // received never exceeds the buffer size, so the subtraction cannot wrap.
    if (result != 0 || bytes > DK_PTL_INCOMING_BUFFER - in->received) {
        incoming_destroy(in);
        return;
    }
    in->received += bytes;
    if (in->received < DK_P2P_HEADER_LEN) {
        if (incoming_read(in, DK_P2P_HEADER_LEN - in->received) != 0) incoming_destroy(in);
        return;
    }
    int32_t version = 0, body = 0;
    version = read_le32(in->buffer);
    body = read_le32(in->buffer + 4);
    // The peer announces the length; a command that cannot fit the record's
    // buffer (or that is shorter than its own head) ends the connection.
    const int64_t total = static_cast<int64_t>(body) + 8;
    if (version < DK_PTL_INCOMING_MIN_VERSION || version > DK_PTL_INCOMING_MAX_VERSION ||
        total < DK_P2P_HEADER_LEN || total > DK_PTL_INCOMING_BUFFER) {
        incoming_destroy(in);
        return;
    }
    if (in->received < total) {
        if (incoming_read(in, static_cast<uint32_t>(total) - in->received) != 0) incoming_destroy(in);
        return;
    }
    incoming_complete(in);
}

// --- TCP listener ---------------------------------------------------------------

void post_accept();

void close_listener() {
    if (g.listener < 0) return;
    dk_socket_proxy_close(g.listener);
    g.listener = -1;
    g.listener_closing = 0;
}

int on_accept_timer(zs_device_op*, int result, int, uint32_t, uint32_t) {
    // The timer has fired, so its id is cleared first; dk_ptl_uninit cancels whatever id it finds
    // here. The listener may have closed during the wait, hence the check before re-arming.
    g.accept_timer = 0;
    if (result != ZS_RESULT_CANCEL && g.listener >= 0 && !g.listener_closing) post_accept();
    return 0;
}

void on_accepted(int result, uint32_t, int32_t accepted, void*) {
    if (result == ZS_RESULT_CANCEL || g.listener_closing) {
        // An accept can succeed just before the close begins; its descriptor has no owner yet and
        // would leak.
        if (result == 0 && accepted >= 0) zs_close_socket(accepted);
        close_listener();
        return;
    }
    if (result != 0 || accepted < 0) {
        // Ignored, but not re-armed at once: an error that persists (no
        // descriptors left) would otherwise spin the kernel thread.
        zs_start_timer(on_accept_timer, 1, kAcceptRetryMs, 0, nullptr, &g.accept_timer);
        return;
    }
    DK_PTL_CONN* conn = nullptr;
    // Starts zeroed, so the address stays 0, meaning unknown, if the lookup fills nothing in.
    zs_sockaddr peer = {};
    zs_getpeername(accepted, &peer);
    if (dk_ptl_conn_create(&conn, nullptr, nullptr) != 0) {
        zs_close_socket(accepted);
    } else if (tcp_attach(conn, accepted) != 0) {
        // The attach failed, so nothing owns the descriptor and it is closed directly.
        zs_close_socket(accepted);
        dk_ptl_conn_free(&conn);
    } else {
        conn->method = DK_PTL_METHOD_IN_TCP;
        if (dk_ptl_incoming_adopt(conn, DK_PTL_METHOD_IN_TCP, 0) == 0) {
            // dk_ptl_incoming_adopt has just stored the new record in conn->user. The address is
            // filled in only here, so connections adopted from elsewhere keep 0.
            DK_PTL_INCOMING* in = static_cast<DK_PTL_INCOMING*>(conn->user);
            in->peer_ip = peer.ip;
        } else {
            if (dk_ptl_close(conn) == 0) dk_ptl_conn_free(&conn);
        }
    }
    // One accept yields one connection, so the next is posted here even when setting this one up
    // failed.
    post_accept();
}

void post_accept() {
    if (dk_socket_proxy_accept(g.listener, on_accepted, nullptr) != 0)
        zs_start_timer(on_accept_timer, 1, kAcceptRetryMs, 0, nullptr, &g.accept_timer);
}

int start_listener() {
    int port = 1080;
    zs_settings_get_int("ptl_setting.tcp_port", &port);
    int r = dk_socket_proxy_create(&g.listener, SOCK_STREAM);
    if (r != 0) return r;
    // The mask keeps the low 16 bits of the setting: 70000 would bind port 4464.
    zs_sockaddr addr = {2, static_cast<uint16_t>(zs_htons(static_cast<uint32_t>(port) & 0xFFFF)), 0};
    r = dk_socket_proxy_bind(g.listener, &addr);
    if (r == 0) r = dk_socket_proxy_listen(g.listener, DK_PTL_LISTEN_BACKLOG);
    if (r == 0) {
        // The port is read back from the socket, since a setting of 0 lets the system choose one.
        zs_sockaddr bound = {};
        r = zs_getsockname(g.listener, &bound);
        g.tcp_port = static_cast<uint16_t>(zs_ntohs(bound.port));
    }
    // Posted directly and not through post_accept, so a failure here fails the start instead of
    // being retried by timer.
    if (r == 0) r = dk_socket_proxy_accept(g.listener, on_accepted, nullptr);
    if (r != 0) {
        dk_socket_proxy_close(g.listener);
        g.listener = -1;
        g.tcp_port = 0;
    }
    return r;
}

// --- UDP socket -------------------------------------------------------------------

void post_recvfrom();
void destroy_buffers();

uint8_t* take_buffer() {
    if (g.free_count == 0) return nullptr;
    return g.free_buffers[--g.free_count];
}

// There is no bounds check: the stack has room for just the buffers create_buffers made, so a
// buffer may be given back only once per take.
void give_buffer(uint8_t* buffer) { g.free_buffers[g.free_count++] = buffer; }

void close_udp() {
    if (g.udp < 0) return;
    dk_socket_proxy_close(g.udp);
    g.udp = -1;
    g.udp_closing = 0;
}

int dispatch_datagram(uint8_t* data, uint32_t length, const zs_sockaddr* from, int* keep) {
    int32_t version = 0;
    // on_datagram passes only datagrams of more than 4 bytes, so the version and the type byte are
    // both present.
    version = read_le32(data);
    if (version < DK_PTL_MIN_DATAGRAM_VERSION) return DK_PTL_ERR_OLD_DATAGRAM;
    const uint8_t type = data[4];
    // Types 9 and 111 are dropped without an error before the table is consulted, so a handler
    // registered for them is never called.
    if (type == 9 || type == 111) return 0;
    dk_ptl_datagram_handler handler = g.datagram[type];
    if (!handler) return DK_PTL_ERR_UNKNOWN_DATAGRAM;
    return handler(data, length, from->ip, static_cast<uint16_t>(zs_ntohs(from->port)), keep);
}

void on_datagram(int result, uint32_t, char* buffer, uint32_t bytes, const zs_sockaddr* sender, void*) {
    uint8_t* data = reinterpret_cast<uint8_t*>(buffer);
    // Cleared first, because post_recvfrom returns at once while a receive counts as posted.
    g.recv_posted = 0;
    g.recv_buffer = nullptr;
    if (result == ZS_RESULT_CANCEL || g.udp_closing || g.udp < 0) {
        // The order matters: the buffer goes back on the stack before destroy_buffers frees the
        // stack's contents. When dk_ptl_uninit has already finished, this callback is the one that
        // frees the pool.
        give_buffer(data);
        close_udp();
        if (!g.started) destroy_buffers();
        return;
    }
    int keep = 0;
    if (result == 0 && sender && bytes > 4) dispatch_datagram(data, bytes, sender, &keep);
    // A kept buffer belongs to the handler until dk_ptl_udp_buffer_release. The handler's return
    // value plays no part in this.
    if (!keep) give_buffer(data);
    post_recvfrom();
}

void post_recvfrom() {
    // Keeps at most one receive outstanding, whoever calls.
    if (g.udp < 0 || g.udp_closing || g.recv_posted) return;
    uint8_t* buffer = take_buffer();
    if (!buffer) {
        g.recv_stalled = 1;  // the next released buffer restarts the loop
        return;
    }
    g.recv_stalled = 0;
    if (dk_socket_proxy_recvfrom(g.udp, reinterpret_cast<char*>(buffer), DK_PTL_DATAGRAM_SIZE, on_datagram,
                                 nullptr) != 0) {
        give_buffer(buffer);
        g.recv_stalled = 1;
        return;
    }
    g.recv_posted = 1;
    g.recv_buffer = buffer;
}

int create_buffers() {
    int count = 192;
    int low = 10;
    zs_settings_get_int("ptl_setting.max_udp_buffer_num", &count);
    zs_settings_get_int("ptl_setting.min_udp_buffer_num", &low);
    // At least one buffer is needed to receive at all. A negative low mark would turn into a huge
    // unsigned number and make the pool look low permanently.
    if (count < 1) count = 1;
    if (low < 0) low = 0;
    g.min_free = static_cast<uint32_t>(low);
    void* block = nullptr;
    int r = zs_malloc(static_cast<uint32_t>(count) * sizeof(uint8_t*), &block);
    if (r != 0) return r;
    if (!block) return ZS_ERR_NO_MEMORY;
    // Stored before the loop, so that if an allocation fails halfway the caller's destroy_buffers
    // frees those already made. With the defaults the buffers take 192 * 1600 = 307200 bytes.
    g.free_buffers = static_cast<uint8_t**>(block);
    g.free_count = 0;
    g.buffer_total = 0;
    for (int i = 0; i < count; ++i) {
        void* b = nullptr;
        r = zs_malloc(DK_PTL_DATAGRAM_SIZE, &b);
        if (r != 0 || !b) return r != 0 ? r : ZS_ERR_NO_MEMORY;
        g.free_buffers[g.free_count++] = static_cast<uint8_t*>(b);
        ++g.buffer_total;
    }
    return 0;
}

// Frees the free buffers; kept ones that come back later are freed by the release.
void destroy_buffers() {
    if (!g.free_buffers) return;
    while (g.free_count > 0) zs_free(g.free_buffers[--g.free_count]);
    g.buffer_total = 0;
    zs_free(g.free_buffers);
    // The null pointer tells dk_ptl_udp_buffer_release to free late buffers directly.
    g.free_buffers = nullptr;
}

int start_udp() {
    int port = 3027;
    zs_settings_get_int("ptl_setting.udp_port", &port);
    int r = dk_socket_proxy_create(&g.udp, SOCK_DGRAM);
    if (r != 0) return r;
    zs_sockaddr addr = {2, static_cast<uint16_t>(zs_htons(static_cast<uint32_t>(port) & 0xFFFF)), 0};
    r = dk_socket_proxy_bind(g.udp, &addr);
    if (r == 0) {
        zs_sockaddr bound = {};
        r = zs_getsockname(g.udp, &bound);
        g.udp_port = static_cast<uint16_t>(zs_ntohs(bound.port));
    }
    if (r != 0) {
        dk_socket_proxy_close(g.udp);
        g.udp = -1;
        g.udp_port = 0;
        return r;
    }
    // The result of the first receive is not part of the start's result.
    post_recvfrom();
    return 0;
}

void stop_udp() {
    if (g.udp < 0) return;
    uint32_t count = 0;
    dk_socket_proxy_peek_op_count(g.udp, ZS_DEVICE_UDP, &count);
    if (count > 0) {
        // Set before the cancel, so that on_datagram closes the socket and does not post another
        // receive.
        g.udp_closing = 1;
        dk_socket_proxy_cancel(g.udp, ZS_DEVICE_UDP);  // the receive closes it when it comes back
        return;
    }
    close_udp();
}

void on_udp_sent(int, uint32_t, char* buffer, uint32_t, void*) { zs_free(buffer); }

bool wap_network() { return (zs_get_network_type() & ZS_NETWORK_WAP_BIT) != 0; }

}  // namespace

// --- layer ----------------------------------------------------------------------

int dk_ptl_init() {
    if (g.started) return 0;
    // Registrations are saved across the reset, so they survive both a first start and a restart.
    const DK_PTL_UDP_LAYER* udp_layer = g.udp_layer;
    dk_ptl_incoming_handler handler = g.incoming_handler;
    dk_ptl_datagram_handler datagram[256];
    std::memcpy(datagram, g.datagram, sizeof datagram);
    g = Layer{};
    g.udp_layer = udp_layer;
    g.incoming_handler = handler;
    std::memcpy(g.datagram, datagram, sizeof datagram);
    zs_list_init(&g.incoming);
    g.incoming_ready = 1;
    int r = create_buffers();
    if (r != 0) {
        destroy_buffers();
        return r;
    }
    // Fixed for the whole run, while dk_ptl_connect_tcp asks for the network type again at each
    // connect.
    g.wap = wap_network() ? 1 : 0;
    g.started = 1;
    // No socket is opened here and both ports stay 0, yet outgoing TCP connects still work.
    if (g.wap) return 0;
    r = start_udp();
    // The UDP layer starts once the socket is up, because dk_ptl_udp_send refuses to send without
    // one. The listener comes last, so peers are accepted only after the UDP side is running.
    if (r == 0 && g.udp_layer && g.udp_layer->start) {
        r = g.udp_layer->start();
        if (r != 0) {
            stop_udp();
        }
    }
    if (r == 0) {
        r = start_listener();
        // Undoes the start in reverse: the UDP layer stops while its socket is still open.
        if (r != 0 && g.udp_layer && g.udp_layer->stop) g.udp_layer->stop();
        if (r != 0) stop_udp();
    }
    if (r != 0) {
        destroy_buffers();
        g.started = 0;
        return r;
    }
    // Done last, when both sockets are bound and the real port numbers are known.
    dk_hub_query_set_local_ports(g.tcp_port, g.udp_port);
    return 0;
}

int dk_ptl_uninit() {
    if (!g.started) return 0;
    // Incoming records first; those whose connection drains free themselves.
    zs_list_node* n = g.incoming.head.next;
    while (n != &g.incoming.head) {
        // Read before the call, since incoming_destroy may free the node.
        zs_list_node* next = n->next;
        incoming_destroy(static_cast<DK_PTL_INCOMING*>(n->data));
        n = next;
    }
    if (g.accept_timer) zs_cancel_timer(g.accept_timer);
    g.accept_timer = 0;
    if (g.listener >= 0) {
        // While the accept retry timer was waiting no accept is pending, and the listener closes
        // at once.
        if (pending_of(g.listener) > 0) {
            g.listener_closing = 1;
            dk_socket_proxy_cancel(g.listener, ZS_DEVICE_TCP);  // the accept closes it when it comes back
        } else {
            close_listener();
        }
    }
    if (!g.wap && g.udp_layer && g.udp_layer->stop) g.udp_layer->stop();
    stop_udp();
    // If the receive is still out, its buffer must be able to return to the stack, so the pool is
    // left for on_datagram to free once it sees started at 0. If the cancel completed inside
    // stop_udp, the socket is already closed and the pool is freed here.
    if (g.udp < 0) destroy_buffers();
    g.started = 0;
    g.tcp_port = 0;
    g.udp_port = 0;
    return 0;
}

int dk_ptl_forget_sockets() {
    g.listener = -1;
    g.udp = -1;
    // A receive still out when the kernel thread ended never comes back, nor
    // does the release of the buffers that waited for it.
    if (g.recv_posted && g.recv_buffer) {
        // Without a pool there is no stack to return the buffer to, so it is freed directly.
        if (g.free_buffers) {
            give_buffer(g.recv_buffer);
        } else {
            zs_free(g.recv_buffer);
        }
    }
    g.recv_posted = 0;
    g.recv_buffer = nullptr;
    if (!g.started) destroy_buffers();
    // The drains these records waited for ended with the kernel thread.
    while (g.incoming_ready && zs_list_size(&g.incoming) > 0) {
        void* data = nullptr;
        zs_list_pop(&g.incoming, &data);
        DK_PTL_INCOMING* in = static_cast<DK_PTL_INCOMING*>(data);
        if (!in) continue;
        // Drops the socket record without a close; it accepts null, which is what a record has
        // after its connection was taken.
        dk_ptl_conn_discard(in->conn);
        dk_ptl_conn_free(&in->conn);
        zs_free(in);
    }
    return 0;
}

int dk_ptl_sockets_open() { return g.listener >= 0 || g.udp >= 0 ? 1 : 0; }

uint16_t dk_ptl_get_tcp_port() { return g.tcp_port; }
uint16_t dk_ptl_get_udp_port() { return g.udp_port; }

int dk_ptl_set_udp_layer(const DK_PTL_UDP_LAYER* layer) {
    g.udp_layer = layer;
    return 0;
}

int dk_ptl_set_incoming_handler(dk_ptl_incoming_handler handler) {
    g.incoming_handler = handler;
    return 0;
}

int dk_ptl_set_datagram_handler(uint8_t type, dk_ptl_datagram_handler handler) {
    g.datagram[type] = handler;
    return 0;
}

// --- connections ------------------------------------------------------------------

int dk_ptl_conn_create(DK_PTL_CONN** out, void* user, const DK_PTL_EVENTS* events) {
    if (!out) return ZS_ERR_BAD_ARGUMENT;
    void* block = nullptr;
    int r = zs_malloc(sizeof(DK_PTL_CONN), &block);
    if (r != 0) return r;
    if (!block) return ZS_ERR_NO_MEMORY;
    // Zeroing gives kind 0, no operations and method 0, the state the connect functions require.
    DK_PTL_CONN* conn = static_cast<DK_PTL_CONN*>(std::memset(block, 0, sizeof(DK_PTL_CONN)));
    conn->user = user;
    conn->events = events;
    *out = conn;
    return 0;
}

int dk_ptl_conn_free(DK_PTL_CONN** slot) {
    if (!slot || !*slot) return 0;
    zs_free(*slot);
    *slot = nullptr;
    return 0;
}

int dk_ptl_conn_discard(DK_PTL_CONN* conn) {
    if (!conn) return 0;
    // Only the TCP record belongs to this code; a reliable-UDP implementation is detached but not
    // freed.
    if (conn->kind == DK_PTL_KIND_TCP) zs_free(conn->impl);
    conn->impl = nullptr;
    conn->ops = nullptr;
    conn->kind = DK_PTL_KIND_NONE;
    return 0;
}

// Bits 2 and 4 force TCP before anything else is considered. Otherwise bits 0 and 6 and our own
// address decide: 0x41 gives method 9 from a public address and 7 from a LAN address, 0x40 gives 5
// or 3, and 0x01 gives 11 or 0.
int dk_ptl_get_connect_type(uint8_t capability) {
    const bool bit0 = capability & 0x01, bit2 = capability & 0x04, bit4 = capability & 0x10, bit6 = capability & 0x40;
    if (bit2) return DK_PTL_METHOD_TCP_FORCED;
    if (bit4) return DK_PTL_METHOD_TCP;
    int method;
    if (!zs_is_lan_ip(zs_get_local_ip())) {
        if (bit0) method = bit6 ? DK_PTL_METHOD_UDP_BROKER : DK_PTL_METHOD_TCP_BROKER;
        else method = bit6 ? DK_PTL_METHOD_RUDP : DK_PTL_METHOD_TCP;
    } else {
        if (bit0) method = bit6 ? DK_PTL_METHOD_PUNCH : DK_PTL_METHOD_NONE;
        else method = DK_PTL_METHOD_TCP;
    }
    if (wap_network() &&
        (method == DK_PTL_METHOD_RUDP || method == DK_PTL_METHOD_PUNCH || method == DK_PTL_METHOD_UDP_BROKER))
        method = DK_PTL_METHOD_NONE;
    return method;
}

int dk_ptl_connect(DK_PTL_CONN* conn, uint8_t capability, const char* peer_id, uint32_t ip, uint16_t tcp_port,
                   uint16_t udp_port) {
    return dk_ptl_connect_method(conn, dk_ptl_get_connect_type(capability), peer_id, ip, tcp_port, udp_port);
}

int dk_ptl_connect_method(DK_PTL_CONN* conn, int32_t method, const char* peer_id, uint32_t ip, uint16_t tcp_port,
                          uint16_t udp_port) {
    if (!conn) return ZS_ERR_BAD_ARGUMENT;
    // A connection must be at kind 0; after a deferred close that is the case only once event 5
    // has come.
    if (conn->kind != DK_PTL_KIND_NONE) return ZS_ERR_BAD_ARGUMENT;
    switch (method) {
    case DK_PTL_METHOD_TCP_FORCED:
    case DK_PTL_METHOD_TCP: {
        int r = dk_ptl_connect_tcp(conn, ip, tcp_port);
        if (r == 0) conn->method = method;
        return r;
    }
    case DK_PTL_METHOD_RUDP:
    case DK_PTL_METHOD_PUNCH:
    case DK_PTL_METHOD_UDP_BROKER:
    case DK_PTL_METHOD_TCP_BROKER:
        // The UDP side is not running on a WAP-gateway network, whatever the chooser said.
        if (g.wap || !g.udp_layer || !g.udp_layer->connect) return DK_PTL_ERR_CONNECT_FAILED;
        // Recorded before the call, because dk_ptl_close recognises a waiting broker request by
        // its method while the kind is still 0.
        conn->method = method;
        return g.udp_layer->connect(conn, method, peer_id, ip, tcp_port, udp_port);
    default:
        return -1;
    }
}

int dk_ptl_connect_tcp(DK_PTL_CONN* conn, uint32_t ip, uint16_t port) {
    if (!conn || conn->kind != DK_PTL_KIND_NONE) return ZS_ERR_BAD_ARGUMENT;
    int encap = 0;
    zs_settings_get_int("p2p.http_encap_state", &encap);
    int32_t sock = -1;
    // An encapsulation state of 2 or a WAP network selects the HTTP-wrapped socket; the rest of
    // the path is the same for both.
    int r = (encap == 2 || wap_network()) ? dk_socket_proxy_create_http(&sock, SOCK_STREAM)
                                          : dk_socket_proxy_create(&sock, SOCK_STREAM);
    if (r != 0) return r;
    r = tcp_attach(conn, sock);
    if (r != 0) {
        dk_socket_proxy_close(sock);
        return r;
    }
    // Only the port is converted, as ip already arrives in network order.
    zs_sockaddr addr = {2, static_cast<uint16_t>(zs_htons(port)), ip};
    TcpSocket* s = static_cast<TcpSocket*>(conn->impl);
    r = dk_socket_proxy_connect_addr(sock, &addr, on_tcp_connected, s);
    if (r != 0) {
        tcp_close(conn);
        return DK_PTL_ERR_TCP_CONNECT;
    }
    return 0;
}

int dk_ptl_recv(DK_PTL_CONN* conn, int32_t kind, uint8_t* buffer, uint32_t length) {
    if (!conn || !conn->ops || !conn->ops->recv) return -1;
    return conn->ops->recv(conn, kind, buffer, length);
}

int dk_ptl_send(DK_PTL_CONN* conn, uint8_t* buffer, uint32_t length) {
    if (!conn || !conn->ops || !conn->ops->send) {
        // Ownership passes even on failure, so a caller must not free or reuse the buffer after
        // any return.
        zs_free(buffer);
        return -1;
    }
    return conn->ops->send(conn, buffer, length);
}

int dk_ptl_close(DK_PTL_CONN* conn) {
    if (!conn) return 0;
    if (conn->kind == DK_PTL_KIND_NONE || !conn->ops) {
        // Nothing is attached, but a broker request may still be waiting, and only methods from 5
        // up can have one. The withdrawal keeps a late delivery from reaching a connection that
        // its user is about to free.
        if (g.udp_layer && g.udp_layer->withdraw && conn->method >= DK_PTL_METHOD_RUDP) g.udp_layer->withdraw(conn);
        return 0;
    }
    return conn->ops->close(conn);
}

int dk_ptl_cmd_alloc(uint8_t** out_buffer, uint32_t* in_out_length, const DK_PTL_CONN* conn) {
    if (!out_buffer || !in_out_length) return ZS_ERR_BAD_ARGUMENT;
    // The headroom depends on the kind at this moment, so the connection must already be attached.
    // A 100-byte command needs 133 bytes on kind 2 and stays at 100 on TCP.
    const uint32_t room = (conn && conn->kind == DK_PTL_KIND_RUDP) ? DK_PTL_RUDP_HEADROOM : 0;
    void* block = nullptr;
    int r = zs_malloc(*in_out_length + room, &block);
    if (r != 0) return r;
    if (!block) return ZS_ERR_NO_MEMORY;
    *out_buffer = static_cast<uint8_t*>(block);
    *in_out_length += room;
    return 0;
}

int dk_ptl_conn_attach(DK_PTL_CONN* conn, int32_t kind, void* impl, const DK_PTL_CONN_OPS* ops) {
    if (!conn || !impl || !ops || (kind != DK_PTL_KIND_TCP && kind != DK_PTL_KIND_RUDP)) return ZS_ERR_BAD_ARGUMENT;
    conn->kind = kind;
    conn->impl = impl;
    conn->ops = ops;
    return 0;
}

// The callback may free conn, so implementations must not use it after this returns. Events for a
// connection without a table are dropped.
void dk_ptl_conn_event(DK_PTL_CONN* conn, int32_t event, int result, uint32_t bytes) {
    if (!conn || !conn->events || event < 0 || event >= DK_PTL_EVENT_COUNT) return;
    dk_ptl_event_fn fn = conn->events->on[event];
    if (fn) fn(conn, result, bytes);
}

// --- incoming ---------------------------------------------------------------------

int dk_ptl_incoming_adopt(DK_PTL_CONN* conn, int32_t method, uint32_t seq) {
    if (!conn || !conn->ops || !g.incoming_ready) return ZS_ERR_BAD_ARGUMENT;
    void* block = nullptr;
    int r = zs_malloc(sizeof(DK_PTL_INCOMING), &block);
    if (r != 0) return r;
    if (!block) return ZS_ERR_NO_MEMORY;
    DK_PTL_INCOMING* in = static_cast<DK_PTL_INCOMING*>(std::memset(block, 0, sizeof(DK_PTL_INCOMING)));
    // Listed before the first read is posted, so a record waiting for data is always found by
    // dk_ptl_uninit.
    r = zs_list_push(&g.incoming, in);
    if (r != 0) {
        zs_free(in);
        return r;
    }
    in->seq = seq;
    // The links in both directions and the event table are in place before the read, whose
    // completion depends on them.
    in->conn = conn;
    conn->method = method;
    conn->user = in;
    conn->events = &kIncomingEvents;
    r = incoming_read(in, DK_P2P_HEADER_LEN);
    if (r != 0) {
        // The caller keeps the connection.
        in->conn = nullptr;
        conn->user = nullptr;
        conn->events = nullptr;
        incoming_unlink(in);
        zs_free(in);
    }
    return r;
}

// The connection still has the record as its user and the incoming event table. The new owner must
// replace both before its handler returns, because the record is freed right after that.
DK_PTL_CONN* dk_ptl_incoming_take_conn(DK_PTL_INCOMING* incoming) {
    if (!incoming) return nullptr;
    DK_PTL_CONN* conn = incoming->conn;
    incoming->conn = nullptr;
    return conn;
}

uint32_t dk_ptl_incoming_peer_ip(const DK_PTL_INCOMING* incoming) { return incoming ? incoming->peer_ip : 0; }
uint32_t dk_ptl_incoming_seq(const DK_PTL_INCOMING* incoming) { return incoming ? incoming->seq : 0; }
uint32_t dk_ptl_incoming_count() { return g.incoming_ready ? zs_list_size(&g.incoming) : 0; }

// --- datagrams ----------------------------------------------------------------------

int dk_ptl_udp_send(uint8_t* buffer, uint32_t length, uint32_t ip, uint16_t port) {
    if (!buffer) return ZS_ERR_BAD_ARGUMENT;
    // Once the close has begun new sends are refused, and the buffer is freed as on every other
    // failure.
    if (g.udp < 0 || g.udp_closing) {
        zs_free(buffer);
        return ZS_ERR_NOT_SUPPORTED;
    }
    zs_sockaddr addr = {2, static_cast<uint16_t>(zs_htons(port)), ip};
    int r = dk_socket_proxy_sendto(g.udp, reinterpret_cast<const char*>(buffer), length, &addr, on_udp_sent, nullptr);
    if (r != 0) zs_free(buffer);
    return r;
}

int dk_ptl_udp_send_to_host(uint8_t* buffer, uint32_t length, const char* host, uint16_t port) {
    if (!buffer) return ZS_ERR_BAD_ARGUMENT;
    if (g.udp < 0 || g.udp_closing) {
        zs_free(buffer);
        return ZS_ERR_NOT_SUPPORTED;
    }
    int r = dk_socket_proxy_sendto_host(g.udp, reinterpret_cast<const char*>(buffer), length, host, port, on_udp_sent,
                                        nullptr);
    if (r != 0) zs_free(buffer);
    return r;
}

int dk_ptl_udp_buffer_release(uint8_t* buffer) {
    if (!buffer) return 0;
    if (!g.free_buffers) {
        zs_free(buffer);  // the layer stopped while the buffer was kept
        return 0;
    }
    give_buffer(buffer);
    // A stalled loop has no completion of its own to wake it, so the returned buffer is what
    // starts it again.
    if (g.recv_stalled) post_recvfrom();
    return 0;
}

// Strictly below the mark: with a minimum of 10, 9 free buffers give 1 and 10 give 0. Without a
// pool the answer is 0.
int dk_ptl_udp_buffers_low() { return g.free_buffers && g.free_count < g.min_free ? 1 : 0; }
