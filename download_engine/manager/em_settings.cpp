// dxe.cfg: the entries in a list in insertion order; every change rewrites
// the whole file through a temporary file that replaces it.
#include "manager/em_settings.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "manager/dxe_types.h"
#include "platform/zs_file.h"
#include "platform/zs_format.h"
#include "platform/zs_list.h"
#include "platform/zs_memory.h"
#include "platform/zs_result.h"
#include "platform/zs_settings.h"
#include "platform/zs_string.h"
#include "platform/zs_thread.h"

namespace {

constexpr uint32_t kPoolItems = 16;
constexpr uint32_t kLineMax = 2 * (EM_SETTINGS_TEXT_SIZE - 1) + 2;  // key, "=", value, "\n"
constexpr uint32_t kReadPiece = 511;
constexpr uint32_t kLineBuffer = 1024;

struct entry {
    char key[EM_SETTINGS_TEXT_SIZE];
    char value[EM_SETTINGS_TEXT_SIZE];
};

// The mutex lives as long as the process, so a caller racing the teardown
// finds the store gone instead of a destroyed lock.
zs_mutex g_mutex = PTHREAD_MUTEX_INITIALIZER;
bool g_loaded = false;
zs_list g_entries;
zs_slab* g_pool = nullptr;
char g_dir[ZS_MAX_PATH] = {};

void copy_text(char* out, const char* text) {
    size_t length = std::strlen(text);
    if (length > EM_SETTINGS_TEXT_SIZE - 1) length = EM_SETTINGS_TEXT_SIZE - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
}

bool has_any(const char* text, const char* characters) { return std::strpbrk(text, characters) != nullptr; }

int check(const char* key, const char* value) {
    if (key == nullptr) return ZS_ERR_SETTINGS_NULL_KEY;
    if (value == nullptr) return ZS_ERR_SETTINGS_NULL_VALUE;
    // A line break or "=" would change the lines of the file.
    if (has_any(key, "\r\n=") || has_any(value, "\r\n")) return ZS_ERR_BAD_ARGUMENT;
    return 0;
}

entry* find(const char* key) {
    for (zs_list_node* node = g_entries.head.next; node != &g_entries.head; node = node->next) {
        entry* e = static_cast<entry*>(node->data);
        if (std::strcmp(e->key, key) == 0) return e;
    }
    return nullptr;
}

int append(const char* key, const char* value) {
    void* block = nullptr;
    int result = zs_slab_alloc(g_pool, &block);
    if (result != 0) return result;
    if (block == nullptr) return ZS_ERR_NO_MEMORY;
    entry* e = static_cast<entry*>(block);
    std::memset(e, 0, sizeof *e);
    copy_text(e->key, key);
    zs_trim_prefix_lws(e->key);
    zs_trim_postfix_lws(e->key);
    copy_text(e->value, value);
    zs_trim_prefix_lws(e->value);
    zs_trim_postfix_lws(e->value);
    result = zs_list_push(&g_entries, e);
    if (result != 0) zs_slab_free(g_pool, e);
    return result;
}

void free_entries() {
    void* data = nullptr;
    while (zs_list_size(&g_entries) > 0 && zs_list_pop(&g_entries, &data) == 0) zs_slab_free(g_pool, data);
    zs_list_clear(&g_entries);
}

int path_of(const char* name, char* out) {
    if (g_dir[0] == '\0') return DXE_ERR_BAD_PATH;
    zs_snprintf(out, ZS_MAX_PATH, "%s/%s", g_dir, name);
    return out[0] == '\0' ? EM_ERR_SETTINGS_NO_PATH : 0;
}

// Call with the mutex held.
int save() {
    if (!g_loaded) return 0;
    if (zs_list_size(&g_entries) == 0) return EM_ERR_SETTINGS_EMPTY;
    char path[ZS_MAX_PATH];
    char temp[ZS_MAX_PATH];
    int result = path_of(EM_SETTINGS_FILE, path);
    if (result == 0) result = path_of(EM_SETTINGS_TEMP_FILE, temp);
    if (result != 0) return result;
    std::string text;
    for (zs_list_node* node = g_entries.head.next; node != &g_entries.head; node = node->next) {
        const entry* e = static_cast<const entry*>(node->data);
        char line[kLineMax + 1];
        zs_snprintf(line, sizeof line, "%s=%s\n", e->key, e->value);
        text += line;
    }
    if (zs_file_exists(temp) && (result = zs_delete_file(temp)) != 0) return result;
    int fd = 0;
    if ((result = zs_open_file(temp, ZS_OPEN_CREATE | ZS_OPEN_WRITE, &fd)) != 0) return result;
    uint32_t written = 0;
    result = zs_write(fd, text.data(), static_cast<uint32_t>(text.size()), &written);
    zs_close_file(fd);
    if (result == 0 && written != text.size()) result = ZS_ERR_END_OF_FILE;
    if (result == 0 && zs_move_file(temp, path) != 0) result = -1;
    if (result != 0) zs_delete_file(temp);
    return result;
}

// Makes an entry of one line "key=value" (no line break); a line without "=" is skipped.
int take_line(char* line) {
    char* equal = std::strchr(line, '=');
    if (equal == nullptr) return 0;
    *equal = '\0';
    return append(line, equal + 1);
}

int load() {
    free_entries();
    char path[ZS_MAX_PATH];
    int result = path_of(EM_SETTINGS_FILE, path);
    if (result != 0) return result;
    int fd = 0;
    if ((result = zs_open_file(path, ZS_OPEN_CREATE | ZS_OPEN_READ, &fd)) != 0) return result;
    char buffer[kLineBuffer];
    uint32_t used = 0;
    bool skipping = false;  // inside a line too long for the buffer: it is dropped
    for (;;) {
        uint32_t room = kLineBuffer - 1 - used;
        uint32_t count = 0;
        result = zs_read(fd, buffer + used, room < kReadPiece ? room : kReadPiece, &count);
        if (result != 0 || count == 0) break;
        used += count;
        uint32_t start = 0;
        for (uint32_t i = 0; i < used && result == 0; ++i) {
            if (buffer[i] != '\n') continue;
            buffer[i] = '\0';
            if (!skipping) result = take_line(buffer + start);
            skipping = false;
            start = i + 1;
        }
        if (result != 0) break;
        std::memmove(buffer, buffer + start, used - start);
        used -= start;
        if (used == kLineBuffer - 1) {
            skipping = true;
            used = 0;
        }
    }
    zs_close_file(fd);
    return result;
}

int get_str_locked(const char* key, char* value) {
    entry* e = find(key);
    if (e != nullptr) {
        std::memcpy(value, e->value, std::strlen(e->value) + 1);
        return 0;
    }
    int result = append(key, value);
    return result != 0 ? result : save();
}

int set_str_locked(const char* key, const char* value) {
    entry* e = find(key);
    if (e != nullptr) {
        copy_text(e->value, value);
        save();
        return 0;
    }
    int result = append(key, value);
    return result != 0 ? result : save();
}

template <class F>
int locked(F body) {
    zs_mutex_lock(&g_mutex);
    int result = g_loaded ? body() : -1;
    zs_mutex_unlock(&g_mutex);
    return result;
}

}  // namespace

