/*
 * Serves a player's reads of a file that is still downloading out of a cache of one-unit blocks,
 * and steers the download to stay ahead of the player. A read enters by dk_vod_read_file_handler,
 * which reads a complete file directly; otherwise dk_vod_read finds or binds a context and answers
 * from its cache, or leaves the read pending. dk_vod_window_step, run by a timer and on changes,
 * places the window, drops and fills blocks and moves the download ranges. Arriving data, verified
 * blocks and finished file reads go to the same answering code. The state is global and unlocked,
 * so entry points, timers and completions must not overlap.
 */
#include "kernel/vod/dk_vod_data_manager.h"

#include <cstdio>
#include <cstring>

#include "kernel/data/dk_data_manager.h"
#include "kernel/data/dk_file_info.h"
#include "kernel/data/dk_file_manager.h"
#include "kernel/vod/dk_media_header.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_file.h"
#include "platform/zs_memory.h"
#include "platform/zs_result.h"
#include "platform/zs_settings.h"
#include "platform/zs_thread.h"

namespace {

// The first read through dk_vod_read_file_handler settles this state, and dk_vod_end_play puts it
// back to undecided. In between it does not change, so a download that completes during a play
// goes on through the cache.
constexpr int kLocalUndecided = -1;
constexpr int kLocalNormal = 0;
constexpr int kLocalOn = 1;
constexpr uint32_t kUnchangedRerun = 335;    // an unchanged pausing decision is re-applied this often
constexpr uint64_t kLargeFile = 209715200;   // bigger files play at 256 KiB/s without bit rate
constexpr uint64_t kDefaultRate = 65536;
constexpr uint64_t kLargeRate = 262144;
constexpr uint32_t kBufferSeconds = 10;      // media seconds that end a buffering period
// Media seconds the cached window may span, before the limits of the cache and the share of the
// header ranges are taken off.
constexpr uint32_t kWindowSeconds = 60;
constexpr uint32_t kDownloadSeconds = 35;
// Once this many seconds of media are received beyond the read position, the other tasks are no
// longer held back.
constexpr uint32_t kPauseAheadSeconds = 70;

// One entry of the download-position table.
struct position_entry {
    uint32_t task_id;                   // 0 when free
    uint64_t play_position;
    uint64_t file_size;
    // Not freed here: it is the pointer dk_data_manager_get_received_list gave out, so the entry
    // has to be cleared before that list goes. release_context does so.
    const zs_range_list* received;
};

// A data-file read into a cache block.
struct read_job {
    DK_RANGE_DATA_BUFFER record;        // what the file manager fills
    DK_VOD_CONTEXT* ctx;
    uint32_t task_id;
    uint32_t generation;                // the context's generation when the read started
};

struct module_state {
    int up;
    // Together with min_down_window it decides when the download range moves on by itself. With 5
    // and 2 and an applied window of 20 units, the range moves when it would start more than 10
    // units in, or when fewer than 4 units of the overlap are left to fetch.
    int32_t window_num_to_move;         // tenths of the applied window
    int32_t min_down_window;            // tenths of the applied window
    uint32_t buffer_time_s;
    uint32_t cache_units;
    // How many leading units parse_header waits for. It grows by one when the reader wants more
    // bytes and falls back to 1 on any other outcome.
    uint32_t header_units;
    int local_state;
    uint32_t local_task_id;
    DK_TASK* local_task;
    DK_DATA_MANAGER* local_dm;
    int32_t local_report[DK_PLAY_STAT_WORDS];
    uint32_t unchanged_steps;
    // Cache region.
    uint8_t* region;
    uint32_t region_next;               // units of the region taken so far
    uint32_t units_out;                 // units handed out
    uint8_t* free_lists[DK_VOD_BLOCK_CLASSES];  // freed blocks per class, linked through their first bytes
    uint8_t* orphan_region;             // a region freed at teardown while reads were in flight
    uint32_t reads_in_flight;
    DK_VOD_CONTEXT contexts[DK_VOD_CONTEXT_COUNT];
    uint32_t generations[DK_VOD_CONTEXT_COUNT];
    position_entry positions[DK_VOD_POSITION_ENTRIES];
};

module_state g;
DK_VOD_HOST g_host;

// --- defaults of the host ------------------------------------------------

uint32_t default_now_ms() {
    uint32_t ms = 0;
    zs_time_ms(&ms);
    return ms;
}

uint32_t default_now_s() {
    uint32_t s = 0;
    zs_steady_time(&s);
    return s;
}

int frame_timer_callback(zs_device_op* op, int result, int, uint32_t, uint32_t) {
    // Only an expiry is passed on; a callback with another result must not count as a tick.
    if (result == ZS_RESULT_TIMEOUT) dk_vod_on_timer(op->device_id, op->user_data);
    return 0;
}

int default_start_timer(uint32_t interval_ms, int16_t repeat, uint32_t device_id, void* user, uint32_t* out_id) {
    return zs_start_timer(frame_timer_callback, repeat, interval_ms, device_id, user, out_id);
}

int default_cancel_timer(uint32_t id) { return zs_cancel_timer(id); }
int no_task(uint32_t, DK_TASK**) { return DK_VOD_ERR_TASK_GONE; }
int no_info(DK_TASK*, DK_VOD_TASK_INFO*) { return DK_VOD_ERR_TASK_GONE; }
void no_cdn(DK_TASK*, int) {}
void no_pause(DK_TASK*, int) {}
void no_play_end(DK_TASK*, uint32_t) {}
int no_report(DK_TASK*, const int32_t*) { return 0; }

DK_VOD_HOST default_host() {
    // The initialisers go by position, so their order has to follow the member order of
    // DK_VOD_HOST.
    return DK_VOD_HOST{no_task,           no_info,        no_cdn,          no_pause,
                       no_play_end,       no_report,      default_now_ms,  default_now_s,
                       default_start_timer, default_cancel_timer, dk_call_answer, dk_call_wake};
}

// --- small helpers -------------------------------------------------------

uint64_t unit_bytes() { return zs_get_data_unit_size(); }
// Widened before the multiplication, since the byte offset of a 32-bit unit index may not fit 32
// bits.
uint64_t unit_start(uint32_t u) { return static_cast<uint64_t>(u) * unit_bytes(); }
uint32_t unit_of(uint64_t pos) { return static_cast<uint32_t>(pos / unit_bytes()); }
uint64_t cache_bytes() { return static_cast<uint64_t>(g.cache_units) * unit_bytes(); }

zs_range span_range(uint64_t position, uint64_t length, uint64_t file_size) {
    zs_range r = {0, 0};
    if (length == 0 || position >= file_size) {
        // An empty span still carries the unit of its position, because the step works out the end
        // of the window from the index even when the window has no units.
        r.index = unit_of(position);
        return r;
    }
    zs_pos_length_to_range(&r, position, length, file_size);
    return r;
}

void list_add(zs_range_list* list, zs_range r) {
    if (r.num > 0) zs_range_list_add_range(list, &r, nullptr, nullptr);
}

// End of the contiguous run of list that covers position (position itself when none).
uint64_t run_end(const zs_range_list* list, uint64_t position, uint64_t file_size) {
    // Stops at the first range past the unit, so the list has to be sorted by index. With
    // 8,192-byte units and units 2 to 4 in the list, position 20,000 gives 40,960, or 30,000 when
    // the file ends there. Finding no run returns the position itself, which callers read as zero
    // bytes ahead.
    const uint32_t u = unit_of(position);
    for (const zs_range_node* n = list->first; n; n = n->next) {
        if (n->index > u) break;
        if (u < n->index + n->num) {
            uint64_t end = unit_start(n->index + n->num);
            return end > file_size ? file_size : end;
        }
    }
    return position;
}

bool header_all_cached(const DK_VOD_CONTEXT* ctx) {
    // Header ranges that are not known yet count as cached; otherwise the step would move the
    // ranges on every tick until the header was parsed.
    return zs_range_list_size(&ctx->header) == 0 || zs_range_list_is_include_all(&ctx->cached, &ctx->header);
}

bool overlaps_list(const zs_range_list* list, zs_range r) { return r.num > 0 && zs_range_list_is_overlap(list, &r); }

bool covered(const zs_range_list* list, zs_range r) {
    // An empty range counts as covered, so callers need not test for one first.
    if (r.num == 0) return true;
    zs_range_list one;
    zs_range_list_init(&one);
    list_add(&one, r);
    bool all = zs_range_list_is_include_all(list, &one);
    zs_range_list_clear(&one);
    return all;
}

uint32_t histogram_bucket(uint32_t seconds) {
    // The bounds belong to the next bucket: 59 seconds goes to 0, 60 seconds to 1. The six results
    // match the six counters of the histogram.
    if (seconds < 60) return 0;
    if (seconds < 120) return 1;
    if (seconds < 360) return 2;
    if (seconds < 600) return 3;
    if (seconds < 900) return 4;
    return 5;
}

int setting(const char* key, int fallback) {
    int value = fallback;
    if (zs_settings_get_int(key, &value) != 0) {
        // The failed call may have written to value, so the fallback is set again. It is also
        // stored, so that the key is there from then on.
        value = fallback;
        zs_settings_set_int(key, fallback);
    }
    return value;
}

// --- cache region --------------------------------------------------------

int create_region() {
    // Allocated at the first read rather than at start, and reused while it exists. Until then
    // dk_vod_set_cache_size_handler may still change cache_units; afterwards the size has to stay,
    // since the allocator checks against it.
    if (g.region) return 0;
    void* block = nullptr;
    int rc = zs_sys_malloc(static_cast<uint32_t>(cache_bytes()), &block);
    if (rc != 0) return rc;
    if (!block) return ZS_ERR_NO_MEMORY;
    g.region = static_cast<uint8_t*>(block);
    g.region_next = 0;
    g.units_out = 0;
    std::memset(g.free_lists, 0, sizeof g.free_lists);
    return 0;
}

void release_region() {
    if (!g.region) return;
    // Reads in flight still write into blocks of this region, so freeing it now would leave them
    // writing into freed memory.
    if (g.reads_in_flight > 0) {
        g.orphan_region = g.region;  // freed by the last read completion
    } else {
        zs_sys_free(g.region);
    }
    g.region = nullptr;
    g.region_next = 0;
    g.units_out = 0;
    std::memset(g.free_lists, 0, sizeof g.free_lists);
}

// --- context and blocks --------------------------------------------------

uint32_t ctx_index(const DK_VOD_CONTEXT* ctx) { return static_cast<uint32_t>(ctx - g.contexts); }

DK_VOD_BLOCK* find_block(DK_VOD_CONTEXT* ctx, uint32_t u, zs_list_node** out_node = nullptr) {
    // Blocks hold one unit and are kept in ascending order, so the search ends at the first higher
    // unit. out_node is written only when the block is found.
    for (zs_list_node* n = ctx->blocks.head.next; n != &ctx->blocks.head; n = n->next) {
        DK_VOD_BLOCK* b = static_cast<DK_VOD_BLOCK*>(n->data);
        if (b->range.index == u) {
            if (out_node) *out_node = n;
            return b;
        }
        if (b->range.index > u) break;
    }
    return nullptr;
}

void insert_block(DK_VOD_CONTEXT* ctx, DK_VOD_BLOCK* block) {
    // Searching from the tail keeps the list ascending, which find_block and dk_vod_get_buffered
    // rely on to stop early. A unit is not checked for duplicates here: callers look it up before
    // they make a block.
    zs_list_node* n = ctx->blocks.head.prev;
    while (n != &ctx->blocks.head && static_cast<DK_VOD_BLOCK*>(n->data)->range.index > block->range.index) n = n->prev;
    zs_list_insert(&ctx->blocks, block, n->next);
}

// A new block of unit u holding length bytes → 0 or the pool's code.
int new_block(DK_VOD_CONTEXT* ctx, uint32_t u, uint32_t length, uint32_t fill, DK_VOD_BLOCK** out) {
    uint8_t* buffer = nullptr;
    uint32_t buffer_length = 0;
    int rc = dk_vod_cache_alloc(length, &buffer, &buffer_length);
    if (rc != 0) return rc;
    void* mem = nullptr;
    rc = zs_malloc(sizeof(DK_VOD_BLOCK), &mem);
    if (rc == 0 && !mem) rc = ZS_ERR_NO_MEMORY;
    if (rc != 0) {
        // Without its record the buffer would be lost to the pool, so it goes back before the
        // error is returned.
        dk_vod_cache_free(buffer, buffer_length);
        return rc;
    }
    DK_VOD_BLOCK* b = static_cast<DK_VOD_BLOCK*>(std::memset(mem, 0, sizeof(DK_VOD_BLOCK)));
    b->range = zs_range{u, 1};
    b->data_length = length;
    b->buffer_length = buffer_length;
    b->buffer = buffer;
    // The block is only linked in here. The caller has to add the unit to ctx->cached once the
    // data is in, or to ctx->reading when a file read will fill it.
    b->fill = fill;
    b->record = DK_RANGE_DATA_BUFFER{b->range, length, buffer_length, buffer};
    insert_block(ctx, b);
    *out = b;
    return 0;
}

// Removes a block; a block waiting for its read leaves its buffer to the read's completion.
void drop_block(DK_VOD_CONTEXT* ctx, zs_list_node* node) {
    DK_VOD_BLOCK* b = static_cast<DK_VOD_BLOCK*>(node->data);
    zs_list_erase(&ctx->blocks, node);
    // A read in flight still writes into the buffer, so it may not be handed out again yet. Its
    // completion finds no matching block any more and returns the buffer then. The block record
    // can go at once, because the read works from the record inside its read_job.
    if (b->fill != DK_VOD_FILL_READING) dk_vod_cache_free(b->buffer, b->buffer_length);
    zs_free(b);
}

void drop_all_blocks(DK_VOD_CONTEXT* ctx) {
    while (ctx->blocks.head.next != &ctx->blocks.head) drop_block(ctx, ctx->blocks.head.next);
}

uint32_t unit_length(uint32_t u, uint64_t file_size) {
    uint64_t start = unit_start(u);
    // With 8,192-byte units a file of 20,000 bytes has 3,616 bytes in unit 2 and none in unit 3.
    if (start >= file_size) return 0;
    uint64_t left = file_size - start;
    return static_cast<uint32_t>(left < unit_bytes() ? left : unit_bytes());
}

void clear_stats(DK_VOD_CONTEXT* ctx) {
    ctx->buffering = 0;
    ctx->buffering_kind = DK_VOD_BUFFER_NONE;
    ctx->buffering_start = 0;
    ctx->play_start = 0;
    ctx->startup_time = 0;
    ctx->seek_count = ctx->seek_total = 0;
    ctx->stall_count = ctx->stall_total = ctx->longest_stall = ctx->shortest_stall = 0;
    std::memset(ctx->stall_histogram, 0, sizeof ctx->stall_histogram);
    ctx->cdn_stops = 0;
    ctx->player_value = 0;
}

void answer_read(DK_VOD_CONTEXT* ctx, int result) {
    // Without a pending read nothing happens, so callers may use this without checking. The flag
    // and the timer are cleared before the host is called: one read gets one answer, and a new
    // read started from the answer finds no leftovers.
    if (!ctx->read_pending) return;
    ctx->read_pending = 0;
    if (ctx->wait_timer) {
        g_host.cancel_timer(ctx->wait_timer);
        ctx->wait_timer = 0;
    }
    g_host.answer(ctx->read.message, result);
}

DK_VOD_CONTEXT* bound_context_of(const DK_TASK* task) {
    if (!task) return nullptr;
    for (DK_VOD_CONTEXT& c : g.contexts)
        if (c.in_use && c.task == task) return &c;
    return nullptr;
}

// A context of the task without binding it.
DK_VOD_CONTEXT* lookup(uint32_t task_id, const DK_VOD_TASK_INFO* info) {
    // A context bound to the task wins. After that a context matches by id, or by the 20-byte key,
    // which lets a new task take over the cache kept from an earlier task of the same key. Without
    // info only ids are compared.
    for (DK_VOD_CONTEXT& c : g.contexts)
        if (c.in_use && c.task && c.task_id == task_id) return &c;
    for (DK_VOD_CONTEXT& c : g.contexts) {
        if (!c.in_use) continue;
        if (c.task_id == task_id) return &c;
        if (info && c.task_id != 0 && std::memcmp(c.task_key, info->task_key, 20) == 0) return &c;
    }
    return nullptr;
}

position_entry* position_of(uint32_t task_id) {
    for (position_entry& e : g.positions)
        if (e.task_id != 0 && e.task_id == task_id) return &e;
    return nullptr;
}

int task_of(uint32_t task_id, DK_TASK** task, DK_VOD_TASK_INFO* info) {
    int rc = g_host.find_task(task_id, task);
    if (rc != 0) return rc;
    // Cleared first, so fields the host leaves alone read as zero.
    std::memset(info, 0, sizeof *info);
    return g_host.task_info(*task, info);
}

void bind(DK_VOD_CONTEXT* ctx, DK_TASK* task, const DK_VOD_TASK_INFO& info) {
    ctx->task = task;
    ctx->task_id = info.task_id;
    std::memcpy(ctx->task_key, info.task_key, 20);
    // Range mode has to be on before the step below hands ranges to the data manager. The task
    // pointer is stored even earlier, because the step refuses a context without one.
    if (info.download_task && info.data_manager) {
        dk_data_manager_set_vod_range_mode(info.data_manager, 1);
        g_host.set_cdn_use(task, 1);
    }
    dk_vod_window_step(ctx, 1);
    // A context that is bound again may still have its timer; a second one would double the steps,
    // and its id would overwrite the first.
    if (!ctx->step_timer) g_host.start_timer(DK_VOD_STEP_MS, -1, DK_VOD_STEP_DEVICE, ctx, &ctx->step_timer);
}

void release_context(DK_VOD_CONTEXT* ctx, int keep_cache) {
    if (ctx->step_timer) {
        g_host.cancel_timer(ctx->step_timer);
        ctx->step_timer = 0;
    }
    answer_read(ctx, DK_VOD_ERR_SUPERSEDED);
    // Must come before the task id is cleared, since the entry is found by that id.
    position_entry* e = position_of(ctx->task_id);
    if (e) *e = position_entry{};
    // With keep_cache the blocks, ranges, key and bit rate stay and the context remains in use
    // without a task, so a later play of the same task or key starts from what is cached. Without
    // it the slot becomes free.
    if (!keep_cache) {
        ctx->applied_window = zs_range{0, 0};
        ctx->window = zs_range{0, 0};
        drop_all_blocks(ctx);
        zs_range_list_clear(&ctx->cached);
        zs_range_list_clear(&ctx->header);
        zs_range_list_clear(&ctx->reading);
        ctx->task_id = 0;
        std::memset(ctx->task_key, 0, 20);
        ctx->bit_rate = 0;
        ctx->read_position = ctx->read_length = 0;
        ctx->play_position = 0;
        ctx->in_use = 0;
        g.generations[ctx_index(ctx)] += 1;  // reads still in flight no longer belong to it
    }
    ctx->task = nullptr;
    // The play figures go in both cases, so they must be reported before the context is released.
    clear_stats(ctx);
}

uint64_t media_rate(const DK_VOD_CONTEXT* ctx, uint64_t file_size) {
    return dk_vod_bytes_per_second(ctx->bit_rate, file_size);
}

// --- filling -------------------------------------------------------------

// Copies the data manager's in-memory records of ranges into the cache.
void fill_from_memory(DK_VOD_CONTEXT* ctx, DK_DATA_MANAGER* dm, const zs_range_list* ranges, uint64_t file_size) {
    const int play_only = dk_data_manager_is_play_only(dm) != 0;
    zs_list records;
    zs_list_init(&records);
    for (const zs_range_node* n = ranges->first; n; n = n->next) {
        zs_range r = {n->index, n->num};
        dk_data_manager_get_buffered_data(dm, r, &records);
    }
    zs_list done;
    zs_list_init(&done);
    for (zs_list_node* n = records.head.next; n != &records.head; n = n->next) {
        DK_RANGE_DATA_BUFFER* rec = static_cast<DK_RANGE_DATA_BUFFER*>(n->data);
        // Stays true only if the cache ends up with each unit of the record. A unit nobody asked
        // for, one that already has a block but no data, one beyond the record's bytes or one the
        // pool refused leaves the record with the data manager.
        bool complete = true;
        for (uint32_t u = rec->range.index; u < rec->range.index + rec->range.num; ++u) {
            zs_range one = {u, 1};
            if (zs_range_list_is_include_range(&ctx->cached, &one)) continue;
            if (!zs_range_list_is_include_range(ranges, &one) || find_block(ctx, u)) {
                complete = false;
                continue;
            }
            // Distance from the start of the record: with 8,192-byte units, unit 12 of a record
            // that begins at unit 10 lies at 16,384.
            uint64_t offset = unit_start(u) - unit_start(rec->range.index);
            if (offset >= rec->data_length) {
                complete = false;
                continue;
            }
            uint32_t length = unit_length(u, file_size);
            if (offset + length > rec->data_length) length = static_cast<uint32_t>(rec->data_length - offset);
            DK_VOD_BLOCK* b = nullptr;
            if (new_block(ctx, u, length, DK_VOD_FILL_DATA, &b) != 0) {
                complete = false;
                continue;
            }
            std::memcpy(b->buffer, rec->buffer + offset, length);
            list_add(&ctx->cached, one);
        }
        // A play-only task keeps no copy of what the cache holds; records
        // only partly taken stay so that nothing is lost.
        if (play_only && complete) zs_list_push(&done, rec);
    }
    if (play_only && zs_list_size(&done) > 0) dk_data_manager_drop_buffered(dm, &done);
    zs_list_clear(&done);
    zs_list_clear(&records);
}

// Copies the units of a received record that lie in only and are not cached
// yet into new cache blocks → 0 or the pool's code.
int cache_record(DK_VOD_CONTEXT* ctx, const DK_RANGE_DATA_BUFFER* record, zs_range only) {
    // The range only has to lie inside the record's own range, or the unsigned offset below would
    // wrap; callers pass the record's range or an intersection with it. When the pool gives out,
    // units copied so far stay cached and the error goes back.
    for (uint32_t u = only.index; u < only.index + only.num; ++u) {
        zs_range one = {u, 1};
        if (zs_range_list_is_include_range(&ctx->cached, &one) || find_block(ctx, u)) continue;
        const uint64_t offset = unit_start(u) - unit_start(record->range.index);
        if (offset >= record->data_length) break;
        uint64_t length = record->data_length - offset;
        if (length > unit_bytes()) length = unit_bytes();
        DK_VOD_BLOCK* b = nullptr;
        int rc = new_block(ctx, u, static_cast<uint32_t>(length), DK_VOD_FILL_DATA, &b);
        if (rc != 0) return rc;
        std::memcpy(b->buffer, record->buffer + offset, length);
        list_add(&ctx->cached, one);
    }
    return 0;
}

bool read_ready(DK_VOD_CONTEXT* ctx, DK_DATA_MANAGER* dm, uint64_t file_size);
bool read_lacks_units(const DK_VOD_CONTEXT* ctx, uint64_t file_size);
void copy_out(DK_VOD_CONTEXT* ctx, uint64_t file_size);
void answer_when_ready(DK_VOD_CONTEXT* ctx, DK_DATA_MANAGER* dm, uint64_t file_size);
void fill_read_range(DK_VOD_CONTEXT* ctx, DK_DATA_MANAGER* dm, uint64_t file_size);
void fill_from_file(DK_VOD_CONTEXT* ctx, DK_DATA_MANAGER* dm, const zs_range_list* ranges, uint64_t file_size);

// The window's and the header's written units that are neither cached nor
// being read, read from the data file within the budget of reads in flight.
void fill_window_from_file(DK_VOD_CONTEXT* ctx, DK_DATA_MANAGER* dm, uint64_t file_size) {
    zs_range_list missing;
    zs_range_list_init(&missing);
    // Works out window plus header ranges, minus what is cached, minus what is being read. Taking
    // the reads in flight off keeps a unit from being asked for twice.
    list_add(&missing, ctx->window);
    zs_range_list_add_range_list(&missing, &ctx->header);
    zs_range_list_delete_range_list(&missing, &ctx->cached);
    zs_range_list_delete_range_list(&missing, &ctx->reading);
    if (zs_range_list_size(&missing) > 0) fill_from_file(ctx, dm, &missing, file_size);
    zs_range_list_clear(&missing);
}

// A data-file read of the context completed and freed its place: the pending
// read is answered once ready, else its further units take the place; when
// none lacks one, the window's next written units do, so that reading from
// the file goes on ahead of the player between steps.
void continue_file_reads(DK_VOD_CONTEXT* ctx) {
    DK_VOD_TASK_INFO info;
    DK_TASK* task = nullptr;
    if (!ctx->task || task_of(ctx->task_id, &task, &info) != 0 || !info.data_manager) return;
    DK_DATA_MANAGER* dm = info.data_manager;
    const uint64_t fs = dk_data_manager_get_file_size(dm);
    if (ctx->read_pending) {
        // The answer comes first: once it is given, nothing is pending, fill_read_range returns at
        // once and the free place goes to the window. A play-only task is left out below because
        // it has no data file.
        answer_when_ready(ctx, dm, fs);
        fill_read_range(ctx, dm, fs);
    }
    if (!dk_data_manager_is_play_only(dm) && !read_lacks_units(ctx, fs)) fill_window_from_file(ctx, dm, fs);
}

void on_file_read(DK_FM_FILE*, void* user, DK_RANGE_DATA_BUFFER* record, int result, uint32_t) {
    read_job* job = static_cast<read_job*>(user);
    // Counted down before anything else, because the orphaned region is freed only when this count
    // is zero.
    g.reads_in_flight -= 1;
    DK_VOD_CONTEXT* ctx = job->ctx;
    const uint32_t u = record->range.index;
    bool kept = false;
    // The context's slot may have been released and reused while the read ran. The task id alone
    // cannot show that, since the same task may have come back, so the generation has to match
    // too.
    if (g.up && g.region && ctx->in_use && ctx->task_id == job->task_id &&
        g.generations[ctx_index(ctx)] == job->generation) {
        zs_range one = {u, 1};
        zs_range_list_delete_range(&ctx->reading, &one, nullptr, nullptr);
        zs_list_node* node = nullptr;
        DK_VOD_BLOCK* b = find_block(ctx, u, &node);
        // The unit may have been dropped and given a new block meanwhile. Only the block that
        // still holds this read's buffer and is still waiting takes the data.
        if (b && b->buffer == record->buffer && b->fill == DK_VOD_FILL_READING) {
            kept = true;
            if (result == 0) {
                b->fill = DK_VOD_FILL_DATA;
                // The unit must count as cached before the next call, which may answer the pending
                // read with it.
                list_add(&ctx->cached, one);
                continue_file_reads(ctx);
            } else {
                b->fill = DK_VOD_FILL_DATA;  // the buffer is no longer the read's
                drop_block(ctx, node);
            }
        }
    }
    // No block owns the buffer any more, so the completion has to give it back.
    if (!kept) {
        if (g.region) {
            dk_vod_cache_free(record->buffer, record->buffer_length);
        } else if (g.orphan_region && g.reads_in_flight == 0) {
            zs_sys_free(g.orphan_region);
            g.orphan_region = nullptr;
        }
    }
    zs_free(job);
}

// Reads written units of ranges from the data file into new blocks.
void fill_from_file(DK_VOD_CONTEXT* ctx, DK_DATA_MANAGER* dm, const zs_range_list* ranges, uint64_t file_size) {
    for (const zs_range_node* n = ranges->first; n; n = n->next) {
        for (uint32_t u = n->index; u < n->index + n->num; ++u) {
            // The limit goes by the units this context is reading, so a long list is served in
            // portions; completions call back in for the rest.
            if (zs_range_list_get_total_num(&ctx->reading) >= DK_VOD_MAX_READING_UNITS) return;
            zs_range one = {u, 1};
            // Units the data manager has not written to the file yet are passed over, as are units
            // that already have a block, cached or waiting.
            if (!dk_data_manager_is_range_written(dm, one) || find_block(ctx, u)) continue;
            uint32_t length = unit_length(u, file_size);
            if (length == 0) return;
            DK_VOD_BLOCK* b = nullptr;
            if (new_block(ctx, u, length, DK_VOD_FILL_READING, &b) != 0) return;
            void* mem = nullptr;
            if (zs_malloc(sizeof(read_job), &mem) != 0 || !mem) {
                zs_list_node* node = nullptr;
                find_block(ctx, u, &node);
                // No read was started, so the buffer belongs to nobody else. Marked as data, the
                // block gives it back to the pool in drop_block; left as reading, the buffer would
                // be lost.
                b->fill = DK_VOD_FILL_DATA;
                drop_block(ctx, node);
                return;
            }
            read_job* job = static_cast<read_job*>(mem);
            job->record = DK_RANGE_DATA_BUFFER{one, length, b->buffer_length, b->buffer};
            job->ctx = ctx;
            job->task_id = ctx->task_id;
            job->generation = g.generations[ctx_index(ctx)];
            // Once the read is accepted, the job belongs to on_file_read, which frees it; a
            // refused one is freed here.
            if (dk_data_manager_read(dm, &job->record, on_file_read, job) != 0) {
                zs_free(job);
                zs_list_node* node = nullptr;
                find_block(ctx, u, &node);
                b->fill = DK_VOD_FILL_DATA;
                drop_block(ctx, node);
                continue;
            }
            // Counted only after the read was accepted. on_file_read counts down, so it has to run
            // later and not from inside dk_data_manager_read.
            g.reads_in_flight += 1;
            list_add(&ctx->reading, one);
        }
    }
}

// --- reads ---------------------------------------------------------------

// The end of a read's bytes, cut at the end of the file.
uint64_t span_end(uint64_t position, uint64_t length, uint64_t file_size) {
    if (position >= file_size) return position;
    // Compared by subtraction, so a huge length cannot wrap. In a file of 1,000 bytes, position
    // 900 with length 200 ends at 1,000, with length 50 at 950.
    return file_size - position < length ? file_size : position + length;
}

zs_range read_range(const DK_VOD_CONTEXT* ctx, uint64_t file_size) {
    return span_range(ctx->read_position, ctx->read_length, file_size);
}

// The range is cached, every unit holds its data, and it is verified where
// blocks are aligned (the header is served unchecked).
bool range_ready(DK_VOD_CONTEXT* ctx, DK_DATA_MANAGER* dm, zs_range r) {
    if (!covered(&ctx->cached, r)) return false;
    for (uint32_t u = r.index; u < r.index + r.num; ++u) {
        DK_VOD_BLOCK* b = find_block(ctx, u);
        // The range list alone is not enough: the block itself must exist and hold data before
        // copy_span may take from it.
        if (!b || b->fill != DK_VOD_FILL_DATA) return false;
    }
    if (dk_data_manager_get_block_align(dm) && !overlaps_list(&ctx->header, r))
        return dk_data_manager_is_range_verified(dm, r) != 0;
    return true;
}

// Whether the pending read can be answered; read_ready_end is then where its
// bytes end: the read's end, or for a read that takes its first bytes, the end
// of the leading run of ready units.
bool read_ready(DK_VOD_CONTEXT* ctx, DK_DATA_MANAGER* dm, uint64_t file_size) {
    const zs_range r = read_range(ctx, file_size);
    uint64_t end = span_end(ctx->read.position, ctx->read.length, file_size);
    // A read without an answered field is all or nothing: its end is always the full one and the
    // whole range has to be ready.
    if (ctx->read.answered == nullptr || r.num == 0) {
        ctx->read_ready_end = end;
        return range_ready(ctx, dm, r);
    }
    uint32_t ready = 0;
    while (ready < r.num && range_ready(ctx, dm, zs_range{r.index + ready, 1})) ++ready;
    if (ready == 0) return false;
    // With 8,192-byte units, a read of 30,000 bytes at 10,000 touches units 1 to 4. If units 1 and
    // 2 are ready, it ends at 24,576 and delivers 14,576 bytes.
    if (ready < r.num && unit_start(r.index + ready) < end) end = unit_start(r.index + ready);
    ctx->read_ready_end = end;
    return true;
}

// A read is pending and some of its units are neither cached nor being read.
bool read_lacks_units(const DK_VOD_CONTEXT* ctx, uint64_t file_size) {
    if (!ctx->read_pending) return false;
    zs_range_list done;
    zs_range_list_init(&done);
    // Units being read count as taken care of. The callers use this to keep the few places for
    // file reads free for the player's read before the window gets any.
    zs_range_list_copy(&ctx->cached, &done);
    zs_range_list_add_range_list(&done, &ctx->reading);
    const bool lacks = !covered(&done, read_range(ctx, file_size));
    zs_range_list_clear(&done);
    return lacks;
}

// The pending read's units not cached yet: taken from memory, else read from
// the data file (within the budget of units in flight), without waiting for
// the next step.
void fill_read_range(DK_VOD_CONTEXT* ctx, DK_DATA_MANAGER* dm, uint64_t file_size) {
    if (!ctx->read_pending) return;
    zs_range_list missing;
    zs_range_list_init(&missing);
    list_add(&missing, read_range(ctx, file_size));
    zs_range_list_delete_range_list(&missing, &ctx->cached);
    zs_range_list_delete_range_list(&missing, &ctx->reading);
    if (zs_range_list_size(&missing) > 0) {
        fill_from_memory(ctx, dm, &missing, file_size);
        if (!dk_data_manager_is_play_only(dm)) {
            // What came from memory is taken off first, so that only the rest is read from the
            // file.
            zs_range_list_delete_range_list(&missing, &ctx->cached);
            fill_from_file(ctx, dm, &missing, file_size);
        }
    }
    zs_range_list_clear(&missing);
}

// Copies the cached bytes [pos, end) of the pending read into its buffer.
void copy_span(DK_VOD_CONTEXT* ctx, uint64_t pos, uint64_t end) {
    uint8_t* out = static_cast<uint8_t*>(ctx->read.buffer);
    while (pos < end) {
        uint32_t u = unit_of(pos);
        DK_VOD_BLOCK* b = find_block(ctx, u);
        uint64_t offset = pos - unit_start(u);
        // Goes up to the next unit or to the end: from 10,000 to 20,000 with 8,192-byte units it
        // copies 6,384 bytes of unit 1, then 3,616 of unit 2. Bytes without a block are stepped
        // over and the buffer keeps its content there, so callers must have checked the span.
        uint64_t n = unit_start(u + 1) < end ? unit_start(u + 1) - pos : end - pos;
        if (b && offset < b->data_length) {
            if (offset + n > b->data_length) n = b->data_length - offset;
            std::memcpy(out + (pos - ctx->read.position), b->buffer + offset, n);
        }
        pos += n;
    }
}

// Copies the pending read's ready bytes (cut at the end of the file) into its
// buffer, past those already shown; a read that takes its first bytes learns
// how many, and the next read at their end continues it.
void copy_out(DK_VOD_CONTEXT* ctx, uint64_t file_size) {
    uint64_t pos = ctx->read.position;
    uint64_t end = ctx->read_ready_end;
    if (end > file_size) end = file_size;
    if (ctx->read.answered != nullptr) {
        *ctx->read.answered = end - pos;
        // Shortened to what was delivered, because dk_vod_read takes the next read for a
        // continuation when it starts at read_position plus read_length.
        ctx->read_length = end - pos;
    }
    if (ctx->read.shown != nullptr) pos += ctx->read.shown->load();
    copy_span(ctx, pos, end);
}

// A pending read that shows its bytes as they come: the checked run from its
// position on that grew since it was last shown is copied out, and its caller
// woken to take it.
void show_ready(DK_VOD_CONTEXT* ctx, DK_DATA_MANAGER* dm, uint64_t file_size) {
    if (!ctx->read_pending || ctx->read.shown == nullptr) return;
    const uint64_t end = span_end(ctx->read.position, ctx->read.length, file_size);
    const uint64_t from = ctx->read.position + ctx->read.shown->load();
    if (from >= end) return;
    // Starts again at the unit that holds the first byte not shown yet; it may have been shown in
    // part only when the read ended inside it, and then there is nothing left to do.
    uint32_t u = unit_of(from);
    while (unit_start(u) < end && range_ready(ctx, dm, zs_range{u, 1})) ++u;
    const uint64_t ready_end = unit_start(u) < end ? unit_start(u) : end;
    if (ready_end <= from) return;
    // The bytes are in place before the count is raised, so a caller that sees the new count finds
    // the data behind it.
    copy_span(ctx, from, ready_end);
    ctx->read.shown->store(ready_end - ctx->read.position);
    g_host.show(ctx->read.message);
}

// The pending read is answered once all of it is ready, else shows what is.
void answer_when_ready(DK_VOD_CONTEXT* ctx, DK_DATA_MANAGER* dm, uint64_t file_size) {
    if (!ctx->read_pending) return;
    if (read_ready(ctx, dm, file_size)) {
        copy_out(ctx, file_size);
        answer_read(ctx, 0);
    } else {
        show_ready(ctx, dm, file_size);
    }
}

bool wait_expired(const DK_VOD_CONTEXT* ctx) {
    // A wait of zero or less means no limit. The age must exceed the wait, not just reach it.
    return ctx->read_pending && ctx->read.wait_ms > 0 &&
           zs_time_diff_ms(g_host.now_ms(), ctx->request_time) > static_cast<uint32_t>(ctx->read.wait_ms);
}

// --- local-file mode -----------------------------------------------------

int local_read(const DK_VOD_REQUEST* read) {
    DK_DATA_MANAGER* dm = g.local_dm;
    DK_FM_FILE* file = dm ? dm->receiver.file : nullptr;
    if (!file || file->fd < 0) return DK_VOD_ERR_WAITED;
    const uint64_t file_size = dm->file.file_size;
    if (read->position >= file_size) return DK_VOD_ERR_EMPTY_READ;
    uint64_t end = read->position + read->length;
    // The second test catches a sum that wrapped; both cases end at the end of the file.
    if (end > file_size || end < read->position) end = file_size;
    uint8_t* out = static_cast<uint8_t*>(read->buffer);
    if (file->mode == DK_FM_MODE_PLAIN) {
        uint32_t got = 0;
        int rc = zs_pread(file->fd, out, static_cast<uint32_t>(end - read->position), read->position, &got);
        // A read that returns fewer bytes without an error counts as a failure, so the player is
        // not given a partly filled buffer as complete.
        if (rc == 0 && got < end - read->position) rc = DK_FM_ERR_SHORT_IO;
        return rc;
    }
    const uint64_t block = file->slot_size;
    if (block == 0) return DK_FM_ERR_CLOSING;
    const uint32_t pieces = static_cast<uint32_t>((end - 1) / block - read->position / block + 1);
    for (uint64_t pos = read->position; pos < end;) {
        // In a slotted file the blocks lie in any order and the table gives the slot of a block.
        // With blocks of 1,000 bytes, position 2,500 is block 2 at offset 500; if that block sits
        // in slot 7, reading starts at 7,500 and takes at most 500 bytes.
        const uint32_t index = static_cast<uint32_t>(pos / block);
        const uint64_t block_end = (static_cast<uint64_t>(index) + 1) * block;
        const uint32_t length = static_cast<uint32_t>((end < block_end ? end : block_end) - pos);
        const uint32_t offset = static_cast<uint32_t>(pos - static_cast<uint64_t>(index) * block);
        uint32_t slot = 0;
        const DK_SLOT_TABLE* table = file->slot_table;
        // A block without a slot ends the read with an error, even if earlier blocks were already
        // copied to the buffer.
        if (!table || dk_file_manager_find_slot(table, index, &slot) != 1) {
            std::printf("total_index_num=%u,valid_index_num=%u,block_index=%u,syn_read_block_list size=%u\n",
                        table ? table->count : 0, table ? table->used : 0, index, pieces);
            std::printf("block_offset=%u,data_length=%u\n", offset, length);
            return DK_FM_ERR_CLOSING;
        }
        uint32_t got = 0;
        int rc = zs_pread(file->fd, out + (pos - read->position), length, static_cast<uint64_t>(slot) * block + offset,
                          &got);
        if (rc == 0 && got < length) rc = DK_FM_ERR_SHORT_IO;
        if (rc != 0) return rc;
        pos += length;
    }
    return 0;
}

void build_play_stat(const DK_VOD_CONTEXT* ctx, uint32_t now, int32_t* s) {
    std::memset(s, 0, sizeof(int32_t) * DK_PLAY_STAT_WORDS);
    // Word positions are the layout the reporter receives, and differ from those the player uses
    // in dk_vod_report_handler. A start later than now gives 0 instead of a wrapped number.
    s[0] = static_cast<int32_t>(now >= ctx->play_start ? now - ctx->play_start : 0);
    s[1] = static_cast<int32_t>(ctx->startup_time);
    s[2] = static_cast<int32_t>(ctx->stall_count);
    s[3] = static_cast<int32_t>(ctx->shortest_stall);
    s[4] = static_cast<int32_t>(ctx->longest_stall);
    // The average stall; without stalls it stays 0 instead of dividing by zero.
    s[5] = ctx->stall_count ? static_cast<int32_t>(ctx->stall_total / ctx->stall_count) : 0;
    s[6] = static_cast<int32_t>(ctx->bit_rate);
    s[7] = static_cast<int32_t>(ctx->stall_total);
    s[8] = static_cast<int32_t>(ctx->seek_total);
    s[9] = static_cast<int32_t>(ctx->seek_count);
    for (int i = 0; i < 6; ++i) s[10 + i] = static_cast<int32_t>(ctx->stall_histogram[i]);
    s[16] = static_cast<int32_t>(ctx->cdn_stops);
    s[17] = static_cast<int32_t>(ctx->player_value);
}

// The player hands in its play start as a date; the context keeps it on
// the interval clock, as long before now as the date is before today's.
uint32_t play_start_of_date(uint32_t date) {
    uint32_t today = 0;
    zs_time(&today);
    const uint32_t now = g_host.now_s();
    // A date 100 seconds back with the interval clock at 5,000 gives 4,900. With the clock at 60
    // the start would lie before its zero, so 1 is returned. A date in the future counts as now.
    const uint32_t ago = today > date ? today - date : 0;
    return ago < now ? now - ago : 1;  // 0 would read as "not started"
}

// --- the step's parts ----------------------------------------------------

void parse_header(DK_VOD_CONTEXT* ctx, DK_DATA_MANAGER* dm, uint64_t file_size) {
    // Runs in the steps until it has both header ranges and a bit rate; a failed parse leaves them
    // empty and is tried again.
    if (zs_range_list_size(&ctx->header) > 0 && ctx->bit_rate != 0) return;
    const char* name = nullptr;
    dk_data_manager_get_file_name(dm, &name);  // 1 with a name, 0 without
    if (!name) return;
    zs_range first = span_range(0, static_cast<uint64_t>(g.header_units) * unit_bytes(), file_size);
    // The readers need the bytes in one piece from the start of the file, so all of the leading
    // units must be cached first.
    if (first.num == 0 || !covered(&ctx->cached, first)) return;
    uint64_t length = zs_range_to_length(&first, file_size);
    void* mem = nullptr;
    if (zs_sys_malloc(static_cast<uint32_t>(length), &mem) != 0 || !mem) return;
    uint8_t* bytes = static_cast<uint8_t*>(mem);
    for (uint32_t u = first.index; u < first.index + first.num; ++u) {
        DK_VOD_BLOCK* b = find_block(ctx, u);
        // The range starts at unit 0, so a unit's place in the file is also its place in the copy.
        // The copy is needed because blocks are not adjacent in memory.
        if (b) std::memcpy(bytes + unit_start(u), b->buffer, b->data_length);
    }
    int kind = 0;
    // RealMedia and ASF are told by a name that contains the extension, FLV by its first three
    // bytes. Anything else stays at kind 0, which selects the default reader.
    if (std::strstr(name, ".RM") || std::strstr(name, ".rm")) kind = DK_MEDIA_RM;
    else if (std::strstr(name, ".WMV") || std::strstr(name, ".wmv")) kind = DK_MEDIA_ASF;
    else if (length >= 3 && std::memcmp(bytes, "FLV", 3) == 0) kind = DK_MEDIA_FLV;
    zs_range_list found;
    zs_range_list_init(&found);
    uint32_t bit_rate = 0;
    int rc = dk_vod_read_header(bytes, length, file_size, kind, &found, &bit_rate);
    zs_sys_free(mem);
    // One more unit is awaited the next time, up to the limit. Any other outcome sets the count
    // back, since it is shared by the contexts.
    if (rc == DK_MEDIA_NEED_MORE) {
        if (g.header_units < DK_VOD_MAX_HEADER_UNITS) g.header_units += 1;
    } else {
        g.header_units = 1;
    }
    if (rc == 0) {
        // The header ranges may span up to the whole file (a RealMedia index
        // at offset 0): keep their first units, at most half of the window
        // budget, so the window always keeps room in the cache.
        uint64_t budget = dk_vod_window_budget(dk_vod_bytes_per_second(bit_rate, file_size), cache_bytes(), 0);
        // At 2,097,152 bits per second the budget is 60 times 262,144 bytes if the cache has that
        // room; half of it is 960 units of 8,192 bytes. The last range taken is cut to what is
        // left.
        uint64_t left = budget / 2 / unit_bytes();
        zs_range_list_clear(&ctx->header);
        for (const zs_range_node* n = found.first; n && left > 0; n = n->next) {
            zs_range r = {n->index, static_cast<uint32_t>(n->num < left ? n->num : left)};
            list_add(&ctx->header, r);
            left -= r.num;
        }
        ctx->bit_rate = bit_rate;
    }
    zs_range_list_clear(&found);
}

void update_buffering(DK_VOD_CONTEXT* ctx, uint64_t file_size, uint64_t rate) {
    const uint32_t now_ms = g_host.now_ms();
    // A stall is counted only when no buffering is under way, so a slow start or seek is not
    // counted a second time. The time runs from the first request for the position, not from the
    // latest retry.
    if (ctx->read_pending && zs_time_diff_ms(now_ms, ctx->first_request_time) > DK_VOD_STALL_AFTER_MS &&
        ctx->buffering_kind == DK_VOD_BUFFER_NONE) {
        ctx->buffering_kind = DK_VOD_BUFFER_STALL;
        ctx->stall_count += 1;
        ctx->buffering = 1;
        ctx->buffering_start = g_host.now_s();
    }
    if (!ctx->buffering) return;
    // At 125,000 bytes per second buffering ends with 1,250,000 bytes cached past the read
    // position, or as soon as the cached run reaches the end of the file.
    const uint64_t cached_end = run_end(&ctx->cached, ctx->read_position, file_size);
    bool end = cached_end - ctx->read_position >= kBufferSeconds * rate || cached_end >= file_size;
    // At the start of the file having the header ranges is enough, even if less than the usual
    // seconds follow.
    if (ctx->read_position == 0 && zs_range_list_size(&ctx->header) > 0 && header_all_cached(ctx))
        end = true;
    if (!end) return;
    ctx->buffering = 0;
    const uint32_t now = g_host.now_s();
    const uint32_t d = now > ctx->buffering_start ? now - ctx->buffering_start : 0;
    switch (ctx->buffering_kind) {
        case DK_VOD_BUFFER_SEEK: ctx->seek_total += d; break;
        case DK_VOD_BUFFER_STALL:
            ctx->stall_total += d;
            if (d > ctx->longest_stall) ctx->longest_stall = d;
            // The first stall sets the shortest one, which would otherwise stay at its initial 0.
            // Stalls of 8 and then 5 seconds leave longest 8, shortest 5 and total 13.
            if (ctx->stall_count <= 1 || d < ctx->shortest_stall) ctx->shortest_stall = d;
            ctx->stall_histogram[histogram_bucket(d)] += 1;
            break;
        case DK_VOD_BUFFER_STARTUP: ctx->startup_time = d; break;
        default: break;
    }
    ctx->buffering_kind = DK_VOD_BUFFER_NONE;
}

void update_pausing(DK_VOD_CONTEXT* ctx, const DK_VOD_TASK_INFO& info, DK_DATA_MANAGER* dm, uint64_t file_size,
                    uint64_t rate) {
    const uint64_t speed = info.speed;
    const uint64_t cdn = info.cdn_speed;
    // Other tasks are paused while the speed without the delivery network is at most one and a
    // half times the media rate. At a rate of 100,000 and a speed of 300,000, a network share of
    // 100,000 leaves 200,000 and does not pause; a share of 160,000 leaves 140,000 and does. The
    // first test also keeps the subtraction from wrapping.
    bool pause = cdn >= speed || rate * 3 / 2 >= speed - cdn;
    const uint64_t received_end = run_end(dk_data_manager_get_received_list(dm), ctx->read_position, file_size);
    if (received_end > ctx->read_position) {
        if (dk_data_manager_get_received_bytes(dm) >= file_size) pause = false;
        else if (received_end - ctx->read_position > kPauseAheadSeconds * rate) pause = false;
    }
    const uint32_t flag = pause ? 1 : 0;
    if (flag != ctx->others_paused) {
        // Counts the changes from paused to running, which are also the moments the delivery
        // network is turned off.
        if (!flag) ctx->cdn_stops += 1;
        ctx->others_paused = flag;
        g.unchanged_steps = 0;
    } else if (++g.unchanged_steps % kUnchangedRerun != 0) {
        return;
    }
    // Both switches follow the same decision: holding the others back goes together with using the
    // delivery network.
    g_host.set_others_paused(ctx->task, pause);
    g_host.set_cdn_use(ctx->task, pause);
}

}  // namespace

