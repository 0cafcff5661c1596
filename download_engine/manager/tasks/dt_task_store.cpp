// The task store file: header fields, appended records, in-place updates,
// part replacement, the load's record reader, the check against the list,
// backup, repair and compaction.
//
// Every file that replaces another (a new store, ".bak", ".old", the
// compacted store) is built under the ".tmp" name, flushed, and renamed
// over its target, so a crash at any point leaves either the old file or
// the new one, never a torn copy and never no store at all.
#include "manager/tasks/dt_task_store.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "manager/dxe_types.h"
#include "platform/zs_codec.h"
#include "platform/zs_encoding.h"
#include "platform/zs_file.h"
#include "platform/zs_memory.h"
#include "platform/zs_result.h"
#include "platform/zs_thread.h"

namespace {

constexpr uint32_t kPathSize = 1024;
constexpr uint32_t kHeaderSize = 8;                   // valid word, checksum, body length
constexpr uint32_t kLastIdOffset = 8;
constexpr uint32_t kRunningIdsOffset = 12;
constexpr uint32_t kQueueCountOffset = 76;
constexpr uint32_t kQueueOffset = 80;
constexpr uint16_t kValidLive = 1;
constexpr uint16_t kValidDeleted = 0;
constexpr uint32_t kRecordMax = kHeaderSize + DT_MAX_BODY_LENGTH;

struct Store {
    std::recursive_mutex lock;
    char path[kPathSize];
    int fd;                        // 0 while closed
    uint32_t last_use;             // zs_time_ms of the last operation
    uint32_t append_offset;        // where the next record goes
    bool end_known;                // append_offset is the end of the records (a load or a new store found it)
    std::atomic<int> busy;         // a compaction, backup copy or restore runs
    std::atomic<int> abort;        // another access asked a running compaction to stop
    bool compaction_wanted;
    uint32_t deleted_count;        // deleted records the current load skipped
    uint32_t save_counter;         // calls of dt_store_backup since the last copy
    uint32_t read_position;        // the load's next record
    uint32_t running_ids[DT_STORE_RUNNING_IDS];
    bool running_ids_cached;
    bool kept_aside;               // ".old" holds the first damaged store found since dt_store_set_dir
    uint32_t running_ids_out[DT_STORE_RUNNING_IDS];
    char path_buffer[512];
    char name_buffer[512];
    char url_buffer[1025];
    char ref_buffer[1025];
    char seed_buffer[1025];
    uint8_t cid_buffer[DT_KEY_SIZE];
    // Work buffers, used under the lock; no two of one kind are in use at once.
    uint8_t record[kRecordMax];                             // a record being appended or copied
    uint8_t body[DT_MAX_BODY_LENGTH];                       // the parts of a record being replaced or read
    uint8_t area[kQueueOffset + DT_STORE_MAX_QUEUE * 4];    // header and order list
};

Store g;

// Header reads and the idle close take the lock alone.
using Guard = std::lock_guard<std::recursive_mutex>;

// Every other access first asks a running compaction to stop (it does so
// at its next record, leaving the store as it was), then takes the lock.
struct Access {
    Access() {
        if (g.busy.load()) g.abort = 1;
        g.lock.lock();
    }
    ~Access() { g.lock.unlock(); }
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;
};

uint32_t now_ms() {
    uint32_t ms = 0;
    zs_time_ms(&ms);
    return ms;
}

// The companion "<store><suffix>".
void companion(const char* suffix, char out[kPathSize + 8]) { snprintf(out, kPathSize + 8, "%s%s", g.path, suffix); }

// A record header as read from the file.
struct RecordHeader {
    uint16_t valid;
    uint16_t checksum;
    uint32_t body_length;
};

RecordHeader decode_header(const uint8_t* p) { return {zs_le16_at(p), zs_le16_at(p + 2), zs_le32_at(p + 4)}; }

bool header_readable(const RecordHeader& h) {
    return (h.valid == kValidLive || h.valid == kValidDeleted) && h.body_length <= DT_MAX_BODY_LENGTH;
}

int open_file() {
    if (g.fd != 0) return 0;
    int fd = 0;
    if (zs_open_file(g.path, ZS_OPEN_CREATE | ZS_OPEN_RDWR, &fd) != 0) return -1;
    g.fd = fd;
    return 0;
}

// The "open" every access but the header reads and the idle close makes:
// a running compaction is asked to stop, the file is opened when closed.
int begin_access() {
    g.last_use = now_ms();
    return open_file();
}

void close_file() {
    if (g.fd != 0) zs_close_file(g.fd);
    g.fd = 0;
}

// Exactly size bytes at offset, else DT_ERR_SHORT_READ (or the system's error).
int read_at(uint64_t offset, void* buffer, uint32_t size) {
    uint32_t got = 0;
    int result = zs_pread(g.fd, buffer, size, offset, &got);
    if (result != 0) return result;
    return got == size ? 0 : DT_ERR_SHORT_READ;
}

int write_at(int fd, uint64_t offset, const void* data, uint32_t size) {
    uint32_t put = 0;
    int result = zs_pwrite(fd, data, size, offset, &put);
    if (result != 0) return result;
    return put == size ? 0 : DT_ERR_SHORT_WRITE;
}

// Builds target as a copy of source through ".tmp" and a rename over it.
int copy_into_place(const char* source, const char* target) {
    char tmp[kPathSize + 8];
    companion(".tmp", tmp);
    zs_delete_file(tmp);
    if (zs_copy_file(source, tmp) != 0) return -1;
    return zs_move_file(tmp, target);
}

// Keeps a copy of the store as ".old", once per start of the list: the
// first damage found is the one worth keeping.
int keep_aside_locked() {
    if (g.kept_aside) return 0;
    char old[kPathSize + 8];
    companion(".old", old);
    int result = copy_into_place(g.path, old);
    if (result == 0) g.kept_aside = true;
    return result;
}

// A new, empty store file in place of whatever is at the store's path.
int create_store() {
    char tmp[kPathSize + 8];
    companion(".tmp", tmp);
    zs_delete_file(tmp);
    int fd = 0;
    int result = zs_open_file(tmp, ZS_OPEN_CREATE | ZS_OPEN_RDWR, &fd);
    if (result != 0) return result;
    uint8_t header[kQueueOffset] = {};
    zs_put_le16_at(header + 2, DT_STORE_VERSION);  // {0, 1, 0}; last number, running ids and count are zero
    result = write_at(fd, 0, header, sizeof(header));
    uint64_t size = sizeof(header);
    while (result == 0 && size < DT_STORE_NEW_SIZE) result = zs_enlarge_file(fd, DT_STORE_NEW_SIZE, &size);
    zs_close_file(fd);
    if (result != 0) return result;
    return zs_move_file(tmp, g.path);
}

bool header_intact() {
    uint8_t head[8];
    return read_at(0, head, sizeof(head)) == 0 && zs_le16_at(head + 2) == DT_STORE_VERSION;
}

int restore_backup_locked() {
    if (g.busy.load()) return 0;
    close_file();
    g.append_offset = DT_STORE_RECORDS_OFFSET;
    g.end_known = false;
    char bak[kPathSize + 8];
    char old[kPathSize + 8];
    companion(".bak", bak);
    companion(".old", old);
    bool store = zs_file_exists(g.path) != 0;
    int result = 0;
    g.busy = 1;
    if (zs_file_exists(bak)) {
        // The store stays in place until ".bak" replaces it in one rename;
        // without room for a copy it is moved aside instead.
        if (store && keep_aside_locked() != 0 && !g.kept_aside) {
            result = zs_move_file(g.path, old);
            g.kept_aside = result == 0;
        }
        if (result == 0) result = zs_move_file(bak, g.path) == 0 ? 1 : -1;
    } else if (store && !g.kept_aside) {
        result = zs_move_file(g.path, old);
        g.kept_aside = result == 0;
    } else if (store) {
        result = zs_delete_file(g.path) == 0 ? 0 : -1;  // a later damaged copy; the first is kept
    }
    g.busy = 0;
    return result;
}

// Fills the fixed part and the parts into one buffer with the 8-byte header
// in front; the valid word stays 0 until the whole body is on disk.
int append_parts(const DT_TASK_RECORD* fixed, const DT_RECORD_PARTS* parts, uint32_t* out_offset) {
    DT_RECORD_LAYOUT layout;
    dt_record_layout(fixed, &layout);
    if (layout.body_length > DT_MAX_BODY_LENGTH) return DT_ERR_BAD_RECORD;
    if (!g.end_known) return DXE_ERR_TASK_SAVE;  // appending here could overwrite stored records
    uint8_t* buffer = g.record;
    DT_TASK_RECORD stored = *fixed;
    stored.flags &= static_cast<uint16_t>(~DT_FLAG_RESIDENT);
    dt_record_encode(&stored, buffer + kHeaderSize);
    for (int i = 0; i < DT_PART_COUNT; ++i) {
        if (parts->length[i] != 0) memcpy(buffer + kHeaderSize + layout.offset[i], parts->data[i], parts->length[i]);
    }
    int crc = zs_crc16_update(0xFFFF, buffer + kHeaderSize, layout.body_length);
    zs_put_le16_at(buffer, kValidDeleted);
    zs_put_le16_at(buffer + 2, static_cast<uint16_t>(zs_crc16_final(crc)));
    zs_put_le32_at(buffer + 4, layout.body_length);
    int result = begin_access();
    if (result != 0) return result;
    uint32_t at = g.append_offset;
    result = write_at(g.fd, at, buffer, kHeaderSize + layout.body_length);
    if (result != 0) return result;
    g.append_offset = at + kHeaderSize + layout.body_length;
    uint8_t live[2];
    zs_put_le16_at(live, kValidLive);
    result = write_at(g.fd, at, live, sizeof(live));
    if (result != 0) return result;
    *out_offset = at;
    return 0;
}

// The record at offset is live and carries id.
int check_live(uint32_t offset, uint32_t id) {
    uint8_t head[kHeaderSize + 4];
    if (offset < DT_STORE_RECORDS_OFFSET || read_at(offset, head, sizeof(head)) != 0) return DXE_ERR_TASK_NOT_FOUND;
    if (zs_le16_at(head) != kValidLive || zs_le32_at(head + kHeaderSize) != id) return DXE_ERR_TASK_NOT_FOUND;
    return 0;
}

int mark_deleted_at(uint32_t offset, uint32_t id) {
    int result = check_live(offset, id);
    if (result != 0) return result;
    uint8_t dead[2];
    zs_put_le16_at(dead, kValidDeleted);
    return write_at(g.fd, offset, dead, sizeof(dead));
}

// Reads a stored task's part into buffer (size with room for a terminator
// when text); false when the task has no store copy or the read falls short.
bool read_part(const DT_TASK* task, int part, void* buffer, uint32_t size, bool text) {
    Access access;
    DT_RECORD_LAYOUT layout;
    dt_record_layout(task->record, &layout);
    uint32_t length = layout.length[part];
    if (task->store_offset == 0 || length + (text ? 1 : 0) > size || begin_access() != 0) return false;
    if (read_at(static_cast<uint64_t>(task->store_offset) + kHeaderSize + layout.offset[part], buffer, length) != 0)
        return false;
    if (text) static_cast<char*>(buffer)[length] = '\0';
    return true;
}

// The parts a task's record carries now: from its resident record, or read
// from its store copy into body (which must hold DT_MAX_BODY_LENGTH bytes).
int current_parts(const DT_TASK* task, uint8_t* body, DT_RECORD_PARTS* out) {
    if (dt_record_is_resident(task->record)) return dt_resident_parts(task->record, body, DT_MAX_BODY_LENGTH, out);
    DT_RECORD_LAYOUT layout;
    dt_record_layout(task->record, &layout);
    if (layout.body_length > DT_MAX_BODY_LENGTH) return DT_ERR_BAD_RECORD;
    int result = read_at(static_cast<uint64_t>(task->store_offset) + kHeaderSize, body, layout.body_length);
    if (result != 0) return DT_ERR_SHORT_READ;
    for (int i = 0; i < DT_PART_COUNT; ++i) {
        out->data[i] = body + layout.offset[i];
        out->length[i] = layout.length[i];
    }
    return 0;
}

// Which part a replacement changes and how the fixed part says so.
enum Change { CHANGE_DIR, CHANGE_NAME, CHANGE_URL, CHANGE_EXTRA, CHANGE_CID };

int part_of(Change change, bool bt) {
    switch (change) {
    case CHANGE_DIR: return DT_PART_DIR;
    case CHANGE_NAME: return DT_PART_NAME;
    case CHANGE_URL: return DT_PART_URL;
    case CHANGE_EXTRA: return bt ? DT_PART_REF : DT_PART_EXTRA;
    case CHANGE_CID: return DT_PART_CID;
    }
    return DT_PART_DIR;
}

// The fixed part with the changed part's length and flag.
void apply_change(DT_TASK_RECORD* r, Change change, uint32_t length) {
    switch (change) {
    case CHANGE_DIR: r->dir_length = static_cast<uint8_t>(length); break;
    case CHANGE_NAME:
        r->name_length = static_cast<uint8_t>(length);
        r->flags |= DT_FLAG_NAME_FIXED;
        break;
    case CHANGE_URL: r->url_length = static_cast<uint16_t>(length); break;
    case CHANGE_EXTRA:
        r->extra_length = length;
        r->flags |= DT_FLAG_HAS_EXTRA;
        break;
    case CHANGE_CID: r->flags |= DT_FLAG_HAS_CID; break;
    }
}

// Puts the new part into a resident record's memory; the old part is freed.
int swap_resident_part(DT_TASK_RECORD* r, Change change, const void* data, uint32_t length) {
    if (change == CHANGE_CID) {
        memcpy(reinterpret_cast<DT_RESIDENT_RECORD*>(r)->cid, data, DT_KEY_SIZE);
        return 0;
    }
    char* copy = nullptr;
    int result = dt_part_dup(data, length, &copy);
    if (result != 0) return result;
    char** slot = nullptr;
    if (dt_record_kind(r) == DT_KIND_BT) {
        auto* bt = reinterpret_cast<DT_BT_RESIDENT_RECORD*>(r);
        char** slots[] = {&bt->dir, &bt->name, &bt->seed_path, reinterpret_cast<char**>(&bt->extra)};
        slot = slots[change == CHANGE_EXTRA ? 3 : change];
    } else {
        auto* rr = reinterpret_cast<DT_RESIDENT_RECORD*>(r);
        char** slots[] = {&rr->dir, &rr->name, &rr->url, reinterpret_cast<char**>(&rr->extra)};
        slot = slots[change];
    }
    if (*slot != nullptr) zs_free(*slot);
    *slot = copy;
    return 0;
}

// Writes the task's record again at the end with one part changed, marks
// the old copy deleted, and moves the task to the new copy. The new copy
// goes first: a crash in between leaves two live copies, of which the load
// keeps the later.
int replace_part(DT_TASK* task, Change change, const void* data, uint32_t length) {
    Access access;
    DT_TASK_RECORD* r = task->record;
    bool bt = dt_record_kind(r) == DT_KIND_BT;
    if (change == CHANGE_CID && bt) return DXE_ERR_BAD_TASK_TYPE;
    if ((change == CHANGE_DIR || change == CHANGE_NAME) && (length == 0 || length > 255)) return ZS_ERR_BAD_ARGUMENT;
    if (change == CHANGE_URL && length > DT_MAX_URL_LENGTH) return DXE_ERR_BAD_URL;
    if (change == CHANGE_EXTRA && !bt && length > DT_MAX_EXTRA_LENGTH) return DT_ERR_EXTRA_TOO_LONG;
    if (length != 0 && data == nullptr) return ZS_ERR_BAD_ARGUMENT;
    if (task->store_offset == 0) return DXE_ERR_TASK_NOT_FOUND;
    int result = begin_access();
    if (result != 0) return result;
    result = check_live(task->store_offset, r->task_id);
    if (result != 0) return result;

    DT_RECORD_PARTS parts;
    result = current_parts(task, g.body, &parts);
    if (result != 0) return result;
    DT_TASK_RECORD fixed = *r;
    apply_change(&fixed, change, length);
    int part = part_of(change, bt);
    parts.data[part] = static_cast<const uint8_t*>(data);
    parts.length[part] = change == CHANGE_CID ? DT_KEY_SIZE : length;
    uint32_t offset = 0;
    result = append_parts(&fixed, &parts, &offset);
    if (result != 0) return result;
    if (dt_record_is_resident(r)) {
        result = swap_resident_part(r, change, data, length);
        if (result != 0) {
            mark_deleted_at(offset, r->task_id);
            return result;
        }
    }
    uint32_t old_offset = task->store_offset;
    task->store_offset = offset;
    apply_change(r, change, length);
    return mark_deleted_at(old_offset, r->task_id);
}

// The state a stored task starts this run with.
uint32_t adjusted_state(const DT_TASK_RECORD* r, int auto_start) {
    uint32_t state = dt_record_state_bits(r);
    if (r->flags & DT_FLAG_RECYCLED) return state;
    bool hidden = r->task_id > DT_HIDDEN_ID_BASE;
    if (state == DT_STATE_WAITING || state == DT_STATE_RUNNING) {
        if (!auto_start || hidden) return DT_STATE_PAUSED;
        return DT_STATE_WAITING;
    }
    if (state == DT_STATE_PAUSED && auto_start && g.running_ids_cached) {
        for (uint32_t id : g.running_ids) {
            if (id != 0 && id == r->task_id) return DT_STATE_WAITING;
        }
    }
    return state;
}

// The records ended at an unreadable header: the file is kept as ".old" and
// cut behind the last readable record, so that new records are not followed
// by remains that a later load or check would read as records.
void cut_damaged_tail() {
    uint64_t size = 0;
    if (zs_filesize(g.fd, &size) != 0 || size <= g.append_offset) return;
    if (g.append_offset == DT_STORE_RECORDS_OFFSET && size <= DT_STORE_NEW_SIZE) return;
    if (keep_aside_locked() != 0) return;
    if (zs_truncate_file(g.fd, g.append_offset) != 0) return;
    if (g.append_offset == DT_STORE_RECORDS_OFFSET) {
        const uint8_t zero = 0;
        write_at(g.fd, DT_STORE_RECORDS_OFFSET, &zero, 1);
    }
}

void end_of_records(bool damaged) {
    if (damaged) cut_damaged_tail();
    if (g.deleted_count >= DT_STORE_COMPACT_DELETED) g.compaction_wanted = true;
    g.deleted_count = 0;
    g.end_known = true;
}

}  // namespace

