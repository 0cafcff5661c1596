#include "manager/links/dxe_bencode.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/zs_file.h"
#include "platform/zs_memory.h"
#include "platform/zs_number.h"
#include "platform/zs_result.h"

namespace {

constexpr uint32_t kPoolValues = 50;  // values of each kind kept in a pool

// One pool per kind (the slabs take the platform's memory lock); the lock
// orders the pools' making and freeing.
std::mutex g_pool_lock;
std::atomic<bool> g_ready{false};
zs_slab* g_pools[4] = {};
constexpr uint32_t kSizes[4] = {sizeof(DXE_BENCODE_INT), sizeof(DXE_BENCODE_STRING), sizeof(DXE_BENCODE_LIST),
                                sizeof(DXE_BENCODE_DICT)};

void* alloc_value(uint32_t kind) {
    void* item = nullptr;
    if (g_pools[kind] == nullptr || zs_slab_alloc(g_pools[kind], &item) != ZS_OK || item == nullptr) return nullptr;
    std::memset(item, 0, kSizes[kind]);
    static_cast<DXE_BENCODE_VALUE*>(item)->kind = kind;
    return item;
}

void release(DXE_BENCODE_VALUE* value) { zs_slab_free(g_pools[value->kind], value); }

bool key_is(const DXE_BENCODE_STRING* key, const char* word) {
    size_t n = std::strlen(word);
    return key->bytes != nullptr && key->length == n && std::memcmp(key->bytes, word, n) == 0;
}

int key_compare(void* a, void* b) {
    const auto* x = static_cast<const DXE_BENCODE_STRING*>(a);
    const auto* y = static_cast<const DXE_BENCODE_STRING*>(b);
    uint32_t n = x->length < y->length ? x->length : y->length;
    int order = n == 0 ? 0 : std::memcmp(x->bytes, y->bytes, n);
    if (order != 0) return order;
    return x->length < y->length ? -1 : (x->length > y->length ? 1 : 0);
}

// Window handling -------------------------------------------------------

uint32_t unread(const dxe_bencode_reader* r) { return r->fill - r->pos; }

bool more_in_file(const dxe_bencode_reader* r) { return r->window_offset + r->fill < r->file_size; }

// Keeps at least want unread bytes in the window when the file has them:
// the unread bytes move to its start and the rest is filled from the file.
int ensure(dxe_bencode_reader* r, uint32_t want) {
    if (unread(r) >= want || !more_in_file(r)) return ZS_OK;
    uint32_t left = unread(r);
    std::memmove(r->window, r->window + r->pos, left);
    r->window_offset += r->pos;
    r->pos = 0;
    r->fill = left;
    while (r->fill < DXE_BENCODE_WINDOW && more_in_file(r)) {
        uint32_t count = 0;
        int result = zs_read(r->fd, r->window + r->fill, DXE_BENCODE_WINDOW - r->fill, &count);
        if (result != ZS_OK || count == 0) return DXE_ERR_TORRENT_READ;  // the file shrank under us, or a fault
        r->fill += count;
    }
    return ZS_OK;
}

// Moves past n unread bytes; the bytes of the info value go into the hash.
void consume(dxe_bencode_reader* r, uint32_t n) {
    if (r->hashing) zs_sha1_update(&r->sha1, r->window + r->pos, n);
    r->pos += n;
}

// Index in the window of the first c at or after pos + from, or -1. A text
// that may reach past the window is looked for again in a full window.
int find_in_window(dxe_bencode_reader* r, uint8_t c, uint32_t from, int* out_index) {
    *out_index = -1;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (r->pos + from < r->fill) {
            const void* at = std::memchr(r->window + r->pos + from, c, r->fill - r->pos - from);
            if (at != nullptr) {
                *out_index = static_cast<int>(static_cast<const uint8_t*>(at) - r->window);
                return ZS_OK;
            }
        }
        if (attempt == 0) {
            int result = ensure(r, DXE_BENCODE_WINDOW);
            if (result != ZS_OK) return result;
        }
    }
    return ZS_OK;
}

// Values ----------------------------------------------------------------

int parse_value(dxe_bencode_reader* r, DXE_BENCODE_VALUE** out);

int parse_int(dxe_bencode_reader* r, DXE_BENCODE_VALUE** out) {
    int end = -1;
    int result = find_in_window(r, 'e', 1, &end);
    if (result != ZS_OK) return result;
    if (end < 0) return DXE_ERR_TORRENT_INVALID;
    auto* value = static_cast<DXE_BENCODE_INT*>(alloc_value(DXE_BENCODE_KIND_INT));
    if (value == nullptr) return ZS_ERR_NO_MEMORY;
    uint64_t number = 0;
    if (zs_str2u64(reinterpret_cast<const char*>(r->window + r->pos + 1), static_cast<uint32_t>(end) - r->pos - 1,
                   &number) == ZS_OK)
        value->value = number;
    consume(r, static_cast<uint32_t>(end) + 1 - r->pos);
    *out = &value->head;
    return ZS_OK;
}

