// Start and stop, the server thread's loop on the platform's readiness
// poller, accepting, buffered writes, closing, and the diagnostics.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "http_internal.h"
#include "platform/zs_poller.h"

time_t http_now;

namespace {

const int kFirstPort = 15642;
const int kLastPort = 15676;
const int kBacklog = 250;

const char* const kStateNames[HTTP_STATE_COUNT] = {
    "READING_HEAD", "HEAD_CR",      "HEAD_LF",      "HEAD_CRLF_CR", "BODY_READING", "BODY_SAVING",
    "SENDING_MAP",  "FILE_READING", "FILE_SENDING", "FINISHING",    "CLOSING",      "DRAINING",
};

struct connection_list {
    http_connection* head;
};

// Open connections of one peer address; a free slot has count 0.
struct peer_slot {
    uint32_t address;
    uint32_t count;
};

struct server_state {
    // Settings.
    char address[16];
    char server_name[256];
    int first_port;
    int last_port;
    http_clock clock;
    int request_timeout;    // seconds; 0: the default
    int wake_period_ms;     // 0: the default
    int peer_limit;         // most open connections of one address; 0: the default
    // Running server.
    int listen_fd;          // 0 when closed
    int port;               // current port; kept across stops
    int port_used;          // 1 once a start bound a port
    pthread_t thread;
    int thread_running;
    int wake_fd;            // eventfd that ends a wait for stop
    zs_poller* poller;
    int32_t listen_index;   // poller entries of the listening socket and the eventfd
    int32_t wake_index;
    int listen_watched;
    char document_root[1024];
    char upload_folder[1024];
    long requests;
    long errors;
    int open_count;
    int connection_limit;
    int pending_accept;
    int accept_resting;     // out of descriptors: the listening socket is not watched until a close or accept_retry_ms
    int accept_starved;     // an accept failed for want of descriptors and none succeeded since (logged once)
    int64_t accept_retry_ms;
    int send_buffer_checked;
    int raise_send_buffer;
    connection_list ready;
    connection_list blocked;
    http_connection* free_records;
    peer_slot* peers;       // open addressing, peer_mask + 1 slots, at least twice the connections
    uint32_t peer_mask;
};

server_state g_server = {"127.0.0.1", "", kFirstPort, kLastPort, nullptr, 0, 0, 0, 0, kFirstPort, 0, {}, 0, -1,
                         nullptr, -1, -1, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {nullptr}, {nullptr}, nullptr,
                         nullptr, 0};

// Set by the owner while the server runs.
std::atomic<int> g_stop{0};
std::atomic<http_upload_callback> g_callback{nullptr};
std::atomic<void*> g_callback_user_data{nullptr};

time_t read_clock() { return g_server.clock != nullptr ? g_server.clock() : time(nullptr); }

int64_t monotonic_ms() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int request_timeout() { return g_server.request_timeout > 0 ? g_server.request_timeout : HTTP_REQUEST_TIMEOUT; }
int wake_period_ms() {
    return g_server.wake_period_ms > 0 ? g_server.wake_period_ms : HTTP_KEEPALIVE_TIMEOUT * 1000;
}
uint32_t peer_limit() {
    return g_server.peer_limit > 0 ? static_cast<uint32_t>(g_server.peer_limit)
                                 : static_cast<uint32_t>(HTTP_PEER_CONNECTIONS);
}

uint32_t peer_home(uint32_t address) {
    uint32_t hash = address * 0x9E3779B1u;
    return (hash ^ (hash >> 16)) & g_server.peer_mask;
}

// The slot of address, or the free slot where it would go.
uint32_t peer_find(uint32_t address) {
    uint32_t at = peer_home(address);
    while (g_server.peers[at].count != 0 && g_server.peers[at].address != address) at = (at + 1) & g_server.peer_mask;
    return at;
}

uint32_t peer_count(uint32_t address) { return g_server.peers[peer_find(address)].count; }

void peer_add(uint32_t address) {
    peer_slot* slot = &g_server.peers[peer_find(address)];
    slot->address = address;
    ++slot->count;
}

// One connection of address less; a slot that empties is filled from the
// run of slots after it, so that every lookup still finds its address.
void peer_forget(uint32_t address) {
    uint32_t hole = peer_find(address);
    if (g_server.peers[hole].count == 0 || --g_server.peers[hole].count > 0) return;
    for (uint32_t next = (hole + 1) & g_server.peer_mask; g_server.peers[next].count != 0;
         next = (next + 1) & g_server.peer_mask) {
        uint32_t home = peer_home(g_server.peers[next].address);
        int stays = hole <= next ? hole < home && home <= next : hole < home || home <= next;
        if (stays) continue;
        g_server.peers[hole] = g_server.peers[next];
        g_server.peers[next].count = 0;
        hole = next;
    }
}

void list_push(connection_list* list, http_connection* conn) {
    conn->prev = nullptr;
    conn->next = list->head;
    if (list->head != nullptr) list->head->prev = conn;
    list->head = conn;
}

void list_unlink(connection_list* list, http_connection* conn) {
    if (conn->prev != nullptr) {
        conn->prev->next = conn->next;
    } else {
        list->head = conn->next;
    }
    if (conn->next != nullptr) conn->next->prev = conn->prev;
    conn->prev = conn->next = nullptr;
}

void make_ready(http_connection* conn) {
    if (conn->ready) return;
    list_unlink(&g_server.blocked, conn);
    list_push(&g_server.ready, conn);
    conn->ready = 1;
}

// The descriptor a blocked connection waits on, as a poller interest;
// 0 when it waits on a regular file, which is always ready.
int wanted_interest(const http_connection* conn) {
    if ((conn->out_fill > conn->out_sent && conn->state != HTTP_CLOSING) || conn->state == HTTP_SENDING_MAP ||
        conn->state == HTTP_FILE_SENDING || conn->state == HTTP_FINISHING) {
        return ZS_POLL_WANT_WRITE;
    }
    if (conn->state == HTTP_BODY_SAVING || conn->state == HTTP_FILE_READING) return 0;
    return ZS_POLL_WANT_READ;
}

// The connection waits: its descriptor is watched for what it waits for
// before the next wait of the loop.
void make_blocked(http_connection* conn) {
    if (!conn->ready) return;
    list_unlink(&g_server.ready, conn);
    list_push(&g_server.blocked, conn);
    conn->ready = 0;
    conn->woken = 0;
    int interest = wanted_interest(conn);
    if (interest != 0 && interest != conn->interest) {
        zs_poll_modify(g_server.poller, conn->poll_index, conn->fd, interest, conn);
        conn->interest = interest;
    }
}

void close_connection(http_connection* conn) {
    if (conn->out_fill > conn->out_sent && conn->state != HTTP_CLOSING) {
        http_set_state(conn, HTTP_FINISHING);
        return;
    }
    if (conn->method == HTTP_POST && conn->status != 200 && conn->state != HTTP_CLOSING &&
        conn->state != HTTP_DRAINING && !conn->timed_out) {
        // An answer before the end of the body: closing with body bytes
        // unread would reset the connection under the answer, so the answer
        // ends the stream and the rest of the body is dropped as it comes.
        shutdown(conn->fd, SHUT_WR);
        http_set_state(conn, HTTP_DRAINING);
        return;
    }
    list_unlink(conn->ready ? &g_server.ready : &g_server.blocked, conn);
    zs_poll_remove(g_server.poller, conn->poll_index, conn->fd);
    http_release_map(conn);
    if (conn->data_fd >= 0) close(conn->data_fd);
    http_upload_release(conn);
    if (conn->status >= 400) ++g_server.errors;
    conn->upload_name[0] = '\0';
    close(conn->fd);
    peer_forget(conn->peer);
    --g_server.open_count;
    g_server.accept_resting = 0;  // a descriptor is free again
    conn->next = g_server.free_records;
    g_server.free_records = conn;
}

void accept_one() {
    struct sockaddr_in remote = {};
    socklen_t remote_len = sizeof(remote);
    int fd = accept4(g_server.listen_fd, reinterpret_cast<sockaddr*>(&remote), &remote_len,
                     SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            g_server.pending_accept = 0;
        } else if (errno == EMFILE || errno == ENFILE) {
            // The waiting client stays in the backlog; the listening socket
            // rests until a connection closes or the back-off has passed.
            if (!g_server.accept_starved) {
                http_log("accept: %s: not accepting until a descriptor is free\n", strerror(errno));
            }
            g_server.accept_starved = 1;
            g_server.accept_resting = 1;
            g_server.accept_retry_ms = monotonic_ms() + HTTP_ACCEPT_BACKOFF_MS;
            g_server.pending_accept = 0;
        } else if (errno != EINTR) {
            http_log("accept: %s\n", strerror(errno));
        }
        return;
    }
    g_server.accept_starved = 0;
    http_connection* conn = g_server.free_records;
    if (conn != nullptr) {
        g_server.free_records = conn->next;
    } else {
        conn = static_cast<http_connection*>(malloc(sizeof(http_connection)));
        if (conn == nullptr) {
            http_log("malloc for new request: %s\n", strerror(errno));
            close(fd);
            return;
        }
    }
    memset(conn, 0, offsetof(http_connection, header_buf));
    conn->fd = fd;
    conn->state = HTTP_READING_HEAD;
    conn->last_activity = http_now;
    conn->version = "HTTP/0.9";
    conn->simple = 1;
    conn->data_fd = -1;
    conn->upload_fd = -1;
    conn->open_slot = -1;
    struct sockaddr_in local = {};
    socklen_t local_len = sizeof(local);
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_len) == 0) {
        inet_ntop(AF_INET, &local.sin_addr, conn->local_ip, sizeof(conn->local_ip));
    }
    if (!g_server.send_buffer_checked) {
        g_server.send_buffer_checked = 1;
        int size = 0;
        socklen_t size_len = sizeof(size);
        if (getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, &size_len) == 0 && size < HTTP_BUFFER_SIZE) {
            g_server.raise_send_buffer = 1;
        }
    }
    if (g_server.raise_send_buffer) {
        int size = HTTP_BUFFER_SIZE;
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
    }
    inet_ntop(AF_INET, &remote.sin_addr, conn->remote_ip, sizeof(conn->remote_ip));
    conn->remote_port = ntohs(remote.sin_port);
    conn->peer = remote.sin_addr.s_addr;
    // One address cannot hold every connection: past its share it is told to come back later.
    int crowded = peer_count(conn->peer) >= peer_limit();
    ++g_server.requests;
    conn->poll_index = g_server.poller->next_free;  // the entry zs_poll_add takes
    conn->interest = ZS_POLL_WANT_READ;  // the request may follow the connect at once
    if (zs_poll_add(g_server.poller, fd, conn->interest, conn) != 0) {
        http_log("accept: no poller entry left\n");
        close(fd);
        conn->next = g_server.free_records;
        g_server.free_records = conn;
        return;
    }
    peer_add(conn->peer);
    if (crowded) http_log("request from %s: %u connections of this address are open\n", conn->remote_ip, peer_limit());
    if (fd > g_server.connection_limit || crowded) {
        conn->simple = 0;  // no request line yet: the answer carries its header
        http_send_error(conn, 503);
        http_set_state(conn, HTTP_FINISHING);
        if (!crowded) g_server.pending_accept = 0;
    }
    ++g_server.open_count;
    conn->ready = 1;
    list_push(&g_server.ready, conn);
}

