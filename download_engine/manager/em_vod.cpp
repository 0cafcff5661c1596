// The VOD list, the player's use of download tasks and the VOD options.
#include "manager/em_vod.h"

#include <cstring>
#include <map>
#include <string>

#include "manager/em_engine.h"
#include "manager/em_kernel_bridge.h"
#include "manager/em_network.h"
#include "manager/em_running.h"
#include "manager/em_scheduler.h"
#include "manager/em_settings.h"
#include "manager/em_tasks.h"
#include "manager/links/dxe_torrent.h"
#include "manager/tasks/dt_task_create.h"
#include "manager/tasks/dt_task_extra.h"
#include "manager/tasks/dt_task_list.h"
#include "platform/zs_debug_log.h"
#include "platform/zs_file.h"
#include "platform/zs_id.h"
#include "platform/zs_result.h"

namespace {

// Longest torrent path create_torrent accepts: a length of 1015 passes, 1016 is refused.
constexpr uint32_t kTorrentPathMax = 1015;
const char kBufferTimeKey[] = "system.vod_buffer_time";
const char kBufferSizeKey[] = "system.vod_buffer_size";

// The VOD list, ordered by kernel task id.
std::map<uint32_t, EM_VOD_TASK> g_vod;

// A null pointer makes the length 0 whatever the request says, so the task code is not handed a
// length without a text.
uint32_t text_length(const char* text, uint32_t length) { return text != nullptr ? length : 0; }
// DXE_URL_MAX itself is already too long, and an empty URL does not count as one.
bool url_fits(const char* url, uint32_t length) { return url != nullptr && length > 0 && length < DXE_URL_MAX; }

// 40 hexadecimal digits to a 20-byte id that is not all zero.
bool decode_id(const char* hex, uint8_t out[EM_VOD_KEY_SIZE]) {
    // strnlen stops after 40 characters, so a text that is longer or lacks a terminator is not
    // read past that point here. A shorter one is refused before decoding.
    return hex != nullptr && strnlen(hex, DXE_HEX_ID_LEN) == DXE_HEX_ID_LEN && zs_hex2cid(hex, out) == 0;
}

// The URL key of the task list, of the URL with every "%7C" read as "|".
int url_key(const char* url, uint32_t length, uint8_t out[EM_VOD_KEY_SIZE]) {
    if (!url_fits(url, length)) return DXE_ERR_BAD_URL;
    std::string text(url, length);
    // The "|" put in can never form a new "%7C", so the search ends: "a%7Cb%7Cc" becomes "a|b|c"
    // in two passes. Both spellings of a link thus get the same key. The match is exact, so a
    // lower-case "%7c" stays as it is.
    for (size_t at; (at = text.find("%7C")) != std::string::npos;) text.replace(at, 3, "|");
    return dt_url_identity_key(text.c_str(), static_cast<uint32_t>(text.size()), out) == 0 ? 0
                                                                                            : DXE_ERR_BAD_LINK_HASH;
}

// The key under which equal requests share one VOD task. For DXE_TASK_CID_URL only the cid counts,
// so two requests with different URLs but the same cid and type are the same task to vod_create.
int request_key(const DXE_CREATE_VOD_TASK* req, uint8_t out[EM_VOD_KEY_SIZE]) {
    switch (req->type) {
    case DXE_TASK_TORRENT:
    case DXE_TASK_CID:
    case DXE_TASK_CID_URL: return decode_id(req->cid, out) ? 0 : DXE_ERR_BAD_LINK_HASH;
    case DXE_TASK_GCID: return decode_id(req->gcid, out) ? 0 : DXE_ERR_BAD_LINK_HASH;
    case DXE_TASK_URL:
    case DXE_TASK_LINK: return url_key(req->url, req->url_len, out);
    default: return DXE_ERR_BAD_TASK_TYPE;
    }
}

EM_VOD_TASK* find_vod(uint32_t id) {
    // Public ids are the kernel's task id plus DXE_VOD_TASK_BASE, so kernel task 7 is known
    // outside as base + 7. Ids up to the base are turned away first, since the unsigned
    // subtraction below would wrap.
    if (id <= DXE_VOD_TASK_BASE) return nullptr;
    auto found = g_vod.find(id - DXE_VOD_TASK_BASE);
    return found != g_vod.end() ? &found->second : nullptr;
}

// The common entry of a VOD-task handler.
int vod_of(uint32_t id, EM_VOD_TASK** out) {
    // Asked before the lookup, so while the network is not ready even an unknown id gets
    // DXE_ERR_NETWORK_NOT_READY.
    if (!em_net_is_ready(0)) return DXE_ERR_NETWORK_NOT_READY;
    *out = find_vod(id);
    return *out != nullptr ? 0 : DXE_ERR_NO_SUCH_TASK;
}

// Stopped before it is deleted. Both answers are ignored, because the callers are giving the task
// up and have no other way to go.
void end_kernel_task(uint32_t kernel_task) {
    em_dk_stop_task(kernel_task);
    em_dk_delete_task(kernel_task);
}

// A torrent request goes as far as the kernel, which builds no torrent task.
int create_torrent(const DXE_CREATE_VOD_TASK* req) {
    // The path comes with a length and need not be terminated, which is why it is copied into a
    // string before it is opened.
    if (req->torrent == nullptr || req->torrent_len == 0 || req->torrent_len > kTorrentPathMax)
        return DXE_ERR_BAD_TORRENT;
    // Without a choice of files the torrent is opened just to learn that it has at least one. When
    // the request names file indexes, this look is skipped and the file is not opened here.
    if (req->file_index == nullptr || req->file_index_count == 0) {
        std::string path(req->torrent, req->torrent_len);
        DXE_TORRENT_INFO* torrent = nullptr;
        uint32_t mode = static_cast<uint32_t>(em_settings_int(DT_ENCODING_KEY, 2));
        if (dxe_torrent_open(path.c_str(), mode, &torrent) != 0 || torrent == nullptr) return DXE_ERR_BAD_TORRENT;
        uint32_t files = torrent->file_count;
        dxe_torrent_close(torrent);
        if (files == 0) return DXE_ERR_NO_FILES;
    }
    return em_dk_create_new_bt_task();
}

int create_kernel_task(const DXE_CREATE_VOD_TASK* req, uint32_t* out_kernel) {
    // The kernel is started on demand, so the first VOD request may be what brings it up.
    int result = em_kernel_ensure();
    if (result != 0) return result;
    const char* dir = em_engine_work_dir();
    uint32_t dir_len = static_cast<uint32_t>(strlen(dir));
    uint8_t cid[EM_VOD_KEY_SIZE], gcid[EM_VOD_KEY_SIZE];
    switch (req->type) {
    case DXE_TASK_TORRENT: return create_torrent(req);
    case DXE_TASK_URL:
    case DXE_TASK_CID_URL: {
        if (!url_fits(req->url, req->url_len)) return DXE_ERR_BAD_URL;
        bool ref = url_fits(req->ref_url, req->ref_len);
        const char* cookie = nullptr;
        uint32_t cookie_len = 0;
        // The terminator is not part of the prefix. Extra data that starts with the prefix is
        // passed on whole, prefix included, and cut to DXE_URL_MAX - 1 bytes; extra data of any
        // other form is ignored.
        const uint32_t prefix = sizeof EM_VOD_COOKIE_PREFIX - 1;
        if (req->extra != nullptr && req->extra_len >= prefix &&
            memcmp(req->extra, EM_VOD_COOKIE_PREFIX, prefix) == 0) {
            cookie = static_cast<const char*>(req->extra);
            cookie_len = req->extra_len < DXE_URL_MAX ? req->extra_len : DXE_URL_MAX - 1;
        }
        return em_dk_create_new_task_by_url(req->url, req->url_len, ref ? req->ref_url : nullptr,
                                            ref ? req->ref_len : 0, cookie, cookie_len, dir, dir_len, nullptr, 0,
                                            out_kernel);
    }
    case DXE_TASK_CID:
        if (!decode_id(req->cid, cid)) return DXE_ERR_BAD_CID;
        return em_dk_create_new_task_by_cid(cid, req->file_size, req->cid, DXE_HEX_ID_LEN, dir, dir_len, out_kernel);
    case DXE_TASK_GCID:
        // This type needs both ids. request_key looked at the gcid alone, so a missing or
        // malformed cid is first noticed here.
        if (!decode_id(req->cid, cid)) return DXE_ERR_BAD_CID;
        if (!decode_id(req->gcid, gcid)) return DXE_ERR_BAD_GCID;
        return em_dk_create_new_task_by_gcid(cid, req->file_size, gcid, req->gcid, DXE_HEX_ID_LEN, dir, dir_len,
                                             out_kernel);
    case DXE_TASK_LINK:
        if (!url_fits(req->url, req->url_len)) return DXE_ERR_BAD_URL;
        return em_dk_create_ed2k_task();
    default: return DXE_ERR_BAD_TASK_TYPE;
    }
}

int vod_create(const DXE_CREATE_VOD_TASK* req, uint32_t* out_id) {
    if (!em_net_is_ready(1)) return DXE_ERR_NETWORK_NOT_READY;
    uint8_t key[EM_VOD_KEY_SIZE];
    int result = request_key(req, key);
    if (result != 0) return result;
    // An equal request, same type and same key, joins the running task and adds a reference. Its
    // own block_align and vod_only are not looked at; the task keeps those of the request that
    // created it.
    for (auto& entry : g_vod) {
        EM_VOD_TASK& t = entry.second;
        if (t.type == req->type && memcmp(t.key, key, sizeof key) == 0) {
            ++t.refs;
            *out_id = t.id;
            return 0;
        }
    }
    uint32_t kernel_task = 0;
    result = create_kernel_task(req, &kernel_task);
    if (result != 0) return result;
    // The settings are made before the start, so the kernel task never runs without them. If any
    // step fails, the kernel task is ended, and since g_vod has not been touched yet nothing else
    // needs undoing.
    result = em_dk_set_task_no_disk(kernel_task);
    if (result == 0 && req->block_align) result = em_dk_set_task_vod_block_align(kernel_task);
    if (result == 0) result = em_dk_start_task(kernel_task);
    if (result != 0) {
        end_kernel_task(kernel_task);
        return result;
    }
    EM_VOD_TASK t = {};
    t.id = kernel_task + DXE_VOD_TASK_BASE;
    t.type = req->type;
    t.kernel_task = kernel_task;
    t.block_align = req->block_align;
    t.vod_only = req->vod_only;
    memcpy(t.key, key, sizeof key);
    t.refs = 1;
    // Entered under the bare kernel id, while t.id carries the base; find_vod subtracts the base
    // again to get here.
    g_vod[kernel_task] = t;
    *out_id = t.id;
    return 0;
}

int vod_destroy(uint32_t id) {
    EM_VOD_TASK* t = nullptr;
    int result = vod_of(id, &t);
    if (result != 0) return result;
    // Each successful create needs its own destroy. With two players on one task, the first
    // destroy takes refs from 2 to 1 and the kernel task plays on.
    if (--t->refs > 0) return 0;
    // The kernel sends the play's statistics as its task goes.
    uint32_t kernel_task = t->kernel_task;
    // The kernel id was copied out beforehand because t points into the entry that is erased here.
    g_vod.erase(kernel_task);
    end_kernel_task(kernel_task);
    return 0;
}

// Kernel answers that only mean "not yet": the task has no size, no play
// context or nothing to read while its size is unknown.
int settle_read(int result, bool size_known) {
    if (result == DK_VOD_ERR_NOT_DOWNLOAD || result == DK_VOD_ERR_NO_CONTEXT) return DXE_ERR_VOD_PENDING;
    if (result == DK_VOD_ERR_EMPTY_READ && !size_known) return DXE_ERR_VOD_PENDING;
    // Everything else goes back unchanged, including an empty read of a task whose size is known:
    // there it is a real answer and not a delay.
    return result;
}

// Keeps the values 1 to EM_VOD_MAX_WAIT_MS - 1. Zero, negative and larger values all become the
// maximum, so a wait of 0 does not mean an immediate answer.
int32_t kernel_wait(int wait_value) {
    return wait_value > 0 && wait_value < EM_VOD_MAX_WAIT_MS ? wait_value : EM_VOD_MAX_WAIT_MS;
}

// The checks of a VOD task's read; the kernel's wait is left to the caller.
int vod_read(uint32_t id, uint64_t start, int wait_value, EM_VOD_READ* next) {
    // No data is read here. The filled *next tells the caller which kernel task to read, from
    // where and how long to wait; the kernel's answer is then brought back through
    // em_vod_read_done or em_vod_read_settle.
    EM_VOD_TASK* t = nullptr;
    int result = vod_of(id, &t);
    if (result != 0) return result;
    *next = EM_VOD_READ{1, t->kernel_task, start, kernel_wait(wait_value), 1};
    return 0;
}

// Decides what an empty answer means by asking the kernel for the size. With a file of 1000 bytes,
// a start of 1500 is an invalid argument, an empty read at 400 is pending and will be tried again,
// and an empty read at exactly 1000 is returned as it is, the end of the file.
int vod_read_done(const EM_VOD_READ* read, int result) {
    if (result == DK_VOD_ERR_EMPTY_READ || result == DK_VOD_ERR_NOT_DOWNLOAD) {
        DK_TASK_RUNNING_STATUS row = {};
        bool known = em_dk_get_task_running_status(read->kernel_task, &row) == 0 && row.file_size != 0;
        if (known && read->start > row.file_size) return DXE_ERR_INVALID_ARG;
        // The size can reach the row between the kernel's read and this look
        // at it: a read inside the file then found nothing only because the
        // size was not there yet, and is read again.
        if (known && result == DK_VOD_ERR_EMPTY_READ && read->start < row.file_size) return DXE_ERR_VOD_PENDING;
        return settle_read(result, known);
    }
    // Other answers do not depend on the size. A missing play context still turns into
    // DXE_ERR_VOD_PENDING in settle_read.
    return settle_read(result, true);
}

uint32_t dxe_state_of_kernel(uint32_t state) {
    switch (state) {
    case DK_TASK_RUNNING:
    case DK_TASK_WAIT_PLAY: return DXE_STATE_RUNNING;
    case DK_TASK_FINISHED: return DXE_STATE_FINISHED;
    case DK_TASK_FAILED: return DXE_STATE_FAILED;
    case DK_TASK_STOPPED: return DXE_STATE_PAUSED;
    // Kernel states not listed above are shown as waiting instead of failing the query.
    default: return DXE_STATE_WAITING;
    }
}

// Download tasks --------------------------------------------------------------

bool item7(const DT_TASK* task, uint32_t* value) {
    // The value is set to 0 before the lookup, so a caller that ignores the answer, as
    // em_vod_report does, still gets a defined number.
    uint32_t length = sizeof *value;
    *value = 0;
    return dt_extra_get_item(task, DT_EXTRA_ITEM_7, value, &length) == 0;
}

// Tells whether the item is there at all; an item stored with the value 0 counts as present.
bool has_item7(const DT_TASK* task) {
    uint32_t value = 0;
    return item7(task, &value);
}

// A task of the list by id, or the list's code.
int task_of(uint32_t id, DT_TASK** out) {
    // While the list is still loading a task may be missing only for the moment, so the caller
    // hears DXE_ERR_LOADING and not that the task does not exist.
    if (em_tasks_loading()) return DXE_ERR_LOADING;
    DT_TASK* task = dt_find_task(id);
    // The id is compared once more, so a task with another id is never handed out.
    if (task == nullptr || task->record->task_id != id) return DXE_ERR_NO_SUCH_TASK;
    *out = task;
    return 0;
}

bool is_play_task(const DT_TASK* task) { return dt_get_play_task() == task->record->task_id; }

// The player's open file of a finished task (its descriptor is kept in the
// kernel task word while no kernel task runs).
bool play_file_open(const DT_TASK* task) { return is_play_task(task) && dt_get_play_file_open() != 0; }

void close_play_file(DT_TASK* task) {
    if (!dt_get_play_file_open()) return;
    if (task->kernel_task_id != 0) zs_close_file(static_cast<int>(task->kernel_task_id));
    // The word has to be cleared with the close: left as it was, the old descriptor number would
    // be taken for a running kernel task.
    task->kernel_task_id = 0;
    dt_set_play_file_open(0);
}

// Only the current play task may have the player's file open: the file of
// the one before is closed when another task is played.
void become_play_task(DT_TASK* task) {
    // A repeated read of the same task ends here, which keeps its file open and the open mark set.
    if (is_play_task(task)) return;
    // The earlier play task may have left the list, so it is looked up and its id checked. Its
    // file is closed only in the finished state, since in other states the word holds a kernel
    // task id and not a descriptor.
    DT_TASK* before = dt_find_task(dt_get_play_task());
    if (before != nullptr && before->record->task_id == dt_get_play_task() &&
        dt_get_state(before) == DT_STATE_FINISHED)
        close_play_file(before);
    dt_set_play_file_open(0);
    dt_set_play_task(task->record->task_id);
}

int play_task_create(const DXE_CREATE_VOD_TASK* req, uint32_t* out_id) {
    if (em_tasks_loading()) return DXE_ERR_LOADING;
    bool play_only = req->vod_only != 0;
    // One play at a time: a play-only request is refused while another play is counted. Ordinary
    // requests pass.
    if (play_only && dt_play_count() != 0) return DXE_ERR_PLAY_TASK_RUNNING;
    DXE_CREATE_TASK create = {};
    create.type = req->type;
    create.url = req->url;
    create.url_len = text_length(req->url, req->url_len);
    create.ref_url = req->ref_url;
    create.ref_len = text_length(req->ref_url, req->ref_len);
    create.torrent = req->torrent;
    create.torrent_len = text_length(req->torrent, req->torrent_len);
    create.file_index = req->file_index;
    create.file_index_count = req->file_index != nullptr ? req->file_index_count : 0;
    create.cid = req->cid;
    create.file_size = req->file_size;
    create.gcid = req->gcid;
    create.extra = req->extra;
    create.extra_len = req->extra != nullptr ? req->extra_len : 0;
    create.play_only = play_only ? 1 : 0;
    const char* dir = dt_get_vod_cache_path();
    // Without a cache path only a play-only request goes on, in DT_VOD_DEFAULT_DIR; any other is
    // refused.
    if (dir == nullptr && !play_only) return DXE_ERR_BAD_PATH;
    std::string cache_dir = dir != nullptr ? dir : DT_VOD_DEFAULT_DIR;
    // create.dir points into cache_dir, so that string has to live until em_task_create_hidden has
    // returned.
    create.dir = cache_dir.c_str();
    create.dir_len = static_cast<uint32_t>(cache_dir.size());

    // Room in the cache: the oldest idle hidden VOD tasks go, all but one.
    dt_purge_hidden_vod(0);
    uint32_t id = 0;
    int result = em_task_create_hidden(&create, &id);
    // The file is already in the list, and its task is used instead of a new one. Its disk is
    // checked first, then a recycled task is restored; a failure in either step is the answer of
    // the whole call.
    if (result == DXE_ERR_TASK_EXIST && id != 0) {
        DT_TASK* task = nullptr;
        result = task_of(id, &task);
        const char* path = result == 0 ? dt_get_path(task) : nullptr;
        if (result == 0) result = path != nullptr ? em_task_check_disk(task, path) : DXE_ERR_BAD_PATH;
        if (result == 0 && dt_get_state(task) == DT_STATE_RECYCLED) result = dt_restore_recycled(task);
        // A hidden task stopped at the end of an earlier play waits again,
        // so that the reads of this play start it.
        uint32_t state = result == 0 ? dt_get_state(task) : static_cast<uint32_t>(DT_STATE_WAITING);
        if (result == 0 && dt_is_hidden_vod(task) && (state == DT_STATE_PAUSED || state == DT_STATE_FAILED)) {
            dt_set_state(task, DT_STATE_WAITING);
            if (dt_is_cid_url_task(task)) dt_count_cid_url_resume();
        }
    }
    if (result != 0) {
        *out_id = 0;
        return result;
    }
    // The answer is not used: the task is in the list by now, and a network that is not ready does
    // not undo that.
    em_net_is_ready(1);
    em_tasks_kick();
    *out_id = id;
    return 0;
}

// Back to waiting and into the run queue, then started for the player.
int restart_for_play(DT_TASK* task) {
    dt_set_state(task, DT_STATE_WAITING);
    dt_queue_push(task);
    return em_task_start_for_play(task);
}

// The path of the task's file, "" when its directory or name cannot be read.
std::string task_file_path(DT_TASK* task) {
    const char* dir = dt_get_path(task);
    const char* name = dt_get_name(task);
    if (dir == nullptr || name == nullptr) return std::string();
    // "/data/vod" and "a.mp4" give "/data/vod/a.mp4", and a directory that already ends in "/"
    // gets no second one. An empty directory gives an empty path, so a bare name is never opened
    // relative to the process.
    std::string path = dir;
    if (path.empty()) return path;
    if (path.back() != '/') path += '/';
    return path + name;
}

// The whole range into buffer: a read may give fewer bytes than asked, so it
// goes on from where it stopped. 0 only when every byte is there (a read's
// 0 tells its caller the whole range was copied); ZS_ERR_END_OF_FILE when
// the file ends within the range, or the file system's code.
int pread_at(int fd, uint64_t start, uint64_t length, char* buffer) {
    while (length > 0) {
        uint32_t got = 0;
        // zs_pread takes a 32-bit count, so a longer range is asked for in pieces: of 5 GiB the
        // first request is 4294967295 bytes, and the loop goes on with the rest.
        const uint32_t wanted = length > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(length);
        const int result = zs_pread(fd, buffer, wanted, start, &got);
        if (result != 0) return result;
        // A read of 100 bytes at 900 in a 950-byte file gets 50 bytes, then 0, and ends here. The
        // buffer then holds the first 50 bytes, but the caller is told that the range is
        // incomplete.
        if (got == 0) return ZS_ERR_END_OF_FILE;
        start += got;
        buffer += got;
        length -= got;
    }
    return 0;
}

// Opens the task's file for reading: under its name or, when the kernel
// stopped before it renamed the complete file, as ".rw". DXE_ERR_BAD_PATH
// when the directory or name cannot be read, 1 when neither file opens.
int open_task_file(DT_TASK* task, int* out_fd) {
    const std::string path = task_file_path(task);
    if (path.empty()) return DXE_ERR_BAD_PATH;
    // The final name is tried first, so the ".rw" file is used only when the renamed one cannot be
    // opened.
    for (const std::string& candidate : {path, path + ".rw"}) {
        int fd = -1;
        if (zs_open_file(candidate.c_str(), ZS_OPEN_READ, &fd) == 0 && fd >= 0) {
            *out_fd = fd;
            return 0;
        }
    }
    return 1;
}

// Direct read of a finished task. The first read opens the file and keeps the descriptor in the
// task; later ones reuse it until close_play_file. When no file can be opened the task is started
// again and the answer is that of the restart.
int read_file(DT_TASK* task, uint64_t start, uint64_t length, char* buffer) {
    if (!play_file_open(task)) {
        int fd = -1;
        int result = open_task_file(task, &fd);
        // A path that cannot be built would be just as missing after a restart, so this case does
        // not start the task again.
        if (result == DXE_ERR_BAD_PATH) return result;
        if (result != 0) return restart_for_play(task);
        // Must come before the open mark is set, because become_play_task clears that mark when
        // the play task changes. It also closes the previous task's file.
        become_play_task(task);
        task->kernel_task_id = static_cast<uint32_t>(fd);
        dt_set_play_file_open(1);
    }
    return pread_at(static_cast<int>(task->kernel_task_id), start, length, buffer);
}

// Whether the kernel has written every byte of a running task's file.
bool all_written(const DT_TASK* task) {
    // Complete in the list is not enough, as the last bytes may not have been written yet; the
    // kernel's written count decides. A size of 0 is excluded because 0 written bytes of 0 would
    // pass the comparison, and a no-disk task has no file to read.
    if (dt_is_no_disk(task) || !dt_is_complete(task)) return false;
    DK_TASK_RUNNING_STATUS row = {};
    return em_dk_get_task_running_status(task->kernel_task_id, &row) == 0 && row.file_size != 0 &&
           row.written_bytes >= row.file_size;
}

// A running task whose every byte is on disk: once complete the kernel closes
// its data file and can no longer serve ranges it holds no copy of, so they
// are read from the file. DXE_ERR_VOD_PENDING when it does not open.
int read_complete_file(DT_TASK* task, uint64_t start, uint64_t length, char* buffer) {
    // The descriptor is opened and closed within each read: this task is still running, so the
    // word that would keep it holds the kernel task id.
    int fd = -1;
    int result = open_task_file(task, &fd);
    if (result != 0) return result == DXE_ERR_BAD_PATH ? result : DXE_ERR_VOD_PENDING;
    result = pread_at(fd, start, length, buffer);
    zs_close_file(fd);
    return result;
}

// A read that is answered or waits makes its task the play task.
void after_play_read(DT_TASK* task, int result) {
    if (result != 0 && result != DXE_ERR_VOD_PENDING) return;
    become_play_task(task);
    // Counted only while the count is 0, so the many reads of one play add a single unit.
    // play_task_end takes it back.
    if (dt_is_complete(task) && !dt_is_hidden_vod(task) && dt_play_count() == 0 && !has_item7(task) &&
        dt_task_kind(task) != DT_KIND_CID_URL)
        dt_play_count_inc();
}

// Chooses by the task's state: a waiting or failed task is started, a running one is read through
// the kernel or from its complete file, a finished one from disk, and any other state is refused.
// On the kernel path *next is filled and 0 means go on reading, not that data was copied.
int play_task_read(uint32_t id, uint64_t start, uint64_t length, char* buffer, int wait_value, EM_VOD_READ* next) {
    DT_TASK* task = nullptr;
    int result = task_of(id, &task);
    if (result != 0) return result;
    // Set by play_task_end when a running task is to be stopped. Until the reap has ended it, a
    // new read must not attach to the kernel task that is going away.
    if (task->stop_requested) return DXE_ERR_WRONG_STATE;
    const uint64_t size = task->record->file_size;
    // Before the size is known nothing can be said against the start: the player waits.
    if (size != 0 && start > size) return DXE_ERR_INVALID_ARG;
    const uint32_t kind = dt_task_kind(task);
    switch (dt_get_state(task)) {
    case DT_STATE_WAITING:
    case DT_STATE_FAILED: {
        const char* dir = dt_get_path(task);
        result = dir != nullptr ? em_task_check_disk(task, dir) : DXE_ERR_BAD_PATH;
        if (result == 0) {
            result = em_task_start_for_play(task);
        } else if (is_play_task(task)) {
            // With the disk check failed the task can no longer be played, so it gives up being
            // the play task. The error code also makes after_play_read leave at once, so the mark
            // is not set again below.
            dt_set_play_task(0);
            dt_set_play_file_open(0);
        }
        break;
    }
    case DT_STATE_RUNNING:
        if (all_written(task) && kind != DT_KIND_BT) {
            result = read_complete_file(task, start, length, buffer);
            // Pending means the file would not open; the read then falls through to the kernel
            // instead of failing.
            if (result != DXE_ERR_VOD_PENDING) break;
        }
        // The kernel's wait is the caller's; em_vod_read_done settles the answer.
        *next = EM_VOD_READ{1, task->kernel_task_id, start, kernel_wait(wait_value), size != 0 ? 1 : 0};
        // after_play_read is left out on purpose, as the outcome is not known yet. It follows in
        // play_task_read_done or em_vod_read_played.
        return 0;
    case DT_STATE_FINISHED:
        // The file is complete on disk: it is read directly; only a file that
        // cannot be opened starts the task again. A kernel task that is still
        // there is ended by the next reap, until then the player waits.
        result = DXE_ERR_VOD_PENDING;
        // In the finished state a non-zero kernel word is a descriptor if the player's file is
        // open, and otherwise a kernel task not yet reaped, which is the case that stays pending.
        if (task->kernel_task_id == 0 || play_file_open(task)) result = read_file(task, start, length, buffer);
        break;
    default: return DXE_ERR_WRONG_STATE;
    }
    after_play_read(task, result);
    return result;
}

int play_task_read_done(uint32_t id, const EM_VOD_READ* read, int result) {
    result = settle_read(result, read->size_known != 0);
    DT_TASK* task = nullptr;
    // The task is looked up again because it may have been removed while the caller waited in the
    // kernel. The read's result is returned in either case.
    if (task_of(id, &task) == 0) after_play_read(task, result);
    return result;
}

int play_task_end(uint32_t id) {
    DT_TASK* task = nullptr;
    int result = task_of(id, &task);
    if (result != 0) return result;
    const uint32_t kind = dt_task_kind(task);
    // The player's marks are cleared first, whatever is decided about the download below. Closing
    // the file must come before the marks go, since close_play_file does nothing once the open
    // mark is 0.
    if (is_play_task(task)) {
        close_play_file(task);
        dt_set_play_task(0);
        dt_set_play_file_open(0);
        if (dt_is_complete(task) && !dt_is_hidden_vod(task) && dt_play_count() != 0 && !has_item7(task))
            dt_play_count_dec();
    }
    const uint32_t state = dt_get_state(task);
    // A hidden task exists only for playing, so the list decides what becomes of it, and none of
    // the rules for visible downloads below apply.
    if (dt_is_hidden_vod(task)) {
        result = dt_end_play_use(task);
    } else if (state == DT_STATE_RUNNING && task->kernel_task_id != 0 && !task->started_from_paused &&
               ((!has_item7(task) && dt_running_count() < 2) ||
                (kind == DT_KIND_CID_URL && dt_cid_url_running_count() < 2))) {
        // The play ends; the download goes on.
        result = em_dk_vod_stop_task(task->kernel_task_id);
    } else {
        // Reached by a running task too when it may not simply carry on. For example, a plain
        // download without item 7 goes on if it is the only one running, but with two running it
        // comes here and is stopped.
        switch (state) {
        case DT_STATE_FINISHED:
            close_play_file(task);
            result = DXE_ERR_WRONG_STATE;
            break;
        case DT_STATE_RUNNING:
            // Only marked here; the reap does the stopping. Meanwhile play_task_read refuses the
            // task.
            task->stop_requested = 1;
            dt_request_reap();
            break;
        case DT_STATE_WAITING:
            // An ordinary waiting download keeps its place in the queue; only a task with an id
            // above DXE_HIDDEN_VOD_BASE or with started_from_paused set is stopped.
            if (task->record->task_id > DXE_HIDDEN_VOD_BASE || task->started_from_paused) dt_stop_task(task);
            break;
        default: result = DXE_ERR_WRONG_STATE; break;
        }
    }
    if (result == 0) em_tasks_kick();
    return result;
}

// The common entry of a download-task query: finished, running or another state.
enum class play_state { finished, running, other };

int play_query(uint32_t id, DT_TASK** task, play_state* state) {
    int result = task_of(id, task);
    if (result != 0) return result;
    // A task marked running but without a kernel task counts as other, because the callers pass
    // the kernel id straight on and there is none to ask.
    uint32_t s = dt_get_state(*task);
    *state = s == DT_STATE_FINISHED ? play_state::finished
             : s == DT_STATE_RUNNING && (*task)->kernel_task_id != 0 ? play_state::running
                                                                     : play_state::other;
    return 0;
}

}  // namespace

