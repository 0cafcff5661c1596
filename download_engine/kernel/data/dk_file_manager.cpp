/*
 * Queues reads and writes for a file and passes them to the platform's asynchronous device layer,
 * at most one read and one write in flight per file. A plain file keeps each byte at its own
 * offset, while a block-slot file stores hash blocks in the order they are first written and finds
 * them again through a slot table. Public calls cut work into ops, append them to a queue and run
 * the pumps; a pump posts the head op, and its completion retries or finishes that op and pumps
 * again. A batch or read is reported through one callback. Closing sets a flag, lets the queues
 * drain, posts the close and frees the file after the close callback. Nothing here takes a lock,
 * so calls and completions that share a file or the global pools must not overlap.
 */
#include "kernel/data/dk_file_manager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/zs_device_op.h"
#include "platform/zs_file.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_memory.h"
#include "platform/zs_range.h"
#include "platform/zs_result.h"
#include "platform/zs_settings.h"

namespace {

const int kErrNoSpace = 28;  // ENOSPC: no point in trying a block-slot op again

// The timeouts serve plain files; block-slot files use DK_FM_SLOT_TIMEOUT_MS for open, transfer
// and close. The initial values here repeat the fallbacks in dk_file_manager_read_settings, so a
// change to one belongs in both.
struct Settings {
    uint32_t open_timeout = 0xFFFFFFFFu;
    uint32_t rw_timeout = 15000;
    uint32_t close_timeout = 5000;
    uint32_t max_merge_units = 8;
};
Settings g_settings;

zs_slab* g_file_pool = nullptr;     // DK_FM_FILE, 8 per slab
zs_slab* g_block_op_pool = nullptr; // DK_BLOCK_OP, 20 per slab
zs_slab* g_plain_op_pool = nullptr; // DK_FM_PLAIN_OP, 32 per slab
zs_slab* g_request_pool = nullptr;  // DK_FM_REQUEST, 32 per slab
zs_slab* g_close_pool = nullptr;    // DK_FM_CLOSE_REQUEST, 8 per slab
// Goes up when merge_writes gets a region and down by the op's region_size when the region is
// freed, so region_size must stay unchanged while the region lives.
uint32_t g_merge_memory = 0;        // bytes of merge regions in use

// Items come from the pools once init ran, else from the allocator (tests of
// the pure helpers need no init).
int pool_alloc(zs_slab* slab, uint32_t size, void** out) {
    int rc = slab ? zs_slab_alloc(slab, out) : zs_malloc(size, out);
    // Code below relies on fresh items being all zero: a file starts with slot_size 0, an op with
    // no failures, no merge and no cancel mark, a request with no error.
    if (rc == 0) std::memset(*out, 0, size);
    return rc;
}
// The way back is chosen by whether the pool exists now, not by where the item came from. An item
// taken before init must therefore be returned before init, and one taken from a slab before
// uninit.
void pool_free(zs_slab* slab, void* item) {
    if (slab) zs_slab_free(slab, item);
    else zs_free(item);
}

// The fallback is written into the buffer before the lookup, so the key's default is there as
// text. Digits are read up to the first other character: "12ab" gives 12. Text without leading
// digits, or a value such as 4294967296 that does not fit 32 bits, gives the fallback.
uint32_t read_setting(const char* key, uint32_t fallback) {
    char value[ZS_SETTINGS_TEXT_SIZE];
    std::snprintf(value, sizeof(value), "%u", fallback);
    if (zs_settings_get_str(key, value) != 0) return fallback;
    char* end = nullptr;
    unsigned long long v = std::strtoull(value, &end, 10);
    if (end == value || v > 0xFFFFFFFFull) return fallback;
    return static_cast<uint32_t>(v);
}

// Joins the two parts without adding a separator, so dir has to end with its own. The + 1 in the
// check and in the second copy is the terminating zero: with dir_len 10 and name_len 5, 16 bytes
// are needed.
bool build_path(const DK_FM_FILE* f, char* out, size_t size) {
    if (static_cast<size_t>(f->dir_len) + f->name_len + 1 > size) return false;
    std::memcpy(out, f->dir, f->dir_len);
    std::memcpy(out + f->dir_len, f->name, f->name_len + 1);
    return true;
}

// Descriptor 0 counts as none here, the same as the -1 that marks a file without a descriptor.
bool valid_fd(int fd) { return fd > 0; }

// Gives null for an empty queue, which the pumps use as their end condition. The item stays
// linked; pop_head removes it.
void* head_data(const zs_list* list) { return list->size ? list->head.next->data : nullptr; }
void pop_head(zs_list* list) {
    void* unused = nullptr;
    zs_list_pop(list, &unused);
}

// Returns a record's pool buffer.
void release_buffer(DK_RANGE_DATA_BUFFER* record) {
    if (record && record->buffer) dk_data_buffer_free(record->buffer_length, &record->buffer);
}

int alloc_request(DK_FM_REQUEST** out) {
    void* p = nullptr;
    int rc = pool_alloc(g_request_pool, sizeof(DK_FM_REQUEST), &p);
    if (rc != 0) return rc;
    *out = static_cast<DK_FM_REQUEST*>(p);
    zs_list_init(&(*out)->records);
    return 0;
}
void free_request(DK_FM_REQUEST* req) {
    zs_list_clear(&req->records);
    pool_free(g_request_pool, req);
}

// Clears the whole struct, so count and used drop to 0 along with the entries and a second call
// does nothing more.
void free_table(DK_SLOT_TABLE* t) {
    if (t->entries) zs_free(t->entries);
    std::memset(t, 0, sizeof(*t));
}

// ---- posting ----------------------------------------------------------------

int on_open_done(zs_device_op* op, int result, int repeat, uint32_t elapsed, uint32_t id);
int on_rw_done(zs_device_op* op, int result, int repeat, uint32_t elapsed, uint32_t id);
int on_close_done(zs_device_op* op, int result, int repeat, uint32_t elapsed, uint32_t id);

// open_pending is set only when the post succeeded. While it is set no pump posts anything, and
// on_open_done is what clears it. open_msg is kept so that a close can cancel the open.
int post_open(DK_FM_FILE* f, uint64_t target, uint32_t timeout) {
    char path[ZS_MAX_PATH];
    if (!build_path(f, path, sizeof(path))) return ZS_ERR_BAD_ARGUMENT;
    zs_file_open_para para{};
    para.path = path;
    para.path_len = static_cast<uint32_t>(std::strlen(path));
    para.flags = ZS_FILE_OPEN_CREATE;
    para.target_size = target;
    zs_device_op op{};
    op.device_id = ZS_INVALID_DEVICE;
    op.posting_mark = ZS_POSTING_MARK;
    op.device_type = ZS_DEVICE_FILE;
    op.operation_type = ZS_OP_OPEN_FILE;
    op.para = &para;
    op.user_data = f;
    int rc = zs_post_device_op(&op, on_open_done, 1, timeout, &f->open_msg);
    if (rc == 0) f->open_pending = 1;
    return rc;
}

// The caller sets the matching busy flag after a successful post. No message id is kept, so a
// posted transfer cannot be cancelled from here and is waited for instead.
int post_rw(DK_FM_FILE* f, uint16_t operation, uint8_t* buffer, uint32_t length, uint64_t offset, uint32_t timeout) {
    zs_file_rw_para para{};
    para.buffer = reinterpret_cast<char*>(buffer);
    para.length = length;
    para.offset = offset;
    zs_device_op op{};
    op.device_id = static_cast<uint32_t>(f->fd);
    op.posting_mark = ZS_POSTING_MARK;
    op.device_type = ZS_DEVICE_FILE;
    op.operation_type = operation;
    op.para = &para;
    op.user_data = f;
    return zs_post_device_op(&op, on_rw_done, 1, timeout, nullptr);
}

// The result of a finished read or write: a short transfer is a failure.
int rw_result(const zs_device_op* op, int result) {
    // The device layer can report success with fewer bytes than asked: 4096 done out of 16384
    // becomes DK_FM_ERR_SHORT_IO, and the op goes through the same retry as any other failure.
    if (result != 0) return result;
    const zs_file_rw_para* para = static_cast<const zs_file_rw_para*>(op->para);
    return para && para->done < para->length ? DK_FM_ERR_SHORT_IO : 0;
}
uint32_t rw_done(const zs_device_op* op) {
    const zs_file_rw_para* para = static_cast<const zs_file_rw_para*>(op->para);
    return para ? para->done : 0;
}

// Releases just the file's own table. A table set through dk_file_manager_attach_slot_table keeps
// its entries and stays with its holder.
void free_file(DK_FM_FILE* f) {
    free_table(&f->own_slots);
    pool_free(g_file_pool, f);
}

void close_proceed(DK_FM_FILE* f);
void pump_plain_writes(DK_FM_FILE* f);
void pump_plain_reads(DK_FM_FILE* f);
void pump_slot_writes(DK_FM_FILE* f);
void pump_slot_reads(DK_FM_FILE* f);

// Each public call that queues work and each open or transfer completion ends here. close_proceed
// comes last because it can free the file when the close cannot be posted, so callers must not
// touch f afterwards.
void run_pumps(DK_FM_FILE* f) {
    if (f->mode == DK_FM_MODE_PLAIN) {
        pump_plain_writes(f);
        pump_plain_reads(f);
    } else {
        pump_slot_writes(f);
        pump_slot_reads(f);
    }
    close_proceed(f);
}

// ---- plain mode -------------------------------------------------------------

uint32_t plain_timeout() { return g_settings.rw_timeout; }

// A region still attached to the op is freed here as a last resort. release_op_data sets the
// buffer to null after freeing it, which keeps the region from being freed and subtracted from
// g_merge_memory twice.
void free_plain_op(DK_FM_PLAIN_OP* op) {
    if (op->merged && op->merge_record.buffer) {
        zs_mem_region_free(op->merge_record.buffer, op->region_size);
        g_merge_memory -= op->region_size;
        op->merge_record.buffer = nullptr;
    }
    pool_free(g_plain_op_pool, op);
}

// Returns the bytes an op holds: its merge region or its record's buffer.
void release_op_data(DK_FM_PLAIN_OP* op) {
    // For a merged op the record points at merge_record, whose buffer is a memory region and not a
    // pool buffer, so the two kinds must go back by different ways.
    if (op->merged) {
        if (op->merge_record.buffer) {
            zs_mem_region_free(op->merge_record.buffer, op->region_size);
            g_merge_memory -= op->region_size;
            op->merge_record.buffer = nullptr;
        }
    } else {
        release_buffer(op->record);
    }
}

// Ends a write batch: one callback, then the batch goes.
void finish_batch(DK_FM_FILE* f, DK_FM_REQUEST* req, int result) {
    // The code passed in wins, then the first error kept in the request, then the closing state. A
    // batch that finishes while the file is closing is thus reported as cancelled even if its
    // bytes were written. The request is freed after the callback, so the record list is valid
    // only during it.
    if (result == 0 && req->error != 0) result = req->error;
    if (result == 0 && f->closing) result = DK_FM_ERR_WRITE_CANCELLED;
    if (req->on_write) req->on_write(f, req->user_data, &req->records, result);
    free_request(req);
}

// Unlike a write, a read leaves the record's buffer alone: it holds the result and stays with the
// caller, also after an error or a cancel.
void finish_read(DK_FM_FILE* f, DK_FM_REQUEST* req, int result, uint32_t bytes) {
    if (req->on_read) req->on_read(f, req->user_data, req->record, result, bytes);
    free_request(req);
}

// Completes the cancelled op at the head of the queue (already unlinked).
void complete_cancelled_plain(DK_FM_FILE* f, DK_FM_PLAIN_OP* op) {
    if (op->operation == DK_FM_OP_READ) {
        finish_read(f, op->request, DK_FM_ERR_READ_CANCELLED, 0);
    } else {
        release_op_data(op);
        // A batch can be cancelled in part, because its first writes may already be in flight. The
        // error is kept in the request, and the op marked last_of_batch does the one report.
        if (!op->request->error) op->request->error = DK_FM_ERR_WRITE_CANCELLED;
        if (op->last_of_batch) finish_batch(f, op->request, DK_FM_ERR_WRITE_CANCELLED);
    }
    free_plain_op(op);
}

// Replaces the head write and the adjacent writes after it by one write of a
// zero-filled region; writes lying wholly inside the span are dropped.
void merge_writes(DK_FM_FILE* f) {
    zs_list* q = &f->plain_writes;
    zs_list_node* head = q->head.next;
    DK_FM_PLAIN_OP* h = static_cast<DK_FM_PLAIN_OP*>(head->data);
    // A head that is not the last of its batch guarantees that the writes right behind it belong
    // to the same batch. A merged head is left as it is.
    if (h->last_of_batch || h->merged) return;
    const uint32_t unit = zs_get_data_unit_size();
    const uint32_t s = h->record->range.index;
    uint32_t e = s + h->record->range.num;
    const uint32_t max_units = g_settings.max_merge_units;
    // A head that already reaches the limit has no room for more, so a setting of 0 or 1 turns
    // merging off.
    if (h->record->range.num >= max_units) return;

    zs_list_node* last_taken = nullptr;
    for (zs_list_node* n = head->next; n != &q->head;) {
        DK_FM_PLAIN_OP* op = static_cast<DK_FM_PLAIN_OP*>(n->data);
        if (op->operation != DK_FM_OP_WRITE || op->cancelled) break;
        // With a head of units 10 to 11 (s 10, e 12) and a next write of 3 units at 12, rs is 12
        // and re is 15. It touches the span, 15 - 10 = 5 stays within a limit of 8, and e moves to
        // 15. A next write at 16 would leave a gap and end the scan.
        const uint32_t rs = op->record->range.index;
        const uint32_t re = rs + op->record->range.num;
        if (rs > e) break;
        if (rs >= s && re <= e) {
            if (op->last_of_batch) break;
            // Its units are written by the merged write already.
            zs_list_node* next = n->next;
            release_buffer(op->record);
            zs_list_erase(q, n);
            free_plain_op(op);
            n = next;
            continue;
        }
        // A write reaching before the span would lose its first bytes.
        if (rs < s) break;
        if (re - s > max_units) break;
        e = re;
        last_taken = n;
        if (op->last_of_batch) break;
        n = n->next;
    }
    if (!last_taken) return;

    const uint32_t size = (e - s) * unit;
    // Over the memory limit, or without a region, the queued writes stay separate ops and
    // gather_writes can still send them together without a copy.
    if (g_merge_memory + size > DK_FM_MERGE_MEMORY_MAX) return;
    void* region = nullptr;
    if (zs_mem_region_alloc(size, &region) != 0 || !region) return;
    g_merge_memory += size;

    uint8_t* bytes = static_cast<uint8_t*>(region);
    uint32_t data_length = 0;
    uint32_t last_of_batch = 0;
    zs_list_node* stop = last_taken->next;
    for (zs_list_node* n = head; n != stop;) {
        DK_FM_PLAIN_OP* op = static_cast<DK_FM_PLAIN_OP*>(n->data);
        const uint32_t at = (op->record->range.index - s) * unit;
        uint32_t len = op->record->data_length;
        if (at + len > size) len = size - at;
        if (op->record->buffer) std::memcpy(bytes + at, op->record->buffer, len);
        // Keeps the furthest byte filled, not the full region size. For a first record of 2 full
        // units and a last one of 1 unit holding 100 bytes, data_length is 2 units plus 100 bytes,
        // so the zero padding after the last record is not written to the file.
        if (at + len > data_length) data_length = at + len;
        release_buffer(op->record);
        zs_list_node* next = n->next;
        // The head op survives as the carrier of the merged write. pump_plain_writes holds a
        // pointer to it across this call, so it must be neither unlinked nor freed here.
        if (n != head) {
            last_of_batch = op->last_of_batch;
            zs_list_erase(q, n);
            free_plain_op(op);
        }
        n = next;
    }
    h->merged = 1;
    h->region_size = size;
    h->merge_record.range = zs_range{s, e - s};
    h->merge_record.data_length = data_length;
    h->merge_record.buffer_length = size;
    h->merge_record.buffer = bytes;
    // The record now lives inside the op itself, so posting, retrying and releasing work on the
    // region without special cases. last_of_batch comes from the last write taken, because the
    // head now stands for that one as well.
    h->record = &h->merge_record;
    h->last_of_batch = last_of_batch;
}

// Merged writes go alone, cancelled ones must be completed by the pump, and a resize op in the
// same queue is a barrier that no write may be carried across.
bool gatherable(const DK_FM_PLAIN_OP* op) {
    return op->operation == DK_FM_OP_WRITE && !op->cancelled && !op->merged && op->record->buffer;
}

// Gathers the head write, the writes of its batch that follow it and the
// whole batches queued behind that one into one write of their own buffers,
// each at its offset, nothing copied (records that follow each other in the
// file go in one system call) → how many writes it carries after the head.
// Queue order is write order, so a later batch still overwrites an earlier
// one. A batch the write does not carry whole stays queued: the flush at the
// write's end must come after the last write of every batch it reports.
uint32_t gather_writes(DK_FM_FILE* f) {
    zs_list* q = &f->plain_writes;
    zs_list_node* head = q->head.next;
    DK_FM_PLAIN_OP* h = static_cast<DK_FM_PLAIN_OP*>(head->data);
    // Reset on each call, since the op may have been part of an earlier gathered write that
    // failed, and plain_write_done, last_carried and cancel_queued trust this count.
    h->gathered = 0;
    f->gather_count = 0;
    if (!gatherable(h)) return 0;
    uint32_t count = 1;
    uint32_t whole = h->last_of_batch ? 1 : 0;  // writes up to the end of the last batch carried whole
    const DK_FM_REQUEST* batch = h->request;
    for (zs_list_node* n = head->next; n != &q->head && count < ZS_FILE_MAX_PARTS; n = n->next) {
        DK_FM_PLAIN_OP* op = static_cast<DK_FM_PLAIN_OP*>(n->data);
        // A write of another batch may join only when the batch before it is complete, which is
        // the case when whole equals count. Take a part limit of 4, batch A with 2 writes and
        // batch B with 3: A gives count 2 and whole 2, two writes of B raise count to 4, and the
        // cut below brings it back to 2.
        if (!gatherable(op) || (op->request != batch && whole != count)) break;
        batch = op->request;
        ++count;
        if (op->last_of_batch) whole = count;
    }
    // The head's own batch may be cut by the part limit (its last write then
    // flushes); a later one is carried whole or not at all.
    if (whole != 0 && whole != count && batch != h->request) count = whole;
    if (count == 1) return 0;
    uint32_t length = 0;
    zs_list_node* n = head;
    for (uint32_t i = 0; i < count; ++i, n = n->next) {
        const DK_RANGE_DATA_BUFFER* rec = static_cast<DK_FM_PLAIN_OP*>(n->data)->record;
        // The arrays belong to the file and not to this call because the posted operation points
        // at them. write_busy keeps a second write from refilling them, and a retry can use them
        // again as they are.
        f->gather[i].iov_base = rec->buffer;
        f->gather[i].iov_len = rec->data_length;
        f->gather_offsets[i] = zs_units_to_bytes(rec->range.index);
        length += rec->data_length;
    }
    f->gather_count = count;
    f->gather_length = length;
    // Counts the writes after the head, so an operation carrying 3 writes stores 2 and takes
    // gathered + 1 ops off the queue when it is done.
    h->gathered = count - 1;
    return h->gathered;
}

// The last write that the head write carries.
DK_FM_PLAIN_OP* last_carried(zs_list* q) {
    zs_list_node* n = q->head.next;
    for (uint32_t i = static_cast<DK_FM_PLAIN_OP*>(n->data)->gathered; i > 0; --i) n = n->next;
    return static_cast<DK_FM_PLAIN_OP*>(n->data);
}

// Removes the failed head write and every queued write of its batch; the
// batch's callback gets the error.
void fail_plain_batch(DK_FM_FILE* f, int error) {
    // Only the head's batch goes. If the failed operation also carried later batches, they stay
    // queued and the pump posts them again, with gathered worked out afresh and their own failure
    // counts.
    DK_FM_REQUEST* req = static_cast<DK_FM_PLAIN_OP*>(head_data(&f->plain_writes))->request;
    while (DK_FM_PLAIN_OP* op = static_cast<DK_FM_PLAIN_OP*>(head_data(&f->plain_writes))) {
        if (op->request != req || op->operation != DK_FM_OP_WRITE) break;
        pop_head(&f->plain_writes);
        release_op_data(op);
        const uint32_t last = op->last_of_batch;
        free_plain_op(op);
        if (last) break;
    }
    // Called once the whole batch is out of the queue, so a callback that queues new writes finds
    // a consistent list.
    finish_batch(f, req, error);
}

// Reopens the file for the resize at the head of the queue.
void start_resize(DK_FM_FILE* f, DK_FM_PLAIN_OP* op) {
    // A read in flight still uses the descriptor that is about to go.
    if (f->read_busy) return;
    int rc = 0;
    if (f->closing) {
        // This code only sends the resize down the failure path; the owner is told
        // DK_FM_ERR_CLOSED_MEANWHILE further down.
        rc = DK_FM_ERR_CLOSING;
    } else {
        if (valid_fd(f->fd)) zs_close_file(f->fd);
        f->fd = -1;
        f->opened = 0;
        // Shrinking deletes the file and lets the open create it again, so its contents are gone:
        // going from 100 to 40 units starts empty, while going from 40 to 100 reopens the existing
        // file with a larger target size.
        if (f->new_size < f->file_size) {
            char path[ZS_MAX_PATH];
            if (build_path(f, path, sizeof(path)) && zs_file_exists(path) == 1) zs_delete_file(path);
        }
        f->file_size = f->new_size;
        rc = post_open(f, f->file_size, g_settings.open_timeout);
    }
    if (rc == 0) {
        // The op stays at the head of plain_writes until on_open_done unlinks it. write_busy holds
        // back the writes behind it meanwhile, and resize_op makes the completion report to
        // on_resize instead of on_open.
        f->resize_op = op;
        f->write_busy = 1;
        return;
    }
    pop_head(&f->plain_writes);
    f->resizing = 0;
    int code = f->closing ? DK_FM_ERR_CLOSED_MEANWHILE : rc;
    if (op->on_resize) op->on_resize(f, op->owner, code);
    free_plain_op(op);
}

// Plain-mode writes go one at a time in queue order, so the data file is
// flushed once per batch: the writes of a batch skip the flush and its last
// write flushes them all, before the batch is reported written (and the block
// map that records it is saved). A failed flush fails that last write.
void defer_flush_unless_last(DK_FM_FILE* f, const DK_FM_PLAIN_OP* op) {
    if (f->fd > 0) zs_file_set_flush_deferred(f->fd, op->last_of_batch ? 0 : 1);
}

// Posts the head write: its gathered write when it carries others.
int post_head_write(DK_FM_FILE* f, DK_FM_PLAIN_OP* op) {
    // The flush depends on the last write carried, not on the head: a gathered write of three
    // whose third ends the batch must flush, although its head alone would not.
    defer_flush_unless_last(f, last_carried(&f->plain_writes));
    if (op->gathered == 0)
        return post_rw(f, ZS_OP_WRITE_FILE, op->record->buffer, op->record->data_length,
                       zs_units_to_bytes(op->record->range.index), plain_timeout());
    zs_file_rw_para para{};
    para.length = f->gather_length;
    para.offset = zs_units_to_bytes(op->record->range.index);
    para.parts = f->gather;
    para.part_count = f->gather_count;
    para.part_offsets = f->gather_offsets;
    zs_device_op dop{};
    dop.device_id = static_cast<uint32_t>(f->fd);
    dop.posting_mark = ZS_POSTING_MARK;
    dop.device_type = ZS_DEVICE_FILE;
    dop.operation_type = ZS_OP_WRITE_FILE;
    dop.para = &para;
    dop.user_data = f;
    return zs_post_device_op(&dop, on_rw_done, 1, plain_timeout(), nullptr);
}

void pump_plain_writes(DK_FM_FILE* f) {
    // An op that ends at once, through a cancel or a failed post, is completed inside the loop and
    // the next head is tried. The loop stops when an operation is in flight or the queue is empty.
    while (!f->write_busy && !f->open_pending) {
        DK_FM_PLAIN_OP* op = static_cast<DK_FM_PLAIN_OP*>(head_data(&f->plain_writes));
        if (!op) return;
        if (op->cancelled) {
            pop_head(&f->plain_writes);
            complete_cancelled_plain(f, op);
            continue;
        }
        if (op->operation == DK_FM_OP_OPEN) {
            start_resize(f, op);
            // A resize either started, waits for the read in flight, or failed and is already
            // gone. In the waiting case the read's completion runs the pumps again and retries it.
            if (f->write_busy || f->read_busy) return;
            continue;
        }
        // Short adjacent writes are merged into a copy; longer runs are gathered.
        merge_writes(f);
        gather_writes(f);
        int rc = post_head_write(f, op);
        if (rc == 0) {
            f->write_busy = 1;
            return;
        }
        // No completion will come for a post that failed, so the batch is reported from here. Its
        // callback can therefore run before the call that queued the batch returns.
        fail_plain_batch(f, rc);
    }
}

void pump_plain_reads(DK_FM_FILE* f) {
    // Holding new reads back during a resize lets the read in flight be the last one on the old
    // descriptor; otherwise start_resize could wait without end. Cancelled reads are also reported
    // only after the file has been reopened.
    while (!f->read_busy && !f->resizing && !f->open_pending) {
        DK_FM_PLAIN_OP* op = static_cast<DK_FM_PLAIN_OP*>(head_data(&f->plain_reads));
        if (!op) return;
        if (op->cancelled) {
            pop_head(&f->plain_reads);
            complete_cancelled_plain(f, op);
            continue;
        }
        int rc = post_rw(f, ZS_OP_READ_FILE, op->record->buffer, op->record->data_length,
                         zs_units_to_bytes(op->record->range.index), plain_timeout());
        if (rc == 0) {
            f->read_busy = 1;
            return;
        }
        pop_head(&f->plain_reads);
        finish_read(f, op->request, rc, 0);
        free_plain_op(op);
    }
}

void plain_write_done(DK_FM_FILE* f, const zs_device_op* dop, int result) {
    f->write_busy = 0;
    DK_FM_PLAIN_OP* op = static_cast<DK_FM_PLAIN_OP*>(head_data(&f->plain_writes));
    result = rw_result(dop, result);
    if (result != 0) {
        ++f->failed_attempts;
        // DK_FM_ATTEMPTS counts the first try as well: with a value of 3, failures 1 and 2 post
        // the write again and failure 3 gives up. The failures are counted on the head op and
        // cover everything it carries.
        if (++op->failures < DK_FM_ATTEMPTS) {
            int rc = post_head_write(f, op);
            if (rc == 0) {
                f->write_busy = 1;
                return;
            }
            result = rc;
        }
        fail_plain_batch(f, result);
        return;
    }
    // Every write the operation carried leaves the queue before the first
    // batch is reported: a callback may queue, write or close again.
    DK_FM_PLAIN_OP* done[ZS_FILE_MAX_PARTS];
    const uint32_t count = op->gathered + 1;
    for (uint32_t i = 0; i < count; ++i) {
        done[i] = static_cast<DK_FM_PLAIN_OP*>(head_data(&f->plain_writes));
        pop_head(&f->plain_writes);
    }
    for (uint32_t i = 0; i < count; ++i) {
        // The bytes of a batch are returned before its callback runs, so the callback must not
        // read the records' buffers.
        release_op_data(done[i]);
        if (done[i]->last_of_batch) finish_batch(f, done[i]->request, 0);
        free_plain_op(done[i]);
    }
}

void plain_read_done(DK_FM_FILE* f, const zs_device_op* dop, int result) {
    f->read_busy = 0;
    DK_FM_PLAIN_OP* op = static_cast<DK_FM_PLAIN_OP*>(head_data(&f->plain_reads));
    result = rw_result(dop, result);
    if (result != 0) {
        ++f->failed_attempts;
        if (++op->failures < DK_FM_ATTEMPTS) {
            int rc = post_rw(f, ZS_OP_READ_FILE, op->record->buffer, op->record->data_length,
                             zs_units_to_bytes(op->record->range.index), plain_timeout());
            if (rc == 0) {
                f->read_busy = 1;
                return;
            }
            result = rc;
        }
    }
    pop_head(&f->plain_reads);
    // The byte count comes from the operation itself and is passed on only for a success; a failed
    // read reports 0 bytes.
    finish_read(f, op->request, result, result == 0 ? rw_done(dop) : 0);
    free_plain_op(op);
}

// Marks queued (not in-flight) operations cancelled.
void cancel_queued(zs_list* q, bool in_flight, bool plain, bool writes_only_data) {
    // Only sets marks. The pumps later take the marked ops off in queue order and run the
    // callbacks, so no callback runs while this loop walks the list.
    zs_list_node* n = q->head.next;
    if (in_flight && n != &q->head) {
        // The write in flight and those it carries go on.
        uint32_t carried = plain ? static_cast<DK_FM_PLAIN_OP*>(n->data)->gathered : 0;
        // With gathered at 2, this first step passes the head and the loop passes two more, so
        // marking starts at the fourth op. Marking a carried write would report it cancelled while
        // its bytes are being written.
        for (n = n->next; carried > 0 && n != &q->head; --carried) n = n->next;
    }
    for (; n != &q->head; n = n->next) {
        if (plain) {
            DK_FM_PLAIN_OP* op = static_cast<DK_FM_PLAIN_OP*>(n->data);
            // Resize ops share the write queue but have no request, which completing a cancelled
            // write needs, so they must stay unmarked. They end through start_resize with their
            // own callback.
            if (writes_only_data && op->operation != DK_FM_OP_WRITE) continue;
            op->cancelled = 1;
        } else {
            static_cast<DK_BLOCK_OP*>(n->data)->cancelled = 1;
        }
    }
}

// ---- block slots ------------------------------------------------------------

// Cuts the record's bytes into one op per hash block they touch, appended to out.
int cut_record(DK_FM_FILE* f, DK_RANGE_DATA_BUFFER* record, int16_t kind, DK_FM_REQUEST* req, zs_list* out) {
    // With 256 KiB blocks, a record of 32 KiB starting at 240 KiB gives two ops: block 0 at offset
    // 240 KiB and block 1 at offset 0, 16 KiB each. slot_size must not be 0, which the callers
    // check. After an error the ops made so far are left in out for the caller to free.
    const uint64_t start = zs_units_to_bytes(record->range.index);
    const uint64_t end = start + record->data_length;
    uint64_t pos = start;
    // The body runs at least once, so even a record without bytes gets an op. That op is needed to
    // release the record's buffer and to carry the notify mark.
    do {
        const uint64_t block = pos / f->slot_size;
        const uint64_t block_end = (block + 1) * f->slot_size;
        const uint64_t stop = end < block_end ? end : block_end;
        DK_BLOCK_OP* op = nullptr;
        int rc = dk_file_manager_alloc_block_op(&op);
        if (rc != 0) return rc;
        // A block number beyond 32 bits is pinned to the largest value instead of wrapping round
        // to a low block that exists. No table is that large, so post_slot_op then rejects the op.
        op->block_index = block > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(block);
        op->offset = static_cast<uint32_t>(pos - block * f->slot_size);
        op->length = static_cast<uint32_t>(stop - pos);
        op->request = req;
        op->record = record;
        // Points into the record's buffer without a copy, so the buffer must live until the op
        // marked last_of_record has finished.
        op->data = record->buffer ? record->buffer + (pos - start) : nullptr;
        op->kind = kind;
        op->last_of_record = stop >= end ? 1 : 0;
        if ((rc = zs_list_push(out, op)) != 0) {
            dk_file_manager_free_block_op(op);
            return rc;
        }
        pos = stop;
    } while (pos < end);
    return 0;
}

void free_op_list(zs_list* list) {
    void* p = nullptr;
    while (list->size && zs_list_pop(list, &p) == 0 && p) dk_file_manager_free_block_op(static_cast<DK_BLOCK_OP*>(p));
}

// Length of an op inside the file: the last block is short.
uint32_t op_length(const DK_FM_FILE* f, const DK_BLOCK_OP* op) {
    // With a last block of 1000 bytes, an op at offset 900 with length 300 is cut to 100 bytes,
    // and one at offset 1000 gives 0. Ops in other blocks keep their length.
    if (op->block_index + 1 != f->slot_count) return op->length;
    if (op->offset >= f->last_block_len) return 0;
    uint32_t room = f->last_block_len - op->offset;
    return op->length < room ? op->length : room;
}

// The place in the file depends on the slot, not on the block number: slot 2 with 65536-byte slots
// and offset 100 gives 131172. The cast keeps the product from wrapping at 32 bits.
uint64_t slot_offset(const DK_FM_FILE* f, uint32_t slot, uint32_t offset) {
    return static_cast<uint64_t>(slot) * f->slot_size + offset;
}

// Removes the head write op with its result.
void finish_slot_write(DK_FM_FILE* f, int result) {
    DK_BLOCK_OP* op = static_cast<DK_BLOCK_OP*>(head_data(&f->write_ops));
    pop_head(&f->write_ops);
    DK_FM_REQUEST* req = op->request;
    // The first error is kept and the other ops of the batch still run. finish_batch gets 0 below
    // and takes this error from the request.
    if (result != 0 && req->error == 0) req->error = result;
    if (op->last_of_record) release_buffer(op->record);
    if (op->notify) finish_batch(f, req, 0);
    dk_file_manager_free_block_op(op);
}

void finish_slot_read(DK_FM_FILE* f, int result) {
    DK_BLOCK_OP* op = static_cast<DK_BLOCK_OP*>(head_data(&f->read_ops));
    pop_head(&f->read_ops);
    DK_FM_REQUEST* req = op->request;
    if (result != 0 && req->error == 0) req->error = result;
    if (op->notify) {
        // A stored error comes first. Without one, a read that completes while the file is closing
        // counts as cancelled.
        int code = req->error ? req->error : (f->closing ? DK_FM_ERR_READ_CANCELLED : 0);
        finish_read(f, req, code, req->record->data_length);
    }
    dk_file_manager_free_block_op(op);
}

int post_slot_op(DK_FM_FILE* f, DK_BLOCK_OP* op, bool write) {
    uint32_t slot = 0;
    if (dk_file_manager_find_slot(f->slot_table, op->block_index, &slot) != 1) {
        if (!write) return DK_FM_ERR_CLOSING;
        if (op->block_index >= f->slot_count) return DK_FM_ERR_SLOT_FULL;
        // Slots are handed out from 0 upwards without gaps: writing block 7 and then block 3 puts
        // 7 in slot 0 and 3 in slot 1. The assignment stays even if the write fails, so a retry or
        // a later write of the block finds the same slot.
        slot = f->slot_table->used;
        int rc = dk_file_manager_assign_slot(f->slot_table, slot, op->block_index);
        if (rc != 0) return rc;
    }
    const uint32_t length = op_length(f, op);
    if (length == 0) return -1;  // nothing of the file in it
    return post_rw(f, write ? ZS_OP_WRITE_FILE : ZS_OP_READ_FILE, op->data, length, slot_offset(f, slot, op->offset),
                   DK_FM_SLOT_TIMEOUT_MS);
}

void pump_slot_writes(DK_FM_FILE* f) {
    while (!f->write_pump && !f->open_pending) {
        DK_BLOCK_OP* op = static_cast<DK_BLOCK_OP*>(head_data(&f->write_ops));
        if (!op) return;
        if (op->cancelled) {
            finish_slot_write(f, DK_FM_ERR_WRITE_CANCELLED);
            continue;
        }
        int rc = post_slot_op(f, op, true);
        if (rc == 0) {
            f->write_pump = 1;
            return;
        }
        // The -1 means that nothing of the op lies inside the file. It counts as success, so an op
        // past the end neither fails its batch nor blocks the queue.
        finish_slot_write(f, rc == -1 ? 0 : rc);
    }
}

void pump_slot_reads(DK_FM_FILE* f) {
    while (!f->read_pump && !f->open_pending) {
        DK_BLOCK_OP* op = static_cast<DK_BLOCK_OP*>(head_data(&f->read_ops));
        if (!op) return;
        if (op->cancelled) {
            finish_slot_read(f, DK_FM_ERR_READ_CANCELLED);
            continue;
        }
        int rc = post_slot_op(f, op, false);
        if (rc == 0) {
            f->read_pump = 1;
            return;
        }
        finish_slot_read(f, rc == -1 ? 0 : rc);
    }
}

void slot_done(DK_FM_FILE* f, const zs_device_op* dop, int result, bool write) {
    zs_list* q = write ? &f->write_ops : &f->read_ops;
    (write ? f->write_pump : f->read_pump) = 0;
    DK_BLOCK_OP* op = static_cast<DK_BLOCK_OP*>(head_data(q));
    result = rw_result(dop, result);
    if (result != 0) {
        ++f->failed_attempts;
        // A retry goes through post_slot_op again, which finds the slot assigned by the first
        // attempt. When the retry has nothing to transfer (-1), the error of the failed attempt
        // stands.
        if (++op->retries < DK_FM_ATTEMPTS && result != kErrNoSpace && !op->cancelled) {
            int rc = post_slot_op(f, op, write);
            if (rc == 0) {
                (write ? f->write_pump : f->read_pump) = 1;
                return;
            }
            if (rc != -1) result = rc;
        }
    }
    if (write) finish_slot_write(f, result);
    else finish_slot_read(f, result);
}

// ---- completions --------------------------------------------------------------

int on_open_done(zs_device_op* op, int result, int, uint32_t, uint32_t) {
    DK_FM_FILE* f = static_cast<DK_FM_FILE*>(op->user_data);
    // Cleared before anything else so that the pumps started below, or by a callback, can post the
    // operations that waited for the open.
    f->open_pending = 0;
    const int fd = static_cast<int>(op->device_id);
    if (result == 0 && valid_fd(fd)) {
        f->fd = fd;
        f->opened = 1;
    } else {
        // A timed-out or cancelled open may still have opened the file.
        if (valid_fd(fd)) zs_close_file(fd);
        f->fd = -1;
        f->opened = 0;
        // Success without a usable descriptor is turned into an error, so the owner is not told
        // that the file is open.
        if (result == 0) result = ZS_ERR_BAD_ARGUMENT;
    }
    // A close requested during the open overrides the result, even a good one. The descriptor is
    // still stored above, because close_proceed needs it to close the file.
    const int code = f->closing ? DK_FM_ERR_CLOSED_MEANWHILE : result;
    if (DK_FM_PLAIN_OP* resize = f->resize_op) {
        f->resize_op = nullptr;
        // The flags are cleared and the op is unlinked before the callback, so that the callback
        // sees a file ready for work and may queue on it.
        f->write_busy = 0;
        f->resizing = 0;
        pop_head(&f->plain_writes);
        if (resize->on_resize) resize->on_resize(f, resize->owner, code);
        free_plain_op(resize);
    } else if (f->on_open) {
        f->on_open(f, f->owner, code);
    }
    run_pumps(f);
    return 0;
}

int on_rw_done(zs_device_op* op, int result, int, uint32_t, uint32_t) {
    DK_FM_FILE* f = static_cast<DK_FM_FILE*>(op->user_data);
    // Reads and writes share this completion, and the operation type tells which queue's head has
    // finished. The handlers clear the busy flag and finish or repost; the pumps then start what
    // follows.
    const bool write = op->operation_type == ZS_OP_WRITE_FILE;
    if (f->mode == DK_FM_MODE_PLAIN) {
        if (write) plain_write_done(f, op, result);
        else plain_read_done(f, op, result);
    } else {
        slot_done(f, op, result, write);
    }
    run_pumps(f);
    return 0;
}

int on_close_done(zs_device_op* op, int result, int, uint32_t, uint32_t) {
    DK_FM_FILE* f = static_cast<DK_FM_FILE*>(op->user_data);
    // Without a descriptor a plain message stands in for the close; it is
    // delivered as a time-out on the next pass.
    if (op->operation_type == ZS_OP_NONE) result = 0;
    f->fd = -1;
    f->opened = 0;
    DK_FM_CLOSE_REQUEST* req = f->close_request;
    // Callback first, then the request, then the file: the owner may still look at f inside the
    // callback, but the pointer is dead once it returns. For this reason the pumps are not run
    // here.
    f->close_request = nullptr;
    if (req && req->callback) req->callback(f, req->owner, result);
    if (req) pool_free(g_close_pool, req);
    free_file(f);
    return 0;
}

void close_proceed(DK_FM_FILE* f) {
    if (!f->closing || f->close_posted) return;
    // The close waits until each queued op is completed and no transfer is in flight. Closing
    // earlier would take the descriptor away from a running operation or free a file that a
    // completion still points to.
    if (f->plain_writes.size || f->plain_reads.size || f->write_ops.size || f->read_ops.size) return;
    if (f->write_busy || f->read_busy || f->write_pump || f->read_pump) return;
    // Returning loses nothing: on_open_done runs the pumps when the open ends, and they lead back
    // here with open_pending cleared.
    if (f->open_pending) {
        // Plain mode gives up a pending open; block slots wait for it.
        if (f->mode == DK_FM_MODE_PLAIN) zs_cancel_message(f->open_msg);
        return;
    }
    zs_device_op op{};
    op.posting_mark = ZS_POSTING_MARK;
    op.user_data = f;
    uint32_t timeout = 0;
    if (valid_fd(f->fd)) {
        op.device_id = static_cast<uint32_t>(f->fd);
        op.device_type = ZS_DEVICE_FILE;
        op.operation_type = ZS_OP_CLOSE_FILE;
        timeout = f->mode == DK_FM_MODE_PLAIN ? g_settings.close_timeout : static_cast<uint32_t>(DK_FM_SLOT_TIMEOUT_MS);
    }
    // Set before posting so that another pass through the pumps does not post a second close.
    f->close_posted = 1;
    int rc = zs_post_device_op(&op, on_close_done, 1, timeout, nullptr);
    if (rc != 0) {
        // Nothing will call back: report the failure now.
        if (valid_fd(f->fd)) zs_close_file(f->fd);
        zs_device_op failed{};
        // The type must be a real close: on_close_done turns the result of a ZS_OP_NONE message
        // into 0, which would hide rc. The call frees f, so nothing may use it after this.
        failed.operation_type = ZS_OP_CLOSE_FILE;
        failed.user_data = f;
        on_close_done(&failed, rc, 0, 0, 0);
    }
}

}  // namespace

