/*
 * Parses one torrent twice through the same reader. The first parse yields a file count, the
 * declared encoding and the torrent's name, which the file callback needs before the finished tree
 * exists. dxe_torrent_open then allocates the file array, rewinds and installs the callback, which
 * fills the array and adds up offsets during the second parse; read_torrent completes the record
 * from the info dictionary. A parse_context from a slab carries the state between these steps.
 * dxe_torrent_init must come first, and a failed open frees what it had built.
 */
#include "manager/links/dxe_torrent.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "manager/links/dxe_bencode.h"
#include "manager/links/em_file_name.h"
#include "platform/zs_charset.h"
#include "platform/zs_digest.h"
#include "platform/zs_memory.h"
#include "platform/zs_result.h"

extern const zs_result_names dxe_links_result_names;

namespace {

constexpr uint32_t kPoolContexts = 2;
constexpr uint64_t kBig5CodePage = 950;

// What the file callback of the second pass needs.
struct parse_context {
    uint32_t mode;                     // 0 to 4
    uint32_t declared;                 // dxe_torrent_encoding of the torrent
    char name[DXE_TORRENT_NAME_SIZE];  // the torrent's name by mode, from the first pass
    DXE_TORRENT_FILE* files;           // room for capacity entries
    uint32_t capacity;
    uint32_t count;                    // entries stored
    uint64_t offset;                   // where the next file starts
};

// Held by init and uninit only. The other calls read g_ready without it, which is why that flag is
// atomic.
std::mutex g_init_lock;
std::atomic<bool> g_ready{false};
std::atomic<uint32_t> g_default_mode{DXE_TORRENT_MODE_GBK};
zs_slab* g_contexts = nullptr;

// One byte string from encoding from to encoding to, into out of size bytes
// (terminated); raw copies are cut to size - 1 bytes.
int convert(uint32_t from, uint32_t to, const DXE_BENCODE_STRING* text, char* out, uint32_t size) {
    // A NUL inside a name is refused because the later checks and copies use strlen and would see
    // only the part before it.
    if (text->bytes == nullptr || std::memchr(text->bytes, 0, text->length) != nullptr) return DXE_ERR_TORRENT_INVALID;
    std::memset(out, 0, size);
    if (from == to) {
        // A raw name of 600 bytes for a 504-byte buffer keeps its first 503, even if that splits a
        // multi-byte character.
        uint32_t n = text->length < size - 1 ? text->length : size - 1;
        std::memcpy(out, text->bytes, n);
        return ZS_OK;
    }
    // room goes in as the bytes available and comes back as the bytes written, so the terminator
    // can be set at out[room]. One byte is held back for it.
    int room = static_cast<int>(size - 1);
    const int length = static_cast<int>(text->length);
    int result = ZS_OK;
    // Equal encodings have returned above, so each test without a target has one pair left: GBK to
    // Big5, UTF-8 to Big5, and Big5 to UTF-8 in the last else.
    if (from == DXE_TORRENT_ENC_GBK && to == DXE_TORRENT_ENC_UTF8) {
        if (zs_any_to_utf8(text->bytes, length, out, &room) != 0) result = DXE_ERR_TORRENT_GBK_TO_UTF8;
    } else if (from == DXE_TORRENT_ENC_GBK) {
        result = DXE_ERR_TORRENT_GBK_TO_BIG5;
    } else if (from == DXE_TORRENT_ENC_UTF8 && to == DXE_TORRENT_ENC_GBK) {
        if (zs_utf8_to_gbk(text->bytes, length, out, &room) != 0) result = DXE_ERR_TORRENT_UTF8_TO_GBK;
    } else if (from == DXE_TORRENT_ENC_UTF8) {
        if (zs_utf8_to_big5(text->bytes, length, out, &room) != 0) result = DXE_ERR_TORRENT_UTF8_TO_BIG5;
    } else if (to == DXE_TORRENT_ENC_GBK) {
        result = DXE_ERR_TORRENT_BIG5_TO_GBK;
    } else {
        if (zs_big5_to_utf8(text->bytes, length, out, &room) != 0) result = DXE_ERR_TORRENT_BIG5_TO_UTF8;
    }
    if (result != ZS_OK) {
        std::memset(out, 0, size);
        return result;
    }
    out[room] = '\0';
    return ZS_OK;
}

// The encoding a name comes from and goes to: raw modes copy.
void mode_encodings(const parse_context* ctx, bool from_utf8_key, uint32_t* from, uint32_t* to) {
    // Reporting the same encoding twice makes convert take its copying branch, so the bytes pass
    // through whatever the torrent declares. For modes 1 to 3 the target is the mode less one:
    // mode 3 gives 2, Big5.
    if (ctx->mode == DXE_TORRENT_MODE_RAW || ctx->mode == DXE_TORRENT_MODE_RAW_UTF8) {
        *from = *to = DXE_TORRENT_ENC_UTF8;
        return;
    }
    *to = ctx->mode - 1;  // modes 1 to 3 are GBK, UTF-8, Big5
    *from = from_utf8_key ? static_cast<uint32_t>(DXE_TORRENT_ENC_UTF8) : ctx->declared;
}

// The torrent's name from the info dictionary by mode, safe as a file name.
int choose_name(DXE_BENCODE_DICT* info, const parse_context* ctx, char out[DXE_TORRENT_NAME_SIZE]) {
    uint32_t from = 0;
    uint32_t to = 0;
    DXE_BENCODE_STRING* utf8 = dxe_bencode_find_string(info, "name.utf-8");
    DXE_BENCODE_STRING* plain = dxe_bencode_find_string(info, "name");
    int result = DXE_ERR_TORRENT_INVALID;
    if (ctx->mode == DXE_TORRENT_MODE_RAW_UTF8) {
        if (utf8 == nullptr) return DXE_ERR_TORRENT_NO_UTF8_KEY;
        mode_encodings(ctx, true, &from, &to);
        result = convert(from, to, utf8, out, DXE_TORRENT_NAME_SIZE);
    } else {
        if (ctx->mode != DXE_TORRENT_MODE_RAW && utf8 != nullptr) {
            mode_encodings(ctx, true, &from, &to);
            result = convert(from, to, utf8, out, DXE_TORRENT_NAME_SIZE);
        }
        // Any failure of "name.utf-8" leads here, a NUL in it included. In mode 1, for example, a
        // character that GBK lacks gives the plain name a chance.
        if (result != ZS_OK) {
            if (plain == nullptr) return DXE_ERR_TORRENT_INVALID;
            mode_encodings(ctx, false, &from, &to);
            result = convert(from, to, plain, out, DXE_TORRENT_NAME_SIZE);
        }
    }
    // The check runs after conversion, on the bytes that will be used, and on the chosen name
    // only: a "name.utf-8" that converts but is refused here does not fall back to "name".
    if (result == ZS_OK && !em_is_safe_file_name(out)) result = DXE_ERR_TORRENT_INVALID;
    return result;
}

// A path list converted element by element: the directories, each with
// "/", into dir, the last element into file.
int convert_path(DXE_BENCODE_LIST* list, uint32_t from, uint32_t to, char dir[DXE_TORRENT_DIR_SIZE],
                 char file[DXE_TORRENT_NAME_SIZE]) {
    // For the list "a", "b", "c.txt" dir ends as "a/b/" and file as "c.txt"; with one element dir
    // stays empty. Clearing dir keeps it terminated after each append.
    std::memset(dir, 0, DXE_TORRENT_DIR_SIZE);
    uint32_t used = 0;
    const uint32_t count = zs_list_size(&list->items);
    if (count == 0) return DXE_ERR_TORRENT_INVALID;
    uint32_t i = 0;
    for (zs_list_node* node = list->items.head.next; node != &list->items.head; node = node->next, ++i) {
        auto* value = static_cast<DXE_BENCODE_VALUE*>(node->data);
        if (value->kind != DXE_BENCODE_KIND_STRING) return DXE_ERR_TORRENT_INVALID;
        auto* text = reinterpret_cast<DXE_BENCODE_STRING*>(value);
        if (i + 1 == count) {
            int result = convert(from, to, text, file, DXE_TORRENT_NAME_SIZE);
            if (result != ZS_OK) return result;
            return em_is_safe_file_name(file) ? static_cast<int>(ZS_OK) : DXE_ERR_TORRENT_INVALID;
        }
        char part[DXE_TORRENT_DIR_SIZE];
        int result = convert(from, to, text, part, sizeof part);
        if (result != ZS_OK) return result;
        if (!em_is_safe_file_name(part)) return DXE_ERR_TORRENT_INVALID;
        uint32_t n = static_cast<uint32_t>(std::strlen(part));
        // The sum leaves room for "/" and the terminator: with used 0, a part of 510 bytes fits
        // and one of 511 is refused. A longer raw component was cut to 511 by convert and so ends
        // here too, instead of being shortened silently.
        if (used + n + 1 >= DXE_TORRENT_DIR_SIZE) return ZS_ERR_CODEC_SHORT;
        std::memcpy(dir + used, part, n);
        dir[used + n] = '/';
        used += n + 1;
    }
    return DXE_ERR_TORRENT_INVALID;
}

// A file's directories and name from its entry by mode.
int choose_path(DXE_BENCODE_DICT* entry, const parse_context* ctx, char dir[DXE_TORRENT_DIR_SIZE],
                char file[DXE_TORRENT_NAME_SIZE]) {
    uint32_t from = 0;
    uint32_t to = 0;
    DXE_BENCODE_LIST* utf8 = dxe_bencode_find_list(entry, "path.utf-8");
    DXE_BENCODE_LIST* plain = dxe_bencode_find_list(entry, "path");
    if (ctx->mode == DXE_TORRENT_MODE_RAW_UTF8) {
        if (utf8 == nullptr) return DXE_ERR_TORRENT_NO_UTF8_KEY;
        mode_encodings(ctx, true, &from, &to);
        return convert_path(utf8, from, to, dir, file);
    }
    // In mode 2 "path.utf-8" is only copied, so it cannot fail with a conversion code, and the
    // plain path serves only when that list is not found. In modes 1 and 3 a character missing
    // from the target encoding leads on to "path".
    if (ctx->mode != DXE_TORRENT_MODE_RAW && utf8 != nullptr) {
        mode_encodings(ctx, true, &from, &to);
        int result = convert_path(utf8, from, to, dir, file);
        // Only a failed conversion falls back to the plain path; a bad name is bad in any form.
        if (result == ZS_OK || result == DXE_ERR_TORRENT_INVALID || result == ZS_ERR_CODEC_SHORT) return result;
    }
    if (plain == nullptr) return DXE_ERR_TORRENT_INVALID;
    mode_encodings(ctx, false, &from, &to);
    return convert_path(plain, from, to, dir, file);
}

// "encoding" wins over "codepage", which is read only without it. The comparison is exact, so
// "BIG5" or an unknown name falls to GBK, the answer for a torrent that declares nothing.
uint32_t declared_encoding(DXE_BENCODE_DICT* top) {
    DXE_BENCODE_STRING* encoding = dxe_bencode_find_string(top, "encoding");
    if (encoding != nullptr) {
        const char* text = encoding->bytes;
        if (std::strcmp(text, "UTF-8") == 0 || std::strcmp(text, "UTF8") == 0 || std::strcmp(text, "utf-8") == 0 ||
            std::strcmp(text, "utf8") == 0)
            return DXE_TORRENT_ENC_UTF8;
        if (std::strcmp(text, "Big5") == 0) return DXE_TORRENT_ENC_BIG5;
        return DXE_TORRENT_ENC_GBK;
    }
    DXE_BENCODE_INT* code_page = dxe_bencode_find_int(top, "codepage");
    return code_page != nullptr && code_page->value == kBig5CodePage ? DXE_TORRENT_ENC_BIG5 : DXE_TORRENT_ENC_GBK;
}

// Null stands for a failed allocation. The block is the caller's, given back with zs_free; a zero
// length still yields a one-byte block, so "" and failure stay apart.
char* copy_text(const char* text, uint32_t length) {
    void* block = nullptr;
    if (zs_malloc(length + 1, &block) != ZS_OK || block == nullptr) return nullptr;
    std::memcpy(block, text, length);
    static_cast<char*>(block)[length] = '\0';
    return static_cast<char*>(block);
}

// Accepts a half-filled entry and clears it afterwards, so freeing the same entry again does
// nothing.
void free_entry(DXE_TORRENT_FILE* file) {
    if (file->file_name != nullptr) zs_free(file->file_name);
    if (file->path != nullptr) zs_free(file->path);
    std::memset(file, 0, sizeof *file);
}

// Fills one entry; on failure the entry is left empty.
int set_entry(DXE_TORRENT_FILE* file, uint32_t index, const char* name, const char* dir_prefix, const char* dir,
              uint64_t offset, uint64_t length) {
    std::memset(file, 0, sizeof *file);
    file->index = index;
    file->offset = offset;
    file->length = length;
    file->file_name_len = static_cast<uint32_t>(std::strlen(name));
    file->file_name = copy_text(name, file->file_name_len);
    // The largest parts fit: 503 bytes of name, "/", 511 of directories and the terminator make
    // 1016 of the 1017 bytes.
    char path[DXE_TORRENT_NAME_SIZE + 1 + DXE_TORRENT_DIR_SIZE] = {};
    // Torrent name "Show" and dir "S1/" give "Show/S1/". A one-file torrent passes an empty prefix
    // and keeps an empty path.
    if (dir_prefix[0] != '\0') {
        size_t prefix = std::strlen(dir_prefix);
        std::memcpy(path, dir_prefix, prefix);
        path[prefix] = '/';
        std::memcpy(path + prefix + 1, dir, std::strlen(dir));
    }
    file->path_len = static_cast<uint32_t>(std::strlen(path));
    file->path = copy_text(path, file->path_len);
    if (file->file_name == nullptr || file->path == nullptr) {
        free_entry(file);
        return ZS_ERR_NO_MEMORY;
    }
    return ZS_OK;
}

// The second pass's callback: one file entry ("length" and "path" required).
int read_file_entry(void* user, DXE_BENCODE_DICT* entry) {
    auto* ctx = static_cast<parse_context*>(user);
    DXE_BENCODE_INT* length = dxe_bencode_find_int(entry, "length");
    // "path" is demanded even in the modes that read "path.utf-8".
    if (length == nullptr || dxe_bencode_find_list(entry, "path") == nullptr) return DXE_ERR_TORRENT_INVALID;
    char dir[DXE_TORRENT_DIR_SIZE];
    char file[DXE_TORRENT_NAME_SIZE];
    int result = choose_path(entry, ctx, dir, file);
    if (result != ZS_OK) return result;
    // The file may have changed since the first pass counted its entries.
    if (ctx->count >= ctx->capacity || ctx->offset + length->value < ctx->offset) return DXE_ERR_TORRENT_INVALID;
    // ctx->name comes from the first pass, because this callback runs during the parse, before
    // read_torrent can look up the info dictionary.
    result = set_entry(&ctx->files[ctx->count], ctx->count, file, ctx->name, dir, ctx->offset, length->value);
    if (result != ZS_OK) return result;
    // Counted only once the entry is filled, so cleanup by ctx->count meets complete entries.
    ++ctx->count;
    // Files are laid end to end: lengths 100 and 50 give offsets 0 and 100, and the final 150
    // becomes the total size. A sum past 64 bits would come out smaller than the offset and was
    // refused above.
    ctx->offset += length->value;
    return ZS_OK;
}

void free_files(DXE_TORRENT_FILE* files, uint32_t count) {
    if (files == nullptr) return;
    for (uint32_t i = 0; i < count; ++i) free_entry(&files[i]);
    zs_free(files);
}

// First pass: the number of "length" keys, and the declared encoding and the
// name when there is an info dictionary.
int count_files(dxe_bencode_reader* reader, parse_context* ctx, uint32_t* out_count) {
    DXE_BENCODE_VALUE* top = nullptr;
    int result = dxe_bencode_parse(reader, &top);
    if (result != ZS_OK) return result;
    *out_count = reader->length_keys;
    // A torrent without an info dictionary still passes here, with no name; read_torrent is the
    // one that refuses it.
    if (top->kind == DXE_BENCODE_KIND_DICT) {
        auto* dict = reinterpret_cast<DXE_BENCODE_DICT*>(top);
        DXE_BENCODE_DICT* info = dxe_bencode_find_dict(dict, "info");
        if (info != nullptr) {
            // Must precede choose_name, which converts from ctx->declared.
            ctx->declared = declared_encoding(dict);
            result = choose_name(info, ctx, ctx->name);
        }
    }
    dxe_bencode_free(top);
    return result;
}

// Second pass: the files through the callback, then the info dictionary.
int read_torrent(dxe_bencode_reader* reader, parse_context* ctx, DXE_TORRENT_INFO* info_out) {
    DXE_BENCODE_VALUE* top = nullptr;
    int result = dxe_bencode_parse(reader, &top);
    if (result != ZS_OK) return result;
    if (top->kind != DXE_BENCODE_KIND_DICT) {
        dxe_bencode_free(top);
        return DXE_ERR_TORRENT_INVALID;
    }
    auto* dict = reinterpret_cast<DXE_BENCODE_DICT*>(top);
    DXE_BENCODE_DICT* info = dxe_bencode_find_dict(dict, "info");
    if (info == nullptr || !reader->info_hashed || dxe_bencode_find_int(info, "piece length") == nullptr) {
        dxe_bencode_free(top);
        return DXE_ERR_TORRENT_INVALID;
    }
    info_out->encoding = ctx->declared = declared_encoding(dict);
    result = choose_name(info, ctx, info_out->name);
    DXE_BENCODE_INT* single = dxe_bencode_find_int(info, "length");
    if (result == ZS_OK && single != nullptr) {
        // A one-file torrent: its one entry is the torrent itself.
        for (uint32_t i = 0; i < ctx->count; ++i) free_entry(&ctx->files[i]);
        // A "length" directly in the info dictionary overrides entries the callback stored. The
        // count is reset before set_entry, so a failure there leaves no entry counted.
        ctx->count = 0;
        ctx->offset = single->value;
        result = ctx->capacity > 0 ? set_entry(&ctx->files[0], 0, info_out->name, "", "", 0, single->value)
                                   : DXE_ERR_TORRENT_INVALID;
        if (result == ZS_OK) ctx->count = 1;
    }
    dxe_bencode_free(top);
    if (result != ZS_OK) return result;
    info_out->name_len = static_cast<uint32_t>(std::strlen(info_out->name));
    info_out->total_size = ctx->offset;
    info_out->file_count = ctx->count;
    zs_sha1_final(&reader->sha1, info_out->info_hash);
    return ZS_OK;
}

}  // namespace

