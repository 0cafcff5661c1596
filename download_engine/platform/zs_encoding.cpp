#include "platform/zs_encoding.h"

#include <cstring>

namespace {

struct crc16_table {
    uint16_t entries[256];
    crc16_table() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint16_t crc = (uint16_t)i;
            for (int bit = 0; bit < 8; ++bit) crc = (uint16_t)((crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1);
            entries[i] = crc;
        }
    }
};

const char base64_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 0-63 for a character of the alphabet, -1 for any other.
int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

int base32_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= '2' && c <= '7') return c - '2' + 26;
    return -1;
}

const uint32_t base64_max_text = 1024;

}  // namespace

int zs_crc16_update(int crc, const uint8_t* data, uint32_t length) {
    static const crc16_table table;
    uint16_t value = (uint16_t)crc;
    if (data == nullptr) return value;
    for (uint32_t i = 0; i < length; ++i) value = (uint16_t)((value >> 8) ^ table.entries[(value ^ data[i]) & 0xFF]);
    return value;
}

int zs_crc16_final(int crc) { return (crc ^ 0xFFFF) & 0xFFFF; }

int zs_base32_decode(const char* text, uint32_t length, uint8_t* out, uint32_t out_size) {
    if (text == nullptr || out == nullptr) return -1;
    const uint32_t byte_count = (uint32_t)((uint64_t)length * 5 / 8);
    if (out_size < byte_count) return -1;
    uint32_t bits = 0;
    int bit_count = 0;
    uint32_t written = 0;
    for (uint32_t i = 0; i < length; ++i) {
        int value = base32_value(text[i]);
        if (value < 0) return -1;
        bits = (bits << 5 | (uint32_t)value) & 0x1FFF;  // at most 7 + 5 bits are ever pending
        bit_count += 5;
        if (bit_count >= 8) {
            bit_count -= 8;
            out[written++] = (uint8_t)(bits >> bit_count);
        }
    }
    return 0;
}

int zs_base64_decode(const char* text, uint8_t* out, uint32_t out_size, uint32_t* out_length) {
    if (out_length != nullptr) *out_length = 0;
    if (text == nullptr || out == nullptr) return -1;
    const size_t text_length = strnlen(text, base64_max_text);
    if (text_length >= base64_max_text) return -1;

    // Padding may only close the text: at most two "=", and only where the
    // padded length is a multiple of four.
    size_t data_length = text_length;
    while (data_length > 0 && text[data_length - 1] == '=') --data_length;
    const size_t padding = text_length - data_length;
    if (padding > 2 || (padding != 0 && text_length % 4 != 0)) return -1;
    if (data_length % 4 == 1) return -1;  // one character carries only 6 bits

    const size_t decoded = data_length / 4 * 3 + (data_length % 4 == 0 ? 0 : data_length % 4 - 1);
    if (decoded > out_size) return -1;

    uint32_t bits = 0;
    int bit_count = 0;
    uint32_t written = 0;
    for (size_t i = 0; i < data_length; ++i) {
        int value = base64_value(text[i]);
        if (value < 0) return -1;
        bits = (bits << 6 | (uint32_t)value) & 0x3FFF;  // at most 6 + 6 bits are ever pending
        bit_count += 6;
        if (bit_count >= 8) {
            bit_count -= 8;
            out[written++] = (uint8_t)(bits >> bit_count);
        }
    }
    if (out_length != nullptr) *out_length = written;
    return 0;
}

int zs_base64_encode(const uint8_t* data, uint32_t length, char* out) {
    if (data == nullptr || out == nullptr) return -1;
    uint32_t i = 0;
    char* p = out;
    for (; i + 3 <= length; i += 3) {
        uint32_t group = (uint32_t)data[i] << 16 | (uint32_t)data[i + 1] << 8 | data[i + 2];
        *p++ = base64_alphabet[group >> 18];
        *p++ = base64_alphabet[(group >> 12) & 63];
        *p++ = base64_alphabet[(group >> 6) & 63];
        *p++ = base64_alphabet[group & 63];
    }
    const uint32_t rest = length - i;
    if (rest != 0) {
        uint32_t group = (uint32_t)data[i] << 16 | (rest == 2 ? (uint32_t)data[i + 1] << 8 : 0);
        *p++ = base64_alphabet[group >> 18];
        *p++ = base64_alphabet[(group >> 12) & 63];
        *p++ = rest == 2 ? base64_alphabet[(group >> 6) & 63] : '=';
        *p++ = '=';
    }
    *p = '\0';
    return 0;
}
