// File info: what identifies a task's file on disk and lets a download resume
// after a restart. It owns the data file's names (the name ends in ".rw" while
// the download runs), the hash block layout, the verified-block bitmap, the
// written / verified / received range lists, the statistics counters, and the
// block map beside the data file ("<name>.rw.cfg", see dk_block_map.h).
//
// Everything runs on the kernel thread. Results are 0 for success unless a
// function says otherwise.
#pragma once

#include <cstdint>

#include "kernel/data/dk_block_map.h"
#include "platform/zs_range.h"

struct zs_list;
struct DK_FILE_INFO;
struct DK_FM_FILE;

enum dk_file_info_result {
    DK_ERR_NAME_TOO_LONG = 6152,    // name, user name, directory, URL or block map path too long
    DK_ERR_NO_DIRECTORY = 6155,     // open requested without a directory
    DK_ERR_NO_FILE_NAME = 6156,     // open requested without a file name
    DK_ERR_CANNOT_MAKE_NAME = 6157, // no file name can be made, or no unique name fits
    DK_ERR_OPEN_REFUSED = 6158,     // the file manager refused to start the open
    DK_ERR_FILE_TOO_BIG = 6165,     // a file size above the bound of DK_FILE_SIZE_MAX_KEY
};

// Largest file size a task takes from any source, in GiB (default 4 TiB).
#define DK_FILE_SIZE_MAX_KEY "data_manager.max_file_size_gib"
#define DK_FILE_SIZE_MAX_GIB 4096

enum {
    DK_FILE_NAME_MAX = 507,        // longest data file name (with ".rw")
    DK_FILE_TEXT_MAX = 511,        // longest user name or directory
    DK_FILE_URL_MAX = 1023,        // longest URL
    DK_CFG_PATH_MAX = 1016,        // longest block map path
    DK_FILE_STAT_COUNT = 17,       // statistics counters, in report order
    DK_STAT_DOWN_EXIST = 0,        // counter: bytes found written when the task was continued
    DK_TOLERANCE_UNDECIDED = 1,    // tolerance_state values
    DK_TOLERANCE_VIDEO = 2,
    DK_TOLERANCE_NOT_VIDEO = 3,
    DK_EVENT_OUT_OF_MEMORY = 110,  // on_event code: the hash list could not be sized
};

// The data manager's answers to the file info, each called with user_data.
struct DK_FILE_INFO_CALLBACKS {
    void (*on_file_open)(void* user_data, DK_FILE_INFO* info, int result);
    void (*on_file_closed)(void* user_data, DK_FILE_INFO* info, int result);
    void (*on_block_checked)(void* user_data, DK_FILE_INFO* info, zs_range block, int verified);
    void (*on_event)(void* user_data, DK_FILE_INFO* info, int code);
    void (*on_get_vod_buffers)(void* user_data, DK_FILE_INFO* info, zs_range range, zs_list* out);
};

struct DK_FILE_INFO {
    char name[512];                  // data file name; ends with ".rw" while temp_suffix is 1
    char path[512];                  // directory, ending in "/"; paths are path followed by name
    char user_name[512];             // file name the caller asked for, may be empty
    uint32_t temp_suffix;            // 1 when name ends with the temporary suffix ".rw"
    char cfg_path[DK_CFG_PATH_MAX + 8]; // block map path once saved or loaded, empty before
    uint64_t file_size;              // file size in bytes, 0 while unknown
    uint32_t block_size;             // hash block size in bytes
    uint32_t units_per_block;        // data units per hash block
    uint32_t cid_valid;              // 1 when cid holds the content id
    uint8_t cid[20];                 // content id
    uint32_t gcid_valid;             // 1 when gcid is known
    uint8_t gcid[20];                // global content id
    uint8_t* extra;                  // opaque extra block of the task, kept in the block map
    uint32_t extra_len;              // its length
    uint32_t hash_list_valid;        // 1 when block_hashes came from a resource query
    uint32_t hash_level;             // level that came with that hash list; kept, not interpreted
    uint32_t block_count;            // number of hash blocks
    uint8_t* block_hashes;           // block_count x 20 bytes, SHA-1 of each block
    uint8_t* verified_bitmap;        // ceil(block_count / 8) bytes; bit i set when block i verified
    uint32_t bitmap_from_map;        // 1 when the bitmap was taken from a block map at load
    uint32_t map_had_bitmap;         // 1 when the loaded block map carried a bitmap
    char origin_url[1024];           // origin URL
    char ref_url[1024];              // referrer URL
    zs_range_list verified;          // ranges of verified blocks
    zs_range_list written;           // ranges written to the data file
    zs_range_list received;          // ranges that arrived and were kept (in memory or written)
    DK_FILE_INFO_CALLBACKS callbacks; // the data manager's callbacks
    void* user_data;                 // their user data (the data manager)
    zs_range_list bad_ranges;        // blocks that failed verification and were let pass
    uint32_t tolerance_state;        // 1 undecided, 2 video file, 3 not a video file
    uint32_t closing;                // 1 from the close request until the data file is closed
    uint32_t no_disk;                // 1 for play-only tasks: no data file, no block map
    uint64_t stats[DK_FILE_STAT_COUNT]; // statistics counters of the task, in report order
    uint32_t storage_mode;           // 0 plain file, 1 block slots
    uint32_t complete_in_slots;      // 1 when a block-slot file is complete
    DK_SLOT_TABLE slots;             // block-slot storage: which block each slot of the data file holds
};