// ---- module -----------------------------------------------------------------

int dk_file_manager_read_settings() {
    // The values are read when an operation is posted or merged, so a new value applies to the
    // next one and not to those already in flight.
    g_settings.open_timeout = read_setting("file_manager.open_file_timeout", 0xFFFFFFFFu);
    g_settings.rw_timeout = read_setting("file_manager.rw_file_timeout", 15000);
    g_settings.close_timeout = read_setting("file_manager.close_file_timeout", 5000);
    g_settings.max_merge_units = read_setting("file_manager.max_merge_range_num", 8);
    return 0;
}

int dk_file_manager_init() {
    struct {
        zs_slab** slab;
        uint32_t size, count;
    } pools[] = {
        {&g_file_pool, sizeof(DK_FM_FILE), 8},         {&g_block_op_pool, sizeof(DK_BLOCK_OP), 20},
        {&g_plain_op_pool, sizeof(DK_FM_PLAIN_OP), 32}, {&g_request_pool, sizeof(DK_FM_REQUEST), 32},
        {&g_close_pool, sizeof(DK_FM_CLOSE_REQUEST), 8},
    };
    for (auto& p : pools) {
        // A pool that exists is kept, so calling init again makes only the missing ones. If one
        // cannot be created, uninit destroys them all, including those from an earlier call.
        if (*p.slab) continue;
        int rc = zs_create_slab(p.size, p.count, 0, p.slab);
        if (rc != 0) {
            dk_file_manager_uninit();
            return rc;
        }
    }
    g_merge_memory = 0;
    return dk_file_manager_read_settings();
}

