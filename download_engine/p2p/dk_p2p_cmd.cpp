#include "p2p/dk_p2p_cmd.h"

#include <cstring>

#include "platform/zs_codec.h"
#include "platform/zs_identity.h"
#include "platform/zs_inet.h"
#include "platform/zs_local_addr.h"
#include "platform/zs_memory.h"
#include "platform/zs_platform.h"
#include "platform/zs_result.h"

namespace {

// Fixed body lengths of what we send (the type byte included).
constexpr int32_t kHandshakeFixedBody = 117;  // plus address text and trailer
constexpr int32_t kHandshakeRespFixedBody = 72;  // plus trailer
constexpr int32_t kInterestedBody = 10;
constexpr int32_t kRangeListBody = 6;
constexpr int32_t kRequestBody = 48;
constexpr int32_t kHeadOnlyBody = 1;

int32_t clamp_trailer(int32_t length) {
    if (length < 0) return 0;
    return length > DK_P2P_MAX_TRAILER_LEN ? DK_P2P_MAX_TRAILER_LEN : length;
}

// Writes fields one after another and keeps the first error, so a builder can
// write its whole table and look at the outcome once.
struct Writer {
    uint8_t* cursor;
    int32_t count;
    int error = 0;

    void i8(int8_t v) { if (!error) error = zs_set_int8(&cursor, &count, v); }
    void i32(int32_t v) { if (!error) error = zs_set_int32(&cursor, &count, v); }
    void i64(int64_t v) { if (!error) error = zs_set_int64(&cursor, &count, v); }
    void bytes(const void* data, int32_t length) {
        if (!error && length > 0) error = zs_set_bytes(&cursor, &count, data, length);
    }
    void string(const void* data, int32_t length) { i32(length); bytes(data, length); }
};

// Allocates a command with its headroom and writes the head. The writer then
// covers exactly the rest of the body.
int begin_command(int32_t transport_kind, int32_t body_length, int8_t type, uint8_t** out_buffer,
                  int32_t* out_length, Writer* writer) {
    if (out_buffer == nullptr || out_length == nullptr) return ZS_ERR_BAD_ARGUMENT;
    const int32_t headroom = transport_kind == DK_P2P_TRANSPORT_RUDP ? DK_P2P_RUDP_HEADROOM : 0;
    const int32_t total = headroom + 8 + body_length;
    void* block = nullptr;
    int result = zs_malloc(static_cast<uint32_t>(total), &block);
    if (result != 0) return result;
    uint8_t* buffer = static_cast<uint8_t*>(block);
    std::memset(buffer, 0, static_cast<size_t>(headroom));
    writer->cursor = buffer + headroom;
    writer->count = total - headroom;
    writer->i32(DK_P2P_VERSION);
    writer->i32(body_length);
    writer->i8(type);
    *out_buffer = buffer;
    *out_length = total;
    return 0;
}

// Hands the command over when every field fitted exactly, else frees it.
int end_command(const Writer& writer, uint8_t** out_buffer, int32_t* out_length) {
    int result = writer.error;
    if (result == 0 && writer.count != 0) result = ZS_ERR_BAD_ARGUMENT;
    if (result != 0) {
        zs_free(*out_buffer);
        *out_buffer = nullptr;
        *out_length = 0;
    }
    return result;
}

int build_head_only(uint8_t** out_buffer, int32_t* out_length, int32_t transport_kind, int8_t type) {
    Writer w{};
    int result = begin_command(transport_kind, kHeadOnlyBody, type, out_buffer, out_length, &w);
    if (result != 0) return result;
    return end_command(w, out_buffer, out_length);
}

// Reads fields one after another. Once a field finds too few bytes, it and
// every later field are absent (left zero): the bytes after a short field
// never belong to the next one. Each read reports its own outcome, so the
// parser can judge the command by the last field its version calls for.
struct Reader {
    uint8_t* cursor;
    int32_t count;
    bool short_read = false;

