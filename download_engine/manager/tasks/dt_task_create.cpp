// Creation requests into resident records, identity and file keys, free
// file names, and the later changes of a task's name, URL and content id.
#include "manager/tasks/dt_task_create.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/dk_interface.h"
#include "manager/links/dxe_link.h"
#include "manager/links/dxe_torrent.h"
#include "manager/links/em_file_name.h"
#include "manager/dxe_types.h"
#include "manager/tasks/dt_task_create.h"
#include "manager/tasks/dt_task_extra.h"
#include "manager/tasks/dt_task_store.h"
#include "platform/zs_codec.h"
#include "platform/zs_encoding.h"
#include "platform/zs_file.h"
#include "platform/zs_hash.h"
#include "platform/zs_id.h"
#include "platform/zs_memory.h"
#include "platform/zs_result.h"
#include "platform/zs_settings.h"
#include "platform/zs_url.h"

namespace {

constexpr char kTrovend[] = "trovend://";
constexpr char kEd2k[] = "ed2k://";
constexpr char kPaddingFile[] = "_____padding_file";
constexpr uint32_t kMaxExtension = 14;  // bytes of an extension kept by the free-name search, dot included

bool starts_with(const char* text, uint32_t length, const char* prefix) {
    uint32_t n = static_cast<uint32_t>(strlen(prefix));
    return length >= n && memcmp(text, prefix, n) == 0;
}

// A byte string of 1..max bytes without NUL into out (max + 1 bytes).
bool copy_text(const char* text, uint32_t length, uint32_t max, char* out) {
    // Refusing an inner NUL makes strlen(out) equal to length, so callers can go on with either.
    if (text == nullptr || length == 0 || length > max || memchr(text, '\0', length) != nullptr) return false;
    memcpy(out, text, length);
    out[length] = '\0';
    return true;
}

// dir + "/" (unless dir ends with one) + name + suffix; false when it does not fit.
bool join_path(const char* dir, const char* name, const char* suffix, char* out, uint32_t size) {
    uint32_t dl = static_cast<uint32_t>(strlen(dir));
    const char* slash = dl != 0 && dir[dl - 1] == '/' ? "" : "/";
    int n = snprintf(out, size, "%s%s%s%s", dir, slash, name, suffix);
    return n > 0 && static_cast<uint32_t>(n) < size;
}

// The directory of a request: the given one (an existing directory unless
// play-only) or system.download_path ("./", added when absent).
int resolve_dir(const DXE_CREATE_TASK* create, char out[DT_MAX_DIR_LENGTH + 1]) {
    if (create->dir != nullptr && create->dir_len != 0) {
        if (!copy_text(create->dir, create->dir_len, DT_MAX_DIR_LENGTH, out)) return DXE_ERR_BAD_PATH;
        if (!(create->play_only & 1) && !zs_dir_exists(out)) return DXE_ERR_BAD_PATH;
        return 0;
    }
    char setting[ZS_SETTINGS_TEXT_SIZE] = "./";
    zs_settings_get_str(DT_DOWNLOAD_PATH_KEY, setting);
    // The configured directory is checked for length only, not for existence as a given one is.
    if (!copy_text(setting, static_cast<uint32_t>(strlen(setting)), DT_MAX_DIR_LENGTH, out)) return DXE_ERR_BAD_PATH;
    return 0;
}

// A name that may stand in the record: one path component below 256 bytes.
bool storable_name(const char* name, uint32_t length) {
    return length != 0 && length <= DT_MAX_NAME_LENGTH && strlen(name) == length && em_is_safe_file_name(name);
}

// The content id of a task, or false.
bool task_cid(const DT_TASK* task, uint8_t out[DT_KEY_SIZE]) {
    const DT_TASK_RECORD* r = task->record;
    uint32_t kind = dt_record_kind(r);
    // For these two kinds the identity key is the content id itself, as dt_cid_identity_key made
    // it. A DT_KIND_CID_GCID task is keyed by its gcid, so its content id comes from the record or
    // the store below, under DT_FLAG_HAS_CID.
    if (kind == DT_KIND_CID || kind == DT_KIND_CID_URL) {
        memcpy(out, r->identity_key, DT_KEY_SIZE);
        return true;
    }
    if (kind == DT_KIND_BT || !(r->flags & DT_FLAG_HAS_CID)) return false;
    if (dt_record_is_resident(r)) {
        memcpy(out, reinterpret_cast<const DT_RESIDENT_RECORD*>(r)->cid, DT_KEY_SIZE);
        return true;
    }
    const uint8_t* stored = dt_store_read_cid(task);
    if (stored == nullptr) return false;
    memcpy(out, stored, DT_KEY_SIZE);
    return true;
}

// Name text and file key of a resident record.
int set_record_name(DT_TASK_RECORD* r, const char* name, uint32_t length, uint32_t file_key) {
    char** slot = dt_record_kind(r) == DT_KIND_BT ? &reinterpret_cast<DT_BT_RESIDENT_RECORD*>(r)->name
                                                  : &reinterpret_cast<DT_RESIDENT_RECORD*>(r)->name;
    char* copy = nullptr;
    int result = dt_part_dup(name, length, &copy);
    if (result != 0) return result;
    // The old name is freed only after the copy succeeded, so a failure leaves the record as it
    // was. The file key is just stored here, not entered in the index of keys; 0 means none has
    // been worked out yet.
    if (*slot != nullptr) zs_free(*slot);
    *slot = copy;
    r->name_length = static_cast<uint8_t>(length);
    r->file_key = file_key;
    return 0;
}

// The cookie block of a request into a resident record's extra part.
int take_cookie(const DXE_CREATE_TASK* create, DT_TASK_RECORD* r, uint8_t** slot) {
    if (create->extra == nullptr || create->extra_len == 0) return 0;
    // Added in 64 bits: an extra_len near the 32-bit maximum would otherwise wrap to a small sum
    // and pass.
    if (create->extra_len + uint64_t(DT_EXTRA_COOKIE_OVERHEAD) > DT_MAX_EXTRA_LENGTH) return DT_ERR_EXTRA_TOO_LONG;
    uint32_t length = 0;
    int result = dt_extra_cookie_block(create->extra, create->extra_len, slot, &length);
    if (result != 0) return result;
    r->flags |= DT_FLAG_HAS_EXTRA;
    r->extra_length = length;
    return 0;
}

// Builds the record of a task that is not a torrent. The work is done on req, a copy whose url and
// dir point to local buffers, because unwrapping, key-making and scheme lowering rewrite the URL
// in place; the caller's request stays untouched. Checks that need no record come first. After
// that, fail releases the record with the parts attached so far, and *out is set only at the end.
int build_url_resident(const DXE_CREATE_TASK* create, DT_TASK_RECORD** out, uint32_t* existing_id) {
    DXE_CREATE_TASK req = *create;
    uint32_t kind = req.type;
    bool has_url = kind == DT_KIND_URL || kind == DT_KIND_ED2K || kind == DT_KIND_CID_URL;
    char url[DT_MAX_URL_LENGTH + 1];
    if (has_url) {
        if (!copy_text(req.url, req.url_len, DT_MAX_URL_LENGTH, url)) return DXE_ERR_BAD_URL;
        req.url = url;
        if (kind == DT_KIND_URL) {
            int result = dt_unwrap_trovend_ed2k(&req);
            if (result != 0) return result;
            kind = req.type;
        }
    }
    char dir[DT_MAX_DIR_LENGTH + 1];
    int result = resolve_dir(&req, dir);
    if (result != 0) return result;
    req.dir = dir;
    req.dir_len = static_cast<uint32_t>(strlen(dir));

    uint8_t key[DT_KEY_SIZE];
    // Has to run before the name is taken and the URL stored: for URL and ed2k requests it turns
    // "%7C" into "|" in url and shortens req.url_len. A local-file key also needs the directory
    // resolved above.
    result = dt_make_identity_key(&req, key);
    if (result != 0) return result;
    if (dt_key_find_by_kind(kind, key, existing_id)) return DXE_ERR_TASK_EXIST;

    DT_TASK_RECORD* r = nullptr;
    result = dt_new_resident(&r);
    if (result != 0) return result;
    auto* rr = reinterpret_cast<DT_RESIDENT_RECORD*>(r);
    auto fail = [&](int code) {
        dt_free_task_record(r);
        return code;
    };
    r->flags = static_cast<uint16_t>(r->flags | kind);
    result = dt_part_dup(dir, req.dir_len, &rr->dir);
    if (result != 0) return fail(result);
    r->dir_length = static_cast<uint8_t>(req.dir_len);

    // Name: given and fixed, or taken from the source and made free.
    char name[DT_MAX_NAME_LENGTH + 1];
    if (req.name != nullptr && req.name_len != 0) {
        if (!copy_text(req.name, req.name_len, DT_MAX_NAME_LENGTH, name) || !em_is_safe_file_name(name))
            return fail(DXE_ERR_BAD_NAME);
        uint32_t file_key = 0;
        result = dt_file_key(dir, req.dir_len, name, req.name_len, &file_key);
        if (result != 0) return fail(result);
        // A name the caller chose is not altered, so a clash with another task's file is an error.
        // Only tasks are checked here, not files on the disk.
        if (dt_file_key_exists(file_key)) return fail(DT_ERR_NAME_TAKEN);
        result = set_record_name(r, name, req.name_len, file_key);
        if (result != 0) return fail(result);
        r->flags |= DT_FLAG_NAME_FIXED;
    } else {
        const char* source = nullptr;
        uint32_t length = 0;
        if (has_url) {
            // The scheme as it is stored: an upper-case ED2K link has its name too.
            dt_lower_scheme(url);
            // The result lies in a per-thread buffer that the next link overwrites, hence the copy
            // into name below.
            source = dt_name_from_url(req.url, req.url_len);
            if (source == nullptr) return fail(DXE_ERR_BAD_URL);
            length = static_cast<uint32_t>(strlen(source));
        } else if (kind == DT_KIND_CID || kind == DT_KIND_CID_GCID) {
            source = kind == DT_KIND_CID ? req.cid : req.gcid;  // checked as a hex id by the key
            length = ZS_CID_HEX_SIZE;
        } else {
            return fail(DXE_ERR_BAD_NAME);
        }
        if (length > DT_MAX_NAME_LENGTH) return fail(DXE_ERR_BAD_NAME);
        memcpy(name, source, length);
        name[length] = '\0';
        if (!storable_name(name, length)) return fail(DXE_ERR_BAD_NAME);
        // dt_make_unique_name starts from the name and directory in the record, so a provisional
        // name with key 0 goes in first.
        result = set_record_name(r, name, length, 0);
        if (result == 0) result = dt_make_unique_name(r);
        if (result != 0) return fail(result);
    }

    result = take_cookie(&req, r, &rr->extra);
    if (result != 0) return fail(result);

    uint64_t size = req.file_size;
    if (has_url) {
        // Needed for requests that gave their own name; for the others the scheme was lowered
        // above and nothing changes.
        dt_lower_scheme(url);
        result = dt_part_dup(url, req.url_len, &rr->url);
        if (result != 0) return fail(result);
        r->url_length = static_cast<uint16_t>(req.url_len);
        // A content URL carries the file's size. For another URL the parse fails, which is no
        // error, and the size stays 0 for unknown.
        if (kind == DT_KIND_URL && size == 0) {
            uint8_t gcid[DT_KEY_SIZE], cid[DT_KEY_SIZE];
            char link_name[ZS_URL_FILE_NAME_SIZE];
            uint64_t link_size = 0;
            if (zs_parse_cid_url(url, 0, gcid, cid, &link_size, link_name) == 0) size = link_size;
        }
        if (req.ref_url != nullptr && req.ref_len != 0 && req.ref_len <= DT_MAX_URL_LENGTH) {
            result = dt_part_dup(req.ref_url, req.ref_len, &rr->ref_url);
            if (result != 0) return fail(result);
            r->ref_length = static_cast<uint16_t>(req.ref_len);
            r->flags |= DT_FLAG_HAS_REF;
        }
        uint8_t cid[DT_KEY_SIZE];
        // An unreadable content id is ignored for a URL or ed2k task, as its identity comes from
        // the URL. A readable one is compared with those of existing tasks, so the same content
        // under another URL is found.
        if (req.cid != nullptr && zs_hex2cid(req.cid, cid) == 0) {
            if (dt_cid_in_use(req.cid, existing_id)) return fail(DXE_ERR_TASK_EXIST);
            memcpy(rr->cid, cid, DT_KEY_SIZE);
            r->flags |= DT_FLAG_HAS_CID;
        }
    } else if (kind == DT_KIND_CID_GCID) {
        // This kind is keyed by its gcid, so the content id has had no check until now. The task
        // cannot be made without it, nor without a size.
        if (req.cid == nullptr || zs_hex2cid(req.cid, rr->cid) != 0) return fail(DXE_ERR_BAD_CID);
        r->flags |= DT_FLAG_HAS_CID;
        if (size == 0) return fail(DXE_ERR_UNKNOWN_SIZE);
    }

    bool play_only = (req.play_only & 1) != 0;
    if (size != 0 && !play_only) {
        // The need is given in units of 1024 bytes, rounded up: 1 byte gives 1, 1024 give 1, 1025
        // give 2. A size of 0 is unknown and skips the test, as does a play-only task.
        result = zs_check_free_disk(dir, (size + 1023) / 1024);
        if (result != 0) return fail(result);
    }
    r->file_size = size;
    if (play_only) r->flags |= DT_FLAG_NO_DISK;
    memcpy(r->identity_key, key, DT_KEY_SIZE);
    *out = r;
    return 0;
}

// The file record of a torrent's file index, or null.
const DXE_TORRENT_FILE* torrent_file(const DXE_TORRENT_INFO* info, uint32_t index) {
    // dxe_torrent_open numbers entries by position, so this test hits at once; the scan below
    // covers an array in another order.
    if (index < info->file_count && info->files[index].index == index) return &info->files[index];
    for (uint32_t i = 0; i < info->file_count; ++i) {
        if (info->files[i].index == index) return &info->files[i];
    }
    return nullptr;
}

// Builds a torrent task's record from the parsed info, which is only read here. Duplicates are
// told by the info hash before anything is allocated. A null file_index asks for the default
// choice of files, while an index list of length 0 is an error of its own.
int build_bt_resident(const DXE_CREATE_TASK* create, const DXE_TORRENT_INFO* info, DT_TASK_RECORD** out,
                      uint32_t* existing_id) {
    if (dt_key_find_by_kind(DT_KIND_BT, info->info_hash, existing_id)) return DXE_ERR_TASK_EXIST;
    char dir[DT_MAX_DIR_LENGTH + 1];
    int result = resolve_dir(create, dir);
    if (result != 0) return result;
    if (!storable_name(info->name, info->name_len)) return DXE_ERR_BAD_NAME;

    uint16_t* indexes = nullptr;
    uint32_t count = 0;
    if (create->file_index != nullptr) {
        if (create->file_index_count == 0) return DT_ERR_NO_SELECTION;
        result = dt_select_bt_files(create->file_index, create->file_index_count, info->file_count, &indexes, &count);
    } else {
        result = dt_select_all_bt_files(info, &indexes, &count);
    }
    if (result != 0) return result;

    DT_TASK_RECORD* r = nullptr;
    result = dt_new_bt_resident(&r);
    if (result != 0) {
        // The indexes belong to this function until the record takes them over below, so they are
        // freed by hand here.
        if (indexes != nullptr) zs_free(indexes);
        return result;
    }
    auto* bt = reinterpret_cast<DT_BT_RESIDENT_RECORD*>(r);
    bt->indexes = indexes;
    // Torrent records reuse the URL fields: url_length holds the number of selected files and,
    // further down, ref_length the length of the torrent's path.
    r->url_length = static_cast<uint16_t>(count);
    auto fail = [&](int code) {
        dt_free_task_record(r);
        return code;
    };
    uint32_t dir_len = static_cast<uint32_t>(strlen(dir));
    result = dt_part_dup(dir, dir_len, &bt->dir);
    if (result != 0) return fail(result);
    r->dir_length = static_cast<uint8_t>(dir_len);
    result = set_record_name(r, info->name, info->name_len, 0);
    if (result != 0) return fail(result);
    r->flags |= DT_FLAG_NAME_FIXED | DT_FLAG_NAME_SYNCED;
    r->bt_file_count = info->file_count;
    result = take_cookie(create, r, &bt->extra);
    if (result != 0) return fail(result);
    result = dt_part_dup(create->torrent, create->torrent_len, &bt->seed_path);
    if (result != 0) return fail(result);
    r->ref_length = static_cast<uint16_t>(create->torrent_len);

    // A selection in which no file qualifies is allowed: the selectors then return 0 with a null
    // list, and sub_files is not allocated.
    if (count != 0) {
        void* memory = nullptr;
        result = zs_malloc(count * sizeof(DT_BT_SUB_FILE), &memory);
        if (result != 0) return fail(result);
        memset(memory, 0, count * sizeof(DT_BT_SUB_FILE));
        bt->sub_files = static_cast<DT_BT_SUB_FILE*>(memory);
    }
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const DXE_TORRENT_FILE* file = torrent_file(info, indexes[i]);
        bt->sub_files[i].file_index = indexes[i];
        bt->sub_files[i].file_size = file != nullptr ? file->length : 0;
        // The task's size is that of its selection: from files of 100, 50 and 30 bytes, indexes 0
        // and 2 give 130.
        total += bt->sub_files[i].file_size;
    }
    r->file_size = total;
    if (create->play_only & 1) r->flags |= DT_FLAG_NO_DISK;
    memcpy(r->identity_key, info->info_hash, DT_KEY_SIZE);
    *out = r;
    return 0;
}

}  // namespace

