// The kernel settings table: one process-wide, in-memory table of text keys and
// text values, guarded by one mutex. A module reads each key with its built-in
// default already in the receiving variable: a present key replaces it, a
// missing key is added with that default (so the first reader's default is the
// one every later reader sees). Keys and values hold at most 255 characters;
// longer text is cut. The table starts empty and is never saved.
#pragma once

#include <cstdint>

#define ZS_SETTINGS_TEXT_SIZE 256  // key and value buffers, terminator included

enum zs_settings_result {
    ZS_ERR_SETTINGS_NULL_KEY = 14340,    // the key is null
    ZS_ERR_SETTINGS_NULL_VALUE = 14341,  // the value or the value buffer is null
};

struct zs_settings_item {
    char key[ZS_SETTINGS_TEXT_SIZE];    // exact, case-sensitive key, NUL-terminated
    char value[ZS_SETTINGS_TEXT_SIZE];  // value text ("%d" for integers, "0"/"1" for flags)
};

// Creates the table once; a second call while it exists returns 0. Every get
// and set outside init .. uninit returns -1.
int zs_settings_init();
int zs_settings_uninit();

// value: a 256-byte buffer holding the default; replaced by the stored value.
int zs_settings_get_str(const char* key, char* value);
int zs_settings_get_int(const char* key, int* value);   // decimal text, 0 without digits
int zs_settings_get_bool(const char* key, int* value);  // 1 when the stored integer is non-zero
int zs_settings_set_str(const char* key, const char* value);  // adds or replaces
int zs_settings_set_int(const char* key, int value);
int zs_settings_set_bool(const char* key, int flag);
