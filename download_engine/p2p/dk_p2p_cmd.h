// Peer commands: the binary messages two peers exchange over one transport
// connection. Every command is a little-endian head (sender's version, body
// length, type) and a body whose optional fields depend on the version.
// Builders allocate the command (with room for the reliable-UDP data header
// when the connection needs it) and write it field by field; parsers read a
// received command field by field as far as the sender's version calls for.
#pragma once

#include <cstdint>

enum dk_p2p_cmd_result {
    DK_P2P_ERR_MALFORMED = 11276,   // a received command (or datagram) that cannot be read
};

#define DK_P2P_VERSION 62                   // the version every command we send carries
#define DK_P2P_CLIENT_CODE 105              // our client code, also announced to the hubs
#define DK_P2P_CLIENT_SUB_CODE 4
#define DK_P2P_HEADER_LEN 9                 // version, body length, type
#define DK_P2P_RUDP_HEADROOM 33             // bytes the reliable-UDP layer writes before a command
#define DK_P2P_TRANSPORT_RUDP 2             // transport connection kind that needs the headroom
#define DK_P2P_GCID_LEN 20
#define DK_P2P_PEERID_LEN 16
#define DK_P2P_MAX_ADDRESS_LEN 23           // longest address text accepted on receipt
#define DK_P2P_MAX_TRAILER_LEN 255          // trailer strings are cut to this many bytes
#define DK_P2P_REQUEST_BLOCK_SIZE 8192
#define DK_P2P_REQUEST_PRIORITY 5
#define DK_P2P_DATA_TRAILER_LEN 25          // bytes after the data of a sender of version 58 on

// Command types.
enum {
    DK_P2P_CMD_HANDSHAKE = 100,
    DK_P2P_CMD_HANDSHAKE_RESP = 101,
    DK_P2P_CMD_INTERESTED = 102,
    DK_P2P_CMD_RANGE_LIST = 103,
    DK_P2P_CMD_KEEPALIVE = 105,
    DK_P2P_CMD_REQUEST = 106,
    DK_P2P_CMD_DATA = 107,
    DK_P2P_CMD_PROBE = 108,
    DK_P2P_CMD_CANCEL = 109,
    DK_P2P_CMD_REJECT = 112,
    DK_P2P_CMD_CHOKE = 113,
    DK_P2P_CMD_UNCHOKE = 114,
    DK_P2P_CMD_QUERY = 115,
    DK_P2P_CMD_QUERY_RESP = 116,
};

// Head of every peer command.
struct DK_P2P_CMD_HEADER {
    int32_t version;      // protocol version of the sender
    int32_t body_length;  // bytes after this field, the type byte included
    int8_t type;          // command type
};

// Handshake (100): the first command of a connection.
struct DK_P2P_HANDSHAKE {
    DK_P2P_CMD_HEADER header;
    uint32_t connection_id;                     // the pipe's random id, top bit set
    uint8_t gcid[DK_P2P_GCID_LEN];              // content id of the shared file
    uint64_t file_size;                         // bytes
    char peer_id[DK_P2P_PEERID_LEN + 1];        // sender's peer id, terminated
    char address[DK_P2P_MAX_ADDRESS_LEN + 1];   // sender's IPv4 address as dotted text, terminated
    int32_t address_length;                     // characters of address
    uint32_t tcp_port;                          // port of the sender's TCP listener
    uint32_t capability;                        // sender's capability word
    uint8_t public_address;                     // 1 when the sender's address is not a LAN address
    int32_t client_code;                        // from version 58
    int32_t client_sub_code;                    // from version 59
    uint8_t trailer[DK_P2P_MAX_TRAILER_LEN];    // from version 61, opaque
    int32_t trailer_length;                     // bytes of trailer kept
};

// Handshake response (101).
struct DK_P2P_HANDSHAKE_RESP {
    DK_P2P_CMD_HEADER header;
    uint8_t result;                             // 0 accepted; 105 already open; other values refuse
    char peer_id[DK_P2P_PEERID_LEN + 1];        // sender's peer id, terminated
    uint32_t capability;                        // sender's capability word
    uint8_t public_address;                     // from version 52
    int32_t client_code;                        // from version 58
    int32_t client_sub_code;                    // from version 59
    uint8_t trailer[DK_P2P_MAX_TRAILER_LEN];    // from version 60, opaque
    int32_t trailer_length;                     // bytes of trailer kept
};

