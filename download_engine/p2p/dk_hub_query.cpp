#include "p2p/dk_hub_query.h"

#include <cstring>

#include "p2p/dk_p2p_cmd.h"
#include "platform/zs_codec.h"
#include "platform/zs_identity.h"
#include "platform/zs_local_addr.h"
#include "platform/zs_memory.h"
#include "platform/zs_network.h"
#include "platform/zs_platform.h"
#include "platform/zs_result.h"

namespace {

constexpr const char* kPlaceholderUrl = "http://127.0.0.1";
constexpr int32_t kIdLen = 20;
constexpr int32_t kPartnerLen = 8;
constexpr int32_t kShubFixed = 60;     // body bytes of a shub query besides its strings
constexpr int32_t kPhubFixed = 62;
constexpr int32_t kTrackerFixed = 71;
constexpr int32_t kCipherRoom = 16;    // the encryption may add one block

// Kernel thread only.
uint16_t g_tcp_port = 0;
uint16_t g_udp_port = 0;

// Writes fields one after the other; the first codec error sticks.
struct Writer {
    uint8_t* cursor;
    int32_t count;
    int rc = 0;
    void i8(uint8_t v) { if (rc == 0) rc = zs_set_int8(&cursor, &count, static_cast<int8_t>(v)); }
    void i16(uint16_t v) { if (rc == 0) rc = zs_set_int16(&cursor, &count, static_cast<int16_t>(v)); }
    void i32(uint32_t v) { if (rc == 0) rc = zs_set_int32(&cursor, &count, static_cast<int32_t>(v)); }
    void i64(uint64_t v) { if (rc == 0) rc = zs_set_int64(&cursor, &count, static_cast<int64_t>(v)); }
    void raw(const void* data, int32_t length) {
        if (rc == 0 && length > 0) rc = zs_set_bytes(&cursor, &count, data, length);
    }
    void str(const void* data, int32_t length) { i32(static_cast<uint32_t>(length)); raw(data, length); }
};

// Reads fields one after the other; the first codec error sticks.
struct Reader {
    uint8_t* cursor;
    int32_t count;
    int rc = 0;
    Reader(const uint8_t* data, int32_t length) : cursor(const_cast<uint8_t*>(data)), count(length) {}
    uint8_t u8() { int8_t v = 0; if (rc == 0) rc = zs_get_int8(&cursor, &count, &v); return static_cast<uint8_t>(v); }
    uint16_t u16() { int16_t v = 0; if (rc == 0) rc = zs_get_int16(&cursor, &count, &v); return static_cast<uint16_t>(v); }
    int32_t i32() { int32_t v = 0; if (rc == 0) rc = zs_get_int32(&cursor, &count, &v); return v; }
    int64_t i64() { int64_t v = 0; if (rc == 0) rc = zs_get_int64(&cursor, &count, &v); return v; }
    // Skips length bytes and gives where they start; null when they are not all there.
    const uint8_t* take(int64_t length) {
        if (rc != 0 || length < 0 || length > count) { rc = DK_HUB_ERR_MALFORMED_REPLY; return nullptr; }
        const uint8_t* at = cursor;
        cursor += length;
        count -= static_cast<int32_t>(length);
        return at;
    }
    // A string field whose length must be one of the allowed ones (-1: any up to max).
    const uint8_t* str(int32_t* out_length, int32_t allowed_a, int32_t allowed_b, int32_t max) {
        const int32_t length = i32();
        if (rc != 0) return nullptr;
        const bool ok = allowed_a < 0 ? (length >= 0 && length <= max) : (length == allowed_a || length == allowed_b);
        if (!ok) { rc = DK_HUB_ERR_MALFORMED_REPLY; return nullptr; }
        *out_length = length;
        return take(length);
    }
    int result() const { return rc == 0 ? 0 : DK_HUB_ERR_MALFORMED_REPLY; }
};

bool wap_network() { return (zs_get_network_type() & DK_HUB_NETWORK_WAP) != 0; }

// Values every query carries.
struct Identity {
    char peer_id[ZS_PEERID_LEN + 1];
    uint8_t partner[kPartnerLen];
    uint32_t local_ip;
    uint8_t ip_kind;
};

void get_identity(Identity* id) {
    std::memset(id, 0, sizeof *id);
    zs_get_peerid(id->peer_id, sizeof id->peer_id);
    char text[kPartnerLen + 1] = {};
    zs_get_partner_id(text, sizeof text);
    std::memcpy(id->partner, text, std::strlen(text));  // zero-filled to 8 bytes
    id->local_ip = zs_get_local_ip();
    id->ip_kind = zs_get_ip_kind();
}

int32_t text_length(const char* text) { return static_cast<int32_t>(std::strlen(text)); }

// The shub query of either form. key/key_length: the gcid or text of a query
// by content, the URL of one by URL.
struct ShubFields {
    uint8_t flags;
    const void* key;
    int32_t key_length;
    const uint8_t* cid;  // null for a query by URL
    uint64_t file_size;
    const char* origin;
    int32_t max_resources;
    uint8_t bonus;
    int32_t query_count;
    uint8_t tail_byte;
    const char* referrer;
};

int32_t shub_body_length(const ShubFields& f) {
    return kShubFixed + f.key_length + (f.cid ? kIdLen : 0) + text_length(f.origin) + ZS_PEERID_LEN +
           text_length(f.referrer) + kPartnerLen;
}

void put_v54_head(Writer* w, uint32_t sequence, int32_t body_length, int16_t command) {
    DK_HUB_CMD_HEADER h = {DK_HUB_VERSION_SHUB, sequence, body_length, 0, 0, command};
    if (w->rc == 0) w->rc = dk_hub_set_header(&w->cursor, &w->count, DK_HUB_VERSION_SHUB, &h);
}

void put_v65_head(Writer* w, uint32_t sequence, int32_t body_length, uint8_t command) {
    DK_HUB_CMD_HEADER h = {DK_HUB_VERSION_PEER, sequence, body_length, 0, 0, command};
    if (w->rc == 0) w->rc = dk_hub_set_header(&w->cursor, &w->count, DK_HUB_VERSION_PEER, &h);
}

int encode_shub(uint8_t* out, int32_t room, uint32_t sequence, const ShubFields& f) {
    Identity id;
    get_identity(&id);
    Writer w{out, room};
    put_v54_head(&w, sequence, shub_body_length(f), DK_HUB_CMD_SHUB_QUERY);
    w.i8(f.flags);
    w.str(f.key, f.key_length);
    if (f.cid) w.str(f.cid, kIdLen);
    else w.i32(0);
    w.i64(f.file_size);
    w.str(f.origin, text_length(f.origin));
    w.i32(static_cast<uint32_t>(f.max_resources));
    w.i8(f.bonus);
    w.str(id.peer_id, ZS_PEERID_LEN);
    w.i32(id.local_ip);
    w.i8(id.ip_kind);
    w.i32(static_cast<uint32_t>(f.query_count));
    w.i8(f.tail_byte);
    w.str(f.referrer, text_length(f.referrer));
    w.str(id.partner, kPartnerLen);
    w.i32(static_cast<uint32_t>(zs_get_product_flag()));
    return w.rc;
}

struct PhubFields {
    const uint8_t* cid;
    const uint8_t* gcid;
    uint64_t file_size;
    uint8_t bonus;
    uint8_t access_code;
};

int32_t phub_body_length() { return kPhubFixed + ZS_PEERID_LEN + 2 * kIdLen + kPartnerLen; }

int encode_phub(uint8_t* out, int32_t room, uint32_t sequence, const PhubFields& f) {
    Identity id;
    get_identity(&id);
    Writer w{out, room};
    put_v65_head(&w, sequence, phub_body_length(), DK_HUB_CMD_PHUB_QUERY);
    w.str(id.peer_id, ZS_PEERID_LEN);
    w.str(f.cid, kIdLen);
    w.i64(f.file_size);
    w.str(f.gcid, kIdLen);
    w.i32(id.ip_kind);
    w.i32(id.local_ip);
    w.i32(0);
    w.i8(f.bonus);
    w.i8(wap_network() ? 7 : f.access_code);
    w.i32(0);
    w.i32(0);
    w.i32(static_cast<uint32_t>(dk_p2p_get_client_code()));
    w.i32(0);
    w.i16(0);
    w.i8(1);
    w.str(id.partner, kPartnerLen);
    w.i32(static_cast<uint32_t>(zs_get_product_flag()));
    return w.rc;
}

struct TrackerFields {
    int32_t tracker_value;
    const uint8_t* gcid;
    uint64_t file_size;
    uint8_t max_peers;
    uint32_t extra_ip;
    uint16_t extra_port;
};

int32_t tracker_body_length() { return kTrackerFixed + kIdLen + ZS_PEERID_LEN + kPartnerLen; }

int encode_tracker(uint8_t* out, int32_t room, uint32_t sequence, const TrackerFields& f) {
    Identity id;
    get_identity(&id);
    Writer w{out, room};
    put_v65_head(&w, sequence, tracker_body_length(), DK_HUB_CMD_TRACKER_QUERY);
    w.i32(static_cast<uint32_t>(f.tracker_value));
    w.i8(1);
    w.str(f.gcid, kIdLen);
    w.i64(f.file_size);
    w.str(id.peer_id, ZS_PEERID_LEN);
    w.i32(id.local_ip);
    w.i16(g_tcp_port);
    w.i8(f.max_peers);
    w.i32(0);
    w.i8(0);
    w.i64(0);
    w.i32(id.ip_kind);
    w.i32(0);
    w.i32(f.extra_ip);
    w.i16(f.extra_port);
    w.i32(static_cast<uint32_t>(dk_p2p_get_client_code()));
    w.i16(g_udp_port);
    w.i8(1);
    w.str(id.partner, kPartnerLen);
    w.i32(static_cast<uint32_t>(zs_get_product_flag()));
    return w.rc;
}

// A plain command in a buffer of its own (with room for the encryption).
template <typename Encode>
int build_plain(int32_t body_length, Encode encode, uint8_t** out_command, int32_t* out_length) {
    if (out_command == nullptr || out_length == nullptr) return -1;
    const int32_t length = DK_HUB_HEAD_LEN + body_length;
    void* block = nullptr;
    if (zs_malloc(static_cast<uint32_t>(length + kCipherRoom), &block) != 0) return -1;
    std::memset(block, 0, static_cast<size_t>(length + kCipherRoom));
    const int rc = encode(static_cast<uint8_t*>(block), length);
    if (rc != 0) {
        zs_free(block);
        return rc;
    }
    *out_command = static_cast<uint8_t*>(block);
    *out_length = length;
    return 0;
}

// Builds the whole message for a hub type (POST head and encrypted command)
// and queues it on the hub's client.
template <typename Encode>
int send_query(int32_t hub_type, int32_t command, uint32_t sequence, int32_t body_length, Encode encode,
               dk_hub_any_callback callback, void* user) {
    const DK_HUB_HOST* host = dk_hub_get_host(hub_type);
    DK_HUB_CLIENT* client = dk_hub_get_client(hub_type);
    if (host == nullptr || client == nullptr) return -1;
    if (host->host[0] == '\0') return DK_HUB_ERR_NOT_CONFIGURED;
    uint8_t* message = nullptr;
    int32_t head_length = 0;
    int rc = dk_hub_begin_message(host->host, host->port, zs_get_network_type(), body_length, &message, &head_length);
    if (rc != 0) return rc == ZS_ERR_NO_MEMORY ? -1 : rc;
    const int32_t command_length = DK_HUB_HEAD_LEN + body_length;
    int32_t length = 0;
    rc = encode(message + head_length, command_length);
    if (rc == 0) rc = dk_hub_finish_message(message, head_length, command_length, &length);
    if (rc != 0) {
        zs_free(message);
        return rc == ZS_ERR_NO_MEMORY ? -1 : rc;
    }
    return dk_hub_client_post(client, command, message, length, callback, user, sequence);
}

bool shub_cid_fields(const uint8_t* cid, uint64_t file_size, int32_t has_gcid, const void* gcid_or_text,
                     int32_t mode, int32_t max_resources, uint8_t bonus, int32_t query_count, uint8_t tail_byte,
                     ShubFields* f) {
    if (cid == nullptr || gcid_or_text == nullptr) return false;
    int32_t key_length = kIdLen;
    if (!has_gcid) {
        key_length = static_cast<int32_t>(strnlen(static_cast<const char*>(gcid_or_text), DK_HUB_QUERY_TEXT_MAX + 1));
        if (key_length > DK_HUB_QUERY_TEXT_MAX) return false;
    }
    uint8_t flags = 1;
    if (has_gcid) flags |= 4;
    if (mode == 0) flags |= 2;
    *f = {flags, gcid_or_text, key_length, cid, file_size, kPlaceholderUrl, max_resources, bonus, query_count,
          tail_byte, kPlaceholderUrl};
    return true;
}

bool shub_url_fields(const char* url, const char* referrer, int32_t mode, int32_t max_resources, uint8_t bonus,
                     int32_t query_count, ShubFields* f) {
    if (url == nullptr || referrer == nullptr) return false;
    const int32_t url_length = static_cast<int32_t>(strnlen(url, DK_HUB_URL_MAX + 1));
    if (url_length > DK_HUB_URL_MAX || strnlen(referrer, DK_HUB_URL_MAX + 1) > DK_HUB_URL_MAX) return false;
    *f = {static_cast<uint8_t>(mode == 0 ? 2 : 0), url, url_length, nullptr, 0, url, max_resources, bonus,
          query_count, 0, referrer};
    return true;
}

// ---- Replies ----

template <typename Callback>
Callback callback_of(const DK_HUB_REQUEST* request) {
    return reinterpret_cast<Callback>(request->callback);
}

bool sequence_matches(const DK_HUB_CMD_HEADER& header, const DK_HUB_REQUEST* request) {
    return request != nullptr && header.sequence == request->sequence;
}

// Peers of a WAP-gateway network are reachable only through a relay.
bool peer_reportable(const DK_HUB_PEER& peer) {
    return !wap_network() || (peer.capability & DK_HUB_CAP_WAP_MASK) == DK_HUB_CAP_WAP_WANTED;
}

int on_shub_reply(DK_HUB_REQUEST* request, uint8_t* reply, int32_t length) {
    if (request == nullptr || request->user == nullptr) return 0;
    DK_SHUB_REPLY r;
    int rc = dk_hub_parse_shub_reply(reply, length, &r);
    if (rc == 0 && !sequence_matches(r.header, request)) rc = DK_HUB_ERR_MALFORMED_REPLY;
    if (rc != 0) {
        dk_hub_query_report_failure(request, rc);
        return rc;
    }
    if (r.result == 0) {
        callback_of<dk_shub_query_callback>(request)(request->user, 0, 1, 0, 0, nullptr, nullptr, 0, nullptr, 0, 0,
                                                      0, "", 0);
        return 0;
    }
    const uint8_t* cursor = r.origins;
    int32_t left = r.origin_bytes;
    dk_hub_server_res_callback report = dk_res_query_server_res_callback();
    for (int32_t i = 0; i < r.origin_count; ++i) {
        DK_SHUB_ORIGIN origin;
        rc = dk_hub_next_shub_origin(&cursor, &left, &origin);
        if (rc != 0) {
            dk_hub_query_report_failure(request, rc);
            return rc;
        }
        if (std::memchr(origin.url, 0, static_cast<size_t>(origin.url_length)) != nullptr) continue;
        if (report == nullptr || request->user == nullptr) continue;
        // The receivers take NUL-terminated texts and may edit them in place.
        char url[DK_HUB_URL_MAX + 1];
        char referrer[DK_HUB_URL_MAX + 1];
        std::memcpy(url, origin.url, static_cast<size_t>(origin.url_length));
        url[origin.url_length] = '\0';
        std::memcpy(referrer, origin.referrer, static_cast<size_t>(origin.referrer_length));
        referrer[origin.referrer_length] = '\0';
        report(request->user, url, origin.url_length, referrer, origin.referrer_length, 0, origin.source_kind);
    }
    if (request->user == nullptr) return 0;
    const uint64_t size = static_cast<uint64_t>(r.file_size);
    callback_of<dk_shub_query_callback>(request)(
        request->user, 0, 0, static_cast<uint32_t>(size), static_cast<uint32_t>(size >> 32), r.cid, r.gcid, r.level,
        r.hashes, r.hash_length, r.block_size, r.extra_byte, r.suffix, r.control_value);
    return 0;
}

void report_peer(const DK_HUB_REQUEST* request, const DK_HUB_PEER& peer, const uint8_t* gcid, uint64_t size,
                 uint8_t source_kind) {
    dk_hub_peer_res_callback report = dk_res_query_peer_res_callback();
    if (report == nullptr || request->user == nullptr || !peer_reportable(peer)) return;
    report(request->user, peer.peer_id, gcid, static_cast<uint32_t>(size), static_cast<uint32_t>(size >> 32),
           static_cast<uint8_t>(peer.capability), peer.ip, peer.tcp_port, peer.udp_port, peer.level, source_kind);
}

int on_peer_reply(DK_HUB_REQUEST* request, uint8_t* reply, int32_t length, int32_t source_kind) {
    if (request == nullptr || request->user == nullptr) return 0;
    DK_PHUB_REPLY r;
    int rc = dk_hub_parse_phub_reply(reply, length, &r);
    if (rc == 0 && !sequence_matches(r.header, request)) rc = DK_HUB_ERR_MALFORMED_REPLY;
    const uint8_t* cursor = r.peers;
    int32_t left = r.peer_bytes;
    for (int32_t i = 0; rc == 0 && i < r.peer_count; ++i) {
        DK_HUB_PEER peer;
        rc = dk_hub_next_phub_peer(&cursor, &left, &peer);
        if (rc == 0) report_peer(request, peer, r.gcid, static_cast<uint64_t>(r.file_size),
                                 static_cast<uint8_t>(source_kind));
    }
    if (rc != 0) {
        dk_hub_query_report_failure(request, rc);
        return rc;
    }
    if (request->user != nullptr)
        callback_of<dk_phub_query_callback>(request)(request->user, 0, r.result, DK_HUB_PEER_VALUE);
    return 0;
}

int on_tracker_reply(DK_HUB_REQUEST* request, uint8_t* reply, int32_t length) {
    if (request == nullptr || request->user == nullptr) return 0;
    DK_TRACKER_REPLY r;
    int rc = dk_hub_parse_tracker_reply(reply, length, &r);
    if (rc == 0 && !sequence_matches(r.header, request)) rc = DK_HUB_ERR_MALFORMED_REPLY;
    // The count is a wire value until the parse has found all its entries.
    const uint8_t* cursor = r.peers;
    int32_t left = rc == 0 ? r.peer_count * DK_HUB_TRACKER_ENTRY_LEN : 0;
    for (int32_t i = 0; rc == 0 && i < r.peer_count; ++i) {
        DK_HUB_PEER peer;
        rc = dk_hub_next_tracker_peer(&cursor, &left, &peer);
        // Tracker peers carry no gcid of their own: the receiver uses its task's.
        if (rc == 0) report_peer(request, peer, nullptr, UINT64_MAX, 0);
    }
    if (rc != 0) {
        dk_hub_query_report_failure(request, rc);
        return rc;
    }
    if (request->user != nullptr)
        callback_of<dk_tracker_query_callback>(request)(request->user, 0, r.result, DK_HUB_PEER_VALUE,
                                                        r.tracker_value);
    return 0;
}

}  // namespace

