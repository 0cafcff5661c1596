// The reference SHA-1 and MD5, written from FIPS 180-4 and RFC 1321. The
// fast SHA-1 is zs_digest_sha1_crypto.cpp.
#include "platform/zs_digest.h"

#include <cstring>

#include "platform/zs_result.h"

namespace {

// Computes SHA-1 and MD5 incrementally, so a message may arrive in pieces of any size. Init sets
// the chaining words. Update derives the buffer's fill level from the running count, advances that
// count, then lets feed_blocks drive the matching transform once per 64 bytes. Final pads by
// calling update itself, writes out the chaining words and resets the context. The two hashes
// share that block buffering but differ in byte order and in what they count: SHA-1 keeps bytes,
// MD5 keeps bits.
inline uint32_t rotl(uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

// Each byte is widened to uint32_t before shifting, because a promoted signed int would overflow
// when a byte of 0x80 or more moves up by 24.
inline uint32_t load_be32(const uint8_t* p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

inline void store_be32(uint8_t* p, uint32_t value) {
    p[0] = (uint8_t)(value >> 24);
    p[1] = (uint8_t)(value >> 16);
    p[2] = (uint8_t)(value >> 8);
    p[3] = (uint8_t)value;
}

// Feeds bytes into a 64-byte block buffer whose fill level is `used`,
// compressing every block that fills up.
template <typename Compress>
void feed_blocks(uint8_t buffer[64], uint32_t used, const uint8_t* data, uint32_t length, Compress compress) {
    if (used != 0) {
        uint32_t take = 64 - used;
        if (take > length) take = length;
        memcpy(buffer + used, data, take);
        used += take;
        data += take;
        length -= take;
        // Still short of a block, and all input is already copied; the caller's count remembers
        // the new fill level.
        if (used < 64) return;
        compress(buffer);
    }
    while (length >= 64) {
        compress(data);
        data += 64;
        length -= 64;
    }
    if (length != 0) memcpy(buffer, data, length);
}

}  // namespace

// ---- SHA-1 ----

void zs_sha1_transform(uint32_t state[5], const uint8_t block[64]) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i) w[i] = load_be32(block + 4 * i);
    // Each later word mixes four earlier ones, so the loop must run upwards; w[16] comes from
    // w[13], w[8], w[2] and w[0].
    for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        // The sum wraps modulo 2^32 as the algorithm requires. It is taken before the shuffle
        // below, which overwrites e first and a last so that no old value is lost.
        uint32_t t = rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

int zs_sha1_ref_init(zs_sha1_ref_ctx* ctx) {
    if (ctx == nullptr) return ZS_ERR_BAD_ARGUMENT;
    ctx->state[0] = 0x67452301;
    ctx->state[1] = 0xEFCDAB89;
    ctx->state[2] = 0x98BADCFE;
    ctx->state[3] = 0x10325476;
    ctx->state[4] = 0xC3D2E1F0;
    ctx->count[0] = 0;
    ctx->count[1] = 0;
    memset(ctx->buffer, 0, sizeof ctx->buffer);
    return ZS_OK;
}

int zs_sha1_ref_update(zs_sha1_ref_ctx* ctx, const uint8_t* data, uint32_t length) {
    if (ctx == nullptr || (data == nullptr && length != 0)) return ZS_ERR_BAD_ARGUMENT;
    if (length == 0) return ZS_OK;
    uint32_t used = ctx->count[0] & 63;
    uint32_t low = ctx->count[0] + length;
    // A wrapped low word is smaller than before; carry it into the high word.
    if (low < ctx->count[0]) ++ctx->count[1];
    ctx->count[0] = low;
    feed_blocks(ctx->buffer, used, data, length, [ctx](const uint8_t* block) { zs_sha1_transform(ctx->state, block); });
    return ZS_OK;
}

int zs_sha1_ref_final(zs_sha1_ref_ctx* ctx, uint8_t digest[20]) {
    if (ctx == nullptr || digest == nullptr) return ZS_ERR_BAD_ARGUMENT;
    uint8_t length_bytes[8];
    // Bytes become bits by a shift of 3 across both words: the top 3 bits of the low word move
    // into the high one. This must be done before padding, since the updates below advance the
    // count.
    uint32_t bits_high = ctx->count[1] << 3 | ctx->count[0] >> 29;
    uint32_t bits_low = ctx->count[0] << 3;
    store_be32(length_bytes, bits_high);
    store_be32(length_bytes + 4, bits_low);

    static const uint8_t padding[64] = {0x80};
    uint32_t used = ctx->count[0] & 63;
    // Padding ends at byte 56 of a block, leaving 8 for the length. With used = 55 it is 1 byte;
    // with used = 56 there is no room, so 64 bytes run into the next block. It is therefore 1 to
    // 64, within the array.
    uint32_t pad = used < 56 ? 56 - used : 120 - used;
    zs_sha1_ref_update(ctx, padding, pad);
    zs_sha1_ref_update(ctx, length_bytes, 8);
    for (int i = 0; i < 5; ++i) store_be32(digest + 4 * i, ctx->state[i]);
    return zs_sha1_ref_init(ctx);
}

// ---- MD5 ----

void zs_md5_encode(uint8_t* out, const uint32_t* words, uint32_t byte_length) {
    for (uint32_t i = 0; i < byte_length; i += 4) {
        uint32_t w = words[i / 4];
        out[i] = (uint8_t)w;
        out[i + 1] = (uint8_t)(w >> 8);
        out[i + 2] = (uint8_t)(w >> 16);
        out[i + 3] = (uint8_t)(w >> 24);
    }
}

void zs_md5_decode(uint32_t* words, const uint8_t* in, uint32_t byte_length) {
    for (uint32_t i = 0; i < byte_length; i += 4)
        words[i / 4] = (uint32_t)in[i] | (uint32_t)in[i + 1] << 8 | (uint32_t)in[i + 2] << 16 | (uint32_t)in[i + 3] << 24;
}

void zs_md5_transform(uint32_t state[4], const uint8_t block[64]) {
    // Per-step shift amounts and the sine-derived constants of RFC 1321.
    static const int shifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                   5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                   4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                   6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
    static const uint32_t sines[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

    uint32_t x[16];
    zs_md5_decode(x, block, 64);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        // Each group of 16 steps reads all 16 message words once, in its own order: steps 16, 17
        // and 18 take words 1, 6 and 11.
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        uint32_t t = d;
        d = c;
        c = b;
        // Uses the old b, already saved in c, and the old a, replaced only afterwards. The shifts
        // range from 4 to 23, so rotl never shifts by 32, which would be undefined.
        b = b + rotl(a + f + sines[i] + x[g], shifts[i]);
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

int zs_md5_init(zs_md5_ctx* ctx) {
    if (ctx == nullptr) return ZS_ERR_BAD_ARGUMENT;
    ctx->state[0] = 0x67452301;
    ctx->state[1] = 0xEFCDAB89;
    ctx->state[2] = 0x98BADCFE;
    ctx->state[3] = 0x10325476;
    ctx->count[0] = 0;
    ctx->count[1] = 0;
    memset(ctx->buffer, 0, sizeof ctx->buffer);
    return ZS_OK;
}

int zs_md5_update(zs_md5_ctx* ctx, const uint8_t* data, uint32_t length) {
    if (ctx == nullptr || (data == nullptr && length != 0)) return ZS_ERR_BAD_ARGUMENT;
    if (length == 0) return ZS_OK;
    // The count is in bits here, so it is divided by 8 before taking the position within the
    // block.
    uint32_t used = (ctx->count[0] >> 3) & 63;
    uint32_t low = ctx->count[0] + (length << 3);
    if (low < ctx->count[0]) ++ctx->count[1];
    ctx->count[0] = low;
    // Adds the bits that length << 3 drops: for 0x20000000 bytes the low word gains 0 and the high
    // word 1.
    ctx->count[1] += length >> 29;
    feed_blocks(ctx->buffer, used, data, length, [ctx](const uint8_t* block) { zs_md5_transform(ctx->state, block); });
    return ZS_OK;
}

int zs_md5_final(zs_md5_ctx* ctx, uint8_t digest[16]) {
    if (ctx == nullptr || digest == nullptr) return ZS_ERR_BAD_ARGUMENT;
    uint8_t length_bytes[8];
    // Saves the bit count, low word first, before the padding updates change it.
    zs_md5_encode(length_bytes, ctx->count, 8);

    static const uint8_t padding[64] = {0x80};
    uint32_t used = (ctx->count[0] >> 3) & 63;
    uint32_t pad = used < 56 ? 56 - used : 120 - used;
    zs_md5_update(ctx, padding, pad);
    zs_md5_update(ctx, length_bytes, 8);
    zs_md5_encode(digest, ctx->state, 16);
    return zs_md5_init(ctx);
}
