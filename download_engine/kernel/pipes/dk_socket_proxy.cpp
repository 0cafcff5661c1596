// Socket proxy: operation contexts, name resolution and completions.
#include "kernel/pipes/dk_socket_proxy.h"

#include <cstring>
#include <initializer_list>
#include <sys/socket.h>

#include "kernel/pipes/dk_dns_host_cache.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_inet.h"
#include "platform/zs_list.h"
#include "platform/zs_local_addr.h"
#include "platform/zs_map.h"
#include "platform/zs_memory.h"
#include "platform/zs_network.h"
#include "platform/zs_reactor.h"
#include "platform/zs_result.h"
#include "platform/zs_socket.h"
#include "platform/zs_thread.h"

namespace {

// Callback and user of one reactor operation.
struct OpContext {
    dk_proxy_connect_callback connect_callback;
    dk_proxy_accept_callback accept_callback;
    dk_proxy_io_callback io_callback;
    dk_proxy_recvfrom_callback recvfrom_callback;
    void* user;
};

// A connect or a datagram waiting for its host name to resolve.
struct NameContext {
    int32_t sock;
    uint16_t port;       // network order
    uint16_t device_type;
    uint32_t addr;       // the lookup's answer (network order)
    char* buffer;        // datagram of a sendto by name
    uint32_t length;
    dk_proxy_connect_callback connect_callback;
    dk_proxy_io_callback io_callback;
    void* user;
};

// Name lookups in flight of one socket.
struct LookupEntry {
    int32_t sock;
    zs_list ids;  // message ids (stored in the pointer)
};

zs_slab* g_op_pool = nullptr;        // 128 operation contexts
zs_slab* g_connect_pool = nullptr;   // 32 connects by name
zs_slab* g_sendto_pool = nullptr;    // 256 datagrams by name
zs_slab* g_lookup_pool = nullptr;    // 32 pending-lookup entries
zs_map g_tcp_lookups;                // socket -> LookupEntry
zs_map g_udp_lookups;
zs_map g_closing;                    // socket -> device type, closed once its operations are done
bool g_ready = false;
DK_SOCKET_ENCAP_OPS g_encap = {};

int compare_sockets(void* a, void* b) {
    uint32_t x = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(a));
    uint32_t y = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(b));
    return x < y ? -1 : (x > y ? 1 : 0);
}

void* sock_key(int32_t sock) { return reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(sock))); }
void* id_value(uint32_t id) { return reinterpret_cast<void*>(static_cast<uintptr_t>(id)); }

zs_map* lookups_of(uint16_t device_type) { return device_type == ZS_DEVICE_UDP ? &g_udp_lookups : &g_tcp_lookups; }

bool is_encapsulated(int32_t sock) { return g_encap.is_attached && g_encap.is_attached(sock) == 1; }

bool on_gateway_network() { return (zs_get_network_type() & ZS_NETWORK_WAP_BIT) != 0; }

// The age of a stored host address runs on the interval clock.
uint32_t now_seconds() {
    uint32_t now = 0;
    zs_steady_time(&now);
    return now;
}

template <typename T>
int take(zs_slab* pool, T** out) {
    void* item = nullptr;
    if (pool == nullptr || zs_slab_alloc(pool, &item) != 0 || item == nullptr) return DK_PROXY_NO_CONTEXT;
    std::memset(item, 0, sizeof(T));
    *out = static_cast<T*>(item);
    return 0;
}

uint32_t pending_of(int32_t sock, uint16_t device_type) {
    uint32_t count = 0;
    dk_socket_proxy_peek_op_count(sock, device_type, &count);
    return count;
}

int on_op_done(zs_device_op* op, int result, int repeat, uint32_t elapsed_ms, uint32_t msg_id);
int on_lookup_done(zs_device_op* op, int result, int repeat, uint32_t elapsed_ms, uint32_t msg_id);

