/*
 * Keeps the state that lets a download resume: names, block layout and range lists in one
 * DK_FILE_INFO, mirrored to a block map file beside the data. A new task gets its name from
 * make_file_name, its size and block buffers from set_file_size, and save_cfg then writes map
 * snapshots. On restart, continue derives the data file from the map path, and load_cfg passes the
 * decoded map to apply_map, which rebuilds the ranges and the bitmap. finish_rename moves the data
 * file to its final name. The structure must go through init before any other call, and uninit
 * releases the memory it owns.
 */
#include "kernel/data/dk_file_info.h"

#include <cstring>

#include "platform/zs_file.h"
#include "platform/zs_format.h"
#include "platform/zs_memory.h"
#include "platform/zs_result.h"
#include "platform/zs_settings.h"
#include "platform/zs_string.h"
#include "platform/zs_url.h"

namespace {

const uint32_t kMinBlockSize = 262144;      // 256 KiB
const uint32_t kMaxBlockSize = 2097152;     // 2 MiB
const uint32_t kBlocksPerFile = 512;        // blocks grow while the file holds more than this many
const uint32_t kNameCutAt = 504;            // names this long or longer are cut ...
const uint32_t kNameCutTo = 500;            // ... to this length
const uint32_t kMaxFileSuffix = 15;         // longest suffix a resource query may report
const uint32_t kUniqueTries = 100000;       // candidates tried for a free final name

const char* const kKnownSuffixes[] = {
    ".jpg", ".png", ".gif", ".bmp", ".tiff", ".raw", ".chm", ".doc", ".docx", ".pdf", ".txt", ".xls",
    ".xlsx", ".ppt", ".pptx", ".aac", ".ape", ".amr", ".mp3", ".ogg", ".wav", ".wma", ".xv", ".avi",
    ".asf", ".mpeg", ".mpga", ".mpg", ".mp4", ".m3u", ".mov", ".wmv", ".rmvb", ".rm", ".3gp", ".dat",
    ".flv", ".mkv", ".qnmv", ".swf", ".exe", ".msi", ".jar", ".ipa", ".apk", ".img", ".rar", ".zip",
    ".iso", ".bz2", ".tar", ".ra", ".gz", ".7z", ".bin", ".torrent",
};

const char* const kVideoSuffixes[] = {
    ".xv", ".avi", ".asf", ".mpeg", ".mpga", ".mpg", ".mp4", ".m3u", ".mov",
    ".wmv", ".rmvb", ".rm", ".3gp", ".dat", ".flv", ".mkv", ".qnmv", ".swf",
};

// Table entries carry their dot, so the suffix must be passed with it; case does not matter.
bool in_table(const char* suffix, const char* const* table, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (zs_stricmp(suffix, table[i]) == 0) return true;
    return false;
}

bool ends_with_rw(const char* text) {
    size_t n = std::strlen(text);
    return n >= 3 && zs_stricmp(text + n - 3, ".rw") == 0;
}

// max_len does not count the terminator, so out must hold max_len + 1 bytes. Text that is too long
// leaves out untouched.
int copy_text(char* out, size_t max_len, const char* text) {
    size_t n = std::strlen(text);
    if (n > max_len) return DK_ERR_NAME_TOO_LONG;
    std::memcpy(out, text, n + 1);
    return 0;
}

// Cuts a name (or a base) that reached kNameCutAt characters.
void cut_long(char* name) {
    // After the cut a name has at most 503 characters, so adding ".rw" gives at most 506, within
    // DK_FILE_NAME_MAX. A name of 503 stays whole, one of 504 drops to 500.
    if (std::strlen(name) >= kNameCutAt) name[kNameCutTo] = '\0';
}

// Joins the parts into out; false when the result does not fit.
bool join(char* out, size_t size, const char* a, const char* b, const char* c = "", const char* d = "") {
    // dk_file_info_make_file_name passes the same buffer as out and a, so every length must be
    // measured before anything is written.
    size_t la = std::strlen(a), lb = std::strlen(b), lc = std::strlen(c), ld = std::strlen(d);
    if (la + lb + lc + ld >= size) return false;
    std::memcpy(out, a, la);
    std::memcpy(out + la, b, lb);
    std::memcpy(out + la + lb, c, lc);
    // The terminator is copied from d, which is why an unused part has to be an empty string and
    // not null.
    std::memcpy(out + la + lb + lc, d, ld + 1);
    return true;
}

// A path that does not fit the buffer counts as not existing.
bool path_exists(const char* dir, const char* name, const char* tail = "") {
    char full[ZS_MAX_PATH];
    return join(full, sizeof(full), dir, name, tail) && zs_file_exists(full) == 1;
}

uint32_t units_for(uint64_t bytes) { return static_cast<uint32_t>(zs_bytes_to_units(bytes)); }

uint32_t file_units(const DK_FILE_INFO* fi) { return units_for(fi->file_size); }

// Bytes of a list: units x unit size, capped at a known file size.
uint64_t list_bytes(const DK_FILE_INFO* fi, const zs_range_list* list) {
    // Lists count whole units, so the last, partly used unit would overstate the size. With
    // 4096-byte units, a fully written 1000-byte file counts 4096 and is capped to 1000. While the
    // size is unknown there is no cap.
    uint64_t bytes = zs_units_to_bytes(zs_range_list_get_total_num(list));
    return fi->file_size != 0 && bytes > fi->file_size ? fi->file_size : bytes;
}

// An unknown size never counts as covered, however much the list holds.
bool list_covers_file(const DK_FILE_INFO* fi, const zs_range_list* list) {
    zs_range all{0, file_units(fi)};
    return fi->file_size != 0 && zs_range_list_is_include_range(list, &all) == 1;
}

void free_slot_table(DK_SLOT_TABLE* t) {
    if (t->entries) zs_free(t->entries);
    std::memset(t, 0, sizeof(*t));
}

// A fresh slot table of one slot per hash block, for block-slot storage.
int make_slot_table(DK_FILE_INFO* fi) {
    // Does nothing until both the storage mode and the block count are known, so mode and size may
    // be set in either order and the later call builds the table. A table that already has the
    // right count keeps its entries.
    if (fi->storage_mode == 0 || fi->block_count == 0 || fi->slots.count == fi->block_count) return 0;
    void* entries = nullptr;
    int rc = zs_malloc(fi->block_count * static_cast<uint32_t>(sizeof(DK_SLOT_ENTRY)), &entries);
    if (rc != 0) return rc;
    std::memset(entries, 0, fi->block_count * sizeof(DK_SLOT_ENTRY));
    // The old table is released only after the new allocation has succeeded, so running out of
    // memory leaves it in place.
    free_slot_table(&fi->slots);
    fi->slots.count = fi->block_count;
    fi->slots.reserved1 = UINT32_MAX;
    fi->slots.reserved2 = UINT32_MAX;
    fi->slots.entries = static_cast<DK_SLOT_ENTRY*>(entries);
    return 0;
}

int alloc_cleared(uint32_t size, uint8_t** out) {
    void* p = nullptr;
    int rc = zs_malloc(size, &p);
    if (rc != 0) return rc;
    std::memset(p, 0, size);
    *out = static_cast<uint8_t*>(p);
    return 0;
}

// block_count drops to 0 together with the buffers; a nonzero count therefore means that both of
// them exist, which dk_file_info_set_file_size relies on.
void free_hash_list(DK_FILE_INFO* fi) {
    if (fi->block_hashes) zs_free(fi->block_hashes);
    if (fi->verified_bitmap) zs_free(fi->verified_bitmap);
    fi->block_hashes = nullptr;
    fi->verified_bitmap = nullptr;
    fi->block_count = 0;
}

// Bits past the end read as clear, and the length is tested before the bitmap is touched, so a
// bitmap of length 0 is never dereferenced. Block 10 is bit 2 of byte 1.
bool bit_set(const uint8_t* bitmap, uint32_t len, uint32_t i) {
    return i / 8 < len && (bitmap[i / 8] & (1u << (i % 8))) != 0;
}

// The data file's path: directory followed by name.
bool data_path(const DK_FILE_INFO* fi, char* out, size_t size) { return join(out, size, fi->path, fi->name); }

// Splits "dir/file" of a path into the directory (with "/") and the file name.
int split_path(const char* full, char* dir, size_t dir_size, char* name, size_t name_size) {
    // "/d/x.mp4.rw" becomes "/d/" and "x.mp4.rw". Without a slash the directory is empty; a path
    // that ends in a slash has no file name and fails with the same code as one that is too long.
    const char* slash = std::strrchr(full, '/');
    size_t dir_len = slash ? static_cast<size_t>(slash - full) + 1 : 0;
    const char* file = full + dir_len;
    if (dir_len >= dir_size || std::strlen(file) >= name_size || *file == '\0') return DK_ERR_NAME_TOO_LONG;
    std::memcpy(dir, full, dir_len);
    dir[dir_len] = '\0';
    std::memcpy(name, file, std::strlen(file) + 1);
    return 0;
}

// Drops everything a damaged or missing block map may have told, keeping what
// the task itself gave: callbacks, names, URLs and the storage mode.
void reset_progress(DK_FILE_INFO* fi) {
    // The copy is bytewise, so after the uninit below its extra, hash, slot and list pointers
    // refer to released memory. Only arrays and plain values may be taken back from it.
    DK_FILE_INFO keep;
    std::memcpy(&keep, fi, sizeof(keep));
    dk_file_info_uninit(fi);
    // Init clears the whole structure, so size, content id, statistics and no_disk are reset too
    // unless they are restored below.
    dk_file_info_init(fi, keep.user_data);
    fi->callbacks = keep.callbacks;
    std::memcpy(fi->name, keep.name, sizeof(fi->name));
    std::memcpy(fi->path, keep.path, sizeof(fi->path));
    std::memcpy(fi->user_name, keep.user_name, sizeof(fi->user_name));
    std::memcpy(fi->origin_url, keep.origin_url, sizeof(fi->origin_url));
    std::memcpy(fi->ref_url, keep.ref_url, sizeof(fi->ref_url));
    std::memcpy(fi->cfg_path, keep.cfg_path, sizeof(fi->cfg_path));
    fi->temp_suffix = keep.temp_suffix;
    fi->storage_mode = keep.storage_mode;
}

// A map's stored name becomes the data file's name. A map is saved as the
// data file's name plus ".cfg", so it must name exactly the file it sits
// beside ("x.mp4.rw" for "x.mp4.rw.cfg"), and be one safe component.
bool map_names_its_file(const DK_BLOCK_MAP* m, const char* data_file) {
    // A map without a stored name is accepted, and apply_map then keeps the name already set.
    if (m->name_len == 0) return true;
    if (zs_is_safe_name_component(m->name) != 1) return false;
    const char* slash = std::strrchr(data_file, '/');
    return std::strcmp(m->name, slash ? slash + 1 : data_file) == 0;
}

// Takes the stored state of a decoded map into the file info. A map whose
// name or size cannot be trusted is damaged and changes nothing.
int apply_map(DK_FILE_INFO* fi, DK_BLOCK_MAP* m, const char* data_file) {
    if (!map_names_its_file(m, data_file) || m->file_size > dk_file_size_limit()) return DK_BLOCK_MAP_ERR_DAMAGED;
    if (m->extra_len != 0) {
        if (fi->extra) zs_free(fi->extra);
        // The extra block is moved, not copied. The map's pointer is cleared because
        // dk_file_info_load_cfg frees the map afterwards.
        fi->extra = m->extra;
        fi->extra_len = m->extra_len;
        m->extra = nullptr;
        m->extra_len = 0;
    }
    int rc = 0;
    // The size has to be in place before the ranges are read, as the limit below is computed from
    // it.
    if (m->file_size != 0 && (rc = dk_file_info_set_file_size(fi, m->file_size)) != 0) return rc;
    fi->temp_suffix = m->temp_suffix;
    if (m->name_len != 0) std::memcpy(fi->name, m->name, m->name_len + 1);
    if (m->origin_len != 0) std::memcpy(fi->origin_url, m->origin_url, m->origin_len + 1);
    if (m->ref_len != 0) std::memcpy(fi->ref_url, m->ref_url, m->ref_len + 1);
    // This value lasts only while the file size is unknown; otherwise the second
    // dk_file_info_set_file_size call below computes the block size again from the file size.
    fi->block_size = m->block_size;
    fi->cid_valid = m->cid_valid;
    if (m->cid_valid) std::memcpy(fi->cid, m->cid, sizeof(fi->cid));

    // Ranges in the stored unit convert inward to the present one.
    const uint64_t unit = zs_get_data_unit_size();
    const uint64_t stored = m->unit_size;
    const uint64_t limit = fi->file_size != 0 ? file_units(fi) : UINT64_MAX;
    zs_range_list_clear(&fi->written);
    zs_range_node* at = nullptr;
    for (uint32_t i = 0; i < m->range_count; ++i) {
        // Start rounds up and end rounds down, so only units that were stored completely count as
        // written. With stored units of 1024 and present units of 4096, index 1 and count 8 cover
        // bytes 1024 to 9216; first becomes 1, end becomes 2, and just the unit at bytes 4096 to
        // 8192 is kept.
        uint64_t first = (m->ranges[i].index * stored + unit - 1) / unit;
        uint64_t end = (static_cast<uint64_t>(m->ranges[i].index) + m->ranges[i].num) * stored / unit;
        if (first >= limit) continue;
        if (end > limit) end = limit;
        // Drops ranges that shrank to nothing and those whose end no longer fits the 32-bit unit
        // index.
        if (end <= first || end > UINT32_MAX) continue;
        zs_range r{static_cast<uint32_t>(first), static_cast<uint32_t>(end - first)};
        if ((rc = zs_range_list_add_range(&fi->written, &r, at, &at)) != 0) return rc;
    }
    // After a restart nothing is held in memory, so what has been received is exactly what has
    // been written.
    if ((rc = zs_range_list_copy(&fi->written, &fi->received)) != 0) return rc;
    // Remembered so that dk_file_info_save_cfg writes the bitmap again even if no hash list has
    // arrived since.
    fi->map_had_bitmap = m->bitmap_present;

    if (fi->file_size != 0) {
        if ((rc = dk_file_info_set_file_size(fi, fi->file_size)) != 0) return rc;
        zs_range_list_clear(&fi->verified);
        for (uint32_t b = 0; b < fi->block_count; ++b) {
            zs_range r = dk_block_to_range(b, fi->block_size, fi->file_size);
            // A block counts as verified only if all of it is written. From map version 4 on its
            // bit must be set as well; for older versions being written is enough. The bitmap and
            // the verified list are updated together so that they agree.
            if (zs_range_list_is_include_range(&fi->written, &r) != 1) continue;
            if (m->version >= 4 && !bit_set(m->bitmap, m->bitmap_len, b)) continue;
            fi->verified_bitmap[b / 8] |= static_cast<uint8_t>(1u << (b % 8));
            if ((rc = zs_range_list_add_range(&fi->verified, &r, nullptr, nullptr)) != 0) return rc;
        }
    }
    fi->bitmap_from_map = (m->version >= 4 && !m->bitmap_present) ? 0 : 1;

    // Maps before version 6 leave the mode the task already had. If that is block slots, the test
    // below rejects the map.
    if (m->version >= 6) fi->storage_mode = m->storage_mode;
    if (fi->storage_mode != 0) {
        // The slot table is checked against the real length of the data file; a failed stat passes
        // as length 0.
        uint64_t actual = 0;
        if (zs_get_file_stat(data_file, &actual, nullptr) != 0) actual = 0;
        if (m->storage_mode == 0 || fi->file_size == 0 ||
            dk_slot_table_check(&m->slots, fi->block_count, fi->block_size, fi->file_size, actual) != 0)
            return DK_BLOCK_MAP_ERR_SLOTS;
        free_slot_table(&fi->slots);
        // The table's entries now belong to the file info, so the map's copy is zeroed before the
        // map is freed.
        fi->slots = m->slots;
        std::memset(&m->slots, 0, sizeof(m->slots));
    }

    fi->stats[DK_STAT_DOWN_EXIST] = dk_file_info_written_bytes(fi);
    // In slot storage, having every byte written is not enough: all slots must be in use too.
    if (fi->storage_mode == 1 && fi->file_size != 0 && dk_file_info_written_bytes(fi) >= fi->file_size &&
        fi->slots.used == fi->slots.count)
        fi->complete_in_slots = 1;
    return 0;
}

}  // namespace

