// The task list's life in the engine, its step and its request handlers.
#include "manager/em_tasks.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "manager/em_engine.h"
#include "manager/em_kernel_bridge.h"
#include "manager/em_network.h"
#include "manager/em_running.h"
#include "manager/em_scheduler.h"
#include "manager/em_settings.h"
#include "manager/em_thread.h"
#include "manager/links/dxe_torrent.h"
#include "manager/tasks/dt_task_create.h"
#include "manager/tasks/dt_task_extra.h"
#include "manager/tasks/dt_task_list.h"
#include "manager/tasks/dt_task_store.h"
#include "platform/zs_codec.h"
#include "platform/zs_debug_log.h"
#include "platform/zs_file.h"
#include "platform/zs_id.h"
#include "platform/zs_memory.h"
#include "platform/zs_thread.h"
#include "platform/zs_url.h"

namespace {

// Both are read by callers' threads waiting for the load (em_tasks_loading).
std::atomic<bool> g_ready;   // the list is initialised
std::atomic<bool> g_loaded;  // the loader was started once
// Read and written through loading() and set_loading(), whose acquire and release pairing makes
// the list the loader filled visible to a thread that sees the flag at 0.
volatile int32_t g_loading;  // the loader fills the list: handlers keep away
// Keeps em_tasks_run_step from being entered again by something the step itself calls.
bool g_in_step;            // a step runs
uint32_t g_kick_id;        // the pending kick's timer
// Stays true after the loader has finished by itself, because an ended thread still has to be
// joined, either by the next step or by stop_loader.
bool g_loader_started;     // g_loader is a thread to join
zs_thread_id g_loader;
bool g_vod_move_pending;   // the VOD cache directory changed while the list loaded
uint32_t g_max_running_pending;  // a running limit set while the list loaded (0: none)

// The one create accepted while the list loads, with copies of its texts.
struct pending_create {
    DXE_CREATE_TASK req;
    std::string dir, name, url, ref_url, torrent, cid, gcid, extra;
    std::vector<uint32_t> indexes;
    uint32_t id;  // the provisional id the caller holds
};
// At most one, owned here: carry_out_pending deletes it after use, and drop_pending discards it at
// a stop.
pending_create* g_pending;

bool loading() { return __atomic_load_n(&g_loading, __ATOMIC_ACQUIRE) != 0; }
void set_loading(int on) { __atomic_store_n(&g_loading, on, __ATOMIC_RELEASE); }

bool complete(const DT_TASK* task) { return dt_is_complete(task); }

// Clears the id before the step runs, so a change made during the step can ask for a further one.
// Any result other than EM_RESULT_TIMER clears the id without a step, and a message with another
// id is ignored.
int kicked(zs_device_op*, int result, int, uint32_t, uint32_t msg_id) {
    if (msg_id != g_kick_id) return 0;
    g_kick_id = 0;
    if (result == EM_RESULT_TIMER) em_tasks_run_step();
    return 0;
}

// Another step at once, after a change of a task.
void kick() {
    // Kicks merge: while a timer is pending its id is non-zero and further calls do nothing, so
    // three changes before the timer fires give one step. The step runs from the timer's callback
    // and not inside the handler that changed the task.
    if (g_kick_id == 0) em_start_timer(kicked, 1, 0, 0, nullptr, &g_kick_id);
}

// Besides finding the task, requires that its record carries the very id asked for. Hidden VOD
// tasks can pass as well, which is why em_task_stop and em_task_delete test for them after the
// lookup.
DT_TASK* visible_task(uint32_t id) {
    DT_TASK* task = dt_find_task(id);
    return task != nullptr && task->record->task_id == id ? task : nullptr;
}

// Common part of resume, start and run: a complete task is finished.
int finish_complete(DT_TASK* task) {
    // Leaves the run queue before the state changes, so dt_start_next_task is not offered a task
    // that has nothing left to download.
    dt_queue_remove(task);
    dt_set_state(task, DT_STATE_FINISHED);
    kick();
    return 0;
}

// The task's URL from its resident record or from the store.
const char* dt_record_url(const DT_TASK* task) {
    // A resident record holds its URL in memory. For others a url_length of 0 means there is none,
    // and the result is null without a read of the store, so callers must test it.
    if (dt_record_is_resident(task->record)) return reinterpret_cast<const DT_RESIDENT_RECORD*>(task->record)->url;
    return task->record->url_length != 0 ? dt_store_read_url(task) : nullptr;
}

bool restartable_state(uint32_t state) { return state == DT_STATE_PAUSED || state == DT_STATE_FAILED; }

// The directory and the disk are checked before the state is touched, so after an error the task
// is still in its old state and can be tried again.
int set_waiting(DT_TASK* task) {
    const char* dir = dt_get_path(task);
    int result = dir != nullptr ? em_task_check_disk(task, dir) : DXE_ERR_BAD_PATH;
    if (result != 0) return result;
    dt_set_state(task, DT_STATE_WAITING);
    if (dt_is_cid_url_task(task)) dt_count_cid_url_resume();
    return 0;
}

// Copies every text of req into the pending record, so the caller's buffers may go.
pending_create* copy_request(const DXE_CREATE_TASK* req) {
    // The request's pointers are redirected into strings that live in the same heap object. It
    // must therefore be passed on by pointer only: a copied or moved pending_create would have a
    // req that still points into the old one.
    auto* p = new pending_create();
    p->req = *req;
    // A null text stays null in the copy, so later checks can still tell a missing field from an
    // empty one. Strings built here are also terminated, whatever the caller's buffer looked like.
    auto text = [](std::string& into, const char* from, uint32_t length, const char** field) {
        if (from == nullptr) return;
        into.assign(from, length);
        *field = into.c_str();
    };
    text(p->dir, req->dir, req->dir_len, &p->req.dir);
    text(p->name, req->name, req->name_len, &p->req.name);
    text(p->url, req->url, req->url_len, &p->req.url);
    text(p->ref_url, req->ref_url, req->ref_len, &p->req.ref_url);
    text(p->torrent, req->torrent, req->torrent_len, &p->req.torrent);
    // The two ids come without a length field, so it is measured here, reading no further than
    // DXE_HEX_ID_LEN characters.
    text(p->cid, req->cid, req->cid != nullptr ? static_cast<uint32_t>(strnlen(req->cid, DXE_HEX_ID_LEN)) : 0,
         &p->req.cid);
    text(p->gcid, req->gcid, req->gcid != nullptr ? static_cast<uint32_t>(strnlen(req->gcid, DXE_HEX_ID_LEN)) : 0,
         &p->req.gcid);
    if (req->extra != nullptr) {
        // Copied by length, not as text: the block may contain zero bytes.
        p->extra.assign(static_cast<const char*>(req->extra), req->extra_len);
        p->req.extra = p->extra.data();
    }
    if (req->file_index != nullptr && req->file_index_count != 0) {
        p->indexes.assign(req->file_index, req->file_index + req->file_index_count);
        p->req.file_index = p->indexes.data();
    }
    // A create accepted here is for a visible task; create_now clears the field in the same way.
    p->req.play_only = 0;
    return p;
}

void drop_pending() {
    delete g_pending;
    g_pending = nullptr;
}

// The checks a create made while loading passes before it is accepted.
int check_pending(pending_create* p) {
    // Only the request, the settings and the file system are consulted here. A clash with an
    // existing task can't be seen until the list is loaded, so that error comes later, from
    // carry_out_pending.
    DXE_CREATE_TASK* req = &p->req;
    if (req->type == DXE_TASK_TORRENT) {
        if (req->torrent == nullptr || req->torrent_len == 0 || req->torrent_len > 1015) return DXE_ERR_BAD_TORRENT;
        DXE_TORRENT_INFO* torrent = nullptr;
        uint32_t mode = static_cast<uint32_t>(em_settings_int(DT_ENCODING_KEY, 2));
        if (dxe_torrent_open(req->torrent, mode, &torrent) != 0 || torrent == nullptr) return DXE_ERR_BAD_TORRENT;
        // Read before the close, as the torrent structure is not to be used after it.
        uint32_t files = torrent->file_count;
        dxe_torrent_close(torrent);
        if (files == 0) return DXE_ERR_BAD_TORRENT;
        uint16_t* selection = nullptr;
        uint32_t count = 0;
        // A trial run of the file selection: only its verdict counts. The resulting array is freed
        // at once, and create_now has the selection built again.
        int result = dt_select_bt_files(req->file_index, req->file_index_count, files, &selection, &count);
        if (selection != nullptr) zs_free(selection);
        if (result != 0) return result;
    } else {
        uint8_t key[DT_KEY_SIZE];
        bool by_url = req->type == DXE_TASK_URL || req->type == DXE_TASK_LINK || req->type == DXE_TASK_CID_URL;
        if (by_url && (req->url == nullptr || req->url_len == 0 || req->url_len >= DXE_URL_MAX)) return DXE_ERR_BAD_URL;
        // This type can't be accepted on its key alone: it also needs a valid cid and a size other
        // than 0, since no URL is required of it.
        if (req->type == DXE_TASK_GCID) {
            if (req->cid == nullptr || dt_cid_identity_key(req->cid, key) != 0) return DXE_ERR_BAD_CID;
            if (req->file_size == 0) return DXE_ERR_UNKNOWN_SIZE;
        }
        // The key's computation may rewrite the URL; the copy is ours.
        std::string url = p->url;
        // Only the result matters, the key is thrown away. The probe differs from the request in
        // its URL pointer alone, so the pending request keeps its text unchanged for the real
        // create.
        DXE_CREATE_TASK probe = *req;
        probe.url = url.c_str();
        int result = dt_make_identity_key(&probe, key);
        if (result != 0) return result;
    }
    // An empty directory is accepted, because create_now then puts in the download folder from the
    // settings. A given one must exist already.
    if (req->dir != nullptr && req->dir_len != 0) {
        if (req->dir_len > 511 || zs_dir_exists(req->dir) != 1) return DXE_ERR_BAD_PATH;
    }
    // A name of 503 bytes passes and one of 504 is refused. Without a name only the URL, torrent,
    // link and CID-URL types go through.
    if (req->name != nullptr && req->name_len != 0) {
        if (req->name_len > 503) return DXE_ERR_BAD_NAME;
    } else if (req->type != DXE_TASK_URL && req->type != DXE_TASK_TORRENT && req->type != DXE_TASK_LINK &&
               req->type != DXE_TASK_CID_URL) {
        return DXE_ERR_BAD_NAME;
    }
    return 0;
}

// The last task number when the loader started: a create made during the
// load takes the next one without touching the list or the store.
uint32_t g_last_number_at_load;

int create_pending(const DXE_CREATE_TASK* req, uint32_t* out_id) {
    // There is a single slot: a second create during the load is refused with the same code as the
    // other handlers.
    if (g_pending != nullptr) return DXE_ERR_LOADING;
    pending_create* p = copy_request(req);
    int result = check_pending(p);
    if (result != 0) {
        delete p;
        return result;
    }
    // With a last number of 41 the caller is told 42. A number that would reach DT_HIDDEN_ID_BASE
    // wraps to 1, which keeps provisional ids out of the hidden range.
    p->id = g_last_number_at_load + 1;
    if (p->id > DT_HIDDEN_ID_BASE - 1) p->id = 1;
    g_pending = p;
    *out_id = p->id;
    return 0;
}

int create_now(const DXE_CREATE_TASK* req, uint32_t given_id, uint32_t* out_id);

// Carries out the create accepted during the load, now that the list is
// there. Its caller holds the id already, so a failure is told to the
// host's task notifier as a failed task with the code.
void carry_out_pending() {
    // Safe to call at any point on the manager thread: it does nothing without a pending create or
    // while the list is being filled.
    if (g_pending == nullptr || loading()) return;
    pending_create* p = g_pending;
    // The slot is emptied before the work starts, so a handler entered from the notifier below
    // can't carry out the same create twice.
    g_pending = nullptr;
    DT_TASK_LIST* list = dt_list();
    // Raises the counter to the number already given away, so the next new task does not receive
    // it too. A counter that is already higher is left alone.
    if (list->last_number < p->id) list->last_number = p->id;
    uint32_t id = p->id;
    // The stored list may turn out to contain the provisional id, for instance after a wrap to 1.
    // The create is then refused instead of giving two tasks one id.
    int result = dt_find_task(p->id) != nullptr ? DXE_ERR_TASK_EXIST : create_now(&p->req, p->id, &id);
    if (result != 0) {
        zs_debug_log("task %u, created while loading, failed: %d", p->id, result);
        DXE_TASK_INFO info = {};
        info.task_id = p->id;
        info.state = DT_STATE_FAILED;
        info.type = p->req.type;
        info.fail_code = static_cast<uint32_t>(result);
        em_task_notify(p->id, &info);
    }
    delete p;
}

// Every handler that works on the list: 102403 while it loads.
int list_ready() {
    // A result of 0 also means that the pending create has been dealt with. A caller that uses its
    // provisional id in the first call after the load thus finds the task, provided the create
    // succeeded.
    if (!g_ready || !g_loaded || loading()) return DXE_ERR_LOADING;
    carry_out_pending();
    return 0;
}

void move_vod_if_pending() {
    if (!g_vod_move_pending) return;
    // Cleared before the move, so one change of directory leads to one attempt; its result is not
    // passed on from here.
    g_vod_move_pending = false;
    dt_move_vod_tasks();
}

// The disk reserve in the work directory: 1 MiB of zeros whose only use is
// its length, given back when the volume is full. A shorter one is grown;
// none is made on a nearly full volume.
void create_disk_reserve(const char* work_dir) {
    if (work_dir == nullptr) return;
    // On a volume this full the next start would only delete it again.
    uint64_t free_kb = 0;
    // The limit is the minimum plus the reserve's own size in KB: a reserve of 1 MiB adds 1024.
    // After making it, the volume still has more than EM_RESERVE_MIN_KB free. If the free space
    // can't be read, no reserve is made.
    if (em_get_free_disk_kb(work_dir, &free_kb) != 0 || free_kb <= EM_RESERVE_MIN_KB + EM_RESERVE_SIZE / 1024) return;
    std::string path = std::string(work_dir) + "/" + EM_RESERVE_FILE;
    int fd = 0;
    if (zs_open_file(path.c_str(), ZS_OPEN_CREATE | ZS_OPEN_RDWR, &fd) != 0) return;
    uint64_t size = 0;
    // Only a file that is too short is enlarged; one of full length keeps its contents and size.
    if (zs_filesize(fd, &size) == 0 && size < EM_RESERVE_SIZE) zs_enlarge_file(fd, EM_RESERVE_SIZE, &size);
    zs_close_file(fd);
}

void* loader_main(void*) {
    zs_ignore_sigpipe();
    dt_load();
    // stop_loader lowers the flag while the load runs, so finding it already down here means the
    // load was broken off. This has to be read before the next line clears the flag in the normal
    // case.
    bool stopped = !loading();
    set_loading(0);
    // The reserve is made on this thread, after the list: the manager does not wait for it.
    if (!stopped) create_disk_reserve(em_engine_work_dir());
    return nullptr;
}

void stop_loader() {
    // The load is told to end first and the thread joined afterwards. When this returns no loader
    // thread is working on the list, which em_tasks_uninit relies on before it takes the list
    // apart.
    if (loading()) {
        dt_stop_load();
        set_loading(0);
    }
    if (g_loader_started) {
        zs_join_thread(g_loader);
        g_loader_started = false;
    }
}

}  // namespace