int post(int32_t sock, uint16_t device_type, uint16_t operation, void* para, OpContext* ctx, uint32_t timeout_ms) {
    zs_device_op op = {};
    op.device_id = static_cast<uint32_t>(sock);
    op.posting_mark = ZS_POSTING_MARK;
    op.device_type = device_type;
    op.operation_type = operation;
    op.para = para;
    op.user_data = ctx;
    int result = zs_post_device_op(&op, on_op_done, 1, timeout_ms, nullptr);
    if (result != 0) zs_slab_free(g_op_pool, ctx);
    return result;
}

int post_io(int32_t sock, uint16_t operation, char* buffer, uint32_t length, int one_shot, int owned,
            dk_proxy_io_callback callback, void* user, uint32_t timeout_ms) {
    OpContext* ctx = nullptr;
    int result = take(g_op_pool, &ctx);
    if (result != 0) return result;
    ctx->io_callback = callback;
    ctx->user = user;
    zs_sock_io_para para = {buffer, length, 0, static_cast<uint32_t>(one_shot ? 1 : 0),
                            static_cast<uint32_t>(owned ? 1 : 0)};
    return post(sock, ZS_DEVICE_TCP, operation, &para, ctx, timeout_ms);
}

int recv_timeout(int partial) { return partial ? DK_PROXY_RECV_PARTIAL_TIMEOUT_MS : DK_PROXY_RECV_TIMEOUT_MS; }

// The address a host name stands for without asking the DNS thread: dotted
// text, an override, or a service host resolved less than 30,000 s ago.
bool known_address(const char* host, uint32_t* out_ip) {
    if (zs_inet_aton(host, out_ip) == 0) return true;
    if (dk_host_ip_table_size() > 0 && dk_host_ip_table_pick(host, out_ip) == 0) return true;
    return dk_builtin_host_lookup(host, now_seconds(), out_ip) == 0;
}

int add_lookup(zs_map* map, int32_t sock, uint32_t msg_id) {
    void* value = nullptr;
    zs_map_find(map, sock_key(sock), &value);
    LookupEntry* entry = static_cast<LookupEntry*>(value);
    if (entry == nullptr) {
        int result = take(g_lookup_pool, &entry);
        if (result != 0) return result;
        entry->sock = sock;
        zs_list_init(&entry->ids);
        zs_pair pair = {sock_key(sock), entry};
        result = zs_map_insert(map, &pair);
        if (result != 0) {
            zs_slab_free(g_lookup_pool, entry);
            return result;
        }
    }
    return zs_list_push(&entry->ids, id_value(msg_id));
}

void remove_lookup(zs_map* map, int32_t sock, uint32_t msg_id) {
    void* value = nullptr;
    zs_map_find(map, sock_key(sock), &value);
    LookupEntry* entry = static_cast<LookupEntry*>(value);
    if (entry == nullptr) return;
    for (zs_list_node* node = entry->ids.head.next; node != &entry->ids.head; node = node->next) {
        if (node->data == id_value(msg_id)) {
            zs_list_erase(&entry->ids, node);
            break;
        }
    }
    if (zs_list_size(&entry->ids) == 0) {
        zs_map_erase(map, sock_key(sock));
        zs_slab_free(g_lookup_pool, entry);
    }
}

uint32_t lookups_in_flight(zs_map* map, int32_t sock) {
    void* value = nullptr;
    zs_map_find(map, sock_key(sock), &value);
    return value ? zs_list_size(&static_cast<LookupEntry*>(value)->ids) : 0;
}

int post_lookup(NameContext* ctx, const char* host, zs_slab* pool) {
    zs_dns_para para = {const_cast<char*>(host), static_cast<uint32_t>(std::strlen(host)), &ctx->addr, 1};
    zs_device_op op = {};
    op.device_id = static_cast<uint32_t>(ctx->sock);
    op.posting_mark = ZS_POSTING_MARK;
    op.device_type = ZS_DEVICE_NONE;
    op.operation_type = ZS_OP_RESOLVE;
    op.para = &para;
    op.user_data = ctx;
    uint32_t msg_id = 0;
    int result = zs_post_device_op(&op, on_lookup_done, 1, DK_PROXY_DNS_TIMEOUT_MS, &msg_id);
    if (result == 0) {
        // The lookup is under way; when it cannot be recorded it is withdrawn
        // and its callback still reports the cancel, once.
        if (add_lookup(lookups_of(ctx->device_type), ctx->sock, msg_id) != 0) zs_cancel_message(msg_id);
        return 0;
    }
    zs_slab_free(pool, ctx);
    return result;
}