int em_vod_init() {
    g_vod.clear();
    return 0;
}

void em_vod_uninit() {
    // Ends each kernel task whatever its reference count; the map's key is the kernel id itself,
    // so no base is subtracted.
    for (auto& entry : g_vod) end_kernel_task(entry.first);
    g_vod.clear();
}

// The base itself is not a VOD id. Every entry point below uses this test to choose between g_vod
// and the download task list.
int em_vod_is_vod_id(uint32_t id) { return id > DXE_VOD_TASK_BASE ? 1 : 0; }

int em_vod_create_task(const DXE_CREATE_VOD_TASK* req, uint32_t* out_id) {
    *out_id = 0;
    // Only the exact value 1 makes a task outside the list. With 0 the request becomes an ordinary
    // hidden task, and any other value, such as 2, a play-only task in the list.
    return req->vod_only == 1 ? vod_create(req, out_id) : play_task_create(req, out_id);
}

int em_vod_destroy_task(uint32_t id) {
    if (em_vod_is_vod_id(id)) return vod_destroy(id);
    return play_task_end(id);
}

int em_vod_read(uint32_t id, uint64_t start, uint64_t length, char* buffer, int wait_value, EM_VOD_READ* next) {
    *next = EM_VOD_READ{};
    // The buffer and length are not passed on: a VOD task is never read from disk here, only
    // through the kernel by way of *next.
    if (em_vod_is_vod_id(id)) return vod_read(id, start, wait_value, next);
    return play_task_read(id, start, length, buffer, wait_value, next);
}