// Clears the structure without releasing anything, so it is for fresh memory or for a structure
// that has just been through uninit.
void dk_file_info_init(DK_FILE_INFO* fi, void* user_data) {
    std::memset(fi, 0, sizeof(*fi));
    fi->user_data = user_data;
    zs_range_list_init(&fi->verified);
    zs_range_list_init(&fi->written);
    zs_range_list_init(&fi->received);
    zs_range_list_init(&fi->bad_ranges);
    fi->tolerance_state = DK_TOLERANCE_UNDECIDED;
}

void dk_file_info_set_callbacks(DK_FILE_INFO* fi, const DK_FILE_INFO_CALLBACKS* callbacks) {
    // The table is copied, so the caller's structure need not outlive the call.
    fi->callbacks = *callbacks;
}

// Releases the owned buffers and resets their pointers and counts, so a second call finds nothing
// to free. Names, URLs, size, statistics, callbacks and storage mode stay; reset_progress runs
// init afterwards to clear them.
void dk_file_info_uninit(DK_FILE_INFO* fi) {
    if (fi->extra) zs_free(fi->extra);
    fi->extra = nullptr;
    fi->extra_len = 0;
    free_hash_list(fi);
    free_slot_table(&fi->slots);
    zs_range_list_clear(&fi->verified);
    zs_range_list_clear(&fi->written);
    zs_range_list_clear(&fi->received);
    zs_range_list_clear(&fi->bad_ranges);
    fi->closing = 0;
    fi->bitmap_from_map = 0;
    fi->tolerance_state = DK_TOLERANCE_UNDECIDED;
    fi->no_disk = 0;
}

