// Hexadecimal text and the 20-byte content ids (content id, gcid). An id of
// twenty zero bytes means "no id"; the text form is 40 hexadecimal digits,
// written in upper case and read in either case.
#pragma once

#include <cstdint>

#define ZS_CID_SIZE 20
#define ZS_CID_HEX_SIZE 40
// Content id of a file: files below this size are hashed whole, larger ones by
// three samples of ZS_CID_SAMPLE_SIZE bytes (start, a third in, the end).
#define ZS_CID_SAMPLED_MIN 61440
#define ZS_CID_SAMPLE_SIZE 20480

// Failures of zs_get_file_cid alone: numbers of that call, not result codes.
enum zs_cid_failure {
    ZS_CID_EMPTY_FILE = -2,     // the file has no bytes
    ZS_CID_SHORT_READ = -3,     // a small file could not be read whole
    ZS_CID_SAMPLE1_READ = -4,   // the first sample could not be read whole
    ZS_CID_SAMPLE2_READ = -5,   // the middle sample
    ZS_CID_SAMPLE3_READ = -6,   // the last sample
};

int zs_byte2hex(uint8_t byte, char* out, uint32_t room);  // two digits and a terminator; -1 below room 3
// Two digits per byte, as many whole pairs as fit in room; no terminator.
int zs_str2hex(const uint8_t* data, uint32_t length, char* out, uint32_t room);
int zs_hex_char_value(char c);  // 0..15; 0 for a character that is no digit
// 40 digits to 20 bytes: 0 for an id, 1 for the all-zero id, -1 for a text
// shorter than 40 or with a character that is no digit among the first 40.
int zs_hex2cid(const char* text, uint8_t out[ZS_CID_SIZE]);
// The 40-digit text of an id with its terminator (out holds 41 bytes).
int zs_cid2hex(const uint8_t cid[ZS_CID_SIZE], char out[ZS_CID_HEX_SIZE + 1]);
int zs_is_cid_equal(const uint8_t* a, const uint8_t* b);  // 0 for a null argument
int zs_is_cid_valid(const uint8_t* cid);                  // 1 when some byte is non-zero

// The SHA-1 content id of a local file; -1 for a bad argument, an open or size
// error as is, or one of zs_cid_failure.
int zs_get_file_cid(const char* path, uint8_t out[ZS_CID_SIZE]);