void dk_hub_query_set_local_ports(uint16_t tcp_port, uint16_t udp_port) {
    g_tcp_port = tcp_port;
    g_udp_port = udp_port;
}

int dk_hub_build_shub_by_cid(uint32_t sequence, const uint8_t cid[20], uint64_t file_size, int32_t has_gcid,
                             const void* gcid_or_text, int32_t mode, int32_t max_resources, uint8_t bonus,
                             int32_t query_count, uint8_t tail_byte, uint8_t** out_command, int32_t* out_length) {
    ShubFields f;
    if (!shub_cid_fields(cid, file_size, has_gcid, gcid_or_text, mode, max_resources, bonus, query_count, tail_byte,
                         &f))
        return -1;
    return build_plain(shub_body_length(f), [&](uint8_t* out, int32_t room) { return encode_shub(out, room, sequence, f); },
                       out_command, out_length);
}

int dk_hub_build_shub_by_url(uint32_t sequence, const char* url, const char* referrer, int32_t mode,
                             int32_t max_resources, uint8_t bonus, int32_t query_count, uint8_t** out_command,
                             int32_t* out_length) {
    ShubFields f;
    if (!shub_url_fields(url, referrer, mode, max_resources, bonus, query_count, &f)) return -1;
    return build_plain(shub_body_length(f), [&](uint8_t* out, int32_t room) { return encode_shub(out, room, sequence, f); },
                       out_command, out_length);
}

