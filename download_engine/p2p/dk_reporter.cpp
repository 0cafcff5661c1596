#include "p2p/dk_reporter.h"

#include <sys/socket.h>

#include <cstring>

#include "kernel/sources/dk_connect_manager.h"
#include "kernel/data/dk_data_manager.h"
#include "kernel/dk_interface.h"
#include "kernel/dk_upper_layer.h"
#include "kernel/dk_modules.h"
#include "kernel/pipes/dk_socket_proxy.h"
#include "kernel/task/dk_task.h"
#include "p2p/dk_stat_file.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_codec.h"
#include "platform/zs_debug_log.h"
#include "platform/zs_format.h"
#include "platform/zs_identity.h"
#include "platform/zs_memory.h"
#include "platform/zs_network.h"
#include "platform/zs_platform.h"
#include "platform/zs_result.h"
#include "platform/zs_settings.h"
#include "platform/zs_string.h"
#include "platform/zs_thread.h"
#include "platform/zs_url.h"

namespace {

struct HostDefault {
    const char* host_key;
    const char* port_key;
    const char* host;  // built-in host name; empty: not configured
    int32_t port;      // built-in port
};

// The service's hosts are deployment configuration: until a setting names the
// statistics host, reports are dropped and nothing leaves the device.
constexpr HostDefault kHosts[DK_REPORT_HOST_COUNT] = {
    {DK_REPORT_KEY_STAT_ADDR, DK_REPORT_KEY_STAT_PORT, "", DK_REPORT_STAT_PORT},
    {DK_REPORT_KEY_SHUB_ADDR, DK_REPORT_KEY_SHUB_PORT, "", DK_REPORT_HUB_PORT},
    {DK_REPORT_KEY_STAT_HUB_ADDR, DK_REPORT_KEY_STAT_HUB_PORT, "", DK_REPORT_HUB_PORT},
};

const char* const kInt64Keys[DK_REPORT_DM_STAT_COUNT] = {
    "down_exist",   "overlap_bytes", "down_n2i_no", "down_n2i_yes", "down_n2n_no",         "down_n2n_yes",
    "down_n2s_no",  "down_n2s_yes",  "down_i2i_no", "down_i2i_yes", "down_i2n_no",         "down_i2n_yes",
    "down_by_partner_cdn", "down_err_by_cdn", "down_err_by_partner_cdn", "down_err_by_peer", "down_err_by_svr",
};

const char* const kResStatKeys[DK_REPORT_RES_STAT_COUNT] = {
    "res_server_total", "res_server_valid", "res_cdn_total",         "res_cdn_valid",
    "res_partner_cdn_total", "res_partner_cdn_valid", "cdn_res_max_num", "cdn_connect_failed_times",
    "res_n2i_total",    "res_n2i_valid",    "res_n2n_total",         "res_n2n_valid",
    "res_n2s_total",    "res_n2s_valid",    "res_i2i_total",         "res_i2i_valid",
    "res_i2n_total",    "res_i2n_valid",    "hub_res_total",         "hub_res_valid",
    "active_tracker_res_total", "active_tracker_res_valid",
};

// Play statistics words sent as they are, after "task_status", "failed_code" and "dl_percent".
const char* const kPlayKeys[] = {
    "bit_rate",         "vod_total_buffer_time", "vod_total_drag_wait_time", "vod_drag_num",
    "play_interrupt_1", "play_interrupt_2",      "play_interrupt_3",         "play_interrupt_4",
    "play_interrupt_5", "play_interrupt_6",      "cdn_stop_times",
};

// ---- default source: the kernel modules ----

void default_dl_bytes(DK_DATA_MANAGER* dm, uint64_t* server, uint64_t* peer, uint64_t* cdn) {
    uint64_t added = 0;
    dk_data_manager_get_dl_bytes(dm, server, peer, cdn, &added);
}
// The source's codes: 0 with the value, else DK_ERR_BAD_FILE_NAME or DK_ERR_NO_CID.
int default_urls(DK_DATA_MANAGER* dm, const char** url, const char** ref_url) {
    dk_data_manager_get_origin_url(dm, url);
    dk_data_manager_get_ref_url(dm, ref_url);
    if (!*url) *url = "";
    if (!*ref_url) *ref_url = "";
    return 0;
}
int default_file_name(DK_DATA_MANAGER* dm, const char** name) {
    return dk_data_manager_get_display_name(dm, name) == 1 ? 0 : static_cast<int>(DK_ERR_BAD_FILE_NAME);
}
int default_cid(DK_DATA_MANAGER* dm, uint8_t out[20]) {
    return dk_data_manager_get_cid(dm, out) == 1 ? 0 : static_cast<int>(DK_ERR_NO_CID);
}
int default_gcid(DK_DATA_MANAGER* dm, uint8_t out[20]) {
    return dk_data_manager_get_gcid(dm, out) == 1 ? 0 : static_cast<int>(DK_ERR_NO_CID);
}
int default_calc_gcid(DK_DATA_MANAGER* dm, uint8_t out[20]) {
    return dk_data_manager_calc_gcid(dm, out) == 1 ? 0 : static_cast<int>(DK_ERR_NO_CID);
}
const uint32_t* default_res_stat(DK_CONNECT_MANAGER* cm) {
    return cm == nullptr ? nullptr : dk_connect_manager_get_res_stat(cm, -1);
}

const DK_REPORTER_SOURCE kDefaultSource = {
    default_dl_bytes, dk_data_manager_get_stat, dk_data_manager_get_block_size, dk_data_manager_is_play_only,
    dk_data_manager_get_file_size, default_urls, default_file_name, default_cid, default_gcid, default_calc_gcid,
    default_res_stat, zs_get_network_type,
};

// Kernel thread only.
const DK_REPORTER_SOURCE* g_source = &kDefaultSource;
DK_REPORTER_HOST_TABLE g_table;
DK_REPORTER_CLIENT g_client;
bool g_started;  // between dk_reporter_init and dk_reporter_uninit
uint32_t g_sequence;

// ---- the report ----

// Appends whole items only: once one does not fit, nothing more is written,
// so a cut report is still a readable prefix.
struct Writer {
    uint8_t* cursor;
    int32_t count;
    bool full = false;

