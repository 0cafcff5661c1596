// Extra data of a task: a small tagged block stored with the task's record
// (flag DT_FLAG_HAS_EXTRA) holding the cookie sent with the task's HTTP
// requests, extra sources the kernel adds at start, the visibility of a
// hidden VOD task and the item-7 value. Little-endian:
//   0 u16 0 | 2 u16 0xFFFF (bytes 0..3 as a u32: 0xFFFF0000) | 4 u16 0 |
//   6 u16 item count | 8 items back to back: u16 type, u16 length, value.
// A block is valid when at least 13 bytes long, with the magic and a count
// above 0; a lookup stops at the end of the block or at an item that would
// run past it. Manager thread, or the loader thread during a load.
#pragma once

#include <cstdint>

#include "kernel/dk_kernel_types.h"
#include "manager/tasks/dt_task_record.h"

#define DT_EXTRA_MAGIC 0xFFFF0000u
#define DT_EXTRA_HEADER_SIZE 8
#define DT_EXTRA_ITEM_HEADER_SIZE 4
#define DT_EXTRA_MIN_VALID 13
#define DT_EXTRA_COOKIE_OVERHEAD 12      // block header and item header of the cookie block
#define DT_EXTRA_RESOURCE_SIZE 40        // fixed record of a source item
#define DT_EXTRA_NEVER 0xFFFFFFFFu       // expiry of a task that never expires

enum dt_extra_type {
    DT_EXTRA_COOKIE = 0,      // cookie text without terminator; read only as the first item
    DT_EXTRA_SOURCE = 1,      // a source: 40-byte record and its texts
    DT_EXTRA_SOURCE_2 = 2,    // likewise
    DT_EXTRA_ITEM_3 = 3,      // u32, used by no part of the engine
    DT_EXTRA_VISIBILITY = 4,  // u32 visible, u32 visible since, u32 expiry
    DT_EXTRA_ITEM_5 = 5,      // u32, used by no part of the engine
    DT_EXTRA_KEYED = 6,       // 12 bytes found by their first u32
    DT_EXTRA_ITEM_7 = 7,      // u32: the task's item-7 value
};

// One item found in a block; value points into the block.
struct DT_EXTRA_ITEM {
    uint16_t type;
    uint16_t length;
    const uint8_t* value;
    uint32_t offset;  // of the item header in the block
};

// The source record of a source item (40 bytes). A server's texts follow
// the record: URL, referrer, cookie. A peer: peer id at 8..23, capability
// 24, IPv4 address 28 (network order bytes), TCP port 32, UDP port 34,
// level 36.
enum dt_extra_source_field {
    DT_SOURCE_KIND = 0,       // word 0: DK_TASK_RES_SERVER, else a peer (1: refused by kind-6 tasks)
    DT_SOURCE_FILE_INDEX = 4, // word 1
    DT_SOURCE_URL_LENGTH = 16,    // word 4 (words 3, 5, 7 are the places of the texts)
    DT_SOURCE_REF_LENGTH = 24,    // word 6
    DT_SOURCE_COOKIE_LENGTH = 32, // word 8
    DT_SOURCE_PEER_ID = 8,
    DT_SOURCE_PEER_ID_SIZE = 16,
};

// Block checks and lookups (DT_ERR_EXTRA_TOO_LONG when there is no such item
// or the block is not valid).
int dt_extra_valid(const uint8_t* block, uint32_t length);  // 1 / 0
int dt_extra_find(uint32_t type, const uint8_t* block, uint32_t length, DT_EXTRA_ITEM* out);
// The first item of the type in items (length bytes of items, no header);
// offsets are counted from items.
int dt_extra_next(uint32_t type, const uint8_t* items, uint32_t length, DT_EXTRA_ITEM* out);
int dt_extra_find_keyed(uint32_t type, uint32_t key, const uint8_t* block, uint32_t length, DT_EXTRA_ITEM* out);
// The first source item of the type describing the same source as value
// (a source item's value): same kind and file index, and the same URL text
// (server) or peer id (peer).
int dt_extra_find_resource(uint32_t type, const uint8_t* value, uint32_t value_length, const uint8_t* block,
                           uint32_t length, DT_EXTRA_ITEM* out);
int dt_extra_cookie(const uint8_t* block, uint32_t length, const char** text, uint32_t* text_length);
// The block of a new task: one cookie item; *out (zs_malloc) holds
// length + DT_EXTRA_COOKIE_OVERHEAD bytes.
int dt_extra_cookie_block(const void* cookie, uint32_t length, uint8_t** out, uint32_t* out_length);
// Source items (types 1 and 2 together) in the block.
uint32_t dt_extra_resource_count(const uint8_t* block, uint32_t length);
// The n-th source item as the kernel takes it, its texts pointing into the
// block; DT_ERR_EXTRA_TOO_LONG past the last item, ZS_ERR_BAD_ARGUMENT for an
// item that cannot be used (short, texts past its end, a server without URL).
int dt_extra_resource(const uint8_t* block, uint32_t length, uint32_t n, DK_TASK_RESOURCE_INFO* out);

// A task's block.
int dt_read_extra(const DT_TASK* task, uint8_t* buffer, uint32_t* length);  // in: size; DXE_ERR_BUFFER_TOO_SMALL
int dt_write_extra(DT_TASK* task, const uint8_t* block, uint32_t length);
// Item value of types 1..7 copied into value (*length: in its size, out the
// value's length).
int dt_extra_get_item(const DT_TASK* task, uint32_t type, void* value, uint32_t* length);
// Sets (overwrites) or adds an item of types 1..7; fixed types take their
// size from the table (4 or 12 bytes). A block that is not valid is replaced.
int dt_extra_set_item(DT_TASK* task, uint32_t type, const void* value, uint32_t length);

// Extra sources given to the kernel task of a started task.
int dt_add_resource(const DT_TASK* task, const DK_TASK_RESOURCE_INFO* resource);  // ZS_ERR_BAD_ARGUMENT, DXE_ERR_BAD_TASK_TYPE
int dt_add_resources(const DT_TASK* task, const uint8_t* block, uint32_t length);

// Visibility of hidden VOD tasks (ids from 0x80000001).
int dt_set_vod_visible(uint32_t id, uint32_t visible, uint32_t expiry);
int dt_get_vod_visible(uint32_t id, uint32_t* visible, uint32_t* seconds_left);
// After a load: item-7 values and the visibility of hidden VOD tasks; a
// second call changes nothing.
int dt_after_load();
