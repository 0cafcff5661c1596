#include "p2p/dk_hub_client.h"

#include <sys/socket.h>

#include <cstring>

#include "kernel/pipes/dk_socket_proxy.h"
#include "p2p/dk_cdn_query.h"
#include "p2p/dk_hub_query.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_debug_log.h"
#include "platform/zs_memory.h"
#include "platform/zs_network.h"
#include "platform/zs_settings.h"
#include "platform/zs_string.h"
#include "platform/zs_thread.h"
#include "platform/zs_wap_page.h"

namespace {

struct SlotDefault {
    const char* host_key;  // setting of the host name
    const char* port_key;  // setting of the port
    const char* host;      // built-in host name; empty: not configured
    int32_t port;          // built-in port
};

// One entry per host table slot. The service's hosts are deployment
// configuration: until a setting names one, its hub is never asked.
constexpr SlotDefault kSlots[DK_HUB_HOST_SLOTS] = {
    {"res_query_setting.shub_addr", "res_query_setting.shub_port", "", 3076},
    {"res_query_setting.phub_addr", "res_query_setting.phub_port", "", 3076},
    {"res_query_setting.partner_cdn_addr", "res_query_setting.partner_cdn_port", "", 80},
    {"res_query_setting.tracker_addr", "res_query_setting.tracker_port", "", 3076},
    {"res_query_setting.bt_hub_addr", "res_query_setting.bt_hub_port", "", 3076},
    {"res_query_setting.cdn_manager_addr", "res_query_setting.cdn_manager_port", "", 80},
    {"res_query_setting.cdn_host1_addr", "res_query_setting.cdn_host1_port", "", 80},
    {"res_query_setting.cdn_host2_addr", "res_query_setting.cdn_host2_port", "", 80},
};

constexpr int32_t kClientTypes[DK_HUB_CLIENT_COUNT] = {
    DK_HUB_TYPE_SHUB,        DK_HUB_TYPE_PHUB,       DK_HUB_TYPE_PARTNER_CDN, DK_HUB_TYPE_TRACKER,
    DK_HUB_TYPE_CDN_MANAGER, DK_HUB_TYPE_CDN_HOST_1, DK_HUB_TYPE_CDN_HOST_2,
};

// Kernel thread only.
DK_HUB_HOST_TABLE g_table;
DK_HUB_CLIENT g_clients[DK_HUB_CLIENT_COUNT];
dk_hub_server_res_callback g_server_callback = nullptr;
dk_hub_peer_res_callback g_peer_callback = nullptr;

bool is_cdn(const DK_HUB_CLIENT* client) {
    return client->hub_type == DK_HUB_TYPE_CDN_MANAGER || client->hub_type == DK_HUB_TYPE_CDN_HOST_1 ||
           client->hub_type == DK_HUB_TYPE_CDN_HOST_2;
}

const char* state_name(int32_t state) {
    static const char* const kNames[] = {"idle", "connecting", "sending", "receiving", "waiting", "closing"};
    static_assert(sizeof kNames / sizeof kNames[0] == DK_HUB_CLIENT_CLOSING + 1, "one name per client state");
    return state >= 0 && state <= DK_HUB_CLIENT_CLOSING ? kNames[state] : "unknown";
}

void set_state(DK_HUB_CLIENT* client, int32_t state) {
#ifndef NDEBUG
    if (client->state != state)
        zs_debug_log("hub client %d %s -> %s", client->hub_type, state_name(client->state), state_name(state));
#endif
    client->state = state;
}

// A connect, send or receive of the current request is out on the socket:
// the reactor thread may still be sending from the request or receiving
// into the buffer, and the operation's completion is still to come.
bool operation_out(const DK_HUB_CLIENT* client) {
    uint32_t pending = 0;
    return client->socket != -1 && client->current != nullptr &&
           dk_socket_proxy_peek_op_count(client->socket, ZS_DEVICE_TCP, &pending) == 0 && pending > 0;
}

void free_request(DK_HUB_REQUEST* request) {
    if (request == nullptr) return;
    zs_free(request->buffer);
    zs_free(request);
}

void close_socket(DK_HUB_CLIENT* client) {
    // Operations still pending complete with -2 and the descriptor closes after them.
    if (client->socket != -1) dk_socket_proxy_close(client->socket);
    client->socket = -1;
}

void release_buffer(DK_HUB_CLIENT* client) {
    zs_free(client->recv_buffer);
    client->recv_buffer = nullptr;
    client->recv_capacity = 0;
    client->recv_count = 0;
}

void free_queue(DK_HUB_CLIENT* client) {
    void* data = nullptr;
    while (zs_list_pop(&client->queue, &data) == 0 && data != nullptr) free_request(static_cast<DK_HUB_REQUEST*>(data));
}

void reset_client(DK_HUB_CLIENT* client, int32_t hub_type) {
    std::memset(client, 0, sizeof *client);
    client->hub_type = hub_type;
    client->socket = -1;
    zs_list_init(&client->queue);
}

// The receive buffer keeps one byte past its capacity so that a reply text
// can always be terminated right after the bytes received.
int grow_buffer(DK_HUB_CLIENT* client, uint32_t capacity) {
    void* block = nullptr;
    const int rc = zs_malloc(capacity + 1, &block);
    if (rc != 0) return rc;
    if (client->recv_count > 0) std::memcpy(block, client->recv_buffer, client->recv_count);
    zs_free(client->recv_buffer);
    client->recv_buffer = static_cast<uint8_t*>(block);
    client->recv_capacity = capacity;
    return 0;
}

void next_request(DK_HUB_CLIENT* client);
void on_connected(int result, uint32_t pending, void* user);
void on_sent(int result, uint32_t pending, char* buffer, uint32_t bytes, void* user);
void on_data(int result, uint32_t pending, char* buffer, uint32_t bytes, void* user);

// The current request was dropped from outside (its socket cancelled): it
// ends without callback.
void drop_current(DK_HUB_CLIENT* client) {
    free_request(client->current);
    client->current = nullptr;
    close_socket(client);
    release_buffer(client);
    set_state(client, DK_HUB_CLIENT_IDLE);
}

// A completion that finds the client closing ends the close: the operation
// that used its request and receive buffer is back, so they go now, and the
// requests queued since a new start are served.
bool closing_step(DK_HUB_CLIENT* client) {
    if (client->state != DK_HUB_CLIENT_CLOSING && client->current != nullptr) return false;
    drop_current(client);
    next_request(client);
    return true;
}

// A cancelled operation is a time-out when the time-out check cancelled it.
void on_error(DK_HUB_CLIENT* client, int result) {
    if (result == ZS_RESULT_CANCEL) {
        if (client->timed_out) {
            client->timed_out = 0;
            dk_hub_client_fail(client, DK_HUB_ERR_TIMED_OUT);
        } else {
            drop_current(client);
        }
        return;
    }
    dk_hub_client_fail(client, result);
}

int send_current(DK_HUB_CLIENT* client) {
    set_state(client, DK_HUB_CLIENT_SENDING);
    return dk_socket_proxy_send(client->socket, reinterpret_cast<const char*>(client->current->buffer),
                                static_cast<uint32_t>(client->current->length), on_sent, client);
}

int recv_exact(DK_HUB_CLIENT* client, uint32_t length) {
    return dk_socket_proxy_recv(client->socket, reinterpret_cast<char*>(client->recv_buffer) + client->recv_count,
                                length, on_data, client);
}

void give_up(DK_HUB_CLIENT* client, int32_t code) {
    DK_HUB_REQUEST* request = client->current;
    client->current = nullptr;
    set_state(client, DK_HUB_CLIENT_IDLE);
    if (request->user != nullptr) {
        if (request->command == DK_HUB_CMD_CDN_QUERY) dk_cdn_report_given_up(request);
        else dk_hub_query_report_failure(request, code);
    }
    free_request(request);
    // The caller may have posted again from its callback, which started it.
    if (client->current == nullptr) next_request(client);
}

int on_retry_timer(zs_device_op* op, int result, int /*repeat*/, uint32_t /*elapsed_ms*/, uint32_t msg_id) {
    DK_HUB_CLIENT* client = static_cast<DK_HUB_CLIENT*>(op->user_data);
    if (client == nullptr || result == ZS_RESULT_CANCEL || client->retry_timer != msg_id) return 0;
    client->retry_timer = 0;
    if (client->current == nullptr) next_request(client);
    return 0;
}

void next_request(DK_HUB_CLIENT* client) {
    if (client->current != nullptr) return;
    void* data = nullptr;
    if (zs_list_pop(&client->queue, &data) != 0 || data == nullptr) {
        close_socket(client);
        release_buffer(client);
        set_state(client, DK_HUB_CLIENT_IDLE);
        return;
    }
    client->current = static_cast<DK_HUB_REQUEST*>(data);
    client->timed_out = 0;
    int rc;
    if (client->socket == -1) {
        rc = dk_socket_proxy_create(&client->socket, SOCK_STREAM);
        if (rc == 0) {
            const DK_HUB_HOST* host = dk_hub_get_host(client->hub_type);
            set_state(client, DK_HUB_CLIENT_CONNECTING);
            rc = dk_socket_proxy_connect_host(client->socket, host->host, static_cast<uint16_t>(host->port),
                                              on_connected, client);
        }
    } else {
        rc = send_current(client);
    }
    if (rc == 0) zs_steady_time(&client->start_time);
    else dk_hub_client_fail(client, rc);
}

void on_connected(int result, uint32_t /*pending*/, void* user) {
    DK_HUB_CLIENT* client = static_cast<DK_HUB_CLIENT*>(user);
    if (closing_step(client)) return;
    if (result != 0) {
        on_error(client, result);
        return;
    }
    const int rc = send_current(client);
    if (rc != 0) dk_hub_client_fail(client, rc);
}

void on_sent(int result, uint32_t /*pending*/, char* /*buffer*/, uint32_t /*bytes*/, void* user) {
    DK_HUB_CLIENT* client = static_cast<DK_HUB_CLIENT*>(user);
    if (closing_step(client)) return;
    if (result != 0) {
        on_error(client, result);
        return;
    }
    client->recv_count = 0;
    if (client->recv_buffer == nullptr) {
        const int rc = grow_buffer(client, DK_HUB_RECV_INITIAL);
        if (rc != 0) {
            dk_hub_client_fail(client, rc);
            return;
        }
    }
    set_state(client, DK_HUB_CLIENT_RECEIVING);
    dk_hub_client_recv_more(client);
}

int64_t find_head_end(const uint8_t* data, uint32_t count) {
    for (uint32_t i = 0; i + 4 <= count; ++i)
        if (data[i] == '\r' && data[i + 1] == '\n' && data[i + 2] == '\r' && data[i + 3] == '\n') return i + 4;
    return -1;
}

// The steps of a binary reply after each receive: the HTTP head, the 12-byte
// hub head, then exactly the body it announces.
void on_hub_data(DK_HUB_CLIENT* client) {
    const int64_t head_end = find_head_end(client->recv_buffer, client->recv_count);
    if (head_end < 0) {
        if (client->recv_count >= DK_HUB_RECV_INITIAL) dk_hub_client_fail(client, DK_HUB_ERR_REPLY_TOO_LONG);
        else dk_hub_client_recv_more(client);
        return;
    }
    const uint32_t head = static_cast<uint32_t>(head_end);
    if ((zs_get_network_type() & DK_HUB_NETWORK_WAP) &&
        zs_is_wap_page(reinterpret_cast<const char*>(client->recv_buffer), head)) {
        // The operator's gateway answered with its own page: ask again on the same socket.
        client->recv_count = 0;
        const int rc = send_current(client);
        if (rc != 0) dk_hub_client_fail(client, rc);
        return;
    }
    if (client->recv_count - head < DK_HUB_HEAD_LEN) {
        if (client->recv_capacity < head + DK_HUB_HEAD_LEN) {
            const int rc = grow_buffer(client, head + DK_HUB_HEAD_LEN);
            if (rc != 0) {
                dk_hub_client_fail(client, rc);
                return;
            }
        }
        dk_hub_client_recv_more(client);
        return;
    }
    int32_t missing = 0;
    int rc = dk_hub_check_reply_frame(client->recv_buffer + head, static_cast<int32_t>(client->recv_count - head),
                                      static_cast<int32_t>(head), &missing);
    if (rc != 0) {
        dk_hub_client_fail(client, rc);
        return;
    }
    if (missing == 0) {
        dk_hub_dispatch_reply(client->recv_buffer + head, static_cast<int32_t>(client->recv_count - head),
                              client->hub_type, client->current);
        dk_hub_client_complete(client);
        return;
    }
    const uint32_t total = client->recv_count + static_cast<uint32_t>(missing);
    if (total > client->recv_capacity) rc = grow_buffer(client, total);
    if (rc == 0) rc = recv_exact(client, static_cast<uint32_t>(missing));
    if (rc != 0) dk_hub_client_fail(client, rc);
}

void on_data(int result, uint32_t /*pending*/, char* /*buffer*/, uint32_t bytes, void* user) {
    DK_HUB_CLIENT* client = static_cast<DK_HUB_CLIENT*>(user);
    if (closing_step(client)) return;
    if (result == ZS_RESULT_CANCEL || (result != 0 && bytes == 0)) {
        on_error(client, result);
        return;
    }
    // A failed receive that still delivered bytes is taken as far as it got.
    client->recv_count += bytes;
    if (is_cdn(client)) dk_cdn_on_data(client, bytes);
    else on_hub_data(client);
}

int read_host_table() {
    for (int slot = 0; slot < DK_HUB_HOST_SLOTS; ++slot) {
        char value[ZS_SETTINGS_TEXT_SIZE];
        zs_strncpy(value, kSlots[slot].host, sizeof value);
        int rc = zs_settings_get_str(kSlots[slot].host_key, value);
        if (rc != 0) return rc;
        zs_strncpy(g_table.hosts[slot].host, value, DK_HUB_HOST_SIZE);
        g_table.hosts[slot].host[DK_HUB_HOST_SIZE - 1] = '\0';
        int port = kSlots[slot].port;
        rc = zs_settings_get_int(kSlots[slot].port_key, &port);
        if (rc != 0) return rc;
        g_table.hosts[slot].port = port;
    }
    int value = DK_HUB_RETRY_COUNT;
    int rc = zs_settings_get_int(DK_HUB_KEY_RETRY_TIMES, &value);
    if (rc != 0) return rc;
    g_table.retry_count = value;
    value = DK_HUB_RETRY_PAUSE_MS;
    rc = zs_settings_get_int(DK_HUB_KEY_RETRY_PAUSE, &value);
    if (rc != 0) return rc;
    g_table.retry_pause_ms = static_cast<uint32_t>(value);
    value = DK_HUB_TIMEOUT_S;
    rc = zs_settings_get_int(DK_HUB_KEY_TIMEOUT, &value);
    if (rc != 0) return rc;
    g_table.timeout_s = static_cast<uint32_t>(value);
    return 0;
}

}  // namespace

