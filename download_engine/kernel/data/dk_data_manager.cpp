/*
 * Runs the data side of one task. Pieces from pipes are filtered, noted under the resource that
 * delivered them and passed to the receiver, whose results return through the file info callbacks.
 * A good block clears its delivery notes, a bad one goes to block correction, and the all-verified
 * event starts the id checks that lead to finishing. The received, written and priority lists
 * decide what is downloaded next. Stopping and finishing both close the file and complete only in
 * the close callback, so their flags must be set before the close starts.
 */
#include "kernel/data/dk_data_manager.h"

#include <cstring>

#include "kernel/data/dk_block_verify.h"
#include "platform/zs_local_addr.h"
#include "platform/zs_memory.h"
#include "platform/zs_result.h"
#include "platform/zs_url.h"

namespace {

// Doubles as the mark in window_pos that the window search has ended.
const uint32_t kAllBits = 0xFFFFFFFFu;

uint32_t unit_size() { return zs_get_data_unit_size(); }

uint32_t file_units(const DK_DATA_MANAGER* dm) {
    return static_cast<uint32_t>(zs_bytes_to_units(dm->file.file_size));
}

// A null resource or a missing operation gives 0, so callers need no test of their own.
uint32_t res_type(DK_RESOURCE* res) {
    const DK_RESOURCE_OPS* ops = dk_correct_resource_ops();
    return res && ops->type ? ops->type(res) : 0;
}

uint32_t res_source_kind(DK_RESOURCE* res) {
    const DK_RESOURCE_OPS* ops = dk_correct_resource_ops();
    return res && ops->source_kind ? ops->source_kind(res) : 0;
}

void add_stat(DK_DATA_MANAGER* dm, int index, uint64_t bytes) { dm->file.stats[index] += bytes; }

// The VOD module's observer of arriving data, null while none is installed.
const DK_DATA_ARRIVAL_OBSERVER* g_arrival = nullptr;

// The owner's calls of dm, each may be null (a data manager without owner has none).
const DK_DATA_MANAGER_HOOKS& hooks_of(const DK_DATA_MANAGER* dm) {
    // With an all-null table in place of a missing one, callers test only the single hook they
    // want to call.
    static const DK_DATA_MANAGER_HOOKS kNone = {};
    return dm->hooks ? *dm->hooks : kNone;
}

bool local_is_private(const DK_DATA_MANAGER* dm) {
    // The owner's answer takes precedence; the local address is looked at only when that hook is
    // absent.
    if (hooks_of(dm).local_ip_is_private) return hooks_of(dm).local_ip_is_private() != 0;
    return zs_is_lan_ip(zs_get_local_ip()) == 1;
}

// A small first size waits only while a query that may confirm it runs; once
// none does (no hub, no query layer, the query ended), the server's size stands.
bool size_query_running(DK_DATA_MANAGER* dm) {
    // Without the hook the answer is yes, so a small unconfirmed size stays refused until
    // something confirms it.
    return !hooks_of(dm).size_query_running || hooks_of(dm).size_query_running(dm->task) != 0;
}

void count_peer_categories(DK_DATA_MANAGER* dm, DK_RESOURCE* res, uint64_t n) {
    const DK_RESOURCE_OPS* ops = dk_correct_resource_ops();
    uint32_t kind = res_source_kind(res);
    if (kind == 3) add_stat(dm, DK_STAT_BY_PARTNER_CDN, n);
    // Kinds above 1 stop here: kind 3 has just this one counter, and the others have none in this
    // function.
    if (kind > 1) return;
    // Added to a "_NO" index to reach its "_YES" neighbour, so each such pair of counters must
    // stay adjacent and in that order.
    const int yes = kind == 0 ? 1 : 0;  // kind 1 counts under "_no", kind 0 under "_yes"
    uint32_t cap = ops->capability ? ops->capability(res) : 0;
    bool nat = (cap & 1) != 0;
    if (local_is_private(dm)) {
        if (nat) {
            add_stat(dm, DK_STAT_N2N_NO + yes, n);
            // Counted on top of the line above, not instead of it. With a private local address,
            // kind 0 and capability 5, both the N2N and the N2S "yes" counters grow by n;
            // capability 4 alone counts under N2I.
            if (cap & 4) add_stat(dm, DK_STAT_N2S_NO + yes, n);
        } else {
            add_stat(dm, DK_STAT_N2I_NO + yes, n);
        }
    } else {
        add_stat(dm, nat ? DK_STAT_I2N_NO + yes : DK_STAT_I2I_NO + yes, n);
    }
}

void count_bytes(DK_DATA_MANAGER* dm, DK_RESOURCE* res, uint64_t n) {
    const DK_RESOURCE_OPS* ops = dk_correct_resource_ops();
    uint32_t type = res_type(res);
    if (type == DK_RESOURCE_TYPE_PEER) count_peer_categories(dm, res, n);
    if (type == DK_RESOURCE_TYPE_HTTP || type == DK_RESOURCE_TYPE_FTP) {
        dm->server_bytes += n;
        // added_bytes is a share of the other counters, not a fourth class: 1000 bytes from an
        // HTTP resource added by the caller raise server_bytes and added_bytes by 1000 each, so
        // summing all four counts them twice.
        if (type == DK_RESOURCE_TYPE_HTTP && ops->added_by_caller && ops->added_by_caller(res)) dm->added_bytes += n;
    } else if (type == DK_RESOURCE_TYPE_PEER && ops->is_cdn_peer && ops->is_cdn_peer(res)) {
        dm->cdn_peer_bytes += n;
    } else if (type == DK_RESOURCE_TYPE_PEER) {
        dm->peer_bytes += n;
        if (res_source_kind(res) == 7) dm->added_bytes += n;
    }
}

// Counts the piece as overlap, gives the buffer back and returns 0: to a pipe, a piece that was
// not wanted is a success and not a reason to fail.
int drop_data(DK_DATA_MANAGER* dm, uint8_t** holder, uint32_t buffer_length, uint32_t n) {
    add_stat(dm, DK_STAT_OVERLAP_BYTES, n);
    dk_data_buffer_free(buffer_length, holder);
    *holder = nullptr;
    return 0;
}

void add_samples_to_priority(DK_DATA_MANAGER* dm) {
    dk_block_verify_cid_sample_ranges(dm->file.file_size, &dm->cid_samples);
    // The samples are needed early only to compute an id; with a known cid they arrive in the
    // normal order.
    if (!dm->file.cid_valid) zs_range_list_add_range_list(&dm->correct.priority, &dm->cid_samples);
}

void clear_ids(DK_DATA_MANAGER* dm) {
    dm->file.cid_valid = 0;
    std::memset(dm->file.cid, 0, sizeof(dm->file.cid));
    dm->file.gcid_valid = 0;
    std::memset(dm->file.gcid, 0, sizeof(dm->file.gcid));
}

// The ids go together with the digests, because a gcid from the old digests would no longer
// describe the data. The arrays are zeroed but keep their size, so block_count stays valid.
void clear_hash_list(DK_DATA_MANAGER* dm) {
    DK_FILE_INFO* fi = &dm->file;
    fi->hash_list_valid = 0;
    if (fi->verified_bitmap) std::memset(fi->verified_bitmap, 0, (fi->block_count + 7) / 8);
    if (fi->block_hashes) std::memset(fi->block_hashes, 0, static_cast<size_t>(fi->block_count) * 20);
    clear_ids(dm);
}

void keep_only_origin(DK_DATA_MANAGER* dm) {
    if (hooks_of(dm).keep_only_resource) hooks_of(dm).keep_only_resource(dm->task, dm->origin);
}

void close_file(DK_DATA_MANAGER* dm) { dk_data_receiver_close_file(&dm->receiver); }

// The task completed: close the data file, then finish it.
void start_finishing(DK_DATA_MANAGER* dm) {
    // Set before the close, because on_file_closed reads it to tell a finished file from a plain
    // close. If a close is already running, its callback picks the flag up.
    dm->finishing = 1;
    if (!dm->file.closing) close_file(dm);
}

void status_now(DK_DATA_MANAGER* dm) {
    // Nothing is posted during a stop; there the owner hears through task_on_files_closed.
    if (!dm->stopping && hooks_of(dm).post_status_timer) hooks_of(dm).post_status_timer(dm->task);
}

// File info callbacks.

void on_file_open(void* user, DK_FILE_INFO*, int result) {
    auto* dm = static_cast<DK_DATA_MANAGER*>(user);
    if (hooks_of(dm).task_on_file_state) hooks_of(dm).task_on_file_state(dm->task, result == 0 ? 1 : 2);
    // A failed open makes its result code the task's state, which ends the running state that
    // put_data's callers and set_file_size rely on.
    if (result != 0) dm->state = static_cast<uint32_t>(result);
}

void on_file_closed(void* user, DK_FILE_INFO* fi, int) {
    auto* dm = static_cast<DK_DATA_MANAGER*>(user);
    // Tested before finishing, so a stop that overtakes a finishing close ends in this branch.
    if (dm->stopping) {
        // The receiver is taken down before the file info it works on, then set up again, which
        // leaves the manager ready for another start.
        dk_data_receiver_uninit(&dm->receiver);
        dk_file_info_uninit(fi);
        dk_data_receiver_init(&dm->receiver, fi);
        dm->stopping = 0;
        dm->finishing = 0;
        // Last on purpose: the flags are already cleared, and nothing touches dm after the owner
        // has been told.
        if (hooks_of(dm).task_on_files_closed) hooks_of(dm).task_on_files_closed(dm->task);
        return;
    }
    if (dm->finishing) {
        if (fi->storage_mode == 1) {
            // The slots stay the file: open it again for the plays that read it.
            fi->complete_in_slots = 1;
            dm->finishing = 0;
            if (!fi->no_disk) dk_data_receiver_open_file(&dm->receiver);
        } else {
            dk_file_info_finish_rename(fi);
            dk_file_info_delete_cfg(fi);
            // A task that was stopped in the meantime keeps that state.
            if (dm->state != DK_DM_STATE_STOPPED) dm->state = DK_DM_STATE_FINISHED;
        }
        dm->finishing = 0;
    }
    status_now(dm);
}

void on_block_checked(void* user, DK_FILE_INFO* fi, zs_range block, int ok) {
    auto* dm = static_cast<DK_DATA_MANAGER*>(user);
    // Results that arrive while the file is closing are ignored, for good and bad blocks alike.
    if (fi->closing) return;
    if (ok) {
        if (dk_correct_manager_find(&dm->correct, block)) dk_correct_manager_remove_range(&dm->correct, block);
        // Once a block is good, nobody needs to be blamed for it. The origin's ranges stay,
        // because dk_data_manager_block_failed rebuilds the received list from them when the hash
        // list turns out to be unusable.
        dk_res_range_map_remove_range(&dm->delivered, block, dm->origin);
        if (g_arrival && g_arrival->verified) g_arrival->verified(dm->task, block);
    } else {
        dk_data_manager_block_failed(dm, block);
    }
}

void on_event(void* user, DK_FILE_INFO*, int code) {
    auto* dm = static_cast<DK_DATA_MANAGER*>(user);
    if (code == DK_EVENT_ALL_VERIFIED) {
        // In any other state, such as stopped or failed, the event is ignored and the state
        // stands.
        if (dm->state == DK_DM_STATE_RUNNING || dm->state == DK_DM_STATE_VOD_COMPLETE) dk_data_manager_final_checks(dm);
        return;
    }
    // Other codes become the state unchanged, so they share one number space with the DK_DM_STATE
    // values; dk_data_manager_retry acts on two of these.
    dm->state = static_cast<uint32_t>(code);
}

void on_get_vod_buffers(void* user, DK_FILE_INFO* fi, zs_range range, zs_list* out) {
    auto* dm = static_cast<DK_DATA_MANAGER*>(user);
    // Only a play-only task has its data in the VOD module's hands; otherwise out is left as it
    // came.
    if (dm->play_only && !fi->closing && hooks_of(dm).vod_get_buffers) hooks_of(dm).vod_get_buffers(dm->task, range, out);
}

const DK_FILE_INFO_CALLBACKS kCallbacks = {on_file_open, on_file_closed, on_block_checked, on_event,
                                           on_get_vod_buffers};

// The text returned belongs to the file info and changes with it. An empty text gives 0 and a null
// pointer.
int get_text(const char* text, const char** out) {
    if (out) *out = text[0] ? text : nullptr;
    return text[0] ? 1 : 0;
}

// The received, written and verified state of the whole task is dropped.
void reset_data(DK_DATA_MANAGER* dm) {
    DK_FILE_INFO* fi = &dm->file;
    clear_hash_list(dm);
    zs_range_list_clear(&fi->received);
    zs_range_list_clear(&fi->written);
    zs_range_list_clear(&fi->verified);
    zs_range_list_clear(&fi->bad_ranges);
    dk_data_receiver_drop_all(&dm->receiver);
    zs_range_list_clear(&dm->receiver.recheck.queue);
    dm->receiver.recheck.block = DK_RECHECK_NONE;
    // From here on put_data takes data only from the origin, and from nobody while no origin is
    // set.
    dm->data_reset = 1;
    dk_correct_manager_clear(&dm->correct);
    // The other resources may serve a different file, so they are dropped along with their data.
    keep_only_origin(dm);
}

}  // namespace