int em_vod_read_done(uint32_t id, const EM_VOD_READ* read, int kernel_result) {
    // The read record's size_known is not used on this path, since vod_read_done asks the kernel
    // for the size afresh.
    if (em_vod_is_vod_id(id)) return vod_read_done(read, kernel_result);
    return play_task_read_done(id, read, kernel_result);
}

// A cheaper first step than em_vod_read_done: it works from its arguments alone and touches
// neither g_vod nor the task list. EM_VOD_UNSETTLED sends the caller to em_vod_read_done with the
// same answer, and EM_VOD_SETTLED_PLAY asks for em_vod_read_played to follow.
int em_vod_read_settle(uint32_t id, const EM_VOD_READ* read, int kernel_result, int* result) {
    if (em_vod_is_vod_id(id)) {
        // Only a read that found nothing asks the kernel for the size.
        if (kernel_result == DK_VOD_ERR_EMPTY_READ || kernel_result == DK_VOD_ERR_NOT_DOWNLOAD) return EM_VOD_UNSETTLED;
        *result = settle_read(kernel_result, true);
        return EM_VOD_SETTLED;
    }
    *result = settle_read(kernel_result, read->size_known != 0);
    // Success and pending are the two results after_play_read acts on, so only they are reported
    // as needing that step.
    return *result == 0 || *result == DXE_ERR_VOD_PENDING ? EM_VOD_SETTLED_PLAY : EM_VOD_SETTLED;
}

