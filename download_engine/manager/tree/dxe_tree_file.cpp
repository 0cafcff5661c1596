// File-level steps of the tree store: the record codec, exact reads and
// writes, a new file, copies, the legacy conversion and compaction.
#include "manager/tree/dxe_tree_file.h"

#include <cstring>

#include "manager/tasks/dt_task_store.h"
#include "platform/zs_codec.h"
#include "platform/zs_file.h"
#include "platform/zs_format.h"
#include "platform/zs_hash.h"
#include "platform/zs_memory.h"
#include "platform/zs_thread.h"

namespace {

// Little-endian fields through the byte codec; the buffers are sized for them.
struct Writer {
    uint8_t* p;
    int32_t n;
    void u16(uint16_t v) { zs_set_int16(&p, &n, static_cast<int16_t>(v)); }
    void u32(uint32_t v) { zs_set_int32(&p, &n, static_cast<int32_t>(v)); }
    void u64(uint64_t v) { zs_set_int64(&p, &n, static_cast<int64_t>(v)); }
};

struct Reader {
    uint8_t* p;
    int32_t n;
    uint16_t u16() {
        int16_t v = 0;
        zs_get_int16(&p, &n, &v);
        return static_cast<uint16_t>(v);
    }
    uint32_t u32() {
        int32_t v = 0;
        zs_get_int32(&p, &n, &v);
        return static_cast<uint32_t>(v);
    }
    uint64_t u64() {
        int64_t v = 0;
        zs_get_int64(&p, &n, &v);
        return static_cast<uint64_t>(v);
    }
};

// A file descriptor closed when the scope ends.
struct File {
    int fd = 0;
    ~File() { close(); }
    void close() {
        if (fd != 0) zs_close_file(fd);
        fd = 0;
    }
};

// A zs_malloc block freed when the scope ends.
struct Block {
    uint8_t* bytes = nullptr;
    ~Block() {
        if (bytes != nullptr) zs_free(bytes);
    }
    int grow(uint32_t size, uint32_t* capacity) {
        if (size <= *capacity) return 0;
        if (bytes != nullptr) zs_free(bytes);
        bytes = nullptr;
        *capacity = 0;
        void* block = nullptr;
        int result = zs_malloc(size, &block);
        if (result != 0) return result;
        bytes = static_cast<uint8_t*>(block);
        *capacity = size;
        return 0;
    }
};

// Opens "<path><suffix>" anew (whatever was there is deleted first).
int create_companion(const char* path, const char* suffix, char* name, File* out) {
    dxe_tree_companion(path, suffix, name);
    zs_delete_file(name);
    return zs_open_file(name, ZS_OPEN_CREATE | ZS_OPEN_RDWR, &out->fd);
}

void new_header(uint8_t out[DXE_TREE_NEW_FILE_SIZE]) {
    memset(out, 0, DXE_TREE_NEW_FILE_SIZE);
    Writer w{out, static_cast<int32_t>(DXE_TREE_NEW_FILE_SIZE)};
    w.u16(0);
    w.u16(DXE_TREE_VERSION);
    w.u32(0);
    w.u32(1);
}

}  // namespace

uint32_t dxe_tree_stamp_ms() {
    uint32_t ms = 0;
    zs_date_ms(&ms);
    return ms;
}

void dxe_tree_record_encode(const DXE_TREE_RECORD* r, uint8_t out[DXE_TREE_RECORD_HEAD_SIZE]) {
    Writer w{out, static_cast<int32_t>(DXE_TREE_RECORD_HEAD_SIZE)};
    w.u16(r->kind);
    w.u16(0xFFFF);
    w.u32(r->length);
    w.u32(r->id);
    w.u32(r->parent);
    w.u32(r->prev);
    w.u32(r->next);
    w.u32(r->first);
    w.u32(r->last);
    w.u32(r->child_count);
    w.u32(r->data_length);
    w.u32(r->name_length);
    w.u32(r->root);
    w.u64(r->data_hash);
    w.u64(r->name_hash);
    w.u32(r->created);
    w.u32(r->modified);
    w.u32(r->reserved1);
    w.u64(r->reserved2);
    w.u32(r->reserved3);
    w.u32(r->extra_length);
}

void dxe_tree_record_decode(const uint8_t* bytes, int body, DXE_TREE_RECORD* out) {
    memset(out, 0, sizeof(*out));
    Reader r{const_cast<uint8_t*>(bytes), static_cast<int32_t>(body ? DXE_TREE_RECORD_HEAD_SIZE : 8)};
    out->kind = r.u16();
    r.u16();
    out->length = r.u32();
    if (!body) return;
    out->id = r.u32();
    out->parent = r.u32();
    out->prev = r.u32();
    out->next = r.u32();
    out->first = r.u32();
    out->last = r.u32();
    out->child_count = r.u32();
    out->data_length = r.u32();
    out->name_length = r.u32();
    out->root = r.u32();
    out->data_hash = r.u64();
    out->name_hash = r.u64();
    out->created = r.u32();
    out->modified = r.u32();
    out->reserved1 = r.u32();
    out->reserved2 = r.u64();
    out->reserved3 = r.u32();
    out->extra_length = r.u32();
}

