/*
 * Checks the single-block AES calls against fixed FIPS-197 vectors, against OpenSSL on
 * pseudo-random input, and with arguments that must be refused. Each case first fills a zs_aes_ctx
 * through zs_aes_init and then hands it to the block calls, where 0 means success. Hex text
 * becomes bytes through from_hex, while oracle_block computes the expected block for the OpenSSL
 * comparison.
 */
#include "platform/zs_aes.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/zs_result.h"

namespace {

// Takes two digits per byte, so "2b7e" gives 0x2b, 0x7e. The i + 1 bound drops an odd digit at the
// end, and std::stoul throws on a pair that does not start with a number.
std::vector<uint8_t> from_hex(const std::string& text) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2) bytes.push_back((uint8_t)std::stoul(text.substr(i, 2), nullptr, 16));
    return bytes;
}

// Any length other than 16 or 24 ends up as AES-256, so callers must pass 16, 24 or 32.
const EVP_CIPHER* ecb_for(int key_length) {
    return key_length == 16 ? EVP_aes_128_ecb() : key_length == 24 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
}

// One block through OpenSSL's ECB mode without padding.
std::vector<uint8_t> oracle_block(const std::vector<uint8_t>& key, const uint8_t* in, bool encrypt) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::vector<uint8_t> out(32);
    int length = 0;
    EXPECT_EQ(EVP_CipherInit_ex(ctx, ecb_for((int)key.size()), nullptr, key.data(), nullptr, encrypt ? 1 : 0), 1);
    // EVP pads by default. When decrypting it would then hold back the last full block for the
    // final call, and the update below would report 0 bytes instead of 16.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EXPECT_EQ(EVP_CipherUpdate(ctx, out.data(), &length, in, 16), 1);
    EXPECT_EQ(length, 16);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(16);
    return out;
}

}  // namespace

// FIPS-197 appendix C: one plaintext under the three key sizes.
TEST(ZsAes, Fips197ExampleVectors) {
    struct {
        const char* key;
        const char* cipher;
    } cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
    };
    const std::vector<uint8_t> plain = from_hex("00112233445566778899aabbccddeeff");
    for (const auto& c : cases) {
        std::vector<uint8_t> key = from_hex(c.key), expected = from_hex(c.cipher);
        zs_aes_ctx ctx;
        ASSERT_EQ(zs_aes_init(&ctx, (int)key.size(), key.data()), 0);
        EXPECT_EQ(ctx.block_words, 4);
        EXPECT_EQ(ctx.key_words, (int)key.size() / 4);
        // Key words plus 6: 10 rounds for 16 bytes, 12 for 24, 14 for 32.
        EXPECT_EQ(ctx.rounds, (int)key.size() / 4 + 6);
        uint8_t out[16], back[16];
        ASSERT_EQ(zs_aes_encrypt_block(&ctx, plain.data(), out), 0);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 16), expected) << c.key;
        ASSERT_EQ(zs_aes_decrypt_block(&ctx, out, back), 0);
        EXPECT_EQ(std::vector<uint8_t>(back, back + 16), plain) << c.key;
    }
}

// FIPS-197 appendix A.1: the last round key of the AES-128 example schedule.
TEST(ZsAes, KeyExpansionOfAppendixA) {
    std::vector<uint8_t> key = from_hex("2b7e151628aed2a6abf7158809cf4f3c");
    zs_aes_ctx ctx;
    ASSERT_EQ(zs_aes_init(&ctx, 16, key.data()), 0);
    // Ten rounds need 11 round keys of 16 bytes, 176 in total, so the last one starts at 10 * 16 =
    // 160.
    EXPECT_EQ(std::vector<uint8_t>(ctx.round_keys + 160, ctx.round_keys + 176),
              from_hex("d014f9a8c9ee2589e13f0cc8b6630ca6"));
}

TEST(ZsAes, RandomKeysAndBlocksMatchOpenSsl) {
    // The fixed seed repeats the same keys and blocks on each run, so a mismatch can be
    // reproduced.
    std::mt19937 random(99);
    for (int key_length : {16, 24, 32}) {
        for (int round = 0; round < 50; ++round) {
            std::vector<uint8_t> key(key_length);
            uint8_t block[16], out[16];
            for (auto& byte : key) byte = (uint8_t)random();
            for (auto& byte : block) byte = (uint8_t)random();
            zs_aes_ctx ctx;
            ASSERT_EQ(zs_aes_init(&ctx, key_length, key.data()), 0);
            ASSERT_EQ(zs_aes_encrypt_block(&ctx, block, out), 0);
            EXPECT_EQ(std::vector<uint8_t>(out, out + 16), oracle_block(key, block, true));
            // Decrypts the random block itself, not the ciphertext from above: any 16 bytes are a
            // valid input, and decryption is thus checked independently of encryption.
            ASSERT_EQ(zs_aes_decrypt_block(&ctx, block, out), 0);
            EXPECT_EQ(std::vector<uint8_t>(out, out + 16), oracle_block(key, block, false));
        }
    }
}

TEST(ZsAes, BadKeyLengthsAndNullsRefused) {
    uint8_t key[32] = {}, block[16] = {};
    zs_aes_ctx ctx;
    // 33 exceeds the key array, so this relies on the length being refused before the key is read.
    for (int length : {0, 8, 15, 17, 20, 33}) EXPECT_EQ(zs_aes_init(&ctx, length, key), ZS_ERR_BAD_ARGUMENT) << length;
    EXPECT_EQ(zs_aes_init(&ctx, 16, nullptr), ZS_ERR_BAD_ARGUMENT);
    EXPECT_EQ(zs_aes_init(nullptr, 16, key), ZS_ERR_BAD_ARGUMENT);
    // A valid context leaves the null pointer as the only bad argument in the two calls below.
    ASSERT_EQ(zs_aes_init(&ctx, 16, key), 0);
    EXPECT_EQ(zs_aes_encrypt_block(&ctx, nullptr, block), ZS_ERR_BAD_ARGUMENT);
    EXPECT_EQ(zs_aes_decrypt_block(&ctx, block, nullptr), ZS_ERR_BAD_ARGUMENT);
}
