#include "p2p/dk_cdn_query.h"

#include <cstring>

#include "kernel/pipes/dk_http_format.h"
#include "platform/zs_digest.h"
#include "platform/zs_format.h"
#include "platform/zs_id.h"
#include "platform/zs_memory.h"
#include "platform/zs_network.h"
#include "platform/zs_settings.h"
#include "platform/zs_string.h"

namespace {

constexpr const char* kCommonRequest = "GET /getCdnresource_common?ver=2000&gcid=";
constexpr const char* kFlvRequest = "GET /getCdnresource_flv?&gcid=";
constexpr const char* kScriptOpen = "<script>";
constexpr const char* kScriptClose = "</script>";
constexpr const char* kIpMarker = "{ip:\"";
constexpr const char* kPortMarker = "\",port:";
constexpr const char* kPathMarker = ",path:\"";
constexpr const char* kEndMarker = "\"}";
constexpr const char* kParam1Marker = "{param1:";
constexpr const char* kParam2Marker = ",param2:";
// Shared with the service's CDN hosts, which check the key of every URL.
constexpr const char* kDefaultSignPrefix = "cdnsignkey";

// Read at start-up; kernel thread only afterwards.
char g_sign_prefix[ZS_SETTINGS_TEXT_SIZE] = "cdnsignkey";

// Where the entries of a reply go; user is read before every report so that
// a caller who cancels from inside its callback hears nothing more.
struct Sink {
    dk_cdn_query_callback callback;
    void* const* user;
    void report(const char* text, int32_t number) const {
        if (*user != nullptr) callback(0, *user, 0, 0, text, number);
    }
    void end() const {
        if (*user != nullptr) callback(0, *user, 0, 1, nullptr, 0);
    }
};

// Copies the text between from and to into out (room bytes) when it has at most max characters.
bool copy_between(const char* from, const char* to, uint32_t max, char* out) {
    const size_t n = static_cast<size_t>(to - from);
    if (n > max) return false;
    std::memcpy(out, from, n);
    out[n] = '\0';
    return true;
}

int32_t decimal_value(const char* text) {
    int32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + (*text - '0');
    return value;
}

int scan_common(const char* text, const Sink& sink) {
    const char* script_end = std::strstr(text, kScriptClose);
    if (std::strstr(text, kScriptOpen) == nullptr || script_end == nullptr) return DK_HUB_ERR_REPLY_TOO_LONG;
    const char* pos = text;
    for (;;) {
        const char* ip = std::strstr(pos, kIpMarker);
        if (ip == nullptr) break;
        const char* address_start = ip + std::strlen(kIpMarker);
        const char* port = std::strstr(address_start, kPortMarker);
        if (port == nullptr) break;
        const char* port_start = port + std::strlen(kPortMarker);
        const char* close = std::strstr(port_start, "}");
        if (close == nullptr || ip > script_end || port > script_end || close > script_end) break;
        char address[DK_CDN_HOST_MAX];
        char port_text[DK_CDN_PORT_MAX + 1];
        if (!copy_between(address_start, port, DK_CDN_HOST_MAX - 1, address) ||
            !copy_between(port_start, close, DK_CDN_PORT_MAX, port_text))
            break;
        sink.report(address, decimal_value(port_text));
        pos = close + 1;
    }
    sink.end();
    return 0;
}

int scan_flv(const char* text, const char* prefix, const Sink& sink) {
    const char* script_end = std::strstr(text, kScriptClose);
    if (std::strstr(text, kScriptOpen) == nullptr || script_end == nullptr) return DK_HUB_ERR_REPLY_TOO_LONG;
    const char* p1 = std::strstr(text, kParam1Marker);
    const char* p2 = p1 ? std::strstr(p1 + std::strlen(kParam1Marker), kParam2Marker) : nullptr;
    const char* p_end = p2 ? std::strstr(p2 + std::strlen(kParam2Marker), "}") : nullptr;
    if (p_end == nullptr) return DK_HUB_ERR_REPLY_TOO_LONG;
    // A longer parameter cannot be kept whole, and a cut one would sign wrongly.
    char param1[DK_CDN_PARAM_SIZE];
    char param2[DK_CDN_PARAM_SIZE];
    if (!copy_between(p1 + std::strlen(kParam1Marker), p2, DK_CDN_PARAM_SIZE - 1, param1) ||
        !copy_between(p2 + std::strlen(kParam2Marker), p_end, DK_CDN_PARAM_SIZE - 1, param2))
        return DK_HUB_ERR_REPLY_TOO_LONG;
    char key[33];
    dk_cdn_sign_key(prefix, param1, param2, key);
    const char* pos = text;
    for (;;) {
        const char* ip = std::strstr(pos, kIpMarker);
        if (ip == nullptr) break;
        const char* host_start = ip + std::strlen(kIpMarker);
        const char* port = std::strstr(host_start, kPortMarker);
        if (port == nullptr) break;
        const char* port_start = port + std::strlen(kPortMarker);
        const char* path = std::strstr(port_start, kPathMarker);
        if (path == nullptr) break;
        const char* path_start = path + std::strlen(kPathMarker);
        const char* end = std::strstr(path_start, kEndMarker);
        if (end == nullptr || ip > script_end || port > script_end || path > script_end || end > script_end) break;
        char host[DK_CDN_HOST_MAX];
        char port_text[DK_CDN_PORT_MAX + 1];
        char path_text[DK_CDN_PATH_MAX + 1];
        if (!copy_between(host_start, port, DK_CDN_HOST_MAX - 1, host) ||
            !copy_between(port_start, path, DK_CDN_PORT_MAX, port_text) ||
            !copy_between(path_start, end, DK_CDN_PATH_MAX, path_text))
            break;
        char url[DK_CDN_URL_SIZE];
        const int length = zs_snprintf(url, sizeof url, "http://%s%s?key=%s&key1=%s&\n", host, path_text, key, param2);
        sink.report(url, length);
        pos = end + std::strlen(kEndMarker);
    }
    sink.end();
    return 0;
}

int query(int32_t hub_type, int32_t sequence_kind, const uint8_t* gcid, dk_cdn_query_callback callback, void* user) {
    if (callback == nullptr || gcid == nullptr) return DK_HUB_ERR_BAD_CDN_ARGUMENT;
    DK_HUB_CLIENT* client = dk_hub_get_client(hub_type);
    if (client == nullptr) return -1;
    if (!dk_hub_host_configured(hub_type)) return DK_HUB_ERR_NOT_CONFIGURED;
    void* block = nullptr;
    int rc = zs_malloc(DK_CDN_REQUEST_SIZE, &block);
    if (rc != 0) return rc;
    char* request = static_cast<char*>(block);
    int32_t length = 0;
    rc = dk_cdn_build_request(hub_type, gcid, zs_get_network_type(), request, &length);
    if (rc != 0) {
        zs_free(block);
        return rc;
    }
    // The sequence is not on the wire; it only keeps the counters of all kinds alike.
    const uint32_t sequence = dk_hub_next_sequence(sequence_kind);
    return dk_hub_client_post(client, DK_HUB_CMD_CDN_QUERY, reinterpret_cast<uint8_t*>(request), length,
                              reinterpret_cast<dk_hub_any_callback>(callback), user, sequence);
}

// CDN manager: the head, then the body it announces, then the script.
void on_common_data(DK_HUB_CLIENT* client) {
    DK_HTTP_RESPONSE_HEADER header;
    std::memset(&header, 0, sizeof header);
    header.text = reinterpret_cast<char*>(client->recv_buffer);
    header.capacity = client->recv_capacity;
    header.length = client->recv_count;
    const int rc = dk_http_parse_response(&header);
    if (rc == DK_HTTP_HEADER_INCOMPLETE) {
        dk_hub_client_recv_more(client);
        return;
    }
    if (rc != 0) {
        dk_hub_client_fail(client, rc);
        return;
    }
    const uint64_t head_length = static_cast<uint64_t>(header.body - header.text);
    const uint64_t wanted = head_length + (header.has_content_length ? header.content_length : 0);
    if (client->recv_count < wanted) {
        dk_hub_client_recv_more(client);
        return;
    }
    DK_HUB_REQUEST* request = client->current;
    if (request->user != nullptr) {
        const Sink sink{reinterpret_cast<dk_cdn_query_callback>(request->callback), &request->user};
        if (scan_common(reinterpret_cast<const char*>(client->recv_buffer), sink) != 0) {
            dk_hub_client_fail(client, DK_HUB_ERR_REPLY_TOO_LONG);
            return;
        }
    }
    dk_hub_client_complete(client);
}

// Built-in CDN host: complete once both script tags are in.
void on_flv_data(DK_HUB_CLIENT* client) {
    const char* text = reinterpret_cast<const char*>(client->recv_buffer);
    if (std::strstr(text, kScriptOpen) == nullptr || std::strstr(text, kScriptClose) == nullptr) {
        dk_hub_client_recv_more(client);
        return;
    }
    DK_HUB_REQUEST* request = client->current;
    if (request->user != nullptr) {
        const Sink sink{reinterpret_cast<dk_cdn_query_callback>(request->callback), &request->user};
        const int rc = scan_flv(text, g_sign_prefix, sink);
        if (rc != 0) {
            dk_hub_client_fail(client, rc);
            return;
        }
    }
    dk_hub_client_complete(client);
}

}  // namespace

