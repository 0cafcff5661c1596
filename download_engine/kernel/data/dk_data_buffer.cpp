/*
 * Hands out data buffers in whole units from one pool and the records that carry them from a slab.
 * A request is rounded up to units, served from the free list of that size if possible, and
 * otherwise allocated while the total is under the limit. A returned buffer goes to its list or
 * back to the system, and then the return hook runs. Cached buffers stay in the total, so both
 * limits are measured against the same number.
 */
#include "kernel/data/dk_data_buffer.h"

#include <cstring>

#include "platform/zs_memory.h"
#include "platform/zs_result.h"
#include "platform/zs_settings.h"

namespace {

const uint32_t kMaxSizes = 64;  // most distinct buffer sizes the pool keeps lists for

struct data_buffer_pool {
    uint8_t* free_lists[kMaxSizes];  // cached buffers per size (units - min_block); next in the first word
    uint32_t total;                  // bytes allocated and not returned to the system
    uint32_t max_alloc;              // no new buffer at or above this total
    uint32_t max_cache;              // freed buffers are cached while total is below this
    uint32_t unit_size;              // data unit in bytes
    uint32_t min_block;              // smallest buffer in units
    uint32_t max_block;              // largest buffer in units
    uint32_t ready;                  // 1 between init and uninit
};

data_buffer_pool g_pool;
void (*g_return_hook)() = nullptr;
zs_slab* g_record_slab = nullptr;

int read_int(const char* key, int fallback) {
    int value = fallback;
    if (zs_settings_get_int(key, &value) != 0) value = fallback;
    return value;
}

void ensure_defaults() {
    // Lets the pool work with built-in values when it is used before init; init clears the pool,
    // so it has to run before buffers are handed out.
    if (g_pool.ready) return;
    g_pool.unit_size = zs_get_data_unit_size();
    g_pool.min_block = 1;
    g_pool.max_block = 5;
    g_pool.max_cache = 1048576;
    g_pool.max_alloc = 2097152;
    g_pool.ready = 1;
}

// Units for a byte length, or 0 when outside the bounds.
uint32_t units_in_bounds(uint32_t length) {
    ensure_defaults();
    // Rounds up in 64 bits so that a length near the 32-bit limit cannot wrap. With units of 1000
    // bytes, 2500 bytes give 3 units. Length 0 gives 0 units and is refused, as min_block is at
    // least 1.
    uint32_t units = static_cast<uint32_t>((static_cast<uint64_t>(length) + g_pool.unit_size - 1) / g_pool.unit_size);
    if (units < g_pool.min_block || units > g_pool.max_block) return 0;
    return units;
}

}  // namespace

int dk_data_buffer_init() {
    std::memset(&g_pool, 0, sizeof(g_pool));
    g_pool.unit_size = zs_get_data_unit_size();
    int min_block = read_int("data_buffer.min_block", 1);
    int max_block = read_int("data_buffer.max_block", 5);
    if (min_block < 1) min_block = 1;
    if (max_block < min_block) max_block = min_block;
    // Keeps units - min_block below kMaxSizes, the index into free_lists: with min_block 1 the
    // largest max_block is 64.
    if (max_block - min_block >= static_cast<int>(kMaxSizes)) max_block = min_block + kMaxSizes - 1;
    g_pool.min_block = static_cast<uint32_t>(min_block);
    g_pool.max_block = static_cast<uint32_t>(max_block);
    g_pool.max_cache = static_cast<uint32_t>(read_int("data_buffer.max_cache_buffer_size", 1048576));
    g_pool.max_alloc = static_cast<uint32_t>(read_int("data_buffer.max_alloc_buffer_size", 2097152));
    g_pool.ready = 1;
    int per_slab = read_int("data_receiver.min_alloc_range_data_buffer_num", 128);
    if (per_slab < 1) per_slab = 128;
    if (!g_record_slab) {
        int rc = zs_create_slab(sizeof(DK_RANGE_DATA_BUFFER), static_cast<uint32_t>(per_slab), 0, &g_record_slab);
        if (rc != 0) return rc;
    }
    return 0;
}

