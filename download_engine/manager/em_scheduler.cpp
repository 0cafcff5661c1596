// The run queue, the scheduler, the kernel task's start and end, automatic
// restarts, deletion and the VOD cache directory.
#include "manager/em_scheduler.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "manager/em_kernel_bridge.h"
#include "manager/em_network.h"
#include "manager/em_running.h"
#include "manager/em_settings.h"
#include "manager/links/dxe_torrent.h"
#include "manager/links/em_file_name.h"
#include "manager/tasks/dt_task_create.h"
#include "manager/tasks/dt_task_extra.h"
#include "manager/tasks/dt_task_store.h"
#include "platform/zs_file.h"
#include "platform/zs_memory.h"
#include "platform/zs_thread.h"

namespace {

constexpr uint32_t kFailIdle = 130;      // the kernel found no source left to try
constexpr uint32_t kFailNetwork = 102;
constexpr uint32_t kFailBtSubFile = 15400;
constexpr uint32_t kKernelFlagFloor = 0x8000000;  // failure codes the kernel composes from its flags

// The one buffer behind dt_get_vod_cache_path. Each call overwrites it, so a caller that keeps the
// path across other calls copies it, as dt_move_vod_tasks does.
char g_vod_dir[DXE_SETTING_VALUE_SIZE];

uint32_t now_seconds() {
    uint32_t seconds = 0;
    zs_time(&seconds);
    return seconds;
}

DT_TASK* node_task(zs_list_node* n) { return static_cast<DT_TASK*>(n->data); }

bool complete(const DT_TASK* task) { return dt_is_complete(task); }

// The parts a kernel creation needs, copied out of the store's buffers.
struct KernelArgs {
    char dir[DT_MAX_DIR_LENGTH + 1];
    char name[DT_MAX_NAME_LENGTH + 1];
    char url[DXE_URL_MAX];
    char ref[DXE_URL_MAX];
    uint8_t extra[DT_MAX_EXTRA_LENGTH + 1];
    uint32_t extra_length;
    uint8_t cid[DT_KEY_SIZE];
};

void copy_text(char* out, size_t size, const char* text) { snprintf(out, size, "%s", text != nullptr ? text : ""); }

// A resident record carries its texts itself, any other has them read from the store. Only a
// missing directory is an error, other missing texts become empty. The cid is written only when
// there is one, so the caller must pass a zeroed struct.
int read_args(DT_TASK* task, KernelArgs* a) {
    const DT_TASK_RECORD* r = task->record;
    const char* dir = dt_get_path(task);
    if (dir == nullptr) return DXE_ERR_BAD_PATH;
    copy_text(a->dir, sizeof a->dir, dir);
    copy_text(a->name, sizeof a->name, dt_get_name(task));
    if (dt_record_is_resident(r)) {
        const auto* rr = reinterpret_cast<const DT_RESIDENT_RECORD*>(r);
        copy_text(a->url, sizeof a->url, rr->url);
        copy_text(a->ref, sizeof a->ref, rr->ref_url);
        if (r->flags & DT_FLAG_HAS_CID) memcpy(a->cid, rr->cid, DT_KEY_SIZE);
    } else {
        copy_text(a->url, sizeof a->url, r->url_length != 0 ? dt_store_read_url(task) : nullptr);
        copy_text(a->ref, sizeof a->ref, (r->flags & DT_FLAG_HAS_REF) ? dt_store_read_ref_url(task) : nullptr);
        const uint8_t* cid = (r->flags & DT_FLAG_HAS_CID) ? dt_store_read_cid(task) : nullptr;
        if (cid != nullptr) memcpy(a->cid, cid, DT_KEY_SIZE);
    }
    // Carries the capacity in and the real length out. It is forced to 0 when there is no data or
    // the read fails, because later steps take a non-zero length as valid data.
    a->extra_length = sizeof a->extra;
    if (!(r->flags & DT_FLAG_HAS_EXTRA) || dt_read_extra(task, a->extra, &a->extra_length) != 0) a->extra_length = 0;
    return 0;
}

uint32_t len(const char* text) { return static_cast<uint32_t>(strlen(text)); }

// Tells the results that allow a new download from those that must end the creation.
bool continue_missing(int result) { return result == DK_ERR_NOTHING_TO_CONTINUE || result == 6159; }

// The kernel call of the task's kind.
int create_kernel_task(DT_TASK* task, const KernelArgs* a, uint32_t* out_id) {
    const DT_TASK_RECORD* r = task->record;
    // The kernel is started lazily, so the first task to need it brings it up here. A failure
    // counts as the creation's result and is recorded on the task.
    int result = em_kernel_ensure();
    if (result != 0) return result;
    const char* cookie = nullptr;
    uint32_t cookie_length = 0;
    if (a->extra_length != 0) dt_extra_cookie(a->extra, a->extra_length, &cookie, &cookie_length);
    // The kernel calls get null with length 0 for an absent reference or name, not a pointer to an
    // empty text.
    const char* ref = a->ref[0] != '\0' ? a->ref : nullptr;
    const char* name = a->name[0] != '\0' ? a->name : nullptr;
    switch (dt_task_kind(task)) {
    case DT_KIND_URL:
    case DT_KIND_CID_URL:
        // Continuing comes first so that data already on disk is used. A new task is created only
        // when the kernel has nothing to continue, and other errors go back unchanged.
        result = em_dk_create_continue_task_by_url(a->url, len(a->url), ref, ref ? len(ref) : 0, cookie, cookie_length,
                                                   a->dir, len(a->dir), name, name ? len(name) : 0, out_id);
        if (continue_missing(result)) {
            result = em_dk_create_new_task_by_url(a->url, len(a->url), ref, ref ? len(ref) : 0, cookie, cookie_length,
                                                  a->dir, len(a->dir), name, name ? len(name) : 0, out_id);
        }
        return result;
    case DT_KIND_CID:
        result = em_dk_create_continue_task_by_cid(r->identity_key, a->name, len(a->name), a->dir, len(a->dir), out_id);
        if (continue_missing(result)) {
            // Continuing needs only the key and the file's place. A new task must also be told the
            // size, which comes from the record.
            result = em_dk_create_new_task_by_cid(r->identity_key, r->file_size, a->name, len(a->name), a->dir,
                                                  len(a->dir), out_id);
        }
        return result;
    case DT_KIND_CID_GCID:
        // This kind has two hashes: the record's identity key is passed as the gcid, and the cid
        // comes from the separately stored copy. There is no continue step for it.
        return em_dk_create_new_task_by_gcid(a->cid, r->file_size, r->identity_key, a->name, len(a->name), a->dir,
                                             len(a->dir), out_id);
    case DT_KIND_ED2K: return em_dk_create_ed2k_task();
    default: return DXE_ERR_BAD_TASK_TYPE;
    }
}

// Whether the task has a row of the running-task table (also a task the
// refresh found finished or failed, until the reap ends it).
bool holds_slot(const DT_TASK* task) {
    for (const DT_RUNNING_SLOT& slot : dt_list()->running) {
        if (slot.task == task) return true;
    }
    return false;
}

// The kernel's stop refreshed its status row: bytes received since the last
// refresh of the second count, so that a task whose download completed just
// before the stop is known complete.
void take_last_figures(DT_TASK* task) {
    DK_TASK_RUNNING_STATUS row;
    if (em_dk_get_task_running_status(task->kernel_task_id, &row) != 0) return;
    if (row.file_size != 0 && row.file_size != task->record->file_size) dt_set_file_size(task, row.file_size);
    if (row.received_bytes > task->record->downloaded) dt_set_downloaded(task, row.received_bytes, 1);
}

// Ends a kernel task: out of the table, stopped, deleted.
void end_kernel_task(DT_TASK* task) {
    dt_release_slot(task);
    if (task->kernel_task_id != 0) {
        em_dk_stop_task(task->kernel_task_id);
        take_last_figures(task);
        em_dk_delete_task(task->kernel_task_id);
    }
    task->kernel_task_id = 0;
    dt_set_finish_time(task, now_seconds());
}

// The index array is owned by the progress block and goes first. Clearing the pointer makes a
// second call harmless, which the stop and delete paths rely on.
void free_bt_progress(DT_TASK* task) {
    if (task->bt_progress == nullptr) return;
    if (task->bt_progress->indexes != nullptr) zs_free(task->bt_progress->indexes);
    zs_free(task->bt_progress);
    task->bt_progress = nullptr;
}

// The outcome of a kernel creation.
int on_kernel_task(DT_TASK* task, int result, uint32_t kernel_id, const KernelArgs* a) {
    uint32_t now = now_seconds();
    dt_set_start_time(task, now);
    if (result != 0) {
        task->kernel_task_id = 0;
        dt_set_finish_time(task, now);
        // A file that already exists counts as a finished download: the task leaves the queue and
        // the caller sees success.
        if (result == DK_ERR_FILE_EXISTS) {
            dt_queue_remove(task);
            dt_set_state(task, DT_STATE_FINISHED);
            return 0;
        }
        // A full disk gets its own failure code, which em_task_check_disk looks for at the next
        // start. Other results are stored as they are, and dt_is_restartable_failure judges them
        // later.
        dt_set_fail_code(task, result == ZS_ERR_NO_SPACE ? DT_FAIL_DISK_FULL : static_cast<uint32_t>(result));
        dt_set_state(task, DT_STATE_FAILED);
        return result;
    }
    // Set before dt_take_slot, which copies it into the table.
    task->kernel_task_id = kernel_id;
    bool started = false;
    // The kernel's default file mode stays: ".rw" beside its block map,
    // renamed to the name once complete (see the header).
    if (dt_is_no_disk(task)) result = em_dk_set_task_no_disk(kernel_id);
    if (result == 0) result = em_dk_start_task(kernel_id);
    // Remembers that the kernel task is running, so that a failure to get a slot also stops it
    // before it is deleted.
    if (result == 0) started = true, result = dt_take_slot(task);
    if (result == 0) {
        dt_set_finish_time(task, 0);
        dt_set_fail_code(task, 0);
        dt_set_state(task, DT_STATE_RUNNING);
        // Extra resources are added only once the task is running and holds its slot, so the undo
        // path below never has to deal with them.
        if (a->extra_length != 0) dt_add_resources(task, a->extra, a->extra_length);
        return 0;
    }
    // From here nothing of the kernel task may remain: it is stopped if it ran, deleted, and its
    // id cleared, so that the task can be started afresh later.
    if (started) em_dk_stop_task(kernel_id);
    em_dk_delete_task(kernel_id);
    task->kernel_task_id = 0;
    dt_set_fail_code(task, static_cast<uint32_t>(result));
    dt_set_finish_time(task, now_seconds());
    dt_set_state(task, DT_STATE_FAILED);
    return result;
}

int start_kernel_task(DT_TASK* task) {
    if (dt_task_kind(task) == DT_KIND_BT) {
        if (dt_get_path(task) == nullptr) return DXE_ERR_BAD_PATH;
        return on_kernel_task(task, em_dk_create_new_bt_task(), 0, nullptr);
    }
    static KernelArgs args;  // manager thread only; too big for its stack
    // The struct is reused for every start, and read_args leaves some fields unwritten, so values
    // of the previous task must not stay behind.
    memset(&args, 0, sizeof args);
    int result = read_args(task, &args);
    if (result != 0) return result;
    // A failed disk check skips the creation but still goes through on_kernel_task, so the task
    // ends up failed with DT_FAIL_DISK_FULL and does not stay waiting.
    result = em_task_check_disk(task, args.dir);
    uint32_t kernel_id = 0;
    if (result == 0) result = create_kernel_task(task, &args, &kernel_id);
    return on_kernel_task(task, result, kernel_id, &args);
}

// The visible-download rule of the scheduler for one waiting task.
bool may_start(const DT_TASK* task) {
    DT_TASK_LIST* list = dt_list();
    if (list->running_count >= list->max_running) return false;
    if (dt_is_cid_url_task(task)) return list->cid_url_running == 0;
    return list->running_count - list->cid_url_running == list->play_count;
}

// The parts are joined without a separator, so dir must end in "/".
void delete_in_dir(const char* dir, const char* name, const char* suffix) {
    char path[DXE_PATH_MAX + DXE_NAME_MAX + 16];
    snprintf(path, sizeof path, "%s%s%s", dir, name, suffix);
    if (zs_file_exists(path)) zs_delete_path(path);
}

// A torrent task's files: the torrent's name is a path only when it is one
// safe component of the task's directory.
void delete_bt_files(DT_TASK* task) {
    const char* stored = dt_get_path(task);
    if (stored == nullptr) return;
    char dir[DT_MAX_DIR_LENGTH + 2];
    snprintf(dir, sizeof dir, "%s", stored);
    size_t length = strlen(dir);
    // The slash is added here because delete_in_dir does not add one.
    if (length == 0 || dir[length - 1] != '/') snprintf(dir + length, sizeof dir - length, "/");
    const char* seed = dt_record_is_resident(task->record)
                           ? reinterpret_cast<const DT_BT_RESIDENT_RECORD*>(task->record)->seed_path
                           : dt_store_read_seed_path(task);
    // The names of the files come from the torrent itself, so without a readable seed file nothing
    // is deleted.
    if (seed == nullptr) return;
    DXE_TORRENT_INFO* torrent = nullptr;
    if (dxe_torrent_open(seed, static_cast<uint32_t>(em_settings_int(DT_ENCODING_KEY, 2)), &torrent) != 0) return;
    if (em_is_safe_file_name(torrent->name)) {
        delete_in_dir(dir, torrent->name, "");
        // Only when the first file has no path of its own is the data file named after the
        // torrent, and then its unfinished form and block map are removed as well.
        if (torrent->file_count > 0 && torrent->files[0].path_len == 0) {
            delete_in_dir(dir, torrent->name, ".rw");
            delete_in_dir(dir, torrent->name, ".rw.cfg");
        }
    }
    char hash[DXE_TORRENT_HASH_SIZE * 2 + 1];
    // Each byte becomes two upper-case digits, 0x0A giving "0A". The size of 3 leaves room for a
    // terminator, which the next byte overwrites.
    for (int i = 0; i < DXE_TORRENT_HASH_SIZE; ++i) snprintf(hash + 2 * i, 3, "%02X", torrent->info_hash[i]);
    delete_in_dir(dir, hash, ".tmp");
    delete_in_dir(dir, hash, ".tmp.cfg");
    dxe_torrent_close(torrent);
}

void delete_files(DT_TASK* task) {
    if (dt_task_kind(task) == DT_KIND_BT) return delete_bt_files(task);
    const char* stored = dt_get_path(task);
    if (stored == nullptr) return;
    char dir[DT_MAX_DIR_LENGTH + 1];
    snprintf(dir, sizeof dir, "%s", stored);
    const char* name = dt_get_name(task);
    // Only a name that stands as one component of the directory is removed.
    if (name != nullptr && em_is_safe_file_name(name)) em_dk_delete_task_files(dir, name);
}

// Two directory texts naming one directory: letter case and a trailing "/" ignored.
bool same_dir(const char* a, const char* b) {
    size_t la = strlen(a), lb = strlen(b);
    while (la > 1 && a[la - 1] == '/') --la;
    while (lb > 1 && b[lb - 1] == '/') --lb;
    return la == lb && strncasecmp(a, b, la) == 0;
}

// Only hidden tasks that are neither running nor waiting qualify. A non-zero kernel_task_id also
// rules a task out, since on a finished task it may be the descriptor the player is reading from.
bool is_purge_candidate(const DT_TASK* task, uint32_t now) {
    if (task->record->task_id <= DT_HIDDEN_ID_BASE) return false;
    uint32_t state = dt_get_state(task);
    if (state == DT_STATE_RUNNING || state == DT_STATE_WAITING || task->kernel_task_id != 0) return false;
    if (!task->visible) return true;
    // An expiry of 0xFFFFFFFF never ends. Otherwise a task visible since second 1000 with an
    // expiry of 600 becomes a candidate at second 1601.
    return task->expiry != 0xFFFFFFFF && task->visible_since + task->expiry < now;
}

}  // namespace

