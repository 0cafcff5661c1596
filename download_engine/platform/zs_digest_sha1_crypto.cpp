// SHA-1 on the system crypto library: its SHA-1 uses the processor's SHA
// instructions where there are any, several times the speed of the portable
// reference in zs_digest.cpp. The context keeps the library's state in place,
// so hashing allocates nothing.
#define OPENSSL_SUPPRESS_DEPRECATED  // the plain SHA1_* calls: no allocation per context
#include <cpuid.h>
#include <immintrin.h>
#include <openssl/sha.h>

#include <new>

#include "platform/zs_digest.h"
#include "platform/zs_result.h"

static_assert(sizeof(SHA_CTX) <= sizeof(zs_sha1_ctx::opaque), "zs_sha1_ctx too small for the library's state");
static_assert(alignof(SHA_CTX) <= 8, "zs_sha1_ctx under-aligned for the library's state");

namespace {

SHA_CTX* state_of(zs_sha1_ctx* ctx) { return reinterpret_cast<SHA_CTX*>(ctx->opaque); }

// The processor has the SHA extensions and SSSE3 / SSE4.1 beside them.
bool has_sha_instructions() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    const bool sse = (ecx & (1u << 9)) != 0 && (ecx & (1u << 19)) != 0;
    if (!sse || !__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
    return (ebx & (1u << 29)) != 0;
}

const bool g_sha_instructions = has_sha_instructions();

// One step of four rounds for one message: e_use takes the next schedule
// words, e_keep the current state for the step after; m_a..m_d are the
// message schedule registers in the order this step uses them.
#define ZS_SHA1_STEP(abcd, e_use, e_keep, m_a, m_b, m_c, m_d, f) \
    e_use = _mm_sha1nexte_epu32(e_use, m_b);                     \
    e_keep = abcd;                                               \
    m_a = _mm_sha1msg2_epu32(m_a, m_b);                          \
    abcd = _mm_sha1rnds4_epu32(abcd, e_use, f);                  \
    m_c = _mm_sha1msg1_epu32(m_c, m_b);                          \
    m_d = _mm_xor_si128(m_d, m_b)

// The state of one message in SHA registers.
struct lane {
    __m128i abcd, e0, e1, m0, m1, m2, m3, abcd_save, e_save;
};

__attribute__((target("sha,ssse3,sse4.1"))) inline void lane_load(lane& l, const uint8_t* p, __m128i mask) {
    l.abcd_save = l.abcd;
    l.e_save = l.e0;
    l.m0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), mask);
    l.m1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), mask);
    l.m2 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), mask);
    l.m3 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)), mask);
}

// Compresses blocks 64-byte blocks of each message, the two messages' rounds
// side by side. h_a and h_b are the chaining words H0..H4.
__attribute__((target("sha,ssse3,sse4.1"))) void compress_pair(uint32_t h_a[5], const uint8_t* p_a, uint32_t h_b[5],
                                                                const uint8_t* p_b, size_t blocks) {
    const __m128i mask = _mm_set_epi64x(0x0001020304050607ULL, 0x08090a0b0c0d0e0fULL);
    lane a, b;
    a.abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h_a)), 0x1B);
    a.e0 = _mm_set_epi32(static_cast<int>(h_a[4]), 0, 0, 0);
    b.abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h_b)), 0x1B);
    b.e0 = _mm_set_epi32(static_cast<int>(h_b[4]), 0, 0, 0);