// --- pure sizing ---------------------------------------------------------

uint32_t dk_vod_bytes_per_second(uint32_t bit_rate, uint64_t file_size) {
    // Rounded up to whole bytes, in 64 bits so that adding 7 cannot wrap: 12 bits give 2 bytes.
    // The result is never 0, which the buffer percentage relies on as a divisor.
    if (bit_rate != 0) return static_cast<uint32_t>((static_cast<uint64_t>(bit_rate) + 7) / 8);
    return file_size > kLargeFile ? kLargeRate : kDefaultRate;
}

uint64_t dk_vod_window_budget(uint64_t bytes_per_second, uint64_t cache, uint64_t header_bytes) {
    // Ten units of the cache are never planned for the window. A cache no bigger than that gives a
    // budget of 0.
    const uint64_t reserve = 10 * zs_get_data_unit_size();
    uint64_t budget = bytes_per_second * kWindowSeconds;
    const uint64_t room = cache > reserve ? cache - reserve : 0;
    if (budget > room) budget = room;
    // The header ranges take at most half. At 65,536 bytes per second the budget is 3,932,160
    // bytes; a header of 100,000 leaves 3,832,160, one of 3,000,000 still leaves 1,966,080.
    const uint64_t header = header_bytes < budget / 2 ? header_bytes : budget / 2;
    return budget - header;
}

