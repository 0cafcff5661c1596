// The byte codec through which every binary command is built and parsed.
// Integers are little-endian on the wire whatever the host. Each call checks
// the count first, copies, then advances the cursor and lowers the count;
// ZS_ERR_CODEC_SHORT (too few bytes left) leaves cursor and count unchanged.
#pragma once

#include <cstdint>

// The codec's state, usually two locals of the caller passed by address.
struct zs_codec_cursor {
    uint8_t* pointer;  // next byte to read or write
    int32_t count;     // bytes still available
};

int zs_get_int8(uint8_t** cursor, int32_t* count, int8_t* out_value);
int zs_get_int16(uint8_t** cursor, int32_t* count, int16_t* out_value);
int zs_get_int32(uint8_t** cursor, int32_t* count, int32_t* out_value);
int zs_get_int64(uint8_t** cursor, int32_t* count, int64_t* out_value);
int zs_set_int8(uint8_t** cursor, int32_t* count, int8_t value);
int zs_set_int16(uint8_t** cursor, int32_t* count, int16_t value);
int zs_set_int32(uint8_t** cursor, int32_t* count, int32_t value);
int zs_set_int64(uint8_t** cursor, int32_t* count, int64_t value);
// Copies length raw bytes out of or into the stream; zs_set_bytes of length 0
// (or a negative length anywhere) gives ZS_ERR_BAD_ARGUMENT.
int zs_get_bytes(uint8_t** cursor, int32_t* count, void* out_buffer, int32_t length);
int zs_set_bytes(uint8_t** cursor, int32_t* count, const void* source, int32_t length);

// A little-endian field at a fixed place of a record the caller has checked
// to be long enough.
uint16_t zs_le16_at(const uint8_t* at);
uint32_t zs_le32_at(const uint8_t* at);
void zs_put_le16_at(uint8_t* at, uint16_t value);
void zs_put_le32_at(uint8_t* at, uint32_t value);
