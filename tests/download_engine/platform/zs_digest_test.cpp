/*
 * Compares the project's SHA-1 and MD5 code with published digests, with digests stored in a
 * fixture file and with OpenSSL. SHA-1 exists in two implementations, wrapped in types with equal
 * member names so that one template drives both. Digests are compared as lowercase hex, which
 * keeps failure messages readable. Much of the input is shaped around the 64-byte block, because
 * partial blocks and padding are where init, update and final depend on each other. Contexts are
 * also carried on after final without a new init, so final has to leave them ready for the next
 * message.
 */
#include "platform/zs_digest.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/zs_result.h"

namespace {

// Writes the high four bits of each byte first, so 0x3E becomes "3e" and leading zeros are kept;
// 20 bytes give 40 characters.
std::string hex(const uint8_t* bytes, size_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// The two SHA-1 implementations behind one face, so every case runs on both.
struct Sha1Fast {
    zs_sha1_ctx ctx;
    int init() { return zs_sha1_init(&ctx); }
    int update(const uint8_t* data, uint32_t n) { return zs_sha1_update(&ctx, data, n); }
    int final(uint8_t digest[20]) { return zs_sha1_final(&ctx, digest); }
};

// Has the same member names as Sha1Fast, which is all the sha1_hex template requires; there is no
// common base class.
struct Sha1Ref {
    zs_sha1_ref_ctx ctx;
    int init() { return zs_sha1_ref_init(&ctx); }
    int update(const uint8_t* data, uint32_t n) { return zs_sha1_ref_update(&ctx, data, n); }
    int final(uint8_t digest[20]) { return zs_sha1_ref_final(&ctx, digest); }
};

// Hashes the whole message in a single update on a fresh context. The length is narrowed to 32
// bits, as the update functions take it.
template <typename Sha1>
std::string sha1_hex(const uint8_t* data, size_t length) {
    Sha1 sha;
    uint8_t digest[20];
    EXPECT_EQ(sha.init(), 0);
    EXPECT_EQ(sha.update(data, (uint32_t)length), 0);
    EXPECT_EQ(sha.final(digest), 0);
    return hex(digest, 20);
}

template <typename Sha1>
std::string sha1_hex(const std::string& message) {
    return sha1_hex<Sha1>((const uint8_t*)message.data(), message.size());
}

std::string md5_hex(const std::string& message) {
    zs_md5_ctx ctx;
    uint8_t digest[16];
    EXPECT_EQ(zs_md5_init(&ctx), 0);
    EXPECT_EQ(zs_md5_update(&ctx, (const uint8_t*)message.data(), (uint32_t)message.size()), 0);
    EXPECT_EQ(zs_md5_final(&ctx, digest), 0);
    return hex(digest, 16);
}

// OpenSSL's one-shot digest, used as the expected value. EVP_Digest sets length to the digest
// size, 20 for SHA-1 and 16 for MD5, so one helper serves both.
std::string oracle_hex(const EVP_MD* md, const std::vector<uint8_t>& data) {
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(data.data(), data.size(), digest, &length, md, nullptr), 1);
    return hex(digest, length);
}

struct vector_case {
    std::string message;
    const char* digest;
};

}  // namespace

// FIPS 180 examples and their usual companions.
TEST(ZsDigest, Sha1KnownVectors) {
    // The 56-byte message leaves no room for the 0x80 byte and the 8-byte length (56 + 9 = 65), so
    // padding spills into a second block. One million bytes are exactly 15625 blocks, so there the
    // padding forms a block of its own.
    const vector_case cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sha1_hex<Sha1Fast>(c.message), c.digest) << c.message.size() << " bytes";
        EXPECT_EQ(sha1_hex<Sha1Ref>(c.message), c.digest) << c.message.size() << " bytes (reference)";
    }
}

// Lengths around the 64-byte block and the smallest and largest hash block,
// against digests written by Python's hashlib (fixtures/make_sha1_vectors.py).
TEST(ZsDigest, Sha1MatchesHashlibAroundBlockLengths) {
    std::ifstream in(std::string(VOD_TEST_DATA_DIR) + "/sha1_vectors.txt");
    ASSERT_TRUE(in) << "sha1_vectors.txt missing";
    size_t length = 0;
    std::string want;
    int cases = 0;
    // Each record is a length followed by the expected hex digest. Reading stops at the end of the
    // file or at a record that does not parse, so the count is checked after the loop.
    while (in >> length >> want) {
        std::vector<uint8_t> data(length);
        // This pattern (7, 38, 69, ...) has to stay the same as the one the stored digests were
        // made from, or every non-empty case would fail.
        for (size_t i = 0; i < length; ++i) data[i] = (uint8_t)((i * 31 + 7) & 0xFF);
        EXPECT_EQ(sha1_hex<Sha1Fast>(data.data(), length), want) << length << " bytes";
        EXPECT_EQ(sha1_hex<Sha1Ref>(data.data(), length), want) << length << " bytes (reference)";
        ++cases;
    }
    // Without this floor an empty or cut-off fixture file would pass with few or no comparisons.
    EXPECT_GE(cases, 14);
}

