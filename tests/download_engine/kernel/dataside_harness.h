// Test harness of the kernel's data side: a kernel loop of posted callbacks,
// an in-memory-scheduled file manager double that writes a real data file
// (plain or block slots), fake resources, and a pipe feeder that delivers a
// file in random order, in overlapping pieces and with duplicates.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "kernel/data/dk_data_manager.h"
#include "kernel/data/dk_file_manager.h"
#include "platform/zs_range.h"

namespace dataside {

inline uint32_t unit() { return zs_get_data_unit_size(); }

// The same content as data/make_dataside_ids.py.
inline std::vector<uint8_t> make_content(uint64_t size, uint64_t seed) {
    // Byte i depends only on i and seed, so a test can rebuild any part of the file. With seed 0,
    // byte 0 is 0x00 and byte 1 is 0xBB (2654435761 >> 13 = 324027, low byte 187). The seed is
    // added before the shift, so seeds that differ by far less than 8192 give largely the same
    // bytes.
    std::vector<uint8_t> out(size);
    for (uint64_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(((i * 2654435761ull + seed) >> 13) & 0xFF);
    return out;
}

struct Loop {
    std::deque<std::function<void()>> queue;
    bool run_one() {
        if (queue.empty()) return false;
        // The callback leaves the queue before it is called, so one that steps the loop itself
        // does not run again.
        auto fn = std::move(queue.front());
        queue.pop_front();
        fn();
        return true;
    }
    // Also runs what the callbacks queue meanwhile; the limit stops a callback that keeps posting
    // itself.
    void run_all(size_t limit = 1000000) {
        while (limit-- && run_one()) {}
    }
};

inline Loop& loop() {
    static Loop l;
    return l;
}

}  // namespace dataside

// Stands behind the opaque DK_FM_FILE handle. Mode 0 is a plain file, mode 1 stores blocks in
// slots, in order of first write.
struct DK_FM_FILE_FAKE {
    std::string path;
    int fd = -1;
    uint32_t mode = 0;
    uint64_t size = 0;
    uint32_t block_size = 0;
    bool closing = false;
};

namespace dataside {

struct FakeFm {
    // Keyed by path, not by handle, so the layout outlives fm_close, and read_back can resolve it
    // afterwards.
    std::map<std::string, std::map<uint32_t, uint32_t>> slot_maps;  // path → block → slot
    int writes = 0;
    int reads = 0;
    int resizes = 0;
};

inline FakeFm& fm() {
    static FakeFm f;
    return f;
}

inline DK_FM_FILE_FAKE* fake(DK_FM_FILE* f) { return reinterpret_cast<DK_FM_FILE_FAKE*>(f); }

// File offset of byte position pos (block slots: assigns a slot on first use).
inline uint64_t place(DK_FM_FILE_FAKE* f, uint64_t pos, bool assign) {
    if (f->mode == 0) return pos;
    uint32_t block = static_cast<uint32_t>(pos / f->block_size);
    auto& slots = fm().slot_maps[f->path];
    auto it = slots.find(block);
    if (it == slots.end()) {
        if (!assign) return UINT64_MAX;
        // Slots are handed out in order of arrival. With block_size 1000, a first write at 5200
        // puts block 5 in slot 0, at offset 200; a write at 2300 then puts block 2 in slot 1, at
        // offset 1300.
        uint32_t next = static_cast<uint32_t>(slots.size());
        it = slots.emplace(block, next).first;
    }
    return static_cast<uint64_t>(it->second) * f->block_size + pos % f->block_size;
}

// Turns the record's unit index into a byte position and moves data_length bytes. Stops at the
// first error, leaving what was already transferred in place.
inline int io_bytes(DK_FM_FILE_FAKE* f, DK_RANGE_DATA_BUFFER* rec, bool write) {
    uint64_t pos = static_cast<uint64_t>(rec->range.index) * unit();
    uint32_t done = 0;
    while (done < rec->data_length) {
        uint32_t chunk = rec->data_length - done;
        if (f->mode == 1) {
            // Neighbouring blocks may lie in distant slots, so a transfer is cut at each block
            // end. With block_size 1000, 300 bytes at position 900 go as 100 and then 200.
            uint32_t room = f->block_size - static_cast<uint32_t>((pos + done) % f->block_size);
            if (chunk > room) chunk = room;
        }
        uint64_t off = place(f, pos + done, write);
        // Only a read gets here, for a block that was never written; a write is given a slot.
        if (off == UINT64_MAX) return DK_FM_ERR_CLOSING;
        ssize_t n = write ? pwrite(f->fd, rec->buffer + done, chunk, static_cast<off_t>(off))
                          : pread(f->fd, rec->buffer + done, chunk, static_cast<off_t>(off));
        if (n != static_cast<ssize_t>(chunk)) return DK_FM_ERR_SHORT_IO;
        done += chunk;
    }
    return 0;
}

// The handle is set before the return, but cb runs later from the loop. dir must end in a slash,
// since name is appended directly.
inline int fm_open(const char* name, const char* dir, uint64_t, void* owner, dk_fm_open_callback cb,
                   DK_FM_FILE** out, uint32_t mode) {
    auto* f = new DK_FM_FILE_FAKE;
    f->path = std::string(dir) + name;
    f->mode = mode;
    f->fd = ::open(f->path.c_str(), O_RDWR | O_CREAT, 0644);
    // A new slot file starts without slots; one opened again keeps its layout.
    struct stat st {};
    if (mode == 1 && (::fstat(f->fd, &st) != 0 || st.st_size == 0)) fm().slot_maps[f->path].clear();
    *out = reinterpret_cast<DK_FM_FILE*>(f);
    // If fm_close was called in the meantime, the callback reports 6251. f is still alive then,
    // because its deletion is queued behind this job.
    loop().queue.push_back([f, owner, cb] { cb(reinterpret_cast<DK_FM_FILE*>(f), owner, f->closing ? 6251 : 0); });
    return 0;
}

// Takes effect at once, with no callback and no change on disk. A slot file needs this before its
// first write, as fm_write refuses a block size of 0.
inline int fm_set_size(DK_FM_FILE* file, uint64_t size, uint32_t block_size) {
    fake(file)->size = size;
    fake(file)->block_size = block_size;
    return 0;
}

inline int fm_resize(DK_FM_FILE* file, uint64_t size, void* owner, dk_fm_open_callback cb) {
    auto* f = fake(file);
    ++fm().resizes;
    loop().queue.push_back([f, size, owner, cb] {
        // Cutting to 0 first drops the old content, so the resized file reads as zeros.
        if (ftruncate(f->fd, 0) != 0 || ftruncate(f->fd, static_cast<off_t>(size)) != 0) {}
        f->size = size;
        cb(reinterpret_cast<DK_FM_FILE*>(f), owner, f->closing ? 6251 : 0);
    });
    return 0;
}

inline int fm_write(DK_FM_FILE* file, zs_list* list, dk_fm_write_callback cb, void* user) {
    auto* f = fake(file);
    // Refused before anything is popped, so the list and its buffers stay with the caller.
    if (f->closing || (f->mode == 1 && f->block_size == 0)) return DK_FM_ERR_CLOSING;
    std::vector<DK_RANGE_DATA_BUFFER*> recs;
    void* data = nullptr;
    while (zs_list_size(list) > 0) {
        zs_list_pop(list, &data);
        recs.push_back(static_cast<DK_RANGE_DATA_BUFFER*>(data));
    }
    // Counts batches, not records.
    ++fm().writes;
    loop().queue.push_back([f, recs, cb, user] {
        int result = 0;
        zs_list batch;
        zs_list_init(&batch);
        for (auto* rec : recs) {
            int rc = io_bytes(f, rec, true);
            // A failed record does not stop the rest; the callback gets the last error code.
            if (rc != 0) result = rc;
            // Data buffers are freed here even when the write failed; the callback gets only the
            // records back.
            dk_data_buffer_free(rec->buffer_length, &rec->buffer);
            zs_list_push(&batch, rec);
        }
        cb(reinterpret_cast<DK_FM_FILE*>(f), user, &batch, result);
        // The batch list lives on this job's stack, so the callback must not keep a pointer to it.
        zs_list_clear(&batch);
    });
    return 0;
}

inline int fm_read(DK_FM_FILE* file, DK_RANGE_DATA_BUFFER* rec, dk_fm_read_callback cb, void* user) {
    auto* f = fake(file);
    if (f->closing) return DK_FM_ERR_CLOSING;
    ++fm().reads;
    loop().queue.push_back([f, rec, cb, user] {
        // A close requested after the read was queued cancels it here. The callback still runs, so
        // the owner gets its record back.
        if (f->closing) return cb(reinterpret_cast<DK_FM_FILE*>(f), user, rec, DK_FM_ERR_READ_CANCELLED, 0);
        int rc = io_bytes(f, rec, false);
        cb(reinterpret_cast<DK_FM_FILE*>(f), user, rec, rc, rc == 0 ? rec->data_length : 0);
    });
    return 0;
}

// Bypasses the loop and the read counter, and sees only writes whose jobs have already run.
inline int fm_sync_read(DK_FM_FILE* file, DK_RANGE_DATA_BUFFER* rec) { return io_bytes(fake(file), rec, false); }

inline int fm_close(DK_FM_FILE* file, dk_fm_open_callback cb, void* owner) {
    auto* f = fake(file);
    // Set at once to turn away new reads and writes. Writes queued earlier still reach the disk,
    // since the descriptor is closed and f deleted only in the job queued below; after that the
    // handle is dead.
    f->closing = true;
    loop().queue.push_back([f, cb, owner] {
        ::close(f->fd);
        cb(reinterpret_cast<DK_FM_FILE*>(f), owner, 0);
        delete f;
    });
    return 0;
}

inline int post(void (*fn)(void*), void* arg) {
    loop().queue.push_back([fn, arg] { fn(arg); });
    return 0;
}

inline DK_DATA_IO fake_io() {
    DK_DATA_IO io{};
    io.open = fm_open;
    io.set_size = fm_set_size;
    io.resize = fm_resize;
    io.write = fm_write;
    io.read = fm_read;
    io.sync_read = fm_sync_read;
    io.close = fm_close;
    io.post = post;
    return io;
}

// Bytes of the data file as the file (plain, or block slots resolved).
inline std::vector<uint8_t> read_back(const std::string& path, uint32_t mode, uint64_t size, uint32_t block_size) {
    // Returns an empty vector on failure. block_size must be non-zero for a plain file too, as it
    // sets the step of the loop.
    std::vector<uint8_t> out(size);
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return {};
    for (uint64_t pos = 0; pos < size;) {
        uint32_t chunk = static_cast<uint32_t>(std::min<uint64_t>(size - pos, block_size));
        uint64_t off = pos;
        if (mode == 1) {
            auto& slots = fm().slot_maps[path];
            auto it = slots.find(static_cast<uint32_t>(pos / block_size));
            if (it == slots.end()) {
                ::close(fd);
                return {};
            }
            off = static_cast<uint64_t>(it->second) * block_size;
        }
        if (pread(fd, out.data() + pos, chunk, static_cast<off_t>(off)) != static_cast<ssize_t>(chunk)) {
            ::close(fd);
            return {};
        }
        pos += chunk;
    }
    ::close(fd);
    return out;
}

// Passed to the kernel as a DK_RESOURCE by pointer cast, so it must outlive its use there. Tests
// preset the fields; retries and state are also changed through the ops.
struct FakeRes {
    uint32_t type = DK_RESOURCE_TYPE_HTTP;
    uint32_t kind = 0;
    uint32_t cap = 0;
    uint32_t cdn = 0;
    uint32_t added = 0;
    uint32_t retries = 0;
    uint32_t state = 0;
};

inline FakeRes* fr(DK_RESOURCE* r) { return reinterpret_cast<FakeRes*>(r); }
inline DK_RESOURCE* as_res(FakeRes* r) { return reinterpret_cast<DK_RESOURCE*>(r); }

inline DK_RESOURCE_OPS fake_resource_ops() {
    DK_RESOURCE_OPS ops{};
    ops.type = [](DK_RESOURCE* r) { return fr(r)->type; };
    ops.source_kind = [](DK_RESOURCE* r) { return fr(r)->kind; };
    ops.capability = [](DK_RESOURCE* r) { return fr(r)->cap; };
    ops.is_cdn_peer = [](DK_RESOURCE* r) { return fr(r)->cdn; };
    ops.added_by_caller = [](DK_RESOURCE* r) { return fr(r)->added; };
    ops.inc_retry_count = [](DK_RESOURCE* r) { return ++fr(r)->retries; };
    ops.state = [](DK_RESOURCE* r) { return fr(r)->state; };
    ops.set_state = [](DK_RESOURCE* r, uint32_t s) { fr(r)->state = s; };
    return ops;
}

// file_state keeps the latest value, the others count calls. The hooks ignore the task pointer, so
// tasks share this one record.
struct TaskRecord {
    int file_state = 0;
    int files_closed = 0;
    int status_posts = 0;
    int keep_only = 0;
};

inline TaskRecord& task_record() {
    static TaskRecord t;
    return t;
}

inline DK_DATA_MANAGER_HOOKS fake_hooks() {
    DK_DATA_MANAGER_HOOKS h{};
    h.task_on_file_state = [](DK_TASK*, int s) { task_record().file_state = s; };
    h.task_on_files_closed = [](DK_TASK*) { ++task_record().files_closed; };
    h.post_status_timer = [](DK_TASK*) { ++task_record().status_posts; };
    h.keep_only_resource = [](DK_TASK*, DK_RESOURCE*) { ++task_record().keep_only; };
    h.local_ip_is_private = []() -> uint32_t { return 1; };
    return h;
}

inline bool finished(const DK_DATA_MANAGER* dm) {
    // A file complete in slots counts as finished even while the state is still running.
    return dm->state != DK_DM_STATE_RUNNING || dm->file.complete_in_slots;
}

// A pipe feeder: asks the data manager what is missing and delivers pieces of
// one to five units, starting anywhere inside a missing range (so pieces
// overlap what arrived), now and then anywhere in the file (duplicates).
struct Feeder {
    // Must be set before run, as must choose, and hold at least file_size bytes.
    const std::vector<uint8_t>* content;
    // The fixed seed makes a run repeatable.
    std::mt19937 rng{12345};
    std::function<FakeRes*(uint32_t block)> choose;
    std::function<bool(uint32_t block, FakeRes* res)> corrupt = [](uint32_t, FakeRes*) { return false; };
    bool align_to_blocks = false;
    // Not reset by run, so max_steps also counts the steps of earlier runs.
    uint64_t steps = 0;

