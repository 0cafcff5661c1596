// Small string hashes and sums used for table keys and record checks.
#pragma once

#include <cstdint>

// ELF hash of the bytes read as signed characters, starting from 0, masked
// to 31 bits; -1 for null data, a null out or length 0.
int zs_elf_hash(const void* data, uint32_t length, uint32_t* out);
// High word: the ELF hash of the bytes read as unsigned, starting from
// 0xFFFFFFFF, unmasked. Low word: CRC-16/X-25 << 16 | (length & 0xFFFF).
// 0 for null data or length 0.
uint64_t zs_hash_str64(const void* data, uint32_t length);
// Sum of the first count characters as signed bytes; -1 for a null argument
// or a text shorter than count.
int zs_sum_chars(const char* text, uint32_t count, int* out);