// The second half of a read settled by em_vod_read_settle: it makes the task the play task. VOD
// ids and tasks that have gone meanwhile are passed over in silence.
void em_vod_read_played(uint32_t id, int result) {
    DT_TASK* task = nullptr;
    if (!em_vod_is_vod_id(id) && task_of(id, &task) == 0) after_play_read(task, result);
}

int em_vod_end_read(uint32_t id, uint64_t keep) {
    uint32_t kernel_task = 0;
    if (em_vod_is_vod_id(id)) {
        EM_VOD_TASK* t = nullptr;
        int result = vod_of(id, &t);
        if (result != 0) return result;
        kernel_task = t->kernel_task;
    } else {
        DT_TASK* task = nullptr;
        int result = task_of(id, &task);
        if (result != 0) return result;
        // The state is asked because the word of a finished task may hold the player's file
        // descriptor, which must not reach the kernel as a task id. With 0 there is no read to
        // end, and the call succeeds.
        kernel_task = dt_get_state(task) == DT_STATE_RUNNING ? task->kernel_task_id : 0;
    }
    return kernel_task != 0 ? em_dk_vod_end_read(kernel_task, keep) : 0;
}

int em_vod_buffer_percent(uint32_t id, int* percent) {
    int32_t value = 0;
    int result = 0;
    if (em_vod_is_vod_id(id)) {
        EM_VOD_TASK* t = nullptr;
        if ((result = vod_of(id, &t)) == 0) result = em_dk_vod_get_buffer_percent(t->kernel_task, &value);
    } else {
        DT_TASK* task = nullptr;
        play_state state;
        if ((result = play_query(id, &task, &state)) != 0) return result;
        // A finished task has no kernel task to ask, so the answer is fixed.
        if (state == play_state::finished) value = 100;
        else if (state == play_state::running) result = em_dk_vod_get_buffer_percent(task->kernel_task_id, &value);
        else result = DXE_ERR_WRONG_STATE;
    }
    // Written only on success; after an error the caller's variable keeps its old value. The two
    // queries for finished state and bitrate below do the same.
    if (result == 0) *percent = value;
    return result;
}

