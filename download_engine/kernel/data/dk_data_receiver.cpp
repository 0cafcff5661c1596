#include "kernel/data/dk_data_receiver.h"

#include <cerrno>
#include <cstring>

#include "platform/zs_async_frame.h"
#include "platform/zs_id.h"
#include "platform/zs_memory.h"
#include "platform/zs_result.h"
#include "platform/zs_settings.h"
#include "platform/zs_thread.h"

namespace {

DK_DATA_IO g_io;
void (*g_receive_hook)(DK_RANGE_DATA_BUFFER* record) = nullptr;
uint32_t g_max_flush_units = 128;
uint32_t g_hashed_flush_units = 0;  // 0: records wholly hashed wait for the flush point like the rest
bool g_hash_in_loop = false;
// Receivers with deferred pieces (kernel thread), and whether the posted call
// that hashes them is outstanding.
DK_DATA_RECEIVER* g_deferred_head = nullptr;
bool g_deferred_posted = false;
const uint32_t kDigest = 20;

zs_range block_range(const DK_FILE_INFO* fi, uint32_t block) {
    return dk_block_to_range(block, fi->block_size, fi->file_size);
}

void free_record(DK_RANGE_DATA_BUFFER* rec) { dk_range_data_buffer_free(rec); }

// Moves every record of source into target, keeping target sorted by first unit.
void merge_sorted(zs_list* target, zs_list* source) {
    zs_list_node* at = target->head.next;
    void* data = nullptr;
    while (zs_list_size(source) > 0) {
        zs_list_pop(source, &data);
        auto* rec = static_cast<DK_RANGE_DATA_BUFFER*>(data);
        while (at != &target->head && static_cast<DK_RANGE_DATA_BUFFER*>(at->data)->range.index <= rec->range.index)
            at = at->next;
        zs_list_insert(target, rec, at);
    }
}

bool overlaps(zs_range a, zs_range b) {
    zs_range out;
    zs_range_intersect(&out, &a, &b);
    return out.num > 0;
}

int issue_writes(DK_DATA_RECEIVER* rx);
void unlist_deferred(DK_DATA_RECEIVER* rx);
void run_deferred(DK_DATA_RECEIVER* rx);
void run_all_deferred(void*);

// The block map after a completed write: saved unless the last save is less
// than DK_MAP_SAVE_MS old (the next write after that saves, and the close
// always does), so a crash loses at most that much of what was written.
void save_map_after_write(DK_DATA_RECEIVER* rx) {
    uint32_t now = 0;
    zs_time_ms(&now);
    if (rx->map_saved_ms != 0 && now - rx->map_saved_ms < DK_MAP_SAVE_MS) return;
    dk_file_info_save_cfg(rx->info);
    rx->map_saved_ms = now == 0 ? 1 : now;
}

void write_done(DK_FM_FILE*, void* user_data, zs_list* batch, int result) {
    auto* rx = static_cast<DK_DATA_RECEIVER*>(user_data);
    DK_FILE_INFO* fi = rx->info;
    if (rx->writes_in_flight > 0) --rx->writes_in_flight;
    // Batches complete in the order they were issued; those issued before a
    // size reset carry the old file's data and must not count as written.
    if (rx->stale_batches > 0) {
        --rx->stale_batches;
        if (result == 0) result = DK_FM_ERR_WRITE_CANCELLED;
    }
    if (result != 0) {
        for (zs_list_node* n = batch->head.next; n != &batch->head; n = n->next)
            free_record(static_cast<DK_RANGE_DATA_BUFFER*>(n->data));
        if (result != DK_FM_ERR_WRITE_CANCELLED && fi->callbacks.on_event)
            fi->callbacks.on_event(fi->user_data, fi, 108);
        return;
    }
    for (zs_list_node* n = batch->head.next; n != &batch->head; n = n->next) {
        auto* rec = static_cast<DK_RANGE_DATA_BUFFER*>(n->data);
        zs_range_list_add_range(&fi->written, &rec->range, nullptr, nullptr);
    }
    save_map_after_write(rx);
    if (!fi->closing && fi->file_size != 0 && fi->units_per_block != 0) {
        for (zs_list_node* n = batch->head.next; n != &batch->head; n = n->next) {
            auto* rec = static_cast<DK_RANGE_DATA_BUFFER*>(n->data);
            uint32_t block = rec->range.index / fi->units_per_block;
            if (block >= fi->block_count || dk_block_verify_is_block_verified(fi, block)) continue;
            zs_range br = block_range(fi, block);
            if (zs_range_list_is_include_range(&fi->written, &br)) dk_data_receiver_queue_recheck(rx, block);
        }
    }
    for (zs_list_node* n = batch->head.next; n != &batch->head; n = n->next)
        free_record(static_cast<DK_RANGE_DATA_BUFFER*>(n->data));
    dk_data_receiver_next_recheck(rx);
}

int issue_writes(DK_DATA_RECEIVER* rx) {
    if (zs_list_size(&rx->pending_writes) == 0) return 0;
    if (!rx->file || !rx->opened || !g_io.write) return 0;
    int rc = g_io.write(rx->file, &rx->pending_writes, write_done, rx);
    if (rc != 0) return rc;  // the records stay for a later attempt
    ++rx->writes_in_flight;
    zs_list_clear(&rx->pending_writes);
    return 0;
}

// The data file is open (or was resized): report it, save the map, pass the
// layout on, then write what waits or go on with the re-check.
void file_ready(DK_DATA_RECEIVER* rx, int result) {
    DK_FILE_INFO* fi = rx->info;
    if (result == DK_FM_ERR_CLOSED_MEANWHILE) return;
    if (result != 0) {
        // The free-space check and a growth write the full device refused
        // (ENOSPC) both mean a full disk.
        const bool full = result == ZS_ERR_NO_SPACE || result == ENOSPC;
        if (fi->callbacks.on_file_open) fi->callbacks.on_file_open(fi->user_data, fi, full ? 112 : 107);
        return;
    }
    rx->opened = 1;
    if (fi->callbacks.on_file_open) fi->callbacks.on_file_open(fi->user_data, fi, 0);
    dk_file_info_save_cfg(fi);
    if (rx->file && g_io.set_size && fi->file_size != 0) g_io.set_size(rx->file, fi->file_size, fi->block_size);
    if (fi->complete_in_slots) return;
    if (zs_list_size(&rx->pending_writes) > 0) issue_writes(rx);
    else dk_data_receiver_next_recheck(rx);
}

void open_done(DK_FM_FILE*, void* owner, int result) { file_ready(static_cast<DK_DATA_RECEIVER*>(owner), result); }

void close_done(DK_FM_FILE*, void* owner, int result) {
    auto* rx = static_cast<DK_DATA_RECEIVER*>(owner);
    DK_FILE_INFO* fi = rx->info;
    fi->closing = 0;
    if (fi->callbacks.on_file_closed) fi->callbacks.on_file_closed(fi->user_data, fi, result);
}

void posted_close(void* arg) {
    auto* rx = static_cast<DK_DATA_RECEIVER*>(arg);
    close_done(nullptr, rx, rx->close_result);
}

void post_close(DK_DATA_RECEIVER* rx, int result) {
    rx->close_result = result;
    if (!g_io.post || g_io.post(posted_close, rx) != 0) posted_close(rx);
}

void remove_record_node(DK_DATA_RECEIVER* rx, zs_list_node* node, bool from_received) {
    auto* rec = static_cast<DK_RANGE_DATA_BUFFER*>(node->data);
    zs_range_list_delete_range(&rx->in_memory, &rec->range, nullptr, nullptr);
    if (from_received) zs_range_list_delete_range(&rx->info->received, &rec->range, nullptr, nullptr);
    zs_list_erase(&rx->records, node);
    free_record(rec);
}

bool wholly_received(const DK_FILE_INFO* fi, uint32_t block) {
    const zs_range br = block_range(fi, block);
    return zs_range_list_is_include_range(&fi->received, &br) != 0;
}

DK_RUNNING_HASH* find_running(DK_DATA_RECEIVER* rx, uint32_t block);

void verify_from_memory(DK_DATA_RECEIVER* rx, uint32_t block) {
    DK_FILE_INFO* fi = rx->info;
    if (block >= fi->block_count || dk_block_verify_is_block_verified(fi, block)) return;
    zs_range br = block_range(fi, block);
    if (zs_range_list_is_overlap(&fi->bad_ranges, &br)) return;
    int rc;
    if (!fi->no_disk) {
        // A running hash decides the block (its bytes may wait for a partner).
        if (find_running(rx, block) || !zs_range_list_is_include_range(&rx->in_memory, &br)) return;
        rc = dk_block_verify_verify_block_in_memory(fi, block, &rx->records, 0);
    } else {
        if (!zs_range_list_is_include_range(&fi->received, &br)) return;
        if (zs_range_list_is_include_range(&rx->in_memory, &br)) {
            rc = dk_block_verify_verify_block_in_memory(fi, block, &rx->records, 0);
        } else {
            // Some bytes already went to the play cache: combine both.
            zs_list parts;
            zs_list_init(&parts);
            zs_list extra;
            zs_list_init(&extra);
            for (zs_list_node* n = rx->records.head.next; n != &rx->records.head; n = n->next)
                if (overlaps(static_cast<DK_RANGE_DATA_BUFFER*>(n->data)->range, br)) zs_list_push(&parts, n->data);
            if (fi->callbacks.on_get_vod_buffers) fi->callbacks.on_get_vod_buffers(fi->user_data, fi, br, &extra);
            merge_sorted(&parts, &extra);
            rc = dk_block_verify_verify_block_in_memory(fi, block, &parts, 0);
            zs_list_clear(&parts);
            zs_list_clear(&extra);
        }
    }
    if (rc == 0) {
        dk_block_verify_block_result(fi, block, 1);
    } else if (rc == DK_ERR_BLOCK_DIGEST) {
        dk_data_receiver_drop_overlapping(rx, br);
        dk_block_verify_block_result(fi, block, 0);
    }
}

// Running hashes --------------------------------------------------------------

void reset_running(DK_DATA_RECEIVER* rx) {
    for (DK_RUNNING_HASH& h : rx->running) h.block = DK_RECHECK_NONE;
}

void forget_running(DK_DATA_RECEIVER* rx, uint32_t block) {
    for (DK_RUNNING_HASH& h : rx->running)
        if (h.block == block) h.block = DK_RECHECK_NONE;
}

// The record in memory that holds byte pos, or null.
DK_RANGE_DATA_BUFFER* record_at(DK_DATA_RECEIVER* rx, uint64_t pos) {
    const uint64_t unit = zs_get_data_unit_size();
    for (zs_list_node* n = rx->records.head.next; n != &rx->records.head; n = n->next) {
        auto* rec = static_cast<DK_RANGE_DATA_BUFFER*>(n->data);
        const uint64_t start = rec->range.index * unit;
        if (start > pos) return nullptr;
        uint64_t length = rec->data_length < rec->buffer_length ? rec->data_length : rec->buffer_length;
        if (rec->buffer && pos < start + length) return rec;
    }
    return nullptr;
}

// Blocks are hashed as their bytes arrive, two blocks' bytes at a time
// (zs_sha1_update_pair runs two messages in about the time of one). Bytes
// without a partner wait in memory while more of the file is still to come:
// the next bytes of another block pair with them first, so at most one block
// has bytes waiting. With several sources the pieces of different blocks
// interleave; with one the blocks pair by twos, each whole block waiting for
// the first piece of the next. A block wholly received waits no longer than
// the next piece, unless that piece paired with it and its own block is still
// coming (release_unpaired_whole). Waiting bytes that the write policy is to
// take away are hashed first, alone where no partner came (catch_up_running,
// catch_up_whole_blocks).

// Whether block is still to be hashed from memory as it arrives.
bool runs_hash(const DK_DATA_RECEIVER* rx, uint32_t block) {
    const DK_FILE_INFO* fi = rx->info;
    if (fi->no_disk || block >= fi->block_count || !fi->block_hashes || dk_block_verify_is_block_verified(fi, block))
        return false;
    const zs_range br = block_range(fi, block);
    return !zs_range_list_is_overlap(&fi->bad_ranges, &br);
}

DK_RUNNING_HASH* find_running(DK_DATA_RECEIVER* rx, uint32_t block) {
    for (DK_RUNNING_HASH& h : rx->running)
        if (h.block == block) return &h;
    return nullptr;
}

// The block's slot, made when its first bytes are here (a free slot, else the
// one unused longest); null when the block is left to the re-check.
DK_RUNNING_HASH* take_running(DK_DATA_RECEIVER* rx, uint32_t block) {
    DK_RUNNING_HASH* slot = find_running(rx, block);
    if (!slot) {
        if (!record_at(rx, static_cast<uint64_t>(block) * rx->info->block_size)) return nullptr;
        slot = &rx->running[0];
        for (DK_RUNNING_HASH& h : rx->running) {
            if (h.block == DK_RECHECK_NONE) {
                slot = &h;
                break;
            }
            if (h.stamp < slot->stamp) slot = &h;
        }
        slot->block = block;
        slot->hashed = 0;
        slot->kept_at = 0;
        zs_sha1_init(&slot->sha);
    }
    slot->stamp = ++rx->running_stamp;
    return slot;
}

// The slot's next bytes in memory, within one record: their count (0 when
// the next byte is not here or the block is fed whole), where they are and,
// when asked, their record.
uint32_t next_bytes(DK_DATA_RECEIVER* rx, const DK_RUNNING_HASH* slot, const uint8_t** at,
                    const DK_RANGE_DATA_BUFFER** record = nullptr) {
    const DK_FILE_INFO* fi = rx->info;
    const uint64_t first = static_cast<uint64_t>(slot->block) * fi->block_size;
    const uint64_t total = dk_block_verify_block_bytes(fi, slot->block);
    if (slot->hashed >= total) return 0;
    const uint64_t pos = first + slot->hashed;
    DK_RANGE_DATA_BUFFER* rec = record_at(rx, pos);
    if (!rec) return 0;
    const uint64_t start = rec->range.index * static_cast<uint64_t>(zs_get_data_unit_size());
    uint64_t end = start + (rec->data_length < rec->buffer_length ? rec->data_length : rec->buffer_length);
    if (end > first + total) end = first + total;
    *at = rec->buffer + (pos - start);
    if (record) *record = rec;
    return static_cast<uint32_t>(end - pos);
}

// A slot whose block is fed whole: its digest is checked like a block
// verified from memory (a failed block's records still held are dropped).
// The slot is free afterwards; the callbacks may reset every slot.
void finish_running(DK_DATA_RECEIVER* rx, DK_RUNNING_HASH* slot) {
    DK_FILE_INFO* fi = rx->info;
    const uint32_t block = slot->block;
    uint8_t digest[kDigest];
    zs_sha1_final(&slot->sha, digest);
    slot->block = DK_RECHECK_NONE;
    uint8_t* kept = fi->block_hashes + static_cast<size_t>(block) * kDigest;
    if (!fi->hash_list_valid) std::memcpy(kept, digest, kDigest);
    if (std::memcmp(kept, digest, kDigest) == 0) {
        if (fi->verified_bitmap) fi->verified_bitmap[block / 8] |= static_cast<uint8_t>(1u << (block % 8));
        dk_block_verify_block_result(fi, block, 1);
    } else {
        dk_data_receiver_drop_overlapping(rx, block_range(fi, block));
        dk_block_verify_block_result(fi, block, 0);
    }
}

bool fed_whole(const DK_DATA_RECEIVER* rx, const DK_RUNNING_HASH* slot) {
    return slot->hashed >= dk_block_verify_block_bytes(rx->info, slot->block);
}

// Another slot with bytes waiting in memory, and where they are.
DK_RUNNING_HASH* partner_of(DK_DATA_RECEIVER* rx, const DK_RUNNING_HASH* slot, const uint8_t** at, uint32_t* n) {
    for (DK_RUNNING_HASH& h : rx->running) {
        if (&h == slot || h.block == DK_RECHECK_NONE || !runs_hash(rx, h.block)) continue;
        *n = next_bytes(rx, &h, at);
        if (*n > 0) return &h;
    }
    return nullptr;
}

// More of the file is still to come, so a partner for waiting bytes will.
bool more_to_come(const DK_DATA_RECEIVER* rx) {
    const DK_FILE_INFO* fi = rx->info;
    return zs_units_to_bytes(zs_range_list_get_total_num(&fi->received)) < fi->file_size;
}

// Feeds block's bytes that follow its hashed part while they are in memory,
// paired with another block's waiting bytes where there are any; with wait
// set, bytes without a partner wait while more of the file is to come.
void advance_running(DK_DATA_RECEIVER* rx, uint32_t block, bool wait) {
    if (!runs_hash(rx, block)) return;
    DK_RUNNING_HASH* slot = take_running(rx, block);
    if (!slot) return;
    for (;;) {
        const uint8_t* mine = nullptr;
        const uint32_t n = next_bytes(rx, slot, &mine);
        if (n == 0) break;
        const uint8_t* theirs = nullptr;
        uint32_t m = 0;
        DK_RUNNING_HASH* partner = partner_of(rx, slot, &theirs, &m);
        if (partner) {
            const uint32_t both = n < m ? n : m;
            zs_sha1_update_pair(&slot->sha, mine, &partner->sha, theirs, both);
            slot->hashed += both;
            partner->hashed += both;
            if (!wholly_received(rx->info, block)) partner->kept_at = rx->receives;
            if (!wholly_received(rx->info, partner->block)) slot->kept_at = rx->receives;
            if (fed_whole(rx, partner)) {
                finish_running(rx, partner);
                if (slot->block != block) return;  // the callbacks reset the slots
            }
            continue;
        }
        if (wait && more_to_come(rx)) return;
        zs_sha1_update(&slot->sha, mine, n);
        slot->hashed += n;
    }
    if (fed_whole(rx, slot)) finish_running(rx, slot);
}

// After a piece was kept (its blocks first to last advanced): a block wholly
// received whose bytes still wait is hashed to its end alone, unless the
// piece made it whole or paired with it while the piece's own block is still
// coming.
void release_unpaired_whole(DK_DATA_RECEIVER* rx, uint32_t first, uint32_t last) {
    uint32_t blocks[DK_RUNNING_HASHES];
    uint32_t count = 0;
    for (const DK_RUNNING_HASH& h : rx->running) {
        if (h.block == DK_RECHECK_NONE || h.kept_at == rx->receives || (h.block >= first && h.block <= last)) continue;
        if (wholly_received(rx->info, h.block)) blocks[count++] = h.block;
    }
    for (uint32_t i = 0; i < count; ++i)
        if (find_running(rx, blocks[i])) advance_running(rx, blocks[i], false);
}

// Hashes every waiting byte (before records leave memory).
void catch_up_running(DK_DATA_RECEIVER* rx) {
    uint32_t blocks[DK_RUNNING_HASHES];
    uint32_t count = 0;
    for (const DK_RUNNING_HASH& h : rx->running)
        if (h.block != DK_RECHECK_NONE) blocks[count++] = h.block;
    for (uint32_t i = 0; i < count; ++i)
        if (find_running(rx, blocks[i])) advance_running(rx, blocks[i], false);
}

void report(DK_FILE_INFO* fi, int code) {
    if (fi->callbacks.on_event) fi->callbacks.on_event(fi->user_data, fi, code);
}

int start_read(DK_DATA_RECEIVER* rx);

void recheck_done(DK_FM_FILE*, void* user_data, DK_RANGE_DATA_BUFFER* record, int result, uint32_t bytes) {
    auto* rx = static_cast<DK_DATA_RECEIVER*>(user_data);
    DK_FILE_INFO* fi = rx->info;
    DK_RECHECK_STATE* rc = &rx->recheck;
    rc->reading = 0;
    if (result == DK_FM_ERR_READ_CANCELLED) {
        rc->block = DK_RECHECK_NONE;
        dk_data_receiver_release_recheck(rx);
        return;
    }
    if (result != 0) {
        rc->block = DK_RECHECK_NONE;
        report(fi, result);
        return;
    }
    if (record != rc->record) {
        report(fi, DK_ERR_RECHECK_RECORD);
        return;
    }
    if (fi->closing) {
        rc->block = DK_RECHECK_NONE;
        dk_data_receiver_release_recheck(rx);
        return;
    }
    if (rc->block == DK_RECHECK_NONE) {  // abandoned while the read ran
        dk_data_receiver_next_recheck(rx);
        return;
    }
    const uint32_t unit = zs_get_data_unit_size();
    if (bytes < rc->left) {
        uint32_t whole = bytes / unit * unit;
        if (whole == 0) {
            rc->block = DK_RECHECK_NONE;
            report(fi, DK_FM_ERR_SHORT_IO);
            return;
        }
        zs_sha1_update(&rc->sha, rc->record->buffer, whole);
        rc->left -= whole;
        rc->record->range.index += whole / unit;
        rc->record->data_length = static_cast<uint32_t>(rc->left < rc->buffer_size ? rc->left : rc->buffer_size);
        rc->record->range.num = (rc->record->data_length + unit - 1) / unit;
        if (start_read(rx) != 0) rc->block = DK_RECHECK_NONE;
        return;
    }
    uint8_t digest[kDigest];
    zs_sha1_update(&rc->sha, rc->record->buffer, static_cast<uint32_t>(rc->left));
    zs_sha1_final(&rc->sha, digest);
    uint32_t block = rc->block;
    rc->block = DK_RECHECK_NONE;
    rc->left = 0;
    forget_running(rx, block);  // the file's bytes decided; a refetch starts the block afresh
    if (block < fi->block_count) dk_block_verify_read_back(fi, block, digest);
    dk_data_receiver_next_recheck(rx);
}

int start_read(DK_DATA_RECEIVER* rx) {
    DK_RECHECK_STATE* rc = &rx->recheck;
    const DK_DATA_IO* io = dk_data_io();
    rc->reading = 1;
    int result = io->read ? io->read(rx->file, rc->record, recheck_done, rx) : static_cast<int>(DK_FM_ERR_CLOSING);
    if (result != 0) {
        rc->reading = 0;
        rc->block = DK_RECHECK_NONE;
        report(rx->info, result);
    }
    return result;
}

// Queues every wholly written block that is not verified → how many.
uint32_t queue_written_blocks(DK_DATA_RECEIVER* rx) {
    DK_FILE_INFO* fi = rx->info;
    uint32_t queued = 0;
    for (uint32_t b = 0; b < fi->block_count; ++b) {
        if (dk_block_verify_is_block_verified(fi, b)) continue;
        zs_range br = block_range(fi, b);
        if (br.num == 0 || !zs_range_list_is_include_range(&fi->written, &br)) continue;
        dk_data_receiver_queue_recheck(rx, b);
        ++queued;
    }
    return queued;
}

// A kept piece's part of the receive: the running hashes of its blocks go
// on, a block it completes is verified, and the write policy runs.
void hash_piece(DK_DATA_RECEIVER* rx, zs_range range) {
    DK_FILE_INFO* fi = rx->info;
    if (fi->file_size != 0 && fi->units_per_block != 0) {
        const uint32_t block = range.index / fi->units_per_block;
        ++rx->receives;
        advance_running(rx, block, true);
        // A record that fills a gap may let the next block's hash go on.
        const uint32_t last = (range.index + range.num - 1) / fi->units_per_block;
        if (last != block) advance_running(rx, last, true);
        release_unpaired_whole(rx, block, last);
        verify_from_memory(rx, block);
    }
    if (!fi->no_disk) dk_data_receiver_write_policy(rx, DK_WRITE_DUE);
}

void unlist_deferred(DK_DATA_RECEIVER* rx) {
    if (!rx->deferred_listed) return;
    DK_DATA_RECEIVER** at = &g_deferred_head;
    while (*at && *at != rx) at = &(*at)->deferred_next;
    if (*at) *at = rx->deferred_next;
    rx->deferred_next = nullptr;
    rx->deferred_listed = 0;
}

// Hashes the receiver's deferred pieces in the order they came. Each is taken
// off before it is hashed: a callback may run the rest, or end the receiver.
void run_deferred(DK_DATA_RECEIVER* rx) {
    unlist_deferred(rx);
    while (rx->deferred_count > 0) {
        const zs_range range = rx->deferred[0];
        --rx->deferred_count;
        std::memmove(rx->deferred, rx->deferred + 1, rx->deferred_count * sizeof(zs_range));
        hash_piece(rx, range);
    }
}

void run_all_deferred(void*) {
    g_deferred_posted = false;
    while (g_deferred_head) run_deferred(g_deferred_head);
}

}  // namespace