int dk_hub_build_phub(uint32_t sequence, const uint8_t cid[20], const uint8_t gcid[20], uint64_t file_size,
                      uint8_t bonus, uint8_t access_code, uint8_t** out_command, int32_t* out_length) {
    if (cid == nullptr || gcid == nullptr) return -1;
    const PhubFields f{cid, gcid, file_size, bonus, access_code};
    return build_plain(phub_body_length(), [&](uint8_t* out, int32_t room) { return encode_phub(out, room, sequence, f); },
                       out_command, out_length);
}

int dk_hub_build_tracker(uint32_t sequence, int32_t tracker_value, const uint8_t gcid[20], uint64_t file_size,
                         uint8_t max_peers, uint32_t extra_ip, uint16_t extra_port, uint8_t** out_command,
                         int32_t* out_length) {
    if (gcid == nullptr) return -1;
    const TrackerFields f{tracker_value, gcid, file_size, max_peers, extra_ip, extra_port};
    return build_plain(tracker_body_length(),
                       [&](uint8_t* out, int32_t room) { return encode_tracker(out, room, sequence, f); },
                       out_command, out_length);
}

int dk_res_query_shub_by_cid(void* user, dk_shub_query_callback callback, const uint8_t cid[20], uint64_t file_size,
                             int32_t has_gcid, const void* gcid_or_text, int32_t mode, int32_t max_resources,
                             uint8_t bonus, int32_t query_count, uint8_t tail_byte) {
    ShubFields f;
    if (callback == nullptr ||
        !shub_cid_fields(cid, file_size, has_gcid, gcid_or_text, mode, max_resources, bonus, query_count, tail_byte,
                         &f))
        return -1;
    const uint32_t sequence = dk_hub_next_sequence(DK_HUB_SEQ_SHUB);
    return send_query(DK_HUB_TYPE_SHUB, DK_HUB_CMD_SHUB_QUERY, sequence, shub_body_length(f),
                      [&](uint8_t* out, int32_t room) { return encode_shub(out, room, sequence, f); },
                      reinterpret_cast<dk_hub_any_callback>(callback), user);
}