int dk_file_manager_uninit() {
    // Setting the pointers to null makes a repeated call harmless and sends later allocations to
    // the general allocator. Files and ops from the pools must be back before this, because their
    // memory goes with the slab.
    zs_slab** pools[] = {&g_file_pool, &g_block_op_pool, &g_plain_op_pool, &g_request_pool, &g_close_pool};
    for (zs_slab** p : pools) {
        if (*p) zs_destroy_slab(*p);
        *p = nullptr;
    }
    return 0;
}

uint32_t dk_file_manager_merge_memory() { return g_merge_memory; }

// Returning 0 means that the open was posted; whether it worked comes through the callback. When
// an error is returned, the file is freed, out_file is left unset and the callback is not called.
int dk_file_manager_open(const char* name, const char* dir, uint64_t file_size, void* owner,
                         dk_fm_open_callback callback, DK_FM_FILE** out_file, uint32_t mode) {
    if (!name || !name[0] || !dir || !dir[0] || !owner || !callback || !out_file || mode > 1)
        return ZS_ERR_BAD_ARGUMENT;
    const size_t name_len = std::strlen(name), dir_len = std::strlen(dir);
    // Each part needs room for its terminating zero in its own array, and the sum must stay below
    // ZS_MAX_PATH. This is what lets build_path succeed later with a buffer of that size.
    if (name_len >= sizeof(DK_FM_FILE::name) || dir_len >= sizeof(DK_FM_FILE::dir) || name_len + dir_len >= ZS_MAX_PATH)
        return ZS_ERR_BAD_ARGUMENT;
    void* p = nullptr;
    int rc = pool_alloc(g_file_pool, sizeof(DK_FM_FILE), &p);
    if (rc != 0) return rc;
    DK_FM_FILE* f = static_cast<DK_FM_FILE*>(p);
    std::memcpy(f->name, name, name_len + 1);
    std::memcpy(f->dir, dir, dir_len + 1);
    f->name_len = static_cast<uint32_t>(name_len);
    f->dir_len = static_cast<uint32_t>(dir_len);
    f->fd = -1;
    f->mode = mode;
    f->owner = owner;
    f->on_open = callback;
    f->slot_table = &f->own_slots;
    zs_list_init(&f->read_ops);
    zs_list_init(&f->write_ops);
    zs_list_init(&f->plain_reads);
    zs_list_init(&f->plain_writes);
    if (mode == DK_FM_MODE_PLAIN) {
        f->file_size = file_size;
        rc = post_open(f, file_size, g_settings.open_timeout);
    } else {
        // Slots are not known yet: nothing to grow the file to.
        rc = post_open(f, f->slot_size, DK_FM_SLOT_TIMEOUT_MS);
    }
    if (rc != 0) {
        free_file(f);
        return rc;
    }
    *out_file = f;
    return 0;
}