void dk_data_receiver_set_receive_hook(void (*hook)(DK_RANGE_DATA_BUFFER* record)) { g_receive_hook = hook; }

void dk_data_set_io(const DK_DATA_IO* io) {
    if (io) g_io = *io;
    else std::memset(&g_io, 0, sizeof(g_io));
}

const DK_DATA_IO* dk_data_io() { return &g_io; }

DK_DATA_IO dk_data_io_default() {
    DK_DATA_IO io;
    std::memset(&io, 0, sizeof(io));
    io.open = dk_file_manager_open;
    io.set_size = dk_file_manager_set_size;
    io.resize = dk_file_manager_resize;
    io.write = dk_file_manager_write;
    io.read = dk_file_manager_read;
    io.sync_read = dk_file_manager_sync_read;
    io.close = dk_file_manager_close;
    io.attach_slot_table = dk_file_manager_attach_slot_table;
    io.post = zs_post_function;
    return io;
}

void dk_data_receiver_read_settings() {
    int value = 128;
    if (zs_settings_get_int("data_receiver.max_flush_unit_num", &value) != 0 || value < 1) value = 128;
    g_max_flush_units = static_cast<uint32_t>(value);
    value = 0;
    if (zs_settings_get_int("data_receiver.hashed_flush_unit_num", &value) != 0 || value < 0) value = 0;
    g_hashed_flush_units = static_cast<uint32_t>(value);
    value = 0;
    if (zs_settings_get_int("data_receiver.hash_in_loop", &value) != 0) value = 0;
    g_hash_in_loop = value != 0;
    // A call posted before the last stop never ran.
    g_deferred_head = nullptr;
    g_deferred_posted = false;
}