    // Delivers until the task ends or nothing more can happen.
    void run(DK_DATA_MANAGER* dm, uint64_t max_steps = 2000000) {
        const uint32_t u = unit();
        zs_range_list want;
        zs_range_list_init(&want);
        while (steps++ < max_steps && !finished(dm)) {
            // Zero to three callbacks between deliveries vary how far writes lag behind arrivals.
            for (int i = static_cast<int>(rng() % 4); i > 0; --i) loop().run_one();
            if (finished(dm)) break;
            const uint64_t size = dm->file.file_size;
            // Rounded up to take in a partial last unit: 2500 bytes in units of 1000 make 3.
            const uint32_t total = static_cast<uint32_t>((size + u - 1) / u);
            zs_range_list_clear(&want);
            dk_data_manager_ranges_to_download(dm, &want);
            if (zs_range_list_size(&want) == 0) {
                // With nothing to fetch, only a queued callback can bring progress; an empty queue
                // ends the run.
                if (!loop().run_one()) break;
                continue;
            }
            uint32_t start;
            if (rng() % 10 == 0) {
                start = rng() % total;
            } else {
                zs_range_node* node = want.first;
                for (uint32_t k = rng() % zs_range_list_size(&want); k > 0; --k) node = node->next;
                start = node->index + rng() % node->num;
            }
            uint32_t len = 1 + rng() % 5;
            if (start + len > total) len = total - start;
            uint32_t upb = dm->file.units_per_block;
            uint32_t block = start / upb;
            // With 16 units per block, a piece of 5 starting at unit 14 is cut to 2. Without this,
            // a piece may reach into the next block while choose and corrupt are told only of the
            // first.
            if (align_to_blocks && start + len > (block + 1) * upb) len = (block + 1) * upb - start;
            uint8_t* buf = nullptr;
            uint32_t blen = len * u;
            if (dk_data_manager_alloc_buffer(dm, &buf, &blen) != 0) {
                // Queued writes free their buffers when they run, so stepping the loop can make
                // room for the next try.
                loop().run_one();
                continue;
            }
            uint64_t first = static_cast<uint64_t>(start) * u;
            // The last unit may be partial: for size 2500 and units of 1000, unit 2 carries 500
            // bytes, though the range still names a whole unit.
            uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(len) * u, size - first));
            std::memcpy(buf, content->data() + first, n);
            FakeRes* res = choose(block);
            if (corrupt(block, res)) buf[n / 2] ^= 0x5A;
            zs_range r = {start, len};
            // Freed here only if the call failed and left the pointer set.
            if (dk_data_manager_put_data(dm, r, &buf, n, blen, as_res(res)) != 0 && buf)
                dk_data_buffer_free(blen, &buf);
        }
        zs_range_list_clear(&want);
        loop().run_all();
    }
};

// A temporary directory, removed with everything in it.
struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/dataside_XXXXXX";
        // The trailing slash is needed because fm_open joins directory and name without one.
        path = std::string(mkdtemp(tmpl)) + "/";
    }
    ~TempDir() {
        std::string cmd = "rm -rf '" + path + "'";
        if (system(cmd.c_str()) != 0) {}
    }
};

}  // namespace dataside
