// Hub command head, encryption, POST head, reply framing and dispatch. The
// cipher is checked against OpenSSL's AES-128-ECB with the key derived here
// with OpenSSL's MD5, independently of the engine's digest and cipher.
#include "p2p/dk_hub_cmd.h"
#include "p2p/dk_hub_client.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/md5.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/zs_codec.h"
#include "platform/zs_memory.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Least significant byte first, whatever the host's order: 300 becomes 2C 01 00 00.
void put32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
int32_t get32(const uint8_t* at) {
    // The top byte is widened to unsigned before the shift, as 24 places would push a high bit
    // into the sign of an int; the cast then turns four FF bytes into -1.
    return static_cast<int32_t>(at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24));
}

// A plain command: version, sequence, body length and a body of patterned bytes.
Bytes plain_command(int32_t version, uint32_t sequence, int32_t body_length) {
    // The 12 bytes are three words: version at 0, sequence at 4, body length at 8. What the head
    // forms add, such as the command, already counts as body.
    Bytes b(12 + static_cast<size_t>(body_length));
    put32(&b[0], static_cast<uint32_t>(version));
    put32(&b[4], sequence);
    put32(&b[8], static_cast<uint32_t>(body_length));
    // The bytes run 3, 10, 17 and repeat after 256 places, so a shifted or swapped block would not
    // compare equal.
    for (int32_t i = 0; i < body_length; ++i) b[12 + static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + 3);
    return b;
}

// OpenSSL's view: MD5 of the first 8 bytes as the key, AES-128-ECB over the
// body, PKCS#7 padding when pad is set.
Bytes openssl_ecb(const uint8_t head8[8], const uint8_t* data, size_t length, bool encrypt, bool pad) {
    uint8_t key[MD5_DIGEST_LENGTH];
    unsigned int key_length = 0;
    EVP_Digest(head8, 8, key, &key_length, EVP_md5(), nullptr);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, pad ? 1 : 0);
    // Two spare blocks leave room for the padding that the final call adds.
    Bytes out(length + 32);
    int n = 0, m = 0;
    EXPECT_EQ(1, EVP_CipherUpdate(ctx, out.data(), &n, data, static_cast<int>(length)));
    // Without padding the final call succeeds for whole blocks alone, so callers that pass pad =
    // false must give a multiple of 16 bytes.
    EXPECT_EQ(1, EVP_CipherFinal_ex(ctx, out.data() + n, &m));
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(n + m));
    return out;
}

// Runs our encryption over a plain command in a buffer with its 16 bytes of room.
Bytes encrypt(const Bytes& plain) {
    Bytes buffer(plain);
    // Padding adds 1 to 16 bytes and the encryption works in place, so the buffer has to be larger
    // before the call. The length goes in as the plain size and comes back as the encrypted one.
    buffer.resize(plain.size() + 16);
    int32_t length = static_cast<int32_t>(plain.size());
    EXPECT_EQ(0, dk_hub_cmd_encrypt(buffer.data(), &length));
    buffer.resize(static_cast<size_t>(length));
    return buffer;
}

TEST(HubCipher, EncryptionMatchesOpensslEcbWithTheHeadKey) {
    struct Row {
        int32_t plain_body;
        int32_t encrypted_body;
    };
    // The encrypted body is (n / 16 + 1) * 16 in whole numbers: 100 gives 7 * 16 = 112, and 16
    // gives 32, because a full last block still gets a block of padding.
    const Row rows[] = {{0, 16}, {1, 16}, {15, 16}, {16, 32}, {17, 32}, {31, 32}, {32, 48}, {100, 112}, {1000, 1008}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.plain_body);
        // The sequence changes with the row, so every row runs under another key.
        const Bytes plain = plain_command(65, 0x01020304u + static_cast<uint32_t>(row.plain_body), row.plain_body);
        const Bytes ours = encrypt(plain);
        ASSERT_EQ(static_cast<size_t>(12 + row.encrypted_body), ours.size());
        // The function takes the body length without the head but returns the total with it, hence
        // the 12.
        EXPECT_EQ(row.encrypted_body, dk_hub_encrypted_length(row.plain_body) - 12);
        EXPECT_EQ(0, std::memcmp(plain.data(), ours.data(), 8));  // version and sequence stay in clear
        EXPECT_EQ(row.encrypted_body, get32(&ours[8]));
        // The key can be taken from the plain command because encryption leaves its first 8 bytes
        // as they were.
        const Bytes theirs = openssl_ecb(plain.data(), plain.data() + 12, plain.size() - 12, true, true);
        EXPECT_EQ(theirs, Bytes(ours.begin() + 12, ours.end()));
    }
}