void dk_data_receiver_init(DK_DATA_RECEIVER* rx, DK_FILE_INFO* info) {
    std::memset(rx, 0, sizeof(*rx));
    rx->info = info;
    zs_range_list_init(&rx->in_memory);
    zs_list_init(&rx->records);
    zs_list_init(&rx->pending_writes);
    zs_range_list_init(&rx->recheck.queue);
    rx->recheck.block = DK_RECHECK_NONE;
    reset_running(rx);
}

void dk_data_receiver_uninit(DK_DATA_RECEIVER* rx) {
    unlist_deferred(rx);
    rx->deferred_count = 0;
    void* data = nullptr;
    while (zs_list_size(&rx->records) > 0) {
        zs_list_pop(&rx->records, &data);
        free_record(static_cast<DK_RANGE_DATA_BUFFER*>(data));
    }
    while (zs_list_size(&rx->pending_writes) > 0) {
        zs_list_pop(&rx->pending_writes, &data);
        free_record(static_cast<DK_RANGE_DATA_BUFFER*>(data));
    }
    zs_range_list_clear(&rx->in_memory);
    zs_range_list_clear(&rx->recheck.queue);
    dk_data_receiver_release_recheck(rx);
    rx->recheck.block = DK_RECHECK_NONE;
    reset_running(rx);
    rx->file = nullptr;
    rx->opened = 0;
}

