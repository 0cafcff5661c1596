// The running-task table, its refresh from the kernel, the save with the
// host's notification and the list-wide queries.
#include "manager/em_running.h"

#include <cstdio>
#include <cstring>

#include "manager/em_kernel_bridge.h"
#include "manager/em_settings.h"
#include "manager/em_thread.h"
#include "manager/tasks/dt_task_create.h"
#include "platform/zs_thread.h"

namespace {

constexpr int kLockTries = 3;
constexpr int kWriteBackTries = 11;

int32_t g_busy;                 // the table's lock
DXE_TASK_NOTIFY g_notify;       // the host's task callback
uint32_t g_last_check_ms;       // the last free-disk check
uint32_t g_check_interval_ms;   // until the next one; 0 checks at once
int g_disk_state;               // the answer of the last check

// Swaps the flag from 0 to 1 and sleeps 1 ms after each miss. The acquire order pairs with the
// release in unlock, so the new holder sees the slots as the last holder left them. The lock is
// not recursive: a holder that asks again only runs out of tries.
bool lock(int tries) {
    for (int i = 0; i < tries; ++i) {
        int32_t expected = 0;
        if (__atomic_compare_exchange_n(&g_busy, &expected, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) return true;
        zs_sleep(1);
    }
    return false;
}

bool try_lock() {
    int32_t expected = 0;
    return __atomic_compare_exchange_n(&g_busy, &expected, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED);
}

void unlock() { __atomic_store_n(&g_busy, 0, __ATOMIC_RELEASE); }

// Free slots have task id 0, so the extra test keeps a search for id 0 from matching one of them.
DT_RUNNING_SLOT* slot_of(DT_RUNNING_SLOT* table, uint32_t id) {
    for (int i = 0; i < DT_RUNNING_SLOTS; ++i) {
        if (table[i].task_id != 0 && table[i].task_id == id) return &table[i];
    }
    return nullptr;
}

bool is_play_task(const DT_TASK* task) { return task->record->task_id == dt_get_play_task(); }

// A failing task keeps its current name from now on.
void fix_name(DT_TASK* task) {
    // A name that cannot be read is not fixed, because from then on dt_fill_task_info would report
    // its absence as DXE_ERR_BAD_NAME.
    if (dt_get_name(task) == nullptr) return;
    task->record->flags |= DT_FLAG_NAME_FIXED;
    dt_mark_dirty(task, DT_DIRTY_NAME);
}

// Marks the failure but leaves the kernel task and the slot alone. kernel_reported makes the next
// dt_reap_tasks end both, so the refresh never releases slots while it walks them.
void fail(DT_RUNNING_SLOT* slot, uint32_t code) {
    DT_TASK* task = slot->task;
    dt_list()->kernel_reported = 1;
    fix_name(task);
    slot->status.state = DT_STATE_FAILED;
    dt_set_fail_code(task, code);
    dt_set_state(task, DT_STATE_FAILED);
}

void finish(DT_RUNNING_SLOT* slot) {
    dt_list()->kernel_reported = 1;
    slot->status.state = DT_STATE_FINISHED;
    dt_set_state(slot->task, DT_STATE_FINISHED);
}

// The size the kernel found, into the slot and the record.
void take_file_size(DT_RUNNING_SLOT* slot, const DK_TASK_RUNNING_STATUS& row) {
    // Size 0 means the kernel does not know it yet and must not overwrite a known one. An
    // unchanged size is skipped, so the record is touched only on a real change.
    if (row.file_size == 0 || row.file_size == slot->task->record->file_size) return;
    slot->status.file_size = row.file_size;
    dt_set_file_size(slot->task, row.file_size);
}

// One slot against its kernel status row.
void refresh_slot(DT_RUNNING_SLOT* slot, int disk_state) {
    DK_TASK_RUNNING_STATUS row;
    // Without a row the slot keeps its last figures, and the next pass asks again.
    if (em_dk_get_task_running_status(slot->kernel_task_id, &row) != 0) return;
    DT_TASK* task = slot->task;
    DXE_RUNNING_STATUS* s = &slot->status;
    s->speed = row.speed;
    s->kernel_word4 = row.reserved;
    s->transferring = row.server_pipes + row.peer_pipes;
    s->connecting = row.connecting_servers + row.connecting_peers;

    uint64_t received = row.received_bytes;
    if (received != s->downloaded) {
        // With 10,000,000 bytes known, a report of 9,000,000 is only 1,000,000 behind and is
        // dropped, while 7,000,000 is more than 2,097,152 behind and is taken. The subtraction is
        // reached only when received is the smaller number, so it cannot wrap.
        bool believe = received > s->downloaded ||
                       (received != 0 && s->downloaded - received > DT_KEEP_SHRINK_BYTES);
        if (believe) s->downloaded = received;
        int save = 0;
        // Counts the passes whose report differs from the known figure, including those not
        // believed. The first fourteen pass save as 0, the fifteenth passes 1 and starts the count
        // again.
        if (++slot->save_counter >= DT_SAVE_EVERY) {
            slot->save_counter = 0;
            save = 1;
        }
        dt_set_downloaded(task, s->downloaded, save);
    }
    take_file_size(slot, row);
    // Our kernel's word 16 says the data file is open: its name is known
    // then; a URL task's content id may come later, so it is asked for at
    // every refresh until the kernel has it.
    if (row.file_state == 1) {
        if (!(task->record->flags & DT_FLAG_NAME_SYNCED)) dt_sync_file_name(task, nullptr);
        if (dt_task_kind(task) == DT_KIND_URL && !(task->record->flags & DT_FLAG_HAS_CID)) dt_fetch_cid(task);
    }
    // Each outcome is compared with the slot's own state first, so fail and finish run once
    // although the kernel repeats its state until the task is reaped.
    switch (row.state) {
    case DK_TASK_FAILED:
        if (s->state != DT_STATE_FAILED) fail(slot, row.error_code);
        break;
    case DK_TASK_FINISHED:
        if (s->state != DT_STATE_FINISHED) finish(slot);
        break;
    case DK_TASK_RUNNING:
    case DK_TASK_WAIT_PLAY:
        // The size is read from the record after take_file_size, so one learned in this pass
        // already counts. The play task waits for the kernel's own DK_TASK_FINISHED.
        if (received != 0 && received == task->record->file_size && !is_play_task(task)) {
            // A task that has all its bytes needs no more space and is spared. So is one of
            // unknown size with nothing received, as both figures are 0.
            if (s->state != DT_STATE_FINISHED) finish(slot);
        } else if (disk_state == ZS_ERR_NO_SPACE && !dt_is_no_disk(task) &&
                   task->record->downloaded != task->record->file_size && s->state != DT_STATE_FAILED) {
            fail(slot, DT_FAIL_DISK_FULL);
        }
        break;
    default:
        break;
    }
}

void saved(DT_TASK* task, void*) { dt_notify_task(task); }

}  // namespace

// The lock is cleared without asking who holds it, so this belongs before any other thread can
// query the table. Interval 0 makes the next free-disk check ask the volume at once.
void dt_running_reset() {
    DT_TASK_LIST* list = dt_list();
    for (DT_RUNNING_SLOT& slot : list->running) slot = {};
    list->running_count = 0;
    g_check_interval_ms = 0;
    g_disk_state = 0;
    unlock();
}

// The task's kernel_task_id must be set before the call, because it is copied into the slot and
// the refresh finds the kernel row by that copy. The counters the scheduler decides by change
// together with the slot, under the lock.
int dt_take_slot(DT_TASK* task) {
    DT_TASK_LIST* list = dt_list();
    if (!lock(kLockTries)) return DXE_ERR_BUSY;
    DT_RUNNING_SLOT* slot = nullptr;
    for (int i = 0; slot == nullptr && i < DT_RUNNING_SLOTS; ++i) {
        if (list->running[i].task_id == 0) slot = &list->running[i];
    }
    if (slot == nullptr) {
        unlock();
        return DXE_ERR_NO_FREE_SLOT;
    }
    *slot = {};
    slot->task_id = task->record->task_id;
    slot->kernel_task_id = task->kernel_task_id;
    slot->task = task;
    slot->status.state = DT_STATE_RUNNING;
    slot->status.type = dt_task_kind(task);
    slot->status.file_size = task->record->file_size;
    slot->status.downloaded = task->record->downloaded;
    ++list->running_count;
    if (dt_is_hidden_vod(task)) ++list->play_count;
    if (dt_is_cid_url_task(task)) {
        ++list->cid_url_running;
        // The task moves from the waiting count to the running count. The test keeps the count
        // from going below 0 when the task was not counted as waiting.
        if (list->cid_url_waiting > 0) --list->cid_url_waiting;
    }
    list->running_changed = 1;
    unlock();
    return 0;
}

int dt_release_slot(DT_TASK* task) {
    DT_TASK_LIST* list = dt_list();
    // With an empty table there is nothing to release, so this is a success even for a task that
    // never had a slot.
    if (list->running_count == 0) return 0;
    if (!lock(kLockTries)) return DXE_ERR_BUSY;
    DT_RUNNING_SLOT* slot = slot_of(list->running, task->record->task_id);
    if (slot == nullptr) {
        unlock();
        return DXE_ERR_NO_SUCH_TASK;
    }
    *slot = {};
    --list->running_count;
    if (dt_is_hidden_vod(task) && list->play_count > 0) --list->play_count;
    if (dt_is_cid_url_task(task) && list->cid_url_running > 0) --list->cid_url_running;
    list->running_changed = 1;
    unlock();
    return 0;
}

// Any thread: the running table is read under its lock only (the manager
// thread changes it under the same lock).
int dt_get_running_status(uint32_t id, DXE_RUNNING_STATUS* out) {
    // The status is copied out while the lock is held, so the caller gets figures of one moment
    // and never a pointer into the table.
    DT_TASK_LIST* list = dt_list();
    if (!lock(kLockTries)) return DXE_ERR_BUSY;
    DT_RUNNING_SLOT* slot = slot_of(list->running, id);
    if (slot != nullptr) *out = slot->status;
    unlock();
    return slot != nullptr ? 0 : DXE_ERR_NO_SUCH_TASK;
}

int dt_refresh_file_size(DT_TASK* task) {
    if (task->record->file_size != 0) return 0;
    DT_TASK_LIST* list = dt_list();
    // Only this thread takes or releases slots, so the slot stays while the
    // row is read outside the lock (the row read may wait for the kernel's writer).
    if (!lock(kLockTries)) return DXE_ERR_BUSY;
    DT_RUNNING_SLOT* slot = slot_of(list->running, task->record->task_id);
    const uint32_t kernel_task = slot != nullptr ? slot->kernel_task_id : 0;
    unlock();
    if (slot == nullptr) return DXE_ERR_NO_SUCH_TASK;
    DK_TASK_RUNNING_STATUS row;
    // A size the kernel does not know yet is no error. The caller must look at the record's
    // file_size to learn whether it was filled in.
    if (kernel_task == 0 || em_dk_get_task_running_status(kernel_task, &row) != 0 || row.file_size == 0) return 0;
    if (!lock(kWriteBackTries)) return DXE_ERR_BUSY;
    take_file_size(slot, row);
    unlock();
    return 0;
}

int dt_check_free_disk() {
    uint32_t now = 0;
    zs_time_ms(&now);
    // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFF00 to
    // 0x00000100 it gives 512.
    if (g_check_interval_ms != 0 && now - g_last_check_ms < g_check_interval_ms) return 0;
    char dir[DXE_SETTING_VALUE_SIZE] = "";
    em_settings_get_str(DT_DOWNLOAD_PATH_KEY, dir);
    if (dir[0] == '\0') return DXE_ERR_BAD_PATH;
    g_last_check_ms = now;
    uint64_t free_kb = 0;
    if (em_get_free_disk_kb(dir, &free_kb) != 0) {
        g_check_interval_ms = 1000;
        return 0;  // a volume that cannot be asked is not taken as full
    }
    // For example, 2,000,000 KB free sets a five-second wait, 500,000 KB sets one second and still
    // returns 0, and 50,000 KB returns ZS_ERR_NO_SPACE.
    g_check_interval_ms = free_kb < DT_FREE_DISK_SLOW_KB ? 1000 : 5000;
    return free_kb < DT_FREE_DISK_MIN_KB ? ZS_ERR_NO_SPACE : 0;
}

// Works on a copy of the table, so that kernel calls, record changes and the disk query run
// without the lock and dt_get_running_status on other threads waits only for two short copies.
int dt_refresh_running() {
    DT_TASK_LIST* list = dt_list();
    if (list->running_count == 0) return 0;
    // One try is enough here: a pass that finds the table taken is dropped, and the next tick
    // makes up for it.
    if (!try_lock()) return DXE_ERR_BUSY;
    DT_RUNNING_SLOT copy[DT_RUNNING_SLOTS];
    memcpy(copy, list->running, sizeof copy);
    unlock();
    // Asked once for the whole pass. Only ZS_ERR_NO_SPACE has an effect in refresh_slot, so a
    // missing download path fails no task.
    int disk_state = dt_check_free_disk();
    for (DT_RUNNING_SLOT& slot : copy) {
        if (slot.task_id != 0 && slot.kernel_task_id != 0) refresh_slot(&slot, disk_state);
    }
    // More tries than elsewhere, since giving up here loses the figures of the whole pass for the
    // table.
    if (!lock(kWriteBackTries)) return DXE_ERR_BUSY;
    // Only the status words are the refresh's: a slot taken or released
    // meanwhile (no other thread does, but the rule costs nothing) stays.
    for (int i = 0; i < DT_RUNNING_SLOTS; ++i) {
        if (list->running[i].task_id == copy[i].task_id) list->running[i] = copy[i];
    }
    unlock();
    for (DT_RUNNING_SLOT& slot : copy) {
        // Runs after the lock is released, and on the copy, whose task pointers stay valid because
        // tasks are freed on this same thread.
        if (slot.task_id != 0 && dt_task_kind(slot.task) == DT_KIND_BT) dt_refresh_bt(slot.task);
    }
    return 0;
}

int dt_refresh_bt(DT_TASK* task) {
    if (task == nullptr || dt_task_kind(task) != DT_KIND_BT) return DXE_ERR_BAD_TASK_TYPE;
    // The kernel builds no torrent task and reports no sub-file, so nothing changes.
    return em_dk_get_bt_file_info();
}

int dt_save_and_notify() {
    // The callback tells the host about the tasks being saved. Only DXE_ERR_TASK_SAVE is raised as
    // critical, other results just go back to the caller.
    int result = dt_save_changes(saved, nullptr);
    if (result == DXE_ERR_TASK_SAVE) em_set_critical_error(DXE_ERR_TASK_SAVE);
    return result;
}

int dt_set_notify_all(int on) {
    dt_list()->notify_all = on ? 1 : 0;
    return 0;
}

// The plain figures are filled before the texts, so they are present in out even when the
// directory or name makes the call fail.
int dt_fill_task_info(const DT_TASK* task, DXE_TASK_INFO* out) {
    const DT_TASK_RECORD* r = task->record;
    memset(out, 0, sizeof *out);
    out->task_id = r->task_id;
    out->state = dt_get_state(task);
    out->type = dt_task_kind(task);
    out->recycled = (r->flags & DT_FLAG_RECYCLED) ? 1 : 0;
    out->file_size = r->file_size;
    out->downloaded = r->downloaded;
    out->start_time = r->start_time;
    out->finish_time = r->stop_time;
    out->fail_code = r->fail_code;
    out->file_count = r->bt_file_count;
    out->play_only = dt_is_no_disk(task) ? 1 : 0;
    const char* dir = dt_get_path(task);
    if (dir == nullptr) return DXE_ERR_BAD_PATH;
    // Two bytes are held back, one for the slash that may be added and one for the terminator left
    // by the memset. "/sd/dl" becomes "/sd/dl/", and an empty directory becomes "/".
    size_t length = strnlen(dir, sizeof out->path - 2);
    memcpy(out->path, dir, length);
    if (length == 0 || out->path[length - 1] != '/') out->path[length] = '/';
    const char* name = dt_get_name(task);
    // A missing name is normal until it has been fixed, so out->name then stays empty and the call
    // succeeds.
    if (name == nullptr) return (r->flags & DT_FLAG_NAME_FIXED) ? DXE_ERR_BAD_NAME : 0;
    snprintf(out->name, sizeof out->name, "%s", name);
    return 0;
}

int dt_notify_task(DT_TASK* task) {
    const DT_TASK_RECORD* r = task->record;
    if (is_play_task(task) && dt_get_state(task) == DT_STATE_RUNNING && r->downloaded >= r->file_size) return 0;
    DXE_TASK_INFO info;
    int result = dt_fill_task_info(task, &info);
    if (result != 0) return result;
    return em_task_notify(r->task_id, &info);
}

void em_set_task_notify(DXE_TASK_NOTIFY fn) { g_notify = fn; }

int em_task_notify(uint32_t task_id, const DXE_TASK_INFO* info) {
    // The host runs on the calling thread, and the info from dt_notify_task lives on that
    // function's stack, so the callback must copy what it wants to keep.
    if (g_notify != nullptr) g_notify(task_id, info);
    return 0;
}

// Adds up what is still to be downloaded over the whole list, whatever the state of each task.
int dt_pending_download_size(uint64_t* out) {
    DT_TASK_LIST* list = dt_list();
    uint64_t sum = 0;
    zs_rbtree_node* end = &list->ids.tree.sentinel;
    for (zs_rbtree_node* n = end->left; n != end; n = zs_iterator_next(&list->ids.tree, n)) {
        auto* task = static_cast<DT_TASK*>(static_cast<zs_pair*>(n->data)->value);
        if (dt_is_hidden_vod(task) || task->item7 != 0) continue;
        const DT_TASK_RECORD* r = task->record;
        // These tasks count with their full size until the first byte arrives and with nothing
        // afterwards. Other tasks count with the rest: 100 MB with 30 MB received adds 70 MB. The
        // comparison there keeps the unsigned subtraction from wrapping.
        if (dt_is_cid_url_task(task)) {
            if (r->downloaded == 0) sum += r->file_size;
        } else if (r->file_size > r->downloaded) {
            sum += r->file_size - r->downloaded;
        }
    }
    *out = sum;
    return 0;
}

int dt_list_ids_by_state(uint32_t state, uint32_t* ids, uint32_t* count) {
    DT_TASK_LIST* list = dt_list();
    // *count is the capacity on entry and the number found on return. A null ids gives no room,
    // which lets a caller ask for the number first.
    uint32_t room = ids != nullptr ? *count : 0;
    uint32_t found = 0;
    if (state == DT_STATE_RUNNING && list->running_count == 0) {
        *count = 0;
        return 0;
    }
    zs_rbtree_node* end = &list->ids.tree.sentinel;
    for (zs_rbtree_node* n = end->left; n != end; n = zs_iterator_next(&list->ids.tree, n)) {
        auto* task = static_cast<DT_TASK*>(static_cast<zs_pair*>(n->data)->value);
        if (dt_get_state(task) != state || dt_is_hidden_vod(task)) continue;
        // Counting goes on when the room is used up. With room for 3 and 5 matching tasks, 3 ids
        // are written, *count becomes 5 and the result is DXE_ERR_BUFFER_TOO_SMALL.
        if (found < room) ids[found] = task->record->task_id;
        ++found;
    }
    *count = found;
    return found > room ? DXE_ERR_BUFFER_TOO_SMALL : 0;
}
