/*
 * Checks hash blocks with SHA-1 and keeps the digests, the verified bitmap and the range lists of
 * a DK_FILE_INFO in step. Bytes come either from records in memory or as a finished digest of a
 * block read back; without a hash list the digest is stored, with one it is compared. The
 * read-back path goes on to the block result, which changes the range lists and calls back, while
 * the in-memory path stops at the bitmap and its return code. Once every bit is set, the gcid
 * functions hash the stored digests.
 */
#include "kernel/data/dk_block_verify.h"

#include <cstring>

#include "kernel/data/dk_data_buffer.h"
#include "platform/zs_digest.h"
#include "platform/zs_id.h"
#include "platform/zs_memory.h"
#include "platform/zs_result.h"

namespace {

const uint32_t kDigest = 20;

uint32_t unit_size() { return zs_get_data_unit_size(); }

// Bytes of block i: the block size, or the rest of the file for the last one.
uint64_t block_bytes(const DK_FILE_INFO* fi, uint32_t block) {
    // Widened before the multiplication: block 2000 of 4194304 bytes starts at 8388608000, which
    // does not fit 32 bits.
    uint64_t start = static_cast<uint64_t>(block) * fi->block_size;
    if (fi->file_size == 0) return fi->block_size;
    if (start >= fi->file_size) return 0;
    // With a file of 1000 bytes and blocks of 300, block 3 starts at 900 and has 100 bytes; block
    // 4 would start at 1200 and gives 0.
    uint64_t rest = fi->file_size - start;
    return rest < fi->block_size ? rest : fi->block_size;
}

zs_range block_range(const DK_FILE_INFO* fi, uint32_t block) {
    return dk_block_to_range(block, fi->block_size, fi->file_size);
}

// Block 10 is bit 2 of byte 1. Without a bitmap nothing is recorded, and the block goes on
// counting as unverified.
void set_bit(DK_FILE_INFO* fi, uint32_t block) {
    if (fi->verified_bitmap) fi->verified_bitmap[block / 8] |= static_cast<uint8_t>(1u << (block % 8));
}

}  // namespace

uint64_t dk_block_verify_block_bytes(const DK_FILE_INFO* fi, uint32_t block) { return block_bytes(fi, block); }

int dk_block_verify_read_back(DK_FILE_INFO* fi, uint32_t block, const uint8_t digest[20]) {
    if (block >= fi->block_count) return DK_ERR_BLOCK_INDEX;
    zs_range br = block_range(fi, block);
    // Without a hash list there is nothing to compare with, so the digest passes and becomes the
    // stored one.
    bool pass = !fi->hash_list_valid || zs_range_list_is_include_range(&fi->bad_ranges, &br);
    if (!fi->hash_list_valid) std::memcpy(fi->block_hashes + block * kDigest, digest, kDigest);
    if (!pass) pass = std::memcmp(fi->block_hashes + block * kDigest, digest, kDigest) == 0;
    // A tolerated bad block gets its bit as well, so the bitmap alone does not prove good data;
    // bad_ranges must be looked at too.
    if (pass) set_bit(fi, block);
    // A failed block also returns 0 here; the outcome reaches the owner through on_block_checked.
    return dk_block_verify_block_result(fi, block, pass ? 1 : 0);
}

int dk_block_verify_set_block_hashes(DK_FILE_INFO* fi, uint64_t size, uint32_t level, const uint8_t* hashes,
                                  uint32_t count, uint32_t block_size) {
    const uint32_t unit = unit_size();
    fi->file_size = size;
    fi->block_size = block_size;
    fi->units_per_block = (block_size + unit - 1) / unit;
    // Without an earlier list or loaded bitmap, the bits only say that a digest was computed, not
    // that it matched anything, so they are not carried over to the new list.
    bool keep_bitmap = fi->hash_list_valid || fi->bitmap_from_map;
    uint32_t bitmap_len = (count + 7) / 8;
    if (count != fi->block_count || !fi->block_hashes || !fi->verified_bitmap) {
        void* h = nullptr;
        void* b = nullptr;
        if (count > 0) {
            // Both arrays are obtained before the old ones are freed, so running out of memory
            // leaves the old pair in place.
            if (zs_malloc(count * kDigest, &h) != 0 || !h) return ZS_ERR_NO_MEMORY;
            if (zs_malloc(bitmap_len, &b) != 0 || !b) {
                zs_free(h);
                return ZS_ERR_NO_MEMORY;
            }
            std::memset(b, 0, bitmap_len);
            // Bit i stands for block i only while the block count stays the same.
            if (keep_bitmap && fi->verified_bitmap && count == fi->block_count)
                std::memcpy(b, fi->verified_bitmap, bitmap_len);
        }
        if (fi->block_hashes) zs_free(fi->block_hashes);
        if (fi->verified_bitmap) zs_free(fi->verified_bitmap);
        fi->block_hashes = static_cast<uint8_t*>(h);
        fi->verified_bitmap = static_cast<uint8_t*>(b);
        fi->block_count = count;
    }
    if (count > 0 && hashes) std::memcpy(fi->block_hashes, hashes, count * kDigest);
    if (!keep_bitmap && fi->verified_bitmap) std::memset(fi->verified_bitmap, 0, bitmap_len);
    fi->hash_level = level;
    fi->hash_list_valid = 1;
    return 0;
}

int dk_block_verify_is_block_verified(const DK_FILE_INFO* fi, uint32_t block) {
    return block < fi->block_count && fi->verified_bitmap && (fi->verified_bitmap[block / 8] >> (block % 8)) & 1 ? 1 : 0;
}