int dk_data_receiver_receive(DK_DATA_RECEIVER* rx, zs_range range, uint32_t data_length, uint32_t buffer_length,
                             uint8_t* buffer) {
    DK_FILE_INFO* fi = rx->info;
    DK_RANGE_DATA_BUFFER* rec = nullptr;
    if (dk_range_data_buffer_alloc(&rec) != 0) return ZS_ERR_NO_MEMORY;
    rec->range = range;
    rec->data_length = data_length;
    rec->buffer_length = buffer_length;
    rec->buffer = buffer;
    zs_list_node* at = rx->records.head.next;
    while (at != &rx->records.head && static_cast<DK_RANGE_DATA_BUFFER*>(at->data)->range.index <= range.index)
        at = at->next;
    if (zs_list_insert(&rx->records, rec, at) != 0) {
        rec->buffer = nullptr;
        free_record(rec);
        return ZS_ERR_NO_MEMORY;
    }
    zs_range_list_add_range(&fi->received, &range, nullptr, nullptr);
    zs_range_list_add_range(&rx->in_memory, &range, nullptr, nullptr);
    if (!fi->no_disk && !rx->file) dk_data_receiver_open_file(rx);
    if (g_receive_hook) g_receive_hook(rec);
    if (g_hash_in_loop && !fi->no_disk && g_io.post) {
        if (rx->deferred_count == DK_DEFERRED_PIECES) run_deferred(rx);
        rx->deferred[rx->deferred_count++] = range;
        if (!rx->deferred_listed) {
            rx->deferred_next = g_deferred_head;
            g_deferred_head = rx;
            rx->deferred_listed = 1;
        }
        if (!g_deferred_posted) {
            if (g_io.post(run_all_deferred, nullptr) == 0) g_deferred_posted = true;
            else run_all_deferred(nullptr);
        }
        return 0;
    }
    hash_piece(rx, range);
    return 0;
}