int parse_string(dxe_bencode_reader* r, bool pass_over, DXE_BENCODE_VALUE** out) {
    int colon = -1;
    int result = find_in_window(r, ':', 0, &colon);
    if (result != ZS_OK) return result;
    if (colon < 0) return DXE_ERR_TORRENT_INVALID;
    const char* digits = reinterpret_cast<const char*>(r->window + r->pos);
    const uint32_t digit_count = static_cast<uint32_t>(colon) - r->pos;
    for (uint32_t i = 0; i < digit_count; ++i)
        if (digits[i] < '0' || digits[i] > '9') return ZS_ERR_BAD_ARGUMENT;
    uint64_t length = 0;
    if (zs_str2u64(digits, digit_count, &length) != ZS_OK || length >= 0x100000000ULL) return DXE_ERR_TORRENT_INVALID;
    consume(r, digit_count + 1);
    if (length > r->file_size - r->window_offset - r->pos) return DXE_ERR_TORRENT_INVALID;
    auto* value = static_cast<DXE_BENCODE_STRING*>(alloc_value(DXE_BENCODE_KIND_STRING));
    if (value == nullptr) return ZS_ERR_NO_MEMORY;
    value->length = static_cast<uint32_t>(length);
    if (!pass_over) {
        void* bytes = nullptr;
        if (zs_malloc(value->length + 1, &bytes) != ZS_OK || bytes == nullptr) {
            release(&value->head);
            return ZS_ERR_NO_MEMORY;
        }
        value->bytes = static_cast<char*>(bytes);
        value->bytes[value->length] = '\0';
    }
    uint32_t done = 0;
    while (done < value->length) {
        if (unread(r) == 0 && (result = ensure(r, 1)) != ZS_OK) {
            dxe_bencode_free(&value->head);
            return result;
        }
        uint32_t take = value->length - done < unread(r) ? value->length - done : unread(r);
        if (value->bytes != nullptr) std::memcpy(value->bytes + done, r->window + r->pos, take);
        consume(r, take);
        done += take;
    }
    *out = &value->head;
    return ZS_OK;
}

// Opens a list or dictionary: past its letter, one level deeper.
int open_container(dxe_bencode_reader* r) {
    if (r->depth >= DXE_BENCODE_MAX_DEPTH) return DXE_ERR_TORRENT_INVALID;
    consume(r, 1);
    ++r->depth;
    return ZS_OK;
}

// 1 when the container ends here ("e" consumed), 0 when a value follows.
int at_end(dxe_bencode_reader* r, int* out_end) {
    int result = ensure(r, DXE_BENCODE_LOOKAHEAD);
    if (result != ZS_OK) return result;
    if (unread(r) == 0) return DXE_ERR_TORRENT_INVALID;  // runs past the end of the file
    *out_end = r->window[r->pos] == 'e';
    if (*out_end) consume(r, 1);
    return ZS_OK;
}

int parse_list(dxe_bencode_reader* r, DXE_BENCODE_VALUE** out) {
    int result = open_container(r);
    if (result != ZS_OK) return result;
    auto* list = static_cast<DXE_BENCODE_LIST*>(alloc_value(DXE_BENCODE_KIND_LIST));
    if (list == nullptr) return ZS_ERR_NO_MEMORY;
    zs_list_init(&list->items);
    for (;;) {
        int end = 0;
        if ((result = at_end(r, &end)) != ZS_OK || end) break;
        DXE_BENCODE_VALUE* item = nullptr;
        if ((result = parse_value(r, &item)) != ZS_OK) break;
        if (item->kind == DXE_BENCODE_KIND_DICT && reinterpret_cast<DXE_BENCODE_DICT*>(item)->has_length) {
            // A file entry: handed over, never kept.
            if (r->on_file != nullptr) result = r->on_file(r->user, reinterpret_cast<DXE_BENCODE_DICT*>(item));
            dxe_bencode_free(item);
            if (result != ZS_OK) break;
            continue;
        }
        if ((result = zs_list_push(&list->items, item)) != ZS_OK) {
            dxe_bencode_free(item);
            break;
        }
    }
    --r->depth;
    if (result != ZS_OK) {
        dxe_bencode_free(&list->head);
        return result;
    }
    *out = &list->head;
    return ZS_OK;
}