int dk_res_query_shub_by_url(void* user, dk_shub_query_callback callback, const char* url, const char* referrer,
                             int32_t mode, int32_t max_resources, uint8_t bonus, int32_t query_count) {
    ShubFields f;
    if (callback == nullptr || !shub_url_fields(url, referrer, mode, max_resources, bonus, query_count, &f)) return -1;
    const uint32_t sequence = dk_hub_next_sequence(DK_HUB_SEQ_SHUB);
    return send_query(DK_HUB_TYPE_SHUB, DK_HUB_CMD_SHUB_QUERY, sequence, shub_body_length(f),
                      [&](uint8_t* out, int32_t room) { return encode_shub(out, room, sequence, f); },
                      reinterpret_cast<dk_hub_any_callback>(callback), user);
}

int dk_res_query_phub(void* user, dk_phub_query_callback callback, const uint8_t cid[20], const uint8_t gcid[20],
                      uint64_t file_size, uint8_t bonus, uint8_t access_code) {
    if (callback == nullptr || cid == nullptr || gcid == nullptr) return -1;
    const PhubFields f{cid, gcid, file_size, bonus, access_code};
    const uint32_t sequence = dk_hub_next_sequence(DK_HUB_SEQ_PHUB);
    return send_query(DK_HUB_TYPE_PHUB, DK_HUB_CMD_PHUB_QUERY, sequence, phub_body_length(),
                      [&](uint8_t* out, int32_t room) { return encode_phub(out, room, sequence, f); },
                      reinterpret_cast<dk_hub_any_callback>(callback), user);
}

