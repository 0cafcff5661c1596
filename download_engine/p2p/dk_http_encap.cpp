#include "p2p/dk_http_encap.h"

#include <cstring>
#include <map>

#include "kernel/dk_modules.h"
#include "kernel/pipes/dk_socket_proxy.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_format.h"
#include "platform/zs_inet.h"
#include "platform/zs_memory.h"
#include "platform/zs_socket.h"

namespace {

constexpr uint32_t kHeadRoom = DK_HTTP_ENCAP_HEAD_BUFFER - 1;
constexpr int kCancelled = -2;

std::map<int32_t, DK_HTTP_ENCAP*> g_records;

uint32_t pending_of(int32_t sock) {
    uint32_t n = 0;
    dk_socket_proxy_peek_op_count(sock, ZS_DEVICE_TCP, &n);
    return n;
}

// Every lower operation holds the record; it goes once the socket was closed
// and the last of them came back.
void op_done(DK_HTTP_ENCAP* e) {
    if (e->in_flight > 0) e->in_flight--;
    if (e->detached && e->in_flight == 0) zs_free(e);
}

void on_send_step(int result, uint32_t pending, char* buffer, uint32_t bytes, void* user);
void on_recv_step(int result, uint32_t pending, char* buffer, uint32_t bytes, void* user);

int issue_send(DK_HTTP_ENCAP* e, const char* data, uint32_t length) {
    e->in_flight++;
    const int rc = dk_socket_proxy_queue_send(e->sock, data, length, on_send_step, e);
    if (rc != 0) e->in_flight--;
    return rc;
}

int print_head(DK_HTTP_ENCAP* e, int post, uint32_t length) {
    zs_sockaddr peer = {};
    int rc = zs_getpeername(e->sock, &peer);
    if (rc != 0) return rc;
    return dk_http_encap_build_head(e->req_head, sizeof e->req_head, peer.ip, peer.port, post, length,
                                    &e->req_head_len);
}

int start_post(DK_HTTP_ENCAP* e, const char* data, uint32_t length, dk_proxy_io_callback callback, void* user) {
    int rc = print_head(e, 1, length);
    if (rc != 0) return rc;
    e->send_state = DK_HTTP_ENCAP_SEND_POST;
    e->send_phase = 0;
    e->head_sent = 0;
    e->body = data;
    e->body_len = length;
    e->body_sent = 0;
    e->send_callback = callback;
    e->send_user = user;
    rc = issue_send(e, e->req_head, e->req_head_len);
    if (rc != 0) e->send_state = DK_HTTP_ENCAP_SEND_IDLE;
    return rc;
}

// The GET that asks for the next response. While a POST is going out it
// follows that POST.
void send_poll(DK_HTTP_ENCAP* e) {
    if (e->poll_sent) return;
    if (e->send_state != DK_HTTP_ENCAP_SEND_IDLE) {
        e->poll_wanted = 1;
        return;
    }
    e->poll_wanted = 0;
    if (print_head(e, 0, 0) != 0) return;
    e->send_state = DK_HTTP_ENCAP_SEND_POLL;
    e->send_phase = 0;
    e->head_sent = 0;
    e->body = nullptr;
    e->body_len = 0;
    e->body_sent = 0;
    // Marked at once: the response may come back before the send's completion.
    e->poll_sent = 1;
    if (issue_send(e, e->req_head, e->req_head_len) != 0) {
        e->send_state = DK_HTTP_ENCAP_SEND_IDLE;
        e->poll_sent = 0;
    }
}

void start_held(DK_HTTP_ENCAP* e) {
    if (!e->held) return;
    e->held = 0;
    const int rc = start_post(e, e->held_data, e->held_len, e->held_callback, e->held_user);
    if (rc != 0) e->held_callback(rc, pending_of(e->sock), const_cast<char*>(e->held_data), 0, e->held_user);
}

void send_finished(DK_HTTP_ENCAP* e, int result, uint32_t pending) {
    const int was = e->send_state;
    e->send_state = DK_HTTP_ENCAP_SEND_IDLE;
    if (was == DK_HTTP_ENCAP_SEND_POLL) {
        if (result != 0) e->poll_sent = 0;
        start_held(e);
        return;
    }
    if (e->poll_wanted) send_poll(e);
    e->send_callback(result, pending, const_cast<char*>(e->body), result == 0 ? e->body_len : 0, e->send_user);
}

void on_send_step(int result, uint32_t pending, char*, uint32_t bytes, void* user) {
    DK_HTTP_ENCAP* e = static_cast<DK_HTTP_ENCAP*>(user);
    if (e->detached) {
        if (e->send_state == DK_HTTP_ENCAP_SEND_POST)
            e->send_callback(kCancelled, pending, const_cast<char*>(e->body), 0, e->send_user);
        if (e->held) e->held_callback(kCancelled, pending, const_cast<char*>(e->held_data), 0, e->held_user);
        e->send_state = DK_HTTP_ENCAP_SEND_IDLE;
        e->held = 0;
        op_done(e);
        return;
    }
    if (result == 0 && e->send_phase == 0) {
        e->head_sent += bytes;
        if (e->head_sent < e->req_head_len) {
            result = issue_send(e, e->req_head + e->head_sent, e->req_head_len - e->head_sent);
        } else if (e->body_len > 0) {
            e->send_phase = 1;
            result = issue_send(e, e->body, e->body_len);
        } else {
            send_finished(e, 0, pending);
        }
    } else if (result == 0) {
        e->body_sent += bytes;
        if (e->body_sent < e->body_len)
            result = issue_send(e, e->body + e->body_sent, e->body_len - e->body_sent);
        else
            send_finished(e, 0, pending);
    }
    if (result != 0) send_finished(e, result, pending);
    op_done(e);
}

void end_recv(DK_HTTP_ENCAP* e, int result, uint32_t pending) {
    if (!e->recv_active) return;
    e->recv_active = 0;
    e->recv_callback(result, pending, e->recv_buffer, e->recv_delivered, e->recv_user);
}

bool recv_satisfied(const DK_HTTP_ENCAP* e) {
    return e->recv_delivered >= e->recv_wanted || (e->recv_partial && e->recv_delivered > 0);
}

// The current response's body is all with the caller: the next one needs a new poll.
void response_done(DK_HTTP_ENCAP* e) {
    if (e->body_left == 0 && e->body_buffered == 0) e->poll_sent = 0;
}

void drop_head_bytes(DK_HTTP_ENCAP* e, uint32_t n) {
    std::memmove(e->head, e->head + n, e->head_fill - n);
    e->head_fill -= n;
}

// Hands body bytes from the head buffer to the caller, across as many
// responses as the buffer holds; -1 for a response head that cannot be used.
int take_all(DK_HTTP_ENCAP* e) {
    while (e->recv_delivered < e->recv_wanted) {
        if (e->body_buffered == 0 && e->body_left == 0) {
            if (e->head_fill == 0) break;
            uint32_t head_len = 0, content_length = 0;
            const int rc = dk_http_encap_parse_head(e->head, e->head_fill, &head_len, &content_length);
            if (rc < 0) return DK_HTTP_ENCAP_BAD_RESPONSE;
            if (rc > 0) return e->head_fill >= kHeadRoom ? DK_HTTP_ENCAP_BAD_RESPONSE : 0;
            drop_head_bytes(e, head_len);
            e->content_length = content_length;
            e->body_left = content_length;
            e->body_buffered = e->head_fill < content_length ? e->head_fill : content_length;
            response_done(e);
            continue;
        }
        uint32_t n = e->recv_wanted - e->recv_delivered;
        if (n > e->body_buffered) n = e->body_buffered;
        std::memcpy(e->recv_buffer + e->recv_delivered, e->head, n);
        drop_head_bytes(e, n);
        e->body_buffered -= n;
        e->body_left -= n;
        e->recv_delivered += n;
        response_done(e);
        if (e->body_left > 0) break;  // the rest of this body is still on the wire
    }
    return 0;
}

// The next read of a receive that is not yet satisfied.
int next_read(DK_HTTP_ENCAP* e) {
    send_poll(e);
    char* ptr;
    uint32_t size;
    int partial;
    if (e->body_left > 0 && e->body_buffered == 0) {
        e->recv_mode = 1;
        ptr = e->recv_buffer + e->recv_delivered;
        size = e->recv_wanted - e->recv_delivered;
        if (size > e->body_left) size = e->body_left;
        partial = e->recv_partial;
    } else {
        e->recv_mode = 0;
        ptr = e->head + e->head_fill;
        size = kHeadRoom - e->head_fill;
        partial = 1;
    }
    e->read_ptr = ptr;
    e->read_size = size;
    e->in_flight++;
    const int rc = dk_socket_proxy_queue_recv(e->sock, ptr, size, on_recv_step, e, partial);
    if (rc != 0) e->in_flight--;
    return rc;
}

// Bytes just read (none for the hand-over of bytes already buffered).
void recv_step(DK_HTTP_ENCAP* e, uint32_t bytes, uint32_t pending) {
    if (e->recv_mode == 0) {
        e->head_fill += bytes;
        if (take_all(e) != 0) {
            end_recv(e, DK_HTTP_ENCAP_BAD_RESPONSE, pending);
            return;
        }
    } else {
        e->recv_delivered += bytes;
        e->body_left -= bytes < e->body_left ? bytes : e->body_left;
        if (e->body_left == 0) {
            e->recv_mode = 0;
            response_done(e);
        }
    }
    if (recv_satisfied(e)) {
        end_recv(e, 0, pending);
        return;
    }
    const int rc = next_read(e);
    if (rc != 0) end_recv(e, rc, pending);
}

void on_recv_step(int result, uint32_t pending, char*, uint32_t bytes, void* user) {
    DK_HTTP_ENCAP* e = static_cast<DK_HTTP_ENCAP*>(user);
    if (e->detached)
        end_recv(e, kCancelled, pending);
    else if (result != 0)
        end_recv(e, result, pending);
    else
        recv_step(e, bytes, pending);
    op_done(e);
}

void on_buffered(void* user) {
    DK_HTTP_ENCAP* e = static_cast<DK_HTTP_ENCAP*>(user);
    if (e->detached)
        end_recv(e, kCancelled, 0);
    else
        recv_step(e, 0, pending_of(e->sock));
    op_done(e);
}

int attach(int32_t sock) { return dk_http_encap_map_add(sock); }
int is_attached(int32_t sock) { return dk_http_encap_find(sock) != nullptr ? 1 : 0; }

const DK_SOCKET_ENCAP_OPS kOps = {
    attach, is_attached, dk_http_encap_send, dk_http_encap_recv, dk_http_encap_map_remove, dk_http_encap_map_clear,
};

const char* find_text(const char* data, uint32_t length, const char* what) {
    const uint32_t n = static_cast<uint32_t>(std::strlen(what));
    for (uint32_t i = 0; i + n <= length; ++i) {
        if (std::memcmp(data + i, what, n) == 0) return data + i;
    }
    return nullptr;
}

}  // namespace