// Can be called again: a ready reader answers 0. g_ready is raised last, so a thread that sees it
// set finds the slab and the bencode reader made.
int dxe_torrent_init() {
    std::lock_guard<std::mutex> hold(g_init_lock);
    if (g_ready) return ZS_OK;
    int result = zs_create_slab(sizeof(parse_context), kPoolContexts, 0, &g_contexts);
    if (result != ZS_OK) return result;
    result = dxe_bencode_init();
    if (result != ZS_OK) {
        zs_destroy_slab(g_contexts);
        g_contexts = nullptr;
        return result;
    }
    zs_result_register_names(&dxe_links_result_names);
    g_ready = true;
    return ZS_OK;
}

// No dxe_torrent_open may still be running: it tests g_ready once at its start and goes on using
// the slab.
int dxe_torrent_uninit() {
    std::lock_guard<std::mutex> hold(g_init_lock);
    if (!g_ready) return ZS_OK;
    g_ready = false;
    dxe_bencode_uninit();
    zs_destroy_slab(g_contexts);
    g_contexts = nullptr;
    return ZS_OK;
}

int em_set_torrent_encoding(uint32_t mode) {
    if (!g_ready) return DXE_ERR_TORRENT_NOT_INIT;
    if (mode > DXE_TORRENT_MODE_DEFAULT) return DXE_ERR_BAD_ENCODING;
    if (mode != DXE_TORRENT_MODE_DEFAULT) g_default_mode = mode;
    return ZS_OK;
}