// Entry point for a creation request, split by kind. Once the arguments pass, *out is null on
// failure. existing_id may be null; it is then pointed at a local, so the builders can pass it on
// unchecked.
int dt_build_resident(const DXE_CREATE_TASK* create, DT_TASK_RECORD** out, uint32_t* existing_id) {
    if (create == nullptr || out == nullptr) return ZS_ERR_BAD_ARGUMENT;
    *out = nullptr;
    uint32_t unused_id = 0;
    if (existing_id == nullptr) existing_id = &unused_id;
    if (create->type > DT_KIND_CID_URL) return DXE_ERR_BAD_TASK_TYPE;
    if (create->type != DT_KIND_BT) return build_url_resident(create, out, existing_id);

    char seed[DT_MAX_SEED_LENGTH + 1];
    if (!copy_text(create->torrent, create->torrent_len, DT_MAX_SEED_LENGTH, seed)) return DXE_ERR_BAD_TORRENT;
    int mode = DXE_TORRENT_MODE_UTF8;
    // The value is not checked here; a negative one turns into a large unsigned mode, which
    // dxe_torrent_open refuses with DXE_ERR_BAD_ENCODING.
    zs_settings_get_int(DT_ENCODING_KEY, &mode);
    DXE_TORRENT_INFO* info = nullptr;
    int result = dxe_torrent_open(seed, static_cast<uint32_t>(mode), &info);
    if (result != 0) return result;
    result = build_bt_resident(create, info, out, existing_id);
    dxe_torrent_close(info);
    return result;
}

