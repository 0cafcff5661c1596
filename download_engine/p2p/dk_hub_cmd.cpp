#include "p2p/dk_hub_cmd.h"

#include <cstring>

#include "p2p/dk_hub_client.h"
#include "platform/zs_aes.h"
#include "platform/zs_codec.h"
#include "platform/zs_digest.h"
#include "platform/zs_format.h"
#include "platform/zs_memory.h"
#include "platform/zs_result.h"

namespace {

constexpr int32_t kBlock = 16;

// Touched on the kernel thread only.
uint32_t g_sequences[DK_HUB_SEQ_KINDS];
DK_HUB_REPLY_HANDLERS g_handlers;
bool g_handlers_set = false;

// The cipher key of a command or reply is the MD5 digest of its first 8
// bytes (version and sequence as they stand on the wire).
int init_cipher(const uint8_t* head, zs_aes_ctx* ctx) {
    zs_md5_ctx md5;
    uint8_t key[16];
    zs_md5_init(&md5);
    zs_md5_update(&md5, head, 8);
    zs_md5_final(&md5, key);
    return zs_aes_init(ctx, 16, key);
}

void report_failure(DK_HUB_REQUEST* request, int32_t code) {
    if (g_handlers_set && g_handlers.on_failed != nullptr) g_handlers.on_failed(request, code);
}

}  // namespace

int dk_hub_type_to_slot(int32_t hub_type) {
    switch (hub_type) {
        case DK_HUB_TYPE_SHUB: return 0;
        case DK_HUB_TYPE_PHUB: return 1;
        case DK_HUB_TYPE_PARTNER_CDN: return 2;
        case DK_HUB_TYPE_TRACKER: return 3;
        case DK_HUB_TYPE_BT_HUB: return 4;
        case DK_HUB_TYPE_CDN_MANAGER: return 5;
        case DK_HUB_TYPE_CDN_HOST_1: return 6;
        case DK_HUB_TYPE_CDN_HOST_2: return 7;
        default: return -1;
    }
}

uint32_t dk_hub_next_sequence(int32_t kind) {
    if (kind < 0 || kind >= DK_HUB_SEQ_KINDS) return 0;
    return g_sequences[kind]++;
}

int dk_hub_set_header(uint8_t** cursor, int32_t* count, int32_t form, const DK_HUB_CMD_HEADER* header) {
    if (header == nullptr || (form != DK_HUB_VERSION_SHUB && form != DK_HUB_VERSION_PEER))
        return ZS_ERR_BAD_ARGUMENT;
    int result = zs_set_int32(cursor, count, header->version);
    if (result == 0) result = zs_set_int32(cursor, count, static_cast<int32_t>(header->sequence));
    if (result == 0) result = zs_set_int32(cursor, count, header->body_length);
    if (form == DK_HUB_VERSION_SHUB) {
        if (result == 0) result = zs_set_int32(cursor, count, header->reserved);
        if (result == 0) result = zs_set_int16(cursor, count, header->reserved2);
        if (result == 0) result = zs_set_int16(cursor, count, header->command);
    } else if (result == 0) {
        result = zs_set_int8(cursor, count, static_cast<int8_t>(header->command));
    }
    return result;
}

int dk_hub_get_header(uint8_t** cursor, int32_t* count, int32_t form, DK_HUB_CMD_HEADER* out) {
    if (out == nullptr || (form != DK_HUB_VERSION_SHUB && form != DK_HUB_VERSION_PEER)) return ZS_ERR_BAD_ARGUMENT;
    std::memset(out, 0, sizeof *out);
    int32_t sequence = 0;
    int result = zs_get_int32(cursor, count, &out->version);
    if (result == 0) result = zs_get_int32(cursor, count, &sequence);
    out->sequence = static_cast<uint32_t>(sequence);
    if (result == 0) result = zs_get_int32(cursor, count, &out->body_length);
    if (form == DK_HUB_VERSION_SHUB) {
        if (result == 0) result = zs_get_int32(cursor, count, &out->reserved);
        if (result == 0) result = zs_get_int16(cursor, count, &out->reserved2);
        if (result == 0) result = zs_get_int16(cursor, count, &out->command);
    } else if (result == 0) {
        int8_t command = 0;
        result = zs_get_int8(cursor, count, &command);
        out->command = static_cast<uint8_t>(command);
    }
    return result;
}

int32_t dk_hub_encrypted_length(int32_t plain_body_length) {
    return ((plain_body_length + kBlock) & ~(kBlock - 1)) + DK_HUB_HEAD_LEN;
}