int dk_hub_read_settings() { return read_host_table(); }

DK_HUB_HOST_TABLE* dk_hub_get_host_table() { return &g_table; }

const DK_HUB_HOST* dk_hub_get_host(int32_t hub_type) {
    const int slot = dk_hub_type_to_slot(hub_type);
    return slot < 0 ? nullptr : &g_table.hosts[slot];
}

int dk_hub_host_configured(int32_t hub_type) {
    const DK_HUB_HOST* host = dk_hub_get_host(hub_type);
    return host != nullptr && host->host[0] != '\0' ? 1 : 0;
}

DK_HUB_CLIENT* dk_hub_get_client(int32_t hub_type) {
    for (int i = 0; i < DK_HUB_CLIENT_COUNT; ++i)
        if (kClientTypes[i] == hub_type) return &g_clients[i];
    return nullptr;
}

int dk_res_query_init() {
    int rc = dk_hub_read_settings();
    if (rc == 0) rc = dk_cdn_read_settings();
    if (rc != 0) return rc;
    // A client still closing is reset by its operation's completion.
    for (int i = 0; i < DK_HUB_CLIENT_COUNT; ++i)
        if (g_clients[i].state != DK_HUB_CLIENT_CLOSING) reset_client(&g_clients[i], kClientTypes[i]);
    dk_hub_query_install_handlers();
    return 0;
}