int em_tasks_init() {
    int result = dt_create_pools();
    if (result != 0) return result;
    DT_LIST_OPTIONS options = {};
    options.work_dir = em_engine_work_dir();
    options.max_cache_num = static_cast<uint32_t>(em_settings_int("download_task.max_cache_num", 8));
    options.max_running = static_cast<uint32_t>(em_settings_int("system.max_running_tasks", 3));
    // A value out of range falls back to 3 and is not clamped to the nearest bound: 0 becomes 3,
    // and so does DT_RUNNING_SLOTS + 1.
    if (options.max_running < 1 || options.max_running > DT_RUNNING_SLOTS) options.max_running = 3;
    options.task_auto_start = em_settings_flag("system.task_auto_start", 0);
    em_settings_set_int("system.download_piece_size", 0);
    em_settings_set_str(DT_VOD_CACHE_KEY, "");
    em_settings_set_int("system.vod_cache_size", 0);
    em_settings_set_int("system.vod_buffer_size", 0);
    em_settings_set_int("system.vod_buffer_time", 0);
    // The pools must exist before this call. If it fails they are destroyed again and g_ready
    // stays false, so the other functions refuse to work.
    result = dt_init(&options);
    if (result != 0) {
        dt_destroy_pools();
        return result;
    }
    dt_running_reset();
    em_set_task_notify(nullptr);
    g_ready = true;
    // The list is initialised but not yet loaded: until em_tasks_load is called handlers answer
    // DXE_ERR_LOADING, and a create goes to the pending slot.
    g_loaded = false;
    set_loading(0);
    g_in_step = false;
    g_kick_id = 0;
    g_loader_started = false;
    g_vod_move_pending = false;
    g_max_running_pending = 0;
    g_last_number_at_load = dt_list()->last_number;
    return 0;
}