int em_vod_download_position(uint32_t id, uint64_t* position) {
    if (em_vod_is_vod_id(id)) {
        EM_VOD_TASK* t = nullptr;
        int result = vod_of(id, &t);
        return result != 0 ? result : em_dk_vod_get_download_position(t->kernel_task, position);
    }
    DT_TASK* task = nullptr;
    play_state state;
    int result = play_query(id, &task, &state);
    if (result != 0) return result;
    if (state == play_state::finished) {
        *position = task->record->file_size;
        return 0;
    }
    if (state == play_state::running) return em_dk_vod_get_download_position(task->kernel_task_id, position);
    return DXE_ERR_WRONG_STATE;
}

int em_vod_download_finished(uint32_t id, int* finished) {
    int32_t value = 0;
    int result = 0;
    if (em_vod_is_vod_id(id)) {
        EM_VOD_TASK* t = nullptr;
        if ((result = vod_of(id, &t)) == 0) result = em_dk_vod_is_download_finished(t->kernel_task, &value);
    } else {
        DT_TASK* task = nullptr;
        play_state state;
        if ((result = play_query(id, &task, &state)) != 0) return result;
        // The task's state alone answers here, without the kernel.
        if (state == play_state::finished) value = 1;
        else if (state == play_state::running) result = em_dk_vod_is_download_finished(task->kernel_task_id, &value);
        else result = DXE_ERR_WRONG_STATE;
    }
    if (result == 0) *finished = value;
    return result;
}