    bool room(int32_t bytes) {
        if (full || bytes > count) full = true;
        return !full;
    }
    void i16(int16_t v) {
        if (room(2)) zs_set_int16(&cursor, &count, v);
    }
    void i32(int32_t v) {
        if (room(4)) zs_set_int32(&cursor, &count, v);
    }
    void put_str(const char* text, int32_t length) {
        zs_set_int32(&cursor, &count, length);
        if (length > 0) zs_set_bytes(&cursor, &count, text, length);
    }
    void str(const char* text) {
        const int32_t length = static_cast<int32_t>(std::strlen(text));
        if (room(4 + length)) put_str(text, length);
    }
    void text_item(const char* key, const char* value) {
        const int32_t k = static_cast<int32_t>(std::strlen(key)), v = static_cast<int32_t>(std::strlen(value));
        if (!room(8 + k + v)) return;
        put_str(key, k);
        put_str(value, v);
    }
    void i64_item(const char* key, uint64_t value) {
        const int32_t k = static_cast<int32_t>(std::strlen(key));
        if (!room(4 + k + 8)) return;
        put_str(key, k);
        zs_set_int64(&cursor, &count, static_cast<int64_t>(value));
    }
    void i32_item(const char* key, uint32_t value) {
        const int32_t k = static_cast<int32_t>(std::strlen(key));
        if (!room(4 + k + 4)) return;
        put_str(key, k);
        zs_set_int32(&cursor, &count, static_cast<int32_t>(value));
    }
    void zeros(int32_t n) {
        static const uint8_t kZero[DK_REPORT_TRAILER] = {};
        if (room(n)) zs_set_bytes(&cursor, &count, kZero, n);
    }
};

void hex40(const uint8_t id[20], char out[41]) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (int i = 0; i < 20; ++i) {
        out[2 * i] = kDigits[id[i] >> 4];
        out[2 * i + 1] = kDigits[id[i] & 0xF];
    }
    out[40] = '\0';
}

bool all_zero(const uint8_t id[20]) {
    for (int i = 0; i < 20; ++i)
        if (id[i] != 0) return false;
    return true;
}

