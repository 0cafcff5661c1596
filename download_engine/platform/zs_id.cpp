/*
 * Converts bytes to and from hexadecimal text and computes a file's SHA-1 content id. The id
 * computation opens the file, sizes one buffer for the chosen reading plan, feeds the whole file
 * or three samples through a single digest, and releases buffer and descriptor on the way out.
 * Parsing ends in the all-zero test, so a well-formed text of forty zeros gets a result of its
 * own.
 */
#include "platform/zs_id.h"

#include <cstring>

#include "platform/zs_digest.h"
#include "platform/zs_file.h"
#include "platform/zs_memory.h"

namespace {

const char kDigits[] = "0123456789ABCDEF";

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Reads exactly length bytes at offset; false on an error or a short read.
bool read_exact(int fd, uint8_t* buffer, uint32_t length, uint64_t offset) {
    uint32_t got = 0;
    while (got < length) {
        uint32_t count = 0;
        // A zero count means the file ended early; treating it as failure also keeps the loop from
        // spinning without progress.
        if (zs_pread(fd, buffer + got, length - got, offset + got, &count) != 0 || count == 0) return false;
        got += count;
    }
    return true;
}

// The buffer must hold size bytes for a file below ZS_CID_SAMPLED_MIN and ZS_CID_SAMPLE_SIZE bytes
// otherwise. The digest reaches out only after all reads have succeeded.
int hash_file(int fd, uint64_t size, uint8_t* buffer, uint8_t out[ZS_CID_SIZE]) {
    zs_sha1_ctx ctx;
    zs_sha1_init(&ctx);
    if (size < ZS_CID_SAMPLED_MIN) {
        uint32_t length = static_cast<uint32_t>(size);
        if (!read_exact(fd, buffer, length, 0)) return ZS_CID_SHORT_READ;
        zs_sha1_update(&ctx, buffer, length);
    } else {
        // At 61440 bytes the offsets are 0, 20480 and 40960, so the samples meet exactly; in a
        // larger file the bytes between them do not affect the id.
        const uint64_t offsets[3] = {0, size / 3, size - ZS_CID_SAMPLE_SIZE};
        const int errors[3] = {ZS_CID_SAMPLE1_READ, ZS_CID_SAMPLE2_READ, ZS_CID_SAMPLE3_READ};
        for (int i = 0; i < 3; ++i) {
            if (!read_exact(fd, buffer, ZS_CID_SAMPLE_SIZE, offsets[i])) return errors[i];
            zs_sha1_update(&ctx, buffer, ZS_CID_SAMPLE_SIZE);
        }
    }
    zs_sha1_final(&ctx, out);
    return 0;
}

}  // namespace

int zs_byte2hex(uint8_t byte, char* out, uint32_t room) {
    if (out == nullptr || room < 3) return -1;
    out[0] = kDigits[byte >> 4];
    out[1] = kDigits[byte & 0x0F];
    out[2] = '\0';
    return 0;
}

int zs_str2hex(const uint8_t* data, uint32_t length, char* out, uint32_t room) {
    if (data == nullptr || out == nullptr) return 0;
    // With room 5, two pairs are written and the fifth character stays untouched.
    for (uint32_t i = 0; i < length && 2 * i + 2 <= room; ++i) {
        out[2 * i] = kDigits[data[i] >> 4];
        out[2 * i + 1] = kDigits[data[i] & 0x0F];
    }
    return 0;
}

int zs_hex_char_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

int zs_hex2cid(const char* text, uint8_t out[ZS_CID_SIZE]) {
    if (text == nullptr || out == nullptr) return -1;
    for (int i = 0; i < ZS_CID_SIZE; ++i) {
        char high = text[2 * i];
        // The second digit is read only when the first is not the terminator, so a text that ends
        // early is not read past its end.
        char low = high != '\0' ? text[2 * i + 1] : '\0';
        if (!is_hex_digit(high) || !is_hex_digit(low)) return -1;
        out[i] = static_cast<uint8_t>(zs_hex_char_value(high) << 4 | zs_hex_char_value(low));
    }
    return zs_is_cid_valid(out) ? 0 : 1;
}

int zs_cid2hex(const uint8_t cid[ZS_CID_SIZE], char out[ZS_CID_HEX_SIZE + 1]) {
    if (cid == nullptr || out == nullptr) return -1;
    zs_str2hex(cid, ZS_CID_SIZE, out, ZS_CID_HEX_SIZE);
    out[ZS_CID_HEX_SIZE] = '\0';
    return 0;
}

int zs_is_cid_equal(const uint8_t* a, const uint8_t* b) {
    if (a == nullptr || b == nullptr) return 0;
    return memcmp(a, b, ZS_CID_SIZE) == 0 ? 1 : 0;
}

int zs_is_cid_valid(const uint8_t* cid) {
    if (cid == nullptr) return 0;
    for (int i = 0; i < ZS_CID_SIZE; ++i) {
        if (cid[i] != 0) return 1;
    }
    return 0;
}

int zs_get_file_cid(const char* path, uint8_t out[ZS_CID_SIZE]) {
    if (path == nullptr || path[0] == '\0' || out == nullptr) return -1;
    int fd = 0;
    int result = zs_open_file(path, ZS_OPEN_READ, &fd);
    if (result != 0) return result;
    uint64_t size = 0;
    result = zs_filesize(fd, &size);
    // An empty file stops here, before a zero-byte allocation could be asked for.
    if (result == 0 && size == 0) result = ZS_CID_EMPTY_FILE;
    if (result == 0) {
        uint32_t buffer_size = size < ZS_CID_SAMPLED_MIN ? static_cast<uint32_t>(size) : ZS_CID_SAMPLE_SIZE;
        void* buffer = nullptr;
        result = zs_malloc(buffer_size, &buffer);
        if (result == 0) {
            result = hash_file(fd, size, static_cast<uint8_t*>(buffer), out);
            zs_free(buffer);
        }
    }
    zs_close_file(fd);
    return result;
}