    template <typename T, typename Get>
    int get(Get getter, T* out) {
        if (short_read) return ZS_ERR_CODEC_SHORT;
        T value{};
        int result = getter(&cursor, &count, &value);
        if (result != 0) {
            short_read = true;
            return result;
        }
        *out = value;
        return 0;
    }
    int i8(uint8_t* out) { return get<int8_t>(zs_get_int8, reinterpret_cast<int8_t*>(out)); }
    int i32(int32_t* out) { return get<int32_t>(zs_get_int32, out); }
    int u32(uint32_t* out) { return get<int32_t>(zs_get_int32, reinterpret_cast<int32_t*>(out)); }
    int i64(int64_t* out) { return get<int64_t>(zs_get_int64, out); }
    int u64(uint64_t* out) { return get<int64_t>(zs_get_int64, reinterpret_cast<int64_t*>(out)); }
    int skip(int32_t length) {
        if (length == 0) return 0;
        if (short_read) return ZS_ERR_CODEC_SHORT;
        if (length < 0 || length > count) {
            short_read = true;
            return ZS_ERR_CODEC_SHORT;
        }
        cursor += length;
        count -= length;
        return 0;
    }
    // A read of zero bytes always succeeds.
    int bytes(void* out, int32_t length) {
        if (length == 0) return 0;
        if (short_read) return ZS_ERR_CODEC_SHORT;
        int result = zs_get_bytes(&cursor, &count, out, length);
        if (result != 0) short_read = true;
        return result;
    }
};

// Reads the head and limits the reader to the announced body.
int read_header(const uint8_t* bytes, int32_t length, DK_P2P_CMD_HEADER* header, Reader* reader) {
    if (bytes == nullptr || length < DK_P2P_HEADER_LEN) return DK_P2P_ERR_MALFORMED;
    reader->cursor = const_cast<uint8_t*>(bytes);
    reader->count = length;
    reader->short_read = false;
    reader->i32(&header->version);
    reader->i32(&header->body_length);
    if (header->body_length < 1) return DK_P2P_ERR_MALFORMED;
    if (reader->count > header->body_length) reader->count = header->body_length;
    uint8_t type = 0;
    reader->i8(&type);
    header->type = static_cast<int8_t>(type);
    return 0;
}

// Reads an int32 length and that many bytes into a fixed field: the length
// must be exactly `expected` and the bytes must all be there (an identity cut
// short is no identity).
int read_fixed_string(Reader* r, void* out, int32_t expected) {
    int32_t length = 0;
    r->i32(&length);
    if (length != expected || r->bytes(out, length) != 0) return DK_P2P_ERR_MALFORMED;
    return 0;
}

// Reads a trailer string, keeping at most 255 bytes; a longer one is cut and
// its remaining bytes are passed over as part of the field. Returns the
// outcome of the read of the bytes.
int read_trailer(Reader* r, uint8_t* out, int32_t* out_length) {
    int32_t announced = 0;
    r->i32(&announced);
    if (announced < 0) return DK_P2P_ERR_MALFORMED;
    const int32_t kept = clamp_trailer(announced);
    int result = r->bytes(out, kept);
    if (result != 0) return result;
    *out_length = kept;
    return 0;
}

// The sender's facts both handshake directions end with, from the capability
// word on. The trailer length is cut to what the record holds.
template <typename Handshake>
void write_peer_facts(Writer* w, const Handshake* cmd, int32_t trailer) {
    w->i32(static_cast<int32_t>(cmd->capability));
    w->i64(0);
    w->i64(0);
    w->i8(static_cast<int8_t>(cmd->public_address));
    for (int i = 0; i < 4; ++i) w->i32(0);
    w->i32(dk_p2p_get_client_code());
    w->i32(DK_P2P_CLIENT_SUB_CODE);
    w->i8(0);
    w->string(cmd->trailer, trailer);
}

// Reads those facts as far as the sender's version has them; the trailer
// came in at trailer_from. The command is whole when the last field it
// calls for was there.
template <typename Handshake>
int read_peer_facts(Reader* r, int32_t version, int32_t trailer_from, Handshake* out) {
    uint8_t flag = 0;
    int64_t reserved = 0;
    int32_t word = 0;
    int last = r->u32(&out->capability);
    if (version >= 52) {
        r->i64(&reserved);
        r->i64(&reserved);
        last = r->i8(&out->public_address);
    }
    if (version >= 55)
        for (int i = 0; i < 4; ++i) last = r->i32(&word);
    if (version >= 58) last = r->i32(&out->client_code);
    if (version >= 59) last = r->i32(&out->client_sub_code);
    if (version >= trailer_from) {
        r->i8(&flag);
        last = read_trailer(r, out->trailer, &out->trailer_length);
    }
    return last == 0 ? 0 : DK_P2P_ERR_MALFORMED;
}

// The address and version flags we announce, shared by handshake and response.
uint8_t local_public_flag() { return zs_is_lan_ip(zs_get_local_ip()) ? 0 : 1; }

}  // namespace