// The normalised URL without its query: reports carry no query strings.
void report_url(const char* url, char out[DK_URL_MAX]) {
    out[0] = '\0';
    if (url == nullptr || url[0] == '\0') return;
    if (zs_url_normalize(url, out, DK_URL_MAX) < 0) zs_strncpy(out, url, DK_URL_MAX);
    out[DK_URL_MAX - 1] = '\0';
    char* query = std::strchr(out, '?');
    if (query != nullptr) *query = '\0';
    char* fragment = std::strchr(out, '#');
    if (fragment != nullptr) *fragment = '\0';
}

uint32_t task_status(const DK_TASK* task) {
    const DK_TASK_RUNNING_FIGURES& f = task->figures;
    if (task->state == DK_TASK_FINISHED || (f.file_size != 0 && f.received_bytes >= f.file_size)) return 1;
    switch (task->state) {
        case DK_TASK_RUNNING: return 0;
        case DK_TASK_FAILED: return 2;
        case DK_TASK_WAIT_PLAY: return 1;
        default: return 0;
    }
}

void put_hub_stat(Writer& w, const char* prefix, const DK_HUB_QUERY_STAT& s) {
    const char* names[5] = {"max", "min", "avg", "succ", "fail"};
    const uint32_t values[5] = {s.longest, s.shortest, s.average, s.answers, s.failures};
    for (int i = 0; i < 5; ++i) {
        char key[16];
        zs_snprintf(key, sizeof key, "%s%s", prefix, names[i]);
        w.i32_item(key, values[i]);
    }
}

// ---- transport ----

const char* state_name(int32_t state) {
    static const char* const kNames[] = {"idle", "connecting", "sending", "waiting", "closing"};
    static_assert(sizeof kNames / sizeof kNames[0] == DK_REPORTER_CLOSING + 1, "one name per client state");
    return state >= 0 && state <= DK_REPORTER_CLOSING ? kNames[state] : "unknown";
}

void set_state(DK_REPORTER_CLIENT* client, int32_t state) {
#ifndef NDEBUG
    if (client->state != state)
        zs_debug_log("reporter client %s -> %s", state_name(client->state), state_name(state));
#endif
    client->state = state;
}

void free_request(DK_REPORT_REQUEST* request) {
    if (request == nullptr) return;
    zs_free(request->buffer);
    zs_free(request);
}

void close_socket(DK_REPORTER_CLIENT* client) {
    // Operations still pending complete with -2; the descriptor closes after them.
    if (client->socket != -1) dk_socket_proxy_close(client->socket);
    client->socket = -1;
}

void free_queue(DK_REPORTER_CLIENT* client) {
    void* data = nullptr;
    while (zs_list_pop(&client->queue, &data) == 0 && data != nullptr) free_request(static_cast<DK_REPORT_REQUEST*>(data));
}

void reset_client(DK_REPORTER_CLIENT* client, int32_t slot) {
    std::memset(client, 0, sizeof *client);
    client->host_slot = slot;
    client->socket = -1;
    zs_list_init(&client->queue);
}

void next_request(DK_REPORTER_CLIENT* client);

// Frees the current report and closes the socket: the client is idle.
void drop_current(DK_REPORTER_CLIENT* client) {
    free_request(client->current);
    client->current = nullptr;
    close_socket(client);
    set_state(client, DK_REPORTER_IDLE);
}

// A completion that finds the client closing ends the close: the operation
// that used the current report is back, so it goes now, and the reports
// posted since a new start are served.
bool closing_step(DK_REPORTER_CLIENT* client) {
    if (client->state != DK_REPORTER_CLOSING) return false;
    drop_current(client);
    next_request(client);
    return true;
}

int on_retry_timer(zs_device_op* op, int result, int /*repeat*/, uint32_t /*elapsed_ms*/, uint32_t msg_id) {
    DK_REPORTER_CLIENT* client = static_cast<DK_REPORTER_CLIENT*>(op->user_data);
    if (client == nullptr || result == ZS_RESULT_CANCEL || client->retry_timer != msg_id) return 0;
    client->retry_timer = 0;
    set_state(client, DK_REPORTER_IDLE);
    if (client->current == nullptr) next_request(client);
    return 0;
}