// Life cycle.
void dk_file_info_init(DK_FILE_INFO* info, void* user_data);
void dk_file_info_set_callbacks(DK_FILE_INFO* info, const DK_FILE_INFO_CALLBACKS* callbacks);
void dk_file_info_uninit(DK_FILE_INFO* info);

// Names and URLs; a null argument leaves its field as it is.
int dk_file_info_set_names(DK_FILE_INFO* info, const char* user_name, const char* dir);  // DK_ERR_NAME_TOO_LONG
int dk_file_info_set_urls(DK_FILE_INFO* info, const char* origin_url, const char* ref_url);  // DK_ERR_NAME_TOO_LONG
int dk_file_info_set_name(DK_FILE_INFO* info, const char* name);  // DK_ERR_NAME_TOO_LONG above 507 characters
// Getters → 1 and the text when it is non-empty, else 0 and null.
int dk_file_info_get_name(const DK_FILE_INFO* info, const char** out);
int dk_file_info_get_user_name(const DK_FILE_INFO* info, const char** out);
int dk_file_info_get_path(const DK_FILE_INFO* info, const char** out);
int dk_file_info_get_origin_url(const DK_FILE_INFO* info, const char** out);
int dk_file_info_get_ref_url(const DK_FILE_INFO* info, const char** out);

// Stores the size and sizes the hash list and bitmap for it (ZS_ERR_NO_MEMORY through
// on_event 110); in block-slot storage also a fresh slot table when the block
// size changes. A size above dk_file_size_limit() is refused with
// DK_ERR_FILE_TOO_BIG and changes nothing.
int dk_file_info_set_file_size(DK_FILE_INFO* info, uint64_t size);
// The bound on file sizes in bytes, read from DK_FILE_SIZE_MAX_KEY.
uint64_t dk_file_size_limit();
// Chooses the data file name (ends in ".rw", unique in the directory).
// reported_name: the name the task's servers derive, or null; file_suffix: the
// suffix a resource query reported (without "."), or null. → 0, DK_ERR_CANNOT_MAKE_NAME or DK_ERR_NAME_TOO_LONG.
int dk_file_info_make_file_name(DK_FILE_INFO* info, const char* reported_name, const char* file_suffix);
// 0 or 1; -1 above 1. Ignored for play-only tasks. The data side changes it
// only while its data file is not open.
int dk_file_info_set_file_mode(DK_FILE_INFO* info, uint32_t mode);

// The block map. save → 1 written, 0 failed (the previous map stays intact);
// load → 1 loaded, 0 failed (the file info is then left as it was).
int dk_file_info_save_cfg(DK_FILE_INFO* info);
int dk_file_info_load_cfg(DK_FILE_INFO* info, const char* cfg_path);
// Continues from the block map at cfg_path (data file: the same path without
// ".cfg"). → 0, or DK_BLOCK_MAP_ERR_DAMAGED when there is no data file, or no block map and no data
// file. A missing, damaged or rejected map keeps the data file and resumes with
// nothing written.
int dk_file_info_continue(DK_FILE_INFO* info, const char* cfg_path);


// Completion: moves the data file to its final name (the name without ".rw"),
// never over an existing file: a taken name becomes "base(n).ext". name then
// holds the final name and temp_suffix is 0.
int dk_file_info_finish_rename(DK_FILE_INFO* info);
int dk_file_info_delete_cfg(DK_FILE_INFO* info);
int dk_file_info_delete_data_file(DK_FILE_INFO* info);

// Progress.
int dk_file_info_get_percent(const DK_FILE_INFO* info);        // 0..100
int dk_file_info_is_complete(const DK_FILE_INFO* info);        // 1 or 0
uint64_t dk_file_info_received_bytes(const DK_FILE_INFO* info);
uint64_t dk_file_info_written_bytes(const DK_FILE_INFO* info);

// 1 when storage_mode is not 0 or the block map "<dir><name without its final
// .rw>.rw.cfg" does not exist.
int dk_file_info_cfg_missing(const DK_FILE_INFO* info);

// Suffix tables: the known file suffixes and the video suffixes.
int dk_is_known_file_suffix(const char* name);
int dk_is_video_file_name(const char* name);

// Hash block layout.
uint32_t dk_calc_block_size(uint64_t file_size);
zs_range dk_block_to_range(uint32_t block, uint32_t block_size, uint64_t file_size);
