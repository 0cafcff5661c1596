// AES written from FIPS-197: the S-box is derived at first use from the
// multiplicative inverse in GF(2^8) and the affine map, not copied in.
#include "platform/zs_aes.h"

#include <cstring>

#include "platform/zs_result.h"

namespace {

struct sbox_tables {
    uint8_t forward[256];
    uint8_t inverse[256];
};

// Multiplication by x in GF(2^8) with the AES polynomial x^8 + x^4 + x^3 + x + 1.
inline uint8_t xtime(uint8_t v) { return (uint8_t)((v << 1) ^ ((v & 0x80) ? 0x1B : 0)); }

uint8_t gf_mul(uint8_t a, uint8_t b) {
    uint8_t product = 0;
    while (b != 0) {
        if (b & 1) product ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return product;
}

inline uint8_t rotl8(uint8_t v, int bits) { return (uint8_t)((v << bits) | (v >> (8 - bits))); }

sbox_tables build_sboxes() {
    sbox_tables t{};
    // Walk the field with generator 3 and its inverse 0xF6 side by side, so q
    // is always the multiplicative inverse of p.
    uint8_t p = 1, q = 1;
    do {
        p = (uint8_t)(p ^ xtime(p));
        q = (uint8_t)(q ^ (q << 1));
        q = (uint8_t)(q ^ (q << 2));
        q = (uint8_t)(q ^ (q << 4));
        if (q & 0x80) q ^= 0x09;
        uint8_t s = (uint8_t)(q ^ rotl8(q, 1) ^ rotl8(q, 2) ^ rotl8(q, 3) ^ rotl8(q, 4) ^ 0x63);
        t.forward[p] = s;
    } while (p != 1);
    t.forward[0] = 0x63;  // zero has no inverse and maps to the affine constant
    for (int i = 0; i < 256; ++i) t.inverse[t.forward[i]] = (uint8_t)i;
    return t;
}

const sbox_tables& sboxes() {
    static const sbox_tables tables = build_sboxes();
    return tables;
}

void add_round_key(uint8_t state[16], const uint8_t* round_key) {
    for (int i = 0; i < 16; ++i) state[i] ^= round_key[i];
}

void sub_bytes(uint8_t state[16], const uint8_t box[256]) {
    for (int i = 0; i < 16; ++i) state[i] = box[state[i]];
}

// The state is column-major: byte r + 4c is row r of column c. Row r is
// rotated left by r (right by r to invert).
void shift_rows(uint8_t state[16], bool inverse) {
    uint8_t copy[16];
    memcpy(copy, state, 16);
    for (int r = 1; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            int from = inverse ? (c + 4 - r) % 4 : (c + r) % 4;
            state[r + 4 * c] = copy[r + 4 * from];
        }
}

void mix_columns(uint8_t state[16], bool inverse) {
    const uint8_t m0 = inverse ? 14 : 2, m1 = inverse ? 11 : 3, m2 = inverse ? 13 : 1, m3 = inverse ? 9 : 1;
    for (int c = 0; c < 4; ++c) {
        uint8_t* col = state + 4 * c;
        uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
        col[0] = (uint8_t)(gf_mul(a0, m0) ^ gf_mul(a1, m1) ^ gf_mul(a2, m2) ^ gf_mul(a3, m3));
        col[1] = (uint8_t)(gf_mul(a0, m3) ^ gf_mul(a1, m0) ^ gf_mul(a2, m1) ^ gf_mul(a3, m2));
        col[2] = (uint8_t)(gf_mul(a0, m2) ^ gf_mul(a1, m3) ^ gf_mul(a2, m0) ^ gf_mul(a3, m1));
        col[3] = (uint8_t)(gf_mul(a0, m1) ^ gf_mul(a1, m2) ^ gf_mul(a2, m3) ^ gf_mul(a3, m0));
    }
}

bool usable(const zs_aes_ctx* ctx) {
    return ctx != nullptr && (ctx->rounds == 10 || ctx->rounds == 12 || ctx->rounds == 14);
}

}  // namespace

int zs_aes_key_expansion(zs_aes_ctx* ctx) {
    if (ctx == nullptr || (ctx->key_words != 4 && ctx->key_words != 6 && ctx->key_words != 8)) return ZS_ERR_BAD_ARGUMENT;
    const uint8_t* box = sboxes().forward;
    const int nk = ctx->key_words;
    const int total_words = 4 * (ctx->rounds + 1);
    uint8_t* w = ctx->round_keys;
    memcpy(w, ctx->key, (size_t)nk * 4);
    uint8_t rcon = 1;
    for (int i = nk; i < total_words; ++i) {
        uint8_t t[4];
        memcpy(t, w + 4 * (i - 1), 4);
        if (i % nk == 0) {
            uint8_t first = t[0];
            t[0] = (uint8_t)(box[t[1]] ^ rcon);
            t[1] = box[t[2]];
            t[2] = box[t[3]];
            t[3] = box[first];
            rcon = xtime(rcon);
        } else if (nk > 6 && i % nk == 4) {
            for (int j = 0; j < 4; ++j) t[j] = box[t[j]];
        }
        for (int j = 0; j < 4; ++j) w[4 * i + j] = (uint8_t)(w[4 * (i - nk) + j] ^ t[j]);
    }
    return ZS_OK;
}

int zs_aes_init(zs_aes_ctx* ctx, int key_length, const uint8_t* key) {
    if (ctx == nullptr || key == nullptr || (key_length != 16 && key_length != 24 && key_length != 32))
        return ZS_ERR_BAD_ARGUMENT;
    memset(ctx, 0, sizeof *ctx);
    ctx->block_words = 4;
    ctx->key_words = key_length / 4;
    ctx->rounds = ctx->key_words + 6;
    memcpy(ctx->key, key, (size_t)key_length);
    return zs_aes_key_expansion(ctx);
}

int zs_aes_encrypt_block(zs_aes_ctx* ctx, const uint8_t in[16], uint8_t out[16]) {
    if (!usable(ctx) || in == nullptr || out == nullptr) return ZS_ERR_BAD_ARGUMENT;
    const uint8_t* box = sboxes().forward;
    uint8_t* s = ctx->state;
    memcpy(s, in, 16);
    add_round_key(s, ctx->round_keys);
    for (int round = 1; round <= ctx->rounds; ++round) {
        sub_bytes(s, box);
        shift_rows(s, false);
        if (round != ctx->rounds) mix_columns(s, false);
        add_round_key(s, ctx->round_keys + 16 * round);
    }
    memcpy(out, s, 16);
    return ZS_OK;
}

int zs_aes_decrypt_block(zs_aes_ctx* ctx, const uint8_t in[16], uint8_t out[16]) {
    if (!usable(ctx) || in == nullptr || out == nullptr) return ZS_ERR_BAD_ARGUMENT;
    const uint8_t* box = sboxes().inverse;
    uint8_t* s = ctx->state;
    memcpy(s, in, 16);
    add_round_key(s, ctx->round_keys + 16 * ctx->rounds);
    for (int round = ctx->rounds - 1; round >= 0; --round) {
        shift_rows(s, true);
        sub_bytes(s, box);
        add_round_key(s, ctx->round_keys + 16 * round);
        if (round != 0) mix_columns(s, true);
    }
    memcpy(out, s, 16);
    return ZS_OK;
}