int dk_file_info_set_names(DK_FILE_INFO* fi, const char* user_name, const char* dir) {
    // Both lengths are checked before either copy, so a failure changes neither field, and the
    // results of copy_text below can be ignored.
    if ((user_name && std::strlen(user_name) > DK_FILE_TEXT_MAX) || (dir && std::strlen(dir) > DK_FILE_TEXT_MAX))
        return DK_ERR_NAME_TOO_LONG;
    if (user_name) copy_text(fi->user_name, DK_FILE_TEXT_MAX, user_name);
    if (dir) copy_text(fi->path, DK_FILE_TEXT_MAX, dir);
    return 0;
}

int dk_file_info_set_urls(DK_FILE_INFO* fi, const char* origin_url, const char* ref_url) {
    // As with the names, either both URLs are accepted or neither is changed.
    if ((origin_url && std::strlen(origin_url) > DK_FILE_URL_MAX) || (ref_url && std::strlen(ref_url) > DK_FILE_URL_MAX))
        return DK_ERR_NAME_TOO_LONG;
    if (origin_url) copy_text(fi->origin_url, DK_FILE_URL_MAX, origin_url);
    if (ref_url) copy_text(fi->ref_url, DK_FILE_URL_MAX, ref_url);
    return 0;
}

int dk_file_info_set_name(DK_FILE_INFO* fi, const char* name) { return copy_text(fi->name, DK_FILE_NAME_MAX, name); }