int dt_store_set_dir(const char* work_dir) {
    if (work_dir == nullptr || work_dir[0] == '\0') return ZS_ERR_BAD_ARGUMENT;
    Guard guard(g.lock);
    g.kept_aside = false;
    int n = snprintf(g.path, kPathSize, "%s/%s", work_dir, DT_STORE_FILE_NAME);
    if (n < 0 || static_cast<uint32_t>(n) >= kPathSize) {
        g.path[0] = '\0';
        return ZS_ERR_OUT_OF_RANGE;
    }
    return 0;
}

const char* dt_store_path() { return g.path; }

int dt_store_open() {
    Access access;
    if (g.path[0] == '\0') return ZS_ERR_BAD_ARGUMENT;
    g.append_offset = DT_STORE_RECORDS_OFFSET;
    g.end_known = false;
    g.compaction_wanted = false;
    g.save_counter = 0;
    g.last_use = now_ms();
    while (zs_file_exists(g.path)) {
        if (open_file() != 0) return -1;
        if (header_intact()) return 0;
        close_file();
        int restored = restore_backup_locked();
        if (restored < 0) return restored;  // the damaged store could not be kept aside
        if (restored == 0) break;
    }
    int result = create_store();
    if (result != 0) return result;
    if (open_file() != 0) return -1;
    g.end_known = true;  // a new store has no records
    return 0;
}