void em_tasks_uninit() {
    if (!g_ready) return;
    // The order matters: no kick may fire into a list being taken down, the loader must be gone
    // before dt_uninit, and the pools go last because the list's memory comes from them. A create
    // still pending is discarded without a notification.
    if (g_kick_id != 0) em_cancel_timer(g_kick_id);
    g_kick_id = 0;
    stop_loader();
    drop_pending();
    dt_uninit();
    dt_destroy_pools();
    g_ready = false;
}

void em_tasks_load() {
    // Later calls return here, so the load is started once for each em_tasks_init.
    if (!g_ready || g_loaded) return;
    g_loaded = true;
    // Taken while this thread still has the list to itself; create_pending uses this number and
    // never reads the list during the load.
    g_last_number_at_load = dt_list()->last_number;
    dt_store_close(1);
    // The flag is up before the thread runs: no handler slips in between.
    set_loading(1);
    if (zs_create_thread(loader_main, 0, nullptr, &g_loader) == 0) {
        zs_name_thread(g_loader, "em_loader");
        g_loader_started = true;
    } else {
        loader_main(nullptr);  // no thread: the manager loads the list itself
    }
}

void em_tasks_run_step() {
    // A step that can't run is dropped, not queued. Whatever is waiting stays in its pending
    // variable for the next step.
    if (!g_ready || !g_loaded || loading() || g_in_step) return;
    g_in_step = true;
    // The load is over at this point, so the finished thread is collected here, once.
    if (g_loader_started) {
        zs_join_thread(g_loader);
        g_loader_started = false;
    }
    // Work put off during the load comes before the normal step: the VOD directory, the accepted
    // create, then the running limit. The scheduling below therefore already sees the new task and
    // the new limit.
    move_vod_if_pending();
    carry_out_pending();
    if (g_max_running_pending != 0) {
        dt_set_max_running(g_max_running_pending);
        g_max_running_pending = 0;
    }
    DT_TASK_LIST* list = dt_list();
    // Running tasks are refreshed first and ended ones reaped next, so the places they free can be
    // filled by dt_start_next_task in the same step.
    dt_refresh_running();
    dt_reap_tasks();
    if (em_net_is_ready(0)) {
        // Tasks that ran before the last stop are resumed ahead of the next queued one, and only
        // with automatic start switched on.
        if (list->task_auto_start && !list->resumed) dt_resume_saved_running();
        dt_set_notify_all(1);
        dt_start_next_task();
    }
    // Saved after tasks were reaped and started, so the stored ids and queue describe the state
    // this step leaves behind.
    dt_save_running_ids(em_kernel_running_flag(), 0);
    dt_save_run_queue();
    dt_save_and_notify();
    dt_store_close(0);
    // Tests the same two idle conditions that em_tasks_compact refuses on. It is the step's last
    // work because the compaction replaces the list, and the list pointer taken above is not used
    // after it.
    if (dt_running_count() == 0 && !dt_get_play_file_open() && dt_store_wants_compaction()) em_tasks_compact();
    g_in_step = false;
}

