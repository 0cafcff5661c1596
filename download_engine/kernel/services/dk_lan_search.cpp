#include "kernel/services/dk_lan_search.h"

#include <cstring>
#include <sys/socket.h>

#include "kernel/pipes/dk_http_format.h"
#include "kernel/pipes/dk_socket_proxy.h"
#include "platform/zs_format.h"
#include "platform/zs_inet.h"
#include "platform/zs_local_addr.h"
#include "platform/zs_memory.h"
#include "platform/zs_settings.h"

namespace {

constexpr uint32_t kRequestSize = 2048;  // request line, headers and the device cookie

struct lan_host {
    uint32_t ip;    // network order; 0 marks a free entry
    uint32_t port;  // the port it answered on when first recorded
    int found;      // 1 once reported in the current run
};

// One address under test on one port.
struct lan_probe {
    int32_t sock;
    uint32_t ip;          // network order
    uint32_t port;
    uint32_t run;         // the run that started it; probes of an older run only clean up
    uint32_t reply_len;
    char* reply;          // DK_LAN_REPLY_SIZE bytes, allocated when the request has gone out
    char* request;        // kept until its send completes
    dk_lan_found_host_callback on_found;
};

struct lan_search {
    int state;
    int restart_requested;
    uint32_t first;        // host order
    uint32_t last;
    uint32_t last_probed;
    int range_done;        // 1 once the last address of the range was probed
    uint32_t port;
    uint32_t last_port;
    dk_lan_found_host_callback on_found;
    dk_lan_finished_callback on_finished;
    uint32_t open_sockets;
    uint32_t pending_connects;
    uint32_t run;
    lan_host table[DK_LAN_TABLE_SIZE];
};

lan_search g;

bool all_probed() { return g.range_done != 0; }

// The local subnet without its network and broadcast addresses, host order.
int local_subnet(uint32_t* first, uint32_t* last) {
    zs_set_local_ip(0);
    const uint32_t address = zs_get_local_ip();
    if (address == 0) return DK_LAN_NO_LOCAL_IP;
    const uint32_t mask = zs_get_local_netmask();
    if (mask == 0) return DK_LAN_NO_NETMASK;
    const uint32_t a = zs_ntohl(address);
    const uint32_t m = zs_ntohl(mask);
    *first = (a & m) + 1;
    *last = (a | ~m) - 1;
    return 0;
}

void clean_text(char* text) {
    for (; *text; ++text) {
        if (*text == '\r' || *text == '\n') *text = ' ';
    }
}

// "GET /qn_server_info" with the device cookie; 0 and its length, or the
// device facts' error.
int build_request(const lan_probe* probe, char* out, uint32_t* out_length) {
    char ui_version[ZS_SETTINGS_TEXT_SIZE] = "";
    zs_settings_get_str("system.ui_version", ui_version);
    DK_HTTP_DEVICE_FACTS facts;
    const int rc = dk_http_get_device_facts(&facts);
    if (rc != 0) return rc;
    clean_text(ui_version);
    clean_text(facts.os_version);
    clean_text(facts.device_name);
    clean_text(facts.device_model);
    clean_text(facts.peerid);
    char cookie[1024];
    zs_snprintf(cookie, sizeof cookie, "TE=%s,%dx%d&%s&%s&%s&peerid=%s", facts.os_version, facts.screen_width,
                facts.screen_height, ui_version, facts.device_name, facts.device_model, facts.peerid);
    char host[16];
    zs_inet_ntoa(probe->ip, host, sizeof host);
    const int n = zs_snprintf(out, kRequestSize,
                              "GET /qn_server_info HTTP/1.1\r\nHost: %s:%u\r\nUser-Agent: Mozilla/4.0\r\n"
                              "Connection: Keep-Alive\r\nAccept: */*\r\nCookie: %s\r\n\r\n\r\n",
                              host, probe->port, cookie);
    *out_length = static_cast<uint32_t>(n);
    return 0;
}

void on_connect(int result, uint32_t pending, void* user);
void on_sent(int result, uint32_t pending, char* buffer, uint32_t bytes, void* user);
void on_reply(int result, uint32_t pending, char* buffer, uint32_t bytes, void* user);
void start_batch(uint32_t from);
void new_run_or_idle();

bool current(const lan_probe* probe) { return probe->run == g.run; }

void free_probe(lan_probe* probe) {
    if (probe->reply) zs_free(probe->reply);
    if (probe->request) zs_free(probe->request);
    zs_free(probe);
}

// Closes the probe's socket and frees it.
void end_probe(lan_probe* probe) {
    dk_socket_proxy_close(probe->sock);
    if (current(probe) && g.open_sockets > 0) g.open_sockets--;
    free_probe(probe);
}

// A TCP connect to ip:port; 0 when it is under way (counted as pending).
int probe(uint32_t ip, uint32_t port) {
    lan_probe* p = nullptr;
    int rc = zs_malloc(sizeof *p, reinterpret_cast<void**>(&p));
    if (rc != 0) return rc;
    std::memset(p, 0, sizeof *p);
    p->ip = ip;
    p->port = port;
    p->run = g.run;
    p->on_found = g.on_found;
    rc = dk_socket_proxy_create(&p->sock, SOCK_STREAM);
    if (rc != 0) {
        zs_free(p);
        return rc;
    }
    g.open_sockets++;
    zs_sockaddr addr = {AF_INET, static_cast<uint16_t>(zs_htons(port)), ip};
    rc = dk_socket_proxy_connect(p->sock, &addr, DK_LAN_CONNECT_TIMEOUT_MS, on_connect, p);
    if (rc != 0) {
        end_probe(p);
        return rc;
    }
    g.pending_connects++;
    return 0;
}

// A failed probe of the current run tries its address on the next port.
void try_next_port(const lan_probe* failed) {
    if (!current(failed) || g.state != DK_LAN_SEARCHING || failed->port >= g.last_port) return;
    probe(failed->ip, failed->port + 1);
}

void finish() {
    g.state = DK_LAN_FINISHED;
    if (g.on_finished) g.on_finished(0);
}

// After a probe of the current run ended without a further connect.
void check_finished() {
    if ((g.state == DK_LAN_SEARCHING || g.state == DK_LAN_STOPPING) && all_probed() && g.open_sockets == 0) finish();
}

// No connect of the current run is pending any more.
void connects_done() {
    while (g.pending_connects == 0) {
        if (g.state == DK_LAN_STOPPING) {
            g.state = DK_LAN_IDLE;
            if (g.restart_requested) new_run_or_idle();
            return;
        }
        if (g.state != DK_LAN_SEARCHING) return;
        if (all_probed()) {
            if (g.open_sockets == 0) finish();
            return;
        }
        // A batch whose connects all failed at once leaves nothing pending:
        // go on with the next one here.
        start_batch(g.last_probed + 1);
    }
}

// Up to 64 consecutive addresses from the given one; the first socket error
// is returned and ends the batch.
int start_batch_from(uint32_t from) {
    int rc = 0;
    uint64_t a = from;
    for (uint32_t count = 0; a <= g.last && count < DK_LAN_BATCH && rc == 0; ++a, ++count) {
        g.last_probed = static_cast<uint32_t>(a);
        rc = probe(zs_htonl(g.last_probed), g.port);
    }
    if (a > g.last) g.range_done = 1;
    return rc;
}

void start_batch(uint32_t from) { start_batch_from(from); }

// A run over the range already stored: counters cleared, state searching.
void begin_run() {
    g.run++;
    g.open_sockets = 0;
    g.pending_connects = 0;
    g.restart_requested = 0;
    g.state = DK_LAN_SEARCHING;
    g.last_probed = g.first - 1;
    g.range_done = 0;
}

// A new run over the local subnet that first re-checks the recorded hosts.
int new_run() {
    uint32_t first = 0, last = 0;
    const int rc = local_subnet(&first, &last);
    if (rc != 0) return rc;
    g.first = first;
    g.last = last;
    begin_run();
    bool rechecking = false;
    for (lan_host& host : g.table) {
        if (host.ip == 0) break;
        host.found = 0;
        if (probe(host.ip, host.port) == 0) rechecking = true;
    }
    if (!rechecking) start_batch(g.first);
    connects_done();
    return 0;
}

void new_run_or_idle() {
    if (new_run() != 0) g.state = DK_LAN_IDLE;
}

void on_connect(int result, uint32_t, void* user) {
    lan_probe* p = static_cast<lan_probe*>(user);
    const bool mine = current(p);
    if (mine && g.pending_connects > 0) g.pending_connects--;
    if (result != 0) {
        try_next_port(p);
        end_probe(p);
    } else {
        int rc = zs_malloc(kRequestSize, reinterpret_cast<void**>(&p->request));
        uint32_t length = 0;
        if (rc == 0) rc = build_request(p, p->request, &length);
        if (rc != 0) {
            end_probe(p);
        } else if (dk_socket_proxy_send(p->sock, p->request, length, on_sent, p) != 0) {
            try_next_port(p);
            end_probe(p);
        }
    }
    if (mine && g.pending_connects == 0) connects_done();
}

void on_sent(int result, uint32_t, char*, uint32_t, void* user) {
    lan_probe* p = static_cast<lan_probe*>(user);
    const bool mine = current(p);
    if (result == 0) {
        zs_free(p->request);
        p->request = nullptr;
        result = zs_malloc(DK_LAN_REPLY_SIZE, reinterpret_cast<void**>(&p->reply));
        if (result == 0) result = dk_socket_proxy_recv_partial(p->sock, p->reply, DK_LAN_REPLY_SIZE, on_reply, p);
        if (result == 0) return;
        end_probe(p);
    } else {
        try_next_port(p);
        end_probe(p);
    }
    if (mine) check_finished();
}

const char* find_in(const char* data, uint32_t length, const char* what) {
    const uint32_t n = static_cast<uint32_t>(std::strlen(what));
    for (uint32_t i = 0; i + n <= length; ++i) {
        if (std::memcmp(data + i, what, n) == 0) return data + i;
    }
    return nullptr;
}

// Records the host in the table; false when it was already reported in this run.
bool record_host(uint32_t ip, uint32_t port) {
    for (lan_host& host : g.table) {
        if (host.ip == ip) {
            if (host.found) return false;
            host.found = 1;
            return true;
        }
        if (host.ip == 0) {
            host.ip = ip;
            host.port = port;
            host.found = 1;
            return true;
        }
    }
    return true;  // table full of other hosts: reported without recording
}

void report(const lan_probe* p, uint32_t bytes) {
    const char* cookie = find_in(p->reply, bytes, "Cookie:");
    if (cookie == nullptr) return;
    DK_LAN_FOUND_HOST found;
    std::memset(&found, 0, sizeof found);
    found.ip = p->ip;
    found.port = p->port;
    const char* end = p->reply + bytes;
    const char* line_end = find_in(cookie, static_cast<uint32_t>(end - cookie), "\r\n");
    if (line_end == nullptr) line_end = end;
    size_t n = static_cast<size_t>(line_end - cookie);
    if (n > DK_LAN_COOKIE_SIZE - 1) n = DK_LAN_COOKIE_SIZE - 1;
    std::memcpy(found.cookie, cookie, n);
    if (!record_host(p->ip, p->port)) return;
    if (p->on_found) p->on_found(&found);
}

void on_reply(int result, uint32_t, char*, uint32_t bytes, void* user) {
    lan_probe* p = static_cast<lan_probe*>(user);
    const bool mine = current(p);
    if (result == 0 && mine && g.state == DK_LAN_SEARCHING) {
        p->reply_len = bytes > DK_LAN_REPLY_SIZE ? DK_LAN_REPLY_SIZE : bytes;
        report(p, p->reply_len);
    }
    end_probe(p);
    if (mine) check_finished();
}

}  // namespace

