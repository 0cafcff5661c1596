// SHA-1 (FIPS 180) and MD5 (RFC 1321) over a caller-kept context. Every final
// call writes the digest and re-initialises the context, so one context can
// hash message after message. Every call returns 0, or ZS_ERR_BAD_ARGUMENT
// for a null context (or null data with a non-zero length).
//
// zs_sha1_* run on the system crypto library's SHA-1 (which uses the
// processor's SHA instructions where there are any); zs_sha1_ref_* is our own
// portable SHA-1, kept as the reference the fast one is checked against.
#pragma once

#include <cstdint>

struct zs_sha1_ctx {
    alignas(8) uint8_t opaque[96];  // the crypto library's SHA-1 state
};

struct zs_sha1_ref_ctx {
    uint32_t state[5];     // chaining words H0..H4
    uint32_t count[2];     // bytes processed so far: low word, high word
    uint8_t buffer[64];    // bytes of the block not yet compressed
};

struct zs_md5_ctx {
    uint32_t state[4];     // chaining words A, B, C, D
    uint32_t count[2];     // bits processed so far: low word, high word
    uint8_t buffer[64];    // bytes of the block not yet compressed
};

int zs_sha1_init(zs_sha1_ctx* ctx);
int zs_sha1_update(zs_sha1_ctx* ctx, const uint8_t* data, uint32_t length);
int zs_sha1_final(zs_sha1_ctx* ctx, uint8_t digest[20]);   // big-endian digest
// Feeds length bytes of data_a to a and length bytes of data_b to b (two
// distinct contexts): the same as two zs_sha1_update calls, but with the
// processor's SHA instructions the two messages' whole 64-byte blocks run
// interleaved, close to twice the speed of one after the other (a single
// message's rounds wait on each other).
int zs_sha1_update_pair(zs_sha1_ctx* a, const uint8_t* data_a, zs_sha1_ctx* b, const uint8_t* data_b,
                        uint32_t length);

int zs_sha1_ref_init(zs_sha1_ref_ctx* ctx);
int zs_sha1_ref_update(zs_sha1_ref_ctx* ctx, const uint8_t* data, uint32_t length);
int zs_sha1_ref_final(zs_sha1_ref_ctx* ctx, uint8_t digest[20]);
void zs_sha1_transform(uint32_t state[5], const uint8_t block[64]);

int zs_md5_init(zs_md5_ctx* ctx);
int zs_md5_update(zs_md5_ctx* ctx, const uint8_t* data, uint32_t length);
int zs_md5_final(zs_md5_ctx* ctx, uint8_t digest[16]);
void zs_md5_transform(uint32_t state[4], const uint8_t block[64]);
void zs_md5_encode(uint8_t* out, const uint32_t* words, uint32_t byte_length);  // words to little-endian bytes
void zs_md5_decode(uint32_t* words, const uint8_t* in, uint32_t byte_length);   // little-endian bytes to words