// Checks that the rest of the file fits and leaves the minimum free. Tasks without disk use, of
// unknown size or with nothing left to fetch pass unasked, and so does a volume that gives no
// answer.
int em_task_check_disk(DT_TASK* task, const char* dir) {
    if (dt_is_no_disk(task)) return 0;
    const DT_TASK_RECORD* r = task->record;
    uint64_t need = r->file_size > r->downloaded ? r->file_size - r->downloaded : 0;
    // Such a task is normally charged its full size before the first byte and nothing after it. If
    // it last failed on a full disk, the real remainder is tested.
    if (dt_is_cid_url_task(task) && r->fail_code != DT_FAIL_DISK_FULL) need = r->downloaded == 0 ? r->file_size : 0;
    if (r->file_size == 0 || need == 0) return 0;
    uint64_t free_kb = 0;
    if (em_get_free_disk_kb(dir, &free_kb) != 0) return 0;
    // Both sides are in KB. A remainder of 2 GB is 2,097,152 KB, so with the reserve of 102,400 KB
    // at least 2,199,552 KB must be free.
    return free_kb < DT_FREE_DISK_MIN_KB + need / 1024 ? ZS_ERR_NO_SPACE : 0;
}

// Takes the task out of the queue and pushes it again. One that is not in the run queue gets the
// same answer as an unknown id.
int dt_queue_move(uint32_t id) {
    DT_TASK* task = dt_find_task(id);
    if (task == nullptr || dt_queue_remove(task) != 0) return DXE_ERR_TASK_NOT_FOUND;
    return dt_queue_push(task);
}