// The returned text points into the file info itself: it must not be freed, and a later setter
// changes it under the caller.
static int get_text(const char* text, const char** out) {
    *out = text[0] ? text : nullptr;
    return text[0] ? 1 : 0;
}
int dk_file_info_get_name(const DK_FILE_INFO* fi, const char** out) { return get_text(fi->name, out); }
int dk_file_info_get_user_name(const DK_FILE_INFO* fi, const char** out) { return get_text(fi->user_name, out); }
int dk_file_info_get_path(const DK_FILE_INFO* fi, const char** out) { return get_text(fi->path, out); }
int dk_file_info_get_origin_url(const DK_FILE_INFO* fi, const char** out) { return get_text(fi->origin_url, out); }
int dk_file_info_get_ref_url(const DK_FILE_INFO* fi, const char** out) { return get_text(fi->ref_url, out); }

// Doubles the block size until 512 blocks hold the file or the maximum is reached. 256 KiB blocks
// last up to 128 MiB; a 200 MiB file gets 512 KiB, since 512 of those hold 256 MiB. Beyond 1 GiB
// the size stays at 2 MiB and the block count grows instead.
uint32_t dk_calc_block_size(uint64_t file_size) {
    uint32_t size = kMinBlockSize;
    while (size < kMaxBlockSize && static_cast<uint64_t>(size) * kBlocksPerFile < file_size) size *= 2;
    return size;
}

