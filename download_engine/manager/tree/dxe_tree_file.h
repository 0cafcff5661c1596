// The tree file's layout and the file-level steps of the tree store: record
// heads, exact reads and writes, companion names, a new file, the legacy
// conversion and compaction. Little-endian layout:
//   0 u16 0 | 2 u16 version 2 | 4 u32 0 | 8 u32 node-id counter
//   12 64 reserved bytes | 76 records, back to back.
// A record: u16 kind (1 live, 0 dead) | u16 0xFFFF | u32 length of what
// follows these 8 bytes (84 + data + name + extra) | 84-byte body (see
// DXE_TREE_RECORD) | data, name (no terminator), extra bytes.
// The legacy format (version 1) has records from offset 12, each a 44-byte
// head (u16 kind, 6 bytes unread, u32 id, parent, previous, next, first,
// last, child count, data length, name length) before its data and name.
//
// A file that replaces another (".cur" after a conversion, ".tmp" after a
// compaction or for a copy) is written whole, flushed, and renamed over its
// target, so a crash leaves the old file or the new one, never a torn one.
#pragma once

#include <cstdint>

#define DXE_TREE_VERSION 2
#define DXE_TREE_LEGACY_VERSION 1
#define DXE_TREE_COUNTER_OFFSET 8u
#define DXE_TREE_RECORDS_OFFSET 76u     // first record
#define DXE_TREE_NEW_FILE_SIZE 77u      // header and one zero byte at 76
#define DXE_TREE_RECORD_HEAD_SIZE 92u   // 8-byte head and 84-byte body
#define DXE_TREE_RECORD_FIXED 84u       // what the length counts besides the payloads
#define DXE_TREE_LEGACY_RECORDS 12u
#define DXE_TREE_LEGACY_HEAD_SIZE 44u
#define DXE_TREE_NAME_SIZE 512u         // names are shorter than this
#define DXE_TREE_PATH_SIZE 1024u        // a resolved path and its terminator
#define DXE_TREE_ROOT_MARK 0x80000000u  // link ids above it name the root

#define DXE_TREE_KIND_DEAD 0
#define DXE_TREE_KIND_LIVE 1

// One record's head and body as they lie in the file.
struct DXE_TREE_RECORD {
    uint16_t kind;         // DXE_TREE_KIND_LIVE or DXE_TREE_KIND_DEAD
    uint32_t length;       // bytes after the 8-byte head
    uint32_t id;           // the node id; for the root the handle it was written under
    uint32_t parent;       // 0 for the root
    uint32_t prev;         // previous sibling, 0 if none
    uint32_t next;         // next sibling, 0 if none
    uint32_t first;        // first child, 0 if none
    uint32_t last;         // last child, 0 if none
    uint32_t child_count;
    uint32_t data_length;
    uint32_t name_length;
    uint32_t root;         // 1 for the root record
    uint64_t data_hash;    // zs_hash_str64 of the data; never checked
    uint64_t name_hash;    // zs_hash_str64 of the name; never checked
    uint32_t created;      // date in ms, cut to 32 bits (dxe_tree_stamp_ms), at creation
    uint32_t modified;     // the same at the last write
    uint32_t reserved1;    // carried unchanged
    uint64_t reserved2;
    uint32_t reserved3;
    uint32_t extra_length; // a third payload no operation sets
};

// The creation and modification stamp of a record: the date in
// milliseconds since 1970, cut to 32 bits (never read back by the store).
uint32_t dxe_tree_stamp_ms();

void dxe_tree_record_encode(const DXE_TREE_RECORD* record, uint8_t out[DXE_TREE_RECORD_HEAD_SIZE]);
// Decodes the 8-byte head, and the body when body is 1 (92 bytes given).
void dxe_tree_record_decode(const uint8_t* bytes, int body, DXE_TREE_RECORD* out);
// The payload lengths agree with the length, the name is shorter than 512
// bytes, and the record lies within file_size from offset.
int dxe_tree_record_fits(const DXE_TREE_RECORD* record, uint64_t offset, uint64_t file_size);

// Exactly size bytes, else DT_ERR_SHORT_READ / DT_ERR_SHORT_WRITE or the
// system's error.
int dxe_tree_read_at(int fd, uint64_t offset, void* buffer, uint32_t size);
int dxe_tree_write_at(int fd, uint64_t offset, const void* data, uint32_t size);
int dxe_tree_write_u32(int fd, uint64_t offset, uint32_t value);
int dxe_tree_read_u32(int fd, uint64_t offset, uint32_t* out);
int dxe_tree_read_version(int fd, uint16_t* out);  // the u16 at offset 2 of a whole 8-byte header
int dxe_tree_write_kind(int fd, uint64_t offset, uint16_t kind);

// "<path><suffix>" into out (DXE_TREE_PATH_SIZE + 8 bytes).
void dxe_tree_companion(const char* path, const char* suffix, char* out);

// A new file at path (replacing what is there): version 2, counter 1, 77 bytes.
int dxe_tree_file_create(const char* path);
// Copies from to target through "<path>.tmp" and a rename over target.
int dxe_tree_file_copy_over(const char* path, const char* from, const char* target);

// Converts the version-1 file at path into a version-2 file built as
// "<path>.cur" and renamed over it. The legacy root (id 1) and every parent
// id 1 become 0x80000001. A record that does not fit the file (or carries a
// name of 512 bytes or more) ends the list; the original is then kept as
// "<path>.old". On a failure path is left as it was. -1 for a version other
// than 1.
int dxe_tree_upgrade_v1(const char* path);

// Copies the header and every live record, in file order, into
// "<path>.tmp" and renames it over path. On a failure path is left as it was.
int dxe_tree_file_compact(const char* path);