// A failed attempt: the report goes back to the end of the queue while it has
// attempts left, and the queue resumes after the pause.
void fail_attempt(DK_REPORTER_CLIENT* client) {
    DK_REPORT_REQUEST* request = client->current;
    client->current = nullptr;
    close_socket(client);
    set_state(client, DK_REPORTER_IDLE);
    if (request == nullptr) return;
    ++request->retries;
    if (request->retries >= g_table.retry_count || zs_list_push(&client->queue, request) != 0) {
        free_request(request);
    } else if (zs_start_timer(on_retry_timer, 1, g_table.retry_pause_ms, 0, client, &client->retry_timer) == 0) {
        set_state(client, DK_REPORTER_WAITING);
        return;
    }
    // Without a timer the queue resumes at once.
    next_request(client);
}

// The current report is done with (sent, dropped or cancelled).
void finish_current(DK_REPORTER_CLIENT* client) {
    drop_current(client);
    next_request(client);
}

void on_sent(int result, uint32_t /*pending*/, char* /*buffer*/, uint32_t /*bytes*/, void* user) {
    DK_REPORTER_CLIENT* client = static_cast<DK_REPORTER_CLIENT*>(user);
    if (closing_step(client)) return;
    if (client->current == nullptr || client->state != DK_REPORTER_SENDING) return;
    if (result == ZS_RESULT_CANCEL) {
        drop_current(client);
        return;
    }
    if (result != 0) {
        fail_attempt(client);
        return;
    }
    finish_current(client);
}

int send_current(DK_REPORTER_CLIENT* client) {
    set_state(client, DK_REPORTER_SENDING);
    return dk_socket_proxy_send(client->socket, reinterpret_cast<const char*>(client->current->buffer),
                                static_cast<uint32_t>(client->current->length), on_sent, client);
}

void on_connected(int result, uint32_t /*pending*/, void* user) {
    DK_REPORTER_CLIENT* client = static_cast<DK_REPORTER_CLIENT*>(user);
    if (closing_step(client)) return;
    if (client->current == nullptr || client->state != DK_REPORTER_CONNECTING) return;
    if (result == ZS_RESULT_CANCEL) {
        drop_current(client);
        return;
    }
    if (result != 0) {
        fail_attempt(client);
        return;
    }
    // A send that cannot be started drops the report without retry.
    if (send_current(client) != 0) finish_current(client);
}

void next_request(DK_REPORTER_CLIENT* client) {
    if (client->current != nullptr || client->state == DK_REPORTER_WAITING) return;
    void* data = nullptr;
    if (zs_list_pop(&client->queue, &data) != 0 || data == nullptr) {
        close_socket(client);
        return;
    }
    client->current = static_cast<DK_REPORT_REQUEST*>(data);
    int rc;
    if (client->socket == -1) {
        rc = dk_socket_proxy_create(&client->socket, SOCK_STREAM);
        if (rc == 0) {
            const DK_REPORTER_HOST& host = g_table.hosts[client->host_slot];
            set_state(client, DK_REPORTER_CONNECTING);
            rc = dk_socket_proxy_connect_host(client->socket, host.host, static_cast<uint16_t>(host.port),
                                              on_connected, client);
        }
    } else {
        rc = send_current(client);
    }
    if (rc != 0) fail_attempt(client);
}

// ---- the kernel's table ----

int ops_report_task_stat(DK_TASK* task, const int32_t* play_stat) {
    return dk_reporter_report_task_stat(task, play_stat);
}
int ops_set_stat_ui_info(const char* version, int32_t product_id, int32_t partner_id) {
    const uint32_t length = version == nullptr ? 0 : static_cast<uint32_t>(std::strlen(version));
    return dk_reporter_set_version_info(version, length, product_id, partner_id);
}
int ops_write_stat_start_records(int32_t flag) { return dk_stat_file_write_start_records(flag); }

const DK_REPORTER_OPS kReporterOps = {
    ops_report_task_stat,        dk_reporter_report_dl_fail,   dk_reporter_report_emb_dl_fail,
    dk_reporter_report_insert_res, dk_reporter_report_dl_stat, dk_reporter_report_emb_dl_stat,
    ops_set_stat_ui_info,        ops_write_stat_start_records,
};

DK_UPPER_LAYER g_bundle;

}  // namespace

void dk_reporter_set_source(const DK_REPORTER_SOURCE* source) { g_source = source ? source : &kDefaultSource; }