int parse_dict(dxe_bencode_reader* r, DXE_BENCODE_VALUE** out) {
    int result = open_container(r);
    if (result != ZS_OK) return result;
    auto* dict = static_cast<DXE_BENCODE_DICT*>(alloc_value(DXE_BENCODE_KIND_DICT));
    if (dict == nullptr) return ZS_ERR_NO_MEMORY;
    zs_map_init(&dict->entries, key_compare);
    for (;;) {
        int end = 0;
        if ((result = at_end(r, &end)) != ZS_OK || end) break;
        DXE_BENCODE_VALUE* key_value = nullptr;
        if ((result = parse_value(r, &key_value)) != ZS_OK) break;
        if (key_value->kind != DXE_BENCODE_KIND_STRING) {  // ends the dictionary, as read so far
            dxe_bencode_free(key_value);
            break;
        }
        auto* key = reinterpret_cast<DXE_BENCODE_STRING*>(key_value);
        // Only the first "info" of the top dictionary is the torrent's info.
        const bool info = r->depth == 1 && !r->info_hashed && !r->hashing && key_is(key, "info");
        if (key_is(key, "length")) {
            ++r->length_keys;
            dict->has_length = 1;
        }
        r->hashing |= info;
        r->skipping = key_is(key, "pieces");
        DXE_BENCODE_VALUE* value = nullptr;
        result = parse_value(r, &value);
        r->skipping = 0;
        if (info) {
            r->hashing = 0;
            r->info_hashed = result == ZS_OK;
        }
        if (result != ZS_OK) {
            dxe_bencode_free(key_value);
            break;
        }
        zs_pair pair = {key, value};
        result = zs_map_insert(&dict->entries, &pair);
        if (result != ZS_OK) {
            dxe_bencode_free(key_value);
            dxe_bencode_free(value);
            if (result != ZS_ERR_ALREADY_PRESENT) break;  // the first of equal keys counts
            result = ZS_OK;
        }
    }
    --r->depth;
    if (result != ZS_OK) {
        dxe_bencode_free(&dict->head);
        return result;
    }
    *out = &dict->head;
    return ZS_OK;
}

int parse_value(dxe_bencode_reader* r, DXE_BENCODE_VALUE** out) {
    *out = nullptr;
    const bool pass_over = r->skipping != 0;  // applies to this value only, never to what it holds
    r->skipping = 0;
    int result = ensure(r, DXE_BENCODE_LOOKAHEAD);
    if (result != ZS_OK) return result;
    if (unread(r) == 0) return DXE_ERR_TORRENT_INVALID;
    const uint8_t c = r->window[r->pos];
    if (c == 'i') return parse_int(r, out);
    if (c >= '0' && c <= '9') return parse_string(r, pass_over, out);
    if (c == 'l') return parse_list(r, out);
    if (c == 'd') return parse_dict(r, out);
    return DXE_ERR_TORRENT_INVALID;
}

}  // namespace

int dxe_bencode_init() {
    std::lock_guard<std::mutex> hold(g_pool_lock);
    if (g_ready) return ZS_OK;
    for (int kind = 0; kind < 4; ++kind) {
        int result = zs_create_slab(kSizes[kind], kPoolValues, 0, &g_pools[kind]);
        if (result != ZS_OK) {
            for (zs_slab*& pool : g_pools) {
                if (pool != nullptr) zs_destroy_slab(pool);
                pool = nullptr;
            }
            return result;
        }
    }
    g_ready = true;
    return ZS_OK;
}

int dxe_bencode_uninit() {
    std::lock_guard<std::mutex> hold(g_pool_lock);
    g_ready = false;
    for (zs_slab*& pool : g_pools) {
        if (pool != nullptr) zs_destroy_slab(pool);
        pool = nullptr;
    }
    return ZS_OK;
}

int dxe_bencode_reader_open(dxe_bencode_reader* reader, const char* path, dxe_bencode_file_func on_file, void* user) {
    if (reader == nullptr || path == nullptr) return ZS_ERR_BAD_ARGUMENT;
    std::memset(reader, 0, sizeof *reader);
    if (!g_ready) return DXE_ERR_TORRENT_NOT_INIT;
    if (zs_file_exists(path) != 1) return DXE_ERR_TORRENT_MISSING;
    int fd = 0;
    int result = zs_open_file(path, ZS_OPEN_READ, &fd);
    if (result != ZS_OK) return result;
    uint64_t size = 0;
    result = zs_filesize(fd, &size);
    if (result == ZS_OK && size == 0) result = DXE_ERR_TORRENT_INVALID;
    if (result == ZS_OK && size >= 0x100000000ULL) result = DXE_ERR_TORRENT_TOO_LARGE;
    if (result != ZS_OK) {
        zs_close_file(fd);
        return result;
    }
    reader->fd = fd;
    reader->file_size = size;
    reader->on_file = on_file;
    reader->user = user;
    zs_sha1_init(&reader->sha1);
    return ZS_OK;
}