DK_VOD_SPAN dk_vod_download_range(uint64_t play_position, uint64_t cached_end, uint64_t window_end, uint64_t r,
                                  uint32_t buffer_time_s, uint64_t cache, int play_only, uint32_t block_size) {
    const uint64_t ahead = cached_end > play_position ? cached_end - play_position : 0;
    uint64_t length = kDownloadSeconds * r;
    // Normally 35 seconds are asked for. Only when more than that is cached, and the set buffer
    // time too, does the request shrink to the rest of the window. With 40 seconds cached in a
    // 60-second window and a buffer time of 10, the last 20 are asked for; with a buffer time of
    // 60 it stays at 35.
    if (ahead >= kBufferSeconds * r && ahead >= buffer_time_s * r && ahead > kDownloadSeconds * r) {
        length = cached_end < window_end ? window_end - cached_end : 0;
        if (length > kDownloadSeconds * r) length = kDownloadSeconds * r;
    }
    if (play_only && length > cache) length = cache;
    DK_VOD_SPAN span = {cached_end, length};
    if (block_size != 0) {
        // The start moves back to a block boundary and the length grows by the same amount, then
        // to one block at least. With blocks of 1,000, an end at 2,300 and a length of 500 become
        // 2,000 and 1,000. With blocks the span is therefore never empty, even if the window is
        // full.
        uint64_t start = cached_end / block_size * block_size;
        span.length += cached_end - start;
        span.position = start;
        if (span.length < block_size) span.length = block_size;
    }
    return span;
}