int dk_http_encap_init() {
    dk_socket_proxy_set_encap_ops(&kOps);
    return 0;
}

int dk_http_encap_uninit() {
    dk_http_encap_map_clear();
    dk_socket_proxy_set_encap_ops(nullptr);
    return 0;
}

int dk_http_encap_register() {
    dk_module* module = dk_modules_find("http_encap");
    if (module == nullptr) return -1;
    module->start = dk_http_encap_init;
    module->stop = dk_http_encap_uninit;
    return 0;
}

int dk_http_encap_map_add(int32_t sock) {
    if (g_records.count(sock) != 0) return -1;
    DK_HTTP_ENCAP* e = nullptr;
    const int rc = zs_malloc(sizeof *e, reinterpret_cast<void**>(&e));
    if (rc != 0) return rc;
    std::memset(e, 0, sizeof *e);
    e->kind = DK_HTTP_ENCAP_KIND;
    e->sock = sock;
    g_records[sock] = e;
    return 0;
}

DK_HTTP_ENCAP* dk_http_encap_find(int32_t sock) {
    auto it = g_records.find(sock);
    return it == g_records.end() ? nullptr : it->second;
}

int dk_http_encap_map_remove(int32_t sock) {
    auto it = g_records.find(sock);
    if (it == g_records.end()) return -1;
    DK_HTTP_ENCAP* e = it->second;
    g_records.erase(it);
    e->detached = 1;
    if (e->in_flight == 0) zs_free(e);
    return 0;
}