int dk_reporter_read_settings() {
    for (int slot = 0; slot < DK_REPORT_HOST_COUNT; ++slot) {
        char value[ZS_SETTINGS_TEXT_SIZE];
        zs_strncpy(value, kHosts[slot].host, sizeof value);
        int rc = zs_settings_get_str(kHosts[slot].host_key, value);
        if (rc != 0) return rc;
        zs_strncpy(g_table.hosts[slot].host, value, DK_REPORT_HOST_SIZE);
        g_table.hosts[slot].host[DK_REPORT_HOST_SIZE - 1] = '\0';
        int port = kHosts[slot].port;
        rc = zs_settings_get_int(kHosts[slot].port_key, &port);
        if (rc != 0) return rc;
        g_table.hosts[slot].port = port;
    }
    int value = DK_REPORT_RETRY_TIMES;
    int rc = zs_settings_get_int(DK_REPORT_KEY_RETRY_TIMES, &value);
    if (rc != 0) return rc;
    g_table.retry_count = value;
    value = DK_REPORT_RETRY_PAUSE_MS;
    rc = zs_settings_get_int(DK_REPORT_KEY_RETRY_PAUSE, &value);
    if (rc != 0) return rc;
    g_table.retry_pause_ms = static_cast<uint32_t>(value);
    return 0;
}

const DK_REPORTER_HOST_TABLE* dk_reporter_get_host_table() { return &g_table; }

const DK_REPORTER_CLIENT* dk_reporter_get_client() { return &g_client; }

int dk_reporter_init() {
    const int rc = dk_reporter_read_settings();
    if (rc != 0) return rc;
    if (g_started) dk_reporter_uninit();
    // A client still closing is left to its operation's completion.
    if (g_client.state != DK_REPORTER_CLOSING) reset_client(&g_client, DK_REPORT_HOST_STAT);
    g_started = true;
    return 0;
}

int dk_reporter_uninit() {
    if (!g_started) return 0;
    g_started = false;
    DK_REPORTER_CLIENT* client = &g_client;
    if (client->retry_timer != 0) zs_cancel_timer(client->retry_timer);
    client->retry_timer = 0;
    free_queue(client);
    // While the kernel thread runs, the reactor thread may still be sending
    // from the current report until the cancel reaches it: the report waits
    // for the operation's completion. When the kernel thread is stopping, it
    // has ended the reactor thread already.
    const bool out = client->state == DK_REPORTER_CONNECTING || client->state == DK_REPORTER_SENDING ||
                     client->state == DK_REPORTER_CLOSING;
    close_socket(client);
    if (out && zs_async_frame_is_running() != 0) set_state(client, DK_REPORTER_CLOSING);
    else drop_current(client);
    return 0;
}

int dk_reporter_forget_sockets() {
    g_client.socket = -1;
    if (g_client.state == DK_REPORTER_CLOSING) drop_current(&g_client);
    return 0;
}