int dt_queue_rescan() {
    // While this mark is set, dt_start_next_task does not look at waiting tasks, so clearing it
    // makes the next pass walk the queue again.
    dt_list()->queue_exhausted = 0;
    return 0;
}

int dt_restore_recycled(DT_TASK* task) {
    if (dt_record_state_bits(task->record) != DT_STATE_FINISHED) {
        // Queued before the flag is cleared, so a failed push leaves the task recycled. A finished
        // task is not queued, as the run queue holds only unfinished ones.
        int result = dt_queue_push(task);
        if (result != 0) return result;
    }
    task->record->flags &= static_cast<uint16_t>(~DT_FLAG_RECYCLED);
    return dt_mark_dirty(task, DT_DIRTY_RECYCLED);
}

// DT_ERR_NOT_NOW means the network or the limit is in the way, not the task. The task is left
// waiting, and the scheduler's loops end on this answer because the following tasks would meet the
// same obstacle. Other results concern this task alone.
int dt_start_task(DT_TASK* task) {
    DT_TASK_LIST* list = dt_list();
    if (!em_net_is_ready(1) || list->running_count >= list->max_running) {
        if (dt_get_state(task) != DT_STATE_WAITING) dt_set_state(task, DT_STATE_WAITING);
        return DT_ERR_NOT_NOW;
    }
    return start_kernel_task(task);
}