int dk_file_manager_is_opened(const DK_FM_FILE* f) { return f && f->opened ? 1 : 0; }

// A plain file just notes the size; dk_file_manager_resize is what changes it on disk. A
// block-slot file must pass through here before it is read or written, since slot_size 0 makes
// those calls fail.
int dk_file_manager_set_size(DK_FM_FILE* f, uint64_t file_size, uint32_t block_size) {
    if (!f) return ZS_ERR_BAD_ARGUMENT;
    if (f->mode == DK_FM_MODE_PLAIN) {
        f->file_size = file_size;
        return 0;
    }
    if (block_size == 0) return ZS_ERR_BAD_ARGUMENT;
    if (f->slot_size == block_size && f->file_size == file_size) return 0;
    // Rounds up: 1000 bytes in blocks of 256 give (1000 + 255) / 256 = 4 blocks, the last holding
    // 1000 - 768 = 232 bytes. A file of 1024 bytes also gives 4, with a full last block of 256. An
    // empty file has no blocks and a null entry array.
    const uint64_t count64 = (file_size + block_size - 1) / block_size;
    // Keeps the byte size of the entry array within the 32 bits that the allocation below is
    // given.
    if (count64 > UINT32_MAX / sizeof(DK_SLOT_ENTRY)) return ZS_ERR_NO_MEMORY;
    const uint32_t count = static_cast<uint32_t>(count64);
    DK_SLOT_TABLE* t = f->slot_table;
    const bool first = f->slot_size == 0;
    // A table already sized for this file when the slots are first set came
    // from the block map; one of the same block size still describes the file.
    const bool keep = t->count == count && t->entries && (first || f->slot_size == block_size);
    if (!keep) {
        // The new array is obtained before the old one is freed, so running out of memory leaves
        // the file and its table as they were. Replacing the table forgets which block lies in
        // which slot.
        void* entries = nullptr;
        if (count != 0) {
            int rc = zs_malloc(count * static_cast<uint32_t>(sizeof(DK_SLOT_ENTRY)), &entries);
            if (rc != 0) return rc;
            std::memset(entries, 0, count * sizeof(DK_SLOT_ENTRY));
        }
        free_table(t);
        t->count = count;
        t->entries = static_cast<DK_SLOT_ENTRY*>(entries);
        t->reserved1 = UINT32_MAX;
        t->reserved2 = UINT32_MAX;
    }
    f->slot_size = block_size;
    f->file_size = file_size;
    f->slot_count = count;
    f->last_block_len = count ? static_cast<uint32_t>(file_size - static_cast<uint64_t>(block_size) * (count - 1)) : 0;
    return 0;
}