// Derives the key by which a second request for the same source is recognized, from the field that
// identifies the kind. For URLs and ed2k links it also edits the request: create->url is written
// through a const_cast, so it must point to a writable buffer.
int dt_make_identity_key(DXE_CREATE_TASK* create, uint8_t key[DT_KEY_SIZE]) {
    if (create == nullptr || key == nullptr) return ZS_ERR_BAD_ARGUMENT;
    switch (create->type) {
    case DT_KIND_URL:
    case DT_KIND_ED2K: {
        if (create->url == nullptr) return DXE_ERR_BAD_URL;
        char* url = const_cast<char*>(create->url);
        uint32_t out = 0;
        for (uint32_t i = 0; i < create->url_len;) {
            if (i + 3 <= create->url_len && memcmp(url + i, "%7C", 3) == 0) {
                url[out++] = '|';
                i += 3;
            } else {
                url[out++] = url[i++];
            }
        }
        if (out < create->url_len) url[out] = '\0';
        create->url_len = out;
        return dt_url_identity_key(url, out, key);
    }
    case DT_KIND_CID:
    // The URL of such a task plays no part in its key, so dt_set_url can change it later.
    case DT_KIND_CID_URL: return dt_cid_identity_key(create->cid, key);
    case DT_KIND_CID_GCID: return dt_cid_identity_key(create->gcid, key);
    case DT_KIND_LOCAL_FILE: return dt_local_file_identity_key(create, key);
    default: return DXE_ERR_BAD_TASK_TYPE;
    }
}