// Works in two passes over the run queue: waiting tasks first, then failed ones that may be
// restarted. The early returns keep an idle tick from walking the queue.
int dt_start_next_task() {
    DT_TASK_LIST* list = dt_list();
    if (list->queue_exhausted && list->restart_counter == 0) return 0;
    if (list->running_count >= list->max_running) return 0;
    bool visible_free = list->running_count - list->cid_url_running == list->play_count;
    // Without room for an ordinary download the walk is worth it only if a CID URL task is waiting
    // and none is running.
    if (!visible_free && !(list->cid_url_waiting > 0 && list->cid_url_running == 0)) return 0;

    zs_list_node* head = &list->run_queue.head;
    if (!list->queue_exhausted) {
        uint32_t skipped = 0;
        bool ended = false;
        int position = 0;
        for (zs_list_node* n = head->next; n != head && !ended; ++position) {
            zs_list_node* next = n->next;  // a start may take the task out of the queue
            DT_TASK* task = node_task(n);
            if (task == nullptr) {
                printf("\n dt_start_next_task:get a NULL task!order_list_size=%u,node_conunt=%d,cur_node=0x%X,"
                       "LIST_BEGIN=0x%X,LIST_END=0x%X\n",
                       zs_list_size(&list->run_queue), position, static_cast<unsigned>(reinterpret_cast<uintptr_t>(n)),
                       static_cast<unsigned>(reinterpret_cast<uintptr_t>(head->next)),
                       static_cast<unsigned>(reinterpret_cast<uintptr_t>(head)));
            } else if (dt_get_state(task) == DT_STATE_WAITING) {
                // Asked anew for each task, because every start in this loop changes the counts
                // the rule is based on.
                if (!may_start(task)) {
                    ++skipped;
                } else if (dt_start_task(task) == DT_ERR_NOT_NOW) {
                    ended = true;
                }
            }
            n = next;
        }
        // The queue is marked exhausted only after a complete walk that passed over no waiting
        // task. Marking it earlier would leave those tasks waiting until something cleared the
        // mark.
        if (!ended && skipped == 0) list->queue_exhausted = 1;
    }

    if (list->restart_counter != 0) {
        bool found = false;
        for (zs_list_node* n = head->next; n != head;) {
            zs_list_node* next = n->next;
            DT_TASK* task = node_task(n);
            n = next;
            if (task == nullptr || !dt_is_restartable_failure(task)) continue;
            found = true;
            if (!may_start(task)) continue;
            --list->restart_counter;
            if (dt_start_task(task) == DT_ERR_NOT_NOW) break;
        }
        // With no restartable failure left the counter is cleared, so later ticks take the early
        // return again.
        if (!found) list->restart_counter = 0;
    }
    return 0;
}

