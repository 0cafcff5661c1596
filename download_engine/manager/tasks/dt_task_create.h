// Task creation: a creation request checked and turned into a resident
// record, the identity key that finds a source again (one source is never
// downloaded twice), the file key that keeps two tasks from writing one
// file, the choice of a free file name, the resident-record cache, and the
// later changes of a task's name, URL and content id. Manager thread only.
//
// Every name that reaches a path (given, from a link, a torrent or the
// kernel) must stand as one path component (em_is_safe_file_name), else
// DXE_ERR_BAD_NAME. Directories and names are stored with a one-byte
// length, so both stay below 256 bytes.
#pragma once

#include <cstdint>

#include "manager/dxe_types.h"
#include "manager/tasks/dt_task_list.h"
#include "manager/tasks/dt_task_record.h"

struct DXE_TORRENT_INFO;

// The host's creation request is DXE_CREATE_TASK of the public interface's
// records; the caller owns it and everything it points to, the engine copies
// what it keeps.

#define DT_MAX_DIR_LENGTH 255     // a stored directory (one-byte length)
#define DT_MAX_NAME_LENGTH 255    // a stored file name (one-byte length)
#define DT_MAX_SEED_LENGTH 1015   // a torrent path
#define DT_UNIQUE_NAME_TRIES 9    // digits 0..8
#define DT_CLOUD_HOST_KEY "cloud.download_host"  // setting: host of the cloud service's download URLs
#define DT_DOWNLOAD_PATH_KEY "system.download_path"
#define DT_ENCODING_KEY "system.encoding_mode"
#define DT_BT_SMALL_FILE 5120     // the default selection skips files of at most this size
#define DT_BT_MAX_INDEX 0xFFFE

// Builds the resident record of a request: 0 and *out (registered in the
// resident cache), DXE_ERR_TASK_EXIST and *existing_id when the source is a
// task already, else an error with nothing left behind.
int dt_build_resident(const DXE_CREATE_TASK* create, DT_TASK_RECORD** out, uint32_t* existing_id);

// Identity keys (DT_KEY_SIZE bytes). dt_make_identity_key replaces every
// "%7C" of a kind-0 or kind-4 URL by "|" in place (the URL must be writable)
// and updates url_len.
int dt_make_identity_key(DXE_CREATE_TASK* create, uint8_t key[DT_KEY_SIZE]);
// Length, ELF hash and byte sum of the URL, cut before a short "&n=" tail of a
// cloud download URL (DT_CLOUD_HOST_KEY); DXE_ERR_BAD_URL for a short,
// unparsable or foreign URL.
int dt_url_identity_key(const char* url, uint32_t length, uint8_t key[DT_KEY_SIZE]);
int dt_cid_identity_key(const char* hex, uint8_t key[DT_KEY_SIZE]);  // DXE_ERR_BAD_LINK_HASH
int dt_local_file_identity_key(const DXE_CREATE_TASK* create, uint8_t key[DT_KEY_SIZE]);  // DT_ERR_NO_LOCAL_FILE
// "http://" + the cloud download host + "/download?fid=" into out (size
// bytes); 0 when no host is set (no URL is then a cloud download URL).
uint32_t dt_cloud_download_prefix(char* out, uint32_t size);

// File key: CRC-16/X-25 of directory and name bytes, above it the low 16
// bits of the name's ELF hash; DXE_ERR_BAD_NAME when the name is empty.
int dt_file_key(const char* dir, uint32_t dir_len, const char* name, uint32_t name_len, uint32_t* out);
// 1 when another task has the file key of dir and name or the file, or the
// file with ".rw" appended, exists.
int dt_file_taken(const char* dir, const char* name);
int dt_local_file_exists(const char* dir, const char* name);
// Makes the name of a resident record free: "movie.mp4" becomes movie0.mp4,
// movie1.mp4, ... movie8.mp4, "clip" clip0, clip01, ...; sets the record's
// name and file key; DT_ERR_NAME_TAKEN when all are taken.
int dt_make_unique_name(DT_TASK_RECORD* record);

// Torrent selection into a new ascending u16 array (zs_free; null for 0 entries).
int dt_select_bt_files(const uint32_t* indexes, uint32_t count, uint32_t file_count, uint16_t** out,
                       uint32_t* out_count);
int dt_select_all_bt_files(const DXE_TORRENT_INFO* torrent, uint16_t** out, uint32_t* out_count);

// A kind-0 trovend:// link that wraps an ed2k link becomes that ed2k link
// (kind 4). The URL must be writable and hold url_len + 1 bytes.
int dt_unwrap_trovend_ed2k(DXE_CREATE_TASK* create);
// An upper-case "HTTP", "TROVEND" or "ED2K" at the start written in lower case.
void dt_lower_scheme(char* url);
const char* dt_name_from_url(const char* url, uint32_t length);  // the link's file name, or null
// 1 when a task has this content id (case ignored); its id into *out_id when given.
int dt_cid_in_use(const char* hex, uint32_t* out_id);

// Changes of a created task.
typedef void (*dt_name_notify_func)(uint32_t task_id, const char* name, uint32_t length);
int dt_rename_task(DT_TASK* task, const char* name, uint32_t length);
// Takes the kernel task's file name (".rw" dropped); a first synchronisation
// is told to notify (may be null).
int dt_sync_file_name(DT_TASK* task, dt_name_notify_func notify);
int dt_fetch_cid(DT_TASK* task);  // kind 0 only
int dt_set_cid(DT_TASK* task, const uint8_t cid[DT_KEY_SIZE]);
int dt_set_url(DT_TASK* task, const char* url, uint32_t length);  // kind 6 only