// Returns the prefix's length, or 0 when no host is configured or the text does not fit. With 0
// the content of out must not be used, as snprintf may have left it cut.
uint32_t dt_cloud_download_prefix(char* out, uint32_t size) {
    char host[ZS_SETTINGS_TEXT_SIZE] = "";
    if (zs_settings_get_str(DT_CLOUD_HOST_KEY, host) != 0 || host[0] == '\0') return 0;
    int n = snprintf(out, size, "http://%s/download?fid=", host);
    return n > 0 && static_cast<uint32_t>(n) < size ? static_cast<uint32_t>(n) : 0;
}

int dt_url_identity_key(const char* url, uint32_t length, uint8_t key[DT_KEY_SIZE]) {
    if (url == nullptr || key == nullptr || length < 9) return DXE_ERR_BAD_URL;
    static const char* const kParsed[] = {"http://", "ftp://", "https://", "HTTP://", "FTP://", "HTTPS://"};
    static const char* const kUnparsed[] = {"ed2k://", "ED2K://", "trovend://", "TROVEND://"};
    bool known = false;
    for (const char* scheme : kParsed) {
        if (!starts_with(url, length, scheme)) continue;
        zs_url_object object;
        if (zs_parse_url(url, static_cast<int>(length), &object) != 0) return DXE_ERR_BAD_URL;
        known = true;
        break;
    }
    for (const char* scheme : kUnparsed) known = known || starts_with(url, length, scheme);
    if (!known) return DXE_ERR_BAD_URL;

    // For links under the configured download prefix a short "&n=" tail is not counted, so links
    // that differ only in it share a key. Fewer than 6 bytes are cut: "&n=ab" (5) goes, "&n=abc"
    // (6) stays.
    uint32_t counted = length;
    char prefix[ZS_SETTINGS_TEXT_SIZE + 32];
    uint32_t prefix_len = dt_cloud_download_prefix(prefix, sizeof(prefix));
    if (prefix_len != 0 && starts_with(url, length, prefix)) {
        const void* tail = memmem(url, length, "&n=", 3);
        if (tail != nullptr) {
            uint32_t at = static_cast<uint32_t>(static_cast<const char*>(tail) - url);
            if (length - at < 6) counted = at;
        }
    }
    uint32_t hash = 0;
    int sum = 0;
    if (zs_elf_hash(url, counted, &hash) != 0 || zs_sum_chars(url, counted, &sum) != 0) return DXE_ERR_BAD_LINK_HASH;
    memset(key, 0, DT_KEY_SIZE);
    zs_put_le32_at(key, counted);
    zs_put_le32_at(key + 4, hash);
    zs_put_le32_at(key + 8, static_cast<uint32_t>(sum));
    return 0;
}