// Two messages fed side by side give each its own digest: the hashlib
// lengths paired with a different message of the same length, and random
// messages fed in pieces (the pair's contexts holding partial blocks at
// times) against the library's one-shot digest.
TEST(ZsDigest, Sha1PairMatchesHashlibAndSingleUpdates) {
    std::ifstream in(std::string(VOD_TEST_DATA_DIR) + "/sha1_vectors.txt");
    ASSERT_TRUE(in) << "sha1_vectors.txt missing";
    size_t length = 0;
    std::string want;
    int cases = 0;
    while (in >> length >> want) {
        std::vector<uint8_t> data(length), other(length);
        for (size_t i = 0; i < length; ++i) {
            data[i] = (uint8_t)((i * 31 + 7) & 0xFF);
            other[i] = (uint8_t)(i * 7 + 3);
        }
        zs_sha1_ctx a, b;
        uint8_t digest_a[20], digest_b[20];
        ASSERT_EQ(zs_sha1_init(&a), 0);
        ASSERT_EQ(zs_sha1_init(&b), 0);
        // b goes in first and a second, so the stored digest checks the second side of the pair
        // and OpenSSL the first. Exchanged digests would show up because the messages differ.
        ASSERT_EQ(zs_sha1_update_pair(&b, other.data(), &a, data.data(), (uint32_t)length), 0);
        ASSERT_EQ(zs_sha1_final(&a, digest_a), 0);
        ASSERT_EQ(zs_sha1_final(&b, digest_b), 0);
        EXPECT_EQ(hex(digest_a, 20), want) << length << " bytes";
        EXPECT_EQ(hex(digest_b, 20), oracle_hex(EVP_sha1(), other)) << length << " bytes (the other message)";
        ++cases;
    }
    EXPECT_GE(cases, 14);

    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(99);
    // Initialised once for all 30 rounds: each round starts from whatever the previous
    // zs_sha1_final left behind.
    zs_sha1_ctx a, b;
    ASSERT_EQ(zs_sha1_init(&a), 0);
    ASSERT_EQ(zs_sha1_init(&b), 0);
    for (int round = 0; round < 30; ++round) {
        const size_t total = random() % 20000;
        std::vector<uint8_t> x(total), y(total);
        for (size_t i = 0; i < total; ++i) x[i] = (uint8_t)random(), y[i] = (uint8_t)random();
        for (size_t pos = 0; pos < total;) {
            // A piece may be 0 bytes long. The update must accept that, and the loop simply draws
            // again.
            size_t piece = std::min<size_t>(total - pos, random() % 700);
            // About one piece in four goes through two single updates. Both contexts still advance
            // by the same number of bytes, so pos stays valid for both messages. After 100 bytes,
            // for example, each holds 36 bytes of an unfinished block when the next pair call
            // arrives.
            if (random() % 4 == 0) {
                // One side alone: the other's context now holds a partial block.
                ASSERT_EQ(zs_sha1_update(&a, x.data() + pos, (uint32_t)piece), 0);
                ASSERT_EQ(zs_sha1_update(&b, y.data() + pos, (uint32_t)piece), 0);
            } else {
                ASSERT_EQ(zs_sha1_update_pair(&a, x.data() + pos, &b, y.data() + pos, (uint32_t)piece), 0);
            }
            pos += piece;
        }
        uint8_t dx[20], dy[20];
        ASSERT_EQ(zs_sha1_final(&a, dx), 0);
        ASSERT_EQ(zs_sha1_final(&b, dy), 0);
        EXPECT_EQ(hex(dx, 20), oracle_hex(EVP_sha1(), x)) << total << " bytes";
        EXPECT_EQ(hex(dy, 20), oracle_hex(EVP_sha1(), y)) << total << " bytes";
    }
    // One context cannot serve as both sides, and a null context or null data with a non-zero
    // length is refused. Null data is accepted when the length is 0.
    uint8_t byte = 0;
    EXPECT_EQ(zs_sha1_update_pair(&a, &byte, &a, &byte, 1), ZS_ERR_BAD_ARGUMENT);
    EXPECT_EQ(zs_sha1_update_pair(&a, nullptr, &b, &byte, 1), ZS_ERR_BAD_ARGUMENT);
    EXPECT_EQ(zs_sha1_update_pair(nullptr, &byte, &b, &byte, 1), ZS_ERR_BAD_ARGUMENT);
    EXPECT_EQ(zs_sha1_update_pair(&a, nullptr, &b, nullptr, 0), 0);
}