// Delivered map.

DK_RES_RANGES* dk_res_range_map_find(DK_RES_RANGE_MAP* map, DK_RESOURCE* res) {
    for (zs_list_node* n = map->entries.head.next; n != &map->entries.head; n = n->next)
        if (static_cast<DK_RES_RANGES*>(n->data)->res == res) return static_cast<DK_RES_RANGES*>(n->data);
    return nullptr;
}

// Finds or creates the entry of res, then merges the range into it, so a resource has one entry
// however many pieces it delivers. The caller must not pass null: remove_range uses a null keep to
// mean that no entry is spared.
int dk_res_range_map_add(DK_RES_RANGE_MAP* map, DK_RESOURCE* res, zs_range range) {
    DK_RES_RANGES* e = dk_res_range_map_find(map, res);
    if (!e) {
        void* item = nullptr;
        if (zs_malloc(sizeof(DK_RES_RANGES), &item) != 0 || !item) return ZS_ERR_NO_MEMORY;
        e = static_cast<DK_RES_RANGES*>(item);
        e->res = res;
        zs_range_list_init(&e->ranges);
        // Until the push succeeds the entry belongs to this function, so it is freed here on
        // failure.
        if (zs_list_push(&map->entries, e) != 0) {
            zs_free(e);
            return ZS_ERR_NO_MEMORY;
        }
    }
    return zs_range_list_add_range(&e->ranges, &range, nullptr, nullptr);
}