// The decoded hex becomes the key unchanged, which lets task_cid return it as the content id.
int dt_cid_identity_key(const char* hex, uint8_t key[DT_KEY_SIZE]) {
    if (hex == nullptr || key == nullptr || zs_hex2cid(hex, key) != 0) return DXE_ERR_BAD_LINK_HASH;
    return 0;
}

// create->dir must already hold the resolved directory; an empty one is refused here. The file has
// to exist, and the key is its 32-bit file key followed by zeros.
int dt_local_file_identity_key(const DXE_CREATE_TASK* create, uint8_t key[DT_KEY_SIZE]) {
    if (create == nullptr || key == nullptr) return ZS_ERR_BAD_ARGUMENT;
    char dir[DT_MAX_DIR_LENGTH + 1], name[DT_MAX_NAME_LENGTH + 1];
    if (!copy_text(create->dir, create->dir_len, DT_MAX_DIR_LENGTH, dir)) return DXE_ERR_BAD_PATH;
    if (!copy_text(create->name, create->name_len, DT_MAX_NAME_LENGTH, name) || !em_is_safe_file_name(name))
        return DXE_ERR_BAD_NAME;
    if (!dt_local_file_exists(dir, name)) return DT_ERR_NO_LOCAL_FILE;
    uint32_t file_key = 0;
    int result = dt_file_key(dir, create->dir_len, name, create->name_len, &file_key);
    if (result != 0) return result;
    memset(key, 0, DT_KEY_SIZE);
    zs_put_le32_at(key, file_key);
    return 0;
}

// Joins two 16-bit checks: the low half of the name's ELF hash on top, the CRC-16 of directory and
// name below. Hash 0x0ABC1234 and CRC 0x5678 give 0x12345678. Different files can share a key, so
// callers read a match as "taken", not as proof of the same path. The directory is used as
// spelled, with or without a final "/".
int dt_file_key(const char* dir, uint32_t dir_len, const char* name, uint32_t name_len, uint32_t* out) {
    if (out == nullptr || (dir == nullptr && dir_len != 0)) return ZS_ERR_BAD_ARGUMENT;
    uint32_t hash = 0;
    if (name == nullptr || zs_elf_hash(name, name_len, &hash) != 0) return DXE_ERR_BAD_NAME;
    int crc = 0xFFFF;
    if (dir_len != 0) crc = zs_crc16_update(crc, reinterpret_cast<const uint8_t*>(dir), dir_len);
    crc = zs_crc16_final(zs_crc16_update(crc, reinterpret_cast<const uint8_t*>(name), name_len));
    *out = (hash & 0xFFFFu) << 16 | (static_cast<uint32_t>(crc) & 0xFFFFu);
    return 0;
}