int dk_hub_cmd_encrypt(uint8_t* buffer, int32_t* length) {
    if (buffer == nullptr || length == nullptr || *length < DK_HUB_HEAD_LEN) return -1;
    zs_aes_ctx ctx;
    int result = init_cipher(buffer, &ctx);
    if (result != 0) return result;
    const int32_t body = *length - DK_HUB_HEAD_LEN;
    const int32_t rest = body % kBlock;
    uint8_t* block = buffer + DK_HUB_HEAD_LEN;
    // Electronic code book: every block on its own, so the blocks can be
    // encrypted where they stand.
    for (int32_t done = 0; done + kBlock <= body; done += kBlock, block += kBlock)
        zs_aes_encrypt_block(&ctx, block, block);
    // The last block is padded with its count of missing bytes; a body that
    // fills whole blocks gets a block of sixteen 16s.
    uint8_t last[kBlock];
    std::memset(last, kBlock - rest, sizeof last);
    std::memcpy(last, block, static_cast<size_t>(rest));
    zs_aes_encrypt_block(&ctx, last, block);
    const int32_t encrypted = body - rest + kBlock;
    uint8_t* at = buffer + 8;
    int32_t room = 4;
    zs_set_int32(&at, &room, encrypted);
    *length = DK_HUB_HEAD_LEN + encrypted;
    return 0;
}

int dk_hub_reply_decrypt(uint8_t* buffer, int32_t* length) {
    if (buffer == nullptr || length == nullptr) return -1;
    const int32_t total = *length;
    if (total < DK_HUB_HEAD_LEN || total % kBlock != DK_HUB_HEAD_LEN) return 0;  // sent in clear
    // A head without a single block has no padding to take: refused.
    if (total == DK_HUB_HEAD_LEN) return -1;
    zs_aes_ctx ctx;
    int result = init_cipher(buffer, &ctx);
    if (result != 0) return result;
    for (uint8_t* block = buffer + DK_HUB_HEAD_LEN; block < buffer + total; block += kBlock)
        zs_aes_decrypt_block(&ctx, block, block);
    const int8_t pad = static_cast<int8_t>(buffer[total - 1]);
    if (pad < 1 || pad > kBlock) return -1;
    *length = total - pad;
    return 0;
}

int dk_hub_build_http_head(char* out, int32_t* size, uint32_t content_length, const char* host, int32_t port,
                           uint32_t network_type) {
    if (out == nullptr || size == nullptr || *size <= 0 || host == nullptr) return -1;
    const uint32_t uport = static_cast<uint32_t>(port);
    int written;
    if (network_type & DK_HUB_NETWORK_WAP) {
        written = zs_snprintf(out, static_cast<uint32_t>(*size),
                              "POST http://%s:%u/ HTTP/1.1\r\nX-Online-Host: %s:%u\r\nContent-Length: %u\r\n"
                              "Content-Type: application/octet-stream\r\nConnection: Close\r\nAccept: */*\r\n\r\n",
                              host, uport, host, uport, content_length);
    } else {
        written = zs_snprintf(out, static_cast<uint32_t>(*size),
                              "POST http://%s:%u/ HTTP/1.1\r\nHost: %s:%u\r\nContent-Length: %u\r\n"
                              "Content-Type: application/octet-stream\r\nConnection: Close\r\n"
                              "User-Agent: Mozilla/4.0\r\nAccept: */*\r\n\r\n",
                              host, uport, host, uport, content_length);
    }
    // The formatter cuts a head that does not fit; a head that fills the
    // whole room may have been cut and would go out damaged: refuse it.
    if (written < 0 || written >= *size - 1) return -1;
    *size = written;
    return 0;
}

int dk_hub_begin_message(const char* host, int32_t port, uint32_t network_type, int32_t plain_body_length,
                         uint8_t** out_message, int32_t* out_head_length) {
    if (out_message == nullptr || out_head_length == nullptr || plain_body_length < 0 ||
        plain_body_length > DK_HUB_MAX_REPLY)
        return -1;
    char head[DK_HUB_HTTP_HEAD_SIZE];
    int32_t head_length = sizeof head;
    const int32_t command_length = dk_hub_encrypted_length(plain_body_length);
    int result = dk_hub_build_http_head(head, &head_length, static_cast<uint32_t>(command_length), host, port,
                                        network_type);
    if (result != 0) return result;
    const int32_t total = head_length + DK_HUB_HEAD_LEN + plain_body_length + kBlock;
    void* block = nullptr;
    result = zs_malloc(static_cast<uint32_t>(total), &block);
    if (result != 0) return result;
    std::memset(block, 0, static_cast<size_t>(total));
    std::memcpy(block, head, static_cast<size_t>(head_length));
    *out_message = static_cast<uint8_t*>(block);
    *out_head_length = head_length;
    return 0;
}

