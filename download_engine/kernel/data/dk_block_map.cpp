/*
 * Converts a task's resume record between memory and its byte form, and moves that form to and
 * from disk. Saving computes the size, encodes into one buffer and replaces the old file through a
 * temporary one; loading reads the whole file and parses it field by field. The writer and the
 * reader both latch their first error, so long runs of fields need few checks. Size calculation,
 * encoder and decoder must agree on field order and on which fields are conditional. The slot
 * table check is a separate step for the caller, because it needs sizes that the parser does not
 * have.
 */
#include "kernel/data/dk_block_map.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "platform/zs_codec.h"
#include "platform/zs_file.h"
#include "platform/zs_format.h"
#include "platform/zs_memory.h"
#include "platform/zs_result.h"

namespace {

// The writer: every field goes through the byte codec, so a short buffer stops
// the encoding with ZS_ERR_CODEC_SHORT instead of overrunning it.
struct map_writer {
    uint8_t* cursor;
    int32_t left;
    // First error met; once it is set, later writes do nothing and the cursor stays put.
    int result;

    void u8(uint8_t v) { if (result == 0) result = zs_set_int8(&cursor, &left, static_cast<int8_t>(v)); }
    void u32(uint32_t v) { if (result == 0) result = zs_set_int32(&cursor, &left, static_cast<int32_t>(v)); }
    void u64(uint64_t v) { if (result == 0) result = zs_set_int64(&cursor, &left, static_cast<int64_t>(v)); }
    void bytes(const void* data, uint32_t length) {
        if (result != 0 || length == 0) return;
        // Compared as unsigned before the cast below, so a length above INT32_MAX is refused
        // instead of turning negative.
        if (length > static_cast<uint32_t>(left)) result = ZS_ERR_CODEC_SHORT;
        else result = zs_set_bytes(&cursor, &left, data, static_cast<int32_t>(length));
    }
};

// The reader: a failed read latches, so the parse can go on field by field and
// test once at each decision.
struct map_reader {
    uint8_t* cursor;
    int32_t left;
    bool failed;