int dk_res_query_tracker(void* user, dk_tracker_query_callback callback, int32_t tracker_value,
                         const uint8_t gcid[20], uint64_t file_size, uint8_t max_peers, uint8_t /*bonus*/,
                         uint32_t extra_ip, uint16_t extra_port) {
    if (callback == nullptr || gcid == nullptr) return -1;
    const TrackerFields f{tracker_value, gcid, file_size, max_peers, extra_ip, extra_port};
    const uint32_t sequence = dk_hub_next_sequence(DK_HUB_SEQ_TRACKER);
    return send_query(DK_HUB_TYPE_TRACKER, DK_HUB_CMD_TRACKER_QUERY, sequence, tracker_body_length(),
                      [&](uint8_t* out, int32_t room) { return encode_tracker(out, room, sequence, f); },
                      reinterpret_cast<dk_hub_any_callback>(callback), user);
}

int dk_hub_parse_shub_reply(const uint8_t* reply, int32_t length, DK_SHUB_REPLY* out) {
    if (reply == nullptr || out == nullptr) return DK_HUB_ERR_MALFORMED_REPLY;
    std::memset(out, 0, sizeof *out);
    Reader r(reply, length);
    if (dk_hub_get_header(&r.cursor, &r.count, DK_HUB_VERSION_SHUB, &out->header) != 0) return DK_HUB_ERR_MALFORMED_REPLY;
    out->result = r.u8();
    if (r.rc == 0 && out->result == 0) {
        // The hub knows nothing of the file: one word, a second one when the first is 1, and nothing more.
        if (r.i32() == 1) r.i32();
        if (r.rc == 0 && r.count != 0) return DK_HUB_ERR_MALFORMED_REPLY;
        return r.result();
    }
    int32_t n = 0;
    out->file_size = r.i64();
    const uint8_t* cid = r.str(&n, 0, kIdLen, 0);
    if (n == kIdLen) out->cid = cid;
    r.i64();
    out->origin_count = r.i32();
    if (r.rc == 0 && out->origin_count < 0) return DK_HUB_ERR_MALFORMED_REPLY;
    out->origins = r.cursor;
    for (int32_t i = 0; r.rc == 0 && i < out->origin_count; ++i) r.take(r.i32());
    out->origin_bytes = static_cast<int32_t>(r.cursor - out->origins);
    r.u8();
    const uint8_t* gcid = r.str(&n, 0, kIdLen, 0);
    if (n == kIdLen) out->gcid = gcid;
    out->block_size = r.i32();
    out->level = r.i32();
    r.u8();
    const uint8_t* hashes = r.str(&out->hash_length, -1, -1, length);
    if (out->hash_length > 0) out->hashes = hashes;
    r.take(4);
    for (int i = 0; i < 5; ++i) {
        const int32_t v = r.i32();
        if (i == 1) out->control_value = v;
    }
    r.u8();
    r.i32();
    for (int i = 0; i < 5; ++i) {
        const uint8_t v = r.u8();
        if (i == 1) out->extra_byte = v;
    }
    const uint8_t* suffix = r.str(&n, -1, -1, DK_HUB_SUFFIX_MAX);
    if (r.rc == 0) std::memcpy(out->suffix, suffix, static_cast<size_t>(n));
    r.i32();
    r.u8();
    r.u8();
    return r.result();
}