TEST(HubCipher, PaddingOfTheBoundaryCases) {
    // 16 plain bytes: one data block and a block of sixteen 16s; 44 bytes in all.
    const Bytes p16 = plain_command(54, 7, 16);
    const Bytes c16 = encrypt(p16);
    ASSERT_EQ(44u, c16.size());
    EXPECT_EQ(32, get32(&c16[8]));
    // Decrypted with padding off, so that OpenSSL leaves the padding bytes in the output to be
    // compared.
    const Bytes d16 = openssl_ecb(c16.data(), c16.data() + 12, 32, false, false);
    EXPECT_EQ(Bytes(p16.begin() + 12, p16.end()), Bytes(d16.begin(), d16.begin() + 16));
    // With round brackets this is sixteen bytes of value 16, not a list of two.
    EXPECT_EQ(Bytes(16, 16), Bytes(d16.begin() + 16, d16.end()));

    // 15 plain bytes: one block whose last byte is 1.
    const Bytes p15 = plain_command(54, 8, 15);
    const Bytes c15 = encrypt(p15);
    ASSERT_EQ(28u, c15.size());
    const Bytes d15 = openssl_ecb(c15.data(), c15.data() + 12, 16, false, false);
    EXPECT_EQ(Bytes(p15.begin() + 12, p15.end()), Bytes(d15.begin(), d15.begin() + 15));
    EXPECT_EQ(1, d15[15]);
}

TEST(HubCipher, DecryptionUndoesEncryptionAndKeepsTheEncryptedLength) {
    for (int32_t body : {0, 5, 16, 33, 250}) {
        const Bytes plain = plain_command(65, 99, body);
        Bytes reply = encrypt(plain);
        // Kept for the check at the end: decryption shortens the length it is given but leaves the
        // field at offset 8 alone. A body of 5 comes back as 17 bytes in all while the field still
        // says 16, so later code must tell the plain size from the length and not from the head.
        const int32_t encrypted_body = get32(&reply[8]);
        int32_t length = static_cast<int32_t>(reply.size());
        ASSERT_EQ(0, dk_hub_reply_decrypt(reply.data(), &length)) << body;
        ASSERT_EQ(static_cast<int32_t>(plain.size()), length);
        EXPECT_EQ(0, std::memcmp(plain.data() + 12, reply.data() + 12, static_cast<size_t>(body)));
        EXPECT_EQ(encrypted_body, get32(&reply[8]));
    }
}

TEST(HubCipher, DifferentSequencesGiveDifferentKeys) {
    const uint32_t first = dk_hub_next_sequence(DK_HUB_SEQ_PHUB);
    const uint32_t second = dk_hub_next_sequence(DK_HUB_SEQ_PHUB);
    EXPECT_EQ(first + 1, second);
    // Both bodies are equal; the sequence is part of the 8 bytes the key is made of, and so the
    // cipher texts differ.
    const Bytes a = encrypt(plain_command(65, first, 20));
    const Bytes b = encrypt(plain_command(65, second, 20));
    EXPECT_NE(Bytes(a.begin() + 12, a.end()), Bytes(b.begin() + 12, b.end()));
    // Each kind counts on its own.
    const uint32_t tracker = dk_hub_next_sequence(DK_HUB_SEQ_TRACKER);
    EXPECT_EQ(tracker + 1, dk_hub_next_sequence(DK_HUB_SEQ_TRACKER));
    EXPECT_EQ(second + 1, dk_hub_next_sequence(DK_HUB_SEQ_PHUB));
}