namespace {

// Bytes [from, to) of the file: the bytes waiting in memory for a running
// hash to take them (from its hashed part on, as far as records follow
// without a gap, within its block).
struct DK_BYTE_SPAN {
    uint64_t from, to;
};

uint64_t record_start(const DK_RANGE_DATA_BUFFER* rec) {
    return static_cast<uint64_t>(rec->range.index) * zs_get_data_unit_size();
}

uint64_t record_end(const DK_RANGE_DATA_BUFFER* rec) {
    return record_start(rec) + (rec->data_length < rec->buffer_length ? rec->data_length : rec->buffer_length);
}

// The waiting spans of every running hash → how many (at most one per slot).
uint32_t waiting_spans(DK_DATA_RECEIVER* rx, DK_BYTE_SPAN spans[DK_RUNNING_HASHES]) {
    const DK_FILE_INFO* fi = rx->info;
    uint32_t count = 0;
    for (const DK_RUNNING_HASH& h : rx->running) {
        if (h.block == DK_RECHECK_NONE || !runs_hash(rx, h.block)) continue;
        const uint64_t first = static_cast<uint64_t>(h.block) * fi->block_size;
        const uint64_t last = first + dk_block_verify_block_bytes(fi, h.block);
        DK_BYTE_SPAN span = {first + h.hashed, first + h.hashed};
        while (span.to < last) {
            const DK_RANGE_DATA_BUFFER* rec = record_at(rx, span.to);
            if (!rec) break;
            span.to = record_end(rec) < last ? record_end(rec) : last;
        }
        if (span.to > span.from) spans[count++] = span;
    }
    return count;
}

bool record_waits(const DK_RANGE_DATA_BUFFER* rec, const DK_BYTE_SPAN* spans, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (record_start(rec) < spans[i].to && spans[i].from < record_end(rec)) return true;
    return false;
}

// Every byte of the record went into its block's digest (or the block is
// verified): the record is no longer needed in memory.
bool record_hashed(DK_DATA_RECEIVER* rx, const DK_RANGE_DATA_BUFFER* rec) {
    const DK_FILE_INFO* fi = rx->info;
    if (fi->units_per_block == 0 || rec->range.num == 0) return false;
    const uint32_t first = rec->range.index / fi->units_per_block;
    const uint32_t last = (rec->range.index + rec->range.num - 1) / fi->units_per_block;
    for (uint32_t b = first; b <= last; ++b) {
        if (b < fi->block_count && dk_block_verify_is_block_verified(fi, b)) continue;
        const DK_RUNNING_HASH* h = find_running(rx, b);
        if (!h || !runs_hash(rx, b)) return false;
        const uint64_t start = static_cast<uint64_t>(b) * fi->block_size;
        const uint64_t end = start + dk_block_verify_block_bytes(fi, b);
        if (start + h->hashed < (record_end(rec) < end ? record_end(rec) : end)) return false;
    }
    return true;
}

bool starts_in_whole_block(const DK_DATA_RECEIVER* rx, const DK_RANGE_DATA_BUFFER* rec) {
    const DK_FILE_INFO* fi = rx->info;
    return wholly_received(fi, fi->units_per_block ? rec->range.index / fi->units_per_block : 0);
}

// Before whole blocks are written: the waiting bytes that lie in a record
// starting in a block wholly received are hashed (alone where no partner
// came), so that the record may go with its block.
void catch_up_whole_blocks(DK_DATA_RECEIVER* rx) {
    DK_BYTE_SPAN spans[DK_RUNNING_HASHES];
    const uint32_t count = waiting_spans(rx, spans);
    for (uint32_t i = 0; i < count; ++i) {
        for (const zs_list_node* n = rx->records.head.next; n != &rx->records.head; n = n->next) {
            const auto* rec = static_cast<const DK_RANGE_DATA_BUFFER*>(n->data);
            if (!record_waits(rec, &spans[i], 1) || !starts_in_whole_block(rx, rec)) continue;
            const uint32_t block = static_cast<uint32_t>(spans[i].from / rx->info->block_size);
            if (find_running(rx, block)) advance_running(rx, block, false);
            break;
        }
    }
}

// Whether the write policy takes a held record now. At the flush point
// (short 0) records starting in a block wholly received go; with no buffer
// left while writes are under way (short 1) also records hashed whole, but
// never one holding waiting bytes.
bool takes_record(DK_DATA_RECEIVER* rx, const DK_RANGE_DATA_BUFFER* rec, const DK_BYTE_SPAN* spans, uint32_t count,
                  bool short_of_memory) {
    if (record_waits(rec, spans, count)) return false;
    return starts_in_whole_block(rx, rec) || (short_of_memory && record_hashed(rx, rec));
}

// Queues the selected records behind the writes waiting and issues them
// once the data file is open (opening it first when there is none).
void queue_writes(DK_DATA_RECEIVER* rx, zs_list* selection) {
    merge_sorted(&rx->pending_writes, selection);
    if (zs_list_size(&rx->pending_writes) == 0) return;
    if (rx->file && rx->opened) issue_writes(rx);
    else if (!rx->file) dk_data_receiver_open_file(rx);
}

// Below the flush point, with hashed_flush_unit_num set: once the records
// whose every byte went into its block's digest make up that many units,
// they are taken into selection (their buffers need not wait for the flush
// point, nothing is hashed for them) → whether any were.
bool take_hashed_records(DK_DATA_RECEIVER* rx, zs_list* selection) {
    uint64_t hashed = 0;
    for (const zs_list_node* n = rx->records.head.next; n != &rx->records.head; n = n->next) {
        const auto* rec = static_cast<const DK_RANGE_DATA_BUFFER*>(n->data);
        if (record_hashed(rx, rec)) hashed += rec->range.num;
    }
    if (hashed == 0 || hashed < g_hashed_flush_units) return false;
    zs_list_node* n = rx->records.head.next;
    while (n != &rx->records.head) {
        zs_list_node* next = n->next;
        auto* rec = static_cast<DK_RANGE_DATA_BUFFER*>(n->data);
        if (record_hashed(rx, rec)) {
            zs_range_list_delete_range(&rx->in_memory, &rec->range, nullptr, nullptr);
            zs_list_erase(&rx->records, n);
            zs_list_push(selection, rec);
        }
        n = next;
    }
    return true;
}

}  // namespace