int dt_store_close(int force) {
    Guard guard(g.lock);
    uint32_t now = now_ms();
    if (g.fd != 0 && (force || zs_time_diff_ms(now, g.last_use) > DT_STORE_IDLE_CLOSE_MS)) {
        close_file();
        g.last_use = now;
    }
    return 0;
}

int dt_store_read_last_id(uint32_t* out) {
    if (out == nullptr) return ZS_ERR_BAD_ARGUMENT;
    Guard guard(g.lock);
    *out = 0;
    uint8_t word[4];
    if (open_file() == 0 && read_at(kLastIdOffset, word, 4) == 0) *out = zs_le32_at(word);
    return 0;
}

int dt_store_write_last_id(uint32_t number) {
    Access access;
    int result = begin_access();
    if (result != 0) return result;
    uint8_t word[4];
    zs_put_le32_at(word, number);
    return write_at(g.fd, kLastIdOffset, word, 4);
}

const uint32_t* dt_store_read_running_ids() {
    Guard guard(g.lock);
    uint8_t area[DT_STORE_RUNNING_IDS * 4];
    if (open_file() != 0 || read_at(kRunningIdsOffset, area, sizeof(area)) != 0) return nullptr;
    for (int i = 0; i < DT_STORE_RUNNING_IDS; ++i) g.running_ids_out[i] = zs_le32_at(area + i * 4);
    return g.running_ids_out;
}