int em_tasks_compact() {
    if (!g_ready || !g_loaded || loading()) return DXE_ERR_LOADING;
    if (dt_running_count() != 0 || dt_get_play_file_open()) return DXE_ERR_WRONG_STATE;
    // A create still waiting is made now, so that it is saved and comes back with the reload.
    carry_out_pending();
    // Everything is saved as at a stop, the list let go, the store rewritten
    // and read back on this thread (a failed rewrite leaves it as it was).
    dt_save_last_id();
    dt_save_running_ids(1, 0);
    dt_save_run_queue();
    int saved = dt_save_and_notify();
    if (saved != 0) return saved;  // what is not saved is not given up
    dt_store_close(1);
    // From here on every DT_TASK pointer taken earlier is dead. Callers must look their tasks up
    // again by id after a compaction.
    dt_free_all_tasks();
    // While the list is empty and being read again the engine reports itself as loading, so
    // handlers refuse instead of finding no tasks.
    set_loading(1);
    int result = dt_store_compact();
    dt_store_close(1);
    // Runs whether or not the rewrite succeeded, since the list was let go above and must be
    // filled again either way. The rewrite's result is what the caller gets.
    dt_load();
    set_loading(0);
    dt_store_close(1);
    return result;
}

void em_tasks_kick() { kick(); }