// --- cache region --------------------------------------------------------

int dk_vod_cache_alloc(uint32_t bytes, uint8_t** out, uint32_t* out_length) {
    const uint64_t unit = unit_bytes();
    // Rounded up to whole units; the class is the number of units. out_length is the rounded size,
    // not the size asked for.
    const uint64_t units = (bytes + unit - 1) / unit;
    if (units == 0 || units > DK_VOD_BLOCK_CLASSES) return DK_ERR_BUFFER_SIZE;
    if (!g.region) return ZS_ERR_NO_MEMORY;
    uint8_t*& head = g.free_lists[units - 1];
    if (head) {
        uint8_t* block = head;
        // A freed block holds the pointer to the next free one in its first bytes. Copying it into
        // head, a reference to the list entry, takes the block off the list.
        std::memcpy(&head, block, sizeof head);
        g.units_out += static_cast<uint32_t>(units);
        *out = block;
        *out_length = static_cast<uint32_t>(units * unit);
        return 0;
    }
    if (g.units_out >= g.cache_units) return DK_ERR_BUFFER_LIMIT;
    // Fresh space is cut from the untouched end only when the class has no freed block. Blocks are
    // neither split nor joined, so space freed in one class does not serve another.
    if (g.region_next + units > g.cache_units) return ZS_ERR_NO_MEMORY;
    *out = g.region + g.region_next * unit;
    *out_length = static_cast<uint32_t>(units * unit);
    g.region_next += static_cast<uint32_t>(units);
    g.units_out += static_cast<uint32_t>(units);
    return 0;
}