int dt_store_write_running_ids(const uint32_t ids[DT_STORE_RUNNING_IDS]) {
    if (ids == nullptr) return ZS_ERR_BAD_ARGUMENT;
    Access access;
    int result = begin_access();
    if (result != 0) return result;
    uint8_t area[DT_STORE_RUNNING_IDS * 4];
    if (read_at(kRunningIdsOffset, area, sizeof(area)) != 0) return DT_ERR_SHORT_READ;
    for (int i = 0; i < DT_STORE_RUNNING_IDS; ++i) zs_put_le32_at(area + i * 4, ids[i]);
    result = write_at(g.fd, kRunningIdsOffset, area, sizeof(area));
    g.running_ids_cached = false;
    return result;
}

uint32_t dt_store_read_queue_count() {
    Guard guard(g.lock);
    uint8_t word[4];
    if (open_file() != 0 || read_at(kQueueCountOffset, word, 4) != 0) return 0;
    return zs_le32_at(word);
}

int dt_store_read_queue(uint32_t* ids, uint32_t count) {
    if (count > DT_STORE_MAX_QUEUE || (count != 0 && ids == nullptr)) return ZS_ERR_BAD_ARGUMENT;
    Guard guard(g.lock);
    int result = begin_access();
    if (result != 0) return result;
    uint8_t* area = g.area;
    if (read_at(kQueueOffset, area, count * 4) != 0) return DT_ERR_SHORT_READ;
    for (uint32_t i = 0; i < count; ++i) ids[i] = zs_le32_at(area + i * 4);
    return 0;
}

