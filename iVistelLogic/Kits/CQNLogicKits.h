// CQNLogicKits: the logic layer's table of directories (bundle resources for
// the screen, configuration and record files, cached replies, the system
// version), filled by the configuration module at its start and read by
// every module through the static getters. Beside it: the bounded text
// buffer of the modules' records, URL escaping into a fixed output, the size
// of a directory tree, the text of a JSON array and the engine's text
// settings.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class CQNLogicKits {
public:
    virtual ~CQNLogicKits() = default;

    // The one instance, made on first use with every field null; never deleted.
    static CQNLogicKits* getOBJ();

    // Fills the table: 0, or -1 when memory runs out (fields filled so far stay).
    static int initLogicKits();
    // Frees every field; 0.
    static int uninitLogicKits();

    // The fields; null before initLogicKits. Directories end with "/" but the
    // Documents directory.
    static const char* getResourceDir();        // bundle + "/Resource/", "/Resource/640/" or "/Resource/retina/"
    static const char* getConfigDir();          // Documents + "/.config/"
    static const char* getCacheDir();           // Library + "/Caches/tmp/"
    static const char* getOSVersion();          // the device's system version
    static const char* getBundleResourceDir();  // bundle + "/Resource/", the Wi-Fi transfer server's root
    static const char* getDocumentsDir();

    // Keeps the path (null: Documents + "/.config") out of the device's
    // backup. On system 5.0.1 and later it marks the path with the backup
    // attribute; false when that fails or the system is older.
    static bool addSkipBackupAttributeToItemAtURL(const char* path = nullptr);

private:
    int init_resource_path();
    void uninit_resource_path();

    char* resource_dir_ = nullptr;
    char* config_dir_ = nullptr;
    char* fonts_cache_dir_ = nullptr;
    char* cache_dir_ = nullptr;
    char* os_version_ = nullptr;
    char* bundle_resource_dir_ = nullptr;
    char* documents_dir_ = nullptr;
};

// A bounded heap text. Consistent when data is null and length 0, or data is
// set and length is 1 to QN_BUFFER_MAX.
#define QN_BUFFER_MAX 8192
struct qn_buffer {
    char* data;
    uint32_t length;
};

// Records the length; for 1 to QN_BUFFER_MAX with a text, copies at most
// length bytes (up to a NUL) into a fresh block from the engine's allocator,
// else leaves the buffer empty. 0, or the allocator's error (buffer empty);
// 0 for a null buffer. The old text is not freed.
int qn_buffer_set(qn_buffer* buffer, const char* text, uint32_t length);
// Frees the old text and stores the new one. -1 for a null or inconsistent
// buffer, a length above QN_BUFFER_MAX, a text without length or a length
// without text (the buffer then stays as it was).
int qn_buffer_assign(qn_buffer* buffer, const char* text, uint32_t length);
// The text of a consistent buffer; null when empty, null or inconsistent.
const char* qn_buffer_get(const qn_buffer* buffer);
// The same as a string; "" where qn_buffer_get gives null.
std::string qn_buffer_text(const qn_buffer& buffer);
// Frees the text and empties the buffer.
void qn_buffer_free(qn_buffer* buffer);

// Escapes blanks, quotes, # < > [ \ ] ^ ` { | } ~, control bytes, DEL, bytes
// of 128 and more, and a "%" without two hex digits, as "%XX". -1 for a null
// text or output, an output smaller than the text, or an escaped text that
// does not fit with its NUL (the output is then empty); else the length written.
int qn_url_escape(const char* text, char* output, uint32_t output_size);
// Bytes of every file below the directory, all levels; 0 when it is not a
// directory. Links are counted as entries, never followed.
uint64_t qn_get_dir_size(const char* path);
// The text of each element followed by one blank; "" for an empty array.
void GetJsonArrayText(std::string& out, const Json::Value& array);

// The engine's text setting of the key (at most 255 bytes); the preset when
// the key is unknown or cannot be read.
std::string QNLogicSetting(const char* key, const char* preset = "");

// The children of a tree file's root as (name, data) pairs, in order.
using QNTreeEntries = std::vector<std::pair<std::string, std::string>>;
// False when the file cannot be opened or one of its children cannot be read.
bool qn_read_tree_children(const std::string& path, QNTreeEntries* out);
// Moves the entries of an older release's tree file through move, which
// answers false when one could not be stored. The file is deleted only once
// every entry was read and stored; otherwise it stays for the next start.
// False when it stays; true when it is gone or never existed.
bool qn_move_legacy_tree(const std::string& path, const std::function<bool(const QNTreeEntries&)>& move);