void dk_vod_cache_free(uint8_t* buffer, uint32_t length) {
    if (!buffer || !g.region) return;
    // The length has to be the out_length of the allocation. It is rounded down here, so the data
    // length of a short last unit would give 0 units and the block would not come back.
    const uint64_t units = length / unit_bytes();
    if (units == 0 || units > DK_VOD_BLOCK_CLASSES) return;
    // Every freed block goes back to its class, so the region never loses room.
    uint8_t*& head = g.free_lists[units - 1];
    std::memcpy(buffer, &head, sizeof head);
    head = buffer;
    g.units_out -= static_cast<uint32_t>(units);
}

uint32_t dk_vod_cache_units_out() { return g.units_out; }
int dk_vod_cache_exists() { return g.region ? 1 : 0; }

// --- module --------------------------------------------------------------

int dk_vod_module_init() {
    // A host installed before start is kept; the defaults fill in only when there is none.
    if (!g_host.now_ms) g_host = default_host();
    g.window_num_to_move = setting("vod.window_num_to_move", 5);
    g.min_down_window = setting("vod.min_down_window", 2);
    g.buffer_time_s = 10;
    g.cache_units = DK_VOD_DEFAULT_CACHE_UNITS;
    g.header_units = 1;
    g.local_state = kLocalUndecided;
    g.local_task_id = 0;
    g.local_task = nullptr;
    g.local_dm = nullptr;
    g.unchanged_steps = 0;
    for (uint32_t i = 0; i < DK_VOD_CONTEXT_COUNT; ++i) {
        DK_VOD_CONTEXT& c = g.contexts[i];
        // Wipes the lists without freeing what they hold, so start may follow only a first load or
        // a finished stop.
        std::memset(&c, 0, sizeof c);
        zs_list_init(&c.blocks);
        zs_range_list_init(&c.cached);
        zs_range_list_init(&c.header);
        zs_range_list_init(&c.reading);
        clear_stats(&c);
    }
    std::memset(g.positions, 0, sizeof g.positions);
    // Static, so the table outlives this call for as long as the data manager may hold the
    // pointer.
    static const DK_DATA_ARRIVAL_OBSERVER arrival = {dk_vod_on_data_received, dk_vod_on_block_verified};
    dk_data_manager_set_arrival_observer(&arrival);
    g.up = 1;
    return 0;
}

int dk_vod_module_uninit() {
    if (!g.up) return 0;
    for (DK_VOD_CONTEXT& c : g.contexts) {
        // Comes before the region goes, as the blocks are returned to its free lists and
        // dk_vod_cache_free does nothing without a region. Slots not in use are passed through as
        // well; for them there is little to undo.
        release_context(&c, 0);
        zs_list_clear(&c.blocks);
    }
    release_region();
    dk_data_manager_set_arrival_observer(nullptr);
    g.up = 0;
    return 0;
}