// The callback is used only when an op is queued. An unchanged size or a block-slot file returns 0
// without calling it, so callers must not wait for it in those cases.
int dk_file_manager_resize(DK_FM_FILE* f, uint64_t new_size, void* owner, dk_fm_open_callback callback) {
    if (!f) return ZS_ERR_BAD_ARGUMENT;
    if (f->mode != DK_FM_MODE_PLAIN) return 0;
    if (f->closing) return DK_FM_ERR_CLOSING;
    if (new_size == f->file_size && !f->resizing) return 0;
    void* p = nullptr;
    int rc = pool_alloc(g_plain_op_pool, sizeof(DK_FM_PLAIN_OP), &p);
    if (rc != 0) return rc;
    DK_FM_PLAIN_OP* op = static_cast<DK_FM_PLAIN_OP*>(p);
    op->operation = DK_FM_OP_OPEN;
    op->on_resize = callback;
    op->owner = owner;
    if ((rc = zs_list_push(&f->plain_writes, op)) != 0) {
        free_plain_op(op);
        return rc;
    }
    // One value per file, read when the resize starts: if a second resize is queued while the
    // first still waits, both use the later size.
    f->new_size = new_size;
    // Queued data is dropped because it was meant for the old size, while operations in flight run
    // to their end. The resize op was pushed before this and is skipped by the marking.
    cancel_queued(&f->plain_writes, f->write_busy != 0, true, true);
    cancel_queued(&f->plain_reads, f->read_busy != 0, true, false);
    f->resizing = 1;
    run_pumps(f);
    return 0;
}