// Takes the range away from every resource except keep; a null keep spares nobody.
void dk_res_range_map_remove_range(DK_RES_RANGE_MAP* map, zs_range range, DK_RESOURCE* keep) {
    zs_list_node* n = map->entries.head.next;
    while (n != &map->entries.head) {
        // Read first, since the node may be erased below.
        zs_list_node* next = n->next;
        auto* e = static_cast<DK_RES_RANGES*>(n->data);
        if (!keep || e->res != keep) {
            zs_range_list_delete_range(&e->ranges, &range, nullptr, nullptr);
            // Entries without ranges are removed, so the map holds just the resources that still
            // have unverified data or are the origin.
            if (zs_range_list_size(&e->ranges) == 0) {
                zs_list_erase(&map->entries, n);
                zs_free(e);
            }
        }
        n = next;
    }
}

void dk_res_range_map_remove(DK_RES_RANGE_MAP* map, DK_RESOURCE* res) {
    for (zs_list_node* n = map->entries.head.next; n != &map->entries.head; n = n->next) {
        auto* e = static_cast<DK_RES_RANGES*>(n->data);
        if (e->res == res) {
            zs_range_list_clear(&e->ranges);
            zs_list_erase(&map->entries, n);
            zs_free(e);
            return;
        }
    }
}

void dk_res_range_map_clear(DK_RES_RANGE_MAP* map) {
    void* data = nullptr;
    // Each entry owns its range list, which has to be cleared before the entry is freed.
    while (zs_list_size(&map->entries) > 0) {
        zs_list_pop(&map->entries, &data);
        auto* e = static_cast<DK_RES_RANGES*>(data);
        zs_range_list_clear(&e->ranges);
        zs_free(e);
    }
}

// Module.

int dk_data_manager_module_init() {
    int rc = dk_data_buffer_init();
    if (rc != 0) return rc;
    dk_data_receiver_read_settings();
    // An I/O table installed earlier is left in place; the default one only fills a gap.
    if (!dk_data_io()->open) {
        DK_DATA_IO io = dk_data_io_default();
        dk_data_set_io(&io);
    }
    rc = dk_correct_module_init();
    if (rc != 0) {
        // Undoes the buffer setup, so a failed module init leaves no pool behind.
        dk_data_buffer_uninit();
        return rc;
    }
    return 0;
}

int dk_data_manager_module_uninit() {
    // Reverse order of the init.
    dk_correct_module_uninit();
    dk_data_buffer_uninit();
    return 0;
}

// The hooks table is kept by pointer, not copied, so it must outlive the manager. The same goes
// for the address of dm: the file info gets dm as its user pointer and the receiver gets the
// address of dm->file.
int dk_data_manager_init(DK_DATA_MANAGER* dm, DK_TASK* task, const DK_DATA_MANAGER_HOOKS* hooks) {
    std::memset(dm, 0, sizeof(*dm));
    dk_file_info_init(&dm->file, dm);
    dk_file_info_set_callbacks(&dm->file, &kCallbacks);
    dk_data_receiver_init(&dm->receiver, &dm->file);
    // Initialised after the memset above, because an empty list is linked to its own head and is
    // not all zero.
    zs_list_init(&dm->delivered.entries);
    dk_correct_manager_init(&dm->correct);
    zs_range_list_init(&dm->cid_samples);
    dm->state = DK_DM_STATE_RUNNING;
    dm->task = task;
    dm->hooks = hooks;
    return 0;
}

int dk_data_manager_create(DK_TASK* task, const DK_DATA_MANAGER_HOOKS* hooks, DK_DATA_MANAGER** out) {
    void* block = nullptr;
    int rc = zs_malloc(sizeof(DK_DATA_MANAGER), &block);
    if (rc != 0 || !block) return rc != 0 ? rc : static_cast<int>(ZS_ERR_NO_MEMORY);
    auto* dm = static_cast<DK_DATA_MANAGER*>(block);
    dk_data_manager_init(dm, task, hooks);
    *out = dm;
    return 0;
}

// Frees only the block itself. The lists, buffers and the file must be gone first, which means
// waiting for task_on_files_closed after a stop.
void dk_data_manager_destroy(DK_DATA_MANAGER* dm) {
    if (dm) zs_free(dm);
}

// Drops the bookkeeping at once, but the receiver and the file info live on until on_file_closed;
// the caller must not destroy dm on return.
int dk_data_manager_stop(DK_DATA_MANAGER* dm) {
    dk_correct_manager_clear(&dm->correct);
    zs_range_list_clear(&dm->correct.priority);
    dm->correct.origin = nullptr;
    dk_res_range_map_clear(&dm->delivered);
    zs_range_list_clear(&dm->cid_samples);
    dm->data_reset = 1;
    dm->size_confirmed = 0;
    std::memset(dm->suffix, 0, sizeof(dm->suffix));
    dm->window_pos = 0;
    dm->window_count = 0;
    // Read before the flags below change. If a stop or a finish has already started the close, a
    // second one must not be started; its callback will see stopping.
    const bool already = dm->stopping || dm->finishing;
    if (dm->state == DK_DM_STATE_VOD_COMPLETE) dm->finishing = 1;
    dm->stopping = 1;
    dm->state = DK_DM_STATE_STOPPED;
    dm->play_only = 0;
    dm->block_align = 0;
    if (!already) close_file(dm);
    return 0;
}

int dk_data_manager_delete_files(DK_DATA_MANAGER* dm) {
    dk_file_info_delete_cfg(&dm->file);
    dk_file_info_delete_data_file(&dm->file);
    return 0;
}

int dk_data_manager_continue(DK_DATA_MANAGER* dm, const char* cfg_path) {
    int rc = dk_file_info_continue(&dm->file, cfg_path);
    // Continuing opens the data file right away, unless the task has no disk or a file is already
    // open.
    if (rc == 0 && !dm->file.no_disk && !dm->receiver.file) dk_data_receiver_open_file(&dm->receiver);
    return rc;
}

// The URLs are set only after the names were accepted, so a refused name leaves the URLs as they
// were.
int dk_data_manager_set_names(DK_DATA_MANAGER* dm, const char* user_name, const char* dir, const char* origin_url,
                              const char* ref_url) {
    int rc = dk_file_info_set_names(&dm->file, user_name, dir);
    if (rc != 0) return rc;
    return dk_file_info_set_urls(&dm->file, origin_url, ref_url);
}

int dk_data_manager_set_urls(DK_DATA_MANAGER* dm, const char* origin_url, const char* ref_url) {
    return dk_file_info_set_urls(&dm->file, origin_url, ref_url);
}

int dk_data_manager_get_origin_url(DK_DATA_MANAGER* dm, const char** out) { return get_text(dm->file.origin_url, out); }
int dk_data_manager_get_ref_url(DK_DATA_MANAGER* dm, const char** out) { return get_text(dm->file.ref_url, out); }
int dk_data_manager_get_file_name(DK_DATA_MANAGER* dm, const char** out) { return get_text(dm->file.name, out); }

// Returns the final name without the temporary ending, or the user's name while no file name has
// been made yet; 0 when both are empty.
int dk_data_manager_get_display_name(DK_DATA_MANAGER* dm, const char** out) {
    // One buffer shared by all tasks: the text is valid until the next call for any of them, so
    // the caller must copy it.
    static char name[sizeof dm->file.name];
    const DK_FILE_INFO* fi = &dm->file;
    const char* text = fi->name[0] ? fi->name : fi->user_name;
    if (!text[0]) return 0;
    size_t length = std::strlen(text);
    // "film.mp4.rw" is shown as "film.mp4". The length test keeps a name that is nothing but ".rw"
    // from becoming empty.
    if (text == fi->name && fi->temp_suffix && length > 3 && std::strcmp(text + length - 3, ".rw") == 0) length -= 3;
    std::memcpy(name, text, length);
    name[length] = '\0';
    *out = name;
    return 1;
}