int dt_store_write_queue(uint32_t count, const uint32_t* ids) {
    if (count > DT_STORE_MAX_QUEUE) return DT_ERR_QUEUE_TOO_LONG;
    Access access;
    int result = begin_access();
    if (result != 0) return result;
    // The ids before the count: a crash between the two leaves the old count
    // over ids that are all present.
    if (ids != nullptr && count != 0) {
        uint8_t* area = g.area;
        for (uint32_t i = 0; i < count; ++i) zs_put_le32_at(area + i * 4, ids[i]);
        result = write_at(g.fd, kQueueOffset, area, count * 4);
        if (result != 0) return result;
    }
    uint8_t word[4];
    zs_put_le32_at(word, count);
    return write_at(g.fd, kQueueCountOffset, word, 4);
}

int dt_store_append(DT_TASK* task) {
    if (task == nullptr || task->record == nullptr) return ZS_ERR_BAD_ARGUMENT;
    const DT_TASK_RECORD* r = task->record;
    DT_RECORD_LAYOUT layout;
    dt_record_layout(r, &layout);
    if (dt_record_kind(r) != DT_KIND_BT) {
        if (r->url_length > DT_MAX_URL_LENGTH || r->ref_length > DT_MAX_URL_LENGTH) return DXE_ERR_BAD_URL;
        if (r->extra_length > DT_MAX_EXTRA_LENGTH) return DT_ERR_EXTRA_TOO_LONG;
    }
    if (layout.body_length > DT_MAX_BODY_LENGTH) return DT_ERR_BAD_RECORD;
    Access access;
    if (task->store_offset != 0) {
        task->dirty = 0;
        return 0;
    }
    if (!dt_record_is_resident(r)) return ZS_ERR_BAD_ARGUMENT;
    DT_RECORD_PARTS parts;
    int result = dt_resident_parts(r, g.body, sizeof(g.body), &parts);
    if (result != 0) return result;
    uint32_t offset = 0;
    result = append_parts(r, &parts, &offset);
    if (result != 0) return result;
    task->store_offset = offset;
    task->dirty = 0;
    return 0;
}