int dxe_tree_record_fits(const DXE_TREE_RECORD* r, uint64_t offset, uint64_t file_size) {
    uint64_t payloads = uint64_t(r->data_length) + r->name_length + r->extra_length;
    return r->length >= DXE_TREE_RECORD_FIXED && payloads == r->length - DXE_TREE_RECORD_FIXED &&
           r->name_length < DXE_TREE_NAME_SIZE && offset + 8 + r->length <= file_size;
}

int dxe_tree_read_at(int fd, uint64_t offset, void* buffer, uint32_t size) {
    uint32_t got = 0;
    int result = zs_pread(fd, buffer, size, offset, &got);
    if (result != 0) return result;
    return got == size ? 0 : DT_ERR_SHORT_READ;
}

int dxe_tree_write_at(int fd, uint64_t offset, const void* data, uint32_t size) {
    uint32_t put = 0;
    int result = zs_pwrite(fd, data, size, offset, &put);
    if (result != 0) return result;
    return put == size ? 0 : DT_ERR_SHORT_WRITE;
}

int dxe_tree_write_u32(int fd, uint64_t offset, uint32_t value) {
    uint8_t bytes[4];
    Writer w{bytes, 4};
    w.u32(value);
    return dxe_tree_write_at(fd, offset, bytes, sizeof(bytes));
}

int dxe_tree_read_u32(int fd, uint64_t offset, uint32_t* out) {
    uint8_t bytes[4];
    int result = dxe_tree_read_at(fd, offset, bytes, sizeof(bytes));
    if (result != 0) return result;
    Reader r{bytes, 4};
    *out = r.u32();
    return 0;
}

int dxe_tree_read_version(int fd, uint16_t* out) {
    uint8_t bytes[8];
    int result = dxe_tree_read_at(fd, 0, bytes, sizeof(bytes));
    if (result != 0) return result;
    Reader r{bytes + 2, 2};
    *out = r.u16();
    return 0;
}

int dxe_tree_write_kind(int fd, uint64_t offset, uint16_t kind) {
    uint8_t bytes[2];
    Writer w{bytes, 2};
    w.u16(kind);
    return dxe_tree_write_at(fd, offset, bytes, sizeof(bytes));
}

void dxe_tree_companion(const char* path, const char* suffix, char* out) {
    zs_snprintf(out, DXE_TREE_PATH_SIZE + 8, "%s%s", path, suffix);
}

int dxe_tree_file_create(const char* path) {
    char tmp[DXE_TREE_PATH_SIZE + 8];
    File file;
    int result = create_companion(path, ".tmp", tmp, &file);
    if (result != 0) return result;
    uint8_t header[DXE_TREE_NEW_FILE_SIZE];
    new_header(header);
    result = dxe_tree_write_at(file.fd, 0, header, sizeof(header));
    file.close();
    if (result == 0) result = zs_move_file(tmp, path);
    if (result != 0) zs_delete_file(tmp);
    return result;
}

int dxe_tree_file_copy_over(const char* path, const char* from, const char* target) {
    char tmp[DXE_TREE_PATH_SIZE + 8];
    dxe_tree_companion(path, ".tmp", tmp);
    zs_delete_file(tmp);
    int result = zs_copy_file(from, tmp);
    if (result == 0) result = zs_move_file(tmp, target);
    if (result != 0) zs_delete_file(tmp);
    return result;
}