// A reply in encrypted form whose last decrypted byte is `last`.
Bytes reply_with_last_plain_byte(uint8_t last) {
    // A body of two whole blocks, encrypted without added padding, makes 44 bytes in which the
    // last plain byte is taken for the padding count, whatever its value.
    Bytes reply = plain_command(65, 3, 32);
    reply[12 + 31] = last;
    const Bytes cipher = openssl_ecb(reply.data(), reply.data() + 12, 32, true, false);
    std::copy(cipher.begin(), cipher.end(), reply.begin() + 12);
    return reply;
}

TEST(HubCipher, DecryptionOfOddShapes) {
    struct Row {
        const char* what;
        Bytes reply;
        int result;
        int32_t length_after;  // -1: unchanged
    };
    // The shape decides. A body that is no multiple of 16, such as 33 or 8, is left as it is and
    // accepted. Whole blocks are decrypted, and their last byte must be 1 to 16. 0x90 is 144
    // unsigned but -112 as a signed char: a signed test for "at most 16" would let it through and
    // grow the length from 44 to 156.
    const Row rows[] = {
        {"45 bytes are plain", plain_command(65, 1, 33), 0, -1},
        {"20 bytes are plain", plain_command(54, 1, 8), 0, -1},
        {"a head without a block", plain_command(65, 1, 0), -1, -1},
        {"padding 17", reply_with_last_plain_byte(17), -1, -1},
        {"padding 0", reply_with_last_plain_byte(0), -1, -1},
        {"padding 0x90 (negative)", reply_with_last_plain_byte(0x90), -1, -1},
        {"padding 16", reply_with_last_plain_byte(16), 0, 44 - 16},
        {"padding 1", reply_with_last_plain_byte(1), 0, 43},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Bytes reply = row.reply;
        int32_t length = static_cast<int32_t>(reply.size());
        EXPECT_EQ(row.result, dk_hub_reply_decrypt(reply.data(), &length));
        EXPECT_EQ(row.length_after < 0 ? static_cast<int32_t>(reply.size()) : row.length_after, length);
        // The word "plain" in a row's name switches this check on, so renaming a row can drop it.
        if (std::string(row.what).find("plain") != std::string::npos) {
            EXPECT_EQ(row.reply, reply);
        }
    }
    // A length that would suit one encrypted block, so that the null pointer is the reason for the
    // refusal.
    int32_t length = 28;
    EXPECT_EQ(-1, dk_hub_reply_decrypt(nullptr, &length));
    EXPECT_EQ(-1, dk_hub_cmd_encrypt(nullptr, &length));
}

TEST(HubHead, BothFormsEncodeAndDecode) {
    uint8_t buffer[32] = {};
    DK_HUB_CMD_HEADER h{54, 0xA1B2C3D4u, 300, 0, 0, 2001};
    uint8_t* cursor = buffer;
    // Cursor and count are both moved on by the call, which is why they are set anew before each
    // use below.
    int32_t count = sizeof buffer;
    ASSERT_EQ(0, dk_hub_set_header(&cursor, &count, 54, &h));
    EXPECT_EQ(20, cursor - buffer);
    // The long form puts a two-byte command at offset 18: 2001 is 0x07D1, stored as D1 07. The
    // body length 300 is 0x012C, stored as 2C 01.
    const uint8_t v54[20] = {54, 0, 0, 0, 0xD4, 0xC3, 0xB2, 0xA1, 0x2C, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0xD1, 0x07};
    EXPECT_EQ(0, std::memcmp(v54, buffer, 20));
    DK_HUB_CMD_HEADER back{};
    cursor = buffer;
    count = 20;
    ASSERT_EQ(0, dk_hub_get_header(&cursor, &count, 54, &back));
    EXPECT_EQ(2001, back.command);
    EXPECT_EQ(0xA1B2C3D4u, back.sequence);

    DK_HUB_CMD_HEADER p{65, 5, 62, 0, 0, 236};
    cursor = buffer;
    count = sizeof buffer;
    ASSERT_EQ(0, dk_hub_set_header(&cursor, &count, 65, &p));
    EXPECT_EQ(13, cursor - buffer);
    // The short form has a one-byte command right after the three words, 13 bytes in all.
    const uint8_t v65[13] = {65, 0, 0, 0, 5, 0, 0, 0, 62, 0, 0, 0, 236};
    EXPECT_EQ(0, std::memcmp(v65, buffer, 13));
    cursor = buffer;
    count = 13;
    ASSERT_EQ(0, dk_hub_get_header(&cursor, &count, 65, &back));
    EXPECT_EQ(236, back.command);  // an unsigned byte
    cursor = buffer;
    // One byte short of the 13 that the short form needs.
    count = 12;
    EXPECT_NE(0, dk_hub_get_header(&cursor, &count, 65, &back));
    EXPECT_NE(0, dk_hub_set_header(&cursor, &count, 60, &p));
}