int connect_to(int32_t sock, uint32_t ip, uint16_t port_net, dk_proxy_connect_callback callback, void* user) {
    zs_sockaddr addr = {AF_INET, port_net, ip};
    return dk_socket_proxy_connect_addr(sock, &addr, callback, user);
}

int on_lookup_done(zs_device_op* op, int result, int, uint32_t, uint32_t msg_id) {
    NameContext* ctx = static_cast<NameContext*>(op->user_data);
    const zs_dns_para* para = static_cast<const zs_dns_para*>(op->para);
    bool is_sendto = ctx->device_type == ZS_DEVICE_UDP;
    remove_lookup(lookups_of(ctx->device_type), ctx->sock, msg_id);
    // Found nothing: a failed resolution, or a remembered failure (no address).
    if (result == ZS_ERR_RESOLVE_FAILED || (result == 0 && (para == nullptr || para->addr_count == 0))) result = -1;
    if (result == 0) {
        dk_builtin_host_store(para->host, ctx->addr, now_seconds());
        if (is_sendto) {
            zs_sockaddr addr = {AF_INET, ctx->port, ctx->addr};
            result = dk_socket_proxy_sendto(ctx->sock, ctx->buffer, ctx->length, &addr, ctx->io_callback, ctx->user);
        } else {
            result = connect_to(ctx->sock, ctx->addr, ctx->port, ctx->connect_callback, ctx->user);
        }
    }
    // A failed lookup, or a connect or send that could not be started, ends here.
    if (result != 0) {
        uint32_t pending = pending_of(ctx->sock, ctx->device_type);
        if (is_sendto) {
            ctx->io_callback(result, pending, ctx->buffer, 0, ctx->user);
        } else {
            ctx->connect_callback(result, pending, ctx->user);
        }
    }
    int32_t sock = ctx->sock;
    uint16_t type = ctx->device_type;
    zs_slab_free(is_sendto ? g_sendto_pool : g_connect_pool, ctx);
    dk_socket_proxy_settle(sock, type);
    return 0;
}

int on_op_done(zs_device_op* op, int result, int, uint32_t, uint32_t) {
    OpContext* ctx = static_cast<OpContext*>(op->user_data);
    int32_t sock = static_cast<int32_t>(op->device_id);
    uint16_t type = op->device_type;
    uint32_t pending = pending_of(sock, type);
    switch (op->operation_type) {
    case ZS_OP_CONNECT:
    case ZS_OP_PROXY_CONNECT:
        if (result == 0) {
            zs_sockaddr local = {};
            if (zs_getsockname(sock, &local) == 0) zs_set_local_ip(local.ip);
        }
        ctx->connect_callback(result, pending, ctx->user);
        break;
    case ZS_OP_ACCEPT: {
        const zs_accept_para* para = static_cast<const zs_accept_para*>(op->para);
        ctx->accept_callback(result, pending, para ? para->sock : -1, ctx->user);
        break;
    }
    case ZS_OP_RECV: {
        const zs_sock_io_para* para = static_cast<const zs_sock_io_para*>(op->para);
        if (result == 0 && para->done == 0 && para->length > 0) result = ZS_ERR_PEER_CLOSED;
        ctx->io_callback(result, pending, para->buffer, para->done, ctx->user);
        break;
    }
    case ZS_OP_SEND: {
        const zs_sock_io_para* para = static_cast<const zs_sock_io_para*>(op->para);
        ctx->io_callback(result, pending, para->buffer, para->done, ctx->user);
        break;
    }
    case ZS_OP_SENDTO: {
        const zs_udp_io_para* para = static_cast<const zs_udp_io_para*>(op->para);
        ctx->io_callback(result, pending, para->buffer, para->done, ctx->user);
        break;
    }
    case ZS_OP_RECVFROM: {
        const zs_udp_io_para* para = static_cast<const zs_udp_io_para*>(op->para);
        if (result == 0 && para->done == 0) result = ZS_ERR_PEER_CLOSED;
        ctx->recvfrom_callback(result, pending, para->buffer, para->done, result == 0 ? &para->peer : nullptr,
                               ctx->user);
        break;
    }
    default:
        break;
    }
    zs_slab_free(g_op_pool, ctx);
    dk_socket_proxy_settle(sock, type);
    return 0;
}