// Nothing is written while fewer than max_flush_unit_num units are held
// (unless hashed_flush_unit_num units are hashed whole, which then go);
// then the records of blocks wholly received go, their waiting bytes hashed
// first, and when those records make up less than half of what is held,
// everything goes (all waiting bytes hashed first). With no buffer left while
// writes are under way, what is whole or hashed goes at once and waiting
// bytes keep waiting (the writes give their buffers back); with none under
// way everything held goes.
void dk_data_receiver_write_policy(DK_DATA_RECEIVER* rx, int force) {
    DK_FILE_INFO* fi = rx->info;
    // Pieces still to be hashed may complete a block in the received list: the
    // last of them runs the policy again, so nothing leaves before its hash.
    if (force == DK_WRITE_DUE && rx->deferred_count > 0) return;
    if (rx->deferred_count > 0) run_deferred(rx);
    if (fi->no_disk) return;
    zs_list selection;
    zs_list_init(&selection);
    uint64_t received_bytes = zs_units_to_bytes(zs_range_list_get_total_num(&fi->received));
    const bool short_but_writing = force == DK_WRITE_ALL_FOR_MEMORY && rx->writes_in_flight > 0;
    bool everything = (force && !short_but_writing) || fi->file_size == 0 || received_bytes >= fi->file_size;
    if (force == DK_WRITE_ALL) reset_running(rx);
    const uint64_t held = zs_range_list_get_total_num(&rx->in_memory);
    if (!everything && !short_but_writing && held < g_max_flush_units && g_hashed_flush_units != 0 &&
        take_hashed_records(rx, &selection)) {
        queue_writes(rx, &selection);
        return;
    }
    if (!everything && !short_but_writing && held < g_max_flush_units && zs_list_size(&rx->pending_writes) == 0)
        return;
    if (!everything && (held >= g_max_flush_units || short_but_writing)) {
        if (!short_but_writing) catch_up_whole_blocks(rx);
        DK_BYTE_SPAN spans[DK_RUNNING_HASHES];
        const uint32_t count = waiting_spans(rx, spans);
        uint64_t selected = 0;
        zs_list_node* n = rx->records.head.next;
        while (n != &rx->records.head) {
            zs_list_node* next = n->next;
            auto* rec = static_cast<DK_RANGE_DATA_BUFFER*>(n->data);
            if (takes_record(rx, rec, spans, count, short_but_writing)) {
                zs_range_list_delete_range(&rx->in_memory, &rec->range, nullptr, nullptr);
                selected += rec->range.num;
                zs_list_erase(&rx->records, n);
                zs_list_push(&selection, rec);
            }
            n = next;
        }
        if (!short_but_writing && selected * 2 < held) everything = true;
    }
    if (everything) {
        catch_up_running(rx);
        merge_sorted(&selection, &rx->records);
        zs_range_list_clear(&rx->in_memory);
    }
    queue_writes(rx, &selection);
}