int dk_reporter_build_task_stat(DK_TASK* task, const int32_t* play_stat, uint8_t* buffer, int32_t* out_length) {
    if (task == nullptr || buffer == nullptr || out_length == nullptr) return DK_ERR_BAD_PARAM;
    if (task->task_type != 0) return DK_REPORT_ERR_NOT_DOWNLOAD_TASK;
    static const int32_t kNoPlay[DK_REPORT_PLAY_WORDS] = {};
    const int32_t* words = play_stat != nullptr ? play_stat : kNoPlay;
    DK_DATA_MANAGER* dm = task->data_manager;
    const DK_REPORTER_SOURCE& src = *g_source;

    uint64_t server = 0, peer = 0, cdn = 0;
    src.get_dl_bytes(dm, &server, &peer, &cdn);
    const uint32_t start = task->figures.start_time, end = task->figures.running_time;
    if (!zs_time_after(end, start)) return 1;
    const uint32_t duration = end - start;
    if (duration <= DK_REPORT_MIN_DURATION_S) return 1;

    char version[64];
    int rc = zs_get_version(version, sizeof version);
    if (rc != 0) return rc;
    char partner[16];
    rc = zs_get_partner_id(partner, sizeof partner);
    if (rc != 0) return rc;
    char peer_id[17] = {};
    rc = zs_get_peerid(peer_id, sizeof peer_id);
    if (rc != 0) return rc;

    uint32_t kind = task->kind;
    if (task->play_task && kind == DK_TASK_NEW_BY_CID) kind = 4;
    else if (task->play_task && kind == DK_TASK_CONTINUE_BY_CID) kind = 5;
    char url[DK_URL_MAX] = {}, ref_url[DK_URL_MAX] = {};
    if (kind == DK_TASK_NEW_BY_URL || kind == DK_TASK_CONTINUE_BY_URL) {
        const char* origin = nullptr;
        const char* referrer = nullptr;
        if (src.get_urls(dm, &origin, &referrer) == 0) {
            report_url(origin, url);
            report_url(referrer, ref_url);
        }
    }
    if (words[17] != 0) kind += 8;

    char cid_text[41] = {}, gcid_text[41] = {};
    uint8_t id[20];
    if (src.get_cid(dm, id) == 0 && !all_zero(id)) hex40(id, cid_text);
    if ((src.calc_gcid(dm, id) == 0 || src.get_gcid(dm, id) == 0) && !all_zero(id)) hex40(id, gcid_text);
    char file_name[DK_REPORT_FILE_NAME_MAX + 1] = {};
    const char* name = nullptr;
    if (src.get_file_name(dm, &name) == 0 && name != nullptr) zs_strncpy(file_name, name, sizeof file_name);
    file_name[DK_REPORT_FILE_NAME_MAX] = '\0';
    uint32_t now = 0;
    zs_time(&now);

    std::memset(buffer, 0, DK_REPORT_BUFFER_SIZE);
    Writer w{buffer, DK_REPORT_BUFFER_SIZE};
    w.i32(DK_REPORT_VERSION);
    w.i32(DK_REPORT_MAGIC);
    w.i32(static_cast<int32_t>(now));
    w.i32(0);  // length, written last
    w.i16(DK_REPORT_COMMAND);
    w.i16(DK_REPORT_SUB_COMMAND);
    w.i32(DK_REPORT_CONSTANT);
    w.str(peer_id);

    w.i32(DK_REPORT_TEXT_COUNT);
    w.text_item("trovend_version", version);
    w.text_item("partner_id", partner);
    w.text_item("url", url);
    w.text_item("ref_url", ref_url);
    w.text_item("cid", cid_text);
    w.text_item("gcid", gcid_text);
    w.text_item("file_name", file_name);

    w.i32(DK_REPORT_INT64_COUNT);
    w.i64_item("file_size", src.get_file_size(dm));
    w.i64_item("server_dl_bytes", server);
    w.i64_item("peer_dl_bytes", peer);
    w.i64_item("cdn_dl_bytes", cdn);
    const uint64_t* dm_stat = src.get_stat(dm);
    for (int i = 0; i < DK_REPORT_DM_STAT_COUNT; ++i) w.i64_item(kInt64Keys[i], dm_stat ? dm_stat[i] : 0);

    const auto word = [&](int n) { return static_cast<uint32_t>(words[n]); };
    w.i32(DK_REPORT_INT32_COUNT);
    w.i32_item("task_create_type", kind);
    w.i32_item("block_size", src.get_block_size(dm));
    w.i32_item("duration", duration);
    w.i32_item("avg_speed", static_cast<uint32_t>((server + peer + cdn) / duration));
    w.i32_item("task_type", (words[0] != 0 ? 1u : 0u) | (src.is_play_only(dm) ? 2u : 0u));
    w.i32_item("vod_play_time", word(0));
    w.i32_item("vod_first_buffer_time", word(1));
    w.i32_item("vod_interrupt_times", word(2));
    w.i32_item("min_interrupt_time", word(3));
    w.i32_item("max_interrupt_time", word(4));
    w.i32_item("avg_interrupt_time", word(5));
    w.i32_item("task_status", task_status(task));
    w.i32_item("failed_code", task->error_code);
    w.i32_item("dl_percent", task->figures.percent);
    for (int i = 0; i < static_cast<int>(sizeof kPlayKeys / sizeof kPlayKeys[0]); ++i) w.i32_item(kPlayKeys[i], word(6 + i));
    const uint32_t* res_stat = src.get_res_stat(task->connect_manager);
    for (int i = 0; i < DK_REPORT_RES_STAT_COUNT; ++i) w.i32_item(kResStatKeys[i], res_stat ? res_stat[i] : 0);
    put_hub_stat(w, "hub_s_", task->hub_stats.shub);
    put_hub_stat(w, "hub_p_", task->hub_stats.phub);
    put_hub_stat(w, "hub_t_", task->hub_stats.tracker);
    w.i32_item("network_info", src.network_type());
    w.zeros(DK_REPORT_TRAILER);

    const int32_t total = static_cast<int32_t>(w.cursor - buffer);
    uint8_t* length_field = buffer + DK_REPORT_LENGTH_OFFSET;
    int32_t room = 4;
    zs_set_int32(&length_field, &room, total - DK_REPORT_LENGTH_BIAS);
    *out_length = total;
    return 0;
}