// Makes a name only once: after the first call, a new suffix or a name reported by a resource
// changes nothing.
int dk_data_manager_get_or_make_file_name(DK_DATA_MANAGER* dm, const char** out) {
    if (!dm->file.name[0]) {
        const char* reported = hooks_of(dm).file_name_from_res ? hooks_of(dm).file_name_from_res(dm->task) : nullptr;
        dk_file_info_make_file_name(&dm->file, reported, dm->suffix[0] ? dm->suffix : nullptr);
    }
    return get_text(dm->file.name, out);
}

int dk_data_manager_set_file_suffix(DK_DATA_MANAGER* dm, const char* suffix) {
    std::memset(dm->suffix, 0, sizeof(dm->suffix));
    // Copies one byte less than the field holds; the memset supplies the terminator when the
    // suffix is cut.
    if (suffix) std::strncpy(dm->suffix, suffix, sizeof(dm->suffix) - 1);
    return 0;
}

const char* dk_data_manager_get_file_suffix(DK_DATA_MANAGER* dm) { return dm->suffix; }

// Gives 0 without a suffix, 1 for a known one and 2 for an unknown one; the lookup wants the
// leading dot that the stored suffix lacks.
int dk_data_manager_check_file_suffix(DK_DATA_MANAGER* dm) {
    if (!dm->suffix[0]) return 0;
    char dotted[18] = ".";
    std::strcat(dotted, dm->suffix);
    return dk_is_known_file_suffix(dotted) ? 1 : 2;
}

// The first size is taken over with its sample ranges, the same size again does nothing, and a
// different one throws away all data. A small first size must be confirmed, and a big file cannot
// turn into a small one.
int dk_data_manager_set_file_size(DK_DATA_MANAGER* dm, uint64_t size) {
    if (size == 0) return DK_ERR_BAD_FILE_SIZE;
    if (size > dk_file_size_limit()) {
        // A server that serves the file says it is bigger than any task may
        // hold: the task cannot be done.
        if (dm->state == DK_DM_STATE_RUNNING) dm->state = DK_DM_STATE_FILE_TOO_BIG;
        return DK_ERR_FILE_TOO_BIG;
    }
    // A late size for a task that is no longer running is ignored and reported as success.
    if (dm->state != DK_DM_STATE_RUNNING || dm->stopping || dm->finishing) return 0;
    const bool small = size < DK_SMALL_FILE_SIZE;
    DK_FILE_INFO* fi = &dm->file;
    if (fi->file_size == 0) {
        // Not a final refusal: the same size passes once it is confirmed or no query is running
        // any more.
        if (small && !dm->size_confirmed && size_query_running(dm)) return DK_ERR_SMALL_SIZE;
        dk_block_verify_cid_sample_ranges(size, &dm->cid_samples);
        if (!fi->cid_valid) zs_range_list_add_range_list(&dm->correct.priority, &dm->cid_samples);
        int rc = dk_file_info_set_file_size(fi, size);
        if (rc != 0) return rc;
        dk_data_receiver_size_changed(&dm->receiver, 0);
        // A player waits for the size before its first read: the status rows
        // carry it now rather than at the next second's refresh.
        status_now(dm);
        return 0;
    }
    if (fi->file_size == size) return 0;
    // A short answer, for instance an error page in place of the file, must not wipe the data of a
    // big download.
    if (small && fi->file_size >= DK_BIG_FILE_SIZE) return DK_ERR_SIZE_SHRINK;
    int rc = dk_file_info_set_file_size(fi, size);
    if (rc != 0) return rc;
    // Follows the size change and clears cid_valid, so the call of add_samples_to_priority below
    // does queue the samples of the new size.
    reset_data(dm);
    dk_data_receiver_size_changed(&dm->receiver, 1);
    add_samples_to_priority(dm);
    status_now(dm);
    return 0;
}

uint64_t dk_data_manager_get_file_size(DK_DATA_MANAGER* dm) { return dm->file.file_size; }
// A block size means nothing before the file size is known, so it reads as 0 until then.
uint32_t dk_data_manager_get_block_size(DK_DATA_MANAGER* dm) { return dm->file.file_size ? dm->file.block_size : 0; }
int dk_data_manager_get_percent(DK_DATA_MANAGER* dm) { return dk_file_info_get_percent(&dm->file); }
uint64_t dk_data_manager_get_received_bytes(DK_DATA_MANAGER* dm) { return dk_file_info_received_bytes(&dm->file); }
uint64_t dk_data_manager_get_written_bytes(DK_DATA_MANAGER* dm) { return dk_file_info_written_bytes(&dm->file); }

uint32_t dk_data_manager_get_state(DK_DATA_MANAGER* dm) {
    // Both are passing shortages that dk_data_manager_retry takes up again, so callers see a
    // running task.
    if (dm->state == DK_DM_STATE_RECHECK_NO_BUFFER || dm->state == DK_DM_STATE_CID_NO_MEMORY)
        return DK_DM_STATE_RUNNING;
    return dm->state;
}

int dk_data_manager_get_progress(DK_DATA_MANAGER* dm, DK_DATA_PROGRESS* out) {
    out->percent = static_cast<uint32_t>(dk_data_manager_get_percent(dm));
    out->file_size = dk_data_manager_get_file_size(dm);
    out->received_bytes = dk_data_manager_get_received_bytes(dm);
    out->written_bytes = dk_data_manager_get_written_bytes(dm);
    return 0;
}

// The storage mode cannot change under an open data file.
int dk_data_manager_set_file_mode(DK_DATA_MANAGER* dm, uint32_t mode) {
    if (mode > 1) return -1;
    if (dm->receiver.file) return 0;
    return dk_file_info_set_file_mode(&dm->file, mode);
}

// Resumes what a shortage or a playback interrupted: the final checks, the re-check queue or the
// finishing.
int dk_data_manager_retry(DK_DATA_MANAGER* dm) {
    if (dm->state == DK_DM_STATE_CID_NO_MEMORY) {
        // Set back first, as the checks below leave the state alone when they succeed and may set
        // the same shortage again.
        dm->state = DK_DM_STATE_RUNNING;
        dk_data_manager_final_checks(dm);
    } else if (dm->state == DK_DM_STATE_RECHECK_NO_BUFFER) {
        dm->state = DK_DM_STATE_RUNNING;
        dk_data_receiver_next_recheck(&dm->receiver);
    } else if (dm->state == DK_DM_STATE_VOD_COMPLETE && !dm->vod_range_mode) {
        const bool already = dm->stopping || dm->finishing;
        dm->finishing = 1;
        if (!already && !dm->file.closing) close_file(dm);
    }
    return 0;
}

int dk_data_manager_set_cid(DK_DATA_MANAGER* dm, const uint8_t cid[20]) {
    std::memcpy(dm->file.cid, cid, 20);
    dm->file.cid_valid = 1;
    return 0;
}

int dk_data_manager_set_gcid(DK_DATA_MANAGER* dm, const uint8_t gcid[20]) {
    std::memcpy(dm->file.gcid, gcid, 20);
    dm->file.gcid_valid = 1;
    return 0;
}