// On success the records and their buffers pass to the batch and the caller's list is emptied. On
// failure nothing was queued, the list and buffers stay with the caller and no callback comes. An
// empty list returns 0, also without a callback.
int dk_file_manager_write(DK_FM_FILE* f, zs_list* list, dk_fm_write_callback callback, void* user_data) {
    if (!f || !list) return ZS_ERR_BAD_ARGUMENT;
    if (f->closing) return DK_FM_ERR_CLOSING;
    if (f->mode != DK_FM_MODE_PLAIN && f->slot_size == 0) return DK_FM_ERR_CLOSING;
    if (list->size == 0) return 0;
    DK_FM_REQUEST* req = nullptr;
    int rc = alloc_request(&req);
    if (rc != 0) return rc;
    req->on_write = callback;
    req->user_data = user_data;
    // The ops are collected aside and joined to the queue in one go, so a failure half way leaves
    // no part of a batch behind. It also keeps the ops of a batch next to each other, which
    // merging, gathering and failing a batch rely on.
    zs_list ops;
    zs_list_init(&ops);
    for (zs_list_node* n = list->head.next; n != &list->head && rc == 0; n = n->next) {
        DK_RANGE_DATA_BUFFER* record = static_cast<DK_RANGE_DATA_BUFFER*>(n->data);
        if (f->mode == DK_FM_MODE_PLAIN) {
            void* p = nullptr;
            if ((rc = pool_alloc(g_plain_op_pool, sizeof(DK_FM_PLAIN_OP), &p)) != 0) break;
            DK_FM_PLAIN_OP* op = static_cast<DK_FM_PLAIN_OP*>(p);
            op->record = record;
            op->request = req;
            op->operation = DK_FM_OP_WRITE;
            op->last_of_batch = n->next == &list->head ? 1 : 0;
            if ((rc = zs_list_push(&ops, op)) != 0) free_plain_op(op);
        } else {
            rc = cut_record(f, record, DK_BLOCK_OP_WRITE, req, &ops);
        }
    }
    if (rc != 0) {
        void* p = nullptr;
        while (ops.size && zs_list_pop(&ops, &p) == 0 && p) {
            if (f->mode == DK_FM_MODE_PLAIN) free_plain_op(static_cast<DK_FM_PLAIN_OP*>(p));
            else dk_file_manager_free_block_op(static_cast<DK_BLOCK_OP*>(p));
        }
        free_request(req);
        return rc;
    }
    zs_list_cat_and_clear(&req->records, list);
    if (f->mode == DK_FM_MODE_PLAIN) {
        zs_list_cat_and_clear(&f->plain_writes, &ops);
    } else {
        // cut_record makes at least one op per record and the list was not empty, so there is a
        // last op to mark. It finishes after the others of the batch and triggers the single
        // callback.
        static_cast<DK_BLOCK_OP*>(ops.head.prev->data)->notify = 1;
        zs_list_cat_and_clear(&f->write_ops, &ops);
    }
    run_pumps(f);
    return 0;
}