#define ZS_SHA1_BOTH(e_use, e_keep, m_a, m_b, m_c, m_d, f)                         \
    ZS_SHA1_STEP(a.abcd, a.e_use, a.e_keep, a.m_a, a.m_b, a.m_c, a.m_d, f); \
    ZS_SHA1_STEP(b.abcd, b.e_use, b.e_keep, b.m_a, b.m_b, b.m_c, b.m_d, f)
    for (; blocks > 0; --blocks, p_a += 64, p_b += 64) {
        lane_load(a, p_a, mask);
        lane_load(b, p_b, mask);
        // Rounds 0-11: the schedule starts.
        a.e0 = _mm_add_epi32(a.e0, a.m0);
        b.e0 = _mm_add_epi32(b.e0, b.m0);
        a.e1 = a.abcd;
        b.e1 = b.abcd;
        a.abcd = _mm_sha1rnds4_epu32(a.abcd, a.e0, 0);
        b.abcd = _mm_sha1rnds4_epu32(b.abcd, b.e0, 0);
        a.e1 = _mm_sha1nexte_epu32(a.e1, a.m1);
        b.e1 = _mm_sha1nexte_epu32(b.e1, b.m1);
        a.e0 = a.abcd;
        b.e0 = b.abcd;
        a.abcd = _mm_sha1rnds4_epu32(a.abcd, a.e1, 0);
        b.abcd = _mm_sha1rnds4_epu32(b.abcd, b.e1, 0);
        a.m0 = _mm_sha1msg1_epu32(a.m0, a.m1);
        b.m0 = _mm_sha1msg1_epu32(b.m0, b.m1);
        a.e0 = _mm_sha1nexte_epu32(a.e0, a.m2);
        b.e0 = _mm_sha1nexte_epu32(b.e0, b.m2);
        a.e1 = a.abcd;
        b.e1 = b.abcd;
        a.abcd = _mm_sha1rnds4_epu32(a.abcd, a.e0, 0);
        b.abcd = _mm_sha1rnds4_epu32(b.abcd, b.e0, 0);
        a.m1 = _mm_sha1msg1_epu32(a.m1, a.m2);
        b.m1 = _mm_sha1msg1_epu32(b.m1, b.m2);
        a.m0 = _mm_xor_si128(a.m0, a.m2);
        b.m0 = _mm_xor_si128(b.m0, b.m2);
        // Rounds 12-67: four rounds a step, the schedule registers rotating.
        ZS_SHA1_BOTH(e1, e0, m0, m3, m2, m1, 0);
        ZS_SHA1_BOTH(e0, e1, m1, m0, m3, m2, 0);
        ZS_SHA1_BOTH(e1, e0, m2, m1, m0, m3, 1);
        ZS_SHA1_BOTH(e0, e1, m3, m2, m1, m0, 1);
        ZS_SHA1_BOTH(e1, e0, m0, m3, m2, m1, 1);
        ZS_SHA1_BOTH(e0, e1, m1, m0, m3, m2, 1);
        ZS_SHA1_BOTH(e1, e0, m2, m1, m0, m3, 1);
        ZS_SHA1_BOTH(e0, e1, m3, m2, m1, m0, 2);
        ZS_SHA1_BOTH(e1, e0, m0, m3, m2, m1, 2);
        ZS_SHA1_BOTH(e0, e1, m1, m0, m3, m2, 2);
        ZS_SHA1_BOTH(e1, e0, m2, m1, m0, m3, 2);
        ZS_SHA1_BOTH(e0, e1, m3, m2, m1, m0, 2);
        ZS_SHA1_BOTH(e1, e0, m0, m3, m2, m1, 3);
        ZS_SHA1_BOTH(e0, e1, m1, m0, m3, m2, 3);
        // Rounds 68-79: the schedule ends.
        a.e1 = _mm_sha1nexte_epu32(a.e1, a.m1);
        b.e1 = _mm_sha1nexte_epu32(b.e1, b.m1);
        a.e0 = a.abcd;
        b.e0 = b.abcd;
        a.m2 = _mm_sha1msg2_epu32(a.m2, a.m1);
        b.m2 = _mm_sha1msg2_epu32(b.m2, b.m1);
        a.abcd = _mm_sha1rnds4_epu32(a.abcd, a.e1, 3);
        b.abcd = _mm_sha1rnds4_epu32(b.abcd, b.e1, 3);
        a.m3 = _mm_xor_si128(a.m3, a.m1);
        b.m3 = _mm_xor_si128(b.m3, b.m1);
        a.e0 = _mm_sha1nexte_epu32(a.e0, a.m2);
        b.e0 = _mm_sha1nexte_epu32(b.e0, b.m2);
        a.e1 = a.abcd;
        b.e1 = b.abcd;
        a.m3 = _mm_sha1msg2_epu32(a.m3, a.m2);
        b.m3 = _mm_sha1msg2_epu32(b.m3, b.m2);
        a.abcd = _mm_sha1rnds4_epu32(a.abcd, a.e0, 3);
        b.abcd = _mm_sha1rnds4_epu32(b.abcd, b.e0, 3);
        a.e1 = _mm_sha1nexte_epu32(a.e1, a.m3);
        b.e1 = _mm_sha1nexte_epu32(b.e1, b.m3);
        a.e0 = a.abcd;
        b.e0 = b.abcd;
        a.abcd = _mm_sha1rnds4_epu32(a.abcd, a.e1, 3);
        b.abcd = _mm_sha1rnds4_epu32(b.abcd, b.e1, 3);
        a.e0 = _mm_sha1nexte_epu32(a.e0, a.e_save);
        b.e0 = _mm_sha1nexte_epu32(b.e0, b.e_save);
        a.abcd = _mm_add_epi32(a.abcd, a.abcd_save);
        b.abcd = _mm_add_epi32(b.abcd, b.abcd_save);
    }