int em_vod_bitrate(uint32_t id, int selector, uint32_t* bitrate) {
    int32_t value = 0;
    int result = 0;
    if (em_vod_is_vod_id(id)) {
        EM_VOD_TASK* t = nullptr;
        if ((result = vod_of(id, &t)) == 0) result = em_dk_vod_get_bitrate(t->kernel_task, selector, &value);
    } else {
        DT_TASK* task = nullptr;
        play_state state;
        if ((result = play_query(id, &task, &state)) != 0) return result;
        // The selector plays no part for a finished task; it gets the same constant for each
        // value.
        if (state == play_state::finished) value = EM_VOD_FINISHED_BITRATE;
        else if (state == play_state::running) result = em_dk_vod_get_bitrate(task->kernel_task_id, selector, &value);
        else result = DXE_ERR_WRONG_STATE;
    }
    if (result == 0) *bitrate = static_cast<uint32_t>(value);
    return result;
}

int em_vod_report(uint32_t id, DXE_VOD_REPORT* report) {
    if (em_vod_is_vod_id(id)) {
        EM_VOD_TASK* t = nullptr;
        int result = vod_of(id, &t);
        return result != 0 ? result : em_dk_vod_report(t->kernel_task, reinterpret_cast<const int32_t*>(report));
    }
    DT_TASK* task = nullptr;
    play_state state;
    int result = play_query(id, &task, &state);
    if (result != 0) return result;
    uint32_t held = 0;
    item7(task, &held);
    // Filled in before the state is looked at, so the caller gets it for finished and waiting
    // tasks too. It is 0 when the task has no item 7.
    report->held = static_cast<int32_t>(held);
    // Without a running kernel task there is nobody to take the report, and that is not treated as
    // an error.
    if (state != play_state::running) return 0;
    return em_dk_vod_report(task->kernel_task_id, reinterpret_cast<const int32_t*>(report));
}