int dk_data_receiver_open_file(DK_DATA_RECEIVER* rx) {
    DK_FILE_INFO* fi = rx->info;
    if (fi->no_disk || rx->file) return 0;
    if (!fi->path[0]) return DK_ERR_NO_DIRECTORY;
    if (!fi->name[0]) return DK_ERR_NO_FILE_NAME;
    if (!g_io.open) return DK_ERR_OPEN_REFUSED;
    DK_FM_FILE* file = nullptr;
    rx->opened = 0;
    int rc = g_io.open(fi->name, fi->path, fi->file_size, rx, open_done, &file, fi->storage_mode);
    if (rc != 0 || !file) return DK_ERR_OPEN_REFUSED;
    rx->file = file;
    if (fi->storage_mode == 1 && g_io.attach_slot_table) g_io.attach_slot_table(file, &fi->slots);
    if (fi->file_size != 0 && fi->block_size != 0 && g_io.set_size) g_io.set_size(file, fi->file_size, fi->block_size);
    return 0;
}

void dk_data_receiver_close_file(DK_DATA_RECEIVER* rx) {
    DK_FILE_INFO* fi = rx->info;
    if (rx->deferred_count > 0) run_deferred(rx);
    if (!rx->file) {
        post_close(rx, 0);
        return;
    }
    if (rx->opened && fi->file_size < DK_CLOSE_WRITE_LIMIT) dk_data_receiver_write_policy(rx, DK_WRITE_ALL);
    dk_file_info_save_cfg(fi);
    fi->closing = 1;
    if (!rx->recheck.reading) dk_data_receiver_release_recheck(rx);
    zs_range_list_clear(&rx->recheck.queue);
    DK_FM_FILE* file = rx->file;
    rx->file = nullptr;
    rx->opened = 0;
    int rc = g_io.close ? g_io.close(file, close_done, rx) : static_cast<int>(DK_FM_ERR_CLOSING);
    if (rc != 0) post_close(rx, rc);
}

void dk_data_receiver_size_changed(DK_DATA_RECEIVER* rx, int resize) {
    DK_FILE_INFO* fi = rx->info;
    reset_running(rx);
    if (!rx->file) return;
    if (resize) rx->stale_batches = rx->writes_in_flight;
    if (resize && rx->opened && fi->storage_mode == 0 && g_io.resize) {
        rx->opened = 0;
        g_io.resize(rx->file, fi->file_size, rx, open_done);
    }
    if (g_io.set_size && fi->file_size != 0) g_io.set_size(rx->file, fi->file_size, fi->block_size);
    if (zs_range_list_size(&fi->written) > 0) dk_data_receiver_next_recheck(rx);
}

int dk_data_receiver_read(DK_DATA_RECEIVER* rx, DK_RANGE_DATA_BUFFER* record, dk_fm_read_callback callback,
                          void* user_data) {
    if (rx->info->no_disk || !rx->file || !g_io.read) return -1;
    return g_io.read(rx->file, record, callback, user_data);
}

void dk_data_receiver_drop_overlapping(DK_DATA_RECEIVER* rx, zs_range range) {
    reset_running(rx);
    zs_list_node* n = rx->records.head.next;
    while (n != &rx->records.head) {
        zs_list_node* next = n->next;
        if (overlaps(static_cast<DK_RANGE_DATA_BUFFER*>(n->data)->range, range)) remove_record_node(rx, n, true);
        n = next;
    }
}

void dk_data_receiver_drop_outside(DK_DATA_RECEIVER* rx, const zs_range_list* keep) {
    reset_running(rx);
    zs_list_node* n = rx->records.head.next;
    while (n != &rx->records.head) {
        zs_list_node* next = n->next;
        auto* rec = static_cast<DK_RANGE_DATA_BUFFER*>(n->data);
        if (!zs_range_list_is_include_range(keep, &rec->range)) remove_record_node(rx, n, false);
        n = next;
    }
}

void dk_data_receiver_drop_all(DK_DATA_RECEIVER* rx) {
    reset_running(rx);
    void* data = nullptr;
    while (zs_list_size(&rx->records) > 0) {
        zs_list_pop(&rx->records, &data);
        free_record(static_cast<DK_RANGE_DATA_BUFFER*>(data));
    }
    zs_range_list_clear(&rx->in_memory);
}

void dk_data_receiver_invalidate(DK_DATA_RECEIVER* rx, zs_range range) {
    DK_FILE_INFO* fi = rx->info;
    if (range.num == 0) return;
    reset_running(rx);
    zs_range_list_delete_range(&fi->verified, &range, nullptr, nullptr);
    zs_range_list_delete_range(&fi->written, &range, nullptr, nullptr);
    zs_range_list_delete_range(&fi->received, &range, nullptr, nullptr);
    zs_list_node* n = rx->records.head.next;
    while (n != &rx->records.head) {
        zs_list_node* next = n->next;
        if (overlaps(static_cast<DK_RANGE_DATA_BUFFER*>(n->data)->range, range)) remove_record_node(rx, n, false);
        n = next;
    }
    zs_range_list_delete_range(&rx->in_memory, &range, nullptr, nullptr);
    if (fi->units_per_block != 0 && fi->verified_bitmap) {
        uint32_t first = range.index / fi->units_per_block;
        uint32_t last = (range.index + range.num - 1) / fi->units_per_block;
        for (uint32_t b = first; b <= last && b < fi->block_count; ++b) {
            fi->verified_bitmap[b / 8] &= static_cast<uint8_t>(~(1u << (b % 8)));
            if (rx->recheck.block == b) rx->recheck.block = DK_RECHECK_NONE;
        }
    }
    zs_range_list_clear(&rx->recheck.queue);
}

