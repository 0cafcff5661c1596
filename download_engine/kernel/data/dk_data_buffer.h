// Receive buffers and the records that carry file data. Pipes read file data
// into buffers of one to a few data units taken from one kernel-wide pool;
// freed buffers are cached per size for reuse up to a cache limit, and no new
// buffer is allocated once the pool's total reaches an allocation limit, which
// bounds the memory of in-flight data of all tasks together. A received piece
// travels in a DK_RANGE_DATA_BUFFER record from the pipe to the file write.
//
// Kernel thread only: neither pool is locked.
#pragma once

#include <cstdint>

#include "platform/zs_range.h"

enum dk_data_buffer_result {
    DK_ERR_BUFFER_SIZE = 6145,  // buffer size outside [min_block, max_block] units
    DK_ERR_BUFFER_LIMIT = 6146, // the pool's total reached data_buffer.max_alloc_buffer_size
};

// One piece of file data: what a pipe delivered in one call, or a read target.
struct DK_RANGE_DATA_BUFFER {
    zs_range range;          // units the data covers
    uint32_t data_length;    // bytes of data; a partial unit only at the end of the file
    uint32_t buffer_length;  // size of buffer, a whole number of units
    uint8_t* buffer;         // the bytes (a pool buffer), null once handed back
};

// Kernel start and stop. init reads data_buffer.min_block (1),
// data_buffer.max_block (5), data_buffer.max_cache_buffer_size (1048576),
// data_buffer.max_alloc_buffer_size (2097152) and
// data_receiver.min_alloc_range_data_buffer_num (128). uninit frees every
// cached buffer and the record pool.
int dk_data_buffer_init();
int dk_data_buffer_uninit();

// in/out length: rounded up to whole units → 0, DK_ERR_BUFFER_SIZE, DK_ERR_BUFFER_LIMIT or ZS_ERR_NO_MEMORY.
int dk_data_buffer_alloc(uint32_t* length, uint8_t** out_buffer);
// Returns the buffer of length bytes held in *holder (cached or freed) and
// clears the holder → 0, or DK_ERR_BUFFER_SIZE for a length outside the bounds.
int dk_data_buffer_free(uint32_t length, uint8_t** holder);
// Every buffer given back calls hook, from inside dk_data_buffer_free (so it
// only posts work; null: none): who waits for a buffer may try again.
void dk_data_buffer_set_return_hook(void (*hook)());
// Bytes of all buffers allocated and not returned to the system.
uint32_t dk_data_buffer_total();
// Bytes of the largest buffer the pool gives (max_block units).
uint32_t dk_data_buffer_max_length();

// Records, from their own pool: alloc gives a cleared record (ZS_ERR_NO_MEMORY when none);
// free returns its buffer (when still held) and the record.
int dk_range_data_buffer_alloc(DK_RANGE_DATA_BUFFER** out_record);
int dk_range_data_buffer_free(DK_RANGE_DATA_BUFFER* record);
