// The arena keeps every address inside the mapped region as a 32-bit offset
// from the region start: the free-list heads of the class table, the link in a
// free item's first word, and the class of an item in its header. Headers are
// 16 bytes (a class index and padding), so every arena block is aligned to
// min(block size, 16) like the system allocator's blocks:
//   - small classes (blocks below 4,096 bytes) live in pages of 4,112 bytes,
//     a 16-byte page header followed by 4,096 bytes of items; a class whose
//     items do not fill its last page leaves the rest of that page unused;
//   - large classes (4,096 bytes and more) and carved blocks have a 16-byte
//     header before each block; carved blocks are rounded up to 16 bytes.
// Offset 0 is the arena header, which no item can have, so 0 ends a list.
#include "platform/zs_memory.h"

#include <pthread.h>
#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/zs_format.h"
#include "platform/zs_result.h"
#include "platform/zs_urgent_log.h"

// Arena header at the very start of the mapped region; all fields are offsets
// from the region start.
struct zs_mpool {
    uint32_t item_start;   // first item page (4,096)
    uint32_t large_start;  // first item of the classes of 4,096 bytes and more
    uint32_t carve_start;  // end of the preset classes, where carving begins
    uint32_t carve_next;   // next free carve offset
    uint32_t region_end;   // mapped size: pages x 4,096
    uint32_t class_count;  // number of classes (free-list heads follow the header)
};

namespace {

constexpr uint32_t kPage = 4096;
constexpr uint32_t kHeader = 16;                     // item and page header, and the alignment
constexpr uint32_t kSmallPage = kPage + kHeader;     // one page of small items
constexpr uint32_t kLastSmallFallback = 10;          // small requests may take classes up to 4,096 bytes
constexpr uint32_t kMaxClasses = (kPage - sizeof(zs_mpool)) / sizeof(uint32_t);
constexpr uint32_t kSlabSystemItemSize = 128;        // dry slabs serve items of this size and more from the heap

constexpr uint32_t kDefaultPages = 1280;
constexpr uint32_t kDefaultClasses = 522;
constexpr uint16_t kDefaultCounts[] = {1024, 512, 1024, 2048, 64, 128, 128, 128, 32, 32, 32, 8, 0, 96};

pthread_mutex_t g_memory_mutex = PTHREAD_MUTEX_INITIALIZER;
zs_mpool* g_arena;  // the process arena, null outside zs_memory_init .. zs_memory_uninit
std::atomic<int> g_critical_error;
zs_slab* g_reserved_slabs[3];

uint8_t* base_of(zs_mpool* arena) { return reinterpret_cast<uint8_t*>(arena); }

uint32_t* class_heads(zs_mpool* arena) { return reinterpret_cast<uint32_t*>(arena + 1); }

uint32_t read_u32(const uint8_t* at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void write_u32(uint8_t* at, uint32_t value) { std::memcpy(at, &value, sizeof value); }

uint64_t block_size(uint32_t class_index) {
    return class_index <= 10 ? uint64_t{4} << class_index : uint64_t{kPage} * (class_index - 9);
}

uint32_t round_to_header(uint64_t size) { return static_cast<uint32_t>((size + kHeader - 1) / kHeader * kHeader); }

// Smallest class whose blocks hold size bytes (size below 4,096).
uint32_t class_for(uint32_t size) {
    uint32_t index = 0;
    while ((uint32_t{4} << index) < size) ++index;
    return index;
}

void push_free(zs_mpool* arena, uint32_t class_index, uint32_t offset) {
    uint32_t* heads = class_heads(arena);
    write_u32(base_of(arena) + offset, heads[class_index]);
    heads[class_index] = offset;
}

void* pop_free(zs_mpool* arena, uint32_t class_index) {
    uint32_t* heads = class_heads(arena);
    uint32_t offset = heads[class_index];
    if (offset == 0) return nullptr;
    heads[class_index] = read_u32(base_of(arena) + offset);
    return base_of(arena) + offset;
}

class memory_lock {
public:
    memory_lock() { pthread_mutex_lock(&g_memory_mutex); }
    ~memory_lock() { pthread_mutex_unlock(&g_memory_mutex); }
    memory_lock(const memory_lock&) = delete;
    memory_lock& operator=(const memory_lock&) = delete;
};

}  // namespace

// Slab header; the items follow it, each at least one pointer wide so that a
// free item can hold the link to the next.
struct alignas(16) zs_slab {
    uint32_t item_size;  // size asked for by the creator
    uint32_t stride;     // distance between items (item size rounded up to 16)
    uint8_t* free_head;  // first item given back, null when none
    uint8_t* fresh;      // first item never handed out (end when all were)
    uint8_t* end;        // first byte after the last item
};

int zs_mem_region_alloc(uint32_t size, void** out_region) {
    if (!out_region) return ZS_ERR_BAD_ARGUMENT;
    *out_region = nullptr;
    void* region = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) return errno;
    *out_region = region;
    return ZS_OK;
}