// Once the context exists there is one exit, where result decides between handing over and
// freeing. On success the caller owns *out with its file array and strings.
int dxe_torrent_open(const char* path, uint32_t mode, DXE_TORRENT_INFO** out) {
    if (out == nullptr) return ZS_ERR_BAD_ARGUMENT;
    *out = nullptr;
    if (!g_ready) return DXE_ERR_TORRENT_NOT_INIT;
    if (path == nullptr) return ZS_ERR_BAD_ARGUMENT;
    if (mode > DXE_TORRENT_MODE_DEFAULT) return DXE_ERR_BAD_ENCODING;
    if (mode == DXE_TORRENT_MODE_DEFAULT) mode = g_default_mode;

    dxe_bencode_reader reader{};
    int result = dxe_bencode_reader_open(&reader, path, nullptr, nullptr);
    if (result != ZS_OK) return result;
    void* block = nullptr;
    if (zs_slab_alloc(g_contexts, &block) != ZS_OK || block == nullptr) {
        dxe_bencode_reader_close(&reader);
        return ZS_ERR_NO_MEMORY;
    }
    auto* ctx = static_cast<parse_context*>(block);
    // Zeroed so that files is null and count 0 when the cleanup below runs before the array
    // exists.
    std::memset(ctx, 0, sizeof *ctx);
    ctx->mode = mode;
    DXE_TORRENT_INFO* info = nullptr;
    uint32_t count = 0;
    result = count_files(&reader, ctx, &count);
    // The allocation size is kept in 32 bits, so the product is tested in 64 bits before the cast
    // below could cut it.
    if (result == ZS_OK && uint64_t{count} * sizeof(DXE_TORRENT_FILE) > 0xFFFFFFFFULL) result = ZS_ERR_NO_MEMORY;
    if (result == ZS_OK) {
        void* files = nullptr;
        void* record = nullptr;
        const uint32_t bytes = static_cast<uint32_t>(count * sizeof(DXE_TORRENT_FILE));
        // With count 0 no array is made and capacity stays 0, so a file entry met in the second
        // pass is refused.
        if ((count > 0 && (zs_malloc(bytes, &files) != ZS_OK || files == nullptr)) ||
            zs_malloc(sizeof(DXE_TORRENT_INFO), &record) != ZS_OK || record == nullptr) {
            if (files != nullptr) zs_free(files);
            result = ZS_ERR_NO_MEMORY;
        } else {
            if (files != nullptr) std::memset(files, 0, bytes);
            info = static_cast<DXE_TORRENT_INFO*>(record);
            std::memset(info, 0, sizeof *info);
            ctx->files = static_cast<DXE_TORRENT_FILE*>(files);
            ctx->capacity = count;
        }
    }
    if (result == ZS_OK) result = dxe_bencode_reader_rewind(&reader);
    if (result == ZS_OK) {
        // Set only now: during the counting pass there is no array to store into.
        reader.on_file = read_file_entry;
        reader.user = ctx;
        result = read_torrent(&reader, ctx, info);
    }
    dxe_bencode_reader_close(&reader);
    if (result == ZS_OK) {
        info->files = ctx->files;
        *out = info;
    } else {
        // info's own files field is still null here, so the array is freed once, through ctx.
        free_files(ctx->files, ctx->count);
        if (info != nullptr) zs_free(info);
    }
    zs_slab_free(g_contexts, ctx);
    return result;
}

// file_count must be as dxe_torrent_open left it: it says how many entries have strings to free.
void dxe_torrent_close(DXE_TORRENT_INFO* info) {
    if (info == nullptr) return;
    free_files(info->files, info->file_count);
    zs_free(info);
}
