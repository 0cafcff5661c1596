// What every binary hub command shares: the little-endian head with version
// and sequence number, the AES-128 encryption of everything after the first
// 12 bytes with a key derived from the head, the HTTP POST head that carries
// a command, the framing and decryption of a reply, and the choice of the
// reply handler by command number.
#pragma once

#include <cstdint>

// Result codes of the hub protocols.
enum dk_hub_result {
    DK_HUB_ERR_MALFORMED_REPLY = 8193,   // a reply that cannot be read
    DK_HUB_ERR_BAD_CDN_ARGUMENT = 8194,  // bad argument of a CDN request
    DK_HUB_ERR_CDN_GIVEN_UP = 8195,      // CDN request given up after its retries
    DK_HUB_ERR_REPLY_TOO_LONG = 8196,    // reply too long, or not framed as announced
    DK_HUB_ERR_TIMED_OUT = 8197,         // request timed out
    DK_HUB_ERR_NOT_CONFIGURED = 8198,    // the hub has no host set: nothing is sent
};

#define DK_HUB_HEAD_LEN 12                // version, sequence, body length: sent in clear
#define DK_HUB_HEAD_V54_LEN 20            // the shub head, up to its command field
#define DK_HUB_HEAD_V65_LEN 13            // the phub and tracker head, up to its command byte
#define DK_HUB_VERSION_SHUB 54
#define DK_HUB_VERSION_PEER 65
#define DK_HUB_MAX_REPLY 1048576          // HTTP head and reply together
#define DK_HUB_HTTP_HEAD_SIZE 1024        // room every caller gives the POST head
#define DK_HUB_NETWORK_WAP 0x10000        // network type bit of a WAP-gateway network

// Hub types: the small numbers by which a query names its target.
enum {
    DK_HUB_TYPE_SHUB = 0,
    DK_HUB_TYPE_PHUB = 1,
    DK_HUB_TYPE_PARTNER_CDN = 2,
    DK_HUB_TYPE_TRACKER = 3,
    DK_HUB_TYPE_BT_HUB = 4,
    DK_HUB_TYPE_CDN_MANAGER = 9,
    DK_HUB_TYPE_CDN_HOST_1 = 11,
    DK_HUB_TYPE_CDN_HOST_2 = 12,
};

// Command numbers.
enum {
    DK_HUB_CMD_SHUB_QUERY = 2001,
    DK_HUB_CMD_SHUB_REPLY = 2002,
    DK_HUB_CMD_PHUB_QUERY = 59,
    DK_HUB_CMD_PHUB_REPLY = 60,
    DK_HUB_CMD_TRACKER_QUERY = 22,
    DK_HUB_CMD_TRACKER_REPLY = 236,
    DK_HUB_CMD_IGNORED_REPLY = 1006,  // read and discarded
    DK_HUB_CMD_CDN_QUERY = 5001,
};

// Sequence counters, one per query kind.
enum {
    DK_HUB_SEQ_SHUB = 0,
    DK_HUB_SEQ_PHUB,
    DK_HUB_SEQ_TRACKER,
    DK_HUB_SEQ_CDN_MANAGER,
    DK_HUB_SEQ_CDN_HOST_1,
    DK_HUB_SEQ_CDN_HOST_2,
    DK_HUB_SEQ_KINDS,
};

// Peer source kinds a phub reply is reported with.
#define DK_HUB_SOURCE_PHUB 1
#define DK_HUB_SOURCE_PARTNER_CDN 3

// Head of every hub command and reply. Version 54 (shub) carries all fields;
// version 65 (phub, tracker) ends with a one-byte command after body_length.
struct DK_HUB_CMD_HEADER {
    int32_t version;      // 54 or 65
    uint32_t sequence;    // per query kind; a reply must carry its query's
    int32_t body_length;  // bytes after offset 12 (after encryption: the encrypted length)
    int32_t reserved;     // version 54 only, 0 when sent
    int16_t reserved2;    // version 54 only, 0 when sent
    int16_t command;      // int16 in version 54, one unsigned byte in version 65
};

// The queued request of a hub client; the reply handlers know its fields.
struct DK_HUB_REQUEST;

