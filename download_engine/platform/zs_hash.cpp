/*
 * Two hashes share one shift-and-fold loop, and the element type handed to it decides whether a
 * byte above 0x7F adds a negative or a positive amount.
 */
#include "platform/zs_hash.h"

#include <cstring>

#include "platform/zs_encoding.h"

namespace {

template <typename Char>
uint32_t elf_hash(const Char* bytes, uint32_t length, uint32_t h) {
    for (uint32_t i = 0; i < length; ++i) {
        h = (h << 4) + static_cast<uint32_t>(static_cast<int32_t>(bytes[i]));
        uint32_t g = h & 0xF0000000u;
        if (g != 0) {
            // Bits 28 to 31 are folded into bits 4 to 7 and then cleared, so the next shift by
            // four pushes nothing out.
            h ^= g >> 24;
            h &= ~g;
        }
    }
    return h;
}

}  // namespace

int zs_elf_hash(const void* data, uint32_t length, uint32_t* out) {
    if (data == nullptr || length == 0 || out == nullptr) return -1;
    *out = elf_hash(static_cast<const int8_t*>(data), length, 0) & 0x7FFFFFFFu;
    return 0;
}

uint64_t zs_hash_str64(const void* data, uint32_t length) {
    if (data == nullptr || length == 0) return 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint32_t high = elf_hash(bytes, length, 0xFFFFFFFFu);
    uint32_t crc = static_cast<uint32_t>(zs_crc16_final(zs_crc16_update(0xFFFF, bytes, length))) & 0xFFFFu;
    uint32_t low = crc << 16 | (length & 0xFFFFu);
    return uint64_t(high) << 32 | low;
}

int zs_sum_chars(const char* text, uint32_t count, int* out) {
    // The length check stops at count, so a text with at least count characters needs no
    // terminator.
    if (text == nullptr || out == nullptr || strnlen(text, count) < count) return -1;
    int sum = 0;
    for (uint32_t i = 0; i < count; ++i) sum += static_cast<signed char>(text[i]);
    *out = sum;
    return 0;
}