int dk_data_manager_set_extra(DK_DATA_MANAGER* dm, const uint8_t* data, uint32_t length) {
    DK_FILE_INFO* fi = &dm->file;
    void* copy = nullptr;
    if (length > 0) {
        if (!data) return ZS_ERR_BAD_ARGUMENT;
        // The copy is made before the old data is freed, so a failure keeps the old extra data.
        // Length 0 removes it.
        int rc = zs_malloc(length, &copy);
        if (rc != 0 || !copy) return ZS_ERR_NO_MEMORY;
        std::memcpy(copy, data, length);
    }
    if (fi->extra) zs_free(fi->extra);
    fi->extra = static_cast<uint8_t*>(copy);
    fi->extra_len = length;
    return 0;
}

int dk_data_manager_set_hash_list(DK_DATA_MANAGER* dm, uint32_t level, const uint8_t* hashes, uint32_t count,
                                  uint32_t block_size, uint64_t file_size) {
    DK_FILE_INFO* fi = &dm->file;
    // Comes before the checks, because a small size passed on to dk_data_manager_set_file_size
    // below would otherwise be refused as unconfirmed.
    dm->size_confirmed = 1;
    if (file_size == 0 || block_size == 0) return DK_ERR_BAD_FILE_SIZE;
    if (file_size > dk_file_size_limit()) return DK_ERR_FILE_TOO_BIG;  // before anything is sized for it
    // A list must describe the file it claims: count blocks of block_size.
    if (count != (file_size + block_size - 1) / block_size) return DK_ERR_BAD_FILE_SIZE;
    // A list for another size means that the resources or the ids belong to different files. The
    // list is refused and only the origin is trusted from here on.
    if (fi->file_size != 0 && fi->file_size != file_size) {
        dm->data_reset = 1;
        clear_ids(dm);
        keep_only_origin(dm);
        return DK_ERR_BAD_FILE_SIZE;
    }
    if (fi->file_size == 0) {
        int rc = dk_data_manager_set_file_size(dm, file_size);
        if (rc != 0) return rc;
        dk_block_verify_cid_sample_ranges(file_size, &dm->cid_samples);
    }
    // In vod range mode this list holds the player's ranges from dk_data_manager_set_vod_ranges,
    // which must survive a hash list.
    if (!dm->vod_range_mode) zs_range_list_clear(&dm->correct.priority);
    int rc = dk_block_verify_set_block_hashes(fi, file_size, level, hashes, count, block_size);
    if (rc == ZS_ERR_NO_MEMORY) dm->state = DK_DM_STATE_NO_MEMORY;
    // The block layout may have changed with the list, so the receiver is told; the 0 goes with
    // data that is kept, where a replaced size passes 1.
    if (rc == 0) dk_data_receiver_size_changed(&dm->receiver, 0);
    return rc;
}

int dk_data_manager_confirm_size(DK_DATA_MANAGER* dm) {
    dm->size_confirmed = 1;
    // Without a size there are no sample positions yet; dk_data_manager_set_file_size adds them
    // when it comes.
    if (dm->file.file_size != 0) add_samples_to_priority(dm);
    return 0;
}

// Returns the known cid, or computes and keeps one as soon as all its samples are in the file,
// long before the download ends. A 0 means not yet, and the call may be repeated.
int dk_data_manager_get_cid(DK_DATA_MANAGER* dm, uint8_t out[20]) {
    DK_FILE_INFO* fi = &dm->file;
    if (fi->cid_valid) {
        std::memcpy(out, fi->cid, 20);
        return 1;
    }
    if (fi->file_size == 0) return 0;
    if (zs_range_list_size(&dm->cid_samples) == 0) dk_block_verify_cid_sample_ranges(fi->file_size, &dm->cid_samples);
    // Received is not enough: the samples are read back from the data file, so they must be
    // written.
    if (!zs_range_list_is_include_list(&fi->written, &dm->cid_samples)) return 0;
    int error = 0;
    if (!dk_data_receiver_calc_cid(&dm->receiver, fi->cid, &error)) return 0;
    fi->cid_valid = 1;
    std::memcpy(out, fi->cid, 20);
    return 1;
}

int dk_data_manager_get_gcid(DK_DATA_MANAGER* dm, uint8_t out[20]) {
    if (!dm->file.gcid_valid) return 0;
    std::memcpy(out, dm->file.gcid, 20);
    return 1;
}

int dk_data_manager_calc_gcid(DK_DATA_MANAGER* dm, uint8_t out[20]) { return dk_block_verify_calc_gcid(&dm->file, out); }

// Offers the list from a query, or the task's own digests once every block is verified. The hashes
// are not copied: the pointer is good only until the digest array is replaced.
int dk_data_manager_get_bcid_list(DK_DATA_MANAGER* dm, uint32_t* out_count, const uint8_t** out_hashes) {
    DK_FILE_INFO* fi = &dm->file;
    if (!fi->hash_list_valid && !dk_block_verify_all_blocks_verified(fi)) return 0;
    if (out_count) *out_count = fi->block_count;
    if (out_hashes) *out_hashes = fi->block_hashes;
    return 1;
}

int dk_data_manager_is_hash_list_valid(DK_DATA_MANAGER* dm) { return dm->file.hash_list_valid ? 1 : 0; }
int dk_data_manager_is_data_reset(DK_DATA_MANAGER* dm) { return dm->data_reset ? 1 : 0; }
int dk_data_manager_is_origin(DK_DATA_MANAGER* dm, DK_RESOURCE* res) { return dm->origin && res == dm->origin ? 1 : 0; }
DK_CORRECT_MANAGER* dk_data_manager_get_correct_manager(DK_DATA_MANAGER* dm) {
    // Null means that no error range is open, so callers can use the result as a test.
    return zs_list_size(&dm->correct.entries) > 0 ? &dm->correct : nullptr;
}

int dk_data_manager_set_origin_resource(DK_DATA_MANAGER* dm, DK_RESOURCE* origin) {
    dm->origin = origin;
    // The correction manager has its own pointer to the origin, and both must name the same
    // resource.
    dm->correct.origin = origin;
    return 0;
}