int dk_hub_next_shub_origin(const uint8_t** cursor, int32_t* left, DK_SHUB_ORIGIN* out) {
    if (cursor == nullptr || left == nullptr || out == nullptr) return DK_HUB_ERR_MALFORMED_REPLY;
    Reader list(*cursor, *left);
    const int32_t entry_length = list.i32();
    const uint8_t* entry = list.take(entry_length);
    if (list.rc != 0) return DK_HUB_ERR_MALFORMED_REPLY;
    Reader e(entry, entry_length);
    out->url = reinterpret_cast<const char*>(e.str(&out->url_length, -1, -1, DK_HUB_URL_MAX));
    out->referrer = reinterpret_cast<const char*>(e.str(&out->referrer_length, -1, -1, DK_HUB_URL_MAX));
    e.take(22);  // ten fields this engine does not use
    out->source_kind = e.u8();
    if (e.rc != 0) return DK_HUB_ERR_MALFORMED_REPLY;
    *cursor = list.cursor;
    *left = list.count;
    return 0;
}

int dk_hub_parse_phub_reply(const uint8_t* reply, int32_t length, DK_PHUB_REPLY* out) {
    if (reply == nullptr || out == nullptr) return DK_HUB_ERR_MALFORMED_REPLY;
    std::memset(out, 0, sizeof *out);
    Reader r(reply, length);
    if (dk_hub_get_header(&r.cursor, &r.count, DK_HUB_VERSION_PEER, &out->header) != 0) return DK_HUB_ERR_MALFORMED_REPLY;
    out->result = r.u8();
    if (r.rc == 0 && out->result != 0) return r.count == 0 ? 0 : DK_HUB_ERR_MALFORMED_REPLY;
    int32_t n = 0;
    const uint8_t* cid = r.str(&n, 0, kIdLen, 0);
    if (n == kIdLen) out->cid = cid;
    out->file_size = r.i64();
    out->gcid = r.str(&n, kIdLen, kIdLen, 0);
    r.u8();
    out->peer_count = r.i32();
    if (r.rc == 0 && out->peer_count < 0) return DK_HUB_ERR_MALFORMED_REPLY;
    out->peers = r.cursor;
    for (int32_t i = 0; r.rc == 0 && i < out->peer_count; ++i) r.take(r.i32());
    out->peer_bytes = static_cast<int32_t>(r.cursor - out->peers);
    r.i32();
    r.u16();
    return r.result();
}

