// Gzip members over zlib's raw deflate and inflate; the engine writes and
// reads the gzip framing itself. Inflation of outside data is always bounded
// by a caller-given output limit.
#pragma once

#include <cstdint>

// A sensible output limit for unpacking downloaded files.
#define ZS_GUNZIP_DEFAULT_LIMIT (1024ull * 1024 * 1024)

// One gzip member (10-byte header, raw deflate, CRC-32 and length trailer).
// out_room must be at least length + 18. *out_length = 10 + deflated + 8.
// 0, or -1 when the room is too small or deflate fails.
int zs_gzip_compress(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t out_room, uint32_t* out_length);

// Compresses into out only when the member is smaller than the input and
// than *out_size; *out_size then holds its length. -1 (and *out_size 0)
// when compression fails or gains nothing; ZS_ERR_BAD_ARGUMENT for null data, length 0,
// null out or an *out_size of 0.
int zs_gzip_buffer(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t* out_size);

// Length of the gzip member header at the start of buffer (fixed part plus
// the optional extra field, name, comment and header CRC), or -1 when the
// buffer is 9 bytes or fewer or ends inside the header.
int zs_gzip_header_len(const uint8_t* buffer, uint32_t length);

// Inflates the gzip file at source (one or more members, each trailer's
// CRC-32 and length checked) into target. Writing more than max_output bytes
// fails. 0 or -1.
int zs_gunzip_file_to(const char* source, const char* target, uint64_t max_output);

// Inflates a gzip file in place through "<path>.tmp". On failure the source
// is left untouched and the temporary file deleted: -1. On success the
// temporary file replaces the source; the result is the move's.
int zs_gunzip_file(const char* path, uint64_t max_output);