void destroy_pools() {
    for (zs_slab** pool : {&g_op_pool, &g_connect_pool, &g_sendto_pool, &g_lookup_pool}) {
        if (*pool) zs_destroy_slab(*pool);
        *pool = nullptr;
    }
}

void clear_lookups(zs_map* map, bool close_sockets) {
    while (zs_map_size(map) > 0) {
        zs_rbtree_node* node = map->tree.sentinel.left;
        LookupEntry* entry = static_cast<LookupEntry*>(static_cast<zs_pair*>(node->data)->value);
        if (close_sockets) zs_close_socket(entry->sock);
        zs_list_clear(&entry->ids);
        zs_map_erase_node(map, node);
        zs_slab_free(g_lookup_pool, entry);
    }
}

}  // namespace

void dk_socket_proxy_set_encap_ops(const DK_SOCKET_ENCAP_OPS* ops) { g_encap = ops ? *ops : DK_SOCKET_ENCAP_OPS{}; }

int dk_socket_proxy_init() {
    if (g_ready) return ZS_ERR_ALREADY_RUNNING;
    int result = zs_create_slab(sizeof(OpContext), 128, 0, &g_op_pool);
    if (result == 0) result = zs_create_slab(sizeof(NameContext), 32, 0, &g_connect_pool);
    if (result == 0) result = zs_create_slab(sizeof(NameContext), 256, 0, &g_sendto_pool);
    if (result == 0) result = zs_create_slab(sizeof(LookupEntry), 32, 0, &g_lookup_pool);
    if (result != 0) {
        destroy_pools();
        return result;
    }
    zs_map_init(&g_tcp_lookups, compare_sockets);
    zs_map_init(&g_udp_lookups, compare_sockets);
    zs_map_init(&g_closing, compare_sockets);
    result = dk_host_cache_init();
    if (result == 0) result = dk_speed_limit_init();
    if (result != 0) {
        dk_host_cache_uninit();
        destroy_pools();
        return result;
    }
    g_ready = true;
    return 0;
}

int dk_socket_proxy_uninit() {
    if (!g_ready) return 0;
    dk_speed_limit_uninit();
    clear_lookups(&g_tcp_lookups, true);
    clear_lookups(&g_udp_lookups, false);
    // A socket whose cancelled operations are still out may be in the
    // reactor's hands this moment; the reactor closes it when it stops.
    while (zs_map_size(&g_closing) > 0) {
        zs_rbtree_node* node = g_closing.tree.sentinel.left;
        int32_t sock = static_cast<int32_t>(reinterpret_cast<uintptr_t>(static_cast<zs_pair*>(node->data)->key));
        if (!zs_reactor_holds_socket(sock)) zs_close_socket(sock);
        zs_map_erase_node(&g_closing, node);
    }
    dk_host_cache_uninit();
    destroy_pools();
    if (g_encap.detach_all) g_encap.detach_all();
    g_ready = false;
    return 0;
}

int dk_socket_proxy_create(int32_t* out_sock, int type) {
    if (out_sock == nullptr) return DK_PROXY_BAD_ARGUMENT;
    int fd = -1;
    int result = zs_create_socket(AF_INET, type, 0, &fd);
    *out_sock = result == 0 ? fd : -1;
    return result;
}

int dk_socket_proxy_create_sock(int32_t* sock_field, int type) { return dk_socket_proxy_create(sock_field, type); }