// The RFC 1321 test suite.
TEST(ZsDigest, Md5KnownVectors) {
    // The 62- and 80-byte messages both need two blocks: 62 + 9 padding bytes already exceed 64.
    const vector_case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) EXPECT_EQ(md5_hex(c.message), c.digest) << c.message;
}

// Random lengths around the padding boundaries, fed in random pieces, on one
// context reused without re-initialisation after each final.
TEST(ZsDigest, RandomInputsInPiecesMatchOpenSsl) {
    std::mt19937 random(1234);
    Sha1Fast sha1;
    Sha1Ref sha1_ref;
    zs_md5_ctx md5;
    ASSERT_EQ(sha1.init(), 0);
    ASSERT_EQ(sha1_ref.init(), 0);
    ASSERT_EQ(zs_md5_init(&md5), 0);
    // 55 is the longest message whose padding still fits in one block (55 + 1 + 8 = 64), and 56
    // the first that needs another; 119 and 120 are the same pair one block later. The other
    // values sit on or beside block ends, or run over many blocks.
    std::vector<size_t> lengths = {1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 4096, 65537};
    for (int i = 0; i < 40; ++i) lengths.push_back(random() % 3000);
    for (size_t length : lengths) {
        std::vector<uint8_t> data(length);
        for (auto& byte : data) byte = (uint8_t)random();
        size_t pos = 0;
        while (pos < length) {
            // Up to 149 bytes, so a piece can be empty, stay inside a block, or finish one and run
            // through the next. All three contexts get the same cuts.
            size_t piece = std::min<size_t>(length - pos, random() % 150);
            ASSERT_EQ(sha1.update(data.data() + pos, (uint32_t)piece), 0);
            ASSERT_EQ(sha1_ref.update(data.data() + pos, (uint32_t)piece), 0);
            ASSERT_EQ(zs_md5_update(&md5, data.data() + pos, (uint32_t)piece), 0);
            pos += piece;
        }
        uint8_t sha1_digest[20], sha1_ref_digest[20], md5_digest[16];
        ASSERT_EQ(sha1.final(sha1_digest), 0);
        ASSERT_EQ(sha1_ref.final(sha1_ref_digest), 0);
        ASSERT_EQ(zs_md5_final(&md5, md5_digest), 0);
        EXPECT_EQ(hex(sha1_digest, 20), oracle_hex(EVP_sha1(), data)) << length << " bytes";
        EXPECT_EQ(hex(sha1_ref_digest, 20), oracle_hex(EVP_sha1(), data)) << length << " bytes (reference)";
        EXPECT_EQ(hex(md5_digest, 16), oracle_hex(EVP_md5(), data)) << length << " bytes";
    }
}

// Null contexts, data and digest buffers must give an error code instead of being dereferenced.
// The exception is null data of length 0, which counts as an empty update and succeeds.
TEST(ZsDigest, NullArgumentsRefused) {
    zs_sha1_ctx sha1;
    zs_md5_ctx md5;
    uint8_t digest[20];
    zs_sha1_ref_ctx sha1_ref;
    EXPECT_EQ(zs_sha1_init(nullptr), ZS_ERR_BAD_ARGUMENT);
    EXPECT_EQ(zs_sha1_ref_init(nullptr), ZS_ERR_BAD_ARGUMENT);
    ASSERT_EQ(zs_sha1_ref_init(&sha1_ref), 0);
    EXPECT_EQ(zs_sha1_ref_update(&sha1_ref, nullptr, 5), ZS_ERR_BAD_ARGUMENT);
    EXPECT_EQ(zs_sha1_ref_final(&sha1_ref, nullptr), ZS_ERR_BAD_ARGUMENT);
    EXPECT_EQ(zs_md5_init(nullptr), ZS_ERR_BAD_ARGUMENT);
    ASSERT_EQ(zs_sha1_init(&sha1), 0);
    ASSERT_EQ(zs_md5_init(&md5), 0);
    EXPECT_EQ(zs_sha1_update(&sha1, nullptr, 5), ZS_ERR_BAD_ARGUMENT);
    EXPECT_EQ(zs_md5_update(&md5, nullptr, 5), ZS_ERR_BAD_ARGUMENT);
    EXPECT_EQ(zs_sha1_update(&sha1, nullptr, 0), 0);
    EXPECT_EQ(zs_sha1_final(&sha1, nullptr), ZS_ERR_BAD_ARGUMENT);
    EXPECT_EQ(zs_md5_final(nullptr, digest), ZS_ERR_BAD_ARGUMENT);
}
