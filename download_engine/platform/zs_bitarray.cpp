#include "platform/zs_bitarray.h"

#include <cstring>

#include "platform/zs_memory.h"
#include "platform/zs_result.h"

namespace {

uint32_t bytes_for(uint32_t bit_count) { return bit_count / 8 + (bit_count % 8 != 0 ? 1 : 0); }

// Makes room for at least `needed` bytes. A failed allocation leaves the
// array empty.
int reserve(zs_bitmap* bitmap, uint32_t needed) {
    if (bitmap->capacity >= needed) return ZS_OK;
    if (bitmap->bytes != nullptr) zs_free(bitmap->bytes);
    bitmap->bytes = nullptr;
    bitmap->bit_count = 0;
    bitmap->capacity = 0;
    void* block = nullptr;
    int result = zs_malloc(needed, &block);
    if (result != ZS_OK) return result;
    bitmap->bytes = (uint8_t*)block;
    bitmap->capacity = needed;
    return ZS_OK;
}

}  // namespace

void zs_bitmap_init(zs_bitmap* bitmap) {
    bitmap->bytes = nullptr;
    bitmap->bit_count = 0;
    bitmap->capacity = 0;
}

void zs_bitmap_uninit(zs_bitmap* bitmap) {
    if (bitmap->bytes != nullptr) zs_free(bitmap->bytes);
    zs_bitmap_init(bitmap);
}

int zs_bitmap_resize(zs_bitmap* bitmap, uint32_t bit_count) {
    int result = reserve(bitmap, bytes_for(bit_count));
    if (result != ZS_OK) return result;
    bitmap->bit_count = bit_count;
    if (bitmap->bytes != nullptr) memset(bitmap->bytes, 0, bitmap->capacity);
    return ZS_OK;
}

int zs_bitmap_set(zs_bitmap* bitmap, uint32_t index, int flag) {
    if (bitmap->bytes == nullptr || index >= bitmap->bit_count) return -1;
    const uint8_t mask = (uint8_t)(0x80 >> (index % 8));
    if (flag != 0)
        bitmap->bytes[index / 8] |= mask;
    else
        bitmap->bytes[index / 8] &= (uint8_t)~mask;
    return ZS_OK;
}

int zs_bitmap_test(const zs_bitmap* bitmap, uint32_t index) {
    if (bitmap->bytes == nullptr || index >= bitmap->bit_count) return 0;
    return (bitmap->bytes[index / 8] & (0x80 >> (index % 8))) != 0 ? 1 : 0;
}

uint32_t zs_bitmap_bit_count(const zs_bitmap* bitmap) { return bitmap->bit_count; }

int zs_bitmap_from_bytes(zs_bitmap* bitmap, const uint8_t* bytes, uint32_t length, uint32_t bit_count) {
    if (length != bytes_for(bit_count)) return -1;
    if (length != 0 && bytes == nullptr) return -1;
    int result = reserve(bitmap, length);
    if (result != ZS_OK) return result;
    if (length != 0) memcpy(bitmap->bytes, bytes, length);
    bitmap->bit_count = bit_count;
    return ZS_OK;
}