#undef ZS_SHA1_BOTH
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h_a), _mm_shuffle_epi32(a.abcd, 0x1B));
    h_a[4] = static_cast<uint32_t>(_mm_extract_epi32(a.e0, 3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h_b), _mm_shuffle_epi32(b.abcd, 0x1B));
    h_b[4] = static_cast<uint32_t>(_mm_extract_epi32(b.e0, 3));
}

#undef ZS_SHA1_STEP

// The library's message length in bits, low word and high word.
void add_bits(SHA_CTX* s, uint64_t bits) {
    const uint64_t total = ((static_cast<uint64_t>(s->Nh) << 32) | s->Nl) + bits;
    s->Nl = static_cast<SHA_LONG>(total);
    s->Nh = static_cast<SHA_LONG>(total >> 32);
}

// Whole blocks of both messages through compress_pair; the library's state
// takes the new chaining words and bit counts. Only for states that hold no
// partial block.
void pair_blocks(SHA_CTX* a, const uint8_t* p_a, SHA_CTX* b, const uint8_t* p_b, size_t blocks) {
    uint32_t h_a[5] = {a->h0, a->h1, a->h2, a->h3, a->h4};
    uint32_t h_b[5] = {b->h0, b->h1, b->h2, b->h3, b->h4};
    compress_pair(h_a, p_a, h_b, p_b, blocks);
    add_bits(a, static_cast<uint64_t>(blocks) * 512);
    add_bits(b, static_cast<uint64_t>(blocks) * 512);
    a->h0 = h_a[0], a->h1 = h_a[1], a->h2 = h_a[2], a->h3 = h_a[3], a->h4 = h_a[4];
    b->h0 = h_b[0], b->h1 = h_b[1], b->h2 = h_b[2], b->h3 = h_b[3], b->h4 = h_b[4];
}

}  // namespace

int zs_sha1_init(zs_sha1_ctx* ctx) {
    if (ctx == nullptr) return ZS_ERR_BAD_ARGUMENT;
    SHA1_Init(new (ctx->opaque) SHA_CTX);
    return ZS_OK;
}

int zs_sha1_update(zs_sha1_ctx* ctx, const uint8_t* data, uint32_t length) {
    if (ctx == nullptr || (data == nullptr && length != 0)) return ZS_ERR_BAD_ARGUMENT;
    if (length != 0) SHA1_Update(state_of(ctx), data, length);
    return ZS_OK;
}

int zs_sha1_final(zs_sha1_ctx* ctx, uint8_t digest[20]) {
    if (ctx == nullptr || digest == nullptr) return ZS_ERR_BAD_ARGUMENT;
    SHA1_Final(digest, state_of(ctx));
    return zs_sha1_init(ctx);
}

int zs_sha1_update_pair(zs_sha1_ctx* a, const uint8_t* data_a, zs_sha1_ctx* b, const uint8_t* data_b,
                        uint32_t length) {
    if (a == nullptr || b == nullptr || a == b || ((data_a == nullptr || data_b == nullptr) && length != 0))
        return ZS_ERR_BAD_ARGUMENT;
    SHA_CTX* sa = state_of(a);
    SHA_CTX* sb = state_of(b);
    const uint32_t whole = length / 64 * 64;
    if (g_sha_instructions && whole != 0 && sa->num == 0 && sb->num == 0) {
        pair_blocks(sa, data_a, sb, data_b, whole / 64);
        data_a += whole;
        data_b += whole;
        length -= whole;
    }
    if (length != 0) {
        SHA1_Update(sa, data_a, length);
        SHA1_Update(sb, data_b, length);
    }
    return ZS_OK;
}