int dk_p2p_get_client_code() { return DK_P2P_CLIENT_CODE; }

int dk_p2p_handshake_init(DK_P2P_HANDSHAKE* cmd, uint32_t connection_id, const uint8_t gcid[DK_P2P_GCID_LEN],
                          uint64_t file_size, uint32_t tcp_port) {
    if (cmd == nullptr || gcid == nullptr) return ZS_ERR_BAD_ARGUMENT;
    std::memset(cmd, 0, sizeof *cmd);
    cmd->connection_id = connection_id;
    std::memcpy(cmd->gcid, gcid, DK_P2P_GCID_LEN);
    cmd->file_size = file_size;
    zs_get_peerid(cmd->peer_id, sizeof cmd->peer_id);
    zs_inet_ntoa(zs_get_local_ip(), cmd->address, sizeof cmd->address);
    cmd->address_length = static_cast<int32_t>(std::strlen(cmd->address));
    cmd->tcp_port = tcp_port;
    cmd->capability = static_cast<uint32_t>(zs_get_peer_capability());
    cmd->public_address = local_public_flag();
    cmd->client_code = dk_p2p_get_client_code();
    cmd->client_sub_code = DK_P2P_CLIENT_SUB_CODE;
    return 0;
}

int dk_p2p_handshake_resp_init(DK_P2P_HANDSHAKE_RESP* cmd, uint8_t result) {
    if (cmd == nullptr) return ZS_ERR_BAD_ARGUMENT;
    std::memset(cmd, 0, sizeof *cmd);
    cmd->result = result;
    zs_get_peerid(cmd->peer_id, sizeof cmd->peer_id);
    cmd->capability = static_cast<uint32_t>(zs_get_peer_capability());
    cmd->public_address = local_public_flag();
    cmd->client_code = dk_p2p_get_client_code();
    cmd->client_sub_code = DK_P2P_CLIENT_SUB_CODE;
    return 0;
}

int dk_p2p_build_handshake(uint8_t** out_buffer, int32_t* out_length, int32_t transport_kind,
                           const DK_P2P_HANDSHAKE* cmd) {
    if (cmd == nullptr || cmd->address_length < 0 || cmd->address_length > DK_P2P_MAX_ADDRESS_LEN)
        return ZS_ERR_BAD_ARGUMENT;
    const int32_t trailer = clamp_trailer(cmd->trailer_length);
    Writer w{};
    int result = begin_command(transport_kind, kHandshakeFixedBody + cmd->address_length + trailer,
                               DK_P2P_CMD_HANDSHAKE, out_buffer, out_length, &w);
    if (result != 0) return result;
    w.i32(static_cast<int32_t>(cmd->connection_id));
    w.i8(1);
    w.string(cmd->gcid, DK_P2P_GCID_LEN);
    w.i64(static_cast<int64_t>(cmd->file_size));
    w.i8(1);
    w.string(cmd->peer_id, DK_P2P_PEERID_LEN);
    w.string(cmd->address, cmd->address_length);
    w.i32(static_cast<int32_t>(cmd->tcp_port));
    write_peer_facts(&w, cmd, trailer);
    return end_command(w, out_buffer, out_length);
}

int dk_p2p_build_handshake_resp(uint8_t** out_buffer, int32_t* out_length, int32_t transport_kind,
                                const DK_P2P_HANDSHAKE_RESP* cmd) {
    if (cmd == nullptr) return ZS_ERR_BAD_ARGUMENT;
    const int32_t trailer = clamp_trailer(cmd->trailer_length);
    Writer w{};
    int result = begin_command(transport_kind, kHandshakeRespFixedBody + trailer, DK_P2P_CMD_HANDSHAKE_RESP,
                               out_buffer, out_length, &w);
    if (result != 0) return result;
    w.i8(static_cast<int8_t>(cmd->result));
    w.string(cmd->peer_id, DK_P2P_PEERID_LEN);
    write_peer_facts(&w, cmd, trailer);
    return end_command(w, out_buffer, out_length);
}