int run_step(http_connection* conn) {
    if (conn->out_fill > conn->out_sent && conn->state != HTTP_FINISHING && conn->state != HTTP_CLOSING) {
        return http_flush(conn);
    }
    switch (conn->state) {
        case HTTP_READING_HEAD:
        case HTTP_HEAD_CR:
        case HTTP_HEAD_LF:
        case HTTP_HEAD_CRLF_CR:
            return http_read_header(conn);
        case HTTP_BODY_READING:
        case HTTP_BODY_SAVING:
            return http_upload_step(conn);
        case HTTP_SENDING_MAP:
            return http_send_map(conn);
        case HTTP_FILE_READING:
        case HTTP_FILE_SENDING:
            return http_pump_file(conn);
        case HTTP_FINISHING: {
            int result = http_flush(conn);
            return result == HTTP_STEP_MORE ? HTTP_STEP_DONE : result;
        }
        case HTTP_CLOSING:
            conn->out_fill = conn->out_sent = 0;
            return HTTP_STEP_DONE;
        case HTTP_DRAINING: {
            ssize_t got = recv(conn->fd, conn->out_buf, sizeof(conn->out_buf), 0);
            if (got > 0) http_note_traffic(conn);
            if (got > 0 || (got < 0 && errno == EINTR)) return HTTP_STEP_MORE;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return HTTP_STEP_BLOCKED;
            return HTTP_STEP_DONE;
        }
        default:
            http_log("Unknown status (%d), closing!\n", conn->state);
            http_set_state(conn, HTTP_CLOSING);
            return HTTP_STEP_DONE;
    }
}