int dt_local_file_exists(const char* dir, const char* name) {
    char path[ZS_MAX_PATH];
    return dir != nullptr && name != nullptr && join_path(dir, name, "", path, sizeof(path)) && zs_file_exists(path);
}

// Leans to 1: bad arguments, a failed key or a path that does not fit count as taken, so the name
// search moves on.
int dt_file_taken(const char* dir, const char* name) {
    if (dir == nullptr || name == nullptr) return 1;
    uint32_t file_key = 0;
    if (dt_file_key(dir, static_cast<uint32_t>(strlen(dir)), name, static_cast<uint32_t>(strlen(name)), &file_key) != 0)
        return 1;
    if (dt_file_key_exists(file_key) || dt_local_file_exists(dir, name)) return 1;
    char path[ZS_MAX_PATH];
    // The name with ".rw" is tested too, the ending that dt_sync_file_name strips from the
    // kernel's name.
    return !join_path(dir, name, ".rw", path, sizeof(path)) || zs_file_exists(path);
}

// Finds a name that no other task's key and no file on the disk uses, then stores it with its key.
// The current name is tried first; with an extension, later tries put one digit before it:
// "a.txt", "a0.txt", "a1.txt". When the search fails the record keeps its old name.
int dt_make_unique_name(DT_TASK_RECORD* record) {
    if (record == nullptr || !dt_record_is_resident(record)) return ZS_ERR_BAD_ARGUMENT;
    bool bt = dt_record_kind(record) == DT_KIND_BT;
    const char* dir = bt ? reinterpret_cast<DT_BT_RESIDENT_RECORD*>(record)->dir
                         : reinterpret_cast<DT_RESIDENT_RECORD*>(record)->dir;
    const char* current = bt ? reinterpret_cast<DT_BT_RESIDENT_RECORD*>(record)->name
                             : reinterpret_cast<DT_RESIDENT_RECORD*>(record)->name;
    if (dir == nullptr || current == nullptr) return ZS_ERR_BAD_ARGUMENT;
    // Room for the longest name and what one try adds.
    char name[DT_MAX_NAME_LENGTH + 2 + kMaxExtension + 1];
    uint32_t length = static_cast<uint32_t>(strlen(current));
    if (length > DT_MAX_NAME_LENGTH) return DXE_ERR_BAD_NAME;
    memcpy(name, current, length + 1);
    const char* dot = strrchr(name, '.');
    char extension[kMaxExtension + 1] = "";
    // ".txt" counts 4 with its dot. A tail longer than kMaxExtension is taken as part of the name
    // and gets the digit after it.
    bool has_extension = dot != nullptr && length - static_cast<uint32_t>(dot - name) <= kMaxExtension;
    if (has_extension) memcpy(extension, dot, length - static_cast<uint32_t>(dot - name) + 1);

    for (uint32_t i = 0;; ++i) {
        if (!dt_file_taken(dir, name)) {
            uint32_t file_key = 0;
            int result = dt_file_key(dir, record->dir_length, name, length, &file_key);
            if (result != 0) return result;
            return set_record_name(record, name, length, file_key);
        }
        // Besides the original name, at most DT_UNIQUE_NAME_TRIES names are tried. The constant
        // must not exceed 10, or '0' + i below stops being a digit.
        if (i == DT_UNIQUE_NAME_TRIES) return DT_ERR_NAME_TAKEN;
        if (has_extension) {
            // The digit goes before the extension, in place of the last try's.
            uint32_t cut = static_cast<uint32_t>(strrchr(name, '.') - name);
            // Traced for "a.txt": the first round cuts at 1 and builds "a0.txt"; the second finds
            // the dot at 2, steps back over the 0 and builds "a1.txt".
            if (i > 0 && cut > 0) --cut;
            name[cut] = '\0';
        }
        length = static_cast<uint32_t>(strlen(name));
        name[length++] = static_cast<char>('0' + i);
        name[length] = '\0';
        if (has_extension) {
            memcpy(name + length, extension, strlen(extension) + 1);
            length += static_cast<uint32_t>(strlen(extension));
        }
        if (length > DT_MAX_NAME_LENGTH) return DXE_ERR_BAD_NAME;
    }
}

// Turns a caller's selection into a sorted list without repeats, in a block to be freed with
// zs_free. For 6 files, {5, 2, 2, 9} gives {2, 5}: indexes out of range are dropped, not refused.
// If nothing remains the result is 0 with a null list.
int dt_select_bt_files(const uint32_t* indexes, uint32_t count, uint32_t file_count, uint16_t** out,
                       uint32_t* out_count) {
    if (out == nullptr || out_count == nullptr) return ZS_ERR_BAD_ARGUMENT;
    *out = nullptr;
    *out_count = 0;
    if (indexes == nullptr || count == 0 || file_count == 0 || count > file_count) return DXE_ERR_NO_FILES;
    std::vector<uint16_t> chosen;
    for (uint32_t i = 0; i < count; ++i) {
        if (indexes[i] < file_count && indexes[i] <= DT_BT_MAX_INDEX) chosen.push_back(static_cast<uint16_t>(indexes[i]));
    }
    std::sort(chosen.begin(), chosen.end());
    // std::unique removes only neighbouring repeats, so the sort must come first.
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    if (chosen.empty()) return 0;
    void* memory = nullptr;
    int result = zs_malloc(static_cast<uint32_t>(chosen.size() * 2), &memory);
    if (result != 0) return result;
    memcpy(memory, chosen.data(), chosen.size() * 2);
    *out = static_cast<uint16_t*>(memory);
    *out_count = static_cast<uint32_t>(chosen.size());
    return 0;
}