int dt_stop_task(DT_TASK* task) {
    // Only a task in the table has a kernel task: a finished task's word may hold the player's descriptor.
    if (holds_slot(task)) end_kernel_task(task);
    // Tested after the kernel task has ended, because end_kernel_task takes the last received
    // bytes. A download that completed just before the stop is therefore finished and not paused.
    if (complete(task)) {
        dt_queue_remove(task);
        dt_set_state(task, DT_STATE_FINISHED);
    } else {
        dt_set_state(task, DT_STATE_PAUSED);
    }
    task->stop_requested = 0;
    free_bt_progress(task);
    return 0;
}

// Only sets a mark, so it can be called where ending a kernel task at once would be out of place.
// The work is done by the next dt_reap_tasks.
int dt_request_reap() {
    dt_list()->reap_requested = 1;
    return 0;
}

// Ends the tasks that the refresh found finished or failed and those asked to stop. They are
// collected first, because ending one clears its slot and deleting one frees the task.
int dt_reap_tasks() {
    DT_TASK_LIST* list = dt_list();
    if (!list->kernel_reported && !list->reap_requested) return 0;
    DT_TASK* ended[DT_RUNNING_SLOTS];
    uint32_t slot_state[DT_RUNNING_SLOTS];
    int count = 0;
    for (DT_RUNNING_SLOT& slot : list->running) {
        if (slot.task_id == 0) continue;
        uint32_t state = slot.status.state;
        if (state == DT_STATE_FINISHED || state == DT_STATE_FAILED || slot.task->stop_requested) {
            // The state is noted now because the slot is cleared before it is needed.
            slot_state[count] = state;
            ended[count++] = slot.task;
        }
    }
    for (int i = 0; i < count; ++i) {
        DT_TASK* task = ended[i];
        end_kernel_task(task);
        // For a task that had already finished or failed the refresh has set the final state, and
        // the stop request must not overwrite it.
        if (task->stop_requested && slot_state[i] == DT_STATE_RUNNING) {
            if (complete(task)) {
                dt_set_state(task, DT_STATE_FINISHED);
            } else if (task->back_to_waiting) {
                dt_set_state(task, DT_STATE_WAITING);
                // Taking the slot lowered the waiting count, so a task of this kind that goes back
                // to waiting is reported again.
                if (dt_is_cid_url_task(task)) dt_count_cid_url_resume();
            } else {
                dt_set_state(task, DT_STATE_PAUSED);
            }
            task->back_to_waiting = 0;
            task->started_from_paused = 0;
        }
        task->stop_requested = 0;
        uint32_t state = dt_get_state(task);
        if (state == DT_STATE_FAILED && dt_is_restartable_failure(task)) dt_arm_auto_restart();
        // Failed tasks stay in the run queue, which is where the restart pass of
        // dt_start_next_task looks for them.
        if (state == DT_STATE_FINISHED) dt_queue_remove(task);
        free_bt_progress(task);
        // Must come last, since it frees the task.
        if (dt_is_no_disk(task)) dt_delete_with_files(task);
    }
    list->kernel_reported = 0;
    list->reap_requested = 0;
    return 0;
}

