// The task list's containers, counters, ids, run queue and task creation.
#include "manager/tasks/dt_task_list.h"

#include <cstring>

#include "manager/dxe_types.h"
#include "manager/tasks/dt_task_store.h"
#include "platform/zs_memory.h"
#include "platform/zs_result.h"
#include "platform/zs_thread.h"

namespace {

constexpr uint32_t kNumberMask = 0x3FFFFFFF;  // bits 30 and 31 cleared
constexpr uint32_t kIdKeyMask = 0x7FFFFFFF;   // the id map's key: top bit cleared

DT_TASK_LIST g_list;

// Item pools of the list's records.
struct Pools {
    zs_slab* records;
    zs_slab* tasks;
    zs_slab* bt_residents;
    zs_slab* residents;
};
Pools g_pools;

void* as_key(uint32_t value) { return reinterpret_cast<void*>(static_cast<uintptr_t>(value)); }
uint32_t key_value(void* key) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key)); }

int compare_ids(void* a, void* b) {
    uint32_t x = key_value(a) & kIdKeyMask;
    uint32_t y = key_value(b) & kIdKeyMask;
    return x < y ? -1 : x > y ? 1 : 0;
}

int compare_u32(void* a, void* b) {
    uint32_t x = key_value(a);
    uint32_t y = key_value(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

int compare_keys(void* a, void* b) { return memcmp(a, b, DT_KEY_SIZE); }

int pool_alloc(zs_slab* slab, uint32_t size, void** out) {
    int result = slab != nullptr ? zs_slab_alloc(slab, out) : zs_malloc(size, out);
    if (result == 0) memset(*out, 0, size);
    return result;
}

void pool_free(zs_slab* slab, void* item) {
    if (slab != nullptr) {
        zs_slab_free(slab, item);
    } else {
        zs_free(item);
    }
}

void free_part(void* part) {
    if (part != nullptr) zs_free(part);
}

void clear_dirty_state_flags() { g_list.all_saved = 0; }

// The first task of the queue in state, or null.
zs_list_node* first_in_state(uint32_t state) {
    for (zs_list_node* n = g_list.run_queue.head.next; n != &g_list.run_queue.head; n = n->next) {
        if (dt_get_state(static_cast<DT_TASK*>(n->data)) == state) return n;
    }
    return nullptr;
}

uint32_t now_seconds() {
    uint32_t seconds = 0;
    zs_time(&seconds);
    return seconds;
}

}  // namespace

DT_TASK_LIST* dt_list() { return &g_list; }

int dt_create_pools() {
    int result = zs_create_slab(sizeof(DT_TASK_RECORD), 16, 0, &g_pools.records);
    if (result == 0) result = zs_create_slab(sizeof(DT_TASK), 16, 0, &g_pools.tasks);
    if (result == 0) result = zs_create_slab(sizeof(DT_BT_RESIDENT_RECORD), 1, 0, &g_pools.bt_residents);
    if (result == 0) result = zs_create_slab(sizeof(DT_RESIDENT_RECORD), 3, 0, &g_pools.residents);
    if (result != 0) dt_destroy_pools();
    return result;
}

int dt_destroy_pools() {
    zs_slab** slabs[] = {&g_pools.records, &g_pools.tasks, &g_pools.bt_residents, &g_pools.residents};
    for (zs_slab** slab : slabs) {
        if (*slab != nullptr) zs_destroy_slab(*slab);
        *slab = nullptr;
    }
    return 0;
}

int dt_init(const DT_LIST_OPTIONS* options) {
    if (options == nullptr || options->work_dir == nullptr) return ZS_ERR_BAD_ARGUMENT;
    memset(&g_list, 0, sizeof(g_list));
    zs_map_init(&g_list.ids, compare_ids);
    for (zs_map& keys : g_list.keys) zs_map_init(&keys, compare_keys);
    zs_map_init(&g_list.file_keys, compare_u32);
    zs_list_init(&g_list.run_queue);
    zs_list_init(&g_list.resident_cache);
    g_list.max_cache_num = options->max_cache_num != 0 ? options->max_cache_num : 8;
    g_list.max_running = options->max_running;
    g_list.task_auto_start = options->task_auto_start ? 1 : 0;
    int result = dt_store_set_dir(options->work_dir);
    if (result == 0) result = dt_store_open();
    if (result == 0) result = dt_store_read_last_id(&g_list.last_number);
    if (result != 0) dt_store_close(1);
    return result;
}

int dt_uninit() {
    if (g_list.ids.key_compare == nullptr) return 0;  // never initialised
    dt_free_all_tasks();
    dt_cache_clear();
    dt_store_close(1);
    memset(&g_list, 0, sizeof(g_list));
    return 0;
}

DT_TASK* dt_find_task(uint32_t id) {
    void* task = nullptr;
    zs_map_find(&g_list.ids, as_key(id), &task);
    return static_cast<DT_TASK*>(task);
}

uint32_t dt_task_count() { return zs_map_size(&g_list.ids); }

uint32_t dt_get_state(const DT_TASK* task) {
    if (task->record->flags & DT_FLAG_RECYCLED) return DT_STATE_RECYCLED;
    return dt_record_state_bits(task->record);
}

int dt_set_state(DT_TASK* task, uint32_t state) {
    if (task == nullptr || state > DT_STATE_RECYCLED) return ZS_ERR_BAD_ARGUMENT;
    DT_TASK_RECORD* r = task->record;
    if (state == DT_STATE_RECYCLED) {
        r->flags |= DT_FLAG_RECYCLED;
        task->dirty |= DT_DIRTY_RECYCLED;
    } else {
        r->flags = static_cast<uint16_t>((r->flags & ~DT_FLAG_STATE_MASK) | (state << 4));
        task->dirty |= DT_DIRTY_STATE;
        if (state == DT_STATE_WAITING) g_list.queue_exhausted = 0;
    }
    clear_dirty_state_flags();
    return 0;
}

int dt_set_file_size(DT_TASK* task, uint64_t size) {
    task->record->file_size = size;
    return dt_mark_dirty(task, DT_DIRTY_FILE_SIZE);
}

int dt_set_downloaded(DT_TASK* task, uint64_t bytes, int save) {
    task->record->downloaded = bytes;
    return dt_mark_dirty(task, save ? DT_DIRTY_DOWNLOADED : 0);
}

int dt_set_start_time(DT_TASK* task, uint32_t seconds) {
    task->record->start_time = seconds;
    return dt_mark_dirty(task, DT_DIRTY_START_TIME);
}

int dt_set_finish_time(DT_TASK* task, uint32_t seconds) {
    task->record->stop_time = seconds;
    return dt_mark_dirty(task, DT_DIRTY_STOP_TIME);
}

int dt_set_fail_code(DT_TASK* task, uint32_t code) {
    task->record->fail_code = code;
    return dt_mark_dirty(task, DT_DIRTY_FAIL_CODE);
}

int dt_mark_dirty(DT_TASK* task, uint32_t bits) {
    task->dirty |= bits;
    clear_dirty_state_flags();
    return 0;
}

uint32_t dt_task_kind(const DT_TASK* task) { return dt_record_kind(task->record); }

bool dt_is_hidden_vod(const DT_TASK* task) { return task->record->task_id > DT_HIDDEN_ID_BASE && !task->visible; }

bool dt_is_no_disk(const DT_TASK* task) { return (task->record->flags & DT_FLAG_NO_DISK) != 0; }
bool dt_is_complete(const DT_TASK* task) {
    return task->record->file_size != 0 && task->record->downloaded >= task->record->file_size;
}

bool dt_is_cid_url_task(const DT_TASK* task) { return dt_task_kind(task) == DT_KIND_CID_URL; }

const char* dt_get_path(const DT_TASK* task) {
    if (!dt_record_is_resident(task->record)) return dt_store_read_path(task);
    return dt_task_kind(task) == DT_KIND_BT ? reinterpret_cast<const DT_BT_RESIDENT_RECORD*>(task->record)->dir
                                            : reinterpret_cast<const DT_RESIDENT_RECORD*>(task->record)->dir;
}

const char* dt_get_name(const DT_TASK* task) {
    if (!dt_record_is_resident(task->record)) return dt_store_read_name(task);
    return dt_task_kind(task) == DT_KIND_BT ? reinterpret_cast<const DT_BT_RESIDENT_RECORD*>(task->record)->name
                                            : reinterpret_cast<const DT_RESIDENT_RECORD*>(task->record)->name;
}

int dt_index_task(DT_TASK* task) {
    zs_pair pair = {as_key(task->record->task_id), task};
    int result = zs_map_insert(&g_list.ids, &pair);
    if (result == 0 && dt_is_hidden_vod(task)) ++g_list.hidden_count;
    return result;
}

int dt_unindex_task(DT_TASK* task) {
    if (dt_find_task(task->record->task_id) != task) return DXE_ERR_NO_SUCH_TASK;
    if (dt_is_hidden_vod(task) && g_list.hidden_count > 0) --g_list.hidden_count;
    return zs_map_erase(&g_list.ids, as_key(task->record->task_id));
}

uint32_t dt_key_group_of(uint32_t kind) {
    switch (kind) {
    case DT_KIND_BT: return DT_GROUP_INFO_HASH;
    case DT_KIND_CID:
    case DT_KIND_CID_URL: return DT_GROUP_CID;
    case DT_KIND_CID_GCID: return DT_GROUP_GCID;
    case DT_KIND_LOCAL_FILE: return DT_GROUP_LOCAL_FILE;
    default: return DT_GROUP_URL;
    }
}

int dt_key_add_by_kind(DT_TASK* task) {
    zs_pair pair = {task->record->identity_key, as_key(task->record->task_id)};
    return zs_map_insert(&g_list.keys[dt_key_group_of(dt_task_kind(task))], &pair);
}

int dt_key_remove_by_kind(DT_TASK* task) {
    zs_map* keys = &g_list.keys[dt_key_group_of(dt_task_kind(task))];
    void* id = nullptr;
    zs_map_find(keys, task->record->identity_key, &id);
    // Only the task's own entry goes: another task may hold the same key.
    if (id == nullptr || key_value(id) != task->record->task_id) return ZS_ERR_NOT_PRESENT;
    return zs_map_erase(keys, task->record->identity_key);
}

int dt_key_find_by_kind(uint32_t kind, const uint8_t key[DT_KEY_SIZE], uint32_t* out_id) {
    void* id = nullptr;
    zs_map_find(&g_list.keys[dt_key_group_of(kind)], const_cast<uint8_t*>(key), &id);
    if (id == nullptr) return 0;
    if (out_id != nullptr) *out_id = key_value(id);
    return 1;
}

int dt_file_key_add(DT_TASK* task) {
    zs_pair pair = {as_key(task->record->file_key), as_key(task->record->task_id)};
    return zs_map_insert(&g_list.file_keys, &pair);
}

int dt_file_key_remove(DT_TASK* task) {
    void* id = nullptr;
    zs_map_find(&g_list.file_keys, as_key(task->record->file_key), &id);
    if (id == nullptr || key_value(id) != task->record->task_id) return ZS_ERR_NOT_PRESENT;
    return zs_map_erase(&g_list.file_keys, as_key(task->record->file_key));
}

int dt_file_key_exists(uint32_t file_key) {
    void* id = nullptr;
    zs_map_find(&g_list.file_keys, as_key(file_key), &id);
    return id != nullptr ? 1 : 0;
}

uint32_t dt_next_task_id() {
    if (!__atomic_load_n(&g_list.loading, __ATOMIC_ACQUIRE) && zs_map_size(&g_list.ids) != 0) {
        zs_rbtree_node* last = g_list.ids.tree.sentinel.right;
        uint32_t largest = key_value(static_cast<zs_pair*>(last->data)->key) & kNumberMask;
        if (largest != kNumberMask && largest > g_list.last_number) g_list.last_number = largest;
    }
    uint32_t number = g_list.last_number + 1;
    if (number > kNumberMask) number = 1;
    g_list.last_number = number;
    dt_store_write_last_id(number);
    return number;
}

uint32_t dt_next_hidden_task_id() { return dt_next_task_id() + DT_HIDDEN_ID_BASE; }

int dt_undo_task_id() {
    if (g_list.last_number == 0) return DXE_ERR_NO_SUCH_TASK;
    --g_list.last_number;
    return dt_store_write_last_id(g_list.last_number);
}

int dt_undo_hidden_task_id() { return dt_undo_task_id(); }

int dt_set_play_task(uint32_t id) {
    g_list.play_task_id = id;
    return 0;
}

uint32_t dt_get_play_task() { return g_list.play_task_id; }

int dt_set_play_file_open(int open) {
    g_list.play_file_open = open ? 1 : 0;
    return 0;
}

int dt_get_play_file_open() { return g_list.play_file_open; }

int dt_play_count_inc() {
    ++g_list.play_count;
    return 0;
}

int dt_play_count_dec() {
    if (g_list.play_count > 0) --g_list.play_count;
    return 0;
}

uint32_t dt_play_count() { return g_list.play_count; }
uint32_t dt_running_count() { return g_list.running_count; }
uint32_t dt_cid_url_running_count() { return g_list.cid_url_running; }

int dt_count_cid_url_resume() {
    ++g_list.cid_url_waiting;
    return 0;
}

int dt_queue_push(DT_TASK* task) {
    if (zs_list_size(&g_list.run_queue) >= DT_MAX_QUEUE) {
        zs_list_node* drop = first_in_state(DT_STATE_FAILED);
        if (drop == nullptr) drop = first_in_state(DT_STATE_PAUSED);
        if (drop == nullptr) drop = first_in_state(DT_STATE_WAITING);
        if (drop == nullptr) return DXE_ERR_PLAY_TASK_RUNNING;  // the queue is full and nothing can go
        dt_set_state(static_cast<DT_TASK*>(drop->data), DT_STATE_RECYCLED);
        zs_list_erase(&g_list.run_queue, drop);
    }
    int result = zs_list_push(&g_list.run_queue, task);
    if (result == 0) g_list.queue_dirty = 1;
    return result;
}

int dt_queue_remove(DT_TASK* task) {
    for (zs_list_node* n = g_list.run_queue.head.next; n != &g_list.run_queue.head; n = n->next) {
        if (n->data == task) {
            g_list.queue_dirty = 1;
            return zs_list_erase(&g_list.run_queue, n);
        }
    }
    return DXE_ERR_TASK_NOT_FOUND;
}

int dt_queue_clear() {
    if (zs_list_size(&g_list.run_queue) != 0) g_list.queue_dirty = 1;
    return zs_list_clear(&g_list.run_queue);
}

int dt_new_record(DT_TASK_RECORD** out) {
    void* item = nullptr;
    int result = pool_alloc(g_pools.records, sizeof(DT_TASK_RECORD), &item);
    if (result == 0) *out = static_cast<DT_TASK_RECORD*>(item);
    return result;
}

int dt_new_task(DT_TASK_RECORD* record, DT_TASK** out) {
    void* item = nullptr;
    int result = pool_alloc(g_pools.tasks, sizeof(DT_TASK), &item);
    if (result != 0) return result;
    auto* task = static_cast<DT_TASK*>(item);
    task->record = record;
    task->expiry = 0xFFFFFFFF;
    *out = task;
    return 0;
}

int dt_free_task(DT_TASK* task) {
    if (task == nullptr) return 0;
    if (task->bt_progress != nullptr) zs_free(task->bt_progress);  // the refresh allocates it with zs_malloc
    dt_free_task_record(task->record);
    pool_free(g_pools.tasks, task);
    return 0;
}

int dt_new_resident(DT_TASK_RECORD** out) {
    void* item = nullptr;
    int result = pool_alloc(g_pools.residents, sizeof(DT_RESIDENT_RECORD), &item);
    if (result != 0) return result;
    auto* record = static_cast<DT_TASK_RECORD*>(item);
    record->flags = DT_FLAG_RESIDENT;
    result = dt_cache_resident(record);
    if (result != 0) {
        pool_free(g_pools.residents, item);
        return result;
    }
    *out = record;
    return 0;
}

int dt_new_bt_resident(DT_TASK_RECORD** out) {
    void* item = nullptr;
    int result = pool_alloc(g_pools.bt_residents, sizeof(DT_BT_RESIDENT_RECORD), &item);
    if (result != 0) return result;
    auto* record = static_cast<DT_TASK_RECORD*>(item);
    record->flags = DT_FLAG_RESIDENT | static_cast<uint16_t>(DT_KIND_BT);
    result = dt_cache_resident(record);
    if (result != 0) {
        pool_free(g_pools.bt_residents, item);
        return result;
    }
    *out = record;
    return 0;
}

namespace {

bool cache_ready() { return g_list.resident_cache.head.next != nullptr; }

// A task's resident record gives way to a plain copy of its fixed part.
int evict(DT_TASK* task) {
    DT_TASK_RECORD* resident = task->record;
    if (task->dirty != 0) {
        int result = dt_store_update_record(task);
        if (result != 0) return result;
    }
    DT_TASK_RECORD* plain = nullptr;
    int result = dt_new_record(&plain);
    if (result != 0) return result;
    *plain = *resident;
    plain->flags &= static_cast<uint16_t>(~DT_FLAG_RESIDENT);
    // The identity-key map points at the record's key: it moves to the copy.
    dt_key_remove_by_kind(task);
    task->record = plain;
    result = dt_key_add_by_kind(task);
    if (result != 0) {
        task->record = resident;
        dt_key_add_by_kind(task);
        pool_free(g_pools.records, plain);
        return result;
    }
    return dt_free_task_record(resident);
}

}  // namespace

int dt_cache_resident(DT_TASK_RECORD* record) {
    if (record == nullptr || !dt_record_is_resident(record)) return ZS_ERR_BAD_ARGUMENT;
    if (!cache_ready()) return ZS_ERR_BAD_ARGUMENT;  // the list is not initialised
    if (zs_list_size(&g_list.resident_cache) >= g_list.max_cache_num) {
        DT_TASK* oldest = nullptr;
        for (zs_list_node* n = g_list.resident_cache.head.next; n != &g_list.resident_cache.head; n = n->next) {
            auto* entry = static_cast<DT_TASK_RECORD*>(n->data);
            DT_TASK* task = dt_find_task(entry->task_id);
            if (task == nullptr || task->record != entry) continue;  // still being built
            bool running = dt_record_state_bits(entry) == DT_STATE_RUNNING && !(entry->flags & DT_FLAG_RECYCLED);
            if (running) continue;
            oldest = task;
            break;
        }
        if (oldest == nullptr) return DT_ERR_CACHE_FULL;
        int result = evict(oldest);
        if (result != 0) return result;
    }
    return zs_list_push(&g_list.resident_cache, record);
}

int dt_cache_remove(DT_TASK_RECORD* record) {
    if (!cache_ready()) return DT_ERR_BAD_RECORD;
    for (zs_list_node* n = g_list.resident_cache.head.next; n != &g_list.resident_cache.head; n = n->next) {
        if (n->data == record) return zs_list_erase(&g_list.resident_cache, n);
    }
    return DT_ERR_BAD_RECORD;
}

int dt_cache_clear() {
    if (!cache_ready()) return 0;
    return zs_list_clear(&g_list.resident_cache);
}

int dt_free_task_record(DT_TASK_RECORD* record) {
    if (record == nullptr) return 0;
    if (!dt_record_is_resident(record)) {
        pool_free(g_pools.records, record);
        return 0;
    }
    dt_cache_remove(record);  // a record that never made it into the cache is not there
    if (dt_record_kind(record) == DT_KIND_BT) {
        auto* bt = reinterpret_cast<DT_BT_RESIDENT_RECORD*>(record);
        free_part(bt->dir), free_part(bt->name), free_part(bt->seed_path), free_part(bt->extra);
        free_part(bt->indexes), free_part(bt->sub_files);
        pool_free(g_pools.bt_residents, bt);
    } else {
        auto* rr = reinterpret_cast<DT_RESIDENT_RECORD*>(record);
        free_part(rr->dir), free_part(rr->name), free_part(rr->url), free_part(rr->ref_url), free_part(rr->extra);
        pool_free(g_pools.residents, rr);
    }
    return 0;
}

int dt_create_task(DT_TASK_RECORD* resident, uint32_t given_id, int hidden, int create_paused, DT_TASK** out_task) {
    if (resident == nullptr || !dt_record_is_resident(resident)) return ZS_ERR_BAD_ARGUMENT;
    DT_TASK* task = nullptr;
    int result = dt_new_task(resident, &task);
    if (result != 0) {
        dt_free_task_record(resident);
        return result;
    }
    resident->task_id = given_id != 0 ? given_id : hidden ? dt_next_hidden_task_id() : dt_next_task_id();

    // Each step that succeeded is undone in reverse when a later one fails.
    enum { NONE, STORED, INDEXED, KEYED, FILE_KEYED } done = NONE;
    result = dt_store_append(task);
    if (result == 0) done = STORED, result = dt_index_task(task);
    if (result == 0) done = INDEXED, result = dt_key_add_by_kind(task);
    if (result == 0 && resident->file_key != 0) done = KEYED, result = dt_file_key_add(task);
    if (result == 0) {
        done = resident->file_key != 0 ? FILE_KEYED : KEYED;
        if (dt_task_kind(task) == DT_KIND_LOCAL_FILE) {
            uint32_t now = now_seconds();
            dt_set_start_time(task, now);
            dt_set_finish_time(task, now);
            dt_set_state(task, DT_STATE_FINISHED);
        } else {
            result = dt_queue_push(task);
            if (result == 0) {
                dt_set_state(task, create_paused ? DT_STATE_PAUSED : DT_STATE_WAITING);
                if (dt_is_cid_url_task(task)) dt_count_cid_url_resume();
            }
        }
    }
    if (result == 0) {
        if (out_task != nullptr) *out_task = task;
        return 0;
    }
    if (done >= FILE_KEYED) dt_file_key_remove(task);
    if (done >= KEYED) dt_key_remove_by_kind(task);
    if (done >= INDEXED) dt_unindex_task(task);
    if (done >= STORED) dt_store_mark_deleted(task);
    if (given_id == 0) hidden ? dt_undo_hidden_task_id() : dt_undo_task_id();
    dt_free_task(task);
    return result;
}

int dt_clear_maps() {
    for (zs_map& keys : g_list.keys) zs_map_clear(&keys);
    zs_map_clear(&g_list.file_keys);
    return 0;
}

int dt_free_all_tasks() {
    dt_clear_maps();
    zs_list_clear(&g_list.run_queue);
    for (DT_RUNNING_SLOT& slot : g_list.running) slot = {};
    for (zs_rbtree_node* n = g_list.ids.tree.sentinel.left; n != &g_list.ids.tree.sentinel;) {
        zs_rbtree_node* next = zs_iterator_next(&g_list.ids.tree, n);
        dt_free_task(static_cast<DT_TASK*>(static_cast<zs_pair*>(n->data)->value));
        n = next;
    }
    zs_map_clear(&g_list.ids);
    g_list.hidden_count = 0;
    g_list.running_count = 0;
    return 0;
}

int dt_save_changes(dt_saved_func saved, void* user) {
    if (g_list.all_saved) return 0;
    int result = dt_store_verify(dt_task_count(), dt_find_task);
    if (result != 0) return DXE_ERR_TASK_SAVE;
    dt_store_backup();
    int first_failure = 0;
    zs_rbtree_node* end = &g_list.ids.tree.sentinel;
    for (zs_rbtree_node* n = end->left; n != end; n = zs_iterator_next(&g_list.ids.tree, n)) {
        auto* task = static_cast<DT_TASK*>(static_cast<zs_pair*>(n->data)->value);
        uint32_t mask = task->dirty;
        if (mask != 0) {
            result = dt_store_update_record(task);
            if (result != 0 && first_failure == 0) first_failure = result;
            bool tell = g_list.notify_all || dt_get_state(task) == DT_STATE_FINISHED;
            if (result == 0 && tell && (mask & DT_DIRTY_STATE) && saved != nullptr) saved(task, user);
        }
    }
    // A record that could not be written keeps its bits for the next save.
    g_list.all_saved = first_failure == 0 ? 1 : 0;
    return first_failure;
}