int dk_cdn_read_settings() {
    zs_strncpy(g_sign_prefix, kDefaultSignPrefix, sizeof g_sign_prefix);
    return zs_settings_get_str(DK_CDN_KEY_SIGN_PREFIX, g_sign_prefix);
}

int dk_cdn_build_request(int32_t hub_type, const uint8_t gcid[20], uint32_t network_type, char* out,
                         int32_t* out_length) {
    if (gcid == nullptr || out == nullptr || out_length == nullptr) return DK_HUB_ERR_BAD_CDN_ARGUMENT;
    const char* line = hub_type == DK_HUB_TYPE_CDN_MANAGER ? kCommonRequest : kFlvRequest;
    const DK_HUB_HOST* host = dk_hub_get_host(hub_type);
    if (host == nullptr ||
        (hub_type != DK_HUB_TYPE_CDN_MANAGER && hub_type != DK_HUB_TYPE_CDN_HOST_1 && hub_type != DK_HUB_TYPE_CDN_HOST_2))
        return -1;
    char hex[ZS_CID_HEX_SIZE + 1];
    zs_str2hex(gcid, ZS_CID_SIZE, hex, ZS_CID_HEX_SIZE);
    hex[ZS_CID_HEX_SIZE] = '\0';
    const uint32_t port = static_cast<uint32_t>(host->port);
    int written;
    if (network_type & DK_HUB_NETWORK_WAP)
        written = zs_snprintf(out, DK_CDN_REQUEST_SIZE,
                              "%s%s HTTP/1.1\r\nX-Online-Host: %s:%u\r\nConnection: Close\r\nAccept: */*\r\n\r\n", line,
                              hex, host->host, port);
    else
        written = zs_snprintf(out, DK_CDN_REQUEST_SIZE,
                              "%s%s HTTP/1.1\r\nHost: %s:%u\r\nUser-Agent: Mozilla/4.0\r\nConnection: Keep-Alive\r\n"
                              "Accept: */*\r\n\r\n",
                              line, hex, host->host, port);
    if (written <= 0 || written >= DK_CDN_REQUEST_SIZE - 1) return -1;
    *out_length = written;
    return 0;
}