int dk_socket_proxy_create_http(int32_t* sock_field, int type) {
    if (sock_field == nullptr) return DK_PROXY_BAD_ARGUMENT;
    if (g_encap.attach == nullptr) {
        *sock_field = -1;
        return ZS_ERR_NOT_SUPPORTED;
    }
    int result = dk_socket_proxy_create(sock_field, type);
    if (result != 0) return result;
    result = g_encap.attach(*sock_field);
    if (result != 0) {
        zs_close_socket(*sock_field);
        *sock_field = -1;
    }
    return result;
}

int dk_socket_proxy_bind(int32_t sock, zs_sockaddr* addr) {
    if (addr == nullptr) return DK_PROXY_BAD_ARGUMENT;
    int result = 0;
    for (int attempt = 0; attempt < DK_PROXY_BIND_ATTEMPTS; ++attempt) {
        result = zs_bind(sock, addr);
        if (result == 0) return 0;
        addr->port = static_cast<uint16_t>(addr->port + 1);
    }
    return result;
}

int dk_socket_proxy_listen(int32_t sock, int backlog) { return zs_listen(sock, backlog); }

int dk_socket_proxy_close(int32_t sock) {
    if (g_encap.is_attached && g_encap.detach && is_encapsulated(sock)) g_encap.detach(sock);
    if (g_ready) {
        uint32_t tcp = pending_of(sock, ZS_DEVICE_TCP);
        uint32_t udp = tcp ? 0 : pending_of(sock, ZS_DEVICE_UDP);
        if (tcp + udp > 0) {
            // Closing under pending operations would leave them on a dead (or
            // reused) descriptor: cancel them and close after the last one.
            uint16_t type = tcp ? ZS_DEVICE_TCP : ZS_DEVICE_UDP;
            dk_socket_proxy_cancel(sock, type);
            zs_pair pair = {sock_key(sock), reinterpret_cast<void*>(static_cast<uintptr_t>(type))};
            zs_map_insert(&g_closing, &pair);
            return 0;
        }
    }
    return zs_close_socket(sock);
}

uint32_t dk_socket_proxy_closing_count() { return g_ready ? zs_map_size(&g_closing) : 0; }

int dk_socket_proxy_settle(int32_t sock, uint16_t device_type) {
    if (!g_ready || zs_map_size(&g_closing) == 0) return 0;
    void* value = nullptr;
    zs_rbtree_node* node = nullptr;
    zs_map_find_node(&g_closing, sock_key(sock), &node);
    if (node == &g_closing.tree.sentinel) return 0;
    value = static_cast<zs_pair*>(node->data)->value;
    uint16_t type = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(value));
    if (type != device_type || pending_of(sock, type) > 0) return 0;
    zs_map_erase_node(&g_closing, node);
    return zs_close_socket(sock);
}

int dk_socket_proxy_connect(int32_t sock, const zs_sockaddr* addr, uint32_t timeout_ms,
                            dk_proxy_connect_callback callback, void* user) {
    if (callback == nullptr || addr == nullptr) return DK_PROXY_BAD_ARGUMENT;
    if (on_gateway_network()) {
        char text[16] = {};
        zs_inet_ntoa(addr->ip, text, sizeof(text));
        return dk_socket_proxy_connect_gateway(sock, text, static_cast<uint16_t>(zs_ntohs(addr->port)), callback, user);
    }
    OpContext* ctx = nullptr;
    int result = take(g_op_pool, &ctx);
    if (result != 0) return result;
    ctx->connect_callback = callback;
    ctx->user = user;
    zs_sockaddr copy = *addr;
    return post(sock, ZS_DEVICE_TCP, ZS_OP_CONNECT, &copy, ctx, timeout_ms);
}

int dk_socket_proxy_connect_addr(int32_t sock, const zs_sockaddr* addr, dk_proxy_connect_callback callback, void* user) {
    return dk_socket_proxy_connect(sock, addr, DK_PROXY_CONNECT_TIMEOUT_MS, callback, user);
}