// The last block is cut at the end of the file, and a block past the end gets no bytes. With
// 262144-byte blocks in a 600000-byte file, block 2 starts at 524288 and has 75712 bytes left. A
// file size of 0 means unknown and yields a full block.
zs_range dk_block_to_range(uint32_t block, uint32_t block_size, uint64_t file_size) {
    const uint32_t unit = zs_get_data_unit_size();
    const uint32_t per_block = (block_size + unit - 1) / unit;
    uint64_t start = static_cast<uint64_t>(block) * block_size;
    uint64_t bytes = block_size;
    if (file_size != 0) bytes = start >= file_size ? 0 : (file_size - start < block_size ? file_size - start : block_size);
    return zs_range{block * per_block, units_for(bytes)};
}

uint64_t dk_file_size_limit() {
    int gib = DK_FILE_SIZE_MAX_GIB;
    // A missing, zero or negative setting falls back to the default.
    if (zs_settings_get_int(DK_FILE_SIZE_MAX_KEY, &gib) != 0 || gib <= 0) gib = DK_FILE_SIZE_MAX_GIB;
    // Widened before the shift, because a GiB count shifted by 30 overflows 32 bits: the default
    // of 4096 gives 2^42 bytes.
    return static_cast<uint64_t>(gib) << 30;
}

int dk_file_info_set_file_size(DK_FILE_INFO* fi, uint64_t size) {
    // Sizes come from servers, hubs and block maps; the hash list, the bitmap
    // and the slot table grow with them.
    if (size > dk_file_size_limit()) return DK_ERR_FILE_TOO_BIG;
    const uint32_t unit = zs_get_data_unit_size();
    fi->file_size = size;
    fi->block_size = dk_calc_block_size(size);
    fi->units_per_block = (fi->block_size + unit - 1) / unit;
    // Hashes held so far are no longer taken as valid, even when their buffer is kept below.
    fi->hash_list_valid = 0;
    uint64_t count64 = (size + fi->block_size - 1) / fi->block_size;
    if (count64 == 0) return 0;
    // Keeps count * 20 below within 32 bits.
    if (count64 > UINT32_MAX / 20) return ZS_ERR_NO_MEMORY;
    uint32_t count = static_cast<uint32_t>(count64);
    int rc = 0;
    // With an unchanged count the hash buffer and the bitmap keep their contents. A different
    // count means a different layout, so both are dropped.
    if (count != fi->block_count) free_hash_list(fi);
    if (!fi->block_hashes) rc = alloc_cleared(count * 20, &fi->block_hashes);
    if (rc == 0 && !fi->verified_bitmap) rc = alloc_cleared((count + 7) / 8, &fi->verified_bitmap);
    if (rc == 0) {
        // Set only once both buffers exist. After a failed allocation the count stays 0, so the
        // next call frees whatever was left and starts over.
        fi->block_count = count;
        rc = make_slot_table(fi);
    }
    if (rc != 0 && fi->callbacks.on_event) fi->callbacks.on_event(fi->user_data, fi, DK_EVENT_OUT_OF_MEMORY);
    return rc;
}

int dk_file_info_set_file_mode(DK_FILE_INFO* fi, uint32_t mode) {
    if (mode > 1) return -1;
    if (fi->no_disk) return 0;
    // Stored first because make_slot_table reads it. If no size is known yet, the table is built
    // later by dk_file_info_set_file_size.
    fi->storage_mode = mode;
    return make_slot_table(fi);
}

int dk_is_known_file_suffix(const char* name) {
    const char* dot = name ? std::strrchr(name, '.') : nullptr;
    // Only the text from the last dot counts: "a.tar.gz" is looked up as ".gz", while "x.mp4.rw"
    // is looked up as ".rw" and is not known.
    return dot && in_table(dot, kKnownSuffixes, sizeof(kKnownSuffixes) / sizeof(*kKnownSuffixes)) ? 1 : 0;
}

int dk_is_video_file_name(const char* name) {
    if (!name) return 0;
    char copy[ZS_MAX_PATH];
    if (copy_text(copy, sizeof(copy) - 1, name) != 0) return 0;
    char* dot = std::strrchr(copy, '.');
    // One temporary suffix is removed first, so a running download "x.mp4.rw" is judged by ".mp4".
    // A name too long for the copy counts as not a video.
    if (dot && zs_stricmp(dot, ".rw") == 0) {
        *dot = '\0';
        dot = std::strrchr(copy, '.');
    }
    return dot && in_table(dot, kVideoSuffixes, sizeof(kVideoSuffixes) / sizeof(*kVideoSuffixes)) ? 1 : 0;
}