// On success the buffer is no longer the caller's: it went to the receiver or, for a piece not
// wanted, back to the pool, and the holder is null. Only a null holder or buffer is refused before
// anything is counted.
int dk_data_manager_put_data(DK_DATA_MANAGER* dm, zs_range r, uint8_t** holder, uint32_t n, uint32_t buffer_length,
                             DK_RESOURCE* res) {
    if (!holder || !*holder) return ZS_ERR_BAD_ARGUMENT;
    // Counts what came over the network, so pieces dropped below are included.
    count_bytes(dm, res, n);
    if (dm->state == DK_DM_STATE_STOPPED) return drop_data(dm, holder, buffer_length, n);
    const uint32_t unit = unit_size();
    const uint64_t size = dm->file.file_size;
    if (size != 0 && static_cast<uint64_t>(n) != static_cast<uint64_t>(r.num) * unit) {
        uint64_t first_byte = static_cast<uint64_t>(r.index) * unit;
        // In mid-file only whole units count. With units of 1000 bytes, 2500 bytes for unit 4
        // become 2 units and 2000 bytes, and the other 500 must come again. A short piece that
        // ends exactly at the file size keeps its partial last unit: in a file of 10400 bytes, 400
        // bytes for unit 10 pass.
        if (first_byte + n < size) {
            r.num = n / unit;
            n = r.num * unit;
        }
        // Less than one unit in mid-file was cut to 0 above and has nothing to keep.
        if (n == 0 || r.index == kAllBits || first_byte + n > size) return drop_data(dm, holder, buffer_length, n);
    }
    // Never keep more than the buffer holds, nor a range the buffer cannot back.
    if (r.num == 0 || n > buffer_length || static_cast<uint64_t>(r.num) * unit > buffer_length ||
        static_cast<uint64_t>(r.index) + r.num > kAllBits)
        return drop_data(dm, holder, buffer_length, n);
    if (size != 0 && static_cast<uint64_t>(r.index) + r.num > zs_bytes_to_units(size))
        return drop_data(dm, holder, buffer_length, n);
    // After a reset only the origin counts. A piece is a duplicate only if all of it was received;
    // a partial overlap goes on to the receiver.
    if ((dm->data_reset && (!dm->origin || res != dm->origin)) || zs_range_list_is_include_range(&dm->file.received, &r))
        return drop_data(dm, holder, buffer_length, n);
    // The receiver needs a name to create the file, and the first piece is the latest moment to
    // make one.
    if (!dm->receiver.file && !dm->file.no_disk) dk_data_manager_get_or_make_file_name(dm, nullptr);
    // Noted before the receiver runs, since a block completed by this very piece may be checked
    // and need its culprits.
    if (res) dk_res_range_map_add(&dm->delivered, res, r);
    if (g_arrival && g_arrival->received) {
        const DK_RANGE_DATA_BUFFER arriving = {r, n, buffer_length, *holder};
        // The observer gets a record on the stack that borrows the buffer; it must copy what it
        // wants to keep past the call.
        g_arrival->received(dm->task, &arriving);
    }
    int rc = dk_data_receiver_receive(&dm->receiver, r, n, buffer_length, *holder);
    if (rc != 0) {
        // The receiver did not take the buffer, so it is given back here, while the caller still
        // gets the error.
        drop_data(dm, holder, buffer_length, n);
        return rc;
    }
    *holder = nullptr;
    return 0;
}

int dk_data_manager_alloc_buffer(DK_DATA_MANAGER* dm, uint8_t** out_buffer, uint32_t* length) {
    // A pipe may ask for more than the pool's largest buffer (its piece setting
    // is its own): it gets the largest one and fills it first.
    const uint32_t largest = dk_data_buffer_max_length();
    if (*length > largest) *length = largest;
    uint32_t wanted = *length;
    int rc = dk_data_buffer_alloc(length, out_buffer);
    // Only a lack of memory is worth the effort below; success or a bad size is final.
    if (rc != ZS_ERR_NO_MEMORY && rc != DK_ERR_BUFFER_LIMIT) return rc;
    if (dm->play_only) {
        zs_list taken;
        zs_list_init(&taken);
        // A play-only task cannot free memory by writing, so the VOD module picks records it can
        // spare and the allocation is tried once more.
        if (hooks_of(dm).vod_take_records) hooks_of(dm).vod_take_records(dm->task, &dm->receiver.records, &taken);
        dk_data_manager_drop_buffered(dm, &taken);
        zs_list_clear(&taken);
        *length = wanted;
        return dk_data_buffer_alloc(length, out_buffer);
    }
    // Buffers come back only after the writes complete, so this call still fails and the pipe has
    // to ask again.
    dk_data_receiver_write_policy(&dm->receiver, DK_WRITE_ALL_FOR_MEMORY);
    return rc;
}

int dk_data_manager_free_buffer(DK_DATA_MANAGER*, uint32_t length, uint8_t** holder) {
    return dk_data_buffer_free(length, holder);
}

int dk_data_manager_read(DK_DATA_MANAGER* dm, DK_RANGE_DATA_BUFFER* record, dk_fm_read_callback callback,
                         void* user_data) {
    // Data can be read only from an open file and only where it was written; ranges still in
    // memory are refused.
    if (!user_data || !record || dm->play_only || !dm->receiver.file) return DK_DM_READ_IMPOSSIBLE;
    if (!zs_range_list_is_include_range(&dm->file.written, &record->range)) return DK_DM_READ_IMPOSSIBLE;
    return dk_data_receiver_read(&dm->receiver, record, callback, user_data);
}

int dk_data_manager_is_range_received(DK_DATA_MANAGER* dm, zs_range r) {
    return zs_range_list_is_include_range(&dm->file.received, &r) ? 1 : 0;
}
int dk_data_manager_is_range_written(DK_DATA_MANAGER* dm, zs_range r) {
    return zs_range_list_is_include_range(&dm->file.written, &r) ? 1 : 0;
}
int dk_data_manager_is_range_verified(DK_DATA_MANAGER* dm, zs_range r) {
    return zs_range_list_is_include_range(&dm->file.verified, &r) ? 1 : 0;
}
const zs_range_list* dk_data_manager_get_received_list(DK_DATA_MANAGER* dm) { return &dm->file.received; }
const zs_range_list* dk_data_manager_get_verified_list(DK_DATA_MANAGER* dm) { return &dm->file.verified; }

// Outside vod range mode, out becomes all units not yet received. In that mode it gets the gaps of
// the first window that has some, searching from window_pos; the result is 1 when the window moved
// on to find them. With an unknown size out is left untouched.
int dk_data_manager_ranges_to_download(DK_DATA_MANAGER* dm, zs_range_list* out) {
    if (dm->file.file_size == 0) return 0;
    const uint32_t total = file_units(dm);
    if (dm->vod_range_mode && dm->window_pos != kAllBits) {
        bool first = true;
        uint32_t pos = dm->window_pos;
        while (pos < total) {
            // Windows grow as playback data fills up. With W as DK_VOD_WINDOW_UNITS and a start at
            // 0 they cover 0 to W, W to 3W and 3W to 6W; a play-only task keeps the width W.
            uint64_t len = dm->play_only ? static_cast<uint64_t>(DK_VOD_WINDOW_UNITS)
                                         : static_cast<uint64_t>(DK_VOD_WINDOW_UNITS) * (dm->window_count + 1);
            // The last window is cut at the end of the file.
            if (pos + len > total) len = total - pos;
            zs_range_list_clear(out);
            zs_range w = {pos, static_cast<uint32_t>(len)};
            zs_range_list_add_range(out, &w, nullptr, nullptr);
            zs_range_list_delete_range_list(out, &dm->file.received);
            if (zs_range_list_size(out) > 0) return first ? 0 : 1;
            first = false;
            uint32_t next = pos + static_cast<uint32_t>(len);
            if (next >= total) break;
            pos = next;
            // Kept in dm, so the next call starts at this window and does not search full ones
            // again.
            dm->window_pos = next;
            dm->window_count += 1;
        }
        zs_range_list_clear(out);
        // A play-only task does not fetch what lies before the window, so an empty list is its
        // final answer.
        if (dm->play_only) return 0;
        // Everything from the start position to the end is there. This call and later ones fall
        // through to the whole file, which picks up the gaps before it.
        dm->window_pos = kAllBits;
    }
    zs_range_list_clear(out);
    zs_range all = {0, total};
    zs_range_list_add_range(out, &all, nullptr, nullptr);
    zs_range_list_delete_range_list(out, &dm->file.received);
    return 0;
}