int dk_socket_proxy_connect_host(int32_t sock, const char* host, uint16_t port, dk_proxy_connect_callback callback,
                                 void* user) {
    if (host == nullptr || std::strlen(host) <= 2 || callback == nullptr) return DK_PROXY_BAD_ARGUMENT;
    if (on_gateway_network()) return dk_socket_proxy_connect_gateway(sock, host, port, callback, user);
    uint16_t port_net = static_cast<uint16_t>(zs_htons(port));
    uint32_t ip = 0;
    if (known_address(host, &ip)) return connect_to(sock, ip, port_net, callback, user);
    NameContext* ctx = nullptr;
    int result = take(g_connect_pool, &ctx);
    if (result != 0) return result;
    ctx->sock = sock;
    ctx->port = port_net;
    ctx->device_type = ZS_DEVICE_TCP;
    ctx->connect_callback = callback;
    ctx->user = user;
    return post_lookup(ctx, host, g_connect_pool);
}

int dk_socket_proxy_connect_gateway(int32_t sock, const char* host, uint16_t, dk_proxy_connect_callback callback,
                                    void* user) {
    if (host == nullptr || callback == nullptr) return DK_PROXY_BAD_ARGUMENT;
    OpContext* ctx = nullptr;
    int result = take(g_op_pool, &ctx);
    if (result != 0) return result;
    ctx->connect_callback = callback;
    ctx->user = user;
    zs_dns_para para = {const_cast<char*>(host), static_cast<uint32_t>(std::strlen(host)), nullptr, 0};
    return post(sock, ZS_DEVICE_TCP, ZS_OP_PROXY_CONNECT, &para, ctx, DK_PROXY_GATEWAY_TIMEOUT_MS);
}

namespace {

int queue_send(int32_t sock, const char* buffer, uint32_t length, dk_proxy_io_callback callback, void* user,
               int owned) {
    if (callback == nullptr || buffer == nullptr || length == 0) return DK_PROXY_BAD_ARGUMENT;
    int result = owned ? dk_speed_limit_queue_owned_send(sock, const_cast<char*>(buffer), length, callback, user)
                       : dk_speed_limit_queue_send(sock, ZS_DEVICE_TCP, buffer, length, nullptr, callback, user);
    if (result != 0) return result;
    dk_speed_limit_pump_send();
    return 0;
}

}  // namespace

int dk_socket_proxy_queue_send(int32_t sock, const char* buffer, uint32_t length, dk_proxy_io_callback callback,
                               void* user) {
    return queue_send(sock, buffer, length, callback, user, 0);
}

int dk_socket_proxy_queue_recv(int32_t sock, char* buffer, uint32_t length, dk_proxy_io_callback callback, void* user,
                               int partial) {
    if (callback == nullptr || buffer == nullptr || length == 0) return DK_PROXY_BAD_ARGUMENT;
    int result = dk_speed_limit_queue_recv(sock, ZS_DEVICE_TCP, buffer, length, callback, nullptr, user, partial);
    if (result != 0) return result;
    dk_speed_limit_pump_recv();
    return 0;
}

int dk_socket_proxy_send(int32_t sock, const char* buffer, uint32_t length, dk_proxy_io_callback callback, void* user) {
    if (callback == nullptr || buffer == nullptr || length == 0) return DK_PROXY_BAD_ARGUMENT;
    if (is_encapsulated(sock)) return g_encap.send(sock, buffer, length, callback, user);
    return dk_socket_proxy_queue_send(sock, buffer, length, callback, user);
}

int dk_socket_proxy_send_owned(int32_t sock, char* buffer, uint32_t length, dk_proxy_io_callback callback,
                               void* user) {
    if (callback == nullptr || buffer == nullptr || length == 0) return DK_PROXY_BAD_ARGUMENT;
    if (is_encapsulated(sock)) return g_encap.send(sock, buffer, length, callback, user);
    return queue_send(sock, buffer, length, callback, user, 1);
}

int dk_socket_proxy_recv(int32_t sock, char* buffer, uint32_t length, dk_proxy_io_callback callback, void* user) {
    if (callback == nullptr || buffer == nullptr) return DK_PROXY_BAD_ARGUMENT;
    if (is_encapsulated(sock)) return g_encap.recv(sock, buffer, length, callback, user, 0);
    return dk_socket_proxy_queue_recv(sock, buffer, length, callback, user, 0);
}