int zs_mem_region_free(void* region, uint32_t size) {
    if (munmap(region, size) != 0) return errno;
    return ZS_OK;
}

int zs_sys_malloc(uint32_t size, void** out_block) {
    if (!out_block) return ZS_ERR_BAD_ARGUMENT;
    *out_block = std::malloc(size);
    return *out_block ? ZS_OK : ZS_ERR_NO_MEMORY;
}

void zs_sys_free(void* block) { std::free(block); }

int zs_mpool_create(uint32_t pages, uint32_t class_count, const uint16_t* counts, zs_mpool** out_arena) {
    if (!out_arena || (class_count > 0 && !counts)) return ZS_ERR_BAD_ARGUMENT;
    *out_arena = nullptr;
    if (pages < 2) return ZS_ERR_TOO_FEW_PAGES;
    if (uint64_t{pages} * kPage > UINT32_MAX || class_count > kMaxClasses) return ZS_ERR_NO_MEMORY;
    uint32_t region_size = pages * kPage;
    void* region = nullptr;
    int result = zs_mem_region_alloc(region_size, &region);
    if (result != ZS_OK) return result;

    zs_mpool* arena = static_cast<zs_mpool*>(region);
    uint8_t* base = base_of(arena);
    arena->item_start = kPage;
    arena->region_end = region_size;
    arena->class_count = class_count;
    uint64_t next = kPage;  // where the next class's items begin
    bool large_seen = false;
    for (uint32_t i = 0; i < class_count; ++i) {
        uint32_t count = counts[i];
        if (count == 0) continue;
        uint64_t size = block_size(i);
        uint64_t bytes = size * count;
        if (bytes < kPage) result = ZS_ERR_CLASS_TOO_SMALL;
        bool small = size < kPage;
        uint64_t per_page = kPage / size;
        uint64_t needed = small ? (count + per_page - 1) / per_page * kSmallPage : count * (kHeader + size);
        if (result == ZS_OK && next + needed > region_size) result = ZS_ERR_NO_MEMORY;
        if (result != ZS_OK) {
            zs_mem_region_free(region, region_size);
            return result;
        }
        if (!small && !large_seen) {
            arena->large_start = static_cast<uint32_t>(next);
            large_seen = true;
        }
        // Lay the items out and chain them in address order: pushing from
        // the last item down leaves the first one at the head.
                for (uint32_t n = count; n-- > 0;) {
            uint64_t item;
            if (small) {
                uint64_t page = next + (n / per_page) * kSmallPage;
                write_u32(base + page, i);
                item = page + kHeader + (n % per_page) * size;
            } else {
                item = next + n * (kHeader + size) + kHeader;
                write_u32(base + item - kHeader, i);
            }
            push_free(arena, i, static_cast<uint32_t>(item));
        }
        next += needed;
    }
    if (!large_seen) arena->large_start = static_cast<uint32_t>(next);
    arena->carve_start = static_cast<uint32_t>(next);
    arena->carve_next = static_cast<uint32_t>(next);
    *out_arena = arena;
    return ZS_OK;
}