void dk_vod_set_host(const DK_VOD_HOST* host) {
    // Starts from the defaults and takes over only the entries that are set, so a partial table is
    // enough and a null one restores the defaults. The table is copied; the caller's may go out of
    // scope.
    DK_VOD_HOST d = default_host();
    if (host) {
        if (host->find_task) d.find_task = host->find_task;
        if (host->task_info) d.task_info = host->task_info;
        if (host->set_cdn_use) d.set_cdn_use = host->set_cdn_use;
        if (host->set_others_paused) d.set_others_paused = host->set_others_paused;
        if (host->set_last_play_end) d.set_last_play_end = host->set_last_play_end;
        if (host->report_play_stat) d.report_play_stat = host->report_play_stat;
        if (host->now_ms) d.now_ms = host->now_ms;
        if (host->now_s) d.now_s = host->now_s;
        if (host->start_timer) d.start_timer = host->start_timer;
        if (host->cancel_timer) d.cancel_timer = host->cancel_timer;
        if (host->answer) d.answer = host->answer;
        if (host->show) d.show = host->show;
    }
    g_host = d;
}

// --- contexts and the step -----------------------------------------------

int dk_vod_find_context(uint32_t task_id, int bind_flag, DK_VOD_CONTEXT** out) {
    DK_TASK* task = nullptr;
    DK_VOD_TASK_INFO info;
    const bool exists = task_of(task_id, &task, &info) == 0;
    for (DK_VOD_CONTEXT& c : g.contexts) {
        if (c.in_use && c.task && c.task_id == task_id) {
            *out = &c;
            return 0;
        }
    }
    // A non-zero bind_flag accepts only a context that is already bound. With 0 the kept caches
    // are searched too, and the match is bound to the task.
    if (bind_flag) return DK_VOD_ERR_NO_CONTEXT;
    DK_VOD_CONTEXT* found = lookup(task_id, exists ? &info : nullptr);
    if (!found) return DK_VOD_ERR_NO_CONTEXT;
    // For a task that no longer exists the context is still returned, but not bound.
    if (exists) {
        if (found->task && found->task != task) release_context(found, 1);  // taken over from a task of the same key
        bind(found, task, info);
    }
    *out = found;
    return 0;
}

namespace {

// The window: from the play position's block, or from the applied window's
// start once the play position has reached it.
void place_window(DK_VOD_CONTEXT* ctx, uint64_t length, uint32_t block_size, uint64_t file_size) {
    uint64_t start = ctx->play_position;
    // With blocks of 262,144 bytes, a play position of 1,000,000 starts the window at 786,432.
    // Once the player is inside the applied window, its start is used instead, so blocks just
    // behind the player stay until the range moves on.
    if (block_size) start = start / block_size * block_size;
    if (ctx->applied_window.num > 0 && ctx->play_position >= unit_start(ctx->applied_window.index))
        start = unit_start(ctx->applied_window.index);
    ctx->window = span_range(start, length, file_size);
}

}  // namespace

// One round of housekeeping for a play; the order matters. Window and download range are worked
// out first, then the header is parsed, blocks outside are dropped to make room, memory and file
// fill the gaps, and the data manager gets new ranges. The pending read is looked at last, so it
// profits from what came in. A non-zero result means the round could not be carried out or the
// read ran out of time. forced moves the ranges even if nothing else calls for it.
int dk_vod_window_step(DK_VOD_CONTEXT* ctx, int forced) {
    DK_TASK* task = nullptr;
    DK_VOD_TASK_INFO info;
    if (!ctx->task || task_of(ctx->task_id, &task, &info) != 0 || task != ctx->task || info.failed)
        return DK_VOD_ERR_TASK_GONE;
    DK_DATA_MANAGER* dm = info.data_manager;
    if (!info.download_task || !dm) return DK_VOD_ERR_NOT_DOWNLOAD;
    const uint64_t file_size = dk_data_manager_get_file_size(dm);
    if (file_size == 0) return DK_VOD_ERR_NOT_DOWNLOAD;
    // A download waits for its data file; a play-only task never has one.
    const char* name = nullptr;
    dk_data_manager_get_file_name(dm, &name);
    if (!name && !dk_data_manager_is_play_only(dm)) return DK_VOD_ERR_WAITED;
    // A forced step leaves an expired read to the check further down, so the ranges are moved
    // before it is answered.
    if (!forced && wait_expired(ctx)) {
        answer_read(ctx, DK_VOD_ERR_WAITED);
        return DK_VOD_ERR_WAITED;
    }
    const uint64_t rate = media_rate(ctx, file_size);
    // Until the bit rate is known, the download range uses the small rate even for a large file,
    // while the window already uses the larger one.
    const uint64_t download_rate = ctx->bit_rate ? rate : kDefaultRate;
    const int align = dk_data_manager_get_block_align(dm) != 0;
    // Zero switches the rounding to blocks off, here and in dk_vod_download_range.
    const uint32_t block_size = align ? dk_data_manager_get_block_size(dm) : 0;
    const int play_only = dk_data_manager_is_play_only(dm) != 0;

    // The window.
    const uint64_t header_bytes = zs_units_to_bytes(zs_range_list_get_total_num(&ctx->header));
    const uint64_t length = dk_vod_window_budget(rate, cache_bytes(), header_bytes);
    place_window(ctx, length, block_size, file_size);

    // The download range.
    uint64_t cached_end = run_end(&ctx->cached, ctx->play_position, file_size);
    // Moved back to a block boundary, so a partly cached block is asked for again from its start.
    if (block_size) cached_end = cached_end / block_size * block_size;
    const uint64_t window_end = zs_range_to_length(&ctx->window, 0) + unit_start(ctx->window.index);
    DK_VOD_SPAN span = dk_vod_download_range(ctx->play_position, cached_end, window_end, download_rate,
                                             g.buffer_time_s, cache_bytes(), play_only, block_size);
    const zs_range download = span_range(span.position, span.length, file_size);

    // The window length and the rate above were taken before this, so a bit rate found now shows
    // from the next step on. The header ranges take effect at once.
    parse_header(ctx, dm, file_size);

    zs_range_list missing;
    zs_range_list_init(&missing);
    zs_range_list_copy(&ctx->header, &missing);
    zs_range_list_delete_range_list(&missing, &ctx->cached);
    if (zs_range_list_size(&missing) > 0) fill_from_memory(ctx, dm, &missing, file_size);

    // Drop what lies outside the window, the header ranges and the reads in flight.
    zs_range_list keep;
    zs_range_list_init(&keep);
    list_add(&keep, ctx->window);
    zs_range_list_add_range_list(&keep, &ctx->header);
    for (zs_list_node* n = ctx->blocks.head.next; n != &ctx->blocks.head;) {
        // drop_block frees the node, so the next one is fetched first.
        zs_list_node* next = n->next;
        DK_VOD_BLOCK* b = static_cast<DK_VOD_BLOCK*>(n->data);
        if (!zs_range_list_is_include_range(&keep, &b->range) &&
            !zs_range_list_is_include_range(&ctx->reading, &b->range)) {
            // Range list and block go together; a unit listed as cached without its block could
            // never be answered, nor would it be fetched again.
            zs_range_list_delete_range(&ctx->cached, &b->range, nullptr, nullptr);
            drop_block(ctx, n);
        }
        n = next;
    }
    // A play-only task holds its data in memory alone, so what lies outside the kept ranges is let
    // go there too.
    if (play_only) dk_data_manager_keep_only_ranges(dm, &keep);

    zs_range_list_clear(&missing);
    zs_range_list_copy(&keep, &missing);
    zs_range_list_delete_range_list(&missing, &ctx->cached);
    zs_range_list_delete_range_list(&missing, &ctx->reading);
    if (zs_range_list_size(&missing) > 0) {
        fill_from_memory(ctx, dm, &missing, file_size);
        // The file reads in flight are few: a pending read that still lacks
        // units has them first (below, once the ranges moved), the window's
        // follow as places free.
        if (!play_only && !read_lacks_units(ctx, file_size)) fill_window_from_file(ctx, dm, file_size);
    }
    zs_range_list_clear(&missing);
    zs_range_list_clear(&keep);

    // New ranges for the data manager.
    const zs_range applied = ctx->applied_window;
    const bool headers_cached = header_all_cached(ctx);
    bool move = false;
    if (download.num > 0) {
        zs_range_list o;
        zs_range_list_init(&o);
        zs_range cut;
        zs_range_intersect(&cut, &download, &applied);
        list_add(&o, cut);
        zs_range_list_delete_range_list(&o, &ctx->cached);
        // With an applied window of units 100 to 119 and the settings 5 and 2, passed is 110 and
        // least is 4. The range moves if it starts after unit 110 or fewer than 4 units of the
        // overlap remain uncached. Waiting for that keeps the ranges from being changed on each
        // tick.
        const uint64_t passed = applied.index + static_cast<uint64_t>(applied.num) * g.window_num_to_move / 10;
        const uint64_t least = static_cast<uint64_t>(applied.num) * g.min_down_window / 10;
        if ((download.index > passed || zs_range_list_get_total_num(&o) < least) && (applied.num == 0 || headers_cached))
            move = true;
        zs_range_list_clear(&o);
    }
    // These cases do not wait for the thresholds: the player went back before the applied window,
    // header ranges are still missing, or the caller asked for it.
    if ((download.num > 0 && download.index < applied.index) || !headers_cached || forced) move = true;
    // A read that waits for uncached units needs them asked for now, whatever the thresholds say.
    if (!move && ctx->read_pending && !covered(&ctx->cached, read_range(ctx, file_size))) move = true;
    if (move) {
        bool same = download.index == applied.index && download.num == applied.num;
        zs_range_list again;
        zs_range_list_init(&again);
        if (same) dk_data_manager_missing_error_ranges(dm, &again);
        if (!(same && zs_range_list_size(&again) > 0)) {
            ctx->applied_window = download;
            zs_range_list ranges;
            zs_range_list_init(&ranges);
            list_add(&ranges, download);
            zs_range_list_add_range_list(&ranges, &ctx->header);
            // Only what the cache lacks is requested, so bytes already held are not downloaded
            // again for it.
            zs_range_list_delete_range_list(&ranges, &ctx->cached);
            dk_data_manager_set_vod_ranges(dm, &ranges);
            zs_range_list_clear(&ranges);
            // The window follows the moved range now, not at the next step:
            // the read's units arriving meanwhile are cached on arrival.
            place_window(ctx, length, block_size, file_size);
            fill_read_range(ctx, dm, file_size);
        }
        zs_range_list_clear(&again);
    }

    update_buffering(ctx, file_size, rate);

    if (wait_expired(ctx)) {
        answer_read(ctx, DK_VOD_ERR_WAITED);
        return DK_VOD_ERR_WAITED;
    }
    update_pausing(ctx, info, dm, file_size, rate);
    const uint64_t marker = run_end(&ctx->cached, ctx->read_position, file_size);
    // Only ever raised here; a seek in dk_vod_read sets it to the new position.
    if (marker > ctx->cached_end_marker) ctx->cached_end_marker = marker;
    answer_when_ready(ctx, dm, file_size);
    return 0;
}