int em_vod_task_info(uint32_t id, DXE_TASK_INFO* out) {
    // Looked up before the network is asked, the other way round from vod_of: an unknown id is
    // reported as such even while the network is not ready.
    EM_VOD_TASK* t = find_vod(id);
    if (t == nullptr) return DXE_ERR_NO_SUCH_TASK;
    if (!em_net_is_ready(0)) return DXE_ERR_NETWORK_NOT_READY;
    DK_TASK_RUNNING_STATUS row = {};
    int result = em_dk_get_task_running_status(t->kernel_task, &row);
    if (result != 0) return result;
    // Cleared only after the kernel has answered, so a failed query leaves the caller's record
    // untouched; fields not set below read as 0.
    memset(out, 0, sizeof *out);
    out->task_id = id;
    out->state = dxe_state_of_kernel(row.state);
    out->type = t->type;
    out->file_size = row.file_size;
    out->downloaded = row.received_bytes;
    out->start_time = row.start_time;
    out->finish_time = row.running_time;
    out->fail_code = row.error_code;
    out->block_align = t->block_align;
    out->play_only = t->vod_only;
    return 0;
}

int em_vod_running_status(uint32_t id, DXE_RUNNING_STATUS* out) {
    DK_TASK_RUNNING_STATUS row = {};
    // Goes to the kernel without looking in g_vod, so the id has to be above DXE_VOD_TASK_BASE for
    // the subtraction to give a kernel id. Whatever the kernel's failure was, the caller sees
    // DXE_ERR_NO_SUCH_TASK.
    if (em_dk_get_task_running_status(id - DXE_VOD_TASK_BASE, &row) != 0) return DXE_ERR_NO_SUCH_TASK;
    memset(out, 0, sizeof *out);
    out->type = 0;
    out->state = dxe_state_of_kernel(row.state);
    out->file_size = row.file_size;
    out->downloaded = row.received_bytes;
    out->speed = row.speed;
    out->kernel_word4 = row.reserved;
    // Server and peer connections are added up: 3 server pipes and 5 peer pipes show as 8.
    out->transferring = row.server_pipes + row.peer_pipes;
    out->connecting = row.connecting_servers + row.connecting_peers;
    return 0;
}