int dk_p2p_build_interested(uint8_t** out_buffer, int32_t* out_length, int32_t transport_kind) {
    Writer w{};
    int result = begin_command(transport_kind, kInterestedBody, DK_P2P_CMD_INTERESTED, out_buffer, out_length, &w);
    if (result != 0) return result;
    w.i8(1);
    w.i32(0);
    w.i32(-1);
    return end_command(w, out_buffer, out_length);
}

int dk_p2p_build_range_list(uint8_t** out_buffer, int32_t* out_length, int32_t transport_kind) {
    Writer w{};
    int result = begin_command(transport_kind, kRangeListBody, DK_P2P_CMD_RANGE_LIST, out_buffer, out_length, &w);
    if (result != 0) return result;
    w.i8(0);   // flag
    w.i32(0);  // no entries: we offer nothing for upload
    return end_command(w, out_buffer, out_length);
}

int dk_p2p_build_request(uint8_t** out_buffer, int32_t* out_length, int32_t transport_kind,
                         const DK_P2P_REQUEST* cmd) {
    if (cmd == nullptr) return ZS_ERR_BAD_ARGUMENT;
    Writer w{};
    int result = begin_command(transport_kind, kRequestBody, DK_P2P_CMD_REQUEST, out_buffer, out_length, &w);
    if (result != 0) return result;
    w.i8(1);
    w.i64(static_cast<int64_t>(cmd->position));
    w.i64(static_cast<int64_t>(cmd->length));
    w.i32(DK_P2P_REQUEST_BLOCK_SIZE);
    w.i8(DK_P2P_REQUEST_PRIORITY);
    for (int i = 0; i < 6; ++i) w.i32(0);
    w.i8(0);
    return end_command(w, out_buffer, out_length);
}

int dk_p2p_build_keepalive(uint8_t** out_buffer, int32_t* out_length, int32_t transport_kind) {
    return build_head_only(out_buffer, out_length, transport_kind, DK_P2P_CMD_KEEPALIVE);
}

int dk_p2p_build_probe(uint8_t** out_buffer, int32_t* out_length, int32_t transport_kind) {
    return build_head_only(out_buffer, out_length, transport_kind, DK_P2P_CMD_PROBE);
}

int dk_p2p_build_cancel(uint8_t** out_buffer, int32_t* out_length, int32_t transport_kind) {
    return build_head_only(out_buffer, out_length, transport_kind, DK_P2P_CMD_CANCEL);
}

int dk_p2p_build_query_resp(uint8_t** out_buffer, int32_t* out_length, int32_t transport_kind) {
    return build_head_only(out_buffer, out_length, transport_kind, DK_P2P_CMD_QUERY_RESP);
}

int dk_p2p_parse_header(const uint8_t* bytes, int32_t length, DK_P2P_CMD_HEADER* out) {
    if (out == nullptr) return ZS_ERR_BAD_ARGUMENT;
    std::memset(out, 0, sizeof *out);
    Reader r{};
    return read_header(bytes, length, out, &r);
}

int dk_p2p_parse_handshake(const uint8_t* bytes, int32_t length, DK_P2P_HANDSHAKE* out) {
    if (out == nullptr) return ZS_ERR_BAD_ARGUMENT;
    std::memset(out, 0, sizeof *out);
    Reader r{};
    if (read_header(bytes, length, &out->header, &r) != 0) return DK_P2P_ERR_MALFORMED;
    const int32_t version = out->header.version;
    uint8_t flag = 0;

    r.u32(&out->connection_id);
    r.i8(&flag);
    if (read_fixed_string(&r, out->gcid, DK_P2P_GCID_LEN) != 0) return DK_P2P_ERR_MALFORMED;
    r.u64(&out->file_size);
    r.i8(&flag);
    if (read_fixed_string(&r, out->peer_id, DK_P2P_PEERID_LEN) != 0) return DK_P2P_ERR_MALFORMED;
    // Fields up to the address text identify the sender: they must all be there.
    if (r.i32(&out->address_length) != 0 || out->address_length < 0 || out->address_length > DK_P2P_MAX_ADDRESS_LEN) return DK_P2P_ERR_MALFORMED;
    if (r.bytes(out->address, out->address_length) != 0) return DK_P2P_ERR_MALFORMED;
    r.u32(&out->tcp_port);
    return read_peer_facts(&r, version, 61, out);
}