int dk_http_encap_map_clear() {
    while (!g_records.empty()) dk_http_encap_map_remove(g_records.begin()->first);
    return 0;
}

int dk_http_encap_send(int32_t sock, const char* data, uint32_t length, dk_proxy_io_callback callback, void* user) {
    DK_HTTP_ENCAP* e = dk_http_encap_find(sock);
    if (e == nullptr) return -1;
    if (data == nullptr || length == 0 || callback == nullptr) return DK_PROXY_BAD_ARGUMENT;
    if (e->send_state == DK_HTTP_ENCAP_SEND_POST || e->held) return DK_HTTP_ENCAP_BUSY;
    if (e->send_state == DK_HTTP_ENCAP_SEND_POLL) {
        e->held = 1;
        e->held_data = data;
        e->held_len = length;
        e->held_callback = callback;
        e->held_user = user;
        return 0;
    }
    return start_post(e, data, length, callback, user);
}

int dk_http_encap_recv(int32_t sock, char* buffer, uint32_t length, dk_proxy_io_callback callback, void* user,
                       int partial) {
    DK_HTTP_ENCAP* e = dk_http_encap_find(sock);
    if (e == nullptr) return -1;
    if (buffer == nullptr || length == 0 || callback == nullptr) return DK_PROXY_BAD_ARGUMENT;
    if (e->recv_active) return DK_HTTP_ENCAP_BUSY;
    e->recv_active = 1;
    e->recv_buffer = buffer;
    e->recv_wanted = length;
    e->recv_partial = partial ? 1 : 0;
    e->recv_delivered = 0;
    e->recv_callback = callback;
    e->recv_user = user;
    int rc;
    if (e->head_fill > 0) {
        // Bytes already here are handed over from the kernel loop, never
        // from inside this call.
        e->recv_mode = 0;
        e->in_flight++;
        rc = zs_post_function(on_buffered, e);
        if (rc != 0) e->in_flight--;
    } else {
        rc = next_read(e);
    }
    if (rc != 0) e->recv_active = 0;
    return rc;
}