int em_tasks_move_vod() {
    if (!g_ready) return DXE_ERR_LOADING;
    // Returning 0 here means the move is noted, not done; the first step or resume after the load
    // performs it.
    if (!g_loaded || loading()) {
        g_vod_move_pending = true;
        return 0;
    }
    g_vod_move_pending = false;
    return dt_move_vod_tasks();
}

void em_tasks_stop_all(int notify_all_off) {
    if (!g_ready) return;
    stop_loader();
    drop_pending();
    // Without a load there are no stored tasks in memory, so there is nothing to save or to stop.
    if (!g_loaded) return;
    // The running ids are saved before the tasks are stopped. Afterwards none would be running,
    // and em_tasks_restart_saved would have nothing to bring back.
    dt_save_running_ids(1, 1);
    dt_save_run_queue();
    dt_stop_all_running();
    if (notify_all_off) dt_set_notify_all(0);
    dt_save_and_notify();
}

int em_tasks_restart_saved() {
    if (!g_ready || !g_loaded || loading()) return DXE_ERR_LOADING;
    dt_resume_saved_running();
    return dt_save_and_notify();
}

void em_tasks_pause_all_waiting() {
    if (g_ready && g_loaded && !loading()) dt_pause_waiting();
}

void em_tasks_set_max_running(uint32_t count) {
    if (!g_ready) return;
    // The loader still fills the list and its run queue: the limit waits for
    // the first step after the load.
    if (loading()) {
        // 0 means that no limit is waiting, and a count outside the valid range is dropped here.
        // Of several valid calls during the load the last one counts.
        if (count >= 1 && count <= DT_RUNNING_SLOTS) g_max_running_pending = count;
        return;
    }
    dt_set_max_running(count);
}

int em_task_create(const DXE_CREATE_TASK* req, uint32_t* out_id) {
    if (!g_ready) return DXE_ERR_LOADING;
    // Once the list is there, an earlier accepted create is carried out before this one. Its
    // number is then taken in the list before a new one is handed out.
    int result = !g_loaded || loading() ? create_pending(req, out_id) : (carry_out_pending(), create_now(req, 0, out_id));
    // Judged by the caller's request: a task created paused does not ask for the network.
    if (result == 0 && !req->create_paused) em_net_is_ready(1);
    return result;
}

int em_task_create_hidden(const DXE_CREATE_TASK* req, uint32_t* out_id) {
    if (int busy = list_ready()) return busy;
    DT_TASK_RECORD* resident = nullptr;
    uint32_t existing = 0;
    int result = dt_build_resident(req, &resident, &existing);
    // The id is handed out together with the error, so the caller can go on with the task that
    // already has this source.
    if (result == DXE_ERR_TASK_EXIST) *out_id = existing;
    if (result != 0) return result;
    DT_TASK* task = nullptr;
    result = dt_create_task(resident, 0, 1, 0, &task);
    if (result != 0) return result;
    *out_id = task->record->task_id;
    kick();
    return 0;
}

namespace {

// A given_id of 0 leaves the number to the list; carry_out_pending passes the id its caller
// already holds.
int create_now(const DXE_CREATE_TASK* req, uint32_t given_id, uint32_t* out_id) {
    DXE_CREATE_TASK create = *req;
    create.play_only = 0;
    // Without a directory the task goes to the download folder of dxe.cfg
    // (the kernel's settings table does not hold it).
    char downloads[DXE_SETTING_VALUE_SIZE] = "";
    // The buffer is declared outside this block because create.dir points into it until
    // dt_build_resident has run. If the setting is empty too, the request goes on without a
    // directory.
    if (create.dir == nullptr || create.dir_len == 0) {
        em_settings_get_str(DT_DOWNLOAD_PATH_KEY, downloads);
        if (downloads[0] != '\0') {
            create.dir = downloads;
            create.dir_len = static_cast<uint32_t>(strlen(downloads));
        }
    }
    DT_TASK_RECORD* resident = nullptr;
    uint32_t existing = 0;
    int result = dt_build_resident(&create, &resident, &existing);
    if (result == DXE_ERR_TASK_EXIST) {
        *out_id = existing;
        // A hidden VOD task of the same file becomes the visible task asked for.
        DT_TASK* hidden = dt_find_task(existing);
        // An existing task that is not a hidden VOD one, or that can't be made visible, leaves the
        // plain error with its id in out_id.
        if (hidden == nullptr || !dt_is_hidden_vod(hidden) || dt_set_vod_visible(existing, 1, DT_EXTRA_NEVER) != 0)
            return DXE_ERR_TASK_EXIST;
        uint32_t state = dt_get_state(hidden);
        // A paused one is put in line to download. A running one goes on undisturbed and is only
        // taken out of the count of play downloads.
        if (state == DT_STATE_PAUSED) dt_set_state(hidden, DT_STATE_WAITING);
        if (state == DT_STATE_RUNNING) dt_play_count_dec();
        kick();
        return 0;
    }
    if (result != 0) return result;
    DT_TASK* task = nullptr;
    result = dt_create_task(resident, given_id, 0, create.create_paused ? 1 : 0, &task);
    if (result != 0) return result;
    *out_id = task->record->task_id;
    kick();
    return 0;
}

}  // namespace

