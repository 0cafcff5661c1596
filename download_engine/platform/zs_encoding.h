// Record checksums and text encodings: the reflected CRC-16 (polynomial
// 0x8408, giving CRC-16/X-25 when started at 0xFFFF and finished with
// zs_crc16_final), and RFC 4648 base32 and base64.
#pragma once

#include <cstdint>

// CRC state is an unsigned 16-bit value held in an int.
int zs_crc16_update(int crc, const uint8_t* data, uint32_t length);
int zs_crc16_final(int crc);  // crc XOR 0xFFFF

// Base32 (A-Z in either case, 2-7, no padding). Writes exactly length * 5 / 8
// bytes; the bits of a last partial byte are dropped. 0, or -1 for a null
// pointer, an out_size below length * 5 / 8 or a character outside the alphabet.
int zs_base32_decode(const char* text, uint32_t length, uint8_t* out, uint32_t out_size);

// Base64 of a NUL-terminated text shorter than 1,024 characters. Trailing
// "=" padding may be left out. Never writes more than out_size bytes and adds
// no terminator; *out_length (when not null) receives the number of bytes
// written. 0, or -1 for a null text or out, a text too long, a character
// outside the alphabet, misplaced padding, an impossible length, or a
// result larger than out_size.
int zs_base64_decode(const char* text, uint8_t* out, uint32_t out_size, uint32_t* out_length);

// Standard base64 with "=" padding, NUL-terminated: out needs
// 4 * ceil(length / 3) + 1 bytes. 0, or -1 for null data or out.
int zs_base64_encode(const uint8_t* data, uint32_t length, char* out);