int em_settings_init(const char* work_dir) {
    if (work_dir == nullptr) return ZS_ERR_BAD_ARGUMENT;
    zs_mutex_lock(&g_mutex);
    if (g_loaded) {
        zs_mutex_unlock(&g_mutex);
        return 0;
    }
    int result = zs_create_slab(sizeof(entry), kPoolItems, 0, &g_pool);
    if (result == 0) {
        copy_text(g_dir, work_dir);
        zs_list_init(&g_entries);
        g_loaded = true;
        load();
    }
    zs_mutex_unlock(&g_mutex);
    return result;
}

int em_settings_uninit() {
    zs_mutex_lock(&g_mutex);
    if (!g_loaded) {
        zs_mutex_unlock(&g_mutex);
        return 0;
    }
    save();
    free_entries();
    g_loaded = false;
    zs_destroy_slab(g_pool);
    g_pool = nullptr;
    zs_mutex_unlock(&g_mutex);
    return 0;
}

int em_settings_get_str(const char* key, char* value) {
    int result = check(key, value);
    if (result != 0) return result;
    return locked([&] { return get_str_locked(key, value); });
}

int em_settings_set_str(const char* key, const char* value) {
    int result = check(key, value);
    if (result != 0) return result;
    return locked([&] { return set_str_locked(key, value); });
}

int em_settings_get_int(const char* key, uint32_t* value) {
    if (value == nullptr) return ZS_ERR_SETTINGS_NULL_VALUE;
    char text[EM_SETTINGS_TEXT_SIZE];
    zs_snprintf(text, sizeof text, "%d", static_cast<int>(*value));
    int result = em_settings_get_str(key, text);
    if (result == 0) *value = static_cast<uint32_t>(std::atoi(text));
    return result;
}

int em_settings_set_int(const char* key, int value) {
    char text[EM_SETTINGS_TEXT_SIZE];
    zs_snprintf(text, sizeof text, "%d", value);
    return em_settings_set_str(key, text);
}

int em_settings_get_bool(const char* key, int* value) {
    if (value == nullptr) return ZS_ERR_SETTINGS_NULL_VALUE;
    char text[EM_SETTINGS_TEXT_SIZE];
    zs_snprintf(text, sizeof text, "%d", *value != 0 ? 1 : 0);
    int result = em_settings_get_str(key, text);
    if (result == 0) *value = std::atoi(text) != 0 ? 1 : 0;
    return result;
}

int em_settings_set_bool(const char* key, int value) { return em_settings_set_int(key, value != 0 ? 1 : 0); }

int em_settings_int(const char* key, int fallback) {
    uint32_t value = static_cast<uint32_t>(fallback);
    return em_settings_get_int(key, &value) == 0 ? static_cast<int>(value) : fallback;
}

namespace {
int g_session_download_limit = -1;
}

void em_settings_set_session_download_limit(int kbps) { g_session_download_limit = kbps > 0 ? kbps : -1; }

int em_settings_download_limit() {
    return g_session_download_limit > 0 ? g_session_download_limit : em_settings_int("system.download_limit_speed", -1);
}

int em_settings_flag(const char* key, int fallback) {
    int value = fallback;
    return em_settings_get_bool(key, &value) == 0 ? value : (fallback != 0 ? 1 : 0);
}

int em_settings_for_each(em_settings_visitor visit, void* context) {
    if (visit == nullptr) return ZS_ERR_NO_CALLBACK;
    return locked([&] {
        for (zs_list_node* node = g_entries.head.next; node != &g_entries.head; node = node->next) {
            const entry* e = static_cast<const entry*>(node->data);
            visit(e->key, e->value, context);
        }
        return 0;
    });
}