int dk_block_verify_verify_block_in_memory(DK_FILE_INFO* fi, uint32_t block, zs_list* records, int release) {
    if (block >= fi->block_count || !fi->block_hashes) return DK_ERR_BLOCK_INDEX;
    const uint32_t unit = unit_size();
    const uint64_t start = static_cast<uint64_t>(block) * fi->block_size;
    const uint64_t total = block_bytes(fi, block);
    zs_sha1_ctx sha;
    zs_sha1_init(&sha);
    uint64_t done = 0;
    zs_list_node* last_used = nullptr;
    // One pass over sorted records, each giving the bytes from the next wanted position on. With
    // units of 100 and block 2 of 500 bytes (1000 to 1499), a record of bytes 900 to 1399 gives
    // 400 from its offset 100, and one of 1300 to 1799 gives the last 100 from its offset 100. A
    // gap leaves done short of total.
    for (zs_list_node* n = records->head.next; n != &records->head && done < total; n = n->next) {
        auto* rec = static_cast<DK_RANGE_DATA_BUFFER*>(n->data);
        if (!rec->buffer) continue;
        uint64_t pos = start + done;  // the next byte wanted
        uint64_t rec_start = static_cast<uint64_t>(rec->range.index) * unit;
        uint64_t rec_len = rec->data_length;
        if (rec_len > rec->buffer_length) rec_len = rec->buffer_length;
        if (pos < rec_start || pos >= rec_start + rec_len) continue;
        uint64_t take = rec_start + rec_len - pos;
        if (take > total - done) take = total - done;
        zs_sha1_update(&sha, rec->buffer + (pos - rec_start), static_cast<uint32_t>(take));
        done += take;
        last_used = n;
    }
    if (done < total) return DK_ERR_BLOCK_NOT_IN_MEMORY;
    uint8_t digest[kDigest];
    zs_sha1_final(&sha, digest);
    uint8_t* slot = fi->block_hashes + static_cast<size_t>(block) * kDigest;
    if (fi->hash_list_valid) {
        // A mismatch returns before the bitmap or the records are touched.
        if (std::memcmp(slot, digest, kDigest) != 0) return DK_ERR_BLOCK_DIGEST;
    } else {
        std::memcpy(slot, digest, kDigest);
    }
    set_bit(fi, block);
    if (release && last_used) {
        // Records behind the last one used that lie inside the block carry only bytes already
        // hashed. The last one used and those before it stay on the list.
        zs_list_node* n = last_used->next;
        while (n != &records->head) {
            zs_list_node* next = n->next;
            auto* rec = static_cast<DK_RANGE_DATA_BUFFER*>(n->data);
            uint64_t rec_start = static_cast<uint64_t>(rec->range.index) * unit;
            if (rec_start >= start && rec_start + rec->data_length <= start + done) {
                zs_list_erase(records, n);
                dk_range_data_buffer_free(rec);
            }
            n = next;
        }
    }
    return 0;
}

int dk_block_verify_block_result(DK_FILE_INFO* fi, uint32_t block, int ok) {
    zs_range br = block_range(fi, block);
    if (ok) {
        // The lists change before the callback runs, since its handler reads them to decide what
        // must come again.
        zs_range_list_add_range(&fi->verified, &br, nullptr, nullptr);
    } else {
        zs_range_list_delete_range(&fi->received, &br, nullptr, nullptr);
        zs_range_list_delete_range(&fi->written, &br, nullptr, nullptr);
    }
    if (fi->callbacks.on_block_checked) fi->callbacks.on_block_checked(fi->user_data, fi, br, ok ? 1 : 0);
    return 0;
}

void dk_block_verify_cid_sample_ranges(uint64_t size, zs_range_list* out) {
    zs_range_list_clear(out);
    if (size == 0) return;
    zs_range r;
    if (size > ZS_CID_SAMPLED_MIN) {
        // The last sample ends exactly at the end of the file. A size of 9000000, if above the
        // threshold, gives samples at 0, 3000000 and 9000000 less the sample size.
        const uint64_t offsets[3] = {0, size / 3, size - ZS_CID_SAMPLE_SIZE};
        for (uint64_t off : offsets) {
            zs_pos_length_to_range(&r, off, ZS_CID_SAMPLE_SIZE, size);
            zs_range_list_add_range(out, &r, nullptr, nullptr);
        }
    } else {
        zs_pos_length_to_range(&r, 0, size, size);
        zs_range_list_add_range(out, &r, nullptr, nullptr);
    }
}

int dk_block_verify_all_blocks_verified(const DK_FILE_INFO* fi) {
    // No blocks counts as not verified, so a file without a block layout cannot pass as complete.
    if (fi->block_count == 0 || !fi->verified_bitmap) return 0;
    for (uint32_t b = 0; b < fi->block_count; ++b)
        if (!dk_block_verify_is_block_verified(fi, b)) return 0;
    return 1;
}

int dk_block_verify_calc_gcid(const DK_FILE_INFO* fi, uint8_t out[20]) {
    if (fi->file_size == 0 || fi->block_count == 0 || !fi->block_hashes || !dk_block_verify_all_blocks_verified(fi))
        return 0;
    zs_sha1_ctx sha;
    zs_sha1_init(&sha);
    // The digests lie back to back in block order, so one update covers them all.
    zs_sha1_update(&sha, fi->block_hashes, fi->block_count * kDigest);
    zs_sha1_final(&sha, out);
    return 1;
}

// Gives 0 for a mismatch and also when there is no known gcid or it cannot be computed yet.
int dk_block_verify_verify_gcid(const DK_FILE_INFO* fi) {
    uint8_t gcid[kDigest];
    if (!fi->gcid_valid || !dk_block_verify_calc_gcid(fi, gcid)) return 0;
    return std::memcmp(gcid, fi->gcid, kDigest) == 0 ? 1 : 0;
}