int dk_hub_next_phub_peer(const uint8_t** cursor, int32_t* left, DK_HUB_PEER* out) {
    if (cursor == nullptr || left == nullptr || out == nullptr) return DK_HUB_ERR_MALFORMED_REPLY;
    std::memset(out, 0, sizeof *out);
    Reader list(*cursor, *left);
    const int32_t entry_length = list.i32();
    const uint8_t* entry = list.take(entry_length);
    if (list.rc != 0) return DK_HUB_ERR_MALFORMED_REPLY;
    Reader e(entry, entry_length);
    int32_t n = 0;
    const uint8_t* id = e.str(&n, ZS_PEERID_LEN, ZS_PEERID_LEN, 0);
    if (e.rc == 0) std::memcpy(out->peer_id, id, ZS_PEERID_LEN);
    e.take(e.i32());  // opaque block
    out->ip = static_cast<uint32_t>(e.i32());
    out->tcp_port = e.u16();
    if (e.rc == 0 && e.count == 1) {
        out->capability = e.u8();
    } else {
        out->udp_port = e.u16();
        out->level = e.u8();
        e.u8();
        out->capability = static_cast<uint32_t>(e.i32());
    }
    if (e.rc != 0) return DK_HUB_ERR_MALFORMED_REPLY;
    *cursor = list.cursor;
    *left = list.count;
    return 0;
}