int zs_mpool_destroy(zs_mpool* arena) {
    if (!arena) return ZS_ERR_BAD_ARGUMENT;
    return zs_mem_region_free(arena, arena->region_end);
}

int zs_mpool_alloc(zs_mpool* arena, uint32_t size, void** out_block) {
    if (!out_block) return ZS_ERR_BAD_ARGUMENT;
    *out_block = nullptr;
    if (size == 0) return ZS_OK;
    if (!arena || size >= kPage) return zs_sys_malloc(size, out_block);
    uint32_t wanted = class_for(size);
    if (wanted >= arena->class_count) return zs_sys_malloc(size, out_block);

    uint32_t last_near = wanted > kLastSmallFallback ? wanted : kLastSmallFallback;
    if (last_near >= arena->class_count) last_near = arena->class_count - 1;
    for (uint32_t i = wanted; i <= last_near; ++i) {
        if ((*out_block = pop_free(arena, i)) != nullptr) return ZS_OK;
    }
    uint64_t step = kHeader + round_to_header(block_size(wanted));
    if (arena->carve_next + step < arena->region_end) {
        uint8_t* header = base_of(arena) + arena->carve_next;
        write_u32(header, wanted);
        arena->carve_next += static_cast<uint32_t>(step);
        *out_block = header + kHeader;
        return ZS_OK;
    }
    for (uint32_t i = last_near + 1; i < arena->class_count; ++i) {
        if ((*out_block = pop_free(arena, i)) != nullptr) return ZS_OK;
    }
    return zs_sys_malloc(size, out_block);
}

int zs_mpool_free(zs_mpool* arena, void* block) {
    if (!block) return ZS_OK;
    uint8_t* at = static_cast<uint8_t*>(block);
    if (!arena || at < base_of(arena) + arena->item_start || at >= base_of(arena) + arena->region_end) {
        zs_sys_free(block);
        return ZS_OK;
    }
    uint32_t offset = static_cast<uint32_t>(at - base_of(arena));
    if (offset < arena->large_start) {
        uint32_t page = offset - (offset - arena->item_start) % kSmallPage;
        push_free(arena, read_u32(base_of(arena) + page), offset);
        return ZS_OK;
    }
    uint32_t class_index = read_u32(at - kHeader);
    if (offset >= arena->carve_start && offset + round_to_header(block_size(class_index)) == arena->carve_next) {
        arena->carve_next = offset - kHeader;  // the newest carved block returns to the carve area
        return ZS_OK;
    }
    push_free(arena, class_index, offset);
    return ZS_OK;
}

int zs_memory_init() { return zs_memory_init_ex(kDefaultPages, kDefaultClasses, nullptr); }

int zs_memory_init_ex(uint32_t pages, uint32_t class_count, const uint16_t* counts) {
    uint16_t defaults[kDefaultClasses] = {};
    if (!counts) {
        if (class_count > kDefaultClasses) return ZS_ERR_BAD_ARGUMENT;
        std::memcpy(defaults, kDefaultCounts, sizeof kDefaultCounts);
        counts = defaults;
    }
    memory_lock lock;
    // A second arena would orphan every block of the first.
    if (g_arena) return ZS_ERR_ALREADY_RUNNING;
    return zs_mpool_create(pages, class_count, counts, &g_arena);
}

int zs_memory_uninit() {
    memory_lock lock;
    if (!g_arena) return ZS_OK;
    int result = zs_mpool_destroy(g_arena);
    g_arena = nullptr;
    return result;
}

int zs_malloc(uint32_t size, void** out_block) {
    memory_lock lock;
    return zs_mpool_alloc(g_arena, size, out_block);
}