int dk_p2p_parse_handshake_resp(const uint8_t* bytes, int32_t length, DK_P2P_HANDSHAKE_RESP* out) {
    if (out == nullptr) return ZS_ERR_BAD_ARGUMENT;
    std::memset(out, 0, sizeof *out);
    Reader r{};
    if (read_header(bytes, length, &out->header, &r) != 0) return DK_P2P_ERR_MALFORMED;
    const int32_t version = out->header.version;

    r.i8(&out->result);
    if (out->result != 0) return 0;  // a refusal carries nothing else we read
    if (read_fixed_string(&r, out->peer_id, DK_P2P_PEERID_LEN) != 0) return DK_P2P_ERR_MALFORMED;
    return read_peer_facts(&r, version, 60, out);
}

int dk_p2p_parse_range_list(const uint8_t* bytes, int32_t length, DK_P2P_RANGE_LIST* out) {
    if (out == nullptr) return ZS_ERR_BAD_ARGUMENT;
    std::memset(out, 0, sizeof *out);
    Reader r{};
    if (read_header(bytes, length, &out->header, &r) != 0) return DK_P2P_ERR_MALFORMED;
    r.i8(&out->flag);
    if (r.i32(&out->entry_count) != 0 || out->entry_count < 0) {
        out->entry_count = 0;
        return DK_P2P_ERR_MALFORMED;
    }
    out->entries = r.cursor;
    out->entries_length = r.count;
    return 0;
}

int dk_p2p_parse_data(const uint8_t* bytes, int32_t length, DK_P2P_DATA* out) {
    if (out == nullptr) return ZS_ERR_BAD_ARGUMENT;
    std::memset(out, 0, sizeof *out);
    Reader r{};
    if (read_header(bytes, length, &out->header, &r) != 0) return DK_P2P_ERR_MALFORMED;
    int last = r.i8(&out->result);
    if (last != 0) return DK_P2P_ERR_MALFORMED;
    if (out->result != 0) return 0;  // a refusal: no position or length follows
    if (out->header.version >= 54) {
        r.u64(&out->position);
        last = r.i32(&out->data_length);
    } else {
        // An older sender's body is the type, the result and the data.
        out->data_length = out->header.body_length - 2;
    }
    if (last != 0 || out->data_length < 0) return DK_P2P_ERR_MALFORMED;
    return 0;
}

int32_t dk_p2p_data_head_length(int32_t version) {
    return version >= 54 ? DK_P2P_HEADER_LEN + 1 + 8 + 4 : DK_P2P_HEADER_LEN + 1;
}

int32_t dk_p2p_data_trailer_length(int32_t version) { return version >= 58 ? DK_P2P_DATA_TRAILER_LEN : 0; }

int dk_p2p_parse_cancel(const uint8_t* bytes, int32_t length, DK_P2P_CANCEL* out) {
    if (out == nullptr) return ZS_ERR_BAD_ARGUMENT;
    std::memset(out, 0, sizeof *out);
    Reader r{};
    return read_header(bytes, length, &out->header, &r) == 0 ? 0 : DK_P2P_ERR_MALFORMED;
}

int dk_p2p_range_list_next(DK_P2P_RANGE_LIST* list, uint64_t* out_start, uint64_t* out_length) {
    if (list == nullptr || out_start == nullptr || out_length == nullptr) return ZS_ERR_BAD_ARGUMENT;
    const uint8_t* p = list->entries;
    int32_t left = list->entries_length;
    if (p == nullptr || left < 1) return ZS_ERR_CODEC_SHORT;
    const int start_bytes = p[0] & 15;
    const int length_bytes = p[0] >> 4;
    // A field wider than 8 bytes does not fit a 64-bit position.
    if (start_bytes > 8 || length_bytes > 8) return DK_P2P_ERR_MALFORMED;
    if (left - 1 < start_bytes + length_bytes) return ZS_ERR_CODEC_SHORT;
    ++p;
    uint64_t start = 0;
    for (int i = 0; i < start_bytes; ++i) start |= static_cast<uint64_t>(*p++) << (8 * i);
    uint64_t length = 0;
    for (int i = 0; i < length_bytes; ++i) length |= static_cast<uint64_t>(*p++) << (8 * i);
    list->entries = p;
    list->entries_length = left - 1 - start_bytes - length_bytes;
    *out_start = start;
    *out_length = length;
    return 0;
}