int dk_lan_search_on_start(const DXE_SHARE_HOST_SEARCH* param) {
    if (param == nullptr || param->on_found == nullptr || param->on_finished == nullptr) return DK_LAN_NO_CALLBACK;
    if (g.state == DK_LAN_SEARCHING || g.state == DK_LAN_STOPPING) return DK_LAN_BUSY;
    std::memset(g.table, 0, sizeof g.table);
    g.open_sockets = 0;
    g.pending_connects = 0;
    g.restart_requested = 0;
    g.on_found = param->on_found;
    g.on_finished = param->on_finished;
    g.port = param->first_port;
    g.last_port = param->last_port;
    if (param->first_ip != 0 && param->last_ip != 0) {
        g.first = param->first_ip;
        g.last = param->last_ip;
    } else {
        const int rc = local_subnet(&g.first, &g.last);
        if (rc != 0) return rc;
    }
    begin_run();
    const int rc = start_batch_from(g.first);
    if (rc != 0 && g.pending_connects == 0 && g.open_sockets == 0) {
        g.state = DK_LAN_IDLE;
        return rc;
    }
    connects_done();
    return rc;
}

int dk_lan_search_on_stop() {
    if (g.state == DK_LAN_FINISHED) {
        g.state = DK_LAN_IDLE;
    } else if (g.state == DK_LAN_SEARCHING || g.state == DK_LAN_STOPPING) {
        // A stop also takes back a restart requested while stopping.
        g.state = DK_LAN_STOPPING;
        g.restart_requested = 0;
    }
    return 0;
}

int dk_lan_search_on_restart() {
    if (g.on_found == nullptr || g.on_finished == nullptr) return DK_LAN_NEVER_STARTED;
    if ((g.state == DK_LAN_SEARCHING || g.state == DK_LAN_STOPPING) && g.pending_connects > 0) {
        g.state = DK_LAN_STOPPING;
        g.restart_requested = 1;
        return 0;
    }
    // With no connect pending only replies are outstanding: they belong to
    // the old run, and the new one starts now.
    return new_run();
}

int dk_lan_search_get_status(DK_LAN_SEARCH_STATUS* out) {
    if (out == nullptr) return -1;
    out->state = g.state;
    out->restart_requested = g.restart_requested;
    out->first_ip = g.first;
    out->last_ip = g.last;
    out->last_probed = g.last_probed;
    out->open_sockets = g.open_sockets;
    out->pending_connects = g.pending_connects;
    return 0;
}

void dk_lan_search_forget_probes() {
    g.run++;  // a probe of the stopped kernel is never current
    g.state = DK_LAN_IDLE;
    g.restart_requested = 0;
    g.open_sockets = 0;
    g.pending_connects = 0;
}