TEST(HubHead, HubTypesMapToHostSlots) {
    // The index in this list is the expected slot: types 0 to 4 map to themselves, then 9, 11 and
    // 12 to slots 5, 6 and 7. The types in the gaps have no slot.
    const int32_t types[] = {0, 1, 2, 3, 4, 9, 11, 12};
    for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(slot, dk_hub_type_to_slot(types[slot]));
    for (int32_t other : {-1, 5, 6, 7, 8, 10, 13, 100}) EXPECT_EQ(-1, dk_hub_type_to_slot(other));
}

TEST(HubHttpHead, NormalAndGatewayForms) {
    char out[DK_HUB_HTTP_HEAD_SIZE];
    int32_t size = sizeof out;
    // The size goes in as the room and comes back as the text's length without the terminating
    // zero. The last argument picks the form: this value gives the ordinary head, 0x10004 below
    // the one with X-Online-Host and no User-Agent.
    ASSERT_EQ(0, dk_hub_build_http_head(out, &size, 76, "hub.example", 3076, 0x80000));
    const std::string normal =
        "POST http://hub.example:3076/ HTTP/1.1\r\nHost: hub.example:3076\r\nContent-Length: 76\r\n"
        "Content-Type: application/octet-stream\r\nConnection: Close\r\nUser-Agent: Mozilla/4.0\r\n"
        "Accept: */*\r\n\r\n";
    EXPECT_EQ(normal, std::string(out));
    EXPECT_EQ(static_cast<int32_t>(normal.size()), size);

    size = sizeof out;
    ASSERT_EQ(0, dk_hub_build_http_head(out, &size, 76, "hub.example", 3076, 0x10004));
    const std::string wap =
        "POST http://hub.example:3076/ HTTP/1.1\r\nX-Online-Host: hub.example:3076\r\nContent-Length: 76\r\n"
        "Content-Type: application/octet-stream\r\nConnection: Close\r\nAccept: */*\r\n\r\n";
    EXPECT_EQ(wap, std::string(out));
    EXPECT_EQ(std::string::npos, std::string(out).find("User-Agent"));

    // A head that does not fit its room is refused, not sent cut.
    size = static_cast<int32_t>(normal.size());
    // The room equals the text's length, so just the terminating zero has no place, and that is
    // enough for a refusal.
    EXPECT_EQ(-1, dk_hub_build_http_head(out, &size, 76, "hub.example", 3076, 0));
}

TEST(HubMessage, PrintedContentLengthIsTheFinalCommandLength) {
    for (int32_t body = 1; body <= 40; ++body) {  // the phub head's command byte counts in the body
        SCOPED_TRACE(body);
        uint8_t* message = nullptr;
        int32_t head_length = 0;
        // The head is printed before the command exists and is encrypted, so the length must be
        // worked out ahead: a body of 1 gives 12 + 16 = 28, a body of 16 gives 12 + 32 = 44. The
        // message belongs to the caller, who frees it with zs_free().
        ASSERT_EQ(0, dk_hub_begin_message("127.0.0.1", 3076, 0, body, &message, &head_length));
        uint8_t* cursor = message + head_length;
        int32_t count = 12 + body;
        DK_HUB_CMD_HEADER h{65, 77, body, 0, 0, 59};
        ASSERT_EQ(0, dk_hub_set_header(&cursor, &count, 65, &h));
        int32_t length = 0;
        ASSERT_EQ(0, dk_hub_finish_message(message, head_length, 12 + body, &length));
        const std::string head(reinterpret_cast<char*>(message), static_cast<size_t>(head_length));
        const size_t at = head.find("Content-Length: ");
        ASSERT_NE(std::string::npos, at);
        // 16 is the length of the text "Content-Length: ", so the number starts there.
        EXPECT_EQ(length - head_length, std::stoi(head.substr(at + 16)));
        EXPECT_EQ(length - head_length - 12, get32(message + head_length + 8));
        zs_free(message);
    }
}