void dk_vod_on_timer(uint32_t device_id, void* user) {
    if (!g.up || !user) return;
    DK_VOD_CONTEXT* ctx = static_cast<DK_VOD_CONTEXT*>(user);
    if (device_id == DK_VOD_WAIT_DEVICE) {
        // The timer fires once and is over, so its id is forgotten before the answer, which would
        // cancel it otherwise.
        ctx->wait_timer = 0;
        if (ctx->read_pending && ctx->read.wait_ms > 0) answer_read(ctx, DK_VOD_ERR_WAITED);
        return;
    }
    if (device_id != DK_VOD_STEP_DEVICE || !ctx->in_use || !ctx->task) return;
    int rc = dk_vod_window_step(ctx, 0);
    // A failed step ends a pending read with its code. If the step has answered it already, this
    // does nothing.
    if (rc != 0) answer_read(ctx, rc);
}

// --- reads ---------------------------------------------------------------

int dk_vod_read(const DK_VOD_REQUEST* read) {
    DK_TASK* task = nullptr;
    DK_VOD_TASK_INFO info;
    int rc = task_of(read->task_id, &task, &info);
    if (rc != 0) return rc;
    DK_VOD_CONTEXT* ctx = nullptr;
    if (dk_vod_find_context(read->task_id, 0, &ctx) != 0) {
        // One play at a time: the other plays end and drop their caches.
        for (DK_VOD_CONTEXT& c : g.contexts)
            if (c.in_use && c.task && c.task_id != read->task_id) dk_vod_end_play(c.task_id, 0);
        DK_VOD_CONTEXT* fresh = nullptr;
        for (DK_VOD_CONTEXT& c : g.contexts)
            if (!c.in_use) {
                fresh = &c;
                break;
            }
        if (!fresh) {
            for (DK_VOD_CONTEXT& c : g.contexts)
                if (!c.task) {
                    release_context(&c, 0);  // the oldest kept cache makes room
                    fresh = &c;
                    break;
                }
        }
        if (!fresh) return ZS_ERR_NO_MEMORY;
        // The region must exist before the binding, whose forced step may already make blocks.
        if ((rc = create_region()) != 0) return rc;
        fresh->in_use = 1;
        clear_stats(fresh);
        fresh->play_start = g_host.now_s();
        bind(fresh, task, info);
        if (dk_vod_find_context(read->task_id, 1, &ctx) != 0) return DK_VOD_ERR_NO_CONTEXT;
    }
    if ((rc = create_region()) != 0) return rc;
    position_entry* entry = position_of(read->task_id);
    // An entry exists only once a position was queried; from then on it follows the reads.
    if (entry) entry->play_position = read->position;

    if (ctx->read_pending) {
        if (ctx->read.message == read->message) {
            ctx->read_pending = 0;  // the caller is answered with this code; the old record is void
            return DK_VOD_ERR_SAME_READ;
        }
        answer_read(ctx, DK_VOD_ERR_SUPERSEDED);
    }
    DK_DATA_MANAGER* dm = info.data_manager;
    const uint64_t file_size = dm ? dk_data_manager_get_file_size(dm) : 0;
    if (file_size == 0 || read->length == 0 || read->position >= file_size) return DK_VOD_ERR_EMPTY_READ;

    const uint64_t previous_position = ctx->read_position;
    const uint64_t previous_end = ctx->read_position + ctx->read_length;
    const zs_range r = span_range(read->position, read->length, file_size);
    // A read that starts where the last one ended moves the play position along. The length test
    // keeps a first read at 0, where the previous end is also 0, from being taken for a
    // continuation, so it counts as the start of the play.
    if (ctx->read_length != 0 && read->position == previous_end) {
        ctx->play_position = read->position;
    } else if (!overlaps_list(&ctx->header, r)) {
        if (read->position == 0) {
            if (!ctx->buffering) {
                ctx->buffering = 1;
                ctx->buffering_kind = DK_VOD_BUFFER_STARTUP;
                ctx->buffering_start = g_host.now_s();
                if (ctx->play_start == 0) ctx->play_start = ctx->buffering_start;
            }
        } else if (read->position != previous_end && read->position != previous_position) {
            // Reached by a jump to a new place. After a read of 0 to 65,536, a read at 5,000,000
            // counts as a seek, while a repeat of the same position does not.
            ctx->buffering = 1;
            ctx->seek_count += 1;
            ctx->buffering_kind = DK_VOD_BUFFER_SEEK;
            ctx->buffering_start = g_host.now_s();
            ctx->cached_end_marker = read->position;
        }
        ctx->play_position = read->position;
    }
    // Stored before the readiness check, which works from the context's copy. The read becomes
    // pending only further down, so an immediate answer goes to the host directly.
    ctx->read = *read;
    ctx->read_position = read->position;
    ctx->read_length = read->length;

    // A read that takes its first bytes is answered at once only when all of
    // them are there, or when it continues the previous read (the ranges were
    // moved for that one): else the step first moves the ranges to the whole
    // read (a seek's pipe is turned to it), then answers with what is there.
    const bool continues = read->answered != nullptr && previous_end == read->position && previous_position != previous_end;
    if (read_ready(ctx, dm, file_size) &&
        (continues || ctx->read_ready_end >= span_end(read->position, read->length, file_size))) {
        copy_out(ctx, file_size);
        g_host.answer(read->message, 0);
        return 0;
    }
    const uint32_t now = g_host.now_ms();
    ctx->request_time = now;
    // A repeat at the same position keeps the first time, so waiting over several short tries adds
    // up and can be seen as a stall.
    if (read->position != previous_position || read->position == 0 || ctx->first_request_time == 0)
        ctx->first_request_time = now;
    ctx->read_pending = 1;
    if (read->wait_ms > 0)
        g_host.start_timer(static_cast<uint32_t>(read->wait_ms), 1, DK_VOD_WAIT_DEVICE, ctx, &ctx->wait_timer);
    rc = dk_vod_window_step(ctx, 0);
    // The failure is handed back as the return value, so the read is dropped without an answer;
    // otherwise the caller would hear of it twice. If the step has answered already, nothing is
    // pending and the result is 0.
    if (rc != 0 && ctx->read_pending) {
        ctx->read_pending = 0;
        if (ctx->wait_timer) {
            g_host.cancel_timer(ctx->wait_timer);
            ctx->wait_timer = 0;
        }
        return rc;
    }
    return 0;
}

int dk_vod_read_file_handler(const DK_VOD_REQUEST* read) {
    if (g.local_state == kLocalUndecided) {
        DK_TASK* task = nullptr;
        DK_VOD_TASK_INFO info;
        int rc = task_of(read->task_id, &task, &info);
        if (rc != 0) return rc;
        // Complete means a known size with as many bytes received. Such a file is read directly,
        // without window, cache or timer.
        if (info.file_size != 0 && info.received_bytes == info.file_size && info.data_manager) {
            g.local_state = kLocalOn;
            g.local_task_id = read->task_id;
            g.local_task = task;
            g.local_dm = info.data_manager;
            std::memset(g.local_report, 0, sizeof g.local_report);
        } else {
            g.local_state = kLocalNormal;
        }
    }
    if (g.local_state == kLocalOn && g.local_task_id == read->task_id) {
        if (read->length == 0) return DK_VOD_ERR_EMPTY_READ;
        int rc = local_read(read);
        if (rc != 0) return rc;
        if (read->answered != nullptr) {
            const uint64_t size = g.local_dm->file.file_size;
            *read->answered = size - read->position < read->length ? size - read->position : read->length;
        }
        g_host.answer(read->message, 0);
        return 0;
    }
    DK_VOD_REQUEST capped = *read;
    // A longer wait is cut to 50 ms, on a copy because the request is const. The player has to ask
    // again, which is why the time of the first request is kept separately.
    if (capped.wait_ms > 50) capped.wait_ms = 50;
    return dk_vod_read(&capped);
}

int dk_vod_end_read_handler(uint32_t task_id, uint64_t keep) {
    for (DK_VOD_CONTEXT& c : g.contexts) {
        // The read at position keep is left waiting; the task's other pending reads are ended.
        if (!c.in_use || !c.read_pending || c.task_id != task_id || c.read.position == keep) continue;
        DK_TASK* task = nullptr;
        DK_VOD_TASK_INFO info;
        if (c.task && task_of(task_id, &task, &info) == 0 && info.data_manager) {
            const uint64_t file_size = dk_data_manager_get_file_size(info.data_manager);
            // What is ready is still delivered; the read ends with DK_VOD_ERR_WAITED only if there
            // is nothing to give.
            if (read_ready(&c, info.data_manager, file_size)) {
                copy_out(&c, file_size);
                answer_read(&c, 0);
                continue;
            }
        }
        answer_read(&c, DK_VOD_ERR_WAITED);
    }
    return 0;
}

int dk_vod_end_play(uint32_t task_id, int keep_cache) {
    if (g.local_state == kLocalUndecided) return 0;
    if (g.local_state == kLocalOn && g.local_task_id == task_id) {
        int32_t stat[DK_PLAY_STAT_WORDS] = {};
        const int32_t* rep = g.local_report;
        // In local mode there is no context, so the figures come from the player's last report.
        // They are moved from the player's word order to the reporter's, as in rep[7] to stat[2]
        // for the number of stalls. Words not set here stay 0.
        stat[0] = rep[0];
        stat[1] = rep[2];
        stat[2] = rep[7];
        stat[7] = rep[8];
        stat[8] = rep[4];
        stat[9] = rep[3];
        for (int i = 0; i < 6; ++i) stat[10 + i] = rep[11 + i];
        g_host.report_play_stat(g.local_task, stat);
        if (g.local_dm) dk_data_manager_set_vod_range_mode(g.local_dm, 0);
        g_host.set_others_paused(g.local_task, 0);
        g_host.set_last_play_end(g.local_task, g_host.now_s());
        g.local_state = kLocalUndecided;
        g.local_task_id = 0;
        g.local_task = nullptr;
        g.local_dm = nullptr;
        return 0;
    }
    // The next read decides afresh whether the file is complete.
    g.local_state = kLocalUndecided;
    DK_TASK* task = nullptr;
    DK_VOD_TASK_INFO info;
    if (task_of(task_id, &task, &info) != 0) {
        // The task is gone: its context still goes.
        for (DK_VOD_CONTEXT& c : g.contexts)
            if (c.in_use && c.task_id == task_id) release_context(&c, keep_cache);
        return 0;
    }
    DK_VOD_CONTEXT* ctx = lookup(task_id, &info);
    if (!ctx) return 0;
    if (info.download_task) {
        int32_t stat[DK_PLAY_STAT_WORDS];
        // Built before the release, which clears the figures.
        build_play_stat(ctx, g_host.now_s(), stat);
        g_host.report_play_stat(task, stat);
        release_context(ctx, keep_cache);
        if (info.data_manager) dk_data_manager_set_vod_range_mode(info.data_manager, 0);
        g_host.set_others_paused(task, 0);
        g_host.set_last_play_end(task, g_host.now_s());
        return 0;
    }
    release_context(ctx, keep_cache);
    return 0;
}

int dk_vod_stop_task_handler(uint32_t task_id) {
    dk_vod_end_play(task_id, 1);
    DK_TASK* task = nullptr;
    // The end of the play may have turned the delivery network off for the task, so it is allowed
    // again if the task still exists.
    if (g_host.find_task(task_id, &task) == 0) g_host.set_cdn_use(task, 1);
    return 0;
}

// --- queries -------------------------------------------------------------

