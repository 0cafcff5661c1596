// Number text in the engine's own rules: digits most significant first, upper
// case beyond 9, and a number that does not fit its room cut to its lowest
// digits.
#pragma once

#include <cstdint>

// Writes value in base 2..16 with at most room - 1 digits and a terminator
// (the lowest digits when there are more); room 1 or less gives the empty
// text. ZS_ERR_BAD_ARGUMENT for another base or a null out.
int zs_u64toa(uint64_t value, char* out, uint32_t room, uint32_t base);
int zs_u32toa(uint32_t value, char* out, uint32_t room, uint32_t base);
// A negative value is "-" and its magnitude in room - 1; with room 2 or less
// the room is cleared instead.
int zs_i64toa(int64_t value, char* out, uint32_t room, uint32_t base);
int zs_i32toa(int32_t value, char* out, uint32_t room, uint32_t base);
// Decimal through the formatter ("%llu", "%u").
int zs_u64tostr(uint64_t value, char* out, uint32_t room);
int zs_u32tostr(uint32_t value, char* out, uint32_t room);
// Exactly count decimal digits; ZS_ERR_BAD_ARGUMENT for any other character, a value above
// 64 bits, or a null text or out.
int zs_str2u64(const char* text, uint32_t count, uint64_t* out);
// Decimal text to int in the system's rules; 0 for a null text.
int zs_atoi(const char* text);
int zs_abs(int value);