int dk_hub_parse_tracker_reply(const uint8_t* reply, int32_t length, DK_TRACKER_REPLY* out) {
    if (reply == nullptr || out == nullptr) return DK_HUB_ERR_MALFORMED_REPLY;
    std::memset(out, 0, sizeof *out);
    Reader r(reply, length);
    if (dk_hub_get_header(&r.cursor, &r.count, DK_HUB_VERSION_PEER, &out->header) != 0) return DK_HUB_ERR_MALFORMED_REPLY;
    out->result = r.u8();
    out->peer_count = r.i32();
    if (r.rc == 0 && out->peer_count < 0) return DK_HUB_ERR_MALFORMED_REPLY;
    out->peers = r.take(int64_t{out->peer_count} * DK_HUB_TRACKER_ENTRY_LEN);
    r.i32();
    out->tracker_value = r.i32();
    r.u16();
    return r.result();
}

int dk_hub_next_tracker_peer(const uint8_t** cursor, int32_t* left, DK_HUB_PEER* out) {
    if (cursor == nullptr || left == nullptr || out == nullptr) return DK_HUB_ERR_MALFORMED_REPLY;
    std::memset(out, 0, sizeof *out);
    Reader e(*cursor, *left);
    int32_t n = 0;
    const uint8_t* id = e.str(&n, ZS_PEERID_LEN, ZS_PEERID_LEN, 0);
    if (e.rc == 0) std::memcpy(out->peer_id, id, ZS_PEERID_LEN);
    out->ip = static_cast<uint32_t>(e.i32());
    out->tcp_port = e.u16();
    out->udp_port = e.u16();
    out->level = e.u8();
    e.u8();
    out->capability = static_cast<uint32_t>(e.i32());
    if (e.rc != 0) return DK_HUB_ERR_MALFORMED_REPLY;
    *cursor = e.cursor;
    *left = e.count;
    return 0;
}

void dk_hub_query_report_failure(DK_HUB_REQUEST* request, int32_t /*code*/) {
    if (request == nullptr || request->user == nullptr || request->callback == nullptr) return;
    switch (request->command) {
        case DK_HUB_CMD_SHUB_QUERY:
            callback_of<dk_shub_query_callback>(request)(request->user, -1, 0, 0, 0, nullptr, nullptr, 0, nullptr, 0,
                                                          0, 0, nullptr, 0);
            break;
        case DK_HUB_CMD_PHUB_QUERY:
            callback_of<dk_phub_query_callback>(request)(request->user, -1, 0, 0);
            break;
        case DK_HUB_CMD_TRACKER_QUERY:
            callback_of<dk_tracker_query_callback>(request)(request->user, -1, 0, 0, 0);
            break;
        default:
            break;
    }
}

void dk_hub_query_install_handlers() {
    const DK_HUB_REPLY_HANDLERS handlers = {on_shub_reply, on_peer_reply, on_tracker_reply,
                                            dk_hub_query_report_failure};
    dk_hub_set_reply_handlers(&handlers);
}