int dk_data_receiver_queue_recheck(DK_DATA_RECEIVER* rx, uint32_t block) {
    if (rx->info->no_disk) return 0;
    zs_range r = {block, 1};
    zs_range_list_add_range(&rx->recheck.queue, &r, nullptr, nullptr);
    return 0;
}

void dk_data_receiver_release_recheck(DK_DATA_RECEIVER* rx) {
    DK_RECHECK_STATE* rc = &rx->recheck;
    if (rc->reading || !rc->record) return;
    if (rc->record->buffer) zs_free(rc->record->buffer);
    rc->record->buffer = nullptr;
    dk_range_data_buffer_free(rc->record);
    rc->record = nullptr;
}

int dk_data_receiver_next_recheck(DK_DATA_RECEIVER* rx) {
    DK_FILE_INFO* fi = rx->info;
    DK_RECHECK_STATE* rc = &rx->recheck;
    if (fi->no_disk || !rx->file || !rx->opened || fi->closing) return 0;
    if (rc->block != DK_RECHECK_NONE || rc->reading) return 0;
    if (zs_range_list_size(&rc->queue) == 0) {
        if (queue_written_blocks(rx) == 0) {
            if (dk_file_info_is_complete(fi)) report(fi, DK_EVENT_ALL_VERIFIED);
            return 0;
        }
    }
    zs_range_node* head = nullptr;
    zs_range_list_get_head_node(&rc->queue, &head);
    if (!head) return 0;
    uint32_t block = head->index;
    zs_range one = {block, 1};
    zs_range_list_delete_range(&rc->queue, &one, nullptr, nullptr);
    if (block >= fi->block_count) return DK_ERR_BLOCK_INDEX;
    const uint32_t unit = zs_get_data_unit_size();
    if (!rc->record) {
        rc->buffer_size = unit > DK_RECHECK_MIN_BUFFER ? unit : DK_RECHECK_MIN_BUFFER;
        DK_RANGE_DATA_BUFFER* rec = nullptr;
        void* buffer = nullptr;
        if (dk_range_data_buffer_alloc(&rec) != 0 || zs_malloc(rc->buffer_size, &buffer) != 0 || !buffer) {
            if (rec) dk_range_data_buffer_free(rec);
            dk_data_receiver_queue_recheck(rx, block);
            report(fi, DK_EVENT_RECHECK_NO_MEMORY);
            return ZS_ERR_NO_MEMORY;
        }
        rec->buffer = static_cast<uint8_t*>(buffer);
        rec->buffer_length = rc->buffer_size;
        rc->record = rec;
    }
    rc->left = dk_block_verify_block_bytes(fi, block);
    rc->record->range.index = block * fi->units_per_block;
    rc->record->data_length = static_cast<uint32_t>(rc->left < rc->buffer_size ? rc->left : rc->buffer_size);
    rc->record->range.num = (rc->record->data_length + unit - 1) / unit;
    zs_sha1_init(&rc->sha);
    rc->block = block;
    return start_read(rx);
}

int dk_data_receiver_calc_cid(DK_DATA_RECEIVER* rx, uint8_t out[20], int* error) {
    DK_FILE_INFO* fi = rx->info;
    int dummy = 0;
    if (!error) error = &dummy;
    *error = 0;
    const DK_DATA_IO* io = dk_data_io();
    if (!rx->file || !rx->opened || !io->sync_read || fi->file_size == 0) return 0;
    const uint32_t unit = zs_get_data_unit_size();
    uint64_t offsets[3];
    uint64_t length;
    int count;
    if (fi->file_size > ZS_CID_SAMPLED_MIN) {
        offsets[0] = 0;
        offsets[1] = fi->file_size / 3;
        offsets[2] = fi->file_size - ZS_CID_SAMPLE_SIZE;
        length = ZS_CID_SAMPLE_SIZE;
        count = 3;
    } else {
        offsets[0] = 0;
        length = fi->file_size;
        count = 1;
    }
    zs_sha1_ctx sha;
    zs_sha1_init(&sha);
    for (int i = 0; i < count; ++i) {
        DK_RANGE_DATA_BUFFER rec;
        std::memset(&rec, 0, sizeof(rec));
        zs_pos_length_to_range(&rec.range, offsets[i], length, fi->file_size);
        uint64_t first_byte = static_cast<uint64_t>(rec.range.index) * unit;
        uint64_t span = static_cast<uint64_t>(rec.range.num) * unit;
        if (first_byte + span > fi->file_size) span = fi->file_size - first_byte;
        void* buffer = nullptr;
        if (zs_malloc(static_cast<uint32_t>(rec.range.num) * unit, &buffer) != 0 || !buffer) {
            *error = DK_ERR_CID_NO_MEMORY;
            return 0;
        }
        rec.buffer = static_cast<uint8_t*>(buffer);
        rec.buffer_length = rec.range.num * unit;
        rec.data_length = static_cast<uint32_t>(span);
        int rc = io->sync_read(rx->file, &rec);
        if (rc == 0) zs_sha1_update(&sha, rec.buffer + (offsets[i] - first_byte), static_cast<uint32_t>(length));
        zs_free(buffer);
        if (rc != 0) {
            *error = DK_ERR_CID_READ;
            return 0;
        }
    }
    zs_sha1_final(&sha, out);
    return 1;
}

int dk_data_receiver_verify_cid(DK_DATA_RECEIVER* rx, int* error) {
    DK_FILE_INFO* fi = rx->info;
    uint8_t cid[kDigest];
    if (error) *error = 0;
    if (!fi->cid_valid) return 0;
    if (!dk_data_receiver_calc_cid(rx, cid, error)) return 0;
    return std::memcmp(cid, fi->cid, kDigest) == 0 ? 1 : 0;
}
