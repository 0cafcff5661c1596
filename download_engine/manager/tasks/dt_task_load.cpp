// Loading the task list from its store and saving the list-wide fields
// (order list, running ids, last number) back.
#include <unordered_set>
#include <vector>

#include "manager/dxe_types.h"
#include "manager/tasks/dt_task_extra.h"
#include "manager/tasks/dt_task_list.h"
#include "manager/tasks/dt_task_store.h"
#include "platform/zs_result.h"

namespace {

// Takes a loaded task out of every map and its store copy out of the store.
void drop_loaded(DT_TASK* task) {
    dt_key_remove_by_kind(task);
    dt_file_key_remove(task);
    dt_unindex_task(task);
    dt_store_mark_deleted(task);
    dt_free_task(task);
}

bool queued_kind(const DT_TASK* task) {
    uint32_t state = dt_get_state(task);
    return state != DT_STATE_FINISHED && state != DT_STATE_RECYCLED;
}

}  // namespace

int dt_stop_load() {
    __atomic_store_n(&dt_list()->loading, 0, __ATOMIC_RELEASE);
    return 0;
}

int dt_load_tasks() {
    DT_TASK_LIST* list = dt_list();
    __atomic_store_n(&list->loading, 1, __ATOMIC_RELEASE);
    list->load_stopped = 0;
    list->hidden_count = 0;
    list->all_saved = 0;  // states adjusted by the load are saved at the next save
    int result = dt_store_begin_load();
    bool kept_aside = false;
    while (result == 0) {
        if (!__atomic_load_n(&list->loading, __ATOMIC_ACQUIRE)) {
            list->load_stopped = 1;
            return 0;
        }
        DT_TASK_RECORD stored;
        uint32_t offset = 0;
        int state_changed = 0;
        if (dt_store_read_next(list->task_auto_start, &stored, &offset, &state_changed) != 1) break;
        DT_TASK_RECORD* record = nullptr;
        DT_TASK* task = nullptr;
        result = dt_new_record(&record);
        if (result != 0) break;
        *record = stored;
        result = dt_new_task(record, &task);
        if (result != 0) {
            dt_free_task_record(record);
            break;
        }
        task->store_offset = offset;
        if (state_changed) {
            task->dirty |= DT_DIRTY_STATE;
            if (dt_get_state(task) == DT_STATE_WAITING) list->queue_exhausted = 0;
        }
        // Two live copies of one id: a part change that a crash cut short.
        // The later copy is the newer one.
        DT_TASK* earlier = dt_find_task(record->task_id);
        if (earlier != nullptr) drop_loaded(earlier);
        result = dt_index_task(task);
        if (result != 0) {
            dt_free_task(task);
            break;
        }
        if (dt_key_add_by_kind(task) != 0) {
            // Another task holds the same source: this record cannot stay a
            // task, and a live record without a task would fail every save.
            if (!kept_aside) kept_aside = dt_store_keep_aside() == 0;
            drop_loaded(task);
            continue;
        }
        if (record->file_key != 0) dt_file_key_add(task);
    }
    __atomic_store_n(&list->loading, 0, __ATOMIC_RELEASE);
    if (result != 0) return result;
    if (dt_task_count() == 0) {
        list->last_number = 0;
        return dt_save_last_id();
    }
    return 0;
}

int dt_load_run_queue() {
    DT_TASK_LIST* list = dt_list();
    dt_queue_clear();
    // A damaged order list costs the queue its order, never the tasks: the
    // bad ids are skipped, the queue is completed in id order, and the file
    // as it was is kept as ".old".
    bool damaged = false;
    std::unordered_set<uint32_t> queued;
    uint32_t count = dt_store_read_queue_count();
    if (count > DT_STORE_MAX_QUEUE) {
        damaged = true;
        count = 0;
    }
    std::vector<uint32_t> ids(count);
    if (count != 0 && dt_store_read_queue(ids.data(), count) == 0) {
        for (uint32_t id : ids) {
            DT_TASK* task = dt_find_task(id);
            if (task == nullptr || task->record->task_id != id || !queued.insert(id).second) {
                damaged = true;
                continue;
            }
            if (queued_kind(task)) {
                int result = dt_queue_push(task);
                if (result != 0) return result;
            }
        }
    }
    uint32_t to_queue = 0;
    zs_rbtree_node* end = &list->ids.tree.sentinel;
    for (zs_rbtree_node* n = end->left; n != end; n = zs_iterator_next(&list->ids.tree, n)) {
        if (queued_kind(static_cast<DT_TASK*>(static_cast<zs_pair*>(n->data)->value))) ++to_queue;
    }
    bool completed = false;
    if (to_queue != zs_list_size(&list->run_queue)) {
        for (zs_rbtree_node* n = end->left; n != end; n = zs_iterator_next(&list->ids.tree, n)) {
            auto* task = static_cast<DT_TASK*>(static_cast<zs_pair*>(n->data)->value);
            if (!queued_kind(task) || queued.count(task->record->task_id) != 0) continue;
            int result = dt_queue_push(task);
            if (result != 0) return result;
            completed = true;
        }
    }
    if (damaged) dt_store_keep_aside();
    list->queue_dirty = damaged || completed ? 1 : 0;
    return 0;
}

int dt_load() {
    DT_TASK_LIST* list = dt_list();
    for (;;) {
        int result = dt_load_tasks();
        if (list->load_stopped) return 0;
        if (result == 0) result = dt_load_run_queue();
        if (result == 0) return dt_after_load();
        dt_free_all_tasks();
        int restored = dt_store_restore_backup();
        if (restored < 0) return result;  // the store stays as it is; nothing was lost
        result = dt_store_open();
        if (result != 0) return result;
        if (restored == 0) {
            list->last_number = 0;
            return dt_save_last_id();
        }
    }
}

int dt_save_run_queue() {
    DT_TASK_LIST* list = dt_list();
    if (!list->queue_dirty) return 0;
    std::vector<uint32_t> ids;
    ids.reserve(zs_list_size(&list->run_queue));
    for (zs_list_node* n = list->run_queue.head.next; n != &list->run_queue.head; n = n->next) {
        ids.push_back(static_cast<DT_TASK*>(n->data)->record->task_id);
    }
    int result = dt_store_write_queue(static_cast<uint32_t>(ids.size()), ids.data());
    if (result == 0) list->queue_dirty = 0;
    return result;
}

int dt_save_running_ids(int kernel_running, int clear_resumed) {
    DT_TASK_LIST* list = dt_list();
    if (clear_resumed) list->resumed = 0;
    if (!kernel_running || !list->running_changed) return 0;
    uint32_t ids[DT_STORE_RUNNING_IDS] = {};
    for (int i = 0; i < DT_RUNNING_SLOTS; ++i) {
        uint32_t id = list->running[i].task_id;
        ids[i] = id > DT_HIDDEN_ID_BASE ? 0 : id;  // hidden VOD tasks are not restarted
    }
    int result = dt_store_write_running_ids(ids);
    if (result == 0) list->running_changed = 0;
    return result;
}

int dt_save_last_id() { return dt_store_write_last_id(dt_list()->last_number); }