// Picks a source in the order user name, reported name, origin URL, then reduces it to one path
// component, fixes the suffix, finds a free name and adds ".rw". Nothing is stored before the last
// step, so a failure leaves the old name.
int dk_file_info_make_file_name(DK_FILE_INFO* fi, const char* reported, const char* file_suffix) {
    char name[1024] = "";
    bool skip_suffix = false;
    const bool have_reported = reported && reported[0];
    if (fi->user_name[0]) {
        std::strcpy(name, fi->user_name);
        // The reported suffix replaces whatever follows the last dot of the user's name:
        // "movie.v1" with the reported "a.mp4" becomes "movie.mp4". A user name with a known
        // suffix is left alone.
        if (!dk_is_known_file_suffix(fi->user_name) && have_reported && dk_is_known_file_suffix(reported)) {
            char* dot = std::strrchr(name, '.');
            if (dot) *dot = '\0';
            cut_long(name);
            if (!join(name, sizeof(name), name, std::strrchr(reported, '.'))) return DK_ERR_CANNOT_MAKE_NAME;
        }
    } else if (have_reported) {
        if (std::strlen(reported) >= sizeof(name)) return DK_ERR_CANNOT_MAKE_NAME;
        std::strcpy(name, reported);
        // A reported name keeps its own ending, even an unknown one; file_suffix applies only to
        // user names and names from the URL.
        skip_suffix = true;
    } else {
        size_t len = std::strlen(fi->origin_url);
        char from_url[504];
        if (len == 0 || zs_get_file_name_from_url(fi->origin_url, static_cast<int>(len), from_url) != 0)
            return DK_ERR_CANNOT_MAKE_NAME;
        from_url[sizeof(from_url) - 1] = '\0';
        std::strcpy(name, from_url);
    }
    cut_long(name);
    // Names come from servers and URLs: keep them one component of the directory.
    for (char* c = name; *c; ++c)
        if (*c == '/' || *c == '\\') *c = '_';
    // Checked after the separators are replaced: an empty name, "." and ".." do not name a file in
    // the directory.
    if (!name[0] || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return DK_ERR_CANNOT_MAKE_NAME;

    // A suffix that is too long or holds a separator is ignored and the name stays as it is.
    // Otherwise "clip.php" with the suffix "mp4" becomes "clip.mp4".
    if (!skip_suffix && !dk_is_known_file_suffix(name) && file_suffix && file_suffix[0] &&
        std::strlen(file_suffix) <= kMaxFileSuffix && !std::strchr(file_suffix, '/') && !std::strchr(file_suffix, '\\')) {
        char* dot = std::strrchr(name, '.');
        if (dot) *dot = '\0';
        cut_long(name);
        if (!join(name, sizeof(name), name, ".", file_suffix)) return DK_ERR_CANNOT_MAKE_NAME;
    }

    // A name is taken if either the final file or its ".rw" form exists, since another unfinished
    // download may hold the latter.
    if (path_exists(fi->path, name) || path_exists(fi->path, name, ".rw")) {
        char base[1024];
        char suffix[1024] = "";
        std::strcpy(base, name);
        char* dot = std::strrchr(base, '.');
        if (dot) {
            std::strcpy(suffix, dot);
            *dot = '\0';
        }
        cut_long(base);
        // Tries "x_1.mp4", "x_2.mp4" and so on for a taken "x.mp4". The loop ends at the first
        // free name or when the path grows too long.
        for (uint32_t n = 1;; ++n) {
            char number[16];
            zs_snprintf(number, sizeof(number), "_%u", n);
            if (std::strlen(fi->path) + std::strlen(base) + std::strlen(number) >= DK_CFG_PATH_MAX)
                return DK_ERR_CANNOT_MAKE_NAME;
            char candidate[1024];
            if (!join(candidate, sizeof(candidate), base, number, suffix)) return DK_ERR_CANNOT_MAKE_NAME;
            if (!path_exists(fi->path, candidate) && !path_exists(fi->path, candidate, ".rw")) {
                std::strcpy(name, candidate);
                break;
            }
        }
    }
    // The suffix goes on last, after the search for a free name, because that search tests both
    // forms itself.
    if (!join(name, sizeof(name), name, ".rw")) return DK_ERR_NAME_TOO_LONG;
    int rc = dk_file_info_set_name(fi, name);
    if (rc != 0) return rc;
    fi->temp_suffix = 1;
    return 0;
}

// Returns 0 both when there is nothing to save (a play-only task or no name yet) and when saving
// fails, so 0 alone does not signal an error.
int dk_file_info_save_cfg(DK_FILE_INFO* fi) {
    if (fi->no_disk || !fi->name[0]) return 0;
    char cfg[ZS_MAX_PATH];
    if (!join(cfg, sizeof(cfg), fi->path, fi->name, ".cfg") || std::strlen(cfg) > DK_CFG_PATH_MAX) return 0;

    DK_BLOCK_MAP m;
    dk_block_map_clear(&m);
    // The map only borrows the extra block, the bitmap and the slot table, so it must not go
    // through dk_block_map_free here. The range array is the one buffer to release.
    m.extra = fi->extra;
    m.extra_len = fi->extra_len;
    m.unit_size = zs_get_data_unit_size();
    m.file_size = fi->file_size;
    m.temp_suffix = fi->temp_suffix;
    m.name_len = static_cast<uint32_t>(std::strlen(fi->name));
    if (m.name_len > DK_BLOCK_MAP_NAME_MAX) return 0;
    std::memcpy(m.name, fi->name, m.name_len);
    m.origin_len = static_cast<uint32_t>(std::strlen(fi->origin_url));
    std::memcpy(m.origin_url, fi->origin_url, m.origin_len);
    m.ref_len = static_cast<uint32_t>(std::strlen(fi->ref_url));
    std::memcpy(m.ref_url, fi->ref_url, m.ref_len);
    m.block_size = fi->block_size;
    m.cid_valid = fi->cid_valid;
    std::memcpy(m.cid, fi->cid, sizeof(m.cid));
    m.range_count = zs_range_list_size(&fi->written);
    zs_range* ranges = nullptr;
    if (m.range_count != 0) {
        if (zs_malloc(m.range_count * static_cast<uint32_t>(sizeof(zs_range)), reinterpret_cast<void**>(&ranges)) != 0)
            return 0;
        uint32_t i = 0;
        // The linked list is flattened into an array; the bound keeps the copy inside the
        // allocation, and the count is then set to the entries really copied.
        for (zs_range_node* n = fi->written.first; n && i < m.range_count; n = n->next, ++i) ranges[i] = {n->index, n->num};
        m.range_count = i;
    }
    m.ranges = ranges;
    // The bitmap is stored only if a resource query supplied hashes or the loaded map already had
    // one.
    m.bitmap_present = (fi->hash_list_valid == 1 || fi->map_had_bitmap == 1) ? 1 : 0;
    if (m.bitmap_present) {
        m.bitmap_len = (fi->block_count + 7) / 8;
        m.bitmap = fi->verified_bitmap;
    }
    m.storage_mode = fi->storage_mode;
    if (fi->storage_mode != 0) m.slots = fi->slots;
    int rc = dk_block_map_save(cfg, &m);
    if (ranges) zs_free(ranges);
    if (rc != 0) return 0;
    // Recorded only after a successful save. The length check above guarantees that the path fits.
    std::strcpy(fi->cfg_path, cfg);
    return 1;
}

int dk_file_info_load_cfg(DK_FILE_INFO* fi, const char* cfg_path) {
    size_t len = std::strlen(cfg_path);
    if (len > DK_CFG_PATH_MAX || len <= 4) return 0;
    char data_file[ZS_MAX_PATH];
    // The last four characters are removed without being compared: "x.mp4.rw.cfg" leads to
    // "x.mp4.rw". The length test above rules out an empty result.
    std::memcpy(data_file, cfg_path, len - 4);
    data_file[len - 4] = '\0';
    DK_BLOCK_MAP m{};
    if (dk_block_map_load(cfg_path, &m) != 0) return 0;
    int rc = apply_map(fi, &m, data_file);
    // Runs whether or not the map was accepted; parts that apply_map took over have already been
    // detached from it.
    dk_block_map_free(&m);
    if (rc != 0) return 0;
    std::strcpy(fi->cfg_path, cfg_path);
    return 1;
}

int dk_file_info_continue(DK_FILE_INFO* fi, const char* cfg_path) {
    size_t len = std::strlen(cfg_path);
    if (len > DK_CFG_PATH_MAX || len <= 4) return DK_BLOCK_MAP_ERR_DAMAGED;
    char data_file[ZS_MAX_PATH];
    std::memcpy(data_file, cfg_path, len - 4);
    data_file[len - 4] = '\0';
    const bool have_map = zs_file_exists(cfg_path) == 1;
    // Without the data file there is nothing to resume, even if the map exists.
    if (zs_file_exists(data_file) != 1) return DK_BLOCK_MAP_ERR_DAMAGED;

    char dir[512], name[512];
    // The name limit is DK_FILE_NAME_MAX plus the terminator, tighter than the local array, so
    // that a resumed name obeys the same bound as one set directly.
    if (split_path(data_file, dir, sizeof(dir), name, DK_FILE_NAME_MAX + 1) != 0) return DK_BLOCK_MAP_ERR_DAMAGED;
    // Path and name are set before the map is loaded because reset_progress carries them over if
    // the load fails.
    std::strcpy(fi->path, dir);
    std::strcpy(fi->name, name);
    fi->temp_suffix = ends_with_rw(name) ? 1 : 0;
    // Without a readable map nothing in the data file can be proven: keep the
    // file and download everything again rather than trust unverified bytes.
    if (!have_map || dk_file_info_load_cfg(fi, cfg_path) != 1) reset_progress(fi);
    return 0;
}

int dk_file_info_finish_rename(DK_FILE_INFO* fi) {
    char from[ZS_MAX_PATH], target[ZS_MAX_PATH];
    if (!data_path(fi, from, sizeof(from))) return DK_ERR_NAME_TOO_LONG;
    size_t len = std::strlen(from);
    // Works in both directions: a temporary name loses its last three characters, a name without
    // the suffix gains ".rw". A second call therefore turns the name back.
    if (fi->temp_suffix) {
        if (len < 3) return DK_ERR_NO_FILE_NAME;
        std::memcpy(target, from, len - 3);
        target[len - 3] = '\0';
    } else if (!join(target, sizeof(target), from, ".rw")) {
        return DK_ERR_NAME_TOO_LONG;
    }
    // An existing file of the final name belongs to the user: never replace it,
    // take the first free "base(n).ext" instead.
    char chosen[ZS_MAX_PATH];
    std::strcpy(chosen, target);
    const char* file = std::strrchr(target, '/');
    file = file ? file + 1 : target;
    const char* dot = std::strrchr(file, '.');
    // A leading dot does not start an extension, so ".profile" becomes ".profile(1)" while "x.mp4"
    // becomes "x(1).mp4".
    size_t base_len = dot && dot != file ? static_cast<size_t>(dot - target) : std::strlen(target);
    for (uint32_t n = 1;; ++n) {
        // The rename itself is the test for a free name, with no separate existence check
        // beforehand. A result of -1 leads to the next candidate and any other error ends the
        // search; after the plain name, up to kUniqueTries numbered ones are tried.
        int rc = zs_rename_file(from, chosen);
        if (rc == 0) break;
        if (rc != -1 || n > kUniqueTries) return rc;
        char number[16];
        zs_snprintf(number, sizeof(number), "(%u)", n);
        if (base_len + std::strlen(number) + std::strlen(target + base_len) >= sizeof(chosen))
            return DK_ERR_NAME_TOO_LONG;
        // Each candidate is built from the untouched target, so numbers do not pile up as in
        // "x(1)(2).mp4".
        std::memcpy(chosen, target, base_len);
        chosen[base_len] = '\0';
        std::strcat(chosen, number);
        std::strcat(chosen, target + base_len);
    }
    const char* final_name = std::strrchr(chosen, '/');
    final_name = final_name ? final_name + 1 : chosen;
    if (copy_text(fi->name, sizeof(fi->name) - 1, final_name) != 0) return DK_ERR_NAME_TOO_LONG;
    fi->temp_suffix = fi->temp_suffix ? 0 : 1;
    return 0;
}

int dk_file_info_delete_cfg(DK_FILE_INFO* fi) {
    char cfg[ZS_MAX_PATH];
    // The recorded path comes first because finish_rename changes name, after which a path built
    // from it would no longer match the saved map.
    if (fi->cfg_path[0]) std::strcpy(cfg, fi->cfg_path);
    else if (!join(cfg, sizeof(cfg), fi->path, fi->name, ".cfg")) return DK_ERR_NAME_TOO_LONG;
    char temp[ZS_MAX_PATH];
    // Also removes a ".tmp" file beside the map; a failure here does not affect the result.
    if (join(temp, sizeof(temp), cfg, ".tmp") && zs_file_exists(temp) == 1) zs_delete_file(temp);
    fi->cfg_path[0] = '\0';
    // A map that is already gone counts as deleted.
    return zs_file_exists(cfg) == 1 ? zs_delete_file(cfg) : 0;
}

int dk_file_info_delete_data_file(DK_FILE_INFO* fi) {
    char path[ZS_MAX_PATH];
    // Uses the current name, so after finish_rename this deletes the finished file.
    if (!data_path(fi, path, sizeof(path))) return DK_ERR_NAME_TOO_LONG;
    return zs_file_exists(path) == 1 ? zs_delete_file(path) : 0;
}

// Written data alone is not enough: each block must also be verified. While the size is unknown
// the answer is 0.
int dk_file_info_is_complete(const DK_FILE_INFO* fi) {
    return list_covers_file(fi, &fi->verified) && list_covers_file(fi, &fi->received) &&
                   list_covers_file(fi, &fi->written)
               ? 1
               : 0;
}

int dk_file_info_get_percent(const DK_FILE_INFO* fi) {
    if (fi->file_size == 0) return 0;
    if (dk_file_info_is_complete(fi)) return 100;
    // Counts whole written units without the cap of list_bytes, so it can pass 100. A 1000-byte
    // file in one 4096-byte unit gives 409, which is reported as 99 until verification completes.
    uint64_t percent = zs_units_to_bytes(zs_range_list_get_total_num(&fi->written)) * 100 / fi->file_size;
    return percent > 100 ? 99 : static_cast<int>(percent);
}

uint64_t dk_file_info_received_bytes(const DK_FILE_INFO* fi) { return list_bytes(fi, &fi->received); }
uint64_t dk_file_info_written_bytes(const DK_FILE_INFO* fi) { return list_bytes(fi, &fi->written); }

// Gives the same answer before and after the final rename: "x.mp4.rw" and "x.mp4" both look for
// "x.mp4.rw.cfg". A path that does not fit counts as missing.
int dk_file_info_cfg_missing(const DK_FILE_INFO* fi) {
    if (fi->storage_mode != 0) return 1;
    char data[ZS_MAX_PATH], cfg[ZS_MAX_PATH];
    if (!join(data, sizeof(data), fi->path, "/", fi->name)) return 1;
    // Only the final temporary suffix goes: ".rw" inside a name or a directory stays.
    if (ends_with_rw(data)) data[std::strlen(data) - 3] = '\0';
    if (!join(cfg, sizeof(cfg), data, ".rw.cfg")) return 1;
    return zs_file_exists(cfg) == 1 ? 0 : 1;
}
