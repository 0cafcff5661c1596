// Bencode reader over a file: values are parsed through one small window
// over the file, so memory stays small for torrents of any size. File
// entries (dictionaries holding "length" inside a list) are handed to a
// callback and freed instead of being kept in the tree, and the piece hashes
// are passed over; while the value of the top-level "info" key is read every
// byte of it goes into a SHA-1, which gives the torrent's info hash.
//
// Values come from pools made by dxe_bencode_init (the torrent reader's
// start), shared by every thread that reads.
#pragma once

#include <cstdint>

#include "platform/zs_digest.h"
#include "platform/zs_list.h"
#include "platform/zs_map.h"

#define DXE_BENCODE_WINDOW 1024       // bytes of the file held at a time
#define DXE_BENCODE_LOOKAHEAD 15      // unread bytes kept in the window before each value
#define DXE_BENCODE_MAX_DEPTH 64      // lists and dictionaries nested deeper are refused

enum dxe_bencode_result {
    DXE_ERR_TORRENT_MISSING = 15361,   // the torrent file does not exist
    DXE_ERR_TORRENT_INVALID = 15362,   // empty file, bad bencode, a required key missing, an unsafe name
    DXE_ERR_TORRENT_TOO_LARGE = 15363, // a file of 4 GiB or more
    DXE_ERR_TORRENT_READ = 15367,      // reading the file failed
    DXE_ERR_TORRENT_NOT_INIT = 15407,  // the reader's pools are not made
};

enum dxe_bencode_kind {
    DXE_BENCODE_KIND_INT = 0,
    DXE_BENCODE_KIND_STRING = 1,
    DXE_BENCODE_KIND_LIST = 2,
    DXE_BENCODE_KIND_DICT = 3,
};

// Common head of every value; the full record follows by kind.
struct DXE_BENCODE_VALUE {
    uint32_t kind;  // dxe_bencode_kind
};

struct DXE_BENCODE_INT {
    DXE_BENCODE_VALUE head;
    uint64_t value;  // unsigned; a number with any other character (a sign too) reads as 0
};

struct DXE_BENCODE_STRING {
    DXE_BENCODE_VALUE head;
    uint32_t length;  // bytes, without the added terminator
    char* bytes;      // length bytes and a terminating zero; null for passed-over piece hashes
};

struct DXE_BENCODE_LIST {
    DXE_BENCODE_VALUE head;
    zs_list items;  // DXE_BENCODE_VALUE* in order (file entries are not kept)
};

struct DXE_BENCODE_DICT {
    DXE_BENCODE_VALUE head;
    zs_map entries;       // DXE_BENCODE_STRING* key -> DXE_BENCODE_VALUE*, by key bytes; the first of equal keys counts
    uint32_t has_length;  // 1 when a "length" key was met
};

// Takes a file entry while the parse runs; the entry is freed afterwards.
// A result other than 0 ends the parse with that result.
typedef int (*dxe_bencode_file_func)(void* user, DXE_BENCODE_DICT* entry);

struct dxe_bencode_reader {
    int fd;                        // the file, read-only
    uint64_t file_size;            // bytes in the file (below 4 GiB)
    uint64_t window_offset;        // file offset of window[0]
    uint32_t fill;                 // bytes held in the window
    uint32_t pos;                  // read position in the window
    uint32_t length_keys;          // "length" keys met so far
    uint32_t depth;                // lists and dictionaries open around the read position
    int hashing;                   // 1 while the value of the top-level "info" is read
    int info_hashed;               // 1 once that value is complete in sha1
    int skipping;                  // 1 while piece hashes are passed over
    zs_sha1_ctx sha1;              // SHA-1 of the "info" value
    dxe_bencode_file_func on_file; // null: file entries are counted and freed
    void* user;                    // for on_file
    uint8_t window[DXE_BENCODE_WINDOW];
};

// Pools of values; every call below answers DXE_ERR_TORRENT_NOT_INIT without them.
int dxe_bencode_init();
int dxe_bencode_uninit();

// Opens path read-only at offset 0: DXE_ERR_TORRENT_MISSING, DXE_ERR_TORRENT_INVALID
// for an empty file, DXE_ERR_TORRENT_TOO_LARGE, or the open's error.
int dxe_bencode_reader_open(dxe_bencode_reader* reader, const char* path, dxe_bencode_file_func on_file, void* user);
// Back to offset 0 with the counters and the hash cleared.
int dxe_bencode_reader_rewind(dxe_bencode_reader* reader);
void dxe_bencode_reader_close(dxe_bencode_reader* reader);

// Parses the value at the read position into *out (freed with dxe_bencode_free).
// DXE_ERR_TORRENT_INVALID for bad bencode or a value running past the file's
// end, ZS_ERR_BAD_ARGUMENT for a byte-string length that is not a number,
// DXE_ERR_TORRENT_READ, or the file callback's result.
int dxe_bencode_parse(dxe_bencode_reader* reader, DXE_BENCODE_VALUE** out);
void dxe_bencode_free(DXE_BENCODE_VALUE* value);

// The value of key in dict, or null.
DXE_BENCODE_VALUE* dxe_bencode_find(DXE_BENCODE_DICT* dict, const char* key);
// The same when that value has the kind, else null.
DXE_BENCODE_STRING* dxe_bencode_find_string(DXE_BENCODE_DICT* dict, const char* key);
DXE_BENCODE_DICT* dxe_bencode_find_dict(DXE_BENCODE_DICT* dict, const char* key);
DXE_BENCODE_LIST* dxe_bencode_find_list(DXE_BENCODE_DICT* dict, const char* key);
DXE_BENCODE_INT* dxe_bencode_find_int(DXE_BENCODE_DICT* dict, const char* key);