// Fills out with the priority units still missing: priority units 0 to 3 and 10 to 11 with 0 to 3
// received give 10 to 11. Returns 1 once, when the last of them has arrived; with no priority at
// all, out is not even cleared.
int dk_data_manager_missing_error_ranges(DK_DATA_MANAGER* dm, zs_range_list* out) {
    if (zs_range_list_size(&dm->correct.priority) == 0) return 0;
    zs_range_list_clear(out);
    zs_range_list_copy(&dm->correct.priority, out);
    zs_range_list_delete_range_list(out, &dm->file.received);
    if (zs_range_list_size(out) == 0) {
        // Emptied here so that the arrival is reported a single time.
        zs_range_list_clear(&dm->correct.priority);
        return 1;
    }
    return 0;
}

void dk_data_manager_set_arrival_observer(const DK_DATA_ARRIVAL_OBSERVER* observer) { g_arrival = observer; }

int dk_data_manager_set_vod_range_mode(DK_DATA_MANAGER* dm, uint32_t flag) {
    dm->vod_range_mode = flag ? 1 : 0;
    return 0;
}
uint32_t dk_data_manager_get_vod_range_mode(DK_DATA_MANAGER* dm) { return dm->vod_range_mode; }

int dk_data_manager_set_vod_ranges(DK_DATA_MANAGER* dm, const zs_range_list* ranges) {
    zs_range_list_clear(&dm->correct.priority);
    zs_range_list_copy(ranges, &dm->correct.priority);
    dm->vod_range_mode = 1;
    // Read-ahead starts right behind the first wanted range: units 20 to 29 put the window at 30.
    // The ranges themselves are fetched through the priority list.
    dm->window_pos = ranges->first ? ranges->first->index + ranges->first->num : 0;
    // A seek starts again with the smallest window.
    dm->window_count = 0;
    if (zs_range_list_size(ranges) > 0 && hooks_of(dm).dispatch_now) hooks_of(dm).dispatch_now(dm->task);
    return 0;
}

// Adds the receiver's own records that touch r, in list order, without copying. They stay the
// receiver's, so out must be used before records can be written or dropped. Returns -1 when
// nothing of r is in memory.
int dk_data_manager_get_buffered_data(DK_DATA_MANAGER* dm, zs_range r, zs_list* out) {
    if (!out || r.num == 0) return -1;
    if (!zs_range_list_is_overlap(&dm->receiver.in_memory, &r)) return -1;
    for (zs_list_node* n = dm->receiver.records.head.next; n != &dm->receiver.records.head; n = n->next) {
        zs_range both;
        zs_range_intersect(&both, &static_cast<DK_RANGE_DATA_BUFFER*>(n->data)->range, &r);
        if (both.num > 0) zs_list_push(out, n->data);
    }
    return 0;
}

int dk_data_manager_set_play_only(DK_DATA_MANAGER* dm, uint32_t flag) {
    dm->play_only = flag ? 1 : 0;
    // Both flags have to agree, because the file info and the receiver look only at no_disk.
    dm->file.no_disk = dm->play_only;
    return 0;
}
uint32_t dk_data_manager_is_play_only(DK_DATA_MANAGER* dm) { return dm->play_only; }

// Takes the given records out of the receiver and frees them. The list must not be the receiver's
// own, whose nodes are erased here, and its pointers are dead afterwards.
int dk_data_manager_drop_buffered(DK_DATA_MANAGER* dm, zs_list* records) {
    if (!records) return 0;
    for (zs_list_node* n = records->head.next; n != &records->head; n = n->next) {
        auto* taken = static_cast<DK_RANGE_DATA_BUFFER*>(n->data);
        DK_DATA_RECEIVER* rx = &dm->receiver;
        for (zs_list_node* m = rx->records.head.next; m != &rx->records.head; m = m->next) {
            // Compares pointers only, so a record that has already left the receiver is skipped
            // without being read.
            if (m->data != taken) continue;
            zs_range_list_delete_range(&rx->in_memory, &taken->range, nullptr, nullptr);
            zs_range_list_delete_range(&dm->correct.priority, &taken->range, nullptr, nullptr);
            zs_list_erase(&rx->records, m);
            dk_range_data_buffer_free(taken);
            // The node just erased must not be used to step on.
            break;
        }
    }
    return 0;
}

// Starts from all units and cuts out what is to be kept; the remainder is dropped. An empty or
// missing list does nothing, so it cannot wipe the whole file by mistake.
int dk_data_manager_keep_only_ranges(DK_DATA_MANAGER* dm, const zs_range_list* ranges) {
    if (!ranges || !ranges->first || ranges->first->num == 0 || dm->file.file_size == 0) return 0;
    zs_range_list drop;
    zs_range_list_init(&drop);
    zs_range all = {0, file_units(dm)};
    zs_range_list_add_range(&drop, &all, nullptr, nullptr);
    // Before a block layout is known the value is 0, which the divisions below could not take.
    const uint32_t upb = dm->file.units_per_block ? dm->file.units_per_block : 1;
    for (zs_range_node* n = ranges->first; n; n = n->next) {
        zs_range keep = {n->index, n->num};
        if (dm->block_align) {
            // Widens to whole blocks so that a kept block can still be verified. With 4 units per
            // block, units 5 to 10 become 4 to 11.
            uint32_t first = keep.index / upb * upb;
            uint64_t end = (static_cast<uint64_t>(keep.index) + keep.num + upb - 1) / upb * upb;
            keep.index = first;
            keep.num = static_cast<uint32_t>(end - first);
        }
        zs_range_list_delete_range(&drop, &keep, nullptr, nullptr);
    }
    if (zs_range_list_size(&drop) > 0) {
        for (zs_range_node* n = drop.first; n; n = n->next) {
            zs_range r = {n->index, n->num};
            // Also clears the delivery notes below, the origin's included, so a later failure is
            // not blamed on data that is gone.
            dk_data_receiver_invalidate(&dm->receiver, r);
            dk_res_range_map_remove_range(&dm->delivered, r, nullptr);
        }
        zs_range_list_delete_range_list(&dm->correct.priority, &drop);
        // The window moves only forward, and an ended search stays ended, since no index exceeds
        // kAllBits.
        if (drop.first->index > dm->window_pos && dm->window_pos != kAllBits) dm->window_pos = drop.first->index;
    }
    zs_range_list_clear(&drop);
    return 0;
}

int dk_data_manager_set_block_align(DK_DATA_MANAGER* dm, uint32_t flag) {
    dm->block_align = flag ? 1 : 0;
    return 0;
}
uint32_t dk_data_manager_get_block_align(DK_DATA_MANAGER* dm) { return dm->block_align; }

void dk_data_manager_get_dl_bytes(DK_DATA_MANAGER* dm, uint64_t* server, uint64_t* peer, uint64_t* cdn_peer,
                                  uint64_t* added) {
    if (server) *server = dm->server_bytes;
    if (peer) *peer = dm->peer_bytes;
    if (cdn_peer) *cdn_peer = dm->cdn_peer_bytes;
    if (added) *added = dm->added_bytes;
}

const uint64_t* dk_data_manager_get_stat(DK_DATA_MANAGER* dm) { return dm->file.stats; }

// Must run before the resource is destroyed: the delivered map holds bare pointers, and
// dk_data_manager_block_failed would read its type through them.
int dk_data_manager_resource_removed(DK_DATA_MANAGER* dm, DK_RESOURCE* res) {
    dk_correct_manager_remove_resource(&dm->correct, res);
    dk_res_range_map_remove(&dm->delivered, res);
    return 1;
}