int dk_http_encap_build_head(char* out, uint32_t size, uint32_t peer_ip, uint16_t peer_port_stored, int post,
                             uint32_t length, uint32_t* out_length) {
    if (out == nullptr || size == 0) return -1;
    char host[16];
    zs_inet_ntoa(peer_ip, host, sizeof host);
    const uint32_t port = peer_port_stored;
    int n;
    if (post)
        n = zs_snprintf(out, size,
                        "POST /p2p/index.html HTTP/1.1\r\nHost: %s:%u\r\nContent-Length: %u\r\n"
                        "Content-Type: application/octet-stream\r\nConnection: Close\r\n\r\n",
                        host, port, length);
    else
        n = zs_snprintf(out, size,
                        "GET /p2p/index.html HTTP/1.1\r\nHost: %s:%u\r\n"
                        "Content-Type: application/octet-stream\r\nConnection: Close\r\n\r\n",
                        host, port);
    if (out_length) *out_length = static_cast<uint32_t>(n);
    return 0;
}

int dk_http_encap_parse_head(const char* data, uint32_t length, uint32_t* out_head_len, uint32_t* out_content_length) {
    const char* blank = find_text(data, length, "\r\n\r\n");
    if (blank == nullptr) return 1;
    const uint32_t head_len = static_cast<uint32_t>(blank - data) + 4;
    const char* field = find_text(data, head_len, "Content-Length:");
    if (field == nullptr) return -1;
    const char* p = field + std::strlen("Content-Length:");
    const char* end = data + head_len;
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    uint64_t value = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        if (value > 0xFFFFFFFFu) return -1;
    }
    *out_head_len = head_len;
    *out_content_length = static_cast<uint32_t>(value);
    return 0;
}
