// The AES block cipher (FIPS-197), one 16-byte block at a time. No mode of
// operation and no padding: callers cut, pad and chain their data themselves.
// Every call returns 0, or ZS_ERR_BAD_ARGUMENT for a null pointer or a key
// length other than 16, 24 or 32 bytes.
#pragma once

#include <cstdint>

struct zs_aes_ctx {
    int32_t block_words;       // block width in 32-bit words, always 4
    int32_t key_words;         // key length in words: 4, 6 or 8
    int32_t rounds;            // 10, 12 or 14
    uint8_t state[16];         // the block being worked on
    uint8_t key[32];           // the cipher key; key_words * 4 bytes are used
    uint8_t round_keys[240];   // expanded key schedule, (rounds + 1) * 16 bytes
};

int zs_aes_init(zs_aes_ctx* ctx, int key_length, const uint8_t* key);  // 16, 24 or 32 bytes
int zs_aes_key_expansion(zs_aes_ctx* ctx);
int zs_aes_encrypt_block(zs_aes_ctx* ctx, const uint8_t in[16], uint8_t out[16]);
int zs_aes_decrypt_block(zs_aes_ctx* ctx, const uint8_t in[16], uint8_t out[16]);