int dk_hub_finish_message(uint8_t* message, int32_t head_length, int32_t command_length, int32_t* out_length) {
    if (message == nullptr || out_length == nullptr || head_length < 0) return -1;
    int32_t length = command_length;
    int result = dk_hub_cmd_encrypt(message + head_length, &length);
    if (result != 0) return result;
    *out_length = head_length + length;
    return 0;
}

int dk_hub_check_reply_frame(const uint8_t* reply, int32_t count, int32_t http_head_length, int32_t* out_missing) {
    if (reply == nullptr || out_missing == nullptr || count < 0 || http_head_length < 0) return ZS_ERR_BAD_ARGUMENT;
    if (count < DK_HUB_HEAD_LEN) {
        *out_missing = DK_HUB_HEAD_LEN - count;
        return 0;
    }
    uint8_t* cursor = const_cast<uint8_t*>(reply) + 8;
    int32_t left = 4;
    int32_t body_length = 0;
    zs_get_int32(&cursor, &left, &body_length);
    const int64_t reply_length = int64_t{DK_HUB_HEAD_LEN} + body_length;
    if (body_length < 0 || http_head_length + reply_length > DK_HUB_MAX_REPLY || count > reply_length)
        return DK_HUB_ERR_REPLY_TOO_LONG;
    *out_missing = static_cast<int32_t>(reply_length - count);
    return 0;
}

void dk_hub_set_reply_handlers(const DK_HUB_REPLY_HANDLERS* handlers) {
    g_handlers_set = handlers != nullptr;
    if (handlers != nullptr) g_handlers = *handlers;
    else std::memset(&g_handlers, 0, sizeof g_handlers);
}

int dk_hub_dispatch_reply(uint8_t* reply, int32_t length, int32_t hub_type, DK_HUB_REQUEST* request) {
    int32_t missing = 0;
    if (reply == nullptr || length < DK_HUB_HEAD_LEN ||
        dk_hub_check_reply_frame(reply, length, 0, &missing) != 0 || missing != 0) {
        report_failure(request, DK_HUB_ERR_MALFORMED_REPLY);
        return DK_HUB_ERR_MALFORMED_REPLY;
    }
    int result = dk_hub_reply_decrypt(reply, &length);
    if (result != 0) {
        report_failure(request, result);
        return result;
    }
    const bool long_head = hub_type == DK_HUB_TYPE_SHUB || hub_type == DK_HUB_TYPE_BT_HUB;
    int32_t command = -1;
    if (long_head && length >= DK_HUB_HEAD_V54_LEN) {
        uint8_t* cursor = reply + 18;
        int32_t left = 2;
        int16_t value = 0;
        zs_get_int16(&cursor, &left, &value);
        command = value;
    } else if (!long_head && length >= DK_HUB_HEAD_V65_LEN) {
        command = reply[12];
    }
    // The reply names its own command, but only the request knows which kind
    // of answer it awaits and so which callback type it holds: a reply of any
    // other kind is never handed to a handler.
    const int32_t awaited = request != nullptr ? dk_hub_reply_command_of(request->command) : -1;
    const DK_HUB_REPLY_HANDLERS& h = g_handlers;
    if (g_handlers_set && command == awaited) {
        if (command == DK_HUB_CMD_SHUB_REPLY && h.on_shub_reply != nullptr) return h.on_shub_reply(request, reply, length);
        if (command == DK_HUB_CMD_PHUB_REPLY && h.on_peer_reply != nullptr)
            return h.on_peer_reply(request, reply, length,
                                   hub_type == DK_HUB_TYPE_PARTNER_CDN ? DK_HUB_SOURCE_PARTNER_CDN : DK_HUB_SOURCE_PHUB);
        if (command == DK_HUB_CMD_TRACKER_REPLY && h.on_tracker_reply != nullptr)
            return h.on_tracker_reply(request, reply, length);
    }
    // A discarded reply answers nothing: its request still ends, as failed.
    report_failure(request, DK_HUB_ERR_MALFORMED_REPLY);
    return command == DK_HUB_CMD_IGNORED_REPLY ? 0 : DK_HUB_ERR_MALFORMED_REPLY;
}

int32_t dk_hub_reply_command_of(int32_t query_command) {
    switch (query_command) {
        case DK_HUB_CMD_SHUB_QUERY: return DK_HUB_CMD_SHUB_REPLY;
        case DK_HUB_CMD_PHUB_QUERY: return DK_HUB_CMD_PHUB_REPLY;
        case DK_HUB_CMD_TRACKER_QUERY: return DK_HUB_CMD_TRACKER_REPLY;
        default: return -1;
    }
}