// The default choice: files larger than DT_BT_SMALL_FILE whose names do not start with
// kPaddingFile. A torrent holding only small files gives 0 and a null list, whereas one without
// entries is an error.
int dt_select_all_bt_files(const DXE_TORRENT_INFO* torrent, uint16_t** out, uint32_t* out_count) {
    if (torrent == nullptr || out == nullptr || out_count == nullptr) return ZS_ERR_BAD_ARGUMENT;
    *out = nullptr;
    *out_count = 0;
    if (torrent->file_count == 0) return DXE_ERR_NO_FILES;
    std::vector<uint16_t> chosen;
    for (uint32_t i = 0; i < torrent->file_count; ++i) {
        const DXE_TORRENT_FILE& file = torrent->files[i];
        if (file.index > DT_BT_MAX_INDEX || file.length <= DT_BT_SMALL_FILE) continue;
        if (file.file_name != nullptr && strncmp(file.file_name, kPaddingFile, sizeof(kPaddingFile) - 1) == 0) continue;
        chosen.push_back(static_cast<uint16_t>(file.index));
    }
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    if (chosen.empty()) return 0;
    void* memory = nullptr;
    int result = zs_malloc(static_cast<uint32_t>(chosen.size() * 2), &memory);
    if (result != 0) return result;
    memcpy(memory, chosen.data(), chosen.size() * 2);
    *out = static_cast<uint16_t*>(memory);
    *out_count = static_cast<uint32_t>(chosen.size());
    return 0;
}

int dt_unwrap_trovend_ed2k(DXE_CREATE_TASK* create) {
    if (create == nullptr) return ZS_ERR_BAD_ARGUMENT;
    if (create->type != DT_KIND_URL || create->url == nullptr) return 0;
    constexpr uint32_t prefix = sizeof(kTrovend) - 1;
    if (!starts_with(create->url, create->url_len, kTrovend)) return 0;
    uint32_t length = create->url_len - prefix;
    if (length != 0 && create->url[prefix + length - 1] == '/') --length;
    char text[DT_MAX_URL_LENGTH + 1];
    if (length > DT_MAX_URL_LENGTH) return DXE_ERR_BAD_URL;
    memcpy(text, create->url + prefix, length);
    text[length] = '\0';
    uint8_t decoded[DT_MAX_URL_LENGTH + 1];
    uint32_t decoded_len = 0;
    if (zs_base64_decode(text, decoded, sizeof(decoded) - 1, &decoded_len) != 0) return DXE_ERR_BAD_URL;
    constexpr uint32_t ed2k = sizeof(kEd2k) - 1;
    // Two filler characters stand before the wrapped link and two after it.
    if (decoded_len < 2 + ed2k + 2 || memcmp(decoded + 2, kEd2k, ed2k) != 0) return 0;
    uint32_t inner = decoded_len - 4;
    if (memchr(decoded + 2, '\0', inner) != nullptr) return DXE_ERR_BAD_URL;
    char* url = const_cast<char*>(create->url);
    // The link fits over the old text: base64 decodes 4 characters to at most 3 bytes, and the
    // outer scheme and the fillers are gone as well.
    memmove(url, decoded + 2, inner);
    url[inner] = '\0';
    create->url_len = inner;
    create->type = DT_KIND_ED2K;
    return 0;
}

void dt_lower_scheme(char* url) {
    if (url == nullptr) return;
    static const char* const kSchemes[] = {"HTTP", "TROVEND", "ED2K"};
    for (const char* scheme : kSchemes) {
        size_t n = strlen(scheme);
        if (strncmp(url, scheme, n) != 0) continue;
        for (size_t i = 0; i < n; ++i) {
            if (url[i] >= 'A' && url[i] <= 'Z') url[i] = static_cast<char>(url[i] - 'A' + 'a');
        }
        return;
    }
}

const char* dt_name_from_url(const char* url, uint32_t length) { return dxe_get_link_file_name(url, length); }

// Walks the id tree until a match, so the cost grows with the task list, and content ids of tasks
// that are not resident are read from the store. Text that is not a hex id answers 0.
int dt_cid_in_use(const char* hex, uint32_t* out_id) {
    uint8_t wanted[DT_KEY_SIZE];
    if (hex == nullptr || zs_hex2cid(hex, wanted) != 0) return 0;  // hex digits read in either case
    DT_TASK_LIST* list = dt_list();
    zs_rbtree_node* end = &list->ids.tree.sentinel;
    for (zs_rbtree_node* n = end->left; n != end && n != nullptr; n = zs_iterator_next(&list->ids.tree, n)) {
        auto* task = static_cast<DT_TASK*>(static_cast<zs_pair*>(n->data)->value);
        uint8_t cid[DT_KEY_SIZE];
        if (task_cid(task, cid) && memcmp(cid, wanted, DT_KEY_SIZE) == 0) {
            if (out_id != nullptr) *out_id = task->record->task_id;
            return 1;
        }
    }
    return 0;
}