int dt_store_update_record(DT_TASK* task) {
    if (task == nullptr || task->record == nullptr) return ZS_ERR_BAD_ARGUMENT;
    if (task->dirty == 0) return 0;
    Access access;
    int result = begin_access();
    if (result != 0) return result;
    result = check_live(task->store_offset, task->record->task_id);
    if (result != 0) return result;
    DT_TASK_RECORD stored = *task->record;
    stored.flags &= static_cast<uint16_t>(~DT_FLAG_RESIDENT);
    uint8_t fixed[DT_TASK_RECORD_SIZE];
    dt_record_encode(&stored, fixed);
    result = write_at(g.fd, static_cast<uint64_t>(task->store_offset) + kHeaderSize, fixed, sizeof(fixed));
    if (result == 0) task->dirty = 0;
    return result;
}

int dt_store_mark_deleted(DT_TASK* task) {
    if (task == nullptr || task->record == nullptr) return ZS_ERR_BAD_ARGUMENT;
    Access access;
    int result = begin_access();
    if (result != 0) return result;
    return mark_deleted_at(task->store_offset, task->record->task_id);
}

const char* dt_store_read_path(const DT_TASK* task) {
    return read_part(task, DT_PART_DIR, g.path_buffer, sizeof(g.path_buffer), true) ? g.path_buffer : nullptr;
}

const char* dt_store_read_name(const DT_TASK* task) {
    return read_part(task, DT_PART_NAME, g.name_buffer, sizeof(g.name_buffer), true) ? g.name_buffer : nullptr;
}

const char* dt_store_read_url(const DT_TASK* task) {
    if (dt_record_kind(task->record) == DT_KIND_BT) return nullptr;
    return read_part(task, DT_PART_URL, g.url_buffer, sizeof(g.url_buffer), true) ? g.url_buffer : nullptr;
}

const char* dt_store_read_ref_url(const DT_TASK* task) {
    if (dt_record_kind(task->record) == DT_KIND_BT || !(task->record->flags & DT_FLAG_HAS_REF)) return nullptr;
    return read_part(task, DT_PART_REF, g.ref_buffer, sizeof(g.ref_buffer), true) ? g.ref_buffer : nullptr;
}

const uint8_t* dt_store_read_cid(const DT_TASK* task) {
    if (dt_record_kind(task->record) == DT_KIND_BT || !(task->record->flags & DT_FLAG_HAS_CID)) return nullptr;
    return read_part(task, DT_PART_CID, g.cid_buffer, sizeof(g.cid_buffer), false) ? g.cid_buffer : nullptr;
}

const char* dt_store_read_seed_path(const DT_TASK* task) {
    if (dt_record_kind(task->record) != DT_KIND_BT) return nullptr;
    return read_part(task, DT_PART_URL, g.seed_buffer, sizeof(g.seed_buffer), true) ? g.seed_buffer : nullptr;
}

int dt_store_read_bt_sub_file(const DT_TASK* task, uint32_t i, DT_BT_SUB_FILE* out) {
    if (task == nullptr || out == nullptr || dt_record_kind(task->record) != DT_KIND_BT) return ZS_ERR_BAD_ARGUMENT;
    if (i >= task->record->url_length) return ZS_ERR_OUT_OF_RANGE;
    Access access;
    DT_RECORD_LAYOUT layout;
    dt_record_layout(task->record, &layout);
    int result = begin_access();
    if (result != 0) return result;
    uint8_t bytes[DT_BT_SUB_FILE_SIZE];
    uint64_t at = static_cast<uint64_t>(task->store_offset) + kHeaderSize + layout.offset[DT_PART_CID] +
                  i * DT_BT_SUB_FILE_SIZE;
    if (task->store_offset == 0 || read_at(at, bytes, sizeof(bytes)) != 0) return DT_ERR_SHORT_READ;
    dt_bt_sub_file_decode(bytes, out);
    return 0;
}

uint16_t* dt_store_read_bt_indexes(const DT_TASK* task) {
    if (task == nullptr || dt_record_kind(task->record) != DT_KIND_BT) return nullptr;
    Access access;
    uint32_t count = task->record->url_length;
    uint8_t* bytes = g.body;
    if (count == 0 || !read_part(task, DT_PART_EXTRA, bytes, sizeof(g.body), false)) return nullptr;
    void* block = nullptr;
    if (zs_malloc(count * 2, &block) != 0) return nullptr;
    auto* indexes = static_cast<uint16_t*>(block);
    for (uint32_t i = 0; i < count; ++i) indexes[i] = zs_le16_at(bytes + i * 2);
    return indexes;
}

int dt_store_read_extra(const DT_TASK* task, uint8_t* buffer, uint32_t* length) {
    if (task == nullptr || buffer == nullptr || length == nullptr) return ZS_ERR_BAD_ARGUMENT;
    const DT_TASK_RECORD* r = task->record;
    if (!(r->flags & DT_FLAG_HAS_EXTRA)) return DT_ERR_EXTRA_TOO_LONG;
    if (*length < r->extra_length) {
        *length = r->extra_length;
        return ZS_ERR_OUT_OF_RANGE;
    }
    int part = dt_record_kind(r) == DT_KIND_BT ? DT_PART_REF : DT_PART_EXTRA;
    if (!read_part(task, part, buffer, *length, false)) return DT_ERR_SHORT_READ;
    *length = r->extra_length;
    return 0;
}