// Goes from the end of the queue to the front, so tasks nearer the front keep running longest.
// Hidden VOD tasks are not touched. The stopped ones become waiting and return when there is room.
int dt_trim_running() {
    DT_TASK_LIST* list = dt_list();
    zs_list_node* head = &list->run_queue.head;
    for (zs_list_node* n = head->prev; n != head && list->running_count >= list->max_running;) {
        zs_list_node* prev = n->prev;
        DT_TASK* task = node_task(n);
        if (task != nullptr && dt_get_state(task) == DT_STATE_RUNNING && !dt_is_hidden_vod(task)) {
            end_kernel_task(task);
            free_bt_progress(task);
            task->stop_requested = 0;
            dt_set_state(task, DT_STATE_WAITING);
        }
        n = prev;
    }
    return 0;
}

int dt_set_max_running(uint32_t n) {
    // A limit above the size of the running table could never be filled, as each running task
    // needs a slot.
    if (n < 1 || n > DT_RUNNING_SLOTS) return ZS_ERR_BAD_ARGUMENT;
    dt_list()->max_running = n;
    // While the list is still loading only the limit is stored and the queue is left alone.
    if (!__atomic_load_n(&dt_list()->loading, __ATOMIC_ACQUIRE)) dt_trim_running();
    return 0;
}

int dt_running_full() { return dt_list()->running_count >= dt_list()->max_running ? 1 : 0; }

int dt_stop_newest_running() {
    DT_TASK_LIST* list = dt_list();
    DT_TASK* newest = nullptr;
    for (DT_RUNNING_SLOT& slot : list->running) {
        // On equal start times the task in the lower slot is kept as the newest.
        if (slot.task_id != 0 && (newest == nullptr || slot.task->record->start_time > newest->record->start_time))
            newest = slot.task;
    }
    if (newest == nullptr) return 0;
    end_kernel_task(newest);
    // A slot may hold a task the refresh has already found finished or failed, so those outcomes
    // get their follow-up here as they would in dt_reap_tasks, and only a running one goes back to
    // waiting.
    uint32_t state = dt_get_state(newest);
    if (state == DT_STATE_RUNNING) {
        dt_set_state(newest, DT_STATE_WAITING);
    } else if (state == DT_STATE_FINISHED) {
        dt_queue_remove(newest);
    } else if (state == DT_STATE_FAILED) {
        uint32_t code = newest->record->fail_code;
        if (code == kFailIdle || (code >= kKernelFlagFloor && code != 0x80000000u)) dt_arm_auto_restart();
    }
    newest->stop_requested = 0;
    free_bt_progress(newest);
    if (dt_is_no_disk(newest)) dt_delete_with_files(newest);
    return 0;
}

int dt_stop_all_running() {
    DT_TASK_LIST* list = dt_list();
    for (DT_RUNNING_SLOT& slot : list->running) {
        if (slot.task_id == 0) continue;
        // Taken out of the slot first, because dt_stop_task clears the slot and the task is still
        // needed after it.
        DT_TASK* task = slot.task;
        dt_stop_task(task);
        if (dt_is_hidden_vod(task) && dt_is_no_disk(task)) dt_delete_with_files(task);
    }
    return 0;
}

int dt_pause_waiting() {
    DT_TASK_LIST* list = dt_list();
    // The mark means no waiting task is left, so there is nothing to pause.
    if (list->queue_exhausted) return 0;
    zs_list_node* head = &list->run_queue.head;
    for (zs_list_node* n = head->next; n != head;) {
        // Read before the stop, which may take the task out of the queue or, for a hidden one, be
        // followed by its deletion.
        zs_list_node* next = n->next;
        DT_TASK* task = node_task(n);
        n = next;
        if (task == nullptr || dt_get_state(task) != DT_STATE_WAITING) continue;
        dt_stop_task(task);
        if (dt_is_hidden_vod(task) && dt_is_no_disk(task)) dt_delete_with_files(task);
    }
    list->queue_exhausted = 1;
    return 0;
}

