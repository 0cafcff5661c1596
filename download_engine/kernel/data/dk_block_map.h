// The block map: the ".rw.cfg" file beside a task's data file, the task's only
// resume record. It holds the file's size, names, URLs, content id, the ranges
// already written, the verified-block bitmap and, for block-slot storage, the
// slot table. Every integer is little-endian and every field is written and read
// one by one through the byte codec; texts carry no terminator.
//
// A map is saved by writing a temporary file beside it, flushing it to the
// device and renaming it over the old map, so a crash or a failed write leaves
// either the old map or the new one, never a torn one.
#pragma once

#include <cstdint>

#include "platform/zs_range.h"

enum dk_block_map_result {
    DK_BLOCK_MAP_ERR_DAMAGED = 6159, // wrong version, bad length or value, the map ends early; nothing to continue from
    DK_BLOCK_MAP_ERR_SLOTS = 6244,   // slot table damaged, inconsistent with the file or the data file, or over-used
};

enum {
    DK_BLOCK_MAP_VERSION = 7,          // the version every save writes
    DK_BLOCK_MAP_OLDEST_VERSION = 3,   // the oldest version still read
    DK_BLOCK_MAP_OLD_UNIT_SIZE = 65536, // unit size of versions 3 and 4, which do not store it
    DK_BLOCK_MAP_NAME_MAX = 504,       // longest stored data file name
    DK_BLOCK_MAP_URL_MAX = 1023,       // longest stored URL
    DK_BLOCK_MAP_HASH_LEN = 20,        // SHA-1 digest length, the only hash length accepted
};

// One slot of a block-slot data file: which hash block it holds.
struct DK_SLOT_ENTRY {
    uint32_t block_index; // hash block stored in this slot
    uint32_t used;        // 1 when the slot holds that block
};

// Slot table of a block-slot data file; slot s occupies bytes
// [s x slot size, (s + 1) x slot size) and slots 0 .. used-1 are assigned.
struct DK_SLOT_TABLE {
    uint32_t count;          // number of slots (= hash blocks of the file)
    uint32_t used;           // slots assigned so far
    uint32_t reserved1;      // all bits set
    uint32_t reserved2;      // all bits set
    DK_SLOT_ENTRY* entries;  // count entries (zs_malloc), null when count is 0
};

// A block map as it stands in the file. Arrays are owned by the record when it
// was filled by dk_block_map_decode / dk_block_map_load (free with
// dk_block_map_free); a record built for encoding may point at the caller's data.
struct DK_BLOCK_MAP {
    uint32_t version;                          // format version (7 when written)
    uint8_t* extra;                            // opaque extra block of the task, null when none
    uint32_t extra_len;                        // its length (version 7 only)
    uint32_t unit_size;                        // data unit in bytes that the ranges count
    uint64_t file_size;                        // file size in bytes, 0 when unknown
    uint32_t temp_suffix;                      // 1 when the name ends with ".rw"
    uint32_t name_len;                         // length of name
    char name[DK_BLOCK_MAP_NAME_MAX + 1];      // data file name, NUL-terminated in memory
    uint32_t origin_len;                       // length of origin_url
    char origin_url[DK_BLOCK_MAP_URL_MAX + 1]; // origin URL
    uint32_t ref_len;                          // length of ref_url
    char ref_url[DK_BLOCK_MAP_URL_MAX + 1];    // referrer URL
    uint32_t block_size;                       // hash block size when written
    uint32_t cid_valid;                        // 1 when cid holds the content id
    uint8_t cid[DK_BLOCK_MAP_HASH_LEN];        // content id
    uint32_t range_count;                      // number of written ranges
    zs_range* ranges;                          // written ranges in units of unit_size, in order
    uint32_t bitmap_present;                   // 1 when a verified-block bitmap is stored (versions 4 to 7)
    uint32_t bitmap_len;                       // its length in bytes
    uint8_t* bitmap;                           // bit i (byte i / 8, mask 1 << (i mod 8)) set when block i verified
    uint32_t storage_mode;                     // 0 plain file, 1 block slots (versions 6 and 7)
    DK_SLOT_TABLE slots;                       // slot table, only when storage_mode is not 0
};

// Clears every field (no arrays).
void dk_block_map_clear(DK_BLOCK_MAP* map);
// Frees the arrays of a decoded map and clears it.
void dk_block_map_free(DK_BLOCK_MAP* map);

// Bytes that dk_block_map_encode writes for the map (always version 7).
uint32_t dk_block_map_encoded_size(const DK_BLOCK_MAP* map);
// Writes the map as version 7 into out → 0, or ZS_ERR_CODEC_SHORT when capacity is short.
int dk_block_map_encode(const DK_BLOCK_MAP* map, uint8_t* out, uint32_t capacity, uint32_t* out_len);
// Parses versions 3 to 7 → 0, DK_BLOCK_MAP_ERR_DAMAGED or ZS_ERR_NO_MEMORY. Bytes after
// the last field are ignored. On failure the record is left cleared.
int dk_block_map_decode(const uint8_t* data, uint32_t length, DK_BLOCK_MAP* out);

// Encodes and saves the map at path through "<path>.tmp", fdatasync and rename
// → 0 or an error; on failure the map already at path is untouched.
int dk_block_map_save(const char* path, const DK_BLOCK_MAP* map);
// Reads and decodes the map at path → 0, -1 when it does not exist, an error
// number, DK_BLOCK_MAP_ERR_DAMAGED or ZS_ERR_NO_MEMORY.
int dk_block_map_load(const char* path, DK_BLOCK_MAP* out);

// Checks a loaded slot table against the file: count must equal
// expected_count and not be below used, no block may sit in two used slots,
// and the data file (data_file_size bytes) must hold the used slots (the last
// may be short) → 0 or DK_BLOCK_MAP_ERR_SLOTS.
int dk_slot_table_check(const DK_SLOT_TABLE* table, uint32_t expected_count, uint32_t slot_size,
                        uint64_t file_size, uint64_t data_file_size);
