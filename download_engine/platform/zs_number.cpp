/*
 * Converts integers to text in bases 2 to 16 or in plain decimal, and decimal text back to
 * integers. The signed and 32-bit base conversions all end in zs_u64toa, which does the digit work
 * and cuts to the room given. No state is kept between calls.
 */
#include "platform/zs_number.h"

#include <cstdlib>
#include <cstring>

#include "platform/zs_format.h"
#include "platform/zs_result.h"

namespace {
const char kDigits[] = "0123456789ABCDEF";
}  // namespace

// When room is short the leading digits are lost: 12345 in base 10 with room 4 gives "345".
int zs_u64toa(uint64_t value, char* out, uint32_t room, uint32_t base) {
    if (!out || base < 2 || base > 16) return ZS_ERR_BAD_ARGUMENT;
    if (room == 0) return ZS_OK;
    // Digits come out lowest first; keep only the last room - 1 of them.
    char reversed[64];
    uint32_t digits = 0;
    // The body runs at least once, so 0 gives "0"; base 2 needs at most the 64 places of the
    // array.
    do {
        reversed[digits++] = kDigits[value % base];
        value /= base;
    } while (value != 0);
    uint32_t kept = digits < room - 1 ? digits : room - 1;
    for (uint32_t i = 0; i < kept; ++i) out[i] = reversed[kept - 1 - i];
    out[kept] = '\0';
    return ZS_OK;
}

int zs_u32toa(uint32_t value, char* out, uint32_t room, uint32_t base) {
    return zs_u64toa(value, out, room, base);
}

int zs_i64toa(int64_t value, char* out, uint32_t room, uint32_t base) {
    if (!out || base < 2 || base > 16) return ZS_ERR_BAD_ARGUMENT;
    if (value >= 0) return zs_u64toa(static_cast<uint64_t>(value), out, room, base);
    // A sign, one digit and the NUL need three bytes, so a smaller buffer is only zeroed.
    if (room <= 2) {
        std::memset(out, 0, room);
        return ZS_OK;
    }
    out[0] = '-';
    // Negating as unsigned keeps INT64_MIN valid: its magnitude is 2^63.
    return zs_u64toa(0 - static_cast<uint64_t>(value), out + 1, room - 1, base);
}

int zs_i32toa(int32_t value, char* out, uint32_t room, uint32_t base) {
    return zs_i64toa(value, out, room, base);
}

int zs_u64tostr(uint64_t value, char* out, uint32_t room) {
    if (!out) return ZS_ERR_BAD_ARGUMENT;
    zs_snprintf(out, room, "%llu", static_cast<unsigned long long>(value));
    return ZS_OK;
}

int zs_u32tostr(uint32_t value, char* out, uint32_t room) {
    if (!out) return ZS_ERR_BAD_ARGUMENT;
    zs_snprintf(out, room, "%u", value);
    return ZS_OK;
}

// Reads exactly count characters without looking for a NUL. Count 0 gives 0; signs and spaces are
// rejected, and out is written only on success.
int zs_str2u64(const char* text, uint32_t count, uint64_t* out) {
    if (!text || !out) return ZS_ERR_BAD_ARGUMENT;
    uint64_t value = 0;
    for (uint32_t i = 0; i < count; ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return ZS_ERR_BAD_ARGUMENT;
        uint64_t digit = static_cast<uint64_t>(c - '0');
        // Checks before multiplying: after 1844674407370955161 a digit 5 still fits, a 6 is
        // refused.
        if (value > (UINT64_MAX - digit) / 10) return ZS_ERR_BAD_ARGUMENT;
        value = value * 10 + digit;
    }
    *out = value;
    return ZS_OK;
}

int zs_atoi(const char* text) { return text ? std::atoi(text) : 0; }

int zs_abs(int value) {
    // The magnitude of INT_MIN does not fit an int; it comes back unchanged.
    return value < 0 ? static_cast<int>(0u - static_cast<unsigned>(value)) : value;
}