int dk_res_query_uninit() {
    // While the kernel thread runs, the reactor thread may still be sending
    // from a current request or receiving into the buffer until the cancel
    // reaches it; both wait for the operation's completion. When the kernel
    // thread is stopping, it has ended the reactor thread already.
    const bool completions_come = zs_async_frame_is_running() != 0;
    for (DK_HUB_CLIENT& client : g_clients) {
        free_queue(&client);
        if (client.retry_timer != 0) zs_cancel_timer(client.retry_timer);
        client.retry_timer = 0;
        if (client.current != nullptr) client.current->user = nullptr;  // its caller hears nothing more
        const bool out = operation_out(&client) || client.state == DK_HUB_CLIENT_CLOSING;
        close_socket(&client);
        if (out && completions_come) set_state(&client, DK_HUB_CLIENT_CLOSING);
        else drop_current(&client);
    }
    dk_hub_set_reply_handlers(nullptr);
    return 0;
}

int dk_res_query_forget_sockets() {
    for (DK_HUB_CLIENT& client : g_clients) {
        client.socket = -1;
        if (client.state == DK_HUB_CLIENT_CLOSING) drop_current(&client);
    }
    return 0;
}

void dk_res_query_set_res_callbacks(dk_hub_server_res_callback server, dk_hub_peer_res_callback peer) {
    g_server_callback = server;
    g_peer_callback = peer;
}