int zs_free(void* block) {
    memory_lock lock;
    return zs_mpool_free(g_arena, block);
}

int zs_create_slab(uint32_t item_size, uint32_t item_count, int unused, zs_slab** out_slab) {
    (void)unused;
    if (!out_slab) return ZS_ERR_BAD_ARGUMENT;
    *out_slab = nullptr;
    uint32_t stride = round_to_header(item_size == 0 ? 1 : item_size);
    uint64_t total = sizeof(zs_slab) + uint64_t{stride} * item_count;
    if (total > UINT32_MAX) return ZS_ERR_NO_MEMORY;
    void* block = nullptr;
    int result = zs_malloc(static_cast<uint32_t>(total), &block);
    if (result != ZS_OK) return result;
    zs_slab* slab = static_cast<zs_slab*>(block);
    uint8_t* items = reinterpret_cast<uint8_t*>(slab + 1);
    slab->item_size = item_size;
    slab->stride = stride;
    slab->end = items + uint64_t{stride} * item_count;
    // Items are handed out from the front as first needed, so the pages of a
    // large slab are touched only once its items are used.
    slab->free_head = nullptr;
    slab->fresh = items;
    *out_slab = slab;
    return ZS_OK;
}

int zs_slab_alloc(zs_slab* slab, void** out_item) {
    if (!slab || !out_item) return ZS_ERR_BAD_ARGUMENT;
    memory_lock lock;
    if (slab->free_head) {
        uint8_t* item = slab->free_head;
        std::memcpy(&slab->free_head, item, sizeof slab->free_head);
        *out_item = item;
        return ZS_OK;
    }
    if (slab->fresh < slab->end) {
        *out_item = slab->fresh;
        slab->fresh += slab->stride;
        return ZS_OK;
    }
    if (slab->item_size < kSlabSystemItemSize) return zs_mpool_alloc(g_arena, slab->item_size, out_item);
    return zs_sys_malloc(slab->item_size, out_item);
}

int zs_slab_free(zs_slab* slab, void* item) {
    if (!slab) return ZS_ERR_BAD_ARGUMENT;
    if (!item) return ZS_OK;
    memory_lock lock;
    uint8_t* at = static_cast<uint8_t*>(item);
    if (at >= reinterpret_cast<uint8_t*>(slab + 1) && at < slab->end) {
        std::memcpy(at, &slab->free_head, sizeof slab->free_head);
        slab->free_head = at;
        return ZS_OK;
    }
    return zs_mpool_free(g_arena, item);
}

int zs_destroy_slab(zs_slab* slab) { return zs_free(slab); }

int zs_init_reserved_slabs() {
    static const uint32_t kSizes[3][2] = {{16, 2000}, {46687, 256}, {4096, 512}};
    for (int i = 0; i < 3; ++i) {
        if (g_reserved_slabs[i]) continue;
        int result = zs_create_slab(kSizes[i][0], kSizes[i][1], 0, &g_reserved_slabs[i]);
        if (result != ZS_OK) return result;
    }
    return ZS_OK;
}

int zs_uninit_reserved_slabs() {
    for (zs_slab*& slab : g_reserved_slabs) {
        if (!slab) continue;
        zs_destroy_slab(slab);
        slab = nullptr;
    }
    return ZS_OK;
}

int set_critical_error(int code) {
    g_critical_error.store(code);
    if (code != 0) {
        char text[128];
        zs_snprintf(text, sizeof text, "set_critical_error:%d %s", code, zs_result_text(code));
        zs_urgent_log_write(text);
        print_strace();
    }
    return ZS_OK;
}

int get_critical_error() {
    int code = g_critical_error.load();
    if (code != 0) {
        char text[128];
        zs_snprintf(text, sizeof text, "CRITICAL ERROR!! get_critical_error:%d %s", code, zs_result_text(code));
        zs_urgent_log_write(text);
    }
    return code;
}