void process_ready() {
    if (g_server.pending_accept) accept_one();
    http_connection* conn = g_server.ready.head;
    while (conn != nullptr) {
        http_now = read_clock();
        int result = run_step(conn);
        if (g_server.pending_accept) accept_one();
        http_connection* next = conn->next;
        if (result == HTTP_STEP_BLOCKED) {
            make_blocked(conn);
        } else {
            conn->last_activity = http_now;
            if (result == HTTP_STEP_DONE) close_connection(conn);
        }
        conn = next;
    }
}

// A connection past the idle limit: a request whose line has come and that
// has no answer yet is told so (408) before the close; any other closes now,
// as does one that times out again while its 408 waits to go out.
void time_out(http_connection* conn) {
    if (http_upload_in_progress(conn)) http_upload_fail(conn);
    http_log("connection timed out\n");
    int unanswered = conn->line_count > 0 && conn->status == 0 && conn->out_fill == conn->out_sent && !conn->timed_out;
    conn->timed_out = 1;
    if (unanswered) {
        conn->body_fill = 0;  // an upload's body bytes held in the output buffer
        http_upload_release(conn);
        http_send_error(conn, 408);
        http_set_state(conn, HTTP_FINISHING);
    } else {
        http_set_state(conn, HTTP_CLOSING);
    }
    make_ready(conn);
}