int dk_socket_proxy_recv_partial(int32_t sock, char* buffer, uint32_t length, dk_proxy_io_callback callback,
                                 void* user) {
    if (callback == nullptr || buffer == nullptr) return DK_PROXY_BAD_ARGUMENT;
    if (is_encapsulated(sock)) return g_encap.recv(sock, buffer, length, callback, user, 1);
    return dk_socket_proxy_queue_recv(sock, buffer, length, callback, user, 1);
}

int dk_socket_proxy_send_direct(int32_t sock, const char* buffer, uint32_t length, dk_proxy_io_callback callback,
                                void* user) {
    if (callback == nullptr || buffer == nullptr || length == 0) return DK_PROXY_BAD_ARGUMENT;
    return post_io(sock, ZS_OP_SEND, const_cast<char*>(buffer), length, 0, 0, callback, user, ZS_FRAME_NO_TIMEOUT);
}

int dk_socket_proxy_recv_direct(int32_t sock, char* buffer, uint32_t length, dk_proxy_io_callback callback,
                                void* user) {
    if (callback == nullptr || buffer == nullptr) return DK_PROXY_BAD_ARGUMENT;
    return post_io(sock, ZS_OP_RECV, buffer, length, 0, 0, callback, user, DK_PROXY_RECV_TIMEOUT_MS);
}

int dk_socket_proxy_recv_partial_direct(int32_t sock, char* buffer, uint32_t length, dk_proxy_io_callback callback,
                                        void* user) {
    if (callback == nullptr || buffer == nullptr) return DK_PROXY_BAD_ARGUMENT;
    return post_io(sock, ZS_OP_RECV, buffer, length, 1, 0, callback, user, DK_PROXY_RECV_PARTIAL_TIMEOUT_MS);
}

int dk_socket_proxy_sendto(int32_t sock, const char* buffer, uint32_t length, const zs_sockaddr* addr,
                           dk_proxy_io_callback callback, void* user) {
    if (callback == nullptr || buffer == nullptr || length == 0 || addr == nullptr) return DK_PROXY_BAD_ARGUMENT;
    int result = dk_speed_limit_queue_send(sock, ZS_DEVICE_UDP, buffer, length, addr, callback, user);
    if (result != 0) return result;
    dk_speed_limit_pump_send();
    return 0;
}

int dk_socket_proxy_sendto_host(int32_t sock, const char* buffer, uint32_t length, const char* host, uint16_t port,
                                dk_proxy_io_callback callback, void* user) {
    if (callback == nullptr || buffer == nullptr || length == 0 || host == nullptr || std::strlen(host) <= 2)
        return DK_PROXY_BAD_ARGUMENT;
    uint16_t port_net = static_cast<uint16_t>(zs_htons(port));
    uint32_t ip = 0;
    if (known_address(host, &ip)) {
        zs_sockaddr addr = {AF_INET, port_net, ip};
        return dk_socket_proxy_sendto(sock, buffer, length, &addr, callback, user);
    }
    NameContext* ctx = nullptr;
    int result = take(g_sendto_pool, &ctx);
    if (result != 0) return result;
    ctx->sock = sock;
    ctx->port = port_net;
    ctx->device_type = ZS_DEVICE_UDP;
    ctx->buffer = const_cast<char*>(buffer);
    ctx->length = length;
    ctx->io_callback = callback;
    ctx->user = user;
    return post_lookup(ctx, host, g_sendto_pool);
}

int dk_socket_proxy_recvfrom(int32_t sock, char* buffer, uint32_t length, dk_proxy_recvfrom_callback callback,
                             void* user) {
    if (callback == nullptr || buffer == nullptr || length == 0) return DK_PROXY_BAD_ARGUMENT;
    int result = dk_speed_limit_queue_recv(sock, ZS_DEVICE_UDP, buffer, length, nullptr, callback, user, 0);
    if (result != 0) return result;
    dk_speed_limit_pump_recv();
    return 0;
}