int dt_store_replace_url(DT_TASK* task, const char* url, uint32_t length) {
    if (task == nullptr || task->record == nullptr) return ZS_ERR_BAD_ARGUMENT;
    if (dt_record_kind(task->record) != DT_KIND_CID_URL) return DXE_ERR_BAD_TASK_TYPE;
    if (length == 0) return DXE_ERR_BAD_URL;
    return replace_part(task, CHANGE_URL, url, length);
}

int dt_store_replace_cid(DT_TASK* task, const uint8_t cid[DT_KEY_SIZE]) {
    if (task == nullptr || task->record == nullptr || cid == nullptr) return ZS_ERR_BAD_ARGUMENT;
    return replace_part(task, CHANGE_CID, cid, DT_KEY_SIZE);
}

int dt_store_replace_path(DT_TASK* task, const char* dir, uint32_t length) {
    if (task == nullptr || task->record == nullptr) return ZS_ERR_BAD_ARGUMENT;
    return replace_part(task, CHANGE_DIR, dir, length);
}

int dt_store_replace_name(DT_TASK* task, const char* name, uint32_t length) {
    if (task == nullptr || task->record == nullptr) return ZS_ERR_BAD_ARGUMENT;
    return replace_part(task, CHANGE_NAME, name, length);
}

int dt_store_replace_extra(DT_TASK* task, const uint8_t* extra, uint32_t length) {
    if (task == nullptr || task->record == nullptr) return ZS_ERR_BAD_ARGUMENT;
    return replace_part(task, CHANGE_EXTRA, extra, length);
}

int dt_store_write_bt_sub_file(DT_TASK* task, uint32_t i, const DT_BT_SUB_FILE* sub_file) {
    if (task == nullptr || sub_file == nullptr || dt_record_kind(task->record) != DT_KIND_BT)
        return ZS_ERR_BAD_ARGUMENT;
    if (i >= task->record->url_length) return ZS_ERR_OUT_OF_RANGE;
    Access access;
    int result = begin_access();
    if (result != 0) return result;
    result = check_live(task->store_offset, task->record->task_id);
    if (result != 0) return result;
    DT_RECORD_LAYOUT layout;
    dt_record_layout(task->record, &layout);
    uint8_t bytes[DT_BT_SUB_FILE_SIZE];
    dt_bt_sub_file_encode(sub_file, bytes);
    uint64_t at = static_cast<uint64_t>(task->store_offset) + kHeaderSize + layout.offset[DT_PART_CID] +
                  i * DT_BT_SUB_FILE_SIZE;
    return write_at(g.fd, at, bytes, sizeof(bytes));
}

int dt_store_begin_load() {
    Access access;
    int result = begin_access();
    if (result != 0) return result;
    g.read_position = DT_STORE_RECORDS_OFFSET;
    g.append_offset = DT_STORE_RECORDS_OFFSET;
    g.end_known = false;
    g.deleted_count = 0;
    const uint32_t* ids = dt_store_read_running_ids();
    g.running_ids_cached = ids != nullptr;
    if (ids != nullptr) memcpy(g.running_ids, ids, sizeof(g.running_ids));
    return 0;
}

int dt_store_read_next(int auto_start, DT_TASK_RECORD* out, uint32_t* out_offset, int* out_state_changed) {
    if (out == nullptr || out_offset == nullptr || out_state_changed == nullptr) return ZS_ERR_BAD_ARGUMENT;
    Access access;
    if (begin_access() != 0) {
        end_of_records(false);
        return 0;
    }
    for (;;) {
        uint8_t bytes[kHeaderSize + DT_TASK_RECORD_SIZE];
        uint32_t at = g.read_position;
        if (read_at(at, bytes, kHeaderSize) != 0) {
            end_of_records(false);
            return 0;
        }
        RecordHeader h = decode_header(bytes);
        if (!header_readable(h)) {
            end_of_records(true);
            return 0;
        }
        if (h.valid == kValidDeleted) {
            ++g.deleted_count;
            g.read_position = at + kHeaderSize + h.body_length;
            g.append_offset = g.read_position;
            continue;
        }
        if (h.body_length < DT_TASK_RECORD_SIZE || read_at(at + kHeaderSize, bytes + kHeaderSize, DT_TASK_RECORD_SIZE) != 0) {
            end_of_records(true);
            return 0;
        }
        DT_TASK_RECORD r;
        dt_record_decode(bytes + kHeaderSize, &r);
        DT_RECORD_LAYOUT layout;
        dt_record_layout(&r, &layout);
        if (layout.body_length != h.body_length) {  // its parts would be read from other records
            end_of_records(true);
            return 0;
        }
        r.flags &= static_cast<uint16_t>(~DT_FLAG_RESIDENT);
        uint32_t before = dt_record_state_bits(&r);
        uint32_t state = adjusted_state(&r, auto_start);
        *out_state_changed = state != before;
        if (state == DT_STATE_PAUSED && r.file_size != 0 && r.file_size == r.downloaded) state = DT_STATE_FINISHED;
        r.flags = static_cast<uint16_t>((r.flags & ~DT_FLAG_STATE_MASK) | (state << 4));
        *out = r;
        *out_offset = at;
        g.read_position = at + kHeaderSize + h.body_length;
        g.append_offset = g.read_position;
        return 1;
    }
}