int dt_resume_saved_running() {
    const uint32_t* stored = dt_store_read_running_ids();
    if (stored != nullptr) {
        uint32_t ids[DT_STORE_RUNNING_IDS];
        // Copied first, because starting a task reads from the store again while the ids are still
        // being walked.
        memcpy(ids, stored, sizeof ids);
        for (uint32_t id : ids) {
            DT_TASK* task = id != 0 ? dt_find_task(id) : nullptr;
            // A task that cannot start now is left waiting by dt_start_task, so the scheduler
            // picks it up later.
            if (task != nullptr && task->record->task_id == id && dt_get_state(task) != DT_STATE_RUNNING &&
                dt_get_state(task) != DT_STATE_FINISHED)
                dt_start_task(task);
        }
    }
    dt_list()->resumed = 1;
    return 0;
}

// What happens depends on the state: a waiting task is stopped at once, a running one is left to
// the reap, and a finished one has its file closed. Tasks without disk use are then deleted, for
// running ones by the reap.
int dt_end_play_use(DT_TASK* task) {
    switch (dt_get_state(task)) {
    case DT_STATE_WAITING: dt_stop_task(task); break;
    case DT_STATE_RUNNING:
        task->stop_requested = 1;
        dt_request_reap();
        return 0;
    case DT_STATE_FINISHED:
        // On a finished task kernel_task_id is not a kernel task but the player's open file. It is
        // cleared with the flag so that the descriptor is not closed twice.
        if (task->kernel_task_id != 0 && dt_get_play_file_open()) {
            zs_close_file(static_cast<int>(task->kernel_task_id));
            task->kernel_task_id = 0;
            dt_set_play_file_open(0);
        }
        break;
    default: break;
    }
    if (dt_is_no_disk(task)) return dt_delete_with_files(task);
    return 0;
}

int dt_arm_auto_restart() {
    DT_TASK_LIST* list = dt_list();
    // The setting counts as off when absent. A counter that is already running is left as it is.
    if (list->restart_counter == 0 && em_settings_flag(DT_AUTO_RESTART_KEY, 0)) list->restart_counter = 1;
    return 0;
}

bool dt_is_restartable_failure(const DT_TASK* task) {
    if (dt_get_state(task) != DT_STATE_FAILED || dt_is_hidden_vod(task)) return false;
    uint32_t code = task->record->fail_code;
    // The signed test accepts codes with the top bit set, such as 0x80000001. A full disk, code
    // 112, does not qualify, so such a task is not retried by itself.
    if (code == kFailNetwork || code == kFailIdle || static_cast<int32_t>(code) < 0) return true;
    // A torrent's sub-file error would also qualify (15400), but the kernel
    // builds no torrent task, so no sub-file ever reports one.
    (void)kFailBtSubFile;
    return false;
}

// The order matters: files are removed while the record can still give path and name, the key
// tables and index are cleared while the keys can still be read, and the task is freed last. The
// pointer is invalid afterwards.
int dt_delete_task(DT_TASK* task, int with_files) {
    // The table must not keep pointing at a freed task.
    if (holds_slot(task)) end_kernel_task(task);
    if (task->record->task_id == dt_get_play_task()) dt_set_play_task(0);
    if (with_files) delete_files(task);
    uint32_t state = dt_get_state(task);
    // Finished and recycled tasks are not in the run queue, so only the others are removed from
    // it.
    if (state != DT_STATE_FINISHED && state != DT_STATE_RECYCLED) dt_queue_remove(task);
    if (dt_is_cid_url_task(task) && state == DT_STATE_WAITING && dt_list()->cid_url_waiting > 0)
        --dt_list()->cid_url_waiting;
    dt_key_remove_by_kind(task);
    if (task->record->file_key != 0) dt_file_key_remove(task);
    dt_unindex_task(task);
    dt_store_mark_deleted(task);
    free_bt_progress(task);
    return dt_free_task(task);
}

int dt_delete_with_files(DT_TASK* task) { return dt_delete_task(task, 1); }

// Each round looks for one task, deletes it and walks the tree from the start, since the deletion
// changes the tree. Without all, the oldest goes first and the last candidate is kept: of three,
// two are deleted. With all, the first candidate found will do, until none is left.
int dt_purge_hidden_vod(int all) {
    DT_TASK_LIST* list = dt_list();
    if (list->hidden_count == 0) return 0;
    uint32_t now = now_seconds();
    for (;;) {
        DT_TASK* earliest = nullptr;
        uint32_t candidates = 0;
        zs_rbtree_node* end = &list->ids.tree.sentinel;
        for (zs_rbtree_node* n = end->left; n != end; n = zs_iterator_next(&list->ids.tree, n)) {
            auto* task = static_cast<DT_TASK*>(static_cast<zs_pair*>(n->data)->value);
            if (!is_purge_candidate(task, now)) continue;
            ++candidates;
            if (earliest == nullptr || task->record->start_time < earliest->record->start_time) earliest = task;
            if (all) break;
        }
        if (earliest == nullptr || (!all && candidates <= 1)) return 0;
        dt_delete_with_files(earliest);
    }
}