// The record and its buffer must stay valid until the callback has run, since the data is read
// straight into it. When an error is returned nothing was queued and the callback is not called.
int dk_file_manager_read(DK_FM_FILE* f, DK_RANGE_DATA_BUFFER* record, dk_fm_read_callback callback, void* user_data) {
    if (!f || !record) return ZS_ERR_BAD_ARGUMENT;
    if (f->closing) return DK_FM_ERR_CLOSING;
    if (f->mode != DK_FM_MODE_PLAIN && f->slot_size == 0) return DK_FM_ERR_CLOSING;
    DK_FM_REQUEST* req = nullptr;
    int rc = alloc_request(&req);
    if (rc != 0) return rc;
    req->record = record;
    req->on_read = callback;
    req->user_data = user_data;
    if (f->mode == DK_FM_MODE_PLAIN) {
        void* p = nullptr;
        if ((rc = pool_alloc(g_plain_op_pool, sizeof(DK_FM_PLAIN_OP), &p)) == 0) {
            DK_FM_PLAIN_OP* op = static_cast<DK_FM_PLAIN_OP*>(p);
            op->record = record;
            op->request = req;
            op->operation = DK_FM_OP_READ;
            if ((rc = zs_list_push(&f->plain_reads, op)) != 0) free_plain_op(op);
        }
    } else {
        zs_list ops;
        zs_list_init(&ops);
        if ((rc = cut_record(f, record, DK_BLOCK_OP_READ, req, &ops)) != 0) {
            free_op_list(&ops);
        } else {
            static_cast<DK_BLOCK_OP*>(ops.head.prev->data)->notify = 1;
            zs_list_cat_and_clear(&f->read_ops, &ops);
        }
    }
    if (rc != 0) {
        free_request(req);
        return rc;
    }
    run_pumps(f);
    return 0;
}

