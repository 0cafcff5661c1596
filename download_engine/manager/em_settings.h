// The settings store dxe.cfg: the manager's options, the task list's
// counters and the application's small preferences as text lines
// "key=value\n" in the work directory. Keys and values are at most 255
// bytes, trimmed of spaces, tabs, CR and LF when an entry is made; the first
// entry of a key wins. Reading an absent key adds it with the caller's
// default. Every change is saved at once: the lines go to "dxe.cfg.tmp",
// which is synced and renamed over "dxe.cfg", so the file is always either
// the old or the new store. One mutex guards the store, the save included;
// any thread.
#pragma once

#include <cstdint>

#define EM_SETTINGS_FILE "dxe.cfg"
#define EM_SETTINGS_TEMP_FILE "dxe.cfg.tmp"
#define EM_SETTINGS_TEXT_SIZE 256  // key and value buffers, terminator included

enum em_settings_result {
    EM_ERR_SETTINGS_NO_PATH = 14337,  // the file's path came out empty
    EM_ERR_SETTINGS_EMPTY = 14342,    // a save with no entry (the file is left as it is)
};

// Loads dxe.cfg of work_dir (created empty when missing); 0 when the store
// exists already. A load failure is not reported: the store keeps what was read.
int em_settings_init(const char* work_dir);
int em_settings_uninit();  // saves, then frees the store

// value: a 256-byte buffer holding the default on entry. ZS_ERR_SETTINGS_NULL_KEY,
// ZS_ERR_SETTINGS_NULL_VALUE; ZS_ERR_BAD_ARGUMENT for a key holding CR, LF or
// "=" or a value holding CR or LF; -1 outside init .. uninit.
int em_settings_get_str(const char* key, char* value);
int em_settings_set_str(const char* key, const char* value);
int em_settings_get_int(const char* key, uint32_t* value);  // "%d"; a text without a number reads 0
int em_settings_set_int(const char* key, int value);
int em_settings_get_bool(const char* key, int* value);      // 1 for a non-zero number
int em_settings_set_bool(const char* key, int value);

// The stored number or flag, the default added when absent; the default
// when the store cannot answer.
int em_settings_int(const char* key, int fallback);
int em_settings_flag(const char* key, int fallback);

// The download limit in force: a session's (the player's), never stored and
// overriding "system.download_limit_speed", else the stored one; -1 ends
// the session's.
void em_settings_set_session_download_limit(int kbps);
int em_settings_download_limit();

// Calls visit(key, value, context) for every entry, in order, under the mutex.
typedef void (*em_settings_visitor)(const char* key, const char* value, void* context);
int em_settings_for_each(em_settings_visitor visit, void* context);