int dk_data_manager_cfg_missing(DK_DATA_MANAGER* dm) { return dk_file_info_cfg_missing(&dm->file); }

// Checks the cid, then the gcid, then tolerated blocks, and stops at the first failure with a
// state that names it. An id already known is verified, an unknown one is computed and kept, so a
// retry after a shortage can run it all again.
void dk_data_manager_final_checks(DK_DATA_MANAGER* dm) {
    DK_FILE_INFO* fi = &dm->file;
    int error = 0;
    if (!fi->cid_valid) {
        uint8_t cid[20];
        if (!dk_data_receiver_calc_cid(&dm->receiver, cid, &error)) {
            // Only the lack of memory can be retried; the other two states stay.
            dm->state = error == DK_ERR_CID_READ       ? DK_DM_STATE_CID_READ
                        : error == DK_ERR_CID_NO_MEMORY ? DK_DM_STATE_CID_NO_MEMORY
                                                        : DK_DM_STATE_CID_FAILED;
            return;
        }
        std::memcpy(fi->cid, cid, 20);
        fi->cid_valid = 1;
    } else if (!dk_data_receiver_verify_cid(&dm->receiver, &error)) {
        dm->state = error == DK_ERR_CID_READ       ? DK_DM_STATE_CID_READ
                    : error == DK_ERR_CID_NO_MEMORY ? DK_DM_STATE_CID_NO_MEMORY
                                                    : DK_DM_STATE_CID_MISMATCH;
        return;
    }
    if (!fi->gcid_valid) {
        if (!dk_block_verify_calc_gcid(fi, fi->gcid)) {
            dm->state = DK_DM_STATE_GCID_FAILED;
            return;
        }
        fi->gcid_valid = 1;
    } else if (!dk_block_verify_verify_gcid(fi)) {
        dm->state = DK_DM_STATE_GCID_MISMATCH;
        return;
    }
    // Blocks let pass for playback were never verified: the file must not
    // count as complete.
    if (zs_range_list_size(&fi->bad_ranges) > 0) {
        dm->state = DK_DM_STATE_UNVERIFIED;
        return;
    }
    // Playback still needs the file open; dk_data_manager_retry finishes the task after the mode
    // is switched off.
    if (dm->vod_range_mode) {
        dm->state = DK_DM_STATE_VOD_COMPLETE;
        return;
    }
    start_finishing(dm);
}

// Block correction's reaction to a failed block.
void dk_data_manager_block_failed(DK_DATA_MANAGER* dm, zs_range block) {
    DK_FILE_INFO* fi = &dm->file;
    zs_list culprits;
    zs_list_init(&culprits);
    DK_RES_RANGES* only = nullptr;
    for (zs_list_node* n = dm->delivered.entries.head.next; n != &dm->delivered.entries.head; n = n->next) {
        auto* e = static_cast<DK_RES_RANGES*>(n->data);
        // Any overlap makes a resource a suspect, so a block put together from three resources
        // lists all three.
        if (zs_range_list_is_overlap(&e->ranges, &block)) {
            zs_list_push(&culprits, e->res);
            only = e;
        }
    }
    if (dm->play_only && hooks_of(dm).vod_drop_block) hooks_of(dm).vod_drop_block(dm->task, block);
    // Error bytes are counted only when one resource stands alone. With several, it is unknown
    // whose part was bad, and no counter changes.
    if (zs_list_size(&culprits) == 1) {
        uint64_t bytes = zs_units_to_bytes(block.num);
        uint32_t type = res_type(only->res);
        if (type == DK_RESOURCE_TYPE_PEER) {
            uint32_t kind = res_source_kind(only->res);
            add_stat(dm, kind == 2 ? DK_STAT_ERR_BY_CDN : kind == 3 ? DK_STAT_ERR_BY_PARTNER_CDN : DK_STAT_ERR_BY_PEER,
                     bytes);
        } else if (type == DK_RESOURCE_TYPE_HTTP || type == DK_RESOURCE_TYPE_FTP) {
            add_stat(dm, DK_STAT_ERR_BY_SVR, bytes);
        }
        // The sole suspect delivered just a part, for example 4 of 8 units, and the source of the
        // rest is no longer listed. Blaming it would be a guess, so the correction manager gets an
        // empty list.
        if (!zs_range_list_is_include_range(&only->ranges, &block)) zs_list_clear(&culprits);
    }
    int verdict = dk_correct_manager_add_error(&dm->correct, block, &culprits);
    zs_list_clear(&culprits);
    if (verdict == DK_CORRECT_ORIGIN_BAD) {
        // The origin's own data failed, so the hash list is what no longer counts; blocks are
        // judged without it from here on.
        clear_hash_list(dm);
        // Taken from the origin's entry too, the block drops out of the intersection below and is
        // downloaded again.
        if (!zs_range_list_is_include_range(&fi->written, &block))
            dk_res_range_map_remove_range(&dm->delivered, block, nullptr);
        // What the origin delivered and is still held: the failed block's
        // records went from memory with the bytes of neighbouring blocks that
        // they carried, and those must come again.
        zs_range_list held;
        zs_range_list_init(&held);
        zs_range_list_copy(&fi->received, &held);
        zs_range_list_clear(&fi->received);
        DK_RES_RANGES* from_origin = dm->origin ? dk_res_range_map_find(&dm->delivered, dm->origin) : nullptr;
        if (from_origin) zs_range_list_copy(&from_origin->ranges, &fi->received);
        // If the origin delivered units 0 to 9 and units 4 to 23 are held, 4 to 9 remain received.
        // Without an entry for the origin nothing remains.
        zs_range_list_intersect(&fi->received, &held);
        zs_range_list_clear(&held);
        zs_range_list_clear(&fi->written);
        zs_range_list_copy(&fi->received, &fi->written);
        zs_range_list_clear(&fi->verified);
        // Records in memory must match the new received list, or data from other resources would
        // still be written.
        dk_data_receiver_drop_outside(&dm->receiver, &fi->received);
        zs_range_list_clear(&dm->receiver.recheck.queue);
        dm->data_reset = 1;
        dk_correct_manager_clear(&dm->correct);
        zs_range_list_clear(&dm->correct.priority);
        keep_only_origin(dm);
        return;
    }
    if (verdict == DK_CORRECT_GIVE_UP) {
        // Decided once from the file name and then remembered, so a later rename does not change
        // the tolerance.
        if (fi->tolerance_state == DK_TOLERANCE_UNDECIDED)
            fi->tolerance_state = dk_is_video_file_name(fi->name) ? DK_TOLERANCE_VIDEO : DK_TOLERANCE_NOT_VIDEO;
        bool pass = false;
        if (fi->tolerance_state == DK_TOLERANCE_VIDEO) {
            // Puts the block where dk_block_verify_read_back lets it pass the next time it is
            // read.
            zs_range_list_add_range(&fi->bad_ranges, &block, nullptr, nullptr);
            // At most three full blocks may be bad: with 8 units per block the limit is 24 units,
            // and a fourth full block makes 32 and fails the task.
            pass = zs_range_list_get_total_num(&fi->bad_ranges) <= 3ull * fi->units_per_block;
        }
        if (!pass) {
            dm->state = DK_DM_STATE_CORRECT_FAILED;
            return;
        }
    }
    // The block will be delivered anew, so the old deliveries must not be held against anyone when
    // it is checked again.
    dk_res_range_map_remove_range(&dm->delivered, block, nullptr);
}