// Opens a descriptor of its own and reads at once, past the queues and flags, so the asynchronous
// open need not have finished. Writes that are still queued are not seen.
int dk_file_manager_sync_read(DK_FM_FILE* f, DK_RANGE_DATA_BUFFER* record) {
    if (!f || !record || !record->buffer) return ZS_ERR_BAD_ARGUMENT;
    if (f->mode != DK_FM_MODE_PLAIN && f->slot_size == 0) return DK_FM_ERR_CLOSING;
    char path[ZS_MAX_PATH];
    if (!build_path(f, path, sizeof(path))) return ZS_ERR_BAD_ARGUMENT;
    int fd = -1;
    int rc = zs_open_file(path, ZS_OPEN_READ, &fd);
    if (rc != 0) return rc;
    const uint64_t start = zs_units_to_bytes(record->range.index);
    if (f->mode == DK_FM_MODE_PLAIN) {
        uint32_t got = 0;
        rc = zs_pread(fd, record->buffer, record->data_length, start, &got);
        if (rc == 0 && got < record->data_length) rc = DK_FM_ERR_SHORT_IO;
    } else {
        const uint64_t end = start + record->data_length;
        for (uint64_t pos = start; rc == 0 && pos < end;) {
            const uint64_t block = pos / f->slot_size;
            const uint64_t block_end = (block + 1) * f->slot_size;
            const uint32_t len = static_cast<uint32_t>((end < block_end ? end : block_end) - pos);
            const uint32_t offset = static_cast<uint32_t>(pos - block * f->slot_size);
            uint32_t slot = 0;
            // The range check comes before the cast, so a block number above 32 bits is refused
            // instead of being cut to a low one. A block that was never written has no slot and
            // ends the read with an error.
            if (block >= f->slot_count ||
                dk_file_manager_find_slot(f->slot_table, static_cast<uint32_t>(block), &slot) != 1) {
                rc = DK_FM_ERR_CLOSING;
                break;
            }
            uint32_t got = 0;
            // pos - start is the place in the buffer and slot_offset the place in the file. The
            // two drift apart because neighbouring blocks can lie in distant slots, which is why
            // each block needs its own read.
            rc = zs_pread(fd, record->buffer + (pos - start), len, slot_offset(f, slot, offset), &got);
            if (rc == 0 && got < len) rc = DK_FM_ERR_SHORT_IO;
            pos += len;
        }
    }
    zs_close_file(fd);
    return rc;
}

// After a successful call f stays alive until the callback, which may already have run when this
// returns. A second close gets DK_FM_ERR_CLOSING and its callback is not kept.
int dk_file_manager_close(DK_FM_FILE* f, dk_fm_open_callback callback, void* owner) {
    if (!f) return ZS_ERR_BAD_ARGUMENT;
    if (f->closing) return DK_FM_ERR_CLOSING;
    void* p = nullptr;
    int rc = pool_alloc(g_close_pool, sizeof(DK_FM_CLOSE_REQUEST), &p);
    if (rc != 0) return rc;
    DK_FM_CLOSE_REQUEST* req = static_cast<DK_FM_CLOSE_REQUEST*>(p);
    req->file = f;
    req->owner = owner;
    req->callback = callback;
    f->close_request = req;
    f->closing = 1;
    // Up to and including the limit, queued writes are still carried out before the close; above
    // it they are marked cancelled. Queued reads are dropped at any size.
    const bool drop_writes = f->file_size > DK_FM_CANCEL_WRITES_ABOVE;
    if (f->mode == DK_FM_MODE_PLAIN) {
        if (drop_writes) cancel_queued(&f->plain_writes, f->write_busy != 0, true, true);
        cancel_queued(&f->plain_reads, f->read_busy != 0, true, false);
    } else {
        if (drop_writes) cancel_queued(&f->write_ops, f->write_pump != 0, false, false);
        cancel_queued(&f->read_ops, f->read_pump != 0, false, false);
    }
    run_pumps(f);
    return 0;
}

// ---- slot table ---------------------------------------------------------------

void dk_file_manager_attach_slot_table(DK_FM_FILE* f, DK_SLOT_TABLE* table) {
    if (!f) return;
    f->slot_table = table ? table : &f->own_slots;
}

DK_SLOT_TABLE* dk_file_manager_get_slot_table(DK_FM_FILE* f) {
    return f && f->mode != DK_FM_MODE_PLAIN ? f->slot_table : nullptr;
}

int dk_file_manager_write_slot_table(DK_FM_FILE* f, DK_BLOCK_MAP* map) {
    if (!f || !map) return ZS_ERR_BAD_ARGUMENT;
    if (f->mode == DK_FM_MODE_PLAIN) return 0;
    if (f->slot_table->used > f->slot_table->count) return DK_BLOCK_MAP_ERR_SLOTS;
    // Copies the struct and not the array, so the map and the file then point to the same entries,
    // and only one of them may free them.
    map->slots = *f->slot_table;
    return 0;
}

int dk_file_manager_read_slot_table(DK_FM_FILE* f, DK_SLOT_TABLE* loaded) {
    if (!f || !loaded) return ZS_ERR_BAD_ARGUMENT;
    if (f->mode == DK_FM_MODE_PLAIN) return 0;
    char path[ZS_MAX_PATH];
    uint64_t actual = 0;
    // A file that cannot be found or queried counts as 0 bytes long, and the check then decides
    // whether the table can belong to such a file. The check also uses the slot count and sizes,
    // so dk_file_manager_set_size has to come first.
    if (!build_path(f, path, sizeof(path)) || zs_get_file_stat(path, &actual, nullptr) != 0) actual = 0;
    if (dk_slot_table_check(loaded, f->slot_count, f->slot_size, f->file_size, actual) != 0)
        return DK_BLOCK_MAP_ERR_SLOTS;
    // When the loaded table is the attached one it is already in place, and freeing it would
    // destroy it. Otherwise the entries change owner, and loaded is cleared so that they are not
    // freed twice.
    if (loaded != f->slot_table) {
        free_table(f->slot_table);
        *f->slot_table = *loaded;
        std::memset(loaded, 0, sizeof(*loaded));
    }
    return 0;
}

int dk_file_manager_find_slot(const DK_SLOT_TABLE* t, uint32_t block, uint32_t* out_slot) {
    if (!t || !t->entries) return 0;
    // Limits the scan to the array even if a loaded table claims more used slots than it has. Only
    // the first used slots are searched, which works because slots are filled from 0 without gaps.
    const uint32_t used = t->used < t->count ? t->used : t->count;
    for (uint32_t s = 0; s < used; ++s) {
        if (t->entries[s].used == 1 && t->entries[s].block_index == block) {
            if (out_slot) *out_slot = s;
            return 1;
        }
    }
    return 0;
}

// The caller has to pass t->used as the slot, as post_slot_op does. Putting a block in slot 5 of
// an empty table would set used to 1, and dk_file_manager_find_slot would then look at slot 0
// only.
int dk_file_manager_assign_slot(DK_SLOT_TABLE* t, uint32_t slot, uint32_t block) {
    if (!t || !t->entries || slot >= t->count || t->used >= t->count) return DK_FM_ERR_SLOT_FULL;
    // A block may have one slot at most; with two, the lookup would return the lower one and the
    // other would be wasted.
    if (dk_file_manager_find_slot(t, block, nullptr) == 1) return DK_FM_ERR_SLOT_FULL;
    t->entries[slot].block_index = block;
    t->entries[slot].used = 1;
    ++t->used;
    return 0;
}

int dk_file_manager_alloc_block_op(DK_BLOCK_OP** out_op) {
    if (!out_op) return ZS_ERR_BAD_ARGUMENT;
    void* p = nullptr;
    int rc = pool_alloc(g_block_op_pool, sizeof(DK_BLOCK_OP), &p);
    if (rc != 0) return rc;
    *out_op = static_cast<DK_BLOCK_OP*>(p);
    return 0;
}

// Frees the op alone. Its data pointer refers to the record's buffer, and its request is shared
// with the other ops of the batch, so neither is touched.
int dk_file_manager_free_block_op(DK_BLOCK_OP* op) {
    if (op) pool_free(g_block_op_pool, op);
    return 0;
}