void scan_blocked() {
    http_connection* conn = g_server.blocked.head;
    while (conn != nullptr) {
        http_connection* next = conn->next;
        if (http_now - conn->last_activity > request_timeout()) {
            time_out(conn);
        } else if (conn->state == HTTP_CLOSING || conn->woken || wanted_interest(conn) == 0) {
            make_ready(conn);
        }
        conn = next;
    }
}

void* server_loop(void*) {
    while (!g_stop) {
        scan_blocked();
        process_ready();
        if (g_server.accept_resting && monotonic_ms() >= g_server.accept_retry_ms) g_server.accept_resting = 0;
        int watch = g_server.open_count < g_server.connection_limit - 10 && !g_server.accept_resting;
        if (watch != g_server.listen_watched) {
            zs_poll_modify(g_server.poller, g_server.listen_index, g_server.listen_fd,
                           watch ? ZS_POLL_WANT_READ : 0, nullptr);
            g_server.listen_watched = watch;
        }
        if (g_stop) break;
        int timeout = -1;
        if (g_server.ready.head != nullptr) {
            timeout = 0;
        } else if (g_server.blocked.head != nullptr) {
            timeout = wake_period_ms();
        }
        if (g_server.accept_resting) {
            int64_t rest = g_server.accept_retry_ms - monotonic_ms();
            int until_retry = rest > 0 ? static_cast<int>(rest) : 0;
            if (timeout < 0 || until_retry < timeout) timeout = until_retry;
        }
        int events = zs_poll_wait(g_server.poller, timeout);
        if (events < 0) {
            if (-events == EINTR) continue;
            if (-events != EBADF) http_log("select: %s\n", strerror(-events));
        }
        http_now = read_clock();
        int32_t index = -1;
        while (zs_poll_next_ready(g_server.poller, &index) == 0) {
            if (index == g_server.listen_index) {
                g_server.pending_accept = 1;
            } else if (index == g_server.wake_index) {
                uint64_t count = 0;
                if (read(g_server.wake_fd, &count, sizeof(count)) < 0) continue;
            } else {
                http_connection* conn = static_cast<http_connection*>(zs_poll_user_data(g_server.poller, index));
                if (conn != nullptr) conn->woken = 1;
            }
        }
    }
    fprintf(stderr, "=====stoped\n");
    return nullptr;
}