// Renames a task and moves its entry in the file-key index. The same name again succeeds without a
// write. Only the keys of tasks are checked for a clash; this function does not look for a file of
// that name on the disk.
int dt_rename_task(DT_TASK* task, const char* name, uint32_t length) {
    if (task == nullptr || name == nullptr) return ZS_ERR_BAD_ARGUMENT;
    const char* current = dt_get_name(task);
    if (current != nullptr && strlen(current) == length && memcmp(current, name, length) == 0) return 0;
    char copy[DT_MAX_NAME_LENGTH + 1];
    if (!copy_text(name, length, DT_MAX_NAME_LENGTH, copy) || !em_is_safe_file_name(copy)) return DXE_ERR_BAD_NAME;
    const char* stored_dir = dt_get_path(task);
    if (stored_dir == nullptr) return DXE_ERR_BAD_PATH;
    char dir[DT_MAX_DIR_LENGTH + 1];
    snprintf(dir, sizeof(dir), "%s", stored_dir);

    DT_TASK_RECORD* r = task->record;
    uint32_t file_key = 0;
    int result = dt_file_key(dir, static_cast<uint32_t>(strlen(dir)), copy, length, &file_key);
    if (result != 0) return result;
    if (file_key != r->file_key && dt_file_key_exists(file_key)) return DT_ERR_NAME_TAKEN;
    uint32_t old_key = r->file_key;
    // Both index calls take only the task, so the entry is removed while the record still has its
    // old key and added once the new one is in.
    if (old_key != 0) dt_file_key_remove(task);
    r->file_key = file_key;  // written with the new copy of the record
    result = dt_store_replace_name(task, copy, length);
    if (result != 0) {
        // A failed store write puts the old key and its entry back, so index and record agree
        // again.
        r->file_key = old_key;
        if (old_key != 0) dt_file_key_add(task);
        return result;
    }
    return dt_file_key_add(task);
}

// Brings the task's name in line with the one the kernel uses. The flags are set and notify is
// called only on the first success, when the two name flags were not both set; later calls only
// rename.
int dt_sync_file_name(DT_TASK* task, dt_name_notify_func notify) {
    if (task == nullptr) return ZS_ERR_BAD_ARGUMENT;
    if (dt_task_kind(task) == DT_KIND_BT) return DXE_ERR_BAD_TASK_TYPE;
    char name[512];
    uint32_t length = sizeof(name);
    int result = dk_get_task_file_name(task->kernel_task_id, name, &length);
    if (result != 0) return result;
    name[sizeof(name) - 1] = '\0';
    length = static_cast<uint32_t>(strlen(name));
    // "movie.mkv.rw" becomes "movie.mkv"; the ending is matched in either case.
    if (length >= 3 && strcasecmp(name + length - 3, ".rw") == 0) length -= 3;
    name[length] = '\0';
    constexpr uint16_t synced = DT_FLAG_NAME_FIXED | DT_FLAG_NAME_SYNCED;
    // Read before the rename, while the flags are written after it, so a refused name leaves the
    // first-time steps for a later call.
    bool first = (task->record->flags & synced) != synced;
    result = dt_rename_task(task, name, length);
    if (result != 0) return result;
    if (first) {
        task->record->flags |= synced;
        dt_mark_dirty(task, DT_DIRTY_NAME);
        if (notify != nullptr) notify(task->record->task_id, name, length);
    }
    return 0;
}

// Limited to DT_KIND_URL tasks; the kinds created from a content id have theirs from the request.
int dt_fetch_cid(DT_TASK* task) {
    if (task == nullptr) return ZS_ERR_BAD_ARGUMENT;
    if (dt_task_kind(task) != DT_KIND_URL) return DXE_ERR_BAD_TASK_TYPE;
    uint8_t cid[DT_KEY_SIZE];
    int result = dk_get_task_cid(task->kernel_task_id, cid);
    if (result != 0) return result;
    return dt_set_cid(task, cid);
}

int dt_set_cid(DT_TASK* task, const uint8_t cid[DT_KEY_SIZE]) {
    if (task == nullptr || cid == nullptr) return ZS_ERR_BAD_ARGUMENT;
    return dt_store_replace_cid(task, cid);  // a resident record takes it too
}

// Limited to tasks keyed by content id: the key of a URL or ed2k task is computed from its URL, so
// replacing that would leave the task under a key that no longer matches.
int dt_set_url(DT_TASK* task, const char* url, uint32_t length) {
    if (task == nullptr) return ZS_ERR_BAD_ARGUMENT;
    if (dt_task_kind(task) != DT_KIND_CID_URL) return DXE_ERR_BAD_TASK_TYPE;
    if (url == nullptr || length == 0 || length > DT_MAX_URL_LENGTH || memchr(url, '\0', length) != nullptr)
        return DXE_ERR_BAD_URL;
    return dt_store_replace_url(task, url, length);
}
