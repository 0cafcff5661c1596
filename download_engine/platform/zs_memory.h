// The engine's allocator: a size-class arena in one anonymous mapping, item
// slabs for the hottest records, and the two doors to the system (mapped
// regions and the heap). Also the process-wide critical-error register.
#pragma once

#include <cstdint>

struct zs_mpool;
struct zs_slab;

// Memory mutex and the default arena (1,280 pages, 522 classes); ZS_ERR_ALREADY_RUNNING when
// the process arena already exists. Uninit unmaps exactly what init mapped.
int zs_memory_init();
int zs_memory_init_ex(uint32_t pages, uint32_t class_count, const uint16_t* counts);
int zs_memory_uninit();

// System memory.
int zs_mem_region_alloc(uint32_t size, void** out_region);  // zero-filled anonymous private mapping
int zs_mem_region_free(void* region, uint32_t size);
int zs_sys_malloc(uint32_t size, void** out_block);         // ZS_ERR_NO_MEMORY when the heap has no block
void zs_sys_free(void* block);

// The arena itself, without locking.
int zs_mpool_create(uint32_t pages, uint32_t class_count, const uint16_t* counts, zs_mpool** out_arena);
int zs_mpool_destroy(zs_mpool* arena);
int zs_mpool_alloc(zs_mpool* arena, uint32_t size, void** out_block);
int zs_mpool_free(zs_mpool* arena, void* block);

// The process arena under the memory mutex. Without zs_memory_init every
// block comes from the system allocator.
int zs_malloc(uint32_t size, void** out_block);
int zs_free(void* block);

// Fixed-size item pools; an exhausted slab keeps serving from the arena
// (items below 128 bytes) or the system allocator.
int zs_create_slab(uint32_t item_size, uint32_t item_count, int unused, zs_slab** out_slab);
int zs_slab_alloc(zs_slab* slab, void** out_item);
int zs_slab_free(zs_slab* slab, void* item);
int zs_destroy_slab(zs_slab* slab);

int zs_init_reserved_slabs();
int zs_uninit_reserved_slabs();

// Critical-error register.
int set_critical_error(int code);
int get_critical_error();