void close_listening() {
    if (g_server.listen_fd > 0) close(g_server.listen_fd);
    g_server.listen_fd = 0;
}

void release_server() {
    close_listening();
    if (g_server.wake_fd >= 0) close(g_server.wake_fd);
    g_server.wake_fd = -1;
    if (g_server.poller != nullptr) zs_poll_destroy(g_server.poller);
    g_server.poller = nullptr;
    free(g_server.peers);
    g_server.peers = nullptr;
    http_upload_teardown();
    g_server.document_root[0] = g_server.upload_folder[0] = '\0';
}

// A listening socket on `port` of the server's address; kPortTaken when
// that port cannot be had, kNoSocket when no socket can be made at all.
// Two sockets with SO_REUSEADDR may both bind a port nobody listens on yet,
// so a port is only had once listen succeeds too.
constexpr int kPortTaken = -1;
constexpr int kNoSocket = -2;
int listen_on(sockaddr_in address, int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        http_log("%s:%d - unable to create socket: %s\n", __FILE__, __LINE__, strerror(errno));
        return kNoSocket;
    }
    int on = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0) {
        http_log("%s:%d - setsockopt: %s\n", __FILE__, __LINE__, strerror(errno));
        close(fd);
        return kNoSocket;
    }
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, kBacklog) != 0) {
        close(fd);
        return kPortTaken;
    }
    return fd;
}

// Opens the listening socket on the first free port from the current one.
int open_listening() {
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    if (inet_pton(AF_INET, g_server.address, &address.sin_addr) != 1) {
        http_log("%s:%d - bad listening address \"%s\"\n", __FILE__, __LINE__, g_server.address);
        return -1;
    }
    if (!g_server.port_used || g_server.port < g_server.first_port || g_server.port > g_server.last_port) {
        g_server.port = g_server.first_port;
    }
    for (;;) {
        const int fd = listen_on(address, g_server.port);
        if (fd >= 0) {
            g_server.port_used = 1;
            return fd;
        }
        if (fd == kNoSocket) return -1;
        if (g_server.port >= g_server.last_port) {
            http_log("%s:%d - no free port from %d to %d\n", __FILE__, __LINE__, g_server.first_port,
                     g_server.last_port);
            return -1;
        }
        ++g_server.port;
    }
}

}  // namespace

const char* http_document_root() { return g_server.document_root; }
const char* http_upload_folder() { return g_server.upload_folder; }
const char* http_server_name() { return g_server.server_name[0] != '\0' ? g_server.server_name : g_server.address; }
int http_port() { return g_server.port; }
http_upload_callback http_callback() { return g_callback.load(); }
void* http_callback_user_data() { return g_callback_user_data.load(); }

void http_set_state(http_connection* conn, int state) {
    static const int trace = getenv("HTTP_SERVICE_TRACE") != nullptr;  // logs every transition
    if (trace && state >= 0 && state < HTTP_STATE_COUNT &&
        conn->state >= 0 && conn->state < HTTP_STATE_COUNT) {
        fprintf(stderr, "http fd %d: %s -> %s\n", conn->fd, kStateNames[conn->state], kStateNames[state]);
    }
    conn->state = state;
}

void http_note_traffic(http_connection* conn) {
    http_now = read_clock();
    conn->last_activity = http_now;
}

void http_time_text(time_t when, char* out, size_t room) {
    struct tm parts;
    gmtime_r(&when, &parts);
    strftime(out, room, "%a, %d %b %Y %H:%M:%S GMT", &parts);
}