int dk_socket_proxy_accept(int32_t sock, dk_proxy_accept_callback callback, void* user) {
    if (callback == nullptr) return DK_PROXY_BAD_ARGUMENT;
    OpContext* ctx = nullptr;
    int result = take(g_op_pool, &ctx);
    if (result != 0) return result;
    ctx->accept_callback = callback;
    ctx->user = user;
    zs_accept_para para = {-1, {}};
    return post(sock, ZS_DEVICE_TCP, ZS_OP_ACCEPT, &para, ctx, ZS_FRAME_NO_TIMEOUT);
}

// A released operation that cannot be started is reported to its own
// callback, sends included, so that no caller waits for a completion that
// never comes.
int dk_socket_proxy_do_send(const DK_SPEED_OP* op) {
    int result = post_io(op->sock, ZS_OP_SEND, op->buffer, op->length, 0, op->owned, op->io_callback, op->user,
                         ZS_FRAME_NO_TIMEOUT);
    if (result != 0) op->io_callback(result, pending_of(op->sock, op->device_type), op->buffer, 0, op->user);
    return result;
}

int dk_socket_proxy_do_recv(const DK_SPEED_OP* op) {
    int result = post_io(op->sock, ZS_OP_RECV, op->buffer, op->length, op->partial, 0, op->io_callback, op->user,
                         recv_timeout(op->partial));
    if (result != 0) op->io_callback(result, pending_of(op->sock, op->device_type), op->buffer, 0, op->user);
    return result;
}

int dk_socket_proxy_do_sendto(const DK_SPEED_OP* op) {
    OpContext* ctx = nullptr;
    int result = take(g_op_pool, &ctx);
    if (result == 0) {
        ctx->io_callback = op->io_callback;
        ctx->user = op->user;
        zs_udp_io_para para = {op->buffer, op->length, 0, op->addr};
        result = post(op->sock, ZS_DEVICE_UDP, ZS_OP_SENDTO, &para, ctx, ZS_FRAME_NO_TIMEOUT);
    } else {
        result = ZS_ERR_BAD_ARGUMENT;
    }
    if (result != 0) op->io_callback(result, pending_of(op->sock, op->device_type), op->buffer, 0, op->user);
    return result;
}

int dk_socket_proxy_do_recvfrom(const DK_SPEED_OP* op) {
    OpContext* ctx = nullptr;
    int result = take(g_op_pool, &ctx);
    if (result == 0) {
        ctx->recvfrom_callback = op->recvfrom_callback;
        ctx->user = op->user;
        zs_udp_io_para para = {op->buffer, op->length, 0, {}};
        result = post(op->sock, ZS_DEVICE_UDP, ZS_OP_RECVFROM, &para, ctx, ZS_FRAME_NO_TIMEOUT);
    }
    if (result != 0)
        op->recvfrom_callback(result, pending_of(op->sock, op->device_type), op->buffer, 0, nullptr, op->user);
    return result;
}

int dk_socket_proxy_peek_op_count(int32_t sock, uint16_t device_type, uint32_t* out_count) {
    if (out_count == nullptr) return ZS_ERR_BAD_ARGUMENT;
    *out_count = 0;
    uint32_t reactor = 0;
    int result = zs_get_socket_pending_op_count(static_cast<uint32_t>(sock), device_type, &reactor);
    if (result != 0) return result;
    uint32_t queued = 0;
    dk_speed_limit_count_ops(sock, device_type, &queued);
    *out_count = reactor + queued + (g_ready ? lookups_in_flight(lookups_of(device_type), sock) : 0);
    return 0;
}

int dk_socket_proxy_cancel(int32_t sock, uint16_t device_type) {
    dk_speed_limit_cancel_ops(sock, device_type);
    int result = zs_cancel_device_ops(static_cast<uint32_t>(sock), device_type);
    if (g_ready) {
        void* value = nullptr;
        zs_map_find(lookups_of(device_type), sock_key(sock), &value);
        if (value != nullptr) {
            zs_list* ids = &static_cast<LookupEntry*>(value)->ids;
            for (zs_list_node* node = ids->head.next; node != &ids->head; node = node->next)
                zs_cancel_message(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(node->data)));
        }
    }
    return result;
}
