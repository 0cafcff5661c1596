// Random numbers. zs_srand/zs_rand are the system's seeded pseudo-random
// generator, good for spreading choices; anything that seeds or forms a
// protocol id (sequence numbers, session keys, the generator's own seed) comes
// from the kernel's entropy through zs_random_bytes / zs_random_u32.
#pragma once

#include <cstdint>

void zs_srand(uint32_t seed);
int zs_rand();
int zs_random_bytes(void* out, uint32_t length);  // 0, or the system's error number
uint32_t zs_random_u32();