void http_log(const char* format, ...) {
    char stamp[64];
    struct tm parts;
    time_t now = http_now;
    gmtime_r(&now, &parts);
    strftime(stamp, sizeof(stamp), "[%d/%b/%Y:%H:%M:%S +0000] ", &parts);
    va_list args;
    va_start(args, format);
    fputs(stamp, stderr);
    vfprintf(stderr, format, args);
    va_end(args);
}

void http_log_request_error(const http_connection* conn, const char* text) {
    int saved = errno;
    http_log("request from %s \"%s\" (\"%s\"): %s: %s\n", conn->remote_ip,
             conn->request_line != nullptr ? conn->request_line : "(null)",
             conn->path_name[0] != '\0' ? conn->path_name : "(null)", text, strerror(saved));
}

int http_write(http_connection* conn, const char* bytes, size_t count) {
    if (count > static_cast<size_t>(HTTP_BUFFER_SIZE - conn->out_fill) && conn->out_sent > 0) {
        memmove(conn->out_buf, conn->out_buf + conn->out_sent, static_cast<size_t>(conn->out_fill - conn->out_sent));
        conn->out_fill -= conn->out_sent;
        conn->out_sent = 0;
    }
    if (count > static_cast<size_t>(HTTP_BUFFER_SIZE - conn->out_fill)) {
        http_log("Ran out of Buffer space!\n");
        http_set_state(conn, HTTP_CLOSING);
        return -1;
    }
    memcpy(conn->out_buf + conn->out_fill, bytes, count);
    conn->out_fill += static_cast<int>(count);
    return 0;
}

int http_write_text(http_connection* conn, const char* text) { return http_write(conn, text, strlen(text)); }

int http_flush(http_connection* conn) {
    while (conn->out_sent < conn->out_fill) {
        ssize_t sent = send(conn->fd, conn->out_buf + conn->out_sent,
                            static_cast<size_t>(conn->out_fill - conn->out_sent), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return HTTP_STEP_BLOCKED;
            if (errno != EPIPE && errno != ECONNRESET) http_log_request_error(conn, "buffer flush");
            conn->out_fill = conn->out_sent = 0;
            http_set_state(conn, HTTP_CLOSING);
            return HTTP_STEP_DONE;
        }
        conn->out_sent += static_cast<int>(sent);
        http_note_traffic(conn);
    }
    conn->out_fill = conn->out_sent = 0;
    return HTTP_STEP_MORE;
}

int http_service_set_address(const char* ipv4_address) {
    struct in_addr parsed;
    if (ipv4_address == nullptr || inet_pton(AF_INET, ipv4_address, &parsed) != 1) return -1;
    snprintf(g_server.address, sizeof(g_server.address), "%s", ipv4_address);
    return 0;
}

int http_service_set_port_range(int first_port, int last_port) {
    if (first_port < 1 || last_port > 65535 || first_port > last_port) return -1;
    g_server.first_port = first_port;
    g_server.last_port = last_port;
    return 0;
}

int http_service_set_server_name(const char* name) {
    if (name == nullptr || strlen(name) >= sizeof(g_server.server_name)) return -1;
    snprintf(g_server.server_name, sizeof(g_server.server_name), "%s", name);
    return 0;
}

void http_service_set_clock(http_clock clock) { g_server.clock = clock; }

void http_service_set_request_timeout(int seconds) { g_server.request_timeout = seconds > 0 ? seconds : 0; }

void http_service_set_wake_period(int milliseconds) {
    g_server.wake_period_ms = milliseconds > 0 ? milliseconds : 0;
}

void http_service_set_peer_limit(int connections) { g_server.peer_limit = connections > 0 ? connections : 0; }