int em_task_stop(uint32_t id) {
    if (int busy = list_ready()) return busy;
    DT_TASK* task = visible_task(id);
    if (task == nullptr) return DXE_ERR_NO_SUCH_TASK;
    // For a hidden task a stop means that playing has ended, whatever its state, so it never gives
    // DXE_ERR_WRONG_STATE.
    if (dt_is_hidden_vod(task)) {
        dt_end_play_use(task);
        kick();
        return 0;
    }
    switch (dt_get_state(task)) {
    case DT_STATE_RUNNING:
        // A running task is only marked here and ends when it is reaped, so a result of 0 does not
        // mean it has stopped yet. A waiting task is stopped directly.
        task->stop_requested = 1;
        dt_request_reap();
        break;
    case DT_STATE_WAITING: dt_stop_task(task); break;
    default: return DXE_ERR_WRONG_STATE;
    }
    kick();
    return 0;
}

int em_task_resume(uint32_t id) {
    if (int busy = list_ready()) return busy;
    // Done before the path is read in set_waiting, so a hidden VOD task is checked and resumed in
    // its new directory.
    move_vod_if_pending();
    DT_TASK* task = visible_task(id);
    if (task == nullptr) return DXE_ERR_NO_SUCH_TASK;
    // Only paused and failed tasks pass. A task that already waits is refused here, while
    // em_task_start and em_task_run accept it.
    if (!restartable_state(dt_get_state(task))) return DXE_ERR_WRONG_STATE;
    if (complete(task)) return finish_complete(task);
    int result = set_waiting(task);
    if (result == 0) kick();
    return result;
}

int em_task_start(uint32_t id) {
    if (int busy = list_ready()) return busy;
    DT_TASK* task = visible_task(id);
    if (task == nullptr) return DXE_ERR_NO_SUCH_TASK;
    uint32_t state = dt_get_state(task);
    if (state != DT_STATE_WAITING && !restartable_state(state)) return DXE_ERR_WRONG_STATE;
    if (complete(task)) return finish_complete(task);
    // Remembered for em_task_info, which goes on reporting such a task as paused to callers that
    // ask with ex.
    if (state == DT_STATE_PAUSED && !dt_is_hidden_vod(task)) task->started_from_paused = 1;
    int result = set_waiting(task);
    if (result != 0) return result;
    // A task with an item-7 value is one the player waits for: it starts now.
    uint32_t item7 = 0;
    uint32_t length = sizeof item7;
    // The result of the immediate start is not returned: the task is already waiting, so the call
    // as a whole has succeeded.
    if (dt_extra_get_item(task, DT_EXTRA_ITEM_7, &item7, &length) == 0) em_task_start_for_play(task);
    kick();
    return 0;
}

int em_task_run(uint32_t id) {
    if (int busy = list_ready()) return busy;
    DT_TASK* task = visible_task(id);
    if (task == nullptr) return DXE_ERR_NO_SUCH_TASK;
    uint32_t state = dt_get_state(task);
    if (state != DT_STATE_WAITING && !restartable_state(state)) return DXE_ERR_WRONG_STATE;
    if (complete(task)) return finish_complete(task);
    // The same check as in set_waiting, but without moving the task to waiting: it is started
    // directly and not left to the scheduler.
    const char* dir = dt_get_path(task);
    int result = dir != nullptr ? em_task_check_disk(task, dir) : DXE_ERR_BAD_PATH;
    if (result != 0) return result;
    result = dt_start_task(task);
    kick();
    // A start that can't happen at the moment counts as success; the kick above has already asked
    // for another step.
    return result == DT_ERR_NOT_NOW ? 0 : result;
}

int em_task_delete(uint32_t id, int with_files) {
    if (int busy = list_ready()) return busy;
    DT_TASK* task = visible_task(id);
    if (task == nullptr) return DXE_ERR_NO_SUCH_TASK;
    uint32_t state = dt_get_state(task);
    if (state == DT_STATE_RUNNING) dt_stop_task(task);
    // For a finished task kernel_task_id holds the descriptor of the file the player reads, not a
    // kernel task. It is closed before the delete, and both the field and the flag are cleared so
    // it isn't closed twice.
    if (state == DT_STATE_FINISHED && task->kernel_task_id != 0 && dt_get_play_file_open()) {
        zs_close_file(static_cast<int>(task->kernel_task_id));
        task->kernel_task_id = 0;
        dt_set_play_file_open(0);
    }
    // A hidden VOD task loses its files whatever with_files says.
    int result = dt_is_hidden_vod(task) ? dt_delete_with_files(task) : dt_delete_task(task, with_files);
    kick();
    return result;
}