// Range list (103) as received: the head, and the entries left for the caller to walk.
struct DK_P2P_RANGE_LIST {
    DK_P2P_CMD_HEADER header;
    uint8_t flag;                // ignored
    int32_t entry_count;         // entries announced
    const uint8_t* entries;      // first undecoded entry, inside the parsed bytes
    int32_t entries_length;      // bytes from entries to the end of the command
};

// Request (106): one data unit.
struct DK_P2P_REQUEST {
    uint64_t position;           // byte position of the unit in the file
    uint64_t length;             // its true length in bytes (shorter for the last unit)
};

// Data (107), fixed fields only; the data bytes follow them.
struct DK_P2P_DATA {
    DK_P2P_CMD_HEADER header;
    uint8_t result;              // non-zero: the peer refuses the request
    uint64_t position;           // from version 54
    int32_t data_length;         // from version 54 as sent, else body length minus 2
};

// Cancel (109) as received, or any other head-only command.
struct DK_P2P_CANCEL {
    DK_P2P_CMD_HEADER header;
};

int dk_p2p_get_client_code();  // 105

// Fill a record with what we announce: the caller's connection id, gcid, file
// size and listening port, and the local peer id, address, capability and
// address kind from the platform layer.
int dk_p2p_handshake_init(DK_P2P_HANDSHAKE* cmd, uint32_t connection_id, const uint8_t gcid[DK_P2P_GCID_LEN],
                          uint64_t file_size, uint32_t tcp_port);
int dk_p2p_handshake_resp_init(DK_P2P_HANDSHAKE_RESP* cmd, uint8_t result);

// Builders: allocate with zs_malloc and return the buffer and its total length
// (headroom included); the command starts at offset 33 when transport_kind is
// 2 (reliable UDP), else at 0. The caller owns the buffer on success; on
// failure nothing is returned and nothing stays allocated.
int dk_p2p_build_handshake(uint8_t** out_buffer, int32_t* out_length, int32_t transport_kind,
                           const DK_P2P_HANDSHAKE* cmd);
int dk_p2p_build_handshake_resp(uint8_t** out_buffer, int32_t* out_length, int32_t transport_kind,
                                const DK_P2P_HANDSHAKE_RESP* cmd);
int dk_p2p_build_interested(uint8_t** out_buffer, int32_t* out_length, int32_t transport_kind);
int dk_p2p_build_range_list(uint8_t** out_buffer, int32_t* out_length, int32_t transport_kind);  // always empty
int dk_p2p_build_keepalive(uint8_t** out_buffer, int32_t* out_length, int32_t transport_kind);
int dk_p2p_build_request(uint8_t** out_buffer, int32_t* out_length, int32_t transport_kind,
                         const DK_P2P_REQUEST* cmd);
int dk_p2p_build_probe(uint8_t** out_buffer, int32_t* out_length, int32_t transport_kind);
int dk_p2p_build_cancel(uint8_t** out_buffer, int32_t* out_length, int32_t transport_kind);
int dk_p2p_build_query_resp(uint8_t** out_buffer, int32_t* out_length, int32_t transport_kind);

// Parsers: the bytes start with the command head; reading stops at the end of
// the bytes or of the announced body, whichever comes first. 0 or DK_P2P_ERR_MALFORMED.
int dk_p2p_parse_header(const uint8_t* bytes, int32_t length, DK_P2P_CMD_HEADER* out);
int dk_p2p_parse_handshake(const uint8_t* bytes, int32_t length, DK_P2P_HANDSHAKE* out);
int dk_p2p_parse_handshake_resp(const uint8_t* bytes, int32_t length, DK_P2P_HANDSHAKE_RESP* out);
int dk_p2p_parse_range_list(const uint8_t* bytes, int32_t length, DK_P2P_RANGE_LIST* out);
int dk_p2p_parse_data(const uint8_t* bytes, int32_t length, DK_P2P_DATA* out);
int dk_p2p_parse_cancel(const uint8_t* bytes, int32_t length, DK_P2P_CANCEL* out);

// Framing of a data command (107) by its sender's version: bytes of the head
// up to the data (22 from version 54, else 10), and bytes that follow the
// data (25 from version 58, else 0).
int32_t dk_p2p_data_head_length(int32_t version);
int32_t dk_p2p_data_trailer_length(int32_t version);

// Decodes the next range-list entry and advances the list past it: 0, ZS_ERR_CODEC_SHORT
// when the entry runs past the bytes, DK_P2P_ERR_MALFORMED for a field wider than 8 bytes.
int dk_p2p_range_list_next(DK_P2P_RANGE_LIST* list, uint64_t* out_start, uint64_t* out_length);