int dk_data_buffer_uninit() {
    for (uint32_t i = 0; i < kMaxSizes; ++i) {
        // List i holds buffers of min_block + i units, so the size follows from the index.
        uint32_t bytes = (g_pool.min_block + i) * g_pool.unit_size;
        while (g_pool.free_lists[i]) {
            uint8_t* buffer = g_pool.free_lists[i];
            // The link to the next cached buffer is stored in the buffer's own first bytes and
            // must be read before the buffer is freed.
            std::memcpy(&g_pool.free_lists[i], buffer, sizeof(uint8_t*));
            zs_free(buffer);
            g_pool.total = g_pool.total >= bytes ? g_pool.total - bytes : 0;
        }
    }
    // Records taken from the slab must be back by now; without a slab, dk_range_data_buffer_free
    // passes a record to zs_free.
    if (g_record_slab) zs_destroy_slab(g_record_slab);
    g_record_slab = nullptr;
    std::memset(&g_pool, 0, sizeof(g_pool));
    return 0;
}

int dk_data_buffer_alloc(uint32_t* length, uint8_t** out_buffer) {
    if (!length || !out_buffer) return ZS_ERR_BAD_ARGUMENT;
    uint32_t units = units_in_bounds(*length);
    if (units == 0) return DK_ERR_BUFFER_SIZE;
    uint32_t bytes = units * g_pool.unit_size;
    // A reference to the list head, so taking a buffer below updates the pool itself.
    uint8_t*& cached = g_pool.free_lists[units - g_pool.min_block];
    if (cached) {
        uint8_t* buffer = cached;
        std::memcpy(&cached, buffer, sizeof(uint8_t*));
        *out_buffer = buffer;
        *length = bytes;
        return 0;
    }
    // Cached buffers are given out even at the limit. The test comes before the new size is added,
    // so the total can pass the limit by less than one buffer.
    if (g_pool.total >= g_pool.max_alloc) return DK_ERR_BUFFER_LIMIT;
    void* block = nullptr;
    int rc = zs_malloc(bytes, &block);
    if (rc != 0) return rc;
    if (!block) return ZS_ERR_NO_MEMORY;
    g_pool.total += bytes;
    *out_buffer = static_cast<uint8_t*>(block);
    *length = bytes;
    return 0;
}

int dk_data_buffer_free(uint32_t length, uint8_t** holder) {
    if (!holder || !*holder) return 0;
    // The length must round to the same units as at allocation, because it alone picks the free
    // list and the amount taken off the total.
    uint32_t units = units_in_bounds(length);
    if (units == 0) return DK_ERR_BUFFER_SIZE;
    uint32_t bytes = units * g_pool.unit_size;
    uint8_t* buffer = *holder;
    // A cached buffer keeps its share of the total; only the other branch lowers it.
    if (g_pool.total < g_pool.max_cache) {
        uint8_t*& head = g_pool.free_lists[units - g_pool.min_block];
        std::memcpy(buffer, &head, sizeof(uint8_t*));
        head = buffer;
    } else {
        zs_free(buffer);
        g_pool.total = g_pool.total >= bytes ? g_pool.total - bytes : 0;
    }
    *holder = nullptr;
    // Runs after the holder is cleared and the buffer is available again, for cached and freed
    // buffers alike.
    if (g_return_hook) g_return_hook();
    return 0;
}

void dk_data_buffer_set_return_hook(void (*hook)()) { g_return_hook = hook; }

uint32_t dk_data_buffer_total() { return g_pool.total; }

uint32_t dk_data_buffer_max_length() {
    ensure_defaults();
    return g_pool.max_block * g_pool.unit_size;
}

int dk_range_data_buffer_alloc(DK_RANGE_DATA_BUFFER** out_record) {
    if (!out_record) return ZS_ERR_BAD_ARGUMENT;
    void* item = nullptr;
    // Falls back to the heap while there is no slab; dk_range_data_buffer_free makes the same
    // choice, so the slab must not come or go during a record's life.
    int rc = g_record_slab ? zs_slab_alloc(g_record_slab, &item) : zs_malloc(sizeof(DK_RANGE_DATA_BUFFER), &item);
    if (rc != 0 || !item) return ZS_ERR_NO_MEMORY;
    std::memset(item, 0, sizeof(DK_RANGE_DATA_BUFFER));
    *out_record = static_cast<DK_RANGE_DATA_BUFFER*>(item);
    return 0;
}

int dk_range_data_buffer_free(DK_RANGE_DATA_BUFFER* record) {
    if (!record) return 0;
    // A buffer that was handed on has a null pointer here and is left alone.
    if (record->buffer) dk_data_buffer_free(record->buffer_length, &record->buffer);
    if (g_record_slab) return zs_slab_free(g_record_slab, record);
    return zs_free(record);
}