int dt_set_vod_cache_path(const char* dir) {
    if (dir == nullptr || dir[0] == '\0') return DXE_ERR_BAD_PATH;
    // Tested before the setting is stored, so a directory that cannot be written never replaces
    // the earlier one.
    int result = zs_test_dir_writable(dir);
    if (result != 0) return result;
    // Hidden tasks are purged with their files from the cache directory:
    // it must not be the user's download folder.
    char downloads[DXE_SETTING_VALUE_SIZE] = "";
    em_settings_get_str(DT_DOWNLOAD_PATH_KEY, downloads);
    if (downloads[0] != '\0' && same_dir(downloads, dir)) return DXE_ERR_BAD_PATH;
    return em_settings_set_str(DT_VOD_CACHE_KEY, dir);
}

const char* dt_get_vod_cache_path() {
    g_vod_dir[0] = '\0';
    em_settings_get_str(DT_VOD_CACHE_KEY, g_vod_dir);
    return g_vod_dir[0] != '\0' ? g_vod_dir : nullptr;
}

// Points the hidden tasks at the current cache directory and brings their keys in line with it. A
// task that fails does not stop the others, and the first error is returned.
int dt_move_vod_tasks() {
    const char* stored = dt_get_vod_cache_path();
    if (stored == nullptr) return 0;
    char dir[DT_MAX_DIR_LENGTH + 1];
    snprintf(dir, sizeof dir, "%s", stored);
    DT_TASK_LIST* list = dt_list();
    // The cache directory is never emptied here: it may be a folder the user
    // keeps other files in, so an empty list only makes sure it exists.
    if (dt_task_count() == 0) return zs_ensure_dir(dir);
    char cloud_prefix[DXE_URL_MAX];
    uint32_t prefix_length = dt_cloud_download_prefix(cloud_prefix, sizeof cloud_prefix);
    int first_error = 0;
    zs_rbtree_node* end = &list->ids.tree.sentinel;
    for (zs_rbtree_node* n = end->left; n != end; n = zs_iterator_next(&list->ids.tree, n)) {
        auto* task = static_cast<DT_TASK*>(static_cast<zs_pair*>(n->data)->value);
        // Only VOD tasks live in the cache directory; a download's record
        // keeps pointing at its file in the download folder.
        if (task->record->task_id <= DT_HIDDEN_ID_BASE) continue;
        const char* path = dt_get_path(task);
        if (path == nullptr || strcasecmp(path, dir) == 0) continue;
        const char* stored_name = dt_get_name(task);
        char name[DT_MAX_NAME_LENGTH + 1];
        snprintf(name, sizeof name, "%s", stored_name != nullptr ? stored_name : "");
        uint32_t file_key = 0;
        int result = dt_file_key(dir, len(dir), name, len(name), &file_key);
        // The key is built from directory and name. Finding the task's own key is no conflict,
        // only another task's key means that the name is taken.
        if (result == 0 && file_key != task->record->file_key && dt_file_key_exists(file_key))
            result = DT_ERR_NAME_TAKEN;
        if (result != 0) {
            if (first_error == 0) first_error = result;
            continue;
        }
        // Removed while the record still has the old key, then added under the new one. Changing
        // the field first would leave the old entry behind.
        if (task->record->file_key != 0) dt_file_key_remove(task);
        task->record->file_key = file_key;
        dt_file_key_add(task);
        if (dt_task_kind(task) == DT_KIND_URL && prefix_length != 0) {
            const char* url = dt_record_is_resident(task->record)
                                  ? reinterpret_cast<const DT_RESIDENT_RECORD*>(task->record)->url
                                  : dt_store_read_url(task);
            uint8_t key[DT_KEY_SIZE];
            // Only a URL that starts with the cloud prefix can need a new identity key, and it is
            // replaced only when it differs. As with the file key, the entry is removed under the
            // old value first.
            if (url != nullptr && strncmp(url, cloud_prefix, prefix_length) == 0 &&
                dt_url_identity_key(url, len(url), key) == 0 && memcmp(key, task->record->identity_key, DT_KEY_SIZE)) {
                dt_key_remove_by_kind(task);
                memcpy(task->record->identity_key, key, DT_KEY_SIZE);
                dt_key_add_by_kind(task);
            }
        }
        if (dt_task_kind(task) != DT_KIND_BT) result = dt_store_replace_path(task, dir, len(dir));
        if (result != 0 && first_error == 0) first_error = result;
    }
    return first_error;
}