dk_hub_server_res_callback dk_res_query_server_res_callback() { return g_server_callback; }
dk_hub_peer_res_callback dk_res_query_peer_res_callback() { return g_peer_callback; }

int dk_hub_client_post(DK_HUB_CLIENT* client, int32_t command, uint8_t* buffer, int32_t length,
                       dk_hub_any_callback callback, void* user, uint32_t sequence) {
    if (client == nullptr || buffer == nullptr || length <= 0) {
        zs_free(buffer);
        return -1;
    }
    if (!dk_hub_host_configured(client->hub_type)) {
        zs_free(buffer);
        return DK_HUB_ERR_NOT_CONFIGURED;
    }
    void* block = nullptr;
    int rc = zs_malloc(sizeof(DK_HUB_REQUEST), &block);
    if (rc != 0) {
        zs_free(buffer);
        return rc;
    }
    DK_HUB_REQUEST* request = static_cast<DK_HUB_REQUEST*>(block);
    *request = {buffer, length, callback, user, command, 0, sequence};
    rc = zs_list_push(&client->queue, request);
    if (rc != 0) {
        free_request(request);
        return rc;
    }
    if (client->socket == -1 && client->current == nullptr && client->retry_timer == 0 &&
        zs_list_size(&client->queue) == 1)
        next_request(client);
    return 0;
}