TEST(HubReplyFrame, AnnouncedLengthDecides) {
    struct Row {
        const char* what;
        int32_t body_length;  // announced at offset 8
        int32_t count;        // bytes after the HTTP head received so far
        int32_t http_head;
        int result;
        int32_t missing;
    };
    // While the head is incomplete, missing counts up to 12 bytes: 12 - 5 = 7, with the length
    // field not yet used. After that it is 12 + body - count: 112 - 40 = 72. HTTP head, command
    // head and body together may reach 1,048,576, so with a head of 100 the body may be 1,048,576
    // - 112. The extreme values would overflow 32 bits if 12 were added before the range is
    // tested.
    const Row rows[] = {
        {"head not yet complete", 20, 5, 100, 0, 7},
        {"body still coming", 100, 40, 100, 0, 72},
        {"exactly complete", 100, 112, 100, 0, 0},
        {"empty body complete", 0, 12, 100, 0, 0},
        {"more than announced", 100, 113, 100, DK_HUB_ERR_REPLY_TOO_LONG, 0},
        {"negative body", -1, 12, 100, DK_HUB_ERR_REPLY_TOO_LONG, 0},
        {"most negative body", INT32_MIN, 12, 100, DK_HUB_ERR_REPLY_TOO_LONG, 0},
        {"at the limit", 1048576 - 112, 12, 100, 0, 1048576 - 112},
        {"one past the limit", 1048576 - 111, 12, 100, DK_HUB_ERR_REPLY_TOO_LONG, 0},
        {"body of 1,048,577", 1048577, 12, 0, DK_HUB_ERR_REPLY_TOO_LONG, 0},
        {"largest int", INT32_MAX, 12, 100, DK_HUB_ERR_REPLY_TOO_LONG, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The extra 12 bytes let the length field at offset 8 be written even when the row counts
        // 5 bytes as received.
        Bytes reply(static_cast<size_t>(row.count) + 12, 0);
        put32(&reply[8], static_cast<uint32_t>(row.body_length));
        // Starts at a value no row expects, so a success that leaves it unset is noticed.
        int32_t missing = -1;
        EXPECT_EQ(row.result, dk_hub_check_reply_frame(reply.data(), row.count, row.http_head, &missing));
        if (row.result == 0) {
            EXPECT_EQ(row.missing, missing);
        }
    }
}

// Records what the dispatcher called.
struct Calls {
    std::string handler;
    // -1 marks what no handler has set; source_kind keeps it unless the peer handler runs, and the
    // rows rely on that.
    int32_t length = -1;
    int32_t source_kind = -1;
    int32_t failure = 0;
    DK_HUB_REQUEST* request = nullptr;
    Bytes body;
};
Calls g_calls;

int on_shub(DK_HUB_REQUEST* r, uint8_t* reply, int32_t length) {
    g_calls.handler = "shub";
    g_calls.request = r;
    g_calls.length = length;
    // Copies the whole reply, head included, so comparisons of the body have to skip 12 bytes.
    g_calls.body.assign(reply, reply + length);
    return 0;
}
int on_peer(DK_HUB_REQUEST* r, uint8_t* reply, int32_t length, int32_t source_kind) {
    g_calls.handler = "peer";
    g_calls.request = r;
    g_calls.length = length;
    g_calls.source_kind = source_kind;
    g_calls.body.assign(reply, reply + length);
    return 0;
}
int on_tracker(DK_HUB_REQUEST* r, uint8_t* reply, int32_t length) {
    g_calls.handler = "tracker";
    g_calls.request = r;
    g_calls.length = length;
    g_calls.body.assign(reply, reply + length);
    return 0;
}
void on_failed(DK_HUB_REQUEST* r, int32_t code) {
    g_calls.handler = "failed";
    g_calls.request = r;
    g_calls.failure = code;
}

class HubDispatch : public ::testing::Test {
protected:
    void SetUp() override {
        // The record and the handlers are global, so both are set for each test, and TearDown()
        // takes the handlers out again.
        g_calls = Calls{};
        const DK_HUB_REPLY_HANDLERS handlers{on_shub, on_peer, on_tracker, on_failed};
        dk_hub_set_reply_handlers(&handlers);
    }
    void TearDown() override { dk_hub_set_reply_handlers(nullptr); }

    // The request a reply answers; only its command is read here.
    DK_HUB_REQUEST query{nullptr, 0, nullptr, nullptr, DK_HUB_CMD_PHUB_QUERY, 0, 42};
    DK_HUB_REQUEST* request = &query;
};

// A reply with the given head form and command and a body of `body` bytes.
Bytes reply_of(int32_t form, int32_t command, int32_t body) {
    // The command overwrites part of the patterned body: two bytes at offset 18 in the long form
    // (2002 is stored as D2 07), one at offset 12 in the short one. The long form therefore needs
    // a body of at least 8 bytes.
    Bytes b = plain_command(form, 42, body);
    if (form == 54) {
        b[18] = static_cast<uint8_t>(command & 0xFF);
        b[19] = static_cast<uint8_t>(command >> 8);
    } else {
        b[12] = static_cast<uint8_t>(command);
    }
    return b;
}

TEST_F(HubDispatch, EachCommandReachesItsHandler) {
    struct Row {
        const char* what;
        int32_t hub_type;
        int32_t query;  // the request's command
        int32_t form;
        int32_t command;
        bool encrypt_it;
        const char* handler;
        int32_t source_kind;
        int result;
    };
    const int32_t shub = DK_HUB_CMD_SHUB_QUERY, phub = DK_HUB_CMD_PHUB_QUERY, tracker = DK_HUB_CMD_TRACKER_QUERY;
    // The request's command names the reply that is accepted: 2002 for shub, 60 for phub, 236 for
    // tracker. The hub type picks the head form, and for peers the source kind: 1 for the phub, 3
    // for the partner hub.
    const Row rows[] = {
        {"shub reply", DK_HUB_TYPE_SHUB, shub, 54, 2002, true, "shub", -1, 0},
        {"shub reply in clear", DK_HUB_TYPE_SHUB, shub, 54, 2002, false, "shub", -1, 0},
        {"phub reply", DK_HUB_TYPE_PHUB, phub, 65, 60, true, "peer", 1, 0},
        {"partner hub reply", DK_HUB_TYPE_PARTNER_CDN, phub, 65, 60, true, "peer", 3, 0},
        {"tracker reply", DK_HUB_TYPE_TRACKER, tracker, 65, 236, true, "tracker", -1, 0},
        {"BT hub reads the long head", DK_HUB_TYPE_BT_HUB, shub, 54, 2002, true, "shub", -1, 0},
        {"discarded 1006 still ends its query", DK_HUB_TYPE_SHUB, shub, 54, 1006, true, "failed", -1, 0},
        {"unknown command", DK_HUB_TYPE_PHUB, phub, 65, 61, true, "failed", -1, DK_HUB_ERR_MALFORMED_REPLY},
        // A reply's own command never picks a handler its request did not ask for.
        {"tracker reply to a phub query", DK_HUB_TYPE_PHUB, phub, 65, 236, true, "failed", -1,
         DK_HUB_ERR_MALFORMED_REPLY},
        {"phub reply to a shub query", DK_HUB_TYPE_SHUB, shub, 54, 60, true, "failed", -1, DK_HUB_ERR_MALFORMED_REPLY},
        {"phub reply to a tracker query", DK_HUB_TYPE_TRACKER, tracker, 65, 60, true, "failed", -1,
         DK_HUB_ERR_MALFORMED_REPLY},
        {"a CDN request awaits no hub reply", DK_HUB_TYPE_PHUB, DK_HUB_CMD_CDN_QUERY, 65, 60, true, "failed", -1,
         DK_HUB_ERR_MALFORMED_REPLY},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        g_calls = Calls{};
        query.command = row.query;
        // 21 is no multiple of 16, so the row sent in clear is taken as plain; with 16 or 32 it
        // would be decrypted.
        const int32_t body = 21;
        const Bytes plain = reply_of(row.form, row.command, body);
        Bytes reply = row.encrypt_it ? encrypt(plain) : plain;
        const int result = dk_hub_dispatch_reply(reply.data(), static_cast<int32_t>(reply.size()), row.hub_type, request);
        EXPECT_EQ(row.handler, g_calls.handler);
        EXPECT_EQ(row.result, result);
        if (g_calls.handler == "failed") {
            // The handler gets this code for the discarded 1006 as well, although the dispatcher
            // itself returns 0 there.
            EXPECT_EQ(DK_HUB_ERR_MALFORMED_REPLY, g_calls.failure);
            EXPECT_EQ(request, g_calls.request);
        } else {
            EXPECT_EQ(request, g_calls.request);
            ASSERT_EQ(static_cast<int32_t>(plain.size()), g_calls.length);  // padding dropped
            // The heads are left out because the length field of a decrypted reply still holds the
            // encrypted length.
            EXPECT_EQ(Bytes(plain.begin() + 12, plain.end()), Bytes(g_calls.body.begin() + 12, g_calls.body.end()));
            EXPECT_EQ(row.source_kind, g_calls.source_kind);
        }
    }
}

TEST_F(HubDispatch, BadRepliesEndTheQueryAsFailed) {
    struct Row {
        const char* what;
        Bytes reply;
        int32_t hub_type;
        int result;
    };
    // A body of 10 encrypts to 16, 28 bytes in all. With one more byte the body is 17, no longer
    // whole blocks, so it passes as plain and fails on its announced length.
    Bytes longer = encrypt(reply_of(65, 60, 10));
    longer.push_back(0);  // one byte more than announced
    Bytes shorter = encrypt(reply_of(65, 60, 10));
    // The length field is not among the 8 bytes of the key, so this reply still decrypts and fails
    // on the announced length alone.
    put32(&shorter[8], 100);  // announces more than it has
    Bytes negative = reply_of(65, 60, 10);
    put32(&negative[8], static_cast<uint32_t>(-4));
    // A result of -1 comes from the decryption, the other code from the checks after it. The short
    // shub reply has 17 bytes where the long head needs 20; it is built in the short form because
    // the long one would write its command beyond those 17.
    const Row rows[] = {
        {"bad padding", reply_with_last_plain_byte(17), DK_HUB_TYPE_PHUB, -1},
        {"head only", plain_command(65, 1, 0), DK_HUB_TYPE_PHUB, -1},
        {"more bytes than announced", longer, DK_HUB_TYPE_PHUB, DK_HUB_ERR_MALFORMED_REPLY},
        {"fewer bytes than announced", shorter, DK_HUB_TYPE_PHUB, DK_HUB_ERR_MALFORMED_REPLY},
        {"negative body length", negative, DK_HUB_TYPE_PHUB, DK_HUB_ERR_MALFORMED_REPLY},
        {"shub reply too short for its command", reply_of(65, 0, 5), DK_HUB_TYPE_SHUB, DK_HUB_ERR_MALFORMED_REPLY},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        g_calls = Calls{};
        Bytes reply = row.reply;
        EXPECT_EQ(row.result, dk_hub_dispatch_reply(reply.data(), static_cast<int32_t>(reply.size()), row.hub_type, request));
        EXPECT_EQ("failed", g_calls.handler);
        // For these rows the caller's failure code and the dispatcher's return value agree.
        EXPECT_EQ(row.result, g_calls.failure);
    }
    // Fewer than 12 bytes cannot even carry a head.
    Bytes tiny(8, 0);
    EXPECT_EQ(DK_HUB_ERR_MALFORMED_REPLY, dk_hub_dispatch_reply(tiny.data(), 8, DK_HUB_TYPE_PHUB, request));
    EXPECT_EQ("failed", g_calls.handler);
}

}  // namespace
