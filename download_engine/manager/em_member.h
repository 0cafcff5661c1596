// The member client: signs a member in over the member servers' byte-coded
// commands (sent as HTTP POST bodies through the fetch service), reads the
// VIP and movie-rights information, fetches the member's picture, pings the
// member server every 5 minutes and publishes DXE_MEMBER_INFO. Manager
// thread only, except dxe_member_md5_hex and the codec helpers.
//
// The password digest and the session id are never logged nor stored on
// disk. The login's protection is the service's: textbook RSA over a digest
// that stands for the password, and server lists that nothing authenticates
// (addresses that are not unicast are refused).
#pragma once

#include <cstdint>

#include "manager/dxe_types.h"
#include "platform/zs_result.h"

#define DXE_ERR_SHORT_REPLY ZS_ERR_CODEC_SHORT  // 1424: a member reply ended before a field

#define EM_MEMBER_HEADER 18
#define EM_MEMBER_BUFFER 16384
#define EM_MEMBER_MAX_SERVERS 16
#define EM_MEMBER_PING_MS 300000
#define EM_MEMBER_POST_TIMEOUT_S 30
#define EM_MEMBER_BUSINESS_TYPE 9

enum em_member_result {
    DXE_ERR_MEMBER_NO_SERVER = -103,       // every server tried, a server query failed or listed none
    DXE_ERR_MEMBER_SEND = -105,            // a POST or GET could not be started
    DXE_ERR_MEMBER_SESSION_ENDED = -107,   // the ping reply ended the session
    DXE_ERR_MEMBER_KICKED = -108,          // the ping reply says another login took the session
    DXE_ERR_MEMBER_NO_PICTURE_DIR = -109,  // no work directory: the picture is skipped
};

enum em_member_event {
    DXE_MEMBER_EVENT_LOGGED_IN = 0,
    DXE_MEMBER_EVENT_LOGIN_FAILED = 1,
    DXE_MEMBER_EVENT_PICTURE_READY = 2,
    DXE_MEMBER_EVENT_SESSION_ENDED = 3,
    DXE_MEMBER_EVENT_KICKED = 4,
};

enum em_member_command {
    DXE_MEMBER_CMD_LOGIN = 1,
    DXE_MEMBER_CMD_USER_INFO = 3,
    DXE_MEMBER_CMD_LOGOUT = 9,
    DXE_MEMBER_CMD_PING = 17,
    DXE_MEMBER_CMD_QUERY_SERVERS = 23,
};

struct DXE_MEMBER_SERVER {
    uint32_t ip;    // network order
    uint16_t port;
};

// Lifecycle (engine start-up and shut-down) and the entry points' handlers.
int dxe_member_init();
int dxe_member_uninit();  // forgets the callback; no logout command is sent
int em_member_set_callback(DXE_MEMBER_CALLBACK fn);
int em_member_login(const char* user_name, const char* digest);
int em_member_logout();
int em_member_get_info(DXE_MEMBER_INFO* out);
uint32_t em_member_state();
void em_member_ping();  // the ping timer's work: sends the ping while logged in  // 0 idle, 1 logging in, 2 logged in, 3 logged out, 4 ended

// Any thread: the MD5 of the bytes as 32 lower-case hex digits and a NUL.
int dxe_member_md5_hex(const void* data, uint32_t length, char out[33]);
// The protected password of a digest text: 64 upper-case hex digits and a
// NUL, two blocks raised to 65537 modulo modulus_hex (32 hex digits); each
// block is brought to 32 digits with leading "0" characters.
int dxe_member_rsa_hex(const char* digest, uint32_t length, const char* modulus_hex, uint32_t seed, char out[65]);

// The level rules of the published record.
uint32_t em_member_next_level_growth(uint32_t member_level);
uint32_t em_member_days_to_next_level(uint32_t growth, uint32_t viprank);
const char* em_member_level_title(uint32_t member_level);

// Reply parsing, for the client and its tests: 0, a server result, 1424 or
// the platform's code for a bad address. The server query keeps unicast
// addresses only, up to 16.
int em_member_parse_servers(const uint8_t* reply, uint32_t length, DXE_MEMBER_SERVER* out, uint32_t* out_count);
// Value of key in a "k=v&k=v" reply, keys matched whole; 1 when found.
int em_member_vip_value(const char* reply, uint32_t length, const char* key, char value[64]);
// The rights reply (JSON): with "rtn" "0...", the type of "opalintype" and,
// for a type not 0, "OpalinExpireDate" when shorter than 32 bytes.
void em_member_read_rights(const char* reply, uint32_t length, uint32_t* type, char expiry[32]);
// Runs every reply parser of the client over the bytes; never crashes.
void em_member_parse_all(const uint8_t* reply, uint32_t length);