// Finds a task by the same key vod_create stored, but adds no reference, so an id obtained here
// must not be paid for with a destroy.
int em_vod_find_by_key(const DXE_TASK_KEY* key, uint32_t* out_id) {
    uint8_t wanted[EM_VOD_KEY_SIZE];
    int result = 0;
    switch (key->type) {
    case DXE_TASK_URL:
    case DXE_TASK_LINK: result = url_key(key->url, key->url_len, wanted); break;
    case DXE_TASK_TORRENT:
    case DXE_TASK_CID:
    case DXE_TASK_GCID:
    case DXE_TASK_CID_URL: {
        char hex[DXE_HEX_ID_LEN + 1];
        // The digits are copied into a terminated buffer before decoding. For DXE_TASK_GCID the
        // stored key is the gcid, so the cid field of the lookup has to carry the gcid's digits to
        // match.
        memcpy(hex, key->cid, DXE_HEX_ID_LEN);
        hex[DXE_HEX_ID_LEN] = '\0';
        result = decode_id(hex, wanted) ? 0 : DXE_ERR_BAD_LINK_HASH;
        break;
    }
    default: return DXE_ERR_BAD_TASK_TYPE;
    }
    if (result != 0) return result;
    for (const auto& entry : g_vod) {
        if (entry.second.type == key->type && memcmp(entry.second.key, wanted, sizeof wanted) == 0) {
            *out_id = entry.second.id;
            return 0;
        }
    }
    return DXE_ERR_TASK_NOT_FOUND;
}

int em_vod_set_cache_path(const char* dir) {
    int result = dt_set_vod_cache_path(dir);
    if (result != 0) return result;
    int moved = em_tasks_move_vod();
    // The new path is already in force, so tasks that could not be moved are only logged and the
    // call still succeeds.
    if (moved != 0) zs_debug_log("hidden VOD tasks not all moved to %s: %d", dir, moved);
    return 0;
}

int em_vod_clear_cache() {
    // Refused while loading, because a purge over a half-filled list would miss tasks that are
    // still to come.
    if (em_tasks_loading()) return DXE_ERR_LOADING;
    return dt_purge_hidden_vod(1);
}

int em_vod_set_buffer_time(int seconds) {
    int result = em_settings_set_int(kBufferTimeKey, seconds);
    // The setting is stored first and is the result that counts; a running kernel is told at once,
    // and its answer is not looked at.
    if (result == 0 && em_kernel_running_flag()) em_dk_vod_set_buffer_time(seconds);
    return result;
}

int em_vod_set_buffer_size(int kilobytes) {
    int result = em_settings_set_int(kBufferSizeKey, kilobytes);
    // Widened to 64 bits before multiplying, since the kernel takes a 32-bit byte count: 4194303
    // kilobytes give 4294966272 bytes and fit, while 4194304 would be one byte too many and is
    // passed as UINT32_MAX. The stored setting keeps the kilobytes as given.
    uint64_t bytes = static_cast<uint64_t>(kilobytes) * 1024u;
    if (result == 0 && em_kernel_running_flag())
        em_dk_vod_set_cache_size(bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes));
    return result;
}
