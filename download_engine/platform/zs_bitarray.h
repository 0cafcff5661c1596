// A growable array of flags. Bit i lives in byte i / 8 under the mask
// 0x80 >> (i % 8): the most significant bit of each byte comes first.
// The bytes come from the engine allocator.
#pragma once

#include <cstdint>

struct zs_bitmap {
    uint8_t* bytes;      // the flag bytes, null while the array is empty
    uint32_t bit_count;  // number of bits in use
    uint32_t capacity;   // number of bytes allocated
};

void zs_bitmap_init(zs_bitmap* bitmap);
void zs_bitmap_uninit(zs_bitmap* bitmap);                              // frees the bytes, clears every field
int zs_bitmap_resize(zs_bitmap* bitmap, uint32_t bit_count);           // all bits cleared; allocator code on failure
int zs_bitmap_set(zs_bitmap* bitmap, uint32_t index, int flag);        // -1 for an index past the count
int zs_bitmap_test(const zs_bitmap* bitmap, uint32_t index);           // 1 when set, 0 when clear or past the count
uint32_t zs_bitmap_bit_count(const zs_bitmap* bitmap);
// Copies length bytes as they stand; length must be ceil(bit_count / 8), else -1.
int zs_bitmap_from_bytes(zs_bitmap* bitmap, const uint8_t* bytes, uint32_t length, uint32_t bit_count);