// The reply handlers of the individual queries, installed once by their module.
struct DK_HUB_REPLY_HANDLERS {
    int (*on_shub_reply)(DK_HUB_REQUEST* request, uint8_t* reply, int32_t length);
    int (*on_peer_reply)(DK_HUB_REQUEST* request, uint8_t* reply, int32_t length, int32_t source_kind);
    int (*on_tracker_reply)(DK_HUB_REQUEST* request, uint8_t* reply, int32_t length);
    // Reports the request's query as failed to its caller, as for a malformed reply.
    void (*on_failed)(DK_HUB_REQUEST* request, int32_t code);
};

// Slot of a hub type in the hub host table (0..7), or -1 for an unknown type.
int dk_hub_type_to_slot(int32_t hub_type);

// The next sequence number of a query kind: starts at 0, wraps at 2^32.
uint32_t dk_hub_next_sequence(int32_t kind);

// Head codec; form is the version (54 or 65), else ZS_ERR_BAD_ARGUMENT. Codec errors as they come.
int dk_hub_set_header(uint8_t** cursor, int32_t* count, int32_t form, const DK_HUB_CMD_HEADER* header);
int dk_hub_get_header(uint8_t** cursor, int32_t* count, int32_t form, DK_HUB_CMD_HEADER* out);

// Length of a command of plain_body_length body bytes once encrypted.
int32_t dk_hub_encrypted_length(int32_t plain_body_length);

// Encrypts in place a plain command of *length bytes (at least 12) in a buffer
// with room for 16 more; *length becomes the encrypted length. -1 for a null
// buffer or a command shorter than its head.
int dk_hub_cmd_encrypt(uint8_t* buffer, int32_t* length);
// Decrypts a reply in place when its length is 12 plus a non-zero multiple of
// 16 and drops the padding from *length; any other length except 12 is taken
// as plain and left alone. -1 for bad padding, a 12-byte reply or a null buffer.
int dk_hub_reply_decrypt(uint8_t* buffer, int32_t* length);

// Prints the POST head for host and port into out (at most *size bytes with
// the terminator) and returns its length through *size. A WAP-gateway network
// gets the gateway's form. -1 for a null argument or a head that does not fit.
int dk_hub_build_http_head(char* out, int32_t* size, uint32_t content_length, const char* host, int32_t port,
                           uint32_t network_type);

// A whole message: POST head and a command of plain_body_length body bytes.
// Begin allocates it zero-filled, with the head printed for the encrypted
// length, and returns the head length: the command goes at message +
// head_length. Finish encrypts the command of command_length bytes and gives
// the message length. The caller frees the message on any failure.
int dk_hub_begin_message(const char* host, int32_t port, uint32_t network_type, int32_t plain_body_length,
                         uint8_t** out_message, int32_t* out_head_length);
int dk_hub_finish_message(uint8_t* message, int32_t head_length, int32_t command_length, int32_t* out_length);

// Framing of a reply as it arrives: reply points just after the HTTP head of
// http_head_length bytes and count bytes of it are here. 0 with *out_missing
// the bytes still to receive (0: exactly 12 + body length bytes are here);
// DK_HUB_ERR_REPLY_TOO_LONG for a negative body length, a total above 1,048,576 bytes or more bytes
// than announced.
int dk_hub_check_reply_frame(const uint8_t* reply, int32_t count, int32_t http_head_length, int32_t* out_missing);

// Installs the reply handlers (copied); null removes them.
void dk_hub_set_reply_handlers(const DK_HUB_REPLY_HANDLERS* handlers);
// Decrypts a complete reply of exactly 12 + body length bytes and calls the
// handler of its command with the request; the command is the int16 at
// offset 18 for the shub and the BT hub, the byte at offset 12 otherwise.
// A reply that is not framed as announced, cannot be decrypted or names any
// command but the one its request awaits is reported through on_failed, and
// its code returned (0 for a discarded 1006).
int dk_hub_dispatch_reply(uint8_t* reply, int32_t length, int32_t hub_type, DK_HUB_REQUEST* request);
// The reply command a query command awaits (2002 for 2001, 60 for 59, 236 for 22), -1 for any other.
int32_t dk_hub_reply_command_of(int32_t query_command);