int dk_hub_client_recv_more(DK_HUB_CLIENT* client) {
    if (client->recv_count >= client->recv_capacity) return dk_hub_client_fail(client, DK_HUB_ERR_REPLY_TOO_LONG);
    const int rc =
        dk_socket_proxy_recv_partial(client->socket, reinterpret_cast<char*>(client->recv_buffer) + client->recv_count,
                                     client->recv_capacity - client->recv_count, on_data, client);
    return rc == 0 ? 0 : dk_hub_client_fail(client, rc);
}

void dk_hub_client_complete(DK_HUB_CLIENT* client) {
    free_request(client->current);
    client->current = nullptr;
    client->recv_count = 0;
    next_request(client);
}

int dk_hub_client_fail(DK_HUB_CLIENT* client, int32_t code) {
    close_socket(client);
    release_buffer(client);
    client->timed_out = 0;
    DK_HUB_REQUEST* request = client->current;
    if (request == nullptr) return code;
    if (request->user == nullptr) {
        // Its caller is gone: nothing to retry or report; the queue goes on.
        free_request(request);
        client->current = nullptr;
        next_request(client);
        return 0;
    }
    request->retries += 1;
    if (request->retries > g_table.retry_count) {
        give_up(client, code);
        return code;
    }
    if (client->retry_timer == 0 &&
        zs_start_timer(on_retry_timer, 1, g_table.retry_pause_ms, 0, client, &client->retry_timer) != 0) {
        client->retry_timer = 0;
        give_up(client, code);
        return code;
    }
    if (zs_list_push(&client->queue, request) != 0) {
        give_up(client, code);
        return code;
    }
    client->current = nullptr;
    set_state(client, DK_HUB_CLIENT_WAITING);
    return code;
}

int dk_res_query_cancel(void* user, int32_t hub_type) {
    DK_HUB_CLIENT* client = dk_hub_get_client(hub_type);
    if (client == nullptr) return 0;
    if (user == nullptr) return -1;
    bool found = false;
    if (client->current != nullptr && client->current->user == user) {
        client->current->user = nullptr;
        found = true;
    }
    zs_list_node* node = client->queue.head.next;
    while (node != &client->queue.head) {
        zs_list_node* following = node->next;
        DK_HUB_REQUEST* request = static_cast<DK_HUB_REQUEST*>(node->data);
        if (request->user == user) {
            zs_list_erase(&client->queue, node);
            free_request(request);
            found = true;
        }
        node = following;
    }
    if (client->current == nullptr && zs_list_size(&client->queue) == 0 && client->retry_timer != 0) {
        zs_cancel_timer(client->retry_timer);
        client->retry_timer = 0;
        set_state(client, DK_HUB_CLIENT_IDLE);
    }
    return found ? 0 : -1;
}

void dk_hub_client_check_timeout(DK_HUB_CLIENT* client) {
    if (client == nullptr || client->current == nullptr || client->timed_out || client->socket == -1) return;
    uint32_t now = 0;
    zs_steady_time(&now);
    if (now - client->start_time <= g_table.timeout_s) return;
    client->timed_out = 1;
    dk_socket_proxy_cancel(client->socket, ZS_DEVICE_TCP);
}

void dk_res_query_timeout_check() {
    for (DK_HUB_CLIENT& client : g_clients) dk_hub_client_check_timeout(&client);
}