int http_service_start(const char* log_dir, const char* resource_dir, const char* upload_parent_dir) {
    if (log_dir == nullptr || resource_dir == nullptr || upload_parent_dir == nullptr) return -1;
    if (g_server.thread_running) return -1;
    http_now = read_clock();
    snprintf(g_server.document_root, sizeof(g_server.document_root), "%swww", resource_dir);
    snprintf(g_server.upload_folder, sizeof(g_server.upload_folder), "%sRWWifi", upload_parent_dir);
    http_upload_sweep();
    g_server.listen_fd = open_listening();
    if (g_server.listen_fd < 0) {
        g_server.listen_fd = 0;
        release_server();
        return -1;
    }
    // A file that may not grow further fails its write (EFBIG) rather than end the process.
    struct sigaction file_size_action;
    if (sigaction(SIGXFSZ, nullptr, &file_size_action) == 0 && !(file_size_action.sa_flags & SA_SIGINFO) &&
        file_size_action.sa_handler == SIG_DFL) {
        signal(SIGXFSZ, SIG_IGN);
    }
    struct rlimit limit = {};
    getrlimit(RLIMIT_NOFILE, &limit);
    g_server.connection_limit =
        limit.rlim_cur > HTTP_MAX_CONNECTIONS ? HTTP_MAX_CONNECTIONS : static_cast<int>(limit.rlim_cur);
    uint32_t peer_slots = 64;
    while (peer_slots < 2u * static_cast<uint32_t>(g_server.connection_limit) + 4) peer_slots *= 2;
    g_server.peers = static_cast<peer_slot*>(calloc(peer_slots, sizeof(peer_slot)));
    g_server.peer_mask = peer_slots - 1;
    g_server.wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    int result = g_server.wake_fd >= 0 && g_server.peers != nullptr &&
                         http_upload_setup(g_server.connection_limit + 2) == 0
                     ? zs_poll_create(g_server.connection_limit + 2, &g_server.poller)
                     : -1;
    if (result == 0) {
        g_server.listen_index = g_server.poller->next_free;
        result = zs_poll_add(g_server.poller, g_server.listen_fd, ZS_POLL_WANT_READ, nullptr);
    }
    if (result == 0) {
        g_server.wake_index = g_server.poller->next_free;
        result = zs_poll_add(g_server.poller, g_server.wake_fd, ZS_POLL_WANT_READ, nullptr);
    }
    if (result != 0) {
        http_log("%s:%d - unable to set up the wait: %d\n", __FILE__, __LINE__, result);
        release_server();
        return -1;
    }
    g_server.listen_watched = 1;
    g_stop = 0;
    g_server.pending_accept = 0;
    g_server.accept_resting = g_server.accept_starved = 0;
    g_server.send_buffer_checked = 0;
    g_server.raise_send_buffer = 0;
    fprintf(stderr, "boa: server version %s\n", "Boa/0.94.13");
    fprintf(stderr, "boa: server built Jan 21 2015 at 14:13:02.\n");
    fprintf(stderr, "boa: starting server pid=%d, port %d\n", static_cast<int>(getpid()), g_server.port);
    g_server.requests = g_server.errors = 0;
    result = pthread_create(&g_server.thread, nullptr, server_loop, nullptr);
    if (result != 0) {
        release_server();
        return result;
    }
    g_server.thread_running = 1;
    return 0;
}

int http_service_stop() {
    if (!g_server.thread_running) return -1;
    g_stop = 1;
    uint64_t one = 1;
    if (write(g_server.wake_fd, &one, sizeof(one)) < 0) http_log("stop: %s\n", strerror(errno));
    pthread_join(g_server.thread, nullptr);
    g_server.thread_running = 0;
    while (g_server.ready.head != nullptr) {
        http_set_state(g_server.ready.head, HTTP_CLOSING);
        close_connection(g_server.ready.head);
    }
    while (g_server.blocked.head != nullptr) {
        http_set_state(g_server.blocked.head, HTTP_CLOSING);
        close_connection(g_server.blocked.head);
    }
    while (g_server.free_records != nullptr) {
        http_connection* next = g_server.free_records->next;
        free(g_server.free_records);
        g_server.free_records = next;
    }
    release_server();
    return 0;
}

int http_service_get_port() { return g_server.port; }

void http_service_set_callback(http_upload_callback callback, void* user_data) {
    g_callback_user_data = user_data;
    g_callback = callback;
}