int dxe_tree_upgrade_v1(const char* path) {
    File in;
    int result = zs_open_file(path, ZS_OPEN_READ, &in.fd);
    if (result != 0) return -1;
    uint16_t version = 0;
    result = dxe_tree_read_version(in.fd, &version);
    if (result != 0) return DT_ERR_SHORT_READ;
    if (version != DXE_TREE_LEGACY_VERSION) return -1;
    uint64_t size = 0;
    result = zs_filesize(in.fd, &size);
    if (result != 0) return result;
    uint32_t counter = 0;  // a header without one gets 1 when the file is opened
    dxe_tree_read_u32(in.fd, DXE_TREE_COUNTER_OFFSET, &counter);
    uint8_t header[DXE_TREE_NEW_FILE_SIZE];

    char cur[DXE_TREE_PATH_SIZE + 8];
    File out;
    result = create_companion(path, ".cur", cur, &out);
    if (result != 0) return result;
    zs_file_set_flush_deferred(out.fd, 1);  // flushed once, by the last write
    new_header(header);
    Writer cw{header + DXE_TREE_COUNTER_OFFSET, 4};
    cw.u32(counter);
    result = dxe_tree_write_at(out.fd, 0, header, sizeof(header));

    Block block;
    uint32_t capacity = 0;
    uint64_t from = DXE_TREE_LEGACY_RECORDS;
    uint64_t to = DXE_TREE_RECORDS_OFFSET;
    const uint32_t now = dxe_tree_stamp_ms();
    while (result == 0) {
        uint8_t head[DXE_TREE_LEGACY_HEAD_SIZE];
        if (dxe_tree_read_at(in.fd, from, head, sizeof(head)) != 0) break;
        Reader r{head, static_cast<int32_t>(sizeof(head))};
        uint16_t kind = r.u16();
        r.p += 6;
        r.n -= 6;
        DXE_TREE_RECORD rec;
        memset(&rec, 0, sizeof(rec));
        rec.id = r.u32();
        rec.parent = r.u32();
        rec.prev = r.u32();
        rec.next = r.u32();
        rec.first = r.u32();
        rec.last = r.u32();
        rec.child_count = r.u32();
        rec.data_length = r.u32();
        rec.name_length = r.u32();
        uint64_t payloads = uint64_t(rec.data_length) + rec.name_length;
        if (rec.name_length >= DXE_TREE_NAME_SIZE || from + sizeof(head) + payloads > size) break;
        uint64_t next = from + sizeof(head) + payloads;
        if (kind == 0) {
            from = next;
            continue;
        }
        uint32_t record_size = DXE_TREE_RECORD_HEAD_SIZE + static_cast<uint32_t>(payloads);
        result = block.grow(record_size, &capacity);
        if (result != 0) break;
        uint8_t* payload = block.bytes + DXE_TREE_RECORD_HEAD_SIZE;
        if (payloads != 0) {
            result = dxe_tree_read_at(in.fd, from + sizeof(head), payload, static_cast<uint32_t>(payloads));
            if (result != 0) break;
        }
        rec.kind = DXE_TREE_KIND_LIVE;
        rec.length = DXE_TREE_RECORD_FIXED + static_cast<uint32_t>(payloads);
        if (rec.id == 1) {
            rec.id = DXE_TREE_ROOT_MARK + 1;
            rec.root = 1;
            rec.parent = 0;
        }
        if (rec.parent == 1) rec.parent = DXE_TREE_ROOT_MARK + 1;
        rec.data_hash = zs_hash_str64(payload, rec.data_length);
        rec.name_hash = zs_hash_str64(payload + rec.data_length, rec.name_length);
        rec.created = now;
        rec.modified = now;
        dxe_tree_record_encode(&rec, block.bytes);
        result = dxe_tree_write_at(out.fd, to, block.bytes, record_size);
        to += record_size;
        from = next;
    }
    bool cut_short = from < size;
    if (result == 0) {
        zs_file_set_flush_deferred(out.fd, 0);
        uint8_t zero = 0;
        // Without records the file keeps its 77th byte; the rewrite flushes the rest.
        result = to == DXE_TREE_RECORDS_OFFSET ? dxe_tree_write_at(out.fd, to, &zero, 1)
                                               : dxe_tree_write_at(out.fd, 0, header, DXE_TREE_RECORDS_OFFSET);
    }
    out.close();
    in.close();
    if (result == 0 && cut_short) {
        char old[DXE_TREE_PATH_SIZE + 8];
        dxe_tree_companion(path, ".old", old);
        result = dxe_tree_file_copy_over(path, path, old);
    }
    if (result == 0) result = zs_move_file(cur, path);
    if (result != 0) zs_delete_file(cur);
    return result;
}

int dxe_tree_file_compact(const char* path) {
    File in;
    int result = zs_open_file(path, ZS_OPEN_READ, &in.fd);
    if (result != 0) return -1;
    uint64_t size = 0;
    result = zs_filesize(in.fd, &size);
    if (result != 0) return result;
    char tmp[DXE_TREE_PATH_SIZE + 8];
    File out;
    result = create_companion(path, ".tmp", tmp, &out);
    if (result != 0) return result;
    zs_file_set_flush_deferred(out.fd, 1);  // flushed once, by the last write
    uint8_t header[DXE_TREE_NEW_FILE_SIZE] = {};
    result = dxe_tree_read_at(in.fd, 0, header, DXE_TREE_RECORDS_OFFSET);
    if (result == 0) result = dxe_tree_write_at(out.fd, 0, header, sizeof(header));

    Block block;
    uint32_t capacity = 0;
    uint64_t from = DXE_TREE_RECORDS_OFFSET;
    uint64_t to = DXE_TREE_RECORDS_OFFSET;
    while (result == 0) {
        uint8_t head[8];
        if (dxe_tree_read_at(in.fd, from, head, sizeof(head)) != 0) break;  // the end of the records
        DXE_TREE_RECORD rec;
        dxe_tree_record_decode(head, 0, &rec);
        if (from + 8 + rec.length > size) break;
        if (rec.kind == DXE_TREE_KIND_LIVE) {
            result = block.grow(8 + rec.length, &capacity);
            if (result == 0) result = dxe_tree_read_at(in.fd, from, block.bytes, 8 + rec.length);
            if (result == 0) result = dxe_tree_write_at(out.fd, to, block.bytes, 8 + rec.length);
            to += 8 + rec.length;
        }
        from += 8 + rec.length;
    }
    if (result == 0) {
        zs_file_set_flush_deferred(out.fd, 0);
        result = dxe_tree_write_at(out.fd, 0, header, DXE_TREE_RECORDS_OFFSET);
    }
    out.close();
    in.close();
    if (result == 0) result = zs_move_file(tmp, path);
    if (result != 0) zs_delete_file(tmp);
    return result;
}