    uint8_t u8() {
        int8_t v = 0;
        // After a failure this and the other integer reads return 0, so a flag reads as absent and
        // a count as empty until the caller looks at failed.
        if (!failed && zs_get_int8(&cursor, &left, &v) != 0) failed = true;
        return failed ? 0 : static_cast<uint8_t>(v);
    }
    uint32_t u32() {
        int32_t v = 0;
        if (!failed && zs_get_int32(&cursor, &left, &v) != 0) failed = true;
        return failed ? 0 : static_cast<uint32_t>(v);
    }
    uint64_t u64() {
        int64_t v = 0;
        if (!failed && zs_get_int64(&cursor, &left, &v) != 0) failed = true;
        return failed ? 0 : static_cast<uint64_t>(v);
    }
    void bytes(void* out, uint32_t length) {
        if (failed || length == 0) return;
        if (length > static_cast<uint32_t>(left) ||
            zs_get_bytes(&cursor, &left, out, static_cast<int32_t>(length)) != 0)
            failed = true;
    }
    // True when at least count items of size bytes remain, so that an array
    // length read from the file can be trusted before it is allocated.
    bool has(uint64_t count, uint32_t size) const {
        // The product is formed in 64 bits and cannot wrap: even 4294967295 items of 8 bytes
        // compare correctly with what is left.
        return !failed && count * size <= static_cast<uint64_t>(left);
    }
};

// Only allocates, nothing is copied. Size 0 succeeds with a null pointer, which is how empty
// arrays are represented.
int alloc_copy(uint32_t size, void** out) {
    *out = nullptr;
    if (size == 0) return 0;
    return zs_malloc(size, out);
}

// out must have room for max + 1 bytes, as a text of exactly max bytes puts its terminator at
// out[max].
int read_text(map_reader& r, uint32_t max, char* out, uint32_t* out_len) {
    uint32_t len = r.u32();
    if (r.failed || len > max || !r.has(len, 1)) return DK_BLOCK_MAP_ERR_DAMAGED;
    r.bytes(out, len);
    out[len] = '\0';
    *out_len = len;
    return r.failed ? DK_BLOCK_MAP_ERR_DAMAGED : 0;
}

// Expects a cleared record: fields that an older version lacks are not assigned and keep their
// zero. Arrays are hung on the record as soon as they are allocated, so an early return leaves
// them for dk_block_map_decode to free.
int decode(map_reader& r, DK_BLOCK_MAP* m) {
    m->version = r.u32();
    if (r.failed || m->version < DK_BLOCK_MAP_OLDEST_VERSION || m->version > DK_BLOCK_MAP_VERSION)
        return DK_BLOCK_MAP_ERR_DAMAGED;
    if (m->version == 7) {
        m->extra_len = r.u32();
        if (!r.has(m->extra_len, 1)) return DK_BLOCK_MAP_ERR_DAMAGED;
        if (m->extra_len != 0) {
            int rc = alloc_copy(m->extra_len, reinterpret_cast<void**>(&m->extra));
            if (rc != 0) return rc;
            r.bytes(m->extra, m->extra_len);
        }
    }
    if (m->version >= 5) {
        m->unit_size = r.u32();
        // Also catches a read that ran out of data, since that yields 0.
        if (m->unit_size == 0) return DK_BLOCK_MAP_ERR_DAMAGED;
    } else {
        m->unit_size = DK_BLOCK_MAP_OLD_UNIT_SIZE;
    }
    m->file_size = r.u64();
    m->temp_suffix = r.u8() != 0 ? 1 : 0;
    if (r.failed) return DK_BLOCK_MAP_ERR_DAMAGED;
    int rc = read_text(r, DK_BLOCK_MAP_NAME_MAX, m->name, &m->name_len);
    if (rc == 0) rc = read_text(r, DK_BLOCK_MAP_URL_MAX, m->origin_url, &m->origin_len);
    if (rc == 0) rc = read_text(r, DK_BLOCK_MAP_URL_MAX, m->ref_url, &m->ref_len);
    if (rc != 0) return rc;
    m->block_size = r.u32();
    // A failed read gives 0, which differs from the required length and so ends here too.
    if (r.u32() != DK_BLOCK_MAP_HASH_LEN) return DK_BLOCK_MAP_ERR_DAMAGED;
    m->cid_valid = r.u32();
    // The digest bytes are present only when the flag is 1. Reading them for another value would
    // shift every field that follows.
    if (m->cid_valid == 1) r.bytes(m->cid, DK_BLOCK_MAP_HASH_LEN);
    else m->cid_valid = 0;
    m->range_count = r.u32();
    // Each range takes 8 bytes in the file, so the count is checked against the remaining bytes
    // before it sizes an allocation.
    if (!r.has(m->range_count, 8)) return DK_BLOCK_MAP_ERR_DAMAGED;
    if (m->range_count != 0) {
        rc = alloc_copy(m->range_count * static_cast<uint32_t>(sizeof(zs_range)),
                        reinterpret_cast<void**>(&m->ranges));
        if (rc != 0) return rc;
        for (uint32_t i = 0; i < m->range_count; ++i) {
            m->ranges[i].index = r.u32();
            m->ranges[i].num = r.u32();
        }
    }
    if (m->version >= 4) {
        // Values other than 1 count as no bitmap, and no length or bytes are read for them.
        m->bitmap_present = r.u32() == 1 ? 1 : 0;
        if (m->bitmap_present) {
            m->bitmap_len = r.u32();
            if (!r.has(m->bitmap_len, 1)) return DK_BLOCK_MAP_ERR_DAMAGED;
            rc = alloc_copy(m->bitmap_len, reinterpret_cast<void**>(&m->bitmap));
            if (rc != 0) return rc;
            r.bytes(m->bitmap, m->bitmap_len);
        }
    }
    if (m->version >= 6) {
        m->storage_mode = r.u32();
        if (r.failed) return DK_BLOCK_MAP_ERR_DAMAGED;
        if (m->storage_mode != 0) {
            DK_SLOT_TABLE* t = &m->slots;
            t->count = r.u32();
            t->used = r.u32();
            t->reserved1 = r.u32();
            t->reserved2 = r.u32();
            // A table cut short is reported as a slot error, not as general damage. The check also
            // bounds the size computed below: count x 8 is at most the remaining length, which
            // fits in 31 bits.
            if (!r.has(t->count, 8)) return DK_BLOCK_MAP_ERR_SLOTS;
            rc = alloc_copy(t->count * static_cast<uint32_t>(sizeof(DK_SLOT_ENTRY)),
                            reinterpret_cast<void**>(&t->entries));
            if (rc != 0) return rc;
            for (uint32_t i = 0; i < t->count; ++i) {
                t->entries[i].block_index = r.u32();
                t->entries[i].used = r.u32();
            }
        }
    }
    // Catches failures latched in fields that were not tested on their own, such as the block size
    // or the last slot entries.
    return r.failed ? DK_BLOCK_MAP_ERR_DAMAGED : 0;
}

// Writes all of data to fd; zs_write flushes every write to the device.
int write_all(int fd, const uint8_t* data, uint32_t length) {
    while (length != 0) {
        uint32_t done = 0;
        int rc = zs_write(fd, data, length, &done);
        if (rc != 0) return rc;
        // A write that reports success without progress would otherwise loop forever.
        if (done == 0) return EIO;
        data += done;
        length -= done;
    }
    return 0;
}

// Flushes the directory that holds path, so that a rename inside it survives
// a power loss as well as a crash.
void sync_parent_dir(const char* path) {
    // The directory is what precedes the last slash: "/d/m" gives "/d", "m" gives ".", and "/m"
    // keeps its single slash because length 0 is raised to 1. The copy relies on path being
    // shorter than ZS_MAX_PATH, which dk_block_map_save has checked.
    const char* slash = std::strrchr(path, '/');
    char dir[ZS_MAX_PATH];
    if (slash == nullptr) {
        dir[0] = '.';
        dir[1] = '\0';
    } else {
        size_t len = static_cast<size_t>(slash - path);
        if (len == 0) len = 1;
        std::memcpy(dir, path, len);
        dir[len] = '\0';
    }
    int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Best effort: the rename has already happened, so a failure here is not reported.
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

// Frees nothing. Used on a record that owns arrays, it would lose them; dk_block_map_free is the
// call for that.
void dk_block_map_clear(DK_BLOCK_MAP* map) { std::memset(map, 0, sizeof(*map)); }

void dk_block_map_free(DK_BLOCK_MAP* map) {
    if (map->extra) zs_free(map->extra);
    if (map->ranges) zs_free(map->ranges);
    if (map->bitmap) zs_free(map->bitmap);
    if (map->slots.entries) zs_free(map->slots.entries);
    // Clearing nulls the pointers, so freeing the same record twice does no harm.
    dk_block_map_clear(map);
}

uint32_t dk_block_map_encoded_size(const DK_BLOCK_MAP* m) {
    // Mirrors dk_block_map_encode term by term: an empty map takes 57 bytes, 77 with a content id,
    // 85 with one range as well. A field added there must be added here, or the save buffer is too
    // short and encoding fails.
    uint64_t n = 4 + 4 + m->extra_len + 4 + 8 + 1 + 4 + m->name_len + 4 + m->origin_len + 4 +
                 m->ref_len + 4 + 4 + 4 + (m->cid_valid == 1 ? DK_BLOCK_MAP_HASH_LEN : 0) + 4 +
                 static_cast<uint64_t>(m->range_count) * 8 + 4 + (m->bitmap_present ? 4 + m->bitmap_len : 0) + 4;
    if (m->storage_mode != 0) n += 16 + static_cast<uint64_t>(m->slots.count) * 8;
    return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
}

int dk_block_map_encode(const DK_BLOCK_MAP* m, uint8_t* out, uint32_t capacity, uint32_t* out_len) {
    // The codec counts the remaining bytes in a signed 32-bit integer, so a larger capacity would
    // become negative.
    if (capacity > INT32_MAX) capacity = INT32_MAX;
    map_writer w{out, static_cast<int32_t>(capacity), 0};
    w.u32(DK_BLOCK_MAP_VERSION);
    w.u32(m->extra_len);
    w.bytes(m->extra, m->extra_len);
    w.u32(m->unit_size);
    w.u64(m->file_size);
    w.u8(m->temp_suffix ? 1 : 0);
    w.u32(m->name_len);
    w.bytes(m->name, m->name_len);
    w.u32(m->origin_len);
    w.bytes(m->origin_url, m->origin_len);
    w.u32(m->ref_len);
    w.bytes(m->ref_url, m->ref_len);
    w.u32(m->block_size);
    w.u32(DK_BLOCK_MAP_HASH_LEN);
    // The flag is reduced to 0 or 1 by the same test that decides whether the digest follows, so
    // the decoder can rely on it.
    w.u32(m->cid_valid == 1 ? 1 : 0);
    if (m->cid_valid == 1) w.bytes(m->cid, DK_BLOCK_MAP_HASH_LEN);
    w.u32(m->range_count);
    for (uint32_t i = 0; i < m->range_count; ++i) {
        w.u32(m->ranges[i].index);
        w.u32(m->ranges[i].num);
    }
    w.u32(m->bitmap_present ? 1 : 0);
    if (m->bitmap_present) {
        w.u32(m->bitmap_len);
        w.bytes(m->bitmap, m->bitmap_len);
    }
    w.u32(m->storage_mode);
    if (m->storage_mode != 0) {
        const DK_SLOT_TABLE* t = &m->slots;
        // Refused before the table is written, so a map with more assigned slots than slots never
        // reaches the disk through dk_block_map_save.
        if (t->used > t->count) return DK_BLOCK_MAP_ERR_SLOTS;
        w.u32(t->count);
        w.u32(t->used);
        w.u32(t->reserved1);
        w.u32(t->reserved2);
        for (uint32_t i = 0; i < t->count; ++i) {
            w.u32(t->entries[i].block_index);
            w.u32(t->entries[i].used);
        }
    }
    // One check covers all writes above. On failure out may hold a partial map and out_len is not
    // set.
    if (w.result != 0) return w.result;
    *out_len = static_cast<uint32_t>(w.cursor - out);
    return 0;
}

int dk_block_map_decode(const uint8_t* data, uint32_t length, DK_BLOCK_MAP* out) {
    dk_block_map_clear(out);
    if (length > INT32_MAX) length = INT32_MAX;
    map_reader r{const_cast<uint8_t*>(data), static_cast<int32_t>(length), false};
    int rc = decode(r, out);
    // Releases whatever arrays the parse had allocated before it stopped.
    if (rc != 0) dk_block_map_free(out);
    return rc;
}

int dk_block_map_save(const char* path, const DK_BLOCK_MAP* map) {
    char temp[ZS_MAX_PATH];
    // A result that fills the buffer is taken as truncated; a shortened name could point at some
    // other file.
    if (zs_snprintf(temp, sizeof(temp), "%s.tmp", path) >= static_cast<int>(sizeof(temp)) - 1)
        return ZS_ERR_OUT_OF_RANGE;
    uint32_t size = dk_block_map_encoded_size(map);
    uint8_t* buffer = nullptr;
    int rc = zs_malloc(size, reinterpret_cast<void**>(&buffer));
    if (rc != 0) return rc;
    uint32_t length = 0;
    rc = dk_block_map_encode(map, buffer, size, &length);
    if (rc == 0) {
        // A fresh file each time: a stale longer map can never trail the new one.
        int fd = ::open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            rc = errno;
        } else {
            rc = write_all(fd, buffer, length);
            // The contents must reach the device before the rename. In the other order a power
            // loss could leave the final name on incomplete data.
            if (rc == 0 && ::fdatasync(fd) != 0) rc = errno;
            // A close error counts as a failed save, but does not replace an earlier error.
            if (::close(fd) != 0 && rc == 0) rc = errno;
            if (rc == 0 && ::rename(temp, path) != 0) rc = errno;
            if (rc != 0) ::unlink(temp);
            else sync_parent_dir(path);
        }
    }
    zs_free(buffer);
    return rc;
}

int dk_block_map_load(const char* path, DK_BLOCK_MAP* out) {
    dk_block_map_clear(out);
    uint64_t size = 0;
    // Any failure to stat the file is reported as a missing map.
    if (zs_get_file_stat(path, &size, nullptr) != 0) return -1;
    if (size > INT32_MAX) return DK_BLOCK_MAP_ERR_DAMAGED;
    int fd = 0;
    int rc = zs_open_file(path, ZS_OPEN_READ, &fd);
    if (rc != 0) return rc;
    uint8_t* buffer = nullptr;
    uint32_t length = static_cast<uint32_t>(size);
    // An empty file still gets a one-byte buffer; the decoder then fails on the version field and
    // reports damage.
    rc = zs_malloc(length == 0 ? 1 : length, reinterpret_cast<void**>(&buffer));
    uint32_t got = 0;
    while (rc == 0 && got < length) {
        uint32_t n = 0;
        rc = zs_read(fd, buffer + got, length - got, &n);
        // The file ended sooner than its stat size said. Only the bytes actually read are decoded,
        // so a cut map is found by the parser.
        if (rc == 0 && n == 0) break;
        got += n;
    }
    // Reached after a failed allocation or read as well, so the descriptor is closed on every
    // path.
    zs_close_file(fd);
    if (rc == 0) rc = dk_block_map_decode(buffer, got, out);
    if (buffer) zs_free(buffer);
    return rc;
}

int dk_slot_table_check(const DK_SLOT_TABLE* t, uint32_t expected_count, uint32_t slot_size,
                        uint64_t file_size, uint64_t data_file_size) {
    if (t->count != expected_count || t->count < t->used) return DK_BLOCK_MAP_ERR_SLOTS;
    std::vector<uint32_t> blocks;
    blocks.reserve(t->count);
    for (uint32_t i = 0; i < t->count; ++i)
        if (t->entries[i].used == 1) blocks.push_back(t->entries[i].block_index);
    // Sorting brings equal blocks together: slots holding 5, 2 and 5 become 2, 5, 5, and the
    // neighbouring pair is rejected.
    std::sort(blocks.begin(), blocks.end());
    if (std::adjacent_find(blocks.begin(), blocks.end()) != blocks.end()) return DK_BLOCK_MAP_ERR_SLOTS;
    // The used slots can never need more than the file itself: three slots of 100 bytes in a
    // 250-byte file need 250, not 300.
    uint64_t expected = static_cast<uint64_t>(t->used) * slot_size;
    if (file_size < expected) expected = file_size;
    // The data file may fall short by less than one slot. With 300 bytes expected and slots of
    // 100, 201 bytes pass and 200 are rejected, because then a whole slot is absent.
    if (data_file_size < expected && data_file_size + slot_size <= expected) return DK_BLOCK_MAP_ERR_SLOTS;
    return 0;
}
