#include "platform/zs_settings.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/zs_format.h"
#include "platform/zs_list.h"
#include "platform/zs_memory.h"
#include "platform/zs_thread.h"

namespace {

const uint32_t kItemsPerSlab = 128;
const uint32_t kMaxText = ZS_SETTINGS_TEXT_SIZE - 1;

struct settings_table {
    bool exists;
    zs_mutex mutex;   // guards the list and every entry in it
    zs_slab* slab;    // entries
    zs_list list;     // entries in the order they were added
};

settings_table g_table;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Copies at most 255 characters of text into out (terminated).
void copy_text(char* out, const char* text) {
    size_t length = strnlen(text, kMaxText);
    memcpy(out, text, length);
    out[length] = '\0';
}

// Strips leading and trailing spaces, tabs, CR and LF in place.
void strip(char* text) {
    size_t length = strlen(text);
    while (length > 0 && is_blank(text[length - 1])) text[--length] = '\0';
    size_t start = 0;
    while (start < length && is_blank(text[start])) ++start;
    if (start > 0) memmove(text, text + start, length - start + 1);
}

zs_settings_item* find_locked(const char* key) {
    for (zs_list_node* node = g_table.list.head.next; node != &g_table.list.head; node = node->next) {
        zs_settings_item* item = static_cast<zs_settings_item*>(node->data);
        if (strcmp(item->key, key) == 0) return item;
    }
    return nullptr;
}

// Appends a new entry with the key and value stripped of blanks.
int add_locked(const char* key, const char* value) {
    void* block = nullptr;
    int result = zs_slab_alloc(g_table.slab, &block);
    if (result != 0) return result;
    zs_settings_item* item = static_cast<zs_settings_item*>(block);
    memset(item, 0, sizeof(*item));
    copy_text(item->key, key);
    strip(item->key);
    copy_text(item->value, value);
    strip(item->value);
    result = zs_list_push(&g_table.list, item);
    if (result != 0) zs_slab_free(g_table.slab, item);
    return result;
}

int check_arguments(const char* key, const void* value) {
    if (key == nullptr) return ZS_ERR_SETTINGS_NULL_KEY;
    if (value == nullptr) return ZS_ERR_SETTINGS_NULL_VALUE;
    if (!g_table.exists) return -1;
    return 0;
}

// The ordinary decimal reading: blanks, optional sign, digits; 0 without digits.
int parse_int(const char* text) {
    long value = strtol(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace

int zs_settings_init() {
    if (g_table.exists) return 0;
    int result = zs_create_slab(sizeof(zs_settings_item), kItemsPerSlab, 0, &g_table.slab);
    if (result != 0) return result;
    result = zs_mutex_init(&g_table.mutex);
    if (result != 0) {
        zs_destroy_slab(g_table.slab);
        g_table.slab = nullptr;
        return result;
    }
    zs_list_init(&g_table.list);
    g_table.exists = true;
    return 0;
}

int zs_settings_uninit() {
    if (!g_table.exists) return 0;
    zs_mutex_lock(&g_table.mutex);
    void* item = nullptr;
    while (zs_list_pop(&g_table.list, &item) == 0 && item != nullptr) zs_slab_free(g_table.slab, item);
    zs_list_clear(&g_table.list);
    g_table.exists = false;
    zs_mutex_unlock(&g_table.mutex);
    zs_mutex_destroy(&g_table.mutex);
    zs_destroy_slab(g_table.slab);
    g_table.slab = nullptr;
    return 0;
}

int zs_settings_get_str(const char* key, char* value) {
    int result = check_arguments(key, value);
    if (result != 0) return result;
    result = zs_mutex_lock(&g_table.mutex);
    if (result != 0) return result;
    zs_settings_item* item = find_locked(key);
    if (item != nullptr) {
        memcpy(value, item->value, strlen(item->value) + 1);
    } else {
        // The caller's buffer keeps its default, which becomes the stored value.
        result = add_locked(key, value);
    }
    zs_mutex_unlock(&g_table.mutex);
    return result;
}

int zs_settings_get_int(const char* key, int* value) {
    if (key == nullptr) return ZS_ERR_SETTINGS_NULL_KEY;
    if (value == nullptr) return ZS_ERR_SETTINGS_NULL_VALUE;
    char text[ZS_SETTINGS_TEXT_SIZE];
    zs_snprintf(text, sizeof(text), "%d", *value);
    int result = zs_settings_get_str(key, text);
    if (result == 0) *value = parse_int(text);
    return result;
}

int zs_settings_get_bool(const char* key, int* value) {
    if (key == nullptr) return ZS_ERR_SETTINGS_NULL_KEY;
    if (value == nullptr) return ZS_ERR_SETTINGS_NULL_VALUE;
    int number = *value != 0 ? 1 : 0;
    int result = zs_settings_get_int(key, &number);
    if (result == 0) *value = number != 0 ? 1 : 0;
    return result;
}

int zs_settings_set_str(const char* key, const char* value) {
    int result = check_arguments(key, value);
    if (result != 0) return result;
    result = zs_mutex_lock(&g_table.mutex);
    if (result != 0) return result;
    zs_settings_item* item = find_locked(key);
    if (item != nullptr) {
        copy_text(item->value, value);
    } else {
        result = add_locked(key, value);
    }
    zs_mutex_unlock(&g_table.mutex);
    return result;
}

int zs_settings_set_int(const char* key, int value) {
    char text[ZS_SETTINGS_TEXT_SIZE];
    zs_snprintf(text, sizeof(text), "%d", value);
    return zs_settings_set_str(key, text);
}

int zs_settings_set_bool(const char* key, int flag) { return zs_settings_set_str(key, flag ? "1" : "0"); }