int dxe_bencode_reader_rewind(dxe_bencode_reader* reader) {
    if (reader == nullptr || reader->fd <= 0) return ZS_ERR_BAD_ARGUMENT;
    int result = zs_setfilepos(reader->fd, 0);
    if (result != ZS_OK) return DXE_ERR_TORRENT_READ;
    reader->window_offset = 0;
    reader->fill = 0;
    reader->pos = 0;
    reader->length_keys = 0;
    reader->depth = 0;
    reader->hashing = 0;
    reader->info_hashed = 0;
    reader->skipping = 0;
    zs_sha1_init(&reader->sha1);
    return ZS_OK;
}

void dxe_bencode_reader_close(dxe_bencode_reader* reader) {
    if (reader == nullptr || reader->fd <= 0) return;
    zs_close_file(reader->fd);
    reader->fd = 0;
}

int dxe_bencode_parse(dxe_bencode_reader* reader, DXE_BENCODE_VALUE** out) {
    if (reader == nullptr || out == nullptr) return ZS_ERR_BAD_ARGUMENT;
    *out = nullptr;
    if (!g_ready) return DXE_ERR_TORRENT_NOT_INIT;
    if (reader->fd <= 0) return ZS_ERR_BAD_ARGUMENT;
    return parse_value(reader, out);
}

void dxe_bencode_free(DXE_BENCODE_VALUE* value) {
    if (value == nullptr) return;
    if (value->kind == DXE_BENCODE_KIND_STRING) {
        auto* text = reinterpret_cast<DXE_BENCODE_STRING*>(value);
        if (text->bytes != nullptr) zs_free(text->bytes);
    } else if (value->kind == DXE_BENCODE_KIND_LIST) {
        auto* list = reinterpret_cast<DXE_BENCODE_LIST*>(value);
        void* item = nullptr;
        while (zs_list_size(&list->items) > 0 && zs_list_pop(&list->items, &item) == ZS_OK)
            dxe_bencode_free(static_cast<DXE_BENCODE_VALUE*>(item));
        zs_list_clear(&list->items);
    } else if (value->kind == DXE_BENCODE_KIND_DICT) {
        auto* dict = reinterpret_cast<DXE_BENCODE_DICT*>(value);
        zs_rbtree* tree = &dict->entries.tree;
        for (zs_rbtree_node* node = tree->sentinel.left; node != &tree->sentinel; node = zs_iterator_next(tree, node)) {
            auto* pair = static_cast<zs_pair*>(zs_iterator_data(node));
            dxe_bencode_free(static_cast<DXE_BENCODE_VALUE*>(pair->key));
            dxe_bencode_free(static_cast<DXE_BENCODE_VALUE*>(pair->value));
        }
        zs_map_clear(&dict->entries);
    }
    release(value);
}

DXE_BENCODE_VALUE* dxe_bencode_find(DXE_BENCODE_DICT* dict, const char* key) {
    if (dict == nullptr || key == nullptr) return nullptr;
    DXE_BENCODE_STRING probe = {};
    probe.head.kind = DXE_BENCODE_KIND_STRING;
    probe.length = static_cast<uint32_t>(std::strlen(key));
    probe.bytes = const_cast<char*>(key);
    void* value = nullptr;
    zs_map_find(&dict->entries, &probe, &value);
    return static_cast<DXE_BENCODE_VALUE*>(value);
}

namespace {
DXE_BENCODE_VALUE* find_kind(DXE_BENCODE_DICT* dict, const char* key, uint32_t kind) {
    DXE_BENCODE_VALUE* value = dxe_bencode_find(dict, key);
    return value != nullptr && value->kind == kind ? value : nullptr;
}
}  // namespace

DXE_BENCODE_STRING* dxe_bencode_find_string(DXE_BENCODE_DICT* dict, const char* key) {
    return reinterpret_cast<DXE_BENCODE_STRING*>(find_kind(dict, key, DXE_BENCODE_KIND_STRING));
}

DXE_BENCODE_DICT* dxe_bencode_find_dict(DXE_BENCODE_DICT* dict, const char* key) {
    return reinterpret_cast<DXE_BENCODE_DICT*>(find_kind(dict, key, DXE_BENCODE_KIND_DICT));
}

DXE_BENCODE_LIST* dxe_bencode_find_list(DXE_BENCODE_DICT* dict, const char* key) {
    return reinterpret_cast<DXE_BENCODE_LIST*>(find_kind(dict, key, DXE_BENCODE_KIND_LIST));
}

DXE_BENCODE_INT* dxe_bencode_find_int(DXE_BENCODE_DICT* dict, const char* key) {
    return reinterpret_cast<DXE_BENCODE_INT*>(find_kind(dict, key, DXE_BENCODE_KIND_INT));
}