int dk_res_query_cdn_common(int32_t /*kind*/, const uint8_t gcid[20], uint32_t /*reserved1*/,
                            uint32_t /*reserved2*/, dk_cdn_query_callback callback, void* user) {
    return query(DK_HUB_TYPE_CDN_MANAGER, DK_HUB_SEQ_CDN_MANAGER, gcid, callback, user);
}

int dk_res_query_cdn_flv(int32_t /*kind*/, const uint8_t gcid[20], uint32_t /*reserved1*/, uint32_t /*reserved2*/,
                         dk_cdn_query_callback callback, void* user) {
    return query(DK_HUB_TYPE_CDN_HOST_1, DK_HUB_SEQ_CDN_HOST_1, gcid, callback, user);
}

int dk_res_query_cdn_flv2(int32_t /*kind*/, const uint8_t gcid[20], uint32_t /*reserved1*/, uint32_t /*reserved2*/,
                          dk_cdn_query_callback callback, void* user) {
    return query(DK_HUB_TYPE_CDN_HOST_2, DK_HUB_SEQ_CDN_HOST_2, gcid, callback, user);
}

int dk_cdn_sign_key(const char* prefix, const char* param1, const char* param2, char out[33]) {
    if (prefix == nullptr || param1 == nullptr || param2 == nullptr || out == nullptr) return -1;
    zs_md5_ctx md5;
    uint8_t digest[16];
    zs_md5_init(&md5);
    zs_md5_update(&md5, reinterpret_cast<const uint8_t*>(prefix), static_cast<uint32_t>(std::strlen(prefix)));
    zs_md5_update(&md5, reinterpret_cast<const uint8_t*>(param1), static_cast<uint32_t>(std::strlen(param1)));
    zs_md5_update(&md5, reinterpret_cast<const uint8_t*>(param2), static_cast<uint32_t>(std::strlen(param2)));
    zs_md5_final(&md5, digest);
    zs_str2hex(digest, sizeof digest, out, 32);
    for (int i = 0; i < 32; ++i)
        if (out[i] >= 'A' && out[i] <= 'F') out[i] = static_cast<char>(out[i] - 'A' + 'a');
    out[32] = '\0';
    return 0;
}

int dk_cdn_scan_common_reply(const char* text, dk_cdn_query_callback callback, void* user) {
    if (text == nullptr || callback == nullptr) return DK_HUB_ERR_BAD_CDN_ARGUMENT;
    void* const slot = user;
    return scan_common(text, Sink{callback, &slot});
}

int dk_cdn_scan_flv_reply(const char* text, const char* sign_prefix, dk_cdn_query_callback callback, void* user) {
    if (text == nullptr || sign_prefix == nullptr || callback == nullptr) return DK_HUB_ERR_BAD_CDN_ARGUMENT;
    void* const slot = user;
    return scan_flv(text, sign_prefix, Sink{callback, &slot});
}

void dk_cdn_on_data(DK_HUB_CLIENT* client, uint32_t /*bytes*/) {
    // The text ends at the bytes received, whatever the buffer held before.
    client->recv_buffer[client->recv_count] = '\0';
    if (client->hub_type == DK_HUB_TYPE_CDN_MANAGER) on_common_data(client);
    else on_flv_data(client);
}

void dk_cdn_report_given_up(DK_HUB_REQUEST* request) {
    if (request == nullptr || request->user == nullptr || request->callback == nullptr) return;
    reinterpret_cast<dk_cdn_query_callback>(request->callback)(DK_HUB_ERR_CDN_GIVEN_UP, request->user,
                                                               DK_CDN_GIVEN_UP_FLAG, 1, nullptr, 0);
}