int dk_reporter_report_task_stat(DK_TASK* task, const int32_t* play_stat) {
    void* block = nullptr;
    int rc = zs_malloc(DK_REPORT_BUFFER_SIZE, &block);
    if (rc != 0) return rc;
    if (block == nullptr) return ZS_ERR_NO_MEMORY;
    uint8_t* buffer = static_cast<uint8_t*>(block);
    int32_t length = 0;
    rc = dk_reporter_build_task_stat(task, play_stat, buffer, &length);
    if (rc != 0) {
        zs_free(buffer);
        return rc == 1 ? 0 : rc;
    }
    return dk_reporter_post(DK_REPORT_CMD_TASK_STAT, buffer, length, task->task_id);
}

int dk_reporter_post(int32_t command, uint8_t* buffer, int32_t length, uint32_t task_id) {
    if (command != DK_REPORT_CMD_TASK_STAT || buffer == nullptr || length <= 0) {
        zs_free(buffer);
        return 0;
    }
    if (!g_started) {
        zs_free(buffer);
        return -1;
    }
    if (g_table.hosts[g_client.host_slot].host[0] == '\0') {
        zs_free(buffer);
        return 0;
    }
    void* block = nullptr;
    int rc = zs_malloc(sizeof(DK_REPORT_REQUEST), &block);
    if (rc == 0 && block == nullptr) rc = ZS_ERR_NO_MEMORY;
    if (rc != 0) {
        zs_free(buffer);
        return rc;
    }
    DK_REPORT_REQUEST* request = static_cast<DK_REPORT_REQUEST*>(block);
    *request = {buffer, length, task_id, command, 0, g_sequence++};
    rc = zs_list_push(&g_client.queue, request);
    if (rc != 0) {
        free_request(request);
        return rc;
    }
    if (g_client.current == nullptr && zs_list_size(&g_client.queue) == 1) next_request(&g_client);
    return 0;
}

int dk_reporter_report_dl_stat(DK_TASK*) { return 0; }
int dk_reporter_report_dl_fail(DK_TASK*) { return 0; }
int dk_reporter_report_insert_res(DK_TASK*) { return 0; }
int dk_reporter_report_emb_dl_stat(DK_TASK*) { return 0; }
int dk_reporter_report_emb_dl_fail(DK_TASK*) { return 0; }

int dk_reporter_set_version_info(const char* ui_version, uint32_t length, int32_t product_id, int32_t partner_id) {
    dk_stat_file_set_partner_id(partner_id);
    char ui[64] = {};
    if (ui_version != nullptr) {
        const uint32_t taken = length < sizeof ui - 1 ? length : static_cast<uint32_t>(sizeof ui - 1);
        std::memcpy(ui, ui_version, strnlen(ui_version, taken));
    }
    char os[ZS_DEVICE_TEXT_SIZE] = {};
    int rc = zs_get_os_version(os, sizeof os);
    if (rc != 0) return rc;
    char text[64];
    zs_snprintf(text, sizeof text, "%d_%s@%s", product_id, ui, os);
    return zs_set_version(text);
}

int dk_reporter_register() {
    if (dk_is_running()) return -1;
    g_bundle = *dk_upper_layer();
    g_bundle.reporter = &kReporterOps;
    const int rc = dk_upper_layer_set(&g_bundle);
    if (rc != 0) return rc;
    dk_module* module = dk_modules_find("reporter");
    if (module == nullptr) return -1;
    module->start = dk_reporter_init;
    module->stop = dk_reporter_uninit;
    return 0;
}