int em_task_info(uint32_t id, int ex, DXE_TASK_INFO* out) {
    if (int busy = list_ready()) return busy;
    DT_TASK* task = visible_task(id);
    if (task == nullptr) return DXE_ERR_NO_SUCH_TASK;
    // A player waits for the size before its first read.
    dt_refresh_file_size(task);
    int result = dt_fill_task_info(task, out);
    // These overrides build on each other: a complete task reads as finished even if its stored
    // state lags behind, and the paused mark then wins over that when ex is set. Hidden ids get an
    // empty name and path.
    if (complete(task)) out->state = DT_STATE_FINISHED;
    if (ex && task->started_from_paused) out->state = DT_STATE_PAUSED;
    if (id > DT_HIDDEN_ID_BASE) out->name[0] = out->path[0] = '\0';
    return result;
}

int em_task_ids_by_state(int state, uint32_t* ids, uint32_t* count) {
    if (int busy = list_ready()) return busy;
    return dt_list_ids_by_state(static_cast<uint32_t>(state), ids, count);
}

uint64_t em_task_pending_size() {
    uint64_t size = 0;
    // While the list loads the answer is 0, the same as when nothing is left to download.
    if (list_ready() == 0) dt_pending_download_size(&size);
    return size;
}

int em_tasks_loading() { return !g_ready || !g_loaded || loading() ? 1 : 0; }

int em_task_start_for_play(DT_TASK* task) {
    // Makes room by stopping the task that was started last, so those that have run longer keep
    // their places.
    if (dt_running_full()) dt_stop_newest_running();
    int result = dt_start_task(task);
    // Never returns 0: a successful start also gives DXE_ERR_VOD_PENDING, so callers must not take
    // a non-zero result for a failure. With any other error the play use is ended first.
    if (result == 0 || result == DXE_ERR_ALREADY_IN_STATE || result == DT_ERR_NOT_NOW) return DXE_ERR_VOD_PENDING;
    dt_end_play_use(task);
    return result;
}

int em_task_cid_hex(DT_TASK* task, char out[DXE_HEX_ID_LEN + 1]) {
    out[0] = '\0';
    const DT_TASK_RECORD* r = task->record;
    uint32_t kind = dt_task_kind(task);
    uint8_t cid[DT_KEY_SIZE];
    bool found = false;
    if ((kind == DT_KIND_URL || kind == DT_KIND_CID_GCID) && (r->flags & DT_FLAG_HAS_CID)) {
        const uint8_t* stored = dt_record_is_resident(r) ? reinterpret_cast<const DT_RESIDENT_RECORD*>(r)->cid
                                                         : dt_store_read_cid(task);
        // Copied at once, so the result does not depend on how long the store's buffer stays
        // valid.
        if (stored != nullptr) memcpy(cid, stored, DT_KEY_SIZE), found = true;
    } else if (kind == DT_KIND_CID || kind == DT_KIND_CID_URL) {
        memcpy(cid, r->identity_key, DT_KEY_SIZE);
        found = true;
    }
    // A task that runs may have learnt its id from its sources.
    if (!found && kind != DT_KIND_BT && dt_get_state(task) == DT_STATE_RUNNING && task->kernel_task_id != 0)
        found = em_dk_get_task_cid(task->kernel_task_id, cid) == 0 && zs_is_cid_valid(cid);
    // Two kinds of failure: a kind that can have a content id but whose id isn't known yet may
    // succeed later, while other kinds are refused as the wrong type.
    if (!found) {
        bool has_cid = kind == DT_KIND_URL || kind == DT_KIND_CID_GCID || kind == DT_KIND_CID || kind == DT_KIND_CID_URL;
        return has_cid ? DXE_ERR_BAD_CID : DXE_ERR_BAD_TASK_TYPE;
    }
    return zs_cid2hex(cid, out);
}

int em_task_get_url(uint32_t id, char out[DXE_URL_MAX]) {
    // Set before the first check, so every error leaves the caller with an empty string.
    out[0] = '\0';
    if (int busy = list_ready()) return busy;
    DT_TASK* task = visible_task(id);
    if (task == nullptr) return DXE_ERR_NO_SUCH_TASK;
    uint32_t type = dt_task_kind(task);
    if (type != DXE_TASK_URL && type != DXE_TASK_LINK && type != DXE_TASK_CID_URL) return DXE_ERR_BAD_TASK_TYPE;
    const char* url = dt_record_url(task);
    if (url == nullptr || url[0] == '\0') return DXE_ERR_BAD_URL;
    // At most DXE_URL_MAX - 1 characters are copied, which leaves room for the terminator.
    size_t length = strnlen(url, DXE_URL_MAX - 1);
    memcpy(out, url, length);
    out[length] = '\0';
    return 0;
}

int em_task_set_url(uint32_t id, const char* url) {
    if (int busy = list_ready()) return busy;
    DT_TASK* task = visible_task(id);
    if (task == nullptr) return DXE_ERR_NO_SUCH_TASK;
    if (dt_task_kind(task) != DXE_TASK_CID_URL) return DXE_ERR_BAD_TASK_TYPE;
    const char* current = dt_record_url(task);
    // Setting the same URL again succeeds without stopping a running task.
    if (current != nullptr && strcmp(current, url) == 0) return 0;
    // A running task still works with the old URL, so it is stopped before the record changes.
    if (dt_get_state(task) == DT_STATE_RUNNING) dt_stop_task(task);
    int result = dt_set_url(task, url, static_cast<uint32_t>(strlen(url)));
    if (result == 0) kick();
    return result;
}