namespace {

bool is_local(uint32_t task_id) { return g.local_state == kLocalOn && g.local_task_id == task_id; }

// Task, failure and context checks shared by the queries → 0 with ctx (may be null) and file size.
int query(uint32_t task_id, DK_VOD_CONTEXT** ctx, DK_VOD_TASK_INFO* info, uint64_t* file_size) {
    DK_TASK* task = nullptr;
    int rc = task_of(task_id, &task, info);
    if (rc != 0) return rc;
    if (info->failed) return DK_VOD_ERR_TASK_GONE;
    *ctx = lookup(task_id, info);
    *file_size = info->data_manager ? dk_data_manager_get_file_size(info->data_manager) : 0;
    return 0;
}

uint64_t download_position(DK_VOD_CONTEXT* ctx, const DK_VOD_TASK_INFO& info, uint64_t file_size, int* rc) {
    // The entry is made at the first query and freed with the context. With no free entry the
    // result is -1. The position follows the received data, cached or not, so it can lie beyond
    // the cached end.
    position_entry* e = position_of(info.task_id);
    if (!e) {
        for (position_entry& f : g.positions)
            if (f.task_id == 0) {
                e = &f;
                break;
            }
        if (!e) {
            *rc = -1;
            return 0;
        }
        *e = position_entry{info.task_id, ctx->play_position, file_size,
                            dk_data_manager_get_received_list(info.data_manager)};
    }
    *rc = 0;
    return run_end(e->received, e->play_position, file_size);
}

}  // namespace

int dk_vod_get_buffer_percent_handler(uint32_t task_id, int32_t* out) {
    if (is_local(task_id)) {
        *out = 100;
        return 0;
    }
    DK_VOD_CONTEXT* ctx = nullptr;
    DK_VOD_TASK_INFO info;
    uint64_t fs = 0;
    int rc = query(task_id, &ctx, &info, &fs);
    if (rc != 0) return rc;
    *out = 0;
    if (!ctx) return 0;
    // A missing data manager also shows as size 0, so past this line info.data_manager can be
    // used.
    if (fs == 0) return DK_VOD_ERR_NOT_DOWNLOAD;
    const uint64_t full = static_cast<uint64_t>(media_rate(ctx, fs)) * g.buffer_time_s;
    const uint64_t pp = ctx->play_position;
    const uint64_t cached_end = run_end(&ctx->cached, pp, fs);
    // At 125,000 bytes per second and a buffer time of 10 seconds, 625,000 cached bytes give 50.
    // Close to the end of the file less than that counts as 100, since nothing more can come.
    uint64_t percent = (cached_end - pp) * 100 / full;
    if (cached_end >= fs && percent < 100) percent = 100;
    if (percent > 100) {
        int prc = 0;
        uint64_t received = download_position(ctx, info, fs, &prc);
        // With the buffer full, the received data is measured if it reaches further than the
        // cache, so the value may exceed 100.
        if (prc == 0 && received > cached_end) percent = (received - pp) * 100 / full;
    }
    *out = static_cast<int32_t>(percent > INT32_MAX ? INT32_MAX : percent);
    return 0;
}

int dk_vod_get_download_position_handler(uint32_t task_id, uint64_t* out) {
    DK_VOD_CONTEXT* ctx = nullptr;
    DK_VOD_TASK_INFO info;
    uint64_t fs = 0;
    if (is_local(task_id)) {
        int rc = query(task_id, &ctx, &info, &fs);
        *out = rc == 0 ? fs : 0;
        return rc;
    }
    int rc = query(task_id, &ctx, &info, &fs);
    if (rc != 0) return rc;
    *out = 0;
    if (!ctx) return 0;
    if (fs == 0) return DK_VOD_ERR_NOT_DOWNLOAD;
    *out = download_position(ctx, info, fs, &rc);
    return rc;
}

int dk_vod_get_bitrate_handler(uint32_t task_id, int32_t* out) {
    if (is_local(task_id)) {
        *out = DK_VOD_LOCAL_BIT_RATE;
        return 0;
    }
    DK_VOD_CONTEXT* ctx = nullptr;
    DK_VOD_TASK_INFO info;
    uint64_t fs = 0;
    int rc = query(task_id, &ctx, &info, &fs);
    if (rc != 0) return rc;
    *out = 0;
    if (!ctx) return 0;
    // Until the header was parsed there is no bit rate to give.
    if (ctx->bit_rate == 0) return DK_VOD_ERR_NO_BIT_RATE;
    *out = static_cast<int32_t>(ctx->bit_rate);
    return 0;
}

// Finished means that the rest of the file from the play position on is cached; earlier parts may
// be missing. In local mode it is always so.
int dk_vod_is_download_finished_handler(uint32_t task_id, int32_t* out) {
    if (is_local(task_id)) {
        *out = 1;
        return 0;
    }
    DK_VOD_CONTEXT* ctx = nullptr;
    DK_VOD_TASK_INFO info;
    uint64_t fs = 0;
    int rc = query(task_id, &ctx, &info, &fs);
    if (rc != 0) return rc;
    *out = 0;
    if (!ctx) return 0;
    if (fs == 0) return DK_VOD_ERR_NOT_DOWNLOAD;
    *out = run_end(&ctx->cached, ctx->play_position, fs) >= fs ? 1 : 0;
    return 0;
}

int dk_vod_report_handler(uint32_t task_id, const int32_t* report) {
    if (is_local(task_id)) {
        // Kept for dk_vod_end_play. The whole array is copied, so the report must have
        // DK_PLAY_STAT_WORDS words.
        std::memcpy(g.local_report, report, sizeof g.local_report);
        return 0;
    }
    DK_TASK* task = nullptr;
    DK_VOD_TASK_INFO info;
    int rc = task_of(task_id, &task, &info);
    if (rc != 0) return rc;
    DK_VOD_CONTEXT* ctx = lookup(task_id, &info);
    if (!ctx) return DK_VOD_ERR_NO_CONTEXT;
    auto word = [&](int i) { return static_cast<uint32_t>(report[i]); };
    // The player's own figures replace those counted here. Its play start is a date and is
    // converted first, because the rest of the module works on the interval clock.
    ctx->play_start = play_start_of_date(word(1));
    ctx->startup_time = word(2);
    ctx->seek_count = word(3);
    ctx->seek_total = word(4);
    ctx->stall_count = word(7);
    ctx->stall_total = word(8);
    ctx->longest_stall = word(9);
    ctx->shortest_stall = word(10);
    for (int i = 0; i < 6; ++i) ctx->stall_histogram[i] = word(11 + i);
    ctx->player_value = word(17);
    return 0;
}

int dk_vod_set_buffer_time_handler(int32_t seconds) {
    // A value outside 10 to 60 is ignored and still answered with 0.
    if (seconds >= 10 && seconds <= 60) g.buffer_time_s = static_cast<uint32_t>(seconds);
    return 0;
}

int dk_vod_set_cache_size_handler(uint32_t bytes) {
    // During a play the call changes nothing and returns 0. With a region present but no bound
    // play it is refused, because the size may not differ from the region allocated.
    for (const DK_VOD_CONTEXT& c : g.contexts)
        if (c.in_use && c.task) return 0;
    if (g.region) return DK_VOD_ERR_CACHE_EXISTS;
    if (bytes < DK_VOD_MIN_CACHE_BYTES) return DK_VOD_ERR_CACHE_SMALL;
    // Rounded down, so a rest smaller than a unit is left out.
    g.cache_units = static_cast<uint32_t>(bytes / unit_bytes());
    return 0;
}

uint32_t dk_vod_active_count() {
    uint32_t n = 0;
    // Counts entries of the position table, which are made by position queries and not by reads.
    for (const position_entry& e : g.positions)
        if (e.task_id != 0) ++n;
    return n;
}

// --- data manager hooks --------------------------------------------------

int dk_vod_put_data(DK_TASK* task, const DK_RANGE_DATA_BUFFER* record) {
    DK_VOD_CONTEXT* ctx = bound_context_of(task);
    if (!ctx) return DK_VOD_ERR_NO_CONTEXT;
    // The whole record is offered without regard to the window; the next step drops what lies
    // outside.
    return cache_record(ctx, record, record->range);
}

void dk_vod_take_records(DK_TASK* task, zs_list* records, zs_list* taken) {
    for (zs_list_node* n = records->head.next; n != &records->head; n = n->next)
        if (dk_vod_put_data(task, static_cast<DK_RANGE_DATA_BUFFER*>(n->data)) == 0) zs_list_push(taken, n->data);
}

int dk_vod_get_buffered(DK_TASK* task, zs_range range, zs_list* out) {
    DK_VOD_CONTEXT* ctx = bound_context_of(task);
    if (!ctx) return DK_VOD_ERR_NO_CONTEXT;
    if (!overlaps_list(&ctx->cached, range)) return DK_VOD_ERR_NOT_CACHED;
    for (zs_list_node* n = ctx->blocks.head.next; n != &ctx->blocks.head; n = n->next) {
        DK_VOD_BLOCK* b = static_cast<DK_VOD_BLOCK*>(n->data);
        if (b->range.index >= range.index + range.num) break;
        if (b->range.index >= range.index && b->fill == DK_VOD_FILL_DATA) {
            // The record is refreshed from the block and handed out by pointer. It stays valid
            // only until the block is dropped, so the caller must not keep it across a step.
            b->record = DK_RANGE_DATA_BUFFER{b->range, b->data_length, b->buffer_length, b->buffer};
            zs_list_push(out, &b->record);
        }
    }
    return 0;
}

void dk_vod_on_block_failed(DK_TASK* task, zs_range range) {
    DK_VOD_CONTEXT* ctx = bound_context_of(task);
    if (!ctx) return;
    for (zs_list_node* n = ctx->blocks.head.next; n != &ctx->blocks.head;) {
        zs_list_node* next = n->next;
        DK_VOD_BLOCK* b = static_cast<DK_VOD_BLOCK*>(n->data);
        // A block still being read is dropped as well; its buffer comes back with the completion,
        // which no longer finds the block.
        if (b->range.index >= range.index && b->range.index < range.index + range.num) drop_block(ctx, n);
        n = next;
    }
    zs_range_list_delete_range(&ctx->cached, &range, nullptr, nullptr);
    zs_range_list_delete_range(&ctx->reading, &range, nullptr, nullptr);
    // Forced, so that the failed units are asked for again at once.
    dk_vod_window_step(ctx, 1);
}

namespace {

// The pending read of a bound context is answered when it became ready.
void answer_if_ready(DK_VOD_CONTEXT* ctx, DK_TASK* task) {
    DK_TASK* bound = nullptr;
    DK_VOD_TASK_INFO info;
    // Skips a task whose id now leads to another task object, so that the answer is not drawn from
    // the wrong data manager.
    if (!ctx->read_pending || task_of(ctx->task_id, &bound, &info) != 0 || bound != task || !info.data_manager) return;
    answer_when_ready(ctx, info.data_manager, dk_data_manager_get_file_size(info.data_manager));
}

}  // namespace

void dk_vod_on_data_received(DK_TASK* task, const DK_RANGE_DATA_BUFFER* record) {
    DK_VOD_CONTEXT* ctx = bound_context_of(task);
    if (!ctx || !record) return;
    zs_range inside;
    // Only the part inside the window is cached; the rest would be dropped by the next step
    // anyway. If the pool is full, the pending read is left for a later step.
    zs_range_intersect(&inside, &record->range, &ctx->window);
    if (inside.num == 0 || cache_record(ctx, record, inside) != 0) return;
    answer_if_ready(ctx, task);
}

void dk_vod_on_block_verified(DK_TASK* task, zs_range) {
    // A read may have its bytes cached and wait for the check alone, so a verified block can
    // complete it without new data.
    DK_VOD_CONTEXT* ctx = bound_context_of(task);
    if (ctx) answer_if_ready(ctx, task);
}
