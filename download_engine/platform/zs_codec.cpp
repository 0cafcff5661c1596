/*
 * Moves integers and raw byte runs between memory and a byte stream that the caller describes with
 * a cursor and a count of bytes left. The stream calls end in get_le, set_le or one of the two
 * byte-run functions, which validate through check, touch the bytes, and call advance last, so a
 * failed call moves nothing. The fixed-place helpers make a temporary count of exactly the field's
 * width and take the same path. No state is kept between calls.
 */
#include "platform/zs_codec.h"

#include <cstring>

#include "platform/zs_result.h"

namespace {

// Changes nothing, so callers can return its error directly. A count that is already negative also
// reads as short, for any width of zero or more.
int check(uint8_t** cursor, int32_t* count, int32_t width) {
    if (!cursor || !*cursor || !count) return ZS_ERR_BAD_ARGUMENT;
    return *count < width ? ZS_ERR_CODEC_SHORT : ZS_OK;
}

void advance(uint8_t** cursor, int32_t* count, int32_t width) {
    *cursor += width;
    *count -= width;
}

// Little-endian read and write of the low width bytes.
template <typename T>
int get_le(uint8_t** cursor, int32_t* count, T* out_value) {
    constexpr int32_t width = sizeof(T);
    if (!out_value) return ZS_ERR_BAD_ARGUMENT;
    int result = check(cursor, count, width);
    if (result != ZS_OK) return result;
    // Built from the highest byte down, independent of host byte order: for the int16 bytes 34 12,
    // the loop takes 0x12 first and ends with 0x1234.
    uint64_t value = 0;
    for (int32_t i = width; i-- > 0;) value = (value << 8) | (*cursor)[i];
    *out_value = static_cast<T>(value);
    advance(cursor, count, width);
    return ZS_OK;
}

template <typename T>
int set_le(uint8_t** cursor, int32_t* count, T value) {
    constexpr int32_t width = sizeof(T);
    int result = check(cursor, count, width);
    if (result != ZS_OK) return result;
    // A negative value is sign-extended to 64 bits, but only the low width bytes go out: int16 -2
    // is written as FE FF.
    uint64_t bits = static_cast<uint64_t>(value);
    for (int32_t i = 0; i < width; ++i, bits >>= 8) (*cursor)[i] = static_cast<uint8_t>(bits);
    advance(cursor, count, width);
    return ZS_OK;
}

}  // namespace

int zs_get_int8(uint8_t** cursor, int32_t* count, int8_t* out_value) { return get_le(cursor, count, out_value); }
int zs_get_int16(uint8_t** cursor, int32_t* count, int16_t* out_value) { return get_le(cursor, count, out_value); }
int zs_get_int32(uint8_t** cursor, int32_t* count, int32_t* out_value) { return get_le(cursor, count, out_value); }
int zs_get_int64(uint8_t** cursor, int32_t* count, int64_t* out_value) { return get_le(cursor, count, out_value); }
int zs_set_int8(uint8_t** cursor, int32_t* count, int8_t value) { return set_le(cursor, count, value); }
int zs_set_int16(uint8_t** cursor, int32_t* count, int16_t value) { return set_le(cursor, count, value); }
int zs_set_int32(uint8_t** cursor, int32_t* count, int32_t value) { return set_le(cursor, count, value); }
int zs_set_int64(uint8_t** cursor, int32_t* count, int64_t value) { return set_le(cursor, count, value); }

int zs_get_bytes(uint8_t** cursor, int32_t* count, void* out_buffer, int32_t length) {
    if (length < 0 || (length > 0 && !out_buffer)) return ZS_ERR_BAD_ARGUMENT;
    int result = check(cursor, count, length);
    if (result != ZS_OK) return result;
    // A zero-length read may come with a null out_buffer, which memcpy must not be given; the
    // cursor and count are still checked.
    if (length > 0) std::memcpy(out_buffer, *cursor, static_cast<size_t>(length));
    advance(cursor, count, length);
    return ZS_OK;
}

int zs_set_bytes(uint8_t** cursor, int32_t* count, const void* source, int32_t length) {
    if (length <= 0 || !source) return ZS_ERR_BAD_ARGUMENT;
    int result = check(cursor, count, length);
    if (result != ZS_OK) return result;
    std::memcpy(*cursor, source, static_cast<size_t>(length));
    advance(cursor, count, length);
    return ZS_OK;
}

uint16_t zs_le16_at(const uint8_t* at) {
    // The cast only satisfies the cursor type; the read path does not write through it.
    uint8_t* cursor = const_cast<uint8_t*>(at);
    int32_t count = 2;
    int16_t value = 0;
    zs_get_int16(&cursor, &count, &value);
    return static_cast<uint16_t>(value);
}

uint32_t zs_le32_at(const uint8_t* at) {
    uint8_t* cursor = const_cast<uint8_t*>(at);
    int32_t count = 4;
    int32_t value = 0;
    zs_get_int32(&cursor, &count, &value);
    return static_cast<uint32_t>(value);
}

void zs_put_le16_at(uint8_t* at, uint16_t value) {
    int32_t count = 2;
    // at is this function's own copy, so the advance does not reach the caller's pointer.
    zs_set_int16(&at, &count, static_cast<int16_t>(value));
}

void zs_put_le32_at(uint8_t* at, uint32_t value) {
    int32_t count = 4;
    zs_set_int32(&at, &count, static_cast<int32_t>(value));
}