namespace {

int find_by_url(uint32_t type, const char* url, uint32_t length, uint32_t* out_id) {
    uint8_t key[DT_KEY_SIZE];
    if (dt_url_identity_key(url, length, key) != 0) return DXE_ERR_BAD_LINK_HASH;
    // Only a result of exactly 1 is a hit; anything else is reported as not found.
    return dt_key_find_by_kind(type, key, out_id) == 1 ? 0 : DXE_ERR_TASK_NOT_FOUND;
}

}  // namespace

int em_task_id_by_key(const DXE_TASK_KEY* key, uint32_t* out_id) {
    if (int busy = list_ready()) return busy;
    switch (key->type) {
    case DXE_TASK_URL:
    case DXE_TASK_LINK: {
        if (key->url == nullptr || key->url_len == 0 || key->url_len >= DXE_URL_MAX) return DXE_ERR_BAD_URL;
        // "%7C" is "|" in the keys of the list.
        std::string url(key->url, key->url_len);
        // For example, "a%7Cb%7Cc" becomes "a|b|c". Each replacement shortens the text by two, so
        // the loop ends; a lower-case "%7c" is not touched.
        for (size_t at; (at = url.find("%7C")) != std::string::npos;) url.replace(at, 3, "|");
        int result = find_by_url(key->type, url.c_str(), static_cast<uint32_t>(url.size()), out_id);
        uint8_t gcid[DT_KEY_SIZE], cid[DT_KEY_SIZE];
        uint64_t size = 0;
        char name[DXE_URL_MAX];
        bool cid_url = key->type == DXE_TASK_URL && zs_parse_cid_url(url.c_str(), 0, gcid, cid, &size, name) == 0;
        // A second try for cid URLs only: a search for one ending in "clip.flv" that finds nothing
        // is repeated with "clip.mp4". It does not work the other way round.
        if (result == DXE_ERR_TASK_NOT_FOUND && cid_url && url.size() > 4 &&
            url.compare(url.size() - 3, 3, "flv") == 0) {
            url.replace(url.size() - 3, 3, "mp4");
            result = find_by_url(key->type, url.c_str(), static_cast<uint32_t>(url.size()), out_id);
        }
        return result;
    }
    case DXE_TASK_TORRENT:
    case DXE_TASK_CID:
    case DXE_TASK_GCID:
    case DXE_TASK_CID_URL: {
        char hex[DXE_HEX_ID_LEN + 1];
        // The id is copied with a fixed length and terminated here, so the key need not carry a
        // terminator of its own.
        memcpy(hex, key->cid, DXE_HEX_ID_LEN);
        hex[DXE_HEX_ID_LEN] = '\0';
        uint8_t id_key[DT_KEY_SIZE];
        if (dt_cid_identity_key(hex, id_key) != 0) return DXE_ERR_BAD_LINK_HASH;
        return dt_key_find_by_kind(key->type, id_key, out_id) == 1 ? 0 : DXE_ERR_TASK_NOT_FOUND;
    }
    default: return DXE_ERR_BAD_TASK_TYPE;
    }
}

int em_task_add_source(uint32_t id, const char* url, uint32_t length) {
    if (int busy = list_ready()) return busy;
    DT_TASK* task = visible_task(id);
    if (task == nullptr) return DXE_ERR_NO_SUCH_TASK;
    uint32_t kind = dt_task_kind(task);
    if (kind == DXE_TASK_LOCAL || kind == DXE_TASK_TORRENT) return DXE_ERR_BAD_TASK_TYPE;
    // A server source item: its 40-byte record (kind, file index -1, the
    // URL's length at 16, no referrer or cookie), then the URL.
    std::vector<uint8_t> value(DT_EXTRA_RESOURCE_SIZE + length);
    uint8_t* cursor = value.data();
    // Counts the record alone, without the URL behind it, so the words written below stay within
    // the first part of the item.
    int32_t room = DT_EXTRA_RESOURCE_SIZE;
    int32_t words[DT_EXTRA_RESOURCE_SIZE / 4] = {};
    // The offsets are in bytes, hence the division by 4: the URL length at offset 16 is word 4.
    // Words not set here stay 0. A URL of 30 bytes gives an item of 40 + 30 = 70.
    words[DT_SOURCE_KIND / 4] = DK_TASK_RES_SERVER;
    words[DT_SOURCE_FILE_INDEX / 4] = -1;
    words[DT_SOURCE_URL_LENGTH / 4] = static_cast<int32_t>(length);
    for (int32_t word : words) zs_set_int32(&cursor, &room, word);
    memcpy(value.data() + DT_EXTRA_RESOURCE_SIZE, url, length);
    // Stored first: if this fails, the running kernel task isn't given the source either, so it
    // never uses one that the next start would not know.
    int result = dt_extra_set_item(task, DT_EXTRA_SOURCE, value.data(), static_cast<uint32_t>(value.size()));
    if (result != 0) return result;
    if (dt_get_state(task) == DT_STATE_RUNNING && task->kernel_task_id != 0) {
        DK_TASK_RESOURCE_INFO info = {};
        info.kind = DK_TASK_RES_SERVER;
        info.file_index = -1;
        info.url = url;
        info.url_length = length;
        // The result is not looked at, since the source is already kept with the task and the call
        // has succeeded by then.
        dt_add_resource(task, &info);
    }
    return 0;
}