int dt_store_verify(uint32_t task_count, DT_TASK* (*find)(uint32_t id)) {
    if (find == nullptr) return ZS_ERR_BAD_ARGUMENT;
    Access access;
    int result = begin_access();
    if (result != 0) return result;
    uint64_t size = 0;
    result = zs_filesize(g.fd, &size);
    if (result != 0) return result;
    uint64_t at = DT_STORE_RECORDS_OFFSET;
    uint32_t live = 0;
    while (at + 1 < size) {
        uint8_t bytes[kHeaderSize + DT_TASK_RECORD_SIZE];
        uint32_t got = 0;
        result = zs_pread(g.fd, bytes, sizeof(bytes), at, &got);
        if (result != 0) return result;
        if (got < kHeaderSize) return DT_ERR_SHORT_READ;
        RecordHeader h = decode_header(bytes);
        if (!header_readable(h)) return DT_ERR_BAD_RECORD;
        if (h.valid == kValidLive) {
            if (got < sizeof(bytes)) return DT_ERR_SHORT_READ;
            DT_TASK* task = find(zs_le32_at(bytes + kHeaderSize));
            if (task == nullptr) return DXE_ERR_NO_SUCH_TASK;
            if (task->store_offset != at) return DXE_ERR_TASK_NOT_FOUND;
            ++live;
        }
        at += kHeaderSize + h.body_length;
    }
    return live == task_count ? 0 : DXE_ERR_TASK_NOT_FOUND;
}

int dt_store_backup() {
    Access access;
    if (g.busy.load()) return 0;
    if (g.save_counter < DT_STORE_BACKUP_EVERY - 1) {
        ++g.save_counter;
        return 0;
    }
    g.save_counter = 0;
    close_file();
    char bak[kPathSize + 8];
    companion(".bak", bak);
    g.busy = 1;
    int result = copy_into_place(g.path, bak);
    g.busy = 0;
    return result;
}

int dt_store_restore_backup() {
    Access access;
    return restore_backup_locked();
}

int dt_store_keep_aside() {
    Access access;
    return keep_aside_locked();
}

int dt_store_wants_compaction() {
    Guard guard(g.lock);
    return g.fd == 0 && !g.busy.load() && g.compaction_wanted &&
           zs_time_diff_ms(now_ms(), g.last_use) > DT_STORE_COMPACT_IDLE_MS;
}

int dt_store_compact() {
    Guard guard(g.lock);
    int result = open_file();
    if (result != 0) return result;
    g.busy = 1;
    g.abort = 0;
    char tmp[kPathSize + 8];
    companion(".tmp", tmp);
    zs_delete_file(tmp);
    int out = 0;
    result = zs_open_file(tmp, ZS_OPEN_CREATE | ZS_OPEN_RDWR, &out);
    if (result != 0) {
        g.busy = 0;
        return result;
    }
    // The new file is flushed once, when it is closed before the rename.
    zs_file_set_flush_deferred(out, 1);
    uint64_t size = 0;
    while (result == 0 && size < DT_STORE_NEW_SIZE) result = zs_enlarge_file(out, DT_STORE_NEW_SIZE, &size);

    // Header, last number, running ids and the order list.
    uint8_t* area = g.area;
    if (result == 0) result = read_at(0, area, kQueueOffset);
    if (result == 0) {
        uint32_t count = zs_le32_at(area + kQueueCountOffset);
        if (count > DT_STORE_MAX_QUEUE) count = DT_STORE_MAX_QUEUE;
        result = read_at(kQueueOffset, area + kQueueOffset, count * 4);
        if (result == 0) result = write_at(out, 0, area, kQueueOffset + count * 4);
    }

    // The live records, one after another.
    uint64_t from = DT_STORE_RECORDS_OFFSET;
    uint64_t to = DT_STORE_RECORDS_OFFSET;
    uint8_t* record = g.record;
    while (result == 0) {
        if (g.abort.load()) {
            result = -1;
            break;
        }
        uint32_t got = 0;
        result = zs_pread(g.fd, record, kHeaderSize, from, &got);
        if (result != 0 || got < kHeaderSize) break;  // the end of the records
        RecordHeader h = decode_header(record);
        if (!header_readable(h)) {
            result = DT_ERR_BAD_RECORD;
            break;
        }
        if (h.valid == kValidLive) {
            result = read_at(from + kHeaderSize, record + kHeaderSize, h.body_length);
            if (result == 0) result = write_at(out, to, record, kHeaderSize + h.body_length);
            to += kHeaderSize + h.body_length;
        }
        from += kHeaderSize + h.body_length;
    }
    zs_close_file(out);
    if (result != 0) {
        g.busy = 0;
        return result == -1 ? 0 : result;  // asked to stop: the store stays as it is
    }
    close_file();
    result = zs_move_file(tmp, g.path);
    g.busy = 0;
    if (result != 0) return result;
    g.compaction_wanted = false;
    g.append_offset = DT_STORE_RECORDS_OFFSET;
    g.end_known = false;
    return open_file();
}

int dt_store_compaction_wanted() {
    Guard guard(g.lock);
    return g.compaction_wanted ? 1 : 0;
}
